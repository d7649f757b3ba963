// The Oracle dialect's catalog in the running program, against the fake
// client library answering from tests/program/data/oracle_19.fixture (the
// schema HR of a 19c server; $TW_FAKE_OCI_FIXTURE names the file, the
// Oracle home setting the fake's folder): the object list with a package's
// routines, an overloaded one apart, the CREATE scripts of a partitioned
// table and of a package from the list's context menus, and completion
// after FROM and after an alias and a dot, each driven with keys and mouse.
// The fake's "prepared" text shows what reached the server.
//
// The file's name sorts after oracle_program_test.cpp on purpose: the test
// there that runs without the client library must run before any connect
// loads it.

#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "foundation/gui/intelli_popups.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/utf_text.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"

namespace {

using ::testing::HasSubstr;

std::string FixturePath() {
    std::string root = TW_PREPARE_DEMO_SCRIPT;
    root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
    return root + "tests/program/data/oracle_19.fixture";
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class OracleCatalogProgram : public CObjectListProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsReady()) << "the fake client library did not load from " << TW_FAKE_OCI_COMMON;
        m_environment.Set("TW_FAKE_OCI_FIXTURE", FixturePath());
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const CString home = CString(u"Fake client,") + CStringFromUtf8(TW_FAKE_OCI_COMMON);
        ASSERT_TRUE(WriteSetting(kOracleHome, home.GetString()));
        ASSERT_NE(OpenConnectedWindow(DBMS_ORACLE, u"dbhost:1521:ORCL", u"", u"hr", u"hr"), nullptr)
            << Boxes() << Prepared();
        ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
    }
    void TearDown() override {
        theEditorIntelliList.Hide();
        CObjectListProgramTest::TearDown();
        EXPECT_EQ("", m_fake.Text("problems"));
    }

    std::string Prepared() const {
        return m_fake.Text("prepared");
    }
    // What the fixture did not know: the statements that failed with its
    // ORA-00900, as the messages show them.
    std::vector<std::string> Unanswered() {
        std::vector<std::string> lines;
        for (const std::string& line : Messages()) {
            if (line.find("No fixture entry") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    SFakeOciServer m_fake{TW_FAKE_OCI_COMMON};
    SScopedEnvironment m_environment;
};

// The connect's own statements and the object list's query are all known to
// the fixture; the list shows every kind of object of the schema, and the
// package opens to its routines, the overloaded one once per overload.
TEST_F(OracleCatalogProgram, ObjectListShowsThePackageAndItsRoutines) {
    EXPECT_THAT(Prepared(), HasSubstr("FROM SYS.ALL_ALL_TABLES t, SYS.ALL_OBJECTS o"));
    const struct {
        OBJECT_TYPE type;
        std::vector<std::string> names;
    } kFolders[] = {
        {OBJ_TABLE, {"CUSTOMERS", "ORDERS", "SALES"}},
        {OBJ_VIEW, {"ACTIVE_CUSTOMERS"}},
        {OBJ_PACKAGE, {"ORDER_API"}},
        {OBJ_PROCEDURE, {"RESET_ORDERS"}},
        {OBJ_SEQUENCE, {"ORDER_SEQ"}},
        {OBJ_SYNONYM, {"CUST"}},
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
    QTreeWidgetItem* package = Item(OBJ_PACKAGE, "ORDER_API");
    ASSERT_NE(package, nullptr);
    OpenItem(package);
    EXPECT_TRUE(package->isExpanded());
    EXPECT_THAT(ChildTexts(package), ::testing::ElementsAre("ADD_ORDER", "ADD_ORDER", "ORDER_TOTAL"))
        << Join(Unanswered());
    EXPECT_EQ(Join(Unanswered()), "");
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Script CREATE from the context menus: the partitioned table with its key,
// its range partitions and list subpartitions (the table's own storage left
// to them) and a column comment with an apostrophe; the package from its
// source lines as the server keeps them, the owner written in.
TEST_F(OracleCatalogProgram, CreateScriptsOfAPartitionedTableAndAPackage) {
    QTreeWidgetItem* sales = Item(OBJ_TABLE, "SALES");
    ASSERT_NE(sales, nullptr) << Join(ItemTexts(OBJ_TABLE));
    SetScriptText(CString());
    m_fake.Reset();
    ASSERT_TRUE(ChooseOnItem(sales, ID_SCRIPT_CREATE));
    EXPECT_EQ(ScriptText(), "DROP TABLE HR.SALES CASCADE CONSTRAINTS;\n"
                            "\n"
                            "CREATE TABLE HR.SALES\n"
                            "\t(\n"
                            "\t  ID     NUMBER (10) NOT NULL\n"
                            "\t, SOLD   DATE NOT NULL\n"
                            "\t, REGION VARCHAR2 (10)\n"
                            "\t, AMOUNT NUMBER (12,2) DEFAULT 0\n"
                            "\t, CONSTRAINT SALES_PK PRIMARY KEY (ID, SOLD)\n"
                            "\t)\n"
                            "PARTITION BY RANGE (SOLD) SUBPARTITION BY LIST (REGION)\n"
                            "\t(\n"
                            "\tPARTITION P2023 VALUES LESS THAN (DATE '2024-01-01') TABLESPACE USERS\n"
                            "\t\t(\n"
                            "\t\tSUBPARTITION P2023_EAST VALUES ('EAST') TABLESPACE USERS,\n"
                            "\t\tSUBPARTITION P2023_WEST VALUES ('WEST') TABLESPACE USERS\n"
                            "\t\t),\n"
                            "\tPARTITION P2024 VALUES LESS THAN (MAXVALUE) TABLESPACE USERS\n"
                            "\t\t(\n"
                            "\t\tSUBPARTITION P2024_ALL VALUES (DEFAULT) TABLESPACE USERS\n"
                            "\t\t)\n"
                            "\t)\n"
                            "\tENABLE ROW MOVEMENT;\n"
                            "\n"
                            "\n"
                            "COMMENT ON COLUMN HR.SALES.REGION IS 'The buyer''s region';\n"
                            "\n")
        << Prepared() << Join(Unanswered());
    // The partitioning came from the partition views, read for this table.
    EXPECT_THAT(Prepared(), HasSubstr("FROM SYS.ALL_PART_TABLES t, SYS.ALL_TAB_PARTITIONS p"));
    EXPECT_THAT(Prepared(), HasSubstr("WHERE t.OWNER = 'HR' AND t.TABLE_NAME = 'SALES'"));

    QTreeWidgetItem* package = Item(OBJ_PACKAGE, "ORDER_API");
    ASSERT_NE(package, nullptr) << Join(ItemTexts(OBJ_PACKAGE));
    SetScriptText(CString());
    m_fake.Reset();
    ASSERT_TRUE(ChooseOnItem(package, ID_SCRIPT_CREATE));
    EXPECT_EQ(ScriptText(), "CREATE OR REPLACE PACKAGE HR.order_api AS\n"
                            "  PROCEDURE add_order (p_customer NUMBER, p_total NUMBER);\n"
                            "  PROCEDURE add_order (p_customer NUMBER, p_items VARCHAR2);\n"
                            "  FUNCTION order_total (p_order NUMBER) RETURN NUMBER;\n"
                            "END order_api;\n"
                            "/\n"
                            "\n")
        << Prepared() << Join(Unanswered());
    EXPECT_EQ(Prepared(), "SELECT TEXT FROM SYS.ALL_SOURCE WHERE NAME='ORDER_API' AND OWNER='HR' AND "
                          "TYPE=upper('PACKAGE') ORDER BY LINE\n--\n");
    EXPECT_EQ(Join(Unanswered()), "");
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Truncate and Drop on a table's item send the statement without the ";"
// a script ends it with, which the server refuses (ORA-00911). The dropped
// table leaves the list.
TEST_F(OracleCatalogProgram, TruncateAndDropSendTheStatementWithoutItsSemicolon) {
    const struct {
        UINT command;
        const char* table;
        const char* sent;
    } kCases[] = {
        {ID_OBJECT_TRUNCATE, "CUSTOMERS", "TRUNCATE TABLE HR.CUSTOMERS\n--\n"},
        {ID_OBJECT_DROP, "ORDERS", "DROP TABLE HR.ORDERS CASCADE CONSTRAINTS\n--\n"},
    };
    m_box_answer = IDYES;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sent);
        QTreeWidgetItem* item = Item(OBJ_TABLE, c.table);
        ASSERT_NE(item, nullptr) << Join(ItemTexts(OBJ_TABLE));
        m_fake.Reset();
        m_boxes.clear();
        ASSERT_TRUE(ChooseOnItem(item, c.command));
        EXPECT_THAT(Prepared(), HasSubstr(c.sent));
        ASSERT_EQ(m_boxes.size(), 1u) << "only the question: " << Boxes();
    }
    EXPECT_EQ(Item(OBJ_TABLE, "ORDERS"), nullptr) << Join(ItemTexts(OBJ_TABLE));
    EXPECT_EQ(Join(Unanswered()), "");
}

// Completion after FROM lists the schema's tables, views and synonyms, not
// its package; after an alias and a dot the columns of the alias's table,
// described through the catalog, and Tab takes the one typing narrowed to.
TEST_F(OracleCatalogProgram, CompletionAfterFromAndAfterAnAliasAndADot) {
    FocusScript();
    SetScriptText(CString());
    Type("SELECT * FROM cu");
    ASSERT_TRUE(theEditorIntelliList.IsVisible()) << Join(Unanswered());
    for (const char16_t* name : {u"CUSTOMERS", u"ORDERS", u"SALES", u"ACTIVE_CUSTOMERS", u"CUST"}) {
        EXPECT_TRUE(ListHolds(name)) << U8(name) << "\n" << ListRows();
    }
    EXPECT_FALSE(ListHolds(u"RESET_ORDERS")) << "a procedure after FROM\n" << ListRows();
    EXPECT_FALSE(ListHolds(u"ORDER_SEQ")) << "a sequence after FROM\n" << ListRows();
    QTest::keyClick(Window(), Qt::Key_Escape);
    Pump();

    SetScriptText(CString(u"SELECT \nFROM hr.customers c"));
    Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
    m_fake.Reset();
    Type("c.");
    ASSERT_TRUE(theEditorIntelliList.IsVisible()) << Prepared() << Join(Unanswered());
    for (const char16_t* column : {u"ID", u"NAME", u"CITY", u"ACTIVE"}) {
        EXPECT_TRUE(ListHolds(column)) << U8(column) << "\n" << ListRows();
    }
    EXPECT_FALSE(ListHolds(u"CUSTOMER_ID")) << "a column of ORDERS";
    EXPECT_THAT(Prepared(), HasSubstr("FROM SYS.ALL_TAB_COLS c, SYS.ALL_TAB_IDENTITY_COLS i\n"
                                      "WHERE c.OWNER = 'HR' AND c.TABLE_NAME = 'CUSTOMERS'"));
    Type("ci");
    ASSERT_TRUE(theEditorIntelliList.IsVisible());
    QTest::keyClick(Window(), Qt::Key_Tab);
    Pump();
    EXPECT_EQ(U8(CString(Script().GetLineText(0), Script().GetLineLength(0))), "SELECT c.CITY");
    EXPECT_EQ(Join(Unanswered()), "");
}

} // namespace
