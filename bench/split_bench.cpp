// Statement splitting of big scripts, as the query window runs a script: one
// GetNextStatement call per statement until the script is used up, with
// substitution variables enabled.
//
//   split_bench [megabytes...]     (default 10 50 100)
//
// Two scripts per size, generated from a fixed seed:
//   inserts      short INSERT statements, one per line, split by the
//                PostgreSQL dialect (";" separators)
//   dollar       CREATE FUNCTION statements with long dollar-quoted bodies
//                (about 8 KB of PL/pgSQL each, full of ";"), same dialect
// Each figure is the best of as many runs as split 500 MB of script in all (at
// least five), so that a small script is timed as long as a big one and a
// moment of load on the machine does not decide its figure. MB are 10^6
// characters of script
// (the scripts are ASCII, so also 10^6 bytes of the script as UTF-8).
// Splitting is linear when the time per MB stays the same from size to size;
// the spread printed per script is (slowest per-MB time / fastest) - 1.
//
// Peer, in the same run over the inserts script as UTF-8: the sqlite3
// shell's way of finding where a statement ends (from libsqlite3.so.0,
// loaded at run time): lines are gathered until sqlite3_complete calls the
// text a complete statement.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/remaining_script.h"
#include "platform/core/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kCharsPerMB = 1e6;
constexpr std::uint32_t kSeed = 0x5911'7BE7;
constexpr int kMinRuns = 5;
constexpr double kMegabytesPerSize = 500;
constexpr int kBodyLines = 200;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- The scripts. ---

void AppendInsert(std::string& text, std::mt19937& random) {
    char line[256];
    const unsigned id = static_cast<unsigned>(random());
    const int length = std::snprintf(line, sizeof line,
                                     "INSERT INTO orders (id, customer, amount, note) VALUES (%u, 'c%u', %u.%02u, "
                                     "'it''s; fine');\n",
                                     id, id % 10000, id % 100000, id % 100);
    text.append(line, static_cast<std::size_t>(length));
}

void AppendDollarFunction(std::string& text, std::mt19937& random) {
    char line[256];
    const unsigned id = static_cast<unsigned>(random());
    int length = std::snprintf(line, sizeof line,
                               "CREATE OR REPLACE FUNCTION f_%u(a integer) RETURNS integer AS $$\n"
                               "DECLARE\n  total integer := 0;\nBEGIN\n",
                               id);
    text.append(line, static_cast<std::size_t>(length));
    for (int body_line = 0; body_line < kBodyLines; ++body_line) {
        length = std::snprintf(line, sizeof line, "  IF a > %d THEN total := total + %u; END IF; -- step %d\n",
                               body_line, static_cast<unsigned>(random() % 1000), body_line);
        text.append(line, static_cast<std::size_t>(length));
    }
    text += "  RETURN total;\nEND;\n$$ LANGUAGE plpgsql;\n";
}

std::string MakeScript(std::size_t target, void (*append)(std::string&, std::mt19937&)) {
    std::mt19937 random(kSeed);
    std::string text;
    text.reserve(target + 16384);
    while (text.size() < target) {
        append(text, random);
    }
    return text;
}

// --- Splitting. ---

struct SRun {
    double seconds = 1e300;
    std::int64_t statements = 0;
    std::int64_t characters = 0; // of the statements, keeps the work observable
};

int RunsFor(double megabytes) {
    return std::max(kMinRuns, static_cast<int>(kMegabytesPerSize / megabytes));
}

SRun SplitScript(const CString& script, int runs) {
    SRun best;
    for (int run = 0; run < runs; ++run) {
        const auto dialect = CreateScriptor(DBMS_POSTGRESQL);
        KRemainingScript remaining(script);
        CString statement;
        std::int64_t statements = 0;
        std::int64_t characters = 0;
        const Clock::time_point start = Clock::now();
        while (dialect->GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/true)) {
            ++statements;
            characters += statement.GetLength();
        }
        const double seconds = SecondsSince(start);
        if (seconds < best.seconds) {
            best = {seconds, statements, characters};
        }
    }
    return best;
}

// --- The peer. ---

using CompleteFunction = int (*)(const char*);

CompleteFunction LoadSqliteComplete() {
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return nullptr;
    }
    return reinterpret_cast<CompleteFunction>(dlsym(library, "sqlite3_complete"));
}

SRun SplitWithSqliteShellRule(CompleteFunction complete, const std::string& script, int runs) {
    SRun best;
    for (int run = 0; run < runs; ++run) {
        std::string pending;
        std::int64_t statements = 0;
        const Clock::time_point start = Clock::now();
        for (std::size_t line_start = 0; line_start < script.size();) {
            std::size_t line_end = script.find('\n', line_start);
            line_end = line_end == std::string::npos ? script.size() : line_end + 1;
            pending.append(script, line_start, line_end - line_start);
            line_start = line_end;
            if (complete(pending.c_str())) {
                ++statements;
                pending.clear();
            }
        }
        const double seconds = SecondsSince(start);
        if (seconds < best.seconds) {
            best = {seconds, statements, 0};
        }
    }
    return best;
}

void Report(const char* name, double megabytes, const SRun& run) {
    std::printf("%-8s %6.0f MB  %9lld statements  %9.1f ms  %7.1f MB/s  %7.2f ms/MB\n", name, megabytes,
                static_cast<long long>(run.statements), run.seconds * 1e3, megabytes / run.seconds,
                run.seconds * 1e3 / megabytes);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<double> sizes;
    for (int arg = 1; arg < argc; ++arg) {
        const double megabytes = std::atof(argv[arg]);
        if (!(megabytes > 0)) {
            std::fprintf(stderr, "usage: split_bench [megabytes...]\n");
            return 2;
        }
        sizes.push_back(megabytes);
    }
    if (sizes.empty()) {
        sizes = {10, 50, 100};
    }

    const struct {
        const char* name;
        void (*append)(std::string&, std::mt19937&);
    } kScripts[] = {
        {"inserts", AppendInsert},
        {"dollar", AppendDollarFunction},
    };
    const CompleteFunction complete = LoadSqliteComplete();
    std::int64_t check = 0;
    for (const auto& script_kind : kScripts) {
        double fastest = 1e300;
        double slowest = 0;
        for (const double megabytes : sizes) {
            const std::string utf8 = MakeScript(static_cast<std::size_t>(megabytes * kCharsPerMB), script_kind.append);
            const CString script(Utf8ToUtf16(utf8));
            const double actual_mb = script.GetLength() / kCharsPerMB;
            const SRun run = SplitScript(script, RunsFor(actual_mb));
            Report(script_kind.name, actual_mb, run);
            check += run.characters;
            const double per_mb = run.seconds / actual_mb;
            fastest = std::min(fastest, per_mb);
            slowest = std::max(slowest, per_mb);
            if (complete && script_kind.append == AppendInsert) {
                const SRun peer = SplitWithSqliteShellRule(complete, utf8, RunsFor(actual_mb));
                Report("  peer: sqlite3 shell rule", actual_mb, peer);
                check += peer.statements;
            }
        }
        std::printf("%-8s spread of the time per MB: %.1f%%\n\n", script_kind.name, (slowest / fastest - 1) * 100);
    }
    if (!complete) {
        std::printf("peer: libsqlite3.so.0 not found, no peer figure\n");
    }
    std::printf("(check %lld)\n", static_cast<long long>(check));
    return 0;
}
