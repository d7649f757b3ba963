/*
 * Checks Win32-style PostMessage and SendMessage on Qt widgets. A widget built on TMessageReceiver
 * hands out an HWND; a post is queued as a Qt event and reaches OnMessage when the event loop
 * runs, while a send returns OnMessage's result. Both work from the window thread and from
 * workers, but OnMessage runs on the window thread. Once the widget is destroyed its handle is
 * dead, and messages to it are dropped.
 */
#include "platform/gui/qt_message_target.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr UINT kTestMessage = 0x1988;
// An upper bound only; qWaitFor returns as soon as its condition holds.
constexpr int kGenerousWaitMs = 30000;

// Records what arrives in plain fields without a lock, which works because the handler and the
// test's checks both run on the window thread.
class KRecordingWidget : public TMessageReceiver<QWidget> {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        last_wparam = wParam;
        last_lparam = lParam;
        last_thread = std::this_thread::get_id();
        // Doubling makes the reply differ from the argument, so a send of 21 must return 42.
        return static_cast<LRESULT>(wParam) * 2;
    }

    std::vector<UINT> messages;
    WPARAM last_wparam = 0;
    LPARAM last_lparam = 0;
    std::thread::id last_thread;
};

TEST(QtMessageTarget, PostArrivesAsUserEventOnTheWidget) {
    KRecordingWidget widget;
    // QEvent::User is 1000 and 0x1988 is 6536, so the event type is 7536.
    EXPECT_EQ(KMessageEvent::TypeFor(kTestMessage), QEvent::User + static_cast<int>(kTestMessage));
    ASSERT_TRUE(PostMessage(widget.GetHwnd(), kTestMessage, 7, 9));
    EXPECT_TRUE(widget.messages.empty()) << "a post is queued, not run at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !widget.messages.empty(); }, kGenerousWaitMs));
    ASSERT_EQ(widget.messages.size(), 1u);
    EXPECT_EQ(widget.messages[0], kTestMessage);
    EXPECT_EQ(widget.last_wparam, 7u);
    EXPECT_EQ(widget.last_lparam, 9);
}

TEST(QtMessageTarget, LargeMessageNumbersStillArrive) {
    constexpr UINT kLargeMessage = 0xC123;
    KRecordingWidget widget;
    // The event type must stay within Qt's user range, 1000 to 65535, while the handler still
    // receives the full message number.
    EXPECT_GE(KMessageEvent::TypeFor(kLargeMessage), QEvent::User);
    EXPECT_LE(KMessageEvent::TypeFor(kLargeMessage), QEvent::MaxUser);
    ASSERT_TRUE(PostMessage(widget.GetHwnd(), kLargeMessage, 0, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !widget.messages.empty(); }, kGenerousWaitMs));
    EXPECT_EQ(widget.messages, std::vector<UINT>{kLargeMessage});
}

TEST(QtMessageTarget, OtherUserEventsAreLeftToTheWidget) {
    KRecordingWidget widget;
    // A plain QEvent with the very type number kTestMessage maps to, but not a KMessageEvent; a
    // matching type alone must not reach OnMessage.
    QEvent foreign(static_cast<QEvent::Type>(QEvent::User + static_cast<int>(kTestMessage)));
    QCoreApplication::sendEvent(&widget, &foreign);
    EXPECT_TRUE(widget.messages.empty());
}

TEST(QtMessageTarget, SendFromTheWindowThreadRunsAtOnce) {
    KRecordingWidget widget;
    EXPECT_EQ(SendMessage(widget.GetHwnd(), kTestMessage, 21, 0), 42);
    EXPECT_EQ(widget.messages.size(), 1u);
}

TEST(QtMessageTarget, PostToADestroyedWidgetIsDropped) {
    auto widget = std::make_unique<KRecordingWidget>();
    const HWND hwnd = widget->GetHwnd();
    ASSERT_TRUE(IsWindow(hwnd));
    widget.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, kTestMessage, 1, 2));
    EXPECT_EQ(SendMessage(hwnd, kTestMessage, 1, 2), 0);
    // Gives anything wrongly left in the queue a chance to run against the destroyed widget.
    QCoreApplication::processEvents();
}

TEST(QtMessageTarget, MessageQueuedBeforeTheWidgetGoesIsDropped) {
    auto widget = std::make_unique<KRecordingWidget>();
    const HWND hwnd = widget->GetHwnd();
    ASSERT_TRUE(PostMessage(hwnd, kTestMessage, 1, 2));
    widget.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(QtMessageTarget, PostFromAWorkerArrivesOnTheWindowThread) {
    KRecordingWidget widget;
    const HWND hwnd = widget.GetHwnd();
    std::atomic<bool> posted{false};
    std::thread worker([&] { posted = PostMessage(hwnd, kTestMessage, 3, 4); });
    // Joining before any events are processed shows that a post does not wait for the window
    // thread.
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !widget.messages.empty(); }, kGenerousWaitMs));
    EXPECT_EQ(widget.last_thread, std::this_thread::get_id());
}

TEST(QtMessageTarget, SendFromAWorkerBlocksUntilTheWindowThreadAnswers) {
    KRecordingWidget widget;
    const HWND hwnd = widget.GetHwnd();
    std::atomic<bool> finished{false};
    std::atomic<LRESULT> result{0};
    std::thread worker([&] {
        result = SendMessage(hwnd, kTestMessage, 5, 0);
        finished = true;
    });
    // The window thread has to process events here, before the join, because the worker's send
    // cannot finish until OnMessage has run on this thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, kGenerousWaitMs));
    worker.join();
    EXPECT_EQ(result.load(), 10);
    EXPECT_EQ(widget.last_thread, std::this_thread::get_id());
}

TEST(QtMessageTarget, SendFromAWorkerToAWidgetThatGoesReturnsZero) {
    auto widget = std::make_unique<KRecordingWidget>();
    const HWND hwnd = widget->GetHwnd();
    std::atomic<bool> finished{false};
    // Starts at -1 so that the final 0 must come from SendMessage.
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] {
        result = SendMessage(hwnd, kTestMessage, 5, 0);
        finished = true;
    });
    // The send is either queued or refused; removing the widget releases it either way.
    widget.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, kGenerousWaitMs));
    worker.join();
    // No events are processed between starting the worker and destroying the widget, so OnMessage
    // never runs and its answer of 10 cannot appear.
    EXPECT_EQ(result.load(), 0);
}

} // namespace
