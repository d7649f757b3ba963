/*
 * Serves the fake client library's answers from a fixture loaded at attach time. Attach parses the
 * file named by the environment into one shared fixture, or clears it when no file is named or
 * loading fails. CheckLogin and Banner read that fixture under the mutex, while Answer takes a
 * reference to it and works unlocked. Answer normalises the statement, refuses unknown tables,
 * finds the matching entry and turns its first outcome into columns, rows, a row count or an
 * error. Without a loaded fixture, logins pass and the other two return nothing.
 */
#include "tests/support/fake_oci/fake_oci_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "tests/support/fake_fixture/fake_fixture.h"

namespace fake_oci_fixture {

namespace {

// Oracle type codes as a describe hands them out.
constexpr short kVarchar2 = 1;
constexpr short kNumber = 2;
constexpr short kLong = 8;
constexpr short kDate = 12;
constexpr short kRaw = 23;
constexpr short kChar = 96;
constexpr short kBinaryFloat = 100;
constexpr short kBinaryDouble = 101;
constexpr short kRowid = 104;
constexpr short kXmlType = 108;
constexpr short kClob = 112;
constexpr short kBlob = 113;
constexpr short kTimestamp = 187;
constexpr short kTimestampTz = 188;
constexpr short kTimestampLtz = 232;

// The size of a NUMBER and of a DATE is the server's fixed one; for texts
// and RAW the size is the column's length and for NUMBER its precision
// (digits: the scale), for timestamps the digits are the fraction's.
// clang-format off
//   name             type            size  digits unsigned money  binary
constexpr fake_fixture::SColumnType kTypes[] = {
    {"varchar2",      kVarchar2,      4000, 0,     false,   false, false},
    {"nvarchar2",     kVarchar2,      2000, 0,     false,   false, false},
    {"varchar",       kVarchar2,      4000, 0,     false,   false, false},
    {"char",          kChar,          1,    0,     false,   false, false},
    {"nchar",         kChar,          1,    0,     false,   false, false},
    {"number",        kNumber,        0,    0,     false,   false, false},
    {"integer",       kNumber,        38,   0,     false,   false, false},
    {"float",         kNumber,        126,  0,     false,   false, false},
    {"binary_float",  kBinaryFloat,   4,    0,     false,   false, false},
    {"binary_double", kBinaryDouble,  8,    0,     false,   false, false},
    {"long",          kLong,          0,    0,     false,   false, false},
    {"date",          kDate,          7,    0,     false,   false, false},
    {"timestamp",     kTimestamp,     11,   6,     false,   false, false},
    {"timestamp_tz",  kTimestampTz,   13,   6,     false,   false, false},
    {"timestamp_ltz", kTimestampLtz,  11,   6,     false,   false, false},
    {"raw",           kRaw,           2000, 0,     false,   false, true},
    {"rowid",         kRowid,         10,   0,     false,   false, false},
    {"clob",          kClob,          4000, 0,     false,   false, false},
    {"nclob",         kClob,          4000, 0,     false,   false, false},
    {"blob",          kBlob,          4000, 0,     false,   false, true},
    {"xmltype",       kXmlType,       4000, 0,     false,   false, false},
};
// clang-format on

constexpr int kTableNotFound = 942;

// Guards the pointer below, not the fixture behind it: a published fixture is const and is
// replaced whole, so a reader holding its own shared_ptr can go on without the lock.
std::mutex g_mutex;
std::shared_ptr<const fake_fixture::SFixture> g_fixture;

// Leading blanks and opening parentheses are skipped, so "(select 1" gives "SELECT". Any other
// non-letter ends the word, and a text that starts with one gives an empty word.
std::string FirstWordUpper(const std::string& statement) {
    std::string word;
    for (const char ch : statement) {
        if (std::isalpha(static_cast<unsigned char>(ch)) == 0) {
            if (word.empty() && (ch == ' ' || ch == '(')) {
                continue;
            }
            break;
        }
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return word;
}

// The whole first word must match, and 0 stands for a word not in the table. Answer may still
// replace the result with 1 when the entry delivers rows.
int StatementType(const std::string& statement) {
    static const std::pair<const char*, int> kTypesByWord[] = {
        {"SELECT", 1}, {"WITH", 1}, {"UPDATE", 2}, {"DELETE", 3}, {"INSERT", 4},
        {"CREATE", 5}, {"DROP", 6}, {"ALTER", 7},  {"BEGIN", 8},  {"DECLARE", 9},
    };
    const std::string word = FirstWordUpper(statement);
    for (const auto& [name, type] : kTypesByWord) {
        if (word == name) {
            return type;
        }
    }
    return 0;
}

SError ErrorOf(const fake_fixture::SDiagnostic& diagnostic) {
    return {diagnostic.native, diagnostic.text};
}

SColumn ColumnOf(const fake_fixture::SColumn& column) {
    SColumn out;
    out.name = column.name;
    out.type = column.sql_type;
    out.type_name = column.sql_type == kXmlType ? "XMLTYPE" : "";
    switch (column.sql_type) {
    case kNumber:
        // A NUMBER without precision, and FLOAT, are described with scale
        // -127, as the server describes them.
        out.data_size = 22;
        // Traced through: size 10 with 2 digits gives precision 10, scale 2; size 0 gives
        // precision 0, scale -127; a "float" of default size gives precision 126, scale -127. The
        // float test needs the type name because number, integer and float share one type code.
        out.precision = static_cast<int>(column.size);
        out.scale = column.size == 0 || column.type_name == "float" ? -127 : column.digits;
        break;
    case kTimestamp:
    case kTimestampTz:
    case kTimestampLtz:
        out.data_size = static_cast<int>(column.size);
        // For timestamps the scale carries the fraction digits, 6 unless the column says
        // otherwise, and precision stays 0.
        out.scale = column.digits;
        break;
    default:
        out.data_size = static_cast<int>(column.size);
        break;
    }
    return out;
}

} // namespace

// Each early failure drops the previous fixture, so a later statement can't be answered from a
// file loaded by an earlier attach. The lock is held through reading and parsing, so other callers
// see either the old state or the finished new one.
std::optional<SError> Attach() {
    const char* path = std::getenv("TW_FAKE_OCI_FIXTURE");
    std::lock_guard lock(g_mutex);
    if (path == nullptr || *path == '\0') {
        g_fixture.reset();
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        g_fixture.reset();
        return SError{20000, std::string("ORA-20000: Cannot read the fixture ") + path};
    }
    std::ostringstream text;
    text << file.rdbuf();
    // Parsed into a fresh object that is still writable here; it becomes shared and const only
    // once parsing has succeeded.
    auto fixture = std::make_shared<fake_fixture::SFixture>();
    std::string error;
    if (!fake_fixture::ParseFixture(text.str(), kTypes, *fixture, error)) {
        g_fixture.reset();
        return SError{20000, std::string("ORA-20000: Fixture ") + path + ", " + error};
    }
    // Stored before the connect error is looked at, so a fixture that refuses the attach is
    // nevertheless the loaded one.
    g_fixture = fixture;
    if (fixture->connect_error) {
        return ErrorOf(*fixture->connect_error);
    }
    return std::nullopt;
}

// A fixture without logins accepts any pair. Otherwise user and password must both equal the same
// login line exactly, case included.
std::optional<SError> CheckLogin(const std::string& user, const std::string& password) {
    std::lock_guard lock(g_mutex);
    if (!g_fixture || g_fixture->logins.empty()) {
        return std::nullopt;
    }
    const bool known = std::any_of(g_fixture->logins.begin(), g_fixture->logins.end(),
                                   [&](const auto& login) { return login.first == user && login.second == password; });
    if (known) {
        return std::nullopt;
    }
    return SError{1017, "ORA-01017: invalid username/password; logon denied"};
}

// One of the two parts may be empty, and the separator stays: a version of "19" alone gives "
// Release 19".
std::optional<std::string> Banner() {
    std::lock_guard lock(g_mutex);
    if (!g_fixture || (g_fixture->dbms_name.empty() && g_fixture->dbms_version.empty())) {
        return std::nullopt;
    }
    return g_fixture->dbms_name + " Release " + g_fixture->dbms_version;
}

namespace {

// The server folds a statement's bare names to upper case before it looks
// them up, and keeps a "..." name as written: with "table" lines, a
// statement naming a table the fixture does not list is refused with
// ORA-00942. The data dictionary (owner SYS, DUAL, the ALL_, USER_, DBA_ and
// V$ views) is every schema's.
bool IsDictionary(const fake_fixture::STableReference& reference) {
    const std::string& table = reference.table->text;
    if (reference.owner != nullptr && reference.owner->text == "SYS") {
        return true;
    }
    // The names compare against upper case because the tokens were folded beforehand. rfind with
    // position 0 is a prefix test: ALL_TABLES passes, MY_ALL_TABLES does not. The owner test above
    // ignores the token's kind, but here only a Word token counts.
    return reference.table->kind == fake_fixture::SSqlToken::EKind::Word &&
           (table == "DUAL" || table.rfind("ALL_", 0) == 0 || table.rfind("USER_", 0) == 0 ||
            table.rfind("DBA_", 0) == 0 || table.rfind("V$", 0) == 0);
}

// An empty table list switches the check off. Only the table part of a reference is looked up, so
// SCOTT.EMP is known as soon as EMP is listed, whatever the owner.
bool NamesUnknownTable(const fake_fixture::SFixture& fixture, const std::string& statement) {
    if (fixture.tables.empty()) {
        return false;
    }
    const std::vector<fake_fixture::SSqlToken> tokens = fake_fixture::SqlTokens(statement, fake_fixture::FoldUpper);
    for (const fake_fixture::STableReference& reference : fake_fixture::TableReferences(tokens)) {
        if (!IsDictionary(reference) &&
            std::find(fixture.tables.begin(), fixture.tables.end(), reference.table->text) == fixture.tables.end()) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<SAnswer> Answer(const std::string& statement) {
    std::shared_ptr<const fake_fixture::SFixture> fixture;
    {
        // The lock covers just this copy. The copied pointer keeps the fixture alive until the
        // answer is built, even if another thread attaches and replaces it meanwhile.
        std::lock_guard lock(g_mutex);
        fixture = g_fixture;
    }
    if (!fixture) {
        return std::nullopt;
    }
    const std::string normalised = fake_fixture::NormaliseStatement(statement);
    SAnswer answer;
    answer.statement_type = StatementType(normalised);
    // Runs before the entry lookup, so an unlisted table is refused even when an entry matches the
    // statement. The statement type is already set and goes out with the error.
    if (NamesUnknownTable(*fixture, normalised)) {
        answer.error = SError{kTableNotFound, "ORA-00942: table or view does not exist"};
        return answer;
    }
    const fake_fixture::SEntry* entry = fake_fixture::FindEntry(*fixture, normalised);
    if (entry == nullptr) {
        answer.error = SError{900, "ORA-00900: No fixture entry for the statement: " + normalised};
        return answer;
    }
    // A statement delivers one outcome: the first.
    const fake_fixture::SOutcome& outcome = entry->outcomes.front();
    switch (outcome.kind) {
    case fake_fixture::SOutcome::EKind::Error:
        answer.error = ErrorOf(outcome.error);
        break;
    case fake_fixture::SOutcome::EKind::Count:
        // A negative count is reported as 0 rows, so -1 becomes 0.
        answer.affected_rows = static_cast<int>(std::max<std::int64_t>(outcome.count, 0));
        break;
    case fake_fixture::SOutcome::EKind::Result:
        // An entry with a result set makes the statement a query whatever its first word: a text
        // starting with "call" was typed 0 and becomes 1 here.
        answer.statement_type = 1;
        for (const fake_fixture::SColumn& column : outcome.columns) {
            answer.columns.push_back(ColumnOf(column));
        }
        for (const auto& row : outcome.rows) {
            std::vector<std::optional<std::string>> values;
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Null is tested first so that a null cell in a binary column never reaches the
                // prefix removal below.
                if (row[i].is_null) {
                    values.emplace_back(std::nullopt);
                } else if (outcome.columns[i].binary) {
                    // Drops the two-character prefix, so "0x4142" goes on as "4142" and a bare
                    // "0x" as an empty, non-null value. The text must hold at least two
                    // characters, as substr throws otherwise.
                    values.emplace_back(row[i].text.substr(2)); // the fake reads bare hex digits
                } else {
                    values.emplace_back(row[i].text);
                }
            }
            answer.rows.push_back(std::move(values));
        }
        break;
    }
    return answer;
}

} // namespace fake_oci_fixture
