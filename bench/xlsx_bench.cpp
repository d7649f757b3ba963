// Workbook benchmark: 1,000,000 rows of 10 columns (a 32-bit integer, a
// 64-bit integer, a double, a date-time with milliseconds and six texts, one
// of them non-ASCII and one of digits with a leading zero) written to an .xlsx
// file by KExcelAutomation (libxlsxwriter in constant-memory mode, rows in
// blocks of 1024), beside Python's xlsxwriter in its constant_memory mode
// writing the same values with the same number formats.
//
// The rows come from a generated grid source that makes each value when it is
// asked for, so what the export holds is the export's own: its block of rows
// and the writer's row. Every run is a child process of its own: our export
// runs in a forked child, Python is spawned; both peaks are the ru_maxrss of
// wait4 (Python's includes its interpreter, about 10 MiB, see the "empty"
// line). Rows per second count the rows over the wall time of the whole
// export, the file closed.
//
// Reading back: the workbook "write" made is read into a result set with
// the table's columns as the data import reads a worksheet
// (KExcelAutomation::ReadSelection, streaming), beside openpyxl in its
// read-only mode iterating the same file's values.
//
// Run by hand: xlsx_bench [rows] [runs] [kinds], kinds a comma list of write
// (ours), python (the peer), empty (the Python interpreter alone), read (ours
// reading back what write wrote) and openpyxl (the peer reading it); default
// all. The runs go in rounds, one of each kind per round, so that a
// machine busy with other work slows every kind alike; each figure is the
// median of its runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "dbaccess/data_set.h"
#include "grid/export/excel_automation.h"
#include "grid/export/xlsx_reader.h"
#include "platform/core/text_convert.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kDefaultRuns = 1;
constexpr int kColumns = 10;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::int64_t kBigBase = std::int64_t{1} << 40;
constexpr int kSecondsPerDay = 86400;

const char16_t* const kTitles[kColumns] = {u"id",   u"big",  u"amount", u"stamp", u"name",
                                           u"city", u"note", u"code",   u"tag",   u"comment"};

struct SRun {
    bool ok = false;
    double seconds = 0.0;
    double peak_mib = 0.0;
    long long bytes = 0; // size of the file written
};

// The table, made value by value from the row number. The same rules are in
// the Python peer below: keep the two alike.
class SGeneratedTable : public IGridData {
public:
    explicit SGeneratedTable(int rows) : m_rows(rows) {
    }
    int GetRowCount() const override {
        return m_rows;
    }
    int GetColumnCount() const override {
        return kColumns;
    }
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override {
        (void)format;
        return kTitles[column];
    }
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override {
        (void)row;
        (void)column;
        (void)format;
        return u"";
    }
    bool GetCellValue(int row, int column, SCellValue& value) override {
        value = SCellValue{};
        switch (column) {
        case 0:
            value.type = DSV_INT;
            value.value.int32 = row;
            return true;
        case 1:
            value.type = DSV_INT64;
            value.value.int64 = kBigBase + std::int64_t{row} * 1000003;
            return true;
        case 2:
            value.type = DSV_DOUBLE;
            value.value.number = row * 0.25 + 0.125;
            return true;
        case 3: {
            value.type = DSV_DATETIME;
            const int seconds = row % kSecondsPerDay;
            value.date_time.SetDate(2024, 1 + (row / kSecondsPerDay) % 12, 1 + (row / 7) % 28);
            value.date_time.SetTime(seconds / 3600, seconds / 60 % 60, seconds % 60, (row % 1000) * 1000);
            return true;
        }
        default:
            value.type = DSV_TEXT;
            value.value.text = Text(row, column);
            return true;
        }
    }

private:
    const char16_t* Text(int row, int column) {
        char text[96];
        switch (column) {
        case 4:
            std::snprintf(text, sizeof text, "customer %d", row);
            break;
        case 5:
            std::snprintf(text, sizeof text, "M\xC3\xBCnchen %d", row % 97);
            break;
        case 6:
            std::snprintf(text, sizeof text, "lorem ipsum dolor sit amet, consectetur %d", row % 13);
            break;
        case 7:
            std::snprintf(text, sizeof text, "0%05d", row % 100000);
            break;
        case 8:
            std::snprintf(text, sizeof text, "tag-%d", row % 31);
            break;
        default:
            std::snprintf(text, sizeof text, "row %d of the table", row);
            break;
        }
        m_text = Utf8ToUtf16(text);
        return m_text.c_str();
    }

