// The Sybase ASE dialect's session and catalog without a server: the version
// level and release mark read from the banner, the statements sent around a
// statement in each plan form, the session options, the "use" statements
// around an operation of another database, the object cache read from
// catalog rows, the index and key lists, names, the password statement and
// the keyword table.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/sql_lexer.h"
#include "dialects/sybase/dialect_sybase.h"
#include "dialects/tests/catalog_test_support.h"
#include "foundation/date_time.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/utf_text.h"

// A named namespace: under a unity build the helpers below share a
// translation unit with other tests' helpers.
namespace sybase_dialect_test {

using catalog_test::ExecutedTexts;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Object flags of the cache entries.
constexpr std::int32_t kTemporaryFlag = 0x1;
// On the entries built from catalog rows this marks a user object of dbo, whose name can be
// written without its owner. FormatQualifiedName reads it: with the flag "orders" stays bare,
// without it the owner goes in front.
constexpr std::int32_t kOwnerOptionalFlag = 0x10;
// Comes from bit 0x400 of the row's sysstat2 word, so a proxy table stays an OBJ_TABLE entry and
// differs by this flag alone.
constexpr std::int32_t kProxyFlag = 0x80;
// Comes from sysstat2 bit 0x800 and is added to kProxyFlag, not put in its place: a row with 0x400
// | 0x800 gets both flags.
constexpr std::int32_t kExistingProxyFlag = 0x100;
// The cache has its own numbering: the catalog's sysstat2 bit 0x10 on a procedure becomes 0x200
// here, so the two words must not be compared directly.
constexpr std::int32_t kChainedFlag = 0x200;
// Set from sysstat2 bit 0x20. Beware that 0x400 means this in the cache's flags, but a proxy table
// in the catalog's sysstat2.
constexpr std::int32_t kAnyModeFlag = 0x400;
// In the rows below, the system procedures of dbo carry this flag in place of kOwnerOptionalFlag,
// while the one owned by Verkauf carries neither.
constexpr std::int32_t kSystemRoutineFlag = 0x10000;

// The masks the cache load reads its lists with.
constexpr DWORD kListMaskBefore15 = 0x3177E;
// Differs from the mask before 15 by the one bit 0x800, the bit that lets functions into the
// cache: 0x3177E | 0x800 is 0x31F7E.
constexpr DWORD kListMaskFrom15 = 0x31F7E;
// Narrower than the list masks: read with it, the same rows lose their functions and triggers,
// while tables, views and procedures stay.
constexpr DWORD kSystemProcedureMask = 0x406;

// ---- Version ---------------------------------------------------------------------------------------------

// Each test of the banner overrides the ones before; the release mark is
// looked for after the first character only. One dialect detects every
// banner in turn, as a connection that is opened again does.
TEST(SybaseDialect, BannerGivesTheVersionLevelAndReleaseMark) {
    struct SCase {
        const char* name;
        // There are three states, not two: nullopt makes the query fail, an empty text makes it
        // succeed without a row, and other text is the one row's value.
        std::optional<const char16_t*> banner; // nullopt: the query fails
        std::int32_t level;
        std::int32_t mark;
    };
    // The level does not grow with the release: 15.5 and 15.7 give level 3, but 16.0 gives level 2
    // like 15.0.3, with mark 0. The mark is what tells 15.5 (5) from 15.7 (7) within level 3. Code
    // that compares levels must allow for this.
    const SCase kCases[] = {
        {"11.9", u"Adaptive Server Enterprise/11.9.2/1031/P/NT (IX86)/OS 4.0/FBO/Wed Aug 25 05:20:19 1999", 0, 0},
        {"12.5.4",
         u"Adaptive Server Enterprise/12.5.4/EBF 15432 ESD#8/P/NT (IX86)/OS 4.0/ase1254/2105/32-bit/OPT/Sat May 17 "
         u"2008",
         1, 0},
        {"15.0.3",
         u"Adaptive Server Enterprise/15.0.3/EBF 16736 ESD#2/P/Sun_svr4/OS 5.8/ase1503/2708/64-bit/FBO/Fri Jul 24 2009",
         2, 0},
        {"15.5",
         u"Adaptive Server Enterprise/15.5/EBF 18164 SMP ESD#2/P/x86_64/Enterprise Linux/asear155/2514/64-bit/FBO", 3,
         5},
        {"15.7",
         u"Adaptive Server Enterprise/15.7/EBF 21708 SMP SP110/P/x86_64/Enterprise Linux/ase157sp11x/3546/64-bit/FBO",
         3, 7},
        {"15.7_in_lower_case", u"adaptive server enterprise/15.7/ebf 21708 smp sp110/p/x86_64", 3, 7},
        {"16.0",
         u"Adaptive Server Enterprise/16.0 SP03 PL02/EBF 27413 SMP/P/x86_64/SLES 11.1/ase160sp03pl02x/3096/64-bit", 2,
         0},
        {"15.0_and_16.0_in_one_banner", u"Adaptive Server Enterprise/15.0.3 upgraded to 16.0", 2, 0},
        {"release_at_the_very_start_is_no_mark", u"15.7.0.110", 3, 0},
        {"query_refused", std::nullopt, 0, 0},
        {"no_banner_row", u"", 0, 0},
    };
    CSQLSybaseScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        // Picks the fake's answer for the banner state. The text is compared by its first
        // character, so nullopt has to be ruled out before the pointer is read.
        if (!c.banner.has_value()) {
            command.AddResponse(FakeError(u"select @@version", u"refused"));
        } else if (**c.banner == u'\0') {
            command.AddResponse(FakeRows(u"select @@version", {{u"banner"}}, {}));
        } else {
            command.AddResponse(FakeRows(u"select @@version", {{u"banner"}}, {{CString(*c.banner)}}));
        }
        // These two answers are the same in every round, so that a difference between cases can
        // come from the banner alone.
        command.AddResponse(FakeRows(u"select db_name(@@TEMPDBID)", {{u"name"}}, {{CString(u"tempdb_Zwei")}}));
        command.AddResponse(FakeRows(u"select @@spid", {{u"spid", DSV_INT}}, {{std::int32_t{23}}}));
        // Neither 6 nor 9 is expected by a case. A detection that leaves a field alone when the
        // banner is refused or empty would therefore show up here, instead of passing on a value
        // from the round before.
        dialect.VersionLevel = 6;
        dialect.ReleaseMark = 9;
        std::int32_t session_id = 0;
        // The result is true for the refused banner too: a server that does not tell its version
        // is taken as level 0 and the connection goes on.
        EXPECT_TRUE(dialect.DetectServerVersion(&command, u"shop", u"sa", session_id));
        EXPECT_EQ(dialect.VersionLevel, c.level);
        EXPECT_EQ(dialect.ReleaseMark, c.mark);
        // The id comes back through the reference argument, converted from the single row of the
        // @@spid query.
        EXPECT_EQ(session_id, 23);
        EXPECT_EQ(U8(dialect.TempDatabase), "tempdb_Zwei");
        // The list is the same in every case, so a refused banner must not keep the two later
        // questions from being sent. Their order counts as well.
        EXPECT_THAT(ExecutedTexts(command),
                    ElementsAre("select @@version", "select db_name(@@TEMPDBID)", "select @@spid"));
    }
}

// A server that does not name its temporary database keeps "tempdb"; one
// without a session id leaves the caller's.
TEST(SybaseDialect, TemporaryDatabaseStaysTempdbWhenNotAnswered) {
    // An error and an empty result are different paths through the detection, and both have to end
    // at the default name.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "no_rows");
        CSQLSybaseScriptor dialect;
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        command.AddResponse(FakeRows(u"select @@version", {{u"banner"}}, {{CString(u"Adaptive Server/12.5.4")}}));
        if (refused) {
            command.AddResponse(FakeError(u"select db_name(@@TEMPDBID)", u"Incorrect syntax"));
        } else {
            command.AddResponse(FakeRows(u"select db_name(@@TEMPDBID)", {{u"name"}}, {}));
        }
        // A value that no answer supplies: no row is registered for the @@spid query here, so 41
        // can survive only if the detection leaves the argument alone.
        std::int32_t session_id = 41;
        EXPECT_TRUE(dialect.DetectServerVersion(&command, u"shop", u"sa", session_id));
        EXPECT_EQ(U8(dialect.TempDatabase), "tempdb");
        EXPECT_EQ(session_id, 41);
        // The banner was read before the temporary database was asked for, and the failure of the
        // later question must not undo the level.
        EXPECT_EQ(dialect.VersionLevel, 1);
    }
}

// Functions are objects of the lists from 15.0 on.
TEST(SybaseDialect, SupportedObjectTypesByLevel) {
    CSQLSybaseScriptor dialect;
    // Indexed by the level: 0 and 1 share the mask without functions, 2 and 3 the one with them.
    const DWORD kExpected[] = {kListMaskBefore15, kListMaskBefore15, kListMaskFrom15, kListMaskFrom15};
    for (int level = 0; level < 4; ++level) {
        // One object goes through all levels, so the mask has to be worked out from VersionLevel
        // at each call. A mask remembered from the first call would fail at level 2.
        dialect.VersionLevel = level;
        EXPECT_EQ(dialect.GetSupportedObjectTypes(), kExpected[level]) << "level " << level;
    }
}

// ---- Statements and plans ------------------------------------------------------------------------------

