// The DB2 dialect without a server: the family and release learned at
// connect, the current schema, plans through EXPLAIN, the delimiter and
// parameter lines of its scripts, the object cache and the catalog
// operations over fixtures written from the catalog documentation, and the
// execute and action scripts.

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/db_object.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/keyword_tables.h"
#include "dialects/object_script.h"
#include "dialects/remaining_script.h"
#include "foundation/date_time.h"
#include "foundation/exception.h"
#include "foundation/string_functions.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/utf_text.h"

// A named namespace: under a unity build the helpers below share a
// translation unit with other tests' helpers.
namespace db2_dialect_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives what the command was asked to run, in order and as UTF-8. Tests compare the whole list, so
// a statement too many fails them just as a missing one does.
std::vector<std::string> SentTexts(const CFakeDbCommand& command) {
    std::vector<std::string> texts;
    for (const CString& text : command.GetExecuted()) {
        texts.push_back(U8(text.View()));
    }
    return texts;
}

// A command that records the parameters a split defines and uses.
class CParameterLog : public CFakeDbCommand {
public:
    using CFakeDbCommand::CFakeDbCommand;
    // Runs when a VAR line is executed. The name and its definition are logged as one string, for
    // example "?num INTEGER", and the call is not passed on to the base, so the definition exists
    // in this log alone.
    int FindParameter(const char16_t* name, const char16_t* definition) override {
        defined.push_back(U8(name) + " " + U8(definition));
        return 0;
    }
    // Gets the token as the statement has it, an inline definition included: ?x$INTEGER$OUT
    // arrives whole.
    bool SetParameter(const char16_t* token) override {
        used.push_back(U8(token));
        return true;
    }
    // Filled while statements run, whereas used is filled while a script is split; the tests rely
    // on this to tell the two phases apart.
    std::vector<std::string> defined;
    std::vector<std::string> used;
};

// Takes statements off the front of the script until GetNextStatement returns false. The rest of
// the script lives in remaining and the current delimiter in the dialect, so one dialect object
// has to serve the whole script.
std::vector<std::string> SplitAll(CDB2ServerScriptor& dialect, std::u16string_view script, CDbCommand* command) {
    KRemainingScript remaining{CString(script)};
    CString statement;
    std::vector<std::string> statements;
    while (dialect.GetNextStatement(nullptr, command, statement, remaining, /*enable_variables=*/true)) {
        statements.push_back(U8(statement.View()));
    }
    return statements;
}

// ---- Connect ---------------------------------------------------------------------------------------------

TEST(DB2Session, FamilyAndReleaseComeFromTheTypeAndTheBanner) {
    // The type picks the family and the banner the release. Levels 0 and 1 are z/OS, 2 is iSeries
    // and 3 to 5 are LUW, where only level 5 has a sub-level: 9.7 gives 5 and 7, 9.5 gives 5 and
    // 5, 9.1 gives 5 and 0. Release 10.5 counts as 9.7, while 11.5 falls to level 4, as does a
    // connection without a banner.
    struct SCase {
        const char* name;
        DBMS_TYPE type;
        std::optional<CString> banner;
        bool probe_answers; // z/OS 7: the CURRENT SCHEMA probe succeeds
        int level;
        int sub_level;
        std::vector<std::string> sent;
    };
    // The test connects with sales in lower case, so this text also shows that the name is folded
    // to upper case at connect.
    const std::string set_schema = "SET CURRENT SCHEMA = 'SALES'";
    const std::string probe = "SELECT CURRENT SCHEMA FROM SYSIBM.SYSDUMMY1";
    const SCase kCases[] = {
        {"luw_9_7", DBMS_DB2_LUW, CString(u"DB2/LINUXX8664 V09.07.0006"), false, 5, 7, {set_schema}},
        {"luw_9_5", DBMS_DB2_LUW, CString(u"DB2/NT V09.05.0000"), false, 5, 5, {set_schema}},
        {"luw_9_1", DBMS_DB2_LUW, CString(u"DB2/AIX64 V09.01.0007"), false, 5, 0, {set_schema}},
        {"luw_10_5", DBMS_DB2_LUW, CString(u"DB2/LINUXX8664 V10.05.0010"), false, 5, 7, {set_schema}},
        {"luw_11_unknown", DBMS_DB2_LUW, CString(u"DB2/LINUXX8664 V11.05.0800"), false, 4, 0, {set_schema}},
        {"luw_8", DBMS_DB2_LUW, CString(u"DB2/NT V08.02.0009"), false, 4, 0, {set_schema}},
        {"luw_7", DBMS_DB2_LUW, CString(u"DB2/6000 V07.02.0010"), false, 3, 0, {set_schema}},
        {"luw_no_banner", DBMS_DB2_LUW, std::nullopt, false, 4, 0, {set_schema}},
        {"zos_7_without_schema_register", DBMS_DB2_ZOS, CString(u"DSN07012 V07.01.0001"), false, 0, 0, {probe}},
        {"zos_7_that_knows_it", DBMS_DB2_ZOS, CString(u"DSN07012 V07.01.0001"), true, 0, 0, {probe, set_schema}},
        {"zos_8", DBMS_DB2_ZOS, CString(u"DSN08015 V08.01.0005"), false, 0, 0, {set_schema}},
        {"zos_9", DBMS_DB2_ZOS, CString(u"DSN09015 V09.01.0005"), false, 1, 0, {set_schema}},
        {"zos_10", DBMS_DB2_ZOS, CString(u"DSN10015 V10.01.0005"), false, 1, 0, {set_schema}},
        {"iseries", DBMS_DB2_ISERIES, CString(u"QSQ07020 V07.02.0000"), false, 2, 0, {set_schema}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(c.type);
        command.SetControlResult(DBCTL_SERVER_VERSION, c.banner);
        // A statement without an answer of its own fails. For z/OS 7 this error is also the reply
        // to the probe, which tells the dialect that the server has no CURRENT SCHEMA register.
        command.SetDefaultResponse(FakeError(nullptr, u"unexpected statement"));
        command.AddResponse({.text = CString(u"SET CURRENT SCHEMA = 'SALES'")});
        if (c.probe_answers) {
            command.AddResponse(FakeRows(u"SELECT CURRENT SCHEMA FROM SYSIBM.SYSDUMMY1", {{u"1"}}, {{u"SALES"}}));
        }
        CDB2ServerScriptor dialect;
        // No case expects level 6 or sub-level 3, so a value that detection forgot to set shows up
        // as a failure.
        dialect.VersionLevel = 6;
        dialect.VersionSubLevel = 3;
        std::int32_t session_id = 17;
        EXPECT_TRUE(dialect.DetectServerVersion(&command, u"sales", u"db2inst1", session_id));
        EXPECT_EQ(dialect.VersionLevel, c.level);
        EXPECT_EQ(dialect.VersionSubLevel, c.sub_level);
        // Detection has to hand the session id back as it got it.
        EXPECT_EQ(session_id, 17);
        EXPECT_EQ(SentTexts(command), c.sent);
        // The schema is remembered even where no SET could be sent, as on z/OS 7.
        EXPECT_EQ(dialect.CurrentDatabase.View(), u"SALES");
        // If the last statement sent was the SET, the register is usable; if it was the probe, the
        // probe failed. Each case sends at least one statement, so back() has an element to
        // return.
        EXPECT_EQ(dialect.CurrentSchemaSupported, c.sent.back() == set_schema);
    }
}

// A connection whose statements throw still connects: the family comes
// from the banner, and the schema stays the login's.
TEST(DB2Session, ThrowingStatementsAtConnectAreSurvived) {
    // Both types get the same banner with release 7, so the type alone makes the difference: level
    // 0 for z/OS and level 3 for LUW.
    for (const DBMS_TYPE type : {DBMS_DB2_ZOS, DBMS_DB2_LUW}) {
        SCOPED_TRACE(type);
        CFakeDbCommand command(type);
        command.SetControlResult(DBCTL_SERVER_VERSION, CString(u"DSN07012 V07.01.0001"));
        // No other answer is registered, so each statement throws, the probe as well as the SET.
        command.SetDefaultResponse({.action = [](CDbCommand&) { throw DBException(); }});
        CDB2ServerScriptor dialect;
        std::int32_t session_id = 0;
        // Without a schema the login name takes its place, folded to upper case beyond ASCII too:
        // zürich becomes ZÜRICH.
        EXPECT_TRUE(dialect.DetectServerVersion(&command, nullptr, u"zürich", session_id));
        EXPECT_EQ(dialect.VersionLevel, type == DBMS_DB2_ZOS ? 0 : 3);
        // Only the probe decides whether the register exists. LUW is not probed, so its support
        // stays on although the SET itself threw.
        EXPECT_EQ(dialect.CurrentSchemaSupported, type != DBMS_DB2_ZOS);
        EXPECT_EQ(U8(dialect.CurrentDatabase.View()), "ZÜRICH");
    }
}

// A schema name goes to the server as a string constant: its case, an
// apostrophe and letters beyond ASCII reach the server as written, and no
// part of the name can end the statement.
TEST(DB2Session, SchemaSwitchSendsTheNameWhole) {
    // Two results are checked apart: what is sent, where an apostrophe is doubled as in
    // 'O''Brien', and what is remembered, which keeps the name as it was given. Unlike at connect,
    // the case is not folded.
    struct SCase {
        const char* name;
        const char16_t* schema;
        // False is the state z/OS 7 leaves after a failed probe: the switch then succeeds without
        // a statement, and the new name is only remembered.
        bool supported;
        bool server_takes_it;
        std::vector<std::string> sent;
        // A refusal by the server gives false and keeps the old schema. An empty or null name
        // keeps it as well but counts as success, since there was nothing to do.
        bool result;
        std::u16string current_after;
    };
    const SCase kCases[] = {
        {"mixed_case", u"Sales", true, true, {"SET CURRENT SCHEMA = 'Sales'"}, true, u"Sales"},
        {"apostrophe", u"O'Brien", true, true, {"SET CURRENT SCHEMA = 'O''Brien'"}, true, u"O'Brien"},
        {"injection_stays_a_name",
         u"X'; DROP TABLE T; --",
         true,
         true,
         {"SET CURRENT SCHEMA = 'X''; DROP TABLE T; --'"},
         true,
         u"X'; DROP TABLE T; --"},
        {"non_ascii", u"Zürich_Ωmega", true, true, {"SET CURRENT SCHEMA = 'Zürich_Ωmega'"}, true, u"Zürich_Ωmega"},
        {"refused_keeps_the_old_one", u"NOPE", true, false, {"SET CURRENT SCHEMA = 'NOPE'"}, false, u"OLD"},
        {"zos_7_sends_nothing", u"PAYROLL", false, true, {}, true, u"PAYROLL"},
        {"empty_name_changes_nothing", u"", true, true, {}, true, u"OLD"},
        {"null_name_changes_nothing", nullptr, true, true, {}, true, u"OLD"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_DB2_LUW);
        // Without this the fake command accepts the switch, so only the refusal has to be set up.
        if (!c.server_takes_it) {
            command.SetDefaultResponse(FakeError(nullptr, u"SQL0204N  undefined name"));
        }
        CDB2ServerScriptor dialect;
        // A start value that no case asks for shows which calls left the schema alone.
        dialect.CurrentDatabase.Assign(u"OLD");
        dialect.CurrentSchemaSupported = c.supported;
        EXPECT_EQ(dialect.SetCurrentDatabase(&command, c.schema), c.result);
        EXPECT_EQ(SentTexts(command), c.sent);
        EXPECT_EQ(dialect.CurrentDatabase.View(), c.current_after);
    }
}

// The schema is asked of the server only after a statement of the user's
// may have changed it, and once: the query would close a result still being
// read in blocks.
TEST(DB2Session, CurrentSchemaIsAskedOnlyAfterTheUserMayHaveChangedIt) {
    // A statement counts by what it sets: SET SCHEMA, SET CURRENT SCHEMA, CURRENT_SCHEMA and
    // CURRENT SQLID make the dialect ask, even after a leading comment, while SET CURRENT PATH
    // does not. In the answer trailing blanks are cut and leading ones kept, so "Größe  " becomes
    // "Größe" and " A" stays.
    struct SCase {
        const char* name;
        const char16_t* statement; // run before the schema is wanted; null: none
        // Without the register there is nothing to ask, so the known schema stays even after SET
        // SCHEMA.
        bool supported;
        std::optional<CString> answer; // nullopt: the query fails
        bool asks;
        std::u16string expected;
    };
    const SCase kCases[] = {
        {"nothing_ran", nullptr, true, CString(u"OTHER"), false, u"KNOWN"},
        {"other_statement", u"SELECT 1 FROM SYSIBM.SYSDUMMY1", true, CString(u"OTHER"), false, u"KNOWN"},
        {"set_current_path_is_no_schema", u"SET CURRENT PATH = SYSIBM", true, CString(u"OTHER"), false, u"KNOWN"},
        {"set_schema_answer_trimmed", u"set schema \"Größe\"", true, CString(u"Größe  "), true, u"Größe"},
        {"comment_before_set_current_schema", u"/* x */ SET CURRENT SCHEMA = 'hr'", true, CString(u"hr"), true, u"hr"},
        {"set_current_schema_underscore", u"SET CURRENT_SCHEMA HR", true, CString(u" A"), true, u" A"},
        {"zos_sqlid", u"SET CURRENT SQLID = 'PAYROLL'", true, CString(u"PAYROLL"), true, u"PAYROLL"},
        {"query_fails", u"SET SCHEMA HR", true, std::nullopt, true, u"KNOWN"},
        {"not_supported_asks_nothing", u"SET SCHEMA HR", false, CString(u"OTHER"), false, u"KNOWN"},
    };
    const std::string ask = "SELECT CURRENT SCHEMA FROM SYSIBM.SYSDUMMY1";
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_DB2_LUW);
        if (c.answer) {
            command.AddResponse(FakeRows(u"SELECT CURRENT SCHEMA FROM SYSIBM.SYSDUMMY1", {{u"1"}}, {{*c.answer}}));
        } else {
            // The question is still sent and counted here; its failure leaves KNOWN in place.
            command.AddResponse(FakeError(u"SELECT CURRENT SCHEMA FROM SYSIBM.SYSDUMMY1", u"SQL0104N"));
        }
        CDB2ServerScriptor dialect;
        dialect.CurrentDatabase.Assign(u"KNOWN");
        dialect.CurrentSchemaSupported = c.supported;
        // Collects the expected statements in the order they should go out: the user's own first,
        // then at most one question.
        std::vector<std::string> sent;
        if (c.statement != nullptr) {
            SDBDataSet data_set;
            dialect.ExecuteStatement(&command, data_set, c.statement);
            sent.push_back(U8(c.statement));
        }
        EXPECT_EQ(std::u16string_view(dialect.GetCurrentDatabase(&command)), c.expected);
        // The second call has to answer from memory. The list of sent statements below holds the
        // question once at most, and that includes the case where it failed.
        EXPECT_EQ(std::u16string_view(dialect.GetCurrentDatabase(&command)), c.expected);
        if (c.asks) {
            sent.push_back(ask);
        }
        EXPECT_EQ(SentTexts(command), sent);
    }
}

