// The Sybase back end's session on the fake Open Client: the properties a
// login sets, the password messages of a login and their change, the
// context versions tried on both library pairs, the current database, and
// the directory's server list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/password_change_prompt.h"
#include "dbaccess/sybase/tests/fake_ctlib_server.h"
#include "platform/core/user_prompt.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class SybaseFakeSessionTest : public CSybaseFakeTestBase {
protected:
    void SetUp() override {
        CSybaseFakeTestBase::SetUp();
        m_prompt = std::make_shared<KScriptedUserPrompt>();
        m_scope = std::make_unique<KUserPromptScope>(m_prompt);
    }
    void TearDown() override {
        m_scope.reset();
        CSybaseFakeTestBase::TearDown();
    }

    std::shared_ptr<KScriptedUserPrompt> m_prompt;
    std::unique_ptr<KUserPromptScope> m_scope;
};

// The properties a login sets, in the fake's "number=value" lines.
struct SLoginCase {
    const char16_t* server;
    const char16_t* options;
    const char16_t* application;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST_F(SybaseFakeSessionTest, ALoginSetsItsPropertiesFromTheOptionsAndTheServerText) {
    const SLoginCase cases[] = {
        // Nothing given: the program's name, no address, no encryption.
        {u"FAKE",
         nullptr,
         nullptr,
         {"9100=sa", "9101=secret", "9102=Tarvon", "9110=8113"},
         {"9206=", "9135=", "9213="}},
        {u"dbhost:5000",
         u"HOSTNAME=ws-01;APPNAME=It's \u00fcber;ENCRYPT=yes",
         u"Query Tool",
         {"9103=ws-01", "9102=It's \u00fcber", "9206=dbhost 5000", "9135=1", "9213=1"},
         {"9102=Query Tool"}},
        // Keys in any case, blanks around the value; ENCRYPT other than YES.
        {u"FAKE", u"hostname = Ws ;encrypt=no", u"Query Tool", {"9103=Ws", "9102=Query Tool"}, {"9135=", "9206="}},
        // A colon first is no host and port.
        {u":5000", nullptr, nullptr, {}, {"9206="}},
    };
    for (const SLoginCase& test : cases) {
        SCOPED_TRACE(Utf16ToUtf8(std::u16string_view(test.server)));
        m_fake.Reset();
        MakeCommand(DBMS_SYBASE_ASE);
        ASSERT_TRUE(Connect(test.server, nullptr, test.options, test.application)) << Messages();
        EXPECT_EQ(Utf16ToUtf8(std::u16string_view(test.server)), m_fake.Text("server"))
            << "the whole text stays the server name";
        const std::string props = m_fake.Text("props");
        for (const std::string& line : test.present) {
            EXPECT_THAT(props, HasSubstr(line + "\n"));
        }
        for (const std::string& line : test.absent) {
            EXPECT_THAT(props, Not(HasSubstr(line)));
        }
        EXPECT_THAT(props, HasSubstr("9103=")) << "a host name is always sent";
        EXPECT_EQ("5002=1048576\n", m_fake.Text("options"));
        EXPECT_EQ("UTF8", m_fake.Text("charset"));
        m_command->Disconnect(true);
    }
}

// What a password message at login leads to.
struct SPasswordCase {
    const char* name;
    int message;
    std::optional<bool> change_now; // the question a message about to expire asks first
    std::optional<KScriptedUserPrompt::SPasswordAnswer> answer;
    bool connects;
    const char* statement; // the last statement sent, "" for none
    const char16_t* password_after;
};

TEST_F(SybaseFakeSessionTest, PasswordMessagesAtLoginAskForAChange) {
    const SPasswordCase cases[] = {
        {"expiring, declined", 4023, false, std::nullopt, true, "", u"secret"},
        {"expiring, changed", 4023, true, KScriptedUserPrompt::SPasswordAnswer{u"secret", u"n\u00e9w'pw"}, true,
         "sp_password 'secret', 'n\u00e9w''pw'", u"n\u00e9w'pw"},
        {"expired, no new password", 4022, std::nullopt, std::nullopt, false, "", u"secret"},
        {"must change, no new password", 7742, std::nullopt, std::nullopt, false, "", u"secret"},
        {"expired, changed", 4022, std::nullopt, KScriptedUserPrompt::SPasswordAnswer{u"secret", u"it's''x"}, true,
         "sp_password 'secret', 'it''s''''x'", u"it's''x"},
        {"expired, the old one mistyped", 4022, std::nullopt, KScriptedUserPrompt::SPasswordAnswer{u"secreT", u"other"},
         false, "sp_password 'secreT', 'other'", u"secret"},
    };
    for (const SPasswordCase& test : cases) {
        SCOPED_TRACE(test.name);
        m_fake.Reset();
        MakeCommand(DBMS_SYBASE_ASE);
        m_password = u"secret";
        m_fake.AddLoginMessage(test.message, 10, "Your password will expire soon, or has.");
        if (test.change_now) {
            m_prompt->PushYesNo(*test.change_now);
        }
        if (test.change_now.value_or(true)) {
            m_prompt->PushPasswordChange(test.answer);
        }
        EXPECT_EQ(test.connects, Connect()) << Messages();
        EXPECT_EQ(test.statement, m_fake.Text("last"));
        EXPECT_EQ(CString(test.password_after), m_password);
        if (test.connects) {
            SDBDataSet set;
            EXPECT_TRUE(m_command->Execute(u"SELECT 1", 0)) << Messages();
        } else {
            EXPECT_THAT(Messages(), HasSubstr("Server not available or failed to connect."));
        }
        m_command->Disconnect(true);
    }
}

TEST_F(SybaseFakeSessionTest, AnExpiredLoginChangesItsPasswordAndGoesOn) {
    ASSERT_EQ("", m_fake.Script("login-expired sa 'old''one'\nexact SELECT 1\nresult\ncolumn '' int\nrow 1\n"));
    m_password = u"old'one";
    m_prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"old'one", u"new'one"});
    ASSERT_TRUE(Connect()) << Messages();
    EXPECT_EQ(CString(u"new'one"), m_password);
    EXPECT_EQ("new'one", m_fake.Text("password")) << "the server took the new password";
    SDBDataSet set;
    ASSERT_TRUE(Query(u"SELECT 1", set)) << Messages();
    EXPECT_EQ("1", FakeCtCell(set, 0, 0));
    EXPECT_EQ(CString(u"SELECT 1"), CString(set.GetSqlText())) << "the password statement is kept nowhere";
}

