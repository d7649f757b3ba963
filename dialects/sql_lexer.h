#pragma once
// KSqlLexer: turns SQL text into tokens for everything that must understand
// SQL without a server: the statement splitters, the formatter, and the
// editor's block matching and completion. It reads through an ITextSource and
// knows the dialect only through an IParseHandler (line comments, batch
// separators, script commands, substitution variables). Without a handler it
// still tokenizes, with block comments as the only comments and no dialect
// words.
//
// The lexer never allocates: the token text is a fixed string of 255
// characters (a longer token is clipped there but consumed whole), and the
// sources point into their callers' texts. A lexer and its source are used by
// one thread at a time.
//
// Token kinds (SQL_TOKEN):
//   TK_WORD            a word, a name, a number, a lone "." or a word the
//                      keyword table lacks ("a.b" is one word; "x::int" too)
//   TK_END             the end of the text (also ends an unterminated block
//                      comment)
//   TK_BATCH_SEPARATOR a word the handler calls a separator, or a line that
//                      holds only "/" (with SQL_LEX_TERMINATOR_LINES also a
//                      "go" line, and comments after the word; with
//                      SQL_LEX_GO_LINES a "go [count]" line, the separator
//                      word nowhere else)
//   TK_OPERATOR        one character of "=;,*/()|+-%&!^<>{}" or a lone ":"
//   TK_SEMICOLON       ";"
//   TK_SCRIPT_COMMAND  the first word of a line the handler calls a command
//                      (only from CheckLineStart)
//   TK_COMMENT         a block comment, or a line comment the handler accepts
//   TK_STRING          '..', ".." (both across lines) or an Oracle q'<d>..<d>'
//                      literal; with the dialect's rules also E'..' and
//                      dollar-quoted texts
//   TK_QUOTED_NAME     [..] (where "]]" stands for one "]") or `..` (across
//                      lines)
//   TK_OBJECT_KIND and TK_KW_*: the words of SQL_KEYWORD_TABLE
//
// The dialect's string and comment rules (IParseHandler::GetLexRules) are
// the SQL_LEX_* bits below. An executable comment ("/*!40101 ... */") is SQL:
// its opener ("/*!40101", "/*M!100316") and its closing "*/" are TK_WORD
// tokens and what stands between them is read as any other text.
//
// Token text: words, operators and quoted names always keep their text as
// written (quotes included). Strings keep theirs (quotes included) only when
// NextToken is asked to; otherwise their token text is empty. Comments have
// an empty token text; the source's token start and length locate them.

#include <cstdint>

#include "dialects/parse_handler.h"
#include "dialects/text_source.h"
#include "foundation/fixed_string.h"

