// COracleCommand's diagnostics: error records into messages with their line
// numbers, compile errors listed from ALL_ERRORS, the parse error location,
// and a cancel that ends a statement blocked in the client.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "dbaccess/data_set.h"
#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "foundation/lang_text.h"

namespace {

// Drives COracleCommand against a scripted fake client and compares the messages it leaves, each
// printed as its text, its line and a closing number joined by bars. A test scripts m_fake with
// statements, rows or failures before the call that meets them, then reads back the binds,
// prepared text and call counts the fake recorded. Without DBEXEC_QUIET a run starts from an empty
// message list; with it, earlier messages stay. The block below is what the command sends after a
// failed parse: it parses the statement bound as :lsql again and returns the error position
// through :loffset.
const char* const kParseBlock = "DECLARE l_cur INTEGER DEFAULT dbms_sql.open_cursor;\n"
                                "BEGIN\n"
                                "dbms_sql.parse (l_cur, :lsql, dbms_sql.native);\n"
                                "EXCEPTION WHEN OTHERS THEN\n"
                                ":loffset := dbms_sql.last_error_position;\n"
                                "dbms_sql.close_cursor (l_cur);\n"
                                "END;";

class OracleErrorsTest : public COracleCommandTestBase {};

// A record is split at its line feeds, and a "line N" found in one line also counts for the lines
// after it that name none. In the first case 12 comes from the ORA-06550 line and is carried to
// the PLS-00201 line. A record that names no line at all gives 1, and a closing line feed adds no
// empty message.
TEST_F(OracleErrorsTest, EveryLineOfAnErrorRecordIsAMessageWithTheLineItNames) {
    struct SCase {
        const char* record;
        int status;
        const char* expected;
    };
    const SCase cases[] = {
        {"ORA-06550: line 12, column 5:\nPLS-00201: identifier 'X' must be declared", -1,
         "ORA-06550: line 12, column 5:|12|1\nPLS-00201: identifier 'X' must be declared|12|1\n"},
        {"ORA-06550: line 10, column 1:\nPL/SQL: Statement ignored\n", -1,
         "ORA-06550: line 10, column 1:|10|1\nPL/SQL: Statement ignored|10|1\n"},
        // A record without a final line feed keeps its message.
        {"ORA-00942: table or view does not exist", -1, "ORA-00942: table or view does not exist|1|1\n"},
        // "Line " is not "line ".
        {"ORA-20001: Line 7 is wrong", -1, "ORA-20001: Line 7 is wrong|1|1\n"},
        // A warning fails the statement all the same.
        {"ORA-24347: Warning of a NULL column in an aggregate function", 1,
         "ORA-24347: Warning of a NULL column in an aggregate function|1|1\n"},
    };
    ASSERT_TRUE(Connect());
    for (const SCase& c : cases) {
        // The code passed is 6550 for every case, so the differing line numbers expected can come
        // from the record's text alone.
        m_fake.FailCall("OCIStmtExecute", c.status, 6550, c.record);
        EXPECT_FALSE(m_command->Execute(u"UPDATE t SET a = 1", DBEXEC_QUIET));
        EXPECT_EQ(c.expected, Messages());
        // A quiet Execute appends to the messages already there, so without this the next case
        // would also see the lines of this one.
        m_command->messages.clear();
    }
}

// The failing statement leads to a second one: the command reads the object's name and owner from
// the CREATE or ALTER text, binds them into a query on ALL_ERRORS and turns each row into a
// message with the row's LINE. Quoting decides the parsing: the dot inside "Sch.1" does not split
// the name, blanks around the separating dot are allowed, and the doubled quote in "a""b" stands
// for one. The anonymous block names no object, so its query has no filter and no binds.
TEST_F(OracleErrorsTest, CompileErrorsAreListedFromAllErrorsWithTheNameBound) {
    struct SCase {
        const char16_t* statement;
        const char* query;
        const char* name;  // bound as :objname; null when not bound
        const char* owner; // bound as :objowner
    };
    // Used when the statement names a schema, as app.shape does; a bare name is looked up in the
    // session's current schema instead, with no :objowner bound.
    constexpr const char* kInOwner = "SELECT LINE, TEXT FROM ALL_ERRORS WHERE NAME = :objname AND OWNER = :objowner";
    constexpr const char* kInCurrentSchema = "SELECT LINE, TEXT FROM ALL_ERRORS WHERE NAME = :objname AND OWNER = "
                                             "(SELECT (SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA')) FROM DUAL)";
    // A quoted part is looked up exactly as written, an unquoted one in
    // capitals, as the dictionary holds them.
    const SCase cases[] = {
        {u"CREATE OR REPLACE PACKAGE BODY \"scott\".\"o'pkg\" IS\nEND;", kInOwner, "o'pkg", "scott"},
        {u"create procedure p(a number) is begin null end;", kInCurrentSchema, "P", nullptr},
        {u"ALTER TRIGGER \"Tr\u00fcgger\" COMPILE", kInCurrentSchema, "Tr\xc3\xbcgger", nullptr},
        {u"CREATE OR REPLACE TYPE BODY app.shape AS MEMBER FUNCTION area RETURN NUMBER IS BEGIN RETURN 0; END; END;",
         kInOwner, "SHAPE", "APP"},
        {u"-- rebuilt\nCREATE OR REPLACE EDITIONABLE FUNCTION \"F(x)\"(a NUMBER) RETURN NUMBER IS BEGIN RETURN a; "
         u"END;",
         kInCurrentSchema, "F(x)", nullptr},
        {u"create or replace noneditionable package body \"Sch.1\" . pk# is end;", kInOwner, "PK#", "Sch.1"},
        {u"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"Hello\" AS public class Hello {}", kInCurrentSchema,
         "Hello", nullptr},
        {u"CREATE OR REPLACE FORCE VIEW v$1 AS SELECT x FROM t", kInCurrentSchema, "V$1", nullptr},
        {u"CREATE TYPE \"a\"\"b\" AS OBJECT (n NUMBER)", kInCurrentSchema, "a\"b", nullptr},
        {u"BEGIN NULL; END;", "SELECT LINE, TEXT FROM ALL_ERRORS", nullptr, nullptr},
    };
    ASSERT_TRUE(Connect());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.query);
        // Each case scripts its own statements and reads its own binds; the last one expects
        // :objname to be empty although the case before bound a name.
        m_fake.Reset();
        // Status 1 is success with information, yet Execute has to return false for it, because
        // the object was created with errors.
        m_fake.AddError(m_fake.AddStatement(Utf16ToUtf8(std::u16string_view(c.statement)), kOciCreate), 1, 24344,
                        "ORA-24344: success with compilation error");
        const int query = m_fake.AddStatement(c.query, kOciSelect);
        m_fake.AddColumn(query, "LINE", 2, 22);
        m_fake.AddColumn(query, "TEXT", 1, 4000);
        m_fake.AddRow(query, {"3", "PLS-00103: Encountered the symbol \"END\""});
        m_fake.AddRow(query, {"15", "PLS-00201: identifier 'Y' must be declared"});

