/*
 * Drives the scripted command through its public calls and checks that it behaves as a caller of a
 * real back end expects. The usual path is to add responses, run a statement with Execute, drain
 * the open result with Fetch or FetchRow, and step to the next with MoreResults. The hang tests
 * put those calls on a second thread, because a hanging call returns only after Cancel or
 * ReleaseHangs from elsewhere. The last test gets its command through an installed factory
 * instead, and reads the call counts after both command and factory are gone.
 */
#include "dbaccess/testing/fake_db_command.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/exception.h"

namespace {

// An upper bound, not a delay: WaitUntilHanging returns as soon as a call hangs, so the full 30
// seconds pass only when a test is failing.
constexpr DWORD kPatienceMs = 30000;

// Rows of one int column holding 0 to count - 1. Each value equals its row's position, which lets
// a test tell from a block's first value where that block began.
std::vector<std::vector<SFakeValue>> NumberRows(int count) {
    std::vector<std::vector<SFakeValue>> rows;
    for (int row_idx = 0; row_idx < count; ++row_idx) {
        rows.push_back({std::int32_t{row_idx}});
    }
    return rows;
}

TEST(FakeDbCommandTest, FetchesScriptedRowsIntoADataSet) {
    CFakeDbCommand fake(DBMS_POSTGRESQL);
    SFakeResponse response = FakeRows(u"select * from t",
                                      {{u"id", DSV_INT},
                                       {u"name", DSV_TEXT, kColumnVarText, u"VARCHAR (10)"},
                                       {u"big", DSV_INT64},
                                       {u"at", DSV_DATETIME},
                                       {u"raw", DSV_BINARY}},
                                      {{std::int32_t{1}, CString(u"one"), std::int64_t{1} << 40,
                                        SDateTime::Make(2024, 2, 29, 13, 5), std::vector<BYTE>{0xCA, 0xFE}},
                                       {std::int32_t{2}, SFakeValue(), SFakeValue(), SFakeValue(), SFakeValue()}});
    // A message alone does not make a statement fail: `succeed` keeps its default of true, so
    // Execute returns true and the message can still be read afterwards.
    response.messages.push_back(SDbMessage{u"notice", u"", 0, 1});
    fake.AddResponse(response);

    ASSERT_TRUE(fake.Execute(u"SELECT * FROM t", DBEXEC_KEEP_ON_ERROR)); // matched ignoring case
    // The text kept is the one the caller ran, in its own case, not the lower-case text of the
    // script.
    EXPECT_EQ(fake.sqlText, u"SELECT * FROM t");
    ASSERT_EQ(fake.messages.size(), 1u);
    SDBDataSet rows;
    ASSERT_TRUE(fake.Fetch(rows, 0, 0));
    EXPECT_EQ(fake.GetRowCount(), 2);
    ASSERT_EQ(rows.GetRowCount(), 2);
    ASSERT_EQ(rows.GetColumnCount(), 5);
    EXPECT_EQ(std::u16string_view(rows.GetSqlText()), u"SELECT * FROM t");
    EXPECT_EQ(std::u16string_view(rows.GetColumnTypeName(1)), u"VARCHAR (10)");
    EXPECT_TRUE(rows.HasColumnFlag(1, kColumnVarText));
    // The data set takes row then column, both from 0, while the command's own GetAs... getters
    // count columns from 1.
    EXPECT_EQ(rows.GetInt(0, 0), 1);
    EXPECT_EQ(std::u16string_view(rows.GetText(0, 1)), u"one");
    EXPECT_EQ(rows.GetInt64(0, 2), std::int64_t{1} << 40);
    EXPECT_EQ(rows.GetDateTime(0, 3).Value(), SDateTime::Make(2024, 2, 29, 13, 5).Value());
    int byte_count = 0;
    const BYTE* bytes = rows.GetBinary(0, 4, byte_count);
    ASSERT_EQ(byte_count, 2);
    EXPECT_EQ(bytes[1], 0xFE);
    // Starts at 1 because the second row has a value, 2, in column 0; the other four cells are
    // NULL whatever their column type.
    for (int col_idx = 1; col_idx < 5; ++col_idx) {
        EXPECT_TRUE(rows.IsNull(1, col_idx)) << col_idx;
    }
    EXPECT_FALSE(fake.MoreResults());
}

// A limit without DBFETCH_KEEP_CURSOR ends the statement, so 7 rows with limit 3 give 3 and the
// other 4 are lost. With the flag the next Fetch goes on where the last stopped: 3, 3, 1. For 6
// rows the second block is full and does not show that the rows have run out, so a third Fetch is
// needed, which returns 0 rows.
TEST(FakeDbCommandTest, RowLimitsAndTheKeptCursor) {
    struct Case {
        const char* name;
        int rows;
        int limit;
        int flags;
        std::vector<int> blocks; // rows of each Fetch while the cursor stays open
    };
    const Case kCases[] = {
        {"unlimited", 7, 0, 0, {7}},
        {"limit_closes", 7, 3, 0, {3}},
        {"kept_cursor_streams", 7, 3, DBFETCH_KEEP_CURSOR, {3, 3, 1}},
        {"exact_multiple", 6, 3, DBFETCH_KEEP_CURSOR, {3, 3, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand fake;
        fake.SetDefaultResponse(FakeRows(u"", {{u"n", DSV_INT}}, NumberRows(c.rows)));
        ASSERT_TRUE(fake.Execute(u"SELECT n", 0));
        SDBDataSet rows;
        int first_value = 0;
        for (const int block : c.blocks) {
            ASSERT_TRUE(fake.Fetch(rows, c.limit, c.flags));
            ASSERT_EQ(rows.GetRowCount(), block);
            // An empty last block has no row 0 to read.
            if (block > 0) {
                EXPECT_EQ(rows.GetInt(0, 0), first_value);
            }
            // For 7 rows in blocks of 3 the expected first values are 0, 3 and 6, so a repeated or
            // skipped row would show.
            first_value += block;
        }
        // The statement is closed once it ran out or a limit without a kept cursor stopped it.
        ASSERT_TRUE(fake.Fetch(rows, c.limit, c.flags));
        // Fetch with nothing left still returns true; the end shows only in the row count, and
        // rows of the previous block do not stay in the data set.
        EXPECT_EQ(rows.GetRowCount(), 0);
    }
}

TEST(FakeDbCommandTest, ResultsRowByRowTextFetchAndMoreResults) {
    CFakeDbCommand fake;
    SFakeResponse response = FakeRows(u"exec p", {{u"c", DSV_TEXT}, {u"n", DSV_INT}},
                                      {{CString(u"ab  "), std::int32_t{5}}, {CString(u"cd"), SFakeValue()}});
    // Without columns this stands for a statement that returned no rows and affected 12.
    response.results.push_back(SFakeResult{{}, {}, 12});
    response.results.push_back(SFakeResult{{{u"x", DSV_TEXT}}, {{CString(u"<a")}, {CString(u"/>")}}, 0});
    fake.AddResponse(response);
    ASSERT_TRUE(fake.Execute(u"exec p", 0));

    // Columns are known after Execute, before any row is fetched. GetColumnName counts from 0, so
    // index 1 here is the column that GetAsInt reads as 2.
    ASSERT_EQ(fake.GetColumnCount(), 2);
    EXPECT_EQ(fake.GetColumnName(1), u"n");
    EXPECT_THROW(fake.GetAsInt(2), DBException); // no row yet
    ASSERT_TRUE(fake.FetchRow(/*trim=*/true));
    EXPECT_EQ(fake.GetAsString(1), u"ab");
    // An int cell may be read as a wider number, but not as text, nor text as an int. Column 3
    // throws because there are only two.
    EXPECT_EQ(fake.GetAsInt64(2), 5);
    EXPECT_EQ(fake.GetAsDouble(2), 5.0);
    EXPECT_THROW(fake.GetAsString(2), DBException);
    EXPECT_THROW(fake.GetAsInt(1), DBException);
    EXPECT_THROW(fake.GetAsInt(3), DBException);
    ASSERT_TRUE(fake.FetchRow(false));
    EXPECT_TRUE(fake.IsNull(2));
    // NULL is not turned into 0, so a caller has to ask IsNull first.
    EXPECT_THROW(fake.GetAsInt(2), DBException);
    EXPECT_FALSE(fake.FetchRow(false));

    // Running out of rows ends only the current result; the statement stays open for the ones
    // after it.
    ASSERT_TRUE(fake.MoreResults());
    SDBDataSet rows;
    ASSERT_TRUE(fake.Fetch(rows, 0, 0));
    EXPECT_EQ(rows.GetColumnCount(), 0);
    // For a result without columns the row count is the number of affected rows, here 12, although
    // the data set is empty.
    EXPECT_EQ(fake.GetRowCount(), 12);

    ASSERT_TRUE(fake.MoreResults());
    ASSERT_TRUE(fake.Fetch(rows, 0, DBFETCH_TEXT));
    // DBFETCH_TEXT joins the cells of all rows into one value: "<a" and "/>" become "<a/>" in a
    // single row, under a column named "Text".
    ASSERT_EQ(rows.GetRowCount(), 1);
    EXPECT_EQ(std::u16string_view(rows.GetColumnName(0)), u"Text");
    EXPECT_EQ(std::u16string_view(rows.GetText(0, 0)), u"<a/>");
    EXPECT_FALSE(fake.MoreResults());
}

TEST(FakeDbCommandTest, FailuresOnceOnlyResponsesAndThrowingActions) {
    CFakeDbCommand fake;
    SFakeResponse first = FakeError(u"", u"deadlock", 3);
    // Contains ignores case, so "update" is found in "UPDATE t SET a = 1".
    first.match = EFakeMatch::Contains;
    first.text = u"update";
    first.once = true;
    fake.AddResponse(first);
    SFakeResponse throwing;
    throwing.text = u"boom";
    throwing.action = [](CDbCommand&) { throw KException(CString(u"bad data")); };
    fake.AddResponse(throwing);

    EXPECT_FALSE(fake.Execute(u"UPDATE t SET a = 1", DBEXEC_KEEP_ON_ERROR));
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].line, 3);
    EXPECT_EQ(fake.GetMessagesText(), u"deadlock\r\n");
    // With the once-only response gone, nothing matches and the default answers with success. The
    // empty message list shows that a new Execute drops the messages of the one before.
    EXPECT_TRUE(fake.Execute(u"UPDATE t SET a = 1", DBEXEC_KEEP_ON_ERROR)); // the failure was used up
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_THROW(fake.Execute(u"boom", 0), KException);

    std::vector<CString> executed = fake.GetExecuted();
    // The statement whose action threw is recorded and counted too, so both happen before the
    // action runs.
    ASSERT_EQ(executed.size(), 3u);
    EXPECT_EQ(executed[2], u"boom");
    EXPECT_EQ(fake.GetCallCount(EFakeCall::Execute), 3);
}

// ExactCase takes the statement character for character where Exact ignores
// case; a response that stays answers every run with all its rows (its
// results are shared, not used up), a once-only one the first run alone.
TEST(FakeDbCommandTest, ExactCaseAndRepeatedAnswers) {
    CFakeDbCommand fake;
    SFakeResponse exact = FakeRows(u"SELECT name FROM Sales", {{u"name"}}, {{CString(u"a")}, {CString(u"b")}});
    exact.match = EFakeMatch::ExactCase;
    fake.AddResponse(exact);
    SFakeResponse once = FakeRows(u"SELECT 1", {{u"n", DSV_INT}}, {{1}});
    once.once = true;
    fake.AddResponse(once);
    // The default succeeds unless replaced; making it fail lets an unmatched statement be told
    // from a matched one.
    fake.SetDefaultResponse(FakeError(u"", u"unscripted"));
    // The names a run returns, or "refused".
    auto rows_of = [&fake](const char16_t* statement) {
        std::vector<std::u16string> rows;
        if (!fake.Execute(statement, 0)) {
            return std::vector<std::u16string>{u"refused"};
        }
        while (fake.FetchRow(false)) {
            rows.push_back(fake.GetAsString(1).ToStdString());
        }
        return rows;
    };
    const std::vector<std::u16string> both = {u"a", u"b"};
    const std::vector<std::u16string> refused = {u"refused"};
    EXPECT_EQ(rows_of(u"SELECT name FROM Sales"), both);
    EXPECT_EQ(rows_of(u"SELECT name FROM Sales"), both);
    EXPECT_EQ(rows_of(u"SELECT name FROM sales"), refused);
    // One trailing blank is enough to miss an ExactCase response.
    EXPECT_EQ(rows_of(u"SELECT name FROM Sales "), refused);
    ASSERT_TRUE(fake.Execute(u"select 1", 0));
    ASSERT_TRUE(fake.FetchRow(false));
    EXPECT_EQ(fake.GetAsInt(1), 1);
    // The lower-case run above matched under Exact and used the response up, so this run falls to
    // the failing default.
    EXPECT_FALSE(fake.Execute(u"SELECT 1", 0));
}

TEST(FakeDbCommandTest, HangsUntilCancelledFromAnotherThread) {
    struct Case {
        const char* name;
        EFakeHang hang;
    };
    const Case kCases[] = {{"in_execute", EFakeHang::Execute}, {"in_fetch", EFakeHang::Fetch}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand fake;
        SFakeResponse slow = FakeRows(u"slow", {{u"n", DSV_INT}}, NumberRows(2));
        slow.hang = c.hang;
        fake.AddResponse(slow);
        // Both start as true so that a false seen later must have been stored by the worker.
        bool executed = true;
        bool fetched = true;
        SDBDataSet rows;
        std::thread worker([&] {
            executed = fake.Execute(u"slow", DBEXEC_KEEP_ON_ERROR);
            // When Execute was cancelled, Fetch is never called and `fetched` becomes false
            // through the short circuit.
            fetched = executed && fake.Fetch(rows, 0, 0);
        });
        // Cancelling only once the call hangs makes sure the cancel meets a call in progress, not
        // one that has yet to start.
        ASSERT_TRUE(fake.WaitUntilHanging(kPatienceMs));
        EXPECT_TRUE(fake.Cancel());
        // The worker writes the two results and the messages without a lock, so they may be read
        // only after the join.
        worker.join();
        EXPECT_EQ(executed, c.hang != EFakeHang::Execute);
        EXPECT_FALSE(fetched);
        EXPECT_TRUE(fake.IsCancelled());
        ASSERT_FALSE(fake.messages.empty());
        EXPECT_EQ(fake.messages.back().error, 1);
        // Closing the statement clears the mark; the next statement runs.
        fake.CloseCursor();
        EXPECT_FALSE(fake.IsCancelled());
        EXPECT_TRUE(fake.Execute(u"other", 0));
    }
}

TEST(FakeDbCommandTest, ReleasedHangsFinishNormally) {
    CFakeDbCommand fake;
    SFakeResponse slow = FakeRows(u"slow", {{u"n", DSV_INT}}, NumberRows(2));
    slow.hang = EFakeHang::Execute;
    fake.AddResponse(slow);
    bool executed = false;
    std::thread worker([&] { executed = fake.Execute(u"slow", 0); });
    ASSERT_TRUE(fake.WaitUntilHanging(kPatienceMs));
    fake.ReleaseHangs();
    worker.join();
    EXPECT_TRUE(executed);
    EXPECT_FALSE(fake.IsCancelled());
}

TEST(FakeDbCommandTest, TheFactoryHandsOutScriptedFakesAndCountsOutliveThem) {
    // Declared outside the block so that the counts can be checked once the command and the
    // factory are destroyed.
    std::shared_ptr<SFakeCallCounts> counts;
    {
        KFakeDbCommandFactory factory([](CFakeDbCommand& command) {
            command.SetConnect(SFakeConnect{false, {SDbMessage{u"Login failed", u"", 1, 0}}, {}});
            command.SetControlResult(DBCTL_SERVER_VERSION, CString(u"PostgreSQL V16"));
        });
        std::unique_ptr<CDbCommand> command = CreateDbCommand(DBMS_POSTGRESQL, u"", 0);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(factory.GetCreatedCount(), 1);
        EXPECT_EQ(factory.GetLast(), command.get());
        EXPECT_EQ(command->GetDbmsType(), DBMS_POSTGRESQL);
        CString password(u"pw");
        EXPECT_FALSE(command->Connect(u"localhost", u"db", u"me", password, u"Tarvon", u""));
        EXPECT_EQ(command->GetMessagesText(), u"Login failed\r\n");
        EXPECT_EQ(std::u16string_view(command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)),
                  u"PostgreSQL V16");
        // The arguments are recorded even though Connect failed. GetLast is a plain pointer to a
        // command owned by `command`, so it may be used only before the reset below.
        EXPECT_EQ(factory.GetLast()->GetLastConnect().user, u"me");
        counts = factory.GetLastCounts();
        command.reset();
    }
    ASSERT_NE(counts, nullptr);
    EXPECT_TRUE(counts->destroyed);
    EXPECT_EQ(counts->Get(EFakeCall::Connect), 1);
    EXPECT_EQ(counts->Get(EFakeCall::Control), 1);
    // The factory is gone: the back ends are back.
    EXPECT_EQ(dynamic_cast<CFakeDbCommand*>(CreateDbCommand(DBMS_POSTGRESQL, u"", 0).get()), nullptr);
}

} // namespace
