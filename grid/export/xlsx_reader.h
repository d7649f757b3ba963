#pragma once
// Reading the values of a worksheet back from an .xlsx workbook, for the data
// import: the active sheet of a chosen file stands in for the selection of a
// running spreadsheet program. The workbook is a zip package read with
// libzip; its parts are read with the streaming XML parser, so a sheet of a
// million rows costs a read buffer and the values kept, never a document
// tree.
//
// What is read:
// - the active sheet (the workbook view's active tab), found through the
//   package and workbook relationships;
// - the range: the sheet's saved selection when it spans more than one cell
//   (its first area), else the used range: the recorded dimension, moved up
//   to the first cell when a cell lies above it, or the cells' own bounds
//   when it is missing or malformed. Below and to the right the range always
//   takes in every cell, so a writer that records too small a dimension loses
//   nothing; a selection is cut to its rows and columns;
// - values: shared strings (rich-text runs joined, phonetic runs left out),
//   inline strings, numbers, booleans, the cached values of formulas, ISO
//   dates, and error cells (kept as EXlsxCellKind::Error with their code,
//   "#DIV/0!"; the data import treats them as empty). A number whose cell
//   format is a date format (built-in formats 14-22 and 45-47, or a custom
//   format with a date or time token outside quotes and brackets) becomes a
//   date, held as an OLE date: in the 1900 system the serial 60, the
//   29 February 1900 the spreadsheet counts but the calendar lacks, reads as
//   28 February, and serials below 1 as times of day; the 1904 system is
//   taken from the workbook's properties.
//
// Bad input is an error with a message, never a crash: not a zip, a damaged
// or truncated zip, a missing part, XML that does not parse, a shared-string
// index out of range, a cell reference that is malformed or beyond the sheet
// limits (kXlsxMaxRows, kXlsxMaxColumns), rows out of order. No size written
// in the file (the zip's sizes, counts, the dimension) decides an allocation:
// memory follows the values actually read, with the limits below.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/variant.h"
#include "platform/core/c_string.h"

class SDBDataSet;

inline constexpr int kXlsxMaxRows = 1048576;
inline constexpr int kXlsxMaxColumns = 16384;
// Past these sizes the read stops with an error: compressed parts can
// inflate to far more than the file's size, so what the parts hold is bounded
// too, well above what real workbooks hold.
inline constexpr std::size_t kXlsxMaxSharedTextUnits = std::size_t{1} << 28;
inline constexpr std::size_t kXlsxMaxSharedStrings = std::size_t{1} << 26;
inline constexpr std::size_t kXlsxMaxCellFormats = std::size_t{1} << 20;
inline constexpr std::size_t kXlsxMaxListEntries = std::size_t{1} << 16; // sheets, relationships, number formats
inline constexpr std::size_t kXlsxMaxCellBytes = std::size_t{16} << 20;
inline constexpr std::size_t kXlsxMaxArrayCells = std::size_t{1} << 24;

enum class EXlsxCellKind : std::uint8_t {
    Empty,
    Number,  // number: the value
    Date,    // number: an OLE date
    Text,    // text
    Boolean, // number: 0 or 1
    Error,   // text: the error code as the sheet shows it
};

struct SXlsxCell {
    EXlsxCellKind kind = EXlsxCellKind::Empty;
    double number = 0.0;
    std::u16string text;
};

// A rectangle of the sheet, 0-based rows and columns, both ends included.
struct SXlsxRange {
    int first_row = 0;
    int first_column = 0;
    int last_row = -1;
    int last_column = -1;
};

// "A1", "$B$2" and the like: the 0-based row and column. False for anything
// else, and for a place beyond the sheet limits.
bool ParseCellReference(std::string_view text, int& row, int& column);
// "A1:C3" or a single cell; the corners are put in order.
bool ParseRangeReference(std::string_view text, SXlsxRange& range);
// True when the number format code shows a date or a time.
bool IsDateFormatCode(std::string_view code);
// The OLE date of a spreadsheet date serial in the 1900 or 1904 system.
double SerialToOleDate(double serial, bool date1904);

