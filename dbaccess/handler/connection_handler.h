#pragma once
// KConnectionHandler: one database connection with its own worker thread.
// It keeps the connection's parameters, owns its command (CDbCommand) and
// dialect (CSQLScriptor), and owns the one result set every request fills.
//
// The window that owns the handler (a query window's document, the server
// explorer, the dialogs that use a connection) sets its message target with
// SetOwnerWindow and posts requests from its window thread. The worker runs
// each request and, unless the sender waits for it, posts
// WM_DB_REQUEST_DONE (wParam 0, lParam the handler's address) to the owner,
// which then reads the result, the more-pending mark, the result text, the
// rows affected, the result set and the command's messages. A synchronous
// request makes its sender wait (see request_wait.h) and returns the
// request's success instead.
//
// At most one request runs. A second one, a request on a closed connection
// (connect excepted) or without a command is refused with CAsyncDBException,
// the "QueryIsRunning" text as the result text, and nothing else changes. A
// synchronous request that fails throws CAsyncDBException too, with the
// command's messages as the result text. A script statement may carry
// statements queued behind it (QueueScripted), which the worker runs within
// the same request while each one before ends as a plain success; the owner
// reads their predecessors' outcomes with TakeStatementOutcome before the
// completion. A short request's completion may also be taken without the
// message (TakeCompletionBriefly).
//
// Threads: every function here runs on the owner's window thread; the
// worker never touches the handler itself, only the state it shares with it
// (connection_core.h). The owner reads results only after the completion
// message (or after a synchronous request returned): while a request runs
// only IsBusy, IsIdle, GetRequestCode, GetFetchedRowCount, Cancel,
// IsCancelPending, GetCurrentDatabase, the published object caches and the
// queue's functions are meaningful. No function here calls the client
// library on the window thread: what a window shows of the session is
// asked by the worker and published. Prompts during a request (an expired password) go through
// IUserPrompt on the worker thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/db_object.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_requests.h"
#include "foundation/name_filter.h"
#include "platform/core/c_string.h"
#include "platform/core/message_target.h"

class CSQLScriptor;
class KObjectSnapshot;
struct SConnectionCore;

// What a script statement left when the worker went straight on to a
// statement queued behind it (KConnectionHandler::QueueScripted): such a
// statement succeeded, has no columns and no further result, and was not
// cancelled.
struct SStatementOutcome {
    SDBDataSet data_set; // its result set: no columns, the statement's text
    std::vector<SDbMessage> messages;
    int rows_affected = 0;
    int return_status = 0;
    int result_kind = 0;
};

class KConnectionHandler {
public:
    // Disconnected, no command, no dialect, no thread; DBMS type -1, idle.
    KConnectionHandler();
    // Stops the connection (see Stop).
    ~KConnectionHandler();
    KConnectionHandler(const KConnectionHandler&) = delete;
    KConnectionHandler& operator=(const KConnectionHandler&) = delete;

    // ---- Connecting and stopping -------------------------------------------------------

    // Stops a running connection, stores the parameters (the database is the
    // connect database, with the current one emptied, for DBMS types that
    // take it at connect; else the current database) and the production
    // mark, and calls Start with "type changed" when the DBMS type differs
    // from the previous one.
    bool Connect(DBMS_TYPE dbms_type, const char16_t* server, const char16_t* database, const char16_t* user,
                 const char16_t* password, const char16_t* options, bool start_thread, bool production);
    // With a thread: asks for a missing password when a user is given
    // (cancel returns false and changes nothing), makes the command and, when
    // missing or the type changed, the dialect, starts the worker and waits
    // for the connect request. Without a thread: makes the command and the
    // dialect for offline use of the dialect and stays disconnected. A
    // failure is logged at level 3 and shown through IUserPrompt::ShowError;
    // the handler is then stopped (the result text keeps the reason) and the
    // result is false.
    bool Start(bool start_thread, bool type_changed);
    // Cancels a running request and waits, at most `wait_ms` in all, for it
    // to end and then for the worker to disconnect and end. A worker that
    // does not end in time (a client library that ignores the cancel, a
    // server that does not answer) is logged and given up: it keeps the
    // command, the dialect and the result set it uses and frees them when it
    // finally ends, and it never reaches the owner again. Afterwards the
    // handler is disconnected and idle with an empty result set; it keeps
    // its command when asked to and it still has it. Nothing happens without
    // a command.
    void Stop(bool keep_command, DWORD wait_ms = kStopWaitMs);

    // ---- Requests -------------------------------------------------------------------------

    // Hands a request to the worker: clears the result set, marks the handler
    // busy and wakes the worker. True at once for an asynchronous request;
    // for a synchronous one (SetSynchronous) the request's success. Throws
    // CAsyncDBException as described above.
    bool PostRequest(int code);
    // The next request is waited for by its sender (and posts no completion
    // message). The streaming exporters set it before Execute with
    // kFetchModeBlocks and before each FetchMore. A refused request consumes
    // the mark too.
    void SetSynchronous();

