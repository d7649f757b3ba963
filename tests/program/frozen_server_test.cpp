// Cancel, Stop, closing a query window and quitting while the server does
// not answer. The backend process that serves a query window's connection is
// frozen (SIGSTOP) during a long statement: for that connection the server
// is silent, as a hung server or a network that drops packets leaves it, and
// no other test's connection is touched. The window thread must go on all
// the same; how long each step held it is printed for the record.

#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/handler/connection_requests.h"
#include "foundation/lang_text.h"
#include "platform/core/text_convert.h"
#include "platform/gui/server_wait.h"
#include "resources/resource_ids.h"
#include "tests/program/object_list_drive.h"
#include "tests/program/shell_command.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"

#ifndef TW_PG_SERVER_SCRIPT
#error "TW_PG_SERVER_SCRIPT names tests/support/pg_server.sh; the test target defines it"
#endif

namespace {

// Resumes every process it froze when it goes, whatever the test did: the
// server is shared by every test of the run.
class KFrozenBackends {
public:
    KFrozenBackends() = default;
    KFrozenBackends(const KFrozenBackends&) = delete;
    KFrozenBackends& operator=(const KFrozenBackends&) = delete;
    ~KFrozenBackends() {
        ResumeAll();
    }
    void ResumeAll() {
        std::lock_guard lock(m_mutex);
        for (pid_t pid : m_pids) {
            kill(pid, SIGCONT);
        }
        m_pids.clear();
    }
    bool Freeze(pid_t pid) {
        std::lock_guard lock(m_mutex);
        if (pid <= 0 || kill(pid, SIGSTOP) != 0) {
            return false;
        }
        m_pids.push_back(pid);
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<pid_t> m_pids;
};

// The processes whose parent is `parent`.
std::vector<pid_t> ChildProcesses(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) {
            children.push_back(pid);
        }
    }
    closedir(proc);
    return children;
}

// A PostgreSQL of this test alone, started and stopped as the shared one is,
// in a folder of its own: freezing all of it stalls no other test.
class KPrivatePg {
public:
    explicit KPrivatePg(std::string dir) : m_dir(std::move(dir)) {
    }
    ~KPrivatePg() {
        if (!m_started) {
            return;
        }
        RunScript("stop");
        // The server may have kept its files in a folder of /tmp that its
        // service user can enter; the script names it.
        std::ifstream home_file(m_dir + "/home");
        std::string home;
        std::getline(home_file, home);
        if (!home.empty() && home != m_dir && home.rfind("/tmp/tarvon-pg-", 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    }
    ::testing::AssertionResult Start(SServerEnv& env) {
        if (!RunScript("start")) {
            return ::testing::AssertionFailure() << "pg_server.sh start failed";
        }
        m_started = true;
        std::string problem;
        if (ReadServerEnvFile(m_dir + "/server.env", env, problem) != EServerEnvStatus::kOk) {
            return ::testing::AssertionFailure() << problem;
        }
        std::ifstream in(m_dir + "/server.env");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("PID=", 0) == 0) {
                m_postmaster = static_cast<pid_t>(std::atol(line.c_str() + 4));
            }
        }
        if (m_postmaster <= 0) {
            return ::testing::AssertionFailure() << "no server pid in " << m_dir << "/server.env";
        }
        return ::testing::AssertionSuccess();
    }
    pid_t Postmaster() const {
        return m_postmaster;
    }

private:
    // The script's parent is this process (the shell execs it), which is
    // what --stop-with-parent watches.
    bool RunScript(const char* command) {
        std::string line = "bash " + ShellWord(TW_PG_SERVER_SCRIPT) + " " + command + " " + ShellWord(m_dir);
        if (std::string(command) == "start") {
            line += " --stop-with-parent";
        }
        std::string output;
        const bool ok = RunShell(line, output);
        if (!ok) {
            std::printf("%s", output.c_str());
        }
        return ok;
    }

    std::string m_dir;
    bool m_started = false;
    pid_t m_postmaster = 0;
};

// Thaws the frozen server after a long while should the window thread be
// stuck on it, so that a regression fails the test instead of hanging it.
class KThawWatchdog {
public:
    KThawWatchdog(KFrozenBackends& frozen, std::chrono::milliseconds after)
        : m_thread([this, &frozen, after] {
              std::unique_lock lock(m_mutex);
              if (!m_done_changed.wait_for(lock, after, [this] { return m_done; })) {
                  m_fired.store(true);
                  frozen.ResumeAll();
              }
          }) {
    }
    ~KThawWatchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_done_changed.notify_all();
        m_thread.join();
    }
    bool Fired() const {
        return m_fired.load();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done_changed;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

class KStopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

void Report(const char* step, double seconds) {
    std::printf("[frozen server] %s returned control after %.3f s\n", step, seconds);
    std::fflush(stdout);
}

} // namespace

