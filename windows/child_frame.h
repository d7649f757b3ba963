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
#include "windows/result_view.h"
#include "windows/script_runner.h"
#include "windows/sql_log_line_ends.h"
#include "windows/statement_log.h"

class CComboColumnBox;
class CDBMessageView;
class CEditObjView;
class CNewToolBar;
struct SFavorites;
class QMenu;
class QDragEnterEvent;
class QDropEvent;
class CTextView;
class CTextEditView;
class CTSplitWnd;
class CTabBarView;
class KConnectionHandler;
struct SQualifiedName;
class KQueryFind;
class KQueryPlan;
class KQueryQuickDiff;
class KQueryResultEditing;
class KQueryResultsWindow;
class KQueryRun;
class KQueryStatusPanes;
class KQueryTemplates;
class KQueryConnection;
class KQueryRowSql;
class KQueryScriptFiles;
class KQueryImport;
class KQueryObjectCommands;
class KQueryObjectList;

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
    bool IsRestoring() const {
        return m_restoring;
    }

    // Re-reads the window's settings; `reason` is 1 at creation (the
    // per-statement tabs and the column-type row are read only then), 17
    // after colour-only changes, else 0.
    void OnSettingsChanged(WPARAM reason);
    // A WM_FRAME_COMMAND code with its text (may be null).
    void OnFrameCommand(WPARAM code, const char16_t* text);
    // The connection went away: toolbar buttons, combos and title follow.
    void OnDisconnected();
    // Connects again: a connection that has a command is stopped first
    // (keeping the command), then it starts again with its stored
    // parameters; as another user, through the host's login dialog, and the
    // live session ends only when the dialog connects anew. False when it
    // did not connect; the connection is then closed, unless the dialog was
    // cancelled, which leaves the session as it was.
    bool Reconnect(bool as_other_user);
    // Connect (33017) and ConnectAsUser (33387): Reconnect, then the window
    // follows the connection (messages, buttons, database combo, title,
    // idle countdown). False when it did not connect, or when a run is
    // going on (the user is told; nothing changes).
    bool ConnectAndRefresh(bool as_other_user);
    // The window becomes the active child: focuses the active script view
    // unless a session is being restored.
    void ActivateFrame();

    // The splitter, the object list's part and the scripts go into the
    // session: see the session elements below. A script file that cannot be
    // opened at restore stays in the session.
    bool SaveSessionState(SXMLNodeRef element);
    bool LoadSessionState(SXMLNodeRef element);

    // ---- Running scripts ---------------------------------------------------------------------
    // The run: Execute and its kin, Parse, Cancel, Clear Errors, and what a
    // run reports.
    KQueryRun& GetRun() {
        return *m_run;
    }
    // A script of this window is running.
    bool IsQueryRunning() const;
    // Runs `text` whose first line is editor line `first_line` (-1: none) of
    // the active script view, after the window's checks (connected, idle;
    // not silent). True when a statement was handed to the connection.
    bool StartExecution(const CString& text, int first_line, DWORD run_flags);
    // The results bar's status field (information field 0).
    CString GetStatusText() const;

    // The window's smallest useful size: its toolbar, a few lines of script
    // and the results' tab strip. Its preferred size is that, too: the frame
    // that holds it chooses how much more it gets.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // What a script view's completion asks of the connection: the object
    // cache of the current database, an object's members.
    void SetScriptCatalogRequests(CEditObjView& view);

    // ---- Client commands, script variables, template blocks (query_templates.cpp) -------------
    KQueryTemplates& GetTemplates() {
        return *m_templates;
    }

    // The key of the connection's favourites: its server text.
    CString GetConnectionKey() const;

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

    // The record of the statements the window ran (history and SQL log file).
    KStatementLog& GetStatementLog() {
        return m_statement_log;
    }
    // The window's parts, each with its own commands and state.
    KQueryFind& GetFind() {
        return *m_find;
    }
    KQueryStatusPanes& GetStatusPanes() {
        return *m_status_panes;
    }
    KQueryQuickDiff& GetQuickDiff() {
        return *m_quick_diff;
    }
    KQueryPlan& GetPlan() {
        return *m_plan;
    }
    KQueryResultsWindow& GetResultsWindow() {
        return *m_results_window;
    }
    KQueryResultEditing& GetResultEditing() {
        return *m_result_editing;
    }
    // Script files: opening, saving, the recent files and the session's files.
    KQueryScriptFiles& GetScriptFiles() {
        return *m_script_files;
    }
    // The connection commands, the database combo and the admin menu.
    KQueryConnection& GetConnectionCommands() {
        return *m_connection_commands;
    }
    // SQL from result rows and the table the shown result comes from.
    KQueryRowSql& GetRowSql() {
        return *m_row_sql;
    }
    // The object list pane and its menus.
    KQueryObjectList& GetObjectList() {
        return *m_object_list;
    }
    const KQueryObjectList& GetObjectList() const {
        return *m_object_list;
    }
    // The object commands, the object at the caret and the database dialogs.
    KQueryObjectCommands& GetObjectCommands() {
        return *m_object_commands;
    }
    // Data import and bulk copy.
    KQueryImport& GetImport() {
        return *m_import;
    }
    IChildFrameHost& GetHost() {
        return *m_host;
    }
    // A message of the window: in the result text while text mode shows it,
    // else a line of the messages view; an error on a script line marks it.
    void AddMessage(const CString& text, int line, const CString& source, bool error);

    // ---- For the window's parts (the controllers made with it) -------------------------------
    // Connected and idle; unless silent, the user is told why not.
    bool CheckConnected(bool silent);
    // The Messages tab in these colours, selected.
    void SelectMessagesTab(COLORREF back_color, COLORREF text_color);
    // The idle auto-close counts from now again.
    void RestartIdleCountdown();
    // The object `pattern` names in the dialect's object cache. A name the
    // cache does not know has the cache read again once, when `allow_load`
    // and connected and idle: objects the window's own scripts made come
    // after it was filled.
    std::optional<SDbObject> FindCachedObject(const SDbObject& pattern, bool allow_load);
    // The "new window" scripting option: generated scripts go into a new tab.
    bool IsScriptInNewWindow() const {
        return m_script_in_new_window;
    }

