/*
 * Checks the translation between Qt key presses and Windows virtual keys with accelerator flags,
 * in both directions, along with the flag conversion and the English key names. One large table of
 * Qt presses drives two tests: the first maps each row forward, the second takes the row's virtual
 * key back to Qt and forward again. A smaller table then fixes which Qt key is chosen when several
 * share a virtual key.
 */
#include "platform/gui/key_map.h"

#include <QKeyEvent>

#include <string>

#include <gtest/gtest.h>

namespace {

constexpr Qt::KeyboardModifiers kNoMods = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
// Marks a key as coming from the numeric keypad. It picks the virtual key but has no accelerator
// flag of its own: Key_0 is '0' without it and VK_NUMPAD0 with it.
constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

// One Qt press and the virtual key and flags it must give.
struct QtKeyCase {
    const char* name;
    int qt_key;
    Qt::KeyboardModifiers qt_modifiers;
    // Zero means the map has no virtual key for the press; the round-trip test passes over such
    // rows.
    int virtual_key;
    BYTE modifiers;
};

// A row added here with a nonzero virtual key must also survive the round trip under other
// modifiers. The same Qt key can lead to different codes: Key_Asterisk is '8' with Shift but
// VK_MULTIPLY with the keypad modifier. Key_Backtab implies FSHIFT even when Qt reports no Shift.
// A key outside the map still keeps its flags, so Ctrl with volume up gives {0, FCONTROL}.
const QtKeyCase kQtKeyCases[] = {
    // Letters and digits of the main block.
    {"A", Qt::Key_A, kNoMods, 'A', 0},
    {"Ctrl+Shift+F", Qt::Key_F, kCtrl | kShift, 'F', FCONTROL | FSHIFT},
    {"Alt+Z", Qt::Key_Z, kAlt, 'Z', FALT},
    {"Ctrl+Alt+Shift+V", Qt::Key_V, kCtrl | kAlt | kShift, 'V', FCONTROL | FALT | FSHIFT},
    {"Meta is not a table modifier", Qt::Key_Q, Qt::MetaModifier, 'Q', 0},
    {"0", Qt::Key_0, kNoMods, '0', 0},
    {"Ctrl+3", Qt::Key_3, kCtrl, '3', FCONTROL},
    {"Shift+1 typed as !", Qt::Key_Exclam, kShift, '1', FSHIFT},
    {"Shift+0 typed as )", Qt::Key_ParenRight, kShift, '0', FSHIFT},
    {"Shift+8 typed as *", Qt::Key_Asterisk, kShift, '8', FSHIFT},
    // Function keys.
    {"F1", Qt::Key_F1, kNoMods, VK_F1, 0},
    {"Shift+F5", Qt::Key_F5, kShift, VK_F5, FSHIFT},
    {"Ctrl+Shift+F12", Qt::Key_F12, kCtrl | kShift, VK_F12, FCONTROL | FSHIFT},
    {"F24", Qt::Key_F24, kNoMods, VK_F24, 0},
    // Editing and navigation.
    {"Backspace", Qt::Key_Backspace, kNoMods, VK_BACK, 0},
    {"Alt+Backspace", Qt::Key_Backspace, kAlt, VK_BACK, FALT},
    {"Tab", Qt::Key_Tab, kNoMods, VK_TAB, 0},
    {"Backtab is Shift+Tab", Qt::Key_Backtab, kShift, VK_TAB, FSHIFT},
    {"Backtab without Shift reported", Qt::Key_Backtab, kNoMods, VK_TAB, FSHIFT},
    {"Return", Qt::Key_Return, kNoMods, VK_RETURN, 0},
    {"Ctrl+Enter on the keypad", Qt::Key_Enter, kCtrl | kPad, VK_RETURN, FCONTROL},
    {"Escape", Qt::Key_Escape, kNoMods, VK_ESCAPE, 0},
    {"Ctrl+Space", Qt::Key_Space, kCtrl, VK_SPACE, FCONTROL},
    {"Insert", Qt::Key_Insert, kNoMods, VK_INSERT, 0},
    {"Shift+Delete", Qt::Key_Delete, kShift, VK_DELETE, FSHIFT},
    {"Home", Qt::Key_Home, kNoMods, VK_HOME, 0},
    {"Ctrl+Shift+End", Qt::Key_End, kCtrl | kShift, VK_END, FCONTROL | FSHIFT},
    {"Ctrl+Page Up", Qt::Key_PageUp, kCtrl, VK_PRIOR, FCONTROL},
    {"Page Down", Qt::Key_PageDown, kNoMods, VK_NEXT, 0},
    {"Left", Qt::Key_Left, kNoMods, VK_LEFT, 0},
    {"Alt+Down", Qt::Key_Down, kAlt, VK_DOWN, FALT},
    {"Shift+Right", Qt::Key_Right, kShift, VK_RIGHT, FSHIFT},
    {"Ctrl+Up", Qt::Key_Up, kCtrl, VK_UP, FCONTROL},
    {"Print", Qt::Key_Print, kNoMods, VK_SNAPSHOT, 0},
    {"Pause", Qt::Key_Pause, kNoMods, VK_PAUSE, 0},
    {"context-menu key", Qt::Key_Menu, kNoMods, VK_APPS, 0},
    {"Shift alone", Qt::Key_Shift, kShift, VK_SHIFT, FSHIFT},
    {"Ctrl alone", Qt::Key_Control, kCtrl, VK_CONTROL, FCONTROL},
    {"Alt alone", Qt::Key_Alt, kAlt, VK_MENU, FALT},
    // Numeric keypad.
    {"Num 0", Qt::Key_0, kPad, VK_NUMPAD0, 0},
    {"Num 7", Qt::Key_7, kPad, VK_NUMPAD0 + 7, 0},
    {"Ctrl+Num +", Qt::Key_Plus, kCtrl | kPad, VK_ADD, FCONTROL},
    {"Ctrl+Num -", Qt::Key_Minus, kCtrl | kPad, VK_SUBTRACT, FCONTROL},
    {"Num *", Qt::Key_Asterisk, kPad, VK_MULTIPLY, 0},
    {"Num /", Qt::Key_Slash, kPad, VK_DIVIDE, 0},
    {"Num decimal point", Qt::Key_Period, kPad, VK_DECIMAL, 0},
    {"Num decimal comma", Qt::Key_Comma, kPad, VK_DECIMAL, 0},
    {"Num Home with Num Lock off", Qt::Key_Home, kPad, VK_HOME, 0},
    {"Num 5 with Num Lock off", Qt::Key_Clear, kPad, VK_CLEAR, 0},
    {"Num Lock", Qt::Key_NumLock, kNoMods, VK_NUMLOCK, 0},
    // Punctuation of the main block, by the key it is typed with.
    {"Ctrl+main-block plus", Qt::Key_Plus, kCtrl | kShift, VK_OEM_PLUS, FCONTROL | FSHIFT},
    {"equals", Qt::Key_Equal, kNoMods, VK_OEM_PLUS, 0},
    {"minus", Qt::Key_Minus, kNoMods, VK_OEM_MINUS, 0},
    {"underscore", Qt::Key_Underscore, kShift, VK_OEM_MINUS, FSHIFT},
    {"semicolon", Qt::Key_Semicolon, kNoMods, VK_OEM_1, 0},
    {"colon", Qt::Key_Colon, kShift, VK_OEM_1, FSHIFT},
    {"comma", Qt::Key_Comma, kNoMods, VK_OEM_COMMA, 0},
    {"less", Qt::Key_Less, kShift, VK_OEM_COMMA, FSHIFT},
    {"period", Qt::Key_Period, kNoMods, VK_OEM_PERIOD, 0},
    {"slash", Qt::Key_Slash, kNoMods, VK_OEM_2, 0},
    {"question mark", Qt::Key_Question, kShift, VK_OEM_2, FSHIFT},
    {"backquote", Qt::Key_QuoteLeft, kNoMods, VK_OEM_3, 0},
    {"tilde", Qt::Key_AsciiTilde, kShift, VK_OEM_3, FSHIFT},
    {"left bracket", Qt::Key_BracketLeft, kNoMods, VK_OEM_4, 0},
    {"left brace", Qt::Key_BraceLeft, kShift, VK_OEM_4, FSHIFT},
    {"backslash", Qt::Key_Backslash, kNoMods, VK_OEM_5, 0},
    {"bar", Qt::Key_Bar, kShift, VK_OEM_5, FSHIFT},
    {"right bracket", Qt::Key_BracketRight, kCtrl, VK_OEM_6, FCONTROL},
    {"apostrophe", Qt::Key_Apostrophe, kNoMods, VK_OEM_7, 0},
    {"double quote", Qt::Key_QuoteDbl, kShift, VK_OEM_7, FSHIFT},
    // Keys outside the map.
    {"unknown", Qt::Key_unknown, kNoMods, 0, 0},
    {"Ctrl+volume up", Qt::Key_VolumeUp, kCtrl, 0, FCONTROL},
    {"a letter of another layout", Qt::Key_Adiaeresis, kNoMods, 0, 0},
};

TEST(KeyMapTest, QtKeysGiveVirtualKeys) {
    for (const auto& c : kQtKeyCases) {
        SCOPED_TRACE(c.name);
        // Key and flags are compared together, so a right key with a lost or extra flag fails too.
        EXPECT_EQ(VirtualKeyFromQt(c.qt_key, c.qt_modifiers), (SVirtualKeyPress{c.virtual_key, c.modifiers}));
    }
}

TEST(KeyMapTest, KeyEventsGiveVirtualKeys) {
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(VirtualKeyFromEvent(event), (SVirtualKeyPress{'F', FCONTROL | FSHIFT}));
}

// Every code the map knows turns back into a Qt key that maps to the same press.
TEST(KeyMapTest, VirtualKeysRoundTrip) {
    // These replace the row's own flags, so each code is tried both with and without Shift. That
    // matters for keys whose Qt code changes under Shift, such as '1' and Key_Exclam.
    const BYTE kModifierSets[] = {0, FSHIFT, FCONTROL | FALT, FCONTROL | FSHIFT | FALT};
    for (const auto& c : kQtKeyCases) {
        if (c.virtual_key == 0) {
            continue;
        }
        for (BYTE modifiers : kModifierSets) {
            SCOPED_TRACE(std::string(c.name) + " with flags " + std::to_string(modifiers));
            // The returned modifiers must be passed on as well as the key. VK_ADD comes back as
            // Key_Plus with the keypad modifier; dropping that modifier would turn it into the
            // main block's VK_OEM_PLUS.
            const QKeyCombination combination = QtKeyFromVirtualKey(c.virtual_key, modifiers);
            // An assertion, so a code with no way back ends the test here instead of comparing a
            // meaningless key.
            ASSERT_NE(combination.key(), Qt::Key_unknown);
            EXPECT_EQ(VirtualKeyFromQt(combination.key(), combination.keyboardModifiers()),
                      (SVirtualKeyPress{c.virtual_key, modifiers}));
        }
    }
    // In this direction a code outside the map is reported as Key_unknown, whereas the forward
    // direction reports 0.
    EXPECT_EQ(QtKeyFromVirtualKey(0xFF, 0).key(), Qt::Key_unknown);
}

TEST(KeyMapTest, VirtualKeysTurnIntoTheQtKeysTheyAreTypedWith) {
    struct ReverseCase {
        const char* name;
        int virtual_key;
        BYTE modifiers;
        QKeyCombination combination;
    };
    // Several Qt keys can share one virtual key, and the round trip would accept whichever maps
    // back. These rows fix the choice: VK_RETURN gives Key_Return, not Key_Enter, and Shift with
    // VK_TAB gives Key_Tab plus Shift, not Key_Backtab.
    const ReverseCase kCases[] = {
        {"Ctrl+Shift+F", 'F', FCONTROL | FSHIFT, QKeyCombination(kCtrl | kShift, Qt::Key_F)},
        {"Shift+Tab", VK_TAB, FSHIFT, QKeyCombination(kShift, Qt::Key_Tab)},
        {"Ctrl+Enter", VK_RETURN, FCONTROL, QKeyCombination(kCtrl, Qt::Key_Return)},
        {"Ctrl+Num +", VK_ADD, FCONTROL, QKeyCombination(kCtrl | kPad, Qt::Key_Plus)},
        {"Num 3", VK_NUMPAD0 + 3, 0, QKeyCombination(kPad, Qt::Key_3)},
        {"Ctrl+Page Down", VK_NEXT, FCONTROL, QKeyCombination(kCtrl, Qt::Key_PageDown)},
        {"Alt+F1", VK_F1, FALT, QKeyCombination(kAlt, Qt::Key_F1)},
        {"semicolon key", VK_OEM_1, 0, QKeyCombination(Qt::Key_Semicolon)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QtKeyFromVirtualKey(c.virtual_key, c.modifiers), c.combination);
    }
}

TEST(KeyMapTest, ModifierFlagsConvertBothWays) {
    // Meta and the keypad modifier have no accelerator flag and drop out, leaving just the three
    // that do.
    EXPECT_EQ(ModifierFlagsFromQt(kCtrl | kShift | kAlt | Qt::MetaModifier | kPad), FCONTROL | FSHIFT | FALT);
    EXPECT_EQ(ModifierFlagsFromQt(kNoMods), 0);
    // FVIRTKEY and FNOINVERT describe an accelerator entry, not a held key, so they add no Qt
    // modifier.
    EXPECT_EQ(QtModifiersFromFlags(FVIRTKEY | FNOINVERT | FALT), kAlt);
    EXPECT_EQ(QtModifiersFromFlags(FCONTROL | FSHIFT), kCtrl | kShift);
}

TEST(KeyMapTest, VirtualKeysHaveEnglishNames) {
    struct NameCase {
        int virtual_key;
        const char* name;
    };
    // The last four codes have no name and must give an empty string. Two of them sit right beside
    // named codes, which catches a range that is one too wide: 0x07 comes just before VK_BACK
    // (0x08), and 0x3A just after '9' (0x39).
    const NameCase kCases[] = {
        {'A', "A"},
        {'Z', "Z"},
        {'0', "0"},
        {'9', "9"},
        {VK_F1, "F1"},
        {VK_F9, "F9"},
        {VK_F10, "F10"},
        {VK_F12, "F12"},
        {VK_F24, "F24"},
        {VK_BACK, "Backspace"},
        {VK_TAB, "Tab"},
        {VK_RETURN, "Enter"},
        {VK_ESCAPE, "Esc"},
        {VK_SPACE, "Space"},
        {VK_PRIOR, "Page Up"},
        {VK_NEXT, "Page Down"},
        {VK_END, "End"},
        {VK_HOME, "Home"},
        {VK_LEFT, "Left"},
        {VK_UP, "Up"},
        {VK_RIGHT, "Right"},
        {VK_DOWN, "Down"},
        {VK_INSERT, "Insert"},
        {VK_DELETE, "Delete"},
        {VK_SHIFT, "Shift"},
        {VK_CONTROL, "Ctrl"},
        {VK_MENU, "Alt"},
        {VK_NUMPAD0, "Num 0"},
        {VK_NUMPAD9, "Num 9"},
        {VK_ADD, "Num +"},
        {VK_SUBTRACT, "Num -"},
        {VK_MULTIPLY, "Num *"},
        {VK_DIVIDE, "Num /"},
        {VK_DECIMAL, "Num Del"},
        {VK_OEM_1, ";"},
        {VK_OEM_PLUS, "="},
        {VK_OEM_5, "\\"},
        {VK_OEM_7, "'"},
        {0, ""},
        {0x07, ""},
        {0x3A, ""},
        {0xFF, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The unnamed rows all have the same empty name, so the code is traced too, to tell which
        // one failed.
        SCOPED_TRACE(c.virtual_key);
        EXPECT_EQ(VirtualKeyNameText(c.virtual_key).toStdString(), c.name);
    }
}

} // namespace
