/*
 * Checks how a view shows one or more result sets to the grid. A lone set appears cell for cell,
 * while several sets or a caption switch to a stacked layout of blocks inside a blank margin row
 * and column. MakeSet builds predictable sets, so an expected text can be worked out from its row
 * and column, and Text reads a cell back together with its format. On this base the tests cover
 * transposing, grouping, filtering, moving, copying, text export and saved grid state. Modes build
 * on one another: a view is filled first, then grouped by EnableGrouping, ToggleGroupColumn and
 * Regroup in that order.
 */
#include "grid/data_set_view.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/buffered_output.h"
#include "foundation/theme_colors.h"
#include "grid/grid_wnd.h"
#include "platform/core/system_colors.h"

namespace {

// Maps a null pointer to an empty string, because constructing a std::u16string from null is
// undefined behaviour.
std::u16string Str(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// A set named by a prefix: columns "<prefix>0".. of ints (the first text),
// cell (r, c) holding r * 10 + c, right-aligned, except a NULL at (1, 1).
SDBDataSet MakeSet(const std::u16string& prefix, int rows, int columns) {
    SDBDataSet set;
    for (int col_idx = 0; col_idx < columns; ++col_idx) {
        // The suffix is a single character counted up from '0', so the names stay digits only for
        // up to ten columns.
        set.AddColumn(col_idx == 0 ? DSV_TEXT : DSV_INT, (prefix + char16_t(u'0' + col_idx)).c_str());
        if (col_idx > 0) {
            SCellFormat right;
            right.SetHorzAlign(kCellAlignRight);
            set.SetColumnFormat(col_idx, right);
        }
    }
    for (int row_idx = 0; row_idx < rows; ++row_idx) {
        const int row = set.AddRow();
        for (int col_idx = 0; col_idx < columns; ++col_idx) {
            if (row_idx == 1 && col_idx == 1) {
                // The cell is left unset, and that is what the view later reports as NULL. A set
                // with fewer than two rows or two columns has no such cell.
                continue;
            }
            if (col_idx == 0) {
                // The row digit wraps after ten rows, so in a set of 50 rows the texts repeat:
                // rows 3 and 13 both read prefix + "r3". Grouping tests stay below ten rows and so
                // get one group per row.
                set.SetText(row, 0, (prefix + u"r" + char16_t(u'0' + row_idx % 10)).c_str());
            } else {
                set.SetInt(row, col_idx, row_idx * 10 + col_idx);
            }
        }
    }
    return set;
}

// Copies the returned text at once, so two results can be compared even if the view reuses its
// buffer for the next cell. The format starts fresh on each call and is handed out only when asked
// for.
std::u16string Text(VDataSet& view, int row, int column, SCellFormat* out = nullptr) {
    SCellFormat format;
    std::u16string text = Str(view.GetCellText(row, column, format));
    if (out) {
        *out = format;
    }
    return text;
}

TEST(VDataSet, SingleSetShowsItAsItIsWithNullMarked) {
    VDataSet view;
    view.AddResultSet(MakeSet(u"a", 3, 2));
    ASSERT_TRUE(view.IsSingleLayout());
    EXPECT_EQ(view.GetRowCount(), 3);
    EXPECT_EQ(view.GetColumnCount(), 2);
    SCellFormat title_format;
    EXPECT_EQ(Str(view.GetColumnTitle(1, title_format)), u"a1");
    // The title is centered although MakeSet right-aligned the column: the column's alignment
    // applies to the cells and not to the title.
    EXPECT_EQ(title_format.GetHorzAlign(), kCellAlignCenter);
    EXPECT_EQ(Text(view, 0, 0), u"ar0");
    SCellFormat format;
    EXPECT_EQ(Text(view, 1, 1, &format), u"NULL");
    EXPECT_EQ(format.text_color, ThemeColorByIndex(10));
    EXPECT_TRUE(format.IsNullCell());
    EXPECT_TRUE(view.IsNull(1, 1));
    // Row 2, column 1 holds 2 * 10 + 1 = 21. The next check asks for a cell outside the 3 x 2 set
    // and expects an empty text.
    EXPECT_EQ(view.GetCellDisplayText(2, 1), CString(u"21"));
    EXPECT_TRUE(view.GetCellDisplayText(9, 9).IsEmpty());
}

// In the stacked layout a view row is the block row plus one and a view column is the set column
// plus one, because row 0 and column 0 are the margin. A set takes its row count plus two block
// rows: the title, the data and a blank row.
TEST(VDataSet, StackedSetsWithCaptionsAndFrames) {
    VDataSet view;
    view.AddResultSet(MakeSet(u"a", 2, 2));                   // block rows 0-3
    view.AddCaptionRow(u"(5 rows affected)", RGB(0, 128, 0)); // block row 4
    view.AddResultSet(MakeSet(u"b", 1, 3));                   // separator at 5, then rows 6-8
    ASSERT_FALSE(view.IsSingleLayout());
    ASSERT_EQ(view.GetBlockCount(), 4);
    EXPECT_EQ(view.GetBlock(2).caption, nullptr); // the blank separator
    EXPECT_EQ(view.GetRowCount(), 10);            // nine block rows and the margin row
    EXPECT_EQ(view.GetColumnCount(), 4);          // widest three and the margin column

    SCellFormat format;
    // Row 0 is the margin row and, two lines below, column 0 is the margin column; both are blank
    // and drawn in the window color.
    EXPECT_EQ(Text(view, 0, 1, &format), u"");
    EXPECT_EQ(format.back_color, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(Text(view, 1, 0), u"");

    // Title row of the first set, framed.
    EXPECT_EQ(Text(view, 1, 1, &format), u"a0");
    EXPECT_EQ(format.back_color, kStackedTitleBack);
    EXPECT_EQ(format.GetBorderWeight(ECellBorder::Top), 2);
    EXPECT_EQ(format.GetBorderWeight(ECellBorder::Left), 2);
    EXPECT_EQ(Text(view, 1, 2, &format), u"a1");
    EXPECT_EQ(format.GetBorderWeight(ECellBorder::Right), 2);
    EXPECT_EQ(Text(view, 1, 3), u""); // beside the two-column set

    // Data rows, the last with the bottom frame; a NULL reads "NULL".
    EXPECT_EQ(Text(view, 2, 1), u"ar0");
    // View row 3 is block row 2, that is data row 1 of the first set, and view column 2 is its
    // column 1: the cell MakeSet leaves unset. As the last data row it also carries the bottom
    // frame.
    EXPECT_EQ(Text(view, 3, 2, &format), u"NULL");
    EXPECT_EQ(format.GetBorderWeight(ECellBorder::Bottom), 2);
    EXPECT_EQ(Text(view, 4, 1), u""); // blank row after the set

    // The caption, merged across the widest set.
    EXPECT_EQ(Text(view, 5, 1, &format), u"(5 rows affected)");
    EXPECT_EQ(format.text_color, RGB(0, 128, 0));
    SCellRect merged;
    // Asked from the middle column, the range still comes back whole, columns 1 to 3, so a merged
    // cell can be found from a column other than its first.
    ASSERT_TRUE(view.GetMergedRange(5, 2, merged));
    EXPECT_EQ(merged.left, 1);
    EXPECT_EQ(merged.right, 3);
    EXPECT_EQ(merged.top, 5);
    EXPECT_FALSE(view.GetMergedRange(6, 1, merged)); // separator without text

    // View row 7 is block row 6, the title row of the second set, and view column 3 is its column
    // 2. One row below, set row 0 gives 0 * 10 + 2 = 2.
    EXPECT_EQ(Text(view, 7, 3), u"b2");
    EXPECT_EQ(Text(view, 8, 3), u"2");
    SCellValue value;
    ASSERT_TRUE(view.GetCellValue(7, 1, value));
    EXPECT_EQ(value.type, DSV_TEXT);
    EXPECT_EQ(view.GetColumnType(8, 2), DSV_INT);
    EXPECT_EQ(view.GetColumnType(9, 2), DSV_TEXT); // blank row

    CString out;
    // The calls append to the same string: the title "b1", then the value 1, then nothing for the
    // caption, which still reports success. Together that is "b11".
    EXPECT_TRUE(view.FormatCellForExport(7, 2, kExportPlain, out));
    EXPECT_TRUE(view.FormatCellForExport(8, 2, kExportPlain, out));
    EXPECT_TRUE(view.FormatCellForExport(5, 1, kExportPlain, out)); // captions export nothing
    EXPECT_EQ(out.ToStdString(), u"b11");
}

// Builds a long mixed stack next to a plain list of what each block row should be, then compares
// the view with that list row by row. The blocks have uneven heights, so a lookup that is off by
// one at a block border shows up.
TEST(VDataSet, EveryRowOfManyBlocksMapsToItsBlockAndRow) {
    VDataSet view;
    struct Expected {
        int block;
        int set_row; // -1 title, -2 blank, -3 caption
    };
    std::vector<Expected> expected;
    std::vector<SDBDataSet> sets;
    // A fixed seed with unsigned arithmetic, which wraps by definition, gives the same sequence on
    // each run, so a failure can be repeated.
    unsigned seed = 99;
    int blocks = 0;
    for (int item = 0; item < 600; ++item) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 and 17 choose a caption for one value in four; the row count below comes from
        // bits 20 and up, giving 0 to 5. Sets without any rows are thus part of the mix.
        if ((seed >> 16) % 4 == 0) {
            view.AddCaptionRow(u"message", RGB(0, 0, 0));
            expected.push_back({blocks++, -3});
            continue;
        }
        const int rows = static_cast<int>((seed >> 20) % 6);
        // A separator appears only between a caption and a set after it; a set that follows a set
        // gets none, since the blank row already parts them. The separator is a block of its own
        // and takes a block number.
        if (blocks > 0 && view.GetBlock(blocks - 1).caption != nullptr) {
            expected.push_back({blocks++, -3}); // the separator AddResultSet inserts
        }
        view.AddResultSet(MakeSet(u"s", rows, 2));
        // Title, data rows and blank row share one block number, which advances only with the
        // blank row. A set of 0 rows still adds two entries.
        expected.push_back({blocks, -1});
        for (int row = 0; row < rows; ++row) {
            expected.push_back({blocks, row});
        }
        expected.push_back({blocks++, -2});
    }
    ASSERT_EQ(view.GetBlockCount(), blocks);
    // The extra one is the margin row on top.
    ASSERT_EQ(view.GetRowCount(), static_cast<int>(expected.size()) + 1);
    for (int block_row = 0; block_row < static_cast<int>(expected.size()); ++block_row) {
        const Expected& want = expected[static_cast<std::size_t>(block_row)];
        // FindBlock counts block rows without the margin, while Text takes view rows, hence the +
        // 1 below.
        ASSERT_EQ(view.FindBlock(block_row), want.block) << "block row " << block_row;
        const std::u16string text = Text(view, block_row + 1, 1);
        if (want.set_row == -1) {
            ASSERT_EQ(text, u"s0") << "block row " << block_row;
        } else if (want.set_row >= 0) {
            ASSERT_EQ(text, std::u16string(u"sr") + char16_t(u'0' + want.set_row)) << "block row " << block_row;
        } else if (want.set_row == -2) {
            // Rows marked -3 are checked for their block only, because that mark stands for both
            // captions with text and separators without.
            ASSERT_EQ(text, u"") << "block row " << block_row;
        }
    }
    // Both neighbours of the valid range, -1 and the total number of block rows, belong to no
    // block.
    EXPECT_EQ(view.FindBlock(-1), -1);
    EXPECT_EQ(view.FindBlock(static_cast<int>(expected.size())), -1);
}

// A set of 4 rows and 3 columns turns into 3 rows and 4 columns. Column titles become the source
// row numbers counted from 1, and the set's column titles move to the row labels.
TEST(VDataSet, TransposedSingleSetSwapsRowsAndColumns) {
    VDataSet view;
    view.AddResultSet(MakeSet(u"a", 4, 3));
    view.SetTransposed(true);
    EXPECT_EQ(view.GetRowCount(), 3);
    EXPECT_EQ(view.GetColumnCount(), 4);
    SCellFormat format;
    EXPECT_EQ(Str(view.GetColumnTitle(0, format)), u"1");
    EXPECT_EQ(Str(view.GetColumnTitle(3, format)), u"4");
    for (int row = 0; row < 3; ++row) {
        SCellFormat label_format;
        EXPECT_EQ(Str(view.GetHeaderText(kHeaderRowLabel, row, -1, label_format)),
                  std::u16string(u"a") + char16_t(u'0' + row));
    }
    EXPECT_EQ(Text(view, 2, 3), u"32"); // set row 3, column 2
    EXPECT_EQ(Text(view, 0, 2), u"ar2");
    EXPECT_EQ(Text(view, 1, 1), u"NULL");
    // Sorting is refused while transposed: a view column is then a source row.
    EXPECT_FALSE(view.SortByColumn(1, false));

    // A filtered source row becomes a column of no width.
    view.GetResultSet(0)->SetRowMark(2, 0);
    EXPECT_EQ(view.GetColumnWidth(2), 0);
    EXPECT_EQ(view.GetColumnWidth(1), kColumnWidthAuto);

    // The stacked layout transposes too: the margin row is now column 0.
    view.AddResultSet(MakeSet(u"b", 1, 2));
    // Each set now takes its row count plus two columns, 6 and 3, and the margin adds one: 10.
    // Stacked cell (2, 1), the first data row, is therefore read at (1, 2).
    EXPECT_EQ(view.GetColumnCount(), (4 + 2) + (1 + 2) + 1);
    EXPECT_EQ(Text(view, 1, 1), u"a0");
    EXPECT_EQ(Text(view, 1, 2), u"ar0");
    EXPECT_EQ(Text(view, 2, 2), u"1");
}

TEST(VDataSet, GroupingAndFilteringOnlyInTheSingleLayout) {
    VDataSet two;
    two.AddResultSet(MakeSet(u"a", 3, 2));
    two.AddResultSet(MakeSet(u"b", 3, 2));
    EXPECT_FALSE(two.EnableGrouping(false));
    EXPECT_FALSE(two.IsGrouped());
    // With two sets the filter call changes nothing: the row mark stays at its default and the row
    // height passed in comes back as it was.
    two.FilterRows(2, 2, 1, EFilterMode::HideRows);
    EXPECT_EQ(two.GetResultSet(0)->GetRowMark(1), kRowMarkDefault);
    EXPECT_EQ(two.GetRowHeight(2, 17), 17);

    VDataSet captioned;
    // One set plus a caption already counts as stacked, so grouping is refused here as well.
    captioned.SetFirstResultSet(MakeSet(u"a", 3, 2));
    captioned.AddCaptionRow(u"done", 0);
    EXPECT_FALSE(captioned.EnableGrouping(false));

    VDataSet single;
    single.AddResultSet(MakeSet(u"a", 4, 2));
    single.FilterRows(3, 3, 0, EFilterMode::HideRows);
    EXPECT_EQ(single.GetRowHeight(3, 17), 0);
    ASSERT_TRUE(single.EnableGrouping(false));
    // Row 3 was hidden by the filter before grouping, so only rows 0 to 2 of the four are taken
    // in. Their first column holds three different texts, which makes three groups.
    EXPECT_EQ(single.GetRowCount(), 3); // the hidden row is left out
    single.ToggleGroupColumn(0);
    single.Regroup();
    single.ShowColumnTotals(-1);
    EXPECT_EQ(single.GetRowCount(), 3); // three closed groups
    SCellFormat format;
    // The label is made of the "+" of a closed group on its own line, then the group's value and
    // its number of rows in brackets.
    EXPECT_EQ(Str(single.GetHeaderText(kHeaderRowLabel, 0, -1, format)), u"\n+\nar0  (1)");
    // Opens all groups of the level: three group rows and one detail row for each give 6.
    single.ToggleGroup(0, /*all_of_level=*/true);
    EXPECT_EQ(single.GetRowCount(), 6);
    // Filtering a grouped view works on the detail row's source row.
    single.FilterRows(1, 1, 0, EFilterMode::HideRows);
    // View row 1 is the detail row below the first group, and its source is row 0. The mark lands
    // on the source row and not on row 1 of the set.
    EXPECT_EQ(single.GetResultSet(0)->GetRowMark(0), 0);
    single.ToggleGroupColumn(0); // no group column left: grouping ends
    EXPECT_FALSE(single.IsGrouped());
    // A second set ends the grouping of the first: the grid shows both.
    ASSERT_TRUE(single.EnableGrouping(false));
    single.ToggleGroupColumn(0);
    single.AddResultSet(MakeSet(u"b", 2, 2));
    EXPECT_FALSE(single.IsGrouped());
    // All four source rows of the first set count again, the filtered ones too: 4 + 2 for it, 1
    // for the margin and 2 + 2 for the second set make 11.
    EXPECT_EQ(single.GetRowCount(), (4 + 2) + 1 + (2 + 2));
    single.Clear();
    EXPECT_EQ(single.GetRowCount(), 0);
    EXPECT_EQ(single.GetColumnCount(), 0);
}

// Grouping has to refer to the rows of the view it now lives in. Opening a group after the moves
// reads those rows again, so a reference left pointing at an earlier object would show.
TEST(VDataSet, MovedViewKeepsItsGroupsAndSets) {
    VDataSet view;
    view.AddResultSet(MakeSet(u"a", 4, 2));
    ASSERT_TRUE(view.EnableGrouping(false));
    view.ToggleGroupColumn(0);
    view.Regroup();
    view.elapsed_ms = 12;
    std::vector<VDataSet> views;
    views.push_back(std::move(view));
    views.emplace_back(); // the vector moves the first view again
    VDataSet& moved = views.front();
    EXPECT_TRUE(moved.IsGrouped());
    EXPECT_EQ(moved.elapsed_ms, 12);
    ASSERT_EQ(moved.GetRowCount(), 4);
    moved.ToggleGroup(0, /*all_of_level=*/false);
    // Row 1 is the detail row just opened under the first group: source row 0, column 1, which
    // holds 0 * 10 + 1.
    EXPECT_EQ(Text(moved, 1, 1), u"1");
}

// Runs the same checks on a stacked, a grouped and a transposed view, since each keeps different
// state that CopyFrom has to carry over.
TEST(VDataSet, CopyKeepsItsRowsGroupsAndModesWhateverTheOriginalDoes) {
    VDataSet stacked;
    stacked.AddResultSet(MakeSet(u"a", 2, 2));
    stacked.AddCaptionRow(u"done", RGB(255, 0, 0));
    stacked.AddResultSet(MakeSet(u"b", 1, 2));
    stacked.statement_number = 3;
    VDataSet grouped;
    grouped.AddResultSet(MakeSet(u"g", 4, 2));
    ASSERT_TRUE(grouped.EnableGrouping(false));
    grouped.ToggleGroupColumn(0);
    grouped.Regroup();
    VDataSet transposed;
    transposed.AddResultSet(MakeSet(u"t", 2, 3));
    transposed.SetTransposed(true);

    for (VDataSet* original : {&stacked, &grouped, &transposed}) {
        VDataSet copy;
        copy.AddResultSet(MakeSet(u"old", 5, 1)); // what the copy held goes
        copy.CopyFrom(*original);
        const int rows = original->GetRowCount();
        const int columns = original->GetColumnCount();
        ASSERT_EQ(copy.GetRowCount(), rows);
        ASSERT_EQ(copy.GetColumnCount(), columns);
        EXPECT_EQ(copy.IsGrouped(), original->IsGrouped());
        EXPECT_EQ(copy.IsTransposed(), original->IsTransposed());
        EXPECT_EQ(copy.statement_number, original->statement_number);
        // The texts are kept aside because the original is changed below and can no longer serve
        // for comparison. They are stored row by row, the order in which index runs through them
        // later.
        std::vector<std::u16string> cells;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                EXPECT_EQ(Text(copy, row, column), Text(*original, row, column)) << row << "," << column;
                cells.push_back(Text(copy, row, column));
            }
        }
        // The original is filtered, emptied and refilled as a query window's
        // view is at the next run: the copy shows what it showed.
        original->FilterRows(0, 0, 0, EFilterMode::HideRows);
        // Emptying and refilling the original would alter the copy if the two still shared rows.
        original->Clear();
        original->AddResultSet(MakeSet(u"new", 1, 1));
        ASSERT_EQ(copy.GetRowCount(), rows);
        for (int row = 0, index = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column, ++index) {
                EXPECT_EQ(Text(copy, row, column), cells[static_cast<std::size_t>(index)]);
            }
        }
    }
}

