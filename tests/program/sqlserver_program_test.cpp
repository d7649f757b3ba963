// The SQL Server dialect in the running program, against the scripted fake
// server (tests/program/data/sqlserver_2016.fixture: a 2016 server, whose
// catalog queries are the template's level-5 blocks): the object list, the
// object scripts from the list's context menus, completion, the plan modes
// and session options, and Change Password, each driven as the user drives
// them; the fake's call log shows what reached the server, in order. F5 on
// a script of GO batches is FakeServerProgram.LoginDialogConnectsAndF5RunsGoBatches
// (fake_server_program_test.cpp); the menu walk on a SQL Server window is
// MenuWalkSqlServer (menu_walk_test.cpp).

#include "tests/program/bulk_copy_drive.h"
#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/gui/password_dialogs.h"
#include "editor/gui/sql_syntax_colorizer.h"
#include "foundation/gui/intelli_popups.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "grid/tree_layout.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/query_plan_frame.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/utf_text.h"
#include "windows/dlg_template_params.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"
#include "windows/query_plan_view.h"

namespace {

// How often a dialog is looked for.
constexpr int kPollMs = 20;

std::string FixtureText() {
    std::string root = TW_PREPARE_DEMO_SCRIPT;
    root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
    std::ifstream file(root + "tests/program/data/sqlserver_2016.fixture", std::ios::binary);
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

// The answers to the batches of the GO test, ahead of the fixture's own.
constexpr const char* kGoBatchEntries = "exact UPDATE t SET a = 0 FROM t go WHERE go.id = 1\ncount 1\n\n"
                                        "exact SELECT [a GO b] FROM t\ncount 0\n\n"
                                        "exact SELECT 'c go d', \"e GO f\"\ncount 0\n\n"
                                        "exact SELECT 1 AS go, 2 AS b\nresult\ncolumn go int\ncolumn b int\nrow 1 2\n\n"
                                        "exact INSERT INTO t (a) VALUES (1)\ncount 1\n\n";

class SqlServerProgram : public CObjectListProgramTest {
protected:
    // The entries ahead of the fixture's own, which they override.
    virtual std::string LeadingEntries() const {
        return kGoBatchEntries;
    }
    void SetUp() override {
        m_odbc.WriteFixture(LeadingEntries() + FixtureText());
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(OpenConnectedWindow(DBMS_SQL_SERVER, u"db.example", u"sales", u"sa", u"it's secret"), nullptr)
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
    // The position of the first executed statement that begins with
    // `prefix` ("exec " left out), or -1.
    int ExecutedAt(const std::string& prefix) {
        const std::vector<std::string> lines = Executed();
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (lines[index].rfind("exec " + prefix, 0) == 0) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }

    // The open "Query Plan" window's frame; null when there is none.
    QWidget* PlanFrame() {
        for (CDocBase* document : App().GetTemplates().GetDocuments()) {
            if (document->GetTemplateKey() == kTemplateQueryPlan) {
                return document->GetFrame();
            }
        }
        return nullptr;
    }

    KFakeServerOdbc m_odbc{TW_FAKE_SERVER_DRIVER};
};

// The object list of the connected window shows the database's tables,
// views, procedures and functions, read by the level-5 object query; the
// constraint rows of the same answer are no list items.
TEST_F(SqlServerProgram, ObjectListFillsFromTheCatalog) {
    // The 2016 banner's level: the database's objects from sys.all_objects,
    // its system objects apart, no compatibility view.
    EXPECT_GE(ExecutedAt("SELECT t.name, (SELECT t1.name FROM sales.sys.schemas t1"), 0) << Join(Executed());
    EXPECT_GE(ExecutedAt("SELECT t.name, s.name, RTRIM(t.type), 1, N'sales'"), 0) << Join(Executed());
    EXPECT_EQ(ExecutedAt("SELECT name 'Name', USER_NAME(uid) Owner"), -1) << Join(Executed());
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

// Script CREATE on a table's item writes its columns with the identity, the
// default and the primary key the catalog answers, read by the level-5
// queries; the execute script of a procedure names its parameters.
TEST_F(SqlServerProgram, ObjectScriptsFromTheListsContextMenus) {
    QTreeWidgetItem* customers = Item(OBJ_TABLE, "customers");
    ASSERT_NE(customers, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    m_odbc.ClearLog();
    ASSERT_TRUE(ChooseOnItem(customers, ID_SCRIPT_CREATE));
    EXPECT_EQ(ScriptText(), "IF OBJECT_ID (N'dbo.customers') IS NOT NULL\n"
                            "\tDROP TABLE dbo.customers\n"
                            "GO\n"
                            "\n"
                            "CREATE TABLE dbo.customers\n"
                            "\t(\n"
                            "\t  id      INT IDENTITY (1000,5) NOT NULL\n"
                            "\t, name    NVARCHAR (40) NOT NULL\n"
                            "\t, created DATETIME CONSTRAINT DF_customers_created DEFAULT (getdate()) NULL\n"
                            "\t, note    NVARCHAR (max) NULL\n"
                            "\t, CONSTRAINT PK_customers PRIMARY KEY (id)\n"
                            "\t)\n"
                            "GO\n"
                            "\n")
        << Join(Executed());
    // The columns, defaults and keys came from the catalog views of 2005 on.
    for (const char* query : {"SELECT c.name, t.name, c.system_type_id", "SELECT s.name, d.name, d.parent_object_id",
                              "SELECT i.name, ic.key_ordinal", "SELECT f.name, fc.constraint_column_id"}) {
        EXPECT_GE(ExecutedAt(query), 0) << query << "\n" << Join(Executed());
    }

    QTreeWidgetItem* procedure = Item(OBJ_PROCEDURE, "add_order");
    ASSERT_NE(procedure, nullptr) << Join(ItemTexts(OBJ_PROCEDURE));
    // A text beyond ASCII goes as N'...': a plain literal is read in the
    // database's code page, where a character it lacks becomes '?'.
    const struct {
        const char* name;
        std::vector<const char16_t*> values;
        const char* script;
    } kCases[] = {
        {"apostrophe", {u"7", u"12.50", u"it's"}, "EXECUTE dbo.add_order 7, 12.50, 'it''s'\n"},
        {"beyond_ascii", {u"8", u"1", u"Zo\u00eb \u2603"}, "EXECUTE dbo.add_order 8, 1, N'Zo\xc3\xab \xe2\x98\x83'\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString());
        m_odbc.ClearLog();
        std::vector<std::string> parameters;
        QTimer driver;
        driver.setInterval(kPollMs);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CDlgTemplateParams*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible() || !dialog->windowHandle()->isExposed()) {
                return;
            }
            driver.stop();
            KStringTable& table = dialog->GetTable();
            for (int row = 0; row < table.GetRowCount(); ++row) {
                SCellFormat format;
                parameters.push_back(U8(table.GetCell(row, kParamColumnName, format)));
                const auto index = static_cast<std::size_t>(row);
                dialog->SetCellText(nullptr, row, kParamColumnValue, index < c.values.size() ? c.values[index] : u"");
            }
            QPushButton* ok = dialog->GetOkButton();
            QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              ok->mapTo(dialog, ok->rect().center()));
        });
        driver.start();
        ASSERT_TRUE(ChooseOnItem(procedure, ID_SCRIPT_EXECUTE));
        EXPECT_THAT(parameters, ::testing::ElementsAre("@customer_id", "@total", "@note"));
        EXPECT_EQ(ScriptText(), c.script) << Join(Executed());
        EXPECT_GE(ExecutedAt("SELECT p.name, t.name, p.system_type_id"), 0) << Join(Executed());
    }
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Export Data To > Current Script reads the table's rows with the SELECT
// alone (no GO after it) and writes a text beyond ASCII as N'...', a plain
// one as it is.
TEST_F(SqlServerProgram, InsertExportWritesNationalLiteralsForTextBeyondAscii) {
    QTreeWidgetItem* customers = Item(OBJ_TABLE, "customers");
    ASSERT_NE(customers, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    m_odbc.ClearLog();
    ASSERT_TRUE(ChooseOnItem(customers, ID_CURRENT_SCRIPT));
    EXPECT_THAT(Executed(), ::testing::Contains("exec SELECT * FROM sales.dbo.customers")) << Join(Executed());
    const std::string script = ScriptText();
    EXPECT_THAT(script, ::testing::HasSubstr("(1, N'Zo\xc3\xab \xe2\x98\x83')")) << script;
    EXPECT_THAT(script, ::testing::HasSubstr("(2, 'O''Brien')")) << script;
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// The object list's answer (block 2) with one more table, dbo.<table> of
// object id 110, after customers.
std::string ObjectListWith(const std::string& table) {
    return "prefix SELECT t.name, (SELECT t1.name FROM sales.sys.schemas t1\n"
           "result\n"
           "column name sysname\ncolumn Schema sysname\ncolumn type varchar(2)\ncolumn system int\n"
           "column db nvarchar(128)\ncolumn object_id int\ncolumn create_date datetime\n"
           "column parent_object_id int\ncolumn modify_date datetime\n"
           "row customers dbo U 0 sales 101 '2019-05-06 10:00:00.000' 0 '2019-05-06 10:00:00.000'\n"
           "row " +
           table + " dbo U 0 sales 110 '2019-05-06 10:00:00.000' 0 '2019-05-06 10:00:00.000'\n\n";
}

// The 21 columns of the column query (block 16 with the 2008 columns).
constexpr const char* kColumnQueryColumns =
    "column c1 sysname\ncolumn c2 sysname\ncolumn c3 tinyint\ncolumn c4 smallint\ncolumn c5 int\ncolumn c6 int\n"
    "column c7 tinyint\ncolumn c8 int\ncolumn c9 int\ncolumn c10 int\ncolumn c11 int\ncolumn c12 sysname\n"
    "column c13 sysname\ncolumn c14 sysname\ncolumn c15 sysname\ncolumn c16 sysname\n"
    "column c17 decimal(38,0)\ncolumn c18 decimal(38,0)\ncolumn c19 bit\ncolumn c20 bit\ncolumn c21 bit\n";

// The database holds a table named it's as well: its one column and an
// empty answer for the key and identity queries, which the fixture's own
// entries give for customers only.
const std::string kApostropheTableEntries =
    ObjectListWith("'it''s'") +
    "regex ^SELECT c\\.name, t\\.name, c\\.system_type_id, c\\.max_length,.* OBJECT_ID\\(N'dbo\\.\\[it''s\\]'\\) .*\n"
    "result\n" +
    kColumnQueryColumns +
    "row note int 56 4 0 10 0 1 56 56 8 NULL NULL NULL NULL NULL NULL NULL 0 0 0\n\n"
    "prefix SELECT s.name, d.name, d.parent_object_id\nresult\ncolumn schema sysname\n\n"
    "prefix SELECT i.name, ic.key_ordinal\nresult\ncolumn c1 sysname\n\n"
    "prefix SELECT name 'col_name', status 'Status'\nresult\ncolumn col_name sysname\n\n";

class SqlServerApostropheProgram : public SqlServerProgram {
protected:
    std::string LeadingEntries() const override {
        return kGoBatchEntries + kApostropheTableEntries;
    }
};

// Script CREATE on the item of a table named it's: the catalog queries take
// the name from text, so it goes inside each literal bracket-quoted, its
// apostrophe doubled, with the N of a Unicode literal; the script names the
// table as SQL reads it.
TEST_F(SqlServerApostropheProgram, ScriptCreateNamesTheTableInsideTheCatalogsLiterals) {
    QTreeWidgetItem* table = Item(OBJ_TABLE, "it's");
    ASSERT_NE(table, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    m_odbc.ClearLog();
    ASSERT_TRUE(ChooseOnItem(table, ID_SCRIPT_CREATE));
    EXPECT_EQ(ScriptText(), "IF OBJECT_ID (N'dbo.[it''s]') IS NOT NULL\n"
                            "\tDROP TABLE dbo.[it's]\n"
                            "GO\n"
                            "\n"
                            "CREATE TABLE dbo.[it's]\n"
                            "\t(\n"
                            "\t  note INT NULL\n"
                            "\t)\n"
                            "GO\n"
                            "\n")
        << Join(Executed());
    // Every query about the table names it the same way, whether by owner
    // and name or with the database in front.
    int naming = 0;
    for (const std::string& line : Executed()) {
        if (line.find("it'") == std::string::npos) {
            continue;
        }
        ++naming;
        const bool two_parts = line.find("(N'dbo.[it''s]'") != std::string::npos;
        const bool three_parts = line.find("(N'sales.dbo.[it''s]'") != std::string::npos;
        EXPECT_TRUE(two_parts || three_parts) << line;
    }
    EXPECT_GE(naming, 4) << Join(Executed());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// The database holds a table named @at, which the server reads bare as a
// variable, with a column named we]ird col: its one column, empty key and
// constraint answers, and the statements the object commands send for it.
const std::string kAtNameEntries =
    ObjectListWith("@at") +
    "regex ^SELECT c\\.name, t\\.name, c\\.system_type_id, c\\.max_length,.* OBJECT_ID\\(N'dbo\\.\\[@at\\]'\\) .*\n"
    "result\n" +
    kColumnQueryColumns +
    "row 'we]ird col' int 56 4 0 10 0 1 56 56 8 NULL NULL NULL NULL NULL NULL NULL 0 0 0\n\n"
    "prefix SELECT s.name, d.name, d.parent_object_id\nresult\ncolumn schema sysname\n\n"
    "prefix SELECT i.name, ic.key_ordinal\nresult\ncolumn c1 sysname\n\n"
    "prefix SELECT name 'col_name', status 'Status'\nresult\ncolumn col_name sysname\n\n"
    "exact TRUNCATE TABLE dbo.[@at]\ncount 0\n\n"
    "exact IF OBJECT_ID (N'dbo.[@at]') IS NOT NULL DROP TABLE dbo.[@at]\ncount 0\n\n"
    "regex ^SELECT \\* FROM .*\\[@at\\]$\nresult\ncolumn c int\nrow 1\n\n";

class SqlServerAtNameProgram : public SqlServerProgram {
protected:
    std::string LeadingEntries() const override {
        return kGoBatchEntries + kAtNameEntries;
    }
};

// Every statement the object commands write for the table @at brackets its
// name, which the server (and the fake, as it) reads bare as a variable; the
// INSERT template's variable is a safe form of its column's name.
TEST_F(SqlServerAtNameProgram, ANameTheServerReadsAsAVariableIsBracketed) {
    QTreeWidgetItem* table = Item(OBJ_TABLE, "@at");
    ASSERT_NE(table, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(table, ID_SCRIPT_CREATE));
    EXPECT_THAT(ScriptText(), ::testing::HasSubstr("CREATE TABLE dbo.[@at]\n\t(\n\t  [we]]ird col] INT NULL\n\t)\n"))
        << Join(Executed());

    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(table, ID_COLUMN_INSERT));
    EXPECT_THAT(ScriptText(), ::testing::HasSubstr("INSERT INTO dbo.[@at]\n\t(\n\t[we]]ird col]\n\t)\nVALUES"))
        << Join(Executed());
    EXPECT_THAT(ScriptText(), ::testing::HasSubstr("@we_ird_col\n\t)")) << ScriptText();

    m_box_answer = IDYES;
    const struct {
        UINT command;
        const char* sent;
    } kCases[] = {
        {ID_OBJECT_SELECT_STAR, "dbo.[@at]"},
        {ID_OBJECT_TRUNCATE, "exec TRUNCATE TABLE dbo.[@at]"},
        {ID_OBJECT_DROP, "exec IF OBJECT_ID (N'dbo.[@at]') IS NOT NULL DROP TABLE dbo.[@at]"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sent);
        table = Item(OBJ_TABLE, "@at");
        ASSERT_NE(table, nullptr) << Join(ItemTexts(OBJ_TABLE));
        m_odbc.ClearLog();
        ASSERT_TRUE(ChooseOnItem(table, c.command));
        WaitForRunEnd();
        // Select * names the table with its database or without.
        EXPECT_THAT(Executed(), ::testing::Contains(::testing::EndsWith(c.sent))) << Join(Executed());
    }
    EXPECT_THAT(Join(Messages()), ::testing::Not(::testing::HasSubstr("Incorrect syntax"))) << Join(Messages());
    EXPECT_THAT(Join(Messages()), ::testing::Not(::testing::HasSubstr("Must declare"))) << Join(Messages());
}

// A table whose datetime2(7) column holds 100-ns digits, keyed by id: the
// result, the object list and the column of its primary key.
const std::string kDateTime2Entries =
    "exact SELECT id, stamp FROM dbo.events\n"
    "result\n"
    "column id int not null\n"
    "column stamp datetime2\n"
    "row 1 '2024-05-06 07:08:09.1234567'\n\n" +
    ObjectListWith("events") +
    "prefix SELECT COL_NAME(K.id, K.colid) FROM sales..sysindexes I, sales..sysindexkeys K WHERE I.id = "
    "OBJECT_ID(N'sales.dbo.events') AND (I.status & 0x800) = 0x800\n"
    "result\n"
    "column c sysname\n"
    "row id\n\n"
    "prefix UPDATE\n"
    "count 1\n\n";

class SqlServerDateTime2Program : public SqlServerProgram {
protected:
    std::string LeadingEntries() const override {
        return kGoBatchEntries + kDateTime2Entries;
    }
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    std::string Cell(int row, int column) {
        SCellFormat format;
        return U8(Grid().GetDataSource()->GetCellText(row, column, format));
    }
};

// A datetime2(7) column is a date-time column shown with its seven
// fraction digits; an edit of the seventh digit sends all seven, and an
// edit that changes nothing sends nothing.
TEST_F(SqlServerDateTime2Program, AnEditKeepsTheHundredNanosecondDigit) {
    // The user's date format: ISO date, time with the fraction.
    WriteSetting(kResultsDateFormat, u"yyyy-mm-dd");
    WriteSetting(kResultsTimeFormat, u"hh:mm:ss.fff");
    App().LoadSettings();
    Query().OnSettingsChanged(1);
    SetScriptText(CString(u"SELECT id, stamp FROM dbo.events"));
    ASSERT_TRUE(RunCommand(ID_EXECUTE) && WaitForRunEnd()) << Boxes();
    ASSERT_EQ(ShownRows(), 1) << Join(Executed());
    const SDBDataSet* set = Query().GetResults().GetShownResultView()->GetResultSet(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetColumnType(1), DSV_DATETIME);
    EXPECT_EQ(Cell(0, 1), "2024-05-06 07:08:09.1234567");

    Frame().GetCommandRegistry().UpdateActions();
    ASSERT_TRUE(RunCommand(ID_MODIFY_RESULT_DATA)) << Boxes() << Join(Executed());
    m_odbc.ClearLog();
    TypeIntoCell(0, 1, "2024-05-06 07:08:09.1234568");
    EXPECT_THAT(Executed(), ::testing::Contains("exec UPDATE dbo.events SET stamp = '2024-05-06 07:08:09.1234568' "
                                                "WHERE id = 1"))
        << Join(Executed());
    EXPECT_EQ(Cell(0, 1), "2024-05-06 07:08:09.1234568");

    m_odbc.ClearLog();
    TypeIntoCell(0, 1, "2024-05-06 07:08:09.1234568");
    EXPECT_EQ(ExecutedAt("UPDATE"), -1) << Join(Executed());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Truncate and Drop on a table's item send the statement alone: the GO
// after it in a script is the client's batch end, which the server reads as
// a syntax error. The dropped table leaves the list.
TEST_F(SqlServerProgram, TruncateAndDropSendTheStatementWithoutTheBatchSeparator) {
    const struct {
        UINT command;
        const char* table;
        const char* sent;
    } kCases[] = {
        {ID_OBJECT_TRUNCATE, "customers", "exec TRUNCATE TABLE dbo.customers"},
        {ID_OBJECT_DROP, "orders", "exec IF OBJECT_ID (N'dbo.orders') IS NOT NULL DROP TABLE dbo.orders"},
    };
    m_box_answer = IDYES;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sent);
        QTreeWidgetItem* item = Item(OBJ_TABLE, c.table);
        ASSERT_NE(item, nullptr) << Join(ItemTexts(OBJ_TABLE));
        m_odbc.ClearLog();
        m_boxes.clear();
        ASSERT_TRUE(ChooseOnItem(item, c.command));
        EXPECT_THAT(Executed(), ::testing::Contains(c.sent)) << Join(Executed());
        ASSERT_EQ(m_boxes.size(), 1u) << "only the question: " << Boxes();
    }
    EXPECT_EQ(Item(OBJ_TABLE, "orders"), nullptr) << Join(ItemTexts(OBJ_TABLE));
    EXPECT_NE(Item(OBJ_TABLE, "customers"), nullptr) << Join(ItemTexts(OBJ_TABLE));
}

// Completion after FROM lists the database's tables, and after an alias
// and a dot the columns of its table, described through the connection.
TEST_F(SqlServerProgram, CompletionListsTheFixturesTablesAndColumns) {
    FocusScript();
    SetScriptText(CString());
    Type("SELECT * FROM cu");
    ASSERT_TRUE(theEditorIntelliList.IsVisible());
    EXPECT_TRUE(ListHolds(u"customers")) << ListRows();
    EXPECT_FALSE(ListHolds(u"add_order")) << "a procedure after FROM\n" << ListRows();
    QTest::keyClick(Window(), Qt::Key_Escape);
    Pump();

    m_odbc.ClearLog();
    SetScriptText(CString(u"SELECT \nFROM dbo.customers c"));
    Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
    Type("c.");
    ASSERT_TRUE(theEditorIntelliList.IsVisible()) << Join(Executed());
    for (const char16_t* column : {u"id", u"name", u"created", u"note"}) {
        EXPECT_TRUE(ListHolds(column)) << U8(column) << "\n" << ListRows();
    }
    EXPECT_FALSE(ListHolds(u"total")) << "a column of orders";
    EXPECT_GE(ExecutedAt("SELECT c.name, t.name, c.system_type_id"), 0) << Join(Executed());
    // Typing narrows the list; Tab takes the column after the dot.
    Type("na");
    ASSERT_TRUE(theEditorIntelliList.IsVisible());
    QTest::keyClick(Window(), Qt::Key_Tab);
    Pump();
    EXPECT_EQ(U8(CString(Script().GetLineText(0), Script().GetLineLength(0))), "SELECT c.name");
}

// Colouring a script looks each name up, and a "#" table, which no catalog
// lists, was once added to the connection's live object cache on the
// window thread while the worker could be filling it. The window now reads
// the published copy and makes a "#" table's entry itself: the window
// thread entering the live cache stops the program. (Unqualified names stay
// plain in a dialect whose names take a database qualifier.)
TEST_F(SqlServerProgram, TempTablesAreColouredWithoutTheLiveCache) {
    FocusScript();
    SetScriptText(CString(u"SELECT * FROM #tw_Temp$1 JOIN dbo.customers ON 1 = 1 JOIN dbo.tw_not_listed ON 1 = 1"));
    Pump();
    const CString line(Script().GetLineText(0), Script().GetLineLength(0));
    CSqlSyntaxColorizer& colorizer = Script().GetColorizer();
    const auto kind_of = [&](const char16_t* word) {
        const int length = static_cast<int>(std::char_traits<char16_t>::length(word));
        return colorizer.GetObjectColorKind(word, length, line.GetString(), line.Find(word));
    };
    EXPECT_EQ(kind_of(u"#tw_Temp$1"), EK_TEXT);
    EXPECT_EQ(kind_of(u"customers"), EK_TABLE) << "a table the catalog listed, from the published copy";
    EXPECT_EQ(kind_of(u"tw_not_listed"), EK_TEXT);
}

// The plan modes: SHOWPLAN_XML (graphical) or SHOWPLAN_ALL (estimated) goes
// on alone before the statement and off after it; the XML plan opens the
// plan window, the text plan's rows show as a result.
TEST_F(SqlServerProgram, PlanModesSendShowplanAroundTheStatement) {
    const struct {
        const char* name;
        UINT command;
        const char16_t* statement;
        const char* option;
    } kCases[] = {
        {"graphical", ID_GRAPHICAL_QUERY_PLAN, u"SELECT id, name FROM dbo.customers WHERE id = 1", "SET SHOWPLAN_XML"},
        {"estimated", ID_ESTIMATED_QUERY_PLAN, u"SELECT name FROM dbo.customers WHERE id = 2", "SET SHOWPLAN_ALL"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunCommand(c.command));
        ASSERT_TRUE(Frame().GetCommandRegistry().QueryState(c.command).checked);
        m_odbc.ClearLog();
        ASSERT_TRUE(RunScript(CString(c.statement)));
        Pump(50);
        const std::vector<std::string> executed = Executed();
        const std::string on = "exec " + std::string(c.option) + " ON";
        const std::string off = "exec " + std::string(c.option) + " OFF";
        const std::string statement = "exec " + U8(c.statement);
        EXPECT_THAT(executed, ::testing::ElementsAre(on, statement, off));
        if (c.command == ID_GRAPHICAL_QUERY_PLAN) {
            QWidget* plan = PlanFrame();
            ASSERT_NE(plan, nullptr) << Boxes() << Join(Messages());
            CQueryPlanView* view = FindQueryPlanView(plan);
            ASSERT_NE(view, nullptr);
            KTreeLayout& tree = view->GetTree().Layout();
            ASSERT_GT(tree.GetNodeCount(), 0);
            std::string titles;
            for (int index = 0; index < tree.GetNodeCount(); ++index) {
                titles += U8(SplitTreeNodeText(tree.GetNodeData(index)->text.View()).title) + "\n";
            }
            EXPECT_THAT(titles, ::testing::HasSubstr("Clustered Index Seek")) << titles;
            // The plan window took the activation: the query window has it
            // back, as a click into it gives.
            Frame().activateWindow();
            QApplication::setActiveWindow(&Frame());
            Pump();
        } else {
            EXPECT_EQ(ShownRows(), 2) << Join(Messages());
        }
    }
}

// F5 sends each batch as the batch tools cut the script: GO ends a batch
// only as the first word of its line, alone but for a count and a comment;
// as an alias it is part of the SQL. A batch ended by "GO 3" runs three
// times.
TEST_F(SqlServerProgram, F5SendsGoBatchesAsTheBatchToolsCutThem) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"UPDATE t SET a = 0 FROM t go WHERE go.id = 1\nGO\nSELECT 1 AS go, 2 AS b\n"
                                  u"go\nINSERT INTO t (a) VALUES (1)\n  GO 3 -- thrice\n")));
    Pump(50);
    const std::string insert = "exec INSERT INTO t (a) VALUES (1)";
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec UPDATE t SET a = 0 FROM t go WHERE go.id = 1",
                                                   "exec SELECT 1 AS go, 2 AS b", insert, insert, insert))
        << Join(Messages());
}

