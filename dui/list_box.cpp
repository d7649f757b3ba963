/*
 * Draws and operates a list of text rows that are not child controls but values in a vector. The
 * scroll bar's position is the index of the first row shown, and painting and hit testing both
 * work from it and the common row height, so they agree on which row is where. Keys and clicks go
 * through SelectItem, which clamps the index, scrolls it into view, and then tells the parent and
 * the listeners. Only SetPos works out whether the bar is needed and its range, so it has to run
 * again after items are added or removed.
 */
#include "dui/list_box.h"

#include <QFontMetrics>

#include <algorithm>

#include "dui/paint_manager.h"
#include "dui/ui_render.h"
#include "foundation/gui/ui_resources.h"
#include "platform/core/virtual_keys.h"

namespace {

constexpr int kColorText = 1;
constexpr int kColorItemSelectBack = 37;
constexpr int kColorItemSelectText = 38;
constexpr int kColorHotBack = 44;
constexpr UINT kItemTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

// Adds the same 6 units of padding as CListBoxItem::Measure: a font with a tmHeight of 16 gives
// rows of 22.
int ItemHeightFromFont() {
    return UiTextMetricsByIndex(kUiFontMessage).tmHeight + 6;
}

} // namespace

CListBoxItem::CListBoxItem(CControlUI* parent) : CControlUI(parent) {
}

void CListBoxItem::DrawRow(QPainter& dc, const RECT& row, int text_color, int fill_index) const {
    RECT text = row;
    if (kind == kKindCheck) {
        // The whole row is filled before the glyph is drawn, and the text below is drawn with no
        // fill; a fill made with the text would leave the box's part of the row uncoloured.
        if (fill_index != UICOLOR_NOFILL) {
            FillThemeRect(dc, row, fill_index);
        }
        // The box is square with a margin of 2. In a row from 0 to 20 with its left at 0, the side
        // is 16, the box spans 2..18 and the text starts at 20.
        const int side = (row.bottom - row.top) - 4;
        const RECT box{row.left + 2, row.top + 2, row.left + 2 + side, row.top + 2 + side};
        DrawGlyph(dc, box, u'a', text_color);
        text.left = box.right + 2;
        DrawThemeText(&dc, text, m_text.GetString(), &text_hidden, text_color, UICOLOR_NOFILL, kItemTextFormat);
        return;
    }
    DrawThemeText(&dc, text, m_text.GetString(), &text_hidden, text_color, fill_index, kItemTextFormat);
}

SIZE CListBoxItem::Measure() const {
    RECT rect{0, 0, 9999, 9999};
    // DT_CALCRECT writes the text's extent into rect instead of drawing, so no painter is needed.
    // The ellipsis flag is left out because the full width is wanted.
    DrawThemeText(nullptr, rect, m_text.GetString(), &text_hidden, kColorText, UICOLOR_NOFILL,
                  DT_CALCRECT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return SIZE{rect.right - rect.left, (rect.bottom - rect.top) + 6};
}

CListBoxUI::CListBoxUI(CControlUI* parent) : CControlUI(parent), m_bar(this) {
    m_item_height = ItemHeightFromFont();
    m_bar.SetVisible(false);
}

CListBoxUI::~CListBoxUI() {
    // In a destructor the call reaches this class's own Shutdown, and it may come after an earlier
    // explicit one.
    Shutdown();
}

void CListBoxUI::Init() {
    m_bar.SetVisible(false);
    m_item_height = ItemHeightFromFont();
}

void CListBoxUI::Shutdown() {
    // The bar is a member: it is forgotten, never released.
    if (CPaintManagerUI* manager = GetManager()) {
        manager->ReapObjects(&m_bar);
    }
}

UINT CListBoxUI::GetControlFlags() const {
    return m_flags | UIFLAG_TABSTOP;
}

void* CListBoxUI::GetInterface(std::u16string_view name) {
    if (name == u"ListBox") {
        return this;
    }
    return CControlUI::GetInterface(name);
}

int CListBoxUI::AddItem(const CString& text) {
    CListBoxItem item(this);
    item.SetText(text);
    item.kind = CListBoxItem::kKindCheck;
    // Growing the vector can move the items, so a pointer obtained from GetItem must not be kept
    // across this call.
    m_items.push_back(item);
    return GetCount() - 1;
}

void CListBoxUI::RemoveAll() {
    m_items.clear();
    // Both indexes are reset with the items, as they would otherwise point at rows that no longer
    // exist. No selection change is reported.
    m_cursel = -1;
    m_hot_item = -1;
}

const CListBoxItem* CListBoxUI::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return &m_items[static_cast<size_t>(index)];
}

void CListBoxUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    // Each such attribute appends one item, so repeating it in markup builds the list in the order
    // written.
    if (name == u"listitem") {
        AddItem(CString(value));
        return;
    }
    CControlUI::SetAttribute(name, value);
}

void CListBoxUI::SetPos(const RECT& rect) {
    CControlUI::SetPos(rect);
    m_bar.SetBarPos(RECT{rect.right - m_bar.GetFixedWidth(), rect.top, rect.right, rect.bottom});
    // The range counts the rows that do not fit. Ten items of height 20 in a height of 90 need
    // 200; four whole rows fit, so the range is 6 and the last position shows items 6 to 9.
    const int height = rect.bottom - rect.top;
    if (m_item_height > 0 && height < GetCount() * m_item_height) {
        m_bar.SetVisible(true);
        m_bar.SetScrollRange(GetCount() - height / m_item_height);
        return;
    }
    m_bar.SetVisible(false);
    // Painting starts at the bar's position even when the bar is hidden, so an old position would
    // keep the first rows out of sight.
    m_bar.SetScrollPos(0);
    m_bar.SetScrollRange(0);
}

RECT CListBoxUI::ItemArea() const {
    RECT area = m_pos;
    if (m_bar.IsVisible()) {
        area.right -= m_bar.GetFixedWidth();
    }
    return area;
}

int CListBoxUI::ItemFromPoint(POINT point) const {
    const RECT area = ItemArea();
    if (!::PtInRect(&area, point) || m_item_height <= 0) {
        return -1;
    }
    // With the area's top at 10, a row height of 20 and a scroll position of 3, y = 55 gives 45 /
    // 20 = 2, plus 3, which is item 5.
    return (point.y - area.top) / m_item_height + m_bar.GetScrollPos();
}

CControlUI* CListBoxUI::HitTest(POINT point) {
    if (!IsVisible() || !::PtInRect(&m_pos, point)) {
        return nullptr;
    }
    // The bar is a member and not a child in a container, so it has to be offered for hits here.
    if (m_bar.IsVisible() && m_bar.HitTest(point) != nullptr) {
        return &m_bar;
    }
    return this;
}

void CListBoxUI::DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) {
    if (dc == nullptr) {
        return;
    }
    CControlUI::DoPaint(dc, manager, paint);
    const RECT area = ItemArea();
    dc->save();
    // The last row may reach below the area and is cut off here. The clip also excludes the bar's
    // strip, which is why the bar is painted after restore.
    dc->setClipRect(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top), Qt::IntersectClip);
    int y = area.top;
    for (int idx = m_bar.GetScrollPos(); idx < GetCount() && y < area.bottom; ++idx) {
        const RECT row{area.left, y, area.right, y + m_item_height};
        // The selected look wins over the hot one when both fall on the same row.
        if (idx == m_cursel) {
            m_items[static_cast<size_t>(idx)].DrawRow(*dc, row, kColorItemSelectText, kColorItemSelectBack);
        } else if (idx == m_hot_item) {
            m_items[static_cast<size_t>(idx)].DrawRow(*dc, row, kColorText, kColorHotBack);
        } else {
            m_items[static_cast<size_t>(idx)].DrawRow(*dc, row, kColorText, UICOLOR_NOFILL);
        }
        y += m_item_height;
    }
    dc->restore();
    if (m_bar.IsVisible()) {
        m_bar.DoPaint(dc, manager, paint);
    }
}

bool CListBoxUI::SelectItem(int index) {
    // With five items, 9 becomes 4 and -3 becomes 0, so Up and Down stop at the ends. An empty
    // list clamps everything to -1, and a filled one cannot be deselected this way.
    const int clamped = std::clamp(index, GetCount() > 0 ? 0 : -1, GetCount() - 1);
    if (clamped == m_cursel) {
        return true;
    }
    // Stored before anyone is told, so a handler that asks for GetCurSel gets the new index.
    m_cursel = clamped;
    EnsureVisible(m_cursel);
    PassToParent(UIEVENT_SELCHANGED);
    SendNotify(UINOTIFY_SELCHANGED, static_cast<WPARAM>(m_cursel));
    return true;
}

