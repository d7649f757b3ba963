#pragma once
// The shipped program's handling of breached TW_CHECK_OR_RECOVER checks
// (platform/core/check.h): they go to the application log at the error level
// and to stderr, and the caller's recovery runs.

// Installs the log as the breach sink and switches to the recovering mode
// (TW_STRICT_CHECKS=1 still stops). Called once by the program's main, never
// by tests, which keep the stopping default.
void RecoverChecksIntoLog();
