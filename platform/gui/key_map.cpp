/*
 * Translates key codes between Qt and the virtual keys, in both directions and without keeping
 * state. Letters, digits and function keys form unbroken runs on both sides and are converted by
 * offset; the other keys are looked up in two constant tables, searched from the top. The keypad
 * flag picks the table on the way in and is put back on the way out. A round trip need not return
 * the same Qt key, since several share one code: Key_Exclam becomes '1', which turns back into
 * Key_1.
 */
#include "platform/gui/key_map.h"

#include <QKeyEvent>

#include <iterator>

namespace {

// One pairing, searched by either column; a value may appear in several rows, so row order decides
// which one is found.
struct SQtKeyCode {
    int qt_key;
    int virtual_key;
};

// Keys other than letters, digits and F-keys. Where two Qt keys share a code
// (a character and its shifted form, Return and Enter), the first row is the
// one a code turns back into.
constexpr SQtKeyCode kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_SysReq, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Super_L, VK_LWIN},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_R, VK_RWIN},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    // The shifted digits of the US layout.
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
    // Punctuation keys, unshifted character first.
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
};

// Keys that have a code of their own when Qt reports them from the numeric
// keypad. The keypad's navigation keys (Num Lock off) keep the codes of the
// dedicated block, as key tables expect.
constexpr SQtKeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

// Both directions convert function keys by their distance from F1, which holds only while the two
// runs have the same length and order.
constexpr int kFunctionKeyCount = Qt::Key_F24 - Qt::Key_F1 + 1;
static_assert(kFunctionKeyCount == VK_F24 - VK_F1 + 1, "Qt and the virtual keys must both have F1 to F24");

// Gives the first row for the Qt key, or null when the table has none. The row belongs to a
// constant table, so the pointer stays valid.
template <std::size_t N> const SQtKeyCode* FindQtKey(const SQtKeyCode (&table)[N], int qt_key) {
    for (const SQtKeyCode& entry : table) {
        if (entry.qt_key == qt_key) {
            return &entry;
        }
    }
    return nullptr;
}

// The first match wins here too, which makes row order matter: VK_TAB gives Key_Tab and not
// Key_Backtab, and VK_DECIMAL gives Key_Period and not Key_Comma.
template <std::size_t N> const SQtKeyCode* FindVirtualKey(const SQtKeyCode (&table)[N], int virtual_key) {
    for (const SQtKeyCode& entry : table) {
        if (entry.virtual_key == virtual_key) {
            return &entry;
        }
    }
    return nullptr;
}

// Tries the contiguous runs first, then the tables, and returns 0 when nothing matches. The
// modifiers play no part except for the keypad flag, which the caller passes in separately.
int VirtualKeyOf(int qt_key, bool from_keypad) {
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
        return 'A' + (qt_key - Qt::Key_A);
    }
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
        // Key_7 is '7' from the main block and VK_NUMPAD7 from the keypad.
        return (from_keypad ? VK_NUMPAD0 : '0') + (qt_key - Qt::Key_0);
    }
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
        return VK_F1 + (qt_key - Qt::Key_F1);
    }
    // The operator keys stand in both tables, so the keypad one must be asked first: Key_Plus
    // gives VK_ADD from the keypad and VK_OEM_PLUS otherwise. Keypad keys without a row here, such
    // as Enter, fall through to the named keys.
    if (from_keypad) {
        if (const SQtKeyCode* entry = FindQtKey(kKeypadKeys, qt_key)) {
            return entry->virtual_key;
        }
    }
    const SQtKeyCode* entry = FindQtKey(kNamedKeys, qt_key);
    return entry != nullptr ? entry->virtual_key : 0;
}

} // namespace

BYTE ModifierFlagsFromQt(Qt::KeyboardModifiers modifiers) {
    BYTE flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        flags |= FSHIFT;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        flags |= FCONTROL;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        flags |= FALT;
    }
    return flags;
}

// Bits other than the three flags are ignored. The result never carries the keypad flag, so
// QtKeyFromVirtualKey adds it where the code calls for it.
Qt::KeyboardModifiers QtModifiersFromFlags(BYTE modifiers) {
    Qt::KeyboardModifiers qt_modifiers;
    qt_modifiers.setFlag(Qt::ShiftModifier, (modifiers & FSHIFT) != 0);
    qt_modifiers.setFlag(Qt::ControlModifier, (modifiers & FCONTROL) != 0);
    qt_modifiers.setFlag(Qt::AltModifier, (modifiers & FALT) != 0);
    return qt_modifiers;
}

// The keypad flag has to be read from the Qt modifiers here, because ModifierFlagsFromQt drops it.
SVirtualKeyPress VirtualKeyFromQt(int qt_key, Qt::KeyboardModifiers modifiers) {
    SVirtualKeyPress press{VirtualKeyOf(qt_key, modifiers.testFlag(Qt::KeypadModifier)),
                           ModifierFlagsFromQt(modifiers)};
    // Qt reports Shift+Tab as a key of its own; the key tables bind Tab with Shift.
    if (qt_key == Qt::Key_Backtab) {
        // The table has already turned Backtab into VK_TAB; without this flag a Backtab reported
        // without Shift would look like a plain Tab. Setting it twice does no harm.
        press.modifiers |= FSHIFT;
    }
    return press;
}

SVirtualKeyPress VirtualKeyFromEvent(const QKeyEvent& event) {
    return VirtualKeyFromQt(event.key(), event.modifiers());
}

// Runs the steps of VirtualKeyOf backwards, testing ranges before tables.
QKeyCombination QtKeyFromVirtualKey(int virtual_key, BYTE modifiers) {
    const Qt::KeyboardModifiers qt_modifiers = QtModifiersFromFlags(modifiers);
    // For capital letters and digits the virtual-key code and the Qt key are both the ASCII value,
    // so a cast is enough.
    if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9')) {
        return QKeyCombination(qt_modifiers, static_cast<Qt::Key>(virtual_key));
    }
    if (virtual_key >= VK_F1 && virtual_key <= VK_F24) {
        return QKeyCombination(qt_modifiers, static_cast<Qt::Key>(Qt::Key_F1 + (virtual_key - VK_F1)));
    }
    // VK_NUMPAD7 becomes Key_7 with the keypad flag, which is what sets it apart from the main
    // block's 7 and lets VirtualKeyFromQt recover the same code.
    if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) {
        return QKeyCombination(qt_modifiers | Qt::KeypadModifier,
                               static_cast<Qt::Key>(Qt::Key_0 + (virtual_key - VK_NUMPAD0)));
    }
    // The operators need the flag as well: VK_ADD becomes Key_Plus from the keypad, whereas a bare
    // Key_Plus would read back as VK_OEM_PLUS.
    if (const SQtKeyCode* entry = FindVirtualKey(kKeypadKeys, virtual_key)) {
        return QKeyCombination(qt_modifiers | Qt::KeypadModifier, static_cast<Qt::Key>(entry->qt_key));
    }
    if (const SQtKeyCode* entry = FindVirtualKey(kNamedKeys, virtual_key)) {
        return QKeyCombination(qt_modifiers, static_cast<Qt::Key>(entry->qt_key));
    }
    // The modifiers are left out, so an unknown code gives the same result whatever was held.
    return QKeyCombination(Qt::Key_unknown);
}

QString VirtualKeyNameText(int virtual_key) {
    const std::u16string_view name = VirtualKeyName(virtual_key);
    // The length is passed explicitly because a string view does not promise a terminating zero.
    return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
}
