/*
 * Builds a list from a header of column items and a scrolling body of rows. CListUI asks a control
 * for its interfaces to decide whether it is a header, a column or a row, and passes it to the
 * header or the body; Init must run first, as it creates both. Layout records the column
 * rectangles in the shared m_info, horizontal scrolling shifts them, and text rows read them when
 * they draw. Selection is kept twice, as m_cursel in the list and as a flag in the row, and
 * SelectItem and Select call each other to keep the two in step. Inserting, moving or removing
 * rows therefore has to renumber the rows and correct m_cursel.
 */
#include "dui/list.h"

#include <QPainter>

#include <algorithm>

#include "dui/paint_manager.h"
#include "dui/scroll_bar.h"
#include "dui/ui_render.h"
#include "foundation/gui/ui_resources.h"
#include "platform/core/virtual_keys.h"

namespace {

// Theme colour indexes, as taken by FillThemeRect, ThemePenByIndex and DrawPrettyText.
constexpr int kColorBackground = 0;
constexpr int kColorText = 1;
constexpr int kColorItemSelectBack = 37;
constexpr int kColorItemSelectText = 38;
constexpr int kColorGrayText = 39;
constexpr int kColorHotBack = 44;

int TextHeight() {
    return UiTextMetricsByIndex(kUiFontMessage).tmHeight;
}

// The cast from void* is valid because CListElementUI::GetInterface converts to IListItemUI*
// before it returns. A null control or one that is no list item gives null.
IListItemUI* AsListItem(CControlUI* control) {
    return control != nullptr ? static_cast<IListItemUI*>(control->GetInterface(u"ListItem")) : nullptr;
}

} // namespace

// ---- Header -----------------------------------------------------------------

CListHeaderUI::CListHeaderUI(CControlUI* parent) : CHorizontalLayoutUI(parent) {
}

void* CListHeaderUI::GetInterface(std::u16string_view name) {
    if (name == u"ListHeader") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(name);
}

SIZE CListHeaderUI::EstimateSize(SIZE) {
    return SIZE{0, TextHeight() + 6};
}

void CListHeaderUI::DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) {
    RECT common;
    if (!::IntersectRect(&common, &paint, &m_pos)) {
        return;
    }
    // A measuring pass has no painter, yet the children below are still visited with the null one.
    if (dc != nullptr) {
        DrawFrame(*dc, m_pos, kColorText, kColorBackground, 0);
    }
    for (CControlUI* child : m_items) {
        if (child->IsVisible() && ::IntersectRect(&common, &paint, &child->GetPos())) {
            child->DoPaint(dc, manager, paint);
        }
    }
}

CListHeaderItemUI::CListHeaderItemUI(CControlUI* parent) : CControlUI(parent) {
}

UINT CListHeaderItemUI::GetControlFlags() const {
    return m_flags | UIFLAG_SETCURSOR;
}

void* CListHeaderItemUI::GetInterface(std::u16string_view name) {
    if (name == u"ListHeaderItem") {
        return this;
    }
    return CControlUI::GetInterface(name);
}

SIZE CListHeaderItemUI::EstimateSize(SIZE) {
    // The width is the one a drag leaves in m_fixed_width, so a resized column keeps its size at
    // the next layout.
    return SIZE{m_fixed_width, TextHeight() + 14};
}

// The grip is the last 4 pixels of the item: with a right edge of 100, PtInRect accepts x from 96
// to 99, since it leaves out the right edge.
RECT CListHeaderItemUI::GetThumbRect() const {
    return RECT{m_pos.right - 4, m_pos.top, m_pos.right, m_pos.bottom - 3};
}

void CListHeaderItemUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    RECT text{m_pos.left + 6, m_pos.top, m_pos.right, m_pos.bottom - 1};
    DrawPrettyText(dc, text, m_text.GetString(), kColorText, DT_SINGLELINE | DT_VCENTER, nullptr, nullptr, nullptr);
    const RECT grip = GetThumbRect();
    // An item from 0 to 30 has its grip end at 27, so the two lines start at 4 and are 26 - 4 = 22
    // long. An item 8 high gives 0 and no lines.
    const int length = (grip.bottom - 1) - (grip.top + 4);
    if (length > 0) {
        dc->fillRect(QRect(m_pos.right - 2, grip.top + 4, 1, length), ThemePenByIndex(kColorGrayText).color());
        dc->fillRect(QRect(m_pos.right - 1, grip.top + 4, 1, length), ThemePenByIndex(kColorText).color());
    }
}

