// DB2 fetch benchmark: 1,000,000 rows (int, varchar(40), double precision,
// timestamp) fetched into an SDBDataSet through the DB2 CLI back end from
// PostgreSQL, with psqlodbc's driver library loaded as the client library,
// beside the ODBC back end on the same driver and psql -A -t writing the same
// rows to /dev/null. The DB2 back end is given the streaming options the ODBC
// back end adds for psqlodbc on its own (UseDeclareFetch=1;Fetch=4096), so
// both hold a block of rows at a time, not the whole result.
//
// Rows per second and peak resident memory of each; every fetch runs in a
// child process of its own (getrusage of the child through wait4), and the
// two back ends run by turns. The server is a throw-away one started here with
// tests/support/pg_server.sh (from the source tree it was built from, or
// $TW_SOURCE_DIR) and stopped at the end.
//
// Run by hand: db2_fetch_bench [rows] [runs] (best of the runs, default 3).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/bench_child.h"
#include "bench/bench_servers.h"
#include "dbaccess/data_set.h"
#include "dbaccess/db2/db2_command.h"
#include "dbaccess/db2/db2_env.h"
#include "dbaccess/odbc/odbc_command.h"
#include "platform/core/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kDefaultRuns = 3;
constexpr const char* kPsqlOdbc = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
constexpr const char* kQuery = "SELECT id, name, amount, stamp FROM fetch_rows";

