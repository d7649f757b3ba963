/*
 * Tests how the scriptors for a range of database types cut a script into statements, and how they
 * treat bind parameters and substitution variables on the way. The split tables run through
 * RunSplitCases, which gives a row its own scriptor and lets SplitAll loop on GetNextStatement
 * until the remaining script is used up. Tests about what a scriptor keeps between calls
 * (delimiter, string rules, variables) hold on to one scriptor, so there the order of the calls
 * matters. Parameters are observed through CParameterRecorder, a fake command that logs what the
 * splitter reports to it.
 */
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/create_scriptor.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/remaining_script.h"
#include "dialects/sql_scriptor.h"
#include "foundation/exception.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One statement as the query window receives it: the text and the script line
// on which it starts.
struct SSplit {
    // Exactly the text the splitter returned, so a separator that is kept or dropped, or a stray
    // blank at either end, makes a row fail.
    std::u16string text;
    int line = 0;
    // The matchers compare whole SSplit values with this, so a statement with the right text on
    // the wrong line is a failure too.
    bool operator==(const SSplit&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as SSplit. Without it a failed match would print the struct as raw bytes instead of a
// line and a readable text.
void PrintTo(const SSplit& split, std::ostream* out) {
    *out << "{line " << split.line << ": \"" << Utf16ToUtf8(split.text) << "\"}";
}

// A script long enough to split twice as many statements as this would be
// taken for a splitter that does not move on.
constexpr int kMaxStatements = 1000;

// Splits the whole script as the query window does: statement by statement,
// adding each call's line counts to a running line offset.
std::vector<SSplit> SplitAll(CSQLScriptor& dialect, std::u16string_view script, CDbCommand* command = nullptr) {
    // Each call to GetNextStatement takes its piece off the front of this object, so the loop
    // needs no position of its own.
    KRemainingScript remaining{CString(script)};
    std::vector<SSplit> statements;
    CString statement;
    // Script line on which the next call begins. The lexer counts from the start of its own call,
    // so this sum is what turns its numbers into script lines.
    int line = 0;
    // The first argument is a caller's own source, which is not used here; the text comes from the
    // remaining script. The command may be null, and then the splitter has nowhere to report
    // parameters.
    while (dialect.GetNextStatement(nullptr, command, statement, remaining, /*enable_variables=*/true)) {
        // The start line covers blank lines and comments skipped before the statement within this
        // call. For "DELIMITER //\nSELECT 1;" under Hive the offset is still 0 and the lexer alone
        // supplies the 1.
        statements.push_back({statement.ToStdString(), line + dialect.Lexer.GetStatementStartLine()});
        // Has to follow the push above: the offset must still describe the text before this call
        // when the start line is added to it. Swapping the two would count this statement's own
        // lines into its start.
        line += dialect.Lexer.GetLineCount();
        // Checked after the push, so the loop gives up on statement 1001. A splitter that keeps
        // returning true without consuming text would otherwise hang the test run and fill memory.
        if (static_cast<int>(statements.size()) > kMaxStatements) {
            ADD_FAILURE() << "the splitter does not move on";
            break;
        }
    }
    // When the splitter returns false it must also have taken trailing blanks, comments and
    // command lines. The check does not stop the test, so the caller still gets to compare the
    // statements found so far.
    EXPECT_EQ(remaining.GetLength(), 0);
    return statements;
}

// Builds a new scriptor for the one script, so a delimiter, string rule or variable set by an
// earlier script cannot influence this result. Tests that want such state to last call the
// overload above with their own scriptor.
std::vector<SSplit> SplitAll(DBMS_TYPE type, std::u16string_view script) {
    const auto dialect = CreateScriptor(type);
    return SplitAll(*dialect, script);
}

// One row of a split table. The name only labels failures; the statements are the full expected
// result in order, and an empty list means the script must yield nothing at all.
struct SSplitCase {
    const char* name;
    DBMS_TYPE type;
    // A view does not own its text. The rows pass string literals, which live for the whole
    // program; a temporary string here would be gone before the row is run.
    std::u16string_view script;
    std::vector<SSplit> statements;
};

// Runs the rows one after another and goes on after a failed one, so a single run shows every row
// that a change to the splitter has broken.
void RunSplitCases(const std::vector<SSplitCase>& cases) {
    for (const SSplitCase& c : cases) {
        // The traces sit inside the loop body so that they end with the row. A failure raised deep
        // in SplitAll then still names its row and shows the script that caused it.
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(U8(c.script));
        // Order and number both count: a statement cut in two, or two merged into one, fails even
        // when the joined text would be the same.
        EXPECT_THAT(SplitAll(c.type, c.script), ElementsAreArray(c.statements));
    }
}

// ---- Split tables by dialect family ------------------------------------------------------------

TEST(StatementSplit, SqlServerAndSybaseBatches) {
    RunSplitCases({
        {"go_separates", DBMS_SQL_SERVER, u"SELECT 1\nGO\nSELECT 2\n", {{u"SELECT 1", 0}, {u"SELECT 2", 2}}},
        {"semicolons_stay_in_the_batch", DBMS_SQL_SERVER, u"SELECT 1; SELECT 2\nGO", {{u"SELECT 1; SELECT 2", 0}}},
        {"rest_of_go_line_dropped",
         DBMS_SQL_SERVER,
         u"SELECT 1\nGO 5 -- twice\nSELECT 2",
         {{u"SELECT 1", 0}, {u"SELECT 2", 2}}},
        {"empty_batches_skipped", DBMS_SQL_SERVER, u"GO\n\ngo\nSELECT 1\nGO\nGO\n", {{u"SELECT 1", 3}}},
        {"go_in_string_and_comment",
         DBMS_SQL_SERVER,
         u"SELECT 'GO'\n-- GO\nSELECT 2",
         {{u"SELECT 'GO'\n-- GO\nSELECT 2", 0}}},
        {"leading_comment_belongs_to_batch",
         DBMS_SQL_SERVER,
         u"\n\n-- head\nSELECT 1\nGO",
         {{u"-- head\nSELECT 1", 2}}},
        {"comments_only", DBMS_SQL_SERVER, u"-- a note\n/* and more */\n", {{u"-- a note\n/* and more */", 0}}},
        {"slash_line_separates", DBMS_SQL_SERVER, u"SELECT 1\n  /  \nSELECT 2", {{u"SELECT 1", 0}, {u"SELECT 2", 2}}},
        {"procedure_body_whole",
         DBMS_SQL_SERVER,
         u"CREATE PROCEDURE p AS\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND\nGO\nEXEC p\n",
         {{u"CREATE PROCEDURE p AS\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND", 0}, {u"EXEC p", 6}}},
        {"go_as_an_alias_is_sql", DBMS_SQL_SERVER, u"SELECT 1 AS go, 2 AS b", {{u"SELECT 1 AS go, 2 AS b", 0}}},
        {"go_as_a_table_alias_mid_line",
         DBMS_SQL_SERVER,
         u"UPDATE t SET a = 0 FROM t go WHERE go.id = 1\nGO",
         {{u"UPDATE t SET a = 0 FROM t go WHERE go.id = 1", 0}}},
        {"go_first_on_its_line_but_followed_by_sql",
         DBMS_SQL_SERVER,
         u"UPDATE t SET a = 0 FROM t\ngo WHERE go.id = 1\nGO\nSELECT 2",
         {{u"UPDATE t SET a = 0 FROM t\ngo WHERE go.id = 1", 0}, {u"SELECT 2", 3}}},
        {"go_with_a_semicolon_or_glued_count_is_sql",
         DBMS_SQL_SERVER,
         u"SELECT 1\ngo;\nSELECT 2\nGO5\nSELECT 3",
         {{u"SELECT 1\ngo;\nSELECT 2\nGO5\nSELECT 3", 0}}},
        {"go_after_blanks_with_crlf_and_comment",
         DBMS_SQL_SERVER,
         u"SELECT 1\r\n \tgo\t-- next\r\nSELECT 2\r\nGo--x\r\n",
         {{u"SELECT 1", 0}, {u"SELECT 2", 2}}},
        {"go_inside_a_block_comment", DBMS_SQL_SERVER, u"SELECT 1 /*\nGO\n*/\nGO", {{u"SELECT 1 /*\nGO\n*/", 0}}},
        // A bracketed name or a literal may span lines; a GO line inside
        // is part of it, as the server and its batch tools read it.
        {"go_inside_a_bracketed_name",
         DBMS_SQL_SERVER,
         u"SELECT [a\nGO\nb] FROM t\nGO\nSELECT 2",
         {{u"SELECT [a\nGO\nb] FROM t", 0}, {u"SELECT 2", 4}}},
        {"go_inside_a_literal_and_a_quoted_name",
         DBMS_SQL_SERVER,
         u"SELECT 'a\ngo\nb', \"c\nGO 2\nd\" FROM t\nGO",
         {{u"SELECT 'a\ngo\nb', \"c\nGO 2\nd\" FROM t", 0}}},
        {"sybase_go_inside_a_bracketed_name",
         DBMS_SYBASE_ASE,
         u"select [a ]]\ngo\nb] from t\ngo\nselect 2",
         {{u"select [a ]]\ngo\nb] from t", 0}, {u"select 2", 4}}},
        {"sybase_go", DBMS_SYBASE_ASE, u"select 1\ngo\nselect 2", {{u"select 1", 0}, {u"select 2", 2}}},
        {"sybase_go_as_a_name",
         DBMS_SYBASE_ASE,
         u"select go from t go\ngo 2\nselect 2",
         {{u"select go from t go", 0}, {u"select 2", 2}}},
        {"anywhere_go", DBMS_SQL_ANYWHERE, u"SELECT 1;\nSELECT 2\nGO", {{u"SELECT 1;\nSELECT 2", 0}}},
    });
}

// A GO line's count is carried with the batch it ends: the runner runs that
// batch as many times.
TEST(StatementSplit, GoLineCountRepeatsItsBatch) {
    struct SCase {
        const char* name;
        DBMS_TYPE type;
        std::u16string_view script;
        // Text of each batch with the count that must be in force when it is returned; a batch
        // without a count has 1.
        std::vector<std::pair<std::u16string, int>> batches;
    };
    // The valid counts run from 1 to 2147483647, the largest 32-bit signed value. With 0 or
    // 2147483648 the line is not a separator at all, so "SELECT 1\nGO 0\nSELECT 2" comes back as
    // one batch with count 1. The count on an empty batch is dropped with it: after "GO 4" the
    // next batch must have 1, not 4.
    const SCase kCases[] = {
        {"count",
         DBMS_SQL_SERVER,
         u"INSERT t VALUES (1)\nGO 3\nSELECT 2\n",
         {{u"INSERT t VALUES (1)", 3}, {u"SELECT 2", 1}}},
        {"count_with_comment_and_blanks", DBMS_SQL_SERVER, u"SELECT 1\n  go   12  -- note\n", {{u"SELECT 1", 12}}},
        {"empty_batch_count_repeats_nothing", DBMS_SQL_SERVER, u"GO 4\nSELECT 1", {{u"SELECT 1", 1}}},
        {"largest_count", DBMS_SQL_SERVER, u"SELECT 1\nGO 2147483647", {{u"SELECT 1", 2147483647}}},
        {"zero_is_no_count", DBMS_SQL_SERVER, u"SELECT 1\nGO 0\nSELECT 2", {{u"SELECT 1\nGO 0\nSELECT 2", 1}}},
        {"too_large_is_no_count",
         DBMS_SQL_SERVER,
         u"SELECT 1\nGO 2147483648\nSELECT 2",
         {{u"SELECT 1\nGO 2147483648\nSELECT 2", 1}}},
        {"sybase_count", DBMS_SYBASE_ASE, u"select 1\ngo 2\n", {{u"select 1", 2}}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new scriptor per row keeps the repeat count of one row from showing up in the next.
        const auto dialect = CreateScriptor(c.type);
        KRemainingScript remaining{CString(c.script)};
        CString statement;
        std::vector<std::pair<std::u16string, int>> batches;
        // SplitAll is not used because it returns only texts and lines; the count has to be picked
        // up between two calls.
        while (dialect->GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false)) {
            // The count belongs to the statement just returned and the next call replaces it. In
            // the first row it is 3 after the INSERT and back to 1 after "SELECT 2", so it has to
            // be copied here.
            batches.emplace_back(statement.ToStdString(), dialect->StatementRepeatCount);
        }
        EXPECT_THAT(batches, ElementsAreArray(c.batches));
    }
}

// Here a semicolon ends the statement and is left out of its text, and what follows on the same
// line starts the next statement. A last statement without a semicolon is still returned.
TEST(StatementSplit, SemicolonDialects) {
    RunSplitCases({
        {"odbc_two_statements", DBMS_ODBC, u"SELECT 1;\nSELECT 2;", {{u"SELECT 1", 0}, {u"SELECT 2", 1}}},
        {"odbc_same_line_continues",
         DBMS_SQLITE,
         u"SELECT 1; DELETE FROM t WHERE a = ';';",
         {{u"SELECT 1", 0}, {u"DELETE FROM t WHERE a = ';'", 0}}},
        {"odbc_last_without_separator", DBMS_ODBC, u"SELECT 1;\n\nSELECT 2", {{u"SELECT 1", 0}, {u"SELECT 2", 2}}},
        {"hive_delimiter_line_ignored", DBMS_HIVE, u"DELIMITER //\nSELECT 1;", {{u"SELECT 1", 1}}},
        {"informix_procedure_body",
         DBMS_INFORMIX,
         u"CREATE PROCEDURE p()\n  DEFINE x INT;\n  LET x = 1;\nEND PROCEDURE;\nSELECT 1 FROM systables;",
         {{u"CREATE PROCEDURE p()\n  DEFINE x INT;\n  LET x = 1;\nEND PROCEDURE", 0}, {u"SELECT 1 FROM systables", 4}}},
        {"informix_function_or_replace",
         DBMS_INFORMIX,
         u"CREATE OR REPLACE FUNCTION f() RETURNING INT;\n  RETURN 1;\nEND FUNCTION\nDOCUMENT 'one';\nSELECT 2;",
         {{u"CREATE OR REPLACE FUNCTION f() RETURNING INT;\n  RETURN 1;\nEND FUNCTION\nDOCUMENT 'one'", 0},
          {u"SELECT 2", 4}}},
        {"informix_begin_work",
         DBMS_INFORMIX,
         u"BEGIN WORK;\nDELETE FROM t;\nCOMMIT WORK;",
         {{u"BEGIN WORK", 0}, {u"DELETE FROM t", 1}, {u"COMMIT WORK", 2}}},
        {"informix_create_table",
         DBMS_INFORMIX,
         u"CREATE TABLE t (a INT); SELECT 1;",
         {{u"CREATE TABLE t (a INT)", 0}, {u"SELECT 1", 0}}},
    });
}

// Text between two equal dollar tags is opaque: semicolons, quotes and other tags inside it do not
// count. The body may be in a language with different quoting, so the apostrophe in "# don't
// split; here" must not open a string.
TEST(StatementSplit, PostgreSqlDollarBodies) {
    // In the tagged row the body opens with $body$, so the $x$ inside does not close it and only
    // the second $body$ does. "$1, $2" are parameters and open nothing. A body that is never
    // closed takes the rest of the script, including its last semicolon and the "SELECT 2;" on the
    // next line.
    RunSplitCases({
        {"function_body",
         DBMS_POSTGRESQL,
         u"CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1;\nEND;\n$$ LANGUAGE plpgsql;\nSELECT f();",
         {{u"CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1;\nEND;\n$$ LANGUAGE plpgsql", 0},
          {u"SELECT f()", 5}}},
        {"tagged_body",
         DBMS_POSTGRESQL,
         u"CREATE OR REPLACE FUNCTION g() RETURNS void AS $body$ SELECT 1; $x$; $body$ LANGUAGE sql; SELECT 2;",
         {{u"CREATE OR REPLACE FUNCTION g() RETURNS void AS $body$ SELECT 1; $x$; $body$ LANGUAGE sql", 0},
          {u"SELECT 2", 0}}},
        {"body_tag_glued_to_text",
         DBMS_POSTGRESQL,
         u"CREATE FUNCTION h() RETURNS int AS $$BEGIN RETURN 1; END$$;",
         {{u"CREATE FUNCTION h() RETURNS int AS $$BEGIN RETURN 1; END$$", 0}}},
        {"body_in_another_language",
         DBMS_POSTGRESQL,
         u"CREATE FUNCTION py() RETURNS text AS $$\n# don't split; here\nreturn 'a'\n$$ LANGUAGE plpython3u;\nSELECT "
         u"3;",
         {{u"CREATE FUNCTION py() RETURNS text AS $$\n# don't split; here\nreturn 'a'\n$$ LANGUAGE plpython3u", 0},
          {u"SELECT 3", 4}}},
        {"do_block",
         DBMS_POSTGRESQL,
         u"DO $$ BEGIN PERFORM 1; END $$;\nSELECT 2;",
         {{u"DO $$ BEGIN PERFORM 1; END $$", 0}, {u"SELECT 2", 1}}},
        {"positional_parameters",
         DBMS_POSTGRESQL,
         u"PREPARE q AS SELECT $1, $2; EXECUTE q(1, 2);",
         {{u"PREPARE q AS SELECT $1, $2", 0}, {u"EXECUTE q(1, 2)", 0}}},
        {"transaction_begin",
         DBMS_POSTGRESQL,
         u"BEGIN;\nUPDATE t SET a = 1;\nCOMMIT;",
         {{u"BEGIN", 0}, {u"UPDATE t SET a = 1", 1}, {u"COMMIT", 2}}},
        {"unterminated_body_runs_to_end",
         DBMS_POSTGRESQL,
         u"SELECT $$abc;\nSELECT 2;",
         {{u"SELECT $$abc;\nSELECT 2;", 0}}},
        {"delimiter_line_ignored", DBMS_POSTGRESQL, u"DELIMITER //\nSELECT 1;", {{u"SELECT 1", 1}}},
    });
}

// Covers both ways to keep a routine in one piece: a changed delimiter, which makes semicolons
// plain text, and block tracking when the delimiter is still a semicolon.
TEST(StatementSplit, MySqlAndVerticaDelimiters) {
    // BEGIN opens a block only where a routine body can start, after a label, or as BEGIN NOT
    // ATOMIC; as a column, alias, table or parameter it is just a name. "UPDATE iv SET begin = 5
    // WHERE id = 1;" must therefore end at its semicolon, or it would swallow the next UPDATE. IF
    // EXISTS, IF(1, 2, 3) and FOR UPDATE likewise open nothing. Dashes before a statement are
    // skipped as a comment, but "SELECT 3 ---4" keeps them because the statement has already
    // begun.
    RunSplitCases({
        {"delimiter_lines",
         DBMS_MYSQL,
         u"DELIMITER //\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\nEND//\nDELIMITER ;\nCALL p();",
         {{u"CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\nEND", 1}, {u"CALL p()", 6}}},
        {"after_delimiter_same_line_continues",
         DBMS_MYSQL,
         u"DELIMITER $$\nSELECT 1$$ SELECT 2$$",
         {{u"SELECT 1", 1}, {u"SELECT 2", 1}}},
        {"block_without_delimiter",
         DBMS_MYSQL,
         u"CREATE PROCEDURE p() BEGIN SELECT 1; END; SELECT 2;\nSELECT 3;",
         {{u"CREATE PROCEDURE p() BEGIN SELECT 1; END", 0}, {u"SELECT 2", 0}, {u"SELECT 3", 1}}},
        {"block_end_at_line_end",
         DBMS_MYSQL,
         u"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN\nSET @a = 1;\nEND\nSELECT 4;",
         {{u"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN\nSET @a = 1;\nEND", 0}, {u"SELECT 4", 3}}},
        {"begin_work_is_a_statement",
         DBMS_MYSQL,
         u"BEGIN WORK;\nINSERT INTO t VALUES (1);\nCOMMIT;",
         {{u"BEGIN WORK", 0}, {u"INSERT INTO t VALUES (1)", 1}, {u"COMMIT", 2}}},
        {"begin_semicolon_is_a_statement", DBMS_MYSQL, u"BEGIN;\nSELECT 1;", {{u"BEGIN", 0}, {u"SELECT 1", 1}}},
        {"keywords_inside_statements_open_no_block",
         DBMS_MYSQL,
         u"CREATE PROCEDURE p() BEGIN DROP TABLE IF EXISTS t; SELECT IF(1, 2, 3) FOR UPDATE; END;\nSELECT 2;",
         {{u"CREATE PROCEDURE p() BEGIN DROP TABLE IF EXISTS t; SELECT IF(1, 2, 3) FOR UPDATE; END", 0},
          {u"SELECT 2", 1}}},
        {"nested_control_blocks",
         DBMS_MYSQL,
         u"CREATE PROCEDURE p(x INT) BEGIN IF x > 0 THEN SELECT 1; ELSE lbl: LOOP LEAVE lbl; END LOOP lbl; END "
         u"IF; CASE x WHEN 1 THEN SELECT 2; END CASE; END;\nSELECT 3;",
         {{u"CREATE PROCEDURE p(x INT) BEGIN IF x > 0 THEN SELECT 1; ELSE lbl: LOOP LEAVE lbl; END LOOP lbl; END "
           u"IF; CASE x WHEN 1 THEN SELECT 2; END CASE; END",
           0},
          {u"SELECT 3", 1}}},
        {"hash_comment_before", DBMS_MYSQL, u"# note; not SQL\nSELECT 1;", {{u"SELECT 1", 1}}},
        {"begin_as_a_column_opens_no_block",
         DBMS_MYSQL,
         u"UPDATE iv SET begin = 5 WHERE id = 1; UPDATE iv SET begin = 6 WHERE id = 2;\nSELECT end FROM iv;",
         {{u"UPDATE iv SET begin = 5 WHERE id = 1", 0},
          {u"UPDATE iv SET begin = 6 WHERE id = 2", 0},
          {u"SELECT end FROM iv", 1}}},
        {"begin_as_an_alias_or_first_word",
         DBMS_MYSQL,
         u"SELECT 1 AS begin, 2 begin2;\nBEGIN\n;\nSELECT `begin` FROM t WHERE begin > 0;\nSELECT 3;",
         {{u"SELECT 1 AS begin, 2 begin2", 0},
          {u"BEGIN", 1},
          {u"SELECT `begin` FROM t WHERE begin > 0", 3},
          {u"SELECT 3", 4}}},
        {"begin_not_atomic_and_labelled_block",
         DBMS_MYSQL,
         u"BEGIN NOT ATOMIC SELECT 1; SELECT 2; END;\nlbl: BEGIN NOT ATOMIC SELECT 3; END lbl;\nlbl2 : BEGIN NOT "
         u"ATOMIC SELECT 4; END;\nSELECT 5;",
         {{u"BEGIN NOT ATOMIC SELECT 1; SELECT 2; END", 0},
          {u"lbl: BEGIN NOT ATOMIC SELECT 3; END lbl", 1},
          {u"lbl2 : BEGIN NOT ATOMIC SELECT 4; END", 2},
          {u"SELECT 5", 3}}},
        {"routine_without_begin_body_uses_begin_as_a_name",
         DBMS_MYSQL,
         u"CREATE PROCEDURE p(begin INT) UPDATE t SET a = begin; SELECT 2;\nCREATE FUNCTION f(begin INT) RETURNS "
         u"INT RETURN begin + 1; SELECT 3;",
         {{u"CREATE PROCEDURE p(begin INT) UPDATE t SET a = begin", 0},
          {u"SELECT 2", 0},
          {u"CREATE FUNCTION f(begin INT) RETURNS INT RETURN begin + 1", 1},
          {u"SELECT 3", 1}}},
        {"routine_bodies_after_their_heads",
         DBMS_MYSQL,
         u"CREATE DEFINER=`root`@`%` FUNCTION f() RETURNS INT DETERMINISTIC COMMENT 'x;' BEGIN RETURN 1; END;\n"
         u"CREATE TRIGGER trg BEFORE UPDATE ON begin FOR EACH ROW BEGIN SET NEW.a = 1; END;\n"
         u"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; END;\n"
         u"CREATE PROCEDURE p() body: BEGIN LEAVE body; END;\nSELECT 5;",
         {{u"CREATE DEFINER=`root`@`%` FUNCTION f() RETURNS INT DETERMINISTIC COMMENT 'x;' BEGIN RETURN 1; END", 0},
          {u"CREATE TRIGGER trg BEFORE UPDATE ON begin FOR EACH ROW BEGIN SET NEW.a = 1; END", 1},
          {u"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; END", 2},
          {u"CREATE PROCEDURE p() body: BEGIN LEAVE body; END", 3},
          {u"SELECT 5", 4}}},
        {"dash_lines_before_a_statement_are_comments",
         DBMS_MYSQL,
         u"---x line\nSELECT 1; ---y\n  --w\n--\n/* c */ ---r\nSELECT 2;--v\nSELECT 3 ---4\n;",
         {{u"SELECT 1", 1}, {u"SELECT 2", 5}, {u"SELECT 3 ---4", 6}}},
        {"vertica_delimiter",
         DBMS_VERTICA,
         u"DELIMITER //\nSELECT 1; SELECT 2//\nDELIMITER ;\nSELECT 3;",
         {{u"SELECT 1; SELECT 2", 1}, {u"SELECT 3", 3}}},
    });
}

// ---- Scripts as the servers' own clients cut them ------------------------------------------------

TEST(StatementSplit, MySqlScriptsAsItsClientCutsThem) {
    RunSplitCases({
        {"dump_header_executable_comments",
         DBMS_MYSQL,
         u"/*!40101 SET NAMES utf8mb4 */;\n/*M!100316 SET @a = 1 */;\n/*!40014 SET FOREIGN_KEY_CHECKS=0 */;\n",
         {{u"/*!40101 SET NAMES utf8mb4 */", 0},
          {u"/*M!100316 SET @a = 1 */", 1},
          {u"/*!40014 SET FOREIGN_KEY_CHECKS=0 */", 2}}},
        {"plain_comment_still_dropped", DBMS_MYSQL, u"/* note; */\nSELECT 1;", {{u"SELECT 1", 1}}},
        {"dumped_trigger",
         DBMS_MYSQL,
         u"DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`%`*/ /*!50003 TRIGGER t BEFORE INSERT ON x "
         u"FOR EACH ROW BEGIN\nSET NEW.a = 'x;;y';\nSET NEW.b = 2;\nEND */;;\nDELIMITER ;\nSELECT 1;",
         {{u"/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`%`*/ /*!50003 TRIGGER t BEFORE INSERT ON x FOR EACH ROW "
           u"BEGIN\nSET NEW.a = 'x;;y';\nSET NEW.b = 2;\nEND */",
           1},
          {u"SELECT 1", 6}}},
        {"backslash_quote_with_semicolon",
         DBMS_MYSQL,
         u"INSERT INTO t VALUES ('it\\'s; fine');\nSELECT 2;",
         {{u"INSERT INTO t VALUES ('it\\'s; fine')", 0}, {u"SELECT 2", 1}}},
        {"backslash_quote_does_not_merge",
         DBMS_MYSQL,
         u"SELECT 'a\\'b';\nSELECT 'c';\nSELECT \"d\\\"e\";",
         {{u"SELECT 'a\\'b'", 0}, {u"SELECT 'c'", 1}, {u"SELECT \"d\\\"e\"", 2}}},
        {"delimiter_inside_string",
         DBMS_MYSQL,
         u"DELIMITER //\nSELECT 'https://example.org'//\nSELECT 2//",
         {{u"SELECT 'https://example.org'", 1}, {u"SELECT 2", 2}}},
        {"dollar_delimiter_inside_string_comment_and_name",
         DBMS_MYSQL,
         u"DELIMITER $$\nSELECT 'costs $5; or $$10' /* $$ */ AS `a$$b`$$\nSELECT 2$$",
         {{u"SELECT 'costs $5; or $$10' /* $$ */ AS `a$$b`", 1}, {u"SELECT 2", 2}}},
        {"delimiter_glued_to_end",
         DBMS_MYSQL,
         u"DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT '//'; END//\nDELIMITER ;\nCALL p();",
         {{u"CREATE PROCEDURE p() BEGIN SELECT '//'; END", 1}, {u"CALL p()", 3}}},
        {"multi_line_double_quotes",
         DBMS_MYSQL,
         u"SELECT \"multi\nline; ident\";\nSELECT 2;",
         {{u"SELECT \"multi\nline; ident\"", 0}, {u"SELECT 2", 2}}},
        {"vertica_keeps_plain_strings",
         DBMS_VERTICA,
         u"SELECT 'a\\';\nSELECT 2;",
         {{u"SELECT 'a\\'", 0}, {u"SELECT 2", 1}}},
    });
}

// Covers the places where a semicolon is not the end of a PostgreSQL statement: escape strings,
// nested comments, BEGIN ATOMIC bodies, parentheses, dollar quotes and quoted names that span
// lines.
TEST(StatementSplit, PostgreSqlScriptsAsItsClientCutsThem) {
    RunSplitCases({
        {"escape_string",
         DBMS_POSTGRESQL,
         u"SELECT E'it\\'s; fine';\nSELECT 2;",
         {{u"SELECT E'it\\'s; fine'", 0}, {u"SELECT 2", 1}}},
        {"plain_string_backslash",
         DBMS_POSTGRESQL,
         u"SELECT 'C:\\';\nSELECT 2;",
         {{u"SELECT 'C:\\'", 0}, {u"SELECT 2", 1}}},
        {"nested_comment",
         DBMS_POSTGRESQL,
         u"/* a /* b; */ c; */ SELECT 1;\nSELECT 2;",
         {{u"SELECT 1", 0}, {u"SELECT 2", 1}}},
        {"begin_atomic_function",
         DBMS_POSTGRESQL,
         u"CREATE FUNCTION f(a int) RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n  SELECT CASE WHEN a > 0 THEN 1 ELSE 2 "
         u"END;\n  SELECT a;\nEND;\nSELECT f(1);",
         {{u"CREATE FUNCTION f(a int) RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n  SELECT CASE WHEN a > 0 THEN 1 ELSE "
           u"2 END;\n  SELECT a;\nEND",
           0},
          {u"SELECT f(1)", 5}}},
        {"begin_atomic_procedure_or_replace",
         DBMS_POSTGRESQL,
         u"CREATE OR REPLACE PROCEDURE p() BEGIN ATOMIC INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); END; "
         u"CALL p();",
         {{u"CREATE OR REPLACE PROCEDURE p() BEGIN ATOMIC INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); END", 0},
          {u"CALL p()", 0}}},
        {"case_outside_routine_ends_nothing",
         DBMS_POSTGRESQL,
         u"SELECT CASE WHEN true THEN 1 END;\nBEGIN;\nCOMMIT;",
         {{u"SELECT CASE WHEN true THEN 1 END", 0}, {u"BEGIN", 1}, {u"COMMIT", 2}}},
        {"rule_actions_in_parentheses",
         DBMS_POSTGRESQL,
         u"CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b VALUES (2));\nSELECT 3;",
         {{u"CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b VALUES (2))", 0},
          {u"SELECT 3", 1}}},
        {"dollar_quote_outside_function",
         DBMS_POSTGRESQL,
         u"SELECT $$a; b$$, $t$c;$t$;\nSELECT 2;",
         {{u"SELECT $$a; b$$, $t$c;$t$", 0}, {u"SELECT 2", 1}}},
        {"multi_line_quoted_name",
         DBMS_POSTGRESQL,
         u"CREATE TABLE \"multi\nline; ident\" (a int);\nSELECT 2;",
         {{u"CREATE TABLE \"multi\nline; ident\" (a int)", 0}, {u"SELECT 2", 2}}},
    });
}

// psql's backslash commands are lines of their own, never glued to SQL; the
// data lines after COPY ... FROM STDIN stay with the COPY up to the "\."
// line, whatever ";", quotes or dollar signs they hold.
TEST(StatementSplit, PostgreSqlClientLinesAndCopyData) {
    RunSplitCases({
        {"dump_head",
         DBMS_POSTGRESQL,
         u"\\restrict Ab3xYz\n\nSET statement_timeout = 0;\n\\connect \"My Db\"\nSELECT 1;\n\\unrestrict Ab3xYz\n",
         {{u"\\restrict Ab3xYz", 0},
          {u"SET statement_timeout = 0", 2},
          {u"\\connect \"My Db\"", 3},
          {u"SELECT 1", 4},
          {u"\\unrestrict Ab3xYz", 5}}},
        {"command_ends_an_open_statement",
         DBMS_POSTGRESQL,
         u"SELECT 1\n\\g\nSELECT 2 \\gset\nSELECT 3;",
         {{u"SELECT 1", 0}, {u"\\g", 1}, {u"SELECT 2", 2}, {u"\\gset", 2}, {u"SELECT 3", 3}}},
        {"backslash_in_literal_comment_or_body",
         DBMS_POSTGRESQL,
         u"SELECT E'\\n', $$\n\\x$$ -- \\c x\n;\n/* \n\\c y */ SELECT 2;",
         {{u"SELECT E'\\n', $$\n\\x$$ -- \\c x", 0}, {u"SELECT 2", 4}}},
        {"copy_data_stays_with_copy",
         DBMS_POSTGRESQL,
         u"COPY public.t (a, \"from\") FROM stdin;\n1\tit's; $$ \\N\n2\t\\N\n\\.\nSELECT 2;",
         {{u"COPY public.t (a, \"from\") FROM stdin;\n1\tit's; $$ \\N\n2\t\\N\n\\.", 0}, {u"SELECT 2", 4}}},
        {"copy_without_end_line_runs_to_the_end",
         DBMS_POSTGRESQL,
         u"COPY t FROM STDIN;\n1\n2;\n",
         {{u"COPY t FROM STDIN;\n1\n2;", 0}}},
        {"copy_from_file_or_query_is_sql",
         DBMS_POSTGRESQL,
         u"COPY t FROM '/tmp/x';\nCOPY (SELECT 1 FROM stdin) TO STDOUT;\nCOPY t TO STDOUT;\nSELECT 1;",
         {{u"COPY t FROM '/tmp/x'", 0},
          {u"COPY (SELECT 1 FROM stdin) TO STDOUT", 1},
          {u"COPY t TO STDOUT", 2},
          {u"SELECT 1", 3}}},
        {"crlf_end_line",
         DBMS_POSTGRESQL,
         u"COPY t FROM stdin;\r\n1\r\n\\.\r\nSELECT 2;",
         {{u"COPY t FROM stdin;\r\n1\r\n\\.", 0}, {u"SELECT 2", 3}}},
    });
}

// A trigger holds several statements, so its inner semicolons must not cut. The tracking applies
// to CREATE TRIGGER, also with TEMP or after EXPLAIN; a bare BEGIN and END remain statements of
// their own.
TEST(StatementSplit, SqliteScriptsAsItsShellCutsThem) {
    // In "BEGIN SELECT CASE WHEN 1 THEN 2 END; END;" the first END closes the CASE and the second
    // one the trigger. An END inside a string closes nothing. The generic ODBC row pins the
    // contrast: without SQLite behind it the same trigger falls into two pieces, the second being
    // "END".
    RunSplitCases({
        {"trigger_body_whole",
         DBMS_SQLITE,
         u"CREATE TRIGGER t AFTER INSERT ON a BEGIN\n  INSERT INTO b VALUES (1);\n  UPDATE c SET n = n + 1;\nEND;\n"
         u"SELECT 1;",
         {{u"CREATE TRIGGER t AFTER INSERT ON a BEGIN\n  INSERT INTO b VALUES (1);\n  UPDATE c SET n = n + 1;\nEND", 0},
          {u"SELECT 1", 4}}},
        {"temp_trigger_with_case_end",
         DBMS_SQLITE,
         u"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT CASE WHEN 1 THEN 2 END; END; SELECT 2;",
         {{u"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT CASE WHEN 1 THEN 2 END; END", 0}, {u"SELECT 2", 0}}},
        {"explained_trigger",
         DBMS_SQLITE,
         u"EXPLAIN CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;",
         {{u"EXPLAIN CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END", 0}}},
        {"end_in_a_string_ends_nothing",
         DBMS_SQLITE,
         u"CREATE TRIGGER t AFTER DELETE ON a BEGIN SELECT ';END;'; END;",
         {{u"CREATE TRIGGER t AFTER DELETE ON a BEGIN SELECT ';END;'; END", 0}}},
        {"other_statements_unchanged",
         DBMS_SQLITE,
         u"CREATE TABLE t (a); BEGIN; END; SELECT 1;",
         {{u"CREATE TABLE t (a)", 0}, {u"BEGIN", 0}, {u"END", 0}, {u"SELECT 1", 0}}},
        {"generic_odbc_without_sqlite_cuts_at_every_semicolon",
         DBMS_ODBC,
         u"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;",
         {{u"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1", 0}, {u"END", 0}}},
        {"multi_line_double_quotes",
         DBMS_SQLITE,
         u"SELECT \"multi\nline; ident\";\nSELECT 2;",
         {{u"SELECT \"multi\nline; ident\"", 0}, {u"SELECT 2", 2}}},
    });
}

// ---- What users paste from the shells' own documentation -------------------------------------------
// Each row was run through the shell or client it names (sqlite3 3.40 with
// .trace, the mariadb client on MariaDB's general log, psql on PostgreSQL 15's
// statement log); the statements are those it sent. Rows marked "sent as SQL"
// are sent and refused by the server, as by the client.

TEST(StatementSplit, SqliteShellTerminatorLines) {
    // A "go" or "/" line ends a statement only when the word starts its line and just blanks or a
    // completed comment follow. After "SELECT 1;" on the same line, "go" is therefore the start of
    // the next statement. A comment left open behind the word also makes the line SQL. In the
    // trigger row the body is never closed, which is why the expected text runs to the end and
    // keeps its last semicolon.
    RunSplitCases({
        {"go_line",
         DBMS_SQLITE,
         u"INSERT INTO t VALUES (1)\ngo\nINSERT INTO t VALUES (2)\n",
         {{u"INSERT INTO t VALUES (1)", 0}, {u"INSERT INTO t VALUES (2)", 2}}},
        {"any_case_blanks_around",
         DBMS_SQLITE,
         u"SELECT 1\n  Go  \nSELECT 2\nGO",
         {{u"SELECT 1", 0}, {u"SELECT 2", 2}}},
        {"slash_line", DBMS_SQLITE, u"SELECT 1\n/\nSELECT 2", {{u"SELECT 1", 0}, {u"SELECT 2", 2}}},
        {"comments_after_the_word",
         DBMS_SQLITE,
         u"SELECT 1\ngo -- done\nSELECT 2\n/ /* x */\nSELECT 3\r\ngo\r\n",
         {{u"SELECT 1", 0}, {u"SELECT 2", 2}, {u"SELECT 3", 4}}},
        {"first_line_and_empty_statements",
         DBMS_SQLITE,
         u"go\nSELECT 1;\n/\n\ngo\nSELECT 2",
         {{u"SELECT 1", 1}, {u"SELECT 2", 5}}},
        {"go_semicolon_sent_as_sql",
         DBMS_SQLITE,
         u"SELECT 1\ngo;\nSELECT 2;",
         {{u"SELECT 1\ngo", 0}, {u"SELECT 2", 2}}},
        {"go_after_a_statement_on_its_line_sent_as_sql",
         DBMS_SQLITE,
         u"SELECT 1; go\nSELECT 2;",
         {{u"SELECT 1", 0}, {u"go\nSELECT 2", 0}}},
        {"longer_word_is_sql", DBMS_SQLITE, u"SELECT 1 AS\ngot;", {{u"SELECT 1 AS\ngot", 0}}},
        {"in_a_string", DBMS_SQLITE, u"SELECT '\ngo\n/\n';\nSELECT 2;", {{u"SELECT '\ngo\n/\n'", 0}, {u"SELECT 2", 4}}},
        {"in_a_comment", DBMS_SQLITE, u"SELECT 2 /*\ngo\n*/;", {{u"SELECT 2 /*\ngo\n*/", 0}}},
        {"comment_left_open_after_the_word",
         DBMS_SQLITE,
         u"SELECT 1\ngo /* x\n*/\nSELECT 2;",
         {{u"SELECT 1\ngo /* x\n*/\nSELECT 2", 0}}},
        // The "go" parts ";" from END, so the trigger runs on to the end.
        {"in_a_trigger_body_sent_as_sql",
         DBMS_SQLITE,
         u"CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n INSERT INTO u VALUES (1);\ngo\nEND;\nSELECT 1;",
         {{u"CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n INSERT INTO u VALUES (1);\ngo\nEND;\nSELECT 1;", 0}}},
        {"after_a_trigger_end",
         DBMS_SQLITE,
         u"CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n INSERT INTO u VALUES (1);\nEND\n/\nSELECT 1\ngo\n",
         {{u"CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n INSERT INTO u VALUES (1);\nEND", 0}, {u"SELECT 1", 4}}},
        {"generic_odbc_keeps_go_lines", DBMS_ODBC, u"SELECT 1\ngo\nSELECT 2;", {{u"SELECT 1\ngo\nSELECT 2", 0}}},
    });
}

// The client's \g and \G work beside whatever delimiter is set and are removed from the text like
// it; \d is the short form of DELIMITER.
TEST(StatementSplit, MySqlClientCommands) {
    RunSplitCases({
        {"g_and_vertical_g",
         DBMS_MYSQL,
         u"SELECT 1\\g\nSELECT 2\\G\nSELECT 3;",
         {{u"SELECT 1", 0}, {u"SELECT 2", 1}, {u"SELECT 3", 2}}},
        {"g_glued_and_followed_on_its_line",
         DBMS_MYSQL,
         u"SELECT 9\\gSELECT 10;\nSELECT b AS `x\\g` FROM t \\g SELECT 2;",
         {{u"SELECT 9", 0}, {u"SELECT 10", 0}, {u"SELECT b AS `x\\g` FROM t", 1}, {u"SELECT 2", 1}}},
        {"g_in_strings_and_comments",
         DBMS_MYSQL,
         u"SELECT 'a\\g', \"b\\G\" /* \\g */ -- \\g\n;\nSELECT 2 # \\g\n;",
         {{u"SELECT 'a\\g', \"b\\G\" /* \\g */ -- \\g", 0}, {u"SELECT 2 # \\g", 2}}},
        {"null_escape_is_sql", DBMS_MYSQL, u"SELECT \\N, 1\\G", {{u"SELECT \\N, 1", 0}}},
        {"g_with_a_delimiter_set",
         DBMS_MYSQL,
         u"DELIMITER //\nSELECT 1\\G\nSELECT 2//",
         {{u"SELECT 1", 1}, {u"SELECT 2", 2}}},
        {"short_delimiter",
         DBMS_MYSQL,
         u"\\d //\nCREATE PROCEDURE p() BEGIN SELECT 1; END//\n\\d ;\nCALL p();",
         {{u"CREATE PROCEDURE p() BEGIN SELECT 1; END", 1}, {u"CALL p()", 3}}},
        {"short_delimiter_after_a_statement_and_glued",
         DBMS_MYSQL,
         u"SELECT 1; \\d //\nSELECT 2//\n\\d$$\nSELECT 3$$\n\\d;\nSELECT 4;",
         {{u"SELECT 1", 0}, {u"SELECT 2", 1}, {u"SELECT 3", 3}, {u"SELECT 4", 5}}},
        {"short_delimiter_rest_of_line_is_sql",
         DBMS_MYSQL,
         u"\\d $$ SELECT 1$$\n\\d ;\nSELECT 2;",
         {{u"SELECT 1", 0}, {u"SELECT 2", 2}}},
        {"delimiter_takes_its_first_word_or_quoted_text",
         DBMS_MYSQL,
         u"DELIMITER $$ trailing\nSELECT 1$$\nDELIMITER '//'\nSELECT 2//\nDELIMITER ;\nSELECT 3;",
         {{u"SELECT 1", 1}, {u"SELECT 2", 3}, {u"SELECT 3", 5}}},
    });
}

// The splitter has to notice SET statements as it passes them, because they decide whether a
// backslash hides the quote after it in the statements that follow.
TEST(StatementSplit, StringRulesTheScriptSets) {
    RunSplitCases({
        {"sql_mode_no_backslash_escapes",
         DBMS_MYSQL,
         u"SET sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES';\nSELECT 'C:\\'; SELECT 2;",
         {{u"SET sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES'", 0}, {u"SELECT 'C:\\'", 1}, {u"SELECT 2", 1}}},
        {"session_forms_and_removal",
         DBMS_MYSQL,
         u"SET SESSION sql_mode='NO_BACKSLASH_ESCAPES';\nSELECT 'a\\';\nSET @@sql_mode = '';\nSELECT 'b\\';c';\n"
         u"SET @@session.sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');\nSELECT 'd\\';\n"
         u"SET @@sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '');\nSELECT 'e\\';f';",
         {{u"SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'", 0},
          {u"SELECT 'a\\'", 1},
          {u"SET @@sql_mode = ''", 2},
          {u"SELECT 'b\\';c'", 3},
          {u"SET @@session.sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", 4},
          {u"SELECT 'd\\'", 5},
          {u"SET @@sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')", 6},
          {u"SELECT 'e\\';f'", 7}}},
        {"dump_style_executable_comment",
         DBMS_MYSQL,
         u"/*!40101 SET @OLD=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */;\nSELECT 'C:\\';\n"
         u"/*!40101 SET SQL_MODE=DEFAULT */;\nSELECT 'x\\';y';",
         {{u"/*!40101 SET @OLD=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */", 0},
          {u"SELECT 'C:\\'", 1},
          {u"/*!40101 SET SQL_MODE=DEFAULT */", 2},
          {u"SELECT 'x\\';y'", 3}}},
        {"global_mode_leaves_the_session",
         DBMS_MYSQL,
         u"SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES';\nSELECT 'it\\'s; one';",
         {{u"SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES'", 0}, {u"SELECT 'it\\'s; one'", 1}}},
        {"standard_conforming_strings_off_and_on",
         DBMS_POSTGRESQL,
         u"SET standard_conforming_strings = off;\nSELECT 'it\\'s; one';\nSET standard_conforming_strings TO on;\n"
         u"SELECT 'C:\\'; SELECT 2;",
         {{u"SET standard_conforming_strings = off", 0},
          {u"SELECT 'it\\'s; one'", 1},
          {u"SET standard_conforming_strings TO on", 2},
          {u"SELECT 'C:\\'", 3},
          {u"SELECT 2", 3}}},
        {"session_quoted_and_reset",
         DBMS_POSTGRESQL,
         u"SET SESSION standard_conforming_strings = 'off';\nSELECT 'a\\';b', 1 AS \"c\\\";\nRESET "
         u"standard_conforming_strings;\nSELECT 'C:\\';",
         {{u"SET SESSION standard_conforming_strings = 'off'", 0},
          {u"SELECT 'a\\';b', 1 AS \"c\\\"", 1},
          {u"RESET standard_conforming_strings", 2},
          {u"SELECT 'C:\\'", 3}}},
    });
}

// The rules a script set go with the split state, as a delimiter does: the
// editor splits on from a statement's end with the state kept there.
TEST(StatementSplit, StringRulesTravelWithTheSplitState) {
    const struct {
        const char* name;
        DBMS_TYPE type;
        // Run on the source scriptor only. The target never sees this text and can learn of the
        // rule through the state alone.
        std::u16string_view setting;
        std::u16string_view script;
        std::vector<SSplit> statements;
    } cases[] = {
        {"mysql",
         DBMS_MYSQL,
         u"DELIMITER //\nSET sql_mode = 'NO_BACKSLASH_ESCAPES'//",
         u"SELECT 'C:\\'; SELECT 2//",
         {{u"SELECT 'C:\\'; SELECT 2", 0}}},
        {"postgresql",
         DBMS_POSTGRESQL,
         u"SET standard_conforming_strings = off;",
         u"SELECT 'a\\';b';",
         {{u"SELECT 'a\\';b'", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Source and target are separate objects, so nothing but the state string connects them.
        const auto source = CreateScriptor(c.type);
        // Run for its effect on the scriptor; the statements it returns do not matter here.
        SplitAll(*source, c.setting);
        // The test treats the state as an opaque text: it is handed over and compared, never
        // looked into.
        const CString state = source->GetSplitState();
        const auto target = CreateScriptor(c.type);
        target->SetSplitState(state);
        // Reading the state back must give the same text, so that it can be passed on from one
        // scriptor to the next without losing anything.
        EXPECT_EQ(target->GetSplitState(), state);
        // For MySQL the state has to carry two things at once: the "//" delimiter, which keeps the
        // semicolon in the text, and the backslash rule, which closes 'C:\' before it.
        EXPECT_THAT(SplitAll(*target, c.script), ElementsAreArray(c.statements));
        // The state of a scriptor that has read nothing puts the target back to its defaults, so
        // setting a state replaces the old rules and does not add to them.
        target->SetSplitState(CreateScriptor(c.type)->GetSplitState());
        // The counter-check: under default rules the same script must come out differently.
        // Without it the test would also pass for a script whose result does not depend on the
        // state.
        EXPECT_THAT(SplitAll(*target, c.script), testing::Not(ElementsAreArray(c.statements)));
    }
}

// The database type alone says only ODBC, so trigger tracking has to be switched on by what the
// driver reports as its server version.
TEST(StatementSplit, GenericOdbcDriverReportingSqliteKeepsTriggersWhole) {
    // The two banners differ in the case of the name and in the text right after it, and both must
    // be recognised as SQLite.
    for (const char16_t* banner : {u"SQLite V3.45.1", u"sqlite3 odbc V0.9998"}) {
        SCOPED_TRACE(U8(banner));
        const auto dialect = CreateScriptor(DBMS_ODBC);
        CFakeDbCommand command;
        // Prepares the fake's answer to the version request. It has to be in place before
        // DetectServerVersion is called, which is where it is used.
        command.SetControlResult(DBCTL_SERVER_VERSION, CString(banner));
        std::int32_t session_id = 0;
        dialect->DetectServerVersion(&command, u"", u"", session_id);
        // The same kind of script is cut at the inner semicolon for DBMS_ODBC in
        // SqliteScriptsAsItsShellCutsThem, where no version was detected. This pair shows that the
        // detection makes the difference.
        EXPECT_THAT(
            SplitAll(*dialect, u"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;\nSELECT 2;"),
            ElementsAre(SSplit{u"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END", 0}, SSplit{u"SELECT 2", 1}));
    }
}

// PL/SQL units and plain SQL end differently. A block, routine, package or trigger keeps the
// semicolon after its END in the text; a plain statement loses its semicolon.
TEST(StatementSplit, OracleScripts) {
    RunSplitCases({
        {"semicolon_left_out",
         DBMS_ORACLE,
         u"SELECT 1 FROM dual;\nSELECT 2 FROM dual;",
         {{u"SELECT 1 FROM dual", 0}, {u"SELECT 2 FROM dual", 1}}},
        {"same_line_continues",
         DBMS_ORACLE,
         u"SELECT 1 FROM dual; DELETE FROM t;",
         {{u"SELECT 1 FROM dual", 0}, {u"DELETE FROM t", 0}}},
        {"anonymous_block_and_slash",
         DBMS_ORACLE,
         u"BEGIN\n  NULL;\nEND;\n/\nSELECT 1 FROM dual;",
         {{u"BEGIN\n  NULL;\nEND;", 0}, {u"SELECT 1 FROM dual", 4}}},
        {"procedure_keeps_inner_semicolons",
         DBMS_ORACLE,
         u"CREATE OR REPLACE PROCEDURE p IS\n  x NUMBER;\nBEGIN\n  IF x > 0 THEN\n    x := 1;\n  END IF;\nEND;\n/\n",
         {{u"CREATE OR REPLACE PROCEDURE p IS\n  x NUMBER;\nBEGIN\n  IF x > 0 THEN\n    x := 1;\n  END IF;\nEND;", 0}}},
        {"package_body",
         DBMS_ORACLE,
         u"CREATE PACKAGE BODY pk AS\n  PROCEDURE a IS BEGIN NULL; END a;\n  FUNCTION b RETURN NUMBER IS BEGIN RETURN "
         u"CASE WHEN 1 = 1 THEN 1 END; END b;\nEND pk;\n/\nSELECT 1 FROM dual;",
         {{u"CREATE PACKAGE BODY pk AS\n  PROCEDURE a IS BEGIN NULL; END a;\n  FUNCTION b RETURN NUMBER IS BEGIN "
           u"RETURN CASE WHEN 1 = 1 THEN 1 END; END b;\nEND pk;",
           0},
          {u"SELECT 1 FROM dual", 5}}},
        {"declare_with_local_function",
         DBMS_ORACLE,
         u"DECLARE\n  v NUMBER;\n  FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\nBEGIN\n  LOOP EXIT; END LOOP;\n  "
         u"v "
         u":= f;\nEND;\n/",
         {{u"DECLARE\n  v NUMBER;\n  FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\nBEGIN\n  LOOP EXIT; END "
           u"LOOP;\n  v := f;\nEND;",
           0}}},
        {"type_body",
         DBMS_ORACLE,
         u"CREATE TYPE BODY t AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END; END;\nSELECT 2 FROM dual;",
         {{u"CREATE TYPE BODY t AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END; END;", 0},
          {u"SELECT 2 FROM dual", 1}}},
        {"plain_type_is_one_statement",
         DBMS_ORACLE,
         u"CREATE TYPE t AS OBJECT (a NUMBER);\nSELECT 2 FROM dual;",
         {{u"CREATE TYPE t AS OBJECT (a NUMBER)", 0}, {u"SELECT 2 FROM dual", 1}}},
        {"slash_ends_plain_statement", DBMS_ORACLE, u"SELECT 1 FROM dual\n/\n", {{u"SELECT 1 FROM dual", 0}}},
        {"sqlplus_lines_passed_over",
         DBMS_ORACLE,
         u"SET SERVEROUTPUT ON\nSPOOL out.txt\nPROMPT a; b\nREM note\nSELECT 1 FROM dual;",
         {{u"SELECT 1 FROM dual", 4}}},
        {"set_transaction_is_sql",
         DBMS_ORACLE,
         u"SET TRANSACTION READ ONLY;\nSELECT 1 FROM dual;",
         {{u"SET TRANSACTION READ ONLY", 0}, {u"SELECT 1 FROM dual", 1}}},
        {"exec_runs_as_block",
         DBMS_ORACLE,
         u"EXEC dbms_output.put_line('x');\nSELECT 1 FROM dual;",
         {{u"BEGIN dbms_output.put_line('x'); END;", 0}, {u"SELECT 1 FROM dual", 1}}},
        {"cmd_line",
         DBMS_ORACLE,
         u"CMD   export  a b  \nSELECT 1 FROM dual;",
         {{u"CMD export  a b", 0}, {u"SELECT 1 FROM dual", 1}}},
        {"q_quote",
         DBMS_ORACLE,
         u"SELECT q'[a;b]' FROM dual; SELECT 2 FROM dual;",
         {{u"SELECT q'[a;b]' FROM dual", 0}, {u"SELECT 2 FROM dual", 0}}},
        {"unterminated_block_runs_to_end", DBMS_ORACLE, u"BEGIN\n  NULL;\n", {{u"BEGIN\n  NULL;", 0}}},
        {"package_body_with_initialisation",
         DBMS_ORACLE,
         u"CREATE PACKAGE BODY p AS\n  PROCEDURE a IS BEGIN NULL; END a;\nBEGIN\n  NULL;\nEND p;\nSELECT 1 FROM dual;",
         {{u"CREATE PACKAGE BODY p AS\n  PROCEDURE a IS BEGIN NULL; END a;\nBEGIN\n  NULL;\nEND p;", 0},
          {u"SELECT 1 FROM dual", 5}}},
        {"package_spec_declares_routines",
         DBMS_ORACLE,
         u"CREATE PACKAGE p AS\n  PROCEDURE a(x NUMBER);\n  FUNCTION f RETURN NUMBER;\nEND p;\nSELECT 1 FROM dual;",
         {{u"CREATE PACKAGE p AS\n  PROCEDURE a(x NUMBER);\n  FUNCTION f RETURN NUMBER;\nEND p;", 0},
          {u"SELECT 1 FROM dual", 4}}},
        {"forward_declaration",
         DBMS_ORACLE,
         u"DECLARE\n  PROCEDURE b;\n  PROCEDURE a IS BEGIN b; END;\n  PROCEDURE b IS BEGIN NULL; END;\nBEGIN\n  "
         u"a;\nEND;\nSELECT 1 FROM dual;",
         {{u"DECLARE\n  PROCEDURE b;\n  PROCEDURE a IS BEGIN b; END;\n  PROCEDURE b IS BEGIN NULL; END;\nBEGIN\n  "
           u"a;\nEND;",
           0},
          {u"SELECT 1 FROM dual", 7}}},
        {"external_routines",
         DBMS_ORACLE,
         u"CREATE PROCEDURE c AS LANGUAGE C NAME \"c_fn\" LIBRARY lib;\nCREATE FUNCTION j RETURN NUMBER AS "
         u"EXTERNAL NAME \"j\" LIBRARY lib;\nCREATE PACKAGE BODY p AS\n  PROCEDURE e IS LANGUAGE C NAME \"e\" "
         u"LIBRARY lib;\n  PROCEDURE a IS BEGIN NULL; END;\nEND p;\nSELECT 1 FROM dual;",
         {{u"CREATE PROCEDURE c AS LANGUAGE C NAME \"c_fn\" LIBRARY lib;", 0},
          {u"CREATE FUNCTION j RETURN NUMBER AS EXTERNAL NAME \"j\" LIBRARY lib;", 1},
          {u"CREATE PACKAGE BODY p AS\n  PROCEDURE e IS LANGUAGE C NAME \"e\" LIBRARY lib;\n  PROCEDURE a IS BEGIN "
           u"NULL; END;\nEND p;",
           2},
          {u"SELECT 1 FROM dual", 6}}},
        {"labelled_blocks",
         DBMS_ORACLE,
         u"<<outer>> DECLARE\n  x NUMBER;\nBEGIN\n  x := 1;\nEND outer;\n/\n<<a>> <<b>> BEGIN NULL; END b;\nSELECT 1 "
         u"FROM dual;",
         {{u"<<outer>> DECLARE\n  x NUMBER;\nBEGIN\n  x := 1;\nEND outer;", 0},
          {u"<<a>> <<b>> BEGIN NULL; END b;", 6},
          {u"SELECT 1 FROM dual", 7}}},
        {"compound_trigger",
         DBMS_ORACLE,
         u"CREATE OR REPLACE TRIGGER t FOR INSERT ON x COMPOUND TRIGGER\n  n NUMBER;\n  BEFORE STATEMENT IS BEGIN n "
         u":= 0; END BEFORE STATEMENT;\n  AFTER EACH ROW IS BEGIN n := n + 1; END AFTER EACH ROW;\nEND t;\n/\nSELECT "
         u"1 FROM dual;",
         {{u"CREATE OR REPLACE TRIGGER t FOR INSERT ON x COMPOUND TRIGGER\n  n NUMBER;\n  BEFORE STATEMENT IS BEGIN "
           u"n := 0; END BEFORE STATEMENT;\n  AFTER EACH ROW IS BEGIN n := n + 1; END AFTER EACH ROW;\nEND t;",
           0},
          {u"SELECT 1 FROM dual", 6}}},
        {"with_function_query",
         DBMS_ORACLE,
         u"WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x + 1; END;\nSELECT f(1) FROM dual\n/\nWITH "
         u"FUNCTION g RETURN NUMBER IS BEGIN RETURN 2; END; SELECT g FROM dual;\nWITH q AS (SELECT 1 a FROM dual) "
         u"SELECT a FROM q;",
         {{u"WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x + 1; END;\nSELECT f(1) FROM dual", 0},
          {u"WITH FUNCTION g RETURN NUMBER IS BEGIN RETURN 2; END; SELECT g FROM dual", 3},
          {u"WITH q AS (SELECT 1 a FROM dual) SELECT a FROM q", 4}}},
        {"exec_with_a_trailing_comment",
         DBMS_ORACLE,
         u"EXEC p(1) -- note\nEXEC q('a -- b'); /* x */\nSELECT 1 FROM dual;",
         {{u"BEGIN p(1); END;", 0}, {u"BEGIN q('a -- b'); END;", 1}, {u"SELECT 1 FROM dual", 2}}},
    });
}

// DB2 and Teradata both track blocks, but DB2 drops the separator after the final END while
// Teradata keeps it in the text.
TEST(StatementSplit, Db2AndTeradataBlocks) {
    // A "--#SET DELIMITER" line looks like a comment yet changes the separator for the rest of the
    // script. No command is passed here, and the DB2 VARIABLE line then yields no statement;
    // Db2AndTeradataParameters passes one and gets the line back. In Teradata BEGIN TRANSACTION,
    // BEGIN QUERY LOGGING and BEGIN LOGGING open no block, and an open parenthesis holds the
    // semicolon in "SELECT (1;\n2)".
    RunSplitCases({
        {"db2_set_delimiter",
         DBMS_DB2_LUW,
         u"--#SET DELIMITER @\nCREATE PROCEDURE p()\nBEGIN\n  DECLARE x INT;\n  SET x = 1;\nEND@\nCALL p()@\n",
         {{u"CREATE PROCEDURE p()\nBEGIN\n  DECLARE x INT;\n  SET x = 1;\nEND", 1}, {u"CALL p()", 6}}},
        {"db2_terminator_not_in_strings",
         DBMS_DB2_LUW,
         u"--#SET TERMINATOR @\nINSERT INTO t VALUES ('a@b.com') @ SELECT 1 FROM sysibm.sysdummy1@",
         {{u"INSERT INTO t VALUES ('a@b.com')", 1}, {u"SELECT 1 FROM sysibm.sysdummy1", 1}}},
        {"db2_compound_block",
         DBMS_DB2_ZOS,
         u"CREATE PROCEDURE p() LANGUAGE SQL BEGIN ATOMIC IF 1 = 1 THEN SET x = 1; END IF; END;\nCALL p();",
         {{u"CREATE PROCEDURE p() LANGUAGE SQL BEGIN ATOMIC IF 1 = 1 THEN SET x = 1; END IF; END", 0},
          {u"CALL p()", 1}}},
        {"db2_variable_line",
         DBMS_DB2_LUW,
         u"VARIABLE n = 5 INTEGER\nSELECT ?n FROM sysibm.sysdummy1;",
         {{u"SELECT ?n FROM sysibm.sysdummy1", 1}}},
        {"teradata_two_selects", DBMS_TERADATA, u"SELECT 1;\nSELECT 2;", {{u"SELECT 1", 0}, {u"SELECT 2", 1}}},
        {"teradata_same_line_continues", DBMS_TERADATA, u"SELECT 1; SELECT 2;", {{u"SELECT 1", 0}, {u"SELECT 2", 0}}},
        {"teradata_procedure_keeps_terminator",
         DBMS_TERADATA,
         u"REPLACE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND;\nSELECT 3;",
         {{u"REPLACE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND;", 0}, {u"SELECT 3", 5}}},
        {"teradata_transaction",
         DBMS_TERADATA,
         u"BEGIN TRANSACTION;\nUPDATE t SET a = 1;\nEND TRANSACTION;",
         {{u"BEGIN TRANSACTION", 0}, {u"UPDATE t SET a = 1", 1}, {u"END TRANSACTION", 2}}},
        {"teradata_logging_and_transactions_open_no_block",
         DBMS_TERADATA,
         u"BEGIN QUERY LOGGING ON ALL;\nSELECT 1;\nEND QUERY LOGGING ON ALL;\nBEGIN LOGGING ON DENIALS FOR ALL ON "
         u"TABLE t;\nBT;\nUPDATE t SET a = 1;\nET;",
         {{u"BEGIN QUERY LOGGING ON ALL", 0},
          {u"SELECT 1", 1},
          {u"END QUERY LOGGING ON ALL", 2},
          {u"BEGIN LOGGING ON DENIALS FOR ALL ON TABLE t", 3},
          {u"BT", 4},
          {u"UPDATE t SET a = 1", 5},
          {u"ET", 6}}},
        {"teradata_labelled_procedure_body",
         DBMS_TERADATA,
         u"CREATE PROCEDURE p(IN x INT)\nL1: BEGIN\n  SELECT 1;\nEND L1;\nSELECT 2;",
         {{u"CREATE PROCEDURE p(IN x INT)\nL1: BEGIN\n  SELECT 1;\nEND L1;", 0}, {u"SELECT 2", 4}}},
        {"teradata_parentheses",
         DBMS_TERADATA,
         u"SELECT (1;\n2);\nSELECT 3;",
         {{u"SELECT (1;\n2)", 0}, {u"SELECT 3", 2}}},
        {"teradata_blank_and_comments", DBMS_TERADATA, u"  -- note\n/* more */  \n", {}},
        {"teradata_cmd", DBMS_TERADATA, u"CMD copy x\nSELECT 1;", {{u"CMD copy x", 0}, {u"SELECT 1", 1}}},
    });
}

// ---- Splitting state ------------------------------------------------------------------------------

TEST(StatementSplit, TakesStatementsByOffsetWithoutCopyingTheScript) {
    const auto dialect = CreateScriptor(DBMS_POSTGRESQL);
    const CString script(u"SELECT 1;\nSELECT 2;\nSELECT 3;\n");
    KRemainingScript remaining(script);
    // Taken before the first call, while nothing has been consumed yet, so that later text
    // pointers can be measured against it.
    const char16_t* const base = remaining.GetText();
    CString statement;
    int previous_offset = 0;
    while (dialect->GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false)) {
        SCOPED_TRACE(U8(statement.View()));
        // Strictly greater: a call that returns a statement has to consume at least one character,
        // which is what makes loops over GetNextStatement end.
        EXPECT_GT(remaining.GetOffset(), previous_offset);
        // The remaining text must still lie in the same buffer, just further along. Copying the
        // rest of the script after each statement would make a long script cost time in proportion
        // to its square.
        EXPECT_EQ(remaining.GetText(), base + remaining.GetOffset());
        previous_offset = remaining.GetOffset();
    }
    // The newline after the last semicolon has to be consumed as well, although no statement comes
    // from it.
    EXPECT_EQ(remaining.GetLength(), 0);
}

TEST(StatementSplit, DelimitersLastAsLongAsTheirDialectSays) {
    // The same scriptor is used for two scripts in a row, since the point is what is left over
    // from the first.
    const auto db2 = CreateScriptor(DBMS_DB2_LUW);
    EXPECT_THAT(SplitAll(*db2, u"--#SET DELIMITER @\nSELECT 1@"), ElementsAre(SSplit{u"SELECT 1", 1}));
    // For DB2 the "@" lasts only to the end of its script and the semicolon is back afterwards.
    // The cast to a reference throws if the factory ever returns a different class for this type.
    EXPECT_EQ(dynamic_cast<CDB2ServerScriptor&>(*db2).StatementDelimiter.View(), u";");
    // Confirms through behaviour what the field above says: the semicolon cuts again in the next
    // script.
    EXPECT_THAT(SplitAll(*db2, u"SELECT 1; SELECT 2;"), ElementsAre(SSplit{u"SELECT 1", 0}, SSplit{u"SELECT 2", 0}));

    const auto mysql = CreateScriptor(DBMS_MYSQL);
    // A script with nothing but a DELIMITER line yields no statement, yet it leaves the new
    // delimiter behind.
    SplitAll(*mysql, u"DELIMITER //\n");
    EXPECT_EQ(dynamic_cast<CMySqlScriptor&>(*mysql).Delimiter.View(), u"//");
    EXPECT_THAT(SplitAll(*mysql, u"SELECT 1; SELECT 2//"), ElementsAre(SSplit{u"SELECT 1; SELECT 2", 0}));
}

TEST(StatementSplit, CallerSourceIsScannedOnce) {
    const auto dialect = CreateScriptor(DBMS_ORACLE);
    // The two leading blanks are there so that the statement start differs from the start of the
    // text.
    CStringSource source(u"  SELECT 1 FROM dual; SELECT 2 FROM dual;");
    // Left empty on purpose: with a source of its own the call reads from that and not from here.
    KRemainingScript remaining;
    // Filled beforehand so that the check below can tell an emptied string from one that was never
    // touched.
    CString statement(u"old");
    EXPECT_TRUE(dialect->GetNextStatement(&source, nullptr, statement, remaining, /*enable_variables=*/true));
    // In this mode the splitter only marks the statement's bounds. The caller gets true and takes
    // the text out of its own source.
    EXPECT_TRUE(statement.IsEmpty());
    EXPECT_EQ(dialect->Lexer.GetStatementStart(), 2);
    // Two blanks and the 18 characters of "SELECT 1 FROM dual" put the semicolon at index 20, so
    // the source stands at 21, just behind it. The second statement must not have been read.
    EXPECT_EQ(source.GetPosition(), 21);
    // Asked for in the call above, but off again once the call is over.
    EXPECT_FALSE(dialect->VariablesEnabled);
}

// Whatever the text, every dialect's splitter ends, takes all of it, and
// returns only pieces of it.
TEST(StatementSplit, MalformedScriptsEnd) {
    // Unfinished blocks, quotes, comments and command lines, each cut off where a splitter might
    // wait for more input. The last entry holds a NUL character in the middle and gives its length
    // explicitly, since a view made from the bare literal would stop after the "x".
    const std::u16string_view kScripts[] = {
        u"BEGIN",
        u"BEGIN BEGIN BEGIN",
        u"END END; END",
        u"CREATE PROCEDURE",
        u"CREATE FUNCTION f AS $$",
        u"'unterminated",
        u"/* unterminated",
        u"\"x\n;",
        u"((((;",
        u"$$",
        u"$(",
        u"&&&",
        u"--#SET DELIMITER\n;",
        u"--#SET DELIMITER @@@@\nx@@@",
        u"DELIMITER\nDELIMITER ;;\n;;",
        u"CASE;",
        u"VAR",
        u"$DEFINE",
        u"$DEFINE x = a\\",
        u"CMD",
        u"/\n/\n/",
        u"GO GO\nGO",
        u"x\n go 99999999999999999999\n go 7",
        u"<<",
        u"<< a >",
        u"WITH FUNCTION f IS",
        u"WITH PROCEDURE",
        u"CREATE PACKAGE BODY p AS PROCEDURE",
        u"CREATE PROCEDURE p AS LANGUAGE",
        u"CREATE TRIGGER t COMPOUND TRIGGER",
        u"lbl:",
        u"lbl : BEGIN",
        u"BEGIN NOT",
        u"CREATE EVENT e DO BEGIN",
        u"---",
        u"\n\n\n",
        std::u16string_view(u"x\0y", 3),
    };
    // A dialect is covered only when its type is listed here, so a new one has to be added by
    // hand.
    const DBMS_TYPE kTypes[] = {DBMS_SQL_SERVER, DBMS_SYBASE_ASE, DBMS_ORACLE,       DBMS_MYSQL,
                                DBMS_DB2_LUW,    DBMS_POSTGRESQL, DBMS_INFORMIX,     DBMS_TERADATA,
                                DBMS_HIVE,       DBMS_VERTICA,    DBMS_SQL_ANYWHERE, DBMS_ODBC};
    for (const DBMS_TYPE type : kTypes) {
        for (const std::u16string_view script : kScripts) {
            SCOPED_TRACE(type);
            SCOPED_TRACE(U8(script));
            // One scriptor per pair of type and script. Several scripts set delimiters or leave
            // something open, and that must not reach the next script.
            const auto dialect = CreateScriptor(type);
            std::vector<SSplit> statements;
            // SplitAll itself checks that the loop ends and that nothing is left over. An
            // exception is accepted only as KException; any other type escapes and fails the test.
            try {
                statements = SplitAll(*dialect, script);
            } catch (const KException&) {
                // Malformed bind-variable lines are reported, not split.
                continue;
            }
            for (const SSplit& split : statements) {
                // These two kinds may have been reworded by the splitter: a CMD line has its
                // blanks tidied and EXEC becomes a BEGIN block. Their text need not occur in the
                // script, so they are left out of the search below.
                if (split.text.starts_with(u"CMD") || split.text.starts_with(u"BEGIN ")) {
                    continue;
                }
                // Compares the first four characters only, or the whole text if it is shorter.
                // That is enough to notice a piece that was made up or taken from the wrong place.
                EXPECT_NE(std::u16string_view(script).find(split.text.substr(0, 4)), std::u16string_view::npos);
            }
        }
    }
}

// ---- Bind variables ------------------------------------------------------------------------------

// Records what the splitter defines and marks on its command.
class CParameterRecorder : public CFakeDbCommand {
public:
    using CFakeDbCommand::CFakeDbCommand;
    // Called for a definition such as "VARIABLE x NUMBER". Name and definition are joined into one
    // string so that a test can compare both at once; the name keeps its prefix, as in
    // ":x=NUMBER".
    int FindParameter(const char16_t* name, const char16_t* definition) override {
        defined.push_back(std::u16string(name) + u"=" + definition);
        return 0;
    }
    // Called for a parameter token found in a statement. The override just logs it and leaves the
    // fake command itself unchanged.
    bool SetParameter(const char16_t* token) override {
        used.emplace_back(token);
        return false;
    }
    // Entries stay in the order of the calls and are never cleared by the class. A test that
    // splits twice with one recorder has to empty the lists itself.
    std::vector<std::u16string> defined;
    std::vector<std::u16string> used;
};

TEST(StatementSplit, OracleBindVariables) {
    const auto dialect = CreateScriptor(DBMS_ORACLE);
    CParameterRecorder command(DBMS_ORACLE);
    EXPECT_THAT(SplitAll(*dialect, u"VARIABLE x NUMBER\nBEGIN :x := 42; END;\n/\n", &command),
                ElementsAre(SSplit{u"BEGIN :x := 42; END;", 1}));
    EXPECT_THAT(command.defined, ElementsAre(u":x=NUMBER"));
    EXPECT_THAT(command.used, ElementsAre(u":x"));
    // The recorder is used again below; without this the ":x" of the first script would still be
    // in the list.
    command.used.clear();
    // EXEC is wrapped into a block and its parameters are still marked, in the order they appear.
    // The ":=" between them must not be taken for a parameter.
    EXPECT_THAT(SplitAll(*dialect, u"EXEC :x := f(:y);", &command), ElementsAre(SSplit{u"BEGIN :x := f(:y); END;", 0}));
    EXPECT_THAT(command.used, ElementsAre(u":x", u":y"));
    // The scriptor must not hold on to the command after splitting: the command belongs to the
    // caller and may be gone before the scriptor is.
    EXPECT_EQ(dynamic_cast<COracleScriptor&>(*dialect).BindCommand, nullptr);

    struct SBadCase {
        const char* name;
        std::u16string_view script;
        std::u16string message;
    };
    // One row stops after the keyword and the other after the name. The messages are compared in
    // full, including the blank at their end.
    const SBadCase kBad[] = {
        {"no_name", u"VARIABLE\nSELECT 1 FROM dual;", u"Expected Variable name: "},
        {"no_type", u"VAR y\nSELECT 1 FROM dual;", u"Missing Variable type: [NUMBER | VARCHAR2 | REFCURSOR | CLOB] "},
    };
    for (const SBadCase& c : kBad) {
        SCOPED_TRACE(c.name);
        // Kept outside the try block because the test goes on with the same remaining text after
        // the exception.
        KRemainingScript remaining{CString(c.script)};
        CString statement;
        try {
            dialect->GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true);
            // Reached only when the call returns normally. ADD_FAILURE does not leave the test, so
            // the checks after the catch block still run.
            ADD_FAILURE() << "no exception";
        } catch (const KException& error) {
            EXPECT_EQ(error.message.View(), c.message);
        }
        // The flag has to be cleared when the call leaves by an exception too, or a later call on
        // this scriptor would start with it set.
        EXPECT_FALSE(dialect->VariablesEnabled);
        // The bad line is gone; the script goes on after it.
        EXPECT_TRUE(dialect->GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true));
        // The bad line must have been removed before the exception was thrown. If it were still
        // there, each retry would stop at it again and the rest of the script could not be
        // reached.
        EXPECT_EQ(statement.View(), u"SELECT 1 FROM dual");
    }
}

TEST(StatementSplit, Db2AndTeradataParameters) {
    const auto db2 = CreateScriptor(DBMS_DB2_LUW);
    CParameterRecorder db2_command(DBMS_DB2_LUW);
    // The VAR line is a statement of its own, which defines the parameter
    // when it runs (DB2Split.VariableLinesDefineParametersInTheirTurnAndAreNotSent).
    EXPECT_THAT(SplitAll(*db2, u"VARIABLE num = 5 INTEGER\nCALL p(?num, ?a$int$out, ?n);", &db2_command),
                ElementsAre(SSplit{u"VAR ?num = 5 INTEGER", 0}, SSplit{u"CALL p(?num, ?a$int$out, ?n)", 1}));
    // Splitting alone must define nothing; the list stays empty although the script has a VARIABLE
    // line.
    EXPECT_THAT(db2_command.defined, ElementsAre());
    // "?n" is left out: a single letter after the question mark is not marked. A type and
    // direction attached with dollar signs stay part of the token.
    EXPECT_THAT(db2_command.used, ElementsAre(u"?num", u"?a$int$out"));

    const auto teradata = CreateScriptor(DBMS_TERADATA);
    CParameterRecorder teradata_command(DBMS_TERADATA);
    // Only the marked parameters matter here, so the split result is dropped.
    SplitAll(*teradata, u"SELECT ?ab, ?c FROM t;", &teradata_command);
    // The same length rule as for DB2: "?ab" is marked and "?c" is not.
    EXPECT_THAT(teradata_command.used, ElementsAre(u"?ab"));
}

// ---- Script commands and substitution variables --------------------------------------------------

std::u16string Expand(CSQLScriptor& dialect, std::u16string_view text, bool* missing = nullptr) {
    // ExpandVariables changes its argument in place, so the text is copied into a string of its
    // own and the caller's view stays as it was.
    CString statement(text);
    // True means that a value still has to be asked for and its reference was left in the text. A
    // name the scriptor does not know is also left there, but does not make the result true.
    const bool result = dialect.ExpandVariables(statement, /*date_style=*/3);
    if (missing) {
        *missing = result;
    }
    return statement.ToStdString();
}

TEST(SubstitutionVariables, DefineLines) {
    const auto dialect = CreateScriptor(DBMS_SQL_SERVER);
    const auto statements = SplitAll(*dialect, u"$DEFINE who: O'Neil CHAR\n"
                                               u"$DEFINE limit = 10 NUMBER\n"
                                               u"$define long: a, \\\n  b\n"
                                               u"$DEFINE\n"
                                               u"$DEFINE empty\n"
                                               u"SELECT 1");
    EXPECT_THAT(statements, ElementsAre(SSplit{u"SELECT 1", 6}));

    struct SCase {
        const char* name;
        std::u16string_view variable;
        std::u16string_view type_word;
        std::u16string_view default_text;
        std::u16string_view value;
        bool ask;
    };
    // A colon gives the value at once; an equals sign gives only a default, so the value stays
    // empty and must be asked for. A trailing type word is split off. A backslash joins the next
    // line without trimming: "a, " and "  b" become "a,   b" with three blanks.
    const SCase kCases[] = {
        {"colon_gives_value", u"WHO", u"CHAR", u"O'Neil", u"O'Neil", false},
        {"equals_asks_with_default", u"limit", u"NUMBER", u"10", u"", true},
        {"backslash_continues", u"long", u"", u"a,   b", u"a,   b", false},
        {"no_value_asks", u"empty", u"", u"", u"", true},
    };
    // Five $DEFINE commands but four variables: the one without a name adds nothing.
    EXPECT_EQ(dialect->Variables.GetCount(), 4);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The first row looks up WHO although the script defines who, so names are found
        // regardless of case.
        const SSubstVariable* variable = dialect->FindVariable(c.variable);
        // Stops the test here, since the checks below read through the pointer.
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(std::u16string_view(variable->TypeWord), c.type_word);
        EXPECT_EQ(std::u16string_view(variable->DefaultText), c.default_text);
        EXPECT_EQ(std::u16string_view(variable->Value), c.value);
        EXPECT_EQ(variable->Ask, c.ask);
    }
}

TEST(SubstitutionVariables, Expansion) {
    const auto dialect = CreateScriptor(DBMS_SQL_SERVER);
    // Values may refer to other variables, even to one defined later, as col does with inner. The
    // variables self and twice refer to themselves, which would never come to an end without a
    // limit.
    SplitAll(*dialect, u"$DEFINE t: orders\n$DEFINE col: $(inner)\n$DEFINE inner: id\n$DEFINE n = 5\n"
                       u"$DEFINE self: x$(self)\n$DEFINE twice: $(twice)$(twice)\n");
    struct SCase {
        const char* name;
        std::u16string_view statement;
        std::u16string_view expanded;
        bool missing;
    };
    // Expansion goes in rounds, eight at most: $(self) gains one "x" per round and ends as eight
    // of them with the reference left over. The $(n) row stays unexpanded because an equals sign
    // gave it only a default. An unclosed "$(t" is left as it stands, but the references before it
    // are still replaced.
    const SCase kCases[] = {
        {"value_replaced", u"SELECT * FROM $(t)", u"SELECT * FROM orders", false},
        {"nested_values", u"SELECT $(col) FROM $(T)", u"SELECT id FROM orders", false},
        {"asked_value_left", u"SELECT TOP $(n) * FROM $(t)", u"SELECT TOP $(n) * FROM orders", true},
        {"unknown_name_left", u"SELECT '$(nobody)'", u"SELECT '$(nobody)'", false},
        {"unclosed_reference_stops", u"SELECT $(t), $(t", u"SELECT orders, $(t", false},
        {"self_reference_bounded", u"SELECT $(self)", u"SELECT xxxxxxxx$(self)", false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        bool missing = false;
        EXPECT_EQ(Expand(*dialect, c.statement, &missing), c.expanded);
        EXPECT_EQ(missing, c.missing);
    }
    const std::u16string doubled = Expand(*dialect, u"$(twice)");
    // Eight rounds turn one reference into 2 to the power of 8, or 256, and at 8 characters each
    // that makes 2048. The bound leaves room above that, but one that a few more rounds would
    // break through.
    EXPECT_LT(doubled.size(), 4096u);
}

// A value holding many references to itself multiplies the text within one
// round: the growth cap holds inside the round, and reaching it is an error
// (the text would otherwise reach gigabytes and the program abort).
TEST(SubstitutionVariables, GrowthWithinOneRoundIsRefused) {
    // Chosen so that the size explodes in a single round. After two rounds there are 1100 * 1100 =
    // 1,210,000 references, about 4.8 million characters of "$(x)"; a third would give over 5
    // billion. A check made only between rounds would come too late.
    constexpr int kReferences = 1100;
    struct SCase {
        const char* name;
        DBMS_TYPE dbms;
        std::u16string_view reference;
    };
    // Oracle has two ways to write a reference, and the cap has to hold for both. The blank after
    // "&x" separates it from the next reference.
    const SCase kCases[] = {
        {"oracle_parenthesised", DBMS_ORACLE, u"$(x)"},
        {"oracle_ampersand", DBMS_ORACLE, u"&x "},
        {"sql_server", DBMS_SQL_SERVER, u"$(x)"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The colon makes this a fixed value. With an equals sign the variable would have to be
        // asked for and nothing would be expanded.
        std::u16string script = u"$define x: ";
        for (int count = 0; count < kReferences; ++count) {
            script += c.reference;
        }
        script += u"\nselect ";
        script += c.reference;
        script += u" from dual;";
        const auto dialect = CreateScriptor(c.dbms);
        const auto statements = SplitAll(*dialect, script);
        // Has to stop the test on failure, because the first element is read right after it.
        ASSERT_EQ(statements.size(), 1u);
        CString statement(statements[0].text);
        try {
            dialect->ExpandVariables(statement, /*date_style=*/3);
            ADD_FAILURE() << "expanded to " << statement.GetLength() << " characters without an error";
        } catch (const KException& error) {
            // Only a fragment of the message is fixed, so the wording around it may change.
            EXPECT_THAT(U8(error.message.View()), ::testing::HasSubstr("not run"));
        }
        // Looks at what the failed call left in the statement: the text may not have grown beyond
        // 17 * 1024 * 1024 characters before the error was raised.
        EXPECT_LE(statement.GetLength(), 17 * 1024 * 1024);
    }
}

TEST(SubstitutionVariables, ReferencesAreCollectedWhileSplitting) {
    const auto dialect = CreateScriptor(DBMS_SQL_SERVER);
    // None of the three names is defined in the script. Splitting with variables enabled is what
    // makes them known to the scriptor, which the lookups below rely on.
    const auto statements = SplitAll(*dialect, u"SELECT $(who), $(TODAY), $(CURRENT_SCHEMA)");
    ASSERT_EQ(statements.size(), 1u);
    const SSubstVariable* who = dialect->FindVariable(u"who");
    ASSERT_NE(who, nullptr);
    // Marks the variable as used by a statement, in contrast to one that was only defined.
    EXPECT_TRUE(who->Referenced);

    // Set after splitting and before expansion, so the value must be looked up when the text is
    // expanded. The apostrophe shows whether it is quoted correctly: the result has to contain
    // 'O''Hare'.
    dialect->CurrentDatabase.Assign(u"O'Hare");
    bool missing = false;
    const std::u16string expanded = Expand(*dialect, statements[0].text, &missing);
    // True because who was collected during the split and has no value. In the Expansion test
    // $(nobody) gives false, as that text was never split and the name is unknown.
    EXPECT_TRUE(missing);
    // Read through the pointer fetched before the expansion, which therefore must not move or
    // replace the variable.
    EXPECT_TRUE(who->Ask);
    // Today at midnight, style 3: 'yyyy-MM-dd'.
    EXPECT_THAT(U8(expanded), ::testing::MatchesRegex("SELECT \\$\\(who\\), '[0-9]{4}-[0-9]{2}-[0-9]{2}', 'O''Hare'"));
    EXPECT_TRUE(dialect->FindVariable(u"TODAY")->BuiltIn);

    // Without variables nothing is collected.
    const auto quiet = CreateScriptor(DBMS_SQL_SERVER);
    // A reference like the ones above, but split with variables turned off.
    KRemainingScript remaining{CString(u"SELECT $(x)")};
    CString statement;
    quiet->GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false);
    EXPECT_TRUE(quiet->Variables.IsEmpty());
}

TEST(SubstitutionVariables, OracleAmpersandAndUuid) {
    const auto dialect = CreateScriptor(DBMS_ORACLE);
    // Defines tab once and lets the splitter see both notations as well as the built-in
    // $(NEW_UUID) before anything is expanded.
    SplitAll(*dialect, u"$DEFINE tab: emp\nSELECT * FROM &tab WHERE id = $(NEW_UUID);");
    // The ampersand form and the parenthesised form must reach the same variable.
    EXPECT_EQ(Expand(*dialect, u"SELECT * FROM &tab, $(tab)"), u"SELECT * FROM emp, emp");
    // The value differs from run to run, so only its form is checked: upper-case hex digits in
    // quotes, with the 4 of a random UUID at the start of the third group and 8, 9, A or B at the
    // start of the fourth.
    EXPECT_THAT(U8(Expand(*dialect, u"$(NEW_UUID)")),
                ::testing::MatchesRegex("'[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}'"));
}

TEST(ScriptCommands, OracleCommandTableIsSorted) {
    // Starts at row 1 because each row is compared with the one before it.
    for (int row = 1; row < ORACLE_SCRIPT_COMMAND_COUNT; ++row) {
        SCOPED_TRACE(U8(ORACLE_SCRIPT_COMMAND_TABLE[row].Text));
        // Strictly less, ignoring case, so the check also rules out two entries that differ only
        // in case. A new command has to be inserted at its place in this order and not appended.
        EXPECT_LT(CompareNoCase(ORACLE_SCRIPT_COMMAND_TABLE[row - 1].Text, ORACLE_SCRIPT_COMMAND_TABLE[row].Text), 0);
    }
    // Pins the number of rows, so that an entry lost or added by accident is noticed; a deliberate
    // change to the table has to change this number too.
    EXPECT_EQ(ORACLE_SCRIPT_COMMAND_COUNT, 62);
}

} // namespace
