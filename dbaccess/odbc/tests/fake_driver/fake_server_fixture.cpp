/*
 * Gives the shared fixture parser the SQL Server side of the fake driver: a table of column types
 * and the server settings to assume when none are given. ParseFixture first fills the empty
 * settings in the caller's fixture, then passes the text, the table and that same fixture to the
 * shared parser. A type's row gives its SQL type code, default size, fraction digits and flags, so
 * a type name used in a fixture needs a row here. The table is constant, and the results go into
 * the caller's fixture and error string.
 */
#include "dbaccess/odbc/tests/fake_driver/fake_server_fixture.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace fake_server {

namespace {

// The server's type names and what the family's driver describes them as.
// Sizes are the driver's column sizes when the fixture gives none; a size of
// 0 is what the driver reports for the (max) types.
constexpr short kSqlServerXml = -152;
// These codes belong to SQL Server's own ODBC driver. The standard headers included above have no
// names for them, so they are spelled out here. A time column therefore carries this code and not
// SQL_TYPE_TIME.
constexpr short kSqlServerTime = -154;
// Separate from SQL_TYPE_TIMESTAMP, which the table uses for smalldatetime, datetime and
// datetime2.
constexpr short kSqlServerDateTimeOffset = -155;
// Used for sql_variant, whose row gives a size of 8000 where xml has 0.
constexpr short kSqlServerVariant = -150;
// clang-format off
//   name                 SQL type                   size        digits unsigned money  binary
constexpr fake_fixture::SColumnType kTypes[] = {
    {"bit",               SQL_BIT,                   1,          0,     false,   false, false},
    {"tinyint",           SQL_TINYINT,               3,          0,     true,    false, false},
    {"smallint",          SQL_SMALLINT,              5,          0,     false,   false, false},
    {"int",               SQL_INTEGER,               10,         0,     false,   false, false},
    {"bigint",            SQL_BIGINT,                19,         0,     false,   false, false},
    {"real",              SQL_REAL,                  24,         0,     false,   false, false},
    {"float",             SQL_FLOAT,                 53,         0,     false,   false, false},
    {"decimal",           SQL_DECIMAL,               18,         0,     false,   false, false},
    {"numeric",           SQL_NUMERIC,               18,         0,     false,   false, false},
    {"money",             SQL_DECIMAL,               19,         4,     false,   true, false},
    {"smallmoney",        SQL_DECIMAL,               10,         4,     false,   true, false},
    {"char",              SQL_CHAR,                  8000,       0,     true,    false, false},
    {"varchar",           SQL_VARCHAR,               8000,       0,     true,    false, false},
    {"text",              SQL_LONGVARCHAR,           2147483647, 0,     true,    false, false},
    {"nchar",             SQL_WCHAR,                 4000,       0,     true,    false, false},
    {"nvarchar",          SQL_WVARCHAR,              4000,       0,     true,    false, false},
    {"sysname",           SQL_WVARCHAR,              128,        0,     true,    false, false},
    {"ntext",             SQL_WLONGVARCHAR,          1073741823, 0,     true,    false, false},
    {"xml",               kSqlServerXml,             0,          0,     true,    false, false},
    {"date",              SQL_TYPE_DATE,             10,         0,     true,    false, false},
    {"time",              kSqlServerTime,            16,         7,     true,    false, false},
    {"smalldatetime",     SQL_TYPE_TIMESTAMP,        16,         0,     true,    false, false},
    {"datetime",          SQL_TYPE_TIMESTAMP,        23,         3,     true,    false, false},
    {"datetime2",         SQL_TYPE_TIMESTAMP,        27,         7,     true,    false, false},
    {"datetimeoffset",    kSqlServerDateTimeOffset,  34,         7,     true,    false, false},
    {"binary",            SQL_BINARY,                8000,       0,     true,    false, true},
    {"varbinary",         SQL_VARBINARY,             8000,       0,     true,    false, true},
    {"image",             SQL_LONGVARBINARY,         2147483647, 0,     true,    false, true},
    {"timestamp",         SQL_BINARY,                8,          0,     true,    false, true},
    {"rowversion",        SQL_BINARY,                8,          0,     true,    false, true},
    {"uniqueidentifier",  SQL_GUID,                  36,         0,     true,    false, false},
    {"sql_variant",       kSqlServerVariant,         8000,       0,     true,    false, false},
};
// clang-format on

} // namespace

// The defaults go in before the text is read, so the fixture is changed even when parsing then
// fails. An empty string counts as not set, and a value the caller put in beforehand is kept.
bool ParseFixture(std::string_view text, SFixture& fixture, std::string& error) {
    if (fixture.dbms_name.empty()) {
        fixture.dbms_name = "Microsoft SQL Server";
    }
    // Two digits, two digits and four digits is the form ODBC prescribes for a DBMS version.
    if (fixture.dbms_version.empty()) {
        fixture.dbms_version = "15.00.2000";
    }
    if (fixture.database.empty()) {
        fixture.database = "master";
    }
    // The result and the error text are passed on unchanged. The table is what makes the shared
    // parser speak this family's types: money, for example, arrives as SQL_DECIMAL with size 19
    // and 4 digits, and its money flag tells it from a plain decimal.
    return fake_fixture::ParseFixture(text, kTypes, fixture, error);
}

} // namespace fake_server