// With the client's external configuration on, the program names itself;
// a configuration without a section for it gets a second, plain connect and
// a warning.
TEST_F(SybaseFakeSessionTest, TheExternalConfigurationAndItsMissingSection) {
    struct SCase {
        int mode;
        bool warned;
        int connects;
    };
    for (const SCase test : {SCase{1, false, 1}, SCase{2, true, 2}}) {
        SCOPED_TRACE(test.mode);
        m_fake.Reset();
        m_fake.SetExternalConfig(test.mode);
        MakeCommand(DBMS_SYBASE_ASE);
        ASSERT_TRUE(Connect(u"FAKE", nullptr, nullptr, u"Query Tool")) << Messages();
        EXPECT_EQ(test.connects, m_fake.Calls("ct_connect"));
        EXPECT_THAT(m_fake.Text("props"), HasSubstr("9102=Tarvon\n"));
        EXPECT_EQ(test.warned ? "Warning. Missing external configuration for Tarvon|0|0\n" : "", Messages());
        if (test.warned) {
            EXPECT_THAT(m_fake.Text("props"), HasSubstr("9155=0\n"));
        }
        m_command->Disconnect(true);
    }
}

TEST_F(SybaseFakeSessionTest, AFailedLoginSaysSoAndLeavesNoConnection) {
    ASSERT_EQ("", m_fake.Script("login sa other\n"));
    EXPECT_FALSE(Connect());
    const std::string messages = Messages();
    EXPECT_THAT(messages, HasSubstr("The attempt to connect to the server failed.|0|1"));
    EXPECT_THAT(messages, HasSubstr("Server not available or failed to connect.|0|1"));
    EXPECT_THAT(messages, Not(HasSubstr("Login failed."))) << "the server's 4002 adds nothing";
    EXPECT_EQ(0, m_fake.LiveHandles());
    // A retry with the right password works on the same command.
    m_password = u"other";
    EXPECT_TRUE(Connect()) << Messages();
}

