/*
 * Builds SQL text piece by piece, and searches, compares, trims, hashes and parses NUL-terminated
 * UTF-16 text. The keyword functions funnel into AppendKeyword, and the append functions return
 * their target so that calls can be nested. Comparison without case goes through SameChar, one
 * unit at a time, or through CompareNoCase. No function keeps state between calls, but the keyword
 * functions read the process-wide case setting when they run, so a change of it leaves text
 * already appended as it was.
 */
#include "foundation/string_functions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "foundation/fixed_string.h"
#include "platform/core/number_text.h"

namespace {

// Testing for plain equality first spares the case mapping for units that are already the same.
bool SameChar(char16_t a, char16_t b, bool match_case) {
    return a == b || (!match_case && ToUpperChar(a) == ToUpperChar(b));
}

} // namespace

CString& AppendText(CString& target, const char16_t* text) {
    if (!IsEmptyText(text)) {
        target += text;
    }
    return target;
}

// A NUL is dropped because, once inside the target, it would end the text early for code that
// reads it by pointer.
CString& AppendChar(CString& target, char16_t ch) {
    if (ch != u'\0') {
        target.AppendChar(ch);
    }
    return target;
}

CString& AppendInt(CString& target, std::int32_t value) {
    return AppendInt64(target, value);
}

CString& AppendInt64(CString& target, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so 24 units leave room.
    // IntToText returns the length that Append needs.
    char16_t digits[24];
    target.Append(digits, IntToText(value, digits));
    return target;
}

CString& AppendTwo(CString& target, const char16_t* first, const char16_t* second) {
    AppendText(target, first);
    return AppendText(target, second);
}

CString& AppendListSeparator(bool first_item, CString& target) {
    return AppendText(target, first_item ? u"(\n\t" : u",\n\t");
}

CString& AppendKeyword(CString& target, const char16_t* keyword) {
    if (IsEmptyText(keyword)) {
        return target;
    }
    // Upper case is not enforced: the keyword goes in exactly as the caller spelled it.
    // InKeywordCase differs here, as it also maps to upper case.
    if (!IsKeywordLowerCase()) {
        target += keyword;
        return target;
    }
    // MakeLower works on a copy, so the caller's keyword stays as it is.
    CString lower(keyword);
    target += lower.MakeLower();
    return target;
}

// No blank is put between the two keywords, so one of them must carry it. A null or empty keyword
// is skipped on its own and does not stop the other.
CString& AppendKeywordsIf(bool flag, CString& target, const char16_t* first, const char16_t* second) {
    if (flag) {
        AppendKeyword(target, first);
        AppendKeyword(target, second);
    }
    return target;
}

CString& AppendKeywordChoice(bool flag, CString& target, const char16_t* if_set, const char16_t* if_clear) {
    return AppendKeyword(target, flag ? if_set : if_clear);
}

CString& AppendKeywordOf(CString& target, const CString& source) {
    return AppendKeyword(target, source.GetString());
}

CString InKeywordCase(const CString& text) {
    CString cased = text;
    return IsKeywordLowerCase() ? cased.MakeLower() : cased.MakeUpper();
}

const char16_t* SkipBlanks(const char16_t* text) {
    if (!text) {
        return nullptr;
    }
    // NUL is not white space, so the loop stops at the terminator without a test of its own.
    while (IsWhiteSpace(*text)) {
        ++text;
    }
    return text;
}

// A line feed at the very end gives a pointer to the terminator, not null: "a\n" still has an
// empty second line.
const char16_t* NextLineStart(const char16_t* text) {
    if (!text) {
        return nullptr;
    }
    for (; *text != u'\0'; ++text) {
        if (*text == u'\n') {
            return text + 1;
        }
    }
    return nullptr;
}

int IndexOfChar(const char16_t* text, char16_t ch) {
    if (!text) {
        return -1;
    }
    // The loop ends before the terminator is compared, so a search for NUL gives -1.
    for (int index = 0; text[index] != u'\0'; ++index) {
        if (text[index] == ch) {
            return index;
        }
    }
    return -1;
}

