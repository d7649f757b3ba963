#include "foundation/file_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "platform/core/text_convert.h"

// The reader works on blocks of kBlockSize bytes. A block rarely ends on a
// character boundary: a UTF-8 sequence or a UTF-16 unit cut by the block's
// end is carried, as raw bytes, to the front of the next block and decoded
// with it, so no character is ever split. Only at the end of the file is a
// cut sequence decoded as it stands (into U+FFFD).
//
// Encoding detection looks at the first block only, with one exception: a
// first block of pure ASCII settles nothing, because ASCII reads the same in
// ANSI and UTF-8. Such a file reads as ANSI, but its blocks are decoded as
// UTF-8 (identical for ASCII, and it keeps a cut sequence whole) until one
// holds a byte above 0x7F; that block decides between UTF-8 and ANSI.

namespace {

enum class ETextKind { Ascii, Utf8, Ansi };

// The length of the UTF-8 sequence a lead byte starts, counting the forms of
// any length the old definition allowed (5 and 6 bytes); 0 for a
// continuation byte or FE/FF.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    if ((lead & 0xFC) == 0xF8) {
        return 5;
    }
    if ((lead & 0xFE) == 0xFC) {
        return 6;
    }
    return 0;
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Classifies bytes as pure ASCII, demonstrably UTF-8, or anything else
// (ANSI). A sequence cut off by the end of the bytes proves nothing while
// more bytes follow; at the end of the file it is not UTF-8.
ETextKind ClassifyBytes(const unsigned char* bytes, std::size_t count, bool more_follows) {
    bool multi_byte = false;
    std::size_t pos = 0;
    while (pos < count) {
        const unsigned char lead = bytes[pos];
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        // C0 and C1 only start overlong forms; F5 and above are past U+10FFFF.
        if (lead == 0xC0 || lead == 0xC1 || lead >= 0xF5) {
            return ETextKind::Ansi;
        }
        const int length = SequenceLength(lead);
        if (length < 2) {
            return ETextKind::Ansi;
        }
        for (int offset = 1; offset < length; ++offset) {
            if (pos + offset >= count) {
                if (more_follows) {
                    return multi_byte ? ETextKind::Utf8 : ETextKind::Ascii;
                }
                return multi_byte ? ETextKind::Utf8 : ETextKind::Ansi;
            }
            if (!IsContinuation(bytes[pos + offset])) {
                return ETextKind::Ansi;
            }
        }
        multi_byte = true;
        pos += length;
    }
    return multi_byte ? ETextKind::Utf8 : ETextKind::Ascii;
}

// How many bytes at the end form the start of a well-formed UTF-8 lead's
// sequence that the bytes do not complete (0 to 3): the bytes to carry.
std::size_t IncompleteUtf8Tail(const unsigned char* bytes, std::size_t count) {
    for (std::size_t back = 1; back <= 3 && back <= count; ++back) {
        const unsigned char byte = bytes[count - back];
        if (IsContinuation(byte)) {
            continue;
        }
        const bool valid_lead = byte >= 0xC2 && byte <= 0xF4;
        const std::size_t length = valid_lead ? static_cast<std::size_t>(SequenceLength(byte)) : 0;
        return length > back ? back : 0;
    }
    return 0;
}

// Control bytes that text in ANSI or UTF-8 practically never holds (tab,
// line ends, form feed and escape excluded), while the low bytes of UTF-16
// characters of other scripts take every value, these included.
bool IsRareControlByte(unsigned char byte) {
    return (byte >= 0x01 && byte <= 0x08) || (byte >= 0x0E && byte <= 0x1A) || (byte >= 0x1C && byte <= 0x1F);
}

// Bytes of plain ASCII text: printable characters, tab and line ends.
bool IsAsciiTextByte(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\r' || byte == '\n';
}

} // namespace

bool IsAnsiText(const void* bytes, std::size_t count) {
    return ClassifyBytes(static_cast<const unsigned char*>(bytes), count, /*more_follows=*/true) != ETextKind::Utf8;
}

