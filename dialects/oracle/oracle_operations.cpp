#include "dialects/catalog_operations.h"
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/sql_scriptor.h"

// clang-format off
// Query numbers of the template file for version levels 0 to 4; 5 and 6 are
// unused.
constinit const SOperationRow ORACLE_OPERATIONS[] = {
    {OP_TABLE_END,                 0,                             {0, 0, 0, 0, 0, 0, 0}},
};

constinit const SServerInfoItem ORACLE_SERVER_INFO_ITEMS[] = {
    {nullptr, 0},
};
// clang-format on
