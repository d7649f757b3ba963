#pragma once
// The main frame's menus whose items follow the program (the recent files,
// the admin items) are filled afresh each time they open, by the query
// window's part that owns the items.

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

#include "platform/gui/command_registry.h"

// Marks the actions a filling put into a menu, so the next filling takes
// them out again.
inline constexpr char kDynamicItemProperty[] = "tw_dynamic_item";

// Every menu that holds the registry's action `id` calls `fill` each time
// it opens, with the window that asked last (`active`; null once it is
// gone): the menus are shared by every query window, and the one activated
// last is the one they speak for. A menu hooked for `id` before only learns
// the new window, so a window may ask at every activation.
inline void HookDynamicMenu(KCommandRegistry& registry, UINT id, QObject* active,
                            const std::function<void(QMenu&, QObject* active)>& fill) {
    QAction* action = registry.FindAction(id);
    if (action == nullptr) {
        return;
    }
    const QByteArray hooked = "tw_dynamic_hooked_" + QByteArray::number(id);
    const QByteArray window = "tw_dynamic_window_" + QByteArray::number(id);
    for (QObject* owner : action->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(owner);
        if (menu == nullptr) {
            continue;
        }
        menu->setProperty(window.constData(), QVariant::fromValue(QPointer<QObject>(active)));
        if (menu->property(hooked.constData()).toBool()) {
            continue;
        }
        menu->setProperty(hooked.constData(), true);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fill, window] {
            fill(*menu, menu->property(window.constData()).value<QPointer<QObject>>().data());
        });
    }
}
