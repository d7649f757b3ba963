// The one rule for psql's \connect in a script run on one session: it goes
// on only while it keeps the session's database and user, whichever of
// psql's forms names them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbaccess/testing/fake_db_command.h"
#include "dialects/postgresql/postgresql_client_commands.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

TEST(PsqlConnect, StopsWhereTheDatabaseUserOrServerChanges) {
    const CString database(u"My Db");
    const CString user(u"owner");
    const struct {
        const char* name;
        const char16_t* statement;
        const char* stop_names; // empty: the script goes on
    } kCases[] = {
        {"no_arguments", u"\\c", ""},
        {"own_database_quoted", u"\\connect \"My Db\"", ""},
        {"dashes", u"\\c - -", ""},
        {"own_user", u"\\c - owner", ""},
        {"reuse_previous_then_own", u"\\c -reuse-previous=on 'My Db' owner", ""},
        {"own_connection_text", u"\\c 'dbname=''My Db'' user=owner'", ""},
        {"other_database", u"\\connect other", "to the database other"},
        {"other_user_only", u"\\c - other", "as the user other"},
        {"own_database_other_user", u"\\connect \"My Db\" other", "as the user other"},
        {"connection_text_other_user", u"\\c \"dbname='My Db' user=other\"", "as the user other"},
        {"connection_text_without_dbname", u"\\c \"user=other\"", "to the database other as the user other"},
        {"uri_other_user", u"\\c postgresql://other@/My%20Db", "as the user other"},
        {"host_and_port", u"\\c - - db.example 5433", "to the server db.example:5433"},
        {"case_counts", u"\\c my db", "to the database my as the user db"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string reason = U8(PsqlConnectStopReason(c.statement, database, user));
        if (*c.stop_names == '\0') {
            EXPECT_EQ(reason, "");
            continue;
        }
        EXPECT_NE(reason.find(std::string("connects ") + c.stop_names + " ("), std::string::npos) << reason;
        EXPECT_NE(reason.find("stays on the database My Db as owner"), std::string::npos) << reason;
    }
    EXPECT_EQ(U8(PsqlConnectStopReason(u"\\restrict abc", database, user)), "");
    EXPECT_EQ(U8(PsqlConnectStopReason(u"SELECT 1", database, user)), "");
}

// The dialect's path applies the same rule: the refused \connect sends
// nothing and fails with the reason; the one that stays is passed over.
TEST(PsqlConnect, RunningTheCommandSendsNothing) {
    CFakeDbCommand command(DBMS_POSTGRESQL);
    EXPECT_FALSE(RunPsqlCommand(command, u"\\c - other", CString(u"db"), CString(u"owner")));
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(command.messages[0].error, 1);
    EXPECT_TRUE(RunPsqlCommand(command, u"\\c db owner", CString(u"db"), CString(u"owner")));
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(command.messages[0].error, 0);
    EXPECT_TRUE(command.GetExecuted().empty());
}

// ON_ERROR_STOP is read as psql reads a boolean: only the values that leave
// it off let the script go on; a variable of another name, or of this name
// in another case, changes nothing.
TEST(PsqlControl, OnErrorStopGoesOnOnlyForAnOffValue) {
    const struct {
        const char* name;
        const char16_t* statement;
        bool stops;
    } kCases[] = {
        {"on", u"\\set ON_ERROR_STOP on", true},
        {"true_prefix", u"\\set ON_ERROR_STOP t", true},
        {"one", u"\\set ON_ERROR_STOP 1", true},
        {"no_value", u"\\set ON_ERROR_STOP", true},
        {"off", u"\\set ON_ERROR_STOP off", false},
        {"off_upper", u"\\set ON_ERROR_STOP OFF", false},
        {"false_prefix", u"\\set ON_ERROR_STOP fal", false},
        {"no", u"\\set ON_ERROR_STOP no", false},
        {"zero", u"\\set ON_ERROR_STOP 0", false},
        {"quoted_off", u"\\set ON_ERROR_STOP 'off'", false},
        {"other_case_name", u"\\set on_error_stop on", false},
        {"other_variable", u"\\set AUTOCOMMIT off", false},
        {"unset", u"\\unset ON_ERROR_STOP", false},
        {"elif", u"\\elif :x", true},
        {"quit", u"\\quit", true},
        {"include", u"\\include more.sql", true},
        {"include_relative", u"\\include_relative more.sql", true},
        {"echo", u"\\echo if", false},
        {"sql", u"SELECT 1", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string reason = U8(PsqlControlStopReason(c.statement));
        EXPECT_EQ(!reason.empty(), c.stops) << reason;
        if (c.stops) {
            EXPECT_NE(reason.find(U8(c.statement)), std::string::npos) << "the message names the line: " << reason;
        }
    }
    // The dialect's path refuses it too, sending nothing.
    CFakeDbCommand command(DBMS_POSTGRESQL);
    EXPECT_FALSE(RunPsqlCommand(command, u"\\if false", CString(u"db"), CString(u"owner")));
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(command.messages[0].error, 1);
}

// What a line does to ON_ERROR_STOP for a window that follows it: psql's
// booleans (no value at all is on), \unset is off, a value psql refuses is
// told apart, and every other line, another variable's among them, is none.
TEST(PsqlControl, OnErrorStopIsReadAsPsqlReadsIt) {
    const struct {
        const char* name;
        const char16_t* statement;
        EPsqlOnErrorStop setting;
    } kCases[] = {
        {"on", u"\\set ON_ERROR_STOP on", EPsqlOnErrorStop::kOn},
        {"yes_start_upper", u"\\set ON_ERROR_STOP YE", EPsqlOnErrorStop::kOn},
        {"no_value", u"\\set ON_ERROR_STOP", EPsqlOnErrorStop::kOn},
        {"quoted_off", u"\\set ON_ERROR_STOP 'off'", EPsqlOnErrorStop::kOff},
        {"zero", u"\\set ON_ERROR_STOP 0", EPsqlOnErrorStop::kOff},
        {"unset", u"\\unset ON_ERROR_STOP", EPsqlOnErrorStop::kOff},
        {"ambiguous_o", u"\\set ON_ERROR_STOP o", EPsqlOnErrorStop::kRefused},
        {"no_boolean", u"\\set ON_ERROR_STOP maybe", EPsqlOnErrorStop::kRefused},
        {"other_case", u"\\set on_error_stop on", EPsqlOnErrorStop::kNotThisLine},
        {"other_variable", u"\\set AUTOCOMMIT off", EPsqlOnErrorStop::kNotThisLine},
        {"sql", u"SELECT 'ON_ERROR_STOP'", EPsqlOnErrorStop::kNotThisLine},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadPsqlOnErrorStop(c.statement), c.setting);
    }
}

// The branches psql runs: a script's lines, one a statement, and the ones a
// run through the conditionals sends (or where it stops).
TEST(PsqlControl, ConditionalsRunTheBranchesPsqlRuns) {
    const struct {
        const char* name;
        std::vector<std::u16string> lines;
        std::string ran; // the SELECTs' numbers that run, then "stop" where the script stops
    } kCases[] = {
        {"if_else", {u"\\if f", u"SELECT 1", u"\\else", u"SELECT 2", u"\\endif", u"SELECT 3"}, "23"},
        {"elif_chain",
         {u"\\if no", u"SELECT 1", u"\\elif 1", u"SELECT 2", u"\\elif yes", u"SELECT 3", u"\\endif"},
         "2"},
        {"nested_in_a_skipped_branch",
         {u"\\if off", u"\\if :never_read", u"SELECT 1", u"\\else", u"SELECT 2", u"\\endif", u"\\else", u"SELECT 3",
          u"\\endif"},
         "3"},
        {"nested_taken", {u"\\if on", u"\\if false", u"SELECT 1", u"\\endif", u"SELECT 2", u"\\endif"}, "2"},
        {"quoted_boolean", {u"\\if 'TRUE'", u"SELECT 1", u"\\endif"}, "1"},
        {"variable", {u"SELECT 1", u"\\if :flag", u"SELECT 2", u"\\endif"}, "1stop"},
        {"not_a_boolean", {u"\\if maybe", u"SELECT 1", u"\\endif"}, "stop"},
        {"ambiguous_o", {u"\\if o", u"SELECT 1", u"\\endif"}, "stop"},
        {"elif_after_else", {u"\\if 0", u"\\else", u"SELECT 1", u"\\elif 1", u"SELECT 2"}, "1stop"},
        {"else_alone", {u"SELECT 1", u"\\else", u"SELECT 2"}, "1stop"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KPsqlConditionals conditionals;
        std::string ran;
        for (const std::u16string& line : c.lines) {
            CString note;
            const KPsqlConditionals::EStep step = conditionals.Take(line, note);
            if (step == KPsqlConditionals::EStep::Stop) {
                EXPECT_NE(U8(note).find(U8(line.c_str())), std::string::npos) << U8(note);
                ran += "stop";
                break;
            }
            if (step == KPsqlConditionals::EStep::NotConditional && !conditionals.Skipping()) {
                ran += static_cast<char>(line.back());
            }
        }
        EXPECT_EQ(ran, c.ran);
    }
}

} // namespace
