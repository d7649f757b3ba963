#include "foundation/gui/shell_context_menu.h"

void KShellContextMenu::Create(QWidget*, int, const CString&, QMenu*) {
    // The desktop has no context-menu extension to ask: the menu keeps what
    // the program put in it, and nobody is told.
    m_has_menu = false;
}

void KShellContextMenu::InvokeCommand(QWidget*, int) {
    m_has_menu = false;
}
