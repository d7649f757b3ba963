// The PostgreSQL and MySQL dialects without a server: the statements they
// send for sessions and plans, the version levels they detect, and the
// readers that turn MySQL's catalog rows into column, key and parameter
// layouts and execute scripts. The same paths against real servers are in
// dialects/odbc_tests.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/cell_text.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/object_script.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/tests/catalog_test_support.h"
#include "platform/core/user_prompt.h"

namespace {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The readable and the refused case of the version test both script their answer under this text,
// so the two differ only in how the server replies to the same question.
constexpr const char16_t* kVersionQuery = u"SHOW server_version_num";

// Every query number of the operation tables, at every level the dialect
// uses, names a block of the embedded template file (or a built-in query).
TEST(ServerDialects, OperationTablesNameExistingQueries) {
    CPostgreSqlScriptor pg;
    CMySqlScriptor mysql;
    // The number beside each dialect is an exclusive upper bound: PostgreSQL is walked at levels 0
    // and 1, MySQL at level 0 only. A dialect that gains a level needs its number raised here, or
    // the new level goes unchecked.
    const std::pair<CSQLScriptor*, int> kDialects[] = {{&pg, 2}, {&mysql, 1}};
    for (const auto& [dialect, levels] : kDialects) {
        for (int level = 0; level < levels; ++level) {
            dialect->VersionLevel = level;
            int rows = 0;
            // The table has no length; it ends at the row whose id is OP_TABLE_END. It is fetched
            // again for each level, after VersionLevel is set, and rows counts what stands before
            // the end row.
            for (const SOperationRow* row = dialect->GetOperationTable(); row->id != OP_TABLE_END; ++row, ++rows) {
                SCOPED_TRACE(testing::Message() << "operation " << row->id << " level " << level);
                const char16_t* query = dialect->GetOperationQuery(row->id);
                // This has to be an ASSERT, because the next check reads the first character
                // through the pointer.
                ASSERT_NE(query, nullptr);
                // The comparison works both ways: a row flagged OPERATION_COMPUTED must have an
                // empty text, and a row without the flag must have a text that is not empty.
                EXPECT_EQ(query[0] == u'\0', (row->flags & OPERATION_COMPUTED) != 0);
            }
            // Without a lower bound, a table that began with its end row would pass with nothing
            // checked.
            EXPECT_GT(rows, 20);
        }
    }
    // An operation the dialect does not offer gives a null pointer, which differs from the empty
    // text of a computed one. The loop has left pg at level 1, so that is the level asked about.
    EXPECT_EQ(pg.GetOperationQuery(OP_SYNONYMS), nullptr);
}

// Detection takes two answers: the numeric setting gives ServerVersionNumber and the level, and
// the row with the banner gives the Greenplum mark, the database and the user. Each case scripts
// both answers and checks all the fields that detection fills.
TEST(PostgreSqlDialect, VersionLevelFollowsServerVersionNumber) {
    struct SCase {
        const char* name;
        bool readable;
        const char16_t* setting;
        const char16_t* banner;
        std::int32_t number;
        int level;
        bool greenplum;
    };
    // 90199 and 90200 sit on either side of the step from level 0 to level 1. Greenplum reports
    // 80323, so it stays at level 0 and is told apart by its banner. When the setting cannot be
    // read, the number falls back to 90000, which also means level 0.
    const SCase kCases[] = {
        {"nine_one", true, u"90199", u"PostgreSQL 9.1.24", 90199, 0, false},
        {"nine_two", true, u"90200", u"PostgreSQL 9.2.0", 90200, 1, false},
        {"fifteen", true, u"150004", u"PostgreSQL 15.4 on x86_64", 150004, 1, false},
        {"greenplum", true, u"80323", u"PostgreSQL 8.3.23 (Greenplum Database 5.0)", 80323, 0, true},
        {"unreadable", false, u"", u"PostgreSQL", 90000, 0, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_POSTGRESQL);
        if (c.readable) {
            command.AddResponse(FakeRows(kVersionQuery, {{u"setting"}}, {{CString(c.setting)}}));
        } else {
            // A refused setting is not a failed detection: the call below must still return true,
            // and the database and user must still be read from the second query.
            command.AddResponse(FakeError(kVersionQuery, u"permission denied"));
        }
        command.AddResponse(FakeRows(u"SELECT version (), pg_catalog.current_database (), session_user",
                                     {{u"version"}, {u"current_database"}, {u"session_user"}},
                                     {{CString(c.banner), CString(u"My Db"), CString(u"tester")}}));
        CPostgreSqlScriptor dialect;
        // No case expects level 5, so a correct level afterwards shows that detection assigned it,
        // even where the result is 0.
        dialect.VersionLevel = 5;
        std::int32_t session_id = 7;
        EXPECT_TRUE(dialect.DetectServerVersion(&command, u"", u"tester", session_id));
        EXPECT_EQ(dialect.ServerVersionNumber, c.number);
        EXPECT_EQ(dialect.VersionLevel, c.level);
        EXPECT_EQ(dialect.IsGreenplum, c.greenplum);
        EXPECT_EQ(dialect.SessionDatabase, CString(u"My Db"));
        EXPECT_EQ(dialect.SessionUser, CString(u"tester"));
        EXPECT_EQ(session_id, 7) << "no session id is read";
    }
}

// The schema goes to the head of the search_path in place of the one the
// dialect put there; the head is compared as a whole name, exactly, as the
// server reads it (an unquoted element folded to lower case).
TEST(PostgreSqlDialect, SwitchingSchemaRewritesSearchPath) {
    struct SCase {
        const char* name;
        const char16_t* path;
        const char16_t* current;
        const char16_t* schema;
        std::vector<std::string> sent_after_show; // statements after "SHOW search_path"
        const char* current_after;
    };
    // When the head is the schema the dialect set itself, only that element is replaced: with a
    // current, "a, public" becomes "b, public". When the head is someone else's, the new schema
    // goes in front with a bare comma and the old path is kept whole, as in b,"$user", public. An
    // empty list of statements means that the schema was already at the head, so no SET is sent,
    // yet it still becomes the current one.
    const SCase kCases[] = {
        {"replaces_own_head", u"a, public", u"a", u"b", {"SET search_path=b, public"}, "b"},
        {"already_at_head", u"b, public", u"a", u"b", {}, "b"},
        {"head_set_by_someone_else", u"\"$user\", public", u"", u"b", {"SET search_path=b,\"$user\", public"}, "b"},
        {"prefix_is_not_the_head", u"public, a", u"", u"pub", {"SET search_path=pub,public, a"}, "pub"},
        {"quoted_head", u"\"Sales\", public", u"", u"sales", {"SET search_path=sales,\"Sales\", public"}, "sales"},
        {"quoted_head_same_name", u"\"Sales\", public", u"", u"Sales", {}, "Sales"},
        {"unquoted_head_is_folded", u"Sales, public", u"", u"sales", {}, "sales"},
        {"lower_to_mixed_case", u"sales, public", u"sales", u"Sales", {"SET search_path=\"Sales\", public"}, "Sales"},
        {"mixed_to_lower_case", u"\"Sales\", public", u"Sales", u"sales", {"SET search_path=sales, public"}, "sales"},
        {"mixed_case_name_quoted", u"public", u"", u"Sales", {"SET search_path=\"Sales\",public"}, "Sales"},
        {"only_element_replaced", u"a", u"a", u"b", {"SET search_path=b"}, "b"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_POSTGRESQL);
        command.AddResponse(FakeRows(u"SHOW search_path", {{u"search_path"}}, {{CString(c.path)}}));
        CPostgreSqlScriptor dialect;
        // The remembered schema decides between replacing the head and adding in front of it, so
        // each case sets it before the switch. An empty one means the dialect has put nothing into
        // the path yet.
        dialect.CurrentDatabase.Assign(c.current);
        EXPECT_TRUE(dialect.SetCurrentDatabase(&command, c.schema));
        std::vector<std::string> sent = catalog_test::ExecutedTexts(command);
        // front() and erase() below need at least one element, so an empty list has to end the
        // test here.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), "SHOW search_path");
        sent.erase(sent.begin());
        EXPECT_EQ(sent, c.sent_after_show);
        // The sent texts were copied above, so a statement sent by this call could not disturb the
        // comparison.
        EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), c.current_after);
    }
}

