// Statement splitting of big scripts, as the query window runs a script: one
// GetNextStatement call per statement until the script is used up, with
// substitution variables enabled.
//
//   split_bench [megabytes...]     (default 10 50 100)
//
// Scripts per size, generated from a fixed seed:
//   inserts      short INSERT statements, one per line, split by the
//                PostgreSQL dialect (";" separators)
//   my-ins       the same script split by the MySQL dialect
//   lite-ins     the same script split by the SQLite dialect
//   dollar       CREATE FUNCTION statements with long dollar-quoted bodies
//                (about 8 KB of PL/pgSQL each, full of ";"), PostgreSQL
//   ora-pkg      PL/SQL packages (a specification and a body of about 8 KB
//                per package, routines full of ";", IF and LOOP blocks), each
//                ended by a "/" line, with a SELECT between packages: the
//                Oracle dialect; printed after "dollar", the same kind of
//                work for the PostgreSQL dialect
// The sizes are timed in turn, nine rounds, and each figure is the best of
// its rounds: a spell of load on the machine then touches every size alike
// instead of deciding one size's figure. MB are 10^6 characters of script
// (the scripts are ASCII, so also 10^6 bytes of the script as UTF-8).
// Splitting is linear when the time per MB stays the same from size to size;
// the spread printed per script is (slowest per-MB time / fastest) - 1.
//
// Peer, in the same run over the inserts script as UTF-8, beside the SQLite
// dialect's figure (lite-ins): the sqlite3 shell's way of finding where a
// statement ends (from libsqlite3.so.0, loaded at run time): lines are
// gathered until sqlite3_complete calls the text a complete statement.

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
constexpr int kRounds = 9;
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

void AppendPlsqlPackage(std::string& text, std::mt19937& random) {
    char line[512];
    const unsigned id = static_cast<unsigned>(random());
    int length = std::snprintf(line, sizeof line,
                               "CREATE OR REPLACE PACKAGE pk_%u AS\n  PROCEDURE run (a IN NUMBER);\n"
                               "  FUNCTION total (a NUMBER) RETURN NUMBER;\nEND pk_%u;\n/\n"
                               "CREATE OR REPLACE PACKAGE BODY pk_%u AS\n"
                               "  FUNCTION total (a NUMBER) RETURN NUMBER IS\n    t NUMBER := 0;\n  BEGIN\n",
                               id, id, id);
    text.append(line, static_cast<std::size_t>(length));
    for (int body_line = 0; body_line < kBodyLines / 2; ++body_line) {
        length = std::snprintf(line, sizeof line, "    IF a > %d THEN t := t + %u; END IF; -- step; %d\n", body_line,
                               static_cast<unsigned>(random() % 1000), body_line);
        text.append(line, static_cast<std::size_t>(length));
    }
    text += "    RETURN t;\n  END total;\n  PROCEDURE run (a IN NUMBER) IS\n  BEGIN\n";
    for (int body_line = 0; body_line < kBodyLines / 2; ++body_line) {
        length = std::snprintf(line, sizeof line,
                               "    FOR r IN 1 .. %d LOOP UPDATE t SET n = 'x;%u' WHERE id = r; END LOOP;\n",
                               body_line + 1, static_cast<unsigned>(random() % 1000));
        text.append(line, static_cast<std::size_t>(length));
    }
    text += "  END run;\nEND;\n/\nSELECT COUNT (*) FROM dual;\n";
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

SRun SplitScript(DBMS_TYPE type, const CString& script) {
    const auto dialect = CreateScriptor(type);
    KRemainingScript remaining(script);
    CString statement;
    SRun run;
    const Clock::time_point start = Clock::now();
    while (dialect->GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/true)) {
        ++run.statements;
        run.characters += statement.GetLength();
    }
    run.seconds = SecondsSince(start);
    return run;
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

SRun SplitWithSqliteShellRule(CompleteFunction complete, const std::string& script) {
    std::string pending;
    SRun run;
    const Clock::time_point start = Clock::now();
    for (std::size_t line_start = 0; line_start < script.size();) {
        std::size_t line_end = script.find('\n', line_start);
        line_end = line_end == std::string::npos ? script.size() : line_end + 1;
        pending.append(script, line_start, line_end - line_start);
        line_start = line_end;
        if (complete(pending.c_str())) {
            ++run.statements;
            pending.clear();
        }
    }
    run.seconds = SecondsSince(start);
    return run;
}

void KeepBest(SRun& best, const SRun& run) {
    if (run.seconds < best.seconds) {
        best = run;
    }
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
        DBMS_TYPE dialect;
    } kScripts[] = {
        {"inserts", AppendInsert, DBMS_POSTGRESQL},   {"my-ins", AppendInsert, DBMS_MYSQL},
        {"lite-ins", AppendInsert, DBMS_SQLITE},      {"dollar", AppendDollarFunction, DBMS_POSTGRESQL},
        {"ora-pkg", AppendPlsqlPackage, DBMS_ORACLE},
    };
    const CompleteFunction complete = LoadSqliteComplete();
    std::int64_t check = 0;
    for (const auto& script_kind : kScripts) {
        const bool with_peer = complete && script_kind.append == AppendInsert && script_kind.dialect == DBMS_SQLITE;
        std::vector<std::string> utf8_scripts;
        std::vector<CString> scripts;
        for (const double megabytes : sizes) {
            utf8_scripts.push_back(MakeScript(static_cast<std::size_t>(megabytes * kCharsPerMB), script_kind.append));
            scripts.emplace_back(Utf8ToUtf16(utf8_scripts.back()));
        }
        std::vector<SRun> best(sizes.size());
        std::vector<SRun> best_peer(sizes.size());
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t size_idx = 0; size_idx < sizes.size(); ++size_idx) {
                KeepBest(best[size_idx], SplitScript(script_kind.dialect, scripts[size_idx]));
                if (with_peer) {
                    KeepBest(best_peer[size_idx], SplitWithSqliteShellRule(complete, utf8_scripts[size_idx]));
                }
            }
        }
        double fastest = 1e300;
        double slowest = 0;
        for (std::size_t size_idx = 0; size_idx < sizes.size(); ++size_idx) {
            const double actual_mb = scripts[size_idx].GetLength() / kCharsPerMB;
            Report(script_kind.name, actual_mb, best[size_idx]);
            check += best[size_idx].characters;
            const double per_mb = best[size_idx].seconds / actual_mb;
            fastest = std::min(fastest, per_mb);
            slowest = std::max(slowest, per_mb);
            if (with_peer) {
                Report("  peer: sqlite3 shell rule", actual_mb, best_peer[size_idx]);
                check += best_peer[size_idx].statements;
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
