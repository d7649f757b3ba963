// Layout and painting of the grid window, checked on rendered pixels.

#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

#include "foundation/colors.h"
#include "foundation/theme_colors.h"
#include "grid/tests/grid_wnd_test_support.h"

namespace {

// Checks the layout and painting of a CGridWnd by reading pixels from images. Some tests draw the
// grid with RenderGrid or PaintRange and compare single pixels or regions with expected colours,
// and one counts which rows a paint asks the table for. The scrolling tests grab the window from
// the screen instead, because they must see the pixels a scroll has moved, and compare them with a
// complete new paint at the same position. For that comparison the screen is grabbed first, and
// the step must really have scrolled.
constexpr COLORREF kGreen = RGB(0, 200, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// The test framework creates the fixture without arguments, so the defaults apply: 20 rows and 6
// columns. The table is declared before the grid that points to it, so it is destroyed after the
// grid.
struct GridFixture : ::testing::Test {
    explicit GridFixture(int rows = 20, int columns = 6) : table(rows, columns) {
    }
    void SetUp() override {
        grid.resize(500, 300);
        grid.SetDataSource(&table, true);
        grid.show();
        QApplication::processEvents();
    }
    KTestTable table;
    CGridWnd grid;
};

// The rectangle is clipped to the image, and its right and bottom edges are exclusive: {30, 20,
// 600, 400} on a 600 by 400 image covers x 30 to 599 and y 20 to 399. A rectangle wholly outside
// gives false. The match is exact, so a blended shade does not count.
bool RegionHas(const QImage& image, const RECT& rect, QRgb color) {
    for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, image.height()); ++y) {
        for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, image.width()); ++x) {
            if (image.pixel(x, y) == color) {
                return true;
            }
        }
    }
    return false;
}

using GridPaintTest = GridFixture;

TEST_F(GridPaintTest, CellTakesBackAndTextColourFromItsFormat) {
    SCellFormat format;
    format.back_color = kGreen;
    format.text_color = kRed;
    table.formats[{1, 1}] = format;
    table.texts[{1, 1}] = u"XXXX";
    const RECT cell = grid.GetCellRect(1, 1);
    ASSERT_GT(cell.right, cell.left);
    const QImage image = RenderGrid(grid);
    // The background away from the text and the grid lines.
    EXPECT_EQ(image.pixel(cell.right - 3, cell.top + 1), Rgb(kGreen));
    // At least one pixel must have the pure text colour; the softened edges of the letters would
    // not match.
    EXPECT_TRUE(RegionHas(image, cell, Rgb(kRed)));
    // A neighbour keeps the grid's colours.
    const RECT other = grid.GetCellRect(2, 1);
    EXPECT_FALSE(RegionHas(image, other, Rgb(kGreen)));
}

TEST_F(GridPaintTest, SelectedBlockBlendsTheSelectionColourAndIsOutlined) {
    for (int row = 2; row <= 3; ++row) {
        for (int column = 0; column <= 1; ++column) {
            // The cells are emptied so that a pixel at a cell's centre shows background and not
            // part of a letter.
            table.texts[{row, column}] = u"";
        }
    }
    // The same colour for both kinds of row makes the blend below independent of which row is
    // sampled.
    grid.SetRowBackColors(RGB(255, 255, 255), RGB(255, 255, 255));
    // The arguments run left, top, right, bottom: columns 0 to 1 and rows 2 to 3. Row 4 is
    // therefore the first row below the block.
    grid.SetSelection(0, 2, 1, 3);
    const QImage image = RenderGrid(grid);
    const COLORREF expected = BlendColors(ThemeColorByIndex(CLR_T_ITEM_SELECT_BACK), RGB(255, 255, 255));
    const RECT inside = grid.GetCellRect(3, 1);
    EXPECT_EQ(image.pixel(Center(inside).x(), Center(inside).y()), Rgb(expected));
    const RECT outside = grid.GetCellRect(4, 1);
    EXPECT_EQ(image.pixel(Center(outside).x(), Center(outside).y()), Rgb(RGB(255, 255, 255)));
    // The outline runs along the top edge of the block.
    const COLORREF frame = BlendColors(ThemeColorByIndex(CLR_T_SELECT_BACK), ThemeColorByIndex(CLR_T_TEXT));
    const RECT top_left = grid.GetCellRect(2, 0);
    // The top line of the outline lies one pixel above the block, on the last pixel row of row 1,
    // and not inside the selected cell.
    EXPECT_EQ(image.pixel(Center(top_left).x(), top_left.top - 1), Rgb(frame));
}

