#pragma once
// TwMessageBox: the one function every message box of the program goes
// through, so tests can script the answers and a headless run never blocks.
//
// The box runs on the window thread (a worker's call waits for it there). A
// hook installed with SetMessageBoxHookForTesting answers in place of the box and
// shows nothing. Without a hook, on a platform that shows no windows
// (offscreen, minimal) or without an application, the box is not shown and
// the safe answer comes back: Cancel when the box has it, else No, else
// Abort, else OK.

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class QWidget;

// Button sets (the low four bits of the type).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
// A failed save at exit: Retry, Save As…, Quit without saving, Cancel.
inline constexpr UINT MB_RETRYSAVEASQUITCANCEL = 0x6;
inline constexpr UINT MB_TYPEMASK = 0xF;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;
// Default button.
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDSAVEAS = 12;
inline constexpr int IDQUITUNSAVED = 13;

// One box as a hook sees it.
struct SMessageBoxRequest {
    CString text;
    CString caption;
    UINT type = MB_OK;
};

// Returns the answer (one of the ID values) for the box. It runs on the
// thread that asked, without going to the window thread.
using MessageBoxHook = std::function<int(const SMessageBoxRequest& request)>;

// Shows the box over `parent` (may be null) and returns the button chosen.
// An empty caption is the application's name.
int TwMessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type);
int TwMessageBox(const CString& text, UINT type = MB_OK);

// The answers of a box's buttons, in order (MB_OK: IDOK only).
std::vector<int> MessageBoxButtons(UINT type);
// The answer a box gives when it cannot be shown (see above).
int MessageBoxSafeAnswer(UINT type);

// Installs the hook (null shows boxes again). Thread-safe.
void SetMessageBoxHookForTesting(MessageBoxHook hook);

// Installs a hook for the life of a scope and restores the one before.
class KMessageBoxHookScope {
public:
    explicit KMessageBoxHookScope(MessageBoxHook hook);
    ~KMessageBoxHookScope();
    KMessageBoxHookScope(const KMessageBoxHookScope&) = delete;
    KMessageBoxHookScope& operator=(const KMessageBoxHookScope&) = delete;

private:
    std::shared_ptr<MessageBoxHook> m_previous;
};