// A bracketed name, a literal or a quoted name may span lines: a GO line
// inside is part of it, for the batch tools and the server alike.
TEST_F(SqlServerProgram, F5KeepsAGoLineInsideANameOrALiteral) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"SELECT [a\nGO\nb] FROM t\nGO\nSELECT 'c\ngo\nd', \"e\nGO\nf\"\n")));
    Pump(50);
    EXPECT_THAT(Executed(), ::testing::ElementsAre("exec SELECT [a GO b] FROM t", "exec SELECT 'c go d', \"e GO f\""))
        << Join(Messages());
    EXPECT_THAT(Join(Messages()), ::testing::Not(::testing::HasSubstr("Incorrect syntax"))) << Join(Messages());
}

// The server nests block comments: a comment opened inside another ends at
// its own "*/", and the GO lines and the statement after it are still
// comment, sent with the batch and run by nobody.
TEST_F(SqlServerProgram, F5KeepsAGoLineInsideANestedComment) {
    m_odbc.ClearLog();
    ASSERT_TRUE(RunScript(CString(u"SELECT 1 AS go, 2 AS b\n/* a /* b */\nGO\nDELETE FROM victim\nGO */\nGO\n"
                                  u"INSERT INTO t (a) VALUES (1)\nGO\n")));
    Pump(50);
    EXPECT_THAT(Executed(),
                ::testing::ElementsAre("exec SELECT 1 AS go, 2 AS b /* a /* b */ GO DELETE FROM victim GO */",
                                       "exec INSERT INTO t (a) VALUES (1)"))
        << Join(Messages());
}

