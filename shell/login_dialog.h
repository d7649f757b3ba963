#pragma once
// CLogin: the one dialog every connection goes through. It offers the DBMS
// types of the descriptor table, the servers registered for the chosen type,
// the database, user, password and type-specific options, connects a
// KConnectionHandler and remembers the server as a registered server
// (shell/registered_servers.h). Without a handler it edits a registration
// only. Run with LOGIN_SILENT it loads the stored registration and connects
// without showing anything (session restore).
//
// Threads: the window thread only.

#include <QDialog>

#include "dbaccess/dbms_info.h"
#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"
#include "shell/registered_servers.h"

class KConnectionHandler;
class CComboColumnBox;
class CEditFlat;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Run flags.
inline constexpr UINT LOGIN_SILENT = 0x1;         // stored registration, no dialog
inline constexpr UINT LOGIN_NO_CONNECT = 0x2;     // with LOGIN_SILENT: keep the parameters, do not connect yet
inline constexpr UINT LOGIN_FIXED = 0x4;          // server and type given and fixed
inline constexpr UINT LOGIN_FIXED_EDITABLE = 0x8; // with LOGIN_FIXED: server and database stay editable
inline constexpr UINT LOGIN_QUIET = 0x10;         // with LOGIN_SILENT: a failure shows no box (the caller reports it)
inline constexpr UINT LOGIN_START_TYPE = 0x20;    // no server given: start on the type given and its last server

// Control ids the logic refers to.
inline constexpr int IDC_LOGIN_DBMS_TYPE = 1006;
inline constexpr int IDC_LOGIN_SERVER = 1029;
inline constexpr int IDC_LOGIN_DISCOVER = 1180;
inline constexpr int IDC_LOGIN_DATABASE = 1001;
inline constexpr int IDC_LOGIN_USER = 1002;
inline constexpr int IDC_LOGIN_PASSWORD = 1003;
inline constexpr int IDC_LOGIN_OPTIONS = 1005;
inline constexpr int IDC_LOGIN_CONNECT_MODE = 1231;
inline constexpr int IDC_LOGIN_USE_ODBC = 1011;
inline constexpr int IDC_LOGIN_PRODUCTION = 1012;
inline constexpr int IDC_LOGIN_REMEMBER = 1009;
inline constexpr int IDC_LOGIN_SET_ALIAS = 3;

// Runs a CLogin for the handler; true when it connected (or, with
// LOGIN_NO_CONNECT, prepared the connection).
bool ConnectWithLoginDialog(KConnectionHandler* handler, DBMS_TYPE dbms_type, const char16_t* server, UINT flags,
                            QWidget* parent = nullptr);

// After a password change: rewrites the password field of the server's
// registration when it holds the scrambled old password. Nothing when the
// server has no registration or its field holds something else.
void UpdateRegisteredPassword(KConnectionHandler& handler, const char16_t* old_password);

class CLogin : public QDialog {
public:
    // Without a handler the dialog edits a registration only.
    explicit CLogin(KConnectionHandler* handler, QWidget* parent = nullptr);
    ~CLogin() override;

    // Shows the dialog modally (or, with LOGIN_SILENT, connects from the
    // registration); true when it ended with OK or connected.
    bool Run(DBMS_TYPE dbms_type, const char16_t* server, UINT flags);
    // What Run does before it shows the dialog; for callers that show it
    // themselves (tests, the login demo).
    void Prepare(DBMS_TYPE dbms_type, const char16_t* server, UINT flags);

    // The controls, for tests.
    QWidget* Control(int id) const;
    DBMS_TYPE GetSelectedType() const;

    void OnServerTypeChanged();
    void OnServerChanged();
    // Starts reading the type's server lists off the window thread; the list
    // shows once they are read. Nothing while a read is under way.
    void OnDiscoverServers();
    // A read started by the discover button is under way.
    bool IsDiscovering() const;
    void OnSetAlias();
    void accept() override;
    // While a connect runs, gives it up instead of closing the dialog.
    void reject() override;
    // A connect started by OK is running; the dialog takes only Cancel.
    bool IsConnecting() const;

private:
    struct SControls;
    void BuildLayout();
    void FillTypeList();
    // Loads the registration of the preset (or last used) server of the type.
    void FillServerList(DBMS_TYPE dbms_type);
    void ParseRegistration(const CString& value, bool silent);
    void ShowTypeControls(const SDbmsInfo& info);
    void PutTexts();
    void TakeTexts();
    bool SaveRegistration();
    bool ConfirmNewSqliteFile();
    bool ConnectTakingCancel();
    CString BuildOptions() const;
    void OnServersDiscovered();
    void UpdateDiscoverButton(const SDbmsInfo& info);

    KConnectionHandler* m_handler;
    UINT m_flags = 0;
    bool m_dialog_mode = false;
    DBMS_TYPE m_type = DBMS_NONE;
    CString m_start_server;
    CString m_server;
    CString m_database;
    CString m_user;
    CString m_password;
    CString m_options;
    CString m_connect_mode;
    bool m_use_odbc = false;
    bool m_production = false;
    bool m_remember = false;
    bool m_connecting = false;
    bool m_connect_cancelled = false;
    SControls* m_controls = nullptr;
};
