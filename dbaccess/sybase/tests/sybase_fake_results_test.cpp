// The Sybase back end's statements on the fake Open Client: every kind of
// result a batch brings, each datatype as the data set stores it, the user
// types of SQL Anywhere and IQ on old and new contexts, the row limit, the
// line ends sent, and completion through polls that time out first.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dbaccess/sybase/tests/fake_ctlib_server.h"
#include "foundation/lang_text.h"

namespace {

using ::testing::HasSubstr;
using namespace ct;

// Adds nothing to the base; it gives these tests their own suite name.
class SybaseFakeResultsTest : public CSybaseFakeTestBase {};

// One batch brings rows, an info message, a compute row, a count, an error, an output parameter
// and a return status. Only the first two row results are offered to the caller; the rest is taken
// in on the way to the end.
TEST_F(SybaseFakeResultsTest, EachKindOfResultOfABatch) {
    ASSERT_EQ("", m_fake.Script(R"(
exact EXEC report @n = 2
result
column name varchar(20)
row first
row 'it''s'
info 01000 0 procedure=report line=7 two rows
result
column 'compute:sum' int
row 2
count 5
error 42000 2812 severity=16 procedure=report line=9 Stored procedure 'missing' not found.
result
column '@n' int
row 3
result
column 'status:' int
row -6
)"));
    ASSERT_TRUE(Connect()) << Messages();
    SDBDataSet set;
    ASSERT_TRUE(Query(u"EXEC report @n = 2", set)) << Messages();
    ASSERT_EQ(2, set.GetRowCount());
    EXPECT_EQ("it's", FakeCtCell(set, 1, 0));
    EXPECT_EQ(2, m_command->GetRowCount());
    // The info message stands after the rows in the script and is already listed when their fetch
    // returns. Procedure and line are added to its text; number 0 adds no "Error" part and leaves
    // the error mark at 0.
    EXPECT_EQ("two rows, Procedure report, Line 7|7|0\n", Messages());

    ASSERT_TRUE(m_command->MoreResults()) << "the compute result";
    // The same set is filled again: the compute row replaces the two rows, and the "compute:" mark
    // of the script is not part of the column name.
    ASSERT_TRUE(m_command->Fetch(set, 0, 0));
    EXPECT_EQ(CString(u"sum"), CString(set.GetColumnName(0)));
    EXPECT_EQ("2", FakeCtCell(set, 0, 0));

    // The count, the failure, the parameters and the status come through
    // to the end of the results.
    EXPECT_FALSE(m_command->MoreResults());
    // The status row is read inside MoreResults and lands here, which is why that call returned
    // false although rows were still to come.
    EXPECT_EQ(-6, m_command->returnStatus);
    // A substring, because the earlier info message is still in the list: messages gather until
    // the next statement.
    EXPECT_THAT(Messages(),
                HasSubstr("Stored procedure 'missing' not found., Error 2812, Procedure report, Line 9|9|1"));
    // Four results with rows, one column each; the count and the two messages bind nothing.
    EXPECT_EQ(4, m_fake.Calls("ct_bind")) << "name, sum, @n, status";

    // The next statement starts clean.
    ASSERT_TRUE(m_command->Execute(u"EXEC report @n = 2", 0));
    // Asked without a fetch: Execute itself goes as far as describing and binding the first row
    // result.
    EXPECT_EQ(1, m_command->GetColumnCount());
}

TEST_F(SybaseFakeResultsTest, AProcedureCreatedKeepsItsMessagesFreeOfTheProcedureName) {
    ASSERT_EQ("", m_fake.Script("prefix create procedure\n"
                                "error 42000 102 severity=15 procedure=p line=2 Incorrect syntax near 'x' at line 4.\n"
                                "count 1\n"));
    ASSERT_TRUE(Connect());
    // An error from the server does not make Execute return false; the caller learns of it from
    // the error mark in the message list.
    EXPECT_TRUE(m_command->Execute(u"create procedure p as select x y", 0)) << "failed batches end like others";
    EXPECT_EQ("Incorrect syntax near 'x' at line 4., Error 102, Line 4|4|1\n", Messages());
    EXPECT_EQ(1, m_command->GetRowCount());
}

// A value of a type as the data set stores it.
struct STypeCase {
    // The type and value are written as the script's parser reads them, so a value with blanks
    // needs quotes.
    const char* type;
    const char* value;
    DSV_TYPE kind;
    // What FakeCtCell returns for the cell, not the raw value.
    const char* stored;
    const char16_t* type_name;
    std::int32_t flags; // the column's flags beside the grid's own
    // Left at 0 the decimals are not checked, so just the money cases test them.
    int decimals = 0;
};

TEST_F(SybaseFakeResultsTest, EachDatatypeIsStoredInItsKind) {
    // Long values arrive whole, up to the session's text size.
    const std::string long_text = std::string(300000, 'x') + "\xC3\xA9";
    // 200000 hex digits are 100000 bytes. The digits are upper case because FakeCtCell writes them
    // so. Like the long text, the value stays below kTextSize, or the server would cut it.
    const std::string long_image = "0x" + std::string(200000, 'A');
    // Unsigned values keep their bits in a signed cell: 4294967295 is stored as -1, and flag 0x1
    // tells a reader to take it as unsigned. Exact numbers and money are kept as text with 0x10,
    // since a double could not hold 38 digits. Trailing blanks go from a text value ("long  "
    // gives "long") but stay in a varchar, which carries 0x8. The long cases point into the two
    // strings above, which must outlive the table.
    const STypeCase cases[] = {
        {"text", long_text.c_str(), DSV_TEXT, long_text.c_str(), u"TEXT", 0},
        {"unitext", long_text.c_str(), DSV_TEXT, long_text.c_str(), u"UNITEXT", 0},
        {"image", long_image.c_str(), DSV_BINARY, long_image.c_str(), u"IMAGE", 0x4},
        {"money", "-12.5", DSV_TEXT, "-12.5000", u"MONEY", 0x10, 4},
        {"money", "0.0005", DSV_TEXT, ".0005", u"MONEY", 0x10, 4},
        {"money", "-922337203685477.5808", DSV_TEXT, "-922337203685477.5808", u"MONEY", 0x10, 4},
        {"smallmoney", "5", DSV_TEXT, "5.0000", u"SMALLMONEY", 0x10, 4},
        {"decimal(10,2)", "12.5", DSV_TEXT, "12.50", u"DECIMAL (10, 2)", 0x10},
        {"numeric(38,0)", "-99999999999999999999999999999999999999", DSV_TEXT,
         "-99999999999999999999999999999999999999", u"NUMERIC (38, 0)", 0x10},
        {"char(10)", "ab", DSV_TEXT, "ab", u"CHAR (10)", 0},
        {"varchar(10)", "'ab  '", DSV_TEXT, "ab  ", u"VARCHAR (10)", 0x8},
        {"nchar(4)", "\xC3\xA9", DSV_TEXT, "\xC3\xA9", u"NCHAR (4)", 0},
        {"unichar(3)", "\xE2\x82\xAC", DSV_TEXT, "\xE2\x82\xAC", u"UNICHAR (3)", 0},
        {"varchar(10)", "''", DSV_TEXT, "", u"VARCHAR (10)", 0x8},
        {"varchar(10)", "NULL", DSV_TEXT, "NULL", u"VARCHAR (10)", 0x8},
        {"text", "long  ", DSV_TEXT, "long", u"TEXT", 0},
        {"unitext", "\xC3\xBC", DSV_TEXT, "\xC3\xBC", u"UNITEXT", 0},
        {"tinyint", "255", DSV_INT, "255", u"TINYINT", 0x1},
        {"bit", "1", DSV_INT, "1", u"BIT", 0},
        {"smallint", "-32768", DSV_INT, "-32768", u"SMALLINT", 0},
        {"int", "-2147483648", DSV_INT, "-2147483648", u"INT", 0},
        {"intn", "7", DSV_INT, "7", u"INTN", 0},
        {"identity", "9", DSV_INT, "9", u"INT", 0x400},
        {"bigint", "-9223372036854775808", DSV_INT64, "-9223372036854775808", u"BIGINT", 0},
        {"unsigned smallint", "65535", DSV_INT, "65535", u"UNSIGNED SMALLINT", 0x1},
        {"unsigned int", "4294967295", DSV_INT, "-1", u"UNSIGNED INT", 0x1},
        {"unsigned bigint", "18446744073709551615", DSV_INT64, "-1", u"UNSIGNED BIGINT", 0x1},
        {"real", "0.5", DSV_DOUBLE, "0.5", u"REAL", 0},
        {"float", "-2.5e20", DSV_DOUBLE, "-2.5e+20", u"FLOAT", 0},
        {"datetime", "'2024-02-29 13:45:59.997'", DSV_DATETIME, "2024-02-29 13:45:59.997000", u"DATETIME", 0},
        {"smalldatetime", "'1900-01-01 00:01'", DSV_DATETIME, "1900-01-01 00:01:00.000000", u"SMALLDATETIME", 0},
        {"date", "0001-01-01", DSV_DATETIME, "0001-01-01 00:00:00.000000", u"DATE", 0},
        {"time", "23:59:59.5", DSV_DATETIME, "0000-00-00 23:59:59.500000", u"TIME", 0},
        {"bigdatetime", "'9999-12-31 23:59:59.999999'", DSV_DATETIME, "9999-12-31 23:59:59.999999", u"BIGDATETIME", 0},
        {"bigtime", "00:00:00.000001", DSV_DATETIME, "0000-00-00 00:00:00.000001", u"BIGTIME", 0},
        {"binary(4)", "0x00FF", DSV_BINARY, "0x00FF", u"BINARY (4)", 0x4},
        {"varbinary(8)", "0x", DSV_BINARY, "0x", u"VARBINARY (8)", 0x4},
        {"image", "0xCAFE", DSV_BINARY, "0xCAFE", u"IMAGE", 0x4},
        {"timestamp", "0x0000000000000A01", DSV_BINARY, "0x0000000000000A01", u"timestamp", 262},
    };
    std::string script;
    // Each case gets a statement of its own, t0, t1 and so on, so one script and one connection
    // serve the whole table. The loop below builds the same names from the same index.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        script += "exact SELECT v FROM t" + std::to_string(i) + "\nresult\ncolumn v " + cases[i].type + "\nrow " +
                  cases[i].value + "\n";
    }
    ASSERT_EQ("", m_fake.Script(script));
    ASSERT_TRUE(Connect()) << Messages();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const STypeCase& test = cases[i];
        SCOPED_TRACE(std::string(test.type) + " " + test.value);
        SDBDataSet set;
        // The temporary string lives to the end of the full expression, so the pointer holds for
        // the whole query.
        ASSERT_TRUE(Query(CStringFromUtf8("SELECT v FROM t" + std::to_string(i)).GetString(), set)) << Messages();
        ASSERT_EQ(1, set.GetRowCount());
        EXPECT_EQ(test.kind, set.GetColumnType(0));
        EXPECT_EQ(test.stored, FakeCtCell(set, 0, 0));
        EXPECT_EQ(CString(test.type_name), CString(set.GetColumnTypeName(0)));
        // 262 is 0x106, so the mask lets 0x2 and 0x100 through besides the flags named one by one.
        // Flags outside the mask are not compared.
        EXPECT_EQ(test.flags, set.GetColumnFlags(0) & (0x1 | 0x4 | 0x8 | 0x10 | 0x400 | 262));
        if (test.decimals != 0) {
            EXPECT_EQ(test.decimals, set.GetColumnDecimals(0));
        }
    }
}

