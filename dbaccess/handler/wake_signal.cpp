/*
 * Implements a flag that threads wait on by spinning first and sleeping second. Both waits poll
 * through SpinUntil and fall back to Sleep, which counts itself in m_sleepers and blocks on
 * m_changed. The flag stays set until Reset, so one Set lets every current and later waiter
 * through.
 */
#include "dbaccess/handler/wake_signal.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/win_types.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Looks at the clock once in this many turns: reading it costs more than a
// look at the flag.
constexpr int kTurnsPerClockRead = 64;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

void KWakeSignal::Set() {
    m_set.store(true, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) == 0) {
        return;
    }
    // Under the lock: a sleeper between its check of the flag and its wait
    // holds it, so the notification cannot fall into that gap.
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

// A notified sleeper checks the flag again, so a Reset that comes before that check sends it back
// to sleep.
void KWakeSignal::Reset() {
    m_set.store(false, std::memory_order_seq_cst);
}

// The clock is read after a full round of turns, so even a limit of 0 calls `done` up to 64 times.
bool SpinUntil(const std::function<bool()>& done, int microseconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::microseconds(microseconds);
    for (;;) {
        for (int turn = 0; turn < kTurnsPerClockRead; ++turn) {
            if (done()) {
                return true;
            }
            CpuRelax();
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
}

bool KWakeSignal::Wait(DWORD timeout_ms) {
    if (SpinUntil([this] { return m_set.load(std::memory_order_acquire); }, kSpinMicroseconds)) {
        return true;
    }
    if (timeout_ms == INFINITE) {
        return Sleep(nullptr);
    }
    // Counted from the end of the watch, not from the call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    return Sleep(&deadline);
}

bool KWakeSignal::WaitMicroseconds(int timeout_microseconds, int spin_microseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout_microseconds);
    // The deadline above already runs, so the watch is capped: with a timeout of 200 and a spin of
    // 500 it lasts about 200, and Sleep then just checks the flag once more.
    if (SpinUntil([this] { return m_set.load(std::memory_order_acquire); },
                  std::min(spin_microseconds, timeout_microseconds))) {
        return true;
    }
    return Sleep(&deadline);
}

bool KWakeSignal::Sleep(const std::chrono::steady_clock::time_point* deadline) {
    std::unique_lock lock(m_mutex);
    // Must precede the first check of the flag: Set stores the flag and then reads this count, so
    // at least one side sees the other.
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    const auto is_set = [this] { return m_set.load(std::memory_order_seq_cst); };
    bool set = true;
    if (deadline == nullptr) {
        m_changed.wait(lock, is_set);
    } else {
        set = m_changed.wait_until(lock, *deadline, is_set);
    }
    m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
    return set;
}
