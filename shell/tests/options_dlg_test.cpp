// The Options dialog and its pages on the offscreen platform, against a
// private settings store: what a stored value shows as and what OK writes
// back, which page a page id opens, pages never shown, the theme page's
// pending colours and the page base's index combo.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/color_picker_combo.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/option_general.h"
#include "shell/option_page_base.h"
#include "shell/options_dlg.h"
#include "shell/options_result_dlg.h"
#include "shell/theme_colors_page.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/stored_option.h"
#include "tests/support/temp_folder.h"

namespace {

// Reads the store by section and key and returns the text as UTF-8, so that a test compares
// exactly what was written, such as "0" or "14,DejaVu Sans Mono,700", with a plain literal and not
// with a converted number.
std::string Stored(const char16_t* section, const char16_t* key) {
    return Utf16ToUtf8(StoredOptionText(section, key));
}

class OptionsDlgTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The language text has to be in
    // place before a page builds its captions, and the theme colours live outside the fixture, so
    // they are reset on both sides of a test: a colour set by one must not reach the next.
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        LoadBuiltInLanguageText();
        ResetThemeColors();
    }
    void TearDown() override {
        ResetThemeColors();
    }

    // The order of these two members matters: the sandbox is built from the folder's root, and as
    // members are destroyed in reverse, it is gone before the folder is.
    STempFolder m_folder{"tw_options_"};
    SSettingsSandbox m_sandbox{m_folder.Root()};
};

// Each case makes the whole round trip with a dialog of its own: write the setting, open the
// Results page, look at the control, accept, read the store. The value need not survive unchanged:
// a check stored as 5 shows as checked and comes back as "1", and -3 shows as clear and comes back
// as "0".
TEST_F(OptionsDlgTest, StoredValuesShowAsTheControlsHoldThemAndOkWritesThemBack) {
    using SStored = std::variant<int, const char16_t*>;
    const struct {
        const char* name;
        // The first pointer names an integer setting, the second a text setting. The loop
        // dereferences the one that matches the type held by the stored value, so a row must fill
        // both columns alike.
        SSettingRef setting;
        SStored stored;
        int control;
        // A check's state, or the combo's selected text ("" for none).
        std::variant<bool, const char*> shown;
        // The text in the store after OK. For the inverted check, 0 in the "in grid" setting shows
        // as a checked "in text" button, and saving turns it round again to "0". A text the combo
        // does not list leaves no selection and is written back as an empty text.
        const char* written;
    } kCases[] = {
        {"check_above_one", {&kResultsRightAlignedNumbers}, 5, IDC_RESULTS_RIGHT_ALIGN, true, "1"},
        {"check_zero", {&kResultsColumnTypes}, 0, IDC_RESULTS_COLUMN_TYPES, false, "0"},
        {"check_negative", {&kResultsHotTrack}, -3, IDC_RESULTS_HOT_TRACK, false, "0"},
        {"opposite_of_a_clear_check", {&kResultsInGrid}, 0, IDC_RESULTS_IN_TEXT, true, "0"},
        {"text_combo_listed", {nullptr, &kResultsFloatFormat}, u"3", IDC_RESULTS_FLOAT_FORMAT, "3", "3"},
        {"text_combo_not_listed", {nullptr, &kResultsTimeFormat}, u"Teatime", IDC_RESULTS_TIME_FORMAT, "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (std::holds_alternative<int>(c.stored)) {
            WriteSetting(*c.setting.int_setting, std::get<int>(c.stored));
        } else {
            WriteSetting(*c.setting.text_setting, std::get<const char16_t*>(c.stored));
        }
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_RESULTS);
        COptionPageBaseDlg* page = dialog.GetShownPage();
        ASSERT_NE(page, nullptr);
        if (std::holds_alternative<bool>(c.shown)) {
            auto* button = page->ControlAs<QAbstractButton>(c.control);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->isChecked(), std::get<bool>(c.shown));
        } else {
            auto* combo = page->ControlAs<QComboBox>(c.control);
            ASSERT_NE(combo, nullptr);
            // Going by the index first makes the empty string mean "no item selected", whatever
            // text the combo might still show.
            const QString selected = combo->currentIndex() >= 0 ? combo->currentText() : QString();
            EXPECT_EQ(selected.toStdString(), std::get<const char*>(c.shown));
        }
        // The pages write their settings while the dialog accepts, so the store is read only after
        // this call.
        dialog.accept();
        // The section is fixed here, so a row added to the table must use a setting of the Results
        // section.
        EXPECT_EQ(Stored(u"Results", c.setting.Key()), c.written);
    }
}

