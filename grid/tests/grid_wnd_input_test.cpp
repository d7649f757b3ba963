// Keyboard, mouse, notifications, column sizing and column dragging.

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "grid/tests/grid_wnd_test_support.h"

namespace {

// Sends synthetic key, mouse and wheel events to a CGridWnd and checks what changes in the current
// cell, the selection, the column layout, the table's contents and the recorded notifications. The
// GridInputTest cases share one shown and focused grid over a table of 20 rows and 6 columns,
// while the dialog, merged-block and clipboard cases build their own. A typical case sets a
// starting cell or attaches a KEventRecorder, sends the input, then reads the state back through
// the grid, the table or the recorder. Mouse positions are derived from the grid's own rectangles,
// in viewport coordinates, so they do not depend on font or header sizes.
struct GridInputTest : ::testing::Test {
    GridInputTest() : table(20, 6) {
    }
    // Pending show, layout and focus events are run before the test body starts, so the rectangles
    // a test reads belong to a grid that is already laid out.
    void SetUp() override {
        grid.resize(500, 300);
        grid.SetDataSource(&table, true);
        grid.show();
        grid.setFocus();
        QApplication::processEvents();
    }
    // Takes x from the column's cell in row 0 and y from the title row. With a cell from 40 to 100
    // and a title row 20 high, the point is (70, 10). The position is computed anew on each call,
    // so after columns move it refers to whatever column now stands at that index.
    QPoint TitlePoint(int column) {
        const RECT cell = grid.GetCellRect(0, column);
        return QPoint((cell.left + cell.right) / 2, grid.GetTitleRowHeight() / 2);
    }
    // The grid is handed this table's address. Members are destroyed in reverse order, so
    // declaring the table first keeps it alive until the grid is gone.
    KTestTable table;
    CGridWnd grid;
};

// The table is filled and has 20 rows and 6 columns, so the far corner is column 5, row 19.
// Because the cases form one chain, inserting or reordering a case changes the starting cell of
// those after it.
TEST_F(GridInputTest, KeysMoveTheCurrentCell) {
    struct KeyCase {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int column;
        // A negative row means the exact target is not fixed: a page depends on how many rows fit
        // the viewport. For such a case the test just requires that the cell has left row 19
        // upwards.
        int row;
    };
    // Each row starts where the previous one ended.
    const KeyCase cases[] = {
        {"down", Qt::Key_Down, Qt::NoModifier, 0, 1},
        {"right", Qt::Key_Right, Qt::NoModifier, 1, 1},
        {"end", Qt::Key_End, Qt::NoModifier, 5, 1},
        {"right_at_edge_stays", Qt::Key_Right, Qt::NoModifier, 5, 1},
        {"home", Qt::Key_Home, Qt::NoModifier, 0, 1},
        {"ctrl_end", Qt::Key_End, Qt::ControlModifier, 5, 19},
        {"down_at_last_row_stays", Qt::Key_Down, Qt::NoModifier, 5, 19},
        {"ctrl_home", Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {"up_at_first_row_stays", Qt::Key_Up, Qt::NoModifier, 0, 0},
        {"tab", Qt::Key_Tab, Qt::NoModifier, 1, 0},
        {"shift_tab", Qt::Key_Backtab, Qt::ShiftModifier, 0, 0},
        {"enter", Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"ctrl_down_to_end_of_run", Qt::Key_Down, Qt::ControlModifier, 0, 19},
        {"page_up_from_last_page", Qt::Key_PageUp, Qt::NoModifier, 0, -1},
    };
    grid.SetCurrentCell(0, 0, true);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(&grid, c.key, c.modifiers);
        if (c.row >= 0) {
            // SGridCell holds the column first, while SetCurrentCell, GetCellRect and the table's
            // maps take the row first.
            EXPECT_EQ(grid.GetCurrent(), (SGridCell{c.column, c.row}));
        } else {
            EXPECT_LT(grid.GetCurrent().row, 19);
        }
    }
}

TEST_F(GridInputTest, CtrlDownStopsAtTheLastFilledCellOfARun) {
    // Emptying row 4 of column 0 splits the column into two filled runs, rows 0 to 3 and rows 5 to
    // 19. The first Ctrl+Down therefore ends on row 3.
    table.texts[{4, 0}] = u"";
    grid.SetCurrentCell(0, 0, true);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(grid.GetCurrent().row, 3);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(grid.GetCurrent().row, 5); // from a filled cell over an empty one: the next filled cell
}

// The current cell is the fixed corner and the keys move the opposite one. From column 1, row 2,
// one step right and two down put that corner at column 2, row 4, which gives the rectangle
// checked below.
TEST_F(GridInputTest, ShiftArrowsExtendTheSelectionAndKeepTheCurrentCell) {
    grid.SetCurrentCell(2, 1, true);
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{1, 2}));
    const SCellRect selection = grid.GetSelectionRect();
    EXPECT_EQ(selection.left, 1);
    EXPECT_EQ(selection.right, 2);
    EXPECT_EQ(selection.top, 2);
    EXPECT_EQ(selection.bottom, 4);
    // A plain move clears it.
    QTest::keyClick(&grid, Qt::Key_Left);
    // A left edge of -1 is how an empty selection reads.
    EXPECT_EQ(grid.GetSelectionRect().left, -1);
}

