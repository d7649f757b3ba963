/*
 * Rewrites a PostgreSQL statement so that the ODBC driver finds no parameter marker in its '?'
 * operators. HideQuestionMarks leaves a statement alone when HoldsQuestionMark finds nothing, then
 * tests whether it can run inside a DO block at all, and then chooses between two forms. A
 * statement that can be prepared becomes a block that prepares it plus an EXECUTE to send
 * afterwards on the same session; other statements become a single block. The scanning helpers
 * step over literals and comments through SkipLiteral, so they share one reading of the text.
 */
#include "dbaccess/odbc/odbc_question_marks.h"

#include <algorithm>
#include <array>
#include <vector>

#include "dbaccess/odbc/odbc_parameter_scan.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// The statements PREPARE takes: their rows and row counts come back through
// "EXECUTE name" as the statement's own.
constexpr std::array<std::u16string_view, 8> kPreparableWords = {u"SELECT", u"WITH",  u"INSERT", u"UPDATE",
                                                                 u"DELETE", u"MERGE", u"VALUES", u"TABLE"};
constexpr std::array<std::u16string_view, 3> kExplainOptionWords = {u"ANALYZE", u"ANALYSE", u"VERBOSE"};

std::size_t SkipPast(std::u16string_view text, std::size_t from, std::u16string_view closer) {
    const std::size_t found = text.find(closer, from);
    return found == std::u16string_view::npos ? text.size() : found + closer.size();
}

// How the PostgreSQL driver reads the text when it looks for markers: as
// the server does ('...', E'...', "...", nested comments, dollar-quoted
// strings), except that it takes only dollar tags of ASCII letters and
// digits: in "$_$ ... ? ... $_$" it finds a marker where the server sees a
// string.
constexpr SSqlQuoting kDriverReading{.backtick_identifiers = false,
                                     .dollar_quotes = true,
                                     .escape_strings = true,
                                     .nested_comments = true,
                                     .ascii_dollar_tags = true};

// Returns `pos` itself when no literal or comment starts there. Backticks are off in this reading,
// so a '?' between two of them counts as a marker.
std::size_t SkipLiteral(std::u16string_view text, std::size_t pos) {
    return SkipSqlLiteral(text, pos, kDriverReading);
}

// The first character at or after `pos` that is neither blank nor inside a comment.
std::size_t SkipBlanksAndComments(std::u16string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if (IsWhiteSpace(text[pos])) {
            ++pos;
            continue;
        }
        // Only '-' and '/' are handed on, because SkipLiteral would also pass over a string or a
        // quoted name, and those are part of the statement. A lone '-' or '/' opens no comment,
        // comes back unmoved and ends the skipping.
        const bool comment = text[pos] == u'-' || text[pos] == u'/';
        const std::size_t after = comment ? SkipLiteral(text, pos) : pos;
        if (after == pos) {
            return pos;
        }
        pos = after;
    }
    return pos;
}

// Digits end a word here, and the result is empty at the end of the text or at a character that is
// neither a letter nor '_'. The view points into `text`, which must outlive it.
std::u16string_view WordAt(std::u16string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && (IsAlphaChar(text[end]) || text[end] == u'_')) {
        ++end;
    }
    return text.substr(pos, end - pos);
}

template <std::size_t N> bool IsOneOf(std::u16string_view word, const std::array<std::u16string_view, N>& words) {
    for (const std::u16string_view candidate : words) {
        if (EqualsNoCaseView(word, candidate)) {
            return true;
        }
    }
    return false;
}

bool IsPreparable(std::u16string_view text, std::size_t pos) {
    pos = SkipBlanksAndComments(text, pos);
    // Opening parentheses are passed with the blanks and comments between them, so "( (SELECT 1)
    // UNION ..." is judged by SELECT.
    while (pos < text.size() && text[pos] == u'(') {
        pos = SkipBlanksAndComments(text, pos + 1);
    }
    return IsOneOf(WordAt(text, pos), kPreparableWords);
}

