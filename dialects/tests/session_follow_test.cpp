// What PostgreSQL and MySQL send around a statement, read without the window:
// the session's settings are read at connect and read back, once the
// statement's results are in, after a statement that may have changed them
// (whichever way it left the dialect), never after one that cannot; what the
// server then says decides the splitter's string rules and the encoding put
// back. The actual plan asks the user before it runs a SELECT that calls a
// function the catalog marks as volatile.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/sql_lexer.h"
#include "dialects/tests/catalog_test_support.h"
#include "platform/core/user_prompt.h"

namespace session_follow_test {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr const char16_t* kPgRead = u"SELECT pg_catalog.current_setting('client_encoding')";
constexpr const char16_t* kMyRead = u"SELECT @@SESSION.character_set_client";
constexpr const char* kPgReadText = "SELECT pg_catalog.current_setting('client_encoding'), "
                                    "pg_catalog.current_setting('DateStyle'), "
                                    "pg_catalog.current_setting('standard_conforming_strings'), "
                                    "pg_catalog.current_schema()";

// One answer of the PostgreSQL read, used once.
SFakeResponse PgSession(const char16_t* encoding, const char16_t* standard_strings) {
    SFakeResponse response =
        FakeRows(kPgRead, {{u"e"}, {u"d"}, {u"s"}, {u"c"}},
                 {{CString(encoding), CString(u"ISO, MDY"), CString(standard_strings), CString(u"public")}});
    response.match = EFakeMatch::Prefix;
    response.once = true;
    return response;
}

SFakeResponse MySession(const char16_t* sql_mode) {
    SFakeResponse response = FakeRows(kMyRead, {{u"c"}, {u"n"}, {u"r"}, {u"k"}, {u"m"}},
                                      {{CString(u"utf8mb4"), CString(u"utf8mb4"), CString(u"utf8mb4"),
                                        CString(u"utf8mb4_general_ci"), CString(sql_mode)}});
    response.match = EFakeMatch::Prefix;
    response.once = true;
    return response;
}

// The texts sent from `first` on.
std::vector<std::string> SentSince(const CFakeDbCommand& command, std::size_t first) {
    const std::vector<std::string> all = catalog_test::ExecutedTexts(command);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end());
}

// A session whose database has standard_conforming_strings off: the split
// takes it from the first statement on. A statement that may change the
// session (set_config, a DO block, the end of a transaction) is followed by
// the read, on the script's way and on the plain one alike; an INSERT of
// literals is not; the encoding a set_config moved is put back.
TEST(SessionFollow, PostgreSqlReadsTheSessionBackAfterWhatMayChangeIt) {
    CPostgreSqlScriptor dialect;
    CFakeDbCommand command(DBMS_POSTGRESQL);
    command.AddResponse(PgSession(u"UTF8", u"off"));
    std::int32_t session_id = 0;
    ASSERT_TRUE(dialect.DetectServerVersion(&command, u"", u"tester", session_id));
    EXPECT_FALSE(dialect.StandardConformingStrings);
    EXPECT_NE(dialect.GetLexRules() & SQL_LEX_QUOTE_ESCAPES, 0u);

    const struct {
        const char* name;
        const char16_t* statement;
        bool plain_route;              // SendStatement, as History and the windows' own statements go
        const char16_t* read_encoding; // what the read answers; null: no read expected
        const char16_t* read_standard_strings;
        std::vector<std::string> sent;
        bool standard_strings_after;
    } kCases[] = {
        {"insert_of_literals",
         u"INSERT INTO t VALUES (1, 'it''s')",
         false,
         nullptr,
         nullptr,
         {"INSERT INTO t VALUES (1, 'it''s')"},
         false},
        {"set_config_of_the_encoding",
         u"SELECT set_config('client_encoding', 'LATIN1', false)",
         false,
         u"LATIN1",
         u"off",
         {"SELECT set_config('client_encoding', 'LATIN1', false)", kPgReadText, "SET client_encoding = 'UTF8'"},
         false},
        {"do_block_from_history",
         u"DO $$BEGIN PERFORM set_config('standard_conforming_strings', 'on', false); END$$",
         true,
         u"UTF8",
         u"on",
         {"DO $$BEGIN PERFORM set_config('standard_conforming_strings', 'on', false); END$$", kPgReadText},
         true},
        {"commit", u"COMMIT", true, u"UTF8", u"off", {"COMMIT", kPgReadText}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.read_encoding != nullptr) {
            command.AddResponse(PgSession(c.read_encoding, c.read_standard_strings));
        }
        const std::size_t before = command.GetExecuted().size();
        command.messages.clear();
        SDBDataSet data_set;
        const bool sent = c.plain_route ? dialect.SendStatement(command, c.statement, 0)
                                        : dialect.ExecuteStatement(&command, data_set, c.statement);
        ASSERT_TRUE(sent);
        dialect.FollowSession(command);
        EXPECT_THAT(SentSince(command, before), ElementsAreArray(c.sent));
        EXPECT_EQ(dialect.StandardConformingStrings, c.standard_strings_after);
    }
}

