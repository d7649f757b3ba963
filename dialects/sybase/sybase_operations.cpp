#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"
#include "dialects/sybase/dialect_sybase.h"

// clang-format off
// Query numbers of the template file for version levels 0 to 3.
constinit const SOperationRow SYBASE_OPERATIONS[] = {
    {OP_TABLE_END,                 0,                   {0, 0, 0, 0, 0, 0, 0}},
};

constinit const SServerInfoItem SYBASE_SERVER_INFO_ITEMS[] = {
    {nullptr,                      0},
};
// clang-format on
