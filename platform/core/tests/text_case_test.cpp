/*
 * Checks case mapping, case-blind and ordinal comparison, and character classes on single UTF-16
 * units. Tables of chosen characters fix the exceptions, and loops over Latin-1 and over all 65536
 * units look for gaps in the mapping. The comparison tests build on the mapping: two texts are
 * folded unit by unit, and the resulting order must be consistent enough to sort and search a
 * keyword table. Null text pointers count as empty text where they are tested.
 */
#include "platform/core/text_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(TextCase, SimpleMappings) {
    struct Case {
        const char* name;
        char16_t ch;
        char16_t upper;
        char16_t lower;
    };
    // One unit maps to one unit, so characters whose capital form needs two, such as sharp s or
    // the fi ligature, stay as they are. Some mappings go one way: the micro sign rises to Greek
    // capital mu, final sigma shares its capital with ordinary sigma, and dotless i rises to I,
    // whose small form is the dotted i. Upper then lower therefore does not restore every
    // character.
    const Case kCases[] = {
        {"ascii_lower", u'a', u'A', u'a'},
        {"ascii_upper", u'Z', u'Z', u'z'},
        {"digit", u'7', u'7', u'7'},
        {"underscore", u'_', u'_', u'_'},
        {"brackets", u'[', u'[', u'['},
        {"latin1_e_acute", u'\u00E9', u'\u00C9', u'\u00E9'},
        {"latin1_upper_o_stroke", u'\u00D8', u'\u00D8', u'\u00F8'},
        {"y_diaeresis", u'\u00FF', u'\u0178', u'\u00FF'},
        {"sharp_s_unchanged", u'\u00DF', u'\u00DF', u'\u00DF'},
        {"capital_sharp_s", u'\u1E9E', u'\u1E9E', u'\u00DF'},
        {"micro_sign", u'\u00B5', u'\u039C', u'\u00B5'},
        {"multiplication_sign", u'\u00D7', u'\u00D7', u'\u00D7'},
        {"greek_sigma", u'\u03C3', u'\u03A3', u'\u03C3'},
        {"greek_final_sigma", u'\u03C2', u'\u03A3', u'\u03C2'},
        {"greek_capital_omega", u'\u03A9', u'\u03A9', u'\u03C9'},
        {"greek_tonos", u'\u03AC', u'\u0386', u'\u03AC'},
        {"cyrillic_be", u'\u0431', u'\u0411', u'\u0431'},
        {"cyrillic_capital_ya", u'\u042F', u'\u042F', u'\u044F'},
        {"cyrillic_yo", u'\u0451', u'\u0401', u'\u0451'},
        {"dotless_i", u'\u0131', u'I', u'\u0131'},
        {"dotted_capital_i", u'\u0130', u'\u0130', u'i'},
        {"kelvin_sign", u'\u212A', u'\u212A', u'k'},
        {"ligature_fi_unchanged", u'\uFB01', u'\uFB01', u'\uFB01'},
        {"greek_ypogegrammeni", u'\u1F80', u'\u1F88', u'\u1F80'},
        {"fullwidth_a", u'\uFF41', u'\uFF21', u'\uFF41'},
        {"cjk_unchanged", u'\u4E2D', u'\u4E2D', u'\u4E2D'},
        {"lone_surrogate_unchanged", u'\xD83D', u'\xD83D', u'\xD83D'},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Compared as integers so that a failure prints the numeric value of the unit.
        EXPECT_EQ(static_cast<int>(ToUpperChar(c.ch)), static_cast<int>(c.upper));
        EXPECT_EQ(static_cast<int>(ToLowerChar(c.ch)), static_cast<int>(c.lower));
    }
}

