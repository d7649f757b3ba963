/*
 * Sizes and paints the pieces of a tool bar and the status bar. Each EstimateSize ignores the
 * space offered and answers 0 for the direction it does not decide. The bars derive their height
 * from the caption font, so the fonts must be loaded first. Each DoPaint draws within m_pos and
 * returns at once without a painter.
 */
#include "dui/tool_bar.h"

#include <QPainter>

#include "dui/ui_render.h"
#include "foundation/gui/ui_resources.h"

namespace {

constexpr int kLineColor = 36;
constexpr int kTextColor = 1;

int CaptionTextHeight() {
    return UiTextMetricsByIndex(kUiFontCaption).tmHeight;
}

} // namespace

CToolbarUI::CToolbarUI(CControlUI* parent) : CHorizontalLayoutUI(parent) {
}

SIZE CToolbarUI::EstimateSize(SIZE) {
    // A fixed height of 0 means none was set; a caption height of 13 then gives 23.
    return SIZE{0, m_fixed_height != 0 ? m_fixed_height : CaptionTextHeight() + 10};
}

CToolGripperUI::CToolGripperUI(CControlUI* parent) : CControlUI(parent) {
}

SIZE CToolGripperUI::EstimateSize(SIZE) {
    return SIZE{12, 0};
}

void CToolGripperUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    const QColor color = ThemePenByIndex(kLineColor).color();
    // A gripper from 0 to 20 gets rows at 6, 8, 10, 12 and 14.
    for (int y = m_pos.top + 6; y <= m_pos.bottom - 6; y += 2) {
        dc->fillRect(QRect(m_pos.left + 5, y, 3, 1), color);
    }
}

CToolSeparatorUI::CToolSeparatorUI(CControlUI* parent) : CControlUI(parent) {
}

SIZE CToolSeparatorUI::EstimateSize(SIZE) {
    return SIZE{3, 0};
}

void CToolSeparatorUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    const int length = (m_pos.bottom - 3) - (m_pos.top + 2);
    // A height of 20 gives a line of 15; at 5 or less nothing is drawn.
    if (length > 0) {
        dc->fillRect(QRect(m_pos.left + 1, m_pos.top + 2, 1, length), ThemePenByIndex(kLineColor).color());
    }
}

CStatusbarUI::CStatusbarUI(CControlUI* parent) : CContainerUI(parent) {
}

SIZE CStatusbarUI::EstimateSize(SIZE) {
    return SIZE{0, CaptionTextHeight() + 10};
}

void CStatusbarUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    DrawStatusbarFrame(*dc, m_pos);
    RECT text{m_pos.left + 8, m_pos.top + 2, m_pos.right - 8, m_pos.bottom - 2};
    DrawPrettyText(dc, text, m_text.GetString(), kTextColor, DT_SINGLELINE | DT_VCENTER, nullptr, nullptr, nullptr);
}
