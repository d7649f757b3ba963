// Painting of the grid window. One pass paints, in order: the corner, the row
// headers, the column titles with their sub-header and totals cells, and the
// cells in four blocks (frozen columns x frozen rows, frozen columns x
// scrolled rows, frozen rows x scrolled columns, the main block), each clipped
// to its own region. Only rows and columns that meet the update rectangle are
// laid out, so the cost of a pass depends on the viewport, never on the
// number of rows. Borders are collected while a block is painted and filled
// after it, so that a neighbour's background never covers them.

#include <QBitmap>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/colors.h"
#include "foundation/gui/cell_drawing.h"
#include "grid/grid_wnd.h"
#include "grid/grid_wnd_internal.h"
#include "platform/gui/qt_color.h"

namespace {

// One laid-out row or column: its index and where it lies.
struct SSpan {
    // Row number or visible column number, not the source's data column.
    int index;
    // Pixel where the row or column begins. For a partly scrolled column it can lie left of the
    // scrolled area, and the clip cuts off the hidden part.
    int start;
    int size;
};

// One border side of one cell, held back until the backgrounds around it are painted. PaintCell
// adds the strips; PaintCellBlocks and PaintRange fill them and empty the list.
struct SBorderStrip {
    RECT rect;
    COLORREF color;
};

QColor Qc(COLORREF color) {
    return QColorFromColorRef(color, QColor(Qt::black));
}

// The right and bottom of a RECT lie one past the last pixel. An empty or reversed rectangle draws
// nothing, so callers may pass a border of weight 0 without testing for it.
void FillRect(QPainter& painter, const RECT& rect, COLORREF color) {
    if (rect.right > rect.left && rect.bottom > rect.top) {
        painter.fillRect(ToQRect(rect), Qc(color));
    }
}

// The raised inner edge of a header cell: light at the top and left, dark at
// the bottom and right.
void DrawRaisedEdge(QPainter& painter, const RECT& rect) {
    const COLORREF light = ThemeColorByIndex(CLR_T_CTRL_BORDER_LIGHT);
    const COLORREF dark = ThemeColorByIndex(CLR_T_CTRL_BORDER_DARK);
    // The light lines go first and the dark ones last, so the two corners they share, top right
    // and bottom left, end up dark.
    FillRect(painter, RECT{rect.left, rect.top, rect.right, rect.top + 1}, light);
    FillRect(painter, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, light);
    FillRect(painter, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, dark);
    FillRect(painter, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, dark);
}

// The dotted grid line: silver on every second pixel over the cell colour. A
// pattern brush whose origin follows the scroll phase keeps the dots in place
// while the grid scrolls.
const QBrush& DottedBrush() {
    // Built once, at the first call, and kept for the life of the program. The dot colour is a
    // constant, so a change of theme does not make the brush stale.
    static const QBrush brush = [] {
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Dots at (0,0) and (1,1) of a 2 by 2 tile put a dot wherever x + y is even, counted from
        // the brush origin. DotStrip has to follow the same rule, as lines of both kinds meet in
        // one grid.
        image.setPixelColor(0, 0, Qc(kDottedLineColor));
        image.setPixelColor(1, 1, Qc(kDottedLineColor));
        return QBrush(image);
    }();
    return brush;
}

// The same dots blitted from a ready strip: a pattern fill of a one-pixel
// line costs a brush set-up per line, and a grid draws two lines per cell.
// Pixel (x, y) of a line is a dot when x + y plus the origin is even, as with
// the pattern brush; the strip is entered at the offset that gives that
// parity. Only for raster painting without scaling (not for printing); lines
// longer than the strip take the brush.
constexpr int kDotStripLength = 4096;

const QImage& DotStrip(bool vertical) {
    auto make = [](bool column) {
        // The strip is one pixel longer than the longest line it serves: a line of 4096 pixels
        // entered at offset 1 still reads pixels 1 to 4096, inside the 4097 there are.
        QImage image(column ? 1 : kDotStripLength + 1, column ? kDotStripLength + 1 : 1,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int at = 0; at <= kDotStripLength; at += 2) {
            image.setPixelColor(column ? 0 : at, column ? at : 0, Qc(kDottedLineColor));
        }
        return image;
    };
    static const QImage horizontal = make(/*column=*/false);
    static const QImage vertical_strip = make(/*column=*/true);
    return vertical ? vertical_strip : horizontal;
}

// Draws one grid line by either of two ways that give the same dots. The strip is copied when the
// caller allows it and the line is one pixel thick and no longer than the strip; all else, an
// empty line included, takes the brush. The brush way leaves a changed brush origin behind, which
// PaintCell puts back.
void FillDottedLine(QPainter& painter, const QRect& line, QPoint origin, bool blit) {
    const bool vertical = line.width() == 1 && line.height() > 1;
    const int length = vertical ? line.height() : line.width();
    if (!blit || line.isEmpty() || (line.width() != 1 && line.height() != 1) || length > kDotStripLength) {
        painter.setBrushOrigin(origin);
        painter.fillRect(line, DottedBrush());
        return;
    }
    // The first pixel of the strip is a dot, so an even sum enters at 0 and an odd one at 1. A
    // line starting at (3,4) with origin (0,0) sums to 7 and enters at 1, which is clear; the next
    // pixel, (4,4), gets the dot.
    const int offset = (line.x() + line.y() + origin.x() + origin.y()) & 1;
    painter.drawImage(line.topLeft(), DotStrip(vertical),
                      vertical ? QRect(0, offset, 1, length) : QRect(offset, 0, length, 1));
}

bool HasAnyBorder(const SCellFormat& format) {
    return (format.flags & kCellBordersMask) != 0;
}

} // namespace

// State handed through the methods of one pass. It is made anew for each call of PaintAll or
// PaintRange, so no strip, merged block or font note outlives the pass.
struct CGridWnd::SPaintContext {
    bool printing = false;
    bool focused = false;
    // Whether the outline and the colours of the current row, and the hot row's outline, may show.
    // False while printing, and without the focus when the style ties the marks to it.
    bool current_row_marks = false;
    // The update rectangle grown by a pixel or two. It decides what is laid out, while "pass"
    // decides what may be drawn on.
    QRect update;
    QRect pass; // the pixels this pass owns; the clips of its parts stay inside
    std::vector<SBorderStrip> borders;
    // Rectangles of the merged ranges drawn so far. The first cell of a range that is met paints
    // the whole of it; the others find the rectangle here and return.
    std::vector<RECT> painted_merged;
    // Saves setting the same font for cell after cell. Code that sets another font, or restores
    // the painter's state, has to put this back to null, or the next cell would be drawn in the
    // wrong font.
    HCELLFONT painter_font = nullptr; // the font last set on the painter by a cell
};

