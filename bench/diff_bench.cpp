// The difference engine on two text files: 100,000 and 1,000,000 lines with
// 0.1%, 1% and 10% of the lines changed, 100,000 lines against 100,000
// wholly different ones, and two files of 100,000 lines made only of a few
// repeated lines ("{", "END;", "}", blank), 10% of them changed, or the two
// drawn apart. Beside it, on the same files in the same run: GNU `diff`,
// `diff --minimal` and `git diff --no-index --minimal`.
//
//   diff_bench [cases]     cases: a comma list of 100k-0.1,100k-1,100k-10,
//                          1m-0.1,1m-1,1m-10,100k-other,100k-repeated-10,
//                          100k-repeated-other,data-1m (default all)
//   diff_bench --make case left right
//                          writes a case's two files and ends, for a
//                          profiler run of `diff_bench --engine left right`
//
// The lines are SQL-like, one in five taken from a handful of repeated lines
// (blank, "END;", "GO", ...) as in real scripts, so that the engine cannot
// leave every changed line out of its search. A changed line is, in turn,
// rewritten, deleted, or given a new line before it (a repeated one every
// other time). Each program runs in a child of its own; the figures are its
// wall time, CPU time (user and system) and peak resident memory (getrusage
// of the child); on a busy machine the CPU time is the steadier figure. The engine's
// figure is the whole job: both files read with encoding detection
// (CDiffText::LoadFile), then compared (KDiffEngine::Compare), the compare
// alone in brackets; the tools write their output to /dev/null. The engine's
// edit count (deleted + inserted lines, a change counting as one of each)
// must equal `diff --minimal`'s, both being minimal; the last column says so.
//
// The data case (data-1m) compares two SQLite tables of 1,000,000 rows of
// five columns (integer, two texts, a double, a timestamp text), the second
// with 2% of the rows changed (a note rewritten), 1% deleted and 1% new rows
// inserted, as Run Diff of the data pane does it: a CDataCompareDlg
// (offscreen) with both sides connected to the file through the ODBC back
// end runs the two queries, each on its side's connection, both at once, and
// fills the two CDiffData; the engine then compares them. The pane's figure
// is that run plus the compare (the run and the compare apart in brackets);
// its CPU time and peak memory are the child's, connections included. Beside
// it, one table fetched alone through a connection handler in the same
// child: the fetch of the slower side with nothing beside it, which the
// pane's run cannot go below. The peer: the sqlite3 shell computing both
// differences with EXCEPT, and the two tables written as CSV by the sqlite3
// shell and compared by `diff --minimal` (the edit counts of all three must
// agree; the rows are compared by their values, as EXCEPT compares them).
//
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/connection_requests.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "windows/compare_panes.h"
#include "windows/diff/diff_data.h"
#include "windows/diff/diff_engine.h"
#include "windows/diff/diff_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU time of this process so far, in seconds.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct SCase {
    const char* name;
    int lines;
    double changed; // share of the lines changed
    bool other;     // the right file is drawn apart from the left one
    bool few;       // every line is one of a few repeated ones
};

const SCase kCases[] = {
    {"100k-0.1", 100000, 0.001, false, false},
    {"100k-1", 100000, 0.01, false, false},
    {"100k-10", 100000, 0.1, false, false},
    {"1m-0.1", 1000000, 0.001, false, false},
    {"1m-1", 1000000, 0.01, false, false},
    {"1m-10", 1000000, 0.1, false, false},
    {"100k-other", 100000, 0.0, true, false},
    {"100k-repeated-10", 100000, 0.1, false, true},
    {"100k-repeated-other", 100000, 0.0, true, true},
};

const char* const kRepeated[] = {"", "END;", "GO", "    RETURN 0;", "COMMIT;", ")", "BEGIN"};
const char* const kFew[] = {"{", "END;", "", "}"};

std::string Line(std::mt19937& random, unsigned row, const char* prefix, bool few = false) {
    if (few) {
        return kFew[random() % 4];
    }
    if (random() % 5 == 0) {
        return kRepeated[random() % 7];
    }
    char line[160];
    std::snprintf(line, sizeof line, "%sINSERT INTO orders (id, customer, amount) VALUES (%u, 'customer %u', %u.%02u);",
                  prefix, row, static_cast<unsigned>(random() % 9973), static_cast<unsigned>(random() % 100000),
                  static_cast<unsigned>(random() % 100));
    return line;
}

