// Statements holding '?' operators on the throw-away PostgreSQL server,
// through the PostgreSQL dialect and through the generic ODBC dialect on the
// same driver. The driver reads every '?' outside literals as a parameter
// marker; written as an operator, by a user with no parameters in mind, the
// statement reaches the server on this session: the temporary table, the
// open transaction and the statement's own rows, counts and errors are those
// of the statement. What a DO block cannot run is refused before anything is
// sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialects/odbc/dialect_odbc.h"
#include "dialects/odbc_tests/tests/dialect_session.h"
#include "dialects/postgresql/dialect_postgresql.h"

namespace {

using ::testing::HasSubstr;

constexpr const char16_t* kPgDriver = u"psqlodbcw.so";

struct SMarkDialect {
    const char* name;
    DBMS_TYPE type;
    std::unique_ptr<CSQLScriptor> (*make)();
};

const SMarkDialect kMarkDialects[] = {
    {"postgresql", DBMS_POSTGRESQL, [] { return std::unique_ptr<CSQLScriptor>(new CPostgreSqlScriptor()); }},
    {"generic_odbc", DBMS_ODBC, [] { return std::unique_ptr<CSQLScriptor>(new CODBCScriptor(DBMS_ODBC)); }},
};

// Column 1 of every row of the statement's first result, through the dialect.
bool FirstColumn(SDialectSession& session, const char16_t* sql, std::vector<std::string>& column) {
    SDBDataSet rows;
    column.clear();
    if (!session.Run(sql, rows)) {
        return false;
    }
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        column.push_back(CellText(rows, row, 0));
    }
    return true;
}

TEST(PgQuestionMarksPg, OperatorsRunAsWrittenOnTheSession) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    for (const SMarkDialect& kind : kMarkDialects) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<CSQLScriptor> dialect = kind.make();
        SDialectSession session(pg, kind.type, kPgDriver, *dialect);
        ASSERT_TRUE(session.connected) << session.Messages();
        ASSERT_TRUE((session.RunEach({
            u"CREATE TEMP TABLE tw_docs (id int, doc jsonb)",
            u"INSERT INTO tw_docs VALUES (1, '{\"a\": 1, \"b?\": 2}'), (2, '{\"b\": 3}')",
        })));
        struct SCase {
            const char* name;
            const char16_t* sql;
            std::vector<std::string> first_column;
        };
        const SCase kCases[] = {
            {"key", u"SELECT '{\"a\":1}'::jsonb ? 'a'", {"1"}},
            {"any_key", u"SELECT '{\"a\":1}'::jsonb ?| array['x', 'a']", {"1"}},
            {"all_keys", u"SELECT '{\"a\":1}'::jsonb ?& array['x', 'a']", {"0"}},
            {"temp_table_and_marks_in_literals",
             u"SELECT id, '?' AS \"?\" FROM tw_docs WHERE doc ? 'b?' /* ? */ -- ?\n ORDER BY id;",
             {"1"}},
            {"escape_string_before_the_operator",
             u"SELECT E'it\\'s' AS s, doc ? 'b' FROM tw_docs ORDER BY id",
             {"it's", "it's"}},
            {"in_parentheses_after_comment", u"/* c */ ((SELECT id FROM tw_docs WHERE NOT doc ? 'a'))", {"2"}},
            {"dollar_tag_in_the_text", u"SELECT $tw$?$tw$ AS t, id FROM tw_docs WHERE doc ? 'a'", {"?"}},
            {"body_tag_the_driver_does_not_read", u"SELECT $_$ $1 ? $2 $_$", {" $1 ? $2 "}},
        };
        for (const SCase& c : kCases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> column;
            ASSERT_TRUE(FirstColumn(session, c.sql, column)) << session.Messages();
            EXPECT_EQ(column, c.first_column);
        }

        // Statements that return no rows, inside the session's transaction.
        ASSERT_TRUE(session.Run(u"BEGIN")) << session.Messages();
        SDBDataSet deleted;
        ASSERT_TRUE(dialect->ExecuteStatement(&session.command, deleted, u"DELETE FROM tw_docs WHERE doc ? 'a'") &&
                    session.command.Fetch(deleted, 0, 0))
            << session.Messages();
        EXPECT_EQ(session.command.GetRowCount(), 1);
        session.command.CloseCursor();
        ASSERT_TRUE(session.Run(u"CREATE TEMP VIEW tw_keyed AS SELECT id FROM tw_docs WHERE doc ?| array['a', 'b']"))
            << session.Messages();
        EXPECT_EQ(session.Value(u"SELECT count(*) FROM tw_keyed"), "1");
        ASSERT_TRUE(session.Run(u"ROLLBACK")) << session.Messages();
        EXPECT_EQ(session.Value(u"SELECT count(*) FROM tw_docs"), "2");

        std::vector<std::string> plan;
        ASSERT_TRUE(FirstColumn(session, u"EXPLAIN (COSTS OFF) SELECT id FROM tw_docs WHERE doc ? 'a'", plan))
            << session.Messages();
        ASSERT_FALSE(plan.empty());
        EXPECT_THAT(plan[0], HasSubstr("Seq Scan on tw_docs"));

        // A plain request (a window's own statement) goes the same way.
        ASSERT_TRUE(
            dialect->SendStatement(session.command, u"UPDATE tw_docs SET id = 3 WHERE doc ? 'b'", DBEXEC_KEEP_ON_ERROR))
            << session.Messages();
        session.command.CloseCursor();
        EXPECT_EQ(session.Value(u"SELECT id FROM tw_docs WHERE doc ? 'b'"), "3");

        EXPECT_FALSE(session.Run(u"SELECT nosuch ? 'a' FROM tw_docs"));
        EXPECT_THAT(session.Messages(), HasSubstr("column \"nosuch\" does not exist"));
    }
}

