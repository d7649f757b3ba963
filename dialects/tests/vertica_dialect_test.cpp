// The Vertica dialect without a server: the session statements, how catalog
// rows (written from the server's catalog documentation) become column and
// key definitions, the scripts of views and routines, execute scripts, the
// password literal, and the template file against the operation table.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/cell_text.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/object_script.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"
#include "dialects/vertica/dialect_vertica.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "tests/support/catalog_fixture.h"

namespace vertica_dialect_test {

using catalog_test::ExecutedTexts;
using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The search path follows the schema chosen in the tree, its name quoted
// only where it must be; a refused switch keeps the schema the session had,
// and asking for the current schema costs no statement.
TEST(VerticaDialect, SearchPathFollowsTheChosenSchema) {
    // One row is one switch that starts from the schema "public". The statement is the exact text
    // sent, with quotes doubled inside a quoted name: a"b goes out as "a""b". The schema
    // remembered afterwards is the plain name without that quoting.
    struct SCase {
        const char* name;
        const char16_t* schema;
        bool server_takes_it;
        const char* statement; // null: nothing is sent
        const char* current_after;
    };
    const SCase kCases[] = {
        {"plain", u"sales", true, "SET SEARCH_PATH TO sales", "sales"},
        {"blank_in_name", u"Sales Dept", true, "SET SEARCH_PATH TO \"Sales Dept\"", "Sales Dept"},
        {"double_quote_in_name", u"a\"b", true, "SET SEARCH_PATH TO \"a\"\"b\"", "a\"b"},
        {"backquote_in_name", u"a`b", true, "SET SEARCH_PATH TO \"a`b\"", "a`b"},
        {"hash_in_name", u"a#b", true, "SET SEARCH_PATH TO \"a#b\"", "a#b"},
        {"keyword_name", u"select", true, "SET SEARCH_PATH TO \"select\"", "select"},
        {"non_ascii", u"Verkäufe", true, "SET SEARCH_PATH TO Verkäufe", "Verkäufe"},
        {"refused_keeps_the_old_schema", u"gone", false, "SET SEARCH_PATH TO gone", "public"},
        {"empty_sends_nothing", u"", true, nullptr, "public"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_VERTICA);
        // The empty schema gets no prepared answer, because nothing may be sent for it. It still
        // counts as success: SetCurrentDatabase returns true and "public" stays current.
        if (c.statement != nullptr) {
            const CString statement = CStringFromUtf8(c.statement);
            // The message is attached to accepted statements too, so the expected true shows that
            // the result follows the success flag and not the presence of a message.
            command.AddResponse({.text = statement,
                                 .succeed = c.server_takes_it,
                                 .messages = {SDbMessage(u"Schema \"gone\" does not exist")}});
        }
        CVerticaScriptor dialect;
        // The starting schema is assigned to the member directly, so it leaves no statement behind
        // in the list that is checked below.
        dialect.CurrentDatabase.Assign(u"public");
        EXPECT_EQ(dialect.SetCurrentDatabase(&command, c.schema), c.server_takes_it);
        // This call stands before the check of the executed texts on purpose: if reading the
        // current schema sent a statement, the list would hold one text too many.
        EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), c.current_after);
        if (c.statement != nullptr) {
            EXPECT_THAT(ExecutedTexts(command), ElementsAre(c.statement));
        } else {
            EXPECT_THAT(ExecutedTexts(command), IsEmpty());
        }
    }
}

// The caller passes the same "SELECT 1" in both rounds. Only the flag in ExecFlags, set before the
// call, makes ExecuteStatement put EXPLAIN in front, and the plan replaces the plain run: one
// statement is sent, not two.
TEST(VerticaDialect, TextPlanRunsTheStatementUnderExplain) {
    for (const bool plan : {false, true}) {
        SCOPED_TRACE(plan);
        CFakeDbCommand command(DBMS_VERTICA);
        command.AddResponse({.text = plan ? u"EXPLAIN SELECT 1" : u"SELECT 1"});
        CVerticaScriptor dialect;
        dialect.ExecFlags = plan ? EXEC_TEXT_PLAN : 0;
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1"));
        EXPECT_THAT(ExecutedTexts(command), ElementsAre(plan ? "EXPLAIN SELECT 1" : "SELECT 1"));
    }
}

