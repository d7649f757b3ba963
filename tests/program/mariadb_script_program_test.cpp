// MariaDB scripts in other character sets, loaded with F5 in a query window:
// a real mariadb-dump written in Latin-1 (its "/*!40101 SET NAMES latin1 */"
// and Latin-1 bytes), opened from its file, and a typed script with SET
// NAMES store the text the window shows, which the mariadb client reads back
// as it was written. A dump of a trigger and a procedure, whose CREATE
// stands in an executable comment and whose bodies hold several ';', loads
// and leaves them working.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "tests/program/shell_command.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/query_script_files.h"

namespace {

class DumpScriptsMariaDb : public CProgramTest {
protected:
    // The server's own program of the client's folder, logged in as the test
    // user, reading and writing UTF-8 unless `options` say otherwise.
    std::string Client(const std::string& program, const std::string& options = "") const {
        const std::string folder = m_server.client.substr(0, m_server.client.rfind('/') + 1);
        return ShellWord(folder + program) + " --no-defaults -h " + ShellWord(m_server.host) + " -P " +
               std::to_string(m_server.port) + " -u " + ShellWord(m_server.user) + " " +
               ShellWord("-p" + m_server.password) + " " +
               (options.empty() ? std::string("--default-character-set=utf8mb4") : options) + " ";
    }
    // What the client answers to a statement, tab-separated, without headings.
    std::string Ask(const std::string& sql) {
        std::string output;
        EXPECT_TRUE(
            RunShell(Client("mariadb") + "-N -B " + ShellWord(m_server.database) + " -e " + ShellWord(sql), output))
            << output;
        return output;
    }
    std::string Cell(int row, int column) {
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        if (data == nullptr || data->GetRowCount() <= row || data->GetColumnCount() <= column) {
            return "(none)";
        }
        SCellFormat format;
        const char16_t* text = data->GetCellText(row, column, format);
        return text != nullptr ? U8(text) : "(null)";
    }
    // The dump saved as a file, opened in a query window on the server and
    // run with F5, as a user loads one; true when the run ended.
    bool LoadWithF5(const std::string& dump, const std::string& file_name) {
        const std::string path = m_sandbox.DocumentsDir() + "/" + file_name;
        WriteBytes(path, dump);
        if (OpenServerWindow(DBMS_MYSQL, m_server) == nullptr ||
            Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))) == nullptr) {
            return false;
        }
        FocusScript();
        PressKey(Qt::Key_F5);
        return WaitForRunEnd();
    }
    bool HasMessage(const std::string& part) {
        const std::vector<std::string> messages = Messages();
        return std::any_of(messages.begin(), messages.end(),
                           [&part](const std::string& message) { return message.find(part) != std::string::npos; });
    }

    SServerEnv m_server;
};

TEST_F(DumpScriptsMariaDb, ALatinOneDumpAndSetNamesStoreTheTextTheWindowShows) {
    TW_MARIADB_SERVER_OR_SKIP(m_server);
    const std::string name = "Zo\xC3\xAB Krak\xC3\xB3w";
    Ask("DROP TABLE IF EXISTS tw_latin_people, tw_latin_typed; "
        "CREATE TABLE tw_latin_people (name VARCHAR(40)) CHARACTER SET utf8mb4; "
        "INSERT INTO tw_latin_people VALUES ('" +
        name + "')");
    std::string dump;
    ASSERT_TRUE(RunShell(Client("mariadb-dump", "--default-character-set=latin1") + ShellWord(m_server.database) +
                             " tw_latin_people",
                         dump))
        << dump;
    ASSERT_NE(dump.find("SET NAMES latin1"), std::string::npos);
    ASSERT_NE(dump.find("Zo\xEB Krak\xF3w"), std::string::npos) << "the dump holds Latin-1 bytes";
    Ask("DROP TABLE tw_latin_people");
    ASSERT_TRUE(LoadWithF5(dump, "latin1_dump.sql"));
    EXPECT_EQ(Ask("SELECT name FROM tw_latin_people"), name + "\n") << ::testing::PrintToString(Messages());
    EXPECT_TRUE(HasMessage("character set to latin1")) << ::testing::PrintToString(Messages());

    // Typed, with the statement that reads the text back in the same script.
    ASSERT_TRUE(RunScript("SET NAMES latin1;\nCREATE TABLE tw_latin_typed (name VARCHAR(40)) CHARACTER SET utf8mb4;\n"
                          "INSERT INTO tw_latin_typed VALUES ('" +
                          name + "');\nSELECT name, (SELECT name FROM tw_latin_people) FROM tw_latin_typed;\n"));
    EXPECT_EQ(Cell(0, 0), name) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Cell(0, 1), name);
    EXPECT_EQ(Ask("SELECT name FROM tw_latin_typed"), name + "\n");
    Ask("DROP TABLE tw_latin_people, tw_latin_typed");
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
}

