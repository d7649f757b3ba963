#pragma once
// SDBDataSet: the in-memory result set, the columns and rows of one result as
// fetched from a server. The back ends fill it during a fetch, the dialects
// fill and read it for catalog questions, the connection handler owns one per
// connection, and grids, views and exporters read it through IGridData and
// ICellExportFormatter without copying it.
//
// Storage: every column name, row record and value lives in one SDynBuffer,
// addressed by int32 offsets. A row record is one int32 value offset per
// column (0 = NULL); a value is stored once at its offset:
//
//   1, 2 text        UTF-16 with its NUL (at an even offset); a text that
//                    holds a NUL among its units is "counted": an int32
//                    unit count, then the units and a NUL, and its slot is
//                    the units' offset plus one
//   3 int32          4 bytes (unsigned when the column has kColumnUnsigned)
//   4 int64          8 bytes (unsigned likewise)
//   5 double         8 bytes (-0 kept: sorts and filters take it as 0)
//   6 date-time      SDateTime, 8 bytes, low word first
//   7 byte string    int32 byte count, then the bytes
//   8 variant        the value's own type (int32, with kOwnTypeMark unless
//                    it is a value of the type the column held) in the 4
//                    bytes before the value, which is stored as its type is;
//                    the cell's offset is that of the value, after its type
//                    (a counted text's count comes between the two)
//
// The row array lists, in display order, each row's record offset and its
// mark (the display height: -1 the grid's default, 0 hidden by a filter). The
// marks live with the row array, not in the shared block, so filtering or
// sorting one copy never touches another. A row costs 8 bytes in the row
// array plus 4 per column, plus its values. Both the block and a large row
// array grow in place (SDynBuffer, SMappedArray), so a fetch never holds an
// old and a new copy of either side by side.
//
// A counted text's slot is odd (texts start at even offsets), so the slot
// alone tells the two forms apart: ordinary texts carry no count, and a
// reader of plain texts (GetText) still finds the units, up to their first
// NUL. GetTextView reads a text whole in either form.
//
// Copying a set copies its small arrays and shares the block; whichever copy
// changes the block first (an append or a value overwritten in place) gets a
// private block, so a snapshot never changes under its reader.
//
// Filling (the back ends, in this order):
//   AddColumn ... (SetColumnTypeName, AddColumnFlags, SetColumnDecimals,
//   SetColumnFormat), then per row AddRow and the setters of its cells, or
//   AddRowValues with all its cells at once.
// Appends are amortised O(1) with no allocation per cell: a row is one append
// of its record, a value one append. Columns cannot be added once rows exist.
// When the block cannot grow (memory, or past the int32 offset range) the
// setters throw KException with LangText("OutOfMemory") ("Out of memory.
// Partial results returned"); the rows stored so far stay readable and the
// cell being set stays as it was.
//
// Addresses handed out (texts, binary bytes) stay valid until the next change
// to the same set. Work texts (GetValueText and the texts of the grid face)
// live in one 256-character scratch string (the shown text of a text holding
// a NUL in a scratch string of its own), overwritten by the next call on the
// same set. A set is used by one thread at a time; copies may be used on
// other threads.
//
// Row and column numbers count from 0. Misuse of the readers (a bad index,
// NULL or another type read by a typed getter) throws DBException
// (dbaccess/db_command.h); the setters answer false instead.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dbaccess/dyn_buffer.h"
#include "dbaccess/mapped_array.h"
#include "foundation/array.h"
#include "foundation/date_time.h"
#include "foundation/fixed_string.h"
#include "foundation/sql_types.h"
#include "grid/format/cell_format.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"

class IBufferedOutput;

// ---- Column flags (SDbColumn::flags), set by the back ends ------------------------

inline constexpr std::int32_t kColumnUnsigned = 0x1;  // integer values are unsigned
inline constexpr std::int32_t kColumnTimestamp = 0x2; // date-time with a significant fraction of seconds
inline constexpr std::int32_t kColumnHexText = 0x4;   // binary data held as hexadecimal text
inline constexpr std::int32_t kColumnVarText = 0x8;   // variable-length text: no trimming of trailing blanks
inline constexpr std::int32_t kColumnNumericText =
    0x10; // exact number kept as text: compared, summed, formatted as one
