// The application shell's small windows in the running program: the log pane
// from the View menu with its level colours, its unsortable titles and the
// newest row kept in view while threads log; the About box from the Help
// menu; the splash on top for a moment after the start.

#include "tests/support/program_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <thread>
#include <vector>

#include "dbaccess/gui/password_dialogs.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/gui/hyperlink.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "grid/format/cell_format.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "shell/app_log_wnd.h"
#include "shell/main_frame.h"
#include "shell/quick_connect_dlg.h"
#include "shell/registered_servers.h"
#include "shell/splash_wnd.h"
#include "shell/template_manager_wnd.h"
#include "tests/program/cell_ink.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

#include <QLineEdit>
#include <QTreeWidgetItem>

#include <filesystem>

namespace {

// Drives the running program's menus, docked panes, popup list, About box and splash with
// synthetic keys and clicks, then checks what the windows show and what they leave in the
// settings, the files or the script. ShellPanesProgram supplies the keyboard walk through a menu;
// TemplatePaneProgram builds on it with a temporary folder tree that must be in the settings
// before its pane opens. Windows open, close and fill through the event loop, so the tests pump
// events or wait for a condition between an action and its check. The splash test exits the
// program and starts it again under an event filter.
class ShellPanesProgram : public CProgramTest {
protected:
    // Opens a menu of the menu bar with Alt and its letter, walks down to
    // the command and runs it with Return, as the keyboard does.
    void ChooseFromMenu(Qt::Key letter, UINT id) {
        // A popup closed before may have left no window active.
        if (QApplication::activeWindow() != &Frame()) {
            Frame().activateWindow();
            // activateWindow only asks the window system, which may answer later; setActiveWindow
            // changes Qt's own record at once, so the Alt key below finds the frame active.
            QApplication::setActiveWindow(&Frame());
            Pump();
        }
        QTest::keyPress(Window(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(Window(), letter, Qt::AltModifier);
        QTest::keyRelease(Window(), Qt::Key_Alt, Qt::NoModifier);
        Pump();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A fatal failure returns from this helper alone and the calling test goes on, so callers
        // must check for the window they expected.
        ASSERT_NE(menu, nullptr) << "Alt and the letter open the menu";
        // The bound ends the walk when the command is missing or disabled. Separators count in it
        // although Down passes over them: a menu of 6 actions with 2 separators gets 6 presses for
        // 4 stops.
        for (int step = 0; step < menu->actions().size(); ++step) {
            QTest::keyClick(menu->windowHandle(), Qt::Key_Down);
            // The entry is known by its command id, not its caption, so the wording of the menu
            // does not matter.
            if (menu->activeAction() != nullptr &&
                Frame().GetCommandRegistry().FindCommandId(menu->activeAction()) == id) {
                QTest::keyClick(menu->windowHandle(), Qt::Key_Return);
                Pump();
                return;
            }
        }
        // An open popup would take the keys meant for whatever the test does next.
        menu->close();
        FAIL() << "the menu holds no enabled item for " << id;
    }

    CAppLogWnd* OpenLogPane() {
        ChooseFromMenu(Qt::Key_V, ID_VIEW_APP_LOG);
        return Frame().GetAppLogWnd();
    }

    // Pumps until the log pane's grid shows every logged row.
    bool WaitForRows(CAppLogWnd& pane, int rows) {
        // At least, not exactly: rows may arrive several at a time or be joined by other messages,
        // and an exact count could be stepped over.
        return WaitUntil([&pane, rows] { return pane.GetGrid().GetRowCount() >= rows; });
    }
};

TEST_F(ShellPanesProgram, TheLogPaneShowsEveryMessageColouredByItsLevel) {
    CAppLogWnd* pane = OpenLogPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(Frame().dockWidgetArea(pane), Qt::BottomDockWidgetArea);
    // The start-up's messages came before the pane and show in it.
    const int before = App().GetLogDataSet().GetRowCount();
    // With an empty log the next check would pass on a pane that shows nothing.
    EXPECT_GT(before, 0);
    EXPECT_EQ(pane->GetGrid().GetRowCount(), before);
    EXPECT_EQ(pane->GetGrid().GetVisibleColumnCount(), 2);

    // In the Win32 COLORREF layout red is the low byte, so 0xE0FFFF is red FF, green FF, blue E0:
    // a pale yellow, not a cyan.
    const struct {
        int level;
        COLORREF text;
        COLORREF back;
    } kLevels[] = {
        {kLogInformation, kDefaultColor, kDefaultColor},
        {kLogSuccess, 0x000000, 0x90EE90},
        {kLogWarning, 0x000000, 0xE0FFFF},
        {kLogError, kDefaultColor, 0xFFFFFF},
    };
    for (const auto& c : kLevels) {
        KLog(c.level) << u"level " << c.level;
    }
    ASSERT_TRUE(WaitForRows(*pane, before + 4));
    // One thread logged the messages in table order, so row before + i belongs to kLevels[i]: with
    // 12 rows before, the error (i = 3) is row 15. A message from elsewhere in between would shift
    // the rows.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kLevels[i].level);
        SCellFormat format;
        // The same call returns the text and fills `format`, so the colour checks have to come
        // after it.
        EXPECT_EQ(U8(pane->GetCellText(before + i, 1, format)), "level " + std::to_string(kLevels[i].level));
        EXPECT_EQ(format.text_color, kLevels[i].text);
        EXPECT_EQ(format.back_color, kLevels[i].back);
    }
}

TEST_F(ShellPanesProgram, TheLogPaneStaysOnTheNewestRowAndItsTitlesDoNotSort) {
    CAppLogWnd* pane = OpenLogPane();
    ASSERT_NE(pane, nullptr);
    const int before = App().GetLogDataSet().GetRowCount();
    constexpr int kThreads = 5;
    constexpr int kPerThread = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value: the loop changes it while the threads already started still
        // read it.
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                KLog(kLogInformation) << u"thread " << t << u" message " << i;
            }
        });
    }
    // The main thread handles no events while it joins, so a KLog that waited for the main thread
    // would hang the test here.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 5 threads with 100 messages each: with 12 rows before, 512 rows, the newest at index 511.
    // The threads interleave, so the test relies on the count and not on which message came last.
    const int rows = before + kThreads * kPerThread;
    ASSERT_TRUE(WaitForRows(*pane, rows));
    Pump();
    CGridWnd& grid = pane->GetGrid();
    const RECT last = grid.GetCellRect(rows - 1, 1);
    // Both edges must lie inside the viewport. A grid left at its top would have the newest row
    // far below the bottom edge.
    EXPECT_GT(last.top, 0);
    EXPECT_LE(last.bottom, grid.viewport()->height());

    // A click on the Text title leaves the rows where they were.
    const CString first = grid.GetCellText(0, 1);
    const RECT title = grid.GetCellRect(0, 1);
    // Row 0 is scrolled away by now, so its rectangle gives only the column's left edge; the
    // height comes from the title row at the top of the viewport. The point is mapped to the frame
    // because the click goes to the main window.
    const QPoint on_title = grid.viewport()->mapTo(&Frame(), QPoint(title.left + 5, grid.GetTitleRowHeight() / 2));
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, on_title);
    Pump();
    EXPECT_EQ(U8(grid.GetCellText(0, 1)), U8(first));
    // Asking the pane directly tests the refusal itself, even if the click had missed the title.
    EXPECT_FALSE(pane->SortByColumn(1, false));
}

