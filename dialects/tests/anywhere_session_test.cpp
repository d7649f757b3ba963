// The SQL Anywhere and IQ dialect's session without a server: the version
// level each banner gives and what each level does to names and catalog
// queries, the "GroupByUser" owner switch, the graphical plan, the password
// change and the session options, over the fake command.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/catalog_operations.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "tests/support/utf_text.h"

namespace anywhere_session_test {

using catalog_test::ExecutedTexts;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

SFakeResponse Banner(const char16_t* banner) {
    return FakeRows(u"select @@version", {{u"banner"}}, {{CString(banner)}});
}

// ---- Version levels ------------------------------------------------------------------------------------------

// Each server's banner picks the column of the operation table, and the
// level picks how names are quoted: IQ 12.5 knows only double quotes and is
// told to read them as names.
TEST(AnywhereSession, BannerGivesTheLevelAndItsQuoting) {
    struct SCase {
        const char* name;
        bool iq;
        const char16_t* banner;
        std::int32_t level;
        const char* quoted; // [a b] at that level
        bool sets_quoted_identifier;
    };
    const SCase kCases[] = {
        {"iq_12_5", true, u"Sybase IQ/12.5.0/0306/P/ESD 4/Sun_Sparc", kAnywhereLevelIQ125, "\"a b\"", true},
        {"iq_12_4", true, u"Adaptive Server IQ/12.4.3/GA", kAnywhereLevelIQ125, "\"a b\"", true},
        {"iq_12_7", true, u"Sybase IQ/12.7.0/060405/P/GA/MS/Windows 2000", kAnywhereLevelIQ, "[a b]", false},
        {"iq_15", true, u"Sybase IQ/15.4.0.6567/120509/P/GA/Sun_Sparc", kAnywhereLevelIQ15, "[a b]", false},
        {"iq_16", true, u"SAP IQ/16.0.0.809/140109/P/GA/MS/Windows", kAnywhereLevelIQ15, "[a b]", false},
        {"iq_lower_case", true, u"sybase iq/15.2.0/ga", kAnywhereLevelIQ15, "[a b]", false},
        {"anywhere_9", false, u"9.0.2.3044", kAnywhereLevelASA9, "[a b]", false},
        {"anywhere_11", false, u"11.0.1.2427", kAnywhereLevelASA, "[a b]", false},
        {"anywhere_16", false, u"16.0.0.2546", kAnywhereLevelASA, "[a b]", false},
        // A SQL Anywhere banner naming 12.5 is no IQ.
        {"anywhere_12_5_is_no_iq", false, u"12.5.1.1000", kAnywhereLevelASA, "[a b]", false},
        {"iq_without_banner", true, nullptr, kAnywhereLevelIQ, "[a b]", false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(c.iq ? DBMS_SYBASE_IQ : DBMS_SQL_ANYWHERE);
        if (c.banner != nullptr) {
            command.AddResponse(Banner(c.banner));
        } else {
            command.AddResponse(FakeRows(u"select @@version", {{u"banner"}}, {}));
        }
        command.AddResponse(FakeRows(u"select connection_property ('Number')", {{u"n", DSV_INT}}, {{42}}));
        CASASybaseScriptor dialect(c.iq);
        std::int32_t session_id = 0;
        ASSERT_TRUE(dialect.DetectServerVersion(&command, u"srv", u"dba", session_id));
        EXPECT_EQ(dialect.VersionLevel, c.level);
        EXPECT_EQ(session_id, 42);
        EXPECT_EQ(U8(dialect.QuoteIdentifier(u"a b", u'\0').View()), c.quoted);
        const std::vector<std::string> sent = ExecutedTexts(command);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "SET option Quoted_identifier = ON"),
                  c.sets_quoted_identifier ? 1 : 0);
    }
}

