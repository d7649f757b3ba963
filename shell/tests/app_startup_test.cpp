// The application's start-up and shut-down, on the offscreen platform with a
// private settings store.

#include <QApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <sys/stat.h>

#include "app_test_support.h"
#include "dbaccess/dbms_info.h"
#include "foundation/default_settings.h"
#include "foundation/log.h"
#include "framework/new_toolbar.h"
#include "framework/status_bar.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_message_target.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/tarvon_app.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/utf_text.h"

namespace {} // namespace

using AppStartup = CAppTest;

// Runs a whole start and stop on an empty store. The pointer checks are ASSERTs because the lines
// after them dereference the result, while plain value checks are EXPECTs so that one failure
// still lets the others report.
TEST_F(AppStartup, EmptyStoreGetsTheDefaultsAndTheMainWindowShows) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());

    EXPECT_TRUE(std::filesystem::exists(m_folder.Native("config/settings.txt")));
    EXPECT_EQ(ReadSetting(kSetupVersion), kSettingsVersion);
    EXPECT_FALSE(ReadSetting(ForDbms(kDbmsOdbcDrivers, u"SQLite")).IsEmpty());
    EXPECT_EQ(app.GetRowLimits(), (std::vector<int>{10, 50, 100, 500}));
    EXPECT_EQ(app.GetIdleCloseMinutes(), kConnectionAutoCloseNever);

    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    ASSERT_NE(frame->menuWidget(), nullptr);
    EXPECT_TRUE(frame->menuWidget()->isVisible());
    // `menuWidget()` returns a plain QWidget, so the cast also proves that a real menu bar was
    // installed there.
    auto* menu_bar = qobject_cast<QMenuBar*>(frame->menuWidget());
    ASSERT_NE(menu_bar, nullptr);
    EXPECT_GT(menu_bar->actions().size(), 3);
    ASSERT_NE(frame->GetToolBar(), nullptr);
    EXPECT_TRUE(frame->GetToolBar()->isVisible());
    EXPECT_FALSE(frame->GetToolBar()->actions().isEmpty());
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_TRUE(frame->GetStatusBar()->isVisible());

    // The five templates, found by their exact key only.
    for (const char16_t* key : {u"Editor", u"Server", u"Results", u"DataC", u"QueryPlan"}) {
        EXPECT_NE(app.FindDocTemplate(key), nullptr) << U8(CString(key));
    }
    // The lookup is case-sensitive: "Editor" was found above, "editor" must not be.
    EXPECT_EQ(app.FindDocTemplate(u"editor"), nullptr);

    // The first connection was offered through the login dialog, which the
    // test cancelled: no window and no document.
    EXPECT_EQ(m_login_count, 1);
    EXPECT_TRUE(app.GetTemplates().GetDocuments().empty());

    // The start-up lines wait in the queue until drained into the log.
    app.DrainLogQueue();
    SDBDataSet& log = app.GetLogDataSet();
    // Guards the read of row 0 below, and asks for at least five start-up lines rather than a
    // single one.
    ASSERT_GT(log.GetRowCount(), 4);
    EXPECT_EQ(U8(CString(log.GetText(0, kLogColumnText))), "Tarvon Version 6.00 (UNICODE) ");

    // The frame is closed first and `ExitInstance` called after it, the order used throughout
    // these tests. Afterwards the application must no longer hand out the frame's pointer.
    frame->close();
    app.ExitInstance();
    EXPECT_EQ(app.GetMainFrame(), nullptr);
}

// Leaves the query window open on purpose, so that the shut-down itself has to close the document
// and end its worker thread.
TEST_F(AppStartup, ShutDownEndsEveryConnectionWorker) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    // The count covers the whole process, so the test compares with a baseline taken after the
    // start instead of expecting fixed numbers.
    const int workers_before = CountConnectionWorkers();

    const std::u16string database = m_folder.Database("shut_down.db");
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"", database.c_str(), u"", u"", u"",
                                                   /*direct=*/true, /*production=*/false);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(app.GetTemplates().GetDocuments().size(), 1u);
    // The connection is reached through the concrete document class; a document of another type
    // gives null and stops the test here.
    auto* document = dynamic_cast<CTarvonDoc*>(window->GetDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->GetConnection().IsIdle());
    EXPECT_EQ(CountConnectionWorkers(), workers_before + 1) << "the connection's worker runs";

    app.GetMainFrame()->close();
    app.ExitInstance();
    EXPECT_TRUE(app.GetTemplates().GetDocuments().empty());
    EXPECT_EQ(CountConnectionWorkers(), workers_before) << "the worker has ended";
}