int Utf8TailLength(const void* data, std::size_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    int continuation = 0;
    for (std::size_t pos = count; pos-- > 0;) {
        const unsigned char byte = bytes[pos];
        if (byte < 0x80) {
            return 0;
        }
        if (IsContinuation(byte)) {
            // No sequence is longer than six bytes: a longer run has no lead.
            if (++continuation >= 6) {
                return 0;
            }
            continue;
        }
        const int missing = SequenceLength(byte) - 1 - continuation;
        return missing > 0 ? missing : 0;
    }
    return 0;
}

// Two tests, either of which accepts the block:
//   - Latin text: ASCII characters make zero high bytes, and text written in
//     ANSI or UTF-8 has no zero bytes at all. Accepted when at least half the
//     units have a zero high byte.
//   - Other scripts: a script's characters share a few high bytes (04 for
//     Cyrillic, AC-D7 for Hangul, 4E-9F for CJK) while their low bytes take
//     nearly every value, rare control bytes included; in ANSI and UTF-8 text
//     both halves of a byte pair vary alike and hold no such controls. At
//     least 16 units, some byte that plain ASCII text would not hold, nothing
//     that proves UTF-8, high bytes less varied than low bytes, and either at
//     most half as varied or control bytes among the low bytes only.
// Either way zero low bytes must be rare against zero high bytes (UTF-16BE
// has them the other way round), and the units must pair their surrogates;
// a lone surrogate or the reversed signature FFFE rules UTF-16LE out.
bool IsUtf16LeText(const void* data, std::size_t count, bool* signature) {
    if (signature) {
        *signature = false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (count < 2) {
        return false;
    }
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (signature) {
            *signature = true;
        }
        return true;
    }
    constexpr std::size_t kMinUnitsForStatistics = 16;

    const std::size_t units = count / 2;
    std::size_t zero_high = 0;
    std::size_t zero_low = 0;
    std::size_t control_low = 0;
    std::size_t control_high = 0;
    bool non_ascii_text = false;
    bool seen_low[256] = {};
    bool seen_high[256] = {};
    int distinct_low = 0;
    int distinct_high = 0;
    bool expect_low_surrogate = false;
    for (std::size_t unit_idx = 0; unit_idx < units; ++unit_idx) {
        const unsigned char low = bytes[2 * unit_idx];
        const unsigned char high = bytes[2 * unit_idx + 1];
        const char16_t unit = static_cast<char16_t>(low | (high << 8));
        const bool is_low_surrogate = unit >= 0xDC00 && unit <= 0xDFFF;
        if (expect_low_surrogate != is_low_surrogate || unit == 0xFFFE) {
            return false;
        }
        expect_low_surrogate = unit >= 0xD800 && unit <= 0xDBFF;
        non_ascii_text = non_ascii_text || !IsAsciiTextByte(low) || !IsAsciiTextByte(high);
        if (high == 0 && low != 0) {
            ++zero_high;
        } else if (low == 0 && high != 0) {
            ++zero_low;
        }
        control_low += IsRareControlByte(low) ? 1 : 0;
        control_high += IsRareControlByte(high) ? 1 : 0;
        if (!seen_low[low]) {
            seen_low[low] = true;
            ++distinct_low;
        }
        if (!seen_high[high]) {
            seen_high[high] = true;
            ++distinct_high;
        }
    }
    if (zero_low * 4 > zero_high) {
        return false;
    }
    if (zero_high > 0 && zero_high * 2 >= units) {
        return true;
    }
    if (units < kMinUnitsForStatistics || !non_ascii_text || distinct_high >= distinct_low) {
        return false;
    }
    const bool skewed = distinct_high * 2 <= distinct_low || (control_low > 0 && control_high == 0);
    if (!skewed) {
        return false;
    }
    return ClassifyBytes(bytes, count, /*more_follows=*/true) != ETextKind::Utf8;
}

// ---------------------------------------------------------------------------
// SFileReader

SFileReader::SFileReader() {
    m_decoded[0] = u'\0';
}

bool SFileReader::Open(const char16_t* path, bool log_errors) {
    Rewind();
    return m_file.Open(path, /*create=*/false, /*read_only=*/true, log_errors);
}

void SFileReader::Close() {
    m_file.Close();
    Rewind();
}

