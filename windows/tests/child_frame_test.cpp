// The query window on a real SQLite file connection (offscreen): its panes,
// tabs and toolbar, script tabs through the tab bar, pane toggles, caption,
// frame commands and its session part.

#include "windows/child_frame.h"
#include "windows/query_templates.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/date_styles.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/default_settings.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/combo_column_box.h"
#include "framework/new_toolbar.h"
#include "framework/split_wnd.h"
#include "grid/data_set_view.h"
#include "grid/grid_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"
#include "windows/query_script_files.h"
#include "windows/tab_bar_view.h"
#include "windows/tests/query_window_fixture.h"

namespace {

// Gives each test a query window on a SQLite file connection. SetUp makes the connection but no
// window, so a test can write settings or host values first and then call Open. The tests drive
// the frame with commands, window messages and simulated mouse and key input, and read the outcome
// back from the tab bars, the splitter, the toolbar, the connection handler and the host.
class ChildFrameTest : public CQueryWindowTest {
protected:
    // Each script tab owns its result view unless a test says otherwise.
    ChildFrameTest() : CQueryWindowTest({.folder_prefix = "tw_child_frame_", .result_view_per_tab = true}) {
        // Set in the constructor so that it is in place before a test calls Open. The layout
        // checks need the room: the script and result panes must each come out more than 50 pixels
        // high.
        m_frame_size = QSize(1400, 800);
    }
    // A fatal assertion inside a called function only returns from that function. The wrappers
    // carry the failure up, so a failed base set-up does not go on to connect.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CQueryWindowTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectToSqliteFile());
    }

    // Returns the captions in tab order as narrow strings, so one comparison with a list checks
    // number, order and text together. The new-tab button is not among them: it sits at the index
    // GetTabCount() returns, where the loop stops.
    static std::vector<std::string> Captions(const CTabBarView& bar) {
        std::vector<std::string> captions;
        for (int index = 0; index < bar.GetTabCount(); ++index) {
            captions.push_back(U8(bar.GetTabText(index)));
        }
        return captions;
    }
};

