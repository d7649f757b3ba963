// The DB2 back end against a real server: psqlodbc's driver library loaded as
// the client library (its entry points are the ones the DB2 client exports)
// on the throw-away PostgreSQL of the CTest fixture (suite Db2Pg; skipped
// when run without it). And the driver manager loaded as the client library
// lists the data sources of a private odbc.ini.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "dbaccess/db2/tests/db2_test_support.h"
#include "dbaccess/handler/tests/handler_test_support.h"
#include "foundation/date_time.h"
#include "foundation/lang_text.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives the DB2 command class from connect to fetched cell and compares what comes back as text.
// In the Db2Pg suite SetUp connects a command, Query executes and fetches into an SDBDataSet, and
// Exact turns a cell into a string for the comparison. An SDB2Library has to be alive before a
// command is made, because it names the client library the command will load. Tests that need ODBC
// configuration write it through SPrivateOdbcIni before they connect. Db2HandlerPg puts the same
// command class under KConnectionHandler and watches it from a second session.
constexpr const char* kPsqlOdbc = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

// The driver manager's files, and psqlodbc reading a data source, come from
// one private folder for the whole process: both keep the files they first
// read.
const STempFolder& OdbcFolder() {
    // Made on first use and kept until the process ends, so a path handed to the driver manager
    // stays valid after the SPrivateOdbcIni that set it is gone.
    static const STempFolder folder("tw_db2_odbc_");
    return folder;
}

// Points the ODBC lookup at the private folder for the life of the object. Both files have fixed
// names in one shared folder, so two objects alive at once would work on the same files.
class SPrivateOdbcIni {
public:
    explicit SPrivateOdbcIni(const std::string& odbc_ini, const std::string& odbcinst_ini = "") {
        // With the default empty text no driver is registered by name, so a data source must give
        // its driver as a path, as the alias test does.
        OdbcFolder().Put("odbcinst.ini", odbcinst_ini);
        OdbcFolder().Put("odbc.ini", odbc_ini);
        // ODBCSYSINI names a folder, in which odbcinst.ini is looked up, while ODBCINI names the
        // file itself; hence Root() for one and a file path for the other.
        m_environment.Set("ODBCSYSINI", OdbcFolder().Root());
        m_environment.Set("ODBCINI", OdbcFolder().Native("odbc.ini"));
        // An inherited ODBCINSTINI would give the driver list another file name, and the
        // odbcinst.ini written above would not be read.
        m_environment.Unset("ODBCINSTINI");
    }

private:
    SScopedEnvironment m_environment;
};

// Gives two lower-case digits per byte with the leading zero kept, so the bytes 0, 255, 16 read
// "00ff10". A count of 0 gives "" without touching the pointer.
std::string Hex(const BYTE* bytes, int count) {
    std::string text;
    // Two digits and the terminating null.
    char pair[3];
    for (int index = 0; index < count; ++index) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[index]);
        text += pair;
    }
    return text;
}

// One cell in a form that says its value exactly, whatever the display settings.
std::string Exact(SDBDataSet& data_set, int row, int column) {
    // NULL is decided before the type, so it reads "NULL" in a column of whatever kind and stays
    // distinct from an empty text, which reads "".
    if (data_set.IsNull(row, column)) {
        return "NULL";
    }
    char text[64];
    switch (data_set.GetColumnType(column)) {
    case DSV_INT:
        return std::to_string(data_set.GetInt(row, column));
    case DSV_INT64:
        return std::to_string(data_set.GetInt64(row, column));
    case DSV_DOUBLE:
        // Fifteen significant digits give back a short decimal as it was written: 0.1 prints
        // "0.1", where seventeen would print 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.15g", data_set.GetDouble(row, column));
        return text;
    case DSV_DATETIME: {
        const SDateTime value = data_set.GetDateTime(row, column);
        // The date part is printed even when the cell has none: a time column shows 0000-00-00
        // before its time.
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%06u", value.Year(), value.Month(), value.Day(),
                      value.Hour(), value.Minute(), value.Second(), value.Microsecond());
        return text;
    }
    case DSV_BINARY: {
        int count = 0;
        // The length comes from count and not from a terminator, so zero bytes inside the value
        // are kept.
        const BYTE* bytes = data_set.GetBinary(row, column, count);
        return Hex(bytes, count);
    }
    default:
        return U8(CString(data_set.GetText(row, column)));
    }
}