// The statements sent around one statement in each plan form. Both plans
// send the statement under NOEXEC, so asking for the plan of a DELETE
// deletes nothing; NOEXEC goes off before the plan option, also after a
// failure.
// The plan rows are the messages of more than two characters, line feeds
// made blanks, and they leave the message list.
TEST(SybaseDialect, PlanFormsSendTheirStatementsAroundTheStatement) {
    // The non-ASCII letter and the doubled apostrophe show that the statement reaches the command
    // character for character: it is neither quoted again nor converted on the way.
    const char16_t* kStatement = u"DELETE FROM \"Bücher\" WHERE owner = 'O''Brien'";
    const std::string statement = U8(kStatement);
    // One run of ExecuteStatement: the flags and level choose the plan form, the two failure
    // switches say which statement the server refuses, and the rest is what must be sent and left
    // in the result set.
    struct SCase {
        const char* name;
        DWORD flags;
        std::int32_t level;
        bool fails;
        std::vector<std::string> sent;
        std::vector<std::string> rows; // the result set's rows; empty: untouched
        bool xml;
        // Has a default so that the cases before the last can leave it out. It refuses the NOEXEC
        // statement itself, while "fails" alone refuses the user's statement.
        bool noexec_refused = false;
    };
    // Three rows from the four messages registered below. The message of two blanks is dropped for
    // its length, "STEP 1\nThe type of query is DELETE." becomes one row with a blank at the line
    // feed, and the last message's three line feeds give a single row too.
    const std::vector<std::string> kPlanRows = {"QUERY PLAN FOR STATEMENT 1 (at line 1).",
                                                "STEP 1 The type of query is DELETE.",
                                                "FROM TABLE Bücher Nested iteration. Table Scan."};
    // Level 1 with the graphical flag sends the same list as the text plan, as XML plans start at
    // level 2. The parse-only run begins with NOEXEC OFF because a session under NOEXEC would not
    // carry out the SET SHOWPLAN that follows. When NOEXEC itself is refused the statement must
    // not be sent at all, since it would then really run and delete rows; only the plan option is
    // taken back.
    const SCase kCases[] = {
        {"no_plan", 0, 2, false, {statement}, {}, false},
        {"no_plan_statistics_alone", EXEC_STATISTICS, 2, false, {statement}, {}, false},
        {"text_plan",
         EXEC_TEXT_PLAN,
         1,
         false,
         {"SET SHOWPLAN ON", "SET NOEXEC ON", statement, "SET NOEXEC OFF", "SET SHOWPLAN OFF"},
         kPlanRows,
         false},
        {"graphical_plan_before_15_is_text",
         EXEC_GRAPHICAL_PLAN,
         1,
         false,
         {"SET SHOWPLAN ON", "SET NOEXEC ON", statement, "SET NOEXEC OFF", "SET SHOWPLAN OFF"},
         kPlanRows,
         false},
        {"text_plan_refused_still_ends_noexec",
         EXEC_TEXT_PLAN,
         3,
         true,
         {"SET SHOWPLAN ON", "SET NOEXEC ON", statement, "SET NOEXEC OFF", "SET SHOWPLAN OFF"},
         {},
         false},
        {"text_plan_of_a_parse_only_run",
         EXEC_TEXT_PLAN | EXEC_PARSE_ONLY,
         3,
         false,
         {"SET NOEXEC OFF", "SET SHOWPLAN ON", "SET NOEXEC ON", statement, "SET NOEXEC OFF", "SET SHOWPLAN OFF"},
         kPlanRows,
         false},
        {"xml_plan_runs_under_noexec_too",
         EXEC_GRAPHICAL_PLAN,
         2,
         false,
         {"SET plan FOR show_final_plan_xml TO message ON", "SET NOEXEC ON", statement, "SET NOEXEC OFF",
          "SELECT showplan_in_xml(0)", "SET plan FOR show_final_plan_xml off"},
         {"<query><planVersion>1.0</planVersion></query>"},
         true},
        {"noexec_refused_sends_no_statement",
         EXEC_GRAPHICAL_PLAN,
         2,
         true,
         {"SET plan FOR show_final_plan_xml TO message ON", "SET NOEXEC ON", "SET plan FOR show_final_plan_xml off"},
         {},
         false,
         true},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLSybaseScriptor dialect;
        dialect.VersionLevel = c.level;
        dialect.ExecFlags = c.flags;
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        // The fake hands these messages over when the statement runs, as a server delivers its
        // showplan output. They are registered for every case, also for those that ask for no
        // plan.
        SFakeResponse run{.text = kStatement, .succeed = !c.fails};
        run.messages = {SDbMessage(u"QUERY PLAN FOR STATEMENT 1 (at line 1)."), SDbMessage(u"  "),
                        SDbMessage(u"STEP 1\nThe type of query is DELETE."),
                        SDbMessage(u"FROM TABLE\nBücher\nNested iteration.\nTable Scan.")};
        // The error comes after the plan lines, so the failing runs hold both kinds of message at
        // once.
        if (c.fails) {
            run.messages.emplace_back(u"Permission denied", u"", 1, 1);
        }
        // Matches the NOEXEC statement alone; the plan option before it still succeeds and
        // therefore has to be switched off again.
        if (c.noexec_refused) {
            command.AddResponse(SFakeResponse{.text = u"SET NOEXEC ON", .succeed = false});
        }
        command.AddResponse(run);
        // Registered in each case but asked for only by the XML form, so a text plan that sent
        // this query would be caught by the list of sent statements.
        command.AddResponse(FakeRows(u"SELECT showplan_in_xml(0)", {{u"plan"}},
                                     {{CString(u"<query><planVersion>1.0</planVersion></query>")}}));
        SDBDataSet data_set;
        // Gives the result set a recognisable shape, one column and no rows. A run that yields no
        // plan must leave exactly that behind.
        data_set.AddColumn(DSV_TEXT, u"untouched");
        // The case with NOEXEC refused also sets "fails", so it expects false although the
        // statement itself was not sent.
        EXPECT_EQ(dialect.ExecuteStatement(&command, data_set, kStatement), !c.fails);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.sent));
        // The kind on the command tells its reader how to take the single text in the result set.
        // It turns to XML only for the successful XML plan; the refused one has to stay ordinary.
        EXPECT_EQ(command.resultKind, c.xml ? RESULT_KIND_XML_PLAN : RESULT_KIND_ORDINARY);
        // An empty row list stands for "untouched": still no rows, and still the one column added
        // above.
        if (c.rows.empty()) {
            EXPECT_EQ(data_set.GetRowCount(), 0);
            EXPECT_EQ(data_set.GetColumnCount(), 1);
        } else {
            std::vector<std::string> rows;
            for (int row = 0; row < data_set.GetRowCount(); ++row) {
                rows.push_back(U8(data_set.GetText(row, 0)));
            }
            EXPECT_THAT(rows, ElementsAreArray(c.rows));
            // The heading is checked for text plans, whose single column the dialect makes itself.
            // The XML plan comes from a query with a column of its own.
            if (!c.xml) {
                EXPECT_EQ(U8(data_set.GetColumnName(0)), "EXECUTION PLAN");
            }
        }
        // A failure keeps its messages; a plan's lines are no messages.
        if (c.fails) {
            EXPECT_FALSE(command.messages.empty());
        } else if (c.flags != 0 && (c.flags & (EXEC_TEXT_PLAN | EXEC_GRAPHICAL_PLAN)) != 0) {
            EXPECT_THAT(command.messages, IsEmpty());
        }
    }
}

// SetPlanMode sends the options that hold for a whole run, InitSession those that hold for the
// connection, and ResetSession lifts the row limit. Options of one call are joined into a single
// batch, one per line, so two options cost one round trip. Plan flags send nothing here, because
// ExecuteStatement puts the plan options around each statement itself.
TEST(SybaseDialect, PlanModeAndSessionOptions) {
    struct SCase {
        const char* name;
        DWORD flags;
        std::vector<std::string> on;
        std::vector<std::string> off;
    };
    // An empty list means that no batch is sent, not that an empty one is. When both options are
    // set, they are switched off in the same order in which they were switched on.
    const SCase kCases[] = {
        {"none", 0, {}, {}},
        {"text_plan_is_sent_with_the_statement", EXEC_TEXT_PLAN, {}, {}},
        {"parse_only", EXEC_PARSE_ONLY, {"SET NOEXEC ON\n"}, {"SET NOEXEC OFF\n"}},
        {"statistics", EXEC_STATISTICS, {"SET STATISTICS IO, TIME ON\n"}, {"SET STATISTICS IO, TIME OFF\n"}},
        {"both_in_one_batch",
         EXEC_PARSE_ONLY | EXEC_STATISTICS,
         {"SET NOEXEC ON\nSET STATISTICS IO, TIME ON\n"},
         {"SET NOEXEC OFF\nSET STATISTICS IO, TIME OFF\n"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLSybaseScriptor dialect;
        dialect.ExecFlags = c.flags;
        // Separate commands for on and off keep the two lists apart, since a command collects the
        // texts of everything it ran.
        CFakeDbCommand on(DBMS_SYBASE_ASE);
        dialect.SetPlanMode(&on, /*off=*/false);
        EXPECT_THAT(ExecutedTexts(on), ElementsAreArray(c.on));
        CFakeDbCommand off(DBMS_SYBASE_ASE);
        dialect.SetPlanMode(&off, /*off=*/true);
        EXPECT_THAT(ExecutedTexts(off), ElementsAreArray(c.off));
    }

    struct SOptionCase {
        const char* name;
        std::int32_t options;
        std::vector<std::string> sent;
    };
    // The last case adds the bit 0x100000, which has no SET statement of its own: it must add
    // nothing to the batch and yet be kept in ExecFlags.
    const SOptionCase kOptions[] = {
        {"none", 0, {}},
        {"quoted_identifiers", 0x800, {"SET QUOTED_IDENTIFIER ON\n"}},
        {"ansi_null", 0x80, {"SET ANSINULL ON\n"}},
        {"both_and_others", 0x800 | 0x80 | 0x100000, {"SET QUOTED_IDENTIFIER ON\nSET ANSINULL ON\n"}},
    };
    for (const SOptionCase& c : kOptions) {
        SCOPED_TRACE(c.name);
        CSQLSybaseScriptor dialect;
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        dialect.InitSession(&command, c.options, nullptr);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.sent));
        // The options are stored whole, including those that sent nothing. Other methods read them
        // later; SetCurrentDatabase, for one, looks there to learn whether quoted identifiers are
        // already on.
        EXPECT_EQ(dialect.ExecFlags, static_cast<DWORD>(c.options));
    }
    CSQLSybaseScriptor dialect;
    CFakeDbCommand command(DBMS_SYBASE_ASE);
    // A row limit set by a user's script stays in force for the session and would cut the catalog
    // lists short. That is why catalog operations and the cache load below start with this
    // statement.
    dialect.ResetSession(&command);
    EXPECT_THAT(ExecutedTexts(command), ElementsAre("SET ROWCOUNT 0"));
}

// ---- Databases -----------------------------------------------------------------------------------------