void CListHeaderItemUI::Event(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            const RECT grip = GetThumbRect();
            if (::PtInRect(&grip, event.ptMouse)) {
                // A nonzero m_sizing marks a running drag for the move and button-up cases below.
                m_sizing = UISTATE_CAPTURED;
                m_last_drag = event.ptMouse;
                SendNotify(UINOTIFY_HEADERSIZESTART);
            } else {
                SendNotify(UINOTIFY_HEADERCLICK);
            }
        }
        break;
    case UIEVENT_MOUSEMOVE:
        if (m_sizing != 0) {
            // The edge follows the distance since the last accepted move: right edge 100, last x
            // 98 and mouse x 108 give 110. A move that would make the column too narrow is ignored
            // and leaves m_last_drag alone, so the edge waits until the pointer has come back far
            // enough.
            const int right = m_pos.right + (event.ptMouse.x - m_last_drag.x);
            if (right - m_pos.left >= kMinDragWidth) {
                m_pos.right = right;
                m_fixed_width = right - m_pos.left;
                m_last_drag = event.ptMouse;
                // During the drag this item alone changes its rectangle; the parent is repainted,
                // and the full layout waits for the button to go up.
                if (m_parent != nullptr) {
                    m_parent->Invalidate();
                }
            }
        }
        break;
    case UIEVENT_BUTTONUP:
        if (m_sizing != 0) {
            // The drag is over before the notification goes out, so a handler that sends further
            // mouse events here does not resize the column again.
            m_sizing = 0;
            SendNotify(UINOTIFY_HEADERSIZEEND);
            CPaintManagerUI* manager = GetManager();
            if (manager != nullptr && manager->GetPaintWindow() != nullptr) {
                manager->UpdateLayout();
            }
        }
        break;
    case UIEVENT_SETCURSOR: {
        const RECT grip = GetThumbRect();
        // Returning here keeps the base class from handling the event after the resize cursor has
        // been set.
        if (IsEnabled() && ::PtInRect(&grip, event.ptMouse)) {
            if (CPaintManagerUI* manager = GetManager()) {
                manager->SetCursorShape(Qt::SizeHorCursor);
            }
            return;
        }
        break;
    }
    default:
        break;
    }
    CControlUI::Event(event);
}

// ---- Body ---------------------------------------------------------------------

CListBodyUI::CListBodyUI(CControlUI* parent, CListUI* owner) : CVerticalLayoutUI(parent), m_owner(owner) {
}

// Goes straight to CControlUI, past the event handling of the layout base classes. Keys and the
// wheel are turned into body scrolling by CListUI::Event.
void CListBodyUI::Event(TEventUI& event) {
    CControlUI::Event(event);
}

int CListBodyUI::RowWidth(int content_width) {
    CListHeaderUI* header = m_owner != nullptr ? m_owner->GetHeader() : nullptr;
    if (header == nullptr || header->GetCount() == 0) {
        return content_width;
    }
    return std::max(content_width, std::max(0, static_cast<int>(header->EstimateSize(SIZE{0, 0}).cx)));
}

void CListBodyUI::SetPos(const RECT& rect) {
    CVerticalLayoutUI::SetPos(rect);
    if (m_horizontal_bar == nullptr) {
        return;
    }
    // Read after the base class has laid out the body, so the width belongs to the new rectangle.
    const RECT content = GetContentRect();
    const int content_width = content.right - content.left;
    const int row_width = RowWidth(content_width);
    if (row_width > content_width) {
        const bool was_hidden = !m_horizontal_bar->IsVisible();
        m_horizontal_bar->SetVisible(true);
        m_horizontal_bar->SetScrollRange(row_width - content_width);
        // A bar that was already visible keeps its position through a new layout; one that has
        // just appeared starts at the left.
        if (was_hidden) {
            m_horizontal_bar->SetScrollPos(0);
        }
    } else if (m_horizontal_bar->IsVisible()) {
        m_horizontal_bar->SetVisible(false);
        // Range and position go back to 0 with the bar, so no old horizontal offset is left in it.
        m_horizontal_bar->SetScrollRange(0);
        m_horizontal_bar->SetScrollPos(0);
    }
}

