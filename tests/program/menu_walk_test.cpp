// The menu walk: every menu, toolbar, drop-down arrow and context menu of the
// running program, every enabled entry triggered through its action, with
// the query window connected to the demo database. An entry that is enabled
// must be run by some node of the routing chain: the registry reports an
// enabled command that reached no node, and the walk fails on it. A command
// no node handles must therefore show disabled, which the walk checks for the
// commands of windows and dialogs the program does not have yet.
//
// Modal dialogs and file dialogs that entries open are closed by a timer as
// soon as they show; message boxes are answered by the fixture's hook.
// Popups that a context-menu key or a drop-down arrow opens are read and
// closed by a timer, and their entries triggered afterwards.

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "dbaccess/sybase/sybase_client.h"
#include "dbaccess/sybase/tests/fake_ctlib_server.h"
#include "editor/editor_key_table.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/status_bar.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "shell/data_compare_frame.h"
#include "shell/doc_templates.h"
#include "shell/quick_connect_dlg.h"
#include "tests/program/object_list_drive.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scoped_environment.h"
#include "windows/command_table.h"
#include "windows/tab_bar_view.h"

namespace {

// Entries the walk leaves alone, and why.
const std::map<UINT, const char*> kSkipped = {
    {ID_APP_EXIT, "ends the program"},
    {ID_CLOSE_SESSION, "closes every window of the session"},
    {ID_CLOSE_CONNECTION, "closes the query window the walk goes on in"},
    {ID_DISCONNECT, "drops the connection the rest of the walk needs (triggered once, last)"},
};

// How often the closer looks for a modal dialog to close.
constexpr int kCloserIntervalMs = 20;
// How often, and how many times, the popup a press opened is looked for.
constexpr int kPopupPollMs = 10;
constexpr int kPopupPollAttempts = 300;

class MenuWalkTest : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Registry().SetUnhandledObserver([this](UINT id) { m_unhandled.push_back(id); });
        // Every modal dialog an entry opens is cancelled as soon as it shows.
        m_closer.setInterval(kCloserIntervalMs);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                return;
            }
            m_dialogs.insert(modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        });
        m_closer.start();
        // Results in the grid to copy, filter and export.
        FocusScript();
        m_query = ScriptText();
        ASSERT_TRUE(RunCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_GT(ShownRows(), 0);
    }

    void TearDown() override {
        m_closer.stop();
        if (App().GetMainFrame() != nullptr) {
            Registry().SetUnhandledObserver(nullptr);
        }
        CProgramTest::TearDown();
    }

    KCommandRegistry& Registry() {
        return Frame().GetCommandRegistry();
    }

    // The registry's actions below `menu`, in menu order, each submenu
    // opened (so it converts itself) before it is read.
    static void CollectMenu(QMenu& menu, std::vector<QPointer<QAction>>& out) {
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            if (QMenu* submenu = action->menu()) {
                CollectMenu(*submenu, out);
            } else if (!action->isSeparator()) {
                out.emplace_back(action);
            }
        }
    }

    // Opens a popup with `open` (a key or a press that runs QMenu::exec),
    // reads its entries and closes it. The reader looks for the popup every
    // few milliseconds, so a slow machine only makes it wait longer.
    std::vector<QPointer<QAction>> CapturePopup(const std::function<void()>& open) {
        std::vector<QPointer<QAction>> entries;
        bool seen = false;
        int attempts = 0;
        QTimer reader;
        reader.setInterval(kPopupPollMs);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                if (++attempts >= kPopupPollAttempts) {
                    reader.stop();
                }
                return;
            }
            reader.stop();
            seen = true;
            CollectMenu(*popup, entries);
            popup->close();
        });
        reader.start();
        open();
        while (reader.isActive()) {
            Pump(kPopupPollMs);
        }
        EXPECT_TRUE(seen) << "no popup opened";
        return entries;
    }

    // The whole text of the active script, lines joined by "\n".
    CString ScriptText() {
        CTextBuffer& buffer = *Script().GetTextBuffer();
        CString text;
        for (int line = 0; line < buffer.GetLineCount(); ++line) {
            if (line > 0) {
                text += u"\n";
            }
            text += buffer.GetLineText(line);
        }
        return text;
    }

    // Every entry starts from the same window: the query window active, its
    // first script tab focused and holding the demo query, results in the
    // grid with rows in it. Entries that edit the script, switch to text
    // mode or run a failing line would otherwise leave the later ones
    // nothing to act on.
    void ScriptContext() {
        // A dialog that was closed may have left no window active.
        if (QApplication::activeWindow() != &Frame()) {
            Frame().activateWindow();
            QApplication::setActiveWindow(&Frame());
        }
        if (Frame().GetMdiArea().activeSubWindow() == nullptr && !Frame().GetMdiArea().subWindowList().isEmpty()) {
            Frame().GetMdiArea().setActiveSubWindow(Frame().GetMdiArea().subWindowList().front());
        }
        Query().GetScriptTabs().SelectTab(0, /*set_focus=*/true);
        if (!Query().IsResultsInGrid()) {
            Query().GetResults().SetResultsInGrid(true);
        }
        FocusScript();
        if (!(ScriptText() == m_query)) {
            SetScriptText(m_query);
        }
        if (ShownRows() <= 0 && !Query().GetConnection().IsDisconnected()) {
            Query().OnCommand(ID_EXECUTE);
            WaitForRunEnd();
            FocusScript();
        }
    }

    // The first result tab shown and its grid focused on the first cell.
    void GridContext() {
        ScriptContext();
        CTabBarView& tabs = Query().GetResultTabs();
        tabs.SelectTab(tabs.ResolveTabIndex(TAB_FIRST), /*set_focus=*/false);
        CGridWnd& grid = Query().GetResults().GetGrid();
        grid.setFocus(Qt::MouseFocusReason);
        grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
        Pump();
        EXPECT_TRUE(grid.hasFocus()) << "the result grid did not take the focus";
    }

    // Triggers every enabled entry of `entries` once, with `context` set up
    // before each one. A checkable entry is triggered twice so that the
    // walk leaves what it switches as it found it.
    void WalkEntries(const char* where, const std::vector<QPointer<QAction>>& entries,
                     const std::function<void()>& context) {
        for (const QPointer<QAction>& action : entries) {
            if (action.isNull()) {
                continue;
            }
            const UINT id = Registry().FindCommandId(action);
            // An item whose action is not the registry's would not reach the
            // routing at all.
            EXPECT_NE(id, 0u) << where << ": \"" << action->text().toStdString() << "\" is not a command";
            if (id == 0 || !m_walked.insert({where, id}).second) {
                continue;
            }
            context();
            Registry().UpdateActions();
            if (!action->isEnabled()) {
                m_disabled.insert(id);
                continue;
            }
            if (m_skips.count(id) != 0) {
                m_skipped.insert(id);
                continue;
            }
            TriggerAndCheck(where, *action, id);
            if (action && action->isCheckable() && action->isEnabled()) {
                TriggerAndCheck(where, *action, id);
            }
        }
    }

    // Visual Diff and a second Quick Diff open the compare window (its own
    // walk is in compare_window_program_test.cpp): the walk goes on in the
    // query window.
    void CloseCompareWindows() {
        for (QMdiSubWindow* window : Frame().GetMdiArea().subWindowList()) {
            if (dynamic_cast<CDataCompareFrame*>(window) != nullptr) {
                window->close();
            }
        }
        Pump();
    }

    void TriggerAndCheck(const char* where, QAction& action, UINT id) {
        const std::size_t before = m_unhandled.size();
        action.trigger();
        Pump();
        CloseCompareWindows();
        // A window that is no query window (a server explorer) runs nothing
        // to wait for: the wait is on the query window the walk started in.
        if (auto* sub = Frame().GetMdiArea().subWindowList().value(0); sub != nullptr && ActiveChild() == nullptr) {
            Frame().GetMdiArea().setActiveSubWindow(sub);
        }
        ASSERT_TRUE(WaitForRunEnd()) << where << ": command " << id << " left a run going";
        m_triggered.insert(id);
        // The modeless find and replace dialogs go before the next entry.
        Frame().CloseFindDialogs();
        EXPECT_EQ(m_unhandled.size(), before)
            << where << ": command " << id << " (" << action.text().toStdString() << ") was enabled but no node ran it";
        // A command may have made another window active (a new query
        // window, say): the walk goes on in the one it started in.
        if (auto* sub = Frame().GetMdiArea().subWindowList().value(0)) {
            Frame().GetMdiArea().setActiveSubWindow(sub);
        }
    }

    // Clicks every visible, enabled button of `bar` (not on its arrow), then
    // opens every drop-down arrow and walks the popup it shows.
    void WalkToolBar(const char* where, CNewToolBar& bar, const std::function<void()>& context) {
        // A click may rebuild the bar (Connect and Disconnect swap buttons):
        // each button is looked up afresh by its command.
        // The menus walked before may have tiled or cascaded the windows: a
        // bar too narrow for its buttons hides the last ones, which the walk
        // would then pass over. The query window gets the whole area.
        if (CQueryChildWnd* child = ActiveChild()) {
            child->showMaximized();
            Pump();
        }
        std::vector<UINT> ids;
        for (const KNewToolButton* button : bar.findChildren<KNewToolButton*>()) {
            ids.push_back(button->GetId());
        }
        for (const UINT id : ids) {
            context();
            Registry().UpdateActions();
            KNewToolButton* button = bar.FindButton(id);
            if (button == nullptr || !button->isVisible()) {
                continue;
            }
            if (!button->isEnabled()) {
                m_disabled.insert(id);
                continue;
            }
            if (m_skips.count(id) != 0) {
                m_skipped.insert(id);
                continue;
            }
            const std::size_t before = m_unhandled.size();
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
            Pump();
            CloseCompareWindows();
            // A button may open a window that is no query window (a server
            // explorer): the walk goes on in the one it started in.
            if (auto* sub = Frame().GetMdiArea().subWindowList().value(0); sub != nullptr && ActiveChild() == nullptr) {
                Frame().GetMdiArea().setActiveSubWindow(sub);
            }
            ASSERT_TRUE(WaitForRunEnd()) << where << ": button " << id << " left a run going";
            m_triggered.insert(id);
            EXPECT_EQ(m_unhandled.size(), before) << where << ": button " << id << " was enabled but no node ran it";
        }
        for (const UINT id : ids) {
            context();
            Registry().UpdateActions();
            KNewToolButton* button = bar.FindButton(id);
            if (button == nullptr || (button->GetStyle() & TBSTYLE_DROPDOWN) == 0) {
                continue;
            }
            if (!button->isVisible() || !button->isEnabled()) {
                continue;
            }
            const QPoint arrow = button->ArrowRect().center();
            if (id == ID_NEW_CONNECTION) {
                // New Connection's arrow drops the quick-connect list, no menu.
                QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, arrow);
                QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, arrow);
                Pump();
                DlgQuickConnect* list = Frame().GetQuickConnect();
                EXPECT_NE(list, nullptr) << where << ": the arrow of New Connection showed no list";
                if (list != nullptr) {
                    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
                }
                WaitUntil([&] { return Frame().GetQuickConnect() == nullptr; });
                continue;
            }
            const std::vector<QPointer<QAction>> entries =
                CapturePopup([&] { QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, arrow); });
            QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, arrow);
            EXPECT_FALSE(entries.empty()) << where << ": the arrow of " << button->GetId() << " showed nothing";
            const std::string popup = std::string(where) + " arrow " + std::to_string(button->GetId());
            WalkEntries(popup.c_str(), entries, context);
        }
    }

    // Walks every menu, the toolbars and the context menus of the active
    // query window (the first sub-window), each enabled entry triggered.
    void WalkEverything() {
        // The menu bar as it stands, and the query window's own menu (the
        // Editor template's shared menu) whether or not the bar shows it.
        std::vector<QPointer<QAction>> bar_entries;
        for (QAction* action : Frame().menuBar()->actions()) {
            if (QMenu* menu = action->menu()) {
                CollectMenu(*menu, bar_entries);
            }
        }
        ASSERT_FALSE(bar_entries.empty());
        CDocTemplate* editor = App().FindDocTemplate(kTemplateEditor);
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->GetSharedMenu(), nullptr);
        std::vector<QPointer<QAction>> editor_entries;
        CollectMenu(*editor->GetSharedMenu()->GetMenu(), editor_entries);

        const auto script = [this] { ScriptContext(); };
        const auto selected = [this] {
            ScriptContext();
            Script().SelectAll();
        };
        const auto grid = [this] { GridContext(); };
        WalkEntries("menu bar", bar_entries, script);
        WalkEntries("query menu, script focused", editor_entries, script);
        WalkEntries("query menu, script text selected", editor_entries, selected);
        WalkEntries("query menu, grid focused", editor_entries, grid);

        WalkToolBar("main toolbar", *Frame().GetToolBar(), script);
        WalkToolBar("query toolbar", Query().GetToolBar(), script);

        // The context menus: a right click into the script, the context-menu key
        // in the grid.
        ScriptContext();
        const std::vector<QPointer<QAction>> script_menu = CapturePopup([this] {
            QWidget* viewport = Script().viewport();
            const QPoint at = viewport->mapTo(&Frame(), viewport->rect().center());
            QTest::mouseClick(Window(), Qt::RightButton, Qt::NoModifier, at);
        });
        EXPECT_FALSE(script_menu.empty()) << "the script view shows no context menu";
        WalkEntries("script context menu", script_menu, script);
        WalkEntries("script context menu, text selected", script_menu, selected);
        GridContext();
        const std::vector<QPointer<QAction>> grid_menu = CapturePopup([this] { PressKey(Qt::Key_Menu); });
        EXPECT_FALSE(grid_menu.empty()) << "the result grid shows no context menu";
        WalkEntries("grid context menu", grid_menu, grid);

        EXPECT_TRUE(m_unhandled.empty());
        PrintWalk();
    }

    void PrintWalk() {
        // What the walk did, for whoever reads the log.
        std::printf("menu walk: %zu commands triggered, %zu disabled, %zu skipped, dialogs closed:", m_triggered.size(),
                    m_disabled.size(), m_skipped.size());
        for (const std::string& dialog : m_dialogs) {
            std::printf(" %s", dialog.c_str());
        }
        std::printf("\n  triggered:");
        for (UINT id : m_triggered) {
            std::printf(" %u", id);
        }
        std::printf("\n  disabled:");
        for (UINT id : m_disabled) {
            std::printf(" %u", id);
        }
        std::printf("\n");
        for (const auto& [id, reason] : m_skips) {
            std::printf("  skipped %u: %s\n", id, reason);
        }
    }

    // Entries the walk leaves alone: kSkipped and the walk's own.
    std::map<UINT, const char*> m_skips = kSkipped;
    std::vector<UINT> m_unhandled;
    std::set<std::pair<std::string, UINT>> m_walked;
    std::set<UINT> m_triggered;
    std::set<UINT> m_disabled;
    std::set<UINT> m_skipped;
    std::set<std::string> m_dialogs;
    QTimer m_closer;
    CString m_query;
};