// An id that no page has, 9999 here, falls back to the General page; the dialog never opens
// without a shown page. That page must also be initialised, not merely selected.
TEST_F(OptionsDlgTest, RunAtPageShowsTheAskedPageOrGeneral) {
    const struct {
        const char* name;
        int asked;
        int shown;
    } kCases[] = {
        {"results", IDD_OPTIONS_RESULTS, IDD_OPTIONS_RESULTS},
        {"theme", IDD_OPTIONS_THEME, IDD_OPTIONS_THEME},
        {"unknown_id", 9999, IDD_OPTIONS_GENERAL},
        {"scripting", IDD_OPTIONS_SCRIPTING, IDD_OPTIONS_SCRIPTING},
        {"editor", IDD_OPTIONS_EDITOR, IDD_OPTIONS_EDITOR},
        {"intellisense", IDD_OPTIONS_INTELLISENSE, IDD_OPTIONS_INTELLISENSE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        COptionsDlg dialog;
        dialog.Prepare(c.asked);
        ASSERT_NE(dialog.GetShownPage(), nullptr);
        EXPECT_EQ(dialog.GetShownPage()->GetPageId(), c.shown);
        EXPECT_TRUE(dialog.GetShownPage()->IsInitialised());
    }
}

TEST_F(OptionsDlgTest, EveryCaptionOfEveryPageHasItsText) {
    COptionsDlg dialog;
    dialog.Prepare(IDD_OPTIONS_GENERAL);
    for (const SOptionPageRegistration& row : OptionPageRegistrations()) {
        SCOPED_TRACE(row.page_id);
        // The page has to be selected before its captions are asked for, because GetShownPage
        // answers for the current selection.
        ASSERT_TRUE(dialog.SelectPage(row.page_id));
        for (const char16_t* key : dialog.GetShownPage()->GetCaptionKeys()) {
            // A key that starts with a colon, such as ":first" on the test page further down, is
            // exempt from the lookup. An empty key is not: its first character is the terminator,
            // so it is looked up too.
            if (key[0] != u':') {
                // A key the table lacks comes back as the very pointer given.
                EXPECT_NE(static_cast<const void*>(LangText(key)), static_cast<const void*>(key))
                    << Utf16ToUtf8(std::u16string_view(key)) << " is missing from English.lng";
            }
        }
    }
}

// Pages are set up only when first shown, so accepting the dialog must leave the settings of an
// untouched page as they are. Had such a page passed its values through its edits, the line breaks
// or the '|' characters would not survive.
TEST_F(OptionsDlgTest, LongValuesComeBackByteForByteWhetherThePageWasShownOrNot) {
    // A value longer than any edit's old limit, with what a one-line edit
    // could not hold: line breaks and '|', which the filter edit turns into
    // line breaks when it loads.
    std::u16string long_value;
    while (long_value.size() < 5000) {
        long_value += u"SET search_path = a|b;\r\nSELECT 1; -- ";
    }
    // The piece is 37 characters long, so the loop ends at 136 pieces or 5032 characters, and the
    // cut leaves exactly 5000.
    long_value.resize(5000);
    const struct {
        const char* name;
        const SStringSetting* setting;
        // Both settings belong to the General page. Opening the dialog at Results is what leaves
        // that page never shown.
        int open_at;
        bool page_shown;
    } kCases[] = {
        {"shown_page_edit", &kGeneralQueryFileDir, IDD_OPTIONS_GENERAL, true},
        {"never_shown_page_edit", &kGeneralQueryFileDir, IDD_OPTIONS_RESULTS, false},
        {"never_shown_page_filter_list", &kGeneralScriptFileExt, IDD_OPTIONS_RESULTS, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // What a shown one-line edit can hold: no line breaks.
        std::u16string value = long_value;
        if (c.page_shown) {
            // One space replaces one character, so the value keeps its length of 5000, and the '|'
            // stays in because a one-line edit can hold it.
            std::replace(value.begin(), value.end(), u'\r', u' ');
            std::replace(value.begin(), value.end(), u'\n', u' ');
        }
        ASSERT_TRUE(WriteSetting(*c.setting, value.c_str()));
        COptionsDlg dialog;
        dialog.Prepare(c.open_at);
        // Checks the premise of the case: if the General page were initialised in any event, the
        // two "never shown" rows would no longer test what they claim.
        EXPECT_EQ(dialog.FindPage(IDD_OPTIONS_GENERAL)->IsInitialised(), c.page_shown);
        dialog.accept();
        EXPECT_EQ(std::u16string(ReadSetting(*c.setting).GetString()), value);
    }
}

// The second control follows the check in two ways: by itself when the check is toggled, and
// through EnableByCheck when only the enabled state of the check has changed.
TEST_F(OptionsDlgTest, SessionOpenFollowsSessionState) {
    WriteSetting(kGeneralSessionState, 0);
    COptionsDlg dialog;
    dialog.Prepare(IDD_OPTIONS_GENERAL);
    COptionPageBaseDlg& page = *dialog.GetShownPage();
    auto* state = page.ControlAs<QAbstractButton>(IDC_GENERAL_SESSION_STATE);
    QWidget* open = page.Control(IDC_GENERAL_SESSION_OPEN);
    EXPECT_FALSE(open->isEnabled());
    // Changing the check emits its toggle signal, and the page reacts to that without a further
    // call.
    state->setChecked(true);
    EXPECT_TRUE(open->isEnabled());
    state->setEnabled(false);
    // Disabling a button does not toggle it, so the rule has to be applied by hand. The check is
    // still set at this point, which shows that both conditions count: checked and enabled.
    page.EnableByCheck(IDC_GENERAL_SESSION_STATE, IDC_GENERAL_SESSION_OPEN);
    EXPECT_FALSE(open->isEnabled()) << "a disabled check enables nothing, checked or not";
}

// The test creates none of these paths; what counts is whether the last part of the text has a
// point. In "/tmp/v1.2/speed" the point belongs to a parent folder, so the file name is still
// appended, and a separator already at the end is not doubled.
TEST_F(OptionsDlgTest, SpeedTypingPathNamingAFolderGetsTheFileName) {
    const struct {
        const char* name;
        const char16_t* entered;
        const char16_t* applied;
    } kCases[] = {
        {"folder", u"/tmp/speed", u"/tmp/speed/SpeedType.xml"},
        {"folder_with_separator", u"/tmp/speed/", u"/tmp/speed/SpeedType.xml"},
        {"file_with_extension", u"/tmp/speed/words.xml", u"/tmp/speed/words.xml"},
        {"point_in_a_folder_only", u"/tmp/v1.2/speed", u"/tmp/v1.2/speed/SpeedType.xml"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::u16string(CompleteSpeedTypingPath(CString(c.entered)).GetString()), c.applied);
    }
}

TEST_F(OptionsDlgTest, FontIsWrittenOnlyWhenChangedAndACancelledDialogChangesNothing) {
    WriteSetting(kResultGridFont, u"10,Tahoma,400");
    // An empty answer means that the font dialog was cancelled. The hook holds a reference to this
    // variable, so assigning to it later changes what the next font dialog returns.
    std::optional<SFontDescription> answer;
    const FontDialogHook previous =
        COptionsResultDlg::SetFontDialogHookForTesting([&answer](QWidget*, const SFontDescription&) { return answer; });
    {
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_RESULTS);
        // The cast to a reference throws if another page is shown, so the test cannot go on with
        // the wrong type.
        auto& page = dynamic_cast<COptionsResultDlg&>(*dialog.GetShownPage());
        page.OnChangeFont(); // cancelled
        EXPECT_EQ(page.GetFont().points, 10);
        // Another program rewrites the font meanwhile: an unchanged font
        // must not overwrite it.
        WriteSetting(kResultGridFont, u"11,Courier,400");
        dialog.accept();
        EXPECT_EQ(Stored(u"Results", u"ResultGridFont"), "11,Courier,400");
    }
    answer = SFontDescription{};
    answer->points = 14;
    answer->face = u"DejaVu Sans Mono";
    // FW_BOLD is 700, which is the third part of the stored text "points,face,weight" and also
    // what sets the page's bold check.
    answer->weight = FW_BOLD;
    {
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_RESULTS);
        auto& page = dynamic_cast<COptionsResultDlg&>(*dialog.GetShownPage());
        page.OnChangeFont();
        EXPECT_TRUE(page.ControlAs<QAbstractButton>(IDC_RESULTS_FONT_BOLD)->isChecked());
        dialog.accept();
        EXPECT_EQ(Stored(u"Results", u"ResultGridFont"), "14,DejaVu Sans Mono,700");
    }
    // The hook is static and refers to a local variable of this test, so the previous one has to
    // be back before the test returns.
    COptionsResultDlg::SetFontDialogHookForTesting(previous);
}

