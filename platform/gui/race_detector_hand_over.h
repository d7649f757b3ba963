#pragma once
// Private to platform/gui: hand-overs between threads that go through Qt,
// told to the thread sanitizer. Qt is not built for the detector, so the
// order its event queue gives (a post on one thread before its delivery on
// another, under Qt's own locks) is invisible to it, and everything the
// sender wrote before the post would read as a race on the receiving side.
// The sender calls MarkHandOver on a token before it posts, the receiver
// TakeHandOver on the same token once it has it. Outside a thread-sanitizer
// build both compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define TW_RACE_DETECTOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TW_RACE_DETECTOR 1
#endif
#endif

#include <functional>

#ifdef TW_RACE_DETECTOR
#include <sanitizer/tsan_interface.h>
#endif

inline void MarkHandOver([[maybe_unused]] const void* token) {
#ifdef TW_RACE_DETECTOR
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void TakeHandOver([[maybe_unused]] const void* token) {
#ifdef TW_RACE_DETECTOR
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// A post whose event Qt makes itself (invokeMethod's call event and the
// functor it carries) has no token the sender could mark before the event
// exists. Such a post runs inside PostHoldingHandOverLock, and whatever reads
// the event on the window thread first (the functor, an application-wide
// event filter) calls TakeLockedHandOver: it cannot get the lock before the
// post, the event's making among it, is over. Unlike the tokens this is a
// plain lock, so every race checker sees it.
void PostHoldingHandOverLock(const std::function<void()>& post);
void TakeLockedHandOver();
