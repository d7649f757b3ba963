/*
 * Renders a status bar off screen and checks pane geometry, texts, icons, the size grip, double
 * clicks and the dark theme by reading pixels of the image. A fixture fills the bar with four
 * panes and fixes its size; tests change the bar and render again, since an image shows only the
 * moment it was taken. The theme test changes colours shared with other tests, so it loads them
 * before it builds the fixture and resets them at the end.
 */
#include "framework/status_bar.h"

#include <QTest>

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/menu_theme.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

// The main window's panes: the message pane, then three indicators.
const SStatusIndicator kIndicators[] = {
    {ID_SEPARATOR, u""},
    {37150, u"Ln: 000000 Col: 000"},
    {37148, u"R/W"},
    {59140, u"OVR"},
};

struct StatusBarFixture {
    CNewStatusBar bar;

    StatusBarFixture() {
        bar.SetIndicators(kIndicators);
        bar.resize(600, 22);
    }
    QImage Render() {
        QImage image(bar.size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so without the fill a pixel the bar leaves
        // unpainted could match a colour by chance.
        image.fill(Qt::black);
        bar.render(&image);
        return image;
    }
};

// Looks for one pixel of exactly the ink colour, so blended pixels at glyph edges do not count.
// The right and bottom of a QRect are inclusive, hence the <= in both loops; an empty rectangle
// gives false.
bool HasInk(const QImage& image, const QRect& area, const QColor& ink) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == ink) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(StatusBarTest, PanesTakeTheWidthOfTheirSizingTextAndShowTheirTexts) {
    StatusBarFixture fixture;
    CNewStatusBar& bar = fixture.bar;
    ASSERT_EQ(bar.GetCount(), 4);
    // The index is the position in kIndicators: 37148 is the third entry, so 2. An unknown id
    // gives -1.
    EXPECT_EQ(bar.CommandToIndex(37148), 2);
    EXPECT_EQ(bar.CommandToIndex(1), -1);

    // Text widths depend on the font, so the expected widths are measured with the bar's own font
    // instead of being fixed numbers.
    const QFontMetrics metrics(bar.font());
    const QRect message = bar.GetItemRect(0);
    const QRect line = bar.GetItemRect(1);
    const QRect mode = bar.GetItemRect(2);
    const QRect last = bar.GetItemRect(3);
    EXPECT_EQ(line.width(), metrics.horizontalAdvance("Ln: 000000 Col: 000") + CNewStatusBar::kPanePadding);
    EXPECT_EQ(mode.width(), metrics.horizontalAdvance("R/W") + CNewStatusBar::kPanePadding);
    // The last pane shows its whole width; the message pane stretches over
    // the rest, up to the size grip.
    EXPECT_EQ(last.width(), metrics.horizontalAdvance("OVR") + 3 * CNewStatusBar::kEdgeWidth);
    EXPECT_EQ(message.left(), 0);
    // QRect::right() is left + width - 1, so the + 1 gives the first pixel past the pane, where
    // the gap begins.
    EXPECT_EQ(message.right() + 1 + CNewStatusBar::kPaneGap, line.left());
    EXPECT_EQ(mode.right() + 1 + CNewStatusBar::kPaneGap, last.left());
    EXPECT_LE(last.right(), bar.width() - CNewStatusBar::kSmallIconWidth - CNewStatusBar::kEdgeWidth);

    const QColor text_color = QSysColor(COLOR_BTNTEXT);
    // The sizing text only sets the width and is not drawn. The area ends at right() - 2, which
    // keeps out the separator at right() - 1.
    EXPECT_FALSE(HasInk(fixture.Render(), line.adjusted(1, 1, -2, -1), text_color));
    EXPECT_TRUE(bar.SetPaneText(1, u"Ln: 12 Col: 3"));
    EXPECT_EQ(bar.GetPaneText(1), CString(u"Ln: 12 Col: 3"));
    const QImage image = fixture.Render();
    EXPECT_TRUE(HasInk(image, line.adjusted(1, 1, -2, -1), text_color));
    // A thin separator at the right of every indicator pane.
    const QColor separator = QColorFromColorRef(ThemeColorByIndex(CLR_T_CTRL_BORDER_LIGHT));
    EXPECT_EQ(image.pixelColor(line.right() - 1, line.top() + 3), separator);
    EXPECT_EQ(image.pixelColor(mode.right() - 1, mode.top() + 3), separator);

    // A temporary message shows in the message pane and then goes.
    bar.showMessage("Ready");
    EXPECT_TRUE(HasInk(fixture.Render(), message, text_color));
    bar.clearMessage();
    EXPECT_FALSE(HasInk(fixture.Render(), message, text_color));

    // Four panes have the indexes 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(bar.SetPaneText(4, u"x"));
    EXPECT_FALSE(bar.SetPaneText(-1, u"x"));
    EXPECT_TRUE(bar.GetItemRect(9).isEmpty());
}

