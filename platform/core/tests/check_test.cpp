// The check macros: TW_CHECK always stops; TW_CHECK_OR_RECOVER stops in the
// default mode and under TW_STRICT_CHECKS=1, and otherwise reports through
// the sink and lets the caller recover.

#include "platform/core/check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_reported;

void Record(const char* text) {
    g_reported.emplace_back(text);
}

// Recovering mode with a recording sink and no TW_STRICT_CHECKS in the
// environment for the scope; the defaults come back after it.
class KRecoverScope {
public:
    KRecoverScope() {
        const char* strict = std::getenv("TW_STRICT_CHECKS");
        if (strict != nullptr) {
            m_strict = strict;
            m_had_strict = true;
            unsetenv("TW_STRICT_CHECKS");
        }
        g_reported.clear();
        m_previous_sink = SetCheckBreachSink(Record);
        SetCheckBreachMode(ECheckBreachMode::Recover);
    }
    ~KRecoverScope() {
        SetCheckBreachMode(ECheckBreachMode::Stop);
        SetCheckBreachSink(m_previous_sink);
        if (m_had_strict) {
            setenv("TW_STRICT_CHECKS", m_strict.c_str(), /*overwrite=*/1);
        }
    }
    KRecoverScope(const KRecoverScope&) = delete;
    KRecoverScope& operator=(const KRecoverScope&) = delete;

private:
    CheckBreachSink m_previous_sink = nullptr;
    std::string m_strict;
    bool m_had_strict = false;
};

// Returns the fallback the way a caller of the recovering check does.
int ValueOrFallback(int value) {
    if (!TW_CHECK_OR_RECOVER(value >= 0, "value is never negative")) {
        return -1;
    }
    return value;
}

TEST(Check, HoldingChecksPassAndEvaluateOnce) {
    int calls = 0;
    TW_CHECK(++calls == 1, "evaluated once");
    EXPECT_TRUE(TW_CHECK_OR_RECOVER(++calls == 2, "evaluated once"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ValueOrFallback(7), 7);
}

TEST(CheckDeathTest, BreachStopsWithMessageFileAndLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int value = 3;
    EXPECT_DEATH(TW_CHECK(value == 2, "value must be two"),
                 "check_test.cpp:[0-9]+: check failed: value == 2: value must be two");
    // The recovering form stops too in the default mode, which tests run in.
    EXPECT_DEATH(ValueOrFallback(-5), "check failed: value >= 0: value is never negative");
    // A TW_CHECK stops whatever the mode.
    const KRecoverScope recover;
    EXPECT_DEATH(TW_CHECK(value == 2, "value must be two"), "value must be two");
}

TEST(CheckDeathTest, StrictEnvironmentOverridesRecoveringMode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KRecoverScope recover;
    setenv("TW_STRICT_CHECKS", "1", /*overwrite=*/1);
    EXPECT_EQ(GetCheckBreachMode(), ECheckBreachMode::Stop);
    EXPECT_DEATH(ValueOrFallback(-5), "value is never negative");
    unsetenv("TW_STRICT_CHECKS");
}

TEST(Check, RecoveringModeReportsAndReturnsFalse) {
    const KRecoverScope recover;
    EXPECT_EQ(ValueOrFallback(-5), -1);
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_NE(g_reported[0].find("check_test.cpp:"), std::string::npos) << g_reported[0];
    EXPECT_NE(g_reported[0].find("check failed: value >= 0: value is never negative"), std::string::npos)
        << g_reported[0];
}

} // namespace
