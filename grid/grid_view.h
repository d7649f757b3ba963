#pragma once
// CGridViewEx: a view that is one grid filling its area, so that a table can
// live in a frame as a view (a result set in a window of its own, the
// messages view) and be printed and previewed. Printing goes page by page
// through grid_print.h: the whole table or the one selection rectangle,
// optionally fitted onto one page.

#include <QWidget>

#include "foundation/gui/printable.h"
#include "grid/grid_print.h"
#include "grid/grid_wnd.h"

class QPrinter;

// The grid's object name inside the view.
inline constexpr int kGridViewGridId = 102;

class CGridViewEx : public QWidget, public IPrintable {
public:
    explicit CGridViewEx(QWidget* parent = nullptr);
    ~CGridViewEx() override;

    CGridWnd& GetGrid() {
        return *m_grid;
    }
    SGridPrintOptions& GetPrintOptions() {
        return m_print_options;
    }

    // The print dialog (offering the selection when the grid has exactly one
    // selection rectangle), then printing.
    void OnFilePrint();
    // Prints on the default printer without a dialog.
    void OnFilePrintDirect();
    // The preview of the pages; printing from it prints.
    void OnFilePrintPreview();

    // Prints to an open printer with no dialog: the selection when asked and
    // the grid has exactly one selection rectangle, else everything; the
    // printer's page range (from/to, 0 for all) limits the pages. Returns the
    // number of pages printed; 0 when the printer cannot start.
    int PrintTo(QPrinter& printer, bool selection_only);
    // The layout PrintTo would use for this printer.
    SGridPrintLayout LayoutFor(QPrinter& printer, bool selection_only, int* first_column = nullptr,
                               int* last_column = nullptr);

    // ---- IPrintable ----
    QWidget* GetView() override {
        return this;
    }
    void EndPrinting(QPainter* painter, QPrinter* printer) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool HasOneSelection() const;

    CGridWnd* m_grid = nullptr;
    SGridPrintOptions m_print_options;
};