class FrozenServerPg : public CObjectListProgramTest {
protected:
    // A new query window connected to the test server, made the active one.
    CQueryChildWnd* OpenPgWindow(const SServerEnv& pg) {
        const std::u16string server = Utf8ToUtf16(pg.host + ":" + std::to_string(pg.port));
        CMDIChildBaseWnd* opened = App().OpenQueryWindow(
            DBMS_POSTGRESQL, server.c_str(), Utf8ToUtf16(pg.database).c_str(), Utf8ToUtf16(pg.user).c_str(),
            Utf8ToUtf16(pg.password).c_str(), u"", /*direct=*/true, /*production=*/false);
        auto* child = dynamic_cast<CQueryChildWnd*>(opened);
        if (child != nullptr) {
            Frame().GetMdiArea().setActiveSubWindow(child);
            Pump();
        }
        return child;
    }

    static KConnectionHandler& Connection(CQueryChildWnd* child) {
        return dynamic_cast<CTarvonDoc*>(child->GetDocument())->GetConnection();
    }

    // Runs a statement in the active window as the Execute command does.
    bool Run(const char16_t* statement) {
        SetScriptText(statement);
        return RunCommand(ID_EXECUTE);
    }

    // The process id of the backend serving the active window's connection.
    pid_t BackendPid() {
        if (!Run(u"SELECT pg_backend_pid()") || !WaitForRunEnd()) {
            return 0;
        }
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        if (data == nullptr || data->GetRowCount() < 1) {
            return 0;
        }
        for (int column = 0; column < data->GetColumnCount(); ++column) {
            SCellFormat format;
            const char16_t* text = data->GetCellText(0, column, format);
            if (text == nullptr) {
                continue;
            }
            const long value = std::strtol(U8(CString(text)).c_str(), nullptr, 10);
            if (value > 0) {
                return static_cast<pid_t>(value);
            }
        }
        return 0;
    }

    // Starts pg_sleep(30) in the active window and waits until the server
    // runs it: a cancel that reaches the client before the statement does
    // is not sent to the server at all. The backend's process id.
    pid_t StartSleep(const SServerEnv& pg) {
        const pid_t pid = BackendPid();
        if (pid <= 0 || !Run(u"SELECT pg_sleep(30)") || !Query().IsQueryRunning()) {
            return 0;
        }
        const std::string question = "SELECT wait_event FROM pg_stat_activity WHERE pid = " + std::to_string(pid);
        const std::string client = "env PGPASSWORD=" + ShellWord(pg.password) + " " + ShellWord(pg.client) +
                                   " -X -A -t -h " + ShellWord(pg.host) + " -p " + std::to_string(pg.port) + " -U " +
                                   ShellWord(pg.user) + " -d " + ShellWord(pg.database) + " -c " + ShellWord(question);
        for (int tries = 0; tries < 300; ++tries) {
            std::string answer;
            if (RunShell(client, answer) && answer.rfind("PgSleep", 0) == 0) {
                return pid;
            }
            Pump(50);
        }
        return 0;
    }

