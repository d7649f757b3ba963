/*
 * Does the work behind KFixedString that does not depend on its capacity, and holds the
 * process-wide keyword case and separator characters. The template passes in its buffer, current
 * length and full capacity, and stores the returned length as its own. The text-building functions
 * here that write end in AppendClipped, which cuts at the capacity and writes the terminator;
 * AppendDateTime hands over to AppendDateTimeText instead. Numbers are first formatted into local
 * buffers, so clipping shortens the finished text and never disturbs the conversion.
 */
#include "foundation/fixed_string.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <string>

#include "foundation/date_time.h"
#include "platform/core/number_text.h"
#include "platform/core/process_info.h"
#include "platform/core/system_time.h"
#include "platform/core/text_format.h"

namespace {

// Dialects read the keyword case on connection worker threads while the
// options dialog may change it on the window thread.
std::atomic<bool> g_keyword_lower_case{false};
std::atomic<char16_t> g_decimal_separator{u'.'};
std::atomic<char16_t> g_thousands_separator{u','};

// Appends up to `count` units, clipped to the room a capacity leaves.
int AppendClipped(char16_t* text, int length, int capacity, const char16_t* source, std::size_t count) {
    // `capacity` counts the terminator, so capacity 64 with length 60 leaves room for 3 units. A
    // full buffer gives 0, and the terminator is then rewritten where it already stands. The
    // caller must pass a length below the capacity.
    const int room = capacity - 1 - length;
    const int take = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(std::max(room, 0))));
    std::memmove(text + length, source, static_cast<std::size_t>(take) * sizeof(char16_t));
    length += take;
    text[length] = u'\0';
    return length;
}

int AppendClipped(char16_t* text, int length, int capacity, std::u16string_view source) {
    return AppendClipped(text, length, capacity, source.data(), source.size());
}

// The design's paths end in a backslash; ours in '/', and a path that came
// from a Windows-shaped setting may still end in '\'.
bool IsPathSeparator(char16_t ch) {
    return ch == u'/' || ch == u'\\';
}

} // namespace

// Text already built keeps its case: AppendKeyword and ApplyKeywordCase read the flag when they
// run. Relaxed order is enough because the flag publishes no other data.
void SetKeywordLowerCase(bool lower) {
    g_keyword_lower_case.store(lower, std::memory_order_relaxed);
}

bool IsKeywordLowerCase() {
    return g_keyword_lower_case.load(std::memory_order_relaxed);
}

char16_t GetDecimalSeparator() {
    return g_decimal_separator.load(std::memory_order_relaxed);
}

char16_t GetThousandsSeparator() {
    return g_thousands_separator.load(std::memory_order_relaxed);
}

// The two stores are separate, so a thread reading both meanwhile can see the new decimal
// separator with the old thousands one.
void SetSeparatorChars(char16_t decimal, char16_t thousands) {
    g_decimal_separator.store(decimal, std::memory_order_relaxed);
    g_thousands_separator.store(thousands, std::memory_order_relaxed);
}

namespace fixed_string_detail {

int AppendDecimal(char16_t* text, int length, int capacity, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 units.
    char16_t digits[24];
    const int count = IntToText(value, digits);
    return AppendClipped(text, length, capacity, digits, static_cast<std::size_t>(count));
}

int AppendUnsignedDecimal(char16_t* text, int length, int capacity, std::uint64_t value) {
    char16_t digits[24];
    const int count = UIntToText(value, digits);
    return AppendClipped(text, length, capacity, digits, static_cast<std::size_t>(count));
}

// Only the largest unit not above the value is tried, and it is used only when it divides the
// value exactly: 8192 gives "8K", while 1536 stays "1536". Values below 1024, zero included, are
// plain digits.
int AppendSize(char16_t* text, int length, int capacity, std::uint32_t bytes) {
    constexpr std::uint32_t kKilo = 1024;
    constexpr std::uint32_t kMega = 1024 * 1024;
    constexpr std::uint32_t kGiga = 1024 * 1024 * 1024;
    // The largest signed size a server reports stands for "2G".
    if (bytes == 0x7FFFFFFFu) {
        bytes = 0x80000000u;
    }
    std::uint32_t unit = 1;
    char16_t suffix = 0;
    if (bytes >= kGiga) {
        unit = kGiga, suffix = u'G';
    } else if (bytes >= kMega) {
        unit = kMega, suffix = u'M';
    } else if (bytes >= kKilo) {
        unit = kKilo, suffix = u'K';
    }
    if (suffix == 0 || bytes % unit != 0) {
        return AppendUnsignedDecimal(text, length, capacity, bytes);
    }
    length = AppendUnsignedDecimal(text, length, capacity, bytes / unit);
    return AppendClipped(text, length, capacity, &suffix, 1);
}

// Replaces the text rather than appending. The digits of the scientific form are collected without
// their point, then the separator is placed by the exponent, zeros being added on whichever side
// the point falls outside the digits.
int AssignDouble(char16_t* text, int capacity, double value) {
    text[0] = u'\0';
    // NaN and the infinities have no digits or exponent for the steps below to take apart.
    if (!std::isfinite(value)) {
        char16_t special[32];
        const int count = DoubleToText(value, special);
        return AppendClipped(text, 0, capacity, special, static_cast<std::size_t>(count));
    }
    // 60 significant digits, correctly rounded from the double's exact value:
    // "d.<59 digits>e<exponent>".
    constexpr int kDigits = 60;
    char scientific[96];
    const auto result = std::to_chars(scientific, scientific + sizeof(scientific), std::fabs(value),
                                      std::chars_format::scientific, kDigits - 1);
    assert(result.ec == std::errc() && "60 digits always fit");
    const char* exponent_text = std::find(scientific, result.ptr, 'e');
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a '+' has to be stepped over.
    std::from_chars(exponent_text + 1 + (exponent_text[1] == '+'), result.ptr, exponent);

    // The longest forms: 1.8e308 has 309 integer digits, 4.9e-324 needs 323
    // leading zeros; both fit here before the result is clipped to capacity.
    std::u16string digits;
    digits.reserve(kDigits + 340);
    digits.push_back(static_cast<char16_t>(scientific[0]));
    for (const char* cursor = scientific + 2; cursor < exponent_text; ++cursor) {
        digits.push_back(static_cast<char16_t>(*cursor));
    }
    // The number of digits before the separator: 1234.5 has exponent 3, so 4. For 0.05 the
    // exponent is -2 and point is -1, so one zero goes in front and point becomes 0, giving ".05"
    // until the leading zero is added below.
    int point = exponent + 1;
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), u'0');
        point = 0;
    }
    // 1e300 needs 301 integer digits but only 60 were produced; 241 zeros fill the rest.
    if (point > static_cast<int>(digits.size())) {
        digits.append(static_cast<std::size_t>(point) - digits.size(), u'0');
    }
    const bool has_separator = point != static_cast<int>(digits.size());
    if (has_separator) {
        digits.insert(digits.begin() + point, GetDecimalSeparator());
    }
    // Must come before the sign, or the zero would land in front of the minus.
    if (point == 0) {
        digits.insert(digits.begin(), u'0');
    }
    if (value < 0) {
        digits.insert(digits.begin(), u'-');
    }
    // Without a separator the trailing zeros belong to the integer and must stay. With one,
    // "100.000" shrinks to "100." and then to "100".
    if (has_separator) {
        while (digits.back() == u'0') {
            digits.pop_back();
        }
        if (digits.back() == GetDecimalSeparator()) {
            digits.pop_back();
        }
    }
    return AppendClipped(text, 0, capacity, digits);
}