TEST_F(GridInputTest, MovesSkipRowsTheSourceHides) {
    // The hidden rows are put into the table directly, after the grid was attached to it, so the
    // grid is synchronised before the keys are sent. Down from row 0 then passes rows 1 and 2 and
    // lands on 3, and Up takes the same way back.
    grid.SetStyleFlags(kGridVariableRows, true);
    table.hidden_rows = {1, 2};
    grid.SyncWithData(kSyncUpdateScrollBars);
    grid.SetCurrentCell(0, 0, true);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetCurrent().row, 3);
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.GetCurrent().row, 0);
}

TEST_F(GridInputTest, ClickSelectsACellAndNotifiesTheOwner) {
    // The recorder is created before the click because it can hold just the events that arrive
    // while it exists.
    KEventRecorder recorder(grid);
    const RECT cell = grid.GetCellRect(3, 2);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, Center(cell));
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{2, 3}));
    const KGuiEvent* moved = recorder.Last(kGridEventCurrentCell);
    // Last gives a pointer that is null when no such event came. The assertion ends the test
    // before the fields below are read through it.
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Row(), 3);
    EXPECT_EQ(moved->Column(), 2);
    // The visible and the data column agree here because no column has been moved or hidden yet.
    EXPECT_EQ(moved->DataColumn(), 2);
    EXPECT_EQ(moved->sender, &grid);

    // Shift+click selects from the current cell; a click on one cell leaves none.
    const RECT far = grid.GetCellRect(5, 4);
    // The anchor is the current cell, column 2 of row 3. The clicked cell, column 4 of row 5,
    // becomes the opposite corner.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, Center(far));
    EXPECT_EQ(grid.GetSelectionRect().right, 4);
    EXPECT_EQ(grid.GetSelectionRect().bottom, 5);
    EXPECT_GE(recorder.Count(kGridEventSelection), 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, Center(far));
    EXPECT_EQ(grid.GetSelectionRect().left, -1);
}

TEST_F(GridInputTest, HeaderClicksNotifyTheOwnerWithTheirCodes) {
    KEventRecorder recorder(grid);
    const RECT row_cell = grid.GetCellRect(4, 0);
    // The x lies in the middle of the row header and the y in the middle of row 4. The click
    // selects the whole row, up to the last visible column, and the event carries -1 as its column
    // because no cell was hit.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(grid.GetRowHeaderWidth() / 2, Center(row_cell).y()));
    const KGuiEvent* row_click = recorder.Last(kGridEventRowHeaderClick);
    ASSERT_NE(row_click, nullptr);
    EXPECT_EQ(row_click->Row(), 4);
    EXPECT_EQ(row_click->Column(), -1);
    EXPECT_EQ(grid.GetSelectionRect().top, 4);
    EXPECT_EQ(grid.GetSelectionRect().right, grid.GetVisibleColumnCount() - 1);

    // A double click on a title sorts by that column, and Ctrl reaches the table as the add-key
    // flag. The event has row -1, the counterpart of column -1 for a row header. The current cell
    // ends up in the sorted column at row 0.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, TitlePoint(3));
    EXPECT_EQ(table.sorted_column, 3);
    EXPECT_TRUE(table.sorted_add_key);
    const KGuiEvent* sorted = recorder.Last(kGridEventSorted);
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(sorted->Column(), 3);
    EXPECT_EQ(sorted->Row(), -1);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{3, 0}));

    // The press alone must raise the context menu event, since no release is sent.
    QTest::mousePress(grid.viewport(), Qt::RightButton, Qt::NoModifier, Center(grid.GetCellRect(6, 1)));
    const KGuiEvent* menu = recorder.Last(kGridEventContextMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Row(), 6);
    EXPECT_EQ(menu->Column(), 1);
}

