// What each family sends for a statement the query window hands it, read
// without the window: the dialect's ExecuteStatement over a scripted command.
// A statement goes as written and alone, whatever quotes, '?' or comments it
// holds; the parse-only mode wraps it only in a family that checks without
// running, and no other family is ever asked to. On PostgreSQL a '?' the
// driver would read as a parameter marker goes inside a dollar-quoted DO
// block, or is refused with nothing sent; every way a statement leaves the
// dialect sends the same texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/create_scriptor.h"
#include "dialects/dialect_traits.h"
#include "dialects/odbc/dialect_odbc.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/postgresql/postgresql_question_marks.h"
#include "dialects/sql_scriptor.h"
#include "dialects/tests/catalog_test_support.h"

namespace outgoing_statement_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char16_t* kStatement = u"UPDATE t SET v = 'a?b' /* ? */ WHERE id = 1";

TEST(OutgoingStatement, EachFamilySendsTheStatementAsWrittenAndAlone) {
    int families = 0;
    for (DBMS_TYPE type = DBMS_SYBASE_ASE; type <= DBMS_VERTICA; ++type) {
        std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(type);
        if (dialect == nullptr) {
            continue;
        }
        SCOPED_TRACE(type);
        CFakeDbCommand command(type);
        SDBDataSet data_set;
        if (!dialect->ExecuteStatement(&command, data_set, kStatement)) {
            // A family without a server back end sends nothing at all.
            EXPECT_TRUE(command.GetExecuted().empty());
            continue;
        }
        ++families;
        EXPECT_THAT(catalog_test::ExecutedTexts(command), ElementsAre(U8(kStatement)));
    }
    EXPECT_GE(families, 10);
}

// Only the families with the parse-only mode have Parse enabled, and there
// the statement goes only between the session's no-execute settings.
TEST(OutgoingStatement, ParseOnlyIsTheNoExecuteSettingsAroundTheStatement) {
    int parsing = 0;
    for (DBMS_TYPE type = DBMS_SYBASE_ASE; type <= DBMS_VERTICA; ++type) {
        std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(type);
        if (dialect == nullptr || !dialect->HasCapability(CAP_PARSE_ONLY)) {
            continue;
        }
        SCOPED_TRACE(type);
        ++parsing;
        CFakeDbCommand command(type);
        SDBDataSet data_set;
        dialect->VersionLevel = 2;
        dialect->ExecFlags = EXEC_PARSE_ONLY;
        dialect->SetPlanMode(&command, /*off=*/false);
        dialect->ExecuteStatement(&command, data_set, kStatement);
        dialect->SetPlanMode(&command, /*off=*/true);
        const std::vector<std::string> sent = catalog_test::ExecutedTexts(command);
        ASSERT_EQ(sent.size(), 3u) << ::testing::PrintToString(sent);
        EXPECT_EQ(sent[0], "SET NOEXEC ON\n");
        EXPECT_EQ(sent[1], U8(kStatement));
        EXPECT_EQ(sent[2], "SET NOEXEC OFF\n");
    }
    EXPECT_EQ(parsing, 2) << "SQL Server and Sybase ASE";
}

// What reaches the server for a PostgreSQL statement, by the text the
// driver would scan: the texts sent, in order.
struct SPgCase {
    const char* name;
    const char16_t* statement;
    std::vector<std::string> sent;
};

const std::string kPrepareHead = "DO $tw$BEGIN\n"
                                 "IF EXISTS (SELECT 1 FROM pg_catalog.pg_prepared_statements WHERE name = "
                                 "'tarvon: marker-free statement') THEN\n"
                                 "EXECUTE 'DEALLOCATE \"tarvon: marker-free statement\"';\n"
                                 "END IF;\n"
                                 "EXECUTE $twsql$PREPARE \"tarvon: marker-free statement\" AS ";
const std::string kBlockTail = "\n$twsql$;\nEND$tw$";
const std::string kExecute = "EXECUTE \"tarvon: marker-free statement\"";

const SPgCase kPgCases[] = {
    {"no_marker_the_driver_reads",
     u"SELECT '?' AS \"?\", E'\\'?', $t$?$t$ /* ? /* ? */ */ -- ?\n",
     {"SELECT '?' AS \"?\", E'\\'?', $t$?$t$ /* ? /* ? */ */ -- ?\n"}},
    {"rows_are_prepared",
     u"/* c */ SELECT doc ? 'a' FROM t;",
     {kPrepareHead + "SELECT doc ? 'a' FROM t" + kBlockTail, kExecute}},
    {"in_parentheses",
     u"((SELECT doc?|array['a'] FROM t))",
     {kPrepareHead + "((SELECT doc?|array['a'] FROM t))" + kBlockTail, kExecute}},
    {"explained",
     u"EXPLAIN (COSTS OFF) SELECT 1 WHERE '{}'::jsonb ?& array['a']",
     {kPrepareHead + "SELECT 1 WHERE '{}'::jsonb ?& array['a']" + kBlockTail,
      "EXPLAIN (COSTS OFF) EXECUTE \"tarvon: marker-free statement\""}},
    {"no_rows_go_in_the_block",
     u"CREATE VIEW v AS SELECT id FROM t WHERE doc ? 'a'",
     {"DO $tw$BEGIN\nEXECUTE $twsql$CREATE VIEW v AS SELECT id FROM t WHERE doc ? 'a'" + kBlockTail}},
    {"tag_the_driver_does_not_read",
     u"DO $_$ BEGIN PERFORM '{}'::jsonb ? 'a'; END $_$",
     {"DO $tw$BEGIN\nEXECUTE $twsql$DO $_$ BEGIN PERFORM '{}'::jsonb ? 'a'; END $_$" + kBlockTail}},
    {"tags_of_the_block_in_the_text",
     u"CREATE VIEW v AS SELECT $tw$x$tw$ AS a, $twsql$y$twsql$ AS b WHERE d ? 'a'",
     {"DO $tw1$BEGIN\nEXECUTE $twsql1$CREATE VIEW v AS SELECT $tw$x$tw$ AS a, $twsql$y$twsql$ AS b WHERE d ? 'a'\n"
      "$twsql1$;\nEND$tw1$"}},
};

