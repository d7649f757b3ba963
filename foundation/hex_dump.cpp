#include "foundation/hex_dump.h"

#include "platform/core/text_case.h"

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Characters shown as themselves in the printable column: '!' to '}' and
// letters and digits of the Latin-1 range. Blanks, controls and '~' show as
// dots so that the column keeps its width.
char16_t PrintableChar(std::uint8_t byte) {
    const char16_t ch = byte;
    if ((ch >= u'!' && ch <= u'}') || IsAlphaNumericChar(ch)) {
        return ch;
    }
    return u'.';
}

} // namespace

KHexDump::KHexDump() {
    m_line[0] = u'\0';
    m_printable[0] = u'\0';
}

void KHexDump::Init(const std::uint8_t* data, std::int32_t count) {
    m_data = data;
    m_remaining = data && count > 0 ? count : 0;
    m_offset = 0;
}

KHexDump& KHexDump::FormatLine() {
    int length = 0;
    const auto offset = static_cast<std::uint32_t>(m_offset);
    for (int shift = 28; shift >= 0; shift -= 4) {
        m_line[length++] = kHexDigits[(offset >> shift) & 0xF];
    }
    m_line[length++] = u' ';

    int printable = 0;
    for (int position = 0; position < kBytesPerLine; ++position) {
        // The data pointer stops at the end of the bytes rather than running
        // past it over the blank positions.
        if (m_remaining > 0) {
            const std::uint8_t byte = *m_data++;
            --m_remaining;
            m_line[length++] = kHexDigits[byte >> 4];
            m_line[length++] = kHexDigits[byte & 0xF];
            m_printable[printable++] = PrintableChar(byte);
        } else {
            m_line[length++] = u' ';
            m_line[length++] = u' ';
        }
        m_line[length++] = u' ';
    }
    m_printable[printable] = u'\0';

    m_line[length++] = u' ';
    m_line[length++] = u' ';
    for (int index = 0; index < printable; ++index) {
        m_line[length++] = m_printable[index];
    }
    m_line[length++] = u'\n';
    m_line[length] = u'\0';
    // Wraps rather than overflowing after the last line of a 2 GB dump.
    m_offset = static_cast<std::int32_t>(offset + kBytesPerLine);
    return *this;
}