// After "EXPLAIN": past its options, "(...)" or the old words, to the statement it explains.
std::size_t SkipExplainOptions(std::u16string_view text, std::size_t pos) {
    pos = SkipBlanksAndComments(text, pos);
    // The position returned here is right behind the ')', possibly at a blank; IsPreparable skips
    // that itself.
    if (pos < text.size() && text[pos] == u'(') {
        return SkipPast(text, pos, u")");
    }
    // Each round consumes one option word, and an empty word is in no list, so the loop ends. For
    // "ANALYZE VERBOSE SELECT 1" it returns the position of SELECT.
    for (;;) {
        const std::u16string_view word = WordAt(text, pos);
        if (!IsOneOf(word, kExplainOptionWords)) {
            return pos;
        }
        pos = SkipBlanksAndComments(text, pos + word.size());
    }
}

// The statement without the blanks and ';' after it.
std::u16string_view TrimEnd(std::u16string_view text) {
    // Blanks and ';' go in any mix: "SELECT 1 ; ;" becomes "SELECT 1".
    while (!text.empty() && (IsWhiteSpace(text.back()) || text.back() == u';')) {
        text.remove_suffix(1);
    }
    return text;
}

// Number 0 adds no digits: the stem "tw" gives "$tw$" with 0 and "$tw1$" with 1.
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
    // A tag that occurs in `sql` would end the string early, so the number rises until neither tag
    // is found there. With "$tw$" in the text, the block uses "$tw1$" and "$twsql1$". Only `sql`
    // is searched; `before` must hold neither tag.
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
    // The inner string is the operand of EXECUTE and the outer one the body of DO, so `sql` needs
    // no escaping of its quotes.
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
    // The name outlives the statement that prepared it, and PREPARE fails on a name already in
    // use, so an old one is dropped first. The lookup is needed because DEALLOCATE fails on a name
    // that does not exist. The name is placed inside both single and double quotes as it is, so it
    // must contain neither.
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

// The words that start the statement at `pos`, at most `count`.
std::vector<std::u16string_view> HeadWords(std::u16string_view text, std::size_t pos, std::size_t count) {
    std::vector<std::u16string_view> words;
    // Stops early at anything that is not a word, such as a quoted name, a digit or a parenthesis:
    // "DROP INDEX \"a\"" gives two words. The views point into `text`.
    for (pos = SkipBlanksAndComments(text, pos); words.size() < count; pos = SkipBlanksAndComments(text, pos)) {
        const std::u16string_view word = WordAt(text, pos);
        if (word.empty()) {
            break;
        }
        words.push_back(word);
        pos += word.size();
    }
    return words;
}

// The statement has `word` outside its literals, names and comments.
bool HasWord(std::u16string_view text, std::u16string_view word) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t after = SkipLiteral(text, pos);
        if (after > pos) {
            pos = after;
            continue;
        }
        // A letter behind an identifier character is inside a longer name, so a word is compared
        // only from its start.
        if ((pos > 0 && IsIdentifierChar(text[pos - 1])) || !(IsAlphaChar(text[pos]) || text[pos] == u'_')) {
            ++pos;
            continue;
        }
        const std::u16string_view found = WordAt(text, pos);
        if (EqualsNoCaseView(found, word)) {
            return true;
        }
        pos += std::max<std::size_t>(found.size(), 1);
    }
    return false;
}

// An index beyond the words found is simply no match, so callers may ask for later words without
// checking how many there are.
bool IsWord(const std::vector<std::u16string_view>& words, std::size_t index, std::u16string_view word) {
    return index < words.size() && EqualsNoCaseView(words[index], word);
}

