// The Oracle dialect's catalog operations and its object cache.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/oracle/dialect_oracle.h"

bool COracleScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& /*object*/, SDBDataSet& data_set,
                                          int operation, DWORD /*flags*/) {
    if (operation == OP_DATABASES) {
        // Without it, every connect's database list failed, and the window
        // told the user the connection was probably lost.
        data_set.Clear();
        return true;
    }
    (void)command;
    return false;
}

bool COracleScriptor::LoadObjectCache(CDbCommand* /*command*/, const char16_t* /*database*/,
                                      const std::vector<KNameFilter>* /*filters*/, SDBDataSet& /*data_set*/,
                                      DWORD /*flags*/) {
    Objects.Clear();
    MoreObjects.Clear();
    return false;
}

bool COracleScriptor::LoadObjectRows(CDbCommand* /*command*/, KObjectCache& /*cache*/, DWORD /*type_mask*/) {
    return false;
}

void COracleScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& /*text*/, int /*operation*/) {
}

bool COracleScriptor::FormatPackageRoutines(CDbCommand* /*command*/, const SDbObject& /*object*/,
                                            SDBDataSet& /*data_set*/) {
    return false;
}

bool COracleScriptor::FormatDependencies(CDbCommand* /*command*/, SDBDataSet& /*data_set*/) {
    return false;
}
