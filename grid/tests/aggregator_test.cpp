/*
 * Checks KDataSetAggregator in two ways. The large test runs the aggregator and a plain
 * ReferenceGrouping over the same generated sales table and compares both as lists of text lines,
 * once after building and again after each open or close step. The smaller tests compare labels,
 * sums, formats and row counts with known values. A source is set, grouping columns, if any, are
 * toggled, and Regroup builds the rows before groups are opened; a change of grouping columns
 * shows only after the next Regroup.
 */
#include "grid/aggregator.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/format/cell_format.h"

namespace {

// Maps a null pointer to an empty string, since a std::u16string must not be built from null, and
// copies the text out of the caller's buffer.
std::u16string Str(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// Columns: 0 region (text, with NULLs and a case variant), 1 city (text),
// 2 qty (int, with NULLs), 3 price (double), 4 code (int64).
SDBDataSet MakeSales(int rows) {
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"region");
    set.AddColumn(DSV_TEXT, u"city");
    set.AddColumn(DSV_INT, u"qty");
    set.AddColumn(DSV_DOUBLE, u"price");
    set.AddColumn(DSV_INT64, u"code");
    const char16_t* regions[] = {u"North", u"south", u"East", nullptr, u"north", u"West"};
    const char16_t* cities[] = {u"Ayr", u"Bray", u"Cork", u"Derry", nullptr};
    // The fixed seed makes the table the same on each run. A quantity is drawn only when next(7)
    // is not 0, so the number of draws per row varies, and adding or reordering a draw shifts the
    // data that follows.
    unsigned seed = 12345;
    auto next = [&seed](unsigned range) {
        // The multiplication wraps modulo 2^32, which is defined for unsigned. The high half is
        // used because the low bits of such a generator repeat quickly. The first draw is 54236,
        // so next(6) gives 2 and row 0 gets "East".
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int row_idx = 0; row_idx < rows; ++row_idx) {
        const int row = set.AddRow();
        set.SetText(row, 0, regions[next(6)]);
        set.SetText(row, 1, cities[next(5)]);
        if (next(7) != 0) {
            set.SetInt(row, 2, static_cast<int>(next(50)) - 10);
        }
        // Prices are multiples of 0.25 from 0 to 249.75. Doubles hold these and their sums here
        // exactly, so two groupings that add the rows in a different order still print equal
        // totals.
        set.SetDouble(row, 3, static_cast<double>(next(1000)) / 4.0);
        set.SetInt64(row, 4, static_cast<std::int64_t>(next(5)));
    }
    return set;
}

// The straightforward grouping the aggregator must agree with: rows taken in
// source order, each level's children searched from the first, a new group
// inserted before the first greater one; opening a whole level searches the
// row map from the top again after every group.
class ReferenceGrouping {
public:
    // A node of the group tree, referred to by its index in m_groups. Index 0 is a root with level
    // -1 that never becomes a grid row; groups of the first grouping column have level 0.
    struct Group {
        int level = -1;
        int first_row = -1;
        int parent = -1;
        bool expanded = false;
        std::vector<int> children;
        std::vector<int> rows; // deepest level only
        std::u16string text;
    };
    // One grid row. `index` is a source row for a detail entry and an index into m_groups for a
    // group entry.
    struct Entry {
        bool detail;
        int index;
    };

