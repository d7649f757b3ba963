// Script benchmark (offscreen): a script of N single-row INSERT statements
// into a SQLite table, run from a query window (CChildFrame over a
// KConnectionHandler on a SQLite file) with the Execute command, for N =
// 10,000, 50,000, 100,000 and 1,000,000; beside it the sqlite3 shell reading
// the same script from its standard input into a fresh copy of the same
// table, when the shell is installed.
//
// The time runs from the Execute command to the end of the run (the script
// is put into the script view before); each figure is the mean of three
// runs (one at 1,000,000, which takes a minute or more). The counter
// us_per_statement is the figure to compare across N: a run that takes time
// in proportion to its statements keeps it level. cpu_us_per_statement is
// the CPU time behind it (the whole process for the window, its worker
// included; the shell and its sqlite3 for the shell), which a loaded machine
// disturbs less than the wall time. The window's runs also time each tenth of
// the script's statements (to the result of its last statement):
// first_tenth_us and last_tenth_us are the cost a statement in the first
// tenth (the Execute command's start of the run included) and in the last,
// median_tenth_us the median of the ten, which a burst of load on the
// machine moves less than the mean; a road whose cost grew with the run's
// history would show a last tenth above the first's and the median's.
//
// The database files live in /dev/shm when there is one, so a disk's sync
// after each statement does not hide the window's own cost per statement.
// While a run goes on the benchmark's thread sleeps until an event comes, as
// the program's event loop does; the query window itself watches short
// statements to their end and has the worker run the statements queued
// behind them (script_runner.h), so that is the road measured.
//
// The hand-off between the window thread and the connection's worker, alone:
//   BM_QueryWindowSelect1  a script of N `SELECT 1` run from the query window:
//                          the whole road of a statement whose server work
//                          is next to nothing;
//   BM_HandOffSelect1      the same statements handed to the connection
//                          handler by a bare message receiver that hands
//                          the next one over from each completion, taken as
//                          the query window takes it (watched for, else
//                          from the message): the hand-off without the
//                          window's display;
//   BM_ThreadPingPong      the peer: two threads passing a turn back and
//                          forth through a mutex and a condition variable,
//                          one round trip per "statement" (what a thread
//                          hand-off costs on this machine).
//
// BM_QueryWindowInsertsRecorded and BM_QueryWindowSelect1Recorded are the
// same runs with every statement recorded as the program records it: added
// to a (hidden) execution history window and appended to the day's SQL log
// file in the benchmark's folder (window option "LogOptions" with SQL
// logging on, one file a day). Each of their iterations is a pair: the
// recorded run and the same script without recording, taken in turn, so the
// line prints both (us_per_statement, plain_us_per_statement) and the
// median of the pairs' ratios (ratio), and the ratio of the process's CPU
// time over all the pairs (cpu_ratio: every thread, the window's watch
// included). history_items and log_bytes_per_statement show that the
// recording took place.
//
// BM_PgInsertsBesidePsql: 10,000 of the same INSERTs run from a query window
// connected to a throw-away PostgreSQL (tests/support/pg_server.sh, started
// on first use) beside `psql -q -f` of the same file on the same server, the
// two taken in turn, the order swapped every round, the table made afresh
// before each run. us_per_statement and psql_us_per_statement are the means
// (window from Execute to the end of the run; psql from its start to its
// exit, its start and connection included: psql_start_ms is `psql -f` of an
// empty file in the same rounds, the median), ratio the median of the rounds'
// ratios (window over psql); cpu_us_per_statement is the window's process
// (window thread and worker), psql_cpu_us_per_statement psql's own; the
// server's own work is in neither. server_statements is what the server
// received while the window ran the script: one more run, not timed, on a
// connection opened with log_statement = all (set on the database for that
// connection only, reset after), its statements counted in the server's log
// from the moment before Execute to the end of the run and the window's
// close (printed exactly too; extra_statements is what came beyond the
// script's). A session that asked for its settings or its schema around each
// plain INSERT would show here as more than one statement a line.
//
// Run by hand: script_bench [--benchmark_filter=...]; pin it to two cores
// (taskset -c 2,3) for figures that compare.

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_servers.h"
#include "bench/qt_bench_main.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "grid/data_set_view.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_message_target.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "windows/child_frame.h"
#include "windows/history_wnd.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCreateTable = "CREATE TABLE bench_rows (id INTEGER, name VARCHAR(40), amount DOUBLE);";