// Receives the rows of the range in order. `row` counts from the range's
// first row (0 is the row of column names); `cells` is indexed by the sheet's
// 0-based column and is only as long as the last cell held in the range.
// Rows the sheet does not hold are not delivered.
class IXlsxRowSink {
public:
    virtual ~IXlsxRowSink() = default;
    // False stops the read (without an error).
    virtual bool OnRow(int row, std::span<const SXlsxCell> cells) = 0;
};

// One workbook, opened from a file, from zip bytes in memory, or from parts
// given by name (for the fuzz target, which feeds parts without a zip).
class KXlsxReader {
public:
    KXlsxReader();
    ~KXlsxReader();
    KXlsxReader(const KXlsxReader&) = delete;
    KXlsxReader& operator=(const KXlsxReader&) = delete;

    // Each reads the package, the workbook, its styles and shared strings and
    // finds the active sheet. False with the reason in `error`.
    bool OpenFile(const char16_t* path, CString& error);
    // The bytes must outlive the reader.
    bool OpenZipBytes(std::string_view bytes, CString& error);
    bool OpenParts(std::map<std::string, std::string> parts, CString& error);

    // Streams the active sheet's range into the sink. The range is known
    // once the read is done (GetRange). False with the reason in `error`;
    // the sink has then seen the rows before the fault.
    bool ReadRows(IXlsxRowSink& sink, CString& error);

    const SXlsxRange& GetRange() const {
        return m_range;
    }
    bool IsDate1904() const;
    const std::string& GetSheetPart() const;

private:
    struct SWorkbook;
    bool Load(CString& error);

    std::unique_ptr<SWorkbook> m_book;
    SXlsxRange m_range;
};

// The values of a range, as a two-dimensional array.
struct SXlsxSheetValues {
    SXlsxRange range;
    // rows[r][c] is the cell at (range.first_row + r, range.first_column + c);
    // a row shorter than the range, and rows past the last one stored, are
    // empty cells.
    std::vector<std::vector<SXlsxCell>> rows;
    bool date1904 = false;

    // The cell at 0-based (row, column) of the range; an empty cell outside.
    const SXlsxCell& At(int row, int column) const;
};

// Reads the active sheet's selection, else its used range, of the workbook
// at `path`. False with the reason in `error` (values then empty), also when
// the array would pass kXlsxMaxArrayCells.
bool ReadWorksheetSelection(const char16_t* path, SXlsxSheetValues& values, CString& error);

// Puts the values into the caller's result set as the data import wants them.
// Row 1 holds column names: each text cell, trimmed, names a column of the
// set (ignoring case), which is marked kColumnImportMatched; other cells and
// unknown names are ignored, and without any match nothing is added. Each
// further row adds a row; rows after the last one with a value for a matched
// column are not added. A matched, non-empty cell is stored by its column's
// type:
// - text: texts trimmed, numbers as text (15 significant digits), dates as
//   "YYYY-MM-DD hh:mm:ss", booleans as TRUE or FALSE;
// - 32-bit, 64-bit integer and double: numbers only (integers truncated; a
//   number outside the column's range stays NULL);
// - date-time: dates, and numbers read as spreadsheet dates;
// anything else (error cells among them) leaves the cell NULL. Returns true.
// Throws KException as the set's setters do when its storage cannot grow.
bool ReadSelectionIntoDataSet(const SXlsxSheetValues& values, SDBDataSet& set);
// The same straight from the file, streaming: no array is built, so any size
// of sheet reads in the memory the set's rows take. False with the reason in
// `error` for a bad file, and when the set's storage cannot grow; the rows
// read before the fault stay in the set.
bool ReadWorksheetIntoDataSet(const char16_t* path, SDBDataSet& set, CString& error);

// A number of an automation value: VT_I2, VT_I4, VT_R4, VT_R8 and VT_CY
// (converted) give true and the number; any other type gives false and
// leaves `number` alone.
bool VariantToDouble(const VARIANT& value, double& number);
