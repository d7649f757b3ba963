// The query window: creation of its parts, script tabs, result views,
// caption and settings. Commands, messages and events are in
// child_frame_commands.cpp.

#include "windows/child_frame.h"

#include <QDir>
#include <QVBoxLayout>

#include <algorithm>

#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/qualified_name.h"
#include "dialects/sql_formatter.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/lang_text.h"
#include "foundation/option_font.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/combo_column_box.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/split_wnd.h"
#include "grid/data_set_view.h"
#include "grid/format/cell_format.h"
#include "grid/grid_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/db_message_view.h"
#include "windows/query_connection.h"
#include "windows/query_find.h"
#include "windows/query_import.h"
#include "windows/query_object_commands.h"
#include "windows/query_object_list.h"
#include "windows/query_plan.h"
#include "windows/query_quick_diff.h"
#include "windows/query_result_editing.h"
#include "windows/query_results_window.h"
#include "windows/query_row_sql.h"
#include "windows/query_run.h"
#include "windows/query_script_files.h"
#include "windows/query_status_panes.h"
#include "windows/query_templates.h"
#include "windows/tab_bar_view.h"

namespace {

constexpr int kDatabaseComboWidth = 150;
// In pixels; SetUpToolBarButtons divides it by the font height to get a number of rows.
constexpr int kDatabaseComboDropHeight = 500;
// Theme colours the window uses.
constexpr int kThemeDisconnectedCaption = 39;
constexpr int kThemeGridRowFirst = 27;
constexpr int kThemeGridRowSecond = 26;
// Grid style bits the settings switch.
constexpr DWORD kGridStyleColumnTypes = 0x200;
constexpr DWORD kGridStyleHotTrack = 0x4000000;
// "ConnectionOptions" of the server type: reconnect before every run.
constexpr int kConnectionOptionReconnect = 0x40000;
// "Editor" "Options": the script tabs lie along the top.
constexpr int kEditorOptionTabsOnTop = 0x400;
// Below the toolbar the window needs room for the script tab strip and a few
// lines, the splitter bar, and the results' tab strip with a row or two.
constexpr int kMinimumPanesHeight = 160;
constexpr int kMinimumWidth = 320;

// The script file filter when the application gives none.
constexpr char16_t kFallbackScriptFilter[] = u"Script (*.sql)|*.sql|All Files (*.*)|*.*||";

} // namespace

// The script views' questions, answered by the application through the
// window's host.
class CChildFrame::KScriptHost final : public IScriptViewHost {
public:
    explicit KScriptHost(IChildFrameHost& host) : m_host(host) {
    }
    DWORD GetFormatterFlags() override {
        // The host's flags win when it gives a value, even zero; the stored formatter options are
        // read only when it gives none.
        return m_host.GetFormatterFlags().value_or(ReadFormatterOptions());
    }
    CString GetScriptFileFilter() override {
        const CString filter = m_host.GetScriptFileFilter();
        return filter.IsEmpty() ? CString(kFallbackScriptFilter) : filter;
    }
    CString GetScriptFolder() override {
        return m_host.GetScriptFolder();
    }
    void OnScriptSavedAs(const CString& path) override {
        m_host.OnScriptSavedAs(path);
    }

private:
    IChildFrameHost& m_host;
};

// ---- Creation ---------------------------------------------------------------------------------

CChildFrame::CChildFrame(KConnectionHandler& connection, IChildFrameHost* host, bool restoring, QWidget* parent)
    : TMessageReceiver<QWidget>(parent), m_connection(connection), m_host(host != nullptr ? host : &m_no_host),
      m_restoring(restoring), m_script_tab_events(this, &CChildFrame::OnScriptTabEvent),
      m_grid_events(this, &CChildFrame::OnGuiEvent) {
    // m_host is already set here, to the given host or to m_no_host, so neither this line nor the
    // later uses of m_host need a null check.
    m_script_host = std::make_unique<KScriptHost>(*m_host);
    m_templates = std::make_unique<KQueryTemplates>(*this);
    m_run = std::make_unique<KQueryRun>(*this);
    // The first function gets the statement by reference and may change it; the second answers
    // whether a statement needs the hook at all. Both reach m_templates through the window, so it
    // must exist whenever the runner calls them.
    m_run->GetRunner().SetStatementHook(
        [this](CString& statement, int) { return m_templates->OnScriptStatement(statement); },
        [this](const CString& statement) { return m_templates->NeedsStatementHook(statement); });
    RegisterScriptCommands();
    RegisterPaneCommands();
    m_statement_log.RegisterCommands(m_commands);
    m_status_panes = std::make_unique<KQueryStatusPanes>(*this);
    m_status_panes->RegisterCommands(m_commands);
    m_find = std::make_unique<KQueryFind>(*this);
    m_find->RegisterCommands(m_commands);
    m_quick_diff = std::make_unique<KQueryQuickDiff>(*this);
    m_quick_diff->RegisterCommands(m_commands);
    m_plan = std::make_unique<KQueryPlan>(*this);
    m_plan->RegisterCommands(m_commands);
    m_results_window = std::make_unique<KQueryResultsWindow>(*this);
    m_results_window->RegisterCommands(m_commands);
    m_result_editing = std::make_unique<KQueryResultEditing>(*this);
    m_result_editing->RegisterCommands(m_commands);
    m_templates->RegisterCommands(m_commands);
    m_run->RegisterCommands(m_commands);
    m_script_files = std::make_unique<KQueryScriptFiles>(*this);
    m_script_files->RegisterCommands(m_commands);
    m_connection_commands = std::make_unique<KQueryConnection>(*this);
    m_connection_commands->RegisterCommands(m_commands);
    m_row_sql = std::make_unique<KQueryRowSql>(*this);
    m_row_sql->RegisterCommands(m_commands);
    m_object_list = std::make_unique<KQueryObjectList>(*this);
    m_object_list->RegisterCommands(m_commands);
    m_object_commands = std::make_unique<KQueryObjectCommands>(*this);
    m_object_commands->RegisterCommands(m_commands);
    m_import = std::make_unique<KQueryImport>(*this);
    m_import->RegisterCommands(m_commands);
}

