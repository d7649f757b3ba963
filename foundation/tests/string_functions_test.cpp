/*
 * Pins down the edge cases of free functions that append, search, trim, match, parse and hash
 * UTF-16 text. Tables of cases drive the larger tests, and found pointers are turned into offsets,
 * with -1 for null, so that a failure prints readable numbers. The functions that append keywords
 * share one letter-case setting that lasts beyond a call, so the test that changes it has to set
 * it back.
 */
#include "foundation/string_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/fixed_string.h"
#include "platform/core/text_convert.h"

namespace {

std::u16string Text(const CString& text) {
    return std::u16string(text.View());
}

TEST(StringFunctions, AppendingGeneratedSql) {
    SetKeywordLowerCase(false);
    CString sql;
    AppendKeyword(sql, u"CREATE TABLE ");
    AppendText(sql, u"t ");
    AppendText(sql, nullptr);
    for (int column = 0; column < 3; ++column) {
        // The flag is true only for the first entry, which gets a line break and a tab; the later
        // ones get a comma before these.
        AppendListSeparator(column == 0, sql);
        AppendTwo(sql, u"c", nullptr);
        AppendInt(sql, column);
    }
    AppendChar(sql, u'\0');
    AppendChar(sql, u')');
    EXPECT_EQ(Text(sql), u"CREATE TABLE t (\n\tc0,\n\tc1,\n\tc2)");

    CString numbers;
    // The lowest 64-bit value has no positive counterpart, so it breaks a conversion that simply
    // negates its input.
    AppendInt64(numbers, std::numeric_limits<std::int64_t>::min());
    AppendChar(numbers, u' ');
    AppendInt(numbers, -7);
    EXPECT_EQ(Text(numbers), u"-9223372036854775808 -7");

    SetKeywordLowerCase(true);
    CString lower(u"Id ");
    AppendKeywordsIf(true, lower, u"NOT ", u"NULL");
    AppendKeywordsIf(false, lower, u"NEVER", u"SEEN");
    AppendKeywordChoice(false, lower, u" YES", u" DEFAULT");
    AppendKeywordOf(lower, CString(u" Now"));
    // Restored before the last check, since the setting would otherwise carry over to other tests.
    SetKeywordLowerCase(false);
    EXPECT_EQ(Text(lower), u"Id not null default now");
}

TEST(StringFunctions, Searching) {
    EXPECT_EQ(std::u16string(SkipBlanks(u" \t\r\nx y")), u"x y");
    EXPECT_EQ(*SkipBlanks(u"  "), u'\0');
    EXPECT_EQ(SkipBlanks(nullptr), nullptr);
    EXPECT_EQ(std::u16string(NextLineStart(u"one\ntwo")), u"two");
    EXPECT_EQ(NextLineStart(u"one"), nullptr);
    EXPECT_EQ(IndexOfChar(u"abc", u'c'), 2);
    EXPECT_EQ(IndexOfChar(nullptr, u'c'), -1);

    struct FindCase {
        const char* name;
        const char16_t* text;
        const char16_t* pattern;
        bool match_case;
        int expected;
    };
    // In the overlap case the attempt at 0 fails on the third unit, and the search must go on from
    // 1, not from behind the compared units. An empty pattern counts as not found.
    const FindCase kCases[] = {
        {"exact", u"select from", u"from", true, 7},
        {"case_differs", u"select FROM", u"from", true, -1},
        {"no_case", u"select FROM", u"from", false, 7},
        {"overlap", u"aaab", u"aab", true, 1},
        {"pattern_longer", u"ab", u"abc", false, -1},
        {"empty_pattern", u"abc", u"", false, -1},
        {"null_text", nullptr, u"a", false, -1},
        {"non_ascii_first", u"xx \u00C4B", u"\u00E4b", false, 3},
        {"non_ascii_first_case", u"xx \u00C4B \u00E4B", u"\u00E4B", true, 6},
        {"symbol_first", u"a (+b", u"(+B", false, 2},
        {"dotless_i_folds", u"x \u0131d", u"ID", false, 2},
    };
    for (const FindCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const char16_t* found = FindText(c.text, c.pattern, c.match_case);
        EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.expected);
    }
    EXPECT_EQ(IndexOfNoCase(u"Where x", u"X"), 6);

