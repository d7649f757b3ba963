#include "dialects/client_session_settings.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/sql_lexer.h"
#include "dialects/sql_scriptor.h"
#include "dialects/statement_effects.h"
#include "dialects/text_source.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using Text = std::u16string_view;
using namespace std::string_view_literals;

constexpr std::size_t kNone = Text::npos;
// The MySQL settings read and put back, in the order of KClientSettingsKeeper::m_saved.
constexpr int kMySqlSettings = 4;
constexpr int kMySqlResultsSetting = 2;
constexpr const char16_t* kMySqlSettingNames[kMySqlSettings] = {u"character_set_client", u"character_set_connection",
                                                                u"character_set_results", u"collation_connection"};
// The character sets compared; collation_connection goes back with them
// but a change of it alone (SET NAMES utf8mb4 COLLATE utf8mb4_bin) is the
// user's to keep.
constexpr int kMySqlCharsetSettings = 3;
// The columns of the MySQL read: the four settings above, then sql_mode.
constexpr int kMySqlValues = 5;
constexpr int kMySqlSqlMode = 4;
// The columns of the PostgreSQL read.
constexpr int kPgEncoding = 0;
constexpr int kPgDateStyle = 1;
constexpr int kPgStandardStrings = 2;
constexpr int kPgSchema = 3;
constexpr int kPgValues = 4;

// The word at `at` (letters, digits, "_"), or a double-quoted name without
// its quotes; `at` moves past it and the blanks after it.
Text NextWord(Text text, std::size_t& at) {
    std::size_t start = at;
    std::size_t end = at;
    if (at < text.size() && text[at] == u'"') {
        start = at + 1;
        end = text.find(u'"', start);
        at = end == kNone ? text.size() : end + 1;
        end = end == kNone ? text.size() : end;
    } else {
        while (end < text.size() && IsIdentifierChar(text[end])) {
            ++end;
        }
        at = end;
    }
    while (at < text.size() && IsWhiteSpace(text[at])) {
        ++at;
    }
    return text.substr(start, end - start);
}

// The first `most` words of a statement outside its literals and comments,
// with names in double quotes (PostgreSQL) without their quotes; strings and
// operators are left out. The lexer stops there: most statements are ruled
// out by their first word, however long they are.
std::vector<CString> StatementWords(Text statement, bool mysql, std::size_t most) {
    std::vector<CString> words;
    const CString text(statement);
    CStringSource source(text.GetString());
    // MySQL: "#" lines and executable comments, whose SQL the server runs.
    KLexRulesHandler handler(mysql ? SQL_LEX_BACKSLASH_ESCAPES | SQL_LEX_EXECUTABLE_COMMENTS
                                   : SQL_LEX_ESCAPE_STRINGS | SQL_LEX_NESTED_COMMENTS | SQL_LEX_DOLLAR_QUOTES,
                             /*hash_comments=*/mysql);
    KSqlLexer lexer;
    lexer.Start(&source, &handler);
    for (int kind = lexer.NextToken(/*keep_string_text=*/true); kind != TK_END && words.size() < most;
         kind = lexer.NextToken(/*keep_string_text=*/true)) {
        const Text token(lexer.GetTokenText().GetText(), static_cast<std::size_t>(lexer.GetTokenText().GetLength()));
        if (kind == TK_STRING && !mysql && token.size() >= 2 && token.front() == u'"') {
            words.emplace_back(token.substr(1, token.size() - 2));
            continue;
        }
        const bool executable_mark =
            token.size() >= 2 && ((token[0] == u'/' && token[1] == u'*') || (token[0] == u'*' && token[1] == u'/'));
        if (kind == TK_COMMENT || kind == TK_STRING || kind == TK_QUOTED_NAME || kind == TK_OPERATOR ||
            kind == TK_SEMICOLON || kind == TK_BATCH_SEPARATOR || executable_mark) {
            continue;
        }
        words.emplace_back(token);
    }
    return words;
}