TEST_F(ChildFrameTest, OpensWithItsPanesTabsAndToolbar) {
    CChildFrame& frame = Open();

    // Three panes: objects left, scripts top right, results below.
    CTSplitWnd& splitter = frame.GetSplitter();
    // Addresses are compared, so the splitter must hold the very windows the frame hands out, not
    // just windows of the same kind.
    EXPECT_EQ(splitter.GetObjectsPane(), &frame.GetObjectsPane());
    EXPECT_EQ(splitter.GetEditorPane(), &frame.GetScriptTabs());
    EXPECT_EQ(splitter.GetResultsPane(), &frame.GetResultTabs());
    const QRect objects = frame.GetObjectsPane().geometry();
    const QRect scripts = frame.GetScriptTabs().geometry();
    const QRect results = frame.GetResultTabs().geometry();
    // QRect's right() and bottom() are the last pixel inside the rectangle, so a strict "less
    // than" means that the panes do not share a single column or row.
    EXPECT_LT(objects.right(), scripts.left());
    EXPECT_LT(scripts.bottom(), results.top());
    EXPECT_GT(scripts.height(), 50);
    EXPECT_GT(results.height(), 50);

    // One script tab whose view speaks the connection's dialect.
    ASSERT_EQ(Captions(frame.GetScriptTabs()), std::vector<std::string>({"Script 1"}));
    CEditObjView* view = frame.GetActiveScriptView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetConnection(), &m_handler);
    ASSERT_NE(m_handler.GetDialect(), nullptr);
    EXPECT_EQ(view->GetDialect(), m_handler.GetDialect());
    EXPECT_TRUE(view->isVisible());
    // The view's corner is mapped into the splitter's coordinates because the script pane's
    // rectangle is taken in them. The view's own geometry() would be relative to its direct parent
    // and could not be compared.
    EXPECT_TRUE(scripts.contains(view->mapTo(&frame.GetSplitter(), QPoint(0, 0))));

    // The results: the grid tab and the Messages tab.
    EXPECT_EQ(Captions(frame.GetResultTabs()), std::vector<std::string>({"Results", "Messages"}));
    EXPECT_EQ(frame.GetResultTabs().GetTabWindow(0), &frame.GetResultGridView());
    EXPECT_EQ(frame.GetResultTabs().GetTabWindow(1), &frame.GetMessageView());
    EXPECT_EQ(frame.GetResultTabs().ResolveTabIndex(TAB_ACTIVE), 0);
    EXPECT_TRUE(frame.GetResultGridView().isVisible());
    EXPECT_FALSE(frame.GetTextResults().isVisible());
    EXPECT_TRUE(frame.GetResultGridView().GetGrid().HasStyle(kResultGridStyle));
    EXPECT_EQ(frame.GetResultGridView().GetGrid().GetDataSource(), frame.GetResults().GetShownResultView());
    EXPECT_EQ(frame.GetResultTabs().GetInfoFieldText(kInfoFieldDatabase), m_handler.GetCurrentDatabase());

    // The connection toolbar: drop-downs, the hosted database combo, Connect
    // hidden while connected.
    CNewToolBar& toolbar = frame.GetToolBar();
    EXPECT_TRUE(toolbar.isVisible());
    ASSERT_NE(toolbar.FindButton(ID_EXECUTE), nullptr);
    // The state is a set of bits, so only the enabled bit is masked out and tested; other bits may
    // be set as well.
    EXPECT_NE(toolbar.FindButton(ID_EXECUTE)->GetState() & TBSTATE_ENABLED, 0u);
    EXPECT_EQ(toolbar.GetHostedControl(ID_DATABASE_COMBO), frame.GetDatabaseCombo());
    ASSERT_NE(toolbar.FindButton(ID_CONNECT), nullptr);
    EXPECT_FALSE(Shown(toolbar, ID_CONNECT));
    EXPECT_TRUE(Shown(toolbar, ID_DISCONNECT));
    EXPECT_FALSE(Shown(toolbar, ID_TEMPLATE_BLOCKS));
    // A toolbar 30 pixels high at the top has bottom() 29, so a splitter starting at 30 passes as
    // 29 < 31. The + 1 also accepts the two sharing one row (29 < 30).
    EXPECT_LT(toolbar.geometry().bottom(), splitter.geometry().top() + 1);

    // Completions of the connection come to this window.
    EXPECT_EQ(m_handler.GetOwnerWindow(), frame.GetHwnd());
    // The handler outlives the window here, so it must not be left with the handle of a live
    // window as its owner. The reference `frame` is dangling from this line on.
    m_frame.reset();
    EXPECT_FALSE(IsWindow(m_handler.GetOwnerWindow()));
}

TEST_F(ChildFrameTest, PerStatementTabsTitleTheFirstResultTab) {
    WriteSetting(kResultsMultiResults, 1);
    CChildFrame& frame = Open();
    EXPECT_TRUE(frame.IsPerStatementTabs());
    EXPECT_EQ(Captions(frame.GetResultTabs()), std::vector<std::string>({"Result 1", "Messages"}));
    // The option is read only when the window is made.
    WriteSetting(kResultsMultiResults, 0);
    // This message makes the window read its settings again, as the export date style test shows,
    // so an unchanged answer here means that the tab mode is left out of that reading.
    SendMessage(frame.GetHwnd(), WM_SETTINGS_CHANGED, 0, 0);
    EXPECT_TRUE(frame.IsPerStatementTabs());
}

TEST_F(ChildFrameTest, ExportDateStyleReadsNegativeAsTheDefault) {
    const struct {
        const char* name;
        int stored;
        int read;
    } kCases[] = {
        {"stored_style", 7, 7},
        {"no_selection_written_once", -1, DATE_STYLE_DEFAULT},
        {"any_negative", -40, DATE_STYLE_DEFAULT},
    };
    // One window serves all the cases. The first leaves 7 in it, so the second must bring the
    // default back by way of the message and cannot rely on the state of a new window.
    CChildFrame& frame = Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(kScriptingDateFormatExport, c.stored);
        SendMessage(frame.GetHwnd(), WM_SETTINGS_CHANGED, 0, 0);
        EXPECT_EQ(frame.GetTemplates().GetExportDateFormat(), c.read);
    }
}

