/*
 * Holds a list of child controls and lays out, scrolls, paints and searches them. SetPos is the
 * layout step: the plain container gives its inner area to the first child, while the two layouts
 * total the estimated sizes in one pass and place the children in a second. Both layouts end in
 * UpdateScrollBars, which can show or hide the vertical bar and run SetPos again. Scrolling shifts
 * the children's rectangles themselves, so a new layout starts from the current scroll position.
 * The scroll bars are owned here but kept outside the child list.
 */
#include "dui/container.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "dui/paint_manager.h"
#include "dui/scroll_bar.h"
#include "platform/core/virtual_keys.h"

namespace {

// A line scrolls this far on both axes, whatever the bar's own line size.
constexpr int kScrollLine = 8;

// The right and bottom of a RECT lie just outside its area, while this QRect constructor takes a
// width and a height, so plain differences are right.
QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Rectangles that merely touch at an edge do not meet, nor does an empty one. The common part is
// needed by the call and then dropped.
bool Meets(const RECT& a, const RECT& b) {
    RECT common;
    return ::IntersectRect(&common, &a, &b);
}

} // namespace

CContainerUI::CContainerUI(CControlUI* parent) : CControlUI(parent) {
}

// Children are deleted through ReleaseControl, which shuts the container
// down first; the destructor only lets go of the list.
CContainerUI::~CContainerUI() = default;

void* CContainerUI::GetInterface(std::u16string_view name) {
    if (name == u"Container") {
        // The cast picks the interface's part of the object, since the caller gets a void pointer
        // and turns it back into that interface.
        return static_cast<IContainerUI*>(this);
    }
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_items.size())) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetCount() const {
    return static_cast<int>(m_items.size());
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    return ChildIndex(control);
}

// The index is the place the control has afterwards: moving A to 2 in A B C D first leaves B C D
// and then gives B C A D. The range check uses the old count, so the insert stays within the
// shortened list.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
    const int current = ChildIndex(control);
    if (current < 0 || index < 0 || index >= static_cast<int>(m_items.size())) {
        return false;
    }
    m_items.erase(m_items.begin() + current);
    m_items.insert(m_items.begin() + index, control);
    CPaintManagerUI* manager = GetManager();
    // The new order is laid out at once when there is a window, where adding and removing only
    // request a layout.
    if (manager != nullptr && manager->GetPaintWindow() != nullptr) {
        manager->UpdateLayout();
    }
    return true;
}

bool CContainerUI::Add(CControlUI* control) {
    if (control == nullptr) {
        return false;
    }
    control->SetParent(this);
    RequestLayout();
    m_items.push_back(control);
    return true;
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // An index equal to the count is allowed and appends.
    if (control == nullptr || index < 0 || index > static_cast<int>(m_items.size())) {
        return false;
    }
    control->SetParent(this);
    if (IsVisible()) {
        RequestLayout();
    }
    m_items.insert(m_items.begin() + index, control);
    return true;
}

bool CContainerUI::Remove(CControlUI* control) {
    const int index = ChildIndex(control);
    if (index < 0) {
        return false;
    }
    // The control leaves the list before it is released, so the list does not hold a deleted child
    // at any moment. With auto-destroy off the caller keeps the control.
    m_items.erase(m_items.begin() + index);
    if (m_auto_destroy) {
        ReleaseControl(control);
    }
    RequestLayout();
    return true;
}

bool CContainerUI::RemoveAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_items.size())) {
        return false;
    }
    // The qualified name bypasses an override of Remove in a derived class.
    return CContainerUI::Remove(m_items[static_cast<size_t>(index)]);
}

