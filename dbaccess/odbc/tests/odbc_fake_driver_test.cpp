// The back end against a driver that does on request what real drivers do
// only when something goes wrong (tests/fake_driver): values cut off half way,
// lengths that lie, bracketed diagnostics; and what the back end sends a
// driver: connection texts, connection attributes, parameter markers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/odbc/tests/odbc_test_support.h"
#include "foundation/lang_text.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The build passes the driver's path in as a macro, which has to expand to a string literal.
constexpr const char* kFakeDriver = TW_FAKE_ODBC_DRIVER;

// A command connected to the fake driver, and the driver's call log.
class OdbcFakeDriverTest : public ::testing::Test {
protected:
    // Runs before the test body, so the log path is in the environment by the time a test
    // connects. The log sits in the test's own folder.
    void SetUp() override {
        m_log = m_config.Folder().Native("calls.log");
        setenv("TW_FAKE_ODBC_LOG", m_log.c_str(), 1);
    }
    void TearDown() override {
        // Tests that run later in the same process must not inherit this log path.
        unsetenv("TW_FAKE_ODBC_LOG");
    }

    // The driver is named by the DRIVER option, since "Fake" is not in the empty drivers file of
    // m_config. A failed connect is recorded as a test failure, but the command is returned all
    // the same, so the result is not null.
    std::unique_ptr<CODBCDynamic> Connect(DBMS_TYPE type, const char16_t* user, const char16_t* password) {
        auto command = std::make_unique<CODBCDynamic>(type, CString(u"Fake;fake.dll"));
        CString secret(password);
        const std::u16string options = u"DRIVER=" + U16(kFakeDriver);
        EXPECT_TRUE(command->Connect(u"host:1", u"", user, secret, u"tests", options.c_str())) << MessagesOf(*command);
        return command;
    }

    // Returns the log lines that begin with the prefix, in the order they were written and with
    // the prefix still on them. The callers end the prefix with a space, so that a longer word
    // with the same start does not count.
    std::vector<std::string> LogLines(const char* prefix) const {
        std::vector<std::string> lines;
        const std::string text = ReadBytes(m_log);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            // On a last line without a line break, end is npos, and substr clips the oversized
            // length to the end of the text.
            const std::string line = text.substr(start, end - start);
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
            }
            // Adding 1 to npos would wrap to 0 and read the log from the start again without end,
            // so this case jumps to the end of the text.
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    // The empty drivers file keeps the drivers installed on the machine out of these tests.
    SOdbcTestConfig m_config{""};
    std::string m_log;
};

// Repeats the alphabet for the given number of characters, so a piece that is lost, repeated or
// misplaced usually shifts the letters that follow. After the 2047 characters of a first piece,
// for instance, the next letter has to be t, as 2047 % 26 is 19.
std::string Pattern(int units) {
    std::string text;
    for (int unit = 0; unit < units; ++unit) {
        text += static_cast<char>('a' + unit % 26);
    }
    return text;
}

// Long values the driver hands out in pieces. The value stored is exactly
// what the driver delivered, however it misreports lengths or fails, and a
// value cut short says so.
TEST_F(OdbcFakeDriverTest, LongValuesKeepWhatWasRead) {
    struct Case {
        const char* name;
        const char16_t* sql;
        int stored_units;
        const char* cut_reason; // null: no cut message
    };
    // The first piece fills the 4096-byte buffer: 2047 characters and a NUL.
    const Case kCases[] = {
        {"short", u"value whole 100", 100, nullptr},
        {"long_with_lengths", u"value whole 10000", 10000, nullptr},
        {"no_total", u"value nototal 10000", 10000, nullptr},
        {"negative_length", u"value negative 10000", 10000, nullptr},
        {"fails_half_way", u"value fail 10000", 2047, "the driver failed while returning the rest"},
        {"claims_more_than_written", u"value liar 10000", 2047, "the driver reported more bytes than it returned"},
    };
    // One command serves all the cases, so a value that was cut short must not spoil the query
    // after it.
    auto command = Connect(DBMS_ODBC, u"u", u"p");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SDBDataSet data_set;
        // The query succeeds even when its value is cut short. The loss is reported as a message
        // and does not fail the statement.
        ASSERT_TRUE(RunQuery(*command, c.sql, data_set)) << MessagesOf(*command);
        ASSERT_EQ(data_set.GetRowCount(), 1);
        EXPECT_EQ(TextAt(data_set, 0, 0), Pattern(c.stored_units));
        const std::string messages = MessagesOf(*command);
        if (c.cut_reason != nullptr) {
            // The message counts bytes while the table counts two-byte characters: 2047 characters
            // stored are reported as cut at 4094 bytes.
            EXPECT_THAT(messages,
                        HasSubstr("was cut at " + std::to_string(2 * c.stored_units) + " bytes: " + c.cut_reason));
        } else {
            EXPECT_THAT(messages, Not(HasSubstr("was cut")));
        }
        // Releases the result before the same command runs the next case.
        command->CloseCursor();
    }
}

