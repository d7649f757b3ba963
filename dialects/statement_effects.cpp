#include "dialects/statement_effects.h"

#include <string>
#include <string_view>

#include "dialects/parse_handler.h"
#include "dialects/sql_lexer.h"
#include "dialects/text_source.h"
#include "platform/core/text_case.h"

namespace {

// The one word list. A word may stand in several rows.
constexpr std::u16string_view kReadingStarts[] = {u"SELECT", u"VALUES", u"TABLE", u"SHOW", u"WITH"};
// Anywhere in a statement, each of these means it does more than read.
constexpr std::u16string_view kWritingWords[] = {u"INSERT", u"UPDATE",   u"DELETE",  u"MERGE",  u"REPLACE", u"UPSERT",
                                                 u"INTO",   u"TRUNCATE", u"DROP",    u"CREATE", u"ALTER",   u"GRANT",
                                                 u"REVOKE", u"EXEC",     u"EXECUTE", u"CALL",   u"COPY",    u"LOCK"};
// As the statement proper, or as the first word of a WITH body, these
// change rows.
constexpr std::u16string_view kDataChangingWords[] = {u"INSERT",  u"UPDATE", u"DELETE",   u"MERGE",
                                                      u"REPLACE", u"UPSERT", u"TRUNCATE", u"DROP"};
constexpr std::u16string_view kObjectWords[] = {u"CREATE", u"DROP", u"ALTER", u"RENAME"};
// The statement proper after a WITH clause begins with one of these.
constexpr std::u16string_view kWithStatementWords[] = {u"SELECT", u"VALUES", u"TABLE",   u"INSERT", u"UPDATE",
                                                       u"DELETE", u"MERGE",  u"REPLACE", u"UPSERT"};
// SELECT ... INTO these writes no table.
constexpr std::u16string_view kIntoNoTable[] = {u"OUTFILE", u"DUMPFILE"};

bool IsWordToken(int kind) {
    return kind != TK_END && kind != TK_OPERATOR && kind != TK_SEMICOLON && kind != TK_COMMENT && kind != TK_STRING &&
           kind != TK_QUOTED_NAME && kind != TK_BATCH_SEPARATOR;
}

std::u16string_view TokenView(const KSqlLexer& lexer) {
    const KSqlLexer::TokenText& text = lexer.GetTokenText();
    return std::u16string_view(static_cast<const char16_t*>(text), static_cast<std::size_t>(text.GetLength()));
}

// The opener or the end of an executable comment ("/*!40101", "*/"): the
// server runs the SQL between them, so the reader reads through them.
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

// The token after SELECT ... INTO names a table: not a variable ("@v",
// ":v"), not a file (OUTFILE, DUMPFILE).
bool NamesATable(int kind, const KSqlLexer& lexer) {
    // A name in double quotes reads as a string where the dialect says so;
    // no SELECT writes INTO a literal.
    if (kind == TK_QUOTED_NAME || kind == TK_STRING) {
        return true;
    }
    if (!IsWordToken(kind) || kind == TK_VAR || kind == TK_VARIABLE) {
        return false;
    }
    const std::u16string_view word = TokenView(lexer);
    return !word.empty() && word.front() != u'@' && word.front() != u':' && !EqualsAnyNoCase(word, kIntoNoTable);
}

} // namespace

SStatementEffects ReadStatementEffects(const char16_t* statement, IParseHandler* dialect) {
    SStatementEffects effects;
    if (statement == nullptr) {
        return effects;
    }
    CStringSource source(statement);
    KCommentOnlyHandler handler(dialect);
    KSqlLexer lexer;
    lexer.Start(&source, &handler);
    int kind = NextSignificant(lexer);
    while (lexer.IsOperator(u'(')) {
        kind = NextSignificant(lexer);
    }
    if (!IsWordToken(kind)) {
        return effects;
    }
    const bool reads = EqualsAnyNoCase(TokenView(lexer), kReadingStarts);
    bool writes = EqualsAnyNoCase(TokenView(lexer), kWritingWords);
    // The statement proper: the first word, or after WITH [RECURSIVE] name
    // [(columns)] AS [[NOT] MATERIALIZED] (body), ... the first statement
    // word outside every parenthesis. A body that itself begins with a
    // data-changing word (a data-modifying WITH query) changes data too.
    const bool with = EqualsNoCaseView(TokenView(lexer), u"WITH");
    std::u16string proper = with ? std::u16string() : std::u16string(TokenView(lexer));
    int depth = 0;
    bool after_open = false;
    bool after_into = false;
    for (kind = NextSignificant(lexer); kind != TK_END; kind = NextSignificant(lexer)) {
        if (kind == TK_SEMICOLON && depth == 0) {
            break;
        }
        if (after_into && NamesATable(kind, lexer)) {
            effects.changes_data = true;
            effects.changes_objects = true;
        }
        after_into = false;
        const bool opens = lexer.IsOperator(u'(');
        if (opens) {
            ++depth;
        } else if (lexer.IsOperator(u')')) {
            if (depth > 0) {
                --depth;
            }
        } else if (IsWordToken(kind)) {
            const std::u16string_view word = TokenView(lexer);
            writes = writes || EqualsAnyNoCase(word, kWritingWords);
            if (with && proper.empty()) {
                if (after_open && EqualsAnyNoCase(word, kDataChangingWords)) {
                    effects.changes_data = true;
                }
                if (depth == 0 && EqualsAnyNoCase(word, kWithStatementWords)) {
                    proper = word;
                }
            } else if (depth == 0 && EqualsNoCaseView(proper, u"SELECT") && EqualsNoCaseView(word, u"INTO")) {
                after_into = true;
            }
        }
        after_open = opens;
    }
    if (EqualsAnyNoCase(proper, kDataChangingWords)) {
        effects.changes_data = true;
    }
    if (EqualsAnyNoCase(proper, kObjectWords)) {
        effects.changes_objects = true;
    }
    effects.reads_only = reads && !writes;
    return effects;
}
