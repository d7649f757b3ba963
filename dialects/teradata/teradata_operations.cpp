#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"
#include "dialects/teradata/dialect_teradata.h"

// clang-format off
// Query numbers of the template file; the server has one version level.
// 1000 to 1002 are the built-in transaction statements.
constinit const SOperationRow TERADATA_OPERATIONS[] = {
    {OP_DATABASES,                 0,                   {1, 0, 0, 0, 0, 0, 0}},
    {OP_OBJECTS,                   0,                   {2, 0, 0, 0, 0, 0, 0}},
    {OP_SYSTEM_OBJECTS,            0,                   {3, 0, 0, 0, 0, 0, 0}},
    {OP_LOGINS,                    0,                   {5, 0, 0, 0, 0, 0, 0}},
    {OP_USERS,                     0,                   {5, 0, 0, 0, 0, 0, 0}},
    {OP_COLUMNS,                   0,                   {6, 0, 0, 0, 0, 0, 0}},
    {OP_PROCEDURE_PARAMETERS,      0,                   {6, 0, 0, 0, 0, 0, 0}},
    {OP_FUNCTION_PARAMETERS,       0,                   {6, 0, 0, 0, 0, 0, 0}},
    {OP_MACRO_PARAMETERS,          0,                   {6, 0, 0, 0, 0, 0, 0}},
    {OP_TABLE_CHECKS,              0,                   {12, 0, 0, 0, 0, 0, 0}},
    {OP_PERMISSIONS,               0,                   {11, 0, 0, 0, 0, 0, 0}},
    {OP_DEPENDENCIES,              0,                   {QUERY_EMPTY, 0, 0, 0, 0, 0, 0}},
    {OP_INDEX_LAYOUT,              0,                   {7, 0, 0, 0, 0, 0, 0}},
    {OP_KEY_COLUMNS,               OPERATION_COMPUTED,  {0, 0, 0, 0, 0, 0, 0}},
    {OP_FOREIGN_KEY_LIST,          0,                   {10, 0, 0, 0, 0, 0, 0}},
    {OP_TD_TABLE_FOREIGN_KEYS,     0,                   {13, 0, 0, 0, 0, 0, 0}},
    {OP_TD_IDENTITY_OPTIONS,       0,                   {15, 0, 0, 0, 0, 0, 0}},
    {OP_PROCESSES,                 0,                   {43, 0, 0, 0, 0, 0, 0}},
    {OP_TD_SESSIONS,               0,                   {60, 0, 0, 0, 0, 0, 0}},
    {OP_SERVER_VERSION,            0,                   {46, 0, 0, 0, 0, 0, 0}},
    {OP_DATABASE_FILES,            0,                   {47, 0, 0, 0, 0, 0, 0}},
    {OP_TABLES,                    0,                   {48, 0, 0, 0, 0, 0, 0}},
    {OP_VIEWS,                     0,                   {49, 0, 0, 0, 0, 0, 0}},
    {OP_PROCEDURES,                0,                   {50, 0, 0, 0, 0, 0, 0}},
    {OP_FUNCTIONS,                 0,                   {51, 0, 0, 0, 0, 0, 0}},
    {OP_MACROS,                    0,                   {52, 0, 0, 0, 0, 0, 0}},
    {OP_TRIGGERS,                  0,                   {53, 0, 0, 0, 0, 0, 0}},
    {OP_INDEXES,                   0,                   {54, 0, 0, 0, 0, 0, 0}},
    {OP_TD_DATABASE_SPACE,         0,                   {61, 0, 0, 0, 0, 0, 0}},
    {OP_TD_TABLE_SPACE,            0,                   {62, 0, 0, 0, 0, 0, 0}},
    {OP_TD_AMP_USAGE,              0,                   {63, 0, 0, 0, 0, 0, 0}},
    {OP_TD_GRAPHICAL_PLAN,         0,                   {100, 0, 0, 0, 0, 0, 0}},
    {OP_BEGIN_TRANSACTION,         0,                   {1000, 0, 0, 0, 0, 0, 0}},
    {OP_COMMIT,                    0,                   {1001, 0, 0, 0, 0, 0, 0}},
    {OP_ROLLBACK,                  0,                   {1002, 0, 0, 0, 0, 0, 0}},
    {OP_TABLE_END,                 0,                   {0, 0, 0, 0, 0, 0, 0}},
};

// The server information menu ("*" a separator).
constinit const SServerInfoItem TERADATA_SERVER_INFO_ITEMS[] = {
    {u"Sessions",                  OP_PROCESSES},
    {u"AMP Usage",                 OP_TD_AMP_USAGE},
    {u"*",                         0},
    {u"Database Space",            OP_TD_DATABASE_SPACE},
    {u"Table Space",               OP_TD_TABLE_SPACE},
    {nullptr,                      0},
};
// clang-format on
