#include "dbaccess/gui/qt_sync_request_wait.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/settings.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

// The wait is installed by the application; here it only has to be a usable
// ISyncRequestWait.
TEST(QtSyncRequestWait, IsASyncRequestWait) {
    KQtSyncRequestWait wait;
    ISyncRequestWait* as_interface = &wait;
    EXPECT_NE(as_interface, nullptr);
}

// A connect whose worker never finishes is waited for only up to the login
// timeout and its grace, and left undone for its sender to give up; any
// other request is waited for until it is done.
TEST(QtSyncRequestWait, ConnectWaitEndsAtTheLoginTimeoutOtherRequestsWaitUntilDone) {
    STempFolder folder("tw_sync_wait_");
    SSettingsSandbox sandbox(folder.Root());
    constexpr int kShortTimeoutSeconds = 1;
    WriteSetting(kServersLoginTimeout, kShortTimeoutSeconds);
    KQtSyncRequestWait wait;
    KCompletionCounter counter;
    const KRequestCompletion first(counter, 1);
    wait.WaitForRequest(first, DBREQ_CONNECT);
    EXPECT_FALSE(first.IsDone());

    std::thread worker([&counter] { counter.Complete(); });
    wait.WaitForRequest(first, DBREQ_EXECUTE);
    EXPECT_TRUE(first.IsDone());
    worker.join();
}

} // namespace
