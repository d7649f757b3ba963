// The query window's road from a script to its results (offscreen): the
// Execute command runs the active script view's text through the window's
// runner; results reach the result grid or the text pane, messages the
// messages view, failed lines get error marks, and the status tells how the
// run ended. A SQLite file, and the throw-away PostgreSQL for Cancel and
// Production mode.

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "editor/script_file.h"
#include "editor/text_buffer.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "framework/new_toolbar.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/scoped_settings_store.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/script_runner.h"
#include "windows/tab_bar_view.h"
#include "windows/tests/server_connect.h"

namespace {

std::string U8(const CString& text) {
    return Utf16ToUtf8(std::u16string_view(text.GetString()));
}
std::u16string U16(const std::string& text) {
    return Utf8ToUtf16(text);
}

struct SHost : IChildFrameHost {
    int GetAutoCloseMinutes() override {
        return 77;
    }
    std::vector<int> GetRowLimitChoices() override {
        return row_limits;
    }
    std::vector<int> row_limits;
};

class QueryRoadBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadBuiltInLanguageText();
    }
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        std::filesystem::create_directories(m_folder.Native("config"));
        m_store.emplace(m_folder.Native("config"));
        WriteDefaultSettings();
        WriteOptionInt(u"Results", u"MultiResults", 0);
    }
    void TearDown() override {
        m_frame.reset();
        m_handler.Stop(/*keep_command=*/false);
        m_store.reset();
    }

    CChildFrame& Open() {
        m_frame = std::make_unique<CChildFrame>(m_handler, &m_host, false);
        EXPECT_TRUE(m_frame->Create());
        m_frame->resize(1200, 800);
        m_frame->show();
        QApplication::processEvents();
        return *m_frame;
    }

    // A new script tab holding `text`; the lines from `select_from` to the
    // end are selected when it is 0 or more.
    CEditObjView& Script(const std::u16string& text, int select_from = -1) {
        CEditObjView* view = m_frame->NewScriptTab(CString(), -1);
        EXPECT_NE(view, nullptr);
        view->InsertText(CString(text.c_str()), INS_NO_UNDO);
        if (select_from >= 0) {
            const int last = view->GetTextBuffer()->GetLineCount() - 1;
            view->SetSelectionRange(STextPos{0, select_from},
                                    STextPos{view->GetTextBuffer()->GetLineLength(last), last}, false);
        }
        return *view;
    }

    // Runs the event loop while the window's run goes on; the bound only
    // guards a hung test.
    bool WaitWhileRunning(int seconds = 60) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_frame->IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !m_frame->IsQueryRunning();
    }

    // Executes `text` as the user would and waits for the end of the run.
    bool Run(const std::u16string& text, int select_from = -1) {
        Script(text, select_from);
        if (!m_frame->OnCommand(ID_EXECUTE)) {
            return false;
        }
        return WaitWhileRunning();
    }

    int ShownRows() {
        IGridData* data = m_frame->GetResults().GetGrid().GetDataSource();
        return data != nullptr ? data->GetRowCount() : -1;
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
    // Runs the event loop until the progress timer has ticked twice (the
    // Cancel button's animation shows it), so the statement is on the server.
    void WaitForTwoTicks() {
        KNewToolButton* button = m_frame->GetToolBar().FindButton(ID_CANCEL_QUERY);
        ASSERT_NE(button, nullptr);
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (button->GetImage() != 22 && m_frame->IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    bool ButtonEnabled(UINT id) {
        KNewToolButton* button = m_frame->GetToolBar().FindButton(id);
        return button != nullptr && button->isEnabled();
    }

    STempFolder m_folder{"tw_query_road_"};
    std::optional<SScopedSettingsStore> m_store;
    SScopedServices m_services; // outlives the handler
    KConnectionHandler m_handler;
    SHost m_host;
    std::unique_ptr<CChildFrame> m_frame;
};

class QueryRoadTest : public QueryRoadBase {
protected:
    void SetUp() override {
        QueryRoadBase::SetUp();
        m_database = m_folder.Path("road.db");
        ASSERT_TRUE(m_handler.Connect(DBMS_SQLITE, u"lite", m_database.c_str(), u"", u"", u"", true, false))
            << U8(m_handler.GetResultText());
    }
    std::u16string m_database;
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The middle of three statements fails: the first and third still run, the
// failing statement's editor line is marked (whole script and a selection
// from line 10), the messages view lists the error, and the status says the
// run had errors although its last statement succeeded.
TEST_F(QueryRoadTest, FailedMiddleStatementMarksItsLineAndTheStatus) {
    CChildFrame& frame = Open();
    ASSERT_TRUE(Run(u"CREATE TABLE log(v INTEGER);"));
    for (const int first_line : {0, 10}) {
        SCOPED_TRACE(first_line);
        std::u16string text;
        for (int line = 0; line < first_line; ++line) {
            text += u"-- not run\n";
        }
        text += u"INSERT INTO log VALUES (1);\nSELECT *\n  FROM missing_table;\nINSERT INTO log VALUES (3);";
        Script(text, first_line > 0 ? first_line : -1);
        ASSERT_TRUE(frame.OnCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitWhileRunning());
        CEditObjView* view = frame.GetActiveScriptView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetLineFlags(first_line) & LF_ERROR, 0u);
        EXPECT_NE(view->GetLineFlags(first_line + 1) & LF_ERROR, 0u) << "the failing statement's line";
        EXPECT_EQ(view->GetLineFlags(first_line + 3) & LF_ERROR, 0u);
        const std::vector<std::string> messages = Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages[0].find("missing_table"), std::string::npos) << messages[0];
        EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed with errors")) << U8(frame.GetStatusText());
        EXPECT_FALSE(ButtonEnabled(ID_CANCEL_QUERY));
        EXPECT_EQ(frame.GetIdleCountdown(), 77);
    }
    // Both INSERTs ran each time.
    ASSERT_TRUE(Run(u"SELECT v FROM log ORDER BY v;"));
    EXPECT_EQ(ShownRows(), 4);
    EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed: SELECT v FROM log"))
        << U8(frame.GetStatusText());
    EXPECT_TRUE(frame.GetMessageView().GetRowCount() == 0) << "a new run clears the messages";
}

// A literal that spans lines reaches the server with the script's own line
// breaks: LF from an LF file, CR LF from a CR LF one.
TEST_F(QueryRoadTest, MultiLineLiteralKeepsTheScriptsLineBreaks) {
    CChildFrame& frame = Open();
    ASSERT_TRUE(Run(u"CREATE TABLE lit(v TEXT, ending TEXT);"));
    for (const int ending : {kLineEndingLf, kLineEndingCrLf}) {
        const std::u16string name = ending == kLineEndingLf ? u"lf" : u"crlf";
        CEditObjView& view = Script(u"INSERT INTO lit VALUES ('a\nb',\n  '" + name + u"');");
        view.GetTextBuffer()->SetLineEnding(ending);
        ASSERT_TRUE(frame.OnCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitWhileRunning());
    }
    ASSERT_TRUE(Run(u"SELECT ending FROM lit WHERE v = 'a' || char(10) || 'b' AND ending = 'lf';"));
    EXPECT_EQ(ShownRows(), 1);
    ASSERT_TRUE(Run(u"SELECT ending FROM lit WHERE v = 'a' || char(13, 10) || 'b' AND ending = 'crlf';"));
    EXPECT_EQ(ShownRows(), 1);
}

// A SELECT's rows reach the result grid; a following error reaches the
// messages view; the information fields count the statements.
TEST_F(QueryRoadTest, RowsGoToTheGridAndMessagesToTheMessagesView) {
    CChildFrame& frame = Open();
    ASSERT_TRUE(Run(u"SELECT 1 AS a UNION ALL SELECT 2 UNION ALL SELECT 3;\nSELECT * FROM nowhere;"));
    VDataSet* shown = frame.GetResults().GetShownResultView();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetResultSetCount(), 1);
    EXPECT_EQ(shown->GetResultSet(0)->GetRowCount(), 3);
    EXPECT_EQ(ShownRows(), 3);
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("nowhere"), std::string::npos) << messages[0];
    EXPECT_EQ(U8(frame.GetResultTabs().GetInfoFieldText(kInfoFieldStatement)), "2");
    // The messages view's line points at the failing statement.
    EXPECT_NE(frame.GetActiveScriptView()->GetLineFlags(1) & LF_ERROR, 0u);
    // Clear Errors empties both.
    frame.OnCommand(ID_CLEAR_ERRORS);
    EXPECT_EQ(frame.GetMessageView().GetRowCount(), 0);
    EXPECT_EQ(frame.GetActiveScriptView()->GetLineFlags(1) & LF_ERROR, 0u);
}

