// The ASE dialect's catalog operations and object cache.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/sybase/dialect_sybase.h"

bool CSQLSybaseScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, DWORD /*flags*/) {
    return RunQueriedOperation(command, object, data_set, operation);
}

bool CSQLSybaseScriptor::LoadObjectCache(CDbCommand* /*command*/, const char16_t* /*database*/,
                                         const std::vector<KNameFilter>* /*filters*/, SDBDataSet& /*data_set*/,
                                         DWORD /*flags*/) {
    return false;
}

bool CSQLSybaseScriptor::LoadObjectRows(CDbCommand* /*command*/, KObjectCache& /*cache*/, DWORD /*type_mask*/) {
    return false;
}

void CSQLSybaseScriptor::SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) {
    SubstituteScriptPlaceholders(object, text, operation);
}