enum SQL_TOKEN : std::int32_t {
    TK_WORD = 0,
    TK_END = 2,
    TK_BATCH_SEPARATOR = 3,
    TK_VAR = 4,
    TK_VARIABLE = 5,
    TK_OPERATOR = 6,
    TK_SEMICOLON = 7,
    TK_SCRIPT_COMMAND = 9,
    TK_COMMENT = 10,
    TK_STRING = 11,
    TK_QUOTED_NAME = 12,
    TK_OBJECT_KIND = 13, // ROLE, INDEX, SCHEMA, DATABASE, SEQUENCE, ...
    TK_KW_FROM = 14,
    TK_KW_INTO = 15,
    TK_KW_WHERE = 16,
    TK_KW_ORDER = 17,
    TK_KW_JOIN = 18,
    TK_KW_GROUP = 19,
    TK_KW_HAVING = 20,
    TK_KW_SET = 21,
    TK_KW_VALUES = 22,
    TK_KW_AND = 23,
    TK_KW_OR = 24,
    TK_KW_BY = 25,
    TK_KW_AS = 26,
    TK_KW_ON = 27,
    TK_KW_BETWEEN = 28,
    TK_KW_CASE = 29,
    TK_KW_ELSE = 30,
    TK_KW_WHEN = 31,
    TK_KW_THEN = 32,
    TK_KW_END = 33,
    TK_KW_UNION = 34,
    TK_KW_IS = 35,
    TK_KW_DEFAULT = 36,
    TK_KW_REPLACE = 37,
    // 38: the lowest kind that may begin a statement; no word has it.
    TK_FIRST_STATEMENT_KEYWORD = 38,
    TK_KW_SELECT = 39,
    TK_KW_UPDATE = 40,
    TK_KW_INSERT = 41,
    TK_KW_DELETE = 42,
    TK_KW_CREATE = 43,
    TK_KW_USE = 44,
    TK_KW_DO = 45,
    TK_KW_IF = 46,
    TK_KW_BEGIN = 47,
    TK_KW_WITH = 48,
    TK_KW_TABLE = 49,
    TK_KW_VIEW = 50,
    TK_KW_FUNCTION = 51,
    TK_KW_PROC = 52,
    TK_KW_PROCEDURE = 53,
    TK_KW_MACRO = 54,
    TK_KW_PACKAGE = 55,
    TK_KW_TRIGGER = 56,
    TK_KW_DECLARE = 57,
    TK_KW_FOR = 58,
    TK_KW_WHILE = 59,
    TK_KW_LOOP = 60,
    TK_KW_EXCEPTION = 61,
    TK_KW_OPEN = 62,
    TK_KW_CURSOR = 63,
    TK_KW_REPEAT = 64,
    TK_KW_ELSIF = 65,
    TK_KW_ALTER = 66,
    TK_KW_TRANSACTION = 67, // TRAN and TRANSACTION
    TK_KW_EXECUTE = 68,     // EXEC and EXECUTE
    TK_KW_CALL = 69,
    TK_LAST_KEYWORD = TK_KW_CALL,
};

// String and comment rules a dialect adds to the common ones.
enum SQL_LEX_RULE : unsigned {
    SQL_LEX_BACKSLASH_ESCAPES = 0x01,   // "\" escapes the next character in '..' and ".."
    SQL_LEX_EXECUTABLE_COMMENTS = 0x02, // "/*!..*/" and "/*M!..*/" hold SQL, not a comment
    SQL_LEX_ESCAPE_STRINGS = 0x04,      // E'..' (either case) takes backslash escapes
    SQL_LEX_NESTED_COMMENTS = 0x08,     // "/*" inside a block comment opens another level
    SQL_LEX_DOLLAR_QUOTES = 0x10,       // "$$..$$" and "$tag$..$tag$" are strings wherever they stand
    SQL_LEX_QUOTE_ESCAPES = 0x20,       // "\" escapes the next character in '..' (not in "..")
    SQL_LEX_TERMINATOR_LINES = 0x40,    // a line of only "go" or "/" (any case, comments after) ends a statement
    // As the mariadb client reads a script: "\g" and "\G" outside quotes and comments end a statement, and
    // before a statement "--" starts a comment even where no blank follows ("---x", "--x").
    SQL_LEX_BACKSLASH_TERMINATORS = 0x80,
    SQL_LEX_GO_LINES = 0x100, // "go [count]" as a line's first word, alone on it, ends a batch
};

// The highest repeat count a "GO" line takes ("GO 5" runs its batch five
// times); a larger number makes the line SQL text.
inline constexpr std::int64_t kMaxGoRepeat = 2147483647;

// Where a BEGIN opens a block that ScanBlockStatement reads whole.
enum class EBeginBlocks {
    // Every BEGIN but a transaction's ("BEGIN;", "BEGIN WORK").
    kAnywhere,
    // Only where the server reads a compound statement: the body of a CREATE
    // (or REPLACE) PROCEDURE, FUNCTION, TRIGGER or EVENT, after a label at a
    // statement's start ("lbl: BEGIN"), and "BEGIN NOT ATOMIC" at its start.
    // Elsewhere BEGIN is a transaction's start or a name ("SET begin = 5").
    kCompoundStatements,
};

// One row of the lexer's keyword table.
struct SSqlKeyword {
    std::int32_t kind;
    const char16_t* keyword; // upper case
    std::int32_t length;
};

