/*
 * Checks the conversions between values and cell text: numbers, number strings, dates, binary data
 * and SQL literals, and the parsers that read such text back. Formatters write into a fixed string
 * passed by the caller, and the decimal and thousands separators they use are state shared by the
 * whole program. The fixture therefore saves and restores that pair around each test, and tests
 * that need other separators set them before each call. The tests work mostly from tables of named
 * cases, and several send formatted text through the parser to show that no digits are lost.
 */
#include "grid/format/value_format.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/system_time.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// Every test starts from '.' and ',' and leaves the program's separators as
// it found them.
class ValueFormatTest : public testing::Test {
protected:
    void SetUp() override {
        // Both getters have to run before SetSeparatorChars, or TearDown would restore the test's
        // own pair instead of the program's.
        m_decimal = GetDecimalSeparator();
        m_thousands = GetThousandsSeparator();
        SetSeparatorChars(u'.', u',');
    }
    void TearDown() override {
        // The framework calls this even after a failed ASSERT has left the test early, so changed
        // separators don't leak into the next test.
        SetSeparatorChars(m_decimal, m_thousands);
    }

private:
    char16_t m_decimal = u'.';
    char16_t m_thousands = u',';
};

TEST_F(ValueFormatTest, FormatDoubleText) {
    struct DoubleCase {
        const char* name;
        // -1 asks for the shortest digits that identify the value; 0 or more is a fixed count of
        // decimals, rounded and padded: 123.456 with 2 gives 123.46, and 2.5 with 3 gives 2.500.
        int decimals;
        // Flags combine. Parentheses replace the minus sign and the percent sign stays outside
        // them: -0.125 with one decimal becomes (12.5)%. Trimming removes padded zeros and then a
        // bare point, so 2.0 with three decimals is 2.
        unsigned flags;
        double value;
        // When the decimal dot is forced while dots are the group separator, groups switch to
        // commas: 1234567.5 gives 1,234,567.5. Otherwise both marks would be the same character
        // and the text couldn't be read back.
        char16_t decimal;
        // A null character means there is no separator, and grouping is then left out even when
        // its flag is set.
        char16_t thousands;
        std::u16string expected;
    };
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Plain digits cover magnitudes from 1e-7 up to just below 1e21, and the exponent form takes
    // over outside. Percent scales before that choice, so 1e20 becomes 1e+22%. Fixed decimals then
    // apply to the digits before the exponent, as in 1.00e+300. With two decimals 0.005 rounds to
    // 0.01, but 0.004 would show as zero and so keeps its own digits. A negative zero keeps its
    // sign, and NaN and infinity become words whatever the decimals.
    const DoubleCase cases[] = {
        {"shortest_tenth", -1, 0, 0.1, u'.', u',', u"0.1"},
        {"shortest_no_exponent_large", -1, 0, 1e20, u'.', u',', u"100000000000000000000"},
        {"shortest_no_exponent_small", -1, 0, -2.5e-7, u'.', u',', u"-0.00000025"},
        {"shortest_integer", -1, 0, 42.0, u'.', u',', u"42"},
        {"shortest_fifteen_digits", -1, kNumberDecimalDot, 0.142857142857143, u',', u'.', u"0.142857142857143"},
        {"shortest_just_below_1e15", -1, 0, 999999999999999.9, u'.', u',', u"999999999999999.9"},
        {"shortest_1e15", -1, 0, 1e15, u'.', u',', u"1000000000000000"},
        // The shortest digits padded with zeros, not the binary value's
        // exact digits (123456789012345680 is exact; 1e20 is too).
        {"shortest_beyond_2_53", -1, 0, 123456789012345678.0, u'.', u',', u"123456789012345680"},
        {"shortest_just_below_1e21", -1, kNumberGroupThousands, 999999999999999900000.0, u'.', u',',
         u"999,999,999,999,999,900,000"},
        // Beyond plain digits' range, the exponent form: never the binary
        // value's digits (1e23 is 99999999999999991611392), never cut.
        {"exponent_1e21", -1, kNumberGroupThousands, 1e21, u'.', u',', u"1e+21"},
        {"exponent_not_exact_binary", -1, 0, 1e23, u'.', u',', u"1e+23"},
        {"exponent_with_digits", -1, 0, -5.0908202577582618e28, u'.', u',', u"-5.090820257758262e+28"},
        {"exponent_largest", -1, 0, std::numeric_limits<double>::max(), u'.', u',', u"1.7976931348623157e+308"},
        {"exponent_smallest_subnormal", -1, 0, std::numeric_limits<double>::denorm_min(), u'.', u',', u"5e-324"},
        {"exponent_below_1e-7", -1, 0, -9.99e-8, u'.', u',', u"-9.99e-8"},
        {"plain_at_1e-7", -1, 0, 1e-7, u'.', u',', u"0.0000001"},
        {"exponent_comma_point", -1, kNumberGroupThousands, 1.5e300, u',', u'.', u"1,5e+300"},
        {"exponent_forced_dot", -1, kNumberDecimalDot, 1.5e300, u',', u'.', u"1.5e+300"},
        {"exponent_with_decimals", 2, 0, 1e300, u'.', u',', u"1.00e+300"},
        {"exponent_percent", -1, kNumberPercent, 1e20, u'.', u',', u"1e+22%"},
        // A nonzero value the decimals would show as zero keeps its
        // shortest digits, in the exponent form when tiny.
        {"decimals_keep_tiny_subnormal", 2, 0, 5e-324, u'.', u',', u"5e-324"},
        {"decimals_keep_tiny", 2, 0, 1e-10, u'.', u',', u"1e-10"},
        {"no_decimals_keep_fraction", 0, kNumberGroupThousands, 0.4, u'.', u',', u"0.4"},
        {"decimals_keep_small_comma", 2, 0, 0.004, u',', u'.', u"0,004"},
        {"decimals_keep_tiny_parentheses", 2, kNumberNegativeParens, -1e-10, u'.', u',', u"(1e-10)"},
        {"decimals_keep_small_percent", 1, kNumberPercent, 1e-5, u'.', u',', u"0.001%"},
        {"decimals_round_up_from_small", 2, 0, 0.005, u'.', u',', u"0.01"},
        {"shortest_grouped_with_fraction", -1, kNumberGroupThousands, 1234567.125, u'.', u',', u"1,234,567.125"},
        {"shortest_negative_zero", -1, 0, -0.0, u'.', u',', u"-0"},
        {"decimals_negative_zero", 2, 0, -0.0, u'.', u',', u"-0.00"},
        {"decimals_keep_small_negative", 2, 0, -0.001, u'.', u',', u"-0.001"},
        {"rounded", 2, 0, 123.456, u'.', u',', u"123.46"},
        {"padded", 3, 0, 2.5, u'.', u',', u"2.500"},
        {"trimmed", 3, kNumberTrimZeros, 2.5, u'.', u',', u"2.5"},
        {"trimmed_to_integer", 3, kNumberTrimZeros, 2.0, u'.', u',', u"2"},
        {"grouped_negative", 2, kNumberGroupThousands, -1234567.891, u'.', u',', u"-1,234,567.89"},
        {"three_digits_not_grouped", 0, kNumberGroupThousands, 999.0, u'.', u',', u"999"},
        {"four_digits_grouped", 0, kNumberGroupThousands, 1000.0, u'.', u',', u"1,000"},
        {"parentheses", 2, kNumberNegativeParens, -5.0, u'.', u',', u"(5.00)"},
        {"parentheses_positive", 2, kNumberNegativeParens, 5.0, u'.', u',', u"5.00"},
        {"percent", 1, kNumberPercent, 0.125, u'.', u',', u"12.5%"},
        {"percent_in_parentheses", 1, kNumberPercent | kNumberNegativeParens, -0.125, u'.', u',', u"(12.5)%"},
        {"rounded_small_negative_keeps_sign", 3, 0, -0.0004, u'.', u',', u"-0.0004"},
        {"comma_decimal_dot_groups", 1, kNumberGroupThousands, 1234567.5, u',', u'.', u"1.234.567,5"},
        {"forced_dot_under_dot_groups", 1, kNumberGroupThousands | kNumberDecimalDot, 1234567.5, u',', u'.',
         u"1,234,567.5"},
        {"blank_groups", 1, kNumberGroupThousands, 1234567.5, u',', u' ', u"1 234 567,5"},
        {"no_thousands_separator", 1, kNumberGroupThousands, 1234567.5, u'.', u'\0', u"1234567.5"},
        {"apostrophe_groups", -1, kNumberGroupThousands, -98765.25, u'.', u'\'', u"-98'765.25"},
        {"nan", 2, 0, kNaN, u'.', u',', u"nan"},
        {"negative_infinity", -1, kNumberGroupThousands, -kInf, u'.', u',', u"-inf"},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetSeparatorChars(c.decimal, c.thousands);
        // The old content must be replaced, not extended, so the buffer doesn't start empty.
        KFixedString<256> text(u"stale");
        FormatDoubleText(c.decimals, c.flags, text, c.value);
        EXPECT_EQ(U8(text.View()), U8(c.expected));
    }
}

