// The shipped program's breach handling: a recovered check reaches the log at
// the error level, and the caller's recovery runs.

#include "foundation/check_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "platform/core/check.h"

namespace {

struct SLogged {
    int level;
    std::u16string text;
};

class SRecorder {
public:
    SRecorder() : delegator(this, &SRecorder::OnLogEvent) {
    }
    bool OnLogEvent(const LOG_EVENT& event) {
        // The text is copied because the event hands out only a view, and the assertions read it
        // after the log call has ended.
        events.push_back({event.level, std::u16string(event.text.View())});
        return true;
    }

    KDelegator<SRecorder, LOG_EVENT> delegator;
    std::vector<SLogged> events;
};

bool CheckPositive(int value) {
    return TW_CHECK_OR_RECOVER(value > 0, "value is positive");
}

TEST(CheckLog, RecoveredBreachIsLoggedAsError) {
    if (std::getenv("TW_STRICT_CHECKS") != nullptr) {
        GTEST_SKIP() << "TW_STRICT_CHECKS is set: every breach stops";
    }
    SRecorder recorder;
    KLog::AddListener(&recorder.delegator);
    RecoverChecksIntoLog();
    const bool held = CheckPositive(0);
    // Mode and sink are set through free functions and would outlive this test, so both are put to
    // stopping with no sink before the assertions run. The listener goes too, since it points at
    // the local recorder.
    SetCheckBreachMode(ECheckBreachMode::Stop);
    SetCheckBreachSink(nullptr);
    KLog::RemoveListener(&recorder.delegator);

    EXPECT_FALSE(held);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].level, kLogError);
    // Searched for rather than compared whole, so the log line may carry other text around the
    // message.
    EXPECT_NE(recorder.events[0].text.find(u"check failed: value > 0: value is positive"), std::u16string::npos);
}

} // namespace
