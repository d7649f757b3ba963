/*
 * Implements two drop-down boxes, each owning a popup window with its own paint manager and list.
 * A press on a box runs Activate, which makes the popup's window if there is none and then toggles
 * it through Show; Show places it under the box and registers it as the open popup. The selection
 * lives in the popup's list, and each box draws its field from there, open or closed. The first
 * box hands keys to its popup or list itself, while the second goes through the popup's manager,
 * which turns list events into notifications sent by the box.
 */
#include "dui/combo.h"

#include <QWidget>

#include <algorithm>

#include "dui/scroll_bar.h"
#include "dui/ui_render.h"
#include "foundation/gui/ui_resources.h"
#include "platform/core/virtual_keys.h"

namespace {

constexpr int kColorBackground = 0;
constexpr int kColorText = 1;
constexpr int kColorText80 = 29;
constexpr int kColorBorderLight = 35;
constexpr int kColorBorderDark = 36;
constexpr DWORD kPopupStyle = WS_POPUP | WS_BORDER;
// The combo box's popup is made this high and sized when it opens.
constexpr int kFirstPopupHeight = 20;

int TextHeight() {
    return UiTextMetricsByIndex(kUiFontMessage).tmHeight;
}

// The control's rectangle on the screen.
RECT ScreenRect(const CControlUI& control) {
    RECT rect = control.GetPos();
    CPaintManagerUI* manager = control.GetManager();
    // With no manager or window there is nothing to map through, so the rectangle stays in the
    // control's own coordinates.
    if (manager == nullptr || manager->GetPaintWindow() == nullptr) {
        return rect;
    }
    // Control coordinates count from the window's top left corner, so a shift by that corner's
    // screen position is enough: a box at 10,20 in a window at 300,200 lands at 310,220.
    const QPoint origin = manager->GetPaintWindow()->mapToGlobal(QPoint(0, 0));
    ::OffsetRect(&rect, origin.x(), origin.y());
    return rect;
}

// The widget a popup is created against; null while the box has no manager or the manager has no
// window.
QWidget* HostOf(const CControlUI& control) {
    CPaintManagerUI* manager = control.GetManager();
    return manager != nullptr ? manager->GetPaintWindow() : nullptr;
}

bool IsHeld(UINT state) {
    return (state & UISTATE_CAPTURED) != 0;
}

bool PopupShows(const CWindowWnd& popup) {
    return popup.GetHWND() != nullptr && popup.GetHWND()->isVisible();
}

// Hides a showing popup and forgets it as the open one; false when it did
// not show.
bool HidePopup(CWindowWnd& popup) {
    // Both Show methods rely on the result: true means this call has used up the toggle, so the
    // popup is not opened again at once.
    if (!PopupShows(popup)) {
        return false;
    }
    popup.GetHWND()->hide();
    // Another popup may be the registered one, so the entry is cleared only when it is this
    // popup's own.
    if (CPaintManagerUI::GetOpenPopup() == &popup) {
        CPaintManagerUI::SetOpenPopup(nullptr);
    }
    return true;
}

// The press, drag and release of a drop-down box's button, the same for
// both boxes; true when the event is taken.
bool HandleDropButton(CControlUI& box, const RECT& arrow, const TEventUI& event) {
    UINT state = box.GetState();
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (box.IsEnabled()) {
            box.Activate();
            // The state is read again here, not taken from the copy above, so that changes made
            // during Activate survive when the two bits are added.
            box.SetState(box.GetState() | UISTATE_CAPTURED | UISTATE_PUSHED);
        }
        // A press on a disabled box is taken as well, so it does not reach the base class.
        return true;
    case UIEVENT_MOUSEMOVE:
        // Moves matter only between press and release. Without the captured bit they are left to
        // the rest of the box's Event.
        if (!IsHeld(state)) {
            return false;
        }
        if (::PtInRect(&arrow, event.ptMouse)) {
            state |= UISTATE_PUSHED;
        } else {
            state &= ~UISTATE_PUSHED;
        }
        box.SetState(state);
        box.Invalidate();
        return true;
    case UIEVENT_BUTTONUP:
        if (!IsHeld(state)) {
            return false;
        }
        // The release only ends the pressed look; the popup was already toggled on the way down.
        box.SetState(state & ~(UISTATE_CAPTURED | UISTATE_PUSHED));
        box.Invalidate();
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- The list popup ------------------------------------------------------------

CComboWnd::CComboWnd() : m_list(new CListUI(nullptr)) {
    m_manager.SetName(u"ComboWnd");
    // A drop-down never takes the keyboard focus from its owner.
    m_manager.SetFocusHostOnClick(false);
    // The list exists from construction on, before there is a window, so items can be added and
    // selected in a box that was never opened.
    m_list->SetParent(&m_manager);
    m_list->Init();
    m_list->SetAttribute(u"header", u"hidden");
}

CComboWnd::~CComboWnd() {
    // The window goes first, while the list it shows is still alive. The list is held by a plain
    // pointer and owned here, so it has to be released by hand.
    Destroy();
    CControlUI* list = m_list;
    m_list = nullptr;
    CControlUI::ReleaseControl(list);
}

// Clears the open-popup entry before the widget goes, so the manager is not left pointing at a
// dead popup. The box's Shutdown and destructor and this class's own destructor all call it, so it
// must bear being repeated.
void CComboWnd::Destroy() {
    if (CPaintManagerUI::GetOpenPopup() == this) {
        CPaintManagerUI::SetOpenPopup(nullptr);
    }
    DeleteWidgetQuietly();
}

const char16_t* CComboWnd::GetWindowClassName() const {
    return u"DropDownWnd";
}

// The popup hangs from the owner's bottom edge. For an owner from 100 to 220 with its bottom at
// 40, a drop width of 0 and height of 150 give {100, 40, 220, 190}; a drop width of 200 moves the
// right edge to 300.
RECT CComboWnd::PopupRect() const {
    const RECT owner = ScreenRect(*m_owner);
    const int drop_width = m_owner->GetDropWidth();
    return RECT{owner.left, owner.bottom, drop_width > 0 ? owner.left + drop_width : owner.right,
                owner.bottom + m_owner->GetDropHeight()};
}

void CComboWnd::Init(CComboUI* owner) {
    // The owner is stored before the window is made because PopupRect reads it.
    m_owner = owner;
    CreateInRect(HostOf(*owner), kPopupStyle, WS_EX_TOOLWINDOW, PopupRect());
}

bool CComboWnd::IsOpen() const {
    return PopupShows(*this);
}

void CComboWnd::Show(bool close) {
    // The order of the tests matters: HidePopup runs for either value of close, so a showing popup
    // is hidden in both cases. Only a hidden popup that is asked to open gets past this line.
    if (m_hWnd == nullptr || HidePopup(*this) || close) {
        return;
    }
    // Worked out anew at each opening, since the box may have moved or changed size in the
    // meantime.
    const RECT rect = PopupRect();
    m_hWnd->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    m_hWnd->show();
    m_manager.UpdateLayout();
    // The layout has to run first, so that the selected row is looked for at the size just set.
    m_list->EnsureVisible(m_list->GetCurSel());
    CPaintManagerUI::SetOpenPopup(this);
}

// Passes navigation keys to the list as a key event built here and redraws the owner, whose field
// shows the selection. Enter reaches the list too but returns false, so the box carries on and
// closes the popup; the other listed keys return true and are finished.
bool CComboWnd::HandleKey(int key) {
    switch (key) {
    case VK_RETURN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN: {
        TEventUI event;
        event.Type = UIEVENT_KEYDOWN;
        event.pManager = &m_manager;
        event.wParam = static_cast<WPARAM>(key);
        event.chKey = static_cast<char16_t>(key);
        m_list->Event(event);
        m_owner->Invalidate();
        return key != VK_RETURN;
    }
    default:
        return false;
    }
}

LRESULT CComboWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        m_manager.AttachWindow(m_hWnd);
        m_manager.AttachRoot(m_list);
        return 0;
    case WM_MOUSEACTIVATE:
        // A click must not activate the popup: the focus would leave the owner, and losing the
        // focus closes the drop-down.
        return MA_NOACTIVATE;
    case WM_LBUTTONUP: {
        CControlUI* under = m_manager.FindControlAt(POINT{LParamX(lParam), LParamY(lParam)});
        // A release on a scroll bar keeps the popup open, so the list can be scrolled with the
        // mouse. Any other release closes it, and in both cases the message still goes on to the
        // manager below.
        if (under == nullptr || under->GetInterface(u"ScrollBar") == nullptr) {
            Show(/*close=*/true);
        }
        break;
    }
    case WM_KILLFOCUS:
        Show(/*close=*/true);
        break;
    case WM_UI_CLICKOUTSIDE: {
        // A click on the combo itself is the combo's: it toggles.
        const RECT owner = ScreenRect(*m_owner);
        // If a press on the box closed the popup here, the box would then find it hidden and open
        // it again.
        if (!::PtInRect(&owner, POINT{LParamX(lParam), LParamY(lParam)})) {
            Show(/*close=*/true);
        }
        return 0;
    }
    default:
        break;
    }
    LRESULT result = 0;
    if (m_manager.MessageHandler(message, wParam, lParam, result)) {
        return result;
    }
    // An unhandled WM_CLOSE stops here and gets no default handling; the window is ended through
    // Destroy.
    return message == WM_CLOSE ? 0 : DefWindowProc(message, wParam, lParam);
}

