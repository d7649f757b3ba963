// Sessions and the command line through whole starts and exits of the
// program: a PostgreSQL and a SQLite query window saved to a named session
// and brought back at the next start with everything the user arranged; the
// recent-session list on the Load Session arrow; and the server command line
// that connects, loads a script and runs it with nobody at the keys.

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dbaccess/dbms_info.h"
#include "foundation/gui/file_dialog.h"
#include "framework/new_toolbar.h"
#include "framework/split_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/registered_servers.h"
#include "shell/session_files.h"
#include "shell/splash_wnd.h"
#include "tests/program/login_drive.h"
#include "tests/program/shell_command.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/history_wnd.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"

namespace {

// A file the program wrote, as UTF-8 (it writes UTF-16 with a byte-order
// mark, or UTF-8).
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream stream;
    stream << in.rdbuf();
    const std::string bytes = stream.str();
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2)
            .toStdString();
    }
    return bytes;
}

class SessionCommandLineProgram : public CProgramTest {
protected:
    // Runs the command with the session file dialog answering `path`.
    bool RunWithSessionFile(UINT id, const std::string& path) {
        KFileDialog::SetExecHookForTesting([&path](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
        const bool ran = RunCommand(id);
        KFileDialog::SetExecHookForTesting(nullptr);
        return ran;
    }

    // The main window's own title, without the maximised child's caption
    // that the MDI area adds in brackets.
    std::string Title() {
        const std::string title = Frame().windowTitle().toStdString();
        return title.substr(0, title.find(" - ["));
    }

    std::vector<CQueryChildWnd*> QueryWindows() {
        std::vector<CQueryChildWnd*> windows;
        for (QMdiSubWindow* sub : Frame().GetMdiArea().subWindowList(QMdiArea::CreationOrder)) {
            if (auto* child = dynamic_cast<CQueryChildWnd*>(sub)) {
                windows.push_back(child);
            }
        }
        return windows;
    }

    CQueryChildWnd* WindowOfType(DBMS_TYPE type) {
        for (CQueryChildWnd* child : QueryWindows()) {
            if (child->GetQueryWindow().GetConnection().GetDbmsType() == type) {
                return child;
            }
        }
        return nullptr;
    }

    static std::string ScriptOf(CQueryChildWnd& child) {
        CTextBuffer& buffer = *child.GetQueryWindow().GetActiveScriptView()->GetTextBuffer();
        std::string text;
        for (int line = 0; line < buffer.GetLineCount(); ++line) {
            text += (line > 0 ? "\n" : "") + U8(buffer.GetLineText(line));
        }
        return text;
    }

    // The entries the Load Session arrow shows, by command id.
    std::vector<std::pair<UINT, std::string>> RecentSessionEntries() {
        std::vector<std::pair<UINT, std::string>> entries;
        KNewToolButton* button = Frame().GetToolBar()->FindButton(ID_LOAD_SESSION);
        if (button == nullptr) {
            ADD_FAILURE() << "no Load Session button";
            return entries;
        }
        QTimer reader;
        reader.setInterval(10);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                return;
            }
            reader.stop();
            for (QAction* action : popup->actions()) {
                const UINT id = Frame().GetCommandRegistry().FindCommandId(action);
                entries.emplace_back(action->isEnabled() ? id : 0, action->text().toStdString());
            }
            popup->close();
        });
        reader.start();
        const QPoint arrow = button->ArrowRect().center();
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, arrow);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, arrow);
        Pump();
        return entries;
    }
};

