#include "framework/frame_keys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

#include "platform/gui/command_registry.h"
#include "platform/gui/posted_event_hand_over.h"

namespace {

bool IsModifierKey(int qt_key) {
    return qt_key == Qt::Key_Shift || qt_key == Qt::Key_Control || qt_key == Qt::Key_Alt || qt_key == Qt::Key_AltGr ||
           qt_key == Qt::Key_Meta || qt_key == Qt::Key_Super_L || qt_key == Qt::Key_Super_R;
}

constexpr BYTE kModifierMask = FSHIFT | FCONTROL | FALT;

void AppendBound(std::span<const ACCEL> table, const SVirtualKeyPress& press, std::vector<UINT>& commands) {
    for (const ACCEL& accel : table) {
        if ((accel.fVirt & FVIRTKEY) != 0 && accel.key == press.virtual_key &&
            (accel.fVirt & kModifierMask) == (press.modifiers & kModifierMask)) {
            commands.push_back(accel.cmd);
        }
    }
}

} // namespace

KFrameKeys::KFrameKeys(QWidget& frame, KCommandRegistry& registry) : m_frame(&frame), m_registry(registry) {
    qApp->installEventFilter(this);
}

KFrameKeys::~KFrameKeys() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

std::vector<UINT> KFrameKeys::CommandsFor(const SVirtualKeyPress& press) const {
    std::vector<UINT> commands;
    if (press.virtual_key == 0) {
        return commands;
    }
    if (m_key_table != nullptr) {
        AppendBound(KeyTableAccelerators(m_key_table), press, commands);
    }
    AppendBound(m_frame_accelerators, press, commands);
    return commands;
}

bool KFrameKeys::OpenContextMenu(const SVirtualKeyPress& press) {
    const bool menu_key = press.virtual_key == VK_APPS && (press.modifiers & kModifierMask) == 0;
    const bool shift_f10 = press.virtual_key == VK_F10 && (press.modifiers & kModifierMask) == FSHIFT;
    if (!menu_key && !shift_f10) {
        return false;
    }
    // A window system that turns the context-menu key into a context-menu
    // event of its own sends that event before the key: the key is then
    // used up, so that no widget opens its menu a second time.
    if (menu_key && m_system_menu_event) {
        m_system_menu_event = false;
        return true;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return false;
    }
    // The keyboard form: the widget places the menu itself (at the caret,
    // at the current cell).
    QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, QPoint(0, 0), focus->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(focus, &menu_event);
    return true;
}

bool KFrameKeys::Dispatch(const SVirtualKeyPress& press) {
    if (OpenContextMenu(press)) {
        return true;
    }
    if (m_system_key && m_system_key(press)) {
        return true;
    }
    for (const UINT command : CommandsFor(press)) {
        if (m_registry.Execute(command)) {
            return true;
        }
    }
    return false;
}

bool KFrameKeys::IsFrameKeyEvent(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (m_frame.isNull() || widget == nullptr || widget->window() != m_frame) {
        return false;
    }
    // A key press travels up from the focused widget to its parents; it is
    // looked at once, where it starts.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr ? widget != focus : widget != m_frame) {
        return false;
    }
    // Dialogs and popup menus have windows of their own; a modal one blocks
    // the frame anyway.
    return QApplication::activePopupWidget() == nullptr && QApplication::activeModalWidget() == nullptr;
}

bool KFrameKeys::WidgetClaims(QWidget& widget, const QKeyEvent& event) {
    QKeyEvent probe(QEvent::ShortcutOverride, event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                    static_cast<quint16>(event.count()));
    QApplication::sendEvent(&widget, &probe);
    return probe.isAccepted();
}

bool KFrameKeys::eventFilter(QObject* watched, QEvent* event) {
    TakePostedEventHandOver(event);
    if (event->type() == QEvent::ContextMenu && event->spontaneous() &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        auto* widget = qobject_cast<QWidget*>(watched);
        m_system_menu_event = widget != nullptr && widget->window() == m_frame;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !IsFrameKeyEvent(watched)) {
        return false;
    }
    auto* key_event = static_cast<QKeyEvent*>(event);
    if (key_event->key() != Qt::Key_Menu) {
        m_system_menu_event = false;
    }
    if (IsModifierKey(key_event->key()) || (m_keys_enabled && !m_keys_enabled())) {
        return false;
    }
    if (WidgetClaims(*static_cast<QWidget*>(watched), *key_event)) {
        return false;
    }
    if (!Dispatch(VirtualKeyFromEvent(*key_event))) {
        return false;
    }
    key_event->accept();
    return true;
}
