// Fuzz target of the XML document: any bytes, read the way a file is read or
// taken as raw UTF-16, must either parse or fail with a message, never crash.
// What parses must also write out and read back to the same text, so that
// saving a loaded document is stable (the property the program's settings and
// history files rely on).
//
// The first byte chooses the mode: bit 0 decodes the rest as file bytes
// (byte-order marks, declarations, guessing) instead of taking it as
// UTF-16LE units; bit 1 turns on the trim-text switch.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/xml_internal.h"
#include "foundation/xml_parser.h"
#include "platform/core/text_convert.h"

namespace {

[[noreturn]] void Stop(const char* what, const std::u16string& text) {
    std::fprintf(stderr, "%s\n%s\n", what, Utf16ToUtf8(text).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::u16string text;
    if ((mode & 1) != 0) {
        text = DecodeXmlBytes(bytes);
    } else {
        for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
            text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[index]) |
                                                 static_cast<std::uint8_t>(bytes[index + 1]) << 8));
        }
    }

    SXMLParser parser;
    parser.SetTrimText((mode & 2) != 0);
    if (!parser.LoadText(text)) {
        if (!parser.IsEmpty() || parser.GetErrorText().IsEmpty()) {
            Stop("a failed parse must leave an empty document and a message", text);
        }
        return 0;
    }

    std::u16string written;
    if (!WriteXmlText(parser.GetRoot(), written)) {
        Stop("a parsed document has a root to write", text);
    }
    SXMLParser again;
    again.SetTrimText(parser.GetTrimText());
    if (!again.LoadText(written)) {
        Stop("what the writer writes must parse", written);
    }
    std::u16string rewritten;
    WriteXmlText(again.GetRoot(), rewritten);
    if (rewritten != written) {
        Stop("saving a loaded document must not change it", written);
    }
    return 0;
}