// The Load Session arrow lists the sessions saved and loaded, the last one
// first, and choosing one closes the session that is open and loads it; the
// list is there again at the next start.
TEST_F(SessionCommandLineProgram, RecentSessionsOnTheLoadSessionArrowOpenTheirSession) {
    std::vector<std::pair<UINT, std::string>> entries = RecentSessionEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, 0u) << "an empty list shows the disabled placeholder";
    EXPECT_EQ(entries[0].second, "No Session");

    const std::string first = m_sandbox.DocumentsDir() + "/R&D.state";
    const std::string second = m_sandbox.DocumentsDir() + "/Second.state";
    ASSERT_TRUE(RunWithSessionFile(ID_SAVE_SESSION, first));
    SetScriptText(CString(u"SELECT 'second session';"));
    ASSERT_TRUE(RunWithSessionFile(ID_SAVE_SESSION, second));
    EXPECT_EQ(Title(), "Tarvon - Second");

    entries = RecentSessionEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(UINT(ID_RECENT_SESSION_FIRST), "01. " + second));
    EXPECT_EQ(entries[1].second, "02. " + m_sandbox.DocumentsDir() + "/R&&D.state") << "'&' is no mnemonic";

    // The first session: its own script comes back.
    ASSERT_TRUE(RunCommand(entries[1].first));
    EXPECT_EQ(Title(), "Tarvon - R&D");
    ASSERT_EQ(QueryWindows().size(), 1u);
    EXPECT_NE(ScriptOf(*QueryWindows()[0]), "SELECT 'second session';");
    entries = RecentSessionEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].second, "01. " + m_sandbox.DocumentsDir() + "/R&&D.state") << "the one loaded goes first";

    ASSERT_TRUE(ExitProgram());
    StartProgram();
    EXPECT_EQ(Title(), "Tarvon - R&D") << "the last session comes back";
    ASSERT_EQ(App().GetRecentSessions().GetSize(), 2);
    EXPECT_EQ(U8(App().GetRecentSessions().GetPath(1)), second);
    EXPECT_TRUE(m_boxes.empty());
}

// A -S line with a -T that names no DBMS type opens nothing of its own: the
// start goes on to the last session.
TEST_F(SessionCommandLineProgram, ServerLineWithUnknownTypeFallsThroughToTheSession) {
    ASSERT_TRUE(ExitProgram());
    m_start_args = {"-S", "somewhere", "-T", "NoSuchServer"};
    StartProgram();
    ASSERT_EQ(QueryWindows().size(), 1u) << "the session's window, and no other";
    EXPECT_EQ(QueryWindows()[0]->GetQueryWindow().GetConnection().GetDbmsType(), DBMS_SQLITE);
    EXPECT_EQ(std::u16string(App().GetFrameClassName()), u"TarvonMDIFrameCmd");
    ASSERT_EQ(m_boxes.size(), 1u) << "the unknown type is not reported";
    const std::string box = U8(m_boxes[0]);
    for (const char* named : {"NoSuchServer", "PostgreSQL", "SQLite", "Cache", "Kdb"}) {
        EXPECT_NE(box.find(named), std::string::npos) << named << " is not named in: " << box;
    }
}

// A SQLite file named where a source name goes, on the command line
// (-T SQLite -S file) or in the login dialog's DSN with File empty, is the
// database the window works on: the window's server is that file, no login
// dialog is asked, and a table made there is in the file.
TEST_F(SessionCommandLineProgram, SqliteFileNamedAsTheSourceIsTheFileWorkedOn) {
    bool login_asked = false;
    const auto refuse_login = [&login_asked](KConnectionHandler&, DBMS_TYPE, const char16_t*, UINT, QWidget*) {
        login_asked = true;
        return false;
    };
    struct SRestoreLogin {
        ~SRestoreLogin() {
            CTarvonDoc::SetLoginConnectForTesting(nullptr);
        }
    } restore_login;
    struct SCase {
        const char* name;
        bool command_line;
    };
    const SCase kCases[] = {{"command_line", true}, {"login_dsn", false}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string file = m_sandbox.DocumentsDir() + "/" + c.name + ".db";
        std::ofstream(file, std::ios::binary).flush();
        const std::string table = std::string("made_by_") + c.name;
        if (c.command_line) {
            CTarvonDoc::SetLoginConnectForTesting(refuse_login);
            ASSERT_TRUE(ExitProgram());
            m_start_args = {"-T", "SQLite", "-S", file};
            StartProgram();
            m_start_args.clear();
            EXPECT_FALSE(login_asked) << "the command line's server was not understood";
        } else {
            CTarvonDoc::SetLoginConnectForTesting(nullptr);
            // The path in DSN, and File emptied of what the last SQLite
            // server left in it.
            WhenLoginShown([file](CLogin& login) {
                auto* types = dynamic_cast<CComboColumnBox*>(login.Control(IDC_LOGIN_DBMS_TYPE));
                ASSERT_NE(types, nullptr);
                for (int index = 0; index < types->count(); ++index) {
                    if (types->GetItemData(index) == DBMS_SQLITE) {
                        types->setCurrentIndex(index);
                        emit types->activated(index);
                    }
                }
                dynamic_cast<QComboBox*>(login.Control(IDC_LOGIN_SERVER))->setEditText(QString::fromStdString(file));
                dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_DATABASE))->clear();
            });
            ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
            Pump();
        }
        ASSERT_NE(ActiveChild(), nullptr);
        const KConnectionHandler& connection = Query().GetConnection();
        ASSERT_EQ(connection.GetDbmsType(), DBMS_SQLITE);
        EXPECT_EQ(U8(connection.GetServer()), file);
        ASSERT_TRUE(connection.IsIdle()) << "not connected";
        ASSERT_TRUE(RunScript("CREATE TABLE " + table + " (x INTEGER);\nINSERT INTO " + table + " VALUES (7);"));
        // SQLite keeps a table's statement as written in the file.
        EXPECT_NE(ReadText(file).find("CREATE TABLE " + table), std::string::npos) << "the table is not in " << file;
    }
}

