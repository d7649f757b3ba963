// The statement execution road on real connections: a SQLite file (and the
// throw-away PostgreSQL for several result sets and Cancel), driven through a
// real KConnectionHandler whose completions reach a message target on the
// offscreen Qt event loop.

#include "windows/script_runner.h"
#include "windows/tests/server_connect.h"

#include <QApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "foundation/default_settings.h"
#include "foundation/exception.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_message_target.h"
#include "tests/support/scoped_services.h"
#include "tests/support/server_env.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/tests/query_window_fixture.h"

namespace {

// Records what a run reports.
struct SSink : IScriptRunSink {
    struct SResult {
        std::string statement;
        int line;
        int number;
        int rows;
        int columns;
        bool succeeded;
        bool cancelled;
        bool last;
        std::string first_value; // the first row's first value, when there are rows
    };
    struct SMessage {
        std::string text;
        int line;
        bool error;
    };
    void OnStatementStarted(const CString& statement, int line) override {
        events.push_back("start " + U8(statement));
        started.push_back(U8(statement));
        started_lines.push_back(line);
    }
    void OnResult(const SScriptResult& result) override {
        if (throw_on_result) {
            throw KException(CString(u"cannot show"));
        }
        events.push_back("result " + U8(result.statement) + (result.succeeded ? "" : " failed"));
        const char16_t* first = result.data_set.GetRowCount() > 0 && result.data_set.GetColumnCount() > 0
                                    ? result.data_set.GetValueText(0, 0)
                                    : nullptr;
        results.push_back({U8(result.statement), result.statement_line, result.result_number,
                           result.data_set.GetRowCount(), result.data_set.GetColumnCount(), result.succeeded,
                           result.cancelled, result.last_of_statement, first != nullptr ? U8(CString(first)) : ""});
    }
    void OnMessage(const CString& text, int line, const CString& /*source*/, bool error) override {
        events.push_back("message " + std::to_string(line) + (error ? " error" : ""));
        messages.push_back({U8(text), line, error});
    }
    void OnProgress(std::int64_t /*elapsed_ms*/, int rows_fetched) override {
        ++progress_calls;
        last_progress_rows = rows_fetched;
        progress_rows.push_back(rows_fetched);
    }
    void OnStatementSucceeded(const CString& statement, int /*rows*/, std::int64_t /*elapsed*/,
                              SDBDataSet& /*last_result*/) override {
        events.push_back("succeeded " + U8(statement));
        succeeded.push_back(U8(statement));
        if (on_succeeded) {
            on_succeeded();
        }
    }
    void OnRunEnded(bool failed, bool was_cancelled) override {
        events.push_back("end");
        ++ended;
        last_failed = failed;
        cancelled = was_cancelled;
    }
    std::vector<std::string> events; // every report, in order
    std::function<void()> on_succeeded;
    std::vector<std::string> started;
    std::vector<int> started_lines;
    std::vector<SResult> results;
    std::vector<SMessage> messages;
    std::vector<std::string> succeeded;
    int progress_calls = 0;
    std::vector<int> progress_rows;
    bool throw_on_result = false;
    int last_progress_rows = -1;
    int ended = 0;
    bool last_failed = false;
    bool cancelled = false;
};

// Stands in for the query window: receives the connection's completions and
// hands them to the runner.
class KCompletionTarget : public TMessageReceiver<QObject> {
public:
    KScriptRunner* runner = nullptr;
    LRESULT OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) override {
        if (message == WM_DB_REQUEST_DONE && runner != nullptr) {
            runner->OnDbRequestDone();
        }
        return 0;
    }
};

// The runner alone, without its window: the query window's connection and
// settings, with the test standing in for the window.
class ScriptRunnerBase : public CQueryWindowTest {
protected:
    ScriptRunnerBase() : CQueryWindowTest({.folder_prefix = "tw_script_runner_", .language_text = true}) {
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CQueryWindowTest::SetUp());
        m_target.runner = &m_runner;
    }
    void Attach() {
        m_handler.SetOwnerWindow(m_target.GetHwnd());
    }
    // Runs the event loop until the run has ended; the bound only guards a
    // hung test.
    bool WaitForEnd(int ends = 1) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_sink.ended < ends && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return m_sink.ended >= ends;
    }

    SSink m_sink;
    KScriptRunner m_runner{m_handler, m_sink};
    KCompletionTarget m_target;
};

