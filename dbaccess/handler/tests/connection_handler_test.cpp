/*
 * Drives a KConnectionHandler through connecting, sending requests, fetching, cancelling and
 * stopping, with a scripted fake command in place of a database client. A scripted test registers
 * its responses first and connects afterwards, because the connect makes the command that answers
 * with them; it then sends a request and waits in AwaitCompletion before reading results off the
 * handler. Where a request has to be still running, the fake hangs or a response blocks on a
 * promise, so the overlap is arranged rather than timed. Synchronous requests are told from
 * asynchronous ones by the codes m_wait records and by the number of completions that reached the
 * owner window.
 */
#include "dbaccess/handler/connection_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/data_set.h"
#include "dialects/object_script.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "handler_test_support.h"
#include "tests/support/utf_text.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Collects what is logged while it lives.
class KLogCapture : public IDelegator<LOG_EVENT> {
public:
    // Listening starts here and ends in the destructor. The tests declare the capture before the
    // handler, so it is destroyed after it and still listens while the handler's destructor runs.
    KLogCapture() {
        KLog::AddListener(this);
    }
    ~KLogCapture() override {
        KLog::RemoveListener(this);
    }
    // Workers and cancel threads run beside the test thread, so an event may come in while Events
    // copies the list; both take the same mutex.
    bool Invoke(const LOG_EVENT& event) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        return false;
    }
    // Returns a copy, so the caller can walk it without the lock while later events still grow
    // m_events.
    std::vector<LOG_EVENT> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    // Mutable because Events is const and still has to lock.
    mutable std::mutex m_mutex;
    std::vector<LOG_EVENT> m_events;
};

// The value of a sender, or false when it throws CAsyncDBException.
template <typename Send> bool Sent(Send send) {
    try {
        return send();
    } catch (const CAsyncDBException&) {
        return false;
    }
}

} // namespace

// ---- Connecting -------------------------------------------------------------------------------

TEST_F(HandlerTest, ConnectPassesTheClientTheServerPartAndTheRealPassword) {
    // The server and password fields are what the caller passes; the client_ fields are what the
    // fake command must have received for them.
    struct ConnectCase {
        const char* name;
        DBMS_TYPE dbms_type;
        const char16_t* server;
        const char16_t* password;
        const char16_t* client_server;
        const char16_t* client_password;
        const char16_t* connect_database; // the handler's field afterwards
    };
    // Only a closed parenthesis with text before it splits the server: "Sales (db1:5432)" gives
    // db1:5432, while "(local)" and "Sales (db1" go through whole. The mark -+-+- reaches the
    // client as an empty password without a prompt, whereas an empty string makes the handler ask,
    // as MissingPasswordIsAskedForAndCancelChangesNothing checks.
    const ConnectCase kCases[] = {
        {"display_name_and_host", DBMS_POSTGRESQL, u"Sales (db1:5432)", u"tiger", u"db1:5432", u"tiger", u"sales"},
        {"leading_parenthesis_kept_whole", DBMS_POSTGRESQL, u"(local)", u"tiger", u"(local)", u"tiger", u"sales"},
        {"unclosed_parenthesis_kept_whole", DBMS_POSTGRESQL, u"Sales (db1", u"tiger", u"Sales (db1", u"tiger",
         u"sales"},
        {"empty_password_mark", DBMS_POSTGRESQL, u"db1", u"-+-+-", u"db1", u"", u"sales"},
        {"database_as_current_database", DBMS_MYSQL, u"db1", u"tiger", u"db1", u"tiger", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KConnectionHandler handler;
        handler.SetOwnerWindow(m_owner.GetHwnd());
        ASSERT_TRUE(handler.Connect(c.dbms_type, c.server, u"sales", u"scott", c.password, u"opt=1",
                                    /*start_thread=*/true, /*production=*/true));
        const SFakeConnectArgs args = Fake().GetLastConnect();
        EXPECT_EQ(args.server, c.client_server);
        EXPECT_EQ(args.password, c.client_password);
        // The client is given the database for MySQL too, although the handler's own connect
        // database field is then empty. The two must not be taken for the same value.
        EXPECT_EQ(args.database, u"sales");
        EXPECT_EQ(args.user, u"scott");
        EXPECT_EQ(args.application, u"Tarvon");
        EXPECT_EQ(args.options, u"opt=1");
        EXPECT_EQ(handler.GetPassword(), c.client_password);
        EXPECT_EQ(handler.GetConnectDatabase(), c.connect_database);
        EXPECT_TRUE(handler.IsIdle());
        EXPECT_TRUE(handler.IsProduction());
        EXPECT_EQ(handler.GetSessionWord(), kTestSessionId);
        EXPECT_EQ(Dialect(handler).session_options.size(), 1u);
    }
    // Checked after the loop over the codes of these connects together: a connect is waited for as
    // one synchronous request and brings no other kind of request with it.
    EXPECT_THAT(m_wait->codes, ::testing::Each(DBREQ_CONNECT));
    EXPECT_EQ(CompletionsReceived(), 0) << "a synchronous request posts no completion";
}

TEST_F(HandlerTest, FailedConnectIsShownAndLeavesTheHandlerStopped) {
    // The scripted connect fails with one message. That text must turn up twice below, in the
    // handler's result text and in the error shown to the user.
    Script([](CFakeDbCommand& command) {
        SFakeConnect connect;
        connect.succeed = false;
        connect.messages.push_back(SDbMessage{u"Login failed for scott", u"", 1, 0});
        command.SetConnect(connect);
    });
    KConnectionHandler handler;
    EXPECT_FALSE(ConnectHandler(handler));

    EXPECT_TRUE(handler.IsDisconnected());
    EXPECT_EQ(handler.GetCommand(), nullptr);
    EXPECT_THAT(U8(handler.GetResultText()), HasSubstr("Login failed for scott"));
    // The counts are shared and outlive the command, so they can still tell that it was destroyed
    // after the handler has dropped it.
    const auto counts = m_factory.GetLastCounts();
    EXPECT_TRUE(counts->destroyed.load());
    // A lower bound on purpose: what matters is that the client was told to disconnect before the
    // command went away, not how often.
    EXPECT_GE(counts->Get(EFakeCall::Disconnect), 1);
    const auto questions = m_prompt->GetQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, KScriptedUserPrompt::EKind::Error);
    EXPECT_THAT(U8(questions[0].text), HasSubstr("Login failed for scott"));
}

TEST_F(HandlerTest, MissingPasswordIsAskedForAndCancelChangesNothing) {
    // One answer is queued for two prompts. The first handler uses it up, so the second handler's
    // prompt finds none and counts as cancelled.
    m_prompt->PushInput(CString(u"tiger"));
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler, u"db1", /*password=*/u""));
    EXPECT_EQ(Fake().GetLastConnect().password, u"tiger");
    auto questions = m_prompt->GetQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, u"Please type password for: scott on db1") << "the user and the server";
    EXPECT_EQ(questions[0].flags, 1) << "masked input";

    KConnectionHandler cancelled;
    EXPECT_FALSE(ConnectHandler(cancelled, u"db1", /*password=*/u""));
    // The count is still the one from the first handler. The password is asked for before a
    // command is made, so a cancelled prompt leaves nothing to clean up.
    EXPECT_EQ(m_factory.GetCreatedCount(), 1) << "no command is made after a cancelled prompt";
    EXPECT_EQ(cancelled.GetCommand(), nullptr);
    EXPECT_TRUE(cancelled.IsDisconnected());
}