TEST_F(GridInputTest, TypingOffersTheCharacterToListenersFirst) {
    KEventRecorder recorder(grid);
    // The recorder answers this event code as handled, which decides what the grid does with the
    // text after offering it.
    recorder.handle_code = kGridEventCellKey;
    // The table serves as data source and edit handler at once, so what the grid stores can be
    // read back from the same object.
    grid.SetEditHandler(&table);
    grid.SetCurrentCell(1, 1, true);
    QTest::keyClick(&grid, Qt::Key_X);
    const KGuiEvent* key = recorder.Last(kGridEventCellKey);
    ASSERT_NE(key, nullptr);
    // Qt::Key_X without Shift arrives as the text x, so the event carries the lower-case letter.
    EXPECT_EQ(key->value, u'x');
    ASSERT_NE(key->source, nullptr);
    EXPECT_EQ(table.stored_count, 1); // handled: the offered text is stored
}

TEST_F(GridInputTest, DeleteEmptiesAnEditableCellOnly) {
    grid.SetEditHandler(&table);
    // Both cells get the same key. The writable one ends up empty, while the read-only one must
    // keep the text the table gave it.
    table.read_only.insert({2, 2});
    grid.SetCurrentCell(1, 1, true);
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(table.Text(1, 1), CString(u""));
    grid.SetCurrentCell(2, 2, true);
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(table.Text(2, 2), CString(u"r2c2"));
}

TEST_F(GridInputTest, CheckBoxCellTogglesWithoutAnEditor) {
    grid.SetEditHandler(&table);
    SCellFormat check;
    // The kind of editor is kept inside the format's flags, shifted up to its own bits.
    check.flags = static_cast<DWORD>(ECellEditor::CheckBox) << kCellEditorShift;
    struct Case {
        const char16_t* before;
        const char16_t* after;
    };
    // The replacement stays in the notation it found: digits swap with digits, words with words.
    // Case is ignored on reading, so "False" is recognised, but the answer is written in lower
    // case. A text that is neither, such as "yes", is left alone.
    const Case cases[] = {{u"False", u"true"}, {u"0", u"1"}, {u"1", u"0"}, {u"true", u"false"}, {u"yes", u"yes"}};
    for (const Case& c : cases) {
        table.formats[{0, 0}] = check;
        table.texts[{0, 0}] = c.before;
        grid.SetCurrentCell(0, 0, true);
        // Starting an edit is itself the toggle for such a cell: the new text is in the table as
        // soon as the call returns.
        grid.BeginCellEdit();
        EXPECT_EQ(table.Text(0, 0), CString(c.after));
    }
}

TEST_F(GridInputTest, DraggingATitleBorderResizesAndDoubleClickFits) {
    KEventRecorder recorder(grid);
    const int before = grid.GetColumnWidth(1);
    const int border_x = grid.GetCellRect(0, 2).left; // between columns 1 and 2
    const int y = grid.GetTitleRowHeight() / 2;
    // The width must follow the distance travelled from the press: moves to +15 and +30 and a
    // release at +30 add 30 pixels, not 45.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border_x, y));
    QTest::mouseMove(grid.viewport(), QPoint(border_x + 15, y));
    QTest::mouseMove(grid.viewport(), QPoint(border_x + 30, y));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border_x + 30, y));
    EXPECT_EQ(grid.GetColumnWidth(1), before + 30);
    const KGuiEvent* sizing = recorder.Last(kGridEventColumnSizing);
    ASSERT_NE(sizing, nullptr);
    // The sizing event uses its fields differently from cell events: Column() carries the new
    // width and Row() the index of the column being sized.
    EXPECT_EQ(sizing->Column(), before + 30);
    EXPECT_EQ(sizing->Row(), 1);

    // At 12 pixels the column is narrower than its contents, so fitting has to widen it. The
    // result is compared with the grid's own measurement, which keeps the test independent of the
    // font.
    grid.SetColumnWidth(3, 12);
    const int narrow_border = grid.GetCellRect(0, 3).right;
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(narrow_border, y));
    EXPECT_EQ(grid.GetColumnWidth(3), grid.MeasureColumnWidth(3, false));
    EXPECT_GT(grid.GetColumnWidth(3), 12);
}

