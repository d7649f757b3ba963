// The execution history in the running program: the statements of a script
// run with F5 land in it newest first, what a rerun adds, SQL History from
// its menu, its button and its key, F5 and Ctrl+V in the history window
// acting on the active query window, and the history file written when the
// program closes and read when it starts again.

#include "tests/support/program_fixture.h"

#include <QClipboard>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "framework/menu_bar.h"
#include "framework/new_toolbar.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/utf_text.h"
#include "windows/history_wnd.h"

namespace {

// Drives the history window of a running program through the same routes a user has: menu, toolbar
// button, shortcut keys and the grid's context menu. Tests run scripts through the fixture's
// helpers, then read the recorded items back from the history window, where row 0 is the newest.
// Most tests clear the history first, so that their counts and row numbers hold; the others
// compare with a count taken on the spot or look at the top row. The context menu is handled by a
// timer, which inspects and closes it from within the event loop.
class HistoryProgram : public CProgramTest {
protected:
    // Looked up through the frame on each call, so a test that restarts the program does not go on
    // using a reference from before the restart.
    CHistoryWnd& History() {
        return Frame().GetHistoryWnd();
    }
    // Reads the query window's result grid, not the history grid, to prove what a statement
    // returned.
    CString ShownCell(int row, int column) {
        return Query().GetResults().GetGrid().GetCellText(row, column);
    }
    // Right-clicks the history grid's row and, while its context menu is
    // open, records whether each of `commands` shows enabled, then chooses
    // `choose` (when enabled) or closes the menu. False when no menu opened.
    bool UseContextMenu(int row, const std::vector<UINT>& commands, UINT choose, std::map<UINT, bool>& enabled) {
        enabled.clear();
        bool opened = false;
        // The timer must run before the mouse press: if the menu keeps control in an event loop of
        // its own, only a callback can reach it. It polls every 20 ms and does nothing until a
        // popup is up.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                return;
            }
            // Stopped at the first popup found, so the menu is handled once.
            timer->stop();
            timer->deleteLater();
            opened = true;
            // The press below has no release of its own. If the button still counts as held, it is
            // let go here, over the menu's corner, so later input does not start with it down.
            if ((QGuiApplication::mouseButtons() & Qt::RightButton) != 0) {
                QTest::mouseRelease(popup->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
            }
            QAction* chosen = nullptr;
            for (QAction* action : popup->actions()) {
                const UINT id = action->property("tw_command_id").toUInt();
                if (std::find(commands.begin(), commands.end(), id) != commands.end()) {
                    enabled[id] = action->isEnabled();
                }
                // A choose of 0 only inspects the menu. A disabled command is never chosen, so the
                // menu is then closed and the caller sees the state in enabled.
                if (choose != 0 && id == choose && action->isEnabled()) {
                    chosen = action;
                }
            }
            if (chosen == nullptr) {
                popup->close();
                return;
            }
            popup->setActiveAction(chosen);
            QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
        });
        timer->start();
        CGridWnd& grid = History().GetGrid();
        QPoint at = grid.viewport()->rect().center();
        // A row past the end, such as row 0 of an empty history, has no cell to aim at; the click
        // then lands in the middle of the viewport.
        if (row < History().GetItemCount()) {
            const RECT cell = grid.GetCellRect(row, kHistoryColumnSql);
            at = QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        }
        // The event goes to the top-level window, so the point is mapped from the viewport's
        // coordinates to the window's.
        QTest::mousePress(History().windowHandle(), Qt::RightButton, Qt::NoModifier,
                          grid.viewport()->mapTo(&History(), at));
        WaitUntil([&] { return opened; });
        // The callback refers to this function's locals, so a timer that never found a menu must
        // be gone before the return.
        if (!opened) {
            timer->stop();
            delete timer;
        }
        Pump(20);
        return opened;
    }
};