// The table and the ASCII fast path agree, and every letter of Latin-1 maps
// to its partner and back.
TEST(TextCase, AsciiAndLatin1RoundTrip) {
    // Capital and small ASCII letters lie 32 apart: 'a' is 0x61 and 'A' is 0x41.
    for (char16_t ch = u'a'; ch <= u'z'; ++ch) {
        EXPECT_EQ(ToUpperChar(ch), ch - 32);
        EXPECT_EQ(ToLowerChar(static_cast<char16_t>(ch - 32)), ch);
    }
    // The range leaves out both neighbours: 0xDF, the sharp s, has no single-unit capital, and the
    // partner of 0xFF is U+0178, outside Latin-1. 0xF7 is skipped because 32 below it lies the
    // multiplication sign, and neither of the two is a letter.
    for (char16_t ch = 0xE0; ch <= 0xFE; ++ch) {
        if (ch == 0xF7)
            continue; // division sign
        SCOPED_TRACE(static_cast<int>(ch));
        EXPECT_EQ(ToUpperChar(ch), ch - 32);
        EXPECT_EQ(ToLowerChar(static_cast<char16_t>(ch - 32)), ch);
    }
}

TEST(TextCase, InPlace) {
    // The text mixes ASCII with accented Latin, Greek and Cyrillic, so a conversion that stops at
    // the first non-ASCII unit would show. The length cannot change, which is what makes working
    // in place possible.
    std::u16string text = u"Select Über, Ωμέγα, Привет_1";
    MakeUpperInPlace(text.data(), text.size());
    EXPECT_EQ(text, u"SELECT ÜBER, ΩΜΈΓΑ, ПРИВЕТ_1");
    MakeLowerInPlace(text.data(), text.size());
    EXPECT_EQ(text, u"select über, ωμέγα, привет_1");
    // A null pointer with length 0 must be accepted and do nothing.
    MakeUpperInPlace(nullptr, 0);
}

TEST(TextCase, CompareNoCase) {
    struct Case {
        const char* name;
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    // Folding goes to small letters, which decides where the underscore (0x5F) sorts: below 'a'
    // (0x61), so A_B comes before AAB. Folding to capitals would reverse that, since 'A' is 0x41.
    // Sharp s is compared as the unit 0xDF against 's' (0x73) and comes out greater; it is not
    // expanded to ss. When one text is a prefix of the other, the shorter comes first.
    const Case kCases[] = {
        {"equal_ignoring_case", u"Select", u"SELECT", 0},
        {"less", u"alpha", u"BETA", -1},
        {"greater", u"Gamma", u"beta", 1},
        {"prefix_first", u"abc", u"ABCD", -1},
        {"underscore_before_letters", u"A_B", u"AAB", -1},
        {"underscore_before_lower", u"_", u"a", -1},
        {"underscore_after_digits", u"_", u"9", 1},
        {"latin1", u"ÉCOLE", u"école", 0},
        {"greek", u"ΣΟΦΊΑ", u"σοφία", 0},
        {"cyrillic", u"ПРИВЕТ", u"привет", 0},
        {"sharp_s_is_not_ss", u"straße", u"STRASSE", 1},
        {"null_is_empty", nullptr, u"", 0},
        {"null_before_text", nullptr, u"a", -1},
        {"empty_equal", u"", u"", 0},
    };
    // Reduces a result to -1, 0 or 1, because callers may rely on the sign of a comparison but not
    // on its size.
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(CompareNoCase(c.a, c.b)), c.sign);
        // Swapping the arguments must flip the sign; a sort using this order depends on that.
        EXPECT_EQ(sign(CompareNoCase(c.b, c.a)), -c.sign);
        // Building a string_view from a null pointer is undefined, so null has to be turned into
        // an empty view here.
        const std::u16string_view view_a = c.a == nullptr ? std::u16string_view() : std::u16string_view(c.a);
        const std::u16string_view view_b = c.b == nullptr ? std::u16string_view() : std::u16string_view(c.b);
        EXPECT_EQ(sign(CompareNoCase(view_a, view_b)), c.sign);
        // The equality test has to agree with the comparison, or a lookup and a sort would
        // disagree about which words are the same.
        EXPECT_EQ(EqualsNoCaseView(view_a, view_b), c.sign == 0);
    }
}

