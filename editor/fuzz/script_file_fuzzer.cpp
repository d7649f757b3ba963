// Fuzz target of the script file reader: any bytes, read as the editor reads
// a script (the encoding its first lines declare, else the one detected),
// must give lines without a break in them, one own break told for every
// line but a last one without, and counts of the breaks that agree with the
// breaks told.
//
// The first byte chooses a declaration put before the rest (none, LATIN2,
// UTF-8 in MariaDB's words, a multi-byte encoding), so that the fuzzer meets
// every way of reading without having to find the words itself.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "editor/script_file.h"
#include "platform/core/text_convert.h"

namespace {

constexpr std::string_view kDeclarations[] = {
    "",
    "SET client_encoding = 'LATIN2';\n",
    "/*!40101 SET NAMES utf8mb4 */;\n",
    "SET client_encoding = 'SJIS';\n",
};

class SCheckedLines : public IScriptLineSink {
public:
    void AppendLine(std::u16string_view text) override {
        if (text.find_first_of(u"\r\n") != std::u16string_view::npos) {
            Stop("a line holds a break");
        }
        ++lines;
        ended = false;
    }
    void EndLastLine(int line_ending) override {
        if (ended || lines == 0) {
            Stop("a break told twice for one line");
        }
        ended = true;
        ++breaks[line_ending];
    }
    [[noreturn]] static void Stop(const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }

    int lines = 0;
    bool ended = false;
    int breaks[4] = {0, 0, 0, 0};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    std::string bytes(kDeclarations[data[0] % std::size(kDeclarations)]);
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);

    static const int fd = memfd_create("script_file_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        SCheckedLines::Stop("cannot prepare the input file");
    }
    static const std::u16string path = Utf8ToUtf16("/proc/self/fd/" + std::to_string(fd));

    SCheckedLines lines;
    SScriptFileInfo info;
    if (!ReadScriptFile(path.c_str(), lines, info)) {
        SCheckedLines::Stop("the read failed");
    }
    const int told = lines.breaks[kLineEndingCrLf] + lines.breaks[kLineEndingLf] + lines.breaks[kLineEndingCr];
    if (lines.lines > 0 && told != lines.lines - 1) {
        SCheckedLines::Stop("not one break told for every line but the last");
    }
    const int kinds = (lines.breaks[kLineEndingCrLf] > 0 ? 1 : 0) + (lines.breaks[kLineEndingLf] > 0 ? 1 : 0) +
                      (lines.breaks[kLineEndingCr] > 0 ? 1 : 0);
    if (info.mixed_line_ends != (kinds > 1)) {
        SCheckedLines::Stop("the mixed line ends disagree with the breaks told");
    }
    return 0;
}
