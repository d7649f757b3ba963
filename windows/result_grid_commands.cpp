/*
 * Fills a window's command table with rows that act on a result grid, pairing an action with a
 * callback that reports whether the command is enabled or checked. The rows hold callables rather
 * than pointers, so the grid and the view are looked up again whenever a command runs or its state
 * is asked for. Transposing and grouping end by handing the view to the caller's reattach
 * function, while the gridline and freeze commands touch just the grid. The find rows work on
 * whichever grid the caller names and share their search text with the script editor through
 * CEditObjView.
 */
#include "windows/result_grid_commands.h"

#include <algorithm>
#include <utility>

#include "editor/gui/edit_obj_view.h"
#include "foundation/lang_text.h"
#include "grid/data_set_view.h"
#include "grid/grid_view.h"
#include "grid/grid_wnd.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "windows/command_table.h"
#include "windows/result_view.h"

namespace {

constexpr UINT kIdPrintSingle = 32985;

// A null view counts as having no result, so callers can pass the view getter's answer unchecked.
bool HasOneResultSet(const VDataSet* view) {
    return view != nullptr && view->GetResultSetCount() == 1;
}

} // namespace

CString ResultFilterCaption(CGridWnd& grid, UINT id) {
    const SGridCell current = grid.GetCurrent();
    const char16_t* op = id == static_cast<UINT>(ID_FILTER_EQUAL)       ? u" = "
                         : id == static_cast<UINT>(ID_FILTER_NOT_EQUAL) ? u" != "
                         : id == static_cast<UINT>(ID_FILTER_LESS)      ? u" < "
                         : id == static_cast<UINT>(ID_FILTER_GREATER)   ? u" > "
                                                                        : nullptr;
    // ID_REMOVE_FILTER and ID_HIDE_ROWS leave op null and end here; the state callback takes the
    // empty caption as a sign to leave the item's text alone.
    if (op == nullptr || current.row < 0 || current.column < 0) {
        return CString();
    }
    CString caption = grid.GetColumnTitle(current.column);
    caption += op;
    caption += grid.GetCellText(current.row, current.column);
    return caption;
}

// A stacked view of several results transposes as well as one result does;
// a view with no column has nothing to turn, and a grouped view's rows are
// its groups.
bool CanTransposeResult(const VDataSet* view) {
    return view != nullptr && view->GetResultSetCount() > 0 && view->GetColumnCount() > 0 && !view->IsGrouped();
}

// Grouping reads the current column as a column of the one result set,
// which a transposed grid does not show.
bool CanGroupResult(const VDataSet* view) {
    return HasOneResultSet(view) && !view->IsTransposed();
}

void RegisterResultGridCommands(KCommandTable& table, SResultGridSource source, std::function<void()> rows_filtered) {
    // The table uses these lambdas after this call has returned, so they capture copies of the
    // getters and never a reference to the local source.
    auto grid = [get = source.grid_view]() -> CGridWnd& { return get().GetGrid(); };
    auto view = source.view;
    auto reattach = source.reattach;

    table.Add(
        {ID_REMOVE_FILTER, ID_FILTER_EQUAL, ID_FILTER_NOT_EQUAL, ID_FILTER_LESS, ID_FILTER_GREATER, ID_HIDE_ROWS},
        [grid, view, rows_filtered](UINT id) {
            if (VDataSet* shown = view()) {
                ApplyRowFilter(grid(), *shown, id);
                if (rows_filtered) {
                    rows_filtered();
                }
            }
        },
        [grid, view](UINT id, SCommandState& state) {
            const VDataSet* shown = view();
            // HasOneResultSet comes first because it rejects a null view before IsTransposed is
            // called on it.
            state.enabled = HasOneResultSet(shown) && grid().GetCurrent().row >= 0 && !shown->IsTransposed();
            const CString caption = ResultFilterCaption(grid(), id);
            if (!caption.IsEmpty()) {
                state.text = caption;
            }
            return true;
        });
    table.Add(
        {ID_VIEW_GRIDLINES},
        [grid](UINT) {
            grid().SetStyleFlags(kGridDottedLines, !grid().HasStyle(kGridDottedLines));
            grid().viewport()->update();
        },
        [grid](UINT, SCommandState& state) {
            state.checked = grid().HasStyle(kGridDottedLines);
            return true;
        });
    table.Add(
        {ID_FREEZE_ROWS},
        [grid](UINT) {
            CGridWnd& wnd = grid();
            // A toggle: frozen rows are released if there are some, otherwise the rows above the
            // current one freeze. With row 4 current, rows 0 to 3 freeze; without a current cell
            // std::max turns the negative row into 0, which freezes nothing.
            wnd.SetFrozenRows(wnd.GetFrozenRows() > 0 ? 0 : std::max(wnd.GetCurrent().row, 0));
        },
        [grid](UINT, SCommandState& state) {
            state.checked = grid().GetFrozenRows() > 0;
            return true;
        });
    table.Add(
        {ID_FREEZE_COLS},
        [grid](UINT) {
            CGridWnd& wnd = grid();
            // The same toggle for columns: with column 2 current, columns 0 and 1 freeze.
            wnd.SetFrozenColumns(wnd.GetFrozenColumns() > 0 ? 0 : std::max(wnd.GetCurrent().column, 0));
        },
        [grid](UINT, SCommandState& state) {
            state.checked = grid().GetFrozenColumns() > 0;
            return true;
        });
    table.Add(
        {ID_TRANSPOSE},
        [view, reattach](UINT) {
            VDataSet* shown = view();
            // The action tests the condition itself instead of relying on the state callback,
            // which also keeps a null view from being dereferenced below.
            if (!CanTransposeResult(shown)) {
                return;
            }
            shown->SetTransposed(!shown->IsTransposed());
            reattach(*shown);
        },
        [view](UINT, SCommandState& state) {
            const VDataSet* shown = view();
            state.enabled = CanTransposeResult(shown);
            state.checked = shown != nullptr && shown->IsTransposed();
            return true;
        });
    table.Add(
        {ID_ADD_REMOVE_GROUP},
        [grid, view, reattach](UINT) {
            VDataSet* shown = view();
            if (!CanGroupResult(shown)) {
                return;
            }
            // The grid's column is translated to a column of the result set, which is what
            // ToggleGroupColumn works on, before the grouping changes the layout. No current cell
            // counts as column 0.
            const int column = grid().GetDataColumn(std::max(grid().GetCurrent().column, 0));
            if (shown->EnableGrouping(/*reset=*/false)) {
                // A second use on the same column takes it out of the grouping again. Regroup must
                // follow the toggle so that the reattached view shows groups for the new choice of
                // columns.
                shown->ToggleGroupColumn(column);
                shown->Regroup();
                reattach(*shown);
            }
        },
        [view](UINT, SCommandState& state) {
            state.enabled = CanGroupResult(view());
            return true;
        });
    table.Add(
        {ID_SHOW_COL_TOTAL},
        [grid, view](UINT) {
            CGridWnd& wnd = grid();
            const bool on = !wnd.HasStyle(kGridTotalsRow);
            wnd.SetStyleFlags(kGridTotalsRow, on);
            VDataSet* shown = view();
            // Totals are computed at the moment the row is switched on. A first result that
            // arrives while the row is already on gets its totals in CResultView::ShowResultSet.
            if (on && HasOneResultSet(shown)) {
                shown->GetResultSet(0)->ComputeTotals();
            }
            wnd.SyncWithData(kSyncUpdateScrollBars);
            wnd.viewport()->update();
        },
        [grid](UINT, SCommandState& state) {
            state.checked = grid().HasStyle(kGridTotalsRow);
            return true;
        });
    table.Add(
        {kIdPrintSingle},
        [get = source.grid_view](UINT) {
            // Held by reference, because the toggle has to change the grid view's own options,
            // which the state callback reads back.
            SGridPrintOptions& options = get().GetPrintOptions();
            options.fit_to_page = !options.fit_to_page;
        },
        [get = source.grid_view](UINT, SCommandState& state) {
            state.checked = get().GetPrintOptions().fit_to_page;
            return true;
        });
}