bool IsWord(const std::vector<CString>& words, std::size_t index, Text word) {
    return index < words.size() && EqualsNoCaseView(words[index].View(), word);
}

// Statements that may change the session by their first word.
constexpr Text kPgSessionStatements[] = {u"SET",    u"RESET", u"DISCARD",  u"DO",    u"CALL",    u"EXECUTE", u"LOAD",
                                         u"COMMIT", u"END",   u"ROLLBACK", u"ABORT", u"PREPARE", u"REFRESH"};
// Statements that change objects: they run no function of the user's
// (CREATE TABLE ... AS and CREATE MATERIALIZED VIEW excepted), but CREATE,
// ALTER and DROP SCHEMA may change which schema the path finds first.
constexpr Text kPgObjectStatements[] = {u"CREATE",   u"ALTER",   u"DROP",   u"COMMENT", u"GRANT",   u"REVOKE",
                                        u"TRUNCATE", u"REINDEX", u"VACUUM", u"ANALYZE", u"CLUSTER", u"SECURITY"};
// Words followed by "(" that call no function: keywords that take
// parentheses and types that take a length or precision.
constexpr Text kPgNotFunctions[] = {
    u"ALL",     u"AND",     u"ANY",       u"ARRAY",     u"AS",        u"BETWEEN",      u"BIT",      u"BY",
    u"CASE",    u"CAST",    u"CHAR",      u"CHARACTER", u"CHECK",     u"COALESCE",     u"CONFLICT", u"COPY",
    u"CUBE",    u"DECIMAL", u"DISTINCT",  u"DO",        u"ELSE",      u"EXCEPT",       u"EXCLUDE",  u"EXISTS",
    u"EXPLAIN", u"FILTER",  u"FLOAT",     u"FOR",       u"FROM",      u"GREATEST",     u"GROUP",    u"GROUPING",
    u"HAVING",  u"IF",      u"IN",        u"INCLUDE",   u"INTERSECT", u"INTERVAL",     u"IS",       u"JOIN",
    u"KEY",     u"LATERAL", u"LEAST",     u"LIKE",      u"LIMIT",     u"MATERIALIZED", u"NOT",      u"NULLIF",
    u"NUMERIC", u"OF",      u"OFFSET",    u"ON",        u"OR",        u"ORDER",        u"OVER",     u"PARTITION",
    u"PRIMARY", u"RETURN",  u"RETURNING", u"ROLLUP",    u"ROW",       u"ROWS",         u"SELECT",   u"SET",
    u"SETS",    u"SOME",    u"TABLE",     u"THEN",      u"TIME",      u"TIMESTAMP",    u"TO",       u"UNION",
    u"UNIQUE",  u"USING",   u"VALUES",    u"VARCHAR",   u"VARYING",   u"WHEN",         u"WHERE",    u"WINDOW",
    u"WITH",    u"WITHIN"};
// A name after these is a table's (or an index's) before its column list.
constexpr Text kPgTableNameBefore[] = {u"INTO", u"TABLE", u"UPDATE", u"ONLY"};

// One significant token of a PostgreSQL statement: a word, a quoted name,
// or an operator; strings stand as "'", comments are left out. The text
// views the lexer's token, valid until the next one.
struct SPgToken {
    Text text;
    bool word = false;   // a bare word (keywords among them)
    bool quoted = false; // a name in double quotes, without them
};

