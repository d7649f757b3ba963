#include "framework/menu_bar.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>

#include "framework/menu_style.h"
#include "framework/menu_theme.h"
#include "framework/new_menu.h"
#include "platform/gui/posted_event_hand_over.h"

CNewMenuBar::CNewMenuBar(QWidget* parent) : QMenuBar(parent) {
    setWindowTitle(QStringLiteral("Menu Bar"));
    setStyle(&KMenuStyle::Instance());
    setFont(MenuSystemFont());
    // The bar watches the keys of its window, as the frame's key routing of
    // the design hands them to it before anything else.
    qApp->installEventFilter(this);
}

CNewMenuBar::~CNewMenuBar() {
    qApp->removeEventFilter(this);
}

void CNewMenuBar::SetMenu(CNewMenu* menu) {
    SetHotItem(-1, kModeIdle);
    clear();
    m_menu = menu;
    if (menu == nullptr) {
        return;
    }
    for (int position = 0; position < menu->GetMenuItemCount(); ++position) {
        const CNewMenuItemData* record = menu->GetItemData(position);
        if (record->m_action == nullptr || record->IsSeparator()) {
            continue;
        }
        addAction(record->m_action);
        if (QMenu* popup = record->m_action->menu()) {
            // Qt tracks the popups; the bar only follows which one is open.
            connect(popup, &QMenu::aboutToShow, this, [this, action = record->m_action.data()] {
                m_mode = kModeMenu;
                m_hot_item = static_cast<int>(actions().indexOf(action));
                update();
            });
            connect(popup, &QMenu::aboutToHide, this, [this] {
                if (m_mode == kModeMenu) {
                    SetHotItem(-1, kModeIdle);
                }
            });
        }
    }
    update();
}

QAction* CNewMenuBar::GetHotAction() const {
    const QList<QAction*> items = actions();
    if (m_hot_item < 0 || m_hot_item >= items.size()) {
        return nullptr;
    }
    return items[m_hot_item];
}

void CNewMenuBar::SetHotItem(int index, int mode) {
    if (index < 0 || index >= actions().size() || mode == kModeIdle) {
        index = -1;
        mode = kModeIdle;
    }
    if (mode == kModeIdle) {
        m_keyboard_cues = false;
    }
    if (index == m_hot_item && mode == m_mode) {
        return;
    }
    m_hot_item = index;
    m_mode = mode;
    update();
}

int CNewMenuBar::GetNextItem(int index, bool forward) const {
    const int count = static_cast<int>(actions().size());
    if (count == 0) {
        return -1;
    }
    if (index < 0) {
        index += count;
    }
    const QList<QAction*> items = actions();
    for (int step = 0; step < count; ++step) {
        index = forward ? (index + 1) % count : (index + count - 1) % count;
        if (index >= 0 && items[index]->isVisible() && !items[index]->isSeparator()) {
            return index;
        }
    }
    return -1;
}

bool CNewMenuBar::TrackPopup(int index) {
    const QList<QAction*> items = actions();
    if (index < 0 || index >= items.size()) {
        return false;
    }
    QAction* action = items[index];
    if (action->menu() == nullptr) {
        SetHotItem(index, kModeHot);
        return true;
    }
    m_hot_item = index;
    m_mode = kModeMenu;
    setActiveAction(action);
    if (m_keyboard_cues) {
        // Opened from the keyboard: the first item is selected, ready for
        // Enter.
        for (QAction* item : action->menu()->actions()) {
            if (!item->isSeparator() && item->isVisible()) {
                action->menu()->setActiveAction(item);
                break;
            }
        }
    }
    update();
    return true;
}

void CNewMenuBar::SendCommand(int index) {
    const QList<QAction*> items = actions();
    SetHotItem(-1, kModeIdle);
    if (index >= 0 && index < items.size() && items[index]->isEnabled()) {
        items[index]->trigger();
    }
}

bool CNewMenuBar::IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

bool CNewMenuBar::FocusClaims(const QKeyEvent& event) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return false;
    }
    QKeyEvent probe(QEvent::ShortcutOverride, event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                    static_cast<quint16>(event.count()));
    QApplication::sendEvent(focus, &probe);
    return probe.isAccepted();
}

int CNewMenuBar::FindMnemonic(QChar character) const {
    const QString wanted = (QStringLiteral("&") + character).toUpper();
    const QList<QAction*> items = actions();
    for (int index = 0; index < items.size(); ++index) {
        if (items[index]->text().toUpper().contains(wanted)) {
            return index;
        }
    }
    return -1;
}

