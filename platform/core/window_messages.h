#pragma once
// The program's private window messages. Their numbers are fixed: windows
// compare them, and the GUI delivers each as the event type
// QEvent::User + number.

#include "platform/core/tw_types.h"

// Worker to owning window after an asynchronous request; lParam the handler.
inline constexpr UINT WM_DB_REQUEST_DONE = 0x1988;
// A bulk-copy console to its window; wParam one of the kConsole* kinds below.
inline constexpr UINT WM_CONSOLE_OUTPUT = 0x7A6;
// Sent to a window and all its descendants; wParam kSettingsColorsOnly when
// only colours changed.
inline constexpr UINT WM_SETTINGS_CHANGED = 0x8B1;
// A command code between the main frame, the quick-connect list and query windows.
inline constexpr UINT WM_FRAME_COMMAND = 0x8B2;
// A script view to its tab bar; wParam the view's window, lParam 1 modified or 0 not.
inline constexpr UINT WM_SCRIPT_MODIFIED = 0x8B3;
inline constexpr UINT WM_CHECK_FILE_CHANGES = 0x8B4;
inline constexpr UINT WM_RUN_COMMAND_LINE = 0x8B5;
// A command line handed over by a second instance; lParam a COPYDATASTRUCT.
inline constexpr UINT WM_COPYDATA = 0x004A;
// The application log queue has records to show.
inline constexpr UINT WM_APP_LOG_PENDING = 0x8B6;
// Posted by an editor view to itself after a drop, to take the focus once the drag has ended.
inline constexpr UINT WM_FOCUS_REQUEST = 0xA28D;

// What WM_COPYDATA carries: cbData bytes at lpData.
struct COPYDATASTRUCT {
    UINT_PTR dwData = 0;
    DWORD cbData = 0;
    const void* lpData = nullptr;
};

// WM_CONSOLE_OUTPUT wParam values.
inline constexpr WPARAM kConsoleEnd = 2;
inline constexpr WPARAM kConsoleOutputLine = 3;
inline constexpr WPARAM kConsoleErrorLine = 4;

// WM_SETTINGS_CHANGED wParam: only the colours changed.
inline constexpr WPARAM kSettingsColorsOnly = 17;
