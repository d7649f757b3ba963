// The query window opened by the application on a SQLite file connection:
// the Editor template makes a CQueryChildWnd holding the query window, and
// closing the window ends the connection's worker.

#include "shell/query_window_factory.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app_test_support.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/default_settings.h"
#include "foundation/settings.h"
#include "framework/new_toolbar.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/login_dialog.h"
#include "shell/main_frame.h"
#include "shell/tarvon_app.h"
#include "shell/tarvon_doc.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"
#include "windows/tab_bar_view.h"

namespace {

using QueryWindow = CAppTest;

// Follows one window through its life, from opening to the end of its worker. The steps build on
// each other: the script count goes from 1 to 2 by a frame message and to 3 by a menu command, so
// a step added in between must keep these numbers in line.
TEST_F(QueryWindow, OpensThroughTheApplicationAndClosesItsConnection) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    // The worker count is compared with this starting value and not with a fixed number, so
    // workers that already run do not disturb the test.
    const int workers_before = CountConnectionWorkers();

    const std::u16string database = m_folder.Database("query_window.db");
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"",
                                                   /*direct=*/true, /*production=*/false);
    ASSERT_NE(window, nullptr);
    auto* child = dynamic_cast<CQueryChildWnd*>(window);
    ASSERT_NE(child, nullptr);
    QApplication::processEvents();
    CChildFrame& query = child->GetQueryWindow();
    EXPECT_EQ(window->widget(), &query);
    auto* document = dynamic_cast<CTarvonDoc*>(window->GetDocument());
    ASSERT_NE(document, nullptr);
    // Compares addresses: the window must use the document's own connection object, not one that
    // merely has the same settings.
    EXPECT_EQ(&query.GetConnection(), &document->GetConnection());
    EXPECT_EQ(CountConnectionWorkers(), workers_before + 1) << "the connection's worker runs";

    // The parts of the window.
    EXPECT_EQ(query.GetScriptCount(), 1);
    ASSERT_NE(query.GetActiveScriptView(), nullptr);
    EXPECT_EQ(query.GetActiveScriptView()->GetDialect(), document->GetConnection().GetDialect());
    EXPECT_EQ(query.GetResultTabs().GetTabWindow(1), &query.GetMessageView());
    EXPECT_NE(query.GetToolBar().FindButton(ID_EXECUTE), nullptr);

    // The caption comes from the connection, not from whoever opened it.
    EXPECT_EQ(U8(CString(window->windowTitle().toStdU16String().c_str())), U8(query.GetWindowCaption()));
    EXPECT_EQ(U8(window->GetConnectionCaption()), U8(query.GetConnectionCaption()));
    EXPECT_TRUE(window->CanSaveInSession());

    // Frame commands sent to the child frame reach the query window.
    const CString text(u"SELECT 1;");
    // SendMessage returns only after the message has been handled, so the pointer to the local
    // text stays valid for as long as the receiver needs it, and the new script can be counted at
    // once.
    SendMessage(window->GetHwnd(), WM_FRAME_COMMAND, kChildFrameCodeNewScript,
                reinterpret_cast<LPARAM>(text.GetString()));
    EXPECT_EQ(query.GetScriptCount(), 2);

    // Menu and toolbar commands reach the active query window.
    CMainFrame* main_frame = app.GetMainFrame();
    // The registry's command goes to the active window, so the window is made active before the
    // command is executed.
    main_frame->GetMdiArea().setActiveSubWindow(window);
    EXPECT_TRUE(main_frame->GetCommandRegistry().Execute(ID_NEW_FILE));
    EXPECT_EQ(query.GetScriptCount(), 3);
    // Checked on its own first, since two null pointers would pass the comparison below. The
    // toolbar button must carry the registry's own action, not a second one with the same id.
    EXPECT_NE(query.GetToolBar().FindButton(ID_NEW_FILE)->defaultAction(), nullptr);
    EXPECT_EQ(query.GetToolBar().FindButton(ID_NEW_FILE)->defaultAction(),
              main_frame->GetCommandRegistry().FindAction(ID_NEW_FILE));

    // The session part: the base's directory, the splitter and the scripts.
    SXMLParser parser;
    SXMLNodeRef root = parser.GetRoot(u"DOCUMENT");
    ASSERT_TRUE(window->SaveSessionState(root));
    EXPECT_FALSE(root.FindChild(kSessionScripts).IsNull());

    // Closing the window closes the document, which ends the worker.
    QPointer<CMDIChildBaseWnd> guard(window);
    window->close();
    // The window is deleted through a deferred delete, which processEvents does not deliver
    // without a running event loop, so it is sent explicitly here and after the other closes.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(app.GetTemplates().GetDocuments().empty());
    EXPECT_EQ(CountConnectionWorkers(), workers_before) << "the worker has ended";

    app.GetMainFrame()->close();
    app.ExitInstance();
}

