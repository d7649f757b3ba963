/*
 * Checks conversions between numbers and UTF-16 text in both directions, mostly through tables of
 * named cases whose name SCOPED_TRACE adds to a failure. The whole-text parsers answer
 * std::nullopt when they refuse, so one comparison covers accepted values and refusals alike. The
 * leading-number parsers keep another contract: they return a clamped number and report the length
 * read and an overflow through out-parameters. A random round trip ties writer and parser of
 * doubles together.
 */
#include "platform/core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

TEST(NumberText, IntegersToText) {
    struct Case {
        const char* name;
        std::int64_t value;
        std::u16string text;
    };
    // INT64_MIN is the hard case: its magnitude, 9223372036854775808, does not fit in an int64, so
    // negating the value before writing the digits would overflow.
    const Case kCases[] = {
        {"zero", 0, u"0"},
        {"negative", -42, u"-42"},
        {"int64_min", INT64_MIN, u"-9223372036854775808"},
        {"int64_max", INT64_MAX, u"9223372036854775807"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntToString(c.value), c.text);
        // The longest texts, INT64_MIN with its sign and UINT64_MAX, take 20 units, so 24 are
        // enough. The string is built from the returned length and needs no terminator.
        char16_t buffer[24];
        EXPECT_EQ(std::u16string(buffer, static_cast<std::size_t>(IntToText(c.value, buffer))), c.text);
    }
    char16_t buffer[24];
    EXPECT_EQ(std::u16string(buffer, static_cast<std::size_t>(UIntToText(UINT64_MAX, buffer))),
              u"18446744073709551615");
}

TEST(NumberText, DoublesToText) {
    struct Case {
        const char* name;
        double value;
        std::u16string text;
    };
    // The digits are the fewest that read back as the same double: 0.1 stays "0.1" and 1/3 stops
    // after sixteen threes. Zero and infinity keep their minus sign, while a NaN loses it.
    const Case kCases[] = {
        {"zero", 0.0, u"0"},
        {"negative_zero", -0.0, u"-0"},
        {"integral", 42.0, u"42"},
        {"fraction", 0.1, u"0.1"},
        {"shortest", 1.0 / 3.0, u"0.3333333333333333"},
        {"large", 1e70, u"1e+70"},
        {"small", 1.5e-10, u"1.5e-10"},
        {"max", std::numeric_limits<double>::max(), u"1.7976931348623157e+308"},
        {"inf", HUGE_VAL, u"inf"},
        {"negative_inf", -HUGE_VAL, u"-inf"},
        {"nan", std::nan(""), u"nan"},
        {"negative_nan", -std::nan(""), u"nan"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DoubleToString(c.value), c.text);
    }
}

// Doubles written by DoubleToText read back as the same value.
TEST(NumberText, DoubleRoundTrip) {
    // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
    std::mt19937_64 random(7);
    for (int round = 0; round < 20000; ++round) {
        // Random bits, not random numbers, spread the values over all exponents, with subnormals
        // and both signs among them.
        std::uint64_t bits = random();
        double value = 0;
        static_assert(sizeof(value) == sizeof(bits));
        std::memcpy(&value, &bits, sizeof(value));
        // Infinities and NaNs are left out because ParseDouble refuses their text. They have all
        // exponent bits set, one pattern in 2048, so about ten of the 20000 rounds are skipped.
        if (!std::isfinite(value))
            continue;
        const std::u16string text = DoubleToString(value);
        const std::optional<double> parsed = ParseDouble(text);
        ASSERT_TRUE(parsed.has_value()) << std::string(text.begin(), text.end());
        // The comparison is exact, with no tolerance: one lost digit that moves the value to a
        // neighbouring double fails the test.
        ASSERT_EQ(*parsed, value);
    }
}

TEST(NumberText, ParseInt32) {
    struct Case {
        const char* name;
        std::u16string text;
        std::optional<std::int32_t> value;
    };
    // Blanks are dropped at both ends but not after a sign or between digits. The value sets the
    // limit, not the digit count, so a long run of leading zeros still gives 12. In the NUL case
    // the literal is split because "\02" would be a single octal escape, and the length 3 is given
    // because a plain literal would end at the NUL.
    const Case kCases[] = {
        {"zero", u"0", 0},
        {"max", u"2147483647", 2147483647},
        {"past_max", u"2147483648", std::nullopt},
        {"min", u"-2147483648", INT32_MIN},
        {"past_min", u"-2147483649", std::nullopt},
        {"far_past_max", u"99999999999999999999999", std::nullopt},
        {"plus", u"+17", 17},
        {"blanks", u" \t 17 \r\n", 17},
        {"leading_zeros", u"0000000000000000000000000000000000000000000000000000000000000000000000000012", 12},
        {"empty", u"", std::nullopt},
        {"only_blanks", u"   ", std::nullopt},
        {"only_sign", u"-", std::nullopt},
        {"two_signs", u"--1", std::nullopt},
        {"sign_then_blank", u"- 1", std::nullopt},
        {"stray_suffix", u"12a", std::nullopt},
        {"stray_prefix", u"a12", std::nullopt},
        {"inner_blank", u"1 2", std::nullopt},
        {"decimal_point", u"1.0", std::nullopt},
        {"hex_prefix", u"0x10", std::nullopt},
        {"arabic_indic_digit", u"\u0661", std::nullopt},
        {"fullwidth_digit", u"\uFF11", std::nullopt},
        {"nul_inside",
         std::u16string(u"1\0"
                        u"2",
                        3),
         std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseInt32(c.text), c.value);
    }
    EXPECT_EQ(ParseInt32(u"ff", 16), 255);
    EXPECT_EQ(ParseInt32(u"-7FFFFFFF", 16), -0x7FFFFFFF);
    // Hexadecimal text is a number, not a bit pattern: 80000000 is 2147483648, one past INT32_MAX,
    // and does not wrap to INT32_MIN.
    EXPECT_EQ(ParseInt32(u"80000000", 16), std::nullopt);
    EXPECT_EQ(ParseInt32(u"101", 2), 5);
    // Radix 1 and radix 37 lie just outside the range 2 to 36 and are refused like bad text.
    EXPECT_EQ(ParseInt32(u"12", 1), std::nullopt);
    EXPECT_EQ(ParseInt32(u"12", 37), std::nullopt);
}

