/*
 * Reads pieces of a UTF-16 text through one position that the methods share, so each read goes on
 * where the last one stopped. The constructors measure the text, and the reading loops then
 * compare the position with that length and do not look for a NUL. The reads clear a string result
 * first and fill it afterwards, which is why a failed read leaves it empty. NextLine writes into
 * the text itself, so it needs the cursor made from a writable one.
 */
#include "foundation/text_cursor.h"

#include <climits>
#include <cstddef>

#include "foundation/string_functions.h"
#include "platform/core/check.h"
#include "platform/core/text_case.h"

namespace {

// The C library's white space: tab, line feed, vertical tab, form feed,
// carriage return and blank. ReadUntil trims with it; every other read uses
// the program's four white space characters.
bool IsCSpace(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

// A null set matches nothing, so NextToken and ReadToken then run to the end of the text. The NUL
// that closes the set is never a match itself.
bool IsOneOf(char16_t ch, const char16_t* set) {
    if (!set) {
        return false;
    }
    for (; *set != u'\0'; ++set) {
        if (*set == ch) {
            return true;
        }
    }
    return false;
}

// Positions are 32 bits wide, so a longer text is treated as if it ended at INT32_MAX characters.
std::int32_t MeasureLength(const char16_t* text) {
    const std::size_t length = TextLength(text);
    return length > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(length);
}

// A signed decimal number as the C library reads one: leading white space, a
// sign, then digits up to the first other character. Clamped to 32 bits, the
// width of the platform's long.
int ParseDecimal(const char16_t* text) {
    while (IsCSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == u'+' || *text == u'-') {
        negative = *text == u'-';
        ++text;
    }
    long long magnitude = 0;
    for (; IsDecimalDigit(*text); ++text) {
        // Stops adding digits once the value has passed 2147483648. The last step taken gives at
        // most 2147483648 * 10 + 9, which fits a long long, so a field of a hundred digits cannot
        // overflow.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) {
            magnitude = magnitude * 10 + (*text - u'0');
        }
    }
    if (negative) {
        // 2147483648 has no positive int, so it must not reach the cast and negation:
        // "-2147483648" takes the INT_MIN branch, which is its exact value.
        return magnitude > static_cast<long long>(INT_MAX) ? INT_MIN : -static_cast<int>(magnitude);
    }
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

} // namespace

KTextCursor::KTextCursor(char16_t* text) : m_text(text), m_length(MeasureLength(text)), m_writable(true) {
}

// The cursor never writes through a read-only text: NextLine is the only
// writer and refuses such a text.
KTextCursor::KTextCursor(const char16_t* text)
    : m_text(const_cast<char16_t*>(text)), m_length(MeasureLength(text)), m_writable(false) {
}

void KTextCursor::SetPos(int position) {
    if (position < 0) {
        m_pos = 0;
    } else if (position >= m_length) {
        // In a text of 5 characters SetPos(5) gives 4, so a non-empty text cannot be put at its
        // end this way.
        m_pos = m_length > 0 ? m_length - 1 : 0;
    } else {
        m_pos = position;
    }
}

bool KTextCursor::SkipPast(const char16_t* pattern) {
    if (AtEnd()) {
        return false;
    }
    const char16_t* found = FindText(m_text + m_pos, pattern, /*match_case=*/false);
    if (!found) {
        return false;
    }
    // FindText is given no length, so a match could end beyond a length that MeasureLength cut;
    // the clamp keeps the position inside it.
    const std::ptrdiff_t end = (found - m_text) + static_cast<std::ptrdiff_t>(TextLength(pattern));
    m_pos = static_cast<std::int32_t>(end < m_length ? end : m_length);
    return true;
}

void KTextCursor::SkipSpaces() {
    while (m_pos < m_length && IsWhiteSpace(m_text[m_pos])) {
        ++m_pos;
    }
}

bool KTextCursor::NextToken(KFixedString<256>& token, const char16_t* delimiters, char16_t& delimiter,
                            bool parentheses) {
    token.Truncate(0);
    if (AtEnd()) {
        return false;
    }
    // Looks at the first delimiter alone: with " ," leading blanks count as delimiters, with ", "
    // they are skipped, though a blank after the token has begun still ends it.
    const bool blank_delimits = delimiters && delimiters[0] == u' ';
    while (m_pos < m_length) {
        const char16_t ch = m_text[m_pos];
        // Set while skipping too, so after a false result `delimiter` may hold a skipped
        // character; it has meaning after a true result.
        delimiter = ch;
        if (ch != u'\t' && ch != u'\r' && (ch != u' ' || blank_delimits)) {
            break;
        }
        ++m_pos;
    }
    if (AtEnd()) {
        return false;
    }
    if (m_text[m_pos] == u'\n') {
        ++m_pos;
        delimiter = u'\n';
        return true;
    }
    while (m_pos < m_length) {
        const char16_t ch = m_text[m_pos];
        if (parentheses && ch == u'(') {
            // A group is taken whole, so a delimiter inside it (the comma of
            // "NUMBER(10,2)") does not end the token.
            while (m_pos < m_length) {
                const char16_t grouped = m_text[m_pos++];
                token.AppendChar(grouped);
                if (grouped == u')') {
                    break;
                }
            }
            // Goes back to the outer loop, so text after the ')' still joins the token:
            // "NUMBER(10,2) x," with ',' as delimiter gives "NUMBER(10,2) x". A '(' that is never
            // closed takes the rest of the text.
            continue;
        }
        delimiter = ch;
        ++m_pos;
        if (IsOneOf(ch, delimiters)) {
            return true;
        }
        token.AppendChar(ch);
    }
    delimiter = u'\0';
    return true;
}

bool KTextCursor::ReadInt(int& value) {
    constexpr int kFieldBuffer = 128;
    // The comma stays where it is: in "1,,2" the first call gives 1 and the second returns false
    // without moving.
    if (AtEnd() || m_text[m_pos] == u',') {
        return false;
    }
    while (m_pos < m_length && m_text[m_pos] == u' ') {
        ++m_pos;
    }
    if (AtEnd()) {
        return false;
    }
    char16_t field[kFieldBuffer];
    int copied = 0;
    while (m_pos < m_length) {
        const char16_t ch = m_text[m_pos++];
        if (ch == u',') {
            break;
        }
        // Met at the 128th character, which has already been passed, so the position is left
        // inside or just behind the long field.
        if (copied == kFieldBuffer - 1) {
            return false; // no room left for the terminator
        }
        field[copied++] = ch;
    }
    // Reached when blanks were followed by a comma. Unlike the check at the top, the comma has
    // been consumed by now.
    if (copied == 0) {
        return false;
    }
    field[copied] = u'\0';
    for (int index = 0; index < copied; ++index) {
        if (field[index] == u' ') {
            field[index] = u'\0';
            break;
        }
    }
    value = ParseDecimal(field);
    return true;
}

bool KTextCursor::ReadUntil(CString& result, char16_t stop, bool trim) {
    result.Empty();
    if (AtEnd()) {
        return false;
    }
    const std::int32_t start = m_pos;
    while (m_pos < m_length && m_text[m_pos] != stop) {
        ++m_pos;
    }
    // Trimming moves these two marks and not the position. With "  ab ;c" and ';' the marks go
    // from 0 and 5 to 2 and 4, giving "ab", while the position is 6.
    std::int32_t first = start;
    std::int32_t last = m_pos;
    if (m_pos < m_length) {
        ++m_pos; // the stop character
    }
    if (trim) {
        while (first < last && IsCSpace(m_text[first])) {
            ++first;
        }
        while (last > first && IsCSpace(m_text[last - 1])) {
            --last;
        }
    }
    result = CString(m_text + first, last - first);
    return true;
}

char16_t* KTextCursor::NextLine() {
    if (!m_text || AtEnd()) {
        return nullptr;
    }
    if (!TW_CHECK_OR_RECOVER(m_writable, "NextLine cuts lines in place and needs a writable text")) {
        return nullptr;
    }
    char16_t* const line = m_text + m_pos;
    while (m_pos < m_length) {
        char16_t& ch = m_text[m_pos];
        // Any carriage return is cut, not just one before the line feed, so a lone one ends the
        // returned string early although the position still moves to the next line.
        if (ch == u'\r') {
            ch = u'\0';
        } else if (ch == u'\n') {
            ch = u'\0';
            ++m_pos;
            break;
        }
        ++m_pos;
    }
    return line;
}

bool KTextCursor::FindValue(const char16_t* key, KFixedString<256>& value) {
    value.Truncate(0);
    if (!SkipPast(key)) {
        return false;
    }
    // A local index looks ahead so that the position stays behind the key. The next lookup
    // searches from there, so keys wanted in any order need SetPos(0) before each call.
    std::int32_t index = m_pos;
    while (index < m_length && m_text[index] != u'=') {
        ++index;
    }
    if (index >= m_length) {
        return false;
    }
    const std::int32_t start = index + 1;
    std::int32_t end = start;
    while (end < m_length && m_text[end] != u';') {
        ++end;
    }
    value.AppendText(m_text + start, end - start);
    value.Trim();
    return true;
}

bool KTextCursor::ReadField(KFixedString<256>& field, char16_t stop, bool skip_and_trim) {
    field.Truncate(0);
    // Skipping comes before the end check: a rest made of blanks alone is false with the flag, but
    // a true read of those blanks without it.
    if (skip_and_trim) {
        SkipSpaces();
    }
    if (AtEnd()) {
        return false;
    }
    while (m_pos < m_length) {
        const char16_t ch = m_text[m_pos++];
        // The stop is tested before quotes are dropped, so quotes do not protect it: "a;b" in
        // quotes with ';' as stop gives a.
        if (ch == stop) {
            break;
        }
        if (ch != u'"') {
            field.AppendChar(ch);
        }
    }
    if (skip_and_trim) {
        field.Trim();
    }
    return true;
}

bool KTextCursor::ReadToken(KFixedString<256>& token, const char16_t* delimiters) {
    token.Truncate(0);
    if (AtEnd()) {
        return false;
    }
    SkipSpaces();
    if (AtEnd()) {
        return false;
    }
    while (m_pos < m_length) {
        const char16_t ch = m_text[m_pos++];
        if (IsOneOf(ch, delimiters)) {
            return true;
        }
        token.AppendChar(ch);
    }
    token.Trim();
    return true;
}