// SQL Anywhere and IQ describe their unsigned and big integers and long
// texts by user types of their own; a context before 15.0 reads the
// integers as INT.
struct SAnywhereCase {
    // The type as the script names it; the same type is read differently depending on `version`.
    const char* type;
    const char* value;
    // The versions the fake accepts, with commas between them. A text that begins with "15" runs
    // on the newer pair of libraries, any other on the older one.
    const char* version;
    DSV_TYPE kind;
    const char* stored;
    const char16_t* type_name;
};

TEST_F(SybaseFakeResultsTest, SqlAnywhereUserTypesOnNewAndOldContexts) {
    const std::string long_text(40000, 'x');
    // The same type appears with a new and an old version. On 15501 a bigint of -9000000000 needs
    // 64 bits and comes as DSV_INT64; on 12500 it is read as INT, so the value there is a small
    // -9. The type name must be the same on both, as it comes from the user type and not from the
    // way the value was read.
    const SAnywhereCase cases[] = {
        {"unsigned int", "4294967295", "15701", DSV_INT, "-1", u"UNSIGNED INT"},
        {"unsigned int", "7", "12501,12500", DSV_INT, "7", u"UNSIGNED INT"},
        {"unsigned smallint", "65535", "15001", DSV_INT, "65535", u"UNSIGNED SMALLINT"},
        {"unsigned smallint", "8", "1100", DSV_INT, "8", u"UNSIGNED SMALLINT"},
        {"bigint", "-9000000000", "15501", DSV_INT64, "-9000000000", u"BIGINT"},
        {"bigint", "-9", "12500", DSV_INT, "-9", u"BIGINT"},
        {"unsigned bigint", "18446744073709551615", "15701", DSV_INT64, "-1", u"UNSIGNED BIGINT"},
        {"unsigned bigint", "10", "12501,12500", DSV_INT, "10", u"UNSIGNED BIGINT"},
        {"long varchar", long_text.c_str(), "15701", DSV_TEXT, long_text.c_str(), u"LONG VARCHAR"},
    };
    // Both products share one table: neither may differ in kind, value or type name.
    for (const DBMS_TYPE type : {DBMS_SQL_ANYWHERE, DBMS_SYBASE_IQ}) {
        for (const SAnywhereCase& test : cases) {
            SCOPED_TRACE(std::string(test.type) + " on " + test.version);
            // The script and the accepted versions of the round before must not reach this one.
            m_fake.Reset();
            m_fake.AcceptVersions(test.version);
            ASSERT_EQ("", m_fake.Script(std::string("dbms-name SQL Anywhere\nexact SELECT v\nresult\ncolumn v ") +
                                        test.type + "\nrow " + test.value + "\n"));
            // The old pair is not in this folder: versions of the new pair
            // below 15.0 are not tried, so a client of the old pair's
            // folder reads them.
            const bool old_pair = std::string(test.version).rfind("15", 0) != 0;
            // Declared outside the if because its problems are read after the query; it stays
            // empty in rounds on the newer pair.
            std::unique_ptr<SFakeCtlib> old_fake;
            if (old_pair) {
                // The older library keeps a state of its own, so versions and script given to
                // m_fake do not reach it and are set again here.
                old_fake = std::make_unique<SFakeCtlib>(FakeCtlibOldFolder(), "libct.so.4");
                old_fake->AcceptVersions(test.version);
                ASSERT_EQ("",
                          old_fake->Script(std::string("dbms-name SQL Anywhere\nexact SELECT v\nresult\ncolumn v ") +
                                           test.type + "\nrow " + test.value + "\n"));
            }
            // Replaces the command of SetUp or of the round before, since a client stays with the
            // folder it was made for.
            MakeCommand(type, old_pair ? FakeCtlibOldFolder() : FakeCtlibNewFolder());
            ASSERT_TRUE(Connect()) << Messages();
            SDBDataSet set;
            ASSERT_TRUE(Query(u"SELECT v", set)) << Messages();
            ASSERT_EQ(1, set.GetRowCount()) << Messages();
            EXPECT_EQ(test.kind, set.GetColumnType(0));
            EXPECT_EQ(test.stored, FakeCtCell(set, 0, 0));
            EXPECT_EQ(CString(test.type_name), CString(set.GetColumnTypeName(0)));
            // Closed here and not left to the next MakeCommand: old_fake resets its library at the
            // end of this round, before the command is replaced.
            m_command->Disconnect(true);
            if (old_fake) {
                // TearDown asks m_fake alone, so the older library's complaints have to be read
                // here.
                EXPECT_EQ("", old_fake->Text("problems"));
            }
        }
    }
}

