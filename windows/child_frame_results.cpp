// Results in New Window: the query window hands its shown result view to a
// floating results window, which keeps a copy of its own.

#include "dbaccess/db_object.h"
#include "dbaccess/handler/connection_handler.h"
#include "grid/data_set_view.h"
#include "windows/child_frame.h"

bool CChildFrame::CanOpenResultsWindow() {
    VDataSet* view = m_results.GetShownResultView();
    return m_host != nullptr && view != nullptr && view->GetResultSetCount() > 0;
}

void CChildFrame::OnResultsNewWindow() {
    if (!CanOpenResultsWindow()) {
        return;
    }
    VDataSet* view = m_results.GetShownResultView();
    // The columns as the user left them (order, widths, hidden ones) go
    // with the copy.
    CGridWnd& grid = m_results.GetGrid();
    if (grid.GetDataSource() == view) {
        view->SaveGridState(grid);
    }
    SObjectTransfer& transfer = GetObjectTransfer();
    transfer.Reset();
    transfer.view = view;
    const CString database = m_connection.GetCurrentDatabase();
    const CString server = m_connection.GetServer();
    transfer.object.Set(database.GetString(), server.GetString(), nullptr, nullptr, 0, 0);
    m_host->OpenResultsWindow();
    // The record never keeps a view that may go with the next run.
    transfer.view = nullptr;
}
