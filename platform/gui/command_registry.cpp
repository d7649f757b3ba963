#include "platform/gui/command_registry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <array>
#include <cassert>

#include "platform/gui/qt_text.h"

namespace {

// The registries by the top-level window they serve; the window thread only.
std::unordered_map<const QWidget*, KCommandRegistry*>& WindowRegistries() {
    static std::unordered_map<const QWidget*, KCommandRegistry*> registries;
    return registries;
}

// The order a command travels in: the window with the focus knows most
// about what the user meant, the application least.
std::array<ICommandTarget*, 4> InRoutingOrder(const SCommandChain& chain) {
    return {chain.view, chain.frame, chain.document, chain.application};
}

} // namespace

KCommandRegistry::KCommandRegistry(FCommandChainProvider chain_provider) : m_chain_provider(std::move(chain_provider)) {
    assert(m_chain_provider && "a command registry needs a routing chain");
    m_idle_timer.setInterval(kIdleUpdateIntervalMs);
    QObject::connect(&m_idle_timer, &QTimer::timeout, &m_context, [this] { UpdateActions(); });
    m_idle_timer.start();
}

KCommandRegistry::~KCommandRegistry() {
    SetWindow(nullptr);
    m_idle_timer.stop();
}

void KCommandRegistry::SetWindow(QWidget* window) {
    auto& registries = WindowRegistries();
    if (m_window != nullptr) {
        const auto found = registries.find(m_window);
        if (found != registries.end() && found->second == this) {
            registries.erase(found);
        }
    }
    QObject::disconnect(m_window_destroyed);
    m_window = window;
    if (window != nullptr) {
        registries[window] = this;
        // A window that goes first must take its entry along: a later window
        // made at the same address would otherwise run this registry's
        // commands.
        m_window_destroyed = QObject::connect(window, &QObject::destroyed, &m_context, [this, window] {
            if (m_window == window) {
                SetWindow(nullptr);
            }
        });
    }
}

KCommandRegistry* KCommandRegistry::ForWidget(const QWidget* widget) {
    const auto& registries = WindowRegistries();
    // A dialog or tool window of a frame has no registry of its own: its
    // menus run the commands of the frame it belongs to.
    for (const QWidget* window = widget != nullptr ? widget->window() : nullptr; window != nullptr;
         window = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr) {
        const auto found = registries.find(window);
        if (found != registries.end()) {
            return found->second;
        }
    }
    return nullptr;
}

QAction& KCommandRegistry::GetAction(UINT id, const CString& text) {
    if (QAction* existing = FindAction(id)) {
        return *existing;
    }
    auto action = std::make_unique<QAction>(ToQString(text));
    // Qt emits triggered only for an enabled action, but its flag may be
    // stale until the next update, so Execute asks the chain again.
    QObject::connect(action.get(), &QAction::triggered, &m_context, [this, id] {
        // A checkable action has just toggled itself, and Execute shows what
        // the command actually did.
        if (!Execute(id)) {
            if (QAction* triggered = FindAction(id)) {
                UpdateAction(id, *triggered);
            }
        }
    });
    QAction& result = *action;
    m_ids.emplace(action.get(), id);
    m_actions.emplace(id, std::move(action));
    return result;
}

QAction* KCommandRegistry::FindAction(UINT id) const {
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second.get();
}

UINT KCommandRegistry::FindCommandId(const QAction* action) const {
    const auto found = m_ids.find(action);
    return found == m_ids.end() ? 0 : found->second;
}

SCommandState KCommandRegistry::QueryState(UINT id) const {
    SCommandState state;
    if (const QAction* action = FindAction(id)) {
        state.text = FromQString(action->text());
    }
    for (ICommandTarget* target : InRoutingOrder(m_chain_provider())) {
        if (target != nullptr && target->OnUpdateCommand(id, state)) {
            return state;
        }
    }
    // Nothing would run it.
    state.enabled = false;
    state.checked = false;
    return state;
}

bool KCommandRegistry::Execute(UINT id) {
    if (!QueryState(id).enabled) {
        return false;
    }
    for (ICommandTarget* target : InRoutingOrder(m_chain_provider())) {
        if (target != nullptr && target->OnCommand(id)) {
            // What the command changed shows at once rather than at the idle
            // timer: Disconnect shows the Connect button, whose action must
            // not stay disabled when the user (or a slow machine's first
            // turn of the event loop) clicks it before the timer runs.
            UpdateActions();
            if (m_execute_observer) {
                m_execute_observer(id);
            }
            return true;
        }
    }
    if (m_unhandled_observer) {
        m_unhandled_observer(id);
    }
    return false;
}

void KCommandRegistry::UpdateActions() {
    for (const auto& [id, action] : m_actions) {
        UpdateAction(id, *action);
    }
}

void KCommandRegistry::HookMenu(QMenu& menu) {
    QMenu* hooked = &menu;
    QObject::connect(hooked, &QMenu::aboutToShow, &m_context, [this, hooked] { UpdateMenu(*hooked); });
    QObject::connect(hooked, &QMenu::hovered, &m_context, [this, hooked](QAction* action) {
        // A menu bar readies the first item of a popup it is closing or has
        // not opened yet; only a menu on the screen highlights for the user.
        if (m_menu_select_handler && hooked->isVisible()) {
            const auto found = m_ids.find(action);
            m_menu_select_handler(found != m_ids.end() && !action->menu() ? found->second : 0);
        }
    });
    QObject::connect(hooked, &QMenu::aboutToHide, &m_context, [this] {
        // A submenu closing leaves its parent open; the menu as a whole has
        // closed only when no popup is left once the hide has gone through.
        QTimer::singleShot(0, &m_context, [this] {
            if (m_menu_select_handler && qobject_cast<QMenu*>(QApplication::activePopupWidget()) == nullptr) {
                m_menu_select_handler(kMenuClosed);
            }
        });
    });
}

CString KCommandRegistry::QueryPaneText(UINT id) const {
    CString text;
    for (ICommandTarget* target : InRoutingOrder(m_chain_provider())) {
        if (target != nullptr && target->OnUpdatePane(id, text)) {
            break;
        }
    }
    return text;
}

void KCommandRegistry::UpdateAction(UINT id, QAction& action) {
    const SCommandState state = QueryState(id);
    action.setEnabled(state.enabled);
    // An action becomes checkable the first time a handler checks it; one
    // that never shows a check mark keeps a plain menu item.
    if (state.checked && !action.isCheckable()) {
        action.setCheckable(true);
    }
    if (action.isCheckable()) {
        action.setChecked(state.checked);
    }
    const QString text = ToQString(state.text);
    if (action.text() != text) {
        action.setText(text);
    }
}

void KCommandRegistry::UpdateMenu(const QMenu& menu) {
    // Separators, submenus and actions made elsewhere are left alone.
    for (QAction* action : menu.actions()) {
        const auto found = m_ids.find(action);
        if (found != m_ids.end()) {
            UpdateAction(found->second, *action);
        }
    }
}
