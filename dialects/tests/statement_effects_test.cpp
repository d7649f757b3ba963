// The one reader of what a statement does: Production mode refuses what
// changes data, an actual plan runs only what reads, and the completion
// lists are read again after what changes objects. One table holds all three
// answers, so the parts that ask can never disagree on a statement.

#include "dialects/statement_effects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialects/create_scriptor.h"
#include "dialects/sql_scriptor.h"

namespace {

// One statement with the three answers expected for it. The rows of both tables fill this by
// position, and the three flags share a type, so swapping two of them still compiles and only
// changes what is tested.
struct SEffectsCase {
    const char* name;
    const char16_t* statement;
    // Not the opposite of the other two flags: SELECT ... FOR UPDATE, EXEC and a comment alone
    // expect false in all three, meaning neither a plain read nor a known change.
    bool reads_only;
    // Independent of changes_objects: DELETE sets only this one, CREATE TABLE only the other, and
    // DROP TABLE or SELECT INTO a new table sets both.
    bool changes_data;
    bool changes_objects;
};

// Reads each row's statement with the same dialect and compares the three answers. The dialect is
// only borrowed and may be null, and count must be the array's own length because the pointer no
// longer carries it. The checks are EXPECTs, so one failing row does not hide those after it.
void CheckCases(const SEffectsCase* cases, std::size_t count, IParseHandler* dialect) {
    for (std::size_t index = 0; index < count; ++index) {
        const SEffectsCase& c = cases[index];
        // All rows fail on the same source lines, so the row's name is what tells them apart in
        // the output.
        SCOPED_TRACE(c.name);
        const SStatementEffects effects = ReadStatementEffects(c.statement, dialect);
        EXPECT_EQ(effects.reads_only, c.reads_only);
        EXPECT_EQ(effects.changes_data, c.changes_data);
        EXPECT_EQ(effects.changes_objects, c.changes_objects);
        // Tested on the result rather than on the row, so a row that wrongly expects a
        // contradiction fails here even when the answers match it.
        EXPECT_FALSE(effects.reads_only && (effects.changes_data || effects.changes_objects))
            << "both reads and writes";
    }
}

// Reads statements with no dialect given. Many rows come in near pairs that differ in one deciding
// detail: WITH followed by SELECT reads, but a DELETE inside the WITH body changes data although
// the final word is SELECT; INTO copy makes a table, while INTO @v does not.
TEST(StatementEffects, OneAnswerForEachStatement) {
    static const SEffectsCase kCases[] = {
        // name, statement, reads only, changes data, changes objects
        {"select", u"select 1", true, false, false},
        {"lower_case_after_comments", u"-- why\n/* not */ select 1", true, false, false},
        {"in_parentheses", u"((SELECT a FROM t))", true, false, false},
        {"values_show_table", u"VALUES (1)", true, false, false},
        {"show", u"SHOW search_path", true, false, false},
        {"with_then_select", u"WITH a AS (SELECT 1) SELECT * FROM a", true, false, false},
        {"words_in_literals_and_names", u"SELECT 'DELETE', \"update\", [insert] FROM \"drop\"", true, false, false},
        {"cte_reading_columns_named_like_keywords", u"WITH a AS (SELECT (x) AS y FROM t) SELECT * FROM a", true, false,
         false},
        {"block_comment_before_delete", u"/* x */ DELETE FROM t", false, true, false},
        {"line_comment_before_update", u"-- c\nUPDATE t SET a = 1", false, true, false},
        {"reading_word_in_a_comment", u"/* SELECT */ UPDATE orders SET n = 1", false, true, false},
        {"create_in_a_string", u"SELECT 'CREATE TABLE t'", true, false, false},
        {"create_in_a_comment", u"-- CREATE TABLE t", false, false, false},
        {"lower_case_delete", u"  \r\n\tdelete from t", false, true, false},
        {"insert", u"insert into t values (1)", false, true, false},
        {"truncate", u"Truncate table t", false, true, false},
        {"merge", u"MERGE INTO t USING s ON t.a = s.a WHEN MATCHED THEN DELETE", false, true, false},
        {"drop_removes_rows_and_the_object", u"DROP TABLE t", false, true, true},
        {"with_then_delete", u"WITH a AS (SELECT 1) DELETE FROM t", false, true, false},
        {"nested_parentheses_in_cte",
         u"WITH a (x) AS (SELECT (1) FROM (SELECT 2) s), b AS (SELECT 3) UPDATE t SET x = 1", false, true, false},
        {"data_modifying_cte_body", u"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false, true, false},
        {"select_into_makes_a_table", u"SELECT * INTO copy FROM orders", false, true, true},
        {"select_into_a_quoted_table", u"SELECT a INTO \"Copy\" FROM t", false, true, true},
        {"select_into_a_variable", u"SELECT a INTO @v FROM t", false, false, false},
        {"select_into_a_file", u"SELECT a INTO OUTFILE '/tmp/x' FROM t", false, false, false},
        {"insert_select_is_the_insert", u"INSERT INTO t SELECT * FROM s", false, true, false},
        {"select_for_update_locks", u"SELECT * FROM orders FOR UPDATE", false, false, false},
        {"procedure_call_is_no_dml_but_no_read", u"CALL add_order(1)", false, false, false},
        {"exec", u"EXEC add_order 1", false, false, false},
        {"create", u"CREATE TABLE t (a INT)", false, false, true},
        {"alter_after_comment", u"/* x */ ALTER TABLE t ADD b INT", false, false, true},
        {"rename", u"rename table a to b", false, false, true},
        {"unknown_first_word", u"VACUUM orders", false, false, false},
        {"quoted_name_first", u"\"DELETE\"", false, false, false},
        {"string_first", u"'DELETE FROM t'", false, false, false},
        {"word_starting_with_keyword", u"DELETED_ROWS()", false, false, false},
        {"comment_only", u"/* DELETE FROM t */", false, false, false},
        {"empty", u"  -- nothing\n", false, false, false},
    };
    CheckCases(kCases, std::size(kCases), nullptr);
    // A null statement must answer like an empty one, with all three flags false.
    const SStatementEffects none = ReadStatementEffects(nullptr, nullptr);
    EXPECT_FALSE(none.reads_only || none.changes_data || none.changes_objects);
}

// The dialect's own line comments and string rules count: MySQL's "#" hides
// nothing, a backslash-escaped quote does not end a string, and the SQL of an
// executable comment is read as the server runs it.
TEST(StatementEffects, DialectCommentAndStringRulesCount) {
    std::unique_ptr<CSQLScriptor> mysql = CreateScriptor(DBMS_MYSQL);
    // Stops the test here, because CheckCases accepts a null dialect and would run the rows
    // without MySQL's rules, giving misleading failures.
    ASSERT_NE(mysql, nullptr);
    // In escaped_quote the C++ text \\' reaches the reader as \', so the string runs on to the
    // quote after "FROM t" and the DELETE is only text. Ending it at the escaped quote would let
    // the next parenthesis close the WITH body and make DELETE the main statement. The
    // executable_set row shows that an executable comment counts by its content: SET leaves all
    // three flags false.
    static const SEffectsCase kCases[] = {
        {"hash_comment_before_delete", u"# note\nDELETE FROM t", false, true, false},
        {"dash_comment_before_delete", u"-- note\nDELETE FROM t", false, true, false},
        {"delete_in_a_hash_comment", u"# DELETE FROM t\nSELECT 1", true, false, false},
        {"executable_comment", u"/*!40101 DELETE FROM t */", false, true, false},
        {"nested_executable_comments", u"/*M!100316 /*!50003 UPDATE t SET a = 1 */ */", false, true, false},
        {"executable_set", u"/*!40101 SET NAMES utf8mb4 */", false, false, false},
        {"plain_comment", u"/* DELETE FROM t */ SELECT 1", true, false, false},
        {"escaped_quote", u"WITH a AS (SELECT 'x\\') DELETE FROM t') SELECT * FROM a", true, false, false},
    };
    CheckCases(kCases, std::size(kCases), mysql.get());
}

} // namespace