// The server cuts long values at the session's text size: the back end
// says so rather than show a cut value as whole.
TEST_F(SybaseFakeResultsTest, ALongValueCutByTheServerIsReported) {
    // Ten characters over the limit: 1048586 sent, 1048576 kept.
    const std::string longer(SybOC_Connection::kTextSize + 10, 'y');
    ASSERT_EQ("", m_fake.Script("exact SELECT body FROM notes\nresult\ncolumn body text\nrow " + longer + "\n"));
    ASSERT_TRUE(Connect());
    SDBDataSet set;
    ASSERT_TRUE(Query(u"SELECT body FROM notes", set)) << Messages();
    ASSERT_EQ(1, set.GetRowCount());
    // Each 'y' is one byte in UTF-8, so the size in bytes equals the number of characters.
    EXPECT_EQ(static_cast<std::size_t>(SybOC_Connection::kTextSize), FakeCtCell(set, 0, 0).size());
    EXPECT_THAT(Messages(), HasSubstr("body")) << "the message names the column";
    EXPECT_THAT(Messages(), HasSubstr("|1\n")) << "as an error";
}

TEST_F(SybaseFakeResultsTest, ARowLimitStoresThatManyAndCancelsTheRest) {
    ASSERT_EQ("", m_fake.Script("exact SELECT n FROM big\nresult\ncolumn n int\nrow 1\nrow 2\nrow 3\n"
                                "exact SELECT 'after'\nresult\ncolumn '' varchar(5)\nrow after\n"));
    // The three rows repeat as 1, 2, 3, 1 and so on up to 2500.
    m_fake.RepeatRows("SELECT n FROM big", 2500);
    ASSERT_TRUE(Connect());
    SDBDataSet set;
    ASSERT_TRUE(Query(u"SELECT n FROM big", set, 1000)) << Messages();
    EXPECT_EQ(1000, set.GetRowCount());
    EXPECT_EQ(1000, m_command->GetRowCount());
    // Rounded up: (1000 + 63) / 64 is 16 calls. They could bring 1024 rows; the 24 past the limit
    // are not stored.
    EXPECT_EQ((1000 + SybOC_Connection::kFetchRows - 1) / SybOC_Connection::kFetchRows, m_fake.Calls("ct_fetch"))
        << "a fetch an array of rows, and none after the limit";
    // Index 999 is the 1000th row, and 999 is a multiple of 3, so the pattern is back at its first
    // value.
    EXPECT_EQ("1", FakeCtCell(set, 999, 0));
    // Without DBFETCH_KEEP_CURSOR, reaching the limit ends the statement, so nothing is left to
    // move on to.
    EXPECT_FALSE(m_command->MoreResults());
    EXPECT_THAT(m_fake.Text("cancels"), HasSubstr("6001"));
    // The connection has to be usable after the cancel: rows still pending would get in the way of
    // this statement.
    ASSERT_TRUE(Query(u"SELECT 'after'", set));
    EXPECT_EQ("after", FakeCtCell(set, 0, 0));
    // No limit: every row.
    ASSERT_TRUE(Query(u"SELECT n FROM big", set));
    // With no limit given, the same statement runs again from its first row to its last.
    EXPECT_EQ(2500, set.GetRowCount());
}

