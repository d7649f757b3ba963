// The query window's layout, find and object-menu commands in the running
// program, on the demo database: View > Floating Results with the focus keys,
// the find commands in the result and messages grids, the main toolbar's
// quick-find box, and which items of an object list menu are enabled.

#include "tests/support/program_fixture.h"
#include "tests/support/utf_text.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <map>
#include <vector>

#include "foundation/gui/intelli_popups.h"
#include "foundation/settings.h"
#include "framework/flat_controls.h"
#include "framework/split_wnd.h"
#include "grid/grid_wnd.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/find_text_dlg.h"
#include "windows/db_message_view.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"
#include "windows/tab_bar_view.h"

namespace {

// The action of a command in the menu bar's menus; null when none shows it.
QAction* FindMenuAction(const QMenuBar& bar, UINT command) {
    for (QAction* top : bar.actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (QAction* action : top->menu()->actions()) {
            if (action->property("tw_command_id").toUInt() == command) {
                return action;
            }
        }
    }
    return nullptr;
}

class QueryWindowCommandsProgram : public CProgramTest {
protected:
    CTSplitWnd& Split() {
        return Query().GetSplitter();
    }
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    CGridWnd& Messages() {
        return Query().GetMessageView().GetGrid();
    }
    // The menu bar's entry of the command, triggered as a click on it does,
    // after the menu's update ran. False when it was disabled.
    bool ChooseInMenuBar(UINT command) {
        auto* bar = qobject_cast<QMenuBar*>(Frame().menuWidget());
        QAction* action = bar != nullptr ? FindMenuAction(*bar, command) : nullptr;
        if (action == nullptr) {
            ADD_FAILURE() << "no menu shows command " << command;
            return false;
        }
        Frame().GetCommandRegistry().UpdateActions();
        if (!action->isEnabled()) {
            return false;
        }
        action->trigger();
        Pump();
        return true;
    }
    bool MenuChecked(UINT command) {
        Frame().GetCommandRegistry().UpdateActions();
        auto* bar = qobject_cast<QMenuBar*>(Frame().menuWidget());
        QAction* action = bar != nullptr ? FindMenuAction(*bar, command) : nullptr;
        return action != nullptr && action->isChecked();
    }
    // The floating frame that is on top of the others.
    QMdiSubWindow* TopFloatingFrame() {
        QMdiSubWindow* frame = Split().GetFloatingFrame(kTSplitPaneEditor);
        if (frame == nullptr || frame->mdiArea() == nullptr) {
            return nullptr;
        }
        const QList<QMdiSubWindow*> stack = frame->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        return stack.isEmpty() ? nullptr : stack.last();
    }
    bool HasFocus(QWidget& widget) {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && (focus == &widget || widget.isAncestorOf(focus));
    }
    // The keyboard focus into a grid, as a click on its cell gives.
    void ClickCell(CGridWnd& grid, int row, int column) {
        const RECT cell = grid.GetCellRect(row, column);
        const QPoint in_viewport((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, grid.viewport()->mapTo(&Frame(), in_viewport));
        Pump();
    }
};

TEST_F(QueryWindowCommandsProgram, FloatingResultsFloatsThePanesAndTheFocusKeysBringThemUp) {
    const STSplitPanes docked = Split().GetPaneRects();
    EXPECT_FALSE(MenuChecked(ID_FLOAT_MODE));
    ASSERT_TRUE(ChooseInMenuBar(ID_FLOAT_MODE));
    ASSERT_TRUE(Split().IsFloating());
    EXPECT_TRUE(MenuChecked(ID_FLOAT_MODE));
    const struct {
        int pane;
        const char* caption;
    } kFrames[] = {{kTSplitPaneObjects, "Objects"}, {kTSplitPaneEditor, "Scripts"}, {kTSplitPaneResults, "Results"}};
    for (const auto& frame : kFrames) {
        SCOPED_TRACE(frame.caption);
        QMdiSubWindow* window = Split().GetFloatingFrame(frame.pane);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(frame.caption));
    }
    EXPECT_TRUE(HasFocus(Script())) << "the user goes on in the script";
    EXPECT_EQ(TopFloatingFrame(), Split().GetFloatingFrame(kTSplitPaneEditor));