TEST_F(GridPaintTest, FrozenColumnStaysInPlaceBehindABlackLine) {
    grid.SetFrozenColumns(1);
    grid.SetColumnWidth(0, 60);
    // The columns now need 60 + 5 * 200 = 1060 pixels in a grid 500 wide, which leaves enough room
    // to scroll by 150. The assertion below makes sure the offset was not cut short.
    for (int column = 1; column < grid.GetVisibleColumnCount(); ++column) {
        grid.SetColumnWidth(column, 200);
    }
    const RECT before = grid.GetCellRect(0, 0);
    grid.SetHorizontalOffset(150);
    ASSERT_EQ(grid.GetHorizontalOffset(), 150);
    const RECT after = grid.GetCellRect(0, 0);
    EXPECT_EQ(before.left, after.left);
    const QImage image = RenderGrid(grid);
    // This is the last pixel column of the frozen column. With a row header 40 wide it would be x
    // = 99.
    const int edge = grid.GetRowHeaderWidth() + 60 - 1;
    const RECT row = grid.GetCellRect(5, 0);
    EXPECT_EQ(image.pixel(edge, Center(row).y()), qRgb(0, 0, 0));
    // Column 1 scrolled under the frozen column: its left edge is hidden.
    EXPECT_LT(grid.GetCellRect(0, 1).left, edge);
}

TEST_F(GridPaintTest, SourceWithoutRowsOrColumnsPaintsOnlyHeaderAndBackground) {
    KTestTable empty(0, 0);
    grid.SetDataSource(&empty, true);
    const QImage image = RenderGrid(grid);
    EXPECT_EQ(grid.GetVisibleColumnCount(), 0);
    EXPECT_EQ(image.pixel(image.width() - 5, image.height() - 5), Rgb(ThemeColorByIndex(24)));
    // Detaching also leaves the grid without a pointer to the local table, which is destroyed
    // before the fixture's grid. With no source, setting a cell and pressing a key must leave the
    // current cell at its default.
    grid.SetDataSource(nullptr, true);
    grid.SetCurrentCell(0, 0, true);
    QTest::keyClick(&grid, Qt::Key_Down);
    RenderGrid(grid);
    EXPECT_EQ(grid.GetCurrent(), SGridCell{});
}

TEST_F(GridPaintTest, HiddenSourceColumnGetsNoVisibleColumn) {
    struct KHidingTable : KTestTable {
        KHidingTable() : KTestTable(3, 4) {
        }
        // A width of kColumnWidthHidden from the source removes the column from the visible ones,
        // so four source columns become three. This differs from SetColumnWidth with 0, after
        // which the column keeps its index.
        int GetColumnWidth(int column) const override {
            return column == 1 ? kColumnWidthHidden : kColumnWidthAuto;
        }
    } hiding;
    grid.SetDataSource(&hiding, true);
    ASSERT_EQ(grid.GetVisibleColumnCount(), 3);
    for (int column = 0; column < 3; ++column) {
        EXPECT_NE(grid.GetDataColumn(column), 1);
    }
}

TEST_F(GridPaintTest, RefreshNeverNarrowsAColumnTheUserWidened) {
    grid.SetColumnWidth(2, 400);
    grid.Refresh();
    EXPECT_EQ(grid.GetColumnWidth(2), 400);
}

