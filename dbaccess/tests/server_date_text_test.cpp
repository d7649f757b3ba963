/*
 * Checks how date and time text from a server is read, told apart from text a user typed, and
 * matched to the infinities of the Pg driver. The first two tests run tables of named cases, and
 * the last one calls its functions directly. Reading and recognising are separate questions:
 * 838:59:59 is refused by the reader but still counts as a server form.
 */
#include "dbaccess/server_date_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/support/utf_text.h"

namespace {

TEST(ServerDateTextTest, ReadsOnlyWhatADateTimeHoldsAsWritten) {
    struct Case {
        const char* name;
        const char16_t* text;
        bool read;
        SDateTime value;
    };
    const Case cases[] = {
        {"date", u"2024-02-29", true, SDateTime::Make(2024, 2, 29)},
        {"timestamp_with_fraction", u"2024-02-29 13:45:10.123456", true,
         SDateTime::Make(2024, 2, 29, 13, 45, 10, 123456)},
        {"time", u"23:59:59.5", true, SDateTime::Make(0, 0, 0, 23, 59, 59, 500000)},
        {"hundred_nanoseconds", u"00:00:00.0000001", true,
         [] {
             // Make takes microseconds, as .5 becoming 500000 shows, so seven fraction digits need
             // ticks: 0.0000001 s is one tick of 100 ns.
             SDateTime value;
             value.SetTicks(1);
             return value;
         }()},
        {"not_a_leap_year", u"2023-02-29", false, {}},
        {"zero_date", u"0000-00-00", false, {}},
        {"infinity", u"infinity", false, {}},
        {"before_christ", u"0044-03-15 BC", false, {}},
        {"end_of_day", u"24:00:00", false, {}},
        {"time_past_a_day", u"838:59:59", false, {}},
        {"negative_time", u"-00:00:01", false, {}},
        {"offset", u"2024-01-01 07:00:00+00", false, {}},
        {"eight_fraction_digits", u"00:00:00.12345678", false, {}},
        {"year_above_four_digits", u"10000-01-01", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a real date so that a refused text must also reset the output: the refused
        // cases expect the empty value, not 1999-01-01.
        SDateTime value = SDateTime::Make(1999, 1, 1);
        EXPECT_EQ(ReadExactDateTimeText(c.text, value), c.read);
        EXPECT_EQ(value.Value(), c.value.Value());
    }
}

TEST(ServerDateTextTest, TellsTheServersFormsFromTheUsers) {
    struct Case {
        const char* name;
        const char16_t* text;
        bool server;
    };
    // Only the form counts here, not whether the value can be held.
    const Case cases[] = {
        {"iso", u"2024-02-29", true},
        {"era", u"0044-03-15 BC", true},
        {"time", u"838:59:59", true},
        {"negative_time", u"-00:00:01", true},
        {"infinity", u"Infinity", true},
        {"minus_infinity", u"-infinity", true},
        {"users_date", u"2/29/2024", false},
        {"dotted_date", u"29.02.2024", false},
        {"word", u"someday", false},
        {"digits_alone", u"2024", false},
        {"empty", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsServerDateTimeForm(c.text), c.server);
    }
}

TEST(ServerDateTextTest, NamesThePgDriversInfinitiesByTheNumberReadAgain) {
    EXPECT_TRUE(IsPgDriverStandIn(u"0000-00-00"));
    EXPECT_TRUE(IsPgDriverStandIn(u"9999-12-31 23:59:59"));
    EXPECT_TRUE(IsPgDriverStandIn(u"9999-01-01 00:00:00 BC"));
    EXPECT_FALSE(IsPgDriverStandIn(u"9999-12-31 23:59:59.5"));
    EXPECT_EQ(U8(PgInfinityText(std::numeric_limits<double>::infinity())), "infinity");
    EXPECT_EQ(U8(PgInfinityText(-std::numeric_limits<double>::infinity())), "-infinity");
    EXPECT_EQ(PgInfinityText(9999.0), nullptr) << "the real last second of 9999 stays itself";
}

} // namespace
