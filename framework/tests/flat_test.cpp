// The flat controls: the history combo's list and completion driven by real
// key presses, and the colours the flat edit and combo paint (pixels).

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/flat_controls.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// Gives the entries in list order, so one comparison covers content, order and duplicates.
QStringList Items(const QComboBox& combo) {
    QStringList items;
    for (int item_idx = 0; item_idx < combo.count(); ++item_idx) {
        items << combo.itemText(item_idx);
    }
    return items;
}

// Each test gets a fresh combo in history mode with four entries, nothing selected, an empty edit
// field and the keyboard focus. "select" stands before "selection" on purpose: both match the same
// first letters, and the order decides.
class FlatHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_combo.SetHistoryMode(true);
        m_combo.addItems({QStringLiteral("select"), QStringLiteral("selection"), QStringLiteral("update"),
                          QStringLiteral("delete")});
        // A combo selects the first entry added to it when it was empty, so the selection is taken
        // back here.
        m_combo.setCurrentIndex(-1);
        m_combo.show();
        QApplication::setActiveWindow(&m_combo);
        m_combo.setFocus();
        m_combo.lineEdit()->clear();
    }

    CComboBoxFlat m_combo;
};

} // namespace

// Completion appends the rest of the first entry that starts with the typed text and selects that
// tail, so the next key replaces it. "sel" fits both "select" and "selection"; the earlier one
// wins and "ect" is selected.
TEST_F(FlatHistoryTest, TypingCompletesFromTheFirstMatchingEntry) {
    QTest::keyClicks(&m_combo, "sel");
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("select"));
    EXPECT_EQ(m_combo.lineEdit()->selectedText(), QStringLiteral("ect"));

    // Backspace removes the completed tail and no completion runs.
    QTest::keyClick(&m_combo, Qt::Key_Backspace);
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("sel"));
    EXPECT_FALSE(m_combo.IsTyping());

    // Typing goes on from "sel" to "selectio", which "select" no longer matches, so the second
    // entry supplies the final "n".
    QTest::keyClicks(&m_combo, "ectio");
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("selection"));
    EXPECT_EQ(m_combo.lineEdit()->selectedText(), QStringLiteral("n"));

    // Completion is case-sensitive.
    m_combo.lineEdit()->clear();
    QTest::keyClicks(&m_combo, "UP");
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("UP"));
}

TEST_F(FlatHistoryTest, EnterKeepsMostRecentFirstWithoutDuplicates) {
    // The spy has to be in place before the first key, or the signal would be missed.
    QSignalSpy chosen(&m_combo, &QComboBox::activated);

    // An existing text selects its entry: no duplicate, no reordering.
    m_combo.lineEdit()->setText(QStringLiteral("update"));
    QTest::keyClick(&m_combo, Qt::Key_Return);
    EXPECT_EQ(m_combo.currentIndex(), 2);
    EXPECT_EQ(Items(m_combo), (QStringList{"select", "selection", "update", "delete"}));
    // Gives a notification that is still queued the chance to arrive before the signals are
    // counted.
    QApplication::processEvents();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);

    // New texts go on top, the newest first; F3 adds as Enter does.
    m_combo.lineEdit()->setText(QStringLiteral("alpha"));
    QTest::keyClick(&m_combo, Qt::Key_Return);
    m_combo.lineEdit()->setText(QStringLiteral("beta"));
    QTest::keyClick(&m_combo, Qt::Key_F3);
    EXPECT_EQ(Items(m_combo), (QStringList{"beta", "alpha", "select", "selection", "update", "delete"}));
    EXPECT_EQ(m_combo.currentIndex(), 0);

    // Case matters: "Beta" is a new entry.
    m_combo.lineEdit()->setText(QStringLiteral("Beta"));
    QTest::keyClick(&m_combo, Qt::Key_Return);
    EXPECT_EQ(m_combo.itemText(0), QStringLiteral("Beta"));
    // Four entries from the fixture plus "alpha", "beta" and "Beta" make seven.
    EXPECT_EQ(m_combo.count(), 7);
}

// The selected tail offered by completion is not part of what Enter stores. Typing "upd" shows
// "update", yet "upd" becomes a new top entry and the field shrinks to it, although "update" is in
// the list.
TEST_F(FlatHistoryTest, EnterStoresOnlyTheTypedPartAndAtMost255Characters) {
    QTest::keyClicks(&m_combo, "upd");
    ASSERT_EQ(m_combo.lineEdit()->text(), QStringLiteral("update"));
    QTest::keyClick(&m_combo, Qt::Key_Return);
    EXPECT_EQ(m_combo.itemText(0), QStringLiteral("upd"));
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("upd"));

    // 300 characters are more than the limit, so the stored entry is cut to kFlatComboMaxText.
    const QString long_text(300, QLatin1Char('x'));
    m_combo.lineEdit()->setText(long_text);
    QTest::keyClick(&m_combo, Qt::Key_Return);
    EXPECT_EQ(m_combo.itemText(0), QString(kFlatComboMaxText, QLatin1Char('x')));
}