// ---- Format resolution ----------------------------------------------------------

SCellFormat CGridWnd::ResolveCellFormat(int row, int visible_column, CString* text) {
    // The source fills in what it cares about and the steps below supply the rest: alignment,
    // background, text colour and font. Row -1 stands for the sub-header and -2 for the totals
    // row. With no source, or a column out of range, the bare format is returned and "text" is
    // left as it was.
    SCellFormat format;
    if (m_source == nullptr || visible_column < 0 || visible_column >= GetVisibleColumnCount()) {
        return format;
    }
    const int data_column = m_columns[visible_column].data_column;
    const char16_t* cell_text = nullptr;
    if (row == -1) {
        cell_text = m_source->GetHeaderText(kHeaderTypeName, -1, data_column, format);
        if (format.GetBorderWeight(ECellBorder::Bottom) == 0) {
            // The weight is known to be 0 here, so OR-ing in 2 gives exactly 2. A border the
            // source chose itself is left alone.
            format.flags |= 2u << kCellBorderBottomShift;
            format.border_bottom = kBlack;
        }
    } else if (row == -2) {
        cell_text = m_source->GetHeaderText(kHeaderTotal, -1, data_column, format);
        if (format.GetBorderWeight(ECellBorder::Top) == 0) {
            format.flags |= 2u << kCellBorderTopShift;
            format.border_top = kBlack;
        }
    } else {
        cell_text = m_source->GetCellText(row, data_column, format);
    }
    if (text != nullptr) {
        *text = cell_text;
    }
    if ((format.flags & kCellHorzAlignSet) == 0) {
        format.SetHorzAlign(kCellAlignLeft);
    }
    if ((format.flags & kCellVertAlignSet) == 0) {
        format.SetVertAlign(kCellAlignBottom);
    }
    if (format.back_color == kDefaultColor) {
        const DWORD kind = (format.flags & kCellShadingMask) >> kCellShadingShift;
        // Rows alternate unless the shading kind fixes the colour. Row 0 gives false and takes
        // m_row_colors[1], row 1 takes m_row_colors[0]. In C++ -1 % 2 is -1, so the test against
        // 0, not 1, makes the sub-header count as odd too.
        bool first_colour = (row % 2) != 0;
        if (kind == 2) {
            first_colour = true;
        } else if (kind == 1) {
            first_colour = false;
        }
        format.back_color = m_row_colors[first_colour ? 0 : 1];
    }
    if (format.text_color == kDefaultColor) {
        format.text_color = m_text_color;
    }
    if (format.font == nullptr) {
        format.font = m_cell_font;
    }
    return format;
}

// ---- The pass ---------------------------------------------------------------------

void CGridWnd::paintEvent(QPaintEvent* event) {
    // While painting is suspended the event is used up without drawing anything.
    if (m_paint_suspended > 0) {
        return;
    }
    {
        // The painter lives in this inner block so that painting has ended before the widening
        // below is queued.
        QPainter painter(viewport());
        const QRegion& region = event->region();
        if (region.rectCount() <= 1) {
            PaintAll(painter, event->rect());
        } else {
            // A scroll leaves apart the uncovered strip and the rows of the
            // current cell and the selection: one pass for each, not one over
            // all between.
            for (const QRect& rect : region) {
                painter.save();
                // Parts of PaintAll, such as the frozen titles and the black closing lines, set no
                // clip of their own. Without this one they could draw over pixels that belong to
                // another rectangle of the region.
                painter.setClipRect(rect);
                PaintAll(painter, rect);
                painter.restore();
            }
        }
    }
    if (!m_number_widths.empty()) {
        // Not within the pass: a wider column may bring in a scroll bar,
        // which changes the viewport being painted.
        QMetaObject::invokeMethod(
            this, [this] { WidenForNumbers(); }, Qt::QueuedConnection);
    }
}

// Columns are sized from the rows measured when the data came (the first
// few hundred): a result of millions of rows cannot be read through for the
// widest number. A number cut short would read as another one and shows as
// '#' instead, so a pass that meets one too wide for its column widens the
// column (as far as a measured column may grow, and never one the user
// sized) and the grid is painted again. Scrolling thus widens a column as
// the wider numbers come into view; a column never narrows by it.
void CGridWnd::NoteNumberWidth(int visible_column, const SCellFormat& format, const CString& text) {
    // Called by PaintCell for cells with a number format. It changes no width, it just notes the
    // one needed; WidenForNumbers applies the notes after the pass. Wrapped and ellipsis cells are
    // left out, as are columns of width 0.
    const SGridColumn& column = m_columns[visible_column];
    if (column.sized_by_user || column.width == 0 || text.IsEmpty() ||
        (format.flags & (kCellWrap | kCellEllipsis)) != 0) {
        return;
    }
    // A text 96 pixels wide needs 100. A column of 80 gets a note, one of 100 or more does not. A
    // need above kMaxMeasuredWidth is dropped altogether, not cut down to the limit.
    const int needed = TextWidth(FontFor(format.font), text) + 4;
    if (needed <= column.width || needed > kMaxMeasuredWidth) {
        return;
    }
    // One entry per column, holding the widest need of the pass: rows that need 90 and 120 leave
    // 120. The list is as short as the number of columns in view that are too narrow, so a plain
    // search will do.
    for (auto& [noted_column, width] : m_number_widths) {
        if (noted_column == visible_column) {
            width = std::max(width, needed);
            return;
        }
    }
    m_number_widths.emplace_back(visible_column, needed);
}

// Several paint events may each queue a call before the first one runs. The first takes all the
// notes and the later ones find the list empty and return false. True means that notes were taken
// and a repaint was asked for.
bool CGridWnd::WidenForNumbers() {
    if (m_number_widths.empty()) {
        return false;
    }
    // The list is emptied before the widths are applied, so that notes made by the repaint start a
    // fresh list.
    const std::vector<std::pair<int, int>> widths = std::exchange(m_number_widths, {});
    for (const auto& [visible_column, width] : widths) {
        // The columns may have changed between the pass and this queued call, so a noted index can
        // be out of range by now.
        if (visible_column < GetVisibleColumnCount()) {
            // The larger width wins: a column that has grown since the note was made is not
            // narrowed again.
            m_columns[visible_column].width = std::max(m_columns[visible_column].width, width);
        }
    }
    UpdateScrollBars(/*keep_positions=*/true);
    InvalidateAll();
    return true;
}

