/*
 * Checks how a theme colour is found, stored and shown: unset table entries must resolve through
 * other rows down to the system palette, text must stay readable on what it is drawn on, and
 * stored values must load back or be refused. The fixture gives each test an empty settings store
 * and the built-in colour table. A test then writes settings first and loads second, mostly
 * through UseTheme, because the table takes in stored values only when it is loaded. Rows are
 * addressed by number, and their order in the table is part of what is tested.
 */
#include "foundation/theme_colors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/colors.h"
#include "foundation/completion_list_colors.h"
#include "foundation/settings_detail.h"
#include "platform/core/system_colors.h"
#include "platform/core/text_convert.h"
#include "settings_sandbox.h"

namespace {

// The store's own tests reach its options by key text.
using namespace settings_detail;

// Relative luminance and contrast ratio as the accessibility guidelines
// define them: 4.5 is what body text needs.
constexpr double kReadableContrast = 4.5;

// Maps a channel from 0..255 to linear light in 0..1. The darkest values lie on a straight
// segment: 10 gives 0.0392, below the limit, so it is divided by 12.92 and yields about 0.003,
// while 11 gives 0.0431 and takes the power curve.
double LinearChannel(int channel) {
    const double value = channel / 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// The three weights add up to 1, so black gives 0 and white gives 1. Green counts most, which is
// why a pure blue text looks dark and a pure green one looks light.
double Luminance(COLORREF color) {
    return 0.2126 * LinearChannel(GetRValue(color)) + 0.7152 * LinearChannel(GetGValue(color)) +
           0.0722 * LinearChannel(GetBValue(color));
}

double ContrastRatio(COLORREF first, COLORREF second) {
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Prints red first, the reverse of how a COLORREF reads in hex, since that type keeps red in its
// lowest byte: 0xFF0000 comes out as #0000FF. Seven characters and the terminator fit well within
// the buffer.
std::string Hex(COLORREF color) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

// The colour table is reached through free functions and outlives a test, so it is reset both
// before and after each one. Otherwise colours set by one test would show up in the next.
class ThemeColorsTest : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        // Begins on the registry store; a test that needs the INI store calls StartEmpty again.
        StartEmpty(/*ini=*/false);
        ResetThemeColors();
    }
    void TearDown() override {
        ResetThemeColors();
        SettingsSandbox::TearDown();
    }

    // Goes the way a real setting does: the theme number is written to the store, then the load
    // picks it up. Settings a test writes itself must therefore come before this call. The number
    // is not checked here, so tests can also pass a bad one.
    void UseTheme(int theme) {
        ASSERT_TRUE(WriteSetting(kThemeCurrent, theme));
        LoadThemeColors();
    }
};

TEST_F(ThemeColorsTest, UnsetColoursResolveThroughFallbacksToTheSystemPalette) {
    struct SResolveCase {
        const char* name;
        int theme;
        int row;
        COLORREF expected;
    };
    // Expected values are read from the live palette, so the cases hold under whatever system
    // colours the machine uses.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF window_text = GetSysColor(COLOR_WINDOWTEXT);
    // Numbered rows have no constant here, the others use theirs. Hex values are in COLORREF
    // order, so 0xFF0000 is blue and 0x00FFFF is yellow. For the shaded rows, the number in the
    // row name and the amount passed to the helper add up to 100: BACK_80 goes with 20, TEXT_60
    // with 40.
    const SResolveCase cases[] = {
        {"editor_background_via_theme_background", kThemeDefault, 2, window},
        {"editor_text_via_theme_text", kThemeDefault, 3, window_text},
        {"production_text_via_theme_text", kThemeDefault, 5, window_text},
        {"result_background_via_theme_background", kThemeDefault, 24, window},
        {"current_line_via_editor_background", kThemeDefault, 8, window},
        {"built_in_colour", kThemeDefault, 10, 0xFF0000},
        {"control_back_is_button_face", kThemeDefault, CLR_T_CTRL_BACK, GetSysColor(COLOR_BTNFACE)},
        {"menu_text_is_system_menu_text", kThemeDefault, CLR_T_MENU_TEXT, GetSysColor(COLOR_MENUTEXT)},
        {"default_back_80_from_system_window", kThemeDefault, CLR_T_BACK_80, ShadeToBlack(20, window)},
        {"default_text_60_from_system_text", kThemeDefault, CLR_T_TEXT_60, TintToWhite(40, window_text)},
        {"light_editor_background", kThemeLight, 2, 0xFFFFFF},
        {"light_gray_text", kThemeLight, CLR_T_GRAYTEXT, 0xC0C0C0},
        {"light_menu_text", kThemeLight, CLR_T_MENU_TEXT, 0x000000},
        {"dark_editor_background", kThemeDark, 2, 0x000000},
        {"dark_result_even_row", kThemeDark, 27, 0x141414},
        {"dark_gray_text", kThemeDark, CLR_T_GRAYTEXT, 0x4F4F4F},
        {"dark_menu_text", kThemeDark, CLR_T_MENU_TEXT, 0xFFFFFF},
        {"fixed_row_in_dark", kThemeDark, CLR_T_FOCUS_BACK, 0x00FFFF},
    };
    for (const SResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseTheme(c.theme);
        // Stops here if the theme did not take effect, because the colour compared next would
        // belong to another theme.
        ASSERT_EQ(CurrentTheme(), c.theme);
        EXPECT_EQ(ThemeColorByIndex(c.row), c.expected);
    }
}

// Every text colour against every background it is drawn on, in every theme:
// the script editor (its background, the current statement's band, the
// selection with and without the focus, a Production connection's
// background, the word marks), the completion list, the result grid and the
// panes. Syntax colours keep their colour inside the selection and on the
// band, so each meets each of those backgrounds.
TEST_F(ThemeColorsTest, EveryThemeDrawsEachTextColourReadablyOnEachOfItsBackgrounds) {
    // Local names for table positions. Rows 10 to 19 are the syntax colours and 20 to 23 the four
    // word marks, so both groups are walked by counting; a row inserted in the table shifts these
    // numbers.
    constexpr int kEditorBack = 2, kEditorText = 3, kProductionBack = 4, kProductionText = 5, kErrorBack = 6,
                  kErrorText = 7, kCurrentLine = 8, kMatch = 9, kKeyword = 10, kComment = 19, kMarkFirst = 20,
                  kResultBack = 24, kResultText = 25, kOddRow = 26, kEvenRow = 27;
    std::vector<int> editor_text = {kEditorText, kProductionText};
    // Both ends are included, which adds ten syntax rows to the two plain text rows, twelve in
    // all.
    for (int row = kKeyword; row <= kComment; ++row) {
        editor_text.push_back(row);
    }
    const std::vector<int> grid_text = {kResultText, kKeyword};
    using BackFn = std::function<COLORREF()>;
    // Yields a function instead of a colour, because the surfaces below are listed once, before
    // any theme is chosen. The lookup runs when the function is called, after UseTheme. The index
    // is captured by value, so it outlives this call.
    const auto row = [](int index) -> BackFn { return [index] { return ThemeColorByIndex(index); }; };
    // The grid blends its selection (and its current row) into the row's own background.
    const auto blended = [](int index) -> BackFn {
        return [index] { return BlendColors(ThemeColorByIndex(CLR_T_ITEM_SELECT_BACK), ThemeColorByIndex(index)); };
    };
    struct SSurface {
        const char* name;
        BackFn back;
        std::vector<int> text_rows;
    };
    // Seven surfaces carry the whole editor text list, which makes 7 x 12 = 84 pairs per theme
    // from them alone. The two completion list backgrounds come from CompletionListColors and not
    // from a table row, so they are asked for with the theme current at that moment.
    const SSurface surfaces[] = {
        {"editor", row(kEditorBack), editor_text},
        {"editor_production", row(kProductionBack), editor_text},
        {"current_statement_band", row(kCurrentLine), editor_text},
        {"selection_focused", row(CLR_T_SELECT_BACK), editor_text},
        {"selection_unfocused", row(CLR_T_CTRL_BACK), editor_text},
        {"completion_list", [] { return CompletionListColors(CurrentTheme()).back; }, editor_text},
        {"completion_list_selected", [] { return CompletionListColors(CurrentTheme()).selected; }, editor_text},
        {"word_match", row(kMatch), {kEditorText, kProductionText}},
        {"mark_1", row(kMarkFirst), {kEditorText, kProductionText}},
        {"mark_2", row(kMarkFirst + 1), {kEditorText, kProductionText}},
        {"mark_3", row(kMarkFirst + 2), {kEditorText, kProductionText}},
        {"mark_4", row(kMarkFirst + 3), {kEditorText, kProductionText}},
        {"error_line", row(kErrorBack), {kErrorText}},
        {"grid", row(kResultBack), grid_text},
        {"grid_odd_row", row(kOddRow), grid_text},
        {"grid_even_row", row(kEvenRow), grid_text},
        {"grid_selection", blended(kResultBack), grid_text},
        {"grid_selection_odd_row", blended(kOddRow), grid_text},
        {"grid_selection_even_row", blended(kEvenRow), grid_text},
        {"grid_header", row(CLR_T_CTRL_BACK), {kResultText}},
        {"grid_header_active", row(CLR_T_CTRL_BACK_ACTIVE), {kResultText}},
        {"pane", row(CLR_T_BACKGROUND), {CLR_T_TEXT}},
        {"pane_tab", row(CLR_T_CTRL_BACK), {CLR_T_TEXT}},
        {"pane_tab_active", row(CLR_T_CTRL_BACK_ACTIVE), {CLR_T_TEXT}},
        {"pane_hot_item", row(CLR_T_HOT_BACK), {CLR_T_TEXT}},
        {"list_selected_item", row(CLR_T_ITEM_SELECT_BACK), {CLR_T_ITEM_SELECT_TEXT}},
    };
    // Indexed by theme number and used only in the failure text, so the order has to match the
    // numbering of the themes.
    const char* const theme_names[kThemeCount] = {"Default", "Light", "Dark"};
    for (int theme = 0; theme < kThemeCount; ++theme) {
        UseTheme(theme);
        for (const SSurface& surface : surfaces) {
            const COLORREF back = surface.back();
            for (const int text_row : surface.text_rows) {
                const COLORREF text = ThemeColorByIndex(text_row);
                // An expectation, not an assertion, so one run reports every pair that is too
                // faint, with both colours.
                EXPECT_GE(ContrastRatio(text, back), kReadableContrast)
                    << theme_names[theme] << " theme, " << surface.name << ": "
                    << Utf16ToUtf8(ThemeColorRow(text_row).display_name) << " " << Hex(text) << " on " << Hex(back);
            }
        }
    }
}

TEST_F(ThemeColorsTest, RowsOutsideTheTableAndBadThemesChangeNothing) {
    UseTheme(kThemeDark);
    // A colour asked for by an index outside the table comes from row 1, while a row asked for in
    // the same way is row 0.
    EXPECT_EQ(ThemeColorByIndex(47), ThemeColorByIndex(1));
    EXPECT_EQ(ThemeColorByIndex(-1), ThemeColorByIndex(1));
    EXPECT_EQ(&ThemeColorRow(47), &ThemeColorRow(0));
    EXPECT_EQ(&ThemeColorRow(-3), &ThemeColorRow(0));
    EXPECT_EQ(ThemeColorRow(kThemeColorTerminatorRow).key, nullptr);

    // A copy, not a reference: the refused writes below would otherwise be compared with
    // themselves.
    const SThemeColor before = ThemeColorRow(10);
    // The row is valid here and only the theme numbers, 3 and -1, are out of range. In the next
    // call but one it is the other way round: a valid theme with row 46.
    SetThemeColor(10, 3, 0x123456);
    SetThemeColor(10, -1, 0x123456);
    SetThemeColor(46, kThemeDark, 0x123456);
    for (int theme = 0; theme < kThemeCount; ++theme) {
        EXPECT_EQ(ThemeColorRow(10).colors[theme], before.colors[theme]);
    }
    EXPECT_EQ(ThemeColorRow(46).colors[kThemeDark], 0u);

    // Dark is current before the first bad number, so ending on Default shows that a bad number
    // selects Default and does not just leave the last theme in place.
    for (const int stored : {3, -1, 1000}) {
        SCOPED_TRACE(stored);
        UseTheme(stored);
        EXPECT_EQ(CurrentTheme(), kThemeDefault);
    }
}

TEST_F(ThemeColorsTest, StoredColoursAreLoadedAndBadOnesIgnored) {
    struct SStoredCase {
        const char* name;
        const char16_t* text; // as the store holds it
        COLORREF expected;    // Light colour of "ColorKeyword" after loading
    };
    const COLORREF built_in = ThemeColorRow(10).colors[kThemeLight];
    // Colours are stored as decimal text: 1193046 is 0x123456. The value -1 is accepted and makes
    // the entry unset, unlike the refused texts, which leave the built-in colour. 268435456 is
    // 0x10000000, which has bits above the three colour bytes.
    const SStoredCase cases[] = {
        {"colour", u"1193046", 0x123456},
        {"black", u"0", 0x000000},
        {"unset", u"-1", kDefaultColor},
        {"not_stored_marker", u"-268435457", built_in},
        {"not_a_number", u"blue", built_in},
        {"number_then_junk", u"12abc", built_in},
        {"empty", u"", built_in},
        {"high_byte_set", u"268435456", built_in},
        {"beyond_32_bits", u"99999999999", built_in},
    };
    for (const bool ini : {false, true}) {
        for (const SStoredCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ini ? " (INI store)" : " (registry store)"));
            // Store and table both start afresh for each case, so a refused text is measured
            // against the built-in colour and not against what the case before it loaded.
            StartEmpty(ini);
            ResetThemeColors();
            ASSERT_TRUE(WriteOptionString(u"Theme\\Light", u"ColorKeyword", c.text));
            LoadThemeColors();
            EXPECT_EQ(ThemeColorRow(10).colors[kThemeLight], c.expected);
            // The same key exists under each theme; a value stored for Light must not reach
            // Default.
            EXPECT_EQ(ThemeColorRow(10).colors[kThemeDefault], ThemeColorRow(10).builtin_colors[kThemeDefault]);
        }
    }
}