void MakeFiles(const SCase& c, const std::string& left_path, const std::string& right_path) {
    std::mt19937 random(1213);
    std::ofstream left(left_path, std::ios::binary | std::ios::trunc);
    std::ofstream right(right_path, std::ios::binary | std::ios::trunc);
    const unsigned threshold = static_cast<unsigned>(c.changed * 1e6);
    unsigned kind = 0;
    for (unsigned row = 0; row < static_cast<unsigned>(c.lines); ++row) {
        const std::string line = Line(random, row, "", c.few);
        left << line << '\n';
        if (c.other) {
            right << (c.few ? Line(random, row, "", true) : Line(random, row, "-- ") + "x") << '\n';
            continue;
        }
        if (random() % 1000000 >= threshold) {
            right << line << '\n';
            continue;
        }
        switch (kind++ % 4) {
        case 0:
        case 1:
            if (c.few) {
                right << kFew[random() % 4] << '\n';
                break;
            }
            right << "UPDATE orders SET amount = " << random() % 1000 << " WHERE id = " << row << ";\n";
            break;
        case 2:
            break; // deleted
        default:
            if (c.few) {
                right << kFew[random() % 4] << '\n' << line << '\n';
                break;
            }
            right << (kind % 8 == 0 ? std::string(kRepeated[random() % 7]) : "-- inserted " + std::to_string(row))
                  << '\n'
                  << line << '\n';
            break;
        }
    }
}

struct SRun {
    double seconds = 0;
    double cpu_seconds = 0; // user and system
    long peak_kib = 0;
    int status = -1;
    std::string output; // the child's standard output when kept
};

