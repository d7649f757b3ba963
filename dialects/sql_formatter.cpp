#include "dialects/sql_formatter.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>

#include "dialects/keyword_tables.h"
#include "dialects/sql_lexer.h"
#include "dialects/sql_scriptor.h"
#include "foundation/settings.h"
#include "platform/core/text_case.h"

// The layout engine reads the token list with a one-token protocol: Advance
// writes what needs no layout (comments, strings, "." and most operator
// characters) and returns the next token to lay out; Dispatch lays out the
// construct that starts there, consuming at least that token. A layout that
// meets a token belonging to its caller (a clause end, ")" of an outer group,
// ";") hands it back with Unread, so every token is laid out exactly once and
// the walk always moves on.
//
// Nothing decides a line break from the input's own line breaks except the
// place of comments (a comment stays on the line of the token before it, or
// on a line of its own) and the line break after a block comment. The layout
// of a formatted text is thus decided by the same tokens and the same comment
// places, and formatting it again gives it back unchanged.

namespace {

constexpr std::uint32_t kStateCommaList = 0x4;
// Nested layouts deeper than this are written flat (see WriteFlat).
constexpr int kMaxLayoutNesting = 200;

struct SNestingGuard {
    explicit SNestingGuard(int& depth) : m_depth(depth) {
        ++m_depth;
    }
    ~SNestingGuard() {
        --m_depth;
    }
    SNestingGuard(const SNestingGuard&) = delete;
    SNestingGuard& operator=(const SNestingGuard&) = delete;
    int& m_depth;
};

// Puts a layout value (the indent, the state) back as it was when the guard
// was made, on every way out of the layout that changed it; Restore() does it
// early, for the closing word that is written at the outer indent.
template <typename T> class SRestoreGuard {
public:
    explicit SRestoreGuard(T& value) : m_value(value), m_saved(value) {
    }
    ~SRestoreGuard() {
        Restore();
    }
    SRestoreGuard(const SRestoreGuard&) = delete;
    SRestoreGuard& operator=(const SRestoreGuard&) = delete;
    void Restore() const {
        m_value = m_saved;
    }
    T Saved() const {
        return m_saved;
    }

private:
    T& m_value;
    const T m_saved;
};
// Characters per token of typical SQL, for reserving the token list.
constexpr int kCharactersPerToken = 4;

// Emit flags of one token.
constexpr std::uint8_t EMIT_BREAK_BEFORE = 0x1;
constexpr std::uint8_t EMIT_FORCED_BREAK = 0x2;
constexpr std::uint8_t EMIT_BLANK = 0x4;
constexpr std::uint8_t EMIT_INDENT = 0x8;
constexpr std::uint8_t EMIT_INDENT_STEP = 0x10;
constexpr std::uint8_t EMIT_BREAK_AFTER = 0x20;
constexpr std::uint8_t EMIT_KEEP_CASE = 0x80;

constexpr DWORD kLayoutBits =
    KW_BREAK_BEFORE | KW_BLANK_LINE_BEFORE | KW_INDENT | KW_INDENT_STEP | KW_BLOCK_OPEN | KW_BLOCK_CLOSE;

enum LetterCase { CASE_KEEP = 0, CASE_UPPER = 1, CASE_LOWER = 2 };

// Characters that continue a word for the lexer: anything but white space,
// operator characters, quotes and the end. Two of them side by side would be
// read as one word.
bool IsWordCharacter(char16_t ch) {
    if (ch == u'\0' || IsWhiteSpace(ch) || IsOperatorChar(ch)) {
        return false;
    }
    return ch != u'\'' && ch != u'"' && ch != u'[' && ch != u'`';
}

// Writing `next` right after `last` would make the lexer read something
// else: one word out of two, or a comment start.
bool WouldJoin(char16_t last, char16_t next) {
    if (IsWordCharacter(last) && IsWordCharacter(next)) {
        return true;
    }
    if (last == u'-' && next == u'-') {
        return true;
    }
    if (last == u'/' && (next == u'*' || next == u'/')) {
        return true;
    }
    return last == u'*' && next == u'/';
}

// A "[" name the lexer ended at a line feed rather than at its "]": what
// follows on the same line would be read into it. Inside the name "]]" is one
// "]", so a closed name ends in an odd run of "]".
bool IsOpenBracketName(const char16_t* text, int length) {
    if (length <= 0 || text[0] != u'[') {
        return false;
    }
    while (length > 1 && IsWhiteSpace(text[length - 1])) {
        --length;
    }
    int closing = 0;
    while (closing < length - 1 && text[length - 1 - closing] == u']') {
        ++closing;
    }
    return closing % 2 == 0;
}

// The character a punctuation token is laid out as: a client delimiter
// ("//", "$$") is a TK_SEMICOLON and ends a statement as ";" does.
char16_t PunctuationOf(const SFormatterToken& token) {
    return token.kind == TK_SEMICOLON ? u';' : token.text[0];
}

bool IsStatementKind(int kind) {
    switch (kind) {
    case TK_KW_SELECT:
    case TK_KW_UPDATE:
    case TK_KW_INSERT:
    case TK_KW_DELETE:
    case TK_KW_CREATE:
    case TK_KW_ALTER:
    case TK_KW_IF:
    case TK_KW_BEGIN:
    case TK_KW_WHILE:
    case TK_KW_LOOP:
    case TK_KW_DECLARE:
    case TK_KW_ELSIF:
    case TK_KW_ELSE:
    case TK_KW_END:
        return true;
    default:
        return false;
    }
}

bool EqualsNoCase(const SFormatterToken& token, const char16_t* word) {
    const int length = static_cast<int>(std::char_traits<char16_t>::length(word));
    return token.length == length && CompareNoCase(std::u16string_view(token.text, token.length), word) == 0;
}

bool IsJoinWord(const SFormatterToken& token) {
    if (token.kind == TK_KW_JOIN) {
        return true;
    }
    static const char16_t* const kJoinWords[] = {u"INNER", u"LEFT", u"RIGHT", u"FULL", u"CROSS", u"OUTER"};
    return std::any_of(std::begin(kJoinWords), std::end(kJoinWords),
                       [&](const char16_t* word) { return EqualsNoCase(token, word); });
}

// "END@", "END!": END with a script's statement terminator glued to it.
bool IsEndWithTerminator(const SFormatterToken& token) {
    if (token.length < 4 || CompareNoCase(std::u16string_view(token.text, 3), u"END") != 0) {
        return false;
    }
    for (int pos = 3; pos < token.length; ++pos) {
        const char16_t ch = token.text[pos];
        if ((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_' ||
            ch > 0x7F) {
            return false;
        }
    }
    return true;
}

bool IsSetOperator(const SFormatterToken& token) {
    if (token.kind == TK_KW_UNION) {
        return true;
    }
    return EqualsNoCase(token, u"EXCEPT") || EqualsNoCase(token, u"INTERSECT") || EqualsNoCase(token, u"MINUS");
}

} // namespace

DWORD ComposeFormatterOptions(DWORD stored, bool capitalize_keywords, bool capitalize_procedures) {
    DWORD options = stored & ~(FMT_KEYWORDS_UPPER | FMT_FUNCTIONS_UPPER);
    if (capitalize_keywords) {
        options |= FMT_KEYWORDS_UPPER;
    }
    if (capitalize_procedures) {
        options |= FMT_FUNCTIONS_UPPER;
    }
    return options;
}

DWORD ReadFormatterOptions() {
    const auto stored = static_cast<DWORD>(ReadSetting(kScriptingSqlFormatter));
    return ComposeFormatterOptions(stored, ReadSetting(kEditorCapitalizeKeywords) != 0,
                                   ReadSetting(kEditorCapitalizeProcedures) != 0);
}

KSqlFormatter::KSqlFormatter() = default;

bool KSqlFormatter::Format(CSQLScriptor& dialect, const char16_t* text) {
    m_output.Empty();
    m_tokens.RemoveAll();
    if (!text || text[0] == u'\0') {
        return false;
    }
    m_dialect = &dialect;
    m_comment_styles = dialect.GetCommentStyles();
    m_source.SetText(text);
    // One allocation each for the tokens and the output in the usual case:
    // a token every few characters, and an output a little longer than the
    // input (indents).
    const int text_length = static_cast<int>(std::char_traits<char16_t>::length(text));
    m_tokens.Reserve(text_length / kCharactersPerToken + 2);
    m_output.Preallocate(text_length + text_length / 4 + 16);
    KSqlLexer lexer;
    lexer.Start(&m_source, &dialect);
    m_tokens.Add({kFormatterStartKind, text, 0});
    ReadTokens(lexer, text);
    m_tokens.Add({TK_END, u"", 0});

    m_index = 0;
    m_indent = -m_indent_step;
    m_state = 0;
    m_spare = 0;
    m_paren_depth = 0;
    m_begin_depth = 0;
    m_column = 0;
    m_reuse = false;
    m_indent_written = false;
    m_suppress_blank = false;
    m_closed_token = false;
    m_open_name_ends_line = false;
    m_lone_slash = false;
    m_lone_slash_joins_back = false;
    m_separator_written = false;
    m_go_lines = (dialect.GetLexRules() & (SQL_LEX_GO_LINES | SQL_LEX_TERMINATOR_LINES)) != 0;
    m_in_header = false;
    m_nesting = 0;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        Dispatch(dialect);
    }

    ReleaseLoneSlash();
    m_output.TrimRight();
    m_output.TrimLeft();
    if (text[text_length - 1] == u'\n' && !m_output.IsEmpty()) {
        m_output.AppendChar(u'\n');
    }
    m_dialect = nullptr;
    m_source.SetText(nullptr);
    return true;
}

