#include "platform/gui/qt_key_state.h"

#include <QGuiApplication>
#include <QThread>

#include "platform/core/key_state.h"

bool IsQtKeyDown(int virtual_key) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return false;
    }
    // The modifiers of the event in hand, not a fresh query of the keyboard:
    // a handler must see the state its event was made with.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    switch (virtual_key) {
    case VK_SHIFT:
        return modifiers.testFlag(Qt::ShiftModifier);
    case VK_CONTROL:
        return modifiers.testFlag(Qt::ControlModifier);
    case VK_MENU:
        return modifiers.testFlag(Qt::AltModifier);
    default:
        return false;
    }
}

void InstallQtKeyStateProvider() {
    SetKeyStateProvider(&IsQtKeyDown);
}
