// The server explorer in the running program, over the PostgreSQL and
// MariaDB servers the test scripts start: File > New Server Explorer opens
// it with one folder per kind of registered server; expanding a server
// connects through the login dialog and builds its catalog nodes; the nodes
// fill the grid, a grid row opens the property dialog, and the server's
// connection closes and comes back.

#include "tests/support/program_fixture.h"

#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <set>
#include <string>

#include "dbaccess/handler/connection_handler.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/out_bar_wnd.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/login_dialog.h"
#include "shell/registered_servers.h"
#include "shell/server_frame.h"
#include "tests/support/utf_text.h"
#include "windows/object_properties_dlg.h"
#include "windows/object_property_pages.h"

namespace {

// One kind of server: where it listens, the database (PostgreSQL: schema)
// its test table lives in, and another one the server always has.
struct SExploredServer {
    const char* name;
    DBMS_TYPE dbms_type;
    SServerEnv env;
    const char16_t* database;
    const char16_t* other_database;
};

class ServerExplorerServers : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        // Every login dialog the explorer opens is confirmed as it shows: the
        // registration fills it.
        m_login_closer.setInterval(20);
        QObject::connect(&m_login_closer, &QTimer::timeout, [this] {
            if (auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget())) {
                ++m_logins;
                login->accept();
            }
        });
        m_login_closer.start();
    }
    void TearDown() override {
        m_login_closer.stop();
        CDlg_ObjectProperties::ForgetSavedRectForTesting();
        CProgramTest::TearDown();
    }

    static CString ServerName(const SServerEnv& env) {
        return CString(Utf8ToUtf16(env.host + ":" + std::to_string(env.port)).c_str());
    }
    static void Register(DBMS_TYPE dbms_type, const SServerEnv& env) {
        SRegistration registration;
        registration.database = Utf8ToUtf16(env.database).c_str();
        registration.user = Utf8ToUtf16(env.user).c_str();
        registration.password = Utf8ToUtf16(env.password).c_str();
        registration.remember_password = true;
        ASSERT_TRUE(WriteRegistration(dbms_type, ServerName(env), BuildRegistrationValue(registration)));
    }
    // A table of three rows in the test database, made through a query
    // window of the program.
    // Each test makes a table of its own name: the tests of this suite run
    // side by side on the same servers, and one's DROP must not empty
    // another's list.
    void MakeTable(DBMS_TYPE dbms_type, const SServerEnv& env, const std::u16string& name = u"tw_explored") {
        ASSERT_NE(OpenServerWindow(dbms_type, env), nullptr);
        const std::u16string script = u"DROP TABLE IF EXISTS " + name + u"; CREATE TABLE " + name +
                                      u" (id INT PRIMARY KEY, label VARCHAR(20)); INSERT INTO " + name +
                                      u" VALUES (1, 'a'), (2, 'b'), (3, 'c');";
        ASSERT_TRUE(RunScript(CString(script.c_str())));
    }

    CServerFrm* OpenExplorer() {
        EXPECT_TRUE(RunCommand(ID_NEW_SERVER_VIEW));
        auto* explorer = dynamic_cast<CServerFrm*>(Frame().GetMdiArea().activeSubWindow());
        if (explorer != nullptr) {
            explorer->showMaximized();
            Pump();
        }
        return explorer;
    }

    // A click on the item's label, as the user makes it.
    void Click(CTreeServerCtrl& tree, QTreeWidgetItem* item) {
        tree.scrollToItem(item);
        Pump();
        const QRect rect = tree.visualItemRect(item);
        const QPoint at = tree.viewport()->mapTo(&Frame(), QPoint(rect.left() + 8, rect.center().y()));
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, at);
        Pump();
    }
    // Selects the item and opens (or closes) it with Enter.
    void Toggle(CTreeServerCtrl& tree, QTreeWidgetItem* item) {
        Click(tree, item);
        PressKey(Qt::Key_Return);
        Pump();
    }
    static QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
        for (int index = 0; parent != nullptr && index < parent->childCount(); ++index) {
            if (parent->child(index)->text(0) == text) {
                return parent->child(index);
            }
        }
        return nullptr;
    }
    static QStringList ChildTexts(const QTreeWidgetItem* parent) {
        QStringList texts;
        for (int index = 0; index < parent->childCount(); ++index) {
            texts << parent->child(index)->text(0);
        }
        return texts;
    }
    // The commands of the popup a right click at the point opens (read and
    // closed from the event loop the popup runs); empty when none opens.
    std::vector<UINT> PopupAt(QWidget& widget, const QPoint& point) {
        std::vector<UINT> commands;
        QTimer reader;
        reader.setInterval(10);
        int attempts = 0;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr && ++attempts < 300) {
                return;
            }
            reader.stop();
            if (popup != nullptr) {
                for (QAction* action : popup->actions()) {
                    if (!action->isSeparator()) {
                        commands.push_back(Frame().GetCommandRegistry().FindCommandId(action));
                    }
                }
                popup->close();
            }
        });
        reader.start();
        QTest::mouseClick(Window(), Qt::RightButton, Qt::NoModifier, widget.mapTo(&Frame(), point));
        while (reader.isActive()) {
            Pump(10);
        }
        return commands;
    }
    static std::string Joined(const QStringList& texts) {
        return texts.join(u',').toStdString();
    }
    static int GridRows(CServerFrm& explorer) {
        return explorer.GetData().GetRowCount();
    }
    static QStringList GridColumn(CServerFrm& explorer, int column) {
        QStringList texts;
        VDataSet& data = explorer.GetData();
        for (int row = 0; row < data.GetRowCount() && column < data.GetColumnCount(); ++row) {
            SCellFormat format;
            texts << QString::fromUtf16(data.GetCellText(row, column, format));
        }
        return texts;
    }

    // What every server gets: connect, nodes, grid, properties, close and
    // reconnect, unregister.
    void Explore(const SExploredServer& server) {
        SCOPED_TRACE(server.name);
        CServerFrm* explorer = OpenExplorer();
        ASSERT_NE(explorer, nullptr);
        CTreeServerCtrl* tree = explorer->FindTree(server.dbms_type);
        ASSERT_NE(tree, nullptr);
        explorer->GetOutBar().SelectFolderByWindow(tree);
        Pump();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        EXPECT_EQ(root->text(0), ToQString(ServerName(server.env)));
        EXPECT_EQ(CTreeServerCtrl::ItemData(root), static_cast<quintptr>(server.dbms_type));
        EXPECT_EQ(root->childCount(), 0);

        // Expanding connects and builds the fixed nodes.
        const int logins_before = m_logins;
        Toggle(*tree, root);
        EXPECT_EQ(m_logins, logins_before + 1);
        ASSERT_EQ(explorer->GetConnectionCount(), 1) << Boxes();
        KConnectionHandler* connection = CServerFrm::ServerConnection(root);
        ASSERT_NE(connection, nullptr);
        EXPECT_TRUE(connection->IsIdle());
        const QStringList nodes = ChildTexts(root);
        ASSERT_GE(nodes.size(), 2) << nodes.join(u',').toStdString();
        EXPECT_EQ(nodes.value(1), QStringLiteral("Security"));
        QTreeWidgetItem* databases = root->child(0);
        EXPECT_EQ(CTreeServerCtrl::ItemData(databases), 1u);

        // "Databases" opened twice adds its items once; "Security" clears the
        // grid in between, and the second opening fills it again. The grid
        // is the server's list as each opening reads it, while the items stay
        // as first built; other suites make and drop databases and schemas
        // on these servers meanwhile, so the grid is compared on the ones
        // this test knows to be there throughout.
        const QStringList known = {QString::fromUtf16(server.database), QString::fromUtf16(server.other_database)};
        const auto known_of = [&known](const QStringList& texts) {
            QStringList kept;
            for (const QString& text : texts) {
                if (known.contains(text)) {
                    kept << text;
                }
            }
            return Joined(kept);
        };
        Toggle(*tree, databases);
        const QStringList listed = ChildTexts(databases);
        for (const QString& name : known) {
            EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " in " << Joined(listed);
        }
        EXPECT_EQ(known_of(GridColumn(*explorer, 0)), known_of(listed));
        Toggle(*tree, databases); // closes it
        Click(*tree, Child(root, QStringLiteral("Security")));
        EXPECT_EQ(GridRows(*explorer), 0);
        Toggle(*tree, databases);
        EXPECT_TRUE(databases->isExpanded());
        EXPECT_EQ(Joined(ChildTexts(databases)), Joined(listed));
        EXPECT_EQ(known_of(GridColumn(*explorer, 0)), known_of(listed));

        // A node under a database runs in that database.
        for (const char16_t* database : {server.other_database, server.database}) {
            SCOPED_TRACE(U8(database));
            QTreeWidgetItem* tables = Child(Child(databases, QString::fromUtf16(database)), QStringLiteral("Tables"));
            ASSERT_NE(tables, nullptr);
            Click(*tree, tables);
            EXPECT_EQ(U8(connection->GetCurrentDatabase()), U8(database));
        }
        const int row = static_cast<int>(GridColumn(*explorer, 0).indexOf(QStringLiteral("tw_explored")));
        ASSERT_GE(row, 0) << GridColumn(*explorer, 0).join(u',').toStdString() << Boxes();

        // A double click on the table's row opens its properties.
        CGridWnd& grid = explorer->GetGrid();
        grid.SetCurrentCell(row, 0, /*ensure_visible=*/true);
        Pump();
        const RECT cell = grid.GetCellRect(row, 0);
        const QPoint at = grid.viewport()->mapTo(&Frame(), QPoint(cell.left + 4, (cell.top + cell.bottom) / 2));
        QTest::mouseDClick(Window(), Qt::LeftButton, Qt::NoModifier, at);
        Pump();
        const QList<CDlg_ObjectProperties*> dialogs = explorer->findChildren<CDlg_ObjectProperties*>();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_NE(dialogs.front()->windowTitle().indexOf(QStringLiteral("tw_explored")), -1)
            << dialogs.front()->windowTitle().toStdString();
        auto* columns =
            dynamic_cast<CPropertyListPage*>(dialogs.front()->GetPage(dialogs.front()->FindPage(u"Columns")));
        ASSERT_NE(columns, nullptr);
        EXPECT_TRUE(columns->GetFailureText().IsEmpty()) << U8(columns->GetFailureText());
        ASSERT_EQ(columns->GetList()->topLevelItemCount(), 2);
        EXPECT_EQ(columns->GetList()->topLevelItem(0)->text(0), QStringLiteral("id"));
        dialogs.front()->close();
        Pump();

        // Close Connection folds the server up; opening it again connects anew.
        Click(*tree, root);
        ASSERT_TRUE(RunCommand(ID_CLOSE_CONNECTION));
        EXPECT_EQ(explorer->GetConnectionCount(), 0);
        EXPECT_EQ(root->childCount(), 0);
        EXPECT_FALSE(root->isExpanded());
        EXPECT_EQ(CTreeServerCtrl::ItemData(root), static_cast<quintptr>(server.dbms_type));
        EXPECT_EQ(GridRows(*explorer), 0);
        EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_CLOSE_CONNECTION).enabled);
        Toggle(*tree, root);
        EXPECT_EQ(m_logins, logins_before + 2);
        EXPECT_EQ(explorer->GetConnectionCount(), 1);
        EXPECT_EQ(Joined(ChildTexts(root)), Joined(nodes));

        // Unregister asks, then the registration and the item are gone.
        Click(*tree, root);
        m_box_answer = IDYES;
        ASSERT_TRUE(RunCommand(ID_UNREGISTER_SERVER));
        ASSERT_FALSE(m_boxes.empty());
        EXPECT_EQ(U8(m_boxes.back()), "Are you sure you want to Unregister " + U8(ServerName(server.env)) + "?");
        EXPECT_TRUE(ReadRegistration(server.dbms_type, ServerName(server.env)).IsEmpty());
        EXPECT_EQ(tree->topLevelItemCount(), 0);
        EXPECT_EQ(explorer->GetConnectionCount(), 0);
        m_box_answer = IDNO;
        m_boxes.clear();
        explorer->close();
        Pump();
    }

    std::string Boxes() const {
        std::string text;
        for (const CString& box : m_boxes) {
            text += " [" + U8(box) + "]";
        }
        return text;
    }

    QTimer m_login_closer;
    int m_logins = 0;
};