// Closing the window alone must be enough to end the worker; the counts are therefore checked
// while the main frame is still open.
TEST_F(AppStartup, ClosingAQueryWindowStopsItsConnection) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    const int workers_before = CountConnectionWorkers();
    const std::u16string database = m_folder.Database("close.db");
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"", database.c_str(), u"", u"", u"", true, false);
    ASSERT_NE(window, nullptr);
    window->close();
    // Qt carries out `deleteLater` from an event loop, and none runs here. Sending the pending
    // DeferredDelete events by hand, for all receivers (nullptr), destroys what the close left for
    // later, so the checks below see the final state.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(app.GetTemplates().GetDocuments().empty());
    EXPECT_EQ(CountConnectionWorkers(), workers_before);
    app.GetMainFrame()->close();
    app.ExitInstance();
}

// SQLite can create a missing database file but not the folders above it, which makes the missing
// folder a dependable way to fail. A failed open must return null and leave no half-made document
// in the list.
TEST_F(AppStartup, AFailedConnectionOpensNoWindow) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    // A folder that does not exist cannot hold the database file.
    const std::u16string database = m_folder.Path("missing/folder/x.db");
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"", database.c_str(), u"", u"", u"", true, false);
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(app.GetTemplates().GetDocuments().empty());
    app.GetMainFrame()->close();
    app.ExitInstance();
}

TEST_F(AppStartup, LogSwitchRecreatesTheLogFileWithEveryMessage) {
    const std::string log_path = Utf16ToUtf8(std::u16string_view(CTarvonApp::GetLogFilePath().GetString()));
    // Gives the file content from before the run, so that the check below can tell recreating the
    // file from appending to it.
    WriteBytes(log_path, "an old run's line\r\n");
    // Writable arrays rather than string literals, because argv takes `char*`. They are declared
    // outside the inner block and so outlive the application that receives them.
    char switch_l[] = "-L";
    char* argv[] = {m_arg0, switch_l, nullptr};
    int argc = 2;
    {
        // The inner block destroys the application before the file is read, so whatever it writes
        // up to its end is there.
        CTarvonApp app(argc, argv);
        ASSERT_TRUE(app.InitInstance());
        KLog(kLogWarning) << u"after the start";
        app.GetMainFrame()->close();
        app.ExitInstance();
    }
    const std::string text = ReadBytes(log_path);
    std::filesystem::remove(log_path);
    EXPECT_EQ(text.find("an old run"), std::string::npos) << "the file is recreated at start";
    // The search starts at the ": " before the text, which leaves the front of the line open, and
    // ends at CR LF, so that nothing may follow the message.
    EXPECT_NE(text.find(": Tarvon Version 6.00 (UNICODE) \r\n"), std::string::npos) << "the start-up lines";
    EXPECT_NE(text.find(": after the start\r\n"), std::string::npos);
}