// ---- CComboUI ----------------------------------------------------------------------

CComboUI::CComboUI(CControlUI* parent) : CControlUI(parent) {
}

CComboUI::~CComboUI() {
    m_popup.Destroy();
}

UINT CComboUI::GetControlFlags() const {
    return m_flags | UIFLAG_TABSTOP;
}

void* CComboUI::GetInterface(std::u16string_view name) {
    if (name == u"ListOwner") {
        // The caller gets a void pointer and casts it back to the interface, so it must be the
        // address of that base part, which need not equal this.
        return static_cast<IListOwnerUI*>(this);
    }
    if (name == u"Container") {
        return static_cast<IContainerUI*>(this);
    }
    return CControlUI::GetInterface(name);
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) {
        return false;
    }
    if (m_popup.GetHWND() == nullptr) {
        m_popup.Init(this);
    }
    // With close false this is a toggle, so the drop-down notification also goes out when the
    // press hides a showing popup.
    m_popup.Show(/*close=*/false);
    SendNotify(UINOTIFY_DROPDOWN);
    Invalidate();
    return true;
}

SIZE CComboUI::EstimateSize(SIZE) {
    CListUI* list = m_popup.GetList();
    // A box with a fixed width and at least one entry takes the first entry's estimate, asked for
    // with the box's present size less 8 and 4. Otherwise only the height is given, from the text
    // height.
    if (m_fixed_width != 0 && list->GetCount() > 0) {
        return list->GetItemAt(0)->EstimateSize(SIZE{(m_pos.right - m_pos.left) - 8, (m_pos.bottom - m_pos.top) - 4});
    }
    return SIZE{0, TextHeight() + 12};
}