TEST_F(ServerExplorerServers, OneFolderPerKindOfRegisteredServer) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    Register(DBMS_POSTGRESQL, pg);
    Register(DBMS_MYSQL, mariadb);
    CServerFrm* explorer = OpenExplorer();
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->windowTitle(), QStringLiteral("Server Explorer"));
    // The demo's SQLite registration has no folder: that kind is never
    // explored; a kind without registrations gets none either.
    COutBarWnd& bar = explorer->GetOutBar();
    ASSERT_EQ(bar.GetFolderCount(), 2);
    EXPECT_EQ(bar.GetFolder(0)->key, DBMS_MYSQL);
    EXPECT_EQ(bar.GetFolder(1)->key, DBMS_POSTGRESQL);
    EXPECT_EQ(U8(CString(bar.GetFolder(1)->caption.GetText())), "PostgreSQL");
    EXPECT_EQ(bar.GetActiveIndex(), 0);
    for (DBMS_TYPE without : {DBMS_SQLITE, DBMS_ORACLE, DBMS_ODBC}) {
        EXPECT_EQ(explorer->FindTree(without), nullptr) << without;
    }
    EXPECT_EQ(explorer->FindTree(DBMS_POSTGRESQL)->topLevelItemCount(), 1);
    EXPECT_EQ(explorer->GetConnectionCount(), 0) << "nothing connects before a server is opened";
}

