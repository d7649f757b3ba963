// The fixture of the fake DB2 client library: the scripted server's parser
// (tests/support/fake_fixture/) with the DB2 family's column types, as the
// DB2 client describes them, and its defaults; and the client's data-source
// list (SQLDataSourcesW), which the scripted server does not have.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// The defaults go in before the text is parsed, so a dbms-name, dbms-version or database line in
// the fixture replaces them. A field the caller has already filled is kept, and an empty one gets
// the DB2 default.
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

// The client's catalogued databases: the sections of the client's own
// settings file, $DB2CLIINIPATH/db2cli.ini (UTF-8), less its COMMON section,
// each with the "Description" value of its section. No file, no databases.

namespace {

// The file is read in binary mode, so a CRLF line still carries its '\r' here and must lose it, or
// the test for a closing ']' would fail. The early return is needed because substr at npos throws.
std::string TrimmedLine(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The file is read again on each call and the sections keep their order in it, which is what gives
// an index into the result its meaning.
std::vector<std::pair<std::string, std::string>> ReadCatalogedDatabases() {
    std::vector<std::pair<std::string, std::string>> databases;
    const char* folder = std::getenv("DB2CLIINIPATH");
    if (folder == nullptr || *folder == '\0') {
        return databases;
    }
    // If the file can't be opened, the first getline fails and the list stays empty, without an
    // error.
    std::ifstream file(std::string(folder) + "/db2cli.ini", std::ios::binary);
    bool in_database = false;
    for (std::string line; std::getline(file, line);) {
        line = TrimmedLine(line);
        // The size test leaves out "[]", which has no name. Such a line falls through, has no '='
        // and changes nothing.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = line.substr(1, line.size() - 2);
            // This flag is false before the first section and inside COMMON. It also guards
            // databases.back() below: it is only true once a section has been added.
            in_database = strcasecmp(name.c_str(), "COMMON") != 0;
            if (in_database) {
                databases.emplace_back(name, std::string());
            }
            continue;
        }
        const auto equals = line.find('=');
        if (in_database && equals != std::string::npos &&
            strcasecmp(TrimmedLine(line.substr(0, equals)).c_str(), "Description") == 0) {
            // The line is split at its first '=', so "Description = a=b" gives "a=b". A second
            // Description in the same section replaces the first.
            databases.back().second = TrimmedLine(line.substr(equals + 1));
        }
    }
    return databases;
}

// The lead byte tells how many bytes follow, and each of those adds six bits. For C3 A9, extra is
// 1, the lead gives 0xC3 & 0x1F = 3, and (3 << 6) | 0x29 is U+00E9. The inner loop also stops at
// the end of the text, so a sequence cut short never reads past it.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t idx = 0; idx < text.size();) {
        const auto lead = static_cast<unsigned char>(text[idx++]);
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (; extra > 0 && idx < text.size(); --extra, ++idx) {
            code = (code << 6) | (static_cast<unsigned char>(text[idx]) & 0x3F);
        }
        // Code points above U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600, whose
        // upper bits give D83D and whose lower ten bits give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

// Copies text into a buffer of `capacity` characters, cut to fit with its
// terminator; SQL_SUCCESS_WITH_INFO when cut.
SQLRETURN PutName(SQLWCHAR* target, SQLSMALLINT capacity, const std::string& text, SQLSMALLINT* length) {
    const std::u16string wide = Utf8ToUtf16(text);
    // The length reported is that of the whole text in UTF-16 units without the terminator, even
    // when the copy is cut, so a caller can tell how large a buffer it needs.
    if (length != nullptr) {
        *length = static_cast<SQLSMALLINT>(wide.size());
    }
    // With no room even for a terminator nothing is written. The caller still gets the length, and
    // a non-empty text counts as cut.
    if (target == nullptr || capacity < 1) {
        return wide.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    }
    // One character is kept back for the terminator: "SAMPLE" with a capacity of 4 is copied as
    // "SAM" and a zero, while the length says 6.
    const std::size_t take = std::min<std::size_t>(wide.size(), static_cast<std::size_t>(capacity) - 1);
    // The byte count relies on SQLWCHAR being as wide as char16_t.
    std::memcpy(target, wide.data(), take * sizeof(SQLWCHAR));
    target[take] = 0;
    return take < wide.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Guards g_next_database, the position in the listing. There is one position for the whole
// process, not one per environment handle.
std::mutex g_listing_mutex;
std::size_t g_next_database = 0;

} // namespace

// Each call returns one database and moves the shared position on. SQL_FETCH_FIRST starts again
// from the top, and any other direction simply continues.
extern "C" SQLRETURN SQL_API SQLDataSourcesW(SQLHENV, SQLUSMALLINT direction, SQLWCHAR* name, SQLSMALLINT name_capacity,
                                             SQLSMALLINT* name_length, SQLWCHAR* description,
                                             SQLSMALLINT description_capacity, SQLSMALLINT* description_length) {
    std::lock_guard lock(g_listing_mutex);
    if (direction == SQL_FETCH_FIRST) {
        g_next_database = 0;
    }
    const std::vector<std::pair<std::string, std::string>> databases = ReadCatalogedDatabases();
    // The position stays where it is at the end of the list, so further calls keep returning
    // SQL_NO_DATA until a SQL_FETCH_FIRST.
    if (g_next_database >= databases.size()) {
        return SQL_NO_DATA;
    }
    // The position moves on before the copying, so an entry whose name was cut is not offered
    // again by the next call. Both names refer into the local vector, which lives until the
    // return.
    const auto& [database, comment] = databases[g_next_database++];
    const SQLRETURN name_rc = PutName(name, name_capacity, database, name_length);
    const SQLRETURN description_rc = PutName(description, description_capacity, comment, description_length);
    return name_rc == SQL_SUCCESS && description_rc == SQL_SUCCESS ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}