TEST(SybaseDialect, CurrentDatabaseSwitchAndQuestion) {
    CSQLSybaseScriptor dialect;
    CFakeDbCommand command(DBMS_SYBASE_ASE);
    // Only this text is refused. The other "use" statements have no registered answer and succeed
    // by the fake's default.
    command.AddResponse(FakeError(u"use gone", u"Attempt to locate entry in sysdatabases for database 'gone' failed."));
    EXPECT_TRUE(dialect.SetCurrentDatabase(&command, u"shop"));
    EXPECT_FALSE(dialect.SetCurrentDatabase(&command, u"gone"));
    // The refused switch must leave the old name, as the session is still in "shop". Taking over
    // "gone" would make later operations skip or misdirect their "use" statements.
    EXPECT_EQ(U8(dialect.CurrentDatabase.View()), "shop");
    // A name that must be quoted is; a whole name is kept whatever its length.
    const std::u16string long_name(80, u'd');
    // Needs three statements: the option on, the "use" with the quoted name, and the option off
    // again, so that the session ends as the connection set it up.
    EXPECT_TRUE(dialect.SetCurrentDatabase(&command, u"Säle db"));
    EXPECT_TRUE(dialect.SetCurrentDatabase(&command, long_name.c_str()));
    // All 80 characters come back, so the name is not cut to some fixed length on its way into
    // CurrentDatabase.
    EXPECT_EQ(U8(dialect.CurrentDatabase.View()), U8(long_name));
    // With quoted identifiers off (the connection option) the server would
    // read the quoted name as a string: they are on for that statement.
    EXPECT_THAT(ExecutedTexts(command),
                ElementsAre("use shop", "use gone", "SET QUOTED_IDENTIFIER ON", "use \"Säle db\"",
                            "SET QUOTED_IDENTIFIER OFF", "use " + std::string(80, 'd')));
    CSQLSybaseScriptor quoted_dialect;
    // With the option on from the start there is nothing to switch. An extra OFF afterwards would
    // even take away the setting that the connection asked for.
    quoted_dialect.ExecFlags = EXEC_QUOTED_IDENTIFIER;
    CFakeDbCommand quoted_on(DBMS_SYBASE_ASE);
    EXPECT_TRUE(quoted_dialect.SetCurrentDatabase(&quoted_on, u"Säle db"));
    EXPECT_THAT(ExecutedTexts(quoted_on), ElementsAre("use \"Säle db\""));

    // Asked only when the server reported a change or nothing is known.
    CFakeDbCommand ask(DBMS_SYBASE_ASE);
    ask.AddResponse(FakeRows(u"select db_name ()", {{u"name"}}, {{CString(u"Lager")}}));
    // The name is known from the switch above, so this call sends nothing, although the command
    // holds a different answer.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&ask)), U8(long_name));
    // Marks the remembered name as stale, as after a "use" inside a user's script that the dialect
    // did not send itself.
    ask.SetDatabaseChanged();
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&ask)), "Lager");
    // Without a command the last known name is returned. It is "Lager" by now, so the answer of
    // the call before was stored and not just passed on.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(nullptr)), "Lager");
    // One question for the three calls: the change mark is used up by the first question.
    EXPECT_THAT(ExecutedTexts(ask), ElementsAre("select db_name ()"));
}

// An operation whose row says it runs in the object's database runs between
// two "use" statements when that is another database, and with none on the
// current one (in any letter case). A refused switch runs nothing more.
TEST(SybaseDialect, ObjectDatabaseOperationsRunBetweenUseStatements) {
    // Used only to find out whether the template holds a dependency query for level 2; the cases
    // below each make a dialect of their own.
    CSQLSybaseScriptor probe;
    probe.VersionLevel = 2;
    const SDbObject kProbeObject = MakeObject(u"Lager", u"dbo", u"Bücher", OBJ_TABLE);
    const char16_t* query = probe.GetObjectQuery(kProbeObject, OP_DEPENDENCIES);
    // Without a query the operation has to fail after the reset and before a "use": a switch with
    // nothing to run would move the session for no purpose.
    if (query == nullptr) {
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        SDBDataSet data_set;
        EXPECT_FALSE(probe.RunCatalogOperation(&command, kProbeObject, data_set, OP_DEPENDENCIES, 0));
        EXPECT_THAT(ExecutedTexts(command), ElementsAre("SET ROWCOUNT 0"));
        GTEST_SKIP() << "the template file has no dependency query yet: checked to send no use statement";
    }
    // A marker in the expected lists. The real query text depends on the object's database, which
    // differs from case to case, so it is put in once the object is known.
    const std::string dependencies = "<dependencies>";
    // One run: the object's database, the one the session is believed to be in, and whether the
    // switch is refused.
    struct SCase {
        const char* name;
        const char16_t* schema;
        const char16_t* current; // CurrentDatabase before; empty: unknown
        bool refused;
        std::vector<std::string> sent;
        bool result;
    };
    // With "Lager" asked from "shop" the query is enclosed by "use Lager" and "use shop". "LAGER"
    // against "lager" counts as the same database, and an object without a database stays where
    // the session is. When the current one is unknown it is asked for before the switch, since
    // afterwards the way back could no longer be learned.
    const SCase kCases[] = {
        {"other_database", u"Lager", u"shop", false, {"SET ROWCOUNT 0", "use Lager", dependencies, "use shop"}, true},
        {"current_database_any_case", u"LAGER", u"lager", false, {"SET ROWCOUNT 0", dependencies}, true},
        {"no_database", u"", u"shop", false, {"SET ROWCOUNT 0", dependencies}, true},
        {"current_learned_first",
         u"Lager",
         u"",
         false,
         {"SET ROWCOUNT 0", "select db_name ()", "use Lager", dependencies, "use \"O'Brien db\""},
         true},
        {"switch_refused", u"Lager", u"shop", true, {"SET ROWCOUNT 0", "use Lager"}, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLSybaseScriptor dialect;
        dialect.VersionLevel = 2;
        // Set directly, so that no "use" of the preparation appears among the recorded statements.
        // An empty text means that the database is not known.
        dialect.CurrentDatabase.Assign(c.current);
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        // Present in every case, but only the one that does not know its database may ask. In the
        // others the question would show up as an extra statement.
        command.AddResponse(FakeRows(u"select db_name ()", {{u"name"}}, {{CString(u"O'Brien db")}}));
        if (c.refused) {
            command.AddResponse(FakeError(u"use Lager", u"Database 'Lager' is not available."));
        }
        const SDbObject object = MakeObject(c.schema, u"dbo", u"Bücher", OBJ_TABLE);
        SDBDataSet data_set;
        // Taken from the same dialect that runs the operation, so the comparison covers the order
        // of statements and the switch, not the wording of the template.
        const std::string expected_query = U8(dialect.GetObjectQuery(object, OP_DEPENDENCIES));
        EXPECT_EQ(dialect.RunCatalogOperation(&command, object, data_set, OP_DEPENDENCIES, 0), c.result);
        std::vector<std::string> expected = c.sent;
        // Swaps the marker for the query in a copy of the list; the other texts in it are left as
        // they are.
        std::replace(expected.begin(), expected.end(), dependencies, expected_query);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(expected));
    }
}

// Operations without a flag run where the session is; an unsupported one
// says so and sends nothing after the reset.
TEST(SybaseDialect, OtherOperationsRunWhereTheSessionIs) {
    CSQLSybaseScriptor dialect;
    dialect.VersionLevel = 2;
    dialect.CurrentDatabase.Assign(u"shop");
    const SDbObject object = MakeObject(u"Lager", u"dbo", u"Bücher", OBJ_TABLE);
    CFakeDbCommand command(DBMS_SYBASE_ASE);
    // Answers whatever is sent, so the query's text need not be known here. It is looked at
    // afterwards.
    command.SetDefaultResponse(FakeRows(u"", {{u"a"}}, {{CString(u"x")}}));
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.RunCatalogOperation(&command, object, data_set, OP_TABLES, 0));
    const std::vector<std::string> sent = ExecutedTexts(command);
    // Must stop the test on another count, because the next lines index both elements. Two
    // statements also means that no "use" was sent although the session is in "shop".
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0], "SET ROWCOUNT 0");
    // The query names the other database itself, in front of the two dots, which is why it can run
    // without a switch.
    EXPECT_NE(sent[1].find("Lager..sysobjects"), std::string::npos) << sent[1];
    EXPECT_EQ(data_set.GetRowCount(), 1);

    CFakeDbCommand unsupported(DBMS_SYBASE_ASE);
    // The data set still holds the row of the operation before; what is checked is the result, the
    // statements and the message.
    EXPECT_FALSE(dialect.RunCatalogOperation(&unsupported, object, data_set, OP_SEQUENCES, 0));
    EXPECT_THAT(ExecutedTexts(unsupported), ElementsAre("SET ROWCOUNT 0"));
    ASSERT_FALSE(unsupported.messages.empty());
    // The number is that of the operation asked for, which helps to find the missing case from the
    // text alone.
    EXPECT_EQ(U8(unsupported.messages.back().text.View()), "This operation is not supported. Index: 19");

    // The transaction statements are the built-in ones.
    CFakeDbCommand transactions(DBMS_SYBASE_ASE);
    for (const int operation : {OP_BEGIN_TRANSACTION, OP_COMMIT, OP_ROLLBACK}) {
        // These need neither an object nor the template, hence the empty object. The reset of the
        // row limit goes before each of them as before other operations.
        EXPECT_TRUE(dialect.RunCatalogOperation(&transactions, SDbObject(), data_set, operation, 0));
    }
    EXPECT_THAT(ExecutedTexts(transactions), ElementsAre("SET ROWCOUNT 0", "BEGIN TRANSACTION", "SET ROWCOUNT 0",
                                                         "COMMIT", "SET ROWCOUNT 0", "ROLLBACK"));
}

