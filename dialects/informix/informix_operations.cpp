/*
 * Gives the Informix dialect its two static tables: the query number that answers each catalog
 * operation, and the entries of the server information menu. The dialect's traits point at both.
 * DetectServerVersion sets the version level to 0 or 1, and each operation row holds the query for
 * level 0 first and level 1 second; the database size operation, for instance, uses query 43 at
 * level 0 and 44 at level 1. Rows marked OPERATION_COMPUTED are answered by code in
 * ReadOperationResult, as key columns are worked out from the index layout. Both tables end with a
 * terminator row, so new entries go before it.
 */
#include "dialects/catalog_operations.h"
#include "dialects/informix/dialect_informix.h"
#include "dialects/sql_scriptor.h"

// clang-format off
// Query numbers of the template file for version levels 0 (10 and older) and
// 1 (11 and later). 1000 to 1002 are the built-in transaction statements.
constinit const SOperationRow INFORMIX_OPERATIONS[] = {
    {OP_DATABASES,                 0,                   {1, 1, 0, 0, 0, 0, 0}},
    {OP_OBJECTS,                   0,                   {2, 2, 0, 0, 0, 0, 0}},
    {OP_SYSTEM_OBJECTS,            0,                   {3, 3, 0, 0, 0, 0, 0}},
    // Users are not listed apart: an empty query, nothing runs.
    {OP_USERS,                     0,                   {QUERY_EMPTY, QUERY_EMPTY, 0, 0, 0, 0, 0}},
    {OP_COLUMNS,                   0,                   {6, 6, 0, 0, 0, 0, 0}},
    {OP_INDEX_LAYOUT,              0,                   {7, 7, 0, 0, 0, 0, 0}},
    {OP_PROCEDURE_PARAMETERS,      0,                   {8, 8, 0, 0, 0, 0, 0}},
    {OP_FUNCTION_PARAMETERS,       0,                   {8, 8, 0, 0, 0, 0, 0}},
    {OP_KEY_COLUMNS,               OPERATION_COMPUTED,  {0, 0, 0, 0, 0, 0, 0}},
    {OP_IFX_TABLE_FOREIGN_KEYS,    0,                   {15, 15, 0, 0, 0, 0, 0}},
    {OP_IFX_TABLE_CHECKS,          0,                   {16, 16, 0, 0, 0, 0, 0}},
    {OP_IFX_ROUTINE_SOURCE,        0,                   {12, 12, 0, 0, 0, 0, 0}},
    {OP_IFX_TRIGGER_SOURCE,        0,                   {13, 13, 0, 0, 0, 0, 0}},
    {OP_IFX_VIEW_SOURCE,           0,                   {14, 14, 0, 0, 0, 0, 0}},
    {OP_DATABASE_FILES,            0,                   {30, 30, 0, 0, 0, 0, 0}},
    {OP_TABLES,                    0,                   {31, 31, 0, 0, 0, 0, 0}},
    {OP_VIEWS,                     0,                   {32, 32, 0, 0, 0, 0, 0}},
    {OP_PROCEDURES,                0,                   {33, 33, 0, 0, 0, 0, 0}},
    {OP_FUNCTIONS,                 0,                   {34, 34, 0, 0, 0, 0, 0}},
    {OP_TRIGGERS,                  0,                   {35, 35, 0, 0, 0, 0, 0}},
    {OP_PERMISSIONS,               0,                   {20, 20, 0, 0, 0, 0, 0}},
    // Dependencies are not read from the catalog: an empty result.
    {OP_DEPENDENCIES,              OPERATION_COMPUTED,  {0, 20, 0, 0, 0, 0, 0}},
    {OP_FOREIGN_KEY_LIST,          0,                   {21, 21, 0, 0, 0, 0, 0}},
    {OP_LOCKS,                     0,                   {40, 40, 0, 0, 0, 0, 0}},
    {OP_PROCESSES,                 0,                   {41, 41, 0, 0, 0, 0, 0}},
    {OP_IFX_DBSPACES,              0,                   {42, 42, 0, 0, 0, 0, 0}},
    {OP_IFX_DATABASE_SIZE,         0,                   {43, 44, 0, 0, 0, 0, 0}},
    {OP_IFX_SHARED_MEMORY,         0,                   {45, 45, 0, 0, 0, 0, 0}},
    {OP_IFX_LOG_SPACE,             0,                   {46, 46, 0, 0, 0, 0, 0}},
    {OP_BEGIN_TRANSACTION,         0,                   {1000, 1000, 0, 0, 0, 0, 0}},
    {OP_COMMIT,                    0,                   {1001, 1001, 0, 0, 0, 0, 0}},
    {OP_ROLLBACK,                  0,                   {1002, 1002, 0, 0, 0, 0, 0}},
    {OP_TABLE_END,                 0,                   {0, 0, 0, 0, 0, 0, 0}},
};

// Each caption is paired with an operation that has its own row in INFORMIX_OPERATIONS; a new item
// needs a row there too, or there is no query number to run for it. The header declares this array
// without a size, so the null caption is what marks its end and has to stay last. The items stand
// in the order the table lists them.
constinit const SServerInfoItem INFORMIX_SERVER_INFO_ITEMS[] = {
    {u"Processes",                 OP_PROCESSES},
    {u"Locks",                     OP_LOCKS},
    {u"DBSpaces",                  OP_IFX_DBSPACES},
    {u"Database Size",             OP_IFX_DATABASE_SIZE},
    {u"Shared Memory Segments",    OP_IFX_SHARED_MEMORY},
    {u"Log Space Used",            OP_IFX_LOG_SPACE},
    {nullptr,                      0},
};
// clang-format on
