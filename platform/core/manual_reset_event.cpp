/*
 * Keeps a flag under a mutex and pairs it with a condition variable: Set raises the flag and wakes
 * the waiters, Reset lowers it, and Wait tests it under the same lock, so a Set just before the
 * wait is not missed.
 */
#include "platform/core/manual_reset_event.h"

#include <chrono>

#include "platform/core/win_types.h"

CManualResetEvent::CManualResetEvent(bool initially_set) noexcept : m_set(initially_set) {
}

void CManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void CManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool CManualResetEvent::Wait(DWORD timeout_ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeout_ms == INFINITE) {
        // Tested before sleeping and after each wake-up, so a spurious wake-up does not end the
        // wait.
        m_changed.wait(lock, [this] { return m_set; });
        return true;
    }
    // A steady clock, so that a change of the wall clock neither shortens nor
    // stretches the wait.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return m_set; });
}

bool CManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}
