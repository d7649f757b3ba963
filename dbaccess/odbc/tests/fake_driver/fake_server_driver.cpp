// A scripted fake server behind a real ODBC driver library, standing for the
// drivers of database families that cannot run here. Every statement is
// answered from a fixture file (README.md in this folder): rows, row counts,
// errors and messages, several results per statement, connect failures; and
// SQLGetInfo reports the family's DBMS name and version. It is loaded like
// any driver: registered in a private odbcinst.ini under the name the DBMS
// type's driver list asks for (tests/support/fake_server_odbc.h).
//
// The fixture is the connection text's FIXTURE value, else the file
// $TW_FAKE_SERVER_FIXTURE names; it is read at every connect. Calls are
// appended to $TW_FAKE_ODBC_LOG, one line each: "connect <text>",
// "exec <statement>" (blanks collapsed, as matched), "attr <number>",
// "cancel", "commit", "rollback", "bind <marker> <c type> <value>",
// "password-changed <user>".
//
// Only the W entry points exist, so the back end talks UTF-16. Results can
// be fetched a value at a time (SQLGetData, in pieces) or in column-wise
// bound rowsets with SQLSetPos to read a value again, as the family's real
// drivers allow (SQL_GETDATA_EXTENSIONS answers ANY_COLUMN, ANY_ORDER, BLOCK
// and BOUND).

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/odbc/tests/fake_driver/fake_server_fixture.h"

using fake_fixture::SSqlToken;
using fake_server::SColumn;
using fake_server::SDiagnostic;
using fake_server::SEntry;
using fake_server::SFixture;
using fake_server::SOutcome;
using fake_server::SValue;

