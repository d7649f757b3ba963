#pragma once
// CTarvonApp: the one application object. It owns the QApplication (or uses
// the one that exists, as the tests do), starts the program in InitInstance
// (settings store, language text, default and cached settings, document
// templates, main frame, catalog templates, first connection), runs the event
// loop in Run and writes back what it keeps in ExitInstance.
//
// During the run it holds what many windows share: the cached settings, the
// document templates with the open documents, the application log (a data set
// fed from any thread through a queue), a table of stored texts and the usage
// counters.
//
// Threads: OnLogEvent runs on any thread (inside the KLog lock, taking the log
// queue's lock inside it); everything else runs on the window thread.

#include <QPointer>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "foundation/delegate.h"
#include "foundation/log.h"
#include "foundation/xml_parser.h"
#include "grid/format/cell_format.h"
#include "platform/core/c_string.h"
#include "platform/gui/command_registry.h"
#include "shell/doc_templates.h"
#include "shell/program_services.h"
#include "shell/recent_file_list.h"
#include "windows/favorites_store.h"

struct SQuickDiffSide;
class CMainFrame;
class CNewMenu;
enum class ESessionSave; // shell/main_frame.h
class CMDIChildBaseWnd;
class CTarvonDoc;
class KQtUserPrompt;
class KSingleInstance;
class QApplication;
class QWidget;

// Minutes of inactivity after which a query window closes its connection,
// by the Servers page's "ConnectionAutoClose" choice: Never, 10, 20 and 30
// minutes, 1, 2, 4, 8, 16 and 24 hours.
inline constexpr int kConnectionAutoCloseNever = 200000000;
inline constexpr int kConnectionAutoCloseChoices = 10;
inline constexpr int CONNECTION_AUTO_CLOSE_MINUTES[kConnectionAutoCloseChoices] = {
    kConnectionAutoCloseNever, 10, 20, 30, 60, 120, 240, 480, 960, 1440};
// The minutes of a stored choice; a choice outside 0-8 (negative included)
// counts as the last one.
int ConnectionAutoCloseMinutes(int choice);

// The row-limit choices of a "RowsLimits" text: comma-separated integers,
// zeros skipped, sorted ascending; an empty text counts as "100".
std::vector<int> ParseRowsLimits(const CString& text);
// The decimals field (decimals + 1) of a "FloatFormat" text: "No rounding"
// gives 0, "Default" 9 (both ignoring case), any other text its integer + 1.
int FloatFormatDecimalsField(const CString& text);
// A "ScriptFileExt" text as a file-dialog filter: trimmed, every CR LF and
// every '=' replaced by '|', then "||" appended.
CString ScriptFileExtToFilter(const CString& text);

// The application's stored-text keys below the text-resource ids.
inline constexpr int kStoredFindStrings = 0;
inline constexpr int kStoredReplaceStrings = 1;
inline constexpr int kStoredFindResult = 2;

// Columns of the application log data set.
inline constexpr int kLogColumnTime = 0;
inline constexpr int kLogColumnText = 1;
inline constexpr int kLogColumnLevel = 2;

// The folder kinds of GetFolder/SetFolder.
inline constexpr int kFolderResults = 2;
inline constexpr int kFolderQueryFiles = 0;

// The environment variable that makes the program report on standard output
// and leave once its main window is shown ("shown" and a line feed); the
// start-up benchmark uses it. The last session is restored as usual (and
// saved by the close); the first connection's dialog is skipped.
inline constexpr char kExitWhenShownVariable[] = "TARVON_EXIT_WHEN_SHOWN";

// The recent-session list: its store section, entry format and size.
inline constexpr char16_t kRecentSessionSection[] = u"Recent Session List";
inline constexpr char16_t kRecentSessionEntry[] = u"File%d";
inline constexpr int kRecentSessionCount = 20;

