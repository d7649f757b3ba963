/*
 * Gives the base answers of a document: nothing to save, no command handled, nothing to stop on
 * closing.
 */
#include "shell/doc_base.h"

#include <QWidget>

#include "shell/mdi_child_base_wnd.h"

CDocBase::CDocBase() = default;

CDocBase::~CDocBase() = default;

CMDIChildBaseWnd* CDocBase::GetChildFrame() const {
    // The cast gives null for a frame that is gone as well as for one of another class.
    return dynamic_cast<CMDIChildBaseWnd*>(m_frame.data());
}

bool CDocBase::CanSaveInSession() {
    return false;
}

bool CDocBase::SaveSessionState(SXMLNodeRef /*element*/) {
    return true;
}

bool CDocBase::LoadSessionState(SXMLNodeRef /*element*/, bool /*open_connections*/) {
    return true;
}

void CDocBase::OnCloseDocument() {
}

bool CDocBase::OnCommand(UINT /*id*/) {
    return false;
}

bool CDocBase::OnUpdateCommand(UINT /*id*/, SCommandState& /*state*/) {
    return false;
}