// Calls `visit` with each token in turn until it returns false. The lexer
// takes "schema.name" and "x::type" as one word: the name is what follows
// the last dot or colon.
template <class Visit> void ForEachPgToken(Text statement, Visit visit) {
    const CString text(statement);
    CStringSource source(text.GetString());
    KLexRulesHandler handler(SQL_LEX_ESCAPE_STRINGS | SQL_LEX_NESTED_COMMENTS | SQL_LEX_DOLLAR_QUOTES);
    KSqlLexer lexer;
    lexer.Start(&source, &handler);
    for (int kind = lexer.NextToken(/*keep_string_text=*/true); kind != TK_END;
         kind = lexer.NextToken(/*keep_string_text=*/true)) {
        const Text token(lexer.GetTokenText().GetText(), static_cast<std::size_t>(lexer.GetTokenText().GetLength()));
        SPgToken visited;
        if (kind == TK_COMMENT) {
            continue;
        }
        if (kind == TK_STRING || kind == TK_QUOTED_NAME) {
            const bool quoted = token.size() >= 2 && token.front() == u'"';
            visited = {quoted ? token.substr(1, token.size() - 2) : u"'"sv, false, quoted};
        } else {
            const bool word = kind != TK_OPERATOR && kind != TK_SEMICOLON && kind != TK_BATCH_SEPARATOR;
            const std::size_t cut = word ? token.find_last_of(u".:") : kNone;
            visited = {cut == kNone ? token : token.substr(cut + 1), word, false};
        }
        if (!visit(visited)) {
            return;
        }
    }
}

bool IsName(const SPgToken& token) {
    return token.quoted || (token.word && !token.text.empty() && token.text.front() != u'$');
}

// Reads the names a statement calls, one token at a time: a name followed by
// "(" is a call unless the name is a keyword or type of kPgNotFunctions or
// the word before it puts a table's name there.
class KCallReader {
public:
    // The called name the token completes, folded; empty when none.
    CString Next(const SPgToken& token) {
        CString called;
        if (token.text == u"("sv && m_name_is_call) {
            called = m_name;
            if (!m_name_quoted) {
                called.MakeLower();
            }
        }
        const bool table_word = token.word && EqualsAnyNoCase(token.text, kPgTableNameBefore);
        // A number is a word to the lexer, and calls nothing.
        m_name_is_call = IsName(token) && !IsDecimalDigit(token.text.front()) &&
                         (token.quoted || !EqualsAnyNoCase(token.text, kPgNotFunctions)) && !m_after_table_word;
        if (m_name_is_call) {
            // The token's text is the lexer's until the next token.
            m_name = CString(token.text);
            m_name_quoted = token.quoted;
        }
        m_after_table_word = table_word;
        return called;
    }

private:
    CString m_name;
    bool m_name_quoted = false;
    bool m_name_is_call = false;
    bool m_after_table_word = false;
};

// Words after CREATE, ALTER or DROP that change which functions there are or
// how the server marks them.
constexpr Text kPgRoutineWords[] = {u"FUNCTION", u"PROCEDURE", u"ROUTINE", u"AGGREGATE", u"EXTENSION", u"SCHEMA"};
// How many words after CREATE, ALTER or DROP name what they act on
// (CREATE OR REPLACE FUNCTION, DROP SCHEMA IF EXISTS).
constexpr int kPgObjectKindWords = 3;

// The quick look below reads only plain ASCII: a word of letters, digits
// and "_" between blanks and punctuation that end a word for the lexer too.
// Any other character next to a word (a "$", a quote, a control character,
// a letter beyond ASCII) could be part of the lexer's word, and leaves the
// statement to the lexer.
bool IsPlainBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

bool IsPlainWordChar(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_';
}

// A character that ends a word for the lexer as well (which takes some
// operator characters into a word: "p~~" is one).
bool EndsPlainWord(char16_t ch) {
    return IsPlainBlank(ch) || ch == u'(' || ch == u')' || ch == u',' || ch == u';';
}

// The plain word that ends just before `end` (blanks between), empty when
// there is none; `start` is set to where it begins. `clean` is false when a
// character that might belong to the lexer's word stands before it.
Text WordBefore(Text text, std::size_t end, std::size_t& start, bool& clean) {
    while (end > 0 && IsPlainBlank(text[end - 1])) {
        --end;
    }
    start = end;
    while (start > 0 && IsPlainWordChar(text[start - 1])) {
        --start;
    }
    clean = start == 0 || EndsPlainWord(text[start - 1]);
    return text.substr(start, end - start);
}