// The application log's queue: LOG_EVENT copies waiting for the window thread.
class KLogQueue {
public:
    void Push(const LOG_EVENT& event);
    // The oldest record, false when the queue is empty.
    bool Pop(LOG_EVENT& event);
    bool IsEmpty() const;

private:
    mutable std::mutex m_mutex;
    std::deque<LOG_EVENT> m_records;
};

class CTarvonApp : public ICommandTarget {
public:
    // Uses the QApplication that exists, else makes one from the arguments.
    CTarvonApp(int& argc, char** argv);
    ~CTarvonApp() override;
    CTarvonApp(const CTarvonApp&) = delete;
    CTarvonApp& operator=(const CTarvonApp&) = delete;

    // The start-up; false ends the process at once (nothing is saved):
    // a failed start, or a start that handed its command line to a running
    // instance (HandedOver).
    bool InitInstance();
    // The start handed its command line to a running instance and ends.
    bool HandedOver() const {
        return m_handed_over;
    }
    // The frame class this start registered ("TarvonMDIFrame", or
    // "TarvonMDIFrameCmd" for a -S start without -N).
    const char16_t* GetFrameClassName() const {
        return m_frame_class_name;
    }
    // This instance listens for the command lines of later starts.
    bool IsReceivingCommandLines() const;
    // The DBMS type this instance was started on (-S with a -T naming a
    // type); DBMS_NONE for any other start.
    DBMS_TYPE GetStartDbmsType() const;
    // Runs a command line as a start does: -S with a -T naming a DBMS type
    // opens a query window connected directly (and with -Q opens that
    // script in it, with -R runs it); else -W loads that session with its
    // connections. True when the line was one of those (also when the
    // connection failed); false leaves the start to the session restore.
    bool RunCommandLine(const CString& line);
    // Opens the file in the active query window; without one, first a query
    // window through the connection dialog (nothing when it is cancelled).
    void OpenFileInActiveWindow(const CString& path);
    // The event loop; returns its exit code.
    int Run();
    // The shut-down after the main frame closed: writes back what the
    // application keeps and closes every document (stopping its connection).
    int ExitInstance();

    // Reads the cached settings.
    void LoadSettings();
    // LoadSettings; then sends WM_SETTINGS_CHANGED (wParam 0) to every
    // descendant of the main frame and, with `refresh_frame` (the theme
    // changed), repaints each of them where it stands.
    void ApplyOptions(bool refresh_frame);

    // ---- The application log ----------------------------------------------------------
    // The log subscriber: any thread. Always true.
    bool OnLogEvent(const LOG_EVENT& event);
    // Window thread: moves every queued record into the log data set.
    void DrainLogQueue();
    // Columns "Time", "Text", "Level"; grows for the whole run.
    SDBDataSet& GetLogDataSet() {
        return m_log_data_set;
    }
    // The log file of -L: the program's full path with ".log" appended.
    static CString GetLogFilePath();

    // ---- Stored texts -----------------------------------------------------------------
    // A text resource of type "BINRES", kept after the first load; empty when
    // missing.
    CString LoadTextResource(int id);
    void SetStoredText(int key, const CString& text);
    // Empty for a key never stored.
    CString GetStoredText(int key) const;