TEST_F(MenuWalkTest, EveryEnabledEntryRunsAndUnbuiltCommandsAreDisabled) {
    WalkEverything();
    // The walk reached the road's own commands.
    for (UINT id : {UINT(ID_EXECUTE), UINT(ID_NEW_FILE), UINT(ID_VIEW_TOOLBAR), UINT(ID_FILE_PRINT_SETUP),
                    UINT(ID_RERUN_QUERY), UINT(ID_GRID_COPY), UINT(ID_EDIT_CUT), UINT(ID_EDIT_PASTE),
                    UINT(ID_EDIT_UNDO), UINT(ID_ROW_LIMIT_FIRST), UINT(ID_EDIT_FIND), UINT(ID_EDIT_REPLACE)}) {
        EXPECT_EQ(m_triggered.count(id), 1u) << "command " << id << " was not triggered";
    }

    // After all that the window still runs its script.
    ScriptContext();
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0);

    // Disconnect last: it runs, and the commands that need the connection
    // are disabled after it.
    ScriptContext();
    QAction* disconnect = Registry().FindAction(ID_DISCONNECT);
    ASSERT_NE(disconnect, nullptr);
    Registry().UpdateActions();
    ASSERT_TRUE(disconnect->isEnabled());
    disconnect->trigger();
    Pump();
    EXPECT_TRUE(m_unhandled.empty());
    EXPECT_TRUE(Query().GetConnection().IsDisconnected());
    EXPECT_FALSE(Registry().QueryState(ID_EXECUTE).enabled);
}

