#include "dialects/postgresql/postgresql_question_marks.h"

#include <array>
#include <cstddef>
#include <vector>

#include "dbaccess/db_command.h"
#include "dialects/sql_lexer.h"
#include "dialects/statement_effects.h"
#include "dialects/text_source.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// The statements PREPARE takes: their rows and row counts come back through
// "EXECUTE name" as the statement's own.
constexpr std::array<std::u16string_view, 8> kPreparableWords = {u"SELECT", u"WITH",  u"INSERT", u"UPDATE",
                                                                 u"DELETE", u"MERGE", u"VALUES", u"TABLE"};
constexpr std::array<std::u16string_view, 3> kExplainOptionWords = {u"ANALYZE", u"ANALYSE", u"VERBOSE"};
// Statements that run only alone: outside a function and a transaction
// block, or not in PL/pgSQL at all.
constexpr std::array<std::u16string_view, 9> kAloneWords = {u"VACUUM",   u"BEGIN", u"START",     u"COMMIT", u"END",
                                                            u"ROLLBACK", u"ABORT", u"SAVEPOINT", u"RELEASE"};
// The words the lexer's head of a statement is read for, at most.
constexpr std::size_t kHeadWords = 4;

// One token of the statement outside comments, as the lexer read it.
struct SPgToken {
    int kind = TK_END;
    std::size_t start = 0;
    std::u16string_view text; // the whole token as written, never clipped
};

bool IsWordKind(int kind) {
    return kind != TK_END && kind != TK_OPERATOR && kind != TK_SEMICOLON && kind != TK_COMMENT && kind != TK_STRING &&
           kind != TK_QUOTED_NAME && kind != TK_BATCH_SEPARATOR;
}

bool IsOperatorToken(const SPgToken& token, char16_t ch) {
    return token.kind == TK_OPERATOR && token.text.size() == 1 && token.text[0] == ch;
}

template <std::size_t N> bool IsOneOf(std::u16string_view word, const std::array<std::u16string_view, N>& words) {
    for (const std::u16string_view candidate : words) {
        if (EqualsNoCaseView(word, candidate)) {
            return true;
        }
    }
    return false;
}

bool IsWordToken(const SPgToken& token, std::u16string_view word) {
    return IsWordKind(token.kind) && EqualsNoCaseView(token.text, word);
}

// A dollar-quoted string whose tag the driver does not read as one (a tag
// holding "_" or a letter beyond ASCII): the driver reads its body as SQL.
bool IsDollarStringTheDriverReads(std::u16string_view string_token) {
    if (string_token.empty() || string_token.front() != u'$') {
        return true;
    }
    for (std::size_t at = 1; at < string_token.size() && string_token[at] != u'$'; ++at) {
        const char16_t ch = string_token[at];
        const bool ascii = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
        if (!ascii) {
            return false;
        }
    }
    return true;
}

// The head of the statement as the lexer reads it, comments left out, and
// what the rest holds that the decision needs: whether the driver would find
// a marker in it (a '?' in a word or an operator, or in the body of a
// dollar-quoted string whose tag the driver does not take for one, where it
// may see one; sending such a text hidden costs nothing), and whether it
// names the client's side of a COPY.
struct SPgReading {
    std::vector<SPgToken> head; // at most kHeadTokens
    bool driver_marker = false;
    bool client_copy = false; // STDIN or STDOUT as a word
};

// The head tokens kept: the statement's first words, an EXPLAIN's options
// and the parentheses before the statement it explains. A long statement
// is read through without keeping the rest.
constexpr std::size_t kHeadTokens = 256;

SPgReading ReadStatement(const CString& sql, unsigned lex_rules) {
    SPgReading reading;
    const std::u16string_view text = sql.View();
    CStringSource source(sql.GetString());
    KLexRulesHandler handler(lex_rules);
    KSqlLexer lexer;
    lexer.Start(&source, &handler);
    for (int kind = lexer.NextToken(/*keep_string_text=*/false); kind != TK_END;
         kind = lexer.NextToken(/*keep_string_text=*/false)) {
        if (kind == TK_COMMENT) {
            continue;
        }
        const auto start = static_cast<std::size_t>(source.GetTokenStart());
        const auto end = static_cast<std::size_t>(source.GetPosition());
        const SPgToken token{kind, start, text.substr(start, end > start ? end - start : 0)};
        const bool holds_mark = token.text.find(u'?') != std::u16string_view::npos;
        if (holds_mark && kind != TK_QUOTED_NAME && (kind != TK_STRING || !IsDollarStringTheDriverReads(token.text))) {
            reading.driver_marker = true;
        }
        if (IsWordToken(token, u"STDIN") || IsWordToken(token, u"STDOUT")) {
            reading.client_copy = true;
        }
        if (reading.head.size() < kHeadTokens) {
            reading.head.push_back(token);
        }
    }
    return reading;
}