// Each test has a command, and so a server session, of its own. Temporary tables belong to their
// session, so tests can create them without dropping them or meeting those of another test.
class Db2Pg : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadBuiltInLanguageText();
    }

    void SetUp() override {
        // Has to come first, since the connect below reads host, port, user and password from
        // m_env.
        TW_PG_SERVER_OR_SKIP(m_env);
        m_command = ConnectByHost(m_env.password);
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_command
        // without checking it for null.
        ASSERT_NE(nullptr, m_command);
    }

    // Joins host and port as "h:1"; the back end splits this again into HOSTNAME=h;PORT=1.
    std::u16string Server() const {
        return U16(m_env.host + ":" + std::to_string(m_env.port));
    }
    // psqlodbc takes the host from SERVER and the database from DATABASE of
    // the options text; the port from the back end's PORT.
    std::u16string Options(const std::string& extra = "") const {
        // The extra text is put last and has to bring its own closing semicolon, as
        // "ByteaAsLongVarBinary=1;" does.
        return U16("SERVER=" + m_env.host + ";DATABASE=" + m_env.database + ";" + extra);
    }

    // Returns null after recording the messages as a failure. ASSERT macros need a function
    // returning void, so it is the caller who must stop the test on null.
    std::unique_ptr<CDB2cli> ConnectByHost(const std::string& password, const std::string& extra = "") {
        auto command = std::make_unique<CDB2cli>(DBMS_DB2_LUW, 0);
        CString secret(U16(password).c_str());
        if (!command->Connect(Server().c_str(), u"", U16(m_env.user).c_str(), secret, u"tests",
                              Options(extra).c_str())) {
            ADD_FAILURE() << MessagesOf(*command);
            return nullptr;
        }
        return command;
    }

    // A failed run is recorded but does not end the test, as a function with a return value cannot
    // use ASSERT. The caller then gets the data set as it stands, so check the row or column count
    // before relying on cells.
    SDBDataSet Query(const char16_t* sql, int row_limit = 0, int flags = 0) {
        SDBDataSet data_set;
        EXPECT_TRUE(RunQuery(*m_command, sql, data_set, row_limit, flags)) << MessagesOf(*m_command);
        return data_set;
    }

    SServerEnv m_env;
    // Declared before m_command, and the order matters: members are destroyed in reverse, so the
    // library name is reset only after the command is gone.
    SDB2Library m_library{kPsqlOdbc};
    std::unique_ptr<CDB2cli> m_command;
};

TEST_F(Db2Pg, ConnectsByHostAndPortWithTheOptionsAndHidesThePassword) {
    // The expected piece ends in ";SERVER=", which shows that the caller's options follow the back
    // end's own fields and the masked password.
    EXPECT_THAT(U8(m_command->GetLoggedConnectionText()),
                HasSubstr("SQLDriverConnect: HOSTNAME=" + m_env.host + ";PORT=" + std::to_string(m_env.port) +
                          ";PROTOCOL=TCPIP;UID=" + m_env.user + ";PWD=******;SERVER="));
    // The password is looked for with "PWD=" in front, because the bare word could also be the
    // user or database name, both of which are rightly shown.
    EXPECT_THAT(U8(m_command->GetLoggedConnectionText()), Not(HasSubstr("PWD=" + m_env.password)));
    // The version text is the server's product name, " V" and its version number, all obtained
    // through the driver.
    EXPECT_THAT(U8(CString(m_command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr))),
                HasSubstr("PostgreSQL V"));

    // A command of its own takes the refused login, so the fixture's session is not involved. The
    // server has to demand a password: under trust authentication the wrong one would be accepted
    // and the test would fail.
    CDB2cli wrong(DBMS_DB2_LUW, 0);
    CString bad(u"not the password");
    EXPECT_FALSE(wrong.Connect(Server().c_str(), u"", U16(m_env.user).c_str(), bad, u"", Options().c_str()));
    // Both texts are expected: the back end's general message and the reason given by the server.
    EXPECT_THAT(MessagesOf(wrong), HasSubstr("Unable connect to Data Source."));
    EXPECT_THAT(MessagesOf(wrong), HasSubstr("password authentication failed"));
    EXPECT_THAT(U8(wrong.GetLoggedConnectionText()), Not(HasSubstr("not the password")));
}

