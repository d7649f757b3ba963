#include "foundation/scramble.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Text(const CString& text) {
    return std::u16string(text.View());
}

std::u16string Unscrambled(const std::u16string& hex, bool* ok) {
    CString result(u"previous");
    *ok = UnscrambleHex(result, hex.c_str());
    return Text(result);
}

TEST(Scramble, KnownValuesAndEmptyText) {
    CString hex(u"previous");
    EXPECT_TRUE(ScrambleToHex(hex, u""));
    EXPECT_TRUE(hex.IsEmpty());
    EXPECT_TRUE(ScrambleToHex(hex, nullptr));
    EXPECT_TRUE(hex.IsEmpty());

    // 'A' (0x41) ^ 0x3B7D, then 'B' (0x42) ^ 0x76FA: the key doubles.
    ASSERT_TRUE(ScrambleToHex(hex, u"AB"));
    EXPECT_EQ(Text(hex), u"3B3C76B8");
}

TEST(Scramble, RoundTripsEveryRangeOfUnits) {
    // The key repeats every 16 units, so texts of 17 and more units cover its
    // restart; the ranges cover ASCII, Latin-1, the BMP, surrogate halves
    // (paired and lone) and the top of the unit range.
    std::u16string every_unit_high;
    for (char32_t unit = 0xFF00; unit <= 0xFFFF; ++unit) {
        every_unit_high.push_back(static_cast<char16_t>(unit));
    }
    std::u16string low_units;
    for (char16_t unit = 1; unit < 0x300; ++unit) {
        low_units.push_back(unit);
    }
    struct Case {
        const char* name;
        std::u16string text;
    };
    const Case kCases[] = {
        {"one_unit", u"x"},
        {"seventeen_units", u"abcdefghijklmnopq"},
        {"low_units", low_units},
        {"high_units", every_unit_high},
        {"surrogates", u"\U0001F600 \xD800 \xDFFF"},
        {"units_equal_to_the_key", u"\x3B7D\x76FA"}, // scramble to "00000000"
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CString hex;
        ASSERT_TRUE(ScrambleToHex(hex, c.text.c_str()));
        ASSERT_EQ(static_cast<std::size_t>(hex.GetLength()), 4 * c.text.size());
        bool ok = false;
        EXPECT_EQ(Unscrambled(Text(hex), &ok), c.text);
        EXPECT_TRUE(ok);

        CString lower = hex;
        lower.MakeLower();
        EXPECT_EQ(Unscrambled(Text(lower), &ok), c.text);
        EXPECT_TRUE(ok);
    }
}

TEST(Scramble, BadHexFailsAndKeepsWhatWasDecoded) {
    CString hex;
    ScrambleToHex(hex, u"pw");
    const std::u16string good = Text(hex);
    struct Case {
        const char* name;
        std::u16string hex;
        std::u16string decoded;
    };
    const Case kCases[] = {
        {"empty", u"", u""},
        {"short_tail", good + u"1", u"pw"},
        {"three_digit_tail", good.substr(0, 7), u"p"},
        {"bad_digit_first_group", u"3B7G", u""},
        {"bad_digit_second_group", good.substr(0, 4) + u"00 1", u"p"},
        {"letter_past_f", u"GGGG", u""},
        {"non_ascii", u"\uFF11\uFF11\uFF11\uFF11", u""}, // full-width digits are not hex digits
        {"decodes_to_nul", u"3B7D", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        EXPECT_EQ(Unscrambled(c.hex, &ok), c.decoded);
        EXPECT_FALSE(ok);
    }
    CString result(u"previous");
    EXPECT_FALSE(UnscrambleHex(result, nullptr));
    EXPECT_TRUE(result.IsEmpty());
}

TEST(Scramble, HexDigitValue) {
    EXPECT_EQ(HexDigitValue(u'0'), 0);
    EXPECT_EQ(HexDigitValue(u'9'), 9);
    EXPECT_EQ(HexDigitValue(u'a'), 10);
    EXPECT_EQ(HexDigitValue(u'F'), 15);
    EXPECT_EQ(HexDigitValue(u'g'), 255);
    EXPECT_EQ(HexDigitValue(u'\0'), 255);
}

} // namespace
