// The Sybase command under the connection handler: the handler's worker runs
// it against the fake Open Client, and the handler's Cancel, made from the
// test thread as the window would, ends a statement the server holds: the
// worker sees the mark between two polls and sends the attention itself.
// The tests wait for the handler's own completion, never for a time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbaccess/handler/tests/handler_test_support.h"
#include "dbaccess/sybase/tests/fake_ctlib_server.h"
#include "foundation/lang_text.h"
#include "foundation/setting_keys.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::HasSubstr;

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class SybaseFakeHandlerTest : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        ASSERT_TRUE(m_fake.IsReady());
        m_client = std::make_unique<CSybaseClient>(std::vector<CString>{CStringFromUtf8(m_fake.Folder())}, false);
        SetDbCommandFactoryForTesting([this](DBMS_TYPE type, const char16_t*, int) -> std::unique_ptr<CDbCommand> {
            return std::make_unique<SybOC_Connection>(*m_client, type);
        });
    }
    void TearDown() override {
        SetDbCommandFactoryForTesting({});
        HandlerTest::TearDown();
        m_client.reset();
        EXPECT_EQ("", m_fake.Text("problems"));
        EXPECT_EQ(0, m_fake.LiveHandles());
    }

    SFakeCtlib m_fake;
    std::unique_ptr<CSybaseClient> m_client;
};

TEST_F(SybaseFakeHandlerTest, CancelEndsALongStatementByAttentionAndTheSessionGoesOn) {
    ASSERT_EQ("", m_fake.Script("exact WAITFOR DELAY '02:00:00'\nsleep 7200000\ncount 0\n"
                                "exact SELECT 'it''s'\nresult\ncolumn '' varchar(10)\nrow 'it''s'\n"));
    {
        KConnectionHandler handler;
        handler.SetOwnerWindow(m_owner.GetHwnd());
        ASSERT_TRUE(handler.Connect(DBMS_SYBASE_ASE, u"dbhost:5000", u"", u"sa", u"secret", u"", true, false))
            << U8(handler.GetResultText());
        EXPECT_THAT(m_fake.Text("props"), HasSubstr("9206=dbhost 5000\n"));

        ASSERT_TRUE(handler.ExecuteScripted(u"WAITFOR DELAY '02:00:00'"));
        ASSERT_TRUE(m_fake.WaitUntilRunning(30000));
        EXPECT_TRUE(handler.Cancel());
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_FALSE(handler.GetResult());
        EXPECT_TRUE(handler.WasCancelled());
        const std::string text = U8(handler.GetResultText());
        EXPECT_EQ(1, Occurrences(text, U8(CString(LangText(u"QueryCancelled"))))) << text;
        EXPECT_THAT(m_fake.Text("cancels"), HasSubstr("6002")) << "the attention went to the server";

        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT 'it''s'"));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_TRUE(handler.GetResult()) << U8(handler.GetResultText());
        EXPECT_FALSE(handler.WasCancelled());
        EXPECT_EQ(std::u16string_view(u"it's"), handler.GetResultSet().GetText(0, 0));
        handler.Stop(false);
    }
}

// The cancel comes while rows are read: the fetch stops between two rows,
// once, and the next statement runs.
// The login timeout reaches the client before it dials, so that a server
// that takes the connection and never answers cannot hold the connect.
TEST_F(SybaseFakeHandlerTest, ConnectIsBoundedByTheLoginTimeout) {
    KConnectionHandler handler;
    handler.SetOwnerWindow(m_owner.GetHwnd());
    ASSERT_TRUE(handler.Connect(DBMS_SYBASE_ASE, u"dbhost:5000", u"", u"sa", u"secret", u"", true, false))
        << U8(handler.GetResultText());
    EXPECT_THAT(m_fake.Text("props"), HasSubstr(std::to_string(ct::CS_LOGIN_TIMEOUT) + "=" +
                                                std::to_string(kServersLoginTimeout.default_value) + "\n"));
    handler.Stop(false);
}

TEST_F(SybaseFakeHandlerTest, CancelDuringTheRowsEndsTheFetch) {
    ASSERT_EQ("", m_fake.Script("exact SELECT n FROM big\nresult\ncolumn n int\nrow 1\nrow 2\n"
                                "exact SELECT 2\nresult\ncolumn '' int\nrow 2\n"));
    m_fake.RepeatRows("SELECT n FROM big", 1000000000);
    // Each row waits for its poll: the cancel finds the fetch under way.
    m_fake.SetDelay("ct_fetch", 20);
    {
        KConnectionHandler handler;
        handler.SetOwnerWindow(m_owner.GetHwnd());
        ASSERT_TRUE(handler.Connect(DBMS_SYBASE_ASE, u"FAKE", u"", u"sa", u"secret", u"", true, false))
            << U8(handler.GetResultText());
        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT n FROM big"));
        ASSERT_TRUE(m_fake.WaitUntilRunning(30000));
        EXPECT_TRUE(handler.Cancel());
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_FALSE(handler.GetResult());
        EXPECT_TRUE(handler.WasCancelled());
        const std::string text = U8(handler.GetResultText());
        EXPECT_EQ(1, Occurrences(text, U8(CString(LangText(u"QueryCancelled"))))) << text;

        m_fake.SetDelay("ct_fetch", 0);
        ASSERT_TRUE(handler.ExecuteScripted(u"SELECT 2"));
        ASSERT_TRUE(AwaitCompletion(handler));
        EXPECT_TRUE(handler.GetResult()) << U8(handler.GetResultText());
        handler.Stop(false);
    }
}

} // namespace
