// The main frame's part in finding and replacing: it owns the two dialogs,
// opens them for the script views and the result grids, and stands between
// the dialogs and the connection windows they search.

#include <QMdiArea>
#include <QMdiSubWindow>

#include "editor/gui/edit_obj_view.h"
#include "framework/flat_controls.h"
#include "framework/search_source.h"
#include "platform/gui/qt_text.h"
#include "shell/edit_replace_dlg.h"
#include "shell/find_text_dlg.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"

namespace {

// The frame itself (a compare window), or the window it holds (a query
// window).
ISearchSource* SourceOf(QMdiSubWindow* window) {
    if (window == nullptr) {
        return nullptr;
    }
    if (auto* own = dynamic_cast<ISearchSource*>(window)) {
        return own;
    }
    return dynamic_cast<ISearchSource*>(window->widget());
}

} // namespace

ISearchSource* CMainFrame::GetActiveSearchSource() {
    // The current sub-window: while a dialog is the active window the area
    // names no active one.
    return SourceOf(GetMdiArea().currentSubWindow());
}

ISearchSource* CMainFrame::FindConnectionSearchSource(ISearchSource* after) {
    bool passed = after == nullptr;
    for (CMDIChildBaseWnd* window : GetConnectionWindows()) {
        ISearchSource* source = SourceOf(window);
        if (source == nullptr) {
            continue;
        }
        if (passed) {
            return source;
        }
        passed = source == after;
    }
    return nullptr;
}

void CMainFrame::ActivateSearchTarget(ISearchSource* source, ISearchable* part, int line, int position) {
    for (CMDIChildBaseWnd* window : GetConnectionWindows()) {
        if (SourceOf(window) != source) {
            continue;
        }
        GetMdiArea().setActiveSubWindow(window);
        source->ActivateSearchHit(part, line, position);
        return;
    }
}

CFindTextDlg& CMainFrame::GetFindDialog() {
    if (!m_find_dlg) {
        m_find_dlg = std::make_unique<CFindTextDlg>(*this);
    }
    return *m_find_dlg;
}

CEditReplaceDlg& CMainFrame::GetReplaceDialog() {
    if (!m_replace_dlg) {
        m_replace_dlg = std::make_unique<CEditReplaceDlg>(*this);
    }
    return *m_replace_dlg;
}

void CMainFrame::OpenFindDialog(int kind) {
    const CEditObjView::SSharedFind& shared = CEditObjView::SharedFind();
    if (kind == 2) {
        GetReplaceDialog().Open();
        return;
    }
    CFindTextDlg& dialog = GetFindDialog();
    const bool grid = kind == CEditObjView::kFindRequestGrid;
    dialog.SetFindText(shared.text);
    dialog.SetCaptionText(CString(grid ? u"FindInGrid" : u"FindInScript"));
    dialog.Open(grid ? kFindModeGrid : kFindModeScript);
}

CString CMainFrame::GetQuickFindText() const {
    return m_quick_find != nullptr ? FromQString(m_quick_find->currentText()) : CString();
}

void CMainFrame::CloseFindDialogs() {
    if (m_find_dlg) {
        m_find_dlg->CloseDialog();
    }
    if (m_replace_dlg) {
        m_replace_dlg->CloseDialog();
    }
}
