// The query window's connection commands in the running program, against the
// test servers where a server's behaviour matters: reconnect, the database
// combo, transactions, the start-up script, the admin menu, Production mode
// and the idle auto-close.

#include "tests/support/program_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "editor/gui/sql_syntax_colorizer.h"
#include "foundation/settings.h"
#include "framework/combo_column_box.h"
#include "framework/new_toolbar.h"
#include "framework/tree_server_ctrl.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/program/login_drive.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"
#include "windows/result_view.h"
#include "windows/tab_bar_view.h"

namespace {

// Drives a query window through key presses, mouse clicks and menu commands, then compares what
// the window shows with what the session itself reports. The server tests open their own window,
// prepare schemas or tables through Run and issue ID_CONNECT again where the combo and the object
// list have to pick up the new names. The other tests use the window the fixture already has.
// Helpers read the state back as plain strings from the result grid, the object tree and the Admin
// menu, so a failed comparison prints what was there. Message boxes collect in m_boxes, which many
// tests require to be empty at the end.
class ConnectionCommands : public CProgramTest {
protected:
    // Runs the script with F5; the first cell of the result shown.
    std::string Run(const std::string& script) {
        // Each way of having no cell to read returns a text in parentheses and raises no failure
        // here. A comparison then fails with that text in its message, and calls made only for
        // their effect, such as a DROP, can ignore the result.
        if (!RunScript(script)) {
            return "(still running)";
        }
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        // Cell 0, 0 exists only with at least one row and one column, so both counts are checked
        // before it is read.
        if (data == nullptr || data->GetRowCount() < 1 || data->GetColumnCount() < 1) {
            return "(no rows)";
        }
        SCellFormat format;
        const char16_t* text = data->GetCellText(0, 0, format);
        // A null pointer must not reach U8. It gets a text of its own, so it stays distinct from
        // an empty cell, which returns "".
        return text != nullptr ? U8(text) : "(null)";
    }
    std::vector<std::string> ListedTables() {
        std::vector<std::string> names;
        CObjectListView& list = *Query().GetObjectList().GetView();
        const int folder = list.FindFolderIndex(OBJ_TABLE);
        // Without a table folder the answer is an empty list, and Has finds nothing in it.
        if (folder < 0) {
            return names;
        }
        // The names come from the tree widget's top-level items, so the tests judge what the user
        // sees and not what a separate catalog query would return.
        CTreeServerCtrl& tables = *list.GetFolderTree(folder);
        for (int index = 0; index < tables.topLevelItemCount(); ++index) {
            // "name  (rows)" where the server counts rows.
            names.push_back(tables.topLevelItem(index)->text(0).section(u' ', 0, 0).toStdString());
        }
        return names;
    }
    static bool Has(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    std::string Boxes() {
        std::string text;
        // Ends each box's text with a bar, so two boxes A and B read "A|B|" in a failure message
        // and no box gives an empty string.
        for (const CString& box : m_boxes) {
            text += U8(box) + "|";
        }
        return text;
    }
    static std::string Join(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) {
            text += name + "|";
        }
        return text;
    }
    // Chooses `name` in the database combo: a click opens its list, the
    // arrow keys move to the entry and Return chooses it.
    void ChooseDatabase(const std::string& name) {
        // A failing ASSERT leaves only this function, which has to return void for that. The
        // calling test goes on to its own checks of the session.
        CComboColumnBox* combo = Query().GetDatabaseCombo();
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEnabled());
        // The default match of a Qt combo is exact and respects case, so tw_case_sales and
        // Tw_Case_Sales are found as two entries. A name that is not listed gives -1.
        const int wanted = combo->findText(QString::fromStdString(name));
        ASSERT_GE(wanted, 0) << name << " is not listed";
        QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() / 2, combo->height() / 2));
        Pump();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible()) << "the list did not open";
        // The direction is worked out anew before each key: from row 1 to row 3 it presses Down
        // twice and stops. With no current entry the row is -1, so the first key is Down. Bounding
        // the steps by the entry count ends the loop even if the keys do not move the selection.
        for (int step = 0; step < combo->count() && list->currentIndex().row() != wanted; ++step) {
            QTest::keyClick(list, list->currentIndex().row() < wanted ? Qt::Key_Down : Qt::Key_Up);
        }
        QTest::keyClick(list, Qt::Key_Return);
        Pump();
        // Confirms that Return took the entry, so a later mismatch in the session's schema is not
        // confused with a key press that missed.
        ASSERT_EQ(combo->currentIndex(), wanted);
    }
    // The captions of the Admin menu as it opens.
    std::vector<std::string> AdminMenu(std::vector<bool>* enabled = nullptr) {
        std::vector<std::string> captions;
        // The menu has no direct accessor here, so it is reached backwards: from the action of the
        // first admin item to the objects that action was added to, and from those to the one that
        // is a QMenu.
        QAction* first = Frame().GetCommandRegistry().FindAction(ID_ADMIN_FIRST);
        if (first == nullptr) {
            ADD_FAILURE() << "no admin menu";
            return captions;
        }
        QMenu* menu = nullptr;
        for (QObject* owner : first->associatedObjects()) {
            if (auto* candidate = qobject_cast<QMenu*>(owner)) {
                menu = candidate;
            }
        }
        if (menu == nullptr) {
            ADD_FAILURE() << "the admin item is in no menu";
            return captions;
        }
        // Sends the signal a menu gives just before it opens, without a popup. Slots connected to
        // it can refresh the items, so the captions read next fit the current connection state.
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                captions.push_back(action->text().toStdString());
                // The flags are appended in step with the captions, so index i means the same item
                // in both vectors. The vector is not cleared here, so the caller passes an empty
                // one.
                if (enabled != nullptr) {
                    enabled->push_back(action->isEnabled());
                }
            }
        }
        return captions;
    }
    // BEGIN, an INSERT and ROLLBACK leave the table as it was; BEGIN, an
    // INSERT and COMMIT keep the row. The keys are the toolbar's commands'.
    void CheckTransactions() {
        // The DROP clears what an aborted earlier run left behind. The closing SELECT 0 gives the
        // batch a known cell, so "0" shows that it ran through to its last statement.
        EXPECT_EQ(Run("DROP TABLE IF EXISTS tw_tabs_tx; CREATE TABLE tw_tabs_tx (n INT); SELECT 0;"), "0");
        FocusScript();
        PressKey(Qt::Key_F12); // BEGIN TRANSACTION
        Run("INSERT INTO tw_tabs_tx VALUES (1);");
        FocusScript();
        PressKey(Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier); // ROLLBACK
        // The row with the value 1 must be gone. If ROLLBACK had no effect the session would still
        // see its own insert and count 1.
        EXPECT_EQ(Run("SELECT COUNT(*) FROM tw_tabs_tx;"), "0") << Join(Messages()) << Boxes();

        FocusScript();
        PressKey(Qt::Key_F12);
        Run("INSERT INTO tw_tabs_tx VALUES (2);");
        FocusScript();
        PressKey(Qt::Key_F12, Qt::ControlModifier); // COMMIT
        // Exactly 1 covers both rounds: the rolled back row would make it 2, a lost commit 0.
        EXPECT_EQ(Run("SELECT COUNT(*) FROM tw_tabs_tx;"), "1");

        // A ROLLBACK with no transaction open, then a failing statement: the
        // session goes on with the next one.
        FocusScript();
        PressKey(Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
        // In PostgreSQL an error inside an open transaction makes the session refuse further
        // queries until a rollback. The count of 1 read next therefore also shows that the lone
        // ROLLBACK left no transaction open.
        Run("SELECT * FROM tw_tabs_no_such_table;");
        EXPECT_EQ(Run("SELECT COUNT(*) FROM tw_tabs_tx;"), "1");
        Run("DROP TABLE tw_tabs_tx;");
        // This includes the SELECT on the missing table: its error may not raise a message box.
        EXPECT_TRUE(m_boxes.empty());
    }
};

