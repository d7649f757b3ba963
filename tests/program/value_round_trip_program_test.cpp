// Values that keep their identity on the way out of the program and back in:
// the rows of a table of awkward values (NULL beside an empty text and the
// text 'NULL', blanks, tab and line breaks, quotes, a backslash, text beyond
// ASCII, a long text, the 64-bit limits, a DECIMAL(38,10), doubles at their
// edges, timestamps with microseconds, bytes with zeros) become an INSERT
// script through the grid's Generate INSERT, which the user runs into a copy
// table; the server then compares every value of the copy with the original.

#include "tests/support/program_fixture.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

// What differs between the servers in building and comparing the table.
struct SRoundTripServer {
    const char* create;     // the table with "@" for its name
    const char* same;       // "a.x SAME b.x" with SAME replaced by this
    const char* tab_lf[2];  // expressions of the two control characters
    const char* long_text;  // an expression of a 100,002-unit text
    const char* bytes;      // a literal of the bytes 00 FF 00 41
    const char* no_bytes;   // a literal of no bytes
    bool backslash_escapes; // the server reads C-style escapes in '...'
};

const SRoundTripServer kSqliteRoundTrip = {
    "CREATE TABLE @ (id INTEGER PRIMARY KEY, t TEXT, i INTEGER, d DECIMAL(38,10), f DOUBLE, ts TIMESTAMP, b BLOB)",
    "IS",
    {"char(9)", "char(10)"},
    "replace(printf('%.*c', 33334, 'x'), 'x', 'ab\xE2\x82\xAC')",
    "X'00FF0041'",
    "X''",
    false};
const SRoundTripServer kPgRoundTrip = {
    "CREATE TABLE @ (id int PRIMARY KEY, t text, i bigint, d numeric(38,10), f float8, ts timestamp(6), b bytea)",
    "IS NOT DISTINCT FROM",
    {"chr(9)", "chr(10)"},
    "repeat('ab\xE2\x82\xAC', 33334)",
    "'\\x00ff0041'::bytea",
    "''::bytea",
    false};
const SRoundTripServer kMariaDbRoundTrip = {
    "CREATE TABLE @ (id int PRIMARY KEY, t longtext, i bigint, d decimal(38,10), f double, ts datetime(6), "
    "b longblob) CHARACTER SET utf8mb4",
    "<=>",
    {"CHAR(9 USING utf8mb4)", "CHAR(10 USING utf8mb4)"},
    "REPEAT('ab\xE2\x82\xAC', 33334)",
    "X'00FF0041'",
    "X''",
    true};

// The texts of column t, row by row from id 2 (id 1 is NULL everywhere);
// {TAB} and {LF} stand for the control characters. (A CR would not survive
// the script editor, which keeps lines, not their ends.)
const char* const kRoundTripTexts[] = {
    "",
    "NULL",
    "  blanks around  ",
    "a{TAB}b",
    "two{LF}line breaks{LF}",
    "say \"hi\" and it's",
    "C:\\temp\\ \\n \\' \\\\",
    "Zo\xC3\xAB Krak\xC3\xB3w \xF0\x9F\x98\x80",
};
constexpr int kRoundTripTextRows = static_cast<int>(std::size(kRoundTripTexts));

