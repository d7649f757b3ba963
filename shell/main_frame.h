#pragma once
// CMainFrame: the program's one top-level MDI frame. It owns the menu bar,
// the main toolbar with the active-connections list, the status bar, the
// shared context menus, the docking panes, and the one-minute idle tick of
// the connection windows; on close it asks the child frames first and keeps
// everything open when one of them refuses.
//
// Connection windows are the child frames (CMDIChildBaseWnd) listed in the
// active-connections list in the order of their first activation; the list's
// item data is the window.
//
// Threads: the window thread only.

#include <QPointer>
#include <QWidget>

#include <cassert>
#include <functional>
#include <memory>
#include <vector>

#include "framework/combo_column_box.h"
#include "framework/new_frame.h"
#include "framework/new_toolbar.h"
#include "platform/core/c_string.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_message_target.h"
#include "shell/program_services.h"

class CAppLogWnd;
class CTemplateManagerWnd;
class DlgQuickConnect;
class CEditReplaceDlg;
class CComboBoxFlat;
class CFindTextDlg;
class CHistoryWnd;
class ISearchable;
class ISearchSource;
class CMDIChildBaseWnd;
class CNewStatusBar;
class CNewToolBar;
class QMdiSubWindow;
class SDBDataSet;
class QTimer;

// The idle tick: WM_FRAME_COMMAND code 16 to every listed window each minute.
inline constexpr int IDLE_TIMER_ID = 1001;
inline constexpr int kIdleTimerPeriodMs = 60000;
inline constexpr WPARAM kFrameCommandIdleMinute = 16;
inline constexpr WPARAM kFrameCommandSettingsChanged = 18;
// The docking panes' ids.
inline constexpr UINT kTemplatePaneId = 123;
inline constexpr UINT kAppLogPaneId = 124;

// One child frame as the closing walk sees it.
struct SChildCloseEntry {
    QWidget* frame = nullptr;
    // Frames of one document template share a group; a refusal skips the
    // rest of its group, as the walk always did.
    int group = 0;
    // Frames that cannot be saved in a session are closed once every other
    // frame agreed.
    bool can_save_in_session = false;
    // Asks the frame to save its modified scripts (argument: save to the
    // session); false when the user refused.
    std::function<bool(bool to_session)> save_modified_scripts;
};

// What became of the session save at the end of the closing walk.
enum class ESessionSave {
    kSaved,
    kNotSaved,  // the user chose to go on without the session
    kCancelled, // the user chose to keep everything open
};

// The closing walk. Every frame that can be saved in a session is asked
// first, in order; when one refuses, nothing is closed and the result is
// false. Otherwise, when `save_session` is set (session saving on or a
// session command), it is called: a cancelled save closes nothing and the
// result is false. Then the frames that cannot be saved in a session are
// closed, and when the session was saved the asked frames are closed too
// when `session_command` is set. Returns whether the close may go on.
bool CloseChildFrames(const std::vector<SChildCloseEntry>& entries, bool to_session, bool session_command,
                      const std::function<ESessionSave()>& save_session);

// The Window menu's list of open windows: its commands (from
// ID_WINDOW_LIST_FIRST), one a window.
inline constexpr int kWindowListMost = 9;

