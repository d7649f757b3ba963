#pragma once
// Menu and toolbar commands: one QAction per command id, routed through the
// window that has the focus and on to the program.
//
// A command is a number. Triggering its action (or calling Execute) first
// asks the routing chain (active view, frame, document, application) for
// the command's state; a command the chain reports disabled is not run.
// Otherwise the command goes to the first target in the chain whose
// OnCommand claims it. The same chain, asked through OnUpdateCommand, sets
// each action's enabled and checked flags and its text; that update runs
// for a menu's actions just before the menu opens and for every action on
// an idle timer, so toolbar buttons follow the state without being asked.
//
// A command that no node of the chain claims is disabled: a menu item or a
// button is enabled only while some node says it will run the command.

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class QAction;
class QMenu;
class QWidget;

// What an update handler reports for a command. Handlers start from the
// action's current text and from enabled, unchecked.
struct SCommandState {
    bool enabled = true;
    bool checked = false;
    CString text;
};

// One node of the routing chain. A node claims in OnUpdateCommand exactly
// the commands its OnCommand runs: claiming one it does not run shows an
// entry that does nothing, and running one it does not claim leaves the
// entry disabled.
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;

    // Runs the command; false passes it on to the next node.
    virtual bool OnCommand(UINT id) = 0;
    // Fills `state` for the command; false passes the question on and leaves
    // `state` to the next node.
    virtual bool OnUpdateCommand(UINT id, SCommandState& state) = 0;
    // Fills `text` with the status-bar pane of the id (an indicator pane,
    // which may share its id with a menu command the node speaks for in
    // OnUpdateCommand); false passes the question on. Most nodes fill none.
    virtual bool OnUpdatePane(UINT /*id*/, CString& /*text*/) {
        return false;
    }
};

// A widget whose commands are answered by an object it holds rather than by
// the widget itself (the text views, whose own command functions take the
// editor's key-table ids). The routing chain finds it like a node.
class ICommandTargetHolder {
public:
    virtual ~ICommandTargetHolder() = default;
    virtual ICommandTarget& GetCommandTarget() = 0;
};

// The current routing chain, asked afresh for every command and update since
// the active view changes with the focus. Any node may be null.
struct SCommandChain {
    ICommandTarget* view = nullptr;
    ICommandTarget* frame = nullptr;
    ICommandTarget* document = nullptr;
    ICommandTarget* application = nullptr;
};

using FCommandChainProvider = std::function<SCommandChain()>;

class KCommandRegistry {
public:
    // How often the idle timer brings every action up to date.
    static constexpr int kIdleUpdateIntervalMs = 250;

    // Starts the idle timer; the event loop of the calling thread runs it.
    explicit KCommandRegistry(FCommandChainProvider chain_provider);
    ~KCommandRegistry();
    KCommandRegistry(const KCommandRegistry&) = delete;
    KCommandRegistry& operator=(const KCommandRegistry&) = delete;

    // The command's action, made on first use with `text`; an existing
    // action keeps the text it has. The registry owns the action.
    QAction& GetAction(UINT id, const CString& text);
    // Null when no action has been made for the command.
    QAction* FindAction(UINT id) const;
    // The command of one of the registry's actions; 0 for any other action.
    UINT FindCommandId(const QAction* action) const;

    // Runs the command through the chain. Returns false, running nothing,
    // when the chain reports it disabled or no node claims it.
    bool Execute(UINT id);
    // The state the chain reports for the command right now. A command no
    // node speaks for is disabled and unchecked, with the action's text.
    SCommandState QueryState(UINT id) const;
    // Called with the id when an enabled command reached no node that ran
    // it: a node claimed a command its OnCommand does not run.
    void SetUnhandledObserver(std::function<void(UINT)> observer) {
        m_unhandled_observer = std::move(observer);
    }

    // Applies the chain's state to every action.
    void UpdateActions();
    // Brings the menu's own actions up to date each time it is about to
    // open. The hook goes with whichever of the menu and the registry goes
    // first.
    void HookMenu(QMenu& menu);

    const QTimer& GetIdleTimer() const {
        return m_idle_timer;
    }

    // The top-level window whose commands this registry runs; its widgets
    // find the registry with ForWidget. Null detaches it.
    void SetWindow(QWidget* window);
    // The registry of the window `widget` lies in, else of the nearest window
    // that window belongs to (a dialog's or a tool window's parent); null when
    // none has one.
    static KCommandRegistry* ForWidget(const QWidget* widget);

    // Told the id of every command Execute ran (tests watch keys and menus
    // with it); empty for none.
    void SetExecuteObserver(std::function<void(UINT)> observer) {
        m_execute_observer = std::move(observer);
    }

    // ---- Status bar ----
    // The text of the status-bar pane with this id, asked along the chain
    // (OnUpdatePane); empty when no node fills it.
    CString QueryPaneText(UINT id) const;
    // Told the command of each item highlighted in a hooked menu (0 for a
    // popup, a separator or an item that is no command), and kMenuClosed once
    // the last open popup has closed, so a window can show the item's prompt
    // and then its idle text again.
    static constexpr UINT kMenuClosed = 0xFFFF;
    void SetMenuSelectHandler(std::function<void(UINT)> handler) {
        m_menu_select_handler = std::move(handler);
    }

private:
    void UpdateAction(UINT id, QAction& action);
    void UpdateMenu(const QMenu& menu);

    FCommandChainProvider m_chain_provider;
    std::function<void(UINT)> m_unhandled_observer;
    std::map<UINT, std::unique_ptr<QAction>> m_actions;
    std::unordered_map<const QAction*, UINT> m_ids;
    // Receiver of every connection the registry makes, so none outlives it.
    QObject m_context;
    QTimer m_idle_timer;
    QWidget* m_window = nullptr;
    QMetaObject::Connection m_window_destroyed;
    std::function<void(UINT)> m_execute_observer;
    std::function<void(UINT)> m_menu_select_handler;
};
