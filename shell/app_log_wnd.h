#pragma once
// CAppLogWnd: the docking pane that shows the program's log for this run,
// one row per message with its time and text, coloured by its level. The
// rows are the application's log data set; the pane owns no data and only
// answers the grid's questions about it. The main frame makes the pane on
// the first View > Application Log and asks the grid to re-read the set
// whenever the log queue was drained; the grid then scrolls to the newest
// row. The close box only hides the pane.
//
// Threads: the window thread only; messages logged on other threads reach
// the data set through the application's log queue.

#include "framework/sizing_control_bar.h"
#include "grid/format/grid_data.h"

class CGridWnd;
class SDBDataSet;

// The pane's grid's control id.
inline constexpr int kAppLogGridId = 1001;

// The row colours of a log level: text and background, kDefaultColor where
// the grid's own colours stay.
struct SLogLevelColors {
    COLORREF text;
    COLORREF back;
};
SLogLevelColors LogLevelColors(int level);

class CAppLogWnd : public CSizingControlBarCF, public IGridData {
public:
    static constexpr int kTimeColumnWidth = 120;
    static constexpr int kTextColumnWidth = 500;

    // Shows `log`, which must outlive the pane.
    explicit CAppLogWnd(SDBDataSet& log);
    ~CAppLogWnd() override;
    CAppLogWnd(const CAppLogWnd&) = delete;
    CAppLogWnd& operator=(const CAppLogWnd&) = delete;

    // Makes the pane a dock widget of `frame` (not yet docked) with its grid
    // filling it.
    bool Create(const CString& title, QMainWindow* frame, UINT id);

    CGridWnd& GetGrid() {
        return *m_grid;
    }
    // Re-reads the rows; the grid follows the newest.
    void SyncWithData();

    // ---- IGridData -------------------------------------------------------------
    int GetRowCount() const override;
    // "Time" and "Text"; the level stays hidden.
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    int FindColumn(const char16_t* title) const override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    // The log cannot be sorted.
    bool SortByColumn(int column, bool add_key) override;

private:
    SDBDataSet& m_log;
    CGridWnd* m_grid = nullptr;
};