    // The first argument is the prefix and the second the text: an empty prefix fits, one longer
    // than the text does not.
    EXPECT_TRUE(HasPrefixNoCase(u"", u"x"));
    EXPECT_FALSE(HasPrefixNoCase(u"x", u""));
    EXPECT_TRUE(HasPrefixNoCase(u"sel", u"SELECT"));
    EXPECT_FALSE(HasPrefixNoCase(u"selects", u"SELECT"));
    EXPECT_TRUE(EqualsNoCase(u"Stra\u00dfe", u"STRA\u00dfE"));
    EXPECT_FALSE(EqualsNoCase(u"a", u"b"));

    EXPECT_TRUE(IsAllDigits(u"0123"));
    EXPECT_TRUE(IsAllDigits(u""));
    EXPECT_FALSE(IsAllDigits(u"12a"));
    EXPECT_FALSE(IsAllDigits(u"\u0663")); // only ASCII digits count
    EXPECT_TRUE(IsBlankText(u" \t\r\n"));
    EXPECT_FALSE(IsBlankText(u" \u00a0"));
    EXPECT_EQ(IdentifierLength(u"#tmp$1@x_y.z"), 10);
    EXPECT_EQ(IdentifierLength(u"\u00e9t\u00e9 = 1"), 3);
}

TEST(StringFunctions, TrimTrailingBlanks) {
    char16_t fixed[] = u"AB  \0";
    // The result counts the terminator: two letters are kept and 3 comes back. NULs within the
    // given size are trimmed like blanks, and size 0 must leave the buffer untouched.
    EXPECT_EQ(TrimTrailingBlanks(fixed, 4), 3);
    EXPECT_EQ(std::u16string(fixed), u"AB");
    char16_t blanks[] = u" \0 \0";
    EXPECT_EQ(TrimTrailingBlanks(blanks, 4), 1);
    EXPECT_EQ(blanks[0], u'\0');
    char16_t untouched[] = u"x";
    EXPECT_EQ(TrimTrailingBlanks(untouched, 0), 0);
    EXPECT_EQ(untouched[0], u'x');
}

TEST(StringFunctions, WildcardMatch) {
    struct MatchCase {
        const char16_t* pattern;
        const char16_t* text;
        bool matches;
    };
    // A match has to cover the whole text and ignores case: "*b" fails on "abc" because the c is
    // left over.
    const MatchCase kCases[] = {
        {u"a?c", u"ABC", true},
        {u"a*", u"a", true},
        {u"*b", u"abc", false},
        {u"a*c*", u"abcxc", true},
        {u"", u"", true},
        {u"", u"a", false},
        {u"*", u"", true},
        {u"*", u"anything", true},
        {u"?", u"", false},
        {u"a*b*c", u"aXbYbZc", true},
        {u"*x", u"abcx", true},
        {u"a**", u"a", true},
        {u"t?_*", u"TB_ORDERS", true},
        {u"abc", u"ab", false},
        {u"ab", u"abc", false},
        {nullptr, nullptr, true},
    };
    for (const MatchCase& c : kCases) {
        SCOPED_TRACE(
            Utf16ToUtf8(std::u16string(c.pattern ? c.pattern : u"(null)") + u" ~ " + (c.text ? c.text : u"(null)")));
        EXPECT_EQ(WildcardMatch(c.pattern, c.text) != nullptr, c.matches);
    }
}

