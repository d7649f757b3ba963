// Cell values through the result grid's in-place editor and its clipboard in
// the running program, on SQLite, PostgreSQL and MariaDB: F2 and Enter on a
// cell holding CR LF, a lone CR, a no-break space, a line or paragraph
// separator, a tab or apostrophes send no UPDATE, and one cell copied and
// pasted on one other cell stores exactly the copied value there and
// changes no other cell. What the server stored is read back.

#include "tests/support/program_fixture.h"

#include <string>

#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/query_result_editing.h"

namespace {

// The table `cell_vals` of one server: id, v (the values below, row by row),
// w and x (both 'x' to start with); every row an UPDATE changes adds a row to
// `cell_vals_log`.
//   1 'a' CR LF 'b'   2 'a' CR 'b'   3 'a' U+00A0 'b'   4 'a' U+2028 'b'
//   5 'a' U+2029 'b'  6 'line' LF 'break'   7 'a' TAB 'b'   8 '''q'''   9 ''
constexpr int kValueRows = 9;
constexpr int kColumnV = 1;
constexpr int kColumnW = 2;

struct SCellValuesSql {
    const char16_t* create;
    const char16_t* differing; // rows whose w is not exactly v, or whose x is not 'x'
    const char16_t* updated;   // rows UPDATE statements changed
};

class CellValues : public CProgramTest {
protected:
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    std::string FirstCell(const char16_t* select) {
        if (!RunScript(select) || ShownRows() < 1) {
            return "(no result)";
        }
        SCellFormat format;
        return U8(Grid().GetDataSource()->GetCellText(0, 0, format));
    }
    std::string Boxes() {
        std::string out;
        for (const CString& box : m_boxes) {
            out += U8(box) + "|";
        }
        return out;
    }