// At IQ 12.5 every catalog query has its brackets turned into double
// quotes, whatever operation runs it; at the other levels the template's
// brackets stay. A bracket inside a name is the name's own and stays put.
TEST(AnywhereSession, LevelZeroTurnsTheBracketsOfEveryCatalogQuery) {
    const SDbObject table = MakeObject(u"o[w]n\"er", u"o[w]n\"er", u"T'[x]", OBJ_TABLE);
    int queries = 0;
    for (const SOperationRow* row = ANYWHERE_OPERATIONS; row->id != OP_TABLE_END; ++row) {
        for (const std::int32_t level : {kAnywhereLevelIQ125, kAnywhereLevelASA}) {
            SCOPED_TRACE(testing::Message() << "operation " << row->id << " level " << level);
            CASASybaseScriptor dialect(level != kAnywhereLevelASA);
            dialect.VersionLevel = level;
            const char16_t* raw = dialect.GetOperationQuery(row->id);
            if (raw == nullptr || raw[0] == u'\0') {
                continue;
            }
            const std::u16string bare(raw);
            const std::u16string query(dialect.GetObjectQuery(table, row->id));
            ++queries;
            const template_shape::SShape shape =
                template_shape::Scan(query, {.bracket_names = level != kAnywhereLevelIQ125, .at_in_words = true});
            EXPECT_TRUE(shape.ok) << shape.fault << "\n" << U8(query);
            if (level == kAnywhereLevelIQ125) {
                EXPECT_EQ(bare.find_first_of(u"[]"), std::u16string::npos) << U8(bare);
                // The name's brackets came in with the name.
                if (query.find(u"T''[x]") == std::u16string::npos && query.find(u"T'[x]") != std::u16string::npos) {
                    ADD_FAILURE() << "the name's apostrophe was not doubled: " << U8(query);
                }
            }
        }
    }
    EXPECT_GT(queries, 40);
}

// ---- GroupByUser -------------------------------------------------------------------------------------------

// Owners stand for databases: the schema list is the owner list, and
// choosing one sends nothing to the server.
TEST(AnywhereSession, GroupByUserListsOwnersAndSwitchesWithoutAStatement) {
    CFakeDbCommand command(DBMS_SQL_ANYWHERE);
    command.AddResponse({.text = u"FROM SYS.SYSUSERPERM p",
                         .match = EFakeMatch::Contains,
                         .results = {SFakeResult({{u"User Name"}, {u"User Id", DSV_INT}}, {{CString(u"ann"), 101}})}});
    SFakeResponse databases =
        FakeRows(u"SELECT db_name () DbName, 0", {{u"DbName"}, {u"n", DSV_INT}}, {{CString(u"demo"), 0}});
    databases.match = EFakeMatch::Prefix;
    command.AddResponse(databases);
    command.AddResponse(FakeRows(u"select db_property ('Name')", {{u"Name"}}, {{CString(u"demo")}}));
    CASASybaseScriptor dialect(/*is_iq=*/false);
    dialect.VersionLevel = kAnywhereLevelASA;
    SDBDataSet data_set;

    // Without the option the databases are the database.
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, SDbObject(), data_set, OP_DATABASES, 0));
    EXPECT_EQ(U8(TextOrEmpty(data_set.GetText(0, 0))), "demo");

    dialect.ExecFlags |= EXEC_GROUP_BY_USER;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, SDbObject(), data_set, OP_DATABASES, 0));
    EXPECT_EQ(U8(TextOrEmpty(data_set.GetText(0, 0))), "ann");

    const std::size_t sent = command.GetExecuted().size();
    ASSERT_TRUE(dialect.SetCurrentDatabase(&command, u"Ann's \"schema\""));
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "Ann's \"schema\"");
    EXPECT_EQ(command.GetExecuted().size(), sent) << "switching owners sent a statement";
    EXPECT_TRUE(dialect.IsCurrentDatabase(MakeObject(u"", u"ann's \"SCHEMA\"", u"t", OBJ_TABLE)));
    EXPECT_FALSE(dialect.IsCurrentDatabase(MakeObject(u"", u"bob", u"t", OBJ_TABLE)));

    // Without the option the current database is asked for, and the owner
    // kept for the option stays.
    dialect.ExecFlags &= ~EXEC_GROUP_BY_USER;
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "demo");
    EXPECT_TRUE(dialect.IsCurrentDatabase(MakeObject(u"", u"bob", u"t", OBJ_TABLE)));
    dialect.ExecFlags |= EXEC_GROUP_BY_USER;
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(nullptr)), "Ann's \"schema\"");

    // A long owner name is kept whole, not cut to another owner's.
    const std::u16string long_owner = std::u16string(120, u'o') + u"wner";
    ASSERT_TRUE(dialect.SetCurrentDatabase(nullptr, long_owner.c_str()));
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(nullptr)), U8(long_owner));
    EXPECT_FALSE(dialect.IsCurrentDatabase(MakeObject(u"", std::u16string(120, u'o').c_str(), u"t", OBJ_TABLE)));

    // Completion lists: the owner's objects and the owner entries pass.
    EXPECT_TRUE(dialect.MatchesOwnerFilter(MakeObject(u"", long_owner.c_str(), u"t", OBJ_TABLE), nullptr, 0));
    EXPECT_TRUE(dialect.MatchesOwnerFilter(MakeObject(u"", u"bob", u"bob", OBJ_OWNER_ENTRY), nullptr, 0));
    EXPECT_FALSE(dialect.MatchesOwnerFilter(MakeObject(u"", u"bob", u"t", OBJ_TABLE), nullptr, 0));
    const SDbObject dbo_table = MakeObject(u"", u"dbo", u"t", OBJ_TABLE, kAnywhereFlagOwnerDbo);
    EXPECT_FALSE(dialect.MatchesOwnerFilter(dbo_table, nullptr, 0));
    EXPECT_TRUE(dialect.MatchesOwnerFilter(dbo_table, nullptr, 0x4));
    const SDbObject scope = MakeObject(u"", u"BOB", u"BOB", OBJ_OWNER_ENTRY);
    EXPECT_TRUE(dialect.MatchesOwnerFilter(MakeObject(u"", u"bob", u"t", OBJ_TABLE), &scope, 0));
    EXPECT_FALSE(dialect.MatchesOwnerFilter(MakeObject(u"", u"ann", u"t", OBJ_TABLE), &scope, 0));
    const SDbObject empty_scope = MakeObject(u"", u"", u"", OBJ_OWNER_ENTRY);
    EXPECT_FALSE(dialect.MatchesOwnerFilter(MakeObject(u"", u"", u"t", OBJ_TABLE), &empty_scope, 0));
}