// The index and key lists read their status words: clustered by status 0x10
// or (a data-only-locked table's) status2 0x200, unique by 0x2, a primary
// key by 0x800.
TEST(SybaseDialect, IndexAndKeyListsReadTheStatusWords) {
    // The catalog's raw list, with both status words as integers. The dialect has to turn it into
    // a different set of columns for each operation, so the names here are not the headings
    // expected below.
    const std::vector<SFakeColumn> columns = {
        {u"Index"}, {u"Table"}, {u"status", DSV_INT}, {u"status2", DSV_INT}, {u"Segment"}};
    // Each row sets another mixture of bits. pk_orders has 0x812, which is 0x800 + 0x10 + 0x2:
    // primary key, clustered and unique. uq_orders has bit 0x2 in status and is clustered through
    // status2 alone; its segment is NULL, which must read as an empty text.
    const std::vector<std::vector<SFakeValue>> rows = {
        {CString(u"ix_Bücher"), CString(u"Bücher"), std::int32_t{0x10}, std::int32_t{0}, CString(u"default")},
        {CString(u"ix_dol"), CString(u"O'Brien"), std::int32_t{0}, std::int32_t{0x200}, CString(u"data_seg")},
        {CString(u"ix_unique"), CString(u"MixedCase"), std::int32_t{0x2}, std::int32_t{0}, CString(u"default")},
        {CString(u"pk_orders"), CString(u"orders"), std::int32_t{0x812}, std::int32_t{0}, CString(u"default")},
        {CString(u"uq_orders"), CString(u"orders"), std::int32_t{0x1002}, std::int32_t{0x200}, SFakeValue()},
    };
    struct SCase {
        int operation;
        std::vector<std::string> headings;
        std::vector<std::vector<std::string>> expected;
    };
    // Both operations read the same rows. The index list keeps the segment and puts words in place
    // of the two status words; the key list has no segment and puts the primary column before the
    // clustered one. The spelling differs as well: "NON-CLUSTERED" for indexes, "NONCLUSTERED" for
    // keys.
    const SCase kCases[] = {
        {OP_INDEXES,
         {"Index Name", "Table", "Clustered", "Unique", "Segment"},
         {{"ix_Bücher", "Bücher", "CLUSTERED", "NON-UNIQUE", "default"},
          {"ix_dol", "O'Brien", "CLUSTERED", "NON-UNIQUE", "data_seg"},
          {"ix_unique", "MixedCase", "NON-CLUSTERED", "UNIQUE", "default"},
          {"pk_orders", "orders", "CLUSTERED", "UNIQUE", "default"},
          {"uq_orders", "orders", "CLUSTERED", "UNIQUE", ""}}},
        {OP_KEYS,
         {"Key Name", "Table", "Primary", "Clustered"},
         {{"ix_Bücher", "Bücher", "UNIQUE", "CLUSTERED"},
          {"ix_dol", "O'Brien", "UNIQUE", "CLUSTERED"},
          {"ix_unique", "MixedCase", "UNIQUE", "NONCLUSTERED"},
          {"pk_orders", "orders", "PRIMARY KEY", "CLUSTERED"},
          {"uq_orders", "orders", "UNIQUE", "CLUSTERED"}}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.operation);
        CSQLSybaseScriptor dialect;
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        SFakeResponse response = FakeRows(u"sysindexes", columns, rows);
        // The two operations send different queries that both read sysindexes, so matching on a
        // part of the text lets one response serve either.
        response.match = EFakeMatch::Contains;
        command.AddResponse(response);
        SDBDataSet data_set;
        // Only the database is filled in, as for a list over the whole database; owner and name
        // are empty.
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, MakeObject(u"shop", u"", u"", 0), data_set, c.operation, 0));
        // The counts are asserted, not just expected, because the loops below index the expected
        // lists by the data set's columns and rows.
        ASSERT_EQ(data_set.GetColumnCount(), static_cast<int>(c.headings.size()));
        for (int column = 0; column < data_set.GetColumnCount(); ++column) {
            EXPECT_EQ(U8(data_set.GetColumnName(column)), c.headings[column]);
        }
        ASSERT_EQ(data_set.GetRowCount(), static_cast<int>(c.expected.size()));
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            for (int column = 0; column < data_set.GetColumnCount(); ++column) {
                EXPECT_EQ(U8(data_set.GetText(row, column)), c.expected[row][column]) << row << "," << column;
            }
        }
    }
}

// ---- Object cache ---------------------------------------------------------------------------------------

std::vector<SFakeColumn> ObjectListColumns() {
    // The nine columns are read by position, so their order has to match the values that ObjectRow
    // puts together. The last one becomes the entry's "altered" value and may be NULL.
    return {{u"Name"},
            {u"Owner"},
            {u"Type"},
            {u"IsSystem", DSV_INT},
            {u"DbName"},
            {u"id", DSV_INT},
            {u"crdate", DSV_DATETIME},
            {u"sysstat2", DSV_INT},
            {u"second", DSV_INT}};
}

// 2024-03-01 as the whole day number the cache keeps.
constexpr std::int32_t kMarch1 = 45352;

// Builds one row in the order of ObjectListColumns. The defaults make a plain object of the
// database "Lager" without status bits and with NULL in the last column. The creation time has
// hours and minutes on purpose: the cache keeps whole days, so 18:30 must vanish from the stored
// value.
std::vector<SFakeValue> ObjectRow(const char16_t* name, const char16_t* owner, const char16_t* code, int system,
                                  std::int32_t id, std::int32_t sysstat2 = 0,
                                  std::optional<std::int32_t> second = std::nullopt,
                                  const char16_t* database = u"Lager") {
    return {CString(name),
            CString(owner),
            CString(code),
            std::int32_t{system},
            CString(database),
            id,
            SDateTime::Make(2024, 3, 1, 18, 30),
            sysstat2,
            second.has_value() ? SFakeValue(*second) : SFakeValue()};
}

// What one cache entry must look like. An id of 0 means that the id is not compared, for entries
// whose list supplies none.
struct SExpectedEntry {
    const char* name;
    OBJECT_TYPE type;
    std::int32_t flags;
    std::int32_t id;
};

// Checks the whole content of a cache. First the names as a set with counts, so a missing, an
// extra and a doubled entry are all found; then type, flags and id of each entry through a lookup
// by name. The order of the entries is left open.
void ExpectEntries(const KObjectCache& cache, const std::vector<SExpectedEntry>& expected) {
    std::vector<std::string> names;
    for (const SDbObject& object : cache) {
        names.push_back(U8(object.name));
    }
    std::vector<std::string> expected_names;
    for (const SExpectedEntry& entry : expected) {
        expected_names.push_back(entry.name);
    }
    EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(expected_names));
    for (const SExpectedEntry& entry : expected) {
        SCOPED_TRACE(entry.name);
        // Goes through the cache's own lookup and not through the loop above, so that an entry
        // which is present but cannot be found by name fails too.
        const SDbObject* object = cache.FindByName(U16(entry.name).c_str());
        // Leaves only this helper when it fails; the calling test goes on with its next checks.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->type, entry.type);
        EXPECT_EQ(object->flags, entry.flags);
        if (entry.id != 0) {
            EXPECT_EQ(object->id, entry.id);
        }
    }
}

