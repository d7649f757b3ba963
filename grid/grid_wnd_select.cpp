// Current cell, selection, keyboard and mouse of the grid window.
//
// The selection is a list of rectangles in visible columns; the first entry
// {-1,...} means none, and the mouse and keyboard always change the last
// entry. Every move goes through MoveCurrentCell. Keys an in-place editor
// passes on take the same road as the grid's own (HandleKey with
// from_editor).

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

#include "foundation/gui/intelli_popups.h"
#include "grid/grid_wnd.h"
#include "grid/grid_wnd_internal.h"
#include "grid/wait_cursor.h"
#include "platform/gui/key_map.h"

// ---- Selection -------------------------------------------------------------------

int CGridWnd::GetSelectionCount() const {
    // The placeholder counts as an entry, so the count is 1 after ClearSelection. To tell whether
    // anything is selected, look at left of entry 0, not at the count.
    return m_selection.GetCount();
}

// An index out of range gives a default SCellRect, the same value the list uses for no selection,
// so a caller needs one test, left < 0, for both cases.
SCellRect CGridWnd::GetSelection(int index) const {
    if (index < 0 || index >= m_selection.GetCount()) {
        return SCellRect{};
    }
    return m_selection[index];
}

// Rectangles include all four of their edges: with left 1, top 2, right 3, bottom 4, the cell at
// row 4, column 3 is selected. The left >= 0 test keeps the placeholder from matching.
bool CGridWnd::IsCellSelected(int row, int visible_column) const {
    for (const SCellRect& rect : m_selection) {
        if (rect.left >= 0 && visible_column >= rect.left && visible_column <= rect.right && row >= rect.top &&
            row <= rect.bottom) {
            return true;
        }
    }
    return false;
}

// Widens a rectangle until it cuts through no merged block found on its edges. The rectangle is in
// visible columns, the ranges from the source are in data columns, so each range is mapped back
// column by column. Example: for row 5, columns 1 to 2, with a block in column 2 over rows 4 to 6,
// the first round gives rows 4 to 6 and a second round checks the new edges.
SCellRect CGridWnd::GrowOverMergedBlocks(SCellRect rect) const {
    if (m_source == nullptr || rect.left < 0) {
        return rect;
    }
    // Grow until no merged block that meets an edge sticks out; each round
    // asks only the cells along the edges.
    for (bool grew = true; grew;) {
        grew = false;
        auto take = [&](int row, int column) {
            SCellRect merged;
            if (column < 0 || column >= GetVisibleColumnCount() ||
                !m_source->GetMergedRange(row, m_columns[column].data_column, merged) || merged.left < 0) {
                return;
            }
            // Columns that are neighbours in the data may stand apart on the screen. Taking the
            // smallest and largest visible position keeps the result one rectangle, which then
            // also covers the columns shown between them.
            for (int visible = 0; visible < GetVisibleColumnCount(); ++visible) {
                const int data = m_columns[visible].data_column;
                if (data >= merged.left && data <= merged.right) {
                    if (visible < rect.left || visible > rect.right) {
                        rect.left = std::min(rect.left, visible);
                        rect.right = std::max(rect.right, visible);
                        grew = true;
                    }
                }
            }
            if (merged.top < rect.top || merged.bottom > rect.bottom) {
                rect.top = std::max(0, std::min(rect.top, merged.top));
                rect.bottom = std::min(m_row_count - 1, std::max(rect.bottom, merged.bottom));
                grew = true;
            }
        };
        // Both edge walks stop at the first growth, because the edges they were walking are out of
        // date by then. The outer loop starts again with the new ones.
        for (int column = rect.left; column <= rect.right && !grew; ++column) {
            take(rect.top, column);
            take(rect.bottom, column);
        }
        // The limit of 4096 rows bounds the calls to the source when the selection is very tall,
        // as after SelectAll. Blocks that touch a side edge further down are not looked up by this
        // walk.
        for (int row = rect.top; row <= rect.bottom && !grew && row - rect.top < 4096; ++row) {
            take(row, rect.left);
            take(row, rect.right);
        }
    }
    return rect;
}

// Replaces the last entry of the list; earlier entries stay as they are. The corners may come in
// any order: (3, 5, 1, 2) becomes left 1, top 2, right 3, bottom 5. The drag code relies on this
// and passes the fixed corner first.
void CGridWnd::SetSelection(int left, int top, int right, int bottom) {
    SCellRect rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    // The test is on the argument as passed: a left of exactly -1 asks for no selection, whatever
    // the other three hold.
    if (left == -1) {
        rect = SCellRect{};
    } else {
        rect = GrowOverMergedBlocks(rect);
        // A single cell is not kept as a selection, since the current cell already stands for it.
        // With row selection the rectangle must stay, because in a table of one column a whole row
        // is one cell.
        if (!HasStyle(kGridRowSelect) && rect.left == rect.right && rect.top == rect.bottom) {
            rect = SCellRect{};
        }
    }
    SCellRect& last = m_selection[m_selection.GetCount() - 1];
    if (last.left != rect.left || last.top != rect.top || last.right != rect.right || last.bottom != rect.bottom) {
        // InvalidateMarks runs once while the list still holds the old rectangle and once with the
        // new one, so that both places are repainted. Moving either call past the assignment would
        // lose one of them.
        InvalidateMarks();
        last = rect;
        InvalidateMarks();
    }
    // The event goes out even when the rectangle is unchanged, so callers that run on each mouse
    // move first check that the cell under the pointer is a new one.
    FireEvent(kGridEventSelection);
}

// Brings the list back to its single placeholder. Unlike SetSelection it fires no event.
void CGridWnd::ClearSelection() {
    const bool had = m_selection.GetCount() > 1 || m_selection[0].left >= 0;
    if (had) {
        InvalidateMarks();
    }
    // The list must not stay empty: other methods read entry 0 and entry count - 1 without a test,
    // so the placeholder goes in straight after the removal.
    m_selection.RemoveAll();
    m_selection.Add(SCellRect{});
    if (had) {
        InvalidateMarks();
    }
}

// On a grid without rows or columns this just clears the list and fires nothing. Otherwise
// SetSelection does the work, so a grid of one cell ends with no selection unless rows are
// selected whole.
void CGridWnd::SelectAll() {
    m_selection.RemoveAll();
    m_selection.Add(SCellRect{});
    if (m_row_count > 0 && !m_columns.empty()) {
        SetSelection(0, 0, GetVisibleColumnCount() - 1, m_row_count - 1);
    }
}

// This is the oldest entry, not the one being changed. After several Ctrl clicks it differs from
// the rectangle that mouse and keyboard work on.
SCellRect CGridWnd::GetSelectionRect() const {
    return m_selection[0];
}

// x holds the column and y the row, the reverse of the row, column order in which MoveCurrentCell
// takes them.
POINT CGridWnd::GetCurrentCell() const {
    return POINT{m_current.column, m_current.row};
}

// Gives -1 for a position outside the visible columns, which lets the event code pass
// m_current.column on without checking first that there is a current cell.
int CGridWnd::GetDataColumn(int visible_column) const {
    if (visible_column < 0 || visible_column >= GetVisibleColumnCount()) {
        return -1;
    }
    return m_columns[visible_column].data_column;
}

// ---- Current cell and scrolling ----------------------------------------------------