// An instance of a server's command line keeps no session, so closing it
// asks about its untitled modified script as an ordinary close does: Cancel
// keeps the program open with the text, Yes writes it to the file chosen, No
// closes without it.
TEST_F(SessionCommandLineProgram, ServerLineInstanceAsksForItsUntitledScriptsAtClose) {
    const std::string saved = m_sandbox.DocumentsDir() + "/kept.sql";
    struct SCase {
        const char* name;
        int answer;
        bool closes;
        bool written;
    };
    const SCase kCases[] = {
        {"cancel", IDCANCEL, false, false},
        {"yes", IDYES, true, true},
        {"no", IDNO, true, false},
    };
    const std::string demo = m_sandbox.ProgramDir() + "/demo.db";
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(saved);
        m_box_answer = IDNO;
        ASSERT_TRUE(ExitProgram());
        m_start_args = {"-T", "SQLite", "-S", demo};
        StartProgram();
        ASSERT_EQ(QueryWindows().size(), 1u);
        ASSERT_EQ(std::u16string(App().GetFrameClassName()), u"TarvonMDIFrameCmd");
        FocusScript();
        SetScriptText(CString(u"SELECT 'typed in the -S instance';"));
        ASSERT_TRUE(Script().GetTextBuffer()->GetFilePath().IsEmpty());
        m_boxes.clear();
        m_box_answer = c.answer;
        KFileDialog::SetExecHookForTesting([&saved](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(saved));
            return static_cast<int>(QDialog::Accepted);
        });
        const bool closed = ExitProgram();
        KFileDialog::SetExecHookForTesting(nullptr);
        EXPECT_EQ(closed, c.closes);
        ASSERT_EQ(m_boxes.size(), 1u) << "the close asks once";
        EXPECT_NE(U8(m_boxes[0]).find("has changed"), std::string::npos) << U8(m_boxes[0]);
        EXPECT_EQ(std::filesystem::exists(saved), c.written);
        if (c.written) {
            EXPECT_EQ(ReadText(saved), "SELECT 'typed in the -S instance';");
        }
        if (!closed) {
            EXPECT_EQ(ScriptOf(*QueryWindows()[0]), "SELECT 'typed in the -S instance';");
        }
        m_start_args.clear();
        if (closed) {
            StartProgram();
        }
    }
}

// A server that takes connections and never says a word: the kernel
// completes each connect on its listening socket, and nothing answers.
class KSilentServer {
public:
    KSilentServer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_socket, kBacklog) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~KSilentServer() {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    KSilentServer(const KSilentServer&) = delete;
    KSilentServer& operator=(const KSilentServer&) = delete;
    int Port() const {
        return m_port;
    }

private:
    static constexpr int kBacklog = 4;
    int m_socket = -1;
    int m_port = 0;
};

