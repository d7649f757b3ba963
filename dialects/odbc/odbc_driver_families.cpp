#include "dialects/odbc/odbc_driver_families.h"

#include <string_view>

#include "dbaccess/dbms_info.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_case.h"

// Query numbers of the template file ".4 ODBC" per version level (0 not
// supported, -1 nothing to run). Table 1 serves the generic rows, Informix,
// solidDB and Kdb+; table 2 the servers whose drivers know no catalogs.
// clang-format off
//                         operation                flags               level 0    1    2    3    4    5  6
const SOperationRow ODBC_OPERATION_TABLE_1[kOdbcOperationRowCount] = {
    /* tables           */ {OP_TABLES,              0,                  {10,  11,  10,  24,  33,  0, 0}},
    /* catalogs/schemas */ {OP_DATABASES,           0,                  {14,  15,  22,  23,  -1,  0, 0}},
    /* procedures       */ {OP_PROCEDURES,          0,                  {12,  13,  12,  25,  0,   0, 0}},
    /* system objects   */ {OP_SYSTEM_OBJECTS_ALT,  0,                  {0,   0,   0,   26,  0,   0, 0}},
    /* columns          */ {OP_COLUMNS,             0,                  {16,  17,  16,  16,  34,  0, 0}},
    /* parameters       */ {OP_PROCEDURE_PARAMETERS,0,                  {18,  19,  18,  18,  0,   0, 0}},
    /* parameters       */ {OP_FUNCTION_PARAMETERS, 0,                  {18,  19,  18,  18,  0,   0, 0}},
    /* key columns      */ {OP_KEY_COLUMNS,         0,                  {20,  21,  20,  20,  21,  0, 0}},
    /* indexes and keys */ {OP_INDEX_LAYOUT,        0,                  {27,  28,  27,  27,  28,  0, 0}},
    /* primary key      */ {OP_ODBC_PRIMARY_KEY,    0,                  {29,  30,  29,  29,  30,  0, 0}},
    /* foreign keys     */ {OP_ODBC_FOREIGN_KEYS,   0,                  {31,  32,  31,  31,  32,  0, 0}},
    /* permissions      */ {OP_PERMISSIONS,         OPERATION_COMPUTED, {0,   0,   0,   0,   0,   0, 0}},
    /* dependencies     */ {OP_DEPENDENCIES,        OPERATION_COMPUTED, {0,   0,   0,   0,   0,   0, 0}},
    /* end              */ {OP_TABLE_END,           0,                  {0,   0,   0,   0,   0,   0, 0}},
};

const SOperationRow ODBC_OPERATION_TABLE_2[kOdbcOperationRowCount] = {
    /* tables           */ {OP_TABLES,              0,                  {11,  11,  11,  200, 10,  0, 0}},
    /* catalogs/schemas */ {OP_DATABASES,           0,                  {15,  15,  15,  -1,  -1,  0, 0}},
    /* procedures       */ {OP_PROCEDURES,          0,                  {13,  13,  13,  0,   12,  0, 0}},
    /* system objects   */ {OP_SYSTEM_OBJECTS_ALT,  0,                  {0,   0,   0,   0,   0,   0, 0}},
    /* columns          */ {OP_COLUMNS,             0,                  {17,  17,  17,  17,  16,  0, 0}},
    /* parameters       */ {OP_PROCEDURE_PARAMETERS,0,                  {19,  19,  19,  0,   18,  0, 0}},
    /* parameters       */ {OP_FUNCTION_PARAMETERS, 0,                  {19,  19,  19,  0,   18,  0, 0}},
    /* key columns      */ {OP_KEY_COLUMNS,         0,                  {21,  21,  21,  21,  20,  0, 0}},
    /* indexes and keys */ {OP_INDEX_LAYOUT,        0,                  {28,  28,  28,  28,  27,  0, 0}},
    /* primary key      */ {OP_ODBC_PRIMARY_KEY,    0,                  {30,  30,  30,  30,  29,  0, 0}},
    /* foreign keys     */ {OP_ODBC_FOREIGN_KEYS,   0,                  {32,  32,  32,  32,  31,  0, 0}},
    /* permissions      */ {OP_PERMISSIONS,         OPERATION_COMPUTED, {0,   0,   0,   0,   0,   0, 0}},
    /* dependencies     */ {OP_DEPENDENCIES,        OPERATION_COMPUTED, {0,   0,   0,   0,   0,   0, 0}},
    /* end              */ {OP_TABLE_END,           0,                  {0,   0,   0,   0,   0,   0, 0}},
};
// clang-format on