void CGridWnd::MoveCurrentCell(int row, int visible_column, ECellNotify notify, EPreferredCell preferred) {
    // A position outside the grid is ignored as a whole: current cell, selection and events stay
    // untouched. Callers lean on this, for example a click on a row header asks for column 0 even
    // when there are no columns.
    if (row < 0 || row >= m_row_count || visible_column < 0 || visible_column >= GetVisibleColumnCount()) {
        return;
    }
    InvalidateMarks();
    const SGridCell requested{visible_column, row};
    SGridCell cell = requested;
    SCellRect merged;
    // Inside a merged block the current cell becomes the block's top left cell. If the block's
    // first data column is not among the visible ones, the loop finds nothing and the requested
    // column stays.
    if (m_source != nullptr && m_source->GetMergedRange(row, m_columns[visible_column].data_column, merged) &&
        merged.left >= 0) {
        cell.row = std::max(0, merged.top);
        for (int column = 0; column < GetVisibleColumnCount(); ++column) {
            if (m_columns[column].data_column == merged.left) {
                cell.column = column;
                break;
            }
        }
    }
    m_current = cell;
    // The preferred cell remembers where the user was heading. Example: Down in column 3 meets a
    // block over columns 1 to 3. The cell lands in column 1, but with Requested the preferred
    // column stays 3, and the next Down leaves the block in column 3 again.
    m_preferred = preferred == EPreferredCell::Landed ? cell : requested;
    m_anchor = m_end = cell;
    // A plain move drops a lone selection. With several entries they are kept, and that is why a
    // Ctrl click adds its new entry before it calls this method.
    if (m_selection.GetCount() == 1) {
        m_selection[0] = SCellRect{};
    }
    // With row selection the selected row follows the current cell. It is written straight into
    // the list, so this path fires no selection event and does not widen the row over merged
    // blocks.
    if (HasStyle(kGridRowSelect)) {
        m_selection[m_selection.GetCount() - 1] = SCellRect{0, cell.row, GetVisibleColumnCount() - 1, cell.row};
    }
    InvalidateMarks();
    if (notify == ECellNotify::Notify) {
        // Listeners get the cell landed on, which in a merged block can differ from the one asked
        // for.
        FireEvent(kGridEventCurrentCell, cell.row, cell.column, m_columns[cell.column].data_column);
    }
}

// Moves without an event. If the position is invalid the move is ignored, and ensure_visible then
// brings the old current cell into view.
void CGridWnd::SetCurrentCell(int row, int visible_column, bool ensure_visible) {
    if (row != m_current.row || visible_column != m_current.column) {
        MoveCurrentCell(row, visible_column, ECellNotify::Silent, EPreferredCell::Landed);
    }
    if (ensure_visible && m_current.row >= 0) {
        EnsureRowVisible(m_current.row);
        EnsureColumnVisible(m_current.column);
    }
}

// Top rows are counted from the first row after the frozen ones: with 2 frozen rows, showing row
// 10 first means a top row of 8. This method moves only the scroll bar and does not write
// m_top_row itself.
void CGridWnd::ScrollVertTo(int top_row) {
    const int clamped = std::clamp(top_row, 0, LastTopRow());
    if (clamped != m_top_row) {
        verticalScrollBar()->setValue(clamped);
    }
}

void CGridWnd::ScrollHorzTo(int offset) {
    const int clamped = std::clamp(offset, 0, horizontalScrollBar()->maximum());
    if (clamped != m_horz_offset) {
        horizontalScrollBar()->setValue(clamped);
    }
}

void CGridWnd::SetTopRow(int row) {
    const int clamped = std::clamp(row, 0, LastTopRow());
    if (clamped == m_top_row) {
        return;
    }
    // The flag is up just while the bar moves, so that code reacting to the bar can tell this call
    // from a move by the user. It must be down again before the method returns.
    m_in_scroll_update = true;
    verticalScrollBar()->setValue(clamped);
    m_in_scroll_update = false;
    if (m_top_row != clamped) {
        // The bar's move stopped elsewhere (on a row the source hides):
        // the row asked for wins, and the moved pixels do not show it.
        m_top_row = clamped;
        InvalidateAll();
    }
}

void CGridWnd::SetHorizontalOffset(int offset) {
    m_in_scroll_update = true;
    ScrollHorzTo(offset);
    // The offset is read back from the bar because ScrollHorzTo clamps it. An offset beyond the
    // bar's maximum would otherwise be stored as asked.
    m_horz_offset = horizontalScrollBar()->value();
    m_in_scroll_update = false;
}

// Scrolls as little as needed: a row above the view becomes the first one, a row below it the last
// full one, and a row already in full view moves nothing. Frozen rows do not scroll, so they are
// skipped.
void CGridWnd::EnsureRowVisible(int row) {
    if (row < m_frozen_rows || row >= m_row_count) {
        return;
    }
    const int first = m_frozen_rows + m_top_row;
    int new_top = m_top_row;
    if (row < first) {
        new_top = row - m_frozen_rows;
    } else {
        const int available = GetGridAreaBottom() - GetHeaderHeight() - GetFrozenRowsHeight();
        const int top = RowTop(row);
        const int area_top = GetHeaderHeight() + GetFrozenRowsHeight();
        // INT_MAX from RowTop marks a row without a position on the screen. It is tested first
        // because adding the row's height to it could overflow.
        if (top == INT_MAX || top - area_top + GetRowHeight(row) > available) {
            // The row becomes the last fully visible one: add heights upwards.
            int used = 0;
            int walk = row;
            // Example: 100 pixels available, rows of 30, target row 20. Rows 20, 19 and 18 use 90,
            // row 17 would make 120, so the walk stops at 17 and row 18 becomes the first. The
            // test walk != row lets a target taller than the whole area still count, and it then
            // becomes the top row itself.
            for (; walk >= m_frozen_rows; --walk) {
                const int height = GetRowHeight(walk);
                if (used + height > available && walk != row) {
                    break;
                }
                used += height;
            }
            new_top = std::min(row, walk + 1) - m_frozen_rows;
        }
    }
    new_top = std::clamp(new_top, 0, LastTopRow());
    if (new_top != m_top_row) {
        ScrollVertTo(new_top);
    }
}

void CGridWnd::EnsureColumnVisible(int visible_column) {
    if (visible_column < GetFrozenColumns() || visible_column >= GetVisibleColumnCount()) {
        return;
    }
    const int frozen_right = GetRowHeaderWidth() + GetFrozenColumnsWidth();
    const int left = ColumnLeft(visible_column);
    const int right = left + m_columns[visible_column].width;
    const int view_right = viewport()->width();
    // Hidden partly behind the frozen columns: with their right edge at 100 and the column
    // starting at 60, the offset drops by 40 and the column starts exactly at the edge.
    if (left < frozen_right) {
        ScrollHorzTo(m_horz_offset - (frozen_right - left));
    } else if (right > view_right - 2 && left > frozen_right) {
        // The smaller shift wins, so a column wider than the view is not pushed under the frozen
        // ones. With the view 500 wide and the frozen edge at 100, a column from 200 to 900 would
        // need 402 to show its right side but moves by 100 and shows its beginning.
        const int shift = std::min(right - (view_right - 2), left - frozen_right);
        ScrollHorzTo(m_horz_offset + shift);
    }
}

// The start row itself is not tested and may lie just outside the table: from -1 with step 1 it
// finds the first visible row, from m_row_count with step -1 the last. The result is -1 when no
// visible row is left.
int CGridWnd::NextVisibleRow(int row, int step) const {
    for (int next = row + step; next >= 0 && next < m_row_count; next += step) {
        if (!IsRowHidden(next)) {
            return next;
        }
    }
    return -1;
}

// The same walk for columns, where a width of 0 means hidden. Starts of -1 and
// GetVisibleColumnCount() give the first and last column that has a width.
int CGridWnd::StepColumn(int visible_column, int step) const {
    for (int next = visible_column + step; next >= 0 && next < GetVisibleColumnCount(); next += step) {
        if (m_columns[next].width > 0) {
            return next;
        }
    }
    return -1;
}

bool CGridWnd::IsCellEmpty(int row, int visible_column) {
    // Ctrl+arrow jumps ask every cell of a run: no copy of the text.
    if (m_source == nullptr || row < 0 || row >= m_row_count || visible_column < 0 ||
        visible_column >= GetVisibleColumnCount()) {
        return true;
    }
    SCellFormat format;
    const char16_t* text = m_source->GetCellText(row, m_columns[visible_column].data_column, format);
    // A cell of spaces counts as filled; a null pointer or a text that ends at once counts as
    // empty.
    return text == nullptr || text[0] == 0;
}

