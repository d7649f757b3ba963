/*
 * Checks a date and time value packed into one 64-bit word: its field layout and ordering,
 * conversion to and from OLE dates, parsing from text, and printing through format pictures.
 * Expected values are mostly built with Make, which takes microseconds, and WithTicks adds the
 * last digit where a test needs it. Values are compared as the text from Describe, so a failure
 * shows all fields at once. Printing goes through Append, which also guards the buffer limits.
 * Tests of calls that can fail start from a filled value, to show that a failure leaves it empty.
 */
#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/system_time.h"

namespace {

// Prints the fields as they are stored, with no validation, so values such as month 13 or an empty
// date can be compared too. The year may take five digits; even then the text is 28 characters and
// fits the buffer.
std::string Describe(const SDateTime& value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%07u", value.Year(), value.Month(), value.Day(),
                  value.Hour(), value.Minute(), value.Second(), value.Ticks());
    return buffer;
}

// Make counts the fraction in microseconds, so the seventh decimal can only be set through the
// ticks. Works on a copy and leaves the caller's value as it was.
SDateTime WithTicks(SDateTime value, unsigned ticks) {
    value.SetTicks(ticks);
    return value;
}

constexpr int kSentinelUnits = 8;
constexpr char16_t kSentinel = 0xAAAA;

// Runs AppendDateTimeText on a buffer of `capacity` units holding `prefix`,
// checks that the terminator sits at the returned length and that nothing was
// written past the capacity, and returns the text.
std::u16string Append(const SDateTime& value, const char16_t* date_format, const char16_t* time_format, unsigned flags,
                      std::u16string_view prefix = u"", int capacity = 256) {
    // The vector is longer than the capacity passed on, so a write just past the limit lands on
    // the sentinels and is reported instead of corrupting memory. The prefix and its terminator
    // must fit within the capacity.
    std::vector<char16_t> buffer(capacity + kSentinelUnits, kSentinel);
    std::copy(prefix.begin(), prefix.end(), buffer.begin());
    buffer[prefix.size()] = 0;
    const int length = AppendDateTimeText(buffer.data(), static_cast<int>(prefix.size()), capacity, value, date_format,
                                          time_format, flags);
    EXPECT_GE(length, 0);
    // The length does not count the terminator, so a full buffer of 64 units returns 63.
    EXPECT_LE(length, capacity - 1);
    EXPECT_EQ(buffer[length], 0);
    for (int idx = capacity; idx < capacity + kSentinelUnits; ++idx) {
        EXPECT_EQ(buffer[idx], kSentinel) << "written past the capacity at " << idx;
    }
    return std::u16string(buffer.data(), std::max(length, 0));
}

