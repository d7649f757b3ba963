// The DB2 back end against the fake DB2 client library
// (tests/support/fake_db2cli/), for what PostgreSQL cannot show: the DB2
// column types, the client's diagnostics, output parameters of a procedure
// call, and a client that reports SQL_NO_TOTAL or fails half way through a
// value. Each test writes its fixture and names it in the options text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "dbaccess/db2/tests/db2_test_support.h"
#include "foundation/lang_text.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Repeats the alphabet, so index 26 is 'a' again. Most lost, repeated or shifted pieces of a value
// therefore change the text, which a run of one letter would hide.
std::string LongText(std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        text += static_cast<char>('a' + index % 26);
    }
    return text;
}

// The script the fake client answers from. Each "exact" entry is matched by the statement as the
// client receives it, which is why the calls carry plain ? markers. A doubled quote stands for one
// quote, and columns named 'out:...' supply output parameters. The raw string is broken twice to
// splice in LongText values too long to write out.
const std::string kFixture = R"(dbms-name DB2/LINUXX8664
dbms-version 11.05.0900
login db2inst1 'it''s secret'

exact SELECT * FROM db2types
result
column G graphic(5)
column VG vargraphic(50)
column B blob
column LVG longvargraphic
column LVG_SHORT longvargraphic(100)
column C char(10)
row 'ab' 'trail  ' 0x00FF10 'long graphic' 'short' 'xy'
row NULL '' 0x NULL NULL 'z         '

exact SELECT bad
error 42601 -104 SQL0104N  An unexpected token "bad" was found.  LINE NUMBER=3.  SQLSTATE=42601

exact CALL noisy()
count 0
info 01003 0 Null values were eliminated.
info 02000 100 SQL0100W  No row was found.
info 01HX1 462 SQL0462W  Routine returned a warning.
info 01ABC 5 SQL0005W  A warning of class 01 with a native code.
info 42000 7 SQL0007N  An error on the side.

exact CALL p_out(?, ?)
result
column N integer
row 1
row 2
result
column 'out:P_NUM' integer
column 'out:P_TEXT' varchar(100)
row 42 'it''s out'

exact CALL p_long(?)
result
column 'out:P_LONG' varchar(32000)
row ')" + LongText(5000) + R"('

exact SELECT clob_value
result
column T clob
row ')" + LongText(10000) +
                             R"('

exact SELECT sleep
sleep 30000
)";

// Every test gets its own folder, fixture and call log. Members are destroyed in reverse order, so
// the library setting goes before the environment and the folder; a command declared in a test
// body is gone before all three.
class DB2Fake : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder.Put("fixture.txt", kFixture);
        // Set before any test body connects, so the log holds its calls from the first one on.
        m_environment.Set("TW_FAKE_ODBC_LOG", m_folder.Native("calls.log"));
    }

    // Connects by host and port with the options text, so the fixture (and
    // what the client should do wrong) rides in the connection text.
    bool Connect(CDB2cli& command, const std::string& extra = "", const char16_t* password = u"it's secret") {
        CString secret(password);
        const std::u16string options = U16("FIXTURE=" + m_folder.Native("fixture.txt") + ";" + extra);
        return command.Connect(u"dbhost:50000", u"", u"db2inst1", secret, u"tests", options.c_str());
    }

    // Reads the file afresh on each call, so a test can poll it while a worker thread is still
    // running.
    std::string Log() const {
        return m_folder.Read("calls.log");
    }

    STempFolder m_folder{"tw_db2_fake_"};
    SScopedEnvironment m_environment;
    SDB2Library m_library{TW_FAKE_DB2CLI};
};

TEST_F(DB2Fake, ConnectsAndReportsTheServerVersion) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    ASSERT_TRUE(Connect(command)) << MessagesOf(command);
    EXPECT_EQ("DB2/LINUXX8664 V11.05.0900",
              U8(CString(command.Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr))));
    // The client has to receive the real password, while the text kept for logging shows only
    // asterisks.
    EXPECT_THAT(Log(), HasSubstr("connect HOSTNAME=dbhost;PORT=50000;PROTOCOL=TCPIP;UID=db2inst1;PWD=it's secret;"));
    EXPECT_THAT(U8(command.GetLoggedConnectionText()), HasSubstr("PWD=******;"));
    CString again(u"x");
    // A command that is connected refuses a second connect rather than dropping the first.
    EXPECT_FALSE(command.Connect(u"dbhost:50000", u"", u"u", again, u"", u"A=1;"));
    EXPECT_THAT(MessagesOf(command), HasSubstr("Already connected"));
}

