// Export benchmark: 1,000,000 rows of 10 columns (integers, texts, doubles,
// a timestamp) read from a SQLite file through the connection handler and
// the ODBC back end, streamed in blocks of 10,000 rows, and written as
// delimited text (KDataExporter) and as an INSERT script
// (ExportTableAsInsertScriptToFile); beside them the sqlite3 shell writing
// the same table with -csv and with .dump, when the shell is installed.
//
// Every run is a child process of its own, so each peak memory is its own:
// our exports report VmHWM of /proc/self/status, the shell's peak comes from
// wait4. Rows per second count the table's rows over the wall time of the
// whole export (connect and SELECT included). A run that only fetches the
// rows shows how much of that the back end takes. Our runs also give the
// CPU seconds of the process and of the connection's worker thread: an
// export whose wall time grows while its worker's CPU time does not has a
// worker that waits or is preempted; one whose worker CPU time grows has a
// worker that computes more (page faults, or a writer on the other core
// that slows it).
//
// Run by hand: export_bench [rows] [runs] [kinds], kinds a comma list of
// fetch, csv, insert, writer (the INSERT writer's own CPU time over the
// fetched blocks, nothing written) and shell (default all). The runs go in
// rounds, one of each kind per round, so that a machine busy with other work
// slows every kind alike; each figure is the median of its runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_child.h"
#include "dbaccess/data_set.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/connection_requests.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dialects/sql_scriptor.h"
#include "foundation/settings.h"
#include "grid/export/data_exporter.h"
#include "grid/export/fetch_ahead.h"
#include "grid/export/insert_script_export.h"
#include "platform/core/text_convert.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/utf_text.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kDefaultRuns = 1;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr const char16_t* kDriverList = u"SQLite3;libsqlite3odbc.so";

struct SRun {
    bool ok = false;
    double seconds = 0.0;
    double peak_mib = 0.0;
    long long bytes = 0;      // size of the file written
    double worker_cpu = 0.0;  // CPU seconds of the connection's worker thread
    double process_cpu = 0.0; // CPU seconds of the whole process
};

// The peak resident memory of this process, from VmHWM.
double PeakMib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0; // kB
        }
    }
    return 0.0;
}

double TicksToSeconds(unsigned long long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU time (user and system) of this process's thread of that name, 0
// when there is none; it must still run, a thread that ended is gone from
// /proc.
double ThreadCpuSeconds(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) {
            continue;
        }
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        unsigned long long user = 0;
        unsigned long long system = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index == 14) {
                user = std::stoull(field);
            } else if (index == 15) {
                system = std::stoull(field);
            }
        }
        return TicksToSeconds(user + system);
    }
    return 0.0;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU figures of a run whose handler is still connected.
void TakeCpu(SRun& run) {
    run.worker_cpu = ThreadCpuSeconds("tw-connection");
    run.process_cpu = ProcessCpuSeconds();
}

long long FileBytes(const std::string& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : static_cast<long long>(size);
}

// Private driver-manager files and settings: the SQLite type's driver list
// names the driver's file, which is all the machine needs installed.
void Configure(const std::string& folder, SScopedEnvironment& environment) {
    std::ofstream(folder + "/odbcinst.ini") << "[SQLite3]\nDriver = libsqlite3odbc.so\n";
    std::ofstream(folder + "/odbc.ini") << "";
    environment.Set("ODBCSYSINI", folder);
    environment.Set("ODBCINI", folder + "/odbc.ini");
    environment.Unset("ODBCINSTINI");
    WriteSetting(ForDbms(kDbmsOdbcDrivers, FindDbmsInfo(DBMS_SQLITE).key), kDriverList);
    WriteSetting(kScriptingFieldDelimiter, u",");
    WriteSetting(kScriptingRowDelimiter, u"\\r\\n");
}

