// Result-set benchmark: builds 1,000,000 rows of 10 columns the way a back end
// streams them in (row by row, cell by cell), then reports storage per row
// against the payload, build time per row, memory, snapshot copies, sorts by
// an int, a double and two texts, and the delimited export text. When the
// sqlite3 shell is on the path, the same rows are exported as CSV, loaded
// into an in-memory table and sorted there with SELECT ... ORDER BY, to put a
// figure beside ours.
//
// Run by hand: resultset_bench [rows] [--no-sqlite]. Timings are the best of
// three runs (the sqlite3 figures: one run each).

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "platform/core/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

// The row count used when none is given on the command line. Pool sizes and the per-row figures
// follow the count actually chosen.
constexpr int kDefaultRows = 1000000;
// Attempts behind each figure timed in this process, in BestOf and in the sort loops of main. The
// least time is kept, since noise from the machine can only make a run longer.
constexpr int kRuns = 3;
constexpr int kSparseEvery = 20; // one row in 20 has a value in the mostly-NULL column

// These values are column indexes into the data set, so their order has to match the AddColumn
// calls in Build. ExportCsv walks from 0 to kColumnCount in the same order, and the sqlite3 table
// takes the CSV fields by position, so a new column needs a change in all of these places.
enum Column : int {
    kId,
    kRandomInt,
    kBigInt,
    kRandomDouble,
    kPrice,
    kCreated,
    kText8,
    kText40,
    kText200,
    kSparse,
    kColumnCount
};

// Based on a steady clock, so a change of the system time during a run cannot distort the result.
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Linux reports ru_maxrss in KiB. It is a high-water mark for the whole process and never falls,
// so a figure printed late includes all earlier phases.
long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Takes the second field of statm, the resident pages, and turns it into KiB: with 4096-byte
// pages, 10 pages give 40. Unlike the peak, this can fall again. If the file can't be opened or
// parsed, the result is 0.
long CurrentRssKiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(file);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A xorshift generator: cheap enough to run inside the timed build, and repeatable for a given
// seed. The state must not start at 0, because shifts and XORs of 0 give 0 for ever.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Texts of one length, each NUL-terminated, made before the clock starts.
class TextPool {
public:
    // Puts all texts into one block at a fixed stride of length + 1 units, so text n starts at n *
    // (length + 1). With length 8, text 2 starts at unit 18.
    TextPool(int count, int length, Random& random)
        : m_length(length), m_units(static_cast<std::size_t>(count) * (length + 1)) {
        static const char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
        for (int item = 0; item < count; ++item) {
            char16_t* text = &m_units[static_cast<std::size_t>(item) * (length + 1)];
            for (int pos = 0; pos < length; ++pos) {
                // 63 is the number of characters in kLetters without its terminator: 26 + 26 + 10
                // + 1. Changing the alphabet means changing this too.
                text[pos] = kLetters[random.Next() % 63];
            }
            text[length] = u'\0';
        }
        m_count = count;
    }
    // Wraps any index into the pool, so callers can pass raw random bits. The pool must hold at
    // least one text, or the modulo divides by zero. The pointer stays valid only as long as the
    // pool.
    const char16_t* At(std::uint64_t index) const {
        return &m_units[static_cast<std::size_t>(index % m_count) * (m_length + 1)];
    }
    int Length() const {
        return m_length;
    }

private:
    int m_length;
    int m_count = 0;
    std::vector<char16_t> m_units;
};

// The four pools draw from one generator in the order the members are declared, so reordering them
// changes the texts. Only text8 has one text per row; the smaller pools repeat, and at 1,000,000
// rows each text40 value turns up about 15 times.
struct Pools {
    explicit Pools(int rows, Random& random)
        : text8(rows, 8, random), text40(65536, 40, random), text200(4096, 200, random), sparse(1024, 16, random) {
    }
    TextPool text8;
    TextPool text40;
    TextPool text200;
    TextPool sparse;
};

