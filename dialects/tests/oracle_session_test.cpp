// The Oracle dialect's session steps: the connect's version step lets the
// session open, the connection options reach the back end, and a statement
// runs as written unless a plan or parse-only run asks for it, which would
// otherwise run the statement for real.

#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/db_object.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/oracle/dialect_oracle.h"
#include "tests/support/utf_text.h"

namespace {

TEST(OracleSession, TheVersionStepOpensTheSessionAndTheOptionsReachTheBackEnd) {
    CFakeDbCommand command(DBMS_ORACLE);
    command.SetControlResult(DBCTL_SERVER_VERSION, CString(u"Oracle Database 19c"));
    COracleScriptor dialect;
    std::int32_t session_id = 0;
    EXPECT_TRUE(dialect.DetectServerVersion(&command, u"", u"scott", session_id));
    EXPECT_TRUE(dialect.DetectServerVersion(nullptr, u"", u"scott", session_id)) << "offline";

    dialect.InitSession(&command, 0x1000 | 0x2000, u"PLAN_TABLE");
    bool sent = false;
    for (const SFakeControlCall& call : command.GetControlCalls()) {
        if (call.code == DBCTL_TRANSACTION_MODE) {
            EXPECT_EQ(call.option, 0x1000 | 0x2000);
            sent = true;
        }
    }
    EXPECT_TRUE(sent) << "the server-output and auto-commit bits never reached the back end";
    EXPECT_EQ(dialect.ExecFlags, static_cast<DWORD>(0x1000 | 0x2000));
    dialect.InitSession(nullptr, 0, u"");
    EXPECT_EQ(dialect.ExecFlags, 0u) << "offline, the options are only kept";
}

TEST(OracleSession, AStatementRunsAsWrittenButAPlanRunNeverRunsIt) {
    CFakeDbCommand command(DBMS_ORACLE);
    command.AddResponse({.text = u"DELETE FROM t WHERE name = 'O''Brien'"});
    COracleScriptor dialect;
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.ExecuteStatement(&command, data_set, u"DELETE FROM t WHERE name = 'O''Brien'"));
    ASSERT_EQ(command.GetExecuted().size(), 1u);

    for (DWORD mode : {EXEC_TEXT_PLAN, EXEC_ACTUAL_PLAN, EXEC_GRAPHICAL_PLAN, EXEC_PARSE_ONLY}) {
        SCOPED_TRACE(mode);
        command.messages.clear();
        dialect.ExecFlags = mode;
        EXPECT_FALSE(dialect.ExecuteStatement(&command, data_set, u"DELETE FROM t WHERE name = 'O''Brien'"));
        EXPECT_EQ(command.GetExecuted().size(), 1u) << "the statement ran";
        ASSERT_EQ(command.messages.size(), 1u);
        EXPECT_EQ(command.messages[0].error, 1);
        EXPECT_NE(U8(command.messages[0].text).find("not supported"), std::string::npos);
    }
    EXPECT_FALSE(dialect.ExecuteStatement(nullptr, data_set, u"SELECT 1 FROM dual"));
}

TEST(OracleSession, TheDatabaseListIsEmptyAndOtherCatalogOperationsAreRefused) {
    CFakeDbCommand command(DBMS_ORACLE);
    COracleScriptor dialect;
    SDBDataSet data_set;
    data_set.AddColumn(DSV_TEXT, u"stale");
    data_set.AddRow();
    EXPECT_TRUE(dialect.RunCatalogOperation(&command, SDbObject(), data_set, OP_DATABASES, 0));
    EXPECT_EQ(data_set.GetRowCount(), 0);
    EXPECT_EQ(data_set.GetColumnCount(), 0);
    EXPECT_FALSE(dialect.RunCatalogOperation(&command, SDbObject(), data_set, OP_TABLES, 0));
    EXPECT_TRUE(command.GetExecuted().empty());
}

} // namespace
