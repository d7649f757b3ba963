#pragma once
// The vocabulary shared by every control of the windowless library: the
// messages a host widget turns its Qt events into, the event and
// notification records and their codes, the state word and control flags.

#include "platform/core/tw_types.h"
#include "platform/core/win_types.h"

class CControlUI;
class CPaintManagerUI;
class QWidget;

// ---- Messages a host widget delivers (the numbers of the native ones) --------
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
// Sent to the open drop-down when a button goes down anywhere outside it;
// lParam is the screen point (x low word, y high word).
inline constexpr UINT WM_UI_CLICKOUTSIDE = 0x8067;

inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr WPARAM HTCLIENT = 1;
// The notification code of a changed edit (high word of WM_COMMAND's wParam).
inline constexpr UINT EN_CHANGE = 0x0300;

// Mouse message wParam bits.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

constexpr LPARAM MakeLParam(int low, int high) noexcept {
    return static_cast<LPARAM>(
        static_cast<DWORD>((static_cast<DWORD>(low) & 0xFFFF) | ((static_cast<DWORD>(high) & 0xFFFF) << 16)));
}
constexpr int LParamX(LPARAM value) noexcept {
    return static_cast<short>(value & 0xFFFF);
}
constexpr int LParamY(LPARAM value) noexcept {
    return static_cast<short>((value >> 16) & 0xFFFF);
}

// ---- DrawText format bits the renderer and the controls read ----------------
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// ---- Events ------------------------------------------------------------------
inline constexpr int UIEVENT_KEYDOWN = 2;
inline constexpr int UIEVENT_KEYUP = 3;
inline constexpr int UIEVENT_CHAR = 4;
inline constexpr int UIEVENT_MOUSEMOVE = 8;
inline constexpr int UIEVENT_MOUSELEAVE = 9;
inline constexpr int UIEVENT_MOUSEENTER = 10;
inline constexpr int UIEVENT_MOUSEHOVER = 11;
inline constexpr int UIEVENT_BUTTONDOWN = 12;
inline constexpr int UIEVENT_BUTTONUP = 13;
inline constexpr int UIEVENT_RBUTTONDOWN = 14;
inline constexpr int UIEVENT_DBLCLICK = 16;
inline constexpr int UIEVENT_CONTEXTMENU = 17;
inline constexpr int UIEVENT_SCROLLWHEEL = 18;
inline constexpr int UIEVENT_FOCUS = 20;
inline constexpr int UIEVENT_WINDOWSIZE = 21;
inline constexpr int UIEVENT_SETCURSOR = 22;
inline constexpr int UIEVENT_TIMER = 23;
inline constexpr int UIEVENT_SCROLL = 24;
inline constexpr int UIEVENT_CAPTURELOST = 26;
inline constexpr int UIEVENT_VISIBLE = 27;
inline constexpr int UIEVENT_ENABLE = 28;
inline constexpr int UIEVENT_SELECTED = 29;
inline constexpr int UIEVENT_BUBBLE_FIRST = 30;
inline constexpr int UIEVENT_ITEMCLICKED = 31;
inline constexpr int UIEVENT_SELCHANGED = 32;

// Key state mask of an event.
inline constexpr UINT UIKEY_LBUTTON = 0x01;
inline constexpr UINT UIKEY_RBUTTON = 0x02;
inline constexpr UINT UIKEY_SHIFT = 0x04;
inline constexpr UINT UIKEY_CONTROL = 0x08;
inline constexpr UINT UIKEY_ALT = 0x20;

struct TEventUI {
    CPaintManagerUI* pManager = nullptr;
    CControlUI* pSender = nullptr;
    int Type = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD dwTimestamp = 0;
    POINT ptMouse{0, 0};
    UINT wKeyState = 0;
    char16_t chKey = 0;
};

// ---- Notifications -------------------------------------------------------------
inline constexpr int UINOTIFY_CLICK = 1;
inline constexpr int UINOTIFY_ITEMACTIVATE = 2;
inline constexpr int UINOTIFY_ITEMSELECT = 3;
inline constexpr int UINOTIFY_SELCHANGED = 4;
inline constexpr int UINOTIFY_POPUPTRACK = 5;
inline constexpr int UINOTIFY_DROPDOWN = 6;
inline constexpr int UINOTIFY_TEXTCHANGED = 8;
inline constexpr int UINOTIFY_HEADERSIZESTART = 9;
inline constexpr int UINOTIFY_HEADERCLICK = 10;
inline constexpr int UINOTIFY_HEADERSIZEEND = 11;
inline constexpr int UINOTIFY_FOCUS = 12;

struct TNotifyUI {
    int code = 0;
    CControlUI* pSender = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    POINT ptMouse{0, 0};
};

class IMsgFilterUI {
public:
    virtual ~IMsgFilterUI() = default;
    // True when the message is handled (lRes is then the host's answer).
    virtual bool FilterMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) = 0;
};

class INotifyListenerUI {
public:
    virtual ~INotifyListenerUI() = default;
    virtual void OnNotify(const TNotifyUI& msg) = 0;
};

// ---- State word and control flags ---------------------------------------------
inline constexpr UINT UISTATE_FOCUSED = 0x01;
inline constexpr UINT UISTATE_SELECTED = 0x02;
inline constexpr UINT UISTATE_DISABLED = 0x04;
inline constexpr UINT UISTATE_HOT = 0x08;
inline constexpr UINT UISTATE_PUSHED = 0x10;
inline constexpr UINT UISTATE_CAPTURED = 0x80;
inline constexpr UINT UISTATE_VISIBLE = 0x100;

inline constexpr UINT UIFLAG_TABSTOP = 0x01;
inline constexpr UINT UIFLAG_SETCURSOR = 0x02;
inline constexpr UINT UIFLAG_LISTITEM = 0x04;
inline constexpr UINT UIFLAG_WANTBUBBLE = 0x10;
inline constexpr UINT UIFLAG_ALIGN_LEFT = 0x20;
inline constexpr UINT UIFLAG_ALIGN_CENTER = 0x40;
inline constexpr UINT UIFLAG_ALIGN_RIGHT = 0x80;
inline constexpr UINT UIFLAG_ALIGN_TOP = 0x100;
inline constexpr UINT UIFLAG_ALIGN_BOTTOM = 0x200;

// FindControl flags.
inline constexpr UINT UIFIND_VISIBLE = 0x01;
inline constexpr UINT UIFIND_ENABLED = 0x02;
inline constexpr UINT UIFIND_HITTEST = 0x04;
inline constexpr UINT UIFIND_REVERSE = 0x10;
inline constexpr UINT UIFIND_ME_FIRST = 0x80000000u;

using FINDCONTROLPROC = CControlUI* (*)(CControlUI* control, void* data);

// "No colour of its own": the theme background is painted instead.
inline constexpr COLORREF UICOLOR_NONE = 0xEFFFFFFFu;
// A fill colour index that fills nothing.
inline constexpr int UICOLOR_NOFILL = 100;