    int m_rows;
    std::u16string m_text;
};

// The peer: the same rows, written one cell at a time as its documentation
// recommends for constant_memory mode.
constexpr const char* kPythonPeer = R"(
import datetime, sys
import xlsxwriter
rows = int(sys.argv[2])
book = xlsxwriter.Workbook(sys.argv[1], {"constant_memory": True})
sheet = book.add_worksheet()
stamp_format = book.add_format({"num_format": "yyyy-mm-dd hh:mm:ss.000"})
text_format = book.add_format({"num_format": "@", "align": "right"})
titles = ["id", "big", "amount", "stamp", "name", "city", "note", "code", "tag", "comment"]
for column, title in enumerate(titles):
    sheet.write_string(0, column, title)
for row in range(rows):
    out = row + 1
    sheet.write_number(out, 0, row)
    sheet.write_number(out, 1, (1 << 40) + row * 1000003)
    sheet.write_number(out, 2, row * 0.25 + 0.125)
    seconds = row % 86400
    stamp = datetime.datetime(2024, 1 + (row // 86400) % 12, 1 + (row // 7) % 28, seconds // 3600,
                              seconds // 60 % 60, seconds % 60, (row % 1000) * 1000)
    sheet.write_datetime(out, 3, stamp, stamp_format)
    sheet.write_string(out, 4, "customer %d" % row)
    sheet.write_string(out, 5, "M\u00fcnchen %d" % (row % 97))
    sheet.write_string(out, 6, "lorem ipsum dolor sit amet, consectetur %d" % (row % 13))
    sheet.write_string(out, 7, "0%05d" % (row % 100000), text_format)
    sheet.write_string(out, 8, "tag-%d" % (row % 31))
    sheet.write_string(out, 9, "row %d of the table" % row)
book.close()
)";

long long FileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<long long>(size);
}

SRun WriteOurs(int rows, const std::string& out) {
    SRun run;
    const Clock::time_point start = Clock::now();
    SGeneratedTable table(rows);
    KExcelAutomation excel;
    excel.SetOptions(kExcelOptionsDefault);
    CString message;
    CString error;
    const std::u16string path = Utf8ToUtf16(out);
    run.ok = excel.Open(path.c_str(), error) &&
             excel.ExportDataSet(nullptr, table, nullptr, kExcelAutoFit, u"Bench", error) && excel.Close(error);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!run.ok) {
        std::fprintf(stderr, "export failed: %s\n", Utf16ToUtf8(error.View()).c_str());
    }
    run.bytes = FileBytes(out);
    return run;
}

SRun InChild(const std::function<SRun()>& body) {
    rusage usage{};
    SRun run = RunInChild<SRun>(body, &usage);
    run.peak_mib = usage.ru_maxrss / 1024.0;
    return run;
}

// A program with its arguments; peak memory from wait4.
SRun Spawn(std::vector<std::string> args, const std::string& out) {
    SRun run;
    const std::vector<char*> argv = SpawnPointers(args);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_mib = usage.ru_maxrss / 1024.0;
    run.bytes = out.empty() ? 0 : FileBytes(out);
    return run;
}

// Reads the workbook back into a result set of the table's columns; ok only
// when every row came back.
SRun ReadOurs(int rows, const std::string& path) {
    SRun run;
    const Clock::time_point start = Clock::now();
    SDBDataSet set;
    const DSV_TYPE types[kColumns] = {DSV_INT,  DSV_INT64, DSV_DOUBLE, DSV_DATETIME, DSV_TEXT,
                                      DSV_TEXT, DSV_TEXT,  DSV_TEXT,   DSV_TEXT,     DSV_TEXT};
    for (int column = 0; column < kColumns; ++column) {
        set.AddColumn(types[column], kTitles[column]);
    }
    CString error;
    run.ok = KExcelAutomation::ReadSelection(Utf8ToUtf16(path).c_str(), set, error) && set.GetRowCount() == rows;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!run.ok) {
        std::fprintf(stderr, "reading back failed (%d rows of %d): %s\n", set.GetRowCount(), rows,
                     Utf16ToUtf8(error.View()).c_str());
    }
    return run;
}

