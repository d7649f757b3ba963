/*
 * Supplies the default behaviour of a control: state changes, markup attributes, hit testing,
 * focus and repaint requests, plus two small text parsers for attribute values. State setters such
 * as SetVisible build an event and send it through the virtual Event, which updates the state bits
 * and then asks for a repaint or a new layout. Everything that needs the paint manager finds it by
 * climbing the parent chain, so a detached control still changes its own state while its requests
 * to the manager are dropped.
 */
#include "dui/control.h"

#include <QCursor>

#include "dui/container.h"
#include "dui/paint_manager.h"
#include "dui/ui_render.h"
#include "foundation/colors.h"
#include "platform/core/text_case.h"

namespace {

// The length check comes first so that indexing b by a's length stays in range. Characters are
// compared one UTF-16 unit at a time.
bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t idx = 0; idx < a.size(); ++idx) {
        if (ToUpperChar(a[idx]) != ToUpperChar(b[idx])) {
            return false;
        }
    }
    return true;
}

} // namespace

// True for "true" in any letter case; "1", "yes" and " true" all give false.
bool UiIsTrue(std::u16string_view value) {
    return SameNoCase(value, u"true");
}

// Skips leading blanks, takes one optional sign and stops at the first non-digit, so " -12px"
// gives -12 and "abc" or empty text gives 0.
int UiParseInt(std::u16string_view value) {
    size_t pos = 0;
    while (pos < value.size() && (value[pos] == u' ' || value[pos] == u'\t')) {
        ++pos;
    }
    bool negative = false;
    if (pos < value.size() && (value[pos] == u'-' || value[pos] == u'+')) {
        negative = value[pos] == u'-';
        ++pos;
    }
    long long number = 0;
    while (pos < value.size() && value[pos] >= u'0' && value[pos] <= u'9') {
        number = number * 10 + (value[pos] - u'0');
        // Clamping inside the loop keeps the next multiplication by ten within long long however
        // many digits follow: "2147483648" gives 2147483647, and with a minus sign -2147483647.
        if (number > 0x7FFFFFFF) {
            number = 0x7FFFFFFF;
        }
        ++pos;
    }
    return static_cast<int>(negative ? -number : number);
}

CControlUI::CControlUI(CControlUI* parent) : m_parent(parent) {
}

CControlUI::CControlUI(const CControlUI& other) = default;

CControlUI::~CControlUI() = default;

UINT CControlUI::GetControlFlags() const {
    return m_flags;
}

void* CControlUI::GetInterface(std::u16string_view name) {
    return name == u"Control" ? this : nullptr;
}

bool CControlUI::Activate() {
    return IsVisible() && IsEnabled();
}

// The offered size is ignored; the answer is the fixed size alone.
SIZE CControlUI::EstimateSize(SIZE) {
    return SIZE{m_fixed_width, m_fixed_height};
}

void CControlUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    // UICOLOR_NONE marks a control without a colour of its own, which gets the theme fill instead.
    if (m_back_color == UICOLOR_NONE) {
        FillThemeRect(*dc, m_pos, 0);
    } else {
        FillColorRect(*dc, m_pos, m_back_color);
    }
}

// Shifts the stored rectangle without asking for a repaint or a layout.
void CControlUI::Move(int dx, int dy) {
    ::OffsetRect(&m_pos, dx, dy);
}

