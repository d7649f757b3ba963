// Fuzz target of the streaming XML parser: any bytes must give events up to
// the end or an error with a message, never a crash, and the events must not
// depend on how the source cuts the bytes: the document is read in one piece
// and again in pieces of 1 to 64 bytes (the first byte chooses), and both
// reads must agree event for event.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/xml_pull_parser.h"

namespace {

class KPieceSource final : public IXMLByteSource {
public:
    KPieceSource(std::string_view bytes, std::size_t piece) : m_bytes(bytes), m_piece(piece) {
    }
    std::ptrdiff_t Read(char* buffer, std::size_t size, CString& /*error*/) override {
        const std::size_t count = std::min({size, m_piece, m_bytes.size()});
        std::copy_n(m_bytes.data(), count, buffer);
        m_bytes.remove_prefix(count);
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::string_view m_bytes;
    std::size_t m_piece;
};

// Every event with its name, attributes or text, one per line.
std::string Events(IXMLByteSource& source) {
    KXMLPullParser parser(source);
    std::string trace;
    for (;;) {
        const KXMLPullParser::EEvent event = parser.Next();
        trace += std::to_string(static_cast<int>(event)) + ' ';
        switch (event) {
        case KXMLPullParser::EEvent::StartElement:
            trace += parser.GetName();
            for (int index = 0; index < parser.GetAttributeCount(); ++index) {
                trace.append(" ")
                    .append(parser.GetAttributeName(index))
                    .append("=")
                    .append(parser.GetAttributeValue(index));
            }
            break;
        case KXMLPullParser::EEvent::EndElement:
            trace += parser.GetName();
            break;
        case KXMLPullParser::EEvent::Text:
            trace += parser.GetText();
            break;
        case KXMLPullParser::EEvent::End:
            return trace;
        case KXMLPullParser::EEvent::Error:
            if (parser.GetErrorText().IsEmpty()) {
                std::fprintf(stderr, "an error must come with a message\n");
                std::abort();
            }
            return trace;
        }
        trace += '\n';
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    KXMLMemorySource whole(bytes);
    KPieceSource pieces(bytes, piece);
    if (Events(whole) != Events(pieces)) {
        std::fprintf(stderr, "the events depend on how the bytes are cut (pieces of %zu)\n", piece);
        std::abort();
    }
    return 0;
}