TEST_F(SybaseFakeSessionTest, TheDatabaseChangedMarkComesFromMessage5701Only) {
    ASSERT_EQ("", m_fake.Script("database master\n"
                                "exact use archive\nuse archive\n"
                                "exact SELECT 1\nresult\ncolumn '' int\nrow 1\n"
                                "exact EXEC note\ninfo 01000 5701 Changed database context to 'x'.\n"
                                "info 01000 0 kept\n"));
    ASSERT_TRUE(Connect(u"FAKE", u"archive")) << Messages();
    EXPECT_EQ("use archive", m_fake.Text("last"));
    EXPECT_EQ("archive", m_fake.Text("database"));
    EXPECT_TRUE(m_command->TakeDatabaseChanged());
    EXPECT_FALSE(m_command->TakeDatabaseChanged()) << "taken once";
    SDBDataSet set;
    ASSERT_TRUE(Query(u"SELECT 1", set));
    EXPECT_FALSE(m_command->TakeDatabaseChanged());
    ASSERT_TRUE(m_command->Execute(u"EXEC note", 0));
    EXPECT_TRUE(m_command->TakeDatabaseChanged());
    EXPECT_EQ("kept|1|0\n", Messages()) << "5701 itself is never listed";
}

// The fake refuses what the server refuses, so a test of the program sees
// what the server would do: a batch holding a GO line (client tools split
// scripts there; the server never receives one) and, while quoted
// identifiers are off (after a login), a double-quoted name, which the
// server reads as a string where a name must stand. Under NOEXEC a batch is
// compiled, not run.
TEST_F(SybaseFakeSessionTest, RefusesWhatTheServerRefuses) {
    ASSERT_EQ("", m_fake.Script("regex [\\s\\S]*\ncount 0\n"));
    ASSERT_TRUE(Connect()) << Messages();
    struct SCase {
        const char* name;
        const char16_t* batch;
        const char* refused_near; // null: accepted
    };
    const SCase kQuotedOff[] = {
        {"quoted_table", u"SELECT * FROM \"my.table\"", "\"my.table\""},
        {"quoted_owner_part", u"SELECT * FROM \"sales\".orders", "\"sales\""},
        {"quoted_text_is_a_string", u"SELECT \"my.table\"", nullptr},
        {"quoted_name_inside_a_literal", u"SELECT OBJECT_ID('shop.dbo.\"my.table\"')", nullptr},
        {"go_line", u"SELECT 1\n  go\nSELECT 2", "go"},
        {"go_line_with_count", u"SELECT 1\nGO 3", "go"},
        {"go_inside_words", u"SELECT going FROM cargo", nullptr},
    };
    // The refusal comes back as the batch's failed result, with the
    // server's message.
    for (const SCase& c : kQuotedOff) {
        SCOPED_TRACE(c.name);
        m_command->Execute(c.batch, DBEXEC_CLOSE);
        if (c.refused_near == nullptr) {
            EXPECT_THAT(Messages(), Not(HasSubstr("Incorrect syntax")));
        } else {
            EXPECT_THAT(Messages(), HasSubstr(std::string("Incorrect syntax near '") + c.refused_near + "'."));
        }
    }
    m_command->Execute(u"SET QUOTED_IDENTIFIER ON", DBEXEC_CLOSE);
    m_command->Execute(u"SELECT * FROM \"my.table\"", DBEXEC_CLOSE);
    EXPECT_THAT(Messages(), Not(HasSubstr("Incorrect syntax"))) << "quoted identifiers on: a name";

    for (const char16_t* batch : {u"SET NOEXEC ON", u"DELETE FROM orders", u"SET NOEXEC OFF", u"SELECT 3"}) {
        m_command->Execute(batch, DBEXEC_CLOSE);
    }
    EXPECT_THAT(m_fake.Text("sent"), HasSubstr("DELETE FROM orders"));
    EXPECT_THAT(m_fake.Text("ran"), Not(HasSubstr("DELETE")));
    EXPECT_THAT(m_fake.Text("ran"), HasSubstr("SELECT 3"));
}

