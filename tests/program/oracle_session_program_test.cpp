// The Oracle dialect in the running program, against the fake client
// library (tests/support/fake_oci/) the back end loads from the Oracle home
// setting: a SQL*Plus style script run with F5 (a bind variable declared by
// a VARIABLE line, set by a block ended by a "/" line, shown as a result,
// and the SQL*Plus settings passed over with a note), EXPLAIN PLAN shown as
// the text plan's rows and in the graphical plan window, and Change Password
// from its menu command with the dialog filled in by keys.
//
// The file's name sorts after oracle_program_test.cpp on purpose: the test
// there that runs without the client library must run before any connect
// loads it, and tests register in the order their files are linked.

#include "tests/support/program_fixture.h"

#include <gmock/gmock.h>

#include <QLineEdit>
#include <QTimer>

#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/gui/password_dialogs.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "dialects/oracle/dialect_oracle.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "grid/data_set_view.h"
#include "grid/tree_layout.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/query_plan_frame.h"
#include "tests/support/utf_text.h"
#include "windows/query_plan_view.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The plan id the dialect is given, so that the scripted server knows the
// plan query by its whole text.
constexpr int kPlanId = 4242;
constexpr const char* kPlanTail = " FROM SCOTT.PLAN_TABLE WHERE STATEMENT_ID = '4242' ORDER BY ID, DEPTH";

class OracleDialectProgram : public CProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsReady()) << "the fake client library did not load from " << TW_FAKE_OCI_COMMON;
        CProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const CString home = CString(u"Fake client,") + CStringFromUtf8(TW_FAKE_OCI_COMMON);
        ASSERT_TRUE(WriteSetting(kOracleHome, home.GetString()));
        const char16_t* key = FindDbmsInfo(DBMS_ORACLE).key;
        ASSERT_TRUE(WriteSetting(ForDbms(kDbmsPlanTable, key), u"$(CURRENT_SCHEMA).PLAN_TABLE"));
    }
    void TearDown() override {
        CProgramTest::TearDown();
        EXPECT_EQ("", m_fake.Text("problems"));
    }

    // A query window of its own connected as scott, made the active one.
    bool OpenOracleWindow() {
        return OpenConnectedWindow(DBMS_ORACLE, u"dbhost:1521:ORCL", u"", u"scott", u"tiger") != nullptr &&
               Query().GetConnection().IsIdle();
    }
    COracleScriptor* Dialect() {
        return dynamic_cast<COracleScriptor*>(Query().GetConnection().GetDialect());
    }
    // Every result set of the grid as "column=value" of its first row and
    // column.
    std::vector<std::string> ShownResults() {
        std::vector<std::string> results;
        auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
        if (shown == nullptr) {
            return results;
        }
        for (int index = 0; index < shown->GetResultSetCount(); ++index) {
            SDBDataSet& rows = *shown->GetResultSet(index);
            if (rows.GetColumnCount() == 0) {
                continue;
            }
            std::string first = U8(rows.GetColumnName(0)) + "=";
            if (rows.GetRowCount() > 0) {
                first += U8(rows.GetValueText(0, 0));
            }
            results.push_back(first);
        }
        return results;
    }
    // The titles of the open plan window's nodes; empty when none is open.
    std::vector<std::string> PlanNodes() {
        std::vector<std::string> titles;
        for (CDocBase* document : App().GetTemplates().GetDocuments()) {
            if (document->GetTemplateKey() != kTemplateQueryPlan) {
                continue;
            }
            CQueryPlanView* view = FindQueryPlanView(document->GetFrame());
            if (view == nullptr) {
                continue;
            }
            KTreeLayout& tree = view->GetTree().Layout();
            for (int index = 0; index < tree.GetNodeCount(); ++index) {
                titles.push_back(U8(SplitTreeNodeText(tree.GetNodeData(index)->text.View()).title));
            }
        }
        return titles;
    }

    SFakeOciServer m_fake{TW_FAKE_OCI_COMMON};
};

// VARIABLE declares :x, the block sets it, the "/" line ends the block, and
// the variable comes back as a result of its own; the SQL*Plus setting line
// is passed over and the messages say so.
TEST_F(OracleDialectProgram, F5RunsAScriptWithABindVariableAndShowsIt) {
    const int block = m_fake.AddStatement("BEGIN\n  :x := 42;\nEND;", kOciBegin);
    m_fake.SetOutput(block, ":x", "42");
    ASSERT_TRUE(OpenOracleWindow());
    ASSERT_TRUE(RunScript(CString(u"SET SERVEROUTPUT ON\nVARIABLE x NUMBER\nBEGIN\n  :x := 42;\nEND;\n/\n")));
    EXPECT_THAT(m_fake.Text("prepared"), HasSubstr("BEGIN\n  :x := 42;\nEND;\n--\n"));
    EXPECT_THAT(ShownResults(), Contains(":x=42")) << JoinLines(Messages());
    EXPECT_THAT(Messages(), Contains("SQL*Plus command skipped: SET SERVEROUTPUT ON")) << JoinLines(Messages());
}

