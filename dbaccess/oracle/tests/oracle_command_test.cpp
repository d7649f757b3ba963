// COracleCommand against the scripted fake client: the session (connect
// texts, credentials, roles, failures, the order handles go), statements and
// their results in a data set.

#include "dbaccess/oracle/oracle_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"

namespace {

std::string Utf8(const CString& text) {
    return Utf16ToUtf8(text.View());
}

TEST(OracleConnectTextTest, HostPortServiceBecomesADescriptorAndEverythingElsePasses) {
    struct SCase {
        const char16_t* server;
        const char16_t* expected;
    };
    const SCase cases[] = {
        {u"dbhost:1521:ORCL",
         u"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=ORCL)))"},
        {u"dbhost,1521,ORCL",
         u"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=ORCL)))"},
        {u"dbhost: 1521:\tORCL",
         u"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=ORCL)))"},
        // No service: an empty SERVICE_NAME, not a leftover mark.
        {u"dbhost:1521",
         u"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=)))"},
        {u"dbhost:1521/ORCL", u"dbhost:1521/ORCL"},
        {u"dbhost,1521/ORCL", u"dbhost,1521/ORCL"},
        {u" (DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=::1)(PORT=1521)))",
         u" (DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=::1)(PORT=1521)))"},
        {u"ORCL", u"ORCL"},
        {u":1521:ORCL", u":1521:ORCL"},
        {u"", u""},
        {u"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=h)(PORT=1))(CONNECT_DATA=(SID=X)))",
         u"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=h)(PORT=1))(CONNECT_DATA=(SID=X)))"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CString(c.expected), MakeOracleConnectText(CString(c.server))) << Utf8(CString(c.server));
    }
    // A host name longer than any fixed descriptor buffer arrives whole.
    const CString host(u'h', 300);
    EXPECT_EQ(CString(u"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=") + host +
                  u")(PORT=1))(CONNECT_DATA=(SERVICE_NAME=S)))",
              MakeOracleConnectText(host + u":1:S"));
}

TEST(OracleTypeNameTest, NamesTheCodesAndAdmitsUnknownOnes) {
    EXPECT_EQ(std::u16string_view(u"VARCHAR2"), OracleTypeName(1));
    EXPECT_EQ(std::u16string_view(u"DATE"), OracleTypeName(184));
    EXPECT_EQ(std::u16string_view(u"TIMESTAMP WITH LOCAL TIME ZONE"), OracleTypeName(232));
    EXPECT_EQ(std::u16string_view(u"UNKNOWN TYPE"), OracleTypeName(0));
    EXPECT_EQ(std::u16string_view(u"UNKNOWN TYPE"), OracleTypeName(999));
}

class OracleCommandTest : public COracleCommandTestBase {};

TEST_F(OracleCommandTest, ConnectsWithUtf16CredentialsAndDisconnectsInOrder) {
    CString password(u"ti'ger\u00e9");
    ASSERT_TRUE(m_command->Connect(u"dbhost:1521:SVC", nullptr, u"J\u00f6rg", password, nullptr, nullptr))
        << Messages();
    EXPECT_EQ("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=SVC)))",
              m_fake.Text("connect"));
    EXPECT_EQ("J\xc3\xb6rg", m_fake.Text("user"));
    EXPECT_EQ("ti'ger\xc3\xa9", m_fake.Text("password"));
    EXPECT_EQ(1, m_fake.Argument("OCISessionBegin", 0)) << "database credentials";
    EXPECT_EQ(0, m_fake.Argument("OCISessionBegin", 1)) << "default mode";
    EXPECT_EQ("256", m_fake.Text("prefetch"));
    EXPECT_EQ(0, m_fake.Calls("OCIXmlDbInitXmlCtx")) << "the common client has no XML";
    EXPECT_EQ(DBMS_ORACLE, m_command->GetDbmsType());
    EXPECT_EQ(5, m_fake.LiveHandles()) << "server, error, service context, session, statement";

    m_command->Disconnect(false);
    EXPECT_EQ(0, m_fake.LiveHandles());
    const std::string calls = m_fake.Text("calls");
    const auto rollback = calls.find("OCITransRollback");
    const auto end = calls.find("OCISessionEnd");
    const auto detach = calls.find("OCIServerDetach");
    ASSERT_NE(std::string::npos, rollback);
    EXPECT_LT(rollback, end);
    EXPECT_LT(end, detach);
    // A second disconnect finds nothing to free.
    const int frees = m_fake.Calls("OCIHandleFree");
    m_command->Disconnect(true);
    EXPECT_EQ(frees, m_fake.Calls("OCIHandleFree"));
}

TEST_F(OracleCommandTest, CredentialsAndRoleFollowUserAndOptions) {
    struct SCase {
        const char16_t* user;
        const char16_t* password;
        const char16_t* options;
        long long credentials;
        long long mode;
    };
    const SCase cases[] = {
        {u"", u"", nullptr, 2, 0},               // the operating system's account
        {u"sys", u"pw", nullptr, 1, 2},          // SYS is SYSDBA without asking
        {u"Sys", u"pw", u"SYSOPER", 1, 4},       // unless the role says otherwise
        {u"scott", u"pw", u"sysdba", 1, 2},      // any case
        {u"scott", u"pw", u"Normal", 1, 0},      // any other role keeps the mode
        {u"sys", u"pw", u"something", 1, 2},     //
        {u"", u"only a password", nullptr, 1, 0} // not external
    };
    for (const SCase& c : cases) {
        CString password(c.password);
        ASSERT_TRUE(m_command->Connect(u"orcl", nullptr, c.user, password, nullptr, c.options)) << Messages();
        EXPECT_EQ(c.credentials, m_fake.Argument("OCISessionBegin", 0)) << Utf8(CString(c.user));
        EXPECT_EQ(c.mode, m_fake.Argument("OCISessionBegin", 1)) << Utf8(CString(c.user));
        m_command->Disconnect(true);
    }
    EXPECT_EQ(0, m_fake.LiveHandles());
}

TEST_F(OracleCommandTest, AFailedConnectNamesTheStepAndTheServerAndFreesEverything) {
    struct SCase {
        const char* entry;
        const char* expected;
    };
    const SCase cases[] = {
        {"OCIServerAttach",
         "OCIServerAttach failed|0|1\nORA-12154: TNS:could not resolve the connect identifier|1|1\n"},
        {"OCISessionBegin", "ORA-12154: TNS:could not resolve the connect identifier|1|1\n"},
        {"OCIAttrSet", "OCIAttrSet failed|0|1\nORA-12154: TNS:could not resolve the connect identifier|1|1\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.entry);
        m_fake.FailCall(c.entry, -1, 12154, "ORA-12154: TNS:could not resolve the connect identifier");
        EXPECT_FALSE(Connect());
        EXPECT_EQ(c.expected, Messages());
        EXPECT_EQ(0, m_fake.LiveHandles());
        m_fake.SetStatus(c.entry, 0);
        ASSERT_TRUE(Connect()) << "the same command connects once the server answers";
        m_command->Disconnect(true);
    }
}

// Every form of server text, through the client library the back end
// loaded: only host:port[:service] is turned into a descriptor.
TEST_F(OracleCommandTest, EachServerFormReachesTheClientAsItShould) {
    struct SCase {
        const char16_t* server;
        const char* attached;
    };
    const SCase cases[] = {
        {u"dbhost:1521:SVC",
         "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=SVC)))"},
        {u"dbhost:1521",
         "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=)))"},
        {u"dbhost:1521/SVC", "dbhost:1521/SVC"},
        {u"Sales_EU.world", "Sales_EU.world"},
        {u":1521:SVC", ":1521:SVC"},
        {u"\u00e9t\u00e9:1521:Z\u00fcrich", "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=\xc3\xa9t\xc3\xa9)(PORT=1521))("
                                            "CONNECT_DATA=(SERVICE_NAME=Z\xc3\xbcrich)))"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(Utf8(CString(c.server)));
        CString password(u"tiger");
        ASSERT_TRUE(m_command->Connect(c.server, nullptr, u"scott", password, nullptr, nullptr)) << Messages();
        EXPECT_EQ(c.attached, m_fake.Text("connect"));
        EXPECT_EQ(static_cast<long long>(Utf8ToUtf16(c.attached).size() * 2), m_fake.Argument("OCIServerAttach", 0))
            << "the length in bytes";
        m_command->Disconnect(true);
    }
    EXPECT_EQ(0, m_fake.LiveHandles());
}

// What keeps the client from starting fails the connect with a text that
// says so; the process goes on and the next connect tries again.
TEST_F(OracleCommandTest, AClientThatCannotStartFailsTheConnectWithItsText) {
    struct SCase {
        const char* name;
        std::string home;
        bool fail_environment;
        std::u16string text_start;
    };
    const SCase cases[] = {
        {"missing_library", "/nonexistent/oracle home", false,
         u"Failed to load x86 Oracle Client library (libclntsh.so)\r\nfrom: /nonexistent/oracle home\r\n"},
        {"failed_environment", TW_FAKE_OCI_COMMON, true, u"Failed to initialize Oracle Client Library (libclntsh.so)"},
        {"missing_entry_point", TW_FAKE_OCI_MISSING, false,
         u"Dynamic linking failed for function: OCIStmtExecute, OCIDefineByPos ("},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.Reset();
        if (c.fail_environment) {
            m_fake.SetStatus("OCIEnvNlsCreate", -1);
        }
        COracleEnv env;
        COracleCommand command(env, CStringFromUtf8(c.home));
        for (int attempt = 0; attempt < 2; ++attempt) {
            CString password(u"tiger");
            EXPECT_FALSE(command.Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr));
            ASSERT_EQ(1u, command.messages.size());
            EXPECT_TRUE(command.messages[0].text.View().starts_with(c.text_start)) << Utf8(command.messages[0].text);
            EXPECT_EQ(1, command.messages[0].error);
        }
        EXPECT_EQ(0, m_fake.Calls("OCIServerAttach"));
        EXPECT_EQ(0, m_fake.LiveHandles());
    }
}

TEST_F(OracleCommandTest, AClientThatCannotLoadSaysWhereItLooked) {
    COracleEnv env;
    COracleCommand command(env, u"/nonexistent/oracle home");
    CString password(u"tiger");
    EXPECT_FALSE(command.Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr));
    ASSERT_EQ(1u, command.messages.size());
    EXPECT_TRUE(command.messages[0].text.View().starts_with(
        u"Failed to load x86 Oracle Client library (libclntsh.so)\r\nfrom: /nonexistent/oracle home"));
    EXPECT_EQ(1, command.messages[0].error);
}

TEST_F(OracleCommandTest, AStatementWithoutRowsCountsTheRowsItChanged) {
    const int update = m_fake.AddStatement("UPDATE t SET a = 'it''s'\nWHERE b = 1", kOciUpdate);
    m_fake.SetAffectedRows(update, 7);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"UPDATE t SET a = 'it''s'\r\nWHERE b = 1", 0)) << Messages();
    EXPECT_EQ("UPDATE t SET a = 'it''s'\nWHERE b = 1", m_fake.Text("prepare")) << "carriage returns removed";
    EXPECT_EQ(1, m_fake.Argument("OCIStmtExecute", 0)) << "one iteration";
    EXPECT_EQ(0, m_fake.Argument("OCIStmtExecute", 2)) << "no commit without the option";
    EXPECT_EQ(7, m_command->GetRowCount());
    EXPECT_EQ(0, m_command->GetColumnCount());
    EXPECT_FALSE(m_command->MoreResults());

    SDBDataSet data_set;
    EXPECT_TRUE(m_command->Fetch(data_set, 0, 0));
    EXPECT_EQ(0, data_set.GetColumnCount());

    struct SCase {
        int options;
        int flags;
        long long mode;
    };
    const SCase cases[] = {
        {kConnectionOptionAutocommit, 0, 0x20}, // commit on success
        {kConnectionOptionAutocommit, 4, 0x10}, // describing commits nothing
        {0, 4, 0x10},
        {0x1000, 0, 0},
    };
    for (const SCase& c : cases) {
        m_command->Control(DBCTL_TRANSACTION_MODE, c.options, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_command->Execute(u"UPDATE t SET a = 'it''s'\nWHERE b = 1", c.flags));
        EXPECT_EQ(c.mode, m_fake.Argument("OCIStmtExecute", 2)) << c.options << " " << c.flags;
    }
}

