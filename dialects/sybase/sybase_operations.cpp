#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"
#include "dialects/sybase/dialect_sybase.h"

// clang-format off
// Query numbers of the template file for version levels 0 (before 12.5),
// 1 (12.5), 2 (15.0 and 16.0) and 3 (15.5, 15.7 and later 15.x); levels 4 to
// 6 are unused. Flag 1 runs the query in the object's database, between two
// "use" statements when that is not the session's. 1000 to 1002 are the
// built-in transaction statements. The readers' queries of the object
// scripts (columns, parameters, checks, defaults, rules, permissions,
// dependencies, keys and the table's storage) are numbered from 200 on.
constinit const SOperationRow SYBASE_OPERATIONS[] = {
    {OP_OBJECTS,                   0,                             {1, 1, 1, 1, 0, 0, 0}},
    {OP_LOGINS,                    0,                             {15, 15, 15, 15, 0, 0, 0}},
    {OP_TABLES,                    0,                             {3, 3, 4, 4, 0, 0, 0}},
    {OP_DATABASES,                 0,                             {99, 20, 20, 20, 0, 0, 0}},
    {OP_ASE_SPACE_USAGE,           0,                             {100, 100, 100, 100, 0, 0, 0}},
    {OP_ASE_DEVICES,               0,                             {102, 102, 103, 103, 0, 0, 0}},
    {OP_ASE_SEGMENTS,              0,                             {104, 104, 105, 105, 0, 0, 0}},
    {OP_DATABASE_FILES,            0,                             {14, 14, 140, 140, 0, 0, 0}},
    {OP_PROCEDURES,                0,                             {6, 6, 6, 6, 0, 0, 0}},
    {OP_FUNCTIONS,                 0,                             {7, 7, 7, 7, 0, 0, 0}},
    {OP_TRIGGERS,                  0,                             {9, 9, 9, 9, 0, 0, 0}},
    {OP_VIEWS,                     0,                             {8, 8, 8, 8, 0, 0, 0}},
    {OP_RULES,                     0,                             {11, 11, 11, 11, 0, 0, 0}},
    {OP_DEFAULTS,                  0,                             {10, 10, 10, 10, 0, 0, 0}},
    {OP_PROCESSES,                 0,                             {18, 98, 98, 98, 0, 0, 0}},
    {OP_LOCKS,                     0,                             {21, 21, 21, 21, 0, 0, 0}},
    {OP_ASE_BLOCKING_LOCKS,        0,                             {22, 22, 22, 22, 0, 0, 0}},
    {OP_SERVER_INFO,               0,                             {23, 23, 23, 23, 0, 0, 0}},
    {OP_SERVER_VERSION,            0,                             {24, 24, 24, 24, 0, 0, 0}},
    {OP_SERVER_CONFIG,             0,                             {25, 25, 25, 25, 0, 0, 0}},
    {OP_SYSTEM_TABLES,             0,                             {5, 5, 5, 5, 0, 0, 0}},
    {OP_INDEXES,                   0,                             {26, 26, 26, 26, 0, 0, 0}},
    {OP_USERS,                     0,                             {16, 16, 16, 16, 0, 0, 0}},
    {OP_ASE_ALIASES,               0,                             {17, 17, 17, 17, 0, 0, 0}},
    {OP_KEYS,                      0,                             {27, 27, 27, 27, 0, 0, 0}},
    {OP_ROLES,                     0,                             {19, 19, 19, 19, 0, 0, 0}},
    {OP_CHECKS,                    0,                             {12, 12, 12, 12, 0, 0, 0}},
    {OP_FOREIGN_KEYS,              0,                             {32, 32, 32, 32, 0, 0, 0}},
    {OP_USER_TYPES,                0,                             {13, 13, 13, 13, 0, 0, 0}},
    {OP_COLUMNS,                   0,                             {228, 229, 229, 229, 0, 0, 0}},
    {OP_PROCEDURE_PARAMETERS,      0,                             {228, 229, 229, 229, 0, 0, 0}},
    {OP_FUNCTION_PARAMETERS,       0,                             {228, 229, 229, 229, 0, 0, 0}},
    {OP_TEMP_COLUMNS,              0,                             {30, 30, 30, 30, 0, 0, 0}},
    {OP_TABLE_CHECKS,              0,                             {248, 248, 248, 248, 0, 0, 0}},
    {OP_COLUMN_DEFAULTS,           0,                             {247, 247, 247, 247, 0, 0, 0}},
    {OP_COLUMN_RULES,              0,                             {249, 249, 249, 249, 0, 0, 0}},
    {OP_PERMISSIONS,               OPERATION_IN_OBJECT_DATABASE,  {246, 246, 246, 246, 0, 0, 0}},
    {OP_DEPENDENCIES,              OPERATION_IN_OBJECT_DATABASE,  {245, 245, 245, 245, 0, 0, 0}},
    {OP_INDEX_LAYOUT,              0,                             {233, 233, 233, 233, 0, 0, 0}},
    {OP_ASE_INDEX_DETAILS,         0,                             {234, 234, 235, 235, 0, 0, 0}},
    {OP_ASE_TABLE_FOREIGN_KEYS,    OPERATION_IN_OBJECT_DATABASE,  {244, 244, 244, 244, 0, 0, 0}},
    {OP_ASE_COMPUTED_COLUMNS,      0,                             {251, 251, 252, 252, 0, 0, 0}},
    {OP_KEY_COLUMNS,               OPERATION_COMPUTED,            {0, 0, 0, 0, 0, 0, 0}},
    {OP_FOREIGN_KEY_LIST,          0,                             {50, 50, 50, 50, 0, 0, 0}},
    {OP_ASE_TABLE_STORAGE,         0,                             {254, 254, 254, 255, 0, 0, 0}},
    {OP_BEGIN_TRANSACTION,         0,                             {1000, 1000, 1000, 1000, 0, 0, 0}},
    {OP_COMMIT,                    0,                             {1001, 1001, 1001, 1001, 0, 0, 0}},
    {OP_ROLLBACK,                  0,                             {1002, 1002, 1002, 1002, 0, 0, 0}},
    {OP_TABLE_END,                 0,                             {0, 0, 0, 0, 0, 0, 0}},
};

// The server information menu; "*" is a separator.
constinit const SServerInfoItem SYBASE_SERVER_INFO_ITEMS[] = {
    {u"Processes",                 OP_PROCESSES},
    {u"Locks",                     OP_LOCKS},
    {u"Blocking Locks",            OP_ASE_BLOCKING_LOCKS},
    {u"*",                         0},
    {u"Server Version",            OP_SERVER_VERSION},
    {u"Server Config",             OP_SERVER_CONFIG},
    {u"Databases",                 OP_DATABASES},
    {u"Database Space Usage",      OP_ASE_SPACE_USAGE},
    {u"Database Segments",         OP_ASE_SEGMENTS},
    {u"Devices",                   OP_ASE_DEVICES},
    {u"*",                         0},
    {u"Tables",                    OP_TABLES},
    {u"Procedures",                OP_PROCEDURES},
    {u"Functions",                 OP_FUNCTIONS},
    {u"Users",                     OP_USERS},
    {u"Aliases",                   OP_ASE_ALIASES},
    {u"Indexes",                   OP_INDEXES},
    {u"Keys",                      OP_KEYS},
    {u"User Data Types",           OP_USER_TYPES},
    {nullptr,                      0},
};
// clang-format on