TEST_F(MenuWalkTest, CommandsOfWindowsNotYetBuiltAreDisabled) {
    // Each is in a menu or on a toolbar; no node of the chain runs it, so it
    // must not look as if it would do something.
    const struct {
        const char* name;
        UINT id;
    } kCases[] = {
        {"help_topics", ID_HELP},
    };
    for (const auto& context :
         {std::function<void()>([this] { ScriptContext(); }), std::function<void()>([this] { GridContext(); })}) {
        context();
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(Registry().QueryState(c.id).enabled);
            EXPECT_FALSE(Registry().Execute(c.id));
        }
    }
    EXPECT_TRUE(m_unhandled.empty());
}

// The query window's commands are rows of its parts' tables. No id is
// claimed by two rows, of one part or of two; every command its menu,
// toolbar, context menus and key tables name has its one row, or is answered
// by another node of the routing chain (the focused view, the main window,
// the application), or is a command whose window is not built yet.
TEST_F(MenuWalkTest, EachCommandOfTheQueryWindowHasOneRow) {
    std::map<UINT, std::string> owners;
    for (const KCommandTable* table : {&Query().GetCommandTable(), &Query().GetResults().GetCommandTable()}) {
        for (const SCommandRow& row : table->GetRows()) {
            for (UINT id = row.first; id <= row.last; ++id) {
                const auto [it, fresh] = owners.emplace(id, std::string(row.owner));
                EXPECT_TRUE(fresh) << "command " << id << " is claimed by " << it->second << " and " << row.owner;
            }
        }
    }
    ASSERT_FALSE(owners.empty());

    std::set<UINT> named;
    const auto add_menu = [&named, this](QMenu& menu) {
        std::vector<QPointer<QAction>> entries;
        CollectMenu(menu, entries);
        for (const QPointer<QAction>& action : entries) {
            if (const UINT id = Registry().FindCommandId(action); id != 0) {
                named.insert(id);
            }
        }
    };
    CDocTemplate* editor = App().FindDocTemplate(kTemplateEditor);
    ASSERT_NE(editor, nullptr);
    add_menu(*editor->GetSharedMenu()->GetMenu());
    CNewMenu context;
    ASSERT_TRUE(context.LoadMenu(IDR_MENU_CONTEXT, &Registry()));
    // The object list's table menu too: its entries run through the window's
    // rows while the menu's object is known.
    constexpr int kTableContextPopup = 2;
    for (const int popup : {kScriptViewContextPopup, kGridContextPopup, kResultTabsContextPopup, kTableContextPopup}) {
        if (CNewMenu* sub = context.GetSubMenu(popup); sub != nullptr && sub->GetMenu() != nullptr) {
            add_menu(*sub->GetMenu());
        }
    }
    for (const KNewToolButton* button : Query().GetToolBar().findChildren<KNewToolButton*>()) {
        named.insert(button->GetId());
    }
    for (const ACCEL& accel : LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL)) {
        named.insert(accel.cmd);
    }
    for (const ACCEL& accel : KeyTableAccelerators(theEditorKeyTable)) {
        named.insert(accel.cmd);
    }

    // Named but run by nothing, each for its reason; such a command shows
    // disabled (or is no command at all).
    const std::map<UINT, const char*> kNotBuilt = {
        {ID_HELP, "help is not built"},
        {ID_ODBC_ADMINISTRATOR, "the driver manager's own tool is not built"},
        {ID_TARVON_ON_THE_WEB, "the web pages are not built"},
        {ID_FORUM, "the web pages are not built"},
        {ID_TEMPLATE_BLOCKS, "the place of the template combo on the toolbar, no command"},
    };
    // The script's commands are answered with the script focused, the grid's
    // with the grid focused.
    std::set<UINT> answered;
    for (const auto& context :
         {std::function<void()>([this] { ScriptContext(); }), std::function<void()>([this] { GridContext(); })}) {
        context();
        const SCommandChain chain = Frame().GetCommandChain();
        for (const UINT id : named) {
            for (ICommandTarget* node : {chain.view, chain.frame, chain.document, chain.application}) {
                SCommandState state;
                if (node != nullptr && node->OnUpdateCommand(id, state)) {
                    answered.insert(id);
                }
            }
            // The query window answers only through its rows: a command it
            // shows has the row that runs it.
            SCommandState state;
            EXPECT_TRUE(!Query().OnUpdateCommand(id, state) || owners.count(id) == 1)
                << "command " << id << " is answered by the query window without a row";
        }
    }
    for (const UINT id : named) {
        if (owners.count(id) == 0 && kNotBuilt.count(id) == 0) {
            EXPECT_EQ(answered.count(id), 1u)
                << "command " << id << " is named by the query window but has no row and no node answers it";
        }
    }
}

