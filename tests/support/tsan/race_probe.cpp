// A child program for the report filter's test: each case makes a race
// between two threads, one side or both inside Qt. Built with the report
// filter linked and without it, so the test sees that the race is there and
// what the filter does with it, and each of those unoptimised and optimised
// (what the stacks hold differs).

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

constexpr int kBufferSize = 64;
char g_buffer[kBufferSize];

// The C library's memset, called through a pointer the compiler cannot see
// through: an optimised build writes a short buffer of a known size with
// stores of its own, which the detector does not see, and the race this
// probe makes would not be there to find.
void* (*volatile g_fill_bytes)(void*, int, std::size_t) = std::memset;

// Our thread writes a buffer while Qt copies it on another, nothing ordering
// the two: a race in our code, whichever side Qt's copy is on.
void OurWriteAgainstQtCopy() {
    std::thread writer([] { g_fill_bytes(g_buffer, 'x', sizeof g_buffer); });
    std::thread copier([] {
        const QByteArray copy(g_buffer, sizeof g_buffer);
        std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
    });
    writer.join();
    copier.join();
}

QByteArray g_shared;

// Two of our threads write one QByteArray through Qt's out-of-line container
// code, nothing ordering them (the second starts once the first has had time
// to write, which the detector rightly takes for no order): a race in our
// code, though on both sides the frame on top is Qt's.
void OurThreadsWriteOneQtContainer() {
    constexpr auto kFirstWriteTime = std::chrono::milliseconds(200);
    g_shared = QByteArray(kBufferSize, 'a');
    std::thread first([] { g_shared.fill('x'); });
    std::this_thread::sleep_for(kFirstWriteTime);
    std::thread second([] { g_shared.fill('y'); });
    first.join();
    second.join();
}

// The detector keeps a bounded history of each thread's operations, and
// the stack of an access that has left it is lost. About a million rounds of
// a mutex push an access out of the longest history there is; four times as
// many do so for sure. (Plain memory accesses take far longer to: the
// history holds them compactly.)
constexpr int kLockRoundsPastHistory = 1 << 22;

void ForgetEarlierAccesses() {
    std::mutex churn;
    for (int round = 0; round < kLockRoundsPastHistory; ++round) {
        const std::lock_guard lock(churn);
    }
}

QSemaphore g_pool_busy;

// Hands a function to a pool of one thread while that thread is busy: Qt
// makes the function's runnable on our thread and queues it under its own
// mutex, which the detector does not see, and the pooled thread, taking it
// from the queue without waiting (a wait would order the two through a
// condition the detector does see), runs it and deletes the runnable. Only
// Qt's code touches the runnable, and the pooled thread's side holds no frame
// of ours. With forget_handing set, our thread runs on long enough that the
// stack of the runnable's making is lost.
void HandToQtPool(bool forget_handing) {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.start([] { g_pool_busy.acquire(); });
    pool.start([] {});
    if (forget_handing) {
        ForgetEarlierAccesses();
    }
    g_pool_busy.release();
    pool.waitForDone();
}

// An object on a thread Qt runs (a QThread's event loop), deleted there
// through deleteLater: Qt makes the deferred delete's event on our thread and
// frees it on its own, ordered by its event queue. The object itself is
// allocated before the thread starts, which orders it for the detector.
void QtDeferredDeleteOnItsThread(char** argv) {
    constexpr unsigned long kDeleteTimeMs = 200;
    // Qt's event loops run only under an application object.
    int app_argc = 1;
    QCoreApplication app(app_argc, argv);
    QThread loop;
    auto* object = new QObject;
    loop.start();
    object->moveToThread(&loop);
    object->deleteLater();
    QThread::msleep(kDeleteTimeMs);
    loop.quit();
    loop.wait();
}

QSemaphore g_filled;

// Our thread writes a block of our own and goes on long enough that the
// write's stack is lost; Qt copies the block on another thread, the two
// ordered only by Qt's semaphore. Whether the write was ours is unknown, and
// the copy is made for our code: the race stays.
void OurBlockWithLostStackAgainstQtCopy() {
    const std::unique_ptr<char[]> block(new char[kBufferSize]);
    std::thread writer([&block] {
        g_fill_bytes(block.get(), 'x', kBufferSize);
        ForgetEarlierAccesses();
        g_filled.release();
    });
    g_filled.acquire();
    const QByteArray copy(block.get(), kBufferSize);
    std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
    writer.join();
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view which = argc > 1 ? argv[1] : "";
    if (which == "our_write_against_qt_copy") {
        OurWriteAgainstQtCopy();
        return 0;
    }
    if (which == "our_threads_write_one_qt_container") {
        OurThreadsWriteOneQtContainer();
        return 0;
    }
    if (which == "qt_pool_hand_over") {
        HandToQtPool(/*forget_handing=*/false);
        return 0;
    }
    if (which == "qt_pool_hand_over_with_lost_stack") {
        HandToQtPool(/*forget_handing=*/true);
        return 0;
    }
    if (which == "qt_deferred_delete_on_its_thread") {
        QtDeferredDeleteOnItsThread(argv);
        return 0;
    }
    if (which == "our_block_with_lost_stack_against_qt_copy") {
        OurBlockWithLostStackAgainstQtCopy();
        return 0;
    }
    std::fprintf(stderr, "race_probe: unknown case '%s'\n", argv[argc > 1 ? 1 : 0]);
    return 2;
}