TEST_F(ShellPanesProgram, AboutFromTheHelpMenuShowsTheVersionAndItsLinks) {
    QString version;
    QString web_site;
    QString email;
    QTimer poll;
    poll.setInterval(20);
    // A modal box keeps ChooseFromMenu from returning until it closes, so the reading and closing
    // must run from a timer inside the box's own event loop. The timer is therefore started before
    // the menu is opened.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (about == nullptr) {
            return;
        }
        // The label is found by its object name, the resource id in decimal. The texts are copied
        // out before accept, since the box may be gone afterwards.
        version = about->findChild<QLabel*>(QString::number(IDC_ABOUT_VERSION))->text();
        web_site = about->GetWebSiteLink()->GetURL();
        email = about->GetEmailLink()->GetURL();
        about->accept();
        poll.stop();
    });
    poll.start();
    ChooseFromMenu(Qt::Key_H, ID_APP_ABOUT);
    // If the box never opens, the wait runs out with the timer still active, and the next check
    // reports it.
    WaitUntil([&poll] { return !poll.isActive(); });
    EXPECT_FALSE(poll.isActive()) << "the About box opened";
    EXPECT_TRUE(version.contains(QStringLiteral("Version 6.00"))) << version.toStdString();
    EXPECT_TRUE(web_site.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(email.startsWith(QStringLiteral("mailto:")));
}