TEST_F(ThemeColorsTest, StoredUnsetColourFollowsItsFallback) {
    ASSERT_TRUE(WriteOptionInt(u"Theme\\Default", u"ResultOddRow", -1));
    ASSERT_TRUE(WriteOptionInt(u"Theme\\Dark", u"ColorBackground", 0x202020));
    UseTheme(kThemeDark);
    EXPECT_EQ(ThemeColorByIndex(2), 0x202020u);
    // Names the theme explicitly, so the Default entry is resolved while Dark is the current
    // theme. With its own colour unset, the row ends at the system window colour.
    EXPECT_EQ(ResolveThemeColor(26, kThemeDefault), GetSysColor(COLOR_WINDOW));
}

TEST_F(ThemeColorsTest, LightThemeWithUnsetBackgroundDerivesFromTheSystemColours) {
    // Light has its own background and text, so both must be stored as unset before the derived
    // rows turn to the system colours. The menu text, black in the built-in Light theme, then
    // equals the system text colour.
    ASSERT_TRUE(WriteOptionInt(u"Theme\\Light", u"ThemeBackground", -1));
    ASSERT_TRUE(WriteOptionInt(u"Theme\\Light", u"ThemeText", -1));
    UseTheme(kThemeLight);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF window_text = GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_EQ(ThemeColorByIndex(CLR_T_BACK_80), DarkenColor(window, 20));
    EXPECT_EQ(ThemeColorByIndex(CLR_T_MENU_BACK), BlendColors(window_text, window));
    EXPECT_EQ(ThemeColorByIndex(CLR_T_MENU_TEXT), window_text);
}

