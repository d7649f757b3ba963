/*
 * Reads the backslash lines of a psql script, and COPY ... FROM STDIN statements with their data,
 * for a window that keeps one session. A backslash line is cut into a command name and the
 * arguments PsqlArguments finds after it. RunPsqlCommand asks PsqlRefusal for a reason to stop,
 * taken from the connect check or else the control check; an empty text means the line is skipped
 * with a note. KPsqlConditionals holds state between lines, a stack of open \if blocks, so it must
 * be given the script's lines in order. For COPY, ReadCopyFromStdin separates the target from the
 * data, and CopyDataAsInserts turns its result into batches of INSERT text.
 */
#include "dialects/postgresql/postgresql_client_commands.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "dbaccess/db_command.h"
#include "dialects/postgresql/postgresql_question_marks.h"
#include "dialects/sql_lexer.h"
#include "dialects/statement_effects.h"
#include "dialects/text_source.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

using namespace std::string_view_literals;

constexpr char16_t kBackslash = u'\\';
constexpr int kOctalDigitsMost = 3;
constexpr int kHexDigitsMost = 2;
constexpr int kOctalBase = 8;
constexpr int kHexBase = 16;

// One token of a statement's head, as the lexer reads PostgreSQL text.
struct SHeadToken {
    int kind = TK_END;
    std::size_t start = 0;
    std::size_t end = 0;
    // A view into the reader's own copy of the statement, so it must not outlive the KHeadReader
    // that returned it. The offsets start and end are plain numbers and can be used on the
    // caller's text afterwards.
    std::u16string_view text;
};

// The words, quoted names, literals and signs of a statement's head, one at
// a time, comments passed over.
class KHeadReader {
public:
    explicit KHeadReader(std::u16string_view statement)
        : m_text(statement), m_source(m_text.GetString()), m_handler(PostgreSqlLexRules()) {
        // The lexer is handed pointers to two members, and m_source is built from m_text. The
        // members must therefore stay declared in this order, text first, and a reader should be
        // used where it was constructed, not copied or moved.
        m_lexer.Start(&m_source, &m_handler);
    }

    SHeadToken Next() {
        int kind = m_lexer.NextToken(/*keep_string_text=*/false);
        while (kind == TK_COMMENT) {
            kind = m_lexer.NextToken(/*keep_string_text=*/false);
        }
        SHeadToken token;
        token.kind = kind;
        token.start = static_cast<std::size_t>(m_source.GetTokenStart());
        token.end = static_cast<std::size_t>(m_source.GetPosition());
        // The offsets are unsigned, so an end that is not past the start would wrap to a huge
        // length; such a token gets an empty text instead.
        token.text = m_text.View().substr(token.start, token.end > token.start ? token.end - token.start : 0);
        return token;
    }

private:
    CString m_text;
    CStringSource m_source;
    KLexRulesHandler m_handler;
    KSqlLexer m_lexer;
};

// Compares without regard to case, but refuses strings, quoted names and operators by their kind
// first. A column named "from" in quotes is thus not taken for the keyword FROM.
bool IsHeadWord(const SHeadToken& token, std::u16string_view word) {
    return token.kind != TK_STRING && token.kind != TK_QUOTED_NAME && token.kind != TK_OPERATOR &&
           EqualsNoCaseView(token.text, word);
}

bool EndsStatement(const SHeadToken& token) {
    return token.kind == TK_END || token.kind == TK_SEMICOLON;
}

