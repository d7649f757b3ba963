#pragma once
// KScriptRunner: runs a script on a connection statement by statement. The
// query window owns one per connection and drives it: Start with the text and
// the editor line of its first line, OnDbRequestDone whenever the window
// receives WM_DB_REQUEST_DONE from the connection, Cancel for the Cancel
// command. Everything happens on the window thread; the connection's worker
// runs each statement and posts the completion to the connection's owner
// window, which hands it on here.
//
// The runner takes the statements one at a time with the dialect's splitter,
// keeping an offset into the script (KRemainingScript), so a script costs
// time in proportion to its length. A failed statement does not stop the
// script unless the run was asked to stop there (SetStopAtFailure); a
// splitter error, Cancel, a refused request or a lost connection does.
// Statements
// that change data are refused on a connection in Production mode when bit 8
// of the "ProdOptions" option is set (the first keyword decides, see
// production_guard.h); the script goes on with the next one.
//
// What the run produces goes to an IScriptRunSink: the result presentation
// and the messages view implement it through the query window.

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/remaining_script.h"
#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class KConnectionHandler;

// Run flags of Start (the query window's own flags 0x1, 0x8 and 0x100 stay
// with the window).
inline constexpr DWORD kRunNoTimer = 0x2;      // no progress timer
inline constexpr DWORD kRunPlainExecute = 0x4; // KConnectionHandler::Execute instead of ExecuteScripted

// How often the progress timer reports while a script runs.
inline constexpr int kExecTimerIntervalMs = 200;

// The text of a statement refused in Production mode.
inline constexpr const char16_t* kProductionRefusalText = u"DML statements disabled in Production mode";

// The message that ends a run whose connection was lost: it names the
// server and the connect database.
CString ConnectionLostText(const KConnectionHandler& connection);

// One result of a statement. A statement with several result sets gives one
// per result set; `last_of_statement` marks the last.
struct SScriptResult {
    SDBDataSet& data_set; // the connection's result set: valid only during the call
    const CString& statement;
    int statement_line; // zero-based editor line of the statement's first line; -1 when unknown
    int result_number;  // results reported so far in this run, this one included (1, 2, ...)
    int rows_affected;  // rows affected or fetched
    int return_status;  // the command's return status; 0 when none
    int result_kind;    // the command's result kind (2: the dialect marked a query plan)
    bool succeeded;     // the request's result mark
    bool cancelled;     // Cancel was called during the request
    bool last_of_statement;
    std::int64_t script_elapsed_ms;    // since the script started
    std::int64_t statement_elapsed_ms; // since the statement started
};

// What a run reports. Every call comes on the window thread.
class IScriptRunSink {
public:
    // The statement was handed to the connection.
    virtual void OnStatementStarted(const CString& statement, int statement_line) = 0;
    // A result of the running statement (also for a failed statement: its
    // rows so far, usually none). Messages of the request follow through
    // OnMessage.
    virtual void OnResult(const SScriptResult& result) = 0;
    // The result's messages have all been reported (the result set is still
    // valid): the place for what follows a result's messages, such as its
    // counters line.
    virtual void OnResultMessagesDone(const SScriptResult& /*result*/) {
    }
    // A server or driver message, a refusal or a script error. `line` is the
    // zero-based editor line it points at, -1 for none; `source` names the
    // stored routine a line belongs to (empty for the script itself).
    virtual void OnMessage(const CString& text, int line, const CString& source, bool error) = 0;
    // Every 200 ms while a statement runs: time since the script started and
    // the rows fetched so far (published by the worker's progress counter).
    virtual void OnProgress(std::int64_t script_elapsed_ms, int rows_fetched) = 0;
    // A statement finished with success after its last result: the place to
    // log it and add it to the history. `last_result` is its last result set,
    // valid only during the call.
    virtual void OnStatementSucceeded(const CString& statement, int rows_affected, std::int64_t statement_elapsed_ms,
                                      SDBDataSet& last_result) = 0;
    // The run is over. `last_failed`: the last request failed (or the run
    // ended on an error); `cancelled`: Cancel ended it.
    virtual void OnRunEnded(bool last_failed, bool cancelled) = 0;

protected:
    ~IScriptRunSink() = default;
};

class KScriptRunner {
public:
    // What the hook (client commands, script variables) decides for a
    // statement before it runs.
    enum class EStatementAction { kRun, kSkip, kStop };
    using StatementHook = std::function<EStatementAction(CString& statement, int statement_line)>;
    // Which statements the hook must see; unset: every statement.
    using HookFilter = std::function<bool(const CString& statement)>;

    KScriptRunner(KConnectionHandler& connection, IScriptRunSink& sink);
    ~KScriptRunner();
    KScriptRunner(const KScriptRunner&) = delete;
    KScriptRunner& operator=(const KScriptRunner&) = delete;

    // Starts a run of `script` whose first line is editor line `first_line`
    // (-1: no editor lines). False when nothing was handed to the
    // connection: a closed or busy connection or a run going on (nothing
    // reported), or a script with no statement left to run after skips and
    // refusals (those were reported, and OnRunEnded came too).
    bool Start(const CString& script, int first_line, DWORD run_flags = 0);
    // WM_DB_REQUEST_DONE from the connection: reports the result and hands
    // over the next result or statement. A short statement handed over here
    // is watched to its end and its completion taken at once (it posts no
    // message), for a few milliseconds of statements before the event loop
    // runs again.
    void OnDbRequestDone();
    // Ends the run: nothing more is taken off the script and the running
    // statement is cancelled; its completion then ends the run. The
    // statements the worker finished before are reported first.
    void Cancel();
    // For an owner going away: what the worker has not begun is taken back
    // and the running statement cancelled, with no report to the sink.
    void Abandon();
    // The connection was stopped under the run. Its completion may never
    // come (Stop gives up a worker the server holds), so the run ends now,
    // as cancelled.
    void OnConnectionStopped();

