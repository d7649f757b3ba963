#pragma once
// Keyboard state for Qt-free code that asks whether a key is held (event
// records note Ctrl and Shift when they are made). The program installs the
// provider that knows the real state at start-up (InstallQtKeyStateProvider).

// Virtual-key codes of the modifier keys the program's logic asks about.
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;

// Answers whether the key with this virtual-key code is down.
using KeyStateProvider = bool (*)(int virtual_key);

// Installs the provider (null removes it). May be called from any thread.
void SetKeyStateProvider(KeyStateProvider provider);

// True when the installed provider reports the key down. Asking with none
// installed is a missing connection between the parts and asserts; a build
// without assertions then reads every key as up.
bool IsKeyDown(int virtual_key);