// Rows come from the client an array at a time; a limit that ends inside an
// array stores exactly that many, and with the statement kept open the rest
// of that array comes first at the next fetch.
TEST_F(SybaseFakeResultsTest, RowsFetchedInArraysKeepTheLimitAndTheRest) {
    std::string fixture = "exact SELECT n, name FROM t\nresult\ncolumn n int\ncolumn name varchar(10)\n";
    // 150 rows come as arrays of 64, 64 and 22. Every seventh name is NULL; as 7 does not divide
    // 64, the NULLs fall in other slots of each array, and an indicator left from the array before
    // would show.
    for (int n = 1; n <= 150; ++n) {
        fixture += "row " + std::to_string(n) + (n % 7 == 0 ? " NULL" : " 'r" + std::to_string(n) + "'") + "\n";
    }
    ASSERT_EQ("", m_fake.Script(fixture));
    ASSERT_TRUE(Connect()) << Messages();
    struct SCase {
        int limit;
        int flags;
        int stored; // rows of the first fetch
        int rest;   // rows a second fetch finds; -1: the statement is closed
    };
    // A limit of 100 takes 36 rows of the second array; the 28 left in it and the last 22 make the
    // rest of 50. A limit of 64 ends exactly with an array, 149 leaves one row in the last array,
    // and 1 leaves 63 in the first.
    const SCase cases[] = {
        {100, 0, 100, -1},
        {100, DBFETCH_KEEP_CURSOR, 100, 50},
        {1, DBFETCH_KEEP_CURSOR, 1, 149},
        {SybOC_Connection::kFetchRows, DBFETCH_KEEP_CURSOR, SybOC_Connection::kFetchRows,
         150 - SybOC_Connection::kFetchRows},
        {149, DBFETCH_KEEP_CURSOR, 149, 1},
        {0, 0, 150, -1},
    };
    // An ASSERT returns from the lambda alone, so after a mismatch the loop over the cases still
    // goes on.
    const auto expect_rows = [](const SDBDataSet& set, int first, int count) {
        ASSERT_EQ(count, set.GetRowCount());
        for (int row = 0; row < count; ++row) {
            const int n = first + row;
            ASSERT_EQ(std::to_string(n), FakeCtCell(set, row, 0));
            ASSERT_EQ(n % 7 == 0 ? "NULL" : "r" + std::to_string(n), FakeCtCell(set, row, 1)) << "row " << n;
        }
    };
    for (const SCase& each : cases) {
        SCOPED_TRACE("limit " + std::to_string(each.limit) + ", flags " + std::to_string(each.flags));
        SDBDataSet set;
        ASSERT_TRUE(m_command->Execute(u"SELECT n, name FROM t", 0)) << Messages();
        ASSERT_TRUE(m_command->Fetch(set, each.limit, each.flags)) << Messages();
        expect_rows(set, 1, each.stored);
        // The count covers the rows stored, not those the client had already handed over in the
        // array.
        EXPECT_EQ(each.stored, m_command->GetRowCount());
        if (each.rest >= 0) {
            // The set is filled anew and holds just the rest. With no flag this fetch also closes
            // the statement, which MoreResults confirms below.
            ASSERT_TRUE(m_command->Fetch(set, 0, 0)) << Messages();
            expect_rows(set, each.stored + 1, each.rest);
        }
        EXPECT_FALSE(m_command->MoreResults());
    }

    // Read a row at a time (the getters count columns from 1), each row's
    // values are its own.
    ASSERT_TRUE(m_command->Execute(u"SELECT n, name FROM t", 0)) << Messages();
    // Reading crosses the array ends after rows 64 and 128, where the next call refills the
    // buffers the getters read from.
    for (int n = 1; n <= 150; ++n) {
        ASSERT_TRUE(m_command->FetchRow(true)) << "row " << n;
        EXPECT_EQ(n, m_command->GetAsInt(1));
        // Column 2 here is the name, which FakeCtCell above calls column 1.
        EXPECT_EQ(n % 7 == 0, m_command->IsNull(2));
        if (n % 7 != 0) {
            EXPECT_EQ(CStringFromUtf8("r" + std::to_string(n)), m_command->GetAsString(2));
        }
    }
    // The end of the rows is a plain false; the empty message list below shows that it is not
    // reported as an error.
    EXPECT_FALSE(m_command->FetchRow(true));
    EXPECT_FALSE(m_command->MoreResults());
    EXPECT_EQ("", Messages());
}

