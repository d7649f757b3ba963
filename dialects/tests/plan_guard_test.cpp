// Which statements an actual plan may run, and what the SQL Server plan
// modes send when the server refuses the plan option.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/plan_guard.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/sqlserver/dialect_sqlserver.h"
#include "dialects/tests/catalog_test_support.h"

namespace plan_guard_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PlanGuard, OnlyReadingStatementsCountAsReading) {
    struct SCase {
        const char* name;
        const char16_t* statement;
        bool reads;
    };
    const SCase kCases[] = {
        {"select", u"SELECT * FROM orders", true},
        {"lower_case_after_comments", u"-- why\n/* not */ select 1", true},
        {"with", u"WITH t AS (SELECT 1 x) SELECT x FROM t", true},
        {"words_in_literals_and_names", u"SELECT 'DELETE', \"update\", [insert] FROM \"drop\"", true},
        {"values", u"VALUES (1)", true},
        {"delete", u"DELETE FROM orders WHERE id = 1", false},
        {"update_after_comment", u"/* SELECT */ UPDATE orders SET n = 1", false},
        {"select_into_makes_a_table", u"SELECT * INTO copy FROM orders", false},
        {"with_a_writing_part", u"WITH d AS (DELETE FROM orders RETURNING *) SELECT * FROM d", false},
        {"select_for_update_locks", u"SELECT * FROM orders FOR UPDATE", false},
        {"procedure_call", u"EXEC add_order 1", false},
        {"unknown_first_word", u"VACUUM orders", false},
        {"empty", u"  -- nothing\n", false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadsDataOnly(c.statement), c.reads);
    }
}

// The actual plan is had by running the statement: one that changes data
// is not sent by either family that has the mode.
TEST(PlanGuard, ActualPlanOfADeleteSendsNothing) {
    CSQLServerScriptor sql_server;
    CPostgreSqlScriptor pg;
    for (CSQLScriptor* dialect : {static_cast<CSQLScriptor*>(&sql_server), static_cast<CSQLScriptor*>(&pg)}) {
        CFakeDbCommand command;
        dialect->ExecFlags = EXEC_ACTUAL_PLAN;
        SDBDataSet data_set;
        EXPECT_FALSE(dialect->ExecuteStatement(&command, data_set, u"DELETE FROM orders WHERE id = 1"));
        EXPECT_THAT(catalog_test::ExecutedTexts(command), IsEmpty());
        ASSERT_EQ(command.messages.size(), 1u);
        EXPECT_EQ(command.messages[0].error, 1);
        EXPECT_TRUE(dialect->ExecuteStatement(&command, data_set, u"SELECT 1"));
    }
}

// A server that refuses SHOWPLAN (a login without the permission) would run
// the statement instead of planning it: nothing is sent until the mode goes
// off again.
TEST(PlanGuard, RefusedShowplanSendsNoStatement) {
    CSQLServerScriptor dialect;
    dialect.VersionLevel = 2;
    dialect.ExecFlags = EXEC_GRAPHICAL_PLAN;
    CFakeDbCommand command(DBMS_SQL_SERVER);
    command.AddResponse(SFakeResponse{.text = u"SET SHOWPLAN_XML ON\n", .succeed = false});
    dialect.SetPlanMode(&command, /*off=*/false);
    SDBDataSet data_set;
    EXPECT_FALSE(dialect.ExecuteStatement(&command, data_set, u"DELETE FROM orders WHERE id = 1"));
    dialect.SetPlanMode(&command, /*off=*/true);
    dialect.ExecFlags = 0;
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1"));
    EXPECT_THAT(catalog_test::ExecutedTexts(command),
                ElementsAre("SET SHOWPLAN_XML ON\n", "SET SHOWPLAN_XML OFF\n", "SELECT 1"));
}

} // namespace plan_guard_test