void CListBodyUI::SetScrollPos(SIZE pos) {
    // The distance is measured on the bar before and after the base call instead of being taken
    // from the request, so the header moves by what the bar really did. A hidden bar counts as 0.
    const int before_x = IsBarShown(m_horizontal_bar) ? m_horizontal_bar->GetScrollPos() : 0;
    CVerticalLayoutUI::SetScrollPos(pos);
    const int dx = (IsBarShown(m_horizontal_bar) ? m_horizontal_bar->GetScrollPos() : 0) - before_x;
    CListHeaderUI* header = m_owner != nullptr ? m_owner->GetHeader() : nullptr;
    if (dx == 0 || header == nullptr) {
        return;
    }
    TListInfoUI* info = m_owner->GetListInfo();
    int column = 0;
    // Hidden items take no slot: with the second of three hidden, rcColumn[0] holds the first and
    // rcColumn[1] the third. The limit keeps the writes within UILIST_MAX_COLUMNS.
    for (int idx = 0; idx < header->GetCount() && column < UILIST_MAX_COLUMNS; ++idx) {
        CControlUI* item = header->GetItemAt(idx);
        if (!item->IsVisible()) {
            continue;
        }
        // Scrolling right by 30 moves the header items 30 to the left, and the stored rectangles
        // follow at once, without a new layout.
        item->Move(-dx, 0);
        info->rcColumn[column++] = item->GetPos();
    }
    header->Invalidate();
}

// ---- List -----------------------------------------------------------------------

CListUI::CListUI(CControlUI* parent) : CVerticalLayoutUI(parent) {
}

UINT CListUI::GetControlFlags() const {
    return m_flags | UIFLAG_TABSTOP;
}

// Each interface is converted to its own base type before it becomes void*, because the base parts
// of one object can lie at different addresses. Callers must cast back to that same type.
void* CListUI::GetInterface(std::u16string_view name) {
    if (name == u"List") {
        return static_cast<IListUI*>(this);
    }
    if (name == u"ListOwner") {
        return static_cast<IListOwnerUI*>(this);
    }
    return CVerticalLayoutUI::GetInterface(name);
}

CContainerUI* CListUI::GetList() const {
    return m_body;
}

// Until this has run there is no body, and adding a row returns false.
void CListUI::Init() {
    m_body = new CListBodyUI(this, this);
    m_body->SetName(u"ListBody");
    m_body->EnableScrollBar(/*vertical=*/true, /*horizontal=*/false);
    auto* header = new CListHeaderUI(this);
    header->SetName(u"ListHeader");
    // The header takes the list's own Add, which stores it in m_header and puts it in front. The
    // body must use CContainerUI::Add instead: the list's Add would take it for a row and add it
    // to itself.
    Add(header);
    CContainerUI::Add(m_body);
}

void CListUI::Shutdown() {
    CContainerUI::Shutdown();
    // The members are cleared before the release, so a call that comes back to the list meanwhile
    // finds neither the body nor the header through them.
    CControlUI* body = m_body;
    CControlUI* header = m_header;
    m_body = nullptr;
    m_header = nullptr;
    m_items.clear();
    ReleaseControl(body);
    ReleaseControl(header);
}

// Whatever is neither a header nor a header item counts as an element, even when it has no
// ListItem interface; such a control is placed in the body but gets no index or owner.
CListUI::EKind CListUI::KindOf(CControlUI* control) {
    if (control->GetInterface(u"ListHeader") != nullptr) {
        return EKind::Header;
    }
    if (control->GetInterface(u"ListHeaderItem") != nullptr) {
        return EKind::HeaderItem;
    }
    return EKind::Element;
}

// Has to follow changes to the header's items. No header means 0 columns, and the cap keeps
// nColumns within UILIST_MAX_COLUMNS.
void CListUI::UpdateColumns() {
    m_info.nColumns = m_header != nullptr ? std::min(m_header->GetCount(), UILIST_MAX_COLUMNS) : 0;
}

// Both ends are included and cut to the existing rows: with 5 rows, from 3 to 9 renumbers rows 3
// and 4.
void CListUI::Reindex(int from, int to) {
    if (m_body == nullptr) {
        return;
    }
    const int last = std::min(to, m_body->GetCount() - 1);
    for (int idx = std::max(from, 0); idx <= last; ++idx) {
        if (IListItemUI* item = AsListItem(m_body->GetItemAt(idx))) {
            item->SetIndex(idx);
        }
    }
}

