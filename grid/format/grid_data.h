#pragma once
// The interfaces between a grid and the data it shows. The grid never owns or
// interprets data: everything it shows, edits, copies or exports goes through
// IGridData (what to show), ICellEditHandler (whether and how a cell may be
// edited) and ICellExportFormatter (how a cell is written when copied or
// exported). The grid holds plain pointers to them and never deletes them; the
// host keeps them alive while a grid shows them. Qt-free: result sets below the
// grid implement these.
//
// Coordinates: data rows are 0 to GetRowCount()-1; data columns are the
// source's own column numbers, 0 to GetColumnCount()-1. The grid asks for the
// type sub-header (row -1) and the totals row through GetHeaderText, never as
// rows.
//
// Operations keep a fixed order in each interface; implementers override the
// ones they need, the others answer the defaults stated beside them.

#include <cstdint>
#include <string_view>

#include "foundation/array.h"
#include "foundation/date_time.h"
#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"
#include "platform/core/win_types.h"

struct SCellFormat; // grid/format/cell_format.h
class CGridWnd;     // the asking grid; opaque here

// GetColumnTitle marks a sort key with kCellSortAscending or
// kCellSortDescending (cell_format.h) in the format's flags and its 1-based
// position among the keys (1 to 15) in these bits of the number word.
inline constexpr unsigned kSortPositionShift = 8;
inline constexpr std::uint32_t kSortPositionMask = 0xF00;

// Kinds of IGridData::GetHeaderText.
inline constexpr int kHeaderTypeName = 0;    // row -1: the column's type name (type sub-header row)
inline constexpr int kHeaderTotal = 1;       // row -1: the formatted column total (totals row)
inline constexpr int kHeaderRowLabel = 2;    // column -1: the row header's label
inline constexpr int kHeaderCorner = 3;      // column -1, the grid's top row: text above the row header
inline constexpr int kHeaderCurrentCell = 4; // no text; a back colour set is the current-cell frame colour

// Answers of IGridData::GetColumnWidth besides a width in pixels.
inline constexpr int kColumnWidthAuto = -1;   // the grid sizes the column from its texts
inline constexpr int kColumnWidthHidden = -2; // the grid gives the column no visible column at all

// Flags of ICellExportFormatter::FormatCellForExport; the exporters pass
// kExportDelimited, kExportXml or kExportHtml alone, the grid's plain-text copy
// kExportPlain and its "DATA_FMT" copy kExportSqlLiteral.
inline constexpr unsigned kExportSqlLiteral = 0x02; // text quoted, quotes doubled; date-times quoted; NULL as "NULL"
inline constexpr unsigned kExportPlain = 0x04;      // display text; NULL appends nothing
inline constexpr unsigned kExportDelimited = 0x08;  // delimited-text export; dates in the quoted export form
inline constexpr unsigned kExportXml = 0x10;        // XML text: & < > " ' as entities
inline constexpr unsigned kExportSqlNumber = 0x20;  // NULL as "NULL", numbers with '.' whatever the locale
inline constexpr unsigned kExportHtml = 0x40;       // "<td>" value "</td>", NULL as "<td>&nbsp;</td>"

// A block of cells, all four bounds inclusive; left -1 means no block.
struct SCellRect {
    std::int32_t left = -1;   // data column
    std::int32_t top = -1;    // row
    std::int32_t right = -1;  // data column
    std::int32_t bottom = -1; // row
};

// The typed value of one cell (IGridData::GetCellValue). `type` is 0 for NULL
// or no value, otherwise a result-set value type (DSV_TYPE of
// foundation/sql_types.h): 1 and 2 text, 3 int32, 4 int64, 5 double,
// 6 date-time (in `date_time`), 7 byte string. Pointers stay valid until the
// source changes or is asked for another text.
struct SCellValue {
    union {
        const char16_t* text; // types 1 and 2, NUL-terminated
        std::int32_t int32;   // type 3 (unsigned when column_flags has 0x1)
        std::int64_t int64;   // type 4 (unsigned when column_flags has 0x1)
        double number;        // type 5
        struct {
            std::int32_t count; // type 7: bytes at `data`
            const BYTE* data;
        } bytes;
    } value{};
    SDateTime date_time;           // type 6
    std::int32_t type = 0;         // 0 none, else DSV_TYPE
    std::int32_t column_flags = 0; // the column descriptor's flags (0x1 unsigned, 0x10 numeric text, ...)
};

class IGridData {
public:
    virtual ~IGridData() = default;

