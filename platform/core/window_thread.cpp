/*
 * Keeps one process-wide atomic thread id: marking stores the caller's id, clearing stores the
 * empty one, and the check compares it with the id of whichever thread asks.
 */
#include "platform/core/window_thread.h"

#include <atomic>
#include <string>
#include <thread>

#include "platform/core/check.h"

namespace {

// A thread id that no running thread has while nothing is marked.
std::atomic<std::thread::id> g_window_thread{std::thread::id()};

} // namespace

void MarkWindowThread() {
    g_window_thread.store(std::this_thread::get_id(), std::memory_order_release);
}

void ClearWindowThreadMark() {
    g_window_thread.store(std::thread::id(), std::memory_order_release);
}

bool IsOnWindowThread() {
    const std::thread::id marked = g_window_thread.load(std::memory_order_acquire);
    return marked != std::thread::id() && marked == std::this_thread::get_id();
}

void CheckNotWindowThread(const char* entry) {
    if (!IsOnWindowThread()) [[likely]] {
        return;
    }
    // The message is put together only after the early return above, so a permitted call costs one
    // atomic load and no string.
    const std::string message = std::string("the window thread entered ") + entry +
                                "; only a connection's worker may (the window reads what the worker published)";
    CheckBreached("!IsOnWindowThread()", message.c_str(), __FILE__, __LINE__);
}
