// The query window's Quick Diff commands: the script's selection or whole
// text, and a result or its selected block, go to the application's compare
// slots; the second one sent opens the compare window.

#include "editor/gui/edit_obj_view.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/diff/diff_data.h"
#include "windows/tab_bar_view.h"

bool CChildFrame::OnQuickDiffCommand(UINT id) {
    if (id != ID_DIFF_SCRIPT_SEL && id != ID_DIFF_SCRIPT) {
        return false;
    }
    CEditObjView* view = GetActiveScriptView();
    if (view == nullptr) {
        return true;
    }
    CString text;
    if (id == ID_DIFF_SCRIPT_SEL) {
        view->GetSelectionOrAll(text, /*selection_only=*/false, u"\n");
    } else {
        view->GetWholeText(text, u"\n");
    }
    m_host->AddToQuickDiff(text, nullptr, m_script_tabs->GetTabText(m_script_tabs->ResolveTabIndex(TAB_ACTIVE)));
    return true;
}

bool CChildFrame::OnUpdateQuickDiffCommand(UINT id, SCommandState& state) {
    switch (id) {
    case ID_DIFF_SCRIPT_SEL: {
        // Its key is the grid's Quick Diff Selection too: it is the script's
        // only while the script has the focus.
        const CEditObjView* view = GetActiveScriptView();
        state.enabled = view != nullptr && view->hasFocus() && view->HasSelection();
        return true;
    }
    case ID_DIFF_SCRIPT:
        state.enabled = GetActiveScriptView() != nullptr;
        return true;
    default:
        return false;
    }
}

void CChildFrame::AddResultToQuickDiff(const SDBDataSet& set, ISelectionRange* selection, const CString& title) {
    SDBDataSet copy;
    CopyDataSetSelection(copy, set, selection);
    m_host->AddToQuickDiff(CString(), &copy, title);
}