// One class per server gives each its own suite name. Tests can be filtered by server, and both
// suites can hold a test called RollbackUndoesAndCommitKeeps without a clash.
class ConnectionCommandsPg : public ConnectionCommands {};
class ConnectionCommandsMariaDb : public ConnectionCommands {};

TEST_F(ConnectionCommandsPg, ReconnectKeepsTheWindowAndItsScripts) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CQueryChildWnd* child = OpenServerWindow(DBMS_POSTGRESQL, pg);
    ASSERT_NE(child, nullptr);
    // Each PostgreSQL session is served by a process of its own, so this number marks the session.
    // A different number after the reconnect shows that a new session was opened.
    const std::string before = Run("SELECT pg_backend_pid();");
    ASSERT_NE(Query().NewScriptTab(CString(u"second"), -1), nullptr);
    SetScriptText(CString(u"SELECT 'kept';"));
    // On a live connection ID_CONNECT carries the reconnect caption. Other tests issue the same
    // command after their setup to get fresh lists.
    EXPECT_EQ(U8(Frame().GetCommandRegistry().QueryState(ID_CONNECT).text), "&Reconnect");

    ASSERT_TRUE(RunCommand(ID_CONNECT));
    EXPECT_EQ(ActiveChild(), child);
    EXPECT_EQ(Query().GetScriptCount(), 2);
    EXPECT_EQ(U8(Script().GetTextBuffer()->GetLineText(0)), "SELECT 'kept';");
    EXPECT_TRUE(Query().GetConnection().IsIdle());
    EXPECT_NE(Run("SELECT pg_backend_pid();"), before) << "a new session";
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ConnectionCommandsPg, TheDatabaseComboSwitchesTheSchemaAndTheObjectListFollows) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    Run("DROP SCHEMA IF EXISTS tw_tabs_other CASCADE; CREATE SCHEMA tw_tabs_other; "
        "CREATE TABLE tw_tabs_other.tw_only_there (n INT);");
    // The combo lists the schemas of the connect.
    ASSERT_TRUE(RunCommand(ID_CONNECT));
    // The starting schema depends on how the test server is set up, so it is read from the
    // connection and not written into the test.
    const std::string home = U8(Query().GetConnection().GetCurrentDatabase());
    EXPECT_EQ(U8(FromQString(Query().GetDatabaseCombo()->currentText())), home);
    EXPECT_FALSE(Has(ListedTables(), "tw_only_there"));

    ChooseDatabase("tw_tabs_other");
    EXPECT_EQ(U8(Query().GetConnection().GetCurrentDatabase()), "tw_tabs_other");
    EXPECT_TRUE(Has(ListedTables(), "tw_only_there"));
    // A count of 0 is a real answer from the empty table. If the name could not be resolved, the
    // statement would fail and there would be no such cell.
    EXPECT_EQ(Run("SELECT COUNT(*) FROM tw_only_there;"), "0") << "unqualified names find the schema's tables";

    // Disconnect and Connect swap on the toolbar; the combo follows.
    KNewToolButton* connect = Query().GetToolBar().FindButton(ID_CONNECT);
    KNewToolButton* disconnect = Query().GetToolBar().FindButton(ID_DISCONNECT);
    ASSERT_NE(connect, nullptr);
    ASSERT_NE(disconnect, nullptr);
    // Visibility is checked in both directions, since exactly one of the two buttons may show at a
    // time. The combo has to be disabled while there is no session to switch.
    ASSERT_TRUE(RunCommand(ID_DISCONNECT));
    EXPECT_TRUE(connect->isVisible());
    EXPECT_FALSE(disconnect->isVisible());
    EXPECT_FALSE(Query().GetDatabaseCombo()->isEnabled());
    ASSERT_TRUE(RunCommand(ID_CONNECT));
    EXPECT_FALSE(connect->isVisible());
    EXPECT_TRUE(disconnect->isVisible());
    EXPECT_TRUE(Query().GetDatabaseCombo()->isEnabled());
    Run("DROP SCHEMA tw_tabs_other CASCADE;");
    EXPECT_TRUE(m_boxes.empty());
}