int CContainerUI::ChildIndex(CControlUI* control) const {
    const auto found = std::find(m_items.begin(), m_items.end(), control);
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

bool CContainerUI::RemoveAll() {
    if (m_items.empty()) {
        return true;
    }
    // With auto-destroy off the children stay listed (their owner keeps
    // them); only a new layout is asked for.
    if (m_auto_destroy) {
        while (!m_items.empty()) {
            // Each child is taken out before its release, so code running during the release does
            // not meet it in the list. Testing for emptiness on each turn also copes with a list
            // that changes meanwhile.
            CControlUI* first = m_items.front();
            m_items.erase(m_items.begin());
            ReleaseControl(first);
        }
    }
    RequestLayout();
    return true;
}

void CContainerUI::SetAutoDestroy(bool auto_destroy) {
    m_auto_destroy = auto_destroy;
}

void CContainerUI::Shutdown() {
    RemoveAll();
    ReleaseControl(m_vertical_bar);
    // Cleared so that later bar checks, or a second Shutdown, see no bar instead of a deleted one.
    m_vertical_bar = nullptr;
    ReleaseControl(m_horizontal_bar);
    m_horizontal_bar = nullptr;
}

void CContainerUI::SetInset(int horizontal, int vertical) {
    m_inset = RECT{horizontal, vertical, horizontal, vertical};
}

// A missing bar and a hidden one count the same: they take no room and stand at scroll position 0.
bool CContainerUI::IsBarShown(const CScrollBarUI* bar) const {
    return bar != nullptr && bar->IsVisible();
}

// The area children may show in: the bounds less the inset and the shown bars. Bounds {0, 0, 100,
// 80} with inset 5 and a vertical bar 16 wide give {5, 5, 79, 75}.
RECT CContainerUI::GetContentRect() const {
    RECT content{m_pos.left + m_inset.left, m_pos.top + m_inset.top, m_pos.right - m_inset.right,
                 m_pos.bottom - m_inset.bottom};
    if (IsBarShown(m_vertical_bar)) {
        content.right -= m_vertical_bar->GetFixedWidth();
    }
    if (IsBarShown(m_horizontal_bar)) {
        content.bottom -= m_horizontal_bar->GetFixedHeight();
    }
    return content;
}

// The flags say which bars shall exist, not which to change, so a caller that wants to alter one
// must pass the other's present state. A bar that already exists and is still wanted is kept,
// along with its position.
void CContainerUI::EnableScrollBar(bool vertical, bool horizontal) {
    if (vertical && m_vertical_bar == nullptr) {
        m_vertical_bar = new CScrollBarUI(this);
        m_vertical_bar->SetOwner(this);
    } else if (!vertical && m_vertical_bar != nullptr) {
        ReleaseControl(m_vertical_bar);
        m_vertical_bar = nullptr;
    }
    if (horizontal && m_horizontal_bar == nullptr) {
        m_horizontal_bar = new CScrollBarUI(this);
        m_horizontal_bar->SetOwner(this);
        m_horizontal_bar->SetHorizontal(true);
    } else if (!horizontal && m_horizontal_bar != nullptr) {
        ReleaseControl(m_horizontal_bar);
        m_horizontal_bar = nullptr;
    }
    RequestLayout();
}

SIZE CContainerUI::GetScrollPos() const {
    return SIZE{IsBarShown(m_horizontal_bar) ? m_horizontal_bar->GetScrollPos() : 0,
                IsBarShown(m_vertical_bar) ? m_vertical_bar->GetScrollPos() : 0};
}

SIZE CContainerUI::GetScrollRange() const {
    return SIZE{IsBarShown(m_horizontal_bar) ? m_horizontal_bar->GetScrollRange() : 0,
                IsBarShown(m_vertical_bar) ? m_vertical_bar->GetScrollRange() : 0};
}

void CContainerUI::SetScrollPos(SIZE pos) {
    int dx = 0;
    int dy = 0;
    if (IsBarShown(m_vertical_bar) && m_vertical_bar->GetScrollPos() != pos.cy) {
        const int before = m_vertical_bar->GetScrollPos();
        m_vertical_bar->SetScrollPos(pos.cy);
        // The children move by what the bar really did, not by what was asked. If the bar stands
        // at 10 and stops at 25 when 30 is requested, dy is 15 and they move up by 15.
        dy = m_vertical_bar->GetScrollPos() - before;
    }
    if (IsBarShown(m_horizontal_bar) && m_horizontal_bar->GetScrollPos() != pos.cx) {
        const int before = m_horizontal_bar->GetScrollPos();
        m_horizontal_bar->SetScrollPos(pos.cx);
        dx = m_horizontal_bar->GetScrollPos() - before;
    }
    if (dx == 0 && dy == 0) {
        return;
    }
    for (CControlUI* child : m_items) {
        // Hidden children are left where they are; the two layouts skip them too.
        if (child->IsVisible()) {
            child->Move(-dx, -dy);
        }
    }
    Invalidate();
}

void CContainerUI::LineUp() {
    SIZE pos = GetScrollPos();
    // The target may fall below zero here. SetScrollPos reads back the position the bar accepted,
    // so the children follow the bar and not this sum.
    pos.cy -= kScrollLine;
    SetScrollPos(pos);
}

void CContainerUI::LineDown() {
    SIZE pos = GetScrollPos();
    pos.cy += kScrollLine;
    SetScrollPos(pos);
}

void CContainerUI::PageUp() {
    SIZE pos = GetScrollPos();
    const RECT content = GetContentRect();
    // A page is the height of the content area, so an inset or a shown horizontal bar makes it
    // shorter.
    pos.cy -= content.bottom - content.top;
    SetScrollPos(pos);
}

void CContainerUI::PageDown() {
    SIZE pos = GetScrollPos();
    const RECT content = GetContentRect();
    pos.cy += content.bottom - content.top;
    SetScrollPos(pos);
}

void CContainerUI::HomeUp() {
    SIZE pos = GetScrollPos();
    pos.cy = 0;
    SetScrollPos(pos);
}

void CContainerUI::EndDown() {
    SIZE pos = GetScrollPos();
    // The range is also the last position: UpdateScrollBars sets it to the content's height less
    // the view's, for example 300 - 200 = 100.
    pos.cy = GetScrollRange().cy;
    SetScrollPos(pos);
}

void CContainerUI::LineLeft() {
    SIZE pos = GetScrollPos();
    pos.cx -= kScrollLine;
    SetScrollPos(pos);
}

void CContainerUI::LineRight() {
    SIZE pos = GetScrollPos();
    pos.cx += kScrollLine;
    SetScrollPos(pos);
}

void CContainerUI::PageLeft() {
    SIZE pos = GetScrollPos();
    const RECT content = GetContentRect();
    pos.cx -= content.right - content.left;
    SetScrollPos(pos);
}

void CContainerUI::PageRight() {
    SIZE pos = GetScrollPos();
    const RECT content = GetContentRect();
    pos.cx += content.right - content.left;
    SetScrollPos(pos);
}

void CContainerUI::HomeLeft() {
    SIZE pos = GetScrollPos();
    pos.cx = 0;
    SetScrollPos(pos);
}

void CContainerUI::EndRight() {
    SIZE pos = GetScrollPos();
    pos.cx = GetScrollRange().cx;
    SetScrollPos(pos);
}

// Moves the whole container, so the bars and the hidden children go along too, unlike in
// SetScrollPos, where only visible children shift under fixed bars.
void CContainerUI::Move(int dx, int dy) {
    CControlUI::Move(dx, dy);
    if (m_vertical_bar != nullptr) {
        m_vertical_bar->Move(dx, dy);
    }
    if (m_horizontal_bar != nullptr) {
        m_horizontal_bar->Move(dx, dy);
    }
    for (CControlUI* child : m_items) {
        child->Move(dx, dy);
    }
}

void CContainerUI::Event(TEventUI& event) {
    // Showing or hiding the container is passed to each child, including one that was hidden on
    // its own before.
    if (event.Type == UIEVENT_VISIBLE) {
        for (CControlUI* child : m_items) {
            child->SetVisible(event.wParam != 0);
        }
    }
    const bool key = event.Type == UIEVENT_KEYDOWN;
    const bool wheel = event.Type == UIEVENT_SCROLLWHEEL;
    // The vertical bar comes first. The horizontal one below answers the wheel and the same keys
    // only when the vertical bar is missing, hidden or disabled.
    if ((key || wheel) && m_vertical_bar != nullptr && m_vertical_bar->IsVisible() && m_vertical_bar->IsEnabled()) {
        if (wheel) {
            event.wParam == 0 ? LineUp() : LineDown();
            return;
        }
        switch (static_cast<int>(event.chKey)) {
        case VK_PRIOR:
            PageUp();
            return;
        case VK_NEXT:
            PageDown();
            return;
        case VK_END:
            EndDown();
            return;
        case VK_HOME:
            HomeUp();
            return;
        case VK_UP:
            LineUp();
            return;
        case VK_DOWN:
            LineDown();
            return;
        default:
            break;
        }
    }
    if ((key || wheel) && m_horizontal_bar != nullptr && m_horizontal_bar->IsVisible() &&
        m_horizontal_bar->IsEnabled()) {
        if (wheel) {
            // With only a horizontal bar to scroll, wheel up and down become left and right, as do
            // the Up and Down keys below.
            event.wParam == 0 ? LineLeft() : LineRight();
            return;
        }
        switch (static_cast<int>(event.chKey)) {
        case VK_PRIOR:
            PageLeft();
            return;
        case VK_NEXT:
            PageRight();
            return;
        case VK_END:
            EndRight();
            return;
        case VK_HOME:
            HomeLeft();
            return;
        case VK_UP:
            LineLeft();
            return;
        case VK_DOWN:
            LineRight();
            return;
        default:
            break;
        }
    }
    CControlUI::Event(event);
}

void CContainerUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    // Unlike the control's own names, these compare exactly.
    if (name == u"inset") {
        const int inset = UiParseInt(value);
        m_inset = RECT{inset, inset, inset, inset};
    } else if (name == u"padding") {
        m_padding = UiParseInt(value);
    } else if (name == u"vscrollbar") {
        // The other bar's present existence is passed along, so setting one attribute does not
        // remove the other bar. A value other than exactly true removes the bar named.
        EnableScrollBar(value == u"true", m_horizontal_bar != nullptr);
    } else if (name == u"hscrollbar") {
        EnableScrollBar(m_vertical_bar != nullptr, value == u"true");
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// Walks the tree depth first and returns the first control that proc accepts. The flags can rule
// out this whole branch before a child is asked. With UIFIND_HITTEST data must point to a POINT,
// as it is read as one here.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) {
        return nullptr;
    }
    if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) {
        return nullptr;
    }
    const bool hit_test = (flags & UIFIND_HITTEST) != 0;
    if (hit_test && !::PtInRect(&m_pos, *static_cast<POINT*>(data))) {
        return nullptr;
    }
    if ((flags & UIFIND_ME_FIRST) != 0) {
        if (CControlUI* found = proc(this, data)) {
            return found;
        }
    }
    if (m_vertical_bar != nullptr) {
        if (CControlUI* found = m_vertical_bar->FindControl(proc, data, flags)) {
            return found;
        }
    }
    if (m_horizontal_bar != nullptr) {
        if (CControlUI* found = m_horizontal_bar->FindControl(proc, data, flags)) {
            return found;
        }
    }
    const RECT content = GetContentRect();
    const int count = static_cast<int>(m_items.size());
    const bool reverse = (flags & UIFIND_REVERSE) != 0;
    for (int step = 0; step < count; ++step) {
        // Children paint in list order, so later ones lie on top; the reverse walk therefore finds
        // the topmost one first.
        CControlUI* child = m_items[static_cast<size_t>(reverse ? count - 1 - step : step)];
        CControlUI* found = child->FindControl(proc, data, flags);
        if (found == nullptr) {
            continue;
        }
        // A scrolled child can reach under the inset or a bar, where painting clips it. A match at
        // such a point is dropped and the search goes on.
        if (hit_test && !::PtInRect(&content, *static_cast<POINT*>(data))) {
            continue;
        }
        return found;
    }
    // Without UIFIND_ME_FIRST the container is tried last, so a child that matches wins over its
    // parent.
    if ((flags & UIFIND_ME_FIRST) == 0) {
        return proc(this, data);
    }
    return nullptr;
}

