// The query window's runs: the Execute commands hand the active script
// view's text to the window's KScriptRunner, and what the run reports goes
// to the result view, the messages view and the script view's error marks.

#include <QAction>

#include <algorithm>
#include <utility>

#include "dbaccess/data_set.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/script_file.h"
#include "foundation/lang_text.h"
#include "framework/new_toolbar.h"
#include "grid/data_set_view.h"
#include "grid/format/cell_format.h"
#include "grid/grid_wnd.h"
#include "platform/core/key_state.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/production_guard.h"
#include "windows/tab_bar_view.h"

namespace {

// The status field shows at most this much of the running statement.
constexpr int kRunningTextLimit = 256;
// The status names at most this many messages.
constexpr int kStatusMessageLimit = 4;
// The Cancel button's images while a statement runs.
constexpr int kCancelImageFirst = 21;
constexpr int kCancelImageCount = 4;
// Messages tab colours.
constexpr COLORREF kMessagesErrorBack = RGB(255, 0, 0);
constexpr COLORREF kMessagesWithTextBack = RGB(255, 255, 0);

} // namespace

CString CChildFrame::GetStatusText() const {
    return m_result_tabs != nullptr ? m_result_tabs->GetInfoFieldText(kInfoFieldStatus) : CString();
}

bool CChildFrame::CheckConnected(bool silent) {
    if (m_connection.IsDisconnected()) {
        if (!silent) {
            TwMessageBox(this, CString(LangText(u"NotRunning")), CString(), MB_ICONEXCLAMATION);
        }
        return false;
    }
    if (IsQueryRunning() || !m_connection.IsIdle()) {
        if (!silent) {
            TwMessageBox(this, CString(LangText(u"QueryRunning")), CString(), MB_ICONEXCLAMATION);
        }
        return false;
    }
    return true;
}

bool CChildFrame::OnExecute(UINT id) {
    if (IsQueryRunning() || (!m_connection.IsDisconnected() && !m_connection.IsIdle())) {
        TwMessageBox(this, CString(LangText(u"QueryRunning")), CString(), MB_ICONEXCLAMATION);
        return false;
    }
    CEditObjView* view = GetActiveScriptView();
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
    m_line_offset = 0;
    // A template block's header line names the block and is not sent.
    if (AddTemplateBlock(view, text) && first_line >= 0) {
        ++first_line;
    }
    if (text.IsEmpty()) {
        m_start_line = -1;
        return false;
    }
    return StartExecution(text, first_line, run_flags);
}

bool CChildFrame::StartExecution(const CString& text, int first_line, DWORD run_flags) {
    if (!CheckConnected(/*silent=*/false)) {
        return false;
    }
    // A server that drops idle sessions, or session state that must not
    // carry over from one run to the next: a fresh session for every run.
    if ((m_flags & kChildFlagReconnectEachRun) != 0 && !Reconnect(/*as_other_user=*/false)) {
        OnDisconnected();
        return false;
    }
    if ((run_flags & kChildRunNoShift) == 0) {
        SetWindowFlags(kChildFlagShiftRun, IsKeyDown(VK_SHIFT));
    }
    m_run_flags = run_flags;
    if ((run_flags & kChildRunUserScript) != 0) {
        SetWindowFlags(kChildFlagUserScript, true);
    }
    OnClearErrors();
    m_result_tabs->SetInfoField(kInfoFieldStatus, CString());
    for (int field : {kInfoFieldReturnStatus, kInfoFieldRows, kInfoFieldElapsed}) {
        m_result_tabs->SetInfoField(field, CString(kInfoFieldBlank));
    }
    m_result_tabs->SetInfoField(kInfoFieldStatement, CString(u"1"));
    const int last_tab = m_result_tabs->ResolveTabIndex(TAB_LAST);
    if (last_tab > 0 && m_result_tabs->ResolveTabIndex(TAB_ACTIVE) == last_tab) {
        m_result_tabs->SelectTab(last_tab - 1, /*set_focus=*/false);
    }
    m_finished_requests = 0;
    m_start_line = first_line;
    m_run_script_view = GetActiveScriptView();
    m_run_had_errors = false;
    m_run_changed_objects = false;
    m_in_result = false;
    m_result_messages = 0;
    m_results.SetNewTabPerResult((m_flags & (kChildFlagShiftRun | kChildFlagResultInNewTab)) != 0);
    m_results.PrepareRun();
    const DWORD runner_flags = run_flags & (kRunNoTimer | kRunPlainExecute);
    // The fields change with every statement; the progress tick and the end
    // of the run paint them.
    m_result_tabs->HoldInfoFieldPaint(true);
    m_run_going = true;
    const bool started = m_runner->Start(text, first_line, runner_flags);
    if (!IsQueryRunning()) {
        m_run_going = false;
        m_statement_log.CloseLogFile();
        m_result_tabs->HoldInfoFieldPaint(false);
    }
    ApplyRunButtons();
    return started;
}