class ScriptRunnerTest : public ScriptRunnerBase {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScriptRunnerBase::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectToSqliteFile("runner.db"));
        Attach();
    }
};

// The second of three statements fails: the first and third still run, and
// the failure points at the second statement's editor line, wherever the
// script's first line lies.
TEST_F(ScriptRunnerTest, FailedStatementDoesNotStopTheScriptAndNamesItsLine) {
    for (const int first_line : {0, 10}) {
        SCOPED_TRACE(first_line);
        m_sink = SSink{};
        const CString script(
            u"SELECT 1 AS a;\n\n-- the next one fails\nSELECT *\n  FROM missing_table;\nSELECT 3 AS c, 4 AS d;\n");
        ASSERT_TRUE(m_runner.Start(script, first_line));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_EQ(m_sink.results.size(), 3u);
        EXPECT_TRUE(m_sink.results[0].succeeded);
        EXPECT_FALSE(m_sink.results[1].succeeded);
        EXPECT_TRUE(m_sink.results[2].succeeded);
        EXPECT_EQ(m_sink.results[2].columns, 2);
        EXPECT_EQ(m_sink.results[2].rows, 1);
        EXPECT_EQ(m_sink.started_lines, (std::vector<int>{first_line, first_line + 2, first_line + 5}));
        EXPECT_EQ(m_sink.results[1].line, first_line + 2) << "the comment line belongs to the failing statement";
        bool error_at_statement = false;
        for (const auto& message : m_sink.messages) {
            if (message.error) {
                // SQLite names no line: the error points at its statement.
                EXPECT_EQ(message.line, first_line + 2) << message.text;
                error_at_statement = true;
            }
        }
        EXPECT_TRUE(error_at_statement) << "the server's error is reported";
        EXPECT_EQ(m_sink.succeeded, (std::vector<std::string>{"SELECT 1 AS a", "SELECT 3 AS c, 4 AS d"}));
        EXPECT_FALSE(m_sink.last_failed) << "the last statement succeeded";
        EXPECT_FALSE(m_runner.IsRunning());
    }
}

// Production mode with bit 8 of "ProdOptions": a DELETE hidden behind a
// comment is refused at its line, and the SELECT beside it runs; without the
// bit the DELETE runs.
TEST_F(ScriptRunnerTest, ProductionModeRefusesHiddenDataChanges) {
    m_handler.SetProduction(true);
    m_runner.SetProductionOptions(0x8);
    const CString script(
        u"CREATE TABLE t (a INT);\n/* tidy up */ DELETE FROM t;\nWITH x AS (SELECT 1) SELECT * FROM x;\n");
    ASSERT_TRUE(m_runner.Start(script, 5));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_sink.started,
              (std::vector<std::string>{"CREATE TABLE t (a INT)", "WITH x AS (SELECT 1) SELECT * FROM x"}));
    ASSERT_FALSE(m_sink.messages.empty());
    EXPECT_EQ(m_sink.messages[0].text, U8(CString(kProductionRefusalText)));
    EXPECT_EQ(m_sink.messages[0].line, 6);
    EXPECT_TRUE(m_sink.messages[0].error);

    // A script of refused statements hands nothing to the connection.
    m_sink = SSink{};
    EXPECT_FALSE(m_runner.Start(CString(u"-- c\nupdate t set a = 2"), 0));
    EXPECT_EQ(m_sink.ended, 1);
    EXPECT_TRUE(m_sink.last_failed);
    EXPECT_TRUE(m_sink.started.empty());

    m_sink = SSink{};
    m_runner.SetProductionOptions(0xF7);
    ASSERT_TRUE(m_runner.Start(CString(u"/* tidy up */ DELETE FROM t"), 0));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_sink.started.size(), 1u);
    EXPECT_TRUE(m_sink.messages.empty());
}