// Covers both forms of the options word: a plain one replaces the flags, and one with the top bit
// set flips auto-commit and leaves the other bits alone.
TEST(DB2Session, SessionOptionsGoToTheCommandWithoutAStatement) {
    CFakeDbCommand command(DBMS_DB2_LUW);
    CDB2ServerScriptor dialect;
    dialect.InitSession(&command, EXEC_AUTOCOMMIT | 0x4000, nullptr);
    EXPECT_EQ(dialect.ExecFlags, static_cast<DWORD>(EXEC_AUTOCOMMIT | 0x4000));
    // A negative word toggles auto-commit only.
    dialect.InitSession(&command, static_cast<std::int32_t>(0x80000000u | EXEC_AUTOCOMMIT), nullptr);
    // Auto-commit was on after the first call, so the toggle turns it off and 0x4000 is all that
    // remains.
    EXPECT_EQ(dialect.ExecFlags, 0x4000u);
    EXPECT_THAT(SentTexts(command), IsEmpty());
    const std::vector<SFakeControlCall> calls = command.GetControlCalls();
    // ASSERT rather than EXPECT, because the lines below index the vector and must not run on a
    // shorter one.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, DBCTL_TRANSACTION_MODE);
    EXPECT_EQ(calls[0].option, EXEC_AUTOCOMMIT | 0x4000);
    // The command is given the resulting flags, not the word that asked for the change, so neither
    // the top bit nor auto-commit appears here.
    EXPECT_EQ(calls[1].option, 0x4000);
}

// ---- Plans -----------------------------------------------------------------------------------------------

CString PlanQuery(int number, const char16_t* query_number) {
    // The expected text is built from the dialect's own template, so a change of the plan query
    // need not be copied into the test. Only the query number is filled in.
    CString query(GetCatalogQueryText(kDB2CatalogTemplate, number));
    query.Replace(u"<:QUERYNO:>", query_number);
    return query;
}

// A plan takes two statements. EXPLAIN stores plan rows under a query number, and a catalog query
// then reads the rows of that number. If the first is refused, the second must not be sent, as it
// would have nothing of this statement to show.
TEST(DB2Session, ExplainRunsTwoStatementsAndShowsThePlanRows) {
    // The doubled apostrophe and the letters beyond ASCII are there to be damaged: together with
    // the exact match below, a change to the user's text would leave the EXPLAIN without an
    // answer.
    const char16_t* statement = u"SELECT * FROM \"Größe\" WHERE NOTE = 'it''s'";
    const CString explain = CString(u"EXPLAIN ALL SET QUERYNO = 4242 FOR ") + statement;
    struct SCase {
        const char* name;
        int level;
        DWORD mode;
        // The number of the template block that reads the plan: 501 for LUW and 500 for z/OS. In
        // the refused case it stays unused by the dialect.
        int plan_block;
        bool explain_taken;
        bool result;
        // Text and graphical mode send the same two statements; they differ only in this mark on
        // the command, which tells how the rows are to be shown.
        std::int32_t result_kind;
        int rows;
    };
    const SCase kCases[] = {
        {"luw_text_plan", 5, EXEC_TEXT_PLAN, 501, true, true, RESULT_KIND_ORDINARY, 2},
        {"luw_graphical_plan", 5, EXEC_GRAPHICAL_PLAN, 501, true, true, RESULT_KIND_XML_PLAN, 2},
        {"zos_plan_table", 1, EXEC_TEXT_PLAN, 500, true, true, RESULT_KIND_ORDINARY, 2},
        {"explain_refused", 5, EXEC_TEXT_PLAN, 501, false, false, RESULT_KIND_ORDINARY, 0},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const CString plan = PlanQuery(c.plan_block, u"4242");
        CFakeDbCommand command(DBMS_DB2_LUW);
        command.SetDefaultResponse(FakeError(nullptr, u"unexpected statement"));
        // Left out for the refused case, so that the EXPLAIN falls to the default error.
        if (c.explain_taken) {
            command.AddResponse({.text = explain, .match = EFakeMatch::ExactCase});
        }
        // The plan rows are registered even when the EXPLAIN is refused, so a dialect that went on
        // regardless would be caught by the list of sent statements and not by a second error.
        SFakeResponse plan_rows = FakeRows(plan, {{u"Id", DSV_INT}, {u"Operator"}}, {{1, u"RETURN"}, {2, u"TBSCAN"}});
        plan_rows.match = EFakeMatch::ExactCase;
        command.AddResponse(plan_rows);
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = c.level;
        // Fixes the number that goes into both statements, without which their texts could not be
        // written down beforehand.
        dialect.FixedQueryNumber = 4242;
        dialect.ExecFlags = c.mode;
        SDBDataSet data_set;
        EXPECT_EQ(dialect.ExecuteStatement(&command, data_set, statement), c.result);
        std::vector<std::string> sent = {U8(explain.View())};
        if (c.explain_taken) {
            sent.push_back(U8(plan.View()));
        }
        EXPECT_EQ(SentTexts(command), sent);
        EXPECT_EQ(command.resultKind, c.result_kind);
        if (c.result) {
            EXPECT_THAT(command.messages, IsEmpty());
            SDBDataSet rows;
            // ExecuteStatement leaves the result open on the command. Fetching here shows that it
            // is the result of the plan query, not of the EXPLAIN that ran before it.
            ASSERT_TRUE(command.Fetch(rows, 0, 0));
            ASSERT_EQ(rows.GetRowCount(), c.rows);
            // Rows and columns count from zero, so this is the operator of the second plan row.
            EXPECT_EQ(std::u16string_view(rows.GetText(1, 1)), u"TBSCAN");
        }
    }
}

