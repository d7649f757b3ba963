// The back end against the scripted fake server (tests/fake_driver), found
// as the SQL Server type finds its driver: by name, through the type's
// driver list, in a private odbcinst.ini. What the fixture scripts is what
// the back end must show: rows with NULL apart from empty text, server
// errors with their state and numbers, several results of one statement,
// the DBMS name and version, failed logins, and a cancelled statement.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "dbaccess/odbc/tests/odbc_test_support.h"
#include "foundation/lang_text.h"
#include "platform/core/user_prompt.h"
#include "tests/support/fake_server_odbc.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kFakeServerDriver = TW_FAKE_SERVER_DRIVER;
// The SQL Server type's default driver list.
constexpr const char16_t* kSqlServerDrivers = u"SQL Server Native Client, SQL Server";

class OdbcFakeServerTest : public ::testing::Test {
protected:
    std::unique_ptr<CODBCDynamic> Connect(const char16_t* user = u"sa", const char16_t* password = u"secret") {
        auto command = std::make_unique<CODBCDynamic>(DBMS_SQL_SERVER, CString(kSqlServerDrivers));
        CString secret(password);
        EXPECT_TRUE(command->Connect(u"db.example:1433", u"sales", user, secret, u"tests", u""))
            << MessagesOf(*command);
        return command;
    }

    std::string MessageText(const CDbCommand& command) {
        std::string text;
        for (const SDbMessage& message : command.messages) {
            text += U8(message.text) + "\n";
        }
        return text;
    }

    KFakeServerOdbc m_odbc{kFakeServerDriver};
};

constexpr const char* kPeopleFixture = R"(# three people; NULL apart from empty text
exact SELECT id, name, note, born, balance, photo FROM dbo.people ORDER BY id
result
column id int not null
column name nvarchar(40)
column note varchar(20)
column born datetime
column balance money
column photo varbinary(16)
row 1 'O''Brien' '' '1970-01-02 03:04:05.250' 12.5000 0x0A0B
row 2 'Grüße, 東京' NULL NULL NULL NULL
row 3 'a very long name that is cut when bound' 'two
lines' '2001-02-03' -1.0000 0x
)";

// Every way the back end reads rows (each value alone, bound a row at a
// time, bound rowsets, bound texts too short for their values) gives the
// same result.
TEST_F(OdbcFakeServerTest, RowsWithNullApartFromEmpty) {
    m_odbc.WriteFixture(kPeopleFixture);
    struct Way {
        const char* name;
        int most_rows;
        int bound_text_chars;
    };
    const Way kWays[] = {
        {"get_data", 0, 0},
        {"bound_row", 1, 0},
        {"rowsets", 500, 0},
        {"rowsets_cut_texts", 500, 4},
    };
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        auto command = Connect();
        command->SetRowsetLimitsForTesting(way.most_rows, way.bound_text_chars);
        SDBDataSet data_set;
        ASSERT_TRUE(
            RunQuery(*command, u"SELECT id, name, note, born, balance, photo\n  FROM dbo.people ORDER BY id", data_set))
            << MessagesOf(*command);
        ASSERT_EQ(data_set.GetRowCount(), 3);
        ASSERT_EQ(data_set.GetColumnCount(), 6);
        EXPECT_EQ(U8(data_set.GetColumnName(1)), "name");
        EXPECT_EQ(TextAt(data_set, 0, 0), "1");
        EXPECT_EQ(TextAt(data_set, 0, 1), "O'Brien");
        EXPECT_FALSE(data_set.IsNull(0, 2));
        EXPECT_EQ(TextAt(data_set, 0, 2), "");
        EXPECT_THAT(TextAt(data_set, 0, 3), HasSubstr("03:04:05"));
        EXPECT_EQ(TextAt(data_set, 1, 1), "Grüße, 東京");
        for (int column = 2; column < 6; ++column) {
            EXPECT_TRUE(data_set.IsNull(1, column)) << "column " << column;
        }
        EXPECT_EQ(TextAt(data_set, 2, 1), "a very long name that is cut when bound");
        EXPECT_EQ(TextAt(data_set, 2, 2), "two\nlines");
        EXPECT_FALSE(data_set.IsNull(2, 5));
        if (way.most_rows > 1) {
            EXPECT_GT(command->GetRowsetRows(), 1);
        }
    }
}