inline constexpr std::int32_t kColumnImportMatched = 0x40;  // matched by a data import
inline constexpr std::int32_t kColumnBinaryXLiteral = 0x80; // binary literal written X'..' rather than 0x..
inline constexpr std::int32_t kColumnRowVersion = 0x100;    // row-version ("timestamp") binary value
inline constexpr std::int32_t kColumnAutoIncrement = 0x400;
inline constexpr std::int32_t kColumnGuid = 0x40000;
inline constexpr std::int32_t kColumnNoXmlEscape = 0x100000; // the text is XML and is written unescaped
inline constexpr std::int32_t kColumnGenerated = 0x200000;
inline constexpr std::int32_t kColumnMoney = 0x400000; // money type: no precision in the type name
// A single-precision floating column (held as a double): the server compares
// its values with a literal only once the literal is made single too.
inline constexpr std::int32_t kColumnSingleFloat = 0x800000;
// A byte string whose SQL literal is decode('<hex>', 'hex'): PostgreSQL's
// bytea reads neither X'..' nor 0x.., and '\x..' only while
// standard_conforming_strings is on.
inline constexpr std::int32_t kColumnBinaryHexDecode = 0x1000000;
// A date-time kept as the server's text (dbaccess/server_date_text.h): a text
// column whose values that read exactly as date-times are shown under the
// display format and handed to workbooks as date-times, and every other one
// (an infinity, an era, an offset) as the server wrote it. Sorted as texts:
// the ISO order of the exact ones is their order in time.
inline constexpr std::int32_t kColumnDateTimeText = 0x2000000;

// Decimals of a column besides a fixed count (0 or more).
inline constexpr std::int32_t kDecimalsDefault = -1;    // shortest form, or the display format's own rule
inline constexpr std::int32_t kDecimalsFromFormat = -2; // the decimals of the display format's number word

// How GetValueText shows a NUL within a text: the printable symbol for NUL,
// so that the value reads whole and the NUL stands where it is.
inline constexpr char16_t kShownNul = u'\u2400';

// Row marks.
inline constexpr std::int32_t kRowMarkDefault = -1; // the grid's default height
inline constexpr std::int32_t kRowMarkHidden = 0;   // hidden by a filter

// Flags of GetValueText.
inline constexpr unsigned kValueTextDisplay = 0x10; // use the column's display format

// FilterRows modes. Modes 1-4 compare each row's value with the value of a
// reference cell; a NULL counts below every value.
enum class EFilterMode : int {
    ShowAll = 0,       // every row shown again
    KeepEqual = 1,     // rows holding the reference value
    KeepDifferent = 2, // rows not holding it
    KeepBelow = 3,     // rows whose value is below it
    KeepAbove = 4,     // rows whose value is above it
    HideRows = 5,      // hide the rows first..last
};

// One column's descriptor.
struct SDbColumn {
    SCellFormat format;                 // display format
    std::int32_t value_type = DSV_NONE; // DSV_TYPE
    // A DSV_VARIANT column: the type it held before it turned variant. Its
    // values of that type keep the column's flags, decimals and format; the
    // others are read as a column of their own type would be.
    std::int32_t held_type = DSV_NONE;
    std::int32_t name_offset = -1;            // column name in the block; -1 none
    std::int32_t type_name_offset = -1;       // type name (the grid's sub-header); -1 none
    std::int32_t base_table_offset = -1;      // the table the server says the value came from; -1 unknown
    std::int32_t base_owner_offset = -1;      // that table's schema (or database); -1 unknown
    std::int32_t text_width = 0;              // widest value text in characters (MeasureColumn)
    std::int32_t decimals = kDecimalsDefault; // for doubles and numbers kept as text
    std::int32_t flags = 0;                   // kColumn...
    double total = 0.0;                       // sum over the shown rows (ComputeTotals)
};

class SDBDataSet : public IGridData, public ICellExportFormatter {
public:
    SDBDataSet() = default;
    // Copies the arrays and shares the block.
    SDBDataSet(const SDBDataSet& other);
    SDBDataSet& operator=(const SDBDataSet& other);
    // Takes the other's arrays and block; the other is left empty.
    SDBDataSet(SDBDataSet&& other) noexcept;
    SDBDataSet& operator=(SDBDataSet&& other) noexcept;
    ~SDBDataSet() override;