void CComboUI::SetPos(const RECT& rect) {
    CControlUI::SetPos(rect);
    // The arrow is a square as wide as the box is high: {10, 10, 130, 30} gives an arrow from 110
    // to 130.
    m_arrow = RECT{rect.right - (rect.bottom - rect.top), rect.top, rect.right, rect.bottom};
}

void CComboUI::DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    DrawFrame(*dc, m_pos, IsEnabled() ? kColorBorderDark : kColorBorderLight, UICOLOR_NOFILL, m_state);
    const RECT field{m_pos.left + 1, m_pos.top + 1, m_arrow.left, m_pos.bottom - 1};
    CListUI* list = m_popup.GetList();
    CControlUI* selected = list->GetItemAt(list->GetCurSel());
    if (selected == nullptr) {
        FillThemeRect(*dc, field, kColorBackground);
    } else if (auto* item = static_cast<IListItemUI*>(selected->GetInterface(u"ListItem"))) {
        item->DrawItem(dc, manager, field, UIDRAWITEM_FIELD);
    } else {
        // An entry that is not a list item draws at its own position, so it is shifted onto the
        // field, painted, and shifted back by the opposite amount. The old rectangle must be a
        // copy, or the way back would be lost.
        const RECT old = selected->GetPos();
        selected->Move(field.left - old.left, field.top - old.top);
        selected->DoPaint(dc, manager, field);
        selected->Move(old.left - field.left, old.top - field.top);
    }
    RECT arrow = m_arrow;
    DrawPrettyText(dc, arrow, u"<i A6>", kColorText, DT_SINGLELINE, nullptr, nullptr, nullptr);
}

