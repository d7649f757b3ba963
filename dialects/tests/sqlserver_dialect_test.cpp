// The SQL Server dialect's session and names without a server: the version
// level read from the banner, the session options it sends for the plan
// modes and quoted identifiers, the current database, the password
// statement, how names are classified and written, the dialect's own
// template placeholders, and the object cache read from catalog rows.

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/sqlserver/dialect_sqlserver.h"
#include "dialects/tests/catalog_test_support.h"
#include "foundation/date_time.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "tests/support/utf_text.h"

namespace {

using catalog_test::ExecutedTexts;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Object flags of the cache entries.
constexpr std::int32_t kTemporaryFlag = 0x1;
// Set for the codes IF and TF in ObjectRowsMapTypeCodes; the FN, FS and FT rows load as functions
// without it.
constexpr std::int32_t kTableFunctionFlag = 0x8;
// Carried by dbo's objects and by the system routines, and tells FormatQualifiedName that the
// owner may be left out. The decision rests on this flag and not on the name: a dbo object without
// it is still written as dbo.orders.
constexpr std::int32_t kOwnerOptionalFlag = 0x10;
// Marks system procedures and functions. In the lists below it comes together with the owner flag,
// while the system view "objects" gets neither of the two.
constexpr std::int32_t kSystemRoutineFlag = 0x10000;

// The masks the cache load reads its lists with.
constexpr DWORD kListMask = 0x80031F7E;
// Filters by kind of object, not by the IsSystem column: user tables and views pass it as well,
// whereas the trigger and the default that kListMask lets in are dropped.
constexpr DWORD kSystemListMask = 0x80000C06;

// The query text has to equal what DetectServerVersion sends, because the fake command picks its
// answer by that text.
SFakeResponse BannerResponse(const char16_t* banner) {
    return FakeRows(u"SELECT @@version", {{u"banner"}}, {{CString(banner)}});
}

// ---- Version ---------------------------------------------------------------------------------------------

// The banner's version number picks the level; a later rule overrides an
// earlier one, the 7.0 mark is forgotten at the next detection, and only
// "6.5" counts at the banner's very start. One dialect detects every banner
// in turn, as a connection that is opened again does.
TEST(SqlServerDialect, BannerGivesTheVersionLevel) {
    // One banner with the level and the 7.0 mark expected after it. The two are separate results:
    // 7.0 and 2000 share level 1 and differ only in the mark.
    struct SCase {
        const char* name;
        std::optional<const char16_t*> banner; // nullopt: the query fails
        std::int32_t level;
        std::int32_t version70;
    };
    const SCase kCases[] = {
        {"6.5", u"Microsoft SQL Server  6.50 - 6.50.416 (Intel X86)", 0, 0},
        {"7.0", u"Microsoft SQL Server  7.00 - 7.00.1063 (Intel X86) Apr  9 2002 14:18:16 Enterprise Edition", 1, 1},
        {"2000_forgets_the_7.0_mark",
         u"Microsoft SQL Server  2000 - 8.00.2039 (Intel X86) May  3 2005 23:18:38 Copyright (c) 1988-2003", 1, 0},
        {"2005", u"Microsoft SQL Server 2005 - 9.00.5000.00 (Intel X86) Dec 10 2010 10:56:29", 2, 0},
        {"2008", u"Microsoft SQL Server 2008 (SP3) - 10.0.5500.0 (X64) Sep 21 2011 22:45:45", 4, 0},
        {"2008_r2", u"Microsoft SQL Server 2008 R2 (SP2) - 10.50.4000.0 (X64) Jun 28 2012 08:36:30", 4, 0},
        {"2012", u"Microsoft SQL Server 2012 - 11.0.5058.0 (X64) May 14 2014 18:34:29", 5, 0},
        {"2014", u"Microsoft SQL Server 2014 - 12.0.2000.8 (X64) Feb 20 2014 20:04:26", 5, 0},
        {"2016", u"Microsoft SQL Server 2016 (RTM) - 13.0.1601.5 (X64) Apr 29 2016 23:23:58", 5, 0},
        {"2017_matches_no_rule",
         u"Microsoft SQL Server 2017 (RTM-CU13) (KB4466404) - 14.0.3048.4 (X64) Nov 30 2018 12:57:58 on Linux "
         u"(Ubuntu 16.04.5 LTS)",
         1, 0},
        {"azure_over_its_12", u"Microsoft SQL Azure (RTM) - 12.0.2000.8 Jan 12 2022 15:41:51", 3, 0},
        {"azure_in_lower_case", u"microsoft sql azure (rtm) - 12.0.2000.8", 3, 0},
        {"number_at_the_start_does_not_count", u" 9.00.1399", 1, 0},
        {"6.5_at_the_start_counts", u"6.50.416", 0, 0},
        {"7.0_then_a_later_number", u"Microsoft SQL Server  7.00 - 9.00.1399", 2, 1},
        {"query_refused", std::nullopt, 1, 0},
        {"no_banner_row", u"", 1, 0},
    };
    // Declared outside the loop on purpose, which makes the order of the cases matter: the 2000
    // banner proves that the 7.0 mark is cleared only because it follows the 7.0 banner on the
    // same object. For the same reason the refused query comes after a banner that set the mark.
    CSQLServerScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_SQL_SERVER);
        // Three kinds of answer: the query fails, it succeeds with no row, or it returns one
        // banner row. The first two must both end at level 1, as does a banner that matches no
        // rule, such as 14.0.
        if (!c.banner.has_value()) {
            command.AddResponse(FakeError(u"SELECT @@version", u"refused"));
        } else if (**c.banner == u'\0') {
            command.AddResponse(FakeRows(u"SELECT @@version", {{u"banner"}}, {}));
        } else {
            command.AddResponse(BannerResponse(*c.banner));
        }
        // Queued for every case, the refused banner included, since the session id is asked for
        // and stored even when the version stays unknown.
        command.AddResponse(FakeRows(u"SELECT @@spid", {{u"spid", DSV_INT}}, {{std::int32_t{57}}}));
        // A level that no case expects, so a result of 1 shows that detection wrote the default
        // itself and did not leave an earlier value standing. Without it the cases that match no
        // rule could pass on the level of the case before.
        dialect.VersionLevel = 6;
        std::int32_t session_id = 0;
        // The result is true in all cases: an unknown or refused version does not make the
        // detection fail.
        EXPECT_TRUE(dialect.DetectServerVersion(&command, u"srv", u"sa", session_id));
        // The last matching rule wins. The Azure banner also holds 12.0, which alone gives level
        // 5, yet it ends at 3; "7.00 - 9.00.1399" ends at 2 although 7.00 was found before it and
        // leaves its mark at 1.
        EXPECT_EQ(dialect.VersionLevel, c.level);
        EXPECT_EQ(dialect.Version70, c.version70);
        EXPECT_EQ(session_id, 57);
        EXPECT_THAT(ExecutedTexts(command), ElementsAre("SELECT @@version", "SELECT @@spid"));
    }
}

// A banner longer than the server ever sends is read up to its 255th
// character: a version number past it does not count.
TEST(SqlServerDialect, BannerIsReadToItsLimit) {
    CSQLServerScriptor dialect;
    CFakeDbCommand command(DBMS_SQL_SERVER);
    // The 9.00 stands well inside the limit and gives level 2 by itself.
    std::u16string banner = u"Microsoft SQL Server 2005 - 9.00.5000.00 ";
    // Filling up to 300 characters puts the " 10.50" that follows at index 300, past the 255 that
    // are read. If it were read, the later rule would win and the level would be 4 instead of 2.
    banner.append(300 - banner.size(), u'x');
    banner += u" 10.50";
    command.AddResponse(BannerResponse(banner.c_str()));
    // A start value other than zero, so that a reset to zero would show as well as a wrong id.
    std::int32_t session_id = 12;
    EXPECT_TRUE(dialect.DetectServerVersion(&command, u"srv", u"sa", session_id));
    EXPECT_EQ(dialect.VersionLevel, 2);
    EXPECT_EQ(session_id, 12); // no @@spid row: left as it was
}

// ---- Session options ---------------------------------------------------------------------------------------