    // Builds the tree from the rows that have a height, sorts the details and lays out the first
    // map, with the top groups closed. The source is held by reference and must outlive this
    // object.
    ReferenceGrouping(SDBDataSet& source, std::vector<int> group_columns, std::vector<int> totals,
                      std::vector<SSortKey> sort)
        : m_source(source), m_columns(std::move(group_columns)), m_totals(std::move(totals)), m_sort(std::move(sort)) {
        m_groups.push_back(Group{});
        m_groups[0].expanded = true;
        for (int row = 0; row < source.GetRowCount(); ++row) {
            if (source.GetRowHeight(row, 10) > 0) {
                Add(row);
            }
        }
        for (Group& group : m_groups) {
            if (!m_columns.empty() && group.level + 1 != static_cast<int>(m_columns.size())) {
                continue;
            }
            // Stable, so rows that are equal under the sort keys, or all rows when there are no
            // keys, stay in source order.
            std::stable_sort(group.rows.begin(), group.rows.end(), [&](int a, int b) { return SortLess(a, b); });
        }
        if (m_columns.empty()) {
            for (int row : m_groups[0].rows) {
                m_map.push_back({true, row});
            }
        } else {
            for (int child : m_groups[0].children) {
                m_map.push_back({false, child});
            }
        }
    }

    // Closing cuts the entries below the group out of the map; opening inserts its details or its
    // child groups directly after it. Rows outside the map and detail rows are ignored.
    void ToggleGroup(int row) {
        if (row < 0 || row >= static_cast<int>(m_map.size()) || m_map[row].detail) {
            return;
        }
        Group& group = m_groups[m_map[row].index];
        if (group.expanded) {
            group.expanded = false;
            auto end = m_map.begin() + row + 1;
            // What belongs to the group runs up to the next group of the same or an outer level.
            // Closing row 0 of level 0, level 1, detail, detail, level 0 removes three entries and
            // leaves two.
            while (end != m_map.end() && (end->detail || m_groups[end->index].level > group.level)) {
                if (!end->detail) {
                    m_groups[end->index].expanded = false;
                }
                ++end;
            }
            m_map.erase(m_map.begin() + row + 1, end);
            return;
        }
        group.expanded = true;
        std::vector<Entry> inserted;
        if (!group.rows.empty()) {
            for (int source_row : group.rows) {
                inserted.push_back({true, source_row});
            }
        } else {
            for (int child : group.children) {
                m_groups[child].expanded = false;
                inserted.push_back({false, child});
            }
        }
        m_map.insert(m_map.begin() + row + 1, inserted.begin(), inserted.end());
    }

    // Finds the group the row belongs to, then flips the shown groups of that level that have the
    // same state. The row must lie below the map size; a row with no group at or above it changes
    // nothing.
    void ToggleGroupLevel(int row) {
        int group_row = row;
        while (group_row >= 0 && m_map[group_row].detail) {
            --group_row;
        }
        if (group_row < 0) {
            return;
        }
        const int level = m_groups[m_map[group_row].index].level;
        const bool open = m_groups[m_map[group_row].index].expanded;
        // A toggle moves the rows below it, so the search starts over each time. It ends because a
        // flipped group no longer matches `open`.
        for (;;) {
            int found = -1;
            for (int index = 0; index < static_cast<int>(m_map.size()); ++index) {
                const Entry& entry = m_map[index];
                if (!entry.detail && m_groups[entry.index].level == level && m_groups[entry.index].expanded == open) {
                    found = index;
                    break;
                }
            }
            if (found < 0) {
                return;
            }
            ToggleGroup(found);
        }
    }

    // One line per grid row: a group's level, text, row count, sums and
    // state, or a detail row's source row.
    std::vector<std::string> Describe() const {
        std::vector<std::string> lines;
        for (const Entry& entry : m_map) {
            if (entry.detail) {
                lines.push_back("D" + std::to_string(entry.index));
                continue;
            }
            const Group& group = m_groups[entry.index];
            std::vector<int> rows;
            CollectRows(entry.index, rows);
            std::string line = "G" + std::to_string(group.level) + ":" + Narrow(group.text) + ":" +
                               std::to_string(rows.size()) + (group.expanded ? ":open" : ":closed");
            for (int column : m_totals) {
                double sum = 0.0;
                for (int source_row : rows) {
                    sum += m_source.GetCellNumber(source_row, column);
                }
                line += ":" + std::to_string(sum);
            }
            lines.push_back(line);
        }
        return lines;
    }