TEST(NumberText, ParseOtherIntegers) {
    EXPECT_EQ(ParseInt64(u"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseInt64(u"9223372036854775807"), INT64_MAX);
    EXPECT_EQ(ParseInt64(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(ParseInt64(u"-9223372036854775809"), std::nullopt);
    EXPECT_EQ(ParseUInt32(u"4294967295"), 4294967295u);
    EXPECT_EQ(ParseUInt32(u"4294967296"), std::nullopt);
    EXPECT_EQ(ParseUInt32(u"-1"), std::nullopt);
    // An unsigned parser refuses the minus sign itself, even before a zero, while a plus sign is
    // accepted.
    EXPECT_EQ(ParseUInt32(u"-0"), std::nullopt);
    EXPECT_EQ(ParseUInt32(u"+5"), 5u);
    EXPECT_EQ(ParseUInt64(u"18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(ParseUInt64(u"18446744073709551616"), std::nullopt);
    EXPECT_EQ(ParseUInt64(u"FFFFFFFFFFFFFFFF", 16), UINT64_MAX);
}

TEST(NumberText, ParseDouble) {
    struct Case {
        const char* name;
        std::u16string text;
        std::optional<double> value;
    };
    // Values out of range are refused, not turned into infinity or zero: 1e309 is above the
    // largest double and 1e-400 below the smallest subnormal. The long text has 300 zeros after
    // the point and then a 1, which is 1e-301, so the parser cannot rely on a short fixed buffer.
    const Case kCases[] = {
        {"integer", u"42", 42.0},
        {"fraction", u"3.25", 3.25},
        {"negative", u"-0.5", -0.5},
        {"plus", u"+0.5", 0.5},
        {"leading_point", u".5", 0.5},
        {"trailing_point", u"5.", 5.0},
        {"exponent", u"1.5e3", 1500.0},
        {"exponent_upper_signed", u"2E-2", 0.02},
        {"blanks", u"  7.5\t", 7.5},
        {"max", u"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"overflow", u"1e309", std::nullopt},
        {"underflow", u"1e-400", std::nullopt},
        {"comma_is_not_a_point", u"1,5", std::nullopt},
        {"inf", u"inf", std::nullopt},
        {"infinity", u"-Infinity", std::nullopt},
        {"nan", u"nan", std::nullopt},
        {"hex", u"0x1p3", std::nullopt},
        {"empty", u"", std::nullopt},
        {"only_point", u".", std::nullopt},
        {"stray", u"1.5x", std::nullopt},
        {"two_signs", u"+-1", std::nullopt},
        {"exponent_without_digits", u"1e", std::nullopt},
        {"long_text", u"0." + std::u16string(300, u'0') + u"1", 1e-301},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseDouble(c.text), c.value);
    }
}

TEST(NumberText, ParseLeading) {
    struct Case {
        const char* name;
        std::u16string text;
        std::int64_t value;
        std::size_t consumed;
        bool overflow;
    };
    // The consumed count includes leading blanks and the sign: "  -17," gives 2 + 1 + 2 = 5.
    // Without a digit it is 0, even after a sign. On overflow the value is clamped but all digits
    // still count, so a sign and twenty nines give 21.
    const Case kCases[] = {
        {"number", u"123", 123, 3, false},
        {"number_then_text", u"42px", 42, 2, false},
        {"blanks_and_sign", u"  -17,", -17, 5, false},
        {"plus", u"+8", 8, 2, false},
        {"no_digits", u"abc", 0, 0, false},
        {"sign_only", u"-", 0, 0, false},
        {"empty", u"", 0, 0, false},
        {"min", u"-9223372036854775808", INT64_MIN, 20, false},
        {"max", u"9223372036854775807", INT64_MAX, 19, false},
        {"overflow", u"9223372036854775808", INT64_MAX, 19, true},
        {"underflow", u"-99999999999999999999x", INT64_MIN, 21, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with values that differ from the expected ones, so a parser that
        // leaves them unset fails.
        std::size_t consumed = 99;
        bool overflow = !c.overflow;
        EXPECT_EQ(ParseLeadingInt64(c.text, &consumed, &overflow), c.value);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(overflow, c.overflow);
    }
    std::size_t consumed = 0;
    bool overflow = false;
    EXPECT_EQ(ParseLeadingInt32(u"2147483647", &consumed, &overflow), INT32_MAX);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(ParseLeadingInt32(u"2147483648", &consumed, &overflow), INT32_MAX);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(ParseLeadingInt32(u"-2147483648", &consumed, &overflow), INT32_MIN);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(ParseLeadingInt32(u"-2147483649 rows", &consumed, &overflow), INT32_MIN);
    EXPECT_TRUE(overflow);
    // The sign and ten digits make 11; the blank and the word after them are not counted.
    EXPECT_EQ(consumed, 11u);
    EXPECT_EQ(ParseLeadingInt32(u"12"), 12);
}

} // namespace