// Two schemas whose names differ only in case, each with a table of the same
// name: every switch in the combo reaches the server, so unqualified names
// read the schema the window shows.
TEST_F(ConnectionCommandsPg, SchemasThatDifferOnlyInCaseAreSwitchedBetween) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    // PostgreSQL folds unquoted names to lower case. Without the quotes both CREATE SCHEMA
    // statements would name tw_case_sales and the second would fail.
    Run("DROP SCHEMA IF EXISTS tw_case_sales CASCADE; DROP SCHEMA IF EXISTS \"Tw_Case_Sales\" CASCADE; "
        "CREATE SCHEMA tw_case_sales; CREATE SCHEMA \"Tw_Case_Sales\"; "
        "CREATE TABLE tw_case_sales.tw_which AS SELECT 'lower' AS schema_name; "
        "CREATE TABLE \"Tw_Case_Sales\".tw_which AS SELECT 'mixed' AS schema_name;");
    ASSERT_TRUE(RunCommand(ID_CONNECT));
    struct SCase {
        const char* schema;
        const char* read;
    };
    // Going back to the first schema tests the switch between the twins both ways, lower to mixed
    // and mixed to lower. Code that compared the names without case would see no change and leave
    // the server where it was.
    const SCase kCases[] = {
        {"tw_case_sales", "lower"},
        {"Tw_Case_Sales", "mixed"},
        {"tw_case_sales", "lower"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.schema);
        ChooseDatabase(c.schema);
        // Three readings have to agree: the name the window's connection holds, the schema the
        // server calls current, and the table an unqualified name resolves to, told apart by its
        // "lower" or "mixed" row.
        EXPECT_EQ(U8(Query().GetConnection().GetCurrentDatabase()), c.schema);
        EXPECT_EQ(Run("SELECT current_schema();"), c.schema);
        EXPECT_EQ(Run("SELECT schema_name FROM tw_which;"), c.read);
    }
    Run("DROP SCHEMA tw_case_sales CASCADE; DROP SCHEMA \"Tw_Case_Sales\" CASCADE;");
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