    // 1. Number of data rows, 0 or more.
    virtual int GetRowCount() const = 0;
    // 2. Number of data columns.
    virtual int GetColumnCount() const = 0;
    // 3. Title of a column; null shows as empty. May mark a sort key in the
    // format (see kSortPositionShift).
    virtual const char16_t* GetColumnTitle(int column, SCellFormat& format) {
        (void)column;
        (void)format;
        return u"";
    }
    // 4. The column whose title equals the text ignoring case; -1 when none.
    virtual int FindColumn(const char16_t* title) const {
        (void)title;
        return -1;
    }
    // 5. Display text of a cell; the source overlays the cell's format and
    // sets the NULL mark (0x1000 of the number word) for a NULL cell. The text
    // may live in the source's scratch space until the next call.
    virtual const char16_t* GetCellText(int row, int column, SCellFormat& format) = 0;
    // 6. The typed value; false (with type 0) for NULL or no value.
    virtual bool GetCellValue(int row, int column, SCellValue& value) {
        (void)row;
        (void)column;
        value = SCellValue{};
        return false;
    }
    // 7. The cell as a number; 0 for NULL or a value that is not numeric.
    virtual double GetCellNumber(int row, int column) const {
        (void)row;
        (void)column;
        return 0.0;
    }
    // 8. True when the cell belongs to a merged block, with the block (data
    // columns). Default: no merged cells.
    virtual bool GetMergedRange(int row, int column, SCellRect& range) const {
        (void)row;
        (void)column;
        range = SCellRect{};
        return false;
    }
    // 9. Auxiliary text by kind (kHeaderTypeName, ...). Default empty.
    virtual const char16_t* GetHeaderText(int kind, int row, int column, SCellFormat& format) {
        (void)kind;
        (void)row;
        (void)column;
        (void)format;
        return u"";
    }
    // 10. Preferred width in pixels; kColumnWidthAuto, kColumnWidthHidden, or 0
    // for a column of no width.
    virtual int GetColumnWidth(int column) const {
        (void)column;
        return kColumnWidthAuto;
    }
    // 11. Height of a row in pixels, 0 hiding it. Asked only when the grid
    // shows variable row heights.
    virtual int GetRowHeight(int row, int default_height) const {
        (void)row;
        return default_height;
    }
    // 12. Sorts the rows by a column: without `add_key` the column becomes the
    // only key, with it the column is added to or toggled among the keys.
    // True when the order may have changed (the grid repaints).
    virtual bool SortByColumn(int column, bool add_key) {
        (void)column;
        (void)add_key;
        return false;
    }
};

class ICellEditHandler {
public:
    virtual ~ICellEditHandler() = default;

    // 1. True when the cell may be changed; asked before every edit, paste
    // and Delete.
    virtual bool CanEditCell(CGridWnd* grid, int row, int column) = 0;
    // 2. The choices of a drop-down editor, or null for an edit box.
    virtual const KArray<const char16_t*>* GetCellEditor(CGridWnd* grid, int row, int column) {
        (void)grid;
        (void)row;
        (void)column;
        return nullptr;
    }
    // 3. Stores the text; false refuses it and leaves the cell as it was.
    virtual bool SetCellText(CGridWnd* grid, int row, int column, const char16_t* text) = 0;
    // 4. The text the editor starts with (a formula rather than its result,
    // say); null means empty.
    virtual const char16_t* GetCellEditText(CGridWnd* grid, int row, int column) = 0;
    // 5. SetCellText for a text that may hold a NUL (an edit or a paste of a
    // value that held one): a handler whose values may hold one stores every
    // unit. Default: SetCellText with the units before the first NUL.
    virtual bool SetCellUnits(CGridWnd* grid, int row, int column, std::u16string_view text) {
        const CString held(text);
        return SetCellText(grid, row, column, held.GetString());
    }
    // 6. GetCellEditText for a value that may hold a NUL: every unit of the
    // editor's starting text. Default: GetCellEditText's.
    virtual CString GetCellEditUnits(CGridWnd* grid, int row, int column) {
        return CString(GetCellEditText(grid, row, column));
    }
};

class ICellExportFormatter {
public:
    virtual ~ICellExportFormatter() = default;

    // Appends the cell in the form the flags choose (kExport...) to `out`.
    // False, appending nothing, for a cell outside the source.
    virtual bool FormatCellForExport(int row, int column, unsigned flags, CString& out) = 0;
};

// One sort key: a data column and its direction.
struct SSortKey {
    std::int32_t column;
    std::uint8_t ascending; // 1 ascending, 0 descending
};