// DATETIME and DATETIME4 are read from their layout, not through the client:
// each value gives what the client's own cracking gives.
TEST_F(SybaseFakeResultsTest, DateTimesReadFromTheirLayoutMatchTheClient) {
    // No statement runs, but the cracking below needs the client's loaded functions and its
    // context.
    ASSERT_TRUE(Connect()) << Messages();
    // The record counts months from 0 and SDateTime from 1, hence the added 1; milliseconds become
    // microseconds by the factor 1000. EXPECT is used because an ASSERT cannot stand in a function
    // that returns a value.
    const auto crack = [&](CS_INT datatype, void* value) {
        CS_DATEREC record{};
        EXPECT_EQ(CS_SUCCEED, m_client->Api().cs_dt_crack(m_client->Context(), datatype, value, &record));
        return SDateTime::Make(static_cast<unsigned>(record.dateyear), static_cast<unsigned>(record.datemonth + 1),
                               static_cast<unsigned>(record.datedmonth), static_cast<unsigned>(record.datehour),
                               static_cast<unsigned>(record.dateminute), static_cast<unsigned>(record.datesecond),
                               static_cast<unsigned>(record.datemsecond) * 1000U);
    };
    const auto text = [](const SDateTime& value) {
        char out[64];
        std::snprintf(out, sizeof out, "%04u-%02u-%02u %02u:%02u:%02u.%03u", value.Year(), value.Month(), value.Day(),
                      value.Hour(), value.Minute(), value.Second(), value.Microsecond() / 1000);
        return std::string(out);
    };
    // The day has 86400 * 300 = 25920000 ticks, numbered from 0, so its last one is 25919999.
    constexpr CS_INT kLastTick = 86400 * 300 - 1;
    // A tick is 3.33 ms, so 1 tick rounds to 3 ms, 2 ticks (6.67) to 7, and the last tick of a day
    // to .997, without spilling into the next day. Day 59 is 1 March because 1900 had no 29
    // February (31 + 28 = 59), while day 36583 is the one of 2000. Negative days lie before 1900
    // and their ticks still count forward from midnight.
    const struct {
        CS_INT days;
        CS_INT ticks;
        const char* expected;
    } datetimes[] = {
        {-53690, 0, "1753-01-01 00:00:00.000"},      {-1, kLastTick, "1899-12-31 23:59:59.997"},
        {0, 0, "1900-01-01 00:00:00.000"},           {0, 1, "1900-01-01 00:00:00.003"},
        {0, 2, "1900-01-01 00:00:00.007"},           {0, 150, "1900-01-01 00:00:00.500"},
        {59, 300 * 3661, "1900-03-01 01:01:01.000"}, {36523, 0, "1999-12-31 00:00:00.000"},
        {36583, 0, "2000-02-29 00:00:00.000"},       {2958463, kLastTick, "9999-12-31 23:59:59.997"},
    };
    for (const auto& each : datetimes) {
        CS_DATETIME value{each.days, each.ticks};
        const SDateTime read = SybaseDateTimeOf(value);
        // Checked against the written text and then against the client, so an error shared by both
        // readings would still show.
        EXPECT_EQ(each.expected, text(read)) << each.days << " " << each.ticks;
        EXPECT_EQ(text(crack(CS_DATETIME_TYPE, &value)), text(read)) << each.days << " " << each.ticks;
    }
    // Days are unsigned here: 65535 is the last one, in 2079. Minutes count from midnight, so 61
    // is 01:01 and 1439 is 23:59; there are no seconds.
    const struct {
        CS_USHORT days;
        CS_USHORT minutes;
        const char* expected;
    } datetime4s[] = {
        {0, 0, "1900-01-01 00:00:00.000"},
        {59, 61, "1900-03-01 01:01:00.000"},
        {65535, 1439, "2079-06-06 23:59:00.000"},
    };
    for (const auto& each : datetime4s) {
        CS_DATETIME4 value{each.days, each.minutes};
        const SDateTime read = SybaseDateTime4Of(value);
        EXPECT_EQ(each.expected, text(read)) << each.days << " " << each.minutes;
        EXPECT_EQ(text(crack(CS_DATETIME4_TYPE, &value)), text(read)) << each.days << " " << each.minutes;
    }
}