private:
    using FEventSubscriber = KDelegator<CChildFrame, KGuiEvent>;

    void RegisterScriptCommands();
    void RegisterPaneCommands();
    bool CreateToolBar();
    void CreatePanes();
    void CreateResultArea();
    void SetUpToolBarButtons();
    void OnToolBarDropDown(UINT id, QPoint screen_point);
    bool IsScriptView(const void* sender) const;
    bool OnGuiEvent(const KGuiEvent& event);
    // Commands 34030 to 34032: the focus between the script and the result
    // grid or the object list, or back to the script.
    void OnFocusPane(UINT id);
    bool OnScriptTabEvent(const KGuiEvent& event);
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    CString NextScriptTitle() const;
    // The end of reading a session part: activation focuses again.
    void FinishRestore();
    void ApplyConnectionButtons();
    class KScriptHost;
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

    // The statement road's state.
    CString m_work_text;
    CString m_remaining_script;
    DWORD m_flags = 0;
    int m_idle_countdown = 0;
    POINT m_context_point{0, 0};

    // Option bytes.
    bool m_script_in_new_window = false;
    bool m_per_statement_tabs = false;

    // The result area: the result views, the grid and the text pane.
    CResultView m_results;

    // One subscriber per event source: the script tab bar, the result grid
    // and each script view.
    FEventSubscriber m_script_tab_events;
    FEventSubscriber m_grid_events;
    std::vector<std::unique_ptr<FEventSubscriber>> m_view_events;
    // What the script views ask of the window and the application.
    std::unique_ptr<KScriptHost> m_script_host;
    // "RowsLimitOn" and the first row-limit choice as last read: the limit
    // in force follows them only when they change, so the user's own choice
    // survives unrelated settings changes.
    int m_rows_limit_on_read = -1;
    int m_first_choice_read = -1;
    KCommandTable m_commands;
    KStatementLog m_statement_log{*this};
    // Result editing after the status panes, so it goes first: its destructor
    // hands the grid back, which may tell the status panes the selection
    // changed.
    std::unique_ptr<KQueryStatusPanes> m_status_panes;
    std::unique_ptr<KQueryFind> m_find;
    std::unique_ptr<KQueryQuickDiff> m_quick_diff;
    std::unique_ptr<KQueryPlan> m_plan;
    std::unique_ptr<KQueryResultsWindow> m_results_window;
    std::unique_ptr<KQueryResultEditing> m_result_editing;
    std::unique_ptr<KQueryScriptFiles> m_script_files;
    std::unique_ptr<KQueryConnection> m_connection_commands;
    std::unique_ptr<KQueryRowSql> m_row_sql;
    std::unique_ptr<KQueryObjectList> m_object_list;
    std::unique_ptr<KQueryObjectCommands> m_object_commands;
    std::unique_ptr<KQueryImport> m_import;
    std::unique_ptr<KQueryTemplates> m_templates;
    // Declared last: destroyed first (and the destructor ends it before
    // anything else), so no report of a run reaches the window's parts while
    // they are going away.
    std::unique_ptr<KQueryRun> m_run;
};

// Session elements of the query window's scripts.
inline constexpr char16_t kSessionScripts[] = u"SCRIPTS";
inline constexpr char16_t kSessionScript[] = u"SCRIPT";
inline constexpr char16_t kSessionScriptText[] = u"TEXT";
