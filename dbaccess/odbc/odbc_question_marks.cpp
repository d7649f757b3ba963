#include "dbaccess/odbc/odbc_question_marks.h"

#include <array>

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

// A '...' literal (E'...' with `backslashes`) or "..." name opened at `pos`:
// one past its closing quote, or the end of the text.
std::size_t SkipQuoted(std::u16string_view text, std::size_t pos, bool backslashes) {
    const char16_t quote = text[pos];
    std::size_t at = pos + 1;
    while (at < text.size()) {
        if (backslashes && text[at] == u'\\') {
            at += 2;
            continue;
        }
        if (text[at] != quote) {
            ++at;
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == quote) {
            at += 2;
            continue;
        }
        return at + 1;
    }
    return text.size();
}

// Block comments nest in PostgreSQL.
std::size_t SkipBlockComment(std::u16string_view text, std::size_t pos) {
    int depth = 0;
    std::size_t at = pos;
    while (at + 1 < text.size()) {
        if (text[at] == u'/' && text[at + 1] == u'*') {
            ++depth;
            at += 2;
        } else if (text[at] == u'*' && text[at + 1] == u'/') {
            at += 2;
            if (--depth == 0) {
                return at;
            }
        } else {
            ++at;
        }
    }
    return text.size();
}

bool IsAsciiAlphaNumeric(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
}

// The "$tag$" opening a string at `pos`, as the driver reads it: its length,
// or 0 ("$1", a '$' inside a name). The driver takes only tags of ASCII
// letters and digits: in "$_$ ... ? ... $_$" it finds a marker, where the
// server sees a string.
std::size_t DollarTagLength(std::u16string_view text, std::size_t pos) {
    if (pos > 0 && IsIdentifierChar(text[pos - 1])) {
        return 0;
    }
    std::size_t at = pos + 1;
    if (at < text.size() && IsDecimalDigit(text[at])) {
        return 0;
    }
    while (at < text.size() && text[at] != u'$') {
        if (!IsAsciiAlphaNumeric(text[at])) {
            return 0;
        }
        ++at;
    }
    return at < text.size() ? at + 1 - pos : 0;
}

bool IsEscapeStringStart(std::u16string_view text, std::size_t pos) {
    return pos > 0 && (text[pos - 1] == u'e' || text[pos - 1] == u'E') &&
           (pos == 1 || !IsIdentifierChar(text[pos - 2]));
}

// One past the literal, name or comment starting at `pos`, or `pos` when none starts there.
std::size_t SkipLiteral(std::u16string_view text, std::size_t pos) {
    const char16_t next = pos + 1 < text.size() ? text[pos + 1] : u'\0';
    switch (text[pos]) {
    case u'\'':
        return SkipQuoted(text, pos, /*backslashes=*/IsEscapeStringStart(text, pos));
    case u'"':
        return SkipQuoted(text, pos, /*backslashes=*/false);
    case u'-':
        return next == u'-' ? SkipPast(text, pos, u"\n") : pos;
    case u'/':
        return next == u'*' ? SkipBlockComment(text, pos) : pos;
    case u'$': {
        const std::size_t tag = DollarTagLength(text, pos);
        return tag > 0 ? SkipPast(text, pos + tag, text.substr(pos, tag)) : pos;
    }
    default:
        return pos;
    }
}

// The first character at or after `pos` that is neither blank nor inside a comment.
std::size_t SkipBlanksAndComments(std::u16string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if (IsWhiteSpace(text[pos])) {
            ++pos;
            continue;
        }
        const bool comment = text[pos] == u'-' || text[pos] == u'/';
        const std::size_t after = comment ? SkipLiteral(text, pos) : pos;
        if (after == pos) {
            return pos;
        }
        pos = after;
    }
    return pos;
}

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
    while (pos < text.size() && text[pos] == u'(') {
        pos = SkipBlanksAndComments(text, pos + 1);
    }
    return IsOneOf(WordAt(text, pos), kPreparableWords);
}

// After "EXPLAIN": past its options, "(...)" or the old words, to the statement it explains.
std::size_t SkipExplainOptions(std::u16string_view text, std::size_t pos) {
    pos = SkipBlanksAndComments(text, pos);
    if (pos < text.size() && text[pos] == u'(') {
        return SkipPast(text, pos, u")");
    }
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
    while (!text.empty() && (IsWhiteSpace(text.back()) || text.back() == u';')) {
        text.remove_suffix(1);
    }
    return text;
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

CString PrepareBlock(std::u16string_view sql) {
    CString drop_old(u"IF EXISTS (SELECT 1 FROM pg_catalog.pg_prepared_statements WHERE name = '");
    drop_old += kMarkerFreeStatementName;
    drop_old += u"') THEN\nEXECUTE 'DEALLOCATE ";
    drop_old += kMarkerFreeStatementName;
    drop_old += u"';\nEND IF;\n";
    CString prepare(u"PREPARE ");
    prepare += kMarkerFreeStatementName;
    prepare += u" AS ";
    prepare += sql;
    return DoBlock(prepare.View(), drop_old.View());
}

} // namespace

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
    const std::size_t start = SkipBlanksAndComments(sql, 0);
    if (IsPreparable(sql, start)) {
        CString execute(u"EXECUTE ");
        execute += kMarkerFreeStatementName;
        return SMarkerFreeStatement{PrepareBlock(sql.substr(start)), execute};
    }
    const std::u16string_view first = WordAt(sql, start);
    if (EqualsNoCaseView(first, u"EXPLAIN")) {
        const std::size_t explained = SkipExplainOptions(sql, start + first.size());
        if (IsPreparable(sql, explained)) {
            CString execute(sql.substr(start, explained - start));
            execute += u" EXECUTE ";
            execute += kMarkerFreeStatementName;
            return SMarkerFreeStatement{PrepareBlock(sql.substr(explained)), execute};
        }
    }
    return SMarkerFreeStatement{DoBlock(sql.substr(start), u""), CString()};
}
