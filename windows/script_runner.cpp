#include "windows/script_runner.h"

#include <algorithm>
#include <utility>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "dialects/statement_effects.h"
#include "foundation/exception.h"
#include "foundation/settings.h"

namespace {

// The bit of "ProdOptions" that refuses data-changing statements.
constexpr int kProdOptionRefuseDml = 0x8;

// How long the window thread watches a statement it handed over before it
// goes back to its event loop. A short statement's completion is taken
// straight from the worker (the watch looks for a moment, then sleeps until
// the worker wakes it), without the event loop's round trip for the
// completion message. A millisecond outlasts the stalls of a loaded machine
// (a worker waiting for a processor), which at a tenth of that sent one
// completion in three round the event loop. A longer statement is waited
// for in the event loop as before.
constexpr int kCompletionWatchMicroseconds = 1000;
// How long the window thread goes on taking completions straight from the
// worker before it lets its event loop run: painting, the progress timer and
// the Cancel command come at least this often.
constexpr std::chrono::milliseconds kDirectCompletionSlice{10};
// How many statements are kept queued behind the running one. The worker
// runs them back to back while they end as plain successes; the window
// reports them meanwhile and queues as many again, so the worker finds the
// next statement waiting.
constexpr std::size_t kQueueDepth = 16;

} // namespace

CString ConnectionLostText(const KConnectionHandler& connection) {
    CString text(u"Connection to ");
    text += connection.GetServer();
    const CString database = connection.GetConnectDatabase();
    if (!database.IsEmpty()) {
        text += u"\\";
        text += database;
    }
    text += u" lost. The script stopped here; reconnect to go on.";
    return text;
}

KScriptRunner::KScriptRunner(KConnectionHandler& connection, IScriptRunSink& sink)
    : m_connection(connection), m_sink(sink) {
    m_timer.setInterval(kExecTimerIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTimer(); });
}

KScriptRunner::~KScriptRunner() = default;

std::int64_t KScriptRunner::Now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool KScriptRunner::Start(const CString& script, int first_line, DWORD run_flags) {
    if (m_running || m_connection.IsDisconnected() || !m_connection.IsIdle()) {
        return false;
    }
    m_remaining.Assign(script);
    m_queued.clear();
    m_withdrawn.clear();
    m_next_line = first_line;
    m_statement_line = first_line;
    m_statement.Empty();
    m_run_flags = run_flags;
    m_cancelled = false;
    m_run_failed = false;
    m_stop_at_failure.Empty();
    m_handover_declined = false;
    m_split_waits = false;
    m_results = 0;
    const int options = m_production_options >= 0 ? m_production_options : ReadSetting(kServersProdOptions);
    m_refuse_data_changes = m_connection.IsProduction() && (options & kProdOptionRefuseDml) != 0;
    m_script_start = Now();
    m_statement_start = m_script_start;
    if (!ExecuteNextStatement()) {
        return false;
    }
    if ((run_flags & kRunNoTimer) == 0) {
        m_timer.start();
    }
    return true;
}