void CComboUI::Event(TEventUI& event) {
    if (HandleDropButton(*this, m_arrow, event)) {
        return;
    }
    switch (event.Type) {
    case UIEVENT_FOCUS:
        // A focus event with wParam 0 closes the popup; one with another value leaves it as it is.
        if (event.wParam == 0) {
            m_popup.Show(/*close=*/true);
        }
        break;
    case UIEVENT_KEYDOWN:
        if (m_popup.IsOpen() && m_popup.HandleKey(static_cast<int>(event.chKey))) {
            return;
        }
        switch (static_cast<int>(event.chKey)) {
        case VK_RETURN:
        case VK_ESCAPE:
            m_popup.Show(/*close=*/true);
            return;
        case VK_F4:
            Activate();
            return;
        default:
            // Remaining keys go to the list even while the popup is hidden, so a closed box can
            // change its selection by keyboard; the redraw brings the field up to date.
            m_popup.GetList()->Event(event);
            Invalidate();
            return;
        }
    case UIEVENT_SCROLLWHEEL:
        // While the popup is hidden the wheel is swallowed: the list does not scroll and the base
        // class does not see the event.
        if (m_popup.IsOpen()) {
            m_popup.GetList()->Event(event);
        }
        return;
    default:
        break;
    }
    CControlUI::Event(event);
}

bool CComboUI::Add(CControlUI* control) {
    return m_popup.GetList()->Add(control);
}

bool CComboUI::Remove(CControlUI* control) {
    return m_popup.GetList()->Remove(control);
}

void CComboUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    // Each attribute is offered to both the list and the box, so one name can take effect in
    // either or both.
    m_popup.GetList()->SetAttribute(name, value);
    CControlUI::SetAttribute(name, value);
}

void CComboUI::Shutdown() {
    m_popup.GetList()->RemoveAll();
    m_popup.Destroy();
}

CControlUI* CComboUI::GetItemAt(int index) const {
    return const_cast<CComboWnd&>(m_popup).GetList()->GetItemAt(index);
}

int CComboUI::GetCount() const {
    return const_cast<CComboWnd&>(m_popup).GetList()->GetCount();
}

int CComboUI::GetItemIndex(CControlUI* control) const {
    return const_cast<CComboWnd&>(m_popup).GetList()->GetItemIndex(control);
}

bool CComboUI::RemoveAll() {
    m_popup.GetList()->RemoveAll();
    Invalidate();
    return true;
}

// This and the next two methods refuse every call: entries come in through Add and leave through
// Remove or RemoveAll, and false tells the caller that nothing changed.
bool CComboUI::SetItemIndex(CControlUI*, int) {
    return false;
}

bool CComboUI::AddAt(CControlUI*, int) {
    return false;
}

bool CComboUI::RemoveAt(int) {
    return false;
}

const TListInfoUI* CComboUI::GetListInfo() const {
    return const_cast<CComboWnd&>(m_popup).GetInfo();
}

int CComboUI::GetCurSel() const {
    return const_cast<CComboWnd&>(m_popup).GetList()->GetCurSel();
}

bool CComboUI::SelectItem(int index) {
    Invalidate();
    return m_popup.GetList()->SelectItem(index);
}

// ---- The list box popup ------------------------------------------------------------

CComboBoxManager::CComboBoxManager(CComboBoxUI* owner) : m_owner(owner) {
    m_name = u"ComboWnd";
    m_flags |= UIFLAG_WANTBUBBLE;
    SetFocusHostOnClick(false);
}

