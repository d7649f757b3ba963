// The query window's template command: Replace Template Parameters fills the
// placeholders of the selected script text through the template parameters
// dialog.

#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/lang_text.h"
#include "windows/child_frame.h"
#include "windows/dlg_template_params.h"

bool CChildFrame::ReplaceTemplateParameters() {
    CEditObjView* view = GetActiveScriptView();
    if (view == nullptr || !view->HasSelection()) {
        return false;
    }
    CString text;
    view->GetSelectedText(text, u"\n");
    CDlgTemplateParams dialog(this, nullptr, nullptr, nullptr, nullptr, m_connection.GetDialect());
    if (!dialog.Run(text, m_connection.GetDialect(), m_export_date_format, /*wrap=*/false)) {
        return false;
    }
    if (dialog.GetResultText() != text) {
        view->InsertText(dialog.GetResultText());
    }
    view->setFocus();
    return true;
}