// From the low end the word holds 24 bits of ticks, 6 of seconds, 6 of minutes, 5 of hours, 5 of
// days, 4 of months and 14 of years. A more significant unit always sits higher, so comparing
// words compares times. A tick is 100 nanoseconds, which turns 250 milliseconds into 2500000.
TEST(DateTimeTest, PacksFieldsIntoOneOrderedWord) {
    const SYSTEMTIME kTime = {2024, 2, 4, 29, 13, 45, 30, 250};
    SDateTime value;
    value.FromSystemTime(kTime);
    const std::uint64_t expected =
        (2024ull << 50) | (2ull << 46) | (29ull << 41) | (13ull << 36) | (45ull << 30) | (30ull << 24) | 2500000ull;
    EXPECT_EQ(value.Value(), expected);
    EXPECT_EQ(value.low, static_cast<std::uint32_t>(expected));
    EXPECT_EQ(value.high, static_cast<std::uint32_t>(expected >> 32));

    SYSTEMTIME back{};
    value.ToSystemTime(back);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    // The word has no room for the weekday, so the 4 that went in comes back as 0.
    EXPECT_EQ(back.wDayOfWeek, 0);
    EXPECT_EQ(back.wHour, 13);
    EXPECT_EQ(back.wMinute, 45);
    EXPECT_EQ(back.wSecond, 30);
    EXPECT_EQ(back.wMilliseconds, 250);

    SDateTime::Make(2024, 1, 1, 0, 0, 0, 999999).ToSystemTime(back);
    // 999999 microseconds are cut to 999 milliseconds; rounding up would carry into the next
    // second.
    EXPECT_EQ(back.wMilliseconds, 999);

    // The fraction is held in ticks; microseconds are the ticks cut to whole ones.
    const SDateTime kLastTick = WithTicks(SDateTime::Make(9999, 12, 31, 23, 59, 59), SDateTime::kTicksPerSecond - 1);
    EXPECT_EQ(kLastTick.Ticks(), 9999999u);
    EXPECT_EQ(kLastTick.Microsecond(), 999999u);
    EXPECT_EQ(Describe(kLastTick), "9999-12-31 23:59:59.9999999");
    EXPECT_EQ(SDateTime::Make(2024, 1, 1, 0, 0, 0, 999999).Ticks(), 9999990u);

    // A year the value cannot hold is refused, never wrapped into another year.
    SDateTime refused = SDateTime::Make(2024, 5, 6, 7, 8, 9, 10);
    // Fourteen bits hold years up to 16383. The year tried here, 18408, would become exactly 2024
    // if its upper bits were simply cut off, so a missing range check would show up as a plausible
    // date.
    EXPECT_FALSE(refused.SetDate(SDateTime::kMaxYear + 1 + 2024, 1, 1));
    // A refused SetDate leaves the old date and time in place, unlike the parsers below, which
    // clear the value on failure.
    EXPECT_EQ(Describe(refused), Describe(SDateTime::Make(2024, 5, 6, 7, 8, 9, 10)));
    EXPECT_FALSE(SDateTime::Make(SDateTime::kMaxYear + 1 + 2024, 1, 1).HasDate());
    EXPECT_TRUE(refused.SetDate(SDateTime::kMaxYear, 12, 31));
    EXPECT_EQ(Describe(refused), Describe(SDateTime::Make(16383, 12, 31, 7, 8, 9, 10)));

    // Date and time are present independently: a date exists when year, month or day is non-zero,
    // as the lone day below shows, and a time when anything from the hour down to the fraction is.
    // Midnight therefore counts as having no time.
    EXPECT_FALSE(SDateTime::Make(0, 0, 0, 13).HasDate());
    EXPECT_TRUE(SDateTime::Make(0, 0, 0, 13).HasTime());
    EXPECT_TRUE(SDateTime::Make(0, 0, 1).HasDate());
    EXPECT_FALSE(SDateTime::Make(2024, 1, 1).HasTime());
    EXPECT_TRUE(SDateTime::Make(2024, 1, 1, 0, 0, 0, 1).HasTime());
    // The codes are the month letters of futures contracts, F for January and Z for December; a
    // value with no month gives 0.
    EXPECT_EQ(SDateTime::Make(2024, 12, 1).MonthCode(), u'Z');
    EXPECT_EQ(SDateTime::Make(2024, 1, 1).MonthCode(), u'F');
    EXPECT_EQ(SDateTime::Make(0, 0, 0, 12).MonthCode(), 0);
}

TEST(DateTimeTest, LessIsChronological) {
    struct Case {
        const char* name;
        SDateTime earlier;
        SDateTime later;
    };
    // In each pair the earlier value has larger lower fields, or differs only in the last tick. 31
    // January against 1 February, for example, fails if the day outweighs the month. A time with
    // no date has zero in its date bits and so sorts before year 1.
    const Case kCases[] = {
        {"last_microsecond_of_day", SDateTime::Make(2024, 1, 1, 23, 59, 59, 999999), SDateTime::Make(2024, 1, 2)},
        {"last_tick_of_day", WithTicks(SDateTime::Make(2024, 1, 1, 23, 59, 59), 9999999), SDateTime::Make(2024, 1, 2)},
        {"hundred_nanosecond_digit", WithTicks(SDateTime::Make(2024, 1, 1, 10), 1234566),
         WithTicks(SDateTime::Make(2024, 1, 1, 10), 1234567)},
        {"time_only_before_any_date", SDateTime::Make(0, 0, 0, 23, 59, 59, 999999), SDateTime::Make(1, 1, 1)},
        {"minute_over_seconds", SDateTime::Make(2024, 1, 1, 10, 0, 59, 999999), SDateTime::Make(2024, 1, 1, 10, 1)},
        {"month_over_day", SDateTime::Make(2024, 1, 31), SDateTime::Make(2024, 2, 1)},
        {"year_over_month", SDateTime::Make(2023, 12, 31, 23), SDateTime::Make(2024, 1, 1)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.earlier.Less(c.later));
        EXPECT_FALSE(c.later.Less(c.earlier));
        // A value must not be less than itself, as sorting and ordered containers require of a
        // strict order.
        EXPECT_FALSE(c.earlier.Less(c.earlier));
    }
}