TEST_F(SybaseFakeResultsTest, LineEndsAreSentAsLineFeedsAlone) {
    ASSERT_TRUE(Connect());
    // The carriage return inside the string literal goes as well, so the value sent is x, line
    // feed, y. The lone one at the very end is dropped without leaving a line feed.
    ASSERT_TRUE(m_command->Execute(u"SELECT 1\r\nFROM t\r\nWHERE a = 'x\r\ny'\r", 0)) << Messages();
    EXPECT_EQ("SELECT 1\nFROM t\nWHERE a = 'x\ny'", m_fake.Text("last"));
    // The command keeps the text as it was sent, not as the caller passed it.
    EXPECT_EQ(CString(u"SELECT 1\nFROM t\nWHERE a = 'x\ny'"), m_command->sqlText);
}

TEST_F(SybaseFakeResultsTest, CallsThatCompleteLateAreWaitedForByPolling) {
    ASSERT_EQ("", m_fake.Script("exact SELECT n\nresult\ncolumn n int\nrow 1\nrow 2\n"));
    // The fetches and the send complete three polls late (not checked:
    // only that a poll that times out is polled again).
    m_fake.SetDelay("ct_send", 150);
    // At 50 ms a poll, 150 ms makes the first polls of a call time out before one finds it
    // complete.
    m_fake.SetDelay("ct_fetch", 150);
    ASSERT_TRUE(Connect()) << Messages();
    SDBDataSet set;
    ASSERT_TRUE(Query(u"SELECT n", set)) << Messages();
    EXPECT_EQ(2, set.GetRowCount());
    EXPECT_EQ("2", FakeCtCell(set, 1, 0));
    // If each poll completed a call, there would be about one for each fetch, one for each
    // ct_results and one for the send, the 1 added here. Only repeated polls can bring the count
    // above that.
    EXPECT_GT(m_fake.Calls("ct_poll"), m_fake.Calls("ct_fetch") + m_fake.Calls("ct_results") + 1)
        << "polls that timed out were polled again";
    EXPECT_EQ(50, m_fake.Argument("ct_poll", 0));
}

