#pragma once
// Message targets: how Qt-free code "posts a message to a window".
//
// An HWND is a small reference-counted handle to a message target. Code on any
// thread may PostMessage to it (queued, delivered later on the target's own
// thread through IMessageTarget::OnMessage) or SendMessage (the result of
// OnMessage; from another thread the caller blocks until the target's thread
// has handled it). A target detaches its handle before it is destroyed; from
// then on every copy of the handle is dead: posts are refused and dropped,
// sends return 0, IsWindow is false. So a worker that outlives its window
// never touches freed memory.
//
// A target decides how a message reaches its thread (QueueMessage): the GUI
// posts an event to its widget; KMessageQueueTarget, below, keeps a
// thread-safe queue that its owner drains. Either way every queued message is
// eventually delivered or dropped, and dropping a sent message releases its
// sender with the result 0.
//
// Rules: a target is detached (and destroyed) on its own thread; OnMessage may
// post or send to any handle, including its own. Two threads that send to
// each other at the same moment deadlock, as nothing here runs sent messages
// while a sender waits; the program only sends across threads from workers to
// windows.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/tw_types.h"
#include "platform/core/win_types.h"

struct SSendState;

// The reply channel of a sent message. Move-only; completing it releases the
// sender. A reply destroyed without Complete releases the sender with 0, so
// a message that is dropped never leaves its sender waiting.
class KSendReply {
public:
    KSendReply() = default;
    explicit KSendReply(std::shared_ptr<SSendState> state) : m_state(std::move(state)) {
    }
    KSendReply(KSendReply&& other) noexcept = default;
    KSendReply& operator=(KSendReply&& other) noexcept;
    KSendReply(const KSendReply&) = delete;
    KSendReply& operator=(const KSendReply&) = delete;
    ~KSendReply();

    // False for a posted message.
    bool IsPending() const {
        return m_state != nullptr;
    }
    // Hands the result to the sender; later calls do nothing.
    void Complete(LRESULT result);

private:
    std::shared_ptr<SSendState> m_state;
};

// A message on its way to a target's thread.
struct SMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    KSendReply reply; // pending for SendMessage, empty for PostMessage
};

class IMessageTarget {
public:
    // Runs on the target's thread for every message posted or sent to it; the
    // result goes back to a sender.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Hands a message to the target's thread. Called from any thread while
    // the handle's lock is held: it must return at once and must not touch
    // any handle. False when the message could not be queued (it is dropped).
    virtual bool QueueMessage(SMessage message) = 0;
    // The thread that runs OnMessage. A send from that thread calls OnMessage
    // directly.
    virtual std::thread::id GetTargetThread() const = 0;

protected:
    ~IMessageTarget() = default;
};

// Runs a queued message on the calling (target's) thread: OnMessage, then
// the reply is completed with its result. An exception from OnMessage
// releases a sender with 0 and passes on.
void DeliverMessage(IMessageTarget& target, SMessage& message);

struct SMessageTargetLink;

// The reference-counted handle. Copies refer to the same target; a
// default-constructed or null handle refers to none.
class HWND {
public:
    HWND() noexcept = default;
    HWND(std::nullptr_t) noexcept {
    }

    explicit operator bool() const noexcept {
        return m_link != nullptr;
    }
    // An integer that identifies the target while any handle to it lives, for
    // messages that carry a window in wParam or lParam; 0 for a null handle.
    UINT_PTR GetId() const noexcept {
        return reinterpret_cast<UINT_PTR>(m_link.get());
    }

    friend bool operator==(const HWND& a, const HWND& b) noexcept {
        return a.m_link == b.m_link;
    }
    friend bool operator==(const HWND& a, std::nullptr_t) noexcept {
        return a.m_link == nullptr;
    }

private:
    friend class KMessageTargetHandle;
    friend bool PostMessage(const HWND&, UINT, WPARAM, LPARAM);
    friend LRESULT SendMessage(const HWND&, UINT, WPARAM, LPARAM);
    friend bool IsWindow(const HWND&);

    explicit HWND(std::shared_ptr<SMessageTargetLink> link) noexcept : m_link(std::move(link)) {
    }

    std::shared_ptr<SMessageTargetLink> m_link;
};

// Queues the message for the target's thread. False, and the message is
// dropped, for a null or detached handle or when the target refuses it.
bool PostMessage(const HWND& hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// OnMessage's result. From the target's thread OnMessage runs at once; from
// another thread the caller blocks until the target's thread has run it, or
// has dropped it (0). 0 for a null or detached handle.
LRESULT SendMessage(const HWND& hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// True while the handle refers to an attached target.
bool IsWindow(const HWND& hwnd);

// What a target owns to be reachable: it makes the handle and detaches it.
// Destroying it detaches; a target whose QueueMessage uses anything besides
// the handle (a widget posting an event to itself) calls Detach first thing
// in its destructor, before its other parts go. Detaching waits for a post
// that is inside the target's QueueMessage at that moment, and never for
// anything else.
class KMessageTargetHandle {
public:
    explicit KMessageTargetHandle(IMessageTarget& target);
    ~KMessageTargetHandle();
    KMessageTargetHandle(const KMessageTargetHandle&) = delete;
    KMessageTargetHandle& operator=(const KMessageTargetHandle&) = delete;

    const HWND& Get() const {
        return m_hwnd;
    }
    // From now on the handle refers to no target. Safe to call twice.
    void Detach();

private:
    HWND m_hwnd;
};

// A message as KMessageQueueTarget's OnMessage records it.
struct SMessageRecord {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A target with a thread-safe queue, for code without a GUI (tests, headless
// runs). Its thread is the one that constructed it (SetTargetThread changes
// it); that thread drains the queue with the Dispatch functions, which run
// OnMessage for each message in arrival order. OnMessage records the message
// and, when a handler is set, returns the handler's result (else 0).
class KMessageQueueTarget : public IMessageTarget {
public:
    using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

    KMessageQueueTarget();
    // Detaches, then drops what is still queued (releasing waiting senders with 0).
    virtual ~KMessageQueueTarget();
    KMessageQueueTarget(const KMessageQueueTarget&) = delete;
    KMessageQueueTarget& operator=(const KMessageQueueTarget&) = delete;

    const HWND& GetHwnd() const {
        return m_handle.Get();
    }
    // Detaches the handle: later posts are dropped. What is already queued
    // stays and can still be dispatched.
    void Detach();
    // Sets the handler OnMessage calls (on the target's thread).
    void SetHandler(Handler handler);
    void SetTargetThread(std::thread::id thread);

    // Runs every message queued now; returns how many ran.
    int DispatchPending();
    // Waits until a message is queued (at most `timeout_ms`, INFINITE for no
    // limit) and runs it. False when none came in time.
    bool DispatchOne(DWORD timeout_ms);
    // Runs messages as they come until one with the given number has run.
    // False when the time ran out first.
    bool DispatchUntil(UINT message, DWORD timeout_ms);
    // Messages queued and not yet run.
    int GetQueuedCount() const;
    // Every message run so far, oldest first.
    std::vector<SMessageRecord> GetReceived() const;
    void ClearReceived();

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool QueueMessage(SMessage message) override;
    std::thread::id GetTargetThread() const override;

private:
    bool TakeOne(DWORD timeout_ms, SMessage& message);
    void RunOne(SMessage& message);

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<SMessage> m_queue;
    std::vector<SMessageRecord> m_received;
    Handler m_handler;
    std::thread::id m_thread;
    KMessageTargetHandle m_handle; // last: detached first when the target goes
};
