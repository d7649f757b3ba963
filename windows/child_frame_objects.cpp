// What the query window's script views ask of its connection for their
// completion: the object cache of the current database, an object's members.

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "windows/child_frame.h"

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
