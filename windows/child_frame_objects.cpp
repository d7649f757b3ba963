// The query window's object commands: the object under the caret and its
// Object Properties dialog.

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "windows/child_frame.h"
#include "windows/object_properties_dlg.h"

std::optional<SDbObject> CChildFrame::ObjectAtCaret() {
    CEditObjView* view = GetActiveScriptView();
    if (view == nullptr || !CheckConnected(/*silent=*/true)) {
        return std::nullopt;
    }
    const CString word = view->GetWordAtCaret(/*prefer_selection=*/false);
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (word.IsEmpty() || dialect == nullptr) {
        return std::nullopt;
    }
    if (const SDbObject* object = dialect->Objects.FindByName(word)) {
        return *object;
    }
    try {
        const CString database = m_connection.GetCurrentDatabase();
        if (!m_connection.LoadObjects(database, nullptr)) {
            return std::nullopt;
        }
    } catch (const CAsyncDBException&) {
        return std::nullopt;
    }
    if (const SDbObject* object = dialect->Objects.FindByName(word)) {
        return *object;
    }
    return std::nullopt;
}

CDlg_ObjectProperties* CChildFrame::ShowObjectProperties() {
    const std::optional<SDbObject> object = ObjectAtCaret();
    if (!object) {
        return nullptr;
    }
    SObjectTransfer& transfer = GetObjectTransfer();
    transfer.Reset();
    transfer.handler = &m_connection;
    transfer.object = *object;
    // A child of the window: it goes with the window, before the connection
    // its pages are bound to.
    auto* dialog = new CDlg_ObjectProperties(this);
    dialog->Create();
    dialog->show();
    return dialog;
}

void CChildFrame::SetScriptCatalogRequests(CEditObjView& view) {
    CEditObjView::SCatalogRequests requests;
    // Both are synchronous requests: a busy or closed connection answers
    // false, and completion goes on with the caches as they are.
    requests.load_objects = [this] {
        try {
            if (!m_connection.IsIdle() || m_connection.GetDialect() == nullptr) {
                return false;
            }
            return m_connection.LoadObjects(m_connection.GetCurrentDatabase(), nullptr);
        } catch (const CAsyncDBException&) {
            return false;
        }
    };
    requests.describe_object = [this](const SDbObject& object) {
        try {
            return m_connection.IsIdle() && m_connection.DescribeObject(object, nullptr);
        } catch (const CAsyncDBException&) {
            return false;
        }
    };
    requests.load_foreign_keys = [this] { return m_connection.LoadForeignKeys(); };
    view.SetCatalogRequests(std::move(requests));
}
