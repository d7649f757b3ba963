/*
 * Turns a grid into printed pages in three steps that share no state but the structures passed
 * between them. MeasureGridForPrint reads the sizes of the chosen rows and columns in screen
 * pixels, LayoutGridPages turns them into a scale and a list of row ranges, and PrintGridPage
 * draws one of those ranges through the grid's own PaintRange. The column range returned by the
 * measuring step has to be handed on to the drawing step, and all three need the same options, or
 * the painted content won't match the computed scale. Pages split the rows only; the columns are
 * always scaled to fit one page width.
 */
#include "grid/grid_print.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <climits>

#include "foundation/lang_text.h"
#include "grid/grid_wnd.h"

int GridPrintMargin(int printer_dpi) {
    if (printer_dpi <= 0) {
        return kGridPrintMargin;
    }
    // Adding half the divisor rounds to the nearest pixel, and the product is formed in 64 bits so
    // that a high resolution can't overflow it.
    return static_cast<int>((static_cast<long long>(kGridPrintMargin) * printer_dpi + kGridPrintMarginDpi / 2) /
                            kGridPrintMarginDpi);
}

SGridPrintLayout LayoutGridPages(const SGridPrintMetrics& metrics, const SGridPageSetup& setup,
                                 const SGridPrintOptions& options) {
    SGridPrintLayout layout;
    const int row_count = static_cast<int>(metrics.row_heights.size());
    // Row ranges are inclusive, so a grid without rows gives last_row = first_row - 1, which
    // PrintGridPage recognises as empty.
    const SGridPage whole{metrics.first_row, metrics.first_row + row_count - 1};
    layout.margin = GridPrintMargin(setup.printer_dpi);
    layout.printable_width = std::max(0, setup.page_width - 2 * layout.margin);
    layout.printable_height = std::max(0, setup.page_height - 2 * layout.margin);
    layout.content_width = (options.row_headers ? metrics.row_header_width : 0) + metrics.columns_width;
    const int header = options.column_headers ? metrics.header_height : 0;
    // This exit comes before the divisions below, which need a positive resolution and printable
    // area. The scale keeps its initial value here.
    if (layout.printable_width <= 0 || layout.printable_height <= 0 || setup.printer_dpi <= 0) {
        layout.pages.push_back(whole);
        return layout;
    }

    // A table narrower than the page prints at screen scale, not stretched.
    const int printable_screen_width =
        static_cast<int>(static_cast<long long>(layout.printable_width) * setup.screen_dpi / setup.printer_dpi);
    // With 4800 printable pixels at 600 dpi and a 96 dpi screen, the page is 768 screen pixels
    // wide. A 500 pixel table is widened to 768, so the scale is 4800 / 768 = 6.25, exactly 600 /
    // 96. The 1 keeps the divisor above zero.
    layout.content_width = std::max({layout.content_width, printable_screen_width, 1});

    if (options.fit_to_page) {
        long long height = header;
        for (const int row_height : metrics.row_heights) {
            height += std::max(row_height, 0);
        }
        layout.content_height = static_cast<int>(std::clamp<long long>(height, 1, INT_MAX));
        // The smaller ratio makes both directions fit. When the height decides, the content ends
        // short of the right margin.
        layout.scale = std::min(static_cast<double>(layout.printable_width) / layout.content_width,
                                static_cast<double>(layout.printable_height) / layout.content_height);
        layout.pages.push_back(whole);
        return layout;
    }

    layout.scale = static_cast<double>(layout.printable_width) / layout.content_width;
    // Content height in screen pixels at the width-based scale: a width of 768 on a 4800 by 6400
    // area gives 1024.
    layout.content_height = std::max(1, static_cast<int>(static_cast<long long>(layout.content_width) *
                                                         layout.printable_height / layout.printable_width));
    // The column header is repeated, so its height is taken off every page. With 1024 and a header
    // of 24, room is 1000: three rows of 300 fit, and the fourth would reach 1200 and starts the
    // next page.
    const int room = layout.content_height - header;
    int index = 0;
    while (index < row_count) {
        const int first = index;
        long long used = 0;
        bool has_visible_row = false;
        // The break leaves index on the row that didn't fit, which opens the next page. It needs a
        // visible row first, so each page advances even when room is zero or negative. Rows of
        // zero height never break and stay with the page before them.
        for (; index < row_count; ++index) {
            const int height = std::max(metrics.row_heights[static_cast<std::size_t>(index)], 0);
            // Every page takes at least one shown row, however tall.
            if (height > 0 && has_visible_row && used + height > room) {
                break;
            }
            used += height;
            has_visible_row = has_visible_row || height > 0;
        }
        layout.pages.push_back({metrics.first_row + first, metrics.first_row + index - 1});
    }
    // Without rows there is still one page, so headers, title and footer can be printed.
    if (layout.pages.empty()) {
        layout.pages.push_back(whole);
    }
    return layout;
}

