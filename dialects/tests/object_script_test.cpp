/*
 * Checks, character for character in most tests, the SQL text that scriptors build for database
 * objects. A test queues catalog answers on a fake command, asks a scriptor for a script with a
 * set of SCRIPT_ and LAYOUT_ flags, and compares the result with a literal. The answers have to be
 * queued before the build, because the scriptor asks for columns, keys, permissions or parameters
 * while it writes. Two outcomes are kept apart throughout: a null result means the script was
 * refused or failed, while an empty string means there was nothing to write. A few tests call the
 * lower steps directly, such as the list separator, the table body and the parser of routine
 * parameters.
 */
#include "dialects/object_script.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/hive/dialect_hive.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/odbc/dialect_odbc.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/vertica/dialect_vertica.h"

namespace {

using catalog_test::ColumnRows;
using catalog_test::CTestScriptor;
using catalog_test::KeyRows;
using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using catalog_test::SColumnSpec;

// A table with an identity column, a keyword as a column name, a timestamp
// and a user-defined type; a primary key on two columns, a foreign key and an
// index.
const std::vector<SColumnSpec> kOrderColumns = {
    {u"id", u"int", u"int", COLUMN_FLAG_IDENTITY | COLUMN_FLAG_NOT_NULL, u" IDENTITY NOT NULL"},
    {u"part_no", u"int", u"int", COLUMN_FLAG_NOT_NULL, u" NOT NULL"},
    {u"order", u"varchar", u"varchar (20)", 0, u" NULL"},
    {u"customer_id", u"int", u"int", 0, u" NULL"},
    {u"row_ver", u"timestamp", u"timestamp", COLUMN_FLAG_TIMESTAMP, u""},
    {u"kind", u"OrderKind", u"OrderKind", COLUMN_FLAG_USER_TYPE, u" NULL"},
};

// Queues the answers a CREATE of kOrders reads: the columns first, then the keys. The key rows
// hold finished DDL text, so a change to their wording here changes the expected scripts below.
void ScriptOrders(CFakeDbCommand& command) {
    command.AddResponse(ColumnRows(u"COLUMNS", kOrderColumns));
    command.AddResponse(
        KeyRows(u"KEYS", {
                             {u"pk_orders", u"PRIMARY KEY", u"CONSTRAINT pk_orders PRIMARY KEY (id, part_no)"},
                             {u"fk_customer", u"FOREIGN KEY",
                              u"CONSTRAINT fk_customer FOREIGN KEY (customer_id) REFERENCES "
                              u"dbo.customers (id)"},
                             {u"ix_customer", u"INDEX",
                              u"CREATE INDEX ix_customer\n\tON orders "
                              u"(customer_id)"},
                         }));
}

// Carries an owner, yet the scripts below name it plain "orders" unless SCRIPT_WITH_OWNER is given
// or the dialect insists on the schema.
const SDbObject kOrders = MakeObject(u"sales", u"dbo", u"orders", OBJ_TABLE);

// Copies the script into a std::string before data_set and the next build can affect it. A null
// result becomes "<null>", so a refused script cannot be mistaken for an empty one, which comes
// back as "".
std::string Build(CTestScriptor& dialect, CFakeDbCommand* command, const SDbObject& object, DWORD script_flags,
                  DWORD layout_flags = 0) {
    SDBDataSet data_set;
    const char16_t* script = dialect.BuildObjectScript(command, object, data_set, script_flags, layout_flags);
    return script != nullptr ? U8(script) : "<null>";
}

// The second argument of GetListSeparator is the caller's own separator, returned unchanged when
// no layout bit is set.
TEST(ObjectScript, ListSeparators) {
    struct Case {
        const char* name;
        DWORD layout;
        const char16_t* expected;
    };
    // With both comma bits the comma stands on a line of its own: a break before it, a break after
    // it, and no space. A comma bit beats a no-commas bit, so LAYOUT_COMMA_LAST with
    // LAYOUT_NO_COMMAS still gives a comma and a break.
    const Case kCases[] = {
        {"default", 0, u"<default>"},
        {"comma_first", LAYOUT_COMMA_FIRST, u"\n\t, "},
        {"comma_last", LAYOUT_COMMA_LAST, u",\n\t"},
        {"both", LAYOUT_COMMA_FIRST | LAYOUT_COMMA_LAST, u"\n\t,\n\t"},
        {"no_commas", LAYOUT_NO_COMMAS, u"\n\t"},
        {"no_commas_alt", LAYOUT_NO_COMMAS_ALT, u"\n\t"},
        {"comma_bits_win", LAYOUT_COMMA_LAST | LAYOUT_NO_COMMAS, u",\n\t"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(GetListSeparator(c.layout, u"<default>")), U8(c.expected));
    }
}

// Runs the parts together to fix their order: table, index, then the SELECT, INSERT and UPDATE
// templates. Constraints go inside the parentheses, but the index is a statement of its own and
// has to wait until GO has ended the CREATE TABLE.
TEST(ObjectScript, TableWithKeysAndTemplates) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    ScriptOrders(command);
    const std::string script = Build(dialect, &command, kOrders,
                                     SCRIPT_CREATE | SCRIPT_SELECT | SCRIPT_INSERT | SCRIPT_UPDATE | SCRIPT_WITH_OWNER);
    // Types line up one space after the longest name: customer_id has 11 characters, so "id" is
    // followed by 10 spaces, and the quotes of "order" count towards its width. INSERT leaves out
    // the identity and the timestamp column, while UPDATE lists all six. The ^ stands before the
    // first variable of each template only. The index text is copied as the catalog gave it, so it
    // says "orders" without the owner although SCRIPT_WITH_OWNER is set.
    EXPECT_EQ(script, "CREATE TABLE dbo.orders\n"
                      "\t(\n"
                      "\tid          int IDENTITY NOT NULL,\n"
                      "\tpart_no     int NOT NULL,\n"
                      "\t\"order\"     varchar (20) NULL,\n"
                      "\tcustomer_id int NULL,\n"
                      "\trow_ver     timestamp,\n"
                      "\tkind        OrderKind NULL,\n"
                      "\tCONSTRAINT pk_orders PRIMARY KEY (id, part_no),\n"
                      "\tCONSTRAINT fk_customer FOREIGN KEY (customer_id) REFERENCES dbo.customers (id)\n"
                      "\t)\n"
                      "GO\n"
                      "CREATE INDEX ix_customer\n"
                      "\tON orders (customer_id)\n"
                      "GO\n"
                      "SELECT id, part_no, \"order\", customer_id, row_ver, kind\n"
                      "FROM dbo.orders\n"
                      "INSERT INTO dbo.orders (part_no, \"order\", customer_id, kind)\n"
                      "VALUES (^@part_no, @order, @customer_id, @kind)\n"
                      "UPDATE dbo.orders\n"
                      "SET id = ^@id,\n"
                      "\tpart_no = @part_no,\n"
                      "\t\"order\" = @order,\n"
                      "\tcustomer_id = @customer_id,\n"
                      "\trow_ver = @row_ver,\n"
                      "\tkind = @kind\n");
}

