#pragma once
// VDataSet: what a result tab shows in its grid. One or more result sets,
// each a copy of the connection's result set taken after a statement (the
// copies share the rows' storage), stacked one under another with caption
// rows between them; or a single set shown as it is, turned on its side
// (transposed), or grouped with totals through the embedded aggregator.
//
// Layouts, chosen on every call:
// - grouped: the aggregator answers (titles centred first);
// - single: exactly one set and no caption row; grid cells are the set's
//   cells (rows and columns swapped when transposed);
// - stacked: everything else. Grid row 0 and column 0 are empty margins; grid
//   row y is block row y - 1 and grid column x the set's column x - 1. A
//   result-set block is a title row, the set's rows and a blank row; a
//   caption block is one row.
//
// A grid row of the stacked layout is found by a binary search over the
// blocks, which are contiguous and ordered by their first row.
//
// It also keeps its grid's state while the tab is hidden and writes a
// selection as a fixed-width text table. Window thread only.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "foundation/array.h"
#include "foundation/fixed_string.h"
#include "grid/aggregator.h"
#include "grid/format/cell_format.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"

class CGridWnd;
class IBufferedOutput;

// Back colour of a stacked set's title row.
inline constexpr COLORREF kStackedTitleBack = RGB(236, 233, 216);
// Border colour of the single layout's totals row.
inline constexpr COLORREF kTotalsBorderColor = RGB(79, 79, 79);

class VDataSet : public IGridData, public ICellExportFormatter {
public:
    // One run of grid rows (stacked layout, before the margin row).
    struct SBlock {
        std::int32_t first_row;
        std::int32_t end_row;   // exclusive
        std::int32_t set_index; // -1 for a caption row
        COLORREF caption_color;
        const char16_t* caption; // pooled for the life of the program; null for a blank separator
    };
    struct SSavedColumn {
        std::int32_t data_column;
        std::int32_t width;
    };
    // The grid's state while the tab is hidden.
    struct SGridState {
        KArray<SSavedColumn> columns;
        SCellRect selection;
        int current_row = -1;
        int current_column = -1;
        int top_row = 0;
        int horizontal_offset = 0;
        int frozen_columns = 0;
        int row_header_width = 0;
    };

    VDataSet();
    ~VDataSet() override;
    VDataSet(VDataSet&& other) noexcept;
    VDataSet& operator=(VDataSet&& other) noexcept;
    VDataSet(const VDataSet&) = delete;
    VDataSet& operator=(const VDataSet&) = delete;

    // Counters kept for the query window.
    int elapsed_ms = 0;
    int return_status = 0;
    int statement_number = 0;
    int rows_affected = 0;

    // Appends a copy of the set (sharing its rows) as a new block; after a
    // caption with text a blank separator row comes first.
    void AddResultSet(const SDBDataSet& set);
    // Appends a caption row; null text makes a blank separator row.
    void AddCaptionRow(const char16_t* text, COLORREF color);
    // Makes the set the first result set (appending a copy when there is
    // none) without adding a block.
    void SetFirstResultSet(const SDBDataSet& set);
    // Null when out of range.
    SDBDataSet* GetResultSet(int index);
    int GetResultSetCount() const {
        return static_cast<int>(m_sets.size());
    }
    int GetBlockCount() const {
        return m_blocks.GetCount();
    }
    const SBlock& GetBlock(int index) const {
        return m_blocks[index];
    }
    // Removes every set and block, resets the aggregator, the counters and the
    // grouped mode; the transposed flag stays.
    void Clear();
    // Becomes a copy of `other`: its result sets (sharing their rows), blocks,
    // counters, transposed and grouped modes with the groups as they stand,
    // and the saved grid state. Whatever `other` does afterwards leaves the
    // copy as it is.
    void CopyFrom(const VDataSet& other);

    void SetTransposed(bool transposed) {
        m_transposed = transposed;
    }
    bool IsTransposed() const {
        return m_transposed;
    }
    bool IsGrouped() const {
        return m_grouped;
    }
    // True in the single layout (one set, no caption row).
    bool IsSingleLayout() const;