    // A statement of a script, through the dialect's execution modes.
    bool ExecuteScripted(const char16_t* text);
    // Queues `text` behind the script statement handed over last, to run
    // with no hand-over of its own: as each statement ends, the worker takes
    // the next queued one at once when the one that ended succeeded, has no
    // columns and no further result, no cancel or stop is pending and the
    // session is alive; it keeps the ended one's outcome for
    // TakeStatementOutcome. Otherwise the request completes as usual with
    // the statement that ended, and what is still queued stays there,
    // untouched, until WithdrawQueued. Only while a script statement
    // (ExecuteScripted) is the running request: false otherwise, nothing
    // queued. Call it only from the thread that handed the request over.
    bool QueueScripted(const char16_t* text);
    // Takes back every queued statement the worker has not begun; returns
    // how many (they were the last ones queued). A request handed over
    // afterwards finds the queue empty either way.
    int WithdrawQueued();
    // The oldest outcome the worker kept; false when none waits. The data
    // set and messages are exchanged with `outcome`'s, so their blocks are
    // used again.
    bool TakeStatementOutcome(SStatementOutcome& outcome);
    // A statement as it stands; `fetch_mode` kFetchModeDefault,
    // kFetchModeBlocks or kFetchModeNoRows.
    bool Execute(const char16_t* text, int fetch_mode);
    // Disconnected: only tells the dialect, true. Else a synchronous request.
    bool SetCurrentDatabase(const char16_t* name);
    // The next result of the last statement; false, posting nothing, when
    // none is pending.
    bool FetchNextResult();
    // The script of an object (script and layout flags of object_script.h),
    // built by the dialect into its ScriptText, which the owner reads after
    // the completion. A failed CREATE part fails the request, with the
    // command's messages as the reason.
    bool BuildScript(const SDbObject& object, DWORD script_flags, DWORD layout_flags);
    bool RunCatalogOperation(const SDbObject& object, int operation);
    // Entry `index` of the dialect's server information menu.
    bool RunServerInfoItem(const SDbObject& object, int index);
    // Synchronous: the dialect's object cache for a database; `filters` (may
    // be null) is copied.
    bool LoadObjects(const char16_t* database, const std::vector<KNameFilter>* filters);
    // Synchronous: the completion signature of an object into the dialect's
    // ScriptText. False, without throwing, when the connection is closed or
    // busy, or the request fails.
    bool DescribeObject(const SDbObject& object, const char16_t* text);
    // Synchronous: the foreign keys of the object cache that its load left
    // for their first use (CSQLScriptor::GetForeignKeys through the
    // command). False, without throwing, as DescribeObject.
    bool LoadForeignKeys();
    // Synchronous: the worker takes a dropped object (the Objects entry of
    // its name, owner, schema, type and id) out of the object cache and
    // publishes the cache. False, without throwing, as DescribeObject.
    bool ForgetObject(const SDbObject& object);
    // Synchronous: new session options (the dialect's InitSession).
    bool InitSession(std::int32_t options);
    // Synchronous: the dialect's password change for the stored user.
    bool ChangePassword();
    // The next block of kFetchBlockRows rows of a statement run with
    // kFetchModeBlocks.
    bool FetchMore();
    // Asks the running command to stop while the worker is blocked in the
    // client library; the request then ends as the command reports it. The
    // command's Cancel runs on a thread of its own, since a client may wait
    // on a silent server: this returns at once, true when a request runs
    // (the cancel is on its way), false when none does.
    bool Cancel();
    // A cancel is still inside the client library.
    bool IsCancelPending() const;

    // ---- State --------------------------------------------------------------------------

