// Fuzz target of the difference engine. The first byte holds the options
// (bit 0 ignore case, bit 1 ignore white space); the rest is the left side,
// then a 0xFF byte, then the right side. Each byte is one element, a text of
// one character: bytes below 0x20 become one of four letters in either case
// or a blank, so that the options meet equal and unequal texts. Every
// alignment must be valid and apply to the right side; short sides are also
// held to the length of the longest common subsequence.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "windows/diff/diff_engine.h"
#include "windows/diff/tests/diff_check.h"

namespace {

std::u16string Element(std::uint8_t byte) {
    static const char16_t* const kSmall[] = {u"a", u"A", u"b", u"B", u"a ", u" A", u"ab",  u"a b",
                                             u"",  u" ", u"c", u"C", u"\t", u"bA", u"b a", u"B A"};
    if (byte < 0x20) {
        return kSmall[byte % 16];
    }
    return std::u16string(1, static_cast<char16_t>(byte));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool ignore_case = (data[0] & 1) != 0;
    const bool ignore_white_space = (data[0] & 2) != 0;
    std::vector<std::u16string> sides[2];
    int side = 0;
    for (std::size_t pos = 1; pos < size; ++pos) {
        if (data[pos] == 0xFF && side == 0) {
            side = 1;
            continue;
        }
        sides[side].push_back(Element(data[pos]));
    }
    CDiffLines left(sides[0], ignore_case, ignore_white_space);
    CDiffLines right(sides[1], ignore_case, ignore_white_space);
    KDiffEngine engine;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    if (!engine.Compare(left, right, left_marks, right_marks)) {
        std::fprintf(stderr, "the comparison failed\n");
        std::abort();
    }
    int same = 0;
    const std::string fault = DiffCheckMarks(left, right, left_marks, right_marks, &same);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    if (sides[0].size() <= 512 && sides[1].size() <= 512 && same != DiffLcsLength(left, right)) {
        std::fprintf(stderr, "%d same rows, but a common subsequence of %d\n", same, DiffLcsLength(left, right));
        std::abort();
    }
    return 0;
}
