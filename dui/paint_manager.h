#pragma once
// CPaintManagerUI: the root of a control tree inside one host window. It
// takes the host's messages (MessageHandler) and turns them into events for
// the control under the mouse, the focused control or the control holding
// the mouse; it keeps focus, hot and clicked controls, timers (Qt timers
// under window timer ids that start at 17) and a tooltip, lays the tree out
// and paints it. One application event filter, shared by every manager and
// removed with the last, sends WM_UI_CLICKOUTSIDE to an open drop-down when
// a button goes down anywhere else.

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "dui/control.h"

class QObject;
class QTimer;
class CWindowWnd;

class CPaintManagerUI : public CControlUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI() override;

    // Stores the host and joins the list of all managers.
    void AttachWindow(QWidget* window);
    // The root becomes the control tree; laid out when there is a window;
    // the first tab stop gets the focus.
    bool AttachRoot(CControlUI* root);
    CControlUI* GetRoot() const {
        return m_root;
    }
    // Null once the window is gone.
    QWidget* GetPaintWindow() const {
        return m_window.data();
    }
    // True when the message is handled (`result` is then the answer).
    bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    CControlUI* FindControlAt(POINT point) const;
    // The first control of the tree (a container before its children) whose
    // name equals `name` exactly; null when none does.
    CControlUI* FindControlByName(std::u16string_view name) const;
    // The first visible, enabled control whose shortcut, upper-cased, is
    // the character upper-cased; null when none is.
    CControlUI* FindControlByShortcut(char16_t shortcut) const;
    void SendNotify(CControlUI* sender, int code, WPARAM wParam = 0);

    // The manager's own focus as a control stays reachable beside the one
    // that moves focus between its controls.
    using CControlUI::SetFocus;
    void SetFocus(CControlUI* control);
    void SetNextTabControl(CControlUI* start);
    CControlUI* GetFocus() const {
        return m_focus;
    }
    CControlUI* GetHot() const {
        return m_hot;
    }
    CControlUI* GetClicked() const {
        return m_clicked;
    }
    // Returns false when no window timer id is free or there is no window.
    bool SetTimer(CControlUI* control, UINT timer_id, UINT elapse);
    // `timer_id` 0 matches any timer of the control; false when none does.
    bool KillTimer(CControlUI* control, UINT timer_id);
    // The window timer id of a control's timer; 0 when there is none.
    UINT GetWindowTimerId(CControlUI* control, UINT timer_id) const;
    int GetTimerCount() const {
        return static_cast<int>(m_timers.size());
    }
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const {
        return m_captured;
    }
    // Forgets a control about to be deleted and kills its timers.
    void ReapObjects(CControlUI* control);
    void Invalidate(const RECT& rect);
    using CControlUI::Invalidate;
    void UpdateLayout();
    void LockUpdates(bool lock) {
        m_update_lock += lock ? 1 : -1;
    }

    void AddNotifier(INotifyListenerUI* listener);
    void RemoveNotifier(INotifyListenerUI* listener);
    void AddMessageFilter(IMsgFilterUI* filter);
    void RemoveMessageFilter(IMsgFilterUI* filter);

    POINT GetLastMousePos() const {
        return m_last_mouse;
    }
    // The cursor position in the host's coordinates.
    POINT GetCursorClientPos() const;
    void SetCursorShape(Qt::CursorShape shape);
    void SetMinMaxInfo(SIZE size) {
        m_min_track = size;
    }
    SIZE GetMinTrackSize() const {
        return m_min_track;
    }
    void SetFocusHostOnClick(bool focus) {
        m_focus_host_on_click = focus;
    }
    // The tooltip text shown now; empty when none is.
    const CString& GetShownToolTip() const {
        return m_tooltip_text;
    }

    // As a control: the root is its only child.
    bool Add(CControlUI* control) override;
    bool Remove(CControlUI* control) override;
    CPaintManagerUI* GetManager() const override;
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;

    // Every manager attached to a window, in attach order.
    static const std::vector<CPaintManagerUI*>& GetPaintManagers();
    // The drop-down that is open now (the click-outside watch's target).
    static CWindowWnd* GetOpenPopup();
    static void SetOpenPopup(CWindowWnd* popup);
    // True while the click-outside watch is installed.
    static bool IsClickOutsideWatchInstalled();

private:
    struct STimerInfo {
        CControlUI* control;
        UINT timer_id;
        UINT window_id;
        std::unique_ptr<QTimer> timer;
    };

    void SendEvent(CControlUI* control, int type, CControlUI* sender, WPARAM wParam, LPARAM lParam, POINT point,
                   UINT key_state = 0, char16_t key = 0);
    void OnMouseMove(WPARAM wParam, LPARAM lParam);
    void OnMouseHover(LPARAM lParam);
    void HideToolTip();
    UINT NextWindowTimerId() const;
    static UINT KeyStateMask();

    // Guarded: a host's window may go away before its manager.
    QPointer<QWidget> m_window;
    CControlUI* m_root = nullptr;
    CControlUI* m_focus = nullptr;
    CControlUI* m_hot = nullptr;
    CControlUI* m_clicked = nullptr;
    POINT m_last_mouse{-1, -1};
    SIZE m_min_track{140, 200};
    UINT m_timer_counter = 4096;
    int m_update_lock = 0;
    bool m_mouse_tracking = false;
    bool m_captured = false;
    bool m_focus_host_on_click = true;
    std::vector<INotifyListenerUI*> m_listeners;
    std::vector<IMsgFilterUI*> m_filters;
    std::vector<STimerInfo> m_timers;
    CString m_tooltip_text;
};
