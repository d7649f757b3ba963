#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/sql_scriptor.h"

// clang-format off
// Query numbers of the template file for version level.
constinit const SOperationRow DB2_OPERATIONS[] = {
    {OP_TABLE_END,                 0,                   {0, 0, 0, 0, 0, 0, 0}},
};

constinit const SServerInfoItem DB2_SERVER_INFO_ITEMS[] = {
    {nullptr,                      0},
};
// clang-format on