TEST_F(MenuWalkTest, ViewToolbarAndStatusBarShowAndHideWithCheckMarks) {
    for (const auto& [id, bar] : {std::pair<UINT, QWidget*>{ID_VIEW_TOOLBAR, Frame().GetToolBar()},
                                  std::pair<UINT, QWidget*>{ID_VIEW_STATUS_BAR, Frame().GetStatusBar()}}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TRUE(Registry().QueryState(id).checked);
        ASSERT_TRUE(RunCommand(id));
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(Registry().QueryState(id).checked);
        ASSERT_TRUE(RunCommand(id));
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(Registry().QueryState(id).checked);
    }
}

TEST_F(MenuWalkTest, RerunQueryRunsTheShownResultsStatementAgain) {
    GridContext();
    const std::size_t before = Query().GetResults().GetShownResultView()->GetResultSetCount();
    ASSERT_GT(before, 0u);
    // The script changes; the result's own statement is what runs again.
    SetScriptText(CString(u"SELECT 1 AS unrelated"));
    GridContext();
    ASSERT_TRUE(RunCommand(ID_RERUN_QUERY));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 1) << "the statement that ran was the result's, not the script's";
    EXPECT_TRUE(m_unhandled.empty());
}

// The same walk with the query window connected to a SQL Server through the
// scripted fake server (tests/program/data/sqlserver_2016.fixture), where
// the plan modes, statistics, parse-only, the transaction commands and
// Change Password are enabled: each is reached and handled. Statements the
// fixture does not know fail as a server's error would, which the walk
// takes as any failing run.
class MenuWalkSqlServer : public MenuWalkTest {
protected:
    void SetUp() override {
        std::string root = TW_PREPARE_DEMO_SCRIPT;
        root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
        std::ifstream file(root + "tests/program/data/sqlserver_2016.fixture", std::ios::binary);
        std::stringstream fixture;
        fixture << file.rdbuf();
        m_odbc.WriteFixture(fixture.str());
        MenuWalkTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The walk goes on in the first query window: the demo's makes way.
        Frame().GetMdiArea().closeAllSubWindows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Pump();
        ASSERT_NE(OpenConnectedWindow(DBMS_SQL_SERVER, u"db.example", u"sales", u"sa", u"it's secret"), nullptr);
        ASSERT_EQ(Frame().GetMdiArea().subWindowList().size(), 1);
        m_query = CString(u"SELECT id, name FROM dbo.customers");
        FocusScript();
        SetScriptText(m_query);
        ASSERT_TRUE(RunCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_GT(ShownRows(), 0) << Join(m_odbc.LogLines("exec "));
    }
    static std::string Join(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }

    KFakeServerOdbc m_odbc{TW_FAKE_SERVER_DRIVER};
};

TEST_F(MenuWalkSqlServer, EveryEnabledEntryRunsWithTheServersOwnCommands) {
    ASSERT_EQ(Query().GetConnection().GetDbmsType(), DBMS_SQL_SERVER);
    WalkEverything();
    for (UINT id : {UINT(ID_ESTIMATED_QUERY_PLAN), UINT(ID_ACTUAL_QUERY_PLAN), UINT(ID_GRAPHICAL_QUERY_PLAN),
                    UINT(ID_QUERY_PLAN), UINT(ID_QUERY_STATISTICS), UINT(ID_PARSE), UINT(ID_BEGIN_TRANSACTION),
                    UINT(ID_COMMIT_TRAN), UINT(ID_ROLLBACK), UINT(ID_CHANGE_PASSWORD), UINT(ID_EXECUTE)}) {
        EXPECT_EQ(m_triggered.count(id), 1u) << "command " << id << " was not triggered";
    }
    // The window still runs its script on the server.
    ScriptContext();
    m_odbc.ClearLog();
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0);
    EXPECT_THAT(m_odbc.LogLines("exec "), ::testing::Contains("exec SELECT id, name FROM dbo.customers"));

