/*
 * Checks that a frame keeps its menu bar alone in its toolbar row, and that dock space without a
 * bar shows the menu background. A fixture supplies a frame and two bars that are not docked yet;
 * the row tests dock them in the order under test, name the menu bar, let the layout settle and
 * then compare positions. Settling has to come before positions or pixels are read. The background
 * test docks a bar of its own and compares a grab of the frame with a separately painted gradient.
 */
#include "framework/dock_bar.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "framework/menu_theme.h"
#include "framework/new_frame.h"
#include "framework/new_toolbar.h"

namespace {

struct DockFixture {
    CNewFrameWnd frame;
    QToolBar* menu_bar = new QToolBar(QStringLiteral("Menu Bar"));
    QToolBar* tools = new QToolBar(QStringLiteral("Tools"));

    DockFixture() {
        frame.setCentralWidget(new QPlainTextEdit);
        frame.EnableDocking();
        menu_bar->addAction(QStringLiteral("File"));
        tools->addAction(QStringLiteral("Run"));
        frame.resize(700, 400);
    }
    void Settle() {
        frame.show();
        // Handling one round of events can post new ones, such as a layout request after a bar
        // moves, so a single round may not be enough.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
        }
    }
};

} // namespace

// Both bars start in the same row, and naming the menu bar is what pushes the other one down, back
// to the row's start.
TEST(DockBarTest, ToolbarDroppedOnTheMenuBarRowMovesToTheNextRow) {
    DockFixture fixture;
    fixture.frame.addToolBar(Qt::TopToolBarArea, fixture.menu_bar);
    fixture.frame.addToolBar(Qt::TopToolBarArea, fixture.tools);
    fixture.frame.SetMenuBarToolBar(fixture.menu_bar);
    fixture.Settle();
    EXPECT_GE(fixture.tools->y(), fixture.menu_bar->y() + fixture.menu_bar->height());
    EXPECT_EQ(fixture.tools->x(), fixture.menu_bar->x());
}

TEST(DockBarTest, MenuBarDockedAfterAToolbarStartsANewRow) {
    DockFixture fixture;
    fixture.frame.addToolBar(Qt::LeftToolBarArea, fixture.tools);
    fixture.frame.addToolBar(Qt::LeftToolBarArea, fixture.menu_bar);
    fixture.frame.SetMenuBarToolBar(fixture.menu_bar);
    fixture.Settle();
    // On a left side, rows are columns.
    EXPECT_GE(fixture.menu_bar->x(), fixture.tools->x() + fixture.tools->width());
    EXPECT_EQ(fixture.menu_bar->y(), fixture.tools->y());
    // The rows are already in order here, and a further call answers false.
    EXPECT_FALSE(fixture.frame.KeepMenuBarRow());
}

TEST(DockBarTest, EmptyDockSpaceContinuesTheMenuBackground) {
    DockFixture fixture;
    // A short bar leaves the rest of its row empty dock space.
    auto* bar = new CNewToolBar;
    SToolBarDescription description;
    CString error;
    ASSERT_TRUE(ParseToolBarDescription("32601 Execute\n", description, error));
    bar->SetButtons(description);
    fixture.frame.addToolBar(Qt::TopToolBarArea, bar);
    fixture.Settle();
    const QImage image = fixture.frame.grab().toImage();
    QImage expected(fixture.frame.size(), QImage::Format_ARGB32);
    QPainter painter(&expected);
    // The gradient is painted across the whole frame from its origin, so a match at the same point
    // shows that the dock space continues it instead of starting afresh.
    FillMenuBackground(painter, expected.rect(), QPoint(0, 0));
    painter.end();
    const int y = bar->geometry().center().y();
    // The button's geometry is relative to the bar, so its right edge is mapped to the frame
    // before sampling beyond it.
    const int bar_end = bar->mapTo(&fixture.frame, bar->FindButton(32601)->geometry().topRight()).x();
    for (const int x : {bar_end + 20, fixture.frame.width() - 10}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.pixelColor(x, y), expected.pixelColor(x, y));
    }
    // Left and right of the gradient differ, so the check means something.
    EXPECT_NE(expected.pixelColor(5, y), expected.pixelColor(690, y));
}
