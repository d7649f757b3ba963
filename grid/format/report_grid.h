#pragma once
// KReportGrid: a read-only table of text cells that a grid shows through
// IGridData, for reports built row by row (an object's dependencies). The
// table is sparse: a position without a cell shows an empty text in the
// default format (Tahoma 10, normal weight). A cell may span columns to its
// right, which the grid draws as one merged block.
//
// Texts are interned once in the grid's own string pool and equal formats are
// stored once in a shared set, so a report of thousands of cells keeps one
// copy of each text and a handful of formats. Window thread only.

#include <cstdint>
#include <map>
#include <utility>

#include "foundation/array.h"
#include "foundation/local_string_pool.h"
#include "grid/format/cell_format.h"
#include "grid/format/cell_style_registry.h"
#include "grid/format/grid_data.h"

class KReportGrid : public IGridData {
public:
    // Pages of the pool of report texts.
    static constexpr std::size_t kStringPageBytes = 8192;

    // An empty report: no rows and no columns.
    KReportGrid();

    // Drops every cell and starts over with one row and `column_count`
    // columns, all of automatic size.
    void Reset(int column_count);
    // Appends a row of automatic height.
    void AddRow();
    // Stores a cell covering columns `column` to `column + span` of `row`
    // (a span of 0 is a single cell; a negative one counts as 0). The text is
    // interned (null is empty); a null format is the default format. A cell
    // already stored at the same row and column stays as it was.
    void AddCell(int row, int column, int span, const char16_t* text, const SCellFormat* format);

    int GetRowCount() const override {
        return m_row_heights.GetCount();
    }
    int GetColumnCount() const override {
        return m_column_widths.GetCount();
    }
    // A report has no title row.
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    // The stored cell's text with its format merged over `format`; an empty
    // position gives the empty text and merges the default format.
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    // The block of the first cell, in row-then-column order, that covers the
    // position and spans more than one column.
    bool GetMergedRange(int row, int column, SCellRect& range) const override;
    // The stored width; kColumnWidthAuto beyond the columns.
    int GetColumnWidth(int column) const override;

    const SCellFormat& GetDefaultFormat() const {
        return m_default_format;
    }
    // Number of distinct formats the cells use.
    std::size_t GetFormatCount() const {
        return m_formats.GetCount();
    }

private:
    struct SReportCell {
        std::int32_t column;
        std::int32_t row;
        std::int32_t last_column;
        std::int32_t last_row;
        const char16_t* text;      // in m_strings
        const SCellFormat* format; // in m_formats
    };
    using CellKey = std::pair<std::int32_t, std::int32_t>; // row, column

    KLocalStringPool<kStringPageBytes> m_strings;
    KArray<std::int32_t> m_row_heights;   // -1 automatic
    KArray<std::int32_t> m_column_widths; // -1 automatic
    std::map<CellKey, SReportCell> m_cells;
    SCellFormat m_default_format;
    const char16_t* m_default_text;
    SCellFormatSet m_formats;
};
