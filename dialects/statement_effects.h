#pragma once
// What a statement does to the database, read once with the SQL lexer so
// that every part that asks gets the same answer from one word list: the
// query window's Production mode refuses statements that change data, a plan
// that is had only by running the statement runs only statements that read,
// and the completion lists are read again after a statement that changes
// objects. White space and comments before a keyword are skipped, names in
// quotes, strings and comments never count as words, the dialect's own line
// comments and string rules hold, and the SQL of an executable comment
// ("/*!40101 ... */") is read as the server reads it.

#include "dialects/parse_handler.h"

// Lends the lexer no words, commands, separators or variables: the base of
// the handlers below, which add only comment and string rules.
class KRulesOnlyHandler : public IParseHandler {
public:
    bool OnWord(const char16_t* /*token_text*/) override {
        return false;
    }
    bool IsScriptCommand(const char16_t* /*token_text*/) override {
        return false;
    }
    bool IsBatchSeparator(const char16_t* /*token_text*/) override {
        return false;
    }
    bool IsStatementStartKeyword(int /*keyword_kind*/) override {
        return false;
    }
    void CollectVariable(const char16_t* /*text*/) override {
    }
};

// Lends the lexer the dialect's line comments and its string and comment rules
// and nothing else: a reader of statements must not collect substitution
// variables or reclassify words on the dialect. Null `dialect`: "--" is the
// one line comment and no extra rules.
class KCommentOnlyHandler final : public KRulesOnlyHandler {
public:
    explicit KCommentOnlyHandler(IParseHandler* dialect) : m_dialect(dialect) {
    }
    bool IsCommentStart(const char16_t* text) override {
        if (m_dialect != nullptr) {
            return m_dialect->IsCommentStart(text);
        }
        return text[0] == u'-' && text[1] == u'-';
    }
    unsigned GetLexRules() override {
        return m_dialect != nullptr ? m_dialect->GetLexRules() : 0;
    }

private:
    IParseHandler* m_dialect;
};

// Lends the lexer string and comment rules given as SQL_LEX_* bits, "--"
// as a line comment (and "#" with `hash_comments`), and nothing else: for a
// reader of statement text that has rules but no dialect at hand.
class KLexRulesHandler final : public KRulesOnlyHandler {
public:
    explicit KLexRulesHandler(unsigned rules, bool hash_comments = false)
        : m_rules(rules), m_hash_comments(hash_comments) {
    }
    bool IsCommentStart(const char16_t* text) override {
        return (text[0] == u'-' && text[1] == u'-') || (m_hash_comments && text[0] == u'#');
    }
    unsigned GetLexRules() override {
        return m_rules;
    }

private:
    unsigned m_rules;
    bool m_hash_comments;
};

struct SStatementEffects {
    // Reads and nothing else: it begins with SELECT, VALUES, TABLE, SHOW or
    // WITH, and no word of it writes (INSERT, UPDATE, DELETE, MERGE, INTO,
    // TRUNCATE, DROP, CREATE, ALTER, GRANT, REVOKE, EXEC, EXECUTE, CALL, COPY,
    // LOCK, and so FOR UPDATE). An unknown first word does not read only: the
    // answer errs toward not running.
    bool reads_only = false;
    // Writes or removes rows: the statement proper (after a WITH clause) is
    // INSERT, UPDATE, DELETE, MERGE, REPLACE, UPSERT, TRUNCATE or DROP; a
    // SELECT ... INTO a table (not into variables or a file); or a WITH body
    // that changes data. A procedure call (CALL, EXEC, EXECUTE) is none of
    // these: Production mode lets it run, as it always has, while a plan had
    // by running it is refused, since it does not read only.
    bool changes_data = false;
    // Creates, drops, alters or renames an object: CREATE, DROP, ALTER or
    // RENAME, or a SELECT ... INTO that makes a table.
    bool changes_objects = false;
};

// `dialect` tells the lexer the dialect's line comments and string rules;
// null takes "--" as the one line comment. A null or empty statement has no
// effects and does not read.
SStatementEffects ReadStatementEffects(const char16_t* statement, IParseHandler* dialect);

inline bool IsDataChangingStatement(const char16_t* statement, IParseHandler* dialect) {
    return ReadStatementEffects(statement, dialect).changes_data;
}
inline bool ChangesDatabaseObjects(const char16_t* statement, IParseHandler* dialect) {
    return ReadStatementEffects(statement, dialect).changes_objects;
}
inline bool ReadsDataOnly(const char16_t* statement, IParseHandler* dialect) {
    return ReadStatementEffects(statement, dialect).reads_only;
}
