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
#include "windows/tests/server_connect.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

class QueryRoadMariaDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadBuiltInLanguageText();
    }
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        ASSERT_FALSE(m_folder.Root().empty());
        m_store.emplace(m_folder.Root());
        WriteDefaultSettings();
        WriteOptionInt(u"Results", u"MultiResults", 0);
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_MYSQL, m_env)) << U8(m_handler.GetResultText());
        m_frame = std::make_unique<CChildFrame>(m_handler, nullptr, false);
        ASSERT_TRUE(m_frame->Create());
        m_frame->resize(1200, 800);
        m_frame->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        m_frame.reset();
        m_handler.Stop(/*keep_command=*/false);
        m_store.reset();
    }

    // Puts `text` into a new script tab, executes it as the user would and
    // runs the event loop until the run ends; the bound only guards a hung
    // test.
    bool Run(const std::u16string& text) {
        CEditObjView* view = m_frame->NewScriptTab(CString(), -1);
        if (view == nullptr) {
            return false;
        }
        view->InsertText(CString(text.c_str()), INS_NO_UNDO);
        if (!m_frame->OnCommand(ID_EXECUTE)) {
            return false;
        }
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_frame->IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !m_frame->IsQueryRunning();
    }
    std::string Status() {
        return U8(m_frame->GetStatusText());
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        SCellFormat format;
        CDBMessageView& messages = m_frame->GetMessageView();
        for (int row = 0; row < messages.GetRowCount(); ++row) {
            texts.push_back(U8(CString(messages.GetCellText(row, kMessageColumnText, format))));
        }
        return texts;
    }

    SServerEnv m_env;
    STempFolder m_folder{"tw_query_road_mariadb_"};
    std::optional<SSettingsSandbox> m_store;
    SScopedServices m_services; // outlives the handler
    KConnectionHandler m_handler;
    std::unique_ptr<CChildFrame> m_frame;
};

// The middle of three statements fails: the first and third run, the failing
// statement's first line is marked, and the run ends with errors although
// its last statement succeeded.
TEST_F(QueryRoadMariaDb, FailedMiddleStatementMarksItsLine) {
    ASSERT_TRUE(Run(u"DROP TABLE IF EXISTS road_mdb_log;\nCREATE TABLE road_mdb_log(v INT);"));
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
    ASSERT_EQ(rows->GetRowCount(), 2) << "the first and the third statement ran";
    EXPECT_EQ(U8(rows->GetValueText(0, 0)), "1");
    EXPECT_EQ(U8(rows->GetValueText(1, 0)), "3");
    Run(u"DROP TABLE road_mdb_log;");
}

// One statement, two result sets: both reach the result view, in order.
TEST_F(QueryRoadMariaDb, ProcedureWithTwoSelectsShowsBothResults) {
    ASSERT_TRUE(Run(u"DROP PROCEDURE IF EXISTS road_mdb_two;\n"
                    u"CREATE PROCEDURE road_mdb_two()\nBEGIN\n"
                    u"  SELECT 1 AS first_col UNION ALL SELECT 2;\n"
                    u"  SELECT 'x' AS second_col, 3 AS third_col;\nEND;"));
    ASSERT_FALSE(StartsWith(Status(), " Query completed with errors")) << Status();

    ASSERT_TRUE(Run(u"CALL road_mdb_two();"));
    EXPECT_FALSE(StartsWith(Status(), " Query completed with errors")) << Status();
    VDataSet* shown = m_frame->GetResults().GetShownResultView();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetResultSetCount(), 2);
    SDBDataSet* first = shown->GetResultSet(0);
    SDBDataSet* second = shown->GetResultSet(1);
    EXPECT_EQ(first->FindColumn(u"first_col"), 0);
    EXPECT_EQ(first->GetRowCount(), 2);
    EXPECT_EQ(second->FindColumn(u"second_col"), 0);
    EXPECT_EQ(second->FindColumn(u"third_col"), 1);
    ASSERT_EQ(second->GetRowCount(), 1);
    EXPECT_EQ(U8(second->GetValueText(0, 0)), "x");
    Run(u"DROP PROCEDURE road_mdb_two;");
}

} // namespace