std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The arguments of a backslash command as psql reads them: separated by
// blanks, '...' and "..." each one argument with its quotes taken off (a
// doubled quote stands for itself).
std::vector<CString> PsqlArguments(std::u16string_view rest) {
    std::vector<CString> arguments;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        if (IsWhiteSpace(rest[pos])) {
            ++pos;
            continue;
        }
        CString argument;
        while (pos < rest.size() && !IsWhiteSpace(rest[pos])) {
            const char16_t ch = rest[pos++];
            if (ch != u'\'' && ch != u'"') {
                argument += ch;
                continue;
            }
            // Inside quotes, blanks and the other kind of quote are ordinary characters. That is
            // how "dbname='my shop'" keeps its inner quotes for ConnectionTextValue to read.
            while (pos < rest.size()) {
                if (rest[pos] != ch) {
                    argument += rest[pos++];
                } else if (pos + 1 < rest.size() && rest[pos + 1] == ch) {
                    argument += ch;
                    pos += 2;
                } else {
                    ++pos;
                    break;
                }
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// "-" (or nothing) keeps what the session has.
CString Kept(const CString& value) {
    return value == u"-" ? CString() : value;
}

// The value of `key` in a "key=value key='value'" connection text.
CString ConnectionTextValue(std::u16string_view text, std::u16string_view key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsWhiteSpace(text[pos])) {
            ++pos;
        }
        const std::size_t equals = text.find(u'=', pos);
        if (equals == std::u16string_view::npos) {
            return CString();
        }
        const std::u16string_view name = Trimmed(text.substr(pos, equals - pos));
        pos = equals + 1;
        while (pos < text.size() && IsWhiteSpace(text[pos])) {
            ++pos;
        }
        CString value;
        if (pos < text.size() && text[pos] == u'\'') {
            for (++pos; pos < text.size() && text[pos] != u'\''; ++pos) {
                // A backslash inside quotes makes the next character literal, so \' does not close
                // the value. The loop then appends the character after the backslash.
                if (text[pos] == u'\\' && pos + 1 < text.size()) {
                    ++pos;
                }
                value += text[pos];
            }
            ++pos;
        } else {
            for (; pos < text.size() && !IsWhiteSpace(text[pos]); ++pos) {
                value += text[pos];
            }
        }
        if (name == key) {
            return value;
        }
    }
    return CString();
}

// A part of a URI with its %XX escapes decoded (as UTF-8 bytes).
CString Decoded(std::u16string_view part) {
    // The range test must come before the cast: U+0141 cut down to a byte would be 0x41, the
    // letter A, and pass for a hex digit.
    const auto hex = [](char16_t ch) { return ch < 0x80 && std::isxdigit(static_cast<unsigned char>(ch)) != 0; };
    std::string bytes;
    std::size_t plain = 0; // start of the text not yet copied
    for (std::size_t pos = 0; pos < part.size(); ++pos) {
        if (part[pos] == u'%' && pos + 2 < part.size() && hex(part[pos + 1]) && hex(part[pos + 2])) {
            bytes += Utf16ToUtf8(part.substr(plain, pos - plain));
            const char digits[] = {static_cast<char>(part[pos + 1]), static_cast<char>(part[pos + 2]), '\0'};
            bytes += static_cast<char>(std::strtol(digits, nullptr, kHexBase));
            pos += 2;
            // For a%20b the escape is found at position 1: "a" is copied, a blank is added, pos
            // moves to 3 and plain to 4, so the final copy starts at "b".
            plain = pos + 1;
        }
    }
    bytes += Utf16ToUtf8(part.substr(std::min(plain, part.size())));
    return CString(Utf8ToUtf16(bytes));
}

// postgresql://[user[:password]@][host][:port][/dbname][?key=value&...]
SPsqlConnect ReadConnectionUri(std::u16string_view uri) {
    SPsqlConnect target;
    uri = uri.substr(uri.find(u"://") + 3);
    // The options go first, so that a slash, an @ or a colon inside them is not mistaken for a
    // separator of the main part.
    const std::size_t query = uri.find(u'?');
    const std::u16string_view options =
        query == std::u16string_view::npos ? std::u16string_view() : uri.substr(query + 1);
    uri = uri.substr(0, query);
    const std::size_t slash = uri.find(u'/');
    if (slash != std::u16string_view::npos) {
        target.database = Decoded(uri.substr(slash + 1));
        uri = uri.substr(0, slash);
    }
    // Searching from the right leaves an unescaped @ in the password on the credentials' side; the
    // user name then ends at the first colon.
    const std::size_t at = uri.rfind(u'@');
    if (at != std::u16string_view::npos) {
        const std::u16string_view credentials = uri.substr(0, at);
        target.user = Decoded(credentials.substr(0, credentials.find(u':')));
        uri = uri.substr(at + 1);
    }
    const std::size_t colon = uri.rfind(u':');
    target.host = CString(uri.substr(0, colon));
    if (colon != std::u16string_view::npos) {
        target.port = CString(uri.substr(colon + 1));
    }
    // Options are applied after the main part and in their written order, so a later setting wins
    // over an earlier one. A piece without an equals sign is a key with an empty value, and keys
    // not listed here are passed over.
    for (std::size_t pos = 0; pos < options.size();) {
        std::size_t end = options.find(u'&', pos);
        end = end == std::u16string_view::npos ? options.size() : end;
        const std::u16string_view pair = options.substr(pos, end - pos);
        const std::size_t equals = pair.find(u'=');
        const std::u16string_view key = pair.substr(0, equals);
        const CString value =
            Decoded(equals == std::u16string_view::npos ? std::u16string_view() : pair.substr(equals + 1));
        if (key == u"dbname"sv) {
            target.database = value;
        } else if (key == u"user"sv) {
            target.user = value;
        } else if (key == u"host"sv || key == u"hostaddr"sv) {
            target.host = value;
        } else if (key == u"port"sv) {
            target.port = value;
        }
        pos = end + 1;
    }
    return target;
}

// A character that is no digit gives 16, which is not below either base, so callers can test "is a
// digit of this base" with one comparison. In base 8 the same test also turns away 8, 9 and the
// letters.
int DigitValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (ch >= u'a' && ch <= u'f') {
        return ch - u'a' + 10;
    }
    if (ch >= u'A' && ch <= u'F') {
        return ch - u'A' + 10;
    }
    return kHexBase;
}

