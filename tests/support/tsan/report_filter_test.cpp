// The thread sanitizer's report filter (tests/support/tsan_report_filter.cpp)
// with the suppression file every test run gets: a race where one side is our
// code is printed, also when Qt makes the other access, and so is one between
// two of our threads that both go through Qt's container code; Qt's own
// hand-over to a thread of its own, through an order the detector cannot see,
// is not, also when the earlier access's stack is lost. Each case runs in a
// child, once with the filter linked and once without, so a case whose race
// went missing fails rather than passing for the wrong reason.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr const char* kRaceMark = "WARNING: ThreadSanitizer: data race";

// Runs a probe's case with the test runs' suppression file, and returns
// everything it printed.
std::string RunProbe(const std::string& probe, const std::string& which) {
    const std::string command =
        "TSAN_OPTIONS='suppressions=" TW_TSAN_SUPPRESSIONS "' '" + probe + "' " + which + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return {};
    }
    std::string output;
    char chunk[4096];
    while (size_t read = fread(chunk, 1, sizeof chunk, pipe)) {
        output.append(chunk, read);
    }
    pclose(pipe);
    return output;
}

int CountRaces(const std::string& output) {
    int races = 0;
    for (size_t at = output.find(kRaceMark); at != std::string::npos; at = output.find(kRaceMark, at + 1)) {
        ++races;
    }
    return races;
}

constexpr const char* kLostStackMark = "[failed to restore the stack]";

struct SProbeCase {
    const char* which;
    // Every race the detector makes of the case, or none of them.
    bool printed_with_filter;
    // The race's earlier access has lost its stack, so the filter cannot
    // tell who made it.
    bool stack_lost;
};

// The probe built at one optimisation level, with the filter and without.
struct SProbeLevel {
    const char* name;
    const char* filtered;
    const char* unfiltered;
};

TEST(TsanReportFilter, PrintsRacesOfOurCodeAndDropsThoseQtHasWithItself) {
    const SProbeCase kCases[] = {
        {"our_write_against_qt_copy", /*printed_with_filter=*/true, /*stack_lost=*/false},
        {"our_threads_write_one_qt_container", /*printed_with_filter=*/true, /*stack_lost=*/false},
        {"qt_pool_hand_over", /*printed_with_filter=*/false, /*stack_lost=*/false},
        {"qt_deferred_delete_on_its_thread", /*printed_with_filter=*/false, /*stack_lost=*/false},
        {"qt_pool_hand_over_with_lost_stack", /*printed_with_filter=*/false, /*stack_lost=*/true},
        {"our_block_with_lost_stack_against_qt_copy", /*printed_with_filter=*/true, /*stack_lost=*/true},
    };
    // What the detector keeps of a stack depends on the optimiser: folded
    // into one function, our code leaves no frame of its own.
    const SProbeLevel kLevels[] = {
        {"unoptimised", TW_RACE_PROBE_O0, TW_RACE_PROBE_UNFILTERED_O0},
        {"optimised", TW_RACE_PROBE_O2, TW_RACE_PROBE_UNFILTERED_O2},
    };
    for (const SProbeLevel& level : kLevels) {
        SCOPED_TRACE(level.name);
        for (const auto& probe_case : kCases) {
            SCOPED_TRACE(probe_case.which);
            const std::string unfiltered = RunProbe(level.unfiltered, probe_case.which);
            const int races = CountRaces(unfiltered);
            ASSERT_GE(races, 1) << unfiltered;
            ASSERT_EQ(unfiltered.find(kLostStackMark) != std::string::npos, probe_case.stack_lost) << unfiltered;
            const std::string filtered = RunProbe(level.filtered, probe_case.which);
            EXPECT_EQ(CountRaces(filtered), probe_case.printed_with_filter ? races : 0) << filtered;
        }
    }
}

} // namespace