TEST_F(ConnectionCommandsMariaDb, TheDatabaseComboSwitchesTheDatabaseAndTheObjectListFollows) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    // The test needs a second database to switch to. With an empty name the statements below would
    // be built as ".tw_only_there".
    ASSERT_FALSE(mariadb.scratch_database.empty());
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    Run("DROP TABLE IF EXISTS " + mariadb.scratch_database + ".tw_only_there; CREATE TABLE " +
        mariadb.scratch_database + ".tw_only_there (n INT);");
    ASSERT_TRUE(RunCommand(ID_CONNECT));
    EXPECT_EQ(U8(Query().GetConnection().GetCurrentDatabase()), mariadb.database);
    EXPECT_FALSE(Has(ListedTables(), "tw_only_there"));

    ChooseDatabase(mariadb.scratch_database);
    EXPECT_EQ(U8(Query().GetConnection().GetCurrentDatabase()), mariadb.scratch_database);
    EXPECT_EQ(Run("SELECT DATABASE();"), mariadb.scratch_database);
    EXPECT_TRUE(Has(ListedTables(), "tw_only_there")) << Join(ListedTables());
    // The unqualified name works because the session is now in the scratch database, where the
    // table was created with its full name.
    Run("DROP TABLE tw_only_there;");

    // The database filter: an excluded database leaves the list.
    CComboColumnBox& combo = *Query().GetDatabaseCombo();
    EXPECT_GE(combo.findText(QString::fromStdString(mariadb.database)), 0);
    // The filter dialog is modal, so RunCommand below does not return until it closes. The typing
    // is queued first and runs inside the dialog's own event loop. The captured server data
    // outlives it, as it belongs to the test body.
    QTimer::singleShot(0, [&mariadb] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The field carries its control number as its Qt object name, so it is looked up by that
        // number written as text.
        auto* exclude = dialog->findChild<QLineEdit*>(QString::number(CCustomFilterDlg::kExcludeId));
        ASSERT_NE(exclude, nullptr);
        exclude->setFocus();
        QTest::keyClicks(exclude, QString::fromStdString(mariadb.database));
        QTest::keyClick(exclude, Qt::Key_Return);
    });
    ASSERT_TRUE(RunCommand(ID_SCHEMA_FILTER));
    // The excluded database is the one the session has already left. The scratch database, where
    // it is now, has to stay in the list.
    EXPECT_LT(combo.findText(QString::fromStdString(mariadb.database)), 0);
    EXPECT_GE(combo.findText(QString::fromStdString(mariadb.scratch_database)), 0);
    EXPECT_TRUE(m_boxes.empty());
}

