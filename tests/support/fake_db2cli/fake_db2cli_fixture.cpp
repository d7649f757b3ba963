// The fixture of the fake DB2 client library: the scripted server's parser
// (tests/support/fake_fixture/) with the DB2 family's column types, as the
// DB2 client describes them, and its defaults.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "dbaccess/odbc/tests/fake_driver/fake_server_fixture.h"

namespace fake_server {

namespace {

// The DB2 client's own SQL types.
constexpr short kGraphic = -95;
constexpr short kVarGraphic = -96;
constexpr short kLongVarGraphic = -97;
constexpr short kBlob = -98;
constexpr short kClob = -99;
constexpr short kDbClob = -350;
constexpr short kXml = -370;
constexpr short kDecFloat = -360;
// clang-format off
//   name                 SQL type            size        digits unsigned money  binary
constexpr fake_fixture::SColumnType kTypes[] = {
    {"smallint",          SQL_SMALLINT,       5,          0,     false,   false, false},
    {"integer",           SQL_INTEGER,        10,         0,     false,   false, false},
    {"int",               SQL_INTEGER,        10,         0,     false,   false, false},
    {"bigint",            SQL_BIGINT,         19,         0,     false,   false, false},
    {"real",              SQL_REAL,           24,         0,     false,   false, false},
    {"double",            SQL_DOUBLE,         53,         0,     false,   false, false},
    {"float",             SQL_DOUBLE,         53,         0,     false,   false, false},
    {"decimal",           SQL_DECIMAL,        5,          0,     false,   false, false},
    {"numeric",           SQL_NUMERIC,        5,          0,     false,   false, false},
    {"decfloat",          kDecFloat,          34,         0,     false,   false, false},
    {"char",              SQL_CHAR,           1,          0,     true,    false, false},
    {"varchar",           SQL_VARCHAR,        1,          0,     true,    false, false},
    {"longvarchar",       SQL_LONGVARCHAR,    32700,      0,     true,    false, false},
    {"clob",              kClob,              1048576,    0,     true,    false, false},
    {"graphic",           kGraphic,           1,          0,     true,    false, false},
    {"vargraphic",        kVarGraphic,        1,          0,     true,    false, false},
    {"longvargraphic",    kLongVarGraphic,    16350,      0,     true,    false, false},
    {"dbclob",            kDbClob,            1048576,    0,     true,    false, false},
    {"binary",            SQL_BINARY,         1,          0,     true,    false, true},
    {"varbinary",         SQL_VARBINARY,      1,          0,     true,    false, true},
    {"blob",              kBlob,              1048576,    0,     true,    false, true},
    {"xml",               kXml,               0,          0,     true,    false, false},
    {"date",              SQL_TYPE_DATE,      10,         0,     true,    false, false},
    {"time",              SQL_TYPE_TIME,      8,          0,     true,    false, false},
    {"timestamp",         SQL_TYPE_TIMESTAMP, 26,         6,     true,    false, false},
};
// clang-format on

} // namespace

bool ParseFixture(std::string_view text, SFixture& fixture, std::string& error) {
    if (fixture.dbms_name.empty()) {
        fixture.dbms_name = "DB2/LINUXX8664";
    }
    if (fixture.dbms_version.empty()) {
        fixture.dbms_version = "11.05.0900";
    }
    if (fixture.database.empty()) {
        fixture.database = "SAMPLE";
    }
    return fake_fixture::ParseFixture(text, kTypes, fixture, error);
}

} // namespace fake_server