// v_catalog.columns rows (block 6): NOT NULL comes before DEFAULT, a
// nullable column says neither, and is_nullable is read however the driver
// spells the boolean.
TEST(VerticaDialect, ColumnSuffixes) {
    // The two cells are fake values rather than strings because a NULL differs from a text: a NULL
    // default and an empty default both write no DEFAULT, while a NULL is_nullable must not be
    // taken for "no". The expected line is searched for as a part of the whole script.
    struct SCase {
        const char* name;
        bool lower;
        SFakeValue is_nullable;
        SFakeValue column_default;
        const char* line;
    };
    // Where a column must end early, the expected text includes the line feed: "qty INT\n" matches
    // only if nothing follows the type. A default is copied as the server wrote it, so 'it''s'
    // keeps its doubled quote.
    const SCase kCases[] = {
        {"not_null_default_zero", false, CString(u"0"), CString(u"0"), "qty INT NOT NULL DEFAULT 0"},
        {"boolean_spelled_f", false, CString(u"f"), kNull, "qty INT NOT NULL"},
        {"boolean_spelled_false", false, CString(u"false"), kNull, "qty INT NOT NULL"},
        {"nullable_with_default", false, CString(u"1"), CString(u"'it''s'"), "qty INT DEFAULT 'it''s'"},
        {"nullable_spelled_t", false, CString(u"t"), kNull, "qty INT\n"},
        {"unknown_nullability_is_not_not_null", false, kNull, CString(u"0"), "qty INT DEFAULT 0"},
        {"empty_default_writes_none", false, CString(u"0"), CString(u""), "qty INT NOT NULL\n"},
        {"lower_case_keywords", true, CString(u"0"), CString(u"0"), "qty int not null default 0"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The setting lives for one round of the loop. It governs the type as well as the
        // keywords: the catalog's "int" is written INT in the upper-case rounds and int in the
        // lower-case one.
        KKeywordCaseScope keyword_case(c.lower);
        const SDbObject table = MakeObject(u"sales", u"sales", u"items", OBJ_TABLE);
        KCatalogFixture fixture(kVerticaCatalogTemplate, /*version_level=*/0);
        // The cells follow the order of the column list in the string, since the dialect reads
        // catalog rows by position. Moving a name here without moving its cell would give the
        // reader the wrong value.
        fixture.Answer(6, OP_COLUMNS, table,
                       FixtureRows("column_name, data_type, ordinal_position:int64, column_default, is_nullable",
                                   {{u"qty", u"int", 1, c.column_default, c.is_nullable}}));
        // A table script asks for the keys as well as the columns. The answer has the full seven
        // columns but no rows, so the script holds the column and no constraint lines.
        fixture.Answer(7, OP_INDEX_LAYOUT, table,
                       FixtureRows("constraint_name, constraint_type, column_name, position:int64, "
                                   "reference_table_schema, reference_table_name, reference_column_name",
                                   {}));
        CFakeDbCommand command(DBMS_VERTICA);
        CVerticaScriptor dialect;
        // Install takes the dialect and the command together and comes after the answers are given
        // and before the first catalog call. It reports trouble as text, so an empty string is
        // success.
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        const char16_t* script = dialect.BuildObjectScript(&command, table, data_set, SCRIPT_CREATE, 0);
        ASSERT_NE(script, nullptr);
        EXPECT_THAT(U8(script), HasSubstr(c.line));
        EXPECT_EQ(fixture.Report(command, &dialect), "");
    }
}

// Block 7 gives the same position on every row; the keys are told apart by
// the change of constraint name. The table's script carries them as its
// constraint lines (primary key, unique, foreign keys), and operation 211
// reads the row key from them.
TEST(VerticaDialect, KeysRecognisedByTheChangeOfName) {
    // The expected texts contain CONSTRAINT, PRIMARY KEY and INT in capitals, so the keyword case
    // is fixed for the whole test instead of being left to the current setting.
    KKeywordCaseScope upper(/*lower=*/false);
    const SDbObject table = MakeObject(u"sales", u"sales", u"order's lines", OBJ_TABLE);
    const char* const kKeyColumns = "constraint_name, constraint_type, column_name, position:int64, "
                                    "reference_table_schema, reference_table_name, reference_column_name";
    KCatalogFixture fixture(kVerticaCatalogTemplate, /*version_level=*/0);
    fixture.Answer(6, OP_COLUMNS, table,
                   FixtureRows("column_name, data_type, ordinal_position:int64, column_default, is_nullable",
                               {{u"order_no", u"int", 1, kNull, u"0"},
                                {u"line no", u"int", 2, kNull, u"0"},
                                {u"code", u"varchar(10)", 3, kNull, u"1"},
                                {u"cust", u"int", 4, kNull, u"1"}}));
    // Every position is 0, so neither order nor grouping can come from it. The two C_PRIMARY rows
    // stand side by side and form one key of two columns; each later row has a new name and starts
    // a new key. Five rows thus give four keys. Rows of one constraint must stay adjacent for this
    // to work.
    fixture.Answer(7, OP_INDEX_LAYOUT, table,
                   FixtureRows(kKeyColumns, {
                                                {u"C_PRIMARY", u"PRIMARY KEY", u"order_no", 0, kNull, kNull, kNull},
                                                {u"C_PRIMARY", u"PRIMARY KEY", u"line no", 0, kNull, kNull, kNull},
                                                {u"fk cust", u"FOREIGN KEY", u"cust", 0, u"crm", u"customers", u"id"},
                                                {u"fk_rate", u"FOREIGN KEY", u"code", 0, u"sales", u"rates", u"code"},
                                                {u"uq_code", u"UNIQUE", u"code", 0, kNull, kNull, kNull},
                                            }));
    CFakeDbCommand command(DBMS_VERTICA);
    CVerticaScriptor dialect;
    ASSERT_EQ(fixture.Install(dialect, command), "");
    // The apostrophe in the table name is doubled because the name goes into a string literal
    // here. In a script the same name would be an identifier and follow the identifier rules
    // instead.
    EXPECT_THAT(U8(fixture.StatementOf(7, OP_INDEX_LAYOUT, table)),
                HasSubstr("c.table_schema = 'sales' AND c.table_name = 'order''s lines'"));

    // Each operation below gets a data set of its own, so the key layout, the script and the row
    // key cannot be mistaken for what an earlier call left behind.
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_INDEX_LAYOUT, 0));
    std::vector<std::string> definitions;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        definitions.push_back(CellText(data_set, row, INDEX_DDL));
    }
    // The order differs from the rows: the unique key arrives last but is written before the two
    // foreign keys. The referenced table carries its schema only where that is not the table's
    // own, so crm.customers is qualified and sales.rates becomes plain rates.
    EXPECT_THAT(definitions, ElementsAre("CONSTRAINT C_PRIMARY PRIMARY KEY (order_no, \"line no\")",
                                         "CONSTRAINT uq_code UNIQUE (code)",
                                         "CONSTRAINT \"fk cust\" FOREIGN KEY (cust) REFERENCES crm.customers (id)",
                                         "CONSTRAINT fk_rate FOREIGN KEY (code) REFERENCES rates (code)"));
    // The column list holds the bare names, while the definition of the same key writes "line no"
    // in quotes. Code that takes names from this cell has to quote them itself.
    EXPECT_EQ(CellText(data_set, 0, INDEX_COLUMNS), "order_no, line no");

    SDBDataSet script_set;
    const char16_t* script = dialect.BuildObjectScript(&command, table, script_set, SCRIPT_CREATE, 0);
    ASSERT_NE(script, nullptr);
    // Types are aligned behind the longest name as written: "line no" with its quotes has nine
    // characters, so the four of cust are followed by six blanks. The last column ends in a comma
    // because constraints follow, and the last constraint has none.
    EXPECT_THAT(U8(script), HasSubstr("\tcust      INT,\n"
                                      "\tCONSTRAINT C_PRIMARY PRIMARY KEY (order_no, \"line no\"),\n"
                                      "\tCONSTRAINT uq_code UNIQUE (code),\n"
                                      "\tCONSTRAINT \"fk cust\" FOREIGN KEY (cust) REFERENCES crm.customers (id),\n"
                                      "\tCONSTRAINT fk_rate FOREIGN KEY (code) REFERENCES rates (code)\n\t);\n\n"));

    SDBDataSet key_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, key_set, OP_KEY_COLUMNS, 0));
    // The row key is the primary key alone, one row per column in key order, although the unique
    // key would also identify a row. The count is asserted first because the next lines read rows
    // 0 and 1.
    ASSERT_EQ(key_set.GetRowCount(), 2);
    EXPECT_EQ(CellText(key_set, 0, 0), "order_no");
    EXPECT_EQ(CellText(key_set, 1, 0), "line no");
    EXPECT_EQ(fixture.Report(command, &dialect), "");
}

