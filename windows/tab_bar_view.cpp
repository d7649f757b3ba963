// The tab bar's state: tabs and fields, selection and scrolling, the layout of
// the tabs' windows, and the notifications. Painting is in
// tab_bar_view_paint.cpp; the mouse, dragging, the drop-down list and
// renaming in tab_bar_view_mouse.cpp.

#include "windows/tab_bar_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

#include "foundation/gui/font_cache.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_text.h"
#include "windows/tab_bar_view_internal.h"

using namespace tab_bar;

namespace {

constexpr int kTabFontPoints = 8;
constexpr char16_t kTabFontFace[] = u"Tahoma";

// isAncestorOf does not count a widget as its own ancestor, so focus on the window itself needs
// the separate comparison.
bool HasFocusInside(const QWidget* window) {
    const QWidget* focus = QApplication::focusWidget();
    return window != nullptr && focus != nullptr && (focus == window || window->isAncestorOf(focus));
}

} // namespace

// The text that ComputeTabWidth measures. The modified mark is part of it, so a change of that
// state needs the width computed again.
QString tab_bar::DisplayText(const STabBarItem& tab) {
    QString text = ToQString(tab.caption);
    if (tab.modified) {
        text += QChar(kModifiedMark);
    }
    return text;
}

CTabBarView::CTabBarView(QWidget* parent, int flags) : TMessageReceiver<QWidget>(parent), m_flags(flags) {
    // Qt no longer clears the background before a paint, so the painting has to cover every pixel
    // of the bar's own area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    m_normal_font = &GetFontCache().GetFont(nullptr, kTabFontPoints, kTabFontFace, FW_NORMAL);
    m_bold_font = &GetFontCache().GetBoldFont(*m_normal_font);
    // Always even, so that half the strip is a whole number of pixels.
    m_strip_height = QFontMetrics(m_normal_font->font).height() * 3 / 2;
    // A font height of 13 gives 19, which is lowered to 18.
    m_strip_height -= m_strip_height % 2;
    // The new-tab button is an ordinary record without window or caption, kept at the end of
    // m_tabs. It needs a width like the others because hit testing and layout walk the records.
    if ((m_flags & TABBAR_NEWTAB) != 0) {
        m_tabs.emplace_back();
        ComputeTabWidth(m_tabs.back());
    }
}

CTabBarView::~CTabBarView() {
    // The edit reports nothing while the bar goes away.
    if (m_name_edit != nullptr) {
        m_name_edit->m_bar = nullptr;
        delete m_name_edit;
        m_name_edit = nullptr;
    }
}

// ---- Indices ------------------------------------------------------------------

int CTabBarView::ResolveTabIndex(int index) const {
    // The symbolic positions are turned into an index without a range check: TAB_NEXT on the last
    // tab gives the new-tab button or one past the end, and callers test the result themselves.
    // TAB_LAST leaves the button out, so four records with the button give 2.
    switch (index) {
    case TAB_FIRST:
        return 0;
    case TAB_ACTIVE:
        return m_active;
    case TAB_NEXT:
        return m_active + 1;
    case TAB_PREV:
        return m_active - 1;
    case TAB_LAST:
        return static_cast<int>(m_tabs.size()) - 1 - ((m_flags & TABBAR_NEWTAB) != 0 ? 1 : 0);
    default:
        return index;
    }
}

bool CTabBarView::IsNewTabButton(int index) const {
    // Position alone decides: while the flag is on, the last record is the button whatever it
    // holds. Code that adds records must therefore insert in front of it.
    return (m_flags & TABBAR_NEWTAB) != 0 && !m_tabs.empty() && index == static_cast<int>(m_tabs.size()) - 1;
}

int CTabBarView::GetTabCount() const {
    const int count = static_cast<int>(m_tabs.size());
    // Counts real tabs only; the lower bound of 0 covers a bar that has the flag but no records.
    return (m_flags & TABBAR_NEWTAB) != 0 ? std::max(0, count - 1) : count;
}

bool CTabBarView::IsLastTabActive() const {
    return m_active == ResolveTabIndex(TAB_LAST);
}

// ---- Notifications ---------------------------------------------------------------

KGuiEvent CTabBarView::MakeEvent(int code, int sub_code) const {
    KGuiEvent event;
    event.sender = const_cast<CTabBarView*>(this);
    event.code = code;
    event.event = code;
    // A negative sub-code leaves the event's extra field as it was constructed.
    if (sub_code >= 0) {
        event.extra = sub_code;
    }
    return event;
}

void CTabBarView::Fire(const KGuiEvent& event) {
    m_listeners.Fire(event);
}

