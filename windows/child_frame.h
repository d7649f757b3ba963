#pragma once
// CChildFrame: the query window, one per open connection. It is the widget
// inside the connection's MDI sub-window and holds:
//   - the connection toolbar (toolbar 129) with the database combo;
//   - a three-pane CTSplitWnd: the object list (left), the script tab bar
//     (top right; one CEditObjView per tab) and the results tab bar (bottom;
//     the result grid view, the text-results edit and the messages view);
//   - the window's state for the statement road and the result
//     presentation: result views (VDataSet, owned, never empty), the run
//     view, counters, the window flags and the option bytes.
//
// The frame does not own its connection: the document does, and closing the
// document stops the connection. Whatever the frame needs from the program
// above it (the MDI frame's title, closing the frame, the application's
// idle minutes, telling every window that files changed) goes through
// IChildFrameHost, so this library does not depend on the shell.
//
// Commands reach the frame as the active child's command target (the
// sub-window's widget), private messages through its HWND; the connection's
// completions (WM_DB_REQUEST_DONE) come here as well.
//
// Threads: the window thread only.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dbaccess/db_object.h"
#include "foundation/buffered_output.h"
#include "foundation/date_time.h"
#include "foundation/delegate.h"
#include "foundation/file.h"
#include "foundation/gui_event.h"
#include "foundation/xml_parser.h"
#include "framework/search_source.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_message_target.h"
#include "resources/resource_ids.h"
#include "windows/command_table.h"
#include "windows/console.h"
#include "windows/result_view.h"
#include "windows/row_sql.h"
#include "windows/script_runner.h"
#include "windows/sql_log_line_ends.h"
#include "windows/statement_log.h"
#include "windows/table_edit_helper.h"

class CComboColumnBox;
class CDlg_ObjectProperties;
class CDlgTemplateParams;
class CDBMessageView;
class CEditObjView;
class CNewToolBar;
class CObjectListView;
struct SFavorites;
class CTreeServerCtrl;
class QTreeWidgetItem;
class QMenu;
class QDragEnterEvent;
class QDropEvent;
class CTextView;
class CTextEditView;
class CTSplitWnd;
class CTabBarView;
class KConnectionHandler;
class KExcelAutomation;

// Control ids of the window's parts.
inline constexpr int kChildObjectListId = 100;
inline constexpr int kChildScriptTabsId = 101;
inline constexpr int kChildResultTabsId = 102;
inline constexpr int kChildScriptViewId = 200;
inline constexpr int kChildToolBarId = 59402;

// Popups of the shared context menus (IDR_MENU_CONTEXT) the window shows.
inline constexpr int kScriptViewContextPopup = 0;
inline constexpr int kNewFileDropDownPopup = 15;
inline constexpr int kNewFileOracleDropDownPopup = 19;
inline constexpr int kConnectDropDownPopup = 28;
inline constexpr int kDisconnectDropDownPopup = 29;
inline constexpr int kRecentFilesDropDownPopup = 31;
inline constexpr int kQueryPlanDropDownPopup = 36;
inline constexpr int kExecuteDropDownPopup = 37;

// Window flags (CChildFrame::GetWindowFlags).
inline constexpr DWORD kChildFlagLogSql = 0x1;
inline constexpr DWORD kChildFlagLogPerServer = 0x2;
inline constexpr DWORD kChildFlagLogDaily = 0x4;
inline constexpr DWORD kChildFlagLogResults = 0x8;
inline constexpr DWORD kChildFlagUserScript = 0x10;
inline constexpr DWORD kChildFlagScriptedExecute = 0x20;
inline constexpr DWORD kChildFlagShiftRun = 0x40;
inline constexpr DWORD kChildFlagResultInNewTab = 0x80;
inline constexpr DWORD kChildFlagReconnectEachRun = 0x100;

// Run flags of StartExecution (the bits 0x2 and 0x4 are the runner's
// kRunNoTimer and kRunPlainExecute).
inline constexpr DWORD kChildRunUserScript = 0x8; // a script the user ran: window flag 0x10
inline constexpr DWORD kChildRunNoShift = 0x100;  // the Shift key does not ask for new result tabs
// Plan modes.
inline constexpr int kPlanModeEstimated = 16;
inline constexpr int kPlanModeGraphical = 0x20000;

// WM_FRAME_COMMAND codes a query window answers.
inline constexpr WPARAM kChildFrameCodeOpenFile = 10;
inline constexpr WPARAM kChildFrameCodeInsertText = 11;
inline constexpr WPARAM kChildFrameCodeNewScript = 12;
inline constexpr WPARAM kChildFrameCodeInsertTemplate = 13;
inline constexpr WPARAM kChildFrameCodeRunHistory = 14;
inline constexpr WPARAM kChildFrameCodeInsertHistory = 15;
inline constexpr WPARAM kChildFrameCodeIdleMinute = 16;
inline constexpr WPARAM kChildFrameCodeSystemSettings = 18;

