#include "dbaccess/handler/connection_worker.h"

#include <pthread.h>

#include <cassert>
#include <cstdint>
#include <exception>
#include <new>

#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_core.h"
#include "dbaccess/odbc/odbc_connection_text.h"
#include "dbaccess/odbc/odbc_discovery.h"
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/lang_text.h"
#include "platform/core/text_convert.h"

namespace {

// RunCatalogOperation's flags for an entry of the server information menu.
constexpr DWORD kServerInfoOperationFlags = 0x20000;

// Adds an error line (no source, line 0) to the command's messages. Runs
// while a request is being failed, so it must not throw in its turn.
void AddErrorMessage(CDbCommand& command, const CString& text) noexcept {
    try {
        command.AddMessage(text, u"", 1, 0);
    } catch (...) {
        // Out of memory while reporting: the request still ends as failed.
    }
}

// The families whose servers are reached at a host and port. Their drivers
// say a connect failed in words of their own: the host they dialled without
// the port, or the host and port apart, or only "connection refused".
bool DialsHostAndPort(DBMS_TYPE dbms_type) {
    return dbms_type == DBMS_POSTGRESQL || dbms_type == DBMS_MYSQL;
}

// A failed connect names the server as the user wrote it ("host:port"), so
// that a refused port is found in the user's own words; a driver text that
// already holds them is enough.
void NameServerOfFailedConnect(CDbCommand& command, DBMS_TYPE dbms_type, const CString& server) noexcept {
    if (!DialsHostAndPort(dbms_type) || server.IsEmpty()) {
        return;
    }
    try {
        for (const SDbMessage& message : command.messages) {
            if (message.text.Find(server) >= 0) {
                return;
            }
        }
        CString text = u"Unable to connect to server ";
        text += server;
        command.messages.insert(command.messages.begin(), SDbMessage(text, CString(), 1, 0));
    } catch (...) {
        // Out of memory while reporting: the driver's own text stays.
    }
}

// The SQLite driver's attribute that keeps it from making a missing file.
constexpr char16_t kSqliteNoCreateKey[] = u"NoCreat";

void ReportMissingSqliteFile(CDbCommand& command, const CString& file) {
    command.messages.clear();
    AddErrorMessage(command, u"The database file " + file + u" does not exist.");
}

bool IsServerInfoIndex(const SServerInfoItem* items, int index) {
    if (items == nullptr || index < 0) {
        return false;
    }
    for (int item_idx = 0; items[item_idx].Caption != nullptr; ++item_idx) {
        if (item_idx == index) {
            return true;
        }
    }
    return false;
}

} // namespace

void KConnectionWorker::ThreadProc(std::shared_ptr<SConnectionCore> core) {
    // Named so that a thread list (top -H, a debugger, the tests) tells the
    // connections' workers from every other thread.
    pthread_setname_np(pthread_self(), kConnectionThreadName);
    KConnectionWorker worker(*core);
    worker.Run();
}

// The loop waits on the wake signal (watching it for a moment, then asleep)
// until the window thread hands over a
// request or asks it to stop. The stop mark is separate from the request
// code, which every completion resets: a request that was still running when
// Stop gave up waiting for it cannot erase the stop, so the worker ends as
// soon as that request returns instead of sleeping forever.
void KConnectionWorker::Run() {
    while (!m_core.stop_requested.load(std::memory_order_acquire)) {
        m_core.wake.Wait(INFINITE);
        if (m_core.stop_requested.load(std::memory_order_acquire)) {
            break;
        }
        const int code = m_core.request_code.load(std::memory_order_acquire);
        m_core.more_pending.store(false, std::memory_order_relaxed);
        RunRequest(code);
        if (code == DBREQ_EXECUTE_SCRIPTED) {
            while (RunQueuedStatement()) {
            }
        }
        CompleteRequest(code);
    }
    if (m_core.command != nullptr) {
        // A cancel still inside the client is let out before the connection
        // it uses goes away. The window thread does not wait for this: Stop
        // gives the worker up when it takes too long.
        m_core.cancel_done.Wait(INFINITE);
        m_core.command->Disconnect(/*final=*/true);
    }
    m_core.exited.Set();
}