// Whether the statement certainly changes nothing, read from its characters
// alone: a first word that starts no statement of kPgSessionStatements or
// kPgObjectStatements, and no "name(" whose name could call a function. A
// "(" in a string or comment, a quoted name, a comment before the first word
// or a character that is not plain only sends the statement to the lexer's
// reading: the quick look never answers yes where that reading would say
// otherwise. Most statements of a data script (INSERT ... VALUES (...)) are
// answered here, without a token of their own.
bool SurelyNoEffect(Text statement) {
    std::size_t at = 0;
    while (at < statement.size() && IsPlainBlank(statement[at])) {
        ++at;
    }
    std::size_t end = at;
    while (end < statement.size() && IsPlainWordChar(statement[end])) {
        ++end;
    }
    const Text head = statement.substr(at, end - at);
    if (head.empty() || IsDecimalDigit(head.front()) || (end < statement.size() && !EndsPlainWord(statement[end])) ||
        EqualsAnyNoCase(head, kPgSessionStatements) || EqualsAnyNoCase(head, kPgObjectStatements)) {
        return false;
    }
    for (std::size_t open = statement.find(u'(', end); open != kNone; open = statement.find(u'(', open + 1)) {
        std::size_t start = 0;
        bool clean = false;
        const Text name = WordBefore(statement, open, start, clean);
        if (name.empty()) {
            // A comma or another parenthesis stands before the "(" of no
            // call; a quoted name, a comment or an operator the lexer may
            // have taken into a word may close a call's name.
            if (start > 0 && !EndsPlainWord(statement[start - 1])) {
                return false;
            }
            continue;
        }
        if (!clean) {
            return false;
        }
        if (IsDecimalDigit(name.front()) || EqualsAnyNoCase(name, kPgNotFunctions)) {
            continue;
        }
        std::size_t before_start = 0;
        bool before_clean = false;
        const bool table_name =
            start > 0 && statement[start - 1] != u'.' &&
            EqualsAnyNoCase(WordBefore(statement, start, before_start, before_clean), kPgTableNameBefore) &&
            before_clean;
        if (!table_name) {
            return false;
        }
    }
    return true;
}

SPgSessionEffect PgEffectOf(Text statement) {
    if (SurelyNoEffect(statement)) {
        return {};
    }
    // Where the statement is: before its first word, reading calls, reading
    // an object statement for SCHEMA or a query it runs.
    enum class EPart { Head, Calls, ObjectStatement };
    EPart part = EPart::Head;
    SPgSessionEffect effect;
    bool create = false;
    bool makes_table = false;
    bool runs_select = false;
    int words = 0;
    KCallReader calls;
    const auto add_call = [&effect](CString called) {
        if (!called.IsEmpty() && std::find(effect.calls.begin(), effect.calls.end(), called) == effect.calls.end()) {
            effect.calls.push_back(std::move(called));
        }
    };
    ForEachPgToken(statement, [&](const SPgToken& token) {
        switch (part) {
        case EPart::Head:
            if (token.text == u"("sv) {
                return true;
            }
            if (!token.word) {
                return false;
            }
            if (EqualsAnyNoCase(token.text, kPgSessionStatements)) {
                effect.kind = ESessionEffect::Statement;
                return false;
            }
            if (EqualsAnyNoCase(token.text, kPgObjectStatements)) {
                part = EPart::ObjectStatement;
                create = EqualsNoCaseView(token.text, u"CREATE");
                return true;
            }
            part = EPart::Calls;
            calls.Next(token);
            return true;
        case EPart::Calls:
            add_call(calls.Next(token));
            return true;
        case EPart::ObjectStatement:
            ++words;
            if (words <= kPgObjectKindWords && token.word && EqualsAnyNoCase(token.text, kPgRoutineWords)) {
                effect.changes_routines = true;
                // CREATE, ALTER and DROP SCHEMA move the path's first schema.
                if (EqualsNoCaseView(token.text, u"SCHEMA")) {
                    effect.kind = ESessionEffect::Statement;
                    return false;
                }
            }
            // CREATE TABLE ... AS SELECT and CREATE MATERIALIZED VIEW run
            // their query.
            makes_table = makes_table || (token.word && (EqualsNoCaseView(token.text, u"TABLE") ||
                                                         EqualsNoCaseView(token.text, u"MATERIALIZED")));
            runs_select = runs_select || (token.word && EqualsNoCaseView(token.text, u"SELECT"));
            if (create && makes_table && runs_select) {
                add_call(calls.Next(token));
            }
            return true;
        }
        return false;
    });
    if (effect.kind == ESessionEffect::None && !effect.calls.empty()) {
        effect.kind = ESessionEffect::Calls;
    }
    return effect;
}

