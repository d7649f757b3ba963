// The Oracle dialect's session: the version level and schema learned at
// connect, the session options sent from the connection options, the schema
// switch, plans through EXPLAIN PLAN, password changes, names and literals,
// and its constant tables. The server-facing steps run once against a
// scripted command and once through the Oracle back end on the fake client
// library, as a connection runs them.

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/db_object.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/keyword_tables.h"
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/remaining_script.h"
#include "foundation/date_time.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Statements come back in the order they were sent, as UTF-8. Ones that failed or threw are in the
// list too, so a test can tell "sent and refused" from "never sent".
std::vector<std::string> SentTexts(const CFakeDbCommand& command) {
    std::vector<std::string> texts;
    for (const CString& text : command.GetExecuted()) {
        texts.push_back(U8(text.View()));
    }
    return texts;
}

// The condition 1 = 0 is false for every row, so the probe returns nothing and costs little. Only
// its success or failure matters: it fails when the login may not read the DBA views.
constexpr const char* kDbaProbe = "SELECT * FROM SYS.DBA_OBJECTS WHERE 1 = 0";
// The second argument of SET_MODULE is the action name, left NULL here because only the module is
// registered.
constexpr const char* kSetModule = "BEGIN SYS.DBMS_APPLICATION_INFO.SET_MODULE ('Tarvon', NULL); END;";
// Unlike the DBA probe, this one is judged by its rows: ALL_OBJECTS can be read either way, so a
// successful query with no row means that the package is not there.
constexpr const char* kMetadataProbe =
    "SELECT * FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'PACKAGE' AND OBJECT_NAME = 'DBMS_METADATA'";

// ---- Connect ---------------------------------------------------------------------------------------------

TEST(OracleSession, VersionLevelComesFromTheReleaseInTheBanner) {
    struct SCase {
        const char* name;
        std::optional<CString> banner;
        int level;
    };
    // Release 8.0 gives level 0, 8.1 gives 1, 9 and 10 give 2, 11 gives 3, and 12 or later gives
    // 4. A banner without a usable release, or no banner at all, falls back to 2. Two rows guard
    // the parsing: "18.1.0" must not be taken for 8.1, and the "11.2" after "23.0.0.0.0 -" is a
    // build number that must not win over the release.
    const SCase kCases[] = {
        {"8.0", CString(u"Oracle8 Enterprise Edition Release 8.0.6.0.0 - Production"), 0},
        {"8.1", CString(u"Oracle8i Enterprise Edition Release 8.1.7.4.0 - Production"), 1},
        {"10g", CString(u"Oracle Database 10g Release 10.2.0.5.0 - 64bit Production"), 2},
        {"11.2", CString(u"Oracle Database 11g Enterprise Edition Release 11.2.0.4.0 - 64bit Production"), 3},
        {"12.2", CString(u"Oracle Database 12c Enterprise Edition Release 12.2.0.1.0 - 64bit Production"), 4},
        {"13", CString(u"Oracle Database 13 Release 13.1.0.0.0"), 4},
        {"19", CString(u"Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production"), 4},
        {"build_number_is_no_release", CString(u"Oracle Database 23ai Free Release 23.0.0.0.0 - 11.2 build"), 4},
        {"9i", CString(u"Oracle9i Enterprise Edition Release 9.2.0.8.0 - Production"), 2},
        {"8.1_is_not_18.1", CString(u"Oracle Database 18c Release 18.1.0.0.0"), 4},
        {"release_without_number", CString(u"Release notes follow"), 2},
        {"no_banner", std::nullopt, 2},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_ORACLE);
        // An empty optional stands for a back end that has no version to report, which is the
        // "no_banner" row.
        command.SetControlResult(DBCTL_SERVER_VERSION, c.banner);
        COracleScriptor dialect;
        // Level 6 is none of the expected results, so a call that left the old level in place
        // would fail every row, including the two that expect the fallback.
        dialect.VersionLevel = 6;
        std::int32_t session_id = 17;
        EXPECT_TRUE(dialect.DetectServerVersion(&command, u"", u"scott", session_id));
        EXPECT_EQ(dialect.VersionLevel, c.level);
        EXPECT_EQ(session_id, 17) << "the session id is not the dialect's to set";
    }
}

// The order of the statements is part of the contract: first the probe, then the schema switch,
// then the module name. The probe's outcome only sets HasDbaViews and does not hold back the later
// steps.
TEST(OracleSession, ConnectProbesTheDbaViewsEntersTheSchemaAndNamesTheModule) {
    struct SCase {
        const char* name;
        const char16_t* database;
        const char16_t* user;
        bool dba_views;
        std::vector<std::string> sent;
        const char* schema;
    };
    const SCase kCases[] = {
        {"user_schema",
         u"",
         u"scott",
         true,
         {kDbaProbe, "ALTER SESSION SET current_schema = \"SCOTT\"", kSetModule},
         "SCOTT"},
        {"database_wins",
         u"hr",
         u"scott",
         false,
         {kDbaProbe, "ALTER SESSION SET current_schema = \"HR\"", kSetModule},
         "HR"},
        {"non_ascii_user",
         nullptr,
         u"m\u00fcller",
         true,
         {kDbaProbe, "ALTER SESSION SET current_schema = \"M\u00dcLLER\"", kSetModule},
         "M\u00dcLLER"},
        {"no_name_no_switch", nullptr, nullptr, true, {kDbaProbe, kSetModule}, ""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_ORACLE);
        // Only the refused probe needs a scripted response, since the fake command lets unscripted
        // statements succeed.
        if (!c.dba_views) {
            command.AddResponse({.text = CStringFromUtf8(kDbaProbe), .succeed = false});
        }
        COracleScriptor dialect;
        std::int32_t session_id = 0;
        EXPECT_TRUE(dialect.DetectServerVersion(&command, c.database, c.user, session_id));
        EXPECT_EQ(dialect.HasDbaViews, c.dba_views);
        EXPECT_THAT(SentTexts(command), ElementsAreArray(c.sent));
        EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), c.schema);
    }

    // A session that breaks off stops the steps; the connection still counts.
    CFakeDbCommand command(DBMS_ORACLE);
    // An exception is handled differently from a plain failure. A refused probe, as in
    // "database_wins", still lets the switch and the module call go out, while a DBException ends
    // the sequence after the probe. The caller gets true in both cases.
    command.AddResponse({.text = CStringFromUtf8(kDbaProbe), .action = [](CDbCommand&) { throw DBException(); }});
    COracleScriptor dialect;
    std::int32_t session_id = 0;
    EXPECT_TRUE(dialect.DetectServerVersion(&command, u"", u"scott", session_id));
    EXPECT_THAT(SentTexts(command), ElementsAre(kDbaProbe));
    EXPECT_FALSE(dialect.HasDbaViews);

    // Without a command nothing can be probed, yet the schema is still taken from the user name
    // and folded, "ann" to "ANN", so names can be qualified offline.
    EXPECT_TRUE(dialect.DetectServerVersion(nullptr, u"", u"ann", session_id)) << "offline";
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "ANN");
}

