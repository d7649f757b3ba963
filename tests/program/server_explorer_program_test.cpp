// The server explorer in the running program, over the PostgreSQL and
// MariaDB servers the test scripts start: File > New Server Explorer opens
// it with one folder per kind of registered server; expanding a server
// connects through the login dialog and builds its catalog nodes; the nodes
// fill the grid, a grid row opens the property dialog, and the server's
// connection closes and comes back.

#include "tests/support/program_fixture.h"

#include <QTimer>

#include "dbaccess/handler/connection_handler.h"
#include "framework/out_bar_wnd.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "shell/registered_servers.h"
#include "shell/server_frame.h"
#include "tests/support/utf_text.h"
#include "windows/object_properties_dlg.h"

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
    void MakeTable(DBMS_TYPE dbms_type, const SServerEnv& env) {
        ASSERT_NE(OpenServerWindow(dbms_type, env), nullptr);
        FocusScript();
        SetScriptText(CString(u"DROP TABLE IF EXISTS tw_explored; CREATE TABLE tw_explored (id INT PRIMARY KEY, "
                              u"label VARCHAR(20)); INSERT INTO tw_explored VALUES (1, 'a'), (2, 'b'), (3, 'c');"));
        PressKey(Qt::Key_F5);
        ASSERT_TRUE(WaitForRunEnd());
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
        // grid in between, and the second opening fills it again.
        Toggle(*tree, databases);
        const QStringList listed = ChildTexts(databases);
        EXPECT_TRUE(listed.contains(QString::fromUtf16(server.database))) << listed.join(u',').toStdString();
        EXPECT_TRUE(listed.contains(QString::fromUtf16(server.other_database))) << listed.join(u',').toStdString();
        EXPECT_EQ(GridColumn(*explorer, 0), listed);
        Toggle(*tree, databases); // closes it
        Click(*tree, Child(root, QStringLiteral("Security")));
        EXPECT_EQ(GridRows(*explorer), 0);
        Toggle(*tree, databases);
        EXPECT_TRUE(databases->isExpanded());
        EXPECT_EQ(ChildTexts(databases), listed);
        EXPECT_EQ(GridColumn(*explorer, 0), listed);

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
        EXPECT_GE(dialogs.front()->GetPageCount(), 1);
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
        EXPECT_EQ(ChildTexts(root), nodes);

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

} // namespace
