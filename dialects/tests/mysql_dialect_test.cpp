// The MySQL dialect without a server: how catalog rows become column types
// and suffixes, which statements name an object for SHOW CREATE and what a
// refused one does to the script, variables, execute scripts and the
// password literal. The same paths on the real server are in
// dialects/odbc_tests/tests/mysql_dialect_server_test.cpp.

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
#include "dialects/tests/catalog_test_support.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "tests/support/catalog_fixture.h"

namespace {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The DBMS code of the dialect's template file.
constexpr int kMySqlTemplate = 5;

// information_schema.COLUMNS rows (block 6 of the template file): name,
// data type, position, default, nullable, column type, key, extra.
SFakeResponse ColumnRows(const char16_t* data_type, const char16_t* column_type, SFakeValue column_default,
                         const char16_t* nullable, const char16_t* extra) {
    return {.text = u"information_schema.COLUMNS",
            .match = EFakeMatch::Contains,
            .results = {SFakeResult({{u"COLUMN_NAME"},
                                     {u"DATA_TYPE"},
                                     {u"ORDINAL_POSITION", DSV_INT64},
                                     {u"COLUMN_DEFAULT"},
                                     {u"IS_NULLABLE"},
                                     {u"COLUMN_TYPE"},
                                     {u"COLUMN_KEY"},
                                     {u"EXTRA"}},
                                    {{CString(u"c"), CString(data_type), std::int64_t{1}, column_default,
                                      CString(nullable), CString(column_type), CString(u""), CString(extra)}})}};
}

// A column's type and suffix as its table script writes them: integer types
// without their display width, every other type as the server lists it with
// its words in keyword case, but its quoted values never recased.
TEST(MySqlDialect, ColumnTypesAndSuffixes) {
    struct SCase {
        const char* name;
        bool lower;
        const char16_t* data_type;
        const char16_t* column_type;
        SFakeValue column_default;
        const char16_t* nullable;
        const char16_t* extra;
        const char* type;
        const char* suffix;
    };
    const CString none;
    const SCase kCases[] = {
        {"unsigned_int_drops_its_width", false, u"int", u"int(11) unsigned", CString(u"0"), u"NO", u"auto_increment",
         "INT UNSIGNED", " NOT NULL DEFAULT 0 auto_increment"},
        {"signed_bigint", false, u"bigint", u"bigint(20)", std::monostate{}, u"YES", u"", "BIGINT", ""},
        {"varchar_keeps_its_length", false, u"varchar", u"varchar(30)", std::monostate{}, u"YES", u"", "VARCHAR (30)",
         ""},
        {"enum_values_keep_their_case", false, u"enum", u"enum('Small','Large')", CString(u"'Small'"), u"NO", u"",
         "ENUM ('Small','Large')", " NOT NULL DEFAULT 'Small'"},
        {"set_value_with_quote_and_parenthesis", false, u"set", u"set('it''s','x(l)','a\\\\b')", CString(u"NULL"),
         u"YES", u"", "SET ('it''s','x(l)','a\\\\b')", " DEFAULT NULL"},
        {"decimal_with_attributes", false, u"decimal", u"decimal(10,2) unsigned zerofill", CString(u"0.00"), u"NO", u"",
         "DECIMAL (10,2) UNSIGNED ZEROFILL", " NOT NULL DEFAULT 0.00"},
        {"timestamp_on_update", false, u"timestamp", u"timestamp", CString(u"current_timestamp()"), u"NO",
         u"on update current_timestamp()", "TIMESTAMP",
         " NOT NULL DEFAULT current_timestamp() on update current_timestamp()"},
        {"lower_case_enum", true, u"enum", u"ENUM('Small','Large')", CString(u"'Small'"), u"NO", u"",
         "enum ('Small','Large')", " not null default 'Small'"},
        {"lower_case_unsigned", true, u"INT", u"INT(10) UNSIGNED", std::monostate{}, u"YES", u"", "int unsigned", ""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope keyword_case(c.lower);
        CFakeDbCommand command(DBMS_MYSQL);
        command.AddResponse(ColumnRows(c.data_type, c.column_type, c.column_default, c.nullable, c.extra));
        CMySqlScriptor dialect;
        const SDbObject table = MakeObject(u"shop", u"shop", u"items", OBJ_TABLE);
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, 0));
        ASSERT_EQ(data_set.GetRowCount(), 1);
        EXPECT_EQ(CellText(data_set, 0, COLDESC_DDL_TYPE), c.type);
        EXPECT_EQ(CellText(data_set, 0, COLDESC_DDL_SUFFIX), c.suffix);

        // The table script writes both as they are.
        const char16_t* script = dialect.BuildObjectScript(&command, table, data_set, SCRIPT_CREATE, 0);
        ASSERT_NE(script, nullptr);
        EXPECT_THAT(U8(script), HasSubstr(std::string("c ") + c.type + c.suffix + "\n\t)"));
    }
}

