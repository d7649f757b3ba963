#include "shell/tarvon_doc.h"

#include "dbaccess/db_command.h"
#include "dbaccess/odbc/odbc_discovery.h"
#include "foundation/file.h"
#include "platform/gui/message_box.h"
#include "shell/login_dialog.h"
#include "shell/registered_servers.h"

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

CTarvonDoc::CTarvonDoc() {
    // A SQLite file is made only where the user asks for a new database (the
    // login dialog asks); a connect never makes one of a file gone missing.
    m_connection.SetCreatesMissingFile(false);
}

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
    QWidget* parent = m_dialog_parent.data();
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
    // A restored window that never connected since writes back what was
    // read: the handler then holds the registration's values, not the
    // session's.
    const bool as_read = m_has_read_connection && m_connection.IsDisconnected() &&
                         m_connection.GetDbmsType() == m_read_connection.type &&
                         m_connection.GetServer() == m_read_connection.name;
    if (as_read) {
        connection.AddAttribute(kSessionConnectionType).GetNode().payload.SetValueInt(m_read_connection.type);
        connection.AddAttribute(kSessionConnectionName).SetValue(m_read_connection.name.View());
        connection.AddAttribute(kSessionConnectionDb).SetValue(m_read_connection.database.View());
        if (!m_read_connection.start_database.IsEmpty()) {
            connection.AddAttribute(kSessionConnectionStartDb).SetValue(m_read_connection.start_database.View());
        }
        return true;
    }
    m_has_read_connection = false;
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
    m_restore_error.Empty();
    const SXMLNodeRef connection = element.FindChild(kSessionConnection);
    if (connection.IsNull()) {
        return false;
    }
    const SXMLNodeRef type = connection.FindAttribute(kSessionConnectionType);
    const SXMLNodeRef name = connection.FindAttribute(kSessionConnectionName);
    if (type.IsNull() || name.IsNull()) {
        return false;
    }
    const SXMLNodeRef database = connection.FindAttribute(kSessionConnectionDb);
    const SXMLNodeRef start_database = connection.FindAttribute(kSessionConnectionStartDb);
    m_read_connection.type = AttributeInt(type);
    m_read_connection.name = name.GetValue();
    m_read_connection.database = database.IsNull() ? CString() : CString(database.GetValue());
    m_read_connection.start_database = start_database.IsNull() ? CString() : CString(start_database.GetValue());
    m_has_read_connection = true;
    const auto dbms_type = static_cast<DBMS_TYPE>(m_read_connection.type);
    const auto connect = [&](UINT flags) {
        try {
            return ConnectWithDialog(dbms_type, name.GetValue(), flags);
        } catch (const DBException&) {
        } catch (const CAsyncDBException&) {
        }
        return false;
    };
    // The SQLite driver makes an empty database where the file it is given
    // is missing: a session names a file the user chose once, so a file gone
    // since is a reason to stay disconnected, never one to make it anew.
    const CString sqlite_file = dbms_type == DBMS_SQLITE ? SessionSqliteFile() : CString();
    if (open_connections && !sqlite_file.IsEmpty() && !FileExists(sqlite_file.GetString())) {
        m_restore_error = m_read_connection.name + u": the database file " + sqlite_file + u" does not exist.";
        return connect(kSessionConnectLater);
    }
    bool ready = connect(open_connections ? kSessionConnectNow : kSessionConnectLater);
    if (!ready && open_connections) {
        // The window stays, with its scripts, and connects when asked.
        const CString reason = m_connection.GetResultText();
        m_restore_error =
            m_read_connection.name + u": " + (reason.IsEmpty() ? CString(u"the connection failed.") : reason);
        ready = connect(kSessionConnectLater);
    }
    if (ready && !m_read_connection.database.IsEmpty() && !SwitchToDatabase(m_read_connection.database)) {
        // The session's database is gone, or the server refuses it: the
        // window opens disconnected with the reason, as for a server that
        // cannot be reached, and keeps the session's values for the next
        // save.
        const CString reason = m_connection.GetResultText();
        m_restore_error =
            m_read_connection.name + u": " +
            (reason.IsEmpty() ? u"the database " + m_read_connection.database + u" could not be opened." : reason);
        m_connection.Stop(/*keep_command=*/false, kCloseWaitMs);
        ready = connect(kSessionConnectLater);
    }
    if (!ready) {
        if (m_restore_error.IsEmpty()) {
            m_restore_error = m_connection.GetResultText();
        }
        return false;
    }
    return true;
}

// The file of a SQLite session window: its database, else its server's;
// a server named by registration (the demo's "Demo") has its file in the
// registration's database field, and a data source in its own entry. A name
// without a folder (a schema, or a file the driver finds relative to the
// folder it runs in) is not checked.
CString CTarvonDoc::SessionSqliteFile() const {
    const auto has_folder = [](const CString& name) { return name.Find(u'/') >= 0; };
    if (has_folder(m_read_connection.database)) {
        return m_read_connection.database;
    }
    const CString registered = RegistrationField(ReadRegistration(DBMS_SQLITE, m_read_connection.name), 0);
    if (has_folder(registered)) {
        return registered;
    }
    const CString file = GetSqliteConnectFile(m_read_connection.name, CString());
    return has_folder(file) ? file : CString();
}

bool CTarvonDoc::SwitchToDatabase(const CString& database) {
    try {
        return m_connection.SetCurrentDatabase(database);
    } catch (const DBException&) {
    } catch (const CAsyncDBException&) {
    }
    return false;
}

void CTarvonDoc::OnCloseDocument() {
    // Cancel, disconnect, end the worker. A closing window never waits on a
    // request still with its server, which may be silent for as long as it
    // likes: that connection is left to end on its own, and quitting gives
    // it the rest of its time. An idle one gets a moment to say goodbye.
    m_connection.Stop(/*keep_command=*/false, m_connection.IsBusy() ? 0 : kCloseWaitMs);
}

void CTarvonDoc::SetLoginConnectForTesting(FLoginConnect connect) {
    LoginConnectOverride() = std::move(connect);
}
