/*
 * Turns the host window's messages into events for a tree of controls, and paints and lays out
 * that tree. MessageHandler is the way in: it offers a message to the filters, picks a target (the
 * control under the mouse, the pressed one or the focused one) and hands it over through
 * SendEvent, which calls the control at once. Timer ticks come back in through the same method.
 * The hot, clicked and focused controls are plain pointers shared by the handlers, so ReapObjects
 * has to run before a control is deleted. All managers share one list and one click-outside watch.
 */
#include "dui/paint_manager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

#include "dui/ui_render.h"
#include "dui/window_wnd.h"
#include "platform/core/text_case.h"

namespace {

// Window timer ids go round below this; every timer ticks at this interval
// whatever the control asked for.
constexpr UINT kTimerIdModulus = 255;
constexpr int kTimerInterval = 50;
// Hover comes after the tooltip's initial delay, or this without a tooltip.
constexpr int kHoverTime = 1000;
constexpr int kToolTipInitialDelay = 500;
// The manager's own colour, painted over by the root.
constexpr COLORREF kManagerBackColor = 255;

// Kept inside a function so that the list exists from its first use, even when a manager is built
// during static initialisation.
std::vector<CPaintManagerUI*>& Managers() {
    static std::vector<CPaintManagerUI*> managers;
    return managers;
}

// The click-outside watch: one application event filter for every manager.
// A button press aimed at another window than the open drop-down, outside
// the drop-down's frame, sends it WM_UI_CLICKOUTSIDE; the press goes on.
class KClickOutsideWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
    CWindowWnd* popup = nullptr;

private:
    // A press travels up the parents of its target; it is reported once.
    const QEvent* m_last_event = nullptr;
    quint64 m_last_timestamp = 0;
};

// Shared by all managers: the installed filter, the number of live managers that keeps it alive,
// and the drop-down it reports to. The popup is a plain pointer that is not owned here.
struct SWatchRecord {
    KClickOutsideWatch* watch = nullptr;
    int managers = 0;
    CWindowWnd* popup = nullptr;
};

SWatchRecord& Watch() {
    static SWatchRecord record;
    return record;
}

bool KClickOutsideWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::NonClientAreaMouseButtonPress) {
        return false;
    }
    CWindowWnd* open = Watch().popup;
    auto* widget = qobject_cast<QWidget*>(watched);
    // An application filter also sees events sent to objects that are not widgets, such as native
    // windows. Those leave here before the press is recorded, so the later delivery to a widget
    // still counts as the first.
    if (open == nullptr || open->GetHWND() == nullptr || widget == nullptr) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The address alone does not identify a press, because a later event can be built at the same
    // address; the timestamp tells the two apart.
    if (event == m_last_event && mouse->timestamp() == m_last_timestamp) {
        return false;
    }
    // Recorded before the inside/outside tests, so a press already judged to be inside the
    // drop-down is not judged again for a parent widget.
    m_last_event = event;
    m_last_timestamp = mouse->timestamp();
    QWidget* popup_window = open->GetHWND()->window();
    if (widget->window() == popup_window) {
        return false;
    }
    const QPoint global = mouse->globalPosition().toPoint();
    // Compares screen coordinates including the window frame, so a press that lands within the
    // drop-down's rectangle counts as inside even if another window received it.
    if (popup_window->frameGeometry().contains(global)) {
        return false;
    }
    open->SendMessage(WM_UI_CLICKOUTSIDE, 0, MakeLParam(global.x(), global.y()));
    return false;
}

// Collects the tab stops in tree order (a container before its children).
CControlUI* CollectTabStop(CControlUI* control, void* data) {
    if ((control->GetControlFlags() & UIFLAG_TABSTOP) != 0) {
        static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
    }
    // Null means "no match", which keeps the search going through the whole tree; the result is
    // the list filled through `data`.
    return nullptr;
}

CControlUI* MatchName(CControlUI* control, void* data) {
    return control->GetName().View() == *static_cast<std::u16string_view*>(data) ? control : nullptr;
}

