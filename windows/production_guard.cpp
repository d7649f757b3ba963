#include "windows/production_guard.h"

#include "dialects/parse_handler.h"
#include "dialects/sql_lexer.h"
#include "dialects/text_source.h"
#include "platform/core/text_case.h"

namespace {

bool IsWordToken(int kind) {
    return kind != TK_END && kind != TK_OPERATOR && kind != TK_SEMICOLON && kind != TK_COMMENT && kind != TK_STRING &&
           kind != TK_QUOTED_NAME && kind != TK_BATCH_SEPARATOR;
}

bool IsWord(const KSqlLexer& lexer, const char16_t* word) {
    return CompareNoCase(static_cast<const char16_t*>(lexer.GetTokenText()), word) == 0;
}

bool IsDataChangingKeyword(const KSqlLexer& lexer) {
    static constexpr const char16_t* kWords[] = {u"INSERT", u"UPDATE", u"DELETE", u"TRUNCATE", u"DROP", u"MERGE"};
    for (const char16_t* word : kWords) {
        if (IsWord(lexer, word)) {
            return true;
        }
    }
    return false;
}

// The opener or the end of an executable comment ("/*!40101", "*/"): the
// server runs the SQL between them, so the guard reads through them.
bool IsExecutableCommentMark(int kind, const KSqlLexer& lexer) {
    const KSqlLexer::TokenText& text = lexer.GetTokenText();
    return kind == TK_WORD && text.GetLength() >= 2 &&
           ((text[0] == u'/' && text[1] == u'*') || (text[0] == u'*' && text[1] == u'/'));
}

// The next token that is no comment.
int NextSignificant(KSqlLexer& lexer) {
    int kind = lexer.NextToken(/*keep_string_text=*/false);
    while (kind == TK_COMMENT || IsExecutableCommentMark(kind, lexer)) {
        kind = lexer.NextToken(/*keep_string_text=*/false);
    }
    return kind;
}

} // namespace

bool IsDataChangingStatement(const char16_t* statement, IParseHandler* dialect) {
    if (statement == nullptr) {
        return false;
    }
    CStringSource source(statement);
    KCommentOnlyHandler handler(dialect);
    KSqlLexer lexer;
    lexer.Start(&source, &handler);
    int kind = NextSignificant(lexer);
    if (!IsWordToken(kind)) {
        return false;
    }
    if (!IsWord(lexer, u"WITH")) {
        return IsDataChangingKeyword(lexer);
    }
    // WITH [RECURSIVE] name [(columns)] AS [[NOT] MATERIALIZED] (body), ...:
    // the first statement keyword outside every parenthesis decides, and a
    // body that itself begins with a data-changing keyword (a data-modifying
    // WITH query) changes data too.
    int depth = 0;
    bool after_open = false;
    for (kind = NextSignificant(lexer); kind != TK_END; kind = NextSignificant(lexer)) {
        const bool opens = lexer.IsOperator(u'(');
        if (opens) {
            ++depth;
        } else if (lexer.IsOperator(u')')) {
            if (depth > 0) {
                --depth;
            }
        } else if (kind == TK_SEMICOLON && depth == 0) {
            return false;
        } else if (IsWordToken(kind) && (depth == 0 || after_open)) {
            if (IsDataChangingKeyword(lexer)) {
                return true;
            }
            if (depth == 0 && (IsWord(lexer, u"SELECT") || IsWord(lexer, u"VALUES") || IsWord(lexer, u"TABLE"))) {
                return false;
            }
        }
        after_open = opens;
    }
    return false;
}

bool ChangesDatabaseObjects(const char16_t* statement, IParseHandler* dialect) {
    if (statement == nullptr) {
        return false;
    }
    CStringSource source(statement);
    KCommentOnlyHandler handler(dialect);
    KSqlLexer lexer;
    lexer.Start(&source, &handler);
    if (!IsWordToken(NextSignificant(lexer))) {
        return false;
    }
    for (const char16_t* word : {u"CREATE", u"DROP", u"ALTER", u"RENAME"}) {
        if (IsWord(lexer, word)) {
            return true;
        }
    }
    return false;
}