    // Cuts each code unit to a char, which is enough for the ASCII texts of these tables.
    static std::string Narrow(const std::u16string& text) {
        return std::string(text.begin(), text.end());
    }

private:
    bool SortLess(int a, int b) const {
        for (const SSortKey& key : m_sort) {
            const int order = m_source.CompareRows(a, b, key.column);
            if (order != 0) {
                return key.ascending ? order < 0 : order > 0;
            }
        }
        return false;
    }

    // Walks from the root down one level per grouping column, taking or creating the child that
    // matches the row, and files the row under the deepest one; without grouping columns that is
    // the root.
    void Add(int row) {
        int node = 0;
        for (int level = 0; level < static_cast<int>(m_columns.size()); ++level) {
            const int column = m_columns[level];
            std::vector<int>& children = m_groups[node].children;
            auto position = children.begin();
            int match = -1;
            for (; position != children.end(); ++position) {
                const int order = m_source.CompareRows(m_groups[*position].first_row, row, column);
                if (order == 0) {
                    match = *position;
                    break;
                }
                // Children are ascending, so the first greater one ends the search and marks the
                // insert position: "North" among "East" and "West" stops at "West" and goes in at
                // offset 1.
                if (order > 0) {
                    break;
                }
            }
            if (match < 0) {
                Group group;
                group.level = level;
                group.first_row = row;
                group.parent = node;
                group.text = m_source.IsNull(row, column) ? std::u16string(u"NULL")
                                                          : Str(m_source.GetValueText(row, column, kValueTextDisplay));
                match = static_cast<int>(m_groups.size());
                // push_back may move the elements of m_groups, after which the reference
                // `children` is no longer valid. The position is therefore kept as a number and
                // the list is looked up again.
                const auto offset = position - children.begin();
                m_groups.push_back(group);
                m_groups[node].children.insert(m_groups[node].children.begin() + offset, match);
            }
            node = match;
        }
        m_groups[node].rows.push_back(row);
    }

    void CollectRows(int node, std::vector<int>& rows) const {
        rows.insert(rows.end(), m_groups[node].rows.begin(), m_groups[node].rows.end());
        for (int child : m_groups[node].children) {
            CollectRows(child, rows);
        }
    }