// Runs argv in a child, standard output to `out_path` (or /dev/null).
SRun RunChild(const std::vector<std::string>& args, const std::string& out_path = "/dev/null") {
    SRun run;
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* out = std::freopen(out_path.c_str(), "w", stdout);
        if (!out) {
            _exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = SecondsSince(start);
    run.peak_kib = usage.ru_maxrss;
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (out_path != "/dev/null") {
        std::ifstream in(out_path);
        std::stringstream text;
        text << in.rdbuf();
        run.output = text.str();
    }
    return run;
}

// Runs the engine over the two sides: `seconds` is its time, `edits` the
// deleted and changed rows on the left and the inserted and changed ones on
// the right. False when the engine gave up.
bool CompareSides(CDiffSource& left, CDiffSource& right, double& seconds, long& edits, double* cpu_seconds = nullptr) {
    const Clock::time_point start = Clock::now();
    const double cpu_start = CpuSeconds();
    KDiffEngine engine;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    if (!engine.Compare(left, right, left_marks, right_marks)) {
        return false;
    }
    seconds = SecondsSince(start);
    if (cpu_seconds != nullptr) {
        *cpu_seconds = CpuSeconds() - cpu_start;
    }
    edits = 0;
    for (int row = 0; row < left_marks.GetCount(); ++row) {
        edits += left_marks[row].mark == kDiffDeleted || left_marks[row].mark == kDiffChanged ? 1 : 0;
        edits += right_marks[row].mark == kDiffInserted || right_marks[row].mark == kDiffChanged ? 1 : 0;
    }
    return true;
}

// The child's side: load, compare, print "<load seconds> <compare seconds>
// <edits> <compare CPU seconds>".
int RunEngine(const char* left_path, const char* right_path) {
    const Clock::time_point load_start = Clock::now();
    CDiffText left;
    CDiffText right;
    if (!left.LoadFile(Utf8ToUtf16(left_path).c_str()) || !right.LoadFile(Utf8ToUtf16(right_path).c_str())) {
        return 2;
    }
    const double load_seconds = SecondsSince(load_start);
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    long edits = 0;
    if (!CompareSides(left, right, seconds, edits, &cpu_seconds)) {
        return 3;
    }
    std::printf("%.6f %.6f %ld %.6f\n", load_seconds, seconds, edits, cpu_seconds);
    return 0;
}

long CountEdits(const std::string& diff_output) {
    long edits = 0;
    std::istringstream lines(diff_output);
    std::string line;
    while (std::getline(lines, line)) {
        edits += !line.empty() && (line[0] == '<' || line[0] == '>') ? 1 : 0;
    }
    return edits;
}

// ---- Two tables --------------------------------------------------------------------------------

constexpr int kDataRows = 1000000;
constexpr const char* kDataColumns = "id, name, amount, stamp, note";
constexpr const char16_t* kDataDriverList = u"SQLite3;libsqlite3odbc.so";

// The left table, then the right one as a copy with 2% of its rows changed
// (a note rewritten), 1% deleted and 1% given a new row after them.
std::string DataLoadSql(int rows) {
    const std::string n = std::to_string(rows);
    return "DROP TABLE IF EXISTS left_rows; DROP TABLE IF EXISTS right_rows;"
           "CREATE TABLE left_rows (id INTEGER, name TEXT, amount DOUBLE, stamp TEXT, note TEXT);"
           "WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " +
           n +
           ") INSERT INTO left_rows SELECT x * 10, 'customer ' || (x * 7919 % 9973), x * 1.25, "
           "strftime('%Y-%m-%d %H:%M:%S', '2024-01-01', '+' || x || ' seconds'), "
           "CASE WHEN x % 5 = 0 THEN 'END;' ELSE 'order ' || x END FROM g;"
           "CREATE TABLE right_rows AS SELECT * FROM left_rows;"
           "UPDATE right_rows SET note = 'changed ' || id WHERE id % 1000 = 130 OR id % 1000 = 530;"
           "DELETE FROM right_rows WHERE id % 1000 = 330;"
           "INSERT INTO right_rows SELECT id + 5, 'inserted', 0, '', 'new' FROM left_rows WHERE id % 1000 = 730;";
}

// The data pane's road on the two tables, as Run Diff takes it: a
// CDataCompareDlg (offscreen) with both sides connected to the file, each
// side's query run on its own connection, both at once, their rows hashed
// into the two CDiffData as the pane receives them; then the engine. Before
// that, one table fetched alone through a connection handler (the fetch of
// the slower side with nothing beside it), the time the pane's run cannot
// go below. Prints "<one fetch s> <run s> <compare s> <edits>".
int RunData(int argc, char** argv, const char* database, const char* folder) {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    QApplication app(argc, argv);
    const SSettingsSandbox settings(folder);
    WriteSetting(ForDbms(kDbmsOdbcDrivers, FindDbmsInfo(DBMS_SQLITE).key), kDataDriverList);
    // A synchronous request blocks until done; no prompt is expected.
    const SScopedServices services;
    const std::u16string file = Utf8ToUtf16(database);
    auto connect = [&file](KConnectionHandler& connection) {
        return connection.Connect(DBMS_SQLITE, u"", file.c_str(), u"", kEmptyPasswordMark, u"",
                                  /*start_thread=*/true, /*production=*/false);
    };
    const char* const tables[] = {"left_rows", "right_rows"};
    auto query = [&tables](int side) {
        return std::string("SELECT ") + kDataColumns + " FROM " + tables[side] + " ORDER BY id";
    };
    double one_fetch_seconds = 0;
    double one_fetch_cpu_seconds = 0;
    {
        KConnectionHandler alone;
        if (!connect(alone)) {
            std::fprintf(stderr, "sqlite: %s\n", Utf16ToUtf8(alone.GetResultText().View()).c_str());
            return 2;
        }
        const Clock::time_point start = Clock::now();
        const double cpu_start = CpuSeconds();
        alone.SetSynchronous();
        if (!alone.Execute(Utf8ToUtf16(query(0)).c_str(), kFetchModeDefault)) {
            std::fprintf(stderr, "sqlite: %s\n", Utf16ToUtf8(alone.GetResultText().View()).c_str());
            return 2;
        }
        one_fetch_seconds = SecondsSince(start);
        one_fetch_cpu_seconds = CpuSeconds() - cpu_start;
    }
    SCompareHost host;
    host.connect = [&connect](KConnectionHandler& connection, QWidget*) { return connect(connection); };
    CDataCompareDlg pane(host, nullptr);
    for (int side = 0; side < 2; ++side) {
        pane.Connect(side);
        pane.GetQueryEdit(side)->setPlainText(QString::fromStdString(query(side)));
    }
    if (!pane.CanRunDiff()) {
        std::fprintf(stderr, "sqlite: a side did not connect\n");
        return 2;
    }
    CDiffData left;
    CDiffData right;
    bool ended = false;
    bool fetched = false;
    // Whether the two queries really run at once: how often both
    // connections are found busy, looked at every few milliseconds.
    int looks = 0;
    int both_busy = 0;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        ++looks;
        both_busy += pane.GetConnection(0).IsBusy() && pane.GetConnection(1).IsBusy() ? 1 : 0;
    });
    const Clock::time_point run_start = Clock::now();
    const double run_cpu_start = CpuSeconds();
    if (!pane.Run(left, right, [&](bool ok) {
            ended = true;
            fetched = ok;
        })) {
        return 2;
    }
    look.start();
    while (!ended) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    look.stop();
    const double run_seconds = SecondsSince(run_start);
    const double run_cpu_seconds = CpuSeconds() - run_cpu_start;
    if (!fetched) {
        std::fprintf(stderr, "sqlite: the run failed\n");
        return 2;
    }
    double seconds = 0.0;
    long edits = 0;
    if (!CompareSides(left, right, seconds, edits)) {
        return 3;
    }
    std::printf("%.6f %.6f %.6f %ld %.6f %.6f %.6f\n", one_fetch_seconds, run_seconds, seconds, edits,
                one_fetch_cpu_seconds, run_cpu_seconds, looks > 0 ? static_cast<double>(both_busy) / looks : 0.0);
    return 0;
}