TEST_F(OdbcFakeDriverTest, DiagnosticsLoseTheBracketsAndKeepLineStateAndNumber) {
    auto command = Connect(DBMS_ODBC, u"u", u"p");
    EXPECT_FALSE(command->Execute(u"error", DBEXEC_KEEP_ON_ERROR));
    // Stops the test here if the count is wrong, because the next line takes the first message
    // without a check.
    ASSERT_EQ(command->messages.size(), 1u);
    const SDbMessage& message = command->messages[0];
    EXPECT_EQ(U8(message.text), "Invalid object name 'nothing' at line 7. Error 1234. SQLSTATE 42S02");
    // A mark for an error, not the server's number: 1234 appears in the text alone, whereas the
    // line number is found both in the text and in its own field.
    EXPECT_EQ(message.error, 1);
    EXPECT_EQ(message.line, 7);
}

TEST_F(OdbcFakeDriverTest, ConnectionTextQuotesValuesAndTheLogHidesThePassword) {
    auto command = Connect(DBMS_POSTGRESQL, u"ann", u"pa;ss}");
    // The semicolon would end the value early, so the password is put in braces, and its own
    // closing brace is doubled: pa;ss} becomes {pa;ss}}}. "host:1" is split into SERVER and PORT,
    // and the DRIVER option is not part of what the driver receives.
    EXPECT_EQ(LogLines("connect "), (std::vector<std::string>{"connect SERVER=host;PORT=1;UID=ann;PWD={pa;ss}}};"}));
    EXPECT_EQ(U8(command->GetLoggedConnectionText()), "SERVER=host;PORT=1;UID=ann;PWD=******;");
    EXPECT_TRUE(command->IsDriverLoadedDirectly());
}