// What the query window asks of the program. With a history it is the
// program's own road of a statement: each one is added to the execution
// history (a hidden window, as it is while nobody looks) and appended to the
// day's SQL log file.
struct SHost : IChildFrameHost {
    int GetAutoCloseMinutes() override {
        return 0;
    }
    void AddToHistory(const CString& sql, int rows_affected, int milliseconds) override {
        if (history != nullptr) {
            history->AddItem(sql, rows_affected, milliseconds);
        }
    }
    CString GetSqlLogFolder() override {
        return log_folder;
    }
    // Once for each result the window shows: a statement of the script has
    // ended. The end of every tenth of the script is timed.
    void AddRows(int /*count*/) override {
        ++results;
        if (tenth > 0 && results % tenth == 0 && tenth_ends.size() < kTenths) {
            tenth_ends.push_back(Clock::now());
        }
    }
    static constexpr std::size_t kTenths = 10;
    CHistoryWnd* history = nullptr;
    CString log_folder;
    int results = 0;
    int tenth = 0; // statements in a tenth of the script timed; 0: none timed
    std::vector<Clock::time_point> tenth_ends;
};

// "LogOptions": SQL logging on, one file a day; the default leaves it off.
constexpr int kLogOptionsOn = 0x14;
constexpr int kLogOptionsDefault = 0x10;

// The folder of the run's files, made once.
const std::string& Folder() {
    static const std::string folder = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tw_script_bench_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made != nullptr ? made : "");
    }();
    return folder;
}

void Configure() {
    LoadBuiltInLanguageText();
    WriteDefaultSettings();
    WriteSetting(kResultsMultiResults, 0);
}

std::string Script(int statements) {
    std::string text;
    text.reserve(static_cast<size_t>(statements) * 64);
    char line[128];
    for (int i = 1; i <= statements; ++i) {
        std::snprintf(line, sizeof line, "INSERT INTO bench_rows VALUES (%d, 'name %d', %d.25);\n", i, i, i % 1000);
        text += line;
    }
    return text;
}

std::string SelectScript(int statements) {
    std::string text;
    text.reserve(static_cast<size_t>(statements) * 10);
    for (int i = 0; i < statements; ++i) {
        text += "SELECT 1;\n";
    }
    return text;
}

// A fresh database file holding the empty table.
std::string FreshDatabase(const std::string& name) {
    const std::string path = Folder() + "/" + name;
    std::filesystem::remove(path);
    return path;
}

// What a recorded run left: the history's items and the log's bytes.
struct SRecording {
    int history_items = 0;
    std::uintmax_t log_bytes = 0;
    double cpu_seconds = 0; // the process's CPU time during the script, every thread
    // Seconds each tenth of the script's statements took, the first from the
    // Execute command (empty when the script is too short to split).
    std::vector<double> tenth_seconds;
};

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// User and system time of the finished children waited for (the shell and
// the sqlite3 it starts).
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::uintmax_t FolderBytes(const std::string& folder) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) {
            bytes += entry.file_size(error);
        }
    }
    return bytes;
}

// How a run's query window gets its connection: empty, a fresh SQLite file
// (its table made from the window); otherwise `connect` opens the connection
// to a database that holds the table already. `before_execute` is called
// just before the script's Execute command.
struct SWindowConnection {
    std::function<bool(KConnectionHandler&)> connect;
    std::function<void()> before_execute;
};

