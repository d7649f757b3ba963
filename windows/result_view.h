#pragma once
// CResultView: how a query window presents what its statements return. The
// window (CChildFrame) owns one and hands it its results tab bar; the result
// view then owns, inside that bar:
//   - the result views: the list of VDataSet the window's result tabs and
//     script tabs show; the first view always exists;
//   - the result grid view (CGridViewEx, control id 201), which shows the
//     shown view in grid mode;
//   - the text-results pane (CEditBuf, control id 203), which holds every
//     result as fixed-width text in text mode.
// The "Messages" tab (the window's CDBMessageView) is always the bar's last
// tab; the result view adds it but does not own it.
//
// Per-statement result tabs ("MultiResults", fixed at creation): on, every
// script tab shares the first view and results may open new tabs "Result 2",
// "Result 3", ... (the counter only grows); off, each script tab owns a view
// of its own (GetResultView(true) when the tab is made, RemoveResultView when
// it closes) and the one result tab follows the active script tab
// (OnScriptTabActivated).
//
// The window tells it the run's state through SetRunView and
// SetNewTabPerResult (window flags 0x40 or 0x80), hands it every finished
// result (ShowResultSet) and every counters line (ShowCountersLine), and
// forwards the result commands (OnCommand, OnUpdateCommand). The results tab
// bar's six information fields are written here: 0 status (the SQL text of
// the shown view), 2 return status, 3 elapsed time, 4 statement number, 5 rows.
//
// It subscribes to the results bar and the grid itself: choosing a result tab
// shows its view, the bar's tab-list button lists the result tabs with their
// SQL, context menus show the shared popups 1 (grid) and 23 (result tabs),
// and a click on a group row's header opens or closes the group.
//
// Window thread only.

#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dbaccess/data_set.h"
#include "foundation/delegate.h"
#include "foundation/file.h"
#include "foundation/gui_event.h"
#include "grid/data_set_view.h"
#include "grid/grid_view.h"
#include "platform/core/c_string.h"
#include "platform/gui/command_registry.h"
#include "windows/command_table.h"
#include "windows/result_view_text.h"

class CNewMenu;
class VDataSet;
class CGridWnd;
class CTabBarView;
class QWidget;

// The result grid view's control id in its query window.
inline constexpr int kResultGridViewId = 201;
// Grid style bits a query window's result grid starts with.
inline constexpr DWORD kResultGridStyle = 0x14444010;
// Information fields of the results tab bar.
inline constexpr int kInfoFieldStatus = 0;
inline constexpr int kInfoFieldDatabase = 1;
inline constexpr int kInfoFieldReturnStatus = 2;
inline constexpr int kInfoFieldElapsed = 3;
inline constexpr int kInfoFieldStatement = 4;
inline constexpr int kInfoFieldRows = 5;
inline constexpr int kInfoFieldCount = 6;
// What an empty information field shows.
inline constexpr char16_t kInfoFieldBlank[] = u"    ";
// Command ids of the result-tab list popup: the first plus the tab index.
inline constexpr UINT kResultTabListFirst = 44000;
inline constexpr UINT kResultTabListLast = 44100;
// The last command id of the row-limit choices (the first is ID_ROW_LIMIT_FIRST).
inline constexpr UINT kRowLimitLast = 11100;
// Popups of the shared context menus (IDR_MENU_CONTEXT) shown here.
inline constexpr int kGridContextPopup = 1;
inline constexpr int kResultTabsContextPopup = 23;
inline constexpr int kRowLimitContextPopup = 33;

// ---- Display formats of a result set ------------------------------------------

// The application's default number and date-time formats, which
// ApplyDefaultColumnFormats gives every result before it is shown or
// exported. The application sets them at start and after the options change
// (the cached settings live above this library).
void SetDefaultColumnFormats(const SCellFormat& number_format, const SCellFormat& date_time_format);
const SCellFormat& GetDefaultNumberFormat();
const SCellFormat& GetDefaultDateTimeFormat();
// Date-time columns get the default date format; 32-bit, 64-bit and floating
// columns the default number format; any other column the single-line flag
// (and, with kColumnTimestamp, the date format's horizontal alignment); a
// column of numbers kept as text then gets the number format as well.
void ApplyDefaultColumnFormats(SDBDataSet& set);

