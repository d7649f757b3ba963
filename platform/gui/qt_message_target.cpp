#include "platform/gui/qt_message_target.h"

#include <QCoreApplication>

#include "platform/gui/posted_event_hand_over.h"
#include "platform/gui/race_detector_hand_over.h"

namespace {

constexpr UINT kLargestUserOffset = QEvent::MaxUser - QEvent::User;

QEvent::Type LargeMessageType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

KMessageEvent::KMessageEvent(SMessage message) : QEvent(TypeFor(message.message)), m_message(std::move(message)) {
}

QEvent::Type KMessageEvent::TypeFor(UINT message) {
    if (message > kLargestUserOffset) {
        return LargeMessageType();
    }
    return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(message));
}

KQtMessageTarget::KQtMessageTarget(QObject& receiver) : m_relay(*this, receiver), m_handle(m_relay) {
}

KQtMessageTarget::~KQtMessageTarget() {
    m_handle.Detach();
}

void TakePostedEventHandOver(const QEvent* event) {
    TakeHandOver(event);
    TakeLockedHandOver();
}

bool KQtMessageTarget::HandleMessageEvent(QEvent* event) {
    // Whatever the poster wrote before it posted (the event itself, the
    // message, the results its message announces) is ordered before this by
    // Qt's event queue: taken before the event's first field is read.
    TakeHandOver(event);
    if (event->type() < QEvent::User) {
        return false;
    }
    // Other code may use user event types of its own on the same object.
    auto* message_event = dynamic_cast<KMessageEvent*>(event);
    if (message_event == nullptr) {
        return false;
    }
    DeliverMessage(m_relay, message_event->GetMessage());
    return true;
}

KQtMessageTarget::KRelay::KRelay(KQtMessageTarget& owner, QObject& receiver)
    : m_owner(owner), m_receiver(receiver), m_thread(std::this_thread::get_id()) {
}

LRESULT KQtMessageTarget::KRelay::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_owner.OnMessage(message, wParam, lParam);
}

bool KQtMessageTarget::KRelay::QueueMessage(SMessage message) {
    // postEvent is thread-safe and returns at once; the handle's lock keeps
    // the receiver alive for the call. Events still queued when the receiver
    // is destroyed are deleted with it, which drops their messages.
    QEvent* event = new KMessageEvent(std::move(message));
    MarkHandOver(event);
    QCoreApplication::postEvent(&m_receiver, event);
    return true;
}