TEST_F(ThemeColorsTest, SavedDefaultsLoadBackAsTheSameColours) {
    // One edit in each theme, on three different rows. The last one is the unset marker, which
    // must come back as unset and not as the colour it resolves to.
    SetThemeColor(0, kThemeDark, 0x0A0B0C);
    SetThemeColor(19, kThemeDefault, 0x00FF00);
    SetThemeColor(4, kThemeLight, kDefaultColor);
    // The rows are copied out because the reset below overwrites the table they are read from.
    std::vector<SThemeColor> saved(GetThemeColorTable(), GetThemeColorTable() + kThemeKeyedRowCount);
    ASSERT_TRUE(SaveThemeDefaults());

    // Without this reset the edits would still be in memory, and the comparison would pass even if
    // nothing had been saved.
    ResetThemeColors();
    LoadThemeColors();
    for (int row = 0; row < kThemeKeyedRowCount; ++row) {
        SCOPED_TRACE(row);
        for (int theme = 0; theme < kThemeCount; ++theme) {
            EXPECT_EQ(ThemeColorRow(row).colors[theme], saved[row].colors[theme]);
        }
    }
}

TEST_F(ThemeColorsTest, LoadingMarksTheColoursChanged) {
    const unsigned before = GetThemeColorsGeneration();
    LoadThemeColors();
    // Nothing in the store changed, yet a load must still move the number. Only a difference is
    // required, not a step of one.
    EXPECT_NE(GetThemeColorsGeneration(), before);
}

} // namespace
