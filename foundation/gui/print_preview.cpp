#include "foundation/gui/print_preview.h"

#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWidget>

namespace {

PrintPreviewExecHook& Hook() {
    static PrintPreviewExecHook hook;
    return hook;
}

} // namespace

void SetPrintPreviewExecHookForTesting(PrintPreviewExecHook hook) {
    Hook() = std::move(hook);
}

bool StartExPrintPreview(QWidget* view, PrintPreviewPaint paint, PrintPreviewClosed on_close) {
    if (view == nullptr || !paint) {
        return false;
    }
    // The view may go while the preview runs its own event loop.
    const QPointer<QWidget> guard(view);
    // At the device's resolution, as printing from the preview prints.
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, view->window());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(*target); });
    if (Hook()) {
        Hook()(dialog);
    } else {
        dialog.exec();
    }
    if (on_close) {
        on_close();
    }
    if (guard) {
        guard->activateWindow();
        guard->setFocus();
    }
    return true;
}