    SDBDataSet& m_source;
    std::vector<int> m_columns;
    std::vector<int> m_totals;
    std::vector<SSortKey> m_sort;
    std::vector<Group> m_groups;
    std::vector<Entry> m_map;
};

std::vector<std::string> Describe(const KDataSetAggregator& aggregator, const std::vector<int>& totals) {
    std::vector<std::string> lines;
    for (int row = 0; row < aggregator.GetRowCount(); ++row) {
        const auto* entry = aggregator.GetRowEntry(row);
        if (entry->detail) {
            lines.push_back("D" + std::to_string(entry->index));
            continue;
        }
        const auto* group = aggregator.GetGroup(entry->index);
        std::string line = "G" + std::to_string(group->level) + ":" +
                           ReferenceGrouping::Narrow(group->text.ToStdString()) + ":" +
                           std::to_string(group->row_count) + (group->expanded ? ":open" : ":closed");
        for (int column : totals) {
            line += ":" + std::to_string(aggregator.GetCellNumber(row, column));
        }
        lines.push_back(line);
    }
    return lines;
}

// OpenLevel and CloseLevel run the same call, ToggleGroupLevel, and the state of the group at the
// row decides the direction; the names tell which one a case expects.
enum class Op { OpenLevel, CloseLevel, Toggle };
struct Step {
    Op op;
    int row; // negative: counted from the end
};

struct GroupCase {
    const char* name;
    std::vector<int> group_columns;
    std::vector<int> totals; // AddTotals calls in order
    std::vector<SSortKey> sort;
    bool hide_some;
    std::vector<Step> steps;
};

TEST(Aggregator, MatchesStraightforwardGroupingAcrossCases) {
    // In one_level_nulls the first step opens all regions and the second closes the first one. The
    // third then finds the second region at row 1, still open, and closes the rest.
    const GroupCase kCases[] = {
        {"flat_no_groups", {}, {2}, {}, false, {}},
        {"flat_sorted_desc", {}, {}, {{3, 0}}, false, {}},
        {"one_level_nulls", {0}, {2, 3}, {}, false, {{Op::OpenLevel, 0}, {Op::Toggle, 0}, {Op::CloseLevel, 1}}},
        {"one_level_hidden_rows", {0}, {2}, {}, true, {{Op::OpenLevel, 0}, {Op::Toggle, -1}}},
        {"two_levels_totals_added_one_by_one",
         {0, 1},
         {3, 2},
         {},
         false,
         {{Op::OpenLevel, 0}, {Op::OpenLevel, 1}, {Op::Toggle, 0}, {Op::Toggle, 0}, {Op::CloseLevel, 2}}},
        {"two_levels_reversed_sorted",
         {1, 0},
         {2},
         {{3, 1}, {2, 0}},
         false,
         {{Op::OpenLevel, 0}, {Op::OpenLevel, -1}, {Op::Toggle, 3}}},
        {"three_levels_int_keys",
         {4, 0, 1},
         {2, 3},
         {{2, 1}},
         true,
         {{Op::OpenLevel, 0}, {Op::OpenLevel, 1}, {Op::OpenLevel, -1}, {Op::CloseLevel, 0}, {Op::OpenLevel, 0}}},
    };
    for (const GroupCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SDBDataSet source = MakeSales(300);
        if (c.hide_some) {
            source.FilterRows(10, 40, 0, EFilterMode::HideRows);
            source.FilterRows(200, 210, 0, EFilterMode::HideRows);
        }
        KDataSetAggregator aggregator;
        aggregator.SetSource(&source);
        for (int column : c.group_columns) {
            aggregator.ToggleGroupColumn(column);
        }
        aggregator.Regroup();
        for (int column : c.totals) {
            aggregator.AddTotals(column);
        }
        for (const SSortKey& key : c.sort) {
            // The first call adds the column as a further ascending key, and a second call on the
            // same column turns it descending.
            aggregator.SortByColumn(key.column, /*add_key=*/true);
            if (!key.ascending) {
                aggregator.SortByColumn(key.column, /*add_key=*/true);
            }
        }
        ReferenceGrouping reference(source, c.group_columns, c.totals, c.sort);
        ASSERT_EQ(Describe(aggregator, c.totals), reference.Describe());
        for (const Step& step : c.steps) {
            const int row = step.row < 0 ? aggregator.GetRowCount() + step.row : step.row;
            if (step.op == Op::Toggle) {
                aggregator.ToggleGroup(row);
                reference.ToggleGroup(row);
            } else {
                aggregator.ToggleGroupLevel(row);
                reference.ToggleGroupLevel(row);
            }
            ASSERT_EQ(Describe(aggregator, c.totals), reference.Describe()) << "after a step on row " << row;
        }
    }
}

// A small table whose grid faces are checked word for word.
class AggregatorFaces : public ::testing::Test {
protected:
    // The rows are West 5, East 2, NULL 7 and East 3. AddTotals follows Regroup; with -1 it covers
    // the quantity column without naming it.
    void SetUp() override {
        m_set.AddColumn(DSV_TEXT, u"region");
        m_set.AddColumn(DSV_INT, u"qty");
        const char16_t* regions[] = {u"West", u"East", nullptr, u"East"};
        const int qty[] = {5, 2, 7, 3};
        for (int row_idx = 0; row_idx < 4; ++row_idx) {
            const int row = m_set.AddRow();
            m_set.SetText(row, 0, regions[row_idx]);
            m_set.SetInt(row, 1, qty[row_idx]);
        }
        m_agg.SetSource(&m_set);
        m_agg.ToggleGroupColumn(0);
        m_agg.Regroup();
        m_agg.AddTotals(-1);
    }