CString IChildFrameHost::GetExportFolder() {
    // The answer of the base class is the system's temporary directory.
    return FromQString(QDir::tempPath());
}

CChildFrame::~CChildFrame() {
    // The run goes before the parts it reports to (it cancels a running
    // statement rather than leave it to run for a window that no longer
    // shows it).
    m_run.reset();
    // Completions of a request still running must not reach a window that
    // is going away; the document stops the connection afterwards.
    if (m_connection.GetOwnerWindow() == GetHwnd()) {
        // The owner is cleared only while it is still this window; a connection that has since
        // been given another owner keeps it.
        m_connection.SetOwnerWindow(HWND());
    }
    DetachHwnd();
    m_view_events.clear();
}

// A second call does nothing and returns true; only a toolbar that fails to load gives false. The
// order of the steps counts: CreateResultArea needs the result tabs from CreatePanes,
// OnSettingsChanged needs the grid and the splitter, and the first script tab asks m_results for a
// result view.
bool CChildFrame::Create() {
    if (m_created) {
        return true;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!CreateToolBar()) {
        return false;
    }
    layout->addWidget(m_toolbar);
    CreatePanes();
    layout->addWidget(m_splitter, 1);
    // The first result tab's title depends on this option, which is read
    // only when the window is made.
    m_per_statement_tabs = ReadSetting(kResultsMultiResults) > 0;
    CreateResultArea();
    // Reason 1 stands for a window being made: it sets the column type style of the grid and
    // leaves the session options alone, which later calls treat the other way round.
    OnSettingsChanged(1);

    SetUpToolBarButtons();
    m_result_tabs->SetInfoField(kInfoFieldDatabase, m_connection.GetCurrentDatabase());
    // A window being restored starts without a script tab, so until one is added GetScriptCount is
    // 0 and GetActiveScriptView returns null.
    if (!m_restoring) {
        NewScriptTab(CString(), -1);
    }
    // Completions of requests go to the owner window, so it is set once the panes, the result area
    // and the tabs they may touch exist.
    m_connection.SetOwnerWindow(GetHwnd());
    m_created = true;
    // Script files dropped anywhere on the window open as scripts.
    setAcceptDrops(true);
    m_object_list->Refresh(/*reload=*/true, /*keep_selection=*/false);
    // A window may be made on a connection that is not up; the database list and the startup
    // script then wait for ConnectAndRefresh, which does both after a successful login.
    if (!m_connection.IsDisconnected()) {
        m_connection_commands->RefreshDatabases(KQueryConnection::kRefreshDatabaseList);
        m_connection_commands->RunStartupScript();
    }
    m_script_files->HookRecentFilesMenu();
    m_connection_commands->HookAdminMenu();
    UpdateTitle();
    return true;
}

bool CChildFrame::CreateToolBar() {
    m_toolbar = new CNewToolBar(this);
    m_toolbar->setObjectName(QString::number(kChildToolBarId));
    m_toolbar->SetCommandRegistry(m_host->GetCommandRegistry());
    if (!m_toolbar->LoadToolBar(IDR_TOOLBAR_EDITOR)) {
        // The pointer is cleared along with the toolbar because OnSettingsChanged and
        // minimumSizeHint take null to mean that there is no toolbar.
        delete m_toolbar;
        m_toolbar = nullptr;
        return false;
    }
    m_toolbar->SetSizes(QSize(24, 24), QSize(16, 16));
    // The position passed on is the lower left corner of the button in screen coordinates, so a
    // menu opened there hangs below it.
    m_toolbar->SetDropDownHandler([this](UINT id, KNewToolButton& button) {
        OnToolBarDropDown(id, button.mapToGlobal(button.rect().bottomLeft()));
    });
    return true;
}