    // Makes this set a copy of `other`, sharing its block.
    void Assign(const SDBDataSet& other);
    // No rows, no columns, no sort keys, no statement; the block is released
    // (but see SetKeepStorage).
    void Clear();
    // No rows; the columns (and the block with their names) stay.
    void ClearRows();
    // While kept, Clear and ClearRows keep the row array and this set's own
    // block, whatever their size, for the next fill rather than releasing
    // them. A set refilled block after block (a streamed export fetching into
    // the storage of a block already written) then writes into pages it has
    // touched before, instead of mapping, faulting in and unmapping fresh
    // ones for every block. A block shared with a copy is released as usual.
    // Copies, moves and Swap leave the setting where it is. Off by default.
    void SetKeepStorage(bool keep) {
        m_keep_storage = keep;
    }
    // Exchanges columns, rows, block, sort keys and statement with `other`;
    // the progress counters and SetKeepStorage stay with their sets.
    void Swap(SDBDataSet& other) noexcept;

    // ---- Building -------------------------------------------------------------

    // Adds a column of a value type with a name (null: none) and returns its
    // index. -1, adding nothing, once rows exist.
    int AddColumn(DSV_TYPE type, const char16_t* name);
    // A column named by a number in decimal.
    int AddNumberedColumn(DSV_TYPE type, int number);
    // Out-of-range columns are ignored by these.
    void SetColumnName(int column, const char16_t* name);
    void SetColumnDecimals(int column, int decimals);
    void AddColumnFlags(int column, std::int32_t bits);
    void SetColumnTypeName(int column, const char16_t* text);
    // The table a column's values come from and its schema (or database),
    // as the server describes the result; empty texts store nothing.
    void SetColumnBaseTable(int column, const char16_t* owner, const char16_t* table);
    void SetColumnFormat(int column, const SCellFormat& format);

    // Appends a row with every value NULL and the default mark; returns its
    // index.
    int AddRow();
    // A counter that follows the row count while rows stream in, for a
    // progress display on another thread (null: none). Copies of the set
    // don't take it over.
    void SetProgressCounter(std::atomic<int>* counter) {
        m_progress = counter;
        PublishProgress();
    }
    // One value handed to AddRowValues: null `data` for NULL (an empty text
    // or byte string has an address all the same); for a text
    // `count` UTF-16 units without a terminator, for a byte string `count`
    // bytes, for the other types the value itself (an SDateTime for a
    // date-time; `count` unused).
    struct SNewValue {
        const void* data = nullptr;
        int count = 0;
    };
    // Appends a row and stores one value per column (the back ends' road for
    // a whole row at hand): the same storage and rules as AddRow followed by
    // the setters (SetTextN with the terminator, SetDouble, InitBinary and
    // AppendBinary) in column order, with the room for the row made at once.
    // Returns the row's index. When the block cannot grow it throws as the
    // setters do, before the row is added.
    int AddRowValues(const SNewValue* values) {
        // Most rows a fetch adds hold numbers and date-times alone: their
        // record and values are laid out and written in one short pass
        // each, with no text to size or scan. A row with any other value
        // takes the general way.
        if (m_unfixed_columns) {
            return AddMixedRowValues(values);
        }
        const int column_count = m_columns.GetCount();
        const SDbColumn* const columns = m_columns.GetData();
        int bytes = 4 * column_count;
        for (int column = 0; column < column_count; ++column) {
            if (values[column].data != nullptr) {
                const int fixed = FixedBytesOf(columns[column].value_type);
                if (fixed == 0) {
                    return AddMixedRowValues(values);
                }
                bytes += fixed;
            }
        }
        CloseOpenValue();
        if (static_cast<std::int64_t>(m_buffer.GetUsed()) + bytes > SDynBuffer::kMaxDataBytes) {
            RefuseRow();
        }
        int record = 0;
        unsigned char* const base = m_buffer.AppendRoom(bytes, &record);
        unsigned char* out = base + 4 * column_count;
        for (int column = 0; column < column_count; ++column) {
            const void* const data = values[column].data;
            std::int32_t offset = 0;
            if (data != nullptr) {
                offset = record + static_cast<std::int32_t>(out - base);
                if (columns[column].value_type == DSV_INT) {
                    std::memcpy(out, data, sizeof(std::int32_t));
                    out += sizeof(std::int32_t);
                } else {
                    std::memcpy(out, data, sizeof(std::int64_t));
                    out += sizeof(std::int64_t);
                }
            }
            std::memcpy(base + 4 * column, &offset, sizeof(offset));
        }
        return AddRowRecord(record, bytes);
    }
    // A DSV_INT column becomes DSV_INT64, its values so far kept: a fetch
    // holds a column in 32 bits until a value needs 64. Each value moves to
    // eight new bytes at the end of the storage (the old four stay unused).
    // False, nothing changed, for a column of another type.
    bool WidenIntColumn(int column);
    // Makes the column a DSV_VARIANT one, its values so far kept as values
    // of the type it held (each moves to new bytes at the end of the
    // storage, its type before it; the old bytes stay unused), so that values
    // of other types can join them: a fetch turns a column variant at the
    // first value of another type than its own. False, nothing changed, for
    // a bad column, a variant one, or a type of no values (DSV_NONE).
    bool MakeVariantColumn(int column);
    // Stores a value of the given type in a cell: in a variant column as a
    // value of its own type (`held`: as one of the type the column held,
    // read as those are), in any other through the setter of that type
    // (the column must be of it). `data` and `count` as SNewValue has them;
    // null `data` makes the cell NULL. False, changing nothing, for a bad
    // cell, a type of no values or a plain column of another type.
    bool SetTypedValue(int row, int column, DSV_TYPE type, const void* data, int count, bool held = false);
    // Copies a value of a variant column of `source` into a cell of a
    // variant column, its type and whether it is of the held type kept.
    // False, changing nothing, for a bad cell of either set or a column of
    // either that is not variant.
    bool CopyVariantValue(int row, int column, const SDBDataSet& source, int source_row, int source_column);
    // Adds a column described as `descriptor` (its type, variant ones
    // included, flags, decimals and format) with a name; as AddColumn.
    int AddColumnLike(const SDbColumn& descriptor, const char16_t* name);
    // Room for `rows` more rows of about `bytes_per_row` bytes of values, so
    // that a fetch of a known size grows the storage once.
    void ReserveRows(int rows, int bytes_per_row);

