/*
 * Counts finished requests and keeps the one process-wide wait through which senders sleep until
 * their request's number is reached. The counter and the installed wait each have their own mutex.
 * The lock on the installed wait covers only swapping or copying the pointer, so a sender waits
 * without holding it.
 */
#include "dbaccess/handler/request_wait.h"

#include <chrono>
#include <utility>

#include "platform/core/check.h"
#include "platform/core/win_types.h"

void KCompletionCounter::Complete() {
    {
        std::lock_guard lock(m_mutex);
        ++m_completed;
    }
    m_changed.notify_all();
}

std::uint64_t KCompletionCounter::GetCompleted() const {
    std::lock_guard lock(m_mutex);
    return m_completed;
}

bool KCompletionCounter::WaitFor(std::uint64_t count, DWORD timeout_ms) const {
    std::unique_lock lock(m_mutex);
    // "At least" lets a late waiter through: waiting for 3 when 5 are finished returns without
    // sleeping.
    const auto reached = [this, count] { return m_completed >= count; };
    // As a plain number, INFINITE would be a finite timeout of about 49.7 days.
    if (timeout_ms == INFINITE) {
        m_changed.wait(lock, reached);
        return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), reached);
}

namespace {

class KBlockingRequestWait : public ISyncRequestWait {
public:
    void WaitForRequest(const KRequestCompletion& completion, int /*request_code*/) override {
        completion.Wait(INFINITE);
    }
};

std::mutex g_wait_mutex;
std::shared_ptr<ISyncRequestWait> g_wait; // null: the blocking wait

} // namespace

void SetSyncRequestWait(std::shared_ptr<ISyncRequestWait> wait) {
    std::lock_guard lock(g_wait_mutex);
    g_wait = std::move(wait);
}

std::shared_ptr<ISyncRequestWait> MakeBlockingRequestWait() {
    return std::make_shared<KBlockingRequestWait>();
}

KSyncRequestWaitScope::KSyncRequestWaitScope(std::shared_ptr<ISyncRequestWait> wait) {
    std::lock_guard lock(g_wait_mutex);
    m_previous = std::exchange(g_wait, std::move(wait));
}

// Scopes must end in reverse order of creation, or an outdated wait is put back.
KSyncRequestWaitScope::~KSyncRequestWaitScope() {
    std::lock_guard lock(g_wait_mutex);
    g_wait = std::move(m_previous);
}

std::shared_ptr<ISyncRequestWait> GetSyncRequestWait() {
    static const std::shared_ptr<ISyncRequestWait> blocking_wait = MakeBlockingRequestWait();
    std::lock_guard lock(g_wait_mutex);
    if (!TW_CHECK_OR_RECOVER(g_wait != nullptr,
                             "no synchronous-request wait installed: the program installs one at "
                             "start-up (SetSyncRequestWait), a test its own (KSyncRequestWaitScope)")) {
        return blocking_wait;
    }
    // The returned copy keeps the wait alive even if another is installed meanwhile.
    return g_wait;
}
