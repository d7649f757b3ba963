// The query window's road from a script to its results (offscreen): the
// Execute command runs the active script view's text through the window's
// runner; results reach the result grid or the text pane, messages the
// messages view, failed lines get error marks, and the status tells how the
// run ended. A SQLite file, and the throw-away PostgreSQL for Cancel and
// Production mode.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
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
#include "framework/combo_column_box.h"
#include "framework/new_toolbar.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/server_env.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/script_runner.h"
#include "windows/tab_bar_view.h"
#include "windows/tests/query_window_fixture.h"
#include "windows/tests/server_connect.h"

namespace {

class QueryRoadBase : public CQueryWindowTest {
protected:
    QueryRoadBase()
        : CQueryWindowTest({.folder_prefix = "tw_query_road_", .language_text = true, .result_view_per_tab = true}) {
        m_host.auto_close_minutes = 77;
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

    // How a test ends its window's session from a session of its own.
    struct SSessionEnd {
        const char* own_session_query; // one row, one column: the session's id
        const char* long_statement;    // runs long enough to be ended while it runs
        const char* end_session;       // printf format taking the id
    };
    // Another session ends the window's session while a 300-statement script
    // runs (as a server restart would): the statement that meets the loss
    // fails, the run stops there with one message naming the connection
    // instead of one error per remaining statement, the window shows itself
    // disconnected, Connect brings it back and the next run succeeds.
    void CheckLostConnectionStopsTheScriptOnce(DBMS_TYPE dbms_type, const SServerEnv& env, const SSessionEnd& end) {
        CChildFrame& frame = Open();
        ASSERT_TRUE(Run(U16(end.own_session_query)));
        VDataSet* shown = frame.GetResults().GetShownResultView();
        ASSERT_TRUE(shown != nullptr && shown->GetResultSetCount() == 1);
        const std::string session = U8(shown->GetResultSet(0)->GetValueText(0, 0));
        ASSERT_FALSE(session.empty());

        constexpr int kStatements = 300;
        constexpr int kLongStatement = 100;
        std::u16string script;
        for (int statement = 1; statement <= kStatements; ++statement) {
            script += statement == kLongStatement ? U16(end.long_statement) + u"\n"
                                                  : u"SELECT " + U16(std::to_string(statement)) + u";\n";
        }
        m_host.queries = 0;
        Script(script);
        ASSERT_TRUE(frame.OnCommand(ID_EXECUTE));
        // The status names the running statement.
        const std::string long_running = U8(CString(LangText(u"Running"))) + " " + end.long_statement;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (U8(frame.GetStatusText()).find(long_running.substr(0, long_running.size() - 1)) == std::string::npos &&
               frame.IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(frame.IsQueryRunning());
        KConnectionHandler other;
        ASSERT_TRUE(ConnectToTestServer(other, dbms_type, env)) << U8(other.GetResultText());
        char end_session[200];
        std::snprintf(end_session, sizeof end_session, end.end_session, session.c_str());
        other.SetSynchronous();
        try {
            other.Execute(U16(end_session).c_str(), kFetchModeDefault);
        } catch (const CAsyncDBException&) {
            FAIL() << end_session << "\n" << U8(other.GetResultText());
        }
        other.Stop(/*keep_command=*/false);
        ASSERT_TRUE(WaitWhileRunning(30));

        EXPECT_EQ(m_host.queries, kLongStatement) << "nothing after the statement that met the loss";
        const std::vector<std::string> messages = Messages();
        for (const std::string& message : messages) {
            std::cout << "[ message ] " << message << "\n";
        }
        const std::string lost = U8(ConnectionLostText(m_handler));
        EXPECT_NE(lost.find(U8(m_handler.GetServer())), std::string::npos);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), lost), 1);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), lost);
        EXPECT_LE(messages.size(), 3u) << "the failed statement's own diagnostics, then the one message";
        EXPECT_NE(frame.GetActiveScriptView()->GetLineFlags(kLongStatement - 1) & LF_ERROR, 0u);
        EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed with errors")) << U8(frame.GetStatusText());

        EXPECT_TRUE(m_handler.IsDisconnected());
        EXPECT_TRUE(Shown(frame.GetToolBar(), ID_CONNECT));
        EXPECT_FALSE(Shown(frame.GetToolBar(), ID_DISCONNECT));
        EXPECT_FALSE(frame.GetDatabaseCombo()->isEnabled());
        SCommandState state;
        ASSERT_TRUE(frame.OnUpdateCommand(ID_CONNECT, state));
        EXPECT_EQ(U8(state.text), "&Connect");
        ASSERT_TRUE(frame.OnUpdateCommand(ID_EXECUTE, state));
        EXPECT_FALSE(state.enabled);

        ASSERT_TRUE(frame.OnCommand(ID_CONNECT));
        EXPECT_FALSE(m_handler.IsDisconnected());
        EXPECT_TRUE(Shown(frame.GetToolBar(), ID_DISCONNECT));
        ASSERT_TRUE(Run(u"SELECT 7 AS again UNION ALL SELECT 8;"));
        EXPECT_EQ(ShownRows(), 2);
        EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed:")) << U8(frame.GetStatusText());
    }
};