    // Connect As with its dialog cancelled (as the walk cancels every
    // dialog) keeps the session: the script still runs on the server.
    QAction* connect_as = Registry().FindAction(ID_CONNECT_AS_USER);
    ASSERT_NE(connect_as, nullptr);
    Registry().UpdateActions();
    ASSERT_TRUE(connect_as->isEnabled());
    TriggerAndCheck("last", *connect_as, ID_CONNECT_AS_USER);
    EXPECT_TRUE(m_unhandled.empty());
    EXPECT_FALSE(Query().GetConnection().IsDisconnected()) << "a cancelled Connect As ended the session";
    ScriptContext();
    m_odbc.ClearLog();
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_THAT(m_odbc.LogLines("exec "), ::testing::Contains("exec SELECT id, name FROM dbo.customers"));
}

// The same walk with the query window connected to an Oracle server through
// the fake client library answering from tests/program/data/oracle_19.fixture
// (the Oracle home setting names the fake's folder), where the text and
// graphical plans, Commit (auto-commit is off), Change Password and the
// Oracle server information are enabled: each is reached and handled. Statements the fixture does not
// know fail with the fake's ORA-00900, as a server's error would.
class MenuWalkOracle : public MenuWalkTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsReady()) << "the fake client library did not load from " << TW_FAKE_OCI_COMMON;
        std::string root = TW_PREPARE_DEMO_SCRIPT;
        root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
        m_environment.Set("TW_FAKE_OCI_FIXTURE", root + "tests/program/data/oracle_19.fixture");
        MenuWalkTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const CString home = CString(u"Fake client,") + CStringFromUtf8(TW_FAKE_OCI_COMMON);
        ASSERT_TRUE(WriteSetting(kOracleHome, home.GetString()));
        Frame().GetMdiArea().closeAllSubWindows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Pump();
        ASSERT_NE(OpenConnectedWindow(DBMS_ORACLE, u"dbhost:1521:ORCL", u"", u"hr", u"hr"), nullptr)
            << m_fake.Text("prepared");
        ASSERT_EQ(Frame().GetMdiArea().subWindowList().size(), 1);
        m_query = CString(u"SELECT id, name FROM hr.customers");
        FocusScript();
        SetScriptText(m_query);
        ASSERT_TRUE(RunCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_GT(ShownRows(), 0) << m_fake.Text("prepared");
    }
    void TearDown() override {
        MenuWalkTest::TearDown();
        EXPECT_EQ("", m_fake.Text("problems"));
    }

    SFakeOciServer m_fake{TW_FAKE_OCI_COMMON};
    SScopedEnvironment m_environment;
};

