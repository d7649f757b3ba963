#pragma once
// Typed event delegates: an event source (a grid, a tab bar, the logger) tells
// the objects that want its events without knowing their classes.
//
// KDelegate<E> is the source's side: a chain of subscribers, newest at the
// head. IDelegator<E> is one subscriber; KDelegator<Owner, E> is the usual one,
// a member of its owner that calls one member function of the owner.
//
// Fire delivers to the oldest subscriber first and the newest last, and
// returns the newest subscriber's result. It takes a snapshot of the chain
// first, so a long chain costs no stack, and a subscriber may unsubscribe
// itself or others, or destroy the source, from inside its handler: a
// subscriber removed during a Fire is not called afterwards by that Fire.
//
// A subscriber knows the source it is linked to and leaves it when destroyed;
// a source that is destroyed first unlinks its subscribers. Neither order of
// destruction leaves a dangling pointer. Chains are not locked: build and fire
// a chain on one thread, or under the owner's lock (the logger's chain). A
// subscriber of a locked chain must unsubscribe under that lock before it is
// destroyed, since the destructor's own unlinking takes no lock.

#include <cstddef>
#include <memory>

#include "platform/core/check.h"

template <typename E> class KDelegate;

template <typename E> class IDelegator {
public:
    IDelegator() = default;
    // A delegator lives inside its owner and points back at it, so a copy
    // would call the wrong object and share a chain link.
    IDelegator(const IDelegator&) = delete;
    IDelegator& operator=(const IDelegator&) = delete;
    virtual ~IDelegator() {
        if (m_source != nullptr) {
            m_source->Unsubscribe(this);
        }
    }

    virtual bool Invoke(const E& event) = 0;

    bool IsSubscribed() const {
        return m_source != nullptr;
    }

    // The next (older) subscriber of the chain; null at the end. Maintained by
    // the KDelegate the subscriber is linked to.
    IDelegator* next = nullptr;

private:
    friend class KDelegate<E>;
    KDelegate<E>* m_source = nullptr;
};

template <typename Owner, typename E> class KDelegator : public IDelegator<E> {
public:
    using Handler = bool (Owner::*)(const E& event);

    KDelegator() = default;
    KDelegator(Owner* owner, Handler handler) : m_owner(owner), m_handler(handler) {
    }

    void Bind(Owner* owner, Handler handler) {
        m_owner = owner;
        m_handler = handler;
    }
    Owner* GetOwner() const {
        return m_owner;
    }

    // False without calling anything while no owner (or no handler) is bound.
    bool Invoke(const E& event) override {
        if (m_owner == nullptr || m_handler == nullptr) {
            return false;
        }
        return (m_owner->*m_handler)(event);
    }

private:
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
};

template <typename E> class KDelegate {
public:
    KDelegate() = default;
    // Subscriptions belong to one source object; copying them would link one
    // subscriber into two chains.
    KDelegate(const KDelegate&) = delete;
    KDelegate& operator=(const KDelegate&) = delete;
    ~KDelegate() {
        for (FireFrame* frame = m_firing; frame != nullptr; frame = frame->outer) {
            frame->source_destroyed = true;
        }
        while (m_head != nullptr) {
            IDelegator<E>* subscriber = m_head;
            m_head = subscriber->next;
            subscriber->next = nullptr;
            subscriber->m_source = nullptr;
        }
    }

    // Links the subscriber at the head of the chain: it becomes the newest and
    // is called last. Returns false and changes nothing for a null subscriber
    // or one already linked to a chain (this one or another).
    bool Subscribe(IDelegator<E>* subscriber) {
        if (subscriber == nullptr || subscriber->m_source != nullptr) {
            return false;
        }
        subscriber->next = m_head;
        subscriber->m_source = this;
        m_head = subscriber;
        return true;
    }

    // Unlinks the subscriber wherever it is in the chain. Returns false when it
    // is not linked to this chain.
    bool Unsubscribe(IDelegator<E>* subscriber) {
        if (subscriber == nullptr || subscriber->m_source != this) {
            return false;
        }
        IDelegator<E>** link = &m_head;
        while (*link != nullptr && *link != subscriber) {
            link = &(*link)->next;
        }
        if (TW_CHECK_OR_RECOVER(*link == subscriber, "a subscriber that names this source must be in its chain")) {
            *link = subscriber->next;
        }
        subscriber->next = nullptr;
        subscriber->m_source = nullptr;
        for (FireFrame* frame = m_firing; frame != nullptr; frame = frame->outer) {
            frame->Forget(subscriber);
        }
        return true;
    }

    bool HasSubscribers() const {
        return m_head != nullptr;
    }
    IDelegator<E>* GetHead() const {
        return m_head;
    }

    // Delivers the event to every subscriber, oldest first, and returns the
    // result of the newest (the head when Fire began); false when nobody is
    // subscribed or the head was removed before its turn. An exception from a
    // subscriber leaves at once; the subscribers still due are not called.
    bool Fire(const E& event) {
        if (m_head == nullptr) {
            return false;
        }
        int count = 0;
        for (IDelegator<E>* subscriber = m_head; subscriber != nullptr; subscriber = subscriber->next) {
            ++count;
        }
        IDelegator<E>* inline_items[kInlineSnapshot];
        std::unique_ptr<IDelegator<E>*[]> heap_items;
        IDelegator<E>** items = inline_items;
        if (count > kInlineSnapshot) {
            heap_items.reset(new IDelegator<E>*[count]);
            items = heap_items.get();
        }
        int filled = 0;
        for (IDelegator<E>* subscriber = m_head; subscriber != nullptr; subscriber = subscriber->next) {
            items[filled++] = subscriber;
        }

        FireFrame frame{items, count, m_firing};
        FiringScope scope(this, &frame);
        bool result = false;
        for (int item_idx = count - 1; item_idx >= 0; --item_idx) {
            IDelegator<E>* subscriber = items[item_idx];
            if (subscriber == nullptr) {
                continue;
            }
            const bool answer = subscriber->Invoke(event);
            if (frame.source_destroyed) {
                return false; // a handler destroyed the source: touch nothing of it
            }
            if (item_idx == 0) {
                result = answer;
            }
        }
        return result;
    }

private:
    static constexpr int kInlineSnapshot = 16;

    // One running Fire: its snapshot, so that Unsubscribe can blank a
    // subscriber that is still due. Fires nest when a handler fires again.
    struct FireFrame {
        IDelegator<E>** items;
        int count;
        FireFrame* outer;
        bool source_destroyed = false;

        void Forget(IDelegator<E>* subscriber) {
            for (int item_idx = 0; item_idx < count; ++item_idx) {
                if (items[item_idx] == subscriber) {
                    items[item_idx] = nullptr;
                }
            }
        }
    };

    // Pops the frame on every exit, exceptions included, unless a handler
    // destroyed the source.
    class FiringScope {
    public:
        FiringScope(KDelegate* source, FireFrame* frame) : m_source(source), m_frame(frame) {
            m_source->m_firing = frame;
        }
        FiringScope(const FiringScope&) = delete;
        FiringScope& operator=(const FiringScope&) = delete;
        ~FiringScope() {
            if (!m_frame->source_destroyed) {
                m_source->m_firing = m_frame->outer;
            }
        }

    private:
        KDelegate* m_source;
        FireFrame* m_frame;
    };

    IDelegator<E>* m_head = nullptr;
    FireFrame* m_firing = nullptr;
};
