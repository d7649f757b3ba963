#pragma once
// The theme colour table: the colours every window draws with, in three
// themes (0 Default, 1 Light, 2 Dark). Rows 0-27 are the user's colours,
// stored in the settings under the row's key; rows 28-45 are computed from
// each theme's background and text, or fixed. The editor, the grid, the menus
// and the owner-drawn controls address rows by number, so the row order is
// part of the interface.
//
// A row's colour may be unset (kDefaultColor, -1): it then takes the colour
// of its fallback row, and a fallback of kThemeFallbackSystem takes the
// system colour the row names (platform/core/system_colors.h). In the Default
// theme almost everything is unset, so the program follows the system
// palette.
//
// Qt-free: the pens made from these colours belong to the GUI layer, which
// drops its pens whenever GetThemeColorsGeneration changes.
//
// Threads: the window thread only; nothing is locked.

#include "platform/core/win_types.h"

inline constexpr int kThemeDefault = 0;
inline constexpr int kThemeLight = 1;
inline constexpr int kThemeDark = 2;
inline constexpr int kThemeCount = 3;

// Rows 0 to 45 hold colours; row 46 ends the table (null key and name).
inline constexpr int kThemeColorRowCount = 46;
inline constexpr int kThemeColorTerminatorRow = 46;
// Rows below this one have settings keys.
inline constexpr int kThemeKeyedRowCount = 28;

// A fallback that means "the row's system colour".
inline constexpr int kThemeFallbackSystem = 100;
// The default with which stored colours are read: a missing setting leaves
// the colour alone.
inline constexpr COLORREF kThemeColorNotStored = 0xEFFFFFFFu;

// Rows read by number outside this file.
inline constexpr int CLR_T_BACKGROUND = 0;
inline constexpr int CLR_T_TEXT = 1;
inline constexpr int CLR_T_BACK_80 = 28;
inline constexpr int CLR_T_TEXT_80 = 29;
inline constexpr int CLR_T_BACK_60 = 30;
inline constexpr int CLR_T_TEXT_60 = 31;
inline constexpr int CLR_T_CTRL_BACK = 32;
inline constexpr int CLR_T_CTRL_BACK_ACTIVE = 33;
inline constexpr int CLR_T_CTRL_BACK_DISABLE = 34;
inline constexpr int CLR_T_CTRL_BORDER_LIGHT = 35;
inline constexpr int CLR_T_CTRL_BORDER_DARK = 36;
inline constexpr int CLR_T_ITEM_SELECT_BACK = 37;
inline constexpr int CLR_T_ITEM_SELECT_TEXT = 38;
inline constexpr int CLR_T_GRAYTEXT = 39;
inline constexpr int CLR_T_MENU_BACK = 40;
inline constexpr int CLR_T_MENU_SELECT_BACK = 41;
inline constexpr int CLR_T_MENU_TEXT = 42;
inline constexpr int CLR_T_SELECT_BACK = 43;
inline constexpr int CLR_T_HOT_BACK = 44;
inline constexpr int CLR_T_FOCUS_BACK = 45;

// One row of the table.
struct SThemeColor {
    // The settings key; empty for the computed rows, null in the terminator.
    const char16_t* key;
    // Shown by the theme options page for the keyed rows.
    const char16_t* display_name;
    // Indexed by theme.
    COLORREF builtin_colors[kThemeCount];
    COLORREF colors[kThemeCount];
    // The row shown with this one in the options page's sample: the text
    // colour for a background row, the background otherwise.
    int partner;
    // The row that stands in while this one is unset, or kThemeFallbackSystem.
    int fallback;
    // Index for GetSysColor.
    int sys_color;
};

// The row's colour in that theme, following fallbacks while unset. A row
// outside 0-45 is read as row 1, a theme outside 0-2 as theme 0.
COLORREF ResolveThemeColor(int row, int theme);
// ResolveThemeColor for the current theme.
COLORREF ThemeColorByIndex(int row);
// The row itself; a row outside 0-46 gives row 0.
const SThemeColor& ThemeColorRow(int row);
// Sets a row's current colour for a theme; nothing for a row outside 0-45 or
// a theme outside 0-2.
void SetThemeColor(int row, int theme, COLORREF color);
int CurrentTheme();
// The whole table, rows 0-46.
const SThemeColor* GetThemeColorTable();

// Puts the built-in colours back in every row and makes the Default theme
// current: the state at start-up, before the settings are read.
void ResetThemeColors();

// Reads the current theme and the stored colours (sections "Theme\Default",
// "Theme\Light" and "Theme\Dark" through the option functions, so the store
// holds them under "Options\Theme\Default" and so on), then computes rows
// 28-42. Missing settings keep the colours the rows hold; a stored -1
// makes a colour unset. A stored value that is not a colour (not a number,
// or above 0xFFFFFF other than -1) is logged and ignored, and a theme number
// outside 0-2 reads as the Default theme.
void LoadThemeColors();

// Writes the three current colours of every keyed row to the three theme
// sections, in one file write. False, with nothing written, when the store
// refuses the values or its file cannot be written.
bool SaveThemeDefaults();

// Changes whenever LoadThemeColors has run, so that whatever was made from
// the old colours (the GUI layer's pens) can be made again.
unsigned GetThemeColorsGeneration();
