// The query window's road on the throw-away MariaDB (offscreen): a script
// whose middle statement fails still runs the statements around it, and a
// CALL of a procedure with two SELECTs shows both of its results.

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/server_env.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/result_view.h"
#include "windows/tests/query_window_fixture.h"
#include "windows/tests/server_connect.h"

namespace {

// Runs scripts through a query window connected to a MariaDB server and checks what the window
// shows afterwards. SetUp connects the handler first and then opens the window, so each test
// starts with a live session. A test passes a script to Run and then reads the outcome from the
// frame: the status text, the error flags on editor lines, the messages and the shown result view.
// The tables and procedures live on the server and outlast the window, so each test drops its
// leftovers before creating them and again at its end.
class QueryRoadMariaDb : public CQueryWindowTest {
protected:
    QueryRoadMariaDb()
        : CQueryWindowTest(
              {.folder_prefix = "tw_query_road_mariadb_", .language_text = true, .result_view_per_tab = true}) {
    }
    // The order matters: the server settings in m_env must be filled before they are used to
    // connect, and the window is opened only once the connection has succeeded.
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        ASSERT_NO_FATAL_FAILURE(CQueryWindowTest::SetUp());
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_MYSQL, m_env)) << U8(m_handler.GetResultText());
        Open();
    }

    std::string Status() {
        return U8(m_frame->GetStatusText());
    }
    SServerEnv m_env;
};

// The middle of three statements fails: the first and third run, the failing
// statement's first line is marked, and the run ends with errors although
// its last statement succeeded.
TEST_F(QueryRoadMariaDb, FailedMiddleStatementMarksItsLine) {
    ASSERT_TRUE(Run(u"DROP TABLE IF EXISTS road_mdb_log;\nCREATE TABLE road_mdb_log(v INT);"));
    // The text for a failed run begins with these same words, so this check alone would also pass
    // after errors; the next one rules that out.
    ASSERT_TRUE(StartsWith(Status(), " Query completed")) << Status();
    ASSERT_FALSE(StartsWith(Status(), " Query completed with errors")) << Status();

    ASSERT_TRUE(Run(u"INSERT INTO road_mdb_log VALUES (1);\nSELECT *\n  FROM road_mdb_missing;\n"
                    u"INSERT INTO road_mdb_log VALUES (3);"));
    CEditObjView* view = m_frame->GetActiveScriptView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetLineFlags(0) & LF_ERROR, 0u);
    EXPECT_NE(view->GetLineFlags(1) & LF_ERROR, 0u) << "the failing statement's line";
    EXPECT_EQ(view->GetLineFlags(3) & LF_ERROR, 0u);
    const std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("road_mdb_missing"), std::string::npos) << messages[0];
    EXPECT_TRUE(StartsWith(Status(), " Query completed with errors")) << Status();

    ASSERT_TRUE(Run(u"SELECT v FROM road_mdb_log ORDER BY v;"));
    VDataSet* shown = m_frame->GetResults().GetShownResultView();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetResultSetCount(), 1);
    SDBDataSet* rows = shown->GetResultSet(0);
    // This must stop the test on a mismatch, because the checks below read rows 0 and 1. ORDER BY
    // fixes their order as 1, then 3.
    ASSERT_EQ(rows->GetRowCount(), 2) << "the first and the third statement ran";
    EXPECT_EQ(U8(rows->GetValueText(0, 0)), "1");
    EXPECT_EQ(U8(rows->GetValueText(1, 0)), "3");
    // A failed ASSERT above returns before this cleanup, which is why the setup script uses DROP
    // TABLE IF EXISTS.
    Run(u"DROP TABLE road_mdb_log;");
}

// One statement, two result sets: both reach the result view, in order.
TEST_F(QueryRoadMariaDb, ProcedureWithTwoSelectsShowsBothResults) {
    // The body has semicolons of its own, so the whole CREATE PROCEDURE up to END must reach the
    // server as one statement; cut at the first inner semicolon it would be a syntax error, which
    // the status check below would catch.
    ASSERT_TRUE(Run(u"DROP PROCEDURE IF EXISTS road_mdb_two;\n"
                    u"CREATE PROCEDURE road_mdb_two()\nBEGIN\n"
                    u"  SELECT 1 AS first_col UNION ALL SELECT 2;\n"
                    u"  SELECT 'x' AS second_col, 3 AS third_col;\nEND;"));
    ASSERT_FALSE(StartsWith(Status(), " Query completed with errors")) << Status();

    ASSERT_TRUE(Run(u"CALL road_mdb_two();"));
    EXPECT_FALSE(StartsWith(Status(), " Query completed with errors")) << Status();
    VDataSet* shown = m_frame->GetResults().GetShownResultView();
    ASSERT_NE(shown, nullptr);
    // The count is exact: the closing status that a CALL sends after its last SELECT must not show
    // up as a third result.
    ASSERT_EQ(shown->GetResultSetCount(), 2);
    SDBDataSet* first = shown->GetResultSet(0);
    SDBDataSet* second = shown->GetResultSet(1);
    // Column positions count from 0, and the different column names prove which SELECT each result
    // came from.
    EXPECT_EQ(first->FindColumn(u"first_col"), 0);
    EXPECT_EQ(first->GetRowCount(), 2);
    EXPECT_EQ(second->FindColumn(u"second_col"), 0);
    EXPECT_EQ(second->FindColumn(u"third_col"), 1);
    ASSERT_EQ(second->GetRowCount(), 1);
    EXPECT_EQ(U8(second->GetValueText(0, 0)), "x");
    Run(u"DROP PROCEDURE road_mdb_two;");
}

} // namespace
