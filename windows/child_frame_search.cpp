// The query window as a search source of the find and replace dialogs: its
// script tabs in tab order, and the result grid, which is searched only when
// the user was in it (a grid hit has no line text to list beside script
// lines). Also the Find command while the grid has the focus.

#include <QApplication>

#include "editor/gui/edit_obj_view.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/tab_bar_view.h"

namespace {

bool IsInsideWidget(const QWidget* widget, const QWidget* ancestor) {
    return widget != nullptr && ancestor != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

ISearchable* CChildFrame::GetNextSearchable(ISearchable* after) {
    const int count = GetScriptCount();
    int index = 0;
    if (after != nullptr) {
        while (index < count && static_cast<ISearchable*>(GetScriptView(index)) != after) {
            ++index;
        }
        ++index;
    }
    return index < count ? GetScriptView(index) : nullptr;
}

ISearchable* CChildFrame::GetSearchableOf(QWidget* window) {
    if (window == nullptr || !isAncestorOf(window)) {
        return nullptr;
    }
    CGridWnd& grid = m_results.GetGrid();
    if (IsInsideWidget(window, &grid)) {
        return &grid;
    }
    for (int index = 0; index < GetScriptCount(); ++index) {
        CEditObjView* view = GetScriptView(index);
        if (IsInsideWidget(window, view)) {
            return view;
        }
    }
    return nullptr;
}

void CChildFrame::ActivateSearchHit(ISearchable* part, int line, int position) {
    CGridWnd& grid = m_results.GetGrid();
    if (part == static_cast<ISearchable*>(&grid)) {
        if (line < 0 || line >= grid.GetRowCount()) {
            return;
        }
        m_result_tabs->SelectTabByWindow(&m_results.GetGridView());
        grid.SetCurrentCell(line, position, /*ensure_visible=*/true);
        grid.SetFocus();
        return;
    }
    for (int index = 0; index < GetScriptCount(); ++index) {
        CEditObjView* view = GetScriptView(index);
        if (static_cast<ISearchable*>(view) != part) {
            continue;
        }
        m_script_tabs->SelectTab(index, /*set_focus=*/true);
        if (line >= 0 && line < view->GetLineCount()) {
            view->SetSelectionRange(STextPos{0, line}, STextPos{view->GetLineEndColumn(line), line},
                                    /*caret_at_start=*/false);
            view->EnsureVisible(0, line);
        }
        view->SetFocus();
        return;
    }
}

CString CChildFrame::GetSearchCaption() {
    return GetWindowCaption();
}

bool CChildFrame::OnFindCommand(UINT id) {
    if (id != ID_EDIT_FIND || !IsInsideWidget(QApplication::focusWidget(), &m_results.GetGrid())) {
        return false;
    }
    CEditObjView::SSharedFind& shared = CEditObjView::SharedFind();
    if (!shared.open_dialog) {
        return false;
    }
    CGridWnd& grid = m_results.GetGrid();
    const SGridCell current = grid.GetCurrent();
    const CString cell = current.row >= 0 ? grid.GetCellText(current.row, current.column) : CString();
    if (!cell.IsEmpty()) {
        shared.text = cell;
    }
    shared.open_dialog(CEditObjView::kFindRequestGrid);
    return true;
}

bool CChildFrame::OnUpdateFindCommand(UINT id, SCommandState& state) {
    if (id != ID_EDIT_FIND || !IsInsideWidget(QApplication::focusWidget(), &m_results.GetGrid())) {
        return false;
    }
    state.enabled = static_cast<bool>(CEditObjView::SharedFind().open_dialog);
    return state.enabled;
}
