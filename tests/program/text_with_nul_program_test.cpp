// A text holding a NUL character in the running program, on SQLite and
// MariaDB (PostgreSQL refuses one in a text): the grid shows it whole with
// the NUL as a mark, Ctrl+C copies every character, To File as INSERT writes
// literals that the server's own client loads back as the same bytes, the
// delimited export writes the NUL as it is, and the in-place editor sends
// nothing when left as it opened and keeps the rest of the value when
// changed. What the server stored is read back with its own client.

#include "tests/support/program_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/gui/file_dialog.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/query_result_editing.h"

namespace {

// The table `nul_texts` (id, v, w) of one server: v as below, w 'x'; every
// row an UPDATE changes adds a row to `nul_texts_log`.
//   1 'a' NUL 'b'   2 NUL NUL 'x' NUL   3 'plain'
constexpr int kNulTextRows = 3;
constexpr int kNulColumnV = 1;
constexpr int kNulColumnW = 2;
// The stored bytes of v, row by row, as the servers' HEX() writes them.
constexpr const char* kNulStoredHex = "1|610062\n2|00007800\n3|706C61696E\n";

// The server's side of the test: its statements and its own client.
struct SNulServer {
    std::string create;   // makes both tables and fills them
    std::string client;   // runs SQL from its standard input, rows as id|value
    std::string hex_of_v; // id|HEX(v) per row, in id order
    std::string hex_of_w; // id|HEX(w) per row, in id order
    std::string updates;  // the count of rows UPDATE statements changed
    std::string clear_v;  // empties the table (and readies the session) for the export to fill
};

class TextWithNul : public CProgramTest {
protected:
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    std::string Shown(int row, int column) {
        SCellFormat format;
        return U8(Grid().GetDataSource()->GetCellText(row, column, format));
    }
    // The client's output of `sql`, given on its standard input.
    std::string RunClient(const SNulServer& server, const std::string& sql) {
        const std::string script = m_folder.Native("client.sql");
        const std::string out = m_folder.Native("client.out");
        WriteBytes(script, sql);
        const int status = std::system((server.client + " < '" + script + "' > '" + out + "' 2>&1").c_str());
        const std::string output = ReadBytes(out);
        EXPECT_EQ(status, 0) << output;
        return output;
    }
    // Runs `id` with the save dialog accepting `path`.
    bool SaveTo(UINT id, const std::string& path) {
        KFileDialog::SetExecHookForTesting([path](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
        const bool ran = RunCommand(id);
        KFileDialog::SetExecHookForTesting(nullptr);
        return ran;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    void CheckTextWithNul(const SNulServer& server) {
        using namespace std::string_view_literals;
        ASSERT_TRUE(RunScript(server.create));
        EXPECT_EQ(RunClient(server, server.hex_of_v), kNulStoredHex) << "the fixture as the server holds it";
        ASSERT_TRUE(RunScript(u"SELECT id, v, w FROM nul_texts ORDER BY id"));
        ASSERT_EQ(ShownRows(), kNulTextRows);

        // Shown whole, each NUL as a mark.
        EXPECT_EQ(Shown(0, kNulColumnV), "a\u2400b");
        EXPECT_EQ(Shown(1, kNulColumnV), "\u2400\u2400x\u2400");
        EXPECT_EQ(Shown(2, kNulColumnV), "plain");

        // Ctrl+C: every character, the NUL itself.
        FocusCell(0, kNulColumnV);
        PressKey(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), u"a\0b"sv);

        // The delimited export writes the NUL byte as it is.
        const std::string csv = m_sandbox.DocumentsDir() + "/nul_texts.csv";
        ASSERT_TRUE(SaveTo(ID_RESULT_TO_FILE, csv));
        const std::string csv_bytes = ReadBytes(csv);
        EXPECT_NE(csv_bytes.find("a\0b"sv), std::string::npos) << csv_bytes;
        EXPECT_NE(csv_bytes.find("\0\0x\0"sv), std::string::npos) << csv_bytes;

        // To File as INSERT: loaded by the server's own client into the
        // emptied table, the same bytes again.
        const std::string inserts = m_sandbox.DocumentsDir() + "/nul_texts.sql";
        ASSERT_TRUE(SaveTo(ID_RESULT_TO_FILE_INSERT, inserts));
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
        const std::string script = ReadBytes(inserts);
        EXPECT_EQ(script.find('\0'), std::string::npos) << "no NUL inside a literal: " << script;
        RunClient(server, server.clear_v + script);
        EXPECT_EQ(RunClient(server, server.hex_of_v), kNulStoredHex) << script;

        // The editor left as it opened sends nothing; a changed one keeps
        // the rest of the value.
        ASSERT_TRUE(RunScript(u"SELECT id, v, w FROM nul_texts ORDER BY id"));
        Frame().GetCommandRegistry().UpdateActions();
        ASSERT_TRUE(RunCommand(ID_MODIFY_RESULT_DATA));
        ASSERT_TRUE(Query().GetResultEditing().GetTableEditor().IsActiveOn(Grid()));
        for (int row = 0; row < kNulTextRows; ++row) {
            FocusCell(row, kNulColumnV);
            PressKey(Qt::Key_F2);
            PressKey(Qt::Key_Return);
        }
        EXPECT_EQ(RunClient(server, server.updates), "0\n") << "an editor left as it opened sends nothing";
        FocusCell(0, kNulColumnV);
        PressKey(Qt::Key_F2);
        PressKey(Qt::Key_End);
        TypeText("c");
        PressKey(Qt::Key_Return);
        EXPECT_EQ(RunClient(server, server.hex_of_v), "1|61006263\n2|00007800\n3|706C61696E\n");

        // A cell copied and pasted on another stores the same bytes there.
        FocusCell(1, kNulColumnV);
        PressKey(Qt::Key_C, Qt::ControlModifier);
        FocusCell(1, kNulColumnW);
        PressKey(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(RunClient(server, server.hex_of_w), "1|78\n2|00007800\n3|78\n");
        EXPECT_EQ(RunClient(server, server.updates), "2\n") << "one row per edit";
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    }
};

class TextWithNulMariaDb : public TextWithNul {};

TEST_F(TextWithNul, ShownCopiedExportedAndEditedWholeOnSqlite) {
    const std::string database = m_sandbox.ProgramDir() + "/demo.db";
    CheckTextWithNul({
        "DROP TABLE IF EXISTS nul_texts;\n"
        "DROP TABLE IF EXISTS nul_texts_log;\n"
        "CREATE TABLE nul_texts (id INTEGER PRIMARY KEY, v TEXT, w TEXT DEFAULT 'x');\n"
        "CREATE TABLE nul_texts_log (n INTEGER);\n"
        "CREATE TRIGGER nul_texts_sent AFTER UPDATE ON nul_texts BEGIN\n"
        "  INSERT INTO nul_texts_log VALUES (1); END;\n"
        "INSERT INTO nul_texts (id, v) VALUES (1, 'a' || char(0) || 'b'),\n"
        "  (2, char(0) || char(0) || 'x' || char(0)), (3, 'plain');\n",
        "sqlite3 -bail -batch '" + database + "'",
        "SELECT id || '|' || hex(v) FROM nul_texts ORDER BY id;\n",
        "SELECT id || '|' || hex(w) FROM nul_texts ORDER BY id;\n",
        "SELECT count(*) FROM nul_texts_log;\n",
        "DELETE FROM nul_texts;\n",
    });
}

TEST_F(TextWithNulMariaDb, ShownCopiedExportedAndEditedWhole) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::string client = "MYSQL_PWD='" + mariadb.password + "' '" + mariadb.client +
                               "' -N -B --default-character-set=utf8mb4 -h " + mariadb.host + " -P " +
                               std::to_string(mariadb.port) + " -u " + mariadb.user + " " + mariadb.database;
    CheckTextWithNul({
        "DROP TABLE IF EXISTS nul_texts;\n"
        "DROP TABLE IF EXISTS nul_texts_log;\n"
        "CREATE TABLE nul_texts (id INT PRIMARY KEY, v VARCHAR(20), w TEXT) CHARACTER SET utf8mb4;\n"
        "CREATE TABLE nul_texts_log (n INT);\n"
        "CREATE TRIGGER nul_texts_sent AFTER UPDATE ON nul_texts FOR EACH ROW INSERT INTO nul_texts_log VALUES (1);\n"
        "INSERT INTO nul_texts (id, v, w) VALUES (1, CONCAT('a', CHAR(0), 'b'), 'x'),\n"
        "  (2, CONCAT(CHAR(0), CHAR(0), 'x', CHAR(0)), 'x'), (3, 'plain', 'x');\n",
        client,
        "SELECT CONCAT(id, '|', HEX(v)) FROM nul_texts ORDER BY id;\n",
        "SELECT CONCAT(id, '|', HEX(w)) FROM nul_texts ORDER BY id;\n",
        "SELECT count(*) FROM nul_texts_log;\n",
        // The export loads alike whether backslashes escape or not.
        "DELETE FROM nul_texts;\nSET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');\n",
    });
}

} // namespace