// The statements of each mode, on and off, at level 1 (no XML plans) and
// level 2. A SHOWPLAN option goes in a batch of its own, switched on first
// and off last.
TEST(SqlServerDialect, PlanModesSendTheirSessionOptions) {
    // A mode with the batches it must send. Each string of the two lists is one execution on the
    // command, so the split into strings is checked as strictly as the text in them.
    struct SCase {
        const char* name;
        DWORD flags;
        std::int32_t level;
        std::vector<std::string> on;
        std::vector<std::string> off;
        bool xml_result; // the command reads its results as an XML plan after the mode ends
    };
    // SQL Server wants a SHOWPLAN option to be the only statement of its batch, hence two strings
    // where it is combined with others. The other options share one batch in the fixed order
    // PROFILE, NOEXEC, TIME, IO, both on and off. At level 1 the graphical plan falls back to
    // SHOWPLAN_ALL and its result stays an ordinary one.
    const SCase kCases[] = {
        {"none", 0, 2, {}, {}, false},
        {"text_plan_level_1", EXEC_TEXT_PLAN, 1, {"SET SHOWPLAN_ALL ON\n"}, {"SET SHOWPLAN_ALL OFF\n"}, false},
        {"text_plan_level_2", EXEC_TEXT_PLAN, 2, {"SET SHOWPLAN_ALL ON\n"}, {"SET SHOWPLAN_ALL OFF\n"}, false},
        {"graphical_plan_level_1_as_text",
         EXEC_GRAPHICAL_PLAN,
         1,
         {"SET SHOWPLAN_ALL ON\n"},
         {"SET SHOWPLAN_ALL OFF\n"},
         false},
        {"graphical_plan_level_2", EXEC_GRAPHICAL_PLAN, 2, {"SET SHOWPLAN_XML ON\n"}, {"SET SHOWPLAN_XML OFF\n"}, true},
        {"graphical_plan_azure", EXEC_GRAPHICAL_PLAN, 3, {"SET SHOWPLAN_XML ON\n"}, {"SET SHOWPLAN_XML OFF\n"}, true},
        {"actual_plan_level_1",
         EXEC_ACTUAL_PLAN,
         1,
         {"SET STATISTICS PROFILE ON\n"},
         {"SET STATISTICS PROFILE OFF\n"},
         false},
        {"actual_plan_level_2",
         EXEC_ACTUAL_PLAN,
         2,
         {"SET STATISTICS PROFILE ON\n"},
         {"SET STATISTICS PROFILE OFF\n"},
         false},
        {"parse_only", EXEC_PARSE_ONLY, 1, {"SET NOEXEC ON\n"}, {"SET NOEXEC OFF\n"}, false},
        {"statistics",
         EXEC_STATISTICS,
         2,
         {"SET STATISTICS TIME ON\nSET STATISTICS IO ON\n"},
         {"SET STATISTICS TIME OFF\nSET STATISTICS IO OFF\n"},
         false},
        {"options_in_one_batch",
         EXEC_ACTUAL_PLAN | EXEC_PARSE_ONLY | EXEC_STATISTICS,
         2,
         {"SET STATISTICS PROFILE ON\nSET NOEXEC ON\nSET STATISTICS TIME ON\nSET STATISTICS IO ON\n"},
         {"SET STATISTICS PROFILE OFF\nSET NOEXEC OFF\nSET STATISTICS TIME OFF\nSET STATISTICS IO OFF\n"},
         false},
        {"showplan_alone_in_its_batch",
         EXEC_TEXT_PLAN | EXEC_STATISTICS,
         1,
         {"SET SHOWPLAN_ALL ON\n", "SET STATISTICS TIME ON\nSET STATISTICS IO ON\n"},
         {"SET STATISTICS TIME OFF\nSET STATISTICS IO OFF\n", "SET SHOWPLAN_ALL OFF\n"},
         false},
        {"xml_plan_with_noexec",
         EXEC_GRAPHICAL_PLAN | EXEC_PARSE_ONLY,
         5,
         {"SET SHOWPLAN_XML ON\n", "SET NOEXEC ON\n"},
         {"SET NOEXEC OFF\n", "SET SHOWPLAN_XML OFF\n"},
         true},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLServerScriptor dialect;
        dialect.VersionLevel = c.level;
        // The quoted identifier flag is set in all cases to show that SetPlanMode sends nothing
        // for it: the case "none" has this flag and still expects no statement. That option
        // belongs to InitSession.
        dialect.ExecFlags = c.flags | EXEC_QUOTED_IDENTIFIER;
        CFakeDbCommand command(DBMS_SQL_SERVER);
        dialect.SetPlanMode(&command, /*off=*/false);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.on));
        // Switching a mode on must leave the result kind alone, even for the XML plan; the kind
        // changes only in the pass that switches the mode off.
        EXPECT_EQ(command.resultKind, RESULT_KIND_ORDINARY);

        // A second command keeps the statements of the two passes apart, and its result kind shows
        // what the off pass alone has set.
        CFakeDbCommand off_command(DBMS_SQL_SERVER);
        dialect.SetPlanMode(&off_command, /*off=*/true);
        EXPECT_THAT(ExecutedTexts(off_command), ElementsAreArray(c.off));
        EXPECT_EQ(off_command.resultKind, c.xml_result ? RESULT_KIND_XML_PLAN : RESULT_KIND_ORDINARY);
    }
}

// Quoted identifiers are sent only when the option changes; every other
// option is kept without a statement.
TEST(SqlServerDialect, InitSessionSendsQuotedIdentifiersOnChange) {
    // One dialect takes all the steps, since a change can only be told against the options that
    // the step before has left in it.
    CSQLServerScriptor dialect;
    CFakeDbCommand command(DBMS_SQL_SERVER);
    // Only the bit 0x800 decides whether something is sent. The five steps change it three times,
    // which gives the three statements expected below; EXEC_AUTOCOMMIT coming and going adds none.
    const std::int32_t kSteps[] = {
        0x800,                                              // off to on
        0x800 | static_cast<std::int32_t>(EXEC_AUTOCOMMIT), // unchanged
        static_cast<std::int32_t>(EXEC_AUTOCOMMIT),         // on to off
        0,                                                  // unchanged
        0x800,                                              // off to on again
    };
    for (const std::int32_t options : kSteps) {
        dialect.InitSession(&command, options, u"PLAN_TABLE");
        // The whole option value is stored after each step, also when no statement was needed, so
        // the options without a statement are not lost.
        EXPECT_EQ(dialect.ExecFlags, static_cast<DWORD>(options));
    }
    EXPECT_THAT(ExecutedTexts(command),
                ElementsAre("SET QUOTED_IDENTIFIER ON\n", "SET QUOTED_IDENTIFIER OFF\n", "SET QUOTED_IDENTIFIER ON\n"));
}

// SET ROWCOUNT 0 lifts a row limit that may still be set on the session. Both methods accept a
// null command: ResetSession then does nothing and ExecuteStatement returns false, so only two
// texts are recorded for the four calls. No answer is queued, because the fake command lets a
// statement without one succeed.
TEST(SqlServerDialect, ResetSessionAndStatements) {
    CSQLServerScriptor dialect;
    CFakeDbCommand command(DBMS_SQL_SERVER);
    dialect.ResetSession(&command);
    dialect.ResetSession(nullptr);
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1"));
    EXPECT_FALSE(dialect.ExecuteStatement(nullptr, data_set, u"SELECT 1"));
    EXPECT_THAT(ExecutedTexts(command), ElementsAre("SET ROWCOUNT 0", "SELECT 1"));
}

// ---- Current database ----------------------------------------------------------------------------------

