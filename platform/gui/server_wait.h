#pragma once
// Waiting on the window thread for a server the user may stop. A window that
// waits on a request (a list of objects, a database switch, a script of an
// object, a connect without a dialog of its own) shows that it waits: a busy
// cursor at once and, after a moment, the status text and a small window
// with Stop. Esc, that Stop and the Stop button of a window's toolbar end
// the wait: the request is asked to stop on the server, and one the server
// does not end within a short bound is given up.
//
// Meanwhile every other key, click, wheel turn and close request given to
// the windows that existed when the wait began is taken and dropped. A wait
// that left input to Qt's queue (a local loop excluding user input) replays
// it once the server answers: typed text lands in a script, a click on the
// close button quits seconds after it was made. Windows opened during the
// wait (a password prompt a worker asks for, the waiting window itself) take
// input as usual, so the wait never holds up a question it depends on.

#include <QString>

#include <functional>

struct SServerWait {
    // True once the request is over; cheap, called often on the window thread.
    std::function<bool()> is_done;
    // Blocks the calling (helper) thread for at most `timeout_ms` until the
    // request is over; true when it is.
    std::function<bool(int timeout_ms)> wait_done;
    // Asks the server to stop the request. Must return at once. Empty: a stop
    // gives the wait up at once (a connect has nothing to cancel).
    std::function<void()> cancel;
    // Above 0: the wait is given up by itself after this long (a connect's
    // login timeout and its grace).
    int bound_ms = 0;
    // The status text and the waiting window's text, and its button.
    QString waiting_text;
    QString stop_caption;
    // The texts once a stop was asked for and the server still holds the request.
    QString stopping_text;
    // A lookup the window makes for the user while they type (the
    // completion's): it shows nothing but the busy cursor and takes no key
    // away. What is typed meanwhile arrives, in order and with its
    // shortcuts, once the wait is over, which `bound_ms` keeps short: past
    // it the lookup is given up (kTimedOut) and the window goes on without
    // its answer.
    bool keeps_typing = false;
};

enum class EServerWaitEnd {
    kDone,    // the request is over (a stopped one ends as the server ended it)
    kStopped, // the user stopped it and the server did not end it in time: given up
    kTimedOut // the wait's own bound passed: given up
};

// How long the wait shows only its busy cursor before the status text and
// the waiting window appear; most requests are over well before.
inline constexpr int kServerWaitShowAfterMs = 500;
// How long a stopped request may take to end on the server before it is
// given up.
inline constexpr int kServerWaitStopGraceMs = 2000;

// How long a lookup made while the user types holds what they type.
inline constexpr int kTypingLookupBoundMs = 500;

// The window thread's next waits until the scope ends are lookups made while
// the user types (SServerWait::keeps_typing). Scopes nest.
class KTypingLookupScope {
public:
    KTypingLookupScope();
    ~KTypingLookupScope();
    KTypingLookupScope(const KTypingLookupScope&) = delete;
    KTypingLookupScope& operator=(const KTypingLookupScope&) = delete;
};
bool IsTypingLookup();

// Waits until the request is over, stopped or past its bound. Off the window
// thread (a worker's own wait, a run without windows) it blocks until the
// request is over or the bound passes, and takes no input.
EServerWaitEnd WaitForServer(const SServerWait& wait);

// A wait of WaitForServer is under way on the window thread: a window's Stop
// command shows enabled then and calls StopServerWait.
bool IsWaitingForServer();
// Stops the innermost wait as Esc does; false when none is under way.
bool StopServerWait();