    // Typed setters: false, changing nothing, for a bad cell or a column of
    // another value type. A value replaces the old one in place when it fits
    // there, else it is appended.
    bool SetInt(int row, int column, std::int32_t value);
    bool SetInt64(int row, int column, std::int64_t value);
    bool SetDouble(int row, int column, double value);
    bool SetDateTime(int row, int column, const SDateTime& value);
    // Text cells (types 1 and 2); a null text makes the cell NULL.
    bool SetText(int row, int column, const char16_t* text);
    // Stores `count` units of `text`, NULs among them kept; back ends pass
    // the length plus one for the terminator, so a last unit NUL is taken as
    // the terminator, which is added when missing. A count of 0 makes the
    // cell NULL.
    bool SetTextN(int row, int column, const char16_t* text, int count);
    // Stores exactly the units of `text` (an empty view the empty text, not
    // NULL), NULs kept wherever they stand.
    bool SetTextView(int row, int column, std::u16string_view text);
    bool SetNull(int row, int column);

    // Values built from pieces (long texts and byte strings read in chunks).
    // InitBinary begins the cell's value at the end of the block: an empty
    // byte string for a binary column, an empty text for a text column.
    // AppendBinary adds bytes to that byte string; AppendText adds units to
    // that text (count -1: up to the text's NUL); AppendEmptyText ends the
    // value. Each piece must continue the last value begun, with nothing else
    // stored in between: otherwise false and nothing is stored. The value is
    // a complete, terminated value after every piece; a piece holding a NUL
    // makes the text a counted one.
    bool InitBinary(int row, int column);
    bool AppendBinary(int row, int column, const void* bytes, int count);
    bool AppendText(const char16_t* text, int count = -1);
    bool AppendEmptyText();

    // Stores the statement the rows came from.
    void SetSqlText(const char16_t* text);