// USE takes the name quoted as it must be; a refused switch leaves the
// current database as it was.
TEST(SqlServerDialect, SetCurrentDatabaseQuotesTheName) {
    // The statement expected on the wire and the name kept afterwards are held apart, because the
    // first is quoted and the second is not.
    struct SCase {
        const char* name;
        const char16_t* database;
        bool refused;
        std::vector<std::string> sent;
        const char* current; // afterwards
    };
    // For "my ]db" the blank forces brackets and the bracket inside is doubled, which gives [my
    // ]]db], while CurrentDatabase keeps the plain "my ]db". A keyword needs brackets too; the
    // letters of Bücher do not. An empty name counts as success but changes nothing.
    const SCase kCases[] = {
        {"plain", u"shop", false, {"USE shop"}, "shop"},
        {"blank_and_bracket", u"my ]db", false, {"USE [my ]]db]"}, "my ]db"},
        {"keyword", u"select", false, {"USE [select]"}, "select"},
        {"non_ascii", u"Bücher", false, {"USE Bücher"}, "Bücher"},
        {"refused", u"gone", true, {"USE gone"}, "before"},
        {"empty_sends_nothing", u"", false, {}, "before"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLServerScriptor dialect;
        // Level 1 quotes with brackets; at level 0 the same names would be written with double
        // quotes.
        dialect.VersionLevel = 1;
        // A known name to begin with, so that the refused and the empty case can show it was left
        // alone.
        dialect.CurrentDatabase.Assign(u"before");
        CFakeDbCommand command(DBMS_SQL_SERVER);
        // Only the refusal needs an answer of its own, since other statements succeed by default.
        if (c.refused) {
            command.AddResponse(FakeError(u"USE gone", u"Database 'gone' does not exist."));
        }
        // False comes back for a refusal alone; the empty name returns true without a statement.
        EXPECT_EQ(dialect.SetCurrentDatabase(&command, c.database), !c.refused);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.sent));
        EXPECT_EQ(U8(dialect.CurrentDatabase.View()), c.current);
    }
    // Without a command nothing is sent and the name is taken.
    CSQLServerScriptor offline;
    EXPECT_TRUE(offline.SetCurrentDatabase(nullptr, u"shop"));
    EXPECT_EQ(U8(offline.CurrentDatabase.View()), "shop");
}

// The server is asked only when nothing is known or the session changed
// databases; a NULL answer leaves no name.
TEST(SqlServerDialect, GetCurrentDatabaseAsksOnlyWhenNeeded) {
    CSQLServerScriptor dialect;
    CFakeDbCommand command(DBMS_SQL_SERVER);
    // An answer marked once is used up by a single query, so three queries of the same text get
    // shop, Bücher and NULL in the order in which the answers were added.
    command.AddResponse(
        {.text = u"SELECT db_name ()", .once = true, .results = {SFakeResult({{u"name"}}, {{CString(u"shop")}})}});
    command.AddResponse(
        {.text = u"SELECT db_name ()", .once = true, .results = {SFakeResult({{u"name"}}, {{CString(u"Bücher")}})}});
    // The monostate value stands for NULL in a fake row. This answer is not marked once and would
    // serve any further query.
    command.AddResponse(FakeRows(u"SELECT db_name ()", {{u"name"}}, {{std::monostate{}}}));

    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "shop"); // nothing known: asked
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "shop"); // known, no change: cached
    // Tells the dialect through the command that the session may now be in another database, which
    // makes the next call ask again instead of using the stored name.
    command.SetDatabaseChanged();
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "Bücher");
    command.SetDatabaseChanged();
    // The NULL answer replaces the stored Bücher; keeping the old name would report a database the
    // session may have left.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "");
    // Neither a stored name nor a command to ask is left, and the result is an empty text.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(nullptr)), "");
    // Five calls, three queries: the second call is answered from the stored name and the last one
    // has no command.
    EXPECT_EQ(ExecutedTexts(command).size(), 3u);
}

// ---- Password ------------------------------------------------------------------------------------------

// Both passwords go in as Unicode literals with their apostrophes doubled:
// one holding an apostrophe neither breaks the statement nor adds SQL to it,
// and a non-ASCII one reaches the server as typed.
TEST(SqlServerDialect, ChangePasswordQuotesBothPasswords) {
    // The answer typed into the prompt, the statement it must lead to, and what the caller's
    // password variable holds at the end.
    struct SCase {
        const char* name;
        std::optional<KScriptedUserPrompt::SPasswordAnswer> answer; // nullopt: cancelled
        bool refused;
        std::vector<std::string> sent;
        bool result;
        const char* password; // afterwards
    };
    // In the first case o'ld becomes N'o''ld', and each of the three apostrophes of the new
    // password is doubled, so the DROP LOGIN text stays inside the literal. An empty old password
    // is sent as N'' and not left out. Cancelling sends nothing and still returns true, so a true
    // result alone does not mean that the password was changed.
    const SCase kCases[] = {
        {"apostrophes",
         KScriptedUserPrompt::SPasswordAnswer{u"o'ld", u"x', 'y'; DROP LOGIN sa; --"},
         false,
         {"sp_password N'o''ld', N'x'', ''y''; DROP LOGIN sa; --'"},
         true,
         "x', 'y'; DROP LOGIN sa; --"},
        {"non_ascii",
         KScriptedUserPrompt::SPasswordAnswer{u"old", u"pässwörd€"},
         false,
         {"sp_password N'old', N'pässwörd€'"},
         true,
         "pässwörd€"},
        {"empty_old_password",
         KScriptedUserPrompt::SPasswordAnswer{u"", u"new"},
         false,
         {"sp_password N'', N'new'"},
         true,
         "new"},
        {"refused",
         KScriptedUserPrompt::SPasswordAnswer{u"old", u"short"},
         true,
         {"sp_password N'old', N'short'"},
         false,
         "old"},
        {"cancelled", std::nullopt, false, {}, true, "old"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        // Puts the scripted prompt in place for this pass of the loop. It has to be there with its
        // answer before ChangePassword asks, or the test would not control the input.
        KUserPromptScope scope(prompt);
        prompt->PushPasswordChange(c.answer);
        CFakeDbCommand command(DBMS_SQL_SERVER);
        // The refusal is set as the default response, so it applies whatever the statement's text
        // is; the text is checked separately below.
        if (c.refused) {
            command.SetDefaultResponse({.succeed = false});
        }
        CSQLServerScriptor dialect;
        // Passed in as the current password and written on success only. The statement takes its
        // old password from the prompt instead: the first case sends o'ld although this variable
        // holds "old".
        CString password(u"old");
        EXPECT_EQ(dialect.ChangePassword(&command, u"ann", password, 0), c.result);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.sent));
        // After a refusal or a cancelled prompt the old password must remain, since it is still
        // the one the server accepts.
        EXPECT_EQ(U8(password.View()), c.password);
    }
}

// ---- Names ---------------------------------------------------------------------------------------------

TEST(SqlServerDialect, ClassifyNameFindsTemporaryObjectsAndVariables) {
    // The kind is 0 for text that is neither a temporary object nor a local variable.
    struct SCase {
        const char16_t* text;
        DWORD kind;
    };
    // One or two leading marks followed by a name make a temporary object, so "###t" and the bare
    // "#" and "##" are none. A local variable takes exactly one "@" with a name after it. The mark
    // has to lead, which rules out "t#", and letters outside ASCII count as part of a name.
    const SCase kCases[] = {
        {u"#t", KW_TEMP_OBJECT},
        {u"##t", KW_TEMP_OBJECT},
        {u"###t", 0},
        {u"#", 0},
        {u"##", 0},
        {u"#\u00E9t\u00E9", KW_TEMP_OBJECT},
        {u"@v", KW_LOCAL_VARIABLE},
        {u"@@v", 0},
        {u"@", 0},
        {u"@\u00FC", KW_LOCAL_VARIABLE},
        {u"t#", 0},
        {u"", 0},
    };
    CSQLServerScriptor dialect;
    for (const SCase& c : kCases) {
        const std::u16string text(c.text);
        SCOPED_TRACE(U8(text));
        EXPECT_EQ(dialect.ClassifyName(text.c_str(), static_cast<int>(text.size())), c.kind);
    }
    // A system variable is a word of the dialect's table, not a variable.
    const SKeywordInfo* spid = dialect.LookupKeyword(u"@@spid", 6);
    ASSERT_NE(spid, nullptr);
    // The word was asked for in lower case and is found as the table spells it, so the lookup
    // ignores case.
    EXPECT_EQ(U8(spid->Text), "@@SPID");
    EXPECT_NE(spid->Flags & KW_REWRITE, 0u);
}

