// The main frame's status bar and tips: the indicator panes brought up to
// date on idle through the routing chain, the prompt of a highlighted menu
// item in the message pane, and the wording of every toolbar tip.

#include <QStatusBar>

#include "foundation/lang_text.h"
#include "framework/status_bar.h"
#include "platform/gui/qt_text.h"
#include "shell/main_frame.h"

void CMainFrame::UpdateStatusPanes() {
    if (m_status_bar == nullptr) {
        return;
    }
    const KCommandRegistry& registry = GetCommandRegistry();
    for (int index = 0; index < m_status_bar->GetCount(); ++index) {
        const UINT id = m_status_bar->GetItemID(index);
        if (id != ID_SEPARATOR) {
            m_status_bar->SetPaneText(index, registry.QueryPaneText(id));
        }
    }
}

bool CMainFrame::OnUpdatePane(UINT id, CString& text) {
    if (m_status_bar == nullptr || id == ID_SEPARATOR || m_status_bar->CommandToIndex(id) < 0) {
        return false;
    }
    text.Empty();
    return true;
}

void CMainFrame::OnMenuSelect(UINT id) {
    if (m_status_bar == nullptr) {
        return;
    }
    if (id == KCommandRegistry::kMenuClosed) {
        m_status_bar->clearMessage();
        return;
    }
    // A popup, a separator or an item without a prompt shows an empty
    // message pane while it is highlighted, not the idle text.
    const CString prompt = id != 0 ? GetMessageString(id) : CString();
    m_status_bar->showMessage(prompt.IsEmpty() ? QStringLiteral(" ") : ToQString(prompt));
}

CString CMainFrame::GetButtonToolTip(UINT id, const CString& tip_key) {
    return tip_key.IsEmpty() ? GetToolTipText(id) : ToolTipOf(LangText(tip_key), id);
}
