#pragma once
// The window thread: the one thread that runs the program's windows. It must
// never wait inside a database client library: a client that keeps a lock
// across calls (some do after an error) would freeze every window for good,
// and a server that stops answering would freeze them for as long as it
// stays silent. Whatever a window needs from a server a connection's worker
// asks and publishes; the window only reads what was published.
//
// The application marks its window thread once at start-up, where it
// installs its services, and clears the mark as it ends. The client-library
// entry points and the live object caches check that they are not on it.
// Without a mark (tests without the application, tools) nothing is checked.

// Marks the calling thread as the window thread (replacing any mark).
void MarkWindowThread();
// Removes the mark; no thread is the window thread afterwards.
void ClearWindowThreadMark();
// True on the marked thread; false on every other and when none is marked.
bool IsOnWindowThread();

// A breach of the rule above, named by `entry` ("the ODBC driver", "the live
// object cache"): stops in the stopping mode of check.h (tests, CI), and in
// the recovering mode reports through the breach sink and returns, so the
// call goes on as it would have. Nothing happens off the window thread.
void CheckNotWindowThread(const char* entry);
