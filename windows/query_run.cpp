// The query window's runs. A run keeps the toolbar's Execute and Cancel
// buttons, the results bar's fields and the Messages tab's colours in step
// with what the runner reports; the SQL log file stays open from the start
// of a run to its end.

#include "windows/query_run.h"

#include <QAction>

#include <algorithm>
#include <optional>
#include <utility>

#include "dbaccess/data_set.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/dialect_traits.h"
#include "dialects/sql_scriptor.h"
#include "dialects/statement_effects.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/script_file.h"
#include "foundation/lang_text.h"
#include "framework/new_toolbar.h"
#include "grid/data_set_view.h"
#include "grid/format/cell_format.h"
#include "grid/grid_wnd.h"
#include "platform/core/key_state.h"
#include "platform/gui/message_box.h"
#include "platform/gui/server_wait.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/db_message_view.h"
#include "windows/query_connection.h"
#include "windows/query_object_list.h"
#include "windows/query_plan.h"
#include "windows/query_result_editing.h"
#include "windows/query_status_panes.h"
#include "windows/query_templates.h"
#include "windows/script_runner.h"
#include "windows/tab_bar_view.h"

namespace {

// The status field shows at most this much of the running statement.
constexpr int kRunningTextLimit = 256;
// The first lines of a script that may say its encoding, as the dump tools
// write it in their header.
constexpr int kDeclarationLines = 1000;
// The status names at most this many messages.
constexpr int kStatusMessageLimit = 4;
// The Cancel button's images while a statement runs.
constexpr int kCancelImageFirst = 21;
constexpr int kCancelImageCount = 4;
// Messages tab colours.
constexpr COLORREF kMessagesErrorBack = RGB(255, 0, 0);
constexpr COLORREF kMessagesWithTextBack = RGB(255, 255, 0);

} // namespace

class KQueryRun::KSink final : public IScriptRunSink {
public:
    explicit KSink(KQueryRun& run) : m_run(run) {
    }
    void OnStatementStarted(const CString& statement, int /*statement_line*/) override {
        m_run.OnStatementStarted(statement);
    }
    void OnResult(const SScriptResult& result) override {
        m_run.OnResult(result);
    }
    void OnResultMessagesDone(const SScriptResult& result) override {
        m_run.OnResultMessagesDone(result);
    }
    void OnMessage(const CString& text, int line, const CString& source, bool error) override {
        m_run.OnMessage(text, line, source, error);
    }
    void OnProgress(std::int64_t script_elapsed_ms, int rows_fetched) override {
        m_run.OnProgress(script_elapsed_ms, rows_fetched);
    }
    void OnStatementSucceeded(const CString& statement, int rows_affected, std::int64_t statement_elapsed_ms,
                              SDBDataSet& last_result) override {
        m_run.OnStatementSucceeded(statement, rows_affected, statement_elapsed_ms, last_result);
    }
    void OnRunEnded(bool last_failed, bool cancelled) override {
        m_run.OnRunEnded(last_failed, cancelled);
    }

private:
    KQueryRun& m_run;
};

KQueryRun::KQueryRun(CChildFrame& frame)
    : m_frame(frame), m_sink(std::make_unique<KSink>(*this)),
      m_runner(std::make_unique<KScriptRunner>(frame.GetConnection(), *m_sink)) {
}

KQueryRun::~KQueryRun() {
    if (m_runner->IsRunning()) {
        // The window is going: nothing is reported into it any more.
        m_runner->Abandon();
    }
    // The runner reports through the sink: it goes first.
    m_runner.reset();
}