// The log file is for the user (and whoever they send it to): it is the
// owner's alone, and it lists no secret of the environment or of the command
// line. A -P value is blanked in the process's own arguments once read.
TEST_F(AppStartup, LogFileIsTheOwnersAloneAndListsNoSecret) {
    const std::string log_path = Utf16ToUtf8(std::u16string_view(CTarvonApp::GetLogFilePath().GetString()));
    struct SVariable {
        // `value` goes into the environment; `logged` is the complete text the log must show for
        // that variable.
        const char* name;
        const char* value;
        const char* logged; // the line's text after "  "
    };
    // The first three values give no hint of their own, so their names must decide. The next three
    // have harmless names and hide the password inside a URL, an ODBC string or a conninfo string,
    // where just that part is replaced. The braces around `S3cret;odbc` and the quotes around
    // `S3cret conninfo` check that a ";" or a blank inside the value does not end the masking
    // early. The last row must pass unchanged.
    const SVariable kVariables[] = {
        {"PGPASSWORD", "S3cret-pg", "PGPASSWORD=******"},
        {"tw_api_token", "S3cret-token", "tw_api_token=******"},
        {"TW_DB_PWD", "S3cret-pwd", "TW_DB_PWD=******"},
        {"TW_DATABASE_URL", "postgres://tarvon:S3cret-url@db:5432/x",
         "TW_DATABASE_URL=postgres://tarvon:******@db:5432/x"},
        {"TW_ODBC_TEXT", "DSN=sales;UID=tarvon;PWD={S3cret;odbc};", "TW_ODBC_TEXT=DSN=sales;UID=tarvon;PWD=******;"},
        {"TW_PG_CONNINFO", "host=db password='S3cret conninfo' user=tarvon",
         "TW_PG_CONNINFO=host=db password=****** user=tarvon"},
        {"TW_PLAIN_VALUE", "shown-as-it-is", "TW_PLAIN_VALUE=shown-as-it-is"},
    };
    // The variables have to be set before the application starts, as the start-up is what lists
    // them in the log.
    SScopedEnvironment environment;
    for (const SVariable& variable : kVariables) {
        environment.Set(variable.name, variable.value);
    }
    char switch_l[] = "-L";
    char switch_u[] = "-U";
    char user[] = "tarvon";
    char switch_p[] = "-P";
    char password[] = "S3cret-arg";
    char* argv[] = {m_arg0, switch_l, switch_u, user, switch_p, password, nullptr};
    int argc = 6;
    {
        CTarvonApp app(argc, argv);
        // Compares the full array, 10 characters and the closing NUL, with 11 NULs; comparing it
        // as a C string would stop at the first one. The check stands before `InitInstance`, so
        // the constructor must already have done the blanking.
        EXPECT_EQ(std::string(password, sizeof password), std::string(sizeof password, '\0'));
        EXPECT_EQ(std::string(user), "tarvon");
        ASSERT_TRUE(app.InitInstance());
        app.GetMainFrame()->close();
        app.ExitInstance();
    }
    struct stat status {};
    // The permissions are read while the file exists; it is removed before the checks, so a
    // failing one does not leave it behind.
    ASSERT_EQ(::stat(log_path.c_str(), &status), 0);
    const std::string text = ReadBytes(log_path);
    std::filesystem::remove(log_path);
    // The mask 0777 drops the file type bits from `st_mode`; 0600 is read and write for the owner
    // and nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // All the secrets above begin with "S3cret", the -P argument included, so one search covers
    // them.
    EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    for (const SVariable& variable : kVariables) {
        SCOPED_TRACE(variable.name);
        // ":   " is the colon and blank before a message plus the two blanks that indent a listed
        // variable.
        EXPECT_NE(text.find(std::string(":   ") + variable.logged + "\r\n"), std::string::npos);
    }
}

namespace {

// A window below the main frame that records the messages it receives.
class CRecordingWindow : public TMessageReceiver<QWidget> {
public:
    using TMessageReceiver<QWidget>::TMessageReceiver;
    // Keeps the code and `wParam` in order of arrival and answers 0 to whatever comes, without
    // passing it on.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) override {
        received.emplace_back(message, wParam);
        return 0;
    }
    std::vector<std::pair<UINT, WPARAM>> received;
};

} // namespace

TEST_F(AppStartup, ApplyOptionsRereadsAndTellsEveryWindow) {
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    // The second window is a child of the first, so the message must reach nested windows and not
    // just the frame's direct children. Their Qt parents own both, hence no delete here.
    auto* outer = new CRecordingWindow(app.GetMainFrame());
    auto* inner = new CRecordingWindow(outer);
    // Index 4 stands for one hour, so 60 minutes below proves that `ApplyOptions` read the store
    // again.
    WriteSetting(kServersConnectionAutoClose, 4);
    app.ApplyOptions(/*refresh_frame=*/false);
    EXPECT_EQ(app.GetIdleCloseMinutes(), 60);
    for (CRecordingWindow* window : {outer, inner}) {
        // Exactly one message: a window told twice fails as much as one not told. The ASSERT also
        // protects the access to element 0.
        ASSERT_EQ(window->received.size(), 1u);
        EXPECT_EQ(window->received[0], std::make_pair(WM_SETTINGS_CHANGED, WPARAM{0}));
    }
    app.GetMainFrame()->close();
    app.ExitInstance();
}