TEST(VDataSet, CopyOfAGroupedViewOpensItsOwnGroups) {
    VDataSet grouped;
    grouped.AddResultSet(MakeSet(u"g", 4, 2));
    ASSERT_TRUE(grouped.EnableGrouping(false));
    grouped.ToggleGroupColumn(0);
    grouped.Regroup();
    VDataSet copy;
    copy.CopyFrom(grouped);
    copy.ToggleGroup(0, /*all_of_level=*/false);
    // The four closed groups plus the one detail row opened in the copy make 5, while the original
    // stays at 4: which groups are open belongs to each view.
    EXPECT_EQ(copy.GetRowCount(), 5);
    EXPECT_EQ(grouped.GetRowCount(), 4);
    EXPECT_EQ(Text(copy, 1, 1), u"1");
    copy.ToggleGroupColumn(0); // ungrouping the copy leaves the original grouped
    EXPECT_FALSE(copy.IsGrouped());
    EXPECT_TRUE(grouped.IsGrouped());
}

// Stands in for the grid's selection: the test sets the rectangle directly, so exporting needs no
// window. The current cell of (-1, -1) lies outside any set.
class FakeSelection : public ISelectionRange {
public:
    SCellRect rect;
    POINT current{-1, -1};
    SCellRect GetSelectionRect() const override {
        return rect;
    }
    POINT GetCurrentCell() const override {
        return current;
    }
    int GetDataColumn(int visible_column) const override {
        return visible_column; // no reordering
    }
};

