#pragma once
// The desktop's own context-menu entries for a file, added to the program's
// context menu of that file. This desktop offers no such extension to a
// program, so Create adds nothing and reports nothing, and InvokeCommand has
// no entry to run; the query window's menu and the frame's routing of the
// command range stay as they are.

#include "platform/core/c_string.h"

class QMenu;
class QWidget;

// The command ids the desktop's entries would take.
inline constexpr int kShellCommandFirst = 10000;
inline constexpr int kShellCommandLast = 10999;

class KShellContextMenu {
public:
    // Adds the desktop's entries for `path` to `menu` at `insert_position`.
    void Create(QWidget* owner, int insert_position, const CString& path, QMenu* menu);
    // Runs the entry of `command_id` (from kShellCommandFirst), then forgets
    // the entries, whatever the id.
    void InvokeCommand(QWidget* owner, int command_id);
    // Whether entries from the last Create are held.
    bool HasMenu() const {
        return m_has_menu;
    }

private:
    bool m_has_menu = false;
};