// A statement that ended with nothing for the window to show or decide on:
// the script may go on without it.
bool KConnectionWorker::IsPlainSuccess() const {
    const CDbCommand& command = *m_core.command;
    return m_core.result.load(std::memory_order_relaxed) && m_core.data_set.GetColumnCount() == 0 &&
           !m_core.more_pending.load(std::memory_order_relaxed) && !m_core.cancelled.load(std::memory_order_acquire) &&
           !m_core.stop_requested.load(std::memory_order_acquire) && !command.connectionLost &&
           !m_core.synchronous.load(std::memory_order_relaxed);
}

// Keeps the ended statement's outcome and runs the statement queued behind
// it, in the same request. The outcome takes the result set (swapped with a
// spare one, so that both keep their blocks) and the messages; the next
// statement starts on a cleared set, as a request does. The next statement
// is taken and the outcome kept under one lock: WithdrawQueued then finds
// either both done or neither, so a window that withdraws before it cancels
// knows every statement the worker has finished or begun.
bool KConnectionWorker::RunQueuedStatement() {
    if (!IsPlainSuccess()) {
        return false;
    }
    CDbCommand& command = *m_core.command;
    SStatementOutcome outcome;
    {
        std::lock_guard lock(m_core.queue_mutex);
        if (m_core.queued_statements.empty()) {
            return false;
        }
        if (!m_core.spare_outcomes.empty()) {
            outcome = std::move(m_core.spare_outcomes.back());
            m_core.spare_outcomes.pop_back();
        }
    }
    outcome.rows_affected = command.GetRowCount();
    outcome.return_status = command.returnStatus;
    outcome.result_kind = command.resultKind;
    // Before the next statement runs, which the window split by what the
    // session was when it handed it over.
    FollowSession(DBREQ_EXECUTE_SCRIPTED);
    outcome.messages.swap(command.messages);
    command.messages.clear();
    std::swap(outcome.data_set, m_core.data_set);
    m_core.data_set.Clear();
    CString next;
    {
        std::lock_guard lock(m_core.queue_mutex);
        if (m_core.queued_statements.empty()) {
            // Withdrawn meanwhile: the statement ends the request after
            // all, with its result and messages back in place.
            command.messages.swap(outcome.messages);
            std::swap(outcome.data_set, m_core.data_set);
            m_core.spare_outcomes.push_back(std::move(outcome));
            return false;
        }
        next = std::move(m_core.queued_statements.front());
        m_core.queued_statements.pop_front();
        m_core.outcomes.push_back(std::move(outcome));
        const int count = m_core.outcome_count.fetch_add(1, std::memory_order_seq_cst) + 1;
        if (count >= m_core.progress_wanted.load(std::memory_order_seq_cst)) {
            m_core.progress.Set();
        }
    }
    m_core.sql_text = next;
    m_core.result.store(false, std::memory_order_relaxed);
    m_core.more_pending.store(false, std::memory_order_relaxed);
    RunRequest(DBREQ_EXECUTE_SCRIPTED);
    return true;
}

void KConnectionWorker::RunRequest(int code) {
    assert(m_core.command != nullptr && m_core.dialect != nullptr && "a request needs a command and a dialect");
    CDbCommand& command = *m_core.command;
    try {
        Dispatch(code);
        return;
    } catch (const DBException&) {
        // The command's messages already say what went wrong.
    } catch (const KException& error) {
        AddErrorMessage(command, error.message);
    } catch (const std::bad_alloc&) {
        AddErrorMessage(command, LangText(u"OutOfMemory"));
    } catch (const std::exception& error) {
        AddErrorMessage(command, CStringFromUtf8(error.what()));
    }
    command.Cancel();
    m_core.more_pending.store(false, std::memory_order_relaxed);
    SetResult(false);
}

