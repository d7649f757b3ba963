// Painting of the tab bar. Everything is drawn into the bar's long-lived
// KMemDC and copied to the screen once. The inactive tabs are drawn first,
// left to right, and the active tab last, so that its slanted right edge lies
// over its neighbour; the two rows along the edge that faces the windows are
// drawn over everything, left open under the active tab so that it joins its
// window.

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <algorithm>

#include "foundation/gui/cell_drawing.h"
#include "foundation/gui/font_cache.h"
#include "foundation/theme_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"
#include "windows/tab_bar_view.h"
#include "windows/tab_bar_view_internal.h"

using namespace tab_bar;

namespace {

// An odd height, so that taking two pixels off for each of five steps ends in a tip of exactly
// one: 9 - 2 * 4 = 1. Changing it means changing the loops that count to five.
constexpr int kArrowHeight = 9;

// RECT leaves out its right and bottom edges while QRect takes a size, so {10, 2, 50, 20} becomes
// 40 by 18 at (10, 2).
QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// A solid triangle of one-pixel columns from `x` towards `x + step * 4`,
// 9, 7, 5, 3 and 1 pixels high, centred on one middle row.
void DrawColumnArrow(QPainter& dc, int x, int step, int top, COLORREF color) {
    // Each column starts one pixel lower and ends one pixel higher than the one before, so the
    // middle row stays at top + 4: column 2 is 5 high and covers top + 2 to top + 6.
    for (int column = 0; column < 5; ++column) {
        const int height = kArrowHeight - 2 * column;
        PaintSolidRect(dc, RECT{x + step * column, top + column, x + step * column + 1, top + column + height}, color);
    }
}

} // namespace

