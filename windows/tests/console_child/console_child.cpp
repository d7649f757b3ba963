// A small program the console tests start as a child. The first argument
// names what it does:
//   line <n>        <n> bytes 'x' and a line feed on standard output
//   utf8 <n>        <n> three-byte characters (U+20AC) and a line feed
//   stderr <text>   the text and a line feed on standard error
//   args ...        each further argument as "[argument]" on its own line
//   stdin           "stdin:" and the first line of standard input
//   env <name>      "env:" and the variable's value
//   sleep           "ready", then sleeps for a minute
//   tail <text>     the text with no line feed after it
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "line" && argc > 2) {
        std::fputs(std::string(std::strtoul(argv[2], nullptr, 10), 'x').c_str(), stdout);
        std::fputc('\n', stdout);
    } else if (mode == "utf8" && argc > 2) {
        std::string text;
        for (unsigned long idx = 0; idx < std::strtoul(argv[2], nullptr, 10); ++idx) {
            text += "\xE2\x82\xAC";
        }
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
    } else if (mode == "stderr" && argc > 2) {
        std::fprintf(stderr, "%s\n", argv[2]);
    } else if (mode == "args") {
        for (int idx = 2; idx < argc; ++idx) {
            std::printf("[%s]\n", argv[idx]);
        }
    } else if (mode == "stdin") {
        char line[256] = {};
        if (std::fgets(line, sizeof line, stdin) != nullptr) {
            line[std::strcspn(line, "\n")] = '\0';
        }
        std::printf("stdin:%s\n", line);
    } else if (mode == "env" && argc > 2) {
        const char* value = std::getenv(argv[2]);
        std::printf("env:%s\n", value != nullptr ? value : "");
    } else if (mode == "sleep") {
        std::printf("ready\n");
        std::fflush(stdout);
        sleep(60);
    } else if (mode == "tail" && argc > 2) {
        std::fputs(argv[2], stdout);
    } else {
        return 2;
    }
    return 0;
}