// Runs `script` from a fresh query window on a fresh database file that
// holds the benchmark's table (or on the connection `connection` opens);
// the seconds from Execute to the end of the run, or a negative number with
// `error` set. A recorded run tells what it recorded in `recording`.
double RunInQueryWindow(const std::u16string& script, int statements, bool recorded, const char*& error,
                        SRecording& recording, const SWindowConnection& connection = {}) {
    KConnectionHandler handler;
    SHost host;
    const std::string log_folder = Folder() + "/logs";
    std::unique_ptr<CHistoryWnd> history;
    if (recorded) {
        std::filesystem::create_directories(log_folder);
        history = std::make_unique<CHistoryWnd>();
        host.history = history.get();
        host.log_folder = CString(Utf8ToUtf16(log_folder).c_str());
    }
    WriteSetting(kScriptingLogOptions, recorded ? kLogOptionsOn : kLogOptionsDefault);
    const bool sqlite = !connection.connect;
    const bool connected = sqlite
                               ? handler.Connect(DBMS_SQLITE, u"lite", Utf8ToUtf16(FreshDatabase("window.db")).c_str(),
                                                 u"", u"", u"", true, false)
                               : connection.connect(handler);
    if (!connected) {
        error = "connect failed";
        return -1;
    }
    auto frame = std::make_unique<CChildFrame>(handler, &host, false);
    frame->Create();
    frame->resize(1200, 800);
    frame->show();
    auto run = [&](const std::u16string& text, int count, const std::function<void()>& before_execute) {
        CEditObjView* view = frame->NewScriptTab(CString(), -1);
        view->InsertText(CString(text.c_str()), INS_NO_UNDO);
        QApplication::processEvents();
        host.results = 0;
        host.tenth = count / static_cast<int>(SHost::kTenths);
        host.tenth_ends.clear();
        if (before_execute) {
            before_execute();
        }
        const auto start = Clock::now();
        const double cpu_start = ProcessCpuSeconds();
        if (!frame->OnCommand(ID_EXECUTE)) {
            return -1.0;
        }
        while (frame->IsQueryRunning()) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        recording.cpu_seconds = ProcessCpuSeconds() - cpu_start;
        recording.tenth_seconds.clear();
        auto from = start;
        for (const auto& end : host.tenth_ends) {
            recording.tenth_seconds.push_back(std::chrono::duration<double>(end - from).count());
            from = end;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    if (sqlite) {
        run(Utf8ToUtf16(kCreateTable), 0, {});
    }
    const double seconds = run(script, statements, connection.before_execute);
    if (seconds < 0) {
        error = "execute refused";
    }
    frame.reset();
    handler.Stop(/*keep_command=*/false);
    if (recorded) {
        recording.history_items = history->GetItemCount();
        recording.log_bytes = FolderBytes(log_folder);
        std::error_code ignored;
        std::filesystem::remove_all(log_folder, ignored);
    }
    return seconds;
}

void RunWindowBenchmark(benchmark::State& state, const std::string& script_text) {
    const int statements = static_cast<int>(state.range(0));
    const std::u16string script = Utf8ToUtf16(script_text);
    double total_seconds = 0;
    double cpu_seconds = 0;
    std::vector<double> tenth_seconds(SHost::kTenths, 0.0);
    bool tenths_timed = true;
    SRecording figures;
    for (auto _ : state) {
        const char* error = nullptr;
        const double seconds = RunInQueryWindow(script, statements, /*recorded=*/false, error, figures);
        if (seconds < 0) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(seconds);
        total_seconds += seconds;
        cpu_seconds += figures.cpu_seconds;
        tenths_timed = tenths_timed && figures.tenth_seconds.size() == SHost::kTenths;
        for (std::size_t index = 0; index < figures.tenth_seconds.size() && index < SHost::kTenths; ++index) {
            tenth_seconds[index] += figures.tenth_seconds[index];
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["statements"] = statements;
    state.counters["us_per_statement"] = total_seconds * 1e6 / statements / runs;
    state.counters["cpu_us_per_statement"] = cpu_seconds * 1e6 / statements / runs;
    if (tenths_timed && runs > 0) {
        // The cost a statement along the script: the first tenth (the start
        // of the run included), the last, and the median of the ten, which
        // a burst of load on the machine moves less than the mean.
        const double tenth_statements = static_cast<double>(statements / static_cast<int>(SHost::kTenths));
        std::vector<double> us(SHost::kTenths);
        for (std::size_t index = 0; index < SHost::kTenths; ++index) {
            us[index] = tenth_seconds[index] * 1e6 / tenth_statements / runs;
        }
        state.counters["first_tenth_us"] = us.front();
        state.counters["last_tenth_us"] = us.back();
        std::sort(us.begin(), us.end());
        state.counters["median_tenth_us"] = (us[SHost::kTenths / 2 - 1] + us[SHost::kTenths / 2]) / 2;
    }
}

// Each iteration runs the script twice, with recording and without, the
// order changing from one iteration to the next, so that both runs of a pair
// meet the same load on the machine. The time is the recorded run's;
// `plain_us_per_statement` is its partner's, and `ratio` the median of the
// pairs' own ratios (recorded over plain); `cpu_ratio` compares the CPU time
// the process spent on the scripts.
void RunRecordedPairs(benchmark::State& state, const std::string& script_text) {
    const int statements = static_cast<int>(state.range(0));
    const std::u16string script = Utf8ToUtf16(script_text);
    double recorded_seconds = 0;
    double plain_seconds = 0;
    double cpu_seconds[2] = {0, 0}; // [recorded] without, with
    std::vector<double> ratios;
    SRecording recording;
    SRecording plain;
    for (auto _ : state) {
        double seconds[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const bool recorded = (turn == 0) == (ratios.size() % 2 == 0);
            const char* error = nullptr;
            SRecording& figures = recorded ? recording : plain;
            seconds[recorded ? 1 : 0] = RunInQueryWindow(script, statements, recorded, error, figures);
            if (seconds[recorded ? 1 : 0] < 0) {
                state.SkipWithError(error);
                return;
            }
            cpu_seconds[recorded ? 1 : 0] += figures.cpu_seconds;
        }
        // A recorded run that wrote nothing would measure nothing.
        if (recording.history_items == 0 || recording.log_bytes == 0) {
            state.SkipWithError("nothing was recorded");
            return;
        }
        state.SetIterationTime(seconds[1]);
        recorded_seconds += seconds[1];
        plain_seconds += seconds[0];
        ratios.push_back(seconds[1] / seconds[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    const double runs = static_cast<double>(state.iterations());
    state.counters["history_items"] = recording.history_items;
    state.counters["log_bytes_per_statement"] = static_cast<double>(recording.log_bytes) / statements;
    state.counters["statements"] = statements;
    state.counters["us_per_statement"] = recorded_seconds * 1e6 / statements / runs;
    state.counters["plain_us_per_statement"] = plain_seconds * 1e6 / statements / runs;
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["cpu_ratio"] = cpu_seconds[0] > 0 ? cpu_seconds[1] / cpu_seconds[0] : 0.0;
}

void BM_QueryWindowInserts(benchmark::State& state) {
    RunWindowBenchmark(state, Script(static_cast<int>(state.range(0))));
}

void BM_QueryWindowSelect1(benchmark::State& state) {
    RunWindowBenchmark(state, SelectScript(static_cast<int>(state.range(0))));
}

// The same runs with every statement added to the history and the SQL log,
// each beside a run without them.
void BM_QueryWindowInsertsRecorded(benchmark::State& state) {
    RunRecordedPairs(state, Script(static_cast<int>(state.range(0))));
}

void BM_QueryWindowSelect1Recorded(benchmark::State& state) {
    RunRecordedPairs(state, SelectScript(static_cast<int>(state.range(0))));
}

// Hands `SELECT 1` to the connection again from each completion until
// `statements` have run, then leaves its event loop. It takes each
// completion as the query window's script runner does: watching the
// statement for a moment and taking the completion straight from the
// worker, else from the completion message.
class KSelectPump : public TMessageReceiver<QObject> {
public:
    // The script runner's watch.
    static constexpr int kWatchMicroseconds = 100;

    KSelectPump(KConnectionHandler& handler, int statements) : m_handler(handler), m_left(statements) {
    }

    void Run() {
        if (!HandOver()) {
            return;
        }
        if (m_handler.TakeCompletionBriefly(kWatchMicroseconds)) {
            OnCompletion();
        }
        if (!m_done) {
            m_loop.exec();
        }
    }
    bool Failed() const {
        return m_failed;
    }

    LRESULT OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) override {
        if (message == WM_DB_REQUEST_DONE) {
            OnCompletion();
        }
        return 0;
    }

private:
    bool HandOver() {
        if (m_left == 0) {
            m_done = true;
            m_loop.quit();
            return false;
        }
        --m_left;
        return m_handler.ExecuteScripted(u"SELECT 1");
    }
    void OnCompletion() {
        do {
            m_failed = m_failed || !m_handler.GetResult();
            if (!HandOver()) {
                return;
            }
        } while (m_handler.TakeCompletionBriefly(kWatchMicroseconds));
    }

    KConnectionHandler& m_handler;
    QEventLoop m_loop;
    int m_left;
    bool m_done = false;
    bool m_failed = false;
};

void BM_HandOffSelect1(benchmark::State& state) {
    const int statements = static_cast<int>(state.range(0));
    const std::string database = FreshDatabase("handoff.db");
    KConnectionHandler handler;
    if (!handler.Connect(DBMS_SQLITE, u"lite", Utf8ToUtf16(database).c_str(), u"", u"", u"", true, false)) {
        state.SkipWithError("connect failed");
        return;
    }
    double total_seconds = 0;
    for (auto _ : state) {
        KSelectPump pump(handler, statements);
        handler.SetOwnerWindow(pump.GetHwnd());
        const auto start = Clock::now();
        pump.Run();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        handler.SetOwnerWindow(HWND());
        if (pump.Failed()) {
            state.SkipWithError("SELECT 1 failed");
            break;
        }
        state.SetIterationTime(seconds);
        total_seconds += seconds;
    }
    handler.Stop(/*keep_command=*/false);
    state.counters["statements"] = statements;
    state.counters["us_per_statement"] = total_seconds * 1e6 / statements / static_cast<double>(state.iterations());
}

// Two threads take turns: the main thread gives the turn to the other one
// and waits for it back, as the window thread and a worker do for one
// statement.
void BM_ThreadPingPong(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    double total_seconds = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        int turn = 0; // even: the main thread's, odd: the other's
        std::thread other([&] {
            std::unique_lock lock(mutex);
            for (int round = 0; round < rounds; ++round) {
                changed.wait(lock, [&] { return turn % 2 == 1; });
                ++turn;
                changed.notify_one();
            }
        });
        const auto start = Clock::now();
        {
            std::unique_lock lock(mutex);
            for (int round = 0; round < rounds; ++round) {
                ++turn;
                changed.notify_one();
                changed.wait(lock, [&] { return turn % 2 == 0; });
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        other.join();
        state.SetIterationTime(seconds);
        total_seconds += seconds;
    }
    state.counters["statements"] = rounds;
    state.counters["us_per_statement"] = total_seconds * 1e6 / rounds / static_cast<double>(state.iterations());
}

void BM_Sqlite3ShellInserts(benchmark::State& state) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const int statements = static_cast<int>(state.range(0));
    const std::string script_file = Folder() + "/script.sql";
    std::ofstream(script_file, std::ios::binary) << Script(statements);
    double total_seconds = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        const std::string database = FreshDatabase("shell.db");
        const std::string create = "sqlite3 '" + database + "' '" + kCreateTable + "'";
        const std::string command = "sqlite3 '" + database + "' < '" + script_file + "'";
        if (std::system(create.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
        const double cpu_start = ChildrenCpuSeconds();
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
        state.SetIterationTime(seconds);
        total_seconds += seconds;
        cpu_seconds += ChildrenCpuSeconds() - cpu_start;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["statements"] = statements;
    state.counters["us_per_statement"] = total_seconds * 1e6 / statements / runs;
    state.counters["cpu_us_per_statement"] = cpu_seconds * 1e6 / statements / runs;
}

// The PostgreSQL case's table, the same columns in PostgreSQL's types.
constexpr const char* kPgCreateTable =
    "CREATE TABLE bench_rows (id integer, name varchar(40), amount double precision)";

// The throw-away PostgreSQL, started on first use and stopped by main
// (StopServer leaves one that never started alone).
SServer& PgServerSlot() {
    static SServer server;
    return server;
}

const SServer& PgServer() {
    SServer& server = PgServerSlot();
    if (server.kind.empty()) {
        server.kind = "pg";
        StartServer(server, Folder());
    }
    return server;
}

std::vector<std::string> PsqlArgs(const SServer& server, const std::vector<std::string>& more) {
    std::vector<std::string> args = {server.Get("CLIENT"),
                                     "-X",
                                     "-q",
                                     "-h",
                                     server.Get("HOST"),
                                     "-p",
                                     server.Get("PORT"),
                                     "-U",
                                     server.Get("USER"),
                                     "-d",
                                     server.Get("DATABASE")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> PsqlEnv(const SServer& server) {
    return {"PGPASSWORD=" + server.Get("PASSWORD"), "PGOPTIONS=-c client_min_messages=warning"};
}

bool PsqlCommands(const SServer& server, const std::vector<std::string>& commands) {
    std::vector<std::string> more = {"-v", "ON_ERROR_STOP=1"};
    for (const std::string& command : commands) {
        more.push_back("-c");
        more.push_back(command);
    }
    return RunCommand(PsqlArgs(server, more), PsqlEnv(server)) == 0;
}

bool FreshPgTable(const SServer& server) {
    return PsqlCommands(server, {"DROP TABLE IF EXISTS bench_rows", kPgCreateTable});
}

// The rows the table holds, -1 when they could not be read.
long PgRowCount(const SServer& server) {
    const std::string out = Folder() + "/pg_count.txt";
    if (RunCommand(PsqlArgs(server, {"-At", "-c", "SELECT count(*) FROM bench_rows"}), PsqlEnv(server),
                   {.stdout_path = out}) != 0) {
        return -1;
    }
    long count = -1;
    std::ifstream(out) >> count;
    return count;
}

// Seconds `psql -q -f` takes over the file, -1 when it failed; adds psql's
// CPU time (user and system) to `cpu_seconds`.
double RunPsqlFile(const SServer& server, const std::string& file, double& cpu_seconds) {
    rusage usage{};
    const auto start = Clock::now();
    const int status =
        RunCommand(PsqlArgs(server, {"-v", "ON_ERROR_STOP=1", "-f", file}), PsqlEnv(server), {.usage = &usage});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto time_of = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    cpu_seconds += time_of(usage.ru_utime) + time_of(usage.ru_stime);
    return status == 0 ? seconds : -1;
}

SWindowConnection PgWindowConnection(const SServer& server) {
    return {.connect =
                [&server](KConnectionHandler& handler) {
                    const std::u16string host = Utf8ToUtf16(server.Get("HOST") + ":" + server.Get("PORT"));
                    return handler.Connect(DBMS_POSTGRESQL, host.c_str(), Utf8ToUtf16(server.Get("DATABASE")).c_str(),
                                           Utf8ToUtf16(server.Get("USER")).c_str(),
                                           Utf8ToUtf16(server.Get("PASSWORD")).c_str(), u"", true, false);
                },
            .before_execute = {}};
}

// The statements the server's log shows from byte `from` on: each is logged
// once as it arrives, "statement: " by the simple protocol, "execute <name>: "
// by the extended one.
long LoggedStatements(const std::string& log_path, std::uintmax_t from) {
    std::ifstream in(log_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    long count = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("LOG:  statement: ") != std::string::npos || line.find("LOG:  execute ") != std::string::npos) {
            ++count;
        }
    }
    return count;
}

std::uintmax_t FileBytes(const std::string& path) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes;
}

// The statements the server received while the window ran the script: a run
// of its own (not timed) whose connection logs every statement.
long CountWindowStatements(const SServer& server, const std::u16string& script, int statements) {
    const std::string database = server.Get("DATABASE");
    const std::string log_path = server.dir + "/server.log";
    if (!FreshPgTable(server) || !PsqlCommands(server, {"ALTER DATABASE " + database + " SET log_statement = 'all'"})) {
        return -1;
    }
    std::uintmax_t from = 0;
    SWindowConnection connection = PgWindowConnection(server);
    connection.before_execute = [&] { from = FileBytes(log_path); };
    const char* error = nullptr;
    SRecording figures;
    const double seconds = RunInQueryWindow(script, statements, /*recorded=*/false, error, figures, connection);
    // The log is read before the settings are put back: that session logs too.
    const long count = seconds < 0 ? -1 : LoggedStatements(log_path, from);
    PsqlCommands(server, {"ALTER DATABASE " + database + " RESET log_statement"});
    return count;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each iteration is a round: the window and psql -f on the same script, the
// order swapped from one round to the next, each on a fresh table.
void BM_PgInsertsBesidePsql(benchmark::State& state) {
    const SServer& server = PgServer();
    if (!server.started) {
        state.SkipWithError("PostgreSQL did not start");
        return;
    }
    const int statements = static_cast<int>(state.range(0));
    const std::string script_text = Script(statements);
    const std::u16string script = Utf8ToUtf16(script_text);
    const std::string script_file = Folder() + "/pg_script.sql";
    const std::string empty_file = Folder() + "/empty.sql";
    std::ofstream(script_file, std::ios::binary) << script_text;
    std::ofstream(empty_file, std::ios::binary).flush();
    double window_seconds = 0;
    double psql_seconds = 0;
    double cpu_seconds = 0;
    double psql_cpu_seconds = 0;
    double start_cpu_seconds = 0;
    std::vector<double> ratios;
    std::vector<double> psql_start_seconds;
    for (auto _ : state) {
        double seconds[2] = {0, 0}; // window, psql
        for (int turn = 0; turn < 2; ++turn) {
            const bool window = (turn == 0) == (ratios.size() % 2 == 0);
            if (!FreshPgTable(server)) {
                state.SkipWithError("the table could not be made");
                return;
            }
            if (window) {
                const char* error = nullptr;
                SRecording figures;
                seconds[0] = RunInQueryWindow(script, statements, /*recorded=*/false, error, figures,
                                              PgWindowConnection(server));
                cpu_seconds += figures.cpu_seconds;
            } else {
                seconds[1] = RunPsqlFile(server, script_file, psql_cpu_seconds);
            }
            if (seconds[window ? 0 : 1] < 0 || PgRowCount(server) != statements) {
                state.SkipWithError(window ? "the window's run failed" : "psql failed");
                return;
            }
        }
        psql_start_seconds.push_back(RunPsqlFile(server, empty_file, start_cpu_seconds));
        state.SetIterationTime(seconds[0]);
        window_seconds += seconds[0];
        psql_seconds += seconds[1];
        ratios.push_back(seconds[0] / seconds[1]);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["statements"] = statements;
    state.counters["us_per_statement"] = window_seconds * 1e6 / statements / runs;
    state.counters["cpu_us_per_statement"] = cpu_seconds * 1e6 / statements / runs;
    state.counters["psql_us_per_statement"] = psql_seconds * 1e6 / statements / runs;
    state.counters["psql_cpu_us_per_statement"] = psql_cpu_seconds * 1e6 / statements / runs;
    state.counters["psql_start_ms"] = Median(psql_start_seconds) * 1e3;
    state.counters["ratio"] = Median(ratios);
    // The count exactly (a counter prints 10,003 as "10k"): beside the
    // script's statements, and apart as what the server got beyond them.
    const long received = CountWindowStatements(server, script, statements);
    std::printf("script_bench: PostgreSQL server received %ld statements for the window's %d\n", received, statements);
    state.counters["server_statements"] = static_cast<double>(received);
    state.counters["extra_statements"] = static_cast<double>(received - statements);
}

BENCHMARK(BM_QueryWindowInserts)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// A million statements take a minute or more a run: one run.
BENCHMARK(BM_QueryWindowInserts)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryWindowInsertsRecorded)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3ShellInserts)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3ShellInserts)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryWindowSelect1)->Arg(10000)->Arg(50000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryWindowSelect1Recorded)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandOffSelect1)->Arg(10000)->Arg(50000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// PostgreSQL: five rounds of the window and psql -f in turn.
BENCHMARK(BM_PgInsertsBesidePsql)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadPingPong)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int result = 0;
    {
        const SSettingsSandbox settings(Folder());
        // The services the program installs at start-up: a synchronous
        // request blocks until done, and no prompt is expected.
        const SScopedServices services;
        Configure();
        result = RunQtBenchmarks(argc, argv);
    }
    StopServer(PgServerSlot());
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return result;
}