TEST_F(HistoryProgram, AThreeStatementScriptLandsNewestFirstWithRowsAndTimes) {
    History().Clear();
    ASSERT_TRUE(RunScript(CString(u"CREATE TABLE h (a INTEGER);\n"
                                  u"INSERT INTO h VALUES (1), (2), (3);\n"
                                  u"UPDATE h SET a = a + 1 WHERE a > 1;\n")));
    ASSERT_EQ(History().GetItemCount(), 3);
    // Newest first, the reverse of the script. The UPDATE touches 2 of the 3 rows, since of 1, 2
    // and 3 only 2 and 3 are above 1.
    const struct {
        const char* sql;
        int rows;
    } kExpected[] = {
        {"UPDATE h SET a = a + 1 WHERE a > 1", 2},
        {"INSERT INTO h VALUES (1), (2), (3)", 3},
        {"CREATE TABLE h (a INTEGER)", 0},
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(kExpected[row].sql);
        const SHistoryItem& item = History().GetItem(row);
        // rfind at position 0 is a prefix test, so text after the expected statement is allowed.
        EXPECT_EQ(U8(item.sql).rfind(kExpected[row].sql, 0), 0u) << U8(item.sql);
        EXPECT_EQ(item.rows, kExpected[row].rows);
        EXPECT_GE(item.time, 0);
        EXPECT_TRUE(item.dtm.HasDate());
        // The row above may carry the same time, as quick statements can, but not an earlier one.
        if (row > 0) {
            EXPECT_FALSE(History().GetItem(row - 1).dtm.Less(item.dtm));
        }
    }
}