// A server error reaches the messages without the bracketed origins, with
// its native number, state, severity, message state and line, and the line
// is the message's line.
TEST_F(OdbcFakeServerTest, ServerErrorWithStateAndNumbers) {
    m_odbc.WriteFixture("exact SELECT * FROM dbo.nothing\n"
                        "error 42S02 208 severity=16 state=1 line=3 Invalid object name 'dbo.nothing'.\n");
    auto command = Connect();
    EXPECT_FALSE(command->Execute(u"SELECT *   FROM dbo.nothing", 0));
    ASSERT_EQ(command->messages.size(), 1u) << MessageText(*command);
    const SDbMessage& message = command->messages[0];
    EXPECT_EQ(U8(message.text),
              "Invalid object name 'dbo.nothing'.. Error 208. SQLSTATE 42S02. Severity 16. MsgState 1. Line 3.");
    EXPECT_EQ(message.error, 1);
    EXPECT_EQ(message.line, 3);
    // The session goes on.
    m_odbc.WriteFixture("");
    EXPECT_FALSE(command->Execute(u"SELECT 1", 0));
}

// A driver's own error (FreeTDS's when the server cannot be reached) reports
// line 0xFFFF: it has no script line, and none is shown or marked.
TEST_F(OdbcFakeServerTest, ClientSideErrorHasNoLine) {
    m_odbc.WriteFixture("exact SELECT 1\n"
                        "error 08S01 20004 line=65535 Read from the server failed\n");
    auto command = Connect();
    EXPECT_FALSE(command->Execute(u"SELECT 1", 0));
    ASSERT_EQ(command->messages.size(), 1u) << MessageText(*command);
    EXPECT_THAT(U8(command->messages[0].text), Not(HasSubstr("Line")));
    EXPECT_NE(command->messages[0].line, 65535);
}

// What the fixture does not know fails with the statement named, so a test
// sees what the program asked.
TEST_F(OdbcFakeServerTest, UnknownStatementIsNamed) {
    m_odbc.WriteFixture("exact SELECT 1\nresult\ncolumn '' int\nrow 1\n");
    auto command = Connect();
    EXPECT_FALSE(command->Execute(u"SELECT  name\r\n\tFROM sys.objects", 0));
    EXPECT_THAT(MessageText(*command), HasSubstr("No fixture entry for the statement: SELECT name FROM sys.objects"));
    EXPECT_THAT(m_odbc.LogLines("exec "), ElementsAre("exec SELECT name FROM sys.objects"));
}

// A procedure with two results and a row count with a message:
// every result in order through MoreResults.
TEST_F(OdbcFakeServerTest, SeveralResultsOfOneStatement) {
    m_odbc.WriteFixture(R"(
prefix EXEC dbo.two_results
result
column name sysname
row 'first'
row 'second'
result
column total bigint
column ratio float
row 9000000000 0.25
count 7
info 01000 0 Done with the week.
)");
    auto command = Connect();
    ASSERT_TRUE(command->Execute(u"EXEC dbo.two_results @week = 3", 0)) << MessagesOf(*command);
    SDBDataSet first;
    ASSERT_TRUE(command->Fetch(first, 0, 0)) << MessagesOf(*command);
    EXPECT_EQ(first.GetRowCount(), 2);
    EXPECT_EQ(TextAt(first, 1, 0), "second");

    ASSERT_TRUE(command->MoreResults());
    SDBDataSet second;
    ASSERT_TRUE(command->Fetch(second, 0, 0)) << MessagesOf(*command);
    ASSERT_EQ(second.GetRowCount(), 1);
    EXPECT_EQ(TextAt(second, 0, 0), "9000000000");
    EXPECT_EQ(TextAt(second, 0, 1), "0.25");

    // The message rides on the row count it follows.
    ASSERT_TRUE(command->MoreResults());
    EXPECT_THAT(MessageText(*command), HasSubstr("Done with the week."));
    SDBDataSet counted;
    command->Fetch(counted, 0, 0);
    EXPECT_EQ(command->GetRowCount(), 7);
    EXPECT_FALSE(command->MoreResults());
}

// An error after the first result of a batch comes with its own result,
// and the results after it still come.
TEST_F(OdbcFakeServerTest, ErrorBetweenResults) {
    m_odbc.WriteFixture("exact SELECT 1; SELECT 1/0; SELECT 3\n"
                        "result\ncolumn '' int\nrow 1\n"
                        "error 22012 8134 severity=16 Divide by zero error encountered.\n"
                        "result\ncolumn '' int\nrow 3\n");
    auto command = Connect();
    ASSERT_TRUE(command->Execute(u"SELECT 1; SELECT 1/0; SELECT 3", 0));
    SDBDataSet rows;
    ASSERT_TRUE(command->Fetch(rows, 0, 0));
    ASSERT_TRUE(command->MoreResults());
    EXPECT_THAT(MessageText(*command), HasSubstr("Divide by zero error encountered.. Error 8134. SQLSTATE 22012"));
    ASSERT_TRUE(command->MoreResults());
    SDBDataSet last;
    ASSERT_TRUE(command->Fetch(last, 0, 0));
    EXPECT_EQ(TextAt(last, 0, 0), "3");
}

