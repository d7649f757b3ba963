/*
 * Pins down an event that stays set: one Set lets every wait through until Reset, and a timed wait
 * on a clear event returns false. The first test does this on one thread, the second releases two
 * waiting threads with a single Set.
 */
#include "platform/core/manual_reset_event.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/win_types.h"

namespace {

TEST(ManualResetEventTest, StaysSetUntilReset) {
    CManualResetEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // Every wait passes while the event is set, not only the first.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(INFINITE));
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(1));
    EXPECT_TRUE(CManualResetEvent(/*initially_set=*/true).Wait(0));
}

TEST(ManualResetEventTest, ReleasesEveryWaiterOfAnotherThread) {
    CManualResetEvent start;
    CManualResetEvent done;
    bool first_released = false;
    bool second_released = false;
    std::thread first([&] { first_released = start.Wait(INFINITE); });
    std::thread second([&] {
        second_released = start.Wait(INFINITE);
        done.Set();
    });
    start.Set();
    EXPECT_TRUE(done.Wait(INFINITE));
    // Only the second thread sets done, so both joins must come before the plain bool flags are
    // read.
    first.join();
    second.join();
    EXPECT_TRUE(first_released);
    EXPECT_TRUE(second_released);
}

} // namespace