TEST(DateTimeTest, ToOleDate) {
    struct Case {
        const char* name;
        SDateTime value;
        double ole_date;
    };
    // Day 1 is 1899-12-31, and anything earlier gives 0.0, including noon on day zero and a time
    // with no date. Invalid months and years past 9999 also give 0.0, so the result alone does not
    // tell a failure from day zero. Milliseconds are dropped: half a second after noon is still
    // exactly 45296.5.
    const Case kCases[] = {
        {"below_limit", SDateTime::Make(1899, 12, 30, 12), 0.0},
        {"limit", SDateTime::Make(1899, 12, 31), 1.0},
        {"time_only", SDateTime::Make(0, 0, 0, 18), 0.0},
        {"noon_milliseconds_dropped", SDateTime::Make(2024, 1, 5, 12, 0, 0, 500000), 45296.5},
        {"invalid_month", SDateTime::Make(2024, 13, 5), 0.0},
        {"year_too_large", SDateTime::Make(12000, 1, 1), 0.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.ToOleDate(), c.ole_date);
    }
}

TEST(DateTimeTest, FromOleDate) {
    constexpr double kSecond = 1.0 / 86400.0;
    constexpr double kNoon = 45296.5; // 2024-01-05 12:00
    struct Case {
        const char* name;
        double ole_date;
        std::optional<SDateTime> value;
    };
    // The fraction of the day is rounded to whole milliseconds, and the carry may run through all
    // fields: 0.9996 seconds becomes the next second, and 0.3 milliseconds before midnight becomes
    // the next day. For negative dates the fraction still counts forward from midnight, so -1.25
    // is 06:00 on 1899-12-29 and not 18:00 the day before. Day zero yields a time without a date.
    // 2958466 would be the first day of year 10000 and is refused.
    const Case kCases[] = {
        {"noon", kNoon, SDateTime::Make(2024, 1, 5, 12)},
        {"time_only", 0.75, SDateTime::Make(0, 0, 0, 18)},
        {"milliseconds_kept", kNoon + 0.25 * kSecond, SDateTime::Make(2024, 1, 5, 12, 0, 0, 250000)},
        {"last_millisecond_kept", kNoon + 59.999 * kSecond, SDateTime::Make(2024, 1, 5, 12, 0, 59, 999000)},
        {"rounds_to_next_second", kNoon + 0.9996 * kSecond, SDateTime::Make(2024, 1, 5, 12, 0, 1)},
        {"rounds_back_to_second", kNoon + 0.0004 * kSecond, SDateTime::Make(2024, 1, 5, 12)},
        {"rounds_into_next_day", 45297.0 - 0.0003 * kSecond, SDateTime::Make(2024, 1, 6)},
        {"just_after_midnight", 45296.0 + 0.25 * kSecond, SDateTime::Make(2024, 1, 5, 0, 0, 0, 250000)},
        {"time_only_just_after_midnight", 0.25 * kSecond, SDateTime::Make(0, 0, 0, 0, 0, 0, 250000)},
        {"day_one_just_after_midnight", 1.0 + 0.25 * kSecond, SDateTime::Make(1899, 12, 31, 0, 0, 0, 250000)},
        {"negative", -1.25, SDateTime::Make(1899, 12, 29, 6)},
        {"negative_milliseconds", -1.0 - 0.25 * kSecond, SDateTime::Make(1899, 12, 29, 0, 0, 0, 250000)},
        {"negative_late_milliseconds", -2.0 - 86399.5 * kSecond, SDateTime::Make(1899, 12, 28, 23, 59, 59, 500000)},
        {"nan", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinity", -std::numeric_limits<double>::infinity(), std::nullopt},
        {"past_9999", 2958466.0, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts filled, so the comparison below proves that a failed conversion clears the value
        // and a successful one replaces every field.
        SDateTime value = SDateTime::Make(1, 2, 3, 4, 5, 6, 7);
        ASSERT_EQ(value.FromOleDate(c.ole_date), c.value.has_value());
        EXPECT_EQ(Describe(value), Describe(c.value.value_or(SDateTime{})));
    }
}

// Every day from 1900 to 2100, each at another time of day and millisecond,
// survives the trip through an OLE date carrying the milliseconds.
TEST(DateTimeTest, OleDatesRoundTripEveryDay) {
    int failures = 0;
    unsigned day_idx = 0;
    // The failure limit is tested once per year, so a broken year is still reported in full before
    // the loop ends.
    for (unsigned year = 1900; year <= 2100 && failures < 5; ++year) {
        for (unsigned month = 1; month <= 12; ++month) {
            for (unsigned day = 1; day <= static_cast<unsigned>(DaysInMonth(year, month)); ++day, ++day_idx) {
                // 37 shares no factor with 1000, so the milliseconds run through all 1000 values
                // before they repeat. The factors 7 and 13 do the same for the 60 minutes and
                // seconds.
                const unsigned ms = day_idx * 37 % 1000;
                const SDateTime value =
                    SDateTime::Make(year, month, day, day_idx % 24, day_idx * 7 % 60, day_idx * 13 % 60, ms * 1000);
                // ToOleDate drops the milliseconds, so they are added back as a fraction of a day.
                // Plain addition is right only because dates from 1900 on are positive; before day
                // zero the fraction would have to be subtracted.
                const double ole_date = value.ToOleDate() + ms / 86400000.0;
                SDateTime back;
                if (!back.FromOleDate(ole_date) || !(back == value)) {
                    ADD_FAILURE() << Describe(value) << " came back as " << Describe(back);
                    ++failures;
                }
            }
        }
    }
}

TEST(DateTimeTest, ParseReadsDateAndTime) {
    struct Case {
        const char* name;
        const char16_t* text;
        std::optional<SDateTime> value;
    };
    // With a designator, 12 AM is hour 0, 12 PM stays 12 and other PM hours gain 12. An invalid
    // time after a valid date is dropped and the date kept, but an invalid date fails the whole
    // text even when its time is valid. 12/30/1899 is day zero, so it succeeds and yet leaves the
    // value empty; callers need the return value to tell this from a failure.
    const Case kCases[] = {
        {"iso_fraction", u"2024-01-05 12:30:45.5", SDateTime::Make(2024, 1, 5, 12, 30, 45, 500000)},
        {"microseconds", u"2024-01-05 12:30:45.123456", SDateTime::Make(2024, 1, 5, 12, 30, 45, 123456)},
        {"ticks", u"2024-01-05 12:30:45.1234567", WithTicks(SDateTime::Make(2024, 1, 5, 12, 30, 45), 1234567)},
        {"ticks_pm", u"1/5/2024 1:15:00.0000001 PM", WithTicks(SDateTime::Make(2024, 1, 5, 13, 15), 1)},
        {"am_twelve", u"1/5/2024 12:15 AM", SDateTime::Make(2024, 1, 5, 0, 15)},
        {"pm", u"1/5/2024 1:15 PM", SDateTime::Make(2024, 1, 5, 13, 15)},
        {"pm_twelve", u"1/5/2024 12:15 pm", SDateTime::Make(2024, 1, 5, 12, 15)},
        {"bad_time_keeps_date", u"1/5/2024 25:00", SDateTime::Make(2024, 1, 5)},
        {"trailing_blank", u"1/5/2024 ", SDateTime::Make(2024, 1, 5)},
        {"date_alone", u"5-Jan-2024", SDateTime::Make(2024, 1, 5)},
        {"date_with_blanks", u"Jan 5, 2024", SDateTime::Make(2024, 1, 5)},
        {"date_with_blanks_and_time", u"Jan 5, 2024 1:15 PM", SDateTime::Make(2024, 1, 5, 13, 15)},
        {"time_alone", u"12:30:45", SDateTime::Make(0, 0, 0, 12, 30, 45)},
        {"time_alone_fraction", u"12:30:45.25", SDateTime::Make(0, 0, 0, 12, 30, 45, 250000)},
        {"time_alone_pm", u"1:15 PM", SDateTime::Make(0, 0, 0, 13, 15)},
        {"time_alone_noon", u"12:30 PM", SDateTime::Make(0, 0, 0, 12, 30)},
        {"before_day_zero", u"12/29/1899 06:00", SDateTime::Make(1899, 12, 29, 6)},
        {"day_zero_has_no_date", u"12/30/1899", SDateTime::Make(0, 0, 0)},
        {"invalid_date", u"2023-02-29 10:00", std::nullopt},
        {"words", u"tomorrow at noon", std::nullopt},
        {"empty", u"", std::nullopt},
        {"null", nullptr, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SDateTime value = SDateTime::Make(1, 2, 3, 4, 5, 6, 7);
        ASSERT_EQ(value.Parse(c.text), c.value.has_value());
        EXPECT_EQ(Describe(value), Describe(c.value.value_or(SDateTime{})));
    }

    // Only 63 characters are read: the designator beyond them is not seen.
    const std::u16string padded = u"1/5/2024 1:15" + std::u16string(60, u' ') + u"PM";
    SDateTime value;
    ASSERT_TRUE(value.Parse(padded.c_str()));
    // The PM starts after 13 characters of text and 60 blanks, past the limit, so 1:15 stays in
    // the morning.
    EXPECT_EQ(Describe(value), Describe(SDateTime::Make(2024, 1, 5, 1, 15)));
}

TEST(DateTimeTest, ParseTimeOfDay) {
    struct Case {
        const char* name;
        const char16_t* text;
        std::optional<SDateTime> value;
    };
    // Unlike Parse, this accepts empty and null text as midnight and takes no notice of AM or PM,
    // so 7:05:09.25 PM stays at hour 7. Digits beyond the seventh decimal are cut, not rounded.
    // Hour 24 and minute or second 60 are refused. The date of the value passed in is cleared in
    // all cases.
    const Case kCases[] = {
        {"hours_minutes", u"12:30", SDateTime::Make(0, 0, 0, 12, 30)},
        {"dots", u"12.30.45", SDateTime::Make(0, 0, 0, 12, 30, 45)},
        {"designator_ignored", u"7:05:09.25 PM", SDateTime::Make(0, 0, 0, 7, 5, 9, 250000)},
        {"iso_comma_fraction", u"T12:30:45,123", SDateTime::Make(0, 0, 0, 12, 30, 45, 123000)},
        {"digits_only", u"123456", SDateTime::Make(0, 0, 0, 12, 34, 56)},
        {"ticks", u"1:2:3.1234567", WithTicks(SDateTime::Make(0, 0, 0, 1, 2, 3), 1234567)},
        {"fraction_cut_at_seven", u"1:2:3.123456789", WithTicks(SDateTime::Make(0, 0, 0, 1, 2, 3), 1234567)},
        {"empty_is_midnight", u"", SDateTime::Make(0, 0, 0)},
        {"null_is_midnight", nullptr, SDateTime::Make(0, 0, 0)},
        {"hour_24", u"24:00", std::nullopt},
        {"minute_60", u"12:60", std::nullopt},
        {"second_60", u"12:30:60", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SDateTime value = SDateTime::Make(1, 2, 3, 4, 5, 6, 7);
        ASSERT_EQ(ParseTimeOfDay(value, c.text), c.value.has_value());
        EXPECT_EQ(Describe(value), Describe(c.value.value_or(SDateTime{})));
    }
}

// What is printed with its fraction reads back as the same text, down to the tick.
TEST(DateTimeTest, FractionRoundTripsThroughText) {
    for (const char16_t* text :
         {u"2024-01-05 12:30:45.1234567", u"2024-01-05 12:30:45.123456", u"2024-01-05 00:00:00.0000001",
          u"9999-12-31 23:59:59.9999999", u"2024-01-05 12:30:45"}) {
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
        SDateTime value;
        ASSERT_TRUE(value.Parse(text));
        // The fraction flag trims trailing zeros, so six decimals come back as six and a whole
        // second prints no fraction at all.
        EXPECT_EQ(Append(value, u"yyyy-MM-dd", u"HH:mm:ss", kDateTimeFraction), text);
    }
}

TEST(DateTimeTest, AppendDateTimeWritesPictures) {
    const SDateTime kFraction = SDateTime::Make(2024, 1, 5, 12, 30, 40, 120000);
    const SDateTime kExactSecond = SDateTime::Make(2024, 1, 5, 12, 30, 40);
    const SDateTime kTicks = WithTicks(kExactSecond, 1234567);
    const SDateTime kAfternoon = SDateTime::Make(2024, 1, 5, 13, 15, 0, 250000);
    const SDateTime kMidnight = SDateTime::Make(2024, 1, 5);
    const SDateTime kDecember = SDateTime::Make(2024, 12, 20, 10, 0);
    const SDateTime kTimeOnly = SDateTime::Make(0, 0, 0, 12, 30);
    // A null format leaves its part out, while an empty one selects the default picture; the cases
    // below rely on this difference.
    struct Case {
        const char* name;
        SDateTime value;
        const char16_t* date_format;
        const char16_t* time_format;
        unsigned flags;
        std::u16string_view expected;
    };
    // The fraction flag puts the trimmed fraction after the seconds and before any designator, as
    // in 1:15:00.25 PM. An f in the picture writes six decimals, or seven when the last tick digit
    // is not zero, and the flag trims these as well. F in a date picture becomes the month code.
    // Values that a picture cannot show, such as month 13, year 12000 or hour 25, are written in a
    // fixed numeric form instead, where the time is not padded: 25:3:7.
    const Case kCases[] = {
        {"fraction_trimmed", kFraction, nullptr, u"HH:mm:ss", kDateTimeFraction, u"12:30:40.12"},
        {"fraction_of_exact_second", kExactSecond, nullptr, u"HH:mm:ss", kDateTimeFraction, u"12:30:40"},
        {"fraction_before_designator", kAfternoon, nullptr, u"h:mm:ss tt", kDateTimeFraction, u"1:15:00.25 PM"},
        {"no_fraction_without_flag", kFraction, nullptr, u"HH:mm:ss", 0, u"12:30:40"},
        {"f_marker", kFraction, nullptr, u"HH:mm:ssf", 0, u"12:30:40.120000"},
        {"f_marker_ticks", kTicks, nullptr, u"HH:mm:ssf", 0, u"12:30:40.1234567"},
        {"ticks_trimmed", kTicks, nullptr, u"HH:mm:ss", kDateTimeFraction, u"12:30:40.1234567"},
        {"last_tick_alone", WithTicks(kExactSecond, 1), nullptr, u"HH:mm:ss", kDateTimeFraction, u"12:30:40.0000001"},
        {"f_marker_trimmed", kExactSecond, nullptr, u"HH:mm:ssf", kDateTimeFraction, u"12:30:40"},
        {"date_and_time", kFraction, u"yyyy-MM-dd", u"HH:mm", 0, u"2024-01-05 12:30"},
        {"t_joins", kFraction, u"yyyy-MM-dd", u"THH:mm:ss", 0, u"2024-01-05T12:30:40"},
        {"defaults", kFraction, u"", u"", 0, u"1/5/2024 12:30:40 PM"},
        {"no_seconds", kFraction, u"", u"", kDateTimeNoSeconds, u"1/5/2024 12:30 PM"},
        {"date_only", kFraction, u"d MMM yyyy", nullptr, kDateTimeFraction, u"5 Jan 2024"},
        {"midnight_kept", kMidnight, u"yyyy-MM-dd", u"HH:mm", 0, u"2024-01-05 00:00"},
        {"midnight_omitted", kMidnight, u"yyyy-MM-dd", u"HH:mm", kDateTimeOmitZeroTime, u"2024-01-05"},
        {"midnight_omitted_no_fraction", kMidnight, u"yyyy-MM-dd", u"HH:mm", kDateTimeOmitZeroTime | kDateTimeFraction,
         u"2024-01-05"},
        {"omit_needs_zero_time", kFraction, u"yyyy-MM-dd", u"HH:mm", kDateTimeOmitZeroTime, u"2024-01-05 12:30"},
        {"month_code", kDecember, u"Fyy", nullptr, 0, u"Z24"},
        {"month_code_with_time", kDecember, u"Fyy", u"HH:mm", 0, u"Z24 10:00"},
        {"time_only_skips_date", kTimeOnly, u"yyyy-MM-dd", u"HH:mm", 0, u"12:30"},
        {"time_only_month_code_picture", kTimeOnly, u"Fyy", u"HH:mm", 0, u"12:30"},
        {"fallback_date_long_year", SDateTime::Make(12000, 1, 5), u"yyyy-MM-dd", nullptr, 0, u"12000-01-05"},
        {"fallback_date_largest_year", SDateTime::Make(SDateTime::kMaxYear, 1, 5), u"yyyy-MM-dd", nullptr, 0,
         u"16383-01-05"},
        {"fallback_date_bad_month", SDateTime::Make(2024, 13, 5, 1), u"yyyy", u"HH", 0, u"2024-13-05 01"},
        {"fallback_time", SDateTime::Make(0, 0, 0, 25, 3, 7), nullptr, u"HH:mm", 0, u"25:3:7"},
        {"no_formats", kFraction, nullptr, nullptr, kDateTimeFraction, u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Append(c.value, c.date_format, c.time_format, c.flags), c.expected);
    }
}

TEST(DateTimeTest, AppendDateTimeAppendsAndClips) {
    const SDateTime kDecember = SDateTime::Make(2024, 12, 20, 12, 30, 40);
    EXPECT_EQ(Append(kDecember, u"Fyy", nullptr, kDateTimeAppend, u"Contract "), u"Contract Z24");
    // Without the append flag the text is written from the start of the buffer, over the prefix.
    EXPECT_EQ(Append(kDecember, u"Fyy", nullptr, 0, u"Contract "), u"Z24");

    struct Case {
        const char* name;
        SDateTime value;
        const char16_t* date_format;
        const char16_t* time_format;
        unsigned flags;
        int prefix_length;
        std::u16string_view expected_tail;
    };
    const SDateTime kAfternoon = SDateTime::Make(2024, 1, 5, 13, 15, 0, 250000);
    const SDateTime kExactSecond = SDateTime::Make(2024, 1, 5, 12, 30, 40);
    // The capacity is 64 with one unit for the terminator, so a prefix of 55 leaves 8 units and
    // 2024-01-05 is cut to 2024-01-. A prefix of 50 leaves 13, exactly the length of 1:15:00.25 PM
    // once the fraction is trimmed. With 55 and no room for a fraction, careless trimming would
    // turn 12:30:40 into 12:30:4.
    const Case kCases[] = {
        // The picture does not fit: the fallback form is written, clipped.
        {"date_falls_back_clipped", kAfternoon, u"dddd, MMMM d, yyyy", nullptr, 0, 55, u"2024-01-"},
        {"time_falls_back_clipped", kAfternoon, nullptr, u"HH:mm:ss", 0, 58, u"13:15"},
        {"designator_survives", kAfternoon, nullptr, u"h:mm:ss tt", kDateTimeFraction, 50, u"1:15:00.25 PM"},
        {"fraction_clipped", SDateTime::Make(0, 0, 0, 12, 30, 40, 120000), nullptr, u"HH:mm:ss", kDateTimeFraction, 52,
         u"12:30:40.12"},
        // No room for the fraction: trimming must not eat into the seconds.
        {"no_room_for_fraction", kExactSecond, nullptr, u"HH:mm:ss", kDateTimeFraction, 55, u"12:30:40"},
        {"full_buffer", kExactSecond, u"yyyy", u"HH", kDateTimeFraction, 63, u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::u16string prefix(c.prefix_length, u'x');
        const std::u16string text = Append(c.value, c.date_format, c.time_format, c.flags | kDateTimeAppend, prefix,
                                           /*capacity=*/64);
        // Must stop the test here, because substr throws when its start lies past the end of the
        // text.
        ASSERT_GE(text.size(), prefix.size());
        EXPECT_EQ(text.substr(0, prefix.size()), prefix);
        EXPECT_EQ(std::u16string_view(text).substr(prefix.size()), c.expected_tail);
    }
}

} // namespace