class QueryRoadTest : public QueryRoadBase {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QueryRoadBase::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectToSqliteFile("road.db"));
    }
};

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
    WriteSetting(kResultsInGrid, 0);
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
    WriteSetting(kResultsRowsLimitOn, 1);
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

// "RowsLimitOn" is followed when the options change, not only when the window
// is made; a limit the user chose stays through changes of other options.
TEST_F(QueryRoadTest, RowsLimitOnFollowsTheOptions) {
    m_host.row_limits = {2, 5};
    CChildFrame& frame = Open();
    ASSERT_NE(m_handler.GetDialect(), nullptr);
    const auto limit = [this] { return static_cast<int>(m_handler.GetDialect()->RowLimit); };
    EXPECT_EQ(limit(), 0);
    struct SStep {
        const char* name;
        int rows_limit_on; // -1: the option is left as it is
        UINT command;      // chosen before the options change; 0 none
        int limit;
    };
    const SStep kSteps[] = {
        {"turned_on", 1, 0, 2},
        {"user_choice_survives_other_changes", -1, ID_ROW_LIMIT_FIRST + 1, 5},
        {"turned_off", 0, 0, 0},
        {"colour_change_changes_nothing", -1, ID_ROW_LIMIT_FIRST + 1, 5},
    };
    for (const SStep& step : kSteps) {
        SCOPED_TRACE(step.name);
        if (step.command != 0) {
            ASSERT_TRUE(frame.OnCommand(step.command));
        }
        if (step.rows_limit_on >= 0) {
            WriteSetting(kResultsRowsLimitOn, step.rows_limit_on);
        }
        SendMessage(frame.GetHwnd(), WM_SETTINGS_CHANGED, 0, 0);
        EXPECT_EQ(limit(), step.limit);
    }
}