// Parse only (Ctrl+F5, its key), statistics and the actual plan (toggled
// by their commands, then F5): each session option goes on before the
// statement and off after it.
TEST_F(SqlServerProgram, SessionOptionsGoOnBeforeAndOffAfterTheStatement) {
    const struct {
        const char* name;
        UINT toggle; // 0: Ctrl+F5 runs the statement parse-only
        std::vector<std::string> executed;
    } kCases[] = {
        {"parse only", 0, {"exec SET NOEXEC ON", "exec SELECT id, name FROM dbo.customers", "exec SET NOEXEC OFF"}},
        {"statistics",
         ID_QUERY_STATISTICS,
         {"exec SET STATISTICS TIME ON SET STATISTICS IO ON", "exec SELECT id, name FROM dbo.customers",
          "exec SET STATISTICS TIME OFF SET STATISTICS IO OFF"}},
        {"actual plan",
         ID_ACTUAL_QUERY_PLAN,
         {"exec SET STATISTICS PROFILE ON", "exec SELECT id, name FROM dbo.customers",
          "exec SET STATISTICS PROFILE OFF"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.toggle != 0) {
            ASSERT_TRUE(RunCommand(c.toggle));
        }
        SetScriptText(CString(u"SELECT id, name FROM dbo.customers"));
        FocusScript();
        m_odbc.ClearLog();
        PressKey(Qt::Key_F5, c.toggle == 0 ? Qt::ControlModifier : Qt::NoModifier);
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_EQ(Executed(), c.executed) << Join(Messages());
        if (c.toggle != 0) {
            ASSERT_TRUE(RunCommand(c.toggle));
        }
    }
    // A statement that changes data reaches the server under Parse only
    // between NOEXEC ON and OFF, where the server checks it without running.
    SetScriptText(CString(u"UPDATE t SET a = 0 WHERE id = 1"));
    FocusScript();
    m_odbc.ClearLog();
    PressKey(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Executed(), (std::vector<std::string>{"exec SET NOEXEC ON", "exec UPDATE t SET a = 0 WHERE id = 1",
                                                    "exec SET NOEXEC OFF"}))
        << Join(Messages());
    // All off again: the statement alone.
    SetScriptText(CString(u"SELECT id, name FROM dbo.customers"));
    FocusScript();
    m_odbc.ClearLog();
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Executed(), std::vector<std::string>{"exec SELECT id, name FROM dbo.customers"});
    EXPECT_EQ(ShownRows(), 3);
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Change Password asks for the old and new passwords and sends the family's
// statement, an apostrophe doubled inside each N'...' literal.
TEST_F(SqlServerProgram, ChangePasswordDoublesApostrophes) {
    bool asked = false;
    QTimer driver;
    driver.setInterval(kPollMs);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CChangePasswordDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || !dialog->windowHandle()->isExposed()) {
            return;
        }
        driver.stop();
        asked = true;
        const struct {
            int id;
            const char* text;
        } kFields[] = {{kIdOldPasswordEdit, "it's secret"},
                       {kIdNewPasswordEdit, "new'pass"},
                       {kIdConfirmPasswordEdit, "new'pass"}};
        for (const auto& field : kFields) {
            auto* edit = dialog->findChild<QLineEdit*>(DialogControlName(field.id));
            ASSERT_NE(edit, nullptr);
            edit->setFocus(Qt::TabFocusReason);
            // The keys go to the dialog's window, as the window system
            // delivers them, and reach the focused field.
            for (const char* key = field.text; *key != '\0'; ++key) {
                QTest::keyClick(dialog->windowHandle(), *key);
            }
        }
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    });
    driver.start();
    m_odbc.ClearLog();
    ASSERT_TRUE(RunCommand(ID_CHANGE_PASSWORD));
    EXPECT_TRUE(asked);
    const std::vector<std::string> executed = Executed();
    EXPECT_THAT(executed, ::testing::Contains("exec sp_password N'it''s secret', N'new''pass'")) << Join(executed);
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Bulk Copy to and from File on a table's menu, chosen as the user chooses
// it: the file dialog (Save to unload, Open to load) asks for the file, and
// the bcp first on the PATH runs with the table, the direction, the file as
// one argument however odd its name, the server and the user; the password
// reaches it on standard input only, never in its arguments or environment,
// and its lines show in the messages.
TEST_F(SqlServerProgram, BulkCopyFromATablesMenuRunsTheBcpOnThePath) {
    const struct {
        const char* name;
        UINT command;
        const char* direction;
        bool saving;
    } kCases[] = {
        {"unload", ID_BULK_UNLOAD_TO_FILE, "out", true},
        {"load", ID_BULK_LOAD_FROM_FILE, "in", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptedBcp bcp;
        bcp.Install(0);
        const std::string file = bcp.Folder() + "/o'rders gr\xc3\xb6\xc3\x9f"
                                                "e $1 (x).dat";
        std::ofstream(file) << "1\tfirst\n";
        bool saving = !c.saving;
        SScriptedBcp::AcceptNextFileDialog(file, &saving);
        QTreeWidgetItem* orders = Item(OBJ_TABLE, "orders");
        ASSERT_NE(orders, nullptr) << Join(ItemTexts(OBJ_TABLE));
        ASSERT_TRUE(ChooseOnItem(orders, c.command)) << Boxes();
        ASSERT_TRUE(SScriptedBcp::WaitForBulkCopies(Query()));
        EXPECT_EQ(saving, c.saving);
        ASSERT_TRUE(bcp.Ran()) << Join(Messages());
        EXPECT_THAT(bcp.Arguments(), ::testing::ElementsAre("sales.dbo.orders", c.direction, file, "-n", "-S",
                                                            "db.example", "-U", "sa"));
        EXPECT_EQ(bcp.StandardInput(), "it's secret\n");
        EXPECT_THAT(bcp.Environment(), ::testing::Not(::testing::HasSubstr("it's secret")));
        // Standard output and standard error each keep their order, not
        // one against the other.
        EXPECT_THAT(Messages(), ::testing::UnorderedElementsAre("Starting copy...", "scripted bcp: status 0"));
        EXPECT_TRUE(m_boxes.empty()) << Boxes();
    }
}

// With two tables selected (a click, then a Ctrl+click) the bulk copy
// entries are disabled: each run asks for its own file and fills the
// messages, so one table is copied at a time.
TEST_F(SqlServerProgram, BulkCopyIsOfferedForOneSelectedTableOnly) {
    SScriptedBcp bcp;
    bcp.Install(0);
    QTreeWidgetItem* customers = Item(OBJ_TABLE, "customers");
    QTreeWidgetItem* orders = Item(OBJ_TABLE, "orders");
    ASSERT_NE(customers, nullptr) << Join(ItemTexts(OBJ_TABLE));
    ASSERT_NE(orders, nullptr) << Join(ItemTexts(OBJ_TABLE));
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, ItemPoint(customers));
    Pump();
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::ControlModifier, ItemPoint(orders));
    Pump();
    auto* tree = dynamic_cast<CTreeServerCtrl*>(orders->treeWidget());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->GetSelection().size(), 2u);
    // A file dialog, should one open after all, is cancelled.
    KFileDialog::SetExecHookForTesting([](KFileDialog&) { return static_cast<int>(QDialog::Rejected); });
    EXPECT_FALSE(ChooseOnItem(orders, ID_BULK_UNLOAD_TO_FILE));
    EXPECT_FALSE(ChooseOnItem(orders, ID_BULK_LOAD_FROM_FILE));
    EXPECT_FALSE(bcp.Ran());
}

