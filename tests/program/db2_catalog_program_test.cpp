// The DB2 dialect's catalog in the running program, against the fake DB2
// client library answering from tests/program/data/db2_luw_11.fixture (a
// DB2 LUW 11.5 server; the connection's options text names the file, the
// back end's test seam the library). Statements the fixture does not know
// fail with "No fixture entry", and the messages show them.

#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <QTimer>
#include <QWindow>

#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/db2/db2_env.h"
#include "dbaccess/dbms_info.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/utf_text.h"
#include "windows/dlg_template_params.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::string FixturePath() {
    std::string root = TW_PREPARE_DEMO_SCRIPT;
    root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
    return root + "tests/program/data/db2_luw_11.fixture";
}

// The fake DB2 client library, built beside the fake Oracle client's folder.
std::string FakeDB2Library() {
    std::string folder = TW_FAKE_OCI_COMMON;
    folder.erase(folder.size() - std::string("fake_oci/common").size());
    return folder + "fake_db2cli/client/libdb2.so";
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class DB2CatalogProgram : public CObjectListProgramTest {
protected:
    void SetUp() override {
        SetDB2LibraryForTesting(Utf8ToUtf16(FakeDB2Library()).c_str());
        m_environment.Set("TW_FAKE_ODBC_LOG", m_log.Native("calls.log"));
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const std::u16string options = Utf8ToUtf16("FIXTURE=" + FixturePath() + ";");
        auto* child = dynamic_cast<CQueryChildWnd*>(App().OpenQueryWindow(
            DBMS_DB2_LUW, u"dbhost:50000", u"app", u"db2inst1", u"it's secret", options.c_str(), /*direct=*/true,
            /*production=*/false));
        ASSERT_NE(child, nullptr) << Boxes() << Log();
        Frame().GetMdiArea().setActiveSubWindow(child);
        Pump();
        ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
    }
    void TearDown() override {
        CObjectListProgramTest::TearDown();
        SetDB2LibraryForTesting(nullptr);
    }

    std::string Log() const {
        return m_log.Read("calls.log");
    }
    std::vector<std::string> Unanswered() {
        std::vector<std::string> lines;
        for (const std::string& line : Messages()) {
            if (line.find("No fixture entry") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::vector<std::string> Binds() const {
        std::vector<std::string> lines;
        std::istringstream log(Log());
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("bind ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // F5 on the script; the parameter prompts it brings are answered as
    // AnswerPrompt does.
    void RunAnsweringPrompts(const char16_t* script) {
        QTimer answer;
        answer.setInterval(kPopupPollMs);
        QObject::connect(&answer, &QTimer::timeout, [this] { AnswerPrompt(); });
        answer.start();
        SetScriptText(CString(script));
        FocusScript();
        PressKey(Qt::Key_F5);
        ASSERT_TRUE(WaitForRunEnd());
    }
    // The names a shown parameter prompt lists are kept; its rows are
    // filled as the user fills them, each value typed into the cell being
    // edited and Return taking the next, and Return again on Continue; with
    // no values, Cancel by Escape.
    void AnswerPrompt() {
        auto* dialog = qobject_cast<CDlgTemplateParams*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        std::vector<std::string> names;
        for (int row = 0; row < dialog->GetRowCount(); ++row) {
            SCellFormat format;
            names.push_back(U8(CString(dialog->GetCellText(row, kParamColumnName, format))));
        }
        m_prompts.push_back(names);
        QWindow* window = dialog->windowHandle();
        if (m_prompt_values.empty()) {
            // The first ends the edit of the value the dialog opens with.
            QTest::keyClick(window, Qt::Key_Escape);
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        for (const std::string& value : m_prompt_values) {
            for (const QChar ch : QString::fromStdString(value)) {
                QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            }
            QTest::keyClick(window, Qt::Key_Return);
        }
        QTest::keyClick(window, Qt::Key_Return);
    }

    STempFolder m_log{"tw_db2_catalog_"};
    std::vector<std::string> m_prompt_values;
    std::vector<std::vector<std::string>> m_prompts;
    SScopedEnvironment m_environment;
};

// The connect's own statements and the object list's query are known to the
// fixture; the list shows each kind of object of the schema named at login
// (written in lower case, the server's is upper), a name
// with an apostrophe and a letter outside ASCII as the server keeps it.
TEST_F(DB2CatalogProgram, ObjectListShowsTheSchemasObjects) {
    const struct {
        OBJECT_TYPE type;
        std::vector<std::string> names;
    } kFolders[] = {
        {OBJ_TABLE, {"ORDERS", "O'Brien \xc3\x9c", "lower_t"}},
        {OBJ_VIEW, {"OPEN_ORDERS"}},
        {OBJ_PROCEDURE, {"ADD_ORDER"}},
        {OBJ_SEQUENCE, {"ORDER_SEQ"}},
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
    EXPECT_THAT(Log(), HasSubstr("FROM SYSCAT.TABLES t WHERE t.TABSCHEMA = 'APP'"));
    EXPECT_EQ(Join(Unanswered()), "") << Log();
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Select * from the context menu of a table named in lower case reaches
// that table: the server would fold the bare name to upper case.
TEST_F(DB2CatalogProgram, SelectStarOfALowerCaseTableQuotesItsName) {
    QTreeWidgetItem* table = Item(OBJ_TABLE, "lower_t");
    ASSERT_NE(table, nullptr) << Join(ItemTexts(OBJ_TABLE));
    ASSERT_TRUE(ChooseOnItem(table, ID_OBJECT_SELECT_STAR));
    EXPECT_EQ(Join(Unanswered()), "") << Log();
    EXPECT_THAT(Log(), HasSubstr("exec SELECT * FROM APP.\"lower_t\""));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// With the estimated plan switched on, F5 explains the statement under a
// query number and shows that number's plan rows; the statement itself never
// reaches the server.
TEST_F(DB2CatalogProgram, ThePlanIsExplainThenThePlanRows) {
    ASSERT_TRUE(RunCommand(ID_ESTIMATED_QUERY_PLAN));
    ASSERT_TRUE(RunScript(CString(u"SELECT * FROM APP.ORDERS WHERE ID = 7")));
    EXPECT_EQ(Join(Unanswered()), "") << Log();
    IGridData* data = Query().GetResults().GetGrid().GetDataSource();
    ASSERT_NE(data, nullptr) << Join(Messages()) << Log();
    ASSERT_EQ(data->GetRowCount(), 3) << Join(Messages());
    std::vector<std::string> operators;
    for (int row = 0; row < data->GetRowCount(); ++row) {
        SCellFormat format;
        const char16_t* text = data->GetCellText(row, 3, format);
        operators.push_back(text != nullptr ? U8(text) : "");
    }
    EXPECT_THAT(operators, ::testing::ElementsAre("RETURN", "FETCH", "IXSCAN"));
    const std::string log = Log();
    EXPECT_THAT(log, ::testing::ContainsRegex("exec EXPLAIN ALL SET QUERYNO = [0-9]+ FOR SELECT \\* FROM APP.ORDERS"));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("exec SELECT * FROM APP.ORDERS"))) << log;
}

// Script CREATE from the table's context menu: the table's columns, key and
// comment read through the catalog of the server's level.
TEST_F(DB2CatalogProgram, CreateScriptOfATableFromItsContextMenu) {
    QTreeWidgetItem* orders = Item(OBJ_TABLE, "ORDERS");
    ASSERT_NE(orders, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(orders, ID_SCRIPT_CREATE));
    EXPECT_EQ(Join(Unanswered()), "") << Log();
    EXPECT_EQ(ScriptText(), "DROP TABLE APP.ORDERS;\n"
                            "\n"
                            "CREATE TABLE APP.ORDERS\n"
                            "\t(\n"
                            "\t  ID       INTEGER NOT NULL\n"
                            "\t, CUSTOMER VARCHAR (40)\n"
                            "\t, TOTAL    DECIMAL (12,2) DEFAULT 0\n"
                            "\t, CONSTRAINT ORDERS_PK PRIMARY KEY (ID)\n"
                            "\t);\n"
                            "\n"
                            "COMMENT ON COLUMN APP.ORDERS.CUSTOMER IS 'The buyer''s name';\n"
                            "\n")
        << Log();
    EXPECT_THAT(Log(), HasSubstr("FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'APP' AND TABNAME = 'ORDERS'"));
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Script CREATE of a view whose text the catalog does not give (no row):
// no script at all, not a DROP and a lone terminator, and an error naming
// the view.
TEST_F(DB2CatalogProgram, CreateScriptOfAViewWithoutItsTextIsAnErrorNamingTheView) {
    QTreeWidgetItem* view = Item(OBJ_VIEW, "OPEN_ORDERS");
    ASSERT_NE(view, nullptr) << Join(ItemTexts(OBJ_VIEW));
    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(view, ID_SCRIPT_CREATE));
    EXPECT_EQ(Join(Unanswered()), "") << Log();
    EXPECT_THAT(Log(), HasSubstr("FROM SYSCAT.VIEWS"));
    EXPECT_EQ(ScriptText(), "") << Log();
    EXPECT_THAT(Join(Messages()) + Boxes(), HasSubstr("The server gave no definition for APP.OPEN_ORDERS"));
}

// A named parameter without a VAR line is asked for before the statement
// goes: each name once (in any case), in the order of first use; the values
// typed reach the server bound to the markers that stand for the names, and
// hold for the window's later runs as a VAR line's would.
TEST_F(DB2CatalogProgram, AParameterWithoutAVarLineIsAskedForAndBound) {
    m_prompt_values = {"O'Brien", "\xc3\xbc"
                                  "7"};
    RunAnsweringPrompts(u"SELECT ?who, ?num, ?WHO FROM SYSIBM.SYSDUMMY1");
    ASSERT_EQ(m_prompts.size(), 1u) << Log();
    EXPECT_THAT(m_prompts[0], ElementsAre("?who", "?num"));
    EXPECT_THAT(Log(), HasSubstr("exec SELECT ?, ?, ? FROM SYSIBM.SYSDUMMY1\n"));
    EXPECT_THAT(Binds(), ElementsAre("bind 1 -8 O'Brien",
                                     "bind 2 -8 \xc3\xbc"
                                     "7",
                                     "bind 3 -8 O'Brien"))
        << Log();
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());

    m_log.Put("calls.log", "");
    RunAnsweringPrompts(u"SELECT ?who FROM SYSIBM.SYSDUMMY1");
    EXPECT_EQ(m_prompts.size(), 1u) << "asked again";
    EXPECT_THAT(Binds(), ElementsAre("bind 1 -8 O'Brien")) << Log();
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Cancel on the prompt ends the run: neither that statement nor the next
// reaches the server, and the next run asks again.
TEST_F(DB2CatalogProgram, CancelOnTheParameterPromptRunsNothing) {
    RunAnsweringPrompts(u"SELECT ?who FROM SYSIBM.SYSDUMMY1;\nSELECT 2 FROM SYSIBM.SYSDUMMY1");
    ASSERT_EQ(m_prompts.size(), 1u) << Log();
    EXPECT_THAT(Log(), Not(HasSubstr("SYSDUMMY1"))) << Log();

    m_prompt_values = {"x"};
    RunAnsweringPrompts(u"SELECT ?who FROM SYSIBM.SYSDUMMY1");
    EXPECT_EQ(m_prompts.size(), 2u);
    EXPECT_THAT(Binds(), ElementsAre("bind 1 -8 x")) << Log();
}

// A VAR line earlier in the run defines the parameter: no prompt; a "?"
// word inside a literal or a comment is no parameter.
TEST_F(DB2CatalogProgram, AVarLineOrALiteralNeedsNoPrompt) {
    RunAnsweringPrompts(u"VAR ?who 'Gr\u00fc\u00dfe' VARCHAR\n"
                        u"SELECT ?who, '?quoted' /* ?commented */ FROM SYSIBM.SYSDUMMY1");
    EXPECT_TRUE(m_prompts.empty()) << Join(m_prompts.front());
    EXPECT_THAT(Binds(), ElementsAre("bind 1 -8 Gr\xc3\xbc\xc3\x9f"
                                     "e"))
        << Log();
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// A parameter is bound at every statement of the run that names it, not
// only at the first (the run splits the later statements ahead, before the
// first one ran); a value typed into the prompt is bound by the statements
// before a later VAR line of the same name, the line's value by those after
// it.
TEST_F(DB2CatalogProgram, EveryUseOfAParameterIsBoundWithItsValueThen) {
    m_prompt_values = {"typed"};
    RunAnsweringPrompts(u"SELECT ?who FROM SYSIBM.SYSDUMMY1;\n"
                        u"SELECT ?who FROM SYSIBM.SYSDUMMY1;\n"
                        u"VAR ?who 'set' VARCHAR\n"
                        u"SELECT ?WHO FROM SYSIBM.SYSDUMMY1");
    ASSERT_EQ(m_prompts.size(), 1u) << Log();
    EXPECT_THAT(Binds(), ElementsAre("bind 1 -8 typed", "bind 1 -8 typed", "bind 1 -8 set")) << Log();
    EXPECT_THAT(Log(), Not(HasSubstr("exec VAR"))) << Log();
    EXPECT_THAT(Unanswered(), ::testing::IsEmpty()) << Join(Messages());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

} // namespace