bool CChildFrame::OnParse() {
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr || IsQueryRunning()) {
        return OnExecute(ID_EXECUTE);
    }
    dialect->ExecFlags |= EXEC_PARSE_ONLY;
    const bool started = OnExecute(ID_EXECUTE);
    // The runner clears the flag when a run ends; a run that never started
    // must not leave it for the next one.
    if (!started && !IsQueryRunning()) {
        dialect->ExecFlags &= ~EXEC_PARSE_ONLY;
    }
    return started;
}

void CChildFrame::OnCancelQuery() {
    m_remaining_script.Empty();
    if (IsQueryRunning()) {
        // The cancel travels to the server on a thread of the connection; the
        // status says so until the request ends and the run reports how.
        m_runner->Cancel();
        m_result_tabs->SetInfoField(kInfoFieldStatus, CString(u" ") + LangText(u"QueryCancelling"));
        m_result_tabs->FlushInfoFields();
    }
}

void CChildFrame::OnClearErrors() {
    CEditObjView* view = GetActiveScriptView();
    if (view == nullptr) {
        return;
    }
    view->ClearErrorMarks();
    m_messages->Clear();
    const int messages_tab = m_result_tabs->ResolveTabIndex(TAB_LAST);
    if (messages_tab >= 0) {
        m_result_tabs->SetTabColors(messages_tab, kDefaultColor, kDefaultColor);
    }
}

void CChildFrame::ApplyRunButtons() {
    const bool running = IsQueryRunning();
    auto enable = [this](UINT id, bool on) {
        KNewToolButton* button = m_toolbar != nullptr ? m_toolbar->FindButton(id) : nullptr;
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
        if (KNewToolButton* button = m_toolbar != nullptr ? m_toolbar->FindButton(ID_CANCEL_QUERY) : nullptr) {
            button->SetImage(kCancelImageFirst);
        }
    }
}

void CChildFrame::SelectMessagesTab(COLORREF back_color, COLORREF text_color) {
    const int messages_tab = m_result_tabs->ResolveTabIndex(TAB_LAST);
    if (messages_tab < 0) {
        return;
    }
    m_result_tabs->SetTabColors(messages_tab, back_color, text_color);
    m_result_tabs->SelectTab(messages_tab, m_results.Options().set_grid_focus);
}

void CChildFrame::AddMessage(const CString& text, int line, const CString& source, bool error) {
    // The lines belong to the script view the run came from, even when the
    // user has moved to another tab since.
    if (error && line >= 0 && source.IsEmpty() && m_run_script_view != nullptr) {
        m_run_script_view->MarkErrorLine(line);
    }
    if (!m_results.AddMessageText(text.GetString(), error)) {
        m_messages->AddLine(text.GetString(), line, source.IsEmpty() ? nullptr : source.GetString(), error);
    }
}

// ---- What the run reports ---------------------------------------------------------------------

void CChildFrame::OnRunStatementStarted(const CString& statement, int statement_line) {
    m_host->AddQueries(1);
    m_current_statement = statement;
    m_start_line = statement_line;
    // Each statement of a user script is the user's; logging clears the
    // mark after each one.
    SetWindowFlags(kChildFlagUserScript, (m_run_flags & kChildRunUserScript) != 0);
    SetWindowFlags(kChildFlagScriptedExecute, (m_run_flags & kRunPlainExecute) == 0);
    // Re-reading unchanged data would only repaint the grid between two
    // statements that showed nothing new.
    CGridWnd& grid = m_results.GetGrid();
    IGridData* data = grid.GetDataSource();
    if (grid.GetRowCount() != (data != nullptr ? std::max(0, data->GetRowCount()) : 0)) {
        grid.SyncWithData();
    }
    CString status = CString(LangText(u"Running")) + u" " + statement;
    if (status.GetLength() > kRunningTextLimit) {
        status = status.Left(kRunningTextLimit);
    }
    m_result_tabs->SetInfoField(kInfoFieldStatus, status);
}

