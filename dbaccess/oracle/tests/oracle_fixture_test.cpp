// The fake client library answering from a fixture file
// ($TW_FAKE_OCI_FIXTURE, tests/support/fake_oci/fake_oci.cpp), as the
// program tests meet it: the fixture's column types reach the back end as
// the Oracle types they name, an error line as the server's ORA- error, and
// a fixture that cannot be used fails the connect with its file and line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dbaccess/data_set.h"
#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::HasSubstr;

// Runs the Oracle command against statements and results described in a text fixture instead of
// scripted in C++. Each test writes the fixture first and connects second, because a bad or absent
// fixture already shows up as a failed connect. Statements then go through Execute, and the tests
// look at the fetched data set, the row count or the collected messages. The folder, the
// environment variable and the command are shared by the helpers and the test bodies.
class OracleFixtureTest : public COracleCommandTestBase {
protected:
    // The variable names a file that does not exist yet, so a test that connects before calling
    // WriteFixture gets the "Cannot read the fixture" failure.
    void SetUp() override {
        COracleCommandTestBase::SetUp();
        m_environment.Set("TW_FAKE_OCI_FIXTURE", m_folder.Native("oracle.fixture"));
    }
    void WriteFixture(const std::string& text) const {
        WriteBytes(m_folder.Native("oracle.fixture"), text);
    }
    // For cells that hold a value; NULL cells are checked with IsNull instead.
    std::string Text(const SDBDataSet& data_set, int row, int column) const {
        return Utf16ToUtf8(std::u16string_view(data_set.GetText(row, column)));
    }

    // Declared before m_environment and so destroyed after it: the folder outlives the object that
    // set the variable naming a file in it.
    STempFolder m_folder{"tw_oci_fixture_"};
    SScopedEnvironment m_environment;
};

TEST_F(OracleFixtureTest, ColumnTypesAndValuesComeThroughAsOracleTypes) {
    // The nine values of a row follow the order of the column lines. A doubled quote stands for
    // one quote, a quoted value may run over a line break, and 0x00FF is two bytes. The literal is
    // split before the final e because a hex escape takes every hex digit after it, and \x9fe
    // would be one escape too large for a char.
    WriteFixture("prefix SELECT * FROM hr.people\n"
                 "result\n"
                 "column ID number(10)\n"
                 "column PRICE number(8,2)\n"
                 "column ANY_NUMBER number\n"
                 "column NAME varchar2(40) not null\n"
                 "column CODE char(3)\n"
                 "column BORN date\n"
                 "column SEEN timestamp(6)\n"
                 "column NOTE clob\n"
                 "column PIC raw(4)\n"
                 "row 1 12.5 -3 'O''Brien' ABC '1999-12-31 23:59:58' '2024-02-29 13:45:00.123456' 'it''s\n"
                 "two lines' 0x00FF\n"
                 "row 2 NULL NULL 'Gr\xc3\xbc\xc3\x9f"
                 "e' NULL NULL NULL NULL NULL\n");
    ASSERT_TRUE(Connect()) << Messages();
    // Matched by its beginning, with the blanks and line breaks collapsed.
    ASSERT_TRUE(m_command->Execute(u"SELECT *\n  FROM hr.people WHERE 1 = 1", 0)) << Messages();
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
    ASSERT_EQ(9, data_set.GetColumnCount());
    ASSERT_EQ(2, data_set.GetRowCount());
    // The type names are the back end's own spelling, not the fixture's: number(8,2) comes back as
    // NUMBER (8, 2), a bare number has no parentheses, timestamp(6) loses its precision, and "not
    // null" leaves no trace. Numbers are expected as text, so 12.5 is compared below as a string.
    const struct {
        int column;
        DSV_TYPE type;
        const char16_t* type_name;
    } kColumns[] = {
        {0, DSV_TEXT, u"NUMBER (10)"},   {1, DSV_TEXT, u"NUMBER (8, 2)"}, {2, DSV_TEXT, u"NUMBER"},
        {3, DSV_TEXT, u"VARCHAR2 (40)"}, {4, DSV_TEXT, u"CHAR (3)"},      {5, DSV_DATETIME, u"DATE"},
        {6, DSV_DATETIME, u"TIMESTAMP"}, {7, DSV_TEXT, u"CLOB"},          {8, DSV_BINARY, u"RAW (4)"},
    };
    for (const auto& c : kColumns) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(c.type, data_set.GetColumnType(c.column));
        // Compared as views so that the characters are compared, not the two pointers.
        EXPECT_EQ(std::u16string_view(c.type_name), data_set.GetColumnTypeName(c.column));
    }
    EXPECT_EQ("1", Text(data_set, 0, 0));
    EXPECT_EQ("12.5", Text(data_set, 0, 1));
    EXPECT_EQ("O'Brien", Text(data_set, 0, 3));
    EXPECT_EQ("it's\ntwo lines", Text(data_set, 0, 7));
    int count = 0;
    const BYTE* bytes = data_set.GetBinary(0, 8, count);
    // Stops the test here when the length is wrong, since bytes[1] is read next and exists only if
    // both bytes of 0x00FF arrived.
    ASSERT_EQ(2, count);
    EXPECT_EQ(0xFF, bytes[1]);
    EXPECT_EQ("Gr\xc3\xbc\xc3\x9f"
              "e",
              Text(data_set, 1, 3));
    // The second row has values only in columns 0 and 3.
    for (int column : {1, 2, 4, 5, 6, 7, 8}) {
        EXPECT_TRUE(data_set.IsNull(1, column)) << column;
    }
}