void KConnectionWorker::Dispatch(int code) {
    CDbCommand& command = *m_core.command;
    CSQLScriptor& dialect = *m_core.dialect;
    switch (code) {
    case DBREQ_EXECUTE_SCRIPTED:
        ExecuteScripted();
        return;
    case DBREQ_EXECUTE:
        Execute();
        return;
    case DBREQ_SET_DATABASE:
        SetResult(dialect.SetCurrentDatabase(&command, m_core.sql_text));
        return;
    case DBREQ_CONNECT:
        Connect();
        return;
    case DBREQ_NEXT_RESULT:
        NextResult();
        return;
    case DBREQ_BUILD_SCRIPT:
        BuildScript();
        return;
    case DBREQ_CATALOG_OPERATION:
        command.resultKind = RESULT_KIND_ORDINARY;
        SetResult(dialect.RunCatalogOperation(&command, m_core.object, m_core.data_set, m_core.argument1,
                                              static_cast<DWORD>(m_core.argument2)));
        MoreResultsTail();
        return;
    case DBREQ_SERVER_INFO:
        ServerInfo();
        return;
    case DBREQ_LOAD_OBJECTS: {
        const std::vector<KNameFilter>* filters = m_core.object_filters ? &*m_core.object_filters : nullptr;
        SetResult(dialect.LoadObjectCache(&command, m_core.sql_text, filters, m_core.data_set, 0));
        MoreResultsTail();
        return;
    }
    case DBREQ_DESCRIBE_OBJECT:
        SetResult(dialect.DescribeObject(&command, m_core.object, m_core.data_set, m_core.sql_text));
        command.CloseCursor();
        return;
    case DBREQ_LOAD_FOREIGN_KEYS:
        dialect.GetForeignKeys(&command);
        SetResult(true);
        command.CloseCursor();
        return;
    case DBREQ_FORGET_OBJECT:
        if (const SDbObject* cached = dialect.Objects.Find(m_core.object, /*ignore_type_and_id=*/false)) {
            dialect.Objects.Erase(cached);
        }
        SetResult(true);
        return;
    case DBREQ_INIT_SESSION:
        dialect.InitSession(&command, m_core.argument1, PlanTableSetting(m_core.dbms_type));
        SetResult(true);
        return;
    case DBREQ_CHANGE_PASSWORD:
        SetResult(dialect.ChangePassword(&command, m_core.user, m_core.password, 0));
        return;
    case DBREQ_FETCH_MORE:
        FetchBlock();
        return;
    default:
        // DBREQ_DISCONNECT, DBREQ_UNUSED and unknown codes do nothing.
        return;
    }
}

// Publishes the request's results in the order the window thread relies on:
// results and texts first, then the idle code, then the wake event is reset
// (so a request posted after this one cannot lose its wake-up), and `busy`
// is cleared last with release semantics. Only then do waiting senders wake
// and the owner window hear of it: through the message, or at once when it
// is watching for the completion.
void KConnectionWorker::CompleteRequest(int code) {
    CDbCommand& command = *m_core.command;
    int rows_affected = 0;
    if (m_core.result.load(std::memory_order_relaxed)) {
        rows_affected = command.GetRowCount();
    }
    // Its notes are the request's messages.
    FollowSession(code);
    CString text;
    try {
        text = command.GetMessagesText();
    } catch (const std::bad_alloc&) {
        text = LangText(u"OutOfMemory");
    }
    PublishCurrentDatabase(code);
    m_core.rows_affected.store(rows_affected, std::memory_order_relaxed);
    m_core.SetResultText(text);
    m_core.rows_fetched.store(m_core.data_set.GetRowCount(), std::memory_order_relaxed);
    if (command.connectionLost) {
        m_core.connection_lost.store(true, std::memory_order_relaxed);
    }
    // What the window thread may read of the object caches while the next
    // request runs (painting does, in a local event loop as well).
    m_core.dialect->Objects.Publish();
    m_core.dialect->MoreObjects.Publish();
    m_core.request_code.store(DBREQ_IDLE, std::memory_order_release);
    const bool synchronous = m_core.synchronous.load(std::memory_order_acquire);
    m_core.wake.Reset();
    m_core.synchronous.store(false, std::memory_order_relaxed);
    m_core.busy.store(false, std::memory_order_release);
    m_core.completions.Complete();
    if (synchronous) {
        return;
    }
    // A window watching for this completion takes it on its own thread
    // (acquiring everything published above): no message goes out.
    int claim = m_core.completion_claim.load(std::memory_order_acquire);
    for (;;) {
        const int decided = claim == kClaimWatching ? kClaimTaken : kClaimPosted;
        if (m_core.completion_claim.compare_exchange_weak(claim, decided, std::memory_order_seq_cst)) {
            break;
        }
    }
    if (claim != kClaimWatching) {
        m_core.PostCompletion();
    } else {
        m_core.progress.Set();
    }
}