// Leaving the program with a query window still open closes the window
// before its document, whose connection the window uses until it is gone.
TEST_F(QueryWindow, ExitWithAQueryWindowStillOpen) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    const int workers_before = CountConnectionWorkers();
    const std::u16string database = m_folder.Database("open_at_exit.db");
    QPointer<CMDIChildBaseWnd> window =
        app.OpenQueryWindow(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", true, false);
    ASSERT_FALSE(window.isNull());
    // Neither the window nor the main frame has been closed, and no events are processed
    // afterwards. ExitInstance has to destroy the window, empty the document list and end the
    // worker by itself before it returns.
    app.ExitInstance();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(app.GetTemplates().GetDocuments().empty());
    EXPECT_EQ(CountConnectionWorkers(), workers_before) << "the worker has ended";
}

TEST_F(QueryWindow, CloseConnectionClosesTheWindow) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    const std::u16string database = m_folder.Database("close.db");
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", true, false);
    ASSERT_NE(window, nullptr);
    QPointer<CMDIChildBaseWnd> guard(window);
    auto* child = dynamic_cast<CQueryChildWnd*>(window);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->GetQueryWindow().OnCommand(ID_CLOSE_CONNECTION));
    // The close is posted: the command finishes first.
    EXPECT_FALSE(guard.isNull());
    // Two steps are needed: this call delivers the posted close, and the next one carries out the
    // deletion that the close asked for.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(app.GetTemplates().GetDocuments().empty());
    app.GetMainFrame()->close();
    app.ExitInstance();
}

// The same window is closed twice with different answers to the question about saving. Cancel must
// keep both the window and its document, and No must let both go without saving.
TEST_F(QueryWindow, AModifiedScriptCanKeepTheWindowOpen) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    const std::u16string database = m_folder.Database("modified.db");
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", true, false);
    ASSERT_NE(window, nullptr);
    QPointer<CMDIChildBaseWnd> guard(window);
    CChildFrame& query = dynamic_cast<CQueryChildWnd*>(window)->GetQueryWindow();
    // The inserted text makes the script modified, which is why closing the window asks a question
    // at all.
    query.GetActiveScriptView()->InsertText(CString(u"SELECT 1;"), 0);
    int answer = IDCANCEL;
    // The hook answers message boxes for as long as it is in scope. It reads the answer by
    // reference, so the later change to IDNO applies without a new hook.
    KMessageBoxHookScope boxes([&](const SMessageBoxRequest&) { return answer; });
    window->close();
    // Sent after the refused close as well: had a deletion been scheduled despite the cancel, it
    // would happen here and the next check would catch it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull()) << "cancel keeps the window";
    EXPECT_EQ(app.GetTemplates().GetDocuments().size(), 1u);
    answer = IDNO;
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(app.GetTemplates().GetDocuments().empty());
    app.GetMainFrame()->close();
    app.ExitInstance();
}