// iSeries keeps no plan rows a query could read: the statement is explained,
// and the messages say why no plan follows.
TEST(DB2Session, ISeriesExplainsWithoutAPlanQuery) {
    // This command has no default error, so a plan query would succeed if it were sent; the list
    // of sent statements is what shows that none was.
    CFakeDbCommand command(DBMS_DB2_ISERIES);
    CDB2ServerScriptor dialect;
    dialect.VersionLevel = 2;
    dialect.FixedQueryNumber = 7;
    dialect.ExecFlags = EXEC_TEXT_PLAN;
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1 FROM SYSIBM.SYSDUMMY1"));
    // Success here means that the EXPLAIN went through, not that rows follow.
    EXPECT_THAT(SentTexts(command), ElementsAre("EXPLAIN ALL SET QUERYNO = 7 FOR SELECT 1 FROM SYSIBM.SYSDUMMY1"));
    // The size is asserted first, since the next line reads the first message.
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_THAT(U8(command.messages[0].text.View()), ::testing::HasSubstr("no plan rows"));
}

// ExecFlags keeps its default, in which no plan mode is set, so no EXPLAIN is put in front and the
// quoted name arrives untouched.
TEST(DB2Session, WithoutAPlanModeTheStatementRunsAsWritten) {
    CFakeDbCommand command(DBMS_DB2_LUW);
    CDB2ServerScriptor dialect;
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"DELETE FROM \"O'Neil\""));
    EXPECT_THAT(SentTexts(command), ElementsAre("DELETE FROM \"O'Neil\""));
}

// ---- Template lines by release ----------------------------------------------------------------------------

TEST(DB2Session, MarkedTemplateLinesFollowTheRelease) {
    // A template line that starts with a mark such as --7 is a comment to the server until the
    // dialect takes the mark away. At level 5 the "--7" line needs sub-level 7, while "--0" is on
    // for 9.5 and 9.7 alike. Level 4 with sub-level 0 keeps both off, so the sub-level alone does
    // not decide.
    struct SCase {
        const char* name;
        int level;
        int sub_level;
        bool module_filter; // the "--7" line of the object list is on
        bool compression;   // the "--0" line of the table list is on
    };
    const SCase kCases[] = {
        {"luw_9_7", 5, 7, true, true},
        {"luw_9_5", 5, 5, false, true},
        {"luw_8", 4, 0, false, false},
    };
    const SDbObject schema = CatalogObject(u"Sales", u"Sales", nullptr);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = c.level;
        dialect.VersionSubLevel = c.sub_level;
        const std::string objects = U8(dialect.GetObjectQuery(schema, OP_OBJECTS));
        // The mark gone means that the line is live; the mark still there means that it is
        // switched off.
        EXPECT_EQ(objects.find("--7") == std::string::npos, c.module_filter);
        // The words of the line are in the text in both states, so this check holds for each
        // release and guards against the line being dropped altogether.
        EXPECT_NE(objects.find("AND r.ROUTINEMODULENAME IS NULL"), std::string::npos);
        EXPECT_NE(objects.find("WHERE t.TABSCHEMA = 'Sales'"), std::string::npos);
        const std::string tables = U8(dialect.GetObjectQuery(schema, OP_TABLES));
        EXPECT_EQ(tables.find("--0") == std::string::npos, c.compression);
    }
}

// ---- Splitting ---------------------------------------------------------------------------------------------

TEST(DB2Split, DelimiterLineSplitsCompoundStatements) {
    CDB2ServerScriptor dialect;
    CParameterLog command(DBMS_DB2_LUW);
    // While @ is the delimiter, the semicolons inside the bodies split nothing, and neither does
    // the @ inside the quoted name "f@x". The delimiter works both right after END and on a line
    // of its own.
    const std::u16string script = u"--#SET DELIMITER @\n"
                                  u"CREATE PROCEDURE \"Größe\".\"O'Neil\" ()\n"
                                  u"BEGIN\n  DECLARE n INT;\n  SET n = 1;\nEND@\n"
                                  u"CREATE FUNCTION Sales.\"f@x\" () RETURNS INT\n"
                                  u"BEGIN ATOMIC\n  RETURN 1;\nEND\n@\n";
    // Neither the delimiter line nor the delimiter itself becomes part of a statement.
    EXPECT_THAT(SplitAll(dialect, script, &command),
                ElementsAre("CREATE PROCEDURE \"Größe\".\"O'Neil\" ()\nBEGIN\n  DECLARE n INT;\n  SET n = 1;\nEND",
                            "CREATE FUNCTION Sales.\"f@x\" () RETURNS INT\nBEGIN ATOMIC\n  RETURN 1;\nEND"));
    // The script is used up: the next one ends at ";" again.
    EXPECT_EQ(dialect.StatementDelimiter.View(), u";");
    // With the semicolon back in force, the @ is ordinary text again, here inside a string.
    EXPECT_THAT(SplitAll(dialect, u"SELECT 1 FROM SYSIBM.SYSDUMMY1; SELECT '@' FROM SYSIBM.SYSDUMMY1;", &command),
                ElementsAre("SELECT 1 FROM SYSIBM.SYSDUMMY1", "SELECT '@' FROM SYSIBM.SYSDUMMY1"));
}

// Without a delimiter line, a compound statement's inner blocks end with
// "END" and their own word, which closes no BEGIN: the statement runs on to
// the END of its BEGIN.
TEST(DB2Split, CompoundBlocksKeepTheirInnerStatements) {
    CDB2ServerScriptor dialect;
    CParameterLog command(DBMS_DB2_LUW);
    // Each loop and the IF close with an END of their own followed by a semicolon. Taking END
    // WHILE for the END of the BEGIN would cut the procedure off after its first loop.
    const char* const body = "CREATE PROCEDURE P ()\nBEGIN\n"
                             "  WHILE X < 1 DO SET X = X + 1; END WHILE;\n"
                             "  REPEAT SET X = 1; UNTIL X = 1 END REPEAT;\n"
                             "  L1: LOOP LEAVE L1; END LOOP;\n"
                             "  FOR R AS SELECT 1 AS C FROM SYSIBM.SYSDUMMY1 DO SET X = R.C; END FOR;\n"
                             "  IF X = 1 THEN SET X = 2; END IF;\n"
                             "END";
    // The CALL behind the procedure shows that splitting goes on right after the last END and its
    // semicolon.
    const std::u16string script = U16(body) + u";\nCALL P ();";
    EXPECT_THAT(SplitAll(dialect, script, &command), ElementsAre(body, "CALL P ()"));
}