// The row-limit button's drop-down lists the application's choices, the one
// in force checked; the choice applies to the next run.
TEST_F(QueryRoadTest, RowLimitDropDownListsTheChoices) {
    WriteSetting(kResultsRowsLimitOn, 1);
    m_host.row_limits = {2, 5, 50};
    CChildFrame& frame = Open();
    KNewToolButton* button = frame.GetToolBar().FindButton(ID_ROW_LIMIT);
    ASSERT_NE(button, nullptr);
    QStringList items;
    QStringList checked;
    QTimer::singleShot(0, [&items, &checked] {
        QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        for (QAction* action : popup->actions()) {
            items << action->text();
            if (action->isChecked()) {
                checked << action->text();
            }
        }
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    // The arrow is the right end of the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 5, button->height() / 2));
    EXPECT_EQ(items, (QStringList{QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("50")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("2")});
    EXPECT_EQ(m_handler.GetDialect()->RowLimit, 5);
    ASSERT_TRUE(Run(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) SELECT i FROM n;"));
    EXPECT_EQ(ShownRows(), 5);
}

// The window comes back after each way of losing its connection: the
// Disconnect command, the idle auto-close, and a session restored without
// connecting. Connect starts it again and the window runs its script.
TEST_F(QueryRoadTest, ConnectBringsTheWindowBack) {
    enum class ELoss { kDisconnect, kIdleClose, kNeverConnected };
    struct SCase {
        const char* name;
        ELoss loss;
    };
    const SCase kCases[] = {
        {"disconnect", ELoss::kDisconnect},
        {"idle_auto_close", ELoss::kIdleClose},
        {"session_without_connection", ELoss::kNeverConnected},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        m_frame.reset();
        m_handler.Stop(/*keep_command=*/false);
        ASSERT_TRUE(m_handler.Connect(DBMS_SQLITE, u"lite", m_database.c_str(), u"", u"", u"",
                                      /*start_thread=*/c.loss != ELoss::kNeverConnected, false));
        m_host.auto_close_minutes = 1;
        CChildFrame& frame = Open();
        if (c.loss == ELoss::kDisconnect) {
            ASSERT_TRUE(frame.OnCommand(ID_DISCONNECT));
        } else if (c.loss == ELoss::kIdleClose) {
            SendMessage(frame.GetHwnd(), WM_FRAME_COMMAND, kChildFrameCodeIdleMinute, 0);
        }
        ASSERT_TRUE(m_handler.IsDisconnected());
        SCommandState state;
        ASSERT_TRUE(frame.OnUpdateCommand(ID_CONNECT, state));
        EXPECT_TRUE(state.enabled);
        EXPECT_EQ(U8(state.text), "&Connect");

        ASSERT_TRUE(frame.OnCommand(ID_CONNECT));
        EXPECT_FALSE(m_handler.IsDisconnected());
        EXPECT_TRUE(m_handler.IsIdle());
        EXPECT_FALSE(Shown(frame.GetToolBar(), ID_CONNECT));
        EXPECT_TRUE(Shown(frame.GetToolBar(), ID_DISCONNECT));
        EXPECT_TRUE(frame.GetDatabaseCombo()->isEnabled());
        ASSERT_TRUE(frame.OnUpdateCommand(ID_CONNECT, state));
        EXPECT_EQ(U8(state.text), "&Reconnect");
        ASSERT_TRUE(frame.OnUpdateCommand(ID_EXECUTE, state));
        EXPECT_TRUE(state.enabled);
        ASSERT_TRUE(Run(u"SELECT 1 UNION ALL SELECT 2;"));
        EXPECT_EQ(ShownRows(), 2);
        EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed:")) << U8(frame.GetStatusText());
    }
}

// "ConnectionOptions" bit 0x40000 of the server type gives every run a fresh
// session: a temporary table made by one run is gone in the next.
TEST_F(QueryRoadTest, ReconnectBeforeEachRun) {
    struct SCase {
        const char* name;
        int options;
        bool table_kept;
    };
    const SCase kCases[] = {{"same_session", 0, true}, {"reconnect_each_run", 0x40000, false}};
    const char16_t* section = FindDbmsInfo(DBMS_SQLITE).key;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(ForDbms(kDbmsConnectionOptions, section), c.options);
        CChildFrame& frame = Open();
        ASSERT_TRUE(Run(u"CREATE TEMP TABLE scratch(v INTEGER);\nINSERT INTO scratch VALUES (7);"));
        ASSERT_TRUE(Run(u"SELECT v FROM scratch;"));
        EXPECT_EQ(ShownRows(), c.table_kept ? 1 : 0);
        EXPECT_EQ(StartsWith(U8(frame.GetStatusText()), " Query completed with errors"), !c.table_kept)
            << U8(frame.GetStatusText());
        EXPECT_FALSE(m_handler.IsDisconnected());
    }
}

// Statements handed to the server and rows of the results shown go to the
// application's usage counters.
TEST_F(QueryRoadTest, UsageCountersGrowWithEachStatementAndRow) {
    Open();
    ASSERT_TRUE(Run(u"SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3;\nSELECT 4;\nSELECT * FROM missing_table;"));
    EXPECT_EQ(m_host.queries, 3);
    EXPECT_EQ(m_host.rows, 4);
    ASSERT_TRUE(Run(u"SELECT 5;"));
    EXPECT_EQ(m_host.queries, 4);
    EXPECT_EQ(m_host.rows, 5);
}

// A long script runs with statements queued behind each other on the
// worker: a failing statement in the middle is marked at its own line and
// named in the messages, every statement counts once, the status tells of
// the error, and each INSERT ran once, those after the failure included.
TEST_F(QueryRoadTest, QueuedStatementsKeepTheirMarksAndCounts) {
    CChildFrame& frame = Open();
    ASSERT_TRUE(Run(u"CREATE TABLE queued(v INTEGER);"));
    constexpr int kStatements = 200;
    constexpr int kFailingLine = 120;
    std::u16string script;
    for (int line = 0; line < kStatements; ++line) {
        script += line == kFailingLine ? u"INSERT INTO missing_table VALUES (0);\n"
                                       : u"INSERT INTO queued VALUES (" + U16(std::to_string(line)) + u");\n";
    }
    m_host.queries = 0;
    ASSERT_TRUE(Run(script));
    CEditObjView* view = frame.GetActiveScriptView();
    ASSERT_NE(view, nullptr);
    for (int line = 0; line < kStatements; ++line) {
        ASSERT_EQ((view->GetLineFlags(line) & LF_ERROR) != 0, line == kFailingLine) << line;
    }
    const std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    for (const std::string& message : messages) {
        EXPECT_NE(message.find("missing_table"), std::string::npos) << message;
    }
    EXPECT_EQ(m_host.queries, kStatements);
    EXPECT_TRUE(StartsWith(U8(frame.GetStatusText()), " Query completed with errors")) << U8(frame.GetStatusText());

    ASSERT_TRUE(Run(u"SELECT COUNT(*) FROM queued;"));
    VDataSet* shown = frame.GetResults().GetShownResultView();
    ASSERT_TRUE(shown != nullptr && shown->GetResultSetCount() == 1);
    EXPECT_EQ(U8(CString(shown->GetResultSet(0)->GetValueText(0, 0))), std::to_string(kStatements - 1));
}

// With a tab per result, each tab keeps the time of its own statement: a
// quick statement after a slow one is not charged the slow one's time.
TEST_F(QueryRoadTest, EachResultTabShowsItsOwnStatementsTime) {
    WriteSetting(kResultsMultiResults, 1);
    WriteSetting(kResultsInNewTab, 1);
    CChildFrame& frame = Open();
    ASSERT_TRUE(Run(u"SELECT 1;\n"
                    u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                    u"SELECT count(*) FROM n;\n"
                    u"SELECT 3;"));
    // The tab whose result came from the statement beginning with `start`.
    CResultView& results = frame.GetResults();
    const auto tab_of = [&results, &frame](const std::string& start) {
        for (int index = 0; index < frame.GetResultTabs().GetTabCount(); ++index) {
            VDataSet* view = results.GetTabView(index);
            if (view != nullptr && view->GetResultSetCount() == 1 &&
                StartsWith(U8(CString(view->GetResultSet(0)->GetSqlText())), start)) {
                return index;
            }
        }
        return -1;
    };
    const int slow_tab = tab_of("WITH");
    const int quick_tab = tab_of("SELECT 3");
    ASSERT_GE(slow_tab, 0);
    ASSERT_GE(quick_tab, 0);
    VDataSet* slow = results.GetTabView(slow_tab);
    VDataSet* quick = results.GetTabView(quick_tab);
    EXPECT_LT(quick->elapsed_ms, slow->elapsed_ms);
    // A tab shows its own time in the elapsed field.
    frame.GetResultTabs().SelectTab(quick_tab, false);
    EXPECT_EQ(U8(frame.GetResultTabs().GetInfoFieldText(kInfoFieldElapsed)),
              U8(FormatElapsedTime(quick->elapsed_ms, true)));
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

// SQLite has no parse-only mode: Parse is disabled, and asked all the same
// it neither runs the script nor leaves the flag behind.
TEST_F(QueryRoadTest, ParseWithoutTheServersParseOnlyModeRunsNothing) {
    CChildFrame& frame = Open();
    ASSERT_TRUE(Run(u"CREATE TABLE parsed(v INTEGER);"));
    Script(u"INSERT INTO parsed VALUES (1);");
    SCommandState state;
    ASSERT_TRUE(frame.OnUpdateCommand(ID_PARSE, state));
    EXPECT_FALSE(state.enabled);
    frame.OnCommand(ID_PARSE);
    EXPECT_FALSE(frame.IsQueryRunning());
    ASSERT_NE(m_handler.GetDialect(), nullptr);
    EXPECT_EQ(m_handler.GetDialect()->ExecFlags & EXEC_PARSE_ONLY, 0u);
    ASSERT_TRUE(Run(u"SELECT v FROM parsed;"));
    EXPECT_EQ(ShownRows(), 0) << "the INSERT reached the server";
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

TEST_F(QueryRoadPg, LostConnectionStopsTheScriptOnce) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(ConnectPg(pg, false)) << U8(m_handler.GetResultText());
    // The second argument waits until the session has ended.
    CheckLostConnectionStopsTheScriptOnce(
        DBMS_POSTGRESQL, pg,
        {"SELECT pg_backend_pid() AS pid;", "SELECT pg_sleep(30);", "SELECT pg_terminate_backend(%s, 10000)"});
}

// Production mode refuses a DELETE whose first keyword hides behind a
// comment, at its line, while the SELECTs around it run.
TEST_F(QueryRoadPg, ProductionModeRefusesAHiddenDelete) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    WriteSetting(kServersProdOptions, 0x8);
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

class QueryRoadLossMariaDb : public QueryRoadBase {};

TEST_F(QueryRoadLossMariaDb, LostConnectionStopsTheScriptOnce) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_MYSQL, mariadb)) << U8(m_handler.GetResultText());
    CheckLostConnectionStopsTheScriptOnce(DBMS_MYSQL, mariadb,
                                          {"SELECT CONNECTION_ID() AS id;", "SELECT SLEEP(30);", "KILL %s"});
}

} // namespace
