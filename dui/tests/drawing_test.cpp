// The frame, glyph and tool-bar piece drawing: outline colours by state,
// the drop arrow's rows, the gripper's lines and the separator, by pixels.

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "dui/tool_bar.h"
#include "dui/ui_render.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/theme_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// Looks the expected colour up in the current theme, so the tests hold no fixed colour values.
QRgb Theme(int row) {
    return QColorFromColorRef(ThemeColorByIndex(row)).rgb();
}

// The near-black fill marks untouched pixels. Format_RGB32 reads back as opaque, so pixel() can be
// compared directly with QColor::rgb().
QImage Canvas() {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    return image;
}

// The x of every pixel of the colour on one row.
std::vector<int> Row(const QImage& image, int y, QRgb color) {
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == color) {
            xs.push_back(x);
        }
    }
    return xs;
}

class DrawingTest : public ::testing::Test {
protected:
    // Resetting the theme once for the suite makes the colour rows independent of what ran before.
    static void SetUpTestSuite() {
        InitUiFonts();
        ResetThemeColors();
    }
};

TEST_F(DrawingTest, FrameOutlineFollowsTheState) {
    const std::set<QRgb> distinct = {Theme(36), Theme(45), Theme(44), Theme(37)};
    ASSERT_EQ(distinct.size(), 4u) << "the rows must differ for the table to mean anything";
    struct SCase {
        const char* name;
        UINT state;
        int outline;
    };
    // The states rank focused, hot, selected, plain. The last two cases combine two bits to pin
    // that ranking down; a single bit could not show it.
    const SCase cases[] = {{"plain", 0, 36},
                           {"focused", UISTATE_FOCUSED, 45},
                           {"hot", UISTATE_HOT, 44},
                           {"selected", UISTATE_SELECTED, 37},
                           {"focus_wins_over_hot", UISTATE_FOCUSED | UISTATE_HOT, 45},
                           {"hot_wins_over_selected", UISTATE_HOT | UISTATE_SELECTED, 44}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = Canvas();
        {
            // The inner scope ends the painter before the image is read, so all drawing has
            // reached the pixels.
            QPainter painter(&image);
            DrawFrame(painter, RECT{10, 10, 30, 20}, 36, 0, c.state);
        }
        EXPECT_EQ(image.pixel(10, 10), Theme(c.outline));
        // For RECT{10, 10, 30, 20} the last pixel inside is (29, 19).
        EXPECT_EQ(image.pixel(29, 19), Theme(c.outline)) << "right - 1, bottom - 1";
        EXPECT_EQ(image.pixel(30, 20), QColor(1, 2, 3).rgb()) << "right and bottom lie outside";
        EXPECT_EQ(image.pixel(15, 15), Theme(0)) << "filled with row 0";
    }
    QImage unfilled = Canvas();
    {
        QPainter painter(&unfilled);
        // The same frame without a fill must leave the canvas colour in the middle.
        DrawFrame(painter, RECT{10, 10, 30, 20}, 36, UICOLOR_NOFILL, 0);
    }
    EXPECT_EQ(unfilled.pixel(15, 15), QColor(1, 2, 3).rgb()) << "fill 100 fills nothing";
}

TEST_F(DrawingTest, DropArrowRows) {
    QImage image = Canvas();
    {
        QPainter painter(&image);
        DrawGlyph(painter, RECT{0, 0, 17, 20}, u'7', 1);
    }
    // x0 = (17 - 7) / 2 = 5, y0 = 20 - 10 + 2 = 12.
    const QRgb color = Theme(1);
    // Each row loses one pixel on both sides, 7, 5, 3 and then 1, which makes a triangle pointing
    // down at x = 8.
    EXPECT_EQ(Row(image, 12, color), (std::vector<int>{5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(Row(image, 13, color), (std::vector<int>{6, 7, 8, 9, 10}));
    EXPECT_EQ(Row(image, 14, color), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(Row(image, 15, color), (std::vector<int>{8}));
    // Two further lines of seven pixels lie above the arrow, at y0 - 4 and y0 - 2; row 11 between
    // them and the arrow must stay empty.
    EXPECT_EQ(Row(image, 10, color).size(), 7u);
    EXPECT_EQ(Row(image, 8, color).size(), 7u);
    EXPECT_TRUE(Row(image, 11, color).empty());
}

TEST_F(DrawingTest, GripperLinesAndSeparator) {
    struct SCase {
        const char* name;
        int height;
        std::vector<int> rows;
    };
    // The expected rows start at 6 and go in steps of two up to height - 6: 14 for a height of 20,
    // only 6 for 12, and none for 11.
    const SCase cases[] = {{"twenty_high", 20, {6, 8, 10, 12, 14}}, {"too_low", 11, {}}, {"just_one", 12, {6}}};
    const QRgb color = ThemePenByIndex(36).color().rgb();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CToolGripperUI gripper(nullptr);
        gripper.SetPos(RECT{0, 0, 12, c.height});
        QImage image = Canvas();
        {
            QPainter painter(&image);
            // The paint area covers the whole canvas, so a missing line cannot be the result of
            // clipping. The control is painted without a manager.
            gripper.DoPaint(&painter, nullptr, RECT{0, 0, 60, 40});
        }
        std::vector<int> rows;
        // Scans the whole canvas, not just the expected rows, so a stray line would fail the
        // comparison as well.
        for (int y = 0; y < image.height(); ++y) {
            const std::vector<int> xs = Row(image, y, color);
            if (!xs.empty()) {
                EXPECT_EQ(xs, (std::vector<int>{5, 6, 7})) << "row " << y;
                rows.push_back(y);
            }
        }
        EXPECT_EQ(rows, c.rows);
    }
    CToolSeparatorUI separator(nullptr);
    // The separator is three pixels wide and its line is expected in the middle column, x = 21.
    // Rows 2 and 16 are the ends of the line; rows 1 and 17 lie just beyond them.
    separator.SetPos(RECT{20, 0, 23, 20});
    QImage image = Canvas();
    {
        QPainter painter(&image);
        separator.DoPaint(&painter, nullptr, RECT{0, 0, 60, 40});
    }
    EXPECT_EQ(image.pixel(21, 2), color);
    EXPECT_EQ(image.pixel(21, 16), color);
    EXPECT_NE(image.pixel(21, 17), color) << "from top + 2 to bottom - 3";
    EXPECT_NE(image.pixel(21, 1), color);
}

} // namespace