// The name and version the fixture gives are what the back end reports, and
// the database the connection names is the current one.
TEST_F(OdbcFakeServerTest, DbmsNameAndVersion) {
    auto command = Connect();
    EXPECT_EQ(U8(command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)),
              "Microsoft SQL Server V15.00.2000");
    EXPECT_EQ(U8(command->Control(DBCTL_GET_CATALOG, 0, nullptr, nullptr, nullptr)), "sales");
    EXPECT_TRUE(command->IsDriverLoadedDirectly());
    command.reset();

    // The session's first steps as the support header scripts them.
    m_odbc.WriteFixture(FakeSqlServerSession(kFakeSqlServer2016, "O'Hara's db"));
    auto older = std::make_unique<CODBCDynamic>(DBMS_SQL_SERVER, CString(kSqlServerDrivers));
    CString none;
    ASSERT_TRUE(older->Connect(u"db.example", u"", u"", none, u"tests", u"")) << MessagesOf(*older);
    EXPECT_EQ(U8(older->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)),
              "Microsoft SQL Server V13.00.5026");
    EXPECT_EQ(U8(older->Control(DBCTL_GET_CATALOG, 0, nullptr, nullptr, nullptr)), "O'Hara's db");
    SDBDataSet banner;
    ASSERT_TRUE(RunQuery(*older, u"SELECT @@version", banner)) << MessagesOf(*older);
    EXPECT_THAT(TextAt(banner, 0, 0), ::testing::StartsWith("Microsoft SQL Server 2016 (SP2) - 13.0.5026.0 (X64)\n"));
    SDBDataSet database;
    ASSERT_TRUE(RunQuery(*older, u"SELECT db_name ()", database)) << MessagesOf(*older);
    EXPECT_EQ(TextAt(database, 0, 0), "O'Hara's db");
    const std::vector<std::string> connects = m_odbc.LogLines("connect ");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[0], "connect SERVER=db.example;PORT=1433;DATABASE=sales;UID=sa;PWD=secret;APP=tests;");
}

// A refused login and a scripted connect failure fail the connect with the
// server's message, and the same command connects once the fixture lets it.
TEST_F(OdbcFakeServerTest, LoginFailuresThenSuccess) {
    struct Case {
        const char* name;
        const char* fixture;
        const char* expected;
    };
    const Case kCases[] = {
        {"wrong_password", "login sa 'right'\n", "Login failed for user 'sa'.. Error 18456. SQLSTATE 28000"},
        {"server_down",
         "connect-error 08001 53 Named Pipes Provider: Could not open a connection to SQL Server [53].\n",
         "Could not open a connection to SQL Server [53].. Error 53. SQLSTATE 08001"},
        {"bad_fixture", "exact SELECT 1\nresult\nrow 1\n", "line 3: row before the result's columns"},
    };
    auto command = std::make_unique<CODBCDynamic>(DBMS_SQL_SERVER, CString(kSqlServerDrivers));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_odbc.WriteFixture(c.fixture);
        CString password(u"secret");
        command->messages.clear();
        EXPECT_FALSE(command->Connect(u"db.example", u"", u"sa", password, u"tests", u""));
        EXPECT_THAT(MessageText(*command), HasSubstr(c.expected));
        EXPECT_FALSE(command->Execute(u"SELECT 1", 0));
    }
    m_odbc.WriteFixture("login sa 'it''s secret'\nexact SELECT 1\nresult\ncolumn '' int\nrow 1\n");
    CString password(u"it's secret");
    ASSERT_TRUE(command->Connect(u"db.example", u"", u"sa", password, u"tests", u"")) << MessagesOf(*command);
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*command, u"SELECT 1", data_set)) << MessagesOf(*command);
    EXPECT_EQ(TextAt(data_set, 0, 0), "1");
}