namespace {

// A Ctrl move as in a spreadsheet along one line of cells: from a filled
// cell with a filled neighbour to the last filled cell of the run; otherwise
// to the next filled cell; without one, to the first or last place of the
// line (`edge`). `next` steps one place on (-1 past the end); `empty` tells
// an empty cell.
template <class Next, class Empty, class Edge>
int JumpAlong(int from, const Next& next, const Empty& empty, const Edge& edge) {
    // Example with rows 0 to 6, where 0, 1, 2 and 5 are filled: from 0 the jump ends at 2, from 2
    // at 5, and from 5 at 6, the edge, as no filled cell follows. When there is no way on, the
    // start comes back instead of -1, so callers compare the result with where they began.
    const int first = next(from);
    if (first < 0) {
        return from;
    }
    if (!empty(from) && !empty(first)) {
        int run = first;
        for (int after = next(run); after >= 0 && !empty(after); after = next(run)) {
            run = after;
        }
        return run;
    }
    for (int walk = first; walk >= 0; walk = next(walk)) {
        if (!empty(walk)) {
            return walk;
        }
    }
    const int last = edge();
    return last >= 0 ? last : from;
}

} // namespace

int CGridWnd::JumpRow(int row, int visible_column, int step) const {
    // The cast is needed because IsCellEmpty is not const.
    auto* self = const_cast<CGridWnd*>(this);
    return JumpAlong(
        row, [&](int at) { return NextVisibleRow(at, step); },
        [&](int at) { return self->IsCellEmpty(at, visible_column); },
        [&] { return step > 0 ? NextVisibleRow(m_row_count, -1) : NextVisibleRow(-1, 1); });
}

// The sideways twin of JumpRow: it looks at the cells of one row and passes over columns without
// width.
int CGridWnd::JumpColumn(int row, int visible_column, int step) const {
    auto* self = const_cast<CGridWnd*>(this);
    return JumpAlong(
        visible_column, [&](int at) { return StepColumn(at, step); },
        [&](int at) { return self->IsCellEmpty(row, at); },
        [&] { return step > 0 ? StepColumn(GetVisibleColumnCount(), -1) : StepColumn(-1, 1); });
}

// Shift with a moving key: the current cell stays and one edge of the last rectangle moves.
// Without a selection the rectangle starts as the current cell alone. The cases leave their
// corners unsorted, as SetSelection puts them in order.
void CGridWnd::ExtendSelectionByKey(int virtual_key, bool control) {
    SCellRect rect = m_selection[m_selection.GetCount() - 1];
    if (rect.left < 0) {
        rect = SCellRect{m_current.column, m_current.row, m_current.column, m_current.row};
    }
    const int last_column = GetVisibleColumnCount() - 1;
    auto move_edge = [&](int& near_edge, int& far_edge, int current, bool forward, bool rows) {
        // The edge away from the current cell moves; a one-cell-wide extent
        // moves in the key's direction.
        int* edge = nullptr;
        // Example with the current cell in column 2: Right gives 2 to 3. Left then moves the far
        // edge back to 2, which SetSelection stores as no selection. The next Left starts from the
        // cell again and gives 1 to 2.
        if (near_edge == far_edge) {
            edge = forward ? &far_edge : &near_edge;
        } else {
            edge = current <= near_edge ? &far_edge : &near_edge;
        }
        const int step = forward ? 1 : -1;
        int moved = -1;
        if (rows) {
            // A Ctrl jump reads the cells of the current cell's own column or row, not those along
            // the moving edge. It can carry the edge past the opposite one: from 1 to 4 with the
            // current cell in 4, a jump of the near edge to 8 ends as 4 to 8.
            moved = control ? JumpRow(*edge, m_current.column, step) : NextVisibleRow(*edge, step);
        } else {
            moved = control ? JumpColumn(m_current.row, *edge, step) : StepColumn(*edge, step);
        }
        // With nowhere to go the edge stays, but its position is still returned, so the caller
        // scrolls it into view all the same.
        if (moved >= 0) {
            *edge = moved;
        }
        return *edge;
    };
    int moved_row = -1;
    int moved_column = -1;
    switch (virtual_key) {
    case VK_LEFT:
        moved_column = move_edge(rect.left, rect.right, m_current.column, /*forward=*/false, /*rows=*/false);
        break;
    case VK_RIGHT:
        moved_column = move_edge(rect.left, rect.right, m_current.column, /*forward=*/true, /*rows=*/false);
        break;
    case VK_UP:
        moved_row = move_edge(rect.top, rect.bottom, m_current.row, /*forward=*/false, /*rows=*/true);
        break;
    case VK_DOWN:
        moved_row = move_edge(rect.top, rect.bottom, m_current.row, /*forward=*/true, /*rows=*/true);
        break;
    case VK_HOME:
        // Home and End push just their own side out to the border of the grid; the opposite side
        // keeps its place. With Ctrl the top or bottom goes along.
        rect.left = 0;
        moved_column = 0;
        if (control) {
            rect.top = 0;
            moved_row = 0;
        }
        break;
    case VK_END:
        rect.right = last_column;
        moved_column = last_column;
        if (control) {
            rect.bottom = m_row_count - 1;
            moved_row = rect.bottom;
        }
        break;
    default:
        return;
    }
    SetSelection(rect.left, rect.top, rect.right, rect.bottom);
    // The view follows the edge that moved, not the current cell, which may be far off the screen
    // by now.
    if (moved_row >= 0) {
        EnsureRowVisible(moved_row);
    }
    if (moved_column >= 0) {
        EnsureColumnVisible(moved_column);
    }
}

void CGridWnd::PageMove(bool down, bool extend) {
    // The cell's rectangle and the old top row must be read before scrolling. Afterwards the row
    // found at the same height on the screen becomes the new current row, so the cell seems to
    // stay put while the table moves beneath it.
    const RECT old_rect = GetCellRect(m_current.row, m_current.column);
    const int old_top = m_top_row;
    const int available = GetGridAreaBottom() - GetHeaderHeight() - GetFrozenRowsHeight();
    int page = std::max(1, VisibleRowsFromTop(m_top_row, available));
    if (!down) {
        // The rows that fill the page above the top row, at their heights.
        int used = 0;
        int count = 0;
        // Paging up cannot reuse the count from the top row, because the rows above may have other
        // heights. With 100 pixels and rows of 30, the sums 30, 60 and 90 fit and 120 does not, so
        // the page is 3.
        for (int row = m_frozen_rows + m_top_row - 1; row >= m_frozen_rows; --row) {
            used += GetRowHeight(row);
            if (used > available) {
                break;
            }
            ++count;
        }
        // At least one row, or a row taller than the area would stop paging altogether.
        page = std::max(1, count);
    }
    ScrollVertTo(down ? m_top_row + page : m_top_row - page);
    int target = -1;
    // If the view did not move, it is already at its end, and the cell goes to the last or first
    // visible row instead.
    if (m_top_row == old_top) {
        target = down ? NextVisibleRow(m_row_count, -1) : NextVisibleRow(-1, 1);
    } else if (old_rect.bottom > old_rect.top) {
        target = RowAtY((old_rect.top + old_rect.bottom) / 2);
    }
    // Reached when the current cell was off the screen or no row lies at its old height: the cell
    // goes to the bottom row of the new page, or to the top one when paging up.
    if (target < 0) {
        target = down ? std::min(m_row_count - 1, m_frozen_rows + m_top_row + page - 1) : m_frozen_rows + m_top_row;
    }
    if (extend) {
        SCellRect rect = m_selection[m_selection.GetCount() - 1];
        if (rect.left < 0) {
            rect = SCellRect{m_current.column, m_current.row, m_current.column, m_current.row};
        }
        // The target row is joined to the rectangle, and the current cell stays where it is.
        rect.top = std::min(rect.top, target);
        rect.bottom = std::max(rect.bottom, target);
        SetSelection(rect.left, rect.top, rect.right, rect.bottom);
        return;
    }
    MoveCurrentCell(target, m_current.column, ECellNotify::Notify, EPreferredCell::Requested);
    EnsureRowVisible(target);
}

