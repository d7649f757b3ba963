// Fetch benchmark: 1,000,000 rows (int, varchar(40), double precision,
// timestamp) fetched into an SDBDataSet through the ODBC back end from
// PostgreSQL, MariaDB and SQLite, beside each server's own command-line client
// writing the same rows to /dev/null: psql -A -t -c, mariadb -B --quick -e and
// the sqlite3 shell. Rows per second and peak resident memory of each; every
// fetch runs in a child process of its own, so each peak is its own
// (getrusage of the child through wait4).
//
// The servers are throw-away ones started here with tests/support/*_server.sh
// (from the source tree it was built from, or $TW_SOURCE_DIR) in a temporary
// folder, and stopped at the end; a server that cannot start is skipped.
//
// Beside each, the floor the driver sets: a plain loop of SQLFetch on the same
// connection (so the same driver, connection options and statement options),
// the values bound with the C types and sizes the back end binds (asked of
// it after a fetch of one row of the same query) and in rowsets of the
// size it chose for the same query, storing nothing. Its time over the back
// end's is printed in every run.
//
// Then, on SQLite only, a result of many small rows (one integer each, 10
// million by default), where the row array is as large as the values: its
// peak beside the result set's own size shows what growing the storage
// costs.
//
// Run by hand: fetch_bench [rows] [integer rows] [kinds] [--no-populate]
// [--each], kinds a comma list of pg, mariadb and sqlite (all by default);
// --no-populate leaves the result set's pages to be faulted in one by one as
// they are written (as on a kernel without MADV_POPULATE_WRITE), for the
// difference; --each prints every run's figures as well as the best.
// Figures are the best of three runs, the back end's and the loop's taken by
// turns; faults are the page faults of the fetching process (perf's
// minor-faults, the client's from getrusage). Beside the wall time, the CPU
// time of the fetching process (the least of the runs) and the kernel's part
// of it (system time: mostly the zeroing of fresh pages for the result set,
// which on a virtual machine moves with how long ago the host last backed
// them): on a shared machine it moves far less than the wall time, though it
// leaves out the server's own work.

#include <fcntl.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_child.h"
#include "bench/bench_servers.h"
#include "dbaccess/data_set.h"
#include "dbaccess/mapped_array.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dbaccess/odbc/odbc_driver.h"
#include "platform/core/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kDefaultIntegerRows = 10000000;
constexpr int kRuns = 3;
constexpr double kMiB = 1024.0 * 1024.0;

// One measured run: wall seconds and the child's peak resident memory.
struct SRun {
    bool ok = false;
    double seconds = 0.0;
    double cpu_seconds = 0.0;    // CPU time of the fetching process (client-side only)
    double system_seconds = 0.0; // the kernel's part of it: page faults, zeroing fresh pages, the socket
    double peak_mib = 0.0;
    double result_mib = 0.0; // the result set's own storage (ODBC runs only)
    long rows = 0;
    long minor_faults = -1; // page faults taken; unlike times they do not depend on the machine's load
};

// CPU time of this process so far, every thread's.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The kernel's share of this process's CPU time so far.
double SystemCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
}

// Set by --each: every run's figures are printed as it ends, not only the best.
bool g_print_each_run = false;

