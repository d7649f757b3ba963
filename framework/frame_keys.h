#pragma once
// KFrameKeys: the keys of a frame window. Every key pressed in the frame's
// window (not in its dialogs or popups) is looked at before the widget with
// the focus sees it:
//   1. a key the focused widget claims as its own (it accepts the key's
//      ShortcutOverride: the text view for its accelerator table, a line
//      edit for its editing keys, the grid for its copy and paste keys)
//      stays with that widget;
//   2. otherwise the context-menu key and Shift+F10 open the focused
//      widget's context menu once (a window system that sends a context-menu
//      event for the key itself has the key used up), and the frame's
//      system keys run (the MDI window keys);
//   3. otherwise every command the key table binds to the key (the table the
//      menus take their shortcut texts from), then the frame's own
//      bindings, is offered in table order to the frame's command registry;
//      the first command the routing chain runs uses the key up.
// A key no command takes goes on to the focused widget as if nothing had
// looked at it, so the grid's Home or the object list's F2 keep working.
// One table can bind a key twice (Ctrl+C copies the script or the grid):
// the routing chain's enabled state decides which command the key runs
// where the focus is.
//
// Threads: the window thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <span>
#include <vector>

#include "editor/editor_key_table.h"
#include "platform/gui/key_map.h"

class KCommandRegistry;
class QKeyEvent;
class QWidget;

class KFrameKeys : public QObject {
public:
    // A key of the frame itself; true when it was used.
    using FSystemKey = std::function<bool(const SVirtualKeyPress& press)>;
    // Whether the frame takes keys right now (false while its menu bar
    // tracks the keyboard).
    using FKeysEnabled = std::function<bool()>;

    // Watches the keys of `frame`'s window and runs their commands through
    // `registry`; both outlive this object.
    KFrameKeys(QWidget& frame, KCommandRegistry& registry);
    ~KFrameKeys() override;

    // The key table whose bindings run (theEditorKeyTable by default); null
    // binds nothing.
    void SetKeyTable(const SEditorKeyBinding* table) {
        m_key_table = table;
    }
    // Bindings of the frame beyond the key table, tried after it.
    void SetFrameAccelerators(std::vector<ACCEL> accelerators) {
        m_frame_accelerators = std::move(accelerators);
    }
    void SetSystemKeyHandler(FSystemKey handler) {
        m_system_key = std::move(handler);
    }
    void SetKeysEnabled(FKeysEnabled predicate) {
        m_keys_enabled = std::move(predicate);
    }

    // The commands bound to a press, in the order they are offered.
    std::vector<UINT> CommandsFor(const SVirtualKeyPress& press) const;
    // Offers the press to the system keys and the bound commands; true when
    // one of them used it.
    bool Dispatch(const SVirtualKeyPress& press);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsFrameKeyEvent(QObject* watched) const;
    bool OpenContextMenu(const SVirtualKeyPress& press);
    // The focused widget asks for the key itself.
    static bool WidgetClaims(QWidget& widget, const QKeyEvent& event);

    QPointer<QWidget> m_frame;
    KCommandRegistry& m_registry;
    const SEditorKeyBinding* m_key_table = theEditorKeyTable;
    std::vector<ACCEL> m_frame_accelerators;
    FSystemKey m_system_key;
    FKeysEnabled m_keys_enabled;
    // The window system has just sent a keyboard context-menu event.
    bool m_system_menu_event = false;
};