// Where the rows and columns that meet the update rectangle lie, split into
// the frozen ("fixed") and the scrolled parts, with the pass's clip regions.
struct CGridWnd::SPaintLayout {
    int width = 0;
    int grid_bottom = 0;
    int header = 0;
    int row_header = 0;
    int frozen_cols = 0;
    int frozen_width = 0;
    int frozen_height = 0;
    std::vector<SSpan> fixed_columns;
    std::vector<SSpan> scrolled_columns;
    std::vector<SSpan> fixed_rows;
    std::vector<SSpan> scrolled_rows;
    // Where the last column and the last row end, cut to the visible area. They cover all columns
    // and rows in view, not just those in the update rectangle, because the black closing lines
    // are drawn to these ends.
    int columns_right = 0;
    int rows_bottom = 0;
    // Everything between the headers and the totals row. PaintCellBlocks intersects it with the
    // clip of each block, so no cell can draw on a header or on the totals.
    QRect cells_clip;
    // Spans the full height of the viewport, as the titles and totals of the scrolled columns are
    // clipped with it too.
    QRect scrolled_cols_clip;
    QRect scrolled_rows_clip;
};

// Runs one pass over one rectangle: background, layout, corner, headers, cells, then the closing
// lines. The order matters, since the later parts are drawn over the earlier ones.
void CGridWnd::PaintAll(QPainter& painter, const QRect& update) {
    SPaintContext context;
    context.focused = HasStyle(kGridHasFocus);
    context.current_row_marks = context.focused || !HasStyle(kGridCurrentRowFocusOnly);
    // An outline lies partly outside the cells it frames: one pixel above and to the left, or two
    // with the wide style. A cell just right of or below the update can therefore reach into it,
    // and has to be laid out as well.
    const int extra = HasStyle(kGridWideOutline) ? 2 : 1;
    context.update = update.adjusted(-1, -1, extra, extra);
    context.pass = update;

    // Pixels that no cell covers, such as those past the last column or below the last row, keep
    // this colour.
    painter.fillRect(update, Qc(m_back));

    SPaintLayout layout;
    LayOutPaint(context.update, layout);

    // A scroll leaves a strip to paint: the headers it does not meet are
    // skipped (the pass is clipped to the update anyway).
    const QRect corner(0, 0, layout.row_header, layout.header);
    if (!corner.isEmpty() && corner.intersects(context.update)) {
        PaintCorner(painter, context, ToRect(corner));
    }
    if (layout.row_header > 0) {
        PaintRowHeaders(painter, context, layout);
    }
    const bool meets_titles = context.update.top() < layout.header;
    // QRect::bottom() is the last row of pixels inside the rectangle, not one past it, hence >=
    // here and the "+ 1" in LayOutPaint.
    const bool meets_totals = HasStyle(kGridTotalsRow) && context.update.bottom() >= layout.grid_bottom;
    if (meets_titles || meets_totals) {
        PaintColumnHeaders(painter, context, layout);
    }
    PaintCellBlocks(painter, context, layout);

    // The black lines that close the frozen areas.
    if (layout.frozen_cols > 0) {
        // The line takes the last pixel of the frozen area and adds no width. With a row header of
        // 40 and frozen columns of 160 it stands at x = 199, and the scrolled columns begin at
        // 200. It is drawn after the cells, which would otherwise cover it.
        const int edge = layout.row_header + layout.frozen_width - 1;
        FillRect(painter, RECT{edge, layout.header, edge + 1, layout.rows_bottom}, kBlack);
    }
    if (m_frozen_rows > 0) {
        const int edge = layout.header + layout.frozen_height - 1;
        FillRect(painter, RECT{layout.row_header, edge, layout.columns_right, edge + 1}, kBlack);
    }
}

// Walks the columns and rows in view and keeps those that meet "area". Positions are summed up
// along the way, so those that are skipped still move x and y on. It paints nothing and changes
// nothing in the grid.
void CGridWnd::LayOutPaint(const QRect& area, SPaintLayout& layout) const {
    const int width = viewport()->width();
    const int grid_bottom = GetGridAreaBottom();
    const int header = GetHeaderHeight();
    const int row_header = GetRowHeaderWidth();
    const int frozen_cols = GetFrozenColumns();
    const int frozen_width = GetFrozenColumnsWidth();
    const int frozen_height = GetFrozenRowsHeight();
    layout.width = width;
    layout.grid_bottom = grid_bottom;
    layout.header = header;
    layout.row_header = row_header;
    layout.frozen_cols = frozen_cols;
    layout.frozen_width = frozen_width;
    layout.frozen_height = frozen_height;

    int x = row_header;
    for (int column = 0; column < frozen_cols; ++column) {
        if (x < area.right() + 1 && x + m_columns[column].width > area.left()) {
            layout.fixed_columns.push_back(SSpan{column, x, m_columns[column].width});
        }
        x += m_columns[column].width;
    }
    // Columns scroll by pixels, so the first one can begin behind the frozen part. With a row
    // header of 40, frozen columns of 100 and an offset of 30, an 80 pixel column runs from 110 to
    // 190; it is kept because 190 > 140, and the clip hides its first 30 pixels.
    x = row_header + frozen_width - m_horz_offset;
    int columns_right = row_header + frozen_width;
    for (int column = frozen_cols; column < GetVisibleColumnCount() && x < width; ++column) {
        const int column_width = m_columns[column].width;
        if (x + column_width > row_header + frozen_width && x < area.right() + 1 && x + column_width > area.left()) {
            layout.scrolled_columns.push_back(SSpan{column, x, column_width});
        }
        x += column_width;
        // Taken before any test against "area", so that the result does not depend on which strip
        // is being painted.
        columns_right = std::max(columns_right, std::min(x, width));
    }
    if (frozen_cols > 0) {
        columns_right = std::max(columns_right, row_header + frozen_width);
    }
    layout.columns_right = columns_right;

    int y = header;
    for (int row = 0; row < m_frozen_rows; ++row) {
        const int height = GetRowHeight(row);
        // A row of height 0 is hidden and gets no span.
        if (height > 0) {
            layout.fixed_rows.push_back(SSpan{row, y, height});
        }
        y += height;
    }
    y = header + frozen_height;
    // Rows scroll as whole rows, so m_top_row counts rows below the frozen ones and the first
    // scrolled row starts exactly at the end of the frozen area. The loop ends at the bottom of
    // the view, however many rows the grid has.
    for (int row = m_frozen_rows + m_top_row; row < m_row_count && y < grid_bottom; ++row) {
        const int height = GetRowHeight(row);
        if (height > 0 && y < area.bottom() + 1 && y + height > area.top()) {
            layout.scrolled_rows.push_back(SSpan{row, y, height});
        }
        y += height;
    }
    layout.rows_bottom = std::min(y, grid_bottom);

    layout.cells_clip = QRect(row_header, header, width - row_header, grid_bottom - header);
    layout.scrolled_cols_clip =
        QRect(row_header + frozen_width, 0, std::max(0, width - row_header - frozen_width), viewport()->height());
    layout.scrolled_rows_clip =
        QRect(0, header + frozen_height, width, std::max(0, grid_bottom - header - frozen_height));
}

