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

// Waits in a local event loop that does take user input, for a wait the user
// may end (the Cancel of a connect): returns once `should_end` is true, which
// is checked every few milliseconds, as what ends the wait may be a click.
// The caller keeps its window from starting anything else meanwhile (a modal
// dialog with all but its Cancel disabled). Off the window thread it checks
// in a plain loop.
void WaitTakingUserInput(const std::function<bool()>& should_end);
