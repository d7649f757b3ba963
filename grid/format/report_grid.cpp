/*
 * Fills a sparse report table and answers the grid's queries about it. Reset sizes the columns and
 * leaves one row, AddRow extends the rows, and AddCell stores cells under (row, column) for the
 * queries to look up. A cell holds bare pointers into the string pool and the format set, so both
 * have to keep their entries as long as the cell lives. The row and column counts come from the
 * size arrays alone, and AddCell does not check its position against them.
 */
#include "grid/format/report_grid.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int32_t kAutomaticSize = -1;
constexpr int kReportFontPoints = 10;

SCellFormat MakeDefaultFormat() {
    SFontDescription font;
    font.points = kReportFontPoints;
    font.face.Assign(u"Tahoma");
    font.weight = FW_NORMAL;
    SCellFormat format;
    format.font = InternCellFont(font);
    return format;
}

} // namespace

// Members are built in declaration order: m_strings is declared before m_default_text, so the pool
// exists when GetEmpty runs.
KReportGrid::KReportGrid() : m_default_format(MakeDefaultFormat()), m_default_text(m_strings.GetEmpty()) {
}

void KReportGrid::Reset(int column_count) {
    // Cells point into m_formats, so the two are cleared together. m_strings is left alone, and
    // m_default_text goes on pointing into it.
    m_cells.clear();
    m_formats.Clear();
    m_row_heights.RemoveAll();
    m_row_heights.Add(kAutomaticSize);
    m_column_widths.Fill(column_count, kAutomaticSize);
}

void KReportGrid::AddRow() {
    m_row_heights.Add(kAutomaticSize);
}

void KReportGrid::AddCell(int row, int column, int span, const char16_t* text, const SCellFormat* format) {
    const CellKey key{row, column};
    if (m_cells.contains(key)) {
        return;
    }
    const SReportCell cell{column,
                           row,
                           column + std::max(span, 0),
                           row,
                           m_strings.Intern(text),
                           m_formats.Intern(format != nullptr ? *format : m_default_format)};
    m_cells.emplace(key, cell);
}

const char16_t* KReportGrid::GetColumnTitle(int column, SCellFormat& format) {
    (void)column;
    (void)format;
    return nullptr;
}

const char16_t* KReportGrid::GetCellText(int row, int column, SCellFormat& format) {
    // Only the position where a cell starts is found; one that is merely covered by a span gets
    // the empty text.
    const auto found = m_cells.find(CellKey{row, column});
    if (found == m_cells.end()) {
        format.Merge(m_default_format);
        return m_default_text;
    }
    format.Merge(*found->second.format);
    return found->second.text;
}

// Every cell lies in one row, so only the cells of the asked row starting at
// or before the asked column can cover it; the map holds them in order.
bool KReportGrid::GetMergedRange(int row, int column, SCellRect& range) const {
    range = SCellRect{};
    // The smallest column value puts the start at the row's first cell. For example, a cell added
    // at (2, 1) with span 2 covers columns 1 to 3: asking for (2, 3) reaches it and gives columns
    // 1 to 3, while (2, 4) fails the cover test.
    const auto first = m_cells.lower_bound(CellKey{row, std::numeric_limits<std::int32_t>::min()});
    const auto end = m_cells.upper_bound(CellKey{row, column});
    for (auto it = first; it != end; ++it) {
        const SReportCell& cell = it->second;
        const bool covers = column <= cell.last_column && row >= cell.row && row <= cell.last_row;
        // A single cell does not end the scan.
        if (covers && cell.last_column > cell.column) {
            range = SCellRect{cell.column, cell.row, cell.last_column, cell.last_row};
            return true;
        }
    }
    return false;
}

int KReportGrid::GetColumnWidth(int column) const {
    if (column < 0 || column >= m_column_widths.GetCount()) {
        return kColumnWidthAuto;
    }
    return m_column_widths[column];
}