// Paints the labels of the frozen rows, then those of the scrolled rows, and last the blank box to
// the left of the totals row. That box lies below the clip used for the labels, so it is filled
// after the restore.
void CGridWnd::PaintRowHeaders(QPainter& painter, SPaintContext& context, const SPaintLayout& layout) {
    const int row_header = layout.row_header;
    const int header = layout.header;
    const int grid_bottom = layout.grid_bottom;
    painter.save();
    // setClipRect replaces the clip that paintEvent set for this rectangle, so the pass has to be
    // intersected in again, here and at the other clips.
    painter.setClipRect(QRect(0, header, row_header, grid_bottom - header).intersected(context.pass));
    for (const SSpan& span : layout.fixed_rows) {
        PaintRowHeaderCell(painter, context, span.index, RECT{0, span.start, row_header, span.start + span.size});
    }
    painter.setClipRect(
        QRect(0, header + layout.frozen_height, row_header, std::max(0, grid_bottom - header - layout.frozen_height))
            .intersected(context.pass));
    for (const SSpan& span : layout.scrolled_rows) {
        PaintRowHeaderCell(painter, context, span.index, RECT{0, span.start, row_header, span.start + span.size});
    }
    painter.restore();
    if (HasStyle(kGridTotalsRow)) {
        const COLORREF header_back = ThemeColorByIndex(CLR_T_CTRL_BACK);
        const COLORREF grid_pen = ThemeColorByIndex(CLR_T_CTRL_BORDER_DARK);
        // The totals row sits directly below the cell area and is one standard row high, the same
        // rectangle rows that PaintColumnHeaders uses for the totals cells.
        const RECT beside{0, grid_bottom, row_header, grid_bottom + m_row_height};
        FillRect(painter, beside, header_back);
        FillRect(painter, RECT{0, beside.top, row_header, beside.top + 1}, grid_pen);
        FillRect(painter, RECT{row_header - 1, beside.top, row_header, beside.bottom}, grid_pen);
    }
}

// Column titles, sub-header and totals cells.
void CGridWnd::PaintColumnHeaders(QPainter& painter, SPaintContext& context, const SPaintLayout& layout) {
    // The titles take the top of the header area and the sub-header the rest, from title_height to
    // layout.header. Without the title row this is 0 and the sub-header starts at the top.
    const int title_height = HasStyle(kGridTitleRow) ? m_title_lines * m_title_row_height : 0;
    const int grid_bottom = layout.grid_bottom;
    auto paint_column_headers = [&](const std::vector<SSpan>& columns) {
        for (const SSpan& span : columns) {
            const int right = span.start + span.size;
            if (title_height > 0) {
                PaintHeaderCell(painter, context, span.index, 0, RECT{span.start, 0, right, title_height});
            }
            if (HasStyle(kGridTypeHeader)) {
                // Sub-header and totals cells go through PaintCell like data cells; their negative
                // row numbers switch off merging, selection and current-row marks there.
                PaintCell(painter, context, -1, span.index, RECT{span.start, title_height, right, layout.header});
            }
            if (HasStyle(kGridTotalsRow)) {
                PaintCell(painter, context, -2, span.index,
                          RECT{span.start, grid_bottom, right, grid_bottom + m_row_height});
            }
        }
    };
    painter.save();
    context.painter_font = nullptr;
    paint_column_headers(layout.fixed_columns);
    // A title that is partly scrolled away begins left of this clip. Without it, it would be drawn
    // over the titles of the frozen columns just painted.
    painter.setClipRect(layout.scrolled_cols_clip.intersected(context.pass));
    paint_column_headers(layout.scrolled_columns);
    painter.restore();
    context.borders.clear();
}

// The four blocks of cells, each clipped to its region.
void CGridWnd::PaintCellBlocks(QPainter& painter, SPaintContext& context, const SPaintLayout& layout) {
    // Paints one block in three layers: the cells, then their collected borders, then the
    // selection outline on top. A block without rows or columns in the update is skipped, outline
    // included.
    auto paint_block = [&](const std::vector<SSpan>& columns, const std::vector<SSpan>& rows, const QRect& clip) {
        if (columns.empty() || rows.empty()) {
            return;
        }
        painter.save();
        // The painter's state was restored after the block before, and its font with it, so the
        // note about the font no longer holds.
        context.painter_font = nullptr;
        painter.setClipRect(clip.intersected(layout.cells_clip).intersected(context.pass));
        for (const SSpan& row : rows) {
            for (const SSpan& column : columns) {
                PaintCell(painter, context, row.index, column.index,
                          RECT{column.start, row.start, column.start + column.size, row.start + row.size});
            }
        }
        for (const SBorderStrip& strip : context.borders) {
            FillRect(painter, strip.rect, strip.color);
        }
        context.borders.clear();
        // Called for each block under that block's clip. An outline that spans frozen and scrolled
        // cells is thus put together from the pieces each block shows.
        PaintSelectionOutline(painter, context);
        painter.restore();
    };
    const QRect fixed_rows_clip(0, layout.header, layout.width, layout.frozen_height);
    const QRect fixed_cols_clip(layout.row_header, 0, layout.frozen_width, viewport()->height());
    const QRect& scrolled_cols_clip = layout.scrolled_cols_clip;
    const QRect& scrolled_rows_clip = layout.scrolled_rows_clip;
    paint_block(layout.fixed_columns, layout.fixed_rows, fixed_cols_clip.intersected(fixed_rows_clip));
    paint_block(layout.fixed_columns, layout.scrolled_rows, fixed_cols_clip.intersected(scrolled_rows_clip));
    paint_block(layout.scrolled_columns, layout.fixed_rows, scrolled_cols_clip.intersected(fixed_rows_clip));
    paint_block(layout.scrolled_columns, layout.scrolled_rows, scrolled_cols_clip.intersected(scrolled_rows_clip));
}

// ---- Cells ------------------------------------------------------------------------