bool CListUI::Add(CControlUI* control) {
    if (control == nullptr) {
        return false;
    }
    switch (KindOf(control)) {
    case EKind::Header: {
        auto* header = static_cast<CListHeaderUI*>(control->GetInterface(u"ListHeader"));
        // An empty header, such as the one Init makes, gives way to the new one. A header that
        // already has columns stays in m_header.
        if (header != m_header && (m_header == nullptr || m_header->GetCount() == 0)) {
            if (m_header != nullptr) {
                CContainerUI::Remove(m_header);
            }
            m_header = header;
        }
        UpdateColumns();
        return CContainerUI::AddAt(control, 0);
    }
    case EKind::HeaderItem: {
        if (m_header == nullptr) {
            return false;
        }
        const bool added = m_header->Add(control);
        UpdateColumns();
        return added;
    }
    case EKind::Element:
        break;
    }
    if (m_body == nullptr) {
        return false;
    }
    if (IListItemUI* item = AsListItem(control)) {
        item->SetOwner(this);
        // The count before the add is the index the row is about to take: with 3 rows present it
        // gets 3.
        item->SetIndex(m_body->GetCount());
    }
    return m_body->Add(control);
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (control == nullptr) {
        return false;
    }
    switch (KindOf(control)) {
    case EKind::Header:
        // The index is not used for a header, because Add puts it at the front of the list's own
        // children.
        return Add(control);
    case EKind::HeaderItem: {
        if (m_header == nullptr) {
            return false;
        }
        const bool added = m_header->AddAt(control, index);
        UpdateColumns();
        return added;
    }
    case EKind::Element:
        break;
    }
    if (m_body == nullptr || !m_body->AddAt(control, index)) {
        return false;
    }
    if (IListItemUI* item = AsListItem(control)) {
        item->SetOwner(this);
        item->SetIndex(index);
    }
    // The rows behind the new one have each moved down by one place.
    Reindex(index + 1, m_body->GetCount() - 1);
    // Keeps the same row selected: with row 2 selected, an insert at 1 makes it 3, while an insert
    // at 3 leaves it at 2. With no selection, -1 stays below a valid index.
    if (m_cursel >= index) {
        ++m_cursel;
    }
    return true;
}

bool CListUI::Remove(CControlUI* control) {
    if (control == nullptr) {
        return false;
    }
    switch (KindOf(control)) {
    case EKind::Header:
        if (control == m_header) {
            m_header = nullptr;
        }
        return CContainerUI::Remove(control);
    case EKind::HeaderItem: {
        if (m_header == nullptr) {
            return false;
        }
        const bool removed = m_header->Remove(control);
        UpdateColumns();
        return removed;
    }
    case EKind::Element:
        break;
    }
    if (m_body == nullptr) {
        return false;
    }
    const int index = m_body->GetItemIndex(control);
    if (index < 0 || !m_body->RemoveAt(index)) {
        return false;
    }
    // The row that moved into the gap is the first to need a new number.
    Reindex(index, m_body->GetCount() - 1);
    if (index == m_cursel) {
        // The element that took the index, or the nearest selectable one
        // before it, or the first selectable one of the list.
        m_cursel = -1;
        // Clearing m_cursel first matters: if row 1 is removed and its successor is to be
        // selected, the index is 1 again, and SelectItem would return at once as if nothing had
        // changed.
        SelectItem(m_body->FindSelectable(index, /*forward=*/false));
    } else if (index < m_cursel) {
        // A row above the selected one has gone, so a selection at 4 becomes 3.
        --m_cursel;
    }
    return true;
}

// Goes through Remove so that renumbering and the selection are handled in one place; an index
// without a row gives false.
bool CListUI::RemoveAt(int index) {
    CControlUI* element = m_body != nullptr ? m_body->GetItemAt(index) : nullptr;
    return element != nullptr && Remove(element);
}

// Empties the body and keeps the header. The selection is dropped directly, without a notification
// from here.
bool CListUI::RemoveAll() {
    m_cursel = -1;
    if (m_body != nullptr) {
        m_body->RemoveAll();
    }
    return true;
}

