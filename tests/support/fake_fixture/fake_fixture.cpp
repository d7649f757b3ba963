/*
 * Reads the text that scripts a fake database server, finds the scripted entry for a statement,
 * and picks table names out of SQL. The parser goes line by line: some words set properties of the
 * server, while exact, prefix and regex open an entry that the following lines fill with outcomes,
 * columns and rows. It stops at the first mistake and reports it with its line number. FindEntry
 * then compares a statement with the entries in fixture order, expecting it in the form
 * NormaliseStatement gives. Separately, SqlTokens cuts a statement into tokens, and
 * TableReferences walks them and returns pointers into that same token vector.
 */
#include "tests/support/fake_fixture/fake_fixture.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace fake_fixture {

namespace {

// The line feed counts as a blank because ParseRow joins lines with one, and the value after it
// must start a new token.
bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return out;
}

// The first word of a line and the rest after its blanks.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view line) {
    line = Trim(line);
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    return {line.substr(0, end), Trim(line.substr(end))};
}

// The number must fill the whole text: "12x", an empty text, a leading blank or '+', and a value
// too large for the type all fail. The target may already have changed when this returns false, as
// "12x" stores 12 first.
template <typename Number> bool ParseNumber(std::string_view text, Number& number) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, number);
    return ec == std::errc() && at == end;
}

// Values and names: 'quoted' with '' for an apostrophe, NULL (any case), or
// a bare word up to the next blank. `open_quote` is set when the text ends
// inside a quote: the caller adds the next line and tries again.
enum class ETokenResult { Token, End, OpenQuote };
// `pos` moves past a token only once the token is complete. On OpenQuote it still stands at the
// opening apostrophe, so the caller can append text and call again to read the value from its
// start. 'it''s' gives it's.
ETokenResult NextToken(std::string_view text, std::size_t& pos, SValue& value, bool& quoted) {
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    if (pos >= text.size()) {
        return ETokenResult::End;
    }
    value = SValue{};
    quoted = text[pos] == '\'';
    if (quoted) {
        for (std::size_t at = pos + 1; at < text.size(); ++at) {
            if (text[at] != '\'') {
                value.text += text[at];
                continue;
            }
            if (at + 1 < text.size() && text[at + 1] == '\'') {
                value.text += '\'';
                ++at;
                continue;
            }
            pos = at + 1;
            return ETokenResult::Token;
        }
        return ETokenResult::OpenQuote;
    }
    const std::size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos])) {
        ++pos;
    }
    value.text = std::string(text.substr(start, pos - start));
    // Only a bare word can become NULL here. The quoted branch has returned by now, so 'null' in
    // quotes stays a four-letter text.
    value.is_null = Lower(value.text) == "null";
    if (value.is_null) {
        value.text.clear();
    }
    return ETokenResult::Token;
}

// "0x" and pairs of hexadecimal digits.
bool IsHexValue(std::string_view text) {
    // "0x" by itself passes and stands for an empty binary value. An odd number of digits makes
    // the whole length odd and fails.
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() % 2 != 0) {
        return false;
    }
    return std::all_of(text.begin() + 2, text.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; });
}

// Holds the state of one pass over a fixture text. It keeps views of the text and references to
// the caller's fixture and error string, so all of them must outlive it, and Run is meant to be
// called once.
class KParser {
public:
    KParser(std::string_view text, std::span<const SColumnType> types, SFixture& fixture, std::string& error)
        : m_text(text), m_types(types), m_fixture(fixture), m_error(error) {
    }

