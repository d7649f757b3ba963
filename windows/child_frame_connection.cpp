// The query window's connection commands: disconnecting, the database combo
// and its filter, the start-up script, transactions, auto-commit, Production
// mode, statistics, the password change and the admin menu.

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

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
#include "windows/db_message_view.h"
#include "windows/favorites_store.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"
#include "windows/tab_bar_view.h"

namespace {

// The widest the database combo's list grows.
constexpr int kDatabaseListMaxWidth = 300;
// InitSession: toggle auto-commit.
constexpr std::int32_t kToggleAutoCommit = static_cast<std::int32_t>(0x80002000u);
// Admin items run for an object of the current database with these flags.
constexpr std::int32_t kAdminObjectFlags = 0x40000;
// Stands in as the error text in RefreshDatabases when the exception left no result text on the
// connection, so the message box is not empty.
constexpr char16_t kConnectionLost[] = u"General Error. Connection to server probably lost";
// Marks the actions the admin menu's filling put in.
constexpr char kAdminItemProperty[] = "tw_dynamic_item";

// The wait cursor while the server answers.
class KWaitCursor {
public:
    KWaitCursor() {
        // Qt keeps override cursors on a stack, so a wait begun inside another one ends without
        // taking away the outer wait cursor.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Pops the cursor on every way out of the scope, an early return or an exception from a
    // request included.
    ~KWaitCursor() {
        QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time for one override and so pop a cursor that
    // belongs to someone else.
    KWaitCursor(const KWaitCursor&) = delete;
    KWaitCursor& operator=(const KWaitCursor&) = delete;
};

} // namespace

// ---- Disconnecting ----------------------------------------------------------------------------

void CChildFrame::Disconnect() {
    // Taken before the cancel and the stop, because both may end the run, and the message further
    // down still has to know that there was one.
    const bool running = IsQueryRunning();
    if (running) {
        m_runner->Cancel();
    }
    // Nothing to tear down: the session is gone and no command object is left. With a command
    // still held, the full stop goes on even though the connection already counts as disconnected.
    if (m_connection.IsDisconnected() && m_connection.GetCommand() == nullptr) {
        return;
    }
    // A request still inside the client library is not waited for: its
    // server may be silent for as long as it likes. The worker is given up
    // and ends on its own once the client returns.
    m_connection.Stop(/*keep_command=*/false, m_connection.IsBusy() ? 0 : kStopWaitMs);
    // The message is added after the stop, so it comes after whatever the cancelled run reported
    // until then.
    if (running) {
        AddMessage(LangText(u"RunStoppedByDisconnect"), -1, CString(), /*error=*/true);
    }
    // The runner learns of the stop before the window does its own disconnect work, so
    // OnDisconnected starts with the runner already informed.
    m_runner->OnConnectionStopped();
    OnDisconnected();
    if (CObjectListView* list = m_object_list->GetView()) {
        list->update();
    }
}

// Sends the colours-only settings message to this window and then to its descendants at any depth.
// findChildren also returns plain Qt widgets, which have no window handle to send to; the cast
// leaves those out.
void CChildFrame::BroadcastColorsChanged() {
    SendMessage(GetHwnd(), WM_SETTINGS_CHANGED, kSettingsColorsOnly, 0);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (auto* target = dynamic_cast<KQtMessageTarget*>(child)) {
            SendMessage(target->GetHwnd(), WM_SETTINGS_CHANGED, kSettingsColorsOnly, 0);
        }
    }
}

// ---- Databases --------------------------------------------------------------------------------

bool CChildFrame::RefreshDatabases(DWORD flags) {
    // The flags choose the stages: kRefreshDatabaseList reads the names again, kRefreshSetSchema
    // makes the chosen database current, kRefreshLoadObjects does that and loads its objects. The
    // object list is refreshed for the last two and for kRefreshObjectList. Refused while a script
    // runs, since the stages use the same connection.
    if (IsQueryRunning() || m_database_combo == nullptr) {
        return false;
    }
    KWaitCursor wait;
    const bool connected = !m_connection.IsDisconnected();
    // Declared outside the try because the end of the method compares it with the session's
    // database after a failure, too. It is still empty when the catalog request itself threw.
    CString target;
    bool succeeded = true;
    try {
        if ((flags & kRefreshDatabaseList) != 0 && connected) {
            // Remembered before clear() empties the combo, so the same entry can be selected again
            // in the new list.
            CString selected = FromQString(m_database_combo->currentText());
            if (selected.IsEmpty()) {
                selected = m_connection.GetCurrentDatabase();
            }
            m_connection.SetSynchronous();
            m_connection.RunCatalogOperation(SDbObject(), OP_DATABASES);
            SDBDataSet& databases = m_connection.GetResultSet();
            const SFavorites* favorites = m_host->GetFavorites(GetConnectionKey(), /*create=*/true);
            const KNameFilter* filter = nullptr;
            if (favorites != nullptr) {
                filter = const_cast<SFavorites*>(favorites)->FindFilter(kFavoritesDatabaseFilter);
            }
            // clear(), addItem() and setCurrentIndex() would otherwise signal a changed selection
            // while the list is half built. The block lasts to the end of this branch, past the
            // final setCurrentIndex().
            const QSignalBlocker quiet(m_database_combo);
            m_database_combo->clear();
            // Names that differ only in case (schemas "sales" and "Sales") are
            // two databases: each is listed, and found, exactly as it is.
            const auto listed_at = [this](const CString& name) {
                // MatchFixedString alone ignores case and would find "Sales" for "sales"; the
                // second flag prevents that. The result is -1 for a name that is not listed.
                return m_database_combo->findText(ToQString(name), Qt::MatchFixedString | Qt::MatchCaseSensitive);
            };
            for (int row = 0; row < databases.GetRowCount(); ++row) {
                // A result without columns and a row whose name is NULL add nothing to the list.
                if (databases.GetColumnCount() < 1 || databases.IsNull(row, 0)) {
                    continue;
                }
                const char16_t* name = databases.GetText(row, 0);
                if (filter != nullptr && !filter->Matches(name)) {
                    continue;
                }
                // A name the catalog returns twice is listed once.
                if (listed_at(CString(name)) < 0) {
                    m_database_combo->addItem(ToQString(CString(name)));
                }
            }
            // The database the session is in is always listed, also where the
            // catalog names none (a file database) or the filter leaves it out.
            const CString current = m_connection.GetCurrentDatabase();
            if (!current.IsEmpty() && listed_at(current) < 0) {
                m_database_combo->addItem(ToQString(current));
            }
            // When the filter took out the name selected before, the index is -1 and nothing is
            // selected. The text is then empty, and the lines below fall back on the session's
            // database as the target.
            m_database_combo->setCurrentIndex(listed_at(selected));
        }
        // Runs without kRefreshDatabaseList as well, so a refresh after the connection is gone
        // turns the combo off even though its old entries remain.
        m_database_combo->setEnabled(connected && m_database_combo->count() > 0);
        m_database_combo->RecalcColumnWidths();
        m_database_combo->view()->setMaximumWidth(kDatabaseListMaxWidth);
        target = FromQString(m_database_combo->currentText());
        if (target.IsEmpty()) {
            target = m_connection.GetCurrentDatabase();
        }
        // An empty target means neither the combo nor the session names a database; the session is
        // then left where it is.
        if ((flags & (kRefreshLoadObjects | kRefreshSetSchema)) != 0 && connected && !target.IsEmpty()) {
            // The switch comes first: if it throws, the objects of the new database are not loaded
            // for a session that could not enter it.
            m_connection.SetCurrentDatabase(target);
            if ((flags & kRefreshLoadObjects) != 0) {
                m_connection.LoadObjects(target, nullptr);
            }
        }
        // Needs no connection, unlike the two stages above, so the list can also be redrawn after
        // a disconnect.
        if ((flags & (kRefreshLoadObjects | kRefreshObjectList | kRefreshSetSchema)) != 0) {
            m_object_list->Refresh(/*reload=*/false, /*keep_selection=*/true);
        }
    } catch (const CAsyncDBException&) {
        succeeded = false;
        // The exception carries no text that is used here; the reason is read from the connection.
        // The method then goes on, so the combo, the info field and the title are brought up to
        // date after a failure as well.
        CString reason = m_connection.GetResultText();
        if (reason.IsEmpty()) {
            reason = kConnectionLost;
        }
        TwMessageBox(this, reason, CString(), MB_ICONERROR);
    }
    // The active-connections list names the current database.
    if ((flags & (kRefreshLoadObjects | kRefreshSetSchema)) != 0) {
        m_host->OnConnectionStateChanged();
    }
    if (CEditObjView* view = GetActiveScriptView()) {
        view->viewport()->update();
        view->setFocus();
    }
    // Asked again from the connection, because a failed switch may have left the session elsewhere
    // than the combo says. If the user chose "sales", the switch failed and the connection still
    // reports "hr", current differs from target and the combo goes back to "hr".
    const CString current = m_connection.GetCurrentDatabase();
    m_result_tabs->SetInfoField(kInfoFieldDatabase, current);
    if (!current.IsEmpty() && current != target) {
        // Moving the combo back must not look like a choice by the user, which would start another
        // refresh.
        const QSignalBlocker quiet(m_database_combo);
        if (m_database_combo->FindItemByKey(ToQString(current)) < 0) {
            m_database_combo->AddUniqueString(ToQString(current));
        }
        // Looked up a second time because the name may have been added just above, which gives it
        // an index it did not have before.
        m_database_combo->setCurrentIndex(m_database_combo->FindItemByKey(ToQString(current)));
    }
    UpdateTitle();
    return succeeded;
}

// Makes the combo's choice the session's database through RefreshDatabases. A choice made while
// the connection is gone or busy, or while a script runs, is ignored.
void CChildFrame::OnDatabaseChosen() {
    if (m_connection.IsDisconnected() || !m_connection.IsIdle() || IsQueryRunning()) {
        return;
    }
    // The grid goes back to the script's own results when it shows others.
    if (!m_per_statement_tabs) {
        if (auto* view = static_cast<VDataSet*>(m_script_tabs->GetTabData(m_script_tabs->ResolveTabIndex(TAB_ACTIVE)));
            view != nullptr && m_results.GetShownResultView() != view) {
            m_results.OnScriptTabActivated(view);
        }
    }
    // With the objects of all schemas loaded, a choice needs no new load and just moves the
    // session; otherwise the objects of the chosen database are read.
    const bool schemas = (m_connection.GetExecFlags() & EXEC_LOAD_ALL_SCHEMAS) != 0;
    RefreshDatabases(schemas ? kRefreshSetSchema : kRefreshLoadObjects);
}

// ---- Start-up script --------------------------------------------------------------------------

void CChildFrame::RunStartupScript() {
    // Runs the script stored in the settings for this kind of DBMS, one statement at a time and
    // without showing rows. A failing statement is reported in the messages, and the next one
    // still runs.
    if (m_connection.IsDisconnected() || !m_connection.IsIdle()) {
        return;
    }
    const SDbmsInfo& info = FindDbmsInfo(m_connection.GetDbmsType());
    CSQLScriptor* dialect = m_connection.GetDialect();
    // The key is part of the setting's name, so without one there is no script to look up; without
    // a dialect nothing could split the script into statements.
    if (info.key == nullptr || info.key[0] == 0 || dialect == nullptr) {
        return;
    }
    // Holds the text not yet run. GetNextStatement takes a statement off it at each pass, which is
    // what brings the loop to its end.
    KRemainingScript remaining(ReadSetting(ForDbms(kDbmsStartupScript, info.key)));
    bool any_error = false;
    // Checked before each statement, as the one before may have cost the connection; the rest of
    // the script is then dropped.
    while (!m_connection.IsDisconnected()) {
        CString statement;
        bool taken = false;
        try {
            taken = dialect->GetNextStatement(nullptr, m_connection.GetCommand(), statement, remaining,
                                              /*enable_variables=*/false);
        } catch (const KException&) {
            // A script the dialect cannot split ends here like one that is used up; statements
            // taken before have already run.
            taken = false;
        }
        if (!taken) {
            break;
        }
        // An empty statement was still taken from the script, so the loop goes on to the next one
        // instead of stopping.
        if (statement.IsEmpty()) {
            continue;
        }
        try {
            m_connection.SetSynchronous();
            m_connection.Execute(statement.GetString(), kFetchModeNoRows);
        } catch (const CAsyncDBException&) {
            AddMessage(m_connection.GetResultText(), -1, CString(), /*error=*/true);
            any_error = true;
        }
    }
    // The message view is refreshed once after the loop, not after each failure.
    if (any_error) {
        m_messages->Refresh();
    }
}

// ---- Transactions -----------------------------------------------------------------------------

bool CChildFrame::RunTransactionCommand(int operation) {
    // Begin, commit and rollback run as catalog operations with an empty object, since they
    // concern the session and no table. CheckConnected and the error box tell the user about a
    // failure; the caller gets false.
    if (!CheckConnected(/*silent=*/false)) {
        return false;
    }
    try {
        m_connection.SetSynchronous();
        m_connection.RunCatalogOperation(SDbObject(), operation);
    } catch (const CAsyncDBException&) {
        TwMessageBox(this, m_connection.GetResultText(), CString(), MB_ICONERROR);
        return false;
    }
    // A transaction command counts as activity, so the auto-close countdown starts again from the
    // host's setting. A failed command returns above and leaves the countdown as it was.
    m_idle_countdown = m_host->GetAutoCloseMinutes();
    return true;
}

// ---- Admin menu -------------------------------------------------------------------------------

void CChildFrame::FillAdminMenu(QMenu& menu) {
    KCommandRegistry* registry = m_host->GetCommandRegistry();
    if (registry == nullptr) {
        return;
    }
    QAction* first = registry->FindAction(ID_ADMIN_FIRST);
    // The action of ID_ADMIN_FIRST is the menu's fixed entry and the sign that this is the menu to
    // fill; a menu without it is left untouched.
    if (first == nullptr || !menu.actions().contains(first)) {
        return;
    }
    // actions() returns a copy of the list, so taking actions out of the menu does not disturb the
    // loop.
    for (QAction* action : menu.actions()) {
        if (action != first) {
            menu.removeAction(action);
            // removeAction() does not delete. Separators are made anew at each filling, so the
            // marked ones have to be deleted here or they would pile up; the other actions belong
            // to the registry and are used again.
            if (action->isSeparator() && action->property(kAdminItemProperty).toBool()) {
                action->deleteLater();
            }
        }
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    const SServerInfoItem* items = dialect != nullptr ? dialect->GetServerInfoItems() : nullptr;
    // Without a usable connection the menu keeps just its fixed entry, which
    // OnUpdateConnectionCommand disables and labels with the "NotConnected" caption.
    if (m_connection.IsDisconnected() || !m_connection.IsIdle() || items == nullptr || items[0].Caption == nullptr) {
        registry->UpdateActions();
        return;
    }
    // Starts at 1 because row 0 is shown by the fixed entry. The command id is tied to the row,
    // not to the position in the menu: row 4 gets ID_ADMIN_FIRST + 4 even if row 2 is a separator
    // and row 3 is not supported, so RunAdminItem can turn the id straight back into the row.
    for (int index = 1; items[index].Caption != nullptr && ID_ADMIN_FIRST + index <= ID_ADMIN_LAST; ++index) {
        const SServerInfoItem& item = items[index];
        if (CString(item.Caption) == u"*") {
            QAction* separator = menu.addSeparator();
            // The mark lets the next filling recognise this separator as one of its own and delete
            // it.
            separator->setProperty(kAdminItemProperty, true);
            continue;
        }
        if (!dialect->IsOperationSupported(item.Operation)) {
            continue;
        }
        QAction& action = registry->GetAction(static_cast<UINT>(ID_ADMIN_FIRST + index), CString(item.Caption));
        menu.addAction(&action);
    }
    registry->UpdateActions();
}

// Runs one row of the dialect's server information table and shows the result like that of a
// script. The index is the row itself, as OnConnectionCommand works it out from the command id.
bool CChildFrame::RunAdminItem(int index) {
    if (!CheckConnected(/*silent=*/false)) {
        return false;
    }
    OnClearErrors();
    m_start_line = -1;
    // Blanks the fields of the previous run first, so a failure does not leave old figures beside
    // the new error.
    for (int field :
         {kInfoFieldStatus, kInfoFieldReturnStatus, kInfoFieldElapsed, kInfoFieldStatement, kInfoFieldRows}) {
        m_result_tabs->SetInfoField(field, CString(kInfoFieldBlank));
    }
    // Text left over from an earlier script run is dropped; the member is shared with the script
    // execution.
    m_remaining_script.Empty();
    SDbObject object;
    object.Set(m_connection.GetCurrentDatabase().GetString(), u"", u"", u"", 0, kAdminObjectFlags);
    // A steady clock, so a change of the system time during the request cannot distort the
    // duration.
    const auto started = std::chrono::steady_clock::now();
    bool ran = false;
    try {
        m_connection.SetSynchronous();
        ran = m_connection.RunServerInfoItem(object, index);
    } catch (const CAsyncDBException&) {
        // An exception and a plain false take the same failure path below.
        ran = false;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // The server's messages are shown whether the item ran or not, which is why this comes before
    // the check of the result.
    if (CDbCommand* command = m_connection.GetCommand()) {
        for (const SDbMessage& message : command->messages) {
            AddMessage(CString(message.text), -1, CString(), message.error == 1);
        }
    }
    if (!ran) {
        const CString reason = m_connection.GetResultText();
        if (!reason.IsEmpty()) {
            AddMessage(reason, -1, CString(), /*error=*/true);
        }
        m_messages->Refresh();
        return false;
    }
    // The results area is prepared once the item has succeeded, so a failed one does not reach it.
    m_results.PrepareRun();
    SDBDataSet& rows = m_connection.GetResultSet();
    // The duration is counted in 64 bits and cut to what an int holds: 2147483647 ms, a little
    // under 25 days.
    m_results.ShowResultSet(rows, rows.GetRowCount(), 1, 0,
                            static_cast<int>(std::min<std::int64_t>(elapsed, INT32_MAX)));
    m_results.ShowResultCounters(m_results.GetShownResultView());
    m_messages->Refresh();
    return true;
}

// ---- Commands ---------------------------------------------------------------------------------

bool CChildFrame::OnConnectionCommand(UINT id) {
    // True means that the id belongs to this group, not that the command succeeded; failures have
    // been shown to the user by then. For an admin id the distance from ID_ADMIN_FIRST is the
    // table row.
    if (id >= ID_ADMIN_FIRST && id <= ID_ADMIN_LAST) {
        RunAdminItem(static_cast<int>(id) - ID_ADMIN_FIRST);
        return true;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    switch (id) {
    case ID_BEGIN_TRANSACTION:
        RunTransactionCommand(OP_BEGIN_TRANSACTION);
        return true;
    case ID_COMMIT_TRAN:
        RunTransactionCommand(OP_COMMIT);
        return true;
    case ID_ROLLBACK:
        RunTransactionCommand(OP_ROLLBACK);
        return true;
    case ID_AUTO_COMMIT:
        if (CheckConnected(/*silent=*/false)) {
            try {
                m_connection.InitSession(kToggleAutoCommit);
            } catch (const CAsyncDBException&) {
                TwMessageBox(this, m_connection.GetResultText(), CString(), MB_ICONERROR);
            }
        }
        return true;
    case ID_PROD_MODE:
        m_connection.SetProduction(!m_connection.IsProduction());
        BroadcastColorsChanged();
        m_host->OnConnectionStateChanged();
        return true;
    case ID_SCHEMA_FILTER: {
        SFavorites* favorites = m_host->GetFavorites(GetConnectionKey(), /*create=*/true);
        if (favorites == nullptr) {
            return true;
        }
        KNameFilter& filter = favorites->GetFilter(kFavoritesDatabaseFilter);
        CCustomFilterDlg dialog(this, filter.include, filter.exclude);
        // exec() runs an event loop in which this window may be destroyed. The pointer is then
        // null, and no member may be touched any more.
        const QPointer<CChildFrame> alive(this);
        if (dialog.exec() != QDialog::Accepted || alive.isNull()) {
            return true;
        }
        filter.include = dialog.GetInclude();
        filter.exclude = dialog.GetExclude();
        favorites->modified = true;
        // Neither the set-schema nor the load flag is given: a new filter changes what is listed,
        // not the database the session is in.
        RefreshDatabases(kRefreshDatabaseList | kRefreshObjectList);
        return true;
    }
    case ID_QUERY_STATISTICS:
        if (dialect != nullptr) {
            // The exclusive or flips this one bit and leaves the other execution flags alone.
            dialect->ExecFlags ^= EXEC_STATISTICS;
        }
        return true;
    case ID_CHANGE_PASSWORD: {
        if (!CheckConnected(/*silent=*/false)) {
            return true;
        }
        // Read before the change, because the host needs the old password next to the connection
        // that has the new one. It is told only when ChangePassword reports success.
        const CString old_password = m_connection.GetPassword();
        try {
            if (m_connection.ChangePassword()) {
                m_host->OnPasswordChanged(m_connection, old_password);
            }
        } catch (const CAsyncDBException&) {
            TwMessageBox(this, m_connection.GetResultText(), CString(), MB_ICONERROR);
        }
        return true;
    }
    default:
        return false;
    }
}

bool CChildFrame::OnUpdateConnectionCommand(UINT id, SCommandState& state) {
    // The states are refreshed while requests run too (a connect, a run, a
    // local event loop waiting for a request), and meanwhile the worker owns
    // the dialect: its commands are off, and the marks show the flags as the
    // handler saw them last.
    CSQLScriptor* dialect = m_connection.IsBusy() ? nullptr : m_connection.GetDialect();
    const bool connected = !m_connection.IsDisconnected();
    const bool idle = connected && m_connection.IsIdle() && !IsQueryRunning();
    const DWORD exec_flags = m_connection.GetExecFlags();
    const bool autocommit = (exec_flags & EXEC_AUTOCOMMIT) != 0;
    if (id >= ID_ADMIN_FIRST && id <= ID_ADMIN_LAST) {
        const SServerInfoItem* items = dialect != nullptr ? dialect->GetServerInfoItems() : nullptr;
        // The whole admin range is off without an idle session. The first entry alone gets a
        // caption, as it is the one that stays in the menu.
        if (!idle || items == nullptr || items[0].Caption == nullptr) {
            state.enabled = false;
            if (id == ID_ADMIN_FIRST) {
                state.text = TranslateCaption(u"NotConnected");
            }
            return true;
        }
        const int index = static_cast<int>(id) - ID_ADMIN_FIRST;
        int count = 0;
        // The table has no stored length and ends at a null caption. Counting first keeps an id
        // beyond the end from reading past it: with 5 rows, ids up to ID_ADMIN_FIRST + 4 are
        // valid.
        while (items[count].Caption != nullptr) {
            ++count;
        }
        if (index >= count) {
            state.enabled = false;
            return true;
        }
        state.text = CString(items[index].Caption);
        state.enabled = dialect->IsOperationSupported(items[index].Operation);
        return true;
    }
    switch (id) {
    case ID_BEGIN_TRANSACTION:
    case ID_ROLLBACK:
        state.enabled = idle && dialect != nullptr && dialect->HasCapability(CAP_TRANSACTIONS);
        return true;
    case ID_COMMIT_TRAN:
        // A transaction the user began is committed with auto-commit on, too.
        state.enabled =
            idle && dialect != nullptr &&
            (dialect->HasCapability(CAP_TRANSACTIONS) || (dialect->HasCapability(CAP_AUTOCOMMIT) && !autocommit));
        return true;
    case ID_AUTO_COMMIT:
        state.enabled = connected && dialect != nullptr && dialect->HasCapability(CAP_AUTOCOMMIT);
        // Taken from the connection's flags, not from the dialect, so the mark stays right while a
        // request runs and the dialect is out of reach.
        state.checked = autocommit;
        state.text = TranslateCaption(u"AutoCommit") + (autocommit ? u" ON" : u" OFF");
        return true;
    case ID_PROD_MODE:
        // Production mode is a setting of the window's connection and asks nothing of the server,
        // so it can be switched while disconnected.
        state.enabled = true;
        state.text = TranslateCaption(u"ProdMode") + (m_connection.IsProduction() ? u" ON" : u" OFF");
        return true;
    case ID_SCHEMA_FILTER:
        // Asks with create off, so that a mere refresh of the menu adds no favorites entry; the
        // command itself creates one.
        state.enabled = idle && m_host->GetFavorites(GetConnectionKey(), /*create=*/false) != nullptr;
        return true;
    case ID_QUERY_STATISTICS:
        state.enabled = connected && dialect != nullptr && dialect->HasCapability(CAP_STATISTICS);
        state.checked = (exec_flags & EXEC_STATISTICS) != 0;
        return true;
    case ID_CHANGE_PASSWORD:
        state.enabled = idle && dialect != nullptr && dialect->HasCapability(CAP_CHANGE_PASSWORD);
        return true;
    default:
        return false;
    }
}