void SFileReader::Rewind() {
    m_file.SeekToBegin();
    m_count = 0;
    m_pos = 0;
    m_carry = 0;
    m_at_end = false;
    m_ascii_so_far = false;
    m_encoding = ETextEncoding::Undetected;
    m_line_feeds = 0;
    m_carriage_returns = 0;
    m_crlf_pairs = 0;
    m_replaced = 0;
    m_last_line_ended = false;
    m_signature = false;
    m_line.clear();
    m_bytes_read = 0;
}

// Settles the encoding from the first block; returns the signature's length.
std::size_t SFileReader::DetectEncoding(std::size_t count) {
    bool signature = false;
    std::size_t offset = 0;
    if (count >= 2 && m_raw[0] == 0xFE && m_raw[1] == 0xFF) {
        m_encoding = ETextEncoding::Utf16Be;
        m_signature = true;
        return 2;
    }
    if (count >= 2 && IsUtf16LeText(m_raw, count, &signature)) {
        m_encoding = ETextEncoding::Utf16Le;
        offset = signature ? 2 : 0;
        m_signature = signature;
    }
    // The UTF-8 signature wins even where the UTF-16 statistics would accept
    // the block.
    if (count >= 3 && m_raw[0] == 0xEF && m_raw[1] == 0xBB && m_raw[2] == 0xBF) {
        m_encoding = ETextEncoding::Utf8Bom;
        m_signature = true;
        return 3;
    }
    if (m_encoding == ETextEncoding::Undetected) {
        DecideFromContent(0, count);
    }
    return offset;
}

void SFileReader::DecideFromContent(std::size_t offset, std::size_t count) {
    switch (ClassifyBytes(m_raw + offset, count - offset, !m_at_end)) {
    case ETextKind::Ascii:
        m_encoding = ETextEncoding::Ansi;
        m_ascii_so_far = true;
        return;
    case ETextKind::Utf8:
        m_encoding = ETextEncoding::Utf8;
        m_ascii_so_far = false;
        return;
    case ETextKind::Ansi:
        m_encoding = ETextEncoding::Ansi;
        m_ascii_so_far = false;
        return;
    }
}

std::size_t SFileReader::DecodeUtf8(std::size_t offset, std::size_t count) {
    std::size_t end = count;
    if (!m_at_end) {
        end -= IncompleteUtf8Tail(m_raw + offset, count - offset);
    }
    const std::string_view bytes(reinterpret_cast<const char*>(m_raw) + offset, end - offset);
    const std::size_t units = Utf8ToUtf16(bytes, m_decoded);
    if (units == 0 && end > offset) {
        throw SFileException{SFileException::kConversionFailed};
    }
    // Malformed bytes are the U+FFFD made that the bytes did not spell out.
    const std::ptrdiff_t made = std::count(m_decoded, m_decoded + units, u'\xFFFD');
    if (made > 0) {
        std::ptrdiff_t spelt = 0;
        for (std::size_t pos = bytes.find("\xEF\xBF\xBD"); pos != std::string_view::npos;
             pos = bytes.find("\xEF\xBF\xBD", pos + 3)) {
            ++spelt;
        }
        m_replaced += static_cast<int>(made - spelt);
    }
    m_carry = count - end;
    std::memmove(m_raw, m_raw + end, m_carry);
    return units;
}

std::size_t SFileReader::DecodeUtf16(std::size_t offset, std::size_t count) {
    const std::size_t units = (count - offset) / 2;
    std::memcpy(m_decoded, m_raw + offset, units * 2);
    if ((m_encoding == ETextEncoding::Utf16Be) == (std::endian::native == std::endian::little)) {
        for (std::size_t unit_idx = 0; unit_idx < units; ++unit_idx) {
            m_decoded[unit_idx] = static_cast<char16_t>((m_decoded[unit_idx] >> 8) | (m_decoded[unit_idx] << 8));
        }
    }
    const std::size_t end = offset + units * 2;
    if (end == count) {
        return units;
    }
    if (!m_at_end) {
        m_raw[0] = m_raw[end];
        m_carry = 1;
        return units;
    }
    // A file of odd length: its last byte is half a unit, shown as such
    // rather than dropped without a trace.
    m_decoded[units] = 0xFFFD;
    ++m_replaced;
    return units + 1;
}