// A bcp that is not on the PATH is told as such before anything starts; one
// that fails has its output and its exit status shown.
TEST_F(SqlServerProgram, BulkCopyWithoutOrWithAFailingBcpSaysWhy) {
    const struct {
        const char* name;
        bool on_path;
        std::vector<std::string> output;
        const char* end_line;
    } kCases[] = {
        {"no bcp on the PATH",
         false,
         {"Unable to start bcp: no such program on the PATH. Install it, or name it with its folder in this server "
          "type's bulk copy commands (Options, Servers)."},
         nullptr},
        {"a failing bcp", true, {"Starting copy...", "scripted bcp: status 3"}, "bcp ended with exit status 3."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptedBcp bcp;
        if (c.on_path) {
            bcp.Install(3);
        } else {
            bcp.LeaveOffThePath();
        }
        bool saving = false;
        SScriptedBcp::AcceptNextFileDialog(bcp.Folder() + "/orders.dat", &saving);
        QTreeWidgetItem* orders = Item(OBJ_TABLE, "orders");
        ASSERT_NE(orders, nullptr) << Join(ItemTexts(OBJ_TABLE));
        ASSERT_TRUE(ChooseOnItem(orders, ID_BULK_UNLOAD_TO_FILE)) << Boxes();
        ASSERT_TRUE(SScriptedBcp::WaitForBulkCopies(Query()));
        EXPECT_EQ(bcp.Ran(), c.on_path);
        std::vector<std::string> messages = Messages();
        if (c.end_line != nullptr) {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back(), c.end_line);
            messages.pop_back();
        }
        EXPECT_THAT(messages, ::testing::UnorderedElementsAreArray(c.output));
        EXPECT_TRUE(Query().GetConnection().IsIdle());
    }
}

} // namespace