bool Fill(const std::string& database, int rows) {
    CODBCDynamic command(DBMS_SQLITE, CString(kDriverList));
    CString password;
    if (!command.Connect(u"", U16(database).c_str(), u"", password, u"export_bench", u"")) {
        std::fprintf(stderr, "connect: %s\n", Utf16ToUtf8(command.GetMessagesText().View()).c_str());
        return false;
    }
    auto run = [&](const std::u16string& sql) {
        const bool ok = command.Execute(sql.c_str(), DBEXEC_KEEP_ON_ERROR);
        if (ok) {
            SDBDataSet ignored;
            command.Fetch(ignored, 0, 0);
        }
        command.CloseCursor();
        if (!ok) {
            std::fprintf(stderr, "fill: %s\n", Utf16ToUtf8(command.GetMessagesText().View()).c_str());
        }
        return ok;
    };
    return run(u"CREATE TABLE bench_rows (id INTEGER, name VARCHAR(40), amount DOUBLE, stamp TIMESTAMP, "
               u"qty INTEGER, code VARCHAR(10), ratio DOUBLE, note VARCHAR(60), flag INTEGER, big BIGINT)") &&
           run(u"INSERT INTO bench_rows WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " +
               U16(std::to_string(rows)) +
               u") SELECT x, 'name ' || hex(randomblob(8)), x * 1.25, "
               u"strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || (x * 1.5) || ' seconds'), x % 1000, "
               u"'C' || (x % 97), x / 7.0, 'it''s, \"quoted\" ' || x, x % 2, x * 1000003 FROM g");
}

// Runs `body` in a child; the child reports its figures through a pipe.
SRun InChild(const std::function<SRun()>& body) {
    return RunInChild<SRun>([&body] {
        SRun run = body();
        run.peak_mib = PeakMib();
        return run;
    });
}

bool ConnectSqlite(KConnectionHandler& handler, const std::string& database) {
    return handler.Connect(DBMS_SQLITE, u"", U16(database).c_str(), u"", u"-+-+-", u"", /*start_thread=*/true,
                           /*production=*/false);
}

SRun ExportCsv(const std::string& database, const std::string& out) {
    SRun run;
    const Clock::time_point start = Clock::now();
    KConnectionHandler handler;
    if (!ConnectSqlite(handler, database)) {
        std::fprintf(stderr, "csv: %s\n", Utf16ToUtf8(handler.GetResultText().View()).c_str());
        return run;
    }
    handler.SetSynchronous();
    if (!handler.Execute(u"SELECT * FROM bench_rows", kFetchModeBlocks)) {
        return run;
    }
    KDataExporter exporter;
    CString error;
    run.ok = ExportDataSetToFile(exporter, &handler, handler.GetResultSet(), U16(out).c_str(), ETextEncoding::Utf8,
                                 nullptr, kExportKindDelimited, error);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    TakeCpu(run);
    if (!run.ok) {
        std::fprintf(stderr, "csv: %s\n", Utf16ToUtf8(error.View()).c_str());
    }
    run.bytes = FileBytes(out);
    return run;
}

