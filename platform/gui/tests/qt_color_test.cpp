/*
 * Checks that Windows COLORREF values and QColor convert into each other without loss, that the
 * reserved default color maps to an invalid QColor or a supplied fallback, and that system colors
 * agree with GetSysColor.
 */
#include "platform/gui/qt_color.h"

#include <gtest/gtest.h>

#include "platform/core/system_colors.h"

namespace {

TEST(QtColor, ColorRefConvertsBothWays) {
    struct SCase {
        const char* name;
        COLORREF color;
        int red;
        int green;
        int blue;
    };
    // COLORREF keeps red in the low byte, so 0x000000FF must give red 255 and 0x00FF0000 blue 255;
    // conversions that swapped both ways would survive the round trip alone.
    const SCase kCases[] = {
        {"black", RGB(0, 0, 0), 0, 0, 0},
        {"red_is_low_byte", 0x000000FFu, 255, 0, 0},
        {"blue_is_third_byte", 0x00FF0000u, 0, 0, 255},
        {"mixed", RGB(0x12, 0x34, 0x56), 0x12, 0x34, 0x56},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const QColor color = QColorFromColorRef(c.color);
        ASSERT_TRUE(color.isValid());
        EXPECT_EQ(color.red(), c.red);
        EXPECT_EQ(color.green(), c.green);
        EXPECT_EQ(color.blue(), c.blue);
        EXPECT_EQ(ColorRefFromQColor(color), c.color);
    }
}

TEST(QtColor, DefaultColorIsInvalidOrTheGivenDefault) {
    EXPECT_FALSE(QColorFromColorRef(kDefaultColor).isValid());
    EXPECT_EQ(QColorFromColorRef(kDefaultColor, QColor(1, 2, 3)), QColor(1, 2, 3));
    // The fallback replaces kDefaultColor only; an ordinary color ignores it.
    EXPECT_EQ(QColorFromColorRef(RGB(9, 8, 7), QColor(1, 2, 3)), QColor(9, 8, 7));
    EXPECT_EQ(ColorRefFromQColor(QColor()), kDefaultColor);
}

TEST(QtColor, SystemColorsComeFromTheFixedTable) {
    EXPECT_EQ(ColorRefFromQColor(QSysColor(COLOR_BTNFACE)), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorRefFromQColor(QSysColor(COLOR_HIGHLIGHT)), GetSysColor(COLOR_HIGHLIGHT));
}

} // namespace
