/*
 * Fills a view with one tree window and prints its tree on a single page. The print dialog and the
 * preview both end in PrintTo, which scales by the canvas of the window's layout and paints
 * through the routine the window itself uses. The tree must therefore have been laid out before it
 * is printed.
 */
#include "grid/tree_layout_view.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>

#include "foundation/gui/print_preview.h"
#include "grid/grid_print.h"

CTreeLayoutViewEx::CTreeLayoutViewEx(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::ArrowCursor);
    m_tree = new CTreeLayoutWnd(this);
    m_tree->setObjectName(QString::number(kTreeLayoutViewTreeId));
    m_tree->setGeometry(rect());
    m_tree->show();
    setFocusProxy(m_tree);
}

CTreeLayoutViewEx::~CTreeLayoutViewEx() = default;

void CTreeLayoutViewEx::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_tree->setGeometry(QRect(QPoint(0, 0), event->size()));
}

bool CTreeLayoutViewEx::PrintTo(QPrinter& printer) {
    // Puts the origin at the paper's corner, so the margin is taken off both sides and added by
    // hand below.
    printer.setFullPage(true);
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    const int margin = GridPrintMargin(printer.resolution());
    const int printable_width = page.width() - 2 * margin;
    const int printable_height = page.height() - 2 * margin;
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const double scale = TreePrintScale(m_tree->Layout().GetCanvas(), printable_width, printable_height,
                                        m_tree->logicalDpiX(), printer.resolution());
    // Moved before scaling, so that the margin stays in device pixels and does not grow with the
    // tree.
    painter.translate(margin, margin);
    painter.scale(scale, scale);
    PaintTreeLayout(painter, m_tree->Layout(), m_tree->Font());
    painter.end();
    EndPrinting(nullptr, &printer);
    return true;
}

void CTreeLayoutViewEx::EndPrinting(QPainter* painter, QPrinter* printer) {
    // Printing makes nothing that outlives the page.
    (void)painter;
    (void)printer;
}

// At the device's own resolution: a printer made with the default mode works
// at the screen's, and the tree would be drawn with a screen's worth of
// pixels.
void CTreeLayoutViewEx::OnFilePrint() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // The tree always takes one page, so the dialog offers no wider range.
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    PrintTo(printer);
}

void CTreeLayoutViewEx::OnFilePrintPreview() {
    StartExPrintPreview(
        this, [this](QPrinter& printer) { PrintTo(printer); }, [this] { m_tree->setFocus(); });
}