std::vector<CString> CalledNames(Text statement) {
    std::vector<CString> names;
    KCallReader calls;
    ForEachPgToken(statement, [&](const SPgToken& token) {
        CString called = calls.Next(token);
        if (!called.IsEmpty() && std::find(names.begin(), names.end(), called) == names.end()) {
            names.push_back(std::move(called));
        }
        return true;
    });
    return names;
}

bool MySqlMayChangeSession(Text text) {
    return IsWord(StatementWords(text, /*mysql=*/true, 1), 0, u"SET");
}

// Column `column` of the last row of a quiet query; false when it fails.
bool ReadRow(CDbCommand& command, const char16_t* query, CString* values, int count, bool* null_mark = nullptr,
             int null_column = 0) {
    if (!command.Execute(query, DBEXEC_QUIET)) {
        command.CloseCursor();
        return false;
    }
    bool read = false;
    while (command.FetchRow(/*trim=*/true)) {
        if (command.GetColumnCount() < count) {
            break;
        }
        for (int column = 0; column < count; ++column) {
            values[column] = catalog_values::Text(command, column + 1);
        }
        if (null_mark != nullptr) {
            *null_mark = command.IsNull(null_column + 1);
        }
        read = true;
    }
    command.CloseCursor();
    return read;
}

bool SendQuietly(CDbCommand& command, const CString& statement) {
    const bool sent = command.Execute(statement, DBEXEC_QUIET);
    command.CloseCursor();
    return sent;
}

// A text as a '...' literal, its quotes doubled.
CString Literal(const CString& text) {
    CString literal(u"'");
    for (const char16_t ch : text.View()) {
        literal += ch;
        if (ch == u'\'') {
            literal += ch;
        }
    }
    literal += u"'";
    return literal;
}

void AddEncodingNote(CDbCommand& command, Text setting, const CString& set_to, const CString& kept) {
    CString note(u"The statement set the session's ");
    note += setting;
    note += u" to ";
    note += set_to;
    note += u", but this window sends its text to the server, and reads the server's, as ";
    note += kept;
    note += u": the session is on ";
    note += kept;
    note += u" again, so the text reaches the server as the window shows it.";
    command.AddMessage(note, u"", 0, 0);
}