// The two ways to fail have different results: an unreadable path counts as success, while a
// refused SET counts as failure. In both, CurrentDatabase must keep a, because it has to name the
// schema that is really at the head of the path.
TEST(PostgreSqlDialect, SearchPathFailures) {
    // The path cannot be read: success, nothing changes.
    CFakeDbCommand unreadable(DBMS_POSTGRESQL);
    unreadable.AddResponse(FakeError(u"SHOW search_path", u"no"));
    CPostgreSqlScriptor dialect;
    dialect.CurrentDatabase.Assign(u"a");
    EXPECT_TRUE(dialect.SetCurrentDatabase(&unreadable, u"b"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "a");

    // The server refuses the new path: failure, the schema stays.
    CFakeDbCommand refusing(DBMS_POSTGRESQL);
    refusing.AddResponse(FakeRows(u"SHOW search_path", {{u"search_path"}}, {{CString(u"a, public")}}));
    // The prefix match refuses the SET whatever path follows the equals sign, so this test does
    // not depend on how the new path is spelled.
    refusing.AddResponse({.text = u"SET search_path=", .match = EFakeMatch::Prefix, .succeed = false});
    EXPECT_FALSE(dialect.SetCurrentDatabase(&refusing, u"b"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "a");
}

TEST(ServerDialects, PlanModesPrefixTheStatement) {
    struct SCase {
        const char* name;
        bool postgres;
        DWORD modes;
        const char* sent;
    };
    // The MySQL dialect has no form for the actual plan, so with EXEC_ACTUAL_PLAN the statement
    // goes out unchanged and is not turned into a plain EXPLAIN.
    const SCase kCases[] = {
        {"pg_plain", true, 0, "SELECT 1"},
        {"pg_text_plan", true, EXEC_TEXT_PLAN, "EXPLAIN VERBOSE SELECT 1"},
        {"pg_actual_plan", true, EXEC_ACTUAL_PLAN, "EXPLAIN ANALYZE VERBOSE SELECT 1"},
        {"mysql_plain", false, 0, "SELECT 1"},
        {"mysql_text_plan", false, EXEC_TEXT_PLAN, "EXPLAIN SELECT 1"},
        {"mysql_no_actual_plan", false, EXEC_ACTUAL_PLAN, "SELECT 1"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(c.postgres ? DBMS_POSTGRESQL : DBMS_MYSQL);
        CPostgreSqlScriptor pg;
        CMySqlScriptor mysql;
        // The two dialects are different classes, so one operand has to be cast to the base for
        // the conditional to yield a reference to the base; the other then converts by itself.
        // Without the cast the expression does not compile.
        CSQLScriptor& dialect = c.postgres ? static_cast<CSQLScriptor&>(pg) : mysql;
        dialect.InitSession(&command, 0, u"");
        // The mode is added to the flags already there, so a case changes nothing but the plan
        // mode. The plain cases add 0.
        dialect.ExecFlags |= c.modes;
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1"));
        // MySQL's session start reads its character sets and sql_mode
        // (backslashes in literals).
        std::vector<std::string> sent;
        // PostgreSQL sends nothing at session start here, so its list holds the statement alone.
        // For MySQL the settings query must come first, since the comparison is by order.
        if (!c.postgres) {
            sent.emplace_back("SELECT @@SESSION.character_set_client, @@SESSION.character_set_connection, "
                              "@@SESSION.character_set_results, @@SESSION.collation_connection, "
                              "@@SESSION.sql_mode");
        }
        sent.emplace_back(c.sent);
        EXPECT_THAT(catalog_test::ExecutedTexts(command), ElementsAreArray(sent));
    }
}

TEST(ServerDialects, ConstantTextsAndNames) {
    CPostgreSqlScriptor pg;
    CMySqlScriptor mysql;
    EXPECT_EQ(U8(pg.GetDialectString(DIALECT_STATEMENT_END)), ";\n");
    EXPECT_EQ(U8(mysql.GetDialectString(DIALECT_STATEMENT_END)), ";\n");
    EXPECT_EQ(U8(mysql.GetDialectString(DIALECT_VARIABLE_PREFIX)), "@");

    // Type names are matched without regard to case, and the long standard names become their
    // short forms in upper case. A name with no shorter form comes back exactly as written, so
    // integer stays in lower case.
    EXPECT_EQ(U8(pg.NormalizeTypeName(CString(u"timestamp with time zone")).View()), "TIMESTAMPTZ");
    EXPECT_EQ(U8(pg.NormalizeTypeName(CString(u"Character Varying")).View()), "VARCHAR");
    EXPECT_EQ(U8(pg.NormalizeTypeName(CString(u"integer")).View()), "integer");

    // The second argument is the length of the name. A dollar sign followed by a digit is a
    // parameter, while $$ opens a dollar-quoted text and a lone $ is no name, so those two must
    // give 0.
    EXPECT_EQ(pg.ClassifyName(u"$1", 2), KW_LOCAL_VARIABLE);
    EXPECT_EQ(pg.ClassifyName(u"$$", 2), 0u);
    EXPECT_EQ(pg.ClassifyName(u"$", 1), 0u);
    EXPECT_EQ(mysql.ClassifyName(u"@total", 6), KW_LOCAL_VARIABLE);
    // A doubled @ marks a server variable, which must not fall into the class of the local
    // variables such as @total.
    EXPECT_EQ(mysql.ClassifyName(u"@@version", 9), 0x40000u);

    // The schema is written when it is not the current one; quoted parts
    // use each server's quotes.
    CString name;
    pg.CurrentDatabase.Assign(u"public");
    // The schema is written because sales is not the current public. NAME_QUOTED puts quotes only
    // around a part that needs them: Orders has a capital that PostgreSQL would fold, while sales
    // is left bare.
    EXPECT_EQ(U8(pg.FormatQualifiedName(MakeObject(u"sales", u"sales", u"Orders", OBJ_TABLE), name,
                                        NAME_OWNER_IF_OTHER | NAME_QUOTED)),
              "sales.\"Orders\"");
    EXPECT_EQ(U8(pg.FormatQualifiedName(MakeObject(u"public", u"public", u"t", OBJ_TABLE), name, NAME_OWNER_IF_OTHER)),
              "t");
    mysql.CurrentDatabase.Assign(u"shop");
    // NAME_WITH_OWNER writes the schema even though shop is the current database, unlike
    // NAME_OWNER_IF_OTHER above. Only the name with a space gets backticks.
    EXPECT_EQ(U8(mysql.FormatQualifiedName(MakeObject(u"shop", u"shop", u"order items", OBJ_TABLE), name,
                                           NAME_WITH_OWNER | NAME_QUOTED)),
              "shop.`order items`");
}

// The new password goes into a literal that its quotes (and, for MySQL, its
// backslashes) cannot end; a cancelled prompt changes nothing and succeeds.
TEST(ServerDialects, PasswordChangeQuotesTheNewPassword) {
    struct SCase {
        const char* name;
        bool postgres;
        // No value stands for a prompt the user cancelled.
        std::optional<KScriptedUserPrompt::SPasswordAnswer> answer;
        std::vector<std::string> sent;
        const char* password_after;
    };
    // In the MySQL case the typed text starts with a, a backslash and a quote. The backslash is
    // doubled and so is the quote, so the literal runs on to the final quote and the DROP TABLE
    // stays part of the password. The sql_mode is read first because it decides whether MySQL
    // treats a backslash as an escape. A cancelled prompt sends nothing at all.
    const SCase kCases[] = {
        {"pg",
         true,
         KScriptedUserPrompt::SPasswordAnswer{u"old", u"it's"},
         {"ALTER USER \"Ann\" WITH PASSWORD 'it''s'"},
         "it's"},
        {"mysql", false, KScriptedUserPrompt::SPasswordAnswer{u"old", u"a\\'; DROP TABLE t; --"},
         std::vector<std::string>{"SELECT @@SESSION.sql_mode", "SET PASSWORD = PASSWORD('a\\\\''; DROP TABLE t; --')"},
         "a\\'; DROP TABLE t; --"},
        {"pg_cancel", true, std::nullopt, {}, "old"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        // The answer has to be queued before ChangePassword runs, since the dialect asks for the
        // passwords during that call.
        prompt->PushPasswordChange(c.answer);
        CFakeDbCommand command(c.postgres ? DBMS_POSTGRESQL : DBMS_MYSQL);
        CPostgreSqlScriptor pg;
        CMySqlScriptor mysql;
        CSQLScriptor& dialect = c.postgres ? static_cast<CSQLScriptor&>(pg) : mysql;
        // The password is passed in and out: it starts as the old one, becomes the new one in its
        // unescaped form after the change, and stays as it was after a cancel.
        CString password(u"old");
        EXPECT_TRUE(dialect.ChangePassword(&command, u"Ann", password, 0));
        EXPECT_EQ(catalog_test::ExecutedTexts(command), c.sent);
        EXPECT_EQ(U8(password.View()), c.password_after);
    }
}

TEST(MySqlDialect, UseSwitchesDatabaseAndServerAnswersCurrentOne) {
    CFakeDbCommand command(DBMS_MYSQL);
    // The refusal is keyed to the quoted form, so it takes effect only if the dialect has put
    // backticks around the name with the space.
    command.AddResponse({.text = u"USE `bad name`", .succeed = false});
    command.AddResponse(FakeRows(u"SELECT database()", {{u"database()"}}, {{CString(u"shop")}}));
    CMySqlScriptor dialect;
    EXPECT_TRUE(dialect.SetCurrentDatabase(&command, u"shop"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "shop");
    EXPECT_FALSE(dialect.SetCurrentDatabase(&command, u"bad name"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "shop");
    // An empty name succeeds without sending anything, as the list of two statements below
    // confirms.
    EXPECT_TRUE(dialect.SetCurrentDatabase(&command, u""));
    // This check has to stand before GetCurrentDatabase, which sends a query of its own and would
    // lengthen the list.
    EXPECT_THAT(catalog_test::ExecutedTexts(command), ElementsAre("USE shop", "USE `bad name`"));
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "shop");
    // With no command there is no server to ask, so the answer is the name the dialect remembers.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(nullptr)), "shop");
}

// A response to every statement that begins with the text (the template
// queries end with a line break).
SFakeResponse FakePrefixRows(const char16_t* text, std::vector<SFakeColumn> columns,
                             std::vector<std::vector<SFakeValue>> rows) {
    SFakeResponse response = FakeRows(text, std::move(columns), std::move(rows));
    response.match = EFakeMatch::Prefix;
    return response;
}

// information_schema.COLUMNS rows: name, data type, position, default,
// nullable, column type, key, extra.
TEST(MySqlDialect, ColumnRowsWriteTypesAndSuffixes) {
    // The expected types and clauses are in upper case because of this scope. The word
    // auto_increment stays in lower case below because it is copied from the EXTRA column.
    KKeywordCaseScope upper(/*lower=*/false);
    CFakeDbCommand command(DBMS_MYSQL);
    command.AddResponse(
        {.text = u"information_schema.COLUMNS",
         .match = EFakeMatch::Contains,
         .results = {SFakeResult({{u"COLUMN_NAME"},
                                  {u"DATA_TYPE"},
                                  {u"ORDINAL_POSITION", DSV_INT64},
                                  {u"COLUMN_DEFAULT"},
                                  {u"IS_NULLABLE"},
                                  {u"COLUMN_TYPE"},
                                  {u"COLUMN_KEY"},
                                  {u"EXTRA"}},
                                 {{CString(u"id"), CString(u"int"), std::int64_t{1}, CString(u"0"), CString(u"NO"),
                                   CString(u"int(11) unsigned"), CString(u"PRI"), CString(u"auto_increment")},
                                  {CString(u"name"), CString(u"varchar"), std::int64_t{2}, std::monostate{},
                                   CString(u"YES"), CString(u"varchar(30)"), CString(u""), CString(u"")}})}});
    CMySqlScriptor dialect;
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, MakeObject(u"shop", u"shop", u"items", OBJ_TABLE), data_set,
                                            OP_COLUMNS, 0));
    ASSERT_EQ(data_set.GetRowCount(), 2);
    EXPECT_EQ(CellText(data_set, 0, COLDESC_NAME), "id");
    EXPECT_EQ(CellText(data_set, 0, COLDESC_TYPE), "INT");
    // The type is built from COLUMN_TYPE, int(11) unsigned: the display width 11 is dropped and
    // unsigned is kept. For varchar(30) the number is a real length, so it remains, as VARCHAR
    // (30).
    EXPECT_EQ(CellText(data_set, 0, COLDESC_DDL_TYPE), "INT UNSIGNED");
    // The suffix is put together in a fixed order: NOT NULL from IS_NULLABLE, then the default,
    // then EXTRA. The second column is nullable, with a null default and no EXTRA, so its suffix
    // is empty.
    EXPECT_EQ(CellText(data_set, 0, COLDESC_DDL_SUFFIX), " NOT NULL DEFAULT 0 auto_increment");
    // The flags are compared for equality, so the primary key and auto_increment of this column
    // must add no bits of their own.
    EXPECT_EQ(data_set.GetIntOrZero(0, COLDESC_FLAGS), COLUMN_FLAG_NOT_NULL);
    EXPECT_EQ(data_set.GetIntOrZero(1, COLDESC_NUMBER), 2);
    EXPECT_EQ(CellText(data_set, 1, COLDESC_DDL_TYPE), "VARCHAR (30)");
    EXPECT_EQ(CellText(data_set, 1, COLDESC_DDL_SUFFIX), "");
    EXPECT_EQ(data_set.GetIntOrZero(1, COLDESC_FLAGS), 0);
}

// The rows in ScriptKeys give their values by position in this order, so a column added or moved
// here has to be changed there too.
const std::vector<SFakeColumn> kKeyColumns = {
    {u"CONSTRAINT_NAME"}, {u"CONSTRAINT_TYPE"}, {u"COLUMN_NAME"}, {u"ORDINAL_POSITION", DSV_INT64},
    {u"REF_SCHEMA"},      {u"REF_TABLE"},       {u"REF_COLUMN"}};
const std::vector<SFakeColumn> kIndexColumns = {
    {u"Table"}, {u"Non_unique", DSV_INT64}, {u"Key_name"}, {u"Seq_in_index", DSV_INT64}, {u"Column_name"}};

// Scripts the two answers from which the dialect builds its key and index layout. The foreign key
// comes first and the primary key last, so the order of the definitions has to come from the
// dialect and not from the rows.
void ScriptKeys(CFakeDbCommand& command) {
    const CString none;
    command.AddResponse(FakePrefixRows(
        u"SELECT k.CONSTRAINT_NAME", kKeyColumns,
        {{CString(u"fk_cust"), CString(u"FOREIGN KEY"), CString(u"region"), std::int64_t{1}, CString(u"shop"),
          CString(u"customers"), CString(u"region")},
         {CString(u"fk_cust"), CString(u"FOREIGN KEY"), CString(u"cust_id"), std::int64_t{2}, CString(u"shop"),
          CString(u"customers"), CString(u"id")},
         {CString(u"uq_code"), CString(u"UNIQUE"), CString(u"code"), std::int64_t{1}, none, none, none},
         {CString(u"PRIMARY"), CString(u"PRIMARY KEY"), CString(u"order_no"), std::int64_t{1}, none, none, none},
         {CString(u"PRIMARY"), CString(u"PRIMARY KEY"), CString(u"line_no"), std::int64_t{2}, none, none, none}}));
    // Both rows carry the same Key_name, with Seq_in_index 1 and 2, so they describe one index
    // over two columns.
    command.AddResponse(FakePrefixRows(
        u"SHOW INDEXES FROM", kIndexColumns,
        {{CString(u"orders"), std::int64_t{1}, CString(u"ix_note"), std::int64_t{1}, CString(u"note")},
         {CString(u"orders"), std::int64_t{1}, CString(u"ix_note"), std::int64_t{2}, CString(u"amount")}}));
}

TEST(MySqlDialect, KeysAndIndexesBecomeOrderedDefinitions) {
    KKeywordCaseScope upper(/*lower=*/false);
    CFakeDbCommand command(DBMS_MYSQL);
    ScriptKeys(command);
    CMySqlScriptor dialect;
    SDBDataSet data_set;
    const SDbObject table = MakeObject(u"shop", u"shop", u"orders", OBJ_TABLE);
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_INDEX_LAYOUT, 0));
    std::vector<std::string> definitions;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        definitions.push_back(CellText(data_set, row, INDEX_DDL));
    }
    // Rows of one constraint are gathered into one definition with its columns by position, so the
    // five key rows and two index rows give four definitions: primary, unique, plain index,
    // foreign key. The referenced table is written without its schema, since customers is in shop
    // just as orders is.
    EXPECT_THAT(definitions, ElementsAre("PRIMARY KEY (order_no, line_no)", "UNIQUE KEY uq_code (code)",
                                         "KEY ix_note (note, amount)",
                                         "CONSTRAINT fk_cust FOREIGN KEY (region, cust_id) REFERENCES customers "
                                         "(region, id)"));
    EXPECT_EQ(data_set.GetIntOrZero(0, INDEX_NO_NAME), 1) << "the server names every primary key PRIMARY";

    // The row-identifying columns are the primary key's.
    SDBDataSet key_columns;
    // The answers are scripted again so that the second operation finds them as the first one did.
    ScriptKeys(command);
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, key_columns, OP_KEY_COLUMNS, 0));
    ASSERT_EQ(key_columns.GetRowCount(), 2);
    EXPECT_EQ(CellText(key_columns, 0, 0), "order_no");
    EXPECT_EQ(CellText(key_columns, 1, 0), "line_no");
}