// InitSession turns the option word into ExecFlags, but keeps two of the bits only on a condition:
// 0x8000 needs a row from the metadata probe, and 0x2000000 needs HasDbaViews, which has to be set
// beforehand. DetectServerVersion therefore comes before InitSession on a real connection.
TEST(OracleSession, SessionOptionsSendTheirStatements) {
    struct SCase {
        const char* name;
        std::int32_t options;
        bool dba_views;
        bool metadata_package;
        std::vector<std::string> sent;
        DWORD flags;
    };
    constexpr const char* kEnable = "BEGIN\nSYS.DBMS_OUTPUT.ENABLE;\nEND;";
    constexpr const char* kDisable = "BEGIN\nSYS.DBMS_OUTPUT.DISABLE;\nEND;";
    // DBMS_OUTPUT is switched one way or the other each time: without 0x1000 an explicit DISABLE
    // is sent. The metadata probe goes out only when 0x8000 is asked for. In the last row
    // 0x2000000 | 0x4000 without DBA views leaves 0x4000, so dropping one bit does not disturb its
    // neighbours.
    const SCase kCases[] = {
        {"nothing", 0, true, true, {kDisable}, 0},
        {"server_output_and_autocommit", 0x1000 | 0x2000, true, true, {kEnable}, 0x3000},
        {"metadata_package_there", 0x8000, true, true, {kDisable, kMetadataProbe}, 0x8000},
        {"metadata_package_missing", 0x8000, true, false, {kDisable, kMetadataProbe}, 0},
        {"dba_views_readable", 0x2000000, true, true, {kDisable}, 0x2000000},
        {"dba_views_unreadable", 0x2000000 | 0x4000, false, true, {kDisable}, 0x4000},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_ORACLE);
        // An empty row list still makes the probe succeed. That is the "metadata_package_missing"
        // case, in which the flag must go although no error occurred.
        std::vector<std::vector<SFakeValue>> rows;
        if (c.metadata_package) {
            rows.push_back({CString(u"SYS")});
        }
        command.AddResponse(
            {.text = CStringFromUtf8(kMetadataProbe), .results = {SFakeResult({SFakeColumn(u"OWNER")}, rows)}});
        COracleScriptor dialect;
        dialect.HasDbaViews = c.dba_views;
        dialect.InitSession(&command, c.options, u"PLAN_TABLE");
        EXPECT_THAT(SentTexts(command), ElementsAreArray(c.sent));
        EXPECT_EQ(dialect.ExecFlags, c.flags);
        bool mode_sent = false;
        // The back end gets the option word as the caller passed it, not the filtered ExecFlags.
        // With the package missing it still sees 0x8000 while ExecFlags ends up as 0. Other
        // control calls may be recorded as well, so the loop picks this one by its code.
        for (const SFakeControlCall& call : command.GetControlCalls()) {
            if (call.code == DBCTL_TRANSACTION_MODE) {
                EXPECT_EQ(call.option, c.options);
                mode_sent = true;
            }
        }
        EXPECT_TRUE(mode_sent) << "the back end never saw the options";
    }

    // A negative option word switches auto-commit over and keeps the rest.
    COracleScriptor dialect;
    dialect.InitSession(nullptr, 0x1000, u"");
    // The smallest 32-bit integer has just the sign bit set, so OR-ing an option into it gives a
    // negative word. Starting from 0x1000, kToggle | 0x2000 gives 0x3000, the same word again
    // gives 0x1000, and kToggle alone changes nothing. The sign bit itself must not show up in
    // ExecFlags.
    constexpr std::int32_t kToggle = std::numeric_limits<std::int32_t>::min();
    dialect.InitSession(nullptr, kToggle | 0x2000, u"");
    EXPECT_EQ(dialect.ExecFlags, 0x3000u);
    dialect.InitSession(nullptr, kToggle | 0x2000, u"");
    EXPECT_EQ(dialect.ExecFlags, 0x1000u);
    dialect.InitSession(nullptr, kToggle, u"");
    EXPECT_EQ(dialect.ExecFlags, 0x1000u);
}

TEST(OracleSession, ThePlanTableSettingLosesItsSchemaVariable) {
    struct SCase {
        const char16_t* setting;
        const char* plan_table;
    };
    // Removing the variable leaves the dot in front, and ".PLAN_TABLE" is the mark by which the
    // plan code later knows to put the current schema there. The schema is filled in when a plan
    // is run, not here, so a later schema switch is followed. A null setting counts as an empty
    // one.
    const SCase kCases[] = {
        {u"$(CURRENT_SCHEMA).PLAN_TABLE", ".PLAN_TABLE"},
        {u"TOOLS.PLAN_TABLE", "TOOLS.PLAN_TABLE"},
        {u"", ""},
        {nullptr, ""},
    };
    for (const SCase& c : kCases) {
        COracleScriptor dialect;
        dialect.InitSession(nullptr, 0, c.setting);
        EXPECT_EQ(U8(dialect.PlanTable), c.plan_table);
    }
}