TEST_F(HistoryProgram, ALongStatementIsRecordedFromTheScriptButNotFromRerun) {
    const struct {
        const char* name;
        int length;
        int added_by_rerun;
    } kCases[] = {
        {"2000_characters", 2000, 0},
        {"short", 40, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CString statement(u"SELECT 7 AS seven /*");
        // Pads the comment to leave room for its two closing characters. The opening text has 20
        // characters, so the short case adds 18 and ends at 40.
        while (statement.GetLength() < c.length - 2) {
            statement += u'x';
        }
        statement += u"*/";
        ASSERT_EQ(statement.GetLength(), c.length);
        History().Clear();
        ASSERT_TRUE(RunScript(statement));
        ASSERT_EQ(History().GetItemCount(), 1) << "Execute records the statement";
        EXPECT_EQ(History().GetItem(0).sql, statement);

        ASSERT_TRUE(RunCommand(ID_RERUN_QUERY));
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_EQ(ShownCell(0, 0), CString(u"7")) << "the rerun ran";
        // The long statement stays at 1 item and the short one goes to 2.
        EXPECT_EQ(History().GetItemCount(), 1 + c.added_by_rerun);
    }
}

TEST_F(HistoryProgram, SqlHistoryShowsTheWindowFromItsMenuButtonAndKey) {
    ASSERT_TRUE(RunScript(CString(u"SELECT 1 AS one;")));
    const struct {
        const char* name;
        std::function<void()> open;
    } kCases[] = {
        {"menu", [this] { Frame().GetCommandRegistry().FindAction(ID_SQL_HISTORY)->trigger(); }},
        {"toolbar",
         [this] {
             KNewToolButton* button = Frame().GetToolBar()->FindButton(ID_SQL_HISTORY);
             ASSERT_NE(button, nullptr);
             // A failed assertion here leaves only the lambda; the test goes on and then also
             // fails on the window still being hidden.
             ASSERT_TRUE(button->isEnabled());
             button->click();
         }},
        {"key", [this] { PressKey(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Hidden before each case, so a window left open by the previous one cannot pass for this
        // one.
        History().hide();
        FocusScript();
        c.open();
        Pump();
        ASSERT_TRUE(History().isVisible());
        EXPECT_TRUE(History().isWindow());
        EXPECT_EQ(History().GetGrid().GetRowCount(), History().GetItemCount());
        EXPECT_EQ(History().GetGrid().GetCellText(0, kHistoryColumnSql), CString(u"SELECT 1 AS one"));
    }
    // Closing hides it; the frame keeps it.
    History().close();
    Pump();
    EXPECT_FALSE(History().isVisible());
    EXPECT_EQ(&Frame().GetHistoryWnd(), &History());
}

TEST_F(HistoryProgram, KeysInTheHistoryWindowRunAndPasteInTheActiveQueryWindow) {
    ASSERT_TRUE(RunScript(CString(u"SELECT 42 AS answer;")));
    ASSERT_TRUE(RunScript(CString(u"SELECT 'other' AS other;")));
    const int recorded = History().GetItemCount();
    // With only a comment in the script, a result of 42 can come from nowhere but the history.
    SetScriptText(CString(u"-- nothing to run here\n"));

    ASSERT_TRUE(RunCommand(ID_SQL_HISTORY));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&History()));
    // Row 1 is the older statement, so acting on the newest row instead would show 'other'.
    History().GetGrid().SetCurrentCell(1, kHistoryColumnSql, /*ensure_visible=*/true);
    QTest::keyClick(History().windowHandle(), Qt::Key_F5);
    Pump();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ShownCell(0, 0), CString(u"42")) << "the history's statement ran in the query window";
    EXPECT_EQ(History().GetItemCount(), recorded) << "a statement run again from the history is not recorded again";

    QTest::keyClick(History().windowHandle(), Qt::Key_V, Qt::ControlModifier);
    Pump();
    CString script;
    Script().GetTextToExecute(script, u"\n");
    EXPECT_NE(U8(script).find("SELECT 42 AS answer"), std::string::npos) << U8(script);
}

// Each item of the history window's context menu shows enabled and acts on
// the row clicked: Copy puts its statement on the clipboard, Paste to Script
// into the active script, Clear History empties the list.
TEST_F(HistoryProgram, ContextMenuItemsAreEnabledAndAct) {
    History().Clear();
    ASSERT_TRUE(RunScript(CString(u"SELECT 'first' AS f;\nSELECT 'second' AS s;")));
    ASSERT_EQ(History().GetItemCount(), 2);
    ASSERT_TRUE(RunCommand(ID_SQL_HISTORY));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&History()));
    const std::vector<UINT> kCommands = {ID_EXECUTE, ID_GRID_COPY, ID_PASTE_TO_SCRIPT, ID_CLEAR_HISTORY};
    // Clearing comes last, because the other cases need row 1 to exist and the check after the
    // loop needs an empty list.
    const struct {
        const char* name;
        UINT command;
        std::function<void()> check;
    } kCases[] = {
        {"copy", ID_GRID_COPY,
         [] { EXPECT_EQ(QApplication::clipboard()->text().trimmed(), QStringLiteral("SELECT 'first' AS f")); }},
        {"paste_to_script", ID_PASTE_TO_SCRIPT,
         [this] {
             CString script;
             Script().GetTextToExecute(script, u"\n");
             EXPECT_NE(U8(script).find("SELECT 'first' AS f"), std::string::npos) << U8(script);
         }},
        {"clear_history", ID_CLEAR_HISTORY, [this] { EXPECT_EQ(History().GetItemCount(), 0); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clipboard and script are reset for each case, so no check passes on what an earlier one
        // left.
        QApplication::clipboard()->clear();
        SetScriptText(CString(u"-- empty\n"));
        History().ShowAt(History().pos());
        Pump();
        std::map<UINT, bool> enabled;
        ASSERT_TRUE(UseContextMenu(/*row=*/1, kCommands, c.command, enabled)) << "the menu did not open";
        for (UINT command : kCommands) {
            // Checked before the lookup below, which would insert a missing command as disabled.
            ASSERT_EQ(enabled.count(command), 1u) << "the menu lacks command " << command;
            EXPECT_TRUE(enabled[command]) << "command " << command << " shows disabled";
        }
        c.check();
    }
    // An empty history has nothing to run, copy, paste or clear.
    std::map<UINT, bool> enabled;
    ASSERT_TRUE(UseContextMenu(/*row=*/0, kCommands, /*choose=*/0, enabled));
    for (UINT command : kCommands) {
        EXPECT_FALSE(enabled[command]) << "command " << command << " shows enabled on an empty history";
    }
}

TEST_F(HistoryProgram, TheHistoryFileIsWrittenAtCloseAndReadAtStart) {
    // Leaves only this test's two statements to be saved, so the count after the restart is exact.
    History().Clear();
    ASSERT_TRUE(RunScript(CString(u"SELECT 'kept' AS k;\nSELECT 2 AS two;")));
    ASSERT_EQ(History().GetItemCount(), 2);
    ASSERT_TRUE(ExitProgram());
    const std::string file = m_sandbox.ProgramDir() + "/SQLExecuteHistory.xml";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;

    StartProgram();
    ASSERT_EQ(History().GetItemCount(), 2);
    // The order survives the round trip: the statement run last is still row 0.
    EXPECT_EQ(History().GetItem(0).sql, CString(u"SELECT 2 AS two"));
    EXPECT_EQ(History().GetItem(1).sql, CString(u"SELECT 'kept' AS k"));
}

} // namespace