CControlUI* CContainerUI::HitTest(POINT point) {
    if (CControlUI::HitTest(point) == nullptr) {
        return nullptr;
    }
    if (m_vertical_bar != nullptr && m_vertical_bar->HitTest(point) != nullptr) {
        return m_vertical_bar;
    }
    if (m_horizontal_bar != nullptr && m_horizontal_bar->HitTest(point) != nullptr) {
        return m_horizontal_bar;
    }
    // A container without children answers for itself. One with children gives null when the point
    // hits none of them, so a gap between children is not reported as the container.
    if (m_items.empty()) {
        return this;
    }
    for (CControlUI* child : m_items) {
        if (CControlUI* hit = child->HitTest(point)) {
            return hit;
        }
    }
    return nullptr;
}

// Paints back to front: the control's own part, the children clipped to the content area, then the
// bars. A null painter is passed down as it is and only skips the clipping.
void CContainerUI::DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) {
    if (!Meets(paint, m_pos)) {
        return;
    }
    CControlUI::DoPaint(dc, manager, paint);
    if (!m_items.empty()) {
        const RECT content = GetContentRect();
        if (dc != nullptr) {
            dc->save();
            // Intersecting keeps the clip set by an outer container, so nested containers do not
            // paint outside their parents. The restore below must match the save.
            dc->setClipRect(ToQRect(content), Qt::IntersectClip);
        }
        for (CControlUI* child : m_items) {
            if (child->IsVisible() && Meets(child->GetPos(), paint) && Meets(child->GetPos(), content)) {
                child->DoPaint(dc, manager, paint);
            }
        }
        if (dc != nullptr) {
            dc->restore();
        }
    }
    if (m_vertical_bar != nullptr && m_vertical_bar->IsVisible() && Meets(m_vertical_bar->GetPos(), paint)) {
        m_vertical_bar->DoPaint(dc, manager, paint);
    }
    if (m_horizontal_bar != nullptr && m_horizontal_bar->IsVisible() && Meets(m_horizontal_bar->GetPos(), paint)) {
        m_horizontal_bar->DoPaint(dc, manager, paint);
    }
}

