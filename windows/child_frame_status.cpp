// The query window's part of the main window's status bar: which view's
// panes show, the grid's panes, and the commands a double click on a pane
// sends. The status bar asks on idle, through the routing chain, while the
// window is the active one.

#include <QApplication>

#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "editor/gui/text_view.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/result_view.h"
#include "windows/tab_bar_view.h"

CTextView* CChildFrame::GetPaneView() const {
    // The view with the focus is the active view; the focus may also be in
    // the window's toolbar or outside the window, and the script view is
    // taken for the active view then, as it is when the window opens.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus)) {
        for (QWidget* widget = focus; widget != nullptr && widget != this; widget = widget->parentWidget()) {
            if (auto* view = dynamic_cast<CTextView*>(widget)) {
                return view;
            }
        }
        // The results and the object list are views that fill no pane of
        // their own: the grid's panes show for them.
        const bool other_view = (m_result_tabs != nullptr && m_result_tabs->isAncestorOf(focus)) ||
                                (m_objects != nullptr && (m_objects == focus || m_objects->isAncestorOf(focus)));
        if (other_view) {
            return nullptr;
        }
    }
    return GetActiveScriptView();
}

bool CChildFrame::OnUpdatePane(UINT id, CString& text) {
    if (CTextView* view = GetPaneView(); view != nullptr && view->GetPaneText(static_cast<int>(id), text)) {
        return true;
    }
    switch (id) {
    case kPanePosition:
        text = m_results.GetCellPaneText();
        return true;
    case kPaneColumnBlock:
        text = m_results.GetSelectionPaneText();
        return true;
    case ID_INDICATOR_SUM:
        // Summing a large selection is not for every idle moment: only once
        // the window was activated, the selection changed, a filter ran or a
        // new result came.
        if (m_sum_stale) {
            m_sum_text = m_results.ComputeSumPaneText();
            m_sum_stale = false;
        }
        text = m_sum_text;
        return true;
    default:
        return false;
    }
}

bool CChildFrame::OnUpdateStatusPaneCommand(UINT id, SCommandState& state) {
    auto* view = dynamic_cast<CTextEditView*>(GetPaneView());
    if (view == nullptr) {
        return false;
    }
    switch (id) {
    case kPanePosition:
        if (dynamic_cast<CEditObjView*>(view) == nullptr) {
            return false;
        }
        state.enabled = true;
        return true;
    case ID_INDICATOR_OVERWRITE:
    case kPaneColumnBlock:
        state.enabled = true;
        return true;
    case ID_EDIT_READ_ONLY: {
        bool enabled = true;
        bool checked = false;
        view->OnUpdateCommand(ID_EDIT_READ_ONLY, enabled, checked);
        state.enabled = enabled;
        state.checked = checked;
        return true;
    }
    default:
        return false;
    }
}

bool CChildFrame::OnStatusPaneCommand(UINT id) {
    if (IsRowFilterCommand(id)) {
        // A filter changes which selected cells count; the filter itself is
        // the result view's.
        m_sum_stale = true;
        return false;
    }
    SCommandState state;
    if (!OnUpdateStatusPaneCommand(id, state)) {
        return false;
    }
    auto* view = dynamic_cast<CTextEditView*>(GetPaneView());
    switch (id) {
    case kPanePosition:
        static_cast<CEditObjView*>(view)->OnGoToLine();
        return true;
    case ID_INDICATOR_OVERWRITE:
        view->SetOverwrite(!view->IsOverwrite());
        return true;
    case kPaneColumnBlock:
        return view->OnCommand(ID_COLUMN_MODE);
    case ID_EDIT_READ_ONLY:
        return view->OnCommand(ID_EDIT_READ_ONLY);
    default:
        return false;
    }
}