TEST_F(GridInputTest, DraggingTheBorderRightOfAHiddenColumnWidensIt) {
    grid.SetColumnWidth(2, 0);
    const int border_x = grid.GetCellRect(0, 3).left; // borders 2 and 3 coincide
    const int y = grid.GetTitleRowHeight() / 2;
    const int width_one = grid.GetColumnWidth(1);
    // With column 2 at width 0, its left and right borders lie at the same x. Pressing 3 pixels to
    // the right of that point must pick the hidden column rather than column 1.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border_x + 3, y));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border_x + 40, y));
    // The release at border_x + 40 gives 40, not 37, so the 3 pixels between the border and the
    // press do not count. No move is sent, which means the release has to apply the final width by
    // itself.
    EXPECT_EQ(grid.GetColumnWidth(2), 40); // measured from the hidden column's left edge
    EXPECT_EQ(grid.GetColumnWidth(1), width_one);
}

TEST_F(GridInputTest, DraggingATitleReordersOrHidesTheColumn) {
    KEventRecorder recorder(grid);
    const int y = grid.GetTitleRowHeight() / 2;
    // Column 0 dropped on the border before column 3.
    const QPoint start = TitlePoint(0);
    // Two pixels inside column 3 is nearest to its left border, so the column goes in front of it:
    // 0 leaves its place, 1 and 2 shift left, and 0 lands at index 2.
    const QPoint drop(grid.GetCellRect(0, 3).left + 2, y);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(grid.viewport(), start + QPoint(20, 0));
    QTest::mouseMove(grid.viewport(), drop);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, drop);
    std::vector<int> order;
    for (const SGridColumn& column : grid.GetColumns()) {
        order.push_back(column.data_column);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 3, 4, 5}));
    EXPECT_EQ(recorder.Count(kGridEventColumnMoved), 1);

    // Dropped on its own border: nothing moves, but the owner still hears of it.
    const QPoint own = TitlePoint(1);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, own);
    QTest::mouseMove(grid.viewport(), own + QPoint(0, 8));
    const QPoint own_border(grid.GetCellRect(0, 1).left + 1, y);
    QTest::mouseMove(grid.viewport(), own_border);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, own_border);
    // After the first drag the order is 1, 2, 0, 3, 4, 5, so visible column 1 shows data column 2.
    // The recorder's count runs on through all three drags.
    EXPECT_EQ(grid.GetDataColumn(1), 2);
    EXPECT_EQ(recorder.Count(kGridEventColumnMoved), 2);

    // Dragged far outside the grid: the column is hidden, the source keeps it.
    const QPoint gone = TitlePoint(0);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, gone);
    QTest::mouseMove(grid.viewport(), gone + QPoint(0, 20));
    QTest::mouseMove(grid.viewport(), QPoint(-3000, -3000));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(-3000, -3000));
    EXPECT_EQ(grid.GetVisibleColumnCount(), 5);
    EXPECT_EQ(table.GetColumnCount(), 6);
    EXPECT_EQ(recorder.Count(kGridEventColumnMoved), 3);
}

TEST_F(GridInputTest, WheelScrollsByRowsAndNotifies) {
    KEventRecorder recorder(grid);
    // The angle delta of -120 is one notch of an ordinary wheel turned towards the user. The pixel
    // delta is left null, so the angle is the sole measure of the movement.
    QWheelEvent wheel(QPointF(50, 50), grid.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &wheel);
    EXPECT_EQ(grid.GetTopRow(), 1);
    const KGuiEvent* scrolled = recorder.Last(kGridEventScrollVert);
    ASSERT_NE(scrolled, nullptr);
    // The scroll event carries the new top row in Row().
    EXPECT_EQ(scrolled->Row(), 1);
}

TEST_F(GridInputTest, EnterOnTheLastRowAsksTheOwnerAndTabMovesDownWithItsStyle) {
    KEventRecorder recorder(grid);
    // With this style Tab goes down instead of right, from row 18 to row 19 in column 2. That puts
    // the current cell on the last row, where Enter has no row to move to and raises the at-end
    // event with the cell and key 13.
    grid.SetStyleFlags(kGridTabMovesDown, true);
    grid.SetCurrentCell(18, 2, true);
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{2, 19}));
    QTest::keyClick(&grid, Qt::Key_Return);
    const KGuiEvent* at_end = recorder.Last(kGridEventEnterAtEnd);
    ASSERT_NE(at_end, nullptr);
    EXPECT_EQ(at_end->Row(), 19);
    EXPECT_EQ(at_end->Column(), 2);
    EXPECT_EQ(at_end->value, 13);
    // Enter is offered to the listeners first (code 14, key 13).
    const KGuiEvent* offered = recorder.Last(kGridEventCellKey);
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->value, 13);
}