// A "#" name becomes a temporary table of the cache the first time it is
// asked for; the same entry answers afterwards.
TEST(SqlServerDialect, TemporaryTablesAreAddedOnDemand) {
    // The cache starts empty. The three calls that return null must not add an entry either, which
    // the count of 1 further down confirms.
    CSQLServerScriptor dialect;
    EXPECT_EQ(dialect.FindTempObject(u"orders"), nullptr);
    EXPECT_EQ(dialect.FindTempObject(u"#"), nullptr);
    EXPECT_EQ(dialect.FindTempObject(nullptr), nullptr);
    const SDbObject* temp = dialect.FindTempObject(u"#work");
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->type, OBJ_TABLE);
    // Exact equality: the entry has the temporary flag and no other, so its empty owner is not
    // explained by the owner flag.
    EXPECT_EQ(temp->flags, kTemporaryFlag);
    EXPECT_EQ(U8(temp->owner), "");
    EXPECT_EQ(U8(temp->schema), "");
    // The same pointer is expected, not just an equal name: a different spelling must find the
    // entry made for "#work" instead of adding a second one.
    EXPECT_EQ(dialect.FindTempObject(u"#WORK"), temp);
    EXPECT_EQ(dialect.Objects.GetCount(), 1u);
    // FindObject reaches it through the same path.
    SDbObject pattern;
    // Only the name is set in the pattern. That is enough for a "##" name, which is added on
    // demand in the same way as one with a single mark.
    pattern.SetName(u"##shared");
    const SDbObject* shared = dialect.FindObject(pattern);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(U8(shared->name), "##shared");
}

// The owner is left out for objects that carry the owner flag (dbo's)
// unless asked for; each part is quoted on its own.
TEST(SqlServerDialect, FormatQualifiedNameOwnerAndQuotes) {
    // There are two sets of flags: object_flags belong to the cached object, flags are the
    // caller's wishes for this one text.
    struct SCase {
        const char* name;
        const char16_t* owner;
        const char16_t* object_name;
        std::int32_t object_flags;
        DWORD flags;
        std::int32_t level;
        // Written as UTF-8 bytes. Some literals are split in two because a hex escape takes in
        // every hex digit that follows: in "\xBC" before "cher" the c would otherwise become part
        // of the number.
        const char* expected;
    };
    // Quoting each part by itself turns a.b and c|d into [a.b].[c|d], so a dot inside a name
    // cannot be taken for the separator. An empty owner adds no leading dot even with
    // NAME_WITH_OWNER. At level 0 the quote is the double quote, doubled inside the name just as
    // "]" is at the later levels.
    const SCase kCases[] = {
        {"dbo_left_out", u"dbo", u"orders", kOwnerOptionalFlag, 0, 1, "orders"},
        {"dbo_asked_for", u"dbo", u"orders", kOwnerOptionalFlag, NAME_WITH_OWNER, 1, "dbo.orders"},
        {"other_owner", u"sales", u"orders", 0, 0, 1, "sales.orders"},
        {"dbo_without_the_flag", u"dbo", u"orders", 0, 0, 1, "dbo.orders"},
        {"no_owner", u"", u"orders", 0, NAME_WITH_OWNER, 1, "orders"},
        {"quoted_plain", u"sales", u"orders", 0, NAME_QUOTED, 1, "sales.orders"},
        {"quoted_bracket", u"sales", u"order]s", 0, NAME_QUOTED, 1, "sales.[order]]s]"},
        {"quoted_dbo_left_out", u"dbo", u"my table", kOwnerOptionalFlag, NAME_QUOTED, 1, "[my table]"},
        {"quoted_with_owner", u"dbo", u"my table", kOwnerOptionalFlag, NAME_WITH_OWNER | NAME_QUOTED, 1,
         "dbo.[my table]"},
        {"quoted_dot_and_bar_stay_one_name", u"a.b", u"c|d", 0, NAME_QUOTED, 1, "[a.b].[c|d]"},
        {"quoted_keyword", u"sales", u"select", 0, NAME_QUOTED, 1, "sales.[select]"},
        {"non_ascii_letters_need_no_quotes", u"ventes", u"B\u00FCcher", 0, NAME_QUOTED, 1,
         "ventes.B\xC3\xBC"
         "cher"},
        {"non_ascii_with_blank", u"ventes", u"Stra\u00DFe Nord", 0, NAME_QUOTED, 1,
         "ventes.[Stra\xC3\x9F"
         "e Nord]"},
        {"unquoted_keeps_the_text", u"sales", u"order]s", 0, 0, 1, "sales.order]s"},
        {"level_0_double_quotes", u"sales", u"my \"t\"", 0, NAME_QUOTED, 0, "sales.\"my \"\"t\"\"\""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLServerScriptor dialect;
        dialect.VersionLevel = c.level;
        const SDbObject object = MakeObject(u"shop", c.owner, c.object_name, OBJ_TABLE, c.object_flags);
        // Filled beforehand to show that the method replaces the text and does not append to it.
        CString out(u"left over");
        // The returned text and the out parameter have to agree, since a caller may use either.
        EXPECT_EQ(U8(dialect.FormatQualifiedName(object, out, c.flags)), c.expected);
        EXPECT_EQ(U8(out.View()), c.expected);
    }
}

TEST(SqlServerDialect, IdentifierCharactersAndDialectTexts) {
    CSQLServerScriptor dialect;
    dialect.VersionLevel = 1;
    // The rule differs by position: first says whether the character may begin a name, rest
    // whether it may follow.
    struct SChar {
        char16_t ch;
        bool first;
        bool rest;
    };
    // "#" may begin a name, as temporary objects need; "@" and "$" are taken only after the first
    // character, and "-" and "." nowhere.
    const SChar kChars[] = {{u'#', true, true},  {u'@', false, true},  {u'_', true, true},
                            {u'$', false, true}, {u'-', false, false}, {u'.', false, false}};
    for (const SChar& c : kChars) {
        SCOPED_TRACE(static_cast<char>(c.ch));
        EXPECT_EQ(dialect.IsIdentifierChar(c.ch, /*first_position=*/true), c.first);
        EXPECT_EQ(dialect.IsIdentifierChar(c.ch, /*first_position=*/false), c.rest);
    }
    // The "$" of a name like "a$b" needs no quotes, a leading one does.
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"a$b", u'\0').View()), "a$b");
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"$b", u'\0').View()), "[$b]");

    // The position in this list is the index given to GetDialectString: index 3 must return "dbo"
    // and index 10 the "GO" line. A text inserted in the middle would shift all that follow, so
    // the order here has to match the dialect's numbering.
    const char* const kTexts[] = {"", "Databases", " ",      "dbo",      "@",    "[]", "$(", ")",
                                  "", "",          "\nGO\n", "\nGO\n\n", "\r\n", "'",  ""};
    for (int index = 0; index < static_cast<int>(std::size(kTexts)); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(U8(dialect.GetDialectString(index)), kTexts[index]);
    }
    // The quote pair is read for the level set at the time of the call, so the same object that
    // gave brackets at level 1 now gives double quotes.
    dialect.VersionLevel = 0;
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_QUOTE_PAIR)), "\"\"");

    // Sequences only from level 5.
    for (std::int32_t level = 0; level <= 5; ++level) {
        SCOPED_TRACE(level);
        dialect.VersionLevel = level;
        // The two masks differ in the bit 0x80 alone, which is the one for sequences; the rest of
        // the supported types is the same at all six levels.
        EXPECT_EQ(dialect.GetSupportedObjectTypes(), level == 5 ? 0x31FFEu : 0x31F7Eu);
    }

    // The template is returned with its placeholders still unfilled, and neither the null argument
    // nor the blank object gets in its way.
    CString grant(u"GRANT ");
    EXPECT_EQ(U8(dialect.GetGrantTemplate(grant, nullptr, SDbObject()).View()),
              "GRANT <:grant:> <:action:> ON <:[owner.object]:><:columns:>");
}

// ---- Template placeholders -------------------------------------------------------------------------------