// Every type code of the object list and the sysstat2 flags, read with the
// masks of the cache load: "PR" (a prepared statement's plan) never, codes
// of no listed kind never, functions from 15.0 on, system tables only where
// the mask asks for system objects.
TEST(SybaseDialect, ObjectRowsMapTypeCodesAndStatusFlags) {
    // One row for each code the object list can bring, with owners varied so that the owner flag
    // is seen both set and not set. The two system procedures name sybsystemprocs as their
    // database.
    const std::vector<std::vector<SFakeValue>> rows = {
        ObjectRow(u"orders", u"dbo", u"U", 0, 101),
        ObjectRow(u"O'Brien's Bücher", u"Verkauf", u"U ", 0, 102), // a fixed-width code keeps its blank
        ObjectRow(u"MixedCase_Proxy", u"dbo", u"U", 0, 103, 0x400),
        ObjectRow(u"existing_proxy", u"dbo", u"U", 0, 104, 0x400 | 0x800),
        ObjectRow(u"sysindexes", u"dbo", u"S", 1, 2),
        ObjectRow(u"v_orders", u"Verkauf", u"V", 0, 105),
        ObjectRow(u"p_chained", u"dbo", u"P", 0, 106, 0x10),
        ObjectRow(u"p_anymode", u"Verkauf", u"P", 0, 107, 0x20, 7),
        ObjectRow(u"xp_cmd", u"dbo", u"XP", 0, 108),
        ObjectRow(u"f_scalar", u"dbo", u"SF", 0, 109),
        ObjectRow(u"orders_trg", u"dbo", u"TR", 0, 110),
        ObjectRow(u"*ss0001_prepared", u"dbo", u"PR", 0, 111),
        ObjectRow(u"d_zero", u"dbo", u"D", 0, 112),
        ObjectRow(u"r_positive", u"dbo", u"R", 0, 113),
        ObjectRow(u"fk_orders", u"dbo", u"RI", 0, 114),
        ObjectRow(u"cc_total", u"dbo", u"C", 0, 115),
        ObjectRow(u"sp_who", u"dbo", u"P", 1, 116, 0, std::nullopt, u"sybsystemprocs"),
        ObjectRow(u"sp_Ünïcode", u"Verkauf", u"P", 1, 117, 0, std::nullopt, u"sybsystemprocs"),
    };
    // What the widest mask of the cases gives. The rows with the codes PR, D, R, RI and C have no
    // entry here, so they are dropped under every mask; defaults and rules reach the cache through
    // lists of their own. For p_chained the flags are 0x10 for the owner dbo and 0x200 from
    // sysstat2 0x10, together 0x210.
    const std::vector<SExpectedEntry> kAll = {
        {"orders", OBJ_TABLE, kOwnerOptionalFlag, 101},
        {"O'Brien's Bücher", OBJ_TABLE, 0, 102},
        {"MixedCase_Proxy", OBJ_TABLE, kOwnerOptionalFlag | kProxyFlag, 103},
        {"existing_proxy", OBJ_TABLE, kOwnerOptionalFlag | kProxyFlag | kExistingProxyFlag, 104},
        {"sysindexes", OBJ_TABLE | OBJ_SYSTEM, 0, 2},
        {"v_orders", OBJ_VIEW, 0, 105},
        {"p_chained", OBJ_PROCEDURE, kOwnerOptionalFlag | kChainedFlag, 106},
        {"p_anymode", OBJ_PROCEDURE, kAnyModeFlag, 107},
        {"xp_cmd", OBJ_PROCEDURE, kOwnerOptionalFlag, 108},
        {"f_scalar", OBJ_FUNCTION, kOwnerOptionalFlag, 109},
        {"orders_trg", OBJ_TRIGGER, kOwnerOptionalFlag, 110},
        {"sp_who", OBJ_PROCEDURE | OBJ_SYSTEM, kSystemRoutineFlag, 116},
        {"sp_Ünïcode", OBJ_PROCEDURE | OBJ_SYSTEM, 0, 117},
    };
    struct SCase {
        const char* name;
        DWORD mask;
        // Names the entries of kAll that the mask keeps out, which states the effect of each mask
        // in a few words without repeating the whole list.
        std::vector<const char*> left_out;
    };
    // The system procedures load under masks without OBJ_SYSTEM as well, as soon as procedures are
    // asked for; it is the system table that needs that bit. Reading the bit as a condition for
    // every system object would lose sp_who and its like.
    const SCase kCases[] = {
        {"before_15", kListMaskBefore15, {"sysindexes", "f_scalar"}},
        {"from_15", kListMaskFrom15, {"sysindexes"}},
        {"with_system_tables", kListMaskFrom15 | OBJ_SYSTEM, {}},
        {"system_procedures", kSystemProcedureMask, {"sysindexes", "f_scalar", "orders_trg"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        command.AddResponse(FakeRows(u"LIST", ObjectListColumns(), rows));
        // LoadObjectRows sends nothing itself; it reads the rows the command has open. So the
        // query has to be run first, and anew for each case, as the rows are used up.
        ASSERT_TRUE(command.Execute(u"LIST", 0));
        CSQLSybaseScriptor dialect;
        KObjectCache cache;
        ASSERT_TRUE(dialect.LoadObjectRows(&command, cache, c.mask));
        std::vector<SExpectedEntry> expected;
        for (const SExpectedEntry& entry : kAll) {
            // Compares the contents of the names, not the pointers, since the two lists hold
            // separate literals.
            if (std::none_of(c.left_out.begin(), c.left_out.end(),
                             [&](const char* name) { return std::string(name) == entry.name; })) {
                expected.push_back(entry);
            }
        }
        ExpectEntries(cache, expected);
        // Found although stored with capitals: the lookup ignores letter case and takes the
        // apostrophes as ordinary characters.
        const SDbObject* quoted = cache.FindByName(u"o'brien's bücher");
        ASSERT_NE(quoted, nullptr);
        // The entry's schema is the row's database name, while the owner has a field of its own.
        // The two are easily confused when a name is put together.
        EXPECT_EQ(U8(quoted->schema), "Lager");
        EXPECT_EQ(U8(quoted->owner), "Verkauf");
        EXPECT_EQ(quoted->created, kMarch1);
        EXPECT_EQ(quoted->altered, 0); // column 9 NULL
        // The value 7 comes from the row's last column. With the NULL above, which gives 0, both
        // ways through that column are covered.
        EXPECT_EQ(cache.FindByName(u"p_anymode")->altered, 7);
    }
}

// A list with fewer columns than the object list's is no object list.
TEST(SybaseDialect, ShortObjectListIsPassedOver) {
    // LoadObjectRows counts the columns before it reads by position. Too few leave the cache
    // empty, and the result is still true, so that a cache load can go on with its next list.
    CSQLSybaseScriptor dialect;
    CFakeDbCommand command(DBMS_SYBASE_ASE);
    command.AddResponse(
        FakeRows(u"LIST", {{u"Name"}, {u"Owner"}, {u"Type"}}, {{CString(u"t"), CString(u"dbo"), CString(u"U")}}));
    ASSERT_TRUE(command.Execute(u"LIST", 0));
    KObjectCache cache;
    EXPECT_TRUE(dialect.LoadObjectRows(&command, cache, kListMaskFrom15));
    EXPECT_TRUE(cache.IsEmpty());
    // Without a command there is nothing to read, which is no failure either.
    EXPECT_TRUE(dialect.LoadObjectRows(nullptr, cache, kListMaskFrom15));
}

// The catalog queries the cache load sends, from the family's template file.
struct SListStep {
    int operation; // 0: the system procedures
    std::vector<SFakeColumn> columns;
    std::vector<std::vector<SFakeValue>> rows;
};

// The cache load: what it sends in which order, what each list adds, and
// that a list the server refuses (a DBException) is passed over while the
// others load.
TEST(SybaseDialect, LoadObjectCacheReadsEachList) {
    const std::vector<SFakeColumn> two_columns = {{u"a"}, {u"b"}};
    // The order here is the order in which the load must send its queries. The column order
    // differs between the lists: defaults and rules give name and owner, user types give owner and
    // name, so reading one like the other would swap "dbo" and "money_t".
    const std::vector<SListStep> kSteps = {
        {OP_OBJECTS,
         ObjectListColumns(),
         {ObjectRow(u"orders", u"dbo", u"U", 0, 101), ObjectRow(u"Bücher", u"Verkauf", u"V", 0, 102),
          ObjectRow(u"*ss0001", u"dbo", u"PR", 0, 103)}},
        {0, ObjectListColumns(), {ObjectRow(u"sp_who", u"dbo", u"P", 1, 116, 0, std::nullopt, u"sybsystemprocs")}},
        {OP_DEFAULTS, two_columns, {{CString(u"d_zero"), CString(u"DBO")}}},
        {OP_RULES, two_columns, {{CString(u"r_positive"), CString(u"Verkauf")}}},
        {OP_USER_TYPES,
         two_columns,
         {{CString(u"dbo"), CString(u"money_t")}, {CString(u"Verkauf"), CString(u"code_t")}}},
        {OP_DATABASES, {{u"name"}}, {{CString(u"Lager")}, {CString(u"master")}}},
    };
    // What each step adds to the cache, keyed by the step, so that a refused one can be taken out
    // of the expectation. The prepared statement's row of the first step adds nothing, and the
    // databases become entries of type OBJ_SCHEMA.
    const std::vector<std::pair<int, SExpectedEntry>> kAdded = {
        {OP_OBJECTS, {"orders", OBJ_TABLE, kOwnerOptionalFlag, 101}},
        {OP_OBJECTS, {"Bücher", OBJ_VIEW, 0, 102}},
        {0, {"sp_who", OBJ_PROCEDURE | OBJ_SYSTEM, kSystemRoutineFlag, 116}},
        {OP_DEFAULTS, {"d_zero", OBJ_DEFAULT, kOwnerOptionalFlag, 0}},
        {OP_RULES, {"r_positive", OBJ_RULE, 0, 0}},
        {OP_USER_TYPES, {"money_t", OBJ_TYPE, kOwnerOptionalFlag, 0}},
        {OP_USER_TYPES, {"code_t", OBJ_TYPE, 0, 0}},
        {OP_DATABASES, {"Lager", OBJ_SCHEMA, 0, 0}},
        {OP_DATABASES, {"master", OBJ_SCHEMA, 0, 0}},
    };
    struct SCase {
        const char* name;
        std::int32_t level;
        int refused; // the step whose list throws; -1: none
    };
    const SCase kCases[] = {
        {"12.5", 1, -1},
        {"15.7", 3, -1},
        {"object_list_refused", 3, OP_OBJECTS},
        {"system_procedures_refused", 2, 0},
        {"user_types_refused", 2, OP_USER_TYPES},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLSybaseScriptor dialect;
        dialect.VersionLevel = c.level;
        SDbObject pattern;
        // Only the database is set. The queries take their database from this object, so these
        // texts are the same as those the load for "Lager" sends.
        pattern.Set(u"Lager", nullptr, nullptr, nullptr, 0, 0);
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        // The load begins with the reset of the row limit. Without it a limit left in the session
        // would shorten every list.
        std::vector<std::string> sent = {"SET ROWCOUNT 0"};
        std::vector<int> loaded;
        for (const SListStep& step : kSteps) {
            // The system procedures have no operation code of their own, so their query is fetched
            // by its number in the template instead.
            const char16_t* query =
                step.operation == 0 ? dialect.GetCatalogQuery(2) : dialect.GetObjectQuery(pattern, step.operation);
            // A block missing from the template ends the test here, before a null text is used as
            // a response.
            ASSERT_NE(query, nullptr) << step.operation;
            SFakeResponse response = FakeRows(query, step.columns, step.rows);
            if (step.operation == c.refused) {
                // Runs in place of a normal answer and throws from inside the command, the way a
                // failing connection layer does. A plain error result would not test that the load
                // catches the exception.
                response.action = [](CDbCommand&) { throw DBException(); };
            }
            // Recorded for the refused step too: its query does go out, only its rows do not
            // arrive.
            sent.push_back(U8(query));
            command.AddResponse(std::move(response));
            if (step.operation != c.refused) {
                loaded.push_back(step.operation);
            }
        }
        SDBDataSet data_set;
        // True even with a list refused. A partly filled cache is of more use than none, so the
        // caller cannot tell from the result that something is missing.
        EXPECT_TRUE(dialect.LoadObjectCache(&command, u"Lager", nullptr, data_set, 0));
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(sent));
        const auto was_loaded = [&loaded](int operation) {
            return std::find(loaded.begin(), loaded.end(), operation) != loaded.end();
        };
        std::vector<SExpectedEntry> expected;
        for (const auto& [operation, entry] : kAdded) {
            if (was_loaded(operation)) {
                expected.push_back(entry);
            }
        }
        // Owner entries have no list of their own; they are gathered from the owners of the
        // objects that were loaded. Verkauf owns something in the object list, the rules and the
        // user types, so one of these is enough.
        if (was_loaded(OP_OBJECTS) || was_loaded(OP_RULES) || was_loaded(OP_USER_TYPES)) {
            expected.push_back({"Verkauf", OBJ_OWNER_ENTRY, 0, 0});
        }
        // One entry for dbo in any case, spelled as the first object by name
        // (d_zero's "DBO") spells it.
        if (was_loaded(OP_OBJECTS) || was_loaded(OP_USER_TYPES) || was_loaded(OP_DEFAULTS)) {
            // By name the entries begin with Bücher and code_t, both of Verkauf, and then d_zero,
            // whose owner is spelled "DBO". That one is met before money_t and orders with "dbo",
            // so its spelling stays.
            expected.push_back({"DBO", OBJ_OWNER_ENTRY, 0, 0});
        }
        ExpectEntries(dialect.Objects, expected);
        // The load sent no query for foreign keys, as the list above proves. They are read when
        // GetForeignKeys is first asked, which spares a large database that cost at connect time.
        EXPECT_TRUE(dialect.AreForeignKeysDeferred());
    }
}

// Row counts come with the list when the connection asks for them.
TEST(SybaseDialect, LoadObjectCacheReadsRowCountsOnRequest) {
    CSQLSybaseScriptor dialect;
    dialect.VersionLevel = 3;
    // This one flag makes the load send the table list in addition to the object list. The test
    // before, without it, expects no such statement.
    dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
    SDbObject pattern;
    pattern.Set(u"Lager", nullptr, nullptr, nullptr, 0, 0);
    CFakeDbCommand command(DBMS_SYBASE_ASE);
    // Only the two lists that matter are answered; the others get the fake's default and add
    // nothing that is checked here.
    command.AddResponse(
        FakeRows(dialect.GetObjectQuery(pattern, OP_OBJECTS), ObjectListColumns(),
                 {ObjectRow(u"orders", u"dbo", u"U", 0, 101), ObjectRow(u"O'Brien", u"dbo", u"U", 0, 102)}));
    // The counts arrive in a list of their own and are put into entries that already exist, so the
    // object list has to be read before it. The value goes to the entry's "number".
    command.AddResponse(FakeRows(
        dialect.GetObjectQuery(pattern, OP_TABLES), {{u"Table"}, {u"Owner"}, {u"Rows", DSV_DOUBLE}},
        {{CString(u"orders"), CString(u"dbo"), 1200.0}, {CString(u"O'Brien"), CString(u"dbo"), SFakeValue()}}));
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.LoadObjectCache(&command, u"Lager", nullptr, data_set, 0));
    // Asserted because the next line follows the pointer.
    ASSERT_NE(dialect.Objects.FindByName(u"orders"), nullptr);
    EXPECT_EQ(dialect.Objects.FindByName(u"orders")->number, 1200.0);
    // A table under an exclusive lock answers NULL: no count.
    EXPECT_EQ(dialect.Objects.FindByName(u"O'Brien")->number, -1.0);
}