// A statement the server holds on to ends when the window cancels it.
TEST_F(OdbcFakeServerTest, CancelEndsAStatementThatWaits) {
    m_odbc.WriteFixture("exact WAITFOR DELAY '01:00:00'\nsleep 3600000\n");
    auto command = Connect();
    std::thread canceller([this, &command] {
        while (m_odbc.LogLines("exec WAITFOR").empty()) {
            std::this_thread::yield();
        }
        command->Cancel();
    });
    EXPECT_FALSE(command->Execute(u"WAITFOR DELAY '01:00:00'", 0));
    canceller.join();
    EXPECT_THAT(MessageText(*command), HasSubstr("Operation canceled"));
    EXPECT_FALSE(m_odbc.LogLines("cancel").empty());
}

// Catalog functions are answered by the entry for their call text.
TEST_F(OdbcFakeServerTest, CatalogCallByItsText) {
    m_odbc.WriteFixture("exact SQLTables(NULL,dbo,peo%,NULL)\n"
                        "result\ncolumn TABLE_NAME sysname\nrow people\n");
    auto command = Connect();
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*command, u"=SQLTables (NULL, dbo, peo%)", data_set)) << MessagesOf(*command);
    ASSERT_EQ(data_set.GetRowCount(), 1);
    EXPECT_EQ(TextAt(data_set, 0, 0), "people");
}

// Entries are tried in file order, the first match answers: exact texts,
// prefixes and whole-statement regular expressions, all over the statement
// with its blanks collapsed.
TEST_F(OdbcFakeServerTest, EntriesMatchInFileOrder) {
    m_odbc.WriteFixture(R"(
exact SELECT 1
result
column '' varchar(10)
row exact

prefix SELECT 1
result
column '' varchar(10)
row prefix

regex ^SELECT [0-9]+$
result
column '' varchar(10)
row regex

prefix SELECT
result
column '' varchar(10)
row any
)");
    struct Case {
        const char16_t* sql;
        const char* answer;
    };
    const Case kCases[] = {
        {u"SELECT 1", "exact"},  {u"  SELECT\n\t1  ", "exact"}, {u"SELECT 12", "prefix"}, {u"SELECT 2", "regex"},
        {u"SELECT 2 ", "regex"}, {u"SELECT 2 AS x", "any"},     {u"select 2", nullptr},
    };
    auto command = Connect();
    for (const Case& c : kCases) {
        SCOPED_TRACE(U8(c.sql));
        SDBDataSet data_set;
        const bool ran = RunQuery(*command, c.sql, data_set);
        if (c.answer == nullptr) {
            EXPECT_FALSE(ran);
            EXPECT_THAT(MessageText(*command), HasSubstr("No fixture entry for the statement: select 2"));
            continue;
        }
        ASSERT_TRUE(ran) << MessagesOf(*command);
        EXPECT_EQ(TextAt(data_set, 0, 0), c.answer);
    }
}