    // Parses user text by the column's value type and stores it. An empty or
    // null text makes the cell NULL; a text between apostrophes is what they
    // enclose ('' the empty text). A date-time kept as the server's text
    // takes the server's own forms as typed (IsServerDateTimeForm) and a
    // date in the user's form as its ISO text. Integers are parsed exactly (no trip
    // through a double) and a value outside the column's range is refused;
    // doubles accept the program's separators, and the infinities and NaN
    // as FormatDoubleText writes them; numbers kept as text an exponent;
    // dates go through SDateTime::Parse. In a variant column the text takes
    // the type it reads as (SetVariantFromText). False, leaving the cell as it was, for a text that is
    // not wholly a value of the type, for a bad cell, and for byte strings.
    bool SetCellFromText(int row, int column, const char16_t* text);
    // The same for a text that may hold a NUL, which only a plain text column
    // and a variant one (as a text of its own) take (whole); false for any
    // other.
    bool SetCellFromText(int row, int column, std::u16string_view text);

    // ---- Reading ----------------------------------------------------------------

    int GetRowCount() const override {
        return m_rows.GetCount();
    }
    int GetColumnCount() const override {
        return m_columns.GetCount();
    }
    // DSV_NONE for a bad index.
    DSV_TYPE GetColumnType(int column) const;
    // The type of one cell's value: its own in a variant column (the type the
    // column held for a NULL there), the column's in any other. A reader that
    // reads values of a column that may be variant asks this of each cell.
    // DSV_NONE for a bad cell.
    DSV_TYPE GetCellType(int row, int column) const;
    // The column as a cell's value reads it: the column itself, or for a
    // value of a variant column of another type than the one the column held,
    // a descriptor of that type (format and name alike, no flags of the
    // held type, every digit of a number, a byte string written X'..').
    // Null for a bad cell.
    const SDbColumn* GetCellColumn(int row, int column, SDbColumn& scratch) const;
    // DBException for a bad index or a column without a name.
    const char16_t* GetColumnName(int column) const;
    // "" for a bad index or no type name.
    const char16_t* GetColumnTypeName(int column) const;
    // "" for a bad index or when the server did not say (a computed column).
    const char16_t* GetColumnBaseTable(int column) const;
    const char16_t* GetColumnBaseOwner(int column) const;
    // 0 for a bad index.
    std::int32_t GetColumnFlags(int column) const;
    // True when the column's flags hold any of the bits.
    bool HasColumnFlag(int column, std::int32_t bits) const;
    int GetColumnDecimals(int column) const;
    int GetColumnTextWidth(int column) const;
    double GetColumnTotal(int column) const;
    // Null for a bad index.
    const SDbColumn* GetColumn(int column) const;

    // Offset of the cell's value slot in the block; -1 for a bad cell.
    int GetCellSlot(int row, int column) const;
    // True for NULL and for a bad cell.
    bool IsNull(int row, int column) const;

    // Typed getters: DBException for a bad cell, NULL or another value type
    // (GetInt also reads a 64-bit integer cell whose value fits). The type is
    // the cell's (GetCellType).
    std::int32_t GetInt(int row, int column) const;
    std::int64_t GetInt64(int row, int column) const;
    double GetDouble(int row, int column) const;
    SDateTime GetDateTime(int row, int column) const;
    // The stored text of a text cell, null for NULL; DBException for a bad
    // cell or another value type.
    // A text holding a NUL reads as its units up to that NUL here: readers
    // that may meet one take GetTextView.
    const char16_t* GetText(int row, int column) const;
    // Every unit of a text cell, NULs among them; an empty view with a null
    // address for NULL. DBException as GetText.
    std::u16string_view GetTextView(int row, int column) const;
    // True when the cell is a text holding a NUL (which GetText cuts short);
    // false for other cells.
    bool TextHoldsNul(int row, int column) const;
    // The bytes of a byte-string cell and their count; null (count 0) for
    // NULL; DBException for a bad cell or another value type.
    const BYTE* GetBinary(int row, int column, int& count) const;
    // The value GetInt reads, 0 for anything else.
    std::int32_t GetIntOrZero(int row, int column) const;

    // The display text of a cell ("" for NULL); with kValueTextDisplay under
    // the column's display format. A text holding a NUL shows each NUL as
    // kShownNul, so that no reader of the display text cuts it short; the
    // value itself is GetTextView's. DBException for a bad cell.
    const char16_t* GetValueText(int row, int column, unsigned flags = 0);
    // A double written with the column's decimals as GetValueText writes it;
    // "" for a bad column.
    const char16_t* FormatDouble(double value, int column);
    // The stored statement, "" when none.
    const char16_t* GetSqlText() const;