// The client's DELIMITER command changes what ends a statement ("//", "$$").
// Its line becomes one TK_SCRIPT_COMMAND token, written as it stands, and
// each later occurrence of the delimiter one TK_SEMICOLON token, so that the
// layout ends statements there and the delimiter is never taken apart
// ("/ /" would no longer end anything).
void KSqlFormatter::ReadTokens(KSqlLexer& lexer, const char16_t* text) {
    std::u16string_view delimiter;
    constexpr int kMaxPieces = 8;
    SFormatterToken pieces[kMaxPieces];
    // A "/" alone on the first line is a batch separator, as the splitters
    // read it; the lexer checks for one only after a line feed.
    int kind = lexer.CheckLineStart(/*only_slash=*/true);
    if (kind == 0) {
        kind = lexer.NextToken(/*keep_string_text=*/false);
    }
    while (kind != TK_END) {
        SFormatterToken token{kind, text + m_source.GetTokenStart(), m_source.GetTokenLength()};
        const SFormatterToken& previous = m_tokens[m_tokens.GetCount() - 1];
        bool line_start = m_tokens.GetCount() == 1;
        for (const char16_t* ch = previous.text + previous.length; !line_start && ch < token.text; ++ch) {
            line_start = *ch == u'\n';
        }
        if (kind == TK_WORD && line_start && EqualsNoCase(token, u"DELIMITER")) {
            const char16_t* line_end = token.text;
            while (*line_end != u'\0' && *line_end != u'\n') {
                ++line_end;
            }
            while (line_end > token.text && IsWhiteSpace(line_end[-1])) {
                --line_end;
            }
            const char16_t* first = token.text + token.length;
            while (first < line_end && IsWhiteSpace(*first)) {
                ++first;
            }
            const char16_t* last = first;
            while (last < line_end && !IsWhiteSpace(*last)) {
                ++last;
            }
            delimiter = std::u16string_view(first, static_cast<std::size_t>(last - first));
            if (delimiter == u";" || EndsInCommentStart(delimiter)) {
                delimiter = {};
            }
            // A quote or comment opened on the line runs on past its end: the
            // command takes it whole, or its rest would be lost.
            const char16_t* command_end = line_end;
            kind = lexer.NextToken(/*keep_string_text=*/false);
            while (kind != TK_END && text + m_source.GetTokenStart() < line_end) {
                command_end = std::max(command_end, text + m_source.GetTokenStart() + m_source.GetTokenLength());
                kind = lexer.NextToken(/*keep_string_text=*/false);
            }
            m_tokens.Add({TK_SCRIPT_COMMAND, token.text, static_cast<std::int32_t>(command_end - token.text)});
            continue;
        }
        const auto length = static_cast<std::int32_t>(delimiter.size());
        // A "/" line stays a batch separator, whatever the delimiter.
        if (length == 0 || kind == TK_BATCH_SEPARATOR || token.length > length ||
            std::u16string_view(token.text, static_cast<std::size_t>(token.length)) !=
                delimiter.substr(0, token.length)) {
            m_tokens.Add(token);
            kind = lexer.NextToken(/*keep_string_text=*/false);
            continue;
        }
        // The delimiter may be several tokens ("/" "/"): gather them while
        // they stay glued and spell it.
        int count = 0;
        pieces[count++] = token;
        int spelled = token.length;
        kind = lexer.NextToken(/*keep_string_text=*/false);
        while (spelled < length && kind != TK_END && count < kMaxPieces) {
            const SFormatterToken next{kind, text + m_source.GetTokenStart(), m_source.GetTokenLength()};
            if (next.text != token.text + spelled || spelled + next.length > length ||
                std::u16string_view(next.text, static_cast<std::size_t>(next.length)) !=
                    delimiter.substr(static_cast<std::size_t>(spelled), static_cast<std::size_t>(next.length))) {
                break;
            }
            pieces[count++] = next;
            spelled += next.length;
            kind = lexer.NextToken(/*keep_string_text=*/false);
        }
        if (spelled == length) {
            m_tokens.Add({TK_SEMICOLON, token.text, length});
            continue;
        }
        for (int piece = 0; piece < count; ++piece) {
            m_tokens.Add(pieces[piece]);
        }
    }
}

// The layout ends a line after every delimiter: a delimiter that a line end
// turns into a comment start ("--" where "-- " opens a comment) stays the
// tokens the lexer reads.
bool KSqlFormatter::EndsInCommentStart(std::u16string_view delimiter) const {
    const std::u16string probe = std::u16string(delimiter) + u"\n";
    for (std::size_t pos = 0; pos < delimiter.size(); ++pos) {
        if (m_dialect != nullptr && m_dialect->IsCommentStart(probe.c_str() + pos)) {
            return true;
        }
    }
    return false;
}

// ---- Token walking ----------------------------------------------------------------------------------

int KSqlFormatter::Advance() {
    if (m_reuse) {
        m_reuse = false;
        return Current().kind;
    }
    for (;;) {
        if (m_index + 1 < m_tokens.GetCount()) {
            ++m_index;
        }
        const SFormatterToken& token = Current();
        switch (token.kind) {
        case TK_COMMENT:
            WriteComment();
            continue;
        case TK_STRING:
            WriteString();
            continue;
        case TK_WORD:
            if (token.length == 1 && token.text[0] == u'.') {
                // A "." that stood apart in the text (".5", "a .b") keeps a blank before it.
                if (!AdjacentToPrevious(m_index)) {
                    Blank();
                }
                Write(token.text, 1);
                m_closed_token = true;
                continue;
            }
            return token.kind;
        case TK_OPERATOR:
            switch (token.text[0]) {
            case u'!':
            case u'&':
            case u'*':
            case u':':
            case u'<':
            case u'=':
            case u'>':
            case u'|':
                WriteOperatorChar();
                continue;
            default:
                return token.kind;
            }
        default:
            return token.kind;
        }
    }
}

// The token Advance delivers next: the current one again after Unread (a
// layout that ended at a separator hands it back), else the next that is no
// comment. Looking past a token handed back would let a caller take the
// token after it in its place: a "," behind a separator "/" took the "/".
int KSqlFormatter::PeekIndex() const {
    if (m_reuse) {
        return m_index;
    }
    int index = m_index + 1;
    while (index < m_tokens.GetCount() && m_tokens[index].kind == TK_COMMENT) {
        ++index;
    }
    return index;
}

int KSqlFormatter::PeekKind() const {
    const int index = PeekIndex();
    return index < m_tokens.GetCount() ? m_tokens[index].kind : TK_END;
}

const SFormatterToken* KSqlFormatter::Previous() const {
    for (int index = m_index - 1; index > 0; --index) {
        if (m_tokens[index].kind != TK_COMMENT) {
            return &m_tokens[index];
        }
    }
    return nullptr;
}

bool KSqlFormatter::IsCurrentOperator(char16_t ch) const {
    const SFormatterToken& token = Current();
    return token.kind == TK_OPERATOR && token.length == 1 && token.text[0] == ch;
}

bool KSqlFormatter::IsCurrentWord(const char16_t* word) const {
    return EqualsNoCase(Current(), word);
}

bool KSqlFormatter::PeekIsOperator(char16_t ch) const {
    const int index = PeekIndex();
    if (index >= m_tokens.GetCount()) {
        return false;
    }
    const SFormatterToken& token = m_tokens[index];
    return token.kind == TK_OPERATOR && token.length == 1 && token.text[0] == ch;
}

bool KSqlFormatter::AdjacentToPrevious(int index) const {
    if (index <= 1) {
        return false;
    }
    const SFormatterToken& previous = m_tokens[index - 1];
    return previous.text + previous.length == m_tokens[index].text;
}

bool KSqlFormatter::SameLineAsPrevious(int index) const {
    if (index <= 1) {
        return false;
    }
    const SFormatterToken& previous = m_tokens[index - 1];
    const char16_t* end = m_tokens[index].text;
    for (const char16_t* ch = previous.text + previous.length; ch < end; ++ch) {
        if (*ch == u'\n') {
            return false;
        }
    }
    return true;
}

bool KSqlFormatter::LineFeedAfter(int index) const {
    if (index + 1 >= m_tokens.GetCount() || m_tokens[index + 1].kind == TK_END) {
        return false;
    }
    return !SameLineAsPrevious(index + 1);
}

std::uint32_t KSqlFormatter::KeywordFlags(CSQLScriptor& dialect, const SFormatterToken& token) const {
    if (token.length <= 0 || token.length > KW_MAX_LENGTH) {
        return 0;
    }
    const SKeywordInfo* info = dialect.LookupKeyword(token.text, token.length);
    return info ? info->Flags : 0;
}

// ---- Writing ------------------------------------------------------------------------------------------

char16_t KSqlFormatter::LastChar() const {
    const int length = m_output.GetLength();
    return length == 0 ? u'\0' : m_output.GetString()[length - 1];
}

bool KSqlFormatter::EndsWithLineFeed() const {
    return LastChar() == u'\n';
}

// The output's last line holds nothing but blanks (the first line too: a "/"
// alone there is a separator, as ReadTokens reads it).
bool KSqlFormatter::IsAtLineStart() const {
    const char16_t* output = m_output.GetString();
    for (int pos = m_output.GetLength() - 1; pos >= 0; --pos) {
        if (output[pos] != u' ') {
            return output[pos] == u'\n';
        }
    }
    return true;
}

// The line of an operator "/" alone on it must end after all (the text ends,
// a separator or a script command follows): the "/" goes back to the end of
// the line before it, which holds the token it followed.
void KSqlFormatter::ReleaseLoneSlash() {
    if (!m_lone_slash) {
        return;
    }
    m_lone_slash = false;
    if (m_lone_slash_joins_back) {
        m_output.TrimRight();
        JoinLoneSlash();
    }
}

void KSqlFormatter::JoinLoneSlash() {
    const char16_t* output = m_output.GetString();
    int line_feed = m_output.GetLength() - 2;
    while (line_feed >= 0 && output[line_feed] == u' ') {
        --line_feed;
    }
    if (line_feed <= 0 || output[line_feed] != u'\n') {
        return;
    }
    int kept = line_feed;
    while (kept > 0 && IsWhiteSpace(output[kept - 1])) {
        --kept;
    }
    const bool blank = kept > 0 && WouldJoin(output[kept - 1], u'/');
    m_output.Delete(kept, m_output.GetLength() - kept);
    m_output += blank ? u" /" : u"/";
}