// A name that needs quotes where the dialect has none is not written at all:
// the script is refused with a message naming it, and nothing is run.
TEST(ObjectScript, NameThatCannotBeQuotedRefusesTheScript) {
    CTestScriptor dialect;
    // With an empty quote pair only names that can stand bare are writable. The steps below go
    // from a plain name, which leaves no fault, to one with spaces and semicolons, which does.
    dialect.QuotePair = u"";
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"plain", u'\0').View()), "plain");
    EXPECT_TRUE(dialect.GetNameFault().IsEmpty());
    const SDbObject evil = MakeObject(u"sales", u"dbo", u"t; DROP TABLE orders; --", OBJ_TABLE);
    // The output starts with text of its own to show that a refused build leaves the caller's
    // string as it was, instead of clearing it or adding half a statement.
    CString select(u"kept");
    EXPECT_FALSE(dialect.BuildSelectScript(select, evil));
    EXPECT_EQ(U8(select.View()), "kept");
    EXPECT_NE(U8(dialect.GetNameFault().View()).find("t; DROP TABLE orders"), std::string::npos);

    CFakeDbCommand command;
    SDBDataSet data_set;
    // The same refusal through the full build: the result is null, the scriptor's own buffer is
    // left empty and the reason reaches the user as a message on the command.
    EXPECT_EQ(dialect.BuildObjectScript(&command, evil, data_set, SCRIPT_DROP, 0), nullptr);
    EXPECT_TRUE(dialect.ScriptText.IsEmpty());
    EXPECT_NE(U8(command.GetMessagesText()).find("cannot be written"), std::string::npos);
    const SDbObject plain = MakeObject(u"sales", u"dbo", u"orders", OBJ_TABLE);
    // Reuses the scriptor that has just refused a name. An earlier name fault must not carry over,
    // or one bad object would block the scripts of all that follow it.
    ASSERT_NE(dialect.BuildObjectScript(&command, plain, data_set, SCRIPT_DROP, 0), nullptr);
    EXPECT_EQ(U8(dialect.ScriptText), "DROP TABLE orders;\n");
}