// The lexer's keyword table: 81 rows sorted by length and then by text in the
// CompareNoCase order, ended by a row of zeros (kind 0, null text, length 0).
inline constexpr int kSqlKeywordCount = 81;
extern const SSqlKeyword SQL_KEYWORD_TABLE[kSqlKeywordCount + 1];

// The kind of a keyword of SQL_KEYWORD_TABLE, compared ignoring case; 0 when
// the text (of `length` characters) is none.
int GetKeywordTokenKind(const char16_t* text, int length);

// One character of "=;,*/()|+-%&!^<>{}".
bool IsOperatorChar(char16_t ch);

// The closing delimiter of a q-quoted literal (q'[...]', nq'{...}'): brackets
// close with their partner, any other character with itself.
char16_t QuoteDelimiterClose(char16_t open);

// (Blank, tab, CR and LF are IsWhiteSpace of platform/core/text_case.h.)

// The lexer's place in a source's run between two of its calls: the
// current character and the run's end.
struct SRunPlace {
    const char16_t* cursor = nullptr;
    const char16_t* end = nullptr;
};

class KSqlLexer {
public:
    static constexpr int kTokenCapacity = 256;
    using TokenText = KFixedString<kTokenCapacity>;

    KSqlLexer() {
        Reset();
    }
    KSqlLexer(const KSqlLexer&) = delete;
    KSqlLexer& operator=(const KSqlLexer&) = delete;

    // Drops source and handler; line counter, statement start line and
    // statement start position 0; token text empty; token kind TK_END.
    void Reset();

    // Points the lexer at a source (not owned; null reads as an empty text)
    // and a handler (not owned, may be null), with the statement start
    // position 0 and the token kind TK_END. The line counter is left alone.
    void Start(ITextSource* source, IParseHandler* handler) {
        SetSource(source);
        SetHandler(handler);
        m_in_executable_comment = false;
        m_statement_start = 0;
        m_token_kind = TK_END;
    }

    // Between the lexer's calls the source stands where the lexer left it
    // and may be read (Peek, positions, texts) by anyone. Moving it other
    // than through the lexer needs a SetSource (or Start) before the lexer
    // reads on: the lexer keeps its place in the source's current run from
    // one call to the next.
    void SetSource(ITextSource* source);
    ITextSource* GetSource() const {
        return m_source;
    }
    // The Oracle splitter detaches the handler in mid-scan; null is allowed.
    // The handler's string and comment rules come with it.
    void SetHandler(IParseHandler* handler) {
        m_handler = handler;
        m_rules = handler ? handler->GetLexRules() : 0;
    }
    // SQL_LEX_* bits in force.
    unsigned GetLexRules() const {
        return m_rules;
    }
    // Inside an executable comment, after its opener: its "*/" is a token.
    // The colouring sets it at a line's start from the line before.
    bool IsInExecutableComment() const {
        return m_in_executable_comment;
    }
    void SetInExecutableComment(bool inside) {
        m_in_executable_comment = inside;
    }
    IParseHandler* GetHandler() const {
        return m_handler;
    }

    // Line feeds passed by Advance (every movement of the lexer goes through
    // it). The splitters reset it per statement.
    int GetLineCount() const {
        return m_line_count;
    }
    void SetLineCount(int count) {
        m_line_count = count;
    }
    int GetStatementStartLine() const {
        return m_statement_start_line;
    }
    void SetStatementStartLine(int line) {
        m_statement_start_line = line;
    }
    int GetStatementStart() const {
        return m_statement_start;
    }
    void SetStatementStart(int position) {
        m_statement_start = position;
    }

    const TokenText& GetTokenText() const {
        return m_token_text;
    }
    // Writable, for the splitters that hand a command's rest of line back in
    // the token text.
    TokenText& GetTokenTextBuffer() {
        return m_token_text;
    }
    int GetTokenKind() const {
        return m_token_kind;
    }
    // For IParseHandler::OnWord, which may reclassify the word it is shown.
    void SetTokenKind(int kind) {
        m_token_kind = kind;
    }