// ---- Schema ----------------------------------------------------------------------------------------------

// The name is switched to as written, quoted, and remembered as the server
// folds names; a name holding a double quote cannot be one and never
// reaches the server.
TEST(OracleSession, SwitchingTheSchemaQuotesTheNameAndRemembersItInCapitals) {
    struct SCase {
        const char* name;
        const char16_t* schema;
        bool refused_by_server;
        std::vector<std::string> sent;
        bool result;
        const char* current;
    };
    // The statement carries the name exactly as given, while the remembered copy is in capitals:
    // "hr" is sent as "hr" and kept as "HR". An apostrophe has no meaning inside a quoted
    // identifier and passes unchanged. Both kinds of refusal return false and leave SCOTT in
    // place.
    const SCase kCases[] = {
        {"lower_case", u"hr", false, {"ALTER SESSION SET current_schema = \"hr\""}, true, "HR"},
        {"mixed_with_blank",
         u"My Schema",
         false,
         {"ALTER SESSION SET current_schema = \"My Schema\""},
         true,
         "MY SCHEMA"},
        {"apostrophe", u"o'neil", false, {"ALTER SESSION SET current_schema = \"o'neil\""}, true, "O'NEIL"},
        {"double_quote_refused", u"x\" ; DROP USER y; --", false, {}, false, "SCOTT"},
        {"server_refuses", u"NOBODY", true, {"ALTER SESSION SET current_schema = \"NOBODY\""}, false, "SCOTT"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_ORACLE);
        if (c.refused_by_server) {
            command.SetDefaultResponse({.succeed = false});
        }
        COracleScriptor dialect;
        // Starting from a known schema shows that a refused switch does not overwrite it.
        dialect.CurrentDatabase.Assign(u"SCOTT");
        EXPECT_EQ(dialect.SetCurrentDatabase(&command, c.schema), c.result);
        EXPECT_THAT(SentTexts(command), ElementsAreArray(c.sent));
        EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), c.current);
        // A name turned down by the dialect itself has no server message to explain it, so the
        // dialect adds one to the command. It is marked with error 1, so that it reads as a
        // failure and not as a note.
        if (!c.result && !c.refused_by_server) {
            ASSERT_EQ(command.messages.size(), 1u);
            EXPECT_THAT(U8(command.messages[0].text), HasSubstr("double quote"));
            EXPECT_EQ(command.messages[0].error, 1);
        }
    }
    // Without a command the switch is only remembered, with the same folding. The check for a
    // double quote comes first, so a bad name leaves "HR" in place here too.
    COracleScriptor dialect;
    EXPECT_TRUE(dialect.SetCurrentDatabase(nullptr, u"hr"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "HR");
    EXPECT_FALSE(dialect.SetCurrentDatabase(nullptr, u"a\"b")) << "checked without a command too";
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "HR");
}

// The server is asked for its schema only after an ALTER SESSION may have
// changed it: asking runs a query, which would close a result still being
// read. The answer leaves the remembered schema as it is.
TEST(OracleSession, TheSchemaIsAskedOfTheServerAfterAnAlterSession) {
    constexpr const char16_t* kQuery = u"SELECT SYS_CONTEXT ('USERENV', 'SESSION_SCHEMA') FROM DUAL";
    constexpr const char* kQuery8 = "SELECT SYS_CONTEXT ('USERENV', 'SESSION_SCHEMA') FROM DUAL";
    CFakeDbCommand command(DBMS_ORACLE);
    // The first query is answered with "hr_app" once. After that the second response applies and
    // the query fails, which the later steps use to reach the fallback.
    command.AddResponse(
        {.text = kQuery, .once = true, .results = {SFakeResult({SFakeColumn(u"S")}, {{CString(u"hr_app")}})}});
    command.AddResponse({.text = kQuery, .succeed = false});
    COracleScriptor dialect;
    dialect.CurrentDatabase.Assign(u"SCOTT");
    // No ALTER SESSION has run yet, so the remembered schema is the answer and nothing is sent.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "SCOTT");
    EXPECT_THAT(SentTexts(command), IsEmpty());

    SDBDataSet data_set;
    // The statement is recognised by its first words, whatever their case, with a comment in front
    // and a line break between ALTER and SESSION.
    ASSERT_TRUE(
        dialect.ExecuteStatement(&command, data_set, u"  /* switch */ alter\nsession SET current_schema = hr_app"));
    // The server's answer is handed on as it came, in lower case, and not folded like the
    // remembered name.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "hr_app");
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "SCOTT");
    // The answer is kept until the next ALTER SESSION, so repeated calls do not query again. It
    // also serves a call without a command.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "hr_app") << "asked once";
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(nullptr)), "hr_app");
    // The same words inside a string literal must not count as an ALTER SESSION, or this harmless
    // SELECT would cause another query.
    ASSERT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 'ALTER SESSION' FROM dual"));
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "hr_app");

    // This statement drops the kept answer "hr_app". The new query fails, so the result falls back
    // to the remembered "SCOTT" and not to the outdated answer.
    ASSERT_TRUE(dialect.ExecuteStatement(&command, data_set, u"ALTER SESSION SET current_schema = nobody"));
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "SCOTT") << "a failed query";
    // Two ALTER SESSION statements ran, so exactly two queries are allowed. A third would mean
    // that a kept answer was not used or that the SELECT set off a query.
    int queries = 0;
    for (const std::string& sent : SentTexts(command)) {
        queries += sent == kQuery8 ? 1 : 0;
    }
    EXPECT_EQ(queries, 2);

    // A switch made through the dialect replaces whatever was known before: the result is the
    // folded "HR", neither the earlier fallback nor the "hr" that was sent.
    ASSERT_TRUE(dialect.SetCurrentDatabase(&command, u"hr"));
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "HR");
}

