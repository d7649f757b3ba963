// Start-up benchmark: from process start to the main window shown, for the
// tarvon program on the offscreen platform. Each run spawns the program with
// TARVON_EXIT_WHEN_SHOWN set, which makes it print "shown" once its main
// window is first exposed and then close; the time is taken from just before
// the spawn to that line. The settings store, documents and data folders are
// a private temporary folder: the first run starts on an empty store (and
// writes the defaults), the others on the store it left.
//
// Then a session restore: a portable program folder whose session holds 10,
// 50 and 200 query windows, each on a SQLite file of its own, connecting at
// start. For each size the time to the main window shown (the windows open
// before it is) and from then to the program's end (the close walks every
// window and saves the session), and both per window.
//
// Then a session whose scripts are long: 10 query windows holding 5 scripts
// each, of 1,000 to 10,000 lines per script, from start to shown; the time
// per line shows whether the restore grows with the scripts' size alone.
//
// Last, the hand-over: this benchmark runs a Tarvon instance itself (on a
// session of one query window) and starts `tarvon -o file` beside it; the
// time runs from that start to the file shown in this instance's query
// window, beside the plain start measured first.
//
// Run by hand: startup_bench [runs] (default 10). Prints every run, the first
// run on the empty store, and the median of the runs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QMdiArea>

#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "windows/child_frame.h"

extern char** environ;

namespace {

constexpr int kDefaultRuns = 10;
// A start that has not ended by then is stuck (a dialog waiting for a user
// that never comes): it is killed and the run reported as failed.
constexpr auto kChildDeadline = std::chrono::seconds(120);

// Sets `name` in a copied environment, replacing the value it had: a second
// entry of the same name would leave the child reading the first.
void SetVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
    environment.push_back(prefix + value);
}

