/*
 * Passes messages to targets that may disappear while other threads hold handles to them, and lets
 * a sender wait for the answer. Copies of a handle share one link, whose mutex guards the target
 * pointer. PostMessage queues under that lock; SendMessage calls the target directly on the
 * target's own thread, and otherwise queues the message with a reply and blocks. The dispatching
 * thread takes messages off the queue and completes each reply after the handler. A reply
 * destroyed unanswered completes with 0, which frees its sender.
 */
#include "platform/core/message_target.h"

#include <chrono>

// ---- Replies of sent messages ----------------------------------------------------

struct SSendState {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    LRESULT result = 0;

    LRESULT Wait() {
        std::unique_lock lock(mutex);
        // A reply completed before the wait begins is not lost, because the predicate sees `done`
        // before sleeping.
        done_changed.wait(lock, [this] { return done; });
        return result;
    }
};

KSendReply& KSendReply::operator=(KSendReply&& other) noexcept {
    if (this != &other) {
        // The reply being replaced may still have a sender waiting, so it is answered before its
        // state is let go.
        Complete(0);
        m_state = std::move(other.m_state);
    }
    return *this;
}

KSendReply::~KSendReply() {
    Complete(0);
}

void KSendReply::Complete(LRESULT result) {
    if (m_state == nullptr) {
        return;
    }
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->done) {
            m_state->done = true;
            m_state->result = result;
        }
    }
    // The state is released after the notification: the sender may already have returned and
    // dropped its own reference, and this one keeps the condition variable alive.
    m_state->done_changed.notify_all();
    m_state.reset();
}

void DeliverMessage(IMessageTarget& target, SMessage& message) {
    LRESULT result = 0;
    try {
        result = target.OnMessage(message.message, message.wParam, message.lParam);
    } catch (...) {
        // Frees the sender with 0 at once; the exception itself goes on to the dispatching thread,
        // not to the sender.
        message.reply.Complete(0);
        throw;
    }
    message.reply.Complete(result);
}

// ---- Handles -------------------------------------------------------------------------

// What every copy of a handle shares. The lock keeps a target from being
// detached (and then destroyed) while another thread is handing it a message.
struct SMessageTargetLink {
    explicit SMessageTargetLink(IMessageTarget* attached) : target(attached) {
    }

    std::mutex mutex;
    IMessageTarget* target; // null once detached
};

bool PostMessage(const HWND& hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd.m_link == nullptr) {
        return false;
    }
    std::lock_guard lock(hwnd.m_link->mutex);
    if (hwnd.m_link->target == nullptr) {
        return false;
    }
    // Runs with the link locked, so the target cannot be detached halfway. An implementation of
    // QueueMessage must therefore not use the same handle, as the mutex is not recursive.
    return hwnd.m_link->target->QueueMessage(SMessage{message, wParam, lParam, KSendReply()});
}

LRESULT SendMessage(const HWND& hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd.m_link == nullptr) {
        return 0;
    }
    std::unique_lock lock(hwnd.m_link->mutex);
    IMessageTarget* target = hwnd.m_link->target;
    if (target == nullptr) {
        return 0;
    }
    // Queueing here would make the thread wait for itself. The direct call also runs ahead of
    // messages posted earlier that are still in the queue.
    if (target->GetTargetThread() == std::this_thread::get_id()) {
        // Only this thread may detach and destroy the target, so it stays
        // alive without the lock, and OnMessage may detach it or post to it.
        lock.unlock();
        return target->OnMessage(message, wParam, lParam);
    }
    auto state = std::make_shared<SSendState>();
    // A refused message is destroyed inside QueueMessage, which releases the
    // wait below with 0.
    target->QueueMessage(SMessage{message, wParam, lParam, KSendReply(state)});
    // Must come before the wait: the handler may post to or detach this handle, and would block on
    // the link while the sender waits for that handler.
    lock.unlock();
    return state->Wait();
}

bool IsWindow(const HWND& hwnd) {
    if (hwnd.m_link == nullptr) {
        return false;
    }
    std::lock_guard lock(hwnd.m_link->mutex);
    return hwnd.m_link->target != nullptr;
}

KMessageTargetHandle::KMessageTargetHandle(IMessageTarget& target)
    : m_hwnd(std::make_shared<SMessageTargetLink>(&target)) {
}