void KQueryRun::RegisterCommands(KCommandTable& table) {
    table.SetOwner("runs");
    const auto can_run = [this] {
        const KConnectionHandler& connection = m_frame.GetConnection();
        const CEditObjView* view = m_frame.GetActiveScriptView();
        return !connection.IsDisconnected() && !IsRunning() && connection.IsIdle() && view != nullptr &&
               view->CanExecuteText();
    };
    table.Add(
        {ID_EXECUTE, ID_EXEC_LINE, ID_EXEC_STATEMENT, ID_EXEC_BLOCK}, [this](UINT id) { Execute(id); },
        [can_run](UINT, SCommandState& state) {
            state.enabled = can_run();
            return true;
        });
    // Only a server that checks a statement without running it can parse:
    // elsewhere the statement would simply run.
    table.Add(
        {ID_PARSE}, [this](UINT) { Parse(); },
        [this, can_run](UINT, SCommandState& state) {
            state.enabled = CanParse() && can_run();
            return true;
        });
    table.Add(
        {ID_CANCEL_QUERY}, [this](UINT) { Cancel(); },
        [this](UINT, SCommandState& state) {
            // Stop also ends a wait of the window on the server (server_wait.h).
            state.enabled = IsRunning() || IsWaitingForServer();
            return true;
        });
    table.Add(
        {ID_CLEAR_ERRORS}, [this](UINT) { ClearErrors(); },
        [this](UINT, SCommandState& state) {
            state.enabled = m_frame.GetActiveScriptView() != nullptr;
            return true;
        });
}

bool KQueryRun::IsRunning() const {
    return m_runner->IsRunning();
}

CEditObjView* KQueryRun::GetScriptView() const {
    return m_script_view.data();
}

bool KQueryRun::Execute(UINT id) {
    KConnectionHandler& connection = m_frame.GetConnection();
    if (IsRunning() || (!connection.IsDisconnected() && !connection.IsIdle())) {
        TwMessageBox(&m_frame, CString(LangText(u"QueryRunning")), CString(), MB_ICONEXCLAMATION);
        return false;
    }
    CEditObjView* view = m_frame.GetActiveScriptView();
    if (view == nullptr) {
        return false;
    }
    CString text;
    int first_line = -1;
    DWORD run_flags = kChildRunUserScript | kChildRunNoShift;
    switch (id) {
    case ID_EXECUTE:
        // The script's own line breaks: a literal that spans lines reaches
        // the server as the file holds it.
        first_line = view->GetTextToExecute(text, LineEndText(view->GetTextBuffer()->GetLineEnding()));
        run_flags = kChildRunUserScript;
        break;
    case ID_EXEC_LINE:
        first_line = view->GetCurrentLineText(text);
        break;
    case ID_EXEC_STATEMENT:
        text = view->GetStatementAtCaret(first_line);
        break;
    case ID_EXEC_BLOCK:
        text = view->GetBlockAtCaret(first_line);
        break;
    default:
        return false;
    }
    // A template block's header line names the block and is not sent.
    if (m_frame.GetTemplates().AddTemplateBlock(view, text) && first_line >= 0) {
        ++first_line;
    }
    if (text.IsEmpty()) {
        return false;
    }
    // A file's text goes to the server as the file holds it, or not at all.
    const CTextBuffer* buffer = view->GetTextBuffer();
    CString head;
    if (buffer->GetEncoding() == kScriptEncodingAnsi && buffer->GetLineCount() > 0) {
        // A selection may leave out the line that says the file's encoding.
        const int head_last = std::min(buffer->GetLineCount(), kDeclarationLines) - 1;
        buffer->GetText(0, 0, head_last, buffer->GetLineLength(head_last), head, u"\n");
    }
    const CString unsendable = UnsendableFileTextReason(text.View(), first_line, buffer->GetEncoding(),
                                                        buffer->GetReadReplacedBytes(), head.View());
    if (!unsendable.IsEmpty()) {
        ClearErrors();
        m_frame.AddMessage(unsendable, -1, CString(), /*error=*/true);
        m_frame.GetMessageView().Refresh();
        return false;
    }
    return Start(text, first_line, run_flags);
}

