/*
 * Converts text to hexadecimal digits and back with one key sequence. XOR is its own inverse, so
 * both directions start at kInitialKey and call NextKey once per unit; if either stepped
 * differently, everything after that unit would decode wrongly.
 */
#include "foundation/scramble.h"

#include <climits>
#include <cstddef>

#include "platform/core/text_case.h"

namespace {

// Changing this makes texts scrambled earlier unreadable. It is odd, so its lowest bit reaches the
// top after 15 doublings and the key is never 0.
constexpr std::uint16_t kInitialKey = 0x3B7D;
constexpr BYTE kNotADigit = 255;
constexpr int kDigitsPerUnit = 4;

// The key doubles at every unit; once its low 15 bits have all been shifted
// out it starts again, so it repeats every 16 units.
std::uint16_t NextKey(std::uint16_t key) {
    if ((key & 0x7FFF) == 0) {
        return kInitialKey;
    }
    return static_cast<std::uint16_t>(key << 1);
}

} // namespace

BYTE HexDigitValue(char16_t ch) {
    const char16_t upper = ToUpperChar(ch);
    if (upper >= u'0' && upper <= u'9') {
        return static_cast<BYTE>(upper - u'0');
    }
    if (upper >= u'A' && upper <= u'F') {
        return static_cast<BYTE>(upper - u'A' + 10);
    }
    return kNotADigit;
}

bool ScrambleToHex(CString& result, const char16_t* text) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    result.Empty();
    const std::size_t length = TextLength(text);
    if (length == 0) {
        return true;
    }
    // Keeps four times the length within the int that the buffer calls take.
    if (length > static_cast<std::size_t>(INT_MAX / kDigitsPerUnit)) {
        return false;
    }
    char16_t* out = result.GetBufferSetLength(static_cast<int>(length * kDigitsPerUnit));
    std::uint16_t key = kInitialKey;
    for (std::size_t index = 0; index < length; ++index) {
        // For "AB", 0x0041 ^ 0x3B7D gives "3B3C", then 0x0042 ^ 0x76FA gives "76B8".
        const std::uint16_t value = static_cast<std::uint16_t>(text[index] ^ key);
        for (int digit = 0; digit < kDigitsPerUnit; ++digit) {
            *out++ = kDigits[(value >> (12 - 4 * digit)) & 0xF];
        }
        key = NextKey(key);
    }
    result.ReleaseBuffer(static_cast<int>(length * kDigitsPerUnit));
    return true;
}

bool UnscrambleHex(CString& result, const char16_t* hex) {
    result.Empty();
    // Measuring first means a short tail is seen before any of it is read.
    const std::size_t length = TextLength(hex);
    if (length == 0) {
        return false;
    }
    std::uint16_t key = kInitialKey;
    std::size_t index = 0;
    // `index` never passes `length`, so the unsigned subtraction cannot wrap.
    for (; length - index >= kDigitsPerUnit; index += kDigitsPerUnit) {
        std::uint16_t value = 0;
        for (int digit = 0; digit < kDigitsPerUnit; ++digit) {
            const BYTE nibble = HexDigitValue(hex[index + digit]);
            if (nibble == kNotADigit) {
                return false;
            }
            value = static_cast<std::uint16_t>((value << 4) | nibble);
        }
        const char16_t unit = static_cast<char16_t>(value ^ key);
        // Happens when a group equals the current key, such as "3B7D" in first place.
        if (unit == u'\0') {
            return false; // would cut the password short wherever it is used
        }
        result.AppendChar(unit);
        key = NextKey(key);
    }
    // Unequal when a tail is left: six digits decode one unit, stop at index 4 and give false.
    return index == length;
}