constexpr const char* kOpenpyxlPeer = R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
count = sum(1 for values in book.active.iter_rows(values_only=True))
sys.exit(0 if count == int(sys.argv[2]) + 1 else 1)
)";

// The first Python that has xlsxwriter; "" when none does.
std::string PythonWith(const char* module) {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string command = std::string(python) + " -c 'import " + module + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            return python;
        }
    }
    return "";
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
        std::printf("%-32s failed\n", name);
        return;
    }
    std::printf("%-32s %8.2f s %12.0f rows/s %9.1f MiB peak %9.1f MiB written\n", name, run.seconds, rows / run.seconds,
                run.peak_mib, run.bytes / kMiB);
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRuns;
    const std::string kinds = argc > 3 ? argv[3] : "write,python,empty,read,openpyxl";
    char pattern[] = "/tmp/tw_xlsx_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::string ours = folder + "/ours.xlsx";
    const std::string theirs = folder + "/python.xlsx";
    const std::string script = folder + "/peer.py";
    const std::string reader_script = folder + "/reader.py";
    std::ofstream(script) << kPythonPeer;
    std::ofstream(reader_script) << kOpenpyxlPeer;
    const std::string python = PythonWith("xlsxwriter");
    const std::string python_reader = PythonWith("openpyxl");
    std::printf("xlsx_bench: %d rows x %d columns, median of %d\n", rows, kColumns, runs);
    std::vector<SRun> our_runs;
    std::vector<SRun> python_runs;
    std::vector<SRun> empty_runs;
    std::vector<SRun> read_runs;
    std::vector<SRun> openpyxl_runs;
    for (int round = 0; round < runs; ++round) {
        if (Wanted(kinds, "write")) {
            our_runs.push_back(InChild([&] { return WriteOurs(rows, ours); }));
        }
        if (Wanted(kinds, "python") && !python.empty()) {
            python_runs.push_back(Spawn({python, script, theirs, std::to_string(rows)}, theirs));
        }
        if (Wanted(kinds, "empty") && !python.empty()) {
            empty_runs.push_back(Spawn({python, "-c", "import xlsxwriter"}, ""));
        }
        // Both readers read the workbook this round's "write" made.
        if (Wanted(kinds, "read") && Wanted(kinds, "write")) {
            read_runs.push_back(InChild([&] { return ReadOurs(rows, ours); }));
        }
        if (Wanted(kinds, "openpyxl") && Wanted(kinds, "write") && !python_reader.empty()) {
            openpyxl_runs.push_back(Spawn({python_reader, reader_script, ours, std::to_string(rows)}, ""));
        }
    }
    if (Wanted(kinds, "write")) {
        Report("KExcelAutomation", Median(our_runs), rows);
    }
    if (python.empty() && (Wanted(kinds, "python") || Wanted(kinds, "empty"))) {
        std::printf("no python3 with xlsxwriter: the peer's figures are skipped\n");
    } else {
        if (Wanted(kinds, "python")) {
            Report("Python xlsxwriter constant_memory", Median(python_runs), rows);
        }
        if (Wanted(kinds, "empty")) {
            const SRun empty = Median(empty_runs);
            std::printf("%-32s %8.2f s %31.1f MiB peak\n", "Python interpreter alone", empty.seconds, empty.peak_mib);
        }
    }
    if ((Wanted(kinds, "read") || Wanted(kinds, "openpyxl")) && !Wanted(kinds, "write")) {
        std::printf("reading back needs the write kind: it reads what write wrote\n");
    }
    if (Wanted(kinds, "read") && Wanted(kinds, "write")) {
        Report("ReadSelection (read back)", Median(read_runs), rows);
    }
    if (Wanted(kinds, "openpyxl") && Wanted(kinds, "write")) {
        if (python_reader.empty()) {
            std::printf("no python3 with openpyxl: the reading peer is skipped\n");
        } else {
            Report("openpyxl read-only (read back)", Median(openpyxl_runs), rows);
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