// A connect from the command line to a server that does not answer: while
// it waits, its Cancel panel stands over the main window and the start-up
// splash is not over it; Cancel ends the wait, and the box that says so is
// not under the splash either.
TEST_F(SessionCommandLineProgram, CommandLineConnectWaitIsNeverUnderTheSplash) {
    constexpr int kWatchMs = 10;
    const auto visible_splash = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (dynamic_cast<CSplashWnd*>(top) != nullptr && top->isVisible()) {
                return true;
            }
        }
        return false;
    };
    CTarvonDoc::SetLoginConnectForTesting(
        [](KConnectionHandler&, DBMS_TYPE, const char16_t*, UINT, QWidget*) { return false; });
    struct SRestoreLogin {
        ~SRestoreLogin() {
            CTarvonDoc::SetLoginConnectForTesting(nullptr);
        }
    } restore_login;
    KSilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    ASSERT_TRUE(ExitProgram());

    struct SSeen {
        bool panel = false;
        bool splash_over_panel = false;
        bool panel_over_frame = false;
    } seen;
    QTimer watch;
    watch.setInterval(kWatchMs);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QPushButton* cancel = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("ServerWaitPanel") && top->isVisible()) {
                cancel = top->findChild<QPushButton*>(QStringLiteral("ServerWaitStop"));
            }
        }
        if (cancel == nullptr) {
            return;
        }
        watch.stop();
        seen.panel = true;
        seen.splash_over_panel = visible_splash();
        QWidget* panel = cancel->window();
        const CMainFrame* frame = App().GetMainFrame();
        seen.panel_over_frame = frame != nullptr && frame->frameGeometry().contains(panel->geometry().center());
        QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          cancel->mapTo(panel, cancel->rect().center()));
    });
    watch.start();
    m_boxes.clear();
    m_start_args = {"-T", "PostgreSQL", "-S", "127.0.0.1:" + std::to_string(silent.Port()), "-U", "u", "-D",
                    "d",  "-P",         "p"};
    StartProgram();
    m_start_args.clear();
    watch.stop();
    EXPECT_TRUE(seen.panel) << "the connect did not show that it waits";
    EXPECT_FALSE(seen.splash_over_panel);
    EXPECT_TRUE(seen.panel_over_frame) << "the panel is not over the main window";
    EXPECT_FALSE(visible_splash()) << "the splash stays after the connect was cancelled";
}

class SessionCommandLineProgramPg : public SessionCommandLineProgram {
protected:
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_pg);
        SessionCommandLineProgram::SetUp();
    }
    CString PgServer() const {
        return CString(Utf8ToUtf16(m_pg.host + ":" + std::to_string(m_pg.port)).c_str());
    }
    // What psql answers to a query on the test database, unaligned and
    // without headings.
    std::string AskPg(const std::string& sql) const {
        std::string output;
        EXPECT_TRUE(RunShell("env PGPASSWORD=" + ShellWord(m_pg.password) + " " + ShellWord(m_pg.client) +
                                 " -X -A -t -h " + ShellWord(m_pg.host) + " -p " + std::to_string(m_pg.port) + " -U " +
                                 ShellWord(m_pg.user) + " -d " + ShellWord(m_pg.database) + " -c " + ShellWord(sql),
                             output))
            << output;
        return output;
    }
    SServerEnv m_pg;
};

// `tarvon -T PostgreSQL -S host:port -D db -U user -P password -Q s.sql -R`
// connects, loads the script, runs it and shows its rows with nobody at the
// keys; what ran is in the history file the exit writes. An instance of a
// server's command line keeps no session.
TEST_F(SessionCommandLineProgramPg, ServerLineConnectsLoadsAndRunsTheScript) {
    const std::string script = m_sandbox.DocumentsDir() + "/s.sql";
    std::ofstream(script, std::ios::binary) << "SELECT 'run from the command line' AS marker, 42 AS answer;\n";
    ASSERT_TRUE(ExitProgram());
    const std::string session = U8(BuildConfigFilePath(kDefaultSessionFileName));
    const std::string session_before = ReadText(session);

    m_start_args = {"-T",      "PostgreSQL", "-S",          U8(PgServer()), "-D",   m_pg.database, "-U",
                    m_pg.user, "-P",         m_pg.password, "-Q",           script, "-R"};
    StartProgram();
    ASSERT_NE(ActiveChild(), nullptr);
    EXPECT_EQ(Query().GetConnection().GetDbmsType(), DBMS_POSTGRESQL);
    EXPECT_EQ(QueryWindows().size(), 1u) << "no session restored beside the line's window";
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ShownRows(), 1);
    EXPECT_EQ(U8(Script().GetTextBuffer()->GetFilePath()), script);
    ASSERT_TRUE(ExitProgram());

    const std::string history = ReadText(U8(BuildConfigFilePath(kHistoryFileName)));
    EXPECT_NE(history.find("run from the command line"), std::string::npos) << history;
    EXPECT_EQ(ReadText(session), session_before) << "the -S instance wrote the session";
}

