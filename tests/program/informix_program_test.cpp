// The Informix dialect in the running program, against the scripted fake
// server (tests/program/data/informix_12.fixture: a version 12 server, whose
// catalog queries are the template's level-1 blocks): a server registered
// through the login dialog's fields, the version read at connect, the object
// list, a table's CREATE script from the list's context menu, completion
// after FROM and a script split and run by F5; a table named Orders beside
// a lower-case orders, reached by Select *, Script CREATE, a row edit and
// Drop as the one chosen. The fake folds bare names as the server does and
// refuses a table it does not have; its call log shows what reached the
// server. The family has no plan.

#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <QTreeWidget>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "foundation/gui/intelli_popups.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "shell/tarvon_doc.h"
#include "tests/program/login_drive.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/utf_text.h"
#include "windows/object_list_view.h"
#include "windows/query_result_editing.h"
#include "windows/table_edit_helper.h"

namespace informix_program_test {

// The name the fake is registered under, made the Informix type's driver
// list for the test.
constexpr const char* kFakeInformixDriverName = "Tarvon Fake Informix Driver";

std::string FixtureText() {
    std::string root = TW_PREPARE_DEMO_SCRIPT;
    root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
    std::ifstream file(root + "tests/program/data/informix_12.fixture", std::ios::binary);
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

class InformixProgram : public CObjectListProgramTest {
protected:
    void SetUp() override {
        m_odbc.WriteFixture(FixtureText());
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        WriteSetting(ForDbms(kDbmsOdbcDrivers, u"Informix"), Utf8ToUtf16(kFakeInformixDriverName).c_str());
        ASSERT_NE(OpenConnectedWindow(DBMS_INFORMIX, u"ol_main", u"stores", u"mary", u"it's secret"), nullptr)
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
    // What a run sent, without the current-database question the window
    // asks after each run.
    std::vector<std::string> RunSent() {
        std::vector<std::string> lines = Executed();
        std::erase(lines,
                   "exec SELECT sqc_currdb FROM sysmaster:syssqlcurall WHERE sqc_sessionid = dbinfo('sessionid')");
        return lines;
    }

    KFakeServerOdbc m_odbc{std::vector<SOdbcDriverEntry>{{kFakeInformixDriverName, TW_FAKE_SERVER_DRIVER}}};
};

// The version query runs at connect; the object list shows the tables, the
// view and the procedure of block 2, with their owner, which is not the
// database.
TEST_F(InformixProgram, ObjectListFillsFromTheCatalog) {
    EXPECT_THAT(Join(Executed()), ::testing::HasSubstr("exec SELECT dbinfo ('version', 'major')"));
    const struct {
        OBJECT_TYPE type;
        std::vector<std::string> names;
    } kFolders[] = {
        {OBJ_TABLE, {"mary.customers", "mary.order lines", "mary.Orders", "mary.orders"}},
        {OBJ_VIEW, {"mary.v_open"}},
        {OBJ_PROCEDURE, {"mary.add_line"}},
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

// Script CREATE on a table's item writes the decoded column types, the
// default before the constraint, and the server-named primary key without
// its name.
TEST_F(InformixProgram, TableScriptFromTheListsContextMenu) {
    QTreeWidgetItem* table = Item(OBJ_TABLE, "mary.order lines");
    ASSERT_NE(table, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(table, ID_SCRIPT_CREATE));
    EXPECT_EQ(ScriptText(), "DROP TABLE mary.\"order lines\";\n\n"
                            "CREATE TABLE mary.\"order lines\"\n"
                            "\t(\n"
                            "\t  id           SERIAL NOT NULL\n"
                            "\t, \"unit price\" DECIMAL (8, 2) DEFAULT 12.50\n"
                            "\t, created      DATETIME DAY TO SECOND DEFAULT CURRENT\n"
                            "\t, PRIMARY KEY (id)\n"
                            "\t);\n\n")
        << Join(Executed());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// The login dialog's fields reach the driver of the Informix type's driver
// list; a server written with a port names the host and the service.
TEST_F(InformixProgram, LoginDialogConnectsThroughTheInformixDriver) {
    m_odbc.ClearLog();
    LoginWithFields(DBMS_INFORMIX, "ifx.example:9088", "stores", "mary", "it's secret");
    CQueryChildWnd* before = ActiveChild();
    ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
    Frame().activateWindow();
    Pump();
    ASSERT_NE(ActiveChild(), nullptr);
    ASSERT_NE(ActiveChild(), before) << Boxes() << Join(m_odbc.LogLines());
    auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetConnection().GetDbmsType(), DBMS_INFORMIX);
    const std::vector<std::string> connects = m_odbc.LogLines("connect ");
    ASSERT_EQ(connects.size(), 1u) << Boxes();
    EXPECT_EQ(connects.back(),
              "connect HOST=ifx.example;SERVICE=9088;DATABASE=stores;UID=mary;PWD=it's secret;DELIMIDENT=y;");
    EXPECT_THAT(Join(Executed()), ::testing::HasSubstr("exec SELECT dbinfo ('version', 'major')"));
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Completion after FROM lists the tables and the view, not the procedure;
// Tab takes the table whose name needs quotes with its quotes.
TEST_F(InformixProgram, CompletionAfterFromListsTheTables) {
    FocusScript();
    SetScriptText(CString());
    Type("SELECT * FROM cu");
    ASSERT_TRUE(theEditorIntelliList.IsVisible()) << Join(Executed());
    for (const char16_t* name : {u"customers", u"order lines", u"v_open"}) {
        EXPECT_TRUE(ListHolds(name)) << U8(name) << "\n" << ListRows();
    }
    EXPECT_FALSE(ListHolds(u"add_line")) << "a procedure after FROM\n" << ListRows();
    theEditorIntelliList.Hide();
    SetScriptText(CString());
    Type("SELECT * FROM ord");
    ASSERT_TRUE(theEditorIntelliList.IsVisible());
    QTest::keyClick(Window(), Qt::Key_Tab);
    Pump();
    EXPECT_EQ(ScriptText(), "SELECT * FROM \"order lines\"");
}

// F5 sends a routine whole, the ";" of its body kept, and the two queries of
// one line each on its own; both results show, each with its rows.
TEST_F(InformixProgram, F5RunsEveryStatementAndShowsBothResults) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"CREATE PROCEDURE add_one (n INT) RETURNING INT;\n"
                                  u"  RETURN n + 1;\n"
                                  u"END PROCEDURE;\n"
                                  u"SELECT COUNT(*) FROM customers; SELECT fname FROM customers ORDER BY 1;\n")));
    Pump(50);
    EXPECT_THAT(RunSent(), ::testing::ElementsAre(
                               "exec CREATE PROCEDURE add_one (n INT) RETURNING INT; RETURN n + 1; END PROCEDURE",
                               "exec SELECT COUNT(*) FROM customers", "exec SELECT fname FROM customers ORDER BY 1"))
        << Join(Messages());
    auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
    ASSERT_NE(shown, nullptr) << Join(Messages());
    ASSERT_EQ(shown->GetResultSetCount(), 2) << Join(Messages());
    SDBDataSet& count = *shown->GetResultSet(0);
    ASSERT_EQ(count.GetRowCount(), 1);
    EXPECT_EQ(U8(count.GetValueText(0, 0)), "3");
    SDBDataSet& names = *shown->GetResultSet(1);
    ASSERT_EQ(names.GetRowCount(), 3);
    EXPECT_EQ(U8(names.GetValueText(0, 0)), "Grüße");
    EXPECT_EQ(U8(names.GetValueText(1, 0)), "O'Brien");
    EXPECT_TRUE(names.IsNull(2, 0));
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Select * from the context menu of a table named in mixed case shows its
// own rows, not those of the lower-case table a bare name reaches; so does
// the lower-case one's.
TEST_F(InformixProgram, SelectStarReachesTheTableChosenOfTwoThatFoldAlike) {
    const struct {
        const char* item;
        const char* sent;
        const char* note;
    } kCases[] = {
        {"mary.Orders", "exec SELECT * FROM mary.\"Orders\"", "chosen"},
        {"mary.orders", "exec SELECT * FROM mary.orders", "decoy"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.item);
        m_odbc.ClearLog();
        QTreeWidgetItem* table = Item(OBJ_TABLE, c.item);
        ASSERT_NE(table, nullptr) << Join(ItemTexts(OBJ_TABLE));
        ASSERT_TRUE(ChooseOnItem(table, ID_OBJECT_SELECT_STAR));
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_THAT(RunSent(), ::testing::Contains(c.sent)) << Join(Messages());
        auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
        ASSERT_NE(shown, nullptr) << Join(Messages());
        ASSERT_EQ(shown->GetResultSetCount(), 1) << Join(Messages());
        ASSERT_EQ(shown->GetResultSet(0)->GetRowCount(), 1) << Join(Messages());
        EXPECT_EQ(U8(shown->GetResultSet(0)->GetValueText(0, 1)), c.note);
    }
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Script CREATE, Modify Table Data with an edited cell, and Drop, each on
// the mixed-case table's item, act on that table and its mixed-case column,
// not on what bare names reach.
TEST_F(InformixProgram, ScriptEditAndDropActOnTheMixedCaseTable) {
    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(Item(OBJ_TABLE, "mary.Orders"), ID_SCRIPT_CREATE));
    EXPECT_THAT(ScriptText(), ::testing::StartsWith("DROP TABLE mary.\"Orders\";\n\nCREATE TABLE mary.\"Orders\"\n"));

    m_odbc.ClearLog();
    ASSERT_TRUE(ChooseOnItem(Item(OBJ_TABLE, "mary.Orders"), ID_MODIFY_TABLE_DATA));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_TRUE(Query().GetResultEditing().GetTableEditor().IsActiveOn(Query().GetResults().GetGrid()))
        << Join(Messages()) << Boxes();
    TypeIntoCell(0, 1, "kept");
    EXPECT_THAT(RunSent(), ::testing::Contains("exec UPDATE mary.\"Orders\" SET \"Note\" = 'kept' WHERE id = 1"));
    EXPECT_TRUE(m_boxes.empty()) << Boxes();

    m_box_answer = IDYES;
    ASSERT_TRUE(ChooseOnItem(Item(OBJ_TABLE, "mary.Orders"), ID_OBJECT_DROP));
    EXPECT_THAT(RunSent(), ::testing::Contains("exec DROP TABLE mary.\"Orders\""));
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_THAT(U8(m_boxes[0]), ::testing::HasSubstr("Are you sure you want to DROP TABLE"));
}

// The dialect offers no plan: every plan command stays off in an Informix
// window.
TEST_F(InformixProgram, PlanCommandsStayOff) {
    Frame().GetCommandRegistry().UpdateActions();
    for (UINT id : {UINT(ID_ESTIMATED_QUERY_PLAN), UINT(ID_ACTUAL_QUERY_PLAN), UINT(ID_GRAPHICAL_QUERY_PLAN),
                    UINT(ID_QUERY_PLAN)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(id).enabled);
    }
}

} // namespace informix_program_test
