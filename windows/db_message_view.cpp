/*
 * Keeps script and program messages as rows of a result set and serves that set to its own grid
 * through the data source calls. Text enters through AddLine, which splits it into rows and then
 * lets the grid catch up. The way back runs through the grid's events: a chosen row's Line cell is
 * parsed into a script line and handed to the owner's handler. The result set is shared by both
 * directions, so its columns must exist before the grid is given the source.
 */
#include "windows/db_message_view.h"

#include <utility>

#include "foundation/lang_text.h"
#include "foundation/theme_colors.h"
#include "grid/format/cell_format.h"
#include "platform/core/window_messages.h"

namespace {

// Theme rows of the editor's error marks, which error messages share.
constexpr int kThemeErrorBack = 6;
constexpr int kThemeErrorText = 7;

constexpr char16_t kMessageFontFace[] = u"Tahoma";
constexpr int kMessageFontPoints = 10;

// The zero-based script line a Line cell leads to; -1 for an empty cell and
// for a line of a named source ("5 (P)"), which is not a line of the script.
int ScriptLineOf(const char16_t* line_text) {
    if (line_text == nullptr || line_text[0] == 0) {
        return -1;
    }
    // The limit is tested after each digit, so the 64-bit number cannot overflow however long the
    // digit run is.
    long long number = 0;
    const char16_t* cursor = line_text;
    for (; *cursor >= u'0' && *cursor <= u'9'; ++cursor) {
        number = number * 10 + (*cursor - u'0');
        if (number > 0x7FFFFFFF) {
            return -1;
        }
    }
    // The whole cell must be digits: "5 (P)" stops at the blank and gives -1, as do " (P)" and
    // "0". A plain "5" gives 4.
    if (cursor == line_text || *cursor != 0 || number < 1) {
        return -1;
    }
    return static_cast<int>(number - 1);
}

} // namespace

// The columns are defined before SetDataSource, so the grid meets a complete source. The closing
// OnMessage call is a direct one that gives the grid its first theme colours.
CDBMessageView::CDBMessageView(QWidget* parent)
    : TMessageReceiver<CGridViewEx>(parent), m_grid_events(this, &CDBMessageView::OnGridEvent) {
    setObjectName(QString::number(kMessageViewId));
    DefineColumns();

    CGridWnd& grid = GetGrid();
    grid.SetStyleFlags(kGridRowNumbers, /*on=*/false);
    grid.SetStyleFlags(kGridDarkHeaderLines, /*on=*/true);
    grid.SetFontByName(kMessageFontFace, kMessageFontPoints);
    grid.GetListeners().Subscribe(&m_grid_events);
    grid.SetDataSource(this, /*auto_fit=*/true);
    OnMessage(WM_SETTINGS_CHANGED, 1, 0);
}

CDBMessageView::~CDBMessageView() {
    // The grid is a child widget and outlives this part of the object: it
    // must not ask a half-destroyed source for anything.
    GetGrid().SetDataSource(nullptr, /*auto_fit=*/false);
}

void CDBMessageView::SetGoToLineHandler(GoToLineHandler handler) {
    m_go_to_line = std::move(handler);
}

// Runs in the constructor and again after each clearing. The order of the AddColumn calls must
// match the kMessageColumn constants, which index the cells everywhere else.
void CDBMessageView::DefineColumns() {
    m_data.AddColumn(DSV_TEXT, LangText(u"Line"));
    m_data.AddColumn(DSV_TEXT, LangText(u"Text"));
    m_data.AddColumn(DSV_INT, u"Error");
    SCellFormat text_format;
    text_format.flags = (text_format.flags | kCellHorzAlignSet | kCellAlignRight) & ~kCellAlignCenter;
    m_data.SetColumnFormat(kMessageColumnText, text_format);
}

// Leaves the grid uninformed; AddLine syncs it once after its last row.
void CDBMessageView::AppendRow(const char16_t* line_text, const CString& text, bool error) {
    const int row = m_data.AddRow();
    m_data.SetInt(row, kMessageColumnError, error ? 1 : 0);
    m_data.SetText(row, kMessageColumnLine, line_text);
    m_data.SetText(row, kMessageColumnText, text);
}