    // Each focus key brings its pane up and gives it the focus.
    const struct {
        const char* name;
        Qt::Key key;
        int pane;
        QWidget* focus;
    } kKeys[] = {
        {"focus_results", Qt::Key_1, kTSplitPaneResults, &Grid()},
        {"focus_editor", Qt::Key_3, kTSplitPaneEditor, &Script()},
        {"focus_objects", Qt::Key_2, kTSplitPaneObjects, &Query().GetObjectsPane()},
        {"back_to_editor", Qt::Key_2, kTSplitPaneEditor, &Script()},
    };
    for (const auto& c : kKeys) {
        SCOPED_TRACE(c.name);
        PressKey(c.key, Qt::ControlModifier);
        EXPECT_EQ(TopFloatingFrame(), Split().GetFloatingFrame(c.pane));
        EXPECT_TRUE(HasFocus(*c.focus));
    }
    // A click into a pane lying under the others brings it up as well.
    ASSERT_EQ(TopFloatingFrame(), Split().GetFloatingFrame(kTSplitPaneEditor));
    QWidget& objects = Query().GetObjectsPane();
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, objects.mapTo(&Frame(), QPoint(5, 5)));
    Pump();
    EXPECT_EQ(TopFloatingFrame(), Split().GetFloatingFrame(kTSplitPaneObjects));

    // The session keeps the mode over a restart; choosing the entry again
    // docks the panes where they were.
    ASSERT_TRUE(ExitProgram());
    StartProgram();
    ASSERT_NE(ActiveChild(), nullptr);
    ASSERT_TRUE(Split().IsFloating()) << "the session brought the window back docked";
    ASSERT_TRUE(ChooseInMenuBar(ID_FLOAT_MODE));
    EXPECT_FALSE(Split().IsFloating());
    EXPECT_FALSE(MenuChecked(ID_FLOAT_MODE));
    for (const int pane : {kTSplitPaneObjects, kTSplitPaneEditor, kTSplitPaneResults}) {
        EXPECT_EQ(Split().GetFloatingFrame(pane), nullptr);
    }
    EXPECT_EQ(Split().GetPaneRects().editor, docked.editor);
    EXPECT_EQ(Split().GetPaneRects().results, docked.results);
    EXPECT_TRUE(HasFocus(Script()));
}

TEST_F(QueryWindowCommandsProgram, FindKeysInTheResultGridFindNextAndPickAColumn) {
    ASSERT_TRUE(RunScript(u"SELECT 'ab' AS c1, 'zz' AS c2 UNION ALL SELECT 'zz', 'xab' UNION ALL SELECT 'q', 'r';"));
    ASSERT_EQ(ShownRows(), 3);
    ClickCell(Grid(), 0, 0);
    ASSERT_TRUE(HasFocus(Grid()));

    // Find takes the cell's text into the dialog; F3 then goes on from the
    // current cell in the grid, and says so when nothing follows.
    PressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Frame().GetFindDialog().isVisible());
    EXPECT_EQ(Frame().GetFindDialog().GetFindCombo().currentText(), QStringLiteral("ab"));
    Frame().CloseFindDialogs();
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    ClickCell(Grid(), 0, 0);
    m_boxes.clear();
    PressKey(Qt::Key_F3);
    EXPECT_EQ(Grid().GetCurrent(), (SGridCell{1, 1}));
    EXPECT_TRUE(m_boxes.empty());
    PressKey(Qt::Key_F3);
    EXPECT_EQ(Grid().GetCurrent(), (SGridCell{1, 1}));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(U8(m_boxes.front()), "ab not found");

    // Find Object in the grid is the column picker: every title at first,
    // narrowed by typing; Enter brings the column to the current one.
    ClickCell(Grid(), 2, 0);
    PressKey(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(Grid().IsColumnPickerVisible());
    EXPECT_EQ(CGridWnd::GetColumnPickerList()->GetItemCount(), 2);
    TypeText("c2");
    EXPECT_EQ(CGridWnd::GetColumnPickerList()->GetItemCount(), 1);
    PressKey(Qt::Key_Return);
    EXPECT_FALSE(Grid().IsColumnPickerVisible());
    EXPECT_EQ(U8(Grid().GetColumnTitle(0)), "c2");
    EXPECT_EQ(U8(Grid().GetCellText(1, 0)), "xab");
}

