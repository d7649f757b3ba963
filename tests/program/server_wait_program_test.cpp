// The window's own waits on a server that stops answering, met where a user
// meets them: the toolbar's database box switched on a MariaDB server that
// falls silent, and Script Create from the object list's context menu on a
// server whose column query takes its time. The window answers meanwhile and
// shows that it waits, Esc or the waiting window's Stop ends the wait with a
// message, the window keeps what it showed, and nothing typed during the wait
// lands anywhere, then or later. How long each wait held the window thread
// is printed for the record.
//
// The MariaDB server is shared with the tests that run meanwhile, and one of
// its sessions cannot be frozen alone (its sessions are threads of one
// process): the window reaches it through a relay on loopback that the test
// pauses, which silences the server for this window's connections only.

#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <QAbstractItemView>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "foundation/lang_text.h"
#include "framework/combo_column_box.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/server_wait.h"
#include "resources/resource_ids.h"
#include "tests/program/frozen_server.h"
#include "tests/program/shell_command.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

// A relay on loopback between the window and a server: it passes the bytes
// of each connection both ways, and while paused it passes nothing and takes
// no new connection (the kernel queues them), so that the server is silent
// for the connections made through it and for no one else. Its loop stops
// with the object.
class KPausableRelay {
public:
    KPausableRelay() = default;
    KPausableRelay(const KPausableRelay&) = delete;
    KPausableRelay& operator=(const KPausableRelay&) = delete;
    ~KPausableRelay() {
        m_ended.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    // Listens on a free loopback port and relays to the server's port.
    bool Start(int server_port) {
        m_server_port = server_port;
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, kBacklog) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    int Port() const {
        return m_port;
    }
    void Pause() {
        m_paused.store(true);
    }
    void Resume() {
        m_paused.store(false);
    }
    // The connections relayed now (one closed by either side is gone).
    int OpenConnections() const {
        return m_open.load();
    }

private:
    struct SLink {
        int client;
        int server;
    };

    static constexpr int kBacklog = 16;
    static constexpr int kSliceMs = 20;
    static constexpr std::size_t kBlockBytes = 16 * 1024;

    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    // Passes what one side sent to the other; false once either side is gone.
    static bool Pass(int from, int to) {
        char block[kBlockBytes];
        const ssize_t count = ::recv(from, block, sizeof block, 0);
        if (count <= 0) {
            return false;
        }
        for (ssize_t sent = 0; sent < count;) {
            const ssize_t written = ::send(to, block + sent, static_cast<std::size_t>(count - sent), MSG_NOSIGNAL);
            if (written <= 0) {
                return false;
            }
            sent += written;
        }
        return true;
    }
    void Accept(std::vector<SLink>& links) const {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(m_server_port);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0) {
                ::close(server);
            }
            return;
        }
        links.push_back({client, server});
    }
    void Run() {
        std::vector<SLink> links;
        while (!m_ended.load()) {
            if (m_paused.load()) {
                ::poll(nullptr, 0, kSliceMs);
                continue;
            }
            std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
            for (const SLink& link : links) {
                watched.push_back({link.client, POLLIN, 0});
                watched.push_back({link.server, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), kSliceMs) <= 0 || m_paused.load()) {
                continue;
            }
            std::vector<SLink> kept;
            for (std::size_t link_index = 0; link_index < links.size(); ++link_index) {
                const SLink link = links[link_index];
                const short from_client = watched[1 + 2 * link_index].revents;
                const short from_server = watched[2 + 2 * link_index].revents;
                const bool alive = (from_client == 0 || Pass(link.client, link.server)) &&
                                   (from_server == 0 || Pass(link.server, link.client));
                if (alive) {
                    kept.push_back(link);
                    continue;
                }
                ::close(link.client);
                ::close(link.server);
            }
            links = std::move(kept);
            if ((watched[0].revents & POLLIN) != 0) {
                Accept(links);
            }
            m_open.store(static_cast<int>(links.size()));
        }
        for (const SLink& link : links) {
            ::close(link.client);
            ::close(link.server);
        }
    }

    int m_server_port = 0;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_open{0};
    std::thread m_thread;
};

class KWaitStopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

void ReportWait(const char* step, double seconds) {
    std::printf("[server wait] %s returned control after %.3f s\n", step, seconds);
    std::fflush(stdout);
}

std::string LinesText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// How the user ends the wait.
enum class EWaitStop { kEscape, kStopButton };

// What the user saw of the wait once it showed.
struct SWaitSeen {
    bool panel = false;        // the waiting window with its Stop
    bool status = false;       // the status bar's text
    bool stop_enabled = false; // the toolbar's Stop command
    bool typed = false;        // the keys and the stop were given during the wait
    bool stopping = false;     // right after the stop, the wait says it stops the request
};

class CServerWaitProgramTest : public CObjectListProgramTest {
protected:
    static constexpr int kWatchMs = 20;

    // Once the window's wait shows, types into the waiting window as a user
    // would: a letter, a shortcut (Ctrl+F4 closes the script and asks to save
    // it) and then the stop, Esc or a click on the waiting window's Stop.
    void TypeIntoTheWaitAndStop(EWaitStop stop, SWaitSeen& seen) {
        auto* watch = new QTimer(&Frame());
        watch->setInterval(kWatchMs);
        QObject::connect(watch, &QTimer::timeout, [this, watch, stop, &seen] {
            QPushButton* stop_button = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QStringLiteral("ServerWaitPanel") && top->isVisible()) {
                    stop_button = top->findChild<QPushButton*>(QStringLiteral("ServerWaitStop"));
                }
            }
            if (stop_button == nullptr) {
                return;
            }
            watch->stop();
            watch->deleteLater();
            seen.panel = true;
            seen.status = Frame().statusBar()->currentMessage() == ToQString(CString(LangText(u"ServerWaiting")));
            seen.stop_enabled = Frame().GetCommandRegistry().QueryState(ID_CANCEL_QUERY).enabled;
            QTest::keyClick(Window(), Qt::Key_Z);
            QTest::keyClick(Window(), Qt::Key_F4, Qt::ControlModifier);
            if (stop == EWaitStop::kEscape) {
                QTest::keyClick(Window(), Qt::Key_Escape);
            } else {
                QWidget* panel = stop_button->window();
                QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  stop_button->mapTo(panel, stop_button->rect().center()));
            }
            seen.typed = true;
            seen.stopping =
                Frame().statusBar()->currentMessage() == ToQString(CString(LangText(u"ServerWaitStopping")));
        });
        watch->start();
    }
    void CheckWaitSeen(const SWaitSeen& seen) {
        EXPECT_TRUE(seen.panel) << "the window shows that it waits";
        EXPECT_TRUE(seen.status) << "the status bar says that the window waits";
        EXPECT_TRUE(seen.stop_enabled) << "Stop is enabled while the window waits";
        EXPECT_TRUE(seen.typed) << "the keys never reached the waiting window";
    }
    // Chooses `name` in the toolbar's database box: a click opens its list,
    // the arrow keys move to the entry and Return chooses it.
    void ChooseInDatabaseBox(const std::string& name) {
        CComboColumnBox* box = Query().GetDatabaseCombo();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled());
        const int wanted = box->findText(QString::fromStdString(name));
        ASSERT_GE(wanted, 0) << name << " is not listed";
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        Pump();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible()) << "the list did not open";
        QWindow* popup = list->window()->windowHandle();
        for (int step = 0; step < box->count() && list->currentIndex().row() != wanted; ++step) {
            QTest::keyClick(popup, list->currentIndex().row() < wanted ? Qt::Key_Down : Qt::Key_Up);
        }
        QTest::keyClick(popup, Qt::Key_Return);
        Pump();
    }

    // The first cell of the result grid's first row that starts with
    // `prefix`; empty when none does.
    std::string FirstCell(const std::string& prefix) {
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        for (int column = 0; data != nullptr && data->GetRowCount() > 0 && column < data->GetColumnCount(); ++column) {
            SCellFormat format;
            const char16_t* text = data->GetCellText(0, column, format);
            if (text != nullptr && U8(CString(text)).rfind(prefix, 0) == 0) {
                return U8(CString(text));
            }
        }
        return std::string();
    }
    // Runs the window thread's events until `done` holds; false when it
    // never does.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            Pump(kWatchMs);
        }
        return true;
    }
};