// A fixture with a fault fails the connect with the line and what was
// expected there, so a test's author finds it at once.
TEST_F(OdbcFakeServerTest, FixtureFaultsNameTheirLine) {
    struct Case {
        const char* name;
        const char* fixture;
        const char* expected;
    };
    const Case kCases[] = {
        {"unknown_type", "exact SELECT 1\nresult\ncolumn a number\n", "line 3: unknown column type 'number'"},
        {"too_few_values", "exact SELECT 1\nresult\ncolumn a int\ncolumn b int\nrow 1\n",
         "line 5: row has 1 values for 2 columns"},
        {"quote_never_ends", "exact SELECT 1\nresult\ncolumn a text\nrow 'open\nstill open\n",
         "line 4: a quoted value of this row never ends"},
        {"bad_regex", "\n\nregex SELECT (\n", "line 3: bad regular expression"},
        {"short_state", "exact SELECT 1\nerror 42 208 nothing\n", "line 2: a diagnostic starts with a five-character"},
        {"no_native", "exact SELECT 1\nerror 42S02 x nothing\n", "line 2: a diagnostic's SQLSTATE is followed by"},
        {"outside_entry", "row 1\n", "line 1: 'row' outside an entry"},
        {"unknown_word", "exact SELECT 1\nrows 1\n", "line 2: unknown word 'rows'"},
        {"bad_binary", "exact SELECT 1\nresult\ncolumn b varbinary(4)\nrow 0xZZ\n",
         "line 4: value '0xZZ' of binary column 'b' is not 0x and pairs of hex digits"},
        {"bad_size", "exact SELECT 1\nresult\ncolumn a varchar(ten)\n", "line 3: column size 'ten' is no number"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_odbc.WriteFixture(c.fixture);
        CODBCDynamic command(DBMS_SQL_SERVER, CString(kSqlServerDrivers));
        CString password(u"secret");
        EXPECT_FALSE(command.Connect(u"db.example", u"", u"sa", password, u"tests", u""));
        EXPECT_THAT(MessageText(command), HasSubstr("Fixture " + m_odbc.FixturePath() + ", " + c.expected));
    }
}

// A value that is not what its column's type says fails its read with the
// driver's state and the value named; the other values and rows stay.
TEST_F(OdbcFakeServerTest, ValueThatDoesNotConvert) {
    m_odbc.WriteFixture("exact SELECT n, t FROM dbo.odd\nresult\ncolumn n int\ncolumn t nvarchar(10)\n"
                        "row 1 'one'\nrow 'two' 'two'\nrow 3 'three'\n");
    for (int most_rows : {0, 500}) {
        SCOPED_TRACE(most_rows);
        auto command = Connect();
        command->SetRowsetLimitsForTesting(most_rows, 0);
        SDBDataSet data_set;
        RunQuery(*command, u"SELECT n, t FROM dbo.odd", data_set);
        EXPECT_THAT(MessageText(*command), HasSubstr("SQLSTATE 22018")) << MessageText(*command);
        ASSERT_GE(data_set.GetRowCount(), 1);
        EXPECT_EQ(TextAt(data_set, 0, 1), "one");
    }
}

// An expired password: the back end asks the user for a new one and
// connects again with the old one set as the driver's attribute; cancelled,
// the connect fails with the server's reason.
TEST_F(OdbcFakeServerTest, ExpiredPasswordIsChanged) {
    m_odbc.WriteFixture("login-expired sa 'old one'\n");
    auto prompt = std::make_shared<KScriptedUserPrompt>();
    SetUserPrompt(prompt);
    struct SPromptRemoved {
        ~SPromptRemoved() {
            SetUserPrompt(nullptr);
        }
    } removed;
    prompt->PushPasswordChange(std::nullopt);
    prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{CString(u"old one"), CString(u"new; one")});

    CODBCDynamic command(DBMS_SQL_SERVER, CString(kSqlServerDrivers));
    CString password(u"old one");
    EXPECT_FALSE(command.Connect(u"db.example", u"", u"sa", password, u"tests", u""));
    EXPECT_THAT(MessageText(command), HasSubstr("Reason: The password of the account has expired.. Error 18487"));
    EXPECT_EQ(U8(password), "old one");

    command.messages.clear();
    EXPECT_TRUE(command.Connect(u"db.example", u"", u"sa", password, u"tests", u"")) << MessageText(command);
    EXPECT_EQ(U8(password), "new; one");
    EXPECT_THAT(m_odbc.LogLines("password-changed"), ElementsAre("password-changed sa"));
    EXPECT_THAT(m_odbc.LogLines("connect ").back(), HasSubstr("PWD={new; one};"));
    const auto questions = prompt->GetQuestions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].flags, kPasswordExpiredFlag);
}

// A session the server drops: the statement after it fails with the link
// failure, the back end marks the connection lost, and a new connect clears
// the mark and works.
TEST_F(OdbcFakeServerTest, DroppedSessionIsLost) {
    m_odbc.WriteFixture("exact KILL 57\ndrop-connection\n"
                        "exact SELECT 1\nresult\ncolumn '' int\nrow 1\n");
    auto command = Connect();
    EXPECT_TRUE(RunStatement(*command, u"KILL 57")) << MessagesOf(*command);
    EXPECT_FALSE(command->connectionLost);
    EXPECT_FALSE(command->Execute(u"SELECT 1", 0));
    EXPECT_TRUE(command->connectionLost);
    EXPECT_THAT(MessageText(*command), HasSubstr("Communication link failure. SQLSTATE 08S01"));

    command->Disconnect(/*final=*/false);
    CString password(u"secret");
    ASSERT_TRUE(command->Connect(u"db.example", u"", u"sa", password, u"tests", u"")) << MessagesOf(*command);
    EXPECT_FALSE(command->connectionLost);
    SDBDataSet data_set;
    EXPECT_TRUE(RunQuery(*command, u"SELECT 1", data_set)) << MessagesOf(*command);
}

