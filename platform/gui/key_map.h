#pragma once
// Turns Qt key events into the virtual-key codes and modifier flags that the
// program's key tables and key handlers are written in, and back. The map is a
// fixed one for the US layout: shifted punctuation is reported as the key it
// is typed with (Shift+1 is '1' with FSHIFT), so bindings do not depend on
// the keyboard layout the user runs.

#include <QKeyCombination>
#include <QString>
#include <Qt>

#include "platform/core/tw_types.h"
#include "platform/core/virtual_keys.h"

class QKeyEvent;

// A key press in the program's terms: the virtual-key code (0 for a key the
// map does not know) and FSHIFT, FCONTROL and FALT for the modifiers held.
struct SVirtualKeyPress {
    int virtual_key;
    BYTE modifiers;

    friend bool operator==(const SVirtualKeyPress&, const SVirtualKeyPress&) = default;
};

// FSHIFT, FCONTROL and FALT for Shift, Ctrl and Alt; Meta and the keypad flag
// are not modifiers of the key tables and are dropped.
BYTE ModifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers QtModifiersFromFlags(BYTE modifiers);

// The press for a Qt key and its modifiers. With Qt::KeypadModifier digits and
// the operator keys give the numeric keypad's codes. Backtab is Tab with
// FSHIFT. An unknown key gives virtual key 0 with the modifiers.
SVirtualKeyPress VirtualKeyFromQt(int qt_key, Qt::KeyboardModifiers modifiers);
SVirtualKeyPress VirtualKeyFromEvent(const QKeyEvent& event);

// The Qt key combination a press is typed as (for shortcuts of actions built
// from the key tables); Qt::Key_unknown for a code the map does not know.
QKeyCombination QtKeyFromVirtualKey(int virtual_key, BYTE modifiers);

// The English name of a virtual key ("Page Down", "Num +", "F5"); empty for
// a code without a name.
QString VirtualKeyNameText(int virtual_key);