bool KScriptRunner::TakeNextStatement(bool& failed) {
    failed = false;
    if (!m_withdrawn.empty()) {
        SQueuedStatement taken = TakeWithdrawn();
        m_statement = std::move(taken.statement);
        m_statement_line = taken.line;
        return true;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (m_remaining.GetLength() == 0 || m_connection.IsDisconnected() || dialect == nullptr) {
        return false;
    }
    // Every statement split before this one has run, and the session was
    // read back after those that may have changed it.
    m_split_waits = false;
    try {
        if (!dialect->GetNextStatement(nullptr, m_connection.GetCommand(), m_statement, m_remaining,
                                       /*enable_variables=*/true)) {
            return false;
        }
        m_split_waits = dialect->SplitWaitsForRun(m_statement);
    } catch (const KException& error) {
        ReportMessage(error.message, -1, CString(), /*error=*/true);
        m_remaining.Clear();
        failed = true;
        return false;
    }
    // The splitter counts the line feeds before the statement and those it
    // took off the script: the statement's editor line follows from them.
    if (m_next_line >= 0) {
        m_statement_line = m_next_line + dialect->Lexer.GetStatementStartLine();
        m_next_line += dialect->Lexer.GetLineCount();
    }
    if (dialect->StatementRepeatCount > 1) {
        m_withdrawn.push_front({m_statement, m_statement_line, dialect->StatementRepeatCount - 1});
    }
    return true;
}

KScriptRunner::SQueuedStatement KScriptRunner::TakeWithdrawn() {
    SQueuedStatement& front = m_withdrawn.front();
    if (front.runs > 1) {
        --front.runs;
        return {front.statement, front.line};
    }
    SQueuedStatement taken = std::move(front);
    m_withdrawn.pop_front();
    return taken;
}

bool KScriptRunner::ExecuteNextStatement() {
    for (;;) {
        bool split_failed = false;
        if (!TakeNextStatement(split_failed)) {
            EndRunReported(split_failed || m_run_failed);
            return false;
        }
        if (NeedsHook(m_statement)) {
            if (m_deferring) {
                // The hook acts after the statement before it is reported.
                m_withdrawn.push_front({m_statement, m_statement_line});
                m_handover_declined = true;
                return false;
            }
            const EStatementAction action = m_hook(m_statement, m_statement_line);
            if (action == EStatementAction::kStop) {
                m_remaining.Clear();
                EndRunReported(m_run_failed);
                return false;
            }
            if (action == EStatementAction::kSkip) {
                continue;
            }
        }
        if (m_refuse_data_changes && IsDataChangingStatement(m_statement.GetString(), m_connection.GetDialect())) {
            ReportMessage(CString(kProductionRefusalText), m_statement_line, CString(), /*error=*/true);
            m_run_failed = true;
            if (StopsAtFailure()) {
                ReportMessage(m_stop_at_failure, m_statement_line, CString(), /*error=*/false);
                m_remaining.Clear();
                m_withdrawn.clear();
                EndRunReported(/*last_failed=*/true);
                return false;
            }
            continue;
        }
        m_statement_start = Now();
        ReportStatementStarted();
        // Split while the worker waits: it uses the dialect once it runs.
        std::vector<SQueuedStatement> ahead = TakeStatementsAhead(kQueueDepth);
        try {
            if ((m_run_flags & kRunPlainExecute) != 0) {
                m_connection.Execute(m_statement.GetString(), 0);
            } else {
                m_connection.ExecuteScripted(m_statement.GetString());
            }
        } catch (const CAsyncDBException&) {
            ReportMessage(m_connection.GetResultText(), -1, CString(), /*error=*/true);
            m_remaining.Clear();
            m_withdrawn.clear();
            EndRunReported(/*last_failed=*/true);
            return false;
        }
        m_running = true;
        QueueAhead(std::move(ahead));
        return true;
    }
}

// Statements that may go to the worker behind the one handed over now: only
// plain ones, which report nothing before they start. The first statement
// that would report something (a refusal, a splitter error, the end of the
// script) is left in the script, for the hand-over that reaches it.
std::vector<KScriptRunner::SQueuedStatement> KScriptRunner::TakeStatementsAhead(std::size_t limit) {
    std::vector<SQueuedStatement> ahead;
    CSQLScriptor* dialect = m_connection.GetDialect();
    if ((m_hook && !m_hook_filter) || (m_run_flags & kRunPlainExecute) != 0 || m_cancelled || dialect == nullptr) {
        return ahead;
    }
    while (ahead.size() < limit) {
        if (!m_withdrawn.empty()) {
            if (NeedsHook(m_withdrawn.front().statement)) {
                break;
            }
            ahead.push_back(TakeWithdrawn());
            continue;
        }
        // Where the statements after one that may change the session's
        // string rules end is known once it has run.
        if (m_remaining.GetLength() == 0 || m_split_waits) {
            break;
        }
        // Copies share the script's text: putting a statement back is cheap.
        const KRemainingScript remaining = m_remaining;
        const int next_line = m_next_line;
        CString statement;
        bool taken = false;
        try {
            taken = dialect->GetNextStatement(nullptr, m_connection.GetCommand(), statement, m_remaining,
                                              /*enable_variables=*/true);
        } catch (const KException&) {
            taken = false;
        }
        if (taken && m_refuse_data_changes && IsDataChangingStatement(statement.GetString(), dialect)) {
            taken = false;
        }
        if (taken && NeedsHook(statement)) {
            taken = false;
        }
        if (!taken) {
            m_remaining = remaining;
            m_next_line = next_line;
            break;
        }
        m_split_waits = dialect->SplitWaitsForRun(statement);
        int line = m_next_line;
        if (m_next_line >= 0) {
            line = m_next_line + dialect->Lexer.GetStatementStartLine();
            m_next_line += dialect->Lexer.GetLineCount();
        }
        if (dialect->StatementRepeatCount > 1) {
            // The further runs wait in m_withdrawn, emptied above.
            m_withdrawn.push_back({statement, line, dialect->StatementRepeatCount - 1});
        }
        ahead.push_back({std::move(statement), line});
    }
    return ahead;
}

// Hands the statements taken ahead to the worker's queue; those it no
// longer takes (the statement already ended) wait for the next hand-over.
void KScriptRunner::QueueAhead(std::vector<SQueuedStatement> ahead) {
    std::size_t queued = 0;
    for (; queued < ahead.size(); ++queued) {
        if (!m_connection.QueueScripted(ahead[queued].statement.GetString())) {
            break;
        }
        m_queued.push_back(std::move(ahead[queued]));
    }
    for (std::size_t index = ahead.size(); index > queued; --index) {
        m_withdrawn.push_front(std::move(ahead[index - 1]));
    }
}

// Takes back what the worker has not begun: it goes first at the next
// hand-over, in its order.
void KScriptRunner::WithdrawQueued() {
    const int withdrawn = m_connection.WithdrawQueued();
    for (int index = 0; index < withdrawn && !m_queued.empty(); ++index) {
        m_withdrawn.push_front(std::move(m_queued.back()));
        m_queued.pop_back();
    }
}

template <class Report> bool KScriptRunner::ReportOrAbort(const Report& report) {
    try {
        report();
        return true;
    } catch (const KException& error) {
        m_sink.OnMessage(error.message, -1, CString(), /*error=*/true);
    } catch (const CAsyncDBException&) {
        m_sink.OnMessage(m_connection.GetResultText(), -1, CString(), /*error=*/true);
    } catch (const DBException&) {
        // The connection's failure: its messages say it.
    }
    AbortRun();
    return false;
}

// Reports the outcomes the worker kept, each as its statement's result, and
// starts the statement queued behind it. True when one was reported.
bool KScriptRunner::ReportOutcomes() {
    bool reported = false;
    while (m_running && !m_queued.empty() && m_connection.TakeStatementOutcome(m_outcome)) {
        reported = true;
        ReportOutcome();
    }
    if (reported) {
        TopUpQueue();
    }
    return reported;
}

// Queues as many statements as the worker has started since the hand-over,
// so that it always finds the next one waiting: the window splits and
// reports while the worker runs, and neither waits for the other at the end
// of a batch. A worker that has meanwhile completed takes none of them; they
// wait, in their order, for the next hand-over.
void KScriptRunner::TopUpQueue() {
    if (!m_running || m_cancelled || m_queued.size() >= kQueueDepth || !m_connection.IsBusy()) {
        return;
    }
    QueueAhead(TakeStatementsAhead(kQueueDepth - m_queued.size()));
}

void KScriptRunner::ReportOutcome() {
    const std::int64_t now = Now();
    ++m_results;
    const SScriptResult result{
        m_outcome.data_set,         m_statement,           m_statement_line,       m_results, m_outcome.rows_affected,
        m_outcome.return_status,    m_outcome.result_kind,
        /*succeeded=*/true,
        /*cancelled=*/false,
        /*last_of_statement=*/true, now - m_script_start,  now - m_statement_start};
    m_run_failed = false;
    const bool reported = ReportOrAbort([&] {
        m_sink.OnResult(result);
        ReportMessages(m_outcome.messages, m_statement_line, /*failed=*/false);
        m_sink.OnResultMessagesDone(result);
        m_sink.OnStatementSucceeded(m_statement, m_outcome.rows_affected, now - m_statement_start, m_outcome.data_set);
    });
    if (!reported) {
        return;
    }
    m_outcome.data_set.Clear();
    m_outcome.messages.clear();
    m_statement = m_queued.front().statement;
    m_statement_line = m_queued.front().line;
    m_queued.pop_front();
    m_statement_start = now;
    m_sink.OnStatementStarted(m_statement, m_statement_line);
}

// While the next statement is handed over early, what the hand-over reports
// waits until the finished statement has been reported, so the sink sees the
// same sequence as when the statements take turns.
void KScriptRunner::ReportMessage(const CString& text, int line, const CString& source, bool error) {
    if (m_deferring) {
        m_deferred.push_back([this, text, line, source, error] { m_sink.OnMessage(text, line, source, error); });
        return;
    }
    m_sink.OnMessage(text, line, source, error);
}

void KScriptRunner::ReportStatementStarted() {
    if (m_deferring) {
        m_deferred.push_back(
            [this, statement = m_statement, line = m_statement_line] { m_sink.OnStatementStarted(statement, line); });
        return;
    }
    m_sink.OnStatementStarted(m_statement, m_statement_line);
}

void KScriptRunner::EndRunReported(bool last_failed) {
    if (m_deferring) {
        m_deferred.push_back([this, last_failed] { EndRun(last_failed); });
        return;
    }
    EndRun(last_failed);
}

void KScriptRunner::ReportMessages(const std::vector<SDbMessage>& messages, int statement_line, bool failed) {
    for (const SDbMessage& message : messages) {
        const bool error = failed || message.error == 1;
        int line = -1;
        if (statement_line >= 0) {
            if (message.line > 0) {
                // A routine's line stands alone; a statement's line counts
                // from the statement's first line.
                line = message.source.IsEmpty() ? statement_line + message.line - 1 : message.line - 1;
            } else if (error && message.source.IsEmpty()) {
                // An error the server gives no line for points at its statement.
                line = statement_line;
            }
        }
        m_sink.OnMessage(message.text, line, message.source, error);
    }
}

// The next statement may go to the worker before this one is reported when
// reporting it cannot stop the script: it has no further results, no rows
// to show or export, Cancel was not asked for, the session is alive, and the
// hook (prompts, client commands) names the statements it acts on. The
// worker then runs it while the window shows the one before; a statement the
// hook must see is not handed over early (ExecuteNextStatement declines).
bool KScriptRunner::CanHandOverEarly(bool more) {
    return !more && !m_cancelled && (!m_hook || m_hook_filter) && !m_connection.IsConnectionLost() &&
           m_connection.GetResultSet().GetColumnCount() == 0 && m_connection.GetCommand() != nullptr;
}

// Hands over the next statement now and keeps what the finished one left
// in the connection (its result set and messages) for its report; what the
// hand-over reports is deferred. Returns whether a statement was handed over.
bool KScriptRunner::HandOverEarly() {
    // Swapped, not moved: each of the two sets keeps a block that the next
    // statement reuses, where a move would map a fresh one for the worker
    // and unmap the old one every statement.
    std::swap(m_finished_set, m_connection.GetResultSet());
    m_finished_messages = m_connection.GetCommand()->messages;
    m_deferring = true;
    m_handover_declined = false;
    const bool handed = ExecuteNextStatement();
    m_deferring = false;
    return handed;
}

void KScriptRunner::PlayDeferred() {
    std::vector<std::function<void()>> deferred;
    deferred.swap(m_deferred);
    for (const auto& report : deferred) {
        report();
    }
}

void KScriptRunner::OnDbRequestDone() {
    if (!m_running) {
        return;
    }
    const auto slice_end = std::chrono::steady_clock::now() + kDirectCompletionSlice;
    ReportOutcomes();
    if (m_running) {
        ReportCompletion();
    }
    while (m_running && std::chrono::steady_clock::now() < slice_end) {
        // Woken once for a bunch of queued statements' outcomes (a quarter
        // of the queue), which the top-up then replaces while the worker
        // runs the rest.
        const int wanted = static_cast<int>(std::clamp<std::size_t>(m_queued.size(), 1, kQueueDepth / 4));
        if (m_connection.TakeCompletionBriefly(kCompletionWatchMicroseconds, wanted)) {
            ReportOutcomes();
            if (m_running) {
                ReportCompletion();
            }
        } else if (!ReportOutcomes()) {
            break;
        }
    }
    // The event loop runs now. The statements queued with the worker stay
    // there: the worker goes on with them meanwhile, Cancel takes back what
    // it has not begun, and what it finishes is reported with the next
    // completion.
    if (m_running) {
        ReportOutcomes();
    }
}

void KScriptRunner::ReportCompletion() {
    // What the worker did not run behind the statement that ended comes back.
    if (!m_queued.empty()) {
        WithdrawQueued();
    }
    const std::int64_t now = Now();
    ++m_results;
    const bool succeeded = m_connection.GetResult();
    const bool more = m_connection.IsMorePending() && !m_cancelled;
    CDbCommand* command = m_connection.GetCommand();
    // The finished statement, apart from the one that may be handed over next.
    const CString statement = m_statement;
    const int statement_line = m_statement_line;
    const std::int64_t statement_start = m_statement_start;
    const int rows_affected = m_connection.GetRowsAffected();
    const int return_status = m_connection.GetReturnStatus();
    const int result_kind = command != nullptr ? command->resultKind : 0;
    const bool cancelled = m_connection.WasCancelled();
    bool handed_early = false;
    bool early = false;
    // After a failure that ends the run nothing more is handed over.
    if (CanHandOverEarly(more) && (succeeded || !StopsAtFailure())) {
        early = true;
        // The status of a run names how its last statement ended.
        m_run_failed = !succeeded;
        handed_early = HandOverEarly();
    }
    SDBDataSet& data_set = early ? m_finished_set : m_connection.GetResultSet();
    static const std::vector<SDbMessage> kNoMessages;
    const std::vector<SDbMessage>& messages =
        early ? m_finished_messages : (command != nullptr ? command->messages : kNoMessages);
    const SScriptResult result{data_set,      statement,     statement_line,       m_results,
                               rows_affected, return_status, result_kind,          succeeded,
                               cancelled,     !more,         now - m_script_start, now - statement_start};
    bool next_result_coming = false;
    const bool reported = ReportOrAbort([&] {
        m_sink.OnResult(result);
        ReportMessages(messages, statement_line, !succeeded);
        m_sink.OnResultMessagesDone(result);
        if (!early && more && m_connection.FetchNextResult()) {
            next_result_coming = true;
            return;
        }
        if (!handed_early) {
            m_running = false;
        }
        if (succeeded) {
            m_sink.OnStatementSucceeded(statement, rows_affected, now - statement_start, data_set);
        }
    });
    if (!reported || next_result_coming) {
        return;
    }
    if (early) {
        if (!handed_early) {
            // The run ends here: the connection keeps the last result, as
            // when nothing was handed over early.
            std::swap(m_finished_set, m_connection.GetResultSet());
        }
        m_finished_set.Clear();
        m_finished_messages.clear();
        PlayDeferred();
        if (m_handover_declined) {
            m_handover_declined = false;
            ExecuteNextStatement();
        }
        return;
    }
    // The statements after it would each fail at once on the same lost
    // session: the run stops with one message, and the user reconnects.
    if (m_connection.IsConnectionLost()) {
        m_sink.OnMessage(ConnectionLostText(m_connection), -1, CString(), /*error=*/true);
        AbortRun();
        return;
    }
    // The status of a run names how its last statement ended.
    m_run_failed = !succeeded;
    if (!succeeded && StopsAtFailure()) {
        EndRunAtFailure();
        return;
    }
    ExecuteNextStatement();
}

void KScriptRunner::EndRunAtFailure() {
    m_sink.OnMessage(m_stop_at_failure, m_statement_line, CString(), /*error=*/false);
    m_remaining.Clear();
    m_withdrawn.clear();
    m_queued.clear();
    EndRun(/*last_failed=*/true);
}

void KScriptRunner::AbortRun() {
    m_remaining.Clear();
    m_handover_declined = false;
    m_connection.WithdrawQueued();
    m_queued.clear();
    m_withdrawn.clear();
    // A statement handed over early must not outlive the run: it is
    // cancelled, and its completion reaches no run.
    m_deferred.clear();
    if (m_running && m_connection.IsBusy()) {
        m_connection.Cancel();
    }
    m_finished_set.Clear();
    m_finished_messages.clear();
    m_running = false;
    EndRun(/*last_failed=*/true);
}

void KScriptRunner::Cancel() {
    m_remaining.Clear();
    m_withdrawn.clear();
    if (m_running) {
        // What the worker has begun ends and is reported; nothing after it
        // starts. The statements it finished meanwhile, whose outcomes wait
        // for the next completion, are reported now: once Cancel has run,
        // only the statement running then is still to come.
        WithdrawQueued();
        m_withdrawn.clear();
        m_cancelled = true;
        ReportOutcomes();
        if (m_running) {
            m_connection.Cancel();
        }
    }
}

void KScriptRunner::Abandon() {
    m_remaining.Clear();
    m_withdrawn.clear();
    m_queued.clear();
    m_deferred.clear();
    if (m_running) {
        m_connection.WithdrawQueued();
        m_cancelled = true;
        m_connection.Cancel();
    }
}

void KScriptRunner::OnConnectionStopped() {
    m_remaining.Clear();
    m_connection.WithdrawQueued();
    m_queued.clear();
    m_withdrawn.clear();
    if (m_running && !m_connection.IsBusy()) {
        m_cancelled = true;
        EndRun(/*last_failed=*/true);
    }
}

void KScriptRunner::OnTimer() {
    if (!m_running) {
        return;
    }
    m_sink.OnProgress(Now() - m_script_start, m_connection.GetFetchedRowCount());
}

void KScriptRunner::EndRun(bool last_failed) {
    m_timer.stop();
    m_running = false;
    m_queued.clear();
    m_withdrawn.clear();
    if (CSQLScriptor* dialect = m_connection.GetDialect()) {
        dialect->ExecFlags &= ~EXEC_PARSE_ONLY;
    }
    m_sink.OnRunEnded(last_failed, m_cancelled);
}
