// The Informix dialect in the running program, against the scripted fake
// server (tests/program/data/informix_12.fixture: a version 12 server, whose
// catalog queries are the template's level-1 blocks): the version read at
// connect, the object list, and a table's CREATE script from the list's
// context menu; the fake's call log shows what reached the server.

#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <QTreeWidget>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "resources/resource_ids.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/utf_text.h"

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

    std::vector<std::string> Executed() {
        return m_odbc.LogLines("exec ");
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
        {OBJ_TABLE, {"mary.customers", "mary.order lines"}},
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

} // namespace informix_program_test
