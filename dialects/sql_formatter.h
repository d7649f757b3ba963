#pragma once
// KSqlFormatter: re-indents SQL text for the editor's format command. The text
// is tokenized once with the dialect's lexer; the tokens point into the
// caller's text, and a small recursive-descent layout engine walks them:
// clause keywords start new lines, lists break before or after commas, blocks
// (BEGIN ... END, IF, LOOP, CASE) indent, and keywords and function names take
// the configured case. Comments stay where they were relative to their
// neighbours. Everything is driven by one option word (FMT_* below) and by the
// layout bits of the keyword tables (KW_BREAK_BEFORE ... KW_BLOCK_CLOSE).
//
// The formatter never changes a token other than the case of keywords and
// function names: it only moves white space, and it keeps a blank wherever
// two tokens written side by side would read as one (two words, "-" "-",
// "/" "*"). Lines end where the lexer needs it (after a line comment or a "["
// name left open at its line's end), never where a line would change what a
// token is (an operator "/" alone on a line reads as a batch separator, a
// DELIMITER word at a line start as the client's command), and "IF" keeps
// "(" against it or apart as written (the IF function or the statement).
//
// A formatter is used by one thread at a time; the dialect must not be used
// by another thread while Format runs (the lexer calls it back).

#include <cstdint>
#include <string_view>

#include "dialects/text_source.h"
#include "foundation/array.h"
#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class CSQLScriptor;
class KSqlLexer;

// ---- The option word ("SQLFormatter" of section "Scripting") --------------------------------------
inline constexpr DWORD FMT_AFTER_SELECT = 0x1;            // line break after clause keywords
inline constexpr DWORD FMT_BEFORE_COMMA = 0x2;            // select and from lists: break before each comma
inline constexpr DWORD FMT_AFTER_COMMA = 0x4;             // ... and after it
inline constexpr DWORD FMT_BEFORE_AND_OR = 0x8;           // conditions: break before AND and OR
inline constexpr DWORD FMT_AFTER_AND_OR = 0x10;           // ... and after them
inline constexpr DWORD FMT_FORMAT_CASE = 0x20;            // WHEN and ELSE on their own lines
inline constexpr DWORD FMT_OPERATORS_TIGHT = 0x40;        // "A=B+C" (no effect of its own)
inline constexpr DWORD FMT_OPERATORS_SPACED = 0x80;       // "A = B + C"
inline constexpr DWORD FMT_COMMAS_TIGHT = 0x100;          // "A,B,C"
inline constexpr DWORD FMT_BLANK_BEFORE_COMMA = 0x200;    // "A ,B ,C"
inline constexpr DWORD FMT_BLANK_AFTER_COMMA = 0x400;     // "A, B, C"
inline constexpr DWORD FMT_BLANKS_AROUND_COMMA = 0x800;   // "A , B , C"
inline constexpr DWORD FMT_PARENS_TIGHT = 0x1000;         // "count(A)" (no effect of its own)
inline constexpr DWORD FMT_BLANKS_INSIDE_PARENS = 0x2000; // "count( A )"
inline constexpr DWORD FMT_BLANK_BEFORE_PAREN = 0x4000;   // "count (A)"
inline constexpr DWORD FMT_BLANKS_AROUND_PARENS = 0x8000; // "count ( A )"
inline constexpr DWORD FMT_STYLE1 = 0x10000;              // no effect in the formatter
inline constexpr DWORD FMT_STYLE2 = 0x20000;              // no effect in the formatter
inline constexpr DWORD FMT_KEYWORDS_UPPER = 0x40000;      // keywords in upper case, else lower
inline constexpr DWORD FMT_FUNCTIONS_UPPER = 0x80000;     // function names before "(" in upper case, else lower

inline constexpr DWORD kDefaultFormatterOptions = 0x14482;

// The stored option word with the two capitalisation bits the editor's
// options add to it.
DWORD ComposeFormatterOptions(DWORD stored, bool capitalize_keywords, bool capitalize_procedures);
// The option word from the settings: "SQLFormatter" of "Scripting" and
// "CapitalizeKeywords" and "CapitalizeProcedures" of "Editor".
DWORD ReadFormatterOptions();

// One token of the text being formatted. Kind is an SQL_TOKEN, or
// kFormatterStartKind for the marker before the first token. Text points into
// the caller's text; nothing is copied.
struct SFormatterToken {
    std::int32_t kind;
    const char16_t* text;
    std::int32_t length;
};
inline constexpr std::int32_t kFormatterStartKind = 1;

class KSqlFormatter {
public:
    // Empty output and token list, indent step 4, indent -4, counters 0, the
    // default option word.
    KSqlFormatter();
    KSqlFormatter(const KSqlFormatter&) = delete;
    KSqlFormatter& operator=(const KSqlFormatter&) = delete;

    void SetOptions(DWORD options) {
        m_options = options;
    }
    DWORD GetOptions() const {
        return m_options;
    }

    // Formats `text` (NUL-terminated) with the dialect's lexer and keyword
    // tables. False for an empty or null text (the output is then empty);
    // otherwise true with the result in GetOutput. The text must stay alive
    // and unchanged during the call.
    bool Format(CSQLScriptor& dialect, const char16_t* text);
    const CString& GetOutput() const {
        return m_output;
    }

private:
    enum class ListKind { None, Select, From };

    void ReadTokens(KSqlLexer& lexer, const char16_t* text);
    bool EndsInCommentStart(std::u16string_view delimiter) const;

