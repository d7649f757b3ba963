/*
 * Derives the menu colours from the system colours and the application theme, builds the
 * background brush from them, and measures and paints menu items, grippers and bar corners. The
 * colour functions build on each other: MenuGradientColors mixes and snaps a base colour, from
 * which the brush, the bar colours and the item painting start. Themes live in one owning list
 * with a raw pointer to the current one, and EnsureCurrent fills both on first use. DrawItem takes
 * a popup path or a bar path; each paints background, selection and text in that order, so later
 * steps cover earlier ones.
 */
#include "framework/menu_theme.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/gui/glyph_drawing.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/theme_colors.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

// The platform answers the colour rules depend on. The program runs as if on
// a Windows 7 class system (class 8) with visual styles switched on but no
// style data to read, a true-colour screen and no high contrast: the same
// answers everywhere, so every derived colour is deterministic.
namespace {

// With these values the branches for classes 2 and 5, for high contrast and for 256 colours are
// not taken. Changing a constant switches the rule in each function that tests it, so measuring
// and drawing stay as they are while the colours move together.
constexpr int kWindowsClass = 8;
constexpr bool kVisualStyleActive = true;
constexpr bool kHighContrast = false;
constexpr int kScreenColors = 64000;

// Colours of the selection and the item frame.
constexpr COLORREF kSelectionFill = 0x6FC0FF;
constexpr COLORREF kCheckBoxPressed = 0x3E80FE;
// Red is the low byte: this is red 0x7D, green 0xA2, blue 0xCE, a soft blue, while the selection
// fill above is orange.
constexpr COLORREF kItemBorder = 0xCEA27D;
constexpr COLORREF kGrayedSelectionEnd = 0xC0C0C0;

bool ApplicationThemeIsDefault() {
    return CurrentTheme() == kThemeDefault;
}

// The channels are limited before they are narrowed to a byte; a plain cast would wrap 300 round
// to 44.
COLORREF ClampChannels(int red, int green, int blue) {
    auto clamp = [](int x) { return static_cast<BYTE>(std::clamp(x, 0, 255)); };
    return RGB(clamp(red), clamp(green), clamp(blue));
}

QColor ToQ(COLORREF color) {
    return QColorFromColorRef(color);
}

} // namespace

// ---- Colour rules -----------------------------------------------------------------

int MenuMulDiv(int a, int b, int c) noexcept {
    // Follows the Win32 MulDiv: a zero divisor gives -1, and the result is rounded to the nearest
    // integer.
    if (c == 0) {
        return -1;
    }
    // The product is taken in 64 bits, so it cannot overflow before the division.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Works on magnitudes and puts the sign back afterwards, so halves round away from zero both
    // ways: 7 * 5 / 10 gives 4, and -7 * 5 / 10 gives -4.
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Moves each channel `amount` 255ths of the way to white: 0 changes nothing, 255 gives white. A
// channel of 163 with amount 200 gains 72 and becomes 235.
COLORREF MenuLightenColor(int amount, COLORREF color) noexcept {
    auto lighten = [amount](int x) { return x + MenuMulDiv(255 - x, amount, 255); };
    return ClampChannels(lighten(GetRValue(color)), lighten(GetGValue(color)), lighten(GetBValue(color)));
}

// Scales each channel towards black by (255 - amount) / 255. Darkening white by 10 gives 245 in
// each channel, 0xF5F5F5.
COLORREF MenuDarkenColor(int amount, COLORREF color) noexcept {
    auto darken = [amount](int x) { return MenuMulDiv(x, 255 - amount, 255); };
    return ClampChannels(darken(GetRValue(color)), darken(GetGValue(color)), darken(GetBValue(color)));
}

COLORREF MenuBlendColors(COLORREF a, COLORREF b, int alpha) noexcept {
    // kDefaultColor is a marker rather than a colour to mix, so it is passed through unchanged.
    if (b == kDefaultColor) {
        return kDefaultColor;
    }
    // `alpha` is the weight of the second colour. The weights add up to 255 but the divisor is
    // 256, so results come out slightly low: blending 255 with 255 gives 254.
    auto blend = [alpha](int x, int y) { return (alpha * y + (255 - alpha) * x) / 256; };
    return ClampChannels(blend(GetRValue(a), GetRValue(b)), blend(GetGValue(a), GetGValue(b)),
                         blend(GetBValue(a), GetBValue(b)));
}

COLORREF MenuMixColors70(COLORREF a, COLORREF b) noexcept {
    // The two parts are rounded separately and can exceed a byte together: 255 with 255 gives 179
    // + 77 = 256, which the limit brings back to 255.
    auto mix = [](int x, int y) { return std::min(255, MenuMulDiv(7, x, 10) + MenuMulDiv(3, y, 10)); };
    return ClampChannels(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
                         mix(GetBValue(a), GetBValue(b)));
}

COLORREF MenuMixColors86(COLORREF a, COLORREF b) noexcept {
    auto mix = [](int x, int y) { return std::min(255, MenuMulDiv(86, x, 100) + MenuMulDiv(14, y, 100)); };
    return ClampChannels(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
                         mix(GetBValue(a), GetBValue(b)));
}

bool MenuIsLightColor(COLORREF color) noexcept {
    // The sum of the channels is compared with three times 128. The grey 0x808080 adds up to
    // exactly 384 and still counts as dark.
    return GetRValue(color) + GetGValue(color) + GetBValue(color) > 384;
}

COLORREF MenuShadowTextColor(COLORREF color) noexcept {
    const int red = MenuMulDiv(GetRValue(color), 7, 10);
    const int green = MenuMulDiv(GetGValue(color), 7, 10);
    // Blue is raised by 55 before it is scaled, which tints the shadow. It reaches at most (255 +
    // 55) * 7 / 10 = 217, so the mask changes nothing.
    const int blue = MenuMulDiv(GetBValue(color) + 55, 7, 10) & 0xFF;
    return ClampChannels(red, green, blue);
}

COLORREF MenuHighlightBlend() {
    if (kHighContrast) {
        return GetSysColor(COLOR_HIGHLIGHT);
    }
    if (kScreenColors <= 256) {
        return GetSysColor(COLOR_WINDOW);
    }
    // With visual styles on, the lightness of the highlight colour does not matter and the 70 to
    // 30 mix is used.
    if (kVisualStyleActive || !MenuIsLightColor(GetSysColor(COLOR_HIGHLIGHT))) {
        return MenuMixColors70(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_HIGHLIGHT));
    }
    return MenuMixColors86(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_HIGHLIGHT));
}