        EXPECT_FALSE(m_command->Execute(c.statement, 0));
        EXPECT_EQ("ORA-24344: success with compilation error|1|1\n"
                  "PLS-00103: Encountered the symbol \"END\"|3|1\n"
                  "PLS-00201: identifier 'Y' must be declared|15|1\n",
                  Messages());
        // The fake reports the text prepared last, so a parse block sent after the ALL_ERRORS
        // query would show up here.
        EXPECT_EQ(c.query, m_fake.Text("prepare")) << "no parse error location after compile errors";
        EXPECT_EQ(c.name != nullptr ? c.name : "", m_fake.Text("bind:objname"));
        EXPECT_EQ(c.owner != nullptr ? c.owner : "", m_fake.Text("bind:objowner"));
        // The inner query's two columns must not remain as if they were the result of the caller's
        // statement.
        EXPECT_EQ(0, m_command->GetColumnCount());
    }
}

// The offset returned by the parse block is turned into a line by counting the line feeds before
// that position in the statement.
TEST_F(OracleErrorsTest, AParseErrorNamesTheLineOfItsOffset) {
    // Line feeds at 6, 8 and 13.
    const char16_t* statement = u"SELECT\n1\nFROM\nx y z";
    struct SCase {
        const char* offset;
        int line; // 0: no location line
    };
    const SCase cases[] = {
        {"0", 1}, {"6", 1}, {"7", 1}, {"8", 2}, {"9", 2}, {"10", 3}, {"15", 4}, {"-1", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.offset);
        m_fake.Reset();
        m_fake.AddError(m_fake.AddStatement("SELECT\n1\nFROM\nx y z", kOciSelect), -1, 923,
                        "ORA-00923: FROM keyword not found where expected");
        m_fake.SetOutput(m_fake.AddStatement(kParseBlock, 9), ":loffset", c.offset);
        ASSERT_TRUE(Connect());
        EXPECT_FALSE(m_command->Execute(statement, 0));
        std::string expected = "ORA-00923: FROM keyword not found where expected|1|1\n";
        if (c.line > 0) {
            // The location message ends in 0, where the error lines end in 1.
            expected += "SQL parse error location|" + std::to_string(c.line) + "|0\n";
        }
        EXPECT_EQ(expected, Messages());
        // The statement is bound whole, line feeds included, so the offset that comes back refers
        // to the same text whose lines are counted.
        EXPECT_EQ("SELECT\n1\nFROM\nx y z", m_fake.Text("bind:lsql"));
        EXPECT_EQ(1, m_fake.Argument("OCIStmtExecute", 0)) << "the block runs once";
        m_command->Disconnect(true);
    }
}