TEST_F(Db2Pg, ConnectsByAliasThroughSQLConnect) {
    // Written before the command connects, since the server, port and database are found nowhere
    // else: Connect gets just the alias, user and password.
    SPrivateOdbcIni ini("[TwDb2Alias]\nDriver = " + std::string(kPsqlOdbc) + "\nServername = " + m_env.host +
                        "\nPort = " + std::to_string(m_env.port) + "\nDatabase = " + m_env.database + "\n");
    CDB2cli command(DBMS_DB2_LUW, 0);
    CString secret(U16(m_env.password).c_str());
    // A name without a port, together with empty options, selects SQLConnect instead of a built
    // connection string.
    ASSERT_TRUE(command.Connect(u"TwDb2Alias", u"", U16(m_env.user).c_str(), secret, u"", u"")) << MessagesOf(command);
    EXPECT_EQ("SQLConnect: TwDb2Alias", U8(command.GetLoggedConnectionText()));
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(command, u"SELECT current_database()", data_set)) << MessagesOf(command);
    // Only the odbc.ini entry names the database, so this proves that the alias was resolved
    // through it.
    EXPECT_EQ(m_env.database, Exact(data_set, 0, 0));
}

TEST_F(Db2Pg, TypeFamilies) {
    ASSERT_TRUE(m_command->Execute(
        u"CREATE TEMPORARY TABLE tw_types (c_int int, c_bigint bigint, c_numeric numeric(12,3), "
        u"c_double double precision, c_char char(10), c_varchar varchar(10), c_text text, c_small bytea, "
        u"c_date date, c_time time, c_stamp timestamp)",
        0))
        << MessagesOf(*m_command);
    // The values are chosen to expose lossy reading. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so a detour through one would end in 992. The long text has 10 * 1000 = 10000
    // characters, 'cd  ' has blanks that belong to the value, and 2024-02-29 exists only in a leap
    // year. The second row pairs NULLs with empty strings.
    ASSERT_TRUE(m_command->Execute(u"INSERT INTO tw_types VALUES (42, 9007199254740993, 12345.678, 0.1, 'ab', "
                                   u"'cd  ', repeat('0123456789', 1000), '\\x00ff10', '2024-02-29', "
                                   u"'13:14:15.123456', '2024-02-29 13:14:15.123456'), "
                                   u"(NULL, NULL, NULL, NULL, '', '', '', '\\x', NULL, NULL, NULL)",
                                   0))
        << MessagesOf(*m_command);
    SDBDataSet data_set = Query(u"SELECT * FROM tw_types");
    ASSERT_EQ(2, data_set.GetRowCount());
    // One entry per column, in table order. DSV_NONE leaves kind and flags unchecked, and the
    // values of columns 6 and 7 are not used, because the loop handles those two columns
    // separately.
    const struct {
        DSV_TYPE kind;
        std::int32_t flags;
        const char* value;
    } expected[] = {
        {DSV_INT, 0, "42"},
        {DSV_INT64, 0, "9007199254740993"},
        {DSV_TEXT, kColumnNumericText, "12345.678"},
        {DSV_DOUBLE, 0, "0.1"},
        {DSV_TEXT, 0, "ab"},
        {DSV_TEXT, kColumnVarText, "cd  "},
        {DSV_TEXT, kColumnVarText, ""},
        {DSV_NONE, 0, "00ff10"},
        {DSV_DATETIME, 0, "2024-02-29 00:00:00.000000"},
        {DSV_DATETIME, 0, "0000-00-00 13:14:15.123456"},
        {DSV_DATETIME, kColumnTimestamp, "2024-02-29 13:14:15.123456"},
    };
    ASSERT_EQ(11, data_set.GetColumnCount());
    for (int column = 0; column < 11; ++column) {
        SCOPED_TRACE(U8(CString(data_set.GetColumnName(column))) + " " +
                     U8(CString(data_set.GetColumnTypeName(column))));
        if (expected[column].kind != DSV_NONE) {
            EXPECT_EQ(expected[column].kind, data_set.GetColumnType(column));
            // Only the expected bits are compared, so further flags pass; an entry with 0 checks
            // nothing about the flags.
            EXPECT_EQ(expected[column].flags, data_set.GetColumnFlags(column) & expected[column].flags);
        }
        if (column == 6) {
            // The length is compared first, so that a read that stopped early shows up as a plain
            // count.
            EXPECT_EQ(std::string(10000, ' ').size(), Exact(data_set, 0, column).size());
            std::string ten_thousand;
            for (int repeat = 0; repeat < 1000; ++repeat) {
                ten_thousand += "0123456789";
            }
            EXPECT_EQ(ten_thousand, Exact(data_set, 0, column)) << "read in several SQLGetData calls";
            continue;
        }
        if (column == 7) {
            // Small and large byte strings by the type table: a declared size
            // below 1024 comes as the driver's text, else as bytes.
            const std::string value = Exact(data_set, 0, column);
            EXPECT_TRUE(value == "00ff10" || value == "\\x00ff10") << value;
            continue;
        }
        // For the CHAR(10) column the plain fetch is expected to give "ab" without its padding,
        // while VARCHAR keeps the two blanks of "cd  ".
        EXPECT_EQ(expected[column].value, Exact(data_set, 0, column));
    }
    EXPECT_EQ("NULL", Exact(data_set, 1, 0));
    EXPECT_EQ("", Exact(data_set, 1, 4)) << "an empty CHAR is empty, not NULL";
    EXPECT_EQ("", Exact(data_set, 1, 5));

    // CHAR keeps its blanks in the text form.
    SDBDataSet text = Query(u"SELECT c_char, c_varchar FROM tw_types WHERE c_int = 42", 0, DBFETCH_TEXT);
    EXPECT_EQ("ab        cd  ", Exact(text, 0, 0));

    // Timestamps as text.
    m_command->Control(DBCTL_TIMESTAMP_AS_TEXT, 0, u"1", nullptr, nullptr);
    SDBDataSet stamps = Query(u"SELECT c_stamp FROM tw_types WHERE c_int = 42");
    EXPECT_EQ(DSV_TEXT, stamps.GetColumnType(0));
    EXPECT_EQ("2024-02-29 13:14:15.123456", Exact(stamps, 0, 0));
    m_command->Control(DBCTL_TIMESTAMP_AS_TEXT, 0, nullptr, nullptr, nullptr);
}