// ---- Texts of the counters ----------------------------------------------------------

// A whole number with the program's thousands separator: 1024 -> "1,024".
CString FormatGroupedNumber(std::int64_t value);
// Elapsed time: "0.000 s" for 0; otherwise "h:" when there are hours (modulo
// 32), minutes and ":" when there are hours or minutes (two digits after
// hours), seconds (two digits after minutes), with_fraction "." and three
// digits of milliseconds, then " s": 15 -> "0.015 s", 61500 -> "1:01.500 s".
CString FormatElapsedTime(std::int64_t milliseconds, bool with_fraction);
// "Rows affected (1,024) Time (0.015 s)\r\n\r\n", the texts from the
// language keys RowsAffected and Time.
CString FormatCountersLine(std::int64_t rows_affected, std::int64_t statement_milliseconds);

// ---- Row limit ---------------------------------------------------------------------

// One item of the row-limit menu.
struct SRowLimitItem {
    UINT id = 0; // ID_ROW_LIMIT_FIRST + index
    CString caption;
    bool checked = false;
};

// ---- What the result view asks of its window --------------------------------

struct SResultViewHooks {
    // The connection is open / a request runs now. Unset: open and idle.
    std::function<bool()> is_connected;
    std::function<bool()> is_query_running;
    // The dialect's row limit (what the worker fetches at most; 0 none).
    std::function<int()> get_row_limit;
    std::function<void(int)> set_row_limit;
    // The view of the active script tab (per-statement tabs off); unset or
    // null: the first view.
    std::function<VDataSet*()> active_script_view;
    // RerunQuery (34020): the SQL text becomes the remaining script, run
    // with run flags 0.
    std::function<void(const CString& sql)> rerun_query;
    // DiffGridSel (34017, with the grid's selection) and QuickDiffResult
    // (34018, selection null): the set goes to Quick Diff under `title`.
    std::function<void(const SDBDataSet& set, ISelectionRange* selection, const CString& title)> add_to_quick_diff;
    // ViewColBLOB (34001): a new script tab holding `text`, its modified
    // mark cleared.
    std::function<void(const CString& text, const CString& title)> new_script_tab;
    // The grid's context menu is about to open: the owner refills the
    // popups it builds afresh each time (the child and parent rows).
    std::function<void(CNewMenu& grid_popup)> fill_grid_menu;
    // A row filter changed which rows show (and so what a selection sums).
    std::function<void()> rows_filtered;
};

// The row filter commands (Remove Filter, Filter Equal / Not Equal / Less /
// Greater, Hide Rows) of a grid over one result set.
bool IsRowFilterCommand(UINT id);
// Filters the view's rows by the grid's current cell (Hide Rows: the
// selected rows) as the command says; nothing unless the view holds one
// result set, is not transposed and the grid has a current row.
void ApplyRowFilter(CGridWnd& grid, VDataSet& view, UINT id);
// Export to Excel's save dialog over `parent`, then `export_to` (path,
// message, error) into the chosen workbook: a failure shows its error, a
// message shows, and a written workbook opens. False when cancelled or
// failed.
bool ExportToExcelThroughDialog(
    QWidget* parent, const std::function<bool(const CString& path, CString& message, CString& error)>& export_to);

class CResultView {
public:
    // Window option bytes read here; the frame keeps them current.
    struct SOptions {
        bool per_statement_tabs = false; // "MultiResults"; only read by Create
        bool results_in_grid = true;     // "ResultsInGrid"
        bool set_grid_focus = false;     // "SetGridFocus"
        bool messages_in_grid = false;   // IncludeMsgErr
        bool result_text_only = false;   // IncludeTextOnly: no counters line in the text
    };

    CResultView();
    ~CResultView();
    CResultView(const CResultView&) = delete;
    CResultView& operator=(const CResultView&) = delete;

