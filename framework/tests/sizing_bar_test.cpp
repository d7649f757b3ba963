/*
 * Checks a docking tool bar as a real Qt widget: caption colours that follow the focus, the close
 * box, the size kept for each dock orientation and sizes saved to a profile. The widget tests
 * build the fixture, which shows an active main window, act through focus, mouse events or dock
 * moves, let pending events run where needed, then read back pixels or geometry. The profile test
 * needs no shown window. It works on a bare bar and keeps its settings in a sandbox under a
 * temporary folder.
 */
#include "framework/sizing_control_bar.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// Compares channel by channel and ignores alpha. The tolerance is inclusive, so a red of 100
// matches 104 but not 105; a gradient's end pixel may be a shade off the pure colour.
bool Near(const QColor& actual, const QColor& expected, int tolerance = 4) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// A main window with an editor in the middle and a caption bar holding
// another editor, shown and active so the focus can move between them.
struct SizingBarFixture {
    QMainWindow frame;
    // Expanding, so the dock sides get only what the bars ask for.
    QPlainTextEdit* central = new QPlainTextEdit;
    QLineEdit* inside = new QLineEdit;
    // Created without a parent like the two editors; the constructor hands all three to the frame
    // or the bar, so the fixture has no deletes of its own.
    CSizingControlBarCF* bar = new CSizingControlBarCF;

    explicit SizingBarFixture(Qt::DockWidgetArea area = Qt::LeftDockWidgetArea) {
        frame.setCentralWidget(central);
        // EXPECT rather than ASSERT, because ASSERT returns a value-less result and cannot be used
        // in a constructor.
        EXPECT_TRUE(bar->CreateBar(u"Application Log", &frame, 0xE900, SCBS_SIZECHILD));
        bar->SetChild(inside);
        frame.addDockWidget(area, bar);
        frame.resize(640, 480);
        frame.show();
        frame.activateWindow();
        // Qt gives the keyboard focus only to widgets of the active window, so the focus tests
        // depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    }

    QImage Caption() const {
        return bar->titleBarWidget()->grab().toImage();
    }
    // Computed from the caption's own rectangle, so its coordinates can be used on the image from
    // Caption().
    QRect Strip() const {
        const QWidget* caption = bar->titleBarWidget();
        return bar->CaptionStripRect(caption->rect(), bar->IsHorzDocked());
    }
};

} // namespace