TEST_F(ChildFrameTest, ScriptTabsThroughTheTabBar) {
    CChildFrame& frame = Open();
    CTabBarView& tabs = frame.GetScriptTabs();

    // The new-tab button adds "Script n" after the largest number in use.
    RECT button{};
    // The index one past the last tab asks for the rectangle of the new-tab button. The click goes
    // to its centre, so it does not depend on the button's size.
    ASSERT_TRUE(tabs.GetTabRect(tabs.GetTabCount(), &button));
    QTest::mouseClick(&tabs, Qt::LeftButton, {},
                      QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2));
    EXPECT_EQ(Captions(tabs), std::vector<std::string>({"Script 1", "Script 2"}));
    // The lower-case caption checks that the number search ignores case. With "script 7" and
    // "Script 2" in use the next number is 8; counting the tabs would have given 3.
    tabs.SetTabText(0, CString(u"script 7"));
    EXPECT_TRUE(frame.OnCommand(ID_NEW_FILE));
    EXPECT_EQ(Captions(tabs), std::vector<std::string>({"script 7", "Script 2", "Script 8"}));
    EXPECT_EQ(tabs.ResolveTabIndex(TAB_ACTIVE), 2);
    // Each script owns its result view: selecting a tab shows its view.
    VDataSet* third = frame.GetResults().GetShownResultView();
    // The new tab is the active one, so the pointer just taken is the third script's result view.
    // After the click on the second tab a different view must be shown.
    RECT second{};
    ASSERT_TRUE(tabs.GetTabRect(1, &second));
    QTest::mouseClick(&tabs, Qt::LeftButton, {},
                      QPoint((second.left + second.right) / 2, (second.top + second.bottom) / 2));
    EXPECT_EQ(tabs.ResolveTabIndex(TAB_ACTIVE), 1);
    EXPECT_NE(frame.GetResults().GetShownResultView(), third);
    // A script tab's data pointer is its result view, which ties the shown view to this tab and
    // not merely to some view other than the third.
    EXPECT_EQ(frame.GetResults().GetShownResultView(), tabs.GetTabData(1));

    // Rename in place: the new caption becomes the script's title.
    ASSERT_TRUE(frame.OnCommand(ID_RENAME));
    QLineEdit* edit = frame.findChild<QLineEdit*>();
    // The frame may hold other line edits, so the first one found need not be the rename box; the
    // cast picks it by type. If there is none, the cast in the assertion below gives null and the
    // test stops before typing.
    for (QLineEdit* candidate : frame.findChildren<QLineEdit*>()) {
        if (dynamic_cast<CNameEdit*>(candidate) != nullptr) {
            edit = candidate;
        }
    }
    ASSERT_NE(dynamic_cast<CNameEdit*>(edit), nullptr);
    // With the old caption selected the typed text replaces it; otherwise it would be inserted
    // into "Script 2".
    edit->selectAll();
    QTest::keyClicks(edit, "Report");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(U8(tabs.GetTabText(1)), "Report");
    EXPECT_EQ(U8(frame.GetScriptView(1)->GetTextBuffer()->GetTitle()), "Report");

    // Close: the tab and its result view go; the last tab always stays.
    const int views_before = frame.GetResults().GetResultViewCount();
    // Closes the active tab, which is the renamed one at index 1, so the tabs on either side of it
    // must remain.
    EXPECT_TRUE(frame.OnCommand(ID_CLOSE_SCRIPT));
    EXPECT_EQ(Captions(tabs), std::vector<std::string>({"script 7", "Script 8"}));
    EXPECT_EQ(frame.GetResults().GetResultViewCount(), views_before - 1);
    EXPECT_TRUE(frame.CloseScriptTab(0, true));
    // After the first call "Script 8" has moved down to index 0. This call therefore meets the
    // last tab: it still returns true, but the tab stays.
    EXPECT_TRUE(frame.CloseScriptTab(0, true));
    EXPECT_EQ(Captions(tabs), std::vector<std::string>({"Script 8"}));
    SCommandState state;
    // The return value says that the frame answers for this command; whether the user may run it
    // is in state.enabled. A disabled command therefore still returns true.
    EXPECT_TRUE(frame.OnUpdateCommand(ID_CLOSE_SCRIPT, state));
    EXPECT_FALSE(state.enabled);
    // Objects handed to deleteLater wait for an event loop, which the test does not run. Sending
    // the deferred deletes here destroys them before the fixture is torn down.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ChildFrameTest, AModifiedScriptAsksBeforeItCloses) {
    CChildFrame& frame = Open();
    // Index -1 appends the tab, so "Draft" is at index 1, the index the close calls below use.
    frame.NewScriptTab(CString(u"Draft"), -1);
    frame.GetActiveScriptView()->InsertText(CString(u"SELECT 3;"), 0);
    ASSERT_TRUE(frame.GetActiveScriptView()->GetTextBuffer()->IsModified());
    int asked = 0;
    // The hook captures this by reference, so setting it to IDNO later changes the answer of the
    // hook already in place.
    int answer = IDCANCEL;
    // Answers in place of the user for as long as `boxes` lives, and counts the questions.
    KMessageBoxHookScope boxes([&](const SMessageBoxRequest&) {
        ++asked;
        return answer;
    });
    // Cancel keeps the tab and refuses the window's close.
    EXPECT_FALSE(frame.CloseScriptTab(1, true));
    EXPECT_EQ(frame.GetScriptCount(), 2);
    EXPECT_FALSE(frame.SaveModifiedScripts(false));
    // One question for each of the two calls: the untouched "Script 1" adds none when all the
    // scripts are gone through.
    EXPECT_EQ(asked, 2);
    // "No" lets the script go unsaved.
    answer = IDNO;
    EXPECT_TRUE(frame.CloseScriptTab(1, true));
    EXPECT_EQ(frame.GetScriptCount(), 1);
    EXPECT_TRUE(frame.SaveModifiedScripts(false));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ChildFrameTest, AScriptWithAFileIsNotRenamed) {
    CChildFrame& frame = Open();
    const std::string path = m_folder.Native("query.sql");
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before the frame opens it.
    std::ofstream(path) << "SELECT 1;\n";
    const CString file(m_folder.Path("query.sql").c_str());
    // The message carries only a pointer to the path. SendMessage returns after the message has
    // been handled, so `file` lives long enough; a posted message would need another owner for the
    // text.
    SendMessage(frame.GetHwnd(), WM_FRAME_COMMAND, kChildFrameCodeOpenFile, reinterpret_cast<LPARAM>(file.GetString()));
    CTabBarView& tabs = frame.GetScriptTabs();
    ASSERT_EQ(Captions(tabs), std::vector<std::string>({"Script 1", "query.sql"}));
    EXPECT_EQ(U8(CString(frame.GetActiveScriptView()->GetTextBuffer()->GetLineText(0))), "SELECT 1;");
    SCommandState state;
    EXPECT_TRUE(frame.OnUpdateCommand(ID_RENAME, state));
    EXPECT_FALSE(state.enabled);
    // The rename can also be started on the tab bar itself, past the command's enabled state, so
    // the bar has to refuse it too.
    EXPECT_FALSE(tabs.BeginRename());
    // The same file again selects its tab.
    tabs.SelectTab(0, false);
    // The view of the tab already holding the file comes back, and the count below stays at 2, so
    // no second copy of the script is opened.
    EXPECT_EQ(frame.GetScriptFiles().OpenScriptFile(file), frame.GetScriptView(1));
    EXPECT_EQ(tabs.GetTabCount(), 2);
}