// Painting asks only for the rows it shows, wherever the grid is scrolled,
// so a table of ten million rows costs what a small one does.
TEST(GridPaintLargeTest, PaintingAsksOnlyForVisibleRows) {
    constexpr int kRows = 10'000'000;
    KTestTable table(kRows, 4);
    CGridWnd grid;
    grid.resize(400, 300);
    grid.SetDataSource(&table, true);
    grid.show();
    QApplication::processEvents();
    // Rows that fit below the header, plus one for a row cut off at the bottom. With 280 pixels of
    // viewport, a header of 40 and rows of 20, that is 240 / 20 + 1 = 13.
    const int visible_rows = (grid.viewport()->height() - grid.GetHeaderHeight()) / grid.GetDefaultRowHeight() + 1;
    struct Case {
        const char* name;
        int top_row;
    };
    // The last case asks for a top row past the end, so the grid has to settle for the highest
    // position it allows.
    const Case cases[] = {{"top", 0}, {"middle", kRows / 2}, {"bottom", kRows}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetTopRow(c.top_row);
        // Resetting after the scroll keeps lookups made while positioning out of the count, so the
        // limits apply to the painting.
        table.ResetCounters();
        RenderGrid(grid);
        // One spare row is allowed on top of the estimate, times the four columns. With 13 visible
        // rows the limit is 56 texts, whatever the size of the table.
        EXPECT_LE(table.text_calls, (visible_rows + 1) * 4);
        // For the bottom case the requested row is larger than the one the grid settled on, so the
        // smaller of the two is the bound. Nothing above the first row shown may be asked for.
        EXPECT_GE(table.lowest_row_asked, std::min(c.top_row, grid.GetTopRow()));
        EXPECT_LE(table.highest_row_asked, grid.GetTopRow() + visible_rows);
    }
    // Scrolled to the end, the last row is painted and the scroll bar counts rows.
    EXPECT_EQ(table.highest_row_asked, kRows - 1);
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), grid.GetTopRow());
}

} // namespace