// Counts the page faults this process and the threads it starts take from
// here on, as `perf stat -e minor-faults` does: faults taken by touching a
// page, not the pages the kernel readies on request (which getrusage counts
// as faults too). -1 where perf events are not allowed.
class KFaultCounter {
public:
    KFaultCounter() {
        perf_event_attr attr{};
        attr.size = sizeof(attr);
        attr.type = PERF_TYPE_SOFTWARE;
        attr.config = PERF_COUNT_SW_PAGE_FAULTS_MIN;
        attr.inherit = 1;
        attr.exclude_hv = 1;
        m_fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~KFaultCounter() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    KFaultCounter(const KFaultCounter&) = delete;
    KFaultCounter& operator=(const KFaultCounter&) = delete;
    long Read() const {
        std::uint64_t count = 0;
        return m_fd >= 0 && read(m_fd, &count, sizeof(count)) == sizeof(count) ? static_cast<long>(count) : -1;
    }

private:
    int m_fd = -1;
};

// Runs a statement through the server's client, for loading the rows.
bool ClientRun(const SServer& server, const std::string& sql) {
    if (server.kind == "pg") {
        return RunCommand({server.Get("CLIENT"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", server.Get("HOST"), "-p",
                           server.Get("PORT"), "-U", server.Get("USER"), "-c", sql, server.Get("DATABASE")},
                          {"PGPASSWORD=" + server.Get("PASSWORD")}) == 0;
    }
    if (server.kind == "mariadb") {
        return RunCommand({server.Get("CLIENT"), "--no-defaults", "-h", server.Get("HOST"), "-P", server.Get("PORT"),
                           "-u", server.Get("USER"), "-e", sql, server.Get("DATABASE")},
                          {"MYSQL_PWD=" + server.Get("PASSWORD")}) == 0;
    }
    return RunCommand({"sqlite3", server.Get("DATABASE"), sql}, {}) == 0;
}

std::string LoadSql(const std::string& kind, int rows) {
    const std::string n = std::to_string(rows);
    if (kind == "pg") {
        return "DROP TABLE IF EXISTS fetch_rows; "
               "CREATE TABLE fetch_rows (id int, name varchar(40), amount double precision, stamp timestamp); "
               "INSERT INTO fetch_rows SELECT g, 'name ' || md5(g::text), g * 1.25, "
               "timestamp '2024-01-01 00:00:00' + g * interval '1.5 second' FROM generate_series(1, " +
               n + ") g; ANALYZE fetch_rows;";
    }
    if (kind == "mariadb") {
        return "DROP TABLE IF EXISTS fetch_rows; "
               "CREATE TABLE fetch_rows (id int, name varchar(40), amount double precision, stamp datetime(6)); "
               "INSERT INTO fetch_rows SELECT seq, concat('name ', md5(seq)), seq * 1.25, "
               "timestamp'2024-01-01 00:00:00' + interval (seq * 1500000) microsecond FROM seq_1_to_" +
               n + ";";
    }
    return "DROP TABLE IF EXISTS fetch_rows; "
           "CREATE TABLE fetch_rows (id int, name varchar(40), amount double precision, stamp timestamp); "
           "WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " +
           n +
           ") INSERT INTO fetch_rows SELECT x, 'name ' || hex(randomblob(16)), x * 1.25, "
           "strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || (x * 1.5) || ' seconds') FROM g;";
}

constexpr const char* kQuery = "SELECT id, name, amount, stamp FROM fetch_rows";
constexpr const char* kIntegerQuery = "SELECT id FROM int_rows";

std::string IntegerLoadSql(int rows) {
    return "DROP TABLE IF EXISTS int_rows; CREATE TABLE int_rows (id INTEGER); "
           "WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " +
           std::to_string(rows) + ") INSERT INTO int_rows SELECT x FROM g;";
}

// How the benchmark logs in to a server of its kind.
struct SLogin {
    DBMS_TYPE type = DBMS_SQLITE;
    CString driver_list = u"SQLite3;libsqlite3odbc.so";
    std::u16string server;
    std::u16string database;
    std::u16string user;
    CString password;
};

SLogin LoginOf(const SServer& server) {
    SLogin login;
    login.database = Utf8ToUtf16(server.Get("DATABASE"));
    if (server.kind == "pg") {
        login.type = DBMS_POSTGRESQL;
        login.driver_list = u"PostgreSQL Unicode;psqlodbcw.so";
    } else if (server.kind == "mariadb") {
        login.type = DBMS_MYSQL;
        login.driver_list = u"MariaDB Unicode;libmaodbc.so";
    }
    if (server.kind != "sqlite") {
        login.server = Utf8ToUtf16(server.Get("HOST") + ":" + server.Get("PORT"));
        login.user = Utf8ToUtf16(server.Get("USER"));
        login.password = CString(Utf8ToUtf16(server.Get("PASSWORD")));
    }
    return login;
}

// The fetch through the back end, in a child: the child writes its figures
// into a pipe and the parent adds the child's peak memory.
SRun FetchThroughOdbc(const SServer& server, const char* query) {
    rusage usage{};
    SRun run = RunInChild<SRun>(
        [&server, query] {
            const KFaultCounter faults;
            SRun run;
            SLogin login = LoginOf(server);
            CODBCDynamic command(login.type, login.driver_list);
            SDBDataSet data_set;
            if (command.Connect(login.server.c_str(), login.database.c_str(), login.user.c_str(), login.password,
                                u"fetch_bench", u"")) {
                const std::u16string sql = Utf8ToUtf16(query);
                const Clock::time_point start = Clock::now();
                const double cpu_start = ProcessCpuSeconds();
                const double system_start = SystemCpuSeconds();
                run.ok = command.Execute(sql.c_str(), DBEXEC_KEEP_ON_ERROR) && command.Fetch(data_set, 0, 0);
                run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                run.cpu_seconds = ProcessCpuSeconds() - cpu_start;
                run.system_seconds = SystemCpuSeconds() - system_start;
                run.rows = data_set.GetRowCount();
                // The block, plus the row array of 8 bytes a row.
                run.result_mib = (data_set.GetStorageBytes() + 8.0 * data_set.GetRowCount()) / kMiB;
                run.minor_faults = faults.Read();
            }
            if (!run.ok) {
                std::fprintf(stderr, "%s: %s\n", server.kind.c_str(),
                             Utf16ToUtf8(command.GetMessagesText().View()).c_str());
            }
            return run;
        },
        &usage);
    run.peak_mib = usage.ru_maxrss / 1024.0;
    return run;
}

// The C type and bytes of one bound value, as the back end binds a column of
// that SQL type: texts in the back end's text C type (UTF-8 for MariaDB's
// driver, which converts UTF-16 with a fresh iconv descriptor a value) with
// room for their declared size. PostgreSQL's and MariaDB's date-times are
// bound as text of their declared size, as the back end binds them to keep
// what no date-time value holds (infinities, eras, times past a day).
struct SLoopColumn {
    SQLSMALLINT c_type = 0;
    SQLLEN element = 0;
};

SLoopColumn LoopColumn(SQLSMALLINT text_c_type, SQLSMALLINT sql_type, SQLULEN size, bool date_time_as_text) {
    const bool date_time = sql_type == SQL_TYPE_TIMESTAMP || sql_type == SQL_TYPE_DATE || sql_type == SQL_TYPE_TIME ||
                           sql_type == SQL_TIMESTAMP;
    if (date_time && date_time_as_text) {
        sql_type = SQL_VARCHAR;
    }
    switch (sql_type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIT:
        return {SQL_C_SLONG, sizeof(std::int32_t)};
    case SQL_BIGINT:
        return {SQL_C_SBIGINT, sizeof(std::int64_t)};
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
        return {SQL_C_DOUBLE, sizeof(double)};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
        return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    default:
        break;
    }
    const SQLLEN chars = static_cast<SQLLEN>(std::clamp<SQLULEN>(size, 1, 2000));
    return {text_c_type, text_c_type == SQL_C_CHAR ? 4 * chars + 1 : 2 * (2 * chars + 1)};
}

// The driver's own loop, in a child: connected through the back end, the
// rowset size learnt from the back end's fetch of one row of the same query,
// then the query run on a statement of its own and every rowset fetched.
SRun FetchThroughDriverLoop(const SServer& server, const char* query) {
    rusage usage{};
    SRun measured = RunInChild<SRun>(
        [&server, query] {
            const KFaultCounter faults;
            SRun run;
            SLogin login = LoginOf(server);
            CODBCDynamic command(login.type, login.driver_list);
            if (!command.Connect(login.server.c_str(), login.database.c_str(), login.user.c_str(), login.password,
                                 u"fetch_bench", u"")) {
                std::fprintf(stderr, "%s: %s\n", server.kind.c_str(),
                             Utf16ToUtf8(command.GetMessagesText().View()).c_str());
                return run;
            }
            const std::u16string one_row = Utf8ToUtf16(std::string(query) + " LIMIT 1");
            SDBDataSet probe;
            if (!command.Execute(one_row.c_str(), DBEXEC_KEEP_ON_ERROR) || !command.Fetch(probe, 0, 0)) {
                return run;
            }
            const SQLULEN rowset = static_cast<SQLULEN>(std::max(command.GetRowsetRows(), 1));
            // Each column bound as the back end bound it: the same C type,
            // so that the driver converts each value as it does for the back
            // end (SQLite's integers come as text there), and the same room.
            std::vector<SLoopColumn> back_end;
            SLoopColumn bound;
            for (int column = 0; command.GetColumnBinding(column, bound.c_type, bound.element); ++column) {
                back_end.push_back(bound);
            }
            command.CloseCursor();

            const CODBCDriver& driver = command.GetDriver();
            SQLHANDLE statement = nullptr;
            if (!odbc::Succeeded(driver.AllocHandle(SQL_HANDLE_STMT, command.GetConnectionHandle(), &statement))) {
                return run;
            }
            driver.SetStmtAttr(statement, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), SQL_IS_INTEGER);
            const CString sql(Utf8ToUtf16(query));
            std::vector<std::vector<std::byte>> values;
            std::vector<std::vector<SQLLEN>> indicators;
            SQLULEN fetched = 0;
            const Clock::time_point start = Clock::now();
            const double cpu_start = ProcessCpuSeconds();
            const double system_start = SystemCpuSeconds();
            SQLSMALLINT columns = 0;
            bool ok = odbc::Succeeded(driver.ExecDirect(statement, sql)) &&
                      odbc::Succeeded(driver.NumResultCols(statement, &columns)) && columns > 0;
            if (ok && rowset > 1) {
                ok = odbc::Succeeded(driver.SetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE,
                                                        reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) &&
                     odbc::Succeeded(driver.SetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE,
                                                        reinterpret_cast<SQLPOINTER>(rowset), 0)) &&
                     odbc::Succeeded(driver.SetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
            }
            for (SQLSMALLINT column = 1; ok && column <= columns; ++column) {
                CString name;
                SQLSMALLINT sql_type = 0;
                SQLULEN size = 0;
                SQLSMALLINT digits = 0;
                SQLSMALLINT nullable = 0;
                ok = odbc::Succeeded(driver.DescribeCol(statement, static_cast<SQLUSMALLINT>(column), name, &sql_type,
                                                        &size, &digits, &nullable));
                const std::size_t index = static_cast<std::size_t>(column - 1);
                const SLoopColumn bound = index < back_end.size() && back_end[index].element > 0
                                              ? back_end[index]
                                              : LoopColumn(command.GetTextCType(), sql_type, size,
                                                           server.kind == "pg" || server.kind == "mariadb");
                values.emplace_back(static_cast<std::size_t>(bound.element) * rowset);
                indicators.emplace_back(rowset);
                ok = ok &&
                     odbc::Succeeded(driver.BindCol(statement, static_cast<SQLUSMALLINT>(column), bound.c_type,
                                                    values.back().data(), bound.element, indicators.back().data()));
            }
            long rows = 0;
            while (ok) {
                const SQLRETURN rc = driver.Fetch(statement);
                if (rc == SQL_NO_DATA) {
                    break;
                }
                ok = odbc::Succeeded(rc);
                const SQLULEN got = rowset > 1 ? fetched : 1;
                rows += static_cast<long>(got);
            }
            run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            run.cpu_seconds = ProcessCpuSeconds() - cpu_start;
            run.system_seconds = SystemCpuSeconds() - system_start;
            run.ok = ok;
            run.rows = rows;
            run.minor_faults = faults.Read();
            driver.FreeHandle(SQL_HANDLE_STMT, statement);
            return run;
        },
        &usage);
    measured.peak_mib = usage.ru_maxrss / 1024.0;
    return measured;
}

SRun FetchThroughClient(const SServer& server, const char* query) {
    std::vector<std::string> args;
    std::vector<std::string> env;
    if (server.kind == "pg") {
        args = {server.Get("CLIENT"),
                "-X",
                "-A",
                "-t",
                "-h",
                server.Get("HOST"),
                "-p",
                server.Get("PORT"),
                "-U",
                server.Get("USER"),
                "-c",
                query,
                server.Get("DATABASE")};
        env = {"PGPASSWORD=" + server.Get("PASSWORD")};
    } else if (server.kind == "mariadb") {
        args = {server.Get("CLIENT"),
                "--no-defaults",
                "-B",
                "--quick",
                "-h",
                server.Get("HOST"),
                "-P",
                server.Get("PORT"),
                "-u",
                server.Get("USER"),
                "-e",
                query,
                server.Get("DATABASE")};
        env = {"MYSQL_PWD=" + server.Get("PASSWORD")};
    } else {
        args = {"sqlite3", server.Get("DATABASE"), query};
    }
    SRun run;
    rusage usage{};
    const Clock::time_point start = Clock::now();
    run.ok = RunCommand(args, env, {.usage = &usage}) == 0;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peak_mib = usage.ru_maxrss / 1024.0;
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.system_seconds =
        static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    run.minor_faults = usage.ru_minflt;
    return run;
}

// Keeps the fastest run by wall time, the least CPU time (with the system
// time of that run) and the highest peak of all runs.
void KeepBest(SRun& best, const SRun& run) {
    const bool least_cpu = !best.ok || run.cpu_seconds < best.cpu_seconds;
    const double cpu = least_cpu ? run.cpu_seconds : best.cpu_seconds;
    const double system = least_cpu ? run.system_seconds : best.system_seconds;
    const double peak = std::max(best.peak_mib, run.peak_mib);
    if (!best.ok || run.seconds < best.seconds) {
        best = run;
    }
    best.peak_mib = peak;
    best.cpu_seconds = cpu;
    best.system_seconds = system;
}

void PrintEachRun(const char* name, const SRun& run) {
    if (g_print_each_run && run.ok) {
        std::printf("  run: %-28s %8.3f s (CPU %6.3f s, system %6.3f s) %9ld faults\n", name, run.seconds,
                    run.cpu_seconds, run.system_seconds, run.minor_faults);
    }
}

SRun Best(const std::function<SRun()>& measure) {
    SRun best;
    for (int run_idx = 0; run_idx < kRuns; ++run_idx) {
        const SRun run = measure();
        if (!run.ok) {
            return run;
        }
        KeepBest(best, run);
    }
    return best;
}

// The back end and the driver loop run by turns, so that a change in the
// load of a shared machine falls on both rather than on one's three runs.
std::pair<SRun, SRun> BestByTurns(const std::function<SRun()>& first, const std::function<SRun()>& second) {
    SRun best_first;
    SRun best_second;
    for (int run_idx = 0; run_idx < kRuns; ++run_idx) {
        const SRun a = first();
        PrintEachRun("first", a);
        const SRun b = second();
        PrintEachRun("second", b);
        if (!a.ok || !b.ok) {
            return {a.ok ? best_first : a, b.ok ? best_second : b};
        }
        KeepBest(best_first, a);
        KeepBest(best_second, b);
    }
    return {best_first, best_second};
}

void PrintRow(const char* name, const SRun& run, int rows) {
    if (!run.ok) {
        std::printf("%-34s failed\n", name);
        return;
    }
    std::printf("%-34s %8.3f s (CPU %6.3f s, system %6.3f s) %12.0f rows/s %9.1f MiB peak %9ld faults", name,
                run.seconds, run.cpu_seconds, run.system_seconds, rows / run.seconds, run.peak_mib, run.minor_faults);
    if (run.result_mib > 0) {
        std::printf("  (result set %.1f MiB, peak %.2fx the result set)", run.result_mib,
                    run.peak_mib / run.result_mib);
    }
    std::printf("\n");
}

void PrintRatios(const SRun& odbc, const SRun& loop, const SRun& client) {
    if (odbc.ok && loop.ok) {
        std::printf("%-34s %.2fx the driver loop's time, %.2fx its CPU time\n", "", odbc.seconds / loop.seconds,
                    odbc.cpu_seconds / loop.cpu_seconds);
    }
    if (odbc.ok && client.ok) {
        std::printf("%-34s %.2fx the client's time\n", "", odbc.seconds / client.seconds);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    const int integer_rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultIntegerRows;
    const std::string kinds = argc > 3 ? argv[3] : "pg,mariadb,sqlite";
    for (int arg = 4; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--no-populate") == 0) {
            SetPopulateRefusedForTesting(true);
        } else if (std::strcmp(argv[arg], "--each") == 0) {
            g_print_each_run = true;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    char root_pattern[] = "/tmp/tw_fetch_bench_XXXXXX";
    if (mkdtemp(root_pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = root_pattern;
    // The ODBC back end reads the driver entries from here, not the machine's.
    const std::string odbcinst = root + "/odbcinst.ini";
    std::ofstream(odbcinst) << "[PostgreSQL Unicode]\nDriver = psqlodbcw.so\n\n"
                               "[MariaDB Unicode]\nDriver = libmaodbc.so\n\n"
                               "[SQLite3]\nDriver = libsqlite3odbc.so\n";
    setenv("ODBCSYSINI", root.c_str(), 1);
    setenv("ODBCINI", (root + "/odbc.ini").c_str(), 1);

    std::vector<SServer> servers(3);
    servers[0].kind = "pg";
    servers[1].kind = "mariadb";
    servers[2].kind = "sqlite";
    std::printf("fetch_bench: %d rows of (int, varchar(40), double precision, timestamp), best of %d runs\n\n", rows,
                kRuns);
    for (SServer& server : servers) {
        if (!Wanted(kinds, server.kind)) {
            continue;
        }
        if (server.kind == "sqlite") {
            server.env["DATABASE"] = root + "/fetch.db";
        } else if (!StartServer(server, root)) {
            continue;
        }
        if (!ClientRun(server, LoadSql(server.kind, rows))) {
            std::fprintf(stderr, "%s: loading the rows failed; skipped\n", server.kind.c_str());
            continue;
        }
        const auto [odbc, loop] = BestByTurns([&] { return FetchThroughOdbc(server, kQuery); },
                                              [&] { return FetchThroughDriverLoop(server, kQuery); });
        const SRun client = Best([&] { return FetchThroughClient(server, kQuery); });
        const std::string odbc_name = server.kind + " through the ODBC back end";
        const std::string client_name = server.kind == "pg"        ? "psql -A -t -c > /dev/null"
                                        : server.kind == "mariadb" ? "mariadb -B --quick -e > /dev/null"
                                                                   : "sqlite3 shell > /dev/null";
        PrintRow(odbc_name.c_str(), odbc, rows);
        PrintRow("plain driver loop, same options", loop, rows);
        PrintRow(client_name.c_str(), client, rows);
        PrintRatios(odbc, loop, client);
        std::fflush(stdout);
    }
    SServer& sqlite = servers[2];
    if (Wanted(kinds, "sqlite")) {
        std::printf("sqlite: %d rows of one integer, best of %d runs\n\n", integer_rows, kRuns);
        if (ClientRun(sqlite, IntegerLoadSql(integer_rows))) {
            const auto [odbc, loop] = BestByTurns([&] { return FetchThroughOdbc(sqlite, kIntegerQuery); },
                                                  [&] { return FetchThroughDriverLoop(sqlite, kIntegerQuery); });
            const SRun client = Best([&] { return FetchThroughClient(sqlite, kIntegerQuery); });
            PrintRow("sqlite through the ODBC back end", odbc, integer_rows);
            PrintRow("plain driver loop, same options", loop, integer_rows);
            PrintRow("sqlite3 shell > /dev/null", client, integer_rows);
            PrintRatios(odbc, loop, client);
        } else {
            std::fprintf(stderr, "sqlite: loading the integer rows failed; skipped\n");
        }
    }
    for (SServer& server : servers) {
        StopServer(server);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