std::size_t SFileReader::DecodeAnsi(std::size_t offset, std::size_t count) {
    for (std::size_t pos = offset; pos < count; ++pos) {
        m_decoded[pos - offset] = AnsiCharToUtf16(m_raw[pos]);
    }
    return count - offset;
}

// Reads and decodes the next block; false when the file holds no more text.
bool SFileReader::LoadBlock() {
    m_pos = 0;
    m_count = 0;
    while (m_count == 0) {
        if (m_at_end && m_carry == 0 && m_encoding != ETextEncoding::Undetected) {
            return false;
        }
        std::size_t total = m_carry;
        m_carry = 0;
        if (!m_at_end) {
            const long long got = m_file.Read(m_raw + total, kBlockSize);
            if (got < 0) {
                throw SFileException{SFileException::kReadFailed};
            }
            m_bytes_read += got;
            if (m_byte_limit > 0 && m_bytes_read > m_byte_limit) {
                throw SFileException{SFileException::kTooLarge};
            }
            if (m_read_observer && !m_read_observer(m_bytes_read)) {
                throw SFileException{SFileException::kStopped};
            }
            m_at_end = static_cast<std::size_t>(got) < kBlockSize;
            total += static_cast<std::size_t>(got);
        }
        std::size_t offset = 0;
        if (m_encoding == ETextEncoding::Undetected) {
            offset = DetectEncoding(total);
        } else if (m_ascii_so_far) {
            DecideFromContent(0, total);
        }
        switch (m_encoding) {
        case ETextEncoding::Utf16Le:
        case ETextEncoding::Utf16Be:
            m_count = DecodeUtf16(offset, total);
            break;
        case ETextEncoding::Utf8:
        case ETextEncoding::Utf8Bom:
            m_count = DecodeUtf8(offset, total);
            break;
        case ETextEncoding::Ansi:
        case ETextEncoding::Undetected:
            m_count = m_ascii_so_far ? DecodeUtf8(offset, total) : DecodeAnsi(offset, total);
            break;
        }
    }
    m_decoded[m_count] = u'\0';
    return true;
}

bool SFileReader::ReadLine(CString& out) {
    out.Empty();
    if (!m_file.IsOpen()) {
        throw SFileException{SFileException::kNotOpen};
    }
    if (m_pos >= m_count && !LoadBlock()) {
        return false;
    }
    // A line that lies whole inside the block goes to `out` in one copy; one
    // that spans blocks is gathered in m_line first.
    m_line.clear();
    bool gathering = false;
    for (;;) {
        const char16_t* const start = m_decoded + m_pos;
        const char16_t* const end = m_decoded + m_count;
        const char16_t* stop = start;
        while (stop < end && *stop != u'\n' && *stop != u'\r') {
            ++stop;
        }
        const std::u16string_view run(start, static_cast<std::size_t>(stop - start));
        if (stop == end) {
            m_line += run;
            gathering = true;
            m_pos = m_count;
            if (!LoadBlock()) {
                out = CString(m_line);
                m_last_line_ended = false;
                return true;
            }
            continue;
        }
        m_pos = static_cast<std::size_t>(stop - m_decoded) + 1;
        m_last_line_ended = true;
        if (gathering) {
            m_line += run;
            out = CString(m_line);
        } else {
            out = CString(run);
        }
        if (*stop == u'\n') {
            ++m_line_feeds;
            return true;
        }
        ++m_carriage_returns;
        // The character after a CR may lie in the next block.
        if (m_pos >= m_count) {
            LoadBlock();
        }
        if (m_pos < m_count && m_decoded[m_pos] == u'\n') {
            ++m_pos;
            ++m_line_feeds;
            ++m_crlf_pairs;
        }
        return true;
    }
}

bool SFileReader::ReadAll(CString& out) {
    out.Empty();
    if (!m_file.IsOpen()) {
        return false;
    }
    CString line;
    bool first = true;
    while (ReadLine(line)) {
        if (!first) {
            out += u"\r\n";
        }
        out += line;
        first = false;
    }
    return true;
}