// A data source of the fake through the driver manager (the road of a
// server name that is a DSN): the manager loads the fake by its
// odbcinst.ini entry, and the fake answers as when loaded directly. The
// shared configuration folder of the ODBC tests is used, as the manager
// keeps the folder it first read.
TEST(OdbcFakeServerDataSource, ThroughTheDriverManager) {
    SOdbcTestConfig config(OdbcInstText({{kFakeSqlServerDriverName, kFakeServerDriver}}));
    config.Put("user_odbc.ini", std::string("[TwSales]\nDriver = ") + kFakeSqlServerDriverName + "\n");
    const std::string fixture = config.Folder().Native("fixture.txt");
    WriteBytes(fixture, "exact SELECT 'through the manager'\nresult\ncolumn '' varchar(30)\n"
                        "row 'through the manager'\n");
    SScopedEnvironment environment;
    environment.Set("TW_FAKE_SERVER_FIXTURE", fixture);
    environment.Set("TW_FAKE_ODBC_LOG", config.Folder().Native("calls.log"));
    SThirdPartyLeaksIgnored driver_manager;

    CODBCDynamic command(DBMS_SQL_SERVER, CString(kSqlServerDrivers));
    CString password(u"secret");
    ASSERT_TRUE(command.Connect(u"TwSales", u"", u"sa", password, u"tests", u"")) << MessagesOf(command);
    EXPECT_FALSE(command.IsDriverLoadedDirectly());
    EXPECT_EQ(U8(command.Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)),
              "Microsoft SQL Server V15.00.2000");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(command, u"SELECT 'through the manager'", data_set)) << MessagesOf(command);
    EXPECT_EQ(TextAt(data_set, 0, 0), "through the manager");
    EXPECT_THAT(ReadBytes(config.Folder().Native("calls.log")), HasSubstr("connect-name TwSales"));
}

// The example of the fixture format's description is a working fixture.
TEST_F(OdbcFakeServerTest, TheDescribedExampleWorks) {
    const std::string readme = ReadBytes(TW_FAKE_SERVER_README);
    const std::size_t heading = readme.find("### Example");
    ASSERT_NE(heading, std::string::npos);
    const std::size_t start = readme.find("```\n", heading);
    const std::size_t end = readme.find("```\n", start + 4);
    ASSERT_NE(end, std::string::npos);
    m_odbc.WriteFixture(readme.substr(start + 4, end - start - 4));

    auto command = Connect(u"sa", u"secret");
    EXPECT_EQ(U8(command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)),
              "Microsoft SQL Server V13.00.5026");
    SDBDataSet banner;
    ASSERT_TRUE(RunQuery(*command, u"SELECT @@version", banner)) << MessagesOf(*command);
    EXPECT_THAT(TextAt(banner, 0, 0), HasSubstr("2016 (SP2)"));

    ASSERT_TRUE(command->Execute(u"EXEC dbo.report @day = 1", 0)) << MessagesOf(*command);
    SDBDataSet first;
    ASSERT_TRUE(command->Fetch(first, 0, 0));
    ASSERT_EQ(first.GetRowCount(), 2);
    EXPECT_TRUE(first.IsNull(0, 1));
    EXPECT_EQ(TextAt(first, 1, 0), "it's");
    EXPECT_FALSE(first.IsNull(1, 1));
    ASSERT_TRUE(command->MoreResults());
    EXPECT_THAT(MessageText(*command), HasSubstr("Report done."));

    EXPECT_FALSE(command->Execute(u"SELECT * FROM dbo.missing WHERE 1 = 0", 0));
    EXPECT_THAT(MessageText(*command), HasSubstr("Invalid object name 'dbo.missing'.. Error 208"));

    EXPECT_TRUE(RunStatement(*command, u"USE archive"));
    EXPECT_THAT(MessageText(*command), HasSubstr("Changed database context to 'archive'."));
    EXPECT_EQ(U8(command->Control(DBCTL_GET_CATALOG, 0, nullptr, nullptr, nullptr)), "archive");
}