// The new error is appended after the earlier message, and the stored sqlText is left alone. The
// last text prepared is still the statement itself, which shows that no parse block followed it.
TEST_F(OracleErrorsTest, AQuietStatementLooksForNoParseErrorAndKeepsTheMessages) {
    m_fake.AddError(m_fake.AddStatement("SELEC 1", kOciSelect), -1, 900, "ORA-00900: invalid SQL statement");
    ASSERT_TRUE(Connect());
    m_command->sqlText = u"kept";
    m_command->AddMessage(u"earlier", u"", 0, 0);
    EXPECT_FALSE(m_command->Execute(u"SELEC 1", DBEXEC_QUIET));
    EXPECT_EQ("earlier|0|0\nORA-00900: invalid SQL statement|1|1\n", Messages());
    EXPECT_EQ(CString(u"kept"), m_command->sqlText);
    EXPECT_EQ("SELEC 1", m_fake.Text("prepare"));
}

TEST_F(OracleErrorsTest, CancelBreaksAStatementBlockedInTheClientAndControlReturns) {
    m_fake.BlockUntilBreak(m_fake.AddStatement("BEGIN DBMS_LOCK.SLEEP(3600); END;", kOciBegin));
    m_fake.SetAffectedRows(m_fake.AddStatement("UPDATE t SET a = 1", kOciUpdate), 1);
    ASSERT_TRUE(Connect());
    bool executed = true;
    std::thread worker([&] { executed = m_command->Execute(u"BEGIN DBMS_LOCK.SLEEP(3600); END;", 0); });
    // Cancelling before the worker is inside the client could refuse the statement at the start,
    // and no break would be sent.
    ASSERT_TRUE(m_fake.WaitUntilBlocked(30000));
    EXPECT_TRUE(m_command->Cancel());
    // The worker writes the executed flag, so it is read after the join.
    worker.join();
    EXPECT_FALSE(executed);
    EXPECT_TRUE(m_command->IsCancelled());
    EXPECT_EQ(1, m_fake.Calls("OCIBreak"));
    EXPECT_EQ(1, m_fake.Calls("OCIReset"));
    EXPECT_EQ("ORA-01013: user requested cancel of current operation|1|1\n", Messages())
        << "no parse error location for a cancelled statement";
    // A second cancel while the mark is set asks the server nothing.
    EXPECT_TRUE(m_command->Cancel());
    EXPECT_EQ(1, m_fake.Calls("OCIBreak"));

    // A cancel that stays set refuses the next statement before it starts.
    EXPECT_FALSE(m_command->Execute(u"UPDATE t SET a = 1", 0));
    EXPECT_EQ(std::string(Utf16ToUtf8(std::u16string_view(LangText(u"QueryCancelled")))) + "|0|1\n", Messages());
    EXPECT_EQ(1, m_fake.Calls("OCIStmtExecute"));

    m_command->ClearCancel();
    EXPECT_TRUE(m_command->Execute(u"UPDATE t SET a = 1", 0)) << Messages();
    EXPECT_EQ(1, m_command->GetRowCount());
}