    std::u16string Label(int row) {
        SCellFormat format;
        return Str(m_agg.GetHeaderText(kHeaderRowLabel, row, -1, format));
    }
    std::u16string Cell(int row, int column, SCellFormat* out = nullptr) {
        SCellFormat format;
        std::u16string text = Str(m_agg.GetCellText(row, column, format));
        if (out) {
            *out = format;
        }
        return text;
    }

    SDBDataSet m_set;
    KDataSetAggregator m_agg;
};

TEST_F(AggregatorFaces, GroupRowsLabelsSumsAndTotals) {
    // NULL sorts first and forms one group of its own.
    ASSERT_EQ(m_agg.GetRowCount(), 3);
    // The mark between the line breaks is "+" for a closed group, "-u" for an open one and "|."
    // for a detail row. A group's number of source rows follows in parentheses.
    EXPECT_EQ(Label(0), u"\n+\nNULL  (1)");
    EXPECT_EQ(Label(1), u"\n+\nEast  (2)");
    EXPECT_EQ(Label(2), u"\n+\nWest  (1)");
    SCellFormat format;
    EXPECT_EQ(Cell(1, 0, &format), u"East");
    EXPECT_EQ(format.flags & kCellShadingMask, kRowKindGroup);
    EXPECT_EQ(Cell(1, 1, &format), u"5");
    EXPECT_EQ(format.text_color, RGB(0, 0, 0));
    EXPECT_FALSE(m_agg.IsNull(1, 1));

    SCellFormat total_format;
    EXPECT_EQ(Str(m_agg.GetHeaderText(kHeaderTotal, -1, 1, total_format)), u"17");
    EXPECT_EQ(total_format.back_color, kAggregateHeaderBack);

    ASSERT_TRUE(m_agg.ToggleGroup(1));
    ASSERT_EQ(m_agg.GetRowCount(), 5);
    EXPECT_EQ(Label(1), u"\n-u\nEast  (2)");
    EXPECT_EQ(Label(2), u"\n|.\nEast");
    EXPECT_EQ(Cell(2, 1, &format), u"2");
    EXPECT_EQ(format.flags & kCellShadingMask, kRowKindDetail);
    SCellFormat corner;
    EXPECT_EQ(Str(m_agg.GetHeaderText(kHeaderCorner, 3, -1, corner)), u"East");

    // Export: the group row writes its value and its sum, nothing elsewhere.
    CString out;
    EXPECT_TRUE(m_agg.FormatCellForExport(1, 0, kExportPlain, out));
    EXPECT_TRUE(m_agg.FormatCellForExport(1, 1, kExportPlain, out));
    // Both calls append to `out`, so the two values run together.
    EXPECT_EQ(out.ToStdString(), u"East5");
}

// SetUp has already added the totals once. If each call counted again, the three calls would give
// 51 instead of 17 and 15 instead of 5.
TEST_F(AggregatorFaces, TotalsAddedTwiceAreNotCountedTwice) {
    m_agg.AddTotals(-1);
    m_agg.AddTotals(1);
    SCellFormat format;
    EXPECT_EQ(Str(m_agg.GetHeaderText(kHeaderTotal, -1, 1, format)), u"17");
    EXPECT_DOUBLE_EQ(m_agg.GetCellNumber(1, 1), 5.0);
}

TEST_F(AggregatorFaces, SortingKeepsGroupsAscendingAndMarksTitles) {
    ASSERT_TRUE(m_agg.ToggleGroupLevel(0)); // every group open
    ASSERT_TRUE(m_agg.SortByColumn(1, false));
    ASSERT_TRUE(m_agg.SortByColumn(1, false)); // descending
    std::vector<std::u16string> labels;
    for (int row = 0; row < m_agg.GetRowCount(); ++row) {
        labels.push_back(Label(row) + u"|" + Cell(row, 1));
    }
    // Groups keep their order by region, though their sums are 7, 5 and 5. The sort reaches only
    // the details, where East now lists 3 before 2.
    const std::vector<std::u16string> expected = {u"\n-u\nNULL  (1)|7", u"\n|.\nNULL|7", u"\n-u\nEast  (2)|5",
                                                  u"\n|.\nEast|3",      u"\n|.\nEast|2", u"\n-u\nWest  (1)|5",
                                                  u"\n|.\nWest|5"};
    EXPECT_EQ(labels, expected);
    SCellFormat title_format;
    m_agg.GetColumnTitle(1, title_format);
    EXPECT_TRUE(title_format.flags & kCellSortDescending);
    SCellFormat group_title;
    m_agg.GetColumnTitle(0, group_title);
    EXPECT_EQ(group_title.back_color, kGroupColumnTitleBack);
}

TEST(Aggregator, TwoLevelGroupReopenedShowsChildrenClosed) {
    SDBDataSet set = MakeSales(40);
    KDataSetAggregator agg;
    agg.SetSource(&set);
    agg.ToggleGroupColumn(0);
    agg.ToggleGroupColumn(1);
    agg.Regroup();
    const int outer = agg.GetRowCount();
    ASSERT_TRUE(agg.ToggleGroup(0));
    ASSERT_TRUE(agg.ToggleGroup(1)); // the first city inside the first region
    ASSERT_TRUE(agg.GetGroup(agg.GetRowEntry(1)->index)->expanded);
    ASSERT_TRUE(agg.ToggleGroup(0)); // close the region
    // Closing the region also takes out the rows of the open city inside it, so the count is back
    // where it began.
    EXPECT_EQ(agg.GetRowCount(), outer);
    ASSERT_TRUE(agg.ToggleGroup(0)); // and open it again
    EXPECT_FALSE(agg.GetGroup(agg.GetRowEntry(1)->index)->expanded);
    EXPECT_FALSE(agg.ToggleGroup(1 + agg.GetRowCount())); // outside the map
}

TEST(Aggregator, SortingBeforeOrBetweenRegroupsKeepsTheBuiltRows) {
    SDBDataSet set = MakeSales(30);
    KDataSetAggregator agg;
    agg.SetSource(&set);
    EXPECT_TRUE(agg.SortByColumn(2, false)); // nothing built yet
    EXPECT_EQ(agg.GetRowCount(), 0);
    agg.ToggleGroupColumn(0);
    agg.Regroup();
    ASSERT_TRUE(agg.ToggleGroupLevel(0));
    const int rows = agg.GetRowCount();
    // A second toggle of the same column takes it out of the grouping. Until Regroup runs, sorting
    // must work on the rows already built, so their number stays the same.
    agg.ToggleGroupColumn(0); // the caller has not regrouped yet
    EXPECT_TRUE(agg.SortByColumn(3, false));
    EXPECT_EQ(agg.GetRowCount(), rows);
    agg.Regroup();
    EXPECT_EQ(agg.GetRowCount(), 30);
}

TEST(Aggregator, WithoutGroupsRowLabelsAreNumbers) {
    SDBDataSet set = MakeSales(5);
    KDataSetAggregator agg;
    agg.SetSource(&set);
    agg.Regroup();
    ASSERT_EQ(agg.GetRowCount(), 5);
    SCellFormat format;
    // Labels count from 1, so row index 2 reads "3".
    EXPECT_EQ(Str(agg.GetHeaderText(kHeaderRowLabel, 2, -1, format)), u"3");
    EXPECT_FALSE(agg.ToggleGroup(0));
    agg.Reset();
    EXPECT_EQ(agg.GetRowCount(), 0);
    EXPECT_EQ(agg.GetColumnCount(), 0);
}

} // namespace
