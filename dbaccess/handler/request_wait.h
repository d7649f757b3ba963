#pragma once
// How the sender of a synchronous connection request waits for the worker.
//
// A connection's worker counts the requests it has finished; a sender that
// waits remembers the count its own request will reach and waits for it. A
// count cannot be confused with an earlier request's completion the way a
// shared "finished" event that is set and reset by two threads can.
//
// Where the sender waits is pluggable: without a GUI the thread simply
// blocks; the GUI installs an ISyncRequestWait that runs a local event loop
// taking no user input, so that queued calls (the prompts a worker shows
// through IUserPrompt during connect and password change) and painting go
// on while the window thread waits.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/core/tw_types.h"

// How long past the login timeout a connect is still waited for before its
// sender gives it up: a client that keeps to the timeout says why first, and
// some do not keep to it (FreeTDS waits on a silent server for good).
inline constexpr std::chrono::seconds kLoginTimeoutGrace{2};

// The number of requests a worker has finished. Thread-safe.
class KCompletionCounter {
public:
    // Records one more finished request and wakes every waiter.
    void Complete();
    std::uint64_t GetCompleted() const;
    // Waits until at least `count` requests have finished, at most
    // `timeout_ms` (INFINITE: no limit). True when they have.
    bool WaitFor(std::uint64_t count, DWORD timeout_ms) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::uint64_t m_completed = 0;
};

// One request as its sender waits for it: done once the worker's counter
// reaches the request's number. Valid while the handler that made it lives.
// A wait the user may stop asks the server to stop the request through
// RequestCancel, which returns at once.
class KRequestCompletion {
public:
    KRequestCompletion(const KCompletionCounter& counter, std::uint64_t request_number,
                       std::function<void()> cancel = {})
        : m_counter(counter), m_request_number(request_number), m_cancel(std::move(cancel)) {
    }

    bool IsDone() const {
        return m_counter.GetCompleted() >= m_request_number;
    }
    // True when done within `timeout_ms` (INFINITE: no limit).
    bool Wait(DWORD timeout_ms) const {
        return m_counter.WaitFor(m_request_number, timeout_ms);
    }
    bool CanCancel() const {
        return static_cast<bool>(m_cancel);
    }
    void RequestCancel() const {
        if (m_cancel) {
            m_cancel();
        }
    }

private:
    const KCompletionCounter& m_counter;
    std::uint64_t m_request_number;
    std::function<void()> m_cancel;
};

class ISyncRequestWait {
public:
    virtual ~ISyncRequestWait() = default;
    // Returns once `completion` is done. Runs on the sender's thread. During
    // connect and password change the worker may be asking the user through
    // IUserPrompt, whose GUI form runs its dialog on the window thread, so a
    // GUI wait must keep running queued calls while it takes no user input.
    // A wait may return before the request is done: a connect
    // (DBREQ_CONNECT) is then given up (the user cancelled it, or it
    // outlasted its bound) and the worker is let go to end on its own; any
    // other request was stopped by the user and not ended by the server in
    // time, and the handler stays busy until the worker ends it.
    virtual void WaitForRequest(const KRequestCompletion& completion, int request_code) = 0;
};

// Installs the process-wide wait (null removes it).
void SetSyncRequestWait(std::shared_ptr<ISyncRequestWait> wait);
// The installed wait. Waiting with none installed is a missing connection
// between the parts and asserts; a build without assertions then blocks the
// calling thread until done.
std::shared_ptr<ISyncRequestWait> GetSyncRequestWait();
// A wait that blocks the calling thread until done: the wait of a run
// without windows.
std::shared_ptr<ISyncRequestWait> MakeBlockingRequestWait();

// Installs a wait for its lifetime and then restores the one before.
class KSyncRequestWaitScope {
public:
    explicit KSyncRequestWaitScope(std::shared_ptr<ISyncRequestWait> wait = MakeBlockingRequestWait());
    ~KSyncRequestWaitScope();
    KSyncRequestWaitScope(const KSyncRequestWaitScope&) = delete;
    KSyncRequestWaitScope& operator=(const KSyncRequestWaitScope&) = delete;

private:
    std::shared_ptr<ISyncRequestWait> m_previous;
};