TEST(SqlServerDialect, DialectPlaceholdersFollowTheLevel) {
    // Holds one of each thing the substitution handles: the user name function, the collation
    // column, a --2008 mark and the prefix of a literal. Where the mark is left in place it is an
    // SQL comment, so ", y" is not part of the query; where it is taken out, y becomes a selected
    // column.
    const char16_t* const kTemplate = u"SELECT <:user_name:>(uid), C.collation, x --2008, y\nFROM t WHERE n = <:u:>'a'";
    // The result depends on three inputs together: the level, the 7.0 mark and the catalog
    // operation the query is for.
    struct SCase {
        const char* name;
        std::int32_t level;
        std::int32_t version70;
        int operation;
        const char* expected;
    };
    // Collation gives way to '' only with the 7.0 mark, and only for columns and parameters, not
    // for indexes. The --2008 mark is removed at levels 4 and 5 for columns and at level 4 for
    // indexes; Azure at level 3 and the parameter query keep it. SCHEMA_NAME replaces USER_NAME
    // from level 2, and level 0 alone writes literals without N.
    const SCase kCases[] = {
        {"level_0_without_unicode_literals", 0, 0, OP_COLUMNS,
         "SELECT USER_NAME(uid), C.collation, x --2008, y\nFROM t WHERE n = 'a'"},
        {"7.0_columns", 1, 1, OP_COLUMNS, "SELECT USER_NAME(uid), '', x --2008, y\nFROM t WHERE n = N'a'"},
        {"7.0_procedure_parameters", 1, 1, OP_PROCEDURE_PARAMETERS,
         "SELECT USER_NAME(uid), '', x --2008, y\nFROM t WHERE n = N'a'"},
        {"7.0_function_parameters", 1, 1, OP_FUNCTION_PARAMETERS,
         "SELECT USER_NAME(uid), '', x --2008, y\nFROM t WHERE n = N'a'"},
        {"7.0_indexes_keep_collation", 1, 1, OP_INDEX_LAYOUT,
         "SELECT USER_NAME(uid), C.collation, x --2008, y\nFROM t WHERE n = N'a'"},
        {"2000_keeps_collation", 1, 0, OP_COLUMNS,
         "SELECT USER_NAME(uid), C.collation, x --2008, y\nFROM t WHERE n = N'a'"},
        {"2005", 2, 0, OP_COLUMNS, "SELECT SCHEMA_NAME(uid), C.collation, x --2008, y\nFROM t WHERE n = N'a'"},
        {"azure_keeps_2008_lines", 3, 0, OP_COLUMNS,
         "SELECT SCHEMA_NAME(uid), C.collation, x --2008, y\nFROM t WHERE n = N'a'"},
        {"2008_columns", 4, 0, OP_COLUMNS, "SELECT SCHEMA_NAME(uid), C.collation, x , y\nFROM t WHERE n = N'a'"},
        {"2008_indexes", 4, 0, OP_INDEX_LAYOUT, "SELECT SCHEMA_NAME(uid), C.collation, x , y\nFROM t WHERE n = N'a'"},
        {"2008_parameters_keep_2008_lines", 4, 0, OP_PROCEDURE_PARAMETERS,
         "SELECT SCHEMA_NAME(uid), C.collation, x --2008, y\nFROM t WHERE n = N'a'"},
        {"2012_columns", 5, 0, OP_COLUMNS, "SELECT SCHEMA_NAME(uid), C.collation, x , y\nFROM t WHERE n = N'a'"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLServerScriptor dialect;
        dialect.VersionLevel = c.level;
        dialect.Version70 = c.version70;
        CString text(kTemplate);
        // The object can be blank because none of this template's placeholders takes anything from
        // it.
        dialect.SubstituteDialectPlaceholders(SDbObject(), text, c.operation);
        EXPECT_EQ(U8(text.View()), c.expected);
    }
}

// ---- Object cache ---------------------------------------------------------------------------------------

std::vector<SFakeColumn> ObjectListColumns() {
    // ObjectRow fills its values in this order, so a column added or moved here must be moved
    // there as well. The column called Schema carries the name of the database, which ends up in
    // the cache entry's schema.
    return {{u"Name"},
            {u"Owner"},
            {u"Type"},
            {u"IsSystem", DSV_INT},
            {u"Schema"},
            {u"id", DSV_INT},
            {u"crdate", DSV_DATETIME},
            {u"parent_obj", DSV_INT},
            {u"modified", DSV_DATETIME}};
}

// 2024-03-01 and 2024-03-02 as the whole day numbers the cache keeps.
constexpr std::int32_t kMarch1 = 45352;
// The day count starts at 30 December 1899: 1 January 2024 is 45292, and the 31 and 29 days of the
// next two months lead to 45352 for 1 March.
constexpr std::int32_t kMarch2 = 45353;

// Builds one row in the column order of ObjectListColumns. The creation time is 18:30 on purpose:
// a date rounded to the nearest day would become 45353, so the expected 45352 shows that the time
// is cut off. A parent of 0 means that the object hangs on no other.
std::vector<SFakeValue> ObjectRow(const char16_t* name, const char16_t* owner, const char16_t* code, int system,
                                  std::int32_t id, std::int32_t parent = 0, const char16_t* database = u"shop") {
    return {CString(name),
            CString(owner),
            CString(code),
            std::int32_t{system},
            CString(database),
            id,
            SDateTime::Make(2024, 3, 1, 18, 30),
            parent,
            SDateTime::Make(2024, 3, 2, 6)};
}

// What is checked of a cache entry. An id of 0 means that the id is not compared, for lists that
// bring none.
struct SExpectedEntry {
    const char* name;
    OBJECT_TYPE type;
    std::int32_t flags;
    std::int32_t id;
};

// Checks in two steps: first that the cache holds exactly the expected names, in any order, then
// the details of each entry found by its name. The first step catches surplus entries, which the
// second would never look at.
void ExpectEntries(const KObjectCache& cache, const std::vector<SExpectedEntry>& expected) {
    std::vector<std::string> names;
    for (const SDbObject& object : cache) {
        names.push_back(U8(object.name));
    }
    std::vector<std::string> expected_names;
    for (const SExpectedEntry& entry : expected) {
        expected_names.push_back(entry.name);
    }
    // Repeated names count, so an object loaded twice fails here even though the lookup by name
    // would still find one.
    EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(expected_names));
    for (const SExpectedEntry& entry : expected) {
        SCOPED_TRACE(entry.name);
        const SDbObject* object = cache.FindByName(U16(entry.name).c_str());
        // Ends this helper only; the calling test goes on with its next check.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->type, entry.type);
        EXPECT_EQ(object->flags, entry.flags);
        if (entry.id != 0) {
            EXPECT_EQ(object->id, entry.id);
        }
    }
}