// `data` must already be upper-cased, as FindControlByShortcut does. The test for 0 keeps controls
// without a shortcut from matching a search for character 0.
CControlUI* MatchShortcut(CControlUI* control, void* data) {
    const char16_t wanted = *static_cast<char16_t*>(data);
    return control->GetShortcut() != 0 && ToUpperChar(control->GetShortcut()) == wanted ? control : nullptr;
}

} // namespace

CPaintManagerUI::CPaintManagerUI() : CControlUI(nullptr) {
    m_name = u"Root";
    m_back_color = kManagerBackColor;
    SWatchRecord& watch = Watch();
    ++watch.managers;
    // Without an application object there is nothing to install on. The manager is still counted,
    // and the next one constructed tries again.
    if (watch.watch == nullptr && qApp != nullptr) {
        watch.watch = new KClickOutsideWatch;
        qApp->installEventFilter(watch.watch);
    }
}

CPaintManagerUI::~CPaintManagerUI() {
    HideToolTip();
    // Destroying the entries stops the Qt timers, whose callbacks hold a pointer to this manager.
    m_timers.clear();
    // The watch belongs to all managers: it goes with the last one only, so
    // the drop-downs of the others keep closing on a click outside.
    SWatchRecord& watch = Watch();
    if (--watch.managers == 0 && watch.watch != nullptr) {
        if (qApp != nullptr) {
            qApp->removeEventFilter(watch.watch);
        }
        delete watch.watch;
        watch.watch = nullptr;
        watch.popup = nullptr;
    }
    auto& managers = Managers();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

const std::vector<CPaintManagerUI*>& CPaintManagerUI::GetPaintManagers() {
    return Managers();
}

CWindowWnd* CPaintManagerUI::GetOpenPopup() {
    return Watch().popup;
}

// The pointer is kept as given and used at the next button press, so it has to be set back to null
// before the drop-down object is deleted.
void CPaintManagerUI::SetOpenPopup(CWindowWnd* popup) {
    Watch().popup = popup;
}

bool CPaintManagerUI::IsClickOutsideWatchInstalled() {
    return Watch().watch != nullptr;
}

void CPaintManagerUI::AttachWindow(QWidget* window) {
    m_window = window;
    auto& managers = Managers();
    // Attaching again only swaps the host window; the manager keeps its one place in the list.
    if (std::find(managers.begin(), managers.end(), this) == managers.end()) {
        managers.push_back(this);
    }
}

bool CPaintManagerUI::AttachRoot(CControlUI* root) {
    m_root = root;
    // Both may point into the previous tree, so they are dropped before layout or focus events can
    // reach them.
    m_hot = nullptr;
    m_clicked = nullptr;
    if (m_root != nullptr) {
        m_root->SetParent(this);
    }
    if (m_window != nullptr) {
        UpdateLayout();
    }
    // Comes after the layout, so the control that receives the focus event already has its
    // position.
    SetNextTabControl(nullptr);
    return true;
}

// Only stores the pointer. Setting the parent, laying out and choosing the first focus are done by
// AttachRoot.
bool CPaintManagerUI::Add(CControlUI* control) {
    m_root = control;
    return true;
}

bool CPaintManagerUI::Remove(CControlUI*) {
    // The argument is not looked at, since the root is the only child. The member is cleared
    // before the release, so lookups made while the tree is being torn down find no root.
    CControlUI* root = m_root;
    m_root = nullptr;
    ReleaseControl(root);
    return true;
}

CPaintManagerUI* CPaintManagerUI::GetManager() const {
    return const_cast<CPaintManagerUI*>(this);
}

SIZE CPaintManagerUI::EstimateSize(SIZE available) {
    return m_root != nullptr ? m_root->EstimateSize(available) : CControlUI::EstimateSize(available);
}

void CPaintManagerUI::DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) {
    CControlUI::DoPaint(dc, manager, paint);
    if (m_root != nullptr) {
        m_root->DoPaint(dc, manager, paint);
    }
}

CControlUI* CPaintManagerUI::FindControlAt(POINT point) const {
    return m_root != nullptr ? m_root->HitTest(point) : nullptr;
}

CControlUI* CPaintManagerUI::FindControlByName(std::u16string_view name) const {
    return m_root != nullptr ? m_root->FindControl(MatchName, &name, UIFIND_ME_FIRST) : nullptr;
}

