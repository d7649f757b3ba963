// The Editor and Intellisense pages of the Options dialog on the offscreen
// platform, against a private settings store holding the defaults of a first
// start: every control shows its setting, OK writes what the user changed and
// the dialog opened again shows it; the tab size shown for stored texts; the
// enable rules; and the font text written back.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include <string>
#include <vector>

#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "shell/editor_option_pages.h"
#include "shell/options_dlg.h"
#include "shell/options_result_dlg.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/stored_option.h"
#include "tests/support/temp_folder.h"

namespace {

// Works the dialog through its real controls and compares two views of a setting: what the control
// displays, read by Shown, and what the store holds, read by Stored. Values go from the store to a
// page when the dialog is prepared, and return only when it is accepted, so a test writes settings
// before building a dialog and reads them after accept. The fixture supplies the private store and
// replaces the font dialog with a hook that answers at once. The last test needs no dialog and
// sends font texts through the parser and the formatter.
std::string Stored(const char16_t* key) {
    return Utf16ToUtf8(StoredOptionText(u"Editor", key));
}

// What a control shows: "1"/"0" for a check box or radio button, the
// selected text of a combo box, "face/size" of the font beside a font button.
std::string Shown(const COptionPageBaseDlg& page, int control) {
    // A font button shows only its caption; the font stands in two labels beside it, so the
    // button's ID is mapped to theirs. With no font set both labels are empty and the result is
    // "/".
    if (control == IDC_EDITOR_CHANGE_SCREEN_FONT || control == IDC_EDITOR_CHANGE_PRINTER_FONT) {
        const bool screen = control == IDC_EDITOR_CHANGE_SCREEN_FONT;
        const QString face =
            page.ControlAs<QLabel>(screen ? IDC_EDITOR_SCREEN_FONT_NAME : IDC_EDITOR_PRINTER_FONT_NAME)->text();
        const QString size =
            page.ControlAs<QLabel>(screen ? IDC_EDITOR_SCREEN_FONT_SIZE : IDC_EDITOR_PRINTER_FONT_SIZE)->text();
        return (face + QLatin1Char('/') + size).toStdString();
    }
    // ControlAs gives null when the control is not of the class asked for, and that is how a combo
    // box is told from a button. Any ID that is neither font button nor combo box must therefore
    // belong to a button.
    if (auto* combo = page.ControlAs<QComboBox>(control)) {
        // A combo box with nothing selected gives an empty string, which no case expects, so a
        // lost selection shows up as a mismatch.
        return combo->currentIndex() >= 0 ? combo->currentText().toStdString() : std::string();
    }
    return page.ControlAs<QAbstractButton>(control)->isChecked() ? "1" : "0";
}

// Gives each test a fresh store with the default settings and a font dialog that needs no user.
// The sandbox member is built before SetUp runs, so the defaults are already written into the
// private store.
class EditorOptionPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a temporary folder the sandbox has no place of its own, so the test stops before
        // any setting is written.
        ASSERT_FALSE(m_folder.Root().empty());
        LoadBuiltInLanguageText();
        WriteDefaultSettings();
        // The setter returns the hook that was there before; it is kept so that TearDown can put
        // it back.
        m_previous_hook = COptionsResultDlg::SetFontDialogHookForTesting(
            [this](QWidget*, const SFontDescription& initial) -> std::optional<SFontDescription> {
                // Keeps the font the dialog would have opened with, in the order of the calls, for
                // checking after both font buttons were clicked.
                m_font_dialog_starts.push_back(FormatFontOption(initial));
                SFontDescription chosen;
                // The answer depends on the starting font: both fonts start at 10 points, so both
                // become 12. With FW_BOLD as 700 the stored text is "12,DejaVu Sans Mono,700", and
                // the character set left at its default adds no fourth field.
                chosen.points = initial.points + 2;
                chosen.face = u"DejaVu Sans Mono";
                chosen.weight = FW_BOLD;
                return chosen;
            });
    }
    void TearDown() override {
        COptionsResultDlg::SetFontDialogHookForTesting(m_previous_hook);
    }

    // Must stay above m_sandbox, whose initializer uses the folder's root. Members are destroyed
    // in reverse order, so the sandbox goes before the folder it lives in.
    STempFolder m_folder{"tw_editor_options_"};
    SSettingsSandbox m_sandbox{m_folder.Root()};
    FontDialogHook m_previous_hook;
    std::vector<CString> m_font_dialog_starts;
};