// One backslash escape of COPY's text format, at `pos` just after the
// backslash: its character, with `pos` moved past it.
char16_t DecodeEscape(std::u16string_view field, std::size_t& pos) {
    const char16_t ch = field[pos++];
    switch (ch) {
    case u'b':
        return u'\b';
    case u'f':
        return u'\f';
    case u'n':
        return u'\n';
    case u'r':
        return u'\r';
    case u't':
        return u'\t';
    case u'v':
        return u'\v';
    default:
        break;
    }
    const bool hex = ch == u'x' && pos < field.size() && DigitValue(field[pos]) < kHexBase;
    const bool octal = ch >= u'0' && ch <= u'7';
    if (!hex && !octal) {
        return ch;
    }
    const int base = hex ? kHexBase : kOctalBase;
    // An octal escape has already used its first digit as ch, so at most two more follow, while
    // the x of a hex escape is no digit and leaves two to read. For \101 the value goes 1, 8, 65,
    // the letter A; \x41 goes 0, 4, 65.
    const int most = hex ? kHexDigitsMost : kOctalDigitsMost - 1;
    int value = hex ? 0 : ch - u'0';
    for (int digits = 0; digits < most && pos < field.size() && DigitValue(field[pos]) < base; ++digits) {
        value = value * base + DigitValue(field[pos++]);
    }
    return static_cast<char16_t>(value);
}

// A field of COPY text as an E'...' literal, or NULL for \N.
void AppendField(CString& out, std::u16string_view field) {
    if (field == u"\\N"sv) {
        out += u"NULL";
        return;
    }
    out += u"E'";
    // Each character is first decoded from COPY's escapes and then escaped again for the literal,
    // since the two forms differ: COPY leaves a quote alone, while the literal needs it doubled. A
    // backslash that ends the field has nothing to escape and is kept as a backslash.
    for (std::size_t pos = 0; pos < field.size();) {
        char16_t ch = field[pos++];
        if (ch == kBackslash && pos < field.size()) {
            ch = DecodeEscape(field, pos);
        }
        if (ch == kBackslash) {
            out += u"\\\\";
        } else if (ch == u'\'') {
            out += u"''";
        } else {
            out += ch;
        }
    }
    out += u"'";
}