COLORREF MenuDefaultBackColor() {
    if (kWindowsClass == 2 || kWindowsClass == 5) {
        return GetSysColor(COLOR_MENU);
    }
    // A theme other than the default brings its own background, which replaces the system's button
    // face.
    if (!ApplicationThemeIsDefault()) {
        return ThemeColorByIndex(CLR_T_BACKGROUND);
    }
    return GetSysColor(COLOR_BTNFACE);
}

// Leaves the application theme out of account: the caller's colour wins, then the system menu
// colour. MenuBackColor ranks them the other way round.
COLORREF MenuBarColor(std::optional<COLORREF> background) {
    if (background) {
        return *background;
    }
    // Flat menus only count on class 7; this platform is class 8.
    return GetSysColor(COLOR_MENU);
}

COLORREF MenuBackColor(std::optional<COLORREF> background) {
    // A theme other than the default wins over the caller's colour; `background` counts only under
    // the default theme.
    if (!ApplicationThemeIsDefault()) {
        return MenuDefaultBackColor();
    }
    if (background) {
        return *background;
    }
    return MenuDefaultBackColor();
}

// Gives the two ends of the menu gradient. With `light` the first is the plain base and the second
// a paler one; without it the ends lie further apart, the first darkened and the second lightened
// more.
void MenuGradientColors(COLORREF& first, COLORREF& second, bool light) {
    if (kWindowsClass == 2 || kWindowsClass == 5) {
        first = second = GetSysColor(COLOR_MENU);
        return;
    }
    if (!ApplicationThemeIsDefault()) {
        // Both ends are the same, so whatever is graded between them comes out as one flat colour.
        first = second = ThemeColorByIndex(CLR_T_BACKGROUND);
        return;
    }
    if (!kVisualStyleActive) {
        first = GetSysColor(COLOR_BTNFACE);
        second = MenuBlendColors(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW), 220);
        return;
    }
    // The visual style has no "Window" data to read here, so the colours come
    // from the window and caption colours, snapped to the three known
    // schemes' hand-picked bases.
    const COLORREF edge = MenuDarkenColor(10, GetSysColor(COLOR_WINDOW));
    const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
    // With a white window the edge is 0xF5F5F5. A caption of 0xC0C0C0 then mixes to 172 + 58 = 230
    // in each channel, which is 0xE6E6E6 and snaps to 0xE5D7D7.
    first = MenuSnapGradientBase(MenuMixColors70(edge, caption));
    if (light) {
        second = MenuLightenColor(100, first);
        return;
    }
    // The second colour is taken from the base before the next line darkens it; in the other order
    // it would come out darker.
    second = MenuLightenColor(200, first);
    first = MenuDarkenColor(20, first);
}