bool KQueryRun::Start(const CString& text, int first_line, DWORD run_flags) {
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    // A server that drops idle sessions, or session state that must not
    // carry over from one run to the next: a fresh session for every run.
    if ((m_frame.GetWindowFlags() & kChildFlagReconnectEachRun) != 0 && !m_frame.Reconnect(/*as_other_user=*/false)) {
        m_frame.OnDisconnected();
        return false;
    }
    if ((run_flags & kChildRunNoShift) == 0) {
        m_frame.SetWindowFlags(kChildFlagShiftRun, IsKeyDown(VK_SHIFT));
    }
    m_run_flags = run_flags;
    if ((run_flags & kChildRunUserScript) != 0) {
        m_frame.SetWindowFlags(kChildFlagUserScript, true);
    }
    ClearErrors();
    CTabBarView& tabs = m_frame.GetResultTabs();
    tabs.SetInfoField(kInfoFieldStatus, CString());
    for (int field : {kInfoFieldReturnStatus, kInfoFieldRows, kInfoFieldElapsed}) {
        tabs.SetInfoField(field, CString(kInfoFieldBlank));
    }
    tabs.SetInfoField(kInfoFieldStatement, CString(u"1"));
    const int last_tab = tabs.ResolveTabIndex(TAB_LAST);
    if (last_tab > 0 && tabs.ResolveTabIndex(TAB_ACTIVE) == last_tab) {
        tabs.SelectTab(last_tab - 1, /*set_focus=*/false);
    }
    m_script_view = m_frame.GetActiveScriptView();
    m_database_at_start = m_frame.GetConnection().GetCurrentDatabase();
    m_had_errors = false;
    m_changed_objects = false;
    m_in_result = false;
    m_result_messages = 0;
    m_cancel_asked = false;
    CResultView& results = m_frame.GetResults();
    results.SetNewTabPerResult((m_frame.GetWindowFlags() & (kChildFlagShiftRun | kChildFlagResultInNewTab)) != 0);
    results.PrepareRun();
    const DWORD runner_flags = run_flags & (kRunNoTimer | kRunPlainExecute);
    // The fields change with every statement; the progress tick and the end
    // of the run paint them.
    tabs.HoldInfoFieldPaint(true);
    m_run_going = true;
    m_frame.GetTemplates().OnRunStarting();
    const bool started = m_runner->Start(text, first_line, runner_flags);
    if (!IsRunning()) {
        m_run_going = false;
        m_frame.GetStatementLog().CloseLogFile();
        tabs.HoldInfoFieldPaint(false);
    }
    ApplyRunButtons();
    return started;
}

bool KQueryRun::CanParse() const {
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    return dialect != nullptr && dialect->HasCapability(CAP_PARSE_ONLY);
}

bool KQueryRun::Parse() {
    // Never an Execute in its place: without the server's parse-only mode
    // the statements would run.
    if (!CanParse() || IsRunning()) {
        return false;
    }
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    dialect->ExecFlags |= EXEC_PARSE_ONLY;
    const bool started = Execute(ID_EXECUTE);
    // The runner clears the flag when a run ends; a run that never started
    // must not leave it for the next one.
    if (!started && !IsRunning()) {
        dialect->ExecFlags &= ~EXEC_PARSE_ONLY;
    }
    return started;
}

void KQueryRun::Cancel() {
    if (StopServerWait()) {
        return;
    }
    if (IsRunning() && m_cancel_asked && m_frame.GetConnection().IsBusy()) {
        // Cancel again while the statement still runs: the server or its
        // driver does not end it (a silent server, a COPY the driver feeds
        // no data). Asked to, the session is given up as Disconnect gives it
        // up, so the run ends now and the window can connect again.
        if (TwMessageBox(&m_frame, CString(LangText(u"CancelNotEnded")), CString(), MB_YESNO | MB_ICONQUESTION) !=
                IDYES ||
            !IsRunning()) {
            return;
        }
        m_frame.AddMessage(LangText(u"RunStoppedAfterCancel"), -1, CString(), /*error=*/true);
        m_frame.GetConnectionCommands().Disconnect();
        return;
    }
    if (IsRunning()) {
        // The cancel travels to the server on a thread of the connection; the
        // status says so until the request ends and the run reports how.
        m_cancel_asked = true;
        m_runner->Cancel();
        CTabBarView& tabs = m_frame.GetResultTabs();
        tabs.SetInfoField(kInfoFieldStatus, CString(u" ") + LangText(u"QueryCancelling"));
        tabs.FlushInfoFields();
    }
}

