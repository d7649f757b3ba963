#pragma once

// What a workbook written by the program holds, as another tool reads it:
// openpyxl, run by the machine's Python.

#include <cstdio>
#include <string>

// The one line that the Python expression `print_expression` prints, with
// `s` bound to the first sheet of the workbook at `path` (for example
// `print(s["A1"].value)`), or "" when no Python has openpyxl.
inline std::string ReadWorkbookLine(const std::string& path, const std::string& print_expression) {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string command =
            std::string(python) + " -c 'import sys, openpyxl; s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]; " +
            print_expression + "' '" + path + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            continue;
        }
        char line[512] = {};
        const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
        if (pclose(pipe) == 0 && got) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                text.pop_back();
            }
            return text;
        }
    }
    return "";
}
