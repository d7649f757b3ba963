#pragma once
// An entry chosen in the next popup menu that opens, as a user chooses it:
// the right button that opened the menu comes up over it, the entry (or a
// submenu's, through the Right key) is made active and Return pressed on the
// popup's window, with `keys` held. Call it before the click that opens the
// menu; `choice` says whether a menu showed and held the entry enabled.

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QString>
#include <QTest>
#include <QTimer>

#include <memory>

struct SPopupChoice {
    bool seen = false;
    bool chosen = false;
    QString caption;
};

inline void ChooseInNextPopup(unsigned command, Qt::KeyboardModifiers keys, SPopupChoice& choice) {
    constexpr int kPollMs = 20;
    constexpr int kPollAttempts = 250;
    auto* timer = new QTimer;
    timer->setInterval(kPollMs);
    auto attempts = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, command, keys, &choice, attempts] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) {
            if (++*attempts > kPollAttempts) {
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        choice.seen = true;
        if ((QGuiApplication::mouseButtons() & Qt::RightButton) != 0) {
            QTest::mouseRelease(popup->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
        }
        for (QAction* action : popup->actions()) {
            if (action->property("tw_command_id").toUInt() == command && action->isEnabled()) {
                choice.chosen = true;
                choice.caption = action->text();
                popup->setActiveAction(action);
                QTest::keyClick(popup->windowHandle(), Qt::Key_Return, keys);
                return;
            }
        }
        for (QAction* action : popup->actions()) {
            QMenu* submenu = action->menu();
            if (submenu == nullptr) {
                continue;
            }
            emit submenu->aboutToShow();
            for (QAction* inner : submenu->actions()) {
                if (inner->property("tw_command_id").toUInt() != command || !inner->isEnabled()) {
                    continue;
                }
                choice.chosen = true;
                choice.caption = inner->text();
                popup->setActiveAction(action);
                QTest::keyClick(popup->windowHandle(), Qt::Key_Right);
                QApplication::processEvents();
                submenu->setActiveAction(inner);
                QTest::keyClick(submenu->windowHandle(), Qt::Key_Return, keys);
                return;
            }
        }
        popup->close();
    });
    timer->start();
}
