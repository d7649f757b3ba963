#pragma once
// Whether a statement changes data, for the refusal of such statements on a
// connection in Production mode. The statement's first keyword decides,
// found with the SQL lexer: white space and comments before it are skipped,
// and after a WITH clause (whose parenthesised bodies are skipped) the
// keyword of the statement proper decides. Names in quotes and strings never
// count as keywords. Qt-free, so the rule is tested on its own.

#include "dialects/parse_handler.h"

// Lends the lexer the dialect's line comments and its string and comment rules
// and nothing else: a reader of statements must not collect substitution
// variables or reclassify words on the dialect. Null `dialect`: "--" is the
// one line comment and no extra rules.
class KCommentOnlyHandler final : public IParseHandler {
public:
    explicit KCommentOnlyHandler(IParseHandler* dialect) : m_dialect(dialect) {
    }
    bool OnWord(const char16_t* /*token_text*/) override {
        return false;
    }
    bool IsScriptCommand(const char16_t* /*token_text*/) override {
        return false;
    }
    bool IsBatchSeparator(const char16_t* /*token_text*/) override {
        return false;
    }
    bool IsCommentStart(const char16_t* text) override {
        if (m_dialect != nullptr) {
            return m_dialect->IsCommentStart(text);
        }
        return text[0] == u'-' && text[1] == u'-';
    }
    bool IsStatementStartKeyword(int /*keyword_kind*/) override {
        return false;
    }
    void CollectVariable(const char16_t* /*text*/) override {
    }
    unsigned GetLexRules() override {
        return m_dialect != nullptr ? m_dialect->GetLexRules() : 0;
    }

private:
    IParseHandler* m_dialect;
};

// The statement begins with INSERT, UPDATE, DELETE, TRUNCATE, DROP or MERGE
// (ignoring case), directly or after a WITH clause, or one of the WITH
// clause's bodies does (a data-modifying WITH query). `dialect` tells the
// lexer the dialect's line comments (only IsCommentStart is asked); null
// takes "--" as the one line comment. A null or empty statement is false.
bool IsDataChangingStatement(const char16_t* statement, IParseHandler* dialect);

// The statement creates, drops, alters or renames an object: its first
// keyword, found as above, is CREATE, DROP, ALTER or RENAME.
bool ChangesDatabaseObjects(const char16_t* statement, IParseHandler* dialect);
