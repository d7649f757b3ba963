// The Teradata dialect in the running program, against the scripted fake
// server registered under a Teradata driver name
// (tests/program/data/teradata.fixture): a server registered through the
// login dialog's own fields, the object list, a table's CREATE script from
// its context menu, completion after FROM, a script split and run by F5, a
// procedure's compile errors, and the text and graphical plans; the fake's
// call log shows what reached the server, in order.

#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <QTreeWidget>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "foundation/gui/intelli_popups.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "grid/tree_layout.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/query_plan_frame.h"
#include "shell/tarvon_doc.h"
#include "tests/program/login_drive.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"
#include "windows/object_list_view.h"
#include "windows/query_plan_view.h"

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
    // The entries ahead of the fixture's own, which they override.
    virtual std::string LeadingEntries() const {
        return "";
    }
    void SetUp() override {
        m_odbc.WriteFixture(LeadingEntries() + FixtureText());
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
    // What a run sent, without the default-database question the window
    // asks after each run.
    std::vector<std::string> RunSent() {
        std::vector<std::string> lines = Executed();
        std::erase(lines, "exec SELECT DATABASE");
        return lines;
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
    // Runs the script by F5 with the plan mode of `mode` switched on.
    bool RunInPlanMode(UINT mode, const char16_t* script) {
        if (!RunCommand(mode)) {
            return false;
        }
        m_odbc.ClearLog();
        const bool ended = RunScript(CString(script));
        Pump(50);
        return ended;
    }
    // The open plan window's view; null when none is open.
    CQueryPlanView* PlanView() {
        for (CDocBase* document : App().GetTemplates().GetDocuments()) {
            if (document->GetTemplateKey() == kTemplateQueryPlan) {
                return FindQueryPlanView(document->GetFrame());
            }
        }
        return nullptr;
    }
    // The plan tree as an outline: a node a line, indented by its depth, its
    // detail lines after its title in brackets.
    static std::string Outline(const KTreeLayout& tree) {
        std::vector<int> parents(static_cast<std::size_t>(tree.GetNodeCount()), -1);
        for (const STreeLayoutLink& link : tree.GetLinks()) {
            parents[static_cast<std::size_t>(link.child)] = link.parent;
        }
        std::vector<std::vector<int>> children(parents.size());
        for (std::size_t index = 0; index < parents.size(); ++index) {
            if (parents[index] >= 0) {
                children[static_cast<std::size_t>(parents[index])].push_back(static_cast<int>(index));
            }
        }
        std::string text;
        const auto write = [&](const auto& self, int node, int depth) -> void {
            const STreeNodeText parts = SplitTreeNodeText(tree.GetNodeData(node)->text.View());
            text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + U8(parts.title);
            std::string details;
            for (const STreeDetailLine& line : parts.lines) {
                details += (details.empty() ? "" : "; ") + U8(line.label) + "=" + U8(line.value);
            }
            text += details.empty() ? "\n" : " [" + details + "]\n";
            for (int child : children[static_cast<std::size_t>(node)]) {
                self(self, child, depth + 1);
            }
        };
        for (std::size_t index = 0; index < parents.size(); ++index) {
            if (parents[index] < 0) {
                write(write, static_cast<int>(index), 0);
            }
        }
        return text;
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
    // With its database: the same name in the session's database would be
    // another table.
    EXPECT_GE(ExecutedAt("SHOW TABLE Sales.customers"), 0) << Join(Executed());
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
    ASSERT_TRUE(RunScript(CString(u"SELECT 1; DELETE FROM t;")));
    Pump(50);
    const int select = ExecutedAt("SELECT 1");
    const int remove = ExecutedAt("DELETE FROM t");
    EXPECT_GE(select, 0) << Join(Executed());
    EXPECT_GT(remove, select) << Join(Executed());
}

// The estimated plan sends the statement under EXPLAIN and shows the
// server's explanation as rows.
TEST_F(TeradataProgram, EstimatedPlanRunsExplain) {
    ASSERT_TRUE(RunInPlanMode(ID_ESTIMATED_QUERY_PLAN, u"SELECT name FROM customers"));
    EXPECT_THAT(RunSent(), ::testing::ElementsAre("exec EXPLAIN SELECT name FROM customers")) << Join(Messages());
    EXPECT_EQ(ShownRows(), 3) << Join(Messages());
    EXPECT_EQ(PlanView(), nullptr);
}

// The graphical plan captures the statement into the query capture database
// without running it, reads the steps and relations of the id the capture
// answered, and shows them in the plan window: each step under the relation
// it fills, its input relation under it with the relation's details, and the
// lock step's details on the relation it locks.
TEST_F(TeradataProgram, GraphicalPlanShowsTheCapturedSteps) {
    ASSERT_TRUE(RunInPlanMode(ID_GRAPHICAL_QUERY_PLAN, u"SELECT name FROM customers"));
    const std::vector<std::string> sent = RunSent();
    ASSERT_EQ(sent.size(), 2u) << Join(sent) << Join(Messages());
    EXPECT_EQ(sent[0], "exec INSERT EXPLAIN INTO QCD SELECT name FROM customers");
    EXPECT_THAT(sent[1], ::testing::HasSubstr("FROM \"QCD\".QuerySteps s WHERE s.QueryID = 42 UNION"));
    EXPECT_THAT(sent[1], ::testing::HasSubstr("FROM \"QCD\".Relation r WHERE r.QueryID = 42 ORDER BY"));
    CQueryPlanView* view = PlanView();
    ASSERT_NE(view, nullptr) << Join(Messages());
    EXPECT_EQ(Outline(view->GetTree().Layout()),
              "Query Plan\n"
              "  SPOOL 1 [Cardinality=3; Cached=No; Relation Kind=S; Spool Size=4,096]\n"
              "    Step 2 All rows scan  100.00% [Step Kind=All rows scan; AMP Info=All; Cost=0.03; "
              "CPU Cost=0.01; I/O Cost=0.02; Network Cost=0]\n"
              "      customers [Step Kind=Lock; AMP Info=All; LockType=Access; Cost=0; CPU Cost=0; I/O Cost=0; "
              "Network Cost=0; Cardinality=3; Table Name=Sales.customers; Sorted=No; Cached=No; Relation Kind=T]\n")
        << Join(Messages());
    EXPECT_EQ(ShownRows(), 0) << "a plan never shows as rows";
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// The capture database named in the type's options reaches the server
// quoted where its name needs it, in the capture as in the read-back, and
// the plan shows as from the default one.
TEST_F(TeradataProgram, GraphicalPlanQuotesTheCaptureDatabaseOfTheOptions) {
    WriteSetting(ForDbms(kDbmsQcd, u"Teradata"), u"Plan Capture");
    LoginWithFields(DBMS_TERADATA, "td.example", "Sales", "dbc", "it's secret");
    CQueryChildWnd* before = ActiveChild();
    ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
    Frame().activateWindow();
    Pump();
    ASSERT_NE(ActiveChild(), before) << Boxes();
    ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
    ASSERT_TRUE(RunInPlanMode(ID_GRAPHICAL_QUERY_PLAN, u"SELECT name FROM customers"));
    const std::vector<std::string> sent = RunSent();
    ASSERT_EQ(sent.size(), 2u) << Join(sent) << Join(Messages());
    EXPECT_EQ(sent[0], "exec INSERT EXPLAIN INTO \"Plan Capture\" SELECT name FROM customers");
    EXPECT_THAT(sent[1], ::testing::HasSubstr("FROM \"Plan Capture\".QuerySteps s WHERE s.QueryID = 42"));
    EXPECT_NE(PlanView(), nullptr) << Join(Messages());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// A procedure the server does not compile comes back as rows of its
// errors: each shows as an error message at its line of the script, and the
// text after it still runs.
TEST_F(TeradataProgram, ProcedureCompileErrorsShowAtTheirLines) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;\n"
                                  u"REPLACE PROCEDURE add_order (IN id INTEGER)\n"
                                  u"BEGIN\n"
                                  u"  INSERT INTO orders VALUES (id;\n"
                                  u"END;\n"
                                  u"DELETE FROM t;\n")));
    Pump(50);
    const std::vector<std::string> sent = RunSent();
    ASSERT_EQ(sent.size(), 3u) << Join(sent);
    EXPECT_EQ(sent[1], "exec REPLACE PROCEDURE add_order (IN id INTEGER) BEGIN INSERT INTO orders VALUES (id; END;");
    // Line, text and the error mark of each message row.
    CDBMessageView& view = Query().GetMessageView();
    std::vector<std::string> rows;
    for (int row = 0; row < view.GetRowCount(); ++row) {
        SCellFormat format;
        const char16_t* line = view.GetCellText(row, kMessageColumnLine, format);
        const char16_t* text = view.GetCellText(row, kMessageColumnText, format);
        const char16_t* error = view.GetCellText(row, kMessageColumnError, format);
        rows.push_back((line != nullptr ? U8(line) : "") + "|" + (text != nullptr ? U8(text) : "") + "|" +
                       (error != nullptr ? U8(error) : ""));
    }
    EXPECT_THAT(rows, ::testing::ElementsAre("4|SPL1027:E(L3), Missing/Invalid SQL statement'E(3707):Syntax error, "
                                             "expected something like an 'END' keyword.'.|1",
                                             "5|SPL5000:W(L4), W(5526):Stored Procedure is not created/replaced due "
                                             "to error(s).|1"));
}