void CContainerUI::SetPos(const RECT& rect) {
    CControlUI::SetPos(rect);
    if (m_items.empty()) {
        return;
    }
    const RECT inner{rect.left + m_inset.left, rect.top + m_inset.top, rect.right - m_inset.right,
                     rect.bottom - m_inset.bottom};
    // Only the first child is placed. The layouts replace this method to place all visible
    // children.
    m_items.front()->SetPos(inner);
}

// Fits the bars to a finished layout. The work area must already exclude the shown bars, since
// each is placed just outside its edge. Content 300 high in a view of 200 gives 100 to scroll;
// zero or less means that all of it fits.
void CContainerUI::UpdateScrollBars(const RECT& work, int needed_height) {
    if (IsBarShown(m_horizontal_bar)) {
        m_horizontal_bar->SetBarPos(
            RECT{work.left, work.bottom, work.right, work.bottom + m_horizontal_bar->GetFixedHeight()});
    }
    if (m_vertical_bar == nullptr) {
        return;
    }
    const int view = work.bottom - work.top;
    const int over = needed_height - view;
    if (over > 0 && !m_vertical_bar->IsVisible()) {
        m_vertical_bar->SetVisible(true);
        m_vertical_bar->SetScrollRange(over);
        if (m_vertical_bar->GetScrollPos() != 0) {
            m_vertical_bar->SetScrollPos(0);
        }
        // The bar now takes width, so the layout runs again. The flag keeps that inner pass from
        // hiding the bar: content that fits only beside the bar would otherwise make the two
        // branches call each other without end.
        m_relayout = true;
        SetPos(m_pos);
        m_relayout = false;
        return;
    }
    if (!m_vertical_bar->IsVisible()) {
        return;
    }
    // Everything fits, so the bar goes and the children are laid out once more over the width it
    // gave back. That pass may show the bar again, but then the flag above stops the exchange.
    if (over <= 0 && !m_relayout) {
        m_vertical_bar->SetVisible(false);
        if (m_vertical_bar->GetScrollPos() != 0) {
            m_vertical_bar->SetScrollPos(0);
        }
        m_vertical_bar->SetScrollRange(0);
        SetPos(m_pos);
        return;
    }
    m_vertical_bar->SetBarPos(RECT{work.right, work.top, work.right + m_vertical_bar->GetFixedWidth(), work.bottom});
    if (m_vertical_bar->GetScrollRange() == over) {
        return;
    }
    // The children were placed using the old position. If the smaller range pulls the bar back,
    // say from 100 to 60, they are laid out again from the new one.
    const int before = m_vertical_bar->GetScrollPos();
    m_vertical_bar->SetScrollRange(std::abs(over));
    if (m_vertical_bar->GetScrollRange() == 0) {
        m_vertical_bar->SetVisible(false);
        m_vertical_bar->SetScrollPos(0);
    }
    if (m_vertical_bar->GetScrollPos() < before) {
        SetPos(m_pos);
    }
}