    // Offset of the row's record in the block, -1 for a bad row.
    int GetRowRecord(int row) const;
    // The row's mark: kRowMarkDefault, kRowMarkHidden or a height.
    std::int32_t GetRowMark(int row) const;
    // Nothing for a bad row.
    void SetRowMark(int row, std::int32_t mark);

    // Bytes of the block in use (names, records and values).
    int GetStorageBytes() const {
        return m_buffer.GetUsed();
    }

    // ---- Grid face (IGridData) ---------------------------------------------------

    // The column name; a sort key is marked in the format (flags
    // kCellSortAscending/Descending, position in the number word).
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    // The first column whose name equals the text ignoring case; -1 when none.
    int FindColumn(const char16_t* title) const override;
    // The column's display format merged into `format`; the NULL mark set or
    // cleared; red text for values a back end could not convert. "" for a bad
    // cell.
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    bool GetCellValue(int row, int column, SCellValue& value) override;
    // Integers, doubles and numbers kept as text; 0 for others, NULL and bad
    // cells.
    double GetCellNumber(int row, int column) const override;
    // Kind 0 the type name, kind 1 the formatted total; "" for other kinds.
    const char16_t* GetHeaderText(int kind, int row, int column, SCellFormat& format) override;
    int GetColumnWidth(int column) const override;
    // The row's mark, or the default when the mark is the default.
    int GetRowHeight(int row, int default_height) const override;
    // Toggles the column among the sort keys (see KSortSpec::Toggle) and sorts
    // the rows by every key: NULL first in ascending order, NaN after every
    // number, texts by CompareTextForSort, numbers kept as text by value.
    // Stable: rows whose keys are all equal keep their order. True.
    bool SortByColumn(int column, bool add_key) override;

    // ---- Export text (ICellExportFormatter) --------------------------------------

    // FormatCell with the quote "'" for texts and dates.
    bool FormatCellForExport(int row, int column, unsigned flags, CString& out) override;
    // Appends the export text of one cell in the form the kExport... flags
    // choose; false, appending nothing, for a bad cell. Texts between
    // `text_quote` (none when 0) have the quote doubled inside them for
    // kExportSqlLiteral and kExportDelimited. With kExportDelimited a field
    // holding the field delimiter (null: ","), the quote or a line break is
    // quoted even when no quote is asked for (with '"' then), embedded quotes
    // doubled, as RFC 4180 has it. HTML and XML texts are escaped. Numbers use
    // '.' with kExportSqlNumber or kExportSqlLiteral, whatever the program's
    // decimal separator.
    bool FormatCell(int row, int column, unsigned flags, CString& out, char16_t text_quote, char16_t date_quote,
                    const char16_t* delimiter = nullptr);

    // ---- Sorting, filters, totals ----------------------------------------------------

    const KSortSpec& GetSortSpec() const {
        return m_sort;
    }
    // Sorts the rows by the sort keys as they stand.
    void SortRows();
    // <0, 0 or >0 as the value of record a sorts before, with or after that of
    // record b in ascending order (record offsets as GetRowRecord gives them;
    // -1 sorts last). A total order for every value type.
    int CompareValues(int record_a, int record_b, int column) const;
    // The same for two rows; 0 for a bad column.
    int CompareRows(int row_a, int row_b, int column) const;
    // Sets row marks (see EFilterMode); rows already hidden stay hidden. For
    // modes 1-4 the reference is the value of (first_row, column). Nothing for
    // a bad reference cell.
    void FilterRows(int first_row, int last_row, int column, EFilterMode mode);
    // Each numeric column's total over the shown rows; 0 for other columns.
    void ComputeTotals();
    // The widest display text (at least the name, 4 when a NULL is among the
    // rows) of the rows first..last, also kept as the column's text width.
    int MeasureColumn(int first_row, int last_row, int column);
    bool IsNumericColumn(int column) const;
    // Index of the column whose name equals the text ignoring case; -1 none.
    int FindColumnIndex(const char16_t* name) const;
    // First row whose column 0 text equals the text ignoring case; -1 none.
    int FindRowByName(const char16_t* text);
    // First row whose column 16 holds the value (GetInt, so DBException for a
    // row whose column 16 is not a non-NULL int32); -1 none.
    int FindRowById(std::int32_t value) const;

