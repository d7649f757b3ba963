#pragma once
// Waiting on the window thread without freezing it: a local event loop that
// keeps running queued calls, posted messages, timers and painting but takes
// no user input (QEventLoop::ExcludeUserInputEvents), so a click cannot start
// a second request while the first is being waited for.

#include <functional>

// Returns once `is_done` is true. `block_until_done` is run on a helper
// thread and must return only once `is_done` has become true; it is what
// wakes the loop, so nothing polls. On a thread other than the window thread,
// or without an application, `block_until_done` simply runs on the calling
// thread.
void WaitInLocalEventLoop(const std::function<bool()>& is_done, const std::function<void()>& block_until_done);