// A dump in another character set (its SET NAMES line and that set's bytes)
// stores the text the mariadb client would store from it.
TEST_F(DumpScriptsMariaDb, ADumpInItsOwnCharacterSetStoresTheTextTheClientStores) {
    TW_MARIADB_SERVER_OR_SKIP(m_server);
    const struct {
        const char* charset;
        std::string text;
    } kCases[] = {
        {"latin2", "\xC5\x81\xC3\xB3"
                   "d\xC5\xBA \xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        {"cp1250", "\xC5\x81\xC3\xB3"
                   "d\xC5\xBA \xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        {"cp1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.charset);
        Ask("DROP TABLE IF EXISTS tw_charset_words; "
            "CREATE TABLE tw_charset_words (w VARCHAR(40)) CHARACTER SET utf8mb4; "
            "INSERT INTO tw_charset_words VALUES ('" +
            c.text + "')");
        std::string dump;
        ASSERT_TRUE(RunShell(Client("mariadb-dump", std::string("--default-character-set=") + c.charset) +
                                 ShellWord(m_server.database) + " tw_charset_words",
                             dump))
            << dump;
        ASSERT_NE(dump.find(std::string("SET NAMES ") + c.charset), std::string::npos);
        Ask("DROP TABLE tw_charset_words");
        ASSERT_TRUE(LoadWithF5(dump, std::string("dump_") + c.charset + ".sql"));
        EXPECT_EQ(Ask("SELECT w FROM tw_charset_words"), c.text + "\n") << ::testing::PrintToString(Messages());
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
        m_boxes.clear();
    }
    Ask("DROP TABLE IF EXISTS tw_charset_words");
}

// A default dump writes VARBINARY values as the raw bytes in its literals;
// bytes that are no UTF-8 cannot be sent as the file holds them. The run is
// refused before anything is sent, the line named, whatever else the file
// holds (here text beyond ASCII, which must never turn into other text).
TEST_F(DumpScriptsMariaDb, ADumpWithRawBinaryBytesIsRefusedBeforeAnythingRuns) {
    TW_MARIADB_SERVER_OR_SKIP(m_server);
    Ask("DROP TABLE IF EXISTS tw_raw_bytes; "
        "CREATE TABLE tw_raw_bytes (id INT, b VARBINARY(8), name VARCHAR(20)) CHARACTER SET utf8mb4; "
        "INSERT INTO tw_raw_bytes VALUES (1, 0x00FF41, 'Zo\xC3\xAB'), (2, 0x80FE, 'Zo\xC3\xAB')");
    std::string dump;
    ASSERT_TRUE(RunShell(Client("mariadb-dump") + ShellWord(m_server.database) + " tw_raw_bytes", dump)) << dump;
    ASSERT_NE(dump.find('\xFF'), std::string::npos) << "the dump holds the raw bytes";
    Ask("DROP TABLE tw_raw_bytes");
    // The first row's line: its value holds the byte FF.
    const std::size_t raw = dump.find('\xFF');
    const auto line = 1 + std::count(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(raw), '\n');
    m_boxes.clear();
    ASSERT_TRUE(LoadWithF5(dump, "raw_bytes.sql"));
    EXPECT_TRUE(HasMessage("Line " + std::to_string(line) + " holds bytes")) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM information_schema.tables WHERE table_name = 'tw_raw_bytes'"), "0\n")
        << "nothing of the dump ran";
}

TEST_F(DumpScriptsMariaDb, ADumpOfATriggerAndAProcedureLoadsThemWorking) {
    TW_MARIADB_SERVER_OR_SKIP(m_server);
    Ask("DROP TABLE IF EXISTS tw_dump_items; DROP PROCEDURE IF EXISTS tw_dump_add;\n"
        "CREATE TABLE tw_dump_items (id INT PRIMARY KEY, note VARCHAR(20), touched INT DEFAULT 0);\n"
        "DELIMITER //\n"
        "CREATE TRIGGER tw_dump_touch BEFORE INSERT ON tw_dump_items FOR EACH ROW "
        "BEGIN SET NEW.touched = 1; SET NEW.note = CONCAT(NEW.note, '!'); END//\n"
        "CREATE PROCEDURE tw_dump_add(IN item INT) "
        "BEGIN INSERT INTO tw_dump_items (id, note) VALUES (item, 'p'); SELECT COUNT(*) FROM tw_dump_items; END//\n"
        "DELIMITER ;");
    std::string dump;
    ASSERT_TRUE(RunShell(
        Client("mariadb-dump") + "--routines --triggers " + ShellWord(m_server.database) + " tw_dump_items", dump))
        << dump;
    ASSERT_NE(dump.find("/*!50003 CREATE*/"), std::string::npos) << "the trigger's CREATE is in a comment";
    Ask("DROP TABLE tw_dump_items; DROP PROCEDURE tw_dump_add");
    ASSERT_TRUE(LoadWithF5(dump, "routines_dump.sql"));
    Ask("CALL tw_dump_add(7)");
    EXPECT_EQ(Ask("SELECT id, note, touched FROM tw_dump_items"), "7\tp!\t1\n") << ::testing::PrintToString(Messages());
    Ask("DROP TABLE tw_dump_items; DROP PROCEDURE tw_dump_add");
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
}

} // namespace