// A script of mixed line ends (a literal holding CR LF in a file of LF) run
// from the command line: nobody is at the keys, so nothing waits on a box,
// and the literal reaches the server as the file holds it.
TEST_F(SessionCommandLineProgramPg, ServerLineRunsAScriptOfMixedLineEndsWithoutABox) {
    const std::string script = m_sandbox.DocumentsDir() + "/mixed.sql";
    std::ofstream(script, std::ios::binary)
        << "DROP TABLE IF EXISTS tw_cli_lines;\nCREATE TABLE tw_cli_lines (v text);\n"
           "INSERT INTO tw_cli_lines VALUES ('a\r\nb'), ('c\rd');\n";
    ASSERT_TRUE(ExitProgram());
    m_boxes.clear();
    m_start_args = {"-T",      "PostgreSQL", "-S",          U8(PgServer()), "-D",   m_pg.database, "-U",
                    m_pg.user, "-P",         m_pg.password, "-Q",           script, "-R"};
    StartProgram();
    ASSERT_NE(ActiveChild(), nullptr);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    EXPECT_EQ(AskPg("SELECT count(*) FROM tw_cli_lines WHERE v IN (E'a\\r\\nb', E'c\\rd')"), "2\n")
        << ::testing::PrintToString(Messages());
    AskPg("DROP TABLE tw_cli_lines");
    m_start_args.clear();
}

// A script holding a byte that is no UTF-8 run from the command line: the
// run is refused with the line named, and nothing waits on a box.
TEST_F(SessionCommandLineProgramPg, ServerLineRefusesAScriptOfRawBytesWithoutABox) {
    const std::string script = m_sandbox.DocumentsDir() + "/raw.sql";
    std::ofstream(script, std::ios::binary) << "/*!40101 SET NAMES utf8mb4 */;\nCREATE TABLE tw_cli_raw (v text);\n"
                                               "INSERT INTO tw_cli_raw VALUES ('\xFF');\n";
    ASSERT_TRUE(ExitProgram());
    m_boxes.clear();
    m_start_args = {"-T",      "PostgreSQL", "-S",          U8(PgServer()), "-D",   m_pg.database, "-U",
                    m_pg.user, "-P",         m_pg.password, "-Q",           script, "-R"};
    StartProgram();
    ASSERT_NE(ActiveChild(), nullptr);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    const std::vector<std::string> messages = Messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
        return text.starts_with("Line 3 holds bytes");
    })) << ::testing::PrintToString(messages);
    EXPECT_EQ(AskPg("SELECT to_regclass('tw_cli_raw') IS NULL"), "t\n") << "nothing of the script ran";
    m_start_args.clear();
}

