#pragma once
// The query window's connection commands: Connect, Disconnect and closing
// the connection, the database combo and its filter, the start-up script,
// transactions, auto-commit, Production mode, statistics, the password
// change and the admin menu. Made with the window, whose connection, combo,
// messages and object list it works on. Connecting itself (Reconnect,
// ConnectAndRefresh) is the window's, as the window is made for a
// connection.

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CChildFrame;
class KCommandTable;
class QMenu;
class QTimer;

class KQueryConnection {
public:
    explicit KQueryConnection(CChildFrame& frame);
    KQueryConnection(const KQueryConnection&) = delete;
    KQueryConnection& operator=(const KQueryConnection&) = delete;

    // Close Connection, Connect, Connect As User, Disconnect, the
    // transaction commands, Auto Commit, Production mode, the schema filter,
    // statistics, Change Password and the admin items
    // (ID_ADMIN_FIRST..ID_ADMIN_LAST).
    void RegisterCommands(KCommandTable& table);

    // RefreshDatabases flags.
    static constexpr DWORD kRefreshDatabaseList = 1; // the database combo is filled again
    static constexpr DWORD kRefreshLoadObjects = 2;  // the chosen database becomes current, its objects loaded
    static constexpr DWORD kRefreshObjectList = 4;   // the object list is filled again
    static constexpr DWORD kRefreshSetSchema = 8;    // the chosen schema becomes current
    static constexpr DWORD kRefreshKeepFocus = 16;   // the focus stays where it is (else: the script)
    // The database combo, the current database and the object list follow
    // `flags`; false when a request failed (the user was told) or a query
    // runs.
    bool RefreshDatabases(DWORD flags);
    // A run moved the session to another database or schema (USE, SET
    // search_path): the combo and the object list follow the database the
    // worker published, as if it had been chosen in the combo; when none is
    // current (an emptied search_path) the combo names none and the object
    // list shows what the session finds. Nothing when the combo already
    // shows it or the connection is not idle.
    void FollowCurrentDatabase();
    // True while the combo names none because the session has none (until
    // a run or a choice makes one current again).
    bool ShowsNoCurrentDatabase() const {
        return m_shows_none;
    }
    // The database combo's selection ended: the chosen database (or schema,
    // where the dialect lists all schemas) becomes current.
    void OnDatabaseChosen();
    // The server type's "StartupScript" runs statement by statement without
    // fetching rows; a failing statement's text becomes an error message.
    void RunStartupScript();
    // Disconnect (and the idle auto-close): the connection stops and the
    // window shows it disconnected.
    void Disconnect();
    // BEGIN TRANSACTION, COMMIT and ROLLBACK (catalog operations 28-30) run
    // synchronously; false when refused or failed (the user was told).
    bool RunTransactionCommand(int operation);
    // The admin menu (its first item ID_ADMIN_FIRST) rebuilt for the
    // connection's dialect: one item per server-information entry.
    void FillAdminMenu(QMenu& menu);
    // Runs entry `index` of the dialect's server-information list and shows
    // its rows; false when it could not run.
    bool RunAdminItem(int index);
    // The menus of the main frame that hold the admin items are filled, for
    // the query window active then, each time they open.
    void HookAdminMenu();
    // WM_SETTINGS_CHANGED for colours to the window and its descendants:
    // Production mode and a new connection change the connection's colours.
    void BroadcastColorsChanged();

private:
    void ToggleAutoCommit();
    void ToggleProductionMode();
    void EditSchemaFilter();
    void ChangePassword();

    // A switch the user stopped may still be made once the server answers:
    // the window watches for the request's end, then follows the session
    // and says so.
    void WatchStoppedSwitch(const CString& shown);
    void OnStoppedSwitchEnded();

    CChildFrame& m_frame;
    QTimer* m_switch_watch = nullptr;
    CString m_switch_shown; // the database the window showed after the stop
    bool m_shows_none = false;
};