void CChildFrame::OnRunResult(const SScriptResult& result) {
    m_finished_requests = result.result_number;
    m_in_result = true;
    m_result_messages = 0;
    if (!result.succeeded) {
        m_run_had_errors = true;
    }
    m_host->AddRows(result.rows_affected);
    // A result that opens a tab of its own shows its own statement's time;
    // results gathered in one view show the time of the run so far.
    const std::int64_t elapsed_ms =
        m_results.OpensTabPerResult() ? result.statement_elapsed_ms : result.script_elapsed_ms;
    if (!ExportPendingResult(result.data_set) && !ShowPlanResult(result)) {
        m_results.ShowResultSet(result.data_set, result.rows_affected, result.result_number, result.return_status,
                                static_cast<int>(std::min<std::int64_t>(elapsed_ms, INT32_MAX)));
    }
    // The grid lets go of its selection for the new rows without telling.
    m_sum_stale = true;
    m_result_tabs->SetInfoField(kInfoFieldElapsed, FormatElapsedTime(elapsed_ms, /*with_fraction=*/true));
}

void CChildFrame::OnRunResultMessagesDone(const SScriptResult& result) {
    m_in_result = false;
    if (m_result_messages > 0 && !m_results.IsResultsInGrid()) {
        m_results.GetTextPane().AppendText(u"\r\n");
    }
    m_messages->Refresh();
    m_results.ShowCountersLine(result.rows_affected, result.statement_elapsed_ms);
    CString number;
    number.Format(u"%d", result.result_number);
    m_result_tabs->SetInfoField(kInfoFieldStatement, number);
    CString status(kInfoFieldBlank);
    if (result.return_status != 0) {
        status.Format(u"%d", result.return_status);
    }
    m_result_tabs->SetInfoField(kInfoFieldReturnStatus, status);
}

void CChildFrame::OnRunMessage(const CString& text, int line, const CString& source, bool error) {
    if (error) {
        m_run_had_errors = true;
    }
    AddMessage(text, line, source, error);
    if (m_in_result) {
        ++m_result_messages;
        return;
    }
    // A refusal or a script error outside any result: shown at once.
    m_messages->Refresh();
    if (error && m_results.IsResultsInGrid() && !m_results.Options().messages_in_grid) {
        SelectMessagesTab(kMessagesErrorBack, RGB(0, 0, 0));
    }
}

void CChildFrame::OnRunProgress(std::int64_t script_elapsed_ms, int rows_fetched) {
    m_result_tabs->SetInfoField(kInfoFieldElapsed, FormatElapsedTime(script_elapsed_ms, /*with_fraction=*/false));
    m_result_tabs->SetInfoField(kInfoFieldRows, FormatGroupedNumber(rows_fetched));
    m_result_tabs->FlushInfoFields();
    if (KNewToolButton* button = m_toolbar->FindButton(ID_CANCEL_QUERY)) {
        button->SetImage(kCancelImageFirst + m_cancel_image);
        m_cancel_image = (m_cancel_image + 1) % kCancelImageCount;
    }
}

void CChildFrame::OnRunStatementSucceeded(const CString& statement, int rows_affected, std::int64_t elapsed_ms,
                                          SDBDataSet& last_result) {
    m_statement_log.LogStatement(statement, rows_affected, elapsed_ms, m_flags, &last_result);
    if (!m_run_changed_objects && ChangesDatabaseObjects(statement.GetString(), m_connection.GetDialect())) {
        m_run_changed_objects = true;
    }
}