TEST_F(MenuWalkOracle, EveryEnabledEntryRunsWithTheServersOwnCommands) {
    ASSERT_EQ(Query().GetConnection().GetDbmsType(), DBMS_ORACLE);
    WalkEverything();
    for (UINT id : {UINT(ID_QUERY_PLAN), UINT(ID_GRAPHICAL_QUERY_PLAN), UINT(ID_COMMIT_TRAN), UINT(ID_ROLLBACK),
                    UINT(ID_CHANGE_PASSWORD), UINT(ID_EXECUTE)}) {
        EXPECT_EQ(m_triggered.count(id), 1u) << "command " << id << " was not triggered";
    }
    // The window still runs its script on the server.
    ScriptContext();
    m_fake.Reset();
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0);
    EXPECT_THAT(m_fake.Text("prepared"), ::testing::HasSubstr("SELECT id, name FROM hr.customers"));
}

// The same walk with the query window connected to an ASE server through
// the fake Open Client library ($SYBASE names the fake's folder), where the
// text and graphical plans, statistics, parse-only, the transaction commands
// and Change Password are enabled: each is reached and handled. The server knows the session's
// statements and the walk's query; any other statement fails with the
// fake's message 20000, as a server's error would.
constexpr const char* kAseWalkFixture = R"(exact select @@version
result
column banner varchar(255)
row 'Adaptive Server Enterprise/15.7/EBF 25000 SMP SP130/P/x86_64/Enterprise Linux/ase157sp13x/1/64-bit/FBO/Mon Jan 1 00:00:00 2024'
exact select db_name ()
result
column name varchar(30)
row 'shop'
exact SET ROWCOUNT 0
exact SELECT id, name FROM dbo.people
result
column id int
column name varchar(40)
row 1 'Grüße'
row 2 'O''Brien'
row 3 NULL
)";