namespace {

// Events are run first so that pending paints have reached the window. The grab then copies what
// is on the screen, and does not ask the grid to draw itself again as a render would.
QImage GrabFromScreen(CGridWnd& grid) {
    QApplication::processEvents();
    QWidget* window = grid.window();
    return window->screen()->grabWindow(window->winId()).toImage();
}

// Scrolling moves the painted pixels and paints only the uncovered strip; the
// result must be what a full repaint draws, dotted lines and outline included.
TEST_F(GridPaintTest, ScrolledPixelsMatchAFullRepaint) {
    // A frozen row and a selection that moves against it give the scroll something to spoil: the
    // frozen row must stay put while the outline travels with the cells.
    grid.SetFrozenRows(1);
    grid.SetSelection(1, 3, 2, 5);
    for (int column = 0; column < grid.GetVisibleColumnCount(); ++column) {
        // Six columns of 140 make 840 pixels, more than the 500 of the grid, so the horizontal bar
        // has a range to move in.
        grid.SetColumnWidth(column, 140);
    }
    QApplication::processEvents();
    struct Step {
        const char* name;
        bool vertical;
        int value;
    };
    // The values are absolute scroll positions, and the names tell the movement from the step
    // before: 3, back by one to 2, then 37 to the right and back by ten to 27.
    const Step steps[] = {{"down_3", true, 3}, {"up_1", true, 2}, {"right_37", false, 37}, {"left_10", false, 27}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The image is dropped; the call is made so that the previous position is fully painted
        // before the scroll moves its pixels.
        GrabFromScreen(grid);
        (step.vertical ? grid.verticalScrollBar() : grid.horizontalScrollBar())->setValue(step.value);
        const QImage scrolled = GrabFromScreen(grid);
        // Invalidating the whole viewport forces a complete paint, so the next grab holds nothing
        // that was merely moved.
        grid.viewport()->update();
        const QImage repainted = GrabFromScreen(grid);
        ASSERT_FALSE(scrolled.isNull());
        EXPECT_TRUE(scrolled == repainted);
        // The sizes are compared so that the loops do not read outside the second image. The
        // counter advances at differing pixels, and the first five are reported.
        if (scrolled != repainted && scrolled.size() == repainted.size()) {
            int diffs = 0;
            for (int py = 0; py < scrolled.height(); ++py) {
                for (int px = 0; px < scrolled.width(); ++px) {
                    if (scrolled.pixel(px, py) != repainted.pixel(px, py) && diffs++ < 5) {
                        ADD_FAILURE() << "differs at " << px << "," << py << " " << std::hex << scrolled.pixel(px, py)
                                      << " vs " << repainted.pixel(px, py);
                    }
                }
            }
        }
    }
}

TEST_F(GridPaintTest, PaintRangeDrawsAPrintedBlockWithoutSelection) {
    SCellFormat format;
    format.back_color = kGreen;
    table.formats[{2, 1}] = format;
    // The selection overlaps the printed cells in rows 2 to 3 and columns 1 to 2, so a print that
    // took it into account would show the blended colour.
    grid.SetSelection(0, 0, 3, 3);
    QImage page(600, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    SGridPaintRange range;
    range.first_row = 2;
    range.last_row = 4;
    range.first_column = 1;
    range.last_column = 2;
    grid.PaintRange(painter, QPoint(30, 20), range);
    painter.end();
    // The headers are drawn first, starting at the origin (30, 20). The sample lies 3 pixels right
    // and 2 down from the corner of the first cell, clear of its lines.
    const int x = 30 + grid.GetRowHeaderWidth() + 3;
    const int y = 20 + grid.GetTitleRowHeight() + 2;
    EXPECT_EQ(page.pixel(x, y), Rgb(kGreen)); // row 2, column 1 is the first printed cell
    // This is the colour a selected cell would have over the normal background. It must not occur
    // anywhere from the origin to the end of the page.
    const COLORREF selected = BlendColors(ThemeColorByIndex(CLR_T_ITEM_SELECT_BACK), ThemeColorByIndex(24));
    EXPECT_FALSE(RegionHas(page, RECT{30, 20, 600, 400}, Rgb(selected)));
    // The point lies above and to the left of the origin, where the page must keep its white fill.
    EXPECT_EQ(page.pixel(5, 5), qRgb(255, 255, 255)); // nothing left of the origin
}

} // namespace

namespace {

// What the window shows of the viewport now: the pixels the grid left in the
// backing store, moved or painted.
QImage ShownViewport(CGridWnd& grid) {
    const QImage window = GrabFromScreen(grid);
    // The grab covers the whole window, scroll bars included, so the viewport's part is cut out by
    // its position there. The common pixel format lets the result be compared directly with a
    // fresh grab.
    const QRect rect(grid.viewport()->mapTo(grid.window(), QPoint(0, 0)), grid.viewport()->size());
    return window.copy(rect).convertToFormat(QImage::Format_RGB32);
}

// The first few pixels where two images differ, as failures.
void ReportDifferences(const QImage& shown, const QImage& fresh) {
    // Differing sizes stop the function here, because the loops use the first image's size for
    // reading both. At most five pixels are reported, so a wholly different image does not flood
    // the output.
    ASSERT_EQ(shown.size(), fresh.size());
    int diffs = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != fresh.pixel(x, y) && diffs++ < 5) {
                ADD_FAILURE() << "differs at " << x << "," << y << ": shown " << std::hex << shown.pixel(x, y)
                              << ", fresh " << fresh.pixel(x, y);
            }
        }
    }
}

// One user action that scrolls (or moves the current cell and scrolls).
enum class EScrollStep {
    DownKey,
    TopUpKey, // Up from the first scrolled row in sight
    ShiftDownKey,
    PageDownKey,
    PageUpKey,
    WheelDown,
    WheelUp,
    BarLineDown,
    BarLineUp,
    BarLineRight,
    BarLineLeft,
    TwoDownKeysBeforeAPaint,
};

