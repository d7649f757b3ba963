#pragma once
// The menu theme: how menu items are measured and painted, and the colours,
// gradients, grippers and brushes that the menu bar, the toolbars, the status
// bar and the dock bars share, so that every bar and menu of a frame has one
// look: a light item background, an icon column with a horizontal gradient,
// an orange selection inside a thin blue rounded border, and bar backgrounds
// derived from the window colours.
//
// Colours come, in this order of precedence: the application's theme table
// (foundation/theme_colors.h) whenever the application theme is not Default;
// else the menu background brush; else the visual style's colours; else the
// fixed system colours (platform/core/system_colors.h). The platform answers
// are fixed: a Windows-7-class system with visual styles active but no theme
// data, true colour, no high contrast and GradientFill available, so every
// derived colour is the same on every machine.
//
// Threads: the window thread only.

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include "platform/core/win_types.h"

class QPainter;

// ---- Item state and flags -----------------------------------------------------

// Drawing state of an item (the owner-draw state bits).
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT ODS_DEFAULT = 0x0020;
inline constexpr UINT ODS_HOTLIGHT = 0x0040;
inline constexpr UINT ODS_INACTIVE = 0x0080;
inline constexpr UINT ODS_NOACCEL = 0x0100;
// Menu-bar item states: the item's popup is open; the bar stands vertically.
inline constexpr UINT kBarItemPressed = 0x0800;
inline constexpr UINT kBarItemVertical = 0x8000;

// Menu item flags kept in an item record.
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_BITMAP = 0x0004;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MFT_RADIOCHECK = 0x0200;
inline constexpr UINT MFT_RIGHTORDER = 0x2000;
inline constexpr UINT MFT_RIGHTJUSTIFY = 0x4000;

// ---- Control bar styles ---------------------------------------------------------

// Style bits of a control bar, read by the gripper and corner routines.
inline constexpr DWORD CBRS_FLOATING = 0x0001;
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;

// ---- Fixed system metrics ---------------------------------------------------------

inline constexpr int SM_CYMENU_VALUE = 19;
inline constexpr int SM_CXMENUCHECK_VALUE = 13;
inline constexpr int SM_CXMENUSIZE_VALUE = 19;
inline constexpr int SM_CYMENUSIZE_VALUE = 19;

// The icon column of a menu without icons, and once a 16 x 16 icon is assigned.
inline constexpr int kMenuDefaultIconWidth = 16;
inline constexpr int kMenuDefaultIconHeight = 15;

// ---- Colour rules -------------------------------------------------------------------

// MulDiv of the platform: a * b / c rounded half away from zero; -1 when c is 0.
int MenuMulDiv(int a, int b, int c) noexcept;

COLORREF MenuLightenColor(int amount, COLORREF color) noexcept;
COLORREF MenuDarkenColor(int amount, COLORREF color) noexcept;
// Each channel (alpha * b + (255 - alpha) * a) / 256; b = -1 gives -1.
COLORREF MenuBlendColors(COLORREF a, COLORREF b, int alpha) noexcept;
COLORREF MenuMixColors70(COLORREF a, COLORREF b) noexcept;
COLORREF MenuMixColors86(COLORREF a, COLORREF b) noexcept;
bool MenuIsLightColor(COLORREF color) noexcept;
COLORREF MenuShadowTextColor(COLORREF color) noexcept;

COLORREF MenuHighlightBlend();
COLORREF MenuDefaultBackColor();
// `background` is the colour of a menu's own background brush, when it has one.
COLORREF MenuBarColor(std::optional<COLORREF> background = std::nullopt);
COLORREF MenuBackColor(std::optional<COLORREF> background = std::nullopt);
// The two gradient colours of menus and bars; `light` selects the pale pair
// of menu backgrounds over the darker pair of bars.
void MenuGradientColors(COLORREF& first, COLORREF& second, bool light);
COLORREF MenuGradientBaseColor();
// The three known colour schemes' hand-picked gradient bases: the mixed
// window and caption colour 0xF0C5AC becomes 0xF5C2A3, 0xE6E6E6 becomes
// 0xE5D7D7, 0xCCDCD6 becomes 0xAADADA; any other colour stays.
COLORREF MenuSnapGradientBase(COLORREF mixed) noexcept;

// Fills `rect` with a gradient from `from` (left or top) to `to` (right or
// bottom). The platform has GradientFill, so the strip fallback never runs.
void DrawGradient(QPainter& painter, const QRect& rect, COLORREF from, COLORREF to, bool horizontal,
                  bool true_color_only = false);

// ---- Background brush -------------------------------------------------------------------

// The menu background brush: kind 2 solid in `first`, kind 8 a horizontal
// gradient from `first` to `second` over 700 pixels, `second` beyond.
struct SMenuBrush {
    int kind = 0;
    COLORREF first = 0;
    COLORREF second = 0;
};
inline constexpr int kMenuBrushSolid = 2;
inline constexpr int kMenuBrushGradient = 8;
inline constexpr int kMenuBrushGradientLength = 700;