CControlUI* CPaintManagerUI::FindControlByShortcut(char16_t shortcut) const {
    char16_t wanted = ToUpperChar(shortcut);
    return m_root != nullptr
               ? m_root->FindControl(MatchShortcut, &wanted, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST)
               : nullptr;
}

// Reads the buttons and modifiers Qt knows of at the time of the call. Button, double-click and
// context menu events use the low word of wParam instead.
UINT CPaintManagerUI::KeyStateMask() {
    UINT mask = 0;
    const Qt::MouseButtons buttons = QApplication::mouseButtons();
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    if ((buttons & Qt::LeftButton) != 0) {
        mask |= UIKEY_LBUTTON;
    }
    if ((buttons & Qt::RightButton) != 0) {
        mask |= UIKEY_RBUTTON;
    }
    if ((modifiers & Qt::ShiftModifier) != 0) {
        mask |= UIKEY_SHIFT;
    }
    if ((modifiers & Qt::ControlModifier) != 0) {
        mask |= UIKEY_CONTROL;
    }
    if ((modifiers & Qt::AltModifier) != 0) {
        mask |= UIKEY_ALT;
    }
    return mask;
}

void CPaintManagerUI::SendEvent(CControlUI* control, int type, CControlUI* sender, WPARAM wParam, LPARAM lParam,
                                POINT point, UINT key_state, char16_t key) {
    // Lets callers pass m_hot, m_clicked or a failed lookup without testing them first.
    if (control == nullptr) {
        return;
    }
    TEventUI event;
    event.pManager = this;
    event.pSender = sender;
    event.Type = type;
    event.wParam = wParam;
    event.lParam = lParam;
    event.ptMouse = point;
    event.wKeyState = key_state;
    event.chKey = key;
    control->Event(event);
}

POINT CPaintManagerUI::GetCursorClientPos() const {
    if (m_window == nullptr) {
        return m_last_mouse;
    }
    const QPoint local = m_window->mapFromGlobal(QCursor::pos());
    return POINT{local.x(), local.y()};
}

void CPaintManagerUI::SetCursorShape(Qt::CursorShape shape) {
    if (m_window != nullptr) {
        m_window->setCursor(shape);
    }
}

