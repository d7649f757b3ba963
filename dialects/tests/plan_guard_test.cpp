// An actual plan runs only a statement that reads (the statements that
// do are statement_effects_test.cpp's), and what the SQL Server plan modes
// send when the server refuses the plan option.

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