TEST_F(ShellPanesProgram, QuickConnectListsTheRegistrationsSortedAndEnterConnects) {
    const CString demo = ReadRegistration(DBMS_SQLITE, CString(u"Demo"));
    ASSERT_FALSE(demo.IsEmpty()) << "the demo run folder registers its database as Demo";
    // Zulu is written before Alpha, so a list in order of registration would not pass the sorted
    // check. Both reuse Demo's value.
    ASSERT_TRUE(WriteRegistration(DBMS_SQLITE, CString(u"Zulu"), demo));
    ASSERT_TRUE(WriteRegistration(DBMS_SQLITE, CString(u"Alpha"), demo));
    ChooseFromMenu(Qt::Key_T, ID_Q_CONNECT);
    DlgQuickConnect* list = Frame().GetQuickConnect();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    std::vector<std::string> servers;
    for (int row = 0; row < list->GetRows().GetRowCount(); ++row) {
        servers.push_back(U8(list->GetRows().GetText(row, kQuickColumnServer)));
    }
    EXPECT_EQ(servers, (std::vector<std::string>{"Alpha", "Demo", "Zulu"}));
    EXPECT_EQ(list->GetGrid().GetVisibleColumnCount(), 3);

    // Down to Demo, then Enter: a second query window, connected.
    const int windows = static_cast<int>(Frame().GetMdiArea().subWindowList().size());
    // One Down is enough because the list opens with its first row, Alpha, current.
    QTest::keyClick(list->windowHandle(), Qt::Key_Down);
    QTest::keyClick(list->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([this] { return Frame().GetQuickConnect() == nullptr; }));
    EXPECT_TRUE(WaitUntil(
        [this, windows] { return static_cast<int>(Frame().GetMdiArea().subWindowList().size()) == windows + 1; }));
}

TEST_F(ShellPanesProgram, QuickConnectShowsEveryFieldWhole) {
    const CString demo = ReadRegistration(DBMS_SQLITE, CString(u"Demo"));
    ASSERT_FALSE(demo.IsEmpty());
    // A long server name, a user, and the demo's path as the schema.
    ASSERT_TRUE(WriteRegistration(DBMS_SQLITE, CString(u"Sales Reporting Server (Malmö)"),
                                  RegistrationField(demo, 0) + u",report_reader_01,,0,"));
    ChooseFromMenu(Qt::Key_T, ID_Q_CONNECT);
    DlgQuickConnect* list = Frame().GetQuickConnect();
    ASSERT_NE(list, nullptr);
    CGridWnd& grid = list->GetGrid();
    // The Demo entry of the run folder and the one just written; the loops below count on these
    // two rows.
    ASSERT_EQ(list->GetRows().GetRowCount(), 2);
    EXPECT_LE(grid.GetTotalColumnsWidth(), grid.viewport()->width()) << "the popup is as wide as its columns";
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible()) << "two rows need no scroll bar";
    // Ink widths row by row: with 3 columns, row 1 column 2 is at index 1 * 3 + 2 = 5.
    std::vector<int> shown;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < grid.GetVisibleColumnCount(); ++column) {
            shown.push_back(CellInkSpan(grid, row, column));
        }
    }
    // The same fields in columns with room to spare, in a popup wide enough.
    constexpr int kRoom = 100;
    for (int column = 0; column < grid.GetVisibleColumnCount(); ++column) {
        grid.SetColumnWidth(column, grid.GetColumnWidth(column) + kRoom);
    }
    // The popup grows by as much as its columns together, 300 pixels for 3 columns, so that its
    // own edge does not cut the widened cells.
    list->resize(list->width() + grid.GetVisibleColumnCount() * kRoom, list->height());
    Pump();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < grid.GetVisibleColumnCount(); ++column) {
            // Text that was cut or shortened paints a different span once it has room; text that
            // was whole keeps the span it had.
            EXPECT_EQ(shown[static_cast<std::size_t>(row * grid.GetVisibleColumnCount() + column)],
                      CellInkSpan(grid, row, column))
                << "row " << row << " column " << column << " is cut";
        }
    }
    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([this] { return Frame().GetQuickConnect() == nullptr; }));
}