void CTabBarView::paintEvent(QPaintEvent* event) {
    QPainter target(this);
    const QRect area = event->rect();
    // QRect::right() and bottom() name the last pixel inside, and RECT wants the one after it,
    // hence the + 1.
    const RECT update_rect{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    QPainter& dc = m_mem_dc.Begin(target, &update_rect);
    dc.setRenderHint(QPainter::Antialiasing, false);

    PaintSolidRect(dc, RECT{0, 0, width(), height()}, ThemeColorByIndex(CLR_T_CTRL_BACK));
    const RECT strip = GetStripRect();
    if ((m_flags & TABBAR_NAVIGATION) != 0) {
        DrawNavigation(dc, strip);
    }
    // DrawInfoFields measures with this font but does not select it, so it has to be set before
    // that call.
    dc.setFont(m_normal_font->font);

    int tabs_end = StartX();
    // Tabs scrolled off to the left take no room and are not summed. The clamp matters because a
    // negative index cast to size_t would become huge and skip every tab.
    for (size_t index = static_cast<size_t>(std::max(m_first_visible, 0)); index < m_tabs.size(); ++index) {
        tabs_end += m_tabs[index].width;
    }
    // Drawn before the tabs, so that a slanted edge reaching past the last tab's width lies over
    // the fields.
    DrawInfoFields(dc, tabs_end + kInfoFieldGap, strip);

    for (int index = m_first_visible; index < static_cast<int>(m_tabs.size()); ++index) {
        if (index != m_active) {
            DrawTab(dc, index, strip);
        }
    }
    RECT active_rect{};
    const bool active_shown = GetTabRect(m_active, &active_rect);
    if (active_shown) {
        DrawTab(dc, m_active, strip);
    }

    const bool top = (m_flags & TABBAR_TOP) != 0;
    // The outer row is painted across the full width; only the inner one is interrupted for the
    // active tab. With a TABBAR_TOP strip from 0 to 20 they are rows 19 and 18.
    const int outer_row = top ? strip.bottom - 1 : strip.top;
    const int inner_row = top ? strip.bottom - 2 : strip.top + 1;
    PaintSolidRect(dc, RECT{0, outer_row, width(), outer_row + 1}, ThemeColorByIndex(CLR_T_BACKGROUND));
    if (active_shown) {
        // The slanted edge reaches about half the strip's height beyond the tab's width. A tab at
        // 10, 60 wide, in a strip 20 high leaves the row open from 10 up to 80, which is also
        // where DrawTab ends the slant of a TABBAR_TOP tab. The two formulas must change together.
        const int gap_end = active_rect.left + m_strip_height / 2 + (active_rect.right - active_rect.left);
        PaintSolidRect(dc, RECT{0, inner_row, active_rect.left, inner_row + 1}, kOutlineActive);
        PaintSolidRect(dc, RECT{gap_end, inner_row, width(), inner_row + 1}, kOutlineActive);
    } else {
        PaintSolidRect(dc, RECT{0, inner_row, width(), inner_row + 1}, kOutlineActive);
    }
    m_mem_dc.Flush();
}

void CTabBarView::DrawNavigation(QPainter& dc, const RECT& strip) const {
    // Without TABBAR_TOP the 4 puts the arrows' middle row, top + 4, half a strip height above the
    // bottom edge.
    const int top = (m_flags & TABBAR_TOP) != 0 ? strip.top + 4 : strip.bottom - m_strip_height / 2 - 4;
    const COLORREF left_color = m_first_visible == 0 ? kArrowDisabled : kArrowEnabled;
    // The right arrow is greyed once the last tab is the first one shown. With no tabs the bound
    // is -1, so it is greyed then too.
    const COLORREF right_color = m_first_visible >= GetTabCount() - 1 ? kArrowDisabled : kArrowEnabled;
    // Both point outwards: the widest column is nearest the middle.
    DrawColumnArrow(dc, 16, -1, top, left_color);
    DrawColumnArrow(dc, 19, +1, top, right_color);
    // A third triangle, pointing down: rows 9, 7, 5, 3 and 1 wide, starting at x = 1 and centred
    // on x = 5. It has no disabled colour.
    for (int row = 0; row < 5; ++row) {
        const int y = top + 2 + row;
        PaintSolidRect(dc, RECT{1 + row, y, 1 + row + kArrowHeight - 2 * row, y + 1}, kArrowEnabled);
    }
}

void CTabBarView::DrawInfoFields(QPainter& dc, int left, const RECT& strip) const {
    if (m_fields.empty()) {
        return;
    }
    const bool top_strip = (m_flags & TABBAR_TOP) != 0;
    // Both cases give a band four pixels lower than the strip and keep it off the two rows drawn
    // last along the window edge.
    const int band_top = top_strip ? strip.top + 1 : strip.top + 3;
    const int band_bottom = top_strip ? strip.bottom - 3 : strip.bottom - 1;
    const int band_height = band_bottom - band_top;
    const QFontMetrics metrics(m_normal_font->font);
    int right = strip.right - 2;
    // Laid out from the last field to the first; the first takes what is left.
    for (int index = static_cast<int>(m_fields.size()) - 1; index >= 0; --index) {
        const STabBarField& field = m_fields[static_cast<size_t>(index)];
        const QString text = ToQString(field.text);
        int field_left = left;
        if (index > 0) {
            // With right at 300 and a text 50 wide the field starts at 246, and the next one to
            // its left ends at 244. A field that would pass `left` is cut there, which puts the
            // next right edge at left - 2, so the remaining fields, the first included, are not
            // drawn.
            field_left = std::max(left, right - (metrics.horizontalAdvance(text) + 4));
        }
        if (right > field_left) {
            if (field.back_color != kDefaultColor) {
                PaintSolidRect(dc, RECT{field_left, band_top, right, band_bottom}, field.back_color);
            }
            if (index > 0) {
                PaintSolidRect(dc, RECT{field_left, band_top + 1, field_left + 1, band_top + 1 + band_height - 2},
                               ThemeColorByIndex(CLR_T_CTRL_BORDER_DARK));
            }
            // The inset equals the 4 added to the text's width above, so a field that was not cut
            // shows its text whole; others are elided.
            const QRect text_rect(field_left + 4, band_top, right - field_left - 4, band_height);
            if (text_rect.width() > 0) {
                const COLORREF color =
                    field.text_color != kDefaultColor ? field.text_color : ThemeColorByIndex(CLR_T_TEXT);
                dc.setPen(QColorFromColorRef(color));
                dc.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                            metrics.elidedText(text, Qt::ElideRight, text_rect.width()));
            }
        }
        right = field_left - 2;
    }
}

