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
// Then, on SQLite only, a result of many small rows (one integer each, 10
// million by default), where the row array is as large as the values: its
// peak beside the result set's own size shows what growing the storage
// costs.
//
// Run by hand: fetch_bench [rows] [integer rows] [kinds], kinds a comma
// list of pg, mariadb and sqlite (all by default). Figures are the best of
// three runs.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include <vector>

#include "bench/bench_child.h"
#include "bench/bench_servers.h"
#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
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
    double peak_mib = 0.0;
    double result_mib = 0.0; // the result set's own storage (ODBC runs only)
    long rows = 0;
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

// The fetch through the back end, in a child: the child writes its figures
// into a pipe and the parent adds the child's peak memory.
SRun FetchThroughOdbc(const SServer& server, const char* query) {
    rusage usage{};
    SRun run = RunInChild<SRun>(
        [&server, query] {
            SRun run;
            DBMS_TYPE type = DBMS_SQLITE;
            CString driver_list = u"SQLite3;libsqlite3odbc.so";
            std::u16string server_text;
            std::u16string database = Utf8ToUtf16(server.Get("DATABASE"));
            std::u16string user;
            CString password;
            if (server.kind == "pg") {
                type = DBMS_POSTGRESQL;
                driver_list = u"PostgreSQL Unicode;psqlodbcw.so";
            } else if (server.kind == "mariadb") {
                type = DBMS_MYSQL;
                driver_list = u"MariaDB Unicode;libmaodbc.so";
            }
            if (server.kind != "sqlite") {
                server_text = Utf8ToUtf16(server.Get("HOST") + ":" + server.Get("PORT"));
                user = Utf8ToUtf16(server.Get("USER"));
                password = CString(Utf8ToUtf16(server.Get("PASSWORD")));
            }
            CODBCDynamic command(type, driver_list);
            SDBDataSet data_set;
            if (command.Connect(server_text.c_str(), database.c_str(), user.c_str(), password, u"fetch_bench", u"")) {
                const std::u16string sql = Utf8ToUtf16(query);
                const Clock::time_point start = Clock::now();
                run.ok = command.Execute(sql.c_str(), DBEXEC_KEEP_ON_ERROR) && command.Fetch(data_set, 0, 0);
                run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                run.rows = data_set.GetRowCount();
                // The block, plus the row array of 8 bytes a row.
                run.result_mib = (data_set.GetStorageBytes() + 8.0 * data_set.GetRowCount()) / kMiB;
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
    return run;
}

SRun Best(const std::function<SRun()>& measure) {
    SRun best;
    for (int run_idx = 0; run_idx < kRuns; ++run_idx) {
        const SRun run = measure();
        if (!run.ok) {
            return run;
        }
        if (!best.ok || run.seconds < best.seconds) {
            const double peak = std::max(best.peak_mib, run.peak_mib);
            best = run;
            best.peak_mib = peak;
        } else {
            best.peak_mib = std::max(best.peak_mib, run.peak_mib);
        }
    }
    return best;
}

void PrintRow(const char* name, const SRun& run, int rows) {
    if (!run.ok) {
        std::printf("%-34s failed\n", name);
        return;
    }
    std::printf("%-34s %8.3f s %12.0f rows/s %9.1f MiB peak", name, run.seconds, rows / run.seconds, run.peak_mib);
    if (run.result_mib > 0) {
        std::printf("  (result set %.1f MiB, peak %.2fx the result set)", run.result_mib,
                    run.peak_mib / run.result_mib);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    const int integer_rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultIntegerRows;
    const std::string kinds = argc > 3 ? argv[3] : "pg,mariadb,sqlite";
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
        const SRun odbc = Best([&] { return FetchThroughOdbc(server, kQuery); });
        const SRun client = Best([&] { return FetchThroughClient(server, kQuery); });
        const std::string odbc_name = server.kind + " through the ODBC back end";
        const std::string client_name = server.kind == "pg"        ? "psql -A -t -c > /dev/null"
                                        : server.kind == "mariadb" ? "mariadb -B --quick -e > /dev/null"
                                                                   : "sqlite3 shell > /dev/null";
        PrintRow(odbc_name.c_str(), odbc, rows);
        PrintRow(client_name.c_str(), client, rows);
        if (odbc.ok && client.ok) {
            std::printf("%-34s %.2fx the client's time\n\n", "", odbc.seconds / client.seconds);
        }
        std::fflush(stdout);
    }
    SServer& sqlite = servers[2];
    if (Wanted(kinds, "sqlite")) {
        std::printf("sqlite: %d rows of one integer, best of %d runs\n\n", integer_rows, kRuns);
        if (ClientRun(sqlite, IntegerLoadSql(integer_rows))) {
            PrintRow("sqlite through the ODBC back end", Best([&] { return FetchThroughOdbc(sqlite, kIntegerQuery); }),
                     integer_rows);
            PrintRow("sqlite3 shell > /dev/null", Best([&] { return FetchThroughClient(sqlite, kIntegerQuery); }),
                     integer_rows);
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
