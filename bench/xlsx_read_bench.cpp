// Reading a worksheet back: a workbook of 1,000,000 rows by 10 columns (32-bit
// and 64-bit integers, doubles, date-times and texts) written by Python's
// xlsxwriter in constant-memory mode (inline strings, as large writers make
// them) is read into a result set the way the data import reads it
// (ReadWorksheetIntoDataSet, streaming), and into the two-dimensional array
// (ReadWorksheetSelection). The peer, in the same run on the same file, is
// openpyxl in read-only mode iterating the rows' values.
//
// Each run is a child process of its own, so each figure's peak resident
// size is that reader's alone (the result set or the array included: they
// are what the reading is for). Runs alternate between the readers; the
// figures are medians.
//
//   xlsx_read_bench [rows] [runs] [kinds]
//
// kinds: a comma list of `set`, `array`, `openpyxl` (default all). The
// workbook is written once per row count into the temporary folder and kept
// for later runs (xlsx_read_bench_<rows>.xlsx).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "dbaccess/data_set.h"
#include "grid/export/xlsx_reader.h"
#include "platform/core/text_convert.h"

extern char** environ;

namespace {

constexpr int kDefaultRows = 1000000;
constexpr int kDefaultRuns = 3;

const char* const kWriter = R"(
import datetime, sys, xlsxwriter
rows = int(sys.argv[2])
wb = xlsxwriter.Workbook(sys.argv[1], {"constant_memory": True})
ws = wb.add_worksheet()
stamp = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
ws.write_row(0, 0, ["id", "big", "price", "stamp", "name", "city", "code", "note", "qty", "ratio"])
cities = ["Lisbon", "Oslo", "Quito", "Hanoi", "Perth", "Accra", "Lima", "Riga"]
base = datetime.datetime(2020, 1, 1)
for row in range(1, rows + 1):
    ws.write_number(row, 0, row)
    ws.write_number(row, 1, row * 1000003)
    ws.write_number(row, 2, row / 7.0)
    ws.write_datetime(row, 3, base + datetime.timedelta(seconds=row * 37), stamp)
    ws.write_string(row, 4, "name %d" % row)
    ws.write_string(row, 5, cities[row % len(cities)])
    ws.write_string(row, 6, "C%04d" % (row % 10000))
    ws.write_string(row, 7, "a note of some length for row %d" % row)
    ws.write_number(row, 8, row % 1000)
    ws.write_number(row, 9, (row % 97) / 97.0)
wb.close()
)";

const char* const kOpenpyxlReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
count = 0
for values in wb.active.iter_rows(values_only=True):
    count += 1
print(count)
)";

struct SRun {
    bool ok = false;
    double seconds = 0;
    double cpu_seconds = 0; // user and system time of the child: steadier than the wall time on a busy machine
    int rows = 0;
    double peak_mib = 0;
};