// What SHOW CREATE TABLE says beyond the catalog views, read by quotes and
// parentheses: commas, parentheses and option words inside a comment, a
// default or a backslash-escaped quote do not split or end anything; the
// partitioning is everything from its first word, also in the executable
// comment an older server writes it in.
TEST(MySqlDialect, ShownTableOptionsAreReadByQuotesAndParentheses) {
    struct SCase {
        const char* name;
        const char16_t* statement;
        std::vector<std::string> storage;
        std::string charset;
        std::string collation;
        bool versioning;
        std::string partitioning;
        std::string key_comment; // of the key "k"
    };
    const SCase kCases[] = {
        {"options_and_versioning",
         u"CREATE TABLE `t` (\n  `a` int(11) DEFAULT 1,\n  KEY `k` (`a`) COMMENT 'x, (y) ENGINE=z'\n) ENGINE=Aria "
         u"AUTO_INCREMENT=7 DEFAULT CHARSET=latin1 COLLATE=latin1_bin PAGE_CHECKSUM=1 COMMENT='a ) b' WITH SYSTEM "
         u"VERSIONING",
         {"ENGINE=Aria", "AUTO_INCREMENT=7", "PAGE_CHECKSUM=1"},
         "latin1",
         "latin1_bin",
         true,
         "",
         "'x, (y) ENGINE=z'"},
        {"escaped_quote_in_a_default",
         u"CREATE TABLE `t` (\n  `a` varchar(9) DEFAULT 'it\\'s (',\n  KEY `k` (`a`) COMMENT 'n\\'b'\n) "
         u"ENGINE=InnoDB DEFAULT CHARACTER SET=utf8mb4",
         {"ENGINE=InnoDB"},
         "utf8mb4",
         "",
         false,
         "",
         "'n\\'b'"},
        {"partitions_in_an_executable_comment",
         u"CREATE TABLE `t` (\n  `a` int NOT NULL\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4\n/*!50100 PARTITION BY "
         u"HASH (`a`)\nPARTITIONS 4 */",
         {"ENGINE=InnoDB"},
         "utf8mb4",
         "",
         false,
         "/*!50100 PARTITION BY HASH (`a`)\nPARTITIONS 4 */",
         ""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SShownTable shown = ParseShownTable(c.statement, /*backslash_escapes=*/true);
        ASSERT_TRUE(shown.read);
        std::vector<std::string> storage;
        for (const CString& option : shown.storage_options) {
            storage.push_back(U8(option));
        }
        EXPECT_EQ(storage, c.storage);
        EXPECT_EQ(U8(shown.charset), c.charset);
        EXPECT_EQ(U8(shown.collation), c.collation);
        EXPECT_EQ(shown.system_versioning, c.versioning);
        EXPECT_EQ(U8(shown.partitioning), c.partitioning);
        const auto comment = shown.key_comments.find(u"k");
        EXPECT_EQ(comment == shown.key_comments.end() ? std::string() : U8(comment->second), c.key_comment);
    }
    EXPECT_FALSE(ParseShownTable(u"CREATE TABLE `t` (`a` int", /*backslash_escapes=*/true).read);
}

// SHOW CREATE names the object with its schema, every part backquoted, so
// the server shows this object whatever the current database and name; a
// refused SHOW CREATE fails the script with the server's message, a table's
// as well as a view's.
TEST(MySqlDialect, ShowCreateNamesTheObjectAndFailsWithTheServer) {
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        const char16_t* object_name;
        const char* statement;
        bool server_answers;
    };
    const SCase kCases[] = {
        {"table", OBJ_TABLE, u"order items", "SHOW CREATE TABLE `shop`.`order items`", true},
        {"view", OBJ_VIEW, u"big`orders", "SHOW CREATE VIEW `shop`.`big``orders`", true},
        {"procedure", OBJ_PROCEDURE, u"totals", "SHOW CREATE PROCEDURE `shop`.`totals`", true},
        {"function", OBJ_FUNCTION, u"select", "SHOW CREATE FUNCTION `shop`.`select`", true},
        {"refused_table", OBJ_TABLE, u"gone", "SHOW CREATE TABLE `shop`.`gone`", false},
        {"refused_view", OBJ_VIEW, u"gone", "SHOW CREATE VIEW `shop`.`gone`", false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_MYSQL);
        const CString statement = CStringFromUtf8(c.statement);
        if (c.server_answers) {
            command.AddResponse(FakeRows(statement.GetString(), {{u"Name"}, {u"Create"}, {u"Routine text"}},
                                         {{CString(u"n"), CString(u"two"), CString(u"three")}}));
        } else {
            command.AddResponse(
                {.text = statement, .succeed = false, .messages = {SDbMessage(u"Table 'shop.gone' doesn't exist")}});
        }
        CMySqlScriptor dialect;
        dialect.CurrentDatabase.Assign(u"shop");
        dialect.ExecFlags = EXEC_USE_SHOW;
        SDBDataSet data_set;
        const char16_t* script = dialect.BuildObjectScript(
            &command, MakeObject(u"shop", u"shop", c.object_name, c.type), data_set, SCRIPT_CREATE, 0);
        EXPECT_THAT(catalog_test::ExecutedTexts(command), ElementsAre(c.statement));
        if (!c.server_answers) {
            EXPECT_EQ(script, nullptr);
            EXPECT_THAT(U8(command.GetMessagesText()), HasSubstr("doesn't exist"));
            continue;
        }
        ASSERT_NE(script, nullptr);
        const bool routine = c.type == OBJ_PROCEDURE || c.type == OBJ_FUNCTION;
        EXPECT_EQ(U8(script), routine ? "three;\n\n" : "two;\n\n");
    }
}