// ---- Tabs ---------------------------------------------------------------------------

void CTabBarView::ComputeTabWidth(STabBarItem& tab) const {
    // Measured in the bold font whatever the tab's state, so selecting another tab does not change
    // the widths that scrolling and hit testing add up.
    const QFontMetrics metrics(m_bold_font->font);
    tab.width = m_strip_height / 2 + (tab.image >= 0 ? kImageAdvance : 0) +
                metrics.horizontalAdvance(DisplayText(tab)) + kTabExtraWidth;
}

// Adds the record, then corrects the indices that point past it, then sets the caption and selects
// the tab. The caption comes before the selection because SelectTab scrolls by the tabs' widths,
// and SetTabText computes the new one.
int CTabBarView::InsertTab(int index, const CString& caption, QWidget* window, void* data, bool set_focus) {
    index = ResolveTabIndex(index);
    const int size = static_cast<int>(m_tabs.size());
    // An index outside the list means the end. With the new-tab button present the limit below
    // moves it one back: with three records, 3 becomes 2 and the button stays last.
    if (index < 0 || index > size) {
        index = size;
    }
    if ((m_flags & TABBAR_NEWTAB) != 0 && size > 0) {
        index = std::min(index, size - 1);
    }
    if (window != nullptr && window->parentWidget() != this) {
        window->setParent(this);
    }
    if (window != nullptr) {
        window->hide(); // SelectTab shows it
    }
    STabBarItem tab;
    tab.window = window;
    tab.data[0] = data;
    m_tabs.insert(m_tabs.begin() + index, std::move(tab));
    // The active index keeps naming the same tab: with tab 2 active, an insertion at 1 makes it 3.
    // SelectTab needs this to hide the right window.
    if (m_active >= 0 && index <= m_active) {
        ++m_active;
    }
    // A rename in progress keeps following its own tab.
    if (m_name_edit != nullptr && index <= m_name_edit->m_index) {
        ++m_name_edit->m_index;
    }
    // SelectTab makes a tab active only when it has a window, so the first tab is marked here in
    // case it has none.
    if (m_active < 0) {
        m_active = index;
    }
    SetTabText(index, caption);
    SelectTab(index, set_focus);
    return m_active;
}

void CTabBarView::RemoveTab(int index, bool destroy_window) {
    index = ResolveTabIndex(index);
    // The new-tab button is not a tab that can go, and the last real tab stays.
    if (GetTabCount() <= 1 || index < 0 || index >= GetTabCount()) {
        return;
    }
    // With no active tab, SelectTab below will not take the record that moves into this position
    // for the previous selection, and its event reports -1 as the old tab.
    if (index == m_active) {
        m_active = -1;
    } else if (index < m_active) {
        --m_active;
    }
    // A rename of this very tab has to end before the erase, while its index still names the right
    // record; a rename further right follows its tab one place down.
    if (m_name_edit != nullptr && m_name_edit->m_index == index) {
        EndRename();
    } else if (m_name_edit != nullptr && index < m_name_edit->m_index) {
        --m_name_edit->m_index;
    }
    QWidget* window = m_tabs[static_cast<size_t>(index)].window;
    // A window that is not to be destroyed is only hidden; it remains a child of the bar.
    if (window != nullptr) {
        window->hide();
        if (destroy_window) {
            // Later, because the request may come from inside the window.
            window->deleteLater();
        }
    }
    m_tabs.erase(m_tabs.begin() + index);
    // The first visible index may now lie past the last real tab, which would leave none of them
    // in view.
    m_first_visible = std::min(m_first_visible, std::max(0, GetTabCount() - 1));
    // The left neighbour of the removed tab is selected whether or not the removed one was active:
    // removing 3 selects 2, and removing 0 selects the tab that moved into its place.
    SelectTab(std::max(index - 1, 0), /*set_focus=*/true);
}