// A script that moves its session (USE, SET search_path): the combo and the
// object list go with it, so the window shows where the next statement runs.
// Each step runs from the script with F5; `shown` is what the session reads
// then, as the server names it (a quoted mixed-case twin is another schema),
// none after the path was emptied.
TEST_F(ConnectionCommandsPg, ASetSearchPathInAScriptMovesTheComboAndTheObjectList) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    Run("DROP SCHEMA IF EXISTS tw_follow CASCADE; DROP SCHEMA IF EXISTS \"Tw_Follow\" CASCADE; "
        "CREATE SCHEMA tw_follow; CREATE SCHEMA \"Tw_Follow\"; CREATE TABLE tw_follow.tw_follow_lower (n INT); "
        "CREATE TABLE \"Tw_Follow\".tw_follow_mixed (n INT);");
    ASSERT_TRUE(RunCommand(ID_CONNECT));
    const std::string home = U8(Query().GetConnection().GetCurrentDatabase());
    struct SCase {
        std::string script;
        std::string shown;
        const char* table; // listed in the object list, the other one not
    };
    // The order matters, as each step starts from the schema the step before left. In the second
    // the SET stands between two SELECTs, so the move has to be noticed although it is not the
    // last statement. The third passes false to set_config, which makes the change last for the
    // session and not just the transaction. The fourth is unquoted and folds to tw_follow, not to
    // the mixed-case twin. The last puts the name in unquoted as well, so it has to be one that
    // folding leaves unchanged.
    const SCase kCases[] = {
        {"SET search_path = tw_follow;", "tw_follow", "tw_follow_lower"},
        {"SELECT 1; SET search_path = \"Tw_Follow\", public; SELECT 2;", "Tw_Follow", "tw_follow_mixed"},
        // As a dump empties it: no schema is current, the combo names none.
        {"SELECT pg_catalog.set_config('search_path', '', false);", "", nullptr},
        {"SET search_path = TW_FOLLOW;", "tw_follow", "tw_follow_lower"},
        {"SET search_path = " + home + ";", home, nullptr},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.script);
        Run(c.script);
        EXPECT_EQ(U8(FromQString(Query().GetDatabaseCombo()->currentText())), c.shown);
        EXPECT_EQ(U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldDatabase)), c.shown);
        const std::vector<std::string> listed = ListedTables();
        // The null test comes first because a std::string must not be compared with a null
        // pointer. A null table means that neither of the two may be listed; otherwise one is
        // required and the other forbidden.
        EXPECT_EQ(Has(listed, "tw_follow_lower"), c.table != nullptr && c.table == std::string("tw_follow_lower"))
            << Join(listed);
        EXPECT_EQ(Has(listed, "tw_follow_mixed"), c.table != nullptr && c.table == std::string("tw_follow_mixed"))
            << Join(listed);
        // With an empty path current_schema() is NULL. The coalesce turns it into an empty string,
        // which can be compared with the empty name expected for that step.
        EXPECT_EQ(Run("SELECT coalesce(current_schema(), '');"), c.shown) << "the session is where the window shows";
    }
    Run("DROP SCHEMA tw_follow CASCADE; DROP SCHEMA \"Tw_Follow\" CASCADE;");
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

TEST_F(ConnectionCommandsMariaDb, AUseInAScriptMovesTheComboAndTheObjectList) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_FALSE(mariadb.scratch_database.empty());
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    Run("DROP TABLE IF EXISTS " + mariadb.scratch_database + ".tw_follow_there; CREATE TABLE " +
        mariadb.scratch_database + ".tw_follow_there (n INT);");
    ASSERT_TRUE(RunCommand(ID_CONNECT));
    ASSERT_FALSE(Has(ListedTables(), "tw_follow_there"));

    // The USE stands between two SELECTs, so the combo has to follow a move made in the middle of
    // a script, not only one that ends it.
    Run("SELECT 1; USE " + mariadb.scratch_database + "; SELECT 2;");
    EXPECT_EQ(U8(FromQString(Query().GetDatabaseCombo()->currentText())), mariadb.scratch_database);
    EXPECT_TRUE(Has(ListedTables(), "tw_follow_there")) << Join(ListedTables());
    EXPECT_EQ(Run("SELECT DATABASE();"), mariadb.scratch_database);

    Run("USE " + mariadb.database + ";");
    EXPECT_EQ(U8(FromQString(Query().GetDatabaseCombo()->currentText())), mariadb.database);
    EXPECT_FALSE(Has(ListedTables(), "tw_follow_there")) << Join(ListedTables());
    // The session is back in its first database here, so the table needs its full name.
    Run("DROP TABLE " + mariadb.scratch_database + ".tw_follow_there;");
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