// The parameters are read out of the CREATE text the server returns. An output parameter needs a
// variable to receive its value, so the script sets the variables first, calls the procedure with
// them, and selects them last.
TEST(MySqlDialect, ProcedureWithOutputParametersCallsThroughVariables) {
    KKeywordCaseScope upper(/*lower=*/false);
    CFakeDbCommand command(DBMS_MYSQL);
    command.AddResponse(FakePrefixRows(
        u"SHOW CREATE PROCEDURE shop.totals", {{u"Procedure"}, {u"sql_mode"}, {u"Create Procedure"}},
        {{CString(u"totals"), CString(u""),
          CString(u"CREATE DEFINER=`root`@`%` PROCEDURE `totals`(IN region INT, OUT total DECIMAL(10,2), "
                  u"INOUT hits INT)\nBEGIN\n  SELECT 1;\nEND")}}));
    CMySqlScriptor dialect;
    SDBDataSet data_set;
    CString script;
    ASSERT_TRUE(dialect.GenerateExecScript(script, &command, MakeObject(u"shop", u"shop", u"totals", OBJ_PROCEDURE),
                                           data_set, 0, 0));
    // The IN parameter becomes a placeholder with its name, its type and an empty place for the
    // value. The OUT total and the INOUT hits both become variables that start as NULL. The comma
    // inside DECIMAL(10,2) must not split the list, or the call would have more than three
    // arguments.
    EXPECT_EQ(U8(script.View()), "SET @total = NULL;\n"
                                 "SET @hits = NULL;\n"
                                 "CALL shop.totals (<region,INT,>, @total, @hits);\n"
                                 "SELECT @total, @hits;\n"
                                 "\n");
}

