// The Vertica dialect in the running program, against the scripted fake
// server registered under the driver name of the type's driver list
// (tests/program/data/vertica_12.fixture): a server registered through the
// login dialog's fields, the object list, a table's CREATE script from its
// context menu, completion after FROM, a script split at a DELIMITER text
// run by F5, and the text plan. The fake's call log shows what reached the
// server, in order.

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
#include "tests/program/login_drive.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/utf_text.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"

namespace vertica_program_test {

std::string FixtureText() {
    std::string root = TW_PREPARE_DEMO_SCRIPT;
    root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
    std::ifstream file(root + "tests/program/data/vertica_12.fixture", std::ios::binary);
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

class VerticaProgram : public CObjectListProgramTest {
protected:
    void SetUp() override {
        m_odbc.WriteFixture(FixtureText());
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        LoginWithFields(DBMS_VERTICA, "db.example", "sales", "dbadmin", "it's secret");
        CQueryChildWnd* before = ActiveChild();
        ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Pump();
        ASSERT_NE(ActiveChild(), nullptr);
        ASSERT_NE(ActiveChild(), before) << Boxes() << Join(m_odbc.LogLines());
        auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->GetConnection().GetDbmsType(), DBMS_VERTICA);
        ASSERT_TRUE(document->GetConnection().IsIdle()) << Boxes();
        WaitForRunEnd();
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

    KFakeServerOdbc m_odbc{std::vector<SOdbcDriverEntry>{{"Vertica", TW_FAKE_SERVER_DRIVER}}};
};

// Before a schema is chosen the object list shows the tables, views,
// procedures and functions of the schema a session starts in.
TEST_F(VerticaProgram, ObjectListShowsTheStartingSchema) {
    EXPECT_GE(ExecutedAt("SELECT table_name, table_schema, 'T', '0'"), 0) << Join(Executed());
    const struct {
        OBJECT_TYPE type;
        std::vector<std::string> names;
    } kFolders[] = {
        {OBJ_TABLE, {"customers", "orders"}},
        {OBJ_VIEW, {"active_customers"}},
        {OBJ_PROCEDURE, {"add_order"}},
        {OBJ_FUNCTION, {"order_total"}},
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

// Script CREATE on a table's item writes its columns and the keys the key
// query lists, told apart by their names.
TEST_F(VerticaProgram, TableScriptFromTheListsContextMenu) {
    QTreeWidgetItem* customers = Item(OBJ_TABLE, "customers");
    ASSERT_NE(customers, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    m_odbc.ClearLog();
    ASSERT_TRUE(ChooseOnItem(customers, ID_SCRIPT_CREATE));
    EXPECT_EQ(ScriptText(), "DROP TABLE IF EXISTS public.customers;\n"
                            "\n"
                            "CREATE TABLE public.customers\n"
                            "\t(\n"
                            "\t  id     INT NOT NULL\n"
                            "\t, name   VARCHAR(40) NOT NULL\n"
                            "\t, points INT NOT NULL DEFAULT 0\n"
                            "\t, note   VARCHAR(200)\n"
                            "\t, CONSTRAINT C_PRIMARY PRIMARY KEY (id)\n"
                            "\t, CONSTRAINT uq_name UNIQUE (name)\n"
                            "\t);\n"
                            "\n")
        << Join(Executed());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

TEST_F(VerticaProgram, CompletionAfterFromListsTheTables) {
    FocusScript();
    SetScriptText(CString());
    Type("SELECT * FROM cu");
    ASSERT_TRUE(theEditorIntelliList.IsVisible()) << Join(Executed());
    EXPECT_TRUE(ListHolds(u"customers")) << ListRows();
    EXPECT_FALSE(ListHolds(u"add_order")) << "a procedure after FROM\n" << ListRows();
}

// F5 on a script whose DELIMITER line sets "//" sends the statement with its
// semicolon whole; "DELIMITER ;" makes ";" the end again.
TEST_F(VerticaProgram, F5SplitsAtTheDelimiterTextAndBack) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"DELIMITER //\nSELECT id FROM customers; SELECT 2//\nDELIMITER ;\nSELECT 3;\n")));
    Pump(50);
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec SELECT id FROM customers; SELECT 2", "exec SELECT 3"))
        << Join(Messages());
}

// Vertica's escape strings take backslash escapes and its dollar quotes hold
// any text: a quote, a semicolon or "--" inside either ends nothing.
TEST_F(VerticaProgram, F5ReadsEscapeStringsAndDollarQuotesWhole) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"SELECT E'it\\'s; DROP TABLE victim; --';\n"
                                  u"SELECT $$it's; DROP TABLE victim; --$$;\nSELECT 3;\n")));
    Pump(50);
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec SELECT E'it\\'s; DROP TABLE victim; --'",
                                                   "exec SELECT $$it's; DROP TABLE victim; --$$", "exec SELECT 3"))
        << Join(Messages());
}

// The estimated plan runs the statement under EXPLAIN and shows the rows.
TEST_F(VerticaProgram, EstimatedPlanRunsExplain) {
    ASSERT_TRUE(RunCommand(ID_ESTIMATED_QUERY_PLAN));
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"SELECT name FROM customers")));
    Pump(50);
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec EXPLAIN SELECT name FROM customers")) << Join(Messages());
    EXPECT_EQ(ShownRows(), 2) << Join(Messages());
}

} // namespace vertica_program_test
