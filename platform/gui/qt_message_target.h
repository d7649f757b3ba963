#pragma once
// Gives a QObject (usually a widget) an HWND. Messages posted or sent to the
// handle from any thread arrive on the object's thread as a KMessageEvent of
// type QEvent::User + the message number and are handed to OnMessage; the
// result of OnMessage goes back to a sender. Once the object is gone (or has
// detached) posts to every copy of the handle are refused, and messages still
// queued are dropped with the object's posted events, which releases their
// senders with 0.
//
// Use TMessageReceiver<QWidget> (or another QObject base) as the base class
// and override OnMessage. A class that derives from KQtMessageTarget itself
// forwards event() to HandleMessageEvent and calls DetachHwnd first thing in
// its destructor.
//
// The object lives on the thread that made it: the target's thread is fixed
// at construction, so the object must not be moved to another thread.

#include <QEvent>
#include <QObject>

#include <thread>

#include "platform/core/message_target.h"

// The event that carries a message to its object.
class KMessageEvent : public QEvent {
public:
    explicit KMessageEvent(SMessage message);

    // QEvent::User + message, or a type of its own for a number too large to
    // fit below QEvent::MaxUser.
    static QEvent::Type TypeFor(UINT message);

    SMessage& GetMessage() {
        return m_message;
    }

private:
    SMessage m_message;
};

class KQtMessageTarget {
public:
    explicit KQtMessageTarget(QObject& receiver);
    virtual ~KQtMessageTarget();
    KQtMessageTarget(const KQtMessageTarget&) = delete;
    KQtMessageTarget& operator=(const KQtMessageTarget&) = delete;

    // Runs on the object's thread for every message; the result goes back to a sender.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    const HWND& GetHwnd() const {
        return m_handle.Get();
    }
    // From now on posts to the handle are refused. Safe to call twice.
    void DetachHwnd() {
        m_handle.Detach();
    }
    // For the receiver's event(): true when `event` carried a message, which
    // has then been delivered to OnMessage.
    bool HandleMessageEvent(QEvent* event);

private:
    // What the handle calls from other threads. A member of its own, not
    // this class: workers then never make a virtual call on an object whose
    // destructors are running (they change its vtable before the handle is
    // detached).
    class KRelay final : public IMessageTarget {
    public:
        KRelay(KQtMessageTarget& owner, QObject& receiver);

        LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
        bool QueueMessage(SMessage message) override;
        std::thread::id GetTargetThread() const override {
            return m_thread;
        }

    private:
        KQtMessageTarget& m_owner;
        QObject& m_receiver;
        std::thread::id m_thread;
    };

    KRelay m_relay;
    KMessageTargetHandle m_handle; // last: detached first when the target goes
};

// A QObject class (TBase) that receives messages through its own HWND.
template <class TBase> class TMessageReceiver : public TBase, public KQtMessageTarget {
public:
    template <class... TArgs>
    explicit TMessageReceiver(TArgs&&... args)
        : TBase(std::forward<TArgs>(args)...), KQtMessageTarget(static_cast<QObject&>(*this)) {
    }
    ~TMessageReceiver() override {
        // Before the base goes: a worker's post must not reach a half-destroyed object.
        DetachHwnd();
    }

protected:
    bool event(QEvent* event) override {
        return HandleMessageEvent(event) || TBase::event(event);
    }
};