class OracleQueryTest : public COracleCommandTestBase {
protected:
    void SetUp() override {
        COracleCommandTestBase::SetUp();
        m_query = m_fake.AddStatement("SELECT * FROM t", kOciSelect);
        m_fake.AddColumn(m_query, "AMOUNT", 2, 22, 12, 2);
        m_fake.AddColumn(m_query, "NAME", 1, 20);
        m_fake.AddColumn(m_query, "BORN", 12, 7);
        m_fake.AddColumn(m_query, "RATIO", 101, 8);
        m_fake.AddColumn(m_query, "CODE", 96, 10);
        m_fake.AddColumn(m_query, "N", 2, 22, 0, 0);
        m_fake.AddRow(m_query, {"12.50", "Zo\xc3\xab  ", "1999-12-31 23:59:58", "0.25", "ab", "42"});
        m_fake.AddRow(m_query, {std::nullopt, "", "0000-01-01 00:00:00", std::nullopt, std::nullopt, "-7"});
        m_fake.AddRow(m_query, {"-3", "O'Brien", "2024-02-29 12:00:00", "-1e300", "abcdefghij", "0"});
    }

    int m_query = -1;
};

TEST_F(OracleQueryTest, DescribesAndFetchesEveryColumnIntoItsValueType) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT * FROM t", 0)) << Messages();
    EXPECT_EQ(0, m_fake.Argument("OCIStmtExecute", 0)) << "a query runs with no iterations";
    ASSERT_EQ(6, m_command->GetColumnCount());
    EXPECT_EQ(CString(u"AMOUNT"), m_command->GetColumnName(0));
    EXPECT_THROW(m_command->GetColumnName(6), DBException);

    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
    EXPECT_EQ(std::u16string_view(u"SELECT * FROM t"), data_set.GetSqlText());
    ASSERT_EQ(6, data_set.GetColumnCount());
    ASSERT_EQ(3, data_set.GetRowCount());

    struct SColumn {
        DSV_TYPE type;
        const char16_t* type_name;
        int decimals;
        int flags;
    };
    const SColumn columns[] = {
        {DSV_TEXT, u"NUMBER (12, 2)", 2, 0x10}, {DSV_TEXT, u"VARCHAR2 (20)", 0, 0x8}, {DSV_DATETIME, u"DATE", 0, 0},
        {DSV_DOUBLE, u"BINARY_DOUBLE", -2, 0},  {DSV_TEXT, u"CHAR (10)", 0, 0},       {DSV_TEXT, u"NUMBER", -2, 0x10},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns[i].type, data_set.GetColumnType(i));
        EXPECT_EQ(std::u16string_view(columns[i].type_name), data_set.GetColumnTypeName(i));
        EXPECT_EQ(columns[i].decimals, data_set.GetColumnDecimals(i));
        EXPECT_TRUE((data_set.GetColumnFlags(i) & columns[i].flags) == columns[i].flags);
    }

    EXPECT_EQ(std::u16string_view(u"12.50"), data_set.GetText(0, 0));
    // VARCHAR2 keeps its blanks, CHAR loses them.
    EXPECT_EQ(std::u16string_view(u"Zo\u00eb  "), data_set.GetText(0, 1));
    EXPECT_EQ(std::u16string_view(u"ab"), data_set.GetText(0, 4));
    EXPECT_EQ(SDateTime::Make(1999, 12, 31, 23, 59, 58).Value(), data_set.GetDateTime(0, 2).Value());
    EXPECT_DOUBLE_EQ(0.25, data_set.GetDouble(0, 3));

    EXPECT_TRUE(data_set.IsNull(1, 0));
    EXPECT_FALSE(data_set.IsNull(1, 1)) << "an empty text is not NULL";
    EXPECT_EQ(std::u16string_view(u""), data_set.GetText(1, 1));
    EXPECT_EQ(SDateTime::Make(1, 1, 1).Value(), data_set.GetDateTime(1, 2).Value()) << "year 0";
    EXPECT_TRUE(data_set.IsNull(1, 3));
    EXPECT_TRUE(data_set.IsNull(1, 4));

    EXPECT_EQ(std::u16string_view(u"O'Brien"), data_set.GetText(2, 1));
    EXPECT_EQ(std::u16string_view(u"abcdefghij"), data_set.GetText(2, 4));
    EXPECT_DOUBLE_EQ(-1e300, data_set.GetDouble(2, 3));
    EXPECT_EQ(SDateTime::Make(2024, 2, 29, 12).Value(), data_set.GetDateTime(2, 2).Value());
    EXPECT_EQ(3, m_command->GetRowCount());
}