// sql_mode put back from a variable: the splitter and literals take the
// mode the server read back, not what the text could say.
TEST(SessionFollow, MySqlTakesSqlModeAsTheServerReadsItBack) {
    CMySqlScriptor dialect;
    CFakeDbCommand command(DBMS_MYSQL);
    command.AddResponse(MySession(u"STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES"));
    dialect.InitSession(&command, 0, u"");
    EXPECT_TRUE(dialect.NoBackslashEscapes);
    EXPECT_EQ(dialect.GetLexRules() & SQL_LEX_BACKSLASH_ESCAPES, 0u);

    const std::size_t before = command.GetExecuted().size();
    command.AddResponse(MySession(u"STRICT_TRANS_TABLES"));
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.ExecuteStatement(&command, data_set, u"/*!40101 SET SQL_MODE=@OLD_SQL_MODE */"));
    dialect.FollowSession(command);
    ASSERT_TRUE(dialect.ExecuteStatement(&command, data_set, u"INSERT INTO t VALUES ('a\\'b')"));
    dialect.FollowSession(command);
    const std::vector<std::string> sent = SentSince(command, before);
    ASSERT_EQ(sent.size(), 3u) << ::testing::PrintToString(sent);
    EXPECT_THAT(sent[1], HasSubstr("@@SESSION.sql_mode"));
    EXPECT_EQ(sent[2], "INSERT INTO t VALUES ('a\\'b')");
    EXPECT_FALSE(dialect.NoBackslashEscapes);
    EXPECT_TRUE(dialect.BackslashEscapesInLiterals);
    EXPECT_NE(dialect.GetLexRules() & SQL_LEX_BACKSLASH_ESCAPES, 0u);
}

// The actual plan of a SELECT that calls a volatile function is sent only
// when the user, told so, agrees; one whose functions are all immutable or
// stable goes without a question.
TEST(SessionFollow, ActualPlanOfAVolatileCallAsksFirst) {
    const struct {
        const char* name;
        const char16_t* statement;
        std::vector<SFakeValue> volatile_names; // what the catalog answers
        bool yes;
        bool asked;
        bool sent;
    } kCases[] = {
        {"nextval_refused", u"SELECT nextval('s')", {CString(u"nextval")}, false, true, false},
        {"users_function_agreed", u"SELECT purge_rows(3)", {CString(u"purge_rows")}, true, true, true},
        {"stable_and_immutable", u"SELECT abs(-1), now()", {}, false, false, true},
        {"no_function", u"SELECT 1", {}, false, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        prompt->PushYesNo(c.yes);
        KUserPromptScope scope(prompt);
        CPostgreSqlScriptor dialect;
        dialect.ExecFlags = EXEC_ACTUAL_PLAN;
        CFakeDbCommand command(DBMS_POSTGRESQL);
        std::vector<std::vector<SFakeValue>> rows;
        for (const SFakeValue& name : c.volatile_names) {
            rows.push_back({name});
        }
        SFakeResponse lookup = FakeRows(u"SELECT DISTINCT p.proname FROM pg_catalog.pg_proc", {{u"proname"}}, rows);
        lookup.match = EFakeMatch::Prefix;
        command.AddResponse(lookup);
        SDBDataSet data_set;
        EXPECT_EQ(dialect.ExecuteStatement(&command, data_set, c.statement), c.sent);
        EXPECT_EQ(prompt->GetQuestions().size(), c.asked ? 1u : 0u);
        const std::vector<std::string> sent = catalog_test::ExecutedTexts(command);
        const bool explained = !sent.empty() && sent.back().rfind("EXPLAIN ANALYZE VERBOSE ", 0) == 0;
        EXPECT_EQ(explained, c.sent) << ::testing::PrintToString(sent);
        if (!c.sent) {
            ASSERT_EQ(command.messages.size(), 1u);
            EXPECT_EQ(command.messages[0].error, 1);
        }
    }
}

} // namespace session_follow_test