// Key rows (block 7 of the template file, one per column) and the server's
// listing of plain indexes (block 12) become definitions: the primary key
// without CONSTRAINT (the server names every one PRIMARY), names quoted where
// they need it, a referenced table of another schema with its schema, and a
// foreign key's actions other than the default RESTRICT. The table's name
// holds an apostrophe and a backslash, which both queries must carry intact:
// the fixture answers only the statements the template makes for it.
TEST(MySqlDialect, KeyDefinitions) {
    KKeywordCaseScope upper(/*lower=*/false);
    const SDbObject table = MakeObject(u"shop", u"shop", u"Order's\\lines", OBJ_TABLE);
    KCatalogFixture fixture(kMySqlTemplate, /*version_level=*/0);
    fixture.Answer(
        7, OP_INDEX_LAYOUT, table,
        FixtureRows(
            "CONSTRAINT_NAME, CONSTRAINT_TYPE, COLUMN_NAME, ORDINAL_POSITION:int64, "
            "REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME, DELETE_RULE, "
            "UPDATE_RULE",
            {
                {u"fk_rate", u"FOREIGN KEY", u"rate id", 1, u"shared", u"rates", u"id", u"CASCADE", u"RESTRICT"},
                {u"fk_cust", u"FOREIGN KEY", u"region", 1, u"shop", u"customers", u"region", u"RESTRICT", u"SET NULL"},
                {u"fk_cust", u"FOREIGN KEY", u"cust", 2, u"shop", u"customers", u"id", u"RESTRICT", u"SET NULL"},
                {u"uq code", u"UNIQUE", u"code", 1, kNull, kNull, kNull, kNull, kNull},
                {u"PRIMARY", u"PRIMARY KEY", u"order_no", 1, kNull, kNull, kNull, kNull, kNull},
                {u"PRIMARY", u"PRIMARY KEY", u"line no", 2, kNull, kNull, kNull, kNull, kNull},
            }));
    fixture.Answer(12, OP_MY_INDEXES, table,
                   FixtureRows("Table, Non_unique:int64, Key_name, Seq_in_index:int64, Column_name",
                               {{u"Order's\\lines", 1, u"ix_note", 1, u"note"}}));
    CFakeDbCommand command(DBMS_MYSQL);
    CMySqlScriptor dialect;
    ASSERT_EQ(fixture.Install(dialect, command), "");
    EXPECT_THAT(U8(fixture.StatementOf(7, OP_INDEX_LAYOUT, table)),
                HasSubstr("WHERE k.TABLE_SCHEMA = 'shop' AND k.TABLE_NAME = 'Order''s\\\\lines'"));
    EXPECT_EQ(U8(fixture.StatementOf(12, OP_MY_INDEXES, table)),
              "SHOW INDEXES FROM `Order's\\lines` FROM shop WHERE Non_unique = 1\n");

    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_INDEX_LAYOUT, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_EQ(fixture.NeverSent(command), "");
    std::vector<std::string> definitions;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        definitions.push_back(CellText(data_set, row, INDEX_DDL));
    }
    EXPECT_THAT(definitions,
                ElementsAre("PRIMARY KEY (order_no, `line no`)", "UNIQUE KEY `uq code` (code)", "KEY ix_note (note)",
                            "CONSTRAINT fk_rate FOREIGN KEY (`rate id`) REFERENCES shared.rates (id) ON DELETE CASCADE",
                            "CONSTRAINT fk_cust FOREIGN KEY (region, cust) REFERENCES customers (region, id) "
                            "ON UPDATE SET NULL"));
    // The layout's lists keep the names as they are.
    EXPECT_EQ(CellText(data_set, 0, INDEX_COLUMNS), "order_no, line no");
    EXPECT_EQ(data_set.GetIntOrZero(0, INDEX_NO_NAME), 1);
}