void CGridWnd::PageSideways(bool right) {
    const RECT old_rect = GetCellRect(m_current.row, m_current.column);
    const int page = horizontalScrollBar()->pageStep();
    ScrollHorzTo(m_horz_offset + (right ? page : -page));
    // If the current cell was not on the screen there is no position to keep, so just the view
    // scrolls.
    if (old_rect.right <= old_rect.left) {
        return;
    }
    const int frozen_right = GetRowHeaderWidth() + GetFrozenColumnsWidth();
    // The point is held between the frozen columns and the right border, so a current cell in a
    // frozen column moves on into the scrolled part. The row does not change and no event is
    // fired.
    const int x = std::clamp((old_rect.left + old_rect.right) / 2, frozen_right + 2, viewport()->width() - 3);
    const int column = ColumnAtX(x);
    if (column >= 0) {
        MoveCurrentCell(m_current.row, column, ECellNotify::Silent, EPreferredCell::Requested);
    }
}

// ---- Keyboard ----------------------------------------------------------------------

// A key goes first to the column picker's list while the picker is open, then
// to one group: Enter, Tab, the moving keys (arrows, Home/End, pages) or the
// editing and command keys. Each group says what the key did; the common tail
// drops the selection and starts editing after a move.
bool CGridWnd::HandleKey(int virtual_key, BYTE modifiers, bool from_editor) {
    // Keys from an in-place editor skip the picker, so its list cannot take keys meant for the
    // text being edited.
    if (IsColumnPickerVisible() && !from_editor && HandleColumnPickerKey(virtual_key)) {
        return true;
    }
    EKeyOutcome outcome = EKeyOutcome::Stayed;
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
        // A modifier on its own returns before the common tail. Otherwise pressing Shift to extend
        // a selection would first clear it.
        return false;
    case VK_RETURN:
        outcome = HandleEnterKey(from_editor);
        break;
    case VK_TAB:
        outcome = HandleTabKey((modifiers & FSHIFT) != 0, from_editor);
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
        outcome = HandleMoveKey(virtual_key, modifiers);
        break;
    default:
        outcome = HandleCommandKey(virtual_key, (modifiers & FCONTROL) != 0, from_editor);
        break;
    }
    // Done skips the tail, which matters for Ctrl+A and Ctrl+C: the selection just made or copied
    // must survive its own key.
    if (outcome == EKeyOutcome::Done) {
        return true;
    }
    const bool moved = outcome == EKeyOutcome::Moved;
    const bool extended = outcome == EKeyOutcome::Extended;
    // Keys that moved nothing clear the selection as well, including plain letters, which arrive
    // here as Stayed. With row selection the rectangle is the current row and has to stay.
    if (!extended && !HasStyle(kGridRowSelect)) {
        ClearSelection();
    }
    if (moved && HasStyle(kGridEditOnMove)) {
        BeginCellEdit();
    }
    // Escape and Delete count as used although they report Stayed, which they do so that the tail
    // still clears the selection.
    return moved || extended || virtual_key == VK_ESCAPE || virtual_key == VK_DELETE;
}

bool CGridWnd::HandleColumnPickerKey(int virtual_key) {
    if (virtual_key == VK_ESCAPE) {
        HideColumnPicker();
        return true;
    }
    const bool consumed = theGridIntelliList.HandleKey(virtual_key);
    // The list may close itself while handling the key, for instance after a choice, and the
    // picker has to go with it. A key the list did not consume goes on to the normal groups in
    // HandleKey.
    if (!theGridIntelliList.IsVisible()) {
        HideColumnPicker();
    }
    return consumed;
}

CGridWnd::EKeyOutcome CGridWnd::MoveDownByEnter(bool offer_to_owner, bool from_editor) {
    // For Enter the order is owner, open picker, move; the first to take the key ends it. Keys
    // from an editor are not offered to the owner here, and Tab, which comes with offer_to_owner
    // off, goes straight to the move.
    if (offer_to_owner && !from_editor && NotifyCellEvent(nullptr, VK_RETURN)) {
        return EKeyOutcome::Done;
    }
    if (offer_to_owner && IsColumnPickerVisible()) {
        ApplyColumnPicker();
        return EKeyOutcome::Done;
    }
    const int row = m_current.row;
    const int column = m_current.column;
    const int next = NextVisibleRow(row, 1);
    // Enter on the last visible row is reported to the owner. If nobody handles it, editing is
    // started again here on the same cell, because Done keeps HandleKey's tail from doing it.
    if (next < 0) {
        KGuiEvent event;
        event.code = kGridEventEnterAtEnd;
        event.item = row;
        event.sub_item = column;
        event.extra = GetDataColumn(column);
        event.value = VK_RETURN;
        if (FireEventHandled(event)) {
            return EKeyOutcome::Done;
        }
        if (HasStyle(kGridEditOnMove) && row >= 0) {
            BeginCellEdit();
        }
        return EKeyOutcome::Done;
    }
    // Uses the preferred column, so going down through a merged block does not drift to the
    // block's first column.
    MoveCurrentCell(next, m_preferred.column >= 0 ? m_preferred.column : column, ECellNotify::Notify,
                    EPreferredCell::Requested);
    EnsureRowVisible(next);
    return EKeyOutcome::Moved;
}

CGridWnd::EKeyOutcome CGridWnd::HandleEnterKey(bool from_editor) {
    if (m_current.row < 0) {
        return EKeyOutcome::Done;
    }
    return MoveDownByEnter(/*offer_to_owner=*/true, from_editor);
}

CGridWnd::EKeyOutcome CGridWnd::HandleTabKey(bool shift, bool from_editor) {
    const int row = m_current.row;
    if (row < 0) {
        // Nothing to move through: a dialog's Tab goes on to its next control.
        if (qobject_cast<QDialog*>(window()) != nullptr) {
            QWidget::focusNextPrevChild(!shift);
        }
        return EKeyOutcome::Done;
    }
    // This style changes Tab alone; Shift+Tab still goes one column to the left.
    if (HasStyle(kGridTabMovesDown) && !shift) {
        return MoveDownByEnter(/*offer_to_owner=*/false, from_editor);
    }
    const int next = StepColumn(m_current.column, shift ? -1 : 1);
    if (next >= 0) {
        MoveCurrentCell(row, next, ECellNotify::Notify, EPreferredCell::Requested);
        EnsureColumnVisible(next);
        return EKeyOutcome::Moved;
    }
    // Tab does not wrap to the next row. In a dialog the focus leaves the grid from the last
    // column of the last visible row, or with Shift from the first column of the first one.
    // Elsewhere the key is used up and the cell stays.
    const bool table_edge = shift ? NextVisibleRow(row, -1) < 0 : NextVisibleRow(row, 1) < 0;
    if (table_edge && qobject_cast<QDialog*>(window()) != nullptr) {
        QWidget::focusNextPrevChild(!shift);
    }
    return EKeyOutcome::Done;
}