class CMainFrame : public CNewMDIFrameWnd, public ITextDisplay, public IToolTipSource, public KQtMessageTarget {
public:
    // Takes the program's command registry from `services` when it holds
    // one, else makes a registry of its own.
    explicit CMainFrame(const SProgramServices& services = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // What the frame was handed at its making; the members a unit test
    // leaves out are null.
    const SProgramServices& GetServices() const {
        return m_services;
    }

    // Creates the bars, the active-connections list, the status bar and the
    // shared context menus, and starts the idle timer. False when a part
    // could not be created; the frame is then not to be shown.
    bool Create();

    // ---- Operations for other windows ----------------------------------------

    // Null only repaints the list; a listed window becomes the current item; an
    // unlisted one is added with its caption, unless that is empty (then the
    // list shows no current item).
    void SelectConnectionWindow(CMDIChildBaseWnd* window);
    void RemoveConnectionWindow(CMDIChildBaseWnd* window);
    // The listed windows in list order.
    std::vector<CMDIChildBaseWnd*> GetConnectionWindows() const;
    // Shows a plan result in the "Query Plan" window, made over the right
    // half of this frame when there is none, and brings it to the top; false
    // (no window left open for it) when the result holds no plan a builder
    // knows for the server type (shell/query_plan_frame.cpp).
    bool ShowQueryPlan(int dbms_type, SDBDataSet& result);
    CComboColumnBox& GetConnectionList();

    // Text of the message pane: the idle text, shown whenever no menu
    // prompt is.
    void SetStatusText(const CString& text);
    // Gives every indicator pane the text the routing chain reports for its
    // id (the active window's view, then the window, then this frame, which
    // leaves the pane empty). Runs on the command registry's idle timer.
    void UpdateStatusPanes();
    CNewStatusBar* GetStatusBar() const {
        return m_status_bar;
    }
    CNewToolBar* GetToolBar() const {
        return m_tool_bar;
    }
    // The shared context menus (menu 150).
    CNewMenu& GetContextMenu() {
        return m_context_menu;
    }
    // The execution history window, made with the frame (Create), hidden
    // until SQL History shows it; its items are written to the history file
    // when a close is accepted.
    CHistoryWnd& GetHistoryWnd() {
        assert(m_history != nullptr && "the main frame's history window is made by Create");
        return *m_history;
    }

    // The walk run when the frame closes; the application installs its own
    // (document templates in order). Without one the frame walks its MDI
    // sub-windows. The argument is true for a session command.
    void SetCloseSessionWindows(std::function<bool(bool session_command)> walk) {
        m_close_session_windows = std::move(walk);
    }
    // What the frame does when a close was accepted, before it goes (saving
    // the placement and the history); the application may add to it.
    void SetOnCloseAccepted(std::function<void()> handler) {
        m_on_close_accepted = std::move(handler);
    }

    // One idle tick now (what the timer does each minute).
    void OnIdleTick();
    void OnNextConnectionWindow();
    void OnPrevConnectionWindow();
    void OnSelectConnectionWindow();
    // The Window menu's arrangements of the MDI area: the windows cascaded
    // from the top left at their default size; tiled in rows one under the
    // other (horizontally) or in columns side by side (vertically), in a grid
    // when there are more than three; the minimised windows lined up along
    // the bottom. A maximised window is restored first.
    void CascadeWindows();
    void TileWindows(bool horizontally);
    void ArrangeIcons();
    // Registration mode of the login dialog.
    void OnRegisterServer();
    // The Options dialog opened at the page of that id (General when no
    // page has it); the dialog's result.
    int RunOptions(int page_id);

    // ---- Find and replace (main_frame_find.cpp) --------------------------------
    // The search source of the current connection window; null when none.
    ISearchSource* GetActiveSearchSource();
    // The search source of the listed connection window after the one that
    // holds `after` (the first for null); null at the end.
    ISearchSource* FindConnectionSearchSource(ISearchSource* after);
    // Activates the connection window that holds the source and hands it
    // the hit; nothing when no listed window holds it any more.
    void ActivateSearchTarget(ISearchSource* source, ISearchable* part, int line, int position);
    // The program's find and replace dialogs, made on first use.
    CFindTextDlg& GetFindDialog();
    CEditReplaceDlg& GetReplaceDialog();
    // A find request of a script view (0 Find, 2 Replace) or of a result
    // grid (CEditObjView::kFindRequestGrid) opens its dialog with the text
    // the request left in the shared find state.
    void OpenFindDialog(int kind);
    // Closes both dialogs, which saves their histories.
    void CloseFindDialogs();
    // The toolbar's quick-find box; choosing a text in it (Enter, F3 or an
    // entry of its list) runs QuickFind (33187) in the active query window.
    CComboBoxFlat* GetQuickFindBox() const {
        return m_quick_find;
    }
    CString GetQuickFindText() const;

    // ---- Docking panes -----------------------------------------------------------
    // View > Application Log: the log pane, made and docked at the bottom on
    // first use, shown and brought up to date.
    void OnViewAppLog();
    // Null before the first View > Application Log.
    CAppLogWnd* GetAppLogWnd() const {
        return m_app_log;
    }
    // View > Templates: the template folder pane, made and docked at the
    // left on first use; shown when hidden, hidden when shown.
    void ToggleFileBrowser();
    // Null before the first View > Templates.
    CTemplateManagerWnd* GetTemplatePane() const {
        return m_templates;
    }
    // Tools > Quick Connect and New Connection's arrow: the list of the
    // registered servers under the button; nothing while it is open.
    void OnQuickConnect();
    // Null while the list is closed.
    DlgQuickConnect* GetQuickConnect() const {
        return m_quick_connect;
    }

    // ---- ITextDisplay ----------------------------------------------------------
    void GetItemDisplay(SComboItemInfo* info) override;

    // ---- IToolTipSource: every toolbar's tips ------------------------------------
    // ToolTipOf the key's language text (the command's own key when the
    // button names none).
    CString GetButtonToolTip(UINT id, const CString& tip_key) override;

    // ---- Commands and messages ---------------------------------------------------
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    // The indicator panes no active window fills stay empty.
    bool OnUpdatePane(UINT id, CString& text) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // WM_COPYDATA: keeps the command line a later start handed over (the
    // UTF-16 text up to its NUL, at most cbData bytes) and posts
    // WM_RUN_COMMAND_LINE to itself. TRUE.
    LRESULT OnCopyData(const COPYDATASTRUCT* data);
    // WM_RUN_COMMAND_LINE: a line with -O brings the window up and opens the
    // file in the active query window; any other line runs as a start's.
    void OnRunCommandLine();
    const CString& GetReceivedCommandLine() const {
        return m_received_command_line;
    }

    // The status prompt of a command: the text after the last '|' of its
    // language text, trimmed; empty when there is none.
    static CString GetMessageString(UINT id);
    // The tooltip of a command: the part between the first and the next '|',
    // trimmed, with the shortcut in parentheses; at most 79 characters.
    static CString GetToolTipText(UINT id);
    // The same rules on a language text.
    static CString MessagePromptOf(const CString& text);
    static CString ToolTipOf(const CString& lang_text, UINT id);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A menu item was highlighted (its prompt shows in the message pane) or
    // the menu closed (the idle text comes back).
    void OnMenuSelect(UINT id);
    // View > Toolbar and View > Status Bar: shows the bar when hidden, else hides it.
    static void ToggleBar(QWidget* bar);
    // Sends the message to every descendant that receives messages.
    void SendToDescendants(UINT message);
    // The quick-connect list's outcome (kQuickConnect...) for the row: the
    // list goes, then the row is connected or its registration edited.
    void OnFrameCommand(WPARAM code, LPARAM row);
    void DestroyQuickConnect();
    // The frame's placement under "MainFrame".
    void SavePlacement();
    // The execution history to its file in the configuration folder; a
    // failure is logged and the old file stays.
    void SaveHistory();
    // The default walk over the MDI sub-windows.
    bool CloseOwnChildFrames(bool session_command);
    int FindConnectionItem(const CMDIChildBaseWnd* window) const;
    void ActivateConnectionItem(int index);
    std::vector<QMdiSubWindow*> SteppedWindows() const;
    void StepConnectionWindow(int step);
    void HookWindowMenu();
    void FillWindowList(CNewMenu& popup);

    SProgramServices m_services;
    CNewMenu m_context_menu;
    CHistoryWnd* m_history = nullptr;
    CAppLogWnd* m_app_log = nullptr;
    DlgQuickConnect* m_quick_connect = nullptr;
    CTemplateManagerWnd* m_templates = nullptr;
    CNewToolBar* m_tool_bar = nullptr;
    CNewStatusBar* m_status_bar = nullptr;
    CComboColumnBox* m_connections = nullptr;
    CComboBoxFlat* m_quick_find = nullptr;
    QTimer* m_idle_timer = nullptr;
    std::vector<QIcon> m_connection_images;
    std::function<bool(bool)> m_close_session_windows;
    std::function<void()> m_on_close_accepted;
    std::unique_ptr<CFindTextDlg> m_find_dlg;
    std::unique_ptr<CEditReplaceDlg> m_replace_dlg;
    // The text handed to the list's drawing, alive until the next question.
    CString m_item_text;
    // Set by WM_COPYDATA until the next one.
    CString m_received_command_line;
};