// A query window opened by a first connect takes three quarters of the MDI
// area, and its minimum holds more than its toolbar. Statements it runs and
// the rows it shows reach the usage counters the application writes at exit.
TEST_F(QueryWindow, OpensAtItsDefaultSizeAndCountsItsStatements) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* main_frame = app.GetMainFrame();
    // The default size is taken from the MDI area, so the main frame needs its final size and
    // layout before the window is opened.
    main_frame->resize(1280, 800);
    main_frame->show();
    QApplication::processEvents();
    // The counters may start above zero, so the expectations below are differences from these two
    // values.
    const int queries_before = app.GetQueryCount();
    const int rows_before = app.GetRowCount();

    const std::u16string database = m_folder.Database("counted.db");
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", true, false);
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    // Multiplying first matters, as 3 / 4 alone would be 0 in integers. An area of 1000 by 600
    // gives a window of 750 by 450.
    EXPECT_EQ(window->size(), main_frame->GetMdiArea().viewport()->size() * 3 / 4);
    CChildFrame& query = dynamic_cast<CQueryChildWnd*>(window)->GetQueryWindow();
    EXPECT_GE(window->minimumSizeHint().height(), query.GetToolBar().height() + 100);

    // Two statements, the first with two rows and the second with one, which gives the 2 queries
    // and 3 rows expected below.
    query.GetActiveScriptView()->InsertText(CString(u"SELECT 1 UNION ALL SELECT 2;\nSELECT 3;"), INS_NO_UNDO);
    ASSERT_TRUE(query.OnCommand(ID_EXECUTE));
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The query runs on the connection's worker while this loop keeps handling events, at most 20
    // ms at a time. The limit of 30 seconds turns a query that never ends into a failed assertion
    // instead of a hanging test.
    while (query.IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(query.IsQueryRunning());
    EXPECT_EQ(app.GetQueryCount(), queries_before + 2);
    EXPECT_EQ(app.GetRowCount(), rows_before + 3);

    // Answers No to a question about saving the script, so that no message box can hold up the
    // close.
    KMessageBoxHookScope no_saving([](const SMessageBoxRequest&) { return IDNO; });
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main_frame->close();
    app.ExitInstance();
    // The settings are read only after ExitInstance, which is what writes the counters.
    EXPECT_EQ(ReadSetting(kSetupQueries), queries_before + 2);
    EXPECT_EQ(ReadSetting(kSetupRows), rows_before + 3);
}

// Connect as User goes through the login dialog with the window's server
// fixed but editable; the window comes back connected as the dialog left it.
TEST_F(QueryWindow, ConnectAsUserGoesThroughTheLoginDialog) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    const std::u16string database = m_folder.Database("as_user.db");
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", true, false);
    ASSERT_NE(window, nullptr);
    CChildFrame& query = dynamic_cast<CQueryChildWnd*>(window)->GetQueryWindow();
    std::vector<UINT> dialog_flags;
    std::vector<std::string> dialog_servers;
    // Takes the place of the login dialog: it records the flags and the server it was given, then
    // connects to the same database file. The worker is started as well, since the window needs a
    // connection it can go on working with.
    CTarvonDoc::SetLoginConnectForTesting(
        [&](KConnectionHandler& handler, DBMS_TYPE type, const char16_t* server, UINT flags, QWidget*) {
            dialog_flags.push_back(flags);
            dialog_servers.push_back(Utf16ToUtf8(server));
            return handler.Connect(type, server, database.c_str(), u"", u"", u"", /*start_thread=*/true, false);
        });
    // The window stays open without its connection, so the command that follows has to connect the
    // existing window again and not open another.
    ASSERT_TRUE(query.OnCommand(ID_DISCONNECT));
    ASSERT_TRUE(query.GetConnection().IsDisconnected());
    ASSERT_TRUE(query.OnCommand(ID_CONNECT_AS_USER));
    // Comparing whole vectors checks two things at once: the dialog was asked for exactly once,
    // and with both flags set.
    EXPECT_EQ(dialog_flags, std::vector<UINT>{LOGIN_FIXED | LOGIN_FIXED_EDITABLE});
    EXPECT_EQ(dialog_servers, std::vector<std::string>{"lite"});
    EXPECT_TRUE(query.GetConnection().IsIdle());
    EXPECT_FALSE(query.GetConnection().IsDisconnected());
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.GetMainFrame()->close();
    app.ExitInstance();
}

// Needs no application, only a registry. The factory can be installed only once the standard
// templates exist, so the first attempt on the empty registry returns false and the second
// succeeds.
TEST(QueryWindowFactory, AnotherDocumentKindGetsNoFrame) {
    KDocTemplateRegistry registry;
    EXPECT_FALSE(InstallQueryWindowFactory(registry, SProgramServices{}));
    registry.CreateStandardTemplates(/*commands=*/nullptr);
    ASSERT_TRUE(InstallQueryWindowFactory(registry, SProgramServices{}));
    CDocTemplate* editor = registry.FindDocTemplate(kTemplateEditor);
    CDocBase plain;
    // The plain base document is not the kind that holds a connection, so the factory returns null
    // and makes no window for it.
    EXPECT_EQ(editor->CreateNewFrame(plain, nullptr), nullptr);
}

} // namespace