namespace {

// The bracketed origin of messages, as real drivers prefix theirs: the
// driver's own, and the server's.
constexpr const char* kDriverPrefix = "[Tarvon][Fake ODBC Driver]";
constexpr const char* kServerPrefix = "[Tarvon][Fake ODBC Driver][Fake Server]";

// The family's driver-specific diagnostic fields (SQL_DIAG_SS_*).
constexpr SQLSMALLINT kDiagMsgState = -1150;
constexpr SQLSMALLINT kDiagSeverity = -1151;
constexpr SQLSMALLINT kDiagProcName = -1153;
constexpr SQLSMALLINT kDiagLineNumber = -1154;

constexpr int kLoginFailed = 18456;
constexpr int kPasswordExpired = 18487;
constexpr int kIncorrectSyntax = 102;
constexpr int kSyntaxSeverity = 15;
// SQL_COPT_SS_OLDPWD: the expired password, set before a connect that
// changes it to the connection text's PWD.
constexpr SQLINTEGER kOldPasswordAttribute = 1226;

struct SHandle {
    SQLSMALLINT type = 0;
    std::vector<SDiagnostic> diags;
};

struct SConnection : SHandle {
    std::shared_ptr<const SFixture> fixture;
    std::string database;
    std::string server;
    std::string user;
    std::string old_password; // kOldPasswordAttribute
    bool dropped = false;     // the scripted session is gone
    // Misbehaviour asked for by the connection text: NOTOTAL=1 reports
    // SQL_NO_TOTAL for every cut piece of a value, GETDATA-FAIL=1 fails the
    // second piece of every value.
    bool no_total = false;
    bool fail_second_piece = false;
    // DELIMIDENT=y in the connection text: an Informix session reads
    // "..." as a delimited identifier, not as a string.
    bool delimident = false;
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
};

struct SBinding {
    SQLSMALLINT c_type = 0;
    SQLPOINTER target = nullptr;
    SQLLEN element = 0;
    SQLLEN* indicators = nullptr;
};

// A parameter bound for output: where a scripted "out:" result writes.
struct SOutputParameter {
    SQLUSMALLINT number = 0;
    SQLSMALLINT c_type = 0;
    SQLPOINTER target = nullptr;
    SQLLEN capacity = 0;
    SQLLEN* indicator = nullptr;
};

struct SStatement : SHandle {
    SConnection* connection = nullptr;
    std::vector<SOutputParameter> outputs;
    // Outcomes of the entry the statement delivers; an "out:" result at the
    // end is written into the output parameters instead.
    std::size_t outcome_count = 0;
    std::shared_ptr<const SFixture> fixture; // keeps `entry` alive past a reconnect
    const SEntry* entry = nullptr;           // null: no statement open
    std::size_t outcome = 0;
    std::size_t rowset_start = 0;
    std::size_t rowset_rows = 0; // rows of the current rowset; 0 before the first fetch
    std::size_t position = 0;    // the row SQLGetData reads, within the rowset
    // SQLGetData's progress through one value.
    int getdata_column = 0;
    std::size_t getdata_offset = 0;
    bool getdata_done = false;
    std::vector<SBinding> bindings; // by column number - 1
    SQLULEN array_size = 1;
    SQLULEN* rows_fetched = nullptr;
    SQLUSMALLINT* row_status = nullptr;
    // SQLCancel from another thread ends a scripted sleep.
    std::mutex cancel_mutex;
    std::condition_variable cancel_signal;
    bool cancelled = false;
};

void Log(const std::string& line) {
    const char* path = std::getenv("TW_FAKE_ODBC_LOG");
    if (path == nullptr) {
        return;
    }
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// ---- Text ----------------------------------------------------------------------------

std::string ToUtf8(const SQLWCHAR* text, SQLINTEGER length) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (SQLINTEGER idx = 0; length == SQL_NTS ? text[idx] != 0 : idx < length; ++idx) {
        char32_t code = text[idx];
        const bool has_low = length == SQL_NTS ? text[idx + 1] != 0 : idx + 1 < length;
        if (code >= 0xD800 && code < 0xDC00 && has_low && text[idx + 1] >= 0xDC00 && text[idx + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[idx + 1] - 0xDC00);
            ++idx;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::u16string ToUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t idx = 0; idx < text.size();) {
        const auto lead = static_cast<unsigned char>(text[idx]);
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        ++idx;
        for (; extra > 0 && idx < text.size(); --extra, ++idx) {
            code = (code << 6) | (static_cast<unsigned char>(text[idx]) & 0x3F);
        }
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

// Writes text into a caller's buffer of `capacity_bytes`, cut to fit with its
// terminator; the length is the whole text's, in bytes. SQL_SUCCESS_WITH_INFO
// when it was cut.
SQLRETURN PutWide(SQLPOINTER target, SQLLEN capacity_bytes, const std::string& text, SQLLEN* length_bytes) {
    const std::u16string wide = ToUtf16(text);
    if (length_bytes != nullptr) {
        *length_bytes = static_cast<SQLLEN>(wide.size() * sizeof(SQLWCHAR));
    }
    if (target == nullptr || capacity_bytes < static_cast<SQLLEN>(sizeof(SQLWCHAR))) {
        return wide.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    }
    const std::size_t room = static_cast<std::size_t>(capacity_bytes) / sizeof(SQLWCHAR) - 1;
    const std::size_t take = std::min(wide.size(), room);
    std::memcpy(target, wide.data(), take * sizeof(SQLWCHAR));
    static_cast<SQLWCHAR*>(target)[take] = 0;
    return take < wide.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN PutWideShort(SQLPOINTER target, SQLSMALLINT capacity_bytes, const std::string& text,
                       SQLSMALLINT* length_bytes) {
    SQLLEN length = 0;
    const SQLRETURN rc = PutWide(target, capacity_bytes, text, &length);
    if (length_bytes != nullptr) {
        *length_bytes = static_cast<SQLSMALLINT>(std::min<SQLLEN>(length, 0x7FFF));
    }
    return rc;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

// "KEY=value;" pairs; a braced value may hold ';' with '}' doubled.
std::vector<std::pair<std::string, std::string>> ParseConnectionText(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        if (equals == std::string::npos) {
            break;
        }
        std::string key = text.substr(pos, equals - pos);
        key.erase(0, key.find_first_not_of(' '));
        std::string value;
        pos = equals + 1;
        if (pos < text.size() && text[pos] == '{') {
            for (++pos; pos < text.size(); ++pos) {
                if (text[pos] == '}') {
                    if (pos + 1 < text.size() && text[pos + 1] == '}') {
                        value += '}';
                        ++pos;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos];
            }
            pos = text.find(';', pos);
        } else {
            const std::size_t end = text.find(';', pos);
            value = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end;
        }
        pairs.emplace_back(Lower(key), value);
        if (pos == std::string::npos) {
            break;
        }
        ++pos;
    }
    return pairs;
}

std::string Find(const std::vector<std::pair<std::string, std::string>>& pairs, const char* key) {
    for (const auto& [name, value] : pairs) {
        if (name == key) {
            return value;
        }
    }
    return std::string();
}

SDiagnostic DriverDiagnostic(const char* state, const std::string& text) {
    SDiagnostic diagnostic;
    diagnostic.state = state;
    diagnostic.text = kDriverPrefix + text;
    return diagnostic;
}

SDiagnostic ServerDiagnostic(const SDiagnostic& scripted) {
    SDiagnostic diagnostic = scripted;
    diagnostic.text = kServerPrefix + scripted.text;
    return diagnostic;
}

SQLRETURN Fail(SHandle* handle, const char* state, const std::string& text) {
    handle->diags.push_back(DriverDiagnostic(state, text));
    return SQL_ERROR;
}

// ---- Connecting -------------------------------------------------------------------------

// Reads and parses the fixture; false with a diagnostic on the connection.
bool LoadFixture(SConnection& connection, const std::string& path) {
    if (path.empty()) {
        connection.diags.push_back(DriverDiagnostic(
            "HY000", "No fixture: name it with FIXTURE= in the connection text or $TW_FAKE_SERVER_FIXTURE"));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        connection.diags.push_back(DriverDiagnostic("HY000", "Cannot read the fixture " + path));
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto fixture = std::make_shared<SFixture>();
    std::string error;
    if (!fake_server::ParseFixture(text.str(), *fixture, error)) {
        connection.diags.push_back(DriverDiagnostic("HY000", "Fixture " + path + ", " + error));
        return false;
    }
    connection.fixture = std::move(fixture);
    connection.database = connection.fixture->database;
    return true;
}

SQLRETURN Login(SConnection& connection, const std::string& fixture_path, const std::string& user,
                const std::string& password, const std::string& database) {
    connection.diags.clear();
    if (!LoadFixture(connection, fixture_path)) {
        return SQL_ERROR;
    }
    const SFixture& fixture = *connection.fixture;
    if (fixture.connect_error) {
        connection.diags.push_back(ServerDiagnostic(*fixture.connect_error));
        connection.fixture.reset();
        return SQL_ERROR;
    }
    const auto expired = std::find_if(fixture.expired_logins.begin(), fixture.expired_logins.end(),
                                      [&](const auto& login) { return login.first == user; });
    if (expired != fixture.expired_logins.end() && connection.old_password == expired->second) {
        // The password changes to the one the connection text gives.
        Log("password-changed " + user);
    } else if (expired != fixture.expired_logins.end() && password == expired->second) {
        SDiagnostic refused;
        refused.state = "28000";
        refused.native = kPasswordExpired;
        refused.severity = 14;
        refused.message_state = 1;
        refused.text = "Login failed for user '" + user + "'. Reason: The password of the account has expired.";
        connection.diags.push_back(ServerDiagnostic(refused));
        connection.fixture.reset();
        return SQL_ERROR;
    }
    const bool accepted = expired != fixture.expired_logins.end() || fixture.logins.empty() ||
                          std::any_of(fixture.logins.begin(), fixture.logins.end(), [&](const auto& login) {
                              return login.first == user && login.second == password;
                          });
    if (!accepted) {
        SDiagnostic refused;
        refused.state = "28000";
        refused.native = kLoginFailed;
        refused.severity = 14;
        refused.message_state = 1;
        refused.text = "Login failed for user '" + user + "'.";
        connection.diags.push_back(ServerDiagnostic(refused));
        connection.fixture.reset();
        return SQL_ERROR;
    }
    connection.user = user;
    connection.dropped = false;
    if (!database.empty()) {
        connection.database = database;
    }
    return SQL_SUCCESS;
}

// ---- Results ----------------------------------------------------------------------------

const SOutcome* CurrentOutcome(const SStatement& statement) {
    if (statement.entry == nullptr || statement.outcome >= statement.outcome_count) {
        return nullptr;
    }
    return &statement.entry->outcomes[statement.outcome];
}

const SOutcome* CurrentResult(const SStatement& statement) {
    const SOutcome* outcome = CurrentOutcome(statement);
    return outcome != nullptr && outcome->kind == SOutcome::EKind::Result ? outcome : nullptr;
}

void ResetCursor(SStatement& statement) {
    statement.rowset_start = 0;
    statement.rowset_rows = 0;
    statement.position = 0;
    statement.getdata_column = 0;
    statement.getdata_offset = 0;
    statement.getdata_done = false;
}

// Enters the statement's current outcome: its records become the
// statement's diagnostics, and its return code the call's.
SQLRETURN EnterOutcome(SStatement& statement) {
    ResetCursor(statement);
    const SOutcome* outcome = CurrentOutcome(statement);
    if (outcome == nullptr) {
        statement.entry = nullptr;
        return SQL_NO_DATA;
    }
    for (const SDiagnostic& info : outcome->infos) {
        statement.diags.push_back(ServerDiagnostic(info));
    }
    if (outcome->kind == SOutcome::EKind::Error) {
        statement.diags.push_back(ServerDiagnostic(outcome->error));
        return SQL_ERROR;
    }
    return outcome->infos.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

bool IsBinaryType(SQLSMALLINT sql_type) {
    return sql_type == SQL_BINARY || sql_type == SQL_VARBINARY || sql_type == SQL_LONGVARBINARY;
}

// A binary value's bytes from its "0x..." text; text without the prefix is
// taken as its own bytes.
std::string BinaryBytes(const std::string& text) {
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return text;
    }
    // The parser let only pairs of hex digits through.
    const auto digit = [](char ch) { return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10; };
    std::string bytes;
    for (std::size_t idx = 2; idx + 1 < text.size(); idx += 2) {
        bytes += static_cast<char>(digit(text[idx]) * 16 + digit(text[idx + 1]));
    }
    return bytes;
}

// What a value becomes as text or bytes of a C type: the bytes handed out in
// pieces, and the terminator's size.
std::string ValueBytes(const SColumn& column, const SValue& value, SQLSMALLINT c_type, SQLLEN& terminator) {
    if (c_type == SQL_C_BINARY) {
        terminator = 0;
        return IsBinaryType(column.sql_type) || column.binary ? BinaryBytes(value.text) : value.text;
    }
    std::string text = value.text;
    if ((IsBinaryType(column.sql_type) || column.binary) && text.size() >= 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        text = text.substr(2);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    }
    if (c_type == SQL_C_CHAR) {
        terminator = 1;
        return text;
    }
    terminator = sizeof(SQLWCHAR);
    const std::u16string wide = ToUtf16(text);
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
}

bool ParseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& out) {
    out = SQL_TIMESTAMP_STRUCT{};
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    char fraction[16] = {};
    int parsed = 0;
    if (text.find('-') != std::string::npos) {
        parsed = std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u.%9[0-9]", &year, &month, &day, &hour, &minute, &second,
                             fraction);
        if (parsed < 3) {
            return false;
        }
        out.year = static_cast<SQLSMALLINT>(year);
        out.month = static_cast<SQLUSMALLINT>(month);
        out.day = static_cast<SQLUSMALLINT>(day);
    } else {
        parsed = std::sscanf(text.c_str(), "%u:%u:%u.%9[0-9]", &hour, &minute, &second, fraction);
        if (parsed < 2) {
            return false;
        }
    }
    out.hour = static_cast<SQLUSMALLINT>(hour);
    out.minute = static_cast<SQLUSMALLINT>(minute);
    out.second = static_cast<SQLUSMALLINT>(second);
    std::string nanos(fraction);
    nanos.resize(9, '0');
    out.fraction = static_cast<SQLUINTEGER>(std::strtoul(nanos.c_str(), nullptr, 10));
    return true;
}

// A value of a fixed-size C type. False when the text is no such value.
bool ConvertFixed(const SValue& value, SQLSMALLINT c_type, SQLPOINTER target, SQLLEN& length) {
    const char* text = value.text.c_str();
    char* end = nullptr;
    const std::string lowered = Lower(value.text);
    const bool is_true = lowered == "true";
    const bool is_false = lowered == "false";
    switch (c_type) {
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_ULONG: {
        const long long number = is_true ? 1 : is_false ? 0 : std::strtoll(text, &end, 10);
        if (!is_true && !is_false && (end == text || *end != '\0')) {
            return false;
        }
        const auto narrow = static_cast<SQLINTEGER>(number);
        std::memcpy(target, &narrow, sizeof(narrow));
        length = sizeof(narrow);
        return true;
    }
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: {
        const long long number = std::strtoll(text, &end, 10);
        if (end == text || *end != '\0') {
            return false;
        }
        const auto wide = static_cast<SQLBIGINT>(number);
        std::memcpy(target, &wide, sizeof(wide));
        length = sizeof(wide);
        return true;
    }
    case SQL_C_DOUBLE: {
        const double number = std::strtod(text, &end);
        if (end == text || *end != '\0') {
            return false;
        }
        std::memcpy(target, &number, sizeof(number));
        length = sizeof(number);
        return true;
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT stamp;
        if (!ParseTimestamp(value.text, stamp)) {
            return false;
        }
        std::memcpy(target, &stamp, sizeof(stamp));
        length = sizeof(stamp);
        return true;
    }
    default:
        return false;
    }
}

bool IsPieceType(SQLSMALLINT c_type) {
    return c_type == SQL_C_WCHAR || c_type == SQL_C_CHAR || c_type == SQL_C_BINARY;
}

// One value into a caller's buffer, from `offset` bytes on for text and
// bytes (the next piece); `offset` moves past what was written.
SQLRETURN PutValue(SStatement& statement, const SColumn& column, const SValue& value, SQLSMALLINT c_type,
                   SQLPOINTER target, SQLLEN capacity, SQLLEN* indicator, std::size_t& offset) {
    if (value.is_null) {
        if (indicator == nullptr) {
            return Fail(&statement, "22002", "Indicator variable required but not supplied");
        }
        *indicator = SQL_NULL_DATA;
        return SQL_SUCCESS;
    }
    if (!IsPieceType(c_type)) {
        SQLLEN length = 0;
        if (!ConvertFixed(value, c_type, target, length)) {
            return Fail(&statement, "22018",
                        "Invalid character value for cast specification: '" + value.text + "' of " + column.name);
        }
        if (indicator != nullptr) {
            *indicator = length;
        }
        return SQL_SUCCESS;
    }
    SQLLEN terminator = 0;
    const std::string bytes = ValueBytes(column, value, c_type, terminator);
    const std::size_t left = bytes.size() - std::min(offset, bytes.size());
    if (indicator != nullptr) {
        *indicator = static_cast<SQLLEN>(left);
    }
    if (target == nullptr || capacity < terminator) {
        return left == 0 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    }
    std::size_t room = static_cast<std::size_t>(capacity - terminator);
    if (terminator == static_cast<SQLLEN>(sizeof(SQLWCHAR))) {
        room &= ~std::size_t{1};
    }
    const std::size_t take = std::min(left, room);
    std::memcpy(target, bytes.data() + offset, take);
    if (terminator > 0) {
        std::memset(static_cast<char*>(target) + take, 0, static_cast<std::size_t>(terminator));
    }
    offset += take;
    if (take < left) {
        statement.diags.push_back(DriverDiagnostic("01004", "String data, right truncated"));
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// A last result whose columns are all named "out:..." is no result: its one
// row holds the values of the output parameters, in marker order.
void WriteOutputs(SStatement& statement, const SEntry& entry) {
    if (entry.outcomes.empty()) {
        return;
    }
    const SOutcome& last = entry.outcomes.back();
    if (last.kind != SOutcome::EKind::Result || last.columns.empty() || last.rows.size() != 1 ||
        !std::all_of(last.columns.begin(), last.columns.end(),
                     [](const SColumn& column) { return column.name.rfind("out:", 0) == 0; })) {
        return;
    }
    statement.outcome_count = entry.outcomes.size() - 1;
    std::vector<SOutputParameter> outputs = statement.outputs;
    std::sort(outputs.begin(), outputs.end(),
              [](const SOutputParameter& a, const SOutputParameter& b) { return a.number < b.number; });
    for (std::size_t index = 0; index < outputs.size() && index < last.columns.size(); ++index) {
        const SOutputParameter& output = outputs[index];
        std::size_t offset = 0;
        PutValue(statement, last.columns[index], last.rows[0][index], output.c_type, output.target, output.capacity,
                 output.indicator, offset);
    }
}

// ASCII letters to lower case, as the servers' default locales fold them.
char FoldLetter(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// ---- The SQL Server personality ------------------------------------------------------------
// The server reads a batch as its own tokens: '...' strings, "..." and [...]
// names (a doubled closing character stands for one, line breaks are part
// of them) and comments ("--" to the line's end, "/* */" nested) hold no
// SQL. Outside them:
//   - GO is a command of the server's own clients, which end a batch at a
//     line holding only it (and a repeat count); the server never sees one,
//     and reads such a line as a syntax error, reported on the GO's line. A
//     "go" further along a line is a name to it ("EXEC go", "SELECT 9 go").
//   - A bare word beginning with '@' is a variable: after a '.' it cannot
//     be a part of a name (a syntax error); where a table's name stands it
//     is a table variable, which the batch must declare.
// Catalog calls are the driver's own, not batches, and are not read so.

constexpr int kUndeclaredTableVariable = 1087;

struct SBatchToken {
    enum class EKind { Word, Name, Literal, Symbol };
    EKind kind = EKind::Symbol;
    std::string text; // a word or symbol as written; quotes left on
    int line = 1;     // where it begins
    int end_line = 1; // where it ends
};

bool IsBatchWordChar(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '@' ||
           ch == '#' || ch == '$' || static_cast<unsigned char>(ch) >= 0x80;
}

std::vector<SBatchToken> BatchTokens(std::string_view text) {
    std::vector<SBatchToken> tokens;
    int line = 1;
    std::size_t pos = 0;
    // Moves over a quoted part closed by `close`, where two closing
    // characters stand for one; an open one runs to the end.
    const auto read_quoted = [&](char close) {
        for (++pos; pos < text.size(); ++pos) {
            if (text[pos] == '\n') {
                ++line;
            } else if (text[pos] == close) {
                if (pos + 1 < text.size() && text[pos + 1] == close) {
                    ++pos;
                    continue;
                }
                ++pos;
                return;
            }
        }
    };
    while (pos < text.size()) {
        const char ch = text[pos];
        const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
        if (ch == '\n') {
            ++line;
            ++pos;
            continue;
        }
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            ++pos;
            continue;
        }
        if (ch == '-' && next == '-') {
            while (pos < text.size() && text[pos] != '\n') {
                ++pos;
            }
            continue;
        }
        if (ch == '/' && next == '*') {
            int depth = 0;
            while (pos < text.size()) {
                if (text[pos] == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
                    ++depth;
                    pos += 2;
                } else if (text[pos] == '*' && pos + 1 < text.size() && text[pos + 1] == '/') {
                    pos += 2;
                    if (--depth == 0) {
                        break;
                    }
                } else {
                    line += text[pos] == '\n' ? 1 : 0;
                    ++pos;
                }
            }
            continue;
        }
        SBatchToken token;
        token.line = line;
        const std::size_t start = pos;
        if (ch == '\'' || ch == '"' || ch == '[') {
            token.kind = ch == '\'' ? SBatchToken::EKind::Literal : SBatchToken::EKind::Name;
            read_quoted(ch == '[' ? ']' : ch);
        } else if (IsBatchWordChar(ch)) {
            token.kind = SBatchToken::EKind::Word;
            while (pos < text.size() && IsBatchWordChar(text[pos])) {
                ++pos;
            }
        } else {
            ++pos;
        }
        token.text = std::string(text.substr(start, pos - start));
        token.end_line = line;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool IsBatchWord(const std::vector<SBatchToken>& tokens, std::size_t index, std::string_view word) {
    if (index >= tokens.size() || tokens[index].kind != SBatchToken::EKind::Word ||
        tokens[index].text.size() != word.size()) {
        return false;
    }
    return std::equal(word.begin(), word.end(), tokens[index].text.begin(),
                      [](char a, char b) { return FoldLetter(a) == FoldLetter(b); });
}

bool IsBatchSymbol(const std::vector<SBatchToken>& tokens, std::size_t index, char symbol) {
    return index < tokens.size() && tokens[index].kind == SBatchToken::EKind::Symbol && tokens[index].text[0] == symbol;
}

// The token at `index` is the first on its line and nothing but a repeat
// count follows it there.
bool StandsAloneOnItsLine(const std::vector<SBatchToken>& tokens, std::size_t index) {
    if (index > 0 && tokens[index - 1].end_line == tokens[index].line) {
        return false;
    }
    std::size_t after = index + 1;
    const bool count = after < tokens.size() && tokens[after].line == tokens[index].line &&
                       tokens[after].kind == SBatchToken::EKind::Word &&
                       std::all_of(tokens[after].text.begin(), tokens[after].text.end(),
                                   [](char ch) { return ch >= '0' && ch <= '9'; });
    after += count ? 1 : 0;
    return after >= tokens.size() || tokens[after].line > tokens[index].line;
}

bool IsBareVariable(const SBatchToken& token) {
    return token.kind == SBatchToken::EKind::Word && token.text.size() > 1 && token.text[0] == '@' &&
           token.text[1] != '@';
}

// A table's name stands after the token at `index`.
bool NamesTableAfter(const std::vector<SBatchToken>& tokens, std::size_t index) {
    if (IsBatchWord(tokens, index, "from") || IsBatchWord(tokens, index, "join")) {
        return true;
    }
    if (IsBatchWord(tokens, index, "into")) {
        return index > 0 && IsBatchWord(tokens, index - 1, "insert");
    }
    if (IsBatchWord(tokens, index, "update")) {
        return index == 0;
    }
    return IsBatchWord(tokens, index, "table") && index > 0 &&
           (IsBatchWord(tokens, index - 1, "drop") || IsBatchWord(tokens, index - 1, "truncate") ||
            IsBatchWord(tokens, index - 1, "alter"));
}

bool DeclaresTableVariable(const std::vector<SBatchToken>& tokens, const std::string& name) {
    for (std::size_t index = 0; index + 2 < tokens.size(); ++index) {
        if (!IsBatchWord(tokens, index, "declare") || !IsBatchWord(tokens, index + 1, name)) {
            continue;
        }
        const std::size_t type = IsBatchWord(tokens, index + 2, "as") ? index + 3 : index + 2;
        if (IsBatchWord(tokens, type, "table")) {
            return true;
        }
    }
    return false;
}

SDiagnostic SqlServerError(int native, int line, const std::string& text) {
    SDiagnostic diagnostic;
    diagnostic.state = "42000";
    diagnostic.native = native;
    diagnostic.severity = kSyntaxSeverity;
    diagnostic.message_state = 1;
    diagnostic.line = line;
    diagnostic.text = text;
    return diagnostic;
}

// The server's refusal of a batch it cannot read so; none otherwise.
std::optional<SDiagnostic> RefuseAsSqlServer(std::string_view batch) {
    const std::vector<SBatchToken> tokens = BatchTokens(batch);
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const SBatchToken& token = tokens[index];
        if (IsBatchWord(tokens, index, "go") && StandsAloneOnItsLine(tokens, index)) {
            return SqlServerError(kIncorrectSyntax, token.line, "Incorrect syntax near 'GO'.");
        }
        if (!IsBareVariable(token)) {
            continue;
        }
        if (index > 0 && IsBatchSymbol(tokens, index - 1, '.')) {
            return SqlServerError(kIncorrectSyntax, token.line, "Incorrect syntax near '" + token.text + "'.");
        }
        if (index > 0 && NamesTableAfter(tokens, index - 1) && !DeclaresTableVariable(tokens, token.text)) {
            return SqlServerError(kUndeclaredTableVariable, token.line,
                                  "Must declare the table variable \"" + token.text + "\".");
        }
    }
    return std::nullopt;
}

bool IsSqlServer(const SFixture& fixture) {
    return fixture.dbms_name.find("SQL Server") != std::string::npos;
}

// ---- The Informix personality --------------------------------------------------------------
// An Informix server reads keywords in any case and folds the bare names of
// a statement to lower case before it looks them up; a name in double
// quotes is a delimited identifier, kept as written, only in a session with
// DELIMIDENT set, and otherwise a string, a syntax error where a name
// belongs. So the fake compares the statement and the fixture's exact and
// prefix texts with their bare words folded (regular expressions meet the
// folded statement), and, when the fixture lists the database's tables,
// refuses a statement naming one it does not have as the server does
// (-206). The tables a statement names are read where they stand: after
// FROM or JOIN (outside the parentheses of a function call), INSERT INTO, a
// leading UPDATE, TRUNCATE, and DROP, ALTER or LOCK TABLE. Only ASCII
// letters are folded, as in the server's default locale.

constexpr int kInformixSyntaxError = -201;
constexpr int kInformixTableNotFound = -206;
constexpr int kDB2UndefinedName = -204;

// A DB2 server (its DBMS name "DB2/LINUXX8664" and the like) folds bare
// names to upper case, and reads "..." as a name everywhere; with "table"
// lines, a statement naming another table is refused with SQL0204N (-204).
bool IsDB2(const SFixture& fixture) {
    return fixture.dbms_name.rfind("DB2", 0) == 0;
}

bool IsInformix(const SFixture& fixture) {
    std::string name = fixture.dbms_name;
    std::transform(name.begin(), name.end(), name.begin(), FoldLetter);
    return name.find("informix") != std::string::npos;
}

// The text with every letter outside '...' and "..." in lower case. A
// doubled quote closes and opens again, which leaves it inside.
std::string FoldBareWords(std::string_view text) {
    std::string out(text);
    char quote = 0;
    for (char& ch : out) {
        if (quote != 0) {
            quote = ch == quote ? 0 : quote;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            quote = ch;
            continue;
        }
        ch = FoldLetter(ch);
    }
    return out;
}

const SEntry* FindFoldedEntry(const SFixture& fixture, const std::string& statement) {
    const std::string folded = FoldBareWords(statement);
    for (const SEntry& entry : fixture.entries) {
        const std::string pattern = entry.match == SEntry::EMatch::Regex ? std::string() : FoldBareWords(entry.pattern);
        const bool matches = entry.match == SEntry::EMatch::Exact    ? folded == pattern
                             : entry.match == SEntry::EMatch::Prefix ? folded.compare(0, pattern.size(), pattern) == 0
                                                                     : std::regex_match(folded, entry.regex);
        if (matches) {
            return &entry;
        }
    }
    return nullptr;
}

SDiagnostic InformixError(const char* state, int native, const std::string& text) {
    SDiagnostic diagnostic;
    diagnostic.state = state;
    diagnostic.native = native;
    diagnostic.text = text;
    return diagnostic;
}

// The server's refusal of a statement naming a table the fixture does not
// list, or naming one in double quotes without DELIMIDENT (Informix); none
// otherwise. An Informix server folds bare names to lower case, a DB2
// server to upper case.
std::optional<SDiagnostic> RefuseUnknownTable(const SConnection& connection, std::string_view statement, bool db2) {
    const std::vector<std::string>& tables = connection.fixture->tables;
    const std::vector<SSqlToken> tokens =
        fake_fixture::SqlTokens(statement, db2 ? fake_fixture::FoldUpper : FoldLetter);
    for (const fake_fixture::STableReference& reference : fake_fixture::TableReferences(tokens)) {
        const SSqlToken& table = *reference.table;
        const bool listed = std::find(tables.begin(), tables.end(), table.text) != tables.end();
        if (db2) {
            // The catalog's schemas (SYSIBM, SYSCAT ...) are every database's.
            const bool catalog = reference.owner != nullptr && reference.owner->kind == SSqlToken::EKind::Word &&
                                 reference.owner->text.rfind("SYS", 0) == 0;
            if (!catalog && !listed) {
                const std::string shown =
                    reference.owner != nullptr ? reference.owner->text + "." + table.text : table.text;
                return InformixError("42S02", kDB2UndefinedName,
                                     "SQL0204N  \"" + shown + "\" is an undefined name.  SQLSTATE=42704");
            }
            continue;
        }
        const bool delimited = (reference.owner != nullptr && reference.owner->kind == SSqlToken::EKind::Delimited) ||
                               table.kind == SSqlToken::EKind::Delimited;
        if (delimited && !connection.delimident) {
            return InformixError("42000", kInformixSyntaxError, "A syntax error has occurred.");
        }
        // The system catalog's tables, whose names begin with "sys", are in
        // every database.
        const bool catalog = table.kind == SSqlToken::EKind::Word && table.text.rfind("sys", 0) == 0;
        if (!catalog && !listed) {
            return InformixError("42S02", kInformixTableNotFound,
                                 "The specified table (" + table.text + ") is not in the database.");
        }
    }
    return std::nullopt;
}

// ---- The Hive personality ------------------------------------------------------------------
// A Hive server's lexer reads a backslash in '...' and "..." as an escape of
// the next character (\' and \" a quote, \\ a backslash, \n, \t, \r, \b, \0
// and \Z the control characters, \% and \_ kept with their backslash, any
// other the character itself), and a quote ends the literal whatever
// follows it: 'O''Brien' is two literals, which the grammar joins into one
// string, "OBrien". The fake reads every statement so, logs each string
// the server would see ("literal <text>", a line break as \n), and refuses
// a statement whose literal does not close as the server's parser does.

constexpr int kHiveParseError = 40000;

bool IsHive(const SFixture& fixture) {
    std::string name = fixture.dbms_name;
    std::transform(name.begin(), name.end(), name.begin(), FoldLetter);
    return name.find("hive") != std::string::npos;
}

// The character a backslash escape stands for, as the server unescapes it;
// empty for \% and \_, which keep their backslash.
std::string HiveEscape(char ch) {
    switch (ch) {
    case 'n':
        return "\n";
    case 't':
        return "\t";
    case 'r':
        return "\r";
    case 'b':
        return "\b";
    case '0':
        return std::string(1, '\0');
    case 'Z':
        return "\x1A";
    case '%':
    case '_':
        return std::string("\\") + ch;
    default:
        return std::string(1, ch);
    }
}

// The strings of the statement as the server reads them, adjacent literals
// (only blanks between) joined; empty when a literal does not close.
std::optional<std::vector<std::string>> ReadHiveStrings(std::string_view text) {
    std::vector<std::string> strings;
    bool joins = false; // the last token was a literal
    for (std::size_t at = 0; at < text.size();) {
        const char ch = text[at];
        if (ch == '`') {
            // A quoted name: a doubled backquote stands for one.
            for (++at; at < text.size(); ++at) {
                if (text[at] == '`' && (at + 1 >= text.size() || text[at + 1] != '`')) {
                    break;
                }
                at += text[at] == '`' ? 1 : 0;
            }
            ++at;
            joins = false;
            continue;
        }
        if (ch == '-' && at + 1 < text.size() && text[at + 1] == '-') {
            const std::size_t end = text.find('\n', at);
            at = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }
        if (ch != '\'' && ch != '"') {
            joins = joins && (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n');
            ++at;
            continue;
        }
        std::string value;
        bool closed = false;
        for (++at; at < text.size(); ++at) {
            if (text[at] == '\\' && at + 1 < text.size()) {
                value += HiveEscape(text[++at]);
            } else if (text[at] == ch) {
                closed = true;
                ++at;
                break;
            } else {
                value += text[at];
            }
        }
        if (!closed) {
            return std::nullopt;
        }
        if (joins) {
            strings.back() += value;
        } else {
            strings.push_back(value);
        }
        joins = true;
    }
    return strings;
}

// Logs the strings the server reads in the statement; the refusal of a
// statement whose literal does not close.
std::optional<SDiagnostic> ReadHiveStatement(const std::string& text) {
    const std::optional<std::vector<std::string>> strings = ReadHiveStrings(text);
    if (!strings) {
        SDiagnostic refused;
        refused.state = "42000";
        refused.native = kHiveParseError;
        refused.text = "Error while compiling statement: FAILED: ParseException line 1:" + std::to_string(text.size()) +
                       " character '<EOF>' not supported here";
        return refused;
    }
    for (const std::string& value : *strings) {
        std::string line = "literal ";
        for (const char ch : value) {
            line += ch == '\n' ? std::string("\\n") : std::string(1, ch);
        }
        Log(line);
    }
    return std::nullopt;
}

// Runs a statement text, or with `catalog_call` a catalog call's text, against
// the fixture.
SQLRETURN Execute(SStatement& statement, const std::string& text, bool catalog_call = false) {
    statement.diags.clear();
    statement.entry = nullptr;
    statement.outcome = 0;
    ResetCursor(statement);
    {
        std::lock_guard lock(statement.cancel_mutex);
        statement.cancelled = false;
    }
    SConnection& connection = *statement.connection;
    if (!connection.fixture) {
        return Fail(&statement, "08003", "Connection not open");
    }
    const std::string normalised = fake_server::NormaliseStatement(text);
    Log("exec " + normalised);
    if (connection.dropped) {
        return Fail(&statement, "08S01", "Communication link failure");
    }
    statement.fixture = connection.fixture;
    if (!catalog_call && IsSqlServer(*statement.fixture)) {
        if (const std::optional<SDiagnostic> refused = RefuseAsSqlServer(text)) {
            statement.diags.push_back(ServerDiagnostic(*refused));
            return SQL_ERROR;
        }
    }
    if (!catalog_call && IsHive(*statement.fixture)) {
        if (const std::optional<SDiagnostic> refused = ReadHiveStatement(text)) {
            statement.diags.push_back(ServerDiagnostic(*refused));
            return SQL_ERROR;
        }
    }
    const bool informix = IsInformix(*statement.fixture);
    const bool db2 = IsDB2(*statement.fixture);
    if ((informix || db2) && !catalog_call && !statement.fixture->tables.empty()) {
        if (const std::optional<SDiagnostic> refused = RefuseUnknownTable(connection, normalised, db2)) {
            statement.diags.push_back(ServerDiagnostic(*refused));
            return SQL_ERROR;
        }
    }
    const SEntry* entry = informix ? FindFoldedEntry(*statement.fixture, normalised)
                                   : fake_server::FindEntry(*statement.fixture, normalised);
    if (entry == nullptr) {
        return Fail(&statement, "HY000", "No fixture entry for the statement: " + normalised);
    }
    if (entry->sleep_ms > 0) {
        std::unique_lock lock(statement.cancel_mutex);
        if (statement.cancel_signal.wait_for(lock, std::chrono::milliseconds(entry->sleep_ms),
                                             [&statement] { return statement.cancelled; })) {
            return Fail(&statement, "HY008", "Operation canceled");
        }
    }
    if (entry->use_database) {
        connection.database = *entry->use_database;
    }
    connection.dropped = entry->drops_connection;
    statement.entry = entry;
    statement.outcome_count = entry->outcomes.size();
    WriteOutputs(statement, *entry);
    return EnterOutcome(statement);
}

std::string Argument(const SQLWCHAR* text, SQLSMALLINT length) {
    return text == nullptr ? std::string("NULL") : ToUtf8(text, length);
}

SQLRETURN CatalogCall(SQLHSTMT handle, const char* name, std::initializer_list<std::string> arguments) {
    std::string text = name;
    text += '(';
    bool first = true;
    for (const std::string& argument : arguments) {
        text += first ? "" : ",";
        text += argument;
        first = false;
    }
    text += ')';
    return Execute(*static_cast<SStatement*>(handle), text, /*catalog_call=*/true);
}

// Answers of SQLGetInfo: texts, and numbers of 16 or 32 bits.
struct SInfoNumber {
    SQLUSMALLINT info;
    SQLUINTEGER value;
    bool is_short;
};
constexpr SInfoNumber kInfoNumbers[] = {
    {SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND, false},
    {SQL_TXN_CAPABLE, SQL_TC_ALL, true},
    {SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_CLOSE, true},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_CLOSE, true},
    {SQL_MAX_IDENTIFIER_LEN, 128, true},
    {SQL_MAX_COLUMN_NAME_LEN, 128, true},
    {SQL_MAX_TABLE_NAME_LEN, 128, true},
    {SQL_MAX_SCHEMA_NAME_LEN, 128, true},
    {SQL_MAX_CATALOG_NAME_LEN, 128, true},
    {SQL_IDENTIFIER_CASE, SQL_IC_MIXED, true},
    {SQL_QUOTED_IDENTIFIER_CASE, SQL_IC_MIXED, true},
    {SQL_CATALOG_LOCATION, SQL_CL_START, true},
    {SQL_ODBC_INTERFACE_CONFORMANCE, SQL_OIC_CORE, false},
};

} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    if (output == nullptr) {
        return SQL_ERROR;
    }
    switch (type) {
    case SQL_HANDLE_DBC:
        *output = new SConnection;
        break;
    case SQL_HANDLE_STMT: {
        auto* connection = static_cast<SConnection*>(input);
        if (connection == nullptr || !connection->fixture) {
            if (connection != nullptr) {
                connection->diags.assign(1, DriverDiagnostic("08003", "Connection not open"));
            }
            return SQL_ERROR;
        }
        auto* statement = new SStatement;
        statement->connection = connection;
        *output = statement;
        break;
    }
    default:
        *output = new SHandle;
        break;
    }
    static_cast<SHandle*>(*output)->type = type;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    if (type == SQL_HANDLE_STMT) {
        delete static_cast<SStatement*>(handle);
    } else if (type == SQL_HANDLE_DBC) {
        delete static_cast<SConnection*>(handle);
    } else {
        delete static_cast<SHandle*>(handle);
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND, SQLWCHAR* text, SQLSMALLINT length, SQLWCHAR* out,
                                    SQLSMALLINT, SQLSMALLINT* out_length, SQLUSMALLINT) {
    auto* connection = static_cast<SConnection*>(handle);
    const std::string connection_text = ToUtf8(text, length);
    Log("connect " + connection_text);
    if (out != nullptr) {
        out[0] = 0;
    }
    if (out_length != nullptr) {
        *out_length = 0;
    }
    const auto pairs = ParseConnectionText(connection_text);
    std::string fixture = Find(pairs, "fixture");
    if (fixture.empty()) {
        const char* variable = std::getenv("TW_FAKE_SERVER_FIXTURE");
        fixture = variable != nullptr ? variable : "";
    }
    connection->server = Find(pairs, "server");
    connection->no_total = Find(pairs, "nototal") == "1";
    connection->fail_second_piece = Find(pairs, "getdata-fail") == "1";
    connection->delimident = Find(pairs, "delimident") == "y" || Find(pairs, "delimident") == "Y";
    return Login(*connection, fixture, Find(pairs, "uid"), Find(pairs, "pwd"), Find(pairs, "database"));
}

SQLRETURN SQL_API SQLConnectW(SQLHDBC handle, SQLWCHAR* server, SQLSMALLINT server_length, SQLWCHAR* user,
                              SQLSMALLINT user_length, SQLWCHAR* password, SQLSMALLINT password_length) {
    auto* connection = static_cast<SConnection*>(handle);
    connection->server = ToUtf8(server, server_length);
    Log("connect-name " + connection->server);
    const char* variable = std::getenv("TW_FAKE_SERVER_FIXTURE");
    return Login(*connection, variable != nullptr ? variable : "", ToUtf8(user, user_length),
                 ToUtf8(password, password_length), std::string());
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
    static_cast<SConnection*>(handle)->fixture.reset();
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    auto* connection = static_cast<SConnection*>(handle);
    connection->diags.clear();
    Log("attr " + std::to_string(attribute));
    if (attribute == SQL_ATTR_CURRENT_CATALOG) {
        const std::string name =
            ToUtf8(static_cast<SQLWCHAR*>(value),
                   length == SQL_NTS ? SQL_NTS : length / static_cast<SQLINTEGER>(sizeof(SQLWCHAR)));
        if (connection->fixture) {
            connection->database = name;
        }
    } else if (attribute == kOldPasswordAttribute) {
        connection->old_password =
            ToUtf8(static_cast<SQLWCHAR*>(value),
                   length == SQL_NTS ? SQL_NTS : length / static_cast<SQLINTEGER>(sizeof(SQLWCHAR)));
    } else if (attribute == SQL_ATTR_AUTOCOMMIT) {
        connection->autocommit = reinterpret_cast<SQLULEN>(value);
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                     SQLINTEGER* length) {
    auto* connection = static_cast<SConnection*>(handle);
    if (attribute == SQL_ATTR_CURRENT_CATALOG) {
        SQLLEN bytes = 0;
        const SQLRETURN rc = PutWide(value, capacity, connection->database, &bytes);
        if (length != nullptr) {
            *length = static_cast<SQLINTEGER>(bytes);
        }
        return rc;
    }
    if (attribute == SQL_ATTR_AUTOCOMMIT) {
        *static_cast<SQLUINTEGER*>(value) = static_cast<SQLUINTEGER>(connection->autocommit);
        return SQL_SUCCESS;
    }
    if (attribute == SQL_ATTR_CONNECTION_DEAD) {
        *static_cast<SQLUINTEGER*>(value) = connection->fixture && !connection->dropped ? SQL_CD_FALSE : SQL_CD_TRUE;
        return SQL_SUCCESS;
    }
    return Fail(connection, "HY092", "Attribute not supported: " + std::to_string(attribute));
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT completion) {
    Log(completion == SQL_COMMIT ? "commit" : "rollback");
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC handle, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT capacity,
                              SQLSMALLINT* length) {
    auto* connection = static_cast<SConnection*>(handle);
    connection->diags.clear();
    for (const SInfoNumber& number : kInfoNumbers) {
        if (number.info != info) {
            continue;
        }
        if (number.is_short) {
            *static_cast<SQLUSMALLINT*>(value) = static_cast<SQLUSMALLINT>(number.value);
        } else {
            *static_cast<SQLUINTEGER*>(value) = number.value;
        }
        if (length != nullptr) {
            *length = number.is_short ? sizeof(SQLUSMALLINT) : sizeof(SQLUINTEGER);
        }
        return SQL_SUCCESS;
    }
    const SFixture* fixture = connection->fixture.get();
    std::string text;
    switch (info) {
    case SQL_DBMS_NAME:
        text = fixture != nullptr ? fixture->dbms_name : "";
        break;
    case SQL_DBMS_VER:
        text = fixture != nullptr ? fixture->dbms_version : "";
        break;
    case SQL_DRIVER_NAME:
        text = "libtw_fake_server_driver.so";
        break;
    case SQL_DRIVER_VER:
        text = "01.00.0000";
        break;
    case SQL_DRIVER_ODBC_VER:
    case SQL_ODBC_VER:
        text = "03.80";
        break;
    case SQL_SERVER_NAME:
    case SQL_DATA_SOURCE_NAME:
        text = connection->server;
        break;
    case SQL_DATABASE_NAME:
        text = connection->database;
        break;
    case SQL_USER_NAME:
        text = connection->user;
        break;
    case SQL_CATALOG_NAME:
    case SQL_ACCESSIBLE_TABLES:
    case SQL_MULT_RESULT_SETS:
        text = "Y";
        break;
    case SQL_CATALOG_NAME_SEPARATOR:
        text = ".";
        break;
    case SQL_IDENTIFIER_QUOTE_CHAR:
        text = "\"";
        break;
    case SQL_CATALOG_TERM:
        text = "database";
        break;
    case SQL_SCHEMA_TERM:
        text = "owner";
        break;
    case SQL_PROCEDURE_TERM:
        text = "stored procedure";
        break;
    case SQL_SEARCH_PATTERN_ESCAPE:
        text = "\\";
        break;
    default:
        return Fail(connection, "HY096", "Information type out of range: " + std::to_string(info));
    }
    PutWideShort(value, capacity, text, length);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    switch (attribute) {
    case SQL_ATTR_ROW_ARRAY_SIZE:
        statement->array_size = std::max<SQLULEN>(reinterpret_cast<SQLULEN>(value), 1);
        return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR:
        statement->rows_fetched = static_cast<SQLULEN*>(value);
        return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR:
        statement->row_status = static_cast<SQLUSMALLINT*>(value);
        return SQL_SUCCESS;
    case SQL_ATTR_ROW_BIND_TYPE:
        if (reinterpret_cast<SQLULEN>(value) != SQL_BIND_BY_COLUMN) {
            return Fail(statement, "HYC00", "Only column-wise binding is supported");
        }
        return SQL_SUCCESS;
    default:
        return SQL_SUCCESS;
    }
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
    return Execute(*static_cast<SStatement*>(handle), ToUtf8(text, length));
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT handle) {
    auto* statement = static_cast<SStatement*>(handle);
    Log("cancel");
    std::lock_guard lock(statement->cancel_mutex);
    statement->cancelled = true;
    statement->cancel_signal.notify_all();
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
    auto* statement = static_cast<SStatement*>(handle);
    if (option == SQL_CLOSE) {
        statement->entry = nullptr;
        ResetCursor(*statement);
    } else if (option == SQL_UNBIND) {
        statement->bindings.clear();
    } else if (option == SQL_RESET_PARAMS) {
        statement->outputs.clear();
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
    const SOutcome* result = CurrentResult(*static_cast<SStatement*>(handle));
    *count = result != nullptr ? static_cast<SQLSMALLINT>(result->columns.size()) : 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN* count) {
    const SOutcome* outcome = CurrentOutcome(*static_cast<SStatement*>(handle));
    *count = outcome != nullptr && outcome->kind == SOutcome::EKind::Count ? static_cast<SQLLEN>(outcome->count) : -1;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT handle) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    if (statement->entry == nullptr) {
        return SQL_NO_DATA;
    }
    ++statement->outcome;
    return EnterOutcome(*statement);
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT number, SQLWCHAR* name, SQLSMALLINT capacity,
                                  SQLSMALLINT* length, SQLSMALLINT* sql_type, SQLULEN* size, SQLSMALLINT* digits,
                                  SQLSMALLINT* nullable) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    const SOutcome* result = CurrentResult(*statement);
    if (result == nullptr || number < 1 || number > result->columns.size()) {
        return Fail(statement, "07009", "Invalid descriptor index " + std::to_string(number));
    }
    const SColumn& column = result->columns[number - 1];
    SQLSMALLINT bytes = 0;
    const SQLRETURN rc = PutWideShort(name, static_cast<SQLSMALLINT>(capacity * sizeof(SQLWCHAR)), column.name, &bytes);
    if (length != nullptr) {
        *length = static_cast<SQLSMALLINT>(bytes / sizeof(SQLWCHAR));
    }
    if (sql_type != nullptr) {
        *sql_type = column.sql_type;
    }
    if (size != nullptr) {
        *size = column.size;
    }
    if (digits != nullptr) {
        *digits = column.digits;
    }
    if (nullable != nullptr) {
        *nullable = column.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
    }
    return rc;
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT handle, SQLUSMALLINT number, SQLUSMALLINT field, SQLPOINTER text,
                                   SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* numeric) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    const SOutcome* result = CurrentResult(*statement);
    if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
        if (numeric != nullptr) {
            *numeric = result != nullptr ? static_cast<SQLLEN>(result->columns.size()) : 0;
        }
        return SQL_SUCCESS;
    }
    if (result == nullptr || number < 1 || number > result->columns.size()) {
        return Fail(statement, "07009", "Invalid descriptor index " + std::to_string(number));
    }
    const SColumn& column = result->columns[number - 1];
    SQLLEN value = 0;
    switch (field) {
    case SQL_DESC_TYPE_NAME:
        return PutWideShort(text, capacity, column.type_name, length);
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_COLUMN_NAME:
        return PutWideShort(text, capacity, column.name, length);
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_BASE_COLUMN_NAME:
        return PutWideShort(text, capacity, std::string(), length);
    case SQL_DESC_UNSIGNED:
        value = column.is_unsigned ? SQL_TRUE : SQL_FALSE;
        break;
    case SQL_DESC_FIXED_PREC_SCALE:
        value = column.fixed_scale ? SQL_TRUE : SQL_FALSE;
        break;
    case SQL_DESC_NULLABLE:
        value = column.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
        break;
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
        value = column.sql_type;
        break;
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_PRECISION:
    case SQL_DESC_DISPLAY_SIZE:
        value = static_cast<SQLLEN>(column.size);
        break;
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
        value = column.digits;
        break;
    default:
        value = 0;
        break;
    }
    if (numeric != nullptr) {
        *numeric = value;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                             SQLLEN element, SQLLEN* indicators) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    if (number < 1) {
        return Fail(statement, "07009", "Invalid descriptor index 0");
    }
    if (statement->bindings.size() < number) {
        statement->bindings.resize(number);
    }
    statement->bindings[number - 1] = SBinding{c_type, target, element, indicators};
    return SQL_SUCCESS;
}

// The next rowset: bound columns filled for each of its rows.
SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    const SOutcome* result = CurrentResult(*statement);
    if (result == nullptr) {
        return Fail(statement, "24000", "Invalid cursor state");
    }
    statement->rowset_start += statement->rowset_rows;
    statement->position = 0;
    statement->getdata_column = 0;
    const std::size_t total = result->rows.size();
    const std::size_t rows =
        std::min<std::size_t>(statement->array_size, total - std::min(statement->rowset_start, total));
    statement->rowset_rows = rows;
    if (statement->rows_fetched != nullptr) {
        *statement->rows_fetched = rows;
    }
    if (rows == 0) {
        return SQL_NO_DATA;
    }
    SQLRETURN overall = SQL_SUCCESS;
    for (std::size_t row_idx = 0; row_idx < statement->array_size; ++row_idx) {
        SQLUSMALLINT status = SQL_ROW_NOROW;
        if (row_idx < rows) {
            status = SQL_ROW_SUCCESS;
            const auto& row = result->rows[statement->rowset_start + row_idx];
            for (std::size_t col_idx = 0; col_idx < statement->bindings.size() && col_idx < row.size(); ++col_idx) {
                const SBinding& binding = statement->bindings[col_idx];
                if (binding.target == nullptr && binding.indicators == nullptr) {
                    continue;
                }
                std::size_t offset = 0;
                auto* target = binding.target != nullptr
                                   ? static_cast<char*>(binding.target) + static_cast<SQLLEN>(row_idx) * binding.element
                                   : nullptr;
                SQLLEN* indicator = binding.indicators != nullptr ? binding.indicators + row_idx : nullptr;
                const SQLRETURN rc = PutValue(*statement, result->columns[col_idx], row[col_idx], binding.c_type,
                                              target, binding.element, indicator, offset);
                if (rc == SQL_ERROR) {
                    status = SQL_ROW_ERROR;
                    overall = SQL_SUCCESS_WITH_INFO;
                } else if (rc == SQL_SUCCESS_WITH_INFO) {
                    status = status == SQL_ROW_ERROR ? status : SQL_ROW_SUCCESS_WITH_INFO;
                    overall = SQL_SUCCESS_WITH_INFO;
                }
            }
        }
        if (statement->row_status != nullptr) {
            statement->row_status[row_idx] = status;
        }
    }
    if (rows == 1 && overall != SQL_SUCCESS && statement->row_status == nullptr && statement->array_size == 1) {
        // A single row that failed is the fetch's failure.
        const bool failed = std::any_of(statement->diags.begin(), statement->diags.end(),
                                        [](const SDiagnostic& diag) { return diag.state != "01004"; });
        return failed ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
    }
    return overall;
}

SQLRETURN SQL_API SQLSetPos(SQLHSTMT handle, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    if (operation != SQL_POSITION) {
        return Fail(statement, "HYC00", "Only SQL_POSITION is supported");
    }
    if (row < 1 || row > statement->rowset_rows) {
        return Fail(statement, "HY107", "Row value out of range");
    }
    statement->position = row - 1;
    statement->getdata_column = 0;
    return SQL_SUCCESS;
}

// A value of the current row, in pieces for text and bytes; SQL_NO_DATA once
// a value has been read whole.
SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                             SQLLEN capacity, SQLLEN* indicator) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    const SOutcome* result = CurrentResult(*statement);
    if (result == nullptr || statement->rowset_rows == 0 ||
        statement->rowset_start + statement->position >= result->rows.size()) {
        return Fail(statement, "24000", "Invalid cursor state");
    }
    if (number < 1 || number > result->columns.size()) {
        return Fail(statement, "07009", "Invalid descriptor index " + std::to_string(number));
    }
    if (statement->getdata_column != number) {
        statement->getdata_column = number;
        statement->getdata_offset = 0;
        statement->getdata_done = false;
    }
    if (statement->getdata_done) {
        return SQL_NO_DATA;
    }
    if (statement->getdata_offset > 0 && statement->connection->fail_second_piece) {
        return Fail(statement, "HY000", "Scripted failure while returning the rest of a value");
    }
    const auto& row = result->rows[statement->rowset_start + statement->position];
    const SQLRETURN rc = PutValue(*statement, result->columns[number - 1], row[number - 1], c_type, target, capacity,
                                  indicator, statement->getdata_offset);
    statement->getdata_done = rc == SQL_SUCCESS;
    if (rc == SQL_SUCCESS_WITH_INFO && indicator != nullptr && statement->connection->no_total) {
        *indicator = SQL_NO_TOTAL;
    }
    return rc;
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                                   SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER value, SQLLEN capacity,
                                   SQLLEN* indicator) {
    auto* statement = static_cast<SStatement*>(handle);
    if (direction != SQL_PARAM_INPUT) {
        statement->outputs.push_back({number, c_type, value, capacity, indicator});
    }
    std::string text;
    if (indicator != nullptr && *indicator == SQL_NULL_DATA) {
        text = "NULL";
    } else if (c_type == SQL_C_WCHAR) {
        text = ToUtf8(static_cast<SQLWCHAR*>(value), static_cast<SQLINTEGER>(*indicator / 2));
    } else if (c_type == SQL_C_SLONG) {
        text = std::to_string(*static_cast<SQLINTEGER*>(value));
    } else if (c_type == SQL_C_DOUBLE) {
        text = std::to_string(*static_cast<double*>(value));
    }
    Log("bind " + std::to_string(number) + " " + std::to_string(c_type) + " " + text);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
    auto* owner = static_cast<SHandle*>(handle);
    if (owner == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (field == SQL_DIAG_NUMBER) {
        *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(owner->diags.size());
        return SQL_SUCCESS;
    }
    if (record < 1 || record > static_cast<SQLSMALLINT>(owner->diags.size())) {
        return SQL_NO_DATA;
    }
    const SDiagnostic& diag = owner->diags[static_cast<std::size_t>(record - 1)];
    switch (field) {
    case SQL_DIAG_MESSAGE_TEXT:
        return PutWideShort(value, capacity, diag.text, length);
    case SQL_DIAG_SQLSTATE:
        return PutWideShort(value, capacity, diag.state, length);
    case SQL_DIAG_NATIVE:
        *static_cast<SQLINTEGER*>(value) = diag.native;
        return SQL_SUCCESS;
    case kDiagSeverity:
        *static_cast<SQLINTEGER*>(value) = diag.severity;
        return SQL_SUCCESS;
    case kDiagMsgState:
        *static_cast<SQLINTEGER*>(value) = diag.message_state;
        return SQL_SUCCESS;
    case kDiagLineNumber:
        // The family's driver gives the line as 16 bits.
        *static_cast<SQLUSMALLINT*>(value) = static_cast<SQLUSMALLINT>(diag.line);
        return SQL_SUCCESS;
    case kDiagProcName:
        return PutWideShort(value, capacity, diag.procedure, length);
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                 SQLINTEGER* native, SQLWCHAR* text, SQLSMALLINT capacity, SQLSMALLINT* length) {
    auto* owner = static_cast<SHandle*>(handle);
    if (owner == nullptr || record < 1 || record > static_cast<SQLSMALLINT>(owner->diags.size())) {
        return SQL_NO_DATA;
    }
    if (state != nullptr) {
        PutWideShort(state, 6 * sizeof(SQLWCHAR), owner->diags[static_cast<std::size_t>(record - 1)].state, nullptr);
    }
    if (native != nullptr) {
        SQLGetDiagFieldW(type, handle, record, SQL_DIAG_NATIVE, native, 0, nullptr);
    }
    SQLSMALLINT bytes = 0;
    const SQLRETURN rc = SQLGetDiagFieldW(type, handle, record, SQL_DIAG_MESSAGE_TEXT, text,
                                          static_cast<SQLSMALLINT>(capacity * sizeof(SQLWCHAR)), &bytes);
    if (length != nullptr) {
        *length = static_cast<SQLSMALLINT>(bytes / sizeof(SQLWCHAR));
    }
    return rc;
}

// Catalog functions: answered by the fixture entry for the text
// "SQLTables(catalog,schema,table,types)" and so on, each argument as passed
// (NULL when absent), no blanks added.
SQLRETURN SQL_API SQLTablesW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalog_length, SQLWCHAR* schema,
                             SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length, SQLWCHAR* types,
                             SQLSMALLINT types_length) {
    return CatalogCall(handle, "SQLTables",
                       {Argument(catalog, catalog_length), Argument(schema, schema_length),
                        Argument(table, table_length), Argument(types, types_length)});
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalog_length, SQLWCHAR* schema,
                              SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length, SQLWCHAR* column,
                              SQLSMALLINT column_length) {
    return CatalogCall(handle, "SQLColumns",
                       {Argument(catalog, catalog_length), Argument(schema, schema_length),
                        Argument(table, table_length), Argument(column, column_length)});
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalog_length, SQLWCHAR* schema,
                                 SQLSMALLINT schema_length, SQLWCHAR* procedure, SQLSMALLINT procedure_length) {
    return CatalogCall(
        handle, "SQLProcedures",
        {Argument(catalog, catalog_length), Argument(schema, schema_length), Argument(procedure, procedure_length)});
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalog_length, SQLWCHAR* schema,
                                  SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length) {
    return CatalogCall(
        handle, "SQLPrimaryKeys",
        {Argument(catalog, catalog_length), Argument(schema, schema_length), Argument(table, table_length)});
}

} // extern "C"