// Every finite double's shortest text is short (a cell's editor reads at
// most 64 units) and reads back as the same double, under either separator.
TEST_F(ValueFormatTest, EveryDoublesShortestTextReadsBack) {
    // These include the ends of the double range and both sides of the switch to the exponent
    // form. The last value is not 0.3: it needs 17 digits, 0.30000000000000004, and would read
    // back changed with fewer.
    const double values[] = {std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             -1.2345678901234567e-300,
                             0.1,
                             1e21,
                             1e-7,
                             123456789012345678.0,
                             0.1 + 0.2};
    const char16_t separators[][2] = {{u'.', u','}, {u',', u'.'}};
    for (const auto& pair : separators) {
        SetSeparatorChars(pair[0], pair[1]);
        for (const double value : values) {
            KFixedString<256> text;
            FormatDoubleText(-1, kNumberGroupThousands, text, value);
            SCOPED_TRACE(U8(text.View()));
            // The longest text here has 24 units, -1.2345678901234567e-300. Grouping adds little,
            // since a value of 1e21 or more is written with an exponent and has no groups.
            ASSERT_LE(text.GetLength(), 32);
            double read_back = 0.0;
            ASSERT_TRUE(ParseNumberText(text.GetText(), read_back));
            // Exact equality is intended. EXPECT_DOUBLE_EQ accepts a difference of a few last bits
            // and would hide a lost digit.
            EXPECT_EQ(read_back, value);
        }
    }
}