using ServerWaitPg = CServerWaitProgramTest;

class ServerWaitMariaDb : public CServerWaitProgramTest {
protected:
    void TearDown() override {
        // A test that failed with the relay paused must not leave the
        // program's exit waiting on it.
        m_relay.Resume();
        CServerWaitProgramTest::TearDown();
    }

    KPausableRelay m_relay;
};

// The database box switched while the server is silent: the switch waits,
// shows it, and takes the letters and the shortcut without acting on them;
// Esc asks the server to stop, and as the server does not answer that
// either, the wait is given up with a message. The box and the session keep
// the database they had. Once the server answers again the session goes on,
// and before anything more is sent the window shows the database the
// session is in (the server may have made the switch after all), saying so
// when it moved.
TEST_F(ServerWaitMariaDb, DatabaseBoxSwitchOnASilentServerTakesEsc) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_FALSE(mariadb.scratch_database.empty());
    ASSERT_TRUE(m_relay.Start(mariadb.port));
    const std::u16string server = Utf8ToUtf16("127.0.0.1:" + std::to_string(m_relay.Port()));
    CQueryChildWnd* window =
        OpenConnectedWindow(DBMS_MYSQL, server.c_str(), Utf8ToUtf16(mariadb.database).c_str(),
                            Utf8ToUtf16(mariadb.user).c_str(), Utf8ToUtf16(mariadb.password).c_str());
    ASSERT_NE(window, nullptr) << Boxes();
    KConnectionHandler& connection = Query().GetConnection();
    const std::string before = U8(connection.GetCurrentDatabase());
    ASSERT_EQ(before, mariadb.database);
    ASSERT_EQ(Query().GetDatabaseCombo()->currentText().toStdString(), before);
    SetScriptText(CString(u"SELECT 1"));
    FocusScript();
    m_boxes.clear();
    const int connections = m_relay.OpenConnections();

    m_relay.Pause();
    SWaitSeen seen;
    TypeIntoTheWaitAndStop(EWaitStop::kEscape, seen);
    {
        const KWaitStopwatch watch;
        ChooseInDatabaseBox(mariadb.scratch_database);
        ReportWait("Esc during a database switch", watch.Seconds());
    }
    CheckWaitSeen(seen);
    EXPECT_TRUE(seen.stopping) << "Esc is answered at once";
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_EQ(m_boxes.front(), LangText(u"ServerWaitGivenUp"));
    EXPECT_EQ(Query().GetDatabaseCombo()->currentText().toStdString(), before) << "the box keeps its selection";
    EXPECT_EQ(U8(connection.GetCurrentDatabase()), before);
    EXPECT_EQ(ScriptText(), "SELECT 1");
    EXPECT_TRUE(connection.IsBusy()) << "the server still holds the switch";

    // The server answers again: the held switch ends, the stop's own
    // connection goes, and nothing typed during the wait lands now.
    m_relay.Resume();
    ASSERT_TRUE(PumpUntil([&] { return !connection.IsBusy() && m_relay.OpenConnections() <= connections; }))
        << "the session never went on";
    EXPECT_EQ(ScriptText(), "SELECT 1");
    EXPECT_EQ(m_boxes.size(), 1u) << Boxes();
    // The box as the user sees it before the next statement, once the
    // window had its moment to look at the ended switch.
    ASSERT_TRUE(PumpUntil([&] {
        return Query().GetDatabaseCombo()->currentText().toStdString() == U8(connection.GetCurrentDatabase());
    }));
    Pump(kWatchMs * 20);
    const std::string shown = Query().GetDatabaseCombo()->currentText().toStdString();
    const std::vector<std::string> said = Messages();
    ASSERT_TRUE(RunScript(CString(u"SELECT DATABASE();")));
    const std::vector<std::string> messages = Messages();
    IGridData* data = Query().GetResults().GetGrid().GetDataSource();
    ASSERT_NE(data, nullptr) << LinesText(messages);
    ASSERT_EQ(data->GetRowCount(), 1) << LinesText(messages);
    SCellFormat format;
    const std::string session_database = U8(CString(data->GetCellText(0, 0, format)));
    EXPECT_EQ(shown, session_database) << "the box showed the database the next statement ran in";
    EXPECT_EQ(Query().GetDatabaseCombo()->currentText().toStdString(), session_database);
    EXPECT_EQ(U8(connection.GetCurrentDatabase()), session_database);
    const bool told = std::any_of(said.begin(), said.end(), [&session_database](const std::string& line) {
        return line.find("the session is in " + session_database + " now") != std::string::npos;
    });
    EXPECT_EQ(told, session_database != before) << "a switch made after the stop is said: " << LinesText(said);
}

