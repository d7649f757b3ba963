#include "platform/core/nul_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every length past a block, a NUL in every place: the blocks, the last one
// that overlaps them and the short texts read alike. The other units have a
// zero byte (U+0100) or the high bit (0x80), which a compare of the wrong
// width would take for a NUL or miss it by.
template <typename Unit> void ExpectEveryNulFound(Unit other) {
    for (int length = 0; length <= 40; ++length) {
        std::basic_string<Unit> text(static_cast<std::size_t>(length), other);
        EXPECT_FALSE(HoldsNul(text.data(), length)) << length;
        for (int place = 0; place < length; ++place) {
            text[static_cast<std::size_t>(place)] = Unit{0};
            EXPECT_TRUE(HoldsNul(text.data(), length)) << length << " " << place;
            EXPECT_FALSE(HoldsNul(text.data(), place)) << "only the units counted: " << length << " " << place;
            text[static_cast<std::size_t>(place)] = other;
        }
    }
}

TEST(NulScan, FindsANulInEveryPlaceOfBytesAndUnits) {
    ExpectEveryNulFound<char16_t>(u'\x0100');
    ExpectEveryNulFound<unsigned char>(0x80);
    const char16_t nul = u'\0';
    EXPECT_FALSE(HoldsNul(&nul, -1)) << "a negative count holds nothing";
}

} // namespace
