// The application's cached settings.

#include <gmock/gmock.h>

#include "app_test_support.h"
#include "platform/gui/message_box.h"
#include "shell/tarvon_app.h"

using AppSettings = CAppTest;

// The labels of the choices are Never, 10, 20 and 30 minutes, 1, 2, 4, 8, 16
// and 24 hours: every choice gives the minutes its label names, and anything
// outside 0-8 counts as the last choice.
TEST_F(AppSettings, AutoCloseMinutesFollowTheLabelsAndTheStoreKeepsTheIndex) {
    // `stored` is the index written to the settings store and `minutes` is what the application
    // makes of it. The two differ: index 4 is "1hour" and must give 60.
    struct Case {
        const char* label;
        int stored;
        int minutes;
    };
    const Case kCases[] = {
        {"Never", 0, kConnectionAutoCloseNever},
        {"10minutes", 1, 10},
        {"20minutes", 2, 20},
        {"30minutes", 3, 30},
        {"1hour", 4, 60},
        {"2hours", 5, 120},
        {"4hours", 6, 240},
        {"8hours", 7, 480},
        {"16hours", 8, 960},
        {"24hours", 9, 1440},
        {"too_large", 12, 1440},
        {"negative", -1, 1440},
    };
    // One application object serves all rows, so `LoadSettings` has to follow each write before
    // the getter is asked.
    CTarvonApp app(m_argc, m_argv);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(WriteSetting(kServersConnectionAutoClose, c.stored));
        app.LoadSettings();
        EXPECT_EQ(app.GetIdleCloseMinutes(), c.minutes);
        EXPECT_EQ(ConnectionAutoCloseMinutes(c.stored), c.minutes);
        // Stored 12 reads as 1440 minutes, yet the store must still hold 12: loading does not
        // write the corrected value back.
        EXPECT_EQ(ReadSetting(kServersConnectionAutoClose), c.stored) << "the store keeps the index";
    }
}

TEST(AppSettingTexts, RowLimitsFloatFormatAndFilter) {
    struct RowsCase {
        const char* name;
        const char16_t* text;
        std::vector<int> limits;
    };
    const RowsCase kRows[] = {
        {"zero_skipped_and_sorted", u"500,0,10", {10, 500}},
        {"empty_is_100", u"", {100}},
        {"blanks_around", u" 50 , 5 ", {5, 50}},
        {"junk_skipped", u"x,20", {20}},
    };
    for (const RowsCase& c : kRows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseRowsLimits(CString(c.text)), c.limits);
    }

    // A digit is stored one higher, 3 as 4, which leaves 0 for "no rounding", matched in any
    // letter case.
    EXPECT_EQ(FloatFormatDecimalsField(CString(u"3")), 4);
    EXPECT_EQ(FloatFormatDecimalsField(CString(u"nO ROUNDING")), 0);
    EXPECT_EQ(FloatFormatDecimalsField(CString(u"default")), 9);

    // A "label=pattern" line turns into "label|pattern|", and one more "|" closes the list. The
    // blanks at both ends of the setting are dropped.
    EXPECT_EQ(ScriptFileExtToFilter(CString(u" All (*.*)=*.*\r\nSQL=*.sql ")), CString(u"All (*.*)|*.*|SQL|*.sql||"));
}

TEST_F(AppSettings, FormatsFollowTheResultsOptions) {
    CTarvonApp app(m_argc, m_argv);
    WriteSetting(kResultsFloatFormat, u"3");
    WriteSetting(kResultsDigitGrouping, 0);
    WriteSetting(kResultsDontShowZeroTime, 1);
    WriteSetting(kResultsRightAlignedNumbers, 1);
    app.LoadSettings();
    // Bits 8 to 11 hold the decimals field, the same 4 that `FloatFormatDecimalsField` gives for
    // "3".
    EXPECT_EQ((app.GetNumberFormat().number_format >> 8) & 0xF, 4u);
    EXPECT_EQ(app.GetNumberFormat().number_format & 0x1, 0u);
    EXPECT_EQ(app.GetDateTimeFormat().number_format >> 28, 4u);
    // Comparing with the whole mask demands both bits; a test for non-zero would pass with one.
    EXPECT_EQ(app.GetDateTimeFormat().number_format & 0xC000, 0xC000u);
    // 0xA under the mask 0xE means bits 1 and 3 set and bit 2 clear.
    EXPECT_EQ(app.GetNumberFormat().flags & 0xE, 0xAu);
}

TEST_F(AppSettings, StoredTextsAndRestrictedActions) {
    CTarvonApp app(m_argc, m_argv);
    EXPECT_TRUE(app.GetStoredText(77).IsEmpty());
    app.SetStoredText(77, CString(u"a"));
    app.SetStoredText(77, CString(u"b"));
    EXPECT_EQ(app.GetStoredText(77), CString(u"b"));
    EXPECT_TRUE(app.LoadTextResource(999999).IsEmpty());

    // The two stores get different bits, so reading the wrong one would swap the answers: 0x1 &
    // 0x2 is 0 for development, 0x2 & 0x2 is not for production.
    WriteSetting(kServersDevOptions, 0x1);
    WriteSetting(kServersProdOptions, 0x2);
    app.LoadSettings();
    // Development without the bit: allowed without asking; production with
    // the bit: refused without asking.
    EXPECT_EQ(app.ConfirmRestrictedAction(false, CString(u"?"), 0x2), IDYES);
    EXPECT_EQ(app.ConfirmRestrictedAction(true, CString(u"?"), 0x2), IDNO);
}