bool CPaintManagerUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (m_window == nullptr) {
        return false;
    }
    // Loops over a copy, so a filter may add or remove filters while it runs. The first one to
    // return true ends the handling, and `result` is then its answer.
    for (IMsgFilterUI* filter : std::vector<IMsgFilterUI*>(m_filters)) {
        if (filter->FilterMessage(message, wParam, lParam, result)) {
            return true;
        }
    }
    // Worked out for all messages but meaningful only where lParam holds a position. It is in
    // client coordinates except for the context menu and the wheel, which bring screen coordinates
    // and map them below.
    const POINT point{LParamX(lParam), LParamY(lParam)};
    switch (message) {
    case WM_SIZE:
        if (m_focus != nullptr) {
            // Sent before UpdateLayout, so the focused control still has its old rectangle while
            // it handles this.
            SendEvent(m_focus, UIEVENT_WINDOWSIZE, m_focus, wParam, lParam, m_last_mouse);
        }
        UpdateLayout();
        return true;
    case WM_KILLFOCUS: {
        auto* taking = reinterpret_cast<QWidget*>(wParam);
        // Focus moving to a child widget of the host, such as an embedded editor, leaves the
        // focused control as it is. With no taking widget, or one outside the host, the control
        // loses the focus.
        if (m_focus != nullptr && (taking == nullptr || !m_window->isAncestorOf(taking))) {
            CControlUI* old = m_focus;
            SendEvent(old, UIEVENT_FOCUS, nullptr, 0, 0, m_last_mouse);
            SendNotify(old, UINOTIFY_FOCUS, 0);
            m_focus = nullptr;
        }
        return false;
    }
    case WM_PAINT: {
        auto* painter = reinterpret_cast<QPainter*>(wParam);
        const RECT* update = reinterpret_cast<const RECT*>(lParam);
        if (painter != nullptr && update != nullptr && !::IsRectEmpty(update)) {
            // Saved and restored around the tree, so pens, clips or transforms set by controls do
            // not leak into the caller's painter.
            painter->save();
            DoPaint(painter, this, *update);
            painter->restore();
        }
        return true;
    }
    case WM_CLOSE:
        SendEvent(m_hot, UIEVENT_MOUSELEAVE, nullptr, 0, 0, m_last_mouse);
        SendEvent(m_clicked, UIEVENT_BUTTONUP, nullptr, 0, 0, m_last_mouse);
        return false;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        SendEvent(m_clicked, UIEVENT_CAPTURELOST, nullptr, wParam, lParam, m_last_mouse);
        return false;
    case WM_SETCURSOR: {
        if (wParam != HTCLIENT) {
            return false;
        }
        // While the mouse is captured the current cursor stays, whatever control lies under it.
        if (m_captured) {
            return true;
        }
        CControlUI* control = FindControlAt(point);
        if (control == nullptr || (control->GetControlFlags() & UIFLAG_SETCURSOR) == 0) {
            SetCursorShape(Qt::ArrowCursor);
            return false;
        }
        SendEvent(control, UIEVENT_SETCURSOR, nullptr, wParam, lParam, point, KeyStateMask());
        return true;
    }
    case WM_CONTEXTMENU: {
        if (m_captured) {
            return false;
        }
        const QPoint local = m_window->mapFromGlobal(QPoint(point.x, point.y));
        m_last_mouse = POINT{local.x(), local.y()};
        // Goes to the control that was pressed, not the one under the mouse, and carries that
        // control in lParam. Clearing m_clicked afterwards ends a right press, which has no
        // button-up case of its own here.
        SendEvent(m_clicked, UIEVENT_CONTEXTMENU, nullptr, wParam, reinterpret_cast<LPARAM>(m_clicked), m_last_mouse,
                  static_cast<UINT>(wParam & 0xFFFF));
        m_clicked = nullptr;
        return false;
    }
    case WM_GETDLGCODE:
        result = DLGC_WANTALLKEYS;
        return true;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_KEYUP: {
        if (m_focus == nullptr) {
            return false;
        }
        const int type = message == WM_KEYDOWN ? UIEVENT_KEYDOWN : message == WM_CHAR ? UIEVENT_CHAR : UIEVENT_KEYUP;
        // Only key-up names the manager as sender; key-down and character events have none.
        CControlUI* sender = message == WM_KEYUP ? this : nullptr;
        SendEvent(m_focus, type, sender, wParam, lParam, m_last_mouse, KeyStateMask(), static_cast<char16_t>(wParam));
        return false;
    }
    case WM_TIMER:
        for (const STimerInfo& timer : m_timers) {
            if (timer.window_id == static_cast<UINT>(wParam)) {
                SendEvent(timer.control, UIEVENT_TIMER, nullptr, timer.timer_id, lParam, m_last_mouse);
                // Leaving at once is required: the control may set or kill timers while handling
                // the event, which changes m_timers and makes the loop's position invalid.
                break;
            }
        }
        return false;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, lParam);
        return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        if (m_focus_host_on_click && !m_window->hasFocus()) {
            m_window->setFocus(Qt::MouseFocusReason);
        }
        m_last_mouse = point;
        CControlUI* control = FindControlAt(point);
        if (control == nullptr) {
            return false;
        }
        // Set before the focus change and the event, so handlers that ask for the clicked control
        // already get this one.
        m_clicked = control;
        control->SetFocus();
        SendEvent(control, message == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_RBUTTONDOWN, nullptr, wParam,
                  lParam, point, static_cast<UINT>(wParam & 0xFFFF));
        return false;
    }
    case WM_LBUTTONUP: {
        m_last_mouse = point;
        CControlUI* clicked = m_clicked;
        if (clicked == nullptr) {
            return false;
        }
        // The release goes to the control that was pressed, even if the mouse has moved off it.
        // m_clicked is cleared only afterwards, so it can still be read during the event.
        SendEvent(clicked, UIEVENT_BUTTONUP, nullptr, wParam, lParam, point, static_cast<UINT>(wParam & 0xFFFF));
        m_clicked = nullptr;
        return false;
    }
    case WM_LBUTTONDBLCLK: {
        if (m_focus_host_on_click && !m_window->hasFocus()) {
            m_window->setFocus(Qt::MouseFocusReason);
        }
        m_last_mouse = point;
        CControlUI* control = FindControlAt(point);
        if (control == nullptr) {
            return false;
        }
        SendEvent(control, UIEVENT_DBLCLICK, nullptr, wParam, lParam, point, static_cast<UINT>(wParam & 0xFFFF));
        // Remembered so that the button-up ending the double click reaches the same control.
        // Unlike a single press, this does not move the focus to the control.
        m_clicked = control;
        return false;
    }
    case WM_MOUSEWHEEL: {
        const QPoint local = m_window->mapFromGlobal(QPoint(point.x, point.y));
        m_last_mouse = POINT{local.x(), local.y()};
        if (m_focus == nullptr) {
            return false;
        }
        // The high word is a signed distance: 0xFF88 becomes -120 and sends 1 (down), 0x0078
        // becomes 120 and sends 0 (up). The focused control gets it, wherever the mouse is.
        const int delta = static_cast<short>((wParam >> 16) & 0xFFFF);
        SendEvent(m_focus, UIEVENT_SCROLLWHEEL, nullptr, delta < 0 ? 1 : 0, lParam, m_last_mouse, KeyStateMask());
        return false;
    }
    case WM_MOUSEHOVER:
        OnMouseHover(lParam);
        return FindControlAt(point) != nullptr;
    case WM_MOUSELEAVE:
        HideToolTip();
        if (m_mouse_tracking) {
            // A move to (-1, -1) makes the hot control receive its leave event by the normal path,
            // filters included. The tracking flag is cleared only after it, since OnMouseMove
            // would otherwise start a new hover wait.
            MessageHandler(WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1), result);
        }
        m_mouse_tracking = false;
        return false;
    default:
        return false;
    }
}