// The current token is the word DELIMITER that the text did not have at the
// start of a line (so not a script command), and the line before it can take
// it: no comment or open "[" name ends it.
bool KSqlFormatter::IsPlainDelimiterWord(const char16_t* text, int length) const {
    const SFormatterToken& token = Current();
    // The text written may be the token in another case.
    if (token.kind != TK_WORD || token.length != length || m_index <= 1 || !EqualsNoCase(token, u"DELIMITER") ||
        CompareNoCase(std::u16string_view(text, static_cast<std::size_t>(length)), u"DELIMITER") != 0) {
        return false;
    }
    const SFormatterToken& previous = m_tokens[m_index - 1];
    return previous.kind != TK_COMMENT && !IsOpenBracketName(previous.text, previous.length);
}

// The current token is the word "go" that the text did not have as a
// batch separator ("go;", "x; go", "go x"), in a dialect whose lexer reads a
// line that begins with it as one, and nothing before it ends in a comment
// or an open "[" name that would take it.
bool KSqlFormatter::IsPlainGoWord(const char16_t* text, int length) const {
    const SFormatterToken& token = Current();
    // The text written may be the token in another case.
    if (!m_go_lines || token.kind != TK_WORD || token.length != 2 || length != 2 || m_index <= 1 ||
        !EqualsNoCase(token, u"GO") || CompareNoCase(std::u16string_view(text, 2), u"GO") != 0) {
        return false;
    }
    const SFormatterToken& previous = m_tokens[m_index - 1];
    return previous.kind != TK_COMMENT && !IsOpenBracketName(previous.text, previous.length);
}

void KSqlFormatter::Write(const char16_t* text, int length) {
    if (length <= 0) {
        return;
    }
    if (m_open_name_ends_line) {
        m_open_name_ends_line = false;
        NewLine(/*forced=*/false);
    }
    if ((IsPlainDelimiterWord(text, length) || IsPlainGoWord(text, length)) && IsAtLineStart()) {
        // At the start of a line the word would begin a script command, or
        // "go" a batch separator line once nothing follows it there.
        m_output.TrimRight();
        if (!m_output.IsEmpty()) {
            m_output.AppendChar(u' ');
        }
    }
    const bool line_start = IsAtLineStart();
    if (EndsWithLineFeed() && !m_indent_written) {
        WriteIndentStep();
    }
    const char16_t last = LastChar();
    // After a string, a quoted name or a lone "." the lexer starts a new
    // token whatever follows, except that a quote right after a quote of the
    // same kind would read as a doubled quote.
    const bool joins =
        m_closed_token ? last == text[0] && (last == u'\'' || last == u'"' || last == u'`') : WouldJoin(last, text[0]);
    if (joins) {
        m_output.AppendChar(u' ');
        ++m_column;
    }
    m_output.Append(text, length);
    m_separator_written = false;
    m_closed_token = false;
    m_indent_written = false;
    m_suppress_blank = false;
    m_open_name_ends_line = IsOpenBracketName(text, length);
    m_lone_slash = line_start && length == 1 && text[0] == u'/' && Current().kind != TK_BATCH_SEPARATOR;
    if (m_lone_slash) {
        const SFormatterToken& previous = m_tokens[m_index > 0 ? m_index - 1 : 0];
        m_lone_slash_joins_back =
            m_index > 1 && previous.kind != TK_COMMENT && !IsOpenBracketName(previous.text, previous.length);
    }
    for (int pos = length - 1; pos >= 0; --pos) {
        if (text[pos] == u'\n') {
            m_column = length - 1 - pos;
            return;
        }
    }
    m_column += length;
}

void KSqlFormatter::WriteCased(const SFormatterToken& token, int letter_case) {
    constexpr int kCaseBuffer = 64;
    if (letter_case == CASE_KEEP || token.length > kCaseBuffer) {
        Write(token.text, token.length);
        return;
    }
    char16_t buffer[kCaseBuffer];
    std::copy(token.text, token.text + token.length, buffer);
    if (letter_case == CASE_UPPER) {
        MakeUpperInPlace(buffer, static_cast<std::size_t>(token.length));
    } else {
        MakeLowerInPlace(buffer, static_cast<std::size_t>(token.length));
    }
    Write(buffer, token.length);
}

// The output's last line holds only "go" and perhaps a count: it would
// read back as a batch separator line.
bool KSqlFormatter::LastLineReadsAsGo() const {
    const char16_t* text = m_output.GetString();
    int end = m_output.GetLength();
    while (end > 0 && text[end - 1] == u' ') {
        --end;
    }
    int start = end;
    while (start > 0 && text[start - 1] != u'\n') {
        --start;
    }
    while (start < end && IsWhiteSpace(text[start])) {
        ++start;
    }
    if (end - start < 2 || (text[start] != u'g' && text[start] != u'G') ||
        (text[start + 1] != u'o' && text[start + 1] != u'O')) {
        return false;
    }
    int pos = start + 2;
    if (pos < end && !IsWhiteSpace(text[pos])) {
        return false;
    }
    while (pos < end && IsWhiteSpace(text[pos])) {
        ++pos;
    }
    while (pos < end && text[pos] >= u'0' && text[pos] <= u'9') {
        ++pos;
    }
    return pos == end;
}

void KSqlFormatter::NewLine(bool forced) {
    if (m_go_lines && !m_separator_written && LastLineReadsAsGo()) {
        // The word "go" (not a separator: "go;" or "go x" in the input) must
        // not be left alone on its line, where it would become one: what
        // follows stays on its line.
        if (LastChar() != u' ') {
            m_output.AppendChar(u' ');
            ++m_column;
        }
        return;
    }
    if (m_lone_slash) {
        // A line holding only "/" is a batch separator: what follows the
        // operator stays on its line.
        if (LastChar() != u' ') {
            m_output.AppendChar(u' ');
            ++m_column;
        }
        return;
    }
    m_output.TrimRight(u' ');
    m_indent_written = false;
    m_column = 0;
    if (m_output.IsEmpty()) {
        return;
    }
    if (!forced && EndsWithLineFeed()) {
        return;
    }
    // Never more than one blank line in a row.
    const int length = m_output.GetLength();
    if (length >= 2 && m_output.GetString()[length - 1] == u'\n' && m_output.GetString()[length - 2] == u'\n') {
        return;
    }
    m_output.AppendChar(u'\n');
}

void KSqlFormatter::BlankLine() {
    NewLine(/*forced=*/false);
    NewLine(/*forced=*/true);
}

void KSqlFormatter::Blank() {
    if (m_suppress_blank) {
        m_suppress_blank = false;
        return;
    }
    const char16_t last = LastChar();
    if (last == u'\0') {
        return;
    }
    if (last == u'\n') {
        if (!m_indent_written) {
            WriteIndentStep();
        }
        return;
    }
    if (last == u',' && !BlankAfterComma()) {
        return;
    }
    switch (last) {
    case u' ':
    case u'&':
    case u'(':
    case u'-':
    case u'.':
        return;
    case u'<':
    case u'=':
    case u'>':
    case u'|':
        if ((m_options & FMT_OPERATORS_SPACED) == 0) {
            return;
        }
        break;
    default:
        break;
    }
    m_output.AppendChar(u' ');
    ++m_column;
}

// "A,B,C" and "A ,B ,C" keep the next item against its comma; with no
// comma choice at all the blank after it stays, as it always was.
bool KSqlFormatter::BlankAfterComma() const {
    if ((m_options & (FMT_BLANK_AFTER_COMMA | FMT_BLANKS_AROUND_COMMA)) != 0) {
        return true;
    }
    return (m_options & (FMT_COMMAS_TIGHT | FMT_BLANK_BEFORE_COMMA)) == 0;
}

void KSqlFormatter::WriteIndent() {
    if (!EndsWithLineFeed()) {
        Blank();
        return;
    }
    const int width = std::max(m_indent, 0);
    if (width > 0) {
        m_output += CString(u' ', width);
    }
    m_column = width;
    m_indent_written = true;
}

void KSqlFormatter::WriteIndentStep() {
    if (!EndsWithLineFeed()) {
        Blank();
        return;
    }
    const int width = m_indent < 0 ? 0 : m_indent + m_indent_step;
    if (width > 0) {
        m_output += CString(u' ', width);
    }
    m_column = width;
    m_indent_written = true;
}

// A comment keeps its place: on the line of the token before it, or on a line
// of its own. A line comment always ends its line.
void KSqlFormatter::WriteComment() {
    const SFormatterToken& token = Current();
    int length = token.length;
    while (length > 0 && IsWhiteSpace(token.text[length - 1])) {
        --length;
    }
    const bool block = length >= 2 && token.text[0] == u'/' && token.text[1] == u'*';
    const bool same_line = SameLineAsPrevious(m_index);
    if (same_line && !block) {
        m_output.TrimRight();
        m_indent_written = false;
        if (!m_output.IsEmpty()) {
            m_output.AppendChar(u' ');
        }
    } else if (same_line) {
        Blank();
    } else {
        NewLine(/*forced=*/false);
        Blank();
    }
    Write(token.text, length);
    if (!block || LineFeedAfter(m_index)) {
        NewLine(/*forced=*/false);
    }
}