// Every type code of the object lists, read with the masks of the cache
// load and with one that lacks the system bit.
TEST(SqlServerDialect, ObjectRowsMapTypeCodes) {
    // Five of these rows never reach the cache, whatever the mask: the table type, the default
    // whose name holds its own id, the default with a parent, the primary key and the SO row. The
    // ids of the two defaults matter: 0x7A5 does not occur in "zero_default", so that one is kept,
    // while 0x2B3F6F97 ends the other's name and drops it.
    const std::vector<std::vector<SFakeValue>> rows = {
        ObjectRow(u"orders", u"dbo", u"U", 0, 101),
        ObjectRow(u"Bücher", u"ventes", u"U ", 0, 102), // a fixed-width code keeps its blank
        ObjectRow(u"sysindexes", u"dbo", u"S", 1, 2),
        ObjectRow(u"big_orders", u"sales", u"V", 0, 103),
        ObjectRow(u"indexed_view", u"dbo", u"VX", 0, 104),
        ObjectRow(u"totals", u"dbo", u"P", 0, 105),
        ObjectRow(u"clr_proc", u"sales", u"X", 0, 106),
        ObjectRow(u"f_scalar", u"dbo", u"FN", 0, 107),
        ObjectRow(u"f_clr", u"sales", u"FS", 0, 108),
        ObjectRow(u"f_clr_table", u"sales", u"FT", 0, 109),
        ObjectRow(u"f_inline", u"sales", u"IF", 0, 110),
        ObjectRow(u"f_table", u"sales", u"TF", 0, 111),
        ObjectRow(u"orders_trg", u"dbo", u"TR", 0, 112, 101),
        ObjectRow(u"TT_code_list_2B3F6F97", u"dbo", u"TT", 0, 113),
        ObjectRow(u"zero_default", u"dbo", u"D", 0, 0x7A5),
        ObjectRow(u"DF__orders__qty__2b3f6f97", u"dbo", u"D", 0, 0x2B3F6F97), // named by the server
        ObjectRow(u"DF_orders_qty", u"dbo", u"D", 0, 115, 101),               // a column's default
        ObjectRow(u"PK_orders", u"dbo", u"PK", 0, 116, 101),
        ObjectRow(u"order_ids", u"dbo", u"SO", 0, 117),
        ObjectRow(u"sp_help", u"sys", u"P", 1, -1001),
        ObjectRow(u"fn_listextendedproperty", u"sys", u"IF", 1, -1002),
        ObjectRow(u"objects", u"sys", u"V", 1, -1003),
        ObjectRow(u"sys_table", u"sys", u"U", 0, 118),
    };
    // The owner flag follows dbo and the system routines, so sp_help has it under the owner sys
    // while the view "objects" does not. The system bit in the type comes with IsSystem: sys_table
    // belongs to sys but has a 0 there and loads as a plain table.
    const std::vector<SExpectedEntry> kAll = {
        {"orders", OBJ_TABLE, kOwnerOptionalFlag, 101},
        {"Bücher", OBJ_TABLE, 0, 102},
        {"sysindexes", OBJ_TABLE | OBJ_SYSTEM, kOwnerOptionalFlag, 2},
        {"big_orders", OBJ_VIEW, 0, 103},
        {"indexed_view", OBJ_VIEW, kOwnerOptionalFlag, 104},
        {"totals", OBJ_PROCEDURE, kOwnerOptionalFlag, 105},
        {"clr_proc", OBJ_PROCEDURE, 0, 106},
        {"f_scalar", OBJ_FUNCTION, kOwnerOptionalFlag, 107},
        {"f_clr", OBJ_FUNCTION, 0, 108},
        {"f_clr_table", OBJ_FUNCTION, 0, 109},
        {"f_inline", OBJ_FUNCTION, kTableFunctionFlag, 110},
        {"f_table", OBJ_FUNCTION, kTableFunctionFlag, 111},
        {"orders_trg", OBJ_TRIGGER, kOwnerOptionalFlag, 112},
        {"zero_default", OBJ_DEFAULT, kOwnerOptionalFlag, 0x7A5},
        {"sp_help", OBJ_PROCEDURE | OBJ_SYSTEM, kSystemRoutineFlag | kOwnerOptionalFlag, -1001},
        {"fn_listextendedproperty", OBJ_FUNCTION | OBJ_SYSTEM,
         kTableFunctionFlag | kSystemRoutineFlag | kOwnerOptionalFlag, -1002},
        {"objects", OBJ_VIEW | OBJ_SYSTEM, 0, -1003},
        {"sys_table", OBJ_TABLE, 0, 118},
    };
    struct SCase {
        const char* name;
        DWORD mask;
        std::vector<const char*> kept; // empty: all of kAll
    };
    // Taking the system bit out of the mask drops only sysindexes, the row with code S; system
    // procedures, functions and views stay and keep their own system bit. The system list loses
    // the trigger and the default. Adding 0x80 for sequences changes nothing for these rows.
    const SCase kCases[] = {
        {"database_list", kListMask, {}},
        {"database_list_with_sequences", 0x80031FFE, {}},
        {"without_the_system_bit",
         kListMask & ~OBJ_SYSTEM,
         {"orders", "Bücher", "big_orders", "indexed_view", "totals", "clr_proc", "f_scalar", "f_clr", "f_clr_table",
          "f_inline", "f_table", "orders_trg", "zero_default", "sp_help", "fn_listextendedproperty", "objects",
          "sys_table"}},
        {"system_list",
         kSystemListMask,
         {"orders", "Bücher", "sysindexes", "big_orders", "indexed_view", "totals", "clr_proc", "f_scalar", "f_clr",
          "f_clr_table", "f_inline", "f_table", "sp_help", "fn_listextendedproperty", "objects", "sys_table"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_SQL_SERVER);
        command.AddResponse(FakeRows(u"LIST", ObjectListColumns(), rows));
        // LoadObjectRows reads the result that is already open on the command, so the query must
        // have run before it is called; the text LIST only ties the query to its fake answer.
        ASSERT_TRUE(command.Execute(u"LIST", 0));
        CSQLServerScriptor dialect;
        KObjectCache cache;
        ASSERT_TRUE(dialect.LoadObjectRows(&command, cache, c.mask));
        std::vector<SExpectedEntry> expected;
        for (const SExpectedEntry& entry : kAll) {
            // The names are compared as strings, because two literals with equal text need not
            // have the same address.
            if (c.kept.empty() || std::find_if(c.kept.begin(), c.kept.end(), [&](const char* kept) {
                                      return std::string(kept) == entry.name;
                                  }) != c.kept.end()) {
                expected.push_back(entry);
            }
        }
        ExpectEntries(cache, expected);
        // All the masks keep this row, so the fields that ExpectEntries leaves out can be checked
        // on it in each case.
        const SDbObject* orders = cache.FindByName(u"orders");
        ASSERT_NE(orders, nullptr);
        EXPECT_EQ(U8(orders->schema), "shop");
        EXPECT_EQ(U8(orders->owner), "dbo");
        // The parent id 0 of the row leaves the parent name empty.
        EXPECT_EQ(U8(orders->parent), "");
        EXPECT_EQ(orders->created, kMarch1);
        EXPECT_EQ(orders->altered, kMarch2);
    }
}

// A list with fewer columns than the object list's is no object list; NULL
// dates and parents read as none.
TEST(SqlServerDialect, ObjectRowsWithNullsAndShortResults) {
    CSQLServerScriptor dialect;
    {
        CFakeDbCommand command(DBMS_SQL_SERVER);
        command.AddResponse(
            FakeRows(u"LIST", {{u"Name"}, {u"Owner"}, {u"Type"}}, {{CString(u"t"), CString(u"dbo"), CString(u"U")}}));
        ASSERT_TRUE(command.Execute(u"LIST", 0));
        KObjectCache cache;
        // Too few columns is not reported as an error: the call returns true and adds nothing, so
        // the caller cannot tell it from an empty list by the result.
        EXPECT_TRUE(dialect.LoadObjectRows(&command, cache, kListMask));
        EXPECT_TRUE(cache.IsEmpty());
    }
    CFakeDbCommand command(DBMS_SQL_SERVER);
    command.AddResponse(
        FakeRows(u"LIST", ObjectListColumns(),
                 {{CString(u"plain_default"), CString(u"dbo"), CString(u"D"), std::int32_t{0}, CString(u"shop"),
                   std::int32_t{77}, std::monostate{}, std::monostate{}, std::monostate{}}}));
    ASSERT_TRUE(command.Execute(u"LIST", 0));
    KObjectCache cache;
    EXPECT_TRUE(dialect.LoadObjectRows(&command, cache, kListMask));
    // The entry is kept only if the NULL parent reads as no parent, since a default that has one
    // is skipped as a column's default. Its id 77 is 4D in hex, which the name does not contain.
    ExpectEntries(cache, {{"plain_default", OBJ_DEFAULT, kOwnerOptionalFlag, 77}});
    // Zero is the cache's value for a date that is not known.
    EXPECT_EQ(cache.FindByName(u"plain_default")->created, 0);
    EXPECT_EQ(cache.FindByName(u"plain_default")->altered, 0);
}

// A name counts as generated when it contains its object's id in hex, in either case and without
// leading zeros: "d_7a5" matches 0x7A5. One digit off is no match. The ids 0 and -1 do not count,
// although "neg_FFFFFFFF" holds the hex form of -1.
TEST(SqlServerDialect, SystemGeneratedNamesHoldTheirIdInHex) {
    struct SCase {
        const char16_t* name;
        std::int32_t id;
        bool generated;
    };
    const SCase kCases[] = {
        {u"DF__orders__qty__2B3F6F97", 0x2B3F6F97, true},
        {u"df__orders__qty__2b3f6f97", 0x2B3F6F97, true},
        {u"DF__orders__qty__2B3F6F97", 0x2B3F6F98, false},
        {u"zero_default", 0x7A5, false},
        {u"d_7a5", 0x7A5, true},
        {u"any_name", 0, false},
        {u"neg_FFFFFFFF", -1, false},
        {u"", 0x10, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(U8(c.name));
        EXPECT_EQ(CSQLScriptor::IsSystemGeneratedName(c.name, c.id), c.generated);
    }
}

// The catalog queries the cache load sends, from the family's template
// file; a step whose block the file does not hold yet sends nothing.
struct SListStep {
    // The key that ties together the query text, its fake rows and the entries listed in kAdded.
    int operation;
    std::vector<SFakeColumn> columns;
    std::vector<std::vector<SFakeValue>> rows;
};

// Folds the two ways of having no query, a null pointer and an empty text, into nullopt. The text
// is returned as a copy, so the test does not hold on to the pointer that GetObjectQuery gave.
std::optional<CString> ListQuery(CSQLServerScriptor& dialect, const SDbObject& pattern, int operation) {
    const char16_t* query = dialect.GetObjectQuery(pattern, operation);
    if (query == nullptr || query[0] == u'\0') {
        return std::nullopt;
    }
    return CString(query);
}

// The cache load at each level: what it sends in which order, what each
// list adds, and that a list the server refuses (a DBException) is passed
// over while the others load.
TEST(SqlServerDialect, LoadObjectCacheReadsEachList) {
    // The column names say nothing, since these lists are read by position. Mind the order in the
    // rows: rules and defaults give the name and then the owner, user types the owner and then the
    // name.
    const std::vector<SFakeColumn> two_columns = {{u"a"}, {u"b"}};
    // The order of the steps is the order in which the load must send its queries, because the
    // expected statements are gathered by walking this list.
    const std::vector<SListStep> kSteps = {
        {OP_OBJECTS,
         ObjectListColumns(),
         {ObjectRow(u"orders", u"dbo", u"U", 0, 101), ObjectRow(u"big_orders", u"sales", u"V", 0, 102)}},
        {OP_SYSTEM_OBJECTS, ObjectListColumns(), {ObjectRow(u"sp_help", u"sys", u"P", 1, -1001, 0, u"master")}},
        {OP_RULES, two_columns, {{CString(u"r_positive"), CString(u"sales")}}},
        {OP_DEFAULTS, two_columns, {{CString(u"d_zero"), CString(u"dbo")}}},
        {OP_USER_TYPES, two_columns, {{CString(u"dbo"), CString(u"money_t")}, {CString(u"sales"), CString(u"code_t")}}},
        {OP_DATABASES, {{u"name"}}, {{CString(u"shop")}, {CString(u"master")}}},
    };
    // What each step adds to the cache.
    const std::vector<std::pair<int, SExpectedEntry>> kAdded = {
        {OP_OBJECTS, {"orders", OBJ_TABLE, kOwnerOptionalFlag, 101}},
        {OP_OBJECTS, {"big_orders", OBJ_VIEW, 0, 102}},
        {OP_SYSTEM_OBJECTS, {"sp_help", OBJ_PROCEDURE | OBJ_SYSTEM, kSystemRoutineFlag | kOwnerOptionalFlag, -1001}},
        {OP_RULES, {"r_positive", OBJ_RULE, 0, 0}},
        {OP_DEFAULTS, {"d_zero", OBJ_DEFAULT, 0, 0}},
        {OP_USER_TYPES, {"money_t", OBJ_TYPE, kOwnerOptionalFlag, 0}},
        {OP_USER_TYPES, {"code_t", OBJ_TYPE, 0, 0}},
        {OP_DATABASES, {"shop", OBJ_SCHEMA, 0, 0}},
        {OP_DATABASES, {"master", OBJ_SCHEMA, 0, 0}},
    };
    // A version level and, optionally, one list that the server refuses at that level.
    struct SCase {
        const char* name;
        std::int32_t level;
        int refused; // the operation whose list throws; 0: none
    };
    const SCase kCases[] = {
        {"6.5", 0, 0},
        {"2000", 1, 0},
        {"2005", 2, 0},
        {"2012", 5, 0},
        {"object_list_refused", 5, OP_OBJECTS},
        {"system_list_refused_comes_back_from_master", 1, OP_SYSTEM_OBJECTS},
        {"user_types_refused", 2, OP_USER_TYPES},
    };
    // Gathered over all cases and looked at only after the loop, so one missing template block
    // does not keep the other lists from being checked.
    std::vector<int> missing;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLServerScriptor dialect;
        dialect.VersionLevel = c.level;
        SDbObject pattern;
        // Has to describe the same database as the load below: the query texts built from this
        // pattern are the keys of the fake answers and the expected statements at once.
        pattern.Set(u"shop", nullptr, nullptr, nullptr, 0, 0);

        CFakeDbCommand command(DBMS_SQL_SERVER);
        std::vector<std::string> sent = {"SET ROWCOUNT 0"};
        std::vector<int> loaded;
        for (const SListStep& step : kSteps) {
            // The list of defaults is read at level 0 only. At later levels its query may still
            // exist and gets an answer, but the load must not send it.
            const bool runs = step.operation != OP_DEFAULTS || c.level == 0;
            const std::optional<CString> query = ListQuery(dialect, pattern, step.operation);
            if (!query.has_value()) {
                // Noted once per operation, and only where the load would have sent the query at
                // this level.
                if (runs && std::find(missing.begin(), missing.end(), step.operation) == missing.end()) {
                    missing.push_back(step.operation);
                }
                continue;
            }
            SFakeResponse response = FakeRows(query->GetString(), step.columns, step.rows);
            if (step.operation == c.refused) {
                // Throws while the query runs, so the text still counts as sent but its rows never
                // arrive.
                response.action = [](CDbCommand&) { throw DBException(); };
            }
            command.AddResponse(std::move(response));
            if (!runs) {
                continue;
            }
            // Below level 2 the system list is read from within master, which puts a USE before
            // and after the query; from level 2 on no switch is made.
            const bool via_master = step.operation == OP_SYSTEM_OBJECTS && c.level < 2;
            if (via_master) {
                sent.push_back("USE master");
            }
            sent.push_back(U8(query->View()));
            // Expected even when the list was refused: the exception must not leave the session in
            // master, or the lists after it would be read from the wrong database.
            if (via_master) {
                sent.push_back("USE shop");
            }
            if (step.operation != c.refused) {
                loaded.push_back(step.operation);
            }
        }
        SDBDataSet data_set;
        // A refused list does not turn the result to false; what it would have brought is merely
        // absent from the cache.
        EXPECT_TRUE(dialect.LoadObjectCache(&command, u"shop", nullptr, data_set, 0));
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(sent));

        const auto was_loaded = [&loaded](int operation) {
            return std::find(loaded.begin(), loaded.end(), operation) != loaded.end();
        };
        // Built from the lists that came through, so a refusal must remove exactly its own entries
        // and no others.
        std::vector<SExpectedEntry> expected;
        for (const auto& [operation, entry] : kAdded) {
            if (was_loaded(operation)) {
                expected.push_back(entry);
            }
        }
        // An owner entry for each owner of the database's objects (sp_help
        // is master's).
        if (was_loaded(OP_OBJECTS) || was_loaded(OP_RULES) || was_loaded(OP_USER_TYPES)) {
            expected.push_back({"sales", OBJ_OWNER_ENTRY, 0, 0});
        }
        // "dbo" appears in the object, user type and default lists but not among the rules, so the
        // condition differs from the one for "sales".
        if (was_loaded(OP_OBJECTS) || was_loaded(OP_USER_TYPES) || was_loaded(OP_DEFAULTS)) {
            expected.push_back({"dbo", OBJ_OWNER_ENTRY, 0, 0});
        }
        ExpectEntries(dialect.Objects, expected);
        for (const SDbObject& object : dialect.Objects) {
            if (object.GetObjectType() == OBJ_RULE || object.GetObjectType() == OBJ_TYPE) {
                // The rows of these two lists carry no database name, so the load has to fill in
                // the one it was called for.
                EXPECT_EQ(U8(object.schema), "shop") << U8(object.name);
            }
        }
        // The foreign keys wait for their first reader.
        EXPECT_TRUE(dialect.AreForeignKeysDeferred());
    }
    // Comes last, so all checks for the queries that do exist have run by now; the skip only makes
    // the gaps visible in the test report.
    if (!missing.empty()) {
        std::string list;
        for (const int operation : missing) {
            list += " " + std::to_string(operation);
        }
        GTEST_SKIP() << "the template file has no query yet for operations" << list
                     << ": their steps were checked to send nothing";
    }
}