// What the query window asks of the program above it. Every answer has a
// harmless default, so a frame without a host (tests) works on its own.
class IChildFrameHost {
public:
    virtual ~IChildFrameHost() = default;
    // The window's title changed (connect, disconnect, database change).
    virtual void OnFrameTitleChanged(const CString& /*title*/) {
    }
    // Closes the window as the user's close would (CloseConnection).
    virtual void CloseFrame() {
    }
    // The application's idle auto-close minutes; by default so many that an
    // idle connection is never closed.
    virtual int GetAutoCloseMinutes() {
        return 200000000;
    }
    // WM_CHECK_FILE_CHANGES to every window of the main frame.
    virtual void BroadcastFileChanges() {
    }
    // The application is closing its session windows.
    virtual bool IsClosingSessionWindows() {
        return false;
    }
    // Brings the window to the front (before a script is saved from it).
    virtual void ActivateFrame() {
    }
    // The connection's state changed: the active-connections list redraws.
    virtual void OnConnectionStateChanged() {
    }
    // The application's row-limit choices (ascending); none by default.
    virtual std::vector<int> GetRowLimitChoices() {
        return {};
    }
    // A script file was chosen in the Open dialog: its folder becomes the
    // window's current folder.
    virtual void OnScriptFileChosen(const CString& /*path*/) {
    }
    // The application's default number and date-time display formats;
    // false (the default) leaves the formats in force as they are.
    virtual bool GetDefaultColumnFormats(SCellFormat& /*number_format*/, SCellFormat& /*date_time_format*/) {
        return false;
    }
    // What the script views ask (IScriptViewHost of editor/gui/edit_obj_view.h).
    // The application's formatter option word; none: the views read the
    // settings themselves.
    virtual std::optional<DWORD> GetFormatterFlags() {
        return std::nullopt;
    }
    // The application's script file filter; empty: a filter for *.sql.
    virtual CString GetScriptFileFilter() {
        return CString();
    }
    // The window's current folder, where Save As opens; empty: the dialog's
    // own choice.
    virtual CString GetScriptFolder() {
        return CString();
    }
    // A script of the window was saved under a new name.
    virtual void OnScriptSavedAs(const CString& /*path*/) {
    }
    // The application's usage counters: statements handed to the server and
    // rows of the results shown.
    virtual void AddQueries(int /*count*/) {
    }
    virtual void AddRows(int /*count*/) {
    }
    // Connects the window's connection again through the login dialog (its
    // DBMS type and server fixed, both editable); false when the user
    // cancelled or the connection failed. None by default.
    virtual bool ConnectWithDialog(KConnectionHandler& /*connection*/) {
        return false;
    }
    // The application's Options dialog: whether there is one (none by
    // default, and the Options commands are then left to the frame), and
    // running it at the page of that id.
    virtual bool HasOptions() {
        return false;
    }
    virtual void RunOptions(int /*page_id*/) {
    }
    // The registry whose actions the window's toolbar and menus show (the
    // main frame's); null (the default): actions of their own.
    virtual KCommandRegistry* GetCommandRegistry() {
        return nullptr;
    }
    // The text of the main frame's quick-find box; empty (the default): none.
    virtual CString GetQuickFindText() {
        return CString();
    }
    // A statement the window ran successfully goes into the application's
    // execution history. None by default.
    virtual void AddToHistory(const CString& /*sql*/, int /*rows_affected*/, int /*milliseconds*/) {
    }
    // The folder of the SQL log files; empty (the default) logs nothing.
    virtual CString GetSqlLogFolder() {
        return CString();
    }
    // A result (or a text, `set` null) for the application's Quick Diff
    // slots, under `title`. None by default.
    virtual void AddToQuickDiff(const CString& /*text*/, const SDBDataSet* /*set*/, const CString& /*title*/) {
    }
    // Where the workbooks of the client command EXPORT excel go; by
    // default the system's temporary folder (the program's query windows
    // give the results folder of the options).
    virtual CString GetExportFolder();
    // A result the dialect marked as a query plan, for the plan window;
    // false when nothing showed it (none by default).
    virtual bool ShowQueryPlan(int /*dbms_type*/, SDBDataSet& /*result*/) {
        return false;
    }
    // Opens a floating results window on what the object transfer record
    // holds (the view to copy, the database and server); false when no
    // window opened (none by default).
    virtual bool OpenResultsWindow() {
        return false;
    }
    // The application's favourites of a connection key
    // (windows/favorites_store.h): with `create` read from their file first.
    // None by default.
    virtual SFavorites* GetFavorites(const CString& /*key*/, bool /*create*/) {
        return nullptr;
    }
    // The connection's password was changed from `old_password`: the
    // registered server's stored password follows. Nothing by default.
    virtual void OnPasswordChanged(KConnectionHandler& /*connection*/, const CString& /*old_password*/) {
    }
    // Adds a favourite of the key or removes it, and tells every query
    // window (OnFavoriteChanged). Nothing by default.
    virtual void UpdateFavoriteObject(const SDbObject& /*object*/, const CString& /*key*/, bool /*add*/) {
    }
    // Generate Scripts on a connection like the window's, for `database`,
    // with `view` (may be null) as the target of scripts sent to a window:
    // runs the dialog until it closes and returns the single output file to
    // open afterwards (empty for none). Nullopt when the program has no such
    // dialog (the default): the command is then disabled.
    virtual std::optional<CString> RunGenerateScripts(KConnectionHandler& /*connection*/, const CString& /*database*/,
                                                      CTextEditView* /*view*/) {
        return std::nullopt;
    }
    virtual bool HasGenerateScripts() {
        return false;
    }
    // Asks before a restricted action (`flag_bit` 1 DROP, 2 TRUNCATE) on a
    // connection in Production mode or not: IDYES or IDNO. By default the
    // question is always asked.
    virtual int ConfirmRestrictedAction(bool production, const CString& text, DWORD flag_bit);
    // The application's "ProdOptions" bits: what a connection in Production
    // mode refuses (1 DROP, 2 TRUNCATE, 4 table data edits, 8 data-changing
    // statements). By default everything.
    virtual DWORD GetProdOptions() {
        return 0xFF;
    }
    // The application's script flags (dialects/object_script.h); by default
    // the drop and owner parts of a CREATE script.
    virtual DWORD GetScriptFlags() {
        return 0x2001 | 0x20000;
    }
};

// List flags of CChildFrame::RunObjectCommand.
inline constexpr DWORD kObjectFromScriptView = 0x1; // the script view's menu: new tab, plain DROP of a temporary table
inline constexpr DWORD kObjectInSelection = 0x2;    // one of the object list's selected objects
inline constexpr DWORD kObjectFirstSelected = 0x4;
inline constexpr DWORD kObjectLastSelected = 0x8;
// Result bits of CChildFrame::RunObjectCommand (0: done or failed).
inline constexpr DWORD kObjectCancelled = 0x10; // the user said no: the selection's later objects are left
inline constexpr DWORD kObjectDropped = 0x20;   // the object's item goes
inline constexpr DWORD kObjectTruncated = 0x40; // the table's row count is 0

class CChildFrame : public TMessageReceiver<QWidget>, public ICommandTarget, public ISearchSource {
public:
    // The connection belongs to the document and outlives the frame.
    // `restoring` is set when the document comes from a session: no first
    // script tab is made and activation does not focus the script view.
    CChildFrame(KConnectionHandler& connection, IChildFrameHost* host, bool restoring, QWidget* parent = nullptr);
    ~CChildFrame() override;
    CChildFrame(const CChildFrame&) = delete;
    CChildFrame& operator=(const CChildFrame&) = delete;