// Performs one step through the same input a user would give: keys go to the grid, wheel events to
// its viewport and arrow clicks to the scroll bars. It runs no event loop itself, so painting is
// left to the grab that follows.
void TakeStep(CGridWnd& grid, EScrollStep step) {
    auto wheel = [&grid](int delta) {
        const QPointF at(100, 100);
        QWheelEvent event(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, /*inverted=*/false);
        QApplication::sendEvent(grid.viewport(), &event);
    };
    switch (step) {
    case EScrollStep::DownKey:
        QTest::keyClick(&grid, Qt::Key_Down);
        break;
    case EScrollStep::TopUpKey:
        // The top row is counted from the end of the frozen rows: with 2 frozen rows and top row
        // 20, the first scrolled row in sight is 22. The cell is placed there without scrolling,
        // so that the Up key has to scroll.
        grid.SetCurrentCell(grid.GetFrozenRows() + grid.GetTopRow(), grid.GetCurrent().column,
                            /*ensure_visible=*/false);
        QTest::keyClick(&grid, Qt::Key_Up);
        break;
    case EScrollStep::ShiftDownKey:
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
        break;
    case EScrollStep::PageDownKey:
        QTest::keyClick(&grid, Qt::Key_PageDown);
        break;
    case EScrollStep::PageUpKey:
        QTest::keyClick(&grid, Qt::Key_PageUp);
        break;
    case EScrollStep::WheelDown:
        wheel(-120);
        break;
    case EScrollStep::WheelUp:
        wheel(120);
        break;
    case EScrollStep::BarLineDown:
        // Triggers the bar's single-step action, as a click on its arrow does, instead of setting
        // a position directly.
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case EScrollStep::BarLineUp:
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case EScrollStep::BarLineRight:
        grid.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case EScrollStep::BarLineLeft:
        grid.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case EScrollStep::TwoDownKeysBeforeAPaint:
        // Both scrolls are requested before the grab runs events, so the second must build on
        // pixels that the first has not finished painting.
        QTest::keyClick(&grid, Qt::Key_Down);
        QTest::keyClick(&grid, Qt::Key_Down);
        break;
    }
}