void CPaintManagerUI::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    // Hover tracking is one-shot: OnMouseHover clears the flag and the next move starts the wait
    // again, 500 ms if a tooltip is showing and 1000 ms if not.
    if (!m_mouse_tracking) {
        if (auto* host = qobject_cast<KWindowHostWidget*>(m_window.data())) {
            host->TrackHover(m_tooltip_text.IsEmpty() ? kHoverTime : kToolTipInitialDelay);
        }
        m_mouse_tracking = true;
    }
    const POINT point = lParam == -1 ? POINT{-1, -1} : POINT{LParamX(lParam), LParamY(lParam)};
    m_last_mouse = point;
    // A control that has captured the mouse gets all moves itself, and no enter or leave events
    // are sent until it lets go.
    if (m_clicked != nullptr && (m_clicked->GetState() & UISTATE_CAPTURED) != 0) {
        SendEvent(m_clicked, UIEVENT_MOUSEMOVE, m_clicked, wParam, lParam, point, KeyStateMask());
        return;
    }
    CControlUI* under = FindControlAt(point);
    if (under != m_hot) {
        if (m_hot != nullptr) {
            // The sender of a leave event is the control being entered, or null when there is
            // none. m_hot changes only after both events, so during them it still names the old
            // control.
            SendEvent(m_hot, UIEVENT_MOUSELEAVE, under, wParam, lParam, point, KeyStateMask());
            HideToolTip();
        }
        if (under != nullptr) {
            SendEvent(under, UIEVENT_MOUSEENTER, nullptr, wParam, lParam, point, KeyStateMask());
        }
        m_hot = under;
    }
    // While a button is held, moves keep going to the pressed control even without capture; enter
    // and leave still follow the mouse.
    CControlUI* target = m_clicked != nullptr ? m_clicked : under;
    SendEvent(target, UIEVENT_MOUSEMOVE, target, wParam, lParam, point, KeyStateMask());
}

void CPaintManagerUI::OnMouseHover(LPARAM lParam) {
    m_mouse_tracking = false;
    const POINT point{LParamX(lParam), LParamY(lParam)};
    CControlUI* under = FindControlAt(point);
    if (under == nullptr) {
        return;
    }
    if (m_hot != nullptr) {
        SendEvent(m_hot, UIEVENT_MOUSEHOVER, under, 0, lParam, point, KeyStateMask());
    }
    if (under->GetToolTip().IsEmpty()) {
        return;
    }
    m_tooltip_text = under->GetToolTip();
    const RECT& pos = under->GetPos();
    // Qt hides the tooltip by itself once the cursor leaves this rectangle, which is given in the
    // host's coordinates.
    const QRect area(pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top);
    QToolTip::showText(m_window->mapToGlobal(QPoint(point.x, point.y)), QString::fromUtf16(m_tooltip_text.GetString()),
                       m_window, area);
}

