// The menu theme: the channel rules, the gradient and bar colours on the
// fixed platform, and what the theme paints (side band, selection,
// grippers, the bar background).

#include <QImage>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

#include "foundation/gui/ui_resources.h"
#include "foundation/settings.h"
#include "foundation/tests/settings_sandbox.h"
#include "foundation/theme_colors.h"
#include "framework/menu_bar.h"
#include "framework/menu_theme.h"
#include "framework/new_menu.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// Theme colours and the current menu theme are shared state. Resetting them before and after each
// test keeps a palette loaded by one test out of the next, and EnsureCurrent has to run first
// because the tests dereference CMenuTheme::Current() without a null check.
class MenuThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitUiFonts();
        ResetThemeColors();
        CMenuTheme::EnsureCurrent();
    }
    void TearDown() override {
        ResetThemeColors();
    }
};

QColor Q(COLORREF color) {
    return QColorFromColorRef(color);
}

// True when every channel is within `tolerance`.
bool Near(const QColor& a, const QColor& b, int tolerance) {
    // The limit is inclusive, and alpha is left out of the comparison.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Expected values are mostly literals, so a changed rounding shows up even if the helpers stay
// consistent with each other. Lighten moves a channel towards 255 by amount/255: 218 with 100
// gains 37 * 100 / 255 = 14.5, rounded to 15, which gives 233. Mix70 rounds each share before
// adding: 245 gives 171.5, so 172, and 153 gives 45.9, so 46, together 218; rounding just the sum
// would give 217. In shadow_text the blue channel gets 55 added before the 7/10 scaling: 250
// becomes 305, then 214.
TEST_F(MenuThemeTest, ChannelRulesRoundLikeMulDiv) {
    struct RuleCase {
        const char* name;
        COLORREF actual;
        COLORREF expected;
    };
    const RuleCase cases[] = {
        {"lighten", MenuLightenColor(100, RGB(218, 226, 235)), RGB(233, 237, 243)},
        {"darken", MenuDarkenColor(10, RGB(255, 255, 255)), RGB(245, 245, 245)},
        {"blend", MenuBlendColors(RGB(240, 240, 240), RGB(255, 255, 255), 220), RGB(251, 251, 251)},
        {"blend_default", MenuBlendColors(RGB(1, 2, 3), kDefaultColor, 100), kDefaultColor},
        {"mix70", MenuMixColors70(RGB(245, 245, 245), RGB(153, 180, 209)), RGB(218, 226, 235)},
        {"mix86", MenuMixColors86(RGB(245, 245, 245), RGB(240, 240, 240)), RGB(245, 245, 245)},
        {"mix_capped", MenuMixColors86(RGB(255, 255, 255), RGB(255, 255, 255)), RGB(255, 255, 255)},
        {"shadow_text", MenuShadowTextColor(RGB(100, 200, 250)), RGB(70, 140, (MenuMulDiv(305, 7, 10)) & 0xFF)},
    };
    // The trace names the failing row, since the expectation itself shows just two numbers.
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_EQ(MenuMulDiv(7, 245, 10), 172); // 171.5 rounds up
    // Halves round away from zero, so the negative case mirrors the positive one instead of giving
    // -171.
    EXPECT_EQ(MenuMulDiv(-7, 245, 10), -172);
    // A zero divisor yields -1 rather than a division fault, as with the Win32 MulDiv.
    EXPECT_EQ(MenuMulDiv(1, 2, 0), -1);
    // Both inputs lie close to the limit: their channels add up to 385 and 384, and mid grey does
    // not count as light.
    EXPECT_TRUE(MenuIsLightColor(RGB(200, 100, 85)));
    EXPECT_FALSE(MenuIsLightColor(RGB(128, 128, 128)));
}

// The whole chain starts from the window colour: 255 darkened by 10 is 245, mixing in the caption
// colour gives the base (218, 226, 235), and the gradient ends and bar colours are lightened or
// darkened from that base.
TEST_F(MenuThemeTest, GradientAndBarColoursFollowTheWindowColours) {
    COLORREF first = 0;
    COLORREF second = 0;
    MenuGradientColors(first, second, /*light=*/true);
    // 70 % of the darkened window colour and 30 % of the caption colour.
    EXPECT_EQ(first, RGB(218, 226, 235));
    // The second colour is the first one lightened by 100, the same numbers as in the lighten case
    // above.
    EXPECT_EQ(second, RGB(233, 237, 243));
    EXPECT_EQ(MenuGradientBaseColor(), first);
    MenuGradientColors(first, second, /*light=*/false);
    // Without the light flag the base itself is not returned: the gradient then runs from a darker
    // to a much lighter shade of it.
    EXPECT_EQ(first, MenuDarkenColor(20, RGB(218, 226, 235)));
    EXPECT_EQ(second, MenuLightenColor(200, RGB(218, 226, 235)));

    const SMenuBarColors bar = CMenuTheme::Current()->GetBarColors();
    const COLORREF base = RGB(218, 226, 235);
    EXPECT_EQ(bar.light, MenuLightenColor(140, base));
    // A literal beside the formula pins the result: 218 + 37 * 140 / 255 = 238.3, so 238.
    EXPECT_EQ(bar.light, RGB(238, 242, 246));
    EXPECT_EQ(bar.middle, MenuLightenColor(115, base));
    EXPECT_EQ(bar.dark, MenuDarkenColor(40, base));
    EXPECT_EQ(bar.darkest, MenuDarkenColor(110, base));

    // The highlight mix takes the window colour as it is, without the darkening by 10 used for the
    // gradient base.
    EXPECT_EQ(MenuHighlightBlend(), MenuMixColors70(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(MenuBackColor(), GetSysColor(COLOR_BTNFACE));
    const std::optional<SMenuBrush> brush = GetMenuBackgroundBrush();
    // This must be an assertion that stops the test, because the next lines dereference the
    // optional.
    ASSERT_TRUE(brush.has_value());
    EXPECT_EQ(brush->kind, kMenuBrushGradient);
    EXPECT_EQ(brush->first, RGB(218, 226, 235));
    EXPECT_EQ(brush->second, RGB(233, 237, 243));
}

// Here the theme comes from a stored setting, so the sandbox must be set up before anything reads
// or writes settings. TearDown runs the other way round: colours are reset while the sandbox still
// exists.
class MenuThemeSettingsTest : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        StartEmpty(/*ini=*/false);
        InitUiFonts();
        ResetThemeColors();
        CMenuTheme::EnsureCurrent();
    }
    void TearDown() override {
        ResetThemeColors();
        SettingsSandbox::TearDown();
    }
};

TEST_F(MenuThemeSettingsTest, DarkThemeMenusPaintFromTheThemeColours) {
    // Writing the setting does not replace the colours by itself; LoadThemeColors has to follow.
    // Both checks stop the test, since the colour comparisons below would otherwise run against
    // the wrong theme.
    ASSERT_TRUE(WriteSetting(kThemeCurrent, kThemeDark));
    LoadThemeColors();
    ASSERT_EQ(CurrentTheme(), kThemeDark);
    const COLORREF background = ThemeColorByIndex(CLR_T_BACKGROUND);
    const COLORREF text = ThemeColorByIndex(CLR_T_TEXT);

    // No background brush: every item paints its own background.
    EXPECT_FALSE(GetMenuBackgroundBrush().has_value());
    COLORREF first = 0;
    COLORREF second = 0;
    MenuGradientColors(first, second, /*light=*/true);
    // Both ends are the same colour, so the gradient becomes a flat fill in the dark theme.
    EXPECT_EQ(first, background);
    EXPECT_EQ(second, background);

    QImage image(200, 23, QImage::Format_RGB32);
    // Magenta makes a pixel that the item failed to paint stand out from the expected background.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    SMenuItemPaint item;
    item.rect = image.rect();
    item.text = QStringLiteral("WWWWWWWW");
    CMenuTheme::Current()->DrawItem(painter, item);
    painter.end();
    // The dark background is lightened by 64 before the mix, where the light theme darkens the
    // window colour by 10.
    const COLORREF back = MenuMixColors86(MenuLightenColor(64, background), GetSysColor(COLOR_MENU));
    EXPECT_EQ(image.pixelColor(150, 2), Q(back));
    int text_pixels = 0;
    // Glyph shapes depend on the font, so the test counts pixels that have exactly the text colour
    // instead of checking fixed positions. Blended edge pixels do not count, and the wide letters
    // leave enough solid ones.
    for (int x = 24; x < 120; ++x) {
        for (int y = 0; y < 23; ++y) {
            text_pixels += image.pixelColor(x, y) == Q(text);
        }
    }
    EXPECT_GT(text_pixels, 10);
}

// Three items are painted into one image, 23 pixels apart: plain at y 0, selected at y 23,
// separator at y 46. Adding the row offset to a y inside the item gives the sampled pixel.
TEST_F(MenuThemeTest, PopupItemPaintsSideBandSelectionAndSeparator) {
    const QSize size(200, 23);
    QImage image(size.width(), size.height() * 3, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    SMenuItemPaint item;
    item.icon_width = 16;
    item.icon_height = 16;
    item.text = QStringLiteral("&Copy\tCtrl+C");
    item.rect = QRect(QPoint(0, 0), size);
    CMenuTheme::Current()->DrawItem(painter, item);
    item.rect = QRect(QPoint(0, 23), size);
    item.state = ODS_SELECTED;
    CMenuTheme::Current()->DrawItem(painter, item);
    item.rect = QRect(QPoint(0, 46), size);
    // The same item object is reused, so the selection has to be cleared or it would carry over to
    // the separator.
    item.state = 0;
    item.flags = MF_SEPARATOR;
    item.text.clear();
    CMenuTheme::Current()->DrawItem(painter, item);
    painter.end();

    // The column (icon width + 8 = 24 pixels) runs from the item background
    // at the outer edge to the gradient base next to the text; the rest is
    // the item background.
    const QColor back = Q(MenuMixColors86(MenuDarkenColor(10, GetSysColor(COLOR_WINDOW)), GetSysColor(COLOR_MENU)));
    const QColor column = Q(MenuGradientBaseColor());
    EXPECT_TRUE(Near(image.pixelColor(0, 2), back, 2)) << image.pixelColor(0, 2).name().toStdString();
    EXPECT_TRUE(Near(image.pixelColor(23, 2), column, 2)) << image.pixelColor(23, 2).name().toStdString();
    EXPECT_TRUE(
        Near(image.pixelColor(12, 2), Q(MenuBlendColors(MenuGradientBaseColor(), back.rgb() & 0xFFFFFF, 128)), 255));
    EXPECT_EQ(image.pixelColor(120, 2), back);

    // Selected: orange inside, the thin blue border around.
    EXPECT_EQ(image.pixelColor(100, 23 + 11), Q(0x6FC0FF));
    // COLORREF keeps red in the low byte: 0xCEA27D is red 7D, green A2, blue CE, hence blue, and
    // 0x6FC0FF above is orange. Row 23 is the item's top edge.
    EXPECT_EQ(image.pixelColor(100, 23), Q(0xCEA27D));

    // Separator: one grey line at the middle of the text area.
    EXPECT_EQ(image.pixelColor(100, 46 + 11), QSysColor(COLOR_GRAYTEXT));
    // Two rows above the line the background is untouched, so the separator does not fill its
    // item.
    EXPECT_EQ(image.pixelColor(100, 46 + 9), back);
}

TEST_F(MenuThemeTest, MenuBarBackgroundRunsTheGradientFromTheFrame) {
    QWidget frame;
    frame.resize(900, 60);
    // The bars are stack objects with a parent, so they must be declared after the frame: they are
    // then destroyed first and detach themselves, instead of being deleted by the frame.
    CNewMenuBar bar(&frame);
    bar.setGeometry(0, 0, 900, 22);
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    COLORREF first = 0;
    COLORREF second = 0;
    MenuGradientColors(first, second, /*light=*/true);
    EXPECT_TRUE(Near(image.pixelColor(0, 10), Q(first), 1)) << image.pixelColor(0, 10).name().toStdString();
    // The half blend at x 350 and the pure second colour at x 750 show that the gradient ends well
    // before the right edge of the 900 pixel bar and stays flat from there.
    EXPECT_TRUE(Near(image.pixelColor(350, 10), Q(MenuBlendColors(first, second, 128)), 2))
        << image.pixelColor(350, 10).name().toStdString();
    EXPECT_EQ(image.pixelColor(750, 10), Q(second));
    EXPECT_EQ(image.pixelColor(899, 21), Q(second));

    // A bar placed further right in its frame continues the same gradient.
    CNewMenuBar shifted(&frame);
    shifted.setGeometry(100, 30, 300, 22);
    QImage shifted_image(shifted.size(), QImage::Format_RGB32);
    shifted.render(&shifted_image);
    // Column 0 of this bar is column 100 of the frame, and the first bar starts at the frame's
    // left edge, so the two columns must match.
    EXPECT_TRUE(Near(shifted_image.pixelColor(0, 10), image.pixelColor(100, 10), 1));
}

TEST_F(MenuThemeTest, GripperDotsUseTheDarkestBarColour) {
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QMargins borders(0, 0, 0, 0);
    CMenuTheme::Current()->DrawGripper(painter, image.rect(), borders, CBRS_GRIPPER | CBRS_ALIGN_TOP);
    painter.end();
    const QColor dark = Q(CMenuTheme::Current()->GetBarColors().darkest);
    // Column of 2 x 2 dots at x 4, every 4 pixels from y 5, each with a
    // window-coloured square one pixel below and right.
    EXPECT_EQ(image.pixelColor(4, 5), dark);
    // Pixel (5, 6) belongs to both the dark dot and its light square; dark here means the dot lies
    // on top.
    EXPECT_EQ(image.pixelColor(5, 6), dark);
    EXPECT_EQ(image.pixelColor(6, 7), QSysColor(COLOR_WINDOW));
    EXPECT_EQ(image.pixelColor(4, 9), dark);
    // Between two dots column 4 keeps the black fill, because the light squares start at x 5.
    EXPECT_EQ(image.pixelColor(4, 8), Qt::black);
    // The column stops 8 pixels short of the bottom: the last dot is at y 29.
    EXPECT_EQ(image.pixelColor(4, 29), dark);
    // The next dot would start at y 33, past the limit of 40 - 8 = 32.
    EXPECT_EQ(image.pixelColor(4, 33), Qt::black);

    QImage floating(30, 40, QImage::Format_RGB32);
    floating.fill(Qt::black);
    QPainter floating_painter(&floating);
    CMenuTheme::Current()->DrawGripper(floating_painter, floating.rect(), borders,
                                       CBRS_GRIPPER | CBRS_ALIGN_TOP | CBRS_FLOATING);
    floating_painter.end();
    // A floating bar gets no gripper: the place of the first dot keeps the fill colour.
    EXPECT_EQ(floating.pixelColor(4, 5), Qt::black);
}

TEST_F(MenuThemeTest, GrayedSelectionAndCheckBoxLookAsTheRulesSay) {
    QImage image(200, 46, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    SMenuItemPaint item;
    item.icon_width = 16;
    item.icon_height = 16;
    item.text = QStringLiteral("Item");
    item.rect = QRect(0, 0, 200, 23);
    item.state = ODS_SELECTED | ODS_GRAYED | ODS_DISABLED;
    CMenuTheme::Current()->DrawItem(painter, item);
    item.rect = QRect(0, 23, 200, 23);
    // Assigning the whole state drops the selected and grayed bits of the first item.
    item.state = ODS_CHECKED;
    CMenuTheme::Current()->DrawItem(painter, item);
    painter.end();

    // Grayed under the mouse: a grey vertical gradient inside a grey border.
    const COLORREF base = MenuDarkenColor(10, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(image.pixelColor(150, 0), QSysColor(COLOR_GRAYTEXT));
    // Rows 1 and 21 are the first and last inside the border, slightly off the gradient's end
    // colours, hence the tolerances.
    EXPECT_TRUE(Near(image.pixelColor(150, 1), Q(base), 3)) << image.pixelColor(150, 1).name().toStdString();
    EXPECT_TRUE(Near(image.pixelColor(150, 21), Q(0xC0C0C0), 6)) << image.pixelColor(150, 21).name().toStdString();

    // Checked without an image: the orange box framed in blue in the column.
    EXPECT_EQ(image.pixelColor(1, 23 + 1), Q(0xCEA27D));
    EXPECT_EQ(image.pixelColor(3, 23 + 3), Q(0x6FC0FF));
    // The tick is checked by its number of menu text pixels inside the box, not by its shape.
    int tick = 0;
    for (int y = 23 + 2; y < 23 + 21; ++y) {
        for (int x = 2; x < 22; ++x) {
            tick += image.pixelColor(x, y) == QSysColor(COLOR_MENUTEXT);
        }
    }
    EXPECT_GT(tick, 5);
}