// The schema box switched while the backend serving the window is frozen:
// as with MariaDB above, Esc gives the switch up with a message and the box
// keeps its schema; once the backend runs again, the window shows the
// schema the session is in before anything more is sent, saying so when it
// moved.
TEST_F(ServerWaitPg, SchemaBoxSwitchOnASilentServerTakesEscAndTheWindowFollowsTheSession) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    std::string output;
    const std::string psql = "env PGPASSWORD=" + ShellWord(pg.password) + " " + ShellWord(pg.client) + " -X -A -t -h " +
                             ShellWord(pg.host) + " -p " + std::to_string(pg.port) + " -U " + ShellWord(pg.user) +
                             " -d " + ShellWord(pg.database) + " -c ";
    ASSERT_TRUE(RunShell(psql + ShellWord("CREATE SCHEMA IF NOT EXISTS tw_wait_s2"), output)) << output;
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr) << Boxes();
    KConnectionHandler& connection = Query().GetConnection();
    ASSERT_TRUE(RunScript(CString(u"SELECT 'pid=' || pg_backend_pid()")));
    const std::string pid_text = FirstCell("pid=");
    ASSERT_FALSE(pid_text.empty());
    const pid_t pid = static_cast<pid_t>(std::atol(pid_text.c_str() + 4));
    const std::string before = U8(connection.GetCurrentDatabase());
    ASSERT_EQ(Query().GetDatabaseCombo()->currentText().toStdString(), before);
    SetScriptText(CString(u"SELECT 1"));
    FocusScript();
    m_boxes.clear();

    KFrozenBackends frozen;
    ASSERT_TRUE(frozen.Freeze(pid));
    SWaitSeen seen;
    TypeIntoTheWaitAndStop(EWaitStop::kEscape, seen);
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        ChooseInDatabaseBox("tw_wait_s2");
        EXPECT_FALSE(watchdog.Fired()) << "the switch ended only when the server was thawed";
    }
    CheckWaitSeen(seen);
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_EQ(m_boxes.front(), LangText(u"ServerWaitGivenUp"));
    EXPECT_EQ(Query().GetDatabaseCombo()->currentText().toStdString(), before) << "the box keeps its selection";

    frozen.ResumeAll();
    ASSERT_TRUE(PumpUntil([&] { return !connection.IsBusy(); })) << "the session never went on";
    ASSERT_TRUE(PumpUntil([&] {
        return Query().GetDatabaseCombo()->currentText().toStdString() == U8(connection.GetCurrentDatabase());
    }));
    Pump(kWatchMs * 20);
    const std::string shown = Query().GetDatabaseCombo()->currentText().toStdString();
    const std::vector<std::string> said = Messages();
    ASSERT_TRUE(RunScript(CString(u"SELECT 'schema=' || current_schema()")));
    const std::string session_schema = FirstCell("schema=").substr(std::string("schema=").size());
    EXPECT_EQ(shown, session_schema) << "the box showed the schema the next statement ran in";
    const bool told = std::any_of(said.begin(), said.end(), [&session_schema](const std::string& line) {
        return line.find("the session is in " + session_schema + " now") != std::string::npos;
    });
    EXPECT_EQ(told, session_schema != before) << "a switch made after the stop is said: " << LinesText(said);
}