std::string RoundTripReplace(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The text as a literal the server reads back as that text.
std::string RoundTripSourceLiteral(const std::string& text, bool backslash_escapes) {
    std::string literal = RoundTripReplace(text, "'", "''");
    if (backslash_escapes) {
        literal = RoundTripReplace(literal, "\\", "\\\\");
    }
    return "'" + literal + "'";
}

// The columns compared; id tells a row the copy lacks.
const char* const kComparedColumns[] = {"id", "t", "i", "d", "f", "ts", "b"};
constexpr int kComparedColumnCount = static_cast<int>(std::size(kComparedColumns));

class ValueRoundTrip : public CProgramTest {
protected:
    // Makes rt_src with the values and rt_back empty.
    void MakeTables(const SRoundTripServer& server) {
        std::string script = "DROP TABLE IF EXISTS rt_src;\nDROP TABLE IF EXISTS rt_back;\n" +
                             RoundTripReplace(server.create, "@", "rt_src") + ";\n" +
                             RoundTripReplace(server.create, "@", "rt_back") + ";\n";
        script += "INSERT INTO rt_src (id) VALUES (1);\n";
        for (int index = 0; index < kRoundTripTextRows; ++index) {
            script += "INSERT INTO rt_src (id, t) VALUES (" + std::to_string(index + 2) + ", " +
                      RoundTripSourceLiteral(kRoundTripTexts[index], server.backslash_escapes) + ");\n";
        }
        const int long_id = kRoundTripTextRows + 2;
        script += "INSERT INTO rt_src (id, t) VALUES (" + std::to_string(long_id) + ", " + server.long_text + ");\n";
        script += "UPDATE rt_src SET t = replace(replace(t, '{TAB}', " + std::string(server.tab_lf[0]) + "), '{LF}', " +
                  server.tab_lf[1] + ");\n";
        script += "UPDATE rt_src SET i = 9223372036854775807, d = 1234567890123456789012345678.1234567891, "
                  "f = 0.1 + 0.2, ts = '2024-02-29 13:45:10.123456', b = " +
                  std::string(server.bytes) + " WHERE id = 2;\n";
        script += "UPDATE rt_src SET i = -9223372036854775807 - 1, d = -0.0000000001, f = 1e308, "
                  "ts = '1999-12-31 23:59:59.000001', b = " +
                  std::string(server.no_bytes) + " WHERE id = 3;\n";
        script += "UPDATE rt_src SET i = 0, d = 0, f = 2.2250738585072014e-308, ts = '2000-01-01 00:00:00' "
                  "WHERE id = 4;\n";
        script += "UPDATE rt_src SET f = -1.7976931348623157e308 WHERE id = 5;\n";
        script += "UPDATE rt_src SET f = 5e-324 WHERE id = 6;\n";
        ASSERT_TRUE(RunScript(script));
        for (const CString& box : m_boxes) {
            ADD_FAILURE() << U8(box);
        }
        // Every value arrived: a statement the server refused would leave a
        // NULL, which copies as itself.
        ASSERT_TRUE(RunScript(std::string("SELECT count(t), count(i), count(d), count(f), count(ts), count(b) "
                                          "FROM rt_src")));
        std::string counts;
        for (int column = 0; column < 6; ++column) {
            counts += Cell(0, column) + " ";
        }
        ASSERT_EQ(counts, std::to_string(kRoundTripTextRows + 1) + " 3 3 5 3 2 ");
    }

    std::string Cell(int row, int column) {
        SCellFormat format;
        return U8(Query().GetResults().GetGrid().GetDataSource()->GetCellText(row, column, format));
    }

    // The values of rt_back that differ from those of rt_src, "id:column"
    // each.
    std::string Differences(const SRoundTripServer& server) {
        std::string sql = "SELECT a.id";
        for (const char* column : kComparedColumns) {
            sql += std::string(", CASE WHEN a.") + column + " " + server.same + " b." + column + " THEN 1 ELSE 0 END";
        }
        sql += " FROM rt_src a LEFT JOIN rt_back b ON b.id = a.id ORDER BY a.id";
        EXPECT_TRUE(RunScript(sql));
        std::string differences;
        for (int row = 0; row < ShownRows(); ++row) {
            for (int column = 1; column <= kComparedColumnCount; ++column) {
                if (Cell(row, column) != "1") {
                    differences += Cell(row, 0) + ":" + kComparedColumns[column - 1] + " ";
                }
            }
        }
        return differences;
    }

    void CheckInsertScriptRoundTrip(const SRoundTripServer& server) {
        ASSERT_NO_FATAL_FAILURE(MakeTables(server));
        ASSERT_TRUE(RunScript(std::string("SELECT * FROM rt_src ORDER BY id")));
        ASSERT_EQ(ShownRows(), kRoundTripTextRows + 2);
        CGridWnd& grid = Query().GetResults().GetGrid();

        grid.setFocus(Qt::MouseFocusReason);
        grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
        grid.SetSelection(0, 0, 6, kRoundTripTextRows + 1);
        SetScriptText(CString());
        Pump();
        ASSERT_TRUE(RunCommand(ID_GENERATE_INSERT));
        const std::string inserts = RoundTripReplace(ScriptText(), "rt_src", "rt_back");
        ASSERT_TRUE(RunScript(inserts));
        for (const CString& box : m_boxes) {
            ADD_FAILURE() << U8(box);
        }
        EXPECT_EQ(Differences(server), "");
    }
};

TEST_F(ValueRoundTrip, SqliteInsertScript) {
    CheckInsertScriptRoundTrip(kSqliteRoundTrip);
}

using ValueRoundTripPg = ValueRoundTrip;
TEST_F(ValueRoundTripPg, InsertScript) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    CheckInsertScriptRoundTrip(kPgRoundTrip);
}

using ValueRoundTripMariaDb = ValueRoundTrip;
TEST_F(ValueRoundTripMariaDb, InsertScript) {
    SServerEnv maria;
    TW_MARIADB_SERVER_OR_SKIP(maria);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, maria), nullptr);
    CheckInsertScriptRoundTrip(kMariaDbRoundTrip);
}

} // namespace
