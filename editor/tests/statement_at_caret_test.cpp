/*
 * Checks which SQL statement FindStatementAt returns for a caret position, over scripts in two
 * dialects. Each table row builds its own dialect object and loads its script into the fixture's
 * m_buffer; the search reads that buffer, and the returned range is compared with the row. Lines
 * and characters count from zero.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "editor/statement_at_caret.h"
#include "editor/tests/plain_buffer.h"
#include "editor/text_buffer.h"
#include "platform/core/text_convert.h"

namespace {

using StatementAtCaret = CPlainBufferTest;

// The expected text leaves out the terminator. When text is empty, first_line is expected to be -1
// and first_char is not compared.
struct SCase {
    const char* name;
    DBMS_TYPE dbms;
    std::u16string_view script;
    int line;
    int character;
    std::u16string_view text; // empty: nothing found
    int first_line;
    int first_char;
};

TEST_F(StatementAtCaret, ExactSplitterRangeAndFirstLine) {
    const SCase kCases[] = {
        // The neighbour on the same line, here a DELETE, never comes along.
        {"first_of_two_on_one_line", DBMS_POSTGRESQL, u"SELECT 1; DELETE FROM t;", 0, 3, u"SELECT 1", 0, 0},
        {"caret_just_after_terminator", DBMS_POSTGRESQL, u"SELECT 1; DELETE FROM t;", 0, 9, u"SELECT 1", 0, 0},
        {"second_of_two_on_one_line", DBMS_POSTGRESQL, u"SELECT 1; DELETE FROM t;", 0, 12, u"DELETE FROM t", 0, 10},
        {"caret_mid_statement", DBMS_POSTGRESQL, u"SELECT a\n  FROM t\n WHERE x = 1;\nSELECT 2;", 1, 4,
         u"SELECT a\n  FROM t\n WHERE x = 1", 0, 0},
        {"starts_mid_line", DBMS_POSTGRESQL, u"a;\n\n\nx; SELECT b\nFROM t;", 4, 1, u"SELECT b\nFROM t", 3, 3},
        {"gap_belongs_to_next", DBMS_POSTGRESQL, u"SELECT 1;\n\n\nSELECT 2;", 1, 0, u"SELECT 2", 3, 0},
        {"semicolon_in_string", DBMS_POSTGRESQL, u"SELECT ';' AS a; SELECT 2;", 0, 2, u"SELECT ';' AS a", 0, 0},
        {"same_text_twice", DBMS_POSTGRESQL, u"SELECT 1; SELECT 1;", 0, 12, u"SELECT 1", 0, 10},
        {"after_last_statement", DBMS_POSTGRESQL, u"SELECT 1;\n\n", 2, 0, u"", -1, 0},
        {"blank_script", DBMS_POSTGRESQL, u"   ", 0, 1, u"", -1, 0},
        {"batch_with_go", DBMS_SQL_SERVER, u"SELECT 1\nGO\nSELECT 2\nGO", 2, 3, u"SELECT 2", 2, 0},
    };
    // Caret 9 in "SELECT 1; DELETE FROM t;" stands right after the semicolon at index 8 and still
    // gives the first statement; caret 12 gives the second, which starts at 10.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(c.dbms);
        ASSERT_TRUE(dialect);
        Load(c.script);
        const SStatementRange range = FindStatementAt(*dialect, m_buffer, c.line, c.character);
        EXPECT_EQ(range.found, !c.text.empty());
        // Both sides are converted to UTF-8 so that a failure prints readable text.
        EXPECT_EQ(Utf16ToUtf8(range.text.View()), Utf16ToUtf8(c.text));
        EXPECT_EQ(range.first_line, c.first_line);
        if (range.found) {
            EXPECT_EQ(range.first_char, c.first_char);
        }
    }
}

} // namespace