    // Builds the panes, the toolbar and the first tabs, reads the settings
    // and becomes the connection's owner window. False when the toolbar
    // could not be made; the window is then unusable.
    bool Create();

    KConnectionHandler& GetConnection() {
        return m_connection;
    }

    // ---- Parts -------------------------------------------------------------------------------
    CNewToolBar& GetToolBar() {
        return *m_toolbar;
    }
    CTSplitWnd& GetSplitter() {
        return *m_splitter;
    }
    // The left pane; the object list takes it over.
    QWidget& GetObjectsPane() {
        return *m_objects;
    }
    CTabBarView& GetScriptTabs() {
        return *m_script_tabs;
    }
    CTabBarView& GetResultTabs() {
        return *m_result_tabs;
    }
    // The result area: result views, the grid and the text pane, the result
    // commands.
    CResultView& GetResults() {
        return m_results;
    }
    CGridViewEx& GetResultGridView() {
        return m_results.GetGridView();
    }
    CEditBuf& GetTextResults() {
        return m_results.GetTextPane();
    }
    CDBMessageView& GetMessageView() {
        return *m_messages;
    }
    CComboColumnBox* GetDatabaseCombo() const {
        return m_database_combo;
    }

    // ---- Script tabs -------------------------------------------------------------------------
    int GetScriptCount() const;
    // The view of script tab `index`; null when the index names none.
    CEditObjView* GetScriptView(int index) const;
    CEditObjView* GetActiveScriptView() const;
    // A new script tab, titled "Script n" when `title` is empty, inserted at
    // `position` (-1: after the current tab), activated and focused. The
    // view is connected to the window's connection and dialect. Null when
    // the view could not be made (the user was told).
    CEditObjView* NewScriptTab(const CString& title, int position);
    // Closes script tab `index` after saving a modified buffer; false when
    // the save was refused. The last script tab is never closed (true).
    bool CloseScriptTab(int index, bool activate);
    // The tab that has the file (FindOpenScript), else a new tab after the
    // current one with the file loaded and, with `add_to_recent`, the path
    // first in the recent-file list; null when it cannot be read (the user
    // was told).
    CEditObjView* OpenScriptFile(const CString& path, bool add_to_recent = false);
    // The script tab whose file is the file at `path`: the two paths are
    // compared as canonical paths (links resolved), with case, as the file
    // system tells names apart. Null when no tab has it.
    CEditObjView* FindOpenScript(const CString& path) const;
    // CloseOtherTabs: every script tab but the current one closes, the
    // modified ones saved first; stops at the first refused save (false).
    bool CloseOtherScriptTabs();
    // Insert File: the file's text, read with its encoding detected, goes in
    // at the caret of the active script view. False when it cannot be read
    // (the user was told) or there is no script view.
    bool InsertScriptFile(const CString& path);
    // WM_CHECK_FILE_CHANGES: each script whose file's last-write time changed
    // since it was loaded or saved asks to be reloaded; Yes reloads it.
    void CheckFileChanges();
    // Dropped files: the window comes to the front and each file opens as by
    // OpenScriptFile, added to the recent files.
    void OpenDroppedFiles(const std::vector<CString>& paths);
    // The OpenFile command: an Open dialog for one or more script files,
    // each opened as by OpenScriptFile. False when the dialog was cancelled.
    bool OpenScriptFiles();
    // The SaveFile and SaveFileAs commands on the active script: on success
    // the tab takes the file's title and every window hears that files
    // changed. False when nothing was saved (cancelled or failed; the user
    // was told why).
    bool SaveActiveScript(bool save_as);
    // Saves every modified script; false at the first refusal. When closing
    // for a session, scripts without a file keep their text in the session
    // and are not saved.
    bool SaveModifiedScripts(bool for_session);

    // ---- Caption -----------------------------------------------------------------------------
    // Server, "\" and the connect database, ", " and the user, " (" and the
    // session id ")" when known.
    CString GetWindowCaption() const;
    // The entry in the active-connections list: " ", the server, ", ", the
    // current database and, when there is a user, ", " and the user.
    CString GetConnectionCaption();
    // Theme colour 39 while disconnected, else -1.
    COLORREF GetListItemTextColor() const;
    // Rebuilds the title and tells the host.
    void UpdateTitle();

    // ---- State -------------------------------------------------------------------------------
    DWORD GetWindowFlags() const {
        return m_flags;
    }
    void SetWindowFlags(DWORD mask, bool on);
    bool IsPerStatementTabs() const {
        return m_per_statement_tabs;
    }
    bool IsResultsInGrid() const {
        return m_results.IsResultsInGrid();
    }
    int GetIdleCountdown() const {
        return m_idle_countdown;
    }
    int GetPlanMode() const {
        return m_plan_mode;
    }
    int GetExportDateFormat() const {
        return m_export_date_format;
    }
    bool IsRestoring() const {
        return m_restoring;
    }

    // Re-reads the window's settings; `reason` is 1 at creation (the
    // per-statement tabs and the column-type row are read only then), 17
    // after colour-only changes, else 0.
    void OnSettingsChanged(WPARAM reason);
    // A WM_FRAME_COMMAND code with its text (may be null).
    void OnFrameCommand(WPARAM code, const char16_t* text);
    // A request of the connection finished (the statement road's entry).
    void OnRequestDone();
    // The connection went away: toolbar buttons, combos and title follow.
    void OnDisconnected();
    // Connects again: a connection that has a command is stopped first
    // (keeping the command), then it starts again with its stored
    // parameters or, as another user, through the host's login dialog.
    // False when it did not connect; the connection is then closed.
    bool Reconnect(bool as_other_user);
    // Connect (33017) and ConnectAsUser (33387): Reconnect, then the window
    // follows the connection (messages, buttons, database combo, title,
    // idle countdown). False when it did not connect, or when a run is
    // going on (the user is told; nothing changes).
    bool ConnectAndRefresh(bool as_other_user);
    // The window becomes the active child: focuses the active script view
    // unless a session is being restored.
    void ActivateFrame();