// One of the comma-separated words of a sql_mode, ignoring case.
bool HoldsModeWord(Text mode, Text word) {
    std::size_t start = 0;
    while (start <= mode.size()) {
        const std::size_t comma = std::min(mode.find(u',', start), mode.size());
        if (EqualsNoCaseView(mode.substr(start, comma - start), word)) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

// What the splitter and the names need of a read.
void StoreSettings(EClientSettingsFamily family, const CString* now, SSessionSettings& settings) {
    settings.known = true;
    if (family == EClientSettingsFamily::MySql) {
        settings.no_backslash_escapes = HoldsModeWord(now[kMySqlSqlMode].View(), u"NO_BACKSLASH_ESCAPES");
        return;
    }
    settings.standard_conforming_strings = !EqualsNoCaseView(now[kPgStandardStrings].View(), u"off");
    settings.schema = now[kPgSchema];
}

} // namespace

bool StatementMayChangeSession(EClientSettingsFamily family, std::u16string_view statement) {
    return family == EClientSettingsFamily::PostgreSql ? PgEffectOf(statement).kind != ESessionEffect::None
                                                       : MySqlMayChangeSession(statement);
}

SPgSessionEffect PgSessionEffect(std::u16string_view statement) {
    return PgEffectOf(statement);
}

std::vector<CString> PgCalledFunctionNames(std::u16string_view statement) {
    return CalledNames(statement);
}

CString PsqlEncodingNote(std::u16string_view statement) {
    std::size_t at = 0;
    while (at < statement.size() && IsWhiteSpace(statement[at])) {
        ++at;
    }
    if (at >= statement.size() || statement[at] != u'\\') {
        return CString();
    }
    ++at;
    if (NextWord(statement, at) != u"encoding"sv || at >= statement.size()) {
        return CString();
    }
    return CString(u"psql's \\encoding is not followed: this window has already read the file into the text it "
                   u"shows, and sends that text in the session's own encoding, so it reaches the server as "
                   u"shown.");
}

void KClientSettingsKeeper::Reset() {
    m_pending = false;
    m_settings = SSessionSettings();
}

bool KClientSettingsKeeper::ReadSettings(CDbCommand& command, CString* now, bool& results_null) {
    if (m_family == EClientSettingsFamily::PostgreSql) {
        return ReadRow(command,
                       u"SELECT pg_catalog.current_setting('client_encoding'), "
                       u"pg_catalog.current_setting('DateStyle'), "
                       u"pg_catalog.current_setting('standard_conforming_strings'), pg_catalog.current_schema()",
                       now, kPgValues);
    }
    return ReadRow(command,
                   u"SELECT @@SESSION.character_set_client, @@SESSION.character_set_connection, "
                   u"@@SESSION.character_set_results, @@SESSION.collation_connection, @@SESSION.sql_mode",
                   now, kMySqlValues, &results_null, kMySqlResultsSetting);
}

bool KClientSettingsKeeper::ReadAtConnect(CDbCommand& command) {
    Reset();
    CString now[kMaxValues];
    bool results_null = false;
    if (!ReadSettings(command, now, results_null)) {
        return false;
    }
    for (int index = 0; index < kMaxValues; ++index) {
        m_saved[index] = now[index];
    }
    m_results_null = results_null;
    StoreSettings(m_family, now, m_settings);
    return true;
}

void KClientSettingsKeeper::NoteChange() {
    m_pending = m_pending || m_settings.known;
}

void KClientSettingsKeeper::NoteStatement(std::u16string_view statement) {
    if (!m_pending && m_settings.known) {
        m_pending = StatementMayChangeSession(m_family, statement);
    }
}

bool KClientSettingsKeeper::FollowSession(CDbCommand& command) {
    if (!m_pending) {
        return false;
    }
    m_pending = false;
    CString now[kMaxValues];
    bool results_null = false;
    if (!ReadSettings(command, now, results_null)) {
        return true;
    }
    StoreSettings(m_family, now, m_settings);
    if (m_family == EClientSettingsFamily::MySql) {
        KeepMySqlEncoding(command, now, results_null);
        return true;
    }
    KeepPgEncoding(command, now[kPgEncoding]);
    KeepPgDateStyle(command, now[kPgDateStyle]);
    return true;
}

void KClientSettingsKeeper::KeepPgEncoding(CDbCommand& command, const CString& now) {
    if (EqualsNoCaseView(now.View(), m_saved[kPgEncoding].View())) {
        return;
    }
    CString restore(u"SET client_encoding = ");
    restore += Literal(m_saved[kPgEncoding]);
    if (SendQuietly(command, restore)) {
        AddEncodingNote(command, u"client_encoding", now, m_saved[kPgEncoding]);
    }
}

void KClientSettingsKeeper::KeepMySqlEncoding(CDbCommand& command, const CString* now, bool results_null) {
    bool changed = results_null != m_results_null;
    int first_changed = kMySqlResultsSetting;
    for (int index = kMySqlCharsetSettings - 1; index >= 0; --index) {
        if (!EqualsNoCaseView(now[index].View(), m_saved[index].View())) {
            changed = true;
            first_changed = index;
        }
    }
    if (!changed) {
        return;
    }
    CString restore(u"SET ");
    for (int index = 0; index < kMySqlSettings; ++index) {
        restore += index == 0 ? u"" : u", ";
        restore += kMySqlSettingNames[index];
        restore += u" = ";
        restore += index == kMySqlResultsSetting && m_results_null ? CString(u"NULL") : Literal(m_saved[index]);
    }
    if (SendQuietly(command, restore)) {
        const bool set_to_null = first_changed == kMySqlResultsSetting && results_null;
        AddEncodingNote(command, u"character set", set_to_null ? CString(u"NULL") : now[first_changed], m_saved[0]);
    }
}

void KClientSettingsKeeper::KeepPgDateStyle(CDbCommand& command, const CString& style) {
    if (style.View().substr(0, 3) == u"ISO"sv) {
        return;
    }
    // ISO alone changes the output style and keeps the order.
    CString now;
    if (!SendQuietly(command, CString(u"SET DateStyle = ISO")) || !ReadRow(command, u"SHOW DateStyle", &now, 1)) {
        return;
    }
    CString note(u"The statement set DateStyle to ");
    note += style;
    note += u", but this window reads the dates and times the server sends as ISO text: DateStyle is ";
    note += now;
    note += u" now, so they show, and are edited, as they are; the order still reads the dates the script writes.";
    command.AddMessage(note, u"", 0, 0);
}

void KPgFunctionVolatility::Clear() {
    std::lock_guard lock(m_mutex);
    m_volatile.clear();
}

bool KPgFunctionVolatility::AllStable(const std::vector<CString>& names) const {
    std::lock_guard lock(m_mutex);
    return std::all_of(names.begin(), names.end(), [this](const CString& name) {
        const auto known = m_volatile.find(std::u16string(name.View()));
        return known != m_volatile.end() && !known->second;
    });
}

std::vector<CString> KPgFunctionVolatility::Volatile(CDbCommand& command, const std::vector<CString>& names) {
    std::vector<CString> unknown;
    std::vector<CString> found;
    {
        std::lock_guard lock(m_mutex);
        for (const CString& name : names) {
            const auto known = m_volatile.find(std::u16string(name.View()));
            if (known == m_volatile.end()) {
                unknown.push_back(name);
            } else if (known->second) {
                found.push_back(name);
            }
        }
    }
    if (unknown.empty()) {
        return found;
    }
    // One row a name: whether some function of that name, in any schema and
    // with any arguments, is volatile (a name no function has is none).
    CString query(u"SELECT n.name, CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_proc p WHERE p.proname = n.name AND "
                  u"p.provolatile = 'v') THEN 1 ELSE 0 END FROM unnest(ARRAY[");
    for (std::size_t index = 0; index < unknown.size(); ++index) {
        query += index == 0 ? u"" : u", ";
        // E'...' reads the same whatever standard_conforming_strings is.
        query += u"E'";
        for (const char16_t ch : unknown[index].View()) {
            query += ch;
            if (ch == u'\'' || ch == u'\\') {
                query += ch;
            }
        }
        query += u"'";
    }
    query += u"]::text[]) AS n(name)";
    std::vector<std::pair<CString, bool>> answers;
    if (command.Execute(query, DBEXEC_QUIET)) {
        while (command.FetchRow(/*trim=*/true)) {
            answers.emplace_back(catalog_values::Text(command, 1), catalog_values::Text(command, 2) == u"1");
        }
    }
    command.CloseCursor();
    if (answers.size() != unknown.size()) {
        // Not answered: every name not known counts, and none is kept.
        found.insert(found.end(), unknown.begin(), unknown.end());
        return found;
    }
    std::lock_guard lock(m_mutex);
    for (const auto& [name, is_volatile] : answers) {
        m_volatile[std::u16string(name.View())] = is_volatile;
        if (is_volatile) {
            found.push_back(name);
        }
    }
    return found;
}