// The brush of menus and bars, or none: with the Light or Dark application
// theme menus keep a plain background and each item paints its own.
std::optional<SMenuBrush> GetMenuBackgroundBrush();
// The brush as a Qt brush whose gradient starts at `origin` (the frame's
// top-left corner in the coordinates being painted), so the gradient runs on
// across the bars of one frame. An empty brush (Qt::NoBrush) when there is none.
QBrush MenuBackgroundQBrush(const QPoint& origin = QPoint());
// Fills `rect` with the background brush anchored at `origin`, or with
// MenuBackColor when there is no brush.
void FillMenuBackground(QPainter& painter, const QRect& rect, const QPoint& origin);

// The system menu font (UI font 0).
QFont MenuSystemFont();

// ---- Themes --------------------------------------------------------------------------------

// One item as the theme paints it.
struct SMenuItemPaint {
    QRect rect;
    UINT state = 0;      // ODS_ bits, plus kBarItemPressed / kBarItemVertical on a bar
    UINT flags = 0;      // MF_ / MFT_ bits of the item
    bool on_bar = false; // the item stands on a menu bar
    // Display text: caption, then a tab and the shortcut text when shown.
    QString text;
    // Normal, darkened (QIcon::Selected) and disabled images; null for none.
    QIcon icon;
    int icon_width = kMenuDefaultIconWidth;
    int icon_height = kMenuDefaultIconHeight;
    // The menu holding a bar item has a popup open.
    bool menu_has_open_popup = false;
    // Draw "&" underlines (keyboard cues shown).
    bool show_mnemonics = true;
    // Unselected icons are drawn with their darkened image.
    bool faded_icons = false;
    // The gradient origin of a bar item's brush, in the painter's coordinates.
    QPoint brush_origin;
};

struct SMenuBarColors {
    COLORREF light = 0;
    COLORREF middle = 0;
    COLORREF dark = 0;
    COLORREF darkest = 0;
};

// The bar colours for a gradient base while a visual style is active: the
// fixed quadruples of the three known schemes, else lightened and darkened
// steps of the base.
SMenuBarColors MenuBarColorsForBase(COLORREF base) noexcept;

class CMenuTheme {
public:
    static constexpr int kThemeType2003 = 8;

    CMenuTheme(int type, DWORD flags);
    virtual ~CMenuTheme() = default;
    CMenuTheme(const CMenuTheme&) = delete;
    CMenuTheme& operator=(const CMenuTheme&) = delete;

    int GetType() const {
        return m_type;
    }
    bool DrawsBorder() const {
        return (m_flags & 1) != 0;
    }
    virtual void UpdateSysColors();

    // The size of an item (measuring rules of owner-drawn menus).
    virtual QSize MeasureItem(const SMenuItemPaint& item) const;
    virtual void DrawItem(QPainter& painter, const SMenuItemPaint& item) const = 0;

    // The gripper of a docked bar: `rect` is the bar's rectangle with its
    // top-left corner at 0, 0; `borders` holds the left, top, right and
    // bottom border widths; `bar_style` the CBRS_ bits.
    virtual void DrawGripper(QPainter& painter, const QRect& rect, const QMargins& borders, DWORD bar_style) const;
    // Paints three pixels at each corner of a docked bar with a gripper, so
    // that the bar looks rounded.
    virtual void DrawBarCorners(QPainter& painter, const QRect& rect, DWORD bar_style) const;
    // The four bar colours: light, middle, dark, darkest.
    virtual SMenuBarColors GetBarColors() const;

    // Registers a theme; false (and the theme is deleted) when one of its
    // type is registered already.
    static bool AddTheme(std::unique_ptr<CMenuTheme> theme);
    // The theme in use, or null before one is selected.
    static CMenuTheme* Current();
    // Makes the registered theme of type 8 current; returns the type of the
    // previous theme, or -1 when none was current. Returns -1 and changes
    // nothing when no such theme is registered.
    static int SelectMenuTheme();
    // Registers and selects the program's one theme when none is current:
    // what start-up does before any menu is drawn. Returns the current theme.
    static CMenuTheme& EnsureCurrent();

protected:
    int m_type;
    DWORD m_flags;
    COLORREF m_btn_face = 0;
    COLORREF m_btn_shadow = 0;
    COLORREF m_btn_highlight = 0;
    COLORREF m_btn_text = 0;
    COLORREF m_window_frame = 0;
};

class CMenuThemeXP : public CMenuTheme {
public:
    CMenuThemeXP(int type, DWORD flags) : CMenuTheme(type, flags) {
    }
};

class CMenuTheme2003 : public CMenuThemeXP {
public:
    CMenuTheme2003();
    void DrawItem(QPainter& painter, const SMenuItemPaint& item) const override;

private:
    void DrawPopupItem(QPainter& painter, const SMenuItemPaint& item) const;
    void DrawBarItem(QPainter& painter, const SMenuItemPaint& item) const;
};

// Writes `text` into `rect` the way menu-bar captions are written: 4 pixels
// inside the leading edge, centred vertically, "&&" as one "&", and "&"
// before a character underlining that character when `underline` is set.
void DrawMenuText(QPainter& painter, const QRect& rect, const QString& text, bool underline);

// The item's display text split at its first tab: caption and shortcut.
std::pair<QString, QString> SplitMenuText(const QString& text);