double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string Python() {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import openpyxl, xlsxwriter' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

// Runs the program with its arguments, output to /dev/null; the wall time
// and the child's peak resident size.
SRun Spawn(std::vector<std::string> arguments) {
    SRun run;
    std::vector<char*> argv = SpawnPointers(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_mib = usage.ru_maxrss / 1024.0;
    run.cpu_seconds = CpuSeconds(usage);
    return run;
}

SDBDataSet MakeTarget() {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"id");
    set.AddColumn(DSV_INT64, u"big");
    set.AddColumn(DSV_DOUBLE, u"price");
    set.AddColumn(DSV_DATETIME, u"stamp");
    set.AddColumn(DSV_TEXT, u"name");
    set.AddColumn(DSV_TEXT, u"city");
    set.AddColumn(DSV_TEXT, u"code");
    set.AddColumn(DSV_TEXT, u"note");
    set.AddColumn(DSV_INT, u"qty");
    set.AddColumn(DSV_DOUBLE, u"ratio");
    return set;
}

SRun ReadIntoSet(const std::u16string& path) {
    rusage usage{};
    SRun run = RunInChild<SRun>(
        [&] {
            SRun child;
            const auto start = std::chrono::steady_clock::now();
            SDBDataSet set = MakeTarget();
            CString error;
            child.ok = ReadWorksheetIntoDataSet(path.c_str(), set, error);
            child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            child.rows = set.GetRowCount();
            if (!child.ok) {
                std::fprintf(stderr, "%s\n", Utf16ToUtf8(error.View()).c_str());
            }
            return child;
        },
        &usage);
    run.peak_mib = usage.ru_maxrss / 1024.0;
    run.cpu_seconds = CpuSeconds(usage);
    return run;
}

SRun ReadIntoArray(const std::u16string& path) {
    rusage usage{};
    SRun run = RunInChild<SRun>(
        [&] {
            SRun child;
            const auto start = std::chrono::steady_clock::now();
            SXlsxSheetValues values;
            CString error;
            child.ok = ReadWorksheetSelection(path.c_str(), values, error);
            child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            child.rows = static_cast<int>(values.rows.size()) - 1;
            if (!child.ok) {
                std::fprintf(stderr, "%s\n", Utf16ToUtf8(error.View()).c_str());
            }
            return child;
        },
        &usage);
    run.peak_mib = usage.ru_maxrss / 1024.0;
    run.cpu_seconds = CpuSeconds(usage);
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct SSeries {
    const char* name;
    bool wanted;
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
    std::vector<double> peaks;
};

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRuns;
    const std::string kinds = argc > 3 ? argv[3] : "set,array,openpyxl";
    const std::string python = Python();
    if (python.empty()) {
        std::fprintf(stderr, "no Python with openpyxl and xlsxwriter\n");
        return 1;
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("xlsx_read_bench_" + std::to_string(rows) + ".xlsx")).string();
    if (!std::filesystem::exists(path)) {
        std::printf("writing %d rows with xlsxwriter (constant memory) to %s ...\n", rows, path.c_str());
        std::fflush(stdout);
        const SRun written = Spawn({python, "-c", kWriter, path, std::to_string(rows)});
        if (!written.ok) {
            std::fprintf(stderr, "writing the workbook failed\n");
            std::filesystem::remove(path);
            return 1;
        }
        std::printf("written in %.1f s\n", written.seconds);
    }
    std::printf("%s: %.1f MiB\n", path.c_str(), std::filesystem::file_size(path) / 1048576.0);
    const std::u16string wide_path = Utf8ToUtf16(path);

    SSeries series[] = {
        {"result set (streamed)", Wanted(kinds, "set"), {}, {}, {}},
        {"array", Wanted(kinds, "array"), {}, {}, {}},
        {"openpyxl read-only", Wanted(kinds, "openpyxl"), {}, {}, {}},
    };
    for (int run = 0; run < runs; ++run) {
        for (int index = 0; index < 3; ++index) {
            SSeries& one = series[index];
            if (!one.wanted) {
                continue;
            }
            SRun result;
            if (index == 0) {
                result = ReadIntoSet(wide_path);
            } else if (index == 1) {
                result = ReadIntoArray(wide_path);
            } else {
                result = Spawn({python, "-c", kOpenpyxlReader, path});
                result.rows = rows;
            }
            if (!result.ok || result.rows != rows) {
                std::fprintf(stderr, "%s failed (rows %d of %d)\n", one.name, result.rows, rows);
                return 1;
            }
            std::printf("run %d %-22s %8.2f s (cpu %6.2f s) %10.0f rows/s %8.1f MiB\n", run + 1, one.name,
                        result.seconds, result.cpu_seconds, rows / result.seconds, result.peak_mib);
            std::fflush(stdout);
            one.seconds.push_back(result.seconds);
            one.cpu_seconds.push_back(result.cpu_seconds);
            one.peaks.push_back(result.peak_mib);
        }
    }
    std::printf("\nmedians of %d runs, %d rows x 10 columns:\n", runs, rows);
    for (const SSeries& one : series) {
        if (one.wanted) {
            const double seconds = Median(one.seconds);
            std::printf("%-22s %8.2f s (cpu %6.2f s) %10.0f rows/s %8.1f MiB peak\n", one.name, seconds,
                        Median(one.cpu_seconds), rows / seconds, Median(one.peaks));
        }
    }
    return 0;
}