// The session's settings are read back once the results of what was sent
// are in (asking earlier would discard them), whatever sent it: a script, a
// statement of History's or a window's own, the driver's end of a
// transaction. Not after a cancel, a stop or a lost session: the dialect
// keeps the question for the next request's end. What the window reads of
// the command after the completion stays the request's.
void KConnectionWorker::FollowSession(int code) {
    switch (code) {
    case DBREQ_CONNECT:
    case DBREQ_INIT_SESSION:
    case DBREQ_EXECUTE_SCRIPTED:
    case DBREQ_EXECUTE:
    case DBREQ_NEXT_RESULT:
    case DBREQ_FETCH_MORE:
    case DBREQ_CATALOG_OPERATION:
        break;
    default:
        return;
    }
    CDbCommand& command = *m_core.command;
    if (m_core.more_pending.load(std::memory_order_relaxed) || m_core.cancelled.load(std::memory_order_acquire) ||
        m_core.stop_requested.load(std::memory_order_acquire) || command.connectionLost) {
        return;
    }
    const std::int32_t return_status = command.returnStatus;
    const std::int32_t result_kind = command.resultKind;
    try {
        m_core.dialect->FollowSession(command);
    } catch (const DBException&) {
        // The settings read before stay.
    } catch (const KException&) {
        // Likewise.
    } catch (const std::bad_alloc&) {
        // Likewise.
    }
    command.returnStatus = return_status;
    command.resultKind = result_kind;
}

// The window shows the current database (status field, title, database box)
// but never asks the server for it: the worker asks here, as the request
// ends, when the request may have moved it (a connect, a switch, a
// statement: a USE among a script's). Not while a further result waits on
// the statement (asking would discard it), nor after a stop or a lost
// session, nor after a cancel, except of a switch: a server that answers a
// stopped switch late may well have made it, and a client's answer to a
// cancelled statement does not tell. The question runs quietly, so the messages and statement
// text the window reads after the completion stay the request's; what else
// of the command the window reads is put back.
void KConnectionWorker::PublishCurrentDatabase(int code) {
    switch (code) {
    case DBREQ_CONNECT:
    case DBREQ_SET_DATABASE:
    case DBREQ_INIT_SESSION:
    case DBREQ_EXECUTE_SCRIPTED:
    case DBREQ_EXECUTE:
    case DBREQ_NEXT_RESULT:
        break;
    default:
        return;
    }
    CDbCommand& command = *m_core.command;
    const bool cancelled = m_core.cancelled.load(std::memory_order_acquire) && code != DBREQ_SET_DATABASE;
    if (m_core.more_pending.load(std::memory_order_relaxed) || cancelled ||
        m_core.stop_requested.load(std::memory_order_acquire) || command.connectionLost ||
        (code == DBREQ_CONNECT && !m_core.result.load(std::memory_order_relaxed))) {
        return;
    }
    const std::int32_t return_status = command.returnStatus;
    const std::int32_t result_kind = command.resultKind;
    try {
        if (const char16_t* name = m_core.dialect->GetCurrentDatabase(&command)) {
            m_core.SetCurrentDatabase(name);
        }
    } catch (const DBException&) {
        // The name published before stays.
    } catch (const KException&) {
        // Likewise.
    } catch (const std::bad_alloc&) {
        // Likewise.
    }
    command.returnStatus = return_status;
    command.resultKind = result_kind;
}