// Indexes here count the rows of the body, not the list's own children, which are the header and
// the body.
CControlUI* CListUI::GetItemAt(int index) const {
    return m_body != nullptr ? m_body->GetItemAt(index) : nullptr;
}

int CListUI::GetCount() const {
    return m_body != nullptr ? m_body->GetCount() : 0;
}

int CListUI::GetItemIndex(CControlUI* control) const {
    if (control == nullptr) {
        return -1;
    }
    switch (KindOf(control)) {
    case EKind::Header:
        // A header's index is its place among the list's own children; the other two kinds are
        // counted within the header or the body.
        return ChildIndex(control);
    case EKind::HeaderItem:
        return m_header != nullptr ? m_header->GetItemIndex(control) : -1;
    case EKind::Element:
        break;
    }
    return m_body != nullptr ? m_body->GetItemIndex(control) : -1;
}

bool CListUI::SetItemIndex(CControlUI* control, int index) {
    if (control == nullptr) {
        return false;
    }
    switch (KindOf(control)) {
    case EKind::Header:
        return CContainerUI::SetItemIndex(control, index);
    case EKind::HeaderItem:
        return m_header != nullptr && m_header->SetItemIndex(control, index);
    case EKind::Element:
        break;
    }
    if (m_body == nullptr) {
        return false;
    }
    const int old_index = m_body->GetItemIndex(control);
    if (old_index < 0) {
        return false;
    }
    if (old_index == index) {
        return true;
    }
    // The selected row is remembered by pointer, since its index may change. With rows A, B, C, D
    // and B selected, moving A to the end gives B, C, D, A, and the lookup below turns m_cursel
    // from 1 to 0.
    CControlUI* selected = m_body->GetItemAt(m_cursel);
    if (!m_body->SetItemIndex(control, index)) {
        return false;
    }
    // Only rows between the old and the new place have shifted, in whichever direction the row
    // moved.
    Reindex(std::min(old_index, index), std::max(old_index, index));
    m_cursel = selected != nullptr ? m_body->GetItemIndex(selected) : -1;
    return true;
}

// Drops the old selection first, then tries the new row. A negative index therefore just clears
// the selection, and a row that is hidden, disabled or no list item leaves the list with none;
// both return false.
bool CListUI::SelectItem(int index) {
    if (index == m_cursel) {
        return true;
    }
    if (m_cursel >= 0) {
        if (IListItemUI* item = AsListItem(GetItemAt(m_cursel))) {
            item->Select(false);
        }
        m_cursel = -1;
    }
    if (index < 0) {
        return false;
    }
    CControlUI* element = GetItemAt(index);
    IListItemUI* item = AsListItem(element);
    if (element == nullptr || item == nullptr || !element->IsVisible() || !element->IsEnabled()) {
        return false;
    }
    // Set before Select, because a row that becomes selected calls SelectItem again with its own
    // index. That inner call then returns at the first test; otherwise the notifications would go
    // out twice.
    m_cursel = index;
    if (!item->Select(true)) {
        m_cursel = -1;
        return false;
    }
    // Must come after m_cursel is set, since EnsureVisible does nothing while there is no
    // selection.
    EnsureVisible(index);
    if (CPaintManagerUI* manager = GetManager()) {
        // Two notifications go out: this one names the row as sender, the next comes from the list
        // and carries the index.
        manager->SendNotify(element, UINOTIFY_ITEMSELECT, 0);
    }
    SendNotify(UINOTIFY_SELCHANGED, static_cast<WPARAM>(index));
    return true;
}

void CListUI::EnsureVisible(int index) {
    if (m_cursel < 0 || m_body == nullptr) {
        return;
    }
    CControlUI* element = GetItemAt(index);
    if (element == nullptr) {
        return;
    }
    RECT visible = m_body->GetPos();
    if (CScrollBarUI* bar = m_body->GetHorizontalScrollBar(); bar != nullptr && bar->IsVisible()) {
        // A visible horizontal bar covers the bottom of the body, so a row behind it does not
        // count as visible.
        visible.bottom -= bar->GetFixedHeight();
    }
    const RECT& pos = element->GetPos();
    // Scrolls just far enough: with a visible area of 0 to 200, a row from 190 to 215 scrolls by
    // 15, and a row whose top is at -20 scrolls by -20.
    if (pos.bottom > visible.bottom) {
        Scroll(pos.bottom - visible.bottom);
    } else if (pos.top < visible.top) {
        Scroll(pos.top - visible.top);
    }
}

