#include "platform/gui/local_event_wait.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <thread>

#include "platform/gui/race_detector_hand_over.h"
#include "platform/gui/window_thread.h"

namespace {

constexpr int kUserWaitCheckMs = 20;

} // namespace

void WaitInLocalEventLoop(const std::function<bool()>& is_done, const std::function<void()>& block_until_done) {
    if (is_done()) {
        return;
    }
    if (!IsWindowThread()) {
        block_until_done();
        return;
    }
    QEventLoop loop;
    std::thread waker([&] {
        block_until_done();
        // What the wait ended on is the window thread's to read once its
        // loop quits; the quit reaches it through Qt's queue.
        MarkHandOver(&loop);
        // Queued: the loop may not have started yet, and a queued quit runs
        // only once it has. Qt makes the call's event here, and an
        // application-wide event filter reads it before the quit runs.
        PostHoldingHandOverLock([&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    });
    // Another local loop nested inside this one (a dialog run by a queued
    // call) could swallow the quit, so check again after every return.
    while (!is_done()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        TakeHandOver(&loop);
    }
    waker.join();
}

void WaitTakingUserInput(const std::function<bool()>& should_end) {
    if (should_end()) {
        return;
    }
    if (!IsWindowThread()) {
        while (!should_end()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kUserWaitCheckMs));
        }
        return;
    }
    QEventLoop loop;
    QTimer check;
    check.setInterval(kUserWaitCheckMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop, &should_end] {
        if (should_end()) {
            loop.quit();
        }
    });
    check.start();
    // A loop nested inside this one may swallow the quit: check after every return.
    while (!should_end()) {
        loop.exec();
    }
}