// The object cache with row counts from the catalog rows of a schema whose
// name holds an apostrophe (blocks 2, 3 and 1, then block 10 when the
// foreign keys are first asked for): each row lands as an object of its
// kind, system objects marked, a NULL row count left unknown beside a count
// of 0, dates as day numbers, kinds the cache does not hold passed over; the
// key's column pairs are joined and a key to a table the cache lacks dropped.
TEST(MySqlDialect, ObjectCacheFromCatalogRows) {
    const SDbObject pattern = MakeObject(u"Shop's", u"Shop's", nullptr, 0);
    const char* const kObjectColumns =
        "TABLE_NAME, TABLE_SCHEMA, TABLE_TYPE, system, TABLE_ROWS:int64, CREATE_TIME:date, UPDATE_TIME:date";
    KCatalogFixture fixture(kMySqlTemplate, /*version_level=*/0);
    fixture.Answer(2, OP_OBJECTS, pattern,
                   FixtureRows(kObjectColumns,
                               {
                                   {u"orders", u"Shop's", u"BASE TABLE", u"0", 120, FixtureDate(2024, 1, 2),
                                    FixtureDate(2024, 3, 4, 10, 30)},
                                   {u"Order Lines", u"Shop's", u"BASE TABLE", u"0", kNull, kNull, kNull},
                                   {u"empty", u"Shop's", u"BASE TABLE", u"0", 0, kNull, kNull},
                                   {u"big_orders", u"Shop's", u"VIEW", u"0", kNull, kNull, kNull},
                                   {u"totals", u"Shop's", u"PROCEDURE", u"0", kNull, FixtureDate(2023, 12, 31), kNull},
                                   {u"trg_audit", u"Shop's", u"T", u"0", kNull, kNull, kNull},
                                   {u"seq_ids", u"Shop's", u"SEQUENCE", u"0", kNull, kNull, kNull},
                               }));
    fixture.Answer(
        3, OP_SYSTEM_OBJECTS, pattern,
        FixtureRows(kObjectColumns, {
                                        {u"user", u"mysql", u"BASE TABLE", u"1", 5, kNull, kNull},
                                        {u"TABLES", u"information_schema", u"SYSTEM VIEW", u"1", kNull, kNull, kNull},
                                    }));
    fixture.Answer(1, OP_DATABASES, pattern, FixtureRows("Database", {{u"Shop's"}, {u"hr"}}));
    fixture.Answer(
        10, OP_FOREIGN_KEY_LIST, pattern,
        FixtureRows("CONSTRAINT_NAME, TABLE_SCHEMA, TABLE_NAME, ORDINAL_POSITION:int64, COLUMN_NAME, "
                    "REFERENCED_TABLE_SCHEMA, POSITION_IN_UNIQUE_CONSTRAINT:int64, REFERENCED_TABLE_NAME, "
                    "REFERENCED_COLUMN_NAME",
                    {
                        {u"fk_lines", u"Shop's", u"Order Lines", 1, u"order_no", u"Shop's", 1, u"orders", u"no"},
                        {u"fk_lines", u"Shop's", u"Order Lines", 2, u"region", u"Shop's", 2, u"orders", u"region"},
                        {u"fk_gone", u"Shop's", u"Order Lines", 1, u"x", u"hr", 1, u"staff", u"id"},
                    }));
    CMySqlScriptor dialect;
    dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
    CFakeDbCommand command(DBMS_MYSQL);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    EXPECT_THAT(U8(fixture.StatementOf(2, OP_OBJECTS, pattern)), HasSubstr("WHERE TABLE_SCHEMA = 'Shop''s'"));

    SDBDataSet data_set;
    ASSERT_TRUE(dialect.LoadObjectCache(&command, u"Shop's", nullptr, data_set, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_THAT(fixture.NeverSent(command), HasSubstr("query 10"));
    auto day = [](unsigned year, unsigned month, unsigned day_of_month) {
        return static_cast<std::int32_t>(SDateTime::Make(year, month, day_of_month).ToOleDate());
    };
    struct SExpected {
        const char16_t* name;
        OBJECT_TYPE type;
        double number;
        std::int32_t created;
        std::int32_t altered;
    };
    const SExpected kExpected[] = {
        {u"orders", OBJ_TABLE, 120, day(2024, 1, 2), day(2024, 3, 4)},
        {u"Order Lines", OBJ_TABLE, -1, 0, 0},
        {u"empty", OBJ_TABLE, 0, 0, 0},
        {u"big_orders", OBJ_VIEW, -1, 0, 0},
        {u"totals", OBJ_PROCEDURE, -1, day(2023, 12, 31), 0},
        {u"trg_audit", OBJ_TRIGGER, -1, 0, 0},
        {u"user", OBJ_TABLE | OBJ_SYSTEM, 5, 0, 0},
        {u"TABLES", OBJ_VIEW | OBJ_SYSTEM, -1, 0, 0},
        {u"hr", OBJ_SCHEMA, -1, 0, 0},
    };
    for (const SExpected& expected : kExpected) {
        SCOPED_TRACE(U8(expected.name));
        const SDbObject* object = dialect.Objects.FindByName(expected.name);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->type, expected.type);
        EXPECT_EQ(object->number, expected.number);
        EXPECT_EQ(object->created, expected.created);
        EXPECT_EQ(object->altered, expected.altered);
    }
    EXPECT_EQ(dialect.Objects.FindByName(u"seq_ids"), nullptr);
    EXPECT_EQ(U8(dialect.Objects.FindByName(u"orders")->schema), "Shop's");

    const KArray<SForeignKey>& keys = dialect.GetForeignKeys(&command);
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_EQ(fixture.NeverSent(command), "");
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(U8(keys[0].keyName), "fk_lines");
    EXPECT_EQ(U8(keys[0].first->name), "Order Lines");
    EXPECT_EQ(U8(keys[0].second->name), "orders");
    EXPECT_EQ(U8(keys[0].columns), "order_no,region");
    EXPECT_EQ(U8(keys[0].referencedColumns), "no,region");
}

TEST(MySqlDialect, ClassifiesVariables) {
    struct SCase {
        const char16_t* text;
        DWORD kind;
    };
    const SCase kCases[] = {
        {u"@@version", 0x40000u},  {u"@@", 0x40000u}, {u"@total", KW_LOCAL_VARIABLE},
        {u"@", KW_LOCAL_VARIABLE}, {u"total", 0u},    {u"a@b", 0u},
    };
    CMySqlScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(dialect.ClassifyName(c.text, static_cast<int>(std::u16string_view(c.text).size())), c.kind);
    }
}

