// The query window in the running program: its size when a session brings it
// back and when the Window menu arranges it, and its connection commands.

#include "tests/support/program_fixture.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <fstream>
#include <functional>

#include "framework/new_toolbar.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/utf_text.h"
#include "windows/tab_bar_view.h"

namespace {

using QueryWindowProgram = CProgramTest;

// The demo session with its query window saved collapsed to a strip of 62
// pixels (what the program saved while its windows gave no size of their
// own), not maximised.
class CollapsedSessionProgram : public CProgramTest {
protected:
    void SetUp() override {
        std::ofstream session(m_sandbox.ProgramDir() + "/Tarvon Default SessionU.state");
        session << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<WORKSPACE>\n"
                   " <DOCUMENTS>\n"
                   "  <DOCUMENT type=\"Editor\">\n"
                   "   <CONNECTION type=\"14\" name=\"Demo\"/>\n"
                   "   <SCRIPTS><SCRIPT name=\"Demo\" f=\"3\"><TEXT>SELECT name FROM customers;</TEXT></SCRIPT>"
                   "</SCRIPTS>\n"
                   "   <WND_POS s=\"1\" l=\"0\" t=\"0\" r=\"670\" b=\"62\"/>\n"
                   "   <ACTIVE>0</ACTIVE>\n"
                   "  </DOCUMENT>\n"
                   " </DOCUMENTS>\n"
                   "</WORKSPACE>\n";
        session.close();
        CProgramTest::SetUp();
    }
};

TEST_F(CollapsedSessionProgram, RestoredWindowIsAtLeastItsMinimumSize) {
    CQueryChildWnd* child = ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->isMaximized());
    const QSize minimum = child->minimumSizeHint();
    EXPECT_GE(minimum.height(), Query().GetToolBar().height() + 100) << "the minimum holds more than the toolbar";
    EXPECT_GE(child->width(), minimum.width());
    EXPECT_GE(child->height(), minimum.height());
    // The stored width is taken; the stored strip's height is not.
    EXPECT_EQ(child->width(), 670);
    EXPECT_NE(child->height(), 62);
    EXPECT_TRUE(Query().GetScriptTabs().isVisible());
    EXPECT_TRUE(Query().GetResultTabs().isVisible());
    EXPECT_GT(Query().GetScriptTabs().height(), 0);
}

// Cascade brings the maximised demo window back to its default size, the
// tiles fill the MDI area, and Arrange Icons puts a minimised window on the
// area's bottom edge.
TEST_F(QueryWindowProgram, WindowMenuArrangesTheQueryWindow) {
    CQueryChildWnd* child = ActiveChild();
    ASSERT_NE(child, nullptr);
    const QSize area = Frame().GetMdiArea().viewport()->size();

    ASSERT_TRUE(RunCommand(ID_WINDOW_CASCADE));
    EXPECT_FALSE(child->isMaximized());
    EXPECT_EQ(child->geometry(), QRect(QPoint(0, 0), area * 3 / 4));

    for (const UINT command : {UINT(ID_WINDOW_TILE_HORZ), UINT(ID_WINDOW_TILE_VERT)}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(RunCommand(command));
        EXPECT_EQ(child->geometry(), QRect(QPoint(0, 0), area));
    }

    child->showMinimized();
    Pump();
    ASSERT_TRUE(RunCommand(ID_WINDOW_ARRANGE));
    EXPECT_EQ(child->geometry().left(), 0);
    EXPECT_EQ(child->geometry().bottom() + 1, area.height());
}

// With a second query window: tiled side by side, and Next and Previous
// Connection Window move between the two.
TEST_F(QueryWindowProgram, TwoWindowsTileAndTakeTurns) {
    CQueryChildWnd* first = ActiveChild();
    ASSERT_NE(first, nullptr);
    const std::u16string database = U16(m_sandbox.ProgramDir() + "/demo.db");
    auto* second = dynamic_cast<CQueryChildWnd*>(
        App().OpenQueryWindow(DBMS_SQLITE, u"Demo", database.c_str(), u"", u"", u"", /*direct=*/true, false));
    ASSERT_NE(second, nullptr);
    Pump();
    ASSERT_EQ(ActiveChild(), second);

    ASSERT_TRUE(RunCommand(ID_WINDOW_TILE_VERT));
    const QSize area = Frame().GetMdiArea().viewport()->size();
    EXPECT_EQ(first->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(second->geometry(), QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height()));

    ASSERT_TRUE(RunCommand(ID_PREV_CONNECTION_WINDOW));
    EXPECT_EQ(ActiveChild(), first);
    ASSERT_TRUE(RunCommand(ID_NEXT_CONNECTION_WINDOW));
    EXPECT_EQ(ActiveChild(), second);
    ASSERT_TRUE(RunCommand(ID_NEXT_CONNECTION_WINDOW)) << "the last one goes round to the first";
    EXPECT_EQ(ActiveChild(), first);
}

// Disconnect, then Connect from the toolbar: the window comes back connected
// and its script runs.
TEST_F(QueryWindowProgram, DisconnectThenConnectRunsTheScript) {
    KConnectionHandler& connection = Query().GetConnection();
    ASSERT_TRUE(RunCommand(ID_DISCONNECT));
    EXPECT_TRUE(connection.IsDisconnected());
    EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_EXECUTE).enabled);

    KNewToolButton* connect = Query().GetToolBar().FindButton(ID_CONNECT);
    ASSERT_NE(connect, nullptr);
    ASSERT_TRUE(connect->isVisible());
    QTest::mouseClick(connect, Qt::LeftButton, {}, QPoint(4, connect->height() / 2));
    Pump();
    EXPECT_FALSE(connection.IsDisconnected());
    EXPECT_TRUE(connection.IsIdle());
    EXPECT_FALSE(connect->isVisible());

    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