TEST_F(HandlerTest, NoBackEndForTheTypeIsReported) {
    // A factory that returns null plays a database type without a back end. The connect then has
    // to fail with a readable text instead of going on with a null command.
    SetDbCommandFactoryForTesting([](DBMS_TYPE, const char16_t*, int) { return nullptr; });
    KConnectionHandler handler;
    EXPECT_FALSE(ConnectHandler(handler));
    // Clears the override as soon as the connect is over; the checks that follow read only what
    // the handler has kept.
    SetDbCommandFactoryForTesting({});
    EXPECT_THAT(U8(handler.GetResultText()), HasSubstr(U8(LangText(u"ErrorHandler"))));
    EXPECT_THAT(U8(handler.GetResultText()), HasSubstr("PostgreSQL"));
    EXPECT_TRUE(handler.IsDisconnected());
}

TEST_F(HandlerTest, StartWithoutThreadGivesAnOfflineDialect) {
    KConnectionHandler handler;
    // With start_thread false the handler gets a dialect but no worker, so it can answer questions
    // about the dialect while a statement has nowhere to run.
    ASSERT_TRUE(handler.Connect(DBMS_MYSQL, u"db1", u"sales", u"scott", u"", u"", /*start_thread=*/false,
                                /*production=*/false));
    ASSERT_NE(handler.GetDialect(), nullptr);
    EXPECT_TRUE(handler.IsDisconnected());
    EXPECT_EQ(handler.GetCurrentDatabase(), u"sales");
    // Offline the change succeeds with no server to ask. On a live connection the same call runs a
    // DBREQ_SET_DATABASE request and throws when the server rejects the name.
    EXPECT_TRUE(handler.SetCurrentDatabase(u"archive"));
    EXPECT_EQ(handler.GetCurrentDatabase(), u"archive");
    EXPECT_THROW(handler.Execute(u"SELECT 1", kFetchModeDefault), CAsyncDBException);
    EXPECT_EQ(m_prompt->GetQuestions().size(), 0u) << "no password is asked for without a thread";
}

// ---- Refusals -------------------------------------------------------------------------------------

TEST_F(HandlerTest, SecondRequestIsRefusedAndTheRunningOneIsUntouched) {
    Script([](CFakeDbCommand& command) {
        SFakeResponse slow = FakeCountedRows(u"SELECT slow", 2);
        // The response stays inside the execute call until ReleaseHangs, which keeps the request
        // running for as long as the refusals below need it.
        slow.hang = EFakeHang::Execute;
        command.AddResponse(slow);
    });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT slow"));
    // Waits until the worker is really inside the client call. Without this the refusals would
    // race with a worker that is still picking the request up.
    ASSERT_TRUE(Fake().WaitUntilHanging(kDispatchWaitMs));

    // Each sender takes its own way into the handler, yet they must be refused alike: the
    // exception, the text and an unchanged request code.
    struct RefusalCase {
        const char* name;
        std::function<bool()> send;
    };
    const RefusalCase kCases[] = {
        {"execute", [&] { return handler.Execute(u"SELECT 2", kFetchModeDefault); }},
        {"execute_scripted", [&] { return handler.ExecuteScripted(u"SELECT 3"); }},
        {"synchronous_load", [&] { return handler.LoadObjects(u"other", nullptr); }},
        {"exporter_block",
         [&] {
             // The synchronous mark belongs to the next request. Here that request is refused, so
             // the mark is left with nothing to use it; the checks after the loop prove that
             // neither the running request nor the following one picks it up.
             handler.SetSynchronous();
             return handler.Execute(u"SELECT 4", kFetchModeBlocks);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.send(), CAsyncDBException);
        EXPECT_EQ(handler.GetResultText(), LangText(u"QueryIsRunning"));
        // The result text already speaks of the refusal, but the request code must still name the
        // running request. A refusal may not touch the state the worker's completion depends on.
        EXPECT_EQ(handler.GetRequestCode(), DBREQ_EXECUTE_SCRIPTED);
    }
    EXPECT_FALSE(handler.DescribeObject(SDbObject(), u"")) << "DescribeObject answers false instead of throwing";
    EXPECT_FALSE(handler.LoadForeignKeys()) << "LoadForeignKeys answers false instead of throwing";

    Fake().ReleaseHangs();
    ASSERT_TRUE(AwaitCompletion(handler)) << "a refused synchronous mark must not swallow the running completion";
    EXPECT_TRUE(handler.GetResult());
    // Two rows are what the slow statement was scripted with, so the refused requests have neither
    // cleared nor replaced its result.
    EXPECT_EQ(handler.GetResultSet().GetRowCount(), 2);
    // The list of executed texts holds the slow statement alone: the refusals happened before
    // anything was passed to the command.
    EXPECT_THAT(Fake().GetExecuted(), ElementsAre(CString(u"SELECT slow")));

    // No response is scripted for this text and its outcome is not checked. What counts is that a
    // completion arrives for it.
    ASSERT_TRUE(handler.Execute(u"SELECT 5", kFetchModeDefault));
    EXPECT_TRUE(AwaitCompletion(handler)) << "the refused exporter's mark did not carry over";
}

TEST_F(HandlerTest, RequestOnAClosedConnectionIsRefused) {
    KConnectionHandler handler;
    EXPECT_THROW(handler.ExecuteScripted(u"SELECT 1"), CAsyncDBException);
    // A handler without a connection gives the same text as a busy one, so the text cannot tell
    // the two apart; IsDisconnected can.
    EXPECT_EQ(handler.GetResultText(), LangText(u"QueryIsRunning"));
    EXPECT_THROW(handler.PostRequest(DBREQ_CONNECT), CAsyncDBException) << "connect needs a command and a worker";
    // Like DescribeObject and LoadForeignKeys on a busy handler, this one reports the refusal by
    // its value and does not throw.
    EXPECT_FALSE(handler.FetchNextResult());
}

// ---- Asynchronous and synchronous requests ----------------------------------------------------------

TEST_F(HandlerTest, AsynchronousRequestPostsItsCompletionWithTheResults) {
    Script([](CFakeDbCommand& command) {
        // Responses are matched by statement text, so one script can hold the success and the
        // failure that the two halves of the test ask for.
        SFakeResponse rows = FakeCountedRows(u"SELECT n FROM t", 3);
        rows.messages.push_back(SDbMessage{u"3 rows", u"", 0, 0});
        command.AddResponse(rows);
        command.AddResponse(FakeError(u"SELECT nothing", u"no such table", 1));
    });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));

    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT n FROM t"));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_TRUE(handler.GetResult());
    EXPECT_FALSE(handler.IsMorePending());
    EXPECT_EQ(handler.GetResultSet().GetRowCount(), 3);
    EXPECT_EQ(handler.GetFetchedRowCount(), 3);
    EXPECT_EQ(handler.GetRowsAffected(), 3);
    // A message goes into the result text with a line end of its own, which is why the expected
    // text ends in a carriage return and a line feed.
    EXPECT_EQ(handler.GetResultText(), u"3 rows\r\n");
    // Plan mode is switched on before the script statement and off after it. With no further
    // result pending both happen within the one request; NextResultFetchesTheFollowingResult
    // covers the case where the switch-off has to wait.
    EXPECT_EQ(Dialect(handler).plan_mode_on, 1);
    EXPECT_EQ(Dialect(handler).plan_mode_off, 1);
    EXPECT_TRUE(handler.IsIdle());

    // The return value says that the request was accepted, not how it went. The outcome is known
    // after the completion, through GetResult.
    ASSERT_TRUE(handler.Execute(u"SELECT nothing", kFetchModeDefault)) << "an asynchronous failure is no refusal";
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_FALSE(handler.GetResult());
    EXPECT_EQ(handler.GetRowsAffected(), 0);
    EXPECT_EQ(handler.GetResultText(), u"no such table\r\n");
    EXPECT_EQ(handler.GetResultSet().GetColumnCount(), 0) << "the previous rows were cleared";
}