// A VAR line of a run is a statement of its own, which defines its
// parameter when it runs, in its turn (the run splits ahead of the
// statement the worker runs); nothing of it reaches the server.
TEST(DB2Split, VariableLinesDefineParametersInTheirTurnAndAreNotSent) {
    // A script goes through two phases here: splitting, which fills used, and running, which fills
    // defined. The expected values are kept apart for that reason.
    struct SCase {
        const char* name;
        std::u16string_view script;
        // The VAR line comes out in one form however it was written: "VARIABLE total = 0 INTEGER
        // OUT" becomes "VAR ?total = 0 INTEGER OUT", and a name that already has its question mark
        // gets no second one.
        std::vector<std::string> statements;
        std::vector<std::string> defined;
        // A plain mark needs more than one letter to count, so ? and ?a are passed over, while ?x
        // counts when a definition follows it, as in ?x$INTEGER$OUT. Text inside a string is not
        // looked at.
        std::vector<std::string> used;
    };
    const SCase kCases[] = {
        {"integer_out_parameter",
         u"VARIABLE total = 0 INTEGER OUT\nCALL \"Größe\".P (?total);",
         {"VAR ?total = 0 INTEGER OUT", "CALL \"Größe\".P (?total)"},
         {"?total = 0 INTEGER OUT"},
         {"?total"}},
        {"name_written_with_question_mark",
         u"VAR ?num INTEGER\nSELECT ?num FROM SYSIBM.SYSDUMMY1;",
         {"VAR ?num INTEGER", "SELECT ?num FROM SYSIBM.SYSDUMMY1"},
         {"?num INTEGER"},
         {"?num"}},
        {"value_with_apostrophe",
         u"VARIABLE who = 'O''Neil' VARCHAR\nSELECT ?who FROM SYSIBM.SYSDUMMY1;",
         {"VAR ?who = 'O''Neil' VARCHAR", "SELECT ?who FROM SYSIBM.SYSDUMMY1"},
         {"?who = 'O''Neil' VARCHAR"},
         {"?who"}},
        {"inline_definition",
         u"CALL S.P (?x$INTEGER$OUT, ?y$VARCHAR$IN$abc);",
         {"CALL S.P (?x$INTEGER$OUT, ?y$VARCHAR$IN$abc)"},
         {},
         {"?x$INTEGER$OUT", "?y$VARCHAR$IN$abc"}},
        {"short_marks_and_strings_are_no_uses",
         u"SELECT ?, ?a, '?inside' FROM T WHERE C = ?;",
         {"SELECT ?, ?a, '?inside' FROM T WHERE C = ?"},
         {},
         {}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CDB2ServerScriptor dialect;
        CParameterLog command(DBMS_DB2_LUW);
        EXPECT_EQ(SplitAll(dialect, c.script, &command), c.statements);
        // Defining this early would change a parameter that a statement split before, but not yet
        // run, still needs with its old value.
        EXPECT_THAT(command.defined, IsEmpty()) << "defined while split";
        EXPECT_EQ(command.used, c.used);
        // The dialect borrows the command only while it splits. Both members are cleared
        // afterwards, so no pointer to the command stays behind in the dialect.
        EXPECT_EQ(dialect.ParameterCommand, nullptr);
        EXPECT_FALSE(dialect.VariablesEnabled);
        SDBDataSet data_set;
        for (const std::string& statement : c.statements) {
            // Runs what was split, one statement at a time, as the worker would. The temporary
            // CString lives until the call returns, which is as long as its text is needed here.
            dialect.ExecuteStatement(&command, data_set, CString(U16(statement)).GetString());
        }
        EXPECT_EQ(command.defined, c.defined);
        for (const std::string& sent : SentTexts(command)) {
            // rfind with position 0 looks at the start of the text only, so this asks whether the
            // statement begins with VAR without being misled by VARCHAR further on.
            EXPECT_EQ(sent.rfind("VAR", 0), std::string::npos) << sent;
        }
    }
}

// A parameter a VAR line split for the run names is not asked for: it is
// defined by the time the statements after the line run.
TEST(DB2Split, AParameterOfAVarLineOfTheRunIsNotAskedFor) {
    CDB2ServerScriptor dialect;
    CParameterLog command(DBMS_DB2_LUW);
    // Splitting alone is enough for the dialect to know ?who. Nothing has been run, so the command
    // itself has no definition yet.
    EXPECT_THAT(SplitAll(dialect, u"VAR ?who 'x' VARCHAR\nSELECT ?who, ?num FROM T;", &command),
                ElementsAre("VAR ?who 'x' VARCHAR", "SELECT ?who, ?num FROM T"));
    std::vector<std::string> undefined;
    // The name is asked for as ?WHO and still matched with the ?who of the VAR line, so the
    // comparison ignores case; ?num was named by no line and remains.
    for (const CString& name : dialect.FindUndefinedParameters(&command, CString(u"SELECT ?WHO, ?num FROM T"))) {
        undefined.push_back(U8(name.View()));
    }
    EXPECT_THAT(undefined, ElementsAre("?num"));
    // A VAR line defines its name and does not use it, so it gives nothing to ask for.
    EXPECT_THAT(dialect.FindUndefinedParameters(&command, CString(u"VAR ?other 'y' VARCHAR")), IsEmpty());
}

// The exception must leave the dialect and the script ready for the next call: the borrowed
// command is released and the bad line is used up, as otherwise the same error would come back on
// each try.
TEST(DB2Split, VariableLineWithoutANameIsRefusedAndTheScriptGoesOn) {
    CDB2ServerScriptor dialect;
    CParameterLog command(DBMS_DB2_LUW);
    KRemainingScript remaining{CString(u"VARIABLE 'x' INTEGER\nSELECT 1 FROM SYSIBM.SYSDUMMY1;")};
    CString statement;
    try {
        dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true);
        // Reached only if the call returned normally, which is the failure this test looks for.
        ADD_FAILURE() << "no exception";
    } catch (const KException& error) {
        // The message quotes the text that stood where the name was expected.
        EXPECT_EQ(U8(error.message.View()), "Expected Variable name: 'x'");
    }
    EXPECT_THAT(command.defined, IsEmpty());
    // These are the same conditions as after a normal split, checked here on the way out through
    // an exception.
    EXPECT_EQ(dialect.ParameterCommand, nullptr);
    EXPECT_FALSE(dialect.VariablesEnabled);
    // The bad line is gone; the script goes on after it.
    EXPECT_TRUE(dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true));
    EXPECT_EQ(statement.View(), u"SELECT 1 FROM SYSIBM.SYSDUMMY1");
}

// A command that knows the parameter "?known" (in any case).
class CKnownParameter : public CParameterLog {
public:
    using CParameterLog::CParameterLog;
    // Ignoring case here is what lets the ?KNOWN of a statement find the parameter.
    bool HasParameter(const char16_t* name) const override {
        return EqualsNoCase(name, u"?known");
    }
};

// The parameters a statement uses that the command does not know, which
// the query window asks for: each name once, in the order of first use.
// Literals, comments, inline definitions and short marks name none, and
// reading the statement changes no delimiter and marks no use.
TEST(DB2Split, UndefinedParametersAreTheStatementsUnknownNames) {
    // Where a name occurs in several spellings, the first one is reported: ?who and a later ?WHO
    // give ?who alone.
    struct SCase {
        const char* name;
        std::u16string_view statement;
        std::vector<std::string> undefined;
    };
    const SCase kCases[] = {
        {"each_name_once_in_any_case", u"SELECT ?who, ?num, ?WHO FROM T", {"?who", "?num"}},
        {"known_name_left_out", u"SELECT ?KNOWN, ?who FROM T", {"?who"}},
        {"literals_comments_and_short_marks", u"SELECT '?a1', ?, ?b /* ?c1 */ FROM T -- ?d1", {}},
        {"inline_definition", u"CALL S.P (?x$INTEGER$OUT, ?y$VARCHAR$IN$abc)", {}},
        {"delimiter_comment_inside", u"SELECT ?who\n--#SET DELIMITER @\nFROM T", {"?who"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CDB2ServerScriptor dialect;
        CKnownParameter command(DBMS_DB2_LUW);
        std::vector<std::string> undefined;
        for (const CString& name : dialect.FindUndefinedParameters(&command, CString(c.statement))) {
            undefined.push_back(U8(name.View()));
        }
        EXPECT_EQ(undefined, c.undefined);
        // The case with a delimiter comment inside the statement would leave @ here if reading it
        // had the effects of a real split.
        EXPECT_EQ(std::u16string_view(dialect.StatementDelimiter.GetText()), u";");
        // Looking for names must not mark them as used; that belongs to the split before a run.
        EXPECT_THAT(command.used, IsEmpty());
    }
}

// An answer to the prompt is defined as a VAR line giving that text would
// define it, whatever it holds, and marked used by the statement.
TEST(DB2Split, APromptedValueIsDefinedAsQuotedText) {
    CDB2ServerScriptor dialect;
    CParameterLog command(DBMS_DB2_LUW);
    // The value holds an apostrophe, the word IN and a trailing blank, each of which could be
    // taken for part of the definition. They have to arrive inside one pair of quotes, and the
    // apostrophe is not doubled.
    dialect.DefineTextParameter(&command, CString(u"?who"), CString(u"O'Neil IN "));
    EXPECT_THAT(command.defined, ElementsAre("?who 'O'Neil IN ' VARCHAR"));
    EXPECT_THAT(command.used, ElementsAre("?who"));
}

// ---- Catalog operations --------------------------------------------------------------------------------

TEST(DB2Catalog, ServerInformationAnswersNotImplementedAtEveryLevel) {
    const SDbObject schema = CatalogObject(u"SALES", u"SALES", nullptr);
    // The levels 0 to 5 cover the three families, and block 26 has to answer the operation at each
    // of them.
    for (int level = 0; level <= 5; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = level;
        KCatalogFixture fixture(kDB2CatalogTemplate, level);
        fixture.Answer(26, OP_SERVER_INFO, schema, FixtureRows("Info", {{u"Not implemented"}}));
        CFakeDbCommand command(DBMS_DB2_LUW);
        // An empty text means success here. The test stops otherwise, because without the prepared
        // answers the checks below would say nothing about the dialect.
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, schema, data_set, OP_SERVER_INFO, 0));
        ASSERT_EQ(data_set.GetRowCount(), 1);
        EXPECT_EQ(std::u16string_view(data_set.GetText(0, 0)), u"Not implemented");
        // Run last, when the operation has sent what it is going to send.
        EXPECT_EQ(fixture.Report(command, &dialect), "");
    }
}

// The operation has no query for this family, so it fails before the command is asked to run
// anything and leaves the reason in the messages.
TEST(DB2Catalog, AnOperationWithoutAQueryIsReported) {
    CDB2ServerScriptor dialect;
    dialect.VersionLevel = 2; // iSeries: no plan rows, no buffer pools
    CFakeDbCommand command(DBMS_DB2_ISERIES);
    SDBDataSet data_set;
    EXPECT_FALSE(
        dialect.RunCatalogOperation(&command, CatalogObject(u"S", u"S", nullptr), data_set, OP_DB2_BUFFER_POOLS, 0));
    // Asserted first, since back() must not be called on an empty vector.
    ASSERT_FALSE(command.messages.empty());
    EXPECT_THAT(U8(command.messages.back().text.View()), ::testing::HasSubstr("10016"));
    EXPECT_THAT(SentTexts(command), IsEmpty());
}