COLORREF MenuSnapGradientBase(COLORREF mixed) noexcept {
    // Only an exact match snaps; a mix that is off by one in a channel is returned as it is. The
    // three results are also the cases of MenuBarColorsForBase, so the two switches have to change
    // together.
    switch (mixed) {
    case 0xF0C5AC:
        return 0xF5C2A3;
    case 0xE6E6E6:
        return 0xE5D7D7;
    case 0xCCDCD6:
        return 0xAADADA;
    default:
        return mixed;
    }
}

COLORREF MenuGradientBaseColor() {
    COLORREF first = 0;
    COLORREF second = 0;
    // The light variant leaves the first colour undarkened. The dark one would change it by 20,
    // and it would no longer match the bases in MenuBarColorsForBase.
    MenuGradientColors(first, second, /*light=*/true);
    return first;
}

void DrawGradient(QPainter& painter, const QRect& rect, COLORREF from, COLORREF to, bool horizontal,
                  bool /*true_color_only*/) {
    if (rect.isEmpty()) {
        return;
    }
    // GradientFill puts the colours on the outer edges of the rectangle.
    const QPointF start = rect.topLeft();
    // right() and bottom() name the last pixel inside, so one is added: pixels 0 to 9 are graded
    // from 0 to 10.
    const QPointF end = horizontal ? QPointF(rect.right() + 1, rect.top()) : QPointF(rect.left(), rect.bottom() + 1);
    QLinearGradient gradient(start, end);
    gradient.setColorAt(0, ToQ(from));
    gradient.setColorAt(1, ToQ(to));
    painter.fillRect(rect, gradient);
}

// ---- Background brush ---------------------------------------------------------------

std::optional<SMenuBrush> GetMenuBackgroundBrush() {
    // An empty result means there is no brush, and FillMenuBackground then paints the flat
    // MenuBackColor.
    if (!ApplicationThemeIsDefault()) {
        return std::nullopt;
    }
    CMenuTheme* theme = CMenuTheme::Current();
    // Before a theme has been selected the type of the 2003 theme is assumed, so a background
    // painted early matches the ones painted later.
    const int type = theme != nullptr ? theme->GetType() : CMenuTheme::kThemeType2003;
    SMenuBrush brush;
    switch (type) {
    case 8:
    case 9: {
        COLORREF first = 0;
        COLORREF second = 0;
        MenuGradientColors(first, second, /*light=*/true);
        if (kScreenColors >= 256 && !kHighContrast) {
            brush = {kMenuBrushGradient, first, second};
        } else {
            brush = {kMenuBrushSolid, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE)};
        }
        break;
    }
    case 2:
    case 3:
        brush = {kMenuBrushSolid, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE)};
        break;
    case 10:
    case 11: {
        COLORREF first = 0;
        COLORREF second = 0;
        MenuGradientColors(first, second, /*light=*/true);
        const bool solid = kScreenColors < 256 || kHighContrast;
        // Kind 10 is graded just as kMenuBrushGradient is: MenuBackgroundQBrush treats the two
        // alike.
        brush = {solid ? kMenuBrushSolid : 10, first, second};
        break;
    }
    default:
        return std::nullopt;
    }
    return brush;
}

QBrush MenuBackgroundQBrush(const QPoint& origin) {
    const std::optional<SMenuBrush> brush = GetMenuBackgroundBrush();
    if (!brush) {
        // A default QBrush has the style Qt::NoBrush, which callers test to choose a flat colour
        // instead.
        return QBrush();
    }
    if (brush->kind != kMenuBrushGradient && brush->kind != 10) {
        return QBrush(ToQ(brush->first));
    }
    // The pattern of the design is a bitmap as wide as all screens together,
    // graded over its first 700 pixels: a padded linear gradient is the same
    // picture without the tiling seam far to the right.
    QLinearGradient gradient(QPointF(origin), QPointF(origin.x() + kMenuBrushGradientLength, origin.y()));
    // Left of the origin the first colour goes on, and past the gradient's length the second one
    // does, so a wide window has no repeat.
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, ToQ(brush->first));
    gradient.setColorAt(1, ToQ(brush->second));
    return QBrush(gradient);
}

void FillMenuBackground(QPainter& painter, const QRect& rect, const QPoint& origin) {
    const QBrush brush = MenuBackgroundQBrush(origin);
    if (brush.style() == Qt::NoBrush) {
        painter.fillRect(rect, ToQ(MenuBackColor()));
        return;
    }
    painter.fillRect(rect, brush);
}

QFont MenuSystemFont() {
    return UiFontByIndex(kUiFontMenu);
}

std::pair<QString, QString> SplitMenuText(const QString& text) {
    // Splits at the first tab: "Open\tCtrl+O" gives "Open" and "Ctrl+O". A further tab would stay
    // in the second part, and text without a tab gives an empty shortcut.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) {
        return {text, QString()};
    }
    return {text.left(tab), text.mid(tab + 1)};
}

