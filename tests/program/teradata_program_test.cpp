// The Teradata dialect in the running program, against the scripted fake
// server registered under a Teradata driver name
// (tests/program/data/teradata.fixture): a server registered through the
// login dialog's own fields, the object list, a table's CREATE script from
// its context menu, completion after FROM and a script split and run by F5;
// the fake's call log shows what reached the server, in order.

#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <QTreeWidget>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "foundation/gui/intelli_popups.h"
#include "resources/resource_ids.h"
#include "shell/tarvon_doc.h"
#include "tests/program/login_drive.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/utf_text.h"
#include "windows/object_list_view.h"

namespace {

constexpr const char* kTeradataDriverName = "Teradata Database ODBC Driver 17.10";

std::string FixtureText() {
    std::string root = TW_PREPARE_DEMO_SCRIPT;
    root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
    std::ifstream file(root + "tests/program/data/teradata.fixture", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class TeradataProgram : public CObjectListProgramTest {
protected:
    void SetUp() override {
        m_odbc.WriteFixture(FixtureText());
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(OpenConnectedWindow(DBMS_TERADATA, u"td.example", u"Sales", u"dbc", u"it's secret"), nullptr)
            << Boxes() << Join(m_odbc.LogLines());
        ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
    }
    void TearDown() override {
        theEditorIntelliList.Hide();
        CObjectListProgramTest::TearDown();
    }

    std::vector<std::string> Executed() {
        return m_odbc.LogLines("exec ");
    }
    int ExecutedAt(const std::string& prefix) {
        const std::vector<std::string> lines = Executed();
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (lines[index].rfind("exec " + prefix, 0) == 0) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }

    KFakeServerOdbc m_odbc{std::vector<SOdbcDriverEntry>{{kTeradataDriverName, TW_FAKE_SERVER_DRIVER}}};
};

// The login dialog's fields reach the driver found by the Teradata type's
// driver list, and the window that opens is a Teradata one.
TEST_F(TeradataProgram, LoginDialogConnectsThroughTheTeradataDriver) {
    m_odbc.ClearLog();
    LoginWithFields(DBMS_TERADATA, "td2.example", "Sales", "dbc", "it's secret");
    ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
    Frame().activateWindow();
    Pump();
    ASSERT_NE(ActiveChild(), nullptr);
    auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetConnection().GetDbmsType(), DBMS_TERADATA);
    const std::vector<std::string> connects = m_odbc.LogLines("connect ");
    ASSERT_FALSE(connects.empty()) << Boxes();
    EXPECT_THAT(connects.back(), ::testing::HasSubstr("DBCNAME=td2.example;DATABASE=Sales;UID=dbc;"));
}

// The object list shows the database's tables (kinds T and O), views and
// procedures; an index row of the list is no item.
TEST_F(TeradataProgram, ObjectListFillsFromTheCatalog) {
    EXPECT_GE(ExecutedAt("SELECT TableName, CreatorName, TableKind, '0' AS ISSYSTEM"), 0) << Join(Executed());
    const struct {
        OBJECT_TYPE type;
        std::vector<std::string> names;
    } kFolders[] = {
        {OBJ_TABLE, {"customers", "orders"}},
        {OBJ_VIEW, {"v_active"}},
        {OBJ_PROCEDURE, {"add_order"}},
    };
    for (const auto& folder : kFolders) {
        SCOPED_TRACE(folder.type);
        ASSERT_GE(List().FindFolderIndex(folder.type), 0);
        const std::vector<std::string> texts = ItemTexts(folder.type);
        EXPECT_EQ(texts.size(), folder.names.size()) << Join(texts);
        for (const std::string& name : folder.names) {
            EXPECT_NE(Item(folder.type, name), nullptr) << name << "\n" << Join(texts);
        }
    }
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Script CREATE on a table takes the server's SHOW TABLE text whole.
TEST_F(TeradataProgram, TableScriptFromTheContextMenuIsTheServersShowText) {
    QTreeWidgetItem* customers = Item(OBJ_TABLE, "customers");
    ASSERT_NE(customers, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    m_odbc.ClearLog();
    ASSERT_TRUE(ChooseOnItem(customers, ID_SCRIPT_CREATE));
    EXPECT_GE(ExecutedAt("SHOW TABLE "), 0) << Join(Executed());
    EXPECT_THAT(ScriptText(), ::testing::HasSubstr("CREATE SET TABLE Sales.customers ,FALLBACK"));
    EXPECT_THAT(ScriptText(), ::testing::HasSubstr("UNIQUE PRIMARY INDEX ( id );"));
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Completion after FROM lists the database's tables, not its procedures.
TEST_F(TeradataProgram, CompletionAfterFromListsTables) {
    FocusScript();
    SetScriptText(CString());
    Type("SELECT * FROM cu");
    ASSERT_TRUE(theEditorIntelliList.IsVisible());
    EXPECT_TRUE(ListHolds(u"customers") || ListHolds(u"Sales.customers")) << ListRows();
    EXPECT_FALSE(ListHolds(u"add_order") || ListHolds(u"Sales.add_order")) << "a procedure after FROM\n" << ListRows();
}

// F5 on two statements written on one line runs both, in order.
TEST_F(TeradataProgram, F5RunsBothStatementsOfOneLine) {
    m_odbc.ClearLog();
    SetScriptText(CString(u"SELECT 1; DELETE FROM t;"));
    FocusScript();
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());
    Pump(50);
    const int select = ExecutedAt("SELECT 1");
    const int remove = ExecutedAt("DELETE FROM t");
    EXPECT_GE(select, 0) << Join(Executed());
    EXPECT_GT(remove, select) << Join(Executed());
}

} // namespace
