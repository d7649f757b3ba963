/*
 * Stands between the log data set and a grid: the grid puts its questions to this object, and the
 * answers come from m_log, with the row's level turned into colours on the way. Create builds the
 * grid and names this object as its data source, so GetGrid may be used only once Create has
 * succeeded. The destructor ends that link.
 */
#include "shell/app_log_wnd.h"

#include "dbaccess/data_set.h"
#include "grid/format/cell_format.h"
#include "grid/grid_wnd.h"
#include "shell/tarvon_app.h"

namespace {

constexpr COLORREF kSelectionBack = 0xEACAB6;
constexpr COLORREF kCurrentRowOutline = 0x0000FF;
constexpr int kVisibleColumns = 2;

} // namespace

// COLORREF holds blue, green and red from the high byte down, so 0xE0FFFF is a light yellow, not a
// cyan.
SLogLevelColors LogLevelColors(int level) {
    switch (level) {
    case 1: // success
        return {0x000000, 0x90EE90};
    case 2: // warning
        return {0x000000, 0xE0FFFF};
    case 3: // error
        return {kDefaultColor, 0xFFFFFF};
    default: // information
        return {kDefaultColor, kDefaultColor};
    }
}

CAppLogWnd::CAppLogWnd(SDBDataSet& log) : m_log(log) {
}

bool CAppLogWnd::Create(const CString& title, QMainWindow* frame, UINT id) {
    // The grid fills the pane; the edges are the dock layout's.
    if (!CreateBar(title, frame, id, SCBS_SIZECHILD)) {
        return false;
    }
    m_grid = new CGridWnd(nullptr);
    m_grid->setObjectName(QString::number(kAppLogGridId));
    m_grid->SetSelectionBackColor(kSelectionBack);
    m_grid->SetCurrentRowColors(kDefaultColor, kDefaultColor, kCurrentRowOutline);
    m_grid->SetStyleFlags(kGridDottedLines | kGridRowHeader, /*on=*/false);
    m_grid->SetStyleFlags(kGridWideOutline | kGridNoColumnDrag | kGridOutlineCurrentRow | kGridMultiSelect |
                              kGridDarkHeaderLines | kGridHotTracking | kGridFollowLastRow,
                          /*on=*/true);
    m_grid->SetFontByName(u"Tahoma", 8);
    m_grid->SetDataSource(this, /*auto_fit=*/true);
    // Set after the data source, which is attached with auto_fit on, so that the fixed widths are
    // applied last.
    m_grid->SetColumnWidth(0, kTimeColumnWidth);
    m_grid->SetColumnWidth(1, kTextColumnWidth);
    SetChild(m_grid);
    return true;
}

CAppLogWnd::~CAppLogWnd() {
    // Runs while the IGridData part still exists, so the grid lets go of it before that part is
    // destroyed.
    if (m_grid != nullptr) {
        m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
    }
}

void CAppLogWnd::SyncWithData() {
    if (m_grid != nullptr) {
        m_grid->SyncWithData();
    }
}

int CAppLogWnd::GetRowCount() const {
    return m_log.GetRowCount();
}

int CAppLogWnd::GetColumnCount() const {
    return kVisibleColumns;
}

const char16_t* CAppLogWnd::GetColumnTitle(int column, SCellFormat& format) {
    return m_log.GetColumnTitle(column, format);
}

int CAppLogWnd::FindColumn(const char16_t* title) const {
    return m_log.FindColumn(title);
}

// The level is read by row, whichever column is asked, so both cells of a row get the same
// colours; a level outside 1 to 3 sets none here.
const char16_t* CAppLogWnd::GetCellText(int row, int column, SCellFormat& format) {
    const SLogLevelColors colors = LogLevelColors(m_log.GetInt(row, kLogColumnLevel));
    if (colors.text != kDefaultColor) {
        format.text_color = colors.text;
    }
    if (colors.back != kDefaultColor) {
        format.back_color = colors.back;
    }
    return m_log.GetCellText(row, column, format);
}

bool CAppLogWnd::SortByColumn(int /*column*/, bool /*add_key*/) {
    return false;
}
