// SQL from result rows, INSERT statements of a whole result into a file (the
// result grid's "To File as INSERT"): 1,000,000 rows of 10 columns
// (integers, texts, doubles, a timestamp) fetched from a SQLite file through
// the connection handler into one result set, as a query window holds them,
// then written by WriteRowInsertsToFile with the program's default layout
// (column lists on lines of their own). Beside it, in the same run, the
// sqlite3 shell's `.dump` of the same table and, when a PostgreSQL server can
// be started (tests/support/pg_server.sh), `pg_dump --inserts --data-only -t`
// of the same rows loaded there.
//
// Our run is a child process of its own: it reports the fetch and the write
// apart (the command writes a result already fetched, so the write is the
// figure to set beside the peers), the result set's own bytes
// (SDBDataSet::GetStorageBytes), the resident memory when the rows are in
// and the peak (VmHWM) after the write: the write's extra memory is the
// difference. The peers' peaks come from wait4.
//
// Run by hand: rowsql_bench [rows] [runs] [kinds], kinds a comma list of
// ours, dump, pgdump (default all). Runs go in rounds; figures are medians.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "bench/bench_servers.h"
#include "dbaccess/data_set.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/connection_requests.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dialects/sql_formatter.h"
#include "dialects/sql_scriptor.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/utf_text.h"
#include "windows/row_sql.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kDefaultRuns = 1;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr const char16_t* kDriverList = u"SQLite3;libsqlite3odbc.so";

struct SRun {
    bool ok = false;
    double seconds = 0.0;       // the write (ours) or the whole peer
    double fetch_seconds = 0.0; // ours: the rows into the result set
    double set_mib = 0.0;       // ours: the result set's own bytes
    double rss_mib = 0.0;       // ours: resident with the rows in, before the write
    double peak_mib = 0.0;      // peak resident of the whole run
    long long bytes = 0;        // size of the file written
};

double StatusMib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atof(line.c_str() + prefix.size()) / 1024.0; // kB
        }
    }
    return 0.0;
}

long long FileBytes(const std::string& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : static_cast<long long>(size);
}

void Configure(const std::string& folder, SScopedEnvironment& environment) {
    std::ofstream(folder + "/odbcinst.ini") << "[SQLite3]\nDriver = libsqlite3odbc.so\n";
    std::ofstream(folder + "/odbc.ini") << "";
    environment.Set("ODBCSYSINI", folder);
    environment.Set("ODBCINI", folder + "/odbc.ini");
    environment.Unset("ODBCINSTINI");
    WriteSetting(ForDbms(kDbmsOdbcDrivers, FindDbmsInfo(DBMS_SQLITE).key), kDriverList);
}