    // Creates the result grid view and the text pane inside `bar`, the first
    // view (the grid's data source), the first result tab ("Result 1" with
    // per-statement tabs, else "Results"), the tab "Messages" showing
    // `messages` (may be null in tests), selects the first tab, sets the
    // bar's navigation and rename styles only with per-statement tabs, and
    // adds the six information fields (the first empty, the others blank).
    // Text mode when options.results_in_grid is false.
    void Create(CTabBarView& bar, QWidget* messages, const SOptions& options);
    void SetHooks(SResultViewHooks hooks);
    SOptions& Options() {
        return m_options;
    }

    // ---- Views ----
    // The first view (made when there is none) or, with `create_new`, a new
    // view appended to the list.
    VDataSet* GetResultView(bool create_new);
    // The view the result grid shows; falls back to the first view.
    VDataSet* GetShownResultView();
    // Per-statement tabs: the shown view; else the active script tab's view;
    // falls back to the first view.
    VDataSet* GetCurrentResultView();
    // Per-statement tabs only (else null): a new view in a tab after
    // `position` (a tab index or TAB_* alias) but before "Messages", titled
    // `title` or "Result n" for the next n when null; selected when set grid
    // focus is on.
    VDataSet* NewResultTab(int position, const char16_t* title = nullptr);
    // Points the grid at the view when it is not the shown one (its grid
    // state saved and the new one's restored), writes the SQL text of its
    // first result set into field 0 and shows its counters.
    void ShowResultView(VDataSet* view);
    // Removes the view from the list (and its tab) and destroys it; the first
    // view steps in where it was shown. Nothing for an unknown view.
    void RemoveResultView(VDataSet* view);
    // Gives every result set of every view the default display formats
    // again (after the options changed) and repaints the grid.
    void ApplyDefaultFormatsToAllViews();
    int GetResultViewCount() const {
        return static_cast<int>(m_views.size());
    }
    // Per-statement tabs off: a script tab became active; its view becomes
    // the first result tab's data and is shown.
    void OnScriptTabActivated(VDataSet* view);

    // ---- The run ----
    // The view that receives the running script's results (null: the first).
    void SetRunView(VDataSet* view) {
        m_run_view = view;
    }
    VDataSet* GetRunView() const {
        return m_run_view;
    }
    // Window flag 0x40 (Shift at the start of the run) or 0x80
    // ("ResultInNewTab"): with per-statement tabs each result opens a tab.
    void SetNewTabPerResult(bool on) {
        m_new_tab_per_result = on;
    }
    // Each result of the run opens a tab of its own.
    bool OpensTabPerResult() const {
        return m_new_tab_per_result && m_options.per_statement_tabs;
    }
    // Prepares the run view for a run (StartExecution step 7): cleared and
    // shown unless results go to new tabs; the grid gets no edit handler and
    // the view's export formatter. Empties the text pane.
    void PrepareRun();

    // One finished result, from the window's WM_DB_REQUEST_DONE handling.
    // `set` gets the default formats first.
    void ShowResultSet(SDBDataSet& set, int rows_affected, int statement_number, int return_status, int elapsed_ms);
    // The counters line of one result: grid mode with messages in the grid
    // adds it as a caption row; grid mode otherwise writes the rows into
    // field 5; text mode appends it to the text unless "result text only".
    void ShowCountersLine(int rows_affected, std::int64_t statement_milliseconds);
    // A message in grid mode with messages in the grid: a caption row (red
    // for an error) of the run view or of a new tab; in text mode the text
    // with "\r\n" line ends and one more "\r\n". Grid mode without messages
    // in the grid: false, the caller lists it in the messages view.
    bool AddMessageText(const char16_t* text, bool error);
    // Fields 2-5 from the view's counters (grid mode only).
    void ShowResultCounters(VDataSet* view);

