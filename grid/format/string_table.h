#pragma once
// KStringTable: an editable table of strings with named columns, kept by
// dialogs that show their data through a grid data source of their own (the
// speed-typing list, the template parameters). Each column has a cell format
// and a header format, each row a format and an integer of the owner's; the
// formats are borrowed and never freed here. Window thread only.
//
// Rows hold one cell per column; SetRowValue may give a row more (see there).
// A row or column index outside the table is a broken invariant of the caller
// wherever a function does not say what it answers for one.

#include <vector>

#include "grid/format/cell_format.h"
#include "platform/core/c_string.h"

struct SStringTableRow {
    std::vector<CString> cells;
    const SCellFormat* format = nullptr;
    int value = -1; // the owner's; -1 when the row is added
};

struct SStringTableColumn {
    CString name;
    const SCellFormat* cell_format = nullptr;
    const SCellFormat* header_format = nullptr;
};

class KStringTable {
public:
    // The column of the number that SetRowValue writes.
    static constexpr int kValueColumn = 4;

    int GetRowCount() const {
        return static_cast<int>(m_rows.size());
    }
    int GetColumnCount() const {
        return static_cast<int>(m_columns.size());
    }

    // Appends a column named `name` (null is empty) with no formats and gives
    // every row an empty cell in it. The reference stays valid until the next
    // column is added or the table is cleared.
    SStringTableColumn& AddColumn(const char16_t* name);
    // The same at `position`, clamped to 0 to the column count.
    SStringTableColumn& InsertColumn(int position, const char16_t* name);
    // Appends a row of empty cells, one per column; returns its index.
    int AddRow();

    // Sets the cell's text; null sets the empty text.
    void SetCell(int row, int column, const char16_t* text);
    // Sets a non-empty text, or empties the cell for null or empty.
    void SetCellText(int row, int column, const char16_t* text);
    // The cell's text, after merging the column's cell format and then the
    // row's format (which wins) over `format`.
    const CString& GetCell(int row, int column, SCellFormat& format) const;

    // Merges the column's header format over `format`; nothing for a column
    // outside the table or without one.
    void GetColumnFormat(int column, SCellFormat& format) const;
    // Sets the column's cell format; nothing for a column outside the table.
    void SetColumnFormat(int column, const SCellFormat* format);

    // The row, or null outside the table.
    SStringTableRow* GetRow(int index);
    const SStringTableRow* GetRow(int index) const;
    // The column's name; empty outside the table.
    const CString& GetColumnName(int index) const;
    // The first column whose name, or the first row whose first cell, equals
    // the text ignoring case; -1 when there is none (or for null).
    int FindColumn(const char16_t* name) const;
    int FindRow(const char16_t* text) const;

    // Writes `value` in decimal into the row's cell kValueColumn, whatever
    // `column` says (callers keep the number in that column). A row with
    // fewer cells is first given empty cells up to it.
    void SetRowValue(int row, int column, int value);

    // Removes every row and column.
    void Clear();

private:
    CString& Cell(int row, int column);

    std::vector<SStringTableRow> m_rows;
    std::vector<SStringTableColumn> m_columns;
};