// The whole load of a 12.5 server against catalog rows written from the
// server's documentation, with row counts: every statement the dialect sends
// is the template's block for its operation at that level, with the quoted
// database of an apostrophe in every place; the keys join tables whose names
// hold an apostrophe and a non-ASCII letter.
TEST(SybaseDialect, CacheLoadOfA125ServerAgainstCatalogRows) {
    // An apostrophe in the database name is the hard case: the name has to appear in double quotes
    // as an identifier and with the apostrophe doubled inside a string literal.
    const char16_t* const kDatabase = u"O'Brien's Lager";
    const SDbObject pattern = CatalogObject(kDatabase, nullptr, nullptr);
    // One description shared by the object list and the system procedures, which have the same
    // nine columns. A type follows the colon where the column is not plain text.
    const char* const kObjectColumns =
        "Name, Owner, Type, IsSystem:int, DbName, id:int, crdate:date, sysstat2:int, extra:int";
    const SFakeValue created = FixtureDate(2024, 3, 1, 18, 30);
    // The level given here has to agree with the dialect's VersionLevel below, because the
    // template may hold a different block for each level.
    KCatalogFixture fixture(kSybaseCatalogTemplate, /*version_level=*/1);
    fixture.AnswerStatement(u"SET ROWCOUNT 0");
    // The session has quoted identifiers off: the load turns them on for
    // the quoted database's name, and off again.
    fixture.AnswerStatement(u"SET QUOTED_IDENTIFIER ON");
    fixture.AnswerStatement(u"SET QUOTED_IDENTIFIER OFF");
    // The first number is the query's number in the template, the second the operation it serves.
    // Of the six rows three become entries: the system table is not asked for by the mask, the SF
    // row is a function and this level has none, and the PR row is a prepared statement.
    fixture.Answer(
        1, OP_OBJECTS, pattern,
        FixtureRows(kObjectColumns, {
                                        {u"Kunden", u"dbo", u"U ", 0, kDatabase, 101, created, 0, kNull},
                                        {u"Bestellungen's", u"Verkauf", u"U ", 0, kDatabase, 102, created, 0, kNull},
                                        {u"Entfernt", u"dbo", u"U ", 0, kDatabase, 103, created, 0x400 | 0x800, kNull},
                                        {u"sysobjects", u"dbo", u"S ", 0, kDatabase, 1, created, 0, kNull},
                                        {u"f_never_before_15", u"dbo", u"SF", 0, kDatabase, 104, created, 0, kNull},
                                        {u"*ss0042", u"dbo", u"PR", 0, kDatabase, 105, created, 0, kNull},
                                    }));
    // Query 2 is the one for the system procedures. It belongs to no operation, hence the 0.
    fixture.Answer(
        2, 0, pattern,
        FixtureRows(kObjectColumns, {{u"sp_help", u"dbo", u"P ", 1, u"sybsystemprocs", 1001, created, 0, kNull}}));
    // Sent because row counts are switched on below. "Entfernt" has no row here, so not every
    // table of the object list has to be counted.
    fixture.Answer(3, OP_TABLES, pattern,
                   FixtureRows("Table, Owner, Rows:int, Segment, Created:date",
                               {{u"Kunden", u"dbo", 42, u"default", created},
                                {u"Bestellungen's", u"Verkauf", 7, u"default", created}}));
    fixture.Answer(10, OP_DEFAULTS, pattern,
                   FixtureRows("Default, Owner, Created:date", {{u"d_null", u"dbo", created}}));
    // An empty list must pass without an entry and without stopping the lists after it.
    fixture.Answer(11, OP_RULES, pattern, FixtureRows("Rule, Owner, Created:date", {}));
    // The owner comes first in this list and the type's name second; the other columns do not go
    // into the entry.
    fixture.Answer(
        13, OP_USER_TYPES, pattern,
        FixtureRows("Owner, Type, Base type, Rule, Default", {{u"Verkauf", u"Währung", u"money", kNull, u"d_null"}}));
    fixture.Answer(20, OP_DATABASES, pattern,
                   FixtureRows("Database, Size:double, Created:date", {{kDatabase, 40.0, created}}));
    // A key is one wide row of 25 columns: name, owner and table, ten places for columns, the
    // referenced owner and table, and ten places again. The five values here fill the first three
    // and two of the first ten.
    std::vector<SFakeValue> key = {u"fk_Bestellung", u"Verkauf", u"Bestellungen's", u"kunde", u"region"};
    // Pads up to 13, that is 3 + 10, so that the referenced owner lands in the fourteenth place.
    // The four values after it make 17, and the second resize pads to 25 with NULL.
    key.resize(13, kNull);
    key.insert(key.end(), {u"dbo", u"Kunden", u"nr", u"region"});
    key.resize(25, kNull);
    // The foreign keys are not part of the load; this answer is used by GetForeignKeys.
    fixture.Answer(50, OP_FOREIGN_KEY_LIST, pattern,
                   FixtureRows("key, owner, table, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, referenced_owner, "
                               "referenced_table, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10",
                               {key}));
    CSQLSybaseScriptor dialect;
    dialect.VersionLevel = 1;
    dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
    CFakeDbCommand command(DBMS_SYBASE_ASE);
    // Comes after all answers have been given and before the first call of the dialect. A text
    // that is not empty describes what went wrong, so comparing with "" shows the reason in the
    // test's output.
    ASSERT_EQ(fixture.Install(dialect, command), "");
    // Looks at the text itself: as an identifier the database stands in double quotes, where its
    // apostrophe is not doubled.
    EXPECT_NE(U8(fixture.StatementOf(1, OP_OBJECTS, pattern)).find("FROM \"O'Brien's Lager\"..sysobjects o"),
              std::string::npos);

    SDBDataSet data_set;
    EXPECT_TRUE(dialect.LoadObjectCache(&command, kDatabase, nullptr, data_set, 0));
    // Has to follow the load, since the key's table names are resolved to entries of the object
    // cache. With an empty cache there would be nothing to join.
    const KArray<SForeignKey>& keys = dialect.GetForeignKeys(&command);
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    // Checked after the keys were asked for; before that the answer for the key list would still
    // be waiting.
    EXPECT_EQ(fixture.NeverSent(command), "");

    // Besides the listed objects the cache holds one entry for the database and one for each owner
    // met. Both spellings with an apostrophe come through unchanged, without quotes or doubling.
    ExpectEntries(dialect.Objects,
                  {
                      {"Kunden", OBJ_TABLE, kOwnerOptionalFlag, 101},
                      {"Bestellungen's", OBJ_TABLE, 0, 102},
                      {"Entfernt", OBJ_TABLE, kOwnerOptionalFlag | kProxyFlag | kExistingProxyFlag, 103},
                      {"sp_help", OBJ_PROCEDURE | OBJ_SYSTEM, kSystemRoutineFlag, 1001},
                      {"d_null", OBJ_DEFAULT, kOwnerOptionalFlag, 0},
                      {"Währung", OBJ_TYPE, 0, 0},
                      {"O'Brien's Lager", OBJ_SCHEMA, 0, 0},
                      {"dbo", OBJ_OWNER_ENTRY, 0, 0},
                      {"Verkauf", OBJ_OWNER_ENTRY, 0, 0},
                  });
    EXPECT_EQ(dialect.Objects.FindByName(u"Kunden")->number, 42.0);
    // Found by a lower-case name, although the list spells it with a capital.
    EXPECT_EQ(dialect.Objects.FindByName(u"bestellungen's")->number, 7.0);
    // Asserted so that the element below exists.
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(U8(keys[0].keyName), "fk_Bestellung");
    // "first" is the table that holds the key and "second" the one it refers to. Swapping them
    // would turn the dependency round for whoever orders tables by it.
    EXPECT_EQ(U8(keys[0].first->name), "Bestellungen's");
    EXPECT_EQ(U8(keys[0].second->name), "Kunden");
    // The ten places are joined with commas and no blanks. The eight that are NULL leave no trace,
    // not even a trailing comma, and the two lists stay in step: kunde goes with nr, region with
    // region.
    EXPECT_EQ(U8(keys[0].columns), "kunde,region");
    EXPECT_EQ(U8(keys[0].referencedColumns), "nr,region");
}

// ---- Names ---------------------------------------------------------------------------------------------

TEST(SybaseDialect, ClassifyNameFindsTemporaryObjectsAndVariables) {
    struct SCase {
        const char16_t* text;
        DWORD kind;
    };
    // A prefix alone is no name, nor is a row of "#" signs: something else has to follow. Two "#"
    // still make a temporary object, but two "@" make no local variable, as those are the server's
    // own globals.
    const SCase kCases[] = {
        {u"#t", KW_TEMP_OBJECT},
        {u"##global", KW_TEMP_OBJECT},
        {u"###", 0},
        {u"#", 0},
        {u"##", 0},
        {u"@total", KW_LOCAL_VARIABLE},
        {u"@@rowcount", 0},
        {u"@", 0},
        {u"@Ü", KW_LOCAL_VARIABLE},
        {u"#Bücher", KW_TEMP_OBJECT},
        {u"orders", 0},
        {u"", 0},
    };
    CSQLSybaseScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(U8(c.text));
        const std::u16string text(c.text);
        // The length is passed beside the text, so ClassifyName does not have to look for the end
        // itself.
        EXPECT_EQ(dialect.ClassifyName(text.c_str(), static_cast<int>(text.size())), c.kind);
    }
    // Null with length 0 is accepted and counts as no special name.
    EXPECT_EQ(dialect.ClassifyName(nullptr, 0), 0U);
    // A leading "@" makes a variable of a bare name and a leading "$" no name.
    for (const char16_t ch : {u'#', u'$', u'@', u'_'}) {
        // Of the four, "#" and "_" may begin a name, while "$" and "@" may only stand further
        // inside.
        EXPECT_EQ(dialect.IsIdentifierChar(ch, /*first_position=*/true), ch == u'#' || ch == u'_');
        EXPECT_TRUE(dialect.IsIdentifierChar(ch, /*first_position=*/false));
    }
    EXPECT_FALSE(dialect.IsIdentifierChar(u'.', false));
    EXPECT_FALSE(dialect.IsIdentifierChar(u'\'', false));
}