// A session loaded without opening its connections gives a window that
// Connect brings back, and its script runs.
TEST_F(QueryWindowProgram, SessionWithoutItsConnectionConnects) {
    const CString session(U16(m_sandbox.ProgramDir() + "/Tarvon Default SessionU.state").c_str());
    Frame().GetMdiArea().closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(ActiveChild(), nullptr);
    ASSERT_TRUE(App().LoadSession(session, /*startup=*/false, /*open_connections=*/false));
    Pump();
    ASSERT_NE(ActiveChild(), nullptr);
    KConnectionHandler& connection = Query().GetConnection();
    EXPECT_TRUE(connection.IsDisconnected());
    EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_EXECUTE).enabled);

    ASSERT_TRUE(RunCommand(ID_CONNECT));
    EXPECT_TRUE(connection.IsIdle());
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

// The row-limit button's drop-down lists the application's choices; the one
// chosen limits the next run.
TEST_F(QueryWindowProgram, RowLimitDropDownLimitsTheNextRun) {
    KNewToolButton* button = Query().GetToolBar().FindButton(ID_ROW_LIMIT);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(App().GetRowLimits(), (std::vector<int>{10, 50, 100, 500}));
    FocusScript();
    SetScriptText(CString(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                          u"SELECT i FROM n;"));
    struct SStep {
        int downs; // arrow-down presses in the open menu
        int rows;
    };
    for (const SStep& step : {SStep{2, 50}, SStep{1, 10}}) {
        SCOPED_TRACE(step.rows);
        QStringList items;
        QTimer::singleShot(0, [&items, step] {
            QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            for (QAction* action : popup->actions()) {
                items << action->text();
            }
            for (int press = 0; press < step.downs; ++press) {
                QTest::keyClick(popup, Qt::Key_Down);
            }
            QTest::keyClick(popup, Qt::Key_Return);
        });
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 5, button->height() / 2));
        Pump();
        EXPECT_EQ(items, (QStringList{QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("100"),
                                      QStringLiteral("500")}));
        ASSERT_TRUE(RunCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_EQ(ShownRows(), step.rows);
    }
}

// A column is sized from the rows the grid measures when the result comes;
// the wider numbers further down widen it as they come into view, so they
// never show as '#'.
TEST_F(QueryWindowProgram, NumbersFurtherDownWidenTheirColumnAsTheyComeIntoView) {
    // A declared INTEGER column: its cells are numbers, which never show cut.
    ASSERT_TRUE(
        RunScript(CString(u"CREATE TABLE wide_numbers (v INTEGER, w TEXT);\n"
                          u"INSERT INTO wide_numbers WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          u"WHERE i < 1000) SELECT CASE WHEN i <= 500 THEN i ELSE i * 1000000000 END, 'x' FROM n;\n"
                          u"SELECT v, w FROM wide_numbers;")));
    ASSERT_EQ(ShownRows(), 1000);
    CGridWnd& grid = Query().GetResults().GetGrid();
    const int first_width = grid.GetColumnWidth(0);
    grid.setFocus(Qt::MouseFocusReason);
    Pump();
    PressKey(Qt::Key_End, Qt::ControlModifier);
    ASSERT_GT(grid.GetTopRow(), 500) << "the grid shows the last rows";
    // What the rows in view need, as the grid measures its cells.
    const int needed = grid.MeasureColumnWidth(0, /*collapse_empty=*/false);
    ASSERT_GT(needed, first_width) << "the first rows hold only short numbers";
    WaitUntil([&grid, needed] { return grid.GetColumnWidth(0) >= needed; });
    EXPECT_GE(grid.GetColumnWidth(0), needed) << U8(grid.GetCellText(999, 0));
    // Back at the top, the column keeps its width.
    PressKey(Qt::Key_Home, Qt::ControlModifier);
    Pump(20);
    EXPECT_GE(grid.GetColumnWidth(0), needed);
}

// In text mode the status names the statement that just ran, never the one
// an earlier run left in the grid.
TEST_F(QueryWindowProgram, TheTextModeStatusNamesTheStatementThatRan) {
    const auto run = [this](const char16_t* script) { ASSERT_TRUE(RunScript(CString(script))); };
    const auto status = [this] { return U8(Query().GetStatusText()); };
    run(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT i FROM n;");
    ASSERT_EQ(status(), " Query completed: WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "3) SELECT i FROM n");
    const struct {
        const char* name;
        std::function<void()> step;
        const char* status;
    } kCases[] = {
        {"switched_by_the_menu",
         [&] {
             ASSERT_TRUE(RunCommand(ID_RESULTS_IN_TEXT));
             run(u"SELECT 2 AS two;");
         },
         " Query completed: SELECT 2 AS two"},
        {"again_in_text", [&] { run(u"SELECT 3 AS three;"); }, " Query completed: SELECT 3 AS three"},
        {"switched_within_the_script",
         [&] {
             ASSERT_TRUE(RunCommand(ID_RESULTS_IN_GRID));
             run(u"SELECT 4 AS four;\nCMD RESULTS text\nSELECT 5 AS five;");
         },
         " Query completed: SELECT 5 AS five"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.step();
        EXPECT_FALSE(Query().IsResultsInGrid());
        EXPECT_EQ(status(), c.status);
    }
}

} // namespace