// The z/OS threads list is a script: its VARIABLE lines define parameters on
// the command and one CALL with eight markers is sent.
TEST(DB2Catalog, ThreadsScriptSendsOneCallWithItsParameters) {
    // Of the eight markers, ?COMMANDS and ?PARSE_TYPE have no definition here and get theirs from
    // the VARIABLE lines; the other six carry it inline. The text is sent with the markers still
    // in it.
    const char16_t* call = u"CALL SYSPROC.DSNACCMD (?COMMANDS, ?LEN_COMMANDS$integer$in$100, ?PARSE_TYPE, "
                           u"?_COMMANDS_EX$integer$out, ?_IFCA_RET$integer$out, ?_IFCA_RES$integer$out, "
                           u"?_XS_BYTES$integer$out, ?_ERROR_MSG$integer$out)";
    CDB2ServerScriptor dialect;
    dialect.VersionLevel = 1;
    // A script of the query window is half run with a delimiter of its own.
    dialect.StatementDelimiter.Assign(u"@");
    CParameterLog command(DBMS_DB2_ZOS);
    // The VARIABLE lines belong to the dialect, so one that slipped through to the server would
    // meet this error.
    command.SetDefaultResponse(FakeError(nullptr, u"unexpected statement"));
    command.AddResponse(FakeRows(call, {{u"TEXT"}}, {{u"DSNV401I DISPLAY THREAD REPORT FOLLOWS"}}));
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, CatalogObject(u"S", u"S", nullptr), data_set, OP_DB2_THREADS, 0));
    // Exactly one statement: the lines before the CALL are used up on the way.
    EXPECT_EQ(SentTexts(command), std::vector<std::string>{U8(call)});
    EXPECT_THAT(command.defined,
                ElementsAre("?COMMANDS = '-DISPLAY THREAD(*) TYPE(*) DETAIL' VARCHAR", "?PARSE_TYPE = 'THD' VARCHAR"));
    EXPECT_EQ(command.used.size(), 8u);
    ASSERT_EQ(data_set.GetRowCount(), 1);
    // The catalog script is split by the same dialect object as the user's script, so the
    // delimiter it found has to be put back. With ";" left here, the rest of the user's script
    // would be cut in the wrong places.
    EXPECT_EQ(dialect.StatementDelimiter.View(), u"@");
}

// ---- Object cache ---------------------------------------------------------------------------------------

struct SCached {
    std::string name;
    std::string owner;
    OBJECT_TYPE type;
    std::int32_t flags;
    std::string parent;
    // Compares the fields one by one, which is what lets ElementsAre match whole entries.
    bool operator==(const SCached&) const = default;
};
// GoogleTest finds this function through the argument's namespace and uses it for failure texts;
// without it an entry would print as raw bytes. The stream is set back to decimal because the
// caller goes on writing to it.
void PrintTo(const SCached& c, std::ostream* out) {
    *out << c.owner << "." << c.name << " type " << std::hex << c.type << " flags " << c.flags << std::dec
         << " parent '" << c.parent << "'";
}

// Copies the cache into plain entries sorted by name, so the expected lists do not depend on the
// order in which the cache keeps its objects. Entries of the type skip are left out, such as the
// schemas when OBJ_SCHEMA is given.
std::vector<SCached> Cached(const KObjectCache& cache, OBJECT_TYPE skip = 0) {
    std::vector<SCached> objects;
    for (const SDbObject& object : cache) {
        // The mask removes the extra bits before the comparison, so an entry that carries them is
        // still recognised by its basic type.
        if ((object.GetObjectType() & OBJ_TYPE_MASK) == skip) {
            continue;
        }
        // A null owner or parent becomes empty text, so the expected entries can write "" for
        // both.
        objects.push_back({U8(TextOrEmpty(object.name)), U8(TextOrEmpty(object.owner)), object.type, object.flags,
                           U8(TextOrEmpty(object.parent))});
    }
    // The order is that of the UTF-8 bytes, which the expected lists have to follow: MQT, MY_PROC,
    // O'Neil's View, Orders.
    std::sort(objects.begin(), objects.end(), [](const SCached& a, const SCached& b) { return a.name < b.name; });
    return objects;
}

// Describes the columns for FixtureRows: names separated by commas, with a type after the colon
// where the column is not text. The values of each row have to follow this order.
constexpr char kObjectColumns[] = "NAME, SCHEMA, SPECIFIC, TYPE, SYSTEM:int, FUNCTIONTYPE, BASE_SCHEMA, BASE_NAME, "
                                  "CREATED:date, ALTERED:date";

