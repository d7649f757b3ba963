#include "platform/core/text_case.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One entry of the generated table: the simple upper and lower case of a unit
// as deltas modulo 2^16, and its class flags.
struct SCaseRecord {
    std::uint16_t upper_delta;
    std::uint16_t lower_delta;
    std::uint8_t flags;
};

// Flag bits, as tools/gen_case_tables.py writes them.
constexpr std::uint8_t kFlagAlpha = 0x01; // L*
constexpr std::uint8_t kFlagDigit = 0x02; // Nd
constexpr std::uint8_t kFlagUpper = 0x04; // Lu
constexpr std::uint8_t kFlagLower = 0x08; // Ll

#include "platform/core/case_tables.inc"

constexpr char16_t kFirstNonAscii = 0x80;

const SCaseRecord& RecordOf(char16_t ch) noexcept {
    const std::uint8_t block = kCaseBlockIndex[ch >> kCaseBlockShift];
    return kCaseRecords[kCaseBlockRecords[block][ch & (kCaseBlockSize - 1)]];
}

char16_t AsciiLower(char16_t ch) noexcept {
    return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + (u'a' - u'A')) : ch;
}

char16_t AsciiUpper(char16_t ch) noexcept {
    return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - (u'a' - u'A')) : ch;
}

// The folding CompareNoCase uses: lower case through the table.
char16_t Fold(char16_t ch) noexcept {
    if (ch < kFirstNonAscii)
        return AsciiLower(ch);
    return static_cast<char16_t>(ch + RecordOf(ch).lower_delta);
}

bool HasFlag(char16_t ch, std::uint8_t flag) noexcept {
    return (RecordOf(ch).flags & flag) != 0;
}

} // namespace

char16_t ToUpperChar(char16_t ch) noexcept {
    if (ch < kFirstNonAscii)
        return AsciiUpper(ch);
    return static_cast<char16_t>(ch + RecordOf(ch).upper_delta);
}

char16_t ToLowerChar(char16_t ch) noexcept {
    return Fold(ch);
}

void MakeUpperInPlace(char16_t* text, std::size_t length) noexcept {
    for (std::size_t pos = 0; pos < length; ++pos)
        text[pos] = ToUpperChar(text[pos]);
}

void MakeLowerInPlace(char16_t* text, std::size_t length) noexcept {
    for (std::size_t pos = 0; pos < length; ++pos)
        text[pos] = ToLowerChar(text[pos]);
}

