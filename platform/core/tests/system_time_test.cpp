/*
 * Checks calendar conversions on fixed dates: broken-down times to and from 100-nanosecond tick
 * counts, UTC ticks to local ticks, day-number dates held as doubles, parsing of date text and
 * formatting by picture string. Small builders make the input of the table-driven tests, and
 * results are compared as ticks, as doubles or as one printable line. Several refused inputs are
 * run with a marker already in the output, which must survive the call. The time zone test changes
 * process-wide state, so its guard object has to outlive the conversions.
 */
#include "platform/core/system_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "tests/support/scoped_environment.h"

namespace {

// Fields are cast without a range check, so tests can build impossible times such as month 13 or
// hour 24. The day of the week stays 0, which means a test that compares a converted time has to
// fill in the expected weekday itself.
SYSTEMTIME MakeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(ms);
    return time;
}

// Puts all eight fields, weekday included, in one string, so a single comparison covers the whole
// structure and a failure prints both times readably. Eight 16-bit values take at most 40 digits,
// plus 11 separator characters and the NUL, which fits in 64.
std::string Describe(const SYSTEMTIME& t) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d dow %d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return buffer;
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The inverse of Ticks. The low half comes first in the structure, and the cast to DWORD keeps
// just the low 32 bits.
FILETIME FromTicks(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The returned count includes the NUL, hence the minus one. A count of 1 is therefore a successful
// empty text, while 0 is a failure and becomes a marker that no picture in these tests produces.
std::u16string FormatDate(const SYSTEMTIME& time, const char16_t* picture) {
    char16_t out[128];
    const int written = FormatDatePicture(time, picture, out, 128);
    return written > 0 ? std::u16string(out, written - 1) : u"<failed>";
}

std::u16string FormatTime(const SYSTEMTIME& time, const char16_t* picture, bool no_seconds) {
    char16_t out[128];
    const int written = FormatTimePicture(time, picture, no_seconds, out, 128);
    return written > 0 ? std::u16string(out, written - 1) : u"<failed>";
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    // The C library picks up a changed TZ on tzset, so the variable has to be set first.
    explicit ScopedTimeZone(const char* zone) {
        m_environment.Set("TZ", zone);
        tzset();
    }
    // The explicit Restore is needed because members are destroyed after this body ends. Leaving
    // it to the member would make tzset read the test's zone again and carry it into later tests.
    ~ScopedTimeZone() {
        m_environment.Restore();
        tzset();
    }

private:
    SScopedEnvironment m_environment;
};

TEST(SystemTimeTest, FileTimeConvertsBothWaysAndRefusesBadFields) {
    struct Case {
        const char* name;
        SYSTEMTIME time;
        std::uint64_t ticks;
    };
    // The tick values are 100-nanosecond steps since 1601-01-01. The Unix epoch lies 11644473600
    // seconds later, which times 10,000,000 gives 116444736000000000. The 250 ms of the leap day
    // case show up as the final 2500000 ticks.
    const Case kCases[] = {
        {"epoch", MakeTime(1601, 1, 1), 0},
        {"unix_epoch", MakeTime(1970, 1, 1), 116444736000000000ull},
        {"leap_day_with_ms", MakeTime(2024, 2, 29, 13, 45, 30, 250), 133536879302500000ull},
        {"last_year", MakeTime(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ull},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FILETIME file_time{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file_time));
        EXPECT_EQ(Ticks(file_time), c.ticks);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&file_time, &back));
        SYSTEMTIME expected = c.time;
        // The input weekday is 0 even for the Monday 1601-01-01, so the forward conversion has to
        // ignore that field, and the way back has to compute it from the date.
        expected.wDayOfWeek = static_cast<WORD>(DayOfWeek(c.time.wYear, c.time.wMonth, c.time.wDay));
        EXPECT_EQ(Describe(back), Describe(expected));
    }

    // Each entry has one value just outside its range: the day before the epoch, month 13,
    // February 29 of a common year, April 31, day 0, hour 24, minute 60, second 60 and millisecond
    // 1000.
    const SYSTEMTIME kBad[] = {
        MakeTime(1600, 12, 31),      MakeTime(2024, 13, 1),          MakeTime(2023, 2, 29),
        MakeTime(2024, 4, 31),       MakeTime(2024, 1, 0),           MakeTime(2024, 1, 1, 24),
        MakeTime(2024, 1, 1, 0, 60), MakeTime(2024, 1, 1, 0, 0, 60), MakeTime(2024, 1, 1, 0, 0, 0, 1000),
    };
    for (const auto& bad : kBad) {
        SCOPED_TRACE(Describe(bad));
        // Two different marker values show a write to either half of the output. A refused time
        // must leave both alone.
        FILETIME untouched{1, 2};
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &untouched));
        EXPECT_EQ(untouched.dwLowDateTime, 1u);
        EXPECT_EQ(untouched.dwHighDateTime, 2u);
    }
    // This is the smallest tick count with the top bit set, negative if read as a signed 64-bit
    // number, and it must be refused.
    const FILETIME top_bit = FromTicks(0x8000000000000000ull);
    SYSTEMTIME out{};
    EXPECT_FALSE(FileTimeToSystemTime(&top_bit, &out));
    // Weekdays count from Sunday as 0, so Friday is 5 and Monday is 1.
    EXPECT_EQ(DayOfWeek(2024, 1, 5), 5); // a Friday
    EXPECT_EQ(DayOfWeek(1601, 1, 1), 1); // a Monday
}