    // A statement is running (a request is pending).
    bool IsRunning() const {
        return m_running;
    }
    // The statement handed over last and the editor line of its first line.
    const CString& GetCurrentStatement() const {
        return m_statement;
    }
    int GetStatementLine() const {
        return m_statement_line;
    }
    // The "ProdOptions" bits to apply; by default (-1) read from the settings
    // at every Start.
    void SetProductionOptions(int options) {
        m_production_options = options;
    }
    // Called before a statement runs (script variables, client commands):
    // for every statement, or only for those `filter` names. The hook acts
    // between the statements around it: everything before the statement has
    // been reported when it is called, and nothing after it has started. A
    // filter that names few statements keeps the rest of the script on the
    // fast road (statements queued with the worker, early hand-overs). None
    // runs every statement.
    void SetStatementHook(StatementHook hook, HookFilter filter = {}) {
        m_hook = std::move(hook);
        m_hook_filter = std::move(filter);
    }
    // From now until the run ends, the first statement that fails or is
    // refused ends the run: nothing after it is sent, and `reason` follows
    // its messages. Empty: a failure does not stop the script, as at the
    // start of every run. Meant for the hook, which acts between statements.
    void SetStopAtFailure(const CString& reason) {
        m_stop_at_failure = reason;
    }
    const CString& GetStopAtFailure() const {
        return m_stop_at_failure;
    }
    // Characters the splitter has read of the current script so far (for
    // tests of the splitting cost).
    int GetConsumedLength() const {
        return m_remaining.GetOffset();
    }

private:
    // Takes the next statement; false at the end or on a splitter error
    // (then reported).
    bool TakeNextStatement(bool& failed);
    // Hands over the next statement that is not refused or skipped; false
    // when the script ended (EndRun done).
    bool ExecuteNextStatement();
    // The reports of a hand-over: played at once, or kept in m_deferred
    // while m_deferring.
    void ReportMessage(const CString& text, int line, const CString& source, bool error);
    void ReportStatementStarted();
    void EndRunReported(bool last_failed);
    void PlayDeferred();
    bool CanHandOverEarly(bool more);
    // The hook must see the statement before it runs.
    bool NeedsHook(const CString& statement) const {
        return m_hook && (!m_hook_filter || m_hook_filter(statement));
    }
    bool HandOverEarly();
    void ReportMessages(const std::vector<SDbMessage>& messages, int statement_line, bool failed);
    // A statement taken off the script ahead of its turn, to run `runs`
    // times (a batch ended by "GO 5" waits here for its further runs).
    struct SQueuedStatement {
        CString statement;
        int line;
        std::int32_t runs = 1;
    };
    // One run of the first withdrawn statement, taken off m_withdrawn.
    SQueuedStatement TakeWithdrawn();
    // At most `limit` statements.
    std::vector<SQueuedStatement> TakeStatementsAhead(std::size_t limit);
    void QueueAhead(std::vector<SQueuedStatement> ahead);
    void TopUpQueue();
    void WithdrawQueued();
    bool ReportOutcomes();
    void ReportOutcome();
    // Reports the finished request and hands over what comes next.
    void ReportCompletion();
    void EndRun(bool last_failed);
    // A failure ends the run (SetStopAtFailure): the reason said, nothing
    // more taken off the script.
    bool StopsAtFailure() const {
        return !m_stop_at_failure.IsEmpty() && !m_cancelled;
    }
    void EndRunAtFailure();
    // Ends the run at once after an error while a result was reported.
    void AbortRun();
    // Runs `report`, the sink's part in a result: what the sink does with one
    // may fail (a display or an export of it), which ends the script as a
    // failed statement, said in the messages. False then.
    template <class Report> bool ReportOrAbort(const Report& report);
    void OnTimer();
    std::int64_t Now() const;

    KConnectionHandler& m_connection;
    IScriptRunSink& m_sink;
    QTimer m_timer;
    StatementHook m_hook;
    HookFilter m_hook_filter;
    KRemainingScript m_remaining;
    CString m_statement;
    int m_next_line = -1;      // editor line of the remaining text's first line
    int m_statement_line = -1; // editor line of the current statement's first line
    DWORD m_run_flags = 0;
    int m_production_options = -1;
    bool m_refuse_data_changes = false;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_run_failed = false;
    CString m_stop_at_failure;
    int m_results = 0;
    std::int64_t m_script_start = 0;
    std::int64_t m_statement_start = 0;
    // A statement handed over early: what the finished one left in the
    // connection, kept for its report, and the reports of the hand-over.
    SDBDataSet m_finished_set;
    std::vector<SDbMessage> m_finished_messages;
    std::vector<std::function<void()>> m_deferred;
    bool m_deferring = false;
    // An early hand-over met a statement the hook must see: it waits in
    // m_withdrawn until the finished statement has been reported.
    bool m_handover_declined = false;
    // In script order after m_statement: statements queued behind it with
    // the worker, then statements taken off the script and not handed over
    // (withdrawn, or not taken by the worker), which go before the rest of
    // the script.
    std::deque<SQueuedStatement> m_queued;
    std::deque<SQueuedStatement> m_withdrawn;
    // A statement split and not yet run may change the session's string
    // rules (CSQLScriptor::SplitWaitsForRun): nothing after it is split
    // until it has run.
    bool m_split_waits = false;
    SStatementOutcome m_outcome; // the outcome being reported; its blocks are used again
};