// Without a primary key the row key is the unique key's; without either the
// set is the (empty) key layout.
TEST(VerticaDialect, RowKeyFallsBackToTheUniqueKey) {
    struct SCase {
        const char* name;
        std::vector<std::vector<SFakeValue>> rows;
        std::vector<std::string> columns;
    };
    // In the first case the foreign key on c comes last and must not add its column: only a and b
    // make up the row key. In the second case the server knows no constraint at all, and the
    // operation must still succeed.
    const SCase kCases[] = {
        {"unique_only",
         {{u"uq_ab", u"UNIQUE", u"a", 0, kNull, kNull, kNull},
          {u"uq_ab", u"UNIQUE", u"b", 0, kNull, kNull, kNull},
          {u"zz_fk", u"FOREIGN KEY", u"c", 0, u"sales", u"t", u"id"}},
         {"a", "b"}},
        {"no_keys", {}, {}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SDbObject table = MakeObject(u"sales", u"sales", u"t", OBJ_TABLE);
        KCatalogFixture fixture(kVerticaCatalogTemplate, /*version_level=*/0);
        // Only block 7 is answered. The row key is worked out from the constraint rows, so the
        // column list of the table is not needed for it.
        fixture.Answer(7, OP_INDEX_LAYOUT, table,
                       FixtureRows("constraint_name, constraint_type, column_name, position:int64, "
                                   "reference_table_schema, reference_table_name, reference_column_name",
                                   c.rows));
        CFakeDbCommand command(DBMS_VERTICA);
        CVerticaScriptor dialect;
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet key_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, key_set, OP_KEY_COLUMNS, 0));
        std::vector<std::string> columns;
        // With no columns expected, nothing is collected, since the set is then the key layout and
        // not a list of key columns. What that case asks for is the true from RunCatalogOperation.
        for (int row = 0; row < key_set.GetRowCount() && !c.columns.empty(); ++row) {
            columns.push_back(CellText(key_set, row, 0));
        }
        EXPECT_EQ(columns, c.columns);
    }
}