// A text fetch makes one cell of the whole result: the text values row by row, left to right, with
// nothing between them. The int column n adds nothing.
TEST_F(SybaseFakeResultsTest, AFetchAsTextJoinsTheTextValues) {
    ASSERT_EQ("", m_fake.Script("exact sp_helptext v\nresult\ncolumn text varchar(255)\ncolumn n int\n"
                                "row 'create view v  ' 1\nrow NULL 2\nrow 'as select 1' 3\n"
                                "exact SELECT name, price FROM p\nresult\ncolumn name varchar(9)\ncolumn price money\n"
                                "row a 12.5\nrow b NULL\nrow c -0.0005\n"));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"sp_helptext v", 0));
    SDBDataSet set;
    ASSERT_TRUE(m_command->Fetch(set, 0, DBFETCH_TEXT));
    ASSERT_EQ(1, set.GetRowCount());
    // The two blanks after "v" must stay: with the piece trimmed, the joined text would read
    // "create view vas select 1".
    EXPECT_EQ("create view v  as select 1", FakeCtCell(set, 0, 0)) << "untrimmed, NULL skipped";
    // MONEY values are texts too.
    ASSERT_TRUE(m_command->Execute(u"SELECT name, price FROM p", 0));
    ASSERT_TRUE(m_command->Fetch(set, 0, DBFETCH_TEXT));
    // Row by row: "a" and "12.5000", then "b" with its NULL skipped, then "c" and "-.0005".
    EXPECT_EQ("a12.5000bc-.0005", FakeCtCell(set, 0, 0));
}

