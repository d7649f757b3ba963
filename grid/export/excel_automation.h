#pragma once
// KExcelAutomation: puts a result grid or a result set into a worksheet of an
// .xlsx workbook that the export writes itself (no spreadsheet program runs
// here). The caller opens the workbook on a file, exports one or more grids
// into it (each into a new sheet, or with kExcelAppend below the last one in
// the same sheet) and closes it; the caller then opens the file with the
// desktop's default application.
//
// The worksheet is written row after row in the writer's constant-memory mode:
// rows go to the sheet in blocks of kExcelBlockRows, so memory stays near one
// block whatever the row count. A sheet full at its row cap (one title row and
// the data rows after it) continues on a new sheet with its own title row.
//
// How values arrive (VariantFromCell decides, as a spreadsheet program would
// read the value handed to it):
//   - numbers as numbers, date-times as date-time serials with a date number
//     format (fractions of seconds kept), NULL as an empty cell, texts as
//     UTF-8 strings, never as formulas;
//   - 64-bit integers and exact numbers kept as text are numbers unless their
//     column is a text column; a 64-bit integer a double cannot hold exactly
//     (beyond 2^53) is written as text with every digit;
//   - a text that would read as something else (a leading '=', digits with
//     leading zeroes under kExcelLeadingZeroes) gets the text number format
//     "@" and right alignment, as do the cells of text columns (kExcelSmart
//     and kExcelAsDisplayed rules);
//   - a text longer than kExcelMaxTextLength characters is cut to it, and the
//     export's message says so.
//
// Nothing of the target file exists until Close: the workbook is written to a
// temporary file beside it and renamed over it only when complete.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"

class SDBDataSet;

// Bits of the option word: "ExcelOptions" of section "Scripting" OR-ed with
// the bits of the command.
inline constexpr int kExcelSelectionOnly = 0x1;      // only the grid's selection (when it has one)
inline constexpr int kExcelBackColors = 0x2;         // each cell's background colour
inline constexpr int kExcelAutoFit = 0x4;            // column widths from the longest text
inline constexpr int kExcelAppend = 0x8;             // below the last grid, in the same sheet
inline constexpr int kExcelRowLabels = 0x10;         // a first column with the grid's row labels
inline constexpr int kExcelSmart = 0x20;             // the per-column text rules
inline constexpr int kExcelAsDisplayed = 0x40;       // every cell as its display text, every column text
inline constexpr int kExcelLeadingZeroes = 0x1000;   // digits with leading zeroes stay text
inline constexpr int kExcelDecimalAsText = 0x2000;   // smart: exact numbers kept as text are text columns
inline constexpr int kExcelBigintAsText = 0x4000;    // smart: 64-bit integer columns are text columns
inline constexpr int kExcelTimestampAsText = 0x8000; // smart: timestamp columns are text columns
inline constexpr int kExcelOptionsDefault = 0xF000;

// The result grid's commands.
inline constexpr int kExcelCommandPlain = kExcelSelectionOnly | kExcelAutoFit;
inline constexpr int kExcelCommandSmart = kExcelCommandPlain | kExcelSmart;
inline constexpr int kExcelCommandAsDisplayed = kExcelCommandPlain | kExcelAsDisplayed;

inline constexpr int kExcelBlockRows = 1024;
inline constexpr int kExcelSheetRows = 1048576;
inline constexpr int kExcelSheetColumns = 16384;
inline constexpr int kExcelMaxTextLength = 32767; // characters of one cell
inline constexpr int kExcelSheetNameLength = 31;  // characters of a sheet name

// One cell's value on its way to the sheet.
struct SExcelCell {
    enum class EKind : std::uint8_t { Empty, Number, Text, DateTime };
    EKind kind = EKind::Empty;
    // A text a spreadsheet reads as a number when its cell is not a text
    // cell (a 64-bit integer, an exact number kept as text); `number` holds
    // it, and `exact` says whether the double holds every digit.
    bool numeric_text = false;
    bool exact = true;
    double number = 0.0;
    SDateTime date_time;
    std::u16string text;
};