void CChildFrame::CreatePanes() {
    m_splitter = new CTSplitWnd(this);
    m_objects = new QWidget();
    m_objects->setObjectName(QString::number(kChildObjectListId));
    m_objects->setWindowTitle(ToQString(TranslateCaption(u"Objects")));
    m_object_list->Create();
    m_script_tabs = new CTabBarView(nullptr, TABBAR_NAVIGATION | TABBAR_RENAME | TABBAR_DRAG | TABBAR_NEWTAB);
    m_script_tabs->setObjectName(QString::number(kChildScriptTabsId));
    m_script_tabs->setWindowTitle(ToQString(TranslateCaption(u"Scripts")));
    m_result_tabs = new CTabBarView(nullptr, 0);
    m_result_tabs->setObjectName(QString::number(kChildResultTabsId));
    m_result_tabs->setWindowTitle(ToQString(TranslateCaption(u"Results")));
    m_splitter->SetPanes(m_objects, m_script_tabs, m_result_tabs);
    m_script_tabs->GetListeners().Subscribe(&m_script_tab_events);
}

void CChildFrame::CreateResultArea() {
    m_messages = new CDBMessageView(m_result_tabs);
    m_messages->SetGoToLineHandler([this](int line, bool focus_script) {
        CEditObjView* view = GetActiveScriptView();
        // A message without a place in the script carries line -1 and moves nothing. With a valid
        // line the view scrolls to it, and takes the focus only when focus_script asks for it.
        if (view == nullptr || line < 0) {
            return;
        }
        view->GoToLine(line, /*select=*/false);
        if (focus_script) {
            view->setFocus();
        }
    });
    CResultView::SOptions options;
    options.per_statement_tabs = m_per_statement_tabs;
    options.results_in_grid = ReadSetting(kResultsInGrid) > 0;
    m_results.Create(*m_result_tabs, m_messages, options);

    SResultViewHooks hooks;
    // The hooks look at the connection when they are called, not now, so they stay right after a
    // reconnect.
    hooks.is_connected = [this] { return !m_connection.IsDisconnected(); };
    hooks.is_query_running = [this] { return m_connection.IsBusy(); };
    hooks.get_row_limit = [this] {
        CSQLScriptor* dialect = m_connection.GetDialect();
        // Without a dialect the limit reads as 0, and set_row_limit below drops the new value.
        return dialect != nullptr ? static_cast<int>(dialect->RowLimit) : 0;
    };
    hooks.set_row_limit = [this](int limit) {
        if (CSQLScriptor* dialect = m_connection.GetDialect()) {
            dialect->RowLimit = limit;
        }
    };
    // What comes back is not the script view but the result view that NewScriptTab stored as the
    // tab's data. The GetScriptView test also catches an index out of range, so a strip without
    // tabs gives null.
    hooks.active_script_view = [this]() -> VDataSet* {
        const int active = m_script_tabs->ResolveTabIndex(TAB_ACTIVE);
        return GetScriptView(active) != nullptr ? static_cast<VDataSet*>(m_script_tabs->GetTabData(active)) : nullptr;
    };
    hooks.rerun_query = [this](const CString& sql) { StartExecution(sql, /*first_line=*/-1, /*run_flags=*/0); };
    hooks.new_script_tab = [this](const CString& text, const CString& title) {
        if (CEditObjView* view = NewScriptTab(title, -1)) {
            // The generated text goes in without an undo step and the buffer is then marked
            // unmodified, so closing the tab or the window does not ask to save it unless the user
            // edits it.
            view->InsertText(text, INS_NO_UNDO);
            view->GetTextBuffer()->SetModified(false);
        }
    };
    hooks.fill_grid_menu = [this](CNewMenu& grid_popup) { m_row_sql->FillRelatedRowsMenu(grid_popup); };
    hooks.add_to_quick_diff = [this](const SDBDataSet& set, ISelectionRange* selection, const CString& title) {
        m_quick_diff->AddResult(set, selection, title);
    };
    hooks.rows_filtered = [this] { m_status_panes->MarkSumStale(); };
    m_results.SetHooks(std::move(hooks));
    m_results.GetGridListeners().Subscribe(&m_grid_events);
}

void CChildFrame::SetUpToolBarButtons() {
    for (UINT id : {UINT(ID_NEW_FILE), UINT(ID_FILE_OPEN), UINT(ID_ROW_LIMIT), UINT(ID_QUERY_PLAN), UINT(ID_EXECUTE),
                    UINT(ID_CONNECT), UINT(ID_DISCONNECT)}) {
        m_toolbar->SetDropDown(id, /*drop_down=*/true);
    }
    m_database_combo = new CComboColumnBox();
    m_database_combo->setObjectName(QString::number(ID_DATABASE_COMBO));
    // Turns the height into a number of rows: with a font 20 pixels high, 500 / 20 gives 25. The
    // lower bound of 1 keeps a font height of 0 from dividing by zero.
    m_database_combo->setMaxVisibleItems(kDatabaseComboDropHeight /
                                         std::max(1, m_database_combo->fontMetrics().height()));
    m_toolbar->SetHostedControl(ID_DATABASE_COMBO, m_database_combo, kDatabaseComboWidth);
    // activated is sent for a choice by the user and not for setCurrentIndex, so
    // ApplyConnectionButtons can select the current database without OnDatabaseChosen running.
    QObject::connect(m_database_combo, &QComboBox::activated, this,
                     [this](int) { m_connection_commands->OnDatabaseChosen(); });
    m_toolbar->HideButton(ID_TEMPLATE_BLOCKS, true);
    ApplyConnectionButtons();
}

