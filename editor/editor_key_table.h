#pragma once
// The editor's key tables, as constant data. The text view's accelerator table
// (resource IDR_TEXT_VIEW_ACCEL) turns the view's own key presses into commands
// before anything else sees them; theEditorKeyTable is the program-wide list of
// key bindings with a category and description each, from which the menus take
// the shortcut text shown beside a command. Qt-free.

#include <span>
#include <vector>

#include "foundation/fixed_string.h"
#include "platform/core/tw_types.h"
#include "platform/core/virtual_keys.h"

// One record of theEditorKeyTable. A null category ends the table; a record
// with an empty category is skipped by every reader.
struct SEditorKeyBinding {
    const char16_t* category;
    const char16_t* description;
    ACCEL accel;
};

// 104 bindings followed by the record with a null category.
inline constexpr int kEditorKeyTableSize = 105;
extern const SEditorKeyBinding theEditorKeyTable[kEditorKeyTableSize];

// The text view's accelerator table, 71 entries, each FVIRTKEY | FNOINVERT
// plus its modifiers. No two entries share a key and modifiers.
inline constexpr int kTextViewAcceleratorCount = 71;
extern const ACCEL theTextViewAccelerators[kTextViewAcceleratorCount];

// The accelerator table with this resource id; an empty span for an id that
// names no accelerator table.
std::span<const ACCEL> LoadEditorAccelerators(int resource_id);

// The command of the first virtual-key entry bound to the key with exactly
// these modifiers (FSHIFT, FCONTROL, FALT; other bits are ignored); 0 when
// the table has none.
WORD FindAcceleratorCommand(std::span<const ACCEL> table, int virtual_key, BYTE modifiers);

// Every entry bound to the command, in table order; empty when none is.
std::vector<ACCEL> FindCommandAccelerators(std::span<const ACCEL> table, int command);

// The bindings of a key table (up to its null-category record, skipping
// empty categories) as a list of entries, in table order.
std::vector<ACCEL> KeyTableAccelerators(const SEditorKeyBinding* table);

// Appends the text of one binding: "Ctrl+", "Shift+", "Alt+" for its
// modifiers in that order, then the English name of a virtual key, or the key
// itself as one character when the entry is not FVIRTKEY.
void AppendAcceleratorKeyText(const ACCEL& accel, KFixedString256& out);

// Builds the shortcut text of a command from a key table: the text of every
// binding of the command, in table order, separated by ", " ("Ctrl+C,
// Ctrl+Insert"). Returns false and leaves the output empty when the table binds
// no key to the command. A null table binds nothing.
bool GetAcceleratorText(const SEditorKeyBinding* table, int command, KFixedString256& out);