// Shows the tab's window, hides the previous one and tells the listeners. Selecting the active tab
// again is not cut short: SetTabWindow relies on that to place and show a replacement window.
void CTabBarView::SelectTab(int index, bool set_focus) {
    index = ResolveTabIndex(index);
    if (index < 0 || index >= static_cast<int>(m_tabs.size())) {
        return;
    }
    KGuiEvent event = MakeEvent(kTabBarEvent, kTabBarSelChanged);
    // The event carries the old active index in item and the new one in sub_item. They are equal
    // when the tab was already active or has no window.
    event.item = m_active;
    // The button never becomes active: listeners are told that it was chosen and the selection
    // stays as it is.
    if (IsNewTabButton(index)) {
        event.extra = kTabBarNewTab;
        Fire(event);
        return;
    }
    QWidget* window = m_tabs[static_cast<size_t>(index)].window;
    if (window != nullptr) {
        // The old window is left alone when it is also the new one, since hiding it would take the
        // keyboard focus away from it.
        if (IsValidIndex(m_active) && m_tabs[static_cast<size_t>(m_active)].window != nullptr &&
            m_tabs[static_cast<size_t>(m_active)].window != window) {
            m_tabs[static_cast<size_t>(m_active)].window->hide();
        }
        // Placed before it is shown, so it does not appear first at an outdated size.
        PlaceWindow(window);
        window->show();
        if (set_focus) {
            window->setFocus(Qt::OtherFocusReason);
        }
        m_active = index;
    }
    ScrollToActive();
    update();
    event.sub_item = m_active;
    // Fired last, when the selection, the windows and the scroll position agree, because a
    // listener may query the bar or select again from inside the call.
    Fire(event);
}

void CTabBarView::ScrollToActive() {
    if (m_active < 0) {
        return;
    }
    // A tab scrolled off to the left simply becomes the first visible one.
    if (m_active < m_first_visible) {
        m_first_visible = m_active;
        return;
    }
    // Right edge of the active tab, counted from the first visible tab.
    int right = StartX();
    for (int index = m_first_visible; index <= m_active && index < static_cast<int>(m_tabs.size()); ++index) {
        right += m_tabs[static_cast<size_t>(index)].width;
    }
    // Tabs leave on the left until the active one fits with half a strip height to spare. With
    // three tabs of 100, a width of 250, a strip of 18 and no navigation area, 300 + 9 is too
    // much, so one tab goes and 200 + 9 fits. The active tab itself stays even if it is wider than
    // the bar.
    while (m_first_visible < m_active && right + m_strip_height / 2 >= width()) {
        right -= m_tabs[static_cast<size_t>(m_first_visible)].width;
        ++m_first_visible;
    }
}

void CTabBarView::SelectTabByWindow(QWidget* window) {
    const int index = FindTabByWindow(window);
    if (index >= 0) {
        SelectTab(index, /*set_focus=*/true);
    }
}

void CTabBarView::SetTabText(int index, const CString& text) {
    index = ResolveTabIndex(index);
    if (!IsValidIndex(index)) {
        return;
    }
    STabBarItem& tab = m_tabs[static_cast<size_t>(index)];
    tab.caption = text;
    ComputeTabWidth(tab);
    update();
}

CString CTabBarView::GetTabText(int index) const {
    index = ResolveTabIndex(index);
    return IsValidIndex(index) ? m_tabs[static_cast<size_t>(index)].caption : CString();
}

void CTabBarView::SetTabWindow(int index, QWidget* window) {
    index = ResolveTabIndex(index);
    if (!IsValidIndex(index)) {
        return;
    }
    STabBarItem& tab = m_tabs[static_cast<size_t>(index)];
    QWidget* old_window = tab.window;
    // Asked before the old window is hidden, because hiding moves the focus elsewhere.
    const bool had_focus = HasFocusInside(old_window);
    // The replaced window is hidden but neither deleted nor given another parent.
    if (old_window != nullptr && old_window != window) {
        old_window->hide();
    }
    if (window != nullptr && window->parentWidget() != this) {
        window->setParent(this);
    }
    tab.window = window;
    // For the active tab SelectTab places and shows the new window, passing the focus on only if
    // the old one had it; listeners get a selection event although the index has not changed. A
    // window put into another tab stays hidden until that tab is selected.
    if (index == m_active) {
        SelectTab(index, had_focus);
    } else if (window != nullptr) {
        window->hide();
    }
}

QWidget* CTabBarView::GetTabWindow(int index) const {
    index = ResolveTabIndex(index);
    return IsValidIndex(index) ? m_tabs[static_cast<size_t>(index)].window.data() : nullptr;
}

QWidget* CTabBarView::GetActiveTabWindow() const {
    return GetTabWindow(m_active);
}