    // Writes the set as a text table: names, a line of '-', one line per row
    // ("NULL" for NULL), texts left-aligned and other values right-aligned,
    // columns one blank apart, lines ended by CR LF, an empty line after the
    // rows. With comment lines each line starts with "-- ". Nothing for a set
    // without columns. The writer is flushed.
    void WriteFixedWidthText(IBufferedOutput& writer, bool comment_lines);

private:
    // One entry of the row array.
    struct SRowRef {
        std::int32_t record; // offset of the row record
        std::int32_t mark;   // kRowMarkDefault, kRowMarkHidden or a height
    };

    bool IsCell(int row, int column) const {
        return row >= 0 && row < m_rows.GetCount() && column >= 0 && column < m_columns.GetCount();
    }
    int SlotOf(int record, int column) const {
        return record + 4 * column;
    }
    // The value offset of a cell (0 NULL); the cell must exist.
    int ValueOffset(int row, int column) const {
        return m_buffer.ReadAt<std::int32_t>(SlotOf(m_rows[row].record, column));
    }
    int ValueOffsetOfRecord(int record, int column) const {
        return m_buffer.ReadAt<std::int32_t>(SlotOf(record, column));
    }
    // The units of a text (a counted text's slot is odd, its units one
    // byte lower), or of a name.
    const char16_t* TextAt(int offset) const {
        return reinterpret_cast<const char16_t*>(m_buffer.At(offset & ~1));
    }
    // Every unit of the text at a value offset, in either form.
    std::u16string_view TextViewAt(int offset) const {
        if ((offset & 1) == 0) {
            return std::u16string_view(TextAt(offset));
        }
        const auto units = m_buffer.ReadAt<std::int32_t>(offset - 1 - kTextCountBytes);
        return std::u16string_view(TextAt(offset), static_cast<std::size_t>(units));
    }
    // Appends a text value and returns its slot value: an ordinary text with
    // its NUL, or a counted one (`counted`: a NUL is among the units).
    int AppendTextValue(const char16_t* text, int units, bool counted);
    // Stores `units` units of a text cell's value (the cell checked).
    bool StoreText(int row, int column, const char16_t* text, int units);
    std::int32_t CountOpenText(std::int32_t value_offset);
    // The display copy of a text holding a NUL, each NUL as kShownNul.
    const char16_t* ShownText(std::u16string_view text);
    static constexpr int kTextCountBytes = 4;
    // Stores a fixed-size value of a typed cell: in place over an old value,
    // else appended.
    bool SetFixed(int row, int column, DSV_TYPE type, const void* value, int bytes);
    // SetCellFromText of a variant column.
    bool SetVariantFromText(int row, int column, const char16_t* text);
    // SetCellFromText of a plain text column; `view` is not empty.
    bool SetTypedText(int row, int column, std::u16string_view view);
    // SetCellFromText of a column kept as the server's date-time text.
    bool SetDateTimeText(int row, int column, const char16_t* text);
    void StoreSlot(int row, int column, std::int32_t value_offset);
    // Adds the row whose record and values are the last `bytes` of the
    // block; when the row array cannot grow those bytes are dropped and it
    // throws, the rows so far whole.
    int AddRowRecord(int record, int bytes) {
        if (m_rows.GetCount() == m_rows.GetReadyCapacity()) {
            ReadyRowFor(bytes);
        }
        const int row = m_rows.Add(SRowRef{record, kRowMarkDefault});
        PublishProgress();
        return row;
    }
    // Readies room for one more row; when there is none to be had the
    // row's bytes are dropped and it throws.
    void ReadyRowFor(int bytes);
    // AddRowValues of a row holding a value of no fixed size.
    int AddMixedRowValues(const SNewValue* values);
    // The bytes of a value of a type stored in a fixed size (a 32-bit
    // integer; a 64-bit one, a double, a date-time); 0 for the others.
    static int FixedBytesOf(std::int32_t type) {
        static_assert(sizeof(SDateTime) == sizeof(std::int64_t), "a date-time is stored as one 64-bit word");
        constexpr std::int8_t kBytes[] = {0, 0, 0, 4, 8, 8, 8, 0, 0};
        static_assert(DSV_INT == 3 && DSV_DATETIME == 6 && DSV_VARIANT == 8, "the table follows the types' numbers");
        return static_cast<std::uint32_t>(type) < sizeof(kBytes) ? kBytes[type] : 0;
    }
    [[noreturn]] static void RefuseRow();
    // Ends the value being built from pieces (nothing more joins it).
    void CloseOpenValue() {
        m_open_slot = -1;
    }
    void PublishProgress() {
        if (m_progress) {
            m_progress->store(m_rows.GetCount(), std::memory_order_relaxed);
        }
    }
    const char16_t* FormatDoubleFor(double value, const SDbColumn& col, bool display);
    void AppendExportDouble(CString& out, double value, const SDbColumn& col, unsigned flags,
                            const char16_t* delimiter);
    void AppendExportDateTime(CString& out, const SDateTime& value, const SDbColumn& col, unsigned flags,
                              char16_t date_quote, const char16_t* delimiter);
    int CompareByType(int offset_a, int offset_b, const SDbColumn& col) const;
    int CompareVariants(int offset_a, int offset_b, const SDbColumn& col) const;
    // A variant value's type mark: a value of its own, read as a column of
    // its type reads it even where that is the type the column held.
    static constexpr std::int32_t kOwnTypeMark = 0x100;
    // The type mark of a variant column's value at `offset` (not 0): the
    // four bytes before the value, before a counted text's count.
    std::int32_t VariantMarkAt(int offset) const {
        constexpr int kMarkBytes = 4;
        return m_buffer.ReadAt<std::int32_t>((offset & 1) != 0 ? offset - 1 - kTextCountBytes - kMarkBytes
                                                               : offset - kMarkBytes);
    }
    // The type of the value at `offset` (not 0) of a column.
    std::int32_t TypeAt(const SDbColumn& col, int offset) const {
        return col.value_type == DSV_VARIANT ? VariantMarkAt(offset) & ~kOwnTypeMark : col.value_type;
    }
    // The column as the value at `offset` of it reads it (see GetCellColumn).
    const SDbColumn& ColumnOfValue(const SDbColumn& col, int offset, SDbColumn& scratch) const;
    // Appends a value of a type, its type before it, and returns the value's
    // offset.
    int AppendVariantValue(DSV_TYPE type, const void* data, int count, bool held);
    // The value of a type at `offset` (not 0) copied out, with its count as
    // AppendVariantValue takes it: units of a text, bytes of a byte string.
    std::vector<unsigned char> CopyValueAt(DSV_TYPE type, int offset, int& count) const;