// The other families that cannot run here meet the program through the
// same fake, registered under a name of their type's default driver list
// and reporting their own DBMS name. Teradata's statements reach the server
// with carriage returns, which the fake's matching takes as blanks.
TEST(OdbcFakeServerFamilies, EachTypeFindsItsDriverByName) {
    struct Case {
        const char* name;
        DBMS_TYPE type;
        const char16_t* driver_list;
        const char* driver_name;
        const char* dbms_name;
    };
    const Case kCases[] = {
        {"informix", DBMS_INFORMIX, u"IBM INFORMIX ODBC DRIVER;IBM INFORMIX", "IBM INFORMIX ODBC DRIVER (64-bit)",
         "Informix Dynamic Server"},
        {"teradata", DBMS_TERADATA, u"Teradata;TDATA32.DLL", "Teradata Database ODBC Driver 17.10", "Teradata"},
        {"vertica", DBMS_VERTICA, u"Vertica;vertica_9.1_odbc_3.5.dll", "Vertica", "Vertica Database"},
        {"hive", DBMS_HIVE, u"Cloudera ODBC Driver for Apache Hive;\r\nMicrosoft Hive ODBC Driver",
         "Cloudera ODBC Driver for Apache Hive", "Apache Hive"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        KFakeServerOdbc odbc(std::vector<SOdbcDriverEntry>{{c.driver_name, kFakeServerDriver}});
        odbc.WriteFixture(std::string("dbms-name ") + c.dbms_name +
                          "\ndbms-version 01.02.0003\nexact SELECT 1 FROM t\nresult\ncolumn x int\nrow 1\n");
        CODBCDynamic command(c.type, CString(c.driver_list));
        CString password(u"secret");
        ASSERT_TRUE(command.Connect(u"db.example", u"sales", u"sa", password, u"tests", u"")) << MessagesOf(command);
        EXPECT_TRUE(command.IsDriverLoadedDirectly());
        EXPECT_EQ(U8(command.Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)),
                  std::string(c.dbms_name) + " V01.02.0003");
        SDBDataSet data_set;
        ASSERT_TRUE(RunQuery(command, u"SELECT 1\nFROM t", data_set)) << MessagesOf(command);
        EXPECT_EQ(TextAt(data_set, 0, 0), "1");
    }
}

// The Informix personality reads a statement as the server does: keywords
// and bare names in any case are folded to lower case before the lookup, a
// delimited name keeps its case, and a table the database does not have
// after folding is refused with -206; without DELIMIDENT a quoted name is a
// string, a syntax error where a table belongs.
TEST(OdbcFakeServerInformix, BareNamesFoldAndMissingTablesAreRefused) {
    KFakeServerOdbc odbc(std::vector<SOdbcDriverEntry>{{"IBM INFORMIX ODBC DRIVER (64-bit)", kFakeServerDriver}});
    odbc.WriteFixture("dbms-name Informix Dynamic Server\n"
                      "table Orders\n"
                      "table orders\n"
                      "exact SELECT id FROM \"Orders\"\nresult\ncolumn id int\nrow 1\n"
                      "exact SELECT id FROM orders\nresult\ncolumn id int\nrow 9\n");
    struct Case {
        const char* name;
        const char16_t* options;
        const char16_t* statement;
        const char* answer; // the id read, or a part of the error
    };
    const Case kCases[] = {
        {"bare_mixed_case_folds", u"", u"SELECT id FROM Orders", "9"},
        {"keywords_in_any_case", u"", u"select ID from ORDERS", "9"},
        {"delimited_keeps_its_case", u"", u"SELECT id FROM \"Orders\"", "1"},
        {"delimited_upper_case_is_no_table", u"", u"SELECT id FROM \"ORDERS\"",
         "The specified table (ORDERS) is not in the database."},
        {"missing_table", u"", u"DELETE FROM mary.Missing WHERE id = 1", "table (missing) is not"},
        {"missing_in_a_subquery", u"", u"SELECT id FROM orders WHERE id IN (SELECT id FROM gone)",
         "table (gone) is not"},
        {"missing_after_drop_table", u"", u"DROP TABLE \"orders \"", "table (orders ) is not"},
        {"from_in_a_function_names_no_table", u"", u"SELECT TRIM(BOTH ' ' FROM note) FROM orders", "No fixture entry"},
        {"catalog_table", u"", u"SELECT tabid FROM informix.systables", "No fixture entry"},
        {"quoted_without_delimident", u"DELIMIDENT=n", u"SELECT id FROM \"Orders\"", "A syntax error has occurred."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CODBCDynamic command(DBMS_INFORMIX, CString(u"IBM INFORMIX ODBC DRIVER"));
        CString password(u"secret");
        ASSERT_TRUE(command.Connect(u"ifx", u"stores", u"mary", password, u"", c.options)) << MessagesOf(command);
        SDBDataSet data_set;
        const bool ran = RunQuery(command, c.statement, data_set);
        EXPECT_THAT(ran && data_set.GetRowCount() == 1 ? TextAt(data_set, 0, 0) : MessagesOf(command),
                    HasSubstr(c.answer));
    }
}

// The SQL Server personality reads a batch as the server does: a line
// holding only GO (the batch tools' command) is a syntax error on its line,
// but a GO inside a string, a bracketed or quoted name or a comment is the
// batch's own text, and a "go" further along a line is a name; a bare
// "@" word is a variable, no part of a dotted name and no table unless the
// batch declares it so.
TEST_F(OdbcFakeServerTest, BatchesAreReadAsTheServerReadsThem) {
    m_odbc.WriteFixture("regex .*\ncount 1\n");
    struct Case {
        const char* name;
        const char16_t* batch;
        const char* refusal; // empty: the batch runs
        int line;
    };
    const Case kCases[] = {
        {"go_line", u"SELECT 1\n  go\nSELECT 2", "Incorrect syntax near 'GO'.", 2},
        {"go_line_with_count_and_comment", u"SELECT 1\nGO 3 -- thrice", "Incorrect syntax near 'GO'.", 2},
        {"go_in_a_string", u"SELECT 'a\nGO\nb'", "", 0},
        {"go_in_brackets", u"SELECT [a\nGO\nb] FROM t", "", 0},
        {"go_in_a_quoted_name", u"SELECT \"a\nGO\nb\" FROM t", "", 0},
        {"go_in_a_nested_comment", u"/* a /* b */\nGO\n*/ SELECT 1", "", 0},
        {"go_after_a_line_comment", u"SELECT 1 -- x\nGO", "Incorrect syntax near 'GO'.", 2},
        {"last_word_go_is_a_name", u"EXEC go", "", 0},
        {"alias_go", u"SELECT 9 go", "", 0},
        {"variable_as_a_name_part", u"SELECT * FROM dbo.@at", "Incorrect syntax near '@at'.", 1},
        {"undeclared_table_variable", u"DELETE FROM\n@at", "Must declare the table variable \"@at\".", 2},
        {"declared_table_variable", u"DECLARE @at TABLE (a int)\nINSERT INTO @at VALUES (1)", "", 0},
        {"bracketed_name", u"TRUNCATE TABLE dbo.[@at]", "", 0},
        {"variable_as_a_value", u"SELECT @at = 1, @@spid", "", 0},
    };
    auto command = Connect();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        command->messages.clear();
        const bool ran = command->Execute(c.batch, 0);
        command->CloseCursor();
        if (*c.refusal == '\0') {
            EXPECT_TRUE(ran) << MessageText(*command);
            continue;
        }
        EXPECT_FALSE(ran);
        ASSERT_EQ(command->messages.size(), 1u) << MessageText(*command);
        EXPECT_THAT(U8(command->messages[0].text), HasSubstr(c.refusal));
        EXPECT_EQ(command->messages[0].line, c.line);
    }
}