// Text mode: the result as a table and each statement's counters line.
TEST_F(QueryRoadTest, TextModeWritesTheCountersLine) {
    WriteOptionInt(u"Results", u"ResultsInGrid", 0);
    CChildFrame& frame = Open();
    ASSERT_FALSE(frame.IsResultsInGrid());
    ASSERT_TRUE(Run(u"SELECT 'first' AS word UNION ALL SELECT 'second';"));
    const std::string text = U8(frame.GetTextResults().GetText());
    EXPECT_NE(text.find("word"), std::string::npos) << text;
    EXPECT_NE(text.find("second"), std::string::npos) << text;
    EXPECT_NE(text.find("Rows affected (2) Time ("), std::string::npos) << text;
    EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed")) << U8(frame.GetStatusText());
}

// The row-limit choices come from the application: with "RowsLimitOn" the
// first is the limit from the start and the one the toolbar button restores;
// a choice from the menu and the button change what the next run fetches.
TEST_F(QueryRoadTest, RowLimitsApplyToTheNextRun) {
    WriteOptionInt(u"Results", u"RowsLimitOn", 1);
    m_host.row_limits = {2, 5};
    CChildFrame& frame = Open();
    ASSERT_NE(m_handler.GetDialect(), nullptr);
    EXPECT_EQ(m_handler.GetDialect()->RowLimit, 2);
    EXPECT_EQ(frame.GetResults().GetSavedRowLimit(), 2);
    const std::u16string ten_rows =
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) SELECT i FROM n;";
    struct SCase {
        UINT command;
        int rows;
    };
    for (const SCase& step :
         {SCase{0, 2}, SCase{ID_ROW_LIMIT_FIRST + 1, 5}, SCase{ID_ROW_LIMIT, 10}, SCase{ID_ROW_LIMIT, 5}}) {
        SCOPED_TRACE(step.command);
        if (step.command != 0) {
            ASSERT_TRUE(frame.OnCommand(step.command));
        }
        ASSERT_TRUE(Run(ten_rows));
        EXPECT_EQ(ShownRows(), step.rows);
    }
}