// Fills the set with the same rows on each call, because the generator is seeded afresh here. That
// lets main time several builds of one set and compare them.
void Build(SDBDataSet& set, int rows, const Pools& pools) {
    // Without this a second build would add its columns and rows to those of the first, and the
    // row indexes below would point at old rows.
    set.Clear();
    set.AddColumn(DSV_INT, u"id");
    set.AddColumn(DSV_INT, u"random_int");
    set.AddColumn(DSV_INT64, u"big_int");
    set.AddColumn(DSV_DOUBLE, u"random_double");
    set.AddColumn(DSV_DOUBLE, u"price");
    set.AddColumn(DSV_DATETIME, u"created");
    set.AddColumn(DSV_TEXT, u"text8");
    set.AddColumn(DSV_TEXT, u"text40");
    set.AddColumn(DSV_TEXT, u"text200");
    set.AddColumn(DSV_TEXT, u"sparse");
    Random random{0x9E3779B97F4A7C15ULL};
    for (int row = 0; row < rows; ++row) {
        // One draw per row feeds nearly all the columns through different shifts, which keeps the
        // generator's share of the build time small. The columns are therefore not independent of
        // each other.
        const std::uint64_t r = random.Next();
        set.AddRow();
        set.SetInt(row, kId, row);
        set.SetInt(row, kRandomInt, static_cast<std::int32_t>(r >> 32));
        set.SetInt64(row, kBigInt, static_cast<std::int64_t>(r) >> 3);
        // The top 53 bits fill a double's mantissa; scaled by 2^-53 they give a value from 0 up to
        // 1, which is then spread over -500000 to 500000.
        set.SetDouble(row, kRandomDouble, static_cast<double>(r >> 11) * 0x1.0p-53 * 1e6 - 5e5);
        // Gives 0.00 to 999.99 in steps of a hundredth: a remainder of 12345 becomes 123.45. With
        // only 100,000 possible prices, ties occur.
        set.SetDouble(row, kPrice, static_cast<double>(r % 100000) / 100.0);
        // Years run from 2000 to 2024, and days stop at 28 so that the date exists in every month.
        set.SetDateTime(row, kCreated,
                        SDateTime::Make(2000 + r % 25, 1 + (r >> 8) % 12, 1 + (r >> 12) % 28, (r >> 16) % 24,
                                        (r >> 21) % 60, (r >> 27) % 60));
        // Back ends hand over the length plus the terminator.
        set.SetTextN(row, kText8, pools.text8.At(static_cast<std::uint64_t>(row)), 9);
        set.SetTextN(row, kText40, pools.text40.At(r >> 20), 41);
        set.SetTextN(row, kText200, pools.text200.At(r >> 40), 201);
        // Other rows never set this cell. At 1,000,000 rows, 50,000 get a text.
        if (row % kSparseEvery == 0) {
            set.SetTextN(row, kSparse, pools.sparse.At(r >> 30), 17);
        }
    }
}

// Calls the function kRuns times and keeps the least value. The function measures itself, so it
// can leave setup and cleanup out of the time, but its side effects happen on each attempt.
double BestOf(const std::function<double()>& run) {
    double best = 1e300;
    for (int attempt = 0; attempt < kRuns; ++attempt) {
        best = std::min(best, run());
    }
    return best;
}

// Writes the rows as UTF-8 CSV through the export formatter; returns seconds.
double ExportCsv(SDBDataSet& set, const char* path, std::size_t& bytes_written) {
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    const Clock::time_point start = Clock::now();
    CString chunk;
    std::string utf8;
    bytes_written = 0;
    // The null path opens no file, yet formatting and UTF-8 conversion still run, so the time then
    // covers the text alone.
    const int rows = set.GetRowCount();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            if (column > 0) {
                chunk.AppendChar(u',');
            }
            set.FormatCell(row, column, kExportDelimited, chunk, 0, 0, u",");
        }
        chunk.AppendChar(u'\n');
        // Converts in chunks of a little over 1,048,576 UTF-16 units instead of holding the whole
        // export. The test for the last row flushes the remainder.
        if (chunk.GetLength() > (1 << 20) || row == rows - 1) {
            utf8 = Utf16ToUtf8(chunk.View());
            bytes_written += utf8.size();
            if (file) {
                std::fwrite(utf8.data(), 1, utf8.size(), file);
            }
            // Sets the chunk's length back to 0; otherwise the next flush would write these rows
            // again.
            chunk.GetBuffer(0);
            chunk.ReleaseBuffer(0);
        }
    }
    if (file) {
        std::fclose(file);
    }
    return Seconds(start);
}