// Codes 0, 6 and 7 discard the existing text, the last two by passing length 0; code 1 only sends
// the text to the debug output. The other known codes append.
int AppendSpecial(char16_t* text, int length, int capacity, int code) {
    switch (code) {
    case 0:
        text[0] = u'\0';
        return 0;
    case 1:
        OutputDebugText(text);
        return length;
    case 2:
        return AppendClipped(text, length, capacity, u"\r");
    case 3:
        return AppendClipped(text, length, capacity, u"\n");
    case 4:
        return AppendClipped(text, length, capacity, u"\r\n");
    case 5:
        return AppendClipped(text, length, capacity, u"\t");
    case 6: {
        const std::u16string path = GetProgramPath();
        return AppendClipped(text, 0, capacity, path.data(), std::min<std::size_t>(path.size(), MAX_PATH));
    }
    case 7: {
        const std::u16string folder = GetProgramFolder();
        return AppendClipped(text, 0, capacity, folder.data(), std::min<std::size_t>(folder.size(), MAX_PATH));
    }
    case 8:
        // Avoids a doubled separator after a folder that already ends in one; an empty text does
        // get a "/".
        if (length > 0 && IsPathSeparator(text[length - 1])) {
            return length;
        }
        return AppendClipped(text, length, capacity, u"/");
    case 9: {
        const std::u16string user = GetCurrentUserName();
        return AppendClipped(text, length, capacity, user.data(), std::min<std::size_t>(user.size(), MAX_PATH));
    }
    case 10: {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // Month comes before day, on a 24-hour clock, as in "03/09/2024 07:05".
        const std::u16string stamp =
            FormatText(u"%2.2d/%2.2d/%d %2.2d:%2.2d", now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute);
        return AppendClipped(text, length, capacity, stamp);
    }
    case 11: {
        const std::u16string computer = GetComputerName();
        return AppendClipped(text, length, capacity, computer.data(), std::min<std::size_t>(computer.size(), MAX_PATH));
    }
    default:
        return length;
    }
}

// Kept out of the header so that it needs only a forward declaration of SDateTime.
int AppendDateTime(char16_t* text, int length, int capacity, const SDateTime& value, const char16_t* date_format,
                   const char16_t* time_format, unsigned flags) {
    return AppendDateTimeText(text, length, capacity, value, date_format, time_format, flags);
}

// Compares unit by unit, so a match always spans exactly `pattern_length` units; Remove and
// ReplaceAll rely on that when they delete it. An empty pattern, or a start outside the text,
// finds nothing.
int FindNoCase(const char16_t* text, int length, int start, const char16_t* pattern, int pattern_length) {
    if (pattern_length <= 0 || start < 0 || start >= length) {
        return -1;
    }
    const char16_t first = ToUpperChar(pattern[0]);
    // The bound keeps every read inside the text: with length 5 and a pattern of 3, the last
    // position tried is 2.
    for (int position = start; position + pattern_length <= length; ++position) {
        if (ToUpperChar(text[position]) != first) {
            continue;
        }
        int matched = 1;
        while (matched < pattern_length && (text[position + matched] == pattern[matched] ||
                                            ToUpperChar(text[position + matched]) == ToUpperChar(pattern[matched]))) {
            ++matched;
        }
        if (matched == pattern_length) {
            return position;
        }
    }
    return -1;
}

} // namespace fixed_string_detail