    // ---- Connection commands (child_frame_connection.cpp) ------------------------------------
    // RefreshDatabases flags.
    static constexpr DWORD kRefreshDatabaseList = 1; // the database combo is filled again
    static constexpr DWORD kRefreshLoadObjects = 2;  // the chosen database becomes current, its objects loaded
    static constexpr DWORD kRefreshObjectList = 4;   // the object list is filled again
    static constexpr DWORD kRefreshSetSchema = 8;    // the chosen schema becomes current
    // The database combo, the current database and the object list follow
    // `flags`; false when a request failed (the user was told) or a query
    // runs.
    bool RefreshDatabases(DWORD flags);
    // The server type's "StartupScript" runs statement by statement without
    // fetching rows; a failing statement's text becomes an error message.
    void RunStartupScript();
    // Disconnect (and the idle auto-close): the connection stops and the
    // window shows it disconnected.
    void Disconnect();
    // BEGIN TRANSACTION, COMMIT and ROLLBACK (catalog operations 28-30) run
    // synchronously; false when refused or failed (the user was told).
    bool RunTransactionCommand(int operation);
    // The admin menu (its first item ID_ADMIN_FIRST) rebuilt for the
    // connection's dialect: one item per server-information entry.
    void FillAdminMenu(QMenu& menu);
    // Runs entry `index` of the dialect's server-information list and shows
    // its rows; false when it could not run.
    bool RunAdminItem(int index);
    // The recent-file entries after the first one put into `menu` (which
    // holds ID_RECENT_FILE_FIRST), as many as the list has.
    static void FillRecentFilesMenu(QMenu& menu);

    // The splitter, the object list's part and the scripts go into the
    // session: see the session elements below. A script file that cannot be
    // opened at restore stays in the session.
    bool SaveSessionState(SXMLNodeRef element);
    bool LoadSessionState(SXMLNodeRef element);

    // ---- Running scripts ---------------------------------------------------------------------
    // Execute (32601), ExecLine (32602), ExecStatement (32603) and ExecBlock
    // (32604): the active script view's text runs. True when a run started.
    bool OnExecute(UINT id);
    // Runs `text` whose first line is editor line `first_line` (-1: none) of
    // the active script view, after the window's checks (connected, idle;
    // not silent). True when a statement was handed to the connection.
    bool StartExecution(const CString& text, int first_line, DWORD run_flags);
    // Parse (34035): Execute with the dialect's parse-only flag for this run.
    bool OnParse();
    // Cancel (32606): nothing more runs, the running statement is cancelled.
    void OnCancelQuery();
    // Clear Errors (32960): the active script view's error marks, the
    // messages view and the Messages tab's colours.
    void OnClearErrors();
    // A script of this window is running.
    bool IsQueryRunning() const {
        return m_runner != nullptr && m_runner->IsRunning();
    }
    KScriptRunner& GetRunner() {
        return *m_runner;
    }
    // The results bar's status field (information field 0).
    CString GetStatusText() const;

    // The window's smallest useful size: its toolbar, a few lines of script
    // and the results' tab strip. Its preferred size is that, too: the frame
    // that holds it chooses how much more it gets.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // ---- Object commands (child_frame_object_commands.cpp) -----------------------------------
    // Runs an object command (the object menus' 311xx ids, Properties 34007)
    // on one object; `list_flags` are the kObject* bits above. Ctrl (the
    // text to the clipboard) and Shift (a new script tab) are the ones the
    // caller took when the command was chosen (SetObjectCommandKeys).
    // Returns the kObject* result bits; 0 also when the command failed (the
    // user was shown why).
    DWORD RunObjectCommand(const SDbObject& object, UINT id, DWORD list_flags);
    // The modifiers in force when an object command was chosen.
    void SetObjectCommandKeys(Qt::KeyboardModifiers keys) {
        m_object_keys = keys;
    }
    // Shows the object's popup of the shared context menus (the column
    // popup for a column) and returns the chosen command, without running
    // it; 0 when none was chosen.
    UINT TrackObjectMenu(const SDbObject& object, bool column, const QPoint& screen_point);
    // ExecuteProc (31117, no view: the call runs) and ScriptExecute (31118:
    // the call goes into `view`): the dialect's call script with its
    // parameters asked for. False when there is no script or the user
    // cancelled.
    bool ExecuteProcedure(const SDbObject& object, CEditObjView* view);
    // OK in the Insert New Row dialog: the filled INSERT runs (or, with
    // Generate Only, goes into the active script). Always true: the dialog
    // stays open for the next row.
    bool OnInsertRowConfirmed(const CDlgTemplateParams& dialog);
    // The table's rows as INSERT statements into `view` (CurrentScript) or
    // a file the user names (ToFileInsert), or, `as_insert` false, into a
    // delimited, XML or HTML file (ToFile). False when nothing was written.
    bool ExportTableData(CEditObjView* view, const SDbObject& object, bool as_insert);
    // Excel (31149): the table's rows into a new workbook the user names,
    // which then opens. False when nothing was written.
    bool ExportToExcel(UINT id, const SDbObject& object);
    // ModifyTableData (31113): the table's SELECT runs with its results in
    // the grid; when the run ends with rows shown, the grid edits them
    // (BeginTableEdit). False when no run started.
    bool ModifyTableData(const SDbObject& table);

    // ---- Object commands (child_frame_objects.cpp) -------------------------------------------
    // The name at the caret of the active script view as written, with its
    // qualifiers and quotes ("sales"."Order Items"); else the word at the
    // caret; empty when there is neither.
    CString NameAtCaret() const;
    // The object named at the caret (NameAtCaret), found in the dialect's
    // object cache; a name the cache does not know has the cache read again
    // once (objects the window's own scripts made come after it was filled).
    // None while not connected and idle; `name`, when given, gets the name
    // looked for.
    std::optional<SDbObject> ObjectAtCaret(CString* name = nullptr);