// A "#" name is a temporary table, added once on first asking; its queries
// read the session's temporary database.
TEST(SybaseDialect, TemporaryTablesAndTheirDatabase) {
    // FindTempObject both looks up and creates. A text that cannot be a temporary name gives null
    // and leaves no entry; any other "#" name gets an entry in Objects at the first call and the
    // same entry afterwards.
    CSQLSybaseScriptor dialect;
    EXPECT_EQ(dialect.FindTempObject(u"orders"), nullptr);
    EXPECT_EQ(dialect.FindTempObject(u"#"), nullptr);
    EXPECT_EQ(dialect.FindTempObject(nullptr), nullptr);
    const SDbObject* first = dialect.FindTempObject(u"#Bücher");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetObjectType(), OBJ_TABLE);
    // The temporary flag stands alone: the entry has no owner, so the owner flag is not set.
    EXPECT_EQ(first->flags, kTemporaryFlag);
    // The same pointer, not just an equal entry. The comparison ignores letter case for non-ASCII
    // letters too, "ü" against "Ü".
    EXPECT_EQ(dialect.FindTempObject(u"#BÜCHER"), first);
    // One entry in spite of six calls' worth of chances to add more: the refused texts added
    // nothing and the second spelling found the first.
    EXPECT_EQ(dialect.Objects.GetCount(), 1);

    // Changed after the entry was made and still seen in the query, so the name is read when the
    // query is built and not stored with the table.
    dialect.TempDatabase = u"tempdb_2";
    const char16_t* query = dialect.GetObjectQuery(*first, OP_TEMP_COLUMNS);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(U8(query),
              "SELECT name, '' from tempdb_2..syscolumns WHERE id = object_id('tempdb_2..#Bücher') ORDER BY colid\n");
    // Inside the object_id literal the apostrophe has to be doubled, or the literal would end
    // after "#O".
    const SDbObject* quoted = dialect.FindTempObject(u"#O'Brien");
    EXPECT_EQ(U8(dialect.GetObjectQuery(*quoted, OP_TEMP_COLUMNS)),
              "SELECT name, '' from tempdb_2..syscolumns WHERE id = object_id('tempdb_2..#O''Brien') ORDER BY colid\n");
}

// The LOB compression level is read from 15.7 on; before it the column
// reads 0. The page size is the logical one's global from 12.5 on. Other
// operations and levels keep the text.
TEST(SybaseDialect, DialectPlaceholdersFollowTheRelease) {
    struct SCase {
        const char* name;
        std::int32_t level;
        std::int32_t mark;
        int operation;
        const char* expected;
    };
    // The rewriting of the compression column depends on level 3 together with a mark below 7. A
    // level 3 server without a mark, 0, is therefore treated like 15.5. The page size goes by the
    // level alone: @@pagesize at level 0 and @@maxpagesize above it. The temporary database is
    // filled in for every operation, and is "tempdb" as no server was asked for it.
    const SCase kCases[] = {
        {"15.5", 3, 5, OP_ASE_TABLE_STORAGE, "SELECT 0, x / @@maxpagesize FROM tempdb..t"},
        {"15.x_without_mark", 3, 0, OP_ASE_TABLE_STORAGE, "SELECT 0, x / @@maxpagesize FROM tempdb..t"},
        {"15.7", 3, 7, OP_ASE_TABLE_STORAGE, "SELECT O.lobcomp_lvl, x / @@maxpagesize FROM tempdb..t"},
        {"15.0", 2, 0, OP_ASE_TABLE_STORAGE, "SELECT O.lobcomp_lvl, x / @@maxpagesize FROM tempdb..t"},
        {"12.5", 1, 0, OP_ASE_TABLE_STORAGE, "SELECT O.lobcomp_lvl, x / @@maxpagesize FROM tempdb..t"},
        {"11.9", 0, 0, OP_ASE_SPACE_USAGE, "SELECT O.lobcomp_lvl, x / @@pagesize FROM tempdb..t"},
        {"other_operation", 3, 5, OP_TABLES, "SELECT O.lobcomp_lvl, x / @@maxpagesize FROM tempdb..t"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLSybaseScriptor dialect;
        dialect.VersionLevel = c.level;
        dialect.ReleaseMark = c.mark;
        // Holds all three places at once, so each case also shows which of them stay as they were.
        CString text(u"SELECT O.lobcomp_lvl, x / <:page_size:> FROM <:TEMP_DB:>..t");
        dialect.SubstituteDialectPlaceholders(SDbObject(), text, c.operation);
        EXPECT_EQ(U8(text.View()), c.expected);
    }
}

// The owner is written when asked for or when the object is not dbo's; each
// part is quoted on its own; the database never.
TEST(SybaseDialect, FormatQualifiedNameOwnerAndQuotes) {
    struct SCase {
        const char* name;
        const char16_t* owner;
        const char16_t* object;
        std::int32_t object_flags;
        DWORD flags;
        const char* expected;
    };
    // An empty owner writes no dot in front, even when the owner is asked for. "a.b" and "c.d" are
    // quoted part by part, so the dots inside cannot be taken for separators. A double quote
    // inside a name is doubled: say "hi" becomes "say ""hi""". Quoting adds quotes only where the
    // name needs them, which is why dbo.timestamp has none.
    const SCase kCases[] = {
        {"dbo_object_bare", u"dbo", u"orders", kOwnerOptionalFlag, 0, "orders"},
        {"dbo_object_owner_asked", u"dbo", u"orders", kOwnerOptionalFlag, NAME_WITH_OWNER, "dbo.orders"},
        {"other_owner", u"Verkauf", u"orders", 0, 0, "Verkauf.orders"},
        {"no_owner", u"", u"#temp", kTemporaryFlag, NAME_WITH_OWNER, "#temp"},
        {"quoted_parts", u"O'Brien", u"Bücher list", 0, NAME_QUOTED, "\"O'Brien\".\"Bücher list\""},
        {"dot_stays_in_its_part", u"a.b", u"c.d", 0, NAME_QUOTED, "\"a.b\".\"c.d\""},
        {"quote_doubled", u"dbo", u"say \"hi\"", kOwnerOptionalFlag, NAME_QUOTED, "\"say \"\"hi\"\"\""},
        {"timestamp_needs_no_quotes", u"dbo", u"timestamp", 0, NAME_QUOTED, "dbo.timestamp"},
    };
    CSQLSybaseScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SDbObject object = MakeObject(u"Lager", c.owner, c.object, OBJ_TABLE, c.object_flags);
        // Filled beforehand to show that the method replaces the text and does not append to it.
        CString out(u"left over");
        // The result and the out argument carry the same text, so the call can be used inside an
        // expression while the caller still owns the buffer.
        EXPECT_EQ(U8(dialect.FormatQualifiedName(object, out, c.flags)), c.expected);
        EXPECT_EQ(U8(out.View()), c.expected);
    }
}

// ---- Password ------------------------------------------------------------------------------------------

// Both passwords go into literals with their apostrophes doubled: one
// holding an apostrophe neither breaks the statement nor adds SQL to it.
TEST(SybaseDialect, ChangePasswordQuotesBothPasswords) {
    // One dialogue: what the user enters, whether the server refuses, and what the caller's
    // password holds at the end.
    struct SCase {
        const char* name;
        std::optional<KScriptedUserPrompt::SPasswordAnswer> answer; // nullopt: cancelled
        bool refused;
        std::vector<std::string> sent;
        bool result;
        const char* password; // afterwards
    };
    // O'ld goes out as 'O''ld'. In the new password each of the apostrophes is doubled, so the
    // exec inside it stays part of the literal. A cancelled dialogue sends nothing and is reported
    // as success, as nothing went wrong; a refusal is reported as failure. In both the caller
    // keeps the old password.
    const SCase kCases[] = {
        {"apostrophes",
         KScriptedUserPrompt::SPasswordAnswer{u"O'ld", u"x', 'y' exec sp_locklogin sa, 'lock' --"},
         false,
         {"sp_password 'O''ld', 'x'', ''y'' exec sp_locklogin sa, ''lock'' --'"},
         true,
         "x', 'y' exec sp_locklogin sa, 'lock' --"},
        {"non_ascii",
         KScriptedUserPrompt::SPasswordAnswer{u"old", u"pässwörd€"},
         false,
         {"sp_password 'old', 'pässwörd€'"},
         true,
         "pässwörd€"},
        {"empty_old_password",
         KScriptedUserPrompt::SPasswordAnswer{u"", u"new"},
         false,
         {"sp_password '', 'new'"},
         true,
         "new"},
        {"refused",
         KScriptedUserPrompt::SPasswordAnswer{u"old", u"short"},
         true,
         {"sp_password 'old', 'short'"},
         false,
         "old"},
        {"cancelled", std::nullopt, false, {}, true, "old"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        // Lives as long as one round, so each case is answered by its own prompt and a leftover
        // answer cannot reach the next.
        KUserPromptScope scope(prompt);
        prompt->PushPasswordChange(c.answer);
        CFakeDbCommand command(DBMS_SYBASE_ASE);
        if (c.refused) {
            // Refuses whatever is sent, so the expected statement has to be written down only
            // once, in the case.
            command.SetDefaultResponse({.succeed = false});
        }
        CSQLSybaseScriptor dialect;
        // Goes in as the connection's password and comes out as the new one after a success. The
        // old password in the statement is the one typed in, not this: the first case sends O'ld
        // although "old" is held here.
        CString password(u"old");
        EXPECT_EQ(dialect.ChangePassword(&command, u"ann", password, 0), c.result);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.sent));
        // Must follow what the server did. Were the new password taken over after a refusal, the
        // next connection would fail.
        EXPECT_EQ(U8(password.View()), c.password);
    }
}

