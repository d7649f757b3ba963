#pragma once
// The throw-away database servers of the server benchmarks, started with the
// test scripts (tests/support/<kind>_server.sh) in a folder of the bench's
// own, and the peer programs they are compared with, run as child processes
// (Qt-free).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_child.h"

extern char** environ;

struct SServer {
    std::string kind; // "pg", "mariadb", "sqlite"
    std::map<std::string, std::string> env;
    std::string dir;
    bool started = false;

    std::string Get(const std::string& key) const {
        const auto found = env.find(key);
        return found != env.end() ? found->second : std::string();
    }
};

// The source tree the bench was built from, or $TW_SOURCE_DIR. The build
// passes the folder in: __FILE__ is relative in builds through a compiler
// cache.
inline std::string BenchSourceDir() {
    if (const char* dir = std::getenv("TW_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return TW_BENCH_SOURCE_DIR;
}

struct SCommandOptions {
    std::string stdout_path{}; // /dev/null when empty
    std::string stdin_path{};  // the bench's own when empty
    bool quiet = false;        // standard error to /dev/null
    rusage* usage = nullptr;   // receives the child's resource use
};

// Runs the program and waits for it. Returns the exit status, -1 when it
// could not start or did not exit.
inline int RunCommand(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                      const SCommandOptions& options = {}) {
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env_text.emplace_back(*entry);
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    const std::vector<char*> envp = SpawnPointers(env_text);
    std::vector<std::string> copy = args;
    const std::vector<char*> argv = SpawnPointers(copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = options.stdout_path.empty() ? std::string("/dev/null") : options.stdout_path;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.stdin_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdin_path.c_str(), O_RDONLY, 0);
    }
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    rusage local{};
    wait4(pid, &status, 0, options.usage != nullptr ? options.usage : &local);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// KEY=value lines of a server.env file.
inline std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (!line.empty() && line[0] != '#' && eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

// Starts the server of `server.kind` in <root>/<kind>; a server that cannot
// start is skipped with a message. It stops with the bench should the bench
// end without StopServer.
inline bool StartServer(SServer& server, const std::string& root) {
    server.dir = root + "/" + server.kind;
    const std::string script = BenchSourceDir() + "/tests/support/" + server.kind + "_server.sh";
    if (RunCommand({"bash", script, "start", server.dir, "--stop-with-parent"}, {}) != 0) {
        std::fprintf(stderr, "%s: the server did not start; skipped\n", server.kind.c_str());
        return false;
    }
    server.env = ReadEnvFile(server.dir + "/server.env");
    server.started = true;
    return true;
}

inline void StopServer(SServer& server) {
    if (server.started) {
        const std::string script = BenchSourceDir() + "/tests/support/" + server.kind + "_server.sh";
        RunCommand({"bash", script, "stop", server.dir}, {}, {.quiet = true});
    }
}
