#pragma once
// Shell command lines for the program tests that run the servers' own tools
// (psql, pg_dump) beside the program.

#include <cstdio>
#include <string>

// `text` as one word of a shell command line.
inline std::string ShellWord(const std::string& text) {
    std::string word = "'";
    for (const char ch : text) {
        word += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return word + "'";
}

// Runs a shell command line and collects what it writes to both of its
// outputs; true when it ends with status 0. Through the C library, not
// QProcess: QProcess starts its child in a way the thread sanitizer does not
// follow, and the child's steps before exec leave the detector blind to this
// thread's locks for the rest of the test.
inline bool RunShell(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen(("exec " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) {
        output.append(block, got);
    }
    return pclose(pipe) == 0;
}