int CTabBarView::FindTabByWindow(const QWidget* window) const {
    // Without this test a null window would match the first tab that has none, such as the new-tab
    // button.
    if (window == nullptr) {
        return -1;
    }
    for (size_t index = 0; index < m_tabs.size(); ++index) {
        if (m_tabs[index].window == window) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

int CTabBarView::FindTabByText(const CString& text) const {
    for (size_t index = 0; index < m_tabs.size(); ++index) {
        // Compares the stored caption, without the modified mark and ignoring case; of several
        // equal captions the leftmost wins.
        if (m_tabs[index].caption.CompareNoCase(text.GetString()) == 0) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

void* CTabBarView::GetTabData(int index) const {
    index = ResolveTabIndex(index);
    return IsValidIndex(index) ? m_tabs[static_cast<size_t>(index)].data[0] : nullptr;
}

void CTabBarView::SetTabData(int index, int slot, void* value) {
    index = ResolveTabIndex(index);
    // Slot 0 is the pointer given to InsertTab and returned by GetTabData; other slots than 0 and
    // 1 are ignored.
    if (IsValidIndex(index) && (slot == 0 || slot == 1)) {
        m_tabs[static_cast<size_t>(index)].data[slot] = value;
    }
}

void CTabBarView::SetTabImage(int index, int image) {
    index = ResolveTabIndex(index);
    if (!IsValidIndex(index)) {
        return;
    }
    m_tabs[static_cast<size_t>(index)].image = image;
    // An image index of 0 or more adds room for the picture, so the width depends on it.
    ComputeTabWidth(m_tabs[static_cast<size_t>(index)]);
    update();
}

void CTabBarView::SetTabColors(int index, COLORREF back_color, COLORREF text_color) {
    index = ResolveTabIndex(index);
    if (!IsValidIndex(index)) {
        return;
    }
    m_tabs[static_cast<size_t>(index)].back_color = back_color;
    m_tabs[static_cast<size_t>(index)].text_color = text_color;
    update();
}

int CTabBarView::GetTabWidth(int index) const {
    index = ResolveTabIndex(index);
    return IsValidIndex(index) ? m_tabs[static_cast<size_t>(index)].width : 0;
}

bool CTabBarView::IsTabModified(int index) const {
    index = ResolveTabIndex(index);
    return IsValidIndex(index) && m_tabs[static_cast<size_t>(index)].modified;
}

// ---- Style --------------------------------------------------------------------------

void CTabBarView::SetStyleFlags(int flags, bool on) {
    // The state before and after is compared, so switching on a flag that is already on does not
    // add a second button.
    const bool had_button = (m_flags & TABBAR_NEWTAB) != 0;
    m_flags = on ? (m_flags | flags) : (m_flags & ~flags);
    const bool has_button = (m_flags & TABBAR_NEWTAB) != 0;
    // The button is always the last record while the flag is on, so that the
    // last real tab never turns into one.
    if (has_button && !had_button) {
        m_tabs.emplace_back();
        ComputeTabWidth(m_tabs.back());
    } else if (had_button && !has_button && !m_tabs.empty() && m_tabs.back().window == nullptr &&
               m_tabs.back().caption.IsEmpty()) {
        // Removed only when the last record looks like the button, with neither window nor
        // caption.
        m_tabs.pop_back();
    }
    // Moving the strip between top and bottom shifts the area of the tabs' windows; the other
    // flags need only a repaint.
    if ((flags & TABBAR_TOP) != 0) {
        LayoutWindows();
    }
    update();
}

void CTabBarView::SetImageList(const std::vector<QIcon>* images) {
    // The list is kept by pointer, so it has to outlive its use here or be replaced first. Tab
    // widths depend on the image index and not on the list.
    m_images = images;
    update();
}

// ---- Information fields ---------------------------------------------------------------

void CTabBarView::AddInfoField(const CString& text) {
    STabBarField field;
    field.text = text;
    m_fields.push_back(field);
    update();
}

// Sets the text and returns the field to the default colours, so a coloured field given its old
// text again still changes.
void CTabBarView::SetInfoField(int index, const CString& text) {
    if (index < 0 || index >= static_cast<int>(m_fields.size())) {
        return;
    }
    STabBarField& field = m_fields[static_cast<size_t>(index)];
    CString clean = text;
    // Each line-break character becomes a space, so the field stays on one line and a CR LF leaves
    // two spaces.
    clean.Replace(u'\r', u' ');
    clean.Replace(u'\n', u' ');
    // An unchanged field costs no repaint, which matters to callers that set it often.
    if (clean == field.text && field.back_color == kDefaultColor && field.text_color == kDefaultColor) {
        return;
    }
    field.text = std::move(clean);
    field.back_color = kDefaultColor;
    field.text_color = kDefaultColor;
    // Only the painting waits during a hold: the new text is stored already, and GetInfoFieldText
    // returns it.
    if (m_hold_field_paint) {
        m_fields_changed = true;
        return;
    }
    // The strip alone is repainted, not the area of the tabs' windows.
    const RECT strip = GetStripRect();
    update(QRect(strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top));
}

void CTabBarView::HoldInfoFieldPaint(bool hold) {
    // Holds do not nest: one call with false ends the hold, however many calls with true came
    // before.
    m_hold_field_paint = hold;
    if (!hold) {
        FlushInfoFields();
    }
}

void CTabBarView::FlushInfoFields() {
    // The hold itself is not consulted, so a call during one paints what has gathered and leaves
    // the hold on.
    if (!m_fields_changed) {
        return;
    }
    m_fields_changed = false;
    const RECT strip = GetStripRect();
    update(QRect(strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top));
}

CString CTabBarView::GetInfoFieldText(int index) const {
    if (index < 0 || index >= static_cast<int>(m_fields.size())) {
        return CString();
    }
    return m_fields[static_cast<size_t>(index)].text;
}

// ---- Geometry -----------------------------------------------------------------------------

int CTabBarView::StartX() const {
    return (m_flags & TABBAR_NAVIGATION) != 0 ? kNavigationWidth : 0;
}

RECT CTabBarView::GetStripRect() const {
    if ((m_flags & TABBAR_TOP) != 0) {
        return RECT{0, 0, width(), m_strip_height};
    }
    return RECT{0, height() - m_strip_height, width(), height()};
}

RECT CTabBarView::GetWindowArea() const {
    // The lower bound of 0 keeps the area from turning negative in a bar lower than its strip.
    // With a height of 300 and a strip of 18 the area runs from 18 to 300 under a top strip and
    // from 0 to 282 above a bottom one.
    const int top = (m_flags & TABBAR_TOP) != 0 ? m_strip_height : 0;
    return RECT{0, top, width(), top + std::max(0, height() - m_strip_height)};
}

int CTabBarView::HitTest(POINT point) const {
    const RECT strip = GetStripRect();
    // Both ends of the strip count.
    if (point.y < strip.top || point.y > strip.bottom) {
        return -1;
    }
    // The walk starts at the first visible tab, so tabs scrolled off to the left cannot be hit,
    // and the navigation area gives -1. A shared edge belongs to the tab on its right. The result
    // may be the new-tab button's index.
    int x = StartX();
    for (int index = m_first_visible; index < static_cast<int>(m_tabs.size()); ++index) {
        const int right = x + m_tabs[static_cast<size_t>(index)].width;
        if (point.x >= x && point.x < right) {
            return index;
        }
        x = right;
    }
    return -1;
}

bool CTabBarView::GetTabRect(int index, RECT* rect) const {
    index = ResolveTabIndex(index);
    // A tab scrolled off to the left has no rectangle, and the caller's is left untouched. One
    // beyond the right end does get its rectangle, which may pass the bar's width.
    if (index < m_first_visible || !IsValidIndex(index) || rect == nullptr) {
        return false;
    }
    int x = StartX();
    for (int before = m_first_visible; before < index; ++before) {
        x += m_tabs[static_cast<size_t>(before)].width;
    }
    const RECT strip = GetStripRect();
    *rect = RECT{x, strip.top, x + m_tabs[static_cast<size_t>(index)].width, strip.bottom};
    return true;
}

void CTabBarView::PlaceWindow(QWidget* window) const {
    const RECT area = GetWindowArea();
    window->setGeometry(area.left, area.top, area.right - area.left, area.bottom - area.top);
}

void CTabBarView::LayoutWindows() {
    // Skipping the layout loses nothing, because SelectTab places a window before showing it.
    if (!IsValidIndex(m_active)) {
        return;
    }
    // Hidden windows are sized too, so they already fit when their tab is selected.
    for (const STabBarItem& tab : m_tabs) {
        if (tab.window != nullptr) {
            PlaceWindow(tab.window);
        }
    }
}

void CTabBarView::resizeEvent(QResizeEvent* event) {
    // LayoutWindows moves only the tabs' windows, so a rename in progress is ended instead of
    // being carried along.
    EndRename();
    LayoutWindows();
    update();
    QWidget::resizeEvent(event);
}

// ---- Messages -------------------------------------------------------------------------------

LRESULT CTabBarView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SCRIPT_MODIFIED) {
        return 0;
    }
    // The pointer serves only for comparison and is never dereferenced.
    const auto* window = reinterpret_cast<const QWidget*>(wParam);
    bool changed = false;
    for (STabBarItem& tab : m_tabs) {
        // The null test keeps a message without a window from marking the tabs that have none.
        if (window != nullptr && tab.window == window) {
            tab.modified = lParam > 0;
            // The mark is part of the displayed text, so the tab grows or shrinks with it.
            ComputeTabWidth(tab);
            changed = true;
        }
    }
    if (changed) {
        update();
    }
    return 0;
}