TEST_F(DB2Fake, AWrongPasswordGivesTheServersMessage) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    EXPECT_FALSE(Connect(command, "", u"wrong"));
    EXPECT_THAT(MessagesOf(command), HasSubstr("Unable connect to Data Source."));
    EXPECT_THAT(MessagesOf(command), HasSubstr("Login failed for user 'db2inst1'."));
    EXPECT_THAT(MessagesOf(command), Not(HasSubstr("[Tarvon]"))) << "the client's tags are removed";
    // Runs on the same object on purpose: leftovers of the failed attempt would show here.
    ASSERT_TRUE(Connect(command)) << "a failed connect leaves the command ready for the next";
}

TEST_F(DB2Fake, TheDB2Types) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    ASSERT_TRUE(Connect(command)) << MessagesOf(command);
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(command, u"SELECT * FROM db2types", data_set)) << MessagesOf(command);
    ASSERT_EQ(6, data_set.GetColumnCount());
    ASSERT_EQ(2, data_set.GetRowCount());
    // The two LONG VARGRAPHIC columns differ only in their declared size: without one the column
    // is binary, while 100 is under the 1024 limit of SetupDB2ColumnType and gives text. Their
    // type names show no length either way.
    const struct {
        DSV_TYPE kind;
        const char* type_name;
    } columns[] = {
        {DSV_TEXT, "GRAPHIC (5)"},      {DSV_TEXT, "VARGRAPHIC (50)"}, {DSV_BINARY, "BLOB"},
        {DSV_BINARY, "LONGVARGRAPHIC"}, {DSV_TEXT, "LONGVARGRAPHIC"},  {DSV_TEXT, "CHAR (10)"},
    };
    for (int column = 0; column < 6; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(columns[column].kind, data_set.GetColumnType(column));
        EXPECT_EQ(columns[column].type_name, U8(CString(data_set.GetColumnTypeName(column))));
    }
    EXPECT_EQ("ab", U8(CString(data_set.GetText(0, 0))));
    // The two blanks survive because VARGRAPHIC carries kColumnVarText, although the fetch asks
    // for trimming.
    EXPECT_EQ("trail  ", U8(CString(data_set.GetText(0, 1)))) << "a varying-length text keeps its blanks";
    int count = 0;
    // The zero byte comes first in the value, so code that took the bytes for terminated text
    // would return none of them.
    const BYTE* bytes = data_set.GetBinary(0, 2, count);
    ASSERT_EQ(3, count);
    EXPECT_EQ(0x00, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);
    EXPECT_EQ(0x10, bytes[2]);
    EXPECT_EQ("short", U8(CString(data_set.GetText(0, 4)))) << "a short LONG VARGRAPHIC is read as text";
    EXPECT_EQ("xy", U8(CString(data_set.GetText(0, 5))));
    // NULL against empty.
    EXPECT_TRUE(data_set.IsNull(1, 0));
    // An empty value has indicator 0 and a NULL has SQL_NULL_DATA; mixing the two up would fail
    // here.
    EXPECT_FALSE(data_set.IsNull(1, 1));
    EXPECT_EQ("", U8(CString(data_set.GetText(1, 1))));
    EXPECT_FALSE(data_set.IsNull(1, 2)) << "an empty BLOB is no NULL";
    EXPECT_TRUE(data_set.IsNull(1, 3));
}

