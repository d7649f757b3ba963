/*
 * Carries out a breached check: it either prints the text to stderr and aborts, or hands the text
 * to a replaceable sink and returns false so the caller's fallback runs. The mode and the sink are
 * process-wide atomics, so they can be changed while other threads run checks. The environment is
 * consulted before the stored mode.
 */
#include "platform/core/check.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kStrictVariable = "TW_STRICT_CHECKS";

std::atomic<ECheckBreachMode> g_mode{ECheckBreachMode::Stop};
std::atomic<CheckBreachSink> g_sink{nullptr};

void WriteToStderr(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

std::string BreachText(const char* condition, const char* message, const char* file, int line) {
    return std::string(file) + ":" + std::to_string(line) + ": check failed: " + condition + ": " + message;
}

bool StrictFromEnvironment() {
    const char* value = std::getenv(kStrictVariable);
    // The value must be exactly "1"; "true" or "01" leaves the stored mode in force.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace

void SetCheckBreachMode(ECheckBreachMode mode) {
    g_mode.store(mode);
}

ECheckBreachMode GetCheckBreachMode() {
    // Read at every call: breaches are rare, and a test may set the variable.
    return StrictFromEnvironment() ? ECheckBreachMode::Stop : g_mode.load();
}

CheckBreachSink SetCheckBreachSink(CheckBreachSink sink) {
    return g_sink.exchange(sink);
}

void CheckFailed(const char* condition, const char* message, const char* file, int line) {
    // No allocation on the way out: the breach may be a broken heap.
    std::fprintf(stderr, "%s:%d: check failed: %s: %s\n", file, line, condition, message);
    std::fflush(stderr);
    std::abort();
}

bool CheckBreached(const char* condition, const char* message, const char* file, int line) {
    if (GetCheckBreachMode() == ECheckBreachMode::Stop) {
        CheckFailed(condition, message, file, line);
    }
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the sink. The text lives until the call returns; a sink that keeps it must copy it.
    const CheckBreachSink sink = g_sink.load();
    (sink != nullptr ? sink : WriteToStderr)(BreachText(condition, message, file, line).c_str());
    return false;
}