class MenuWalkSybase : public MenuWalkTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsReady()) << "the fake client library did not load from " << m_fake.Folder();
        const CString loaded = CSybaseClient::Instance().ClientLibraryPath();
        if (!loaded.IsEmpty() && !loaded.View().starts_with(CStringFromUtf8(TW_FAKE_CTLIB_NEW).View())) {
            GTEST_SKIP() << "another client library is loaded in this process already (run this test on its own)";
        }
        m_environment.Set("SYBASE", TW_FAKE_CTLIB_NEW);
        m_environment.Unset("SYBASE_OCS");
        ASSERT_EQ("", m_fake.Script(kAseWalkFixture));
        MenuWalkTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Frame().GetMdiArea().closeAllSubWindows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Pump();
        ASSERT_NE(OpenConnectedWindow(DBMS_SYBASE_ASE, u"ASE_ONE", u"", u"sa", u"it's secret"), nullptr)
            << m_fake.Text("sent");
        ASSERT_EQ(Frame().GetMdiArea().subWindowList().size(), 1);
        m_query = CString(u"SELECT id, name FROM dbo.people");
        FocusScript();
        SetScriptText(m_query);
        ASSERT_TRUE(RunCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_GT(ShownRows(), 0) << m_fake.Text("sent");
    }
    void TearDown() override {
        MenuWalkTest::TearDown();
        if (m_fake.IsReady()) {
            EXPECT_EQ("", m_fake.Text("problems"));
        }
    }

    SScopedEnvironment m_environment;
    SFakeCtlib m_fake;
};

