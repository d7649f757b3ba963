#include "platform/core/text_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// Integer rows fix the rule that the length prefix, not the argument's type, decides how many bits
// are read. %hd of 70000 keeps 16 bits, 70000 - 65536 = 4464; %hhd of 300 keeps 8, 300 - 256 = 44.
// %d and %ld both keep 32, so 0x100000005 prints 5, while %I64d, %lld and %Id print all 64.
TEST(TextFormat, Directives) {
    const CString name(u"Tarvon");
    // A typed null pointer and a bare nullptr have different C++ types, so they reach the
    // formatter differently; the table has a row for each, and both must print (null).
    const char16_t* null_text = nullptr;
    struct Case {
        const char* name;
        // Filled while the table is being built, so every row has been formatted before the loop
        // makes its first comparison. A crash inside a row therefore shows no row name.
        std::u16string actual;
        std::u16string expected;
    };
    // A precision on text is a limit that must not split a character. For %.2S the limit counts
    // UTF-8 bytes: "a" takes one and the next character needs two, 1 + 2 = 3 exceeds 2, so only
    // "a" is printed. For %.2s it counts UTF-16 units, and a surrogate pair after "a" is dropped
    // for the same reason. A negative star width means left alignment, so -4 pads "ab" on the
    // right to four units.
    const Case kCases[] = {
        {"plain_text", FormatText(u"no directives"), u"no directives"},
        {"percent", FormatText(u"100%% sure"), u"100% sure"},
        {"s_cstring", FormatText(u"[%s]", name), u"[Tarvon]"},
        {"s_pointer", FormatText(u"[%s]", u"abc"), u"[abc]"},
        {"s_null", FormatText(u"[%s]", null_text), u"[(null)]"},
        {"s_nullptr", FormatText(u"[%s]", nullptr), u"[(null)]"},
        {"s_left_width", FormatText(u"[%-8s]", u"ab"), u"[ab      ]"},
        {"s_right_width", FormatText(u"[%8s]", u"ab"), u"[      ab]"},
        {"s_precision", FormatText(u"[%.3s]", u"abcdef"), u"[abc]"},
        {"s_zero_pad_as_windows", FormatText(u"[%05s]", u"ab"), u"[000ab]"},
        {"s_width_counts_units", FormatText(u"[%3s]", u"\u00E9"), u"[  \u00E9]"},
        {"s_star_width_precision", FormatText(u"[%*.*s]", 6, 2, u"abcdef"), u"[    ab]"},
        {"s_negative_star_width", FormatText(u"[%*s]", -4, u"ab"), u"[ab  ]"},
        {"s_u16string_view", FormatText(u"%s", std::u16string_view(u"viewed text").substr(0, 6)), u"viewed"},
        {"s_narrow_converted", FormatText(u"%s", "narrow"), u"narrow"},
        {"S_utf8", FormatText(u"%S", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"), u"grüß €"},
        {"S_std_string", FormatText(u"%S!", std::string("abc")), u"abc!"},
        {"S_precision_cuts_whole_char", FormatText(u"[%.2S]", "a\xC3\xBC"), u"[a]"},
        {"S_invalid_utf8",
         FormatText(u"%S", "a\xFF"
                           "b"),
         u"a\uFFFDb"},
        {"hs_narrow", FormatText(u"%hs", "abc"), u"abc"},
        {"ls_wide", FormatText(u"%ls|%ws", u"ab", u"cd"), u"ab|cd"},
        {"s_precision_keeps_pair_whole", FormatText(u"[%.2s]", u"a\U0001F600"), u"[a]"},
        {"d", FormatText(u"%d", 42), u"42"},
        {"d_negative", FormatText(u"%d", -42), u"-42"},
        {"i", FormatText(u"%i", 7), u"7"},
        {"d_width", FormatText(u"[%5d]", 42), u"[   42]"},
        {"d_left", FormatText(u"[%-5d]", 42), u"[42   ]"},
        {"d_zero", FormatText(u"[%05d]", -42), u"[-0042]"},
        {"d_plus", FormatText(u"%+d %+d", 5, -5), u"+5 -5"},
        {"d_space", FormatText(u"[% d]", 5), u"[ 5]"},
        {"d_precision", FormatText(u"[%.4d]", 42), u"[0042]"},
        {"d_precision_zero_of_zero", FormatText(u"[%.0d]", 0), u"[]"},
        {"d_zero_ignored_with_precision", FormatText(u"[%06.3d]", 7), u"[   007]"},
        {"star_width", FormatText(u"[%*d]", 6, 42), u"[    42]"},
        {"u", FormatText(u"%u", 4000000000u), u"4000000000"},
        {"u_of_negative", FormatText(u"%u", -1), u"4294967295"},
        {"x", FormatText(u"%x", 255), u"ff"},
        {"X", FormatText(u"%X", 0xABCDEF), u"ABCDEF"},
        {"x_alt", FormatText(u"%#x %#X %#x", 255, 255, 0), u"0xff 0XFF 0"},
        {"x_negative", FormatText(u"%x", -1), u"ffffffff"},
        {"x_zero_pad_alt", FormatText(u"%#06x", 10), u"0x000a"},
        {"o", FormatText(u"%o %#o %#o", 8, 8, 0), u"10 010 0"},
        {"I64d_min", FormatText(u"%I64d", INT64_MIN), u"-9223372036854775808"},
        {"I64d_max", FormatText(u"%I64d", INT64_MAX), u"9223372036854775807"},
        {"I64u_max", FormatText(u"%I64u", UINT64_MAX), u"18446744073709551615"},
        {"lld", FormatText(u"%lld", -1234567890123LL), u"-1234567890123"},
        {"llu", FormatText(u"%llu", 1234567890123ULL), u"1234567890123"},
        {"I64x", FormatText(u"%I64X", 0x123456789ABCDEFULL), u"123456789ABCDEF"},
        {"I32d", FormatText(u"%I32d", 17), u"17"},
        {"Id_pointer_sized", FormatText(u"%Id", INT64_MIN), u"-9223372036854775808"},
        {"zu", FormatText(u"%zu", std::size_t{1} << 40), u"1099511627776"},
        {"hd_truncates", FormatText(u"%hd", 70000), u"4464"},
        {"hd_negative", FormatText(u"%hd", 65535), u"-1"},
        {"hu", FormatText(u"%hu", 70000), u"4464"},
        {"hhd", FormatText(u"%hhd", 300), u"44"},
        {"d_of_int64_truncates", FormatText(u"%d", std::int64_t{0x100000005}), u"5"},
        {"ld_is_32_bit", FormatText(u"%ld", std::int64_t{-1} << 32 | 7), u"7"},
        {"d_of_uint_max", FormatText(u"%d", 4294967295u), u"-1"},
        {"c", FormatText(u"%c%c", u'A', u'\u00E9'), u"A\u00E9"},
        {"c_int", FormatText(u"%c", 66), u"B"},
        {"C_narrow_ansi", FormatText(u"%C%C", 'a', static_cast<unsigned char>(0x80)), u"a\u20AC"},
        {"c_width", FormatText(u"[%3c]", u'x'), u"[  x]"},
        {"f", FormatText(u"%f", 3.14159), u"3.141590"},
        {"f_zero_width_precision", FormatText(u"[%08.3f]", 3.14159), u"[0003.142]"},
        {"f_negative_zero_pad", FormatText(u"[%08.3f]", -3.14159), u"[-003.142]"},
        {"f_int_argument", FormatText(u"%.1f", 3), u"3.0"},
        {"f_int64_argument", FormatText(u"%.0f", INT64_MAX), u"9223372036854775808"},
        {"f_no_locale", FormatText(u"%.2f", 1234.5), u"1234.50"},
        {"e", FormatText(u"%e", 12345.678), u"1.234568e+04"},
        {"E", FormatText(u"%.2E", 0.000123), u"1.23E-04"},
        {"g", FormatText(u"%g %g %g", 100000.0, 1000000.0, 0.0001), u"100000 1e+06 0.0001"},
        {"G", FormatText(u"%G", 1e-10), u"1E-10"},
        {"g_alt", FormatText(u"%#g", 1.0), u"1.00000"},
        {"a", FormatText(u"%a", 1.0), u"0x1p+0"},
        {"inf", FormatText(u"%f %F %e", HUGE_VAL, -HUGE_VAL, HUGE_VAL), u"inf -INF inf"},
        {"nan", FormatText(u"%f %G", std::nan(""), std::nan("")), u"nan NAN"},
        {"inf_not_zero_padded", FormatText(u"[%08f]", HUGE_VAL), u"[     inf]"},
        {"p", FormatText(u"%p", reinterpret_cast<const void*>(0x12FF7C)), u"000000000012FF7C"},
        {"p_null", FormatText(u"%p", nullptr), u"0000000000000000"},
        {"mixed", FormatText(u"%s=%d (%.1f%%)", u"rows", 12, 99.5), u"rows=12 (99.5%)"},
    };
    for (const Case& c : kCases) {
        // Adds the row's name to a failure message, since all rows fail at the same source line.
        SCOPED_TRACE(c.name);
        // Both sides are narrowed with U8 so that a mismatch is printed as readable text.
        EXPECT_EQ(U8(c.actual), U8(c.expected));
    }
}

// Arguments of the wrong kind, missing arguments and broken directives: never
// a crash, never memory that was not passed.
TEST(TextFormat, WrongKindsAndMissingArguments) {
    struct Case {
        const char* name;
        std::u16string actual;
        std::u16string expected;
    };
    // An argument of the wrong kind prints nothing, but the text around the directive stays.
    // Numbers still convert to each other: -2.9 truncates to -2, NaN becomes 0 and 1e300 stops at
    // the largest 64-bit value. A star uses up its argument even when that is text, so in
    // text_for_star the 5 is left for %d. An unknown conversion is copied as written and uses up
    // nothing, so %k%d with 5 gives %k5. An unfinished directive at the end is copied too.
    const Case kCases[] = {
        {"int_for_s", FormatText(u"[%s]", 42), u"[]"},
        {"double_for_s", FormatText(u"[%s]", 1.5), u"[]"},
        {"int_for_S", FormatText(u"[%S]", 42), u"[]"},
        {"text_for_d", FormatText(u"[%d]", u"12"), u"[]"},
        {"text_for_f", FormatText(u"[%f]", "1.5"), u"[]"},
        {"double_for_d_truncates", FormatText(u"[%d]", -2.9), u"[-2]"},
        {"nan_for_d", FormatText(u"[%d]", std::nan("")), u"[0]"},
        {"huge_double_for_I64d", FormatText(u"[%I64d]", 1e300), u"[9223372036854775807]"},
        {"text_for_c", FormatText(u"[%c]", u"x"), u"[]"},
        {"double_for_c", FormatText(u"[%c]", 65.0), u"[]"},
        {"missing", FormatText(u"[%d|%s]"), u"[|]"},
        {"one_missing", FormatText(u"[%d|%s]", 5), u"[5|]"},
        {"missing_star", FormatText(u"[%*d]"), u"[]"},
        {"text_for_star", FormatText(u"[%*d]", u"x", 5), u"[5]"},
        {"unknown_conversion", FormatText(u"[%y]", 5), u"[%y]"},
        {"unknown_conversion_keeps_argument", FormatText(u"%k%d", 5), u"%k5"},
        {"trailing_percent", FormatText(u"50%"), u"50%"},
        {"trailing_directive", FormatText(u"a%-5", 1), u"a%-5"},
        {"n_not_supported", FormatText(u"[%n]", 1), u"[%n]"},
        {"extra_arguments", FormatText(u"%d", 1, 2, 3), u"1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(c.actual), U8(c.expected));
    }
    std::u16string out;
    // A null format with no arguments must append nothing.
    FormatTo(out, nullptr, nullptr, 0);
    EXPECT_TRUE(out.empty());
    FormatTo(out, u"%d%s", nullptr, 5); // a count with no array reads nothing
    EXPECT_TRUE(out.empty());
}

// Width and precision can come from arguments, so a wild value must not turn into a huge
// allocation. The limits are checked as upper bounds only, which leaves the exact caps free to
// change.
TEST(TextFormat, WildWidthsAreBounded) {
    const std::u16string wide = FormatText(u"%*d", 2000000000, 1);
    // The bound is 2^21 = 2097152 units, far below the two billion asked for.
    EXPECT_LE(wide.size(), std::size_t{1} << 21);
    // The padding may be cut short, but the value after it must still be printed.
    EXPECT_EQ(wide.back(), u'1');
    const std::u16string precise = FormatText(u"%.*f", 2000000000, 1.0);
    EXPECT_LT(precise.size(), std::size_t{2000});
    // Shows that the number itself is still formatted when its precision is cut.
    EXPECT_EQ(precise.substr(0, 4), u"1.00");
}

TEST(TextFormat, AppendsToOutput) {
    // Starts non-empty so that a FormatTo that overwrote its output would lose "x=" and fail.
    std::u16string out = u"x=";
    const FormatArg args[] = {FormatArg(5)};
    // The count travels separately from the array and must not exceed its length.
    FormatTo(out, u"%d;", args, 1);
    EXPECT_EQ(U8(out), "x=5;");
}

// Doubles must come out as the C library prints them in the "C" locale: the
// same digits, rounding, exponent form, '#' handling and special values.
TEST(TextFormat, DoublesMatchCPrintf) {
    // Chosen for the places where double formatting goes wrong. 0.5, 2.5 and 0.125 are exact ties,
    // so %.0f of 2.5 gives 2 by rounding to even. 1.005 is stored slightly below its decimal
    // spelling, so %.2f gives 1.00. 9.9999999 carries into a new digit: %.3e gives 1.000e+01.
    // 0.0001 and 0.00001 lie on either side of the point where %g changes to exponent form. The
    // largest, smallest normal and smallest subnormal doubles mark the ends of the range.
    const double kValues[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              0.5,
                              2.5,
                              0.125,
                              1.0 / 3.0,
                              2.0 / 3.0,
                              3.14159265358979,
                              123456.789,
                              999999.5,
                              9999999.0,
                              0.000123456,
                              0.0001,
                              0.00001,
                              1e-5,
                              1e15,
                              1e16,
                              1e21,
                              1e22,
                              1e100,
                              1e300,
                              1.7976931348623157e308,
                              2.2250738585072014e-308,
                              4.9406564584124654e-324,
                              -123.456,
                              0.05,
                              0.15,
                              1.005,
                              9.9999999,
                              HUGE_VAL,
                              -HUGE_VAL,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN()};
    // Each format must read exactly one double, because the loop passes one value to both
    // formatters. A star or a second directive would make snprintf read an argument that was not
    // passed.
    const char* kFormats[] = {"%f",       "%F",      "%e",    "%E",       "%g",        "%G",     "%a",     "%A",
                              "%.0f",     "%.1f",    "%.2f",  "%.10f",    "%.20f",     "%#.0f",  "%.0e",   "%#.0e",
                              "%.3e",     "%.15e",   "%.0g",  "%.1g",     "%.2g",      "%.10g",  "%.17g",  "%#g",
                              "%#.3g",    "%#.0g",   "%#G",   "%+f",      "% f",       "%+e",    "% g",    "%12.4f",
                              "%-12.4f|", "%012.4f", "%012e", "%+012.3g", "%-+12.2e|", "%20g",   "%020g",  "%.3a",
                              "%.0a",     "%#a",     "%012a", "%.13a",    "%+.1a",     "%.400f", "%.330e", "%.100g"};
    // Counts the comparisons, so that the test cannot pass with loops that ran little or nothing.
    int checked = 0;
    for (const char* format : kFormats) {
        for (double value : kValues) {
            // Must hold the longest result, or snprintf cuts the expected text short. The longest
            // is %.400f of the largest double: 309 digits, the point and 400 decimals, 710
            // characters in all.
            char expected[1024];
            std::snprintf(expected, sizeof(expected), format, value);
            // Viewed as a string_view so that == below compares characters; on the raw pointers it
            // would compare addresses.
            const std::string_view spec(format);
            // 999999.5 is an exact tie at the six digits %g keeps. It rounds to even, up to
            // 1000000, whose exponent 6 is no longer below the precision, so the exponent form is
            // used.
            if ((spec == "%#g" || spec == "%#G") && value == 999999.5) {
                // glibc drops the zeros '#' keeps when rounding carries into a
                // new exponent; C requires them (and the Windows runtime keeps them).
                std::snprintf(expected, sizeof(expected), spec == "%#g" ? "1.00000e+06" : "1.00000E+06");
            }
            // The string from U16 is a temporary that lives until the end of this statement, so
            // the pointer stays valid for the whole call.
            const std::u16string actual = FormatText(U16(format).c_str(), value);
            SCOPED_TRACE(std::string(format) + " of " + expected);
            EXPECT_EQ(U8(actual), expected);
            ++checked;
        }
    }
    // 48 formats times 35 values make 1680 checks; the lower bound leaves room to trim the lists.
    EXPECT_GT(checked, 1000);
}

// Integers at the width their prefix names agree with C's printf given an
// argument of that width.
TEST(TextFormat, IntegersMatchCPrintf) {
    // The values sit at the edges of 16, 32 and 64 bits. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so a detour through floating point would show. The smallest int is
    // written as a subtraction because 2147483648 alone does not fit an int.
    const long long kValues[] = {
        0, 1, -1, 7, -7, 42, 255, 65535, 65536, 2147483647, -2147483647 - 1, 9007199254740993LL, INT64_MAX, INT64_MIN};
    // The last three formats pair a zero precision with a flag. For the value 0, C prints "+" for
    // %+.0d, "0" for %#.0o and nothing for %#.0x.
    const char* kFormats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d",  "%8.3d", "%-8.3d|",
                              "%x", "%#x", "%#08X", "%o",   "%#o", "%u",  "%+.0d", "%#.0o", "%#.0x"};
    for (const char* format : kFormats) {
        for (long long value : kValues) {
            char expected[128];
            // Plain directives read an int: give C the truncated int, and us the 64-bit value.
            std::snprintf(expected, sizeof(expected), format, static_cast<int>(value));
            SCOPED_TRACE(std::string(format) + " of " + std::to_string(value));
            // For 9007199254740993 the low 32 bits are 1, so both sides print 1 for %d.
            EXPECT_EQ(U8(FormatText(U16(format).c_str(), value)), expected);

            std::string wide_format(format);
            // The prefix has to stand directly before the conversion letter. No flag, width or
            // precision in the list contains one of these letters, so the first match is the
            // conversion: %#08X becomes %#08llX.
            wide_format.insert(wide_format.find_first_of("dxXou"), "ll");
            std::snprintf(expected, sizeof(expected), wide_format.c_str(), value);
            std::string i64_format(format);
            // I64 is not standard C, so this form is never given to snprintf; it must match the
            // result already made with ll.
            i64_format.insert(i64_format.find_first_of("dxXou"), "I64");
            EXPECT_EQ(U8(FormatText(U16(wide_format).c_str(), value)), expected);
            EXPECT_EQ(U8(FormatText(U16(i64_format).c_str(), value)), expected);
        }
    }
}

TEST(TextFormat, CStringFormat) {
    CString text;
    text.Format(u"%s has %d rows", u"orders", 3);
    EXPECT_EQ(text, u"orders has 3 rows");
    // 2^33 does not fit in 32 bits, so a narrowed argument would print 0 here.
    text.AppendFormat(u" and %I64u bytes", std::uint64_t{1} << 33);
    EXPECT_EQ(text, u"orders has 3 rows and 8589934592 bytes");
    // The string may be its own argument.
    text.Format(u"<%s>", text);
    // Passes only if the old text is read before it is replaced.
    EXPECT_EQ(text, u"<orders has 3 rows and 8589934592 bytes>");
    // A null format clears the earlier text instead of keeping it.
    text.Format(nullptr);
    EXPECT_TRUE(text.IsEmpty());
}

} // namespace