    // ---- What a run's client commands ask ----
    // The result tab captioned `caption` (ignoring case; never "Messages")
    // is selected, its view cleared and made the run view. False when no
    // tab has the caption.
    bool UseResultTab(const CString& caption);
    // Per-statement tabs: a new tab captioned `caption` after the active one
    // becomes the run view. False without per-statement tabs.
    bool NewRunTab(const CString& caption);
    // The run view's tab (else the active tab) is captioned `caption`;
    // false when that is the Messages tab or there is none.
    bool RenameResultTab(const CString& caption);
    // The shown view's transposed mode toggles (not while it is grouped).
    void ToggleTransposed();
    // The shown view is grouped by the columns titled `group_titles`, with
    // totals of those titled `total_titles` (titles ignoring case; unknown
    // ones are passed over). False, the view unchanged, when it cannot be
    // grouped or no group title names a column.
    bool GroupShownView(const std::vector<CString>& group_titles, const std::vector<CString>& total_titles);
    // Grid or text mode; the first result tab's window switches.
    void SetResultsInGrid(bool on);
    bool IsResultsInGrid() const {
        return m_options.results_in_grid;
    }

    // ---- Commands ----
    // The result commands this view answers; false for other ids.
    bool OnCommand(UINT id);
    bool OnUpdateCommand(UINT id, SCommandState& state);
    const KCommandTable& GetCommandTable() const {
        return m_commands;
    }
    // The row-limit menu's items, rebuilt whenever it opens from the
    // application's choices; the one equal to the current limit is checked.
    void SetRowLimitChoices(std::vector<int> choices);
    std::vector<SRowLimitItem> GetRowLimitItems() const;
    // The row-limit menu (popup 33 of the shared context menus, its items
    // replaced by GetRowLimitItems) at the screen point; the chosen limit
    // applies to the next run.
    void ShowRowLimitMenu(QPoint screen_point, QWidget* window);
    // The limit restored by the toolbar button (34015).
    void SetSavedRowLimit(int limit) {
        m_saved_row_limit = limit;
    }
    int GetSavedRowLimit() const {
        return m_saved_row_limit;
    }
    // Copy as text (33303), CSV (33304), XML (33305) or HTML (33306) of the
    // grid's selection of the shown view's first result set; false when the
    // view does not hold exactly one result set with columns.
    bool CopyAs(UINT id);
    // Exports the shown view's first result set (the selection when there is
    // one) to a file the user picks; false when cancelled or failed (the
    // reason in a message box).
    bool ExportToFile();
    // The export itself, into `path` in `encoding`, the kind chosen by the
    // file name; false with the reason in `error`, the old file left whole.
    bool ExportToPath(const CString& path, ETextEncoding encoding, CString& error);
    // Export to Excel (35001), smart (35002) and as displayed (35003): the
    // grid into an .xlsx file the user picks, with the command's bits (and
    // the row labels when the view is transposed), then the file opened with
    // the desktop's default application. False when cancelled or failed (the
    // reason in a message box); the export's warnings show in a message box.
    bool ExportToExcel(UINT id);
    // The export itself into `path`; false with the reason in `error` and no
    // file left under the path. `message` gets the export's warnings.
    bool ExportToExcelPath(const CString& path, UINT id, CString& message, CString& error);
    // What opens an exported workbook. The default hands it to the desktop,
    // except on a platform that shows nothing (offscreen, minimal); tests set
    // their own. An empty one restores the default.
    using FileOpener = std::function<void(const CString& path)>;
    static void SetFileOpenerForTesting(FileOpener opener);
    // Opens a file the program wrote (a workbook) as the desktop opens it,
    // or through the opener set above. False when nothing here opens it: no
    // desktop (offscreen, minimal), no program registered for its type, or
    // the desktop refused it.
    static bool OpenFile(const CString& path);
    // What tells the user where a workbook lies that no program opened.
    static CString NotOpenedText(const CString& path);
    // OpenFile; when nothing opened the file, a message box says where it
    // was written.
    static void OpenFileOrTell(QWidget* parent, const CString& path);
    // The result tab-list popup items (per-statement tabs): the caption,
    // ": " and the SQL text of the tab's first result set ("Empty" when
    // none), tabs and line feeds as blanks, carriage returns removed.
    std::vector<CString> GetResultTabListTexts() const;

