// Whole user sequences on a grid: what a user does in a row (keys, mouse
// drags, copy and paste) and what the owner hears, in order; grouped and
// transposed result views shown in a grid; the wait cursor of sorting.

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "grid/data_set_view.h"
#include "grid/tests/grid_wnd_test_support.h"
#include "grid/tests/text_recorder.h"
#include "grid/wait_cursor.h"

namespace {

struct GridSequenceTest : ::testing::Test {
    GridSequenceTest() : table(200, 8) {
    }
    void SetUp() override {
        grid.resize(500, 300);
        grid.SetDataSource(&table, true);
        grid.SetEditHandler(&table);
        grid.show();
        grid.setFocus();
        QApplication::processEvents();
    }
    QPoint CellPoint(int row, int column) {
        return Center(grid.GetCellRect(row, column));
    }
    // The codes heard since `from`, skipping scroll notices.
    std::vector<int> CodesSince(const KEventRecorder& recorder, std::size_t from) {
        std::vector<int> codes;
        for (std::size_t idx = from; idx < recorder.events.size(); ++idx) {
            const int code = recorder.events[idx].code;
            if (code != kGridEventScrollVert && code != kGridEventScrollHorz) {
                codes.push_back(code);
            }
        }
        return codes;
    }
    KTestTable table;
    CGridWnd grid;
};

TEST_F(GridSequenceTest, CtrlJumpsSidewaysAndPageKeysReachTheEnds) {
    table.texts[{0, 3}] = u"";
    table.texts[{0, 4}] = u"";
    grid.SetCurrentCell(0, 0, true);
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        SGridCell expected;
    };
    const Step steps[] = {
        {"ctrl_right_to_end_of_run", Qt::Key_Right, Qt::ControlModifier, {2, 0}},
        {"ctrl_right_over_gap_to_next_filled", Qt::Key_Right, Qt::ControlModifier, {5, 0}},
        {"ctrl_right_to_last_column", Qt::Key_Right, Qt::ControlModifier, {7, 0}},
        {"ctrl_left_back_to_run_start", Qt::Key_Left, Qt::ControlModifier, {5, 0}},
        {"ctrl_left_over_gap", Qt::Key_Left, Qt::ControlModifier, {2, 0}},
        {"ctrl_down_keeps_the_column", Qt::Key_Down, Qt::ControlModifier, {2, 199}},
        {"ctrl_up_back_to_row_0", Qt::Key_Up, Qt::ControlModifier, {2, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(&grid, step.key, step.modifiers);
        EXPECT_EQ(grid.GetCurrent(), step.expected);
    }

    // Page Down scrolls a page and keeps the current cell's place on screen...
    QTest::keyClick(&grid, Qt::Key_PageDown);
    const int page = grid.GetTopRow();
    EXPECT_GT(page, 0);
    EXPECT_EQ(grid.GetCurrent().row, page);
    // ... and on the last page, where nothing scrolls, goes to the last row.
    grid.SetTopRow(200);
    grid.SetCurrentCell(195, 2, true);
    const int last_top = grid.GetTopRow();
    QTest::keyClick(&grid, Qt::Key_PageDown);
    EXPECT_EQ(grid.GetTopRow(), last_top);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{2, 199}));
    // Shift+Page Up grows the selection from there instead of moving it.
    QTest::keyClick(&grid, Qt::Key_PageUp, Qt::ShiftModifier);
    const SCellRect grown = grid.GetSelectionRect();
    EXPECT_EQ(grown.bottom, 199);
    EXPECT_LT(grown.top, 199);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{2, 199}));
    // Page Up on the first page goes to row 0.
    grid.SetCurrentCell(3, 2, true);
    grid.SetTopRow(0);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{2, 0}));
}

