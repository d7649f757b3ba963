// Formatting big scripts, as the editor's format command does over a whole
// script: one KSqlFormatter::Format call per script.
//
//   format_bench [megabytes...]     (default 1 10)
//
// The scripts repeat the formatter's test corpus (dialects/tests/data, or the
// folder named by TW_TEST_DATA) until they reach the size; each corpus file is
// formatted with its own dialect. The sizes are timed in turn, seven rounds,
// and each figure is the best of its rounds, so a spell of load on the
// machine touches every size alike. MB are 10^6 characters of script.
// Formatting is linear when the time per MB stays the same from size to size;
// the spread printed per corpus is (slowest per-MB time / fastest) - 1.
//
// The allocator is told to keep freed memory in the heap. Otherwise blocks of
// more than 32 MB (the token list and the output of the 10 MB script) come
// fresh from the kernel in every round and each round pays for faulting them
// in, while the small sizes reuse memory already faulted in: the figures would
// compare the kernel's page zeroing rather than the formatter.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/sql_formatter.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kCharsPerMB = 1e6;
constexpr int kRounds = 7;

struct SCorpus {
    const char* file_name;
    DBMS_TYPE dbms;
};

const SCorpus kCorpus[] = {
    {"format_corpus_ansi.sql", DBMS_POSTGRESQL},
    {"format_corpus_sqlserver.sql", DBMS_SQL_SERVER},
    {"format_corpus_oracle.sql", DBMS_ORACLE},
};

std::string DataFolder() {
    if (const char* folder = std::getenv("TW_TEST_DATA")) {
        return folder;
    }
    std::string here = __FILE__;
    here.erase(here.find_last_of('/') + 1);
    return here + "../dialects/tests/data";
}

std::u16string ReadCorpus(const char* file_name) {
    std::ifstream in(DataFolder() + "/" + file_name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return Utf8ToUtf16(bytes.str());
}

std::u16string Repeat(const std::u16string& corpus, double megabytes) {
    const auto target = static_cast<std::size_t>(megabytes * kCharsPerMB);
    std::u16string script;
    script.reserve(target + corpus.size());
    while (script.size() < target) {
        script += corpus;
        script += u'\n';
    }
    return script;
}

double FormatSeconds(CSQLScriptor& dialect, const std::u16string& script, int& output_length) {
    KSqlFormatter formatter;
    formatter.SetOptions(kDefaultFormatterOptions | FMT_KEYWORDS_UPPER);
    const Clock::time_point start = Clock::now();
    formatter.Format(dialect, script.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    output_length = formatter.GetOutput().GetLength();
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    constexpr int kKeepInHeap = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, kKeepInHeap);
    mallopt(M_TRIM_THRESHOLD, kKeepInHeap);
    std::vector<double> sizes;
    for (int arg = 1; arg < argc; ++arg) {
        sizes.push_back(std::atof(argv[arg]));
    }
    if (sizes.empty()) {
        sizes = {1, 10};
    }
    for (const SCorpus& corpus : kCorpus) {
        const std::u16string text = ReadCorpus(corpus.file_name);
        if (text.empty()) {
            std::fprintf(stderr, "cannot read %s in %s\n", corpus.file_name, DataFolder().c_str());
            return 1;
        }
        const auto dialect = CreateScriptor(corpus.dbms);
        std::vector<std::u16string> scripts;
        for (const double size : sizes) {
            scripts.push_back(Repeat(text, size));
        }
        std::vector<double> best(sizes.size(), 1e300);
        std::vector<int> output_lengths(sizes.size(), 0);
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t size_idx = 0; size_idx < sizes.size(); ++size_idx) {
                const double seconds = FormatSeconds(*dialect, scripts[size_idx], output_lengths[size_idx]);
                best[size_idx] = std::min(best[size_idx], seconds);
            }
        }
        double fastest = 1e300;
        double slowest = 0;
        std::printf("%s\n", corpus.file_name);
        for (std::size_t size_idx = 0; size_idx < sizes.size(); ++size_idx) {
            const double megabytes = static_cast<double>(scripts[size_idx].size()) / kCharsPerMB;
            const double per_mb = best[size_idx] * 1000 / megabytes;
            fastest = std::min(fastest, per_mb);
            slowest = std::max(slowest, per_mb);
            std::printf("  %7.2f MB  %9.1f ms  %7.1f ms/MB  (output %d characters)\n", megabytes, best[size_idx] * 1000,
                        per_mb, output_lengths[size_idx]);
        }
        std::printf("  spread of ms/MB: %.1f%%\n", (slowest / fastest - 1) * 100);
    }
    return 0;
}
