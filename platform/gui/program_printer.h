#pragma once
// The program's printer: the printer and page settings every print job of
// the program starts from and that Print Setup changes, as one printer set-up
// serves a whole Windows program. Made on first use, it lives until the
// process ends.
//
// Threads: the window thread only.

class QPrinter;

QPrinter& GetProgramPrinter();

// Gives `printer` the program printer's printer name, page layout and
// orientation, so that a print job starts from what Print Setup chose.
void ApplyProgramPrinterSettings(QPrinter& printer);