// CompareNoCase runs over long texts (keyword and object lists, sorting of
// result columns), so it compares eight units at a time while both texts
// are ASCII there: the eight are folded with a range compare and checked in
// one step. Elsewhere it folds unit by unit, and ASCII units fold without a
// branch so that mixed-case text does not mispredict at every letter.
namespace {

int CompareFolded(char16_t ca, char16_t cb) noexcept {
    const char16_t fa = Fold(ca);
    const char16_t fb = Fold(cb);
    if (fa == fb)
        return 0;
    return fa < fb ? -1 : 1;
}

// Lower case of an ASCII unit, without a branch.
inline unsigned FoldAscii(unsigned ch) noexcept {
    return ch + ((ch - u'A' < 26u) << 5);
}

// Compares one unit pair; 0 when equal ignoring case.
inline int CompareUnit(unsigned ca, unsigned cb) noexcept {
    if ((ca | cb) >= kFirstNonAscii)
        return CompareFolded(static_cast<char16_t>(ca), static_cast<char16_t>(cb));
    const unsigned fa = FoldAscii(ca);
    const unsigned fb = FoldAscii(cb);
    if (fa == fb)
        return 0;
    return fa < fb ? -1 : 1;
}

#if defined(__SSE2__)
// All-ones in each 16-bit lane where a and b are ASCII and equal ignoring case.
inline __m128i AsciiEqualLanes(const char16_t* a, const char16_t* b) noexcept {
    const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i before_a = _mm_set1_epi16(u'A' - 1);
    const __m128i after_z = _mm_set1_epi16(u'Z' + 1);
    const __m128i case_bit = _mm_set1_epi16(0x20);
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i high_bits = _mm_and_si128(_mm_or_si128(va, vb), non_ascii);
    // Units >= 0x80 compare as negative in the signed range tests below;
    // such lanes fail the ASCII test anyway.
    const __m128i upper_a = _mm_and_si128(_mm_cmpgt_epi16(va, before_a), _mm_cmplt_epi16(va, after_z));
    const __m128i upper_b = _mm_and_si128(_mm_cmpgt_epi16(vb, before_a), _mm_cmplt_epi16(vb, after_z));
    const __m128i fa = _mm_add_epi16(va, _mm_and_si128(upper_a, case_bit));
    const __m128i fb = _mm_add_epi16(vb, _mm_and_si128(upper_b, case_bit));
    const __m128i ascii = _mm_cmpeq_epi16(high_bits, _mm_setzero_si128());
    return _mm_and_si128(ascii, _mm_cmpeq_epi16(fa, fb));
}
#endif

// Compares a[0..length) and b[0..length); 0 when equal ignoring case. Blocks
// of sixteen ASCII units that are equal pass in one step; any other block is
// compared unit by unit, and the next block tries the fast step again.
int CompareUnits(const char16_t* a, const char16_t* b, std::size_t length) noexcept {
    constexpr std::size_t kBlock = 16;
    std::size_t pos = 0;
    while (pos < length) {
#if defined(__SSE2__)
        if (pos + kBlock <= length) {
            const __m128i lanes =
                _mm_and_si128(AsciiEqualLanes(a + pos, b + pos), AsciiEqualLanes(a + pos + 8, b + pos + 8));
            if (_mm_movemask_epi8(lanes) == 0xFFFF) {
                pos += kBlock;
                continue;
            }
        }
#endif
        const std::size_t end = pos + kBlock < length ? pos + kBlock : length;
        for (; pos < end; ++pos) {
            const int order = CompareUnit(a[pos], b[pos]);
            if (order != 0)
                return order;
        }
    }
    return 0;
}

} // namespace

int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = CompareUnits(a.data(), b.data(), common);
    if (order != 0)
        return order;
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareNoCase(const char16_t* a, const char16_t* b) noexcept {
    if (a == nullptr)
        a = u"";
    if (b == nullptr)
        b = u"";
    for (;; ++a, ++b) {
        const int order = CompareUnit(*a, *b);
        if (order != 0)
            return order;
        if (*a == 0)
            return 0;
    }
}

bool EqualsNoCaseView(std::u16string_view a, std::u16string_view b) noexcept {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

int CompareOrdinal(const char16_t* a, const char16_t* b) noexcept {
    if (a == nullptr)
        a = u"";
    if (b == nullptr)
        b = u"";
    for (; *a == *b; ++a, ++b) {
        if (*a == 0)
            return 0;
    }
    return *a < *b ? -1 : 1;
}

bool IsAlphaChar(char16_t ch) noexcept {
    if (ch < kFirstNonAscii)
        return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
    return HasFlag(ch, kFlagAlpha);
}

bool IsAlphaNumericChar(char16_t ch) noexcept {
    if (ch < kFirstNonAscii)
        return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
    return HasFlag(ch, kFlagAlpha | kFlagDigit);
}

bool IsDecimalDigit(char16_t ch) noexcept {
    return ch >= u'0' && ch <= u'9';
}

bool IsWhiteSpace(char16_t ch) noexcept {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r';
}

bool IsIdentifierChar(char16_t ch) noexcept {
    return ch == u'_' || ch == u'#' || ch == u'$' || ch == u'@' || IsAlphaNumericChar(ch);
}

bool IsUpperChar(char16_t ch) noexcept {
    if (ch < kFirstNonAscii)
        return ch >= u'A' && ch <= u'Z';
    return HasFlag(ch, kFlagUpper);
}

bool IsLowerChar(char16_t ch) noexcept {
    if (ch < kFirstNonAscii)
        return ch >= u'a' && ch <= u'z';
    return HasFlag(ch, kFlagLower);
}

std::size_t TextLength(const char16_t* text) noexcept {
    if (text == nullptr)
        return 0;
    const char16_t* end = text;
    while (*end != 0)
        ++end;
    return end - text;
}
