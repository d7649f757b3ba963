#pragma once
// Printing a grid page by page: the whole table or one selection rectangle,
// optionally scaled onto one page, with a title above the table, column and
// row headers, and a footer with the date and the page number.
//
// LayoutGridPages is the pure part: from the grid's measures and the page it
// decides the scale and which rows go on which page. PrintGridPage draws one
// page through the grid's own painting in its printing form.

#include <QString>

#include <vector>

#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"

class CGridWnd;
class QPainter;

// Blank paper on every side of a printed page: 150 device pixels of a
// 600-dpi printer, a quarter of an inch (6.35 mm) at whatever resolution the
// printer has.
inline constexpr int kGridPrintMargin = 150;
inline constexpr int kGridPrintMarginDpi = 600;

// The margin in device pixels of a printer of `printer_dpi` (the 600-dpi
// figure when the resolution is unknown, 0 or less).
int GridPrintMargin(int printer_dpi);

struct SGridPrintOptions {
    CString title;            // printed above the table on every page; empty prints none
    bool footer = true;       // date and time at the bottom left, page number at the bottom right
    bool fit_to_page = false; // the whole table (or selection) scaled onto one page
    bool column_headers = true;
    bool row_headers = true;
};

// What the grid measures, in screen pixels.
struct SGridPrintMetrics {
    int first_row = 0;            // grid row of row_heights[0]
    std::vector<int> row_heights; // every printed row in order; 0 for a hidden row
    int columns_width = 0;        // the printed columns together
    int row_header_width = 0;     // counted only with row headers
    int header_height = 0;        // counted only with column headers
};

// The page, in device pixels, and the two resolutions; the margin follows
// the printer's.
struct SGridPageSetup {
    int page_width = 0;
    int page_height = 0;
    int screen_dpi = 96;
    int printer_dpi = 96;
};

struct SGridPage {
    int first_row;
    int last_row; // inclusive; below first_row on the one page of an empty table
};

struct SGridPrintLayout {
    int margin = kGridPrintMargin; // device pixels on every side
    int content_width = 0;         // screen pixels mapped onto the printable width
    int content_height = 0;        // screen pixels of one page (the whole table when fitted)
    int printable_width = 0;       // device pixels
    int printable_height = 0;      // device pixels
    double scale = 1.0;            // device pixels per screen pixel
    std::vector<SGridPage> pages;  // at least one

    int GetPageCount() const {
        return static_cast<int>(pages.size());
    }
};

// The scale and the pages. A row taller than a page gets a page of its own;
// hidden rows take no room. A page too small to print on still gives one
// page.
SGridPrintLayout LayoutGridPages(const SGridPrintMetrics& metrics, const SGridPageSetup& setup,
                                 const SGridPrintOptions& options);

// The grid's measures for printing the selection (when `selection` holds a
// rectangle) or everything; `first_column` and `last_column` receive the
// printed visible columns.
SGridPrintMetrics MeasureGridForPrint(CGridWnd& grid, const SGridPrintOptions& options, const SCellRect* selection,
                                      int& first_column, int& last_column);

// Draws page `page` (0-based) of the layout: title, headers, rows and footer.
// `painter` is open on the printer's page of the setup's size.
void PrintGridPage(QPainter& painter, CGridWnd& grid, const SGridPrintLayout& layout, const SGridPrintOptions& options,
                   int first_column, int last_column, int page);

// The footer's right-hand text: the language text of "Page", a space and the
// 1-based page number.
QString GridPageFooterText(int page_number);