// A string glued to the token before it (N'..', E'..', X'..', U&'..', a
// qualifier's ".") stays glued.
void KSqlFormatter::WriteString() {
    const SFormatterToken& token = Current();
    const SFormatterToken* previous = m_index > 1 ? &m_tokens[m_index - 1] : nullptr;
    const bool glued = AdjacentToPrevious(m_index) && (previous->kind == TK_WORD || previous->kind == TK_STRING ||
                                                       (previous->kind == TK_OPERATOR && previous->text[0] == u'&'));
    if (glued && previous->kind == TK_STRING) {
        // Two strings that touched ('it''s' read as 'it' and 's' by some
        // dialects) touch again: a blank between them would make two literals.
        m_output.Append(token.text, token.length);
        m_column += token.length;
        m_closed_token = true;
        return;
    }
    const bool after_dot = previous && previous->length > 0 && previous->text[previous->length - 1] == u'.';
    if (!glued && !after_dot) {
        Blank();
    }
    Write(token.text, token.length);
    m_closed_token = true;
}

// The operator characters Advance writes itself, with the second character of
// a two-character operator.
void KSqlFormatter::WriteOperatorChar() {
    static const char16_t* const kPairs[] = {u"==", u"!=", u"<>", u"<=", u">=", u"!>", u"!<",
                                             u"||", u":=", u"=>", u"*=", u"=*", u"::"};
    const SFormatterToken& token = Current();
    const SFormatterToken* previous = Previous();
    const bool glued_prefix = token.text[0] == u'&' && AdjacentToPrevious(m_index) &&
                              m_index + 1 < m_tokens.GetCount() && m_tokens[m_index + 1].kind == TK_STRING &&
                              AdjacentToPrevious(m_index + 1);
    const bool after_dot = previous && previous->length > 0 && previous->text[previous->length - 1] == u'.';
    const bool after_select = previous && previous->kind == TK_KW_SELECT && token.text[0] == u'*';
    if (((m_options & FMT_OPERATORS_SPACED) != 0 || after_select) && !glued_prefix && !after_dot) {
        Blank();
    }
    Write(token.text, 1);
    if (m_index + 1 >= m_tokens.GetCount()) {
        return;
    }
    const SFormatterToken& next = m_tokens[m_index + 1];
    if (next.kind != TK_OPERATOR || !AdjacentToPrevious(m_index + 1)) {
        return;
    }
    const char16_t pair[2] = {token.text[0], next.text[0]};
    for (const char16_t* candidate : kPairs) {
        if (candidate[0] == pair[0] && candidate[1] == pair[1]) {
            ++m_index;
            Write(next.text, 1);
            return;
        }
    }
}

// IF EXISTS and IF NOT EXISTS of DROP and CREATE statements, and the IF
// function: no block.
bool KSqlFormatter::IsConditionalClause() const {
    if (PeekIsOperator(u'(') && AdjacentToPrevious(m_index + 1)) {
        const SFormatterToken* previous = Previous();
        return previous && previous->kind != TK_SEMICOLON && !IsStatementKind(previous->kind) &&
               previous->kind != TK_KW_THEN;
    }
    const int next = m_index + 1;
    if (next >= m_tokens.GetCount() ||
        !(EqualsNoCase(m_tokens[next], u"EXISTS") || EqualsNoCase(m_tokens[next], u"NOT"))) {
        return false;
    }
    const SFormatterToken* previous = Previous();
    if (!previous) {
        return false;
    }
    switch (previous->kind) {
    case TK_KW_TABLE:
    case TK_KW_VIEW:
    case TK_OBJECT_KIND:
    case TK_KW_FUNCTION:
    case TK_KW_PROCEDURE:
    case TK_KW_PROC:
    case TK_KW_PACKAGE:
    case TK_KW_TRIGGER:
    case TK_WORD:
        return true;
    default:
        return false;
    }
}

bool KSqlFormatter::IsInnerBlockEnd() const {
    const int next = m_index + 1;
    if (next >= m_tokens.GetCount()) {
        return false;
    }
    const SFormatterToken& token = m_tokens[next];
    if (token.kind == TK_KW_WHILE || token.kind == TK_KW_REPEAT || token.kind == TK_KW_FOR ||
        token.kind == TK_KW_LOOP || token.kind == TK_KW_IF) {
        return true;
    }
    return EqualsNoCase(token, u"REPEAT");
}

// The token ends an operand: a name, a number, a string, ")" or END (of CASE).
bool KSqlFormatter::IsOperandEnd(const SFormatterToken* token) const {
    if (!token) {
        return false;
    }
    switch (token->kind) {
    case TK_WORD:
        if (m_dialect && (KeywordFlags(*m_dialect, *token) & KW_ENDS_CLAUSE) != 0) {
            return false; // RETURN -1
        }
        return !(token->length == 1 && token->text[0] == u'.');
    case TK_QUOTED_NAME:
    case TK_STRING:
    case TK_KW_END:
    case TK_VAR:
    case TK_VARIABLE:
        return true;
    case TK_OPERATOR:
        return token->text[0] == u')';
    default:
        return false;
    }
}

// The "+" or "-" of a number's exponent, as written: "1e" "-" "5" side by side.
bool KSqlFormatter::IsExponentSign() const {
    if (m_index < 2 || m_index + 1 >= m_tokens.GetCount() || !AdjacentToPrevious(m_index) ||
        !AdjacentToPrevious(m_index + 1)) {
        return false;
    }
    const SFormatterToken& mantissa = m_tokens[m_index - 1];
    const SFormatterToken& exponent = m_tokens[m_index + 1];
    const auto is_digit = [](char16_t ch) { return ch >= u'0' && ch <= u'9'; };
    const char16_t last = mantissa.text[mantissa.length - 1];
    return mantissa.kind == TK_WORD && exponent.kind == TK_WORD && mantissa.length >= 2 &&
           (is_digit(mantissa.text[0]) || mantissa.text[0] == u'.') && (last == u'e' || last == u'E') &&
           is_digit(exponent.text[0]);
}

// The word after a glued "%" (TYPE, ROWTYPE, FOUND): a name that no layout
// breaks a line before, so the two stay together on every formatting.
bool KSqlFormatter::IsAttributeSuffix(const SFormatterToken& token) const {
    if (token.kind != TK_WORD && token.kind != TK_OBJECT_KIND && token.kind != TK_QUOTED_NAME) {
        return false;
    }
    constexpr std::uint32_t kLayoutFlags =
        KW_BREAK_BEFORE | KW_BLANK_LINE_BEFORE | KW_BREAK_AFTER | KW_CLAUSE | KW_BLOCK_OPEN | KW_BLOCK_CLOSE;
    return m_dialect == nullptr || (KeywordFlags(*m_dialect, token) & kLayoutFlags) == 0;
}

bool KSqlFormatter::IsOperandStart(const SFormatterToken& token) const {
    switch (token.kind) {
    case TK_WORD:
    case TK_QUOTED_NAME:
    case TK_STRING:
    case TK_KW_CASE:
    case TK_VAR:
    case TK_VARIABLE:
        return true;
    case TK_OPERATOR:
        return token.text[0] == u'(';
    default:
        return token.kind >= TK_OBJECT_KIND && token.kind <= TK_LAST_KEYWORD;
    }
}

// A statement word that is part of another statement: GRANT SELECT, BEFORE
// UPDATE, ON CONFLICT DO UPDATE, ON DUPLICATE KEY UPDATE, FOR UPDATE.
bool KSqlFormatter::IsEmbeddedStatementWord() const {
    const int kind = Current().kind;
    if (kind == TK_KW_SET) {
        const SFormatterToken* previous = Previous();
        return previous && EqualsNoCase(*previous, u"CHARACTER");
    }
    if (kind != TK_KW_SELECT && kind != TK_KW_UPDATE && kind != TK_KW_INSERT && kind != TK_KW_DELETE) {
        return false;
    }
    const SFormatterToken* previous = Previous();
    if (!previous) {
        return false;
    }
    if (previous->kind == TK_OPERATOR && previous->text[0] == u',') {
        return kind != TK_KW_SELECT && m_paren_depth == 0 && m_in_header;
    }
    if (previous->kind == TK_KW_DO || previous->kind == TK_KW_FOR || previous->kind == TK_KW_OR) {
        return true;
    }
    static const char16_t* const kBefore[] = {u"KEY",     u"BEFORE", u"AFTER",  u"OF",
                                              u"INSTEAD", u"GRANT",  u"REVOKE", u"DENY"};
    return std::any_of(std::begin(kBefore), std::end(kBefore),
                       [&](const char16_t* word) { return EqualsNoCase(*previous, word); });
}

bool KSqlFormatter::IsPlainStatementWord() const {
    static const char16_t* const kWords[] = {u"GRANT", u"REVOKE", u"DENY", u"COMMENT"};
    return Current().kind == TK_WORD &&
           std::any_of(std::begin(kWords), std::end(kWords), [&](const char16_t* word) { return IsCurrentWord(word); });
}

// A statement written on one line: its words up to ";", a separator or the end.
void KSqlFormatter::LayoutInlineStatement(CSQLScriptor& dialect) {
    EmitWord(dialect);
    m_in_header = true;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_SEMICOLON || kind == TK_BATCH_SEPARATOR) {
            break;
        }
        Inline(dialect);
    }
    m_in_header = false;
    Unread();
}

// Beyond kMaxLayoutNesting constructs inside each other (a script with
// thousands of unclosed "(") tokens are written on the line without nested
// layouts, so the layout never runs out of stack.
void KSqlFormatter::WriteFlat(CSQLScriptor& dialect) {
    const SFormatterToken& token = Current();
    if (token.kind == TK_OPERATOR || token.kind == TK_SEMICOLON) {
        Punctuation(PunctuationOf(token), ListKind::None);
        return;
    }
    if (token.kind == TK_BATCH_SEPARATOR) {
        LayoutBatchSeparator();
        return;
    }
    EmitToken(dialect, EMIT_BLANK);
}

// ---- Layout -------------------------------------------------------------------------------------------