// The owner's watch for a completion (TakeCompletionBriefly). Every
// completion reaches the owner exactly once: taken by the watch on the
// owner's thread, results readable at once, or else as the message. Watches
// of every length meet completions at every point, a zero-length one
// included. A watch that ends while the request still runs leaves the
// message to come.
TEST_F(HandlerTest, EachCompletionIsTakenByTheWatchOrPostedNeverBoth) {
    // With three statements and five watches the pairs repeat after 15 requests, so 300 requests
    // meet each pair 20 times.
    constexpr int kRequests = 300;
    constexpr int kGuardMicroseconds = 30000000; // only a guard against a hung test
    // Lengths in microseconds. The short ones can end before, during or after the request; the
    // last is long enough to wait for its end.
    const int kWatches[] = {0, 1, 5, 20, kGuardMicroseconds};
    const char16_t* const kStatements[] = {u"SELECT one", u"SELECT two", u"SELECT three"};
    Script([&](CFakeDbCommand& command) {
        // The row count names the statement: "SELECT two" gives two rows. A result left over from
        // another statement therefore shows as a wrong count.
        for (int rows = 1; rows <= 3; ++rows) {
            command.AddResponse(FakeCountedRows(kStatements[rows - 1], rows));
        }
        // Four rows, a count none of the other statements has, so the last check can be met only
        // by this response.
        SFakeResponse slow = FakeCountedRows(u"SELECT slow", 4);
        slow.hang = EFakeHang::Execute;
        command.AddResponse(slow);
    });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    EXPECT_FALSE(handler.TakeCompletionBriefly(kGuardMicroseconds)) << "nothing runs";

    int taken = 0;
    for (int index = 0; index < kRequests; ++index) {
        SCOPED_TRACE(index);
        // Neighbouring requests differ in their rows. Index 4 gives 4 % 3 + 1 = 2, so "SELECT two"
        // runs, while index 3 before it ran "SELECT one"; a result that was not renewed would be
        // noticed.
        const int rows = index % 3 + 1;
        ASSERT_TRUE(handler.ExecuteScripted(kStatements[rows - 1]));
        if (handler.TakeCompletionBriefly(kWatches[index % std::size(kWatches)])) {
            ++taken;
        } else {
            // A watch that came back empty-handed leaves the completion to the message queue. If
            // it were lost between the two, this wait would fail.
            ASSERT_TRUE(AwaitCompletion(handler));
        }
        // These checks follow at once on both paths: after a taken completion the handler must be
        // as idle and its rows as readable as after a dispatched message.
        ASSERT_TRUE(handler.IsIdle());
        ASSERT_TRUE(handler.GetResult());
        ASSERT_EQ(handler.GetResultSet().GetRowCount(), rows);
    }

    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT slow"));
    ASSERT_TRUE(Fake().WaitUntilHanging(kDispatchWaitMs));
    EXPECT_FALSE(handler.TakeCompletionBriefly(kWatches[3])) << "the request hangs";
    Fake().ReleaseHangs();
    // Messages come in order: one posted for a taken completion would have
    // been dispatched before this one.
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_EQ(handler.GetResultSet().GetRowCount(), 4);
    // Messages stand for the requests the watch did not take, plus the slow one. With 120 taken,
    // for example, 300 - 120 + 1 = 181 messages must have come; a completion delivered both ways
    // would make it more.
    EXPECT_EQ(CompletionsReceived(), kRequests - taken + 1);
    EXPECT_GT(taken, 0) << "the longest watch sees its request end";
}