TEST(GridDialogTest, TakesThePlaceholdersPlaceAndTabLeavesAtTheLastCell) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* placeholder = new QWidget();
    // CreateInDialog receives nothing but the dialog, so it must find the placeholder inside it. A
    // dialog without one, like bare below, makes it return false.
    placeholder->setObjectName(QStringLiteral("1081"));
    layout->addWidget(placeholder);
    auto* after = new QLineEdit();
    layout->addWidget(after);
    // The grid becomes a child of the dialog although it lives on the stack. Declared later, it is
    // destroyed first and leaves its parent; otherwise the dialog would try to delete it.
    CGridWnd grid;
    ASSERT_TRUE(grid.CreateInDialog(&dialog));
    EXPECT_EQ(grid.parentWidget(), &dialog);
    EXPECT_EQ(layout->indexOf(&grid), 0);
    // One widget with this name remains after the exchange, so a lookup by name stays unambiguous.
    EXPECT_EQ(dialog.findChildren<QWidget*>(QStringLiteral("1081")).size(), 1);
    QDialog bare;
    CGridWnd unplaced;
    EXPECT_FALSE(unplaced.CreateInDialog(&bare));

    KTestTable table(2, 2);
    grid.SetDataSource(&table, true);
    dialog.show();
    grid.setFocus();
    QApplication::processEvents();
    KEventRecorder recorder(grid);
    // Row 1, column 0 is one step before the last cell of the 2 by 2 table. The first Tab reaches
    // that cell, and the second has nowhere to go in the grid and passes the focus to the line
    // edit.
    grid.SetCurrentCell(1, 0, true);
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{1, 1}));
    QTest::keyClick(&grid, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(recorder.Count(kGridEventFocusLost), 1);
}

} // namespace

namespace {

// Rows 1-2 of columns 1-2 form one merged block.
class KMergedTable : public KTestTable {
public:
    KMergedTable() : KTestTable(6, 4) {
    }
    // A query for any of the block's four cells returns the whole block, not a part relative to
    // the cell asked for. Elsewhere the range is reset as well, so a caller's previous contents do
    // not survive a false result.
    bool GetMergedRange(int row, int column, SCellRect& range) const override {
        if (row >= 1 && row <= 2 && column >= 1 && column <= 2) {
            range = SCellRect{1, 1, 2, 2};
            return true;
        }
        range = SCellRect{};
        return false;
    }
};

TEST(GridMergedTest, SelectionAndMovesRespectMergedBlocks) {
    KMergedTable table;
    CGridWnd grid;
    grid.resize(400, 200);
    grid.SetDataSource(&table, true);
    grid.show();
    QApplication::processEvents();
    grid.SetCurrentCell(0, 0, false);
    // The requested rectangle cuts through the block, so the selection has to grow until the block
    // is wholly inside: right and bottom go from 1 to 2.
    grid.SetSelection(0, 0, 1, 1);
    const SCellRect grown = grid.GetSelectionRect();
    EXPECT_EQ(grown.right, 2);
    EXPECT_EQ(grown.bottom, 2);
    // A merged cell is one rectangle; the current cell is its top-left.
    const RECT block = grid.GetCellRect(2, 2);
    EXPECT_EQ(block.left, grid.GetCellRect(0, 1).left);
    EXPECT_EQ(block.bottom - block.top, 2 * grid.GetDefaultRowHeight());
    // Column 2 is the block's second column. Entering from above puts the current cell on the
    // block's first column, yet the grid has to remember column 2 for the next Down.
    grid.SetCurrentCell(0, 2, false);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{1, 1}));
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{2, 3})); // out of the block, back in the column it began in
}

TEST(GridColumnNamesTest, CopiesSelectedTitlesWithTypes) {
    class KTypedTable : public KTestTable {
    public:
        KTypedTable() : KTestTable(3, 3) {
        }
        // Just the type-name kind yields INT, so that word can reach the clipboard solely when
        // types are asked for.
        const char16_t* GetHeaderText(int kind, int row, int column, SCellFormat& format) override {
            (void)row;
            (void)column;
            (void)format;
            return kind == kHeaderTypeName ? u"INT" : u"";
        }
    } table;
    CGridWnd grid;
    grid.resize(400, 200);
    grid.SetDataSource(&table, true);
    grid.SetCurrentCell(0, 0, false);
    // Columns 0 and 1 are selected, so the third column's title must not appear in the copied
    // text.
    grid.SetSelection(0, 0, 1, 1);
    grid.GetSelectedColumnNames(0, false);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Col0, Col1"));
    grid.GetSelectedColumnNames(0, true);
    // With types, each title is followed by a space, the type and a line break. The comma
    // separator comes after that break, so the second entry begins with it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Col0 INT\n, Col1 INT\n"));
}

} // namespace