TEST_F(ServerExplorerServers, ExpandingAServerConnectsAndItsNodesFillTheGrid) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    MakeTable(DBMS_POSTGRESQL, pg);
    MakeTable(DBMS_MYSQL, mariadb);
    const SExploredServer servers[] = {
        {"PostgreSQL", DBMS_POSTGRESQL, pg, u"public", u"information_schema"},
        {"MariaDB", DBMS_MYSQL, mariadb, nullptr, u"information_schema"},
    };
    for (const SExploredServer& server : servers) {
        Register(server.dbms_type, server.env);
    }
    const std::u16string mariadb_database = Utf8ToUtf16(mariadb.database);
    for (SExploredServer server : servers) {
        if (server.database == nullptr) {
            server.database = mariadb_database.c_str();
        }
        Explore(server);
    }
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// The explorer's own menu, toolbar and context menus: every enabled entry,
// triggered with a connected server's table list in the grid, reaches a
// handler. Dialogs the entries open are cancelled as they show.
TEST_F(ServerExplorerServers, EveryEnabledEntryOfTheExplorersMenusReachesAHandler) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    MakeTable(DBMS_POSTGRESQL, pg, u"tw_explored_menus");
    Register(DBMS_POSTGRESQL, pg);
    CServerFrm* explorer = OpenExplorer();
    ASSERT_NE(explorer, nullptr);
    CTreeServerCtrl* tree = explorer->FindTree(DBMS_POSTGRESQL);
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    Toggle(*tree, root);
    ASSERT_EQ(explorer->GetConnectionCount(), 1) << Boxes();
    QTreeWidgetItem* databases = root->child(0);
    Toggle(*tree, databases);
    QTreeWidgetItem* tables = Child(Child(databases, QStringLiteral("public")), QStringLiteral("Tables"));
    ASSERT_NE(tables, nullptr);
    m_login_closer.stop();

    KCommandRegistry& registry = Frame().GetCommandRegistry();
    std::vector<UINT> unhandled;
    registry.SetUnhandledObserver([&unhandled](UINT id) { unhandled.push_back(id); });
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else if (modal != nullptr) {
            modal->close();
        }
    });
    closer.start();
    const auto context = [&] {
        Frame().GetMdiArea().setActiveSubWindow(explorer);
        tree->setFocus();
        tree->setCurrentItem(tables);
        explorer->GetGrid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
        Pump();
        registry.UpdateActions();
    };
    context();
    ASSERT_GT(explorer->GetData().GetRowCount(), 0);

    // The context menus: a server, a database, another node (none), a table
    // row of the grid.
    const auto item_point = [&](QTreeWidgetItem* item) {
        tree->scrollToItem(item);
        const QRect rect = tree->visualItemRect(item);
        return tree->viewport()->mapTo(tree, QPoint(rect.left() + 8, rect.center().y()));
    };
    const std::vector<UINT> server_commands = {ID_EXPLORE_SERVER, ID_NEW_CONNECTION, ID_CLOSE_CONNECTION,
                                               ID_UNREGISTER_SERVER};
    EXPECT_EQ(PopupAt(*tree, item_point(root)), server_commands);
    EXPECT_EQ(PopupAt(*tree, item_point(Child(databases, QStringLiteral("public")))),
              std::vector<UINT>{ID_GENERATE_SCRIPTS});
    EXPECT_TRUE(PopupAt(*tree, item_point(databases)).empty());
    context();
    CGridWnd& grid = explorer->GetGrid();
    const RECT cell = grid.GetCellRect(0, 0);
    EXPECT_EQ(PopupAt(*grid.viewport(), QPoint(cell.left + 4, (cell.top + cell.bottom) / 2)),
              std::vector<UINT>{ID_OBJECT_PROPERTIES});

    std::vector<QPointer<QAction>> entries;
    std::function<void(QMenu&)> collect = [&](QMenu& menu) {
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            if (QMenu* submenu = action->menu()) {
                collect(*submenu);
            } else if (!action->isSeparator()) {
                entries.emplace_back(action);
            }
        }
    };
    CDocTemplate* server_template = App().FindDocTemplate(kTemplateServer);
    ASSERT_NE(server_template, nullptr);
    ASSERT_NE(server_template->GetSharedMenu(), nullptr);
    collect(*server_template->GetSharedMenu()->GetMenu());
    for (int popup :
         {kServerTablesPopup, kServerItemPopup, kServerProceduresPopup, kServerObjectPopup, kServerDatabasePopup}) {
        CNewMenu* menu = Frame().GetContextMenu().GetSubMenu(popup);
        ASSERT_NE(menu, nullptr) << popup;
        const std::size_t before = entries.size();
        collect(*menu->GetMenu());
        EXPECT_GT(entries.size(), before) << "context menu " << popup << " is empty";
    }
    // Entries that end the program or the session, or take the server away
    // from the rest of the walk (the other test runs them).
    const std::set<UINT> skipped = {ID_APP_EXIT, ID_CLOSE_SESSION, ID_CLOSE_CONNECTION, ID_UNREGISTER_SERVER};
    std::set<UINT> triggered;
    for (const QPointer<QAction>& action : entries) {
        const UINT id = action.isNull() ? 0 : registry.FindCommandId(action);
        EXPECT_NE(id, 0u) << (action.isNull() ? "" : action->text().toStdString()) << " is not a command";
        if (id == 0 || skipped.count(id) != 0 || triggered.count(id) != 0) {
            continue;
        }
        context();
        if (!action->isEnabled()) {
            continue;
        }
        action->trigger();
        Pump();
        triggered.insert(id);
        EXPECT_TRUE(unhandled.empty()) << "command " << id << " was enabled but no node ran it";
        unhandled.clear();
    }
    // The explorer's toolbar, clicked as the user clicks it.
    CNewToolBar* bar = explorer->GetToolBar();
    ASSERT_NE(bar, nullptr);
    for (const KNewToolButton* listed : bar->findChildren<KNewToolButton*>()) {
        const UINT id = listed->GetId();
        if (skipped.count(id) != 0) {
            continue;
        }
        context();
        KNewToolButton* button = bar->FindButton(id);
        if (button == nullptr || !button->isVisible() || !button->isEnabled()) {
            continue;
        }
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        Pump();
        triggered.insert(id);
        EXPECT_TRUE(unhandled.empty()) << "button " << id << " was enabled but no node ran it";
        unhandled.clear();
    }
    closer.stop();
    registry.SetUnhandledObserver(nullptr);
    for (UINT id : {UINT(ID_REFRESH_OBJECT_LIST), UINT(ID_OBJECT_PROPERTIES), UINT(ID_GENERATE_SCRIPTS),
                    UINT(ID_EXPORT_TO_EXCEL), UINT(ID_REGISTER_SERVER), UINT(ID_NEW_CONNECTION)}) {
        EXPECT_EQ(triggered.count(id), 1u) << "command " << id << " was never enabled";
    }
}

} // namespace