TEST_F(OracleQueryTest, GettersReadTheCurrentRow) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT * FROM t", 0));
    ASSERT_TRUE(m_command->FetchRow(true));
    EXPECT_EQ(CString(u"12.50"), m_command->GetAsString(1));
    EXPECT_EQ(12, m_command->GetAsInt(1));
    EXPECT_DOUBLE_EQ(12.5, m_command->GetAsDouble(1));
    EXPECT_DOUBLE_EQ(0.25, m_command->GetAsDouble(4));
    EXPECT_EQ(0, m_command->GetAsInt(4)) << "a double column truncates";
    EXPECT_DOUBLE_EQ(SDateTime::Make(1999, 12, 31, 23, 59, 58).ToOleDate(), m_command->GetAsDouble(3));
    EXPECT_THROW(m_command->GetAsString(3), DBException);
    EXPECT_THROW(m_command->GetAsInt64(1), DBException);
    EXPECT_THROW(m_command->GetAsInt(0), DBException);
    EXPECT_THROW(m_command->GetAsInt(7), DBException);

    ASSERT_TRUE(m_command->FetchRow(true));
    EXPECT_TRUE(m_command->IsNull(1));
    EXPECT_EQ(CString(), m_command->GetAsString(1));
    EXPECT_THROW(m_command->GetAsInt(1), DBException);
    EXPECT_THROW(m_command->GetAsDouble(1), DBException);
    EXPECT_EQ(-7, m_command->GetAsInt(6));

    ASSERT_TRUE(m_command->FetchRow(true));
    EXPECT_FALSE(m_command->FetchRow(true));
    EXPECT_FALSE(m_command->FetchRow(true));
}