// Nothing runs on an empty script; the Execute command then stays usable.
TEST_F(QueryRoadTest, EmptyScriptStartsNothing) {
    CChildFrame& frame = Open();
    Script(u"   \n");
    EXPECT_TRUE(frame.OnCommand(ID_EXECUTE));
    EXPECT_FALSE(frame.IsQueryRunning());
    SCommandState state;
    ASSERT_TRUE(frame.OnUpdateCommand(ID_EXECUTE, state));
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(frame.OnUpdateCommand(ID_CANCEL_QUERY, state));
    EXPECT_FALSE(state.enabled);
}

// Parse sets the dialect's parse-only mode for one run only.
TEST_F(QueryRoadTest, ParseOnlyLastsOneRun) {
    CChildFrame& frame = Open();
    Script(u"SELECT 1;");
    ASSERT_TRUE(frame.OnCommand(ID_PARSE));
    ASSERT_TRUE(WaitWhileRunning());
    ASSERT_NE(m_handler.GetDialect(), nullptr);
    EXPECT_EQ(m_handler.GetDialect()->ExecFlags & EXEC_PARSE_ONLY, 0u);
    Script(u"  ");
    ASSERT_TRUE(frame.OnCommand(ID_PARSE));
    EXPECT_EQ(m_handler.GetDialect()->ExecFlags & EXEC_PARSE_ONLY, 0u) << "nothing ran: no flag left behind";
}