TEST_F(OdbcFakeDriverTest, IntegratedSecurityOnlyForSqlServer) {
    struct Case {
        const char* name;
        DBMS_TYPE type;
        const char16_t* user;
        bool asked;
    };
    // Integrated security is asked for when the type is SQL Server and the user name is empty. The
    // last two cases leave the name empty as well, which shows that this alone is not enough.
    const Case kCases[] = {
        {"sql_server_without_login", DBMS_SQL_SERVER, u"", true},
        {"sql_server_with_login", DBMS_SQL_SERVER, u"sa", false},
        {"postgres_without_login", DBMS_POSTGRESQL, u"", false},
        {"generic_without_login", DBMS_ODBC, u"", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Empties the log, otherwise the attribute seen in the first case would count for the
        // later ones.
        WriteBytes(m_log, "");
        auto command = Connect(c.type, c.user, u"");
        const std::vector<std::string> attributes = LogLines("attr ");
        const bool asked = std::find(attributes.begin(), attributes.end(), "attr 1203") != attributes.end();
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(OdbcFakeDriverTest, EachOccurrenceOfAParameterIsOneBoundMarker) {
    auto command = Connect(DBMS_ODBC, u"u", u"p");
    // The results are the parameters' positions, counted from 0 in the order they are first looked
    // up. The second argument supplies the value, with or without a type.
    EXPECT_EQ(command->FindParameter(u":id", u"= 5 int"), 0);
    EXPECT_EQ(command->FindParameter(u":name", u"'abc'"), 1);
    EXPECT_EQ(command->FindParameter(u":unused", u"7"), 2);
    // Chooses the parameters for the next statement. The third one is left out and does not show
    // up among the bound values.
    command->SetParameter(u":id");
    command->SetParameter(u":name");
    // Three places become markers: :id, :name and :ID, since case is ignored. The text in quotes
    // and in the comment stays as it is, and :id2 is a longer name and not :id followed by a 2.
    const char16_t* sql = u"select :id, ':id' /* :id */, :name, :ID, :id2";
    EXPECT_TRUE(command->Execute(sql, DBEXEC_KEEP_ON_ERROR)) << MessagesOf(*command);
    EXPECT_EQ(U8(command->sqlText), "select ?, ':id' /* :id */, ?, ?, :id2");
    EXPECT_EQ(LogLines("exec "), (std::vector<std::string>{"exec select ?, ':id' /* :id */, ?, ?, :id2"}));
    // Markers are bound by position, so the value 5 is sent twice, as 1 and as 3, with abc between
    // them.
    EXPECT_EQ(LogLines("bind "), (std::vector<std::string>{"bind 1 -16 5", "bind 2 -8 abc", "bind 3 -16 5"}));
    command->CloseCursor();

    // Forgotten with the statement: the next one binds nothing.
    WriteBytes(m_log, "");
    // The name :id was replaced a moment ago. Without a new SetParameter call it is no longer
    // bound, and the statement still runs.
    EXPECT_TRUE(command->Execute(u"select :id", DBEXEC_KEEP_ON_ERROR));
    EXPECT_TRUE(LogLines("bind ").empty());
}

TEST_F(OdbcFakeDriverTest, RowCountOfAStatementWithoutRows) {
    auto command = Connect(DBMS_ODBC, u"u", u"p");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*command, u"rows 42", data_set));
    // No columns tells a statement without rows from a query that found none. The count comes from
    // the driver and not from the data set.
    EXPECT_EQ(data_set.GetColumnCount(), 0);
    EXPECT_EQ(command->GetRowCount(), 42);
    EXPECT_FALSE(command->MoreResults());
}

TEST_F(OdbcFakeDriverTest, CatalogCallsTheDriverLacksFailWithAReason) {
    auto command = Connect(DBMS_ODBC, u"u", u"p");
    struct Case {
        const char* name;
        const char16_t* sql;
        const char16_t* message;
    };
    // A leading equals sign marks a catalog call. In the second case the driver lacks the function
    // too, but the complaint is about the parentheses, so the form of the call is checked first.
    const Case kCases[] = {
        {"missing_function", u"=SQLTables (NULL, NULL, NULL)", u"The ODBC driver has no SQLTables"},
        {"no_parentheses", u"=SQLTables", u"A catalog call needs its arguments in parentheses"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(command->Execute(c.sql, DBEXEC_KEEP_ON_ERROR));
        EXPECT_TRUE(HasMessage(*command, c.message)) << MessagesOf(*command);
    }
}

TEST_F(OdbcFakeDriverTest, ConnectStates) {
    auto command = Connect(DBMS_ODBC, u"u", u"p");
    // Reading the flag also clears it, which is why the same call gives false on the next line.
    EXPECT_TRUE(command->TakeDatabaseChanged()) << "a new command counts as changed";
    EXPECT_FALSE(command->TakeDatabaseChanged());
    CString password(u"p");
    // The refusal leaves the first connection usable: the version request below is still answered
    // by the driver.
    EXPECT_FALSE(command->Connect(u"h", u"", u"u", password, u"", u""));
    EXPECT_TRUE(HasMessage(*command, u"Already connected"));
    EXPECT_EQ(U8(command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)), "FakeDB V01.00");
    command->Disconnect(false);
    // After a disconnect a statement fails with a message of its own, and the object stays fit for
    // another Connect.
    EXPECT_FALSE(command->Execute(u"rows 1", 0));
    EXPECT_TRUE(HasMessage(*command, u"Not connected"));
    EXPECT_TRUE(command->Connect(u"h", u"", u"u", password, u"", (u"DRIVER=" + U16(kFakeDriver)).c_str()))
        << "connects again after a disconnect";
}

TEST(OdbcDriverSearchTest, ReportsAMissingDriverWithAHint) {
    // With an empty drivers file the search fails whether or not the machine has a MySQL driver
    // installed.
    SOdbcTestConfig config("");
    CODBCDynamic command(DBMS_MYSQL, u"MySQL ODBC 9 Driver;myodbc9w.dll");
    CString password(u"p");
    // No DRIVER option is given here, so the list passed to the constructor decides what is
    // searched for.
    EXPECT_FALSE(command.Connect(u"h", u"", u"u", password, u"", u""));
    ASSERT_FALSE(command.messages.empty());
    const std::string text = U8(command.messages.back().text);
    // The hint follows the whole list, unsplit, and depends on the DBMS type given to the
    // constructor.
    EXPECT_THAT(text,
                HasSubstr("Unable to find ODBC driver: MySQL ODBC 9 Driver;myodbc9w.dll\r\n\r\nDrivers for MySQL"));
    EXPECT_THAT(text, HasSubstr("Please check the help file for more information"));
}

} // namespace
