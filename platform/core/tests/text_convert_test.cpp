/*
 * Checks conversion between UTF-8, UTF-16 and Windows-1252, with most attention to malformed
 * input. Hand-written tables fix the exact output, and broken sequences must turn into U+FFFD
 * without swallowing the valid text next to them. Loops over characters, offsets and random bytes
 * then test general rules: valid text survives both directions, and the buffer versions stay
 * within their bounds. The ANSI direction can lose characters, so it also reports whether a
 * replacement was made.
 */
#include "platform/core/text_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// "\uFFFD" spelled as UTF-16 for the expectations.
constexpr char16_t R = 0xFFFD;

std::u16string Units(std::initializer_list<char16_t> units) {
    return std::u16string(units);
}

TEST(TextConvert, ValidUtf8) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // The cases sit on the edges of each sequence length: U+0080, U+0800 and U+10000 are the
    // lowest code points that need two, three and four bytes, and U+D7FF and U+E000 enclose the
    // surrogates. A byte order mark is kept as an ordinary character. The text with a NUL inside
    // needs explicit lengths, since a constructor from a plain pointer would stop at the NUL.
    const Case kCases[] = {
        {"empty", "", u""},
        {"ascii", "SELECT * FROM t;", u"SELECT * FROM t;"},
        {"nul_inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two_byte", "\xC3\xA9\xC3\x9F", u"\u00E9\u00DF"},
        {"two_byte_lowest", "\xC2\x80", u"\u0080"},
        {"three_byte", "\xE2\x82\xAC\xE4\xB8\xAD", u"\u20AC\u4E2D"},
        {"three_byte_lowest", "\xE0\xA0\x80", u"\u0800"},
        {"before_surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"after_surrogates", "\xEE\x80\x80", u"\uE000"},
        {"bmp_last", "\xEF\xBF\xBF", u"\uFFFF"},
        {"bom", "\xEF\xBB\xBF\x78", u"\uFEFFx"},
        {"four_byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"four_byte_lowest", "\xF0\x90\x80\x80", u"\U00010000"},
        {"four_byte_highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"mixed", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z", u"a\u00E9\u4E2D\U0001F600z"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsValidUtf8(c.utf8));
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

// Each maximal invalid subpart becomes one U+FFFD; the valid text around it
// is kept (Unicode's "best practice" for U+FFFD substitution).
TEST(TextConvert, InvalidUtf8) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A sequence cut short but correct so far gives one mark: F0 9F 98 becomes a single U+FFFD. If
    // the second byte is already impossible, the lead stands alone and each following byte is
    // marked too: E0 needs A0 to BF next, so E0 80 80 gives three. Letters such as 'b' are written
    // as \x62 because a hex escape would otherwise take them in as further digits.
    const Case kCases[] = {
        {"lone_continuation", "\x61\x80\x62", Units({u'a', R, u'b'})},
        {"continuations", "\x80\xBF", Units({R, R})},
        {"c0_c1_leads", "\xC0\x80\xC1\xBF", Units({R, R, R, R})},
        {"overlong_three", "\xE0\x80\x80", Units({R, R, R})},
        {"overlong_three_slash", "\xE0\x80\xAF\x78", Units({R, R, R, u'x'})},
        {"overlong_four", "\xF0\x80\x80\x80", Units({R, R, R, R})},
        {"overlong_four_bmp", "\xF0\x8F\xBF\xBF", Units({R, R, R, R})},
        {"surrogate_high", "\xED\xA0\x80", Units({R, R, R})},
        {"surrogate_low", "\xED\xBF\xBF", Units({R, R, R})},
        {"surrogate_pair_encoded", "\xED\xA0\xBD\xED\xB8\x80", Units({R, R, R, R, R, R})},
        {"above_10ffff", "\xF4\x90\x80\x80", Units({R, R, R, R})},
        {"lead_f5", "\xF5\x80\x80\x80", Units({R, R, R, R})},
        {"lead_f8_five_bytes", "\xF8\x88\x80\x80\x80", Units({R, R, R, R, R})},
        {"fe_ff", "\xFE\xFF", Units({R, R})},
        {"truncated_two_at_end", "ab\xC3", Units({u'a', u'b', R})},
        {"truncated_three_at_end", "\xE2\x82", Units({R})},
        {"truncated_four_at_end", "\xF0\x9F\x98", Units({R})},
        {"truncated_three_then_ascii", "\xE2\x82\x41", Units({R, u'A'})},
        {"truncated_four_then_ascii", "\xF0\x9F\x98\x41", Units({R, u'A'})},
        {"truncated_then_valid", "\xE2\x82\xC3\xA9", Units({R, u'\u00E9'})},
        {"lead_then_lead", "\xC3\xC3\xA9", Units({R, u'\u00E9'})},
        {"unicode_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         Units({u'a', R, R, R, u'b', R, u'c', R, R, u'd'})},
        {"valid_around_invalid", "\xE4\xB8\xAD\xFF\xF0\x9F\x98\x80", Units({u'\u4E2D', R, 0xD83D, 0xDE00})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsValidUtf8(c.utf8));
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        // The CString version must give the same replacements as the std::u16string one.
        const CString converted = CStringFromUtf8(c.utf8);
        EXPECT_EQ(converted.View(), std::u16string_view(c.utf16));
    }
}

TEST(TextConvert, LoneSurrogatesToUtf8) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    // A lone surrogate becomes EF BF BD, the UTF-8 form of U+FFFD. A high surrogate without a low
    // one must not use up the next unit: in D83D D83D DE00 the first is replaced, and the second
    // still pairs up to form U+1F600.
    const Case kCases[] = {
        {"lone_high_at_end", Units({u'a', 0xD800}), "a\xEF\xBF\xBD"},
        {"lone_low", Units({0xDC00, u'b'}), "\xEF\xBF\xBD\x62"},
        {"reversed_pair", Units({0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high_then_text", Units({0xD83D, u'x', 0xD83D, 0xDE00}), "\xEF\xBF\xBDx\xF0\x9F\x98\x80"},
        {"two_highs_then_low", Units({0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string utf8 = Utf16ToUtf8(c.utf16);
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_TRUE(IsValidUtf8(utf8));
    }
}

// Every BMP character and a spread of supplementary ones survive UTF-16 ->
// UTF-8 -> UTF-16.
TEST(TextConvert, RoundTripAllCharacters) {
    std::u16string all;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        // Surrogates are left out because alone they turn into U+FFFD and would not come back.
        if (unit < 0xD800 || unit > 0xDFFF)
            all.push_back(static_cast<char16_t>(unit));
    }
    // The step of 0x3FF is one less than the 0x400 low surrogates, so the low half shifts as the
    // high half advances: offset 0x3FF gives D800 DFFF and 0x7FE gives D801 DFFE. After 1025 steps
    // the loop lands exactly on U+10FFFF.
    for (std::uint32_t code = 0x10000; code <= 0x10FFFF; code += 0x3FF) {
        all.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        all.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    const std::string utf8 = Utf16ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToUtf16(utf8), all);
}

// The fast ASCII paths hand over correctly at every offset: a non-ASCII
// character placed at each position of texts of many lengths.
TEST(TextConvert, AsciiRunBoundaries) {
    // Lengths up to 47 put the switch away from ASCII, and the return to it, at many distances
    // from the start and the end, including position 0 and the very end.
    for (std::size_t length = 0; length < 48; ++length) {
        for (std::size_t position = 0; position <= length; ++position) {
            std::u16string text(length, u'q');
            text.insert(position, u"\u00E9\U0001F600");
            const std::string utf8 = Utf16ToUtf8(text);
            ASSERT_EQ(Utf8ToUtf16(utf8), text) << length << " " << position;
            std::string invalid = utf8;
            // What precedes the position is ASCII, one byte per unit, so the same index is valid
            // in the UTF-8 and the UTF-16 text. The bad byte lands just before the first byte of
            // the accented letter, which must still decode.
            invalid.insert(position, "\xFF");
            std::u16string expected = text;
            expected.insert(position, 1, R);
            ASSERT_EQ(Utf8ToUtf16(invalid), expected) << length << " " << position;
        }
    }
}

// Random bytes (mostly high ones): decoding never writes past the stated
// bound, and valid input is exactly what re-encodes to itself.
TEST(TextConvert, RandomBytes) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length_of(0, 40);
    std::uniform_int_distribution<int> byte_of(0, 255);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(static_cast<std::size_t>(length_of(random)), '\0');
        for (char& byte : bytes) {
            const int value = byte_of(random);
            // Values below 64 stay ASCII and the rest get the top bit: 64 becomes 0xC0 and 200
            // stays 200. About three quarters of the bytes are therefore leads or continuations,
            // which makes broken and nearly valid sequences common.
            byte = static_cast<char>(value < 64 ? value : 0x80 | (value & 0x7F));
        }
        // The extra element holds a marker just past the allowed size of one unit per input byte.
        // It also keeps the vector non-empty when there are no bytes.
        std::vector<char16_t> out(bytes.size() + 1, u'\x1234');
        const std::size_t written = Utf8ToUtf16(bytes, out.data());
        ASSERT_LE(written, bytes.size());
        ASSERT_EQ(out[bytes.size()], u'\x1234');
        const std::u16string decoded(out.data(), written);
        const std::string encoded = Utf16ToUtf8(decoded);
        ASSERT_TRUE(IsValidUtf8(encoded));
        // A bad byte decodes to U+FFFD, which encodes as EF BF BD and so differs from the input.
        // Bytes that already spell U+FFFD are valid and come back the same.
        ASSERT_EQ(IsValidUtf8(bytes), encoded == bytes);
    }
}

TEST(TextConvert, BufferBounds) {
    // Four-byte characters: 4 bytes give 2 units, within in.size().
    const std::string emoji = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    std::vector<char16_t> units(emoji.size());
    EXPECT_EQ(Utf8ToUtf16(emoji, units.data()), 4u);
    // A lone surrogate per unit: 3 bytes each, the stated bound.
    const std::u16string lone = Units({0xDC00, 0xDC00, 0xDBFF});
    std::vector<char> bytes(lone.size() * 3);
    // All 9 bytes of the buffer are used, so the function cannot be adding a terminator.
    EXPECT_EQ(Utf16ToUtf8(lone, bytes.data()), 9u);
}

TEST(TextConvert, Windows1252EveryByte) {
    // 0x80-0x9F per the code page; the unassigned five are C1 controls.
    const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string all_bytes;
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // Outside 0x80 to 0x9F the byte value is the code point, so 0xE9 is U+00E9, while 0x80 is
        // looked up and gives the euro sign U+20AC.
        const char16_t expected = (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
        EXPECT_EQ(AnsiCharToUtf16(static_cast<unsigned char>(byte)), expected);
        all_bytes.push_back(static_cast<char>(byte));
    }
    const std::u16string text = AnsiToUtf16(all_bytes);
    ASSERT_EQ(text.size(), 256u);
    // Starts as true, so the check below passes only if the call itself clears the flag.
    bool lost = true;
    EXPECT_EQ(Utf16ToAnsi(text, '?', &lost), all_bytes);
    EXPECT_FALSE(lost);
}

TEST(TextConvert, Utf16ToAnsiReplacement) {
    struct Case {
        const char* name;
        std::u16string text;
        char replacement;
        std::string ansi;
        bool lost;
    };
    // A surrogate pair counts as one character and gives one replacement, not two. U+0080 has no
    // byte of its own, because 0x80 means the euro sign, so it is replaced; U+0081 maps to the
    // unassigned byte 0x81 and is kept.
    const Case kCases[] = {
        {"plain", u"caf\u00E9 \u20AC5", '?', "caf\xE9\x20\x80\x35", false},
        {"cjk", u"a\u4E2Db", '?', "a?b", true},
        {"pair_is_one_character", u"a\U0001F600b", '?', "a?b", true},
        {"lone_surrogate", Units({u'a', 0xD800}), '?', "a?", true},
        {"c1_without_ansi_form", u"\u0080\u0081", '_', "_\x81", true},
        {"custom_replacement", u"\u0394", '*', "*", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so the call has to write the flag in both
        // outcomes.
        bool lost = !c.lost;
        EXPECT_EQ(Utf16ToAnsi(c.text, c.replacement, &lost), c.ansi);
        EXPECT_EQ(lost, c.lost);
    }
    // The replacement character defaults to '?', and the loss flag may be left out.
    EXPECT_EQ(Utf16ToAnsi(u"x\u4E2D"), "x?");
}

} // namespace