void CComboBoxManager::Event(TEventUI& event) {
    CListBoxUI& list_box = m_owner->GetListBox();
    // A moved selection is only reported as tracking and the popup stays open. The box sends its
    // own selection notification later, once a row is clicked or Enter is pressed.
    if (event.Type == UIEVENT_SELCHANGED) {
        m_owner->Invalidate();
        m_owner->SendNotify(UINOTIFY_POPUPTRACK, event.wParam);
        return;
    }
    const bool enter = event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN;
    if (event.Type == UIEVENT_ITEMCLICKED || enter) {
        // The popup is hidden before the notification goes out, so its receiver finds the box
        // closed. On Enter the list box also gets the key, but only after the selection has been
        // reported.
        m_owner->ClosePopup();
        m_owner->Invalidate();
        m_owner->SendNotify(UINOTIFY_SELCHANGED, static_cast<WPARAM>(list_box.GetCurSel()));
        if (enter) {
            list_box.Event(event);
        }
        return;
    }
    if (event.Type == UIEVENT_KEYDOWN) {
        list_box.Event(event);
    }
}

void CComboBoxManager::Shutdown() {
    m_owner->GetListBox().RemoveAll();
    m_owner->GetListBox().Shutdown();
    m_owner->GetPopup().Destroy();
}

// The manager is declared before the list box because the list box takes it as its parent; it is
// therefore built first and destroyed last.
CComboBoxWnd::CComboBoxWnd(CComboBoxUI* owner) : m_manager(owner), m_list_box(&m_manager), m_owner(owner) {
    m_list_box.Init();
}

CComboBoxWnd::~CComboBoxWnd() {
    Destroy();
}

void CComboBoxWnd::Destroy() {
    if (CPaintManagerUI::GetOpenPopup() == this) {
        CPaintManagerUI::SetOpenPopup(nullptr);
    }
    DeleteWidgetQuietly();
}

const char16_t* CComboBoxWnd::GetWindowClassName() const {
    return u"ComboDownWnd";
}

RECT CComboBoxWnd::OwnerScreenRect() const {
    return ScreenRect(*m_owner);
}

void CComboBoxWnd::Init() {
    const RECT owner = OwnerScreenRect();
    CreateInRect(HostOf(*m_owner), kPopupStyle, WS_EX_TOOLWINDOW,
                 RECT{owner.left, owner.bottom, owner.right, owner.bottom + kFirstPopupHeight});
}

bool CComboBoxWnd::IsOpen() const {
    return PopupShows(*this);
}

void CComboBoxWnd::Show(bool close) {
    if (m_hWnd == nullptr || HidePopup(*this) || close) {
        return;
    }
    // As tall as the first ten items, as wide as the widest one needs.
    int height = 2;
    int widest = 0;
    // Every row is measured, but only the first kMaxShownItems add height: twelve rows of 18 give
    // 2 + 10 * 18 = 182. A wide row further down still widens the popup.
    for (int idx = 0; idx < m_list_box.GetCount(); ++idx) {
        const SIZE size = m_list_box.GetItem(idx)->Measure();
        if (idx < kMaxShownItems) {
            height += size.cy;
        }
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    const RECT owner = OwnerScreenRect();
    int width = owner.right - owner.left;
    // Room for a scroll bar is added even when all rows fit. With a bar of 16 and a widest row of
    // 130, a box 120 wide gets a popup of 148. An empty list keeps the box's width.
    if (widest > 0) {
        width = std::max(width, UiScrollBarWidth() + widest + 2);
    }
    m_hWnd->setGeometry(owner.left, owner.bottom, width, height);
    m_hWnd->show();
    m_manager.UpdateLayout();
    m_list_box.EnsureVisible(m_list_box.GetCurSel());
    CPaintManagerUI::SetOpenPopup(this);
}

// Unlike CComboWnd, this window does not close itself on a button release: its manager closes it
// when an item is reported as clicked.
LRESULT CComboBoxWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        m_manager.AttachWindow(m_hWnd);
        m_manager.AttachRoot(&m_list_box);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_KILLFOCUS:
        Show(/*close=*/true);
        break;
    case WM_UI_CLICKOUTSIDE: {
        const RECT owner = OwnerScreenRect();
        if (!::PtInRect(&owner, POINT{LParamX(lParam), LParamY(lParam)})) {
            Show(/*close=*/true);
        }
        return 0;
    }
    default:
        break;
    }
    LRESULT result = 0;
    if (m_manager.MessageHandler(message, wParam, lParam, result)) {
        return result;
    }
    return message == WM_CLOSE ? 0 : DefWindowProc(message, wParam, lParam);
}

