#include "dbaccess/handler/connection_handler.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "dbaccess/handler/connection_core.h"
#include "dbaccess/handler/connection_worker.h"
#include "dialects/create_scriptor.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "platform/core/user_prompt.h"

namespace {

// How long a watch for a completion looks before it sleeps: a statement
// whose server work is next to nothing (a hand-over of `SELECT 1`) ends
// within it, and its completion is taken without a wake-up.
constexpr int kWatchSpinMicroseconds = 50;

std::mutex g_dialect_factory_mutex;
DialectFactory g_dialect_factory;

// The cores of the workers given up, for WaitForAbandonedWorkers. Weak: a
// worker that ends frees its core (and its command) on its own thread.
std::mutex g_abandoned_mutex;
std::vector<std::weak_ptr<SConnectionCore>> g_abandoned;

void RememberAbandoned(const std::shared_ptr<SConnectionCore>& core) {
    std::lock_guard lock(g_abandoned_mutex);
    std::erase_if(g_abandoned, [](const std::weak_ptr<SConnectionCore>& held) { return held.expired(); });
    g_abandoned.push_back(core);
}

std::unique_ptr<CSQLScriptor> MakeDialect(DBMS_TYPE dbms_type) {
    DialectFactory factory;
    {
        std::lock_guard lock(g_dialect_factory_mutex);
        factory = g_dialect_factory;
    }
    return factory ? factory(dbms_type) : CreateScriptor(dbms_type);
}

// "ErrorHandler", the separator, the type's display name, "ErrorHandler1".
CString NoHandlerText(const char16_t* separator, const SDbmsInfo& info) {
    CString text(LangText(u"ErrorHandler"));
    text += separator;
    text += info.name;
    text += LangText(u"ErrorHandler1");
    return text;
}

} // namespace