// Views and routines are the server's own text from EXPORT_OBJECTS, the
// object named with its schema, each part quoted where it must be, inside a
// literal; a refused export fails the script with the server's message.
TEST(VerticaDialect, ViewsAndRoutinesFromExportObjects) {
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        const char16_t* object_name;
        const char* statement;
        bool server_answers;
    };
    // Quoting happens in two layers, first as an identifier and then as a literal. The name it's
    // needs quotes as an identifier and becomes "it's"; inside the literal its apostrophe is
    // doubled, which gives 'sales."it''s"'. The name totals needs neither, and select is quoted
    // because it is a keyword.
    const SCase kCases[] = {
        {"view", OBJ_VIEW, u"big orders", "SELECT EXPORT_OBJECTS('', 'sales.\"big orders\"', false)", true},
        {"apostrophe", OBJ_VIEW, u"it's", "SELECT EXPORT_OBJECTS('', 'sales.\"it''s\"', false)", true},
        {"procedure", OBJ_PROCEDURE, u"totals", "SELECT EXPORT_OBJECTS('', 'sales.totals', false)", true},
        {"function", OBJ_FUNCTION, u"select", "SELECT EXPORT_OBJECTS('', 'sales.\"select\"', false)", true},
        {"refused_view", OBJ_VIEW, u"gone", "SELECT EXPORT_OBJECTS('', 'sales.gone', false)", false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_VERTICA);
        const CString statement = CStringFromUtf8(c.statement);
        // The same view text answers for procedures and functions too. The kind of object must not
        // change what is done with the server's text, so one expected script serves them all.
        if (c.server_answers) {
            command.AddResponse(FakeRows(statement.GetString(), {{u"EXPORT_OBJECTS"}},
                                         {{CString(u"CREATE VIEW sales.v AS SELECT 1;\n")}}));
        } else {
            command.AddResponse(
                {.text = statement, .succeed = false, .messages = {SDbMessage(u"View \"gone\" does not exist")}});
        }
        CVerticaScriptor dialect;
        SDBDataSet data_set;
        const char16_t* script = dialect.BuildObjectScript(
            &command, MakeObject(u"sales", u"sales", c.object_name, c.type), data_set, SCRIPT_CREATE, 0);
        // Checked before the two outcomes part, so that a refused export is also shown to send
        // this one statement and not to try another.
        EXPECT_THAT(ExecutedTexts(command), ElementsAre(c.statement));
        if (!c.server_answers) {
            // A failed export gives a null script, not an empty one, and the reason is left in the
            // command's messages. Callers must test for null before they read the script.
            EXPECT_EQ(script, nullptr);
            EXPECT_THAT(U8(command.GetMessagesText()), HasSubstr("does not exist"));
            continue;
        }
        ASSERT_NE(script, nullptr);
        // The server's text already ends in one line feed and the script adds one more, which
        // leaves a blank line behind the object.
        EXPECT_EQ(U8(script), "CREATE VIEW sales.v AS SELECT 1;\n\n");
    }
}