    // Starts a long statement in the active window and freezes its backend.
    ::testing::AssertionResult StartFrozenStatement(const SServerEnv& pg, KFrozenBackends& frozen) {
        const pid_t pid = StartSleep(pg);
        if (pid <= 0) {
            return ::testing::AssertionFailure() << "pg_sleep(30) did not start";
        }
        if (!frozen.Freeze(pid)) {
            return ::testing::AssertionFailure() << "cannot stop backend " << pid;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(FrozenServerPg, CancelStopCloseAndExitNeverWaitOnASilentServer) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    // Cancel: the window goes on at once and says the cancel is pending.
    CQueryChildWnd* cancelled = OpenPgWindow(pg);
    ASSERT_NE(cancelled, nullptr) << U8(CString(m_boxes.empty() ? CString() : m_boxes.back()));
    ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    {
        const KStopwatch watch;
        EXPECT_TRUE(RunCommand(ID_CANCEL_QUERY));
        Report("Cancel", watch.Seconds());
    }
    EXPECT_NE(U8(Query().GetStatusText()).find(U8(LangText(u"QueryCancelling"))), std::string::npos)
        << U8(Query().GetStatusText());
    ticks = 0;
    Pump(500);
    EXPECT_GT(ticks, 0) << "the window thread's timer fires while the cancel is pending";
    EXPECT_TRUE(Query().IsQueryRunning()) << "the frozen backend does not answer the cancel";
    EXPECT_TRUE(Connection(cancelled).IsBusy());

    // Stop (Disconnect): ends within its bound and leaves the window usable.
    {
        const KStopwatch watch;
        EXPECT_TRUE(RunCommand(ID_DISCONNECT));
        Report("Stop (Disconnect)", watch.Seconds());
    }
    EXPECT_TRUE(Connection(cancelled).IsDisconnected());
    EXPECT_FALSE(Connection(cancelled).IsBusy());
    EXPECT_FALSE(Query().IsQueryRunning());

    // Closing a query window whose server is silent.
    CQueryChildWnd* closed = OpenPgWindow(pg);
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    {
        const QPointer<QWidget> watched(closed);
        const KStopwatch watch;
        closed->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Report("Closing the query window", watch.Seconds());
        EXPECT_TRUE(watched.isNull()) << "the window is gone";
    }

    // Quitting with two windows on a silent server: one bound for all.
    for (int window = 0; window < 2; ++window) {
        ASSERT_NE(OpenPgWindow(pg), nullptr);
        ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    }
    ticker.stop();
    {
        const KStopwatch watch;
        Frame().close();
        Pump();
        App().ExitInstance();
        Report("Quitting (main window close and ExitInstance)", watch.Seconds());
    }
    // The given-up connections end by themselves once their backends answer
    // again; they are given the moment to do so before the process ends.
    frozen.ResumeAll();
    QTest::qWait(1000);
}

// Connection > Disconnect while a statement runs on a silent server: the
// window goes on at once, and the messages say that the disconnect stopped
// the run. The watchdog thaws the server well within the stop's own bound, so
// a Disconnect that waited on the driver would return only after the thaw.
TEST_F(FrozenServerPg, DisconnectDuringAStatementGoesOnAtOnceAndSaysWhy) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::milliseconds(kStopWaitMs / 2));
        const KStopwatch watch;
        EXPECT_TRUE(RunCommand(ID_DISCONNECT));
        Report("Disconnect during a statement", watch.Seconds());
        EXPECT_FALSE(watchdog.Fired()) << "Disconnect waited on the driver until the server was thawed";
    }
    EXPECT_TRUE(Connection(window).IsDisconnected());
    EXPECT_FALSE(Connection(window).IsBusy());
    EXPECT_FALSE(Query().IsQueryRunning());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    Pump(200);
    EXPECT_GT(ticks, 0) << "the window thread's timer fires while the server is still silent";
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), U8(LangText(u"RunStoppedByDisconnect"))), messages.end())
        << "messages: " << ::testing::PrintToString(messages);
    frozen.ResumeAll();
}

// Cancel asked again while the cancelled statement still runs on a silent
// server: the user is asked whether to close the connection; No keeps the
// session and the run, Yes ends the run at once, and the window connects and
// runs again.
TEST_F(FrozenServerPg, CancelAgainEndsARunTheServerDoesNotEnd) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    ASSERT_TRUE(RunCommand(ID_CANCEL_QUERY));
    Pump(200);
    ASSERT_TRUE(Query().IsQueryRunning()) << "the frozen backend does not answer the cancel";

    m_box_answer = IDNO;
    EXPECT_TRUE(RunCommand(ID_CANCEL_QUERY));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes.back(), LangText(u"CancelNotEnded"));
    EXPECT_TRUE(Query().IsQueryRunning()) << "No keeps the session and its run";

    m_box_answer = IDYES;
    EXPECT_TRUE(RunCommand(ID_CANCEL_QUERY));
    EXPECT_FALSE(Query().IsQueryRunning());
    EXPECT_TRUE(Connection(window).IsDisconnected());
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), U8(LangText(u"RunStoppedAfterCancel"))), messages.end())
        << "messages: " << ::testing::PrintToString(messages);

    frozen.ResumeAll();
    ASSERT_TRUE(Query().Reconnect(/*as_other_user=*/false));
    ASSERT_TRUE(Run(u"SELECT 1"));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ShownRows(), 1);
}