    // ---- SQL from result rows (child_frame_row_sql.cpp) --------------------------------------
    // Where generated text goes: the caret of the active script view, the
    // end of its script, a new script tab, or the clipboard.
    enum class ERowSqlTarget { Caret, ScriptEnd, NewTab, Clipboard };
    // The table the shown result's SQL selects from: the one the server
    // described its columns from, else (PostgreSQL, `allow_load`) the one the
    // session's search path resolves the name after FROM to, taken from the
    // dialect's object cache when listed there under exactly that name and
    // owner (the cache read once more when `allow_load`); else the name
    // after FROM looked up in the cache. None for a join, a subquery, or a
    // name neither the server nor the cache knows.
    std::optional<SDbObject> ResultTableObject(bool allow_load = true);
    // A table as the server names it: its schema (or database) and name.
    struct SBaseTable {
        CString owner;
        CString name;
    };
    // The one table the set's columns come from as the driver described
    // them (empty when no column names one); false, `base` empty, when the
    // columns come from two tables.
    static bool ResultBaseTable(const SDBDataSet& set, SBaseTable& base);
    // PostgreSQL: the schema and name of the table the session resolves a
    // name as written to; false when not connected or no table has that name.
    bool ResolveTableOnServer(const CString& name, SBaseTable& base);
    // The cached object of exactly that owner and name (the cache read
    // again once when `allow_load`), else a table object made of the names.
    SDbObject CachedBaseTable(const SBaseTable& base, bool allow_load);
    // The table as generated statements name it: quoted, with its owner;
    // "<table_name>" without one.
    CString ResultTableText(const SDbObject* table);
    // SELECT (1), INSERT (2) or DELETE (4) statements of the selected rows
    // into the script view (or `file`: INSERT of the whole result).
    bool GenerateRowStatements(IBufferedOutput* file, ERowSqlTarget target, int kind);
    // UPDATE (3) or DELETE (4) of each selected row by the table's unique key.
    bool GenerateKeyedStatements(int kind);
    bool OnGenerateWhereIn();
    bool OnGenerateCreateTable();
    // INSERT statements of the whole shown result into a file, written
    // through a temporary beside it. False with the reason in `error`.
    bool ExportResultInserts(const CString& path, ETextEncoding encoding, CString& error);
    // The child and parent rows popup of the grid menu, built afresh.
    void FillRelatedRowsMenu(CNewMenu& grid_popup);
    // Runs the related rows query of item `id` (34110 upward) in a new
    // result tab.
    bool OnChildParentRows(UINT id);
    // What a script view's completion asks of the connection: the object
    // cache of the current database, an object's members.
    void SetScriptCatalogRequests(CEditObjView& view);
    // Properties (34007): the current-object slots get the object at the
    // caret and this window's connection, and a modeless Object Properties
    // dialog opens on them. Null when there is no object at the caret.
    CDlg_ObjectProperties* ShowObjectProperties();
    // Search in Database (32806, child_frame_db_dialogs.cpp): the search
    // dialog on the window's connection, modal; the window owns the
    // connection again afterwards and shows the matches, when there are
    // any, in the current result view. False when not connected and idle.
    bool SearchInDatabase();
    // Generate Scripts (32905): the host's dialog for the current database,
    // with the active script view as the target; afterwards the single
    // output file is opened as a script when OpenAfter asked for it.
    bool GenerateScripts();
    // ReplaceTemplateParameters (33102, child_frame_templates.cpp): the
    // placeholders of the active script view's selection are asked for in
    // the template parameters dialog and, on OK, the filled text replaces
    // the selection. False when there is no selection or the dialog was
    // cancelled.
    bool ReplaceTemplateParameters();

    // ---- Client commands, script variables, template blocks (child_frame_templates.cpp) --------
    // A "CMD" statement of a run, performed here and never sent: see
    // client_command.h. EXPORT sets the pending export, which the next
    // result with columns consumes in place of being shown.
    void RunClientCommand(const CString& statement);
    // Expands the statement's script variables. Those referenced without a
    // value are asked for in the template parameters dialog ("Assign values
    // to Query Variables"); their answers become their values and replace
    // the references. False when the user cancelled: the script ends and the
    // statement is not sent.
    bool PromptScriptVariables(CString& statement);
    // EditScriptVariables (34041): the values of the script's variables
    // (built-in ones aside) in the same dialog; false when there is none or
    // the user cancelled.
    bool EditScriptVariables();
    bool HasEditableScriptVariables() const;
    // When the first line of `text` is a block header ("-- {{ title"),
    // registers the block and takes that line off `text`; false, `text`
    // untouched, otherwise. The toolbar's template-block combo is made with
    // the first block; a title already listed now points at `view`.
    bool AddTemplateBlock(CEditObjView* view, CString& text);
    // After a script is loaded: its "$DEFINE" lines define their variables
    // and its "-- {{" lines register their blocks.
    void ScanScriptDirectives(CEditObjView* view);
    // Runs the lines of the combo's block `index` (up to "-- }}") with run
    // flags 0; false when it could not start (not connected, busy, its
    // script tab closed, an empty block).
    bool OnTemplateBlockSelChange(int index);
    CComboColumnBox* GetTemplateCombo() const {
        return m_template_combo;
    }
    // The workbook the last run's EXPORT excel commands wrote; empty when
    // none did.
    const CString& GetLastWorkbookPath() const {
        return m_last_workbook_path;
    }

    // ---- Data import and bulk copy (child_frame_import.cpp) ----------------------------------
    // The table menu's ImportDataFrom > File: the import dialog on the file
    // (an Open dialog asks for it when `path` is empty). False when nothing
    // was shown (cancelled, not connected, the file or the table's probe
    // failed; the user was told).
    bool ImportTableFromFile(const SDbObject& table, const CString& path);
    // ImportDataFrom > Excel: the workbook's selection (else used range) as
    // INSERT statements in a new script tab "Excel-" and the file's name.
    // False when nothing was written (the user was told).
    bool ImportFromExcel(const SDbObject& table, const CString& path);
    // Bulk Copy to or from a file with the server type's "BCPOut" or "BCPIn"
    // command (bulk_copy.h); its lines go to the messages view. `path` empty
    // asks for the file. False when the dialect has no bulk copy, the
    // dialog was cancelled or the program did not start (its error row is in
    // the messages).
    bool RunBulkCopy(const SDbObject& table, bool to_file, const CString& path);
    // WM_CONSOLE_OUTPUT: a line of a console of this window, or its end.
    void OnConsoleOutput(WPARAM kind, LPARAM console_address);
    // Bulk-copy runs not ended yet.
    int GetRunningConsoleCount() const;