    // ---- Documents ----------------------------------------------------------------------
    KDocTemplateRegistry& GetTemplates() {
        return m_templates;
    }
    CDocTemplate* FindDocTemplate(const char16_t* key) const {
        return m_templates.FindDocTemplate(key);
    }
    // Opens a query window: a new "Editor" document connected directly or
    // through the login dialog, then its frame. Null when the connection
    // failed (the connection reports why) or no frame could be made ("Failed
    // to create empty document." is shown).
    CMDIChildBaseWnd* OpenQueryWindow(DBMS_TYPE dbms_type, const char16_t* server, const char16_t* database,
                                      const char16_t* user, const char16_t* password, const char16_t* options,
                                      bool direct, bool production);
    // A new document of the template shown in a new frame; null on failure
    // (after the failure box).
    CDocBase* OpenNewDocument(const char16_t* template_key);
    // Shows the document in a new frame of its template (an MDI child of the
    // main window where the template makes those) and takes it into the
    // registry. Null, the document dropped, when no frame could be made, or
    // with `child_only` when the frame is no MDI child.
    QWidget* ShowInNewFrame(CDocTemplate& doc_template, std::unique_ptr<CDocBase> document, bool child_only);
    // WM_FRAME_COMMAND with the code and the argument to the active MDI
    // child, when there is one.
    void SendToActiveChild(WPARAM code, LPARAM argument);
    // Adds a statement a query window ran to the main frame's execution
    // history; before the main frame exists it fails a check.
    void AddToHistory(const CString& sql, int rows_affected, int milliseconds);
    // Quick Diff: what the query windows send to compare. The first call
    // fills the left slot (empty: no text and no rows), later calls the right
    // one. The slots keep a copy of the rows (nothing of the sender's set)
    // until the compare window takes them.
    struct SQuickDiffSlot {
        CString text;
        CString title;
        SDBDataSet data;
        bool IsEmpty() const {
            return text.IsEmpty() && data.GetRowCount() <= 0;
        }
    };
    void AddToQuickDiff(const CString& text, const SDBDataSet* set, const CString& title);
    const SQuickDiffSlot& GetQuickDiffSlot(int side) const {
        return side == 0 ? m_quick_diff_left : m_quick_diff_right;
    }
    // When the right slot is filled: both slots move into the two sides and
    // are emptied; false (nothing moved) otherwise. In data_compare_frame.cpp.
    bool TakeQuickDiffSlots(SQuickDiffSide& left, SQuickDiffSide& right);
    // IDYES or IDNO; see the production and development option bits.
    int ConfirmRestrictedAction(bool production, const CString& text, DWORD flag_bit);

    // ---- Cached settings --------------------------------------------------------------
    CMainFrame* GetMainFrame() const;
    int GetIdleCloseMinutes() const {
        return m_idle_close_minutes;
    }
    const CString& GetSqlLogFolder() const {
        return m_sql_log_folder;
    }
    const SCellFormat& GetNumberFormat() const {
        return m_number_format;
    }
    const SCellFormat& GetDateTimeFormat() const {
        return m_date_time_format;
    }
    // kFolderResults: the results folder; any other kind: the query-file folder.
    const CString& GetFolder(int kind) const;
    void SetFolder(int kind, const CString& folder);
    const CString& GetScriptFileFilter() const {
        return m_script_file_filter;
    }
    DWORD GetScriptFlags() const {
        return m_script_flags;
    }
    DWORD GetFormatterFlags() const {
        return m_formatter_flags;
    }
    int GetDevOptions() const {
        return m_dev_options;
    }
    int GetProdOptions() const {
        return m_prod_options;
    }
    bool HasProdOption(DWORD bit) const {
        return (static_cast<DWORD>(m_prod_options) & bit) != 0;
    }
    const std::vector<CString>& GetExcelTemplates() const {
        return m_excel_templates;
    }
    const std::vector<int>& GetRowLimits() const {
        return m_row_limits;
    }
    bool GetOpenSessionConnections() const {
        return m_open_session_connections;
    }
    const CString& GetLastSessionPath() const {
        return m_last_session_path;
    }
    void SetLastSessionPath(const CString& path) {
        m_last_session_path = path;
    }

