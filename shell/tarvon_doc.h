#pragma once
// CTarvonDoc: the query window's document. It owns the window's connection
// (a KConnectionHandler, by value) and writes and reads the connection part
// ("CONNECTION") of a session file. Closing or destroying the document stops
// the connection and ends its worker thread.
//
// Threads: the window thread only.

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
// are not to connect yet, keeping the parameters only.
inline constexpr UINT kSessionConnectNow = 0x1 | 0x4;
inline constexpr UINT kSessionConnectLater = 0x1 | 0x2 | 0x4;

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
    // Connects through the login dialog (shell/login_dialog.h flags).
    bool ConnectWithDialog(DBMS_TYPE dbms_type, const char16_t* server, UINT flags);

    bool CanSaveInSession() override;
    // Adds a CONNECTION child: type, server name, current database and, when
    // not empty, the database given at connect.
    bool SaveSessionState(SXMLNodeRef element) override;
    // Reconnects from the CONNECTION child of `element`; false when it is
    // missing, lacks "type" or "name", or the connection failed. A current
    // database stored with it is selected after connecting.
    bool LoadSessionState(SXMLNodeRef element, bool open_connections) override;
    // Stops the connection: cancel, wait, disconnect, end the worker.
    void OnCloseDocument() override;

    // Tests replace the login dialog; an empty function restores it.
    using FLoginConnect = std::function<bool(KConnectionHandler& handler, DBMS_TYPE dbms_type, const char16_t* server,
                                             UINT flags, QWidget* parent)>;
    static void SetLoginConnectForTesting(FLoginConnect connect);

private:
    KConnectionHandler m_connection;
    bool m_restored = false;
};
