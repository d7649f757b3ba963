// The status bar of the running program on the demo database: the panes
// follow the caret of the script the user types in, the modes the keys
// switch, and the block the user selects in the result grid; a double click
// on a pane runs its command.

#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <string>

#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/status_bar.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/support/program_fixture.h"

namespace {

// The indicator panes of the main window.
constexpr UINT kPaneSum = 33121;
constexpr UINT kPaneLineColumn = 37150;
constexpr UINT kPaneSelection = 37143;
constexpr UINT kPaneReadOnly = 37148;
constexpr UINT kPaneLineEnding = 37149;
constexpr UINT kPaneEncoding = 37151;
constexpr UINT kPaneOverwrite = 59140;
// How long the idle update may take to reach a pane.
constexpr int kPaneWaitMs = 3000;

class StatusBarTest : public CProgramTest {
protected:
    CNewStatusBar& Bar() {
        return *Frame().GetStatusBar();
    }
    std::string PaneText(UINT id) {
        return Utf16ToUtf8(Bar().GetPaneText(Bar().CommandToIndex(id)).View());
    }
    // Waits for the idle update to give the pane `expected`; the pane's text
    // then, which the caller compares.
    std::string WaitForPane(UINT id, const std::string& expected) {
        // A timeout is not a failure here: the caller compares what is shown.
        (void)QTest::qWaitFor([&] { return PaneText(id) == expected; }, kPaneWaitMs);
        return PaneText(id);
    }
    void DoubleClickPane(UINT id) {
        const QRect pane = Bar().GetItemRect(Bar().CommandToIndex(id));
        QTest::mouseDClick(&Bar(), Qt::LeftButton, Qt::NoModifier, pane.center());
        Pump();
    }
};

TEST_F(StatusBarTest, EditorPanesFollowTheKeysPressedInTheScript) {
    FocusScript();
    PressKey(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(WaitForPane(kPaneLineColumn, "Ln: 1  Col: 1"), "Ln: 1  Col: 1");

    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Right);
    PressKey(Qt::Key_Right);
    PressKey(Qt::Key_Right);
    EXPECT_EQ(WaitForPane(kPaneLineColumn, "Ln: 3  Col: 4"), "Ln: 3  Col: 4");
    EXPECT_EQ(PaneText(kPaneOverwrite), "INS");
    EXPECT_EQ(PaneText(kPaneReadOnly), "R/W");
    EXPECT_EQ(PaneText(kPaneLineEnding), "UNIX") << "a new script is saved with LF";
    EXPECT_FALSE(PaneText(kPaneEncoding).empty());
    EXPECT_EQ(PaneText(kPaneSelection), "");

    PressKey(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(WaitForPane(kPaneSelection, "2"), "2") << "a selection over two lines";
    // Double clicks on the selection pane and the R/W pane switch column
    // mode and the script's read-only mark.
    DoubleClickPane(kPaneSelection);
    EXPECT_EQ(WaitForPane(kPaneSelection, "[2x1]"), "[2x1]") << "a column block of no width";
    DoubleClickPane(kPaneReadOnly);
    EXPECT_EQ(WaitForPane(kPaneReadOnly, "R/O"), "R/O");
    DoubleClickPane(kPaneReadOnly);
    EXPECT_EQ(WaitForPane(kPaneReadOnly, "R/W"), "R/W");

    PressKey(Qt::Key_Insert);
    EXPECT_EQ(WaitForPane(kPaneOverwrite, "OVR"), "OVR");
    // A double click on the pane switches the mode back, as Insert does.
    DoubleClickPane(kPaneOverwrite);
    EXPECT_EQ(WaitForPane(kPaneOverwrite, "INS"), "INS");
    EXPECT_FALSE(Script().IsOverwrite());
}

TEST_F(StatusBarTest, GridPanesShowTheSelectedBlockAndItsSum) {
    SetScriptText(CString(u"SELECT product_id, weight_kg, name FROM products ORDER BY product_id LIMIT 4"));
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ShownRows(), 4);

    // A click on the first id, then Shift+Right and Shift+Down to the
    // fourth weight: two of the weights are NULL and do not count.
    CGridWnd& grid = Query().GetResults().GetGrid();
    const RECT cell = grid.GetCellRect(0, 0);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    Pump();
    ASSERT_TRUE(grid.hasFocus());
    PressKey(Qt::Key_Right, Qt::ShiftModifier);
    for (int row = 1; row < 4; ++row) {
        PressKey(Qt::Key_Down, Qt::ShiftModifier);
    }

    const std::string sum = "Sum: 38.646 Avg: 6.441 Count: 6";
    EXPECT_EQ(WaitForPane(kPaneSum, sum), sum);
    EXPECT_EQ(PaneText(kPaneSelection), "[4x2]");
    EXPECT_EQ(PaneText(kPaneLineColumn), "Row: 1 Col: 1") << "the current cell stays where the selection began";
    EXPECT_EQ(PaneText(kPaneOverwrite), "") << "the editor's panes are empty while the grid is the active view";
    EXPECT_EQ(PaneText(kPaneEncoding), "");

    // Back in the script, its own panes show again; the Sum stays.
    FocusScript();
    EXPECT_EQ(WaitForPane(kPaneOverwrite, "INS"), "INS");
    EXPECT_EQ(PaneText(kPaneSum), sum);

    // A new run replaces the result and its selection: no Sum is left.
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(WaitForPane(kPaneSum, ""), "");
}

// A row filter changes what the selected block covers without the grid
// reporting a new selection: the Sum follows the rows left.
TEST_F(StatusBarTest, SumFollowsARowFilterOfTheSelectedBlock) {
    SetScriptText(CString(u"SELECT product_id FROM products ORDER BY product_id LIMIT 4"));
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ShownRows(), 4);
    CGridWnd& grid = Query().GetResults().GetGrid();
    const CString first_id = grid.GetCellText(0, 0);
    const RECT cell = grid.GetCellRect(0, 0);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    Pump();
    for (int row = 1; row < 4; ++row) {
        PressKey(Qt::Key_Down, Qt::ShiftModifier);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return PaneText(kPaneSum).ends_with("Count: 4"); }, kPaneWaitMs));
    const std::string whole = PaneText(kPaneSum);

    // Filter Equal on the first id hides the other three rows.
    ASSERT_TRUE(RunCommand(ID_FILTER_EQUAL));
    const std::string one_row =
        "Sum: " + Utf16ToUtf8(first_id.View()) + " Avg: " + Utf16ToUtf8(first_id.View()) + " Count: 1";
    EXPECT_EQ(WaitForPane(kPaneSum, one_row), one_row) << "the Sum of the four rows was " << whole;
}