    // ---- The object list (child_frame_object_list.cpp) ---------------------------------------
    // The left pane's object list; null before Create.
    CObjectListView* GetObjectList() const {
        return m_object_list;
    }
    // The key of the connection's favourites: its server text.
    CString GetConnectionKey() const;
    // Fills the object list again; with `reload` the dialect's object cache
    // is read from the server first (connected only). False when the cache
    // could not be read.
    bool RefreshObjectList(bool reload, bool keep_selection);
    // The favourites of a connection key changed: the Favorites folder
    // follows when the key is this window's.
    void OnFavoriteChanged(const CString& key, const SDbObject& object, bool add);
    // The context menu of an object list item (the object menus of the
    // shared context menus by type); returns how many objects the command
    // removed from the tree.
    int OnObjectListMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point);
    // AddToFavorites (31125): the object of the last object list menu (or the
    // focused one) joins the favourites, or leaves them when it was chosen
    // in the Favorites folder. False when there is no object.
    bool ToggleFavorite();

    // ---- Editing result data (child_frame_edit.cpp) ------------------------------------------
    // ModifyResultData (34027): the table the shown result came from (a table
    // or view of the dialect's object cache, named after the first FROM of
    // its SQL text) is edited in the grid: the results bar's status field
    // names it, and the table editor takes the grid over. False when the
    // result has no such table or rows, or the editor did not start (the
    // user was told why).
    bool ModifyResultData();
    // The shown result's rows of `table` are edited in the grid: the status
    // field names the table, the table editor takes the grid over. False
    // without rows, or when the editor did not start.
    bool BeginTableEdit(const SDbObject& table);
    KTableEditHelper& GetTableEditor() {
        return m_table_editor;
    }
    // OnlyCopyUpdate (34028): edited cells give UPDATE statements in the
    // script instead of running them.
    bool IsOnlyCopyUpdates() const {
        return m_only_copy_updates;
    }
    // One edited cell of `set`: the UPDATE of its row (the WHERE clause from
    // the key columns' values before the edit, every column when
    // `key_columns` is empty) is inserted into the active script with the
    // dialect's terminator (only copy UPDATE statements), or else run on the
    // connection and logged; an UPDATE that changed other than one row is
    // reported. False, the cell as it was, when the text is no value of the
    // column's type; false, the new value kept, when the UPDATE failed (the
    // user is told the grid and the table may now differ).
    bool UpdateEditedCell(SDBDataSet& set, const SDbObject& table, const KArray<std::int32_t>& key_columns, int row,
                          int column, const char16_t* text);

    // ---- Commands and messages ---------------------------------------------------------------
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    // The rows of the window's commands, each with the part that registered it.
    const KCommandTable& GetCommandTable() const {
        return m_commands;
    }
    // A status pane's text: the pane view's own panes, else the grid's row
    // and column, selection and Sum. False for a pane the window leaves
    // empty.
    bool OnUpdatePane(UINT id, CString& text) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- ISearchSource (child_frame_search.cpp): the script tabs, and the grid ------------
    ISearchable* GetNextSearchable(ISearchable* after) override;
    ISearchable* GetSearchableOf(QWidget* window) override;
    void ActivateSearchHit(ISearchable* part, int line, int position) override;
    CString GetSearchCaption() override;
    // The quick-find box's text chosen (33187): searched in the active
    // script view from its caret, wrapping, the match selected. False when
    // nothing was found (the user was told) or there is no text or script.
    bool QuickFind(const CString& text);

    // The record of the statements the window ran (history and SQL log file).
    KStatementLog& GetStatementLog() {
        return m_statement_log;
    }
    // From StartExecution to the end of the run it started.
    bool IsRunGoing() const {
        return m_run_going;
    }
    IChildFrameHost& GetHost() {
        return *m_host;
    }
    // A message of the window: in the result text while text mode shows it,
    // else a line of the messages view; an error on a script line marks it.
    void AddMessage(const CString& text, int line, const CString& source, bool error);

    // ---- Status panes ------------------------------------------------------------------------
    // The view whose panes the status bar shows: the text view that has the
    // focus, none while the focus is in the results or the object list (the
    // grid's panes show), else the active script view.
    CTextView* GetPaneView() const;
    // A double click on a pane runs the pane's id as a command: Go To Line
    // (line and column), overwrite mode (OVR), column mode (the selection
    // pane) and read-only (R/W) of the pane view. False for the others.
    bool OnStatusPaneCommand(UINT id);
    bool OnUpdateStatusPaneCommand(UINT id, SCommandState& state);