// Brings the toolbar in line with the connection and can be called at any time after the toolbar
// exists; it works from the present state alone. One of Connect and Disconnect is shown at a time.
void CChildFrame::ApplyConnectionButtons() {
    CSQLScriptor* dialect = m_connection.GetDialect();
    // The commit button needs a dialect with the autocommit capability; with no dialect it is
    // hidden.
    const bool commit = dialect != nullptr && dialect->HasCapability(CAP_AUTOCOMMIT);
    m_toolbar->HideButton(ID_COMMIT_TRAN, !commit);
    const bool connected = !m_connection.IsDisconnected();
    m_toolbar->HideButton(ID_CONNECT, connected);
    m_toolbar->HideButton(ID_DISCONNECT, !connected);
    if (m_database_combo != nullptr) {
        m_database_combo->setEnabled(connected);
        const CString database = connected ? m_connection.GetCurrentDatabase() : CString();
        // The current database may be missing from the list, for instance before the list has been
        // read. It is added so that the lookup below finds it; an empty name selects nothing (-1).
        if (!database.IsEmpty() && m_database_combo->FindItemByKey(ToQString(database)) < 0) {
            m_database_combo->AddUniqueString(ToQString(database));
        }
        m_database_combo->setCurrentIndex(database.IsEmpty() ? -1
                                                             : m_database_combo->FindItemByKey(ToQString(database)));
    }
}

void CChildFrame::OnDisconnected() {
    // The buttons are set from the connection's state, so the connection has to count as
    // disconnected before this method is called.
    ApplyConnectionButtons();
    m_templates->EnableTemplateCombo(false);
    m_host->OnConnectionStateChanged();
    UpdateTitle();
}

// ---- Connecting -------------------------------------------------------------------------------

bool CChildFrame::Reconnect(bool as_other_user) {
    if (as_other_user) {
        // The session goes on until the user confirms another login (the
        // handler's Connect ends it then): a cancelled dialog must not leave
        // the window without the session it had, its transaction rolled back.
        CDbCommand* const before = m_connection.GetCommand();
        const bool connected = m_host->ConnectWithDialog(m_connection);
        // The runner is told when the old session is gone: the login succeeded, the connection is
        // down, or the command object is another one. A cancelled dialog that leaves the same
        // command in place meets none of these. With no command before, there was nothing to stop.
        if (before != nullptr && (connected || m_connection.IsDisconnected() || m_connection.GetCommand() != before)) {
            m_run->GetRunner().OnConnectionStopped();
        }
        return connected;
    }
    // Here no dialog can be cancelled, so the old session is stopped first. The runner hears of it
    // before Start, so that it does not take the new session for the one it was using.
    if (m_connection.GetCommand() != nullptr) {
        m_connection.Stop(/*keep_command=*/true);
        m_run->GetRunner().OnConnectionStopped();
    }
    return m_connection.Start(/*start_thread=*/true, /*type_changed=*/false);
}

void CChildFrame::RestartIdleCountdown() {
    m_idle_countdown = m_host->GetAutoCloseMinutes();
}

// The object cache is read as the worker published it: the live one may be
// refilling on the worker.
std::optional<SDbObject> CChildFrame::FindCachedObject(const SDbObject& pattern, bool allow_load) {
    // The published objects are searched first. If the object is missing and allow_load is set,
    // the objects of the current database are loaded and the search is repeated once. No dialect,
    // a busy or closed connection, a failed load and a database exception all give an empty
    // result, without a message to the user.
    if (m_connection.GetDialect() == nullptr) {
        return std::nullopt;
    }
    if (std::optional<SDbObject> object = m_connection.FindPublishedObject(pattern)) {
        return object;
    }
    // The check is silent because a lookup is no command of the user's; a running query simply
    // means that nothing is loaded.
    if (!allow_load || !CheckConnected(/*silent=*/true)) {
        return std::nullopt;
    }
    try {
        if (!m_connection.LoadObjects(m_connection.GetCurrentDatabase(), nullptr)) {
            return std::nullopt;
        }
    } catch (const CAsyncDBException&) {
        return std::nullopt;
    }
    return m_connection.FindPublishedObject(pattern);
}