void KSqlFormatter::Dispatch(CSQLScriptor& dialect) {
    const SFormatterToken& token = Current();
    if (m_nesting >= kMaxLayoutNesting) {
        WriteFlat(dialect);
        return;
    }
    const SNestingGuard guard(m_nesting);
    if (IsEmbeddedStatementWord()) {
        EmitToken(dialect, EMIT_BLANK);
        return;
    }
    if (IsPlainStatementWord()) {
        LayoutInlineStatement(dialect);
        return;
    }
    if (token.kind == TK_WORD && IsCurrentWord(u"MERGE")) {
        LayoutDml(dialect);
        return;
    }
    switch (token.kind) {
    case TK_BATCH_SEPARATOR:
        LayoutBatchSeparator();
        return;
    case TK_SCRIPT_COMMAND:
        WriteScriptCommand();
        return;
    case TK_OPERATOR:
    case TK_SEMICOLON:
        Punctuation(PunctuationOf(token), ListKind::None);
        return;
    case TK_KW_SELECT:
        LayoutSelect(dialect);
        return;
    case TK_KW_UPDATE:
    case TK_KW_INSERT:
    case TK_KW_DELETE:
        LayoutDml(dialect);
        return;
    case TK_KW_CREATE:
    case TK_KW_ALTER:
    case TK_KW_REPLACE:
        LayoutCreate(dialect);
        return;
    case TK_KW_IF:
        if (IsConditionalClause()) {
            EmitWord(dialect);
            return;
        }
        LayoutIf(dialect);
        return;
    case TK_KW_LOOP:
        LayoutIf(dialect);
        return;
    case TK_KW_BEGIN:
        LayoutBegin(dialect);
        return;
    case TK_KW_WITH:
        if (IsOperandEnd(Previous())) {
            // START WITH, WITH (NOLOCK), WITH CHECK: no common table expressions.
            EmitWord(dialect);
            return;
        }
        LayoutWith(dialect);
        return;
    case TK_KW_FUNCTION:
    case TK_KW_PROCEDURE:
    case TK_KW_MACRO:
        LayoutRoutine(dialect);
        return;
    case TK_KW_PROC:
        if (dialect.IsProcedureKeyword(TK_KW_PROC)) {
            LayoutRoutine(dialect);
            return;
        }
        EmitWord(dialect);
        return;
    case TK_KW_WHILE:
        LayoutWhile(dialect);
        return;
    case TK_KW_CASE:
        LayoutCase(dialect);
        return;
    default:
        EmitWord(dialect);
        return;
    }
}

// BETWEEN's AND stays on the line; the AND and OR of a condition break
// before or after as the options say.
void KSqlFormatter::EmitConditionWord(CSQLScriptor& dialect, int kind, bool in_condition, bool& between_pending) {
    if (kind == TK_KW_BETWEEN) {
        EmitToken(dialect, EMIT_BLANK);
        between_pending = true;
        return;
    }
    if (kind == TK_KW_AND && between_pending) {
        between_pending = false;
        EmitToken(dialect, EMIT_BLANK);
        return;
    }
    if (in_condition && (m_options & FMT_BEFORE_AND_OR) != 0) {
        EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
    } else {
        EmitToken(dialect, EMIT_BLANK);
    }
    if (in_condition && (m_options & FMT_AFTER_AND_OR) != 0) {
        NewLine(/*forced=*/false);
    }
}

// A script command (DELIMITER) is read only at the start of a line: it keeps
// a line of its own, whichever layout meets it.
void KSqlFormatter::WriteScriptCommand() {
    const SFormatterToken& token = Current();
    ReleaseLoneSlash();
    NewLine(/*forced=*/false);
    m_indent_written = true;
    Write(token.text, token.length);
    NewLine(/*forced=*/false);
}

void KSqlFormatter::EmitToken(CSQLScriptor& dialect, std::uint8_t flags) {
    const SFormatterToken& token = Current();
    if (token.kind == TK_OPERATOR || token.kind == TK_SEMICOLON) {
        Punctuation(PunctuationOf(token), ListKind::None);
        return;
    }
    if (token.kind == TK_SCRIPT_COMMAND) {
        WriteScriptCommand();
        return;
    }
    if ((flags & EMIT_FORCED_BREAK) != 0) {
        BlankLine();
    } else if ((flags & EMIT_BREAK_BEFORE) != 0) {
        NewLine(/*forced=*/false);
    }
    if ((flags & EMIT_INDENT) != 0) {
        WriteIndent();
    } else if ((flags & EMIT_INDENT_STEP) != 0) {
        WriteIndentStep();
    }
    // A cast written against its value ('c'::text, x::int) stays against it.
    const bool glued_cast = token.kind == TK_WORD && token.length > 2 && token.text[0] == u':' &&
                            token.text[1] == u':' && AdjacentToPrevious(m_index);
    if ((flags & EMIT_BLANK) != 0 && !glued_cast) {
        Blank();
    }
    const std::uint32_t keyword = KeywordFlags(dialect, token);
    const bool clause_break = (keyword & KW_CLAUSE) != 0 && (m_options & FMT_AFTER_SELECT) != 0;
    if (clause_break) {
        NewLine(/*forced=*/false);
    }
    int letter_case = CASE_KEEP;
    // Only a plain word and the lexer's keyword kinds change case. VAR and
    // VARIABLE, which the lexer reads as kinds of their own (a statement's
    // first word in some dialects), keep the case they were written in, even
    // where the dialect lists the word as a function: the reader of the text
    // tells them by their kind, and a second formatting must read the same.
    const bool casable = token.kind == TK_WORD || (token.kind >= TK_OBJECT_KIND && token.kind <= TK_LAST_KEYWORD);
    if ((flags & EMIT_KEEP_CASE) == 0 && (keyword & KW_NEVER_CAPITALISE) == 0 && casable) {
        if ((keyword & KW_FUNCTION) != 0 && PeekIsOperator(u'(')) {
            letter_case = (m_options & FMT_FUNCTIONS_UPPER) != 0 ? CASE_UPPER : CASE_LOWER;
        } else if ((keyword & KW_RESERVED) != 0 || (token.kind >= TK_OBJECT_KIND && token.kind <= TK_LAST_KEYWORD)) {
            letter_case = (m_options & FMT_KEYWORDS_UPPER) != 0 ? CASE_UPPER : CASE_LOWER;
        }
    }
    WriteCased(token, letter_case);
    m_closed_token = token.kind == TK_QUOTED_NAME;
    if (clause_break) {
        NewLine(/*forced=*/false);
    }
    if ((flags & EMIT_BREAK_AFTER) != 0) {
        NewLine(/*forced=*/false);
    }
}

void KSqlFormatter::EmitWord(CSQLScriptor& dialect) {
    std::uint32_t keyword = KeywordFlags(dialect, Current());
    if (IsSetOperator(Current())) {
        keyword |= KW_SET_OPERATOR;
    }
    if ((keyword & kLayoutBits) == 0 || (m_state & kStateCommaList) != 0) {
        EmitToken(dialect, EMIT_BLANK);
        return;
    }
    if ((keyword & KW_BLANK_LINE_BEFORE) != 0) {
        BlankLine();
    } else if ((keyword & KW_BREAK_BEFORE) != 0) {
        NewLine(/*forced=*/false);
    }
    if ((keyword & KW_BLOCK_CLOSE) != 0) {
        m_indent = std::max(m_indent - m_indent_step, -m_indent_step);
        WriteIndentStep();
    } else if ((keyword & KW_INDENT) != 0) {
        WriteIndent();
    } else if ((keyword & (KW_INDENT_STEP | KW_BLOCK_OPEN)) != 0) {
        WriteIndentStep();
    } else {
        Blank();
    }
    EmitToken(dialect, 0);
    if (IsSetOperator(Current()) && m_index + 1 < m_tokens.GetCount() &&
        (EqualsNoCase(m_tokens[m_index + 1], u"ALL") || EqualsNoCase(m_tokens[m_index + 1], u"DISTINCT"))) {
        Advance();
        EmitToken(dialect, EMIT_BLANK);
    }
    if ((keyword & KW_BREAK_AFTER) != 0) {
        NewLine(/*forced=*/false);
    }
    if ((keyword & KW_BLOCK_OPEN) != 0) {
        m_indent += m_indent_step;
        NewLine(/*forced=*/false);
    }
}