void CGridWnd::PaintCell(QPainter& painter, SPaintContext& context, int row, int visible_column, const RECT& rect) {
    // Paints one cell: find the merged block and the cell its text comes from, resolve the format,
    // lay the marks and the selection colour over it, fill the background, draw the grid lines,
    // collect the borders and draw the text. Rows below 0 are the sub-header and totals cells.
    RECT cell = rect;
    int text_row = row;
    int text_column = visible_column;
    const bool header_row = row < 0;
    if (!header_row && m_source != nullptr) {
        SCellRect merged;
        // The source speaks of data columns and the grid of visible ones, which may be ordered
        // differently or hidden, so indexes are translated both ways here.
        if (m_source->GetMergedRange(row, m_columns[visible_column].data_column, merged) && merged.left >= 0) {
            const RECT block = GetCellRect(row, visible_column);
            for (const RECT& done : context.painted_merged) {
                if (done == block) {
                    return;
                }
            }
            if (!context.printing && block.right > block.left) {
                context.painted_merged.push_back(block);
                cell = block;
                // The text and format come from the top left cell of the range, which may be
                // scrolled out of view. If its column is not among the visible ones, text_column
                // stays at the column being painted.
                text_row = std::max(0, merged.top);
                for (int column = 0; column < GetVisibleColumnCount(); ++column) {
                    if (m_columns[column].data_column == merged.left) {
                        text_column = column;
                        break;
                    }
                }
            }
        }
    }

    CString text;
    SCellFormat format = ResolveCellFormat(text_row, text_column, &text);
    const bool is_current = row == m_current.row && visible_column == m_current.column;

    if (!context.printing && !header_row && context.current_row_marks) {
        const bool current_row = row == m_current.row && m_current.row >= 0;
        const bool hot_row = HasStyle(kGridHotTracking) && row == m_hot_row;
        if ((HasStyle(kGridOutlineCurrentRow) && current_row) || hot_row) {
            // The current row's colour goes before the hot one when the mouse is over the current
            // row.
            const COLORREF outline = current_row && HasStyle(kGridOutlineCurrentRow)
                                         ? m_current_row_outline
                                         : ThemeColorByIndex(CLR_T_HOT_BACK);
            // OR-ing in 1 never makes a border lighter: a weight of 0 becomes 1, and 2 becomes 3.
            // The colour is replaced in either case.
            format.flags |= (1u << kCellBorderTopShift) | (1u << kCellBorderBottomShift);
            format.border_top = outline;
            format.border_bottom = outline;
            if (visible_column == 0) {
                // The old left weight is cleared first and then set to 3. The outline is closed at
                // the first and last visible columns; the cells between add just top and bottom,
                // which join into two long lines.
                format.flags =
                    (format.flags & ~(kCellBorderWeightMask << kCellBorderLeftShift)) | (3u << kCellBorderLeftShift);
                format.border_left = outline;
            }
            if (visible_column == GetVisibleColumnCount() - 1) {
                format.flags |= 1u << kCellBorderRightShift;
                format.border_right = outline;
            }
        }
        if (HasStyle(kGridColorCurrentRow) && current_row) {
            format.back_color = m_current_row_back;
            format.text_color = m_current_row_text;
        }
    }

    const bool selected = !context.printing && !header_row && IsCellSelected(row, visible_column);
    // The current cell keeps its own background inside a selection, which makes it stand out. With
    // whole-row selection it is coloured like the rest. This comes after the current-row colours,
    // so a selected cell replaces them or blends with them.
    if (selected && (!is_current || HasStyle(kGridRowSelect))) {
        format.back_color =
            HasStyle(kGridBlendSelection) ? BlendColors(m_select_back, format.back_color) : m_select_back;
    }

    // Background, shrunk where lines and heavy borders go.
    const int left_weight = format.GetBorderWeight(ECellBorder::Left);
    const int right_weight = format.GetBorderWeight(ECellBorder::Right);
    const int top_weight = format.GetBorderWeight(ECellBorder::Top);
    const int bottom_weight = format.GetBorderWeight(ECellBorder::Bottom);
    RECT back = cell;
    // The last pixel column and row are left to the dots, whose gaps then show what lies
    // underneath. Header cells have no dotted bottom line and keep their full height.
    if (HasStyle(kGridDottedLines)) {
        back.right -= 1;
        if (!header_row) {
            back.bottom -= 1;
        }
    }
    if (right_weight >= 2) {
        // Counted from the cell's edge, not from the already reduced value. For a cell ending at
        // 180 with dotted lines on, a border of weight 2 gives 178, not 177.
        back.right = cell.right - 2;
    }
    if (bottom_weight >= 2) {
        back.bottom = cell.bottom - 2;
    }
    if (left_weight >= 2) {
        // A border of weight 3 leaves one pixel free and one of weight 2 leaves two. The strip
        // collected further down still covers the full weight and is filled later, over the
        // background.
        back.left = cell.left + (left_weight == 3 ? 1 : 2);
    }
    if (top_weight >= 2) {
        back.top = cell.top + (top_weight == 3 ? 1 : 2);
    }
    FillRect(painter, back, format.back_color);

    if (HasStyle(kGridDottedLines)) {
        // Frozen rows and columns never move; the scrolled ones keep the
        // phase of the pixels the last scroll moved.
        const bool scrolled_column = visible_column >= GetFrozenColumns() && !context.printing;
        const bool scrolled_row = row >= m_frozen_rows && !context.printing;
        // Adding the scroll offset makes the parity follow the content. At an offset of 3 the
        // origin is 1: the content pixel 10 is shown at x = 7, and 7 + 1 is even, just as 10 is,
        // so the dot stays on it. The frozen parts use 0 as they do not move.
        const QPoint origin(scrolled_column ? m_horz_offset % 2 : 0, scrolled_row ? m_dot_phase % 2 : 0);
        const QPoint old_origin = painter.brushOrigin();
        // The strip is copied pixel for pixel, which gives the right dots just for a raster
        // painter that is at most shifted by whole pixels. A fraction in dx or dy would put the
        // dots between pixels, so those cases take the brush.
        const bool blit = !context.printing && painter.paintEngine() != nullptr &&
                          painter.paintEngine()->type() == QPaintEngine::Raster &&
                          painter.worldTransform().type() <= QTransform::TxTranslate &&
                          qFuzzyIsNull(painter.worldTransform().dx() - std::round(painter.worldTransform().dx())) &&
                          qFuzzyIsNull(painter.worldTransform().dy() - std::round(painter.worldTransform().dy()));
        // A dotted line is drawn on a side where the cell has no border of its own.
        if (bottom_weight == 0 && !header_row) {
            FillDottedLine(painter, QRect(cell.left, cell.bottom - 1, cell.right - cell.left, 1), origin, blit);
        }
        if (right_weight == 0) {
            FillDottedLine(painter, QRect(cell.right - 1, cell.top, 1, cell.bottom - cell.top), origin, blit);
        }
        painter.setBrushOrigin(old_origin);
    }

    if (left_weight > 0) {
        // Each strip lies inside its own cell. They are filled in the order they were added, so
        // where two sides meet in a corner the later one wins: top and bottom over left and right.
        context.borders.push_back(
            {RECT{cell.left, cell.top, cell.left + left_weight, cell.bottom}, format.border_left});
    }
    if (right_weight > 0) {
        context.borders.push_back(
            {RECT{cell.right - right_weight, cell.top, cell.right, cell.bottom}, format.border_right});
    }
    if (top_weight > 0) {
        context.borders.push_back({RECT{cell.left, cell.top, cell.right, cell.top + top_weight}, format.border_top});
    }
    if (bottom_weight > 0) {
        context.borders.push_back(
            {RECT{cell.left, cell.bottom - bottom_weight, cell.right, cell.bottom}, format.border_bottom});
    }

    if (format.font != context.painter_font) {
        painter.setFont(FontFor(format.font));
        context.painter_font = format.font;
    }
    painter.setPen(Qc(format.text_color));
    // Not noted when the text comes from another column of a merged range, because the width of
    // this column would then say nothing about the room the number has.
    if (format.number_format != 0 && !context.printing && !header_row && text_column == visible_column) {
        NoteNumberWidth(visible_column, format, text);
    }
    DrawCellContent(painter, format, text.GetString(), cell, cell);
}

