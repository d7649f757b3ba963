#include "dbaccess/gui/qt_sync_request_wait.h"

#include <gtest/gtest.h>

namespace {

// The wait is installed by the application; here it only has to be a usable
// ISyncRequestWait.
TEST(QtSyncRequestWait, IsASyncRequestWait) {
    KQtSyncRequestWait wait;
    ISyncRequestWait* as_interface = &wait;
    EXPECT_NE(as_interface, nullptr);
}

} // namespace