void KConnectionWorker::Connect() {
    CDbCommand& command = *m_core.command;
    CSQLScriptor& dialect = *m_core.dialect;
    m_core.session_word = 0;
    const CString server = ConnectServerName(m_core.server);
    if (m_core.password == kEmptyPasswordMark) {
        m_core.password.Empty();
    }
    const CString current_database = m_core.GetCurrentDatabase();
    const CString& database = !m_core.connect_database.IsEmpty() ? m_core.connect_database : current_database;
    command.connectionLost = false;
    // The SQLite driver makes a missing file an empty database unless told
    // not to. The look beforehand gives the reason in the user's words; the
    // driver's refusal holds for a file that goes between the look and the
    // connect, and for one whose name is not a path.
    const bool keeps_missing_file = m_core.dbms_type == DBMS_SQLITE && !m_core.creates_missing_file;
    CString sqlite_file;
    CString options = m_core.options;
    if (keeps_missing_file) {
        sqlite_file = GetSqliteConnectFile(server, database);
        if (sqlite_file.Find(u'/') >= 0 && !FileExists(sqlite_file.GetString())) {
            ReportMissingSqliteFile(command, sqlite_file);
            SetResult(false);
            return;
        }
        CString ignored;
        if (!FindConnectionValue(options.GetString(), kSqliteNoCreateKey, ignored)) {
            if (!options.IsEmpty() && options[options.GetLength() - 1] != u';') {
                options += u';';
            }
            AppendConnectionAttribute(options, kSqliteNoCreateKey, u"1");
        }
    }
    bool connected = command.Connect(server, database, m_core.user, m_core.password, kConnectApplicationName, options);
    if (!connected) {
        NameServerOfFailedConnect(command, m_core.dbms_type, server);
        if (keeps_missing_file && !sqlite_file.IsEmpty() && !FileExists(sqlite_file.GetString())) {
            ReportMissingSqliteFile(command, sqlite_file);
        }
    }
    if (connected) {
        if (dialect.DetectServerVersion(&command, current_database, m_core.user, m_core.session_word)) {
            dialect.InitSession(&command, m_core.argument1, PlanTableSetting(m_core.dbms_type));
        } else {
            connected = false;
        }
    }
    SetResult(connected);
}

void KConnectionWorker::ExecuteScripted() {
    CDbCommand& command = *m_core.command;
    CSQLScriptor& dialect = *m_core.dialect;
    command.resultKind = RESULT_KIND_ORDINARY;
    dialect.SetPlanMode(&command, /*off=*/false);
    bool result = dialect.ExecuteStatement(&command, m_core.data_set, m_core.sql_text);
    // A dialect that runs a plan fetches the plan itself; otherwise the rows
    // of the statement are still waiting.
    if (result && m_core.data_set.GetColumnCount() == 0) {
        result = command.Fetch(m_core.data_set, RowLimit(), 0);
    }
    SetResult(result);
    const bool more = command.MoreResults();
    m_core.more_pending.store(more, std::memory_order_relaxed);
    if (!more) {
        dialect.SetPlanMode(&command, /*off=*/true);
        command.CloseCursor();
    }
}

