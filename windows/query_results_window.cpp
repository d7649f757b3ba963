// Results in New Window. The view goes to the results window through the
// object transfer record, which never keeps it: the view may go with the
// next run.

#include "windows/query_results_window.h"

#include "dbaccess/db_object.h"
#include "dbaccess/handler/connection_handler.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/gui/command_registry.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/result_view.h"

KQueryResultsWindow::KQueryResultsWindow(CChildFrame& frame) : m_frame(frame) {
}

void KQueryResultsWindow::RegisterCommands(KCommandTable& table) {
    table.SetOwner("results window");
    table.Add(
        {ID_RESULTS_NEW_WINDOW}, [this](UINT) { Open(); },
        [this](UINT, SCommandState& state) {
            state.enabled = CanOpen();
            return true;
        });
}

bool KQueryResultsWindow::CanOpen() const {
    const VDataSet* view = m_frame.GetResults().GetShownResultView();
    return view != nullptr && view->GetResultSetCount() > 0;
}

bool KQueryResultsWindow::Open() {
    if (!CanOpen()) {
        return false;
    }
    CResultView& results = m_frame.GetResults();
    VDataSet* view = results.GetShownResultView();
    // The columns as the user left them (order, widths, hidden ones) go
    // with the copy.
    CGridWnd& grid = results.GetGrid();
    if (grid.GetDataSource() == view) {
        view->SaveGridState(grid);
    }
    SObjectTransfer& transfer = GetObjectTransfer();
    transfer.Reset();
    transfer.view = view;
    KConnectionHandler& connection = m_frame.GetConnection();
    const CString database = connection.GetCurrentDatabase();
    const CString server = connection.GetServer();
    transfer.object.Set(database.GetString(), server.GetString(), nullptr, nullptr, 0, 0);
    m_frame.GetHost().OpenResultsWindow();
    transfer.view = nullptr;
    return true;
}