// Pending colours are kept per row and per theme. Switching the theme changes which of them the
// picker shows but discards none, and accepting the dialog writes the colour under the theme it
// was chosen for.
TEST_F(OptionsDlgTest, AColourChosenUnderOneThemeStaysPendingForItWhenAnotherThemeIsChosen) {
    constexpr COLORREF kChosen = 0x336699;
    constexpr int kRow = 2; // editor background
    COptionsDlg dialog;
    dialog.Prepare(IDD_OPTIONS_THEME);
    auto& page = dynamic_cast<CThemeColorsPage&>(*dialog.GetShownPage());
    auto* theme = page.ControlAs<QComboBox>(IDC_THEME_CURRENT);
    auto* picker = page.ControlAs<CColorPickerCB>(IDC_THEME_COLOR);
    // The row is chosen first, since the picker shows and changes the colour of the current row.
    page.ControlAs<QListWidget>(IDC_THEME_ROWS)->setCurrentRow(kRow);
    theme->setCurrentIndex(kThemeLight);
    EXPECT_TRUE(page.IsThemeChanged());

    picker->SelectColor(kChosen); // as the user picks it: the selection moves
    EXPECT_EQ(page.GetPendingColor(kRow, kThemeLight), kChosen);
    theme->setCurrentIndex(kThemeDark);
    EXPECT_EQ(page.GetPendingColor(kRow, kThemeLight), kChosen);
    // The dark theme has no pending colour for this row, which this marker value stands for; the
    // choice made for the light theme has not leaked into it.
    EXPECT_EQ(page.GetPendingColor(kRow, kThemeDark), kThemeColorNotStored);
    EXPECT_NE(picker->GetSelectedColor(), kChosen) << "the dark theme shows its own colour";
    theme->setCurrentIndex(kThemeLight);
    EXPECT_EQ(picker->GetSelectedColor(), kChosen) << "back in the light theme the pending colour shows";

    dialog.accept();
    EXPECT_EQ(ReadSetting(kThemeCurrent), kThemeLight);
    // The colour is stored as a decimal number: 0x336699 is written as "3368601".
    EXPECT_EQ(Stored(u"Theme\\Light", ThemeColorRow(kRow).key), std::to_string(static_cast<int>(kChosen)));
}

