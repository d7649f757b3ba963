/*
 * Maps each catalog operation to the query that serves it at each version level, and lists the
 * titles of the server information choices with the operation each one runs. A level picks one
 * position in a row's braces: OP_COLUMNS takes query 15 at level 1 and query 4 at level 3. A 0
 * there means the operation has no query at that level. OP_KEY_COLUMNS is 0 throughout because it
 * is computed: its reader runs OP_ASA_AUTOINCREMENT and, if that finds no columns,
 * OP_INDEX_LAYOUT. New operations go above the OP_TABLE_END row that closes the table.
 */
#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"

// clang-format off
// Query numbers of the template file for version levels 0 to 4 (0 IQ 12.5,
// 1 IQ, 2 SQL Anywhere 9, 3 SQL Anywhere, 4 IQ 15 and 16); 5 and 6 unused.
// The IQ procedures (10001, 10003 to 10009) have no query on SQL Anywhere
// nor on IQ 12.5. 1000 to 1002 are the built-in transaction statements.
constinit const SOperationRow ANYWHERE_OPERATIONS[] = {
    {OP_OBJECTS,                   0,                   {1, 1, 1, 2, 2, 0, 0}},
    {OP_ASA_ALL_OBJECTS,           0,                   {36, 36, 36, 37, 37, 0, 0}},
    {OP_DATABASES,                 0,                   {20, 20, 20, 20, 20, 0, 0}},
    {OP_USERS,                     0,                   {19, 19, 19, 19, 19, 0, 0}},
    {OP_LOGINS,                    0,                   {19, 19, 19, 28, 28, 0, 0}},
    {OP_DATABASE_FILES,            0,                   {21, 45, 21, 21, 45, 0, 0}},
    {OP_SERVER_INFO,               0,                   {21, 21, 21, 21, 21, 0, 0}},
    {OP_PROCESSES,                 0,                   {23, 24, 23, 23, 24, 0, 0}},
    {OP_LOCKS,                     0,                   {22, 41, 22, 22, 41, 0, 0}},
    {OP_TABLES,                    0,                   {27, 27, 27, 27, 27, 0, 0}},
    {OP_VIEWS,                     0,                   {30, 30, 30, 30, 30, 0, 0}},
    {OP_INDEXES,                   0,                   {31, 31, 31, 32, 32, 0, 0}},
    {OP_PROCEDURES,                0,                   {33, 33, 33, 33, 33, 0, 0}},
    {OP_FUNCTIONS,                 0,                   {34, 34, 34, 34, 34, 0, 0}},
    {OP_TRIGGERS,                  0,                   {35, 35, 35, 35, 35, 0, 0}},
    {OP_COLUMNS,                   0,                   {3, 15, 15, 4, 4, 0, 0}},
    {OP_PROCEDURE_PARAMETERS,      0,                   {5, 5, 5, 5, 5, 0, 0}},
    {OP_FUNCTION_PARAMETERS,       0,                   {5, 5, 5, 5, 5, 0, 0}},
    {OP_TABLE_CHECKS,              0,                   {17, 16, 16, 10, 10, 0, 0}},
    {OP_PERMISSIONS,               0,                   {26, 26, 26, 26, 26, 0, 0}},
    {OP_DEPENDENCIES,              0,                   {11, 11, 11, 12, 12, 0, 0}},
    {OP_INDEX_LAYOUT,              0,                   {6, 7, 7, 8, 9, 0, 0}},
    {OP_KEY_COLUMNS,               OPERATION_COMPUTED,  {0, 0, 0, 0, 0, 0, 0}},
    {OP_FOREIGN_KEY_LIST,          0,                   {18, 18, 18, 18, 18, 0, 0}},
    {OP_ASA_AUTOINCREMENT,         0,                   {13, 13, 14, 14, 14, 0, 0}},
    {OP_ASA_VIEW_SOURCE,           0,                   {50, 50, 50, 53, 53, 0, 0}},
    {OP_ASA_ROUTINE_SOURCE,        0,                   {51, 51, 51, 54, 54, 0, 0}},
    {OP_ASA_TRIGGER_SOURCE,        0,                   {52, 52, 52, 55, 55, 0, 0}},
    {OP_ASA_TRANSACTIONS,          0,                   {0, 25, 0, 0, 25, 0, 0}},
    {OP_ASA_VERSIONS_IN_USE,       0,                   {0, 40, 0, 0, 40, 0, 0}},
    {OP_ASA_CONTEXT,               0,                   {0, 41, 0, 0, 41, 0, 0}},
    {OP_ASA_DB_SPACE,              0,                   {0, 47, 0, 0, 47, 0, 0}},
    {OP_ASA_DB_FILES,              0,                   {0, 43, 0, 0, 43, 0, 0}},
    {OP_ASA_IQ_WHO,                0,                   {0, 44, 0, 0, 44, 0, 0}},
    {OP_ASA_CURSORS,               0,                   {0, 46, 0, 0, 46, 0, 0}},
    {OP_ASA_OBJECT_SPACE,          0,                   {0, 42, 0, 0, 42, 0, 0}},
    {OP_BEGIN_TRANSACTION,         0,                   {1000, 1000, 1000, 1000, 1000, 0, 0}},
    {OP_COMMIT,                    0,                   {1001, 1001, 1001, 1001, 1001, 0, 0}},
    {OP_ROLLBACK,                  0,                   {1002, 1002, 1002, 1002, 1002, 0, 0}},
    {OP_TABLE_END,                 0,                   {0, 0, 0, 0, 0, 0, 0}},
};

// Each operation here needs a row in the table above, which decides whether a title has a query at
// a given level. At levels 0, 2 and 3 only Locks, Connections, Users and Server Info have one; the
// other eight named entries have 0 there and a query at levels 1 and 4. Server Info goes through
// OP_DATABASE_FILES, which gives query 45 at levels 1 and 4, while OP_SERVER_INFO stays at 21
// throughout. The "*" row carries operation 0, so it names nothing to run, and the row with the
// null title ends the list and must stay last.
constinit const SServerInfoItem ANYWHERE_SERVER_INFO_ITEMS[] = {
    {u"Locks",                     OP_LOCKS},
    {u"Transactions",              OP_ASA_TRANSACTIONS},
    {u"Versions in Use",           OP_ASA_VERSIONS_IN_USE},
    {u"IQ Who",                    OP_ASA_IQ_WHO},
    {u"Open Cursors",              OP_ASA_CURSORS},
    {u"Current Context",           OP_ASA_CONTEXT},
    {u"Connections",               OP_PROCESSES},
    {u"*",                         0},
    {u"DB Space Info",             OP_ASA_DB_SPACE},
    {u"DB Object Space Info",      OP_ASA_OBJECT_SPACE},
    {u"DB Files",                  OP_ASA_DB_FILES},
    {u"Users",                     OP_LOGINS},
    {u"Server Info",               OP_DATABASE_FILES},
    {nullptr,                      0},
};
// clang-format on
