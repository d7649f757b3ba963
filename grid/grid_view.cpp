/*
 * Shows one grid filling the view and prints it page by page. The dialog, direct printing and the
 * preview all end in PrintTo, which gets the scale and page list from LayoutFor, stores the page
 * geometry in the grid, and draws the pages with a single painter. That geometry is state shared
 * with the grid, so EndPrinting resets it after a print run, and the preview's second callback
 * resets it once more.
 */
#include "grid/grid_view.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>

#include <algorithm>

#include "foundation/gui/print_preview.h"

CGridViewEx::CGridViewEx(QWidget* parent) : QWidget(parent) {
    m_grid = new CGridWnd(this);
    m_grid->setObjectName(QString::number(kGridViewGridId));
    m_grid->setGeometry(rect());
    m_grid->show();
    // Focus given to the view goes to the grid, so keys reach it without forwarding.
    setFocusProxy(m_grid);
}

// The grid is a child widget, so Qt deletes it with the view.
CGridViewEx::~CGridViewEx() = default;

void CGridViewEx::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_grid->setGeometry(QRect(QPoint(0, 0), event->size()));
}

// With nothing selected the grid can still report one rectangle, whose left is negative, so the
// count alone is not enough.
bool CGridViewEx::HasOneSelection() const {
    return m_grid->GetSelectionCount() == 1 && m_grid->GetSelection(0).left >= 0;
}

SGridPrintLayout CGridViewEx::LayoutFor(QPrinter& printer, bool selection_only, int* first_column, int* last_column) {
    // Puts the painter's origin at the corner of the paper, which matches the full page rectangle
    // measured below.
    printer.setFullPage(true);
    const SCellRect selection = m_grid->GetSelection(0);
    const bool use_selection = selection_only && HasOneSelection();
    int first = 0;
    int last = -1;
    const SGridPrintMetrics metrics =
        MeasureGridForPrint(*m_grid, m_print_options, use_selection ? &selection : nullptr, first, last);
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    SGridPageSetup setup;
    setup.page_width = page.width();
    setup.page_height = page.height();
    setup.screen_dpi = m_grid->logicalDpiX();
    setup.printer_dpi = printer.resolution();
    if (first_column) {
        *first_column = first;
    }
    if (last_column) {
        *last_column = last;
    }
    return LayoutGridPages(metrics, setup, m_print_options);
}

int CGridViewEx::PrintTo(QPrinter& printer, bool selection_only) {
    int first_column = 0;
    int last_column = -1;
    const SGridPrintLayout layout = LayoutFor(printer, selection_only, &first_column, &last_column);
    int from = printer.fromPage();
    int to = printer.toPage();
    // A first page of 0 means that no range was chosen.
    if (from <= 0) {
        from = 1;
        to = layout.GetPageCount();
    }
    // With 5 pages, a range of 2 to 9 prints 2 to 5, while 7 to 9 becomes 7 to 5 and prints
    // nothing.
    to = std::min(std::max(to, from), layout.GetPageCount());
    if (from > to) {
        return 0;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        return 0;
    }
    SGridPrintGeometry& geometry = m_grid->PrintGeometry();
    geometry.content_width = layout.content_width;
    geometry.content_height = layout.content_height;
    geometry.printable_width = layout.printable_width;
    geometry.printable_height = layout.printable_height;
    geometry.margins = RECT{layout.margin, layout.margin, layout.margin, layout.margin};
    int printed = 0;
    for (int page = from; page <= to; ++page) {
        // The painter's begin already opened the first sheet, so a new one is needed only between
        // pages.
        if (printed > 0 && !printer.newPage()) {
            break;
        }
        PrintGridPage(painter, *m_grid, layout, m_print_options, first_column, last_column, page - 1);
        ++printed;
    }
    painter.end();
    EndPrinting(nullptr, &printer);
    return printed;
}

void CGridViewEx::EndPrinting(QPainter* painter, QPrinter* printer) {
    (void)painter;
    (void)printer;
    m_grid->PrintGeometry() = SGridPrintGeometry{};
}

// The printers below work at the device's own resolution: a printer made
// with the default mode works at the screen's, and the layout would put a
// screen's worth of pixels on the paper.
void CGridViewEx::OnFilePrint() {
    QPrinter printer(QPrinter::HighResolution);
    // This layout only gives the dialog its page limit; PrintTo lays out again because the dialog
    // can change printer or paper.
    const int pages = LayoutFor(printer, /*selection_only=*/false).GetPageCount();
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, HasOneSelection());
    dialog.setMinMax(1, std::max(pages, 1));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    PrintTo(printer, printer.printRange() == QPrinter::Selection);
}

void CGridViewEx::OnFilePrintDirect() {
    QPrinter printer(QPrinter::HighResolution);
    PrintTo(printer, /*selection_only=*/false);
}

void CGridViewEx::OnFilePrintPreview() {
    StartExPrintPreview(
        this, [this](QPrinter& printer) { PrintTo(printer, /*selection_only=*/false); },
        [this] {
            EndPrinting(nullptr, nullptr);
            m_grid->setFocus();
        });
}