class ServerWaitFakeServer : public CServerWaitProgramTest {
protected:
    // The fake SQL Server's catalog of a 2016 server (the SQL Server
    // program tests' fixture), `leading` ahead of its entries.
    static std::string FakeCatalog(const std::string& leading) {
        std::string root = TW_PREPARE_DEMO_SCRIPT;
        root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
        std::ifstream file(root + "tests/program/data/sqlserver_2016.fixture", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return leading + bytes.str();
    }

    KFakeServerOdbc m_odbc{TW_FAKE_SERVER_DRIVER};
};

// Script Create of a table whose column query the server holds on to (for an
// hour, unless cancelled): the window waits and shows it, takes the letters
// and the shortcut without acting on them, and the waiting window's Stop
// cancels the query on the server; a message says the query was cancelled,
// no script is written, the list keeps what it showed, and Script Create of
// another table works.
TEST_F(ServerWaitFakeServer, ScriptCreateOnADelayedColumnQueryTakesStop) {
    // The other table's defaults, keys and indexes: none.
    m_odbc.WriteFixture(FakeCatalog("regex ^SELECT c\\.name, t\\.name, c\\.system_type_id, c\\.max_length,.* "
                                    "OBJECT_ID\\(N'dbo\\.customers'\\) .*\nsleep 3600000\n\n"
                                    "prefix SELECT s.name, d.name, d.parent_object_id\nresult\ncolumn s sysname\n\n"
                                    "prefix SELECT i.name, ic.key_ordinal\nresult\ncolumn i sysname\n\n"
                                    "prefix SELECT name 'col_name', status 'Status'\nresult\ncolumn c sysname\n\n"));
    ASSERT_NE(OpenConnectedWindow(DBMS_SQL_SERVER, u"db.example", u"sales", u"sa", u"it's secret"), nullptr)
        << Boxes() << LinesText(m_odbc.LogLines());
    const std::vector<std::string> tables = ItemTexts(OBJ_TABLE);
    QTreeWidgetItem* customers = Item(OBJ_TABLE, "customers");
    ASSERT_NE(customers, nullptr) << LinesText(tables);
    SetScriptText(CString(u"SELECT 1"));
    FocusScript();
    m_boxes.clear();
    m_odbc.ClearLog();

    SWaitSeen seen;
    TypeIntoTheWaitAndStop(EWaitStop::kStopButton, seen);
    {
        const KWaitStopwatch watch;
        ASSERT_TRUE(ChooseOnItem(customers, ID_SCRIPT_CREATE));
        ReportWait("Stop during Script Create", watch.Seconds());
    }
    CheckWaitSeen(seen);
    EXPECT_FALSE(m_odbc.LogLines("cancel").empty()) << "the server was asked to stop the query";
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_THAT(U8(m_boxes.front()), ::testing::StartsWith(U8(LangText(u"QueryCancelled")))) << Boxes();
    EXPECT_EQ(ScriptText(), "SELECT 1") << "no script is written";
    EXPECT_EQ(ItemTexts(OBJ_TABLE), tables);
    EXPECT_FALSE(Query().GetConnection().IsBusy());

    // Nothing typed during the wait lands later, and the window goes on.
    Pump(kWatchMs);
    EXPECT_EQ(ScriptText(), "SELECT 1");
    m_boxes.clear();
    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(Item(OBJ_TABLE, "orders"), ID_SCRIPT_CREATE));
    EXPECT_THAT(ScriptText(), ::testing::HasSubstr("CREATE TABLE dbo.orders")) << LinesText(Messages());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

} // namespace
