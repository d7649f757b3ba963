/*
 * Finds named parameters in SQL text so that ODBC '?' markers can take their place. SqlQuotingOf
 * picks a dialect's quoting rules, FindParameterOccurrences walks the text once under them, trying
 * the names at token starts and letting SkipSqlLiteral carry it past literals and comments, and
 * ReplaceParameterOccurrences rebuilds the text from the list of places. The skipping helpers
 * share one convention: they return the index one past the closer, or the text's size when nothing
 * closes it.
 */
#include "dbaccess/odbc/odbc_parameter_scan.h"

#include "platform/core/text_case.h"

namespace {

// A name continues through these, so an occurrence must not touch one: ':'
// before a name is a cast ("x::id"), the rest are identifier characters.
bool ContinuesToken(char16_t ch) {
    return IsIdentifierChar(ch) || ch == u':';
}

// An empty name matches nowhere; a match of length 0 would leave the scan in
// FindParameterOccurrences standing still. The bounds test keeps a name from being compared with a
// shorter remainder of the text.
bool MatchesAt(std::u16string_view text, std::size_t pos, const CString& name) {
    const std::size_t length = static_cast<std::size_t>(name.GetLength());
    return length > 0 && pos + length <= text.size() && EqualsNoCaseView(text.substr(pos, length), name.View());
}

// End of a literal opened at `pos` by a quote that closes it and is doubled
// to stand for itself; one past the text when it is left open.
std::size_t SkipQuoted(std::u16string_view text, std::size_t pos, char16_t quote, bool backslash_escapes) {
    std::size_t at = pos + 1;
    while (at < text.size()) {
        const char16_t ch = text[at];
        // The character after a backslash is passed unread, so in 'a\'b' the middle quote closes
        // nothing. A backslash at the very end moves `at` beyond the text, which ends the loop and
        // gives the text's size.
        if (backslash_escapes && ch == u'\\') {
            at += 2;
            continue;
        }
        if (ch == quote) {
            if (at + 1 < text.size() && text[at + 1] == quote) {
                at += 2;
                continue;
            }
            return at + 1;
        }
        ++at;
    }
    return text.size();
}

std::size_t SkipTo(std::u16string_view text, std::size_t from, std::u16string_view closer) {
    const std::size_t found = text.find(closer, from);
    return found == std::u16string_view::npos ? text.size() : found + closer.size();
}

// "$tag$" opening a PostgreSQL string at `pos`: its length, or 0 when the
// '$' starts no such tag (a positional parameter "$1", a '$' in a name).
std::size_t DollarTagLength(std::u16string_view text, std::size_t pos) {
    if (pos > 0 && IsIdentifierChar(text[pos - 1])) {
        return 0;
    }
    std::size_t at = pos + 1;
    if (at < text.size() && IsDecimalDigit(text[at])) {
        return 0;
    }
    while (at < text.size() && text[at] != u'$') {
        const char16_t ch = text[at];
        if (!(IsAlphaNumericChar(ch) || ch == u'_')) {
            return 0;
        }
        ++at;
    }
    // Both '$' count towards the length: "$$" gives 2 and "$fn$" gives 4.
    return at < text.size() ? at + 1 - pos : 0;
}

std::size_t SkipBlockComment(std::u16string_view text, std::size_t pos, bool nested) {
    if (!nested) {
        return SkipTo(text, pos + 2, u"*/");
    }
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

// E'...' (not the end of a longer name such as "name'...'").
bool IsEscapeStringStart(std::u16string_view text, std::size_t pos) {
    // The pos == 1 test comes first because text[pos - 2] does not exist there.
    return pos > 0 && (text[pos - 1] == u'e' || text[pos - 1] == u'E') &&
           (pos == 1 || !IsIdentifierChar(text[pos - 2]));
}

} // namespace

// `pos` must lie inside the text, as text[pos] is read unchecked. A result equal to `pos` means an
// ordinary character, which the caller has to step over itself.
std::size_t SkipSqlLiteral(std::u16string_view text, std::size_t pos, const SSqlQuoting& quoting) {
    const char16_t ch = text[pos];
    const char16_t next = pos + 1 < text.size() ? text[pos + 1] : u'\0';
    switch (ch) {
    case u'\'':
        // The scan has already passed the E as an ordinary character, so the prefix is found by
        // looking back from the quote.
        return SkipQuoted(text, pos, u'\'',
                          quoting.backslash_escapes || (quoting.escape_strings && IsEscapeStringStart(text, pos)));
    case u'"':
        return SkipQuoted(text, pos, u'"', quoting.backslash_escapes);
    case u'`':
        return quoting.backtick_identifiers ? SkipQuoted(text, pos, u'`', /*backslash_escapes=*/false) : pos;
    case u'[':
        // Only ']' closes the name and is doubled inside it: "[a]]b]" is one name.
        return quoting.bracket_identifiers ? SkipQuoted(text, pos, u']', /*backslash_escapes=*/false) : pos;
    case u'-':
        return next == u'-' ? SkipTo(text, pos, u"\n") : pos;
    case u'#':
        return quoting.backslash_escapes ? SkipTo(text, pos, u"\n") : pos;
    case u'/':
        return next == u'*' ? SkipBlockComment(text, pos, quoting.nested_comments) : pos;
    case u'$': {
        if (!quoting.dollar_quotes) {
            return pos;
        }
        const std::size_t tag = DollarTagLength(text, pos);
        // The closer is the opening tag itself, searched for behind it, so "$a$ $b$ $a$" is a
        // single string.
        return tag > 0 ? SkipTo(text, pos + tag, text.substr(pos, tag)) : pos;
    }
    default:
        return pos;
    }
}

SSqlQuoting SqlQuotingOf(DBMS_TYPE dbms_type) {
    // The cases only switch features on. Backticks, on by default in SSqlQuoting, therefore quote
    // names for every type, including those that reach the default case.
    SSqlQuoting quoting;
    switch (dbms_type) {
    case DBMS_MYSQL:
        quoting.backslash_escapes = true;
        break;
    case DBMS_SQL_SERVER:
    case DBMS_SYBASE_ASE:
    case DBMS_SQL_ANYWHERE:
    case DBMS_SYBASE_IQ:
        quoting.bracket_identifiers = true;
        break;
    case DBMS_POSTGRESQL:
        quoting.dollar_quotes = true;
        quoting.escape_strings = true;
        quoting.nested_comments = true;
        break;
    case DBMS_VERTICA:
        quoting.dollar_quotes = true;
        break;
    default:
        break;
    }
    return quoting;
}

std::vector<SParameterOccurrence> FindParameterOccurrences(std::u16string_view text, const std::vector<CString>& names,
                                                           const SSqlQuoting& quoting) {
    std::vector<SParameterOccurrence> found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A name is tried before a literal: a name may itself begin with a
        // quote character ("@s$'a'$varchar" defines its own value).
        if (pos == 0 || !ContinuesToken(text[pos - 1])) {
            int best = -1;
            for (std::size_t name_idx = 0; name_idx < names.size(); ++name_idx) {
                const CString& name = names[name_idx];
                if (!MatchesAt(text, pos, name)) {
                    continue;
                }
                const std::size_t end = pos + static_cast<std::size_t>(name.GetLength());
                // The right edge is tested for identifier characters only, not with
                // ContinuesToken, so that ":id" is still found in ":id::int".
                if (end < text.size() && IsIdentifierChar(text[end])) {
                    continue;
                }
                // The strict comparison lets the earlier index win between names of equal length,
                // such as duplicates or names differing only in case.
                if (best < 0 || name.GetLength() > names[static_cast<std::size_t>(best)].GetLength()) {
                    best = static_cast<int>(name_idx);
                }
            }
            if (best >= 0) {
                const int length = names[static_cast<std::size_t>(best)].GetLength();
                found.push_back(SParameterOccurrence{static_cast<int>(pos), length, best});
                // Resuming behind the name keeps the occurrences ascending and free of overlap, as
                // ReplaceParameterOccurrences needs them.
                pos += static_cast<std::size_t>(length);
                continue;
            }
        }
        const std::size_t after = SkipSqlLiteral(text, pos, quoting);
        // Each pass moves at least one character on, even where no literal starts.
        pos = after > pos ? after : pos + 1;
    }
    return found;
}

CString ReplaceParameterOccurrences(std::u16string_view text, const std::vector<SParameterOccurrence>& occurrences) {
    CString result;
    // `kept_from` is where the text not yet copied begins. Occurrences must ascend without overlap
    // and belong to this text, or start - kept_from would wrap. In "a = :id" the occurrence at 4
    // with length 3 keeps "a = ", adds '?' and resumes at 7.
    std::size_t kept_from = 0;
    for (const SParameterOccurrence& occurrence : occurrences) {
        const std::size_t start = static_cast<std::size_t>(occurrence.position);
        result += text.substr(kept_from, start - kept_from);
        result += u'?';
        kept_from = start + static_cast<std::size_t>(occurrence.length);
    }
    result += text.substr(std::min(kept_from, text.size()));
    return result;
}