    KFixedString<256> m_work;
    // The display text of a text holding a NUL (GetValueText), kept until the
    // next call like m_work.
    CString m_shown;
    KSortSpec m_sort;
    SMappedArray<SRowRef> m_rows; // grows in place: a fetch never holds two copies of it
    KArray<SDbColumn> m_columns;
    SDynBuffer m_buffer;
    std::int32_t m_sql_offset = -1;
    // The value being built from pieces: its slot and the block's end after
    // its last piece (-1 when none).
    std::int32_t m_open_slot = -1;
    std::int32_t m_open_end = -1;
    std::int32_t m_open_type = DSV_NONE;
    std::atomic<int>* m_progress = nullptr;
    bool m_keep_storage = false;
    // Whether a column may hold values of no fixed size (texts, byte
    // strings, a variant column): its rows go AddMixedRowValues' way at once.
    // Only a hint: the fixed way checks every value's column all the same.
    bool m_unfixed_columns = false;
};

// The order of texts in sorting and filtering: ignoring case first (as
// CompareNoCase), then, between texts that differ only in case, the lower-case
// letter first. A total order; <0, 0 or >0.
int CompareTextForSort(const char16_t* a, const char16_t* b);
// The same order for texts that may hold a NUL, which sorts below every
// other character (so a text sorts before its own continuations).
int CompareTextForSort(std::u16string_view a, std::u16string_view b);

// The order of numbers kept as text (an optional sign, digits, a '.' or ','
// and a fraction): by value; texts of equal value that differ in the digits
// they show (trailing fractional zeros, leading zeros) compare equal, and any
// characters after the number decide between otherwise equal texts. A total
// order; <0, 0 or >0.
int CompareNumericText(const char16_t* a, const char16_t* b);