const char16_t* FindText(const char16_t* text, const char16_t* pattern, bool match_case) {
    if (IsEmptyText(text) || IsEmptyText(pattern)) {
        return nullptr;
    }
    // Most positions fail on the first character. An ASCII character maps to
    // ASCII only, so it matches the pattern's first character as that
    // character or its other case and nothing else: the scan passes over the
    // others without case mapping (characters beyond ASCII, whose mappings
    // are wider, are always compared in full).
    char16_t first_a = pattern[0];
    char16_t first_b = pattern[0];
    if (!match_case) {
        const char16_t upper = ToUpperChar(pattern[0]);
        // For a pattern that starts with 's', first_a becomes 'S' and first_b 's'. When the
        // upper-case form lies beyond ASCII, both keep the pattern's own character, and ASCII
        // positions are then skipped without a full comparison.
        if (upper < 0x80) {
            first_a = upper;
            first_b = upper >= u'A' && upper <= u'Z' ? static_cast<char16_t>(upper - u'A' + u'a') : upper;
        }
    }
    for (const char16_t* start = text; *start != u'\0'; ++start) {
        if (*start < 0x80 && *start != first_a && *start != first_b) {
            continue;
        }
        const char16_t* cursor = start;
        const char16_t* wanted = pattern;
        while (*wanted != u'\0' && *cursor != u'\0' && SameChar(*cursor, *wanted, match_case)) {
            ++cursor;
            ++wanted;
        }
        // The pattern's end is tested before the text's, since a match that reaches the end of the
        // text leaves both cursors on a terminator.
        if (*wanted == u'\0') {
            return start;
        }
        if (*cursor == u'\0') {
            return nullptr; // the rest of the text is shorter than the pattern
        }
    }
    return nullptr;
}