// Splits at real tab characters before any escape is decoded, so a tab written as \t stays inside
// its field. A line with n tabs gives n + 1 values, and an empty line gives one empty string,
// (E'').
void AppendRow(CString& out, std::u16string_view line) {
    out += u"(";
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find(u'\t', start);
        AppendField(out, line.substr(start, tab == std::u16string_view::npos ? line.size() - start : tab - start));
        if (tab == std::u16string_view::npos) {
            break;
        }
        out += u", ";
        start = tab + 1;
    }
    out += u")";
}

} // namespace

bool IsPsqlCommand(std::u16string_view statement) {
    return !statement.empty() && statement.front() == kBackslash;
}

// No value means the line is not a connect command. A value with empty fields means it is one but
// leaves those parts unchanged, so a bare \c gives a target that is empty throughout.
std::optional<SPsqlConnect> ReadPsqlConnect(std::u16string_view statement) {
    if (!IsPsqlCommand(statement)) {
        return std::nullopt;
    }
    std::size_t end = 1;
    while (end < statement.size() && IsAlphaChar(statement[end])) {
        ++end;
    }
    const std::u16string_view command = statement.substr(1, end - 1);
    if (command != u"c"sv && command != u"connect"sv) {
        return std::nullopt;
    }
    std::vector<CString> arguments = PsqlArguments(statement.substr(end));
    // The option may carry a value, as in -reuse-previous=on, hence the prefix test. It has to be
    // removed before the arguments are read by position, or it would be taken for the database.
    if (!arguments.empty() && arguments.front().View().starts_with(u"-reuse-previous")) {
        arguments.erase(arguments.begin());
    }
    SPsqlConnect target;
    if (arguments.empty()) {
        return target;
    }
    const std::u16string_view first = arguments.front().View();
    // The URI test must come before the test for an equals sign, because a URI with options such
    // as ?user=v contains one too.
    if (first.starts_with(u"postgresql://") || first.starts_with(u"postgres://")) {
        return ReadConnectionUri(first);
    }
    if (first.find(u'=') != std::u16string_view::npos) {
        // A connection text leaves out what it does not set: libpq then takes
        // its defaults, for the database the user's name.
        target.user = ConnectionTextValue(first, u"user");
        target.database = ConnectionTextValue(first, u"dbname");
        if (target.database.IsEmpty()) {
            target.database = target.user.IsEmpty() ? CString(u"(the default database)") : target.user;
        }
        target.host = ConnectionTextValue(first, u"host");
        if (target.host.IsEmpty()) {
            target.host = ConnectionTextValue(first, u"hostaddr");
        }
        target.port = ConnectionTextValue(first, u"port");
        return target;
    }
    // The order of this table is the order of \connect's arguments: database, user, host, port.
    // Arguments past the fourth are ignored.
    CString* const parts[] = {&target.database, &target.user, &target.host, &target.port};
    for (std::size_t index = 0; index < arguments.size() && index < std::size(parts); ++index) {
        *parts[index] = Kept(arguments[index]);
    }
    return target;
}

