/*
 * Turns a virtual-key code into its English name, returned as a view of constant data that lives
 * as long as the program. Regular runs of keys index tables generated at compile time; other codes
 * go through a binary search of a sorted table. VirtualKeyName tries the runs first and returns an
 * empty view when neither source knows the code. The generated names have no terminating NUL, so
 * callers must use the view's length.
 */
#include "platform/core/virtual_keys.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Names need not be unique: VK_OEM_5 and VK_OEM_102 both read as a backslash, so a name can't be
// turned back into one code.
struct SKeyName {
    int virtual_key;
    std::u16string_view name;
};

// Names of the keys that are neither letters, digits nor function keys, sorted
// by code for a binary search. Navigation keys carry the names of the dedicated
// block: shortcuts are written the way menus have always spelt them, not after
// whichever of the two physical keys was pressed.
constexpr SKeyName kKeyNames[] = {
    {VK_BACK, u"Backspace"},
    {VK_TAB, u"Tab"},
    {VK_CLEAR, u"Clear"},
    {VK_RETURN, u"Enter"},
    {VK_SHIFT, u"Shift"},
    {VK_CONTROL, u"Ctrl"},
    {VK_MENU, u"Alt"},
    {VK_PAUSE, u"Pause"},
    {VK_CAPITAL, u"Caps Lock"},
    {VK_ESCAPE, u"Esc"},
    {VK_SPACE, u"Space"},
    {VK_PRIOR, u"Page Up"},
    {VK_NEXT, u"Page Down"},
    {VK_END, u"End"},
    {VK_HOME, u"Home"},
    {VK_LEFT, u"Left"},
    {VK_UP, u"Up"},
    {VK_RIGHT, u"Right"},
    {VK_DOWN, u"Down"},
    {VK_SNAPSHOT, u"Print Screen"},
    {VK_INSERT, u"Insert"},
    {VK_DELETE, u"Delete"},
    {VK_HELP, u"Help"},
    {VK_LWIN, u"Left Meta"},
    {VK_RWIN, u"Right Meta"},
    {VK_APPS, u"Application"},
    {VK_MULTIPLY, u"Num *"},
    {VK_ADD, u"Num +"},
    {VK_SEPARATOR, u"Num ,"},
    {VK_SUBTRACT, u"Num -"},
    {VK_DECIMAL, u"Num Del"},
    {VK_DIVIDE, u"Num /"},
    {VK_NUMLOCK, u"Num Lock"},
    {VK_SCROLL, u"Scroll Lock"},
    {VK_OEM_1, u";"},
    {VK_OEM_PLUS, u"="},
    {VK_OEM_COMMA, u","},
    {VK_OEM_MINUS, u"-"},
    {VK_OEM_PERIOD, u"."},
    {VK_OEM_2, u"/"},
    {VK_OEM_3, u"`"},
    {VK_OEM_4, u"["},
    {VK_OEM_5, u"\\"},
    {VK_OEM_6, u"]"},
    {VK_OEM_7, u"'"},
    {VK_OEM_102, u"\\"},
};

// An entry added out of order stops the build here instead of making lookups miss. Equal codes
// would pass, and the search would then find the first of them.
static_assert(std::is_sorted(std::begin(kKeyNames), std::end(kKeyNames),
                             [](const SKeyName& a, const SKeyName& b) { return a.virtual_key < b.virtual_key; }),
              "key names must be sorted by code");

// Letters, digits, numpad digits and F1 to F24 are generated from their codes
// into these tables, so each name can be handed out as a view.
constexpr int kFunctionKeyCount = VK_F24 - VK_F1 + 1;

// function_key_lengths runs parallel to function_keys, because "F1" fills two of the three units
// and "F24" all three.
struct SGeneratedNames {
    std::array<char16_t, 1> letters[26];
    std::array<char16_t, 1> digits[10];
    std::array<char16_t, 5> numpad[10];                       // "Num 0"
    std::array<char16_t, 3> function_keys[kFunctionKeyCount]; // "F1", "F24"
    int function_key_lengths[kFunctionKeyCount];
};

constexpr SGeneratedNames MakeGeneratedNames() {
    SGeneratedNames names{};
    for (int letter_idx = 0; letter_idx < 26; ++letter_idx) {
        names.letters[letter_idx][0] = static_cast<char16_t>(u'A' + letter_idx);
    }
    for (int digit_idx = 0; digit_idx < 10; ++digit_idx) {
        names.digits[digit_idx][0] = static_cast<char16_t>(u'0' + digit_idx);
        names.numpad[digit_idx] = {u'N', u'u', u'm', u' ', static_cast<char16_t>(u'0' + digit_idx)};
    }
    for (int key_idx = 0; key_idx < kFunctionKeyCount; ++key_idx) {
        const int number = key_idx + 1;
        auto& name = names.function_keys[key_idx];
        name[0] = u'F';
        if (number < 10) {
            name[1] = static_cast<char16_t>(u'0' + number);
            names.function_key_lengths[key_idx] = 2;
        } else {
            // Splits the number into tens and units: index 23 gives number 24, so '2' and '4'.
            // This holds for numbers up to 99.
            name[1] = static_cast<char16_t>(u'0' + number / 10);
            name[2] = static_cast<char16_t>(u'0' + number % 10);
            names.function_key_lengths[key_idx] = 3;
        }
    }
    return names;
}

constexpr SGeneratedNames kGeneratedNames = MakeGeneratedNames();

} // namespace

std::u16string_view VirtualKeyName(int virtual_key) {
    // Only upper-case codes are letters here. A lower-case 'a' is 0x61, which falls in the numpad
    // range below and would come out as "Num 1".
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        return {kGeneratedNames.letters[virtual_key - 'A'].data(), 1};
    }
    if (virtual_key >= '0' && virtual_key <= '9') {
        return {kGeneratedNames.digits[virtual_key - '0'].data(), 1};
    }
    if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) {
        return {kGeneratedNames.numpad[virtual_key - VK_NUMPAD0].data(), 5};
    }
    if (virtual_key >= VK_F1 && virtual_key <= VK_F24) {
        // VK_F12 is 0x7B, so the index is 0x7B - 0x70 = 11, which holds "F12" with length 3.
        const int key_idx = virtual_key - VK_F1;
        return {kGeneratedNames.function_keys[key_idx].data(),
                static_cast<std::size_t>(kGeneratedNames.function_key_lengths[key_idx])};
    }
    // Finds the first entry whose code is not below the key, which may be a different key: 0x0A
    // lands on VK_CLEAR (0x0C) and is rejected by the comparison that follows. A code above
    // VK_OEM_102 gives the end pointer, so that test must come before the dereference.
    const auto* found = std::lower_bound(std::begin(kKeyNames), std::end(kKeyNames), virtual_key,
                                         [](const SKeyName& entry, int key) { return entry.virtual_key < key; });
    if (found == std::end(kKeyNames) || found->virtual_key != virtual_key) {
        return {};
    }
    return found->name;
}
