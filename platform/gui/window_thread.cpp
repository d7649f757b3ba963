#include "platform/gui/window_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/gui/race_detector_hand_over.h"

namespace {

// The caller's side of one queued call. The call signals it when the work has
// run; the last copy of the queued functor going signals it too, so a call
// Qt deletes unrun (the application going) never leaves its caller waiting.
// Our own mutex rather than Qt's blocking connection, so the hand-over of
// the results is one that race checkers see.
class KCallDone {
public:
    void Signal(bool ran) {
        std::lock_guard lock(m_mutex);
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_ran = ran;
        m_changed.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_finished; });
        return m_ran;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    bool m_ran = false;
};

struct SCallGuard {
    explicit SCallGuard(std::shared_ptr<KCallDone> call_done) : done(std::move(call_done)) {
    }
    SCallGuard(const SCallGuard&) = delete;
    SCallGuard& operator=(const SCallGuard&) = delete;
    ~SCallGuard() {
        done->Signal(/*ran=*/false);
    }

    std::shared_ptr<KCallDone> done;
};

std::mutex& PostMutex() {
    static std::mutex post_mutex;
    return post_mutex;
}

} // namespace

void PostHoldingHandOverLock(const std::function<void()>& post) {
    std::lock_guard post_lock(PostMutex());
    post();
}

void TakeLockedHandOver() {
    std::lock_guard posted(PostMutex());
}

bool IsWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool RunOnWindowThread(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    auto done = std::make_shared<KCallDone>();
    auto guard = std::make_shared<SCallGuard>(done);
    // The queued functor, captures and all, is made inside invokeMethod and
    // read on the window thread once Qt's queue hands it over, in an order
    // race checkers do not see.
    PostHoldingHandOverLock([app, &work, &guard] {
        QMetaObject::invokeMethod(
            app,
            [&work, guard] {
                TakeLockedHandOver();
                work();
                guard->done->Signal(/*ran=*/true);
            },
            Qt::QueuedConnection);
    });
    guard.reset();
    return done->Wait();
}