    // Takes one directive per line, though a row may draw further lines through NextLine itself.
    // After a failure the fixture keeps what was read before it. The last entry has no successor
    // to close it, hence the final FinishEntry.
    bool Run() {
        while (NextLine()) {
            const auto [word, rest] = SplitWord(m_line);
            // A '#' starts a comment only as the first character of the line's first word. Further
            // along it belongs to the statement or value.
            if (word.empty() || word[0] == '#') {
                continue;
            }
            if (!Directive(Lower(word), rest)) {
                return false;
            }
        }
        return FinishEntry();
    }

private:
    bool NextLine() {
        if (m_pos >= m_text.size()) {
            return false;
        }
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos) {
            end = m_text.size();
        }
        m_line = m_text.substr(m_pos, end - m_pos);
        if (!m_line.empty() && m_line.back() == '\r') {
            m_line.remove_suffix(1);
        }
        // This steps over the line feed, or one past the end after a last line without one, which
        // is why the test above uses >=. A text ending in a line feed yields no extra empty line.
        m_pos = end + 1;
        ++m_line_number;
        return true;
    }

    // Always returns false, so a caller can write `return condition || Fail(...)`. The line named
    // is the last one read, counted from 1.
    bool Fail(const std::string& what) {
        m_error = "line " + std::to_string(m_line_number) + ": " + what;
        return false;
    }

    // The words tested before the m_entry check belong to the server as a whole. They may also
    // stand between the lines of an entry and do not close it. Everything else needs an open
    // entry.
    bool Directive(const std::string& word, std::string_view rest) {
        if (word == "exact" || word == "prefix" || word == "regex") {
            return StartEntry(word, rest);
        }
        if (word == "dbms-name") {
            m_fixture.dbms_name = std::string(rest);
            return true;
        }
        if (word == "dbms-version") {
            m_fixture.dbms_version = std::string(rest);
            return true;
        }
        if (word == "database") {
            m_fixture.database = std::string(rest);
            return !rest.empty() || Fail("database needs a name");
        }
        if (word == "connect-error") {
            SDiagnostic diagnostic;
            if (!ParseDiagnostic(rest, diagnostic)) {
                return false;
            }
            m_fixture.connect_error = diagnostic;
            return true;
        }
        if (word == "login" || word == "login-expired") {
            return ParseLogin(rest, word == "login" ? m_fixture.logins : m_fixture.expired_logins);
        }
        if (word == "table") {
            return ParseTable(rest);
        }
        if (m_entry == nullptr) {
            return Fail("'" + word + "' outside an entry (entries start with exact, prefix or regex)");
        }
        return EntryLine(word, rest);
    }

    bool StartEntry(const std::string& word, std::string_view rest) {
        // The previous entry must be completed before push_back below, which may move the entries
        // and leave m_entry dangling until it is set again.
        if (!FinishEntry()) {
            return false;
        }
        if (rest.empty()) {
            return Fail(word + " needs a statement text");
        }
        SEntry entry;
        entry.line = m_line_number;
        if (word == "regex") {
            entry.match = SEntry::EMatch::Regex;
            entry.pattern = std::string(rest);
            // The expression is compiled while parsing, so a bad one is reported with its fixture
            // line. std::regex reports it by throwing, which is turned into the parser's usual
            // false here.
            try {
                entry.regex = std::regex(entry.pattern, std::regex::ECMAScript);
            } catch (const std::regex_error& fault) {
                return Fail("bad regular expression: " + std::string(fault.what()));
            }
        } else {
            entry.match = word == "exact" ? SEntry::EMatch::Exact : SEntry::EMatch::Prefix;
            // Exact and prefix patterns get the blanks of a normalised statement, so their spacing
            // in the fixture doesn't matter. A regular expression is kept as written and has to
            // allow for single blanks itself.
            entry.pattern = NormaliseStatement(rest);
        }
        m_fixture.entries.push_back(std::move(entry));
        m_entry = &m_fixture.entries.back();
        return true;
    }

    // An entry without outcomes succeeds with nothing; informational records
    // after the last outcome ride on a bare outcome of their own.
    bool FinishEntry() {
        if (m_entry != nullptr && m_entry->outcomes.empty()) {
            m_entry->outcomes.emplace_back();
        }
        return true;
    }

    // Only the last outcome can be open, so a count or error line ends the result before it. An
    // info line does not, as it attaches to that result. The pointer is valid until another
    // outcome is added.
    SOutcome* OpenResult() {
        if (m_entry->outcomes.empty() || m_entry->outcomes.back().kind != SOutcome::EKind::Result) {
            return nullptr;
        }
        return &m_entry->outcomes.back();
    }

    // Handles the lines inside an entry and relies on Directive having checked that m_entry is
    // set. Lines that add outcomes do so in fixture order.
    bool EntryLine(const std::string& word, std::string_view rest) {
        if (word == "result") {
            SOutcome outcome;
            outcome.kind = SOutcome::EKind::Result;
            m_entry->outcomes.push_back(std::move(outcome));
            return true;
        }
        if (word == "column") {
            SOutcome* result = OpenResult();
            if (result == nullptr) {
                return Fail("column outside a result (start one with a 'result' line)");
            }
            // Each row has been checked against the number of columns at its time, so a later
            // column would leave the earlier rows too short.
            if (!result->rows.empty()) {
                return Fail("column after the result's rows");
            }
            return ParseColumn(rest, *result);
        }
        if (word == "row") {
            SOutcome* result = OpenResult();
            if (result == nullptr || result->columns.empty()) {
                return Fail("row before the result's columns");
            }
            return ParseRow(rest, *result);
        }
        if (word == "count") {
            SOutcome outcome;
            if (!ParseNumber(rest, outcome.count)) {
                return Fail("count needs a number of rows");
            }
            m_entry->outcomes.push_back(std::move(outcome));
            return true;
        }
        if (word == "error") {
            SOutcome outcome;
            outcome.kind = SOutcome::EKind::Error;
            if (!ParseDiagnostic(rest, outcome.error)) {
                return false;
            }
            m_entry->outcomes.push_back(std::move(outcome));
            return true;
        }
        if (word == "info") {
            SDiagnostic diagnostic;
            if (!ParseDiagnostic(rest, diagnostic)) {
                return false;
            }
            // An info line joins the latest outcome. When it comes first, a bare outcome is made
            // to hold it, and a result line after it then starts a second outcome.
            if (m_entry->outcomes.empty()) {
                m_entry->outcomes.emplace_back();
            }
            m_entry->outcomes.back().infos.push_back(std::move(diagnostic));
            return true;
        }
        if (word == "sleep") {
            return (ParseNumber(rest, m_entry->sleep_ms) && m_entry->sleep_ms >= 0) || Fail("sleep needs milliseconds");
        }
        if (word == "drop-connection") {
            m_entry->drops_connection = true;
            return rest.empty() || Fail("drop-connection takes nothing after it");
        }
        if (word == "use") {
            if (rest.empty()) {
                return Fail("use needs a database name");
            }
            m_entry->use_database = std::string(rest);
            return true;
        }
        return Fail("unknown word '" + word + "'");
    }

    // <state> <native> [severity=N] [state=N] [line=N] [procedure=NAME] <message>
    bool ParseDiagnostic(std::string_view rest, SDiagnostic& diagnostic) {
        auto [state, after_state] = SplitWord(rest);
        auto [native, text] = SplitWord(after_state);
        // A server's own code, "ORA-00942", stands for SQLSTATE HY000 with
        // that number, and leads the message as the server writes it.
        const std::size_t dash = state.find('-');
        // "ORA-00942 no such table" gives native 942 and the text "ORA-00942: no such table".
        // Without a number after the dash the word goes on to the SQLSTATE test below. This form
        // returns early, so a severity= or line= after the code stays in the message.
        if (dash != std::string_view::npos && dash > 0 && state.size() > dash + 1 &&
            ParseNumber(state.substr(dash + 1), diagnostic.native)) {
            diagnostic.state = "HY000";
            diagnostic.text = std::string(state) + ": " + std::string(Trim(after_state));
            return true;
        }
        if (state.size() != 5) {
            return Fail("a diagnostic starts with a five-character SQLSTATE or a server code (ORA-00942)");
        }
        if (!ParseNumber(native, diagnostic.native)) {
            return Fail("a diagnostic's SQLSTATE is followed by its native error number");
        }
        diagnostic.state = std::string(state);
        while (true) {
            const auto [word, after] = SplitWord(text);
            const std::size_t equals = word.find('=');
            if (equals == std::string_view::npos) {
                break;
            }
            const std::string key = Lower(word.substr(0, equals));
            const std::string_view value = word.substr(equals + 1);
            bool ok = true;
            if (key == "severity") {
                ok = ParseNumber(value, diagnostic.severity);
            } else if (key == "state") {
                ok = ParseNumber(value, diagnostic.message_state);
            } else if (key == "line") {
                ok = ParseNumber(value, diagnostic.line);
            } else if (key == "procedure") {
                diagnostic.procedure = std::string(value);
            } else {
                break;
            }
            if (!ok) {
                return Fail("'" + key + "' needs a number");
            }
            text = after;
        }
        diagnostic.text = std::string(text);
        return true;
    }

    bool ParseLogin(std::string_view rest, std::vector<std::pair<std::string, std::string>>& logins) {
        std::size_t pos = 0;
        SValue user;
        SValue password;
        bool quoted = false;
        // Both calls share `pos`, and && makes the user be read before the password. A bare NULL
        // password is stored as an empty text, just like ''.
        if (NextToken(rest, pos, user, quoted) != ETokenResult::Token ||
            NextToken(rest, pos, password, quoted) != ETokenResult::Token) {
            return Fail("login needs a user and a password ('' for none)");
        }
        logins.emplace_back(user.text, password.text);
        return true;
    }

    bool ParseTable(std::string_view rest) {
        std::size_t pos = 0;
        SValue name;
        bool quoted = false;
        // A bare NULL comes back with its text cleared, so it is refused along with ''. Quotes
        // allow a name with blanks and are not stored.
        if (NextToken(rest, pos, name, quoted) != ETokenResult::Token || name.text.empty()) {
            return Fail("table needs a name");
        }
        m_fixture.tables.push_back(name.text);
        return true;
    }

    // <name> <type>[(size[,digits])|(max)] [not null]
    bool ParseColumn(std::string_view rest, SOutcome& result) {
        std::size_t pos = 0;
        SValue name;
        bool quoted = false;
        // The quoted test lets '' and 'null' through as names, while a bare NULL is refused.
        if (NextToken(rest, pos, name, quoted) != ETokenResult::Token || (name.is_null && !quoted)) {
            return Fail("column needs a name ('' for none)");
        }
        std::string tail = Lower(Trim(rest.substr(pos)));
        bool nullable = true;
        constexpr std::string_view kNotNull = "not null";
        // This suffix must go before the blanks are squeezed out below, which would turn it into
        // "notnull" and glue it to the type.
        if (tail.size() >= kNotNull.size() &&
            tail.compare(tail.size() - kNotNull.size(), kNotNull.size(), kNotNull) == 0) {
            nullable = false;
            tail = std::string(Trim(std::string_view(tail).substr(0, tail.size() - kNotNull.size())));
        }
        // Type names are compared without blanks: "Unsigned Int" becomes "unsignedint", and
        // "decimal (10, 2)" becomes "decimal(10,2)".
        tail.erase(std::remove_if(tail.begin(), tail.end(), IsBlank), tail.end());
        const std::size_t open = tail.find('(');
        // Without a parenthesis `open` is npos and the whole tail is the type.
        const std::string type = tail.substr(0, open);
        const auto found = std::find_if(m_types.begin(), m_types.end(),
                                        [&type](const SColumnType& entry) { return type == entry.name; });
        if (found == m_types.end()) {
            return Fail("unknown column type '" + type + "'");
        }
        SColumn column;
        column.name = name.text;
        column.type_name = type;
        column.sql_type = found->sql_type;
        // Size and digits start with the type table's values, which stay in force unless the
        // parentheses give others.
        column.size = found->size;
        column.digits = found->digits;
        column.nullable = nullable;
        column.is_unsigned = found->is_unsigned;
        column.fixed_scale = found->fixed_scale;
        column.binary = found->binary;
        if (open != std::string::npos) {
            if (tail.back() != ')') {
                return Fail("column type '" + tail + "' lacks its ')'");
            }
            // For "decimal(10,2)" `open` is 7 and the length 13, so the four characters "10,2" are
            // taken, giving size 10 and digits 2.
            const std::string inside = tail.substr(open + 1, tail.size() - open - 2);
            const std::size_t comma = inside.find(',');
            const std::string size = inside.substr(0, comma);
            // A size of "max" is recorded as 0.
            if (size == "max") {
                column.size = 0;
            } else if (!ParseNumber(std::string_view(size), column.size)) {
                return Fail("column size '" + size + "' is no number");
            }
            if (comma != std::string::npos && !ParseNumber(std::string_view(inside).substr(comma + 1), column.digits)) {
                return Fail("column digits in '" + tail + "' are no number");
            }
        }
        result.columns.push_back(std::move(column));
        return true;
    }

    // Works on its own copy of the line, since a quoted value may run over several lines and the
    // text then has to grow.
    bool ParseRow(std::string_view rest, SOutcome& result) {
        std::string text(rest);
        std::vector<SValue> values;
        std::size_t pos = 0;
        const int first_line = m_line_number;
        while (true) {
            SValue value;
            bool quoted = false;
            const ETokenResult got = NextToken(text, pos, value, quoted);
            if (got == ETokenResult::End) {
                break;
            }
            if (got == ETokenResult::OpenQuote) {
                // The quoted value goes on over the line break.
                if (!NextLine()) {
                    // The search for the closing quote has run to the end of the text, so the
                    // count is set back to make the error name the line where the row starts.
                    m_line_number = first_line;
                    return Fail("a quoted value of this row never ends");
                }
                text += '\n';
                text += m_line;
                continue;
            }
            // Makes a quoted value non-null whatever SValue starts with, so '' is an empty text
            // and not NULL.
            if (quoted) {
                value.is_null = false;
            }
            values.push_back(std::move(value));
        }
        if (values.size() != result.columns.size()) {
            return Fail("row has " + std::to_string(values.size()) + " values for " +
                        std::to_string(result.columns.size()) + " columns");
        }
        // Binary values are checked while loading, so a mistyped one is reported with its line.
        // NULL needs no digits.
        for (std::size_t col_idx = 0; col_idx < values.size(); ++col_idx) {
            const SColumn& column = result.columns[col_idx];
            if (column.binary && !values[col_idx].is_null && !IsHexValue(values[col_idx].text)) {
                return Fail("value '" + values[col_idx].text + "' of binary column '" + column.name +
                            "' is not 0x and pairs of hex digits");
            }
        }
        result.rows.push_back(std::move(values));
        return true;
    }

    std::string_view m_text;
    std::span<const SColumnType> m_types;
    SFixture& m_fixture;
    std::string& m_error;
    std::size_t m_pos = 0;
    std::string_view m_line;
    int m_line_number = 0;
    // The last entry (new entries are only ever added after it, replacing
    // this pointer at once).
    SEntry* m_entry = nullptr;
};

} // namespace

