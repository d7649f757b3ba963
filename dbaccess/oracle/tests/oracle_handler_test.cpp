// The Oracle command under the connection handler: the handler's worker
// runs it against the scripted fake client, and the handler's Cancel, made
// from the test thread as the window would, breaks a statement or a fetch
// the client holds. The tests wait for the handler's own completion.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "dbaccess/handler/tests/handler_test_support.h"
#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/oracle_env.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "foundation/lang_text.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::HasSubstr;

class OracleHandlerTest : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        ASSERT_TRUE(m_fake.IsReady());
        SetDbCommandFactoryForTesting([this](DBMS_TYPE, const char16_t*, int) -> std::unique_ptr<CDbCommand> {
            return std::make_unique<COracleCommand>(m_env, m_fake.Home());
        });
    }
    void TearDown() override {
        SetDbCommandFactoryForTesting({});
        HandlerTest::TearDown();
        EXPECT_EQ("", m_fake.Text("problems"));
    }

    SFakeOciServer m_fake;
    COracleEnv m_env;
};

TEST_F(OracleHandlerTest, CancelBreaksAStatementTheClientHoldsAndTheSessionGoesOn) {
    m_fake.BlockUntilBreak(m_fake.AddStatement("BEGIN DBMS_LOCK.SLEEP(3600); END;", 8));
    const int query = m_fake.AddStatement("SELECT 'it''s' FROM dual", 1);
    m_fake.AddColumn(query, "X", 1, 4);
    m_fake.AddRow(query, {"it's"});
    {
        KConnectionHandler handler;
        handler.SetOwnerWindow(m_owner.GetHwnd());
        ASSERT_TRUE(handler.Connect(DBMS_ORACLE, u"dbhost:1521:ORCL", u"", u"scott", u"tiger", u"", true, false))
            << U8(handler.GetResultText());
        EXPECT_EQ("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=ORCL)))",
                  m_fake.Text("connect"));

        ASSERT_TRUE(handler.ExecuteScripted(u"BEGIN DBMS_LOCK.SLEEP(3600); END;"));
        ASSERT_TRUE(m_fake.WaitUntilBlocked(30000));
        EXPECT_TRUE(handler.Cancel());
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_FALSE(handler.GetResult());
        EXPECT_TRUE(handler.WasCancelled());
        EXPECT_THAT(U8(handler.GetResultText()), HasSubstr("ORA-01013"));
        // The command's cancel, then the handler closing what it ended: the
        // worker may still be closing when the request reports its end, so
        // the break and its reset are waited for in pairs.
        EXPECT_LE(1, m_fake.Calls("OCIBreak"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_fake.Calls("OCIBreak") != m_fake.Calls("OCIReset") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(m_fake.Calls("OCIBreak"), m_fake.Calls("OCIReset"));

        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT 'it''s' FROM dual"));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_TRUE(handler.GetResult()) << U8(handler.GetResultText());
        EXPECT_FALSE(handler.WasCancelled());
        handler.Stop(false);
    }
    EXPECT_EQ(0, m_fake.LiveHandles()) << "the handler's stop disconnected the command";
}

TEST_F(OracleHandlerTest, CancelDuringAFetchEndsItAsCancelledAndTheSessionGoesOn) {
    const int query = m_fake.AddStatement("SELECT n FROM big", 1);
    m_fake.AddColumn(query, "N", 2, 22);
    for (int n = 1; n <= 5; ++n) {
        m_fake.AddRow(query, {std::to_string(n)});
    }
    // The fourth row is slow to come: the server holds it until the break.
    m_fake.BlockFetchUntilBreak(query, 3);
    const int after = m_fake.AddStatement("UPDATE t SET a = 'it''s'", 2);
    m_fake.SetAffectedRows(after, 2);
    {
        KConnectionHandler handler;
        handler.SetOwnerWindow(m_owner.GetHwnd());
        ASSERT_TRUE(handler.Connect(DBMS_ORACLE, u"orcl", u"", u"scott", u"tiger", u"", true, false))
            << U8(handler.GetResultText());

        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT n FROM big"));
        ASSERT_TRUE(m_fake.WaitUntilBlocked(30000));
        EXPECT_TRUE(handler.Cancel());
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_FALSE(handler.GetResult());
        EXPECT_TRUE(handler.WasCancelled());
        const std::string text = U8(handler.GetResultText());
        EXPECT_THAT(text, HasSubstr("ORA-01013"));
        EXPECT_THAT(text, HasSubstr(U8(CString(LangText(u"QueryCancelled")))));
        EXPECT_LE(handler.GetResultSet().GetRowCount(), 3) << "no row after the break";

        ASSERT_TRUE(handler.ExecuteScripted(u"UPDATE t SET a = 'it''s'"));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_TRUE(handler.GetResult()) << U8(handler.GetResultText());
        EXPECT_FALSE(handler.WasCancelled());
        handler.Stop(false);
    }
    EXPECT_EQ(0, m_fake.LiveHandles());
}

// The break comes in the middle of the third array of rows the client is
// filling: the fetch ends as cancelled with no row from that call, and the
// session goes on.
TEST_F(OracleHandlerTest, CancelDuringAnArrayFetchEndsItAsCancelled) {
    const int query = m_fake.AddStatement("SELECT n, name FROM big", 1);
    m_fake.AddColumn(query, "N", 2, 22);
    m_fake.AddColumn(query, "NAME", 1, 30);
    for (int n = 0; n < 2000; ++n) {
        m_fake.AddRow(query, {std::to_string(n), "it's row " + std::to_string(n)});
    }
    // The same columns: the same rows per call.
    const int small = m_fake.AddStatement("SELECT n, name FROM small", 1);
    m_fake.AddColumn(small, "N", 2, 22);
    m_fake.AddColumn(small, "NAME", 1, 30);
    m_fake.AddRow(small, {"1", "it's"});
    {
        KConnectionHandler handler;
        handler.SetOwnerWindow(m_owner.GetHwnd());
        ASSERT_TRUE(handler.Connect(DBMS_ORACLE, u"orcl", u"", u"scott", u"tiger", u"", true, false))
            << U8(handler.GetResultText());
        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT n, name FROM small"));
        ASSERT_TRUE(AwaitCompletion(handler));
        const long long rows_per_call = m_fake.Argument("OCIStmtFetch", 0);
        ASSERT_GT(rows_per_call, 1);
        const long long blocked_row = 2 * rows_per_call + rows_per_call / 2;
        m_fake.BlockFetchUntilBreak(query, blocked_row);

        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT n, name FROM big"));
        ASSERT_TRUE(m_fake.WaitUntilBlocked(30000));
        EXPECT_TRUE(handler.Cancel());
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_FALSE(handler.GetResult());
        EXPECT_TRUE(handler.WasCancelled());
        const std::string text = U8(handler.GetResultText());
        EXPECT_THAT(text, HasSubstr("ORA-01013"));
        EXPECT_THAT(text, HasSubstr(U8(CString(LangText(u"QueryCancelled")))));
        EXPECT_LE(handler.GetResultSet().GetRowCount(), 2 * rows_per_call) << "no row of the broken call";
        EXPECT_EQ(rows_per_call, m_fake.Argument("OCIStmtFetch", 0));

        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT n, name FROM small"));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_TRUE(handler.GetResult()) << U8(handler.GetResultText());
        EXPECT_FALSE(handler.WasCancelled());
        EXPECT_EQ(std::u16string_view(u"it's"), handler.GetResultSet().GetText(0, 1));
        handler.Stop(false);
    }
    EXPECT_EQ(0, m_fake.LiveHandles());
}

} // namespace