// A keyword table sorted by CompareNoCase is found by a binary search with
// the same comparator, whatever the case of the word looked up.
TEST(TextCase, KeywordTableSortAndSearch) {
    // The list includes prefixes and near neighbours such as CURRENT and CURRENT_DATE, and words
    // in mixed and small case, so an order based on raw units would put some of them elsewhere.
    std::vector<std::u16string_view> keywords = {u"SELECT", u"FROM",    u"WHERE",  u"CURRENT_DATE", u"CURRENT",
                                                 u"GO",     u"GROUP",   u"_ROWID", u"ORDER",        u"BY",
                                                 u"USER",   u"USER_ID", u"USERS",  u"Zeta",         u"alpha"};
    // Testing for a strictly negative result keeps equal words unordered, as std::sort requires.
    auto less = [](std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) < 0; };
    std::sort(keywords.begin(), keywords.end(), less);
    EXPECT_EQ(keywords.front(), u"_ROWID");
    // '_' (0x5F) sorts before the letters after folding, so USER_ID < USERS.
    const auto user_id = std::find(keywords.begin(), keywords.end(), u"USER_ID");
    // std::find compares exact units and scans from the start, so it gives the true positions
    // without relying on the order being tested.
    const auto users = std::find(keywords.begin(), keywords.end(), u"USERS");
    EXPECT_LT(user_id, users);
    for (std::u16string_view probe : {u"select", u"Current_Date", u"user_id", u"ZETA", u"Alpha", u"_rowid"}) {
        // Copying units into chars is enough for the trace because the probes are plain ASCII.
        SCOPED_TRACE(std::string(probe.begin(), probe.end()));
        EXPECT_TRUE(std::binary_search(keywords.begin(), keywords.end(), probe, less));
    }
    // A word that is not in the table must not be found, which shows that the hits above are real.
    EXPECT_FALSE(std::binary_search(keywords.begin(), keywords.end(), std::u16string_view(u"HAVING"), less));
}

// No folding happens here, so "ABC" sorts before "abc". Units compare as unsigned: U+FFFF is above
// 'a', whereas a signed 16-bit reading would make it -1 and put it below. Null equals empty text,
// and a prefix comes first.
TEST(TextCase, CompareOrdinal) {
    EXPECT_EQ(CompareOrdinal(u"abc", u"abc"), 0);
    EXPECT_LT(CompareOrdinal(u"ABC", u"abc"), 0);
    EXPECT_LT(CompareOrdinal(u"ab", u"abc"), 0);
    EXPECT_GT(CompareOrdinal(u"\uFFFF", u"a"), 0);
    EXPECT_EQ(CompareOrdinal(nullptr, u""), 0);
    EXPECT_LT(CompareOrdinal(nullptr, u"a"), 0);
}

