// The SQL Server dialect's readers of the detailed catalog operations
// (columns, parameters, indexes and keys, dependencies, key columns) and the
// scripts it writes (CREATE, the action statements, execute scripts).

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/sqlserver/dialect_sqlserver.h"

// TODO(h-mssql-scripts): the bodies below are placeholders.

bool CSQLServerScriptor::GenerateDDL(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                     DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    return true;
}

bool CSQLServerScriptor::BuildActionScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                           DWORD /*script_flags*/) {
    return true;
}

bool CSQLServerScriptor::GenerateExecScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                            SDBDataSet& /*data_set*/, DWORD /*script_flags*/,
                                            DWORD /*layout_flags*/) {
    return true;
}

bool CSQLServerScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, bool runs) {
    return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
}

bool CSQLServerScriptor::ReadTableColumns(CDbCommand* /*command*/, const SDbObject& /*object*/,
                                          SDBDataSet& /*data_set*/, DWORD /*script_flags*/) {
    return false;
}

bool CSQLServerScriptor::ReadTableKeys(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                       DWORD /*script_flags*/) {
    return false;
}

CCatalogScriptor::EKeyPlace CSQLServerScriptor::KeyPlace(const SDBDataSet& /*keys*/, int /*row*/) {
    return EKeyPlace::Body;
}