void KQueryRun::ClearErrors() {
    CEditObjView* view = m_frame.GetActiveScriptView();
    if (view == nullptr) {
        return;
    }
    view->ClearErrorMarks();
    m_frame.GetMessageView().Clear();
    CTabBarView& tabs = m_frame.GetResultTabs();
    const int messages_tab = tabs.ResolveTabIndex(TAB_LAST);
    if (messages_tab >= 0) {
        tabs.SetTabColors(messages_tab, kDefaultColor, kDefaultColor);
    }
}

void KQueryRun::ApplyRunButtons() {
    const bool running = IsRunning();
    CNewToolBar& toolbar = m_frame.GetToolBar();
    auto enable = [&toolbar](UINT id, bool on) {
        KNewToolButton* button = toolbar.FindButton(id);
        if (button == nullptr) {
            return;
        }
        if (QAction* action = button->defaultAction()) {
            action->setEnabled(on);
        }
        button->setEnabled(on);
    };
    enable(ID_CANCEL_QUERY, running);
    enable(ID_EXECUTE, !running);
    if (!running) {
        if (KNewToolButton* button = toolbar.FindButton(ID_CANCEL_QUERY)) {
            button->SetImage(kCancelImageFirst);
        }
    }
}

void KQueryRun::OnDbRequestDone() {
    if (IsRunning()) {
        m_runner->OnDbRequestDone();
        return;
    }
    // A completion that is not the runner's (a request made while no script
    // ran) matters only when it lost the session.
    if (m_frame.GetConnection().IsConnectionLost()) {
        m_frame.OnDisconnected();
    }
}

// ---- What the run reports ---------------------------------------------------------------------

void KQueryRun::OnStatementStarted(const CString& statement) {
    CResultView& results = m_frame.GetResults();
    CTabBarView& tabs = m_frame.GetResultTabs();
    m_frame.GetHost().AddQueries(1);
    // Each statement of a user script is the user's; logging clears the
    // mark after each one.
    m_frame.SetWindowFlags(kChildFlagUserScript, (m_run_flags & kChildRunUserScript) != 0);
    m_frame.SetWindowFlags(kChildFlagScriptedExecute, (m_run_flags & kRunPlainExecute) == 0);
    // Re-reading unchanged data would only repaint the grid between two
    // statements that showed nothing new.
    CGridWnd& grid = results.GetGrid();
    IGridData* data = grid.GetDataSource();
    if (grid.GetRowCount() != (data != nullptr ? std::max(0, data->GetRowCount()) : 0)) {
        grid.SyncWithData();
    }
    CString status = CString(LangText(u"Running")) + u" " + statement;
    if (status.GetLength() > kRunningTextLimit) {
        status = status.Left(kRunningTextLimit);
    }
    tabs.SetInfoField(kInfoFieldStatus, status);
}

void KQueryRun::OnResult(const SScriptResult& result) {
    CResultView& results = m_frame.GetResults();
    CTabBarView& tabs = m_frame.GetResultTabs();
    m_in_result = true;
    m_result_messages = 0;
    if (!result.succeeded) {
        m_had_errors = true;
    }
    m_frame.GetHost().AddRows(result.rows_affected);
    // A result that opens a tab of its own shows its own statement's time;
    // results gathered in one view show the time of the run so far.
    const std::int64_t elapsed_ms =
        results.OpensTabPerResult() ? result.statement_elapsed_ms : result.script_elapsed_ms;
    if (!m_frame.GetTemplates().ExportPendingResult(result.data_set) && !m_frame.GetPlan().ShowPlanResult(result)) {
        results.ShowResultSet(result.data_set, result.rows_affected, result.result_number, result.return_status,
                              static_cast<int>(std::min<std::int64_t>(elapsed_ms, INT32_MAX)));
    }
    // The grid lets go of its selection for the new rows without telling.
    m_frame.GetStatusPanes().MarkSumStale();
    tabs.SetInfoField(kInfoFieldElapsed, FormatElapsedTime(elapsed_ms, /*with_fraction=*/true));
}

