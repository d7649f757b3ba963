/*
 * Tells the catalog code which template query answers an operation at a given version level. A row
 * pairs an operation with seven query numbers, one cell per level: cells 0 and 1 serve z/OS, cell
 * 2 iSeries, cells 3 to 5 LUW, and the last cell is 0 throughout. An operation marked
 * OPERATION_COMPUTED has no query number, because its reader gathers the answer from other
 * operations. The 0 cells of column privileges and table storage match readers that ask for them
 * from level 3 on. OP_TABLE_END closes the list, so a new row belongs above it.
 */
#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/sql_scriptor.h"

// clang-format off
// Query numbers of the template file for version level.
constinit const SOperationRow DB2_OPERATIONS[] = {
    // ---- The readers and object scripts (db2_scripts.cpp) -----------------------------------------------
    //                                                     z/OS  z/OS  iSer  LUW8  LUW   LUW
    {OP_COLUMNS,                               0,          {230,  230,  231,  232,  232,  232,  0}},
    {OP_PROCEDURE_PARAMETERS,                  0,          {233,  233,  234,  235,  235,  235,  0}},
    {OP_FUNCTION_PARAMETERS,                   0,          {233,  233,  234,  235,  235,  235,  0}},
    {OP_PERMISSIONS,                           OPERATION_COMPUTED, {0, 0, 0, 0, 0, 0, 0}},
    {OP_DEPENDENCIES,                          0,          {236,  236,  237,  238,  239,  239,  0}},
    {OP_INDEX_LAYOUT,                          0,          {240,  240,  241,  242,  242,  242,  0}},
    {OP_KEY_COLUMNS,                           OPERATION_COMPUTED, {0, 0, 0, 0, 0, 0, 0}},
    {CDB2ServerScriptor::kOpTriggerSource,     0,          {243,  243,  244,  245,  245,  245,  0}},
    {CDB2ServerScriptor::kOpViewSource,        0,          {246,  246,  247,  248,  248,  248,  0}},
    {CDB2ServerScriptor::kOpSequence,          0,          {249,  249,  250,  251,  251,  251,  0}},
    {CDB2ServerScriptor::kOpTablePrivileges,   0,          {252,  252,  253,  254,  254,  254,  0}},
    {CDB2ServerScriptor::kOpColumnPrivileges,  0,          {0,    0,    0,    255,  255,  255,  0}},
    {CDB2ServerScriptor::kOpRoutinePrivileges, 0,          {256,  256,  257,  258,  258,  258,  0}},
    {CDB2ServerScriptor::kOpTableStorage,      0,          {0,    0,    0,    259,  259,  259,  0}},
    {CDB2ServerScriptor::kOpRoutine,           0,          {260,  261,  262,  263,  263,  263,  0}},
    {CDB2ServerScriptor::kOpTableChecks,       0,          {264,  264,  265,  266,  266,  266,  0}},
    {CDB2ServerScriptor::kOpIdentity,          0,          {267,  267,  268,  269,  269,  269,  0}},
    {CDB2ServerScriptor::kOpReferences,        0,          {270,  270,  271,  272,  272,  272,  0}},
    {CDB2ServerScriptor::kOpIndexColumns,      0,          {273,  273,  274,  275,  275,  275,  0}},
    {CDB2ServerScriptor::kOpConstraintColumns, 0,          {276,  276,  277,  278,  278,  278,  0}},
    // ---- end of the readers and object scripts ----------------------------------------------------------
    {OP_TABLE_END,                 0,                   {0, 0, 0, 0, 0, 0, 0}},
};

// The list holds just a closing row with a null name, so this dialect offers no server information
// items of its own. An item added here has to stand above that row.
constinit const SServerInfoItem DB2_SERVER_INFO_ITEMS[] = {
    {nullptr,                      0},
};
// clang-format on
