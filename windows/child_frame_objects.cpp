// What the query window's script views ask of its connection for their
// completion: the object cache of the current database, an object's members.

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "platform/gui/server_wait.h"
#include "windows/child_frame.h"

void CChildFrame::SetScriptCatalogRequests(CEditObjView& view) {
    CEditObjView::SCatalogRequests requests;
    // Synchronous requests made while the user types: a busy or closed
    // connection answers false, and completion goes on with the caches as
    // they are. Their waits take no key away (KTypingLookupScope) and are
    // short: a server that takes longer is left to answer for the next list.
    requests.load_objects = [this] {
        const KTypingLookupScope typing;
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
        const KTypingLookupScope typing;
        try {
            return m_connection.IsIdle() && m_connection.DescribeObject(object, nullptr);
        } catch (const CAsyncDBException&) {
            return false;
        }
    };
    requests.load_foreign_keys = [this] {
        const KTypingLookupScope typing;
        return m_connection.LoadForeignKeys();
    };
    view.SetCatalogRequests(std::move(requests));
}