private:
    using FEventSubscriber = KDelegator<CChildFrame, KGuiEvent>;

    void RegisterScriptCommands();
    void RegisterPaneCommands();
    void RegisterRunCommands();
    void RegisterConnectionCommands();
    void RegisterObjectCommands();
    bool CreateToolBar();
    void CreatePanes();
    void CreateObjectList();
    bool OnObjectListCommand(UINT id);
    // ImportDataFrom > File and Excel, Bulk Copy to and from File on the
    // object of the last object list menu; false for other ids.
    bool OnImportCommand(UINT id);
    bool OnUpdateImportCommand(UINT id, SCommandState& state);
    void DrainConsole(KConsole& console);
    bool OnUpdateObjectListCommand(UINT id, SCommandState& state);
    // The script view's object commands (34002-34007) on the object at the
    // caret, and the object menus' commands while such a menu is open.
    bool OnObjectCommand(UINT id);
    bool OnUpdateObjectCommand(UINT id, SCommandState& state);
    // Quick Diff of the script (34016 the selection, 34019 the whole text).
    bool OnQuickDiffCommand(UINT id);
    bool OnUpdateQuickDiffCommand(UINT id, SCommandState& state);
    // A result (or the grid's selected block of it) to Quick Diff.
    void AddResultToQuickDiff(const SDBDataSet& set, ISelectionRange* selection, const CString& title);
    // The column scripts of the object list's selected columns of a table.
    void InsertColumnScript(UINT id, const SDbObject& table, QTreeWidgetItem* table_item,
                            const std::vector<QTreeWidgetItem*>& selection);
    // A generated script to the clipboard, a new tab or the active view.
    void OutputGeneratedScript(UINT id, const CString& script, CEditObjView* view);
    // The DDL and source commands' script.
    void OutputObjectScript(UINT id, const SDbObject& object, DWORD list_flags, const CString& script,
                            CEditObjView* view);
    DWORD DropOrTruncate(const SDbObject& object, UINT id, DWORD list_flags);
    void InsertNewRow(const SDbObject& object);
    // A synchronous script request; false (the dialect's text left alone)
    // when refused.
    bool RequestObjectScript(const SDbObject& object, DWORD script_flags, DWORD layout_flags, CString& script);
    // The table's SELECT run synchronously into the connection's result set.
    bool FetchTableRows(const SDbObject& object, int fetch_mode);
    void CreateResultArea();
    void SetUpToolBarButtons();
    void OnToolBarDropDown(UINT id, QPoint screen_point);
    void ShowScriptContextMenu(const QPoint& screen_point);
    bool IsScriptView(const void* sender) const;
    bool OnGuiEvent(const KGuiEvent& event);
    // Commands 34030 to 34032: the focus between the script and the result
    // grid or the object list, or back to the script.
    void OnFocusPane(UINT id);
    bool OnScriptTabEvent(const KGuiEvent& event);
    // The script tab bar's context menu (popup 16 of the shared menus).
    void ShowScriptTabsMenu(const QPoint& screen_point);
    // File, tab and connection commands (child_frame_files.cpp,
    // child_frame_connection.cpp); false for other ids.
    bool OnFileCommand(UINT id);
    bool OnUpdateFileCommand(UINT id, SCommandState& state);
    bool OnConnectionCommand(UINT id);
    bool OnUpdateConnectionCommand(UINT id, SCommandState& state);
    // The database combo's selection ended.
    void OnDatabaseChosen();
    // WM_SETTINGS_CHANGED for colours to the window and its descendants.
    void BroadcastColorsChanged();
    // The menus whose items follow the program (recent files, admin) are
    // filled each time they open.
    void HookDynamicMenus();
    // Insert File's Open dialog.
    bool InsertFileFromDialog();
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    CString NextScriptTitle() const;
    // The end of reading a session part: activation focuses again.
    void FinishRestore();
    void ApplyConnectionButtons();
    // The toolbar's Execute and Cancel buttons follow the run.
    void ApplyRunButtons();
    // Connected and idle; unless silent, the user is told why not.
    bool CheckConnected(bool silent);
    void SelectMessagesTab(COLORREF back_color, COLORREF text_color);
    // What the run reports (through KRunSink) reaches the result view, the
    // messages view and the script view.
    class KRunSink;
    friend class KRunSink;
    class KScriptHost;
    void OnRunStatementStarted(const CString& statement, int statement_line);
    void OnRunResult(const SScriptResult& result);
    void OnRunResultMessagesDone(const SScriptResult& result);
    void OnRunMessage(const CString& text, int line, const CString& source, bool error);
    void OnRunProgress(std::int64_t script_elapsed_ms, int rows_fetched);
    void OnRunEnded(bool last_failed, bool cancelled);
    void OnRunStatementSucceeded(const CString& statement, int rows_affected, std::int64_t elapsed_ms,
                                 SDBDataSet& last_result);
    // The runner's hook: client commands and script variables.
    bool NeedsStatementHook(const CString& statement) const;
    KScriptRunner::EStatementAction OnScriptStatement(CString& statement);
    // The pending export takes the result; false when there is none or the
    // result has no columns (the result is then shown).
    bool ExportPendingResult(SDBDataSet& set);
    void ExportResultToWorkbook(SDBDataSet& set, DWORD flags, const CString& sheet_name);
    // The run's end: the workbook written and opened, the pending export
    // dropped.
    void FinishRunExports();
    // Find (57636), FindNext (57640) and FindObject (31123, the column
    // picker) while the result or messages grid has the focus: Find opens
    // the find dialog in grid mode with the current cell's text. And the
    // quick-find box (33187). False for other ids and places.
    bool OnFindCommand(UINT id);
    bool OnUpdateFindCommand(UINT id, SCommandState& state);
    // The result grid or the messages grid when it holds the focus; null
    // otherwise.
    CGridWnd* GetFocusedGrid();
    // ModifyResultData (34027) and OnlyCopyUpdate (34028); false for other
    // ids (child_frame_edit.cpp).
    bool OnEditDataCommand(UINT id);
    bool OnUpdateEditDataCommand(UINT id, SCommandState& state);
    // The plan modes (34010-34012) and the plan button (34023); false for
    // other ids (child_frame_plan.cpp).
    bool OnPlanCommand(UINT id);
    bool OnRowSqlCommand(UINT id);
    bool OnUpdateRowSqlCommand(UINT id, SCommandState& state);
    bool MakeRowSqlContext(SRowSqlContext& context, bool allow_load, std::optional<SDbObject>* table_object = nullptr);
    std::vector<SRowSqlRect> RowSqlRects(bool whole_result);
    void PutRowSql(const CString& text, ERowSqlTarget target);
    ERowSqlTarget RowSqlTargetFromKeys(bool ctrl_to_end) const;
    bool HasRowSqlSource(bool rows_needed);
    bool OnUpdatePlanCommand(UINT id, SCommandState& state);
    // A result the dialect marked as a plan goes to the plan window; false
    // for any other result.
    bool ShowPlanResult(const SScriptResult& result);
    // Results in New Window (32095): a copy of the shown result view in a
    // floating results window (child_frame_results.cpp).
    void OnResultsNewWindow();
    bool CanOpenResultsWindow();
    // Appends the result set to the open log file as "-- " lines.
    // The pending entries are written once the event loop runs again.

    KConnectionHandler& m_connection;
    IChildFrameHost* m_host;
    IChildFrameHost m_no_host;
    bool m_restoring;
    bool m_created = false;

    // Widgets: children of the frame, deleted with it.
    CNewToolBar* m_toolbar = nullptr;
    CTSplitWnd* m_splitter = nullptr;
    QWidget* m_objects = nullptr;
    CTabBarView* m_script_tabs = nullptr;
    CTabBarView* m_result_tabs = nullptr;
    CDBMessageView* m_messages = nullptr;
    CComboColumnBox* m_database_combo = nullptr;
    CComboColumnBox* m_template_combo = nullptr;
    // The object list and what it asks of the window.
    // (Shared: its type is complete only in child_frame_object_list.cpp.)
    class KObjectListOwner;
    std::shared_ptr<KObjectListOwner> m_object_list_owner;
    CObjectListView* m_object_list = nullptr;
    // The object of the last object list menu, and whether it came from the
    // Favorites folder.
    std::optional<SDbObject> m_menu_object;
    bool m_menu_in_favorites = false;
    // The number of objects the last object list menu's command works on.
    int m_menu_selection_count = 0;
    // The object commands' state: the keys held when the command was
    // chosen, and the Insert New Row dialog's table and subscription.
    Qt::KeyboardModifiers m_object_keys;
    // The table whose rows the running SELECT of Modify Table Data fetches:
    // they are edited when the run ends without error.
    std::optional<SDbObject> m_table_to_edit;
    SDbObject m_insert_row_table;
    std::unique_ptr<KDelegator<CChildFrame, CDlgTemplateParams>> m_insert_row_events;

    // The statement road's state.
    CString m_work_text;
    CString m_remaining_script;
    CString m_current_statement;
    int m_start_line = -1;
    // Script files of the session that could not be opened (name, path):
    // written back with the session, so a file that comes back later (a
    // folder mounted again) is not lost from it.
    std::vector<std::pair<CString, CString>> m_unopened_script_files;
    int m_line_offset = 0;
    DWORD m_flags = 0;
    // The run flags of the run going on (kChildRunUserScript, kRunPlainExecute).
    DWORD m_run_flags = 0;
    // From StartExecution to the end of the run it started: the log file
    // stays open in between.
    bool m_run_going = false;
    int m_idle_countdown = 0;
    int m_plan_mode = 0;
    int m_export_date_format = 0;
    std::uint64_t m_script_start_tick = 0;
    std::uint64_t m_statement_start_tick = 0;
    int m_finished_requests = 0;
    DWORD m_pending_export = 0;
    CString m_pending_export_text;
    // The workbook of the run's EXPORT excel commands, written at its end.
    std::unique_ptr<KExcelAutomation> m_workbook;
    CString m_workbook_path;
    CString m_last_workbook_path;
    POINT m_context_point{0, 0};

    // Option bytes.
    bool m_script_in_new_window = false;
    bool m_sum_stale = false;
    // The Sum pane as last computed; it is computed again only when stale.
    CString m_sum_text;
    bool m_per_statement_tabs = false;
    bool m_only_copy_updates = false;
    // The grid's data and edit handler in modify mode.
    KTableEditHelper m_table_editor;

    // The child and parent rows items of the grid menu as last built.
    struct SRelatedRowsItem {
        CString caption;
        CString other_table;
        std::vector<std::pair<CString, CString>> columns; // (other table's column, result column)
    };
    std::vector<SRelatedRowsItem> m_related_rows;
    // The query whose table the menu last read the object cache again for:
    // a name the cache does not know is looked up once, not at every menu.
    CString m_related_rows_reloaded_for;

    // The result area: the result views, the grid and the text pane.
    CResultView m_results;
    // Bulk-copy runs, each ended by its end notice or with the window; and
    // the folder the last one's file was in.
    std::vector<std::unique_ptr<KConsole>> m_consoles;
    CString m_bulk_copy_folder;

    // One subscriber per event source: the script tab bar, the result grid
    // and each script view.
    FEventSubscriber m_script_tab_events;
    FEventSubscriber m_grid_events;
    std::vector<std::unique_ptr<FEventSubscriber>> m_view_events;
    // The run: the script view it came from (its lines get the error marks),
    // whether a statement of it failed, messages of the result being shown,
    // the Cancel button's animation image.
    QPointer<CEditObjView> m_run_script_view;
    bool m_run_had_errors = false;
    // A statement of the run created, dropped or altered an object.
    bool m_run_changed_objects = false;
    bool m_in_result = false;
    int m_result_messages = 0;
    int m_cancel_image = 0;
    // What the script views ask of the window and the application.
    std::unique_ptr<KScriptHost> m_script_host;
    // "RowsLimitOn" and the first row-limit choice as last read: the limit
    // in force follows them only when they change, so the user's own choice
    // survives unrelated settings changes.
    int m_rows_limit_on_read = -1;
    int m_first_choice_read = -1;
    // Declared last: destroyed first, so no report of a run reaches the
    // window's parts while they are going away.
    std::unique_ptr<KRunSink> m_sink;
    std::unique_ptr<KScriptRunner> m_runner;
    KCommandTable m_commands;
    KStatementLog m_statement_log{*this};
};