void DrawMenuText(QPainter& painter, const QRect& rect, const QString& text, bool underline) {
    const QFontMetrics metrics(painter.font());
    // Centres the line by its font height: in a rectangle from 0 to 18 with a font 15 high, the
    // top is (0 + 18 + 1 - 15) / 2 = 2.
    const int top = (rect.top() + rect.bottom() + 1 - metrics.height()) / 2;
    const int baseline = top + metrics.ascent();
    int x = rect.left() + 4;
    painter.save();
    // Intersecting keeps the clip the caller has set; replacing it could paint outside the region
    // being updated.
    painter.setClipRect(rect, Qt::IntersectClip);
    QString run;
    // Draws the text collected so far and moves x behind it. It has to run before an underline is
    // drawn, so that x stands at the marked letter.
    auto flush = [&] {
        if (run.isEmpty()) {
            return;
        }
        painter.drawText(QPoint(x, baseline), run);
        x += metrics.horizontalAdvance(run);
        run.clear();
    };
    for (qsizetype pos = 0; pos < text.size(); ++pos) {
        const QChar ch = text.at(pos);
        if (ch != QLatin1Char('&')) {
            run += ch;
            continue;
        }
        // A doubled ampersand stands for a literal one, and its second character is skipped: "Save
        // && E&xit" is drawn as "Save & Exit" with the x underlined.
        if (pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('&')) {
            run += ch;
            ++pos;
            continue;
        }
        flush();
        // The marked letter itself joins the next run. An ampersand at the end of the text marks
        // nothing and is simply dropped.
        if (underline && pos + 1 < text.size()) {
            const int width = metrics.horizontalAdvance(text.at(pos + 1));
            painter.fillRect(QRect(x, baseline + 1, width, 1), painter.pen().color());
        }
    }
    flush();
    painter.restore();
}

// ---- Theme list --------------------------------------------------------------------------

namespace {

std::vector<std::unique_ptr<CMenuTheme>>& ThemeList() {
    static std::vector<std::unique_ptr<CMenuTheme>> themes;
    return themes;
}

// Borrowed from ThemeList. It stays valid when the vector grows, as the owning pointers move but
// the themes do not.
CMenuTheme* g_current_theme = nullptr;

} // namespace

CMenuTheme::CMenuTheme(int type, DWORD flags) : m_type(type), m_flags(flags) {
    UpdateSysColors();
}

// The members are copies taken at construction and on each call, so after a change of the system
// colours they keep the old values until this runs again.
void CMenuTheme::UpdateSysColors() {
    m_btn_face = GetSysColor(COLOR_BTNFACE);
    m_btn_shadow = GetSysColor(COLOR_BTNSHADOW);
    m_btn_highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_btn_text = GetSysColor(COLOR_BTNTEXT);
    m_window_frame = GetSysColor(COLOR_WINDOWFRAME);
}

// Keeps at most one theme of each type. A refused theme is destroyed on return, since the
// parameter owns it, so the caller must not hold on to a pointer to it. The argument must not be
// null, because its type is compared with the listed ones.
bool CMenuTheme::AddTheme(std::unique_ptr<CMenuTheme> theme) {
    auto& themes = ThemeList();
    for (const auto& existing : themes) {
        if (existing == theme || existing->GetType() == theme->GetType()) {
            return false;
        }
    }
    themes.push_back(std::move(theme));
    return true;
}

CMenuTheme* CMenuTheme::Current() {
    return g_current_theme;
}

// Makes the registered 2003 theme current and returns the type that was current before. The result
// is -1 both when there was none and when no 2003 theme is registered; in the second case the
// current theme is left as it was.
int CMenuTheme::SelectMenuTheme() {
    for (const auto& theme : ThemeList()) {
        if (theme->GetType() != kThemeType2003) {
            continue;
        }
        const int previous = g_current_theme != nullptr ? g_current_theme->GetType() : -1;
        g_current_theme = theme.get();
        return previous;
    }
    return -1;
}

CMenuTheme& CMenuTheme::EnsureCurrent() {
    if (g_current_theme == nullptr) {
        // The result can be ignored: a refusal means a theme of this type is already listed, and
        // SelectMenuTheme finds that one.
        AddTheme(std::make_unique<CMenuTheme2003>());
        SelectMenuTheme();
    }
    return *g_current_theme;
}

// ---- Measuring -------------------------------------------------------------------------------

