// The query window's status panes. Summing a large selection is not for
// every idle moment, so the Sum pane keeps its text until something that
// changes it (MarkSumStale) happened.

#include "windows/query_status_panes.h"

#include <QApplication>

#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "editor/gui/text_view.h"
#include "platform/gui/command_registry.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/result_view.h"
#include "windows/tab_bar_view.h"

KQueryStatusPanes::KQueryStatusPanes(CChildFrame& frame) : m_frame(frame) {
}

CTextView* KQueryStatusPanes::GetPaneView() const {
    // The view with the focus is the active view; the focus may also be in
    // the window's toolbar or outside the window, and the script view is
    // taken for the active view then, as it is when the window opens.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && m_frame.isAncestorOf(focus)) {
        for (QWidget* widget = focus; widget != nullptr && widget != &m_frame; widget = widget->parentWidget()) {
            if (auto* view = dynamic_cast<CTextView*>(widget)) {
                return view;
            }
        }
        // The results and the object list are views that fill no pane of
        // their own: the grid's panes show for them. (A focus inside the
        // window means its panes were made.)
        QWidget& objects = m_frame.GetObjectsPane();
        if (m_frame.GetResultTabs().isAncestorOf(focus) || &objects == focus || objects.isAncestorOf(focus)) {
            return nullptr;
        }
    }
    return m_frame.GetActiveScriptView();
}

bool KQueryStatusPanes::GetPaneText(UINT id, CString& text) {
    if (CTextView* view = GetPaneView(); view != nullptr && view->GetPaneText(static_cast<int>(id), text)) {
        return true;
    }
    CResultView& results = m_frame.GetResults();
    switch (id) {
    case kPanePosition:
        text = results.GetCellPaneText();
        return true;
    case kPaneColumnBlock:
        text = results.GetSelectionPaneText();
        return true;
    case ID_INDICATOR_SUM:
        if (m_sum_stale) {
            m_sum_text = results.ComputeSumPaneText();
            m_sum_stale = false;
        }
        text = m_sum_text;
        return true;
    default:
        return false;
    }
}

void KQueryStatusPanes::RegisterCommands(KCommandTable& table) {
    table.SetOwner("status panes");
    const auto edit_view = [this] { return dynamic_cast<CTextEditView*>(GetPaneView()); };
    table.Add(
        {kPanePosition}, [edit_view](UINT) { static_cast<CEditObjView*>(edit_view())->OnGoToLine(); },
        [edit_view](UINT, SCommandState& state) {
            // Go To Line is a script's.
            state.enabled = true;
            return dynamic_cast<CEditObjView*>(edit_view()) != nullptr;
        });
    table.Add(
        {ID_INDICATOR_OVERWRITE},
        [edit_view](UINT) {
            CTextEditView* view = edit_view();
            view->SetOverwrite(!view->IsOverwrite());
        },
        [edit_view](UINT, SCommandState& state) {
            state.enabled = true;
            return edit_view() != nullptr;
        });
    table.Add(
        {kPaneColumnBlock}, [edit_view](UINT) { edit_view()->OnCommand(ID_COLUMN_MODE); },
        [edit_view](UINT, SCommandState& state) {
            state.enabled = true;
            return edit_view() != nullptr;
        });
    table.Add(
        {ID_EDIT_READ_ONLY}, [edit_view](UINT id) { edit_view()->OnCommand(id); },
        [edit_view](UINT id, SCommandState& state) {
            CTextEditView* view = edit_view();
            if (view == nullptr) {
                return false;
            }
            bool enabled = true;
            bool checked = false;
            view->OnUpdateCommand(id, enabled, checked);
            state.enabled = enabled;
            state.checked = checked;
            return true;
        });
}
