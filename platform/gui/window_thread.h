#pragma once
// Running a piece of work on the window thread (the thread of the
// QCoreApplication) from any thread, waiting for it: the "blocking queued
// call" behind prompts and message boxes asked from workers.

#include <functional>

// Runs `work` on the window thread and returns once it has run: at once on
// the window thread, else queued there while the caller blocks. False, with
// `work` not run, when there is no application or the window thread dropped
// the call (the application is going). The window thread must keep running
// its event loop meanwhile (a sync-request wait does), or the caller waits
// for ever.
bool RunOnWindowThread(const std::function<void()>& work);

// True on the window thread; false on any other and when there is no application.
bool IsWindowThread();