struct SRun {
    bool ok = false;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    double peak_mib = 0.0;
    long rows = 0;
};

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ChildCpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool LoadRows(const SServer& server, int rows) {
    const std::string sql =
        "DROP TABLE IF EXISTS fetch_rows; "
        "CREATE TABLE fetch_rows (id int, name varchar(40), amount double precision, stamp timestamp); "
        "INSERT INTO fetch_rows SELECT g, 'name ' || md5(g::text), g * 1.25, "
        "timestamp '2024-01-01 00:00:00' + g * interval '1.5 second' FROM generate_series(1, " +
        std::to_string(rows) + ") g; ANALYZE fetch_rows;";
    return RunCommand({server.Get("CLIENT"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", server.Get("HOST"), "-p",
                       server.Get("PORT"), "-U", server.Get("USER"), "-c", sql, server.Get("DATABASE")},
                      {"PGPASSWORD=" + server.Get("PASSWORD")}) == 0;
}

// Connects the command, runs the query and fetches every row into a result
// set; the child's figures.
SRun Measure(CDbCommand& command, const SServer& server, const std::u16string& options) {
    SRun run;
    CString password(Utf8ToUtf16(server.Get("PASSWORD")).c_str());
    const std::u16string host = Utf8ToUtf16(server.Get("HOST") + ":" + server.Get("PORT"));
    if (!command.Connect(host.c_str(), Utf8ToUtf16(server.Get("DATABASE")).c_str(),
                         Utf8ToUtf16(server.Get("USER")).c_str(), password, u"db2_fetch_bench", options.c_str())) {
        std::fprintf(stderr, "connect: %s\n", Utf16ToUtf8(command.GetMessagesText().View()).c_str());
        return run;
    }
    SDBDataSet data_set;
    const std::u16string sql = Utf8ToUtf16(kQuery);
    const Clock::time_point start = Clock::now();
    const double cpu_start = ProcessCpuSeconds();
    run.ok = command.Execute(sql.c_str(), DBEXEC_KEEP_ON_ERROR) && command.Fetch(data_set, 0, 0);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_seconds = ProcessCpuSeconds() - cpu_start;
    run.rows = data_set.GetRowCount();
    if (!run.ok) {
        std::fprintf(stderr, "fetch: %s\n", Utf16ToUtf8(command.GetMessagesText().View()).c_str());
    }
    return run;
}

SRun InChild(const std::function<SRun()>& body) {
    rusage usage{};
    SRun run = RunInChild<SRun>(body, &usage);
    run.peak_mib = usage.ru_maxrss / 1024.0;
    return run;
}

SRun ThroughDB2(const SServer& server) {
    return InChild([&server] {
        SetDB2LibraryForTesting(Utf8ToUtf16(kPsqlOdbc).c_str());
        CDB2cli command(DBMS_DB2_LUW, 0);
        const std::u16string options = Utf8ToUtf16(
            "SERVER=" + server.Get("HOST") + ";DATABASE=" + server.Get("DATABASE") + ";UseDeclareFetch=1;Fetch=4096;");
        return Measure(command, server, options);
    });
}

SRun ThroughOdbc(const SServer& server) {
    return InChild([&server] {
        CODBCDynamic command(DBMS_POSTGRESQL, u"PostgreSQL Unicode;psqlodbcw.so");
        return Measure(command, server, u"");
    });
}

SRun ThroughPsql(const SServer& server) {
    SRun run;
    rusage usage{};
    const Clock::time_point start = Clock::now();
    run.ok = RunCommand({server.Get("CLIENT"), "-X", "-A", "-t", "-h", server.Get("HOST"), "-p", server.Get("PORT"),
                         "-U", server.Get("USER"), "-c", kQuery, server.Get("DATABASE")},
                        {"PGPASSWORD=" + server.Get("PASSWORD")}, {.usage = &usage}) == 0;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_seconds = ChildCpuSeconds(usage);
    run.peak_mib = usage.ru_maxrss / 1024.0;
    return run;
}

// Keeps the fastest wall time, the least CPU time and the highest peak.
void KeepBest(SRun& best, const SRun& run) {
    if (!run.ok) {
        return;
    }
    if (!best.ok) {
        best = run;
        return;
    }
    best.peak_mib = std::max(best.peak_mib, run.peak_mib);
    best.cpu_seconds = std::min(best.cpu_seconds, run.cpu_seconds);
    if (run.seconds < best.seconds) {
        const double peak = best.peak_mib;
        const double cpu = best.cpu_seconds;
        best = run;
        best.peak_mib = peak;
        best.cpu_seconds = cpu;
    }
}

void PrintRow(const char* name, const SRun& run, int rows) {
    if (!run.ok) {
        std::printf("%-36s failed\n", name);
        return;
    }
    std::printf("%-36s %8.3f s (CPU %6.3f s) %12.0f rows/s %9.1f MiB peak\n", name, run.seconds, run.cpu_seconds,
                rows / run.seconds, run.peak_mib);
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRuns;
    std::signal(SIGPIPE, SIG_IGN);
    char root_pattern[] = "/tmp/tw_db2_fetch_bench_XXXXXX";
    if (mkdtemp(root_pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = root_pattern;
    // The ODBC back end reads its driver entry from here, not the machine's.
    std::ofstream(root + "/odbcinst.ini") << "[PostgreSQL Unicode]\nDriver = psqlodbcw.so\n";
    setenv("ODBCSYSINI", root.c_str(), 1);
    setenv("ODBCINI", (root + "/odbc.ini").c_str(), 1);

    SServer server;
    server.kind = "pg";
    int status = 0;
    if (!StartServer(server, root)) {
        status = 1;
    } else if (!LoadRows(server, rows)) {
        std::fprintf(stderr, "loading the rows failed\n");
        status = 1;
    } else {
        std::printf("db2_fetch_bench: %d rows of (int, varchar(40), double precision, timestamp) from PostgreSQL, "
                    "best of %d runs\n\n",
                    rows, runs);
        SRun db2;
        SRun odbc;
        SRun psql;
        for (int run = 0; run < runs; ++run) {
            KeepBest(db2, ThroughDB2(server));
            KeepBest(odbc, ThroughOdbc(server));
            KeepBest(psql, ThroughPsql(server));
        }
        PrintRow("DB2 CLI back end (psqlodbcw.so)", db2, rows);
        PrintRow("ODBC back end (psqlodbcw.so)", odbc, rows);
        PrintRow("psql -A -t -c > /dev/null", psql, rows);
        if (db2.ok && odbc.ok) {
            std::printf("\nDB2 over ODBC: wall %.2fx, CPU %.2fx, peak %.2fx (goal: wall within 1.10x, same peak)\n",
                        db2.seconds / odbc.seconds, db2.cpu_seconds / odbc.cpu_seconds, db2.peak_mib / odbc.peak_mib);
        }
    }
    StopServer(server);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