// Two query windows, on PostgreSQL and on SQLite, saved to a named session:
// the SQLite one with an untitled modified script, its caret, a custom
// filter and a placement of its own; the PostgreSQL one maximised and
// active with its objects pane hidden. The next start brings all of it
// back; a plan window open at the time is not written.
TEST_F(SessionCommandLineProgramPg, TwoServersWindowsComeBackAsTheyWere) {
    CQueryChildWnd* sqlite = ActiveChild();
    ASSERT_NE(sqlite, nullptr);
    SetScriptText(CString(u"SELECT 1;\nSELECT name FROM sqlite_master;"));
    Script().SetCaret(STextPos{4, 1}, /*notify=*/true);
    ASSERT_TRUE(Script().GetTextBuffer()->IsModified());
    ASSERT_TRUE(Script().GetTextBuffer()->GetFilePath().IsEmpty());
    CObjectListView* objects = Query().GetObjectList().GetView();
    ASSERT_NE(objects, nullptr);
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CCustomFilterDlg*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            dialog->findChildren<QLineEdit*>().value(0)->setText(QStringLiteral("demo%"));
            dialog->accept();
        }
    });
    objects->ApplyQuickFilter(ID_FILTER_CUSTOM);
    ASSERT_NE(objects->GetFolder(-1), nullptr);
    const int filtered_key = objects->GetFolder(-1)->key;
    ASSERT_EQ(objects->GetFolder(-1)->value, kFolderFilterCustom);
    sqlite->setGeometry(QRect(30, 40, 520, 360));
    Pump();
    const QRect sqlite_normal = sqlite->GetNormalGeometry();

    // Registered with its password, so that the session connects it again.
    SRegistration registration;
    registration.database = Utf8ToUtf16(m_pg.database).c_str();
    registration.user = Utf8ToUtf16(m_pg.user).c_str();
    registration.password = Utf8ToUtf16(m_pg.password).c_str();
    registration.remember_password = true;
    ASSERT_TRUE(WriteRegistration(DBMS_POSTGRESQL, PgServer(), BuildRegistrationValue(registration)));
    CMDIChildBaseWnd* opened =
        App().OpenQueryWindow(DBMS_POSTGRESQL, PgServer().GetString(), Utf8ToUtf16(m_pg.database).c_str(),
                              Utf8ToUtf16(m_pg.user).c_str(), Utf8ToUtf16(m_pg.password).c_str(), u"",
                              /*direct=*/true, /*production=*/false);
    auto* pg = dynamic_cast<CQueryChildWnd*>(opened);
    ASSERT_NE(pg, nullptr);
    Frame().GetMdiArea().setActiveSubWindow(pg);
    pg->GetQueryWindow().GetSplitter().ShowHideObjects();
    pg->showMaximized();
    Pump();
    ASSERT_NE(App().OpenNewDocument(kTemplateQueryPlan), nullptr);
    Frame().GetMdiArea().setActiveSubWindow(pg);
    Pump();

    const std::string path = m_sandbox.DocumentsDir() + "/Two Servers.state";
    ASSERT_TRUE(RunWithSessionFile(ID_SAVE_SESSION, path));
    EXPECT_EQ(Title(), "Tarvon - Two Servers");
    const std::string saved = ReadText(path);
    EXPECT_EQ(saved.find("QueryPlan"), std::string::npos) << "a plan window was written";
    ASSERT_TRUE(ExitProgram());

    StartProgram();
    EXPECT_EQ(Title(), "Tarvon - Two Servers");
    ASSERT_EQ(QueryWindows().size(), 2u);
    sqlite = WindowOfType(DBMS_SQLITE);
    pg = WindowOfType(DBMS_POSTGRESQL);
    ASSERT_NE(sqlite, nullptr);
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(ActiveChild(), pg);
    EXPECT_TRUE(pg->isMaximized());
    EXPECT_TRUE(pg->GetQueryWindow().GetConnection().IsIdle()) << "connected again";
    EXPECT_TRUE(pg->GetQueryWindow().GetSplitter().GetState().objects_hidden);
    EXPECT_EQ(ScriptOf(*sqlite), "SELECT 1;\nSELECT name FROM sqlite_master;");
    const STextPos caret = sqlite->GetQueryWindow().GetActiveScriptView()->GetCaret();
    EXPECT_EQ(caret.x, 4);
    EXPECT_EQ(caret.y, 1);
    EXPECT_EQ(sqlite->GetNormalGeometry(), sqlite_normal);
    CObjectListView* restored_objects = sqlite->GetQueryWindow().GetObjectList().GetView();
    ASSERT_NE(restored_objects, nullptr);
    const int folder = restored_objects->FindFolderIndex(filtered_key);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(restored_objects->GetFolder(folder)->value, kFolderFilterCustom);
}

} // namespace