TEST_F(Db2Pg, LargeByteStringsComeAsBytes) {
    // How bytea is reported is a driver option given at connect time, so the fixture's session
    // cannot be used and a second one is opened.
    auto command = ConnectByHost(m_env.password, "ByteaAsLongVarBinary=1;");
    ASSERT_NE(nullptr, command);
    SDBDataSet data_set;
    // "00ff" repeated 3000 times is 12000 hex digits, or 6000 bytes. Every odd index holds 0xff,
    // so the last byte, at 5999, does too, and the zero bytes between must not cut the value
    // short.
    ASSERT_TRUE(RunQuery(*command, u"SELECT decode(repeat('00ff', 3000), 'hex') AS b", data_set))
        << MessagesOf(*command);
    // Fatal on mismatch, since the bytes are read as binary below.
    ASSERT_EQ(DSV_BINARY, data_set.GetColumnType(0)) << U8(CString(data_set.GetColumnTypeName(0)));
    int count = 0;
    const BYTE* bytes = data_set.GetBinary(0, 0, count);
    ASSERT_EQ(6000, count);
    EXPECT_EQ(0xff, bytes[5999]);
}

TEST_F(Db2Pg, RowCountsSeveralResultsAndARowLimit) {
    ASSERT_TRUE(
        m_command->Execute(u"CREATE TEMPORARY TABLE tw_rows AS SELECT g AS id FROM generate_series(1, 1000) g", 0))
        << MessagesOf(*m_command);
    // Rows 1 to 3 match. Setting id to itself still counts as an update on the server, so the
    // count is 3 though no value changes.
    ASSERT_TRUE(m_command->Execute(u"UPDATE tw_rows SET id = id WHERE id <= 3", 0)) << MessagesOf(*m_command);
    SDBDataSet data_set;
    // Fetch has to succeed for a statement without result columns too; the affected rows are read
    // after it.
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    EXPECT_EQ(3, m_command->GetRowCount());

    // Two statements in one text give two results. MoreResults steps to the next one and returns
    // false once there is none.
    ASSERT_TRUE(m_command->Execute(u"SELECT 1 AS a; SELECT 'b' AS b, 2 AS c", 0)) << MessagesOf(*m_command);
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    EXPECT_EQ("a", U8(CString(data_set.GetColumnName(0))));
    ASSERT_TRUE(m_command->MoreResults());
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    // The same data set is filled again. Two columns, and not three, show that the second fetch
    // replaced the first result's column.
    ASSERT_EQ(2, data_set.GetColumnCount());
    EXPECT_EQ("b", Exact(data_set, 0, 0));
    EXPECT_FALSE(m_command->MoreResults());

    // The limit ends the fetch after 100 of 1000 rows. Without DBFETCH_KEEP_CURSOR the other 900
    // are given up, so no columns remain and FetchRow finds nothing.
    SDBDataSet limited = Query(u"SELECT id FROM tw_rows ORDER BY id", 100);
    EXPECT_EQ(100, limited.GetRowCount());
    EXPECT_EQ(0, m_command->GetColumnCount()) << "the rest of the result was dropped";
    EXPECT_FALSE(m_command->FetchRow(true));
    // A new statement on the same session shows that dropping the rest left the connection usable.
    SDBDataSet after = Query(u"SELECT count(*) FROM tw_rows");
    EXPECT_EQ("1000", Exact(after, 0, 0));

    // Keeping the cursor, the caller fetches on where the limit stopped.
    SDBDataSet first = Query(u"SELECT id FROM tw_rows ORDER BY id", 100, DBFETCH_KEEP_CURSOR);
    ASSERT_EQ(100, first.GetRowCount());
    SDBDataSet rest;
    // Runs without a new Execute and with no limit, so it takes the 1000 - 100 = 900 rows left on
    // the open cursor, beginning with id 101.
    ASSERT_TRUE(m_command->Fetch(rest, 0, 0)) << MessagesOf(*m_command);
    ASSERT_EQ(900, rest.GetRowCount());
    EXPECT_EQ("101", Exact(rest, 0, 0));
}

