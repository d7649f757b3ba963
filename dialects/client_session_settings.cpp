#include "dialects/client_session_settings.h"

#include <cstddef>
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
// SET [SESSION | LOCAL] name: the words a PostgreSQL statement is read for.
constexpr std::size_t kPgHeadWords = 3;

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

bool MentionsNoCase(Text text, Text word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (EqualsNoCaseView(text.substr(at, word.size()), word)) {
            return true;
        }
    }
    return false;
}

SClientSettingsTouch PgTouches(Text text) {
    const std::vector<CString> words = StatementWords(text, /*mysql=*/false, kPgHeadWords);
    // RESET ALL, DISCARD ALL and RESET of one setting: the server's defaults
    // may be other than what the driver set.
    if (IsWord(words, 0, u"RESET") || IsWord(words, 0, u"DISCARD")) {
        return {.encoding = true, .date_style = true};
    }
    if (!IsWord(words, 0, u"SET")) {
        return {};
    }
    const std::size_t name = IsWord(words, 1, u"SESSION") || IsWord(words, 1, u"LOCAL") ? 2 : 1;
    return {.encoding = IsWord(words, name, u"client_encoding") || IsWord(words, name, u"NAMES"),
            .date_style = IsWord(words, name, u"DateStyle")};
}

SClientSettingsTouch MySqlTouches(Text text) {
    if (!IsWord(StatementWords(text, /*mysql=*/true, 1), 0, u"SET")) {
        return {};
    }
    const std::vector<CString> words = StatementWords(text, /*mysql=*/true, kNone);
    // SET NAMES, SET CHARACTER SET, SET CHARSET, SET [@@][SESSION ]
    // character_set_... and collation_connection, one assignment among several;
    // sql_mode, also as a variable saving it.
    SClientSettingsTouch touch;
    for (std::size_t index = 1; index < words.size(); ++index) {
        const Text word = words[index].View();
        touch.encoding = touch.encoding || MentionsNoCase(word, u"NAMES") || MentionsNoCase(word, u"CHAR") ||
                         MentionsNoCase(word, u"collation");
        touch.sql_mode = touch.sql_mode || MentionsNoCase(word, u"sql_mode");
    }
    return touch;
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

} // namespace

SClientSettingsTouch StatementTouchesClientSettings(EClientSettingsFamily family, std::u16string_view statement) {
    return family == EClientSettingsFamily::PostgreSql ? PgTouches(statement) : MySqlTouches(statement);
}

bool NotePsqlEncodingCommand(CDbCommand& command, std::u16string_view statement) {
    std::size_t at = 0;
    while (at < statement.size() && IsWhiteSpace(statement[at])) {
        ++at;
    }
    if (at >= statement.size() || statement[at] != u'\\') {
        return true;
    }
    ++at;
    if (NextWord(statement, at) != u"encoding"sv || at >= statement.size()) {
        return true;
    }
    command.AddMessage(u"psql's \\encoding is not followed: this window has already read the file into the text it "
                       u"shows, and sends that text in the session's own encoding, so it reaches the server as "
                       u"shown.",
                       u"", 0, 0);
    return true;
}

void KClientSettingsKeeper::Reset() {
    m_saved_for = nullptr;
}

bool KClientSettingsKeeper::Execute(CDbCommand& command, const char16_t* statement, CSQLScriptor& dialect) {
    const SClientSettingsTouch touch = StatementTouchesClientSettings(m_family, TextOrEmpty(statement));
    if (touch.encoding && m_saved_for != &command) {
        SaveEncoding(command);
    }
    if (!dialect.SendStatement(command, statement, DBEXEC_KEEP_ON_ERROR)) {
        return false;
    }
    // A statement with a result (SELECT set_config(...)) is left alone: the
    // questions would discard its rows.
    if ((!touch.encoding && !touch.date_style) || command.GetColumnCount() > 0) {
        return true;
    }
    if (touch.encoding && m_saved_for == &command) {
        if (m_family == EClientSettingsFamily::PostgreSql) {
            KeepPgEncoding(command);
        } else {
            KeepMySqlEncoding(command);
        }
    }
    if (touch.date_style) {
        KeepPgDateStyle(command);
    }
    return true;
}

void KClientSettingsKeeper::SaveEncoding(CDbCommand& command) {
    const bool read = m_family == EClientSettingsFamily::PostgreSql
                          ? ReadRow(command, u"SHOW client_encoding", m_saved, 1)
                          : ReadRow(command,
                                    u"SELECT @@SESSION.character_set_client, @@SESSION.character_set_connection, "
                                    u"@@SESSION.character_set_results, @@SESSION.collation_connection",
                                    m_saved, kMySqlSettings, &m_results_null, kMySqlResultsSetting);
    m_saved_for = read ? &command : nullptr;
}

void KClientSettingsKeeper::KeepPgEncoding(CDbCommand& command) {
    CString now;
    if (!ReadRow(command, u"SHOW client_encoding", &now, 1) || EqualsNoCaseView(now.View(), m_saved[0].View())) {
        return;
    }
    CString restore(u"SET client_encoding = ");
    restore += Literal(m_saved[0]);
    if (SendQuietly(command, restore)) {
        AddEncodingNote(command, u"client_encoding", now, m_saved[0]);
    }
}

void KClientSettingsKeeper::KeepMySqlEncoding(CDbCommand& command) {
    CString now[kMySqlSettings];
    bool results_null = false;
    if (!ReadRow(command,
                 u"SELECT @@SESSION.character_set_client, @@SESSION.character_set_connection, "
                 u"@@SESSION.character_set_results, @@SESSION.collation_connection",
                 now, kMySqlSettings, &results_null, kMySqlResultsSetting)) {
        return;
    }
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

void KClientSettingsKeeper::KeepPgDateStyle(CDbCommand& command) {
    CString style;
    if (!ReadRow(command, u"SHOW DateStyle", &style, 1) || style.View().substr(0, 3) == u"ISO"sv) {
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