TEST_F(ChildFrameTest, PaneTogglesAndTheToolbarCommand) {
    CChildFrame& frame = Open();
    struct Case {
        UINT id;
        // A pointer to member lets one loop check a different flag of the splitter state for each
        // command.
        bool STSplitState::*flag;
    };
    const Case kCases[] = {
        {ID_TOGGLE_MAX_EDITOR, &STSplitState::editor_maximised},
        {ID_TOGGLE_MAX_RESULTS, &STSplitState::results_maximised},
        {ID_SHOW_HIDE_OBJECTS, &STSplitState::objects_hidden},
    };
    // Each command runs twice, on and then off. This tests both directions and also puts the
    // layout back, so that the next case and the height measured after the loop start from the
    // normal panes.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(frame.OnCommand(c.id));
        EXPECT_TRUE(frame.GetSplitter().GetState().*c.flag);
        SCommandState state;
        EXPECT_TRUE(frame.OnUpdateCommand(c.id, state));
        EXPECT_TRUE(state.checked);
        EXPECT_TRUE(frame.OnCommand(c.id));
        EXPECT_FALSE(frame.GetSplitter().GetState().*c.flag);
    }
    // A maximised editor takes the results' room.
    const int editor_height = frame.GetScriptTabs().height();
    frame.OnCommand(ID_TOGGLE_MAX_EDITOR);
    EXPECT_GT(frame.GetScriptTabs().height(), editor_height);
    EXPECT_TRUE(frame.GetResultTabs().geometry().isEmpty() || !frame.GetResultTabs().isVisible() ||
                frame.GetResultTabs().height() <= 1);
    // Switched back so that the toolbar checks below run on the normal layout.
    frame.OnCommand(ID_TOGGLE_MAX_EDITOR);

    EXPECT_TRUE(frame.OnCommand(ID_CONNECTION_TOOLBAR));
    EXPECT_FALSE(frame.GetToolBar().isVisible());
    SCommandState state;
    frame.OnUpdateCommand(ID_CONNECTION_TOOLBAR, state);
    EXPECT_FALSE(state.checked);
    EXPECT_TRUE(frame.OnCommand(ID_CONNECTION_TOOLBAR));
    EXPECT_TRUE(frame.GetToolBar().isVisible());
}

