#include "platform/core/text_convert.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// UTF-8 decoding follows Unicode's table of well-formed byte sequences
// (chapter 3, table 3-7): the lead byte fixes the length and the range the
// second byte must fall in (which shuts out overlong forms, surrogates and
// values past U+10FFFF); later bytes are plain continuation bytes. When a
// sequence breaks off, the bytes read so far - its maximal subpart, at least
// the lead byte - become one U+FFFD and decoding goes on at the byte that
// broke it, so no valid character after a bad byte is lost.
//
// Most text the program converts is ASCII (SQL, identifiers, resources), so
// both directions first copy runs of ASCII sixteen units at a time.

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Second-byte range and sequence length by lead byte; length 0 marks a byte
// that cannot start a sequence (continuation bytes, C0, C1, F5-FF).
struct SLeadInfo {
    std::uint8_t length;
    std::uint8_t second_low;
    std::uint8_t second_high;
};

constexpr SLeadInfo LeadInfo(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Copies the leading ASCII run of in[pos...] to out, widening; returns the
// new position. Stops at the first byte >= 0x80.
std::size_t CopyAsciiRun(const unsigned char* in, std::size_t size, std::size_t pos, char16_t* out,
                         std::size_t& written) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto widen = [&](std::size_t from, std::size_t to) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from));
        if (_mm_movemask_epi8(bytes) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + to), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + to + 8), _mm_unpackhi_epi8(bytes, zero));
        return true;
    };
    const std::size_t run_start = pos;
    const std::size_t run_out = written;
    while (pos + 16 <= size && widen(pos, written)) {
        pos += 16;
        written += 16;
    }
    // A text ending in a short ASCII tail after a run of 16 or more: its
    // last 16 bytes, within the run, are widened again in one block, the
    // bytes already done to the same units.
    if (pos < size && pos + 16 > size && size - run_start >= 16 &&
        widen(size - 16, run_out + (size - 16 - run_start))) {
        written += size - pos;
        return size;
    }
#else
    while (pos + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, in + pos, sizeof(word));
        if ((word & 0x8080808080808080ULL) != 0)
            break;
        for (int idx = 0; idx < 8; ++idx)
            out[written + idx] = in[pos + idx];
        pos += 8;
        written += 8;
    }
#endif
    while (pos < size && in[pos] < 0x80)
        out[written++] = in[pos++];
    return pos;
}

// Returns the position of the first byte >= 0x80 at or after `pos`.
std::size_t SkipAsciiRun(const unsigned char* in, std::size_t size, std::size_t pos) {
#if defined(__SSE2__)
    while (pos + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        pos += 16;
    }
#endif
    while (pos < size && in[pos] < 0x80)
        ++pos;
    return pos;
}

// Copies the leading ASCII run of in[pos...] to out, narrowing; returns the
// new position. Stops at the first unit >= 0x80.
std::size_t CopyAsciiRun16(const char16_t* in, std::size_t size, std::size_t pos, char* out, std::size_t& written) {
#if defined(__SSE2__)
    const __m128i high_mask = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (pos + 16 <= size) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos + 8));
        const __m128i any = _mm_and_si128(_mm_or_si128(low, high), high_mask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm_packus_epi16(low, high));
        pos += 16;
        written += 16;
    }