CGridWnd::EKeyOutcome CGridWnd::HandleMoveKey(int virtual_key, BYTE modifiers) {
    const bool shift = (modifiers & FSHIFT) != 0;
    const bool control = (modifiers & FCONTROL) != 0;
    const bool row_select = HasStyle(kGridRowSelect);
    int row = m_current.row;
    int column = m_current.column;
    if (virtual_key == VK_PRIOR || virtual_key == VK_NEXT) {
        // Alt is looked at before the test for a current cell, so the view can be paged sideways
        // without one.
        if ((modifiers & FALT) != 0) {
            PageSideways(virtual_key == VK_NEXT);
            return EKeyOutcome::Done;
        }
        if (row < 0) {
            return EKeyOutcome::Stayed;
        }
        // With row selection Shift is ignored, and the key moves the row like a plain one.
        const bool extend = shift && !row_select;
        PageMove(virtual_key == VK_NEXT, extend);
        return extend ? EKeyOutcome::Extended : EKeyOutcome::Moved;
    }
    const bool home_end = virtual_key == VK_HOME || virtual_key == VK_END;
    if (row < 0 || (home_end && GetVisibleColumnCount() - 1 < 0)) {
        return EKeyOutcome::Stayed;
    }
    if (shift && !row_select) {
        ExtendSelectionByKey(virtual_key, control);
        return EKeyOutcome::Extended;
    }
    switch (virtual_key) {
    case VK_LEFT:
    case VK_RIGHT: {
        const int step = virtual_key == VK_RIGHT ? 1 : -1;
        const int next = control ? JumpColumn(row, column, step) : StepColumn(column, step);
        // StepColumn reports a dead end as -1, JumpColumn as the column it started from, so both
        // are tested.
        if (next < 0 || next == column) {
            return EKeyOutcome::Stayed;
        }
        // The preferred row undoes the shift caused by a merged block. Going right from row 6 into
        // a block over rows 4 to 6 lands in row 4, and the next Right goes on in row 6.
        MoveCurrentCell(m_preferred.row >= 0 ? m_preferred.row : row, next, ECellNotify::Notify,
                        EPreferredCell::Requested);
        EnsureColumnVisible(next);
        return EKeyOutcome::Moved;
    }
    case VK_UP:
    case VK_DOWN: {
        const int step = virtual_key == VK_DOWN ? 1 : -1;
        // From a merged block, a step leaves from its far edge.
        int from = row;
        if (step > 0) {
            SCellRect merged;
            if (m_source != nullptr && m_source->GetMergedRange(row, m_columns[column].data_column, merged) &&
                merged.left >= 0) {
                // For a block over rows 4 to 6 the current row is 4. A step from there would reach
                // 5, which is the same block, and land on 4 again; from 6 it reaches 7. Up needs
                // no such care, since the current cell is the block's top already.
                from = std::min(m_row_count - 1, merged.bottom);
            }
        }
        const int next = control ? JumpRow(from, column, step) : NextVisibleRow(from, step);
        if (next < 0 || next == row) {
            return EKeyOutcome::Stayed;
        }
        const int keep_column = m_preferred.column >= 0 ? m_preferred.column : column;
        MoveCurrentCell(next, keep_column, ECellNotify::Notify, EPreferredCell::Requested);
        EnsureRowVisible(next);
        return EKeyOutcome::Moved;
    }
    default:
        break;
    }
    if (virtual_key == VK_HOME) {
        // The max turns a -1, meaning no visible row or column, into 0, so the move gets a valid
        // index. Landed makes this cell the preferred one and forgets an earlier target.
        row = control ? std::max(0, NextVisibleRow(-1, 1)) : row;
        column = std::max(0, StepColumn(-1, 1));
    } else {
        row = control ? std::max(0, NextVisibleRow(m_row_count, -1)) : row;
        column = std::max(0, StepColumn(GetVisibleColumnCount(), -1));
    }
    MoveCurrentCell(row, column, ECellNotify::Notify, EPreferredCell::Landed);
    EnsureRowVisible(row);
    EnsureColumnVisible(column);
    return EKeyOutcome::Moved;
}

CGridWnd::EKeyOutcome CGridWnd::HandleCommandKey(int virtual_key, bool control, bool from_editor) {
    switch (virtual_key) {
    case VK_ESCAPE:
        EndCellEdit();
        HideColumnPicker();
        return EKeyOutcome::Stayed;
    case VK_DELETE:
        // Empties the current cell alone, whatever the selection covers, and only if the edit
        // handler allows it. Inside an editor Delete belongs to the text.
        if (!from_editor && m_edit_handler != nullptr && m_current.row >= 0 &&
            m_edit_handler->CanEditCell(this, m_current.row, GetDataColumn(m_current.column))) {
            m_edit_handler->SetCellText(this, m_current.row, GetDataColumn(m_current.column), u"");
            InvalidateAll();
        }
        return EKeyOutcome::Stayed;
    case 'C':
    case VK_INSERT:
        if (control) {
            CopyToClipboard(/*with_titles=*/false);
            return EKeyOutcome::Done;
        }
        // Without Ctrl this is an ordinary letter. keyPressEvent passes its character to
        // HandleCharacter afterwards.
        return EKeyOutcome::Stayed;
    case 'V':
        if (control) {
            Paste();
            return EKeyOutcome::Done;
        }
        return EKeyOutcome::Stayed;
    case 'A':
        if (control) {
            SelectAll();
            return EKeyOutcome::Done;
        }
        return EKeyOutcome::Stayed;
    case VK_ADD:
    case VK_SUBTRACT:
        if (control) {
            ZoomFont(virtual_key == VK_ADD);
            return EKeyOutcome::Done;
        }
        return EKeyOutcome::Stayed;
    case VK_F2:
        BeginCellEdit();
        return EKeyOutcome::Done;
    case VK_APPS: {
        KGuiEvent event;
        // Here value is VK_APPS, and sub_item and item carry the x and y of the cell's lower left
        // corner in pixels instead of a column and row. They keep their defaults when the cell is
        // not on the screen.
        event.code = kGridEventContextMenu;
        event.value = VK_APPS;
        const RECT cell = GetCellRect(m_current.row, m_current.column);
        if (cell.right > cell.left) {
            event.sub_item = cell.left;
            event.item = cell.bottom;
        }
        FireEventHandled(event);
        return EKeyOutcome::Done;
    }
    default:
        return EKeyOutcome::Stayed;
    }
}

// Gets the character of a key press after HandleKey has seen the same press. It is offered in turn
// to the owner as a command, the column picker, the owner again with the cell's text, and last to
// a new editor. Enter is dropped because HandleKey has dealt with it as VK_RETURN.
void CGridWnd::HandleCharacter(char16_t ch, Qt::KeyboardModifiers modifiers) {
    if (m_current.row < 0 || ch == u'\r') {
        return;
    }
    // Ctrl combinations, Tab and Escape are reported to the owner and go no further, so they
    // cannot open an editor.
    if ((modifiers & Qt::ControlModifier) != 0 || ch == u'\t' || ch == 27) {
        NotifyCellEvent(nullptr, ch);
        return;
    }
    if (HasStyle(kGridColumnPicker) || IsColumnPickerVisible()) {
        UpdateColumnPicker(ch);
        return;
    }
    if (m_edit_handler == nullptr) {
        return;
    }
    const int data_column = GetDataColumn(m_current.column);
    if (!m_edit_handler->CanEditCell(this, m_current.row, data_column)) {
        return;
    }
    // The owner receives the cell's edit text in a temporary control that it can change. If it
    // handles the event, the control's text is written back through the edit handler and no editor
    // opens.
    CCellStatic offered(m_edit_handler->GetCellEditText(this, m_current.row, data_column));
    KGuiEvent event;
    event.code = kGridEventCellKey;
    event.source = &offered;
    event.item = m_current.row;
    event.sub_item = m_current.column;
    event.extra = data_column;
    event.value = ch;
    if (FireEventHandled(event)) {
        const CString text = offered.GetText();
        m_edit_handler->SetCellText(this, m_current.row, data_column, text.GetString());
        InvalidateAll();
        return;
    }
    // Backspace opens the editor with an empty text, and a printable key opens it with that
    // character, so the key that started the editing is not lost.
    if (ch == u'\b') {
        BeginCellEdit(u"");
        return;
    }
    if (ch < 0x20) {
        BeginCellEdit(nullptr);
        return;
    }
    const char16_t typed[2] = {ch, 0};
    BeginCellEdit(typed);
}

// value holds either a virtual key, such as VK_RETURN from MoveDownByEnter, or a character from
// HandleCharacter; both arrive under the same event code. The result tells whether the owner
// handled it.
bool CGridWnd::NotifyCellEvent(ICellControl* control, int key) {
    KGuiEvent event;
    event.code = kGridEventCellKey;
    event.source = control;
    event.item = m_current.row;
    event.sub_item = m_current.column;
    event.extra = GetDataColumn(m_current.column);
    event.value = key;
    return FireEventHandled(event);
}

