#pragma once
// A manual-reset event: once set it stays signalled, releasing every waiter
// present and future, until Reset. Connection workers and the window thread
// use it to hand over "request finished" and "stop" signals.

#include <condition_variable>
#include <mutex>

#include "platform/core/tw_types.h"

class CManualResetEvent {
public:
    explicit CManualResetEvent(bool initially_set = false) noexcept;
    CManualResetEvent(const CManualResetEvent&) = delete;
    CManualResetEvent& operator=(const CManualResetEvent&) = delete;

    void Set();
    void Reset();
    // Waits until the event is set or `timeout_ms` milliseconds have passed
    // (INFINITE, 0xFFFFFFFF, waits without limit; 0 only looks). Returns true
    // when the event is set, false on timeout.
    bool Wait(DWORD timeout_ms);
    bool IsSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set;
};