bool CChildFrame::ConnectAndRefresh(bool as_other_user) {
    // The run's completions belong to the session that runs it: the user
    // cancels it first.
    if (IsQueryRunning()) {
        TwMessageBox(this, CString(LangText(u"QueryRunning")), CString(), MB_ICONEXCLAMATION);
        return false;
    }
    // From here three ways lead on: a new session is refreshed completely, a cancelled login
    // returns early and leaves the window as it was, and a failure without a session disables the
    // template list. The last way still updates the buttons, the host and the title below.
    const bool connected = Reconnect(as_other_user);
    if (!connected && as_other_user && !m_connection.IsDisconnected()) {
        // The login dialog was cancelled: the window keeps its session.
        return false;
    }
    if (connected) {
        m_run->ClearErrors();
        // What the server said when it accepted the connection.
        if (CDbCommand* command = m_connection.GetCommand()) {
            for (const SDbMessage& message : command->messages) {
                // These messages belong to no script line, hence -1 and an empty source; only
                // those whose error value is exactly 1 are shown as errors.
                AddMessage(CString(message.text), -1, CString(), message.error == 1);
            }
            m_messages->Refresh();
            // OnSettingsChanged applies the same option, but only to a command that exists at that
            // time, so it is given again to the command of the new session.
            command->Control(DBCTL_TIMESTAMP_AS_TEXT, 0, ReadSetting(kResultsTimestampFormat) >= 1 ? u"" : nullptr,
                             nullptr, nullptr);
        }
        m_result_tabs->SetInfoField(kInfoFieldDatabase, m_connection.GetCurrentDatabase());
        ApplyConnectionButtons();
        m_connection_commands->RefreshDatabases(KQueryConnection::kRefreshDatabaseList |
                                                KQueryConnection::kRefreshLoadObjects |
                                                KQueryConnection::kRefreshObjectList);
        // A new session starts with the full idle time, whatever was left of the old countdown.
        m_idle_countdown = m_host->GetAutoCloseMinutes();
        m_connection_commands->BroadcastColorsChanged();
        m_templates->EnableTemplateCombo(true);
        m_connection_commands->RunStartupScript();
    } else {
        m_templates->EnableTemplateCombo(false);
    }
    // This call also serves the failed login, where the branch above did not set the buttons.
    ApplyConnectionButtons();
    m_run->ApplyRunButtons();
    m_toolbar->adjustSize();
    m_host->OnConnectionStateChanged();
    UpdateTitle();
    return connected;
}

// ---- Size -------------------------------------------------------------------------------------

QSize CChildFrame::minimumSizeHint() const {
    // Before Create there is no toolbar, and a hidden one takes no room; both count as 0. A
    // toolbar 40 pixels high gives a minimum height of 40 + 160 = 200.
    const int toolbar = m_toolbar != nullptr && !m_toolbar->isHidden() ? m_toolbar->sizeHint().height() : 0;
    return {kMinimumWidth, toolbar + kMinimumPanesHeight};
}

QSize CChildFrame::sizeHint() const {
    return minimumSizeHint();
}

// ---- Script tabs ------------------------------------------------------------------------------

int CChildFrame::GetScriptCount() const {
    // The count is 0 until CreatePanes has made the tab strip, so loops over the scripts need no
    // test of their own.
    return m_script_tabs != nullptr ? m_script_tabs->GetTabCount() : 0;
}

CEditObjView* CChildFrame::GetScriptView(int index) const {
    // An index out of range gives null rather than an error, which lets callers pass on the result
    // of ResolveTabIndex unchecked. The cast below also gives null for a tab that holds some other
    // kind of window.
    if (m_script_tabs == nullptr || index < 0 || index >= m_script_tabs->GetTabCount()) {
        return nullptr;
    }
    return dynamic_cast<CEditObjView*>(m_script_tabs->GetTabWindow(index));
}

CEditObjView* CChildFrame::GetActiveScriptView() const {
    return m_script_tabs != nullptr ? dynamic_cast<CEditObjView*>(m_script_tabs->GetActiveTabWindow()) : nullptr;
}

// The new number is one more than the largest in use, not the first gap: with "Script 1" and
// "Script 7" open the next is "Script 8", and with no numbered tab it is "Script 1". The word is
// translated, so the prefix is built from the caption in use.
CString CChildFrame::NextScriptTitle() const {
    const CString base = TranslateCaption(u"Script");
    const CString prefix = base + u" ";
    int largest = 0;
    for (int index = 0; index < GetScriptCount(); ++index) {
        const CString caption = m_script_tabs->GetTabText(index);
        // Tabs can be renamed by the user, so any caption may turn up here. Those no longer than
        // the prefix have no room for a digit, and case is ignored: "script 3" counts as 3.
        if (caption.GetLength() <= prefix.GetLength() || caption.Left(prefix.GetLength()).CompareNoCase(prefix) != 0) {
            continue;
        }
        // The digits right after "Script "; anything else is not a number.
        int number = 0;
        int position = prefix.GetLength();
        bool digits = false;
        // Reading stops at the first character that is not a digit, so "Script 12b" counts as 12
        // and "Script b" is left out.
        for (; position < caption.GetLength() && caption[position] >= u'0' && caption[position] <= u'9'; ++position) {
            // The cap keeps a long row of digits from overflowing: the largest value computed is
            // 100000000 * 10 + 9, which still fits an int of 32 bits.
            number = std::min(number * 10 + (caption[position] - u'0'), 100000000);
            digits = true;
        }
        if (digits) {
            largest = std::max(largest, number);
        }
    }
    CString title;
    title.Format(u"%s %d", base.GetString(), largest + 1);
    return title;
}