// The DB2 personality folds a statement's bare names to upper case before it
// looks them up: with the database's tables listed, a bare lower-case name
// reaches the upper-case table (or none), and only a quoted one reaches the
// lower-case table; the catalog's schemas are every database's.
TEST(OdbcFakeServerDB2, BareNamesFoldToUpperCase) {
    KFakeServerOdbc odbc(std::vector<SOdbcDriverEntry>{{"DB2", kFakeServerDriver}});
    odbc.WriteFixture("dbms-name DB2/LINUXX8664\n"
                      "table ORDERS\n"
                      "table lower_t\n"
                      "regex .*\nresult\ncolumn n int\nrow 1\n");
    struct Case {
        const char* name;
        const char16_t* statement;
        const char* refusal; // empty: it runs
    };
    const Case kCases[] = {
        {"bare_lower_case_folds", u"SELECT * FROM app.orders", ""},
        {"quoted_lower_case", u"SELECT * FROM APP.\"lower_t\"", ""},
        {"bare_name_of_a_lower_case_table", u"DELETE FROM APP.lower_t",
         "SQL0204N  \"APP.LOWER_T\" is an undefined name."},
        {"quoted_upper_case_is_another", u"SELECT * FROM \"Orders\"", "\"Orders\" is an undefined name."},
        {"catalog_schema", u"SELECT 1 FROM SYSIBM.SYSDUMMY1", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CODBCDynamic command(DBMS_ODBC, CString(u"DB2"));
        CString password(u"secret");
        ASSERT_TRUE(command.Connect(u"db2", u"app", u"app", password, u"", u"")) << MessagesOf(command);
        SDBDataSet data_set;
        const bool ran = RunQuery(command, c.statement, data_set);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(ran) << MessagesOf(command);
        } else {
            EXPECT_FALSE(ran);
            EXPECT_THAT(MessagesOf(command), HasSubstr(c.refusal));
        }
    }
}

} // namespace