TEST(FlatEditTest, FrameAndFocusBackgroundPixels) {
    QWidget window;
    window.resize(200, 80);
    CEditFlat* edit = new CEditFlat(&window);
    edit->setGeometry(10, 10, 120, 24);
    // The second edit is there to take the focus away from the first.
    CEditFlat* other = new CEditFlat(&window);
    other->setGeometry(10, 40, 120, 24);
    edit->SetFrameColor(RGB(255, 0, 0));
    constexpr COLORREF kFocusColor = RGB(255, 255, 0);
    edit->SetFocusBackColor(kFocusColor);
    window.show();
    QApplication::setActiveWindow(&window);

    // Renders the edit anew on each call, so every check sees its current state.
    const auto pixel = [edit](int x, int y) {
        QImage image(edit->size(), QImage::Format_RGB32);
        edit->render(&image);
        return ColorRefFromQColor(image.pixelColor(x, y));
    };
    other->setFocus();
    ASSERT_FALSE(edit->hasFocus());
    // The frame is one pixel wide: column 0 and row 0 carry its colour, while column 1 already
    // shows the background. The point (60, 12) is the middle of the 120 by 24 edit.
    EXPECT_EQ(pixel(0, 12), RGB(255, 0, 0));
    EXPECT_EQ(pixel(60, 0), RGB(255, 0, 0));
    EXPECT_EQ(pixel(1, 12), GetSysColor(COLOR_WINDOW));
    EXPECT_NE(pixel(60, 12), kFocusColor);

    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(pixel(60, 12), kFocusColor);
    // Focus changes the background only; the frame keeps its colour.
    EXPECT_EQ(pixel(0, 12), RGB(255, 0, 0));

    // Read-only edits never show the focus colour.
    edit->setReadOnly(true);
    // The edit still has the focus here, so read-only alone holds the colour back.
    EXPECT_NE(pixel(60, 12), kFocusColor);
    // Read-only is lifted first, so that the next check depends on the lost focus alone.
    edit->setReadOnly(false);
    other->setFocus();
    EXPECT_NE(pixel(60, 12), kFocusColor);

    CStaticFlat label;
    label.resize(80, 20);
    label.SetFrameColor(RGB(0, 128, 0));
    QImage image(label.size(), QImage::Format_RGB32);
    label.render(&image);
    EXPECT_EQ(ColorRefFromQColor(image.pixelColor(0, 10)), RGB(0, 128, 0));
    EXPECT_EQ(ColorRefFromQColor(image.pixelColor(1, 10)), GetSysColor(COLOR_WINDOW));
}

TEST(FlatComboTest, ThemeBackgroundEnabledAndDisabledPixels) {
    ResetThemeColors();
    // The theme is written to the settings before the colours are loaded, and the assertion below
    // stops the test if the dark theme is not in force.
    ASSERT_TRUE(WriteSetting(kThemeCurrent, kThemeDark));
    LoadThemeColors();
    ASSERT_EQ(CurrentTheme(), kThemeDark);

    CComboBoxFlat combo;
    combo.SetHistoryMode(true);
    combo.SetThemeColors(true);
    combo.resize(160, 26);
    combo.show();
    // Samples the middle of the edit field, whose geometry is already in the combo's coordinates.
    // The combo has no entries, so no text covers that point.
    const auto field_pixel = [&combo] {
        QImage image(combo.size(), QImage::Format_RGB32);
        combo.render(&image);
        return ColorRefFromQColor(image.pixelColor(combo.lineEdit()->geometry().center()));
    };
    EXPECT_EQ(combo.GetEffectiveBackColor(), ThemeColorByIndex(CLR_T_BACKGROUND));
    EXPECT_EQ(field_pixel(), ThemeColorByIndex(CLR_T_BACKGROUND));

    // Disabling overrides the theme background: the field is filled with the theme's grey text
    // colour.
    combo.setEnabled(false);
    EXPECT_EQ(field_pixel(), ThemeColorByIndex(CLR_T_GRAYTEXT));
    combo.setEnabled(true);
    // An own colour goes before the theme's, even with the theme flag still set.
    combo.SetBackColor(RGB(10, 20, 30));
    EXPECT_EQ(field_pixel(), RGB(10, 20, 30));

    // In the Default theme the theme flag does nothing; only an own colour
    // paints.
    ASSERT_TRUE(WriteSetting(kThemeCurrent, kThemeDefault));
    ResetThemeColors();
    LoadThemeColors();
    // kDefaultColor takes the own colour back. With no theme colour to fall back on, the effective
    // colour is kDefaultColor itself.
    combo.SetBackColor(kDefaultColor);
    EXPECT_EQ(combo.GetEffectiveBackColor(), kDefaultColor);
    EXPECT_NE(field_pixel(), ThemeColorByIndex(CLR_T_GRAYTEXT));
    combo.SetBackColor(RGB(200, 100, 50));
    EXPECT_EQ(field_pixel(), RGB(200, 100, 50));
}