// Statements without rows go to the worker before the one before them is
// reported. The reports still come in the order of the statements, each
// result with its own statement, line, counts and messages: a failure, a
// refusal and rows in between change nothing of that. After the last
// statement the connection holds its result, as when the statements take
// turns.
TEST_F(ScriptRunnerTest, EarlyHandOverKeepsTheReportsInOrder) {
    m_handler.SetProduction(true);
    m_runner.SetProductionOptions(0x8);
    const CString script(u"CREATE TABLE t (a INT);\n"
                         u"CREATE TABLE u (b INT);\n"
                         u"SELECT * FROM missing_table;\n"
                         u"DELETE FROM t;\n"
                         u"CREATE TABLE v (c INT);\n"
                         u"SELECT 1 AS x;\n"
                         u"CREATE TABLE w (d INT);\n"
                         u"CREATE TABLE y (e INT)");
    ASSERT_TRUE(m_runner.Start(script, 0));
    ASSERT_TRUE(WaitForEnd());
    const std::vector<std::string> expected = {
        "start CREATE TABLE t (a INT)",
        "result CREATE TABLE t (a INT)",
        "succeeded CREATE TABLE t (a INT)",
        "start CREATE TABLE u (b INT)",
        "result CREATE TABLE u (b INT)",
        "succeeded CREATE TABLE u (b INT)",
        "start SELECT * FROM missing_table",
        "result SELECT * FROM missing_table failed",
        "message 2 error",
        "message 3 error", // the refused DELETE, at its own line
        "start CREATE TABLE v (c INT)",
        "result CREATE TABLE v (c INT)",
        "succeeded CREATE TABLE v (c INT)",
        "start SELECT 1 AS x",
        "result SELECT 1 AS x",
        "succeeded SELECT 1 AS x",
        "start CREATE TABLE w (d INT)",
        "result CREATE TABLE w (d INT)",
        "succeeded CREATE TABLE w (d INT)",
        "start CREATE TABLE y (e INT)",
        "result CREATE TABLE y (e INT)",
        "succeeded CREATE TABLE y (e INT)",
        "end",
    };
    EXPECT_EQ(m_sink.events, expected);
    ASSERT_EQ(m_sink.results.size(), 7u);
    for (std::size_t index = 0; index < m_sink.results.size(); ++index) {
        EXPECT_EQ(m_sink.results[index].number, static_cast<int>(index) + 1);
    }
    EXPECT_EQ(m_sink.results[4].rows, 1) << "the rows of SELECT 1 reach its report";
    EXPECT_FALSE(m_sink.last_failed) << "the last statement succeeded";
    const char16_t* sql = m_handler.GetResultSet().GetSqlText();
    EXPECT_EQ(U8(CString(sql != nullptr ? sql : u"")), "CREATE TABLE y (e INT)");
}

// A hook that names the statements it acts on sees each of them between the
// statements around it, whichever road those take (queued with the worker,
// handed over early): everything before it reported, nothing after it
// started. A skipped statement never reaches the connection, and a stop ends
// the script there.
TEST_F(ScriptRunnerTest, FilteredHookActsBetweenTheStatementsAroundIt) {
    const CString script(u"CREATE TABLE t (a INT);\n"
                         u"INSERT INTO t VALUES (1);\n"
                         u"INSERT INTO t VALUES (2);\n"
                         u"CMD one;\n"
                         u"INSERT INTO t VALUES (3);\n"
                         u"CMD stop;\n"
                         u"INSERT INTO t VALUES (4)");
    m_runner.SetStatementHook(
        [&](CString& statement, int) {
            m_sink.events.push_back("hook " + U8(statement));
            return statement.Find(u"stop") >= 0 ? KScriptRunner::EStatementAction::kStop
                                                : KScriptRunner::EStatementAction::kSkip;
        },
        [](const CString& statement) { return statement.Find(u"CMD") == 0; });
    ASSERT_TRUE(m_runner.Start(script, 0));
    ASSERT_TRUE(WaitForEnd());
    const std::vector<std::string> expected = {
        "start CREATE TABLE t (a INT)",
        "result CREATE TABLE t (a INT)",
        "succeeded CREATE TABLE t (a INT)",
        "start INSERT INTO t VALUES (1)",
        "result INSERT INTO t VALUES (1)",
        "succeeded INSERT INTO t VALUES (1)",
        "start INSERT INTO t VALUES (2)",
        "result INSERT INTO t VALUES (2)",
        "succeeded INSERT INTO t VALUES (2)",
        "hook CMD one;",
        "start INSERT INTO t VALUES (3)",
        "result INSERT INTO t VALUES (3)",
        "succeeded INSERT INTO t VALUES (3)",
        "hook CMD stop;",
        "end",
    };
    EXPECT_EQ(m_sink.events, expected);
}