bool CGridWnd::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key_event = static_cast<QKeyEvent*>(event);
        // Tab is taken here because QWidget::event would use it to move the focus before
        // keyPressEvent sees it.
        if (key_event->key() == Qt::Key_Tab || key_event->key() == Qt::Key_Backtab) {
            keyPressEvent(key_event);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The grid's own keys must reach keyPressEvent before any window
        // shortcut takes them. Ctrl+C, Ctrl+Shift+C and Escape are left to
        // the window first: its copy commands copy this grid when it has the
        // focus (with or without column names), and Escape cancels a running
        // query unless the column picker is open. A window without such
        // commands leaves the keys to keyPressEvent.
        auto* key_event = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out so that Ctrl with Insert on the number pad compares equal
        // to plain Ctrl.
        const Qt::KeyboardModifiers modifiers = key_event->modifiers() & ~Qt::KeypadModifier;
        const bool control_only = modifiers == Qt::ControlModifier;
        const int key = key_event->key();
        if ((control_only && (key == Qt::Key_V || key == Qt::Key_A || key == Qt::Key_Insert)) ||
            key == Qt::Key_Delete || (key == Qt::Key_Escape && !m_picker_text.IsEmpty())) {
            // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press instead
            // of triggering a shortcut.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool CGridWnd::focusNextPrevChild(bool next) {
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CGridWnd::keyPressEvent(QKeyEvent* event) {
    const SVirtualKeyPress press = VirtualKeyFromEvent(*event);
    // One press is used twice: first as a virtual key, then as the character it produces. For the
    // letter A the first pass clears the selection and the second starts the editing.
    const bool used = press.virtual_key != 0 && HandleKey(press.virtual_key, press.modifiers, /*from_editor=*/false);
    const QString text = event->text();
    const bool control_key = (event->modifiers() & Qt::ControlModifier) != 0;
    if (text.size() == 1) {
        const char16_t ch = text.at(0).unicode();
        const bool printable = ch >= 0x20 && ch != 0x7F;
        // Control characters pass if they are Tab, Escape or Backspace, or if Ctrl is held. Plain
        // Enter and the 0x7F of Delete are held back, since HandleKey has already acted on them.
        const bool passes = ch == u'\t' || ch == 27 || ch == u'\b' || (control_key && ch < 0x20);
        if (printable || passes) {
            HandleCharacter(ch, event->modifiers());
        }
    }
    (void)used;
    // Accepted whether or not the key was used, so it does not travel on to the parent widget.
    event->accept();
}

// ---- Mouse --------------------------------------------------------------------------

CGridWnd::EArea CGridWnd::HitTest(QPoint point, int* column, int* row) const {
    // Names the part of the grid under a point, testing from the outside in: corner, titles, row
    // headers, cells. Column and row are filled in before the area is decided, so they are set
    // even when the result is None.
    const int header = GetHeaderHeight();
    const int row_header = GetRowHeaderWidth();
    const int hit_column = ColumnAtX(point.x());
    const int hit_row = RowAtY(point.y());
    if (column != nullptr) {
        *column = hit_column;
    }
    if (row != nullptr) {
        *row = hit_row;
    }
    if (point.x() < row_header && point.y() < header) {
        return EArea::Corner;
    }
    if (point.y() < header) {
        // Column borders can be grabbed only within the title lines, not in the rest of the
        // header.
        if (HasStyle(kGridTitleRow) && point.y() < m_title_lines * m_title_row_height &&
            ColumnBorderAt(point.x(), kColumnBorderTolerance) >= 0) {
            return EArea::ColumnBorder;
        }
        return hit_column >= 0 ? EArea::Title : EArea::None;
    }
    if (point.x() < row_header) {
        if (HasStyle(kGridRowSizing) && hit_row >= 0) {
            const RECT cell{0, RowTop(hit_row), row_header, RowTop(hit_row) + GetRowHeight(hit_row)};
            // The border belongs to the row above it: its last few pixels count, the first pixels
            // of the next row do not.
            if (cell.bottom - point.y() <= kRowBorderTolerance) {
                return EArea::RowBorder;
            }
        }
        return hit_row >= 0 ? EArea::RowHeader : EArea::None;
    }
    if (hit_row < 0 || hit_column < 0 || point.y() >= GetGridAreaBottom()) {
        return EArea::None;
    }
    if (!HasStyle(kGridRowSelect) && m_selection[0].left >= 0) {
        for (const SCellRect& rect : m_selection) {
            if (rect.left < 0) {
                continue;
            }
            const RECT top_left = GetCellRect(rect.top, rect.left);
            const RECT bottom_right = GetCellRect(rect.bottom, rect.right);
            // If a corner cell of the selection is not on the screen, its edges move to a huge
            // distance, so a cut-off side has no edge to grab. Half of INT_MIN and INT_MAX leaves
            // room for adding the margin without overflow.
            const int left = top_left.right > top_left.left ? top_left.left : INT_MIN / 2;
            const int top = top_left.right > top_left.left ? top_left.top : INT_MIN / 2;
            const int right = bottom_right.right > bottom_right.left ? bottom_right.right : INT_MAX / 2;
            const int bottom = bottom_right.right > bottom_right.left ? bottom_right.bottom : INT_MAX / 2;
            const QPoint p = point;
            const bool inside = p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
            const bool margin = p.x() < left + kSelectionEdgeMargin || p.x() >= right - kSelectionEdgeMargin ||
                                p.y() < top + kSelectionEdgeMargin || p.y() >= bottom - kSelectionEdgeMargin;
            if (inside && margin) {
                return EArea::SelectionEdge;
            }
        }
    }
    return EArea::Cell;
}

void CGridWnd::EndMouseMode() {
    m_auto_scroll_timer->stop();
    if (m_mouse_mode == EMouseMode::DragColumn) {
        // An unfinished column drag is cancelled, not dropped, and this happens before the mode
        // and drag index are reset. A normal release does its own ending in mouseReleaseEvent.
        EndColumnDrag(m_last_mouse, /*cancel=*/true);
    }
    m_mouse_mode = EMouseMode::None;
    m_drag_index = -1;
    m_sizing_row = -1;
    m_press_area = EArea::None;
}

void CGridWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    m_last_mouse = point;
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    int column = -1;
    int row = -1;
    const EArea area = HitTest(point, &column, &row);
    HideColumnPicker();

    if (event->button() == Qt::RightButton) {
        EndMouseMode();
        EndCellEdit();
        setFocus(Qt::MouseFocusReason);
        // A right click inside the selection leaves it alone, so a menu command can act on it.
        // Outside, the clicked cell becomes current and the selection is cleared before the event
        // goes out.
        if ((area == EArea::Cell || area == EArea::SelectionEdge) && !IsCellSelected(row, column)) {
            MoveCurrentCell(row, column, ECellNotify::Notify, EPreferredCell::Landed);
            ClearSelection();
        }
        FireEvent(kGridEventContextMenu, m_current.row, m_current.column, GetDataColumn(m_current.column));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A click while editing closes the editor and at most moves the cell. It begins no selection
    // or drag, as no mouse mode is set.
    if (IsEditing()) {
        EndCellEdit();
        if (area == EArea::Cell || area == EArea::SelectionEdge) {
            MoveCurrentCell(row, column, ECellNotify::Notify, EPreferredCell::Landed);
        }
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_press_point = point;
    m_press_area = area;
    switch (area) {
    case EArea::SelectionEdge:
        m_mouse_mode = EMouseMode::DragOut;
        return;
    case EArea::Cell:
        if (shift && m_current.row >= 0 && !HasStyle(kGridRowSelect)) {
            SetSelection(m_current.column, m_current.row, column, row);
        } else if (control && HasStyle(kGridMultiSelect)) {
            // The new entry comes first: with more than one in the list MoveCurrentCell leaves the
            // others alone, and the drag that follows changes this new one.
            m_selection.Add(SCellRect{});
            MoveCurrentCell(row, column, ECellNotify::Notify, EPreferredCell::Landed);
        } else {
            ClearSelection();
            MoveCurrentCell(row, column, ECellNotify::Notify, EPreferredCell::Landed);
        }
        // Set after the move, which put m_end on the merged block's first cell. The drag compares
        // against the cell really under the pointer.
        m_end = SGridCell{column, row};
        if (!HasStyle(kGridRowSelect)) {
            m_mouse_mode = EMouseMode::SelectCells;
        }
        return;
    case EArea::RowHeader: {
        if (control && HasStyle(kGridMultiSelect)) {
            m_selection.Add(SCellRect{});
        } else {
            ClearSelection();
        }
        int anchor_row = row;
        if (shift && m_current.row >= 0) {
            anchor_row = m_current.row;
        } else {
            // MoveCurrentCell clears or rewrites the last entry on its way. Its old value is put
            // back so that SetSelection starts from the state before the click.
            const SCellRect keep = m_selection[m_selection.GetCount() - 1];
            MoveCurrentCell(row, 0, ECellNotify::Notify, EPreferredCell::Landed);
            m_selection[m_selection.GetCount() - 1] = keep;
        }
        // Set again after the move, because MoveCurrentCell may have put the anchor on the top row
        // of a merged block.
        m_anchor = SGridCell{0, anchor_row};
        if (!m_columns.empty()) {
            SetSelection(0, anchor_row, GetVisibleColumnCount() - 1, row);
        }
        FireEvent(kGridEventRowHeaderClick, row, -1);
        if (!HasStyle(kGridRowSelect)) {
            m_mouse_mode = EMouseMode::SelectRows;
        }
        return;
    }
    case EArea::Title:
        if (shift && m_row_count > 0) {
            // Read before the move, which makes the clicked column the current one.
            const int from = m_current.column >= 0 ? m_current.column : column;
            MoveCurrentCell(0, column, ECellNotify::Notify, EPreferredCell::Landed);
            SetSelection(from, 0, column, m_row_count - 1);
            m_mouse_mode = EMouseMode::SelectColumns;
            return;
        }
        while (m_selection.GetCount() > 1) {
            m_selection.EraseAt(m_selection.end() - 1);
        }
        if (!HasStyle(kGridNoColumnDrag)) {
            BeginColumnDrag(point);
        }
        return;
    case EArea::ColumnBorder: {
        const int border = ColumnBorderAt(point.x(), kColumnBorderTolerance);
        m_mouse_mode = EMouseMode::ResizeColumn;
        // Border n lies to the left of column n, so dragging it sizes column n - 1. Border 3 sizes
        // column 2, and border 0 gives -1, which stands for the row header.
        m_drag_index = border - 1;
        m_drag_origin = border > 0 ? ColumnLeft(border - 1) : 0;
        return;
    }
    case EArea::RowBorder: {
        m_mouse_mode = EMouseMode::ResizeRow;
        m_sizing_row = row;
        m_drag_origin = RowTop(row);
        return;
    }
    case EArea::Corner:
        if (!HasStyle(kGridRowSelect) && m_row_count > 0 && !m_columns.empty()) {
            // The move comes first because it would drop the selection that SelectAll makes.
            MoveCurrentCell(0, 0, ECellNotify::Notify, EPreferredCell::Landed);
            SelectAll();
        }
        return;
    default:
        return;
    }
}

void CGridWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    m_last_mouse = point;
    int column = -1;
    int row = -1;
    const EArea area = HitTest(point, &column, &row);

    if (m_mouse_mode == EMouseMode::None) {
        switch (area) {
        case EArea::ColumnBorder:
            viewport()->setCursor(Qt::SplitHCursor);
            break;
        case EArea::RowBorder:
            viewport()->setCursor(Qt::SizeVerCursor);
            break;
        case EArea::SelectionEdge:
            viewport()->setCursor(Qt::SizeAllCursor);
            break;
        default:
            viewport()->setCursor(Qt::ArrowCursor);
            break;
        }
        if (HasStyle(kGridHotTracking) && row != m_hot_row) {
            m_hot_row = area == EArea::Cell || area == EArea::SelectionEdge ? row : -1;
            InvalidateAll();
        }
        return;
    }

    const int header = GetHeaderHeight();
    const int row_header = GetRowHeaderWidth();
    const bool outside = point.x() < row_header || point.y() < header || point.x() >= viewport()->width() ||
                         point.y() >= GetGridAreaBottom();
    switch (m_mouse_mode) {
    case EMouseMode::ResizeColumn: {
        // A pointer left of the origin gives width 0, not a negative one: with the origin at 120,
        // x 100 gives 0 and x 200 gives 80.
        const int width = std::max(point.x(), m_drag_origin) - m_drag_origin;
        if (m_drag_index < 0) {
            m_row_header_width = width;
        } else if (m_drag_index < GetVisibleColumnCount()) {
            m_columns[m_drag_index].width = width;
            m_columns[m_drag_index].sized_by_user = true;
            FireEvent(kGridEventColumnSizing, m_drag_index, width, GetDataColumn(m_drag_index));
        }
        InvalidateAll();
        return;
    }
    case EMouseMode::ResizeRow:
        // The grid does not store the new height; it hands it to the owner in the event. The
        // frozen rows' height is reset because the row may be one of them.
        FireEvent(kGridEventRowHeight, m_sizing_row, std::max(point.y() - m_drag_origin, 0));
        m_frozen_rows_height = -1;
        InvalidateAll();
        return;
    case EMouseMode::DragColumn:
        MoveColumnDrag(point);
        break;
    case EMouseMode::DragOut:
        if ((point - m_press_point).manhattanLength() >= QApplication::startDragDistance()) {
            // The mode ends before StartDragOut, so mouse events that arrive while it runs find no
            // mode to continue.
            m_mouse_mode = EMouseMode::None;
            StartDragOut();
        }
        return;
    case EMouseMode::SelectCells:
        // Moves within the same cell are skipped; SetSelection fires an event on each call and
        // would flood the owner.
        if (!outside && row >= 0 && column >= 0 && (row != m_end.row || column != m_end.column)) {
            // Crossing into or out of the frozen rows (columns) brings the
            // first row (column) after them into view, so the selection
            // stays one connected block on the screen.
            const bool crossed_rows = (row < m_frozen_rows) != (m_end.row < m_frozen_rows);
            const bool crossed_columns = (column < GetFrozenColumns()) != (m_end.column < GetFrozenColumns());
            m_end = SGridCell{column, row};
            SetSelection(m_current.column, m_current.row, column, row);
            if (crossed_rows && m_top_row > 0) {
                ScrollVertTo(0);
            }
            if (crossed_columns && m_horz_offset > 0) {
                ScrollHorzTo(0);
            }
        }
        break;
    case EMouseMode::SelectRows:
        if (!outside && row >= 0 && row != m_end.row) {
            m_end = SGridCell{GetVisibleColumnCount() - 1, row};
            SetSelection(0, m_anchor.row, GetVisibleColumnCount() - 1, row);
        }
        break;
    case EMouseMode::SelectColumns:
        if (!outside && column >= 0 && column != m_end.column) {
            m_end = SGridCell{column, m_row_count - 1};
            SetSelection(m_anchor.column, 0, column, m_row_count - 1);
        }
        break;
    default:
        break;
    }
    if (outside && m_mouse_mode != EMouseMode::ResizeColumn) {
        // Outside the cells a timer takes over, since a pointer at rest sends no moves. Each tick
        // works from m_last_mouse, which was stored at the top of this method.
        if (!m_auto_scroll_timer->isActive()) {
            m_auto_scroll_timer->start();
        }
    } else {
        m_auto_scroll_timer->stop();
    }
}

void CGridWnd::OnAutoScrollTimer() {
    const QPoint point = m_last_mouse;
    const int header = GetHeaderHeight();
    const int row_header = GetRowHeaderWidth();
    const bool above = point.y() < header;
    const bool below = point.y() >= GetGridAreaBottom();
    const bool left = point.x() < row_header;
    const bool right = point.x() >= viewport()->width();
    if (!above && !below && !left && !right) {
        m_auto_scroll_timer->stop();
        return;
    }
    // While a column is dragged, just the view moves sideways; the selection is not touched.
    if (m_mouse_mode == EMouseMode::DragColumn) {
        if (!HasStyle(kGridNoColumnDrag) && (left || right)) {
            const int step = horizontalScrollBar()->singleStep() * 4;
            ScrollHorzTo(m_horz_offset + (right ? step : -step));
        }
        return;
    }
    if (m_mouse_mode != EMouseMode::SelectCells && m_mouse_mode != EMouseMode::SelectRows &&
        m_mouse_mode != EMouseMode::SelectColumns) {
        m_auto_scroll_timer->stop();
        return;
    }
    SGridCell corner = m_end;
    if (above && m_mouse_mode != EMouseMode::SelectColumns) {
        // Upwards the selection grows by one visible row per tick, starting from the top row of
        // the view or from the moving corner if that is lower.
        const int next = NextVisibleRow(std::max(corner.row, m_frozen_rows + m_top_row), -1);
        corner.row = next >= 0 ? next : corner.row;
    }
    if (below && m_mouse_mode != EMouseMode::SelectColumns) {
        const int visible = VisibleRowsFromTop(m_top_row, GetGridAreaBottom() - header - GetFrozenRowsHeight());
        // Downwards it goes on from the last row that fits: with 1 frozen row, top row 20 and 8
        // rows showing, that is row 28, and the corner moves to 29.
        const int next = NextVisibleRow(std::min(m_row_count - 1, m_frozen_rows + m_top_row + visible - 1), 1);
        corner.row = next >= 0 ? next : corner.row;
    }
    if (right && m_mouse_mode != EMouseMode::SelectRows) {
        const int next = StepColumn(corner.column, 1);
        corner.column = next >= 0 ? next : corner.column;
    }
    if (left && m_mouse_mode != EMouseMode::SelectRows) {
        const int next = StepColumn(corner.column, -1);
        corner.column = next >= 0 ? next : corner.column;
    }
    if (corner.row < 0 || corner.column < 0) {
        return;
    }
    m_end = corner;
    if (m_mouse_mode == EMouseMode::SelectRows) {
        SetSelection(0, m_anchor.row, GetVisibleColumnCount() - 1, corner.row);
    } else if (m_mouse_mode == EMouseMode::SelectColumns) {
        SetSelection(m_anchor.column, 0, corner.column, m_row_count - 1);
    } else {
        SetSelection(m_current.column, m_current.row, corner.column, corner.row);
    }
    // Scrolling is a result of the new corner being brought into view, so the selection and the
    // view advance together.
    EnsureRowVisible(corner.row);
    if (!HasStyle(kGridNoColumnDrag)) {
        EnsureColumnVisible(corner.column);
    }
}

void CGridWnd::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    m_auto_scroll_timer->stop();
    switch (m_mouse_mode) {
    case EMouseMode::ResizeColumn: {
        const int width = std::max(point.x() - m_drag_origin, 0);
        if (m_drag_index < 0) {
            m_row_header_width = width;
        } else if (m_drag_index < GetVisibleColumnCount()) {
            m_columns[m_drag_index].width = width;
            m_columns[m_drag_index].sized_by_user = true;
        }
        // The scroll bars are recalculated once here and not on every move, so the table does not
        // jump while a border is dragged.
        UpdateScrollBars(/*keep_positions=*/true);
        break;
    }
    case EMouseMode::ResizeRow:
        m_frozen_rows_height = -1;
        UpdateScrollBars(/*keep_positions=*/true);
        break;
    case EMouseMode::DragColumn:
        EndColumnDrag(point, /*cancel=*/false);
        break;
    default:
        break;
    }
    m_mouse_mode = EMouseMode::None;
    m_drag_index = -1;
    m_sizing_row = -1;
    m_press_area = EArea::None;
    InvalidateAll();
}

void CGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    int column = -1;
    int row = -1;
    const EArea area = HitTest(point, &column, &row);
    EndMouseMode();
    switch (area) {
    case EArea::Cell:
    case EArea::SelectionEdge:
        MoveCurrentCell(row, column, ECellNotify::Notify, EPreferredCell::Landed);
        // Editing starts before the double-click event is fired, so a listener may find the editor
        // already open.
        BeginCellEdit();
        FireEvent(kGridEventCellDoubleClick, row, column, GetDataColumn(column));
        return;
    case EArea::RowHeader:
        MoveCurrentCell(row, 0, ECellNotify::Silent, EPreferredCell::Landed);
        FireEvent(kGridEventRowHeaderDoubleClick, row, -1);
        return;
    case EArea::ColumnBorder: {
        const int border = ColumnBorderAt(point.x(), kColumnBorderTolerance);
        // Fits the column left of the border to its content. Border 0 belongs to the row header
        // and is left out.
        if (border > 0) {
            SetColumnWidth(border - 1, MeasureColumnWidth(border - 1, /*collapse_empty=*/false));
        }
        return;
    }
    case EArea::Title: {
        const int data_column = GetDataColumn(column);
        const bool add_key = (event->modifiers() & Qt::ControlModifier) != 0;
        // Sorting reorders every row: the one user action besides grouping
        // allowed to keep the window busy, so it says so.
        const KWaitCursor wait;
        // With Ctrl the column is passed as an added sort key. After a sort the old row number
        // means another row, so the current cell goes to row 0 without a cell event, and the
        // sorted event follows once that is done.
        if (m_source != nullptr && data_column >= 0 && m_source->SortByColumn(data_column, add_key)) {
            InvalidateAll();
            MoveCurrentCell(0, column, ECellNotify::Silent, EPreferredCell::Landed);
            FireEvent(kGridEventSorted, -1, data_column, data_column);
        }
        return;
    }
    default:
        return;
    }
}