// ---- Statements and plans --------------------------------------------------------------------------------

TEST(OracleSession, APlanIsExplainedUnderItsOwnIdAndReadFromThePlanTable) {
    struct SCase {
        const char* name;
        DWORD mode;
        const char16_t* plan_table;
        const char* into;
        const char* from;
        int result_kind;
    };
    // With no table set, the INTO clause is left out and the plan is read from an unqualified
    // PLAN_TABLE. A leading dot takes the current schema, ".PLAN_TABLE" giving "SCOTT.PLAN_TABLE",
    // and a full name such as TOOLS.PLANS is used as it is. Both statements must name the same
    // table, or the query would look where no rows were written.
    const SCase kCases[] = {
        {"text_default_table", EXEC_TEXT_PLAN, u"", "", " FROM PLAN_TABLE ", RESULT_KIND_ORDINARY},
        {"text_schema_table", EXEC_TEXT_PLAN, u"$(CURRENT_SCHEMA).PLAN_TABLE", " INTO SCOTT.PLAN_TABLE",
         " FROM SCOTT.PLAN_TABLE ", RESULT_KIND_ORDINARY},
        {"graphical_own_table", EXEC_GRAPHICAL_PLAN, u"TOOLS.PLANS", " INTO TOOLS.PLANS", " FROM TOOLS.PLANS ",
         RESULT_KIND_XML_PLAN},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_ORACLE);
        COracleScriptor dialect;
        dialect.InitSession(nullptr, 0, c.plan_table);
        dialect.CurrentDatabase.Assign(u"SCOTT");
        // The mode is added after InitSession, because InitSession with options 0 leaves ExecFlags
        // without a plan mode.
        dialect.ExecFlags |= c.mode;
        SDBDataSet data_set;
        // The doubled quote shows that the statement is appended after FOR untouched. EXPLAIN PLAN
        // takes it as SQL and not as a string, so escaping it again would change it.
        ASSERT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT * FROM emp WHERE ename = 'O''Brien'"));
        const std::vector<std::string> sent = SentTexts(command);
        ASSERT_EQ(sent.size(), 2u);
        const std::string explain_head = "EXPLAIN PLAN SET STATEMENT_ID = '";
        // A search with rfind from position 0 can match only at the very start, so a result of 0
        // means "begins with".
        ASSERT_EQ(sent[0].rfind(explain_head, 0), 0u) << sent[0];
        // The id is made up at run time, so it is read back from the first statement: the text
        // between the opening quote and the next one. The plan query must then filter on that same
        // id, or it would mix in rows that other plans left in the table.
        const std::size_t id_end = sent[0].find('\'', explain_head.size());
        const std::string id = sent[0].substr(explain_head.size(), id_end - explain_head.size());
        EXPECT_FALSE(id.empty());
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
        EXPECT_EQ(sent[0], explain_head + id + "'" + c.into + " FOR SELECT * FROM emp WHERE ename = 'O''Brien'");
        EXPECT_THAT(sent[1], HasSubstr(std::string(c.from) + "WHERE STATEMENT_ID = '" + id + "' ORDER BY ID, DEPTH"));
        // The two modes read different columns. A text plan indents OPERATION by two blanks for
        // each level of DEPTH, while a graphical plan needs ID and PARENT_ID to build its tree.
        if (c.mode == EXEC_GRAPHICAL_PLAN) {
            EXPECT_EQ(sent[1].rfind("SELECT ID, PARENT_ID, DEPTH, POSITION, OPERATION, COST", 0), 0u) << sent[1];
        } else {
            EXPECT_EQ(sent[1].rfind("SELECT LPAD (' ', 2 * DEPTH) || OPERATION OPERATION, OBJECT_OWNER", 0), 0u)
                << sent[1];
        }
        // The result kind on the command tells whoever reads the result whether to show rows or
        // draw a plan.
        EXPECT_EQ(command.resultKind, c.result_kind);
    }

    // An EXPLAIN PLAN the server refuses ends the run with its reason: no
    // plan is read.
    CFakeDbCommand command(DBMS_ORACLE);
    // The statement id differs from run to run, so the response can match only on the beginning of
    // the text. It applies once, which leaves later plans on this command free to succeed.
    command.AddResponse({.text = u"EXPLAIN PLAN",
                         .match = EFakeMatch::Prefix,
                         .once = true,
                         .succeed = false,
                         .messages = {SDbMessage(u"ORA-02402: PLAN_TABLE not found", CString(), 1)}});
    COracleScriptor dialect;
    dialect.ExecFlags = EXEC_TEXT_PLAN;
    SDBDataSet data_set;
    EXPECT_FALSE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1 FROM dual"));
    EXPECT_EQ(SentTexts(command).size(), 1u);
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(U8(command.messages[0].text), "ORA-02402: PLAN_TABLE not found");

    // A schema that needs quotes gets them in front of the plan table.
    dialect.InitSession(nullptr, EXEC_TEXT_PLAN, u"$(CURRENT_SCHEMA).PLAN_TABLE");
    ASSERT_TRUE(dialect.SetCurrentDatabase(nullptr, u"my schema"));
    command.AddResponse({.text = u"EXPLAIN PLAN", .match = EFakeMatch::Prefix});
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1 FROM dual"));
    // Index 0 is still the refused EXPLAIN PLAN from above, so the new pair is at 1 and 2. The
    // schema was folded to MY SCHEMA, and its blank makes the quotes necessary in both statements.
    EXPECT_THAT(SentTexts(command)[1], HasSubstr("' INTO \"MY SCHEMA\".PLAN_TABLE FOR SELECT 1 FROM dual"));
    EXPECT_THAT(SentTexts(command)[2], HasSubstr(" FROM \"MY SCHEMA\".PLAN_TABLE WHERE"));
}