    // Grouping (single layout only): false, staying ungrouped, otherwise.
    bool EnableGrouping(bool reset);
    void ToggleGroupColumn(int column);
    void Regroup();
    void ToggleGroup(int row, bool all_of_level);
    void ShowColumnTotals(int column);
    KDataSetAggregator& GetAggregator() {
        return m_aggregator;
    }

    // Filters the set's rows (single layout, or a detail row when grouped);
    // nothing otherwise.
    void FilterRows(int row, int last_row, int column, EFilterMode mode);

    // The text shown in a cell, "NULL" for NULL; empty outside the data.
    CString GetCellDisplayText(int row, int column);

    // Writes the selection (or, without `selection`, everything) as a text
    // table: titles, a rule of '-', one line per row, lines ended by CRLF, an
    // empty line last; the writer is flushed. Nothing without columns.
    void WriteFixedWidthText(IBufferedOutput& writer, const ISelectionRange* selection);

    // Saves and restores the grid's columns, current cell, selection and
    // scroll positions; SaveGridState returns the number of columns saved.
    int SaveGridState(CGridWnd& grid);
    void RestoreGridState(CGridWnd& grid);
    const SGridState& GetSavedGridState() const {
        return m_grid_state;
    }

    // The stacked block holding block row `block_row` (grid row - 1); -1
    // when none. A binary search over the blocks.
    int FindBlock(int block_row) const;

    // ---- IGridData ----
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    int FindColumn(const char16_t* title) const override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    bool GetCellValue(int row, int column, SCellValue& value) override;
    double GetCellNumber(int row, int column) const override;
    bool GetMergedRange(int row, int column, SCellRect& range) const override;
    const char16_t* GetHeaderText(int kind, int row, int column, SCellFormat& format) override;
    int GetColumnWidth(int column) const override;
    int GetRowHeight(int row, int default_height) const override;
    bool SortByColumn(int column, bool add_key) override;
    // The value type of a cell (DSV_TYPE, the value's own in a variant
    // column); 2 for the stacked layout's margins, titles, blank rows and
    // cells beside a set.
    virtual int GetColumnType(int row, int column) const;
    virtual bool IsNull(int row, int column) const;
    virtual bool Reserved1(int row, int column) const {
        (void)row;
        (void)column;
        return false;
    }
    virtual bool Reserved2(int row, int column) const {
        (void)row;
        (void)column;
        return false;
    }

    // ---- ICellExportFormatter ----
    bool FormatCellForExport(int row, int column, unsigned flags, CString& out) override;

private:
    // Rows and columns of the untransposed layout (left as they are when
    // there is nothing to show).
    void GetLayoutSize(int& rows, int& columns) const;
    // What a stacked grid cell is.
    enum class EStackedKind { Margin, Caption, Title, Data, Blank, Beside };
    struct SStackedCell {
        EStackedKind kind = EStackedKind::Margin;
        int block = -1;
        int set_row = -1;    // Data
        int set_column = -1; // Title, Data
        SDBDataSet* set = nullptr;
    };
    SStackedCell Locate(int row, int column) const;
    // Transposed mode swaps rows and columns before every cell operation.
    void Swap(int& row, int& column) const {
        if (m_transposed) {
            std::swap(row, column);
        }
    }
    const char16_t* StackedCellText(int row, int column, SCellFormat& format);
    const char16_t* NullText(SCellFormat& format);

    KFixedString<64> m_work;
    KDataSetAggregator m_aggregator;
    // Each set on the heap, so the aggregator's pointer to the first one
    // survives adding more sets and moving the view.
    std::vector<std::unique_ptr<SDBDataSet>> m_sets;
    KArray<SBlock> m_blocks;
    SGridState m_grid_state;
    HCELLFONT m_sub_header_font = nullptr;
    int m_row_total = 0;
    int m_widest = 0;
    bool m_transposed = false;
    bool m_grouped = false;
};