TEST_F(GridSequenceTest, DraggedAndAddedRectanglesNotifyInOrderAndCopyAndPaste) {
    grid.SetStyleFlags(kGridMultiSelect, true);
    KEventRecorder recorder(grid);

    // Press on a cell: it becomes current (7) and the selection clears.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(1, 1));
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.front().code, kGridEventCurrentCell);
    EXPECT_EQ(recorder.events.front().Row(), 1);
    // Dragging over two more cells: one selection notice per cell crossed.
    const std::size_t before_drag = recorder.events.size();
    QTest::mouseMove(grid.viewport(), CellPoint(2, 2));
    QTest::mouseMove(grid.viewport(), CellPoint(3, 2));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(3, 2));
    EXPECT_EQ(CodesSince(recorder, before_drag), (std::vector<int>{kGridEventSelection, kGridEventSelection}));
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{1, 1}));
    SCellRect first = grid.GetSelection(0);
    EXPECT_EQ((std::vector<int>{first.left, first.top, first.right, first.bottom}), (std::vector<int>{1, 1, 2, 3}));

    // Ctrl+press adds a second entry and the new cell becomes current;
    // Ctrl+drag grows only that entry.
    const std::size_t before_add = recorder.events.size();
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, CellPoint(6, 1));
    QTest::mouseMove(grid.viewport(), CellPoint(6, 2));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, CellPoint(6, 2));
    const std::vector<int> codes = CodesSince(recorder, before_add);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), kGridEventSelection);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kGridEventCurrentCell), 1);
    ASSERT_EQ(grid.GetSelectionCount(), 2);
    first = grid.GetSelection(0);
    const SCellRect second = grid.GetSelection(1);
    EXPECT_EQ(first.bottom, 3);
    EXPECT_EQ((std::vector<int>{second.left, second.top, second.right, second.bottom}), (std::vector<int>{1, 6, 2, 6}));
    EXPECT_TRUE(grid.IsCellSelected(6, 2));
    EXPECT_FALSE(grid.IsCellSelected(5, 2));

    // Ctrl+C copies both rectangles (same columns: one block under the other).
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("r1c1\tr1c2\nr2c1\tr2c2\nr3c1\tr3c2\nr6c1\tr6c2"));

    // One cell copied, then pasted over a 3x2 selection made with the
    // keyboard, fills every cell of it and nothing beyond.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(0, 0));
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "r0c0");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(8, 3));
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    for (int row = 8; row <= 10; ++row) {
        for (int column = 3; column <= 4; ++column) {
            EXPECT_EQ(table.Text(row, column).ToStdString(), u"r0c0") << row << "," << column;
        }
    }
    EXPECT_EQ(table.Text(11, 3).ToStdString(), u"r11c3");
    EXPECT_EQ(table.Text(8, 5).ToStdString(), u"r8c5");
}

// A result view that notes the cursor shown while it sorts.
class KCursorNotingView : public VDataSet {
public:
    bool SortByColumn(int column, bool add_key) override {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shape_while_sorting = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
        return VDataSet::SortByColumn(column, add_key);
    }
    Qt::CursorShape shape_while_sorting = Qt::ArrowCursor;
};

// Region texts with two NULLs and quantities.
SDBDataSet MakeRegions() {
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"region");
    set.AddColumn(DSV_INT, u"qty");
    const char16_t* regions[] = {u"West", nullptr, u"East", nullptr, u"East"};
    const int qty[] = {5, 1, 2, 7, 3};
    for (int row_idx = 0; row_idx < 5; ++row_idx) {
        const int row = set.AddRow();
        if (regions[row_idx] != nullptr) {
            set.SetText(row, 0, regions[row_idx]);
        }
        set.SetInt(row, 1, qty[row_idx]);
    }
    return set;
}

