// Edit Function and Script Create on PostgreSQL objects that carry more than
// their definition, through the running program: the script the window puts
// in a tab, run as it stands with F5, leaves the catalog as it was (the
// server's own dump of the schema and the rights read back are the same
// before and after), and an item of the object list still names its object
// after a run that made the object again.

#include <QTreeWidget>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/program/object_list_drive.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/object_list_view.h"

namespace edit_object_scripts_test {

class EditObjectScriptsPg : public CObjectListProgramTest {
protected:
    void SetUp() override {
        CObjectListProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_schema = "tw_edit_" + std::to_string(getpid());
        m_reader = m_schema + "_reader";
    }

    void TearDown() override {
        if (!m_pg.client.empty()) {
            Client("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE;\nDROP ROLE IF EXISTS " + m_reader + ";");
        }
        CObjectListProgramTest::TearDown();
    }

    // The server's folder of programs: psql's, where pg_dump lies too.
    std::string ToolFolder() const {
        const auto slash = m_pg.client.rfind('/');
        return slash == std::string::npos ? std::string() : m_pg.client.substr(0, slash + 1);
    }
    std::string Login(const std::string& tool) const {
        return "PGPASSWORD='" + m_pg.password + "' '" + ToolFolder() + tool + "' -h " + m_pg.host + " -p " +
               std::to_string(m_pg.port) + " -U " + m_pg.user + " ";
    }
    // Runs SQL through psql beside the program; its unaligned output.
    std::string Client(const std::string& sql) {
        const std::string script = m_folder.Native("client.sql");
        const std::string out = m_folder.Native("client.out");
        std::ofstream(script) << sql << "\n";
        const std::string command = Login("psql") + "-X -q -At -v ON_ERROR_STOP=1 -d " + m_pg.database + " -f '" +
                                    script + "' > '" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        EXPECT_EQ(status, 0) << sql << "\n" << text.str();
        return text.str();
    }
    // The schema as pg_dump writes it, its comment lines left out, and the
    // rights, settings and options of its routines and relations.
    std::string Catalog() {
        const std::string out = m_folder.Native("dump.out");
        const std::string command = Login("pg_dump") + "-s -n " + m_schema + " " + m_pg.database + " > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out);
        std::string dump;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.rfind("--", 0) != 0 && line.rfind("\\restrict", 0) != 0 &&
                line.rfind("\\unrestrict", 0) != 0) {
                dump += line + "\n";
            }
        }
        return dump + Client("SELECT p.proname, p.proacl, p.proconfig, p.prosecdef FROM pg_proc p\n"
                             "WHERE p.pronamespace = '" +
                             m_schema +
                             "'::regnamespace ORDER BY 1;\n"
                             "SELECT c.relname, c.relacl, c.reloptions FROM pg_class c\n"
                             "WHERE c.relnamespace = '" +
                             m_schema + "'::regnamespace ORDER BY 1;");
    }

    // The item of the object named `name` in the folder of `type`.
    QTreeWidgetItem* Named(OBJECT_TYPE type, const std::string& name) {
        CTreeServerCtrl& tree = Folder(type);
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            const SDbObject* object = CObjectListView::ItemObject(tree.topLevelItem(top));
            if (object != nullptr && U8(CString(object->name)) == name) {
                return tree.topLevelItem(top);
            }
        }
        return nullptr;
    }
    // A click on the item and `command` from its menu; the script it made,
    // or "" when the command was not there.
    std::string ScriptFrom(OBJECT_TYPE type, const std::string& name, UINT command) {
        QTreeWidgetItem* item = Named(type, name);
        if (item == nullptr) {
            ADD_FAILURE() << name << " is not listed";
            return std::string();
        }
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, ItemPoint(item));
        Pump();
        if (!ChooseOnItem(item, command)) {
            ADD_FAILURE() << "no such command on " << name;
            return std::string();
        }
        return ScriptText();
    }
    // The active tab's script run with F5 as it stands.
    bool RunAsItStands() {
        FocusScript();
        PressKey(Qt::Key_F5);
        return WaitForRunEnd();
    }
    std::string AllMessages() {
        std::string out;
        for (const std::string& line : Messages()) {
            out += line + " | ";
        }
        return out;
    }

    SServerEnv m_pg;
    std::string m_schema;
    std::string m_reader;
};