void CTabBarView::DrawTab(QPainter& dc, int index, const RECT& strip) const {
    RECT span{};
    // Callers pass indexes without checking them; a tab that has no rectangle is simply not drawn.
    if (!GetTabRect(index, &span)) {
        return;
    }
    const STabBarItem& tab = m_tabs[static_cast<size_t>(index)];
    const bool top_strip = (m_flags & TABBAR_TOP) != 0;
    const bool active = index == m_active;
    const int x0 = span.left;
    const int w = tab.width;
    const int top = top_strip ? strip.top + 1 : strip.top;
    const int bottom = top_strip ? strip.bottom : strip.bottom - 2;
    // Half the height sets the slant's run, which is centred roughly on x0 + w: it starts about c
    // before the tab's nominal right edge and ends about c after it, over the next tab.
    const int c = (bottom - top) / 2;

    COLORREF back = ThemeColorByIndex(active ? CLR_T_CTRL_BACK_ACTIVE : CLR_T_CTRL_BACK);
    COLORREF text = ThemeColorByIndex(CLR_T_TEXT);
    const COLORREF outline = active ? kOutlineActive : kOutlineInactive;
    // A tab's own colours replace the theme's only while it is inactive; the active tab shows its
    // back colour as a narrow band instead.
    if (!active) {
        if (tab.back_color != kDefaultColor) {
            back = tab.back_color;
        }
        if (tab.text_color != kDefaultColor) {
            text = tab.text_color;
        }
    }

    QPolygon shape;
    if (top_strip) {
        // The points start and end on the side that faces the window, so the polyline drawn from
        // them later stays open there, while drawPolygon closes the shape for the fill.
        shape << QPoint(x0, bottom) << QPoint(x0, top + 2) << QPoint(x0 + 2, top) << QPoint(x0 + w - c - 2, top)
              << QPoint(x0 + w - c + 3, top + 3) << QPoint(x0 + w + c + 1, bottom);
    } else {
        shape << QPoint(x0, top) << QPoint(x0, bottom - 2) << QPoint(x0 + 2, bottom) << QPoint(x0 + w - c - 2, bottom)
              << QPoint(x0 + w - c + 3, bottom - 3) << QPoint(x0 + w + c, top);
    }
    dc.save();
    // The band below is a plain rectangle running past the slant; the clip trims it to the tab's
    // shape.
    dc.setClipRegion(QRegion(shape, Qt::OddEvenFill), Qt::IntersectClip);
    dc.setPen(Qt::NoPen);
    dc.setBrush(QColorFromColorRef(back));
    dc.drawPolygon(shape, Qt::OddEvenFill);
    if (active && tab.back_color != kDefaultColor) {
        // The tab's own colour as a band along its outer edge.
        const RECT band =
            top_strip ? RECT{x0, top, x0 + w + c + 2, top + 3} : RECT{x0, bottom - 1, x0 + w + c + 2, bottom + 1};
        PaintSolidRect(dc, band, tab.back_color);
    }
    // Lifts the clip before the outline is drawn, since the outline runs along the clip's very
    // border and would lose pixels to it.
    dc.restore();
    dc.setPen(QColorFromColorRef(outline));
    dc.setBrush(Qt::NoBrush);
    dc.drawPolyline(shape);

    RECT text_rect{x0 + kTextInset, top, x0 + w, bottom};
    if (top_strip) {
        text_rect.bottom -= 1;
    } else {
        text_rect.top += 1;
    }
    // An image index outside the list counts as no image, and the text then keeps its normal
    // inset.
    if (m_images != nullptr && tab.image >= 0 && tab.image < static_cast<int>(m_images->size())) {
        (*m_images)[static_cast<size_t>(tab.image)].paint(&dc, QRect(x0 + kTextInset, text_rect.top, 16, 16));
        text_rect.left += kImageAdvance;
    }
    dc.setFont(m_normal_font->font);
    dc.setPen(QColorFromColorRef(text));
    dc.drawText(ToQRect(text_rect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, DisplayText(tab));
}