    // The caption of a filter-by-cell item (ID_FILTER_EQUAL to
    // ID_FILTER_GREATER): the column title, " = " (" != ", " < ", " > ") and
    // the current cell's text; empty without a current cell.
    CString GetFilterCaption(UINT id);

    // ---- Status panes (the frame shows them while the window is active) ----
    // "Row: r Col: c", one-based; empty without a current cell.
    CString GetCellPaneText();
    // "[rows x columns]" of the last selection rectangle; empty without one.
    CString GetSelectionPaneText();
    // "Sum: s Avg: a Count: n" over the selected cells of numeric columns
    // (and columns of numbers kept as text) of the shown view, which must
    // hold one result set not transposed; NULL and hidden rows are skipped.
    // Empty without numeric cells. The sum has 9 decimals minus the digits of
    // its whole part, the average at most 4; trailing zeros go, digits are
    // grouped.
    CString ComputeSumPaneText();

    // ---- Widgets and views ----
    CGridViewEx& GetGridView() {
        return *m_grid_view;
    }
    CGridWnd& GetGrid() {
        return m_grid_view->GetGrid();
    }
    CEditBuf& GetTextPane() {
        return *m_text;
    }
    CTabBarView* GetTabBar() const {
        return m_bar;
    }
    // The view shown by result tab `index`; null for "Messages" or a bad index.
    VDataSet* GetTabView(int index) const;
    // The grid's subscribers (the window subscribes its OnGuiEvent here too).
    KDelegate<KGuiEvent>& GetGridListeners() {
        return GetGrid().GetListeners();
    }

private:
    bool OnBarEvent(const KGuiEvent& event);
    // A click on a group row's header opens or closes the group (Ctrl: the
    // whole level); a context menu shows the grid's popup.
    bool OnGridEvent(const KGuiEvent& event);
    // Popup `index` of the shared context menus at the screen point; the
    // chosen command runs through the command routing.
    void ShowContextMenu(int index, QPoint screen_point, QWidget* window);
    // The results bar's tab-list button: the popup of GetResultTabListTexts.
    void ShowResultTabList(QPoint screen_point);
    bool IsMessagesTabActive() const;
    bool HasOneResultSet(VDataSet* view) const;
    bool IsPlainSingle(VDataSet* view) const;
    bool GridCopyEnabled();
    void AttachGrid(VDataSet* view, bool auto_fit);
    void WriteTextResult(SDBDataSet& set);
    void OnRowLimitChoice(int index);
    void OnToggleRowLimit();
    void CloseResultTab(bool others);
    // The groups of the command table, registered when the grid is made.
    void RegisterCommands();
    void RegisterCopyCommands();
    void RegisterOptionCommands();
    void RegisterResultTabCommands();
    // The shown view's current cell when its column holds byte strings.
    bool CurrentBlobCell(SDBDataSet** set, int* column);
    void ViewCellAsHex();
    void ApplyColumnFormat(UINT id);
    bool ColumnFormatEnabled(UINT id);
    int CurrentRowLimit() const;

    SOptions m_options;
    SResultViewHooks m_hooks;
    CTabBarView* m_bar = nullptr;
    QPointer<CTabBarView> m_bar_guard;
    QPointer<CGridViewEx> m_grid_view; // child of the bar
    QPointer<CEditBuf> m_text;         // child of the bar
    QWidget* m_messages = nullptr;
    std::vector<std::unique_ptr<VDataSet>> m_views;
    VDataSet* m_shown = nullptr;
    VDataSet* m_run_view = nullptr;
    int m_tab_counter = 1;
    bool m_new_tab_per_result = false;
    std::vector<int> m_row_limits;
    int m_saved_row_limit = 0;
    KDelegator<CResultView, KGuiEvent> m_bar_events;
    KDelegator<CResultView, KGuiEvent> m_grid_events;
    KCommandTable m_commands;
};