void KSqlFormatter::Punctuation(char16_t ch, ListKind list) {
    const SFormatterToken* previous = Previous();
    const bool after_dot = previous && previous->length > 0 && previous->text[previous->length - 1] == u'.';
    const SFormatterToken& token = Current();
    switch (ch) {
    case u'(': {
        // "IF(" reads as the IF function (or a condition) only while the two
        // touch, and "IF (" as the statement: the next formatting must read
        // the same, so the blank stays as written.
        if (previous && previous->kind == TK_KW_IF) {
            if (!AdjacentToPrevious(m_index)) {
                Blank();
            }
        } else if ((m_options & (FMT_BLANK_BEFORE_PAREN | FMT_BLANKS_AROUND_PARENS)) != 0 && !after_dot) {
            Blank();
        }
        Write(token.text, 1);
        if ((m_options & (FMT_BLANKS_INSIDE_PARENS | FMT_BLANKS_AROUND_PARENS)) != 0) {
            m_output.AppendChar(u' ');
            ++m_column;
        }
        ++m_paren_depth;
        return;
    }
    case u')':
        if ((m_options & (FMT_BLANKS_INSIDE_PARENS | FMT_BLANKS_AROUND_PARENS)) != 0) {
            Blank();
        }
        Write(token.text, 1);
        m_paren_depth = std::max(m_paren_depth - 1, 0);
        return;
    case u'*':
    case u'+':
    case u'-':
    case u'/': {
        if ((ch == u'+' || ch == u'-') && IsExponentSign()) {
            // 1e-5: the sign belongs to the number.
            Write(token.text, 1);
            m_suppress_blank = true;
            return;
        }
        if ((m_options & FMT_OPERATORS_SPACED) != 0 && !after_dot) {
            Blank();
        }
        Write(token.text, 1);
        const bool binary = IsOperandEnd(previous);
        if ((ch == u'+' || ch == u'-') && !binary) {
            // A sign stays with its operand.
            m_suppress_blank = true;
            return;
        }
        const bool next_operand = m_index + 1 < m_tokens.GetCount() && IsOperandStart(m_tokens[m_index + 1]);
        if ((m_options & FMT_OPERATORS_SPACED) != 0 && binary && next_operand) {
            m_output.AppendChar(u' ');
            ++m_column;
        }
        return;
    }
    case u',':
        if (list == ListKind::Select || list == ListKind::From) {
            if ((m_options & FMT_BEFORE_COMMA) != 0) {
                NewLine(/*forced=*/false);
                WriteIndentStep();
            } else if ((m_options & (FMT_BLANK_BEFORE_COMMA | FMT_BLANKS_AROUND_COMMA)) != 0) {
                Blank();
            }
            Write(token.text, 1);
            if ((m_options & FMT_AFTER_COMMA) != 0) {
                NewLine(/*forced=*/false);
                WriteIndentStep();
            } else if ((m_options & (FMT_BLANK_AFTER_COMMA | FMT_BLANKS_AROUND_COMMA)) != 0) {
                m_output.AppendChar(u' ');
                ++m_column;
            }
            return;
        }
        if ((m_options & (FMT_BLANK_BEFORE_COMMA | FMT_BLANKS_AROUND_COMMA)) != 0) {
            Blank();
        }
        Write(token.text, 1);
        return;
    case u'.':
        Write(token.text, 1);
        return;
    case u';':
        // A client delimiter ("//") stands for ";" and is written whole.
        Write(token.text, token.kind == TK_SEMICOLON ? token.length : 1);
        NewLine(/*forced=*/false);
        return;
    default: {
        // %TYPE, %ROWTYPE and the like stay glued to their name (and only to
        // a name: after a keyword the layout may break the line before "%").
        const bool glued = ch == u'%' && AdjacentToPrevious(m_index) && IsOperandEnd(&m_tokens[m_index - 1]) &&
                           m_index + 1 < m_tokens.GetCount() && AdjacentToPrevious(m_index + 1) &&
                           IsAttributeSuffix(m_tokens[m_index + 1]);
        if ((m_options & FMT_OPERATORS_SPACED) != 0 && !glued) {
            Blank();
        }
        Write(token.text, 1);
        if (glued) {
            m_suppress_blank = true;
        }
        return;
    }
    }
}

// The tokens that end the part of a statement a layout is in: the end, a
// separator, ";", and the words that begin another statement or block part.
bool KSqlFormatter::EndsStatementPart(CSQLScriptor& dialect) const {
    const SFormatterToken& token = Current();
    switch (token.kind) {
    case TK_END:
    case TK_BATCH_SEPARATOR:
    case TK_SEMICOLON:
    case TK_SCRIPT_COMMAND:
        return true;
    default:
        break;
    }
    if (IsEmbeddedStatementWord()) {
        return false;
    }
    if (IsStatementKind(token.kind) || token.kind == TK_KW_WHEN || token.kind == TK_KW_THEN) {
        return true;
    }
    if (token.kind == TK_WORD || (token.kind >= TK_OBJECT_KIND && token.kind <= TK_LAST_KEYWORD)) {
        return (KeywordFlags(dialect, token) & KW_ENDS_CLAUSE) != 0;
    }
    return false;
}

bool KSqlFormatter::IsClauseBoundary(CSQLScriptor& dialect) const {
    return EndsStatementPart(dialect) || IsSetOperator(Current()) || IsCurrentOperator(u')');
}

// A token inside an expression: groups, nested SELECT and CASE get their
// layouts, everything else stays on the line.
void KSqlFormatter::Inline(CSQLScriptor& dialect) {
    const SFormatterToken& token = Current();
    if (m_nesting >= kMaxLayoutNesting) {
        WriteFlat(dialect);
        return;
    }
    const SNestingGuard guard(m_nesting);
    if (IsEmbeddedStatementWord()) {
        EmitToken(dialect, EMIT_BLANK);
        return;
    }
    switch (token.kind) {
    case TK_KW_SELECT:
        LayoutSelect(dialect);
        return;
    case TK_KW_CASE:
        LayoutCase(dialect);
        return;
    case TK_OPERATOR:
        if (token.text[0] == u'(') {
            LayoutGroup(dialect);
            return;
        }
        Punctuation(token.text[0], ListKind::None);
        return;
    case TK_SEMICOLON:
        Punctuation(u';', ListKind::None);
        return;
    default:
        EmitToken(dialect, EMIT_BLANK);
        return;
    }
}

// "(" ... ")" written on the line, with nested queries laid out.
void KSqlFormatter::LayoutGroup(CSQLScriptor& dialect) {
    Punctuation(u'(', ListKind::None);
    // Set operators and broken lines inside the group align with its first item.
    const SRestoreGuard indent(m_indent);
    m_indent = m_column;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_SEMICOLON || kind == TK_BATCH_SEPARATOR) {
            Unread();
            return;
        }
        if (IsCurrentOperator(u')')) {
            indent.Restore();
            Punctuation(u')', ListKind::None);
            return;
        }
        if (IsSetOperator(Current())) {
            EmitWord(dialect);
            continue;
        }
        Inline(dialect);
    }
    Unread();
}

void KSqlFormatter::LayoutSelect(CSQLScriptor& dialect) {
    const SFormatterToken* previous = Previous();
    if (previous && previous->kind == TK_OPERATOR && previous->text[0] == u'(') {
        Blank();
    } else if (previous && (IsSetOperator(*previous) ||
                            ((EqualsNoCase(*previous, u"ALL") || EqualsNoCase(*previous, u"DISTINCT")) &&
                             m_index >= 2 && IsSetOperator(m_tokens[m_index - 2])))) {
        NewLine(/*forced=*/false);
        WriteIndent();
    } else {
        NewLine(/*forced=*/false);
        WriteIndentStep();
    }
    const SRestoreGuard indent(m_indent);
    const SRestoreGuard state(m_state);
    m_indent = m_column;
    EmitToken(dialect, 0);
    if ((m_options & FMT_AFTER_SELECT) != 0) {
        NewLine(/*forced=*/false);
    }
    ListKind list = ListKind::Select;
    bool in_condition = false;
    bool between_pending = false;
    bool join_started = false;
    m_state |= kStateCommaList;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        const SFormatterToken& token = Current();
        if (kind == TK_KW_IF && PeekIsOperator(u'(')) {
            // The IF function of some dialects.
            EmitToken(dialect, EMIT_BLANK);
            continue;
        }
        if (IsClauseBoundary(dialect)) {
            break;
        }
        if (kind == TK_KW_GROUP && PeekKind() != TK_KW_BY) {
            // WITHIN GROUP (...)
            EmitToken(dialect, EMIT_BLANK);
            continue;
        }
        switch (kind) {
        case TK_KW_FROM:
        case TK_KW_WHERE:
        case TK_KW_HAVING:
        case TK_KW_ORDER:
        case TK_KW_GROUP:
            m_state &= ~kStateCommaList;
            NewLine(/*forced=*/false);
            WriteIndent();
            EmitToken(dialect, 0);
            if ((kind == TK_KW_ORDER || kind == TK_KW_GROUP) && PeekKind() == TK_KW_BY) {
                Advance();
                EmitToken(dialect, EMIT_BLANK);
            }
            if ((m_options & FMT_AFTER_SELECT) != 0) {
                NewLine(/*forced=*/false);
            }
            list = kind == TK_KW_FROM ? ListKind::From : ListKind::None;
            if (kind == TK_KW_ORDER || kind == TK_KW_GROUP) {
                list = ListKind::Select;
            }
            in_condition = kind == TK_KW_WHERE || kind == TK_KW_HAVING;
            join_started = false;
            continue;
        case TK_KW_ON:
            EmitToken(dialect, EMIT_BLANK);
            in_condition = true;
            continue;
        case TK_KW_BETWEEN:
        case TK_KW_AND:
        case TK_KW_OR:
            EmitConditionWord(dialect, kind, in_condition, between_pending);
            continue;
        default:
            break;
        }
        if (list == ListKind::From && (kind == TK_WORD || kind == TK_KW_JOIN) && IsJoinWord(token)) {
            if (!join_started) {
                EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
                join_started = true;
            } else {
                EmitToken(dialect, EMIT_BLANK);
            }
            if (kind == TK_KW_JOIN) {
                join_started = false;
                in_condition = false;
            }
            continue;
        }
        if (kind == TK_OPERATOR && token.text[0] == u',') {
            Punctuation(u',', in_condition ? ListKind::None : list);
            continue;
        }
        Inline(dialect);
    }
    Unread();
}