TEST_F(MenuWalkSybase, EveryEnabledEntryRunsWithTheServersOwnCommands) {
    ASSERT_EQ(Query().GetConnection().GetDbmsType(), DBMS_SYBASE_ASE);
    WalkEverything();
    for (UINT id : {UINT(ID_ESTIMATED_QUERY_PLAN), UINT(ID_GRAPHICAL_QUERY_PLAN), UINT(ID_QUERY_PLAN),
                    UINT(ID_QUERY_STATISTICS), UINT(ID_PARSE), UINT(ID_BEGIN_TRANSACTION), UINT(ID_COMMIT_TRAN),
                    UINT(ID_ROLLBACK), UINT(ID_CHANGE_PASSWORD), UINT(ID_EXECUTE)}) {
        EXPECT_EQ(m_triggered.count(id), 1u) << "command " << id << " was not triggered";
    }
    // The graphical plan, parse-only and the transaction reached the server
    // as its own statements.
    const std::string walked = m_fake.Text("sent");
    for (const char* statement :
         {"SET plan FOR show_final_plan_xml TO message ON", "SET NOEXEC ON", "BEGIN TRANSACTION", "ROLLBACK"}) {
        EXPECT_NE(walked.find(statement), std::string::npos) << statement << " was not sent";
    }
    // The window still runs its script on the server.
    ScriptContext();
    std::string before = m_fake.Text("sent");
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0);
    EXPECT_THAT(m_fake.Text("sent").substr(before.size()), ::testing::HasSubstr("SELECT id, name FROM dbo.people"));

    // Connect As with its dialog cancelled (as the walk cancels every
    // dialog) keeps the session: the script still runs on the server.
    QAction* connect_as = Registry().FindAction(ID_CONNECT_AS_USER);
    ASSERT_NE(connect_as, nullptr);
    Registry().UpdateActions();
    ASSERT_TRUE(connect_as->isEnabled());
    TriggerAndCheck("last", *connect_as, ID_CONNECT_AS_USER);
    EXPECT_TRUE(m_unhandled.empty());
    EXPECT_FALSE(Query().GetConnection().IsDisconnected()) << "a cancelled Connect As ended the session";
    ScriptContext();
    before = m_fake.Text("sent");
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_THAT(m_fake.Text("sent").substr(before.size()), ::testing::HasSubstr("SELECT id, name FROM dbo.people"));
}

// The object list's menus are tracked for the chosen command, which then runs
// on the menu's object: a demo table's menu offers ALTER ... > ADD COLUMN
// enabled, and choosing it opens the form (cancelled as it shows) with
// nothing left unhandled.
class MenuWalkObjectList : public CObjectListProgramTest {
protected:
    void SetUp() override {
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Frame().GetCommandRegistry().SetUnhandledObserver([this](UINT id) { m_unhandled.push_back(id); });
        m_closer.setInterval(kCloserIntervalMs);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                m_dialogs.insert(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        m_closer.start();
    }
    void TearDown() override {
        m_closer.stop();
        if (App().GetMainFrame() != nullptr) {
            Frame().GetCommandRegistry().SetUnhandledObserver(nullptr);
        }
        CObjectListProgramTest::TearDown();
    }

    std::vector<UINT> m_unhandled;
    std::set<std::string> m_dialogs;
    QTimer m_closer;
};

TEST_F(MenuWalkObjectList, TheTableMenuOffersAddColumnAndItsFormOpens) {
    CTreeServerCtrl& tables = Folder(OBJ_TABLE);
    ASSERT_GT(tables.topLevelItemCount(), 0);
    ASSERT_TRUE(ChooseOnItem(tables.topLevelItem(0), ID_ADD_COLUMN)) << "ADD COLUMN is missing or disabled";
    EXPECT_EQ(m_dialogs.count("CDlgSQLForm"), 1u);
    EXPECT_TRUE(m_unhandled.empty());
    // Outside an object menu the entry has no object and shows disabled.
    EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_ADD_COLUMN).enabled);
}

} // namespace
