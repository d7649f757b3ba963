#pragma once
// KAggregator<SDBDataSet>: one result set shown grouped. The rows are grouped
// by one or more chosen columns, nested in that order; every group row carries
// the sums of the columns chosen for totals; groups open and close like the
// branches of a tree drawn in the row header; detail rows can be sorted inside
// their groups. It never copies data: it keeps source row numbers and reads
// values through the source.
//
// Grid rows are the entries of the row map: a detail entry names a source
// row, a group entry a node of the group tree. The tree's root stands for the
// whole set and never shows; the row map starts as the outermost groups, all
// closed.
//
// Window thread only. The source must outlive the aggregator's use of it
// (Reset forgets it).

#include <cstdint>
#include <vector>

#include "dbaccess/data_set.h"
#include "foundation/array.h"
#include "foundation/fixed_string.h"
#include "foundation/node_tree.h"
#include "grid/format/cell_format.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"

template <typename TSource> class KAggregator;

// Back colour of a group-by column's title.
inline constexpr COLORREF kGroupColumnTitleBack = RGB(176, 224, 230);
// Back colour and border colour of the sub-header and totals cells.
inline constexpr COLORREF kAggregateHeaderBack = RGB(236, 233, 216);
inline constexpr COLORREF kAggregateHeaderBorder = RGB(79, 79, 79);
// Row kinds of a grouped view, in the shading bits of the format's flags.
inline constexpr DWORD kRowKindDetail = 1u << kCellShadingShift;
inline constexpr DWORD kRowKindGroup = 2u << kCellShadingShift;

template <> class KAggregator<SDBDataSet> : public IGridData {
public:
    // One grid row: a detail row (index = source row) or a group row (index =
    // group tree node).
    struct SRowMapEntry {
        std::int32_t index;
        std::int32_t detail; // 1 detail, 0 group
    };

    // One group of the tree.
    struct SGroup {
        bool expanded = false;
        std::int32_t level = -1;  // position of its column in the group-by list; -1 the root
        std::vector<double> sums; // one per aggregate record
        std::int32_t rows = -1;   // its leaf row list (deepest level only), -1 none
        CString text;             // the group value as text, "NULL" for NULL
        std::int32_t group_column = -1;
        std::int32_t first_row = -1; // the source row that created the group
        std::int32_t row_count = 0;  // source rows under the group
    };

    // One column with totals.
    struct SAggregate {
        std::int32_t column;
        double running;
        double grand_total;
    };

    KAggregator();
    ~KAggregator() override;
    KAggregator(const KAggregator&) = default;
    KAggregator& operator=(const KAggregator&) = default;

    // Takes a source, every column without totals, no group-by columns, no
    // sort keys; the styles are looked up. Call Regroup to build the rows.
    void SetSource(SDBDataSet* source);
    SDBDataSet* GetSource() const {
        return m_source;
    }
    // Reads `source` from now on, the groups, sums and sort keys kept: for a
    // copy of the aggregator over a copy of its source (the same rows).
    void RebindSource(SDBDataSet* source) {
        m_source = source;
    }
    // Empties the tree, the row map, the leaf lists, the totals, the group-by
    // list and the sort keys, and forgets the source.
    void Reset();
    // Style 0 "Agg0" (else "Default"), style 1 "Agg1" (else style 0), style 2
    // "Agg2" (else style 0), from the process-wide style registry.
    void LoadStyles();
    // Rebuilds the groups, the sums and the row map from the source.
    void Regroup();
    // Removes the column from the group-by list when present, else appends it.
    // The caller regroups.
    void ToggleGroupColumn(int column);
    // Opens or closes the group shown in a grid row. False when nothing
    // changed (a detail row, a row outside the map, a group under a closed
    // parent, an empty group).
    bool ToggleGroup(int row);
    // Opens or closes every group of the row's level that is in the row's
    // group's state; a detail row stands for the nearest group above it.
    // False when nothing changed.
    bool ToggleGroupLevel(int row);
    // Totals for a column, or with -1 for every numeric column (only when no
    // column has totals yet). A column that has totals keeps them.
    void AddTotals(int column);
    // Appends the cell's export text; false, appending nothing, for a row
    // outside the map or an empty cell of a group row.
    bool FormatCellForExport(int row, int column, unsigned flags, CString& out);

    const KArray<int>& GetGroupColumns() const {
        return m_group_columns;
    }
    const KSortSpec& GetSortSpec() const {
        return m_sort;
    }
    // The row map entry of a grid row; null outside the map.
    const SRowMapEntry* GetRowEntry(int row) const;
    // The group of a node index; null for an invalid index.
    const SGroup* GetGroup(int node) const;
    // The grand total of a column's totals; 0 without totals.
    double GetGrandTotal(int column) const;
    bool HasTotals(int column) const {
        return column >= 0 && column < static_cast<int>(m_slots.size()) && m_slots[column] >= 0;
    }

    // ---- IGridData ------------------------------------------------------------
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    int FindColumn(const char16_t* title) const override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    bool GetCellValue(int row, int column, SCellValue& value) override;
    double GetCellNumber(int row, int column) const override;
    const char16_t* GetHeaderText(int kind, int row, int column, SCellFormat& format) override;
    int GetColumnWidth(int column) const override;
    int GetRowHeight(int row, int default_height) const override;
    bool SortByColumn(int column, bool add_key) override;
    // True for NULL; a group row is NULL except in its own group column and in
    // a column with totals.
    bool IsNull(int row, int column) const;

private:
    using Tree = KNodeTree<SGroup>;

    bool IsDetailRow(int row) const;
    // True for an entry that lies inside an open group of `level`: a detail
    // row or a deeper group.
    bool IsInsideGroup(const SRowMapEntry& entry, int level) const;
    SGroup& GroupOf(int node) {
        return m_tree.GetNode(node).payload;
    }
    const SGroup& GroupOf(int node) const {
        return m_tree.GetNode(node).payload;
    }
    // The value of a source cell as a group text: "NULL" for NULL.
    CString ValueText(int source_row, int column) const;
    // Places one source row (taken in group order) in the tree.
    void AddRow(int source_row);
    // Sums of a deepest group, added to its ancestors and the grand totals.
    void ComputeSums(int node);
    // Zeroes every group's sums and the grand totals, then recomputes them.
    void RecomputeAllSums();
    // Sorts the leaf lists (or the flat row map) by the sort keys.
    void Sort();
    // Orders two source rows by the sort keys (records for speed).
    bool SortLess(std::int32_t record_a, std::int32_t record_b) const;
    // Appends a group's visible contents below it when it opens.
    void AppendOpenedContents(int node, KArray<SRowMapEntry>& out);
    // The style format of a level (its mod 3), null when none.
    const SCellFormat* LevelStyle(int level) const;
    // The source's format of a column's cell in a group's first row.
    SCellFormat FirstRowFormat(const SGroup& group, int column) const;

    KArray<SRowMapEntry> m_row_map;
    Tree m_tree;
    SDBDataSet* m_source = nullptr;
    KFixedString<256> m_work;
    KFixedString<256> m_number_work;
    KArray<int> m_group_columns;
    KSortSpec m_sort;
    std::vector<std::vector<std::int32_t>> m_leaf_rows;
    std::vector<SAggregate> m_aggregates;
    std::vector<int> m_slots; // aggregate record of each source column, -1 none
    const SCellFormat* m_styles[3] = {nullptr, nullptr, nullptr};
};

using KDataSetAggregator = KAggregator<SDBDataSet>;