// ---- Statements --------------------------------------------------------------------------------------------

// The statement is a literal of the plan query: its apostrophes are
// doubled, so a string literal in it neither ends the plan's literal nor
// runs as SQL of its own.
TEST(AnywhereSession, GraphicalPlanDoublesTheQuotesOfTheStatement) {
    struct SCase {
        const char* name;
        const char16_t* statement;
        const char* sent;
    };
    const SCase kCases[] = {
        {"plain", u"SELECT * FROM t", "SELECT GRAPHICAL_PLAN ('SELECT * FROM t')"},
        {"string_literal", u"SELECT * FROM t WHERE n = 'O''Brien'",
         "SELECT GRAPHICAL_PLAN ('SELECT * FROM t WHERE n = ''O''''Brien''')"},
        {"injection", u"x'); DROP TABLE t; --", "SELECT GRAPHICAL_PLAN ('x''); DROP TABLE t; --')"},
        {"double_quotes_kept", u"SELECT \"a'b\" FROM \"t\"", "SELECT GRAPHICAL_PLAN ('SELECT \"a''b\" FROM \"t\"')"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_SQL_ANYWHERE);
        CASASybaseScriptor dialect(/*is_iq=*/false);
        dialect.ExecFlags = EXEC_GRAPHICAL_PLAN;
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, c.statement));
        EXPECT_THAT(ExecutedTexts(command), ElementsAre(c.sent));
        EXPECT_EQ(command.resultKind, RESULT_KIND_XML_PLAN);
    }
    // Without the plan the statement runs as it is.
    CFakeDbCommand command(DBMS_SQL_ANYWHERE);
    CASASybaseScriptor dialect(/*is_iq=*/false);
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 'a'"));
    EXPECT_THAT(ExecutedTexts(command), ElementsAre("SELECT 'a'"));
}