TEST_F(ConnectionCommandsPg, RollbackUndoesAndCommitKeeps) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    CheckTransactions();
}

TEST_F(ConnectionCommandsMariaDb, RollbackUndoesAndCommitKeeps) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    CheckTransactions();
}

TEST_F(ConnectionCommandsPg, TheStartupScriptRunsAfterEveryConnectAndShowsItsError) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    const SDbmsInfo& info = FindDbmsInfo(DBMS_POSTGRESQL);
    // The key becomes part of the setting's name below, so it may not be null.
    ASSERT_NE(info.key, nullptr);
    // A '?' operator in the start-up script reaches the server on the window's session.
    WriteSetting(ForDbms(kDbmsStartupScript, info.key),
                 u"SET application_name = 'tw_startup';\n"
                 u"CREATE TEMP TABLE tw_startup_keys AS SELECT 1 AS n WHERE '{\"a\": 1}'::jsonb ? 'a';\n"
                 u"SELECT * FROM tw_tabs_no_such_table;\n");
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    // Copied right after the open, before the test runs statements of its own.
    const std::vector<std::string> messages = Messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
        return text.find("tw_tabs_no_such_table") != std::string::npos;
    })) << "the failing statement's error is shown";
    // Both readings depend on the session: the application name was set in it, and a temporary
    // table is visible only to the session that created it. They show that the script ran on the
    // window's own connection.
    EXPECT_EQ(Run("SHOW application_name;"), "tw_startup");
    EXPECT_EQ(Run("SELECT count(*) FROM tw_startup_keys;"), "1");

    // With another value in place, reading tw_startup after the reconnect cannot be a leftover of
    // the old session.
    Run("SET application_name = 'changed';");
    ASSERT_TRUE(RunCommand(ID_DISCONNECT));
    ASSERT_TRUE(RunCommand(ID_CONNECT));
    EXPECT_EQ(Run("SHOW application_name;"), "tw_startup");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ConnectionCommandsPg, TheAdminMenuListsTheServersItemsAndRunsThem) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    EXPECT_EQ(AdminMenu(),
              (std::vector<std::string>{"Processes", "Locks", "Blocking Sessions", "Database Load", "Table Size"}));
    ASSERT_TRUE(RunCommand(ID_ADMIN_FIRST)); // Processes: this session is one of them
    EXPECT_GT(ShownRows(), 0);

    ASSERT_TRUE(RunCommand(ID_DISCONNECT));
    // Without a connection the menu holds a single disabled line in place of the commands, so the
    // flags must be exactly one false.
    std::vector<bool> enabled;
    EXPECT_EQ(AdminMenu(&enabled), (std::vector<std::string>{"Not connected"}));
    EXPECT_EQ(enabled, (std::vector<bool>{false}));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ConnectionCommandsMariaDb, TheAdminMenuListsTheServersItems) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    EXPECT_EQ(AdminMenu(),
              (std::vector<std::string>{"Processes", "Server Status", "Global Variables", "Session Variables"}));
    // The item commands are numbered in menu order from ID_ADMIN_FIRST, so an offset of 3 is the
    // fourth caption in the list above.
    ASSERT_TRUE(RunCommand(ID_ADMIN_FIRST + 3)); // Session Variables
    EXPECT_GT(ShownRows(), 10);
}

