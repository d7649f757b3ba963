#pragma once
// Running a measured piece of work of a benchmark program in a child
// process of its own, and starting other programs to compare with (Qt-free,
// for the benchmarks without widgets).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Runs `body` in a forked child, so that the peak memory of the work is its
// own, and returns the figures the child sends back through a pipe. `Run`
// is a plain struct with a `bool ok`; it comes back empty (ok false) when
// the child could not be started or sent nothing. `usage`, when given,
// receives the child's resource use (its peak resident size).
template <class Run> Run RunInChild(const std::function<Run()>& body, rusage* usage = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Run run = body();
        const ssize_t written = write(fds[1], &run, sizeof run);
        _exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    close(fds[1]);
    Run run;
    if (pid < 0 || read(fds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) {
        run.ok = false;
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0) {
        wait4(pid, &status, 0, usage);
    }
    return run;
}

// The texts as the null-terminated pointer array posix_spawn takes for its
// arguments and environment; valid while the texts are.
inline std::vector<char*> SpawnPointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Whether `kind` is one of the comma-separated `kinds` a benchmark was asked
// to run.
inline bool Wanted(const std::string& kinds, const std::string& kind) {
    std::stringstream list(kinds);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item == kind) {
            return true;
        }
    }
    return false;
}