// The estimated plan shows the plan table's rows in the grid; the graphical
// plan opens the plan window with the plan's tree. Both EXPLAIN into the
// schema's own plan table, the setting's "$(CURRENT_SCHEMA)" put back as the
// session's schema.
TEST_F(OracleDialectProgram, ExplainPlanShowsTheTextAndTheGraphicalPlan) {
    const int text_plan = m_fake.AddStatement(
        std::string(
            "SELECT LPAD (' ', 2 * DEPTH) || OPERATION OPERATION, OBJECT_OWNER, OBJECT_NAME, OBJECT_TYPE, COST, "
            "CPU_COST, IO_COST, CARDINALITY \"ROWS\", BYTES, TIME, OPTIONS, OPTIMIZER, SEARCH_COLUMNS, "
            "ACCESS_PREDICATES, FILTER_PREDICATES, DEPTH") +
            kPlanTail,
        kOciSelect);
    m_fake.AddColumn(text_plan, "OPERATION", 1, 200);
    m_fake.AddColumn(text_plan, "OBJECT_NAME", 1, 128);
    m_fake.AddRow(text_plan, {"SELECT STATEMENT", std::nullopt});
    m_fake.AddRow(text_plan, {"  TABLE ACCESS", "EMP"});
    const int graphical_plan = m_fake.AddStatement(
        std::string("SELECT ID, PARENT_ID, DEPTH, POSITION, OPERATION, COST, CPU_COST, IO_COST, CARDINALITY \"ROWS\", "
                    "BYTES, OPTIONS, OBJECT_TYPE, OBJECT_NAME, OPTIMIZER, SEARCH_COLUMNS, ACCESS_PREDICATES, "
                    "FILTER_PREDICATES, TIME") +
            kPlanTail,
        kOciSelect);
    for (const char* column : {"ID", "PARENT_ID", "DEPTH", "POSITION"}) {
        m_fake.AddColumn(graphical_plan, column, 2, 22, 10, 0);
    }
    m_fake.AddColumn(graphical_plan, "OPERATION", 1, 200);
    m_fake.AddColumn(graphical_plan, "COST", 2, 22, 10, 0);
    m_fake.AddRow(graphical_plan, {"0", std::nullopt, "0", "1", "SELECT STATEMENT", "3"});
    m_fake.AddRow(graphical_plan, {"1", "0", "1", "1", "TABLE ACCESS", "3"});
    ASSERT_TRUE(OpenOracleWindow());
    ASSERT_NE(Dialect(), nullptr);
    Dialect()->FixedPlanStatementId = kPlanId;

    ASSERT_TRUE(RunCommand(ID_ESTIMATED_QUERY_PLAN));
    ASSERT_TRUE(RunScript(CString(u"SELECT * FROM emp")));
    EXPECT_THAT(m_fake.Text("prepared"),
                HasSubstr("EXPLAIN PLAN SET STATEMENT_ID = '4242' INTO SCOTT.PLAN_TABLE FOR SELECT * FROM emp"));
    EXPECT_EQ(ShownRows(), 2) << JoinLines(Messages()) << m_fake.Text("prepared");
    EXPECT_THAT(ShownResults(), Contains("OPERATION=SELECT STATEMENT"));
    EXPECT_TRUE(PlanNodes().empty()) << "a text plan opens no plan window";

    ASSERT_TRUE(RunCommand(ID_GRAPHICAL_QUERY_PLAN));
    ASSERT_TRUE(RunScript(CString(u"SELECT * FROM emp")));
    // A node's title is its operation, then its share of the cost.
    const std::vector<std::string> nodes = PlanNodes();
    EXPECT_THAT(nodes, Contains(StartsWith("SELECT STATEMENT"))) << JoinLines(Messages()) << m_fake.Text("prepared");
    EXPECT_THAT(nodes, Contains(StartsWith("TABLE ACCESS")));
}

// Change Password asks for the passwords in its dialog, typed there, and
// the back end changes it on the server for the session's user.
TEST_F(OracleDialectProgram, ChangePasswordFromItsMenuCommand) {
    ASSERT_TRUE(OpenOracleWindow());
    bool filled = false;
    QTimer filler;
    filler.setInterval(20);
    QObject::connect(&filler, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CChangePasswordDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || filled) {
            return;
        }
        filled = true;
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), 3);
        const char* const kTyped[] = {"tiger", "N3w'pw\"x", "N3w'pw\"x"};
        for (int index = 0; index < 3; ++index) {
            edits[index]->setFocus(Qt::TabFocusReason);
            edits[index]->clear();
            for (const char* ch = kTyped[index]; *ch != '\0'; ++ch) {
                QTest::keyClick(dialog->windowHandle(), *ch);
            }
        }
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    });
    filler.start();
    ASSERT_TRUE(RunCommand(ID_CHANGE_PASSWORD));
    WaitUntil([&] { return m_fake.Calls("OCIPasswordChange") != 0; });
    filler.stop();
    EXPECT_TRUE(filled) << "the change-password dialog never showed";
    ASSERT_EQ(m_fake.Calls("OCIPasswordChange"), 1) << JoinLines(Messages());
    EXPECT_EQ(m_fake.Text("change.user"), "scott");
    EXPECT_EQ(m_fake.Text("change.old"), "tiger");
    EXPECT_EQ(m_fake.Text("change.new"), "N3w'pw\"x");
    EXPECT_EQ(U8(Query().GetConnection().GetPassword()), "N3w'pw\"x");
}

} // namespace