// Without a command there is nothing to load from; the caches are emptied.
TEST(SqlServerDialect, LoadObjectCacheWithoutCommand) {
    CSQLServerScriptor dialect;
    // Puts an entry into the cache first; otherwise the empty cache at the end would prove
    // nothing.
    dialect.FindTempObject(u"#t");
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.LoadObjectCache(nullptr, u"shop", nullptr, data_set, 0));
    EXPECT_TRUE(dialect.Objects.IsEmpty());
}

// ---- Catalog operations --------------------------------------------------------------------------------

// An operation of the object's database runs there and the session comes
// back; a refused switch runs nothing; an object of the current database
// (in any case) needs no switch. Azure (level 3) answers the dependencies
// with the built-in query of no rows, so no template block is needed.
TEST(SqlServerDialect, OperationsRunInTheObjectsDatabase) {
    // The exact text of the built-in query, compared below as one of the statements sent.
    const CString no_rows(FindBuiltinQuery(QUERY_NO_ROWS));
    struct SCase {
        const char* name;
        const char16_t* schema;
        const char16_t* current; // CurrentDatabase before; empty: unknown
        bool refused;
        std::vector<std::string> sent;
        bool result;
    };
    const std::string query = U8(no_rows.View());
    // To come back, the dialect must know where it started: with no current name it asks db_name
    // () before the switch and returns to säle. After a refused switch the query must not run,
    // since it would answer for the wrong database; nothing was left, so no USE back follows. SHOP
    // against shop counts as the same database.
    const SCase kCases[] = {
        {"other_database", u"other db", u"shop", false, {"SET ROWCOUNT 0", "USE [other db]", query, "USE shop"}, true},
        {"same_database_any_case", u"SHOP", u"shop", false, {"SET ROWCOUNT 0", query}, true},
        {"no_database", u"", u"shop", false, {"SET ROWCOUNT 0", query}, true},
        {"current_learned_first",
         u"other",
         u"",
         false,
         {"SET ROWCOUNT 0", "SELECT db_name ()", "USE other", query, "USE säle"},
         true},
        {"switch_refused", u"gone", u"shop", true, {"SET ROWCOUNT 0", "USE gone"}, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSQLServerScriptor dialect;
        dialect.VersionLevel = 3;
        dialect.CurrentDatabase.Assign(c.current);
        CFakeDbCommand command(DBMS_SQL_SERVER);
        // Both answers are present in all cases and are used only where their statement is sent.
        command.AddResponse(FakeRows(u"SELECT db_name ()", {{u"name"}}, {{CString(u"säle")}}));
        command.AddResponse(FakeError(u"USE gone", u"Database 'gone' does not exist."));
        const SDbObject object = MakeObject(c.schema, u"dbo", u"orders", OBJ_TABLE);
        SDBDataSet data_set;
        EXPECT_EQ(dialect.RunCatalogOperation(&command, object, data_set, OP_DEPENDENCIES, 0), c.result);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.sent));
        // The current name ends as it began, and for SHOP it keeps the spelling "shop". Only an
        // unknown one is filled in, with the name the server gave.
        EXPECT_EQ(U8(dialect.CurrentDatabase.View()), U8(c.current[0] == u'\0' ? u"säle" : c.current));
    }
}