void KConnectionWorker::Execute() {
    CDbCommand& command = *m_core.command;
    command.resultKind = RESULT_KIND_ORDINARY;
    // The dialect decides what becomes of the statement, as it does for a
    // script's: a client's own line or data never goes to the server as SQL.
    CSQLScriptor& dialect = *m_core.dialect;
    if (const SStatementPlan plan = dialect.PlanStatement(m_core.sql_text); plan.step != SStatementPlan::EStep::kSend) {
        SetResult(dialect.RunStatementPlan(command, plan));
        m_core.more_pending.store(false, std::memory_order_relaxed);
        command.CloseCursor();
        return;
    }
    const bool executed = dialect.SendStatement(command, m_core.sql_text, DBEXEC_KEEP_ON_ERROR);
    switch (m_core.argument1) {
    case kFetchModeBlocks:
        SetResult(executed);
        if (executed) {
            FetchBlock();
        } else {
            command.CloseCursor();
        }
        return;
    case kFetchModeNoRows:
        SetResult(executed);
        command.CloseCursor();
        return;
    default:
        // A failed statement has nothing to fetch; its reasons are the result.
        SetResult(executed && command.Fetch(m_core.data_set, RowLimit(), 0));
        MoreResultsTail();
        return;
    }
}

void KConnectionWorker::NextResult() {
    CDbCommand& command = *m_core.command;
    command.messages.clear();
    SetResult(command.Fetch(m_core.data_set, RowLimit(), 0));
    const bool more = command.MoreResults();
    m_core.more_pending.store(more, std::memory_order_relaxed);
    if (!more) {
        m_core.dialect->SetPlanMode(&command, /*off=*/true);
        command.CloseCursor();
    }
}

// The script lands in the dialect's ScriptText. A dialect that cannot build
// the CREATE part of this object may say nothing about it; the request then
// says so rather than fail without a reason.
void KConnectionWorker::BuildScript() {
    CDbCommand& command = *m_core.command;
    const char16_t* script =
        m_core.dialect->BuildObjectScript(&command, m_core.object, m_core.data_set,
                                          static_cast<DWORD>(m_core.argument2), static_cast<DWORD>(m_core.argument1));
    if (script == nullptr && command.messages.empty()) {
        AddErrorMessage(command, LangText(u"ObjectScriptUnavailable"));
    }
    SetResult(script != nullptr);
    MoreResultsTail();
}

void KConnectionWorker::ServerInfo() {
    CDbCommand& command = *m_core.command;
    CSQLScriptor& dialect = *m_core.dialect;
    command.resultKind = RESULT_KIND_ORDINARY;
    const SServerInfoItem* items = dialect.GetServerInfoItems();
    const int index = m_core.argument1;
    bool result = false;
    if (IsServerInfoIndex(items, index)) {
        result = dialect.RunCatalogOperation(&command, m_core.object, m_core.data_set, items[index].Operation,
                                             kServerInfoOperationFlags);
    }
    SetResult(result);
    MoreResultsTail();
}

// One block of a streamed result. A block that came back full may have a
// successor; anything shorter ends the stream and closes the statement.
void KConnectionWorker::FetchBlock() {
    CDbCommand& command = *m_core.command;
    const bool fetched = command.Fetch(m_core.data_set, kFetchBlockRows, DBFETCH_KEEP_CURSOR);
    SetResult(fetched);
    const bool more = fetched && m_core.data_set.GetRowCount() == kFetchBlockRows;
    m_core.more_pending.store(more, std::memory_order_relaxed);
    if (!more) {
        command.CloseCursor();
    }
}

void KConnectionWorker::MoreResultsTail() {
    CDbCommand& command = *m_core.command;
    const bool more = command.MoreResults();
    m_core.more_pending.store(more, std::memory_order_relaxed);
    if (!more) {
        command.CloseCursor();
    }
}

int KConnectionWorker::RowLimit() const {
    const int limit = m_core.dialect->RowLimit;
    return limit > 0 ? limit : kUnlimitedRows;
}

void KConnectionWorker::SetResult(bool result) {
    m_core.result.store(result, std::memory_order_relaxed);
}