// Hands what a run reports to the query window.
class CChildFrame::KRunSink final : public IScriptRunSink {
public:
    explicit KRunSink(CChildFrame& frame) : m_frame(frame) {
    }
    void OnStatementStarted(const CString& statement, int statement_line) override {
        m_frame.OnRunStatementStarted(statement, statement_line);
    }
    void OnResult(const SScriptResult& result) override {
        m_frame.OnRunResult(result);
    }
    void OnResultMessagesDone(const SScriptResult& result) override {
        m_frame.OnRunResultMessagesDone(result);
    }
    void OnMessage(const CString& text, int line, const CString& source, bool error) override {
        m_frame.OnRunMessage(text, line, source, error);
    }
    void OnProgress(std::int64_t script_elapsed_ms, int rows_fetched) override {
        m_frame.OnRunProgress(script_elapsed_ms, rows_fetched);
    }
    void OnStatementSucceeded(const CString& statement, int rows_affected, std::int64_t statement_elapsed_ms,
                              SDBDataSet& last_result) override {
        m_frame.OnRunStatementSucceeded(statement, rows_affected, statement_elapsed_ms, last_result);
    }
    void OnRunEnded(bool last_failed, bool cancelled) override {
        m_frame.OnRunEnded(last_failed, cancelled);
    }

private:
    CChildFrame& m_frame;
};

// Session elements of the query window's scripts.
inline constexpr char16_t kSessionScripts[] = u"SCRIPTS";
inline constexpr char16_t kSessionScript[] = u"SCRIPT";
inline constexpr char16_t kSessionScriptText[] = u"TEXT";
