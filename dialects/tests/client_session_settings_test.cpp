// Which statements may change the session settings the program follows (its
// client encoding, DateStyle, the string rules and the schema): the session
// is read back from the server after they run; everything else goes out
// without a question.

#include "dialects/client_session_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// The positive cases name a setting, end a transaction, which can undo a SET LOCAL, or may run
// code of the user's through DO, CALL or a function such as my_fn('x'). A wrong yes costs one
// needless question to the server; a wrong no would leave the program working with old settings.
TEST(ClientSessionSettings, StatementsThatMayChangeTheSession) {
    constexpr auto kPg = EClientSettingsFamily::PostgreSql;
    constexpr auto kMy = EClientSettingsFamily::MySql;
    const struct {
        const char* name;
        EClientSettingsFamily family;
        std::u16string_view statement;
        // True asks for the session to be read back after the statement.
        bool may_change;
    } kCases[] = {
        {"pg_dump_encoding", kPg, u"SET client_encoding = 'LATIN1'", true},
        {"session_and_names", kPg, u"set session NAMES 'LATIN1'", true},
        {"comment_first", kPg, u"-- load\n/* one */ SET LOCAL client_encoding TO 'SJIS'", true},
        {"date_style", kPg, u"SET DateStyle = 'SQL, DMY'", true},
        {"reset_all", kPg, u"RESET ALL", true},
        {"discard_all", kPg, u"DISCARD ALL", true},
        {"search_path", kPg, u"SET search_path = names_and_dates", true},
        {"set_config", kPg, u"SELECT set_config('standard_conforming_strings', 'off', false)", true},
        {"set_config_qualified", kPg, u"select pg_catalog.set_config('DateStyle', 'SQL', false)", true},
        {"do_block", kPg, u"DO $$BEGIN PERFORM 1; END$$", true},
        {"call", kPg, u"CALL load_all()", true},
        {"commit_ends_set_local", kPg, u"COMMIT", true},
        {"rollback", kPg, u"ROLLBACK", true},
        {"users_function", kPg, u"INSERT INTO t VALUES (1, my_fn('x'))", true},
        {"function_in_a_join", kPg, u"SELECT * FROM a JOIN b ON f(a.x) = b.y", true},
        {"create_schema", kPg, u"CREATE SCHEMA \"$user\"", true},
        {"create_table_as", kPg, u"CREATE TABLE t AS SELECT f()", true},
        {"a_query", kPg, u"SELECT 'SET client_encoding = 1'", false},
        {"set_in_a_nested_comment", kPg, u"/* a /* b */ SET client_encoding = 'SJIS' */ SELECT 1", false},
        {"insert_of_literals", kPg, u"INSERT INTO s.t (a, b) VALUES (1, 'it''s (x)'), (2, E'\\'')", false},
        {"subquery_and_in", kPg, u"SELECT a FROM t WHERE a IN (1, 2) AND EXISTS (SELECT 1)", false},
        {"cast_with_typmod", kPg, u"SELECT CAST(x AS numeric(10, 2)), y::varchar(20) FROM t", false},
        {"call_after_a_comment", kPg, u"SELECT f/* x */(1)", true},
        {"call_of_a_quoted_name", kPg, u"SELECT \"Purge\" (1)", true},
        // The lexer takes the control character into the word: a call.
        {"word_glued_by_a_control_character", kPg, u"SELECT D$\x15DO(1)", true},
        {"operator_glued_to_a_name", kPg, u"SELECT a FROM t WHERE p~~(1)", true},
        {"cast_to_a_type_with_a_length", kPg, u"SELECT x::varchar(20) FROM t", false},
        {"parenthesis_in_a_string", kPg, u"INSERT INTO t VALUES ('a (b)', 'f(x)')", false},
        {"explain_with_options", kPg, u"EXPLAIN (COSTS OFF) SELECT a FROM t", false},
        {"copy_of_a_query", kPg, u"COPY (SELECT a FROM t) TO STDOUT", false},
        {"create_table", kPg, u"CREATE TABLE t (a int CHECK (a > 0), b numeric(4, 1) DEFAULT f())", false},
        {"create_function", kPg,
         u"CREATE FUNCTION f() RETURNS void AS $$SELECT set_config('a', 'b', false)$$ "
         u"LANGUAGE sql",
         false},
        {"executable_comment", kMy, u"/*!40101 SET NAMES latin1 */", true},
        {"saved_variable", kMy, u"/*!40101 SET character_set_client = @saved_cs_client */", true},
        {"restored_sql_mode", kMy, u"/*!40101 SET SQL_MODE=@OLD_SQL_MODE */", true},
        {"sql_mode_session", kMy, u"SET SESSION sql_mode = @old", true},
        {"sql_mode_query", kMy, u"SELECT @@sql_mode", false},
        {"mysql_query", kMy, u"SELECT 'SET NAMES latin1'", false},
        {"mysql_insert", kMy, u"INSERT INTO t VALUES (1, 'SET')", false},
    };
    for (const auto& c : kCases) {
        // Names the failing case, since the loop would otherwise report the same line for each.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatementMayChangeSession(c.family, c.statement), c.may_change);
    }
}

// A name is listed once, in the order of first use and without its schema. Unquoted names are
// folded to lower case, so nextval and NEXTVAL are one entry, while "Purge" keeps its capital.
TEST(ClientSessionSettings, FunctionsAPgStatementCalls) {
    const struct {
        const char* name;
        std::u16string_view statement;
        // Keywords and types with parentheses, as COALESCE(a, 1) and varchar(3), add nothing, nor
        // does the column list of public.t (a); lower('X') in the same INSERT does.
        std::vector<std::u16string> names;
    } kCases[] = {
        {"sequence", u"SELECT nextval('s'), NEXTVAL('s')", {u"nextval"}},
        {"qualified_and_quoted",
         u"SELECT pg_catalog.pg_terminate_backend(1), \"Purge\"(2)",
         {u"pg_terminate_backend", u"Purge"}},
        {"in_a_from_list",
         u"SELECT * FROM generate_series(1, 3) g JOIN lateral f(g) ON true",
         {u"generate_series", u"f"}},
        {"in_strings_and_comments", u"SELECT 'f(1)' /* g(2) */ -- h(3)\n", {}},
        {"insert_column_list", u"INSERT INTO public.t (a) VALUES (lower('X'))", {u"lower"}},
        {"keywords_and_types", u"SELECT COALESCE(a, 1), CAST(b AS varchar(3)) FROM t WHERE c IN (1)", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> names;
        for (const CString& name : PgCalledFunctionNames(c.statement)) {
            names.emplace_back(name.View());
        }
        // The vectors are compared whole, so a wrong order or a name listed twice fails too.
        EXPECT_EQ(names, c.names);
    }
}

} // namespace