// Returns the index of a visible, enabled list item, starting at index itself, or -1 when there is
// none. An index outside the list is first clamped, so -1 starts at 0.
int CContainerUI::FindSelectable(int index, bool forward) const {
    const int count = static_cast<int>(m_items.size());
    if (count == 0) {
        return -1;
    }
    const int start = std::clamp(index, 0, count - 1);
    auto selectable = [this](int idx) {
        CControlUI* child = m_items[static_cast<size_t>(idx)];
        return child->GetInterface(u"ListItem") != nullptr && child->IsVisible() && child->IsEnabled();
    };
    if (forward) {
        for (int idx = start; idx < count; ++idx) {
            if (selectable(idx)) {
                return idx;
            }
        }
        return -1;
    }
    for (int idx = start; idx >= 0; --idx) {
        if (selectable(idx)) {
            return idx;
        }
    }
    // With nothing selectable at or before the start, the search turns round and takes the first
    // match from the top. In a list of label, item, item, going back from 0 gives 1. The forward
    // search does not call itself, so this ends.
    return FindSelectable(0, /*forward=*/true);
}

// ---- Horizontal layout ------------------------------------------------------

CHorizontalLayoutUI::CHorizontalLayoutUI(CControlUI* parent) : CContainerUI(parent) {
}