// With no plan mode in ExecFlags the text goes out once and unchanged. Without a command the call
// returns false and does not fail in some harder way.
TEST(OracleSession, OutsideAPlanTheStatementRunsAsWritten) {
    CFakeDbCommand command(DBMS_ORACLE);
    COracleScriptor dialect;
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"DELETE FROM t WHERE name = 'O''Brien'"));
    EXPECT_THAT(SentTexts(command), ElementsAre("DELETE FROM t WHERE name = 'O''Brien'"));
    EXPECT_FALSE(dialect.ExecuteStatement(nullptr, data_set, u"SELECT 1 FROM dual"));
}

// ---- Password --------------------------------------------------------------------------------------------

TEST(OracleSession, ChangePasswordGoesThroughTheBackEnd) {
    struct SCase {
        const char* name;
        std::optional<KScriptedUserPrompt::SPasswordAnswer> answer; // nullopt: cancelled
        bool refused;
        bool result;
        const char* password;
    };
    // The new password contains an apostrophe, a double quote and a non-ASCII letter, and must
    // arrive without escaping since it never becomes part of a statement. Cancelling the prompt
    // returns true: the user's choice is not an error, and the old password stays in use.
    const SCase kCases[] = {
        {"changed", KScriptedUserPrompt::SPasswordAnswer{u"old", u"n\u00e9w'\"pw"}, false, true, "n\u00e9w'\"pw"},
        {"refused", KScriptedUserPrompt::SPasswordAnswer{u"old", u"short"}, true, false, "old"},
        {"cancelled", std::nullopt, false, true, "old"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        // The answer has to be queued before ChangePassword runs, because the dialect asks for the
        // passwords itself through the prompt in scope.
        prompt->PushPasswordChange(c.answer);
        CFakeDbCommand command(DBMS_ORACLE);
        // An empty optional means that the back end refused the change, and any text means that it
        // went through.
        command.SetControlResult(DBCTL_CHANGE_PASSWORD,
                                 c.refused ? std::optional<CString>() : std::optional<CString>(CString(u"ok")));
        COracleScriptor dialect;
        // The password is passed in and out. It is replaced only once the back end has accepted
        // the new one, so a refused or cancelled change leaves the value that still opens a
        // connection.
        CString password(u"old");
        EXPECT_EQ(dialect.ChangePassword(&command, u"scott", password, 0), c.result);
        EXPECT_EQ(U8(password), c.password);
        EXPECT_THAT(SentTexts(command), IsEmpty()) << "no statement carries a password";
        if (c.answer) {
            // Exactly one request is made, with the user, the old and the new password in that
            // order. A refused change is not tried again, and a cancelled one never gets this far.
            const std::vector<SFakeControlCall> calls = command.GetControlCalls();
            ASSERT_EQ(calls.size(), 1u);
            const SFakeControlCall& call = calls[0];
            EXPECT_EQ(call.code, DBCTL_CHANGE_PASSWORD);
            EXPECT_EQ(U8(call.text1), "scott");
            EXPECT_EQ(U8(call.text2), "old");
            EXPECT_EQ(U8(call.text3), U8(c.answer->newPassword));
        } else {
            EXPECT_THAT(command.GetControlCalls(), IsEmpty());
        }
    }
    COracleScriptor dialect;
    CString password(u"old");
    EXPECT_FALSE(dialect.ChangePassword(nullptr, u"scott", password, 0));
}

// ---- Names and literals ----------------------------------------------------------------------------------

TEST(OracleSession, NamesAreQuotedWhenNotInCapitalsOrNotPlain) {
    struct SCase {
        const char16_t* name;
        const char* written;
    };
    // Oracle folds unquoted names to capitals, so "abc" without quotes would find ABC instead. The
    // characters # and _ are plain inside a name but not at its start, hence A#1 as against
    // "#ABC". SELECT is quoted as a reserved word, while DUAL stays bare although it is in the
    // keyword table.
    const SCase kCases[] = {
        {u"ABC", "ABC"},           {u"A#1", "A#1"},       {u"A$B_C", "A$B_C"},   {u"abc", "\"abc\""},
        {u"Abc", "\"Abc\""},       {u"#ABC", "\"#ABC\""}, {u"_ABC", "\"_ABC\""}, {u"A B", "\"A B\""},
        {u"SELECT", "\"SELECT\""}, {u"DUAL", "DUAL"},
    };
    COracleScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(U8(c.name));
        EXPECT_EQ(U8(dialect.QuoteIdentifier(c.name, u'\0')), c.written);
    }
    EXPECT_FALSE(dialect.IsIdentifierChar(u'#', /*first_position=*/true));
    EXPECT_TRUE(dialect.IsIdentifierChar(u'#', /*first_position=*/false));
    EXPECT_FALSE(dialect.IsIdentifierChar(u'@', /*first_position=*/false));
}

