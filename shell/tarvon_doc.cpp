#include "shell/tarvon_doc.h"

#include "dbaccess/db_command.h"
#include "platform/gui/message_box.h"
#include "shell/login_dialog.h"
#include "shell/main_frame.h"

namespace {

// How long closing a query window waits for its connection to end.
constexpr DWORD kCloseWaitMs = 1000;

CTarvonDoc::FLoginConnect& LoginConnectOverride() {
    static CTarvonDoc::FLoginConnect connect;
    return connect;
}

// The integer value of an attribute, 0 when the text holds none.
int AttributeInt(const SXMLNodeRef& attribute) {
    return attribute.GetNode().payload.ValueAsInt();
}

} // namespace

CTarvonDoc::CTarvonDoc() = default;

CTarvonDoc::~CTarvonDoc() {
    // The handler's own destructor stops it too; stopping here first keeps
    // the order of the design (the worker ends before the document's other
    // members go) explicit.
    CTarvonDoc::OnCloseDocument();
}

bool CTarvonDoc::ConnectDirect(DBMS_TYPE dbms_type, const char16_t* server, const char16_t* database,
                               const char16_t* user, const char16_t* password, const char16_t* options,
                               bool production) {
    return m_connection.Connect(dbms_type, server, database, user, password, options, /*start_thread=*/true,
                                production);
}

bool CTarvonDoc::ConnectWithDialog(DBMS_TYPE dbms_type, const char16_t* server, UINT flags) {
    QWidget* parent = CMainFrame::Instance();
    if (const FLoginConnect& connect = LoginConnectOverride()) {
        return connect(m_connection, dbms_type, server, flags, parent);
    }
    return ConnectWithLoginDialog(&m_connection, dbms_type, server, flags, parent);
}

bool CTarvonDoc::CanSaveInSession() {
    return true;
}

bool CTarvonDoc::SaveSessionState(SXMLNodeRef element) {
    SXMLNodeRef connection = element.AddChild(kSessionConnection);
    connection.AddAttribute(kSessionConnectionType).GetNode().payload.SetValueInt(m_connection.GetDbmsType());
    const CString server = m_connection.GetServer();
    connection.AddAttribute(kSessionConnectionName).SetValue(std::u16string_view(server.GetString()));
    const CString database = m_connection.GetCurrentDatabase();
    connection.AddAttribute(kSessionConnectionDb).SetValue(std::u16string_view(database.GetString()));
    const CString start_database = m_connection.GetConnectDatabase();
    if (!start_database.IsEmpty()) {
        connection.AddAttribute(kSessionConnectionStartDb).SetValue(std::u16string_view(start_database.GetString()));
    }
    return true;
}

bool CTarvonDoc::LoadSessionState(SXMLNodeRef element, bool open_connections) {
    m_restored = true;
    const SXMLNodeRef connection = element.FindChild(kSessionConnection);
    if (connection.IsNull()) {
        return false;
    }
    const SXMLNodeRef type = connection.FindAttribute(kSessionConnectionType);
    const SXMLNodeRef name = connection.FindAttribute(kSessionConnectionName);
    if (type.IsNull() || name.IsNull()) {
        return false;
    }
    try {
        const UINT flags = open_connections ? kSessionConnectNow : kSessionConnectLater;
        if (!ConnectWithDialog(static_cast<DBMS_TYPE>(AttributeInt(type)), name.GetValue(), flags)) {
            return false;
        }
        const SXMLNodeRef database = connection.FindAttribute(kSessionConnectionDb);
        if (!database.IsNull() && database.GetValue()[0] != u'\0') {
            m_connection.SetCurrentDatabase(database.GetValue());
        }
        return true;
    } catch (const DBException&) {
        TwMessageBox(m_connection.GetResultText(), MB_OK | MB_ICONSTOP);
        return false;
    } catch (const CAsyncDBException&) {
        TwMessageBox(m_connection.GetResultText(), MB_OK | MB_ICONSTOP);
        return false;
    }
}

void CTarvonDoc::OnCloseDocument() {
    // Cancel, disconnect, end the worker. A closing window waits only
    // briefly: a connection whose server has not answered by then is left
    // to end on its own, and quitting gives it the rest of its time.
    m_connection.Stop(/*keep_command=*/false, kCloseWaitMs);
}

void CTarvonDoc::SetLoginConnectForTesting(FLoginConnect connect) {
    LoginConnectOverride() = std::move(connect);
}