// One dialog collects the changes of both pages before a single accept, so edits on the Editor
// page must survive the switch to the Intellisense page. The rows share that dialog and build on
// each other, which is why their order matters.
TEST_F(EditorOptionPagesTest, EveryControlShowsItsDefaultOkWritesTheChangeAndTheDialogShowsItAgain) {
    // `bit` 0: the key holds the control's own value, `written` is its text;
    // else `written` is the state of that bit of the flag word. A control
    // whose key another one enables comes before that one, so that a click
    // reaches it while enabled, as the user's would.
    const struct {
        const char* name;
        int page;
        int control;
        const char16_t* key;
        // Several controls share one flag word. The store is read after all of them were changed,
        // so a control that overwrote its neighbours' bits would fail their rows.
        DWORD bit;
        const char* shown;
        // What the user picks: a combo's text; nullptr clicks the control.
        const char* pick;
        const char* shown_after;
        // The stored text need not equal what is shown: insert_spaces ends up checked, "1", yet
        // writes KeepTabs as "0", and the line end "Unix" is written as "2".
        const char* written;
    } kCases[] = {
        {"screen_font", IDD_OPTIONS_EDITOR, IDC_EDITOR_CHANGE_SCREEN_FONT, u"EditorFont", 0, "Courier/10", nullptr,
         "DejaVu Sans Mono/12", "12,DejaVu Sans Mono,700"},
        {"printer_font_unset", IDD_OPTIONS_EDITOR, IDC_EDITOR_CHANGE_PRINTER_FONT, u"PrinterFont", 0, "/", nullptr,
         "DejaVu Sans Mono/12", "12,DejaVu Sans Mono,700"},
        {"tab_size_unset", IDD_OPTIONS_EDITOR, IDC_EDITOR_TAB_SIZE, u"TabSize", 0, "4", "8", "8", "8"},
        {"insert_spaces", IDD_OPTIONS_EDITOR, IDC_EDITOR_INSERT_SPACES, u"KeepTabs", 0, "0", nullptr, "1", "0"},
        {"line_end_style", IDD_OPTIONS_EDITOR, IDC_EDITOR_LINE_END_STYLE, u"LineEndStyle", 0, "Auto", "Unix", "Unix",
         "2"},
        {"line_numbers", IDD_OPTIONS_EDITOR, IDC_EDITOR_LINE_NUMBERS, u"LineNumbers", 0, "1", nullptr, "0", "0"},
        {"selection_margin", IDD_OPTIONS_EDITOR, IDC_EDITOR_SELECTION_MARGIN, u"SelectionMargin", 0, "1", nullptr, "0",
         "0"},
        {"auto_indent", IDD_OPTIONS_EDITOR, IDC_EDITOR_AUTO_INDENT, u"AutoIndent", 0, "1", nullptr, "0", "0"},
        {"virtual_space", IDD_OPTIONS_EDITOR, IDC_EDITOR_VIRTUAL_SPACE, u"VirtualSpaces", 0, "0", nullptr, "1", "1"},
        {"ibeam_cursor", IDD_OPTIONS_EDITOR, IDC_EDITOR_IBEAM_CURSOR, u"IBeamCursor", 0, "1", nullptr, "0", "0"},
        {"proportional_unset", IDD_OPTIONS_EDITOR, IDC_EDITOR_PROPORTIONAL_FONT, u"ForcePropFont", 0, "0", nullptr, "1",
         "1"},
        {"outline_margin", IDD_OPTIONS_EDITOR, IDC_EDITOR_OUTLINE_MARGIN, u"Options", 0x100, "1", nullptr, "0", "0"},
        {"match_parenthesis", IDD_OPTIONS_EDITOR, IDC_EDITOR_MATCH_PARENTHESIS, u"Options", 0x40, "1", nullptr, "0",
         "0"},
        {"match_blocks", IDD_OPTIONS_EDITOR, IDC_EDITOR_MATCH_BLOCKS, u"Options", 0x80, "1", nullptr, "0", "0"},
        {"match_statement", IDD_OPTIONS_EDITOR, IDC_EDITOR_MATCH_STATEMENT, u"Options", 0x800, "1", nullptr, "0", "0"},
        {"highlight_word", IDD_OPTIONS_EDITOR, IDC_EDITOR_HIGHLIGHT_WORD, u"Options", 0x1000, "0", nullptr, "1", "1"},
        {"no_whole_script", IDD_OPTIONS_EDITOR, IDC_EDITOR_NO_WHOLE_SCRIPT_EXECUTE, u"Options", 0x200, "0", nullptr,
         "1", "1"},
        {"tabs_on_top", IDD_OPTIONS_EDITOR, IDC_EDITOR_TABS_ON_TOP, u"Options", 0x400, "0", nullptr, "1", "1"},
        {"cap_keywords", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_CAP_KEYWORDS, u"CapitalizeKeywords", 0, "1", nullptr,
         "0", "0"},
        {"cap_procs_unset", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_CAP_PROCS, u"CapitalizeProcedures", 0, "0", nullptr,
         "1", "1"},
        {"system_tables", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_SYSTEM_TABLES, u"IntelliSenseSysTables", 0, "0",
         nullptr, "1", "1"},
        {"system_procs", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_SYSTEM_PROCS, u"IntelliSenseSysProcs", 0, "0", nullptr,
         "1", "1"},
        {"schemas", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_SCHEMAS, u"IntelliSenseSchemas", 0, "0", nullptr, "1", "1"},
        {"ac_keywords", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_AC_KEYWORDS, u"AutoCompleteKeyword", 0, "1", nullptr, "0",
         "0"},
        {"ac_user", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_AC_USER_OBJECTS, u"AutoCompleteUser", 0, "1", nullptr, "0",
         "0"},
        {"ac_system", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_AC_SYSTEM_OBJECTS, u"AutoCompleteSystem", 0, "1", nullptr,
         "0", "0"},
        {"auto_complete", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_AUTO_COMPLETE, u"IntelliSenseAutoComplete", 0, "1",
         nullptr, "0", "0"},
        {"enable_intellisense", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_ENABLE, u"EnableIntelliSense", 0, "1", nullptr,
         "0", "0"},
        {"key_enter", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_KEY_ENTER, u"CompletionOptions", 0x1, "1", nullptr, "0",
         "0"},
        {"key_space", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_KEY_SPACE, u"CompletionOptions", 0x2, "1", nullptr, "0",
         "0"},
        {"key_tab", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_KEY_TAB, u"CompletionOptions", 0x4, "1", nullptr, "0", "0"},
        {"key_dot", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_KEY_DOT, u"CompletionOptions", 0x8, "1", nullptr, "0", "0"},
        {"key_comma", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_KEY_COMMA, u"CompletionOptions", 0x10, "1", nullptr, "0",
         "0"},
        {"key_parenthesis", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_KEY_PARENTHESIS, u"CompletionOptions", 0x20, "1",
         nullptr, "0", "0"},
        {"key_brace", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_KEY_BRACE, u"CompletionOptions", 0x40, "1", nullptr, "0",
         "0"},
        {"key_separators", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_KEY_SEPARATORS, u"CompletionOptions", 0x80, "1",
         nullptr, "0", "0"},
        {"sort_columns", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_SORT_COLUMNS, u"CompletionOptions", 0x100, "0", nullptr,
         "1", "1"},
        {"tips_object_view", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_TIPS_OBJECT_VIEW, u"CompletionOptions", 0x200, "1",
         nullptr, "0", "0"},
        {"tips_editor", IDD_OPTIONS_INTELLISENSE, IDC_INTELLI_TIPS_EDITOR, u"CompletionOptions", 0x400, "1", nullptr,
         "0", "0"},
    };

    COptionsDlg dialog;
    dialog.Prepare(IDD_OPTIONS_EDITOR);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dialog.SelectPage(c.page));
        // Taken anew in each round, after SelectPage, because the shown page changes with the row.
        const COptionPageBaseDlg& page = *dialog.GetShownPage();
        EXPECT_EQ(Shown(page, c.control), c.shown);
        if (c.pick != nullptr) {
            auto* combo = page.ControlAs<QComboBox>(c.control);
            // A text missing from the list gives index -1, which clears the selection, and the
            // shown_after check then reports it.
            combo->setCurrentIndex(combo->findText(QString::fromUtf8(c.pick)));
        } else {
            auto* button = page.ControlAs<QAbstractButton>(c.control);
            // Qt ignores a click on a disabled button, so without this check a wrong row order
            // would look like a setting that fails to change.
            ASSERT_TRUE(button->isEnabled());
            button->click();
        }
        EXPECT_EQ(Shown(page, c.control), c.shown_after);
    }
    // Nothing has reached the store for certain until here; the stored values are checked only
    // after this call.
    dialog.accept();

    // Built after the accept, so what it shows comes from the store and not from the first
    // dialog's controls.
    COptionsDlg again;
    again.Prepare(IDD_OPTIONS_EDITOR);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.bit != 0) {
            // The leading "0" lets an absent or empty value read as 0, where stoi would throw.
            // Numbers are not disturbed, since stoi reads base 10 by default: "0255" is 255, not
            // octal.
            EXPECT_EQ((std::stoi("0" + Stored(c.key)) & c.bit) != 0 ? "1" : "0", std::string(c.written));
        } else {
            EXPECT_EQ(Stored(c.key), c.written);
        }
        ASSERT_TRUE(again.SelectPage(c.page));
        EXPECT_EQ(Shown(*again.GetShownPage(), c.control), c.shown_after) << "shown when the dialog opens again";
    }
    // The printer font's dialog starts at the font printing uses without one.
    ASSERT_EQ(m_font_dialog_starts.size(), 2u);
    EXPECT_EQ(m_font_dialog_starts[0], CString(u"10,Courier,400"));
    // The screen font had already been changed to DejaVu Sans Mono in the same dialog, so this
    // also shows that the printer font does not start from that choice.
    EXPECT_EQ(m_font_dialog_starts[1], CString(u"10,Courier New,400"));
}