    // ---- Sessions -----------------------------------------------------------------------
    // Writes the main window's placement and every window that can be kept in
    // a session into the file at `path`. On success the path becomes the
    // last session path, and `closing` then clears it. False when the file
    // could not be written (the old file and the last session path are then
    // untouched).
    bool SaveSession(const CString& path, bool closing);
    // Opens the windows of the session file at `path` (at start-up the main
    // window takes the file's placement too). A window whose connection
    // fails opens without one; the failures are reported together, each
    // message once, when every window is open. A window that cannot be
    // opened at all is kept as it was read and written back by the next
    // save. False for a file that cannot be read, has another root or lists
    // no window; else the path becomes the last session path. At start-up a
    // file that is there but cannot be loaded is reported; the program's own
    // default session, read and found damaged, is renamed aside (".damaged",
    // ".damaged2", ...) before anything writes a new one.
    bool LoadSession(const CString& path, bool startup, bool open_connections);
    // The session save of the closing walk. When the file cannot be written
    // the user chooses: Retry, Save As…, Quit without saving, or Cancel
    // (the program stays open). A session command reports the failure and
    // keeps its windows open.
    ESessionSave SaveSessionOrAsk(bool session_command);
    // The Save and Load Session commands' file dialogs and what follows them.
    void PromptSessionFile(bool load);
    // The session file dialog; the chosen path, empty when cancelled.
    CString AskSessionPath(bool load);
    // The main window's title for the last session path.
    void UpdateMainTitle();
    // Loads the session the user chose (Load Session, a recent entry) after
    // its predecessor closed; on success it goes first in the recent list,
    // else "Failed to load Workspace" is shown and no session is open.
    void LoadChosenSession(const CString& path);
    // The recent sessions, most recent first.
    KRecentFileList& GetRecentSessions() {
        return m_recent_sessions;
    }
    // Recent session entry `index`: the current session is saved and its
    // windows close (a refusal keeps them), then the entry loads.
    void OpenRecentSession(int index);
    // Fills the recent-session popup: an entry per session, or the disabled
    // "No Session" placeholder.
    void FillRecentSessionMenu(CNewMenu& popup);
    // Where the session is saved: the last session path, else the default
    // session file in the configuration folder.
    CString GetSessionSavePath() const;
    // The session's windows are being asked to close.
    bool IsClosingSessionWindows() const {
        return m_closing_session_windows;
    }
    // The usage counters, written back at exit.
    void AddQueries(int count) {
        m_query_count += count;
    }
    void AddRows(int count) {
        m_row_count += count;
    }
    int GetQueryCount() const {
        return m_query_count;
    }
    int GetRowCount() const {
        return m_row_count;
    }
    static constexpr int GetSettingsVersion() {
        return 60000;
    }

    // ---- Favourites (tarvon_app_favorites.cpp) ---------------------------------------
    // The favourites of a connection key (windows/favorites_store.h): null
    // when not loaded yet, or with `create` read from its file first.
    SFavorites* GetFavorites(const CString& key, bool create);
    // The entry of the key, read from its file when it was not loaded yet.
    SFavorites& FindFavorites(const CString& key);
    // Adds the object to, or removes it from, the key's favourites and tells
    // every query window (CChildFrame::OnFavoriteChanged).
    void UpdateFavoriteObject(const SDbObject& object, const CString& key, bool add);
    // At exit: writes the modified entries' files (a failure is logged at
    // level 3) and frees every entry.
    bool SaveFavorites();

    // The services the application hands to its windows (program_services.h):
    // complete once InitInstance has made the command registry.
    const SProgramServices& GetServices() const {
        return m_services;
    }