// Cancel while statements are handed over early: once Cancel has run,
// nothing more goes to the worker; the statements the worker finished
// before are reported by Cancel itself, at most the statement running then
// reports after it, and the run ends as cancelled with every started
// statement reported.
TEST_F(ScriptRunnerTest, CancelStopsAnEarlyHandOverBetweenStatements) {
    CString script(u"CREATE TABLE t (a INT);\n");
    for (int index = 0; index < 2000; ++index) {
        script += u"INSERT INTO t VALUES (1);\n";
    }
    std::size_t results_at_cancel = 0;
    bool cancel_asked = false;
    m_sink.on_succeeded = [&] {
        if (m_sink.succeeded.size() == 5 && !cancel_asked) {
            cancel_asked = true;
            // From the event loop, as the Cancel command comes.
            QMetaObject::invokeMethod(
                &m_target,
                [&] {
                    m_runner.Cancel();
                    results_at_cancel = m_sink.results.size();
                },
                Qt::QueuedConnection);
        }
    };
    ASSERT_TRUE(m_runner.Start(script, 0));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(cancel_asked);
    EXPECT_GE(m_sink.results.size(), results_at_cancel);
    EXPECT_LE(m_sink.results.size(), results_at_cancel + 1);
    EXPECT_EQ(m_sink.started.size(), m_sink.results.size());
    EXPECT_TRUE(m_sink.cancelled);
    EXPECT_FALSE(m_runner.IsRunning());
    EXPECT_TRUE(m_handler.IsIdle());
    // No statement ran unreported: the table holds a row for each INSERT
    // reported as succeeded, and perhaps one for the cancelled statement
    // (the cancel may come after its row was in).
    const auto inserted = std::count_if(m_sink.results.begin(), m_sink.results.end(), [](const auto& result) {
        return result.succeeded && result.statement.rfind("INSERT", 0) == 0;
    });
    const bool cancelled_failed =
        !m_sink.results.empty() && m_sink.results.back().cancelled && !m_sink.results.back().succeeded;
    m_sink = SSink{};
    ASSERT_TRUE(m_runner.Start(CString(u"SELECT COUNT(*) FROM t"), 0));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(m_sink.results.size(), 1u);
    const long rows = std::stol(m_sink.results[0].first_value);
    EXPECT_GE(rows, inserted);
    EXPECT_LE(rows, inserted + (cancelled_failed ? 1 : 0));
}