TEST_F(OracleQueryTest, ARowLimitClosesTheCursorUnlessAskedToKeepIt) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT * FROM t", 0));
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 2, DBFETCH_KEEP_CURSOR));
    EXPECT_EQ(2, data_set.GetRowCount());
    EXPECT_EQ(0, m_fake.Calls("OCIBreak"));
    ASSERT_TRUE(m_command->Fetch(data_set, 2, DBFETCH_KEEP_CURSOR));
    ASSERT_EQ(1, data_set.GetRowCount()) << "the next block goes on at the third row";
    EXPECT_EQ(std::u16string_view(u"O'Brien"), data_set.GetText(0, 1));

    ASSERT_TRUE(m_command->Execute(u"SELECT * FROM t", 0));
    ASSERT_TRUE(m_command->Fetch(data_set, 1, 0));
    EXPECT_EQ(1, data_set.GetRowCount());
    EXPECT_EQ(1, m_fake.Calls("OCIBreak"));
    EXPECT_EQ(1, m_fake.Calls("OCIReset"));
    EXPECT_EQ(0, m_command->GetColumnCount()) << "the columns go with the cursor";
    EXPECT_EQ(5, m_fake.LiveHandles());
}

// A thousand rows under a limit of a hundred: exactly a hundred arrive; the
// cursor is closed unless the caller keeps it for the next block, which
// goes on at row 101.
TEST_F(OracleCommandTest, ARowLimitOfAHundredOnAThousandRows) {
    const int query = m_fake.AddStatement("SELECT n FROM thousand", kOciSelect);
    m_fake.AddColumn(query, "N", 2, 22, 10, 0);
    for (int n = 1; n <= 1000; ++n) {
        m_fake.AddRow(query, {std::to_string(n)});
    }
    ASSERT_TRUE(Connect());
    struct SCase {
        const char* name;
        int flags;
        std::vector<int> block_starts; // first value of each block fetched
    };
    const SCase cases[] = {
        {"closed_after_the_limit", 0, {1}},
        {"kept_for_the_next_blocks", DBFETCH_KEEP_CURSOR, {1, 101, 201}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int breaks = m_fake.Calls("OCIBreak");
        ASSERT_TRUE(m_command->Execute(u"SELECT n FROM thousand", 0)) << Messages();
        SDBDataSet data_set;
        for (const int start : c.block_starts) {
            ASSERT_TRUE(m_command->Fetch(data_set, 100, c.flags)) << Messages();
            ASSERT_EQ(100, data_set.GetRowCount());
            EXPECT_EQ(Utf8ToUtf16(std::to_string(start)), std::u16string(data_set.GetText(0, 0)));
            EXPECT_EQ(Utf8ToUtf16(std::to_string(start + 99)), std::u16string(data_set.GetText(99, 0)));
            EXPECT_EQ(100, m_command->GetRowCount());
        }
        if (c.flags == 0) {
            EXPECT_EQ(breaks + 1, m_fake.Calls("OCIBreak")) << "the cursor closed";
            EXPECT_EQ(0, m_command->GetColumnCount());
        } else {
            EXPECT_EQ(breaks, m_fake.Calls("OCIBreak"));
            EXPECT_EQ(1, m_command->GetColumnCount());
            ASSERT_TRUE(m_command->FetchRow(true));
            EXPECT_EQ(CString(u"301"), m_command->GetAsString(1));
        }
    }
}

TEST_F(OracleQueryTest, RowsComeThroughOCIStmtFetch2WhereTheClientHasIt) {
    SFakeOciServer xml(TW_FAKE_OCI_XML);
    ASSERT_TRUE(xml.IsReady());
    const int query = xml.AddStatement("SELECT x FROM dual", kOciSelect);
    xml.AddColumn(query, "X", 1, 4);
    xml.AddRow(query, {"one"});
    COracleEnv env;
    COracleCommand command(env, xml.Home());
    CString password(u"tiger");
    ASSERT_TRUE(command.Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr));
    ASSERT_TRUE(command.Execute(u"SELECT x FROM dual", 0));
    SDBDataSet data_set;
    ASSERT_TRUE(command.Fetch(data_set, 0, 0));
    ASSERT_EQ(1, data_set.GetRowCount());
    EXPECT_EQ(std::u16string_view(u"one"), data_set.GetText(0, 0));
    // One call: the row came with OCI_NO_DATA, which ends the rows without
    // asking again.
    EXPECT_EQ(1, xml.Calls("OCIStmtFetch2"));
    EXPECT_EQ(0, xml.Calls("OCIStmtFetch"));
    EXPECT_EQ(256, xml.Argument("OCIStmtFetch2", 0));
    EXPECT_EQ(0, xml.Argument("OCIStmtFetch2", 1));
    command.Disconnect(true);
    EXPECT_EQ("", xml.Text("problems"));
}

TEST_F(OracleQueryTest, FetchAsTextJoinsEveryTextValue) {
    const int source = m_fake.AddStatement("SELECT text FROM all_source", kOciSelect);
    m_fake.AddColumn(source, "TEXT", 1, 4000);
    m_fake.AddRow(source, {"PACKAGE p IS\n"});
    m_fake.AddRow(source, {std::nullopt});
    m_fake.AddRow(source, {"  x CHAR(2) := 'it''s';  \n"});
    m_fake.AddRow(source, {"END;"});
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT text FROM all_source", 0));
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, DBFETCH_TEXT));
    ASSERT_EQ(1, data_set.GetRowCount());
    EXPECT_EQ(std::u16string_view(u"Text"), data_set.GetColumnName(0));
    EXPECT_EQ(std::u16string_view(u"PACKAGE p IS\n  x CHAR(2) := 'it''s';  \nEND;"), data_set.GetText(0, 0));
}

} // namespace