// The same road without any writing: the floor that fetching through the
// back end sets for both exports. The blocks go through the exports' own
// stream (WriteFetchedBlocks) to a writer that writes nothing, so the fetch
// keeps and refills the same two blocks of storage as an export does; a
// plain FetchMore loop lets each block's storage go and maps and faults in a
// fresh one for the next.
SRun FetchOnly(const std::string& database) {
    SRun run;
    const Clock::time_point start = Clock::now();
    KConnectionHandler handler;
    if (!ConnectSqlite(handler, database)) {
        return run;
    }
    handler.SetSynchronous();
    run.ok = handler.Execute(u"SELECT * FROM bench_rows", kFetchModeBlocks);
    if (run.ok) {
        run.ok = WriteFetchedBlocks(handler, handler.GetResultSet(), [](SDBDataSet& /*block*/, int /*block_index*/) {});
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    TakeCpu(run);
    return run;
}

SRun ExportInserts(const std::string& database, const std::string& out) {
    SRun run;
    const Clock::time_point start = Clock::now();
    KConnectionHandler handler;
    if (!ConnectSqlite(handler, database)) {
        return run;
    }
    SDbObject table;
    table.Set(u"", u"", u"bench_rows", u"", OBJ_TABLE, 0);
    CString error;
    run.ok = ExportTableAsInsertScriptToFile(handler, U16(out).c_str(), ETextEncoding::Utf8, &table,
                                             /*include_generated=*/false, error);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    TakeCpu(run);
    if (!run.ok) {
        std::fprintf(stderr, "insert: %s\n", Utf16ToUtf8(error.View()).c_str());
    }
    run.bytes = FileBytes(out);
    return run;
}

// An output that keeps nothing, so that the INSERT writer is timed alone.
class KNullOutput final : public IBufferedOutput {
public:
    KNullOutput& Write(const char16_t* text) override {
        m_units += static_cast<long long>(std::char_traits<char16_t>::length(text));
        return *this;
    }
    KNullOutput& WriteUnits(std::u16string_view text) override {
        m_units += static_cast<long long>(text.size());
        return *this;
    }
    KNullOutput& WriteRepeat(char16_t /*ch*/, int count) override {
        m_units += count;
        return *this;
    }
    KNullOutput& Flush() override {
        return *this;
    }
    long long Units() const {
        return m_units;
    }

private:
    long long m_units = 0;
};

double ThreadCpuNow() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The INSERT writer's own work: the rows come through the same block stream
// as the export's, and only the CPU time of KInsertScriptWriter::WriteRows
// on the writing thread is counted (seconds holds it), so neither the fetch
// nor the file nor the machine's other work shows in the figure.
SRun WriteInsertsAlone(const std::string& database) {
    SRun run;
    KConnectionHandler handler;
    if (!ConnectSqlite(handler, database)) {
        return run;
    }
    handler.SetSynchronous();
    if (!handler.Execute(u"SELECT * FROM bench_rows", kFetchModeBlocks)) {
        return run;
    }
    KInsertScriptWriter writer(*handler.GetDialect(), CString(u"bench_rows"), /*include_generated=*/false);
    writer.Prepare(handler.GetResultSet());
    KNullOutput output;
    double seconds = 0.0;
    run.ok = WriteFetchedBlocks(handler, handler.GetResultSet(), [&](SDBDataSet& block, int /*block_index*/) {
        const double start = ThreadCpuNow();
        writer.WriteRows(block, output);
        seconds += ThreadCpuNow() - start;
    });
    run.seconds = seconds;
    run.bytes = output.Units() * 2;
    TakeCpu(run);
    return run;
}

// The sqlite3 shell with its output into a file; peak memory from wait4.
SRun RunShell(const std::vector<std::string>& args, const std::string& out) {
    SRun run;
    std::vector<std::string> copy = args;
    const std::vector<char*> argv = SpawnPointers(copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_mib = usage.ru_maxrss / 1024.0;
    run.bytes = FileBytes(out);
    return run;
}

bool HaveShell() {
    const char* path = std::getenv("PATH");
    std::string paths = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = paths.find(':', start);
        const std::string folder = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && access((folder + "/sqlite3").c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

// The run of median time among those that succeeded (failed when none
// did).
SRun Median(std::vector<SRun> runs) {
    std::erase_if(runs, [](const SRun& run) { return !run.ok; });
    if (runs.empty()) {
        return SRun{};
    }
    std::sort(runs.begin(), runs.end(), [](const SRun& a, const SRun& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

// The median over the rounds of a run's time over a peer's (the fetch
// alone, the shell) in the same round (rounds where either failed are left
// out); 0 when none is left.
// A ratio per round is steadier than a ratio of medians while the machine's
// load changes from round to round.
double MedianRatio(const std::vector<SRun>& runs, const std::vector<SRun>& peers) {
    std::vector<double> ratios;
    for (std::size_t round = 0; round < runs.size() && round < peers.size(); ++round) {
        if (runs[round].ok && peers[round].ok && peers[round].seconds > 0.0) {
            ratios.push_back(runs[round].seconds / peers[round].seconds);
        }
    }
    if (ratios.empty()) {
        return 0.0;
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

void Report(const char* name, const SRun& run, int rows) {
    if (!run.ok) {
        std::printf("%-24s failed\n", name);
        return;
    }
    std::printf("%-24s %8.2f s %12.0f rows/s %9.1f MiB peak %9.1f MiB written", name, run.seconds, rows / run.seconds,
                run.peak_mib, run.bytes / kMiB);
    if (run.process_cpu > 0.0) {
        std::printf("   CPU %5.2f s (worker %5.2f s)", run.process_cpu, run.worker_cpu);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : kDefaultRows;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRuns;
    const std::string kinds = argc > 3 ? argv[3] : "fetch,csv,insert,writer,shell";
    char pattern[] = "/tmp/tw_export_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    SSettingsSandbox settings(folder);
    Configure(folder, settings.Environment());
    // The services the program installs at start-up: a synchronous request
    // blocks until done, and no prompt is expected.
    const SScopedServices services;
    const std::string database = folder + "/bench.db";
    std::printf("export_bench: %d rows x 10 columns from SQLite, median of %d\n", rows, runs);
    if (!Fill(database, rows)) {
        std::filesystem::remove_all(folder);
        return 1;
    }
    const std::string csv = folder + "/out.csv";
    const std::string sql = folder + "/out.sql";
    const bool shell = Wanted(kinds, "shell") && HaveShell();
    std::vector<SRun> fetch_runs;
    std::vector<SRun> csv_runs;
    std::vector<SRun> insert_runs;
    std::vector<SRun> shell_csv_runs;
    std::vector<SRun> shell_dump_runs;
    std::vector<SRun> writer_runs;
    for (int round = 0; round < runs; ++round) {
        if (Wanted(kinds, "fetch")) {
            fetch_runs.push_back(InChild([&] { return FetchOnly(database); }));
        }
        if (Wanted(kinds, "csv")) {
            csv_runs.push_back(InChild([&] { return ExportCsv(database, csv); }));
        }
        if (Wanted(kinds, "insert")) {
            insert_runs.push_back(InChild([&] { return ExportInserts(database, sql); }));
        }
        if (Wanted(kinds, "writer")) {
            writer_runs.push_back(InChild([&] { return WriteInsertsAlone(database); }));
        }
        if (shell) {
            shell_csv_runs.push_back(
                RunShell({"sqlite3", "-csv", database, "SELECT * FROM bench_rows"}, folder + "/shell.csv"));
            shell_dump_runs.push_back(RunShell({"sqlite3", database, ".dump"}, folder + "/shell.sql"));
        }
    }
    const SRun fetch = Median(fetch_runs);
    const SRun csv_run = Median(csv_runs);
    const SRun insert_run = Median(insert_runs);
    if (Wanted(kinds, "fetch")) {
        Report("fetch only (no output)", fetch, rows);
    }
    if (Wanted(kinds, "csv")) {
        Report("KDataExporter CSV", csv_run, rows);
    }
    if (Wanted(kinds, "insert")) {
        Report("INSERT script", insert_run, rows);
    }
    if (Wanted(kinds, "writer")) {
        const SRun writer_run = Median(writer_runs);
        if (writer_run.ok) {
            std::printf("%-24s %8.2f s of its thread's CPU, %9.1f MiB of UTF-16 statements\n", "INSERT writer alone",
                        writer_run.seconds, writer_run.bytes / kMiB);
        } else {
            std::printf("%-24s failed\n", "INSERT writer alone");
        }
    }
    const SRun shell_csv = Median(shell_csv_runs);
    const SRun shell_dump = Median(shell_dump_runs);
    if (shell) {
        Report("sqlite3 -csv", shell_csv, rows);
        Report("sqlite3 .dump", shell_dump, rows);
    } else if (Wanted(kinds, "shell")) {
        std::printf("sqlite3 shell not found: its figures are skipped\n");
    }
    // Each line: "<what> <ratio>x<peer>", the ratio of the best runs and the
    // median of the rounds' own ratios.
    struct SRatioLine {
        const char* what;
        const char* peer_name;
        const SRun& run;
        const std::vector<SRun>& runs;
        const SRun& peer;
        const std::vector<SRun>& peer_runs;
    };
    const SRatioLine ratios[] = {
        {"over the fetch alone: CSV", "", csv_run, csv_runs, fetch, fetch_runs},
        {"over the fetch alone: INSERT script", "", insert_run, insert_runs, fetch, fetch_runs},
        {"over the shell: CSV", " sqlite3 -csv", csv_run, csv_runs, shell_csv, shell_csv_runs},
        {"over the shell: INSERT script", " sqlite3 .dump", insert_run, insert_runs, shell_dump, shell_dump_runs},
        {"over the shell: fetch alone", " sqlite3 .dump", fetch, fetch_runs, shell_dump, shell_dump_runs},
    };
    std::printf("\n");
    for (const SRatioLine& line : ratios) {
        if (line.run.ok && line.peer.ok) {
            std::printf("%s %.2fx%s (median of the rounds' own %.2fx)\n", line.what,
                        line.run.seconds / line.peer.seconds, line.peer_name, MedianRatio(line.runs, line.peer_runs));
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