TEST(TextCase, Classes) {
    struct Case {
        const char* name;
        char16_t ch;
        bool alpha;
        bool alnum;
        bool identifier;
        bool upper;
        bool lower;
    };
    // In these rows an identifier character is a letter or digit, or one of _ # $ @. Being a
    // letter does not imply having a case: Chinese and Japanese characters and the titlecase
    // U+01C5 are neither upper nor lower. The Roman numeral U+2161 is the reverse, since it has a
    // case partner but counts as neither a letter nor upper case. Superscript two is not a digit.
    const Case kCases[] = {
        {"ascii_upper", u'Q', true, true, true, true, false},
        {"ascii_lower", u'q', true, true, true, false, true},
        {"digit", u'5', false, true, true, false, false},
        {"underscore", u'_', false, false, true, false, false},
        {"hash", u'#', false, false, true, false, false},
        {"dollar", u'$', false, false, true, false, false},
        {"at", u'@', false, false, true, false, false},
        {"space", u' ', false, false, false, false, false},
        {"dot", u'.', false, false, false, false, false},
        {"latin1_letter", u'\u00E9', true, true, true, false, true},
        {"sharp_s", u'\u00DF', true, true, true, false, true},
        {"multiplication_sign", u'\u00D7', false, false, false, false, false},
        {"no_break_space", u'\u00A0', false, false, false, false, false},
        {"superscript_two", u'\u00B2', false, false, false, false, false},
        {"greek_capital", u'\u0394', true, true, true, true, false},
        {"cyrillic_small", u'\u0436', true, true, true, false, true},
        {"cjk", u'\u4E2D', true, true, true, false, false},
        {"hiragana", u'\u3042', true, true, true, false, false},
        {"arabic_indic_digit", u'\u0663', false, true, true, false, false},
        {"fullwidth_digit", u'\uFF11', false, true, true, false, false},
        {"roman_numeral", u'\u2161', false, false, false, false, false},
        {"titlecase_dz", u'\u01C5', true, true, true, false, false},
        {"surrogate", u'\xD800', false, false, false, false, false},
        {"private_use", u'\uE000', false, false, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsAlphaChar(c.ch), c.alpha);
        EXPECT_EQ(IsAlphaNumericChar(c.ch), c.alnum);
        EXPECT_EQ(IsIdentifierChar(c.ch), c.identifier);
        EXPECT_EQ(IsUpperChar(c.ch), c.upper);
        EXPECT_EQ(IsLowerChar(c.ch), c.lower);
    }
    EXPECT_TRUE(IsDecimalDigit(u'0'));
    // The Arabic-Indic digit is alphanumeric but not a decimal digit here, so code that subtracts
    // '0' from a digit gets just 0 to 9.
    EXPECT_FALSE(IsDecimalDigit(u'\u0663'));
    for (char16_t ch : {u' ', u'\t', u'\n', u'\r'})
        EXPECT_TRUE(IsWhiteSpace(ch));
    // Vertical tab, form feed, no-break space and ideographic space are not white space for this
    // function, unlike in many libraries.
    for (char16_t ch : {u'\v', u'\f', u'\u00A0', u'\u3000', u'x'})
        EXPECT_FALSE(IsWhiteSpace(ch));
}

// Over the whole plane: only letters (and a few letter-like symbols) have a
// case partner, and every ASCII digit is alphanumeric.
TEST(TextCase, WholePlaneIsConsistent) {
    int mapped = 0;
    // The counter is wider than char16_t on purpose: a 16-bit counter would wrap from 0xFFFF to 0
    // and the loop would never end.
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        const char16_t ch = static_cast<char16_t>(unit);
        const char16_t upper = ToUpperChar(ch);
        const char16_t lower = ToLowerChar(ch);
        // A unit counts once if either direction changes it, so both members of a pair such as 'a'
        // and 'A' are counted.
        if (upper != ch || lower != ch) {
            ++mapped;
            // Besides letters, only U+0345 (a combining mark), the Roman
            // numerals and the circled letters have case partners.
            EXPECT_TRUE(IsAlphaChar(ch) || unit == 0x345 || (unit >= 0x2160 && unit <= 0x24E9)) << unit;
        }
        if (IsDecimalDigit(ch)) {
            EXPECT_TRUE(IsAlphaNumericChar(ch));
        }
    }
    // 2,359 BMP units have a simple case partner in Unicode 14.
    EXPECT_GT(mapped, 2300);
    // The two limits catch a table that lost a block or maps far too much, without fixing the
    // exact number.
    EXPECT_LT(mapped, 2500);
}

TEST(TextCase, TextLength) {
    // Null has length 0, and the terminating NUL is not counted in the other cases.
    EXPECT_EQ(TextLength(nullptr), 0u);
    EXPECT_EQ(TextLength(u""), 0u);
    EXPECT_EQ(TextLength(u"abc"), 3u);
}

} // namespace
