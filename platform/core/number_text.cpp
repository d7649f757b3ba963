#include "platform/core/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

// Every conversion goes through std::to_chars/std::from_chars on a narrow
// copy of the text: they never look at the locale, and they report range
// errors rather than wrapping. UTF-16 text is narrowed unit by unit; a unit
// outside ASCII cannot belong to a number, so it ends the parse.

namespace {

constexpr int kIntTextRoom = 24;
constexpr int kDoubleTextRoom = 32;
// Longest digit run an integer parse copies: 64 binary digits and a sign,
// after leading zeros are dropped. Anything longer is out of range.
constexpr std::size_t kMaxIntegerDigits = 66;
// Texts up to this many units are parsed as doubles from a stack buffer.
constexpr std::size_t kStackDoubleText = 256;

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r';
}

std::u16string_view TrimBlanks(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

int Widen(const char* first, const char* last, char16_t* out) {
    int count = 0;
    for (const char* pos = first; pos != last; ++pos)
        out[count++] = static_cast<unsigned char>(*pos);
    return count;
}

// Whole-text integer parse of type T.
template <typename T> std::optional<T> ParseWhole(std::u16string_view text, int base) noexcept {
    if (base < 2 || base > 36)
        return std::nullopt;
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (negative && std::is_unsigned_v<T>)
        return std::nullopt;
    if (text.empty())
        return std::nullopt;
    // Leading zeros carry no value; dropping them keeps the copy short.
    while (text.size() > 1 && text.front() == u'0')
        text.remove_prefix(1);
    if (text.size() > kMaxIntegerDigits)
        return std::nullopt;
    char buffer[kMaxIntegerDigits + 1];
    std::size_t length = 0;
    if (negative)
        buffer[length++] = '-';
    for (char16_t unit : text) {
        if (unit >= 0x80)
            return std::nullopt;
        buffer[length++] = static_cast<char>(unit);
    }
    T value{};
    const auto [end, error] = std::from_chars(buffer, buffer + length, value, base);
    if (error != std::errc() || end != buffer + length)
        return std::nullopt;
    return value;
}

// Prefix parse of a signed decimal integer, clamped to [low, high].
std::int64_t ParseLeading(std::u16string_view text, std::int64_t low, std::int64_t high, std::size_t* consumed,
                          bool* overflow) noexcept {
    if (consumed != nullptr)
        *consumed = 0;
    if (overflow != nullptr)
        *overflow = false;
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    const std::size_t first_digit = pos;
    // The magnitude is gathered as unsigned and compared with the limit of
    // its sign, so that the most negative value is reachable.
    const std::uint64_t limit =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(low) : static_cast<std::uint64_t>(high);
    std::uint64_t magnitude = 0;
    bool clamped = false;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        const unsigned digit = text[pos] - u'0';
        if (!clamped && magnitude > (limit - digit) / 10) {
            clamped = true;
            magnitude = limit;
        } else if (!clamped) {
            magnitude = magnitude * 10 + digit;
        }
        ++pos;
    }
    if (pos == first_digit)
        return 0;
    if (consumed != nullptr)
        *consumed = pos;
    if (overflow != nullptr)
        *overflow = clamped;
    if (negative)
        return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
    return static_cast<std::int64_t>(magnitude);
}

} // namespace

int IntToText(std::int64_t value, char16_t* out) noexcept {
    char buffer[kIntTextRoom];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return Widen(buffer, result.ptr, out);
}

int UIntToText(std::uint64_t value, char16_t* out) noexcept {
    char buffer[kIntTextRoom];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return Widen(buffer, result.ptr, out);
}

int DoubleToText(double value, char16_t* out) noexcept {
    if (std::isnan(value)) {
        constexpr std::string_view kNan = "nan"; // also for a negative NaN
        return Widen(kNan.data(), kNan.data() + kNan.size(), out);
    }
    char buffer[kDoubleTextRoom];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return Widen(buffer, result.ptr, out);
}

std::u16string IntToString(std::int64_t value) {
    char16_t buffer[kIntTextRoom];
    return std::u16string(buffer, static_cast<std::size_t>(IntToText(value, buffer)));
}

std::u16string DoubleToString(double value) {
    char16_t buffer[kDoubleTextRoom];
    return std::u16string(buffer, static_cast<std::size_t>(DoubleToText(value, buffer)));
}

std::optional<std::int32_t> ParseInt32(std::u16string_view text, int base) noexcept {
    return ParseWhole<std::int32_t>(text, base);
}

std::optional<std::int64_t> ParseInt64(std::u16string_view text, int base) noexcept {
    return ParseWhole<std::int64_t>(text, base);
}

std::optional<std::uint32_t> ParseUInt32(std::u16string_view text, int base) noexcept {
    return ParseWhole<std::uint32_t>(text, base);
}

std::optional<std::uint64_t> ParseUInt64(std::u16string_view text, int base) noexcept {
    return ParseWhole<std::uint64_t>(text, base);
}

std::optional<double> ParseDouble(std::u16string_view text) noexcept {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == u'+') {
        // from_chars takes no '+': drop it, and refuse a second sign after it.
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == u'-' || text.front() == u'+'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    char stack_buffer[kStackDoubleText];
    std::unique_ptr<char[]> heap_buffer;
    char* buffer = stack_buffer;
    if (text.size() > kStackDoubleText) {
        heap_buffer.reset(new (std::nothrow) char[text.size()]);
        if (heap_buffer == nullptr)
            return std::nullopt;
        buffer = heap_buffer.get();
    }
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char16_t unit = text[pos];
        // Digits, sign, point and exponent only: this also refuses "inf",
        // "nan" and a second sign after the first.
        const bool allowed = (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'e' || unit == u'E' ||
                             unit == u'-' || unit == u'+';
        if (!allowed)
            return std::nullopt;
        buffer[pos] = static_cast<char>(unit);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != buffer + text.size())
        return std::nullopt;
    return value;
}

std::int64_t ParseLeadingInt64(std::u16string_view text, std::size_t* consumed, bool* overflow) noexcept {
    return ParseLeading(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                        consumed, overflow);
}

std::int32_t ParseLeadingInt32(std::u16string_view text, std::size_t* consumed, bool* overflow) noexcept {
    return static_cast<std::int32_t>(ParseLeading(text, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max(), consumed, overflow));
}

bool ReadHexPairs(std::u16string_view hex, std::uint8_t* out) noexcept {
    constexpr int kDigitsBelowA = 10;
    const auto nibble = [](char16_t ch) {
        return ch >= u'0' && ch <= u'9'   ? ch - u'0'
               : ch >= u'a' && ch <= u'f' ? ch - u'a' + kDigitsBelowA
               : ch >= u'A' && ch <= u'F' ? ch - u'A' + kDigitsBelowA
                                          : -1;
    };
    if (hex.size() % 2 != 0) {
        return false;
    }
    for (std::size_t index = 0; index < hex.size() / 2; ++index) {
        const int high = nibble(hex[2 * index]);
        const int low = nibble(hex[2 * index + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[index] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}