    // ---- Commands ---------------------------------------------------------------------
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    void OnNewConnect();
    // Open with no query window to take it: the Open dialog for script
    // files, then a new query window (connected through the login dialog)
    // that opens them. Nothing when either is cancelled.
    void OnFileOpen();
    // Configure Speed Typing: the shortcuts in their dialog.
    void OnSpeedTyping();
    // Help > About: the About box, modal.
    void OnAbout();
    // Print Setup: the page set-up of the program's printer.
    void OnFilePrintSetup();

private:
    void InstallServices();
    void CreateCommandRegistry();
    void CreateDocTemplates();
    void WriteStartupLog();
    bool CreateMainFrame();
    // The main frame's history window: its file read, its commands sent to
    // the active query window.
    void LoadExecutionHistory();
    void RunFirstConnection();
    // The walk the main frame runs when it closes, and the session commands:
    // every child frame that can be saved in a session is asked to save its
    // scripts first; then the session is saved and, for a session command,
    // its windows close.
    bool CloseSessionWindows(bool session_command);
    // At start-up with "SessionState" 1: the last session, or the default
    // one; true when it was loaded.
    bool RestoreLastSession();
    void ReportShownWhenExposed();
    // Reports the session file at `path` that could not be loaded, renaming
    // it aside only when it is the program's own default session and was
    // read; false when there is no such file.
    bool ReportUnloadedSession(const CString& path, const CString& reason);
    // Loads the session the command line names (-W); a path with nothing
    // there is reported, and nothing is renamed. False when not loaded.
    bool LoadNamedSession(const CString& path);
    // Frames of the documents closed since the last call are gone: their
    // documents go too.
    void WriteBackAtExit();

    // Where OnLogEvent posts WM_APP_LOG_PENDING: the main frame once it
    // exists. Any thread.
    void SetLogTarget(const HWND& target);
    HWND GetLogTarget() const;

    // A command line a later start handed over: to the main frame as
    // WM_COPYDATA, kept until the frame exists.
    void OnCommandLineReceived(const CString& line);

    std::unique_ptr<QApplication> m_own_application;
    CString m_command_line;
    std::unique_ptr<KSingleInstance> m_single_instance;
    std::vector<CString> m_pending_command_lines;
    bool m_handed_over = false;
    const char16_t* m_frame_class_name = u"TarvonMDIFrame";
    bool m_initialised = false;
    bool m_exit_when_shown = false;
    bool m_closing_session_windows = false;

    // Made before the document templates, whose menus share its actions;
    // its routing chain is the main frame's once that exists.
    std::unique_ptr<KCommandRegistry> m_command_registry;
    KDocTemplateRegistry m_templates;
    // What the windows are handed: this application, the command registry
    // and the templates.
    SProgramServices m_services;
    QPointer<QWidget> m_main_frame;
    // The start-up splash until it closes.
    QPointer<QWidget> m_splash;
    std::shared_ptr<KQtUserPrompt> m_user_prompt;

    int m_idle_close_minutes = kConnectionAutoCloseNever;
    CString m_sql_log_folder;
    SQuickDiffSlot m_quick_diff_left;
    SQuickDiffSlot m_quick_diff_right;
    SDBDataSet m_log_data_set;
    SCellFormat m_number_format;
    SCellFormat m_date_time_format;
    CString m_query_file_folder;
    CString m_results_folder;
    CString m_script_file_filter;
    DWORD m_script_flags = 0;
    DWORD m_formatter_flags = 0;
    int m_dev_options = 0;
    int m_prod_options = 0;
    KDelegator<CTarvonApp, LOG_EVENT> m_log_subscriber;
    std::vector<std::pair<int, CString>> m_stored_texts;
    std::vector<CString> m_excel_templates;
    KLogQueue m_log_queue;
    // Workers read it, so it is kept apart from the window-thread members.
    mutable std::mutex m_log_target_mutex;
    HWND m_log_target{};
    std::vector<int> m_row_limits;
    CString m_last_session_path;
    KRecentFileList m_recent_sessions{kRecentSessionSection, kRecentSessionEntry, kRecentSessionCount};
    // Why the last SaveSession failed.
    CString m_session_save_error;
    // The loaded session's windows that could not be opened, as they were
    // read (a "DOCUMENTS" root).
    SXMLParser m_kept_session_elements;
    int m_query_count = 0;
    int m_row_count = 0;
    std::unique_ptr<KFavoritesStore> m_favorites;
    bool m_log_to_file = false;
    bool m_open_session_connections = false;
};