// UPDATE, INSERT, DELETE (and the clauses that follow them).
void KSqlFormatter::LayoutDml(CSQLScriptor& dialect) {
    const SFormatterToken* previous = Previous();
    const bool after_block_word = previous && (previous->kind == TK_KW_ELSE || previous->kind == TK_KW_THEN ||
                                               previous->kind == TK_KW_BEGIN || previous->kind == TK_KW_ELSIF);
    const bool in_group = previous && previous->kind == TK_OPERATOR && previous->text[0] == u'(';
    if (in_group) {
        Blank();
    } else if (!after_block_word) {
        BlankLine();
    } else {
        NewLine(/*forced=*/false);
    }
    WriteIndentStep();
    const SRestoreGuard indent(m_indent);
    m_indent = m_column;
    const int statement_kind = Current().kind;
    const bool merge = statement_kind == TK_WORD;
    enum class ValuesRows { None, Single, Several };
    ValuesRows values = ValuesRows::None;
    // The column list (or the first VALUES list) has been laid out.
    bool list_done = false;
    EmitToken(dialect, 0);
    bool in_condition = false;
    bool between_pending = false;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        const SFormatterToken& token = Current();
        if (merge && (kind == TK_KW_WHEN || (kind == TK_WORD && IsCurrentWord(u"USING")))) {
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT);
            in_condition = false;
            continue;
        }
        if (merge && kind == TK_KW_THEN) {
            EmitToken(dialect, EMIT_BLANK);
            continue;
        }
        if (merge && (kind == TK_KW_UPDATE || kind == TK_KW_INSERT || kind == TK_KW_DELETE)) {
            LayoutDml(dialect);
            continue;
        }
        if (kind == TK_KW_SET && statement_kind == TK_KW_UPDATE) {
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT);
            in_condition = false;
            continue;
        }
        if (kind == TK_KW_SELECT) {
            LayoutSelect(dialect);
            continue;
        }
        if (IsClauseBoundary(dialect)) {
            break;
        }
        switch (kind) {
        case TK_KW_FROM:
        case TK_KW_WHERE:
        case TK_KW_VALUES:
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT);
            in_condition = kind == TK_KW_WHERE;
            if (kind == TK_KW_VALUES) {
                values = PeekIsOperator(u'(') ? (IsSingleRow() ? ValuesRows::Single : ValuesRows::Several)
                                              : ValuesRows::None;
                list_done = true;
            }
            continue;
        case TK_KW_BETWEEN:
        case TK_KW_AND:
        case TK_KW_OR:
            EmitConditionWord(dialect, kind, in_condition, between_pending);
            continue;
        default:
            break;
        }
        if (kind == TK_OPERATOR && token.text[0] == u'(' && statement_kind == TK_KW_INSERT) {
            const SFormatterToken* before = Previous();
            const bool column_list =
                !list_done && before &&
                (before->kind == TK_WORD || before->kind == TK_QUOTED_NAME || before->kind == TK_STRING);
            if (column_list || values == ValuesRows::Single) {
                // One item a line, like the items of CREATE TABLE.
                m_indent -= m_indent_step;
                LayoutItemList(dialect);
                m_indent += m_indent_step;
                list_done = true;
                values = ValuesRows::None;
                continue;
            }
            list_done = true;
            LayoutGroup(dialect);
            if (values == ValuesRows::Several && PeekIsOperator(u',')) {
                // Several rows: one a line, one step in.
                Advance();
                Write(Current().text, 1);
                NewLine(/*forced=*/false);
            }
            continue;
        }
        Inline(dialect);
    }
    Unread();
}

// The VALUES list at the current "(" is the only row: its ")" is not
// followed by ",".
bool KSqlFormatter::IsSingleRow() const {
    int depth = 0;
    for (int index = m_index + 1; index < m_tokens.GetCount(); ++index) {
        const SFormatterToken& token = m_tokens[index];
        if (token.kind == TK_SEMICOLON || token.kind == TK_BATCH_SEPARATOR || token.kind == TK_END) {
            return true;
        }
        if (token.kind != TK_OPERATOR) {
            continue;
        }
        if (token.text[0] == u'(') {
            ++depth;
        } else if (token.text[0] == u')' && --depth == 0) {
            int next = index + 1;
            while (next < m_tokens.GetCount() && m_tokens[next].kind == TK_COMMENT) {
                ++next;
            }
            const SFormatterToken& after = m_tokens[next];
            return !(after.kind == TK_OPERATOR && after.text[0] == u',');
        }
    }
    return true;
}

void KSqlFormatter::LayoutCreate(CSQLScriptor& dialect) {
    const bool altering = Current().kind == TK_KW_ALTER;
    BlankLine();
    WriteIndentStep();
    EmitToken(dialect, 0);
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        switch (kind) {
        case TK_KW_OR:
        case TK_KW_REPLACE:
            EmitToken(dialect, EMIT_BLANK);
            continue;
        case TK_KW_TRIGGER:
            EmitToken(dialect, EMIT_BLANK);
            LayoutTriggerHeader(dialect);
            return;
        case TK_KW_TABLE:
        case TK_KW_VIEW:
            EmitToken(dialect, EMIT_BLANK);
            if (kind == TK_KW_VIEW) {
                return;
            }
            if (altering) {
                // ALTER TABLE ... stays on one line.
                m_in_header = true;
                for (int next = Advance(); next != TK_END; next = Advance()) {
                    if (next == TK_SEMICOLON || next == TK_BATCH_SEPARATOR) {
                        break;
                    }
                    Inline(dialect);
                }
                m_in_header = false;
                Unread();
                return;
            }
            for (int next = Advance(); next != TK_END; next = Advance()) {
                if (IsCurrentOperator(u'(')) {
                    LayoutItemList(dialect);
                    return;
                }
                if (EndsStatementPart(dialect) || next == TK_KW_AS || IsCurrentOperator(u')')) {
                    Unread();
                    return;
                }
                EmitToken(dialect, EMIT_BLANK);
            }
            Unread();
            return;
        case TK_KW_FUNCTION:
        case TK_KW_PROCEDURE:
        case TK_KW_MACRO:
            LayoutRoutine(dialect);
            return;
        case TK_KW_PROC:
            if (dialect.IsProcedureKeyword(TK_KW_PROC)) {
                LayoutRoutine(dialect);
                return;
            }
            EmitToken(dialect, EMIT_BLANK);
            continue;
        case TK_KW_PACKAGE:
            EmitToken(dialect, EMIT_BLANK);
            for (int words = 0; words < 2; ++words) {
                const int next = Advance();
                if (next == TK_KW_AS || next == TK_KW_IS || EndsStatementPart(dialect) || next == TK_OPERATOR) {
                    Unread();
                    break;
                }
                EmitToken(dialect, EMIT_BLANK);
            }
            if (const int next = Advance(); next == TK_KW_AS || next == TK_KW_IS) {
                EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP | EMIT_BREAK_AFTER);
            } else {
                Unread();
            }
            return;
        case TK_WORD:
            EmitToken(dialect, EMIT_BLANK);
            continue;
        default:
            Unread();
            return;
        }
    }
    Unread();
}

// The words of a trigger up to its body: its events (INSERT, UPDATE of the
// header are words here), the table, FOR EACH ROW; AS on its own line.
void KSqlFormatter::LayoutTriggerHeader(CSQLScriptor& dialect) {
    m_in_header = true;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_KW_AS) {
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP | EMIT_BREAK_AFTER);
            m_in_header = false;
            return;
        }
        if (IsEmbeddedStatementWord()) {
            EmitToken(dialect, EMIT_BLANK);
            continue;
        }
        if (kind == TK_KW_BEGIN || kind == TK_KW_DECLARE || EndsStatementPart(dialect)) {
            break;
        }
        Inline(dialect);
    }
    m_in_header = false;
    Unread();
}

// The items of CREATE TABLE (...), one a line, one step in.
void KSqlFormatter::LayoutItemList(CSQLScriptor& dialect) {
    NewLine(/*forced=*/false);
    WriteIndentStep();
    Write(Current().text, 1);
    ++m_paren_depth;
    const SRestoreGuard indent(m_indent);
    m_indent += m_indent_step;
    NewLine(/*forced=*/false);
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_SEMICOLON || kind == TK_BATCH_SEPARATOR) {
            break;
        }
        if (IsCurrentOperator(u')')) {
            indent.Restore();
            NewLine(/*forced=*/false);
            WriteIndentStep();
            Write(Current().text, 1);
            m_paren_depth = std::max(m_paren_depth - 1, 0);
            return;
        }
        if (IsCurrentOperator(u',')) {
            Write(Current().text, 1);
            NewLine(/*forced=*/false);
            continue;
        }
        Inline(dialect);
    }
    Unread();
}

void KSqlFormatter::LayoutRoutine(CSQLScriptor& dialect) {
    EmitToken(dialect, EMIT_BLANK);
    int words = 0;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_KW_AS || kind == TK_KW_IS) {
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP | EMIT_BREAK_AFTER);
            return;
        }
        if (words > 0 && (IsCurrentWord(u"RETURN") || IsCurrentWord(u"RETURNS"))) {
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
            ++words;
            continue;
        }
        if (kind == TK_KW_BEGIN || EndsStatementPart(dialect) || IsCurrentOperator(u')')) {
            Unread();
            return;
        }
        if (IsCurrentOperator(u'(') && words == 1) {
            // The parameter list, right after the name.
            LayoutGroup(dialect);
            if (PeekKind() != TK_SEMICOLON) {
                NewLine(/*forced=*/false);
            }
            ++words;
            continue;
        }
        Inline(dialect);
        ++words;
    }
    Unread();
}