// The versions cs_ctx_alloc is asked for, by pair and by what it accepts.
struct SVersionCase {
    bool old_pair;
    const char* accepted;
    bool loads;
    const char* tried;
    ct::CS_INT context_version;
    const char* init;
};

TEST_F(SybaseFakeSessionTest, ContextVersionsFallBackInTheirOrder) {
    SFakeCtlib old_fake(FakeCtlibOldFolder(), "libct.so.4");
    ASSERT_TRUE(old_fake.IsReady());
    const SVersionCase cases[] = {
        {false, "", true, "15701", 15701, "15701"},
        {false, "15501,15001", true, "15701,15501", 15501, "15501"},
        {false, "15001", true, "15701,15501,15001", 15001, "15001"},
        {false, "12500", false, "15701,15501,15001", 0, ""},
        {true, "", true, "12501", 12501, "12500"},
        {true, "12500", true, "12501,12500", 12500, "12500"},
        {true, "1100", true, "12501,12500,1100", 1100, "1100"},
        {true, "112", true, "12501,12500,1100,112", 112, "112"},
        {true, "15001", false, "12501,12500,1100,112", 0, ""},
    };
    for (const SVersionCase& test : cases) {
        SCOPED_TRACE(std::string(test.old_pair ? "old " : "new ") + test.accepted);
        const SFakeCtlib& fake = test.old_pair ? old_fake : m_fake;
        fake.Reset();
        fake.AcceptVersions(test.accepted);
        CSybaseClient client({CStringFromUtf8(fake.Folder())}, false);
        EXPECT_EQ(test.loads, client.Load()) << Utf16ToUtf8(client.GetLoadFailure().View());
        EXPECT_EQ(test.tried, fake.Text("versions"));
        EXPECT_EQ(test.init, fake.Text("init"));
        if (test.loads) {
            EXPECT_EQ(test.context_version, client.ContextVersion());
            EXPECT_EQ(!test.old_pair, client.WideNames());
            EXPECT_EQ("UTF8", fake.Text("charset"));
        } else {
            EXPECT_THAT(Utf16ToUtf8(client.GetLoadFailure().View()), Not(HasSubstr("x86")));
        }
        client.Exit();
        EXPECT_EQ(test.loads ? 1 : 0, fake.Calls("ct_exit"));
        EXPECT_EQ("", fake.Text("problems"));
    }
}

TEST_F(SybaseFakeSessionTest, TheOldPairReadsMessagesAndNamesInItsNarrowLayout) {
    SFakeCtlib old_fake(FakeCtlibOldFolder(), "libct.so.4");
    ASSERT_TRUE(old_fake.IsReady());
    ASSERT_EQ("", old_fake.Script("exact EXEC p\nresult\ncolumn a_rather_long_column_name_of_the_old_layout int\n"
                                  "row 5\n"
                                  "info 01000 7 severity=11 procedure=p line=3 warned\n"));
    MakeCommand(DBMS_SYBASE_ASE, FakeCtlibOldFolder());
    ASSERT_TRUE(Connect()) << Messages();
    SDBDataSet set;
    ASSERT_TRUE(Query(u"EXEC p", set)) << Messages();
    EXPECT_EQ(CString(u"a_rather_long_column_name_of_the_old_layout"), CString(set.GetColumnName(0)));
    EXPECT_EQ("5", FakeCtCell(set, 0, 0));
    EXPECT_EQ("warned, Error 7, Procedure p, Line 3|3|1\n", Messages());
    m_command.reset();
    EXPECT_EQ("", old_fake.Text("problems"));
    EXPECT_EQ(0, old_fake.LiveHandles());
}

