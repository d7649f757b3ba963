// A child program for the report filter's test: each case makes one race
// between two threads, one side or both inside Qt. Built twice, with the
// report filter linked and without it, so the test sees that the race is
// there and what the filter does with it.

#include <QByteArray>
#include <QSemaphore>

#include <cstdio>
#include <cstring>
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
    std::fprintf(stderr, "race_probe: unknown case '%s'\n", argv[argc > 1 ? 1 : 0]);
    return 2;
}