// Empty both for a line that is no connect command and for a connect that changes nothing. With a
// session on shop as ann, "\c shop" gives an empty text, while "\c - bob" gives "as the user bob".
CString PsqlConnectStopReason(std::u16string_view statement, const CString& session_database,
                              const CString& session_user) {
    const std::optional<SPsqlConnect> target = ReadPsqlConnect(statement);
    if (!target.has_value()) {
        return CString();
    }
    const bool other_database = !target->database.IsEmpty() && target->database != session_database;
    const bool other_user = !target->user.IsEmpty() && target->user != session_user;
    // The session's own host and port are not passed in, so there is nothing to compare with:
    // naming either one counts as another server.
    const bool other_server = !target->host.IsEmpty() || !target->port.IsEmpty();
    if (!other_database && !other_user && !other_server) {
        return CString();
    }
    // "to the server h:p to the database d as the user u", each part only
    // where it differs.
    CString where;
    // The collected words are used twice in the reason, after "The script connects" and after
    // "Connect a window", so each part must read well in both places.
    const auto add = [&where](std::u16string_view words, const CString& value) {
        where += where.IsEmpty() ? u"" : u" ";
        where += words;
        where += value;
    };
    if (other_server) {
        CString server = target->host;
        if (!target->port.IsEmpty()) {
            server += u":";
            server += target->port;
        }
        add(u"to the server ", server);
    }
    if (other_database) {
        add(u"to the database ", target->database);
    }
    if (other_user) {
        add(u"as the user ", target->user);
    }
    CString reason(u"The script connects ");
    reason += where;
    reason += u" (";
    reason += statement;
    reason += u"); this window's session stays on the database ";
    reason += session_database;
    reason += u" as ";
    reason += session_user;
    reason += u", so the script stopped here. Connect a window ";
    reason += where;
    reason += u" and run the rest of the script there.";
    return reason;
}

namespace {

// psql reads a boolean variable's value as a unique prefix of on, off, true,
// false, yes or no, or 1 or 0 (any case); only the values that leave
// ON_ERROR_STOP off change nothing here.
bool IsPsqlOffValue(std::u16string_view value) {
    if (value == u"0"sv) {
        return true;
    }
    CString lower(value);
    lower.MakeLower();
    const std::u16string_view text = lower.View();
    // "o" alone is on or off, and psql refuses it.
    if (text.size() >= 2 && u"off"sv.starts_with(text)) {
        return true;
    }
    return !text.empty() && (u"false"sv.starts_with(text) || u"no"sv.starts_with(text));
}

} // namespace

// An empty result means the line gives no cause to stop. Command names are compared exactly and
// with case, and the underscore belongs to the name so that include_relative is read whole.
CString PsqlControlStopReason(std::u16string_view statement) {
    if (!IsPsqlCommand(statement)) {
        return CString();
    }
    std::size_t end = 1;
    while (end < statement.size() && (IsAlphaChar(statement[end]) || statement[end] == u'_')) {
        ++end;
    }
    const std::u16string_view command = statement.substr(1, end - 1);
    const std::u16string_view line = Trimmed(statement);
    const auto reason = [line](std::u16string_view what) {
        CString text(u"The script's line ");
        text += line;
        text += u" ";
        text += what;
        text += u"; this window does not follow psql's line, so the script stopped there and nothing after it ran.";
        return text;
    };
    if (command == u"if"sv || command == u"elif"sv || command == u"else"sv || command == u"endif"sv) {
        return reason(u"decides which of the statements after it psql runs");
    }
    if (command == u"q"sv || command == u"quit"sv) {
        CString text(u"The script ends at its line ");
        text += line;
        text += u", as psql ends it: nothing after it ran.";
        return text;
    }
    if (command == u"i"sv || command == u"include"sv || command == u"ir"sv || command == u"include_relative"sv) {
        return reason(u"runs the statements of another file, which is not read here");
    }
    if (command == u"set"sv) {
        const std::vector<CString> arguments = PsqlArguments(statement.substr(end));
        // Variable names are case-sensitive, and setting another variable does not stop the
        // script.
        if (arguments.empty() || arguments.front().View() != u"ON_ERROR_STOP"sv) {
            return CString();
        }
        CString value;
        for (std::size_t index = 1; index < arguments.size(); ++index) {
            value += arguments[index];
        }
        if (IsPsqlOffValue(value.View())) {
            return CString();
        }
        return reason(u"makes psql end the script at the first statement that fails, where this window goes on");
    }
    return CString();
}

