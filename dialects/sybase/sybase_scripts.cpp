// The ASE dialect's catalog readers (columns, parameters, indexes and keys)
// and its object scripts.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/sybase/dialect_sybase.h"

bool CSQLSybaseScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, bool runs) {
    return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
}

bool CSQLSybaseScriptor::ReadTableColumns(CDbCommand* /*command*/, const SDbObject& /*object*/,
                                          SDBDataSet& /*data_set*/, DWORD /*script_flags*/) {
    return false;
}

bool CSQLSybaseScriptor::ReadTableKeys(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                       DWORD /*script_flags*/) {
    return false;
}

CCatalogScriptor::EKeyPlace CSQLSybaseScriptor::KeyPlace(const SDBDataSet& /*keys*/, int /*row*/) {
    return EKeyPlace::Body;
}

bool CSQLSybaseScriptor::GenerateDDL(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                     DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    return false;
}

bool CSQLSybaseScriptor::BuildActionScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                           DWORD /*script_flags*/) {
    return false;
}

bool CSQLSybaseScriptor::GenerateExecScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                            SDBDataSet& /*data_set*/, DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    return false;
}

CString& CSQLSybaseScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return out;
}