TEST_F(Db2Pg, NamedParametersOutsideLiteralsAndComments) {
    // Given a name and a definition, FindParameter stores the parameter and returns its position,
    // 0 for the first.
    ASSERT_EQ(0, m_command->FindParameter(u"?id", u"41"));
    // One call serves both places where the statement uses the parameter.
    m_command->SetParameter(u"?id");
    SDBDataSet data_set =
        Query(u"SELECT ?id + 1 AS v, '?id' AS lit, ?ID * 2 AS w /* ?id */ -- ?id\n, 'it''s ?id' AS x");
    EXPECT_EQ("SELECT ? + 1 AS v, '?id' AS lit, ? * 2 AS w /* ?id */ -- ?id\n, 'it''s ?id' AS x",
              U8(m_command->sqlText));
    ASSERT_EQ(4, data_set.GetColumnCount()) << MessagesOf(*m_command);
    EXPECT_EQ("42", Exact(data_set, 0, 0));
    EXPECT_EQ("?id", Exact(data_set, 0, 1));
    EXPECT_EQ("82", Exact(data_set, 0, 2));
    EXPECT_EQ("it's ?id", Exact(data_set, 0, 3));

    // Names that begin alike, and a name that is not ASCII.
    ASSERT_EQ(1, m_command->FindParameter(u"?id2", u"'second'"));
    ASSERT_EQ(2, m_command->FindParameter(u"?gr\u00f6\u00dfe", u"2.5 DOUBLE"));
    // The calls follow the order of use in the statement, not the order of definition, in which
    // ?id is 0 and ?id2 is 1.
    m_command->SetParameter(u"?id2");
    m_command->SetParameter(u"?id");
    m_command->SetParameter(u"?gr\u00f6\u00dfe");
    SDBDataSet alike = Query(u"SELECT ?id2 AS a, ?id AS b, ?GR\u00d6\u00dfE AS c");
    EXPECT_EQ("SELECT ? AS a, ? AS b, ? AS c", U8(m_command->sqlText));
    EXPECT_EQ("second", Exact(alike, 0, 0)) << MessagesOf(*m_command);
    // ?id still has the value from its first definition, so a parameter outlives the statement
    // that used it.
    EXPECT_EQ("41", Exact(alike, 0, 1));
    EXPECT_EQ("2.5", Exact(alike, 0, 2));

    // A text longer than the inline buffer, and an inline definition.
    std::u16string long_text(6000, u'\u00e9');
    // Any position will do; a negative result would mean that the definition was refused.
    ASSERT_LE(0, m_command->FindParameter(u"?t", (u"'" + long_text + u"'").c_str()));
    m_command->SetParameter(u"?t");
    m_command->SetParameter(u"?n$7$int");
    // The length alone could hide damaged characters, so the text is also compared on the server
    // with 6000 times chr(233), the same character. The boolean comes back as "1".
    SDBDataSet lengths = Query(u"SELECT length(?t) AS l, ?t = repeat(chr(233), 6000) AS same, ?n$7$int AS n");
    EXPECT_EQ("6000", Exact(lengths, 0, 0)) << MessagesOf(*m_command);
    EXPECT_EQ("1", Exact(lengths, 0, 1));
    EXPECT_EQ("7", Exact(lengths, 0, 2));
}

