#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"
#include "dialects/sybase/dialect_sybase.h"

// clang-format off
// Query numbers of the template file for version levels 0 to 3.
constinit const SOperationRow SYBASE_OPERATIONS[] = {
    // ---- Readers and object scripts: rows kept here until the dialect's table has them ----
    {OP_COLUMNS,                   0,                   {228, 229, 229, 229, 0, 0, 0}},
    {OP_PROCEDURE_PARAMETERS,      0,                   {228, 229, 229, 229, 0, 0, 0}},
    {OP_FUNCTION_PARAMETERS,       0,                   {228, 229, 229, 229, 0, 0, 0}},
    {OP_TABLE_CHECKS,              0,                   {248, 248, 248, 248, 0, 0, 0}},
    {OP_COLUMN_DEFAULTS,           0,                   {247, 247, 247, 247, 0, 0, 0}},
    {OP_COLUMN_RULES,              0,                   {249, 249, 249, 249, 0, 0, 0}},
    {OP_PERMISSIONS,               OPERATION_IN_OBJECT_DATABASE, {246, 246, 246, 246, 0, 0, 0}},
    {OP_DEPENDENCIES,              OPERATION_IN_OBJECT_DATABASE, {245, 245, 245, 245, 0, 0, 0}},
    {OP_INDEX_LAYOUT,              0,                   {233, 233, 233, 233, 0, 0, 0}},
    {OP_KEY_COLUMNS,               OPERATION_COMPUTED,  {0, 0, 0, 0, 0, 0, 0}},
    {CSQLSybaseScriptor::OP_ASE_COMPUTED_COLUMNS,    0, {251, 251, 252, 252, 0, 0, 0}},
    {CSQLSybaseScriptor::OP_ASE_TABLE_FOREIGN_KEYS,  OPERATION_IN_OBJECT_DATABASE, {244, 244, 244, 244, 0, 0, 0}},
    {CSQLSybaseScriptor::OP_ASE_INDEX_DETAILS,       0, {234, 234, 235, 235, 0, 0, 0}},
    {CSQLSybaseScriptor::OP_ASE_TABLE_STORAGE,       0, {254, 254, 254, 255, 0, 0, 0}},
    // ---- end of the readers' rows ----
    {OP_TABLE_END,                 0,                   {0, 0, 0, 0, 0, 0, 0}},
};

constinit const SServerInfoItem SYBASE_SERVER_INFO_ITEMS[] = {
    {nullptr,                      0},
};
// clang-format on