TEST_F(ChildFrameTest, CaptionAndDisconnect) {
    CChildFrame& frame = Open();
    // SQLite keeps the file as its current database, not as a connect
    // database, and has no session id.
    ASSERT_TRUE(m_handler.GetConnectDatabase().IsEmpty());
    EXPECT_EQ(U8(frame.GetWindowCaption()), "lite");
    {
        // The block ends the lives of this second handler and its frame before the main window is
        // checked further. The handler is declared first because the frame takes it by reference,
        // and locals are destroyed in reverse order.
        KConnectionHandler offline;
        offline.Connect(DBMS_SQLITE, u"srv", u"db", u"sa", u"pw", u"", /*start_thread=*/false, false);
        CChildFrame unmade(offline, nullptr, false);
        // The caption is built from the connection's parameters, since this frame was never
        // opened. Of server "srv", database "db" and user "sa" it shows the server and the user.
        EXPECT_EQ(U8(unmade.GetWindowCaption()), "srv, sa");
    }
    // The same caption must reach two places: the host that shows the window and the Qt window
    // title.
    EXPECT_EQ(U8(m_host.last_title), U8(frame.GetWindowCaption()));
    EXPECT_EQ(frame.windowTitle(), ToQString(frame.GetWindowCaption()));
    // The leading blank is part of the expected text.
    EXPECT_EQ(U8(frame.GetConnectionCaption()), " lite, " + U8(m_handler.GetCurrentDatabase()));
    EXPECT_EQ(frame.GetListItemTextColor(), kDefaultColor);

    EXPECT_TRUE(frame.OnCommand(ID_DISCONNECT));
    EXPECT_TRUE(m_handler.IsDisconnected());
    EXPECT_TRUE(Shown(frame.GetToolBar(), ID_CONNECT));
    EXPECT_FALSE(Shown(frame.GetToolBar(), ID_DISCONNECT));
    EXPECT_FALSE(frame.GetDatabaseCombo()->isEnabled());
    // The colour differs from the one checked while connected, so the list item shows that the
    // connection is gone.
    EXPECT_EQ(frame.GetListItemTextColor(), ThemeColorByIndex(39));
    EXPECT_EQ(m_host.state_changes, 1);

    EXPECT_TRUE(frame.OnCommand(ID_CLOSE_CONNECTION));
    // Closing goes through the host, which counts the request here; the frame object remains for
    // the fixture to destroy.
    EXPECT_EQ(m_host.close_requests, 1);
}

