/*
 * Scrolling input on the bar becomes either calls on an owner container or changes to the bar's
 * own position. A press marks one part as pushed or captured and starts a timer; moves during a
 * drag only record an offset, and the timer ticks apply it or repeat the step. Release or lost
 * capture stops the timer and clears the marks. Position and range changes end in one layout step
 * that recomputes the rectangles used for both painting and hit tests, so those always agree on
 * where the parts are.
 */
#include "dui/scroll_bar.h"

#include <QCursor>

#include <algorithm>

#include "dui/container.h"
#include "dui/paint_manager.h"
#include "dui/ui_render.h"
#include "foundation/gui/ui_resources.h"

namespace {

// Colour rows the bar paints with.
constexpr int kBarBackColor = 32;
constexpr int kPartColor = 1;
// Auto-repeat waits this many ticks.
constexpr int kRepeatDelayTicks = 5;

} // namespace

// The system metric is used when it is positive; otherwise the width falls back to 17.
int UiScrollBarWidth() {
    const int width = GetUiMetrics().scroll_width;
    return width > 0 ? width : 17;
}

CScrollBarUI::CScrollBarUI(CControlUI* parent) : CControlUI(parent) {
    // A bar starts out vertical, so its thickness is a fixed width. SetHorizontal moves it to the
    // height.
    m_fixed_width = UiScrollBarWidth();
}

// The result is a CScrollBarUI pointer passed as void*, so a caller must cast it back to exactly
// that type.
void* CScrollBarUI::GetInterface(std::u16string_view name) {
    if (name == u"ScrollBar") {
        return this;
    }
    return CControlUI::GetInterface(name);
}

// Focus goes to the owner container when there is one, so clicking its bar does not take the focus
// away from it.
void CScrollBarUI::SetFocus() {
    if (m_owner != nullptr) {
        m_owner->SetFocus();
        return;
    }
    CControlUI::SetFocus();
}

void CScrollBarUI::SetScrollPos(int position) {
    // std::clamp needs its upper bound to be at least the lower one; SetScrollRange guarantees
    // this by never storing a negative range.
    m_position = std::clamp(position, 0, m_range);
    LayoutParts();
}

void CScrollBarUI::SetScrollRange(int range) {
    if (range == m_range) {
        return;
    }
    m_range = std::max(range, 0);
    // The position must be cut before the layout, which relies on it lying within 0..range to keep
    // the thumb inside the track.
    m_position = std::min(m_position, m_range);
    LayoutParts();
}

void CScrollBarUI::SetHorizontal(bool horizontal) {
    if (horizontal == m_horizontal) {
        return;
    }
    m_horizontal = horizontal;
    if (horizontal) {
        // The default thickness is set only when the new axis has none, so a height or width fixed
        // beforehand survives the switch. The parts keep their old rectangles until the next
        // layout.
        if (m_fixed_height == 0) {
            m_fixed_width = 0;
            m_fixed_height = UiScrollBarWidth();
        }
    } else if (m_fixed_width == 0) {
        m_fixed_height = 0;
        m_fixed_width = UiScrollBarWidth();
    }
}

void CScrollBarUI::SetBarPos(const RECT& rect) {
    // The new rectangle has to be in place first, because LayoutParts works from m_pos.
    CControlUI::SetPos(rect);
    LayoutParts();
}