// The statement without the blanks and ';' after it.
std::u16string_view TrimEnd(std::u16string_view text) {
    while (!text.empty() && (IsWhiteSpace(text.back()) || text.back() == u';')) {
        text.remove_suffix(1);
    }
    return text;
}

// The token at `index` begins a statement PREPARE takes, also in parentheses.
bool IsPreparableAt(const std::vector<SPgToken>& tokens, std::size_t index) {
    while (index < tokens.size() && IsOperatorToken(tokens[index], u'(')) {
        ++index;
    }
    return index < tokens.size() && IsWordKind(tokens[index].kind) && IsOneOf(tokens[index].text, kPreparableWords);
}

// After the EXPLAIN at `index`: past its options, "(...)" or the old words,
// to the statement it explains.
std::size_t SkipExplainOptions(const std::vector<SPgToken>& tokens, std::size_t index) {
    ++index;
    if (index < tokens.size() && IsOperatorToken(tokens[index], u'(')) {
        int depth = 0;
        for (; index < tokens.size(); ++index) {
            if (IsOperatorToken(tokens[index], u'(')) {
                ++depth;
            } else if (IsOperatorToken(tokens[index], u')') && --depth == 0) {
                return index + 1;
            }
        }
        return index;
    }
    while (index < tokens.size() && IsWordKind(tokens[index].kind) &&
           IsOneOf(tokens[index].text, kExplainOptionWords)) {
        ++index;
    }
    return index;
}

CString Tag(std::u16string_view stem, int number) {
    CString tag(u"$");
    tag += stem;
    if (number > 0) {
        AppendInt(tag, number);
    }
    tag += u"$";
    return tag;
}

// A DO block running `sql` with EXECUTE, after `before` (PL/pgSQL, may be
// empty). The line feed ends a line comment at the end of `sql`.
CString DoBlock(std::u16string_view sql, std::u16string_view before) {
    int number = 0;
    while (sql.find(Tag(u"tw", number).View()) != std::u16string_view::npos ||
           sql.find(Tag(u"twsql", number).View()) != std::u16string_view::npos) {
        ++number;
    }
    const CString outer = Tag(u"tw", number);
    const CString inner = Tag(u"twsql", number);
    CString block(u"DO ");
    block += outer;
    block += u"BEGIN\n";
    block += before;
    block += u"EXECUTE ";
    block += inner;
    block += sql;
    block += u"\n";
    block += inner;
    block += u";\nEND";
    block += outer;
    return block;
}

CString QuotedStatementName() {
    CString name(u"\"");
    name += kMarkerFreeStatementName;
    name += u"\"";
    return name;
}

CString PrepareBlock(std::u16string_view sql) {
    CString drop_old(u"IF EXISTS (SELECT 1 FROM pg_catalog.pg_prepared_statements WHERE name = '");
    drop_old += kMarkerFreeStatementName;
    drop_old += u"') THEN\nEXECUTE 'DEALLOCATE ";
    drop_old += QuotedStatementName();
    drop_old += u"';\nEND IF;\n";
    CString prepare(u"PREPARE ");
    prepare += QuotedStatementName();
    prepare += u" AS ";
    prepare += sql;
    return DoBlock(prepare.View(), drop_old.View());
}

bool IsWordAt(const std::vector<SPgToken>& tokens, std::size_t index, std::u16string_view word) {
    return index < tokens.size() && IsWordToken(tokens[index], word);
}

