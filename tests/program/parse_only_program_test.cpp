// Query > Parse (Ctrl+F5) checks a statement without running it, which only a
// server with a parse-only mode can do. On PostgreSQL, MariaDB and SQLite the
// command is disabled from the menu and the key, and a data-changing
// statement under it reaches no server: the row read back is unchanged.

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <string>

#include "dbaccess/dbms_info.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

class ParseOnlyServers : public CProgramTest {
protected:
    // The Parse entry of the menu bar's menus; null when none shows it.
    QAction* ParseMenuEntry() {
        auto* bar = qobject_cast<QMenuBar*>(Frame().menuWidget());
        if (bar == nullptr) {
            return nullptr;
        }
        for (QAction* top : bar->actions()) {
            if (top->menu() == nullptr) {
                continue;
            }
            for (QAction* action : top->menu()->actions()) {
                if (action->property("tw_command_id").toUInt() == ID_PARSE) {
                    return action;
                }
            }
        }
        return nullptr;
    }

    std::string FirstCell(const char* script) {
        if (!RunScript(std::string(script))) {
            return "(no run)";
        }
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        if (data == nullptr || data->GetRowCount() < 1) {
            return "(no rows)";
        }
        SCellFormat format;
        const char16_t* text = data->GetCellText(0, 0, format);
        return text != nullptr ? Utf16ToUtf8(text) : "(null)";
    }

    // An UPDATE under Parse, from the key and from the menu, leaves the row
    // as it was.
    void ExpectParseRunsNothing() {
        ASSERT_TRUE(RunScript(std::string("CREATE TEMPORARY TABLE parse_probe (id INT, v VARCHAR(20));\n"
                                          "INSERT INTO parse_probe VALUES (1, 'orig');\n")));
        ASSERT_EQ(FirstCell("SELECT v FROM parse_probe WHERE id = 1"), "orig") << ::testing::PrintToString(Messages());

        SetScriptText(CString(u"UPDATE parse_probe SET v = 'parse2' WHERE id = 1"));
        FocusScript();
        PressKey(Qt::Key_F5, Qt::ControlModifier);
        EXPECT_FALSE(Query().IsQueryRunning()) << "Ctrl+F5 started a run";
        ASSERT_TRUE(WaitForRunEnd());

        Frame().GetCommandRegistry().UpdateActions();
        QAction* entry = ParseMenuEntry();
        ASSERT_NE(entry, nullptr) << "the menus show Parse";
        EXPECT_FALSE(entry->isEnabled());
        entry->trigger();
        Pump();
        EXPECT_FALSE(RunCommand(ID_PARSE));
        ASSERT_TRUE(WaitForRunEnd());

        EXPECT_EQ(FirstCell("SELECT v FROM parse_probe WHERE id = 1"), "orig") << ::testing::PrintToString(Messages());
    }
};

TEST_F(ParseOnlyServers, ParseIsDisabledAndSendsNothingWhereTheServerCannotParse) {
    {
        SCOPED_TRACE("SQLite");
        ASSERT_EQ(Query().GetConnection().GetDbmsType(), DBMS_SQLITE);
        ExpectParseRunsNothing();
    }
    const struct {
        const char* name;
        DBMS_TYPE type;
        bool pg;
    } kServers[] = {{"PostgreSQL", DBMS_POSTGRESQL, true}, {"MariaDB", DBMS_MYSQL, false}};
    for (const auto& server : kServers) {
        SCOPED_TRACE(server.name);
        SServerEnv env;
        if (server.pg) {
            TW_PG_SERVER_OR_SKIP(env);
        } else {
            TW_MARIADB_SERVER_OR_SKIP(env);
        }
        ASSERT_NE(OpenServerWindow(server.type, env), nullptr);
        ExpectParseRunsNothing();
    }
}

} // namespace