TEST(StatusBarTest, PaneIconComesBeforeItsText) {
    StatusBarFixture fixture;
    QPixmap icon(16, 16);
    icon.fill(QColor(0, 200, 0));
    ASSERT_TRUE(fixture.bar.SetPaneIcon(1, icon));
    fixture.bar.SetPaneText(1, u"Ln: 1");
    const QImage image = fixture.Render();
    const QRect pane = fixture.bar.GetItemRect(1);
    EXPECT_EQ(image.pixelColor(pane.left() + 2, pane.top() + 1), QColor(0, 200, 0));
    // The text starts after the icon.
    const QColor text_color = QSysColor(COLOR_BTNTEXT);
    // A width of 19 covers the offsets 0 to 18, and the next check starts at offset 19, so the two
    // areas meet without overlapping.
    EXPECT_FALSE(HasInk(image, QRect(pane.left(), pane.top(), 19, pane.height()), text_color));
    EXPECT_TRUE(HasInk(image, pane.adjusted(19, 0, 0, 0), text_color));
}

TEST(StatusBarTest, SizeGripDotsShowOnlyWhileNotMaximised) {
    StatusBarFixture fixture;
    const QColor dot = QColorFromColorRef(MenuDarkenColor(10, GetSysColor(COLOR_ACTIVECAPTION)));
    const QRect grip = fixture.bar.SizeGripRect();
    ASSERT_FALSE(grip.isEmpty());
    // The bottom-right dark dot sits one pixel up and left of its white dot,
    // which covers the two pixels before the grip's right and bottom edges.
    const QPoint dark(grip.right() + 1 - 4, grip.bottom() + 1 - 3);
    QImage image = fixture.Render();
    EXPECT_EQ(image.pixelColor(dark), dot);
    EXPECT_EQ(image.pixelColor(dark + QPoint(2, 2)), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(dark - QPoint(4, 0)), dot);

    // The bar has no parent here and is its own window, so its own window state decides whether
    // the grip shows.
    fixture.bar.setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(fixture.bar.SizeGripRect().isEmpty());
    image = fixture.Render();
    EXPECT_NE(image.pixelColor(dark), dot);
}

TEST(StatusBarTest, DoubleClickOnAPaneReportsItsId) {
    StatusBarFixture fixture;
    UINT clicked = 0;
    fixture.bar.SetPaneDoubleClickHandler([&clicked](UINT id) { clicked = id; });
    QTest::mouseDClick(&fixture.bar, Qt::LeftButton, {}, fixture.bar.GetItemRect(2).center());
    EXPECT_EQ(clicked, 37148u);
}

TEST(StatusBarTest, DarkThemeGivesAFlatBarWithAGreyTopLine) {
    const STempFolder folder("tw_status_bar_theme_");
    const SSettingsSandbox sandbox(folder.Root());
    // The setting has to be written before LoadThemeColors reads it, and the colours have to be
    // loaded before the bar is built and painted.
    ASSERT_TRUE(WriteSetting(kThemeCurrent, kThemeDark));
    LoadThemeColors();
    ASSERT_EQ(CurrentTheme(), kThemeDark);

    StatusBarFixture fixture;
    fixture.bar.SetPaneText(1, u"Ln: 1");
    const QImage image = fixture.Render();
    EXPECT_EQ(image.pixelColor(10, 0), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(image.pixelColor(10, 10), QColorFromColorRef(MenuBackColor()));
    EXPECT_TRUE(HasInk(image, fixture.bar.GetItemRect(1), QColorFromColorRef(ThemeColorByIndex(CLR_T_TEXT))));
    EXPECT_TRUE(fixture.bar.SizeGripRect().isValid());
    const QRect grip = fixture.bar.SizeGripRect();
    // right() - 3 and bottom() - 2 are the point where the size grip test finds its dark dot, so
    // this shows that the dark theme paints no such dot there.
    EXPECT_NE(image.pixelColor(grip.right() - 3, grip.bottom() - 2),
              QColorFromColorRef(MenuDarkenColor(10, GetSysColor(COLOR_ACTIVECAPTION))));

    // The loaded colours outlive this test; without the reset, later tests in the same process
    // would run in the dark theme.
    ResetThemeColors();
}