namespace {

// The backslash command's name ("if" of "\if x") and where its arguments
// start.
std::u16string_view PsqlCommandName(std::u16string_view statement, std::size_t& end) {
    end = 1;
    while (end < statement.size() && (IsAlphaChar(statement[end]) || statement[end] == u'_')) {
        ++end;
    }
    return statement.substr(1, end - 1);
}

// psql's reading of a boolean value; nothing for any other text.
std::optional<bool> PsqlBoolean(std::u16string_view value) {
    if (value == u"1"sv) {
        return true;
    }
    if (value == u"0"sv) {
        return false;
    }
    CString lower(value);
    lower.MakeLower();
    const std::u16string_view text = lower.View();
    if (text.empty()) {
        return std::nullopt;
    }
    // The words true and yes are recognised from their first letter, but on and off need two,
    // because "o" would fit both. Longer text such as "one" is no prefix of a word and gives no
    // value.
    if (u"true"sv.starts_with(text) || u"yes"sv.starts_with(text) || (text.size() >= 2 && u"on"sv.starts_with(text))) {
        return true;
    }
    if (u"false"sv.starts_with(text) || u"no"sv.starts_with(text) || (text.size() >= 2 && u"off"sv.starts_with(text))) {
        return false;
    }
    return std::nullopt;
}

} // namespace

// Tells a line that has nothing to do with ON_ERROR_STOP apart from one that sets it to a value
// psql refuses, so a caller can leave its current setting alone in both cases yet report the
// second.
EPsqlOnErrorStop ReadPsqlOnErrorStop(std::u16string_view statement) {
    if (!IsPsqlCommand(statement)) {
        return EPsqlOnErrorStop::kNotThisLine;
    }
    std::size_t end = 0;
    const std::u16string_view name = PsqlCommandName(statement, end);
    if (name != u"set"sv && name != u"unset"sv) {
        return EPsqlOnErrorStop::kNotThisLine;
    }
    const std::vector<CString> arguments = PsqlArguments(statement.substr(end));
    if (arguments.empty() || arguments.front().View() != u"ON_ERROR_STOP"sv) {
        return EPsqlOnErrorStop::kNotThisLine;
    }
    if (name == u"unset"sv) {
        return EPsqlOnErrorStop::kOff;
    }
    // psql joins the words after the name into the value.
    CString value;
    // The pieces are joined without blanks: "\set ON_ERROR_STOP o n" has the value "on" and turns
    // it on.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        value += arguments[index];
    }
    if (value.IsEmpty()) {
        return EPsqlOnErrorStop::kOn;
    }
    const std::optional<bool> parsed = PsqlBoolean(value.View());
    if (!parsed.has_value()) {
        return EPsqlOnErrorStop::kRefused;
    }
    return *parsed ? EPsqlOnErrorStop::kOn : EPsqlOnErrorStop::kOff;
}

bool KPsqlConditionals::IsConditional(std::u16string_view statement) {
    if (!IsPsqlCommand(statement)) {
        return false;
    }
    std::size_t end = 0;
    const std::u16string_view name = PsqlCommandName(statement, end);
    return name == u"if"sv || name == u"elif"sv || name == u"else"sv || name == u"endif"sv;
}