// Statements queued behind a running one go on only behind a plain
// success. A failure, rows to show or a refusal between them is reported in
// its place, and the statements after it run once each, in order, after it:
// the reports follow the script, a COUNT(*) in the middle counts only the
// rows before it, and the table ends with one row per INSERT.
TEST_F(ScriptRunnerTest, QueuedStatementsGoOnOnlyBehindAPlainSuccess) {
    constexpr int kFiller = 40; // statements on each side: several hand-overs' worth of queue
    struct QueueCase {
        const char* name;
        const char16_t* stopper;
        bool production;
    };
    const QueueCase kCases[] = {
        {"error", u"INSERT INTO missing_table VALUES (0)", false},
        {"rows", u"SELECT COUNT(*) AS n FROM t_rows", false},
        {"refusal", u"DELETE FROM t_refusal", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_sink = SSink{};
        m_handler.SetProduction(c.production);
        m_runner.SetProductionOptions(c.production ? 0x8 : 0);
        // A DML refusal refuses INSERTs too: the refusal case fills with
        // CREATE TABLE, which fails if it ever runs twice.
        const std::string table = std::string("t_") + c.name;
        auto filler = [&](int index) {
            return c.production ? "CREATE TABLE " + table + "_" + std::to_string(index) + " (a INT)"
                                : "INSERT INTO " + table + " VALUES (" + std::to_string(index) + ")";
        };
        std::string script;
        std::vector<std::string> expected;
        auto add_plain = [&](const std::string& statement) {
            script += statement + ";\n";
            expected.push_back("start " + statement);
            expected.push_back("result " + statement);
            expected.push_back("succeeded " + statement);
        };
        add_plain("CREATE TABLE " + table + " (a INT)");
        for (int index = 1; index <= kFiller; ++index) {
            add_plain(filler(index));
        }
        const std::string stopper = U8(CString(c.stopper));
        const int stopper_line = kFiller + 1;
        if (c.production) {
            script += stopper + ";\n";
            expected.push_back("message " + std::to_string(stopper_line) + " error");
        } else if (std::string(c.name) == "error") {
            script += stopper + ";\n";
            expected.push_back("start " + stopper);
            expected.push_back("result " + stopper + " failed");
            expected.push_back("message " + std::to_string(stopper_line) + " error");
        } else {
            add_plain(stopper);
        }
        for (int index = kFiller + 1; index <= 2 * kFiller; ++index) {
            add_plain(filler(index));
        }
        expected.push_back("end");

        ASSERT_TRUE(m_runner.Start(CString(U16(script).c_str()), 0));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(m_sink.events, expected);
        if (std::string(c.name) == "rows") {
            const auto count = std::find_if(m_sink.results.begin(), m_sink.results.end(),
                                            [&](const auto& result) { return result.statement == stopper; });
            ASSERT_NE(count, m_sink.results.end());
            EXPECT_EQ(count->first_value, std::to_string(kFiller)) << "only the INSERTs before it had run";
        }
        if (!c.production) {
            m_sink = SSink{};
            ASSERT_TRUE(m_runner.Start(CString(U16("SELECT COUNT(*) FROM " + table).c_str()), 0));
            ASSERT_TRUE(WaitForEnd());
            ASSERT_EQ(m_sink.results.size(), 1u);
            EXPECT_EQ(m_sink.results[0].first_value, std::to_string(2 * kFiller)) << "each INSERT ran once";
        }
    }
}

// A run told to stop at a failure (by the hook, between statements) ends at
// the first statement that fails or is refused after that, with the reason
// after the statement's own messages, though the statements behind it were
// queued with the worker; nothing after it starts. A failure before the hook
// asked for it does not stop the run.
TEST_F(ScriptRunnerTest, AFailureEndsTheRunOnceTheHookAsksForIt) {
    constexpr int kFiller = 20; // queued statements on each side
    struct StopCase {
        const char* name;
        const char16_t* stopper;
        bool production;
    };
    const StopCase kCases[] = {
        {"error", u"INSERT INTO missing_table VALUES (0)", false},
        {"refusal", u"DELETE FROM t_stop_refusal", true},
    };
    const std::string reason = "stopped at the failure";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_sink = SSink{};
        m_handler.SetProduction(c.production);
        m_runner.SetProductionOptions(c.production ? 0x8 : 0);
        m_runner.SetStatementHook(
            [&](CString&, int) {
                m_runner.SetStopAtFailure(CString(U16(reason).c_str()));
                return KScriptRunner::EStatementAction::kSkip;
            },
            [](const CString& statement) { return statement.Find(u"CMD") == 0; });
        const std::string table = std::string("t_stop_") + c.name;
        std::string script = "CREATE TABLE " + table + " (a INT);\nSELECT * FROM missing_before;\nCMD stop;\n";
        for (int index = 1; index <= kFiller; ++index) {
            script += "CREATE TABLE " + table + "_" + std::to_string(index) + " (a INT);\n";
        }
        script += U8(CString(c.stopper)) + ";\n";
        for (int index = kFiller + 1; index <= 2 * kFiller; ++index) {
            script += "CREATE TABLE " + table + "_" + std::to_string(index) + " (a INT);\n";
        }
        ASSERT_TRUE(m_runner.Start(CString(U16(script).c_str()), 0));
        ASSERT_TRUE(WaitForEnd());
        m_runner.SetStatementHook({});
        // The CREATE, the failing SELECT, then the filler up to the stopper.
        EXPECT_EQ(m_sink.started.size(), 2u + kFiller + (c.production ? 0u : 1u));
        EXPECT_EQ(m_sink.started.back(), c.production
                                             ? "CREATE TABLE " + table + "_" + std::to_string(kFiller) + " (a INT)"
                                             : U8(CString(c.stopper)));
        ASSERT_FALSE(m_sink.messages.empty());
        EXPECT_EQ(m_sink.messages.back().text, reason);
        EXPECT_EQ(m_sink.messages.back().line, kFiller + 3) << "it points at the statement that failed";
        EXPECT_EQ(m_sink.events.back(), "end");
        EXPECT_TRUE(m_sink.last_failed);

        // The next run goes on after a failure again.
        m_sink = SSink{};
        ASSERT_TRUE(m_runner.Start(CString(u"SELECT * FROM missing_after;\nSELECT 1;"), 0));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(m_sink.started.size(), 2u);
    }
}

