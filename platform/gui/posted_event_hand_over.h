#pragma once
// An application-wide event filter sees an event posted from another thread
// before its receiver does. Called first in such a filter, this takes the
// poster's hand-over, so that the thread sanitizer orders what the poster
// wrote (the event among it) before the filter reads the event. Outside a
// thread-sanitizer build it only takes and drops an uncontended lock, the one
// cross-thread posts of queued calls hold.

class QEvent;

void TakePostedEventHandOver(const QEvent* event);