void CDBMessageView::AddLine(const char16_t* text, int line, const char16_t* source, bool error) {
    if (text == nullptr || text[0] == 0) {
        return;
    }
    CString line_text;
    if (line >= 0) {
        line_text.Format(u"%d", line + 1);
    }
    if (source != nullptr && source[0] != 0) {
        line_text += u" (";
        line_text += source;
        line_text += u")";
    }

    const char16_t* start = text;
    const char16_t* cursor = text;
    // Each pass that reaches a break or the terminator stores the piece from start to cursor.
    // "a\n\nb\r\n" gives the rows "a", "" and "b": a break in the middle keeps its empty row.
    for (;;) {
        if (*cursor != 0 && *cursor != u'\r' && *cursor != u'\n') {
            ++cursor;
            continue;
        }
        AppendRow(line_text, CString(start, static_cast<int>(cursor - start)), error);
        if (*cursor == 0) {
            break;
        }
        // CR LF counts as one break. Reading cursor[1] stays inside the text, because a CR is
        // followed at least by the terminator.
        if (cursor[0] == u'\r' && cursor[1] == u'\n') {
            ++cursor;
        }
        ++cursor;
        if (*cursor == 0) {
            break; // a break that ends the text opens no empty row
        }
        start = cursor;
    }
    GetGrid().SyncWithData();
}

void CDBMessageView::Clear() {
    if (m_data.GetRowCount() == 0) {
        return;
    }
    m_data.Clear();
    DefineColumns();
    GetGrid().SetDataSource(this, /*auto_fit=*/true);
}

void CDBMessageView::Refresh() {
    GetGrid().FitColumnWidths(/*fill=*/false, /*stretch_last=*/false, /*collapse_empty=*/false);
}

void CDBMessageView::ScrollToEnd() {
    CGridWnd& grid = GetGrid();
    // With no rows the index would be -1, so only the repaint is left to do.
    if (m_data.GetRowCount() > 0) {
        grid.EnsureRowVisible(m_data.GetRowCount() - 1);
    }
    grid.viewport()->update();
}

// Moving the current cell and double-clicking share one path and differ only in the focus flag
// given to the handler. The result is false on every path, even after the handler ran.
bool CDBMessageView::OnGridEvent(const KGuiEvent& event) {
    if (event.code != kGridEventCurrentCell && event.code != kGridEventCellDoubleClick) {
        return false;
    }
    const int row = event.Row();
    // The handler is tested too, since calling an empty std::function throws.
    if (row < 0 || row >= m_data.GetRowCount() || !m_go_to_line) {
        return false;
    }
    const int line = ScriptLineOf(m_data.GetText(row, kMessageColumnLine));
    if (line < 0) {
        return false;
    }
    m_go_to_line(line, /*focus_script=*/event.code == kGridEventCellDoubleClick);
    return false;
}

LRESULT CDBMessageView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    if (message == WM_SETTINGS_CHANGED) {
        CGridWnd& grid = GetGrid();
        grid.ApplyThemeColors();
        grid.viewport()->update();
    }
    return 0;
}

// ---- IGridData ---------------------------------------------------------------------

int CDBMessageView::GetRowCount() const {
    return m_data.GetRowCount();
}

int CDBMessageView::GetColumnCount() const {
    return m_data.GetColumnCount();
}

const char16_t* CDBMessageView::GetColumnTitle(int column, SCellFormat& format) {
    return m_data.GetColumnTitle(column, format);
}

int CDBMessageView::FindColumn(const char16_t* title) const {
    (void)title;
    return -1;
}

const char16_t* CDBMessageView::GetCellText(int row, int column, SCellFormat& format) {
    const char16_t* text = m_data.GetCellText(row, column, format);
    // The colours are set after the data set has filled in the format, so the theme's error
    // colours win. The Line cell of an error row keeps its normal look.
    if (column != kMessageColumnLine && m_data.GetIntOrZero(row, kMessageColumnError) != 0) {
        format.back_color = ThemeColorByIndex(kThemeErrorBack);
        format.text_color = ThemeColorByIndex(kThemeErrorText);
    }
    return text;
}

bool CDBMessageView::GetCellValue(int row, int column, SCellValue& value) {
    return m_data.GetCellValue(row, column, value);
}

int CDBMessageView::GetColumnWidth(int column) const {
    return column == kMessageColumnError ? kColumnWidthHidden : kColumnWidthAuto;
}

bool CDBMessageView::SortByColumn(int column, bool add_key) {
    (void)column;
    (void)add_key;
    return false;
}