// A script of 100,000 statements is split by moving an offset: each statement
// is read once (the characters read add up to the script's length) and the
// editor line of every statement is right to the last.
TEST_F(ScriptRunnerTest, SplitsAHugeScriptOnce) {
    constexpr int kStatements = 100000;
    CString script;
    for (int index = 0; index < kStatements; ++index) {
        script += u"SELECT 1;\n";
    }
    int seen = 0;
    int wrong_lines = 0;
    int last_consumed = -1;
    int backwards = 0;
    m_runner.SetStatementHook([&](CString& /*statement*/, int line) {
        if (line != seen) {
            ++wrong_lines;
        }
        const int consumed = m_runner.GetConsumedLength();
        if (consumed <= last_consumed) {
            ++backwards;
        }
        last_consumed = consumed;
        ++seen;
        return KScriptRunner::EStatementAction::kSkip; // as a client command: nothing reaches the server
    });
    EXPECT_FALSE(m_runner.Start(script, 0));
    EXPECT_EQ(seen, kStatements);
    EXPECT_EQ(wrong_lines, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_LE(last_consumed, script.GetLength());
    EXPECT_GE(last_consumed, script.GetLength() - 1);
    EXPECT_EQ(m_sink.ended, 1);
}

// A failure while a result is shown ends the script with the failure's text.
TEST_F(ScriptRunnerTest, ErrorWhileShowingAResultEndsTheScript) {
    m_sink.throw_on_result = true;
    ASSERT_TRUE(m_runner.Start(CString(u"SELECT 1;\nSELECT 2;"), 0));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_sink.started.size(), 1u);
    ASSERT_EQ(m_sink.messages.size(), 1u);
    EXPECT_EQ(m_sink.messages[0].text, "cannot show");
    EXPECT_TRUE(m_sink.last_failed);
    EXPECT_FALSE(m_runner.IsRunning());
}

// The timer's row counts come from the worker's progress counter while rows
// stream in: never more than the result ends with, never going back.
TEST_F(ScriptRunnerTest, ProgressFollowsTheRowsFetched) {
    const CString script(
        u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) SELECT x FROM c");
    ASSERT_TRUE(m_runner.Start(script, 0));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(m_sink.results.size(), 1u);
    const int rows = m_sink.results[0].rows;
    EXPECT_EQ(rows, 1000000);
    for (std::size_t index = 0; index < m_sink.progress_rows.size(); ++index) {
        EXPECT_LE(m_sink.progress_rows[index], rows);
        if (index > 0) {
            EXPECT_GE(m_sink.progress_rows[index], m_sink.progress_rows[index - 1]);
        }
    }
}