TEST(MySqlDialect, ActionScriptsInOrder) {
    KKeywordCaseScope upper(/*lower=*/false);
    CMySqlScriptor dialect;
    dialect.CurrentDatabase.Assign(u"shop");
    CString out;
    // The parts are requested as a set of bits, so their order in the text comes from the method:
    // USE, DROP, TRUNCATE, SELECT. No command is needed to write them, and the names go without a
    // schema because shop is the current database.
    dialect.BuildActionPart(out, nullptr, MakeObject(u"shop", u"shop", u"orders", OBJ_TABLE),
                            SCRIPT_USE | SCRIPT_DROP | SCRIPT_TRUNCATE | SCRIPT_SELECT_ALL);
    EXPECT_EQ(U8(out.View()), "USE shop;\n\n"
                              "DROP TABLE IF EXISTS orders;\n"
                              "TRUNCATE TABLE orders;\n"
                              "SELECT * FROM orders;\n");
    // Routines are dropped only before they are created again.
    out.Empty();
    dialect.BuildActionPart(out, nullptr, MakeObject(u"shop", u"shop", u"totals", OBJ_PROCEDURE),
                            SCRIPT_DROP | SCRIPT_DROP_BEFORE_CREATE);
    EXPECT_EQ(U8(out.View()), "DROP PROCEDURE IF EXISTS totals;\n");
}

} // namespace
