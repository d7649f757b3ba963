#pragma once
// Virtual-key codes, accelerator entries and the English names of keys. The
// program's key tables and key handlers speak in these codes; the GUI layer
// turns each Qt key event into one (platform/gui/key_map.h). Qt-free.

#include <cstdint>
#include <string_view>

#include "platform/core/key_state.h"

// ---- Virtual-key codes ----------------------------------------------------
// Letters and digits of the main block are their upper-case ASCII codes ('A',
// '0'); the modifier keys VK_SHIFT, VK_CONTROL and VK_MENU come from key_state.h.

inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21; // Page Up
inline constexpr int VK_NEXT = 0x22;  // Page Down
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SNAPSHOT = 0x2C; // Print Screen
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_HELP = 0x2F;
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D; // the context-menu key
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F2 = 0x71;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F5 = 0x74;
inline constexpr int VK_F6 = 0x75;
inline constexpr int VK_F7 = 0x76;
inline constexpr int VK_F8 = 0x77;
inline constexpr int VK_F9 = 0x78;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F11 = 0x7A;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_F24 = 0x87;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
// Punctuation keys, named after the US layout's unshifted character.
inline constexpr int VK_OEM_1 = 0xBA;      // ;
inline constexpr int VK_OEM_PLUS = 0xBB;   // =
inline constexpr int VK_OEM_COMMA = 0xBC;  // ,
inline constexpr int VK_OEM_MINUS = 0xBD;  // -
inline constexpr int VK_OEM_PERIOD = 0xBE; // .
inline constexpr int VK_OEM_2 = 0xBF;      // /
inline constexpr int VK_OEM_3 = 0xC0;      // `
inline constexpr int VK_OEM_4 = 0xDB;      // [
inline constexpr int VK_OEM_5 = 0xDC;      // backslash
inline constexpr int VK_OEM_6 = 0xDD;      // ]
inline constexpr int VK_OEM_7 = 0xDE;      // '
inline constexpr int VK_OEM_102 = 0xE2;    // the extra key beside the left Shift of 102-key boards

// ---- Accelerator entries --------------------------------------------------

// Flag bits of an accelerator entry. Without FVIRTKEY the key is a character.
inline constexpr std::uint8_t FVIRTKEY = 0x01;
inline constexpr std::uint8_t FNOINVERT = 0x02;
inline constexpr std::uint8_t FSHIFT = 0x04;
inline constexpr std::uint8_t FCONTROL = 0x08;
inline constexpr std::uint8_t FALT = 0x10;
// The bits that must match between a key press and an entry.
inline constexpr std::uint8_t kAccelModifierMask = FSHIFT | FCONTROL | FALT;

// One key binding: flags, key and command id.
struct ACCEL {
    std::uint8_t fVirt;
    std::uint16_t key;
    std::uint16_t cmd;
};

// ---- Key names ------------------------------------------------------------

// The English name of a virtual key as shortcut texts show it ("A", "5", "F5",
// "Page Down", "Num +", "Backspace"); empty for a code without a name.
std::u16string_view VirtualKeyName(int virtual_key);