void CControlUI::Event(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_MOUSELEAVE:
        m_state &= ~UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_MOUSEENTER:
        m_state |= UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_FOCUS:
        if (event.wParam != 0) {
            m_state |= UISTATE_FOCUSED;
        } else {
            m_state &= ~UISTATE_FOCUSED;
        }
        Invalidate();
        return;
    case UIEVENT_SETCURSOR:
        if (CPaintManagerUI* manager = GetManager()) {
            manager->SetCursorShape(Qt::ArrowCursor);
        }
        return;
    case UIEVENT_VISIBLE:
        if (event.wParam != 0) {
            m_state |= UISTATE_VISIBLE;
        } else {
            m_state &= ~UISTATE_VISIBLE;
        }
        // Other state changes here just repaint, but showing or hiding can change the room left
        // for siblings, so it asks for a layout.
        RequestLayout();
        return;
    case UIEVENT_ENABLE:
        if (event.wParam != 0) {
            m_state &= ~UISTATE_DISABLED;
        } else {
            m_state |= UISTATE_DISABLED;
        }
        Invalidate();
        return;
    case UIEVENT_SELECTED:
        if (event.wParam != 0) {
            m_state |= UISTATE_SELECTED;
        } else {
            m_state &= ~UISTATE_SELECTED;
        }
        Invalidate();
        return;
    // These are handed up unchanged, as the same event object, until an ancestor's override
    // handles them or the chain ends.
    case UIEVENT_BUBBLE_FIRST:
    case UIEVENT_ITEMCLICKED:
    case UIEVENT_SELCHANGED:
        if (m_parent != nullptr) {
            m_parent->Event(event);
        }
        return;
    default:
        return;
    }
}

bool CControlUI::Add(CControlUI*) {
    return false;
}

bool CControlUI::Remove(CControlUI*) {
    return false;
}

// Attribute names match in any letter case and unknown ones are ignored. Numbers go through
// UiParseInt, so text without digits counts as 0.
void CControlUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (SameNoCase(name, u"pos")) {
        // Read as three numbers and kept nowhere: a position in markup has
        // no meaning, the layouts place every control.
        return;
    }
    if (SameNoCase(name, u"width")) {
        // The setter drops negative values: "-5" leaves the earlier width in place.
        SetFixedWidth(UiParseInt(value));
    } else if (SameNoCase(name, u"height")) {
        SetFixedHeight(UiParseInt(value));
    } else if (SameNoCase(name, u"name")) {
        m_name = CString(value);
    } else if (SameNoCase(name, u"text")) {
        SetText(CString(value));
    } else if (SameNoCase(name, u"tooltip")) {
        m_tooltip = CString(value);
    } else if (SameNoCase(name, u"enabled")) {
        SetEnabled(UiIsTrue(value));
    } else if (SameNoCase(name, u"visible")) {
        SetVisible(UiIsTrue(value));
    } else if (SameNoCase(name, u"shortcut")) {
        m_shortcut = value.empty() ? u'\0' : value[0];
    } else if (SameNoCase(name, u"id")) {
        m_id = UiParseInt(value);
    } else if (SameNoCase(name, u"parentalign")) {
        // The first letter decides, and it must be lower case: "left" and "l" act alike, "Left"
        // sets nothing. Flags are added and none is cleared, so setting "top" and then "right"
        // leaves both.
        const char16_t first = value.empty() ? u'\0' : value[0];
        switch (first) {
        case u'b':
            m_flags |= UIFLAG_ALIGN_BOTTOM;
            break;
        case u'c':
            m_flags |= UIFLAG_ALIGN_CENTER;
            break;
        case u'l':
            m_flags |= UIFLAG_ALIGN_LEFT;
            break;
        case u'r':
            m_flags |= UIFLAG_ALIGN_RIGHT;
            break;
        case u't':
            m_flags |= UIFLAG_ALIGN_TOP;
            break;
        default:
            break;
        }
    } else if (SameNoCase(name, u"backcolor")) {
        m_back_color = ParseColor(CString(value).GetString());
    }
}

// Tests this control alone. With UIFIND_HITTEST, data must point to a POINT, because it is cast
// before proc sees it; without that flag its type is a matter between the caller and proc.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) {
        return nullptr;
    }
    if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) {
        return nullptr;
    }
    if ((flags & UIFIND_HITTEST) != 0 && !::PtInRect(&m_pos, *static_cast<POINT*>(data))) {
        return nullptr;
    }
    return proc(this, data);
}

CControlUI* CControlUI::HitTest(POINT point) {
    // PtInRect leaves out the right and bottom edges, so with a rectangle from 0 to 10, x = 10
    // misses and neighbours sharing an edge never both match.
    return IsVisible() && ::PtInRect(&m_pos, point) ? this : nullptr;
}

void CControlUI::Init() {
}

void CControlUI::Shutdown() {
}

