// The Production-mode guard: the first keyword of a statement decides,
// whatever comments stand before it and whatever WITH clause precedes it.

#include "windows/production_guard.h"

#include <gtest/gtest.h>

#include <memory>

#include "dialects/create_scriptor.h"
#include "dialects/sql_scriptor.h"

namespace {

// Statements with a known verdict go through IsDataChangingStatement or ChangesDatabaseObjects,
// and the returned bool is compared with the expected one. The table-driven tests pass a null
// scriptor, so they cover reading that needs no dialect. The MySQL tests create a scriptor and
// pass it along, which brings that dialect's comment and string rules into play.
struct SGuardCase {
    const char* name;
    const char16_t* statement;
    bool changes_data;
};

TEST(ProductionGuard, FirstKeywordDecides) {
    // The keyword is looked for in CTE bodies too: "WITH a AS (DELETE ...) SELECT" counts as
    // changing data although its main statement is a SELECT. Quoted names, strings and longer
    // words such as DELETED_ROWS must not match.
    static const SGuardCase kCases[] = {
        {"block_comment_before_delete", u"/* x */ DELETE FROM t", true},
        {"line_comment_before_update", u"-- c\nUPDATE t SET a = 1", true},
        {"with_clause_then_delete", u"WITH a AS (SELECT 1) DELETE FROM t", true},
        {"nested_parentheses_in_cte",
         u"WITH a (x) AS (SELECT (1) FROM (SELECT 2) s), b AS (SELECT 3) UPDATE t SET x = 1", true},
        {"merge", u"MERGE INTO t USING s ON t.a = s.a WHEN MATCHED THEN DELETE", true},
        {"lower_case", u"  \r\n\tdelete from t", true},
        {"insert_truncate_drop", u"insert into t values (1)", true},
        {"truncate", u"Truncate table t", true},
        {"drop", u"DROP TABLE t", true},
        {"select", u"select 1", false},
        {"with_clause_then_select", u"WITH a AS (SELECT 1) SELECT * FROM a", false},
        {"data_modifying_cte_body", u"WITH a AS (DELETE FROM t RETURNING *) SELECT * FROM a", true},
        {"cte_body_reading_columns_named_like_keywords", u"WITH a AS (SELECT (x) AS y FROM t) SELECT * FROM a", false},
        {"quoted_identifier_named_delete", u"SELECT \"delete\" FROM [update]", false},
        {"quoted_name_first", u"\"DELETE\"", false},
        {"string_first", u"'DELETE FROM t'", false},
        {"word_starting_with_keyword", u"DELETED_ROWS()", false},
        {"comment_only", u"/* DELETE FROM t */", false},
        {"empty", u"", false},
    };
    for (const SGuardCase& test : kCases) {
        EXPECT_EQ(IsDataChangingStatement(test.statement, nullptr), test.changes_data) << test.name;
    }
    // A null statement gives the same answer as an empty one.
    EXPECT_FALSE(IsDataChangingStatement(nullptr, nullptr));
}

// The dialect's own line comments count: MySQL's "#" hides nothing.
TEST(ProductionGuard, DialectLineCommentsAreSkipped) {
    std::unique_ptr<CSQLScriptor> mysql = CreateScriptor(DBMS_MYSQL);
    // Stops the test here, because a null scriptor is a valid argument below and would test the
    // reading without a dialect instead.
    ASSERT_NE(mysql, nullptr);
    EXPECT_TRUE(IsDataChangingStatement(u"# note\nDELETE FROM t", mysql.get()));
    EXPECT_TRUE(IsDataChangingStatement(u"-- note\nDELETE FROM t", mysql.get()));
    EXPECT_FALSE(IsDataChangingStatement(u"# DELETE FROM t\nSELECT 1", mysql.get()));
}

// MySQL runs the SQL of an executable comment, and a backslash-escaped quote
// does not end a string: the guard reads both as the server does.
TEST(ProductionGuard, DialectStringAndCommentRulesCount) {
    std::unique_ptr<CSQLScriptor> mysql = CreateScriptor(DBMS_MYSQL);
    ASSERT_NE(mysql, nullptr);
    EXPECT_TRUE(IsDataChangingStatement(u"/*!40101 DELETE FROM t */", mysql.get()));
    EXPECT_TRUE(IsDataChangingStatement(u"/*M!100316 /*!50003 UPDATE t SET a = 1 */ */", mysql.get()));
    // Being inside an executable comment is not enough: its first keyword is SET, which changes no
    // data.
    EXPECT_FALSE(IsDataChangingStatement(u"/*!40101 SET NAMES utf8mb4 */", mysql.get()));
    EXPECT_FALSE(IsDataChangingStatement(u"/* DELETE FROM t */ SELECT 1", mysql.get()));
    // The backslash keeps the quote inside the string, which runs on to the quote after "FROM t".
    // If it ended at the escaped quote, the parenthesis would close the CTE and DELETE would
    // become the main keyword.
    EXPECT_FALSE(IsDataChangingStatement(u"WITH a AS (SELECT 'x\\') DELETE FROM t') SELECT * FROM a", mysql.get()));
}

// What tells the completion lists to read the objects again.
TEST(ProductionGuard, ObjectChangesAreTheStatementsFirstKeyword) {
    const struct {
        const char16_t* statement;
        bool changes;
    } kCases[] = {
        {u"CREATE TABLE t (a INT)", true},
        {u"-- note\n  drop view v", true},
        {u"/* x */ ALTER TABLE t ADD b INT", true},
        {u"rename table a to b", true},
        {u"SELECT 'CREATE TABLE t'", false},
        {u"INSERT INTO t VALUES (1)", false},
        {u"-- CREATE TABLE t", false},
        {u"", false},
    };
    for (const auto& c : kCases) {
        // Narrows each char16_t to a char for the trace, which keeps the text intact because these
        // statements are plain ASCII.
        SCOPED_TRACE(std::string(c.statement, c.statement + std::char_traits<char16_t>::length(c.statement)));
        EXPECT_EQ(ChangesDatabaseObjects(c.statement, nullptr), c.changes);
    }
    EXPECT_FALSE(ChangesDatabaseObjects(nullptr, nullptr));
}

} // namespace