class QueryRoadPg : public QueryRoadBase {
protected:
    bool ConnectPg(const SServerEnv& pg, bool production) {
        return ConnectToTestServer(m_handler, DBMS_POSTGRESQL, pg, production);
    }
};

// Cancel during a long statement gives control back well within the
// statement's own time, ends the run with errors, runs nothing after it,
// and leaves the window ready for the next run.
TEST_F(QueryRoadPg, CancelEndsTheRunAndTheWindowRunsAgain) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(ConnectPg(pg, false)) << U8(m_handler.GetResultText());
    CChildFrame& frame = Open();
    Script(u"SELECT pg_sleep(30);\nSELECT 2 AS after_cancel;");
    ASSERT_TRUE(frame.OnCommand(ID_EXECUTE));
    ASSERT_TRUE(frame.IsQueryRunning());
    EXPECT_TRUE(ButtonEnabled(ID_CANCEL_QUERY));
    SCommandState state;
    ASSERT_TRUE(frame.OnUpdateCommand(ID_EXECUTE, state));
    EXPECT_FALSE(state.enabled) << "no second run while one runs";
    WaitForTwoTicks();
    ASSERT_TRUE(frame.IsQueryRunning());
    ASSERT_TRUE(frame.OnCommand(ID_CANCEL_QUERY));
    ASSERT_TRUE(WaitWhileRunning(20)) << "Cancel did not give control back";
    EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed with errors")) << U8(frame.GetStatusText());
    EXPECT_FALSE(ButtonEnabled(ID_CANCEL_QUERY));
    VDataSet* shown = frame.GetResults().GetShownResultView();
    for (int index = 0; shown != nullptr && index < shown->GetResultSetCount(); ++index) {
        EXPECT_EQ(shown->GetResultSet(index)->FindColumn(u"after_cancel"), -1) << "nothing after it ran";
    }
    ASSERT_TRUE(Run(u"SELECT 7 AS again UNION ALL SELECT 8;"));
    EXPECT_EQ(ShownRows(), 2);
    EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed:")) << U8(frame.GetStatusText());
}

// Closing the window while a statement runs cancels it: the connection is
// soon idle again and no report reaches the window that went away.
TEST_F(QueryRoadPg, ClosingTheWindowCancelsItsRun) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(ConnectPg(pg, false)) << U8(m_handler.GetResultText());
    CChildFrame& frame = Open();
    Script(u"SELECT pg_sleep(30);\nSELECT 2;");
    ASSERT_TRUE(frame.OnCommand(ID_EXECUTE));
    WaitForTwoTicks();
    ASSERT_TRUE(frame.IsQueryRunning());
    m_frame.reset();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m_handler.IsIdle() && std::chrono::steady_clock::now() < guard) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(m_handler.IsIdle()) << "the statement was not cancelled";
}

// Production mode refuses a DELETE whose first keyword hides behind a
// comment, at its line, while the SELECTs around it run.
TEST_F(QueryRoadPg, ProductionModeRefusesAHiddenDelete) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    WriteOptionInt(u"Servers", u"ProdOptions", 0x8);
    ASSERT_TRUE(ConnectPg(pg, /*production=*/true)) << U8(m_handler.GetResultText());
    CChildFrame& frame = Open();
    ASSERT_TRUE(Run(u"SELECT 1 AS a;\n/* tidy up */ DELETE FROM road_nothing;\nSELECT 2 AS b;"));
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], U8(CString(kProductionRefusalText)));
    EXPECT_NE(frame.GetActiveScriptView()->GetLineFlags(1) & LF_ERROR, 0u);
    VDataSet* shown = frame.GetResults().GetShownResultView();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetResultSetCount(), 2) << "both SELECTs ran";
    EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed with errors")) << U8(frame.GetStatusText());
}

} // namespace
