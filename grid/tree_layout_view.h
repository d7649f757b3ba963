#pragma once
// CTreeLayoutViewEx: a view that is one tree layout window filling its area,
// so that a tree can live in a frame as a view and be printed. The query plan
// view derives from it. Printing puts the whole tree on one page: a tree
// larger than the page is scaled down to fit.

#include <QWidget>

#include "foundation/gui/printable.h"
#include "grid/tree_layout_wnd.h"

class QPrinter;

// The tree window's object name inside the view.
inline constexpr int kTreeLayoutViewTreeId = 102;

class CTreeLayoutViewEx : public QWidget, public IPrintable {
public:
    explicit CTreeLayoutViewEx(QWidget* parent = nullptr);
    ~CTreeLayoutViewEx() override;

    CTreeLayoutWnd& GetTree() {
        return *m_tree;
    }

    // The print dialog, then printing.
    void OnFilePrint();
    // The preview of the page; printing from it prints.
    void OnFilePrintPreview();

    // Prints the tree on one page of an open printer with no dialog. False
    // when the printer cannot start.
    bool PrintTo(QPrinter& printer);

    // ---- IPrintable ----
    QWidget* GetView() override {
        return this;
    }
    void EndPrinting(QPainter* painter, QPrinter* printer) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CTreeLayoutWnd* m_tree = nullptr;
};