void CGridWnd::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0) {
        EndCellEdit();
        // Qt counts 120 units per wheel notch: 240 gives 2 steps, and the small amounts of fine
        // wheels and touchpads still give 1.
        const int steps = std::max(1, std::abs(delta.y()) / 120);
        for (int step = 0; step < steps; ++step) {
            const int first = m_frozen_rows + m_top_row;
            // Each step goes to the next visible row, so a run of hidden rows costs no extra turns
            // of the wheel. An upward step that ends among the frozen rows gives a negative top
            // row, which ScrollVertTo clamps to 0.
            const int next = NextVisibleRow(first, delta.y() > 0 ? -1 : 1);
            if (next < 0) {
                break;
            }
            ScrollVertTo(next - m_frozen_rows);
        }
    } else if (delta.x() != 0) {
        ScrollHorzTo(m_horz_offset + (delta.x() > 0 ? -kHorzLineStep : kHorzLineStep));
    }
    event->accept();
}

void CGridWnd::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse form was reported when the button went down; the keyboard
    // form is VK_APPS.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        HandleKey(VK_APPS, 0, /*from_editor=*/false);
    }
    event->accept();
}

void CGridWnd::leaveEvent(QEvent* event) {
    if (m_hot_row >= 0) {
        m_hot_row = -1;
        InvalidateAll();
    }
    QAbstractScrollArea::leaveEvent(event);
}