bool CNewMenuBar::TranslateFrameMessage(QKeyEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        // Another key went up while Alt was held: Alt was used with it, even
        // when its press was taken before it reached the bar (a command key
        // such as Ctrl+Alt+C).
        if (m_alt_down && event->key() != Qt::Key_Alt && !IsModifierKey(event->key())) {
            m_alt_used = true;
        }
        return HandleSysKeyUp(event);
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    if (event->key() == Qt::Key_Alt) {
        if (!event->isAutoRepeat()) {
            m_alt_down = true;
            m_alt_used = false;
        }
        return false;
    }
    if ((event->modifiers() & Qt::AltModifier) != 0) {
        // A system key: Alt with a letter or digit opens the item whose
        // caption has it as mnemonic, unless the focused widget binds the
        // key itself (the editor's Alt+C), as its own key table comes first.
        m_alt_used = true;
        if (FocusClaims(*event)) {
            return false;
        }
        const QString text = event->text();
        // Keys without text past the character range (F1, the arrows) are
        // no mnemonic; cut to a QChar, Alt+F1 would read as Alt+0.
        constexpr int kLastCharacterKey = 0xffff;
        if (text.isEmpty() && event->key() > kLastCharacterKey) {
            return false;
        }
        const QChar character = text.isEmpty() ? QChar(event->key()) : text.at(0);
        if (!character.isLetterOrNumber()) {
            return false;
        }
        const int index = FindMnemonic(character);
        if (index >= 0) {
            m_keyboard_cues = true;
            TrackPopup(index);
            return true;
        }
        return m_mode == kModeHot;
    }
    return HandleKeyDown(event);
}

bool CNewMenuBar::HandleSysKeyUp(QKeyEvent* event) {
    const bool alt = event->key() == Qt::Key_Alt;
    const bool f10 =
        event->key() == Qt::Key_F10 && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
    if (!alt && !f10) {
        return false;
    }
    if (alt) {
        // A release whose press the bar never saw (it went up after a key
        // that used it) is no lone Alt press.
        const bool was_down = m_alt_down;
        m_alt_down = false;
        if (m_alt_used || !was_down) {
            m_alt_used = false;
            return was_down;
        }
    }
    if (m_mode == kModeHot) {
        SetHotItem(-1, kModeIdle);
        return true;
    }
    const int first = GetNextItem(-1, /*forward=*/true);
    if (first >= 0) {
        m_keyboard_cues = true;
        SetHotItem(first, kModeHot);
    }
    return true;
}

bool CNewMenuBar::HandleKeyDown(QKeyEvent* event) {
    if (m_mode != kModeHot) {
        return false;
    }
    if (m_alt_down) {
        m_alt_used = true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QAction* action = GetHotAction();
        if (action != nullptr && action->menu() == nullptr) {
            SendCommand(m_hot_item);
        } else if (action != nullptr) {
            TrackPopup(m_hot_item);
        }
        return true;
    }
    case Qt::Key_Escape:
        SetHotItem(-1, kModeIdle);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int next = GetNextItem(m_hot_item, event->key() == Qt::Key_Right);
        if (next >= 0) {
            SetHotItem(next, kModeHot);
        }
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        TrackPopup(m_hot_item);
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isLetterOrNumber()) {
        return false;
    }
    const int index = FindMnemonic(text.at(0));
    if (index >= 0) {
        TrackPopup(index);
    }
    return true;
}

bool CNewMenuBar::eventFilter(QObject* watched, QEvent* event) {
    TakePostedEventHandOver(event);
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
        type != QEvent::WindowDeactivate) {
        // Watching the whole application, the bar sees every widget's
        // events; QMenuBar's own filter is meant for the bar's parents and
        // corner widgets, and it answers any reparenting with work of its
        // own: given every one, opening many windows grows with the square
        // of their widgets.
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool own =
            widget != nullptr && (widget->isAncestorOf(this) || widget == cornerWidget(Qt::TopLeftCorner) ||
                                  widget == cornerWidget(Qt::TopRightCorner));
        return own ? QMenuBar::eventFilter(watched, event) : false;
    }
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || target->window() != window() || target == this) {
        return QMenuBar::eventFilter(watched, event);
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::WindowDeactivate) {
        // A click with Alt held (a column selection in the editor) makes
        // the Alt release no lone Alt press.
        if (m_alt_down) {
            m_alt_used = true;
        }
        if (m_mode == kModeHot) {
            SetHotItem(-1, kModeIdle);
        }
        return QMenuBar::eventFilter(watched, event);
    }
    // A key event travels up from the focus widget to its parents: take it
    // at its first stop only.
    QWidget* focus = QApplication::focusWidget();
    const bool first_stop =
        target == focus || (target == window() && (focus == nullptr || focus->window() != window()));
    if (first_stop && TranslateFrameMessage(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QMenuBar::eventFilter(watched, event);
}

bool CNewMenuBar::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        StyleChild(static_cast<QChildEvent*>(event)->child());
    }
    return QMenuBar::event(event);
}

void CNewMenuBar::StyleChild(QObject* child) {
    // The maximised child's icon and buttons, which Qt places in the bar's
    // corners, paint with the menu style.
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && widget->style() != &KMenuStyle::Instance() && !qobject_cast<QMenu*>(widget)) {
        widget->setStyle(&KMenuStyle::Instance());
    }
}