// Climbs until an ancestor's override answers; a chain that ends without one gives null, which
// callers must check.
CPaintManagerUI* CControlUI::GetManager() const {
    return m_parent != nullptr ? m_parent->GetManager() : nullptr;
}

// A control that cannot take focus passes the request to its parent, so it lands on the nearest
// ancestor that is visible, enabled and a tab stop, or nowhere.
void CControlUI::SetFocus() {
    if (IsVisible() && IsEnabled() && (GetControlFlags() & UIFLAG_TABSTOP) != 0) {
        if (CPaintManagerUI* manager = GetManager()) {
            manager->SetFocus(this);
        }
        return;
    }
    if (m_parent != nullptr) {
        m_parent->SetFocus();
    }
}

void CControlUI::SetPos(const RECT& rect) {
    m_pos = rect;
    Invalidate();
}

void CControlUI::SetText(const CString& text) {
    m_text = text;
    Invalidate();
}

void CControlUI::SetVisible(bool visible) {
    // Leaving early when nothing changes avoids a needless layout pass.
    if (visible == IsVisible()) {
        return;
    }
    TEventUI event;
    event.Type = UIEVENT_VISIBLE;
    event.wParam = visible ? 1 : 0;
    event.pManager = GetManager();
    // Going through the virtual Event lets a subclass react to the change as well.
    Event(event);
}

void CControlUI::SetEnabled(bool enabled) {
    TEventUI event;
    event.Type = UIEVENT_ENABLE;
    event.wParam = enabled ? 1 : 0;
    event.pManager = GetManager();
    Event(event);
}

void CControlUI::Invalidate() {
    if (CPaintManagerUI* manager = GetManager()) {
        manager->Invalidate(m_pos);
    }
}

// Repaints just the part not clipped by the ancestors. For example, a control at (0, 0, 100, 50)
// in a container whose content is (0, 20, 80, 200) invalidates (0, 20, 80, 50).
void CControlUI::InvalidateVisible() {
    if (!IsVisible()) {
        return;
    }
    // The pointer passes through void*, so an override of GetInterface must return exactly a
    // CContainerUI* for "Container"; another base's address would make this cast wrong.
    auto* container = m_parent != nullptr ? static_cast<CContainerUI*>(m_parent->GetInterface(u"Container")) : nullptr;
    if (container == nullptr) {
        Invalidate();
        return;
    }
    RECT visible = m_pos;
    const RECT content = container->GetContentRect();
    if (!::IntersectRect(&visible, &visible, &content)) {
        return;
    }
    // Starts at the grandparent, since the parent has already clipped with its content rectangle,
    // which is tighter than its position.
    for (CControlUI* ancestor = m_parent->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) {
        if (ancestor == GetManager()) {
            break;
        }
        const RECT outer = ancestor->GetPos();
        if (!::IntersectRect(&visible, &visible, &outer)) {
            return;
        }
    }
    if (CPaintManagerUI* manager = GetManager()) {
        manager->Invalidate(visible);
    }
}

void CControlUI::RequestLayout() {
    CPaintManagerUI* manager = GetManager();
    // Without a paint window the request is dropped, so attributes can be set before one exists
    // without triggering layouts.
    if (manager != nullptr && manager->GetPaintWindow() != nullptr) {
        manager->UpdateLayout();
    }
}

void CControlUI::SendNotify(int code, WPARAM wParam) {
    if (CPaintManagerUI* manager = GetManager()) {
        manager->SendNotify(this, code, wParam);
    }
}

void CControlUI::SetFixedWidth(int width) {
    if (width >= 0) {
        m_fixed_width = width;
    }
}

void CControlUI::SetFixedHeight(int height) {
    if (height >= 0) {
        m_fixed_height = height;
    }
}

// Takes ownership: the control must come from new, and pointers to it dangle afterwards. Its
// parent must still be alive, because GetManager climbs through it.
void CControlUI::ReleaseControl(CControlUI* control) {
    if (control == nullptr) {
        return;
    }
    if (CPaintManagerUI* manager = control->GetManager()) {
        // The manager is told first, while the control is still whole; Shutdown then runs before
        // the delete, while virtual calls still reach the subclass.
        manager->ReapObjects(control);
    }
    control->Shutdown();
    delete control;
}
