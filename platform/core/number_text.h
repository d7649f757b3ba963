#pragma once
// Numbers to and from UTF-16 text without locale: std::to_chars and
// std::from_chars underneath, decimal point '.'. Text to integer conversions
// check the range: text that does not fit the target type is a failure, never
// a silently truncated value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writes the decimal form into `out` (room for 24 units is always enough) and
// returns the number of units written; no NUL is added.
int IntToText(std::int64_t value, char16_t* out) noexcept;
int UIntToText(std::uint64_t value, char16_t* out) noexcept;
// Shortest text that reads back as the same double ("1e+70" style exponent
// when shorter, as std::to_chars gives); "inf", "-inf", "nan" for the others.
int DoubleToText(double value, char16_t* out) noexcept; // room for 32 units

std::u16string IntToString(std::int64_t value);
std::u16string DoubleToString(double value);

// Whole-text parses: optional leading and trailing white space (tab, line
// feed, carriage return, blank), an optional sign ('+' or '-'; no '-' for the
// unsigned forms), digits in the given base, nothing else. Return nothing for
// empty text, stray characters, or a value outside the type's range.
std::optional<std::int32_t> ParseInt32(std::u16string_view text, int base = 10) noexcept;
std::optional<std::int64_t> ParseInt64(std::u16string_view text, int base = 10) noexcept;
std::optional<std::uint32_t> ParseUInt32(std::u16string_view text, int base = 10) noexcept;
std::optional<std::uint64_t> ParseUInt64(std::u16string_view text, int base = 10) noexcept;
// A decimal or scientific number, '.' as the point; "inf"/"nan" are refused.
// Out of range magnitudes give nothing.
std::optional<double> ParseDouble(std::u16string_view text) noexcept;

// Prefix parses in the manner of the C runtime's wcstol/_wtoi, for callers
// that read a number at the start of a text: leading white space, a sign,
// digits; `consumed` (when given) is set to the units used, 0 when no digit
// was read (then the result is 0). A value outside the range is clamped to
// the type's limit and `overflow` (when given) is set, so callers can refuse
// it rather than use a wrong number.
std::int64_t ParseLeadingInt64(std::u16string_view text, std::size_t* consumed = nullptr,
                               bool* overflow = nullptr) noexcept;
std::int32_t ParseLeadingInt32(std::u16string_view text, std::size_t* consumed = nullptr,
                               bool* overflow = nullptr) noexcept;

// Pairs of hexadecimal digits of either case as bytes into `out` (room for
// hex.size() / 2): false, with `out` partly written, for an odd count or any
// other character.
bool ReadHexPairs(std::u16string_view hex, std::uint8_t* out) noexcept;