// Both passwords are literals with their apostrophes doubled: a password
// holding one neither breaks the statement nor adds SQL to it.
TEST(AnywhereSession, ChangePasswordQuotesBothPasswords) {
    struct SCase {
        const char* name;
        bool iq;
        std::optional<KScriptedUserPrompt::SPasswordAnswer> answer; // nullopt: cancelled
        bool refused;
        std::vector<std::string> sent;
        bool result;
        const char* password; // afterwards
    };
    const SCase kCases[] = {
        {"anywhere_apostrophes",
         false,
         KScriptedUserPrompt::SPasswordAnswer{u"o'ld", u"x', 'y'; DROP USER dba; --"},
         false,
         {"sp_password 'o''ld', 'x'', ''y''; DROP USER dba; --'"},
         true,
         "x', 'y'; DROP USER dba; --"},
        {"iq_apostrophes",
         true,
         KScriptedUserPrompt::SPasswordAnswer{u"old", u"it's"},
         false,
         {"sp_iqpassword 'old', 'it''s'"},
         true,
         "it's"},
        {"non_ascii",
         false,
         KScriptedUserPrompt::SPasswordAnswer{u"old", u"pässwörd€"},
         false,
         {"sp_password 'old', 'pässwörd€'"},
         true,
         "pässwörd€"},
        {"refused",
         true,
         KScriptedUserPrompt::SPasswordAnswer{u"old", u"short"},
         true,
         {"sp_iqpassword 'old', 'short'"},
         false,
         "old"},
        {"cancelled", false, std::nullopt, false, {}, true, "old"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        prompt->PushPasswordChange(c.answer);
        CFakeDbCommand command(c.iq ? DBMS_SYBASE_IQ : DBMS_SQL_ANYWHERE);
        if (c.refused) {
            command.SetDefaultResponse({.succeed = false});
        }
        CASASybaseScriptor dialect(c.iq);
        CString password(u"old");
        EXPECT_EQ(dialect.ChangePassword(&command, u"dba", password, 0), c.result);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.sent));
        EXPECT_EQ(U8(password.View()), c.password);
    }
}

// The session's options go as one batch of temporary options; the
// window's Auto Commit command toggles the one bit and keeps the rest.
TEST(AnywhereSession, InitSessionSendsTheTemporaryOptionsAsked) {
    struct SCase {
        const char* name;
        std::int32_t options;
        std::vector<std::string> sent;
        DWORD flags_after;
    };
    const SCase kCases[] = {
        {"none", 0, {}, 0},
        {"quoted_and_ansinull",
         0x880,
         {"SET TEMPORARY OPTION QUOTED_IDENTIFIER=ON;SET TEMPORARY OPTION ANSINULL=ON;"},
         0x880},
        {"char_varchar", 0x40000000, {"SET TEMPORARY OPTION ODBC_DISTINGUISH_CHAR_AND_VARCHAR=ON"}, 0x40000000},
        {"toggle_auto_commit_on", static_cast<std::int32_t>(0x80002000u), {}, EXEC_AUTOCOMMIT},
        {"toggle_without_the_bit", static_cast<std::int32_t>(0x80000000u), {}, 0},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_SQL_ANYWHERE);
        CASASybaseScriptor dialect(/*is_iq=*/false);
        dialect.InitSession(&command, c.options, nullptr);
        EXPECT_THAT(ExecutedTexts(command), ElementsAreArray(c.sent));
        EXPECT_EQ(dialect.ExecFlags, c.flags_after);
        EXPECT_EQ(command.GetCallCount(EFakeCall::Control), 1);
    }
    // A second toggle switches auto-commit off again.
    CFakeDbCommand command(DBMS_SQL_ANYWHERE);
    CASASybaseScriptor dialect(/*is_iq=*/false);
    dialect.InitSession(&command, EXEC_AUTOCOMMIT | 0x800, nullptr);
    dialect.InitSession(&command, static_cast<std::int32_t>(0x80002000u), nullptr);
    EXPECT_EQ(dialect.ExecFlags, 0x800u);
}

// An operation a level has no query for is refused with its id: the IQ
// procedures on SQL Anywhere.
TEST(AnywhereSession, IqOperationsAreRefusedOnSqlAnywhere) {
    CFakeDbCommand command(DBMS_SQL_ANYWHERE);
    CASASybaseScriptor dialect(/*is_iq=*/false);
    dialect.VersionLevel = kAnywhereLevelASA;
    SDBDataSet data_set;
    EXPECT_FALSE(dialect.RunCatalogOperation(&command, SDbObject(), data_set, OP_ASA_IQ_WHO, 0));
    EXPECT_TRUE(ExecutedTexts(command).empty());
    EXPECT_THAT(U8(command.GetMessagesText().View()), HasSubstr("not supported. Index: 10007"));

    CFakeDbCommand iq_command(DBMS_SYBASE_IQ);
    CASASybaseScriptor iq(/*is_iq=*/true);
    iq.VersionLevel = kAnywhereLevelIQ15;
    iq.RunCatalogOperation(&iq_command, SDbObject(), data_set, OP_ASA_IQ_WHO, 0);
    EXPECT_THAT(ExecutedTexts(iq_command), ElementsAre("BEGIN CALL sp_iqwho (); END\n"));
}