TEST_F(DB2Fake, DiagnosticRules) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    ASSERT_TRUE(Connect(command)) << MessagesOf(command);
    EXPECT_FALSE(command.Execute(u"SELECT bad", 0));
    ASSERT_EQ(1u, command.messages.size()) << MessagesOf(command);
    EXPECT_EQ("SQL0104N  An unexpected token \"bad\" was found.  LINE NUMBER=3.  SQLSTATE=42601",
              U8(command.messages[0].text));
    EXPECT_EQ(1, command.messages[0].error);
    // The line is taken from "LINE NUMBER=3." inside the message text.
    EXPECT_EQ(3, command.messages[0].line);

    ASSERT_TRUE(command.Execute(u"CALL noisy()", 0)) << MessagesOf(command);
    std::vector<std::pair<std::string, int>> seen;
    for (const SDbMessage& message : command.messages) {
        seen.emplace_back(U8(message.text), message.error);
    }
    // Of the five diagnostics in the fixture three remain. Native code 5 under class 01 still
    // gives error 0, so the SQLSTATE class decides and not the native code; class 42 gives 1.
    EXPECT_THAT(seen, ElementsAre(std::pair<std::string, int>{"Null values were eliminated.", 0},
                                  std::pair<std::string, int>{"SQL0005W  A warning of class 01 with a native code.", 0},
                                  std::pair<std::string, int>{"SQL0007N  An error on the side.", 1}))
        << "natives 100 and 462 are silent; class 01 is no error";
}

TEST_F(DB2Fake, AnOutputParameterIsAOneRowResultAfterTheCallsOwn) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    ASSERT_TRUE(Connect(command)) << MessagesOf(command);
    // The definitions run p_text, p_num while the call and SetParameter use p_num, p_text. The two
    // orders differ so that the final check can tell which one the results follow.
    ASSERT_EQ(0, command.FindParameter(u"?p_text", u"'' VARCHAR OUT"));
    ASSERT_EQ(1, command.FindParameter(u"?p_num", u"0 INT OUT"));
    command.SetParameter(u"?p_num");
    command.SetParameter(u"?p_text");
    ASSERT_TRUE(command.Execute(u"CALL p_out(?p_num, ?p_text)", 0)) << MessagesOf(command);
    // Each named parameter has become a marker, which is also the form the fixture's entry needs
    // in order to match.
    EXPECT_EQ("CALL p_out(?, ?)", U8(command.sqlText));
    SDBDataSet data_set;
    ASSERT_TRUE(command.Fetch(data_set, 0, 0));
    // The rows of the procedure's own result come first, before any output parameter.
    EXPECT_EQ(2, data_set.GetRowCount());
    std::vector<std::pair<std::string, std::string>> results;
    // MoreResults steps to one waiting parameter at a time, and the Fetch after it marks that one
    // as delivered.
    while (command.MoreResults()) {
        ASSERT_TRUE(command.Fetch(data_set, 0, 0));
        ASSERT_EQ(1, data_set.GetRowCount());
        results.emplace_back(U8(CString(data_set.GetColumnName(0))), CellText(data_set, 0, 0));
    }
    EXPECT_THAT(results, ElementsAre(std::pair<std::string, std::string>{"?p_text", "it's out"},
                                     std::pair<std::string, std::string>{"?p_num", "42"}))
        << "in the order of definition";
}

TEST_F(DB2Fake, AnOutputLongerThanItsRoomIsCutWithAMessage) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    ASSERT_TRUE(Connect(command)) << MessagesOf(command);
    ASSERT_EQ(0, command.FindParameter(u"?p_long", u"'' VARCHAR OUT"));
    command.SetParameter(u"?p_long");
    ASSERT_TRUE(command.Execute(u"CALL p_long(?p_long)", 0)) << MessagesOf(command);
    // The parameter is a result of its own after the call's, so the command has to be moved on to
    // it before the fetch.
    ASSERT_TRUE(command.MoreResults());
    SDBDataSet data_set;
    ASSERT_TRUE(command.Fetch(data_set, 0, 0));
    ASSERT_EQ(1, data_set.GetRowCount());
    // 8,192 bytes of room: 4,095 characters and the terminator.
    EXPECT_EQ(LongText(4095), CellText(data_set, 0, 0));
    // The fixture's 5000 characters take 10,000 bytes, so the client reports more than the buffer
    // holds. The 8190 bytes kept are the 4095 characters checked above.
    EXPECT_THAT(MessagesOf(command), HasSubstr("The value of parameter ?p_long was cut at 8190 bytes."));
}