// The server has no "@" variables and its routines take arguments only:
// every parameter is a field to fill in.
TEST(VerticaDialect, ExecuteScripts) {
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        const char16_t* routine_text; // null: the export is refused
        const char* script;
    };
    // A parameter becomes <name,type,> with the last place left open for the value. OUT parameters
    // get a field like the others, so three parameters give three fields. Procedures are run with
    // CALL and functions with SELECT, and the RETURN type of a function is not taken for a
    // parameter.
    const SCase kCases[] = {
        {"out_words_are_arguments_too", OBJ_PROCEDURE,
         u"CREATE PROCEDURE sales.totals(IN region INT, OUT p1 INT, OUT p2 INT)",
         "CALL sales.totals (<region,INT,>, <p1,INT,>, <p2,INT,>);\n\n"},
        {"inputs_only", OBJ_PROCEDURE, u"CREATE PROCEDURE sales.totals(region INT)",
         "CALL sales.totals (<region,INT,>);\n\n"},
        {"function", OBJ_FUNCTION, u"CREATE FUNCTION sales.totals(x INT) RETURN INT",
         "SELECT sales.totals (<x,INT,>);\n\n"},
        {"unreadable", OBJ_PROCEDURE, nullptr, ""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope upper(/*lower=*/false);
        CFakeDbCommand command(DBMS_VERTICA);
        // The text is the same for procedure and function, since the export names only schema and
        // object. It is matched as a prefix, so the statement may go on after it.
        const char16_t* show = u"SELECT EXPORT_OBJECTS('', 'sales.totals', false)";
        if (c.routine_text != nullptr) {
            SFakeResponse response = FakeRows(show, {{u"EXPORT_OBJECTS"}}, {{CString(c.routine_text)}});
            response.match = EFakeMatch::Prefix;
            command.AddResponse(std::move(response));
        } else {
            command.AddResponse({.text = show, .match = EFakeMatch::Prefix, .succeed = false});
        }
        CVerticaScriptor dialect;
        SDBDataSet data_set;
        CString script;
        // True is expected even when the export is refused: the script is then empty. This differs
        // from BuildObjectScript, which returns null for a refused export, so a caller has to look
        // at the text and not only at the result.
        EXPECT_TRUE(dialect.GenerateExecScript(script, &command, MakeObject(u"sales", u"sales", u"totals", c.type),
                                               data_set, 0, 0));
        EXPECT_EQ(U8(script.View()), c.script);
    }
}

TEST(VerticaDialect, TriggerListIsNotSupported) {
    CFakeDbCommand command(DBMS_VERTICA);
    CVerticaScriptor dialect;
    SDBDataSet data_set;
    // The operation is turned down before anything is sent, so no answer is prepared. The user
    // learns of it through the command's messages, which name the operation by its index.
    EXPECT_FALSE(
        dialect.RunCatalogOperation(&command, MakeObject(u"sales", u"sales", nullptr, 0), data_set, OP_TRIGGERS, 0));
    EXPECT_THAT(ExecutedTexts(command), IsEmpty());
    EXPECT_THAT(U8(command.GetMessagesText()), HasSubstr("This operation is not supported. Index: 6"));
}