// Here no call is blocked when the cancel arrives. Both ways of fetching return false instead of
// throwing, the unread second row is not delivered, and the two refusals leave a single message.
TEST_F(OracleErrorsTest, CancelBetweenRowsEndsTheFetchWithItsMessage) {
    const int query = m_fake.AddStatement("SELECT n FROM t", kOciSelect);
    m_fake.AddColumn(query, "N", 2, 22);
    m_fake.AddRow(query, {"1"});
    m_fake.AddRow(query, {"2"});
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT n FROM t", 0));
    ASSERT_TRUE(m_command->FetchRow(true));
    m_command->Cancel();
    EXPECT_FALSE(m_command->FetchRow(true));
    SDBDataSet data_set;
    EXPECT_FALSE(m_command->Fetch(data_set, 0, 0));
    EXPECT_EQ(0, data_set.GetRowCount());
    EXPECT_EQ(std::string(Utf16ToUtf8(std::u16string_view(LangText(u"QueryCancelled")))) + "|0|1\n", Messages());
}

TEST_F(OracleErrorsTest, AFetchErrorThrowsAfterItsMessagesAndALostSessionIsMarked) {
    const int query = m_fake.AddStatement("SELECT n FROM t", kOciSelect);
    m_fake.AddColumn(query, "N", 2, 22);
    m_fake.AddRow(query, {"1"});
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT n FROM t", 0));
    // Set after Execute has succeeded, so the failure meets the fetch of a result that is already
    // open.
    m_fake.FailCall("OCIStmtFetch", -1, 3113, "ORA-03113: end-of-file on communication channel");
    SDBDataSet data_set;
    EXPECT_FALSE(m_command->connectionLost);
    EXPECT_THROW(m_command->Fetch(data_set, 0, 0), DBException);
    EXPECT_EQ("ORA-03113: end-of-file on communication channel|1|1\n", Messages());
    EXPECT_TRUE(m_command->connectionLost) << "the session is gone";
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(m_command->connectionLost) << "until the next connect";
}

} // namespace

namespace {

// The stored sqlText names a different object on purpose: a lookup based on it would bind OTHER
// instead of V and miss the scripted query's name.
TEST_F(OracleErrorsTest, AQuietStatementListsTheCompileErrorsOfItsOwnText) {
    m_fake.AddError(m_fake.AddStatement("CREATE VIEW v AS SELECT x FROM t", kOciCreate), 1, 24344,
                    "ORA-24344: success with compilation error");
    const int query = m_fake.AddStatement("SELECT LINE, TEXT FROM ALL_ERRORS WHERE NAME = :objname AND OWNER = (SELECT "
                                          "(SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA')) FROM DUAL)",
                                          kOciSelect);
    m_fake.AddColumn(query, "LINE", 2, 22);
    m_fake.AddColumn(query, "TEXT", 1, 4000);
    m_fake.AddRow(query, {"1", "ORA-00904: \"X\": invalid identifier"});
    ASSERT_TRUE(Connect());
    m_command->sqlText = u"CREATE PROCEDURE other";
    EXPECT_FALSE(m_command->Execute(u"CREATE VIEW v AS SELECT x FROM t", DBEXEC_QUIET));
    EXPECT_EQ("V", m_fake.Text("bind:objname")) << "the statement run, not the stored text";
    EXPECT_EQ("ORA-24344: success with compilation error|1|1\nORA-00904: \"X\": invalid identifier|1|1\n", Messages());
    EXPECT_EQ(CString(u"CREATE PROCEDURE other"), m_command->sqlText);
}

} // namespace
