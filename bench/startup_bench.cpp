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
// Run by hand: startup_bench [runs] (default 10). Prints every run, the first
// run on the empty store, and the median of the runs.

#include <fcntl.h>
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

extern char** environ;

namespace {

constexpr int kDefaultRuns = 10;

// Milliseconds until the child printed "shown", or a negative value when it
// ended without printing it. `until_end_ms`, when given, gets the time from
// "shown" to the child's end.
double TimeOneStart(const std::string& program, const std::vector<std::string>& environment,
                    double* until_end_ms = nullptr) {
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
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
        return -1;
    }
    std::string output;
    double elapsed_ms = -1;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipe_fds[0], buffer, sizeof(buffer))) > 0) {
        output.append(buffer, static_cast<size_t>(got));
        if (elapsed_ms < 0 && output.find("shown\n") != std::string::npos) {
            elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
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
void WriteSessionFolder(const std::string& program_dir, int windows) {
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
        session << "  <DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" name=\"Bench" << window << "\"/>"
                << "<SCRIPTS><SCRIPT name=\"Script" << window << "\"><TEXT>SELECT " << window
                << ";</TEXT></SCRIPT></SCRIPTS>"
                << "<WND_POS s=\"1\" l=\"" << offset << "\" t=\"" << offset << "\" r=\"" << offset + 600 << "\" b=\""
                << offset + 400 << "\"/>" << (window == windows ? "<ACTIVE>0</ACTIVE>" : "") << "</DOCUMENT>\n";
    }
    session << " </DOCUMENTS>\n</WORKSPACE>\n";
}

// Starts and closes the program on sessions of several sizes; false when a
// run failed.
bool BenchSessionRestore(const std::string& program, std::vector<std::string> environment, const std::string& folder) {
    const std::string program_dir = folder + "/session_program";
    for (std::string& entry : environment) {
        if (entry.rfind("TARVON_PROGRAM_DIR=", 0) == 0) {
            entry = "TARVON_PROGRAM_DIR=" + program_dir;
        }
    }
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
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("TARVON_EXIT_WHEN_SHOWN=1");
    environment.push_back("TARVON_CONFIG_HOME=" + folder + "/config");
    environment.push_back("TARVON_PROGRAM_DIR=" + folder + "/program");
    environment.push_back("XDG_DOCUMENTS_DIR=" + folder + "/docs");
    environment.push_back("XDG_DATA_HOME=" + folder + "/data");
    environment.push_back("XDG_RUNTIME_DIR=" + folder + "/runtime");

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
    const bool sessions_ran = BenchSessionRestore(program, environment, folder);
    std::filesystem::remove_all(folder);
    return sessions_ran ? 0 : 1;
}