    // Token walking.
    int Advance();
    void Unread() {
        m_reuse = true;
    }
    const SFormatterToken& Current() const {
        return m_tokens[m_index];
    }
    // Where the token Advance delivers next stands; PeekKind is its kind.
    int PeekIndex() const;
    int PeekKind() const;
    const SFormatterToken* Previous() const;
    bool IsCurrentOperator(char16_t ch) const;
    bool IsCurrentWord(const char16_t* word) const;
    bool PeekIsOperator(char16_t ch) const;
    bool AdjacentToPrevious(int index) const;
    bool SameLineAsPrevious(int index) const;
    bool LineFeedAfter(int index) const;
    std::uint32_t KeywordFlags(CSQLScriptor& dialect, const SFormatterToken& token) const;

    // Writing.
    void Write(const char16_t* text, int length);
    void WriteCased(const SFormatterToken& token, int letter_case);
    void NewLine(bool forced);
    bool LastLineReadsAsGo() const;
    void BlankLine();
    void Blank();
    // Whether the comma choice puts a blank after a comma.
    bool BlankAfterComma() const;
    void WriteIndent();
    void WriteIndentStep();
    void WriteComment();
    void WriteString();
    void WriteOperatorChar();
    void WriteScriptCommand();
    char16_t LastChar() const;
    bool EndsWithLineFeed() const;
    bool IsAtLineStart() const;
    bool IsPlainDelimiterWord(const char16_t* text, int length) const;
    bool IsPlainGoWord(const char16_t* text, int length) const;
    void ReleaseLoneSlash();
    void JoinLoneSlash();

    // Layout.
    void Dispatch(CSQLScriptor& dialect);
    void EmitToken(CSQLScriptor& dialect, std::uint8_t flags);
    void EmitConditionWord(CSQLScriptor& dialect, int kind, bool in_condition, bool& between_pending);
    void EmitWord(CSQLScriptor& dialect);
    void Punctuation(char16_t ch, ListKind list);
    void LayoutSelect(CSQLScriptor& dialect);
    void LayoutDml(CSQLScriptor& dialect);
    void LayoutCreate(CSQLScriptor& dialect);
    void LayoutRoutine(CSQLScriptor& dialect);
    void LayoutBegin(CSQLScriptor& dialect);
    void LayoutIf(CSQLScriptor& dialect);
    void LayoutCase(CSQLScriptor& dialect);
    void LayoutWith(CSQLScriptor& dialect);
    void LayoutWhile(CSQLScriptor& dialect);
    void LayoutGroup(CSQLScriptor& dialect);
    void LayoutItemList(CSQLScriptor& dialect);
    void LayoutBatchSeparator();
    void Inline(CSQLScriptor& dialect);
    void WriteFlat(CSQLScriptor& dialect);
    bool EndsStatementPart(CSQLScriptor& dialect) const;
    bool IsClauseBoundary(CSQLScriptor& dialect) const;
    bool IsConditionalClause() const;
    bool IsOperandEnd(const SFormatterToken* token) const;
    bool IsOperandStart(const SFormatterToken& token) const;
    bool IsAttributeSuffix(const SFormatterToken& token) const;
    bool IsExponentSign() const;
    bool IsSingleRow() const;
    bool IsEmbeddedStatementWord() const;
    bool IsPlainStatementWord() const;
    void LayoutInlineStatement(CSQLScriptor& dialect);
    void LayoutTriggerHeader(CSQLScriptor& dialect);
    bool IsInnerBlockEnd() const;

    CString m_output;
    CStringSource m_source;
    KArray<SFormatterToken> m_tokens;
    std::int32_t m_index = 0;
    DWORD m_options = kDefaultFormatterOptions;
    std::uint32_t m_state = 0;
    std::int32_t m_comment_styles = 0;
    std::int32_t m_indent_step = 4;
    std::int32_t m_indent = -4;
    std::int32_t m_spare = 0;
    std::int32_t m_paren_depth = 0;
    std::int32_t m_begin_depth = 0;
    std::int32_t m_column = 0;
    // The current token is handed out once more by the next Advance: a
    // layout met a token that belongs to its caller.
    bool m_reuse = false;
    // The indent of the current line has been written (possibly as nothing).
    bool m_indent_written = false;
    // The next Blank writes nothing: a sign was just written.
    bool m_suppress_blank = false;
    // The last token written was a string, a quoted name or a lone ".",
    // after which the lexer starts a new token whatever follows.
    bool m_closed_token = false;
    // The last token written was a "[" name left open at its line's end:
    // whatever comes next goes on a new line.
    bool m_open_name_ends_line = false;
    // The last token written was an operator "/" (or a delimiter spelled
    // "/") at the start of a line: no line may end after it, since a "/"
    // alone on its line would read as a batch separator. Where a line must
    // end (the text, a separator or a script command follows) it joins back
    // to the line before, unless that line ends in a comment or an open "["
    // name.
    // The last line written is a batch separator's (a "go" line is one).
    bool m_separator_written = false;
    // The dialect's lexer reads a line of "go" as a batch separator.
    bool m_go_lines = false;
    bool m_lone_slash = false;
    bool m_lone_slash_joins_back = false;
    // Inside the header of a statement written on one line (GRANT, a
    // trigger's events), where "INSERT, UPDATE" are words of the header.
    bool m_in_header = false;
    // Layouts under way inside each other.
    int m_nesting = 0;
    CSQLScriptor* m_dialect = nullptr;
};