// What in the statement the server runs only outside a function or a
// transaction block, or PL/pgSQL does not run at all: its leading words as
// the refusal names them; empty when it may go in a DO block.
CString OutsideDoBlockOnly(const SPgReading& reading) {
    const std::vector<SPgToken>& tokens = reading.head;
    std::size_t words = 0;
    while (words < tokens.size() && words < kHeadWords && IsWordKind(tokens[words].kind)) {
        ++words;
    }
    if (words == 0) {
        return CString();
    }
    const auto head = [&tokens, words](std::size_t count) {
        CString text;
        for (std::size_t index = 0; index < count && index < words; ++index) {
            if (index > 0) {
                text += u" ";
            }
            text += tokens[index].text;
        }
        text.MakeUpper();
        return text;
    };
    const auto is = [&tokens, words](std::size_t index, std::u16string_view word) {
        return index < words && IsWordAt(tokens, index, word);
    };
    if (IsOneOf(tokens[0].text, kAloneWords)) {
        return head(1);
    }
    const bool create = is(0, u"CREATE");
    const bool drop = is(0, u"DROP");
    const std::size_t after_unique = create && is(1, u"UNIQUE") ? 2 : 1;
    if ((create || drop) && is(after_unique, u"INDEX") && is(after_unique + 1, u"CONCURRENTLY")) {
        return head(after_unique + 2);
    }
    if (is(0, u"REINDEX") || (is(0, u"DISCARD") && is(1, u"ALL"))) {
        return head(2);
    }
    if (is(0, u"ALTER") && is(1, u"SYSTEM")) {
        return head(2);
    }
    if ((create || drop || is(0, u"ALTER")) && (is(1, u"DATABASE") || is(1, u"TABLESPACE") || is(1, u"SUBSCRIPTION"))) {
        return head(2);
    }
    if (is(0, u"PREPARE") && is(1, u"TRANSACTION")) {
        return head(2);
    }
    if (is(0, u"COPY") && reading.client_copy) {
        return CString(u"COPY to or from the client");
    }
    return CString();
}

CString Refusal(const CString& what) {
    CString reason(u"Not sent: the PostgreSQL ODBC driver takes every '?' outside literals and comments for a "
                   u"parameter marker, so a statement holding '?' can go only inside a DO block, and ");
    reason += what;
    reason += u" cannot run inside a DO block. Run this statement with psql.";
    return reason;
}

} // namespace

unsigned PostgreSqlLexRules() {
    return SQL_LEX_ESCAPE_STRINGS | SQL_LEX_NESTED_COMMENTS | SQL_LEX_DOLLAR_QUOTES;
}

std::optional<SMarkerFreeStatement> HideQuestionMarks(const char16_t* statement, unsigned lex_rules) {
    const CString sql(TrimEnd(TextOrEmpty(statement)));
    const SPgReading reading = ReadStatement(sql, lex_rules);
    if (!reading.driver_marker) {
        return std::nullopt;
    }
    const std::vector<SPgToken>& tokens = reading.head;
    if (const CString what = OutsideDoBlockOnly(reading); !what.IsEmpty()) {
        return SMarkerFreeStatement{CString(), CString(), Refusal(what)};
    }
    const std::u16string_view text = sql.View();
    const std::size_t start = tokens.front().start;
    if (IsPreparableAt(tokens, 0)) {
        CString execute(u"EXECUTE ");
        execute += QuotedStatementName();
        return SMarkerFreeStatement{PrepareBlock(text.substr(start)), execute, CString()};
    }
    if (IsWordAt(tokens, 0, u"EXPLAIN")) {
        const std::size_t explained = SkipExplainOptions(tokens, 0);
        if (IsPreparableAt(tokens, explained)) {
            const std::size_t at = tokens[explained].start;
            CString execute(TrimEnd(text.substr(start, at - start)));
            execute += u" EXECUTE ";
            execute += QuotedStatementName();
            return SMarkerFreeStatement{PrepareBlock(text.substr(at)), execute, CString()};
        }
    }
    return SMarkerFreeStatement{DoBlock(text.substr(start), u""), CString(), CString()};
}

bool SendPostgreSqlStatement(CDbCommand& command, const char16_t* statement, int flags, unsigned lex_rules) {
    const std::optional<SMarkerFreeStatement> hidden = HideQuestionMarks(statement, lex_rules);
    if (!hidden.has_value()) {
        return command.Execute(statement, flags);
    }
    const bool quiet = (flags & DBEXEC_QUIET) != 0;
    if (!hidden->refusal.IsEmpty()) {
        // As a statement the server refused: what the last one left open is
        // closed, and the reason is the request's one message.
        command.CloseCursor();
        if (!quiet) {
            command.messages.clear();
            command.sqlText = TextOrEmpty(statement);
        }
        command.AddMessage(hidden->refusal, nullptr, 1, 0);
        return false;
    }
    bool sent = command.Execute(hidden->setup, flags);
    if (sent && !hidden->statement.IsEmpty()) {
        sent = command.Execute(hidden->statement, flags);
    }
    if (!quiet) {
        command.sqlText = TextOrEmpty(statement);
    }
    return sent;
}