TEST_F(QueryWindowCommandsProgram, FindKeysInTheMessagesGridSearchItsLines) {
    ASSERT_TRUE(RunScript(u"SELECT * FROM no_such_table_qw;"));
    CTabBarView& tabs = Query().GetResultTabs();
    tabs.SelectTabByWindow(&Query().GetMessageView());
    Pump();
    ASSERT_GT(Messages().GetRowCount(), 0);
    int error_row = -1;
    for (int row = 0; row < Messages().GetRowCount() && error_row < 0; ++row) {
        if (U8(Messages().GetCellText(row, kMessageColumnText)).find("no_such_table_qw") != std::string::npos) {
            error_row = row;
        }
    }
    ASSERT_GE(error_row, 0) << "the server's error is among the messages";
    ClickCell(Messages(), 0, 0);
    ASSERT_TRUE(HasFocus(Messages()));

    // The dialog opens on the messages in grid mode and its Find Next
    // searches them.
    PressKey(Qt::Key_F, Qt::ControlModifier);
    CFindTextDlg& dialog = Frame().GetFindDialog();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find in Grid"));
    Frame().CloseFindDialogs();
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());

    CEditObjView::SharedFind().text = CString(u"NO_SUCH_TABLE_QW");
    ClickCell(Messages(), 0, 0);
    m_boxes.clear();
    PressKey(Qt::Key_F3);
    EXPECT_EQ(Messages().GetCurrent().row, error_row) << "found ignoring case";
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(HasFocus(Messages()));
}

TEST_F(QueryWindowCommandsProgram, TheQuickFindBoxFindsInTheScriptFromTheCaretAndWraps) {
    SetScriptText(CString(u"select a;\nselect b;\nselect a;"));
    Script().MoveCaretClamped(STextPos{0, 0});
    CComboBoxFlat* box = Frame().GetQuickFindBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier,
                      box->lineEdit()->mapTo(&Frame(), box->lineEdit()->rect().center()));
    Pump();
    ASSERT_TRUE(box->lineEdit()->hasFocus());
    TypeText("SELECT A");

    // Each Enter goes on to the next match, and from the last to the first.
    const int kExpectedLines[] = {0, 2, 0};
    for (const int line : kExpectedLines) {
        SCOPED_TRACE(line);
        PressKey(Qt::Key_Return);
        EXPECT_EQ(Script().GetSelStart(), (STextPos{0, line}));
        EXPECT_EQ(Script().GetSelEnd(), (STextPos{8, line}));
    }
    EXPECT_EQ(box->findText(QStringLiteral("SELECT A")), 0) << "the text went into the box's history";

    m_boxes.clear();
    box->lineEdit()->selectAll();
    TypeText("zzz");
    PressKey(Qt::Key_Return);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(U8(m_boxes.front()), "zzz not found");
    EXPECT_EQ(Script().GetSelStart(), (STextPos{0, 0})) << "the last match stays selected";
}