void CPaintManagerUI::HideToolTip() {
    // An empty text means this manager shows no tooltip, so one put up by someone else is left
    // alone.
    if (m_tooltip_text.IsEmpty()) {
        return;
    }
    m_tooltip_text.Empty();
    QToolTip::hideText();
}

void CPaintManagerUI::SendNotify(CControlUI* sender, int code, WPARAM wParam) {
    TNotifyUI notify;
    notify.code = code;
    notify.pSender = sender;
    notify.wParam = wParam;
    notify.ptMouse = m_last_mouse;
    // Focus changes end here and reach no listener; controls learn of them through UIEVENT_FOCUS.
    if (code == UINOTIFY_FOCUS) {
        return;
    }
    // A copy again, so a listener may add or remove listeners from within OnNotify.
    for (INotifyListenerUI* listener : std::vector<INotifyListenerUI*>(m_listeners)) {
        listener->OnNotify(notify);
    }
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
    // Done before the comparison below, so asking for the control that already has the focus still
    // brings the keyboard back to the host.
    if (m_focus_host_on_click && m_window != nullptr && !m_window->hasFocus()) {
        m_window->setFocus(Qt::OtherFocusReason);
    }
    if (control == m_focus) {
        return;
    }
    if (m_focus != nullptr) {
        CControlUI* old = m_focus;
        // wParam 0 means focus lost and 1 focus gained. The loser is given the control that was
        // asked for as sender, and m_focus still names the loser during the call.
        SendEvent(old, UIEVENT_FOCUS, control, 0, 0, m_last_mouse);
        SendNotify(old, UINOTIFY_FOCUS, 0);
        m_focus = nullptr;
    }
    // A hidden or disabled control is refused after the old one has lost the focus, so nothing is
    // focused then.
    if (control != nullptr && control->IsVisible() && control->IsEnabled()) {
        m_focus = control;
        SendEvent(control, UIEVENT_FOCUS, nullptr, 1, 0, m_last_mouse);
        SendNotify(control, UINOTIFY_FOCUS, 1);
    }
}

void CPaintManagerUI::SetNextTabControl(CControlUI* start) {
    if (m_root == nullptr) {
        return;
    }
    std::vector<CControlUI*> stops;
    m_root->FindControl(CollectTabStop, &stops, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    if (stops.empty()) {
        return;
    }
    // `start` counts only when nothing is focused. With stops A, B, C: from B the next is C, from
    // C it wraps to A, and a control that is not a stop, or null, also leads to A.
    CControlUI* from = m_focus != nullptr ? m_focus : start;
    CControlUI* next = stops.front();
    const auto found = std::find(stops.begin(), stops.end(), from);
    if (found != stops.end() && found + 1 != stops.end()) {
        next = *(found + 1);
    }
    SetFocus(next);
}

// Searches upward from the last id handed out. The counter starts at 4096, so the first id is 4097
// % 255 = 17; after 254 comes 0. The 255 attempts try each id from 0 to 254 once, which leaves 255
// free to mean "none".
UINT CPaintManagerUI::NextWindowTimerId() const {
    UINT candidate = m_timer_counter;
    for (UINT attempt = 0; attempt < kTimerIdModulus; ++attempt) {
        candidate = (candidate + 1) % kTimerIdModulus;
        const bool in_use = std::any_of(m_timers.begin(), m_timers.end(),
                                        [candidate](const STimerInfo& timer) { return timer.window_id == candidate; });
        if (!in_use) {
            return candidate;
        }
    }
    return kTimerIdModulus; // every id is taken
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timer_id, UINT) {
    if (m_window == nullptr) {
        return false;
    }
    // Ids go round from 17 below 255; one still in use is skipped, so two
    // live timers never share an id (and one's KillTimer stops only it).
    const UINT window_id = NextWindowTimerId();
    if (window_id == kTimerIdModulus) {
        return false;
    }
    // The next search starts after this id, so a timer killed just now does not have its id reused
    // straight away.
    m_timer_counter = window_id;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(kTimerInterval);
    // With the host window as context, Qt drops the connection when that window is destroyed.
    // Ticks enter through MessageHandler, so message filters see them too.
    QObject::connect(timer.get(), &QTimer::timeout, m_window.data(), [this, window_id] {
        LRESULT ignored = 0;
        MessageHandler(WM_TIMER, window_id, 0, ignored);
    });
    timer->start();
    m_timers.push_back(STimerInfo{control, timer_id, window_id, std::move(timer)});
    return true;
}

// Ends one timer per call, the earliest that matches, and erasing the entry stops it. To end all
// timers of a control, call with id 0 until it returns false.
bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timer_id) {
    const auto found = std::find_if(m_timers.begin(), m_timers.end(), [&](const STimerInfo& timer) {
        return timer.control == control && (timer_id == 0 || timer.timer_id == timer_id);
    });
    if (found == m_timers.end()) {
        return false;
    }
    m_timers.erase(found);
    return true;
}

