#pragma once
// IParseHandler: what the SQL lexer asks of a dialect. The lexer itself knows
// no dialect; everything that differs between servers (line comment starts,
// batch separators, script commands, which keywords begin a statement) is
// decided here, and the dialect is told about words and substitution-variable
// references as the lexer meets them. CSQLScriptor derives from it, and these
// six operations are its first six; GetLexRules, which has a default, follows
// them.
//
// Texts handed over are NUL-terminated. A token text is the lexer's own copy
// (at most 255 characters). "The text at the current character" points into
// the text being read and runs at least to the end of the current line (a
// string source's text runs on to the end of the script; the editor's source
// stops at the line's end): a handler that looks at it must stop at a line
// feed or NUL and must not keep the pointer.
//
// A handler may be called from whichever thread runs the lexer at the time;
// the lexer never calls it concurrently.

class IParseHandler {
public:
    // Called for every word token of more than one character that is no batch
    // separator and no keyword of the lexer's table. The handler may change
    // the lexer's token kind (KSqlLexer::SetTokenKind); the lexer then
    // returns that kind. The result is ignored.
    virtual bool OnWord(const char16_t* token_text) = 0;

    // The word (the first of a statement, or the first of a line) is a
    // script command such as "$DEFINE" or "cmd".
    virtual bool IsScriptCommand(const char16_t* token_text) = 0;

    // The word ends a batch ("GO"); the statement splitters also ask it with
    // ";" for a semicolon at statement level.
    virtual bool IsBatchSeparator(const char16_t* token_text) = 0;

    // A line comment starts at `text` (the current character).
    virtual bool IsCommentStart(const char16_t* text) = 0;

    // The keyword kind (38 or more, see SQL_TOKEN) begins a new statement when
    // the editor looks for the statement at the caret.
    virtual bool IsStatementStartKeyword(int keyword_kind) = 0;

    // Called at every '$' and '&' and at every line comment, with the text
    // from that character on: records a substitution-variable reference that
    // starts there, if there is one.
    virtual void CollectVariable(const char16_t* text) = 0;

    // The string and comment rules of the dialect's SQL, SQL_LEX_* bits of
    // sql_lexer.h. Read when the handler is given to the lexer, so it must
    // not change while a lexer holds the handler. Default: none.
    virtual unsigned GetLexRules() {
        return 0;
    }

protected:
    // Handlers are never deleted through this interface; the dialect class
    // brings its own virtual destructor.
    ~IParseHandler() = default;
};
