/*
 * Checks two readers that tell from the text of a single SQL statement whether it changes how the
 * session reads backslashes in strings, one for MySQL and one for PostgreSQL. Each test walks a
 * table of statements and compares the reader's optional bool with the expected one: on, off, or
 * empty when the statement gives the session no new value. The MySQL reader also takes the rule in
 * force before the statement, because that rule decides where the statement's own strings end.
 */
#include "dialects/session_string_rules.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/utf_text.h"

namespace {

constexpr std::optional<bool> kOn = true;
constexpr std::optional<bool> kOff = false;
// An empty result differs from kOff: kOff reports a new value for the session, kUnchanged reports
// that the value it had still stands.
constexpr std::optional<bool> kUnchanged = std::nullopt;

// The name of the mode in a statement is not enough to mean on. REPLACE(@@sql_mode,
// 'NO_BACKSLASH_ESCAPES', '') takes it out and gives kOff, while a CONCAT onto @@sql_mode that
// adds only ANSI keeps whatever was there and gives kUnchanged.
TEST(SessionStringRules, MySqlSqlMode) {
    const struct {
        const char* name;
        std::u16string_view statement;
        std::optional<bool> no_backslash_escapes;
    } cases[] = {
        {"plain", u"SET sql_mode = 'NO_BACKSLASH_ESCAPES'", kOn},
        {"among_others_mixed_case", u"set SQL_MODE=\"ansi_quotes, no_backslash_escapes\"", kOn},
        {"session_word", u"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'", kOn},
        {"local_word", u"SET LOCAL sql_mode = 'NO_BACKSLASH_ESCAPES'", kOn},
        {"system_variable", u"SET @@sql_mode := 'NO_BACKSLASH_ESCAPES'", kOn},
        {"session_variable", u"SET @@SESSION.sql_mode = 'NO_BACKSLASH_ESCAPES'", kOn},
        {"quoted_name", u"SET `sql_mode` = 'NO_BACKSLASH_ESCAPES'", kOn},
        {"added_to_the_mode", u"SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", kOn},
        {"among_other_assignments", u"SET NAMES utf8mb4, sql_mode = 'NO_BACKSLASH_ESCAPES', @a = 1", kOn},
        {"executable_comment", u"/*!40101 SET @OLD=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */", kOn},
        {"other_modes", u"SET sql_mode = 'STRICT_TRANS_TABLES,ANSI_QUOTES'", kOff},
        {"empty", u"SET sql_mode = ''", kOff},
        {"default", u"SET sql_mode = DEFAULT", kOff},
        {"taken_out", u"SET sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')", kOff},
        {"longer_word", u"SET sql_mode = 'NO_BACKSLASH_ESCAPES_X'", kOff},
        {"from_a_variable", u"SET sql_mode = @OLD_SQL_MODE", kUnchanged},
        {"other_modes_added", u"SET sql_mode = CONCAT(@@sql_mode, ',ANSI')", kUnchanged},
        {"global", u"SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES'", kUnchanged},
        {"global_variable", u"SET @@global.sql_mode = 'NO_BACKSLASH_ESCAPES'", kUnchanged},
        {"global_scope_holds_on", u"SET GLOBAL a = 1, sql_mode = 'NO_BACKSLASH_ESCAPES'", kUnchanged},
        {"one_statement_only", u"SET STATEMENT sql_mode = 'NO_BACKSLASH_ESCAPES' FOR SELECT 1", kUnchanged},
        {"user_variable", u"SET @sql_mode = 'NO_BACKSLASH_ESCAPES'", kUnchanged},
        {"other_variable", u"SET sql_mode_x = 'NO_BACKSLASH_ESCAPES'", kUnchanged},
        {"not_a_set", u"SELECT 'SET sql_mode = ''NO_BACKSLASH_ESCAPES'''", kUnchanged},
        {"quote_in_a_value", u"SET @a = 'x\\', sql_mode = ''', sql_mode = 'NO_BACKSLASH_ESCAPES'", kOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last row depends on this argument: with escapes on, the \' does not close the
        // string, so 'x\', sql_mode = ''' is a single value of @a and only the assignment behind
        // it counts.
        EXPECT_EQ(ReadMySqlNoBackslashEscapes(c.statement, /*backslash_escapes=*/true), c.no_backslash_escapes);
    }
    // Under NO_BACKSLASH_ESCAPES the backslash closes nothing: "'x\'" is a
    // whole string, so the assignment after it counts.
    EXPECT_EQ(ReadMySqlNoBackslashEscapes(u"SET @a = 'x\\', sql_mode = ''", /*backslash_escapes=*/false), kOff);
    // Here the \' is escaped and the final '' is a doubled quote, so the string is never closed
    // and the text holds no assignment to sql_mode.
    EXPECT_EQ(ReadMySqlNoBackslashEscapes(u"SET @a = 'x\\', sql_mode = ''", /*backslash_escapes=*/true), kUnchanged);
}

// Beginnings of the boolean words count when they fit one value only: n can only be no and gives
// kOff, but o could be on or off and gives kUnchanged. DEFAULT, RESET and RESET ALL are expected
// to bring the setting back to on, and SET LOCAL is expected to leave the session's value alone.
TEST(SessionStringRules, PgStandardConformingStrings) {
    const struct {
        const char* name;
        std::u16string_view statement;
        std::optional<bool> conforming;
    } cases[] = {
        {"equals_off", u"SET standard_conforming_strings = off", kOff},
        {"to_on", u"set STANDARD_CONFORMING_STRINGS to ON", kOn},
        {"session", u"SET SESSION standard_conforming_strings = false", kOff},
        {"quoted_value", u"SET standard_conforming_strings = 'off'", kOff},
        {"quoted_name", u"SET \"standard_conforming_strings\" TO 0", kOff},
        {"word_beginnings", u"SET standard_conforming_strings = n", kOff},
        {"yes", u"SET standard_conforming_strings = yes", kOn},
        {"default", u"SET standard_conforming_strings TO DEFAULT", kOn},
        {"reset", u"RESET standard_conforming_strings", kOn},
        {"reset_all", u"RESET ALL", kOn},
        {"comment_before", u"/* off */ SET standard_conforming_strings = off", kOff},
        {"local", u"SET LOCAL standard_conforming_strings = off", kUnchanged},
        {"ambiguous_o", u"SET standard_conforming_strings = o", kUnchanged},
        {"no_boolean", u"SET standard_conforming_strings = maybe", kUnchanged},
        {"more_after", u"SET standard_conforming_strings = off, on", kUnchanged},
        {"other_setting", u"SET standard_conforming_strings_x = off", kUnchanged},
        {"reset_other", u"RESET search_path", kUnchanged},
        {"not_a_set", u"SELECT 'SET standard_conforming_strings = off'", kUnchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadPgStandardConformingStrings(c.statement), c.conforming);
    }
}

} // namespace
