/*
 * Turns mouse and key events into clicks for two buttons that share one input path and differ only
 * in how they paint. A press sets the captured and pushed bits in m_state, moves keep the pushed
 * bit in step with the pointer, and a release inside the bounds ends in Activate. Space and Enter
 * call Activate directly. What Event does not finish itself goes on to CControlUI.
 */
#include "dui/buttons.h"

#include "dui/paint_manager.h"
#include "dui/ui_render.h"
#include "platform/core/virtual_keys.h"

namespace {

constexpr int kTextColor = 1;

} // namespace

CButtonUI::CButtonUI(CControlUI* parent) : CControlUI(parent) {
}

UINT CButtonUI::GetControlFlags() const {
    return m_flags | UIFLAG_TABSTOP;
}

bool CButtonUI::Activate() {
    // The base class can refuse the activation; then no click is sent and the caller gets false.
    if (!CControlUI::Activate()) {
        return false;
    }
    SendNotify(UINOTIFY_CLICK);
    return true;
}

SIZE CButtonUI::EstimateSize(SIZE) {
    SIZE size{0, UiTextMetricsByIndex(kUiFontMessage).tmHeight + 12};
    // Without a fixed width the text is measured, with no painter and DT_CALCRECT, so the call
    // only adjusts the rectangle. Text 40 wide and 16 high with padding 2 gives 44 by 32. A fixed
    // width skips the vertical padding too, leaving 28.
    if (m_fixed_width == 0) {
        RECT measured{0, 0, 9999, 20};
        DrawPrettyText(nullptr, measured, m_text.GetString(), kTextColor, DT_CALCRECT | DT_SINGLELINE, nullptr, nullptr,
                       nullptr);
        size.cx = measured.right - measured.left + 2 * m_pad_horizontal;
        size.cy += 2 * m_pad_vertical;
    } else {
        size.cx = m_fixed_width;
    }
    if (m_fixed_height != 0) {
        size.cy = m_fixed_height;
    }
    return size;
}

void CButtonUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    DrawButton(*dc, m_pos, m_text.GetString(), &m_image, m_pad_horizontal, m_pad_vertical, m_pad_horizontal,
               m_pad_vertical, m_state, m_text_style);
}

void CButtonUI::Event(TEventUI& event) {
    const bool inside = ::PtInRect(&m_pos, event.ptMouse);
    switch (event.Type) {
    case UIEVENT_KEYDOWN:
        if (event.chKey == u' ' || event.chKey == VK_RETURN) {
            Activate();
            return;
        }
        break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (inside && IsEnabled()) {
            m_state &= ~UISTATE_HOT;
            m_state |= UISTATE_CAPTURED | UISTATE_PUSHED;
            Invalidate();
        }
        break;
    case UIEVENT_MOUSEMOVE:
        if ((m_state & UISTATE_CAPTURED) != 0) {
            if (inside) {
                m_state |= UISTATE_PUSHED;
            } else {
                m_state &= ~UISTATE_PUSHED;
            }
            Invalidate();
        }
        break;
    case UIEVENT_BUTTONUP:
        if ((m_state & UISTATE_CAPTURED) != 0) {
            // The bits are cleared before Activate, so a click handler finds the button already
            // released. A release outside ends the press without a click.
            m_state &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
            if (inside) {
                Activate();
            }
            Invalidate();
        }
        break;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) {
            m_state |= UISTATE_HOT;
            Invalidate();
        }
        break;
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) {
            m_state &= ~UISTATE_HOT;
            Invalidate();
        }
        break;
    default:
        break;
    }
    CControlUI::Event(event);
}

void CButtonUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"align") {
        const bool center = value.find(u"center") != std::u16string_view::npos;
        const bool right = value.find(u"right") != std::u16string_view::npos;
        // The new style replaces the old one whole. A value with neither word leaves it untouched.
        if (center || right) {
            m_text_style = DT_SINGLELINE | (center ? DT_CENTER : 0) | (right ? DT_RIGHT : 0);
        }
    } else if (name == u"valign") {
        // Accepted; the vertical placement follows the text style.
    } else if (name == u"icon") {
        // A spec that gives no image keeps the current one.
        if (const SIconPair* image = ImageFromSpec(value)) {
            m_image = *image;
        }
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

CToolButtonUI::CToolButtonUI(CControlUI* parent) : CButtonUI(parent) {
}

void CToolButtonUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    DrawToolButton(*dc, m_pos, m_text.GetString(), &m_image, m_state, m_text_style, m_pad_horizontal, m_pad_vertical);
}