// Turns a cell into the value written: text as text, 32-bit integers and
// doubles as numbers, 64-bit integers as their decimal text (unsigned for
// unsigned columns) marked as numeric, exact numbers kept as text as their
// text marked as numeric, date-times as date-times (under kExcelSmart a
// timestamp column's cell, and a date before 1900, as ISO text with the
// fraction of the second to the microsecond), infinities and NaN as the
// texts "Infinity", "-Infinity" and "NaN", NULL and byte strings empty.
// Returns true
// when the cell must be stored as text: a text starting with '=' (it would
// become a formula), and, when `options` holds kExcelLeadingZeroes,
// kExcelSmart or kExcelAsDisplayed, a text of digits only starting with '0'
// in a column that does not hold exact numbers as text.
bool VariantFromCell(const SCellValue& value, SExcelCell& out, int options);

// A valid sheet name: each of []:*?/\ becomes '_', a leading or trailing
// apostrophe is dropped, and the name is cut to kExcelSheetNameLength
// characters (never inside a surrogate pair). Empty when nothing is left.
CString MakeSheetName(const char16_t* name);

class KExcelAutomation {
public:
    KExcelAutomation();
    ~KExcelAutomation();
    KExcelAutomation(const KExcelAutomation&) = delete;
    KExcelAutomation& operator=(const KExcelAutomation&) = delete;

    // The option word in force instead of "ExcelOptions"; the command bits
    // are still OR-ed in.
    void SetOptions(int option_word);
    // Tests only: the rows a sheet takes, title row included (default
    // kExcelSheetRows), so that a continuation sheet is reached with few rows.
    void SetSheetRowCapForTests(int rows);

    // Starts a workbook that Close writes to `path`. False, with `error`
    // naming the path and the reason, when the folder takes no new file; the
    // old file is then untouched.
    bool Open(const char16_t* path, CString& error);
    // Writes the rows of the rectangle (see ExportDataSet's steps in the .cpp)
    // into a new sheet named `sheet_name` (made valid; null or empty: "Sheet"
    // and a number), or with kExcelAppend into the current sheet below what
    // is there. `data` is what the grid shows; `set`, when not null, is the
    // result set whose columns are the data source's (null for a transposed
    // view), whose column types choose the text columns. `grid` (may be null)
    // gives the selection and the column order. False, with the reason in
    // `error`, when the workbook is not open or the writer fails; what was
    // written stays in the workbook.
    bool ExportDataSet(ISelectionRange* grid, IGridData& data, SDBDataSet* set, int command_bits,
                       const char16_t* sheet_name, CString& error);
    // Writes the workbook and renames it over the path given to Open. False,
    // with `error` naming the path and the reason, when anything failed; the
    // old file is then whole and no temporary is left.
    bool Close(CString& error);
    // Throws the workbook away; the old file stays.
    void Abort();

    bool IsOpen() const;

    // Reads the active sheet of the workbook at `path` into `set`, for the
    // data import: the saved selection when it spans more than one cell,
    // else the used range; row 1 names the columns of `set` it fills
    // (ReadWorksheetIntoDataSet, xlsx_reader.h). True with no rows when no
    // name matches; false, with the reason in `error`, for a file that
    // cannot be read as a workbook.
    static bool ReadSelection(const char16_t* path, SDBDataSet& set, CString& error);

    // Warnings of the exports since Open (texts cut to the cell limit),
    // empty when none.
    const CString& GetMessage() const {
        return m_message;
    }
    // Data rows of each block written since Open, in order.
    const std::vector<int>& GetBlockRows() const {
        return m_block_rows;
    }
    // Names of the sheets added since Open.
    const std::vector<CString>& GetSheetNames() const {
        return m_sheet_names;
    }

private:
    struct SState;
    std::unique_ptr<SState> m_state;
    int m_option_word = kExcelOptionsDefault;
    bool m_options_set = false;
    int m_sheet_row_cap = kExcelSheetRows;
    CString m_message;
    std::vector<int> m_block_rows;
    std::vector<CString> m_sheet_names;
};

// Open, ExportDataSet and Close in one: one grid into a new workbook at
// `path`. False, with `error` set, when any step fails (no file is then left
// under the path). `message` gets the export's warnings.
bool ExportToExcelFile(const char16_t* path, ISelectionRange* grid, IGridData& data, SDBDataSet* set, int command_bits,
                       const char16_t* sheet_name, CString& message, CString& error);