void CListUI::Scroll(int dy) {
    if (dy == 0 || m_body == nullptr) {
        return;
    }
    SIZE pos = m_body->GetScrollPos();
    pos.cy += dy;
    m_body->SetScrollPos(pos);
}

void CListUI::Event(TEventUI& event) {
    // The keys listed here end in this method even when they change nothing, for example Return
    // without a selection.
    if (event.Type == UIEVENT_KEYDOWN && m_body != nullptr) {
        switch (static_cast<int>(event.chKey)) {
        case VK_RETURN:
            if (m_cursel >= 0) {
                GetItemAt(m_cursel)->Activate();
            }
            return;
        case VK_PRIOR:
            m_body->PageUp();
            return;
        case VK_NEXT:
            m_body->PageDown();
            return;
        case VK_END:
            SelectItem(m_body->FindSelectable(GetCount() - 1, /*forward=*/true));
            return;
        case VK_HOME:
            SelectItem(m_body->FindSelectable(0, /*forward=*/false));
            return;
        case VK_UP:
            // The search starts beside the selected row, so with row 3 selected Up begins at 2 and
            // Down at 4. Without a selection Down begins at row 0, because m_cursel is -1.
            SelectItem(m_body->FindSelectable(m_cursel - 1, /*forward=*/false));
            return;
        case VK_DOWN:
            SelectItem(m_body->FindSelectable(m_cursel + 1, /*forward=*/true));
            return;
        default:
            break;
        }
    }
    if (event.Type == UIEVENT_SCROLLWHEEL && m_body != nullptr) {
        // A wParam of 0 scrolls one line up, other values one line down.
        event.wParam == 0 ? m_body->LineUp() : m_body->LineDown();
        return;
    }
    CVerticalLayoutUI::Event(event);
}

void CListUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"header") {
        if (m_header != nullptr) {
            // The exact word "hidden" hides the header; other values show it.
            m_header->SetVisible(value.compare(u"hidden") != 0);
        }
        return;
    }
    CVerticalLayoutUI::SetAttribute(name, value);
}

void CListUI::SetPos(const RECT& rect) {
    UpdateColumns();
    if (m_header != nullptr) {
        // Gives the header its horizontal extent before the base class lays out the list: a list
        // from 10 to 310 with insets of 5 gives 15 to 305. The height stays 0 at this step.
        m_header->SetPos(RECT{rect.left + m_inset.left, 0, rect.right - m_inset.right, 0});
    }
    CVerticalLayoutUI::SetPos(rect);
    UpdateColumns();
    if (m_header == nullptr) {
        return;
    }
    // The body's SetScrollPos moves the items only by later changes, so after a layout the present
    // offset has to be applied here once.
    const int scrolled = m_body != nullptr ? m_body->GetScrollPos().cx : 0;
    int column = 0;
    for (int idx = 0; idx < m_header->GetCount() && column < m_info.nColumns; ++idx) {
        CControlUI* item = m_header->GetItemAt(idx);
        if (!item->IsVisible()) {
            continue;
        }
        if (scrolled > 0) {
            item->Move(-scrolled, 0);
        }
        // Text rows take their cell edges from these rectangles, which is why they are stored
        // after the move. As in SetScrollPos, hidden items take no slot.
        m_info.rcColumn[column++] = item->GetPos();
    }
}

// ---- Elements -----------------------------------------------------------------------

CListElementUI::CListElementUI(CControlUI* parent) : CControlUI(parent) {
}

UINT CListElementUI::GetControlFlags() const {
    return m_flags | UIFLAG_LISTITEM;
}

void* CListElementUI::GetInterface(std::u16string_view name) {
    if (name == u"ListItem") {
        return static_cast<IListItemUI*>(this);
    }
    return CControlUI::GetInterface(name);
}

// Asks for the interface by name, so a control that is no list owner leaves m_owner null, and the
// row then changes its selection without telling anyone.
void CListElementUI::SetOwner(CControlUI* owner) {
    m_owner = owner != nullptr ? static_cast<IListOwnerUI*>(owner->GetInterface(u"ListOwner")) : nullptr;
}

bool CListElementUI::Activate() {
    // The base class refuses a hidden or disabled row, and then no notification is sent.
    if (!CControlUI::Activate()) {
        return false;
    }
    SendNotify(UINOTIFY_ITEMACTIVATE);
    return true;
}