void KSqlFormatter::LayoutBegin(CSQLScriptor& dialect) {
    const int kind_after = PeekKind();
    const SFormatterToken* next = m_index + 1 < m_tokens.GetCount() ? &m_tokens[m_index + 1] : nullptr;
    const bool transaction =
        kind_after == TK_KW_TRANSACTION || kind_after == TK_SEMICOLON || kind_after == TK_END ||
        kind_after == TK_BATCH_SEPARATOR ||
        (next && (EqualsNoCase(*next, u"WORK") || EqualsNoCase(*next, u"DISTRIBUTED"))) ||
        (next && next->length >= 5 && CompareNoCase(std::u16string_view(next->text, 5), u"TRANS") == 0);
    if (transaction) {
        EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
        return;
    }
    NewLine(/*forced=*/false);
    WriteIndentStep();
    EmitToken(dialect, 0);
    if (next && (EqualsNoCase(*next, u"ATOMIC") || EqualsNoCase(*next, u"TRY") || EqualsNoCase(*next, u"CATCH"))) {
        Advance();
        EmitToken(dialect, EMIT_BLANK);
    }
    NewLine(/*forced=*/false);
    const SRestoreGuard indent(m_indent);
    m_indent += m_indent_step;
    ++m_begin_depth;
    bool in_handlers = false;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_BATCH_SEPARATOR) {
            break;
        }
        if (kind == TK_KW_EXCEPTION && PeekKind() == TK_KW_WHEN) {
            indent.Restore();
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP | EMIT_BREAK_AFTER);
            m_indent = indent.Saved() + m_indent_step;
            in_handlers = true;
            continue;
        }
        if (in_handlers && kind == TK_KW_WHEN) {
            m_indent = indent.Saved() + m_indent_step;
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
            continue;
        }
        if (in_handlers && kind == TK_KW_THEN) {
            EmitToken(dialect, EMIT_BLANK | EMIT_BREAK_AFTER);
            m_indent = indent.Saved() + 2 * m_indent_step;
            continue;
        }
        if (kind == TK_WORD && IsEndWithTerminator(Current())) {
            // END@ of scripts that end statements with a terminator character.
            indent.Restore();
            --m_begin_depth;
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
            NewLine(/*forced=*/false);
            if (m_begin_depth == 0) {
                BlankLine();
            }
            return;
        }
        if (kind == TK_KW_END && IsInnerBlockEnd()) {
            // END WHILE, END REPEAT, END FOR, END CASE of a construct laid out as plain words.
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
            Advance();
            EmitToken(dialect, EMIT_BLANK);
            continue;
        }
        if (kind == TK_KW_END) {
            indent.Restore();
            --m_begin_depth;
            EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
            const SFormatterToken& after = m_tokens[m_index + 1];
            const bool named_end = after.kind == TK_WORD && m_index + 2 < m_tokens.GetCount() &&
                                   m_tokens[m_index + 2].kind == TK_SEMICOLON;
            if (EqualsNoCase(after, u"TRY") || EqualsNoCase(after, u"CATCH") || named_end) {
                Advance();
                EmitToken(dialect, EMIT_BLANK);
            }
            if (PeekKind() == TK_SEMICOLON && m_tokens[m_index + 1].kind == TK_SEMICOLON) {
                Advance();
                Write(Current().text, Current().length);
            }
            // END IF, END LOOP and their kin stay on one line; any other END
            // closes a block.
            const int closed = PeekKind();
            const bool ends_compound =
                (closed == TK_KW_IF || closed == TK_KW_LOOP || closed == TK_KW_WHILE || closed == TK_KW_REPEAT) &&
                dialect.IsCompoundBlockKeyword(closed);
            if (!ends_compound) {
                NewLine(/*forced=*/false);
                if (m_begin_depth == 0) {
                    BlankLine();
                }
            }
            return;
        }
        Dispatch(dialect);
    }
    Unread();
    --m_begin_depth;
}

// IF and LOOP. An IF whose condition ends in THEN runs to END IF (the
// statements one step in, ELSE and ELSIF back on their own lines); an IF
// without THEN governs one statement or one BEGIN block, with an optional
// ELSE and its one statement. The THEN decides rather than the dialect's
// compound-block flag, so a procedural IF of any dialect keeps its body.
void KSqlFormatter::LayoutIf(CSQLScriptor& dialect) {
    const int word_kind = Current().kind;
    const SFormatterToken* previous = Previous();
    NewLine(/*forced=*/false);
    if (word_kind == TK_KW_IF && !(previous && previous->kind == TK_KW_BEGIN)) {
        BlankLine();
    }
    WriteIndentStep();
    EmitToken(dialect, 0);
    const SRestoreGuard indent(m_indent);
    m_indent += m_indent_step;
    enum class Phase { Condition, Compound, SingleStart, SingleBody };
    Phase phase = Phase::Condition;
    if (word_kind == TK_KW_LOOP) {
        NewLine(/*forced=*/false);
        phase = Phase::Compound;
    }
    bool else_seen = false;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_BATCH_SEPARATOR) {
            break;
        }
        const bool statement_start = kind != TK_KW_ELSE && kind != TK_KW_END && kind != TK_KW_ELSIF &&
                                     (IsStatementKind(kind) || (KeywordFlags(dialect, Current()) & KW_ENDS_CLAUSE));
        switch (phase) {
        case Phase::Condition:
            if (kind == TK_KW_THEN) {
                EmitToken(dialect, EMIT_BLANK | EMIT_BREAK_AFTER);
                phase = Phase::Compound;
                continue;
            }
            if (kind == TK_SEMICOLON || kind == TK_KW_END || kind == TK_KW_ELSE) {
                Unread();
                return;
            }
            if (statement_start && kind != TK_KW_SELECT) {
                NewLine(/*forced=*/false);
                Dispatch(dialect);
                phase = Phase::SingleBody;
                continue;
            }
            Inline(dialect);
            continue;
        case Phase::Compound:
            if (kind == TK_KW_ELSE || kind == TK_KW_ELSIF) {
                indent.Restore();
                EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
                m_indent = indent.Saved() + m_indent_step;
                if (kind == TK_KW_ELSE) {
                    NewLine(/*forced=*/false);
                } else {
                    phase = Phase::Condition;
                }
                continue;
            }
            if (kind == TK_KW_END) {
                const int after = PeekKind();
                const bool closes = after == TK_KW_IF || after == TK_KW_LOOP;
                const bool inner = after == TK_KW_WHILE || after == TK_KW_REPEAT || after == TK_KW_FOR ||
                                   (after == TK_WORD && EqualsNoCase(m_tokens[m_index + 1], u"REPEAT"));
                if (!closes && !inner) {
                    Unread();
                    return;
                }
                if (closes) {
                    indent.Restore();
                }
                EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP);
                Advance();
                EmitToken(dialect, EMIT_BLANK);
                if (closes) {
                    return;
                }
                continue;
            }
            Dispatch(dialect);
            continue;
        case Phase::SingleStart:
            NewLine(/*forced=*/false);
            Dispatch(dialect);
            phase = Phase::SingleBody;
            continue;
        case Phase::SingleBody:
            if (kind == TK_SEMICOLON) {
                Punctuation(u';', ListKind::None);
                if (PeekKind() == TK_KW_ELSE && !else_seen) {
                    continue;
                }
                return;
            }
            if (kind == TK_KW_ELSE && !else_seen) {
                indent.Restore();
                EmitToken(dialect, EMIT_BREAK_BEFORE | EMIT_INDENT_STEP | EMIT_BREAK_AFTER);
                m_indent = indent.Saved() + m_indent_step;
                else_seen = true;
                phase = Phase::SingleStart;
                continue;
            }
            if (statement_start || kind == TK_KW_ELSE || kind == TK_KW_END || kind == TK_KW_ELSIF ||
                kind == TK_KW_WHEN) {
                Unread();
                return;
            }
            Inline(dialect);
            continue;
        }
    }
    Unread();
}

void KSqlFormatter::LayoutWhile(CSQLScriptor& dialect) {
    const SFormatterToken* previous = Previous();
    NewLine(/*forced=*/false);
    if (!(previous && previous->kind == TK_KW_BEGIN)) {
        BlankLine();
    }
    WriteIndentStep();
    EmitToken(dialect, 0);
}

void KSqlFormatter::LayoutCase(CSQLScriptor& dialect) {
    Blank();
    const SRestoreGuard indent(m_indent);
    m_indent = m_column;
    EmitToken(dialect, 0);
    const bool format_case = (m_options & FMT_FORMAT_CASE) != 0;
    const SRestoreGuard state(m_state);
    m_state &= ~kStateCommaList;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_SEMICOLON || kind == TK_BATCH_SEPARATOR) {
            break;
        }
        if (kind == TK_KW_WHEN || kind == TK_KW_ELSE) {
            EmitToken(dialect, format_case ? EMIT_BREAK_BEFORE | EMIT_INDENT_STEP : EMIT_BLANK);
            continue;
        }
        if (kind == TK_KW_THEN) {
            EmitToken(dialect, EMIT_BLANK);
            continue;
        }
        if (kind == TK_KW_END) {
            EmitToken(dialect, format_case ? EMIT_BREAK_BEFORE | EMIT_INDENT : EMIT_BLANK);
            if (PeekKind() == TK_KW_CASE && m_tokens[m_index + 1].kind == TK_KW_CASE) {
                Advance();
                EmitToken(dialect, EMIT_BLANK);
            }
            return;
        }
        if (kind == TK_KW_CASE) {
            LayoutCase(dialect);
            continue;
        }
        if (IsStatementKind(kind) && kind != TK_KW_SELECT) {
            Dispatch(dialect);
            continue;
        }
        Inline(dialect);
    }
    Unread();
}

void KSqlFormatter::LayoutWith(CSQLScriptor& dialect) {
    NewLine(/*forced=*/false);
    WriteIndentStep();
    EmitToken(dialect, 0);
    const SRestoreGuard indent(m_indent);
    m_indent += m_indent_step;
    bool expect_name = true;
    for (int kind = Advance(); kind != TK_END; kind = Advance()) {
        if (kind == TK_KW_SELECT || kind == TK_KW_INSERT || kind == TK_KW_UPDATE || kind == TK_KW_DELETE ||
            EndsStatementPart(dialect) || IsCurrentOperator(u')')) {
            break;
        }
        if (IsCurrentOperator(u',')) {
            Write(Current().text, 1);
            NewLine(/*forced=*/false);
            expect_name = true;
            continue;
        }
        if (expect_name && kind != TK_OPERATOR) {
            EmitToken(dialect, EMIT_BLANK | EMIT_KEEP_CASE);
            expect_name = false;
            continue;
        }
        if (kind == TK_KW_AS) {
            EmitToken(dialect, EMIT_BLANK);
            continue;
        }
        Inline(dialect);
    }
    Unread();
}

void KSqlFormatter::LayoutBatchSeparator() {
    ReleaseLoneSlash();
    NewLine(/*forced=*/false);
    const SFormatterToken& token = Current();
    int start = 0;
    int length = token.length;
    while (start < length && IsWhiteSpace(token.text[start])) {
        ++start;
    }
    while (length > start && IsWhiteSpace(token.text[length - 1])) {
        --length;
    }
    m_indent_written = true;
    Write(token.text + start, length - start);
    m_separator_written = true;
    BlankLine();
    m_indent = -m_indent_step;
    m_paren_depth = 0;
    m_begin_depth = 0;
    m_column = 0;
}