bool CGridWnd::viewportEvent(QEvent* event) {
    // The pointer can leave the cells without leaving the grid, for example onto a scroll bar. The
    // hot row is therefore cleared here as well as in leaveEvent.
    if (event->type() == QEvent::Leave && m_hot_row >= 0) {
        m_hot_row = -1;
        InvalidateAll();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CGridWnd::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The flag is set before the move, so whatever the move repaints or selects already sees the
    // grid as focused. The cell moves onto itself here, without an event.
    m_style |= kGridHasFocus;
    if (HasStyle(kGridCurrentRowFocusOnly) && m_current.row >= 0) {
        MoveCurrentCell(m_current.row, m_current.column, ECellNotify::Silent, EPreferredCell::Requested);
    }
    InvalidateAll();
}

void CGridWnd::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Losing the focus to another window ends any mouse mode the way a
    // cancelled capture does: a dragged column is not dropped.
    if (m_mouse_mode != EMouseMode::None) {
        EndMouseMode();
    }
    m_style &= ~kGridHasFocus;
    HideColumnPicker();
    // While an editor is open the focus has usually gone into it, so the current row is left as it
    // is.
    if (HasStyle(kGridCurrentRowFocusOnly) && m_current.row >= 0 && !IsEditing()) {
        MoveCurrentCell(m_current.row, m_current.column, ECellNotify::Silent, EPreferredCell::Requested);
    }
    InvalidateAll();
    FireEvent(kGridEventFocusLost);
}

void CGridWnd::moveEvent(QMoveEvent* event) {
    QAbstractScrollArea::moveEvent(event);
    // The picker is closed, not moved along, so it cannot stay behind at the grid's old place.
    HideColumnPicker();
}

void CGridWnd::SetFocus() {
}