// Guards against a later part overwriting an earlier one: the CREATE text must still open the
// script after the INSERT template has been added.
TEST(ObjectScript, CreateThenInsertKeepsBoth) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    ScriptOrders(command);
    const std::string script = Build(dialect, &command, kOrders, SCRIPT_CREATE | SCRIPT_INSERT);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix; the CREATE may not merely occur somewhere in the text.
    EXPECT_EQ(script.rfind("CREATE TABLE orders\n", 0), 0u) << script;
    EXPECT_NE(script.find("INSERT INTO orders (part_no"), std::string::npos) << script;
}

TEST(ObjectScript, LowerCaseKeywordsKeepNames) {
    // Lower case holds for as long as this object lives, so it has to outlast the build below.
    KKeywordCaseScope lower(/*lower=*/true);
    CTestScriptor dialect;
    CFakeDbCommand command;
    command.AddResponse(ColumnRows(u"COLUMNS", {{u"Id", u"INT", u"INT", 0, u" NOT NULL"},
                                                {u"Kind", u"OrderKind", u"OrderKind", COLUMN_FLAG_USER_TYPE, u""}}));
    // Keywords, the GO separator and the built-in type INT are lowered. The table name, the column
    // names and OrderKind keep their case; COLUMN_FLAG_USER_TYPE is what marks OrderKind as a name
    // and not a keyword.
    EXPECT_EQ(Build(dialect, &command, MakeObject(u"sales", u"dbo", u"Orders", OBJ_TABLE), SCRIPT_CREATE),
              "create table Orders\n\t(\n\tId   int NOT NULL,\n\tKind OrderKind\n\t)\ngo\n");
}

// One table with an identity, a plain, a uniqueidentifier and a computed column shows which of
// them an INSERT template names.
TEST(ObjectScript, InsertTemplateColumns) {
    struct Case {
        const char* name;
        DWORD flags;
        const char* expected;
    };
    // By default the identity and the computed column are left out, since the server produces
    // their values; SCRIPT_INSERT_ALL_COLUMNS brings both back. SCRIPT_INSERT_PARAMETERS swaps the
    // variables for placeholders in angle brackets, without the ^ mark. The last field of a
    // placeholder is a suggested value: empty for plain, NEWID() for guid.
    const Case kCases[] = {
        {"generated_left_out", SCRIPT_INSERT, "INSERT INTO t (plain, guid)\nVALUES (^@plain, @guid)\n"},
        {"all_columns", SCRIPT_INSERT | SCRIPT_INSERT_ALL_COLUMNS,
         "INSERT INTO t (id, plain, guid, total)\nVALUES (^@id, @plain, @guid, @total)\n"},
        {"template_parameters", SCRIPT_INSERT | SCRIPT_INSERT_PARAMETERS,
         "INSERT INTO t (plain, guid)\nVALUES (<512|plain,int,>, <262144|guid,uniqueidentifier,NEWID()>)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new scriptor and a new command, so no text, message or queued answer
        // passes from one case to the next.
        CTestScriptor dialect;
        CFakeDbCommand command;
        command.AddResponse(ColumnRows(
            u"COLUMNS", {{u"id", u"int", u"int", COLUMN_FLAG_IDENTITY, u""},
                         {u"plain", u"int", u"int", COLUMN_FLAG_NOT_NULL, u""},
                         {u"guid", u"uniqueidentifier", u"uniqueidentifier", COLUMN_FLAG_UNIQUEIDENTIFIER, u""},
                         {u"total", u"int", u"int", COLUMN_FLAG_COMPUTED, u"AS (a + b)"}}));
        EXPECT_EQ(Build(dialect, &command, MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), c.flags), c.expected);
    }
}

TEST(ObjectScript, ListLayouts) {
    struct Case {
        const char* name;
        DWORD flags;
        DWORD layout;
        const char* expected;
    };
    // The separator stands only between items, so the first column never has one in front. A split
    // SELECT or INSERT list begins on a new line, and INSERT gives its parentheses lines of their
    // own, but UPDATE keeps the first assignment on the SET line in the layout tried here.
    const Case kCases[] = {
        {"select_comma_first", SCRIPT_SELECT, LAYOUT_COMMA_FIRST, "SELECT\n\ta\n\t, b\nFROM t\n"},
        {"insert_comma_last", SCRIPT_INSERT, LAYOUT_COMMA_LAST,
         "INSERT INTO t\n\t(\n\ta,\n\tb\n\t)\nVALUES\n\t(\n\t^@a,\n\t@b\n\t)\n"},
        {"update_no_commas", SCRIPT_UPDATE, LAYOUT_NO_COMMAS, "UPDATE t\nSET a = ^@a\n\tb = @b\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        CFakeDbCommand command;
        command.AddResponse(ColumnRows(u"COLUMNS", {{u"a", u"int", u"int", 0, u""}, {u"b", u"int", u"int", 0, u""}}));
        EXPECT_EQ(Build(dialect, &command, MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), c.flags, c.layout), c.expected);
    }
}

