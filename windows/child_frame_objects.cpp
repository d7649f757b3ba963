// The query window's object commands: the object under the caret and its
// Object Properties dialog.

#include <algorithm>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/qualified_name.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "foundation/lang_text.h"
#include "platform/gui/message_box.h"
#include "windows/child_frame.h"
#include "windows/object_properties_dlg.h"

CString CChildFrame::NameAtCaret() const {
    CEditObjView* view = GetActiveScriptView();
    if (view == nullptr) {
        return CString();
    }
    const STextPos caret = view->GetCaret();
    const CTextBuffer* buffer = view->GetTextBuffer();
    if (buffer != nullptr && caret.y >= 0 && caret.y < view->GetLineCount()) {
        const char16_t* text = view->GetLineText(caret.y);
        const int length = view->GetLineLength(caret.y);
        const int pos = std::min(buffer->ColumnToChar(caret.y, caret.x), length);
        int first = 0;
        int last = 0;
        if (text != nullptr && FindQualifiedNameAt(text, length, pos, first, last)) {
            return CString(text + first, last - first);
        }
    }
    return view->GetWordAtCaret(/*prefer_selection=*/false);
}

std::optional<SDbObject> CChildFrame::ObjectAtCaret(CString* name) {
    if (GetActiveScriptView() == nullptr || !CheckConnected(/*silent=*/true)) {
        return std::nullopt;
    }
    const CString written = NameAtCaret();
    if (name != nullptr) {
        *name = written;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    SQualifiedName pattern;
    if (written.IsEmpty() || dialect == nullptr || pattern.Parse(written.GetString()) == 0) {
        return std::nullopt;
    }
    if (const SDbObject* object = dialect->FindObject(pattern)) {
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
    if (const SDbObject* object = dialect->FindObject(pattern)) {
        return *object;
    }
    return std::nullopt;
}

CDlg_ObjectProperties* CChildFrame::ShowObjectProperties() {
    CString name;
    const std::optional<SDbObject> object = ObjectAtCaret(&name);
    if (!object) {
        // Only a command that had a name to look for says it found nothing.
        if (!name.IsEmpty()) {
            TwMessageBox(this, name + u" " + LangText(u"NotFound"), CString(), MB_ICONINFORMATION);
        }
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
