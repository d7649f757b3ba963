// The query window as a search source of the find and replace dialogs: its
// script tabs in tab order, and the result and messages grids, which are
// searched only when the user was in them (a grid hit has no line text to
// list beside script lines). Also the find commands while a grid has the
// focus, and the main frame's quick-find box.

#include <QApplication>

#include <utility>

#include "editor/gui/edit_obj_view.h"
#include "foundation/lang_text.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/result_view.h"
#include "windows/tab_bar_view.h"

namespace {

bool IsInsideWidget(const QWidget* widget, const QWidget* ancestor) {
    return widget != nullptr && ancestor != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

// "<text> not found", with the information icon.
void ShowNotFound(QWidget* parent, const CString& text) {
    CString message = text;
    message += u" ";
    message += TranslateCaption(u"NotFound");
    TwMessageBox(parent, message, CString(u"Tarvon"), MB_OK | MB_ICONINFORMATION);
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

CGridWnd* CChildFrame::GetFocusedGrid() {
    QWidget* focus = QApplication::focusWidget();
    if (IsInsideWidget(focus, &m_results.GetGrid())) {
        return &m_results.GetGrid();
    }
    if (IsInsideWidget(focus, &m_messages->GetGrid())) {
        return &m_messages->GetGrid();
    }
    return nullptr;
}

bool FindNextInGrid(CGridWnd& grid, QWidget* parent) {
    const CString text = CEditObjView::SharedFind().text;
    if (text.IsEmpty()) {
        return false;
    }
    // From the cell after the current one (the first cell without one); the
    // grid steps on to the next row past the last column.
    const SGridCell current = grid.GetCurrent();
    POINT start = current.row >= 0 ? POINT{current.column + 1, current.row} : POINT{0, 0};
    POINT hit{0, 0};
    if (grid.Find(text, CString(), start, kFindSelectMatch | kFindWrap, hit) > 0) {
        return true;
    }
    ShowNotFound(parent, text);
    return false;
}

bool OpenGridFindDialog(CGridWnd& grid) {
    CEditObjView::SSharedFind& shared = CEditObjView::SharedFind();
    if (!shared.open_dialog) {
        return false;
    }
    const SGridCell current = grid.GetCurrent();
    const CString cell = current.row >= 0 ? grid.GetCellText(current.row, current.column) : CString();
    if (!cell.IsEmpty()) {
        shared.text = cell;
    }
    shared.open_dialog(CEditObjView::kFindRequestGrid);
    return true;
}

bool CanOpenGridFindDialog() {
    return static_cast<bool>(CEditObjView::SharedFind().open_dialog);
}

bool CChildFrame::QuickFind(const CString& text) {
    CEditObjView* view = GetActiveScriptView();
    if (view == nullptr || text.IsEmpty()) {
        return false;
    }
    // From the caret, so that choosing the same text again goes on to the
    // next match; the search wraps at the end of the script.
    POINT start{view->GetCaret().x, view->GetCaret().y};
    POINT hit{0, 0};
    if (view->Find(text, CString(), start, kFindSelectMatch | kFindFromCaret | kFindWrap, hit) > 0) {
        return true;
    }
    ShowNotFound(this, text);
    return false;
}

bool CChildFrame::OnFindCommand(UINT id) {
    if (id == ID_QUICK_FIND) {
        QuickFind(m_host->GetQuickFindText());
        return true;
    }
    CGridWnd* grid = GetFocusedGrid();
    if (grid == nullptr) {
        return false;
    }
    switch (id) {
    case ID_EDIT_FIND:
        return OpenGridFindDialog(*grid);
    case ID_EDIT_FIND_NEXT:
        FindNextInGrid(*grid, this);
        return true;
    case ID_FIND_OBJECT:
        // In the result grid the column picker, which brings a column next
        // to the current cell by its title; the messages have one column of
        // text and the object list is elsewhere.
        if (grid != &m_results.GetGrid()) {
            return false;
        }
        grid->UpdateColumnPicker(0);
        return true;
    default:
        return false;
    }
}

bool CChildFrame::OnUpdateFindCommand(UINT id, SCommandState& state) {
    if (id == ID_QUICK_FIND) {
        state.enabled = GetActiveScriptView() != nullptr;
        return true;
    }
    CGridWnd* grid = GetFocusedGrid();
    if (grid == nullptr) {
        return false;
    }
    switch (id) {
    case ID_EDIT_FIND:
        state.enabled = CanOpenGridFindDialog();
        return state.enabled;
    case ID_EDIT_FIND_NEXT:
        state.enabled = true;
        return true;
    case ID_FIND_OBJECT:
        if (grid != &m_results.GetGrid()) {
            return false;
        }
        state.enabled = true;
        return true;
    default:
        return false;
    }
}
