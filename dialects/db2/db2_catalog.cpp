// The DB2 dialect's catalog operations and object cache.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"

bool CDB2ServerScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, DWORD /*flags*/) {
    return RunQueriedOperation(command, object, data_set, operation);
}

bool CDB2ServerScriptor::LoadObjectCache(CDbCommand* /*command*/, const char16_t* /*database*/,
                                         const std::vector<KNameFilter>* /*filters*/, SDBDataSet& /*data_set*/,
                                         DWORD /*flags*/) {
    return false;
}

bool CDB2ServerScriptor::LoadObjectRows(CDbCommand* /*command*/, KObjectCache& /*cache*/, DWORD /*type_mask*/) {
    return false;
}

void CDB2ServerScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& /*text*/,
                                                       int /*operation*/) {
}
