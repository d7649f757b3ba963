// The query window as a search source of the find and replace dialogs: its
// script tabs in tab order, and the result and messages grids, which are
// searched only when the user was in them (a grid hit has no line text to
// list beside script lines). The find commands are KQueryFind's
// (query_find.cpp).

#include <QApplication>

#include <utility>

#include "editor/gui/edit_obj_view.h"
#include "grid/grid_wnd.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/result_view.h"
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
    CGridWnd& messages = m_messages->GetGrid();
    if (IsInsideWidget(window, &messages)) {
        return &messages;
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
    for (auto [grid, view] : {std::pair<CGridWnd*, QWidget*>{&m_results.GetGrid(), &m_results.GetGridView()},
                              std::pair<CGridWnd*, QWidget*>{&m_messages->GetGrid(), m_messages}}) {
        if (part != static_cast<ISearchable*>(grid)) {
            continue;
        }
        if (line < 0 || line >= grid->GetRowCount()) {
            return;
        }
        m_result_tabs->SelectTabByWindow(view);
        grid->SetCurrentCell(line, position, /*ensure_visible=*/true);
        grid->SetFocus();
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