TEST(SystemTimeTest, LocalFileTimeFollowsDaylightSavingOfTheInstant) {
    // The POSIX rule means five hours behind UTC, with daylight time from the second Sunday in
    // March to the first Sunday in November. Spelling the rule out keeps the test independent of
    // the machine's own zone.
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    struct Case {
        const char* name;
        SYSTEMTIME utc;
        SYSTEMTIME local;
    };
    // The offset belongs to the converted instant, not to the date on which the test runs: noon
    // UTC becomes 7:00 in January (minus 5 hours) and 8:00 in July (minus 4). The third case steps
    // back over midnight from March 1 to the leap day.
    const Case kCases[] = {
        {"winter", MakeTime(2024, 1, 15, 12, 0, 0, 500), MakeTime(2024, 1, 15, 7, 0, 0, 500)},
        {"summer", MakeTime(2024, 7, 1, 12), MakeTime(2024, 7, 1, 8)},
        {"day_before", MakeTime(2024, 3, 1, 2, 30), MakeTime(2024, 2, 29, 21, 30)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FILETIME utc{};
        FILETIME local{};
        FILETIME expected_local{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        ASSERT_TRUE(SystemTimeToFileTime(&c.local, &expected_local));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        EXPECT_EQ(Ticks(local), Ticks(expected_local));
        FILETIME back{};
        // Going back has to find the offset from the local time alone. None of the cases lies in
        // the hour that is skipped or repeated at a clock change, so the answer is unique.
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(Ticks(back), Ticks(utc));
    }
    // Shifting past either end of the range fails.
    const FILETIME first = FromTicks(0);
    // The zone is behind UTC, so going to local time subtracts and would take tick 0 below zero,
    // while going to UTC adds and would overflow the largest signed value. A zone ahead of UTC
    // would swap the two failures.
    const FILETIME last = FromTicks(0x7FFFFFFFFFFFFFFFull);
    FILETIME out{};
    EXPECT_FALSE(FileTimeToLocalFileTime(&first, &out));
    EXPECT_FALSE(LocalFileTimeToFileTime(&last, &out));
}

// The two clocks are read by separate calls and are not compared with each other. Conversion to
// ticks serves as the range check on their fields, and the UTC weekday is recomputed from the
// date.
TEST(SystemTimeTest, ClockGivesAPlausibleNow) {
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    FILETIME check{};
    EXPECT_TRUE(SystemTimeToFileTime(&local, &check)) << Describe(local);
    EXPECT_TRUE(SystemTimeToFileTime(&utc, &check)) << Describe(utc);
    EXPECT_GE(utc.wYear, 2024);
    EXPECT_EQ(utc.wDayOfWeek, DayOfWeek(utc.wYear, utc.wMonth, utc.wDay));
}

TEST(SystemTimeTest, VariantTimeFromSystemTime) {
    struct Case {
        const char* name;
        SYSTEMTIME time;
        std::optional<double> ole_date;
    };
    // The whole part counts days from 1899-12-30 and the fraction is the time of day. Before day
    // zero the fraction still runs forward: 6:00 on 1899-12-29 is day -1 with a quarter added to
    // its size, giving -1.25 and not -0.75. Years 100 to 9999 are accepted, and milliseconds do
    // not count, so 18:00:00.999 gives exactly .75.
    const Case kCases[] = {
        {"day_zero", MakeTime(1899, 12, 30), 0.0},
        {"day_one", MakeTime(1899, 12, 31), 1.0},
        {"noon", MakeTime(2024, 1, 5, 12), 45296.5},
        {"milliseconds_ignored", MakeTime(2024, 1, 5, 18, 0, 0, 999), 45296.75},
        {"before_day_zero_time_runs_forward", MakeTime(1899, 12, 29, 6), -1.25},
        {"day_zero_morning", MakeTime(1899, 12, 30, 6), 0.25},
        {"first_day", MakeTime(100, 1, 1), -657434.0},
        {"last_day", MakeTime(9999, 12, 31), 2958465.0},
        {"year_99", MakeTime(99, 12, 31), std::nullopt},
        {"year_10000", MakeTime(10000, 1, 1), std::nullopt},
        {"february_30", MakeTime(2024, 2, 30), std::nullopt},
        {"hour_24", MakeTime(2024, 1, 1, 24), std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // No case expects -99, so finding it afterwards proves that a refused time wrote nothing.
        // Exact comparison works because the expected fractions are halves and quarters, which a
        // double holds exactly.
        double ole_date = -99.0;
        EXPECT_EQ(SystemTimeToVariantTime(&c.time, &ole_date), c.ole_date.has_value());
        EXPECT_EQ(ole_date, c.ole_date.value_or(-99.0));
    }
}

TEST(SystemTimeTest, SystemTimeFromVariantTimeRoundsToTheSecond) {
    constexpr double kSecond = 1.0 / 86400.0;
    struct Case {
        const char* name;
        double ole_date;
        std::optional<SYSTEMTIME> time;
    };
    // The time is the size of the fraction, rounded to a whole second, so -0.25 and 0.25 both mean
    // 6:00 on day zero. Rounding may carry: 86399.7 seconds becomes 86400, which is midnight of
    // the next day. From day -1 that carry leads to day 0, and from the last day it leaves the
    // range and fails. NaN, infinity and 1e300 have no integer day number and must be refused.
    const Case kCases[] = {
        {"negative_quarter", -1.25, MakeTime(1899, 12, 29, 6)},
        {"negative_inside_day_zero", -0.25, MakeTime(1899, 12, 30, 6)},
        {"below_half_second", 45296.5 + 0.4 * kSecond, MakeTime(2024, 1, 5, 12)},
        {"above_half_second", 45296.5 + 0.6 * kSecond, MakeTime(2024, 1, 5, 12, 0, 1)},
        {"carry_into_next_day", 45296.0 + 86399.7 * kSecond, MakeTime(2024, 1, 6)},
        {"negative_carry", -1.0 - 86399.7 * kSecond, MakeTime(1899, 12, 30)},
        {"first_day", -657434.0, MakeTime(100, 1, 1)},
        {"last_second", 2958465.0 + 86399 * kSecond, MakeTime(9999, 12, 31, 23, 59, 59)},
        {"past_last_day", 2958466.0, std::nullopt},
        {"carry_past_last_day", 2958465.0 + 86399.7 * kSecond, std::nullopt},
        {"before_first_day", -657435.0, std::nullopt},
        {"nan", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
        {"huge", 1e300, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Year 1 lies below the lowest accepted year, so this start value cannot be mistaken for a
        // result. After a refusal the same value, weekday 0 included, is expected back.
        SYSTEMTIME out = MakeTime(1, 1, 1);
        ASSERT_EQ(VariantTimeToSystemTime(c.ole_date, &out), c.time.has_value());
        SYSTEMTIME expected = c.time.value_or(MakeTime(1, 1, 1));
        if (c.time) {
            expected.wDayOfWeek = static_cast<WORD>(DayOfWeek(expected.wYear, expected.wMonth, expected.wDay));
        }
        EXPECT_EQ(Describe(out), Describe(expected));
    }
}

// Every day from 1800 to 2100 at several times of day reads back unchanged,
// before and after day zero, and consecutive days are one apart.
TEST(SystemTimeTest, VariantTimeRoundTripsEveryDay) {
    // One second after midnight and one before it are the times where a small rounding error would
    // change the minute, the hour or even the day.
    const int kTimes[][3] = {{0, 0, 0}, {0, 0, 1}, {6, 0, 0}, {12, 30, 45}, {23, 59, 59}};
    double previous_day = 0;
    bool first = true;
    int failures = 0;
    // The failure limit is tested between years, so a year that has begun is finished and may
    // report more than five failures.
    for (int year = 1800; year <= 2100 && failures < 5; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= DaysInMonth(year, month); ++day) {
                const SYSTEMTIME midnight = MakeTime(year, month, day);
                double day_value = 0;
                ASSERT_TRUE(SystemTimeToVariantTime(&midnight, &day_value));
                // Midnights are whole numbers, so exact comparison is valid. Other times would not
                // be one apart across day zero: 6:00 on December 29 and 30, 1899 are -1.25 and
                // 0.25.
                if (!first && day_value != previous_day + 1) {
                    ADD_FAILURE() << "days not consecutive at " << Describe(midnight);
                    ++failures;
                }
                first = false;
                previous_day = day_value;
                for (const auto& hms : kTimes) {
                    SYSTEMTIME time = MakeTime(year, month, day, hms[0], hms[1], hms[2]);
                    // The conversion back fills in the weekday and Describe prints it, so the
                    // input needs it for the texts to match.
                    time.wDayOfWeek = static_cast<WORD>(DayOfWeek(year, month, day));
                    double ole_date = 0;
                    SYSTEMTIME back{};
                    ASSERT_TRUE(SystemTimeToVariantTime(&time, &ole_date));
                    ASSERT_TRUE(VariantTimeToSystemTime(ole_date, &back));
                    if (Describe(back) != Describe(time)) {
                        ADD_FAILURE() << Describe(time) << " came back as " << Describe(back);
                        ++failures;
                    }
                }
            }
        }
    }
}

TEST(SystemTimeTest, ParseDateTextReadsTheUsualForms) {
    constexpr double kSecond = 1.0 / 86400.0;
    constexpr double kJan5 = 45296.0;
    struct Case {
        const char* name;
        std::u16string_view text;
        std::optional<double> ole_date;
    };
    // Numeric dates are month first unless the year leads, and 13/5/2024 fails instead of being
    // read day first. Two-digit years up to 29 fall in the 2000s and 30 starts the 1900s: 1/1/29
    // is 2029 and 1/1/30 is 1930. Hour 12 with AM is hour 0, so 12:15 am is 900 seconds. A time
    // alone lands on day zero. Leftover text fails the whole parse, and 099 is refused, not read
    // as 1999.
    const Case kCases[] = {
        {"us_numeric", u"1/5/2024", kJan5},
        {"us_padded", u"01/05/2024", kJan5},
        {"us_dashes", u"1-5-2024", kJan5},
        {"iso", u"2024-01-05", kJan5},
        {"year_first_slashes", u"2024/01/05", kJan5},
        {"day_month_name", u"5-Jan-2024", kJan5},
        {"day_month_name_blanks", u"5 jan 2024", kJan5},
        {"month_name_comma", u"Jan 5, 2024", kJan5},
        {"full_month_name", u"January 5 2024", kJan5},
        {"sept", u"Sept 30, 2024", 45565.0},
        {"surrounding_blanks", u"  1/5/2024 ", kJan5},
        {"two_digit_year_2000s", u"1/5/24", kJan5},
        {"two_digit_year_29", u"1/1/29", 47119.0},
        {"two_digit_year_30", u"1/1/30", 10959.0},
        {"with_time", u"1/5/2024 12:30", kJan5 + 45000 * kSecond},
        {"with_seconds", u"2024-01-05 12:30:45", kJan5 + 45045 * kSecond},
        {"with_fraction", u"2024-01-05 12:30:45.5", kJan5 + 45045.5 * kSecond},
        {"pm", u"1/5/2024 1:15 PM", kJan5 + 47700 * kSecond},
        {"am_midnight_hour", u"1/5/2024 12:15 am", kJan5 + 900 * kSecond},
        {"pm_noon_hour", u"1/5/2024 12:15 PM", kJan5 + 44100 * kSecond},
        {"designator_no_blank", u"1/5/2024 3PM", kJan5 + 54000 * kSecond},
        {"comma_before_time", u"Jan 5, 2024, 08:00", kJan5 + 0.33333333333333331},
        {"time_alone", u"12:30", 45000 * kSecond},
        {"time_alone_pm", u"6 PM", 0.75},
        {"before_day_zero", u"12/29/1899 6:00", -1.25},
        {"three_digit_year", u"100-01-01", -657434.0},
        {"leap_day", u"2024-02-29", 45351.0},
        {"not_leap_day", u"2023-02-29", std::nullopt},
        {"month_13", u"13/5/2024", std::nullopt},
        {"iso_month_13", u"2024-13-05", std::nullopt},
        {"day_32", u"Jan 32, 2024", std::nullopt},
        {"no_year", u"1/5", std::nullopt},
        {"lone_number", u"5", std::nullopt},
        {"mixed_separators", u"1/5-2024", std::nullopt},
        {"unknown_month", u"5-Foo-2024", std::nullopt},
        {"hour_25", u"1/5/2024 25:00", std::nullopt},
        {"minute_60", u"12:60", std::nullopt},
        {"pm_hour_13", u"13:00 PM", std::nullopt},
        {"trailing_text", u"1/5/2024 12:30 tomorrow", std::nullopt},
        {"year_99_of_era", u"099-01-01", std::nullopt},
        {"empty", u"", std::nullopt},
        {"blank", u"   ", std::nullopt},
        {"symbols", u"1/5/2024 #", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        double ole_date = -99.0;
        ASSERT_EQ(ParseDateText(c.text, ole_date), c.ole_date.has_value());
        // The tolerance of 1e-9 day is about 86 microseconds, tight enough to show that the half
        // second in "12:30:45.5" is kept. After a failed parse the same check confirms that the
        // -99 marker is still there.
        EXPECT_NEAR(ole_date, c.ole_date.value_or(-99.0), 1e-9);
    }
}

TEST(SystemTimeTest, DatePictures) {
    const SYSTEMTIME kFriday = MakeTime(2024, 1, 5, 13, 5, 9);
    const SYSTEMTIME kEarly = MakeTime(2005, 11, 23);
    struct Case {
        const char* name;
        // A reference to one of the two times above, which outlive the table.
        const SYSTEMTIME& time;
        const char16_t* picture;
        std::u16string_view expected;
    };
    // A null picture selects the short date, while an empty one succeeds with empty text. A single
    // y drops the leading zero of the two-digit year (2005 gives 5), and runs of three or more
    // give the full year. Inside quotes a doubled quote stands for one, so 'o''clock' gives
    // o'clock; outside them '' also gives one quote. An unclosed quote copies the rest literally,
    // and time letters such as HH pass through.
    const Case kCases[] = {
        {"short_date", kFriday, nullptr, u"1/5/2024"},
        {"empty_picture", kFriday, u"", u""},
        {"iso", kFriday, u"yyyy-MM-dd", u"2024-01-05"},
        {"names", kFriday, u"dddd, MMMM d, yyyy", u"Friday, January 5, 2024"},
        {"abbreviations", kFriday, u"ddd dd-MMM-yy", u"Fri 05-Jan-24"},
        {"one_digit_year", kEarly, u"M/d/y", u"11/23/5"},
        {"long_year_runs", kEarly, u"yyyyy yyy", u"2005 2005"},
        {"era", kFriday, u"yyyy g", u"2024 A.D."},
        {"quoted", kFriday, u"'day' d 'of' MMMM", u"day 5 of January"},
        {"doubled_quote", kFriday, u"d 'o''clock' ''", u"5 o'clock '"},
        {"unterminated_quote", kFriday, u"d 'dMy", u"5 dMy"},
        {"other_letters_copied", kFriday, u"Fyy HH:mm", u"F24 HH:mm"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatDate(c.time, c.picture), c.expected);
    }
    // The date is checked even when the default picture is used: 2023 has no February 29, and year
    // 0 is refused.
    EXPECT_EQ(FormatDate(MakeTime(2023, 2, 29), nullptr), u"<failed>");
    EXPECT_EQ(FormatDate(MakeTime(0, 1, 1), nullptr), u"<failed>");
}

TEST(SystemTimeTest, TimePictures) {
    // Month 0 and day 0 are no valid date, so the cases that use this value also show that time
    // formatting ignores the date fields.
    const SYSTEMTIME kAfternoon = MakeTime(0, 0, 0, 13, 5, 9);
    const SYSTEMTIME kMidnight = MakeTime(2024, 1, 5, 0, 30, 0);
    struct Case {
        const char* name;
        const SYSTEMTIME& time;
        const char16_t* picture;
        bool no_seconds;
        std::u16string_view expected;
    };
    // Leaving out seconds also removes the separator before them but not the one after: HH:mm:ss
    // becomes 13:05, while ss:mm becomes :05. Hour 0 shows as 12 on the twelve-hour clock, and a
    // single t gives just A or P. A capital T is copied as text.
    const Case kCases[] = {
        {"default", kAfternoon, nullptr, false, u"1:05:09 PM"},
        {"default_no_seconds", kAfternoon, nullptr, true, u"1:05 PM"},
        {"twenty_four_hours", kAfternoon, u"HH:mm:ss", false, u"13:05:09"},
        {"twenty_four_no_seconds", kAfternoon, u"HH:mm:ss", true, u"13:05"},
        {"unpadded", kAfternoon, u"H:m:s", false, u"13:5:9"},
        {"midnight_twelve_hour", kMidnight, u"hh:mm t", false, u"12:30 A"},
        {"midnight_twenty_four", kMidnight, u"H:mm", false, u"0:30"},
        {"iso_join", kAfternoon, u"THH:mm:ss", false, u"T13:05:09"},
        {"trailing_f_copied", kAfternoon, u"HH:mm:ssf", false, u"13:05:09f"},
        {"quoted", kAfternoon, u"H 'h' mm 'min'", false, u"13 h 05 min"},
        {"seconds_first_no_seconds", kAfternoon, u"ss:mm", true, u":05"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatTime(c.time, c.picture, c.no_seconds), c.expected);
    }
    EXPECT_EQ(FormatTime(MakeTime(0, 0, 0, 24), nullptr, false), u"<failed>");
}

TEST(SystemTimeTest, PicturesFailWhenTheTextDoesNotFit) {
    const SYSTEMTIME time = MakeTime(2024, 1, 5, 13, 5, 9);
    char16_t out[16];
    // "1/5/2024" needs 9 units with its NUL.
    EXPECT_EQ(FormatDatePicture(time, nullptr, out, 9), 9);
    EXPECT_EQ(std::u16string(out), u"1/5/2024");
    EXPECT_EQ(FormatDatePicture(time, nullptr, out, 8), 0);
    // The buffer still held the date from the successful call, so a zero here proves that the
    // failed call left an empty string and not a cut-off date.
    EXPECT_EQ(out[0], 0);
    // A capacity of 0 is a plain failure and does not ask for the needed size. A null buffer fails
    // too, whatever capacity is claimed.
    EXPECT_EQ(FormatDatePicture(time, nullptr, out, 0), 0);
    EXPECT_EQ(FormatDatePicture(time, nullptr, nullptr, 16), 0);
    // "1:05 PM" fits in 8 even though the seconds, dropped later, would not.
    EXPECT_EQ(FormatTimePicture(time, nullptr, true, out, 8), 8);
    EXPECT_EQ(std::u16string(out), u"1:05 PM");
    // With seconds the text is "1:05:09 PM", 10 units plus the NUL, so 8 is too small.
    EXPECT_EQ(FormatTimePicture(time, nullptr, false, out, 8), 0);
}

} // namespace
