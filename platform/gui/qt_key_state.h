#pragma once
// The keyboard-state provider of platform/core/key_state.h for a Qt program:
// Shift, Ctrl and Alt read as down while Qt reports them held for the input
// event being handled, which is what code asking for a key's state while it
// handles a click or a key press wants. Other keys read as up.

// Asked on the window thread: the modifier state of the application's current
// input. Asked from any other thread, or before the application exists: every
// key is up, since only the window thread receives input.
bool IsQtKeyDown(int virtual_key);

// Makes IsQtKeyDown the provider behind IsKeyDown.
void InstallQtKeyStateProvider();