// Adds to the fixture without clearing it, so values set beforehand remain unless the text
// replaces them. On false, `error` holds the reason and the fixture may be partly filled.
bool ParseFixture(std::string_view text, std::span<const SColumnType> types, SFixture& fixture, std::string& error) {
    return KParser(text, types, fixture, error).Run();
}

// A run of blanks is only remembered and becomes one space when the next character arrives:
// "SELECT  1\n FROM t" gives "SELECT 1 FROM t". Quotes are not looked at, so blanks inside a
// literal shrink too. Letter case is kept.
std::string NormaliseStatement(std::string_view text) {
    std::string out;
    bool blank = false;
    for (const char ch : Trim(text)) {
        if (IsBlank(ch)) {
            blank = true;
            continue;
        }
        if (blank) {
            out += ' ';
            blank = false;
        }
        out += ch;
    }
    return out;
}

// The first match in fixture order wins, so a narrow entry must stand before a broader one that
// also covers its statement. The comparison is case-sensitive. The pointer leads into
// fixture.entries and is valid while that vector is unchanged.
const SEntry* FindEntry(const SFixture& fixture, const std::string& statement) {
    for (const SEntry& entry : fixture.entries) {
        switch (entry.match) {
        case SEntry::EMatch::Exact:
            if (statement == entry.pattern) {
                return &entry;
            }
            break;
        case SEntry::EMatch::Prefix:
            // The comparison knows no word ends: the prefix "SELECT 1" also matches "SELECT 10". A
            // statement shorter than the prefix does not match.
            if (statement.compare(0, entry.pattern.size(), entry.pattern) == 0) {
                return &entry;
            }
            break;
        case SEntry::EMatch::Regex:
            // regex_match needs the expression to cover the whole statement, so a search for a
            // part needs ".*" around it.
            if (std::regex_match(statement, entry.regex)) {
                return &entry;
            }
            break;
        }
    }
    return nullptr;
}