// A page with one index combo, as the import/export page binds its date
// style: the page base's index mode on its own.
class KIndexComboPage : public COptionPageBaseDlg {
public:
    explicit KIndexComboPage(QWidget* parent = nullptr) : COptionPageBaseDlg(1, parent) {
    }
    const char16_t* GetSection() const override {
        return u"Scripting";
    }

protected:
    // The items read "0" to "12", so an item's text equals its index, and every index from 0 to 12
    // can be selected.
    void BuildPage() override {
        QComboBox* combo = MakeCombo(kCombo);
        for (int style = 0; style < kStyles; ++style) {
            combo->addItem(QString::number(style));
        }
    }
    void DoDataExchange(bool save) override {
        // The same call serves both directions: with save false the stored index selects an item,
        // with save true the selected index is written.
        ExchangeCombo(save, kCombo, kComboByIndex, kScriptingDateFormatExport);
    }

public:
    static constexpr int kCombo = 1000;
    static constexpr int kStyles = 13;
};

// Unlike a text combo, which writes an empty text when nothing is selected, an index combo without
// a selection writes nothing. The stored 40 lies beyond the last index 12, shows as -1 and is
// still 40 after Apply.
TEST_F(OptionsDlgTest, AnIndexComboWithoutSelectionLeavesTheStoredIndexAlone) {
    const struct {
        const char* name;
        int stored;
        int shown;
        int written;
    } kCases[] = {
        {"valid", 5, 5, 5},
        {"above_the_list", 40, -1, 40},
        {"negative", -1, -1, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(kScriptingDateFormatExport, c.stored);
        KIndexComboPage page;
        // No dialog hosts this page, so the test initialises it itself. This has to come before
        // the controls are used or applied.
        page.OnInitDialog();
        EXPECT_EQ(page.ControlAs<QComboBox>(KIndexComboPage::kCombo)->currentIndex(), c.shown);
        page.Apply();
        EXPECT_EQ(ReadSetting(kScriptingDateFormatExport), c.written);
    }
}

// Settings of the test page only.
constexpr SIntSetting kWord{u"Servers", u"Word", 0};
constexpr SStringSetting kHistoryText{u"Servers", u"History"};

// A page with two flag checks of one word and a history combo, as the server
// and scripting pages bind theirs.
class KFlagsAndHistoryPage : public COptionPageBaseDlg {
public:
    // These are control ids, not bit values; the masks 0x1 and 0x4 are given in DoDataExchange.
    static constexpr int kFirstBit = 1000;
    static constexpr int kSecondBit = 1001;
    static constexpr int kHistory = 1002;

    explicit KFlagsAndHistoryPage(QWidget* parent = nullptr) : COptionPageBaseDlg(2, parent) {
    }
    const char16_t* GetSection() const override {
        return u"Servers";
    }

protected:
    void BuildPage() override {
        MakeCheck(kFirstBit, u":first");
        MakeCheck(kSecondBit, u":second");
        MakeCombo(kHistory, /*editable=*/true);
    }
    void DoDataExchange(bool save) override {
        // Loading starts from the stored word and saving from 0. On a save each checked box adds
        // its mask, so a bit without a control cannot survive.
        DWORD word = save ? 0 : static_cast<DWORD>(ReadSetting(kWord));
        ExchangeFlagCheck(save, kFirstBit, 0x1, word);
        ExchangeFlagCheck(save, kSecondBit, 0x4, word);
        if (save) {
            // Written only after both checks have added their bits; an earlier write would lose
            // the later ones.
            WriteSetting(kWord, static_cast<int>(word));
        }
        ExchangeComboHistory(save, kHistory, kHistoryText);
    }
};

TEST_F(OptionsDlgTest, FlagWordsKeepOnlyTheirControlsBitsAndHistoriesPutANewTextOnTop) {
    // Bit 0x2 belongs to no check box: a save writes it as 0.
    WriteSetting(kWord, 0x7);
    // The first entry is the current text and the rest is the list, so this shows "b" in the edit
    // above the three items a, b and c.
    WriteSetting(kHistoryText, u"b\ta\tb\nc");
    KFlagsAndHistoryPage page;
    page.OnInitDialog();
    EXPECT_TRUE(page.ControlAs<QAbstractButton>(KFlagsAndHistoryPage::kFirstBit)->isChecked());
    EXPECT_TRUE(page.ControlAs<QAbstractButton>(KFlagsAndHistoryPage::kSecondBit)->isChecked());
    auto* history = page.ControlAs<QComboBox>(KFlagsAndHistoryPage::kHistory);
    EXPECT_EQ(history->currentText().toStdString(), "b");
    ASSERT_EQ(history->count(), 3);
    EXPECT_EQ(history->itemText(2).toStdString(), "c") << "a line feed separates entries as a tab does";

    page.ControlAs<QAbstractButton>(KFlagsAndHistoryPage::kFirstBit)->setChecked(false);
    history->setEditText(QStringLiteral("new"));
    page.Apply();
    EXPECT_EQ(ReadSetting(kWord), 0x4);
    // The new text is stored twice, once as the current text and once as the top of the list; the
    // former items follow in their old order.
    EXPECT_EQ(Stored(u"Servers", u"History"), "new\tnew\ta\tb\tc");

    // At most 32 entries are kept, the newest first.
    for (int entry = 0; entry < 40; ++entry) {
        history->setEditText(QString::number(entry));
        page.Apply();
    }
    const std::string stored = Stored(u"Servers", u"History");
    // The current text and 32 list entries make 33 fields, which 32 tabs separate, so the number
    // of tabs equals the limit.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\t'), kComboHistoryMax);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test: the current text 39, then the list from 39 downwards.
    EXPECT_EQ(stored.rfind("39\t39\t38\t", 0), 0u) << stored;
}

} // namespace