// Follows rows of the object list into cache entries: the TYPE letter gives the object type,
// further columns give the flags, and the parent depends on the type. For an alias the parent is
// its base object, for a routine the specific name and for a trigger its table.
TEST(DB2Catalog, ObjectListRowsFillTheCache) {
    const SDbObject pattern = CatalogObject(u"Sales", u"Sales", nullptr);
    const SFakeValue created = FixtureDate(2021, 3, 4, 5, 6, 7);
    CDB2ServerScriptor dialect;
    dialect.VersionLevel = 5;
    dialect.VersionSubLevel = 7;
    KCatalogFixture fixture(kDB2CatalogTemplate, 5);
    // G and S both become tables, told apart by the temporary and the materialized flag. F with
    // FUNCTIONTYPE T is a table function, and with S it gets no flag. The letters N and H have no
    // entry in the expected list, so such rows are passed over.
    fixture.Answer(3, OP_OBJECTS, pattern,
                   FixtureRows(kObjectColumns,
                               {
                                   {u"Orders", u"Sales", kNull, u"T", 0, kNull, kNull, kNull, created, kNull},
                                   {u"O'Neil's View", u"Sales", kNull, u"V", 0, kNull, kNull, kNull, created, created},
                                   {u"ALIAS_Ü", u"Sales", kNull, u"A", 0, kNull, u"HR  ", u"Staff", kNull, kNull},
                                   {u"TEMP", u"Sales", kNull, u"G", 0, kNull, kNull, kNull, kNull, kNull},
                                   {u"MQT", u"Sales", kNull, u"S", 0, kNull, kNull, kNull, kNull, kNull},
                                   {u"LINES", u"Sales", u"SQL210304", u"F", 0, u"T", kNull, kNull, kNull, kNull},
                                   {u"TAX", u"Sales", u"SQL210305", u"F", 0, u"S", kNull, kNull, kNull, kNull},
                                   {u"Calc", u"Sales", u"CALC_1", u"P", 0, kNull, kNull, kNull, kNull, kNull},
                                   {u"TRG", u"Sales", u"Orders", u"R", 0, kNull, kNull, kNull, kNull, kNull},
                                   {u"SEQ", u"Sales", kNull, u"Q", 0, kNull, kNull, kNull, kNull, kNull},
                                   {u"NICK", u"Sales", kNull, u"N", 0, kNull, kNull, kNull, kNull, kNull},
                                   {u"HIER", u"Sales", kNull, u"H", 0, kNull, kNull, kNull, kNull, kNull},
                               }));
    // The SYSTEM column does not decide alone: MY_PROC has 0 there and is still expected with
    // OBJ_SYSTEM. The trigger has 1 and is left out.
    fixture.Answer(
        6, OP_SYSTEM_OBJECTS_ALT, pattern,
        FixtureRows(kObjectColumns, {{u"TABLES", u"SYSCAT", kNull, u"V", 1, kNull, kNull, kNull, kNull, kNull},
                                     {u"SUBSTR", u"SYSIBM", u"SUBSTR1", u"F", 1, u"S", kNull, kNull, kNull, kNull},
                                     {u"MY_PROC", u"systools", u"P1", u"P", 0, kNull, kNull, kNull, kNull, kNull},
                                     // Procedures are not among the system objects the cache keeps.
                                     {u"TRIGGER_X", u"SYSIBM", kNull, u"R", 1, kNull, kNull, kNull, kNull, kNull}}));
    // Two rows here are the two additional entries that the size check further down counts.
    fixture.Answer(36, OP_DATABASES, pattern, FixtureRows("SCHEMANAME", {{u"Sales"}, {u"HR"}}));
    CFakeDbCommand command(DBMS_DB2_LUW);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.LoadObjectCache(&command, u"Sales", nullptr, data_set, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");

    const std::int32_t temporary = CDB2ServerScriptor::kObjectFlagTemporaryTable;
    const std::int32_t materialized = CDB2ServerScriptor::kObjectFlagMaterialized;
    const std::int32_t table_function = CDB2ServerScriptor::kObjectFlagTableFunction;
    // The alias row has "HR  " as its base schema; the blanks have to be gone before it is joined
    // with the name to HR.Staff.
    EXPECT_THAT(Cached(dialect.Objects, OBJ_SCHEMA),
                ElementsAre(SCached{"ALIAS_Ü", "Sales", OBJ_ALIAS, 0, "HR.Staff"},
                            SCached{"Calc", "Sales", OBJ_PROCEDURE, 0, "CALC_1"},
                            SCached{"LINES", "Sales", OBJ_FUNCTION, table_function, "SQL210304"},
                            SCached{"MQT", "Sales", OBJ_TABLE, materialized, ""},
                            SCached{"MY_PROC", "systools", OBJ_PROCEDURE | OBJ_SYSTEM, 0, "P1"},
                            SCached{"O'Neil's View", "Sales", OBJ_VIEW, 0, ""},
                            SCached{"Orders", "Sales", OBJ_TABLE, 0, ""}, SCached{"SEQ", "Sales", OBJ_SEQUENCE, 0, ""},
                            SCached{"SUBSTR", "SYSIBM", OBJ_FUNCTION | OBJ_SYSTEM, 0, "SUBSTR1"},
                            SCached{"TABLES", "SYSCAT", OBJ_VIEW | OBJ_SYSTEM, 0, ""},
                            SCached{"TAX", "Sales", OBJ_FUNCTION, 0, "SQL210305"},
                            SCached{"TEMP", "Sales", OBJ_TABLE, temporary, ""},
                            SCached{"TRG", "Sales", OBJ_TRIGGER, 0, "Orders"}));
    // The schemas are entries of their own.
    EXPECT_EQ(Cached(dialect.Objects).size(), Cached(dialect.Objects, OBJ_SCHEMA).size() + 2);
    // Dates are whole days; a NULL date is none.
    for (const SDbObject& object : dialect.Objects) {
        if (std::u16string_view(object.name) == u"O'Neil's View") {
            EXPECT_GT(object.created, 0);
            // Both columns hold the same moment in this row, so equal numbers are expected.
            EXPECT_EQ(object.created, object.altered);
        } else if (std::u16string_view(object.name) == u"Orders") {
            // The row has a creation date but NULL for the change, which must come out as 0 and
            // not as the creation date.
            EXPECT_EQ(object.altered, 0);
        }
    }
}

// The foreign keys are left for their first reader, then read a row per
// column pair; keys of two tables that share a name stay two keys.
TEST(DB2Catalog, ForeignKeysAreReadWhenFirstAskedFor) {
    // The pattern has to carry the same schema that LoadObjectCache is given below, because the
    // expected query texts are made from it.
    const SDbObject pattern = CatalogObject(u"Sales", u"Sales", nullptr);
    CDB2ServerScriptor dialect;
    dialect.VersionLevel = 4;
    KCatalogFixture fixture(kDB2CatalogTemplate, 4);
    fixture.Answer(
        3, OP_OBJECTS, pattern,
        FixtureRows(kObjectColumns, {{u"Orders", u"Sales", kNull, u"T", 0, kNull, kNull, kNull, kNull, kNull},
                                     {u"Lines", u"Sales", kNull, u"T", 0, kNull, kNull, kNull, kNull, kNull},
                                     {u"Ölçü", u"Sales", kNull, u"T", 0, kNull, kNull, kNull, kNull, kNull}}));
    // An empty result still has to be registered, since the load asks for the system objects as
    // well.
    fixture.Answer(6, OP_SYSTEM_OBJECTS_ALT, pattern, FixtureRows(kObjectColumns, {}));
    fixture.Answer(36, OP_DATABASES, pattern, FixtureRows("SCHEMANAME", {{u"Sales"}}));
    const char* const key_columns = "CONSTNAME, TABSCHEMA, TABNAME, COLSEQ:int, COLNAME, REFTABSCHEMA, REFCOLSEQ:int, "
                                    "REFTABNAME, REFCOLNAME";
    // The three rows make two keys. The first two share name and table and become one key with two
    // columns; the third has the same name on another table and must not be joined to them.
    fixture.Answer(
        32, OP_FOREIGN_KEY_LIST, pattern,
        FixtureRows(key_columns, {{u"FK", u"Sales", u"Lines", 1, u"ORDER_NO", u"Sales", 1, u"Orders", u"NO"},
                                  {u"FK", u"Sales", u"Lines", 2, u"Region", u"Sales", 2, u"Orders", u"REGION"},
                                  {u"FK", u"Sales", u"Ölçü", 1, u"O'X", u"Sales", 1, u"Orders", u"NO"}}));
    CFakeDbCommand command(DBMS_DB2_LUW);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.LoadObjectCache(&command, u"Sales", nullptr, data_set, 0));
    // The load ends without having asked for the keys, which the next check confirms from the side
    // of the command.
    EXPECT_TRUE(dialect.AreForeignKeysDeferred());
    EXPECT_THAT(fixture.NeverSent(command), ::testing::StartsWith("query 32 (operation 216"));
    // Takes the command because the query runs inside this call. It has to come after the load,
    // which is where the reading was put off.
    const KArray<SForeignKey>& keys = dialect.GetForeignKeys(&command);
    // Asserted because the lines below index the array.
    ASSERT_EQ(keys.GetCount(), 2);
    // first is the table that holds the key and second the one it refers to.
    EXPECT_EQ(U8(keys[0].first->name), "Lines");
    EXPECT_EQ(U8(keys[0].second->name), "Orders");
    // Both lists keep the column order of the rows, so the names pair up by position: ORDER_NO
    // goes with NO and Region with REGION.
    EXPECT_EQ(U8(keys[0].columns), "ORDER_NO,Region");
    EXPECT_EQ(U8(keys[0].referencedColumns), "NO,REGION");
    EXPECT_EQ(U8(keys[1].first->name), "Ölçü");
    EXPECT_EQ(U8(keys[1].columns), "O'X");
    EXPECT_EQ(fixture.Report(command, &dialect), "");
}

// With row counts asked for, each family's table list gives the cached
// tables their counts (name, schema and count its first three columns).
TEST(DB2Catalog, RowCountsReachTheCachedTablesInEveryFamily) {
    // The families read their lists from different template blocks, so a case gives the number of
    // each. LUW 7 and later LUW share the blocks for tables and schemas, but not those for the
    // object lists.
    struct SCase {
        const char* name;
        int level;
        int list_block;
        int system_block;
        int tables_block;
        int schemas_block;
    };
    const SCase kCases[] = {
        {"zos", 1, 1, 4, 10, 35},
        {"iseries", 2, 34, 47, 50, 46},
        {"luw_7", 3, 2, 5, 11, 36},
        {"luw_9", 5, 3, 6, 11, 36},
    };
    const SDbObject pattern = CatalogObject(u"Sales", u"Sales", nullptr);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = c.level;
        dialect.VersionSubLevel = 7;
        // Without this flag the table list would not be asked for, and NeverSent below would name
        // it.
        dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
        KCatalogFixture fixture(kDB2CatalogTemplate, c.level);
        fixture.Answer(
            c.list_block, OP_OBJECTS, pattern,
            FixtureRows(kObjectColumns, {{u"Orders", u"Sales", kNull, u"T", 0, kNull, kNull, kNull, kNull, kNull},
                                         {u"O'Neil", u"Sales", kNull, u"T", 0, kNull, kNull, kNull, kNull, kNull}}));
        fixture.Answer(c.system_block, OP_SYSTEM_OBJECTS_ALT, pattern, FixtureRows(kObjectColumns, {}));
        fixture.Answer(
            c.tables_block, OP_TABLES, pattern,
            FixtureRows("name, schema, rows:double", {{u"Orders", u"Sales", 1234.0}, {u"O'Neil", u"Sales", kNull}}));
        // Levels 0 and 1 are z/OS, which also asks for its synonyms. The answer is registered for
        // them alone, because in another family it would stay unsent and fail the check below.
        if (c.level <= 1) {
            fixture.Answer(44, OP_SYNONYMS, pattern, FixtureRows(kObjectColumns, {}));
        }
        fixture.Answer(c.schemas_block, OP_DATABASES, pattern, FixtureRows("SCHEMANAME", {{u"Sales"}}));
        // The type is LUW for all the families; the queries follow VersionLevel, not the command.
        CFakeDbCommand command(DBMS_DB2_LUW);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.LoadObjectCache(&command, u"Sales", nullptr, data_set, 0));
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        // Report looks at what was sent, this at what was not, so together they show that the
        // table list was really asked for.
        EXPECT_EQ(fixture.NeverSent(command), "");
        for (const SDbObject& object : dialect.Objects) {
            if (std::u16string_view(object.name) == u"Orders") {
                // The list is matched to the cache by name and schema, and the count ends up in
                // the number of the object.
                EXPECT_EQ(object.number, 1234.0);
            } else if (std::u16string_view(object.name) == u"O'Neil") {
                // A NULL count becomes -1, which keeps a table whose size is unknown apart from an
                // empty one with 0.
                EXPECT_EQ(object.number, -1.0);
            }
        }
    }
}

// z/OS lists its synonyms apart, and only where the session knows its schema.
TEST(DB2Catalog, ZosSynonymsJoinTheCacheWhereTheSchemaIsKnown) {
    // The load runs twice with the same answers, so the difference in the cache comes from
    // CurrentSchemaSupported alone.
    const SDbObject pattern = CatalogObject(u"PAYROLL", u"PAYROLL", nullptr);
    for (const bool supported : {true, false}) {
        SCOPED_TRACE(supported ? "schema known" : "z/OS 7 without CURRENT SCHEMA");
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = 0;
        // False stands for a z/OS 7 server whose probe failed at connect.
        dialect.CurrentSchemaSupported = supported;
        KCatalogFixture fixture(kDB2CatalogTemplate, 0);
        // The base columns are empty text here and not NULL, and the table must still end up
        // without a parent.
        fixture.Answer(
            1, OP_OBJECTS, pattern,
            FixtureRows(kObjectColumns, {{u"EMP", u"PAYROLL", kNull, u"T", 0, kNull, u"", u"", kNull, kNull}}));
        fixture.Answer(4, OP_SYSTEM_OBJECTS_ALT, pattern, FixtureRows(kObjectColumns, {}));
        // Registered in both runs, although the second does not ask for it; for that reason
        // NeverSent is not checked in this test.
        fixture.Answer(
            44, OP_SYNONYMS, pattern,
            FixtureRows(kObjectColumns, {{u"E", u"PAYROLL", kNull, u"Z", 0, kNull, u"PAYROLL", u"EMP", kNull, kNull}}));
        fixture.Answer(35, OP_DATABASES, pattern, FixtureRows("NAME", {{u"PAYROLL"}}));
        CFakeDbCommand command(DBMS_DB2_ZOS);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.LoadObjectCache(&command, u"PAYROLL", nullptr, data_set, 0));
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        std::vector<SCached> expected = {{"EMP", "PAYROLL", OBJ_TABLE, 0, ""}};
        if (supported) {
            // Goes to the front because Cached sorts by name and E comes before EMP. The parent is
            // put together from the base schema and the base name.
            expected.insert(expected.begin(), SCached{"E", "PAYROLL", OBJ_SYNONYM, 0, "PAYROLL.EMP"});
        }
        EXPECT_EQ(Cached(dialect.Objects, OBJ_SCHEMA), expected);
    }
}