TEST_F(ValueFormatTest, FormatNumberText) {
    // Writes the raw format word, while the next helper goes through the setter for named formats.
    // A case can therefore test flags without a named format, or the reverse.
    const auto with_word = [](DWORD word) {
        SCellFormat format;
        format.number_format = word;
        return format;
    };
    const auto named = [](int code) {
        SCellFormat format;
        format.SetNamedNumberFormat(code);
        return format;
    };
    SCellFormat two_decimals;
    two_decimals.SetDecimals(2);
    struct NumberCase {
        const char* name;
        double value;
        SCellFormat format;
        // When false, the format doesn't decide the number of decimals but its flags still count,
        // so 0.5 with the percent flag gives 50%.
        bool use_format;
        std::u16string expected;
    };
    // The zero flags act on an exact zero only; 0.0001 is still written as a number. Government
    // forms write the fraction in 32nds: 100.515625 is 100 and 16.5/32, shown as 16 and then 4 for
    // the half in eighths. The third form counts sixteenths of a 32nd: 8 is even and becomes 4
    // eighths, but 1, from 100.501953125, is odd and appears as (01). A number too large for this
    // form falls back to plain digits.
    const NumberCase cases[] = {
        {"zero_dash", 0.0, with_word(kNumberZeroDash), true, u"  -  "},
        {"zero_empty", 0.0, with_word(kNumberZeroEmpty), true, u""},
        {"near_zero_dash_shows_number", 0.0001, with_word(kNumberZeroDash), true, u"0.0001"},
        {"near_zero_empty_shows_number", -0.0001, with_word(kNumberZeroEmpty), true, u"-0.0001"},
        {"decimals_from_word", 3.14159, two_decimals, true, u"3.14"},
        {"format_not_used_keeps_flags", 0.5, with_word(kNumberPercent | 0x300), false, u"50%"},
        {"government_1", 100.5, named(kNumberGovernment1), true, u"100-160"},
        {"government_1_negative", -100.5, named(kNumberGovernment1), true, u"-100-160"},
        {"government_1_eighths", 100.515625, named(kNumberGovernment1), true, u"100-164"},
        {"government_2", 100.515625, named(kNumberGovernment2), true, u"100-16(04)"},
        {"government_3_even", 100.515625, named(kNumberGovernment3), true, u"100-164"},
        {"government_3_odd", 100.501953125, named(kNumberGovernment3), true, u"100-16(01)"},
        {"government_too_large", 1e12, named(kNumberGovernment1), true, u"1000000000000"},
        {"named_two_decimals", 3.14159, named(kNumberTwoDecimals), true, u"3.14"},
        {"named_four_decimals", 3.14159, named(kNumberFourDecimals), true, u"3.1416"},
        {"named_mortgage_shortest", 3.14159, named(kNumberMortgage2), true, u"3.14159"},
        {"named_zero_dash_first", 0.0,
         [&] {
             // This case needs a named format and a zero flag together, which neither helper sets
             // alone. The flag is added with an OR so that the named code in the same word is
             // kept, and the zero rule has to win over the 32nds.
             SCellFormat format = named(kNumberGovernment1);
             format.number_format |= kNumberZeroDash;
             return format;
         }(),
         true, u"  -  "},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        KFixedString<64> text;
        FormatNumberText(text, c.value, &c.format, c.use_format);
        EXPECT_EQ(U8(text.View()), U8(c.expected));
    }
    KFixedString<64> text;
    // A null format is allowed even when its use is requested, and gives the shortest text without
    // grouping.
    FormatNumberText(text, 1234.5, nullptr, true);
    EXPECT_EQ(U8(text.View()), "1234.5");
}