bool CListElementUI::Select(bool select) {
    if (!IsEnabled()) {
        return false;
    }
    // This test ends the mutual calls with CListUI::SelectItem: a row that a click has already
    // marked answers true when the list selects it in turn.
    if (select == m_selected) {
        return true;
    }
    // The flag must change before the owner is called, since the owner calls Select(true) on this
    // row again. Unselecting does not call the owner, which clears m_cursel itself.
    m_selected = select;
    if (select && m_owner != nullptr) {
        m_owner->SelectItem(m_index);
    }
    Invalidate();
    return true;
}

void CListElementUI::Event(TEventUI& event) {
    const bool enter = event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN;
    if ((event.Type == UIEVENT_DBLCLICK || enter) && IsEnabled()) {
        Activate();
        Invalidate();
        return;
    }
    CControlUI::Event(event);
}

void CListElementUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"selected") {
        Select(true);
        return;
    }
    CControlUI::SetAttribute(name, value);
}

CListLabelElementUI::CListLabelElementUI(CControlUI* parent) : CListElementUI(parent) {
}

void* CListLabelElementUI::GetInterface(std::u16string_view name) {
    if (name == u"ListLabelElementUI") {
        return this;
    }
    return CListElementUI::GetInterface(name);
}

SIZE CListLabelElementUI::EstimateSize(SIZE) {
    return SIZE{m_fixed_width, TextHeight() + 8};
}

void CListLabelElementUI::DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT&) {
    // Flags of 0 mean the row is drawn in its normal place, with its own selected and hover looks.
    DrawItem(dc, manager, m_pos, 0);
}

void CListLabelElementUI::Event(TEventUI& event) {
    // A press on an enabled row ends here; the hover changes below also go on to the base class.
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
        Select(true);
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_MOUSEENTER) {
        m_hot |= UISTATE_HOT;
        Invalidate();
    } else if (event.Type == UIEVENT_MOUSELEAVE) {
        m_hot &= ~UISTATE_HOT;
        Invalidate();
    }
    CListElementUI::Event(event);
}

void CListLabelElementUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"align") {
        // The value is searched for the words, so it may contain other text as well.
        if (value.find(u"center") != std::u16string_view::npos) {
            m_text_style |= DT_CENTER;
        }
        if (value.find(u"right") != std::u16string_view::npos) {
            m_text_style |= DT_RIGHT;
        }
        return;
    }
    CListElementUI::SetAttribute(name, value);
}

void CListLabelElementUI::DrawItem(QPainter* dc, CPaintManagerUI*, const RECT& item, UINT flags) {
    if (dc == nullptr) {
        return;
    }
    // The first match decides: disabled, then the caller's hot and field flags, then selected,
    // then the row's own hover. If none applies, nothing is filled and the background shows
    // through.
    int fill = UICOLOR_NOFILL;
    if (!IsEnabled()) {
        fill = kColorBackground;
    } else if ((flags & UIDRAWITEM_HOT) != 0) {
        fill = kColorHotBack;
    } else if ((flags & UIDRAWITEM_FIELD) != 0) {
        fill = kColorBackground;
    } else if (m_selected) {
        fill = kColorItemSelectBack;
    } else if ((m_hot & UISTATE_HOT) != 0) {
        fill = kColorHotBack;
    }
    if (fill != UICOLOR_NOFILL) {
        FillThemeRect(*dc, item, fill);
    }
    int color = kColorText;
    if (!IsEnabled()) {
        // Under the hot or field flag the selected fill is not used, so the selected text colour
        // is left out too.
        color = kColorGrayText;
    } else if (m_selected && flags == 0) {
        color = kColorItemSelectText;
    }
    RECT text{item.left + 4, item.top, item.right - 4, item.bottom};
    DrawPrettyText(dc, text, m_text.GetString(), color, m_text_style | DT_SINGLELINE, nullptr, nullptr, nullptr);
}

CListTextElementUI::CListTextElementUI(CControlUI* parent) : CListLabelElementUI(parent) {
}

UINT CListTextElementUI::GetControlFlags() const {
    // The cursor flag depends on the links found by the last DrawItem, so it can change from one
    // paint to the next.
    return m_link_count > 0 ? UIFLAG_LISTITEM | UIFLAG_SETCURSOR : UIFLAG_LISTITEM;
}