// Tests the table body apart from the rest of the CREATE. The expected texts stop right after the
// last column, because the closing parenthesis is not part of the body.
TEST(ObjectScript, TableBodyForms) {
    struct Case {
        const char* name;
        std::int32_t object_flags;
        DWORD layout;
        std::vector<SColumnSpec> columns;
        const char* expected;
    };
    // An inherited column is written as a -- comment and does not count as a list item. With
    // commas first, "id" is therefore the first real column and gets two spaces where later lines
    // have ", ". Between two real columns the comma moves to a line of its own after the comment,
    // since anything on the comment's line would be lost to the server. Inherited names still
    // count for the alignment: parent_id has 9 characters, so "id" is followed by 8 spaces. A
    // computed column shows its expression in place of a type.
    const Case kCases[] = {
        {"inherited_first_comma_first",
         0,
         LAYOUT_COMMA_FIRST,
         {{u"parent_id", u"int", u"int", COLUMN_FLAG_INHERITED, u" NULL"},
          {u"id", u"int", u"int", 0, u" NOT NULL"},
          {u"name", u"text", u"text", 0, u""}},
         "CREATE TABLE t\n\t(\n\t-- inherited parent_id int NULL\n\t  id        int NOT NULL\n\t, name      text"},
        {"inherited_between",
         0,
         0,
         {{u"a", u"int", u"int", 0, u""},
          {u"b", u"int", u"int", COLUMN_FLAG_INHERITED, u""},
          {u"c", u"int", u"int", 0, u""}},
         "CREATE TABLE t\n\t(\n\ta int\n\t-- inherited b int\n\t,\n\tc int"},
        {"computed_has_no_type",
         0,
         0,
         {{u"total", u"int", u"int", COLUMN_FLAG_COMPUTED, u"AS (a + b)"}},
         "CREATE TABLE t\n\t(\n\ttotal AS (a + b)"},
        {"global_temporary", 0x2, 0, {{u"a", u"int", u"int", 0, u""}}, "CREATE GLOBAL TEMPORARY TABLE t\n\t(\n\ta int"},
        {"existing", 0x100, 0, {{u"a", u"int", u"int", 0, u""}}, "CREATE EXISTING TABLE t\n\t(\n\ta int"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        CFakeDbCommand command;
        command.AddResponse(ColumnRows(u"COLUMNS", c.columns));
        SDBDataSet data_set;
        const SDbObject table = MakeObject(u"db", u"dbo", u"t", OBJ_TABLE, c.object_flags);
        // BuildTableBody is given no command and works from the rows in data_set, so the columns
        // have to be fetched first. The assertion stops the test if that fails, as the body would
        // then have nothing to describe.
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, 0));
        CString out;
        dialect.BuildTableBody(table, out, data_set, 0, c.layout);
        EXPECT_EQ(U8(out.View()), c.expected);
    }
}