TEST_F(ShellPanesProgram, QuickConnectCancelsOnEscapeAndOnAClickElsewhere) {
    // Compared at the end, this count shows that neither way of closing the list opened a query
    // window.
    const int windows = static_cast<int>(Frame().GetMdiArea().subWindowList().size());
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "click elsewhere");
        ChooseFromMenu(Qt::Key_T, ID_Q_CONNECT);
        DlgQuickConnect* list = Frame().GetQuickConnect();
        ASSERT_NE(list, nullptr);
        if (escape) {
            QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
        } else {
            // The point is relative to the popup's window, so negative coordinates lie above and
            // to the left of it.
            QTest::mouseClick(list->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
        }
        EXPECT_TRUE(WaitUntil([this] { return Frame().GetQuickConnect() == nullptr; }));
    }
    EXPECT_EQ(static_cast<int>(Frame().GetMdiArea().subWindowList().size()), windows);
}

TEST_F(ShellPanesProgram, QuickConnectUnregistersAtOnceAndShowsOnlyTheTitlesWhenEmpty) {
    ChooseFromMenu(Qt::Key_T, ID_Q_CONNECT);
    DlgQuickConnect* list = Frame().GetQuickConnect();
    ASSERT_NE(list, nullptr);
    // Demo must be the sole row, so that the unregistering below can concern no other entry.
    ASSERT_EQ(list->GetRows().GetRowCount(), 1);
    list->OnUnregisterServer();
    // Read while the list is still open: the stored entry must go with the command, not when the
    // popup closes.
    EXPECT_TRUE(ReadRegistration(DBMS_SQLITE, CString(u"Demo")).IsEmpty());
    EXPECT_EQ(list->GetRows().GetRowCount(), 0);
    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
    // The old popup must be gone before the menu is used again, or GetQuickConnect could still
    // return it.
    ASSERT_TRUE(WaitUntil([this] { return Frame().GetQuickConnect() == nullptr; }));

    ChooseFromMenu(Qt::Key_T, ID_Q_CONNECT);
    list = Frame().GetQuickConnect();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRows().GetRowCount(), 0);
    // No room for a row under the titles.
    EXPECT_LT(list->GetGrid().viewport()->height(),
              list->GetGrid().GetTitleRowHeight() + list->GetGrid().GetDefaultRowHeight());
    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
    Pump(20);
}

