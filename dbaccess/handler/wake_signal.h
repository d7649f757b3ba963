#pragma once
// Private to the connection handler: how the window thread wakes its
// connection's worker. A manual-reset signal like CManualResetEvent, made
// for a hand-over that happens once per statement of a script.
//
// A waiter first watches the flag for a short while before it sleeps: in a
// script the next statement comes a few microseconds after the window took
// the last result, and a worker that went to sleep in between would pay a
// wake-up (a system call for the sender, a context switch and cold caches
// for the worker) on every statement. A setter takes the lock and notifies
// only when a waiter is asleep. The flag and the sleeper count are
// sequentially consistent, so a setter that sees no sleeper is seen by any
// waiter that goes to sleep after it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/core/tw_types.h"

// Watches `done` for at most `microseconds`; true as soon as it holds. The
// thread gives its processor away now and then while it watches, so a
// thread it waits for that shares the processor gets to run.
bool SpinUntil(const std::function<bool()>& done, int microseconds);

class KWakeSignal {
public:
    // How long a waiter watches the flag before it sleeps. Long enough to
    // cover the window's hand-over of the next batch of a script (reporting
    // the last result and splitting what follows): a worker that fell asleep
    // meanwhile costs a wake-up, which on a virtual machine whose idle
    // processor halted can outlast the window's watch, and the completion
    // then goes the slow way round the event loop.
    static constexpr int kSpinMicroseconds = 500;

    KWakeSignal() = default;
    KWakeSignal(const KWakeSignal&) = delete;
    KWakeSignal& operator=(const KWakeSignal&) = delete;

    void Set();
    void Reset();
    // Waits until the signal is set or `timeout_ms` milliseconds have passed
    // (INFINITE waits without limit). True when set.
    bool Wait(DWORD timeout_ms);
    // Watches the flag for `spin_microseconds`, then sleeps until it is set
    // or `timeout_microseconds` in all have passed. True when set.
    bool WaitMicroseconds(int timeout_microseconds, int spin_microseconds);
    bool IsSet() const {
        return m_set.load(std::memory_order_seq_cst);
    }

private:
    // Sleeps until the flag is set or `deadline` (none: no limit).
    bool Sleep(const std::chrono::steady_clock::time_point* deadline);

    std::atomic<bool> m_set{false};
    std::atomic<int> m_sleepers{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