// ---- Names -------------------------------------------------------------------------------------------------

TEST(AnywhereSession, QualifiedNamesAndWordsOfTheDialect) {
    CASASybaseScriptor dialect(/*is_iq=*/false);
    dialect.VersionLevel = kAnywhereLevelASA;
    struct SCase {
        const char* name;
        SDbObject object;
        DWORD flags;
        const char* written;
    };
    SDbObject system = MakeObject(u"", u"SYS", u"SYSTAB", OBJ_TABLE);
    system.type |= OBJ_SYSTEM;
    const SCase kCases[] = {
        {"owner_asked", MakeObject(u"", u"ann", u"t", OBJ_TABLE), NAME_WITH_OWNER | NAME_QUOTED, "ann.t"},
        {"owner_not_asked", MakeObject(u"", u"ann", u"t", OBJ_TABLE), NAME_QUOTED, "t"},
        {"owner_if_other", MakeObject(u"", u"ann", u"t", OBJ_TABLE), NAME_OWNER_IF_OTHER, "ann.t"},
        {"dbo_left_out", MakeObject(u"", u"dbo", u"t", OBJ_TABLE, kAnywhereFlagOwnerDbo), NAME_OWNER_IF_OTHER, "t"},
        {"system_always", system, 0, "SYS.SYSTAB"},
        {"empty_owner_no_dot", MakeObject(u"", u"", u"t", OBJ_TABLE), NAME_WITH_OWNER, "t"},
        {"awkward_quoted", MakeObject(u"", u"O'Neil", u"a]b c", OBJ_TABLE), NAME_WITH_OWNER | NAME_QUOTED,
         "[O'Neil].[a]]b c]"},
        {"awkward_unquoted", MakeObject(u"", u"O'Neil", u"a]b c", OBJ_TABLE), NAME_WITH_OWNER, "O'Neil.a]b c"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CString out;
        EXPECT_EQ(U8(dialect.FormatQualifiedName(c.object, out, c.flags)), c.written);
    }
    EXPECT_EQ(dialect.ClassifyName(u"@v", 2), KW_LOCAL_VARIABLE);
    EXPECT_EQ(dialect.ClassifyName(u"@@v", 3), 0u);
    EXPECT_EQ(dialect.ClassifyName(u"@", 1), 0u);
    EXPECT_EQ(dialect.ClassifyName(u"#t", 2), 0u);
    for (const char16_t ch : {u'#', u'$', u'@', u'_'}) {
        EXPECT_TRUE(dialect.IsIdentifierChar(ch, true));
    }
    EXPECT_FALSE(dialect.IsIdentifierChar(u'-', false));
    // A "#" table of the session is cached the first time it is named.
    const SDbObject* temporary = dialect.FindTempObject(u"#work");
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->GetObjectType(), OBJ_TABLE);
    EXPECT_EQ(temporary->flags, 1);
    EXPECT_EQ(dialect.FindTempObject(u"#work"), temporary);
    EXPECT_EQ(dialect.FindTempObject(u"work"), nullptr);
    EXPECT_EQ(dialect.FindTempObject(u"#"), nullptr);
    // The keyword table has its 166 rows, the global variables rewritten.
    int count = 0;
    ASSERT_NE(dialect.GetKeywordTable(count), nullptr);
    EXPECT_EQ(count, 166);
    const SKeywordInfo* version = dialect.LookupKeyword(u"@@version", 9);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(U8(version->Text), "@@VERSION");
    EXPECT_NE(version->Flags & KW_REWRITE, 0u);
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_DATABASE_FOLDER)), "Schemas");
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_PART_END)), "\nGO\n\n");
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_VARIABLE_PREFIX)), "@");
}

} // namespace anywhere_session_test