TEST_F(SybaseFakeSessionTest, TheDirectoryListsItsServers) {
    m_fake.AddDirectoryServer("ALPHA");
    m_fake.AddDirectoryServer("b\u00e9ta 2");
    // An object whose name attribute has two values names no server.
    m_fake.AddDirectoryObject("1.3.6.1.4.1.897.4.2.2=one|two");
    m_fake.AddDirectoryObject("1.3.6.1.4.1.897.4.2.5=1");
    std::vector<SDataSourceEntry> list;
    CString error;
    ASSERT_TRUE(m_client->EnumServers(list, error)) << Utf16ToUtf8(error.View());
    std::vector<std::string> names;
    for (const SDataSourceEntry& entry : list) {
        names.push_back(Utf16ToUtf8(entry.name.View()));
        EXPECT_TRUE(entry.description.IsEmpty());
        EXPECT_FALSE(entry.isDsn);
    }
    EXPECT_EQ((std::vector<std::string>{"ALPHA", "b\u00e9ta 2"}), names);
    EXPECT_EQ(1, m_fake.Calls("ct_ds_lookup"));
    EXPECT_EQ(0, m_fake.LiveHandles()) << "the lookup's connection is gone";
}

// The connection dialog's list: the process-wide client, found through
// $SYBASE as the program finds it.
TEST_F(SybaseFakeSessionTest, EnumSybaseServersListsTheDirectoryOfTheLibraryUnderSybase) {
    SScopedEnvironment environment;
    environment.Set("SYBASE", TW_FAKE_CTLIB_NEW);
    environment.Unset("SYBASE_OCS");
    CSybaseClient& client = CSybaseClient::Instance();
    if (client.Load() && !Utf16ToUtf8(client.ClientLibraryPath().View()).starts_with(TW_FAKE_CTLIB_NEW)) {
        GTEST_SKIP() << "another test of this process loaded the process-wide client from elsewhere";
    }
    m_fake.AddDirectoryServer("SALES_ASE");
    std::vector<SDataSourceEntry> list;
    CString error;
    ASSERT_TRUE(EnumSybaseServers(list, error)) << Utf16ToUtf8(error.View());
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(CString(u"SALES_ASE"), list[0].name);
}

// The way a whole program meets the fake: a fixture file named by
// $TW_FAKE_CTLIB_FIXTURE, read at each connect, with catalog queries matched
// by pattern, rows, messages and a statement that takes its time.
TEST_F(SybaseFakeSessionTest, AFixtureFileScriptsTheServer) {
    STempFolder folder;
    SScopedEnvironment environment;
    folder.Put("ase.txt", R"(dbms-name Sybase ASE
login sa secret
database sales

regex ^select name from (\w+)\.\.sysobjects where type = 'U'.*
result
column name varchar(255) not null
row customers
row 'O''Hara''s orders'
row 'béta'

exact EXEC slow
sleep 300
info 01000 0 done slowly
count 0
)");
    environment.Set("TW_FAKE_CTLIB_FIXTURE", folder.Native("ase.txt"));
    ASSERT_TRUE(Connect()) << Messages();
    EXPECT_EQ("sales", m_fake.Text("database"));
    SDBDataSet set;
    ASSERT_TRUE(Query(u"select name from sales..sysobjects where type = 'U'\r\norder by name", set)) << Messages();
    ASSERT_EQ(3, set.GetRowCount());
    EXPECT_EQ("O'Hara's orders", FakeCtCell(set, 1, 0));
    EXPECT_EQ("b\xC3\xA9ta", FakeCtCell(set, 2, 0));
    ASSERT_TRUE(m_command->Execute(u"EXEC slow", 0));
    EXPECT_EQ("done slowly|1|0\n", Messages());
    // What the file does not know fails, naming the statement.
    m_command->Execute(u"select 1", 0);
    EXPECT_THAT(Messages(), HasSubstr("No fixture entry for the statement: select 1, Error 20000"));
    m_command->Disconnect(true);

    // A file that does not parse fails the connect, naming file and line.
    folder.Put("ase.txt", "login sa secret\nexact SELECT 1\nrow 1\n");
    EXPECT_FALSE(Connect());
    EXPECT_THAT(Messages(), HasSubstr("ase.txt, line 3: row before the result's columns"));
}

} // namespace