void CListBoxUI::PassToParent(int type) {
    if (m_parent == nullptr || (m_parent->GetControlFlags() & UIFLAG_WANTBUBBLE) == 0) {
        return;
    }
    TEventUI event;
    event.Type = type;
    event.pSender = this;
    event.pManager = GetManager();
    event.wParam = static_cast<WPARAM>(m_cursel);
    m_parent->Event(event);
}

void CListBoxUI::EnsureVisible(int index) {
    if (m_cursel < 0 || m_item_height <= 0) {
        return;
    }
    // Counts whole rows only. With four rows visible from 0, index 6 moves the position to 6 + 1 -
    // 4 = 3, which shows 3 to 6.
    const int visible_rows = (m_pos.bottom - m_pos.top) / m_item_height;
    const int first = m_bar.GetScrollPos();
    if (index >= first && index <= first + visible_rows - 1) {
        return;
    }
    // Past the window the index becomes the last row, before it the first.
    m_bar.SetScrollPos(index > first ? index + 1 - visible_rows : index);
    Invalidate();
}

void CListBoxUI::Event(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_KEYDOWN:
        // Keys handled here return without reaching the base class, and Return, Page Up and Page
        // Down are swallowed with no effect; other keys go on to it.
        switch (static_cast<int>(event.chKey)) {
        case VK_END:
            if (GetCount() > 0) {
                SelectItem(GetCount() - 1);
            }
            return;
        case VK_HOME:
            if (GetCount() > 0) {
                SelectItem(0);
            }
            return;
        case VK_UP:
            if (GetCount() > 0) {
                SelectItem(m_cursel - 1);
            }
            return;
        case VK_DOWN:
            if (GetCount() > 0) {
                SelectItem(m_cursel + 1);
            }
            return;
        case VK_RETURN:
        case VK_PRIOR:
        case VK_NEXT:
            return;
        default:
            break;
        }
        break;
    case UIEVENT_MOUSEMOVE: {
        const int hot = ItemFromPoint(event.ptMouse);
        if (hot != m_hot_item) {
            m_hot_item = hot;
            Invalidate();
        }
        break;
    }
    case UIEVENT_MOUSELEAVE:
        m_hot_item = -1;
        break;
    case UIEVENT_BUTTONDOWN:
        m_state |= UISTATE_CAPTURED;
        if (CPaintManagerUI* manager = GetManager()) {
            manager->SetCapture();
        }
        break;
    case UIEVENT_BUTTONUP: {
        m_state &= ~UISTATE_CAPTURED;
        if (CPaintManagerUI* manager = GetManager()) {
            manager->ReleaseCapture();
        }
        const int item = ItemFromPoint(event.ptMouse);
        // A click below the last row gives an index past the end, which SelectItem clamps to the
        // last item.
        if (item >= 0) {
            SelectItem(item);
        }
        // Sent for every release of the button, even when the selection stayed the same or the
        // pointer was outside the items; wParam carries the current selection.
        PassToParent(UIEVENT_ITEMCLICKED);
        return;
    }
    case UIEVENT_SCROLLWHEEL:
    case UIEVENT_SCROLL:
        // 0 scrolls one row up and 1 one row down; other values leave the position alone.
        if (event.wParam == 0 || event.wParam == 1) {
            m_bar.SetScrollPos(m_bar.GetScrollPos() + (event.wParam == 0 ? -1 : 1));
        }
        // Scrolling puts another row under a pointer that has not moved, so the hot row is worked
        // out again.
        m_hot_item = ItemFromPoint(event.ptMouse);
        Invalidate();
        break;
    case UIEVENT_CAPTURELOST:
        m_state &= ~UISTATE_CAPTURED;
        if (CPaintManagerUI* manager = GetManager()) {
            manager->ReleaseCapture();
        }
        break;
    default:
        break;
    }
    CControlUI::Event(event);
}