QSize CMenuTheme::MeasureItem(const SMenuItemPaint& item) const {
    // A separator has a fixed size, whatever its text or the font.
    if ((item.flags & MF_SEPARATOR) != 0) {
        return {3, 3};
    }
    QString text = item.text;
    // The tab stands for the gap between caption and shortcut, and three letters give it a width
    // that follows the font.
    text.replace(QLatin1Char('\t'), QStringLiteral("nnn"));
    const QFontMetrics metrics(MenuSystemFont());
    const int cx = metrics.horizontalAdvance(text);
    const int cy = metrics.height();
    int width = 0;
    int height = 0;
    if (item.on_bar) {
        // The ampersand was measured as a character although it is not drawn, so a fixed 6 pixels
        // are taken off for it.
        width = cx - (text.contains(QLatin1Char('&')) ? 6 : 0);
        height = std::max(SM_CYMENU_VALUE, item.icon_height + 2);
    } else {
        const bool popup = (item.flags & MF_POPUP) != 0;
        width = cx + 6 + item.icon_width + (popup ? SM_CYMENU_VALUE : SM_CYMENU_VALUE / 2);
        // With an icon 16 high the row is 23 pixels, unless the system menu height is above 24, in
        // which case that height is used.
        height = SM_CYMENU_VALUE > item.icon_height + 8 ? SM_CYMENU_VALUE : item.icon_height + 7;
    }
    // A font taller than the row makes the item grow, so that the text is not cut off.
    return {width, std::max(height, cy)};
}

// ---- Bar decoration -------------------------------------------------------------------------

SMenuBarColors MenuBarColorsForBase(COLORREF base) noexcept {
    // The cases are the three bases MenuSnapGradientBase produces, with fixed shades. Any other
    // base gets shades computed from it, listed in the same member order.
    switch (base) {
    case 0xAADADA:
        return {0xDEF7F4, 0xACDED1, 0x91C6B7, 0x588060};
    case 0xE5D7D7:
        return {0xFAF4F3, 0xECE2E1, 0xB59799, 0x947C7C};
    case 0xF5C2A3:
        return {0xFEECDD, 0xF9DBC4, 0xE2A981, 0x9C613B};
    default:
        return {MenuLightenColor(140, base), MenuLightenColor(115, base), MenuDarkenColor(40, base),
                MenuDarkenColor(110, base)};
    }
}

SMenuBarColors CMenuTheme::GetBarColors() const {
    SMenuBarColors colors;
    if (kVisualStyleActive) {
        // The light base goes in undarkened, so the fixed shades are found for the known schemes.
        return MenuBarColorsForBase(MenuGradientBaseColor());
    }
    COLORREF first = 0;
    COLORREF second = 0;
    MenuGradientColors(first, second, /*light=*/false);
    colors.light = second;
    colors.dark = first;
    colors.middle = MenuBlendColors(first, second, 100);
    colors.darkest = MenuDarkenColor(50, first);
    return colors;
}

