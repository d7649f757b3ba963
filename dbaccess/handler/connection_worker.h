#pragma once
// Private to the connection handler: the worker thread of one connection. It
// sleeps on the core's wake event, runs the request the window thread handed
// over through the connection's command and dialect, publishes the results,
// and tells the owner window. It touches nothing but the core it was started
// with, which it co-owns until it ends.

#include <memory>

struct SConnectionCore;

class KConnectionWorker {
public:
    // The thread's entry. Returns when the core's stop mark is set; the
    // command is then disconnected for good and the core's `exited` event set.
    static void ThreadProc(std::shared_ptr<SConnectionCore> core);

private:
    explicit KConnectionWorker(SConnectionCore& core) : m_core(core) {
    }

    void Run();
    // Runs one request; a DBException, KException or other exception ends it
    // as failed with the reason among the command's messages.
    void RunRequest(int code);
    void Dispatch(int code);
    bool IsPlainSuccess() const;
    // Runs the next statement queued behind a script statement that ended
    // as a plain success; false (nothing run) otherwise.
    bool RunQueuedStatement();
    // `code` is the request that ends.
    void CompleteRequest(int code);
    // Has the dialect read the session's settings back after a request that
    // ran a statement (CSQLScriptor::FollowSession).
    void FollowSession(int code);
    // Asks the dialect for the session's current database after a request
    // that may have moved it and publishes the answer in the core.
    void PublishCurrentDatabase(int code);

    void Connect();
    void ExecuteScripted();
    void Execute();
    void NextResult();
    void BuildScript();
    void ServerInfo();
    void FetchBlock();
    // More pending = the command's MoreResults; when none is left the
    // statement is closed.
    void MoreResultsTail();
    int RowLimit() const;
    void SetResult(bool result);

    SConnectionCore& m_core;
};