// What in the statement at `start` the server runs only outside a function
// or a transaction block, or PL/pgSQL does not run at all: its leading
// words as the refusal names them; empty when it may go in a DO block.
CString OutsideDoBlockOnly(std::u16string_view sql, std::size_t start) {
    // Four words are enough for the longest form tested below, CREATE UNIQUE INDEX CONCURRENTLY.
    const std::vector<std::u16string_view> words = HeadWords(sql, start, 4);
    if (words.empty()) {
        return CString();
    }
    const auto head = [&words](std::size_t count) {
        CString text;
        for (std::size_t index = 0; index < count && index < words.size(); ++index) {
            if (index > 0) {
                text += u" ";
            }
            text += words[index];
        }
        text.MakeUpper();
        return text;
    };
    static constexpr std::array<std::u16string_view, 9> kAlone = {
        u"VACUUM", u"BEGIN", u"START", u"COMMIT", u"END", u"ROLLBACK", u"ABORT", u"SAVEPOINT", u"RELEASE"};
    if (IsOneOf(words[0], kAlone)) {
        return head(1);
    }
    const bool create = IsWord(words, 0, u"CREATE");
    const bool drop = IsWord(words, 0, u"DROP");
    // UNIQUE moves the words after it by one. "CREATE UNIQUE INDEX CONCURRENTLY" gives 2 and names
    // four words in the refusal; "DROP INDEX CONCURRENTLY" gives 1 and names three.
    const std::size_t after_unique = create && IsWord(words, 1, u"UNIQUE") ? 2 : 1;
    if ((create || drop) && IsWord(words, after_unique, u"INDEX") && IsWord(words, after_unique + 1, u"CONCURRENTLY")) {
        return head(after_unique + 2);
    }
    if (IsWord(words, 0, u"REINDEX") || (IsWord(words, 0, u"DISCARD") && IsWord(words, 1, u"ALL"))) {
        return head(2);
    }
    if (IsWord(words, 0, u"ALTER") && IsWord(words, 1, u"SYSTEM")) {
        return head(2);
    }
    if ((create || drop || IsWord(words, 0, u"ALTER")) &&
        (IsWord(words, 1, u"DATABASE") || IsWord(words, 1, u"TABLESPACE") || IsWord(words, 1, u"SUBSCRIPTION"))) {
        return head(2);
    }
    // The second word decides: a plain PREPARE of a named statement is let through.
    if (IsWord(words, 0, u"PREPARE") && IsWord(words, 1, u"TRANSACTION")) {
        return head(2);
    }
    // STDIN or STDOUT comes after a table, a column list or a whole query, beyond the leading
    // words, so the full text is searched. COPY with a server-side file holds neither word and may
    // go in a block.
    if (IsWord(words, 0, u"COPY") && (HasWord(sql, u"STDIN") || HasWord(sql, u"STDOUT"))) {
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

// Literals are skipped whole, so "a ? 'b'" holds a marker and "a = '?'" does not.
bool HoldsQuestionMark(std::u16string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == u'?') {
            return true;
        }
        const std::size_t after = SkipLiteral(text, pos);
        pos = after > pos ? after : pos + 1;
    }
    return false;
}

std::optional<SMarkerFreeStatement> HideQuestionMarks(std::u16string_view statement) {
    if (!HoldsQuestionMark(statement)) {
        return std::nullopt;
    }
    const std::u16string_view sql = TrimEnd(statement);
    // Leading blanks and comments are left out of what is sent; `start` is the first character of
    // the statement proper.
    const std::size_t start = SkipBlanksAndComments(sql, 0);
    // This test comes before both ways of sending, as each of them puts the statement inside a DO
    // block.
    if (const CString what = OutsideDoBlockOnly(sql, start); !what.IsEmpty()) {
        return SMarkerFreeStatement{CString(), CString(), Refusal(what)};
    }
    // The block only prepares the statement; its rows come from the EXECUTE sent after it, since a
    // DO block returns none.
    if (IsPreparable(sql, start)) {
        CString execute(u"EXECUTE ");
        execute += QuotedStatementName();
        return SMarkerFreeStatement{PrepareBlock(sql.substr(start)), execute, CString()};
    }
    const std::u16string_view first = WordAt(sql, start);
    if (EqualsNoCaseView(first, u"EXPLAIN")) {
        // `explained` splits the text: what precedes it stays in front of EXECUTE, what follows is
        // prepared. "EXPLAIN ANALYZE SELECT 1" prepares "SELECT 1" and then sends EXPLAIN ANALYZE
        // with EXECUTE and the statement's name. An EXPLAIN of something that cannot be prepared
        // falls through to the plain block.
        const std::size_t explained = SkipExplainOptions(sql, start + first.size());
        if (IsPreparable(sql, explained)) {
            CString execute(sql.substr(start, explained - start));
            execute += u" EXECUTE ";
            execute += QuotedStatementName();
            return SMarkerFreeStatement{PrepareBlock(sql.substr(explained)), execute, CString()};
        }
    }
    // The block runs the statement itself, so nothing is left to send after it.
    return SMarkerFreeStatement{DoBlock(sql.substr(start), u""), CString(), CString()};
}