TEST(StringFunctions, WildcardSearch) {
    struct SearchCase {
        const char16_t* pattern;
        const char16_t* text;
        bool match_case;
        int start;
        int length;
    };
    // A star before a literal stops at the first fit, so "a*c" in "abcac" covers 3 units, not 5. A
    // star with no literal after it runs to the end: "c*?" in "abcde" covers c, d and e.
    const SearchCase kCases[] = {
        {u"ab", u"aab", true, 1, 2},    {u"b*", u"abc", true, 1, 2},    {u"a*c", u"abcac", true, 0, 3},
        {u"A?C", u"xabc", false, 1, 3}, {u"A?C", u"xabc", true, -1, 0}, {u"zz", u"abc", true, -1, 0},
        {u"a", u"", true, -1, 0},       {u"c*?", u"abcde", true, 2, 3}, {u"b*e", u"abcd", true, -1, 0},
    };
    for (const SearchCase& c : kCases) {
        SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.pattern) + u" in " + c.text));
        int length = -1;
        const char16_t* found = WildcardSearch(c.pattern, c.text, c.match_case, &length);
        EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.start);
        if (found) {
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(StringFunctions, ParseNumber) {
    struct NumberCase {
        const char16_t* text;
        double expected;
    };
    const double kInfinity = std::numeric_limits<double>::infinity();
    // A comma works as the decimal point: " -1,5e2" is -1.5 * 100 = -150. An exponent without
    // digits is dropped, overflow gives infinity, and a zero stays zero however large its
    // exponent.
    const NumberCase kCases[] = {
        {u" -1,5e2", -150.0},
        {u".5", 0.5},
        {u"abc", 0.0},
        {u"12abc", 12.0},
        {u"+3.25E-1", 0.325},
        {u"1e", 1.0},
        {u"0.1", 0.1},
        {u"123456789012345678901234567890", 1.2345678901234568e29},
        {u"1e308", 1e308},
        {u"1e309", kInfinity},
        {u"-1e400", -kInfinity},
        {u"1e-400", 0.0},
        {u"-1e-400", 0.0},
        {u"0e99999999999999999999", 0.0},
        {u"4.9406564584124654e-324", 4.9406564584124654e-324},
        {u"", 0.0},
        {nullptr, 0.0},
    };
    for (const NumberCase& c : kCases) {
        SCOPED_TRACE(c.text ? Utf16ToUtf8(c.text) : "(null)");
        // The comparison is exact, so a result that is one rounding step off fails; -0.0 would
        // still equal 0.0.
        EXPECT_EQ(ParseNumber(c.text), c.expected);
    }
}

TEST(StringFunctions, LineHashingAndEquality) {
    EXPECT_EQ(HashText(u"", false, false), 5381u);
    // Each unit multiplies the hash by 33 and adds itself: 5381 * 33 + 97 = 177670.
    EXPECT_EQ(HashText(u"a", false, false), 5381u * 33 + u'a');
    // With both flags set the hash equals that of the upper-case text without blanks, so folding
    // goes to upper case.
    EXPECT_EQ(HashText(u"Select *", true, true), HashText(u"SELECT*", false, false));
    EXPECT_NE(HashText(u"Select *", false, true), HashText(u"SELECT*", false, false));

    struct EqualsCase {
        const char16_t* a;
        const char16_t* b;
        bool ignore_case;
        bool ignore_white_space;
        bool equal;
    };
    // White space is skipped, not merely collapsed, so "a b" equals "ab"; with "ab " and "a b c"
    // the c is left over and decides.
    const EqualsCase kCases[] = {
        {u"SELECT  *", u"select*", true, true, true},  {u"SELECT  *", u"select*", true, false, false},
        {u"SELECT  *", u"SELECT*", false, true, true}, {u"a b", u"ab", false, true, true},
        {u"ab ", u"a b c", false, true, false},        {u"  ", u"", false, true, true},
        {u"Abc", u"abc", false, false, false},         {u"Abc", u"abc", true, false, true},
    };
    for (const EqualsCase& c : kCases) {
        SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.a) + u" / " + c.b));
        EXPECT_EQ(TextEquals(c.a, c.b, c.ignore_case, c.ignore_white_space), c.equal);
    }
}

} // namespace