CEditObjView* CChildFrame::NewScriptTab(const CString& title, int position) {
    // An empty title asks for the next free number; a given title is used as it is, even if
    // another tab has it.
    const CString caption = title.IsEmpty() ? NextScriptTitle() : title;
    auto* view = new CEditObjView(m_script_tabs);
    view->setObjectName(QString::number(kChildScriptViewId));
    // The dialect is passed as a function, so the view gets the one the connection has at the time
    // of the call. The production state below is passed the same way.
    view->SetConnection(&m_connection, [this] { return m_connection.GetDialect(); });
    SetScriptCatalogRequests(*view);
    view->SetProductionSource([this] { return m_connection.IsProduction(); });
    view->SetHost(m_script_host.get());
    view->OnSettingsChanged(1);
    view->ConnectBuffer();
    view->GetTextBuffer()->SetTitle(caption);
    // The view gets only a plain pointer; m_view_events owns the subscriber and keeps it alive
    // until CloseScriptTab or the destructor drops it.
    auto subscriber = std::make_unique<FEventSubscriber>(this, &CChildFrame::OnGuiEvent);
    view->GetEventSource().Subscribe(subscriber.get());
    m_view_events.push_back(std::move(subscriber));

    // Each script owns its result view unless every statement gets a tab.
    VDataSet* result_view = m_results.GetResultView(/*create_new=*/!m_per_statement_tabs);
    int at = position;
    if (at < 0) {
        // A negative position means right after the active tab: with tab 0 active out of three,
        // the new tab gets index 1. The first tab gets index 0.
        at = GetScriptCount() > 0 ? m_script_tabs->ResolveTabIndex(TAB_ACTIVE) + 1 : 0;
    }
    // The result view travels as the tab's data. CloseScriptTab and the active_script_view hook
    // read it back from there, so whatever is stored here must be a VDataSet or null.
    m_script_tabs->InsertTab(at, caption, view, result_view, /*set_focus=*/true);
    if (!m_per_statement_tabs) {
        m_results.OnScriptTabActivated(result_view);
    }
    view->setFocus();
    return view;
}

// False means that the script was modified and not saved, so the caller should stop what it is
// doing. True does not promise that the tab is gone: it also comes back for an index without a
// script, for a busy connection and for the last tab, which stays.
bool CChildFrame::CloseScriptTab(int index, bool activate) {
    CEditObjView* view = GetScriptView(index);
    if (view == nullptr) {
        return true;
    }
    // When scripts own their result views, closing the tab would remove a view that the running
    // request may still fill. With a tab per statement the results do not hang on the script, and
    // the tab may go.
    if (!m_per_statement_tabs && m_connection.IsBusy()) {
        return true;
    }
    if (view->GetTextBuffer()->IsModified()) {
        if (!view->SaveScript(/*save_as=*/false, /*silent=*/false)) {
            return false;
        }
        m_host->BroadcastFileChanges();
    }
    // This comes after the save, so modified text in the last tab is still saved although the tab
    // remains.
    if (GetScriptCount() <= 1) {
        return true;
    }
    // Read before RemoveTab, after which the index no longer refers to this script.
    auto* result_view = static_cast<VDataSet*>(m_script_tabs->GetTabData(index));
    for (auto it = m_view_events.begin(); it != m_view_events.end(); ++it) {
        // The view tells which subscriber is its own: Unsubscribe succeeds for that one, which is
        // then destroyed. This has to happen while the view still exists, and the loop must end at
        // once because erase invalidates the iterator.
        if (view->GetEventSource().Unsubscribe(it->get())) {
            m_view_events.erase(it);
            break;
        }
    }
    m_script_tabs->RemoveTab(index, /*destroy_window=*/true);
    // In the mode with a tab per statement the result view is not the script's own, so it is left
    // in place.
    if (result_view != nullptr && !m_per_statement_tabs) {
        m_results.RemoveResultView(result_view);
    }
    if (activate) {
        if (CEditObjView* now = GetActiveScriptView()) {
            now->setFocus();
        }
    }
    return true;
}

// Goes through the tabs in order and stops with false at the first script that is not saved;
// scripts saved before that stay saved. Unmodified ones are passed over.
bool CChildFrame::SaveModifiedScripts(bool for_session) {
    for (int index = 0; index < GetScriptCount(); ++index) {
        CEditObjView* view = GetScriptView(index);
        if (view == nullptr || !view->GetTextBuffer()->IsModified()) {
            continue;
        }
        // While the host closes the windows of a session, modified scripts that have no file yet
        // are passed over without asking the user. Those with a file are still saved.
        if (for_session && m_host->IsClosingSessionWindows() && view->GetTextBuffer()->GetFilePath().IsEmpty()) {
            continue;
        }
        // The window and the tab come to the front first, so that the user can see which script a
        // save dialog is about.
        m_host->ActivateFrame();
        m_script_tabs->SelectTab(index, /*set_focus=*/false);
        if (!view->SaveScript(/*save_as=*/false, /*silent=*/false)) {
            return false;
        }
        m_host->BroadcastFileChanges();
    }
    return true;
}

// ---- Caption ----------------------------------------------------------------------------------

