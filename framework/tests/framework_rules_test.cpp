// Exact values of the framework's table rules: the bar colours of the known
// colour schemes, the menu colours of each application theme, the item
// measuring rules, and the colour name table the colour picker lists; and the
// colour picker's last "Custom" entry, which asks for a colour.

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "foundation/colors.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/settings.h"
#include "foundation/tests/settings_sandbox.h"
#include "foundation/theme_colors.h"
#include "framework/color_picker_combo.h"
#include "framework/menu_theme.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

::testing::AssertionResult SameBarColors(const SMenuBarColors& actual, const SMenuBarColors& expected) {
    if (actual.light == expected.light && actual.middle == expected.middle && actual.dark == expected.dark &&
        actual.darkest == expected.darkest) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hex << "got " << actual.light << " " << actual.middle << " "
                                         << actual.dark << " " << actual.darkest << " want " << expected.light << " "
                                         << expected.middle << " " << expected.dark << " " << expected.darkest;
}

} // namespace

TEST(FrameworkRulesTest, BarColoursOfTheKnownSchemesAndOtherBases) {
    struct SchemeCase {
        const char* name;
        COLORREF mixed; // 70 % darkened window colour, 30 % caption colour
        COLORREF base;  // the snapped gradient base
        SMenuBarColors bar;
    };
    const SchemeCase kCases[] = {
        {"blue", 0xF0C5AC, 0xF5C2A3, {0xFEECDD, 0xF9DBC4, 0xE2A981, 0x9C613B}},
        {"silver", 0xE6E6E6, 0xE5D7D7, {0xFAF4F3, 0xECE2E1, 0xB59799, 0x947C7C}},
        {"olive", 0xCCDCD6, 0xAADADA, {0xDEF7F4, 0xACDED1, 0x91C6B7, 0x588060}},
        // The fixed platform's own colours: lightened and darkened steps.
        {"window_colours",
         RGB(218, 226, 235),
         RGB(218, 226, 235),
         {RGB(238, 242, 246), RGB(235, 239, 244), RGB(184, 191, 198), RGB(124, 129, 134)}},
        {"white", 0xFFFFFF, 0xFFFFFF, {0xFFFFFF, 0xFFFFFF, 0xD7D7D7, 0x919191}},
        {"black", 0x000000, 0x000000, {0x8C8C8C, 0x737373, 0x000000, 0x000000}},
    };
    for (const SchemeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuSnapGradientBase(c.mixed), c.base);
        EXPECT_TRUE(SameBarColors(MenuBarColorsForBase(c.base), c.bar));
    }
    // A base already snapped is not snapped again.
    EXPECT_EQ(MenuSnapGradientBase(0xF5C2A3), 0xF5C2A3u);
}