TEST_F(StatusBarTest, MenuPromptsShowWhileAnItemIsHighlighted) {
    Frame().SetStatusText(CString(u"Ready"));
    QMenu& file_menu = *Frame().GetFrameMenu().GetSubMenu(0)->GetMenu();
    file_menu.popup(Frame().mapToGlobal(QPoint(10, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&file_menu));
    // The first item, New Connection, as the Down key highlights it.
    QTest::keyClick(&file_menu, Qt::Key_Down);
    EXPECT_EQ(Bar().currentMessage().toStdString(), "Open a new connection to a server");
    QTest::keyClick(&file_menu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar().currentMessage().isEmpty(); }, kPaneWaitMs));
    EXPECT_EQ(Utf16ToUtf8(Bar().GetPaneText(0).View()), "Ready") << "the idle text is back";
}

TEST_F(StatusBarTest, QueryWindowMenuPromptsShowWhileAnItemIsHighlighted) {
    // The query window's own menus, opened from the menu bar by their key.
    // As the window system delivers Alt+Q: Alt down, Q, Alt up.
    FocusScript();
    QTest::keyPress(Window(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(Window(), Qt::Key_Q, Qt::AltModifier);
    QTest::keyRelease(Window(), Qt::Key_Alt, Qt::NoModifier);
    Pump();
    auto* query_menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(query_menu, nullptr) << "Alt+Q opens the Query menu";
    QTest::keyClick(query_menu, Qt::Key_Down);
    EXPECT_EQ(Bar().currentMessage().toStdString(), "Execute Line");
    // Escape closes the popup, then leaves the menu bar: no prompt stays.
    PressKey(Qt::Key_Escape);
    PressKey(Qt::Key_Escape);
    Pump(100);
    EXPECT_EQ(Bar().currentMessage().toStdString(), "");
}

TEST_F(StatusBarTest, QueryWindowToolbarTipsCarryTheShortcut) {
    KNewToolButton* execute = Query().GetToolBar().FindButton(ID_EXECUTE);
    ASSERT_NE(execute, nullptr);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), execute->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(execute, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), "Execute (F5, Ctrl+Shift+F5, Ctrl+E, Ctrl+Shift+E)");
    QToolTip::hideText();
}

TEST_F(StatusBarTest, DoubleClickOnTheLinePaneGoesToTheMatchingBracket) {
    SetScriptText(CString(u"SELECT (1 + 2)"));
    FocusScript();
    PressKey(Qt::Key_Home, Qt::ControlModifier);
    for (int column = 0; column < 7; ++column) {
        PressKey(Qt::Key_Right);
    }
    ASSERT_EQ(WaitForPane(kPaneLineColumn, "Ln: 1  Col: 8"), "Ln: 1  Col: 8");
    // Go To Line asks for a line only when no match shows; a dialog here
    // would be a fault, and is closed so that the test goes on.
    bool asked = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&asked] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            asked = true;
            modal->close();
        }
    });
    guard.start(1000);
    DoubleClickPane(kPaneLineColumn);
    EXPECT_EQ(WaitForPane(kPaneLineColumn, "Ln: 1  Col: 14"), "Ln: 1  Col: 14");
    EXPECT_FALSE(asked);
}

} // namespace