CString CChildFrame::GetWindowCaption() const {
    // Builds, for example, srv\sales, anna (57). An empty database or user and a session number of
    // 0 leave out their part together with its separator. The database is the one given for
    // connecting, not the current one.
    CString caption = m_connection.GetServer();
    const CString database = m_connection.GetConnectDatabase();
    if (!database.IsEmpty()) {
        caption += u"\\";
        caption += database;
    }
    const CString user = m_connection.GetUser();
    if (!user.IsEmpty()) {
        caption += u", ";
        caption += user;
    }
    const std::int32_t session = m_connection.GetSessionWord();
    if (session != 0) {
        CString id;
        id.Format(u" (%d)", static_cast<int>(session));
        caption += id;
    }
    return caption;
}

// Unlike GetWindowCaption this shows the current database, leaves out the session number and
// starts with a blank: " srv, sales, anna". The comma before the database stays even when its name
// is empty.
CString CChildFrame::GetConnectionCaption() {
    CString caption = u" ";
    caption += m_connection.GetServer();
    caption += u", ";
    caption += m_connection.GetCurrentDatabase();
    const CString user = m_connection.GetUser();
    if (!user.IsEmpty()) {
        caption += u", ";
        caption += user;
    }
    return caption;
}

CString CChildFrame::GetConnectionKey() const {
    // The key is the server alone, so windows with different databases or users on one server
    // share it.
    return m_connection.GetServer();
}

COLORREF CChildFrame::GetListItemTextColor() const {
    return m_connection.IsDisconnected() ? ThemeColorByIndex(kThemeDisconnectedCaption) : kDefaultColor;
}

void CChildFrame::UpdateTitle() {
    const CString title = GetWindowCaption();
    setWindowTitle(ToQString(title));
    m_host->OnFrameTitleChanged(title);
}

void CChildFrame::SetWindowFlags(DWORD mask, bool on) {
    // Touches only the bits in mask, which may be several: with flags 6, switching mask 2 off
    // leaves 4.
    m_flags = on ? (m_flags | mask) : (m_flags & ~mask);
}

// ---- Runs and messages ------------------------------------------------------------------------

bool CChildFrame::IsQueryRunning() const {
    // m_run is null early in the constructor and after the destructor has reset it; both count as
    // not running.
    return m_run != nullptr && m_run->IsRunning();
}

bool CChildFrame::StartExecution(const CString& text, int first_line, DWORD run_flags) {
    return m_run->Start(text, first_line, run_flags);
}

// True means that a new request may start now: connected, no run in progress and the connection
// idle. With silent set the user gets no message and the caller has to deal with the refusal.
bool CChildFrame::CheckConnected(bool silent) {
    if (m_connection.IsDisconnected()) {
        if (!silent) {
            TwMessageBox(this, CString(LangText(u"NotRunning")), CString(), MB_ICONEXCLAMATION);
        }
        return false;
    }
    // Both tests are needed, since requests made outside m_run, such as loading objects, occupy
    // the connection too.
    if (IsQueryRunning() || !m_connection.IsIdle()) {
        if (!silent) {
            TwMessageBox(this, CString(LangText(u"QueryRunning")), CString(), MB_ICONEXCLAMATION);
        }
        return false;
    }
    return true;
}

CString CChildFrame::GetStatusText() const {
    // The status text is kept in the result tabs' info field and nowhere else here, so before
    // CreatePanes it is empty.
    return m_result_tabs != nullptr ? m_result_tabs->GetInfoFieldText(kInfoFieldStatus) : CString();
}

void CChildFrame::AddMessage(const CString& text, int line, const CString& source, bool error) {
    // The lines belong to the script view the run came from, even when the
    // user has moved to another tab since.
    CEditObjView* run_view = m_run != nullptr ? m_run->GetScriptView() : nullptr;
    // Only an error with a line and without a source is marked in the script. A line of -1 has no
    // place there, and a message with a source goes to the message list unmarked.
    if (error && line >= 0 && source.IsEmpty() && run_view != nullptr) {
        run_view->MarkErrorLine(line);
    }
    // The result views get the text first. When they take it the message list does not get it, so
    // a message is not shown twice.
    if (!m_results.AddMessageText(text.GetString(), error)) {
        m_messages->AddLine(text.GetString(), line, source.IsEmpty() ? nullptr : source.GetString(), error);
    }
}

void CChildFrame::SelectMessagesTab(COLORREF back_color, COLORREF text_color) {
    // The messages are looked up as the last tab, so result tabs must be placed before it. Without
    // any tab the index is negative and nothing is coloured or selected.
    const int messages_tab = m_result_tabs->ResolveTabIndex(TAB_LAST);
    if (messages_tab < 0) {
        return;
    }
    m_result_tabs->SetTabColors(messages_tab, back_color, text_color);
    m_result_tabs->SelectTab(messages_tab, m_results.Options().set_grid_focus);
}

// ---- Settings ---------------------------------------------------------------------------------