TEST(Db2DataSources, ListedThroughTheDriverManager) {
    // The drivers named do not exist, which is enough because listing reads the entries without
    // loading a driver. The second name contains a blank and must arrive whole.
    SPrivateOdbcIni ini("[TwFirst]\nDriver = /nonexistent/driver.so\nDescription = the first one\n\n"
                        "[Tw Second]\nDriver = /nonexistent/driver.so\n");
    SDB2Library library("libodbc.so.2");
    std::vector<SDataSourceEntry> list;
    CString error;
    ASSERT_TRUE(EnumDB2DataSources(list, DBMS_DB2_LUW, error, 0)) << U8(error);
    std::vector<std::string> names;
    for (const SDataSourceEntry& entry : list) {
        EXPECT_FALSE(entry.isDsn);
        names.push_back(U8(entry.name));
    }
    // A superset check, so neither the order nor further data sources on the machine matter.
    EXPECT_THAT(names, ::testing::IsSupersetOf({"TwFirst", "Tw Second"}));

    // The iSeries environments are not kept on this platform: nothing, and no failure.
    std::vector<SDataSourceEntry> iseries;
    EXPECT_TRUE(EnumDB2DataSources(iseries, DBMS_DB2_ISERIES, error, kDB2OptionUseiAccess)) << U8(error);
    // Success with an empty list has to stay distinct from a failure, which would return false and
    // an error text.
    EXPECT_TRUE(iseries.empty());
}

// DB2 for iSeries with "UseiAccess": the driver manager loaded by its own
// name, reaching the iSeries driver by its name in odbcinst.ini (the fake
// client library stands for it).
TEST(Db2DriverManager, ISeriesThroughTheODBCDriverByName) {
    STempFolder folder("tw_db2_iseries_");
    // The fake client answers from this text: product name and version first, then the statement
    // run below with its one-row result. The FIXTURE option tells it where to find the file.
    folder.Put("fixture.txt", "dbms-name DB2/400 SQL\ndbms-version 07.04.0015\n\n"
                              "exact SELECT 1 AS one FROM sysibm.sysdummy1\nresult\ncolumn ONE integer\nrow 1\n");
    // No data source is defined; the connection string names the driver, and odbcinst.ini maps
    // that name to the fake library's path.
    SPrivateOdbcIni ini("", "[iSeries Access ODBC Driver]\nDriver = " TW_FAKE_DB2CLI "\n");
    SScopedEnvironment environment;
    environment.Set("TW_FAKE_ODBC_LOG", folder.Native("calls.log"));
    // The database type and the option together select the driver manager. No SDB2Library is
    // alive, so the default name libodbc.so.2 is used.
    CDB2cli command(DBMS_DB2_ISERIES, kDB2OptionUseiAccess);
    EXPECT_EQ("libodbc.so.2", U8(command.GetEnv().LibraryFile()));
    // The semicolon would end the PWD field early, so the request must carry the value as {pa;ss}.
    CString password(u"pa;ss");
    const std::u16string options = U16("FIXTURE=" + folder.Native("fixture.txt") + ";");
    ASSERT_TRUE(command.Connect(u"AS400", u"", u"QSECOFR", password, u"", options.c_str())) << MessagesOf(command);
    // The log shows the string that reached the driver, real password included; the text checked
    // next is the back end's own and has to be masked.
    EXPECT_THAT(folder.Read("calls.log"),
                HasSubstr("DRIVER={iSeries Access ODBC Driver};SYSTEM=AS400;UID=QSECOFR;PWD={pa;ss};FIXTURE="));
    EXPECT_EQ("SQLDriverConnect: DRIVER={iSeries Access ODBC Driver};SYSTEM=AS400;UID=QSECOFR;PWD=******;FIXTURE=" +
                  folder.Native("fixture.txt") + ";",
              U8(command.GetLoggedConnectionText()));
    EXPECT_EQ("DB2/400 SQL V07.04.0015",
              U8(CString(command.Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr))));
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(command, u"SELECT 1 AS one FROM sysibm.sysdummy1", data_set)) << MessagesOf(command);
    EXPECT_EQ("1", Exact(data_set, 0, 0));
}