// These parts need nothing from the catalog, which is why the builds below pass a null command.
TEST(ObjectScript, ActionParts) {
    struct Case {
        const char* name;
        SDbObject object;
        DWORD flags;
        const char* expected;
    };
    const SDbObject procedure = MakeObject(u"sales", u"dbo", u"add_order", OBJ_PROCEDURE);
    // USE is closed by GO before the DROP begins. SCRIPT_TERMINATOR adds a blank line and GO after
    // the statement, whose own semicolon stays.
    const Case kCases[] = {
        {"use_then_drop", procedure, SCRIPT_USE | SCRIPT_DROP, "USE sales\nGO\nDROP PROCEDURE add_order;\n"},
        {"drop_with_terminator", procedure, SCRIPT_DROP | SCRIPT_TERMINATOR | SCRIPT_WITH_OWNER,
         "DROP PROCEDURE dbo.add_order;\n\nGO\n"},
        {"truncate", kOrders, SCRIPT_TRUNCATE, "TRUNCATE TABLE orders;\n"},
        {"select_all_alone", kOrders, SCRIPT_SELECT_ALL, "SELECT * FROM orders;\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        dialect.CurrentDatabase.Assign(u"sales");
        EXPECT_EQ(Build(dialect, nullptr, c.object, c.flags), c.expected);
    }
    CTestScriptor dialect;
    CString select;
    // Called directly, BuildSelectScript writes the owner, whereas SCRIPT_SELECT_ALL in the table
    // above gives plain "orders" because SCRIPT_WITH_OWNER is not set.
    EXPECT_TRUE(dialect.BuildSelectScript(select, kOrders));
    EXPECT_EQ(U8(select.View()), "SELECT * FROM dbo.orders;\n");
}

// The action part with the terminator asked for: each statement is ended
// once and the part closed by the dialect's part end. Where the part end
// begins with the statement end (";" then a blank line) the statement keeps
// its single ";"; a batch separator ("GO") follows it whole.
TEST(ObjectScript, ActionPartEndsEachStatementOnce) {
    struct Case {
        const char* name;
        // A unique_ptr cannot be copied, so the cases sit in a plain array and the loop takes them
        // by reference.
        std::unique_ptr<CSQLScriptor> dialect;
        DWORD flags;
        const char* expected;
    };
    // With two statements in the part, the blank line comes once, after the last of them, and not
    // after the DROP. The ODBC scriptor ends its lines with a carriage return and a line feed, so
    // its expected text differs from the others in more than wording.
    Case cases[] = {
        // A PostgreSQL drop names the schema whatever the names of the rest
        // of the script: the search path would find another schema's table.
        {"postgresql_drop", std::make_unique<CPostgreSqlScriptor>(), SCRIPT_DROP | SCRIPT_TERMINATOR,
         "DROP TABLE IF EXISTS dbo.orders;\n\n"},
        {"postgresql_drop_and_select", std::make_unique<CPostgreSqlScriptor>(),
         SCRIPT_DROP | SCRIPT_SELECT_ALL | SCRIPT_TERMINATOR,
         "DROP TABLE IF EXISTS dbo.orders;\nSELECT * FROM orders;\n\n"},
        {"mysql_drop", std::make_unique<CMySqlScriptor>(), SCRIPT_DROP | SCRIPT_TERMINATOR,
         "DROP TABLE IF EXISTS orders;\n\n"},
        {"odbc_drop", std::make_unique<CODBCScriptor>(DBMS_ODBC), SCRIPT_DROP | SCRIPT_SELECT_ALL | SCRIPT_TERMINATOR,
         "DROP TABLE orders;\r\nSELECT * FROM orders;\r\n\r\n"},
        {"batch_separator", std::make_unique<CTestScriptor>(), SCRIPT_DROP | SCRIPT_TERMINATOR,
         "DROP TABLE orders;\n\nGO\n"},
        {"postgresql_no_terminator", std::make_unique<CPostgreSqlScriptor>(), SCRIPT_DROP,
         "DROP TABLE IF EXISTS dbo.orders;\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDBDataSet data_set;
        const char16_t* script = c.dialect->BuildObjectScript(nullptr, kOrders, data_set, c.flags, 0);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(U8(script), c.expected);
    }
}

// Covers how permission rows become statements, together with the grant to PUBLIC, which comes
// first and is closed by its own GO.
TEST(ObjectScript, GrantsFromPermissions) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    const SFakeValue null_value;
    // The two UPDATE rows for bob differ only in the column and are merged into one statement with
    // the list (a, b). An empty column means the whole object. REVOKE takes FROM where GRANT takes
    // TO, the role with a space is quoted, and only an option of Y adds WITH GRANT OPTION. The
    // last row has a null action and yields no statement.
    command.AddResponse(FakeRows(
        u"PERMISSIONS dbo.orders\n", {{u"kind"}, {u"action"}, {u"grantee"}, {u"column"}, {u"grantor"}, {u"option"}},
        {
            {CString(u"GRANT"), CString(u"SELECT"), CString(u"bob"), CString(u""), CString(u"dbo"), null_value},
            {CString(u"GRANT"), CString(u"UPDATE"), CString(u"bob"), CString(u"a"), CString(u"dbo"), null_value},
            {CString(u"GRANT"), CString(u"UPDATE"), CString(u"bob"), CString(u"b"), CString(u"dbo"), null_value},
            {CString(u"REVOKE"), CString(u"DELETE"), CString(u"eve"), CString(u""), CString(u"dbo"), null_value},
            {CString(u"GRANT"), CString(u"INSERT"), CString(u"my role"), CString(u""), CString(u"dbo"), CString(u"Y")},
            {CString(u"GRANT"), null_value, CString(u"x"), CString(u""), CString(u"dbo"), null_value},
        }));
    EXPECT_EQ(Build(dialect, &command, kOrders, SCRIPT_GRANTS | SCRIPT_GRANT_PUBLIC | SCRIPT_WITH_OWNER),
              "GRANT ALL ON dbo.orders TO PUBLIC\nGO\n"
              "GRANT SELECT ON dbo.orders TO bob;\n"
              "GRANT UPDATE ON dbo.orders (a, b) TO bob;\n"
              "REVOKE DELETE ON dbo.orders FROM eve;\n"
              "GRANT INSERT ON dbo.orders TO \"my role\" WITH GRANT OPTION;\n"
              "\n");
}

TEST(ObjectScript, PublicGrantByObjectType) {
    struct Case {
        const char* name;
        OBJECT_TYPE type;
        std::int32_t flags;
        const char* expected;
    };
    // For functions and synonyms the flag value 8 decides the grant: with it they are read like
    // tables and get SELECT. Without it a function gets EXECUTE and a synonym gets nothing. Types
    // with no suitable grant give an empty script and not a null one, so asking for this part on a
    // trigger or a sequence is not an error.
    const Case kCases[] = {
        {"table", OBJ_TABLE, 0, "GRANT ALL ON o TO PUBLIC\nGO\n"},
        {"view", OBJ_VIEW, 0, "GRANT SELECT ON o TO PUBLIC\nGO\n"},
        {"table_function", OBJ_FUNCTION, 8, "GRANT SELECT ON o TO PUBLIC\nGO\n"},
        {"scalar_function", OBJ_FUNCTION, 0, "GRANT EXECUTE ON o TO PUBLIC\nGO\n"},
        {"procedure", OBJ_PROCEDURE, 0, "GRANT EXECUTE ON o TO PUBLIC\nGO\n"},
        {"macro", OBJ_MACRO, 0, "GRANT EXECUTE ON o TO PUBLIC\nGO\n"},
        {"synonym_of_rows", OBJ_SYNONYM, 8, "GRANT SELECT ON o TO PUBLIC\nGO\n"},
        {"synonym", OBJ_SYNONYM, 0, ""},
        {"trigger", OBJ_TRIGGER, 0, ""},
        {"sequence", OBJ_SEQUENCE, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        EXPECT_EQ(Build(dialect, nullptr, MakeObject(u"db", u"dbo", u"o", c.type, c.flags), SCRIPT_GRANT_PUBLIC),
                  c.expected);
    }
}

TEST(ObjectScript, ExecuteScripts) {
    struct Case {
        const char* name;
        OBJECT_TYPE type;
        std::int32_t flags;
        std::vector<SColumnSpec> parameters;
        const char* expected;
    };
    // An output parameter is declared ahead of the call, passed with OUT and selected afterwards
    // under its own name; an input parameter becomes a placeholder of name, type and an empty
    // value. A scalar function is selected as an expression, a table function as a source of rows,
    // with its parentheses kept even when it has no parameters. The routine is named with its
    // owner although SCRIPT_WITH_OWNER is not set.
    const Case kCases[] = {
        {"procedure_with_output",
         OBJ_PROCEDURE,
         0,
         {{u"@customer", u"int", u"@customer int", 0, u""},
          {u"@total", u"money", u"@total money", COLUMN_FLAG_OUTPUT, u""}},
         "DECLARE @total money\nEXECUTE dbo.r <@customer,int,>, @total OUT\nSELECT \"@total\" = @total\n"},
        {"scalar_function", OBJ_FUNCTION, 0, {{u"@x", u"int", u"@x int", 0, u""}}, "SELECT dbo.r (<@x,int,>)\n"},
        {"table_function", OBJ_FUNCTION, 8, {}, "SELECT * FROM dbo.r ()\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        CFakeDbCommand command;
        command.AddResponse(ColumnRows(u"PARAMETERS", c.parameters));
        EXPECT_EQ(Build(dialect, &command, MakeObject(u"db", u"dbo", u"r", c.type, c.flags), SCRIPT_EXECUTE),
                  c.expected);
    }
    CTestScriptor dialect;
    CFakeDbCommand failing;
    // A failed parameter query leaves the EXECUTE part out and gives an empty script, unlike a
    // failed column query, which makes the whole build return null.
    failing.AddResponse(FakeError(u"PARAMETERS dbo.r\n", u"gone"));
    EXPECT_EQ(Build(dialect, &failing, MakeObject(u"db", u"dbo", u"r", OBJ_PROCEDURE), SCRIPT_EXECUTE), "");
}

TEST(ObjectScript, FailedCreateEndsTheBuild) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    // This message must be gone after the build: the count of one below holds only if the old
    // messages are cleared before the refusal is added.
    command.AddMessage(u"from an earlier request", nullptr, 1, 0);
    // CTestScriptor cannot create a view. The SELECT asked for with it could have been written,
    // but a failed CREATE ends the build, so no partial script is returned.
    EXPECT_EQ(Build(dialect, &command, MakeObject(u"db", u"dbo", u"v", OBJ_VIEW), SCRIPT_CREATE | SCRIPT_SELECT_ALL),
              "<null>");
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(U8(command.messages[0].text.View()), "Scripting for this type of object is not supported");
    EXPECT_EQ(command.messages[0].line, -1);

    CFakeDbCommand no_columns;
    // Here the query itself fails, and the INSERT template is refused even though no CREATE was
    // asked for.
    no_columns.AddResponse(FakeError(u"COLUMNS dbo.t\n", u"no table"));
    EXPECT_EQ(Build(dialect, &no_columns, MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), SCRIPT_INSERT), "<null>");
}

// A table whose column query answers no rows (a name the catalog did not
// find, a login that may not see it) gets no SELECT, INSERT or UPDATE
// template of no columns, but an error naming it.
TEST(ObjectScript, TemplatesOfATableWithoutColumnsAreAnError) {
    // Each template is asked for alone, so that every one of the three has to refuse by itself and
    // cannot rely on an earlier part having ended the build.
    for (const DWORD part : {SCRIPT_SELECT, SCRIPT_INSERT, SCRIPT_UPDATE}) {
        SCOPED_TRACE(part);
        CTestScriptor dialect;
        CFakeDbCommand command;
        // The query succeeds but has no rows, which raises no error on its own; the build has to
        // notice the empty result and add its own message.
        command.AddResponse(ColumnRows(u"COLUMNS", {}));
        EXPECT_EQ(Build(dialect, &command, MakeObject(u"db", u"dbo", u"gone", OBJ_TABLE), part), "<null>");
        ASSERT_EQ(command.messages.size(), 1u);
        EXPECT_EQ(U8(command.messages[0].text.View()),
                  "No columns were found for table gone: its script is not written.");
        EXPECT_EQ(command.messages[0].error, 1);
    }
}

// A view whose definition the server answers with no rows (a login that may
// not see it) gets no script of the terminator alone, but an error naming
// it, in the families that take the text from the server.
TEST(ObjectScript, AnEmptyDefinitionIsAnErrorNamingTheObject) {
    struct Case {
        const char* name;
        std::unique_ptr<CSQLScriptor> dialect;
        const char16_t* statement;
    };
    // The expected statements also fix the quoting of the name. Vertica gets it inside a string
    // literal with only "My View" in double quotes, as Sales needs none, while Hive puts backticks
    // round both parts.
    Case cases[] = {
        {"vertica", std::make_unique<CVerticaScriptor>(), u"SELECT EXPORT_OBJECTS('', 'Sales.\"My View\"', false)"},
        {"hive", std::make_unique<CHiveSqlScriptor>(), u"SHOW CREATE VIEW `Sales`.`My View`"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command;
        command.AddResponse(FakeRows(c.statement, {{u"text"}}, {}));
        SDBDataSet data_set;
        // The DROP is asked for as well and needs no definition, yet the result must still be
        // null: a script that drops the view and cannot create it again would lose it.
        const char16_t* script = c.dialect->BuildObjectScript(
            &command, MakeObject(u"Sales", u"Sales", u"My View", OBJ_VIEW), data_set, SCRIPT_DROP | SCRIPT_CREATE, 0);
        // The streamed text is evaluated only when the check fails, that is, when script is not
        // null, so U8 is not handed a null pointer here.
        EXPECT_EQ(script, nullptr) << U8(script);
        EXPECT_THAT(
            U8(command.GetMessagesText()),
            ::testing::HasSubstr("The server gave no definition for Sales.My View: its script is not written."));
    }
}

// The variables of INSERT and UPDATE templates are names of their own,
// whatever the columns' names hold; two columns that would share one get
// two.
TEST(ObjectScript, TemplateVariablesAreSafeNames) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    // Characters that cannot stand in a variable name turn into underscores, so "we]ird col" and
    // "we ird-col" both come to we_ird_col and the second gets the suffix _2. Letters outside
    // ASCII are kept, and the name is put into lower case.
    command.AddResponse(ColumnRows(u"COLUMNS", {{u"we]ird col", u"int", u"int", 0, u""},
                                                {u"we ird-col", u"int", u"int", 0, u""},
                                                {u"Gr\u00f6\u00dfe", u"int", u"int", 0, u""}}));
    const std::string script =
        Build(dialect, &command, MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), SCRIPT_INSERT | SCRIPT_UPDATE);
    // The literal is split before "e)" because e is a hexadecimal digit and would otherwise be
    // read as part of the \x9f escape.
    EXPECT_NE(script.find("VALUES (^@we_ird_col, @we_ird_col_2, @gr\xc3\xb6\xc3\x9f"
                          "e)"),
              std::string::npos)
        << script;
    // UPDATE has to arrive at the same variable names as INSERT. The comma in the searched text
    // makes the name end there, so a name with a suffix would not match.
    EXPECT_NE(script.find("= ^@we_ird_col,"), std::string::npos) << script;
    EXPECT_NE(script.find("= @we_ird_col_2,"), std::string::npos) << script;
}