void KQueryRun::OnResultMessagesDone(const SScriptResult& result) {
    CResultView& results = m_frame.GetResults();
    CTabBarView& tabs = m_frame.GetResultTabs();
    CDBMessageView& messages = m_frame.GetMessageView();
    m_in_result = false;
    if (m_result_messages > 0 && !results.IsResultsInGrid()) {
        results.GetTextPane().AppendText(u"\r\n");
    }
    messages.Refresh();
    results.ShowCountersLine(result.rows_affected, result.statement_elapsed_ms);
    CString number;
    number.Format(u"%d", result.result_number);
    tabs.SetInfoField(kInfoFieldStatement, number);
    CString status(kInfoFieldBlank);
    if (result.return_status != 0) {
        status.Format(u"%d", result.return_status);
    }
    tabs.SetInfoField(kInfoFieldReturnStatus, status);
}

void KQueryRun::OnMessage(const CString& text, int line, const CString& source, bool error) {
    CResultView& results = m_frame.GetResults();
    CDBMessageView& messages = m_frame.GetMessageView();
    if (error) {
        m_had_errors = true;
    }
    m_frame.AddMessage(text, line, source, error);
    if (m_in_result) {
        ++m_result_messages;
        return;
    }
    // A refusal or a script error outside any result: shown at once.
    messages.Refresh();
    if (error && results.IsResultsInGrid() && !results.Options().messages_in_grid) {
        m_frame.SelectMessagesTab(kMessagesErrorBack, RGB(0, 0, 0));
    }
}

void KQueryRun::OnProgress(std::int64_t script_elapsed_ms, int rows_fetched) {
    CTabBarView& tabs = m_frame.GetResultTabs();
    tabs.SetInfoField(kInfoFieldElapsed, FormatElapsedTime(script_elapsed_ms, /*with_fraction=*/false));
    tabs.SetInfoField(kInfoFieldRows, FormatGroupedNumber(rows_fetched));
    tabs.FlushInfoFields();
    if (KNewToolButton* button = m_frame.GetToolBar().FindButton(ID_CANCEL_QUERY)) {
        button->SetImage(kCancelImageFirst + m_cancel_image);
        m_cancel_image = (m_cancel_image + 1) % kCancelImageCount;
    }
}

void KQueryRun::OnStatementSucceeded(const CString& statement, int rows_affected, std::int64_t elapsed_ms,
                                     SDBDataSet& last_result) {
    KConnectionHandler& connection = m_frame.GetConnection();
    m_frame.GetStatementLog().LogStatement(statement, rows_affected, elapsed_ms, m_frame.GetWindowFlags(),
                                           &last_result);
    if (!m_changed_objects && ChangesDatabaseObjects(statement.GetString(), connection.GetDialect())) {
        m_changed_objects = true;
    }
}

