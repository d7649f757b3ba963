#pragma once
// Client commands: the "CMD" lines of a script, which the query window
// performs itself instead of sending them to the server. The splitter hands
// such a line over as one statement ("CMD " and the rest of the line); this
// reads it into what the window must do. Qt-free, so the syntax is tested on
// its own.
//
// After "CMD" the text is read with the dialect's lexer: the first token is
// the keyword (ignoring case), the next its argument, and an "=" right after
// the keyword is skipped. A quoted argument stands for its text without the
// quotes, so a caption or a title may hold blanks.
//
//   RESULTS grid|text            results in the grid or as text from now on
//   EXPORT excel [TAB = name] [FORMAT = SMART|DISPLAY]
//                                the next result goes to a workbook sheet
//   EXPORT file <path>           the next result goes to the file
//   DIFF <title>                 the next result goes to Quick Diff
//   PRINT_MESSAGE <text>         a message (leading blanks and enclosing
//                                single quotes dropped)
//   RESULTS_ONLY Y|N             the counters line of text results off or on
//   result_current <caption>     that result tab receives the results
//   result_new <caption>         a new result tab receives the results
//   result_name <caption>        renames the current result tab
//   FORMAT transpose             toggles the transposed view
//   FORMAT group <list>          groups the shown result: "group" makes the
//                                titles after it group columns, "total"
//                                total columns, ";" ends the list
//
// Other keywords and arguments do nothing.

#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class IParseHandler;

// Pending export flags of the query window.
inline constexpr DWORD kPendingExportExcel = 0x1;
inline constexpr DWORD kPendingExportSmart = 0x2;
inline constexpr DWORD kPendingExportDisplayed = 0x4;
inline constexpr DWORD kPendingExportFile = 0x8;
inline constexpr DWORD kPendingExportDiff = 0x20;

enum class EClientCommand {
    kNone,
    kResultsInGrid,  // `on`: grid, else text
    kExport,         // `export_flags` and `text` (sheet name, path or title)
    kPrintMessage,   // `text`
    kResultTextOnly, // `on`
    kResultCurrent,  // `text`: the caption
    kResultNew,      // `text`: the caption
    kResultName,     // `text`: the caption
    kTranspose,
    kGroup, // `group_columns`, `total_columns`
};

struct SClientCommand {
    EClientCommand kind = EClientCommand::kNone;
    bool on = false;
    DWORD export_flags = 0;
    CString text;
    std::vector<CString> group_columns;
    std::vector<CString> total_columns;
};

// The statement begins with the word "CMD" (ignoring case), blanks before it
// allowed.
bool IsClientCommand(const char16_t* statement);

// Reads a client command; kNone for a statement that is none, an unknown
// keyword or an argument the keyword does not take. `dialect` gives the
// lexer its string and comment rules (null: the plain rules).
SClientCommand ParseClientCommand(const CString& statement, IParseHandler* dialect);