TEST(ObjectScript, RoutineParameterText) {
    struct Row {
        const char16_t* name;
        const char16_t* type;
        std::int32_t flags;
        // The name and the type joined by a space, or the type alone when the parameter has no
        // name.
        const char16_t* described;
    };
    struct Case {
        const char* name;
        const char16_t* text;
        std::vector<Row> rows;
    };
    // Lengths are written in one form whatever the source has, so DECIMAL(10,2) becomes DECIMAL
    // (10, 2), and defaults are dropped. A single word is taken as a type and not a name; this
    // holds even for OUT alone, while OUT INT is a direction followed by a type. Commas and
    // parentheses inside a string do not end a parameter, and comments are skipped. A list that is
    // never closed still yields the parameters read so far, and text without a list yields no
    // rows.
    const Case kCases[] = {
        {"in_and_out_with_length",
         u"p(IN a INT, OUT b VARCHAR(20))",
         {{u"a", u"INT", 0, u"a INT"}, {u"b", u"VARCHAR (20)", COLUMN_FLAG_OUTPUT, u"b VARCHAR (20)"}}},
        {"precision_default_inout",
         u"f (x DECIMAL(10,2) DEFAULT 0, INOUT y CHAR)",
         {{u"x", u"DECIMAL (10, 2)", 0, u"x DECIMAL (10, 2)"}, {u"y", u"CHAR", COLUMN_FLAG_INPUT_OUTPUT, u"y CHAR"}}},
        {"without_names", u"f(INT, VARCHAR(5))", {{u"", u"INT", 0, u"INT"}, {u"", u"VARCHAR (5)", 0, u"VARCHAR (5)"}}},
        {"direction_without_name", u"f(OUT INT)", {{u"", u"INT", COLUMN_FLAG_OUTPUT, u"INT"}}},
        {"direction_word_alone", u"f(OUT)", {{u"", u"OUT", 0, u"OUT"}}},
        {"several_words",
         u"f(t TIMESTAMP WITH TIME ZONE)",
         {{u"t", u"TIMESTAMP WITH TIME ZONE", 0, u"t TIMESTAMP WITH TIME ZONE"}}},
        {"string_default_with_comma",
         u"f(a VARCHAR(10) DEFAULT 'x, y)', b INT)",
         {{u"a", u"VARCHAR (10)", 0, u"a VARCHAR (10)"}, {u"b", u"INT", 0, u"b INT"}}},
        {"comments",
         u"f(a /* c */ INT, -- note\n b TEXT)",
         {{u"a", u"INT", 0, u"a INT"}, {u"b", u"TEXT", 0, u"b TEXT"}}},
        {"unterminated", u"f(a INT", {{u"a", u"INT", 0, u"a INT"}}},
        {"empty_list", u"f()", {}},
        {"no_list", u"f", {}},
        {"empty_text", u"", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        SDBDataSet data_set;
        dialect.ParseRoutineParameters(c.text, data_set);
        // Has to be an assertion that stops the test, since the loop below uses the row number as
        // an index into c.rows and would run past its end if the parser returned more rows.
        ASSERT_EQ(data_set.GetRowCount(), static_cast<int>(c.rows.size()));
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            const Row& expected = c.rows[static_cast<std::size_t>(row)];
            EXPECT_EQ(U8(data_set.GetValueText(row, COLDESC_NAME)), U8(expected.name));
            EXPECT_EQ(U8(data_set.GetValueText(row, COLDESC_TYPE)), U8(expected.type));
            EXPECT_EQ(data_set.GetInt(row, COLDESC_FLAGS), expected.flags);
            EXPECT_EQ(U8(data_set.GetValueText(row, COLDESC_DDL_TYPE)), U8(expected.described));
        }
    }
}

} // namespace