// A quiet statement (the program's own housekeeping) lists nothing and
// keeps the messages and the text of the statement before it.
TEST_F(SybaseFakeResultsTest, AQuietStatementAddsNoMessages) {
    ASSERT_EQ("", m_fake.Script("exact EXEC noisy\ninfo 01000 0 chatter\n"
                                "error 42000 2812 severity=16 Stored procedure 'x' not found.\n"
                                "exact SELECT 1\ninfo 01000 0 before\ncount 1\n"));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT 1", 0));
    // Put on the send so that the quiet statement gets a client message beside the server's two:
    // both callbacks have to hold back.
    m_fake.AddClientMessage("ct_send", 5, 2, "a client message");
    // The result is not checked; what counts is what the statement leaves behind.
    m_command->Execute(u"EXEC noisy", DBEXEC_QUIET);
    // The one line is from SELECT 1, so the quiet statement neither cleared the list nor added to
    // it.
    EXPECT_EQ("before|1|0\n", Messages());
    EXPECT_EQ(CString(u"SELECT 1"), m_command->sqlText);
    // The text did reach the server, although sqlText still shows the statement before it.
    EXPECT_EQ("EXEC noisy", m_fake.Text("last"));
}

TEST_F(SybaseFakeResultsTest, AClientMessageDuringAStatementIsListed) {
    ASSERT_EQ("", m_fake.Script("exact SELECT 1\nresult\ncolumn '' int\nrow 1\n"));
    ASSERT_TRUE(Connect());
    // Set up in the reverse of the order the calls run in: the send comes before the results, so
    // its note is listed first below.
    m_fake.AddClientMessage("ct_results", 9, 2, "ct_results(): network packet layer: it's slow");
    m_fake.AddClientMessage("ct_send", 10, 0, "an informational note");
    SDBDataSet set;
    ASSERT_TRUE(Query(u"SELECT 1", set));
    EXPECT_EQ("an informational note|0|0\nct_results(): network packet layer: it's slow|0|1\n", Messages());
    // A column without a name gets this text in its place. GetColumnName counts from 0, unlike the
    // value getters, which count from 1.
    EXPECT_EQ(CString(u"No Column Name"), m_command->GetColumnName(0));
}

} // namespace
