// The window-thread check: it stops on the marked thread only, names the
// entry it guards, and checks nothing while no thread is marked.

#include "platform/core/window_thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/check.h"

namespace {

// Global because the sink receives only the text and has no way to be handed a place to store it.
std::vector<std::string> g_window_breaches;

void RecordWindowBreach(const char* text) {
    g_window_breaches.emplace_back(text);
}

// The calling thread marked for the scope.
class KWindowThreadScope {
public:
    KWindowThreadScope() {
        MarkWindowThread();
    }
    // Clears the mark without restoring an earlier one, so these scopes must not be nested.
    ~KWindowThreadScope() {
        ClearWindowThreadMark();
    }
    KWindowThreadScope(const KWindowThreadScope&) = delete;
    KWindowThreadScope& operator=(const KWindowThreadScope&) = delete;
};

TEST(WindowThreadDeathTest, EnteringFromTheMarkedThreadStopsNamingTheEntry) {
    // The threadsafe style runs the death test in a freshly started process, which is safer once
    // threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KWindowThreadScope marked;
    EXPECT_DEATH(CheckNotWindowThread("the ODBC driver"), "check failed: .*the window thread entered the ODBC driver");
}

TEST(WindowThread, OtherThreadsAndAnUnmarkedProcessPass) {
    EXPECT_FALSE(IsOnWindowThread());
    CheckNotWindowThread("the ODBC driver"); // nothing marked: no check
    const KWindowThreadScope marked;
    EXPECT_TRUE(IsOnWindowThread());
    // Starts as true so that the final false can only come from the worker.
    bool worker_on_window_thread = true;
    std::thread worker([&worker_on_window_thread] {
        worker_on_window_thread = IsOnWindowThread();
        CheckNotWindowThread("the ODBC driver");
    });
    worker.join();
    EXPECT_FALSE(worker_on_window_thread);
}

TEST(WindowThread, RecoveringModeReportsAndLetsTheCallGoOn) {
    // With the variable set the breach would stop the process, so the test is skipped before it
    // changes anything.
    if (GetCheckBreachMode() == ECheckBreachMode::Stop && std::getenv("TW_STRICT_CHECKS") != nullptr) {
        GTEST_SKIP() << "TW_STRICT_CHECKS=1 keeps every breach stopping";
    }
    const KWindowThreadScope marked;
    // Drops records left by an earlier run in the same process.
    g_window_breaches.clear();
    const CheckBreachSink previous = SetCheckBreachSink(RecordWindowBreach);
    SetCheckBreachMode(ECheckBreachMode::Recover);
    CheckNotWindowThread("the live object cache");
    // Mode and sink are put back before the assertion, because a failing ASSERT returns at once
    // and would leave later tests in recovering mode.
    SetCheckBreachMode(ECheckBreachMode::Stop);
    SetCheckBreachSink(previous);
    ASSERT_EQ(g_window_breaches.size(), 1u);
    EXPECT_NE(g_window_breaches[0].find("the window thread entered the live object cache"), std::string::npos)
        << g_window_breaches[0];
}

} // namespace