// A capture that answers two query ids reads back the plan of the first (not
// of an id made of both), and each step is labelled with its own number
// though the steps come last first.
TEST_F(TeradataProgram, GraphicalPlanOfTheFirstCapturedIdLabelsEachStepByItsNumber) {
    ASSERT_TRUE(RunInPlanMode(ID_GRAPHICAL_QUERY_PLAN, u"SELECT o.id FROM orders o"));
    const std::vector<std::string> sent = RunSent();
    ASSERT_EQ(sent.size(), 2u) << Join(sent) << Join(Messages());
    EXPECT_THAT(sent[1], ::testing::HasSubstr("WHERE s.QueryID = 12 UNION"));
    EXPECT_THAT(sent[1], ::testing::HasSubstr("WHERE r.QueryID = 12 ORDER BY"));
    CQueryPlanView* view = PlanView();
    ASSERT_NE(view, nullptr) << Join(Messages());
    EXPECT_EQ(Outline(view->GetTree().Layout()),
              "Query Plan\n"
              "  SPOOL 2\n"
              "    Step 2 All rows scan  25.00% [Step Kind=All rows scan; AMP Info=All; Cost=0.02; CPU Cost=0.01; "
              "I/O Cost=0.01; Network Cost=0]\n"
              "      SPOOL 1\n"
              "  SPOOL 1\n"
              "    Step 1 RP  75.00% [Step Kind=RP; AMP Info=All; Cost=0.06; CPU Cost=0.02; I/O Cost=0.04; "
              "Network Cost=0]\n"
              "      orders\n")
        << Join(Messages());
}