// Which items an object list menu shows enabled: what the connection state,
// the selection and Production mode (with the "ProdOptions" bits) allow.
TEST_F(QueryWindowCommandsProgram, ObjectMenuItemsFollowTheConnectionSelectionAndProductionMode) {
    CObjectListView& list = *Query().GetObjectList().GetView();
    const int folder = list.FindFolderIndex(OBJ_TABLE);
    ASSERT_GE(folder, 0);
    list.SelectFolderAt(folder);
    Pump();
    CTreeServerCtrl& tables = *list.GetFolderTree(folder);
    ASSERT_GE(tables.topLevelItemCount(), 2);

    const std::vector<UINT> kCommands = {ID_MODIFY_TABLE_DATA,  ID_INSERT_NEW_ROW,   ID_OBJECT_DROP,
                                         ID_OBJECT_TRUNCATE,    ID_LOCATE_IN_SCRIPT, ID_OBJECT_SELECT_STAR,
                                         ID_BULK_UNLOAD_TO_FILE};
    enum EState { kConnected, kProduction, kDisconnected };
    const struct {
        const char* name;
        EState state;
        int prod_options;
        int selected;
        // Enabled, in the order of kCommands.
        std::vector<bool> enabled;
    } kCases[] = {
        // SQLite has no bulk copy: those two items stay disabled throughout.
        {"one_table", kConnected, 255, 1, {true, true, true, true, true, true, false}},
        {"two_tables", kConnected, 255, 2, {false, false, true, true, false, true, false}},
        {"production_refusing_all", kProduction, 255, 1, {false, false, false, false, true, true, false}},
        {"production_refusing_drop", kProduction, 1, 1, {true, true, false, true, true, true, false}},
        {"production_refusing_truncate", kProduction, 2, 1, {true, true, true, false, true, true, false}},
        {"production_refusing_edits", kProduction, 4, 1, {false, false, true, true, true, true, false}},
        {"production_refusing_nothing", kProduction, 0, 1, {true, true, true, true, true, true, false}},
        {"disconnected", kDisconnected, 255, 1, {false, false, false, false, true, false, false}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(kServersProdOptions, c.prod_options);
        App().LoadSettings();
        if (c.state == kDisconnected) {
            ASSERT_TRUE(RunCommand(ID_DISCONNECT));
        }
        Query().GetConnection().SetProduction(c.state == kProduction);
        // The selection: a click on the first table, Ctrl+click on the next.
        std::vector<QTreeWidgetItem*> items;
        for (int index = 0; index < c.selected; ++index) {
            QTreeWidgetItem* item = tables.topLevelItem(index);
            tables.scrollToItem(item);
            QTest::mouseClick(Window(), Qt::LeftButton, index == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              tables.viewport()->mapTo(&Frame(), tables.visualItemRect(item).center()));
            Pump();
        }
        // While the first table's menu is open, each command's state as its
        // item shows it.
        std::map<UINT, bool> seen;
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            if ((QGuiApplication::mouseButtons() & Qt::RightButton) != 0) {
                QTest::mouseRelease(popup->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
            }
            for (const UINT command : kCommands) {
                seen[command] = Frame().GetCommandRegistry().QueryState(command).enabled;
            }
            popup->close();
        });
        timer->start();
        QTreeWidgetItem* first = tables.topLevelItem(0);
        QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier,
                          tables.viewport()->mapTo(&Frame(), tables.visualItemRect(first).center()));
        WaitUntil([&] { return !seen.empty(); });
        ASSERT_EQ(seen.size(), kCommands.size()) << "the menu did not open";
        for (size_t index = 0; index < kCommands.size(); ++index) {
            EXPECT_EQ(seen[kCommands[index]], c.enabled[index]) << "command " << kCommands[index];
        }
        if (c.state == kDisconnected) {
            ASSERT_TRUE(RunCommand(ID_CONNECT));
            ASSERT_TRUE(Query().GetConnection().IsIdle());
        }
    }
    Query().GetConnection().SetProduction(false);
}

} // namespace