void ExpectPgCasesSent(CFakeDbCommand& command, const std::function<bool(const char16_t*)>& send) {
    for (const SPgCase& c : kPgCases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = command.GetExecuted().size();
        EXPECT_TRUE(send(c.statement)) << U8(command.GetMessagesText());
        std::vector<std::string> sent = catalog_test::ExecutedTexts(command);
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(sent, c.sent);
        // The result shows the statement as written.
        EXPECT_EQ(U8(command.sqlText), U8(c.statement));
    }
    // A statement a DO block cannot run is refused with the reason and
    // nothing sent.
    for (const char16_t* refused : {u"CREATE UNIQUE INDEX CONCURRENTLY i ON t (id) WHERE doc ? 'a'",
                                    u"copy (SELECT id FROM t WHERE doc ? 'a') TO STDOUT", u"VACUUM t -- ?\n ?"}) {
        SCOPED_TRACE(U8(refused));
        const std::size_t before = command.GetExecuted().size();
        EXPECT_FALSE(send(refused));
        EXPECT_EQ(command.GetExecuted().size(), before);
        ASSERT_EQ(command.messages.size(), 1u) << U8(command.GetMessagesText());
        EXPECT_THAT(U8(command.messages[0].text), HasSubstr("cannot run inside a DO block"));
        EXPECT_EQ(command.messages[0].error, 1);
    }
    EXPECT_THAT(U8(command.messages[0].text), HasSubstr("VACUUM cannot"));
}

TEST(OutgoingStatement, PostgreSqlKeepsQuestionMarkOperatorsFromTheDriverOnEveryWayOut) {
    {
        SCOPED_TRACE("a script's statement");
        CPostgreSqlScriptor dialect;
        CFakeDbCommand command(DBMS_POSTGRESQL);
        ExpectPgCasesSent(command, [&](const char16_t* sql) {
            SDBDataSet data_set;
            return dialect.ExecuteStatement(&command, data_set, sql);
        });
    }
    {
        SCOPED_TRACE("a plain request (a window's own statement, the start-up script)");
        CPostgreSqlScriptor dialect;
        CFakeDbCommand command(DBMS_POSTGRESQL);
        ExpectPgCasesSent(
            command, [&](const char16_t* sql) { return dialect.SendStatement(command, sql, DBEXEC_KEEP_ON_ERROR); });
    }
    {
        SCOPED_TRACE("the generic ODBC dialect on a PostgreSQL server");
        CODBCScriptor dialect(DBMS_ODBC);
        CFakeDbCommand command(DBMS_ODBC);
        command.SetControlResult(DBCTL_SERVER_VERSION, CString(u"PostgreSQL V16.4"));
        std::int32_t session_id = 0;
        dialect.DetectServerVersion(&command, u"", u"", session_id);
        ExpectPgCasesSent(command, [&](const char16_t* sql) {
            SDBDataSet data_set;
            return dialect.ExecuteStatement(&command, data_set, sql);
        });
    }
}

// In plan mode the EXPLAIN the dialect writes around the statement is what
// goes through the same owner; elsewhere a '?' goes as written.
TEST(OutgoingStatement, PostgreSqlPlanAndOtherServersSendTheirOwnText) {
    CPostgreSqlScriptor dialect;
    CFakeDbCommand command(DBMS_POSTGRESQL);
    dialect.ExecFlags = EXEC_TEXT_PLAN;
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT doc ? 'a' FROM t"));
    EXPECT_THAT(catalog_test::ExecutedTexts(command),
                ElementsAre(kPrepareHead + "SELECT doc ? 'a' FROM t" + kBlockTail,
                            "EXPLAIN VERBOSE EXECUTE \"tarvon: marker-free statement\""));

    CODBCScriptor sqlite(DBMS_ODBC);
    CFakeDbCommand sqlite_command(DBMS_ODBC);
    sqlite_command.SetControlResult(DBCTL_SERVER_VERSION, CString(u"SQLite V3.45"));
    std::int32_t session_id = 0;
    sqlite.DetectServerVersion(&sqlite_command, u"", u"", session_id);
    const std::size_t before = sqlite_command.GetExecuted().size();
    EXPECT_TRUE(sqlite.SendStatement(sqlite_command, u"SELECT ? FROM t", DBEXEC_KEEP_ON_ERROR));
    std::vector<std::string> sent = catalog_test::ExecutedTexts(sqlite_command);
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_THAT(sent, ElementsAre("SELECT ? FROM t"));
}

} // namespace outgoing_statement_test
