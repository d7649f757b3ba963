#pragma once
// Print preview of a printable view: a preview dialog over the view's
// window whose pages the view paints onto the printer it is handed, the same
// way it prints. When the preview closes, `on_close` runs (the view ends its
// printing and takes the focus back).

#include <functional>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

using PrintPreviewPaint = std::function<void(QPrinter& printer)>;
using PrintPreviewClosed = std::function<void()>;

// Shows the preview and returns when it closes. False, showing nothing,
// when `view` or `paint` is missing.
bool StartExPrintPreview(QWidget* view, PrintPreviewPaint paint, PrintPreviewClosed on_close = {});

// Runs the preview dialog in place of exec() (tests); an empty hook
// restores exec().
using PrintPreviewExecHook = std::function<int(QPrintPreviewDialog& dialog)>;
void SetPrintPreviewExecHookForTesting(PrintPreviewExecHook hook);