    void CheckEditorAndPaste(const SCellValuesSql& sql) {
        ASSERT_TRUE(RunScript(sql.create));
        ASSERT_TRUE(RunScript(u"SELECT id, v, w, x FROM cell_vals ORDER BY id"));
        ASSERT_EQ(ShownRows(), kValueRows);
        Frame().GetCommandRegistry().UpdateActions();
        ASSERT_TRUE(RunCommand(ID_MODIFY_RESULT_DATA));
        ASSERT_TRUE(Query().GetResultEditing().GetTableEditor().IsActiveOn(Grid()));

        for (int row = 0; row < kValueRows; ++row) {
            FocusCell(row, kColumnV);
            PressKey(Qt::Key_F2);
            PressKey(Qt::Key_Return);
        }
        EXPECT_EQ(Boxes(), "");
        EXPECT_EQ(FirstCell(sql.updated), "0") << "an editor left as it opened sends nothing";

        ASSERT_TRUE(RunScript(u"SELECT id, v, w, x FROM cell_vals ORDER BY id"));
        ASSERT_TRUE(RunCommand(ID_MODIFY_RESULT_DATA));
        for (int row = 0; row < kValueRows; ++row) {
            FocusCell(row, kColumnV);
            PressKey(Qt::Key_C, Qt::ControlModifier);
            FocusCell(row, kColumnW);
            PressKey(Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(Boxes(), "");
        EXPECT_EQ(FirstCell(sql.differing), "0") << "each w holds its row's v, each x is untouched";
        EXPECT_EQ(FirstCell(sql.updated), std::to_string(kValueRows)) << "one row written per paste";
        ASSERT_TRUE(RunScript(u"DROP TABLE cell_vals;\nDROP TABLE cell_vals_log"));
    }
};

class CellValuesPg : public CellValues {};
class CellValuesMariaDb : public CellValues {};

TEST_F(CellValues, EditorAndPasteKeepEveryCharacterOnSqlite) {
    CheckEditorAndPaste({
        u"DROP TABLE IF EXISTS cell_vals;\n"
        u"DROP TABLE IF EXISTS cell_vals_log;\n"
        u"CREATE TABLE cell_vals (id INTEGER PRIMARY KEY, v TEXT, w TEXT, x TEXT);\n"
        u"CREATE TABLE cell_vals_log (n INTEGER);\n"
        u"CREATE TRIGGER cell_vals_sent AFTER UPDATE ON cell_vals BEGIN\n"
        u"  INSERT INTO cell_vals_log VALUES (1); END;\n"
        u"INSERT INTO cell_vals (id, v) VALUES (1, 'a' || char(13, 10) || 'b'), (2, 'a' || char(13) || 'b'),\n"
        u"  (3, 'a' || char(160) || 'b'), (4, 'a' || char(8232) || 'b'), (5, 'a' || char(8233) || 'b'),\n"
        u"  (6, 'line' || char(10) || 'break'), (7, 'a' || char(9) || 'b'), (8, '''q'''), (9, '');\n"
        u"UPDATE cell_vals SET w = 'x', x = 'x';\n"
        u"DELETE FROM cell_vals_log;\n",
        u"SELECT count(*) FROM cell_vals WHERE w IS NOT v OR x IS NOT 'x'",
        u"SELECT count(*) FROM cell_vals_log",
    });
}

TEST_F(CellValuesPg, EditorAndPasteKeepEveryCharacter) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    CheckEditorAndPaste({
        u"DROP TABLE IF EXISTS cell_vals;\n"
        u"DROP TABLE IF EXISTS cell_vals_log;\n"
        u"CREATE TABLE cell_vals (id int PRIMARY KEY, v text, w text DEFAULT 'x', x text DEFAULT 'x');\n"
        u"CREATE TABLE cell_vals_log (n int);\n"
        u"CREATE OR REPLACE FUNCTION cell_vals_count() RETURNS trigger LANGUAGE plpgsql AS\n"
        u"  'BEGIN INSERT INTO cell_vals_log VALUES (1); RETURN NULL; END';\n"
        u"CREATE TRIGGER cell_vals_sent AFTER UPDATE ON cell_vals FOR EACH ROW\n"
        u"  EXECUTE FUNCTION cell_vals_count();\n"
        u"INSERT INTO cell_vals (id, v) VALUES (1, 'a' || chr(13) || chr(10) || 'b'), (2, 'a' || chr(13) || 'b'),\n"
        u"  (3, 'a' || chr(160) || 'b'), (4, 'a' || chr(8232) || 'b'), (5, 'a' || chr(8233) || 'b'),\n"
        u"  (6, 'line' || chr(10) || 'break'), (7, 'a' || chr(9) || 'b'), (8, '''q'''), (9, '');\n",
        u"SELECT count(*) FROM cell_vals WHERE w IS DISTINCT FROM v OR x <> 'x'",
        u"SELECT count(*) FROM cell_vals_log",
    });
}

TEST_F(CellValuesMariaDb, EditorAndPasteKeepEveryCharacter) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    CheckEditorAndPaste({
        u"DROP TABLE IF EXISTS cell_vals;\n"
        u"DROP TABLE IF EXISTS cell_vals_log;\n"
        u"CREATE TABLE cell_vals (id INT PRIMARY KEY, v VARCHAR(20), w VARCHAR(20) DEFAULT 'x',\n"
        u"  x VARCHAR(20) DEFAULT 'x') CHARACTER SET utf8mb4;\n"
        u"CREATE TABLE cell_vals_log (n INT);\n"
        u"CREATE TRIGGER cell_vals_sent AFTER UPDATE ON cell_vals FOR EACH ROW INSERT INTO cell_vals_log VALUES (1);\n"
        u"INSERT INTO cell_vals (id, v) VALUES (1, CONCAT('a', CHAR(13), CHAR(10), 'b')),\n"
        u"  (2, CONCAT('a', CHAR(13), 'b')), (3, CONCAT('a', CHAR(0xC2A0 USING utf8mb4), 'b')),\n"
        u"  (4, CONCAT('a', CHAR(0xE280A8 USING utf8mb4), 'b')), (5, CONCAT('a', CHAR(0xE280A9 USING utf8mb4), 'b')),\n"
        u"  (6, CONCAT('line', CHAR(10), 'break')), (7, CONCAT('a', CHAR(9), 'b')), (8, '''q'''), (9, '');\n",
        // Compared as bytes: the collation would take a trailing CR or a no-break space for a blank.
        u"SELECT count(*) FROM cell_vals WHERE NOT (BINARY w <=> BINARY v) OR x <> 'x'",
        u"SELECT count(*) FROM cell_vals_log",
    });
}

} // namespace
