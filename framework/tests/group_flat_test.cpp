/*
 * Paints CGroupFlat and CFlatFrameWnd with grab() and compares single pixels with the colours
 * expected there. The group test derives its probe points from TitleBoxRect() and the class's
 * constants, so they follow the width of the title in the current font; the frame test uses fixed
 * points on a 60 x 40 widget.
 */
#include "framework/group_flat.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/theme_colors.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

TEST(GroupFlatTest, FrameStartsBelowTheTopAndTheTitleSitsOnItsOwnBackground) {
    CGroupFlat group;
    group.setTitle(QStringLiteral("Connection & 'naïve' options"));
    group.resize(320, 120);
    const QImage picture = group.grab().toImage();
    const QColor text = QColorFromColorRef(ThemeColorByIndex(CLR_T_TEXT));
    const QColor back = QColorFromColorRef(ThemeColorByIndex(CLR_T_BACKGROUND));
    const QRect box = group.TitleBoxRect();
    EXPECT_EQ(box.left(), CGroupFlat::kTitleIndent);
    EXPECT_EQ(box.width(), QFontMetrics(group.font()).horizontalAdvance(group.title()) + CGroupFlat::kTitleBoxExtra);

    struct Probe {
        const char* name;
        QPoint at;
        QColor color;
    };
    // At 320 x 120 the last column is x = 319 and the last row y = 119. QRect::right() is the last
    // pixel inside the box, so box.right() still shows title background, while box.right() + 4
    // lies past it on the frame line.
    const Probe probes[] = {
        {"left_edge", QPoint(0, 60), text},
        {"bottom_edge", QPoint(160, 119), text},
        {"right_edge", QPoint(319, 60), text},
        {"top_edge_after_title", QPoint(box.right() + 4, CGroupFlat::kFrameTop), text},
        {"top_edge_under_title_padding", QPoint(box.right(), CGroupFlat::kFrameTop), back},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        EXPECT_EQ(picture.pixelColor(probe.at), probe.color);
    }
    // Nothing of the frame above its top edge, left of the title.
    EXPECT_NE(picture.pixelColor(2, CGroupFlat::kFrameTop - 3), text);
}

TEST(GroupFlatTest, FlatFrameWindowHasTheEditsTwoRings) {
    CFlatFrameWnd frame;
    constexpr COLORREF kGreen = 0x00C000;
    frame.SetFrameColor(kGreen);
    frame.resize(60, 40);
    const QImage picture = frame.grab().toImage();
    EXPECT_EQ(picture.pixelColor(0, 20), QColorFromColorRef(kGreen));
    EXPECT_EQ(picture.pixelColor(59, 39), QColorFromColorRef(kGreen));
    EXPECT_EQ(picture.pixelColor(1, 20), QSysColor(COLOR_WINDOW));
    EXPECT_EQ(frame.contentsMargins(), QMargins(kFlatFrameWidth, kFlatFrameWidth, kFlatFrameWidth, kFlatFrameWidth));
}