KMessageTargetHandle::~KMessageTargetHandle() {
    Detach();
}

void KMessageTargetHandle::Detach() {
    // Waits for a thread that is just queueing a message; afterwards no copy of the handle leads
    // to the target. A second call merely stores null again.
    std::lock_guard lock(m_hwnd.m_link->mutex);
    m_hwnd.m_link->target = nullptr;
}

// ---- The queue target -----------------------------------------------------------------

KMessageQueueTarget::KMessageQueueTarget() : m_thread(std::this_thread::get_id()), m_handle(*this) {
}

KMessageQueueTarget::~KMessageQueueTarget() {
    // Detaching first means that nothing sent through the handle can join the queue after it is
    // emptied below.
    m_handle.Detach();
    std::deque<SMessage> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
    }
    // Destroying `dropped` releases any sender still waiting, outside the lock.
}

void KMessageQueueTarget::Detach() {
    // Messages already queued stay and can still be dispatched; new ones are refused.
    m_handle.Detach();
}

void KMessageQueueTarget::SetHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void KMessageQueueTarget::SetTargetThread(std::thread::id thread) {
    std::lock_guard lock(m_mutex);
    // Must name the thread that dispatches: a SendMessage from it is then called directly, while
    // one from another thread waits for the dispatch.
    m_thread = thread;
}

std::thread::id KMessageQueueTarget::GetTargetThread() const {
    std::lock_guard lock(m_mutex);
    return m_thread;
}

bool KMessageQueueTarget::QueueMessage(SMessage message) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(message));
    }
    m_queued.notify_all();
    return true;
}

LRESULT KMessageQueueTarget::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back(SMessageRecord{message, wParam, lParam});
        // Copied so the call runs without the lock. The handler can then post here, read the
        // records or replace itself without a deadlock, and the running copy stays valid.
        handler = m_handler;
    }
    return handler ? handler(message, wParam, lParam) : 0;
}

bool KMessageQueueTarget::TakeOne(DWORD timeout_ms, SMessage& message) {
    std::unique_lock lock(m_mutex);
    const auto has_message = [this] { return !m_queue.empty(); };
    if (timeout_ms == INFINITE) {
        m_queued.wait(lock, has_message);
    } else if (!m_queued.wait_for(lock, std::chrono::milliseconds(timeout_ms), has_message)) {
        return false;
    }
    message = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void KMessageQueueTarget::RunOne(SMessage& message) {
    DeliverMessage(*this, message);
}

int KMessageQueueTarget::DispatchPending() {
    // The count is fixed at the start, so messages posted by the handlers wait for the next call.
    // With two queued, and the first handler posting a third, two run and one remains.
    int count = GetQueuedCount();
    int ran = 0;
    SMessage message;
    while (ran < count && TakeOne(0, message)) {
        RunOne(message);
        ++ran;
    }
    return ran;
}

bool KMessageQueueTarget::DispatchOne(DWORD timeout_ms) {
    SMessage message;
    if (!TakeOne(timeout_ms, message)) {
        return false;
    }
    RunOne(message);
    return true;
}

bool KMessageQueueTarget::DispatchUntil(UINT wanted, DWORD timeout_ms) {
    using Clock = std::chrono::steady_clock;
    // Set once, so unrelated messages do not prolong the wait. For INFINITE the deadline is not
    // used.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms == INFINITE ? 0 : timeout_ms);
    SMessage message;
    for (;;) {
        DWORD wait_ms = INFINITE;
        if (timeout_ms != INFINITE) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // With a timeout of 100 and 30.5 ms gone, 69 remain. Past the deadline the wait is 0,
            // so messages already queued still run, and false comes when the queue is empty.
            wait_ms = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        }
        if (!TakeOne(wait_ms, message)) {
            return false;
        }
        const UINT number = message.message;
        RunOne(message);
        // The wanted message has been handled by now, and those behind it stay queued.
        if (number == wanted) {
            return true;
        }
    }
}

int KMessageQueueTarget::GetQueuedCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

std::vector<SMessageRecord> KMessageQueueTarget::GetReceived() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can walk it while other messages are being recorded.
    return m_received;
}

void KMessageQueueTarget::ClearReceived() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
}
