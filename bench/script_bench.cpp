// Script benchmark (offscreen): a script of N single-row INSERT statements
// into a SQLite table, run from a query window (CChildFrame over a
// KConnectionHandler on a SQLite file) with the Execute command, for N =
// 10,000, 50,000 and 100,000; beside it the sqlite3 shell reading the same
// script from its standard input into a fresh copy of the same table, when
// the shell is installed.
//
// The time runs from the Execute command to the end of the run (the script
// is put into the script view before); each figure is the mean of three
// runs. The counter us_per_statement is the
// figure to compare across N: a run that takes time in proportion to its
// statements keeps it level. The database files live in /dev/shm when there
// is one, so a disk's sync after each statement does not hide the window's
// own cost per statement.
//
// Run by hand: script_bench [--benchmark_filter=...].

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/qt_bench_main.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "grid/data_set_view.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "windows/child_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCreateTable = "CREATE TABLE bench_rows (id INTEGER, name VARCHAR(40), amount DOUBLE);";

struct SHost : IChildFrameHost {
    int GetAutoCloseMinutes() override {
        return 0;
    }
};

// The folder of the run's files, made once.
const std::string& Folder() {
    static const std::string folder = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tw_script_bench_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made != nullptr ? made : "");
    }();
    return folder;
}

void Configure() {
    LoadBuiltInLanguageText();
    WriteDefaultSettings();
    WriteOptionInt(u"Results", u"MultiResults", 0);
}

std::string Script(int statements) {
    std::string text;
    text.reserve(static_cast<size_t>(statements) * 64);
    char line[128];
    for (int i = 1; i <= statements; ++i) {
        std::snprintf(line, sizeof line, "INSERT INTO bench_rows VALUES (%d, 'name %d', %d.25);\n", i, i, i % 1000);
        text += line;
    }
    return text;
}

// A fresh database file holding the empty table.
std::string FreshDatabase(const std::string& name) {
    const std::string path = Folder() + "/" + name;
    std::filesystem::remove(path);
    return path;
}

void BM_QueryWindowInserts(benchmark::State& state) {
    const int statements = static_cast<int>(state.range(0));
    const std::u16string script = Utf8ToUtf16(Script(statements));
    double total_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string database = FreshDatabase("window.db");
        KConnectionHandler handler;
        SHost host;
        if (!handler.Connect(DBMS_SQLITE, u"lite", Utf8ToUtf16(database).c_str(), u"", u"", u"", true, false)) {
            state.SkipWithError("connect failed");
            break;
        }
        auto frame = std::make_unique<CChildFrame>(handler, &host, false);
        frame->Create();
        frame->resize(1200, 800);
        frame->show();
        auto run = [&](const std::u16string& text) {
            CEditObjView* view = frame->NewScriptTab(CString(), -1);
            view->InsertText(CString(text.c_str()), INS_NO_UNDO);
            QApplication::processEvents();
            const auto start = Clock::now();
            if (!frame->OnCommand(ID_EXECUTE)) {
                return -1.0;
            }
            while (frame->IsQueryRunning()) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        run(Utf8ToUtf16(kCreateTable));
        state.ResumeTiming();
        const double seconds = run(script);
        state.PauseTiming();
        if (seconds < 0) {
            state.SkipWithError("execute refused");
        }
        state.SetIterationTime(seconds);
        total_seconds += seconds;
        frame.reset();
        handler.Stop(/*keep_command=*/false);
        state.ResumeTiming();
    }
    state.counters["statements"] = statements;
    state.counters["us_per_statement"] = total_seconds * 1e6 / statements / static_cast<double>(state.iterations());
}

void BM_Sqlite3ShellInserts(benchmark::State& state) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const int statements = static_cast<int>(state.range(0));
    const std::string script_file = Folder() + "/script.sql";
    std::ofstream(script_file, std::ios::binary) << Script(statements);
    double total_seconds = 0;
    for (auto _ : state) {
        const std::string database = FreshDatabase("shell.db");
        const std::string create = "sqlite3 '" + database + "' '" + kCreateTable + "'";
        const std::string command = "sqlite3 '" + database + "' < '" + script_file + "'";
        if (std::system(create.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
        state.SetIterationTime(seconds);
        total_seconds += seconds;
    }
    state.counters["statements"] = statements;
    state.counters["us_per_statement"] = total_seconds * 1e6 / statements / static_cast<double>(state.iterations());
}

BENCHMARK(BM_QueryWindowInserts)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3ShellInserts)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int result = 0;
    {
        const SSettingsSandbox settings(Folder());
        // The services the program installs at start-up: a synchronous
        // request blocks until done, and no prompt is expected.
        const SScopedServices services;
        Configure();
        result = RunQtBenchmarks(argc, argv);
    }
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return result;
}
