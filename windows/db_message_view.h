#pragma once
// CDBMessageView: the "Messages" tab of a query window. It lists the server
// and driver messages of the statements run, the window's own messages
// (Production-mode refusals, log file errors, client-command messages) and
// the output lines of bulk-copy programs, one row per line of text, in a grid
// of its own. Choosing a row that names a script line (moving the current
// cell onto it, or double-clicking it) asks the owner to show that line.
//
// The view is its grid's data source: it keeps the rows in a result set of
// three columns (kMessageColumn...), the third of which, the error mark,
// stays hidden. Error rows show the text on the theme's error colours.
//
// Adding rows only re-reads the row count (no measuring, no repainting
// before the next paint), so thousands of lines from a long script or a
// bulk-copy program cost a few appends each; the owner calls Refresh once a
// batch is in to fit the columns.

#include <functional>

#include "dbaccess/data_set.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "grid/format/grid_data.h"
#include "grid/grid_view.h"
#include "platform/gui/qt_message_target.h"

// The view's control id in its query window.
inline constexpr int kMessageViewId = 202;

// Data columns of the view's result set.
inline constexpr int kMessageColumnLine = 0;  // "5", "5 (P)", " (P)" or empty; text
inline constexpr int kMessageColumnText = 1;  // one line of the message; text
inline constexpr int kMessageColumnError = 2; // 1 error, 0 otherwise; int32, hidden

class CDBMessageView : public TMessageReceiver<CGridViewEx>, public IGridData {
public:
    // Shows the script line `line` (zero-based) in the active script view;
    // `focus_script` is true when the user double-clicked the message, and
    // the script view should then take the focus.
    using GoToLineHandler = std::function<void(int line, bool focus_script)>;

    // Sets the view up completely: columns, grid styles, font, colours.
    explicit CDBMessageView(QWidget* parent = nullptr);
    ~CDBMessageView() override;

    CDBMessageView(const CDBMessageView&) = delete;
    CDBMessageView& operator=(const CDBMessageView&) = delete;

    // The owner's answer to a chosen message line; empty: nothing happens.
    void SetGoToLineHandler(GoToLineHandler handler);

    // Appends one row per line of `text` (lines end at CR LF, LF or CR; a
    // break at the very end starts no further row). `line` is the zero-based
    // script line, or -1 when the message has none; `source` (null or empty:
    // none) names the stored object the line belongs to. An empty or null text
    // adds nothing. The grid re-reads its row count; nothing is measured.
    void AddLine(const char16_t* text, int line, const char16_t* source, bool error);
    // Removes every row; nothing at all happens when there is none.
    void Clear();
    // Fits the column widths to the content and repaints.
    void Refresh();
    // Makes the last row visible and repaints.
    void ScrollToEnd();

    // The rows as stored, for owners that read a message's text or error mark.
    const SDBDataSet& GetDataSet() const {
        return m_data;
    }

    // ---- IGridData ----
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    // Always -1: the view's columns are not looked up by title.
    int FindColumn(const char16_t* title) const override;
    // The stored text; the text and error columns of an error row get the
    // theme's error background and error text colours.
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    bool GetCellValue(int row, int column, SCellValue& value) override;
    // kColumnWidthHidden for the error column, kColumnWidthAuto otherwise.
    int GetColumnWidth(int column) const override;
    // Messages keep the order they arrived in.
    bool SortByColumn(int column, bool add_key) override;

    // WM_SETTINGS_CHANGED: the grid takes the theme colours again.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void DefineColumns();
    void AppendRow(const char16_t* line_text, const CString& text, bool error);
    bool OnGridEvent(const KGuiEvent& event);

    SDBDataSet m_data;
    KDelegator<CDBMessageView, KGuiEvent> m_grid_events;
    GoToLineHandler m_go_to_line;
};
