#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/sql_scriptor.h"

// clang-format off
// Query numbers of the template file for version levels 0 to 5 (z/OS up to
// 8, z/OS 9 and 10, iSeries, LUW 7, LUW 8, LUW 9 and later); 6 is unused.
// Query 26 answers "Not implemented" for what a server does not offer. 1001
// and 1002 are the built-in COMMIT and ROLLBACK; a transaction begins by
// itself, so beginning one runs nothing. The readers of columns, parameters,
// keys and object scripts (200 to 211 and the family's 10000 to 10013) add
// their rows below.
constinit const SOperationRow DB2_OPERATIONS[] = {
    {OP_OBJECTS,                     0,                  {1, 1, 34, 2, 3, 3, 0}},
    {OP_SYSTEM_OBJECTS_ALT,          0,                  {4, 4, 47, 5, 6, 6, 0}},
    {OP_LOGINS,                      0,                  {7, 7, 53, 9, 9, 9, 0}},
    {OP_DATABASES,                   0,                  {35, 35, 46, 36, 36, 36, 0}},
    {OP_DATABASE_FILES,              0,                  {37, 37, 37, 37, 37, 37, 0}},
    {OP_TABLES,                      0,                  {10, 10, 50, 11, 11, 11, 0}},
    {OP_PROCEDURES,                  0,                  {12, 12, 51, 13, 13, 13, 0}},
    {OP_FUNCTIONS,                   0,                  {16, 16, 52, 17, 17, 17, 0}},
    {OP_TRIGGERS,                    0,                  {14, 14, 54, 15, 15, 15, 0}},
    {OP_VIEWS,                       0,                  {22, 22, 55, 23, 23, 23, 0}},
    {OP_PROCESSES,                   0,                  {26, 26, 26, 26, 300, 307, 0}},
    {OP_LOCKS,                       0,                  {26, 26, 26, 26, 302, 309, 0}},
    {OP_SERVER_INFO,                 0,                  {26, 26, 26, 26, 26, 26, 0}},
    {OP_SERVER_VERSION,              0,                  {26, 26, 26, 26, 26, 26, 0}},
    {OP_SERVER_CONFIG,               0,                  {26, 26, 26, 26, 26, 26, 0}},
    {OP_ROLES,                       0,                  {26, 26, 26, 26, 26, 26, 0}},
    {OP_USER_TYPES,                  0,                  {26, 26, 26, 26, 26, 26, 0}},
    {OP_INDEXES,                     0,                  {24, 24, 49, 25, 25, 25, 0}},
    {OP_KEYS,                        0,                  {38, 38, 58, 39, 39, 39, 0}},
    {OP_CHECKS,                      0,                  {40, 40, 56, 41, 41, 41, 0}},
    {OP_FOREIGN_KEYS,                0,                  {42, 42, 57, 43, 43, 43, 0}},
    {OP_PACKAGES,                    0,                  {20, 20, 61, 21, 21, 21, 0}},
    {OP_SYNONYMS,                    0,                  {44, 44, 60, 45, 45, 45, 0}},
    {OP_SEQUENCES,                   0,                  {18, 18, 59, 19, 19, 19, 0}},
    {OP_FOREIGN_KEY_LIST,            0,                  {33, 33, 48, 32, 32, 32, 0}},
    {OP_BEGIN_TRANSACTION,           OPERATION_COMPUTED, {0, 0, 0, 0, 0, 0, 0}},
    {OP_COMMIT,                      0,                  {1001, 1001, 1001, 1001, 1001, 1001, 0}},
    {OP_ROLLBACK,                    0,                  {1002, 1002, 1002, 1002, 1002, 1002, 0}},
    {OP_DB2_PLAN,                    0,                  {500, 500, 0, 501, 501, 501, 0}},
    {OP_DB2_TABLESPACES,             0,                  {151, 151, 0, 315, 301, 311, 0}},
    {OP_DB2_BUFFER_POOLS,            0,                  {0, 0, 0, 0, 305, 312, 0}},
    {OP_DB2_APPLICATION_INFO,        0,                  {0, 0, 0, 0, 300, 307, 0}},
    {OP_DB2_APPLICATION_PERFORMANCE, 0,                  {0, 0, 0, 0, 304, 308, 0}},
    {OP_DB2_LOCK_WAITS,              0,                  {0, 0, 0, 0, 303, 310, 0}},
    {OP_DB2_DYNAMIC_SQL,             0,                  {0, 0, 0, 0, 306, 313, 0}},
    {OP_DB2_TOP_DYNAMIC_SQL,         0,                  {0, 0, 0, 0, 0, 314, 0}},
    {OP_DB2_DATABASES,               0,                  {316, 316, 0, 0, 0, 0, 0}},
    {OP_DB2_PLANS,                   0,                  {317, 317, 0, 0, 0, 0, 0}},
    {OP_DB2_PACKAGES,                0,                  {318, 318, 0, 0, 0, 0, 0}},
    {OP_DB2_DBRMS,                   0,                  {319, 319, 0, 0, 0, 0, 0}},
    {OP_DB2_STORAGE_GROUPS,          0,                  {320, 320, 0, 0, 0, 0, 0}},
    {OP_DB2_VOLUMES,                 0,                  {321, 321, 0, 0, 0, 0, 0}},
    {OP_DB2_USERS,                   0,                  {322, 322, 0, 0, 0, 0, 0}},
    {OP_DB2_THREADS,                 0,                  {323, 323, 0, 0, 0, 0, 0}},
    {OP_TABLE_END,                   0,                  {0, 0, 0, 0, 0, 0, 0}},
};

// The server information menu ("*" a separator).
constinit const SServerInfoItem DB2_SERVER_INFO_ITEMS[] = {
    {u"Locks",                       OP_LOCKS},
    {u"Lock Waits",                  OP_DB2_LOCK_WAITS},
    {u"Threads",                     OP_DB2_THREADS},
    {u"Application Performance",     OP_DB2_APPLICATION_PERFORMANCE},
    {u"Application Info",            OP_DB2_APPLICATION_INFO},
    {u"*",                           0},
    {u"Tablespaces",                 OP_DB2_TABLESPACES},
    {u"Buffer Pools",                OP_DB2_BUFFER_POOLS},
    {u"Dynamic SQL Cache",           OP_DB2_DYNAMIC_SQL},
    {u"Top Dynamic SQL",             OP_DB2_TOP_DYNAMIC_SQL},
    {u"Databases",                   OP_DB2_DATABASES},
    {u"Plans",                       OP_DB2_PLANS},
    {u"Packages",                    OP_DB2_PACKAGES},
    {u"DBRM",                        OP_DB2_DBRMS},
    {u"Storage Groups",              OP_DB2_STORAGE_GROUPS},
    {u"Volumes",                     OP_DB2_VOLUMES},
    {u"*",                           0},
    {u"Tables",                      OP_TABLES},
    {u"Procedures",                  OP_PROCEDURES},
    {u"Functions",                   OP_FUNCTIONS},
    {u"Triggers",                    OP_TRIGGERS},
    {u"Users",                       OP_DB2_USERS},
    {nullptr,                        0},
};
// clang-format on