void* CHorizontalLayoutUI::GetInterface(std::u16string_view name) {
    if (name == u"HorizontalLayout") {
        return this;
    }
    return CContainerUI::GetInterface(name);
}

// Children that estimate a width of 0 share what the others and the gaps leave over. The first
// pass counts them and totals the rest; the second places each child from left to right.
void CHorizontalLayoutUI::SetPos(const RECT& rect) {
    CControlUI::SetPos(rect);
    RECT work{rect.left + m_inset.left, rect.top + m_inset.top, rect.right - m_inset.right,
              rect.bottom - m_inset.bottom};
    if (m_items.empty()) {
        UpdateScrollBars(work, 0);
        return;
    }
    const bool horizontal_bar = IsBarShown(m_horizontal_bar);
    if (IsBarShown(m_vertical_bar)) {
        work.right -= m_vertical_bar->GetFixedWidth();
    }
    if (horizontal_bar) {
        work.bottom -= m_horizontal_bar->GetFixedHeight();
    }
    const int available_height = work.bottom - work.top;
    int available_width = work.right - work.left;
    if (horizontal_bar) {
        // The children are spread over the full scrolled width: a view of 200 with a range of 100
        // is laid out as 300, and x below starts further left by the scroll position.
        available_width += m_horizontal_bar->GetScrollRange();
    }

    int adjustable = 0;
    int fixed_total = 0;
    int visible = 0;
    for (CControlUI* child : m_items) {
        if (!child->IsVisible()) {
            continue;
        }
        ++visible;
        const SIZE size = child->EstimateSize(SIZE{available_width, available_height});
        if (size.cx == 0) {
            ++adjustable;
            continue;
        }
        fixed_total += std::min(std::max(size.cx, child->GetMinWidth()), child->GetMaxWidth());
    }
    // Only gaps between visible children count, one fewer than the children. With nothing visible
    // the total is negative, but the second pass then places nothing.
    fixed_total += (visible - 1) * m_padding;
    // For a width of 301, padding 10 and estimates 50, 0 and 0, the total is 50 + 20 = 70 and the
    // share is 231 / 2 = 115.
    const int share = adjustable > 0 ? std::max(0, (available_width - fixed_total) / adjustable) : 0;

    int x = work.left - (horizontal_bar ? m_horizontal_bar->GetScrollPos() : 0);
    int remaining = available_width;
    int adjustables_seen = 0;
    for (CControlUI* child : m_items) {
        if (!child->IsVisible()) {
            continue;
        }
        // The estimate is asked for again with the width still left. A child must answer zero, or
        // not, as it did in the first pass, or the count of sharing children no longer fits.
        const SIZE size = child->EstimateSize(SIZE{remaining, available_height});
        int width = size.cx;
        if (width != 0) {
            width = std::min(std::max(width, child->GetMinWidth()), child->GetMaxWidth());
            fixed_total -= width;
        } else {
            ++adjustables_seen;
            // The last sharing child takes all that is left, less what later children and gaps
            // still need. In the example above it gets 116, the odd pixel included. It also
            // absorbs what the width limits of earlier sharing children added or cut.
            width = adjustables_seen == adjustable ? std::max(0, remaining - fixed_total) : share;
            width = std::min(std::max(width, child->GetMinWidth()), child->GetMaxWidth());
        }
        int height = size.cy;
        // A zero height falls back to the child's fixed height and then to the full height of the
        // row.
        if (height == 0) {
            height = child->GetFixedHeight();
        }
        if (height == 0) {
            height = available_height;
        }
        // The maximum is applied last, so it wins over a larger minimum.
        height = std::min(std::max(std::max(height, 0), child->GetMinHeight()), child->GetMaxHeight());
        int top = work.top;
        const UINT flags = child->GetControlFlags();
        if ((flags & UIFLAG_ALIGN_BOTTOM) != 0) {
            top = work.bottom - height;
        } else if ((flags & UIFLAG_ALIGN_CENTER) != 0) {
            // A child 20 high in a row from 0 to 40 starts at 10. The bottom flag is tested first
            // and wins when both are set.
            top = work.top + (work.bottom - height - work.top) / 2;
        }
        child->SetPos(RECT{x, top, x + width, top + height});
        fixed_total -= m_padding;
        x += width + m_padding;
        remaining -= width + m_padding;
    }
    // A needed height of 0 means there is nothing to scroll vertically, so a vertical bar that
    // still shows is hidden again.
    UpdateScrollBars(work, 0);
}

