#pragma once
// The fixture file of the scripted fake servers: what a server of a family
// that cannot run here answers to each statement. The fake ODBC server driver
// (dbaccess/odbc/tests/fake_driver/, whose README.md describes the format)
// and the fake Oracle client library (tests/support/fake_oci/) both read it;
// each brings its own column types. Plain C++, no client types.

#include <cstdint>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake_fixture {

// A diagnostic record as the server and driver report it. The SQL Server
// fields (severity, message state, line, procedure) are 0 or empty when the
// fixture leaves them out. A diagnostic written with a server code in place
// of the SQLSTATE ("ORA-00942 table or view does not exist") has state
// HY000, that number as its native one and the code leading its text.
struct SDiagnostic {
    std::string state;
    std::int32_t native = 0;
    std::string text;
    std::int32_t severity = 0;
    std::int32_t message_state = 0;
    std::int32_t line = 0;
    std::string procedure;
};

// A column type a fake knows, by the server's name (lower case), with the
// type code its client describes it by and the size and digits it has when
// the fixture gives none.
struct SColumnType {
    const char* name;
    short sql_type;
    std::uint64_t size;
    short digits;
    bool is_unsigned;
    bool fixed_scale;
    bool binary; // values are written 0x and hex digits
};

struct SColumn {
    std::string name;
    std::string type_name; // as the server names it, lower case: "nvarchar"
    short sql_type = 0;    // the client's type code
    std::uint64_t size = 0;
    short digits = 0;
    bool nullable = true;
    bool is_unsigned = false; // SQL_DESC_UNSIGNED
    bool fixed_scale = false; // SQL_DESC_FIXED_PREC_SCALE (money)
    bool binary = false;
};

struct SValue {
    bool is_null = false;
    std::string text; // UTF-8; binary values as "0x" and hex digits
};

// One result of a statement: rows, a row count, or an error. Informational
// records ride on the outcome they precede the next of.
struct SOutcome {
    enum class EKind { Result, Count, Error };
    EKind kind = EKind::Count;
    std::vector<SColumn> columns;
    std::vector<std::vector<SValue>> rows;
    std::int64_t count = -1;
    SDiagnostic error;
    std::vector<SDiagnostic> infos;
};

struct SEntry {
    enum class EMatch { Exact, Prefix, Regex };
    EMatch match = EMatch::Exact;
    std::string pattern; // whitespace already collapsed for Exact and Prefix
    std::regex regex;
    std::vector<SOutcome> outcomes; // never empty once parsed
    int sleep_ms = 0;
    std::optional<std::string> use_database;
    bool drops_connection = false; // the session is gone after this statement
    int line = 0;                  // where the entry starts, for messages
};

// The settings are empty unless the fixture sets them; a fake fills in its
// family's defaults before parsing.
struct SFixture {
    std::string dbms_name;
    std::string dbms_version;
    std::string database;
    std::optional<SDiagnostic> connect_error;
    std::vector<std::pair<std::string, std::string>> logins; // user, password
    // Logins whose password has expired: refused with 18487 unless the
    // connection set the old password (SQL_COPT_SS_OLDPWD) to this one.
    std::vector<std::pair<std::string, std::string>> expired_logins;
    // "table" lines: the tables and views of the database, named as its
    // catalog keeps them. A fake whose server refuses a statement naming a
    // table it does not have checks against them (the Informix personality
    // of the fake ODBC server); empty, nothing is checked.
    std::vector<std::string> tables;
    std::vector<SEntry> entries;
};

// Parses a whole fixture whose columns are of `types`. False with "line N:
// what was expected" in `error` (and `fixture` partly filled) on the first
// fault.
bool ParseFixture(std::string_view text, std::span<const SColumnType> types, SFixture& fixture, std::string& error);

// The statement as entries are matched against it: every run of blanks,
// tabs and line breaks one space, none at either end.
std::string NormaliseStatement(std::string_view text);

// The first entry, in file order, that matches the normalised statement;
// null when none does.
const SEntry* FindEntry(const SFixture& fixture, const std::string& statement);

// ---- Names as the servers read them ------------------------------------------------------------
// A fake whose server folds the bare names of a statement before it looks
// them up (Informix to lower case, DB2 and Oracle to upper case) reads the
// statement's tokens with the server's fold and checks the tables it names
// against the fixture's "table" lines. Only ASCII letters are folded, as in
// the servers' default locales.

char FoldLower(char ch);
char FoldUpper(char ch);

struct SSqlToken {
    enum class EKind { Word, Delimited, Literal, Symbol };
    EKind kind = EKind::Symbol;
    std::string text; // a word folded; a delimited name without its quotes
};

// The statement's tokens: '...' literals, "..." delimited names (a doubled
// quote stands for one), words (letters, digits, '_', '$', bytes of
// non-ASCII letters) folded by `fold`, and single symbols. A quote left open
// runs to the end.
std::vector<SSqlToken> SqlTokens(std::string_view text, char (*fold)(char));
// The token is the word (given in lower case), in either case.
bool IsWord(const std::vector<SSqlToken>& tokens, std::size_t index, std::string_view word);
bool IsSymbol(const std::vector<SSqlToken>& tokens, std::size_t index, char symbol);
// A word or a delimited name.
bool IsName(const std::vector<SSqlToken>& tokens, std::size_t index);
// A table's name stands after the token at `index`: FROM or JOIN (not in
// the parentheses of a function call: `subquery` tells whether the innermost
// parentheses hold a SELECT), INSERT INTO, a leading UPDATE or TRUNCATE, and
// DROP, ALTER, TRUNCATE or LOCK TABLE.
bool NamesTableNext(const std::vector<SSqlToken>& tokens, std::size_t index, bool subquery);

// A table a statement names: its owner's token when written, and its own.
struct STableReference {
    const SSqlToken* owner = nullptr;
    const SSqlToken* table = nullptr;
};
// The tables the statement's tokens name, where NamesTableNext says they
// stand; a name of another database ("db:table") and a table function
// ("TABLE(...)") are left out.
std::vector<STableReference> TableReferences(const std::vector<SSqlToken>& tokens);

} // namespace fake_fixture