TEST(OracleSession, QualifiedNamesTakeOwnerAndPackageAsAsked) {
    struct SCase {
        const char* name;
        const char16_t* owner;
        const char16_t* object_name;
        const char16_t* parent;
        std::int32_t object_flags;
        DWORD flags;
        const char* written;
    };
    // NAME_OWNER_IF_OTHER compares the owner with the current schema without regard to case, so
    // "scott" counts as SCOTT. The PUBLIC synonym loses its owner even under NAME_WITH_OWNER,
    // since PUBLIC.DUAL is not a name Oracle accepts unquoted. A packaged routine keeps its
    // package whether or not the owner is asked for. Each part is quoted on its own, so the dot in
    // "Emp.Data" stays inside the name.
    const SCase kCases[] = {
        {"own_schema_left_out", u"SCOTT", u"EMP", nullptr, 0, NAME_OWNER_IF_OTHER, "EMP"},
        {"own_schema_any_case", u"scott", u"EMP", nullptr, 0, NAME_OWNER_IF_OTHER, "EMP"},
        {"other_schema", u"HR", u"EMP", nullptr, 0, NAME_OWNER_IF_OTHER, "HR.EMP"},
        {"forced", u"SCOTT", u"EMP", nullptr, 0, NAME_WITH_OWNER, "SCOTT.EMP"},
        {"not_asked", u"HR", u"EMP", nullptr, 0, 0, "EMP"},
        {"public_synonym", u"PUBLIC", u"DUAL", nullptr, 0x100000, NAME_WITH_OWNER, "DUAL"},
        {"packaged_routine", u"HR", u"RAISE_PAY", u"PAYROLL", 0x20, NAME_WITH_OWNER, "HR.PAYROLL.RAISE_PAY"},
        {"quoted_parts", u"hr", u"Emp.Data", nullptr, 0, NAME_WITH_OWNER | NAME_QUOTED, "\"hr\".\"Emp.Data\""},
        {"quoted_packaged", u"HR", u"f", u"Pk", 0x20, NAME_QUOTED, "\"Pk\".\"f\""},
    };
    COracleScriptor dialect;
    dialect.CurrentDatabase.Assign(u"SCOTT");
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SDbObject object;
        object.Set(nullptr, c.owner, c.object_name, c.parent, OBJ_FUNCTION, c.object_flags);
        // The old content must be replaced: a function that appended would return "staleEMP".
        CString out(u"stale");
        EXPECT_EQ(U8(dialect.FormatQualifiedName(object, out, c.flags)), c.written);
    }
}

TEST(OracleSession, DateLiteralsCarryTheirOwnMask) {
    struct SCase {
        const char* name;
        SDateTime value;
        int style;
        bool as_timestamp;
        const char* literal;
    };
    // Only the time is set, so the value has no date part and the literal must not invent one.
    SDateTime time_only;
    time_only.SetTime(13, 5, 9, 0);
    // A literal with an explicit mask is read the same way whatever the session's NLS date format
    // is. The mask holds just the parts the value has: midnight gives a date alone, and a value
    // without a date gives the time alone. MI stands for minutes, because MM is the month. In the
    // timestamp row the fraction 120000 is written with all six digits, which FF reads.
    const SCase kCases[] = {
        {"date_and_time_default", SDateTime::Make(2024, 2, 29, 13, 5, 9), -1, false,
         "to_date ('2024-02-29 13:05:09', 'YYYY-MM-DD HH24:MI:SS')"},
        {"midnight_is_a_date", SDateTime::Make(2024, 2, 29), 3, false, "to_date ('2024-02-29', 'YYYY-MM-DD')"},
        {"time_only", time_only, 3, false, "to_date ('13:05:09', 'HH24:MI:SS')"},
        {"german_style", SDateTime::Make(2001, 12, 31, 23, 59, 58), 4, false,
         "to_date ('31.12.2001 23.59.58', 'DD.MM.YYYY HH24.MI.SS')"},
        {"timestamp", SDateTime::Make(2024, 2, 29, 13, 5, 9, 120000), 3, true,
         "to_timestamp ('2024-02-29 13:05:09.120000', 'YYYY-MM-DD HH24:MI:SS.FF')"},
    };
    COracleScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KFixedString256 out;
        EXPECT_EQ(U8(dialect.FormatDateTimeLiteral(out, c.value, c.style, c.as_timestamp)), c.literal);
    }
}

// ---- Constant answers ------------------------------------------------------------------------------------

TEST(OracleSession, ConstantAnswers) {
    COracleScriptor dialect;
    struct SText {
        int index;
        const char* text;
    };
    // The last two rows use indexes that have no text, 14 and 0, and these must give an empty
    // string.
    const SText kTexts[] = {
        {DIALECT_DATABASE_FOLDER, "Schemas"},
        {DIALECT_ROUTINE_SEPARATOR, "("},
        {DIALECT_DEFAULT_OWNER, ""},
        {DIALECT_VARIABLE_PREFIX, "l_"},
        {DIALECT_QUOTE_PAIR, "\"\""},
        {DIALECT_SUBST_OPEN, "&"},
        {DIALECT_SUBST_CLOSE, ""},
        {DIALECT_SUBST_OPEN2, "$("},
        {DIALECT_SUBST_CLOSE2, ")"},
        {DIALECT_STATEMENT_END, ";\n"},
        {DIALECT_PART_END, ";\n\n"},
        {DIALECT_EXEC_LINE_END, "\n"},
        {DIALECT_STRING_QUOTE, "'"},
        {14, ""},
        {0, ""},
    };
    for (const SText& text : kTexts) {
        EXPECT_EQ(U8(dialect.GetDialectString(text.index)), text.text) << text.index;
    }
    // The single bit moves left until it is shifted out of the 32-bit word and the value becomes
    // 0, so all 32 capabilities are asked one by one. The mask 0x10622010 has six bits set, and
    // every other capability must be denied.
    for (DWORD capability = 1; capability != 0; capability <<= 1) {
        EXPECT_EQ(dialect.HasCapability(capability), (capability & 0x10622010u) != 0) << std::hex << capability;
    }
    EXPECT_EQ(dialect.GetCommentStyles(), 2);
    EXPECT_EQ(dialect.GetQuotingRule(), 3);
    EXPECT_EQ(dialect.GetSupportedObjectTypes(), 0x1FCFEu);

    EXPECT_TRUE(dialect.IsCompoundBlockKeyword(TK_KW_IF));
    EXPECT_TRUE(dialect.IsCompoundBlockKeyword(TK_KW_LOOP));
    EXPECT_FALSE(dialect.IsCompoundBlockKeyword(TK_KW_BEGIN));
    EXPECT_EQ(dialect.RoutineKindToObjectType(TK_KW_FROM), OBJ_FUNCTION | OBJ_PACKAGE);
    EXPECT_EQ(dialect.RoutineKindToObjectType(TK_KW_SELECT), OBJ_FUNCTION | OBJ_PACKAGE);
    EXPECT_EQ(dialect.RoutineKindToObjectType(TK_KW_CALL), 0u);
    EXPECT_EQ(dialect.RoutineKindToObjectType(0x20000), 0u);
    EXPECT_EQ(dialect.RoutineKindToObjectType(TK_KW_EXECUTE), OBJ_PROCEDURE | OBJ_FUNCTION | OBJ_PACKAGE);

    // SQL*Plus words are script commands, in any case; SQL words are not.
    for (const char16_t* word : {u"spool", u"PROMPT", u"Set", u"xquery", u"$define", u"CMD", u"Exit"}) {
        // The match ignores case and covers the whole word. "SPOOLER" begins with a command and
        // "SE" is the beginning of one, yet neither counts.
        EXPECT_TRUE(dialect.IsScriptCommand(word)) << U8(word);
    }
    for (const char16_t* word : {u"SELECT", u"SPOOLER", u"SE", u""}) {
        EXPECT_FALSE(dialect.IsScriptCommand(word)) << U8(word);
    }
    // A hit returns the class flag together with the word's length in the low bits, and 0 means no
    // match. Only the given number of characters is looked at, so "DESCRIBE me" with length 8 is
    // read as DESCRIBE.
    EXPECT_EQ(dialect.ClassifyName(u"prompt", 6), KW_SCRIPT_COMMAND | 6u);
    EXPECT_EQ(dialect.ClassifyName(u"PROMPTS", 7), 0u);
    EXPECT_EQ(dialect.ClassifyName(u"DESCRIBE me", 8), KW_SCRIPT_COMMAND | 8u) << "the length counts";
}