bool WaitForAbandonedWorkers(DWORD wait_ms) {
    std::vector<std::weak_ptr<SConnectionCore>> abandoned;
    {
        std::lock_guard lock(g_abandoned_mutex);
        abandoned = g_abandoned;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool all_ended = true;
    for (const std::weak_ptr<SConnectionCore>& held : abandoned) {
        const std::shared_ptr<SConnectionCore> core = held.lock();
        if (core == nullptr) {
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        all_ended = core->exited.Wait(left.count() > 0 ? static_cast<DWORD>(left.count()) : 0) && all_ended;
    }
    return all_ended;
}

void SetDialectFactoryForTesting(DialectFactory factory) {
    std::lock_guard lock(g_dialect_factory_mutex);
    g_dialect_factory = std::move(factory);
}

KConnectionHandler::KConnectionHandler() : m_core(std::make_shared<SConnectionCore>(reinterpret_cast<LPARAM>(this))) {
}

KConnectionHandler::~KConnectionHandler() {
    Stop(/*keep_command=*/false);
}

// ---- Connecting and stopping ------------------------------------------------------------

bool KConnectionHandler::Connect(DBMS_TYPE dbms_type, const char16_t* server, const char16_t* database,
                                 const char16_t* user, const char16_t* password, const char16_t* options,
                                 bool start_thread, bool production) {
    // The parameters are read by a running worker: end it before they change.
    if (m_worker.joinable()) {
        Stop(/*keep_command=*/false);
    }
    SConnectionCore& core = *m_core;
    const bool type_changed = dbms_type != core.dbms_type;
    core.dbms_type = dbms_type;
    core.server = server;
    core.user = user;
    core.password = password;
    core.options = options;
    if (FindDbmsInfo(dbms_type).HasFlag(DBMSF_CONNECT_DATABASE)) {
        core.connect_database = database;
        core.SetCurrentDatabase(CString());
    } else {
        core.connect_database.Empty();
        core.SetCurrentDatabase(database);
    }
    core.production = production;
    return Start(start_thread, type_changed);
}

bool KConnectionHandler::Start(bool start_thread, bool type_changed) {
    m_core->SetResultText(CString());
    if (start_thread && m_core->password.IsEmpty() && !m_core->user.IsEmpty()) {
        CString typed;
        // A restored session may ask for several logins in a row: each
        // question names the server as well as the user.
        CString caption = CString(u"Please type password for:") + u" " + m_core->user;
        if (!m_core->server.IsEmpty()) {
            caption += u" on " + m_core->server;
        }
        if (!GetUserPrompt()->AskInput(caption, /*password=*/true, typed)) {
            return false;
        }
        m_core->password = typed;
    }
    // A new command must not replace one that a worker may still be using.
    if (m_worker.joinable() || m_core->command != nullptr) {
        Stop(/*keep_command=*/false);
    }

    SConnectionCore& core = *m_core;
    bool result = false;
    bool thread_started = false;
    std::chrono::steady_clock::time_point connect_posted;
    try {
        const SDbmsInfo& info = FindDbmsInfo(core.dbms_type);
        const int connection_options = ReadSetting(ForDbms(kDbmsConnectionOptions, info.key));
        core.command = CreateDbCommand(core.dbms_type, core.options, connection_options);
        if (core.command == nullptr) {
            core.AppendResultText(NoHandlerText(u"\r\n", info));
            throw CAsyncDBException();
        }
        core.command->loginTimeoutSeconds = ReadSetting(kServersLoginTimeout);
        if (core.dialect != nullptr && type_changed) {
            core.dialect.reset();
        }
        if (core.dialect == nullptr) {
            core.dialect = MakeDialect(core.dbms_type);
            if (core.dialect == nullptr) {
                core.AppendResultText(NoHandlerText(u"", info));
                throw CAsyncDBException();
            }
        }
        if (start_thread) {
            // From here on the worker fills the caches; the windows read
            // what it publishes.
            core.dialect->Objects.MarkWorkerOwned();
            core.dialect->MoreObjects.MarkWorkerOwned();
            core.wake.Reset();
            core.exited.Reset();
            core.stop_requested.store(false, std::memory_order_relaxed);
            try {
                m_worker = std::thread(&KConnectionWorker::ThreadProc, m_core);
            } catch (const std::system_error&) {
                core.SetResultText(u"Unable to start connection handler thread");
                throw CAsyncDBException();
            }
            thread_started = true;
            core.argument1 = connection_options;
            connect_posted = std::chrono::steady_clock::now();
            result = PostSynchronous(DBREQ_CONNECT);
        } else {
            core.dialect->SetCurrentDatabase(nullptr, core.GetCurrentDatabase());
            result = true;
        }
    } catch (const CAsyncDBException&) {
        // A sender gives a connect up when the user cancels it, which needs
        // no message, or when it outlasts the login timeout and its grace,
        // which the client may never report itself.
        const bool timed_out =
            m_connect_given_up && std::chrono::steady_clock::now() - connect_posted >=
                                      std::chrono::seconds(core.command->loginTimeoutSeconds) + kLoginTimeoutGrace;
        if (timed_out) {
            CString text;
            text.Format(u"Login timeout expired: the server %s did not answer within %d s.", core.server.GetString(),
                        core.command->loginTimeoutSeconds);
            core.SetResultText(text);
        }
        if (!m_connect_given_up || timed_out) {
            ShowStartError();
        }
        result = false;
    }

    m_core->disconnected = !result;
    if (!result) {
        // A connect given up still waits on its server: its worker is let go
        // at once, ending and freeing its handles whenever the client returns.
        const bool given_up = std::exchange(m_connect_given_up, false);
        Stop(/*keep_command=*/false, given_up ? 0 : kStopWaitMs);
        return false;
    }
    if (!thread_started) {
        // The dialect works offline; requests stay refused.
        m_core->disconnected = true;
    }
    return true;
}

void KConnectionHandler::ShowStartError() {
    const CString text = m_core->GetResultText();
    KLog(kLogError) << text;
    GetUserPrompt()->ShowError(text);
}

// Stop keeps one bound in all. The cancel goes to the client on a thread of
// its own (a silent server can hold it as long as it likes), and a worker
// that has not ended when the time is up (a client library that ignores the
// cancel, or a server that does not answer) is given up (AbandonWorker)
// rather than freezing the window thread.
void KConnectionHandler::Stop(bool keep_command, DWORD wait_ms) {
    SConnectionCore& core = *m_core;
    if (core.command == nullptr && !m_worker.joinable()) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    const auto remaining_ms = [deadline]() -> DWORD {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    };
    bool request_ended = true;
    if (core.busy.load(std::memory_order_acquire)) {
        core.cancelled.store(true, std::memory_order_relaxed);
        StartCancel(m_core, core.posted);
        request_ended = core.completions.WaitFor(core.posted, remaining_ms());
    }
    if (m_worker.joinable()) {
        bool worker_ended = false;
        if (request_ended) {
            core.request_code.store(DBREQ_SHUTDOWN, std::memory_order_relaxed);
            core.stop_requested.store(true, std::memory_order_release);
            core.wake.Set();
            worker_ended = core.exited.Wait(remaining_ms());
        }
        if (worker_ended) {
            m_worker.join();
        } else {
            AbandonWorker(wait_ms);
        }
    }
    ResetAfterStop(keep_command);
}

void KConnectionHandler::AbandonWorker(DWORD waited_ms) {
    const std::shared_ptr<SConnectionCore> old_core = m_core;
    // A stop that waits for nothing (the exit's, which then waits for all
    // of them together) is no failure.
    if (waited_ms > 0) {
        KLog(kLogError) << u"The connection to " << old_core->server << u" did not end within "
                        << static_cast<int>(waited_ms) << u" ms; its worker thread is left to finish on its own.";
    }
    // From here on the worker reaches no window, and it ends as soon as its
    // current call returns; the thread's own reference keeps the core alive.
    old_core->Abandon();
    old_core->stop_requested.store(true, std::memory_order_release);
    old_core->wake.Set();
    m_worker.detach();
    RememberAbandoned(old_core);

    auto core = std::make_shared<SConnectionCore>(old_core->handler_id);
    core->server = old_core->server;
    core->connect_database = old_core->connect_database;
    core->SetCurrentDatabase(old_core->GetCurrentDatabase());
    core->user = old_core->user;
    core->password = old_core->password;
    core->options = old_core->options;
    core->dbms_type = old_core->dbms_type;
    core->production = old_core->production;
    core->SetResultText(old_core->GetResultText());
    core->SetOwnerWindow(old_core->GetOwnerWindow());
    // The given-up worker keeps its dialect; the windows go on colouring and
    // splitting with a fresh one, as before a connect.
    core->dialect = MakeDialect(core->dbms_type);
    if (core->dialect != nullptr) {
        core->dialect->SetCurrentDatabase(nullptr, core->GetCurrentDatabase());
    }
    m_core = std::move(core);
}

void KConnectionHandler::ResetAfterStop(bool keep_command) {
    SConnectionCore& core = *m_core;
    core.request_code.store(DBREQ_IDLE, std::memory_order_relaxed);
    core.busy.store(false, std::memory_order_relaxed);
    core.result.store(false, std::memory_order_relaxed);
    core.synchronous.store(false, std::memory_order_relaxed);
    core.more_pending.store(false, std::memory_order_relaxed);
    core.data_set.Clear();
    core.rows_affected.store(0, std::memory_order_relaxed);
    core.rows_fetched.store(0, std::memory_order_relaxed);
    core.disconnected = true;
    core.connection_lost.store(false, std::memory_order_relaxed);
    core.session_word = 0;
    if (!keep_command) {
        core.command.reset();
    }
}

// ---- Requests ---------------------------------------------------------------------------

bool KConnectionHandler::IsRefused(int code) const {
    const SConnectionCore& core = *m_core;
    return (IsDisconnected() && code != DBREQ_CONNECT) || core.busy.load(std::memory_order_acquire) ||
           core.command == nullptr || !m_worker.joinable();
}

void KConnectionHandler::Refuse() {
    m_synchronous_next = false;
    m_core->SetResultText(LangText(u"QueryIsRunning"));
    throw CAsyncDBException();
}

bool KConnectionHandler::PostRequest(int code) {
    if (IsRefused(code)) {
        Refuse();
    }
    const bool synchronous = std::exchange(m_synchronous_next, false);
    // Held for the wait: whatever the GUI runs meanwhile, the counter waited
    // on and the result read afterwards stay alive.
    const std::shared_ptr<SConnectionCore> core_holder = m_core;
    SConnectionCore& core = *core_holder;
    core.data_set.Clear();
    core.rows_fetched.store(0, std::memory_order_relaxed);
    core.more_pending.store(false, std::memory_order_relaxed);
    core.result.store(false, std::memory_order_relaxed);
    core.cancelled.store(false, std::memory_order_relaxed);
    if (core.command != nullptr) {
        core.command->ClearCancel();
    }
    core.synchronous.store(synchronous, std::memory_order_relaxed);
    core.request_code.store(code, std::memory_order_relaxed);
    core.completion_claim.store(kClaimNone, std::memory_order_relaxed);
    // What a script left queued belongs to its last request.
    {
        std::lock_guard lock(core.queue_mutex);
        core.queued_statements.clear();
        while (!core.outcomes.empty()) {
            core.outcomes.front().data_set.Clear();
            core.outcomes.front().messages.clear();
            core.spare_outcomes.push_back(std::move(core.outcomes.front()));
            core.outcomes.pop_front();
        }
        core.outcome_count.store(0, std::memory_order_relaxed);
    }
    const std::uint64_t request_number = ++core.posted;
    // Everything above is published by this release and by the event's lock.
    core.busy.store(true, std::memory_order_release);
    core.wake.Set();
    if (!synchronous) {
        return true;
    }
    // A connect has nothing to cancel: its wait gives it up.
    std::function<void()> cancel;
    if (code != DBREQ_CONNECT) {
        cancel = [this] { Cancel(); };
    }
    const KRequestCompletion completion(core.completions, request_number, std::move(cancel));
    GetSyncRequestWait()->WaitForRequest(completion, code);
    if (!completion.IsDone()) {
        // A wait that returns before a connect is done gives the connect up
        // (the user cancelled it, or it outlasted its bound); Start lets the
        // worker go.
        if (code == DBREQ_CONNECT) {
            m_connect_given_up = true;
            throw CAsyncDBException();
        }
        // The user stopped a request the server did not end in time. The
        // sender goes on without its result; the handler stays busy, so that
        // nothing else is sent on the session, until the worker ends the
        // request or the connection is stopped.
        core.SetResultText(LangText(u"ServerWaitGivenUp"));
        throw CAsyncDBException();
    }
    if (core.result.load(std::memory_order_acquire)) {
        return true;
    }
    throw CAsyncDBException();
}

void KConnectionHandler::SetSynchronous() {
    m_synchronous_next = true;
}

bool KConnectionHandler::PostSynchronous(int code) {
    m_synchronous_next = true;
    return PostRequest(code);
}

// Each sender checks for a refusal before it stores its arguments: a running
// request is reading them.
bool KConnectionHandler::ExecuteScripted(const char16_t* text) {
    if (IsRefused(DBREQ_EXECUTE_SCRIPTED)) {
        Refuse();
    }
    m_core->sql_text = text;
    return PostRequest(DBREQ_EXECUTE_SCRIPTED);
}

bool KConnectionHandler::QueueScripted(const char16_t* text) {
    SConnectionCore& core = *m_core;
    if (!core.busy.load(std::memory_order_acquire) || core.synchronous.load(std::memory_order_relaxed) ||
        core.request_code.load(std::memory_order_acquire) != DBREQ_EXECUTE_SCRIPTED) {
        return false;
    }
    std::lock_guard lock(core.queue_mutex);
    core.queued_statements.emplace_back(text);
    return true;
}

int KConnectionHandler::WithdrawQueued() {
    SConnectionCore& core = *m_core;
    std::lock_guard lock(core.queue_mutex);
    const int count = static_cast<int>(core.queued_statements.size());
    core.queued_statements.clear();
    return count;
}

bool KConnectionHandler::TakeStatementOutcome(SStatementOutcome& outcome) {
    SConnectionCore& core = *m_core;
    if (core.outcome_count.load(std::memory_order_acquire) == 0) {
        return false;
    }
    std::lock_guard lock(core.queue_mutex);
    if (core.outcomes.empty()) {
        return false;
    }
    SStatementOutcome& front = core.outcomes.front();
    std::swap(outcome.data_set, front.data_set);
    outcome.messages.swap(front.messages);
    outcome.rows_affected = front.rows_affected;
    outcome.return_status = front.return_status;
    outcome.result_kind = front.result_kind;
    front.data_set.Clear();
    front.messages.clear();
    core.spare_outcomes.push_back(std::move(front));
    core.outcomes.pop_front();
    core.outcome_count.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

bool KConnectionHandler::Execute(const char16_t* text, int fetch_mode) {
    if (IsRefused(DBREQ_EXECUTE)) {
        Refuse();
    }
    m_core->sql_text = text;
    m_core->argument1 = fetch_mode;
    return PostRequest(DBREQ_EXECUTE);
}

bool KConnectionHandler::SetCurrentDatabase(const char16_t* name) {
    SConnectionCore& core = *m_core;
    if (IsDisconnected()) {
        if (core.dialect != nullptr) {
            core.dialect->SetCurrentDatabase(nullptr, name);
        }
        return true;
    }
    if (IsRefused(DBREQ_SET_DATABASE)) {
        Refuse();
    }
    core.sql_text = name;
    return PostSynchronous(DBREQ_SET_DATABASE);
}

bool KConnectionHandler::FetchNextResult() {
    if (!m_core->more_pending.load(std::memory_order_acquire)) {
        return false;
    }
    return PostRequest(DBREQ_NEXT_RESULT);
}

bool KConnectionHandler::BuildScript(const SDbObject& object, DWORD script_flags, DWORD layout_flags) {
    if (IsRefused(DBREQ_BUILD_SCRIPT)) {
        Refuse();
    }
    m_core->object = object;
    m_core->argument2 = static_cast<std::int32_t>(script_flags);
    m_core->argument1 = static_cast<std::int32_t>(layout_flags);
    return PostRequest(DBREQ_BUILD_SCRIPT);
}

bool KConnectionHandler::RunCatalogOperation(const SDbObject& object, int operation) {
    if (IsRefused(DBREQ_CATALOG_OPERATION)) {
        Refuse();
    }
    m_core->object = object;
    m_core->argument1 = operation;
    m_core->argument2 = 0;
    return PostRequest(DBREQ_CATALOG_OPERATION);
}

bool KConnectionHandler::RunServerInfoItem(const SDbObject& object, int index) {
    if (IsRefused(DBREQ_SERVER_INFO)) {
        Refuse();
    }
    m_core->object = object;
    m_core->argument1 = index;
    return PostRequest(DBREQ_SERVER_INFO);
}

bool KConnectionHandler::LoadObjects(const char16_t* database, const std::vector<KNameFilter>* filters) {
    if (IsRefused(DBREQ_LOAD_OBJECTS)) {
        Refuse();
    }
    m_core->sql_text = database;
    if (filters != nullptr) {
        m_core->object_filters = *filters;
    } else {
        m_core->object_filters.reset();
    }
    return PostSynchronous(DBREQ_LOAD_OBJECTS);
}

bool KConnectionHandler::DescribeObject(const SDbObject& object, const char16_t* text) {
    if (!IsIdle()) {
        return false;
    }
    m_core->object = object;
    m_core->sql_text = text;
    try {
        return PostSynchronous(DBREQ_DESCRIBE_OBJECT);
    } catch (const CAsyncDBException&) {
        return false;
    }
}

bool KConnectionHandler::LoadForeignKeys() {
    if (!IsIdle()) {
        return false;
    }
    try {
        return PostSynchronous(DBREQ_LOAD_FOREIGN_KEYS);
    } catch (const CAsyncDBException&) {
        return false;
    }
}

bool KConnectionHandler::ForgetObject(const SDbObject& object) {
    if (!IsIdle()) {
        return false;
    }
    m_core->object = object;
    try {
        return PostSynchronous(DBREQ_FORGET_OBJECT);
    } catch (const CAsyncDBException&) {
        return false;
    }
}

bool KConnectionHandler::InitSession(std::int32_t options) {
    if (IsRefused(DBREQ_INIT_SESSION)) {
        Refuse();
    }
    m_core->argument1 = options;
    return PostSynchronous(DBREQ_INIT_SESSION);
}

bool KConnectionHandler::ChangePassword() {
    return PostSynchronous(DBREQ_CHANGE_PASSWORD);
}

bool KConnectionHandler::FetchMore() {
    return PostRequest(DBREQ_FETCH_MORE);
}

bool KConnectionHandler::Cancel() {
    SConnectionCore& core = *m_core;
    if (!core.busy.load(std::memory_order_acquire) || core.command == nullptr) {
        return false;
    }
    core.cancelled.store(true, std::memory_order_relaxed);
    StartCancel(m_core, core.posted);
    return true;
}

bool KConnectionHandler::IsCancelPending() const {
    return m_core->cancel_in_command.load(std::memory_order_acquire);
}

// ---- State --------------------------------------------------------------------------------

bool KConnectionHandler::IsIdle() const {
    return !IsDisconnected() && !IsBusy();
}

bool KConnectionHandler::IsBusy() const {
    return m_core->busy.load(std::memory_order_acquire);
}

// A sender waits for its synchronous request to end unless it gave the
// wait up, and only one request runs: a busy handler whose request is
// synchronous, seen from the owner's thread outside that wait, runs one
// whose wait was given up.
bool KConnectionHandler::IsStoppedRequestRunning() const {
    return m_core->busy.load(std::memory_order_acquire) && m_core->synchronous.load(std::memory_order_relaxed);
}

// The claim (connection_core.h) decides between the watch and the message:
// a watch can only begin while the worker has not decided (none), and it
// ends by moving watching back to none unless the worker took it first.
// The watch looks for a moment and then sleeps until the worker says there
// is something to take: a window that spun for the whole of a statement
// would take a processor from the worker (and from its sibling thread of
// the same core) for nothing.
bool KConnectionHandler::TakeCompletionBriefly(int microseconds, int outcomes) {
    SConnectionCore& core = *m_core;
    if (!core.busy.load(std::memory_order_acquire) || core.synchronous.load(std::memory_order_relaxed)) {
        return false;
    }
    int claim = kClaimNone;
    if (!core.completion_claim.compare_exchange_strong(claim, kClaimWatching, std::memory_order_seq_cst)) {
        return false; // completed and posted meanwhile
    }
    const int wanted = std::max(1, outcomes);
    core.progress_wanted.store(wanted, std::memory_order_seq_cst);
    core.progress.Reset();
    const auto ready = [&core, wanted] {
        return core.completion_claim.load(std::memory_order_seq_cst) == kClaimTaken ||
               core.outcome_count.load(std::memory_order_seq_cst) >= wanted;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    bool taken = ready();
    while (!taken) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            break;
        }
        core.progress.WaitMicroseconds(static_cast<int>(left), kWatchSpinMicroseconds);
        core.progress.Reset();
        taken = ready();
    }
    core.progress_wanted.store(1, std::memory_order_relaxed);
    if (taken && core.completion_claim.load(std::memory_order_acquire) == kClaimTaken) {
        return true;
    }
    claim = kClaimWatching;
    // On failure the worker took the completion between the last look and now.
    return !core.completion_claim.compare_exchange_strong(claim, kClaimNone, std::memory_order_seq_cst);
}

bool KConnectionHandler::IsDisconnected() const {
    return m_core->disconnected || m_core->connection_lost.load(std::memory_order_acquire);
}

bool KConnectionHandler::IsConnectionLost() const {
    return m_core->connection_lost.load(std::memory_order_acquire);
}

int KConnectionHandler::GetRequestCode() const {
    return m_core->request_code.load(std::memory_order_acquire);
}

bool KConnectionHandler::GetResult() const {
    return m_core->result.load(std::memory_order_acquire);
}

bool KConnectionHandler::IsMorePending() const {
    return m_core->more_pending.load(std::memory_order_acquire);
}

bool KConnectionHandler::WasCancelled() const {
    return m_core->cancelled.load(std::memory_order_acquire);
}

CString KConnectionHandler::GetResultText() const {
    return m_core->GetResultText();
}

int KConnectionHandler::GetRowsAffected() const {
    return m_core->rows_affected.load(std::memory_order_acquire);
}

int KConnectionHandler::GetFetchedRowCount() const {
    return m_core->rows_fetched.load(std::memory_order_acquire);
}

SDBDataSet& KConnectionHandler::GetResultSet() {
    return m_core->data_set;
}

CDbCommand* KConnectionHandler::GetCommand() {
    return m_core->command.get();
}

CSQLScriptor* KConnectionHandler::GetDialect() {
    return m_core->dialect.get();
}

std::shared_ptr<const KObjectSnapshot> KConnectionHandler::GetPublishedObjects(bool more_objects) const {
    const CSQLScriptor* dialect = m_core->dialect.get();
    if (dialect == nullptr) {
        return nullptr;
    }
    return more_objects ? dialect->MoreObjects.GetPublished() : dialect->Objects.GetPublished();
}

// CSQLScriptor::FindObject's order on the published copies. The temporary
// objects some dialects keep besides are the worker's alone.
std::optional<SDbObject> KConnectionHandler::FindPublishedObject(const SDbObject& pattern) const {
    if (const auto objects = GetPublishedObjects(/*more_objects=*/false)) {
        if (const SDbObject* found = objects->FindScoped(pattern)) {
            return *found;
        }
    }
    if (const auto more = GetPublishedObjects(/*more_objects=*/true)) {
        if (const SDbObject* found = more->Find(pattern, /*ignore_type_and_id=*/true)) {
            return *found;
        }
    }
    return std::nullopt;
}

DWORD KConnectionHandler::GetExecFlags() {
    if (m_core->dialect != nullptr && !IsBusy()) {
        m_exec_flags_seen = m_core->dialect->ExecFlags;
    }
    return m_exec_flags_seen;
}

int KConnectionHandler::GetReturnStatus() const {
    return m_core->command != nullptr ? m_core->command->returnStatus : 0;
}

// Connected, the name is what the worker published: a client library may
// hold its connection's lock across calls, and a window that asked the
// server itself would then wait for good. Disconnected, no server is asked:
// the dialect answers from what it was told.
CString KConnectionHandler::GetCurrentDatabase() {
    SConnectionCore& core = *m_core;
    if (!IsDisconnected() || IsBusy() || core.dialect == nullptr) {
        return core.GetCurrentDatabase();
    }
    try {
        if (const char16_t* name = core.dialect->GetCurrentDatabase(/*command=*/nullptr)) {
            core.SetCurrentDatabase(name);
        }
    } catch (const DBException&) {
        // The stored name stays.
    }
    return core.GetCurrentDatabase();
}

void KConnectionHandler::GetConnectServerName(CString& out) const {
    out = ConnectServerName(m_core->server);
}

void KConnectionHandler::GetPlanTableSetting(CString& out) const {
    out = PlanTableSetting(m_core->dbms_type);
}

// ---- Parameters ---------------------------------------------------------------------------

DBMS_TYPE KConnectionHandler::GetDbmsType() const {
    return m_core->dbms_type;
}

CString KConnectionHandler::GetServer() const {
    return m_core->server;
}

CString KConnectionHandler::GetConnectDatabase() const {
    return m_core->connect_database;
}

CString KConnectionHandler::GetUser() const {
    return m_core->user;
}

CString KConnectionHandler::GetPassword() const {
    return m_core->password;
}

CString KConnectionHandler::GetOptions() const {
    return m_core->options;
}

std::int32_t KConnectionHandler::GetSessionWord() const {
    return IsDisconnected() ? 0 : m_core->session_word;
}

bool KConnectionHandler::IsProduction() const {
    return m_core->production;
}

void KConnectionHandler::SetProduction(bool production) {
    m_core->production = production;
}

void KConnectionHandler::SetCreatesMissingFile(bool creates) {
    m_core->creates_missing_file = creates;
}

HWND KConnectionHandler::GetOwnerWindow() const {
    return m_core->GetOwnerWindow();
}

void KConnectionHandler::SetOwnerWindow(HWND window) {
    m_core->SetOwnerWindow(std::move(window));
}