// After every scroll the window shows exactly what a fresh paint of the grid
// at its new position draws: moved pixels, the uncovered strip, the frozen
// rows and columns, both headers, the current cell and the selection.
TEST(GridScrollPaintTest, ScrolledViewMatchesAFreshPaintAtTheSamePosition) {
    using S = EScrollStep;
    struct Case {
        const char* name;
        int frozen_rows;
        int frozen_columns;
        DWORD extra_style;
        bool selected_block; // a block selected around the current cell first
        std::vector<int> hidden_rows;
        std::vector<S> steps;
    };
    // These marks depend on the current cell. When a key moves it, the old row and headers have to
    // be repainted along with the strip that the scroll uncovers.
    const DWORD marks = kGridOutlineCurrentRow | kGridColorCurrentRow | kGridActiveHeaders | kGridHasFocus;
    const std::vector<Case> cases = {
        {"keys down and up", 0, 0, 0, false, {}, {S::TwoDownKeysBeforeAPaint, S::DownKey, S::TopUpKey}},
        {"keys with frozen rows and columns",
         2,
         1,
         0,
         false,
         {},
         {S::DownKey, S::BarLineRight, S::DownKey, S::TopUpKey}},
        {"current-row marks and active headers",
         1,
         1,
         marks,
         false,
         {},
         {S::DownKey, S::DownKey, S::BarLineRight, S::TopUpKey}},
        {"selection grown by Shift+Down",
         0,
         1,
         0,
         false,
         {},
         {S::ShiftDownKey, S::ShiftDownKey, S::WheelDown, S::TopUpKey}},
        {"page down and up", 1, 0, marks, false, {}, {S::PageDownKey, S::PageDownKey, S::PageUpKey}},
        {"wheel", 2, 2, 0, false, {}, {S::WheelDown, S::WheelDown, S::WheelUp}},
        {"scroll bar arrows over a selected block",
         1,
         1,
         kGridWideOutline,
         true,
         {},
         {S::BarLineDown, S::BarLineRight, S::BarLineUp, S::BarLineLeft}},
        {"rows the source hides",
         0,
         0,
         kGridVariableRows,
         false,
         {23, 24, 25},
         {S::DownKey, S::DownKey, S::WheelDown, S::TopUpKey, S::BarLineUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTestTable table(300, 9);
        // The hidden rows are in place before the table is attached, so the grid needs no later
        // synchronisation.
        table.hidden_rows.insert(c.hidden_rows.begin(), c.hidden_rows.end());
        CGridWnd grid;
        grid.resize(520, 310);
        grid.SetDataSource(&table, true);
        for (int column = 0; column < grid.GetVisibleColumnCount(); ++column) {
            // Widths run from 90 to 146 and add up to 1062 pixels, which leaves room for
            // horizontal scrolling in a grid 520 wide. As they all differ, pixels moved by a wrong
            // distance do not happen to line up.
            grid.SetColumnWidth(column, 90 + 7 * column);
        }
        grid.SetStyleFlags(c.extra_style, true);
        grid.SetFrozenRows(c.frozen_rows);
        grid.SetFrozenColumns(c.frozen_columns);
        grid.show();
        QApplication::processEvents();
        // The current cell on the last whole row in sight, so that Down
        // scrolls; a block selected around it where the case starts with one.
        grid.SetTopRow(20);
        // At least 2, so the cell is in a scrolling column when up to two are frozen, and the
        // selection from column - 1 to column + 1 stays within the table.
        const int column = std::max(2, grid.GetFrozenColumns());
        int last_whole = grid.GetFrozenRows() + grid.GetTopRow();
        for (int row = last_whole; row < grid.GetRowCount(); ++row) {
            const RECT cell = grid.GetCellRect(row, column);
            // A cell out of sight is recognised by a top and bottom of 0. One that crosses the
            // lower edge also ends the search: in a viewport 290 high, a cell from 280 to 300
            // stops it and the row before is kept.
            if ((cell.top == 0 && cell.bottom == 0) || cell.bottom > grid.viewport()->height()) {
                break; // out of sight, or not whole
            }
            if (cell.bottom > cell.top) {
                last_whole = row; // rows the source hides take no space
            }
        }
        grid.SetCurrentCell(last_whole, column, /*ensure_visible=*/false);
        if (c.selected_block) {
            // Starts three rows above the current cell and ends two below it, beyond the last
            // whole row. The outline thus runs through the edge of the view, where moved and newly
            // painted pixels meet.
            grid.SetSelection(column - 1, last_whole - 3, column + 1, last_whole + 2);
        }
        // Paints the starting position, so the first step has finished pixels to move.
        QApplication::processEvents();
        for (size_t index = 0; index < c.steps.size(); ++index) {
            SCOPED_TRACE(::testing::Message() << "step " << index);
            const int top = grid.GetTopRow();
            const int offset = grid.GetHorizontalOffset();
            TakeStep(grid, c.steps[index]);
            // A step that moved nothing would pass the comparison without testing it, so the
            // scroll itself is checked first.
            EXPECT_TRUE(grid.GetTopRow() != top || grid.GetHorizontalOffset() != offset) << "the step scrolled";
            // The window is read before the fresh image is drawn. The grab below makes the
            // viewport paint itself again into a separate image, which gives the reference for the
            // same position.
            const QImage shown = ShownViewport(grid);
            const QImage fresh = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(shown == fresh);
            if (shown != fresh) {
                ReportDifferences(shown, fresh);
            }
        }
    }
}

} // namespace
