#pragma once
// CTarvonDoc: the query window's document. It owns the window's connection
// (a KConnectionHandler, by value) and writes and reads the connection part
// ("CONNECTION") of a session file. Closing or destroying the document stops
// the connection and ends its worker thread.
//
// Threads: the window thread only.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "shell/doc_base.h"

// The session element and its attributes.
inline constexpr char16_t kSessionConnection[] = u"CONNECTION";
inline constexpr char16_t kSessionConnectionType[] = u"type";
inline constexpr char16_t kSessionConnectionName[] = u"name";
inline constexpr char16_t kSessionConnectionDb[] = u"db";
inline constexpr char16_t kSessionConnectionStartDb[] = u"sdb";

// How a session restore connects (the login dialog's flags): from the stored
// registration without a dialog, as a session restore, and, when the windows
// are not to connect yet, keeping the parameters only; a failure shows no box
// of its own (the session restore reports them together).
inline constexpr UINT kSessionConnectNow = 0x1 | 0x4 | 0x10;
inline constexpr UINT kSessionConnectLater = 0x1 | 0x2 | 0x4 | 0x10;

class CTarvonDoc : public CDocBase {
public:
    CTarvonDoc();
    // Stops the connection and waits for its worker (see OnCloseDocument).
    ~CTarvonDoc() override;

    KConnectionHandler& GetConnection() {
        return m_connection;
    }
    // Set once the document came from a session; stays set.
    bool IsRestored() const {
        return m_restored;
    }

    // Connects with the given values and a worker thread. False when the
    // connection failed; the handler's result text says why.
    bool ConnectDirect(DBMS_TYPE dbms_type, const char16_t* server, const char16_t* database, const char16_t* user,
                       const char16_t* password, const char16_t* options, bool production);
    // Connects through the login dialog (shell/login_dialog.h flags), shown
    // over the dialog parent.
    bool ConnectWithDialog(DBMS_TYPE dbms_type, const char16_t* server, UINT flags);
    // The window the login dialog is shown over (the main frame, handed in
    // by the document's template); none, or gone, gives a dialog of its own.
    void SetDialogParent(QWidget* parent) {
        m_dialog_parent = parent;
    }

    bool CanSaveInSession() override;
    // Adds a CONNECTION child: type, server name, current database and, when
    // not empty, the database given at connect.
    bool SaveSessionState(SXMLNodeRef element) override;
    // Reconnects from the CONNECTION child of `element`. A connection that
    // fails leaves the document with the connection's parameters only (as
    // when the windows are not to connect yet) and its message in
    // GetRestoreError. False when the child is missing, lacks "type" or
    // "name", or not even the parameters could be taken. A current database
    // stored with it is selected; one that cannot be (dropped since) leaves
    // the document disconnected as a failed connection does.
    bool LoadSessionState(SXMLNodeRef element, bool open_connections) override;
    // Why the connection failed at restore; empty when it did not.
    const CString& GetRestoreError() const {
        return m_restore_error;
    }
    // Stops the connection: cancel, wait, disconnect, end the worker.
    void OnCloseDocument() override;

    // Tests replace the login dialog; an empty function restores it.
    using FLoginConnect = std::function<bool(KConnectionHandler& handler, DBMS_TYPE dbms_type, const char16_t* server,
                                             UINT flags, QWidget* parent)>;
    static void SetLoginConnectForTesting(FLoginConnect connect);

private:
    // The CONNECTION element as it was read at restore: written back as it
    // stands while the window has not connected since.
    struct SReadConnection {
        int type = 0;
        CString name;
        CString database;
        CString start_database;
    };

    // Selects the database on the connection; false, with the connection's
    // message, when the server refuses it.
    bool SwitchToDatabase(const CString& database);
    CString SessionSqliteFile() const;

    KConnectionHandler m_connection;
    QPointer<QWidget> m_dialog_parent;
    bool m_restored = false;
    bool m_has_read_connection = false;
    SReadConnection m_read_connection;
    CString m_restore_error;
};