void KQueryRun::OnRunEnded(bool last_failed, bool cancelled) {
    CResultView& results = m_frame.GetResults();
    CTabBarView& tabs = m_frame.GetResultTabs();
    CDBMessageView& messages = m_frame.GetMessageView();
    KConnectionHandler& connection = m_frame.GetConnection();
    m_run_going = false;
    const std::optional<SDbObject> table_to_edit = m_frame.GetResultEditing().TakeTableToEdit();
    m_frame.GetStatementLog().CloseLogFile();
    m_frame.GetTemplates().FinishRunExports();
    if (m_changed_objects) {
        // The completion lists read the objects again when next asked, and
        // so does the object list when an item's menu next opens.
        m_changed_objects = false;
        for (int index = 0; index < m_frame.GetScriptCount(); ++index) {
            m_frame.GetScriptView(index)->OnObjectsChanged();
        }
        m_frame.GetObjectList().OnObjectsChanged();
    }
    m_in_result = false;
    messages.Refresh();
    const bool in_grid = results.IsResultsInGrid();
    // A run in text mode leaves the grid's view as an earlier run (or the
    // statements before a switch to text) left it: its rows and its SQL are
    // not this run's. The text run's last result is the connection's.
    VDataSet* shown = in_grid ? results.GetShownResultView() : nullptr;
    CString status = CString(u" ") + LangText(u"QueryCompleted");
    // A failed statement anywhere in the run, a cancel or a refusal keeps the
    // status on errors, even when the statements after it succeeded.
    if (last_failed || cancelled || m_had_errors) {
        status += u" ";
        status += LangText(u"WithErrors");
        const int messages_tab = tabs.ResolveTabIndex(TAB_LAST);
        if (messages_tab >= 0) {
            tabs.SetTabColors(messages_tab, kMessagesErrorBack, RGB(255, 255, 255));
        }
        if (!in_grid) {
            tabs.SelectTab(tabs.ResolveTabIndex(TAB_FIRST), /*set_focus=*/false);
        } else if (!results.Options().messages_in_grid && messages_tab >= 0) {
            tabs.SelectTab(messages_tab, results.Options().set_grid_focus);
        }
    } else {
        const int message_rows = messages.GetRowCount();
        if (message_rows > 0) {
            status += u" ";
            status += LangText(u"WithMessages");
            status += u": ";
            SCellFormat format;
            for (int row = 0; row < std::min(message_rows, kStatusMessageLimit); ++row) {
                const char16_t* text = messages.GetCellText(row, kMessageColumnText, format);
                status += text != nullptr ? text : u"";
                status += u". ";
            }
        } else {
            status += u": ";
            SDBDataSet* set = shown != nullptr && shown->GetResultSetCount() > 0 ? shown->GetResultSet(0)
                                                                                 : &connection.GetResultSet();
            const char16_t* sql = set->GetSqlText();
            status += sql != nullptr ? sql : u"";
        }
        const bool has_rows =
            in_grid ? shown != nullptr && shown->GetRowCount() > 0 : connection.GetResultSet().GetRowCount() > 0;
        if (!in_grid) {
            tabs.SelectTab(tabs.ResolveTabIndex(TAB_FIRST), /*set_focus=*/false);
        }
        if (has_rows && results.Options().set_grid_focus) {
            if (in_grid) {
                results.GetGrid().setFocus();
            } else {
                results.GetTextPane().setFocus();
            }
        } else if (!has_rows && message_rows > 0 && in_grid) {
            tabs.SelectTab(tabs.ResolveTabIndex(TAB_LAST), /*set_focus=*/false);
        }
        const int messages_tab = tabs.ResolveTabIndex(TAB_LAST);
        if (messages_tab >= 0) {
            tabs.SetTabColors(messages_tab, message_rows > 0 ? kMessagesWithTextBack : kDefaultColor, kDefaultColor);
        }
    }
    if (!in_grid) {
        results.GetTextPane().MoveToTop();
    }
    tabs.SetInfoField(kInfoFieldStatus, status);
    // As the worker published it at the end of the run's last request: a USE
    // in the script shows here. Asking the server from the window could
    // freeze it inside a client library that keeps its lock.
    if (!connection.IsDisconnected()) {
        tabs.SetInfoField(kInfoFieldDatabase, connection.GetCurrentDatabase());
    }
    results.ShowResultCounters(shown);
    tabs.HoldInfoFieldPaint(false);
    m_frame.RestartIdleCountdown();
    ApplyRunButtons();
    // The run ended on a lost session: the toolbar, the title and the
    // active-connections list show the window disconnected, and Connect
    // brings it back.
    if (connection.IsConnectionLost()) {
        m_frame.OnDisconnected();
        return;
    }
    // Modify Table Data: the rows its SELECT showed are edited in the grid.
    if (table_to_edit && !last_failed && !cancelled && !m_had_errors) {
        m_frame.GetResultEditing().BeginTableEdit(*table_to_edit);
    }
    // A USE or SET search_path among the statements: the combo and the
    // object list go where the status pane went, so that what the user runs
    // next goes to the database the window shows.
    // A session left without any (an emptied search_path), or coming back
    // to one from there, moves them as well; a name first learned from the
    // server (none known before the run) is no move.
    KQueryConnection& follow = m_frame.GetConnectionCommands();
    if (!connection.IsDisconnected() && (!m_database_at_start.IsEmpty() || follow.ShowsNoCurrentDatabase()) &&
        connection.GetCurrentDatabase() != m_database_at_start) {
        follow.FollowCurrentDatabase();
    }
}
