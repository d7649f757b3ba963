#pragma once
// KHexDump: formats bytes as the lines of a hex view, 16 bytes a line:
//
//   00000010 41 42 43 0A                                      ABC.
//
// the offset in eight upper-case digits, each byte as two digits and a blank
// (three blanks for each position after the data ends), two blanks, the
// printable column and a line feed. The query window's hex view of binary
// values shows these lines one after another.

#include <cstdint>

class KHexDump {
public:
    static constexpr int kBytesPerLine = 16;
    static constexpr int kLineCapacity = 80;

    KHexDump();

    // Starts a dump of `count` bytes at offset 0. The bytes are not copied and
    // must outlive the dump. A negative count is taken as 0.
    void Init(const std::uint8_t* data, std::int32_t count);

    // Formats the next line into the line buffer and returns the dump. Once
    // the bytes are used up each further call yields a line of blanks at the
    // next offset; callers loop while HasMore().
    KHexDump& FormatLine();

    bool HasMore() const {
        return m_remaining > 0;
    }
    // The last line formatted, ending with a line feed.
    const char16_t* GetLine() const {
        return m_line;
    }
    std::int32_t GetOffset() const {
        return m_offset;
    }

private:
    char16_t m_line[kLineCapacity];
    char16_t m_printable[kBytesPerLine + 1];
    const std::uint8_t* m_data = nullptr;
    std::int32_t m_remaining = 0;
    std::int32_t m_offset = 0;
};