// The result points into the caller's text and lives no longer than it. The empty() tests must
// come first, because front() and back() are undefined on an empty view; text made only of blanks
// ends up there.
std::u16string_view TrimBlanksView(std::u16string_view text) {
    const auto blank = [](char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

int IndexOfNoCase(const char16_t* text, const char16_t* pattern) {
    const char16_t* found = FindText(text, pattern, /*match_case=*/false);
    return found ? static_cast<int>(found - text) : -1;
}

// The prefix comes first in the argument list, the reverse of FindText. The text is tested before
// the prefix, so an empty prefix still fails on an empty text.
bool HasPrefixNoCase(const char16_t* prefix, const char16_t* text) {
    if (IsEmptyText(text)) {
        return false;
    }
    if (!prefix) {
        return true;
    }
    for (; *prefix != u'\0'; ++prefix, ++text) {
        if (*text == u'\0' || !SameChar(*prefix, *text, /*match_case=*/false)) {
            return false;
        }
    }
    return true;
}

bool EqualsNoCase(const char16_t* a, const char16_t* b) {
    return CompareNoCase(a, b) == 0;
}

// Null passes like empty text, so a caller that needs a number must check for content separately.
// A sign or a decimal mark makes the result false.
bool IsAllDigits(const char16_t* text) {
    for (; text && *text != u'\0'; ++text) {
        if (!IsDecimalDigit(*text)) {
            return false;
        }
    }
    return true;
}

bool IsBlankText(const char16_t* text) {
    for (; text && *text != u'\0'; ++text) {
        if (!IsWhiteSpace(*text)) {
            return false;
        }
    }
    return true;
}

// The first character gets no stricter test than those after it, and null gives 0.
int IdentifierLength(const char16_t* text) {
    int length = 0;
    while (text && text[length] != u'\0' && IsIdentifierChar(text[length])) {
        ++length;
    }
    return length;
}

// With "ab" and two blanks, count 4, last stops at 1, the NUL goes to index 2 and the result is 3.
// With only blanks last reaches -1 and the result is 1. For a count of 0 or less the buffer is not
// touched, so it gets no terminator either.
int TrimTrailingBlanks(char16_t* buffer, int count) {
    if (count <= 0) {
        return 0;
    }
    int last = count - 1;
    while (last >= 0 && (buffer[last] == u' ' || buffer[last] == u'\0')) {
        --last;
    }
    // When nothing is trimmed this writes to buffer[count], which is why the buffer needs one unit
    // more than count.
    buffer[last + 1] = u'\0';
    return last + 2;
}

// The classic matcher with one remembered star: on a mismatch after a star,
// the star swallows one more character and matching resumes after it.
const char16_t* WildcardMatch(const char16_t* pattern, const char16_t* text) {
    // A null text that matches, say against "*", returns this empty text, so the result still
    // differs from the null of a failed match. It is static because the pointer outlives the call.
    static const char16_t kEmpty[] = u"";
    const char16_t* const whole = text ? text : kEmpty;
    const char16_t* p = pattern ? pattern : kEmpty;
    const char16_t* t = whole;
    // Up to the first star, pattern and text advance in step, and a mismatch is final because no
    // star can absorb it.
    while (*t != u'\0' && *p != u'*') {
        if (*p != u'?' && !SameChar(*p, *t, /*match_case=*/false)) {
            return nullptr;
        }
        ++p;
        ++t;
    }
    const char16_t* star_pattern = nullptr;
    const char16_t* star_text = nullptr;
    while (*t != u'\0') {
        if (*p == u'*') {
            if (*++p == u'\0') {
                return whole;
            }
            // The star is first tried as an empty run, with matching resumed at t itself;
            // star_text holds the position for the next try.
            star_pattern = p;
            star_text = t + 1;
        } else if (*p == u'?' || SameChar(*p, *t, /*match_case=*/false)) {
            ++p;
            ++t;
        } else {
            if (!star_pattern) {
                return nullptr;
            }
            // With "a*bc" on "abbc", the first 'b' fits but 'c' meets the second 'b'. Matching
            // restarts with "bc" at index 2 and succeeds.
            p = star_pattern;
            t = star_text++;
        }
    }
    // The text is used up, so only stars, each taking an empty run, may remain: "ab*" matches
    // "ab".
    while (*p == u'*') {
        ++p;
    }
    return *p == u'\0' ? whole : nullptr;
}

// Finds the first start from which the pattern matches. A star takes the
// shortest run up to the next pattern character and is never revisited, so
// the search is linear per start position.
const char16_t* WildcardSearch(const char16_t* pattern, const char16_t* text, bool match_case, int* length) {
    if (IsEmptyText(text)) {
        return nullptr;
    }
    static const char16_t kEmpty[] = u"";
    if (!pattern) {
        pattern = kEmpty;
    }
    for (const char16_t* start = text; *start != u'\0'; ++start) {
        const char16_t* p = pattern;
        const char16_t* t = start;
        while (true) {
            // A null or empty pattern ends here at once, with the first character as the result
            // and length 0. The length is written only on a match, and only if the caller passed a
            // pointer for it.
            if (*p == u'\0') {
                if (length) {
                    *length = static_cast<int>(t - start);
                }
                return start;
            }
            if (*t == u'\0') {
                return nullptr;
            }
            if (*p == u'*') {
                while (*p == u'*' || *p == u'?') {
                    ++p;
                }
                if (*p == u'\0') {
                    if (length) {
                        *length = static_cast<int>(TextLength(start));
                    }
                    return start;
                }
                // With "a*c" on "xabcc", the run passes over 'b' and stops at the first 'c',
                // giving start 1 and length 3.
                while (*t != u'\0' && !SameChar(*t, *p, match_case)) {
                    ++t;
                }
                continue;
            }
            if (*p != u'?' && !SameChar(*p, *t, match_case)) {
                break;
            }
            ++p;
            ++t;
        }
    }
    return nullptr;
}

// Reads the number's parts as written and hands them to from_chars, so the
// result is correctly rounded and an exponent beyond a double's range gives
// an infinity or zero of the right sign instead of a wrong value.
double ParseNumber(const char16_t* text) {
    const char16_t* cursor = SkipBlanks(text);
    if (!cursor) {
        return 0.0;
    }
    bool negative = false;
    if (*cursor == u'+' || *cursor == u'-') {
        negative = *cursor == u'-';
        ++cursor;
    }
    // Digits from both sides of the decimal mark are gathered without it, and each fraction digit
    // lowers the exponent by one. "12.5e3" becomes "125" with exponent -1 + 3, so from_chars reads
    // "125e2", which is 12500.
    std::string digits;
    long long exponent = 0;
    while (IsDecimalDigit(*cursor)) {
        digits.push_back(static_cast<char>(*cursor++));
    }
    if (*cursor == u'.' || *cursor == u',') {
        ++cursor;
        while (IsDecimalDigit(*cursor)) {
            digits.push_back(static_cast<char>(*cursor++));
            --exponent;
        }
    }
    if (digits.empty()) {
        return 0.0;
    }
    // An 'e' without digits after it adds nothing to the exponent, so "5e" reads as 5.
    if (*cursor == u'e' || *cursor == u'E') {
        ++cursor;
        bool exponent_negative = false;
        if (*cursor == u'+' || *cursor == u'-') {
            exponent_negative = *cursor == u'-';
            ++cursor;
        }
        // Far beyond any double, but small enough never to overflow.
        constexpr long long kExponentLimit = 100000000;
        long long written = 0;
        while (IsDecimalDigit(*cursor)) {
            written = std::min(written * 10 + (*cursor++ - u'0'), kExponentLimit);
        }
        exponent += exponent_negative ? -written : written;
    }
    // Zero is settled here, with its sign kept, whatever its exponent. Dropping leading zeros also
    // matters for the range check below, which takes the count of remaining digits as a measure of
    // size.
    const std::size_t first_significant = digits.find_first_not_of('0');
    if (first_significant == std::string::npos) {
        return negative ? -0.0 : 0.0;
    }
    digits.erase(0, first_significant);
    digits.push_back('e');
    digits += std::to_string(exponent);
    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on a range error; decide by the
        // magnitude: the number of integer digits tells overflow from underflow.
        const long long magnitude = exponent + static_cast<long long>(digits.find('e'));
        // "1e400" has magnitude 400 + 1 and becomes infinity; "1e-400" has -400 + 1 and becomes 0.
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

// The unsigned arithmetic wraps by definition, and a null text hashes like an empty one, to 5381.
// With white space skipped, lines that TextEquals finds equal under the same case choice hash
// alike; different lines can collide, so an equal hash alone proves nothing.
std::uint32_t HashText(const char16_t* text, bool upper_case, bool skip_white_space) {
    std::uint32_t hash = 5381;
    for (; text && *text != u'\0'; ++text) {
        if (skip_white_space && IsWhiteSpace(*text)) {
            continue;
        }
        const char16_t ch = upper_case ? ToUpperChar(*text) : *text;
        hash = hash * 33 + ch;
    }
    return hash;
}

bool TextEquals(const char16_t* a, const char16_t* b, bool ignore_case, bool ignore_white_space) {
    if (!ignore_white_space) {
        return ignore_case ? CompareNoCase(a, b) == 0 : CompareOrdinal(a, b) == 0;
    }
    static const char16_t kEmpty[] = u"";
    // Null is replaced first because SkipBlanks would hand it back and the loop would then read
    // through it.
    a = SkipBlanks(a ? a : kEmpty);
    b = SkipBlanks(b ? b : kEmpty);
    // At the top of each turn both cursors stand on a character that counts or on the terminator.
    // Trailing white space is therefore gone before the final test, and "ab" equals "ab  " but not
    // "abc".
    while (*a != u'\0' && *b != u'\0') {
        if (!SameChar(*a, *b, !ignore_case)) {
            return false;
        }
        a = SkipBlanks(a + 1);
        b = SkipBlanks(b + 1);
    }
    return *a == u'\0' && *b == u'\0';
}
