// The running program against a SQL Server it meets through the scripted fake
// server driver (dbaccess/odbc/tests/fake_driver), registered by name in a
// private odbcinst.ini as the SQL Server type's driver list asks for it: a
// server entered in the login dialog's own fields, a script of GO batches run
// with F5, an error of a later batch naming its script line, a statement the
// server holds on to cancelled, and failed connects that leave the program
// usable (through the fake's scripted login failure, and through FreeTDS's
// driver refused by a loopback port where nothing listens), and a connect to
// a server that takes the connection and never answers, ended by the login
// dialog's Cancel or by the login timeout, and met without a dialog by a
// session restored at start and by a window opened from the command line.

#include "tests/support/program_fixture.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "framework/combo_column_box.h"
#include "grid/data_set_view.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/server_wait.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "tests/program/login_drive.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/utf_text.h"

namespace {

// The test's own entries after the session's first steps: a login, the
// dialect's catalog reads and the script's two batches.
constexpr const char* kSqlServerEntries = R"(login sa 'it''s secret'

# The dialect's catalog reads after the connect: a database without
# objects of its own, on a server with two databases.
prefix SELECT t.name, (SELECT t1.name FROM sales.sys.schemas t1
result
column name sysname
column Schema sysname
column type varchar(2)
column system int
column db nvarchar(128)
column object_id int
column create_date datetime
column parent_object_id int
column modify_date datetime

prefix SELECT t.name, s.name, RTRIM(t.type), 1, N'sales'
result
column name sysname
column Schema sysname
column type varchar(2)
column system int
column db nvarchar(128)
column object_id int
column create_date datetime
column parent_object_id int
column modify_date datetime

prefix SELECT t.name AS [Table], s.name AS [Owner]
result
column Table sysname
column Owner sysname
column Rows bigint
column 'Reserved KB' bigint
column Created datetime
column Modified datetime

prefix SELECT name 'Rule'
result
column Rule sysname
column Owner sysname
column Created datetime

prefix SELECT SCHEMA_NAME(T.uid) AS [Owner], T.name AS [Type]
result
column Owner sysname
column Type sysname
column 'Base type' sysname
column Length smallint
column Precision tinyint
column Scale tinyint
column Nulls varchar(8)

prefix SELECT name AS [Database], database_id AS [Id]
result
column Database sysname not null
column Id int not null
column Owner sysname
column Created datetime not null
column Compatibility tinyint not null
column Collation sysname
column State nvarchar(60)
row master 1 sa '2003-04-08 09:13:36.390' 130 SQL_Latin1_General_CP1_CI_AS ONLINE
row sales 5 sa '2019-05-06 10:00:00.000' 130 SQL_Latin1_General_CP1_CI_AS ONLINE

exact SELECT * FROM dbo.nothing
error 42S02 208 severity=16 state=1 line=2 Invalid object name 'dbo.nothing'.

exact WAITFOR DELAY '01:00:00'
sleep 3600000

exact SELECT 'first batch' AS greeting, 1 AS n
result
column greeting varchar(11) not null
column n int not null
row 'first batch' 1

exact SELECT name, note FROM dbo.people
result
column name nvarchar(40)
column note nvarchar(40)
row 'Grüße' NULL
row 'O''Brien' ''
row 'third' 'x'
)";

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class FakeServerProgram : public CProgramTest {
protected:
    static void LoginToSqlServer(const std::string& server, const std::string& database, const std::string& user,
                                 const std::string& password) {
        LoginWithFields(DBMS_SQL_SERVER, server, database, user, password);
    }
    // The main window active again after a modal dialog.
    void ActivateFrame() {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Pump();
    }
    std::string Boxes() {
        std::string text;
        for (const CString& box : m_boxes) {
            text += U8(box) + "\n";
        }
        return text;
    }

    // A query window of its own connected to the server, made the active
    // one; null when the connect failed.
    CQueryChildWnd* OpenSqlServerWindow(const char16_t* server, const char16_t* user, const char16_t* password) {
        return OpenConnectedWindow(DBMS_SQL_SERVER, server, u"sales", user, password);
    }
    // Login dialogs a failed connect may show are cancelled as they show,
    // so that no test waits on one.
    void CancelLoginDialogs() {
        m_login_closer.setInterval(20);
        QObject::connect(&m_login_closer, &QTimer::timeout, [this] {
            auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
            if (login != nullptr && !login->IsConnecting()) {
                ++m_logins_cancelled;
                login->reject();
            }
        });
        m_login_closer.start();
    }

    // What a SQL Server 2016 answers a query window of the database "sales".
    static std::string SqlServer2016() {
        return FakeSqlServerSession(kFakeSqlServer2016, "sales") + kSqlServerEntries;
    }

    KFakeServerOdbc m_odbc{TW_FAKE_SERVER_DRIVER};
    QTimer m_login_closer;
    int m_logins_cancelled = 0;
};

// A SQL Server entered in the login dialog's fields connects through the
// driver the type's list names, and F5 runs a script's GO batches one after
// the other: both reach the server and both results show.
TEST_F(FakeServerProgram, LoginDialogConnectsAndF5RunsGoBatches) {
    m_odbc.WriteFixture(SqlServer2016());
    QMdiSubWindow* demo = ActiveChild();
    LoginToSqlServer("db.example", "sales", "sa", "it's secret");
    ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
    ActivateFrame();
    ASSERT_NE(ActiveChild(), nullptr);
    ASSERT_NE(ActiveChild(), demo) << Boxes();
    auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetConnection().GetDbmsType(), DBMS_SQL_SERVER);
    ASSERT_TRUE(document->GetConnection().IsIdle()) << Boxes() << Join(m_odbc.LogLines());
    // The session's first steps reached the server.
    const std::vector<std::string> first_steps = m_odbc.LogLines("exec ");
    for (const char* step :
         {"exec SELECT @@version", "exec SELECT @@spid", "exec SELECT db_name ()", "exec SET ROWCOUNT 0"}) {
        EXPECT_NE(std::find(first_steps.begin(), first_steps.end(), step), first_steps.end()) << step << "\n"
                                                                                              << Join(first_steps);
    }
    EXPECT_EQ(U8(document->GetConnection().GetCurrentDatabase()), "sales");
    const std::vector<std::string> connects = m_odbc.LogLines("connect ");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].rfind("connect SERVER=db.example;DATABASE=sales;UID=sa;PWD=it's secret;APP=", 0), 0u)
        << connects[0];

    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"SELECT 'first batch' AS greeting, 1 AS n\nGO\n"
                                  u"SELECT name, note\n  FROM dbo.people\nGO\n")));
    const std::vector<std::string> executed = m_odbc.LogLines("exec ");
    EXPECT_NE(std::find(executed.begin(), executed.end(), "exec SELECT 'first batch' AS greeting, 1 AS n"),
              executed.end())
        << Join(executed);
    EXPECT_NE(std::find(executed.begin(), executed.end(), "exec SELECT name, note FROM dbo.people"), executed.end())
        << Join(executed);
    // The two results stacked in one grid, each with its own rows.
    auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
    ASSERT_NE(shown, nullptr) << Join(Messages());
    ASSERT_EQ(shown->GetResultSetCount(), 2) << Join(Messages());
    SDBDataSet& first = *shown->GetResultSet(0);
    ASSERT_EQ(first.GetRowCount(), 1);
    EXPECT_EQ(U8(first.GetColumnName(0)), "greeting");
    EXPECT_EQ(U8(first.GetValueText(0, 0)), "first batch");
    SDBDataSet& second = *shown->GetResultSet(1);
    ASSERT_EQ(second.GetRowCount(), 3);
    EXPECT_EQ(U8(second.GetValueText(0, 0)), "Grüße");
    EXPECT_TRUE(second.IsNull(0, 1));
    EXPECT_FALSE(second.IsNull(1, 1));
    EXPECT_EQ(U8(second.GetValueText(1, 0)), "O'Brien");
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// A reconnect the server refuses fails with the server's message and leaves
// the window and its script as they were; once the server lets it in again,
// the same window connects and runs.
TEST_F(FakeServerProgram, RefusedReconnectKeepsTheWindow) {
    m_odbc.WriteFixture(SqlServer2016());
    CQueryChildWnd* child = OpenSqlServerWindow(u"db.example", u"sa", u"it's secret");
    ASSERT_NE(child, nullptr) << Boxes();
    SetScriptText(CString(u"SELECT 'first batch' AS greeting, 1 AS n"));

    CancelLoginDialogs();
    m_odbc.WriteFixture(std::string("connect-error 08001 53 Named Pipes Provider: Could not open a connection to SQL "
                                    "Server [53].\n") +
                        SqlServer2016());
    m_boxes.clear();
    RunCommand(ID_CONNECT);
    ActivateFrame();
    EXPECT_EQ(ActiveChild(), child);
    std::string told = Boxes() + Join(Messages());
    EXPECT_THAT(told, ::testing::HasSubstr("Could not open a connection to SQL Server [53]")) << told;
    EXPECT_EQ(U8(Script().GetTextBuffer()->GetLineText(0)), "SELECT 'first batch' AS greeting, 1 AS n");

    m_odbc.WriteFixture(SqlServer2016());
    m_boxes.clear();
    RunCommand(ID_CONNECT);
    ActivateFrame();
    ASSERT_EQ(ActiveChild(), child);
    ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
    ASSERT_TRUE(RunScript(CString(u"SELECT 'first batch' AS greeting, 1 AS n")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// A statement the server holds on to is ended by the Cancel command (the
// driver's SQLCancel), and the window runs the next statement.
TEST_F(FakeServerProgram, CancelEndsAWaitingStatement) {
    m_odbc.WriteFixture(SqlServer2016());
    ASSERT_NE(OpenSqlServerWindow(u"db.example", u"sa", u"it's secret"), nullptr) << Boxes();
    FocusScript();
    SetScriptText(CString(u"WAITFOR DELAY '01:00:00'"));
    PressKey(Qt::Key_F5);
    while (m_odbc.LogLines("exec WAITFOR").empty()) {
        ASSERT_TRUE(Query().IsQueryRunning()) << Join(Messages()) << Boxes();
        Pump(10);
    }
    ASSERT_TRUE(RunCommand(ID_CANCEL_QUERY));
    ASSERT_TRUE(WaitForRunEnd()) << "the statement still runs";
    EXPECT_FALSE(m_odbc.LogLines("cancel").empty());
    EXPECT_THAT(Join(Messages()), ::testing::HasSubstr("Operation canceled")) << Join(Messages());

    ASSERT_TRUE(RunScript(CString(u"SELECT 'first batch' AS greeting, 1 AS n")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// A server error in the second batch names the script line it came from:
// the batch's own line the server gives, counted from where the batch starts.
TEST_F(FakeServerProgram, ErrorOfALaterBatchNamesItsScriptLine) {
    m_odbc.WriteFixture(SqlServer2016());
    ASSERT_NE(OpenSqlServerWindow(u"db.example", u"sa", u"it's secret"), nullptr) << Boxes();
    ASSERT_TRUE(
        RunScript(CString(u"SELECT 'first batch' AS greeting, 1 AS n\nGO\nSELECT *\n  FROM dbo.nothing\nGO\n")));
    CDBMessageView& view = Query().GetMessageView();
    SCellFormat format;
    int error_row = -1;
    for (int row = 0; row < view.GetRowCount(); ++row) {
        const char16_t* text = view.GetCellText(row, kMessageColumnText, format);
        if (text != nullptr && U8(text).find("Invalid object name 'dbo.nothing'") != std::string::npos) {
            error_row = row;
        }
    }
    ASSERT_GE(error_row, 0) << Join(Messages());
    EXPECT_THAT(U8(view.GetCellText(error_row, kMessageColumnText, format)),
                ::testing::HasSubstr("Error 208. SQLSTATE 42S02. Severity 16. MsgState 1. Line 2."));
    EXPECT_EQ(U8(view.GetCellText(error_row, kMessageColumnLine, format)), "4") << Join(Messages());
}

// A login the server refuses opens no window and says why; the program goes
// on with the window it had.
TEST_F(FakeServerProgram, RefusedLoginOpensNoWindow) {
    m_odbc.WriteFixture(SqlServer2016());
    QMdiSubWindow* demo = ActiveChild();
    CancelLoginDialogs();
    EXPECT_EQ(OpenSqlServerWindow(u"db.example", u"sa", u"wrong"), nullptr);
    ActivateFrame();
    EXPECT_THAT(Boxes(), ::testing::HasSubstr("Login failed for user 'sa'.")) << Boxes();
    EXPECT_EQ(ActiveChild(), demo);
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// FreeTDS's ODBC driver standing for the SQL Server driver: a server on a
// loopback port where nothing listens.
class FreeTdsProgram : public FakeServerProgram {
protected:
    void SetUp() override {
        if (access(TW_FREETDS_ODBC_DRIVER, R_OK) != 0) {
            GTEST_SKIP() << "FreeTDS's ODBC driver is not installed (package tdsodbc)";
        }
        // No timeouts of its own: the program's login timeout is the bound.
        m_freetds.Folder().Put("freetds.conf", "[global]\n");
        m_environment.Set("FREETDSCONF", m_freetds.Folder().Native("freetds.conf"));
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
        FakeServerProgram::SetUp();
    }
    void TearDown() override {
        CloseSocket();
        FakeServerProgram::TearDown();
    }

    // FreeTDS takes a port after a comma; "host:port" would dial its default port.
    std::u16string Server() const {
        return u"127.0.0.1," + U16(std::to_string(m_port));
    }
    // A connection waits on the socket that nothing accepts: the driver has
    // dialled and now waits for an answer that never comes.
    bool HasBeenDialled() const {
        pollfd waiting{m_socket, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }
    // Resets the connection the silent server holds, so that a connect given
    // up ends in its own time.
    void CloseSocket() {
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }
    static void ClickButton(CLogin& login, int id) {
        QWidget* button = login.Control(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(login.windowHandle(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          button->mapTo(&login, button->rect().center()));
    }
    // Runs `step` on the shown login dialog every few milliseconds until the
    // dialog closes; the steps run within the dialog's connect wait as well.
    void WatchLoginDialog(std::function<void(CLogin&)> step) {
        m_login_watch.setInterval(kWatchMs);
        QObject::connect(&m_login_watch, &QTimer::timeout, [step] {
            if (auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget())) {
                step(*login);
            }
        });
        m_login_watch.start();
    }

    // Registered after the fake, so that its odbcinst.ini is the one read.
    KFakeServerOdbc m_freetds{std::vector<SOdbcDriverEntry>{{"SQL Server", TW_FREETDS_ODBC_DRIVER}}};
    SScopedEnvironment m_environment;
    int m_socket = -1; // bound, never listening: a connect is refused; listening: a silent server
    int m_port = 0;
    QTimer m_login_watch;
    static constexpr int kWatchMs = 20;
    // Login timeouts in seconds: one the test never reaches, one it waits out.
    static constexpr int kTimeoutOnlyTheEndReaches = 3600;
    static constexpr int kShortTimeout = 1;
};

// The connect fails with the driver's message, shown once, twice the same
// way, and the program's own window runs on.
TEST_F(FreeTdsProgram, RefusedConnectOpensNoWindowAndTheProgramGoesOn) {
    QMdiSubWindow* demo = ActiveChild();
    CancelLoginDialogs();
    const std::u16string server = Server();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        m_boxes.clear();
        EXPECT_EQ(OpenSqlServerWindow(server.c_str(), u"sa", u"secret"), nullptr);
        ActivateFrame();
        EXPECT_EQ(m_boxes.size(), 1u) << Boxes();
        EXPECT_THAT(Boxes(), ::testing::HasSubstr("Unable to connect")) << Boxes();
        EXPECT_EQ(ActiveChild(), demo);
    }
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// Through the login dialog the refused connect is reported once, by the
// connection, not again by the dialog; the dialog stays for another try.
TEST_F(FreeTdsProgram, RefusedConnectInTheLoginDialogIsReportedOnce) {
    QMdiSubWindow* demo = ActiveChild();
    bool stayed = false;
    WatchLoginDialog([&](CLogin& login) {
        if (!login.IsConnecting() && !m_boxes.empty()) {
            stayed = true;
            ClickButton(login, IDCANCEL);
        }
    });
    LoginToSqlServer(U8(Server()), "sales", "sa", "secret");
    RunCommand(ID_NEW_CONNECTION);
    m_login_watch.stop();
    ActivateFrame();
    EXPECT_TRUE(stayed);
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_THAT(Boxes(), ::testing::HasSubstr("Unable to connect")) << Boxes();
    EXPECT_EQ(ActiveChild(), demo);
}

// A server that takes the connection and never answers, with a login
// timeout only the end of the test would reach: Cancel pressed while the
// dialog waits ends the connect, and the dialog stays, answering, for
// another try. No window opens and the program runs on.
TEST_F(FreeTdsProgram, CancelEndsAConnectToASilentServer) {
    ASSERT_EQ(::listen(m_socket, 1), 0);
    WriteSetting(kServersLoginTimeout, kTimeoutOnlyTheEndReaches);
    QMdiSubWindow* demo = ActiveChild();
    bool cancel_pressed = false;
    bool fields_open_again = false;
    WatchLoginDialog([&](CLogin& login) {
        if (!cancel_pressed) {
            if (login.IsConnecting() && HasBeenDialled()) {
                ClickButton(login, IDCANCEL);
                cancel_pressed = true;
            }
            return;
        }
        if (login.IsConnecting()) {
            return;
        }
        fields_open_again = login.Control(IDOK)->isEnabled() && login.Control(IDC_LOGIN_USER)->isEnabled();
        ClickButton(login, IDCANCEL);
    });
    LoginToSqlServer(U8(Server()), "sales", "sa", "secret");
    RunCommand(ID_NEW_CONNECTION);
    m_login_watch.stop();
    CloseSocket();
    ActivateFrame();
    EXPECT_TRUE(cancel_pressed);
    EXPECT_TRUE(fields_open_again);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(ActiveChild(), demo);
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// Left alone, the same connect ends at the login timeout with a message
// that says so (FreeTDS itself keeps waiting: the dialog gives it up), and
// the dialog stays for another try.
TEST_F(FreeTdsProgram, LoginTimeoutEndsAConnectToASilentServer) {
    ASSERT_EQ(::listen(m_socket, 1), 0);
    WriteSetting(kServersLoginTimeout, kShortTimeout);
    QMdiSubWindow* demo = ActiveChild();
    bool dialled = false;
    WatchLoginDialog([&](CLogin& login) {
        dialled = dialled || HasBeenDialled();
        if (!login.IsConnecting() && !m_boxes.empty()) {
            ClickButton(login, IDCANCEL);
        }
    });
    LoginToSqlServer(U8(Server()), "sales", "sa", "secret");
    RunCommand(ID_NEW_CONNECTION);
    m_login_watch.stop();
    CloseSocket();
    ActivateFrame();
    EXPECT_TRUE(dialled);
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_THAT(Boxes(), ::testing::HasSubstr("Login timeout expired")) << Boxes();
    EXPECT_EQ(ActiveChild(), demo);
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// A saved session with a window on a silent server (after the demo's, so
// the silent connect is the last wait of the start): the start gives the
// connect up at the login timeout and its grace, the window thread runs on
// while the server keeps it waiting, and the restore's message names the
// server. Its window stays, disconnected; the demo's runs scripts.
TEST_F(FreeTdsProgram, SessionOnASilentServerRestoresAtTheLoginTimeout) {
    ASSERT_EQ(::listen(m_socket, 1), 0);
    WriteSetting(kServersLoginTimeout, kShortTimeout);
    ASSERT_TRUE(ExitProgram());
    const std::string server = U8(Server());
    {
        std::ofstream session(m_sandbox.ProgramDir() + "/Tarvon Default SessionU.state", std::ios::trunc);
        session << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WORKSPACE><DOCUMENTS>"
                   "<DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" name=\"Demo\"/>"
                   "<SCRIPTS><SCRIPT name=\"Demo\"><TEXT>SELECT 1;</TEXT></SCRIPT></SCRIPTS>"
                   "<ACTIVE>0</ACTIVE></DOCUMENT>"
                   "<DOCUMENT type=\"Editor\"><CONNECTION type=\""
                << DBMS_SQL_SERVER << "\" name=\"" << server
                << "\" db=\"sales\"/><SCRIPTS><SCRIPT name=\"Kept\"><TEXT>SELECT 2;</TEXT></SCRIPT></SCRIPTS>"
                   "</DOCUMENT></DOCUMENTS></WORKSPACE>\n";
    }
    // The failures' box comes once every window is open: a tick before it
    // on a dialled server is one the silent connect's wait let run.
    int ticks_while_dialled = 0;
    QTimer watch;
    watch.setInterval(kWatchMs);
    QObject::connect(&watch, &QTimer::timeout, [&] { ticks_while_dialled += HasBeenDialled() && m_boxes.empty(); });
    watch.start();
    m_boxes.clear();
    StartProgram();
    watch.stop();
    CloseSocket();
    EXPECT_GT(ticks_while_dialled, 0) << "the window thread's timer never ran while the server held the start";
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_THAT(Boxes(), ::testing::HasSubstr("Login timeout expired: the server " + server + " did not answer"))
        << Boxes();
    bool silent_window_kept = false;
    for (QMdiSubWindow* sub_window : Frame().GetMdiArea().subWindowList()) {
        auto* child = dynamic_cast<CQueryChildWnd*>(sub_window);
        if (child != nullptr && U8(child->GetQueryWindow().GetConnection().GetServer()) == server) {
            silent_window_kept = child->GetQueryWindow().GetConnection().IsDisconnected();
        }
    }
    EXPECT_TRUE(silent_window_kept);
    ASSERT_NE(ActiveChild(), nullptr);
    EXPECT_EQ(U8(Query().GetConnection().GetServer()), "Demo");
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// A window opened without a dialog, as the command line's server opens one,
// on the silent server: no window, a message naming the server, and the
// program runs on.
TEST_F(FreeTdsProgram, DirectConnectToASilentServerEndsAtTheLoginTimeout) {
    ASSERT_EQ(::listen(m_socket, 1), 0);
    WriteSetting(kServersLoginTimeout, kShortTimeout);
    QMdiSubWindow* demo = ActiveChild();
    const std::u16string server = Server();
    EXPECT_EQ(OpenSqlServerWindow(server.c_str(), u"sa", u"secret"), nullptr);
    EXPECT_TRUE(HasBeenDialled());
    CloseSocket();
    ActivateFrame();
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_THAT(Boxes(), ::testing::HasSubstr("Login timeout expired: the server " + U8(server) + " did not answer"))
        << Boxes();
    EXPECT_EQ(ActiveChild(), demo);
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// The command line's connect (a window opened without a dialog) shows its
// wait after a moment as the login dialog shows its connect, with Cancel:
// Cancel ends it at once without a message, and what was typed meanwhile
// reaches nothing, then or later.
TEST_F(FreeTdsProgram, DirectConnectShowsItsWaitAndTakesCancel) {
    ASSERT_EQ(::listen(m_socket, 1), 0);
    WriteSetting(kServersLoginTimeout, kTimeoutOnlyTheEndReaches);
    QMdiSubWindow* demo = ActiveChild();
    SetScriptText(CString(u"SELECT 1;"));
    FocusScript();
    bool cancel_shown = false;
    QTimer::singleShot(kServerWaitShowAfterMs + 300, [&] {
        QTest::keyClick(Window(), Qt::Key_Q);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* cancel = top->findChild<QPushButton*>(QStringLiteral("ServerWaitStop"));
            if (cancel == nullptr || !top->isVisible()) {
                continue;
            }
            cancel_shown = cancel->text() == ToQString(TranslateCaption(u"Cancel"));
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              cancel->mapTo(top, cancel->rect().center()));
        }
    });
    const std::u16string server = Server();
    EXPECT_EQ(OpenSqlServerWindow(server.c_str(), u"sa", u"secret"), nullptr);
    EXPECT_TRUE(HasBeenDialled());
    CloseSocket();
    ActivateFrame();
    EXPECT_TRUE(cancel_shown) << "the wait shows a Cancel button";
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
    EXPECT_EQ(ActiveChild(), demo);
    EXPECT_EQ(ScriptText(), "SELECT 1;");
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

} // namespace