// The handler's worker runs a long statement; the handler's Cancel, from the
// test thread as from the window, ends it. The time it took is reported,
// not asserted.
class Db2HandlerPg : public HandlerTest {
protected:
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        HandlerTest::SetUp();
        // Makes the handler work with a CDB2cli of the type and options it asks for, whatever the
        // third argument holds.
        SetDbCommandFactoryForTesting([](DBMS_TYPE type, const char16_t*, int options) -> std::unique_ptr<CDbCommand> {
            return std::make_unique<CDB2cli>(type, options);
        });
    }
    // gtest calls TearDown after a skipped SetUp as well, so each step has to work when SetUp
    // stopped at its first statement.
    void TearDown() override {
        SetDbCommandFactoryForTesting({});
        HandlerTest::TearDown();
    }

    SServerEnv m_env;
    // The handler lives in the test body and is destroyed before the fixture, so the library stays
    // named for as long as the handler can need it.
    SDB2Library m_library{kPsqlOdbc};
};

TEST_F(Db2HandlerPg, CancelEndsASleepingStatementAndTheSessionGoesOn) {
    KConnectionHandler handler;
    handler.SetOwnerWindow(m_owner.GetHwnd());
    const std::u16string server = U16(m_env.host + ":" + std::to_string(m_env.port));
    const std::u16string options = U16("SERVER=" + m_env.host + ";DATABASE=" + m_env.database + ";");
    ASSERT_TRUE(handler.Connect(DBMS_DB2_LUW, server.c_str(), u"", U16(m_env.user).c_str(), U16(m_env.password).c_str(),
                                options.c_str(), true, false))
        << U8(handler.GetResultText());

    // A second session watches for the sleep to begin.
    CDB2cli observer(DBMS_DB2_LUW, 0);
    CString secret(U16(m_env.password).c_str());
    ASSERT_TRUE(observer.Connect(server.c_str(), u"", U16(m_env.user).c_str(), secret, u"", options.c_str()))
        << MessagesOf(observer);

    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT pg_sleep(30)"));
    bool running = false;
    // Up to 1000 tries with pauses of 20 ms make about 20 seconds plus the time of the queries,
    // meant to see the sleep well within its 30 seconds.
    for (int attempt = 0; attempt < 1000 && !running; ++attempt) {
        SDBDataSet data_set;
        // Counts sleeping sessions on the whole server, not just the handler's. The cell is read
        // only if the query succeeded.
        running = RunQuery(observer, u"SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'", data_set) &&
                  Exact(data_set, 0, 0) != "0";
        observer.CloseCursor();
        if (!running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Not fatal, so that Cancel and the wait below still run and the worker is not left with its
    // statement.
    EXPECT_TRUE(running) << "the statement was never seen running; cancelling anyway";
    // Taken before Cancel, so the time spent in that call is included.
    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(handler.Cancel());
    // Cancel only asks for the end; the result may be read once the request has completed.
    ASSERT_TRUE(AwaitCompletion(handler));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled_at);
    std::cout << "[ cancel   ] the request ended " << took.count() << " ms after Cancel" << std::endl;
    RecordProperty("cancel_ms", static_cast<int>(took.count()));
    // A cancelled request counts as failed, and WasCancelled tells it from one that failed by
    // itself.
    EXPECT_FALSE(handler.GetResult());
    EXPECT_TRUE(handler.WasCancelled());

    // The same session must take a new statement, which shows that the cancel ended the statement
    // and not the connection.
    ASSERT_TRUE(handler.ExecuteScripted(u"SELECT 1"));
    ASSERT_TRUE(AwaitCompletion(handler));
    EXPECT_TRUE(handler.GetResult()) << U8(handler.GetResultText());
    handler.Stop(false);
}

} // namespace
