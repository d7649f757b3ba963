// The DB2 dialect's catalog readers (columns, parameters, indexes and keys)
// and its object scripts.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"

bool CDB2ServerScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, bool runs) {
    return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
}

bool CDB2ServerScriptor::ReadTableColumns(CDbCommand* /*command*/, const SDbObject& /*object*/,
                                          SDBDataSet& /*data_set*/, DWORD /*script_flags*/) {
    return false;
}

bool CDB2ServerScriptor::ReadTableKeys(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                       DWORD /*script_flags*/) {
    return false;
}

CCatalogScriptor::EKeyPlace CDB2ServerScriptor::KeyPlace(const SDBDataSet& /*keys*/, int /*row*/) {
    return EKeyPlace::Body;
}

bool CDB2ServerScriptor::GenerateDDL(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                     DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    return false;
}
