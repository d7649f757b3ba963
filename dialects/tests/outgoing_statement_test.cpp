// What each family sends for a statement the query window hands it, read
// without the window: the dialect's ExecuteStatement over a scripted command.
// A statement goes as written and alone, whatever quotes, '?' or comments it
// holds; the parse-only mode wraps it only in a family that checks without
// running, and no other family is ever asked to.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/create_scriptor.h"
#include "dialects/dialect_traits.h"
#include "dialects/sql_scriptor.h"
#include "dialects/tests/catalog_test_support.h"

namespace outgoing_statement_test {

using ::testing::ElementsAre;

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

} // namespace outgoing_statement_test
