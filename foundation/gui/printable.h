#pragma once
// IPrintable: what the print preview needs of a printable view (the text view,
// the grids, the trees). The view prints itself page by page; the preview
// hands the printing resources back through EndPrinting when it closes. Here
// rather than beside one of them, so the editor and the grid, which are peers,
// share it.

class QPainter;
class QPrinter;
class QWidget;

class IPrintable {
public:
    // The widget that implements the interface.
    virtual QWidget* GetView() = 0;
    // Releases what the view made for a print job (fonts, the page table).
    virtual void EndPrinting(QPainter* painter, QPrinter* printer) = 0;

protected:
    ~IPrintable() = default;
};