// The user's own password changes with ALTER USER, the old password as
// typed given with REPLACE; the user's name is quoted where it must be, and
// each password is a literal that reads back as typed: a quote in it can
// neither end the literal nor add to the statement.
TEST(VerticaDialect, PasswordIsQuotedAsALiteral) {
    struct SCase {
        const char* name;
        const char16_t* user;
        const char16_t* old_password;
        const char16_t* password;
        const char* statement;
    };
    // Only the single quote is special in a password: o'ld becomes 'o''ld', and in the long one
    // both quotes are doubled, so the DROP stays part of the literal. A backslash is passed on
    // single and unchanged. User names follow the identifier rules, so a blank or a hash brings
    // double quotes.
    const SCase kCases[] = {
        {"plain", u"ann", u"old", u"s3cret", "ALTER USER ann IDENTIFIED BY 's3cret' REPLACE 'old'"},
        {"apostrophes", u"ann", u"o'ld", u"it's'); DROP TABLE t; --",
         "ALTER USER ann IDENTIFIED BY 'it''s''); DROP TABLE t; --' REPLACE 'o''ld'"},
        {"backslash_as_is", u"ann", u"old", u"a\\b", "ALTER USER ann IDENTIFIED BY 'a\\b' REPLACE 'old'"},
        {"non_ascii", u"ann", u"old", u"Pässwört", "ALTER USER ann IDENTIFIED BY 'Pässwört' REPLACE 'old'"},
        {"user_with_blank", u"Ann Lee", u"old", u"new", "ALTER USER \"Ann Lee\" IDENTIFIED BY 'new' REPLACE 'old'"},
        {"user_with_hash", u"a#b", u"old", u"new", "ALTER USER \"a#b\" IDENTIFIED BY 'new' REPLACE 'old'"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The prompt has to be in place, with its answer pushed, before ChangePassword asks for
        // the passwords. The scope is declared inside the loop, so each case has a prompt of its
        // own and no answer carries over to the next.
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{c.old_password, c.password});
        CFakeDbCommand command(DBMS_VERTICA);
        CVerticaScriptor dialect;
        // The value "session" tells two things apart. The REPLACE part must hold the old password
        // typed at the prompt, not this one, and after success the variable must hold the new
        // password as typed, without the doubled quotes.
        CString password(u"session");
        EXPECT_TRUE(dialect.ChangePassword(&command, c.user, password, 0));
        EXPECT_THAT(ExecutedTexts(command), ElementsAre(c.statement));
        EXPECT_EQ(password.View(), std::u16string_view(c.password));
    }
}

TEST(VerticaDialect, KeywordTableIsSortedAndComplete) {
    // The count guards against a row lost or added by accident. Whoever changes the table on
    // purpose must change this number with it.
    ASSERT_EQ(std::size(VERTICA_KEYWORD_TABLE), 101u);
    for (std::size_t row = 1; row < std::size(VERTICA_KEYWORD_TABLE); ++row) {
        // The comparison ignores case and must be strictly less, so it rejects two equal
        // neighbours as well as a wrong order: a word listed twice in different case would give 0
        // and fail.
        EXPECT_LT(CompareNoCase(VERTICA_KEYWORD_TABLE[row - 1].Text, VERTICA_KEYWORD_TABLE[row].Text), 0)
            << U8(VERTICA_KEYWORD_TABLE[row].Text);
    }
    // The words are asked for in both cases, since a keyword has to be found however the user
    // typed it.
    for (const char16_t* word : {u"window", u"VERSION", u"current_database", u"NULLIF", u"projection"}) {
        SCOPED_TRACE(U8(word));
        EXPECT_NE(FindKeywordInTable(VERTICA_KEYWORD_TABLE, word), nullptr);
    }
}

// ---- The template file against the operation table ------------------------------------------------------

const char16_t* Block(int number) {
    // The result is null when the template holds no block of that number. Callers check this
    // before they build a string view, which may not be made from a null pointer.
    return GetCatalogQueryText(kVerticaCatalogTemplate, number);
}