// The sort keys of a result set, the primary key first.
class KSortSpec {
public:
    int GetCount() const {
        return m_keys.GetCount();
    }
    bool IsEmpty() const {
        return m_keys.IsEmpty();
    }
    const SSortKey& operator[](int index) const {
        return m_keys[index];
    }
    const SSortKey* begin() const {
        return m_keys.begin();
    }
    const SSortKey* end() const {
        return m_keys.end();
    }

    // Index of the column's key, -1 when the column is not a key.
    int IndexOf(int column) const {
        for (int key_idx = 0; key_idx < m_keys.GetCount(); ++key_idx) {
            if (m_keys[key_idx].column == column) {
                return key_idx;
            }
        }
        return -1;
    }
    // The column's key, null when the column is not a key.
    const SSortKey* Find(int column) const {
        const int index = IndexOf(column);
        return index < 0 ? nullptr : &m_keys[index];
    }

    // A column that is not a key is added ascending; a key flips direction.
    // Without `add_key` every other key is dropped (the direction is decided
    // first, so a secondary key clicked alone flips and becomes primary).
    void Toggle(int column, bool add_key) {
        const int index = IndexOf(column);
        const std::uint8_t ascending = index < 0 ? 1 : static_cast<std::uint8_t>(m_keys[index].ascending ? 0 : 1);
        if (!add_key) {
            m_keys.RemoveAll();
            m_keys.Add(SSortKey{column, ascending});
            return;
        }
        if (index < 0) {
            m_keys.Add(SSortKey{column, ascending});
            return;
        }
        m_keys[index].ascending = ascending;
    }

    void Add(int column, bool ascending) {
        m_keys.Add(SSortKey{column, static_cast<std::uint8_t>(ascending ? 1 : 0)});
    }
    void RemoveAll() {
        m_keys.RemoveAll();
    }

private:
    KArray<SSortKey> m_keys;
};

// ---- The conversation between a grid and its in-place editors ----------------

// The text side of an in-place editor (an edit box, a drop-down list, or the
// window-less CCellStatic the grid uses to offer a typed character).
class ICellControl {
public:
    virtual ~ICellControl() = default;

    // 1. The editor's current text.
    virtual CString GetText() const = 0;
    // 2. Replaces the editor's text.
    virtual void SetText(const char16_t* text) = 0;
    // 3. True when the user changed the text since editing began.
    virtual bool IsModified() const = 0;
    // 4. Sets or clears that mark.
    virtual void SetModified(bool modified) = 0;
};

// What an editor reports to its grid. `key` is a virtual-key code
// (platform/core/virtual_keys.h); `control` may be null.
class IControlNotify {
public:
    virtual ~IControlNotify() = default;

    // 1. Stores the editor's text in the current cell through the grid's edit
    // handler when the control is modified or the key is Enter; false when
    // nothing was stored or the handler refused the text.
    virtual bool CommitEdit(ICellControl* control, int key) = 0;
    // 2. Closes the editor; for any key but Escape the grid then moves as the
    // key says. Returns true.
    virtual bool OnEditorKey(ICellControl* control, int key) = 0;
    // 3. Offers the key to the grid's listeners (grid notification 14);
    // returns their handled mark.
    virtual bool NotifyCellEvent(ICellControl* control, int key) = 0;
    // 4. Unused by every editor.
    virtual bool Reserved3(ICellControl* control, int key) {
        (void)control;
        (void)key;
        return false;
    }
};

// A window-less ICellControl holding a text: the grid offers a typed
// character to its owner through one before it opens an editor.
class CCellStatic : public ICellControl {
public:
    CCellStatic() = default;
    explicit CCellStatic(const char16_t* text) : m_text(text) {
    }

    CString GetText() const override {
        return m_text;
    }
    void SetText(const char16_t* text) override {
        m_text = text;
    }
    bool IsModified() const override {
        return false;
    }
    void SetModified(bool modified) override {
        (void)modified;
    }

private:
    CString m_text;
};

// Read access to a grid's selection, for its hosts and for views that write
// the selection out. Columns here are the grid's visible columns.
class ISelectionRange {
public:
    virtual ~ISelectionRange() = default;

    // 1. The first selection rectangle (visible columns); left -1 when
    // nothing is selected.
    virtual SCellRect GetSelectionRect() const = 0;
    // 2. The current cell as {x visible column, y row}; both -1 when none.
    virtual POINT GetCurrentCell() const = 0;
    // 3. The data column a visible column shows; -1 out of range.
    virtual int GetDataColumn(int visible_column) const = 0;
};