    // Connected and no request running.
    bool IsIdle() const;
    bool IsBusy() const;
    // A synchronous request still runs though its sender no longer waits for
    // it: the user stopped the wait of a request the server did not answer.
    // Until it ends every request is refused as for any running one.
    bool IsStoppedRequestRunning() const;
    // Watches the running request for at most `microseconds`. True when it
    // completed meanwhile: its WM_DB_REQUEST_DONE is then never posted, and
    // the caller handles the completion now as it would have handled the
    // message (after the outcomes still waiting). False when no request
    // runs, it is still running, or an outcome of a queued statement's
    // predecessor is waiting: the message comes as usual. A window that hands a script's statements over
    // one after another calls it instead of going back to its event loop
    // for every short statement, which would cost both threads a wake-up
    // (the post, the event loop's poll) between any two statements.
    // The watch also ends, returning false, once `outcomes` outcomes of
    // queued statements' predecessors wait (a window that reports them in
    // bunches wakes once for several).
    bool TakeCompletionBriefly(int microseconds, int outcomes = 1);
    // Never connected, stopped, or the session was lost.
    bool IsDisconnected() const;
    // A request's diagnostics said the session is gone (the server went away
    // or ended it): from then on the handler counts as disconnected and
    // refuses requests, until Stop or a new Start. The worker keeps waiting,
    // so that the owner's Stop ends it as usual.
    bool IsConnectionLost() const;
    // DBREQ_IDLE or the running request.
    int GetRequestCode() const;
    // Success of the last request.
    bool GetResult() const;
    // The last request left further results (or row blocks) to fetch.
    bool IsMorePending() const;
    // Cancel was called during the last request.
    bool WasCancelled() const;
    // The command's messages as text after a request, or the reason of a
    // refusal or a failed start.
    CString GetResultText() const;
    // Rows affected (or fetched) by the last successful request, else 0.
    int GetRowsAffected() const;
    // Rows in the result set, safe to read from the window thread's timer
    // while a request runs: 0 from the start of a request until its rows are
    // published at completion.
    int GetFetchedRowCount() const;
    // The rows of the last request. Read it only when no request runs.
    SDBDataSet& GetResultSet();
    // Null when no connection was started.
    CDbCommand* GetCommand();
    // Null before the first Start.
    CSQLScriptor* GetDialect();
    // The dialect's Objects (or, with `more_objects`, MoreObjects) as the
    // worker published them as its last request ended; null before the
    // first publication or without a dialect. Safe at any time, also while
    // a request runs: the window thread reads these and never the live
    // caches, which the worker may be refilling.
    std::shared_ptr<const KObjectSnapshot> GetPublishedObjects(bool more_objects = false) const;
    // The object a pattern (name, owner, schema) names, by the rule of
    // CSQLScriptor::FindObject on the published copies; none when none does.
    std::optional<SDbObject> FindPublishedObject(const SDbObject& pattern) const;
    // The dialect's ExecFlags for a window's command states: read from the
    // dialect when no request runs, else as they were read last (the worker
    // owns the dialect during a request, and a connect sets them). 0 before
    // the first read with a dialect.
    DWORD GetExecFlags();
    // The command's return status of the last procedure call; 0 without command.
    int GetReturnStatus() const;
    // The current database (or schema). Connected, as the worker last learned
    // it from the server: after the connect, a database switch, and every
    // statement request that left no further result (a USE in a script
    // included); this never calls the server. Disconnected, as the dialect
    // knows it without a server. Safe while a request runs (the name from
    // before it).
    CString GetCurrentDatabase();
    // The server name handed to the client: the text between the
    // parentheses of "display name (host)", else the whole server text.
    void GetConnectServerName(CString& out) const;
    // The plan-table option of the DBMS type (Teradata "QCD", Oracle
    // "PlanTable"); empty for other types.
    void GetPlanTableSetting(CString& out) const;

    // ---- Parameters ---------------------------------------------------------------------

    DBMS_TYPE GetDbmsType() const;
    CString GetServer() const;
    CString GetConnectDatabase() const;
    CString GetUser() const;
    // After an expired-password change during connect, the new password.
    CString GetPassword() const;
    CString GetOptions() const;
    // The server's session id, 0 when not connected.
    std::int32_t GetSessionWord() const;
    bool IsProduction() const;
    void SetProduction(bool production);
    // Whether a SQLite connect to a file that does not exist makes an empty
    // database there (the default) or fails with "does not exist". The
    // program's windows say false: a file is made only where the user asks
    // for a new database.
    void SetCreatesMissingFile(bool creates);
    HWND GetOwnerWindow() const;
    // The owner sets it after creating its window; a window that goes away
    // detaches its handle, and completions are then dropped.
    void SetOwnerWindow(HWND window);

private:
    // Gives up a worker that did not end in time and starts over with a new
    // core holding the same connection parameters.
    void AbandonWorker(DWORD waited_ms);
    void ResetAfterStop(bool keep_command);
    // PostRequest's reasons to refuse a request.
    bool IsRefused(int code) const;
    // Sets the refusal text and throws CAsyncDBException.
    [[noreturn]] void Refuse();
    // Posts a request its sender waits for.
    bool PostSynchronous(int code);
    void ShowStartError();

    std::shared_ptr<SConnectionCore> m_core;
    std::thread m_worker;
    bool m_synchronous_next = false; // SetSynchronous, consumed by the next PostRequest
    bool m_connect_given_up = false; // the connect's wait returned before the worker ended it
    DWORD m_exec_flags_seen = 0;     // GetExecFlags' last read from the dialect
};

// Waits, at most `wait_ms` in all, for the workers that stopping handlers
// gave up to end by themselves; true when none is left. The program calls it
// as it quits, so that a connection given up when its window closed still
// gets the time to disconnect.
bool WaitForAbandonedWorkers(DWORD wait_ms);

using DialectFactory = std::function<std::unique_ptr<CSQLScriptor>(DBMS_TYPE dbms_type)>;
// Tests only: while a factory is installed, the handler makes its dialects
// with it (null included) instead of CreateScriptor. An empty function
// restores CreateScriptor.
void SetDialectFactoryForTesting(DialectFactory factory);
