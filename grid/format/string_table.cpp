/*
 * Keeps the rows and columns of a string table in two parallel structures: cells live in the rows,
 * while names and formats live in the columns. Adding a column widens every existing row and
 * adding a row takes its width from the columns, so the table's own functions never leave a row
 * narrower than the column list. A row can be wider, because SetRowValue makes room for its fixed
 * cell. Reads merge borrowed formats into the caller's format and return references into the
 * table.
 */
#include "grid/format/string_table.h"

#include <algorithm>
#include <cassert>

#include "platform/core/text_case.h"

namespace {

// Static, because GetColumnName returns a reference that must outlive the call.
const CString& EmptyText() {
    static const CString empty;
    return empty;
}

} // namespace

SStringTableColumn& KStringTable::AddColumn(const char16_t* name) {
    return InsertColumn(GetColumnCount(), name);
}

SStringTableColumn& KStringTable::InsertColumn(int position, const char16_t* name) {
    position = std::clamp(position, 0, GetColumnCount());
    // The position is valid in every row because no row has fewer cells than there are columns.
    // Cells from the position onward move one to the right, as the columns do.
    for (SStringTableRow& row : m_rows) {
        row.cells.insert(row.cells.begin() + position, CString());
    }
    return *m_columns.insert(m_columns.begin() + position, SStringTableColumn{CString(name ? name : u"")});
}

int KStringTable::AddRow() {
    // Only the cells are given; the format and value take their defaults, null and -1. In a table
    // without columns the row starts with no cells at all.
    m_rows.push_back(SStringTableRow{std::vector<CString>(m_columns.size())});
    return GetRowCount() - 1;
}

CString& KStringTable::Cell(int row, int column) {
    assert(row >= 0 && row < GetRowCount() && "row out of range");
    std::vector<CString>& cells = m_rows[row].cells;
    // Checked against the row's own cells, not the column count, so a cell that SetRowValue added
    // past the last column can be reached.
    assert(column >= 0 && column < static_cast<int>(cells.size()) && "column out of range");
    return cells[column];
}

void KStringTable::SetCell(int row, int column, const char16_t* text) {
    Cell(row, column) = text ? text : u"";
}

void KStringTable::SetCellText(int row, int column, const char16_t* text) {
    CString& cell = Cell(row, column);
    if (text == nullptr || text[0] == u'\0') {
        cell.Empty();
        return;
    }
    cell = text;
}

const CString& KStringTable::GetCell(int row, int column, SCellFormat& format) const {
    assert(row >= 0 && row < GetRowCount() && "row out of range");
    const SStringTableRow& cells_row = m_rows[row];
    assert(column >= 0 && column < static_cast<int>(cells_row.cells.size()) && "column out of range");
    // A widened row may have cells that belong to no column. With 2 columns and a row of 5 cells,
    // reading cell 4 skips this merge and takes only the row's format.
    if (column < GetColumnCount() && m_columns[column].cell_format != nullptr) {
        format.Merge(*m_columns[column].cell_format);
    }
    if (cells_row.format != nullptr) {
        format.Merge(*cells_row.format);
    }
    return cells_row.cells[column];
}

void KStringTable::GetColumnFormat(int column, SCellFormat& format) const {
    if (column < 0 || column >= GetColumnCount() || m_columns[column].header_format == nullptr) {
        return;
    }
    format.Merge(*m_columns[column].header_format);
}

void KStringTable::SetColumnFormat(int column, const SCellFormat* format) {
    if (column < 0 || column >= GetColumnCount()) {
        return;
    }
    // Only the pointer is kept, so the format must live as long as the column uses it. Null
    // removes the format.
    m_columns[column].cell_format = format;
}

// The pointer goes into the row vector, so adding a row may invalidate it.
SStringTableRow* KStringTable::GetRow(int index) {
    return index >= 0 && index < GetRowCount() ? &m_rows[index] : nullptr;
}

const SStringTableRow* KStringTable::GetRow(int index) const {
    return index >= 0 && index < GetRowCount() ? &m_rows[index] : nullptr;
}

const CString& KStringTable::GetColumnName(int index) const {
    return index >= 0 && index < GetColumnCount() ? m_columns[index].name : EmptyText();
}

int KStringTable::FindColumn(const char16_t* name) const {
    if (name == nullptr) {
        return -1;
    }
    for (int col_idx = 0; col_idx < GetColumnCount(); ++col_idx) {
        if (CompareNoCase(m_columns[col_idx].name.GetString(), name) == 0) {
            return col_idx;
        }
    }
    return -1;
}

int KStringTable::FindRow(const char16_t* text) const {
    if (text == nullptr) {
        return -1;
    }
    for (int row_idx = 0; row_idx < GetRowCount(); ++row_idx) {
        const std::vector<CString>& cells = m_rows[row_idx].cells;
        // A row added before the first column has no cells, and front() on an empty vector is
        // undefined.
        if (!cells.empty() && CompareNoCase(cells.front().GetString(), text) == 0) {
            return row_idx;
        }
    }
    return -1;
}

void KStringTable::SetRowValue(int row, int column, int value) {
    (void)column;
    assert(row >= 0 && row < GetRowCount() && "row out of range");
    std::vector<CString>& cells = m_rows[row].cells;
    // With kValueColumn at 4, a row of 3 cells grows to 5: cells 0 to 2 keep their text, cell 3 is
    // empty and cell 4 takes the number. The column list does not grow.
    if (static_cast<int>(cells.size()) <= kValueColumn) {
        cells.resize(kValueColumn + 1);
    }
    cells[kValueColumn].Format(u"%d", value);
}

void KStringTable::Clear() {
    m_rows.clear();
    m_columns.clear();
}
