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
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/sql_lexer.h"
#include "dialects/tests/catalog_test_support.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"

namespace session_follow_test {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr const char16_t* kPgRead = u"SELECT pg_catalog.current_setting('client_encoding')";
constexpr const char16_t* kMyRead = u"SELECT @@SESSION.character_set_client";
constexpr const char16_t* kPgLookup = u"SELECT n.name, CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_proc";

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

// What the catalog answers of the functions asked for, used once: each
// name with whether it is volatile.
SFakeResponse PgLookup(const std::vector<std::pair<const char16_t*, int>>& answers) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const auto& [name, is_volatile] : answers) {
        rows.push_back({CString(name), CString(is_volatile != 0 ? u"1" : u"0")});
    }
    SFakeResponse response = FakeRows(kPgLookup, {{u"name"}, {u"volatile"}}, rows);
    response.match = EFakeMatch::Prefix;
    response.once = true;
    return response;
}

// The texts sent from `first` on, the session's read and the function
// lookup by a short name.
std::vector<std::string> SentSince(const CFakeDbCommand& command, std::size_t first) {
    const std::vector<std::string> all = catalog_test::ExecutedTexts(command);
    std::vector<std::string> sent;
    for (std::size_t index = std::min(first, all.size()); index < all.size(); ++index) {
        const std::string& text = all[index];
        sent.push_back(text.rfind(U8(kPgRead), 0) == 0     ? "(read)"
                       : text.rfind(U8(kPgLookup), 0) == 0 ? "(lookup)"
                                                           : text);
    }
    return sent;
}

// A session whose database has standard_conforming_strings off: the split
// takes it from the first statement on. A statement that may change the
// session (set_config, a DO block, the end of a transaction) is followed by
// the read, on the script's way and on the plain one alike; an INSERT of
// literals is not, nor one that calls only what the catalog marks stable
// (asked once); the encoding a set_config moved is put back.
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
        bool plain_route; // SendStatement, as History and the windows' own statements go
        std::vector<std::pair<const char16_t*, int>> lookup; // the catalog's answer; empty: not asked
        const char16_t* read_encoding;                       // what the read answers; null: no read expected
        const char16_t* read_standard_strings;
        std::vector<std::string> sent;
        bool standard_strings_after;
    } kCases[] = {
        {"insert_of_literals",
         u"INSERT INTO t VALUES (1, 'it''s')",
         false,
         {},
         nullptr,
         nullptr,
         {"INSERT INTO t VALUES (1, 'it''s')"},
         false},
        {"stable_call",
         u"INSERT INTO t VALUES (1, now())",
         false,
         {{u"now", 0}},
         nullptr,
         nullptr,
         {"(lookup)", "INSERT INTO t VALUES (1, now())"},
         false},
        {"stable_call_known",
         u"INSERT INTO t VALUES (2, now())",
         false,
         {},
         nullptr,
         nullptr,
         {"INSERT INTO t VALUES (2, now())"},
         false},
        {"set_config_of_the_encoding",
         u"SELECT set_config('client_encoding', 'LATIN1', false)",
         false,
         {{u"set_config", 1}},
         u"LATIN1",
         u"off",
         {"(lookup)", "SELECT set_config('client_encoding', 'LATIN1', false)", "(read)",
          "SET client_encoding = 'UTF8'"},
         false},
        {"do_block_from_history",
         u"DO $$BEGIN PERFORM set_config('standard_conforming_strings', 'on', false); END$$",
         true,
         {},
         u"UTF8",
         u"on",
         {"DO $$BEGIN PERFORM set_config('standard_conforming_strings', 'on', false); END$$", "(read)"},
         true},
        {"commit", u"COMMIT", true, {}, u"UTF8", u"off", {"COMMIT", "(read)"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (!c.lookup.empty()) {
            command.AddResponse(PgLookup(c.lookup));
        }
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
    // The splitter goes past a call known to be stable at once, and waits
    // for the run of one that is volatile or not known yet.
    EXPECT_FALSE(dialect.SplitWaitsForRun(CString(u"SELECT now()")));
    EXPECT_TRUE(dialect.SplitWaitsForRun(CString(u"SELECT set_config('a', 'b', false)")));
    EXPECT_TRUE(dialect.SplitWaitsForRun(CString(u"SELECT not_asked_yet()")));
    EXPECT_FALSE(dialect.SplitWaitsForRun(CString(u"INSERT INTO t VALUES (1)")));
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
        std::vector<std::pair<const char16_t*, int>> lookup; // what the catalog answers
        bool yes;
        bool asked;
        bool sent;
    } kCases[] = {
        {"nextval_refused", u"SELECT nextval('s')", {{u"nextval", 1}}, false, true, false},
        {"users_function_agreed", u"SELECT purge_rows(3)", {{u"purge_rows", 1}}, true, true, true},
        {"stable_and_immutable", u"SELECT abs(-1), now()", {{u"abs", 0}, {u"now", 0}}, false, false, true},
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
        command.AddResponse(PgLookup(c.lookup));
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
