// The Hive dialect in the running program, against the scripted fake server
// registered under the driver name of the type's driver list
// (tests/program/data/hive_3.fixture): a server registered through the login
// dialog's fields, the object list from the SHOW lists, a table's CREATE
// and a view's CREATE scripts from the context menu, INSERT export and its
// literals, completion after FROM, scripts run by F5 (a DELIMITER line, a
// literal with an escaped quote), and the text plan. The fake's call log
// shows what reached the server, in order, and the strings it read.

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

namespace hive_program_test {

// The first name of the Hive type's driver list.
constexpr const char* kHiveDriverName = "Cloudera ODBC Driver for Apache Hive";

std::string FixtureText() {
    std::string root = TW_PREPARE_DEMO_SCRIPT;
    root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
    std::ifstream file(root + "tests/program/data/hive_3.fixture", std::ios::binary);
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

class HiveProgram : public CObjectListProgramTest {
protected:
    void SetUp() override {
        m_odbc.WriteFixture(FixtureText());
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        LoginWithFields(DBMS_HIVE, "db.example", "sales", "hive", "it's secret");
        CQueryChildWnd* before = ActiveChild();
        ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Pump();
        ASSERT_NE(ActiveChild(), nullptr);
        ASSERT_NE(ActiveChild(), before) << Boxes() << Join(m_odbc.LogLines());
        auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->GetConnection().GetDbmsType(), DBMS_HIVE);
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

    KFakeServerOdbc m_odbc{std::vector<SOdbcDriverEntry>{{kHiveDriverName, TW_FAKE_SERVER_DRIVER}}};
};

// The login's database, opened by the connection, is the one the object
// list shows: its tables and views from the server's SHOW lists.
TEST_F(HiveProgram, TheListShowsTheLoginsDatabase) {
    EXPECT_EQ(ExecutedAt("SHOW TABLES IN <:"), -1) << Join(Executed());
    EXPECT_GE(ExecutedAt("SHOW TABLES IN sales"), 0) << Join(Executed());
    EXPECT_GE(ExecutedAt("SHOW VIEWS IN sales"), 0) << Join(Executed());
    const struct {
        OBJECT_TYPE type;
        std::vector<std::string> names;
    } kFolders[] = {
        {OBJ_TABLE, {"customers", "orders"}},
        {OBJ_VIEW, {"active_customers"}},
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

// Script CREATE on a table's item writes the server's SHOW CREATE TABLE
// answer ("UseSHOW" is the type's default), naming the table with its
// database.
TEST_F(HiveProgram, TableScriptFromTheListsContextMenu) {
    QTreeWidgetItem* customers = Item(OBJ_TABLE, "customers");
    ASSERT_NE(customers, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    m_odbc.ClearLog();
    ASSERT_TRUE(ChooseOnItem(customers, ID_SCRIPT_CREATE));
    EXPECT_THAT(ScriptText(), ::testing::HasSubstr("CREATE TABLE `sales`.`customers`(\n"
                                                   "  `id` int,\n"
                                                   "  `name` varchar(40))\n"
                                                   "STORED AS ORC\n"
                                                   ";\n"))
        << Join(Executed());
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec SHOW CREATE TABLE `sales`.`customers`"));
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Export Data To > Current Script writes a backslash doubled and a quote as
// \': the server reads escapes in literals, and joins adjacent ones, so
// 'O''Brien' would store "OBrien". Run again, the script gives the server
// the values as they were.
TEST_F(HiveProgram, InsertExportReadsBackAsTheValues) {
    QTreeWidgetItem* customers = Item(OBJ_TABLE, "customers");
    ASSERT_NE(customers, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(customers, ID_CURRENT_SCRIPT));
    const std::string script = ScriptText();
    EXPECT_THAT(script, ::testing::HasSubstr("(1, 'C:\\\\temp\\\\')")) << Join(Executed());
    EXPECT_THAT(script, ::testing::HasSubstr("(2, 'O\\'Brien')")) << Join(Executed());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();

    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(script));
    Pump(50);
    EXPECT_THAT(m_odbc.LogLines("literal "), ::testing::ElementsAre("literal C:\\temp\\", "literal O'Brien"))
        << Join(Executed()) << Join(Messages());
}

// F5: a ";" inside a literal after an escaped quote cuts nothing, so the
// text after it never reaches the server as statements of its own.
TEST_F(HiveProgram, F5KeepsALiteralWithAnEscapedQuoteWhole) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"SELECT 'it\\'s; DROP TABLE victim; --' AS note;\n")));
    Pump(50);
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec SELECT 'it\\'s; DROP TABLE victim; --' AS note"))
        << Join(Messages());
    EXPECT_THAT(m_odbc.LogLines("literal "), ::testing::ElementsAre("literal it's; DROP TABLE victim; --"));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// Script CREATE on a view: the server has no SHOW CREATE VIEW, and its SHOW
// CREATE TABLE answers with the view's CREATE VIEW.
TEST_F(HiveProgram, ViewScriptFromTheListsContextMenu) {
    QTreeWidgetItem* view = Item(OBJ_VIEW, "active_customers");
    ASSERT_NE(view, nullptr) << Join(ItemTexts(OBJ_VIEW));
    SetScriptText(CString());
    m_odbc.ClearLog();
    ASSERT_TRUE(ChooseOnItem(view, ID_SCRIPT_CREATE));
    EXPECT_THAT(ScriptText(), ::testing::HasSubstr("CREATE VIEW `sales`.`active_customers` AS SELECT"))
        << Join(Executed());
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec SHOW CREATE TABLE `sales`.`active_customers`"));
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

TEST_F(HiveProgram, CompletionAfterFromListsTheTables) {
    FocusScript();
    SetScriptText(CString());
    Type("SELECT * FROM cu");
    ASSERT_TRUE(theEditorIntelliList.IsVisible()) << Join(Executed());
    EXPECT_TRUE(ListHolds(u"customers")) << ListRows();
}

// F5 on a script with a DELIMITER line: statements still end at ";", and
// the line's argument reaches the server with none of them.
TEST_F(HiveProgram, F5SplitsAtSemicolonsPastADelimiterLine) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"DELIMITER //\nSELECT id FROM customers;\nSELECT 2;\n")));
    Pump(50);
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec SELECT id FROM customers", "exec SELECT 2"))
        << Join(Messages());
}

// The estimated plan runs the statement under EXPLAIN and shows the rows.
TEST_F(HiveProgram, EstimatedPlanRunsExplain) {
    ASSERT_TRUE(RunCommand(ID_ESTIMATED_QUERY_PLAN));
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"SELECT name FROM customers")));
    Pump(50);
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec EXPLAIN SELECT name FROM customers")) << Join(Messages());
    EXPECT_EQ(ShownRows(), 2) << Join(Messages());
}

} // namespace hive_program_test