TEST_F(ValueFormatTest, FormatNumberString) {
    struct StringCase {
        const char* name;
        // The number arrives as text and is edited as text, never converted to a double. Its
        // decimal mark is a dot whatever separators the program uses; only the output follows
        // them.
        const char16_t* number;
        int decimals;
        unsigned flags;
        char16_t decimal;
        char16_t thousands;
        std::u16string expected;
    };
    // Working on digits gives other results than FormatDoubleText: extra decimals are cut, so
    // 12.3456 becomes 12.34 and not 12.35, and a zero loses its minus sign. A bare fraction gains
    // a leading 0, and leading zeros and a plus sign go. Text that isn't a plain number, the
    // exponent form included, is copied unchanged.
    const StringCase cases[] = {
        {"grouped_padded", u"-1234.5", 2, kNumberGroupThousands, u'.', u',', u"-1,234.50"},
        {"bare_fraction", u".5", -1, 0, u'.', u',', u"0.5"},
        {"cut_not_rounded", u"12.3456", 2, 0, u'.', u',', u"12.34"},
        {"leading_zeros_and_plus", u"+007", -1, 0, u'.', u',', u"7"},
        {"negative_zero", u"-0.00", 2, 0, u'.', u',', u"0.00"},
        {"comma_separator", u"1234.5", 2, kNumberGroupThousands, u',', u'.', u"1.234,50"},
        {"not_a_number_copied", u"12a", 2, 0, u'.', u',', u"12a"},
        {"exponent_copied", u"1e5", 2, 0, u'.', u',', u"1e5"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetSeparatorChars(c.decimal, c.thousands);
        KFixedString<64> text;
        FormatNumberString(text, c.number, c.decimals, c.flags);
        EXPECT_EQ(U8(text.View()), U8(c.expected));
    }
    // Which character counts as a group mark depends on the current separators, so they are set
    // before the call. Here the dots are removed and the decimal comma stays.
    SetSeparatorChars(u',', u'.');
    KFixedString<64> grouped(u"1.234.567,5");
    StripGroupSeparators(grouped);
    EXPECT_EQ(U8(grouped.View()), "1234567,5");
}

TEST_F(ValueFormatTest, FormatDateTimeByIndex) {
    const SDateTime afternoon = SDateTime::Make(2024, 1, 5, 13, 45, 30, 250000);
    // December gives the futures picture its month letter Z, and the missing time arguments give
    // the zero time that the omit flag looks for.
    const SDateTime midnight = SDateTime::Make(2024, 12, 5);
    SDateTime ticks = SDateTime::Make(2024, 1, 5, 13, 45, 30);
    // Ticks are ten-millionths of a second, finer than the microseconds Make takes: 1234567 is
    // written as .1234567.
    ticks.SetTicks(1234567);
    SDateTime one_tick = midnight;
    // The smallest time that isn't zero. The omit flag must not mistake it for midnight, or the
    // value would lose its time in the text.
    one_tick.SetTicks(1);
    struct DateCase {
        const char* name;
        SDateTime value;
        // Both indexes select rows of the format tables. An index outside them, negative or too
        // large, gives the default form, 1/5/2024 1:45:30 PM, and no failure.
        int date_index;
        int time_index;
        // The fraction flag writes only the digits needed: 250000 microseconds become .25 and a
        // whole second gets no fraction. The time row with a fraction instead writes six digits,
        // .250000, or seven when ticks require it.
        unsigned flags;
        std::u16string expected;
    };
    // The ISO date is joined to the time by a T only with the ISO time row, and by a blank with
    // the others. It writes the fields as they stand: 30 February and year 12000 come out
    // unchanged, year 987 is padded to four digits, and a value without a date shows its time
    // alone. Omitting a zero time looks at the whole time, so a single microsecond or tick keeps
    // it.
    const DateCase cases[] = {
        {"iso_with_t", afternoon, kDateIso, kTimeIso, 0, u"2024-01-05T13:45:30"},
        {"iso_with_fraction_flag", afternoon, kDateIso, kTimeIso, kDateTimeFraction, u"2024-01-05T13:45:30.25"},
        {"time_picture_fraction", afternoon, kDateIso, kTimeWithFraction, 0, u"2024-01-05 13:45:30.250000"},
        {"short_us", afternoon, kDateMMddyy, kTimeHHmmss, 0, u"01/05/24 13:45:30"},
        {"am_pm", afternoon, 3, 5, 0, u"01/05/2024 01:45 PM"},
        {"month_year_upper_slash", afternoon, 24, kTimeNone, 0, u"JAN/24"},
        {"month_year_upper_dash", afternoon, 25, kTimeNone, 0, u"JAN-24"},
        {"month_year_upper_joined", afternoon, 26, kTimeNone, 0, u"JAN24"},
        {"month_name_not_upper", afternoon, 18, kTimeNone, 0, u"05-Jan-2024"},
        {"futures", midnight, 30, kTimeNone, 0, u"Z24"},
        {"time_only", afternoon, kDateNone, 3, 0, u"13:45"},
        {"midnight_omitted", midnight, kDateIso, kTimeHHmmss, kDateTimeOmitZeroTime, u"2024-12-05"},
        {"midnight_kept", midnight, kDateIso, kTimeHHmmss, 0, u"2024-12-05 00:00:00"},
        {"export_form_fraction", afternoon, kDateIso, kTimeHHmmss, kDateTimeOmitZeroTime | kDateTimeFraction,
         u"2024-01-05 13:45:30.25"},
        {"export_form_whole_second", SDateTime::Make(2024, 1, 5, 13, 45, 30), kDateIso, kTimeHHmmss,
         kDateTimeOmitZeroTime | kDateTimeFraction, u"2024-01-05 13:45:30"},
        {"export_form_one_microsecond", SDateTime::Make(2024, 1, 5, 0, 0, 0, 1), kDateIso, kTimeHHmmss,
         kDateTimeOmitZeroTime | kDateTimeFraction, u"2024-01-05 00:00:00.000001"},
        {"time_picture_ticks", ticks, kDateIso, kTimeWithFraction, 0, u"2024-01-05 13:45:30.1234567"},
        {"export_form_ticks", ticks, kDateIso, kTimeHHmmss, kDateTimeOmitZeroTime | kDateTimeFraction,
         u"2024-01-05 13:45:30.1234567"},
        {"export_form_one_tick", one_tick, kDateIso, kTimeHHmmss, kDateTimeOmitZeroTime | kDateTimeFraction,
         u"2024-12-05 00:00:00.0000001"},
        {"picture_form_ticks", ticks, 3, kTimeWithFraction, 0, u"01/05/2024 13:45:30.1234567"},
        {"export_form_midnight", midnight, kDateIso, kTimeHHmmss, kDateTimeOmitZeroTime | kDateTimeFraction,
         u"2024-12-05"},
        {"iso_t_form_fraction", afternoon, kDateIso, kTimeIso, kDateTimeOmitZeroTime | kDateTimeFraction,
         u"2024-01-05T13:45:30.25"},
        {"iso_year_padded", SDateTime::Make(987, 3, 4, 5, 6, 7), kDateIso, kTimeHHmmss, 0, u"0987-03-04 05:06:07"},
        {"iso_date_row_only", afternoon, kDateIso, kTimeNone, kDateTimeFraction, u"2024-01-05"},
        {"iso_without_seconds", afternoon, kDateIso, kTimeHHmmss, kDateTimeNoSeconds, u"2024-01-05 13:45"},
        {"iso_impossible_day", SDateTime::Make(2023, 2, 30, 10, 0, 0), kDateIso, kTimeHHmmss, 0,
         u"2023-02-30 10:00:00"},
        {"iso_year_beyond_pictures", SDateTime::Make(12000, 1, 2), kDateIso, kTimeHHmmss, kDateTimeOmitZeroTime,
         u"12000-01-02"},
        {"iso_time_only_value", SDateTime::Make(0, 0, 0, 13, 45, 30), kDateIso, kTimeHHmmss, kDateTimeFraction,
         u"13:45:30"},
        {"indexes_past_the_tables", afternoon, 31, 9, 0, u"1/5/2024 1:45:30 PM"},
        {"negative_indexes", afternoon, -1, -1, 0, u"1/5/2024 1:45:30 PM"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        KFixedString<256> text(u"stale");
        FormatDateTimeByIndex(text, c.value, c.date_index, c.time_index, c.flags);
        EXPECT_EQ(U8(text.View()), U8(c.expected));
    }
}

TEST_F(ValueFormatTest, FormatDateTimeTextAndOleDates) {
    const SDateTime afternoon = SDateTime::Make(2024, 1, 5, 13, 45, 30);
    SCellFormat iso;
    // Time row 3 has hours and minutes only, which is why the expected text lacks the seconds.
    iso.SetDateTimeFormat(kDateIso, 3, 0);
    SCellFormat date_only;
    // A date picture is recognized in spreadsheet notation, so the number format parser turns this
    // into a date format.
    date_only.ParseNumberFormat(u"dd.mm.yyyy");
    struct TextCase {
        const char* name;
        SDateTime value;
        const SCellFormat* format;
        bool use_format;
        std::u16string expected;
    };
    // Without a usable format, whether null or switched off, the text is month, day and two-digit
    // year with the time. A value without a time part is written as the date alone.
    const TextCase cases[] = {
        {"no_format", afternoon, nullptr, true, u"01/05/24 13:45:30"},
        {"no_time_part", SDateTime::Make(2024, 1, 5), nullptr, true, u"01/05/24"},
        {"format_by_index", afternoon, &iso, true, u"2024-01-05 13:45"},
        {"format_not_used", afternoon, &iso, false, u"01/05/24 13:45:30"},
        {"spreadsheet_date_code", afternoon, &date_only, true, u"05.01.2024"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        KFixedString<64> text;
        FormatDateTimeText(text, c.value, c.format, c.use_format);
        EXPECT_EQ(U8(text.View()), U8(c.expected));
    }

    KFixedString<64> text(u"stale");
    // An OLE date counts days from 30 December 1899 with the time as a fraction: 45296 is 5
    // January 2024 and .5 is noon.
    FormatOleDateText(text, 45296.5, nullptr, true);
    EXPECT_EQ(U8(text.View()), "01/05/24 12:00:00");
    // The buffer still holds the previous date, so the empty result shows that a NaN clears it.
    FormatOleDateText(text, std::numeric_limits<double>::quiet_NaN(), nullptr, true);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(ValueFormatTest, FormatBinaryHex) {
    const std::uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    // This formatter appends, unlike the number and date ones, so the caller's prefix has to
    // survive.
    KFixedString<64> text(u"0x");
    FormatBinaryHex(text, bytes, 3);
    EXPECT_EQ(U8(text.View()), "0x00AB7F");
    // A null pointer or a negative length adds nothing and leaves the text from the first call as
    // it was.
    FormatBinaryHex(text, nullptr, 3);
    FormatBinaryHex(text, bytes, -1);
    EXPECT_EQ(U8(text.View()), "0x00AB7F");

    // 300 bytes need 600 digits, more than the target can hold. The text is cut at 255 units, the
    // capacity less the terminator, which leaves 127 whole bytes and the first digit of the next.
    const std::vector<std::uint8_t> many(300, 0x5A);
    KFixedString<256> clipped;
    FormatBinaryHex(clipped, many.data(), static_cast<int>(many.size()));
    EXPECT_EQ(clipped.GetLength(), 255);
}

TEST_F(ValueFormatTest, FormatTables) {
    struct TableCase {
        const char* name;
        int got;
        int expected;
    };
    // Bracketed marks and the part after the semicolon are ignored in a date code, so the
    // decorated code finds the same row 18 as the plain one. An empty or null date code gives row
    // 0, while an unknown one gives the default row; for time names, null counts as unknown too.
    // An index equal to the table's count is already past its end.
    const TableCase cases[] = {
        {"date_code_with_locale_and_text_marks", FindDateFormatByCode(u"[ENG][$-409]dd-mmm-yyyy;@"), 18},
        {"date_code_ignores_case", FindDateFormatByCode(u"DD-MMM-YYYY"), 18},
        {"date_code_futures", FindDateFormatByCode(u"futures"), 30},
        {"empty_date_code", FindDateFormatByCode(u""), 0},
        {"unknown_date_code", FindDateFormatByCode(u"yyyy.mm"), kDefaultFormatRow},
        {"null_date_code", FindDateFormatByCode(nullptr), 0},
        {"time_name", FindTimeFormatByName(u"HH:MM:SS AM/PM"), 4},
        {"unknown_time_name", FindTimeFormatByName(u"hh"), kDefaultFormatRow},
        {"null_time_name", FindTimeFormatByName(nullptr), kDefaultFormatRow},
        {"time_past_table", GetTimeFormatEntry(kTimeFormatCount).id, kDefaultFormatRow},
        {"date_past_table", GetDateFormatEntry(kDateFormatCount).id, kDefaultFormatRow},
        {"last_date_row", GetDateFormatEntry(30).id, 30},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    int named_rows = 0;
    // The table has no stored length here: a row with a null name ends it, so that row has to stay
    // last.
    for (const SNamedNumberFormat* row = GetNumberFormatNames(); row->name; ++row) {
        // Each code must equal its row's position. The increment is counted once, because the
        // macro evaluates its arguments a single time.
        EXPECT_EQ(row->code, named_rows++);
    }
    EXPECT_EQ(named_rows, kNamedNumberFormatCount);
}

TEST_F(ValueFormatTest, ParseNumberText) {
    // A refused text must leave the caller's value alone, so each failing case expects this number
    // back.
    constexpr double kUntouched = -999.0;
    struct ParseCase {
        const char* name;
        std::u16string text;
        char16_t decimal;
        char16_t thousands;
        bool ok;
        double value;
    };
    // Parentheses negate and a percent sign divides by 100: (1,234) is -1234 and 12.5% is 0.125.
    // White space is allowed around the number but not before the percent sign. A minus inside
    // parentheses is refused, as is 1e999, which would overflow to infinity. The words inf and nan
    // are refused as well, so what the formatter writes for such values doesn't read back. The too
    // long case has 65 units, one more than the limit of 64.
    const ParseCase cases[] = {
        {"grouped", u"1,234.5", u'.', u',', true, 1234.5},
        {"parentheses_negative", u"(1,234)", u'.', u',', true, -1234.0},
        {"percent", u"12.5%", u'.', u',', true, 0.125},
        {"blank_before_percent", u"12 %", u'.', u',', false, kUntouched},
        {"surrounding_white_space", u" \t42\r\n", u'.', u',', true, 42.0},
        {"exponent", u"1e3", u'.', u',', true, 1000.0},
        {"plus_sign", u"+7", u'.', u',', true, 7.0},
        {"empty", u"", u'.', u',', false, kUntouched},
        {"blank_only", u"   ", u'.', u',', false, kUntouched},
        {"letters", u"12abc", u'.', u',', false, kUntouched},
        {"double_sign", u"(-5)", u'.', u',', false, kUntouched},
        {"lone_percent", u"%", u'.', u',', false, kUntouched},
        {"empty_parentheses", u"()", u'.', u',', false, kUntouched},
        {"overflow", u"1e999", u'.', u',', false, kUntouched},
        {"infinity_word", u"inf", u'.', u',', false, kUntouched},
        {"nan_word", u"nan", u'.', u',', false, kUntouched},
        {"hexadecimal", u"0x1A", u'.', u',', false, kUntouched},
        {"too_long", u"1" + std::u16string(64, u'0'), u'.', u',', false, kUntouched},
        {"comma_decimal", u"1.234,5", u',', u'.', true, 1234.5},
        {"blank_groups", u"1 234,5", u',', u' ', true, 1234.5},
        {"non_ascii_digit", u"1\u0661", u'.', u',', false, kUntouched},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetSeparatorChars(c.decimal, c.thousands);
        double value = kUntouched;
        EXPECT_EQ(ParseNumberText(c.text.c_str(), value), c.ok);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
    double value = kUntouched;
    // Null is refused like empty text.
    EXPECT_FALSE(ParseNumberText(nullptr, value));
}

// Formatting and parsing agree: what the formatter writes under the
// program's separators reads back as the same number.
TEST_F(ValueFormatTest, FormattedNumbersReadBack) {
    const char16_t separators[][2] = {{u'.', u','}, {u',', u'.'}, {u',', u' '}, {u'.', u'\''}};
    const double values[] = {0.1, -1234567.125, 1e15, 2.5e-9, -0.75};
    for (const auto& pair : separators) {
        SetSeparatorChars(pair[0], pair[1]);
        for (const double number : values) {
            // Together the three sets cover a minus sign, parentheses with groups, and percent.
            // Each has to be undone by the parser under each of the four separator pairs.
            for (const unsigned flags : {0u, kNumberGroupThousands | kNumberNegativeParens, kNumberPercent}) {
                KFixedString<256> text;
                // The shortest form is needed here, since a fixed number of decimals would round
                // the value before it is read back.
                FormatDoubleText(-1, flags, text, number);
                SCOPED_TRACE(U8(text.View()));
                double back = 0;
                ASSERT_TRUE(ParseNumberText(text.GetText(), back));
                // The percent form multiplies by 100 and the parser divides again, and both steps
                // may round, so a difference in the last bits is accepted.
                EXPECT_DOUBLE_EQ(back, number);
            }
        }
    }
}

TEST_F(ValueFormatTest, ParseDateTimeText) {
    // Expected dates come from the system's own conversion rather than from the parser under test.
    // Omitted time arguments mean midnight, and a date the system refuses fails the test here.
    const auto ole = [](int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        SYSTEMTIME time{};
        time.wYear = static_cast<WORD>(year);
        time.wMonth = static_cast<WORD>(month);
        time.wDay = static_cast<WORD>(day);
        time.wHour = static_cast<WORD>(hour);
        time.wMinute = static_cast<WORD>(minute);
        time.wSecond = static_cast<WORD>(second);
        double date = 0;
        EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
        return date;
    };
    const auto any = EDateTextKind::Any;
    struct DateCase {
        const char* name;
        const char16_t* text;
        // The kind limits which notations are tried: Numeric takes 20240131 but refuses
        // 2024-01-31, while Any takes both. A value outside the enumeration matches nothing and
        // fails.
        EDateTextKind kind;
        double expected;
    };
    // A failure is reported as -1.0, not through a separate flag. Slashes with the year last mean
    // month, day, year, and two-digit years fall in either century: 03 is 2003, while 60 is 1960
    // and 99 is 1999. A month name with only a year means the first of that month. Names must be
    // the three-letter form, in any case, so JANUARY is refused. Impossible days, hours out of
    // range, a year of 1850 and digit runs too large for a number fail as well.
    const DateCase cases[] = {
        {"slash_two_digit_year", u"01/02/03", any, ole(2003, 1, 2)},
        {"slash_year_60_is_1960", u"1/2/60", any, ole(1960, 1, 2)},
        {"slash_with_time", u"12/31/2024 23:59:58", any, ole(2024, 12, 31, 23, 59, 58)},
        {"slash_pm", u"1/5/2024 1:15 pm", any, ole(2024, 1, 5, 13, 15)},
        {"slash_year_too_small", u"1/2/1850", any, -1.0},
        {"slash_missing_year", u"1/2", any, -1.0},
        {"slash_impossible_day", u"2/30/2024", any, -1.0},
        {"slash_hour_out_of_range", u"1/2/2024 25:00", any, -1.0},
        {"compact", u"20240131", EDateTextKind::Numeric, ole(2024, 1, 31)},
        {"compact_with_time", u"20240131 10:20:30", any, ole(2024, 1, 31, 10, 20, 30)},
        {"compact_bad_month", u"20241331", any, -1.0},
        {"numeric_refuses_dashes", u"2024-01-31", EDateTextKind::Numeric, -1.0},
        {"year_month_day", u"2024-01-31", any, ole(2024, 1, 31)},
        {"year_month_day_with_time", u"2024-01-31T10:20:30", EDateTextKind::YearMonthDay, ole(2024, 1, 31, 10, 20, 30)},
        {"year_month_day_slashes", u"2024/01/31", any, ole(2024, 1, 31)},
        {"day_month_name_year", u"31-JAN-99", any, ole(1999, 1, 31)},
        {"joined_month_name", u"12jan2024", any, ole(2024, 1, 12)},
        {"blanks_month_name", u" 12 Jan 2024 ", any, ole(2024, 1, 12)},
        {"month_name_first", u"JAN 12 2024", any, ole(2024, 1, 12)},
        {"month_and_year", u"JAN 2024", any, ole(2024, 1, 1)},
        {"month_name_with_time", u"31-JAN-99 10:20", any, ole(1999, 1, 31, 10, 20)},
        {"long_month_name", u"JANUARY 2024", any, -1.0},
        {"unknown_month_name", u"31-FOO-99", any, -1.0},
        {"month_name_year_1850", u"31-JAN-1850", any, -1.0},
        {"month_name_only", u"JAN", any, -1.0},
        {"empty", u"", any, -1.0},
        {"null", nullptr, any, -1.0},
        {"unknown_kind", u"01/02/03", static_cast<EDateTextKind>(7), -1.0},
        {"huge_run", u"1/2/99999999999999999999", any, -1.0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ParseDateTimeText(c.text, c.kind), c.expected);
    }
}

} // namespace

// An SQL literal of a double reads back as exactly that double, with '.'
// and no grouping whatever the program's separators.
TEST_F(ValueFormatTest, SqlDoubleLiteralsCarryEveryDigit) {
    struct LiteralCase {
        double value;
        const char* expected; // null: only the read-back is checked
    };
    // Ordinary values are bare literals with as many digits as they need, up to 17. NaN and the
    // infinities have no numeric form, so they are written as quoted words.
    const LiteralCase cases[] = {
        {1.234, "1.234"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1234567.125, "-1234567.125"},
        {1e15, "1000000000000000"},
        {2.5e-9, "2.5e-9"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {1e300, nullptr},
        {-1.2345678901234567e-300, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), "'NaN'"},
        {std::numeric_limits<double>::infinity(), "'Infinity'"},
        {-std::numeric_limits<double>::infinity(), "'-Infinity'"},
    };
    const char16_t separators[][2] = {{u'.', u','}, {u',', u'.'}, {u',', u' '}};
    for (const auto& pair : separators) {
        SetSeparatorChars(pair[0], pair[1]);
        for (const LiteralCase& c : cases) {
            // The literal is appended to what the string already holds, as when a statement is
            // being built. The offset of 4 below skips exactly this prefix and must change with
            // it.
            CString out(u"x = ");
            AppendSqlDoubleLiteral(out, c.value);
            const std::string literal = U8(std::u16string_view(out.GetString() + 4));
            SCOPED_TRACE(literal);
            if (c.expected != nullptr) {
                EXPECT_EQ(literal, c.expected);
            }
            // The quoted words are left out because std::stod throws on text that starts with a
            // quote.
            if (std::isfinite(c.value)) {
                // Compared exactly, so a literal that is off by even the last bit fails.
                EXPECT_EQ(std::stod(literal), c.value);
            }
        }
    }
}