const template_shape::SSyntax kSyntax{.at_in_words = true};

TEST(VerticaTemplate, EveryOperationFindsItsQueryAndEveryBlockIsUsed) {
    // The templates are loaded first, because the queries looked up below come from them. The call
    // returns its complaints as text, and an empty result means that loading went well.
    EXPECT_THAT(LoadCatalogQueryTemplates(), IsEmpty());
    CVerticaScriptor dialect;
    const auto uses = template_shape::UsesByBlock(VERTICA_OPERATIONS, 1);
    for (const template_shape::SUse& use : template_shape::TableUses(VERTICA_OPERATIONS, 1)) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " query " << use.number);
        const char16_t* query = dialect.GetOperationQuery(use.operation);
        // The table does name the trigger list, so it turns up in this loop, but its query is
        // null. That is a third state next to a real text and the empty text of a computed
        // operation.
        if (use.operation == OP_TRIGGERS) {
            EXPECT_EQ(query, nullptr) << "the trigger list has no query";
            continue;
        }
        ASSERT_NE(query, nullptr);
        const SOperationRow* row = dialect.FindOperationRow(use.operation);
        // This holds both ways: an operation marked as computed must have an empty query, and one
        // that is not marked must have a text. A missing flag fails here just as a missing query
        // does.
        EXPECT_EQ((row->flags & OPERATION_COMPUTED) != 0, query[0] == u'\0');
    }
    int blocks = 0;
    for (const SCatalogQueryEntry& entry : GetCatalogQueryStore().GetEntries()) {
        // A key packs the template and the block number into one integer: dividing by the factor
        // gives the template, the remainder gives the block. With a factor of 1000, key 3007 would
        // be block 7 of template 3.
        if (entry.key / kCatalogQueryKeyFactor != kVerticaCatalogTemplate) {
            continue;
        }
        ++blocks;
        EXPECT_TRUE(uses.contains(entry.key % kCatalogQueryKeyFactor)) << "block " << entry.key << " is not used";
    }
    // The loop shows that each block is used; the equal count shows the reverse, that no number in
    // the table lacks a block. One is taken off because the trigger list's number is among the
    // uses but has no block.
    EXPECT_EQ(blocks, static_cast<int>(uses.size()) - 1); // all but the trigger list's
}

TEST(VerticaTemplate, BlocksAreWellFormedAndGiveTheReadersTheirColumns) {
    // The bracketed names are separate placeholders, not another spelling of the plain ones, so a
    // block that uses one passes only because it is listed here too.
    const std::set<std::u16string> kFilled = {u"schema", u"owner", u"object", u"[schema]", u"[object]"};
    struct SExpect {
        int block;
        int columns; // -1: not a SELECT
    };
    // These counts are what the readers rely on when they take columns by position. Block 6 has 5
    // and block 7 has 7, the same as the rows given to the dialect in the tests above. A column
    // added to a query has to be matched here and in its reader.
    const SExpect kExpected[] = {
        {1, 1}, {2, 7},  {3, 7},  {4, 7},  {5, 1},  {6, 5},  {7, 7},  {8, 1},
        {9, 1}, {10, 9}, {11, 5}, {30, 4}, {32, 3}, {33, 6}, {34, 5}, {35, 5},
    };
    for (const SExpect& e : kExpected) {
        SCOPED_TRACE(testing::Message() << "block " << e.block);
        ASSERT_NE(Block(e.block), nullptr);
        const std::u16string_view text(Block(e.block));
        for (const std::u16string& name : template_shape::PlaceholdersOf(text)) {
            EXPECT_TRUE(kFilled.contains(name)) << "<:" << U8(name) << ":> is filled by nobody";
        }
        const template_shape::SShape shape = template_shape::Scan(text, kSyntax);
        EXPECT_TRUE(shape.ok) << shape.fault;
        EXPECT_FALSE(shape.quote_in_comment);
        if (e.columns > 0) {
            // The placeholders are taken out before counting, so that only the query's own text
            // decides how many columns the select list has.
            EXPECT_EQ(template_shape::SelectListCount(template_shape::WithoutPlaceholders(text), kSyntax), e.columns);
        }
    }
}

} // namespace vertica_dialect_test