TEST_F(OracleFixtureTest, ErrorsCountsAndUnknownStatements) {
    WriteFixture("regex SELECT \\* FROM hr\\.missing.*\n"
                 "error ORA-00942 table or view does not exist\n"
                 "exact UPDATE hr.people SET name = 'x'\n"
                 "count 3\n");
    // A statement a test scripts in-process still wins over the fixture.
    const int scripted = m_fake.AddStatement("SELECT * FROM hr.missing", kOciSelect);
    m_fake.AddColumn(scripted, "X", 1, 10);
    ASSERT_TRUE(Connect()) << Messages();

    // The trailing alias makes the text differ from the scripted statement, so the fixture's regex
    // answers. The error line has no colon after the code; the message gains one.
    EXPECT_FALSE(m_command->Execute(u"SELECT * FROM hr.missing m", 0));
    EXPECT_THAT(Messages(), HasSubstr("ORA-00942: table or view does not exist")) << Messages();
    // Messages are cleared between statements so that an expectation cannot be met by text an
    // earlier failure left behind.
    m_command->messages.clear();
    EXPECT_TRUE(m_command->Execute(u"SELECT * FROM hr.missing", 0)) << Messages();
    m_command->CloseCursor();

    ASSERT_TRUE(m_command->Execute(u"UPDATE hr.people SET name = 'x'", 0)) << Messages();
    EXPECT_EQ(3, m_command->GetRowCount());

    m_command->messages.clear();
    // Matches neither the regex nor the exact entry, and the error quotes the statement so that a
    // test's author sees which entry to add.
    EXPECT_FALSE(m_command->Execute(u"DELETE FROM hr.people", 0));
    EXPECT_THAT(Messages(), HasSubstr("ORA-00900: No fixture entry for the statement: DELETE FROM hr.people"));
}

// The server folds bare names to upper case before it looks them up: with
// the schema's tables listed, HR.lower reaches no table, HR."lower" the
// lower-case one, and the data dictionary is every schema's.
TEST_F(OracleFixtureTest, BareNamesFoldToUpperCase) {
    // The regex accepts any statement, so a case below can fail only on the table list.
    WriteFixture("table lower\ntable PEOPLE\nregex .*\ncount 1\n");
    ASSERT_TRUE(Connect()) << Messages();
    // HR.lower becomes LOWER, which is not listed. The quoted "People" keeps its case and so does
    // not match PEOPLE. The last case reads dual, which is not listed either and still resolves.
    const struct {
        const char16_t* statement;
        bool runs;
    } kCases[] = {
        {u"DELETE FROM HR.lower", false},
        {u"DELETE FROM HR.\"lower\"", true},
        {u"DELETE FROM hr.people", true},
        {u"DELETE FROM \"People\"", false},
        {u"UPDATE hr.people SET a = (SELECT 1 FROM dual)", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(U8(c.statement));
        m_command->messages.clear();
        EXPECT_EQ(m_command->Execute(c.statement, 0), c.runs) << Messages();
        if (!c.runs) {
            EXPECT_THAT(Messages(), HasSubstr("ORA-00942: table or view does not exist"));
        }
        m_command->CloseCursor();
    }
}

TEST_F(OracleFixtureTest, AFixtureThatCannotBeUsedFailsTheConnect) {
    const struct {
        const char* name;
        const char* fixture; // null: no file at all
        const char* expected;
    } kCases[] = {
        {"missing_file", nullptr, "Cannot read the fixture "},
        {"unknown_type", "exact SELECT 1 FROM DUAL\nresult\ncolumn a nvarchar\n", ", line 3: unknown column type"},
        {"bad_code", "\nexact SELECT 1 FROM DUAL\nerror ORA-00x42 nothing\n", ", line 3: a diagnostic starts with"},
        {"wrong_login", "login hr 'it''s'\n", "ORA-01017: invalid username/password"},
        {"connect_error", "connect-error ORA-12541 TNS:no listener\n", "ORA-12541: TNS:no listener"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file, so that a case with a null fixture really finds none.
        // On the first pass there is nothing to remove and the result is ignored.
        std::remove(m_folder.Native("oracle.fixture").c_str());
        if (c.fixture != nullptr) {
            WriteFixture(c.fixture);
        }
        m_command->messages.clear();
        EXPECT_FALSE(Connect(u"hr"));
        EXPECT_THAT(Messages(), HasSubstr(c.expected));
        // Only a fixture that cannot be used is reported with its path; the two login failures are
        // ordinary server errors.
        if (std::string(c.name) != "wrong_login" && std::string(c.name) != "connect_error") {
            EXPECT_THAT(Messages(), HasSubstr(m_folder.Native("oracle.fixture")));
        }
    }
    // The counterpart of wrong_login: the same login line lets the connect through once the
    // password matches, with the doubled quote read as one.
    WriteFixture("login hr 'it''s'\n");
    CString password(u"it's");
    m_command->messages.clear();
    EXPECT_TRUE(m_command->Connect(u"orcl", nullptr, u"hr", password, nullptr, nullptr)) << Messages();
}

} // namespace
