// The query window's database dialogs: Search in Database on the window's
// own connection, and Generate Scripts, which the host runs on a connection
// of its own.

#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "windows/child_frame.h"
#include "windows/db_search_dlg.h"
#include "windows/query_script_files.h"

bool CChildFrame::SearchInDatabase() {
    if (!CheckConnected(/*silent=*/false)) {
        return false;
    }
    SDBDataSet results;
    {
        CDbSearchDlg dialog(m_connection, GetActiveScriptView(), this);
        dialog.exec();
        results.Swap(dialog.GetResults());
    }
    // The dialog borrowed the connection while it ran.
    m_connection.SetOwnerWindow(GetHwnd());
    if (results.GetRowCount() > 0) {
        m_results.PrepareRun();
        const int rows = results.GetRowCount();
        m_results.ShowResultSet(results, rows, /*statement_number=*/1, /*return_status=*/0, /*elapsed_ms=*/0);
        m_results.ShowResultCounters(m_results.GetShownResultView());
    }
    return true;
}

bool CChildFrame::GenerateScripts() {
    if (!m_host->HasGenerateScripts() || !CheckConnected(/*silent=*/false)) {
        return false;
    }
    const CString database = m_connection.GetCurrentDatabase();
    const std::optional<CString> output = m_host->RunGenerateScripts(m_connection, database, GetActiveScriptView());
    if (!output) {
        return false;
    }
    if (!output->IsEmpty()) {
        m_script_files->OpenScriptFile(*output);
    }
    return true;
}