// ---- Names -------------------------------------------------------------------------------------------------

TEST(DB2Names, IdentifierCharactersAndQualifiedNames) {
    CDB2ServerScriptor dialect;
    struct SCharCase {
        char16_t ch;
        bool first;
        bool expected;
    };
    // The characters #, $ and @ may start a name. The underscore may only follow, and the hyphen
    // and the dot belong to no plain name.
    const SCharCase kChars[] = {{u'#', true, true},  {u'$', true, true},   {u'@', true, true},  {u'_', true, false},
                                {u'_', false, true}, {u'-', false, false}, {u'.', false, false}};
    for (const SCharCase& c : kChars) {
        EXPECT_EQ(dialect.IsIdentifierChar(c.ch, c.first), c.expected) << static_cast<char>(c.ch) << c.first;
    }
    // The comparison with the current schema is exact: SALES is left out of the name, while sales
    // counts as another schema and is written.
    dialect.CurrentDatabase.Assign(u"SALES");
    struct SNameCase {
        const char* name;
        const char16_t* owner;
        const char16_t* object;
        DWORD flags;
        std::u16string expected;
    };
    // Quotes go around a part that needs them, not around the whole name: "sales".EMP has them on
    // the schema alone. QUERYNO is quoted as a reserved word, while NAME is written plain because
    // its table entry carries KW_NO_QUOTING.
    const SNameCase kNames[] = {
        {"owner_always", u"HR", u"EMP", NAME_WITH_OWNER, u"HR.EMP"},
        {"current_schema_left_out", u"SALES", u"EMP", NAME_OWNER_IF_OTHER, u"EMP"},
        {"lower_case_schema_is_another", u"sales", u"EMP", NAME_OWNER_IF_OTHER | NAME_QUOTED, u"\"sales\".EMP"},
        {"other_schema_written", u"HR", u"EMP", NAME_OWNER_IF_OTHER, u"HR.EMP"},
        {"quoted_mixed_case", u"Sales", u"O'Neil", NAME_WITH_OWNER | NAME_QUOTED, u"\"Sales\".\"O'Neil\""},
        {"reserved_word_quoted", u"HR", u"QUERYNO", NAME_WITH_OWNER | NAME_QUOTED, u"HR.\"QUERYNO\""},
        {"name_needs_no_quotes", u"HR", u"NAME", NAME_WITH_OWNER | NAME_QUOTED, u"HR.NAME"},
        {"no_owner", u"", u"EMP", NAME_WITH_OWNER, u"EMP"},
    };
    for (const SNameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        const SDbObject object = CatalogObject(c.owner, c.owner, c.object, OBJ_TABLE);
        CString out;
        // An empty owner gives the bare name without a leading dot, even when NAME_WITH_OWNER asks
        // for an owner.
        EXPECT_EQ(std::u16string_view(dialect.FormatQualifiedName(object, out, c.flags)), c.expected);
    }
}

// The words the editor and the quoting find in the dialect's own table.
TEST(DB2Names, KeywordTable) {
    CDB2ServerScriptor dialect;
    int count = 0;
    ASSERT_NE(dialect.GetKeywordTable(count), nullptr);
    EXPECT_EQ(count, kDB2KeywordCount);
    struct SCase {
        const char16_t* word;
        DWORD flags; // without the length bits
        const char* help;
    };
    // The words are looked up in lower and in mixed case, so the search has to ignore case. An
    // entry can also consist of two words, as "with ur" does.
    const SCase kCases[] = {
        {u"decfloat", KW_RESERVED | KW_FUNCTION, nullptr},
        {u"Exception", KW_STATEMENT, nullptr},
        {u"page", KW_RESERVED | KW_NEVER_CAPITALISE, nullptr},
        {u"name", KW_RESERVED | KW_NO_QUOTING, nullptr},
        {u"count", KW_FUNCTION, "number![ALL | DISTINCT] expression"},
        {u"variable", KW_SCRIPT_COMMAND, "!name [=] [value] [VARCHAR | DATE | INT | DECIMAL] [IN | INOUT | OUT]"},
        {u"with ur", 0x200000, nullptr},
        {u"queryno", KW_RESERVED, nullptr},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(U8(c.word));
        // With common off, the search is limited to the dialect's own words.
        const SKeywordInfo* keyword = dialect.FindKeyword(c.word, /*common=*/false);
        // Asserted, since the lines below read through the pointer.
        ASSERT_NE(keyword, nullptr);
        // The length bits are masked out because they follow from the word itself, and the cases
        // do not list them.
        EXPECT_EQ(keyword->Flags & ~KW_LENGTH_MASK, c.flags);
        // A std::string must not be made from a null pointer, so a missing help text is turned
        // into a word that both sides share.
        EXPECT_EQ(keyword->Help == nullptr ? std::string("(none)") : U8(keyword->Help),
                  c.help == nullptr ? std::string("(none)") : std::string(c.help));
    }
}

// Completion lists: with a scope its schema's objects; without one the
// current schema's, when the list asks for them, and the owner entries.
TEST(DB2Names, CompletionListsHoldTheCurrentSchema) {
    CDB2ServerScriptor dialect;
    dialect.CurrentDatabase.Assign(u"Sales");
    // The schema and the owner differ in case, and neither that nor the Sales of CurrentDatabase
    // may keep the table off the list.
    const SDbObject sales_table = CatalogObject(u"Sales", u"SALES", u"T", OBJ_TABLE);
    const SDbObject hr_table = CatalogObject(u"HR", u"HR", u"T", OBJ_TABLE);
    const SDbObject owner_entry = CatalogObject(u"HR", u"HR", u"HR", OBJ_OWNER_ENTRY);
    const SDbObject hr_scope = CatalogObject(u"HR", u"hr", nullptr);
    // Not the same as no scope: an empty one matches nothing, whereas a null one falls back to the
    // current schema.
    const SDbObject empty_scope = CatalogObject(u"", u"", nullptr);
    // The flags matter only without a scope. Then 0x1 or 0x4 asks for the current schema's objects
    // and 0x2 does not, while an owner entry passes even with 0. With a scope the schema decides
    // alone: the matching table passes with 0 and another is refused with 0x1.
    struct SCase {
        const char* name;
        const SDbObject* object;
        const SDbObject* scope;
        DWORD flags;
        bool expected;
    };
    const SCase kCases[] = {
        {"current_schema_any_case", &sales_table, nullptr, 0x1, true},
        {"current_schema_flag_4", &sales_table, nullptr, 0x4, true},
        {"current_schema_not_asked", &sales_table, nullptr, 0x2, false},
        {"other_schema", &hr_table, nullptr, 0x1, false},
        {"owner_entry", &owner_entry, nullptr, 0, true},
        {"scope_matches_any_case", &hr_table, &hr_scope, 0, true},
        {"scope_of_another_schema", &sales_table, &hr_scope, 0x1, false},
        {"empty_scope_holds_nothing", &hr_table, &empty_scope, 0x1, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialect.MatchesOwnerFilter(*c.object, c.scope, c.flags), c.expected);
    }
}

// A value with a date and a time is a timestamp constant whatever the style;
// a date or a time alone follows the style.
TEST(DB2Names, DateTimeLiterals) {
    // The style is given even where it must have no effect: the timestamps use 4 and -1 and still
    // come out in the same form.
    struct SCase {
        const char* name;
        SDateTime value;
        int style;
        const char* literal;
    };
    SDateTime time_only;
    // Only the time is set, so the value has no date part and the literal must not show one.
    time_only.SetTime(13, 5, 9, 0);
    // Whether a value counts as a timestamp depends on its parts: 29 February 2024 at midnight has
    // no time and becomes a plain date. The last argument of the first row is in microseconds, so
    // 120000 prints as .120000.
    const SCase kCases[] = {
        {"timestamp_any_style", SDateTime::Make(2001, 12, 31, 23, 59, 58, 120000), 4, "'2001-12-31 23:59:58.120000'"},
        {"whole_second_keeps_six_digits", SDateTime::Make(2024, 2, 29, 13, 5, 9), -1, "'2024-02-29 13:05:09.000000'"},
        {"midnight_is_a_date", SDateTime::Make(2024, 2, 29), 3, "'2024-02-29'"},
        {"date_in_the_style", SDateTime::Make(2001, 12, 31), 4, "'31.12.2001'"},
        {"time_only", time_only, 3, "'13:05:09'"},
    };
    CDB2ServerScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KFixedString256 out;
        EXPECT_EQ(U8(dialect.FormatDateTimeLiteral(out, c.value, c.style, false)), c.literal);
    }
}

// ---- Execute and action scripts ------------------------------------------------------------------------