TEST_F(DB2Fake, ALongValueReadWithoutATotalComesWhole) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    ASSERT_TRUE(Connect(command, "NOTOTAL=1;")) << MessagesOf(command);
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(command, u"SELECT clob_value", data_set)) << MessagesOf(command);
    // 10,000 characters are 20,000 bytes, far more than one piece, so the read has to go on
    // without knowing how much is left.
    EXPECT_EQ(LongText(10000), U8(CString(data_set.GetText(0, 0))));
    // Pieces that are cut only because more follows must not leave truncation warnings behind.
    EXPECT_TRUE(command.messages.empty()) << MessagesOf(command);
}

TEST_F(DB2Fake, AFailingPieceLeavesTheValueCutAtTheBytesHeldWithAMessage) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    // The failure is tried with and without a known total, since the bytes held must come out the
    // same in both cases.
    for (const char* extra : {"GETDATA-FAIL=1;", "GETDATA-FAIL=1;NOTOTAL=1;"}) {
        SCOPED_TRACE(extra);
        // Connect refuses while a connection is open, so the one from the previous pass is closed
        // first.
        command.Disconnect(false);
        ASSERT_TRUE(Connect(command, extra)) << MessagesOf(command);
        SDBDataSet data_set;
        // The query still succeeds: a cut value costs a message, not the row.
        ASSERT_TRUE(RunQuery(command, u"SELECT clob_value", data_set)) << MessagesOf(command);
        // The first piece filled the inline buffer but for its terminator.
        EXPECT_EQ(LongText(2047), U8(CString(data_set.GetText(0, 0))));
        EXPECT_THAT(MessagesOf(command), HasSubstr("cut at 4094 bytes: the driver failed while returning the rest"));
        EXPECT_THAT(MessagesOf(command), HasSubstr("Scripted failure"));
    }
}

TEST_F(DB2Fake, CancelTwiceCallsTheClientOnce) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    ASSERT_TRUE(Connect(command)) << MessagesOf(command);
    bool executed = true;
    std::thread worker([&] { executed = command.Execute(u"SELECT sleep", DBEXEC_KEEP_ON_ERROR); });
    // Waits until the client has logged the statement. A cancel sent earlier would be the other
    // case, tested at the end, where the client is never reached.
    while (Log().find("exec SELECT sleep") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(command.Cancel());
    // Joining comes before `executed` is read, as the worker writes it without a lock.
    worker.join();
    const auto cancels = [this] {
        const std::string log = Log();
        std::size_t count = 0;
        // The leading line break counts only lines that begin with the word, not mentions inside
        // other entries.
        for (std::size_t at = log.find("\ncancel"); at != std::string::npos; at = log.find("\ncancel", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::size_t after_first = cancels();
    // The first cancel may reach the client more than once; what matters is that the second adds
    // nothing to this number.
    EXPECT_LE(1u, after_first);
    EXPECT_TRUE(command.Cancel()) << "a second cancel says yes";
    EXPECT_EQ(after_first, cancels()) << "without calling the client again";
    EXPECT_FALSE(executed);
    EXPECT_TRUE(command.IsCancelled());
    // The cancel mark ends the rows with false, before any call to the client and without an
    // exception.
    EXPECT_FALSE(command.FetchRow(false));
    EXPECT_THAT(MessagesOf(command), HasSubstr(U8(CString(LangText(u"QueryCancelled")))));
    command.CloseCursor();
    EXPECT_FALSE(command.IsCancelled()) << "closing the statement it ended clears the mark";
    SDBDataSet data_set;
    EXPECT_TRUE(RunQuery(command, u"SELECT * FROM db2types", data_set)) << MessagesOf(command);

    // Stop pressed before the worker reached the statement: it is refused as
    // it starts without reaching the client, and the one after it runs.
    EXPECT_TRUE(command.Cancel());
    EXPECT_FALSE(command.Execute(u"SELECT sleep", 0));
    EXPECT_THAT(MessagesOf(command), HasSubstr(U8(CString(LangText(u"QueryCancelled")))));
    // The second search starts one character past the first match, so finding nothing proves that
    // the statement ran only once.
    EXPECT_EQ(std::string::npos, Log().find("exec SELECT sleep", Log().find("exec SELECT sleep") + 1));
    // The refused statement used up the cancel; no CloseCursor is needed before this one runs.
    EXPECT_TRUE(RunQuery(command, u"SELECT * FROM db2types", data_set)) << MessagesOf(command);
}

} // namespace