// Waits for the child until the deadline, then kills it. Returns false, with
// the child reaped, when it had to be killed.
bool WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            return true;
        }
        if (ended < 0) {
            return false;
        }
        poll(nullptr, 0, 10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// Milliseconds until the child printed "shown", or a negative value when it
// ended without printing it. `until_end_ms`, when given, gets the time from
// "shown" to the child's end.
double TimeOneStart(const std::string& program, const std::vector<std::string>& environment,
                    double* until_end_ms = nullptr, const std::vector<std::string>& args = {}) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // The platform plugin's notes would interleave with the figures.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);

    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
        return -1;
    }
    const auto deadline = start + kChildDeadline;
    std::string output;
    double elapsed_ms = -1;
    char buffer[256];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable = {pipe_fds[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (poll(&readable, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) {
            continue;
        }
        const ssize_t got = read(pipe_fds[0], buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        output.append(buffer, static_cast<size_t>(got));
        if (elapsed_ms < 0 && output.find("shown\n") != std::string::npos) {
            elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    if (!WaitForChild(pid, deadline, status)) {
        std::fprintf(stderr, "the program did not end within %lld s and was stopped\n",
                     static_cast<long long>(kChildDeadline.count()));
        return -1;
    }
    if (until_end_ms != nullptr) {
        *until_end_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() - elapsed_ms;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the program did not end cleanly (status %d)\n", status);
        return -1;
    }
    return elapsed_ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t count = values.size();
    return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

// A portable program folder: Tarvon.ini registers `windows` SQLite servers
// ("Bench1"...), each on a file of its own, and the session opens one query
// window on each, connected at start.
void WriteSessionFolder(const std::string& program_dir, int windows, int scripts = 1, int lines = 1) {
    std::filesystem::remove_all(program_dir);
    std::filesystem::create_directories(program_dir + "/db");
    std::ofstream ini(program_dir + "/Tarvon.ini");
    ini << "[Main]\nLastServerType=14\n\n[Main\\14]\n";
    for (int window = 1; window <= windows; ++window) {
        ini << "Bench" << window << "=" << program_dir << "/db/bench" << window << ".db,,,0\n";
    }
    ini << "\n[Options\\General]\nOpenSessionConnections=1\n";
    std::ofstream session(program_dir + "/Tarvon Default SessionU.state");
    session << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WORKSPACE>\n <DOCUMENTS>\n";
    for (int window = 1; window <= windows; ++window) {
        const int offset = (window % 20) * 24;
        session << "  <DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" name=\"Bench" << window << "\"/><SCRIPTS>";
        for (int script = 1; script <= scripts; ++script) {
            session << "<SCRIPT name=\"Script" << window << "_" << script << "\"><TEXT>";
            for (int line = 1; line <= lines; ++line) {
                session << "SELECT " << line << ", 'line " << line << " of script " << script
                        << "' AS text FROM t WHERE id = " << window << ";" << (line < lines ? "\n" : "");
            }
            session << "</TEXT></SCRIPT>";
        }
        session << "</SCRIPTS>"
                << "<WND_POS s=\"1\" l=\"" << offset << "\" t=\"" << offset << "\" r=\"" << offset + 600 << "\" b=\""
                << offset + 400 << "\"/>" << (window == windows ? "<ACTIVE>0</ACTIVE>" : "") << "</DOCUMENT>\n";
    }
    session << " </DOCUMENTS>\n</WORKSPACE>\n";
}

// Starts and closes the program on sessions of several sizes; false when a
// run failed.
bool BenchSessionRestore(const std::string& program, std::vector<std::string> environment, const std::string& folder) {
    const std::string program_dir = folder + "/session_program";
    SetVariable(environment, "TARVON_PROGRAM_DIR", program_dir);
    constexpr int kSessionRuns = 5;
    double empty_start = 0;
    double empty_close = 0;
    std::printf("\nsession restore (offscreen, each window on its own SQLite file, median of %d runs):\n",
                kSessionRuns);
    for (const int windows : {0, 10, 50, 200}) {
        std::vector<double> starts;
        std::vector<double> closes;
        for (int run_idx = 0; run_idx < kSessionRuns; ++run_idx) {
            WriteSessionFolder(program_dir, windows);
            double close_ms = 0;
            const double start_ms = TimeOneStart(program, environment, &close_ms);
            if (start_ms < 0) {
                std::fprintf(stderr, "%d windows: the main window was never shown\n", windows);
                return false;
            }
            starts.push_back(start_ms);
            closes.push_back(close_ms);
        }
        const double start_ms = Median(starts);
        const double close_ms = Median(closes);
        if (windows == 0) {
            empty_start = start_ms;
            empty_close = close_ms;
            std::printf("  no window:   start %8.1f ms, close %8.1f ms\n", start_ms, close_ms);
            continue;
        }
        std::printf("  %3d windows: start %8.1f ms, close %8.1f ms; per window: open %6.2f ms, close %6.2f ms\n",
                    windows, start_ms, close_ms, (start_ms - empty_start) / windows,
                    (close_ms - empty_close) / windows);
    }
    return true;
}

// Starts and closes the program on a session of 10 windows with 5 scripts
// each, of several lengths; false when a run failed.
bool BenchLongScripts(const std::string& program, std::vector<std::string> environment, const std::string& folder,
                      int runs) {
    const std::string program_dir = folder + "/long_program";
    SetVariable(environment, "TARVON_PROGRAM_DIR", program_dir);
    constexpr int kWindows = 10;
    constexpr int kScripts = 5;
    std::printf("\nsession of %d windows with %d scripts each (offscreen, median of %d runs):\n", kWindows, kScripts,
                runs);
    double base_start = 0;
    double base_close = 0;
    for (const int lines : {1, 1000, 2500, 5000, 10000}) {
        WriteSessionFolder(program_dir, kWindows, kScripts, lines);
        const std::string session = program_dir + "/Tarvon Default SessionU.state";
        const auto size = std::filesystem::file_size(session);
        std::vector<double> starts;
        std::vector<double> closes;
        for (int run_idx = 0; run_idx < runs; ++run_idx) {
            // The close writes the session back: every run starts on the same file.
            WriteSessionFolder(program_dir, kWindows, kScripts, lines);
            double close_ms = 0;
            const double start_ms = TimeOneStart(program, environment, &close_ms);
            if (start_ms < 0) {
                std::fprintf(stderr, "%d lines: the main window was never shown\n", lines);
                return false;
            }
            starts.push_back(start_ms);
            closes.push_back(close_ms);
        }
        const double total_lines = static_cast<double>(kWindows) * kScripts * lines;
        if (lines == 1) {
            base_start = Median(starts);
            base_close = Median(closes);
            std::printf("  one line per script: start %8.1f ms, close %8.1f ms\n", base_start, base_close);
            continue;
        }
        // What the lines add to the start of the same windows with one line
        // each, per 10,000 lines: flat when the restore grows with the size.
        std::printf("  %5d lines per script (%6.0f lines, %5.1f MB): start %8.1f ms, close %8.1f ms; "
                    "per 10,000 lines: start %6.2f ms, close %6.2f ms\n",
                    lines, total_lines, static_cast<double>(size) / 1e6, Median(starts), Median(closes),
                    (Median(starts) - base_start) / total_lines * 10000,
                    (Median(closes) - base_close) / total_lines * 10000);
    }
    return true;
}

// The query window of this process's instance shows the file in its active
// script.
bool ShowsFile(const CTarvonApp& app, const std::string& path) {
    CMainFrame* frame = app.GetMainFrame();
    auto* child = frame != nullptr ? dynamic_cast<CQueryChildWnd*>(frame->GetMdiArea().activeSubWindow()) : nullptr;
    CEditObjView* view = child != nullptr ? child->GetQueryWindow().GetActiveScriptView() : nullptr;
    if (view == nullptr) {
        return false;
    }
    const CString& shown = view->GetTextBuffer()->GetFilePath();
    return QString::fromUtf16(shown.GetString(), shown.GetLength()).toStdString() == path;
}

// Runs an instance in this process on a session of one query window and
// hands it files from `tarvon -o` starts; false when a run failed.
bool BenchHandOver(const std::string& program, const std::vector<std::string>& environment, const std::string& folder,
                   int runs) {
    const std::string program_dir = folder + "/handover_program";
    WriteSessionFolder(program_dir, 1);
    std::vector<std::string> child_environment;
    for (const std::string& entry : environment) {
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "TARVON_EXIT_WHEN_SHOWN") {
            continue;
        }
        if (name == "TARVON_PROGRAM_DIR") {
            child_environment.push_back("TARVON_PROGRAM_DIR=" + program_dir);
            continue;
        }
        child_environment.push_back(entry);
        // This process's instance lives on the same folders.
        setenv(name.c_str(), entry.substr(name.size() + 1).c_str(), /*overwrite=*/1);
    }
    setenv("TARVON_PROGRAM_DIR", program_dir.c_str(), 1);
    unsetenv("TARVON_EXIT_WHEN_SHOWN");

    int argc = 1;
    char arg0[] = "tarvon";
    char* argv[] = {arg0, nullptr};
    bool ok = true;
    {
        CTarvonApp app(argc, argv);
        if (!app.InitInstance() || !app.IsReceivingCommandLines()) {
            std::fprintf(stderr, "the receiving instance did not start\n");
            return false;
        }
        std::vector<double> times;
        for (int run_idx = 0; run_idx < runs && ok; ++run_idx) {
            const std::string path = folder + "/handed" + std::to_string(run_idx) + ".sql";
            std::ofstream(path) << "SELECT " << run_idx << ";\n";
            const auto start = std::chrono::steady_clock::now();
            pid_t pid = 0;
            std::vector<std::string> texts = child_environment;
            std::vector<char*> envp;
            for (std::string& entry : texts) {
                envp.push_back(entry.data());
            }
            envp.push_back(nullptr);
            std::string open_switch = "-o";
            std::string open_path = path;
            char* child_argv[] = {const_cast<char*>(program.c_str()), open_switch.data(), open_path.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, child_argv, envp.data());
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) {
                std::fprintf(stderr, "cannot start %s\n", program.c_str());
                ok = false;
                break;
            }
            const auto deadline = start + std::chrono::seconds(30);
            while (!ShowsFile(app, path) && std::chrono::steady_clock::now() < deadline) {
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            int status = 0;
            const bool ended = WaitForChild(pid, start + kChildDeadline, status);
            if (!ended || !ShowsFile(app, path) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "run %d: the file did not reach the running instance\n", run_idx + 1);
                ok = false;
                break;
            }
            times.push_back(ms);
        }
        if (ok) {
            std::printf("\nhand-over: `tarvon -o file` started to the file shown in the running instance, "
                        "median of %d runs %.1f ms, best %.1f ms\n",
                        runs, Median(times), *std::min_element(times.begin(), times.end()));
        }
        if (CMainFrame* frame = app.GetMainFrame()) {
            frame->close();
        }
        app.ExitInstance();
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const std::string program = TW_TARVON_PATH;

    std::string folder = (std::filesystem::temp_directory_path() / "tw_startup_bench_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    for (const char* sub : {"config", "docs", "data", "runtime", "program"}) {
        std::filesystem::create_directories(folder + "/" + sub);
    }
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    SetVariable(environment, "QT_QPA_PLATFORM", "offscreen");
    SetVariable(environment, "TARVON_EXIT_WHEN_SHOWN", "1");
    SetVariable(environment, "TARVON_CONFIG_HOME", folder + "/config");
    SetVariable(environment, "TARVON_PROGRAM_DIR", folder + "/program");
    SetVariable(environment, "XDG_DOCUMENTS_DIR", folder + "/docs");
    SetVariable(environment, "XDG_DATA_HOME", folder + "/data");
    SetVariable(environment, "XDG_RUNTIME_DIR", folder + "/runtime");

    std::vector<double> times;
    for (int run_idx = 0; run_idx < runs; ++run_idx) {
        const double ms = TimeOneStart(program, environment);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: the main window was never shown\n", run_idx + 1);
            std::filesystem::remove_all(folder);
            return 1;
        }
        std::printf("run %2d: %7.1f ms%s\n", run_idx + 1, ms, run_idx == 0 ? "  (empty settings store)" : "");
        times.push_back(ms);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const size_t count = sorted.size();
    const double median = count % 2 == 1 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2;
    std::printf("start to main window shown (offscreen): first %.1f ms, median of %zu runs %.1f ms, best %.1f ms\n",
                times.front(), count, median, sorted.front());
    const bool sessions_ran = BenchSessionRestore(program, environment, folder) &&
                              BenchLongScripts(program, environment, folder, runs) &&
                              BenchHandOver(program, environment, folder, runs);
    std::filesystem::remove_all(folder);
    return sessions_ran ? 0 : 1;
}
