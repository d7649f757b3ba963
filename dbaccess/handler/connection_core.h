#pragma once
// Private to the connection handler: the state one connection shares between
// its window thread (KConnectionHandler) and its worker thread
// (KConnectionWorker).
//
// The worker holds the core by shared ownership and never touches the
// handler, so a handler can abandon a worker that is stuck in a client
// library: it marks the core abandoned, detaches the thread and carries on
// with a fresh core. Whenever the stuck call returns, the worker finishes on
// the abandoned core (no message reaches the owner any more), ends, and the
// last reference frees the command, the dialect and the result set.
//
// Who touches what (the request protocol keeps the two threads apart):
//   connection parameters   window thread between requests; the worker
//                           reads them during a request (connect writes
//                           the password back)
//   request arguments       written by the window thread before the wake-up,
//                           read by the worker during the request
//   result set, results     written by the worker before `busy` is cleared
//                           (release), read by the window thread after it
//                           sees `busy` clear (acquire), the completion
//                           counter move, or the completion message
//   command, dialect        the worker during a request; the window thread
//                           between requests; the canceller thread calls
//                           the command's Cancel during a request
//   flags and counters      atomics
//   current database        under its lock: the window thread sets it with
//                           the parameters and reads it at any time; the
//                           worker publishes what the server says after the
//                           requests that may move it

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/db_object.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/connection_requests.h"
#include "dbaccess/handler/request_wait.h"
#include "dbaccess/handler/wake_signal.h"
#include "dialects/sql_scriptor.h"
#include "foundation/name_filter.h"
#include "platform/core/c_string.h"
#include "platform/core/manual_reset_event.h"
#include "platform/core/message_target.h"

// Values of SConnectionCore::completion_claim.
inline constexpr int kClaimNone = 0;
inline constexpr int kClaimWatching = 1;
inline constexpr int kClaimTaken = 2;
inline constexpr int kClaimPosted = 3;

struct SConnectionCore {
    explicit SConnectionCore(LPARAM id) : handler_id(id) {
        data_set.SetProgressCounter(&rows_fetched);
    }

    // The result text under its lock: a refused request writes it on the
    // window thread while a running request may be writing it on the worker.
    CString GetResultText() const {
        std::lock_guard lock(result_text_mutex);
        return result_text;
    }
    void SetResultText(const CString& text) {
        std::lock_guard lock(result_text_mutex);
        result_text = text;
    }
    void AppendResultText(const CString& text) {
        std::lock_guard lock(result_text_mutex);
        result_text += text;
    }

    // The current database (or schema) as last learned: given with the
    // parameters, then published by the worker from the server, so that the
    // window never asks the server itself (platform/core/window_thread.h).
    // A reconnect goes back to it.
    CString GetCurrentDatabase() const {
        std::lock_guard lock(current_database_mutex);
        return current_database;
    }
    void SetCurrentDatabase(const CString& name) {
        std::lock_guard lock(current_database_mutex);
        current_database = name;
    }

    // Posts WM_DB_REQUEST_DONE to the owner unless the core was abandoned or
    // has no owner window (or the window is gone).
    void PostCompletion();
    // From now on nothing is posted to the owner.
    void Abandon();
    HWND GetOwnerWindow() const;
    void SetOwnerWindow(HWND window);

    // ---- Connection parameters ----------------------------------------------------
    CString server;           // as entered: "display name (host)" or the name itself
    CString connect_database; // for DBMS types that take the database at connect
    CString user;
    CString password; // kEmptyPasswordMark stands for an empty password
    CString options;
    std::int32_t session_word = 0;
    DBMS_TYPE dbms_type = DBMS_NONE;
    bool disconnected = true;
    bool production = false;
    // A SQLite connect to a file that does not exist makes an empty database
    // there (the driver's way); when false it fails, saying so.
    bool creates_missing_file = true;

    // ---- Request ----------------------------------------------------------------
    std::atomic<int> request_code{DBREQ_IDLE};
    std::int32_t argument1 = 0;
    std::int32_t argument2 = 0;
    CString sql_text;
    SDbObject object;
    // A copy of the caller's filter list for an object-list request, so that
    // a worker never reads a list its caller has freed.
    std::optional<std::vector<KNameFilter>> object_filters;