namespace {

constexpr DWORD kNames = CAP_QUALIFIED_NAMES;
constexpr DWORD kCatalogs = CAP_DATABASE_QUALIFIER;
constexpr const SOperationRow* kTable1 = ODBC_OPERATION_TABLE_1;
constexpr const SOperationRow* kTable2 = ODBC_OPERATION_TABLE_2;

} // namespace

// The scan takes the first row that matches. Types 10, 12 and 15 have
// dialects of their own, so their rows are reached only through the product
// name of a generic connection. SQLite's row has an empty name: a generic
// connection to an SQLite driver stays generic.
// clang-format off
//                             type                 capabilities        quoting           level name      operations
const SOdbcDriverRow ODBC_DRIVER_TABLE[kOdbcDriverRowCount + 1] = {
    /* generic, no catalogs */ {0,                   kNames,             0,                1, nullptr,         kTable1},
    /* generic, catalogs    */ {0,                   kNames | kCatalogs, 0,                0, nullptr,         kTable1},
    /* Informix             */ {DBMS_INFORMIX,       kCatalogs,          QUOTE_MIXED_CASE, 2, u"INFORMIX",     kTable1},
    /* solidDB              */ {DBMS_SOLIDDB,        kCatalogs,          0,                3, u"IBM solidDB",  kTable1},
    /* Kdb+                 */ {DBMS_KDB,            0,                  0,                4, u"kdb+",         kTable1},
    /* Teradata             */ {DBMS_TERADATA,       0,                  0,                0, u"Teradata",     kTable2},
    /* InterSystems Cache   */ {DBMS_CACHE,          0,                  0,                1, u"InterSystems", kTable2},
    /* DB2 iSeries          */ {DBMS_DB2_ISERIES,    0,                  0,                2, u"DB2/AS400",    kTable2},
    /* SQLite               */ {DBMS_SQLITE,         0,                  0,                3, u"",             kTable2},
    /* Access               */ {DBMS_ACCESS,         kCatalogs,          0,                4, u"ACCESS",       kTable2},
    /* end                  */ {kOdbcDriverTableEnd, 0,                  0,                0, nullptr,         nullptr},
};
// clang-format on

bool MatchesOdbcProductName(const SOdbcDriverRow& row, const char16_t* banner) {
    if (row.ProductName == nullptr || row.ProductName[0] == u'\0' || banner == nullptr) {
        return false;
    }
    const std::u16string_view name(row.ProductName);
    const std::u16string_view text(banner);
    return text.size() >= name.size() && EqualsNoCaseView(text.substr(0, name.size()), name);
}

const SOdbcDriverRow* FindOdbcDriverRow(int dbms_type, const char16_t* banner) {
    const bool by_product_name = dbms_type == DBMS_ODBC;
    for (const SOdbcDriverRow* row = ODBC_DRIVER_TABLE; row->DbmsType != kOdbcDriverTableEnd; ++row) {
        // The generic rows' type 0 stands for no type: they are chosen by
        // catalog support alone.
        const bool by_type = row->DbmsType != 0 && row->DbmsType == dbms_type;
        if (by_type || (by_product_name && MatchesOdbcProductName(*row, banner))) {
            return row;
        }
    }
    return nullptr;
}

const SOdbcDriverRow& GetGenericOdbcDriverRow(bool catalog_support) {
    return ODBC_DRIVER_TABLE[catalog_support ? kOdbcGenericWithCatalogs : kOdbcGenericWithoutCatalogs];
}