class FrameworkThemeRulesTest : public SettingsSandbox {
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

// For each application theme: the gradient pair, the brush, the bar colours
// and what an unselected popup item paints (its background B and its text).
TEST_F(FrameworkThemeRulesTest, MenuColoursOfEachApplicationTheme) {
    struct ThemeCase {
        const char* name;
        int theme;
        COLORREF first;
        COLORREF second;
        bool brush;
        SMenuBarColors bar;
        COLORREF item_back;
        COLORREF text;
    };
    const ThemeCase kCases[] = {
        // Darken(10, white) = 245 mixed 86/14 with the menu colour 240 = 245.
        {"default",
         kThemeDefault,
         RGB(218, 226, 235),
         RGB(233, 237, 243),
         true,
         {RGB(238, 242, 246), RGB(235, 239, 244), RGB(184, 191, 198), RGB(124, 129, 134)},
         0xF5F5F5,
         GetSysColor(COLOR_MENUTEXT)},
        // Darken(16, white) = 239: 206 + 34 = 240.
        {"light", kThemeLight, 0xFFFFFF, 0xFFFFFF, false, {0xFFFFFF, 0xFFFFFF, 0xD7D7D7, 0x919191}, 0xF0F0F0, 0x000000},
        // Lighten(64, black) = 64: 55 + 34 = 89.
        {"dark", kThemeDark, 0x000000, 0x000000, false, {0x8C8C8C, 0x737373, 0x000000, 0x000000}, 0x595959, 0xFFFFFF},
    };
    for (const ThemeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteSetting(kThemeCurrent, c.theme));
        LoadThemeColors();
        ASSERT_EQ(CurrentTheme(), c.theme);
        EXPECT_EQ(ThemeColorByIndex(CLR_T_TEXT), c.theme == kThemeDefault ? GetSysColor(COLOR_WINDOWTEXT) : c.text);

        COLORREF first = 0;
        COLORREF second = 0;
        MenuGradientColors(first, second, /*light=*/true);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(GetMenuBackgroundBrush().has_value(), c.brush);
        EXPECT_TRUE(SameBarColors(CMenuTheme::Current()->GetBarColors(), c.bar));

        QImage image(200, 23, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        SMenuItemPaint item;
        item.rect = image.rect();
        item.text = QStringLiteral("WWWWWWWW");
        CMenuTheme::Current()->DrawItem(painter, item);
        painter.end();
        EXPECT_EQ(ColorRefFromQColor(image.pixelColor(150, 2)), c.item_back);
        int text_pixels = 0;
        for (int x = 24; x < 120; ++x) {
            for (int y = 0; y < 23; ++y) {
                text_pixels += ColorRefFromQColor(image.pixelColor(x, y)) == c.text;
            }
        }
        EXPECT_GT(text_pixels, 10);

        // A menu-bar item whose popup is open: orange less 4 pixels at the
        // right, which keep the bar's own background.
        QImage bar_image(60, 19, QImage::Format_RGB32);
        bar_image.fill(Qt::magenta);
        QPainter bar_painter(&bar_image);
        SMenuItemPaint bar_item;
        bar_item.rect = bar_image.rect();
        bar_item.text = QStringLiteral("&File");
        bar_item.flags = MF_POPUP;
        bar_item.on_bar = true;
        bar_item.state = ODS_SELECTED | kBarItemPressed;
        bar_item.menu_has_open_popup = true;
        CMenuTheme::Current()->DrawItem(bar_painter, bar_item);
        bar_painter.end();
        EXPECT_EQ(ColorRefFromQColor(bar_image.pixelColor(2, 2)), 0x6FC0FFu);
        for (int x = 56; x < 60; ++x) {
            EXPECT_NE(bar_image.pixelColor(x, 9), QColor(Qt::magenta)) << x;
            if (!c.brush) {
                EXPECT_EQ(ColorRefFromQColor(bar_image.pixelColor(x, 9)), c.first) << x;
            }
        }
    }
}

TEST(FrameworkRulesTest, ItemSizesFollowTheMeasuringRules) {
    InitUiFonts();
    CMenuTheme& theme = CMenuTheme::EnsureCurrent();
    const QFontMetrics metrics(MenuSystemFont());
    const int cy = metrics.height();
    const auto cx = [&metrics](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
    struct MeasureCase {
        const char* name;
        const char* text;
        UINT flags;
        bool on_bar;
        int icon_height;
        int width;
        int height;
    };
    const MeasureCase kCases[] = {
        // The tab is measured as "nnn"; 6 + icon width 16 + 19 / 2 = 31 more.
        {"command_with_icons", "&Copy\tCtrl+C", 0, false, 16, cx("&CopynnnCtrl+C") + 31, 23},
        {"command_without_icons", "&Copy\tCtrl+C", 0, false, 15, cx("&CopynnnCtrl+C") + 31, 22},
        {"popup_item", "&Edit", MF_POPUP, false, 16, cx("&Edit") + 6 + 16 + 19, 23},
        {"bar_item_with_mnemonic", "&File", 0, true, 16, cx("&File") - 6, 19},
        {"bar_item_without_mnemonic", "File", 0, true, 16, cx("File"), 19},
        {"bar_item_tall_icons", "File", 0, true, 20, cx("File"), 22},
        {"separator", "", MF_SEPARATOR, false, 16, 3, 3},
    };
    for (const MeasureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SMenuItemPaint item;
        item.text = QString::fromUtf8(c.text);
        item.flags = c.flags;
        item.on_bar = c.on_bar;
        item.icon_height = c.icon_height;
        const QSize size = theme.MeasureItem(item);
        EXPECT_EQ(size.width(), c.width);
        EXPECT_EQ(size.height(), (c.flags & MF_SEPARATOR) != 0 ? c.height : std::max(c.height, cy));
    }
}

TEST(FrameworkRulesTest, ColourNameTableRows) {
    ASSERT_EQ(kColorNameCount, 168u);
    struct RowCase {
        unsigned row;
        const char16_t* name;
        COLORREF value;
    };
    const RowCase kRows[] = {
        {0, u"Automatic", 0xFFFFFFFF}, {1, u"Custom", 0xEFFFFFFF},       {2, u"White", 0xFFFFFF},
        {3, u"Black", 0x000000},       {4, u"Alice Blue", 0xFFF8F0},     {116, u"Navy", 0x800000},
        {138, u"Red", 0x0000FF},       {167, u"Yellow Green", 0x32CD9A},
    };
    CColorPickerCB picker;
    ASSERT_EQ(picker.count(), 169);
    for (const RowCase& r : kRows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(std::u16string_view(ColorNameAt(r.row)), std::u16string_view(r.name));
        EXPECT_EQ(ColorValueAt(r.row), r.value);
        // Entry numbers equal table rows.
        EXPECT_EQ(picker.itemText(static_cast<int>(r.row)), QString::fromUtf16(r.name));
        EXPECT_EQ(picker.itemData(static_cast<int>(r.row), Qt::UserRole).toUInt(), r.value);
    }
    EXPECT_EQ(picker.itemText(168), QStringLiteral("Custom"));
}

namespace {

// Answers the colour dialog without showing it, and remembers how it was asked.
class ColorDialogStub {
public:
    explicit ColorDialogStub(std::optional<COLORREF> answer) : m_answer(answer) {
        m_previous = CColorPickerCB::SetColorDialogHookForTesting([this](QWidget*, COLORREF initial) {
            ++asked;
            last_initial = initial;
            return m_answer;
        });
    }
    ~ColorDialogStub() {
        CColorPickerCB::SetColorDialogHookForTesting(std::move(m_previous));
    }
    void Answer(std::optional<COLORREF> answer) {
        m_answer = answer;
    }
    int asked = 0;
    COLORREF last_initial = 0;

private:
    std::optional<COLORREF> m_answer;
    ColorDialogHook m_previous;
};

} // namespace

// Choosing the last "Custom" entry must not record "Automatic" (both carry
// -1): it asks for a colour, which becomes the entry's colour and the
// selection; a cancelled dialog keeps the colour selected before.
TEST(FrameworkRulesTest, ChoosingTheLastCustomEntryAsksForAColour) {
    ColorDialogStub dialog(0x123456);
    CColorPickerCB picker;
    picker.show();
    QApplication::setActiveWindow(&picker);
    picker.setFocus();
    picker.SelectColor(ColorFromName(u"Red"));
    const int last = picker.count() - 1;

    // The user moves onto the last entry with the keyboard.
    picker.setCurrentIndex(last - 1);
    QTest::keyClick(&picker, Qt::Key_Down);
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_EQ(dialog.last_initial, ColorValueAt(static_cast<unsigned>(last - 1)));
    EXPECT_EQ(picker.currentIndex(), last);
    EXPECT_EQ(picker.GetSelectedColor(), 0x123456u);
    EXPECT_NE(picker.GetSelectedColor(), kDefaultColor);

    // Cancelled: the chosen custom colour stays.
    dialog.Answer(std::nullopt);
    picker.setCurrentIndex(0);
    QTest::keyClick(&picker, Qt::Key_End);
    EXPECT_EQ(dialog.asked, 2);
    EXPECT_EQ(dialog.last_initial, 0x123456u); // starts from the last custom colour
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_EQ(picker.GetSelectedColor(), kDefaultColor);

    // A picker whose custom entry was never chosen goes back to what was
    // selected, never to -1 on the last entry.
    CColorPickerCB fresh;
    fresh.SelectColor(0x000000);
    fresh.show();
    QApplication::setActiveWindow(&fresh);
    fresh.setFocus();
    QTest::keyClick(&fresh, Qt::Key_End);
    EXPECT_EQ(dialog.asked, 3);
    EXPECT_EQ(dialog.last_initial, 0x000000u);
    EXPECT_EQ(fresh.currentText(), QStringLiteral("Black"));
    EXPECT_EQ(fresh.GetSelectedColor(), 0x000000u);

    // Selecting by code opens nothing.
    fresh.setCurrentIndex(fresh.count() - 1);
    fresh.SelectColor(0x654321);
    EXPECT_EQ(dialog.asked, 3);
    EXPECT_EQ(fresh.currentIndex(), kColorPickerCustomEntry);
}

// Choosing from the open list is the same choice.
TEST(FrameworkRulesTest, CustomEntryChosenFromTheListTakesTheColour) {
    ColorDialogStub dialog(0x00FF80);
    CColorPickerCB picker;
    picker.show();
    QApplication::setActiveWindow(&picker);
    picker.showPopup();
    QAbstractItemView* view = picker.view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_EQ(picker.currentIndex(), picker.count() - 1);
    EXPECT_EQ(picker.GetSelectedColor(), 0x00FF80u);

    // The field shows the chosen colour's swatch.
    picker.hidePopup();
    QImage image(picker.size(), QImage::Format_RGB32);
    picker.render(&image);
    int swatch = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            swatch += ColorRefFromQColor(image.pixelColor(x, y)) == 0x00FF80u;
        }
    }
    EXPECT_GT(swatch, 10);
}