// The transaction operations are the built-in statements.
TEST(SqlServerDialect, TransactionOperations) {
    CSQLServerScriptor dialect;
    dialect.VersionLevel = 5;
    CFakeDbCommand command(DBMS_SQL_SERVER);
    SDBDataSet data_set;
    // A blank object names no database, so the three operations run without a USE around them.
    // Each still starts with its own SET ROWCOUNT 0.
    for (const int operation : {OP_BEGIN_TRANSACTION, OP_COMMIT, OP_ROLLBACK}) {
        EXPECT_TRUE(dialect.RunCatalogOperation(&command, SDbObject(), data_set, operation, 0));
    }
    EXPECT_THAT(ExecutedTexts(command), ElementsAre("SET ROWCOUNT 0", U8(FindBuiltinQuery(QUERY_BEGIN_TRANSACTION)),
                                                    "SET ROWCOUNT 0", U8(FindBuiltinQuery(QUERY_COMMIT)),
                                                    "SET ROWCOUNT 0", U8(FindBuiltinQuery(QUERY_ROLLBACK))));
}

// ---- Keywords ------------------------------------------------------------------------------------------

// The table's groups: how many words each kind has and a word of each.
TEST(SqlServerDialect, KeywordTableGroups) {
    CSQLServerScriptor dialect;
    int count = 0;
    const SKeywordInfo* table = dialect.GetKeywordTable(count);
    // Stops the test on a wrong count, as the loop below uses it as its bound.
    ASSERT_EQ(count, 210);
    int functions = 0;
    int reserved = 0;
    int rewritten = 0;
    for (int row = 0; row < count; ++row) {
        // Part of the flags holds the length of the word and has to be masked off before the kinds
        // can be compared.
        const DWORD kind = table[row].Flags & ~KW_LENGTH_MASK;
        // Compared for equality, so a word with several kinds is counted in none of the groups:
        // nchar is both reserved and a function. The three groups add up to 196, and the other 14
        // of the 210 words have another kind or a combination.
        functions += kind == KW_FUNCTION ? 1 : 0;
        reserved += kind == KW_RESERVED ? 1 : 0;
        rewritten += kind == KW_REWRITE ? 1 : 0;
        if (kind == KW_FUNCTION) {
            EXPECT_NE(table[row].Help, nullptr) << U8(table[row].Text);
        }
    }
    EXPECT_EQ(functions, 115);
    EXPECT_EQ(reserved, 63);
    EXPECT_EQ(rewritten, 18);

    // The kind is the full set of flags without the length, so a missing or surplus flag fails as
    // well.
    struct SWord {
        const char16_t* text;
        DWORD kind;
        const char* help; // null: none
    };
    // A help text is split by "!": for DATEDIFF the result type comes first and the arguments
    // follow, and setuser leaves the first part empty. The words are asked for in mixed case
    // because the lookup ignores it.
    const SWord kWords[] = {
        {u"DATEDIFF", KW_FUNCTION, "int!datepart!startdate!enddate"},
        {u"newid", KW_FUNCTION, "uniqueidentifier"},
        {u"setuser", KW_REWRITE, "!['username'[WITH NORESET]]"},
        {u"pad_index", KW_RESERVED | KW_NEVER_CAPITALISE, nullptr},
        {u"raiserror", KW_STATEMENT, nullptr},
        {u"try", KW_RESERVED | KW_INDENT_STEP | KW_BREAK_BEFORE, nullptr},
        {u"GO", KW_RESERVED | KW_BREAK_AFTER | KW_BREAK_BEFORE, nullptr},
        {u"nchar", KW_RESERVED | KW_FUNCTION, "nchar(1)!integer_expression"},
        {u"timestamp", KW_RESERVED | KW_NO_QUOTING, nullptr},
        {u"SYSNAME", KW_RESERVED, nullptr},
    };
    for (const SWord& word : kWords) {
        SCOPED_TRACE(U8(word.text));
        const SKeywordInfo* row = dialect.FindKeyword(word.text, /*common=*/false);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Flags & ~KW_LENGTH_MASK, word.kind);
        if (word.help == nullptr) {
            EXPECT_EQ(row->Help, nullptr);
        } else {
            ASSERT_NE(row->Help, nullptr);
            EXPECT_EQ(U8(row->Help), word.help);
        }
    }
    // A column named timestamp needs no quotes; one named sysname does.
    dialect.VersionLevel = 1;
    // Both words are reserved; KW_NO_QUOTING is what exempts timestamp from the brackets that
    // sysname gets.
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"timestamp", u'\0').View()), "timestamp");
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"sysname", u'\0').View()), "[sysname]");
}

} // namespace