// Statements queued behind a script statement run in the same request while
// each one before ends as a plain success (succeeded, no columns, no
// further result, no cancel asked for); each such statement's outcome is
// kept in order with its own counts and messages. A failure, rows or a
// cancel end the request with that statement, and what is still queued
// comes back untouched.
TEST_F(HandlerTest, QueuedStatementsRunOnlyBehindAPlainSuccess) {
    Script([](CFakeDbCommand& command) {
        // HOLD has no columns, no rows and no message, so once released it ends as a plain success
        // with 0 rows affected. That is the leading 0 in the expected outcomes.
        SFakeResponse hold{.text = u"HOLD"};
        hold.hang = EFakeHang::Execute;
        command.AddResponse(hold);
        for (int index = 1; index <= 4; ++index) {
            SFakeResponse plain{.text = CString(U16("PLAIN " + std::to_string(index)).c_str())};
            // No columns and no rows, but a rows-affected count equal to the number in the text.
            // The counts read back later thus tell which statements ran and in what order.
            plain.results.emplace_back(std::vector<SFakeColumn>{}, std::vector<std::vector<SFakeValue>>{}, index);
            plain.messages.push_back(SDbMessage{CString(U16("note " + std::to_string(index)).c_str()), u"", 0, 0});
            command.AddResponse(plain);
        }
        command.AddResponse(FakeError(u"FAIL", u"no such table"));
        command.AddResponse(FakeCountedRows(u"ROWS", 2));
    });
    // The outcome fields describe the statements that were passed on the way; the last_ fields
    // describe the one the request ended with, which the handler keeps as its own result.
    struct QueueCase {
        const char* name;
        const char16_t* stopper; // null: Cancel while the first statement runs
        std::vector<int> outcome_rows;
        bool last_succeeded;
        int last_rows;
        int left_queued;
    };
    // In the failure case HOLD, PLAIN 1 and PLAIN 2 give outcomes 0, 1 and 2, FAIL ends the
    // request, and PLAIN 3 and PLAIN 4 are left: 2 queued. ROWS ends it in the same way but
    // successfully, with its two rows on the handler. With a cancel HOLD itself is the last
    // statement, so there is no outcome and the 4 queued ones remain.
    const QueueCase kCases[] = {
        {"failure", u"FAIL", {0, 1, 2}, false, 0, 2},
        {"rows", u"ROWS", {0, 1, 2}, true, 2, 2},
        {"cancel", nullptr, {}, false, 0, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KConnectionHandler handler;
        ASSERT_TRUE(ConnectHandler(handler));
        EXPECT_FALSE(handler.QueueScripted(u"PLAIN 1")) << "nothing runs";
        ASSERT_TRUE(handler.ExecuteScripted(u"HOLD"));
        // The queue may be filled only while HOLD is certain to be running; QueueScripted answers
        // false when nothing runs, as checked just above.
        ASSERT_TRUE(Fake().WaitUntilHanging(kDispatchWaitMs));
        std::vector<const char16_t*> queue = {u"PLAIN 1", u"PLAIN 2"};
        if (c.stopper != nullptr) {
            queue.push_back(c.stopper);
        }
        queue.push_back(u"PLAIN 3");
        queue.push_back(u"PLAIN 4");
        for (const char16_t* text : queue) {
            ASSERT_TRUE(handler.QueueScripted(text));
        }
        if (c.stopper != nullptr) {
            Fake().ReleaseHangs();
        } else {
            EXPECT_TRUE(handler.Cancel());
        }
        ASSERT_TRUE(AwaitCompletion(handler));

        std::vector<int> outcome_rows;
        SStatementOutcome outcome;
        // Taking an outcome removes it, so the loop ends by itself when the request's outcomes are
        // used up.
        while (handler.TakeStatementOutcome(outcome)) {
            outcome_rows.push_back(outcome.rows_affected);
            EXPECT_EQ(outcome.data_set.GetColumnCount(), 0);
            // HOLD affects 0 rows and has no message, so it is left out here. Of the others, the
            // outcome with 2 rows must carry just "note 2", which shows that messages are not
            // gathered across statements.
            if (outcome.rows_affected > 0) {
                ASSERT_EQ(outcome.messages.size(), 1u);
                EXPECT_EQ(U8(outcome.messages[0].text), "note " + std::to_string(outcome.rows_affected));
            }
        }
        EXPECT_EQ(outcome_rows, c.outcome_rows);
        EXPECT_EQ(handler.GetResult(), c.last_succeeded);
        EXPECT_EQ(handler.GetResultSet().GetRowCount(), c.last_rows);
        EXPECT_EQ(handler.WithdrawQueued(), c.left_queued) << "what follows the stopper waits untouched";
        // The first call has emptied the queue, so a second one finds nothing to withdraw.
        EXPECT_EQ(handler.WithdrawQueued(), 0);
        // Taken as a base so that the one further execute shows that the withdrawn statements do
        // not come back with the next request.
        const int executed = Fake().GetCallCount(EFakeCall::Execute);
        ASSERT_TRUE(handler.ExecuteScripted(u"PLAIN 4"));
        ASSERT_TRUE(AwaitCompletion(handler));
        // A request made of one statement yields no outcome even when it succeeds, because the
        // last statement's result stays on the handler.
        EXPECT_FALSE(handler.TakeStatementOutcome(outcome)) << "a new request starts with nothing queued";
        EXPECT_EQ(Fake().GetCallCount(EFakeCall::Execute), executed + 1);
    }
}

// A request whose diagnostics say the session is gone completes as failed
// and leaves the handler disconnected: later requests are refused without
// reaching the command, and a reconnect (Stop keeping the command, Start)
// runs statements again.
TEST_F(HandlerTest, LostConnectionLeavesTheHandlerDisconnectedUntilReconnected) {
    Script([](CFakeDbCommand& command) {
        SFakeResponse lost = FakeError(u"SELECT lost", u"server closed the connection", 1);
        lost.once = true;
        // Sets the mark on the command from inside the running statement, where a client's
        // diagnostics would set it. The handler has to notice it when the request ends.
        lost.action = [](CDbCommand& lost_command) { lost_command.connectionLost = true; };
        command.AddResponse(lost);
        command.AddResponse(FakeCountedRows(u"SELECT after", 1));
    });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    // A run with no loss comes first, so that the later checks show the lost mark comes from the
    // failing statement and not from running statements as such.
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT after"));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_FALSE(handler.IsConnectionLost()) << "a statement that succeeds leaves the session as it was";

    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT lost"));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_FALSE(handler.GetResult());
    EXPECT_EQ(handler.GetResultText(), u"server closed the connection\r\n");
    EXPECT_TRUE(handler.IsConnectionLost());
    EXPECT_TRUE(handler.IsDisconnected());
    // Not idle although nothing runs: idle means ready for a request, which a lost session is not.
    EXPECT_FALSE(handler.IsIdle());
    const int executed = Fake().GetCallCount(EFakeCall::Execute);
    EXPECT_THROW(handler.ExecuteScripted(u"SELECT after"), CAsyncDBException);
    // The execute count has not moved, so the refusal came from the handler's own state and not
    // from a failed attempt on the dead session.
    EXPECT_EQ(Fake().GetCallCount(EFakeCall::Execute), executed);

    // The order matters: Stop ends the worker and clears the lost mark but keeps the command, and
    // Start then connects again with it, with no new server, user or password to pass.
    handler.Stop(/*keep_command=*/true);
    EXPECT_FALSE(handler.IsConnectionLost());
    ASSERT_TRUE(handler.Start(/*start_thread=*/true, /*type_changed=*/false));
    EXPECT_TRUE(handler.IsIdle());
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT after"));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_TRUE(handler.GetResult());
    EXPECT_FALSE(handler.IsConnectionLost());
}

TEST_F(HandlerTest, SynchronousRequestsWaitAndPostNothing) {
    // A change of database reaches the command as USE and the name, so this one response makes the
    // name "nowhere" fail while "archive" goes through.
    Script([](CFakeDbCommand& command) { command.AddResponse(FakeError(u"USE nowhere", u"unknown database", 0)); });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    // The connect was synchronous as well and left its code here. Clearing the list lets the check
    // at the end name just the requests of this test.
    m_wait->codes.clear();

    const std::vector<KNameFilter> filters{KNameFilter(1, u"A*", u""), KNameFilter(2, u"", u"TMP*")};
    EXPECT_TRUE(handler.LoadObjects(u"sales", &filters));
    EXPECT_EQ(Dialect(handler).loaded_database, u"sales");
    EXPECT_EQ(Dialect(handler).filter_count, 2);
    // What painting reads while the next request runs: the worker published it.
    const std::shared_ptr<const KObjectSnapshot> published = Dialect(handler).Objects.GetPublished();
    ASSERT_NE(published, nullptr);
    ASSERT_NE(published->FindByName(u"orders"), nullptr);
    EXPECT_EQ(CString(published->FindByName(u"orders")->schema), u"sales");

    SDbObject object;
    object.SetName(u"orders");
    EXPECT_TRUE(handler.DescribeObject(object, u""));
    // The dialect's fields can be read directly after the call: a synchronous request has ended
    // when it returns, so the worker no longer uses the dialect.
    EXPECT_EQ(Dialect(handler).ScriptText, u"orders|int");

    EXPECT_TRUE(handler.InitSession(0x2000));
    EXPECT_EQ(Dialect(handler).ExecFlags, 0x2000u);

    EXPECT_TRUE(handler.SetCurrentDatabase(u"archive"));
    EXPECT_EQ(handler.GetCurrentDatabase(), u"archive");

    // A failed synchronous request throws, since no completion will come to tell the caller. An
    // asynchronous failure is read from GetResult instead.
    EXPECT_THROW(handler.SetCurrentDatabase(u"nowhere"), CAsyncDBException);
    EXPECT_EQ(handler.GetResultText(), u"unknown database\r\n");
    EXPECT_TRUE(handler.IsIdle());

    // The rejected database change stands in the list too: its failure was found by waiting for
    // the request, not by a check made beforehand.
    EXPECT_THAT(m_wait->codes, ElementsAre(DBREQ_LOAD_OBJECTS, DBREQ_DESCRIBE_OBJECT, DBREQ_INIT_SESSION,
                                           DBREQ_SET_DATABASE, DBREQ_SET_DATABASE));
    // Messages wait in the queue until they are dispatched, so the count proves something only
    // after the queue has been run empty.
    m_owner.DispatchPending();
    EXPECT_EQ(CompletionsReceived(), 0);
}

TEST_F(HandlerTest, ServerInformationRunsTheEntrysOperation) {
    Script([](CFakeDbCommand& command) { command.AddResponse(FakeCountedRows(u"CATALOG", 2)); });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    struct InfoCase {
        const char* name;
        int index;
        bool result;
        int operation;
    };
    // The index counts from 0 and the dialect has two entries, so 1 is the last valid one and 2 is
    // already outside. A bad index is still accepted as a request and fails at its completion.
    const InfoCase kCases[] = {
        {"second_entry", 1, true, 62},
        {"past_the_end", 2, false, 0},
        {"negative", -1, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that 0 afterwards means no operation ran, rather than showing
        // the 62 of the case before.
        Dialect(handler).last_operation = 0;
        ASSERT_TRUE(handler.RunServerInfoItem(SDbObject(), c.index));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_EQ(handler.GetResult(), c.result);
        EXPECT_EQ(Dialect(handler).last_operation, c.operation);
    }
    EXPECT_EQ(Dialect(handler).last_operation_flags, 0x20000u);
}

TEST_F(HandlerTest, BuildScriptBuildsThroughTheDialect) {
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    SDbObject orders;
    orders.Set(u"", u"", u"orders", u"", OBJ_TABLE, 0);
    // The script flags and the layout flags travel separately and must reach the dialect
    // unchanged, as the two checks on its last flags confirm.
    ASSERT_TRUE(handler.BuildScript(orders, SCRIPT_CREATE | SCRIPT_PHYSICAL, LAYOUT_COMMA_FIRST));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_TRUE(handler.GetResult()) << U8(handler.GetResultText());
    EXPECT_EQ(U8(handler.GetDialect()->ScriptText), "CREATE TABLE orders");
    EXPECT_EQ(Dialect(handler).last_script_flags, SCRIPT_CREATE | SCRIPT_PHYSICAL);
    EXPECT_EQ(Dialect(handler).last_layout_flags, LAYOUT_COMMA_FIRST);

    // A CREATE part the dialect cannot build fails the request with a reason.
    SDbObject missing = orders;
    // A copy of the same table object with another name, so the name alone makes the difference
    // between a built script and a failure.
    missing.SetName(u"missing");
    ASSERT_TRUE(handler.BuildScript(missing, SCRIPT_CREATE, 0));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_FALSE(handler.GetResult());
    EXPECT_THAT(U8(handler.GetResultText()), HasSubstr(U8(LangText(u"ObjectScriptUnavailable"))));
    EXPECT_TRUE(handler.IsIdle());
}

TEST_F(HandlerTest, ExceptionInARequestFailsItAndKeepsTheWorker) {
    // The action throws on the worker in the middle of a statement. An exception that got out of
    // the worker's thread would end the process, so each kind has to be turned into a failed
    // request.
    struct ThrowCase {
        const char* name;
        std::function<void(CDbCommand&)> action;
        const char* message; // expected in the result text
    };
    const ThrowCase kCases[] = {
        {"db_exception", [](CDbCommand&) { throw DBException(); }, ""},
        {"k_exception", [](CDbCommand&) { throw KException(CString(u"Bad node index")); }, "Bad node index"},
        {"std_exception", [](CDbCommand&) { throw std::runtime_error("broken"); }, "broken"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Script([&](CFakeDbCommand& command) {
            SFakeResponse response = FakeCountedRows(u"SELECT 1", 1);
            // The response itself is a good one with a row; only the exception can make the
            // request fail.
            response.action = c.action;
            command.AddResponse(response);
        });
        KConnectionHandler handler;
        ASSERT_TRUE(ConnectHandler(handler));
        ASSERT_TRUE(handler.Execute(u"SELECT 1", kFetchModeDefault));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_FALSE(handler.GetResult());
        EXPECT_FALSE(handler.IsMorePending());
        EXPECT_THAT(U8(handler.GetResultText()), HasSubstr(c.message));
        // The test never calls Cancel. The one call comes from the handler's own treatment of the
        // exception, which cancels the statement it broke out of.
        EXPECT_EQ(Fake().GetCallCount(EFakeCall::Cancel), 1);
        EXPECT_TRUE(handler.IsIdle());
    }
}

// ---- Fetch modes -------------------------------------------------------------------------------------

TEST_F(HandlerTest, FetchModesReadTheRowsTheyPromise) {
    // A negative rows_in_result stands for a statement that fails; from 0 up it is the number of
    // rows the fake has to offer.
    struct FetchCase {
        const char* name;
        int fetch_mode;
        int row_limit;
        int rows_in_result;
        bool result;
        int rows;
        bool more;
        int fetch_calls;
    };
    // With a row limit of 2 and 3 rows on offer, 2 are read and nothing stays pending, since the
    // limit ends the read. A full block leaves more pending even if the result held exactly that
    // many rows, because only a short block, such as the 5 rows here, proves the end. A failed
    // statement is never fetched from.
    const FetchCase kCases[] = {
        {"default_all_rows", kFetchModeDefault, 0, 3, true, 3, false, 1},
        {"default_row_limit", kFetchModeDefault, 2, 3, true, 2, false, 1},
        {"block_full", kFetchModeBlocks, 0, kFetchBlockRows, true, kFetchBlockRows, true, 1},
        {"block_short", kFetchModeBlocks, 0, 5, true, 5, false, 1},
        {"no_rows", kFetchModeNoRows, 0, 3, true, 0, false, 0},
        {"block_after_failed_statement", kFetchModeBlocks, 0, -1, false, 0, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Script([&](CFakeDbCommand& command) {
            command.AddResponse(c.rows_in_result < 0 ? FakeError(u"SELECT x", u"failed")
                                                     : FakeCountedRows(u"SELECT x", c.rows_in_result));
        });
        KConnectionHandler handler;
        ASSERT_TRUE(ConnectHandler(handler));
        // The limit is a field of the dialect and is set between the connect and the request,
        // while the worker is idle.
        Dialect(handler).RowLimit = c.row_limit;
        ASSERT_TRUE(handler.Execute(u"SELECT x", c.fetch_mode));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_EQ(handler.GetResult(), c.result);
        EXPECT_EQ(handler.GetResultSet().GetRowCount(), c.rows);
        EXPECT_EQ(handler.IsMorePending(), c.more);
        EXPECT_EQ(Fake().GetCallCount(EFakeCall::Fetch), c.fetch_calls);
        // The cursor stays open only while more rows are pending. In the other cases, a failed
        // statement and one without a fetch included, it is closed once before the request ends.
        EXPECT_EQ(Fake().GetCallCount(EFakeCall::CloseCursor), c.more ? 0 : 1);
    }
}

TEST_F(HandlerTest, FetchMoreStreamsBlocksUntilAShortOne) {
    // One full block and 3 rows over: the first request must stop with more pending, and the
    // second finds a short block and so the end.
    Script([](CFakeDbCommand& command) { command.AddResponse(FakeCountedRows(u"SELECT big", kFetchBlockRows + 3)); });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));

    handler.SetSynchronous();
    ASSERT_TRUE(handler.Execute(u"SELECT big", kFetchModeBlocks));
    EXPECT_EQ(handler.GetResultSet().GetRowCount(), kFetchBlockRows);
    EXPECT_TRUE(handler.IsMorePending());

    // The mark has to be set again, as it holds for one request. Without it this fetch would be
    // asynchronous and the rows could not be read straight after the call.
    handler.SetSynchronous();
    ASSERT_TRUE(handler.FetchMore());
    // The result set holds the new block alone, 3 rows and not the sum; whoever exports the rows
    // has to use up a block before asking for the next.
    EXPECT_EQ(handler.GetResultSet().GetRowCount(), 3);
    // The fake's values count from 0, so the first block ends at kFetchBlockRows - 1 and the next
    // must begin at kFetchBlockRows. A block that was skipped or read twice would shift this.
    EXPECT_EQ(handler.GetResultSet().GetInt(0, 0), kFetchBlockRows) << "the block follows the first";
    EXPECT_FALSE(handler.IsMorePending());
    EXPECT_EQ(Fake().GetCallCount(EFakeCall::CloseCursor), 1);
    EXPECT_THAT(m_wait->codes, ElementsAre(DBREQ_CONNECT, DBREQ_EXECUTE, DBREQ_FETCH_MORE));
    m_owner.DispatchPending();
    EXPECT_EQ(CompletionsReceived(), 0);
}

TEST_F(HandlerTest, NextResultFetchesTheFollowingResult) {
    Script([](CFakeDbCommand& command) {
        SFakeResponse two = FakeCountedRows(u"EXEC two_results", 2);
        SFakeResult second;
        // The second result differs from the first in column name, type and row count, so
        // leftovers of the first would show in each of these.
        second.columns = {{u"name", DSV_TEXT}};
        second.rows = {{CString(u"a")}, {CString(u"b")}, {CString(u"c")}};
        two.results.push_back(second);
        command.AddResponse(two);
    });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    ASSERT_TRUE(handler.ExecuteScripted(u"EXEC two_results"));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_EQ(handler.GetResultSet().GetRowCount(), 2);
    EXPECT_TRUE(handler.IsMorePending());
    EXPECT_EQ(Dialect(handler).plan_mode_off, 0) << "plan mode stays on while results are pending";

    // Asynchronous like the statement that started it: the call hands the fetch to the worker, and
    // the rows are there after a second completion.
    ASSERT_TRUE(handler.FetchNextResult());
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_EQ(handler.GetResultSet().GetRowCount(), 3);
    EXPECT_EQ(CString(handler.GetResultSet().GetColumnName(0)), u"name");
    EXPECT_FALSE(handler.IsMorePending());
    EXPECT_EQ(Dialect(handler).plan_mode_off, 1);
    EXPECT_FALSE(handler.FetchNextResult()) << "nothing pending: nothing posted";
    EXPECT_TRUE(handler.IsIdle());
}

// ---- Cancel and stop -------------------------------------------------------------------------------

TEST_F(HandlerTest, CancelEndsAHangingRequestAsFailed) {
    struct CancelCase {
        const char* name;
        EFakeHang hang;
    };
    // The hang sits once in the statement and once in the reading of its rows, since the worker is
    // in a different client call each time and a cancel must end both.
    const CancelCase kCases[] = {{"in_execute", EFakeHang::Execute}, {"in_fetch", EFakeHang::Fetch}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Script([&](CFakeDbCommand& command) {
            SFakeResponse slow = FakeCountedRows(u"SELECT slow", 4);
            slow.hang = c.hang;
            command.AddResponse(slow);
            command.AddResponse(FakeCountedRows(u"SELECT quick", 1));
        });
        KConnectionHandler handler;
        ASSERT_TRUE(ConnectHandler(handler));
        EXPECT_FALSE(handler.Cancel()) << "nothing to cancel while idle";
        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT slow"));
        ASSERT_TRUE(Fake().WaitUntilHanging(kDispatchWaitMs));
        EXPECT_TRUE(handler.IsBusy());
        // Zero in both cases: even the hang in the fetch comes before a row has been handed over.
        EXPECT_EQ(handler.GetFetchedRowCount(), 0);

        // True means that the cancel was asked for. The request is still the worker's until its
        // completion arrives, so the result is read only after that.
        EXPECT_TRUE(handler.Cancel());
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_FALSE(handler.GetResult());
        EXPECT_TRUE(handler.WasCancelled());
        EXPECT_THAT(U8(handler.GetResultText()), HasSubstr(U8(LangText(u"QueryCancelled"))));

        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT quick"));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_TRUE(handler.GetResult()) << "the connection works after a cancel";
        // The cancelled mark belongs to one request; if it stayed, the next success would be shown
        // as cancelled.
        EXPECT_FALSE(handler.WasCancelled());
    }
}

// The worker owns the dialect while a request runs (a connect sets its
// flags): a window's command states read the flags the handler saw last.
TEST_F(HandlerTest, ExecFlagsReadDuringARequestAreTheOnesSeenBefore) {
    // The promises are shared and captured by value, so the blocked response holds them itself and
    // does not depend on this function's locals.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> has_entered = entered->get_future();
    // Captured by reference because the script has to be registered before the connect, and the
    // connect is what gives the handler its dialect. It is filled in before the statement that
    // uses it is sent.
    CSQLScriptor* dialect = nullptr;
    Script([&](CFakeDbCommand& command) {
        SFakeResponse changing = FakeCountedRows(u"SELECT changing", 1);
        changing.action = [&dialect, released, entered](CDbCommand&) {
            // The flags change before the signal, so once has_entered is ready the dialect surely
            // holds the new value and the comparison below is not a matter of luck.
            dialect->ExecFlags = EXEC_STATISTICS;
            entered->set_value();
            released.wait();
        };
        command.AddResponse(changing);
    });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    dialect = handler.GetDialect();
    const DWORD before = handler.GetExecFlags();
    // The bit must be clear beforehand; otherwise the old and the new flags could be equal and the
    // test would prove nothing.
    ASSERT_EQ(before & EXEC_STATISTICS, 0u);
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT changing"));
    has_entered.wait();
    // The dialect already holds EXEC_STATISTICS at this point. Getting the old value shows that
    // the handler answers from its own copy and does not read a dialect the worker is writing to.
    EXPECT_EQ(handler.GetExecFlags(), before);
    release->set_value();
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_EQ(handler.GetExecFlags(), EXEC_STATISTICS);
}

TEST_F(HandlerTest, StopCancelsARunningRequestAndEndsTheWorker) {
    Script([](CFakeDbCommand& command) {
        SFakeResponse slow = FakeCountedRows(u"SELECT slow", 1);
        slow.hang = EFakeHang::Execute;
        command.AddResponse(slow);
    });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT slow"));
    ASSERT_TRUE(Fake().WaitUntilHanging(kDispatchWaitMs));
    // Fetched before Stop, which destroys the command; afterwards the shared counts are what is
    // left to ask.
    const auto counts = m_factory.GetLastCounts();

    handler.Stop(/*keep_command=*/false);
    EXPECT_TRUE(handler.IsDisconnected());
    EXPECT_FALSE(handler.IsBusy());
    // Stop itself brings the handler back to the idle code, with no completion dispatched, so a
    // caller can rely on the state as soon as it returns.
    EXPECT_EQ(handler.GetRequestCode(), DBREQ_IDLE);
    EXPECT_EQ(handler.GetCommand(), nullptr);
    EXPECT_EQ(handler.GetSessionWord(), 0);
    EXPECT_EQ(counts->Get(EFakeCall::Cancel), 1);
    EXPECT_EQ(counts->Get(EFakeCall::Disconnect), 1);
    EXPECT_TRUE(counts->destroyed.load());
    EXPECT_NE(handler.GetDialect(), nullptr) << "the dialect outlives a stop";
}

TEST_F(HandlerTest, StopGivesUpAWorkerThatIgnoresCancel) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> has_entered = entered->get_future();
    Script([&](CFakeDbCommand& command) {
        SFakeResponse stuck = FakeCountedRows(u"SELECT stuck", 1);
        stuck.once = true;
        // A client library that ignores the cancel and returns when it likes.
        stuck.action = [released, entered](CDbCommand&) {
            entered->set_value();
            released.wait();
        };
        command.AddResponse(stuck);
        command.AddResponse(FakeCountedRows(u"SELECT after", 2));
    });
    KLogCapture log;
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT stuck"));
    has_entered.wait();
    // Kept now because the factory's last counts will belong to the new command after the
    // reconnect, while the checks at the end are about this one.
    const auto stuck_counts = m_factory.GetLastCounts();
    // Used only for comparing addresses. The stuck worker keeps this dialect alive, so the new one
    // cannot happen to be placed at the same address.
    const CSQLScriptor* stuck_dialect = handler.GetDialect();

    // The bound of 20 ms runs out while the worker is blocked. Stop then lets go of worker,
    // command and dialect together, although the caller asked to keep the command.
    handler.Stop(/*keep_command=*/true, /*wait_ms=*/20);
    EXPECT_TRUE(handler.IsDisconnected());
    EXPECT_FALSE(handler.IsBusy());
    EXPECT_EQ(handler.GetCommand(), nullptr) << "a command still in use cannot be kept";
    EXPECT_NE(handler.GetDialect(), stuck_dialect) << "the stuck worker keeps its dialect";
    EXPECT_NE(handler.GetDialect(), nullptr) << "the windows go on with a fresh one";
    // The cancel travels on a thread of its own.
    for (int tries = 0; tries < 3000 && stuck_counts->Get(EFakeCall::Cancel) == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(stuck_counts->Get(EFakeCall::Cancel), 1);
    const auto events = log.Events();
    ASSERT_FALSE(events.empty());
    // Giving a worker up is reported as an error and is the last thing logged so far, which tells
    // a maintainer that a thread was left behind.
    EXPECT_EQ(events.back().level, kLogError);

    // The handler works again with a new connection while the old worker waits.
    ASSERT_TRUE(ConnectHandler(handler));
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT after"));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_EQ(handler.GetResultSet().GetRowCount(), 2);
    // Taken before the old worker is released, so that a completion it might post would raise the
    // count.
    const int completions = CompletionsReceived();

    // When the stuck call returns, the old worker ends by itself, frees its
    // command and never reaches the owner.
    release->set_value();
    for (int tries = 0; tries < 3000 && !stuck_counts->destroyed.load(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(stuck_counts->destroyed.load());
    EXPECT_EQ(stuck_counts->Get(EFakeCall::Disconnect), 1);
    // The old command is gone by now, so a message from its worker would already be in the queue;
    // dispatching brings it into the count.
    m_owner.DispatchPending();
    EXPECT_EQ(CompletionsReceived(), completions);
}

// A server that does not answer holds the client's cancel as long as it
// stays silent. Neither Cancel nor Stop waits for it: the window thread
// never calls into the client while a request runs, and Stop gives the
// connection up after its bound. Were either to wait, this test would hang.
TEST_F(HandlerTest, CancelAndStopNeverWaitForACancelTheServerHolds) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // Carries the id of the thread that enters the client's cancel, so one promise gives both the
    // moment and the proof of where it runs.
    auto entered = std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> cancel_thread = entered->get_future();
    Script([&](CFakeDbCommand& command) {
        SFakeResponse slow = FakeCountedRows(u"SELECT pg_sleep(30)", 1);
        slow.hang = EFakeHang::Execute;
        command.AddResponse(slow);
        // The cancel blocks while the statement hangs too, so neither side can free the other
        // until the test lets go.
        command.SetCancelAction([released, entered] {
            entered->set_value(std::this_thread::get_id());
            released.wait();
        });
    });
    KLogCapture log;
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    EXPECT_FALSE(handler.IsCancelPending());
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT pg_sleep(30)"));
    ASSERT_TRUE(Fake().WaitUntilHanging(kDispatchWaitMs));
    const auto counts = m_factory.GetLastCounts();

    EXPECT_TRUE(handler.Cancel());
    // Waiting for the id also makes sure that the cancel is inside the client from here on. The
    // pending and busy checks that follow rest on that.
    EXPECT_NE(cancel_thread.get(), std::this_thread::get_id()) << "the client's cancel runs off the window thread";
    EXPECT_TRUE(handler.IsCancelPending());
    EXPECT_TRUE(handler.IsBusy()) << "the request runs on until the client lets it go";
    EXPECT_TRUE(handler.Cancel()) << "a second cancel joins the one on its way";

    handler.Stop(/*keep_command=*/false, /*wait_ms=*/50);
    EXPECT_TRUE(handler.IsDisconnected());
    EXPECT_FALSE(handler.IsBusy());
    // The cancel is still held inside the client, but it belongs to the connection that was given
    // up; the handler no longer counts it as its own.
    EXPECT_FALSE(handler.IsCancelPending());
    EXPECT_EQ(handler.GetCommand(), nullptr);
    // Cancel was called twice and Stop came on top, yet the client saw one call, because the later
    // ones joined the cancel already on its way.
    EXPECT_EQ(counts->Get(EFakeCall::Cancel), 1);
    const auto events = log.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().level, kLogError);

    // A wait of 0 ms only asks for the present state, and false says that a given-up worker is
    // still running.
    EXPECT_FALSE(WaitForAbandonedWorkers(0)) << "the given-up worker still waits on the server";

    // When the server answers at last, the given-up connection ends by
    // itself, disconnects after the cancel has left the client and never
    // reaches the owner.
    release->set_value();
    EXPECT_TRUE(WaitForAbandonedWorkers(kDispatchWaitMs));
    // The command is polled for separately, since the end of the worker need not be the moment the
    // last holder of the command lets go of it.
    for (int tries = 0; tries < 3000 && !counts->destroyed.load(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(counts->destroyed.load());
    EXPECT_EQ(counts->Get(EFakeCall::Disconnect), 1);
    m_owner.DispatchPending();
    EXPECT_EQ(CompletionsReceived(), 0);
}

// The request a held cancel was meant for ends by itself and the next one
// runs: a Cancel of the next one is not lost behind the first, and the first
// is not sent to the next one twice.
TEST_F(HandlerTest, ACancelForALaterRequestFollowsOneStillInsideTheClient) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> has_entered = entered->get_future();
    // Atomic because the threads that run the cancel action raise it, while the worker in the
    // second response and the test thread read it.
    auto cancels = std::make_shared<std::atomic<int>>(0);
    Script([&](CFakeDbCommand& command) {
        SFakeResponse first = FakeCountedRows(u"SELECT first", 1);
        first.hang = EFakeHang::Execute;
        command.AddResponse(first);
        SFakeResponse second = FakeCountedRows(u"SELECT second", 1);
        // Runs until a second cancel reaches the client.
        second.action = [cancels](CDbCommand&) {
            for (int tries = 0; tries < 3000 && cancels->load() < 2; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        command.AddResponse(second);
        command.SetCancelAction([cancels, entered, released] {
            // fetch_add gives the value from before: the first cancel sees 0 and is held, the
            // second sees 1 and returns at once. The promise is thus set a single time; setting it
            // again would throw.
            if (cancels->fetch_add(1) == 0) {
                entered->set_value();
                released.wait();
            }
        });
    });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT first"));
    ASSERT_TRUE(Fake().WaitUntilHanging(kDispatchWaitMs));
    EXPECT_TRUE(handler.Cancel());
    // The first cancel has to be inside the client before its request ends, or the test would not
    // meet the overlap it is about.
    has_entered.wait();
    EXPECT_TRUE(handler.Cancel()) << "the same request: joins the cancel on its way";

    Fake().ReleaseHangs(); // the first request ends by itself
    ASSERT_TRUE(AwaitCompletion(handler));
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT second"));
    // The first cancel is still held, so this one can only be noted for later. The count stays at
    // 1 until the release lets the first one return, then the second is sent, the count becomes 2
    // and the second response stops waiting.
    EXPECT_TRUE(handler.Cancel());
    EXPECT_TRUE(handler.IsCancelPending());
    release->set_value();
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_EQ(cancels->load(), 2) << "one cancel for each request";
    EXPECT_TRUE(handler.WasCancelled());
    // The request can complete a little before the cancel has returned from the client, so the
    // pending state is given time to clear.
    for (int tries = 0; tries < 3000 && handler.IsCancelPending(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(handler.IsCancelPending());
}

TEST_F(HandlerTest, DestroyingABusyHandlerStopsIt) {
    Script([](CFakeDbCommand& command) {
        SFakeResponse slow = FakeCountedRows(u"SELECT slow", 1);
        slow.hang = EFakeHang::Fetch;
        command.AddResponse(slow);
    });
    // Declared outside the block so that the counts can be read after the handler's destructor has
    // run at its end.
    std::shared_ptr<SFakeCallCounts> counts;
    {
        KConnectionHandler handler;
        ASSERT_TRUE(ConnectHandler(handler));
        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT slow"));
        ASSERT_TRUE(Fake().WaitUntilHanging(kDispatchWaitMs));
        counts = m_factory.GetLastCounts();
    }
    // Nothing is dispatched or waited for in between: when the destructor returns, the request has
    // been cancelled and the command destroyed.
    EXPECT_TRUE(counts->destroyed.load());
    EXPECT_EQ(counts->Get(EFakeCall::Cancel), 1);
}

// A plain Execute request (a window's own statement, the start-up script)
// leaves through the dialect as a script's statement does: on PostgreSQL a
// '?' operator reaches the server inside a DO block, and a statement no DO
// block runs is refused with nothing sent.
TEST_F(HandlerTest, PlainRequestsSendWhatTheDialectDecides) {
    // Puts the real PostgreSQL dialect in place of the test one, since what is sent depends on its
    // rules. It has to be set before the connect, which creates the dialect.
    SetDialectFactoryForTesting([](DBMS_TYPE) { return std::make_unique<CPostgreSqlScriptor>(); });
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    // The connect sends statements of its own, so their number is noted and they are cut off
    // before the comparison.
    const std::size_t before = Fake().GetExecuted().size();
    ASSERT_TRUE(handler.Execute(u"CREATE VIEW v AS SELECT id FROM t WHERE doc ? 'a'", kFetchModeNoRows));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_TRUE(handler.GetResult());
    // The first question mark stands in a comment that the line break ends, the second outside it.
    // The second one calls for a DO block, and VACUUM cannot run in one.
    ASSERT_TRUE(handler.Execute(u"VACUUM t -- ?\n ?", kFetchModeNoRows));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_FALSE(handler.GetResult());
    ASSERT_FALSE(Fake().messages.empty());
    EXPECT_THAT(U8(Fake().messages.back().text.View()), HasSubstr("VACUUM cannot run inside a DO block"));
    std::vector<std::string> sent;
    for (const CString& text : Fake().GetExecuted()) {
        sent.push_back(U8(text.View()));
    }
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    // The schema read at connect stands: neither statement can move it, so
    // no request asks the session for it again.
    EXPECT_THAT(sent, ElementsAre("DO $tw$BEGIN\nEXECUTE $twsql$CREATE VIEW v AS SELECT id FROM t WHERE doc ? 'a'\n"
                                  "$twsql$;\nEND$tw$"));
}

// psql's own lines and COPY ... FROM STDIN get the same decision on both
// routes, a script's statement and a plain Execute (History's Execute, a
// window's own statement): none reaches the server as SQL. A line that
// changes nothing is passed over, one that decides what runs is refused
// naming it, COPY data goes as INSERT statements, and a COPY without its data
// is refused rather than left waiting for data.
TEST_F(HandlerTest, PsqlLinesAndCopyDataTakeTheSameDecisionOnEveryRoute) {
    constexpr std::int32_t kIdentityServerVersion = 160000; // takes OVERRIDING SYSTEM VALUE
    SetDialectFactoryForTesting([](DBMS_TYPE) { return std::make_unique<CPostgreSqlScriptor>(); });
    const struct {
        const char* name;
        const char16_t* statement;
        bool result;
        const char* message;           // a message of the request holds it
        std::vector<std::string> sent; // what reached the server
    } kCases[] = {
        {"set_passed_over", u"\\set tw_x 1", true, "Skipped the psql command \\set tw_x 1", {}},
        {"echo_passed_over", u"\\echo hello", true, "Skipped the psql command \\echo hello", {}},
        {"if_refused", u"\\if false", false, "line \\if false", {}},
        {"include_refused", u"\\i other.sql", false, "line \\i other.sql", {}},
        {"connect_elsewhere_refused", u"\\connect other", false, "(\\connect other)", {}},
        {"copy_with_data_loaded",
         u"COPY t (a, b) FROM stdin;\n1\tx\n2\t\\N\n\\.",
         true,
         "COPY 2",
         {"INSERT INTO t (a, b) OVERRIDING SYSTEM VALUE VALUES\n(E'1', E'x'),\n(E'2', NULL)"}},
        {"copy_without_data_refused", u"COPY t FROM stdin;", false, "came without its data lines", {}},
        {"plain_sql_sent", u"SELECT 1", true, "", {"SELECT 1"}},
    };
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    // As the server answered at connect.
    auto& dialect = dynamic_cast<CPostgreSqlScriptor&>(*handler.GetDialect());
    // The fake command has no real server behind it, so the session's database, user and version
    // are filled in by hand for the decisions that depend on them.
    dialect.SessionDatabase = u"sales";
    dialect.SessionUser = u"scott";
    dialect.ServerVersionNumber = kIdentityServerVersion;
    for (const auto& c : kCases) {
        // Both routes run on the same connection, one after the other, so a refused or skipped
        // statement must also leave the handler fit for the next.
        for (const bool plain : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (plain ? " (plain)" : " (script)"));
            const std::size_t before = Fake().GetExecuted().size();
            // A refused line is still accepted as a request. The refusal is found when the worker
            // handles the statement and comes back with the completion.
            ASSERT_TRUE(plain ? handler.Execute(c.statement, kFetchModeDefault) : handler.ExecuteScripted(c.statement));
            ASSERT_TRUE(AwaitCompletion(handler));
            EXPECT_EQ(handler.GetResult(), c.result);
            EXPECT_THAT(U8(handler.GetResultText().View()), HasSubstr(c.message));
            std::vector<std::string> sent;
            for (std::size_t index = before; index < Fake().GetExecuted().size(); ++index) {
                sent.push_back(U8(Fake().GetExecuted()[index].View()));
            }
            EXPECT_EQ(sent, c.sent);
        }
    }
}

// A synchronous request with no wait installed is a part left unconnected:
// it asserts, naming the setter.
TEST(RequestWaitDeathTest, WaitingWithoutAWaitAsserts) {
    // In this style the child process starts the test program anew and runs just this test,
    // instead of going on from a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Takes the wait away for this scope. The test stands outside the HandlerTest fixture, whose
    // tests read their codes from a wait in m_wait.
    const KSyncRequestWaitScope scope(nullptr);
    // The text is matched against what the dying process writes to its error output, so the
    // assertion has to go on naming the setter.
    EXPECT_DEATH(GetSyncRequestWait(), "SetSyncRequestWait");
}
