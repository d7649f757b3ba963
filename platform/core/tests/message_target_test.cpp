/*
 * Exercises KMessageQueueTarget through the handle it gives out. Posted messages wait in its queue
 * until the owning thread calls a dispatch method, which runs the handler, if one is set, and
 * records the message for GetReceived. A send from another thread also goes through the queue and
 * blocks its caller until the message is dispatched or the target goes away, while a send on the
 * owning thread calls the handler directly.
 */
#include "platform/core/message_target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/window_messages.h"

namespace {

// Generous bound for waits that should end at once; a failure shows as a
// false result, never as a hung test run.
constexpr DWORD kPatienceMs = 30000;

TEST(MessageTargetTest, PostedMessagesRunOnDispatchInOrder) {
    KMessageQueueTarget target;
    const HWND hwnd = target.GetHwnd();
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(PostMessage(hwnd, WM_DB_REQUEST_DONE, 0, 42));
    EXPECT_TRUE(PostMessage(hwnd, WM_APP_LOG_PENDING, 7, 0));
    // Nothing runs before the owner dispatches.
    EXPECT_TRUE(target.GetReceived().empty());
    EXPECT_EQ(target.DispatchPending(), 2);
    const std::vector<SMessageRecord> received = target.GetReceived();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_DB_REQUEST_DONE);
    EXPECT_EQ(received[0].lParam, 42);
    EXPECT_EQ(received[1].message, WM_APP_LOG_PENDING);
    EXPECT_EQ(received[1].wParam, 7u);
}

TEST(MessageTargetTest, DeadHandlesRefuseEverything) {
    struct Case {
        const char* name;
        bool detach_only; // else the target is destroyed
    };
    const Case kCases[] = {{"detached", true}, {"destroyed", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto target = std::make_unique<KMessageQueueTarget>();
        target->SetHandler([](UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
        // The handle is copied out first because it must outlive the target: the checks below use
        // it after the detach or the destruction.
        const HWND copy = target->GetHwnd();
        if (c.detach_only) {
            target->Detach();
        } else {
            target.reset();
        }
        EXPECT_FALSE(IsWindow(copy));
        EXPECT_FALSE(PostMessage(copy, WM_DB_REQUEST_DONE, 0, 0));
        // The handler would return 5, so a result of 0 shows that it did not run.
        EXPECT_EQ(SendMessage(copy, WM_DB_REQUEST_DONE, 0, 0), 0);
        if (target) {
            EXPECT_EQ(target->GetQueuedCount(), 0);
            EXPECT_EQ(target->DispatchPending(), 0);
            EXPECT_TRUE(target->GetReceived().empty());
        }
    }
    const HWND null_handle;
    EXPECT_FALSE(IsWindow(null_handle));
    EXPECT_FALSE(PostMessage(nullptr, WM_DB_REQUEST_DONE, 0, 0));
    EXPECT_EQ(SendMessage(null_handle, WM_DB_REQUEST_DONE, 0, 0), 0);
}

TEST(MessageTargetTest, PostsFromEightThreadsArriveWholeAndInOrderPerThread) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    KMessageQueueTarget target;
    std::vector<std::thread> threads;
    for (int thread_idx = 0; thread_idx < kThreads; ++thread_idx) {
        // Each message carries its thread in wParam and its place in that thread's sequence in
        // lParam, which is what the order check below reads.
        threads.emplace_back([hwnd = target.GetHwnd(), thread_idx] {
            for (int seq = 0; seq < kPerThread; ++seq) {
                PostMessage(hwnd, WM_CONSOLE_OUTPUT, static_cast<WPARAM>(thread_idx), seq);
            }
        });
    }
    // Drain while the threads post, as a window thread would.
    int dispatched = 0;
    // The count is tested first, so after the last of the 16000 messages the loop ends without
    // waiting out the timeout for one more. A lost message ends it through a false DispatchOne
    // instead.
    while (dispatched < kThreads * kPerThread && target.DispatchOne(kPatienceMs)) {
        ++dispatched;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(dispatched, kThreads * kPerThread);
    // Holds the next sequence number expected from each thread. Messages of different threads may
    // mix freely, but after lParam 5 from thread 3 the next one from thread 3 must be 6.
    std::vector<LPARAM> next(kThreads, 0);
    for (const SMessageRecord& record : target.GetReceived()) {
        // Must stop the test on failure, since wParam is used as an index right after.
        ASSERT_LT(record.wParam, static_cast<WPARAM>(kThreads));
        EXPECT_EQ(record.lParam, next[record.wParam]) << "thread " << record.wParam;
        next[record.wParam] = record.lParam + 1;
    }
    for (int thread_idx = 0; thread_idx < kThreads; ++thread_idx) {
        EXPECT_EQ(next[thread_idx], kPerThread);
    }
}

TEST(MessageTargetTest, SendFromAnotherThreadWaitsForTheTargetsThread) {
    KMessageQueueTarget target;
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<bool> ran_on_owner{false};
    target.SetHandler([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        ran_on_owner = std::this_thread::get_id() == owner;
        return static_cast<LRESULT>(message + wParam + lParam);
    });
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] { result = SendMessage(target.GetHwnd(), 100, 20, 3); });
    // Dispatching has to come before the join: the sender stays blocked in SendMessage until this
    // thread runs its message, so joining first would never return.
    ASSERT_TRUE(target.DispatchUntil(100, kPatienceMs));
    sender.join();
    // The handler adds up 100 + 20 + 3, so its return value travelled back to the sending thread.
    EXPECT_EQ(result.load(), 123);
    EXPECT_TRUE(ran_on_owner);

    // On the target's own thread the send runs at once, without the queue.
    EXPECT_EQ(SendMessage(target.GetHwnd(), 1, 1, 1), 3);
    EXPECT_EQ(target.GetQueuedCount(), 0);
}

TEST(MessageTargetTest, ASenderIsReleasedWhenItsTargetGoes) {
    auto target = std::make_unique<KMessageQueueTarget>();
    target->SetHandler([](UINT, WPARAM, LPARAM) -> LRESULT { return 9; });
    std::atomic<LRESULT> result{-1};
    // The handle is captured by value, taken before the thread starts, because the target is
    // destroyed while the sender is still inside SendMessage.
    std::thread sender([&, hwnd = target->GetHwnd()] { result = SendMessage(hwnd, 100, 0, 0); });
    // Wait until the send is queued, then destroy the target without running it.
    while (target->GetQueuedCount() == 0) {
        std::this_thread::yield();
    }
    target.reset();
    sender.join();
    // Neither the initial -1 nor the handler's 9: the send returned, and without the handler
    // having run.
    EXPECT_EQ(result.load(), 0);
}

TEST(MessageTargetTest, AHandlerMayPostToItsOwnWindow) {
    KMessageQueueTarget target;
    target.SetHandler([&](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_FOCUS_REQUEST) {
            PostMessage(target.GetHwnd(), WM_SCRIPT_MODIFIED, 0, 1);
        }
        return 0;
    });
    PostMessage(target.GetHwnd(), WM_FOCUS_REQUEST, 0, 0);
    // The count is 1 because the message posted by the handler is not taken in the same call. If
    // it were, a handler that posts on each message could keep DispatchPending from returning.
    EXPECT_EQ(target.DispatchPending(), 1);
    // What the handler posted waits for the next dispatch.
    EXPECT_EQ(target.GetQueuedCount(), 1);
    EXPECT_TRUE(target.DispatchUntil(WM_SCRIPT_MODIFIED, kPatienceMs));
}

} // namespace