TEST(OracleSession, KeywordTableIsSortedCountedAndFlagged) {
    COracleScriptor dialect;
    int count = 0;
    const SKeywordInfo* table = dialect.GetKeywordTable(count);
    // The count is checked with ASSERT because the loop below uses it as the bound for reading the
    // table.
    ASSERT_EQ(count, 307);
    ASSERT_EQ(count, kOracleKeywordCount);
    int help_rows = 0;
    for (int row = 0; row < count; ++row) {
        SCOPED_TRACE(U8(table[row].Text));
        // The length is stored with each row rather than measured, so a text edited without its
        // length would go unnoticed elsewhere.
        EXPECT_EQ(KeywordLength(table[row]), static_cast<int>(std::u16string_view(table[row].Text).size()));
        if (row > 0) {
            // The comparison ignores case and must be strictly less, so it also rules out two rows
            // that differ only in case.
            EXPECT_LT(CompareNoCase(table[row - 1].Text, table[row].Text), 0) << "out of order";
        }
        if (table[row].Help != nullptr && (table[row].Flags & KW_FUNCTION) != 0) {
            ++help_rows;
        }
    }
    EXPECT_EQ(help_rows, 78);

    struct SRow {
        const char16_t* text;
        DWORD flags;
        const char* help;
    };
    // Flags are compared exactly, so an extra bit fails as much as a missing one. A null help text
    // here means that the row's help is not checked, not that it must be absent.
    const SRow kRows[] = {
        {u"abs", 0x20000, "n!n"},
        {u"add_months", 0x20000, "date!date!integer"},
        {u"decode", 0x20000, "result!expr!search!result [, ... expr, search, result]!default"},
        {u"nvl", 0x20000, "expr!expr1!expr2"},
        {u"AFTER", 0x10840, nullptr},
        {u"tablespace", 0x10840, nullptr},
        {u"ELSIF", 0x10440, nullptr},
        {u"EXCEPTION", 0x10540, nullptr},
        {u"EXIT", 0x11840, nullptr},
        {u"RAISE_APPLICATION_ERROR", 0x20840, nullptr},
        {u"BITMAP", 0x4010000, nullptr},
        {u"DUAL", 0x2010000, nullptr},
        {u"SYSDATE", 0x40000, nullptr},
        {u"LOCALTIMESTAMP", 0x60000, nullptr},
        {u"trunc", 0x30000, nullptr},
        {u"sql%rowcount", 0x200000, nullptr},
        {u"VARIABLE", 0x100000, "!name [VARCHAR2 | DATE | NUMBER]"},
        {u"VARCHAR2", 0x10000, nullptr},
    };
    for (const SRow& row : kRows) {
        SCOPED_TRACE(U8(row.text));
        const SKeywordInfo* found = dialect.FindKeyword(row.text, /*common=*/false);
        ASSERT_NE(found, nullptr);
        // The low bits hold the word's length, 3 for "abs", and are masked off so that the table
        // above lists the flags alone.
        EXPECT_EQ(found->Flags & ~KW_LENGTH_MASK, row.flags);
        if (row.help != nullptr) {
            ASSERT_NE(found->Help, nullptr);
            EXPECT_EQ(U8(found->Help), row.help);
        }
    }
}

// ---- Through the Oracle back end -------------------------------------------------------------------------

// The dialect drives a COracleCommand on the fake client library as a
// connection does: what the server is sent is what the fake prepared.
class OracleSessionOnBackEnd : public COracleCommandTestBase {
protected:
    // The fake ends each prepared statement with a line "--", and the four characters of that mark
    // are skipped. "A\n--\nB\n--\n" gives A and B: the marks are found at 1 and 6, and the next
    // start is 5 and then 10. Anything after the last mark is left out.
    std::vector<std::string> Prepared() const {
        std::vector<std::string> texts;
        const std::string all = m_fake.Text("prepared");
        std::size_t start = 0;
        for (std::size_t end = all.find("\n--\n"); end != std::string::npos; end = all.find("\n--\n", start)) {
            texts.push_back(all.substr(start, end - start));
            start = end + 4;
        }
        return texts;
    }

    // The test framework builds a new fixture for each test, so no flags or schema carry over from
    // one to the next.
    COracleScriptor m_dialect;
};