// The parts along the bar's axis: two buttons of the bar's thickness at the
// ends and a thumb in the track between them, as long as the visible share
// (a vertical range counts eight times: it is in pixels of 8-pixel lines).
void CScrollBarUI::LayoutParts() {
    const RECT& bar = m_pos;
    // The thickness comes from the fixed size, not from the rectangle, and it is also the length
    // of each end button.
    const int size = m_horizontal ? m_fixed_height : m_fixed_width;
    const int start = m_horizontal ? bar.left : bar.top;
    const int end = m_horizontal ? bar.right : bar.bottom;
    const int length = end - start;
    const int track = length - 2 * size;
    // Turns a span along the bar's axis into a rectangle, so the arithmetic below is written once
    // for both directions.
    auto across = [&](int from, int to) {
        return m_horizontal ? RECT{from, bar.top, to, bar.top + size} : RECT{bar.left, from, bar.left + size, to};
    };
    // A track no longer than one button leaves no room for a thumb. With size 17 this holds up to
    // length 51. At length 40 both buttons keep 17; at length 20 each is cut to 10 so that they do
    // not overlap. The empty thumb rectangle can never be hit.
    if (size >= track) {
        const int button = std::min(size, length / 2);
        m_first.rect = across(start, start + button);
        m_second.rect = across(end - button, end);
        m_thumb.rect = RECT{0, 0, 0, 0};
        return;
    }
    m_first.rect = across(start, start + size);
    m_second.rect = across(end - size, end);
    // With nothing to scroll the thumb fills the track, and returning here also keeps the division
    // by m_range below from seeing zero. DoPaint leaves such a thumb undrawn.
    if (m_range == 0) {
        m_thumb.rect = across(start + size, end - size);
        return;
    }
    const int weighted_range = m_horizontal ? m_range : 8 * m_range;
    // A vertical bar of length 100, size 17 and range 20 has a track of 66 and a weighted range of
    // 160, so the thumb is 100 * 66 / 260 = 25 long. The lower bound of one thickness keeps it
    // large enough to grab.
    const int thumb_length = std::max(size, length * track / (weighted_range + length));
    // Spreads the positions over the free part of the track. In the same example position 8 gives
    // 17 + 41 * 8 / 20 = 33, and position 20 gives 58, where the thumb ends at 83 against the
    // second button.
    int thumb_start = start + size + (track - thumb_length) * m_position / m_range;
    if (thumb_start + thumb_length > end - size) {
        thumb_start = end - size - thumb_length;
    }
    m_thumb.rect = across(thumb_start, thumb_start + thumb_length);
}

void CScrollBarUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT& paint) {
    RECT common;
    // Nothing is drawn without a painter or when the area to repaint misses the bar.
    if (dc == nullptr || !::IntersectRect(&common, &paint, &m_pos)) {
        return;
    }
    FillThemeRect(*dc, m_pos, kBarBackColor);
    const UINT disabled = m_state & UISTATE_DISABLED;
    // The parts take the disabled bit from the control at each paint, while their own pushed, hot
    // and captured bits stay as they are.
    m_first.state = (m_first.state & ~UISTATE_DISABLED) | disabled;
    m_second.state = (m_second.state & ~UISTATE_DISABLED) | disabled;
    m_thumb.state = (m_thumb.state & ~UISTATE_DISABLED) | disabled;
    DrawFrame(*dc, m_first.rect, kPartColor, UICOLOR_NOFILL, m_first.state);
    DrawGlyph(*dc, m_first.rect, u'5', kPartColor);
    DrawFrame(*dc, m_second.rect, kPartColor, UICOLOR_NOFILL, m_second.state);
    DrawGlyph(*dc, m_second.rect, u'6', kPartColor);
    if (m_range != 0) {
        DrawFrame(*dc, m_thumb.rect, kPartColor, 0, m_thumb.state);
    }
}

void CScrollBarUI::ApplyPosition(int position) {
    // The comparison uses the requested value before clamping; SetScrollPos then limits it to the
    // range.
    if (position != m_position) {
        SetScrollPos(position);
    }
}

// The event is built on the stack and delivered synchronously to the parent. The calls here use
// code 0 for a line back, 1 for a line forward and 5 for a drag, the last with the wanted position
// as value.
void CScrollBarUI::SendScrollToParent(WPARAM code, LPARAM value) {
    if (m_parent == nullptr) {
        return;
    }
    TEventUI event;
    event.Type = UIEVENT_SCROLL;
    event.pSender = this;
    event.pManager = GetManager();
    event.wParam = code;
    event.lParam = value;
    m_parent->Event(event);
}

// An owner always does the scrolling itself. Without one, a horizontal bar moves its own position
// by a line or by its own length, and a vertical bar does so only for pages: for a line it leaves
// the position alone and lets the parent decide.
void CScrollBarUI::StepBack(bool page) {
    if (m_horizontal) {
        if (m_owner != nullptr) {
            page ? m_owner->PageLeft() : m_owner->LineLeft();
            return;
        }
        ApplyPosition(m_position - (page ? m_pos.right - m_pos.left : m_line_size));
        return;
    }
    if (m_owner != nullptr) {
        page ? m_owner->PageUp() : m_owner->LineUp();
        return;
    }
    if (page) {
        ApplyPosition(m_position - (m_pos.bottom - m_pos.top));
        return;
    }
    SendScrollToParent(0, 0);
}