void ShowFindNotFound(QWidget* parent, const CString& text) {
    CString message = text;
    message += u" ";
    message += TranslateCaption(u"NotFound");
    TwMessageBox(parent, message, CString(u"Tarvon"), MB_OK | MB_ICONINFORMATION);
}

namespace {

// FindNext (57640): the find text from the cell after the current one on,
// the match made current; false when there is no find text or no match (the
// user was told, over `parent`). Find (57636): the find dialog in its grid
// mode, the current cell's text proposed; false when no find dialog is set
// up, as CanOpenGridFindDialog says beforehand.
bool FindNextInGrid(CGridWnd& grid, QWidget* parent) {
    const CString text = CEditObjView::SharedFind().text;
    if (text.IsEmpty()) {
        return false;
    }
    // From the cell after the current one (the first cell without one); the
    // grid steps on to the next row past the last column.
    const SGridCell current = grid.GetCurrent();
    // POINT holds the column in x and the row in y. With row 3, column 2 current the search starts
    // at x 3, y 3, so the match already selected is not found again at once.
    POINT start = current.row >= 0 ? POINT{current.column + 1, current.row} : POINT{0, 0};
    POINT hit{0, 0};
    // Wrapping lets the search reach the cells before the start as well, so the message below
    // appears when no cell of the grid matched.
    if (grid.Find(text, CString(), start, kFindSelectMatch | kFindWrap, hit) > 0) {
        return true;
    }
    ShowFindNotFound(parent, text);
    return false;
}

bool OpenGridFindDialog(CGridWnd& grid) {
    CEditObjView::SSharedFind& shared = CEditObjView::SharedFind();
    if (!shared.open_dialog) {
        return false;
    }
    const SGridCell current = grid.GetCurrent();
    const CString cell = current.row >= 0 ? grid.GetCellText(current.row, current.column) : CString();
    // An empty cell leaves the earlier search text in place. The text is set before the dialog
    // opens, so that the cell is already proposed when it appears.
    if (!cell.IsEmpty()) {
        shared.text = cell;
    }
    shared.open_dialog(CEditObjView::kFindRequestGrid);
    return true;
}

bool CanOpenGridFindDialog() {
    return static_cast<bool>(CEditObjView::SharedFind().open_dialog);
}

} // namespace

void RegisterGridFindCommands(KCommandTable& table, std::function<CGridWnd*()> focused_grid) {
    table.Add(
        {ID_EDIT_FIND, ID_EDIT_FIND_NEXT},
        [focused_grid](UINT id) {
            CGridWnd* grid = focused_grid();
            if (grid == nullptr) {
                return;
            }
            if (id == static_cast<UINT>(ID_EDIT_FIND)) {
                OpenGridFindDialog(*grid);
                return;
            }
            FindNextInGrid(*grid, grid);
        },
        [focused_grid](UINT id, SCommandState& state) {
            if (focused_grid() == nullptr) {
                return false;
            }
            // Find Next without a find text says so; Find needs the dialog.
            state.enabled = id == static_cast<UINT>(ID_EDIT_FIND_NEXT) || CanOpenGridFindDialog();
            return true;
        });
}