// The way around the driver is a DO block: a statement the server runs only
// outside a function or a transaction block is refused before anything is
// sent, with the reason, where its plain form goes through. A statement the
// user prepared, under the name the program once took for its own among
// them, is neither deallocated nor replaced.
TEST(PgQuestionMarksPg, StatementsThatCannotGoAreRefusedBeforeTheyAreSent) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, kPgDriver, dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    ASSERT_TRUE((
        session.RunEach({u"CREATE TEMP TABLE tw_marks (id int, doc jsonb)", u"PREPARE tarvon_statement AS SELECT 7"})));
    for (const char16_t* refused : {u"CREATE INDEX CONCURRENTLY tw_marks_c ON tw_marks (id) WHERE doc ? 'a'",
                                    u"COPY (SELECT id FROM tw_marks WHERE doc ? 'a') TO STDOUT"}) {
        SCOPED_TRACE(U8(refused));
        SDBDataSet ignored;
        EXPECT_FALSE(dialect.ExecuteStatement(&session.command, ignored, refused));
        EXPECT_THAT(session.Messages(), HasSubstr("cannot run inside a DO block"));
        EXPECT_EQ(session.command.messages.size(), 1u) << session.Messages();
        session.command.CloseCursor();
    }
    EXPECT_EQ(session.Value(u"SELECT count(*) FROM pg_indexes WHERE indexname = 'tw_marks_c'"), "0");

    ASSERT_TRUE(session.Run(u"CREATE INDEX tw_marks_p ON tw_marks (id) WHERE doc ? 'a'")) << session.Messages();
    EXPECT_EQ(session.Value(u"SELECT count(*) FROM pg_indexes WHERE indexname = 'tw_marks_p'"), "1");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(session.Value(u"SELECT count(*) FROM tw_marks WHERE doc ? 'a'"), "0");
    }
    EXPECT_EQ(session.Value(u"EXECUTE tarvon_statement"), "7");
}

} // namespace