struct SParameter {
    const char16_t* name;
    const char16_t* type;
    // A direction, joined with kChar for character types.
    std::int32_t flags;
};
// The bits that COLDESC_FLAGS holds for a parameter. They are written out here as numbers, so they
// have to agree with those the dialect reads from that column.
constexpr std::int32_t kOut = 0x2000;
constexpr std::int32_t kInOut = 0x4000;
constexpr std::int32_t kIn = 0x1000;
// Changes the script on z/OS, where a character input takes its value from a VARIABLE line and not
// from an inline definition.
constexpr std::int32_t kChar = 0x8;

// Builds by hand what the parameter query would have filled in, in the same column layout, so the
// script writer can be tested without a command. An empty list gives a layout without rows, which
// stands for a routine without parameters.
SDBDataSet ParameterLayout(const std::vector<SParameter>& parameters) {
    SDBDataSet layout;
    AddColumnDescriptionLayout(layout);
    for (const SParameter& parameter : parameters) {
        const int row = layout.AddRow();
        layout.SetText(row, COLDESC_NAME, parameter.name);
        layout.SetText(row, COLDESC_TYPE, parameter.type);
        layout.SetInt(row, COLDESC_FLAGS, parameter.flags);
    }
    return layout;
}

// Checks the text a routine's signature turns into. <A,INTEGER,> is a field for the user to fill
// in, and ?B$INTEGER$OUT is a parameter that carries its own definition.
TEST(DB2Scripts, ExecuteScriptsCallWithFillInFieldsAndInlineParameters) {
    struct SCase {
        const char* name;
        int level;
        OBJECT_TYPE type;
        std::int32_t object_flags;
        std::vector<SParameter> parameters;
        std::u16string expected;
    };
    const std::int32_t table_function = CDB2ServerScriptor::kObjectFlagTableFunction;
    // On LUW a plain input is just the field. On z/OS it is an inline parameter with the field as
    // its value, as in ?N$INTEGER$IN$<N,INTEGER,>. An INOUT parameter needs both on LUW too, since
    // its value goes in and comes back. Functions are selected instead of called: a table function
    // from TABLE (...), a scalar one from SYSIBM.SYSDUMMY1.
    const SCase kCases[] = {
        {"luw_procedure_in_and_out",
         5,
         OBJ_PROCEDURE,
         0,
         {{u"A", u"INTEGER", kIn}, {u"B", u"INTEGER", kOut}},
         u"CALL SALES.CALC (<A,INTEGER,>, ?B$INTEGER$OUT);\n"},
        {"luw_inout",
         4,
         OBJ_PROCEDURE,
         0,
         {{u"N", u"DECIMAL", kInOut}},
         u"CALL SALES.CALC (?N$DECIMAL$INOUT$<N,DECIMAL,>);\n"},
        {"zos_character_input_from_variable_line",
         1,
         OBJ_PROCEDURE,
         0,
         {{u"WHO", u"VARCHAR", kIn | kChar}, {u"N", u"INTEGER", kIn}, {u"R", u"INTEGER", kOut}},
         u"VARIABLE WHO = <WHO,VARCHAR,> VARCHAR\n"
         u"CALL SALES.CALC (?WHO, ?N$INTEGER$IN$<N,INTEGER,>, ?R$INTEGER$OUT);\n"},
        {"no_parameters", 5, OBJ_PROCEDURE, 0, {}, u"CALL SALES.CALC ();\n"},
        {"table_function",
         5,
         OBJ_FUNCTION,
         table_function,
         {{u"Y", u"SMALLINT", kIn}},
         u"SELECT * FROM TABLE (SALES.CALC (<Y,SMALLINT,>)) as T;\n"},
        {"scalar_function",
         0,
         OBJ_FUNCTION,
         0,
         {{u"Y", u"SMALLINT", kIn}},
         u"SELECT SALES.CALC (?Y$SMALLINT$IN$<Y,SMALLINT,>) FROM SYSIBM.SYSDUMMY1;\n"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = c.level;
        const SDbObject routine = CatalogObject(u"SALES", u"SALES", u"CALC", c.type, 0);
        // A copy, so that the flags of the case can be set on it; they are what tells a table
        // function from a scalar one.
        SDbObject object = routine;
        object.flags = c.object_flags;
        CString out;
        EXPECT_TRUE(dialect.WriteExecScript(out, object, ParameterLayout(c.parameters)));
        EXPECT_EQ(out.View(), c.expected);
    }
    // A schema or name of mixed case is quoted.
    CDB2ServerScriptor dialect;
    CString out;
    // The name Größe is quoted for its mixed case, and the empty layout still gives the
    // parentheses.
    dialect.WriteExecScript(out, CatalogObject(u"Sales", u"Sales", u"Größe", OBJ_PROCEDURE), ParameterLayout({}));
    EXPECT_EQ(out.View(), u"CALL \"Sales\".\"Größe\" ();\n");
}

// One request leads to different statements depending on family, release and object type. Requests
// that do not fit the type give empty text, not an error.
TEST(DB2Scripts, ActionScriptsFollowTheFamilyAndRelease) {
    struct SCase {
        const char* name;
        int level;
        int sub_level;
        OBJECT_TYPE type;
        DWORD flags;
        std::u16string expected;
    };
    // TRUNCATE with IMMEDIATE needs level 5 with sub-level 7; other LUW levels empty the table
    // through ALTER TABLE, and z/OS and iSeries use the plain TRUNCATE. A synonym is written
    // without its schema, in the DROP and in the SELECT.
    const SCase kCases[] = {
        {"truncate_luw_9_7", 5, 7, OBJ_TABLE, SCRIPT_TRUNCATE, u"TRUNCATE TABLE \"Sales\".\"O'Neil\" IMMEDIATE"},
        {"truncate_luw_9_5", 5, 5, OBJ_TABLE, SCRIPT_TRUNCATE,
         u"ALTER TABLE \"Sales\".\"O'Neil\" ACTIVATE NOT LOGGED INITIALLY WITH EMPTY TABLE"},
        {"truncate_luw_11", 4, 0, OBJ_TABLE, SCRIPT_TRUNCATE,
         u"ALTER TABLE \"Sales\".\"O'Neil\" ACTIVATE NOT LOGGED INITIALLY WITH EMPTY TABLE"},
        {"truncate_zos", 0, 0, OBJ_TABLE, SCRIPT_TRUNCATE, u"TRUNCATE TABLE \"Sales\".\"O'Neil\""},
        {"truncate_iseries", 2, 0, OBJ_TABLE, SCRIPT_TRUNCATE, u"TRUNCATE TABLE \"Sales\".\"O'Neil\""},
        {"truncate_is_for_tables", 5, 7, OBJ_VIEW, SCRIPT_TRUNCATE, u""},
        {"drop_view_and_select", 5, 7, OBJ_VIEW, SCRIPT_DROP | SCRIPT_SELECT_ALL,
         u"DROP VIEW \"Sales\".\"O'Neil\";\nSELECT * FROM \"Sales\".\"O'Neil\""},
        {"drop_synonym_by_name", 0, 0, OBJ_SYNONYM, SCRIPT_DROP | SCRIPT_SELECT_ALL,
         u"DROP SYNONYM \"O'Neil\";\nSELECT * FROM \"O'Neil\""},
        {"drop_alias", 5, 7, OBJ_ALIAS, SCRIPT_DROP, u"DROP ALIAS \"Sales\".\"O'Neil\""},
        {"procedure_has_no_plain_drop", 5, 7, OBJ_PROCEDURE, SCRIPT_DROP, u""},
        {"trigger_dropped_before_create", 5, 7, OBJ_TRIGGER, SCRIPT_DROP_BEFORE_CREATE,
         u"DROP TRIGGER \"Sales\".\"O'Neil\""},
        {"zos_procedure_dropped_without_signature", 1, 0, OBJ_PROCEDURE, SCRIPT_DROP_BEFORE_CREATE,
         u"DROP PROCEDURE \"Sales\".\"O'Neil\""},
        {"table_not_dropped_before_create", 5, 7, OBJ_TABLE, SCRIPT_DROP_BEFORE_CREATE, u""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = c.level;
        dialect.VersionSubLevel = c.sub_level;
        const SDbObject object = CatalogObject(u"Sales", u"Sales", u"O'Neil", c.type);
        CString out;
        // True even where the text stays empty, as for truncating a view. No command is needed for
        // these actions, so null is passed.
        EXPECT_TRUE(dialect.BuildActionScript(out, nullptr, object, c.flags));
        // The script still holds placeholders at this point; the object's type and name are filled
        // in by this second step, as they are in a real run.
        dialect.SubstitutePlaceholders(object, out, 0, SCRIPT_WITH_OWNER);
        // The separator stands between statements only: DROP and SELECT are parted by ";" and a
        // line break, and the last statement ends without either.
        EXPECT_EQ(out.View(), c.expected);
    }
}

// DB2 puts the column list right after the action, before ON. For a procedure the object type is
// written in front of the name, and the template has no column list.
TEST(DB2Scripts, GrantTemplates) {
    struct SCase {
        const char* name;
        int level;
        OBJECT_TYPE type;
        std::u16string expected;
    };
    const SCase kCases[] = {
        {"table", 5, OBJ_TABLE, u"<:grant:> <:action:><:columns:> ON <:[owner.object]:>"},
        {"zos_procedure", 1, OBJ_PROCEDURE, u"<:grant:> <:action:> ON <:object_type:> <:[owner.object]:>"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = c.level;
        CString out;
        // The placeholders have to be still in the text, since a template is filled in later for
        // each grant.
        EXPECT_EQ(dialect.GetGrantTemplate(out, nullptr, CatalogObject(u"S", u"S", u"X", c.type)).View(), c.expected);
    }
}

} // namespace db2_dialect_test
