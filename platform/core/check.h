#pragma once
// Checks of the program's own invariants, on in every build (NDEBUG or not).
//
//   TW_CHECK(cond, "message");
//     For an invariant whose breach would corrupt data (a write outside a
//     buffer, a broken chain): on breach it writes the message with the
//     condition, file and line to stderr and aborts.
//
//   if (!TW_CHECK_OR_RECOVER(cond, "message")) return fallback;
//     For a condition that "cannot happen" but has a safe way on (a default
//     value, an empty answer) and would lose the user's work if it stopped
//     the program. It evaluates to `cond`. On breach, in the stopping mode it
//     stops like TW_CHECK; in the recovering mode it hands the same text to
//     the breach sink (foundation installs one that writes to the program's
//     log at the error level) and evaluates to false so the caller's
//     recovery runs.
//
// The stopping mode is the default, so every test binary, fuzz target and
// tool stops at the first breach without setting anything up. The shipped
// program's main switches to the recovering mode (SetCheckBreachMode), and
// the environment variable TW_STRICT_CHECKS=1 overrides that switch, so a CI
// run of the real program still stops.

// What a breached TW_CHECK_OR_RECOVER does.
enum class ECheckBreachMode {
    Stop,    // write to stderr and abort, as TW_CHECK does
    Recover, // report to the breach sink and let the caller recover
};

// Receives the full text of a recovered breach ("file:line: check failed:
// condition: message"). Called on the breaching thread; it must not run a
// check that may fail itself.
using CheckBreachSink = void (*)(const char* text);

// Both may be called from any thread at any time.
void SetCheckBreachMode(ECheckBreachMode mode);
// The mode in force: Stop whenever TW_STRICT_CHECKS=1 is in the environment.
ECheckBreachMode GetCheckBreachMode();
// Installs the sink of recovered breaches and returns the previous one; null
// restores the default, which writes to stderr.
CheckBreachSink SetCheckBreachSink(CheckBreachSink sink);

// The macros' out-of-line halves; called only on breach.
[[noreturn]] void CheckFailed(const char* condition, const char* message, const char* file, int line);
// Aborts in the stopping mode; otherwise reports and returns false.
bool CheckBreached(const char* condition, const char* message, const char* file, int line);

#define TW_CHECK(cond, message)                                                                                        \
    do {                                                                                                               \
        if (!static_cast<bool>(cond)) [[unlikely]]                                                                     \
            ::CheckFailed(#cond, message, __FILE__, __LINE__);                                                         \
    } while (false)

#define TW_CHECK_OR_RECOVER(cond, message)                                                                             \
    (static_cast<bool>(cond) || ::CheckBreached(#cond, message, __FILE__, __LINE__))