// A procedure's OUT and INOUT parameters travel through user variables, set
// to NULL before the CALL and selected after it; a function is selected;
// inputs are template parameters; nothing is written when the routine's
// text cannot be read.
TEST(MySqlDialect, ExecuteScripts) {
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        const char16_t* routine_text; // null: SHOW CREATE is refused
        DWORD layout;
        const char* script;
    };
    const SCase kCases[] = {
        {"two_outputs", OBJ_PROCEDURE,
         u"CREATE DEFINER=`root`@`%` PROCEDURE `totals`(IN region INT, OUT total DECIMAL(10,2), OUT hits INT)\n"
         u"BEGIN\n  SELECT 1;\nEND",
         0,
         "SET @total = NULL;\n"
         "SET @hits = NULL;\n"
         "CALL shop.totals (<region,INT,>, @total, @hits);\n"
         "SELECT @total, @hits;\n"
         "\n"},
        {"inout_on_lines", OBJ_PROCEDURE, u"CREATE PROCEDURE `totals`(INOUT hits INT, IN note VARCHAR(5)) SELECT 1",
         LAYOUT_COMMA_LAST,
         "SET @hits = NULL;\n"
         "CALL shop.totals (@hits,\n\t<note,VARCHAR (5),>);\n"
         "SELECT @hits;\n"
         "\n"},
        {"inputs_only", OBJ_PROCEDURE, u"CREATE PROCEDURE `totals`(region INT) SELECT 1", 0,
         "CALL shop.totals (<region,INT,>);\n\n"},
        {"function", OBJ_FUNCTION, u"CREATE FUNCTION `totals`(x INT) RETURNS INT RETURN x", 0,
         "SELECT shop.totals (<x,INT,>);\n\n"},
        {"unreadable", OBJ_PROCEDURE, nullptr, 0, ""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope upper(/*lower=*/false);
        CFakeDbCommand command(DBMS_MYSQL);
        const char16_t* show = c.type == OBJ_PROCEDURE ? u"SHOW CREATE PROCEDURE" : u"SHOW CREATE FUNCTION";
        if (c.routine_text != nullptr) {
            SFakeResponse response = FakeRows(show, {{u"Name"}, {u"sql_mode"}, {u"Create"}},
                                              {{CString(u"totals"), CString(u""), CString(c.routine_text)}});
            response.match = EFakeMatch::Prefix;
            command.AddResponse(std::move(response));
        } else {
            command.AddResponse({.text = show, .match = EFakeMatch::Prefix, .succeed = false});
        }
        CMySqlScriptor dialect;
        SDBDataSet data_set;
        CString script;
        EXPECT_TRUE(dialect.GenerateExecScript(script, &command, MakeObject(u"shop", u"shop", u"totals", c.type),
                                               data_set, 0, c.layout));
        EXPECT_EQ(U8(script.View()), c.script);
    }
}