// Paints a column title: background, then edges, then the sort mark, then the text in the room
// left. Colours, font and alignment that the source leaves open are filled in here and not by
// ResolveCellFormat, as titles have other defaults: centred vertically and in the theme's header
// colours.
void CGridWnd::PaintHeaderCell(QPainter& painter, SPaintContext& context, int visible_column, int row,
                               const RECT& rect) {
    (void)row;
    SCellFormat format;
    const char16_t* title = nullptr;
    if (m_source != nullptr) {
        title = m_source->GetColumnTitle(m_columns[visible_column].data_column, format);
    }
    if ((format.flags & kCellVertAlignSet) == 0) {
        format.SetVertAlign(kCellAlignVCenter);
    }
    if ((format.flags & kCellHorzAlignSet) == 0) {
        format.SetHorzAlign(kCellAlignLeft);
    }
    if (format.font == nullptr) {
        format.font = m_cell_font;
    }
    bool active = false;
    if (!context.printing && HasStyle(kGridActiveHeaders) && context.focused) {
        // A title is active when it belongs to the current column or to a column that some
        // selected block covers. An entry with left below 0 holds no selection. The right and
        // bottom of a block are inclusive, unlike those of a pixel RECT.
        active = visible_column == m_current.column;
        for (const SCellRect& selection : m_selection) {
            active = active ||
                     (selection.left >= 0 && visible_column >= selection.left && visible_column <= selection.right);
        }
    }
    if (format.back_color == kDefaultColor) {
        format.back_color = ThemeColorByIndex(active ? CLR_T_CTRL_BACK_ACTIVE : CLR_T_CTRL_BACK);
    }
    if (format.text_color == kDefaultColor) {
        format.text_color = ThemeColorByIndex(kThemeResultText);
    }
    FillRect(painter, rect, format.back_color);
    const COLORREF dark = ThemeColorByIndex(CLR_T_CTRL_BORDER_DARK);
    // One of three edge styles is used: borders from the source go first, then the plain dark
    // lines, then the raised edge. A side of weight 0 gives an empty rectangle and draws nothing.
    if (HasAnyBorder(format)) {
        const int weights[4] = {format.GetBorderWeight(ECellBorder::Left), format.GetBorderWeight(ECellBorder::Right),
                                format.GetBorderWeight(ECellBorder::Top), format.GetBorderWeight(ECellBorder::Bottom)};
        FillRect(painter, RECT{rect.left, rect.top, rect.left + weights[0], rect.bottom}, format.border_left);
        FillRect(painter, RECT{rect.right - weights[1], rect.top, rect.right, rect.bottom}, format.border_right);
        FillRect(painter, RECT{rect.left, rect.top, rect.right, rect.top + weights[2]}, format.border_top);
        FillRect(painter, RECT{rect.left, rect.bottom - weights[3], rect.right, rect.bottom}, format.border_bottom);
    } else if (HasStyle(kGridDarkHeaderLines)) {
        FillRect(painter, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, dark);
        FillRect(painter, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, dark);
    } else {
        DrawRaisedEdge(painter, rect);
    }

    RECT text_rect = rect;
    const bool ascending = (format.flags & kCellSortAscending) != 0;
    const bool descending = (format.flags & kCellSortDescending) != 0;
    if (ascending || descending) {
        // Takes the room of the mark away from the text, so that a long title ends before the
        // triangle and does not run under it.
        text_rect.right -= kSortMarkWidth;
        // Five lines narrowing to the point: up for ascending, down for
        // descending; a short bar under it for every key position above 1.
        const int middle_x = rect.right - kSortMarkWidth / 2 - 1;
        const int base_y = (rect.top + rect.bottom) / 2 - 3;
        for (int line = 0; line < 5; ++line) {
            // Half the width of the line: ascending gives 0, 1, 2, 3, 4 from the top, so the point
            // is up; descending gives 4 down to 0. If both flags are set the mark points up.
            const int half = ascending ? line : 4 - line;
            FillRect(painter, RECT{middle_x - half, base_y + line, middle_x + half + 1, base_y + line + 1},
                     kSortMarkColor);
        }
        const int position = static_cast<int>((format.number_format & kSortPositionMask) >> kSortPositionShift);
        // Position 1 gets no bar, 2 gets one, 3 gets two, and from 4 on there are three. The first
        // bar is 7 pixels below base_y and each further one 2 pixels lower.
        for (int bar = 1; bar < position && bar < 4; ++bar) {
            const int bar_y = base_y + 5 + bar * 2;
            FillRect(painter, RECT{middle_x - 1, bar_y, middle_x + 2, bar_y + 1}, kSortMarkColor);
        }
    }
    format.flags &= ~(kCellBordersMask | kCellSortAscending | kCellSortDescending);
    // In a title this field carries the sort position read above, not a number format, so it is
    // cleared before the title is drawn as text. The border and sort flags go as well, since both
    // are painted by now.
    format.number_format = 0;
    painter.setFont(FontFor(format.font));
    painter.setPen(Qc(format.text_color));
    format.flags |= kCellEllipsis;
    DrawCellContent(painter, format, title, text_rect, rect);
    // The font was set without a note in the context, so the next data cell must set its own
    // again.
    context.painter_font = nullptr;
}