    // Reads the next token and returns its kind (also kept as the token
    // kind). With `keep_string_text` a string's text (quotes included) is
    // kept in the token text. At the end of the text: TK_END, every time.
    int NextToken(bool keep_string_text);

    // Skips white space up to a line feed and sets the source's token start.
    // Returns TK_END at the end of the text, TK_COMMENT after reading a
    // comment (the source then stands after it; a line comment stops before
    // its line feed), else 0: a token starts at the current character.
    int BeginToken();

    // Skips white space (only up to a line feed when `stop_at_line_feed`).
    // False at the end of the text.
    bool SkipBlanks(bool stop_at_line_feed);

    // Reads up to the terminator, storing what it passes in the token text
    // when `store` and stepping over the terminator when `step_over`. With
    // `stop_at_line_feed` a line feed also stops it (not consumed). True when
    // the terminator or line feed was reached, false at the end of the text.
    bool ReadUntil(char16_t terminator, bool store, bool step_over, bool stop_at_line_feed);

    // Moves one character on, counting a line feed it steps over; returns
    // the new current character (0 at the end).
    char16_t Advance();

    // At the start of a line: TK_BATCH_SEPARATOR when the line holds only "/"
    // (blanks allowed; the source then stands just after the "/"), or with
    // SQL_LEX_TERMINATOR_LINES a terminator line (the word is the token text;
    // the source stands at the line's end), or with SQL_LEX_GO_LINES a "go"
    // line (the word and its count are the token text, the source stands
    // after them); unless
    // `only_slash`, TK_SCRIPT_COMMAND when the handler calls the line's first
    // word a script command (the word is the token text; the source stands
    // after it). Otherwise 0, and the position and line counter are as
    // before.
    int CheckLineStart(bool only_slash);

    // Token text = the rest of the current line, trimmed (clipped at 255
    // characters); the source stops at the line feed.
    void ReadRestOfLine();

    // Steps past the end of the current line; nothing when the current
    // character is a line feed.
    void SkipLine();
    // At "--": reads to the line's end (not over its line feed) and returns
    // true; otherwise false, nothing moved.
    bool SkipDashComment();

    // Reads tokens until one of `kind` or TK_END; returns the last kind.
    int SkipTo(int kind);
    // Reads tokens while they are TK_WORD; returns the first other kind.
    int SkipWords();

    // The current token is the operator `ch`.
    bool IsOperator(char16_t ch) const {
        return m_token_kind == TK_OPERATOR && m_token_text.GetLength() == 1 && m_token_text[0] == ch;
    }
    // False below 38; otherwise the handler's IsStatementStartKeyword, or
    // true without a handler.
    bool IsStatementStart(int kind) const;

    // ---- Statement-end scanners (statement_scanners.cpp) -------------------------------------------
    // Each reads one statement from the current position, with the handler
    // given to Start, sets the statement start position and line, and returns
    // how the statement ended:
    //   TK_END              the text ended; the statement runs to the current
    //                       position (the end)
    //   TK_BATCH_SEPARATOR  a separator ended it; the statement runs to the
    //   TK_SEMICOLON        source's token start, the separator's first
    //                       character, and the source stands after the
    //                       separator, whose text is the token text ("GO",
    //                       ";", "/" or a delimiter)
    //   TK_KW_END           the END that closes a block (with whatever
    //                       follows it on its line up to a separator); the
    //                       statement runs to the current position
    //   TK_SCRIPT_COMMAND   the statement is a script command; the token text
    //                       holds the command word and the source stands
    //                       after it
    //   TK_VAR, TK_VARIABLE the statement begins with that word (only where
    //                       the scanner is asked to stop there); the source
    //                       stands after it
    // Unterminated strings, comments, blocks and quoted bodies run to the end
    // of the text. Every scanner moves on by at least one character unless
    // the text holds only white space from the current position.