TEST(VDataSet, FixedWidthTextOfAllAndOfASelection) {
    VDataSet view;
    view.AddResultSet(MakeSet(u"a", 3, 2));
    CString whole;
    {
        // The text is compared only after the writer's scope has ended, since a buffered writer
        // may hold output back until then.
        KBufferedOutput<CString, 64> writer(whole);
        view.WriteFixedWidthText(writer, nullptr);
    }
    // Both columns come out four characters wide, although the longest text of the first, "ar0",
    // has three. One space parts them, numbers are right-aligned and a blank line ends the set.
    EXPECT_EQ(whole.ToStdString(), u"a0   a1  \r\n"
                                   u"---- ----\r\n"
                                   u"ar0     1\r\n"
                                   u"ar1  NULL\r\n"
                                   u"ar2    21\r\n"
                                   u"\r\n");

    FakeSelection selection;
    // Column 1 alone, rows 1 to 2. Unlike in the full text above, the NULL of row 1 is written as
    // four blanks here; the title and the rule line are still included.
    selection.rect = SCellRect{1, 1, 1, 2};
    CString part;
    {
        KBufferedOutput<CString, 64> writer(part);
        view.WriteFixedWidthText(writer, &selection);
    }
    EXPECT_EQ(part.ToStdString(), u"a1  \r\n----\r\n    \r\n  21\r\n\r\n");

    VDataSet empty;
    CString nothing;
    KBufferedOutput<CString, 64> writer(nothing);
    empty.WriteFixedWidthText(writer, nullptr);
    EXPECT_TRUE(nothing.IsEmpty());
}