TEST_F(ChildFrameTest, FrameCommands) {
    // With 2 minutes the first idle-minute message below leaves the connection open and the second
    // closes it. The messages take the place of the clock, so the test does not wait.
    m_host.auto_close_minutes = 2;
    CChildFrame& frame = Open();
    const CString text(u"SELECT 2;");
    SendMessage(frame.GetHwnd(), WM_FRAME_COMMAND, kChildFrameCodeNewScript,
                reinterpret_cast<LPARAM>(text.GetString()));
    ASSERT_EQ(frame.GetScriptCount(), 2);
    CEditObjView* view = frame.GetActiveScriptView();
    EXPECT_EQ(U8(CString(view->GetTextBuffer()->GetLineText(0))), "SELECT 2;");
    // Text given when the script is made does not count as an edit. A modified buffer would make
    // the window ask before closing a script the user never touched.
    EXPECT_FALSE(view->GetTextBuffer()->IsModified());

    const CString more(u" -- x");
    SendMessage(frame.GetHwnd(), WM_FRAME_COMMAND, kChildFrameCodeInsertText,
                reinterpret_cast<LPARAM>(more.GetString()));
    // The insertion lands after the existing text, so the caret of a script opened with a text
    // stands at its end.
    EXPECT_EQ(U8(CString(view->GetTextBuffer()->GetLineText(0))), "SELECT 2; -- x");
    // Codes the window does not answer change nothing.
    SendMessage(frame.GetHwnd(), WM_FRAME_COMMAND, 99, 0);
    EXPECT_EQ(frame.GetScriptCount(), 2);

    // Idle minutes: the connection closes when the countdown runs out.
    SendMessage(frame.GetHwnd(), WM_FRAME_COMMAND, kChildFrameCodeIdleMinute, 0);
    EXPECT_FALSE(m_handler.IsDisconnected());
    SendMessage(frame.GetHwnd(), WM_FRAME_COMMAND, kChildFrameCodeIdleMinute, 0);
    EXPECT_TRUE(m_handler.IsDisconnected());
    EXPECT_TRUE(Shown(frame.GetToolBar(), ID_CONNECT));
}

TEST_F(ChildFrameTest, SessionPartReadsBack) {
    CChildFrame& frame = Open();
    frame.GetActiveScriptView()->InsertText(CString(u"SELECT 1;\nSELECT 2;"), INS_NO_UNDO);
    frame.NewScriptTab(CString(u"Second"), -1);
    // The first tab is selected although "Second" was made last, so the saved active tab differs
    // from the one that creation order alone would leave active. Hiding the objects pane likewise
    // saves a state other than the opening one.
    frame.GetScriptTabs().SelectTab(0, false);
    frame.OnCommand(ID_SHOW_HIDE_OBJECTS);
    SXMLParser parser;
    SXMLNodeRef root = parser.GetRoot(u"DOCUMENT");
    ASSERT_TRUE(frame.SaveSessionState(root));

    // All that is compared below is in the XML tree by now, and `frame` is not used after this
    // second Open. The parser stays in scope because `root` refers into its tree.
    CChildFrame& restored = Open(/*restoring=*/true);
    ASSERT_TRUE(restored.LoadSessionState(root));
    EXPECT_EQ(Captions(restored.GetScriptTabs()), std::vector<std::string>({"Script 1", "Second"}));
    EXPECT_EQ(restored.GetScriptTabs().ResolveTabIndex(TAB_ACTIVE), 0);
    // Reading the second line shows that the line break inside the script survived the way through
    // the XML tree.
    EXPECT_EQ(U8(CString(restored.GetScriptView(0)->GetTextBuffer()->GetLineText(1))), "SELECT 2;");
    EXPECT_TRUE(restored.GetSplitter().GetState().objects_hidden);

    // A script with neither file nor text gives an empty tab with its title.
    SXMLParser bare;
    ASSERT_TRUE(bare.LoadText(u"<DOCUMENT><SCRIPTS><SCRIPT name=\"Empty\"/></SCRIPTS></DOCUMENT>"));
    CChildFrame& empty = Open(/*restoring=*/true);
    ASSERT_TRUE(empty.LoadSessionState(bare.GetRoot()));
    EXPECT_EQ(Captions(empty.GetScriptTabs()), std::vector<std::string>({"Empty"}));
    // Loading ends the restoring state even when the session gave only an empty script.
    EXPECT_FALSE(empty.IsRestoring());

    // A session without scripts still leaves one script tab.
    SXMLParser none;
    ASSERT_TRUE(none.LoadText(u"<DOCUMENT/>"));
    CChildFrame& unscripted = Open(/*restoring=*/true);
    // A window opened for restoring starts without the usual "Script 1", so the tab expected below
    // must come from LoadSessionState.
    EXPECT_EQ(unscripted.GetScriptCount(), 0);
    ASSERT_TRUE(unscripted.LoadSessionState(none.GetRoot()));
    EXPECT_EQ(Captions(unscripted.GetScriptTabs()), std::vector<std::string>({"Script 1"}));
}