    // Statements end at a separator word ("GO"), a "/" line, or a ";" that
    // the handler calls a separator. Leading comments belong to the
    // statement; its first token, when the handler calls it a script
    // command, makes the statement one.
    // With `trigger_bodies` a CREATE [TEMP] TRIGGER statement runs on to a
    // ";" that follows "; END": its body's ";" do not end it. With the
    // SQL_LEX_TERMINATOR_LINES rule a terminator line counts as a ";"
    // (in a trigger's body only after "; END"), also the first line when
    // `at_line_start` says the scan starts at a line's start; so does a "go"
    // line with SQL_LEX_GO_LINES.
    int ScanToSeparator(bool trigger_bodies = false, bool at_line_start = false);
    // Statements end as with ScanToSeparator, except that a BEGIN ... END
    // block (not a transaction's BEGIN) and a parenthesis are read whole, so
    // separators inside them do not count. Comments before the statement are
    // not part of it (this holds for every scanner below). With
    // `stop_at_var` a leading VAR or VARIABLE ends the scan at once.
    // `saw_procedure` is set when the word PROCEDURE occurred outside a block.
    // `begin_blocks` says which BEGINs open a block.
    int ScanBlockStatement(bool stop_at_var, bool& saw_procedure, EBeginBlocks begin_blocks = EBeginBlocks::kAnywhere);
    // ";" ends statements, except inside the body of a CREATE FUNCTION or
    // CREATE PROCEDURE, which runs to END FUNCTION or END PROCEDURE.
    int ScanInformixStatement();
    // ";" ends statements, except inside parentheses (a rule's list of
    // actions) and inside the BEGIN ... END of a CREATE FUNCTION or
    // PROCEDURE (a BEGIN ATOMIC body, with its CASE ... END). Dollar-quoted
    // texts are strings of the dialect's lexer rules.
    int ScanPostgresStatement();
    // ";" and "/" lines end statements; PL/SQL blocks (BEGIN, DECLARE, CASE,
    // CREATE FUNCTION, PROCEDURE, PACKAGE, TRIGGER, TYPE BODY) run to their
    // closing END and the ";" after it (TK_SEMICOLON), and `is_block` is set.
    // A leading VAR or VARIABLE stops the scan, and the scan detaches the
    // handler for a VAR line or a script command.
    int ScanOracleStatement(bool& is_block);
    // With a delimiter other than ";" (and not empty) the statement runs to
    // the delimiter, compared ignoring case and found also where it is glued
    // to a word ("END@"): with `skip_quotes` outside strings, quoted names
    // and comments; without it by a plain search, blind to them. Otherwise
    // ScanBlockStatement. The delimiter is read after the comments before the
    // statement, which may change it.
    int ScanDelimitedStatement(const char16_t* delimiter, bool skip_quotes, bool stop_at_var, bool& saw_procedure,
                               EBeginBlocks begin_blocks = EBeginBlocks::kAnywhere);