void PrintRow(const char* what, const SRun& run, const char* note = "") {
    std::printf("  %-34s %8.3f s wall %8.3f s CPU %8.1f MiB  %s\n", what, run.seconds, run.cpu_seconds,
                run.peak_kib / 1024.0, note);
}

bool RunDataCase(const std::string& folder, const std::string& self) {
    // The back end reads the driver entries from here, not the machine's.
    std::ofstream(folder + "/odbcinst.ini") << "[SQLite3]\nDriver = libsqlite3odbc.so\n";
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    const std::string database = folder + "/tables.db";
    if (RunChild({"sqlite3", database, DataLoadSql(kDataRows)}).status != 0) {
        std::fprintf(stderr, "data-1m: loading the tables failed; skipped\n");
        return false;
    }
    RunChild({"cat", database}); // into the page cache
    const SRun engine = RunChild({self, "--data", database, folder}, folder + "/data.out");
    double one_fetch_seconds = 0;
    double run_seconds = 0;
    double compare_seconds = 0;
    long engine_edits = -1;
    double one_fetch_cpu_seconds = 0;
    double run_cpu_seconds = 0;
    double both_busy = 0;
    std::sscanf(engine.output.c_str(), "%lf %lf %lf %ld %lf %lf %lf", &one_fetch_seconds, &run_seconds,
                &compare_seconds, &engine_edits, &one_fetch_cpu_seconds, &run_cpu_seconds, &both_busy);
    const std::string columns = kDataColumns;
    const SRun except = RunChild({"sqlite3", database,
                                  "SELECT count(*) FROM (SELECT " + columns + " FROM left_rows EXCEPT SELECT " +
                                      columns + " FROM right_rows); SELECT count(*) FROM (SELECT " + columns +
                                      " FROM right_rows EXCEPT SELECT " + columns + " FROM left_rows);"},
                                 folder + "/except.out");
    long left_only = -1;
    long right_only = -1;
    std::sscanf(except.output.c_str(), "%ld %ld", &left_only, &right_only);
    const long except_edits = left_only + right_only;
    const std::string left_csv = folder + "/left.csv";
    const std::string right_csv = folder + "/right.csv";
    const Clock::time_point dump_start = Clock::now();
    RunChild({"sqlite3", "-csv", database, "SELECT " + columns + " FROM left_rows ORDER BY id"}, left_csv);
    const SRun dump =
        RunChild({"sqlite3", "-csv", database, "SELECT " + columns + " FROM right_rows ORDER BY id"}, right_csv);
    SRun dumps = dump;
    dumps.seconds = SecondsSince(dump_start);
    const SRun minimal = RunChild({"diff", "--minimal", left_csv, right_csv});
    const long minimal_edits =
        CountEdits(RunChild({"diff", "--minimal", left_csv, right_csv}, folder + "/diff.out").output);
    // The rows are distinct, so the rows a minimal compare edits are the rows
    // each side's EXCEPT lists.
    const bool ok = engine.status == 0 && engine_edits == minimal_edits && engine_edits == except_edits;
    std::printf("data-1m: two tables of %d rows of 5 columns, 2%% of the rows changed, 1%% deleted, 1%% "
                "inserted; %ld edits (diff --minimal of the CSV dumps %ld, EXCEPT both ways %ld) %s\n",
                kDataRows, engine_edits, minimal_edits, except_edits, ok ? "same" : "DIFFERENT");
    // The pane's figure is its run and the compare, without the child's
    // start, its connections and the lone fetch before them.
    SRun pane = engine;
    pane.seconds = run_seconds + compare_seconds;
    char note[128];
    std::snprintf(note, sizeof note, "(both fetched and hashed %.3f s, compare %.3f s)", run_seconds, compare_seconds);
    PrintRow("data pane + KDiffEngine", pane, note);
    std::printf("  %-34s %8.3f s wall %8.3f s CPU (run; both connections busy at %.0f%% of the looks)\n", "",
                run_seconds, run_cpu_seconds, both_busy * 100);
    std::printf("  %-34s %8.3f s wall %8.3f s CPU\n", "one table fetched alone", one_fetch_seconds,
                one_fetch_cpu_seconds);
    PrintRow("sqlite3 EXCEPT both ways", except);
    std::printf("  ratio to EXCEPT: %.2fx (wall)\n", except.seconds > 0 ? pane.seconds / except.seconds : 0.0);
    PrintRow("sqlite3 -csv of both tables", dumps, "(wall of both dumps; CPU and memory of the second)");
    PrintRow("diff --minimal of the two dumps", minimal);
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--engine") == 0) {
        return RunEngine(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--data") == 0) {
        return RunData(argc, argv, argv[2], argv[3]);
    }
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0) {
        for (const SCase& c : kCases) {
            if (std::strcmp(c.name, argv[2]) == 0) {
                MakeFiles(c, argv[3], argv[4]);
                return 0;
            }
        }
        std::fprintf(stderr, "no case named %s\n", argv[2]);
        return 2;
    }
    const std::string wanted = argc > 1 ? "," + std::string(argv[1]) + "," : "";
    std::string pattern = (std::filesystem::temp_directory_path() / "tw_diff_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    bool all_ok = true;
    for (const SCase& c : kCases) {
        if (!wanted.empty() && wanted.find("," + std::string(c.name) + ",") == std::string::npos) {
            continue;
        }
        const std::string left = folder + "/left.sql";
        const std::string right = folder + "/right.sql";
        MakeFiles(c, left, right);
        RunChild({"cat", left, right}); // into the page cache

        const SRun engine = RunChild({self, "--engine", left, right}, folder + "/engine.out");
        double load_seconds = 0;
        double compare_seconds = 0;
        double compare_cpu_seconds = 0;
        long engine_edits = -1;
        std::sscanf(engine.output.c_str(), "%lf %lf %ld %lf", &load_seconds, &compare_seconds, &engine_edits,
                    &compare_cpu_seconds);
        const SRun plain = RunChild({"diff", left, right});
        const SRun minimal = RunChild({"diff", "--minimal", left, right});
        const SRun git = RunChild({"git", "diff", "--no-index", "--minimal", "--no-color", left, right});
        const long minimal_edits =
            CountEdits(RunChild({"diff", "--minimal", left, right}, folder + "/diff.out").output);

        const bool ok = engine.status == 0 && engine_edits == minimal_edits;
        all_ok = all_ok && ok;
        const char* shape =
            c.few ? (c.other ? ", a few repeated lines drawn apart on each side" : ", a few repeated lines")
                  : (c.other ? ", right side wholly different" : "");
        std::printf("%s: %d lines, %.1f%% changed%s; %ld edits (diff --minimal %ld) %s\n", c.name, c.lines,
                    c.changed * 100, shape, engine_edits, minimal_edits, ok ? "same" : "DIFFERENT");
        char note[96];
        std::snprintf(note, sizeof note, "(load %.3f s, compare %.3f s, %.3f s CPU)", load_seconds, compare_seconds,
                      compare_cpu_seconds);
        PrintRow("KDiffEngine (load + compare)", engine, note);
        PrintRow("diff", plain);
        PrintRow("diff --minimal", minimal);
        PrintRow("git diff --no-index --minimal", git);
        std::fflush(stdout);
    }
    if (wanted.empty() || wanted.find(",data-1m,") != std::string::npos) {
        all_ok = RunDataCase(folder, self) && all_ok;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return all_ok ? 0 : 1;
}
