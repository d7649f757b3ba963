// Fuzz target of the text file reader: any bytes, read block by block with
// encoding detection, must give exactly the lines that decoding the whole
// file at once in the detected encoding gives. That is the property the
// block-wise reader can break: a character or a CR LF cut by a block
// boundary, a signature, the switch from ASCII to UTF-8 or ANSI after the
// first block.
//
// The first two bytes give a count of ASCII filler bytes (0-8191) put before
// the rest, so the fuzzed bytes meet the 4096-byte block boundary at every
// position without the fuzzer having to grow inputs that long.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_reader.h"
#include "platform/core/text_convert.h"

namespace {

constexpr std::size_t kMaxFiller = 8191;

// The whole text decoded at once, as the reader's detected encoding says.
std::u16string DecodeWhole(std::string_view bytes, ETextEncoding encoding) {
    switch (encoding) {
    case ETextEncoding::Utf16Le: {
        if (bytes.starts_with("\xFF\xFE")) {
            bytes.remove_prefix(2);
        }
        std::u16string text;
        for (std::size_t pos = 0; pos + 1 < bytes.size(); pos += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[pos]) |
                                          (static_cast<unsigned char>(bytes[pos + 1]) << 8));
        }
        if (bytes.size() % 2 != 0) {
            text += u'\uFFFD';
        }
        return text;
    }
    case ETextEncoding::Utf16Be: {
        bytes.remove_prefix(2);
        std::u16string text;
        for (std::size_t pos = 0; pos + 1 < bytes.size(); pos += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[pos]) << 8 |
                                          static_cast<unsigned char>(bytes[pos + 1]));
        }
        if (bytes.size() % 2 != 0) {
            text += u'\uFFFD';
        }
        return text;
    }
    case ETextEncoding::Utf8Bom:
        bytes.remove_prefix(3);
        return Utf8ToUtf16(bytes);
    case ETextEncoding::Utf8:
        return Utf8ToUtf16(bytes);
    default:
        return AnsiToUtf16(bytes);
    }
}

// Lines at LF, CR LF and lone CR, NULs kept, no line after a final break.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string line;
    bool pending = false;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char16_t ch = text[pos];
        if (ch == u'\n' || ch == u'\r') {
            if (ch == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n') {
                ++pos;
            }
            lines.push_back(line);
            line.clear();
            pending = false;
        } else {
            line += ch;
            pending = true;
        }
    }
    if (pending) {
        lines.push_back(line);
    }
    return lines;
}

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t filler = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (kMaxFiller + 1);
    std::string bytes(filler, 'f');
    bytes.append(reinterpret_cast<const char*>(data + 2), size - 2);

    static const int fd = memfd_create("file_reader_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        Stop("cannot prepare the input file");
    }
    static const std::u16string path = Utf8ToUtf16("/proc/self/fd/" + std::to_string(fd));

    SFileReader reader;
    if (!reader.Open(path.c_str(), /*log_errors=*/false)) {
        Stop("cannot open the input file");
    }
    std::vector<std::u16string> lines;
    CString line;
    while (reader.ReadLine(line)) {
        lines.emplace_back(line.View());
    }
    if (lines != SplitLines(DecodeWhole(bytes, reader.GetEncoding()))) {
        Stop("block-wise lines differ from the whole-file decoding");
    }
    return 0;
}