// ---- CComboBoxUI -------------------------------------------------------------------

CComboBoxUI::CComboBoxUI(CControlUI* parent) : CControlUI(parent), m_popup(this) {
}

CComboBoxUI::~CComboBoxUI() {
    m_popup.Destroy();
}

UINT CComboBoxUI::GetControlFlags() const {
    return m_flags | UIFLAG_TABSTOP;
}

void CComboBoxUI::ClosePopup() {
    m_popup.Show(/*close=*/true);
}

bool CComboBoxUI::Activate() {
    if (!CControlUI::Activate()) {
        return false;
    }
    if (m_popup.GetHWND() == nullptr) {
        m_popup.Init();
    }
    m_popup.Show(/*close=*/false);
    SendNotify(UINOTIFY_DROPDOWN);
    Invalidate();
    return true;
}

SIZE CComboBoxUI::EstimateSize(SIZE) {
    // The width of 0 means no wish of its own; a horizontal layout gives such a child a share of
    // the free space.
    return SIZE{0, TextHeight() + 6};
}

void CComboBoxUI::SetPos(const RECT& rect) {
    CControlUI::SetPos(rect);
    // With a scroll bar 16 wide the arrow strip takes the last 12 of the box's width, whatever its
    // height.
    m_arrow = RECT{rect.right - (UiScrollBarWidth() - 4), rect.top, rect.right, rect.bottom};
}

void CComboBoxUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    DrawFrame(*dc, m_pos, kColorBorderDark, UICOLOR_NOFILL, m_state);
    DrawFrame(*dc, m_arrow, kColorBorderDark, UICOLOR_NOFILL, m_state);
    const RECT field{m_pos.left + 1, m_pos.top + 1, m_arrow.left, m_pos.bottom - 1};
    const CListBoxItem* selected = GetListBox().GetItem(GetListBox().GetCurSel());
    if (selected == nullptr) {
        FillThemeRect(*dc, field, kColorBackground);
    } else {
        selected->DrawRow(*dc, field, kColorText, UICOLOR_NOFILL);
    }
    DrawGlyph(*dc, m_arrow, u'7', kColorText80);
}

void CComboBoxUI::Event(TEventUI& event) {
    if (HandleDropButton(*this, m_arrow, event)) {
        return;
    }
    switch (event.Type) {
    case UIEVENT_FOCUS:
        if (event.wParam == 0) {
            ClosePopup();
        }
        break;
    case UIEVENT_KEYDOWN:
        // Keys reach the list only while it shows: a closed box keeps its
        // selection.
        if (m_popup.IsOpen()) {
            // The key goes to the manager and not straight to the list box, because that is where
            // Enter becomes a selection notification. The ClosePopup below then finds the popup
            // already hidden and does nothing.
            m_popup.GetManager().Event(event);
        }
        switch (static_cast<int>(event.chKey)) {
        case VK_RETURN:
        case VK_ESCAPE:
            ClosePopup();
            return;
        case VK_F4:
            Activate();
            return;
        default:
            return;
        }
    case UIEVENT_SCROLLWHEEL:
        if (m_popup.IsOpen()) {
            GetListBox().Event(event);
        }
        return;
    default:
        break;
    }
    CControlUI::Event(event);
}

void CComboBoxUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    GetListBox().SetAttribute(name, value);
    CControlUI::SetAttribute(name, value);
}

void CComboBoxUI::Shutdown() {
    m_popup.GetManager().Shutdown();
}