void* CListTextElementUI::GetInterface(std::u16string_view name) {
    if (name == u"ListTextElementUI") {
        return this;
    }
    return CListLabelElementUI::GetInterface(name);
}

// Keeps two views of the same list: the base class stores the one used for selecting, and m_list
// gives the columns, colours and text callback.
void CListTextElementUI::SetOwner(CControlUI* owner) {
    CListLabelElementUI::SetOwner(owner);
    m_list = owner != nullptr ? static_cast<IListUI*>(owner->GetInterface(u"List")) : nullptr;
}

SIZE CListTextElementUI::EstimateSize(SIZE) {
    if (m_list == nullptr) {
        return SIZE{0, 0};
    }
    // A height of 0 means not measured yet. The measuring pass draws nothing, as it has no
    // painter, and its result is kept; a text height of 16 gives rows of 25.
    if (m_text_height == 0) {
        RECT measured{0, 0, 9999, 9999};
        DrawPrettyText(nullptr, measured, u"XXX", kColorText, DT_CALCRECT, nullptr, nullptr, nullptr);
        m_text_height = measured.bottom - measured.top;
    }
    return SIZE{m_fixed_width, m_text_height + 9};
}

void CListTextElementUI::DrawItem(QPainter* dc, CPaintManagerUI* manager, const RECT& item, UINT) {
    if (dc == nullptr || m_list == nullptr || m_list->GetTextCallback() == nullptr) {
        return;
    }
    const TListInfoUI* info = m_list->GetListInfo();
    int text_color = info->Text;
    int back_color = info->Background;
    // Later tests override earlier ones, so disabled wins over selected and selected over hot.
    if ((m_hot & UISTATE_HOT) != 0) {
        text_color = info->HotText;
        back_color = info->HotBackground;
    }
    if (m_selected) {
        text_color = info->SelText;
        back_color = info->SelBackground;
    }
    if (!IsEnabled()) {
        text_color = kColorGrayText;
        back_color = kColorBackground;
    }
    if (back_color != UICOLOR_NOFILL) {
        FillThemeRect(*dc, m_pos, back_color);
    }
    POINT mouse = manager != nullptr ? manager->GetLastMousePos() : POINT{-1, -1};
    int found = 0;
    for (int column = 0; column < info->nColumns; ++column) {
        const RECT& col = info->rcColumn[column];
        // The column gives the sides and the row gives top and bottom: a column from 100 to 180
        // leaves text from 104 to 176. The bottom pixel is kept free for the line drawn at the
        // end.
        RECT cell{col.left + 4, item.top, col.right - 4, item.bottom - 1};
        const CString text = m_list->GetTextCallback()->GetItemText(this, m_index, column);
        // Goes in as the room in m_links and comes back as the number of links found. Once a cell
        // has had links, later cells pass null, so its rectangles are not overwritten.
        int links = found == 0 ? kMaxLinks : 0;
        DrawPrettyText(dc, cell, text.GetString(), text_color, m_text_style | DT_SINGLELINE,
                       found == 0 ? m_links : nullptr, found == 0 ? &links : nullptr, &mouse);
        if (found == 0 && links > 0) {
            found = links;
        }
    }
    // Event and GetControlFlags rely on this count, and it must match the rectangles just stored
    // in m_links.
    m_link_count = found;
    dc->fillRect(QRect(m_pos.left, m_pos.bottom - 1, m_pos.right - m_pos.left, 1), ThemePenByIndex(0).color());
}

void CListTextElementUI::Event(TEventUI& event) {
    if (event.Type == UIEVENT_SETCURSOR) {
        for (int idx = 0; idx < m_link_count; ++idx) {
            // The rectangles are those of the last paint; a pointer outside them falls through to
            // the normal handling.
            if (::PtInRect(&m_links[idx], event.ptMouse)) {
                if (CPaintManagerUI* manager = GetManager()) {
                    manager->SetCursorShape(Qt::PointingHandCursor);
                }
                return;
            }
        }
    }
    if ((event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_MOUSELEAVE) && m_link_count > 0) {
        // DrawItem passes the mouse position to DrawPrettyText, so a row with links is painted
        // again when the pointer moves or leaves.
        Invalidate();
    }
    CListLabelElementUI::Event(event);
}