#endif
    while (pos < size && in[pos] < 0x80)
        out[written++] = static_cast<char>(in[pos++]);
    return pos;
}

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves
// unassigned (81 8D 8F 90 9D) map to the C1 control of the same value, as
// the platform's MultiByteToWideChar does.
constexpr char16_t kAnsiHigh[32] = {
    /* 80 */ 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    /* 88 */ 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    /* 90 */ 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    /* 98 */ 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr unsigned char kFirstAnsiSpecial = 0x80;
constexpr unsigned char kLastAnsiSpecial = 0x9F;

// The Windows-1252 byte of a UTF-16 unit, or -1 when it has none.
int AnsiByteOf(char16_t unit) {
    if (unit < kFirstAnsiSpecial || (unit > kLastAnsiSpecial && unit <= 0xFF))
        return unit;
    for (int idx = 0; idx < 32; ++idx) {
        if (kAnsiHigh[idx] == unit)
            return kFirstAnsiSpecial + idx;
    }
    return -1;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::size_t Utf8ToUtf16(std::string_view in, char16_t* out) noexcept {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t size = in.size();
    std::size_t pos = 0;
    std::size_t written = 0;
    while (pos < size) {
        const unsigned char lead = bytes[pos];
        if (lead < 0x80) {
            pos = CopyAsciiRun(bytes, size, pos, out, written);
            continue;
        }
        const SLeadInfo info = LeadInfo(lead);
        if (info.length == 0 || pos + 1 >= size || bytes[pos + 1] < info.second_low ||
            bytes[pos + 1] > info.second_high) {
            out[written++] = kReplacement;
            ++pos;
            continue;
        }
        std::uint32_t code = lead & (0x7F >> info.length);
        std::size_t used = 1;
        while (used < info.length && pos + used < size && IsContinuation(bytes[pos + used])) {
            code = (code << 6) | (bytes[pos + used] & 0x3F);
            ++used;
        }
        pos += used;
        if (used < info.length) {
            out[written++] = kReplacement;
            continue;
        }
        if (code < 0x10000) {
            out[written++] = static_cast<char16_t>(code);
            continue;
        }
        code -= 0x10000;
        out[written++] = static_cast<char16_t>(0xD800 + (code >> 10));
        out[written++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    return written;
}

std::size_t Utf16ToUtf8(std::u16string_view in, char* out) noexcept {
    const char16_t* units = in.data();
    const std::size_t size = in.size();
    std::size_t pos = 0;
    std::size_t written = 0;
    while (pos < size) {
        std::uint32_t code = units[pos];
        if (code < 0x80) {
            pos = CopyAsciiRun16(units, size, pos, out, written);
            continue;
        }
        ++pos;
        if (code < 0x800) {
            out[written++] = static_cast<char>(0xC0 | (code >> 6));
            out[written++] = static_cast<char>(0x80 | (code & 0x3F));
            continue;
        }
        if (IsHighSurrogate(static_cast<char16_t>(code)) && pos < size && IsLowSurrogate(units[pos])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[pos] - 0xDC00);
            ++pos;
            out[written++] = static_cast<char>(0xF0 | (code >> 18));
            out[written++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out[written++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (code & 0x3F));
            continue;
        }
        if (code >= 0xD800 && code <= 0xDFFF)
            code = kReplacement; // a lone surrogate
        out[written++] = static_cast<char>(0xE0 | (code >> 12));
        out[written++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[written++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    return written;
}

std::u16string Utf8ToUtf16(std::string_view in) {
    std::u16string out(in.size(), u'\0');
    out.resize(Utf8ToUtf16(in, out.data()));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out(in.size() * 3, '\0');
    out.resize(Utf16ToUtf8(in, out.data()));
    return out;
}

CString CStringFromUtf8(std::string_view in) {
    CString out;
    if (in.empty())
        return out;
    // A CString's length is an int; a larger text cannot become one.
    if (in.size() > static_cast<std::size_t>(INT_MAX / 2))
        throw std::bad_alloc();
    char16_t* buffer = out.GetBufferSetLength(static_cast<int>(in.size()));
    out.ReleaseBuffer(static_cast<int>(Utf8ToUtf16(in, buffer)));
    return out;
}

char16_t AnsiCharToUtf16(unsigned char ch) noexcept {
    if (ch >= kFirstAnsiSpecial && ch <= kLastAnsiSpecial)
        return kAnsiHigh[ch - kFirstAnsiSpecial];
    return ch;
}

std::u16string AnsiToUtf16(std::string_view in) {
    std::u16string out(in.size(), u'\0');
    for (std::size_t pos = 0; pos < in.size(); ++pos)
        out[pos] = AnsiCharToUtf16(static_cast<unsigned char>(in[pos]));
    return out;
}

std::string Utf16ToAnsi(std::u16string_view in, char replacement, bool* lost) {
    std::string out;
    out.reserve(in.size());
    bool any_lost = false;
    for (std::size_t pos = 0; pos < in.size(); ++pos) {
        const int byte = AnsiByteOf(in[pos]);
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        // One replacement per character: a surrogate pair is one character.
        if (IsHighSurrogate(in[pos]) && pos + 1 < in.size() && IsLowSurrogate(in[pos + 1]))
            ++pos;
        out.push_back(replacement);
        any_lost = true;
    }
    if (lost != nullptr)
        *lost = any_lost;
    return out;
}

bool IsValidUtf8(std::string_view in) noexcept {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t size = in.size();
    std::size_t pos = 0;
    while (pos < size) {
        if (bytes[pos] < 0x80) {
            pos = SkipAsciiRun(bytes, size, pos);
            continue;
        }
        const SLeadInfo info = LeadInfo(bytes[pos]);
        if (info.length == 0 || pos + info.length > size)
            return false;
        if (bytes[pos + 1] < info.second_low || bytes[pos + 1] > info.second_high)
            return false;
        for (std::size_t idx = 2; idx < info.length; ++idx) {
            if (!IsContinuation(bytes[pos + idx]))
                return false;
        }
        pos += info.length;
    }
    return true;
}
