#pragma once
// Servers that stop answering, for the program tests of what the window does
// meanwhile: processes frozen with SIGSTOP and resumed whatever the test did,
// a PostgreSQL of a test's own to freeze whole, a watchdog that thaws them
// should the window thread wait on them, and a stopwatch whose readings are
// printed for the record (never asserted).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/shell_command.h"
#include "tests/support/server_env.h"

#ifndef TW_PG_SERVER_SCRIPT
#error "TW_PG_SERVER_SCRIPT names tests/support/pg_server.sh; the test target defines it"
#endif

// Resumes every process it froze when it goes, whatever the test did: the
// server is shared by every test of the run.
class KFrozenBackends {
public:
    KFrozenBackends() = default;
    KFrozenBackends(const KFrozenBackends&) = delete;
    KFrozenBackends& operator=(const KFrozenBackends&) = delete;
    ~KFrozenBackends() {
        ResumeAll();
    }
    void ResumeAll() {
        std::lock_guard lock(m_mutex);
        for (pid_t pid : m_pids) {
            kill(pid, SIGCONT);
        }
        m_pids.clear();
    }
    bool Freeze(pid_t pid) {
        std::lock_guard lock(m_mutex);
        if (pid <= 0 || kill(pid, SIGSTOP) != 0) {
            return false;
        }
        m_pids.push_back(pid);
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<pid_t> m_pids;
};

// The processes whose parent is `parent`.
inline std::vector<pid_t> ChildProcesses(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) {
            children.push_back(pid);
        }
    }
    closedir(proc);
    return children;
}

// A PostgreSQL of this test alone, started and stopped as the shared one is,
// in a folder of its own: freezing all of it stalls no other test.
class KPrivatePg {
public:
    explicit KPrivatePg(std::string dir) : m_dir(std::move(dir)) {
    }
    ~KPrivatePg() {
        if (!m_started) {
            return;
        }
        RunScript("stop");
        // The server may have kept its files in a folder of /tmp that its
        // service user can enter; the script names it.
        std::ifstream home_file(m_dir + "/home");
        std::string home;
        std::getline(home_file, home);
        if (!home.empty() && home != m_dir && home.rfind("/tmp/tarvon-pg-", 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    }
    ::testing::AssertionResult Start(SServerEnv& env) {
        if (!RunScript("start")) {
            return ::testing::AssertionFailure() << "pg_server.sh start failed";
        }
        m_started = true;
        std::string problem;
        if (ReadServerEnvFile(m_dir + "/server.env", env, problem) != EServerEnvStatus::kOk) {
            return ::testing::AssertionFailure() << problem;
        }
        std::ifstream in(m_dir + "/server.env");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("PID=", 0) == 0) {
                m_postmaster = static_cast<pid_t>(std::atol(line.c_str() + 4));
            }
        }
        if (m_postmaster <= 0) {
            return ::testing::AssertionFailure() << "no server pid in " << m_dir << "/server.env";
        }
        return ::testing::AssertionSuccess();
    }
    pid_t Postmaster() const {
        return m_postmaster;
    }

private:
    // The script's parent is this process (the shell execs it), which is
    // what --stop-with-parent watches.
    bool RunScript(const char* command) {
        std::string line = "bash " + ShellWord(TW_PG_SERVER_SCRIPT) + " " + command + " " + ShellWord(m_dir);
        if (std::string(command) == "start") {
            line += " --stop-with-parent";
        }
        std::string output;
        const bool ok = RunShell(line, output);
        if (!ok) {
            std::printf("%s", output.c_str());
        }
        return ok;
    }

    std::string m_dir;
    bool m_started = false;
    pid_t m_postmaster = 0;
};

// Thaws the frozen server after a long while should the window thread be
// stuck on it, so that a regression fails the test instead of hanging it.
class KThawWatchdog {
public:
    KThawWatchdog(KFrozenBackends& frozen, std::chrono::milliseconds after)
        : m_thread([this, &frozen, after] {
              std::unique_lock lock(m_mutex);
              if (!m_done_changed.wait_for(lock, after, [this] { return m_done; })) {
                  m_fired.store(true);
                  frozen.ResumeAll();
              }
          }) {
    }
    ~KThawWatchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_done_changed.notify_all();
        m_thread.join();
    }
    bool Fired() const {
        return m_fired.load();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done_changed;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

class KStopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

inline void Report(const char* step, double seconds) {
    std::printf("[frozen server] %s returned control after %.3f s\n", step, seconds);
    std::fflush(stdout);
}
