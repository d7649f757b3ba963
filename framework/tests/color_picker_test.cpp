// The colour picker: its entries are the colour table's rows plus "Custom",
// choosing an entry (by code or by key) yields its COLORREF, and each entry
// draws a swatch of its colour.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/colors.h"
#include "framework/color_picker_combo.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

TEST(ColorPickerTest, ListsTheTableAndAnAddedCustomEntry) {
    CColorPickerCB picker;
    ASSERT_EQ(picker.count(), static_cast<int>(kColorNameCount) + 1);
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Automatic"));
    EXPECT_EQ(picker.GetSelectedColor(), kDefaultColor);
    EXPECT_EQ(picker.itemText(3), QStringLiteral("Black"));
    EXPECT_EQ(picker.itemText(picker.count() - 1), QStringLiteral("Custom"));

    // Filling again adds nothing.
    picker.FillColors();
    EXPECT_EQ(picker.count(), static_cast<int>(kColorNameCount) + 1);
}

TEST(ColorPickerTest, SelectionYieldsTheColorRef) {
    CColorPickerCB picker;
    picker.SelectColor(0x000000);
    EXPECT_EQ(picker.currentText(), QStringLiteral("Black"));
    EXPECT_EQ(picker.GetSelectedColor(), 0x000000u);

    const COLORREF red = ColorFromName(u"Red");
    picker.SelectColor(red);
    EXPECT_EQ(picker.currentText(), QStringLiteral("Red"));
    EXPECT_EQ(picker.GetSelectedColor(), red);

    // A colour the table lacks goes into the "Custom" entry 1.
    picker.SelectColor(0x123456);
    EXPECT_EQ(picker.currentIndex(), kColorPickerCustomEntry);
    EXPECT_EQ(picker.currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(picker.GetSelectedColor(), 0x123456u);
    EXPECT_EQ(picker.count(), static_cast<int>(kColorNameCount) + 1);

    // The user moves down the list with the keyboard: each step answers its
    // entry's colour.
    picker.setCurrentIndex(2);
    picker.show();
    QApplication::setActiveWindow(&picker);
    picker.setFocus();
    QTest::keyClick(&picker, Qt::Key_Down);
    EXPECT_EQ(picker.currentIndex(), 3);
    EXPECT_EQ(picker.GetSelectedColor(), 0x000000u);

    picker.setCurrentIndex(picker.count() - 1);
    EXPECT_EQ(picker.GetSelectedColor(), kColorPickerLastCustomColor);
    picker.setCurrentIndex(-1);
    EXPECT_EQ(picker.GetSelectedColor(), 0u);
}

TEST(ColorPickerTest, EntryDrawsSwatchOutlineAndSelection) {
    QImage image(200, 16, QImage::Format_RGB32);
    const auto draw = [&image](bool selected, bool enabled) {
        image.fill(Qt::magenta);
        QPainter painter(&image);
        CColorPickerCB::DrawItem(painter, QRect(0, 0, 200, 16), QStringLiteral("Navy"), 0x800000, selected,
                                 /*focus=*/false, enabled);
    };
    const auto at = [&image](int x, int y) { return ColorRefFromQColor(image.pixelColor(x, y)); };
    draw(false, true);
    EXPECT_EQ(at(0, 8), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(at(2, 8), 0x000000u); // outline
    EXPECT_EQ(at(15, 8), 0x800000u);
    EXPECT_EQ(at(31, 8), 0x000000u); // right edge of the swatch, 2h wide
    EXPECT_EQ(at(32, 8), GetSysColor(COLOR_WINDOW));

    draw(true, true);
    EXPECT_EQ(at(0, 8), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(at(15, 8), 0x800000u);

    draw(false, false);
    EXPECT_EQ(at(15, 8), GetSysColor(COLOR_INACTIVECAPTIONTEXT));
}
