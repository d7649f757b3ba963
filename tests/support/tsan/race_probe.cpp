// A child program for the report filter's test: each case makes one race
// between two threads, one side or both inside Qt. Built twice, with the
// report filter linked and without it, so the test sees that the race is
// there and what the filter does with it.

#include <QByteArray>
#include <QSemaphore>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

constexpr int kBufferSize = 64;
char g_buffer[kBufferSize];

// Our thread writes a buffer while Qt copies it on another, nothing ordering
// the two: a race in our code, whichever side Qt's copy is on.
void OurWriteAgainstQtCopy() {
    std::thread writer([] { std::memset(g_buffer, 'x', sizeof g_buffer); });
    std::thread copier([] {
        const QByteArray copy(g_buffer, sizeof g_buffer);
        std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
    });
    writer.join();
    copier.join();
}

QByteArray g_text;
QSemaphore g_filled;

// Qt fills a block on one thread and hands it over with its own semaphore,
// which orders the two threads with a futex the detector does not see; Qt then
// writes the block on the other thread. Only Qt's code touches the block.
void QtHandOverWithinQt() {
    std::thread filler([] {
        g_text.append(QByteArrayView("a text long enough to have a block of its own"));
        g_filled.release();
    });
    g_filled.acquire();
    g_text.fill('z');
    filler.join();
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

QByteArray g_kept;

// As QtHandOverWithinQt, but the filling thread goes on long enough that the
// stack of Qt's fill is lost: the block is still known as a Qt container's
// by where it was allocated. Allocated before the thread starts, so the
// allocation, whose stack the detector keeps apart, is not the race.
void QtContainerWithLostStack() {
    g_kept = QByteArray(kBufferSize, 'a');
    std::thread filler([] {
        g_kept.fill('y');
        ForgetEarlierAccesses();
        g_filled.release();
    });
    g_filled.acquire();
    g_kept.fill('z');
    filler.join();
}

// Our thread writes a block of our own and goes on long enough that the
// write's stack is lost; Qt copies the block on another thread, the two
// ordered only by Qt's semaphore. Whether the write was ours is unknown, and
// the block is no container's: the race stays.
void OurBlockWithLostStackAgainstQtCopy() {
    const std::unique_ptr<char[]> block(new char[kBufferSize]);
    std::thread writer([&block] {
        std::memset(block.get(), 'x', kBufferSize);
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
    if (which == "qt_hand_over_within_qt") {
        QtHandOverWithinQt();
        return 0;
    }
    if (which == "qt_container_with_lost_stack") {
        QtContainerWithLostStack();
        return 0;
    }
    if (which == "our_block_with_lost_stack_against_qt_copy") {
        OurBlockWithLostStackAgainstQtCopy();
        return 0;
    }
    std::fprintf(stderr, "race_probe: unknown case '%s'\n", argv[argc > 1 ? 1 : 0]);
    return 2;
}