// One grid serves several views in turn, so the layout made for a view must be saved before
// another takes the grid and restored afterwards.
TEST(VDataSet, GridStateSurvivesAHiddenTab) {
    VDataSet view;
    view.AddResultSet(MakeSet(u"a", 50, 4));
    CGridWnd grid;
    grid.resize(300, 200);
    // Restoring also attaches the view to the grid, as its data source and as its export
    // formatter, even when no state was saved.
    view.RestoreGridState(grid); // nothing saved: a fresh fit
    EXPECT_EQ(grid.GetDataSource(), &view);
    EXPECT_EQ(grid.GetExportFormatter(), &view);
    ASSERT_EQ(grid.GetVisibleColumnCount(), 4);
    // From here on position 0 shows data column 3, so the width set next belongs to that column.
    grid.MoveColumn(3, 0);
    grid.SetColumnWidth(0, 77);
    grid.SetCurrentCell(20, 2, /*ensure_visible=*/true);
    // Noted instead of written as a number, because the scroll position depends on the window and
    // row heights.
    const int top = grid.GetTopRow();
    EXPECT_EQ(view.SaveGridState(grid), 4);

    VDataSet other;
    other.AddResultSet(MakeSet(u"b", 5, 2));
    // The second view has only two columns, so the moved column and its width cannot simply linger
    // in the grid.
    grid.SetDataSource(&other, true);
    ASSERT_EQ(grid.GetVisibleColumnCount(), 2);

    view.RestoreGridState(grid);
    ASSERT_EQ(grid.GetVisibleColumnCount(), 4);
    EXPECT_EQ(grid.GetColumns()[0].data_column, 3);
    EXPECT_EQ(grid.GetColumns()[0].width, 77);
    // The cell is written column first here, while SetCurrentCell took the row first: both mean
    // row 20, column 2.
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{2, 20}));
    EXPECT_EQ(grid.GetTopRow(), top);
}

} // namespace