void CScrollBarUI::StepForward(bool page) {
    if (m_horizontal) {
        if (m_owner != nullptr) {
            page ? m_owner->PageRight() : m_owner->LineRight();
            return;
        }
        ApplyPosition(m_position + (page ? m_pos.right - m_pos.left : m_line_size));
        return;
    }
    if (m_owner != nullptr) {
        page ? m_owner->PageDown() : m_owner->LineDown();
        return;
    }
    if (page) {
        ApplyPosition(m_position + (m_pos.bottom - m_pos.top));
        return;
    }
    SendScrollToParent(1, 0);
}

// A point on the thumb moves nothing. That is what ends the repeated paging of a held track once
// the thumb has arrived under the pointer.
void CScrollBarUI::PageTowards(POINT point) {
    if (m_horizontal) {
        if (point.x < m_thumb.rect.left) {
            StepBack(/*page=*/true);
        } else if (point.x >= m_thumb.rect.right) {
            StepForward(/*page=*/true);
        }
        return;
    }
    if (point.y < m_thumb.rect.top) {
        StepBack(/*page=*/true);
    } else if (point.y >= m_thumb.rect.bottom) {
        StepForward(/*page=*/true);
    }
}

// A return means the event is used up here; a break hands it on to CControlUI::Event at the end.
void CScrollBarUI::Event(TEventUI& event) {
    CPaintManagerUI* manager = GetManager();
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN: {
        if (!IsEnabled()) {
            break;
        }
        // Offset and tick count are cleared so that a new press inherits nothing from the previous
        // one.
        m_drag_offset = 0;
        m_repeat_count = 0;
        if (manager != nullptr) {
            manager->SetTimer(this, m_timer_id, 50);
            manager->SetCapture();
        }
        if (::PtInRect(&m_first.rect, event.ptMouse)) {
            m_first.state |= UISTATE_PUSHED;
            // Line steps without an owner: a horizontal bar moves itself, a
            // vertical one asks its parent.
            if (m_horizontal && m_owner == nullptr) {
                ApplyPosition(m_position - m_line_size);
            } else {
                StepBack(/*page=*/false);
            }
        } else if (::PtInRect(&m_second.rect, event.ptMouse)) {
            m_second.state |= UISTATE_PUSHED;
            if (m_horizontal && m_owner == nullptr) {
                ApplyPosition(m_position + m_line_size);
            } else {
                StepForward(/*page=*/false);
            }
        } else if (::PtInRect(&m_thumb.rect, event.ptMouse)) {
            m_thumb.state |= UISTATE_CAPTURED | UISTATE_PUSHED;
            m_state |= UISTATE_CAPTURED;
            // The drag is measured from the point and position of the press rather than from the
            // last move, so rounding errors do not add up.
            m_drag_start = event.ptMouse;
            m_drag_start_position = m_position;
        } else {
            // The first page is immediate. No part is marked as pushed, which is how the timer
            // later recognises a held track.
            PageTowards(event.ptMouse);
        }
        Invalidate();
        return;
    }
    case UIEVENT_MOUSEMOVE: {
        // A drag only records how far to scroll; the timer does the scrolling, so many moves
        // between two ticks cost one update.
        if ((m_thumb.state & UISTATE_CAPTURED) != 0) {
            const int free_length =
                m_horizontal ? (m_second.rect.left - m_first.rect.right) - (m_thumb.rect.right - m_thumb.rect.left)
                             : (m_second.rect.top - m_first.rect.bottom) - (m_thumb.rect.bottom - m_thumb.rect.top);
            // The free length is zero when the thumb fills the track, as with range 0; the offset
            // then stays at 0 and the division is avoided.
            if (free_length != 0) {
                const int moved = m_horizontal ? event.ptMouse.x - m_drag_start.x : event.ptMouse.y - m_drag_start.y;
                // Converts pixels to positions: with a range of 20 and 41 free pixels, a move of
                // 10 gives 10 * 20 / 41 = 4.
                m_drag_offset = moved * m_range / free_length;
            }
            return;
        }
        if (IsEnabled()) {
            const UINT before = m_thumb.state;
            if (::PtInRect(&m_thumb.rect, event.ptMouse)) {
                m_thumb.state |= UISTATE_HOT;
            } else {
                m_thumb.state &= ~UISTATE_HOT;
            }
            // Repaints only when the pointer enters or leaves the thumb, not on every move.
            if (before != m_thumb.state) {
                Invalidate();
            }
        }
        return;
    }
    case UIEVENT_TIMER: {
        // Ticks of other timers go on to the base class.
        if (static_cast<int>(event.wParam) != m_timer_id) {
            break;
        }
        ++m_repeat_count;
        if ((m_thumb.state & UISTATE_CAPTURED) != 0) {
            const int target = m_drag_start_position + m_drag_offset;
            if (m_owner != nullptr) {
                // The owner's position is read first so that the other axis keeps its value.
                SIZE pos = m_owner->GetScrollPos();
                (m_horizontal ? pos.cx : pos.cy) = target;
                m_owner->SetScrollPos(pos);
            } else {
                ApplyPosition(target);
                if (!m_horizontal) {
                    // The parent gets the target as computed from the drag, while ApplyPosition
                    // clamps only the bar's own position.
                    SendScrollToParent(5, target);
                }
            }
            Invalidate();
            return;
        }
        // Ticks 1 to 5 do nothing, so with a 50 ms timer the first repeat comes after about 300
        // ms. Drags are handled above and do not wait.
        if (m_repeat_count <= kRepeatDelayTicks) {
            return;
        }
        if ((m_first.state & UISTATE_PUSHED) != 0) {
            if (m_owner != nullptr) {
                StepBack(/*page=*/false);
            } else {
                ApplyPosition(m_position - m_line_size);
            }
        } else if ((m_second.state & UISTATE_PUSHED) != 0) {
            if (m_owner != nullptr) {
                StepForward(/*page=*/false);
            } else {
                ApplyPosition(m_position + m_line_size);
            }
        } else if ((m_state & UISTATE_CAPTURED) == 0 && manager != nullptr && manager->IsCaptured()) {
            PageTowards(manager->GetCursorClientPos());
        }
        return;
    }
    case UIEVENT_BUTTONUP:
    // Losing the capture ends a press just as a release does; otherwise the timer and the pushed
    // look would stay on. A drag keeps the position applied by its last tick.
    case UIEVENT_CAPTURELOST: {
        m_repeat_count = 0;
        m_drag_offset = 0;
        if (manager != nullptr) {
            manager->KillTimer(this, m_timer_id);
            manager->ReleaseCapture();
        }
        if ((m_thumb.state & UISTATE_CAPTURED) != 0) {
            m_thumb.state &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
            m_state &= ~UISTATE_CAPTURED;
        } else if ((m_first.state & UISTATE_PUSHED) != 0) {
            m_first.state &= ~UISTATE_PUSHED;
        } else if ((m_second.state & UISTATE_PUSHED) != 0) {
            m_second.state &= ~UISTATE_PUSHED;
        } else {
            // After a press on the track no part's look has changed, so no repaint is needed.
            return;
        }
        Invalidate();
        return;
    }
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) {
            m_first.state &= ~UISTATE_HOT;
            m_second.state &= ~UISTATE_HOT;
            m_thumb.state &= ~UISTATE_HOT;
        }
        break;
    // Context menu and focus events stop here and do not reach the base class.
    case UIEVENT_CONTEXTMENU:
    case UIEVENT_FOCUS:
        return;
    default:
        break;
    }
    CControlUI::Event(event);
}

void CScrollBarUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"horizontal") {
        // The comparison is exact, so a value other than "true" makes the bar vertical.
        SetHorizontal(value == u"true");
    } else if (name == u"linesize") {
        m_line_size = UiParseInt(value);
    } else if (name == u"range") {
        SetScrollRange(UiParseInt(value));
    } else if (name == u"value") {
        // The value is clamped to the range known at this moment, so the range has to be set
        // first: a value of 5 given while the range is 0 ends up as 0.
        ApplyPosition(UiParseInt(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}