// Refused starts: an empty script, a closed connection, a run already going.
TEST_F(ScriptRunnerTest, NothingStartsOnEmptyTextOrClosedConnection) {
    EXPECT_FALSE(m_runner.Start(CString(u"  \n\t"), 0));
    EXPECT_TRUE(m_sink.started.empty());
    m_handler.Stop(false);
    EXPECT_FALSE(m_runner.Start(CString(u"SELECT 1"), 0));
    EXPECT_TRUE(m_sink.started.empty());
}

class ScriptRunnerPg : public ScriptRunnerBase {
protected:
    bool ConnectPg(const SServerEnv& pg) {
        return ConnectToTestServer(m_handler, DBMS_POSTGRESQL, pg);
    }
};

// A statement with two result sets reports both, numbered on, and counts as
// one statement that succeeded once, after its last result.
TEST_F(ScriptRunnerPg, ReportsEveryResultSetOfAStatement) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(ConnectPg(pg)) << U8(m_handler.GetResultText());
    Attach();
    // The batch arrives as one statement, as a substituted variable would
    // bring it; the server answers it with two result sets.
    m_runner.SetStatementHook([](CString& statement, int) {
        if (statement == u"SELECT 'batch'") {
            statement = u"SELECT 1 AS a UNION ALL SELECT 2; SELECT 'x' AS b, 'y' AS c";
        }
        return KScriptRunner::EStatementAction::kRun;
    });
    ASSERT_TRUE(m_runner.Start(CString(u"SELECT 'batch';\nSELECT 3 AS d;"), 0));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(m_sink.results.size(), 3u);
    EXPECT_EQ(m_sink.results[0].rows, 2);
    EXPECT_FALSE(m_sink.results[0].last);
    EXPECT_EQ(m_sink.results[1].columns, 2);
    EXPECT_TRUE(m_sink.results[1].last);
    EXPECT_EQ(m_sink.results[1].number, 2);
    EXPECT_EQ(m_sink.results[2].number, 3);
    EXPECT_EQ(m_sink.succeeded.size(), 2u) << "the batch counts once";
}

// A server error points at its statement's editor line: the script's first
// line 10 plus the lines before the third statement. (The driver names no
// line inside the statement, so the statement's first line is meant.)
TEST_F(ScriptRunnerPg, ErrorLineCountsFromTheScriptsFirstLine) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(ConnectPg(pg)) << U8(m_handler.GetResultText());
    Attach();
    ASSERT_TRUE(m_runner.Start(CString(u"SELECT 1;\nSELECT 2;\nSELECT\n  * FROM missing_table;\nSELECT 4;"), 10));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(m_sink.results.size(), 4u);
    EXPECT_FALSE(m_sink.results[2].succeeded);
    EXPECT_TRUE(m_sink.results[3].succeeded);
    int errors = 0;
    for (const auto& message : m_sink.messages) {
        if (message.error) {
            ++errors;
            EXPECT_EQ(message.line, 12) << message.text;
        }
    }
    EXPECT_GT(errors, 0);
}

// Cancel during a long statement: control comes back at once, the statement
// ends as cancelled and nothing after it runs; the timer reported progress.
TEST_F(ScriptRunnerPg, CancelEndsTheRunPromptly) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(ConnectPg(pg)) << U8(m_handler.GetResultText());
    Attach();
    ASSERT_TRUE(m_runner.Start(CString(u"SELECT pg_sleep(30);\nSELECT 2;"), 0));
    // Let the timer tick while the server sleeps.
    while (m_sink.progress_calls < 2) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(m_runner.IsRunning());
    m_runner.Cancel();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(m_sink.results.size(), 1u);
    EXPECT_FALSE(m_sink.results[0].succeeded);
    EXPECT_EQ(m_sink.started.size(), 1u) << "nothing after the cancelled statement runs";
    EXPECT_TRUE(m_sink.cancelled);
    EXPECT_TRUE(m_sink.last_failed);
    EXPECT_EQ(m_sink.last_progress_rows, 0);
}

} // namespace