void CChildFrame::OnSettingsChanged(WPARAM reason) {
    // Before Create there is nothing to apply the settings to; Create calls this method itself
    // once the parts exist.
    if (m_toolbar == nullptr) {
        return;
    }
    CGridWnd& grid = m_results.GetGrid();
    if (reason == 1) {
        // Read only when the window is made: a later change of this option shows in new windows,
        // not in those already open.
        grid.SetStyleFlags(kGridStyleColumnTypes, ReadSetting(kResultsColumnTypes) > 0);
    }
    grid.SetStyleFlags(kGridStyleHotTrack, ReadSetting(kResultsHotTrack) > 0);
    m_script_in_new_window = ReadSetting(kScriptingInNewWindow) > 0;
    // One number holds four switches, one bit each. The value 20, which is 4 + 16, turns on the
    // SQL log and the daily log and turns off the other two.
    const int log_options = ReadSetting(kScriptingLogOptions);
    SetWindowFlags(kChildFlagLogSql, (log_options & 4) != 0);
    SetWindowFlags(kChildFlagLogPerServer, (log_options & 8) != 0);
    SetWindowFlags(kChildFlagLogDaily, (log_options & 0x10) != 0);
    SetWindowFlags(kChildFlagLogResults, (log_options & 0x20) != 0);
    SetWindowFlags(kChildFlagResultInNewTab, ReadSetting(kResultsInNewTab) >= 1);
    m_results.SetResultsInGrid(ReadSetting(kResultsInGrid) > 0);
    m_results.Options().set_grid_focus = ReadSetting(kResultsSetGridFocus) > 0;
    // Without a stored font the grid keeps the one it has.
    if (const std::optional<SFontDescription> font = ReadFontSetting(kResultGridFont)) {
        grid.SetGridFont(InternCellFont(*font));
    }
    // The command is only touched while no request runs on it.
    CDbCommand* command = m_connection.IsIdle() ? m_connection.GetCommand() : nullptr;
    if (command != nullptr) {
        const bool as_text = ReadSetting(kResultsTimestampFormat) >= 1;
        command->Control(DBCTL_TIMESTAMP_AS_TEXT, 0, as_text ? u"" : nullptr, nullptr, nullptr);
    }
    const SDbmsInfo& info = FindDbmsInfo(m_connection.GetDbmsType());
    // A server type without a key has no settings of its own, so the reconnect flag keeps its
    // earlier value.
    if (info.key != nullptr && info.key[0] != 0) {
        const int connection_options = ReadSetting(ForDbms(kDbmsConnectionOptions, info.key));
        SetWindowFlags(kChildFlagReconnectEachRun, (connection_options & kConnectionOptionReconnect) != 0);
        // Later changes reach a live session at once, but only while it is idle; a busy one is
        // left alone, and its new options are not sent by this call.
        if (reason != 1 && m_connection.IsIdle() && !m_connection.IsDisconnected()) {
            m_connection.InitSession(connection_options);
        }
    }
    SCellFormat number_format;
    SCellFormat date_time_format;
    if (m_host->GetDefaultColumnFormats(number_format, date_time_format)) {
        SetDefaultColumnFormats(number_format, date_time_format);
    }
    m_results.ApplyDefaultFormatsToAllViews();
    std::vector<int> row_limits = m_host->GetRowLimitChoices();
    // Taken before the list is moved away below; an empty list gives 0.
    const int first_choice = row_limits.empty() ? 0 : row_limits.front();
    m_results.SetRowLimitChoices(std::move(row_limits));
    m_results.SetSavedRowLimit(first_choice);
    // The limit in force follows "RowsLimitOn" when the window is made and
    // whenever the option or the first choice changes; a limit the user chose
    // since stays through other settings changes.
    const int rows_limit_on = ReadSetting(kResultsRowsLimitOn) > 0 ? 1 : 0;
    // Switching the option on with a first choice of 1000 sets the limit to 1000, and switching it
    // off again sets 0. If the option stays off and only the first choice changes, neither branch
    // applies and the limit stays as it is.
    if (reason != kSettingsColorsOnly &&
        (rows_limit_on != m_rows_limit_on_read || first_choice != m_first_choice_read)) {
        if (CSQLScriptor* dialect = m_connection.GetDialect()) {
            if (rows_limit_on != 0) {
                dialect->RowLimit = first_choice;
            } else if (m_rows_limit_on_read > 0) {
                dialect->RowLimit = 0;
            }
            // Remembered only when there was a dialect to set. Without one the difference remains,
            // and the next call tries again.
            m_rows_limit_on_read = rows_limit_on;
            m_first_choice_read = first_choice;
        }
    }
    m_templates->OnSettingsChanged();
    m_splitter->SetResultsFullWidth(ReadSetting(kGeneralAltWindowLayout) > 0);
    m_script_tabs->SetStyleFlags(TABBAR_TOP, (ReadSetting(kEditorOptions) & kEditorOptionTabsOnTop) != 0);
    m_result_tabs->SetStyleFlags(TABBAR_TOP, ReadSetting(kResultsTabsOnTop) != 0);
    m_plan->ChooseDefaultMode();
    // The whole of the grid's colours: its text and background too, not
    // only the rows', so a new theme's text does not stay in the old one.
    grid.ApplyThemeColors();
    grid.SetRowBackColors(ThemeColorByIndex(kThemeGridRowFirst), ThemeColorByIndex(kThemeGridRowSecond));
    // Any change of settings starts the idle time afresh, so a new number of minutes takes effect
    // at once.
    m_idle_countdown = m_host->GetAutoCloseMinutes();
}