UINT CPaintManagerUI::GetWindowTimerId(CControlUI* control, UINT timer_id) const {
    for (const STimerInfo& timer : m_timers) {
        if (timer.control == control && timer.timer_id == timer_id) {
            return timer.window_id;
        }
    }
    return 0;
}

// Every capture starts with a button press, and Qt already sends the moves
// and the release of a pressed button to the widget it went down on: the
// mark is all that is kept.
void CPaintManagerUI::SetCapture() {
    m_captured = true;
}

void CPaintManagerUI::ReleaseCapture() {
    m_captured = false;
}

// Clears the pointers silently: the control gets no leave or focus-lost event. All its timers go,
// unlike with KillTimer.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (m_hot == control) {
        m_hot = nullptr;
    }
    if (m_clicked == control) {
        m_clicked = nullptr;
    }
    if (m_focus == control) {
        m_focus = nullptr;
    }
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                  [control](const STimerInfo& timer) { return timer.control == control; }),
                   m_timers.end());
}

void CPaintManagerUI::Invalidate(const RECT& rect) {
    // A request made while updates are locked is dropped, not queued. After the last unlock the
    // caller has to ask for a layout or repaint itself. Locks nest, as LockUpdates counts them.
    if (m_window == nullptr || m_update_lock > 0) {
        return;
    }
    RECT area = rect;
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    // Keeps the size from going negative once left and top are raised to 0: {-10, -5, 30, 20}
    // becomes 30 by 20 at the origin, while {-30, 0, -10, 20} gets width 0.
    area.right = std::max(area.right, area.left);
    area.bottom = std::max(area.bottom, area.top);
    m_window->update(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top));
}

void CPaintManagerUI::UpdateLayout() {
    if (m_update_lock > 0) {
        return;
    }
    RECT client{0, 0, 0, 0};
    if (m_window != nullptr) {
        client = RECT{0, 0, m_window->width(), m_window->height()};
    }
    // The manager fills the client area as a control too, and the root gets the same rectangle.
    // Without a window both get an empty one.
    CControlUI::SetPos(client);
    if (m_root != nullptr) {
        m_root->SetPos(client);
    }
    if (m_window != nullptr) {
        m_window->update();
    }
}

// The listener is not owned and has to be removed before it is deleted. Adding it twice means two
// calls per notification; RemoveNotifier takes out both entries.
void CPaintManagerUI::AddNotifier(INotifyListenerUI* listener) {
    m_listeners.push_back(listener);
}

void CPaintManagerUI::RemoveNotifier(INotifyListenerUI* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// Filters are asked in the order they were added, so an earlier one can keep a message from the
// later ones. They are not owned either.
void CPaintManagerUI::AddMessageFilter(IMsgFilterUI* filter) {
    m_filters.push_back(filter);
}

void CPaintManagerUI::RemoveMessageFilter(IMsgFilterUI* filter) {
    m_filters.erase(std::remove(m_filters.begin(), m_filters.end(), filter), m_filters.end());
}
