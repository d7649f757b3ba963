// The query window's connection commands: connecting again, disconnecting, the database combo
// and its filter, the start-up script, transactions, auto-commit, Production
// mode, statistics, the password change and the admin menu.

#include "windows/query_connection.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/connection_requests.h"
#include "dialects/catalog_operations.h"
#include "dialects/dialect_traits.h"
#include "dialects/remaining_script.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/exception.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "framework/combo_column_box.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "grid/grid_wnd.h"
#include "platform/core/window_messages.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/db_message_view.h"
#include "windows/dynamic_menu.h"
#include "windows/favorites_store.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"
#include "windows/query_run.h"
#include "windows/tab_bar_view.h"

namespace {

// The widest the database combo's list grows.
constexpr int kDatabaseListMaxWidth = 300;
// How often the window looks whether a stopped switch has ended.
constexpr int kStoppedSwitchWatchMs = 200;
// InitSession: toggle auto-commit.
constexpr std::int32_t kToggleAutoCommit = static_cast<std::int32_t>(0x80002000u);
// Admin items run for an object of the current database with these flags.
constexpr std::int32_t kAdminObjectFlags = 0x40000;
// Stands in for the handler's result text in RefreshDatabases when a request failed without
// leaving one, so the error box is not blank.
constexpr char16_t kConnectionLost[] = u"General Error. Connection to server probably lost";

// The wait cursor while the server answers.
class KWaitCursor {
public:
    // Qt keeps override cursors on a stack, so nested objects of this class work as long as each
    // set is matched by one restore.
    KWaitCursor() {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~KWaitCursor() {
        QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and take a cursor set by other code off the
    // stack.
    KWaitCursor(const KWaitCursor&) = delete;
    KWaitCursor& operator=(const KWaitCursor&) = delete;
};

} // namespace

// Keeps just a reference to the frame. The methods ask the frame for its connection, combo and
// views when they run, so this object must not be used after the frame is gone.
KQueryConnection::KQueryConnection(CChildFrame& frame) : m_frame(frame) {
}

// ---- Disconnecting ----------------------------------------------------------------------------

void KQueryConnection::Disconnect() {
    KConnectionHandler& connection = m_frame.GetConnection();
    // Read before Cancel and kept, because the message below is about the run that was going when
    // the disconnect was asked for.
    const bool running = m_frame.IsQueryRunning();
    if (running) {
        m_frame.GetRun().GetRunner().Cancel();
    }
    // Nothing is left to stop. A handler that is disconnected but still holds a command goes on,
    // so that the command is released too by the Stop below.
    if (connection.IsDisconnected() && connection.GetCommand() == nullptr) {
        return;
    }
    // A request still inside the client library is not waited for: its
    // server may be silent for as long as it likes. The worker is given up
    // and ends on its own once the client returns.
    connection.Stop(/*keep_command=*/false, connection.IsBusy() ? 0 : kStopWaitMs);
    if (running) {
        m_frame.AddMessage(LangText(u"RunStoppedByDisconnect"), -1, CString(), /*error=*/true);
    }
    m_frame.GetRun().GetRunner().OnConnectionStopped();
    m_frame.OnDisconnected();
    // The list is repainted and not reloaded, as no connection is left to load from. There may be
    // no list view yet.
    if (CObjectListView* list = m_frame.GetObjectList().GetView()) {
        list->update();
    }
}

void KQueryConnection::BroadcastColorsChanged() {
    // The frame is sent the message by itself, since findChildren returns the widgets below it, at
    // any depth, but not the frame.
    SendMessage(m_frame.GetHwnd(), WM_SETTINGS_CHANGED, kSettingsColorsOnly, 0);
    for (QWidget* child : m_frame.findChildren<QWidget*>()) {
        // Widgets that are no message targets have no handle to send to; the cast gives null for
        // them and they are passed over.
        if (auto* target = dynamic_cast<KQtMessageTarget*>(child)) {
            SendMessage(target->GetHwnd(), WM_SETTINGS_CHANGED, kSettingsColorsOnly, 0);
        }
    }
}

// ---- Databases --------------------------------------------------------------------------------

bool KQueryConnection::RefreshDatabases(DWORD flags) {
    // The flags choose the steps, which run in a fixed order: refill the combo, switch the session
    // to the combo's database, load its objects, refresh the object list. Whatever the outcome,
    // the code after the catch then brings the combo and the info field into line with the
    // database the session is really in.
    KConnectionHandler& connection = m_frame.GetConnection();
    CComboColumnBox* combo = m_frame.GetDatabaseCombo();
    // A running statement owns the connection, so nothing is sent and false is returned without a
    // message.
    if (m_frame.IsQueryRunning() || combo == nullptr) {
        return false;
    }
    KWaitCursor wait;
    const bool connected = !connection.IsDisconnected();
    // Declared outside the try because the code after the catch compares it with the session's
    // database. It stays empty if the request for the list fails, and the combo is then set to the
    // current database.
    CString target;
    bool succeeded = true;
    try {
        if ((flags & kRefreshDatabaseList) != 0 && connected) {
            // The choice has to be read before the combo is cleared; with nothing chosen, the
            // session's own database is selected again.
            CString selected = FromQString(combo->currentText());
            if (selected.IsEmpty()) {
                selected = connection.GetCurrentDatabase();
            }
            // The synchronous mark is set ahead of the request, so that the result set can be read
            // as soon as the call returns.
            connection.SetSynchronous();
            connection.RunCatalogOperation(SDbObject(), OP_DATABASES);
            SDBDataSet& databases = connection.GetResultSet();
            const SFavorites* favorites = m_frame.GetHost().GetFavorites(m_frame.GetConnectionKey(), /*create=*/true);
            const KNameFilter* filter = nullptr;
            if (favorites != nullptr) {
                // The filter is optional: while it stays null, each name from the catalog is
                // listed. The cast is there because the favorites come as const and FindFilter is
                // called on a non-const object.
                filter = const_cast<SFavorites*>(favorites)->FindFilter(kFavoritesDatabaseFilter);
            }
            // Clearing, adding and selecting items would emit the combo's change signals, and a
            // refill would then look like a choice made by the user.
            const QSignalBlocker quiet(combo);
            combo->clear();
            // Names that differ only in case (schemas "sales" and "Sales") are
            // two databases: each is listed, and found, exactly as it is.
            const auto listed_at = [combo](const CString& name) {
                // MatchFixedString alone ignores case in Qt; the second flag makes the comparison
                // exact. The result is -1 when the name is not listed.
                return combo->findText(ToQString(name), Qt::MatchFixedString | Qt::MatchCaseSensitive);
            };
            for (int row = 0; row < databases.GetRowCount(); ++row) {
                // The name is in column 0. A row without a name cannot be chosen, so it is left
                // out.
                if (databases.GetColumnCount() < 1 || databases.IsNull(row, 0)) {
                    continue;
                }
                const char16_t* name = databases.GetText(row, 0);
                if (filter != nullptr && !filter->Matches(name)) {
                    continue;
                }
                // A name the catalog returns twice is listed once: rows "sales", "Sales", "sales"
                // give the two entries "sales" and "Sales".
                if (listed_at(CString(name)) < 0) {
                    combo->addItem(ToQString(CString(name)));
                }
            }
            // The database the session is in is always listed, also where the
            // catalog names none (a file database) or the filter leaves it out.
            const CString current = connection.GetCurrentDatabase();
            if (!current.IsEmpty() && listed_at(current) < 0) {
                combo->addItem(ToQString(current));
            }
            // If the filter now hides the earlier choice, the index is -1 and the combo shows
            // nothing. The target below then falls back to the session's database, so a hidden
            // name is not switched to.
            combo->setCurrentIndex(listed_at(selected));
        }
        // Without a connection the old entries stay in the combo, but it is disabled.
        combo->setEnabled(connected && combo->count() > 0);
        combo->RecalcColumnWidths();
        combo->view()->setMaximumWidth(kDatabaseListMaxWidth);
        target = FromQString(combo->currentText());
        if (target.IsEmpty()) {
            target = connection.GetCurrentDatabase();
        }
        if ((flags & (kRefreshLoadObjects | kRefreshSetSchema)) != 0 && connected && !target.IsEmpty()) {
            // The switch comes before the load, so that the objects are read with the session
            // already in the target database. With kRefreshSetSchema alone the session is switched
            // and no objects are loaded.
            connection.SetCurrentDatabase(target);
            if ((flags & kRefreshLoadObjects) != 0) {
                connection.LoadObjects(target, nullptr);
            }
        }
        if ((flags & (kRefreshLoadObjects | kRefreshObjectList | kRefreshSetSchema)) != 0) {
            // No reload is asked for, since LoadObjects has already run where new objects were
            // wanted. This also runs without a connection, which lets the list show that state.
            m_frame.GetObjectList().Refresh(/*reload=*/false, /*keep_selection=*/true);
        }
    } catch (const CAsyncDBException&) {
        succeeded = false;
        // The text is read at once, before another request on the handler can replace it.
        CString reason = connection.GetResultText();
        if (reason.IsEmpty()) {
            reason = kConnectionLost;
        }
        TwMessageBox(&m_frame, reason, CString(), MB_ICONERROR);
        // A request that was stopped may still be carried out by the server later. The database
        // known now is handed to the watch, which compares it with the one the handler reports
        // once it is no longer busy.
        if (connection.IsBusy()) {
            // Stopped, and still with the server.
            WatchStoppedSwitch(connection.GetCurrentDatabase());
        }
    }
    // The active-connections list names the current database.
    if ((flags & (kRefreshLoadObjects | kRefreshSetSchema)) != 0) {
        m_frame.GetHost().OnConnectionStateChanged();
    }
    if (CEditObjView* view = m_frame.GetActiveScriptView()) {
        view->viewport()->update();
        if ((flags & kRefreshKeepFocus) == 0) {
            view->setFocus();
        }
    }
    // Runs after a failure too. If a switch from "a" to "b" failed, the target is "b" and the
    // session is still in "a", so the combo goes back to "a".
    const CString current = connection.GetCurrentDatabase();
    m_frame.GetResultTabs().SetInfoField(kInfoFieldDatabase, current);
    if (!current.IsEmpty() && current != target) {
        const QSignalBlocker quiet(combo);
        if (combo->FindItemByKey(ToQString(current)) < 0) {
            combo->AddUniqueString(ToQString(current));
        }
        combo->setCurrentIndex(combo->FindItemByKey(ToQString(current)));
    }
    m_frame.UpdateTitle();
    return succeeded;
}

void KQueryConnection::FollowCurrentDatabase() {
    KConnectionHandler& connection = m_frame.GetConnection();
    CComboColumnBox* combo = m_frame.GetDatabaseCombo();
    // Moving the combo can lead to requests in RefreshDatabases, so this waits for an idle
    // connection with no statement running; otherwise it does nothing and leaves the combo as it
    // is.
    if (combo == nullptr || connection.IsDisconnected() || !connection.IsIdle() || m_frame.IsQueryRunning()) {
        return;
    }
    const CString current = connection.GetCurrentDatabase();
    const QString shown = ToQString(current);
    // Returns without sending anything when the combo already agrees. This includes the case where
    // both are empty, so an emptied combo does not reload the object list on each call.
    if (combo->currentText() == shown) {
        return;
    }
    if (current.IsEmpty()) {
        // No database or schema is current (an emptied search_path): the
        // combo names none, and the object list shows what unqualified names
        // find now, which is nothing. Nothing is sent to change the session.
        {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(-1);
        }
        // Marks that the combo is empty because the session has no current database. The mark is
        // cleared when a database is followed or chosen again.
        m_shows_none = true;
        m_frame.GetResultTabs().SetInfoField(kInfoFieldDatabase, current);
        m_frame.GetObjectList().Refresh(/*reload=*/true, /*keep_selection=*/true);
        m_frame.GetHost().OnConnectionStateChanged();
        m_frame.UpdateTitle();
        return;
    }
    m_shows_none = false;
    {
        // Exactly as the server names it: "sales" and "Sales" are two schemas.
        const QSignalBlocker quiet(combo);
        // The session can be in a database that the list was not filled with, such as one hidden
        // by the filter, so the name is added when it is missing.
        if (combo->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
            combo->addItem(shown);
        }
        combo->setCurrentIndex(combo->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
    const bool schemas = (connection.GetExecFlags() & EXEC_LOAD_ALL_SCHEMAS) != 0;
    // RefreshDatabases takes its target from the combo's text, so the selection above must be made
    // first. The focus is kept because the user did not ask for this change, while a choice in the
    // combo moves the focus to the editor.
    RefreshDatabases((schemas ? kRefreshSetSchema : kRefreshLoadObjects) | kRefreshKeepFocus);
}

void KQueryConnection::WatchStoppedSwitch(const CString& shown) {
    m_switch_shown = shown;
    // The timer is made once, as a child of the frame, and used again for later switches. Starting
    // it while it runs begins the interval anew, with the name just stored.
    if (m_switch_watch == nullptr) {
        m_switch_watch = new QTimer(&m_frame);
        m_switch_watch->setInterval(kStoppedSwitchWatchMs);
        QObject::connect(m_switch_watch, &QTimer::timeout, &m_frame, [this] { OnStoppedSwitchEnded(); });
    }
    m_switch_watch->start();
}

// The worker learns the session's database as a switch ends, also a
// stopped one: where that is not the one the window showed, the switch was
// made after all, and the window goes there too before anything else is
// sent, so that the next statement runs where the box says.
void KQueryConnection::OnStoppedSwitchEnded() {
    KConnectionHandler& connection = m_frame.GetConnection();
    // Still with the server: the timer keeps running and looks again at its next tick.
    if (connection.IsBusy()) {
        return;
    }
    // Stopped before anything else is done, so that one stopped switch is reported once.
    m_switch_watch->stop();
    if (connection.IsDisconnected()) {
        return;
    }
    const CString current = connection.GetCurrentDatabase();
    // The stopped switch had no effect, so the window is already right and nothing is said.
    if (current.IsEmpty() || current == m_switch_shown) {
        return;
    }
    CString text;
    text.Format(u"The server has answered the database switch that was stopped, and made it: the session is in %s "
                u"now, and the window shows it.",
                current.GetString());
    m_frame.AddMessage(text, -1, CString(), /*error=*/true);
    m_frame.GetMessageView().Refresh();
    m_frame.GetMessageView().ScrollToEnd();
    FollowCurrentDatabase();
}

void KQueryConnection::OnDatabaseChosen() {
    KConnectionHandler& connection = m_frame.GetConnection();
    // A choice made while the connection is busy sends nothing.
    if (connection.IsDisconnected() || !connection.IsIdle() || m_frame.IsQueryRunning()) {
        return;
    }
    // The grid goes back to the script's own results when it shows others.
    if (!m_frame.IsPerStatementTabs()) {
        CTabBarView& tabs = m_frame.GetScriptTabs();
        // The tab's data is a plain pointer, so the cast relies on the script tabs holding nothing
        // but VDataSet pointers. It may be null, in which case the grid is left alone.
        if (auto* view = static_cast<VDataSet*>(tabs.GetTabData(tabs.ResolveTabIndex(TAB_ACTIVE)));
            view != nullptr && m_frame.GetResults().GetShownResultView() != view) {
            m_frame.GetResults().OnScriptTabActivated(view);
        }
    }
    m_shows_none = false;
    // With the objects of all schemas loaded, changing the session's schema is enough; otherwise
    // the objects of the chosen database have to be loaded as well.
    const bool schemas = (connection.GetExecFlags() & EXEC_LOAD_ALL_SCHEMAS) != 0;
    RefreshDatabases(schemas ? kRefreshSetSchema : kRefreshLoadObjects);
}

// ---- Start-up script --------------------------------------------------------------------------

void KQueryConnection::RunStartupScript() {
    KConnectionHandler& connection = m_frame.GetConnection();
    if (connection.IsDisconnected() || !connection.IsIdle()) {
        return;
    }
    const SDbmsInfo& info = FindDbmsInfo(connection.GetDbmsType());
    CSQLScriptor* dialect = connection.GetDialect();
    // The script is stored under the key of the DBMS and split into statements by the dialect, so
    // without either there is nothing to run.
    if (info.key == nullptr || info.key[0] == 0 || dialect == nullptr) {
        return;
    }
    KRemainingScript remaining(ReadSetting(ForDbms(kDbmsStartupScript, info.key)));
    bool any_error = false;
    // Tested before each statement, because a statement that loses the connection must end the
    // script instead of failing once for each one left.
    while (!connection.IsDisconnected()) {
        CString statement;
        bool taken = false;
        try {
            taken = dialect->GetNextStatement(nullptr, connection.GetCommand(), statement, remaining,
                                              /*enable_variables=*/false);
        } catch (const KException&) {
            // A statement that cannot be read ends the script in the same way as reaching its end;
            // the statements before it have already run.
            taken = false;
        }
        if (!taken) {
            break;
        }
        // An empty statement does not mark the end: the rest of the script may still hold
        // statements.
        if (statement.IsEmpty()) {
            continue;
        }
        try {
            connection.SetSynchronous();
            connection.Execute(statement.GetString(), kFetchModeNoRows);
        } catch (const CAsyncDBException&) {
            // A failed statement is reported and the next one still runs.
            m_frame.AddMessage(connection.GetResultText(), -1, CString(), /*error=*/true);
            any_error = true;
        }
    }
    // The view is refreshed once after the loop, however many statements failed, and not at all if
    // none did.
    if (any_error) {
        m_frame.GetMessageView().Refresh();
    }
}

// ---- Transactions -----------------------------------------------------------------------------

bool KQueryConnection::RunTransactionCommand(int operation) {
    // Shared by begin, commit and rollback, which differ just in the catalog operation. The empty
    // object passed below says that the operation concerns the session and no object in it.
    KConnectionHandler& connection = m_frame.GetConnection();
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    try {
        connection.SetSynchronous();
        connection.RunCatalogOperation(SDbObject(), operation);
    } catch (const CAsyncDBException&) {
        TwMessageBox(&m_frame, connection.GetResultText(), CString(), MB_ICONERROR);
        return false;
    }
    // Reached after success alone: a failed command leaves the idle countdown as it was.
    m_frame.RestartIdleCountdown();
    return true;
}

// ---- Admin menu -------------------------------------------------------------------------------

void KQueryConnection::FillAdminMenu(QMenu& menu) {
    KConnectionHandler& connection = m_frame.GetConnection();
    KCommandRegistry* registry = m_frame.GetHost().GetCommandRegistry();
    if (registry == nullptr) {
        return;
    }
    QAction* first = registry->FindAction(ID_ADMIN_FIRST);
    // The first admin action serves as the mark of the menu: a menu without it is not touched.
    // That is why the loop below leaves this action in place.
    if (first == nullptr || !menu.actions().contains(first)) {
        return;
    }
    // QMenu::actions() returns a list of its own, so actions can be removed from the menu while
    // the loop goes through it.
    for (QAction* action : menu.actions()) {
        if (action != first) {
            menu.removeAction(action);
            // Separators are made anew at each filling and would pile up in the menu if they were
            // just removed. The other actions come from the registry, which hands them out again,
            // so they must not be deleted.
            if (action->isSeparator() && action->property(kDynamicItemProperty).toBool()) {
                action->deleteLater();
            }
        }
    }
    CSQLScriptor* dialect = connection.GetDialect();
    const SServerInfoItem* items = dialect != nullptr ? dialect->GetServerInfoItems() : nullptr;
    // Only the first action is left in the menu then, and its state function in RegisterCommands
    // gives it the "not connected" caption.
    if (connection.IsDisconnected() || !connection.IsIdle() || items == nullptr || items[0].Caption == nullptr) {
        registry->UpdateActions();
        return;
    }
    // Starts at 1 because entry 0 is the first action, which was kept. The id is the first id plus
    // the position in the dialect's table: entry 3 has ID_ADMIN_FIRST + 3 even if entry 2 is a
    // separator or not supported. RunAdminItem depends on this to find the entry again.
    for (int index = 1; items[index].Caption != nullptr && ID_ADMIN_FIRST + index <= ID_ADMIN_LAST; ++index) {
        const SServerInfoItem& item = items[index];
        if (CString(item.Caption) == u"*") {
            QAction* separator = menu.addSeparator();
            separator->setProperty(kDynamicItemProperty, true);
            continue;
        }
        if (!dialect->IsOperationSupported(item.Operation)) {
            continue;
        }
        QAction& action = registry->GetAction(static_cast<UINT>(ID_ADMIN_FIRST + index), CString(item.Caption));
        menu.addAction(&action);
    }
    // Called after the items are in place, so that captions and enabled states match the
    // connection the menu was just filled for.
    registry->UpdateActions();
}

bool KQueryConnection::RunAdminItem(int index) {
    // The index is the position in the dialect's table of server info items, as numbered by
    // FillAdminMenu.
    KConnectionHandler& connection = m_frame.GetConnection();
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    m_frame.GetRun().ClearErrors();
    // The fields are blanked before the request, so that a failing item does not leave the figures
    // of an earlier run on display.
    for (int field :
         {kInfoFieldStatus, kInfoFieldReturnStatus, kInfoFieldElapsed, kInfoFieldStatement, kInfoFieldRows}) {
        m_frame.GetResultTabs().SetInfoField(field, CString(kInfoFieldBlank));
    }
    SDbObject object;
    object.Set(connection.GetCurrentDatabase().GetString(), u"", u"", u"", 0, kAdminObjectFlags);
    // The steady clock is not moved by changes of the system time, so the elapsed time cannot come
    // out negative.
    const auto started = std::chrono::steady_clock::now();
    bool ran = false;
    try {
        connection.SetSynchronous();
        // False and an exception are treated alike below: both mean that there is no result to
        // show.
        ran = connection.RunServerInfoItem(object, index);
    } catch (const CAsyncDBException&) {
        ran = false;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // The server's messages are shown for a failed item too, which is why this comes before the
    // test of the outcome.
    if (CDbCommand* command = connection.GetCommand()) {
        for (const SDbMessage& message : command->messages) {
            m_frame.AddMessage(CString(message.text), -1, CString(), message.error == 1);
        }
    }
    if (!ran) {
        const CString reason = connection.GetResultText();
        if (!reason.IsEmpty()) {
            m_frame.AddMessage(reason, -1, CString(), /*error=*/true);
        }
        m_frame.GetMessageView().Refresh();
        return false;
    }
    // The result area is prepared after success alone, so a failed item leaves the results shown
    // before it in place.
    m_frame.GetResults().PrepareRun();
    SDBDataSet& rows = connection.GetResultSet();
    m_frame.GetResults().ShowResultSet(rows, rows.GetRowCount(), 1, 0,
                                       static_cast<int>(std::min<std::int64_t>(elapsed, INT32_MAX)));
    m_frame.GetResults().ShowResultCounters(m_frame.GetResults().GetShownResultView());
    m_frame.GetMessageView().Refresh();
    return true;
}

void KQueryConnection::HookAdminMenu() {
    KCommandRegistry* registry = m_frame.GetHost().GetCommandRegistry();
    if (registry == nullptr) {
        return;
    }
    // The menus are the main frame's: they show the admin items of the
    // query window active when they open.
    HookDynamicMenu(*registry, ID_ADMIN_FIRST, &m_frame, [](QMenu& menu, QObject* active) {
        // The active object may be null or a window of another kind; the menu is then left as it
        // is. The frame filled for is the active one, which need not be the frame that made this
        // hook.
        if (auto* frame = dynamic_cast<CChildFrame*>(active)) {
            frame->GetConnectionCommands().FillAdminMenu(menu);
        }
    });
}

// ---- Commands ---------------------------------------------------------------------------------

void KQueryConnection::ToggleAutoCommit() {
    KConnectionHandler& connection = m_frame.GetConnection();
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return;
    }
    try {
        connection.InitSession(kToggleAutoCommit);
    } catch (const CAsyncDBException&) {
        TwMessageBox(&m_frame, connection.GetResultText(), CString(), MB_ICONERROR);
    }
}

void KQueryConnection::ToggleProductionMode() {
    KConnectionHandler& connection = m_frame.GetConnection();
    // No connection is asked for here, and the command is enabled at any time, so the mode can be
    // set before connecting. The broadcast that follows lets the windows take on the colors of the
    // new mode.
    connection.SetProduction(!connection.IsProduction());
    BroadcastColorsChanged();
    m_frame.GetHost().OnConnectionStateChanged();
}

void KQueryConnection::EditSchemaFilter() {
    SFavorites* favorites = m_frame.GetHost().GetFavorites(m_frame.GetConnectionKey(), /*create=*/true);
    if (favorites == nullptr) {
        return;
    }
    KNameFilter& filter = favorites->GetFilter(kFavoritesDatabaseFilter);
    CCustomFilterDlg dialog(&m_frame, filter.include, filter.exclude);
    // The dialog runs an event loop of its own, in which the frame can be closed. This object
    // works through the frame, so after exec nothing of it may be touched until the pointer has
    // been checked.
    const QPointer<CChildFrame> alive(&m_frame);
    if (dialog.exec() != QDialog::Accepted || alive.isNull()) {
        return;
    }
    filter.include = dialog.GetInclude();
    filter.exclude = dialog.GetExclude();
    favorites->modified = true;
    // The list is read again under the new filter. No flag asks for a switch, so the session stays
    // in its database, which remains listed even if the filter excludes it.
    RefreshDatabases(kRefreshDatabaseList | kRefreshObjectList);
}

void KQueryConnection::ChangePassword() {
    KConnectionHandler& connection = m_frame.GetConnection();
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return;
    }
    // Read before the change, after which the handler may no longer hold it; the host is given
    // both the connection and the old password.
    const CString old_password = connection.GetPassword();
    try {
        if (connection.ChangePassword()) {
            m_frame.GetHost().OnPasswordChanged(connection, old_password);
        }
    } catch (const CAsyncDBException&) {
        TwMessageBox(&m_frame, connection.GetResultText(), CString(), MB_ICONERROR);
    }
}

void KQueryConnection::RegisterCommands(KCommandTable& table) {
    table.SetOwner("connection");
    // The state functions below keep this reference, so the frame's handler object must live as
    // long as the table. Connecting again has to work on the same object.
    KConnectionHandler& connection = m_frame.GetConnection();
    table.Add({ID_CLOSE_CONNECTION}, [this](UINT) { m_frame.GetHost().CloseFrame(); });
    table.Add(
        {ID_CONNECT}, [this](UINT) { m_frame.ConnectAndRefresh(/*as_other_user=*/false); },
        [this, &connection](UINT, SCommandState& state) {
            // A run's completions belong to its session, which Connect would
            // replace: ConnectAndRefresh refuses while a statement runs. A
            // session busy with anything else may be stuck, and Connect is the
            // way out of it.
            state.enabled = !m_frame.IsQueryRunning();
            // "Reconnect" is shown for a connected, idle session. A session that is busy with
            // something other than a run shows "Connect", though the command does the same.
            state.text =
                TranslateCaption(!connection.IsDisconnected() && connection.IsIdle() ? u"Reconnect" : u"Connect");
            return true;
        });
    table.Add(
        {ID_CONNECT_AS_USER}, [this](UINT) { m_frame.ConnectAndRefresh(/*as_other_user=*/true); },
        [this](UINT, SCommandState& state) {
            state.enabled = !m_frame.IsQueryRunning();
            return true;
        });
    table.Add(
        {ID_DISCONNECT}, [this](UINT) { Disconnect(); },
        [&connection](UINT, SCommandState& state) {
            state.enabled = !connection.IsDisconnected();
            return true;
        });

    // The states are refreshed while requests run too (a connect, a run, a
    // local event loop waiting for a request), and meanwhile the worker owns
    // the dialect: its commands are off, and the marks show the flags as the
    // handler saw them last.
    const auto idle_dialect = [this, &connection]() -> CSQLScriptor* {
        const bool idle = !connection.IsDisconnected() && connection.IsIdle() && !m_frame.IsQueryRunning();
        return idle && !connection.IsBusy() ? connection.GetDialect() : nullptr;
    };
    // Less strict than idle_dialect: it does not ask whether the connection is idle or a statement
    // runs, just that the handler is connected and not busy.
    const auto connected_dialect = [&connection]() -> CSQLScriptor* {
        return !connection.IsDisconnected() && !connection.IsBusy() ? connection.GetDialect() : nullptr;
    };
    // Makes a state function for one capability. The helper is captured by value because the
    // returned function is kept in the table after this method, and its locals, have ended.
    const auto idle_with = [idle_dialect](DWORD capability) {
        return [idle_dialect, capability](UINT, SCommandState& state) {
            CSQLScriptor* dialect = idle_dialect();
            state.enabled = dialect != nullptr && dialect->HasCapability(capability);
            return true;
        };
    };
    table.Add(
        {ID_BEGIN_TRANSACTION}, [this](UINT) { RunTransactionCommand(OP_BEGIN_TRANSACTION); },
        idle_with(CAP_TRANSACTIONS));
    // What can be committed can be rolled back: with auto-commit off the
    // session's work waits for one or the other. A transaction the user began
    // ends either way with auto-commit on, too.
    const auto transaction_open = [idle_dialect, &connection](UINT, SCommandState& state) {
        CSQLScriptor* dialect = idle_dialect();
        const bool autocommit = (connection.GetExecFlags() & EXEC_AUTOCOMMIT) != 0;
        // With a dialect that has CAP_AUTOCOMMIT but not CAP_TRANSACTIONS, both commands are off
        // while auto-commit is on and become available when it is turned off. With
        // CAP_TRANSACTIONS auto-commit plays no part.
        state.enabled = dialect != nullptr && (dialect->HasCapability(CAP_TRANSACTIONS) ||
                                               (dialect->HasCapability(CAP_AUTOCOMMIT) && !autocommit));
        return true;
    };
    table.Add(
        {ID_ROLLBACK}, [this](UINT) { RunTransactionCommand(OP_ROLLBACK); }, transaction_open);
    table.Add(
        {ID_COMMIT_TRAN}, [this](UINT) { RunTransactionCommand(OP_COMMIT); }, transaction_open);
    table.Add(
        {ID_CHANGE_PASSWORD}, [this](UINT) { ChangePassword(); }, idle_with(CAP_CHANGE_PASSWORD));
    table.Add(
        {ID_AUTO_COMMIT}, [this](UINT) { ToggleAutoCommit(); },
        [connected_dialect, &connection](UINT, SCommandState& state) {
            CSQLScriptor* dialect = connected_dialect();
            const bool autocommit = (connection.GetExecFlags() & EXEC_AUTOCOMMIT) != 0;
            state.enabled = dialect != nullptr && dialect->HasCapability(CAP_AUTOCOMMIT);
            // Mark and caption come from the handler's flags and not from the dialect, so they
            // stay readable while the command is disabled.
            state.checked = autocommit;
            state.text = TranslateCaption(u"AutoCommit") + (autocommit ? u" ON" : u" OFF");
            return true;
        });
    table.Add(
        {ID_QUERY_STATISTICS},
        [&connection](UINT) {
            if (CSQLScriptor* dialect = connection.GetDialect()) {
                // Flips this one bit and leaves the other flags as they are.
                dialect->ExecFlags ^= EXEC_STATISTICS;
            }
        },
        [connected_dialect, &connection](UINT, SCommandState& state) {
            CSQLScriptor* dialect = connected_dialect();
            state.enabled = dialect != nullptr && dialect->HasCapability(CAP_STATISTICS);
            state.checked = (connection.GetExecFlags() & EXEC_STATISTICS) != 0;
            return true;
        });
    table.Add(
        {ID_PROD_MODE}, [this](UINT) { ToggleProductionMode(); },
        [&connection](UINT, SCommandState& state) {
            state.enabled = true;
            state.text = TranslateCaption(u"ProdMode") + (connection.IsProduction() ? u" ON" : u" OFF");
            return true;
        });
    table.Add(
        {ID_SCHEMA_FILTER}, [this](UINT) { EditSchemaFilter(); },
        [this, &connection](UINT, SCommandState& state) {
            const bool idle = !connection.IsDisconnected() && connection.IsIdle() && !m_frame.IsQueryRunning();
            // Asked with create off, because refreshing a menu state must not make a favorites
            // entry as a side effect. The command itself and RefreshDatabases ask with create on.
            state.enabled =
                idle && m_frame.GetHost().GetFavorites(m_frame.GetConnectionKey(), /*create=*/false) != nullptr;
            return true;
        });
    table.AddRange(
        ID_ADMIN_FIRST, ID_ADMIN_LAST, [this](UINT id) { RunAdminItem(static_cast<int>(id) - ID_ADMIN_FIRST); },
        [idle_dialect](UINT id, SCommandState& state) {
            CSQLScriptor* dialect = idle_dialect();
            const SServerInfoItem* items = dialect != nullptr ? dialect->GetServerInfoItems() : nullptr;
            // No table to take captions from. The whole id range is disabled, and the first id
            // carries the explanation, as it is the action FillAdminMenu leaves in the menu.
            if (items == nullptr || items[0].Caption == nullptr) {
                state.enabled = false;
                if (id == ID_ADMIN_FIRST) {
                    state.text = TranslateCaption(u"NotConnected");
                }
                return true;
            }
            const int index = static_cast<int>(id) - ID_ADMIN_FIRST;
            // The table has no stored length and ends at a null caption, so it is counted. The
            // index has to be checked against the count before the entry is read: with five
            // entries, ID_ADMIN_FIRST + 4 is the last valid id and + 5 is disabled.
            int count = 0;
            while (items[count].Caption != nullptr) {
                ++count;
            }
            if (index >= count) {
                state.enabled = false;
                return true;
            }
            state.text = CString(items[index].Caption);
            // FillAdminMenu leaves unsupported entries out but always keeps the first one, so
            // support is tested here as well.
            state.enabled = dialect->IsOperationSupported(items[index].Operation);
            return true;
        });
}