// Paints the label of one row. The source may supply a text, a label starting with a line feed,
// whose remainder goes to DrawCellGlyphs, or nothing, in which case the row number is shown if the
// style asks for it.
void CGridWnd::PaintRowHeaderCell(QPainter& painter, SPaintContext& context, int row, const RECT& rect) {
    SCellFormat format;
    const char16_t* label = m_source != nullptr ? m_source->GetHeaderText(kHeaderRowLabel, row, -1, format) : nullptr;
    if ((format.flags & kCellVertAlignSet) == 0) {
        format.SetVertAlign(kCellAlignVCenter);
    }
    if (format.font == nullptr) {
        format.font = m_cell_font;
    }
    bool active = false;
    if (!context.printing && HasStyle(kGridActiveHeaders) && context.focused) {
        active = row == m_current.row;
        for (const SCellRect& selection : m_selection) {
            // Lights up the label of the current row and of the rows that a selected block covers,
            // as PaintHeaderCell does for columns.
            active = active || (selection.left >= 0 && row >= selection.top && row <= selection.bottom);
        }
    }
    if (format.back_color == kDefaultColor) {
        format.back_color = ThemeColorByIndex(active ? CLR_T_CTRL_BACK_ACTIVE : CLR_T_CTRL_BACK);
    }
    if (format.text_color == kDefaultColor) {
        format.text_color = ThemeColorByIndex(kThemeResultText);
    }
    const bool has_borders = HasAnyBorder(format);
    FillRect(painter, rect, format.back_color);
    if (HasStyle(kGridDarkHeaderLines)) {
        const COLORREF dark = ThemeColorByIndex(CLR_T_CTRL_BORDER_DARK);
        FillRect(painter, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, dark);
        FillRect(painter, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, dark);
    } else if (!has_borders) {
        DrawRaisedEdge(painter, rect);
    }
    painter.setFont(FontFor(format.font));
    context.painter_font = nullptr;
    painter.setPen(Qc(format.text_color));
    if (label != nullptr && label[0] == u'\n') {
        // The leading line feed is just a marker and is skipped. These labels return early and get
        // neither the ellipsis nor the row number.
        DrawCellGlyphs(painter, format, label + 1, rect);
        return;
    }
    CString text(label);
    if (text.IsEmpty() && HasStyle(kGridRowNumbers)) {
        // Rows count from 0 inside the grid and from 1 for the user, so row 0 shows "1". A number
        // is centred whatever alignment the source gave.
        text.Format(u"%d", row + 1);
        format.SetHorzAlign(kCellAlignCenter);
    }
    format.flags |= kCellEllipsis;
    format.number_format = 0;
    DrawCellContent(painter, format, text.GetString(), rect, rect);
}