class TemplatePaneProgram : public ShellPanesProgram {
protected:
    void SetUp() override {
        ShellPanesProgram::SetUp();
        ASSERT_FALSE(m_folders.Root().empty());
        std::filesystem::create_directories(m_folders.Native("a/sub"));
        std::filesystem::create_directories(m_folders.Native("b"));
        WriteBytes(m_folders.Native("a/aa.sql"), "SELECT 'from a file'\n");
        WriteBytes(m_folders.Native("a/sub/inner.sql"), "SELECT 2\n");
        WriteBytes(m_folders.Native("b/b.sql"), "SELECT 3\n");
        // The list has the form "a;;b " with an empty entry and a trailing blank, so a reader that
        // neither skips nor trims would not arrive at the two roots the tests expect.
        const std::string list = m_folders.Native("a") + ";;" + m_folders.Native("b") + " ";
        WriteSetting(kGeneralTemplateDir, CString(U16(list).c_str()).GetString());
    }

    // Ctrl+Shift+Insert, the Templates key, in the script.
    CTemplateManagerWnd* OpenPane() {
        // The key press goes to whatever has the focus, so the script must have it first.
        FocusScript();
        PressKey(Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
        Pump();
        return Frame().GetTemplatePane();
    }

    // Direct children only, in the order the tree shows them; deeper levels are not visited.
    static std::vector<std::string> Children(const QTreeWidgetItem* item) {
        std::vector<std::string> names;
        for (int i = 0; i < item->childCount(); ++i) {
            names.push_back(item->child(i)->text(0).toStdString());
        }
        return names;
    }

    // Answers the next name box with `name`.
    void AnswerNameWith(const QString& name) {
        // Call this before the command that asks, because the box blocks the caller and the timer
        // fires in its event loop. `name` is captured by value since the lambda outlives this
        // call. With no name box up after 50 ms, nothing is answered.
        QTimer::singleShot(50, [name] {
            if (auto* ask = dynamic_cast<CInputDlg*>(QApplication::activeModalWidget())) {
                ask->findChild<QLineEdit*>()->setText(name);
                ask->accept();
            }
        });
    }

    // A double click on the item as the mouse gives it.
    void DoubleClick(CTreeServerCtrl& tree, QTreeWidgetItem* item) {
        // The item's rectangle is in viewport coordinates while the event goes to the main window,
        // hence the mapping. The item must be scrolled into view.
        const QPoint at = tree.viewport()->mapTo(&Frame(), tree.visualItemRect(item).center());
        QTest::mouseDClick(Window(), Qt::LeftButton, Qt::NoModifier, at);
        Pump();
    }

    STempFolder m_folders{"tw_templates_"};
};

TEST_F(TemplatePaneProgram, RootsFromTheListWithFoldersBeforeFiles) {
    CTemplateManagerWnd* pane = OpenPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(Frame().dockWidgetArea(pane), Qt::LeftDockWidgetArea);
    CTreeServerCtrl& tree = pane->GetTree();
    ASSERT_EQ(tree.topLevelItemCount(), 2) << "an empty entry between two folders gives two roots";
    // By name alone "aa.sql" would come before "sub", so this order proves that folders go first.
    EXPECT_EQ(Children(tree.topLevelItem(0)), (std::vector<std::string>{"sub", "aa.sql"}));
    EXPECT_EQ(pane->GetItemState(tree, tree.topLevelItem(0)->child(0)), kTemplateStateFolderClosed);
    EXPECT_EQ(pane->GetItemState(tree, tree.topLevelItem(0)->child(1)), kTemplateStateFile);

    // Templates from the Edit menu hides the pane it showed.
    ChooseFromMenu(Qt::Key_E, ID_TEMPLATES);
    EXPECT_FALSE(pane->isVisible());
}

TEST_F(TemplatePaneProgram, NewFileBesideASelectedFileAndAnExistingNameChangesNothing) {
    CTemplateManagerWnd* pane = OpenPane();
    ASSERT_NE(pane, nullptr);
    CTreeServerCtrl& tree = pane->GetTree();
    // Child 0 is the folder "sub", child 1 the file "aa.sql". With a file selected, the new one
    // must land in the same folder.
    QTreeWidgetItem* file = tree.topLevelItem(0)->child(1);
    tree.setCurrentItem(file);
    AnswerNameWith(QStringLiteral("new.sql"));
    ASSERT_TRUE(RunCommand(ID_TEMPLATE_NEW_FILE));
    Pump();
    EXPECT_TRUE(std::filesystem::exists(m_folders.Native("a/new.sql")));
    EXPECT_EQ(Children(tree.topLevelItem(0)), (std::vector<std::string>{"sub", "aa.sql", "new.sql"}));

    // The folder itself is selected this time, so that "aa.sql" meets the existing file of that
    // name in it.
    tree.setCurrentItem(tree.topLevelItem(0));
    AnswerNameWith(QStringLiteral("aa.sql"));
    ASSERT_TRUE(RunCommand(ID_TEMPLATE_NEW_FILE));
    Pump();
    // The bytes are compared because a file emptied or written anew would still exist under its
    // name.
    EXPECT_EQ(ReadBytes(m_folders.Native("a/aa.sql")), "SELECT 'from a file'\n");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 3);
}