// The whole server frozen, the listener included: the client's cancel itself
// then waits on the server (it connects to the listener and waits for its
// answer), as with a hung server or a network that drops packets. Cancel
// must hand that wait to another thread, and quitting must still end within
// Stop's bound.
TEST_F(FrozenServerPg, CancelAndExitGoOnWhileTheWholeServerIsFrozen) {
    SServerEnv shared;
    TW_PG_SERVER_OR_SKIP(shared); // PostgreSQL is installed
    KPrivatePg server(m_folder.Native("private_pg"));
    SServerEnv pg;
    ASSERT_TRUE(server.Start(pg));
    KFrozenBackends frozen;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_GT(StartSleep(pg), 0);
    // The listener first, so that it starts no process while the others stop.
    ASSERT_TRUE(frozen.Freeze(server.Postmaster()));
    for (pid_t child : ChildProcesses(server.Postmaster())) {
        frozen.Freeze(child);
    }
    const KThawWatchdog watchdog(frozen, std::chrono::seconds(40));

    {
        const KStopwatch watch;
        EXPECT_TRUE(RunCommand(ID_CANCEL_QUERY));
        Report("Cancel (whole server frozen)", watch.Seconds());
    }
    ticks = 0;
    Pump(500);
    EXPECT_GT(ticks, 0) << "the window thread's timer fires while the cancel is pending";
    EXPECT_TRUE(Connection(window).IsCancelPending()) << "the client's cancel waits on the frozen server";
    EXPECT_TRUE(Query().IsQueryRunning());
    EXPECT_NE(U8(Query().GetStatusText()).find(U8(LangText(u"QueryCancelling"))), std::string::npos)
        << U8(Query().GetStatusText());

    ticker.stop();
    {
        const KStopwatch watch;
        Frame().close();
        Pump();
        App().ExitInstance();
        Report("Quitting (whole server frozen)", watch.Seconds());
    }
    EXPECT_FALSE(watchdog.Fired()) << "the window thread waited until the server was thawed";
    frozen.ResumeAll();
    QTest::qWait(1000);
}

// The window's own waits on a silent server (a list of objects, a table's
// columns): the window answers meanwhile and shows that it waits, Esc stops
// the wait with a message, the list keeps what it showed, and nothing typed
// meanwhile lands anywhere, then or later. The session stays busy with the
// request the server holds, and goes on once the server answers again.
TEST_F(FrozenServerPg, WaitsOfTheWindowTakeEscAndDropWhatIsTyped) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Run(u"CREATE TABLE IF NOT EXISTS tw_wait_probe (id int)") && WaitForRunEnd());
    ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
    const std::vector<std::string> tables = ItemTexts(OBJ_TABLE);
    ASSERT_NE(Item(OBJ_TABLE, "public.tw_wait_probe"), nullptr) << ::testing::PrintToString(tables);
    const pid_t pid = BackendPid();
    ASSERT_GT(pid, 0);
    const std::string script = "SELECT 1";
    SetScriptText(CString(u"SELECT 1"));
    FocusScript();
    m_boxes.clear();

    // Typed keys, a shortcut (Ctrl+F4 closes the script and asks to save it)
    // and then Esc, all while the window waits, after its waiting window and
    // status text showed.
    bool shown = false;
    bool stop_enabled = false;
    const auto stop_after_typing = [&](int escapes) {
        QTimer::singleShot(kServerWaitShowAfterMs + 300, [&, escapes] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                shown = shown || (top->objectName() == QStringLiteral("ServerWaitPanel") && top->isVisible());
            }
            stop_enabled = Frame().GetCommandRegistry().QueryState(ID_CANCEL_QUERY).enabled;
            QTest::keyClick(Window(), Qt::Key_Z);
            QTest::keyClick(Window(), Qt::Key_F4, Qt::ControlModifier);
            for (int escape = 0; escape < escapes; ++escape) {
                QTest::keyClick(Window(), Qt::Key_Escape);
            }
        });
    };
    ASSERT_TRUE(frozen.Freeze(pid));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        stop_after_typing(1);
        const KStopwatch watch;
        PressKey(Qt::Key_F4);
        Report("Esc during Refresh Object List", watch.Seconds());
        EXPECT_FALSE(watchdog.Fired()) << "the wait ended only when the server was thawed";
    }
    EXPECT_TRUE(shown) << "the window shows that it waits";
    EXPECT_TRUE(stop_enabled) << "Stop is enabled while the window waits";
    EXPECT_EQ(ScriptText(), script);
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_EQ(m_boxes.front(), LangText(u"ServerWaitGivenUp"));
    EXPECT_EQ(ItemTexts(OBJ_TABLE), tables) << "the list keeps what it showed";
    EXPECT_TRUE(Connection(window).IsBusy()) << "the server still holds the request";

    // A table's columns, given up at the second Esc.
    frozen.ResumeAll();
    WaitUntil([&] { return !Connection(window).IsBusy(); });
    ASSERT_FALSE(Connection(window).IsBusy()) << "the request ends once the server answers";
    m_boxes.clear();
    ASSERT_TRUE(frozen.Freeze(pid));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        stop_after_typing(2);
        OpenItem(Item(OBJ_TABLE, "public.tw_wait_probe"));
        EXPECT_FALSE(watchdog.Fired()) << "the wait ended only when the server was thawed";
    }
    EXPECT_EQ(ScriptText(), script);
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
    EXPECT_EQ(ItemTexts(OBJ_TABLE), tables);

    frozen.ResumeAll();
    WaitUntil([&] { return !Connection(window).IsBusy(); });
    ASSERT_TRUE(Run(u"DROP TABLE tw_wait_probe") && WaitForRunEnd());
}