void CMenuTheme::DrawGripper(QPainter& painter, const QRect& rect, const QMargins& borders, DWORD bar_style) const {
    // A floating bar has no gripper, nor has one without the style bit.
    if ((bar_style & CBRS_GRIPPER) == 0 || (bar_style & CBRS_FLOATING) != 0) {
        return;
    }
    const QColor window = QSysColor(COLOR_WINDOW);
    if (m_type >= 8 && m_type <= 11) {
        const QColor dark = ToQ(GetBarColors().darkest);
        // Each dot is two overlapping squares, the window-coloured one first and one pixel lower
        // right, so that an L-shaped light edge stays visible beside the dark one.
        auto dot = [&](int x, int y) {
            painter.fillRect(QRect(x + 1, y + 1, 2, 2), window);
            painter.fillRect(QRect(x, y, 2, 2), dark);
        };
        if ((bar_style & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0) {
            // Positions count from the borders and not from the rectangle's corner, so the
            // rectangle is expected to start at 0, 0. With no borders and a height of 30 this
            // gives five dots, at y 5, 9, 13, 17 and 21.
            for (int k = 0; borders.top() + 4 + 4 * k < rect.height() - borders.top() - borders.bottom() - 8; ++k) {
                dot(borders.left() + 4, borders.top() + 5 + 4 * k);
            }
            return;
        }
        for (int k = 0; borders.left() + 4 + 4 * k < rect.width() - borders.left() - borders.right() - 4; ++k) {
            dot(borders.left() + 4 + 4 * k, borders.left() + 4);
        }
        return;
    }
    // The older theme kinds are never registered; a plain raised bar stands
    // for all of them.
    const bool horizontal = (bar_style & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0;
    const QRect grip = horizontal ? QRect(borders.left() + 2, borders.top() + 2, 3, rect.height() - borders.top() - 4)
                                  : QRect(borders.left() + 2, borders.top() + 2, rect.width() - borders.left() - 4, 3);
    // The three fills shrink in turn: of the grip's 3 pixels across, the first stays highlight,
    // the middle one face and the last one shadow, which looks raised.
    painter.fillRect(grip, QSysColor(COLOR_BTNSHADOW));
    painter.fillRect(grip.adjusted(0, 0, -1, -1), QSysColor(COLOR_BTNHIGHLIGHT));
    painter.fillRect(grip.adjusted(1, 1, -1, -1), QSysColor(COLOR_BTNFACE));
}

void CMenuTheme::DrawBarCorners(QPainter& painter, const QRect& rect, DWORD bar_style) const {
    if ((bar_style & CBRS_GRIPPER) == 0 || (bar_style & CBRS_FLOATING) != 0 || m_type < 6 || m_type > 11) {
        return;
    }
    // The corners take the colour of the surrounding background, so that the bar seems to end
    // before them.
    const QColor color = (m_type == 6 || m_type == 7) ? QSysColor(COLOR_3DLIGHT) : ToQ(MenuGradientBaseColor());
    painter.save();
    painter.setPen(color);
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.right();
    const int bottom = rect.bottom();
    // Three pixels at each corner turn the square edge into a rounded one. right() and bottom()
    // are the last pixels inside, so the points stay within the rectangle.
    const QPoint corners[] = {
        {left, top},        {left + 1, top},  {left, top + 1},     {right, top},
        {right - 1, top},   {right, top + 1}, {left, bottom},      {left + 1, bottom},
        {left, bottom - 1}, {right, bottom},  {right - 1, bottom}, {right, bottom - 1},
    };
    painter.drawPoints(corners, static_cast<int>(std::size(corners)));
    painter.restore();
}

// ---- The 2003 theme ------------------------------------------------------------------------------

CMenuTheme2003::CMenuTheme2003() : CMenuThemeXP(kThemeType2003, /*flags=*/1) {
}

namespace {

// e of the drawing rules: the pale base of item backgrounds.
COLORREF ItemBaseColor() {
    // The base has to stand out from the theme's background, so a light theme darkens it a little
    // and a dark theme lightens it. With a white window the default theme gives 0xF5F5F5.
    switch (CurrentTheme()) {
    case kThemeLight:
        return MenuDarkenColor(16, ThemeColorByIndex(CLR_T_BACKGROUND));
    case kThemeDark:
        return MenuLightenColor(64, ThemeColorByIndex(CLR_T_BACKGROUND));
    default:
        return MenuDarkenColor(10, GetSysColor(COLOR_WINDOW));
    }
}

COLORREF ItemTextColor() {
    return ApplicationThemeIsDefault() ? GetSysColor(COLOR_MENUTEXT) : ThemeColorByIndex(CLR_T_TEXT);
}

bool IsGrayed(const SMenuItemPaint& item) {
    // Either source is enough: callers may mark a disabled item in the draw state or in the menu
    // flags.
    return (item.state & (ODS_GRAYED | ODS_DISABLED)) != 0 || (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
}

void FrameRect(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.save();
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // The pen adds a pixel to the width and height, so one is taken off to keep the frame inside
    // the rectangle.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace

void CMenuTheme2003::DrawItem(QPainter& painter, const SMenuItemPaint& item) const {
    // Saving here lets both paths change font and pen freely, and covers the early return for
    // separators as well.
    painter.save();
    if (item.on_bar) {
        DrawBarItem(painter, item);
    } else {
        DrawPopupItem(painter, item);
    }
    painter.restore();
}

// Paints the row from back to front: icon column and background, then a separator or the
// selection, then check box and icon, then the text. The order matters, as the selection fill
// covers the icon column too.
void CMenuTheme2003::DrawPopupItem(QPainter& painter, const SMenuItemPaint& item) const {
    const COLORREF base = ItemBaseColor();
    const COLORREF back = MenuMixColors86(base, MenuBarColor());
    const COLORREF column_color = MenuGradientBaseColor();
    const bool grayed = IsGrayed(item);
    const bool right_to_left = (item.flags & MFT_RIGHTORDER) != 0;
    // An inactive item counts as selected for its icon and check box, but the highlight further
    // down leaves it out.
    const bool selected = (item.state & (ODS_SELECTED | ODS_HOTLIGHT | ODS_INACTIVE)) != 0;
    const QColor border =
        grayed ? QSysColor(COLOR_GRAYTEXT) : (kHighContrast ? QSysColor(COLOR_BTNTEXT) : ToQ(kItemBorder));

    const QRect& rect = item.rect;
    // The column is 8 pixels wider than the icon. In a row from 0 to 199 with icons of 16 it
    // covers 0 to 23 and the text 28 to 184; from right to left the column covers 176 to 199 and
    // the text 15 to 171.
    const int column_width = item.icon_width + 8;
    QRect column = rect;
    QRect text_rect = rect;
    if (right_to_left) {
        column.setLeft(rect.right() + 1 - column_width);
        text_rect.setRight(column.left() - 1 - 4);
        text_rect.setLeft(rect.left() + 15);
    } else {
        column.setWidth(column_width);
        text_rect.setLeft(column.right() + 1 + 4);
        text_rect.setRight(rect.right() - 15);
    }
    if (right_to_left) {
        // The gradient is mirrored with the column, so its strong colour lies next to the text in
        // both directions.
        DrawGradient(painter, column, column_color, back, /*horizontal=*/true);
        painter.fillRect(QRect(rect.left(), rect.top(), column.left() - rect.left(), rect.height()), ToQ(back));
    } else {
        DrawGradient(painter, column, back, column_color, /*horizontal=*/true);
        painter.fillRect(QRect(column.right() + 1, rect.top(), rect.right() - column.right(), rect.height()),
                         ToQ(back));
    }

    if ((item.flags & MF_SEPARATOR) != 0) {
        const int y = (text_rect.top() + text_rect.bottom() + 1) / 2;
        // The line starts at the text and runs to the far edge, leaving the icon column unbroken.
        // Returning here means a separator never shows a selection.
        const int from = right_to_left ? rect.left() : text_rect.left();
        const int to = right_to_left ? text_rect.right() : rect.right();
        painter.fillRect(QRect(from, y, to - from + 1, 1), QSysColor(COLOR_GRAYTEXT));
        return;
    }

    if (selected && (item.state & ODS_INACTIVE) == 0) {
        const QRect inner = rect.adjusted(1, 1, -1, -1);
        if (grayed) {
            DrawGradient(painter, inner, base, kGrayedSelectionEnd, /*horizontal=*/false, /*true_color_only=*/true);
        } else {
            painter.fillRect(inner, ToQ(kSelectionFill));
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect).adjusted(0, 0, -1, -1), 2.5, 2.5);
        painter.restore();
    }

    // The check box of a checked item: the column less one pixel at the top,
    // the bottom and the outer side and two pixels at the inner side.
    const bool checked = (item.state & ODS_CHECKED) != 0;
    const QRect box = right_to_left ? column.adjusted(2, 1, -1, -1) : column.adjusted(1, 1, -2, -1);
    auto draw_check_box = [&] {
        // On a selected row the box takes the pressed colour, because kSelectionFill would vanish
        // in the row's own fill.
        const COLORREF fill = kVisualStyleActive ? (selected ? kCheckBoxPressed : kSelectionFill)
                                                 : MenuMixColors86(MenuHighlightBlend(), GetSysColor(COLOR_HIGHLIGHT));
        painter.fillRect(box, ToQ(fill));
        FrameRect(painter, box, border);
    };
    if (!item.icon.isNull()) {
        if (checked) {
            // The box goes first, so that the icon is drawn on top of it.
            draw_check_box();
        }
        QIcon::Mode mode = QIcon::Normal;
        if ((item.state & ODS_DISABLED) != 0 || grayed) {
            mode = QIcon::Disabled;
        } else if (!selected && item.faded_icons) {
            // The faded image of an unselected item is requested with the Selected mode, while a
            // selected item asks for Normal: the reverse of how Qt usually uses these modes.
            mode = QIcon::Selected;
        }
        const QSize image_size(item.icon_width, item.icon_height);
        const QPixmap pixmap = item.icon.pixmap(image_size, 1.0, mode);
        // The pixmap can be smaller than requested and is then centred: 12 pixels wide in a space
        // of 16, it starts 2 pixels further in.
        const int image_width = std::min(pixmap.width(), item.icon_width);
        const int x = column.left() + 3 + (item.icon_width - image_width) / 2;
        const int y = rect.top() + (rect.height() - pixmap.height()) / 2;
        painter.drawPixmap(x, y, pixmap);
    } else if (checked) {
        draw_check_box();
        const QColor glyph_color = grayed ? QSysColor(COLOR_GRAYTEXT) : QSysColor(COLOR_MENUTEXT);
        QRect glyph_box = column.adjusted(-2, 0, 2, 0);
        // setTop moves the top edge and so changes the height, which is why setHeight has to come
        // after it. With icons of 16 in a row of 23 the box starts 1 pixel down, is 20 high, and
        // leaves 16 for the glyph.
        glyph_box.setTop(rect.top() + (rect.height() - (item.icon_height + 4)) / 2);
        glyph_box.setHeight(item.icon_height + 4);
        const EMarlettGlyph glyph = (item.flags & MFT_RADIOCHECK) != 0 ? EMarlettGlyph::Bullet : EMarlettGlyph::Check;
        DrawMarlettGlyph(painter, glyph, glyph_box.adjusted(2, 2, -2, -2), glyph_color);
    }

    const auto [caption, shortcut] = SplitMenuText(item.text);
    painter.setFont(MenuSystemFont());
    const QColor text_color = grayed
                                  ? QSysColor(COLOR_GRAYTEXT)
                                  : (kHighContrast && !selected ? QSysColor(COLOR_WINDOWTEXT) : ToQ(ItemTextColor()));
    painter.setPen(text_color);
    // Qt handles the ampersand here, so a popup shows its mnemonics whatever `show_mnemonics`
    // says. The shortcut is drawn without that flag, and an ampersand in it appears as a
    // character.
    const int caption_flags =
        Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic | (right_to_left ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(text_rect, caption_flags, caption);
    if (!shortcut.isEmpty()) {
        const int shortcut_flags =
            Qt::TextSingleLine | Qt::AlignVCenter | (right_to_left ? Qt::AlignLeft : Qt::AlignRight);
        painter.drawText(text_rect, shortcut_flags, shortcut);
    }
}

void CMenuTheme2003::DrawBarItem(QPainter& painter, const SMenuItemPaint& item) const {
    // A copy, because the two cases below rewrite the state while the item itself stays constant.
    UINT state = item.state;
    const bool has_popup = (item.flags & MF_POPUP) != 0;
    if (!has_popup && (state & kBarItemPressed) != 0) {
        // An item without a popup has nothing to hold open, so a press shows the hot look instead
        // of the pressed one.
        state &= ~(kBarItemPressed | ODS_SELECTED);
        state |= ODS_HOTLIGHT;
    } else if ((state & ODS_SELECTED) != 0 && (state & kBarItemPressed) == 0 && !item.menu_has_open_popup) {
        // Selected while no popup is open means the mouse or keyboard is merely on the item, so it
        // is shown as hot. BarItemPaint sets the pressed bit together with the open popup, which
        // keeps the pressed look.
        state &= ~ODS_SELECTED;
        state |= ODS_HOTLIGHT;
    }
    const bool grayed = IsGrayed(item);
    const bool hot = (state & ODS_HOTLIGHT) != 0;
    const bool inactive = (state & ODS_INACTIVE) != 0;
    const bool selected = (state & (ODS_SELECTED | ODS_HOTLIGHT | ODS_INACTIVE)) != 0;
    const COLORREF back = MenuGradientBaseColor();

    QRect selection = item.rect;
    if ((state & kBarItemVertical) != 0) {
        selection.setBottom(selection.bottom() - 4);
    } else {
        selection.setRight(selection.right() - 4);
    }

    QColor border = grayed ? QSysColor(COLOR_GRAYTEXT) : (kHighContrast ? QSysColor(COLOR_BTNTEXT) : ToQ(kItemBorder));
    // What is left here is an item with its popup open: it gets a border at about half the
    // brightness of the menu background, while a hot item keeps kItemBorder.
    if (selected && !inactive && !hot && !grayed) {
        border = kHighContrast ? QSysColor(COLOR_BTNTEXT) : ToQ(MenuDarkenColor(128, MenuBackColor()));
    }

    // The bar's own background under the whole item: a selected item leaves
    // 4 pixels of it at its far side, which nothing else paints here.
    const QBrush brush = MenuBackgroundQBrush(item.brush_origin);
    // The brush starts at the frame's corner, not at the item, so the gradient passes under the
    // item without a step.
    if (ApplicationThemeIsDefault() && brush.style() != Qt::NoBrush) {
        painter.fillRect(item.rect, brush);
    } else {
        painter.fillRect(item.rect, ToQ(back));
    }
    if (selected) {
        // An inactive item keeps just this plain fill; the selection colour and the frame are for
        // active ones.
        painter.fillRect(selection, ToQ(back));
        if (!inactive) {
            painter.fillRect(selection, ToQ(kScreenColors <= 256 ? ItemBaseColor() : kSelectionFill));
            FrameRect(painter, selection, border);
        }
    }

    painter.setFont(MenuSystemFont());
    painter.setPen((grayed || inactive) ? QSysColor(COLOR_GRAYTEXT) : ToQ(ItemTextColor()));
    const auto [caption, shortcut] = SplitMenuText(item.text);
    (void)shortcut;
    // The text is laid out in the selection, not the whole item, so it is clipped before the 4
    // free pixels. ODS_NOACCEL hides the underline even where the bar would show it.
    DrawMenuText(painter, selection, caption, item.show_mnemonics && (state & ODS_NOACCEL) == 0);
}