// Paints the box where row and column headers meet. Its text shows on screen and with the
// corner-text style; printing gives a raised blank box, and the screen without that style a flat
// one closed by two dark lines.
void CGridWnd::PaintCorner(QPainter& painter, SPaintContext& context, const RECT& rect) {
    const COLORREF header_back = ThemeColorByIndex(CLR_T_CTRL_BACK);
    FillRect(painter, rect, header_back);
    if (!HasStyle(kGridCornerText) || context.printing) {
        const COLORREF pen = ThemeColorByIndex(CLR_T_CTRL_BORDER_DARK);
        if (context.printing) {
            DrawRaisedEdge(painter, rect);
            return;
        }
        FillRect(painter, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, pen);
        FillRect(painter, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, pen);
        return;
    }
    DrawRaisedEdge(painter, rect);
    if (m_source == nullptr) {
        return;
    }
    SCellFormat format;
    const char16_t* text = m_source->GetHeaderText(kHeaderCorner, m_top_row, -1, format);
    // These settings overwrite what the source put into the format, so the source decides the text
    // of the corner but not its colours or its vertical alignment.
    format.SetVertAlign(kCellAlignBottom);
    format.flags |= kCellEllipsis;
    format.text_color = ThemeColorByIndex(kThemeResultText);
    format.back_color = kDefaultColor;
    painter.setFont(GetHeaderFont());
    context.painter_font = nullptr;
    painter.setPen(Qc(format.text_color));
    const RECT inset{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
    DrawCellContent(painter, format, text, inset, rect);
}

// ---- Selection outline and current-cell frame ---------------------------------------

void CGridWnd::PaintSelectionOutline(QPainter& painter, SPaintContext& context) {
    // Draws one of two frames. A single selected block gets an outline with a thin inner line,
    // unless the style turns it off. With no selection, or with several blocks, the current cell
    // is framed instead. Nothing is drawn for a printout.
    if (context.printing) {
        return;
    }
    const COLORREF frame = BlendColors(m_select_frame, ThemeColorByIndex(CLR_T_TEXT));
    const COLORREF inner = ThemeColorByIndex(CLR_T_BACKGROUND);
    const bool wide = HasStyle(kGridWideOutline);
    // For a block from x = 100 up to 180 the normal frame covers 99 and 100 on the left and 178
    // and 179 on the right. The wide one covers 98 and 99, and 179 and 180, and so leaves more of
    // the cells free.
    const int outside = wide ? 2 : 1;
    const int outside_far = wide ? 1 : 0;

    auto pixel_rect = [this](const SCellRect& cells, bool* edges) {
        // edges: top, bottom, left, right visible.
        const int header = GetHeaderHeight();
        const int frozen_top = header + GetFrozenRowsHeight();
        const int frozen_left = GetRowHeaderWidth() + GetFrozenColumnsWidth();
        // Turns a block of cells into pixels and tells which of its four sides are in view. Its
        // left and right edges follow from the columns; top and bottom are filled in below, since
        // a row can also lie outside the laid-out view.
        RECT result{ColumnLeft(cells.left), 0, ColumnLeft(cells.right) + GetColumnWidth(cells.right), 0};
        edges[2] = !(cells.left >= GetFrozenColumns() && result.left < frozen_left);
        edges[3] = !(cells.right >= GetFrozenColumns() && result.right <= frozen_left);
        // An edge out of sight is pushed past the clip, so that the side
        // lines run through the clip's edge as they do in scrolled pixels.
        if (!edges[2]) {
            result.left = frozen_left - 4;
        }
        const int top = RowTop(cells.top);
        // RowTop's two extreme values are taken as "below the view" and "above the view". A block
        // that starts below or ends above has nothing to show, so all its sides are switched off.
        if (top == INT_MAX) {
            edges[0] = edges[1] = edges[2] = edges[3] = false;
            return result;
        }
        edges[0] = top != INT_MIN && !(cells.top >= m_frozen_rows && top < frozen_top);
        // Four pixels are enough for both outline styles. With the frozen area ending at 140 the
        // edge becomes 136 and the wide frame starts at 134; the inner line, two pixels further
        // in, starts at 136, so both run through the clip at 140.
        result.top = top == INT_MIN ? frozen_top - 4 : top;
        const int bottom_top = RowTop(cells.bottom);
        edges[1] = bottom_top != INT_MIN && bottom_top != INT_MAX;
        if (bottom_top == INT_MIN) {
            edges[0] = edges[1] = edges[2] = edges[3] = false;
            return result;
        }
        // If the last row is below the view, the block is drawn as open at the bottom: its side
        // lines run past the viewport and the lower edge is left out.
        result.bottom = bottom_top == INT_MAX ? viewport()->height() + 4 : bottom_top + GetRowHeight(cells.bottom);
        return result;
    };

    const int entries = GetSelectionCount();
    // The list is expected to hold at least one entry at all times; a negative left in the first
    // one stands for "nothing selected".
    const bool none = m_selection[0].left < 0;
    if (!HasStyle(kGridNoSelectionOutline) && !none && entries == 1) {
        bool edges[4] = {true, true, true, true};
        const RECT r = pixel_rect(m_selection[0], edges);
        const RECT outer{r.left - outside, r.top - outside, r.right + outside_far, r.bottom + outside_far};
        // A block whose top (or left) edge scrolled away must not show its
        // side lines over the frozen rows (or columns).
        painter.save();
        // Starts larger than the viewport, so that it cuts nothing by itself. A side is moved
        // inward when the matching edge has scrolled behind the frozen rows or columns.
        QRect limit(-10, -10, viewport()->width() + 20, viewport()->height() + 20);
        if (!edges[0]) {
            limit.setTop(GetHeaderHeight() + GetFrozenRowsHeight());
        }
        if (!edges[2]) {
            limit.setLeft(GetRowHeaderWidth() + GetFrozenColumnsWidth());
        }
        if (painter.hasClipping()) {
            // Intersecting keeps the block's clip set by PaintCellBlocks. Replacing it would let
            // the outline spill into the other blocks and the headers.
            painter.setClipRect(limit, Qt::IntersectClip);
        } else {
            painter.setClipRect(limit);
        }
        if (edges[0]) {
            FillRect(painter, RECT{outer.left, outer.top, outer.right, outer.top + 2}, frame);
            FillRect(painter, RECT{outer.left + 2, outer.top + 2, outer.right - 2, outer.top + 3}, inner);
        }
        if (edges[1]) {
            FillRect(painter, RECT{outer.left, outer.bottom - 2, outer.right, outer.bottom}, frame);
            FillRect(painter, RECT{outer.left + 2, outer.bottom - 3, outer.right - 2, outer.bottom - 2}, inner);
        }
        if (edges[2]) {
            FillRect(painter, RECT{outer.left, outer.top, outer.left + 2, outer.bottom}, frame);
            FillRect(painter, RECT{outer.left + 2, outer.top + 2, outer.left + 3, outer.bottom - 2}, inner);
        }
        if (edges[3]) {
            FillRect(painter, RECT{outer.right - 2, outer.top, outer.right, outer.bottom}, frame);
            FillRect(painter, RECT{outer.right - 3, outer.top + 2, outer.right - 2, outer.bottom - 2}, inner);
        }
        painter.restore();
    }
    if ((none || entries > 1) && m_current.row >= 0 && m_current.column >= 0) {
        const RECT cell = GetCellRect(m_current.row, m_current.column);
        // An empty rectangle means that there is no cell to put a frame around.
        if (cell.right <= cell.left) {
            return;
        }
        COLORREF color = frame;
        if (m_source != nullptr) {
            SCellFormat format;
            // Asked for its background colour alone; the returned text is not used. If the source
            // leaves the default colour, the normal frame colour stays.
            m_source->GetHeaderText(kHeaderCurrentCell, m_current.row, m_columns[m_current.column].data_column, format);
            if (format.back_color != kDefaultColor) {
                color = format.back_color;
            }
        }
        const RECT outer{cell.left - outside, cell.top - outside, cell.right + outside_far, cell.bottom + outside_far};
        FillRect(painter, RECT{outer.left, outer.top, outer.right, outer.top + 2}, color);
        FillRect(painter, RECT{outer.left, outer.bottom - 2, outer.right, outer.bottom}, color);
        FillRect(painter, RECT{outer.left, outer.top, outer.left + 2, outer.bottom}, color);
        FillRect(painter, RECT{outer.right - 2, outer.top, outer.right, outer.bottom}, color);
    }
}

// ---- Printing ----------------------------------------------------------------------

void CGridWnd::PaintRange(QPainter& painter, QPoint origin, const SGridPaintRange& range) {
    // Paints a range of rows and columns one after another from "origin", whatever the scroll
    // position, so frozen areas and clips play no part and the cost grows with the size of the
    // range. Titles and row labels are optional; the sub-header and the totals row are not
    // painted.
    SPaintContext context;
    context.printing = range.printing;
    context.focused = HasStyle(kGridHasFocus);
    context.current_row_marks = !range.printing && (context.focused || !HasStyle(kGridCurrentRowFocusOnly));
    // A negative last column or row means "up to the end", and a number past the end is cut to it.
    // For an empty grid the result is -1 and the loops below do not run.
    const int last_column =
        std::min(range.last_column < 0 ? GetVisibleColumnCount() - 1 : range.last_column, GetVisibleColumnCount() - 1);
    const int last_row = std::min(range.last_row < 0 ? m_row_count - 1 : range.last_row, m_row_count - 1);
    const int row_header = range.row_headers ? GetRowHeaderWidth() : 0;
    const int title_height = range.column_headers && HasStyle(kGridTitleRow) ? m_title_lines * m_title_row_height : 0;

    painter.save();
    painter.translate(origin);
    int y = 0;
    if (range.column_headers) {
        if (row_header > 0 && title_height > 0) {
            SPaintContext corner_context = context;
            // A copy of the context marked as printing gives the corner its raised blank form even
            // if the range is drawn for the screen. The flag of the real context stays as it is
            // for the cells.
            corner_context.printing = true;
            PaintCorner(painter, corner_context, RECT{0, 0, row_header, title_height});
        }
        int x = row_header;
        for (int column = std::max(0, range.first_column); column <= last_column; ++column) {
            const int width = m_columns[column].width;
            if (title_height > 0 && width > 0) {
                PaintHeaderCell(painter, context, column, 0, RECT{x, 0, x + width, title_height});
            }
            // A column of width 0 is skipped but x is moved on all the same, in the same way as in
            // the cell loop below, so titles and cells stay lined up.
            x += width;
        }
        y = title_height;
    }
    for (int row = std::max(0, range.first_row); row <= last_row; ++row) {
        const int height = GetRowHeight(row);
        // Hidden rows take no room, so the next row moves up to their place.
        if (height <= 0) {
            continue;
        }
        if (row_header > 0) {
            PaintRowHeaderCell(painter, context, row, RECT{0, y, row_header, y + height});
        }
        int x = row_header;
        for (int column = std::max(0, range.first_column); column <= last_column; ++column) {
            const int width = m_columns[column].width;
            if (width > 0) {
                PaintCell(painter, context, row, column, RECT{x, y, x + width, y + height});
            }
            x += width;
        }
        // The borders are filled row by row here, not once per block, so the list never holds more
        // than the strips of one row, however long the range is.
        for (const SBorderStrip& strip : context.borders) {
            FillRect(painter, strip.rect, strip.color);
        }
        context.borders.clear();
        y += height;
    }
    PaintSelectionOutline(painter, context);
    painter.restore();
}
