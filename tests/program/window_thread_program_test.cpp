// The window never waits inside a client library: what it shows of the
// session after a run (the database in the result tabs' status fields) is
// what the connection's worker asked the server and published. The program
// marks its window thread at start-up, and every client library entry point
// stops the test when that thread enters it, so these runs fail on any path
// that still asks the server from the window.

#include "tests/support/program_fixture.h"

#include <string>

#include "platform/core/text_convert.h"
#include "platform/core/window_thread.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/tab_bar_view.h"

namespace {

class WindowThreadMariaDb : public CProgramTest {
protected:
    std::string ShownDatabase() {
        return U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldDatabase));
    }
    std::string ShownStatus() {
        return U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldStatus));
    }
    // The first cell of the result shown, or a note saying why there is none.
    std::string FirstCell() {
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        if (data == nullptr || data->GetRowCount() < 1 || data->GetColumnCount() < 1) {
            return "(no rows)";
        }
        SCellFormat format;
        const char16_t* text = data->GetCellText(0, 0, format);
        return text != nullptr ? U8(text) : "(null)";
    }
};

// A statement the server refuses, one it runs, and USE in a script: the
// status field follows the session, a name of mixed case with non-ASCII
// letters and '$' as the server spells it. The refusal is where a client
// library once kept its connection's lock and froze the window that asked
// it for the database afterwards.
TEST_F(WindowThreadMariaDb, RefusedAndRunStatementsAndUseLeaveTheWindowToTheWorker) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_TRUE(IsOnWindowThread()) << "the program did not mark its window thread: nothing would be checked";
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::string odd_database = "tw_Nöwait$Db";
    ASSERT_TRUE(RunScript("DROP DATABASE IF EXISTS `" + odd_database + "`; CREATE DATABASE `" + odd_database +
                          "`; DROP TABLE IF EXISTS tw_nowait_iv; CREATE TABLE tw_nowait_iv (id INT, n INT);"));
    EXPECT_EQ(ShownDatabase(), mariadb.database);

    ASSERT_TRUE(RunScript("UPDATE tw_nowait_iv SET no_such_column = 5 WHERE id = 1;"));
    EXPECT_NE(ShownStatus().find("error"), std::string::npos) << ShownStatus();
    EXPECT_EQ(ShownDatabase(), mariadb.database);

    ASSERT_TRUE(RunScript("SELECT 41 + 1;"));
    EXPECT_EQ(FirstCell(), "42");
    EXPECT_EQ(ShownDatabase(), mariadb.database);

    ASSERT_TRUE(RunScript("USE " + mariadb.scratch_database + ";"));
    EXPECT_EQ(ShownDatabase(), mariadb.scratch_database);
    ASSERT_TRUE(RunScript("USE `" + odd_database + "`;\nSELECT DATABASE();"));
    EXPECT_EQ(FirstCell(), odd_database);
    EXPECT_EQ(ShownDatabase(), odd_database);
    EXPECT_EQ(U8(Query().GetConnection().GetCurrentDatabase()), odd_database);

    // A refusal after the switch leaves the name the session still has.
    ASSERT_TRUE(RunScript("SELECT * FROM tw_nowait_no_such_table;"));
    EXPECT_EQ(ShownDatabase(), odd_database);

    ASSERT_TRUE(
        RunScript("USE " + mariadb.database + "; DROP DATABASE `" + odd_database + "`; DROP TABLE tw_nowait_iv;"));
    EXPECT_EQ(ShownDatabase(), mariadb.database);
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
