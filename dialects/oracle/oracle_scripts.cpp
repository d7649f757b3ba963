// The Oracle dialect's catalog readers (columns, parameters, indexes and
// keys) and its object scripts.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/oracle/dialect_oracle.h"

bool COracleScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          int operation, bool runs) {
    switch (operation) {
    case OP_PACKAGE_PARAMETERS:
        return FormatPackageRoutines(command, object, data_set);
    case OP_DEPENDENCIES:
        return FormatDependencies(command, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool COracleScriptor::ReadTableColumns(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                       DWORD /*script_flags*/) {
    return false;
}

bool COracleScriptor::ReadTableKeys(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                    DWORD /*script_flags*/) {
    return false;
}

CCatalogScriptor::EKeyPlace COracleScriptor::KeyPlace(const SDBDataSet& /*keys*/, int /*row*/) {
    return EKeyPlace::Body;
}

bool COracleScriptor::GenerateDDL(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                  DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    return false;
}

bool COracleScriptor::BuildActionScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                        DWORD /*script_flags*/) {
    return false;
}

bool COracleScriptor::GenerateExecScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                         SDBDataSet& /*data_set*/, DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    return false;
}

CString& COracleScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return out;
}
