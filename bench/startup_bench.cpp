// Start-up benchmark: from process start to the main window shown, for the
// tarvon program on the offscreen platform. Each run spawns the program with
// TARVON_EXIT_WHEN_SHOWN set, which makes it print "shown" once its main
// window is first exposed and then close; the time is taken from just before
// the spawn to that line. The settings store, documents and data folders are
// a private temporary folder: the first run starts on an empty store (and
// writes the defaults), the others on the store it left.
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
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRuns = 10;

// Milliseconds until the child printed "shown", or a negative value when it
// ended without printing it.
double TimeOneStart(const std::string& program, const std::vector<std::string>& environment) {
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the program did not end cleanly (status %d)\n", status);
        return -1;
    }
    return elapsed_ms;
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
    std::filesystem::remove_all(folder);
    return 0;
}
