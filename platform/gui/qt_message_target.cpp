#include "platform/gui/qt_message_target.h"

#include <QCoreApplication>

#include <atomic>

namespace {

constexpr UINT kLargestUserOffset = QEvent::MaxUser - QEvent::User;

// Every message event is counted here after it is made and before it is
// posted. The window thread reads the count before it looks at an event: Qt's
// own hand-over orders the two threads as well, but by means a race detector
// does not see, so without this every message of a worker would be reported.
std::atomic<unsigned> g_posted_messages{0};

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

bool KQtMessageTarget::HandleMessageEvent(QEvent* event) {
    g_posted_messages.load(std::memory_order_acquire);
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
    auto* event = new KMessageEvent(std::move(message));
    g_posted_messages.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(&m_receiver, event);
    return true;
}