// ---- Names as the servers read them ------------------------------------------------------------

char FoldLower(char ch) {
    // Folds ASCII letters only, whatever the locale, so the bytes of a UTF-8 name pass unchanged.
    // FoldUpper does the same the other way, and either can be given to SqlTokens.
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

char FoldUpper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

namespace {

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one token. Digits count too, so
// 42 is a word, and 1.5 becomes a word, a symbol and a word.
bool IsWordChar(char ch) {
    const char folded = FoldLower(ch);
    return (folded >= 'a' && folded <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$' ||
           static_cast<unsigned char>(ch) >= 0x80;
}

} // namespace

// `fold` is applied to bare words only, as servers fold unquoted names; delimited names and
// literals keep their case. It is called without a check, so it must not be null.
std::vector<SSqlToken> SqlTokens(std::string_view text, char (*fold)(char)) {
    std::vector<SSqlToken> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char ch = text[pos];
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
            ++pos;
            continue;
        }
        SSqlToken token;
        if (ch == '\'' || ch == '"') {
            token.kind = ch == '"' ? SSqlToken::EKind::Delimited : SSqlToken::EKind::Literal;
            // A doubled quote character stands for one and does not end the token. The quotes
            // themselves are not stored, and a token without a closing quote runs to the end of
            // the text.
            for (++pos; pos < text.size(); ++pos) {
                if (text[pos] == ch && pos + 1 < text.size() && text[pos + 1] == ch) {
                    token.text += ch;
                    ++pos;
                } else if (text[pos] == ch) {
                    ++pos;
                    break;
                } else {
                    token.text += text[pos];
                }
            }
        } else if (IsWordChar(ch)) {
            token.kind = SSqlToken::EKind::Word;
            for (; pos < text.size() && IsWordChar(text[pos]); ++pos) {
                token.text += fold(text[pos]);
            }
        } else {
            // The kind is not set here, so IsSymbol finds these tokens only as long as Symbol is
            // the default kind of SSqlToken.
            token.text = std::string(1, ch);
            ++pos;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// `word` is in lower case; the token's word may be folded either way.
bool IsWord(const std::vector<SSqlToken>& tokens, std::size_t index, std::string_view word) {
    // An index past the end gives false, which lets callers look ahead without checking. The sizes
    // must agree before std::equal, which reads as many characters from the token as `word` has. A
    // quoted "from" is Delimited and so never a keyword.
    if (index >= tokens.size() || tokens[index].kind != SSqlToken::EKind::Word ||
        tokens[index].text.size() != word.size()) {
        return false;
    }
    return std::equal(word.begin(), word.end(), tokens[index].text.begin(),
                      [](char a, char b) { return a == FoldLower(b); });
}

bool IsSymbol(const std::vector<SSqlToken>& tokens, std::size_t index, char symbol) {
    return index < tokens.size() && tokens[index].kind == SSqlToken::EKind::Symbol && tokens[index].text[0] == symbol;
}

bool IsName(const std::vector<SSqlToken>& tokens, std::size_t index) {
    return index < tokens.size() &&
           (tokens[index].kind == SSqlToken::EKind::Word || tokens[index].kind == SSqlToken::EKind::Delimited);
}

// Whether the token at `index` is a keyword after which a table's name
// stands; `subquery` tells whether the innermost parentheses hold a SELECT.
bool NamesTableNext(const std::vector<SSqlToken>& tokens, std::size_t index, bool subquery) {
    // The FROM in EXTRACT(YEAR FROM d) is followed by an expression, not a table. Its parentheses
    // don't start with SELECT, so `subquery` is false there.
    if (IsWord(tokens, index, "from") || IsWord(tokens, index, "join")) {
        return subquery;
    }
    if (IsWord(tokens, index, "into")) {
        return index > 0 && IsWord(tokens, index - 1, "insert");
    }
    if (IsWord(tokens, index, "update")) {
        // Only a leading UPDATE counts, which leaves out the one in SELECT ... FOR UPDATE.
        return index == 0 && !IsWord(tokens, index + 1, "statistics");
    }
    if (IsWord(tokens, index, "truncate")) {
        // In TRUNCATE TABLE t the word TABLE is left to the test below, which finds t after it.
        // Otherwise TABLE itself would be taken for the name.
        return index == 0 && !IsWord(tokens, index + 1, "table");
    }
    if (IsWord(tokens, index, "table") && index > 0) {
        return IsWord(tokens, index - 1, "drop") || IsWord(tokens, index - 1, "alter") ||
               IsWord(tokens, index - 1, "truncate") || IsWord(tokens, index - 1, "lock");
    }
    return false;
}

// The references hold pointers into `tokens`, so the vector must outlive them and stay unchanged.
// The parenthesis stack is kept up to date along the way to tell a subquery's FROM from one inside
// a function call.
std::vector<STableReference> TableReferences(const std::vector<SSqlToken>& tokens) {
    std::vector<STableReference> references;
    std::vector<bool> subqueries; // per open parenthesis: it holds a SELECT
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        if (IsSymbol(tokens, index, '(')) {
            subqueries.push_back(IsWord(tokens, index + 1, "select"));
            continue;
        }
        if (IsSymbol(tokens, index, ')') && !subqueries.empty()) {
            subqueries.pop_back();
            continue;
        }
        // With no open parenthesis the statement itself is the context, and its FROM and JOIN
        // count.
        if (!NamesTableNext(tokens, index, subqueries.empty() || subqueries.back()) || !IsName(tokens, index + 1)) {
            continue;
        }
        // [owner.]name; "database:..." names another database, not read.
        std::size_t name = index + 1;
        if (IsSymbol(tokens, name + 1, ':')) {
            continue;
        }
        STableReference reference;
        // In "from sa.orders" the owner is sa, and `name` moves on two tokens to orders, so the
        // check for a function below looks behind the table's name and not the owner's.
        if (IsSymbol(tokens, name + 1, '.') && IsName(tokens, name + 2)) {
            reference.owner = &tokens[name];
            name += 2;
        }
        if (IsSymbol(tokens, name + 1, '(')) {
            continue; // a function: TABLE(...)
        }
        reference.table = &tokens[name];
        references.push_back(reference);
    }
    return references;
}

} // namespace fake_fixture