// Works on the innermost level of the stack. After "\if false" nothing has been taken, so "\elif
// true" makes its branch active and marks the level taken, and a following \else finds it taken
// and is skipped. Each outcome other than NotConditional also writes the note.
KPsqlConditionals::EStep KPsqlConditionals::Take(std::u16string_view statement, CString& note) {
    if (!IsConditional(statement)) {
        return EStep::NotConditional;
    }
    std::size_t end = 0;
    const std::u16string_view name = PsqlCommandName(statement, end);
    const std::u16string_view line = Trimmed(statement);
    const auto stop = [&note, line](std::u16string_view why) {
        note = u"The script's line ";
        note += line;
        note += u" ";
        note += why;
        note += u"; the script stopped there and nothing after it ran.";
        return EStep::Stop;
    };
    // The condition as psql evaluates it, where it does.
    const auto condition = [&](bool& value) {
        const std::vector<CString> arguments = PsqlArguments(statement.substr(end));
        const std::u16string_view rest = Trimmed(statement.substr(end));
        if (arguments.size() != 1 || rest.find_first_of(u":`") != std::u16string_view::npos) {
            return false;
        }
        const std::optional<bool> parsed = PsqlBoolean(arguments.front().View());
        value = parsed.value_or(false);
        return parsed.has_value();
    };
    // Asks Skipping() at the moment of the call, so the branches below must change the stack
    // before they call it. After \endif the note then speaks of the enclosing block.
    const auto followed = [&note, line, this] {
        note = u"Followed the psql line ";
        note += line;
        note += Skipping() ? u": the statements after it are skipped, as psql skips them."
                           : u": the statements after it run, as psql runs them.";
        return EStep::Followed;
    };
    const bool active_now = m_levels.empty() || m_levels.back().active;
    if (name == u"if"sv) {
        SLevel level;
        level.parent_active = active_now;
        // An \if inside a skipped block starts out as taken, so none of its \elif or \else
        // branches can run. Its condition is not evaluated either, and a text that could not be
        // read does no harm there. The level is still pushed, to pair with its own \endif.
        level.taken = !active_now;
        if (active_now) {
            bool value = false;
            if (!condition(value)) {
                return stop(u"has a condition this window cannot evaluate as psql would (only true, false and the "
                            u"other boolean words are followed)");
            }
            level.active = value;
            level.taken = value;
        }
        m_levels.push_back(level);
        return followed();
    }
    if (m_levels.empty()) {
        return stop(u"has no \\if before it, which psql refuses");
    }
    SLevel& level = m_levels.back();
    // Handled before the after_else test, because \endif is the one conditional that may follow an
    // \else. The reference to the level is dead once the level is popped and must not be used
    // after that.
    if (name == u"endif"sv) {
        m_levels.pop_back();
        return followed();
    }
    if (level.after_else) {
        return stop(u"follows the \\else of its \\if, which psql refuses");
    }
    if (name == u"else"sv) {
        level.after_else = true;
        level.active = level.parent_active && !level.taken;
        level.taken = true;
        return followed();
    }
    // \elif: evaluated only where no branch of its \if ran.
    level.active = false;
    if (level.parent_active && !level.taken) {
        bool value = false;
        if (!condition(value)) {
            return stop(u"has a condition this window cannot evaluate as psql would (only true, false and the other "
                        u"boolean words are followed)");
        }
        level.active = value;
        level.taken = value;
    }
    return followed();
}