// ---- Vertical layout ---------------------------------------------------------

CVerticalLayoutUI::CVerticalLayoutUI(CControlUI* parent) : CContainerUI(parent) {
}

void* CVerticalLayoutUI::GetInterface(std::u16string_view name) {
    if (name == u"VerticalLayout") {
        return this;
    }
    return CContainerUI::GetInterface(name);
}

// Returning the content width unchanged makes SetPos end each row at the right edge of the work
// area; another result sends it through the per-child width limits.
int CVerticalLayoutUI::RowWidth(int content_width) {
    return content_width;
}

void CVerticalLayoutUI::SetPos(const RECT& rect) {
    m_pos = rect;
    RECT work{rect.left + m_inset.left, rect.top + m_inset.top, rect.right - m_inset.right,
              rect.bottom - m_inset.bottom};
    if (IsBarShown(m_vertical_bar)) {
        work.right -= m_vertical_bar->GetFixedWidth();
    }
    const int available_width = work.right - work.left;
    const int available_height = work.bottom - work.top;

    int adjustable = 0;
    int fixed_total = 0;
    for (CControlUI* child : m_items) {
        if (!child->IsVisible()) {
            continue;
        }
        const SIZE size = child->EstimateSize(SIZE{available_width, available_height});
        if (size.cy == 0) {
            ++adjustable;
        }
        // Each visible child adds one padding, the last one too, and the needed height below
        // counts the same way. Children that share the free space add only their padding here.
        fixed_total += size.cy + m_padding;
    }
    // For a height of 201, padding 4 and estimates 30, 0 and 0, the total is 34 + 4 + 4 = 42 and
    // the share is 159 / 2 = 79. When the total exceeds the height, the share is 0.
    const int share = adjustable > 0 ? std::max(0, (available_height - fixed_total) / adjustable) : 0;

    const int row_width = RowWidth(available_width);
    // Starting above the work area by the scroll position keeps the content scrolled across a new
    // layout.
    int y = work.top - (IsBarShown(m_vertical_bar) ? m_vertical_bar->GetScrollPos() : 0);
    int remaining = available_height;
    int needed = 0;
    int adjustables_seen = 0;
    for (CControlUI* child : m_items) {
        if (!child->IsVisible()) {
            continue;
        }
        const SIZE size = child->EstimateSize(SIZE{available_width, remaining});
        int height = size.cy;
        if (height == 0) {
            ++adjustables_seen;
            height = share;
            // What the division left over goes to the last sharing child: 201 - (158 + 42) = 1
            // makes it 80 high. The rows then need exactly 201, which matches the view, so no
            // scroll bar appears.
            const int rest = available_height - (share * adjustable + fixed_total);
            if (adjustables_seen == adjustable && rest > 0) {
                height += rest;
            }
        }
        int right = work.right;
        // Rows may be wider than the view but start out no narrower: a row width of 300 in a view
        // of 200 gives 300, and a smaller one gives 200. The child's own limits then apply, the
        // maximum last.
        if (row_width != available_width) {
            const int width =
                std::min(std::max(std::max(available_width, row_width), child->GetMinWidth()), child->GetMaxWidth());
            right = work.left + width;
        }
        child->SetPos(RECT{work.left, y, right, y + height});
        y += height + m_padding;
        needed += height + m_padding;
        remaining -= height + m_padding;
    }
    // The sum of the placed rows decides about the vertical bar. With no visible child it is 0,
    // which hides a bar that is showing.
    UpdateScrollBars(work, needed);
}
