/*
 * Holds a table with one colour per row and theme, and turns a row into a colour that can be
 * drawn. LoadThemeColors picks the current theme, lays the stored colours over those in the table
 * and then derives the rows that have no setting; ResolveThemeColor answers lookups by following
 * fallbacks until it meets a set colour or a system one. A load does not clear colours from
 * before, so ResetThemeColors has to run first where these must go. The table, the current theme
 * and the generation are plain globals without a lock, so changes must not run beside reads on
 * other threads.
 */
#include "foundation/theme_colors.h"

#include <cstdint>
#include <optional>

#include "foundation/colors.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/settings_detail.h"
#include "platform/core/check.h"
#include "platform/core/number_text.h"
#include "platform/core/system_colors.h"

// The setting's value is used as an index into each row's colours, so its range must match the
// number of themes; adding a theme without widening the range stops the build here.
static_assert(kThemeCurrent.range.min == 0 && kThemeCurrent.range.max == kThemeCount - 1 &&
                  kThemeCurrent.default_value == kThemeDefault,
              "the theme setting names every theme");

namespace {

// Marks a colour as not chosen. It is not meant to be drawn: ResolveThemeColor replaces it with
// the fallback row's colour or a system colour.
constexpr COLORREF kUnset = kDefaultColor;
constexpr int kSystem = kThemeFallbackSystem;
constexpr COLORREF kHighestColor = 0x00FFFFFFu;
// A dark theme's selected items are its background tinted blue: a grey half
// way to the text, as a light theme takes, would leave white text on it
// unreadable.
constexpr COLORREF kDarkSelectionTint = RGB(60, 120, 200);

// Indexed by theme number in both LoadThemeColors and SaveThemeDefaults, so the order must follow
// the theme constants.
constexpr const char16_t* kThemeSections[kThemeCount] = {u"Theme\\Default", u"Theme\\Light", u"Theme\\Dark"};

// Stores the three colours twice, once as the live ones and once as the built-in ones that
// ResetThemeColors copies back. The values are COLORREFs with red in the low byte: 0x0000C8 is red
// 200 without green or blue. A fallback is a row number, so a row inserted in the middle means
// renumbering the fallbacks that point behind it, and keeping the CLR_T constants in step.
constexpr SThemeColor Row(const char16_t* key, const char16_t* name, COLORREF default_color, COLORREF light,
                          COLORREF dark, int partner, int fallback, int sys_color) {
    return {key, name, {default_color, light, dark}, {default_color, light, dark}, partner, fallback, sys_color};
}

// The colours start as the built-in ones, so the table is usable before the
// settings are read.
// clang-format off
constinit SThemeColor g_rows[kThemeColorRowCount + 1] = {
    //   key                    display name                       Default   Light     Dark      partner fallback sys colour
    Row(u"ThemeBackground",     u"Theme Background",               kUnset,   0xFFFFFF, 0x000000, 1,  kSystem, COLOR_WINDOW),
    Row(u"ThemeText",           u"Theme Text",                     kUnset,   0x000000, 0xFFFFFF, 0,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorBackground",     u"Editor Background",              kUnset,   kUnset,   kUnset,   3,  0,       COLOR_WINDOW),
    Row(u"ColorText",           u"Editor Text",                    kUnset,   kUnset,   kUnset,   2,  1,       COLOR_WINDOWTEXT),
    Row(u"ColorBackgroundAlt",  u"Editor Background Production",   0xE0E0FF, 0xE0E0FF, 0x191946, 4,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorTextAlt",        u"Editor Text Production",         kUnset,   kUnset,   kUnset,   4,  1,       COLOR_WINDOWTEXT),
    Row(u"ColorErrorBknd",      u"Editor Error Background",        0x0000C8, 0x0000C8, 0x0000C8, 6,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorErrorText",      u"Editor Error Text",              0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 6,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorCurrentLine",    u"Editor Current Line Background", kUnset,   kUnset,   0x262626, 3,  2,       COLOR_WINDOW),
    Row(u"ColorMatchHighlight", u"Editor Match Highlight",         0x00D7FF, 0x00D7FF, 0x005A6E, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorKeyword",        u"Keyword",                        0xFF0000, 0xFF0000, 0xFFB482, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorTable",          u"Table",                          0x232396, 0x232396, 0x6E96F0, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorView",           u"View",                           0x003C8C, 0x003C8C, 0x50B4FF, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorSysTable",       u"System Table, View",             0x0000AF, 0x0000AF, 0x8C8CFF, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorProcedure",      u"Procedure",                      0x2D0AAA, 0x2D0AAA, 0xBE8CFF, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorFunction",       u"Function",                       0xB94B00, 0xB94B00, 0xFFCD6E, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorCommand",        u"Command",                        0x00008B, 0x00008B, 0x6EA0EB, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorVariable",       u"Variable",                       0x5F5F00, 0x5F5F00, 0xD7D750, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorString",         u"String",                         0x960096, 0x960096, 0xF08CF0, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorComment",        u"Comment",                        0x006400, 0x006400, 0x78CD78, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorMark0",          u"Mark 1",                         0x90EE90, 0x90EE90, 0x285A28, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorMark1",          u"Mark 2",                         0xE6D8AD, 0xE6D8AD, 0x6E501E, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorMark2",          u"Mark 3",                         0x0099FF, 0x0099FF, 0x004678, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ColorMark3",          u"Mark 4",                         0x4763FF, 0x4763FF, 0x1E2882, 2,  kSystem, COLOR_WINDOWTEXT),
    Row(u"ResultBack",          u"Result Background",              kUnset,   kUnset,   kUnset,   25, 0,       COLOR_WINDOW),
    Row(u"ResultText",          u"Result Text",                    kUnset,   kUnset,   kUnset,   24, 1,       COLOR_WINDOWTEXT),
    Row(u"ResultOddRow",        u"Result Odd Row",                 0xFFF8F0, 0xFFF8F0, 0x323232, 25, kSystem, COLOR_WINDOW),
    Row(u"ResultEvenRow",       u"Result Even Row",                kUnset,   kUnset,   0x141414, 25, kSystem, COLOR_WINDOW),
    Row(u"",                    u"CLR_T_BACK_80",                  kUnset,   0xFFFFFF, 0x000000, 0,  kSystem, COLOR_WINDOW),
    Row(u"",                    u"CLR_T_TEXT_80",                  kUnset,   0x000000, 0xFFFFFF, 0,  kSystem, COLOR_WINDOWTEXT),
    Row(u"",                    u"CLR_T_BACK_60",                  kUnset,   0xFFFFFF, 0x000000, 0,  kSystem, COLOR_WINDOW),
    Row(u"",                    u"CLR_T_TEXT_60",                  kUnset,   0x000000, 0xFFFFFF, 0,  kSystem, COLOR_WINDOWTEXT),
    Row(u"",                    u"CLR_T_CTRL_BACK",                kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_BTNFACE),
    Row(u"",                    u"CLR_T_CTRL_BACK_ACTIVE",         kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_WINDOW),
    Row(u"",                    u"CLR_T_CTRL_BACK_DISABLE",        kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_WINDOW),
    Row(u"",                    u"CLR_T_CTRL_BORDER_LIGHT",        kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_BTNHIGHLIGHT),
    Row(u"",                    u"CLR_T_CTRL_BORDER_DARK",         kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_BTNSHADOW),
    Row(u"",                    u"CLR_T_ITEM_SELECT_BACK",         kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_HIGHLIGHT),
    Row(u"",                    u"CLR_T_ITEM_SELECT_TEXT",         0x000000, kUnset,   kUnset,   0,  kSystem, COLOR_HIGHLIGHTTEXT),
    Row(u"",                    u"CLR_T_GRAYTEXT",                 kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_GRAYTEXT),
    Row(u"",                    u"CLR_T_MENU_BACK",                kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_MENU),
    Row(u"",                    u"CLR_T_MENU_SELECT_BACK",         kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_MENUHILIGHT),
    Row(u"",                    u"CLR_T_MENU_TEXT",                kUnset,   kUnset,   kUnset,   0,  kSystem, COLOR_MENUTEXT),
    Row(u"",                    u"CLR_T_SELECT_BACK",              0xFFD6AD, 0xFFD6AD, 0x633B1D, 0,  kSystem, COLOR_HIGHLIGHT),
    Row(u"",                    u"CLR_T_HOT_BACK",                 0xEBCE87, 0xEBCE87, 0x6E4628, 0,  kSystem, COLOR_HIGHLIGHT),
    Row(u"",                    u"CLR_T_FOCUS_BACK",               0x00FFFF, 0x00FFFF, 0x00FFFF, 0,  kSystem, COLOR_HIGHLIGHT),
    Row(nullptr,                nullptr,                           0,        0,        0,        0,  kSystem, COLOR_WINDOWTEXT),
};
// clang-format on

int g_current_theme = kThemeDefault;
// Raised by LoadThemeColors alone; SetThemeColor and ResetThemeColors leave it as it is. Code that
// keeps copies of colours can compare it for a difference, which still works when the number
// wraps.
unsigned g_generation = 0;

// Leaves out the terminator row, which has no colours to resolve, set or reset. ThemeColorRow does
// its own check because it has to let that row through.
bool IsColorRow(int row) {
    return row >= 0 && row < kThemeColorRowCount;
}

bool IsTheme(int theme) {
    return theme >= kThemeDefault && theme < kThemeCount;
}

// An empty key belongs to the rows from CLR_T_BACK_80 on, which are neither read from the settings
// nor written to them; a null key is the terminator.
bool IsKeyedRow(const SThemeColor& row) {
    return row.key != nullptr && row.key[0] != u'\0';
}

// A stored colour, or nothing when the setting is missing, reads as
// kThemeColorNotStored, or is not a colour at all. Read as text so that a
// value that merely begins with a number is not taken for one.
std::optional<COLORREF> ReadStoredColor(const char16_t* section, const char16_t* key) {
    const CString text = settings_detail::ReadOptionString(section, key);
    if (text.IsEmpty()) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> number = ParseInt64(text.View());
    // Negative numbers are let in because SaveThemeDefaults writes a colour as a signed int. The
    // cast brings back the same 32 bits: -16777216 becomes 0xFF000000.
    const bool in_range = number && *number >= INT32_MIN && *number <= UINT32_MAX;
    // The marker only fills in for a number that is missing or out of range. `in_range` keeps the
    // two apart below: a real marker is dropped silently, while unusable text is logged.
    const COLORREF color = in_range ? static_cast<COLORREF>(*number) : kThemeColorNotStored;
    if (color == kThemeColorNotStored && in_range) {
        return std::nullopt;
    }
    // White, 16777215, is the highest plain colour. Beyond it just the unset marker passes, so a
    // stored marker can replace a built-in colour and send the row to its fallback.
    if (!in_range || (color > kHighestColor && color != kUnset)) {
        KLog(kLogWarning) << u"Ignoring the colour \"" << text << u"\" of " << key << u" in Options\\" << section
                          << u": it is not a colour.";
        return std::nullopt;
    }
    return color;
}

// Rows 28-42 of the Light or Dark theme, derived from the theme's background
// and text. An unset background or text stands for the system colour it
// falls back to, so the derived colours never start from the marker value.
void ComputeThemeRows(int theme) {
    // Both are resolved before any row is set, so stored background and text colours must already
    // be in the table.
    const COLORREF back = ResolveThemeColor(CLR_T_BACKGROUND, theme);
    const COLORREF text = ResolveThemeColor(CLR_T_TEXT, theme);
    // Whatever is not Light takes the dark side of every choice below, so the caller must keep the
    // Default theme out.
    const bool light = theme == kThemeLight;
    // Overwrites the row, so a colour given to one of these rows through SetThemeColor lasts until
    // the next load of that theme.
    auto set = [theme](int row, COLORREF color) { g_rows[row].colors[theme] = color; };
    set(CLR_T_BACK_80, light ? DarkenColor(back, 20) : LightenColor(back, 20));
    set(CLR_T_TEXT_80, light ? LightenColor(text, 20) : DarkenColor(text, 20));
    set(CLR_T_BACK_60, light ? DarkenColor(back, 40) : LightenColor(back, 40));
    set(CLR_T_TEXT_60, light ? LightenColor(text, 40) : DarkenColor(text, 40));
    set(CLR_T_CTRL_BACK, light ? ShadeToBlack(32, back) : TintToWhite(64, back));
    set(CLR_T_CTRL_BACK_ACTIVE, light ? ShadeToBlack(16, back) : TintToWhite(100, back));
    set(CLR_T_CTRL_BACK_DISABLE, light ? ShadeToBlack(48, back) : TintToWhite(80, back));
    set(CLR_T_CTRL_BORDER_LIGHT, light ? ShadeToBlack(32, back) : TintToWhite(96, back));
    set(CLR_T_CTRL_BORDER_DARK, light ? ShadeToBlack(64, back) : TintToWhite(80, back));
    set(CLR_T_ITEM_SELECT_BACK, light ? ShadeToBlack(64, back) : BlendColors(kDarkSelectionTint, back));
    set(CLR_T_ITEM_SELECT_TEXT, light ? TintToWhite(64, text) : ShadeToBlack(32, text));
    set(CLR_T_GRAYTEXT, light ? RGB(0xC0, 0xC0, 0xC0) : RGB(0x4F, 0x4F, 0x4F));
    set(CLR_T_MENU_BACK, light ? BlendColors(text, back) : TintToWhite(64, back));
    set(CLR_T_MENU_SELECT_BACK, light ? GrayColor(back) : GrayColor(text));
    set(CLR_T_MENU_TEXT, text);
}

} // namespace

// With the built-in colours, row 8 (ColorCurrentLine) in Light is unset and goes to row 2, which
// is unset too and goes to row 0, giving 0xFFFFFF. In Default row 0 is unset as well and has no
// further row, so the answer is the system's COLOR_WINDOW.
COLORREF ResolveThemeColor(int row, int theme) {
    if (!IsColorRow(row)) {
        // A bad row number still gets a usable colour, that of the theme text, and a bad theme
        // below is read as Default, which keeps both array indexes in range.
        row = CLR_T_TEXT;
    }
    if (!IsTheme(theme)) {
        theme = kThemeDefault;
    }
    // The chains are at most two rows long; the bound only guards against a
    // table edited into a loop.
    for (int step = 0; step < kThemeColorRowCount; ++step) {
        const SThemeColor& entry = g_rows[row];
        if (entry.colors[theme] != kUnset) {
            return entry.colors[theme];
        }
        // The system colour is that of the row reached last, not of the row asked for. A fallback
        // number outside the table ends the walk in the same way.
        if (entry.fallback == kThemeFallbackSystem || !IsColorRow(entry.fallback)) {
            return GetSysColor(entry.sys_color);
        }
        row = entry.fallback;
    }
    TW_CHECK_OR_RECOVER(false, "theme colour fallbacks form a loop");
    return GetSysColor(g_rows[row].sys_color);
}

COLORREF ThemeColorByIndex(int row) {
    return ResolveThemeColor(row, g_current_theme);
}

// Accepts the terminator row, so a caller can step through the rows until it meets the null key.
// Any other number out of range gives row 0. The reference is to the live row, so later changes
// show through it.
const SThemeColor& ThemeColorRow(int row) {
    if (row < 0 || row > kThemeColorTerminatorRow) {
        row = 0;
    }
    return g_rows[row];
}

// Changes the table in memory and nothing else: no setting is written, and the rows derived from
// background and text keep their colours until the next load. A bad row or theme is ignored
// without a message.
void SetThemeColor(int row, int theme, COLORREF color) {
    if (!IsColorRow(row) || !IsTheme(theme)) {
        return;
    }
    g_rows[row].colors[theme] = color;
}

int CurrentTheme() {
    return g_current_theme;
}

// Points at the static table, so it stays valid while the program runs and must not be freed. The
// row with the null key marks the end.
const SThemeColor* GetThemeColorTable() {
    return g_rows;
}

// Also puts the derived rows back to their built-in values and selects the Default theme. The
// stored settings stay untouched, so a following load brings them in again.
void ResetThemeColors() {
    for (int row = 0; row < kThemeColorRowCount; ++row) {
        for (int theme = 0; theme < kThemeCount; ++theme) {
            g_rows[row].colors[theme] = g_rows[row].builtin_colors[theme];
        }
    }
    g_current_theme = kThemeDefault;
}

void LoadThemeColors() {
    const int theme = ReadSetting(kThemeCurrent);
    // Checked again here because the number indexes the colour arrays from now on.
    g_current_theme = IsTheme(theme) ? theme : kThemeDefault;

    for (int row = 0; row < kThemeColorRowCount; ++row) {
        if (!IsKeyedRow(g_rows[row])) {
            continue;
        }
        // All themes are read, not just the current one, so ResolveThemeColor can answer for
        // another theme's keyed rows. Where nothing usable is stored the table keeps the colour it
        // had.
        for (int section = 0; section < kThemeCount; ++section) {
            if (const auto color = ReadStoredColor(kThemeSections[section], g_rows[row].key)) {
                g_rows[row].colors[section] = *color;
            }
        }
    }

    // These four Default rows are worked out from the system colours at load time, so a change of
    // the system colours reaches them with the next load. Default rows left unset ask the system
    // at each lookup instead.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF window_text = GetSysColor(COLOR_WINDOWTEXT);
    g_rows[CLR_T_BACK_80].colors[kThemeDefault] = ShadeToBlack(20, window);
    g_rows[CLR_T_TEXT_80].colors[kThemeDefault] = TintToWhite(20, window_text);
    g_rows[CLR_T_BACK_60].colors[kThemeDefault] = ShadeToBlack(40, window);
    g_rows[CLR_T_TEXT_60].colors[kThemeDefault] = TintToWhite(40, window_text);

    // Has to follow the loop above, because the derived rows start from the background and text it
    // may have changed. Just the current theme is derived; the other one keeps its built-in or
    // earlier values in those rows, so a change of theme needs a new load.
    if (g_current_theme != kThemeDefault) {
        ComputeThemeRows(g_current_theme);
    }
    // Raised last, when the table is complete, so a caller on this thread that sees a new number
    // also finds the new colours.
    ++g_generation;
}

// Writes the colours as they are in the table now, including changes made by SetThemeColor, and
// not the built-in ones. Unset colours are written as the marker, which ReadStoredColor accepts.
// The first write that fails ends both loops.
bool SaveThemeDefaults() {
    KSettingsWriteBatch batch;
    bool written = true;
    for (int row = 0; row < kThemeColorRowCount && written; ++row) {
        if (!IsKeyedRow(g_rows[row])) {
            continue;
        }
        for (int theme = 0; theme < kThemeCount && written; ++theme) {
            written = settings_detail::WriteOptionInt(kThemeSections[theme], g_rows[row].key,
                                                      static_cast<int>(g_rows[row].colors[theme]));
        }
    }
    // Commit stands on the left so that it runs even after a failed write; the other way round,
    // the && would skip it. The result is true when every write and the commit succeeded.
    return batch.Commit() && written;
}

unsigned GetThemeColorsGeneration() {
    return g_generation;
}