// ---- Splitting and keywords -----------------------------------------------------------------------------

std::vector<std::string> SplitAll(CSQLSybaseScriptor& dialect, std::u16string_view script) {
    // Holds the part of the script not split yet; each call takes the next batch from its front.
    // That is how the loop moves on without keeping a position.
    KRemainingScript remaining{CString(script)};
    std::vector<std::string> statements;
    CString statement;
    while (dialect.GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false)) {
        statements.push_back(U8(statement.View()));
        // The cases here have at most four statements, so more than 20 means that the splitter
        // returns without using up text. The limit turns an endless loop into a failure.
        if (statements.size() > 20) {
            ADD_FAILURE() << "the splitter does not move on";
            break;
        }
    }
    return statements;
}

// Batches end at "GO" in any letter case, at a "/" line and at the end;
// DO and EXCEPTION inside a batch start nothing.
TEST(SybaseDialect, ScriptsSplitAtGoOnly) {
    struct SCase {
        const char* name;
        const char16_t* script;
        std::vector<std::string> statements;
    };
    // A "GO" at the end of the script leaves no empty batch behind, and the separator lines
    // themselves are not part of a statement. A semicolon does not split, so two inserts stay one
    // batch. "GO" inside a literal or a quoted name, or as the beginning of "gone", is no
    // separator.
    const SCase kCases[] = {
        {"go_in_any_case",
         u"select 1\ngo\nselect 2\nGo\nselect 3\ngO\nselect 4\nGO\n",
         {"select 1", "select 2", "select 3", "select 4"}},
        {"do_and_exception_inside",
         u"CREATE PROCEDURE p AS\nBEGIN\n  DECLARE @do int\n  SELECT 1 -- DO\n  EXCEPTION\n  DO\n  SELECT "
         u"2\nEND\nGO\nEXEC p",
         {"CREATE PROCEDURE p AS\nBEGIN\n  DECLARE @do int\n  SELECT 1 -- DO\n  EXCEPTION\n  DO\n  SELECT 2\nEND",
          "EXEC p"}},
        {"semicolons_stay",
         u"insert t values ('a;b'); insert t values (2)\ngo",
         {"insert t values ('a;b'); insert t values (2)"}},
        {"slash_line", u"select 1\n/\nselect 2", {"select 1", "select 2"}},
        {"go_inside_names_and_literals",
         u"select 'GO' from \"go\"\ngo\nselect gone from going",
         {"select 'GO' from \"go\"", "select gone from going"}},
    };
    // One dialect for all scripts: nothing of an earlier script may remain in it and change how
    // the next one is split.
    CSQLSybaseScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(SplitAll(dialect, c.script), ElementsAreArray(c.statements));
    }
    for (const char16_t* word : {u"GO", u"go", u"Go"}) {
        EXPECT_TRUE(dialect.IsBatchSeparator(word));
    }
    EXPECT_FALSE(dialect.IsBatchSeparator(u";"));
    // Were these to start a statement, a procedure body that holds them would be cut in the
    // middle.
    for (const int kind : {TK_KW_DO, TK_KW_EXCEPTION}) {
        EXPECT_FALSE(dialect.IsStatementStartKeyword(kind)) << kind;
    }
    for (const int kind : {TK_KW_SELECT, TK_KW_INSERT, TK_KW_UPDATE, TK_KW_DELETE, TK_KW_BEGIN}) {
        EXPECT_TRUE(dialect.IsStatementStartKeyword(kind)) << kind;
    }
    KSqlLexer lexer;
    // The lexer asks its handler which words start a statement, so the dialect has to be set
    // before the questions below. They repeat the checks above by that route.
    lexer.SetHandler(&dialect);
    EXPECT_FALSE(lexer.IsStatementStart(TK_KW_DO));
    EXPECT_FALSE(lexer.IsStatementStart(TK_KW_EXCEPTION));
    EXPECT_TRUE(lexer.IsStatementStart(TK_KW_SELECT));
}

// The table's groups: how many words each kind has and a word of each.
TEST(SybaseDialect, KeywordTableGroups) {
    CSQLSybaseScriptor dialect;
    int count = 0;
    // The count comes back through the argument; the loop relies on it to stay inside the table.
    const SKeywordInfo* table = dialect.GetKeywordTable(count);
    ASSERT_EQ(count, 145);
    int functions = 0;
    int without_help = 0;
    int rewritten = 0;
    int never_capitalised = 0;
    for (int row = 0; row < count; ++row) {
        // The flag word also carries a length in the bits of KW_LENGTH_MASK. They have to be
        // cleared first, or words of the same kind would compare as different.
        const DWORD kind = table[row].Flags & ~KW_LENGTH_MASK;
        functions += kind == KW_FUNCTION ? 1 : 0;
        // Counts a part of the functions once more, so the six without help are contained in the
        // 67.
        without_help += kind == KW_FUNCTION && table[row].Help == nullptr ? 1 : 0;
        rewritten += kind == KW_REWRITE ? 1 : 0;
        // Needs exactly these two flags; a reserved word with a further flag is not counted.
        never_capitalised += kind == (KW_RESERVED | KW_NEVER_CAPITALISE) ? 1 : 0;
    }
    EXPECT_EQ(functions, 67);
    EXPECT_EQ(without_help, 6);
    EXPECT_EQ(rewritten, 18);
    // The three separate groups make 67 + 18 + 11 = 96 words. The other 49 of the 145 have kinds
    // that are not counted here, so adding a word to the table changes the total above and perhaps
    // one of these.
    EXPECT_EQ(never_capitalised, 11);

    struct SWord {
        const char16_t* text;
        DWORD kind;
        const char* help; // null: none
    };
    // In the help texts "!" separates the parts: the result's type comes first and the arguments
    // follow, so getdate, which takes none, has just "date". The words are written in mixed case
    // on purpose, as the lookup must ignore it.
    const SWord kWords[] = {
        {u"DATEADD", KW_FUNCTION, "date!date_part!int!date"},
        {u"index_col", KW_FUNCTION, "string!object_name!index_id!key_#![, user_id]"},
        {u"row_count", KW_FUNCTION, "numeric!dbid!object_id [,ptnid]"},
        {u"getdate", KW_FUNCTION, "date"},
        {u"newid", KW_FUNCTION, nullptr},
        {u"@@tempdbid", KW_REWRITE, nullptr},
        {u"Datarows", KW_RESERVED | KW_NEVER_CAPITALISE, nullptr},
        {u"exp_row_size", KW_RESERVED | KW_NEVER_CAPITALISE, nullptr},
        {u"raiserror", KW_STATEMENT, nullptr},
        {u"GO", KW_RESERVED | KW_BREAK_AFTER | KW_BREAK_BEFORE, nullptr},
        {u"timestamp", KW_RESERVED | KW_NO_QUOTING, nullptr},
        {u"UNIVARCHAR", KW_RESERVED, nullptr},
        {u"longsysname", KW_RESERVED, nullptr},
    };
    for (const SWord& word : kWords) {
        SCOPED_TRACE(U8(word.text));
        const SKeywordInfo* row = dialect.FindKeyword(word.text, /*common=*/false);
        ASSERT_NE(row, nullptr);
        // Compares the whole kind without the length, so a flag too many fails as well as one too
        // few.
        EXPECT_EQ(row->Flags & ~KW_LENGTH_MASK, word.kind);
        if (word.help == nullptr) {
            EXPECT_EQ(row->Help, nullptr);
        } else {
            // Asserted because the text is converted on the next line.
            ASSERT_NE(row->Help, nullptr);
            EXPECT_EQ(U8(row->Help), word.help);
        }
    }
    // A column named timestamp needs no quotes; one named unitext does.
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"timestamp", u'\0').View()), "timestamp");
    // The contrast with timestamp shows that quoting goes by the word's flags in the table, not by
    // whether it is the name of a type.
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"unitext", u'\0').View()), "\"unitext\"");
}

// The constant texts of the dialect and its server menu.
TEST(SybaseDialect, DialectTextsAndServerMenu) {
    CSQLSybaseScriptor dialect;
    // Numbers without a text, here 14 and 0, give an empty text. The second pair of substitution
    // marks is empty as well, so this dialect has a single form, "$(" with ")".
    const std::pair<int, const char*> kTexts[] = {
        {DIALECT_DATABASE_FOLDER, "Databases"},
        {DIALECT_ROUTINE_SEPARATOR, " "},
        {DIALECT_DEFAULT_OWNER, "dbo"},
        {DIALECT_VARIABLE_PREFIX, "@"},
        {DIALECT_QUOTE_PAIR, "\"\""},
        {DIALECT_SUBST_OPEN, "$("},
        {DIALECT_SUBST_CLOSE, ")"},
        {DIALECT_SUBST_OPEN2, ""},
        {DIALECT_SUBST_CLOSE2, ""},
        {DIALECT_STATEMENT_END, "\nGO\n"},
        {DIALECT_PART_END, "\nGO\n\n"},
        {DIALECT_EXEC_LINE_END, "\n"},
        {DIALECT_STRING_QUOTE, "'"},
        {14, ""},
        {0, ""},
    };
    for (const auto& [index, text] : kTexts) {
        EXPECT_EQ(U8(dialect.GetDialectString(index)), text) << index;
    }
    EXPECT_EQ(dialect.GetCommentStyles(), 3);
    EXPECT_EQ(dialect.GetQuotingRule(), 0);
    std::vector<std::string> items;
    // The list has no count; an entry without a caption ends it. Without that last entry the loop
    // would run past the array.
    for (const SServerInfoItem* item = dialect.GetServerInfoItems(); item->Caption != nullptr; ++item) {
        items.push_back(U8(item->Caption) + ":" + std::to_string(item->Operation));
    }
    // The entries "*" with operation 0 stand between the groups of the menu. The order is checked
    // because it is the order in which the user sees them.
    EXPECT_THAT(items,
                ElementsAre("Processes:50", "Locks:51", "Blocking Locks:10002", "*:0", "Server Version:53",
                            "Server Config:54", "Databases:1", "Database Space Usage:10004", "Database Segments:10006",
                            "Devices:10005", "*:0", "Tables:4", "Procedures:5", "Functions:17", "Users:9",
                            "Aliases:10003", "Indexes:15", "Keys:16", "User Data Types:22"));
}

} // namespace sybase_dialect_test
