// The query window's Quick Diff commands: what goes to the compare slots is
// a copy, so the window's own text and results stay free to change.

#include "windows/query_quick_diff.h"

#include "dbaccess/data_set.h"
#include "editor/gui/edit_obj_view.h"
#include "platform/gui/command_registry.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/diff/diff_data.h"
#include "windows/tab_bar_view.h"

KQueryQuickDiff::KQueryQuickDiff(CChildFrame& frame) : m_frame(frame) {
}

void KQueryQuickDiff::RegisterCommands(KCommandTable& table) {
    table.SetOwner("quick diff");
    table.Add(
        {ID_DIFF_SCRIPT_SEL, ID_DIFF_SCRIPT},
        [this](UINT id) {
            CEditObjView* view = m_frame.GetActiveScriptView();
            if (view == nullptr) {
                return;
            }
            CString text;
            if (id == ID_DIFF_SCRIPT_SEL) {
                view->GetSelectionOrAll(text, /*selection_only=*/false, u"\n");
            } else {
                view->GetWholeText(text, u"\n");
            }
            CTabBarView& tabs = m_frame.GetScriptTabs();
            m_frame.GetHost().AddToQuickDiff(text, nullptr, tabs.GetTabText(tabs.ResolveTabIndex(TAB_ACTIVE)));
        },
        [this](UINT id, SCommandState& state) {
            const CEditObjView* view = m_frame.GetActiveScriptView();
            // The selection's key is the grid's Quick Diff Selection too: it
            // is the script's only while the script has the focus.
            state.enabled = view != nullptr && (id == ID_DIFF_SCRIPT || (view->hasFocus() && view->HasSelection()));
            return true;
        });
}

void KQueryQuickDiff::AddResult(const SDBDataSet& set, ISelectionRange* selection, const CString& title) {
    SDBDataSet copy;
    CopyDataSetSelection(copy, set, selection);
    m_frame.GetHost().AddToQuickDiff(CString(), &copy, title);
}