TEST_F(ConnectionCommandsPg, ARunningQueryIsNeverClosedByTheIdleTicks) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    // The options are applied before the window opens, and the countdown of 10 asserted below
    // confirms that the setting arrived.
    WriteSetting(kServersConnectionAutoClose, 1); // ten minutes
    App().ApplyOptions(/*refresh_frame=*/false);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_EQ(Query().GetIdleCountdown(), 10);
    FocusScript();
    // The sleep keeps the statement busy while the ticks are sent. pg_sleep fills column 0, so the
    // word to check is in column 1.
    SetScriptText(CString(u"SELECT pg_sleep(2), 'slept';"));
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(Query().IsQueryRunning());
    // Calling the tick handler directly stands in for the passing minutes. Twenty ticks are twice
    // the countdown of 10, enough to close an idle connection.
    for (int minute = 0; minute < 20; ++minute) {
        Frame().OnIdleTick();
        Pump();
    }
    EXPECT_FALSE(Query().GetConnection().IsDisconnected());
    ASSERT_TRUE(WaitForRunEnd());
    // Checked again after the run, since the ticks sent during it may not close the connection
    // once it ends.
    EXPECT_FALSE(Query().GetConnection().IsDisconnected());
    SCellFormat format;
    EXPECT_EQ(U8(Query().GetResults().GetGrid().GetDataSource()->GetCellText(0, 1, format)), "slept");
}

using ConnectionCommandsDemo = ConnectionCommands;

// The suite name is an alias of the base fixture. TEST_F takes the name as written, so these tests
// still form a suite of their own.
TEST_F(ConnectionCommandsDemo, AnIdleConnectionClosesAfterItsMinutes) {
    WriteSetting(kServersConnectionAutoClose, 1); // ten minutes
    App().ApplyOptions(/*refresh_frame=*/false);
    Pump();
    KConnectionHandler& connection = Query().GetConnection();
    ASSERT_EQ(Query().GetIdleCountdown(), 10);
    // Stops one tick short of the countdown, so the checks on either side pin the limit: still
    // open after 9 ticks, closed by the 10th.
    for (int minute = 1; minute <= 9; ++minute) {
        Frame().OnIdleTick();
        Pump();
    }
    EXPECT_FALSE(connection.IsDisconnected()) << "nine minutes";
    Frame().OnIdleTick();
    Pump();
    EXPECT_TRUE(connection.IsDisconnected()) << "ten minutes";
    EXPECT_TRUE(Query().GetToolBar().FindButton(ID_CONNECT)->isVisible());
}

TEST_F(ConnectionCommandsDemo, ProductionModeChangesTheCaptionAndTheScriptColours) {
    KCommandRegistry& registry = Frame().GetCommandRegistry();
    EXPECT_EQ(U8(registry.QueryState(ID_PROD_MODE).text), "&Production mode is OFF");
    FocusScript();
    SetScriptText(CString(u"SELECT 1;"));
    const COLORREF normal = Script().GetColorizer().GetColor(EK_BACKGROUND);
    // Samples a point four pixels in from the lower right corner. The one short line of script
    // stands at the top left, so this pixel shows background and no text.
    const QColor normal_pixel = Script().viewport()->grab().toImage().pixelColor(Script().viewport()->width() - 4,
                                                                                 Script().viewport()->height() - 4);
    ASSERT_TRUE(RunCommand(ID_PROD_MODE));
    EXPECT_TRUE(Query().GetConnection().IsProduction());
    EXPECT_EQ(U8(registry.QueryState(ID_PROD_MODE).text), "&Production mode is ON");
    // The colour table and the painted pixel are checked separately: a new entry in the table is
    // of no use if the editor does not paint with it.
    EXPECT_NE(Script().GetColorizer().GetColor(EK_BACKGROUND), normal);
    const QColor production_pixel = Script().viewport()->grab().toImage().pixelColor(Script().viewport()->width() - 4,
                                                                                     Script().viewport()->height() - 4);
    EXPECT_NE(production_pixel, normal_pixel) << "the script is painted in the production colours";
    ASSERT_TRUE(RunCommand(ID_PROD_MODE));
    EXPECT_FALSE(Query().GetConnection().IsProduction());
    EXPECT_EQ(Script().GetColorizer().GetColor(EK_BACKGROUND), normal);
}