// A session's script file that is gone (its folder not mounted) opens no
// tab in its name, the only script of the window or not, and goes back into
// the session once, as the file it was.
TEST_F(ChildFrameTest, ASessionFileThatIsGoneLeavesNoTabInItsName) {
    // The "unmounted" folder is never created, so opening this path fails as it would with a
    // missing drive.
    const std::u16string gone = m_folder.Path("unmounted/gone.sql");
    // The path goes into the XML as it is, so the test folder's name must not hold "&", "<" or a
    // double quote.
    const std::u16string file_script = u"<SCRIPT name=\"gone.sql\" file=\"" + gone + u"\"/>";
    struct SCase {
        const char* name;
        std::u16string scripts;
        std::vector<std::string> captions;
    };
    // With only the missing file nothing is left to show, so the window falls back to "Script 1".
    // With a text script beside it "Kept" is enough, and no fallback tab is added.
    const SCase kCases[] = {
        {"only_script", file_script, {"Script 1"}},
        {"after_a_text_script", u"<SCRIPT name=\"Kept\"><TEXT>SELECT 1;</TEXT></SCRIPT>" + file_script, {"Kept"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        int boxes = 0;
        // A new counter and hook for each case, so the boxes of one case are not counted in the
        // next.
        KMessageBoxHookScope hook([&boxes](const SMessageBoxRequest&) {
            ++boxes;
            return IDOK;
        });
        SXMLParser session;
        ASSERT_TRUE(session.LoadText(u"<DOCUMENT><SCRIPTS>" + c.scripts + u"</SCRIPTS></DOCUMENT>"));
        CChildFrame& restored = Open(/*restoring=*/true);
        ASSERT_TRUE(restored.LoadSessionState(session.GetRoot()));
        EXPECT_EQ(Captions(restored.GetScriptTabs()), c.captions);
        EXPECT_EQ(boxes, 1) << "the file that is not there is named once";

        // Saved into a tree of its own, so the counts below see only what the window wrote and not
        // the entry it was loaded from.
        SXMLParser saved;
        SXMLNodeRef root = saved.GetRoot(u"DOCUMENT");
        ASSERT_TRUE(restored.SaveSessionState(root));
        int as_file = 0;
        int in_its_name = 0;
        const SXMLNodeRef scripts = root.FindChild(kSessionScripts);
        for (SXMLNodeRef script = scripts.FirstChild(); !script.IsNull(); script = script.NextSibling()) {
            const SXMLNodeRef file = script.FindAttribute(u"file");
            const SXMLNodeRef name = script.FindAttribute(u"name");
            // The conditional operator binds more loosely than && and ==, so the whole test
            // chooses 1 or 0 before the addition. The null check comes first, so the value is read
            // only from an attribute that is there.
            as_file += !file.IsNull() && std::u16string(file.GetValue()) == gone ? 1 : 0;
            in_its_name += file.IsNull() && !name.IsNull() && std::u16string(name.GetValue()) == u"gone.sql" ? 1 : 0;
        }
        // At 0 a save while the folder is away would drop the script from the session; at 2 the
        // entry would be doubled by the save.
        EXPECT_EQ(as_file, 1);
        EXPECT_EQ(in_its_name, 0) << "a blank script in the file's name";
    }
}

} // namespace
