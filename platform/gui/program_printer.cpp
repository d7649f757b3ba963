#include "platform/gui/program_printer.h"

#include <QPrinter>

QPrinter& GetProgramPrinter() {
    // Never destroyed: a print dialog may still refer to it while static
    // objects go away at exit.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

void ApplyProgramPrinterSettings(QPrinter& printer) {
    const QPrinter& program = GetProgramPrinter();
    if (!program.printerName().isEmpty()) {
        printer.setPrinterName(program.printerName());
    }
    printer.setPageLayout(program.pageLayout());
}