    // After a BEGIN: reads to the END that closes it; TK_KW_END, or TK_END.
    // `first_kind` is the kind of the token after BEGIN, already read.
    int SkipBlock(int first_kind);
    // After "(": reads to the matching ")"; TK_OPERATOR, or TK_END.
    int SkipParentheses();
    // After the token of `kind` (BEGIN, DECLARE, CASE, FUNCTION, PROCEDURE,
    // PACKAGE or TRIGGER): reads a PL/SQL block to its END (TK_KW_END); stops
    // at TK_END or TK_BATCH_SEPARATOR, and at a ";" right after CASE or at
    // the ";" that ends a routine without a body (a declaration, a call
    // specification): TK_SEMICOLON.
    int SkipPlsqlBlock(int kind);
    // Reads tokens until TK_END, TK_BATCH_SEPARATOR or TK_SEMICOLON.
    int SkipToStatementEnd();
    // The next token that is not a comment; its kind.
    int NextSignificantToken();

private:
    // The start shared by the scanners other than ScanToSeparator: passes
    // over white space, comments and "/" lines (returned as
    // TK_BATCH_SEPARATOR with `slash_line_ends`), returns TK_SCRIPT_COMMAND
    // for a script command at the start of a line and TK_END at the end;
    // otherwise 0, with the statement's start set at its first token.
    int BeginStatement(bool slash_line_ends);
    // Passes over blank lines; true at a terminator line (the statement
    // start set at it, the source after it), false with the source at the
    // first character that is not white space or at the end.
    bool SkipToTerminatorLine(bool at_line_start);
    void MarkStatementStart();
    // The current token is one the handler calls a batch separator (";",
    // an operator or a one-character word; longer words are classified by
    // NextToken itself).
    bool IsSeparatorToken(int kind, bool semicolon_separates);
    // The statement part of ScanBlockStatement, after BeginStatement.
    int ScanBlockBody(bool stop_at_var, bool& saw_procedure, EBeginBlocks begin_blocks);
    // After the END that closed a block: the rest of its line up to a
    // separator.
    int FinishBlockLine(bool semicolon_separates);
    // At "<" at a statement's start: passes over "<<label>>"s before a
    // PL/SQL block; the kind of the token after them (or where the text is
    // no label).
    int SkipPlsqlLabels();
    // After WITH at a statement's start: the query, with the PL/SQL
    // routines it declares read whole; as SkipToStatementEnd.
    int ScanPlsqlWithClause();
    // Reads tokens while they are words, comments, OR or REPLACE (the words
    // between CREATE and the kind of object); returns the first other kind.
    int SkipCreateWords();
    // How far the words of a PostgreSQL statement read as "COPY ... FROM
    // STDIN" (outside parentheses), one word at a time.
    enum class EPgCopyHead { kNotRead, kCopy, kFrom, kFromStdin, kOther };
    EPgCopyHead NextCopyHead(EPgCopyHead head, int kind) const;
    // After the ";" of COPY ... FROM STDIN: the rest of its line and the
    // data lines up to and with the "\." line (or the end of the text).
    void SkipCopyData();
    // After a dollar-quote tag: the body up to and over the same tag (compared
    // exactly), kept in the token text with `store`. False when the text ends
    // first.
    template <class Source> bool ReadDollarBody(Source& source, const char16_t* tag, int tag_length, bool store);
    // At "/*!" or "/*M!" with the executable-comment rule: reads the opener
    // and its version number into the token text.
    template <class Source> bool ReadExecutableCommentStart(Source& source);
    // With SQL_LEX_BACKSLASH_TERMINATORS, at a word: true when it holds
    // "\g" or "\G", the separator then being the current token (its text
    // "\g" or "\G", the source after it); false with nothing moved.
    bool CutAtBackslashTerminator();
    // Makes the `length` characters at `offset` of the current token the
    // token (its text, the source's token start), the source after them.
    void CutTokenAt(int offset, int length);
    // The two ways of finding a delimiter, by tokens and by characters.
    int ScanTokensToDelimiter(const char16_t* delimiter, bool stop_at_var);
    template <class Source> int SearchDelimiter(Source& source, const char16_t* delimiter);

    template <class Source> int NextTokenIn(Source& source, bool keep_string_text);
    template <class Source> int BeginTokenIn(Source& source);
    template <class Source> int CheckLineStartIn(Source& source, bool only_slash);
    // Keyword, separator or the handler's word kind of the word just read.
    int ClassifyWord();

    // After the lexer itself has moved the source other than through a
    // run reader: the next call asks the source for its run again.
    void ForgetRun() {
        m_run_place = {};
    }

    ITextSource* m_source;
    // The same object as m_source when it is a string source: the fast path.
    CStringSource* m_string_source;
    // Any other source's cursor, when it has one.
    STextCursor* m_source_cursor;
    // Any other source without a cursor: where the run reader of the last
    // call left off in the source's current run (the source's current
    // character and the run's end), so a token does not begin with a call
    // for the run. Null when the source must be asked.
    SRunPlace m_run_place;
    IParseHandler* m_handler;
    unsigned m_rules;
    bool m_in_executable_comment;
    std::int32_t m_line_count;
    std::int32_t m_statement_start_line;
    std::int32_t m_statement_start;
    TokenText m_token_text;
    std::int32_t m_token_kind;
};
