#include "platform/gui/local_event_wait.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/gui/window_thread.h"
// Compiled here so the header stays in step with the request types; the
// wait it wraps is what this file tests.

namespace {

// A finished flag a worker sets and a waiter can block on.
class KDoneFlag {
public:
    void Set() {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    bool IsSet() const {
        std::lock_guard lock(m_mutex);
        return m_done;
    }
    void Wait() const {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_done = false;
};

TEST(LocalEventWait, RunsQueuedCallsWhileWaiting) {
    KDoneFlag done;
    std::atomic<bool> answered{false};
    // The worker asks the window thread something (as a prompt does) before
    // it finishes; a plain blocking wait would deadlock here.
    std::thread worker([&] {
        answered = RunOnWindowThread([] {});
        done.Set();
    });
    WaitInLocalEventLoop([&] { return done.IsSet(); }, [&] { done.Wait(); });
    worker.join();
    EXPECT_TRUE(answered);
}

TEST(LocalEventWait, ReturnsAtOnceWhenAlreadyDone) {
    KDoneFlag done;
    done.Set();
    WaitInLocalEventLoop([&] { return done.IsSet(); }, [&] { done.Wait(); });
    EXPECT_TRUE(done.IsSet());
}

TEST(LocalEventWait, OffTheWindowThreadBlocksPlainly) {
    KDoneFlag done;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        WaitInLocalEventLoop([&] { return done.IsSet(); }, [&] { done.Wait(); });
        returned = true;
    });
    done.Set();
    waiter.join();
    EXPECT_TRUE(returned);
}

TEST(LocalEventWait, RunsPostedCallsBeforeReturning) {
    KDoneFlag done;
    std::atomic<int> queued_calls{0};
    QObject context;
    std::thread worker([&] {
        for (int call_idx = 0; call_idx < 3; ++call_idx) {
            QMetaObject::invokeMethod(
                &context, [&] { ++queued_calls; }, Qt::QueuedConnection);
        }
        // Finished only after the queued calls ran inside the wait.
        QMetaObject::invokeMethod(
            &context, [&] { done.Set(); }, Qt::QueuedConnection);
    });
    WaitInLocalEventLoop([&] { return done.IsSet(); }, [&] { done.Wait(); });
    worker.join();
    EXPECT_EQ(queued_calls.load(), 3);
}

} // namespace
