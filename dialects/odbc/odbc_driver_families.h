#pragma once
// The driver families of the generic ODBC dialect. One dialect class serves
// every server reached through a plain ODBC driver; after each connect it
// picks one row of ODBC_DRIVER_TABLE, by the connection's DBMS type or, for
// a generic ODBC data source, by the product name the driver reports. The
// row fixes for the rest of the connection the capabilities, the quoting
// rule, the operation table and the version level (the column of that table
// in use). solidDB and Access exist only as rows of this table: no
// connection is ever made with their DBMS types.

#include <cstdint>

#include "dialects/catalog_operations.h"
#include "platform/core/tw_types.h"

// Operations private to this dialect: the two catalog results that
// ReadIndexRows reads after the indexes of operation 210.
inline constexpr int OP_ODBC_PRIMARY_KEY = 10000;
inline constexpr int OP_ODBC_FOREIGN_KEYS = 10001;

// The DBMS type of the row that ends ODBC_DRIVER_TABLE.
inline constexpr std::int32_t kOdbcDriverTableEnd = 22;

struct SOdbcDriverRow {
    std::int32_t DbmsType;       // the type the row serves; 0 in the two generic rows
    DWORD Capabilities;          // the answer of HasCapability; CAP_DATABASE_QUALIFIER also means
                                 // that the driver's catalogs are the databases of the connection
    std::int32_t QuotingRule;    // the answer of GetQuotingRule
    std::int32_t VersionLevel;   // the column of the operation table
    const char16_t* ProductName; // generic connections: chosen when the product name begins with
                                 // it; null or empty matches no product name
    const SOperationRow* Operations;
};

inline constexpr int kOdbcDriverRowCount = 10; // rows before the end row
extern const SOdbcDriverRow ODBC_DRIVER_TABLE[kOdbcDriverRowCount + 1];

// Rows of ODBC_DRIVER_TABLE by position.
inline constexpr int kOdbcGenericWithoutCatalogs = 0;
inline constexpr int kOdbcGenericWithCatalogs = 1;

inline constexpr int kOdbcOperationRowCount = 14; // with the end row
extern const SOperationRow ODBC_OPERATION_TABLE_1[kOdbcOperationRowCount];
extern const SOperationRow ODBC_OPERATION_TABLE_2[kOdbcOperationRowCount];

// The banner (the driver's product name, " V" and its version) begins with
// the row's product name, ignoring case. A banner shorter than the name never
// matches, nor does a row without a name.
bool MatchesOdbcProductName(const SOdbcDriverRow& row, const char16_t* banner);

// The row a connection of that DBMS type uses: the first row whose type is
// the connection's or, on a generic ODBC connection (type 4), whose product
// name the banner begins with. Null when none does.
const SOdbcDriverRow* FindOdbcDriverRow(int dbms_type, const char16_t* banner);
// The generic row with or without catalogs, for a connection no other row
// serves.
const SOdbcDriverRow& GetGenericOdbcDriverRow(bool catalog_support);