TEST(SizingBarTest, CaptionGradientIsActiveWhileTheFocusIsInside) {
    SizingBarFixture fixture;
    struct Case {
        const char* name;
        QWidget* focus;
        bool active;
        int from;
        int to;
    };
    // The third case repeats the first, so that the change back to the active colours is checked
    // as well as the change away.
    const Case cases[] = {
        {"focus_inside", fixture.inside, true, COLOR_ACTIVECAPTION, COLOR_GRADIENTACTIVECAPTION},
        {"focus_outside", fixture.central, false, COLOR_INACTIVECAPTION, COLOR_GRADIENTINACTIVECAPTION},
        {"focus_back_inside", fixture.inside, true, COLOR_ACTIVECAPTION, COLOR_GRADIENTACTIVECAPTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus();
        // Lets the focus change and what it triggers be handled before the caption is grabbed.
        QApplication::processEvents();
        EXPECT_EQ(fixture.bar->IsActive(), c.active);
        const QImage caption = fixture.Caption();
        const QRect strip = fixture.Strip();
        // On a narrow strip the two sampled pixels would lie close together and say little about
        // the gradient.
        ASSERT_GT(strip.width(), 64);
        // The strip starts in the caption colour at its left and ends in the
        // gradient colour at its right, away from the text.
        const QColor start = caption.pixelColor(strip.left(), strip.bottom());
        // QRect::right() and bottom() name the last pixel inside, so no minus one is needed.
        const QColor end = caption.pixelColor(strip.right(), strip.bottom());
        EXPECT_TRUE(Near(start, QSysColor(c.from))) << start.name().toStdString();
        EXPECT_TRUE(Near(end, QSysColor(c.to))) << end.name().toStdString();
    }
}

TEST(SizingBarTest, BarDockedAtTheBottomRunsItsCaptionUpTheLeftSide) {
    SizingBarFixture fixture(Qt::BottomDockWidgetArea);
    fixture.inside->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(fixture.bar->IsHorzDocked());
    EXPECT_EQ(fixture.bar->GetDockBarId(), AFX_IDW_DOCKBAR_BOTTOM);
    const QImage caption = fixture.Caption();
    const QRect strip = fixture.Strip();
    // On this side the strip stands upright: its length is the height and its thickness the width,
    // the reverse of a bar docked at the left.
    ASSERT_GT(strip.height(), 64);
    EXPECT_EQ(strip.width(), CSizingControlBarCF::kCaptionStripThickness);
    // The text reads upward, so the gradient starts at the bottom.
    EXPECT_TRUE(Near(caption.pixelColor(strip.right(), strip.bottom()), QSysColor(COLOR_ACTIVECAPTION)));
    EXPECT_TRUE(Near(caption.pixelColor(strip.right(), strip.top()), QSysColor(COLOR_GRADIENTACTIVECAPTION)));
}

TEST(SizingBarTest, CloseBoxHidesTheBarWithoutDestroyingIt) {
    SizingBarFixture fixture;
    // A QPointer turns null when its object is deleted, which tells a hidden bar from a destroyed
    // one.
    QPointer<CSizingControlBarCF> guard(fixture.bar);
    QWidget* caption = fixture.bar->titleBarWidget();
    const QRect box(caption->width() - 17, 4, CSizingControlBarG::kCloseBoxSize, CSizingControlBarG::kCloseBoxSize);

    // Pressing and leaving the box before releasing does nothing.
    QTest::mousePress(caption, Qt::LeftButton, {}, box.center());
    QTest::mouseMove(caption, QPoint(10, 10));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(fixture.bar->isVisible());

    QTest::mouseClick(caption, Qt::LeftButton, {}, box.center());
    // ASSERT, since the lines below use the bar and must not run if it is gone.
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(fixture.bar->isVisible());
    fixture.bar->show();
    EXPECT_TRUE(fixture.bar->isVisible());
    EXPECT_EQ(fixture.bar->GetChild(), fixture.inside);
}

TEST(SizingBarTest, EachSideKeepsItsOwnSize) {
    SizingBarFixture fixture;
    // At the left the width comes from cx of the vertical size; at the bottom the height comes
    // from cy of the horizontal size. The other number of each pair is not checked here.
    fixture.bar->SetVertSize({150, 200});
    QApplication::processEvents();
    EXPECT_EQ(fixture.bar->width(), 150);

    fixture.frame.addDockWidget(Qt::BottomDockWidgetArea, fixture.bar);
    fixture.bar->SetHorzSize({200, 120});
    QApplication::processEvents();
    EXPECT_EQ(fixture.bar->height(), 120);

    // No size is set after this move: the 150 must have survived the stay at the bottom.
    fixture.frame.addDockWidget(Qt::LeftDockWidgetArea, fixture.bar);
    QApplication::processEvents();
    EXPECT_EQ(fixture.bar->width(), 150);

    // Never below the side's minimum.
    fixture.bar->SetVertSize({5, 5});
    EXPECT_EQ(fixture.bar->GetVertSize().cx, CSizingControlBar::kDefaultMinDocked.cx);
}

TEST(SizingBarTest, SavedSizesComeBackButNeverBelowTheMinimum) {
    const STempFolder home("tw_sizing_bar_state_");
    // Takes its root from the folder, so the folder is declared first and outlives it.
    const SSettingsSandbox store(home.Root());

    QMainWindow frame;
    auto* owned = new CSizingControlBarG;
    CSizingControlBarG& bar = *owned;
    ASSERT_TRUE(bar.CreateBar(u"Templates", &frame, 0xE901));
    bar.SetHorzSize({300, 90});
    bar.SetVertSize({180, 400});
    ASSERT_TRUE(bar.SaveState(u"Bars"));
    // The section name joins the profile name, "-SCBar-" and the bar's id in decimal: 0xE901 is
    // 59649. Changing the id or the pattern would lose sizes already saved.
    EXPECT_EQ(ReadProfileInt(u"Bars-SCBar-59649", u"sizeVertCX", 0), 180);

    // Replaces the live sizes, so the values checked after loading can only have come from the
    // store.
    bar.SetHorzSize({50, 50});
    bar.SetVertSize({60, 60});
    // Plants a height below the minimum directly in the store, past the setters; loading must
    // raise 3 to the default minimum.
    WriteProfileInt(u"Bars-SCBar-59649", u"sizeFloatCY", 3);
    bar.LoadState(u"Bars");
    EXPECT_EQ(bar.GetHorzSize().cx, 300);
    EXPECT_EQ(bar.GetHorzSize().cy, 90);
    EXPECT_EQ(bar.GetVertSize().cx, 180);
    EXPECT_EQ(bar.GetFloatSize().cy, CSizingControlBar::kDefaultMinFloat.cy);
    // A profile without the section keeps the sizes.
    bar.LoadState(u"Other");
    EXPECT_EQ(bar.GetVertSize().cx, 180);
}