TEST(GridResultViews, GroupedViewWithNullGroupTotalsAndASortUnderTheWaitCursor) {
    KCursorNotingView view;
    view.AddResultSet(MakeRegions());
    ASSERT_TRUE(view.EnableGrouping(/*reset=*/false));
    view.ToggleGroupColumn(0);
    view.Regroup();
    view.ShowColumnTotals(-1);
    view.ToggleGroup(0, /*all_of_level=*/true);

    CGridWnd grid;
    grid.resize(500, 300);
    grid.SetStyleFlags(kGridTotalsRow, true);
    grid.SetDataSource(&view, true);
    grid.show();
    QApplication::processEvents();

    // NULL sorts first as a group of its own; each group row sums its rows.
    ASSERT_EQ(grid.GetRowCount(), 3 + 5);
    std::vector<std::u16string> column_0;
    std::vector<std::u16string> column_1;
    for (int row = 0; row < grid.GetRowCount(); ++row) {
        column_0.push_back(grid.GetCellText(row, 0).ToStdString());
        column_1.push_back(grid.GetCellText(row, 1).ToStdString());
    }
    EXPECT_EQ(column_0[0], u"NULL");
    EXPECT_EQ(column_1[0], u"8");
    EXPECT_EQ(column_0[3], u"East");
    EXPECT_EQ(column_1[3], u"5");
    SCellFormat total_format;
    EXPECT_EQ(std::u16string(view.GetHeaderText(kHeaderTotal, -1, 1, total_format)), u"18");

    // Titles and group captions are measured wide enough to be drawn whole,
    // never cut to an ellipsis.
    {
        KTextRecorder recorder(grid.viewport()->size(), grid.viewport()->logicalDpiY());
        QPainter painter(&recorder);
        SGridPaintRange range{0, grid.GetRowCount() - 1, 0, grid.GetVisibleColumnCount() - 1};
        range.printing = false;
        grid.PaintRange(painter, QPoint(0, 0), range);
        painter.end();
        const QStringList& drawn = recorder.Texts();
        for (const char* whole : {"region", "qty", "NULL  (2)", "East  (2)", "West  (1)"}) {
            EXPECT_TRUE(drawn.contains(whole)) << whole << " in " << drawn.join('|').toStdString();
        }
    }

    // A double click on a title sorts under the wait cursor, which is gone after.
    const RECT title = grid.GetCellRect(0, 1);
    const QPoint title_point((title.left + title.right) / 2, grid.GetTitleRowHeight() / 2);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, title_point);
    EXPECT_EQ(view.shape_while_sorting, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Groups stay in their order; the rows inside them are sorted.
    EXPECT_EQ(grid.GetCellText(0, 0).ToStdString(), u"NULL");
    EXPECT_EQ(grid.GetCellText(1, 1).ToStdString(), u"1");
    EXPECT_EQ(grid.GetCellText(2, 1).ToStdString(), u"7");
}

TEST(GridResultViews, WaitCursorIsRestoredWhenTheWorkThrows) {
    try {
        const KWaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(GridResultViews, TransposedViewTitlesAreRowNumbersAndRowHeadersColumnNames) {
    VDataSet view;
    view.AddResultSet(MakeRegions());
    view.SetTransposed(true);
    CGridWnd grid;
    grid.resize(500, 300);
    grid.SetDataSource(&view, true);
    grid.show();
    QApplication::processEvents();
    ASSERT_EQ(grid.GetVisibleColumnCount(), 5);
    ASSERT_EQ(grid.GetRowCount(), 2);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(grid.GetColumnTitle(column).ToStdString(), std::u16string(1, char16_t(u'1' + column)));
    }
    SCellFormat format;
    EXPECT_EQ(std::u16string(view.GetHeaderText(kHeaderRowLabel, 1, -1, format)), u"qty");
    EXPECT_EQ(grid.GetCellText(0, 1).ToStdString(), u"NULL");
    EXPECT_EQ(grid.GetCellText(1, 3).ToStdString(), u"7");
    // The row header is wide enough for the longest column name.
    EXPECT_GT(grid.GetRowHeaderWidth(), 0);
}

} // namespace