// A capture that answers no query id reads nothing back and tells the user.
TEST_F(TeradataProgram, CaptureWithoutARowReportsNoPlan) {
    ASSERT_TRUE(RunInPlanMode(ID_GRAPHICAL_QUERY_PLAN, u"SELECT * FROM orders"));
    EXPECT_THAT(RunSent(), ::testing::ElementsAre("exec INSERT EXPLAIN INTO QCD SELECT * FROM orders"));
    EXPECT_THAT(Join(Messages()), ::testing::HasSubstr("Unable to generate Explain Plan"));
    EXPECT_EQ(PlanView(), nullptr);
}

// A capture the server refuses, or one whose steps cannot be read back,
// shows the server's error and the same word; nothing else is sent, the
// statement never runs, and no plan window opens.
TEST_F(TeradataProgram, RefusedCaptureOrReadBackReportsNoPlan) {
    ASSERT_TRUE(RunCommand(ID_GRAPHICAL_QUERY_PLAN));
    const struct {
        const char16_t* statement;
        std::vector<std::string> sent;
        const char* server_error;
    } kCases[] = {
        {u"DELETE FROM t", {"exec INSERT EXPLAIN INTO QCD DELETE FROM t"}, "Object 'QCD.Query' does not exist."},
        {u"SELECT id FROM customers",
         {"exec INSERT EXPLAIN INTO QCD SELECT id FROM customers", "read-back"},
         "The user does not have SELECT access to QCD.QuerySteps."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(U8(c.statement));
        m_odbc.ClearLog();
        ASSERT_TRUE(RunScript(CString(c.statement)));
        Pump(50);
        std::vector<std::string> sent = RunSent();
        if (sent.size() == 2 && sent[1].rfind("exec SELECT 1, s.StepID,", 0) == 0) {
            sent[1] = "read-back";
        }
        EXPECT_EQ(sent, c.sent);
        const std::string messages = Join(Messages());
        EXPECT_THAT(messages, ::testing::HasSubstr(c.server_error));
        EXPECT_THAT(messages, ::testing::HasSubstr("Unable to generate Explain Plan"));
        EXPECT_EQ(PlanView(), nullptr);
    }
}

// The server answers nothing for the view's SHOW and for the columns of
// orders (a login that may not see them).
class TeradataEmptyAnswersProgram : public TeradataProgram {
protected:
    std::string LeadingEntries() const override {
        return "regex SHOW VIEW Sales\\.v_active\nresult\ncolumn RequestText varchar(4000)\n\n"
               "regex SELECT ColumnName, ColumnType, ColumnId, .* TableName = 'orders' ORDER BY ColumnId\n"
               "result\ncolumn ColumnName varchar(128)\ncolumn ColumnType char(2)\ncolumn ColumnId int\n"
               "column ColumnUDTName varchar(128)\ncolumn ColumnLength int\ncolumn DecimalTotalDigits int\n"
               "column DecimalFractionalDigits int\ncolumn Nullable char(1)\ncolumn SPParameterType char(1)\n"
               "column DefaultValue varchar(1024)\ncolumn ColumnConstraint varchar(1024)\n"
               "column CharType int\ncolumn IdColType char(2)\ncolumn ColumnFormat varchar(30)\n"
               "column UpperCaseFlag char(1)\ncolumn Compressible char(1)\ncolumn CompressValue varchar(100)\n"
               "column CompressValueList varchar(100)\ncolumn CommentString varchar(255)\n\n";
    }
};

// Script CREATE of a view whose SHOW answers nothing, and Generate INSERT of
// a table whose columns come back empty, write no script (no DROP alone, no
// INSERT of no columns) but an error naming the object.
TEST_F(TeradataEmptyAnswersProgram, NothingFromTheServerIsAnErrorNamingTheObject) {
    const struct {
        OBJECT_TYPE type;
        const char* name;
        UINT command;
        const char* error;
    } kCases[] = {
        {OBJ_VIEW, "v_active", ID_SCRIPT_CREATE, "The server gave no definition for Sales.v_active"},
        {OBJ_TABLE, "orders", ID_COLUMN_INSERT, "No columns were found for table orders"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem* item = Item(c.type, c.name);
        ASSERT_NE(item, nullptr) << Join(ItemTexts(c.type));
        SetScriptText(CString());
        ASSERT_TRUE(ChooseOnItem(item, c.command));
        EXPECT_EQ(ScriptText(), "") << Join(Executed());
        // Shown in the messages, or in a box where the window shows errors so.
        EXPECT_THAT(Join(Messages()) + Boxes(), ::testing::HasSubstr(c.error)) << Join(Executed());
    }
}

} // namespace