// Runs the sqlite3 shell on a script and returns its output.
std::string RunSqlite(const std::string& script_path) {
    // Errors are merged into the output so that CompareWithSqlite can print them when expected
    // values are absent.
    const std::string command = "sqlite3 :memory: < " + script_path + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof(line), pipe)) {
            output += line;
        }
        pclose(pipe);
    }
    return output;
}

// The number after "<tag>|" on the first line that starts with it; -1 when
// there is none.
double TaggedValue(const std::string& output, const std::string& tag, std::size_t nth = 0) {
    std::size_t pos = 0;
    const std::string prefix = tag + "|";
    while ((pos = output.find(prefix, pos)) != std::string::npos) {
        // A match counts only at the start of a line. Rows printed by SELECT * also use "|"
        // between fields, so a text ending in "S" would otherwise pass for a time stamp.
        if (pos == 0 || output[pos - 1] == '\n') {
            // nth counts from 0: in "S|10" followed by "S|25", nth 1 gives 25.
            if (nth == 0) {
                return std::atof(output.c_str() + pos + prefix.size());
            }
            --nth;
        }
        pos += prefix.size();
    }
    return -1.0;
}

void CompareWithSqlite(SDBDataSet& set, int rows) {
    if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0) {
        std::printf("\nsqlite3 shell not found: no comparison\n");
        return;
    }
    const std::string csv = "/tmp/tarvon_resultset_bench.csv";
    const std::string script = "/tmp/tarvon_resultset_bench.sql";
    std::size_t csv_bytes = 0;
    ExportCsv(set, csv.c_str(), csv_bytes);
    // The sorts skip all rows but the last, so the shell prints one row per query.
    const std::string offset = std::to_string(rows - 1);
    std::string sql;
    // Sorting in memory, as ours does: no spilling to temporary files.
    sql += "PRAGMA temp_store=MEMORY;\nPRAGMA cache_size=-8000000;\n";
    sql += "CREATE TABLE t(id INTEGER, random_int INTEGER, big_int INTEGER, random_double REAL, price REAL, "
           "created TEXT, text8 TEXT, text40 TEXT, text200 TEXT, sparse TEXT);\n";
    // The two T stamps enclose the import; a Julian day times 86,400,000 is in milliseconds. CSV
    // mode is needed for the import, and list mode must follow it so that results come out as
    // "tag|value" for TaggedValue.
    sql += "SELECT 'T', julianday('now') * 86400000.0;\n.mode csv\n.import " + csv + " t\n.mode list\n";
    sql += "SELECT 'T', julianday('now') * 86400000.0;\n";
    sql += "SELECT 'B', page_count * page_size FROM pragma_page_count, pragma_page_size;\n";
    // Each entry is a column and the collation for its ORDER BY. The order must match the names
    // array used for printing below.
    const char* const keys[][2] = {{"random_int", ""},
                                   {"random_double", ""},
                                   {"created", ""},
                                   {"text8", " COLLATE NOCASE"},
                                   {"text40", " COLLATE NOCASE"}};
    // LIMIT 1 OFFSET n-1 makes the sorter take every row while the shell
    // prints only one.
    for (const auto& key : keys) {
        // Each key writes three S stamps: before the single-column sort, between the two sorts,
        // and after the full-row sort. Key k therefore owns stamps 3k to 3k + 2.
        sql += std::string("SELECT 'S', julianday('now') * 86400000.0;\n");
        sql += std::string("SELECT ") + key[0] + " FROM t ORDER BY " + key[0] + key[1] + " LIMIT 1 OFFSET " + offset +
               ";\n";
        sql += std::string("SELECT 'S', julianday('now') * 86400000.0;\n");
        sql += std::string("SELECT * FROM t ORDER BY ") + key[0] + key[1] + " LIMIT 1 OFFSET " + offset + ";\n";
        sql += std::string("SELECT 'S', julianday('now') * 86400000.0;\n");
    }
    if (FILE* file = std::fopen(script.c_str(), "w")) {
        std::fputs(sql.c_str(), file);
        std::fclose(file);
    }
    const std::string output = RunSqlite(script);
    std::remove(csv.c_str());
    std::remove(script.c_str());
    const double import_ms = TaggedValue(output, "T", 1) - TaggedValue(output, "T", 0);
    const double table_bytes = TaggedValue(output, "B");
    // Five keys with three stamps each make 15, so index 14 shows that the script reached its end.
    // The import time alone can't reveal an empty output: with both T stamps absent it is -1 - -1
    // = 0.
    if (import_ms < 0 || table_bytes < 0 || TaggedValue(output, "S", 14) < 0) {
        std::printf("\nsqlite3 run failed:\n%s\n", output.substr(0, 2000).c_str());
        return;
    }
    std::string version;
    if (FILE* pipe = popen("sqlite3 --version", "r")) {
        char line[256] = {};
        if (std::fgets(line, sizeof(line), pipe)) {
            version.assign(line, std::strcspn(line, " \n"));
        }
        pclose(pipe);
    }
    std::printf("\nsqlite3 %s, in-memory table, the same rows (CSV of %.0f MB; NULLs load as '')\n", version.c_str(),
                csv_bytes / 1e6);
    // Milliseconds times 1e6 are nanoseconds, so 2000 ms for 1,000,000 rows print as 2000 ns/row.
    std::printf("  .import of the CSV            %8.0f ms   %6.1f ns/row\n", import_ms, import_ms * 1e6 / rows);
    std::printf("  table pages                   %8.1f bytes/row\n", table_bytes / rows);
    const char* const names[] = {"int", "double", "date-time text", "text8 NOCASE", "text40 NOCASE"};
    for (int key = 0; key < 5; ++key) {
        // For key 2, the date-time text, these are stamps 6, 7 and 8.
        const double start = TaggedValue(output, "S", static_cast<std::size_t>(3 * key));
        const double middle = TaggedValue(output, "S", static_cast<std::size_t>(3 * key + 1));
        const double end = TaggedValue(output, "S", static_cast<std::size_t>(3 * key + 2));
        std::printf("  ORDER BY %-18s   SELECT col %6.0f ms   SELECT * %6.0f ms\n", names[key], middle - start,
                    end - middle);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Text that isn't a number parses as 0 and is raised to 2 rows.
    const int rows = argc > 1 ? std::max(2, std::atoi(argv[1])) : kDefaultRows;
    Random random{12345};
    const Pools pools(rows, random);
    // Read after the pools are filled, so that the growth reported below leaves them out.
    const long rss_before = CurrentRssKiB();

    SDBDataSet set;
    const double build = BestOf([&] {
        const Clock::time_point start = Clock::now();
        Build(set, rows, pools);
        return Seconds(start);
    });
    const long rss_after = CurrentRssKiB();

    // Payload: the values themselves (UTF-16 text without terminators).
    const double payload = 4 + 4 + 8 + 8 + 8 + 8 + 2.0 * (8 + 40 + 200) + 2.0 * 16 / kSparseEvery;
    const double stored = static_cast<double>(set.GetStorageBytes()) / rows + 8; // + the row array entry
    std::printf("result set: %d rows x %d columns (int, int, int64, double, double, date-time, text 8/40/200, "
                "mostly NULL text)\n",
                rows, kColumnCount);
    std::printf("  build (AddRow + setters)      %8.0f ms   %6.1f ns/row\n", build * 1e3, build * 1e9 / rows);
    // Fixed-size values take 40 bytes, the three full texts 496, and the sparse text 32 / 20 = 1.6
    // on average: 537.6 in all.
    std::printf("  payload                       %8.1f bytes/row\n", payload);
    std::printf("  stored (block + row array)    %8.1f bytes/row   overhead %.1f bytes/row\n", stored,
                stored - payload);
    std::printf("  resident growth               %8.1f bytes/row\n", (rss_after - rss_before) * 1024.0 / rows);
    std::printf("  peak RSS after the build      %8.0f MB   (text pools of the generator included)\n",
                PeakRssKiB() / 1024.0);

    // The floor under any in-memory store: the kernel supplying as many fresh
    // pages as the block holds (small pages, as for the block).
    const double first_touch = BestOf([&] {
        const std::size_t bytes = static_cast<std::size_t>(set.GetStorageBytes());
        void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            return 0.0;
        }
        // The clock starts after mmap because the kernel supplies anonymous pages only when they
        // are first written, which the memset does. Each attempt maps anew, since pages already
        // touched would cost nothing more.
        const Clock::time_point start = Clock::now();
        std::memset(mapping, 1, bytes);
        const double seconds = Seconds(start);
        munmap(mapping, bytes);
        return seconds;
    });
    std::printf("  of which first touch of pages %8.0f ms   %6.1f ns/row   (memset of a fresh mapping as large)\n",
                first_touch * 1e3, first_touch * 1e9 / rows);

    const double copy = BestOf([&] {
        const Clock::time_point start = Clock::now();
        SDBDataSet snapshot(set);
        // Taken before the snapshot goes out of scope, so destroying it isn't counted.
        const double seconds = Seconds(start);
        // A copy with the wrong row count adds 1e9 seconds, which would stand out in the report.
        return seconds + (snapshot.GetRowCount() == rows ? 0.0 : 1e9);
    });
    std::printf("  snapshot copy                 %8.2f ms\n", copy * 1e3);

    struct SortCase {
        const char* name;
        int column;
    };
    const SortCase sorts[] = {{"int", kRandomInt}, {"double", kRandomDouble}, {"date-time", kCreated},
                              {"text8", kText8},   {"text40", kText40},       {"mostly NULL text", kSparse}};
    for (const SortCase& sort : sorts) {
        double ascending = 1e300;
        double descending = 1e300;
        for (int attempt = 0; attempt < kRuns; ++attempt) {
            // A new copy per attempt, outside the clock, makes each ascending sort start from the
            // build order and leaves the original set unsorted for the export.
            SDBDataSet snapshot(set);
            Clock::time_point start = Clock::now();
            snapshot.SortByColumn(sort.column, false);
            ascending = std::min(ascending, Seconds(start));
            start = Clock::now();
            // The same call repeated on the snapshot just sorted is what the report lists as desc,
            // so it starts from the order the first call left.
            snapshot.SortByColumn(sort.column, false);
            descending = std::min(descending, Seconds(start));
        }
        std::printf("  sort by %-18s    asc %6.0f ms   desc %6.0f ms\n", sort.name, ascending * 1e3, descending * 1e3);
    }
    {
        double two_keys = 1e300;
        for (int attempt = 0; attempt < kRuns; ++attempt) {
            SDBDataSet snapshot(set);
            // Sorting by the first key is preparation and isn't timed; only the call that brings
            // in the price is.
            snapshot.SortByColumn(kText40, false);
            const Clock::time_point start = Clock::now();
            snapshot.SortByColumn(kPrice, true); // text40 then price
            two_keys = std::min(two_keys, Seconds(start));
        }
        std::printf("  sort by text40, price         %8.0f ms\n", two_keys * 1e3);
    }

    std::size_t bytes = 0;
    // ExportCsv resets the byte count on entry, so after three attempts it holds the size of one
    // export.
    const double export_time = BestOf([&] { return ExportCsv(set, nullptr, bytes); });
    std::printf("  delimited export text         %8.0f ms   %6.1f ns/row   (%.0f MB UTF-8)\n", export_time * 1e3,
                export_time * 1e9 / rows, bytes / 1e6);
    std::printf("  peak RSS at the end           %8.0f MB   (the first-touch mapping included)\n",
                PeakRssKiB() / 1024.0);

    // The switch is recognised only as the second argument, after a row count. The comparison
    // comes last, so the memory it needs is in none of the figures above.
    if (argc <= 2 || std::strcmp(argv[2], "--no-sqlite") != 0) {
        CompareWithSqlite(set, rows);
    }
    return 0;
}
