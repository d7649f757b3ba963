/*
 * Checks the hex dump line by line: the layout of full and short lines, which bytes appear as
 * themselves in the text column, and input that yields no lines. DumpLines drives the dump as a
 * caller would, with Init first and then FormatLine for as long as HasMore is true.
 */
#include "foundation/hex_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> DumpLines(const std::vector<std::uint8_t>& bytes) {
    KHexDump dump;
    dump.Init(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::vector<std::u16string> lines;
    while (dump.HasMore()) {
        lines.emplace_back(dump.FormatLine().GetLine());
    }
    return lines;
}

TEST(HexDump, FullAndPartialLines) {
    std::vector<std::uint8_t> bytes;
    // Twenty bytes make one full line of 16 and a rest of 4.
    for (int value = 0x41; value < 0x41 + 20; ++value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    const std::vector<std::u16string> lines = DumpLines(bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50   ABCDEFGHIJKLMNOP\n");
    // Each of the 12 missing bytes is padded with three blanks, which keeps the text column
    // aligned.
    EXPECT_EQ(lines[1], u"00000010 51 52 53 54" + std::u16string(12 * 3, u' ') + u"   QRST\n");
}

TEST(HexDump, PrintableColumn) {
    struct Case {
        const char* name;
        std::uint8_t byte;
        char16_t shown;
    };
    const Case kCases[] = {
        {"control", 0x0A, u'.'},
        {"blank", 0x20, u'.'},
        {"bang", 0x21, u'!'},
        {"close_brace", 0x7D, u'}'},
        {"tilde", 0x7E, u'.'},
        {"delete", 0x7F, u'.'},
        {"latin1_letter", 0xE9, u'\u00E9'},
        {"nbsp", 0xA0, u'.'},
        {"section_sign", 0xA7, u'.'},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::u16string> lines = DumpLines({c.byte});
        ASSERT_EQ(lines.size(), 1u);
        const std::u16string& line = lines[0];
        ASSERT_GE(line.size(), 2u);
        // The line ends in a line break, so the character shown for the byte is the last but one.
        EXPECT_EQ(line[line.size() - 2], c.shown);
    }
}

TEST(HexDump, NothingToDump) {
    KHexDump dump;
    // A null pointer with a positive size, or a negative size, counts as no data.
    dump.Init(nullptr, 5);
    EXPECT_FALSE(dump.HasMore());
    const std::uint8_t byte = 0;
    dump.Init(&byte, -1);
    EXPECT_FALSE(dump.HasMore());
}

} // namespace
