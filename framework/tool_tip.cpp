/*
 * Turns a marked-up tip string into a title and a table and paints them in a popup. Show() parses
 * the text, measures the columns and sizes the window; paintEvent() later draws from that stored
 * content and those widths without measuring again. Once shown, the tip ignores further Show()
 * calls until Hide() clears m_shown, so a caller that wants new text must hide it first.
 */
#include "framework/tool_tip.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "foundation/gui/font_cache.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kColumnPadding = 4;
constexpr int kWidthPadding = 7;
constexpr int kHeightPadding = 2;
constexpr int kTextInset = 2;
constexpr int kShadeBand = 2;
constexpr COLORREF kShadeEnd = RGB(188, 209, 226);
constexpr COLORREF kBorderColor = RGB(125, 162, 206);

int Channel(COLORREF color, int shift) {
    return static_cast<int>((color >> shift) & 0xFF);
}

// Works channel by channel and multiplies before dividing, so small steps are not lost to integer
// division: 255 towards 188 at step 5 of 10 gives 255 - 33 = 222. steps must not be zero, which
// paintEvent() ensures.
COLORREF Blend(COLORREF from, COLORREF to, int step, int steps) {
    auto mix = [&](int shift) {
        return Channel(from, shift) + (Channel(to, shift) - Channel(from, shift)) * step / steps;
    };
    return RGB(mix(0), mix(8), mix(16));
}

} // namespace

STipContent ParseTipText(const CString& text) {
    STipContent content;
    const std::u16string_view view(text.GetString(), static_cast<size_t>(text.GetLength()));
    size_t pos = 0;
    const size_t first_end = view.find_first_of(u"\x01\x02");
    // A first field ended by the column mark is a table cell, so the title stays empty and the
    // table starts at 0. "Title\x01A\x02B\x01" gives the title and one row {A, B}.
    if (first_end == std::u16string_view::npos || view[first_end] == kTipRowEnd) {
        content.title = CString(view.substr(0, first_end == std::u16string_view::npos ? view.size() : first_end));
        pos = first_end == std::u16string_view::npos ? view.size() : first_end + 1;
    }
    std::vector<CString> row;
    size_t field_start = pos;
    for (; pos < view.size(); ++pos) {
        if (view[pos] != kTipRowEnd && view[pos] != kTipNextColumn) {
            continue;
        }
        row.emplace_back(view.substr(field_start, pos - field_start));
        if (view[pos] == kTipRowEnd) {
            content.rows.push_back(std::move(row));
            row.clear();
        }
        field_start = pos + 1;
    }
    // A closing row end leaves nothing over and adds no blank row, but a text ending in a column
    // mark still gets its empty last cell: "A\x02" gives {A, ""}.
    if (field_start < view.size() || !row.empty()) {
        row.emplace_back(view.substr(field_start));
        content.rows.push_back(std::move(row));
    }
    return content;
}

KToolTip::KToolTip(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_font = GetFontCache().GetSystemFont(ESystemFont::Status).font;
    m_bold_font = m_font;
    m_bold_font.setBold(true);
}

void KToolTip::Show(QWidget* owner, const QPoint& point, const CString& text) {
    if (text.IsEmpty() || m_shown) {
        return;
    }
    m_content = ParseTipText(text);
    const QFontMetrics metrics(m_font);
    m_column_widths.clear();
    for (const auto& row : m_content.rows) {
        // Rows may differ in length; the widths grow to the longest one, so paintEvent() can index
        // them by any row's columns.
        if (m_column_widths.size() < row.size()) {
            m_column_widths.resize(row.size(), 0);
        }
        for (size_t col_idx = 0; col_idx < row.size(); ++col_idx) {
            const int width = metrics.horizontalAdvance(ToQString(row[col_idx])) + kColumnPadding;
            m_column_widths[col_idx] = std::max(m_column_widths[col_idx], width);
        }
    }
    m_row_height = metrics.height() + 1;
    int table_width = 0;
    for (const int width : m_column_widths) {
        table_width += width;
    }
    const int title_width = QFontMetrics(m_bold_font).horizontalAdvance(ToQString(m_content.title));
    // An empty title takes no line. A title and two rows at a row height of 14 make 3 * 14 + 2 =
    // 44 pixels.
    const int row_count = static_cast<int>(m_content.rows.size()) + (m_content.title.IsEmpty() ? 0 : 1);
    resize(std::max(title_width, table_width) + kWidthPadding, row_count * m_row_height + kHeightPadding);
    move(owner != nullptr ? owner->mapToGlobal(point) : point);
    m_shown = true;
    show();
}

void KToolTip::Hide() {
    hide();
    m_shown = false;
}

void KToolTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const COLORREF start = GetSysColor(COLOR_WINDOW);
    // With an odd height the bands stop one pixel short, and the border drawn afterwards covers
    // that last line.
    const int bands = std::max(1, height() / kShadeBand);
    for (int band_idx = 0; band_idx < bands; ++band_idx) {
        painter.fillRect(0, band_idx * kShadeBand, width(), kShadeBand,
                         QColorFromColorRef(Blend(start, kShadeEnd, band_idx, bands)));
    }
    painter.setPen(QColorFromColorRef(kBorderColor));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.setPen(QColorFromColorRef(GetSysColor(COLOR_INFOTEXT)));
    int y = 1;
    if (!m_content.title.IsEmpty()) {
        painter.setFont(m_bold_font);
        painter.drawText(QRect(kTextInset, y, width() - kTextInset, m_row_height), Qt::AlignVCenter,
                         ToQString(m_content.title));
        y += m_row_height;
    }
    painter.setFont(m_font);
    for (const auto& row : m_content.rows) {
        int x = kTextInset;
        for (size_t col_idx = 0; col_idx < row.size(); ++col_idx) {
            painter.drawText(QRect(x, y, m_column_widths[col_idx], m_row_height), Qt::AlignVCenter,
                             ToQString(row[col_idx]));
            x += m_column_widths[col_idx];
        }
        y += m_row_height;
    }
}