// Gives no value for anything but COPY ... FROM STDIN, including a COPY that writes out or that
// reads from a file. For "COPY t (a, b) FROM stdin;" the target is "t (a, b)", column list
// included.
std::optional<SPgCopyFromStdin> ReadCopyFromStdin(std::u16string_view statement) {
    KHeadReader reader(statement);
    SHeadToken token = reader.Next();
    if (!IsHeadWord(token, u"COPY")) {
        return std::nullopt;
    }
    const std::size_t target_start = token.end;
    std::size_t target_end = target_start;
    int depth = 0;
    for (token = reader.Next();; token = reader.Next()) {
        if (EndsStatement(token)) {
            return std::nullopt;
        }
        const bool is_operator = token.kind == TK_OPERATOR;
        // FROM counts only outside parentheses: in COPY (SELECT a FROM t) TO ... it stands at
        // depth 1 and is passed over, and the search ends at the end of the statement.
        depth += is_operator && token.text == u"("sv ? 1 : (is_operator && token.text == u")"sv ? -1 : 0);
        if (depth == 0 && IsHeadWord(token, u"FROM")) {
            target_end = token.start;
            break;
        }
    }
    if (!IsHeadWord(reader.Next(), u"STDIN")) {
        return std::nullopt;
    }
    SPgCopyFromStdin copy;
    copy.target = CString(Trimmed(statement.substr(target_start, target_end - target_start)));
    token = reader.Next();
    // True when nothing stands between STDIN and the end of the statement, so that no option can
    // have changed the delimiter, the null mark or the format.
    copy.plain_text = EndsStatement(token);
    while (!EndsStatement(token)) {
        token = reader.Next();
    }
    // The data begins on the line after the one that holds the semicolon. Without a line break
    // there is no data part, and data_follows is left unset; with one, data_follows is set even if
    // no rows come after it.
    const std::size_t line_end = statement.find(u'\n', token.end);
    if (line_end == std::u16string_view::npos) {
        return copy;
    }
    copy.data_follows = true;
    std::u16string_view data = statement.substr(line_end + 1);
    if (data == u"\\."sv || data == u"\\.\r"sv) {
        data = {};
    } else if (data.ends_with(u"\n\\.")) {
        // Removes the end marker but leaves the line break before it, which belongs to the last
        // row. CopyDataAsInserts adds no row for a final line break.
        data.remove_suffix(2);
    } else if (data.ends_with(u"\n\\.\r")) {
        data.remove_suffix(3);
    }
    copy.data = data;
    return copy;
}

std::vector<SPgInsertBatch> CopyDataAsInserts(const SPgCopyFromStdin& copy, bool overriding, std::size_t batch_chars) {
    CString head(u"INSERT INTO ");
    head += copy.target;
    head += overriding ? u" OVERRIDING SYSTEM VALUE VALUES\n" : u" VALUES\n";
    std::vector<SPgInsertBatch> batches;
    SPgInsertBatch batch;
    std::u16string_view data = copy.data;
    while (!data.empty()) {
        const std::size_t end = data.find(u'\n');
        std::u16string_view line = data.substr(0, end);
        data = end == std::u16string_view::npos ? std::u16string_view() : data.substr(end + 1);
        if (line.ends_with(u'\r')) {
            line.remove_suffix(1);
        }
        batch.sql += batch.rows == 0 ? head.View() : std::u16string_view(u",\n");
        AppendRow(batch.sql, line);
        ++batch.rows;
        // The size is tested after a row is added, so a batch can pass the limit by part of a row
        // but is never empty. A limit of 0 gives one row per statement. The fresh batch brings the
        // row count back to zero, which makes the next row start with the head again.
        if (static_cast<std::size_t>(batch.sql.GetLength()) >= batch_chars) {
            batches.push_back(std::move(batch));
            batch = SPgInsertBatch();
        }
    }
    if (batch.rows > 0) {
        batches.push_back(std::move(batch));
    }
    return batches;
}

CString PsqlRefusal(std::u16string_view statement, const CString& session_database, const CString& session_user) {
    CString stop = PsqlConnectStopReason(statement, session_database, session_user);
    return stop.IsEmpty() ? PsqlControlStopReason(statement) : stop;
}

// Returns false when the script has to stop and true when the line was merely skipped; either way
// one message is added. Conditionals get a refusal here, so a caller that follows them with
// KPsqlConditionals must give them to Take instead.
bool RunPsqlCommand(CDbCommand& command, std::u16string_view statement, const CString& session_database,
                    const CString& session_user) {
    // The cursor and messages of the previous statement are cleared before the line is looked at,
    // so they cannot pass for the outcome of this one, even when it is refused.
    command.CloseCursor();
    command.messages.clear();
    const CString stop = PsqlRefusal(statement, session_database, session_user);
    if (!stop.IsEmpty()) {
        command.AddMessage(stop, u"", 1, 0);
        return false;
    }
    CString note(u"Skipped the psql command ");
    note += statement;
    // Line 1 of the statement: the note points at the command it skipped.
    command.AddMessage(note, u"", 0, 1);
    return true;
}