// Connect As ends the live session only when its dialog connects anew: with
// the dialog cancelled the window keeps the session (its temporary table
// still there); confirmed, the window has a new session, without it.
TEST_F(ConnectionCommandsDemo, ConnectAsKeepsTheSessionUntilItsDialogConnects) {
    // Runs a statement without reading a cell, because success is judged here by the messages and
    // the number of rows shown.
    const auto run = [&](const char16_t* sql) {
        FocusScript();
        SetScriptText(CString(sql));
        EXPECT_TRUE(RunCommand(ID_EXECUTE));
        EXPECT_TRUE(WaitForRunEnd());
    };
    // Looks for the wording SQLite uses for an unknown table, which is how a lost temporary table
    // shows itself.
    const auto failed = [&] {
        const std::vector<std::string> lines = Messages();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("no such table") != std::string::npos; });
    };
    run(u"CREATE TEMP TABLE kept_for_the_session (x)");
    QAction* connect_as = Frame().GetCommandRegistry().FindAction(ID_CONNECT_AS_USER);
    ASSERT_NE(connect_as, nullptr);

    // Queued before the trigger, since the modal login dialog holds trigger() until it closes.
    // Escape then cancels it from inside its event loop.
    QTimer::singleShot(0, [] {
        auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(login, nullptr) << "no login dialog is shown";
        QTest::keyClick(login->windowHandle(), Qt::Key_Escape);
    });
    // A disabled QAction ignores trigger(), so its state is brought up to date first.
    Frame().GetCommandRegistry().UpdateActions();
    ASSERT_TRUE(connect_as->isEnabled());
    connect_as->trigger();
    Pump();
    EXPECT_FALSE(Query().GetConnection().IsDisconnected()) << "a cancelled Connect As ended the session";
    run(u"SELECT count(*) FROM kept_for_the_session");
    EXPECT_FALSE(failed()) << "the session's temporary table is gone";
    // A count gives one row even for an empty table, so 1 means that the query was answered.
    EXPECT_EQ(ShownRows(), 1);

    // The empty callback changes nothing in the dialog, so it connects with the values it shows.
    WhenLoginShown([](CLogin&) {});
    Frame().GetCommandRegistry().UpdateActions();
    connect_as->trigger();
    Pump();
    ASSERT_FALSE(Query().GetConnection().IsDisconnected());
    run(u"SELECT count(*) FROM kept_for_the_session");
    EXPECT_TRUE(failed()) << "the confirmed dialog kept the old session";
}

// While a statement runs, Connect and Refresh Object List show disabled (the
// session is the run's) and come back when it ends; Connect as another user
// and Execute follow the same rule.
TEST_F(ConnectionCommandsDemo, ConnectAndRefreshShowDisabledWhileAStatementRuns) {
    KCommandRegistry& registry = Frame().GetCommandRegistry();
    const UINT kCommands[] = {ID_CONNECT, ID_CONNECT_AS_USER, ID_REFRESH_OBJECT_LIST, ID_EXECUTE};
    for (UINT command : kCommands) {
        EXPECT_TRUE(registry.QueryState(command).enabled) << "idle, command " << command;
    }
    FocusScript();
    // Counting to two thousand million takes SQLite minutes.
    SetScriptText(CString(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000000)\n"
                          u"SELECT count(*) FROM n;"));
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(Query().IsQueryRunning());
    // The actions hold the state they were last given, so they are refreshed before the loop
    // compares them with the registry's answer.
    registry.UpdateActions();
    for (UINT command : kCommands) {
        EXPECT_FALSE(registry.QueryState(command).enabled) << "running, command " << command;
        QAction* action = registry.FindAction(command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_FALSE(action->isEnabled()) << "the menu item of command " << command;
    }
    // Run from the routing as a stale item would, they ask nothing and
    // leave the run alone.
    EXPECT_FALSE(RunCommand(ID_CONNECT));
    EXPECT_FALSE(RunCommand(ID_REFRESH_OBJECT_LIST));
    EXPECT_TRUE(Query().IsQueryRunning());
    EXPECT_TRUE(m_boxes.empty());

    // The count is far too long to wait for, so it is cancelled. The commands are checked only
    // after the run has really ended and the actions have been refreshed.
    ASSERT_TRUE(RunCommand(ID_CANCEL_QUERY));
    ASSERT_TRUE(WaitForRunEnd(20000)) << "the count still runs";
    registry.UpdateActions();
    for (UINT command : kCommands) {
        EXPECT_TRUE(registry.FindAction(command)->isEnabled()) << "after the run, command " << command;
    }
}

} // namespace
