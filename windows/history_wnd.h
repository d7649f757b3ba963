#pragma once
// CHistoryWnd: the execution history, the statements the query windows ran
// successfully, newest first, at most 256. The main frame owns the one
// window; query windows add to it after each statement, and the user opens
// it (SQL History) to run a statement again in the active query window or to
// paste it into the active script. The list is read from and written to the
// history file ("SQLExecuteHistory.xml" in the configuration folder).
//
// The items are a ring: once it holds 256, each addition overwrites the
// oldest and the head moves back by one, so grid row r is the item at
// (head + r) modulo 256 and row 0 is always the newest. The window is its
// grid's data source; it is a tool window kept on top of the main window and
// is hidden, never destroyed, when the user closes it. While the focus is in
// it, it is the first node of the main window's command routing, so the
// items of its context menu show what its own commands would do. While it is hidden an
// addition only marks the grid stale: a script of thousands of statements
// measures no wrapped SQL text until the window is shown.
//
// Threads: the window thread only.

#include <QWidget>

#include <functional>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "platform/gui/command_registry.h"

class CGridWnd;
class QKeyEvent;

// One executed statement.
struct SHistoryItem {
    static constexpr int kDefaultRowHeight = 17;

    SDateTime dtm; // local date and time when it was added
    int rows = 0;  // rows affected, never negative
    int time = 0;  // elapsed milliseconds
    CString sql;   // the statement
    int row_height = kDefaultRowHeight;
};

// The grid's data columns.
inline constexpr int kHistoryColumnDate = 0;
inline constexpr int kHistoryColumnRows = 1;
inline constexpr int kHistoryColumnTime = 2;
inline constexpr int kHistoryColumnSql = 3;

// The grid's control id in the window.
inline constexpr int kHistoryGridId = 101;
// The Esc accelerator's command: the window hides.
inline constexpr UINT kHistoryHideCommand = 32096;
// The history file in the configuration folder.
inline constexpr char16_t kHistoryFileName[] = u"SQLExecuteHistory.xml";

class CHistoryWnd : public QWidget, public IGridData, public ICommandTarget {
public:
    static constexpr int kCapacity = 256;
    static constexpr int kFirstWidth = 400;
    static constexpr int kFirstHeight = 300;

    // Sends WM_FRAME_COMMAND with the code (14 run, 15 insert) and the
    // statement to the active query window.
    using FrameCommandSender = std::function<void(WPARAM code, const CString& sql)>;
    // The local date and time an added item is stamped with.
    using Clock = std::function<SDateTime()>;

    // A tool window on top of `parent` (the main window), hidden.
    explicit CHistoryWnd(QWidget* parent = nullptr);
    ~CHistoryWnd() override;
    CHistoryWnd(const CHistoryWnd&) = delete;
    CHistoryWnd& operator=(const CHistoryWnd&) = delete;

    // Where Execute and Paste to Script send the statement; the program
    // sets it when it makes the window, and a command that finds none fails
    // a check.
    void SetFrameCommandSender(FrameCommandSender sender);
    // The clock of new items; by default the local time now.
    void SetClock(Clock clock);

    // Adds the statement as the newest item (negative rows count as 0).
    void AddItem(const CString& sql, int rows, int milliseconds);
    // Removes every item.
    void Clear();
    // Save: writes every item, newest first, as ITEM elements of a
    // SQLHISTORY document to `path` through a temporary file; false, with
    // the old file whole and `error` saying why, when it cannot be written.
    // Load: replaces the items with the first 256 child elements of the
    // file's root, sorted newest first (equal times keep the file's order);
    // false, with the list empty and `error` saying why, when the file
    // cannot be read or parsed.
    bool ReadWriteHistoryFile(const CString& path, bool save, CString* error = nullptr);

    // Shows the window at the screen point (400 x 300 the first time, its
    // own size after), in front, with the focus in the grid.
    void ShowAt(QPoint screen_point);
    // The SQL of the grid's current row; empty when there is none.
    CString GetSelectedSql() const;

    int GetItemCount() const {
        return static_cast<int>(m_items.size());
    }
    // The item shown in grid row `row` (0 is the newest).
    const SHistoryItem& GetItem(int row) const;
    CGridWnd& GetGrid() {
        return *m_grid;
    }

    // Execute (32601), PasteToScript (33184), Copy (33302), ClearHistory
    // (33355) and hide (32096); false for any other id and for a command
    // that needs a current row when there is none.
    bool OnCommand(UINT id) override;
    // Claims the commands OnCommand runs: enabled when it would act (Clear
    // History while there are items).
    bool OnUpdateCommand(UINT id, SCommandState& state) override;

    // ---- IGridData: Date, Rows, Time and the wrapped SQL ----
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    // Always 1.
    int FindColumn(const char16_t* title) const override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    int GetRowHeight(int row, int default_height) const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOfRow(int row) const;
    bool HasCurrentRow() const;
    bool OnGridEvent(const KGuiEvent& event);
    bool HandleAccelerator(const QKeyEvent& event);
    void SendToActiveChild(WPARAM code);
    // The grid re-reads the items and measures the rows; only while shown.
    void RefreshGrid();
    void ScheduleRefresh();
    void FitColumns();

    std::vector<SHistoryItem> m_items;
    int m_head = 0;
    CGridWnd* m_grid = nullptr;
    KDelegator<CHistoryWnd, KGuiEvent> m_grid_events;
    FrameCommandSender m_send_frame_command;
    Clock m_clock;
    bool m_sized = false;
    bool m_grid_stale = false;
    bool m_refresh_queued = false;
    CString m_cell_text; // the text GetCellText hands out, alive until the next call
};