TEST_F(EditorOptionPagesTest, TheTabSizeShownIsTheOneTheEditorUsesAndOkWritesIt) {
    // The number at the front of the text counts: " 3x" gives 3 despite the blank and the letter.
    // Zero, an empty text and a text without a number all fall back to 4, while 5 is shown as it
    // stands.
    const struct {
        const char* name;
        const char16_t* stored;
        const char* shown;
    } kCases[] = {
        {"zero", u"0", "4"},
        {"empty", u"", "4"},
        {"listed", u"8", "8"},
        {"not_listed", u"5", "5"},
        {"trailing_junk", u" 3x", "3"},
        {"not_a_number", u"wide", "4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Replaces what the previous round's accept wrote, so each row starts from its own text.
        WriteSetting(kEditorTabSize, c.stored);
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_EDITOR);
        EXPECT_EQ(Shown(*dialog.GetShownPage(), IDC_EDITOR_TAB_SIZE), c.shown);
        dialog.accept();
        // Accepting without touching the control still writes the shown value, so a stored "wide"
        // becomes "4" and " 3x" becomes "3".
        EXPECT_EQ(Stored(u"TabSize"), c.shown);
    }
}

// The rules form a chain: the auto-complete kinds need both IntelliSense and auto-complete, while
// the system object and schema boxes need only IntelliSense. The row intellisense_off therefore
// expects the kinds disabled although auto-complete is stored as 1.
TEST_F(EditorOptionPagesTest, SubOptionsAreEnabledOnlyWhileWhatTheyDependOnIsChecked) {
    // What the page shows at load for stored switches, and after the user
    // then clicks one check box.
    const struct {
        const char* name;
        int page;
        // The store is not reset between rows, so each row must list every switch its expectations
        // depend on, even one that already has the wanted value.
        std::vector<std::pair<const SIntSetting*, int>> stored;
        int clicked; // 0: none
        std::vector<int> enabled;
        std::vector<int> disabled;
    } kCases[] = {
        {"margin_on", IDD_OPTIONS_EDITOR, {{&kEditorSelectionMargin, 1}}, 0, {IDC_EDITOR_LINE_NUMBERS}, {}},
        {"margin_unchecked",
         IDD_OPTIONS_EDITOR,
         {{&kEditorSelectionMargin, 1}},
         IDC_EDITOR_SELECTION_MARGIN,
         {},
         {IDC_EDITOR_LINE_NUMBERS}},
        {"margin_off_then_checked",
         IDD_OPTIONS_EDITOR,
         {{&kEditorSelectionMargin, 0}},
         IDC_EDITOR_SELECTION_MARGIN,
         {IDC_EDITOR_LINE_NUMBERS},
         {}},
        {"intellisense_off",
         IDD_OPTIONS_INTELLISENSE,
         {{&kEditorEnableIntelliSense, 0}, {&kEditorIntelliSenseAutoComplete, 1}},
         0,
         {IDC_INTELLI_ENABLE},
         {IDC_INTELLI_SYSTEM_TABLES, IDC_INTELLI_SYSTEM_PROCS, IDC_INTELLI_SCHEMAS, IDC_INTELLI_AUTO_COMPLETE,
          IDC_INTELLI_AC_KEYWORDS, IDC_INTELLI_AC_USER_OBJECTS, IDC_INTELLI_AC_SYSTEM_OBJECTS}},
        {"intellisense_checked",
         IDD_OPTIONS_INTELLISENSE,
         {{&kEditorEnableIntelliSense, 0}, {&kEditorIntelliSenseAutoComplete, 1}},
         IDC_INTELLI_ENABLE,
         {IDC_INTELLI_SYSTEM_TABLES, IDC_INTELLI_AUTO_COMPLETE, IDC_INTELLI_AC_KEYWORDS, IDC_INTELLI_AC_SYSTEM_OBJECTS},
         {}},
        {"auto_complete_unchecked",
         IDD_OPTIONS_INTELLISENSE,
         {{&kEditorEnableIntelliSense, 1}, {&kEditorIntelliSenseAutoComplete, 1}},
         IDC_INTELLI_AUTO_COMPLETE,
         {IDC_INTELLI_SYSTEM_TABLES, IDC_INTELLI_SCHEMAS},
         {IDC_INTELLI_AC_KEYWORDS, IDC_INTELLI_AC_USER_OBJECTS, IDC_INTELLI_AC_SYSTEM_OBJECTS}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const auto& [setting, value] : c.stored) {
            WriteSetting(*setting, value);
        }
        // Created after the settings are written, because the page takes its state from the store.
        // It is never accepted, so the click below does not carry over into the next row.
        COptionsDlg dialog;
        dialog.Prepare(c.page);
        const COptionPageBaseDlg& page = *dialog.GetShownPage();
        if (c.clicked != 0) {
            // A click toggles, so its effect follows from the stored value: a margin stored as 1
            // becomes unchecked and disables the line numbers, and one stored as 0 does the
            // opposite.
            page.ControlAs<QAbstractButton>(c.clicked)->click();
        }
        for (const int id : c.enabled) {
            // The ID is printed on failure because the row's name covers several controls.
            EXPECT_TRUE(page.Control(id)->isEnabled()) << id;
        }
        for (const int id : c.disabled) {
            EXPECT_FALSE(page.Control(id)->isEnabled()) << id;
        }
    }
}

TEST_F(EditorOptionPagesTest, AFontTextNamesTheCharacterSetOnlyWhenItIsNotTheDefault) {
    // The fields are size, face, weight and an optional character set. A set of 0 is a value of
    // its own and not the default, so "11,Lucida Console,400,0" must keep its last field, while a
    // text with three fields must not gain one.
    const struct {
        const char* name;
        const char16_t* text;
    } kCases[] = {
        {"default_set", u"10,Courier,400"},
        {"own_set", u"9,Courier New,700,204"},
        {"set_zero", u"11,Lucida Console,400,0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<SFontDescription> font = ParseFontOption(c.text);
        ASSERT_TRUE(font.has_value());
        // Parsing and formatting must be exact inverses for these texts; otherwise accepting the
        // dialog could rewrite a font the user never touched.
        EXPECT_EQ(FormatFontOption(*font), CString(c.text));
    }
}

} // namespace