    // ---- Hand-over ----------------------------------------------------------------
    KWakeSignal wake;               // set by the sender, reset by the worker when the request completes
    CManualResetEvent exited;       // the worker has left its loop
    KCompletionCounter completions; // requests the worker has finished
    std::uint64_t posted = 0;       // requests handed over (window thread only)
    // Who takes the running request's completion (see
    // KConnectionHandler::TakeCompletionBriefly). None when the request is
    // handed over. The window thread moves it from none to watching and back;
    // the worker, as it completes an asynchronous request, from watching to
    // taken (and posts nothing) or from none to posted (and posts). Each
    // move is a compare-and-swap, so when a completion and the end of a watch
    // meet, exactly one side wins.
    std::atomic<int> completion_claim{kClaimNone};
    // A watching window sleeps on `progress` until the worker has taken its
    // completion or left `progress_wanted` outcomes (so a run of queued
    // statements wakes it once for several of them, not once for each).
    // The worker sets it only then; the window resets it before it looks.
    // The outcome count, the claim and these are sequentially consistent,
    // so a wake-up set before the reset is seen by the window's look after
    // it.
    KWakeSignal progress;
    std::atomic<int> progress_wanted{1};
    std::atomic<bool> stop_requested{false}; // never cleared by a completion

    // ---- Statements queued behind a script statement ------------------------------
    // The window thread queues and withdraws; the worker takes the front one
    // and leaves the outcome of the statement before it. Under queue_mutex;
    // outcome_count follows outcomes.size() for a watch that looks without
    // the lock.
    std::mutex queue_mutex;
    std::deque<CString> queued_statements;
    std::deque<SStatementOutcome> outcomes;
    std::vector<SStatementOutcome> spare_outcomes; // taken ones, their blocks kept for the next
    std::atomic<int> outcome_count{0};

    // ---- Results ------------------------------------------------------------------
    SDBDataSet data_set;
    std::atomic<bool> busy{false};
    std::atomic<bool> result{false};
    std::atomic<bool> synchronous{false};
    std::atomic<bool> more_pending{false};
    std::atomic<bool> cancelled{false};
    // The command said its session is gone; set by the worker before `busy`
    // is cleared, cleared by a stop. The handler counts as disconnected.
    std::atomic<bool> connection_lost{false};
    std::atomic<int> rows_affected{0};
    std::atomic<int> rows_fetched{0}; // what a progress display may read while a request runs

    // ---- Cancel ---------------------------------------------------------------------
    // The command's Cancel runs on a thread of its own (RunCancel): a client
    // library may wait on a silent server for as long as it stays silent,
    // and the window thread must not wait with it. At most one such call is
    // inside the command at a time; a cancel asked for meanwhile (for a
    // later request) is carried by the same thread once the first returns.
    std::mutex cancel_mutex; // the four fields below change together
    std::atomic<bool> cancel_in_command{false};
    std::uint64_t cancel_request = 0;      // the request the cancel inside the command is for
    std::uint64_t cancel_next_request = 0; // 0, or a later request a further cancel is for
    CManualResetEvent cancel_done{true};   // set while no cancel is inside the command

    // ---- Owned objects ---------------------------------------------------------------
    std::unique_ptr<CDbCommand> command;
    std::unique_ptr<CSQLScriptor> dialect;

    // The value posted as lParam; the worker never dereferences it.
    const LPARAM handler_id;

private:
    mutable std::mutex result_text_mutex;
    CString result_text;

    mutable std::mutex current_database_mutex;
    CString current_database;

    mutable std::mutex owner_mutex; // the owner window and the abandoned mark
    HWND owner_window;
    bool abandoned = false;
};

// Calls the command's Cancel on a thread of its own, for the request
// numbered `request_number`, unless a cancel is already on its way. Returns
// at once; the thread co-owns the core, so a handler that gives the core up
// meanwhile leaves the command alive until the cancel has returned.
void StartCancel(const std::shared_ptr<SConnectionCore>& core, std::uint64_t request_number);

// The server name handed to the client library: the text between '(' and a
// later ')' when the '(' comes after the first character, else the whole
// text.
CString ConnectServerName(const CString& server);
// "QCD" of Teradata's options and "PlanTable" of Oracle's; empty otherwise.
CString PlanTableSetting(DBMS_TYPE dbms_type);