// The new password is a literal that reads back as typed: its quotes are
// doubled, and its backslashes too unless the session's sql_mode says the
// server reads them as they are.
TEST(MySqlDialect, PasswordLiteralFollowsTheSessionsSqlMode) {
    struct SCase {
        const char* name;
        std::optional<const char16_t*> sql_mode; // nullopt: the question fails
        const char* statement;
    };
    const SCase kCases[] = {
        {"escapes", u"STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION", "SET PASSWORD = PASSWORD('it''s \\\\ x\\\\')"},
        {"no_escapes", u"STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES", "SET PASSWORD = PASSWORD('it''s \\ x\\')"},
        {"mode_unknown", std::nullopt, "SET PASSWORD = PASSWORD('it''s \\\\ x\\\\')"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"old", u"it's \\ x\\"});
        CFakeDbCommand command(DBMS_MYSQL);
        if (c.sql_mode.has_value()) {
            command.AddResponse(FakeRows(u"SELECT @@SESSION.sql_mode", {{u"mode"}}, {{CString(*c.sql_mode)}}));
        } else {
            command.AddResponse({.text = u"SELECT @@SESSION.sql_mode", .succeed = false});
        }
        CMySqlScriptor dialect;
        CString password(u"old");
        EXPECT_TRUE(dialect.ChangePassword(&command, u"ann", password, 0));
        EXPECT_THAT(catalog_test::ExecutedTexts(command), ElementsAre("SELECT @@SESSION.sql_mode", c.statement));
        EXPECT_EQ(U8(password.View()), "it's \\ x\\");
    }
}

} // namespace