TEST_F(TemplatePaneProgram, DoubleClickInsertsAFileAndOnlyOpensAFolder) {
    CTemplateManagerWnd* pane = OpenPane();
    ASSERT_NE(pane, nullptr);
    CTreeServerCtrl& tree = pane->GetTree();
    SetScriptText(CString());
    QTreeWidgetItem* folder = tree.topLevelItem(0)->child(0);
    // A double click toggles a folder, so one already open would be closed by it and the check
    // below would fail.
    ASSERT_FALSE(folder->isExpanded());
    DoubleClick(tree, folder);
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_EQ(Children(folder), (std::vector<std::string>{"inner.sql"}));
    // The script was emptied above, so text here could only come from the double click on the
    // folder.
    EXPECT_EQ(U8(Script().GetTextBuffer()->GetAllText()), "");

    DoubleClick(tree, tree.topLevelItem(0)->child(1));
    EXPECT_NE(U8(Script().GetTextBuffer()->GetAllText()).find("SELECT 'from a file'"), std::string::npos);
}

// Watches the start for the splash: whether it showed, on top, and for how
// long it stayed on the screen before it went away.
class CSplashWatch : public QObject {
public:
    // QPointer turns null when the splash is destroyed, which is how the test learns that it has
    // gone without touching a dead object.
    QPointer<CSplashWnd> splash;
    bool shown = false;
    bool on_top = false;
    QElapsedTimer since_shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter sees the events of many objects; `shown` keeps
        // the first splash and its start time from being replaced by a later Show.
        if (event->type() == QEvent::Show && !shown) {
            if (auto* found = dynamic_cast<CSplashWnd*>(watched)) {
                splash = found;
                shown = true;
                // The flag is recorded now because the splash may no longer exist when the test
                // looks.
                on_top = found->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                since_shown.start();
            }
        }
        // The base class returns false, so the event goes on to its receiver and the start is
        // watched without being changed.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(ShellPanesProgram, TheSplashStaysOnTopAMomentAndClosesByItself) {
    // A start watched from its first window on: however long a busy machine
    // takes to start, the splash must have shown, and go by itself.
    ASSERT_TRUE(ExitProgram());
    CSplashWatch watch;
    // The hook needs an existing QApplication but must run before the first window shows. It
    // refers to the local `watch`, which therefore has to outlive the start.
    m_before_init = [&watch] { QApplication::instance()->installEventFilter(&watch); };
    StartProgram();
    ASSERT_TRUE(watch.shown) << "no splash showed while the program started";
    EXPECT_TRUE(watch.on_top);
    // Nothing but time closes it: no click, no key.
    ASSERT_TRUE(WaitUntil([&watch] { return watch.splash.isNull(); })) << "the splash is still up";
    // Only a lower limit is checked: a busy machine may close the splash late, but it must not go
    // early.
    EXPECT_GE(watch.since_shown.elapsed(), kSplashShownMs) << "the splash went before its moment was over";
    QApplication::instance()->removeEventFilter(&watch);
    EXPECT_NE(ActiveChild(), nullptr) << "the program runs on without the splash";
}

} // namespace