TEST_F(OracleSessionOnBackEnd, ConnectAndSessionOptions) {
    // The fake has to know the probe and its row before the dialect runs, because the row is what
    // keeps 0x8000 in ExecFlags.
    const int metadata = m_fake.AddStatement(kMetadataProbe, kOciSelect);
    m_fake.AddColumn(metadata, "OWNER", 1, 128);
    m_fake.AddRow(metadata, {"SYS"});
    ASSERT_TRUE(Connect());
    std::int32_t session_id = 0;
    ASSERT_TRUE(m_dialect.DetectServerVersion(m_command.get(), nullptr, u"scott", session_id));
    EXPECT_EQ(m_dialect.VersionLevel, 2) << "the fake's banner names release 19";
    EXPECT_TRUE(m_dialect.HasDbaViews);
    EXPECT_EQ(U8(m_dialect.CurrentDatabase.GetText()), "SCOTT");
    m_dialect.InitSession(m_command.get(), 0x1000 | 0x8000, u"$(CURRENT_SCHEMA).PLAN_TABLE");
    // Both calls share one log, so this checks the order across them: the three connect statements
    // first, then DBMS_OUTPUT, then the metadata probe.
    EXPECT_THAT(Prepared(), ElementsAre(kDbaProbe, "ALTER SESSION SET current_schema = \"SCOTT\"", kSetModule,
                                        "BEGIN\nSYS.DBMS_OUTPUT.ENABLE;\nEND;", kMetadataProbe));
    EXPECT_EQ(m_dialect.ExecFlags, 0x9000u);
    EXPECT_EQ(U8(m_dialect.PlanTable), ".PLAN_TABLE");

    ASSERT_TRUE(m_dialect.SetCurrentDatabase(m_command.get(), u"hr"));
    // Here just the latest prepared statement is read, not the whole log that Prepared splits.
    EXPECT_EQ(m_fake.Text("prepare"), "ALTER SESSION SET current_schema = \"hr\"");
    EXPECT_EQ(U8(m_dialect.CurrentDatabase.GetText()), "HR");
}

TEST_F(OracleSessionOnBackEnd, ABlockReturnsTheVariablesItUsesInDeclarationOrder) {
    // The block's text must equal what the dialect sends once the VARIABLE lines and the closing
    // "/" are taken off the script.
    const int block = m_fake.AddStatement("BEGIN\n  :b := 'Gr\xc3\xbc\xc3\x9f'; :a := 42;\nEND;", kOciBegin);
    m_fake.SetOutput(block, ":a", "42");
    m_fake.SetOutput(block, ":b", "Gr\xc3\xbc\xc3\x9f");
    ASSERT_TRUE(Connect());
    // The block assigns :b before :a, while the script declares a before b, so the expected order
    // of results can only come from the declarations. The variable "unused" must be neither bound
    // nor returned.
    KRemainingScript remaining{
        CString(u"VARIABLE a NUMBER\nVARIABLE b VARCHAR2(20)\nVARIABLE unused NUMBER\nBEGIN\n  :b := 'Gr\u00fc\u00df'; "
                u":a := 42;\nEND;\n/\n")};
    CString statement;
    // One call takes in the three VARIABLE lines and returns the block, since the declarations are
    // handled on the client and are not statements for the server.
    ASSERT_TRUE(m_dialect.GetNextStatement(nullptr, m_command.get(), statement, remaining, /*enable_variables=*/true));
    CString rest;
    EXPECT_FALSE(m_dialect.GetNextStatement(nullptr, m_command.get(), rest, remaining, /*enable_variables=*/true))
        << "the \"/\" line is no statement";
    SDBDataSet data_set;
    ASSERT_TRUE(m_dialect.ExecuteStatement(m_command.get(), data_set, statement)) << Messages();
    EXPECT_EQ(m_fake.Calls("OCIBindByName"), 2) << "only the variables the block uses";
    std::vector<std::string> results;
    // Each variable comes back as a result set of its own, with a single row and the variable's
    // name as the column name.
    while (m_command->MoreResults()) {
        ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
        ASSERT_EQ(data_set.GetRowCount(), 1);
        results.push_back(U8(data_set.GetColumnName(0)) + "=" + U8(data_set.GetValueText(0, 0)));
    }
    EXPECT_THAT(results, ElementsAre(":a=42", ":b=Gr\xc3\xbc\xc3\x9f"));
}

TEST_F(OracleSessionOnBackEnd, ExplainPlanIntoTheSchemasPlanTableThenThePlanQuery) {
    ASSERT_TRUE(Connect());
    m_dialect.InitSession(nullptr, 0, u"$(CURRENT_SCHEMA).PLAN_TABLE");
    m_dialect.CurrentDatabase.Assign(u"SCOTT");
    for (const DWORD mode : {EXEC_TEXT_PLAN, EXEC_GRAPHICAL_PLAN}) {
        SCOPED_TRACE(mode);
        // Clearing the fake's log limits the count of two statements to this mode's own run.
        m_fake.Reset();
        m_dialect.ExecFlags = mode;
        // The command is shared by both modes and keeps its result kind, so it is put back to
        // ordinary before each run. Otherwise a kind left by an earlier run could pass for this
        // one's.
        m_command->resultKind = RESULT_KIND_ORDINARY;
        SDBDataSet data_set;
        ASSERT_TRUE(m_dialect.ExecuteStatement(m_command.get(), data_set, u"SELECT * FROM emp")) << Messages();
        const std::vector<std::string> prepared = Prepared();
        ASSERT_EQ(prepared.size(), 2u);
        EXPECT_THAT(prepared[0], HasSubstr("' INTO SCOTT.PLAN_TABLE FOR SELECT * FROM emp"));
        EXPECT_EQ(prepared[0].rfind("EXPLAIN PLAN SET STATEMENT_ID = '", 0), 0u);
        EXPECT_THAT(prepared[1], HasSubstr(" FROM SCOTT.PLAN_TABLE WHERE STATEMENT_ID = '"));
        EXPECT_EQ(m_command->resultKind, mode == EXEC_GRAPHICAL_PLAN ? RESULT_KIND_XML_PLAN : RESULT_KIND_ORDINARY);
    }
}

} // namespace