TEST_F(EditObjectScriptsPg, AnUnchangedEditRunLeavesTheRoutineAndTheViewAsTheyWere) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    Client("DROP ROLE IF EXISTS " + m_reader + ";\nCREATE ROLE " + m_reader + ";\nCREATE SCHEMA " + m_schema +
           ";\nSET search_path = " + m_schema +
           ";\n"
           "CREATE TABLE notes (id int PRIMARY KEY, body text);\n"
           "CREATE FUNCTION secret() RETURNS text LANGUAGE sql SECURITY DEFINER SET search_path = " +
           m_schema +
           "\n  AS $$ SELECT 'x' $$;\n"
           "REVOKE EXECUTE ON FUNCTION secret() FROM PUBLIC;\n"
           "GRANT EXECUTE ON FUNCTION secret() TO " +
           m_reader +
           ";\n"
           "COMMENT ON FUNCTION secret() IS 'Only for the reader';\n"
           "CREATE VIEW open_notes WITH (security_barrier = true) AS SELECT id, body FROM notes WHERE body <> ''\n"
           "  WITH LOCAL CHECK OPTION;\n"
           "GRANT SELECT ON open_notes TO " +
           m_reader + ";");
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, m_pg), nullptr);
    // The window goes to the schema, and its object list with it.
    ASSERT_TRUE(RunScript("SET search_path = " + m_schema));
    const std::string before = Catalog();
    ASSERT_NE(before.find("SECURITY DEFINER"), std::string::npos) << before;

    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        const char* object;
        UINT command;
    };
    const SCase kCases[] = {
        {"edit_function", OBJ_FUNCTION, "secret", ID_EDIT_PROCEDURE},
        {"script_create_function", OBJ_FUNCTION, "secret", ID_SCRIPT_CREATE},
        {"script_create_view", OBJ_VIEW, "open_notes", ID_SCRIPT_CREATE},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString());
        const std::string script = ScriptFrom(c.type, c.object, c.command);
        ASSERT_NE(script.find("CREATE OR REPLACE"), std::string::npos) << script << AllMessages();
        EXPECT_EQ(script.find("DROP "), std::string::npos) << script;
        ASSERT_TRUE(RunAsItStands());
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.back());
        EXPECT_EQ(Catalog(), before) << script << AllMessages();
    }
}

TEST_F(EditObjectScriptsPg, AnItemFollowsARunThatMadeItsRoutineAgainAndARefusalNamesTheRoutine) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string make = "CREATE FUNCTION " + m_schema + ".secret() RETURNS text LANGUAGE sql AS $$ SELECT 'x' $$";
    Client("CREATE SCHEMA " + m_schema + ";\n" + make + ";");
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, m_pg), nullptr);
    ASSERT_TRUE(RunScript("SET search_path = " + m_schema));
    ASSERT_NE(Named(OBJ_FUNCTION, "secret"), nullptr);

    // Made again in the window: the item names the new routine.
    ASSERT_TRUE(RunScript("DROP FUNCTION " + m_schema + ".secret();\n" + make + ";"));
    SetScriptText(CString());
    const std::string again = ScriptFrom(OBJ_FUNCTION, "secret", ID_EDIT_PROCEDURE);
    EXPECT_NE(again.find("CREATE OR REPLACE FUNCTION"), std::string::npos) << again << AllMessages();

    // Made again behind the window's back: the refusal names the routine
    // and says why.
    Client("DROP FUNCTION " + m_schema + ".secret();\n" + make + ";");
    SetScriptText(CString());
    m_boxes.clear();
    ScriptFrom(OBJ_FUNCTION, "secret", ID_SCRIPT_CREATE);
    ASSERT_EQ(m_boxes.size(), 1u) << AllMessages();
    const std::string refusal = U8(m_boxes.front());
    EXPECT_NE(refusal.find(m_schema + ".secret"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("no longer there"), std::string::npos) << refusal;
    EXPECT_EQ(ScriptText(), "");
}

} // namespace edit_object_scripts_test