// Sizes of headers that aren't printed are left at 0. The column range is returned through the two
// references and is inclusive; with no columns last_column is below first_column.
SGridPrintMetrics MeasureGridForPrint(CGridWnd& grid, const SGridPrintOptions& options, const SCellRect* selection,
                                      int& first_column, int& last_column) {
    SGridPrintMetrics metrics;
    first_column = 0;
    last_column = grid.GetVisibleColumnCount() - 1;
    int first_row = 0;
    int last_row = grid.GetRowCount() - 1;
    // A selection with a negative left edge counts as none. Otherwise it is clipped to the grid,
    // so that no row or column outside it is measured.
    if (selection && selection->left >= 0) {
        first_column = std::max(0, selection->left);
        last_column = std::min(last_column, selection->right);
        first_row = std::max(0, selection->top);
        last_row = std::min(last_row, selection->bottom);
    }
    for (int column = first_column; column <= last_column; ++column) {
        metrics.columns_width += grid.GetColumnWidth(column);
    }
    metrics.first_row = first_row;
    for (int row = first_row; row <= last_row; ++row) {
        metrics.row_heights.push_back(grid.GetRowHeight(row));
    }
    metrics.row_header_width = options.row_headers ? grid.GetRowHeaderWidth() : 0;
    metrics.header_height = options.column_headers ? grid.GetHeaderHeight() : 0;
    return metrics;
}

QString GridPageFooterText(int page_number) {
    return QString::fromUtf16(LangText(u"Page")) + u' ' + QString::number(page_number);
}

// Draws on the page the painter is already on and doesn't start a new one. `page` counts from 0,
// and an index outside the layout draws nothing.
void PrintGridPage(QPainter& painter, CGridWnd& grid, const SGridPrintLayout& layout, const SGridPrintOptions& options,
                   int first_column, int last_column, int page) {
    if (page < 0 || page >= layout.GetPageCount() || layout.scale <= 0.0) {
        return;
    }
    const SGridPage& rows = layout.pages[static_cast<std::size_t>(page)];
    painter.save();
    // The margin is in printer pixels, so the shift has to come before the scaling; in the reverse
    // order it would be multiplied by the scale.
    painter.translate(layout.margin, layout.margin);
    painter.scale(layout.scale, layout.scale);
    painter.setBackgroundMode(Qt::TransparentMode);

    // Everything below is in screen pixels of the content.
    const int band = grid.GetTitleRowHeight();
    // Taken from the printable area, not from content_width, so that title and footer span the
    // full width even when fit-to-page narrows the table.
    const int page_width = static_cast<int>(layout.printable_width / layout.scale);
    if (!options.title.IsEmpty()) {
        painter.setFont(grid.GetHeaderFont());
        painter.setPen(Qt::black);
        // The negative top puts the title in the top margin, so it takes no room from the rows
        // counted by the layout.
        painter.drawText(QRect(0, -band, page_width, band), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::fromUtf16(options.title.GetString()));
    }

    SGridPaintRange range;
    // For an empty page, first_row is moved far above last_row, so no row index can lie in the
    // range.
    range.first_row = rows.last_row < rows.first_row ? INT_MAX / 2 : rows.first_row;
    range.last_row = rows.last_row;
    range.first_column = first_column;
    range.last_column = last_column;
    range.column_headers = options.column_headers;
    range.row_headers = options.row_headers;
    range.printing = true;
    grid.PaintRange(painter, QPoint(0, 0), range);

    if (options.footer) {
        const int bottom = static_cast<int>(layout.printable_height / layout.scale);
        // The footer starts where the printable height ends and so lies in the bottom margin,
        // outside the height shared out to rows.
        const QRect footer(0, bottom, page_width, band);
        // Font and pen are set again because PaintRange has been using the same painter.
        painter.setFont(grid.GetCellFont());
        painter.setPen(Qt::black);
        const QString now = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, now);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, GridPageFooterText(page + 1));
    }
    // Undoes the shift and scale, which would otherwise add up from page to page.
    painter.restore();
}