bool Fill(const std::string& database, int rows) {
    CODBCDynamic command(DBMS_SQLITE, CString(kDriverList));
    CString password;
    if (!command.Connect(u"", U16(database).c_str(), u"", password, u"rowsql_bench", u"")) {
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

// The rows fetched into one result set, then the INSERT statements of all of
// them written to `out`.
SRun Ours(const std::string& database, const std::string& out) {
    SRun run;
    KConnectionHandler handler;
    const Clock::time_point start = Clock::now();
    if (!handler.Connect(DBMS_SQLITE, u"", U16(database).c_str(), u"", u"-+-+-", u"", /*start_thread=*/true,
                         /*production=*/false)) {
        std::fprintf(stderr, "ours: %s\n", Utf16ToUtf8(handler.GetResultText().View()).c_str());
        return run;
    }
    handler.SetSynchronous();
    if (!handler.Execute(u"SELECT * FROM bench_rows", kFetchModeDefault)) {
        std::fprintf(stderr, "ours: %s\n", Utf16ToUtf8(handler.GetResultText().View()).c_str());
        return run;
    }
    run.fetch_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    SDBDataSet& set = handler.GetResultSet();
    run.set_mib = set.GetStorageBytes() / kMiB;
    run.rss_mib = StatusMib("VmRSS");

    SRowSqlContext context;
    context.dialect = handler.GetDialect();
    context.data = &set;
    context.table = context.dialect->QuoteIdentifier(u"bench_rows", u'\0');
    context.layout = kDefaultFormatterOptions;
    SRowSqlRect rect;
    for (int column = 0; column < set.GetColumnCount(); ++column) {
        rect.columns.push_back(column);
        context.grid_columns.push_back(column);
    }
    rect.rows.resize(static_cast<std::size_t>(set.GetRowCount()));
    for (int row = 0; row < set.GetRowCount(); ++row) {
        rect.rows[static_cast<std::size_t>(row)] = row;
    }
    CString error;
    const Clock::time_point write_start = Clock::now();
    run.ok = WriteRowInsertsToFile(context, rect, U16(out).c_str(), ETextEncoding::Utf8, error);
    run.seconds = std::chrono::duration<double>(Clock::now() - write_start).count();
    if (!run.ok) {
        std::fprintf(stderr, "ours: %s\n", Utf16ToUtf8(error.View()).c_str());
    }
    run.bytes = FileBytes(out);
    return run;
}

SRun Peer(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
    SRun run;
    rusage usage{};
    const Clock::time_point start = Clock::now();
    run.ok = RunCommand(args, env, {.stdout_path = out, .usage = &usage}) == 0;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peak_mib = usage.ru_maxrss / 1024.0;
    run.bytes = FileBytes(out);
    return run;
}

// The same rows in a PostgreSQL table of the same name: the shell's CSV,
// copied in with psql.
bool LoadIntoPostgres(const SServer& server, const std::string& database, const std::string& folder) {
    const std::string csv = folder + "/rows.csv";
    if (RunCommand({"sqlite3", "-csv", database, "SELECT * FROM bench_rows"}, {}, {.stdout_path = csv}) != 0) {
        return false;
    }
    const std::string script = folder + "/load.sql";
    std::ofstream(script) << "DROP TABLE IF EXISTS bench_rows;\n"
                             "CREATE TABLE bench_rows (id integer, name varchar(40), amount double precision, "
                             "stamp timestamp, qty integer, code varchar(10), ratio double precision, "
                             "note varchar(60), flag integer, big bigint);\n"
                             "\\copy bench_rows FROM '"
                          << csv << "' CSV\n";
    return RunCommand({server.Get("CLIENT"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", server.Get("HOST"), "-p",
                       server.Get("PORT"), "-U", server.Get("USER"), "-f", script, server.Get("DATABASE")},
                      {"PGPASSWORD=" + server.Get("PASSWORD"), "PGOPTIONS=-c client_min_messages=warning"}) == 0;
}

std::string PgDumpTool(const SServer& server) {
    const std::filesystem::path beside = std::filesystem::path(server.Get("CLIENT")).parent_path() / "pg_dump";
    return access(beside.c_str(), X_OK) == 0 ? beside.string() : std::string("pg_dump");
}

SRun Median(std::vector<SRun> runs) {
    std::erase_if(runs, [](const SRun& run) { return !run.ok; });
    if (runs.empty()) {
        return SRun{};
    }
    std::sort(runs.begin(), runs.end(), [](const SRun& a, const SRun& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

void Report(const char* name, const SRun& run, int rows) {
    if (!run.ok) {
        std::printf("%-34s failed or not run\n", name);
        return;
    }
    std::printf("%-34s %7.2f s %11.0f rows/s %8.1f MiB peak %8.1f MiB written\n", name, run.seconds, rows / run.seconds,
                run.peak_mib, run.bytes / kMiB);
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : kDefaultRows;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRuns;
    const std::string kinds = argc > 3 ? argv[3] : "ours,dump,pgdump";
    char pattern[] = "/tmp/tw_rowsql_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    SSettingsSandbox settings(folder);
    Configure(folder, settings.Environment());
    const SScopedServices services;
    const std::string database = folder + "/bench.db";
    std::printf("rowsql_bench: INSERT statements of %d rows x 10 columns, median of %d\n", rows, runs);
    if (!Fill(database, rows)) {
        std::filesystem::remove_all(folder);
        return 1;
    }
    SServer pg;
    pg.kind = "pg";
    const bool pg_dump = Wanted(kinds, "pgdump") && StartServer(pg, folder) && LoadIntoPostgres(pg, database, folder);
    std::vector<SRun> ours_runs;
    std::vector<SRun> dump_runs;
    std::vector<SRun> pg_runs;
    for (int round = 0; round < runs; ++round) {
        if (Wanted(kinds, "ours")) {
            ours_runs.push_back(RunInChild<SRun>([&] {
                SRun run = Ours(database, folder + "/ours.sql");
                run.peak_mib = StatusMib("VmHWM");
                return run;
            }));
        }
        if (Wanted(kinds, "dump")) {
            dump_runs.push_back(Peer({"sqlite3", database, ".dump bench_rows"}, {}, folder + "/dump.sql"));
        }
        if (pg_dump) {
            pg_runs.push_back(Peer({PgDumpTool(pg), "--inserts", "--data-only", "-t", "bench_rows", "-h",
                                    pg.Get("HOST"), "-p", pg.Get("PORT"), "-U", pg.Get("USER"), pg.Get("DATABASE")},
                                   {"PGPASSWORD=" + pg.Get("PASSWORD")}, folder + "/pg_dump.sql"));
        }
    }
    const SRun ours = Median(ours_runs);
    const SRun dump = Median(dump_runs);
    if (Wanted(kinds, "ours")) {
        Report("ToFileInsert write (rows fetched)", ours, rows);
        if (ours.ok) {
            std::printf("%-34s %7.2f s; result set %.1f MiB, resident %.1f MiB with the rows in, peak %.1f MiB "
                        "(+%.1f MiB writing)\n",
                        "  fetch into the result set", ours.fetch_seconds, ours.set_mib, ours.rss_mib, ours.peak_mib,
                        ours.peak_mib - ours.rss_mib);
        }
    }
    if (Wanted(kinds, "dump")) {
        Report("sqlite3 .dump bench_rows", dump, rows);
    }
    if (Wanted(kinds, "pgdump")) {
        Report("pg_dump --inserts --data-only -t", Median(pg_runs), rows);
    }
    if (ours.ok && dump.ok) {
        std::printf("write speed over sqlite3 .dump: %.2fx\n", dump.seconds / ours.seconds);
    }
    StopServer(pg);
    std::filesystem::remove_all(folder);
    return 0;
}
