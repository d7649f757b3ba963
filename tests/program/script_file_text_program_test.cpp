// A script file's text on its way to the server in the running program: a
// file opened in the query window and run with F5 reaches the server as the
// file holds it, or the run is refused before anything is sent, with the
// line that holds what cannot be sent as written.

#include "tests/support/program_fixture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/text_convert.h"
#include "tests/program/shell_command.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/query_script_files.h"

namespace {

class ScriptFileTextProgram : public CProgramTest {
protected:
    std::string DemoDatabase() const {
        return m_sandbox.ProgramDir() + "/demo.db";
    }
    // What the sqlite3 shell answers on the demo database.
    std::string AskDemo(const std::string& sql) {
        std::string output;
        EXPECT_TRUE(RunShell("sqlite3 " + ShellWord(DemoDatabase()) + " " + ShellWord(sql), output)) << output;
        return output;
    }
    // The file opened in the active query window and run with F5.
    void OpenAndRun(const std::string& path) {
        ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))), nullptr);
        FocusScript();
        PressKey(Qt::Key_F5);
        ASSERT_TRUE(WaitForRunEnd());
    }
    bool HasMessage(const std::string& part) {
        const std::vector<std::string> messages = Messages();
        return std::any_of(messages.begin(), messages.end(),
                           [&part](const std::string& message) { return message.find(part) != std::string::npos; });
    }
};

// The sqlite3 shell's .dump writes a text value as its bytes, whatever they
// are: bytes that are no UTF-8 cannot be sent as the file holds them, so
// nothing of the dump runs and the message names the line.
TEST_F(ScriptFileTextProgram, ADumpHoldingBytesThatAreNoTextIsRefusedBeforeAnythingRuns) {
    const std::string source = m_sandbox.DocumentsDir() + "/bytes.db";
    std::string output;
    ASSERT_TRUE(RunShell("sqlite3 " + ShellWord(source) + " " +
                             ShellWord("CREATE TABLE tw_dumped (id INTEGER, v TEXT); "
                                       "INSERT INTO tw_dumped VALUES (1, 'Zo\xC3\xAB'), (2, CAST(X'41FF42' AS TEXT));"),
                         output))
        << output;
    std::string dump;
    ASSERT_TRUE(RunShell("sqlite3 " + ShellWord(source) + " .dump", dump)) << dump;
    const std::size_t raw = dump.find("A\xFF"
                                      "B");
    ASSERT_NE(raw, std::string::npos) << "the dump holds the raw byte";
    const auto line = 1 + std::count(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(raw), '\n');
    const std::string path = m_sandbox.DocumentsDir() + "/bytes_dump.sql";
    WriteBytes(path, dump);

    OpenAndRun(path);
    EXPECT_TRUE(HasMessage("Line " + std::to_string(line) + " holds bytes")) << ::testing::PrintToString(Messages());
    EXPECT_EQ(AskDemo("SELECT count(*) FROM sqlite_master WHERE name = 'tw_dumped'"), "0\n") << "nothing ran";
}

// A file that is not UTF-8 and does not say its encoding was read by a
// guess: the run says so and sends nothing.
TEST_F(ScriptFileTextProgram, AFileOfUnknownEncodingIsRefusedBeforeAnythingRuns) {
    const std::string path = m_sandbox.DocumentsDir() + "/guessed.sql";
    WriteBytes(path, "CREATE TABLE tw_guessed (v TEXT);\nINSERT INTO tw_guessed VALUES ('\xA3\xF3\x64\xBC');\n");
    OpenAndRun(path);
    EXPECT_TRUE(HasMessage("Line 2 holds bytes that are not UTF-8, and the file does not say its encoding"))
        << ::testing::PrintToString(Messages());
    EXPECT_EQ(AskDemo("SELECT count(*) FROM sqlite_master WHERE name = 'tw_guessed'"), "0\n") << "nothing ran";
}

} // namespace