void CChildFrame::OnRunEnded(bool last_failed, bool cancelled) {
    m_run_going = false;
    const std::optional<SDbObject> table_to_edit = std::exchange(m_table_to_edit, std::nullopt);
    m_statement_log.CloseLogFile();
    FinishRunExports();
    if (m_run_changed_objects) {
        // The completion lists read the objects again when next asked.
        m_run_changed_objects = false;
        for (int index = 0; index < GetScriptCount(); ++index) {
            GetScriptView(index)->OnObjectsChanged();
        }
    }
    m_in_result = false;
    m_messages->Refresh();
    const bool in_grid = m_results.IsResultsInGrid();
    // A run in text mode leaves the grid's view as an earlier run (or the
    // statements before a switch to text) left it: its rows and its SQL are
    // not this run's. The text run's last result is the connection's.
    VDataSet* shown = in_grid ? m_results.GetShownResultView() : nullptr;
    CString status = CString(u" ") + LangText(u"QueryCompleted");
    // A failed statement anywhere in the run, a cancel or a refusal keeps the
    // status on errors, even when the statements after it succeeded.
    if (last_failed || cancelled || m_run_had_errors) {
        status += u" ";
        status += LangText(u"WithErrors");
        const int messages_tab = m_result_tabs->ResolveTabIndex(TAB_LAST);
        if (messages_tab >= 0) {
            m_result_tabs->SetTabColors(messages_tab, kMessagesErrorBack, RGB(255, 255, 255));
        }
        if (!in_grid) {
            m_result_tabs->SelectTab(m_result_tabs->ResolveTabIndex(TAB_FIRST), /*set_focus=*/false);
        } else if (!m_results.Options().messages_in_grid && messages_tab >= 0) {
            m_result_tabs->SelectTab(messages_tab, m_results.Options().set_grid_focus);
        }
    } else {
        const int message_rows = m_messages->GetRowCount();
        if (message_rows > 0) {
            status += u" ";
            status += LangText(u"WithMessages");
            status += u": ";
            SCellFormat format;
            for (int row = 0; row < std::min(message_rows, kStatusMessageLimit); ++row) {
                const char16_t* text = m_messages->GetCellText(row, kMessageColumnText, format);
                status += text != nullptr ? text : u"";
                status += u". ";
            }
        } else {
            status += u": ";
            SDBDataSet* set = shown != nullptr && shown->GetResultSetCount() > 0 ? shown->GetResultSet(0)
                                                                                 : &m_connection.GetResultSet();
            const char16_t* sql = set->GetSqlText();
            status += sql != nullptr ? sql : u"";
        }
        const bool has_rows =
            in_grid ? shown != nullptr && shown->GetRowCount() > 0 : m_connection.GetResultSet().GetRowCount() > 0;
        if (!in_grid) {
            m_result_tabs->SelectTab(m_result_tabs->ResolveTabIndex(TAB_FIRST), /*set_focus=*/false);
        }
        if (has_rows && m_results.Options().set_grid_focus) {
            if (in_grid) {
                m_results.GetGrid().setFocus();
            } else {
                m_results.GetTextPane().setFocus();
            }
        } else if (!has_rows && message_rows > 0 && in_grid) {
            m_result_tabs->SelectTab(m_result_tabs->ResolveTabIndex(TAB_LAST), /*set_focus=*/false);
        }
        const int messages_tab = m_result_tabs->ResolveTabIndex(TAB_LAST);
        if (messages_tab >= 0) {
            m_result_tabs->SetTabColors(messages_tab, message_rows > 0 ? kMessagesWithTextBack : kDefaultColor,
                                        kDefaultColor);
        }
    }
    if (!in_grid) {
        m_results.GetTextPane().MoveToTop();
    }
    m_result_tabs->SetInfoField(kInfoFieldStatus, status);
    if (!m_connection.IsDisconnected() && m_connection.IsIdle()) {
        m_result_tabs->SetInfoField(kInfoFieldDatabase, m_connection.GetCurrentDatabase());
    }
    m_results.ShowResultCounters(shown);
    m_result_tabs->HoldInfoFieldPaint(false);
    m_idle_countdown = m_host->GetAutoCloseMinutes();
    ApplyRunButtons();
    // The run ended on a lost session: the toolbar, the title and the
    // active-connections list show the window disconnected, and Connect
    // brings it back.
    if (m_connection.IsConnectionLost()) {
        OnDisconnected();
        return;
    }
    // Modify Table Data: the rows its SELECT showed are edited in the grid.
    if (table_to_edit && !last_failed && !cancelled && !m_run_had_errors) {
        BeginTableEdit(*table_to_edit);
    }
}
