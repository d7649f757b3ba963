// What the running program hands to the other tools of this system: scripts
// and exports in UTF-8 unless the user chose otherwise (a Windows-1252 file
// stays Windows-1252), clipboard text with LF line ends, and a workbook that
// no program opens is not left without a word of where it went. The
// `...Servers` suite reads an export with the servers' own clients.

#include "tests/support/program_fixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/script_file.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"
#include "windows/query_script_files.h"
#include "windows/query_templates.h"
#include "windows/result_view.h"

namespace {

namespace fs = std::filesystem;

class FilesForOtherToolsProgram : public CProgramTest {
protected:
    void TearDown() override {
        KFileDialog::SetExecHookForTesting(nullptr);
        CProgramTest::TearDown();
    }

    // "é" as a keyboard that has the key sends it.
    void TypeEAcute() {
        QTest::sendKeyEvent(QTest::Click, Window(), Qt::Key_Eacute, QStringLiteral("\u00E9"), Qt::NoModifier);
        Pump();
    }

    // Runs `sql` in the query window and puts the focus into the result grid.
    void RunIntoGrid(const char16_t* sql) {
        FocusScript();
        SetScriptText(CString(sql));
        ASSERT_TRUE(RunCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_GT(ShownRows(), 0);
        Query().GetResults().GetGrid().setFocus(Qt::MouseFocusReason);
        Pump();
    }

    // Accepts the next save dialog on `path` with the encoding it offers,
    // which `offered` receives.
    void AcceptNextSaveDialog(const std::string& path, int* offered = nullptr) {
        KFileDialog::SetExecHookForTesting([path, offered](KFileDialog& dialog) {
            if (offered != nullptr && dialog.GetEncodingList() != nullptr) {
                *offered = dialog.GetEncodingList()->currentData().toInt();
            }
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
    }

    // The grid's result written through Results > Save to File, the dialog
    // left at its default encoding.
    std::string ExportShownResult(const std::string& path, int& offered) {
        AcceptNextSaveDialog(path, &offered);
        EXPECT_TRUE(RunCommand(ID_RESULT_TO_FILE));
        KFileDialog::SetExecHookForTesting(nullptr);
        return ReadBytes(path);
    }

    // The plain text on the clipboard as another program takes it.
    static QByteArray ClipboardPlainBytes() {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return mime != nullptr ? mime->data(QStringLiteral("text/plain")) : QByteArray();
    }
};

// A script opened, "é" typed at its start and saved with Ctrl+S: a file of
// ASCII, of UTF-8 or of nothing takes the character as UTF-8 (C3 A9); only a
// file whose bytes were Windows-1252 keeps that encoding.
TEST_F(FilesForOtherToolsProgram, CtrlSAfterTypingEAcuteWritesUtf8UnlessTheFileWasWindows1252) {
    struct SCase {
        const char* name;
        std::string bytes;
        std::string e_acute; // what the typed character becomes on disk
        int encoding;        // the script's encoding after the open
    };
    const SCase kCases[] = {
        {"ascii", "SELECT 1;\nGO\n", "\xC3\xA9", kScriptEncodingUtf8},
        {"empty", "", "\xC3\xA9", kScriptEncodingUtf8},
        {"utf8", "SELECT 'caf\xC3\xA9';\n", "\xC3\xA9", kScriptEncodingUtf8},
        {"windows_1252", "SELECT 'caf\xE9';\n", "\xE9", kScriptEncodingAnsi},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_sandbox.DocumentsDir() + "/" + c.name + ".sql";
        WriteBytes(path, c.bytes);
        m_boxes.clear();
        ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))), nullptr);
        EXPECT_EQ(Script().GetTextBuffer()->GetEncoding(), c.encoding);
        FocusScript();
        PressKey(Qt::Key_Home, Qt::ControlModifier);
        TypeEAcute();
        PressKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(Script().GetTextBuffer()->IsModified());
        EXPECT_EQ(ReadBytes(path), c.e_acute + c.bytes);
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    }
}

TEST_F(FilesForOtherToolsProgram, ANewScriptIsSavedAsUtf8) {
    ASSERT_TRUE(RunCommand(ID_NEW_FILE));
    FocusScript();
    TypeText("SELECT '");
    TypeEAcute();
    TypeText("'");
    const std::string path = m_sandbox.DocumentsDir() + "/new.sql";
    int offered = -1;
    AcceptNextSaveDialog(path, &offered);
    ASSERT_TRUE(Script().SaveScript(/*save_as=*/true, /*silent=*/false));
    EXPECT_EQ(offered, kScriptEncodingUtf8);
    EXPECT_EQ(ReadBytes(path), "SELECT '\xC3\xA9'");
}

TEST_F(FilesForOtherToolsProgram, SaveToFileOffersUtf8AndWritesIt) {
    ASSERT_NO_FATAL_FAILURE(RunIntoGrid(u"SELECT 'caf\u00E9' AS word, 2 AS n;"));
    const std::string path = m_sandbox.DocumentsDir() + "/word.csv";
    int offered = -1;
    const std::string bytes = ExportShownResult(path, offered);
    EXPECT_EQ(offered, static_cast<int>(ETextEncoding::Utf8));
    EXPECT_EQ(bytes, "word,n\r\ncaf\xC3\xA9,2\r\n");
}

// Copy from the script and from the grid: the text other programs paste has
// LF line ends, whatever line ends the script holds.
TEST_F(FilesForOtherToolsProgram, CopiedTextEndsItsLinesWithLf) {
    FocusScript();
    SetScriptText(CString(u"SELECT 1 AS a\r\nUNION ALL\r\nSELECT 2;"));
    ASSERT_EQ(Script().GetTextBuffer()->GetLineCount(), 3);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    if (QGuiApplication::clipboard()->mimeData() == nullptr) {
        GTEST_SKIP() << "this platform keeps no clipboard";
    }
    EXPECT_EQ(ClipboardPlainBytes(), QByteArray("SELECT 1 AS a\nUNION ALL\nSELECT 2;"));

    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ShownRows(), 2);
    Query().GetResults().GetGrid().setFocus(Qt::MouseFocusReason);
    Pump();
    PressKey(Qt::Key_A, Qt::ControlModifier);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    const QByteArray grid_text = ClipboardPlainBytes();
    EXPECT_TRUE(grid_text.contains("1\n2")) << grid_text.toStdString();
    EXPECT_FALSE(grid_text.contains('\r')) << grid_text.toStdString();
}

// The clipboard as another process on the X server reads it, with the
// system's own tool. Only the xcb platform has that clipboard: ctest's
// program_clipboard_under_x runs this suite on Xvfb.
using ClipboardUnderX = FilesForOtherToolsProgram;

// What `xclip -o -selection clipboard` prints. The program owns the
// selection and must answer xclip's request, so the event loop runs while
// xclip does.
std::string ReadWithXclip(const std::string& out_path) {
    const std::string command = "xclip -o -selection clipboard > '" + out_path + "'";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        ADD_FAILURE() << "could not start xclip";
        return "";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "xclip did not end";
            return "";
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xclip failed";
    return ReadBytes(out_path);
}

TEST_F(ClipboardUnderX, XclipReadsCopiedTextWithLfLineEnds) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server; ctest runs it on Xvfb as program_clipboard_under_x";
    }
    FocusScript();
    SetScriptText(CString(u"SELECT 1 AS a\r\nUNION ALL\r\nSELECT 2 -- caf\u00E9"));
    PressKey(Qt::Key_A, Qt::ControlModifier);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ReadWithXclip(m_folder.Native("script.txt")), "SELECT 1 AS a\nUNION ALL\nSELECT 2 -- caf\xC3\xA9");

    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ShownRows(), 2);
    Query().GetResults().GetGrid().setFocus(Qt::MouseFocusReason);
    Pump();
    PressKey(Qt::Key_A, Qt::ControlModifier);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    const std::string grid_text = ReadWithXclip(m_folder.Native("grid.txt"));
    EXPECT_NE(grid_text.find("1\n2"), std::string::npos) << grid_text;
    EXPECT_EQ(grid_text.find('\r'), std::string::npos) << grid_text;
}

// A text holding a NUL reaches another program whole: X carries the
// clipboard's text as bytes of a length, the NUL among them.
TEST_F(ClipboardUnderX, XclipReadsACopiedNulAsItIs) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server; ctest runs it on Xvfb as program_clipboard_under_x";
    }
    ASSERT_NO_FATAL_FAILURE(RunIntoGrid(u"SELECT 'a' || char(0) || 'b' AS v;"));
    Query().GetResults().GetGrid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ReadWithXclip(m_folder.Native("nul.txt")), std::string("a\0b", 3));
}

// Under a platform without a desktop nothing opens the workbook: the user
// is told where it is.
TEST_F(FilesForOtherToolsProgram, ExcelExportThatNothingOpensSaysWhereTheWorkbookIs) {
    ASSERT_NO_FATAL_FAILURE(RunIntoGrid(u"SELECT 1 AS n;"));
    const std::string path = m_sandbox.DocumentsDir() + "/shown.xlsx";
    AcceptNextSaveDialog(path);
    m_boxes.clear();
    ASSERT_TRUE(RunCommand(ID_EXPORT_TO_EXCEL));
    ASSERT_TRUE(fs::exists(path));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(U8(m_boxes[0]).find(path), std::string::npos) << U8(m_boxes[0]);
}

// EXPORT excel writes into the results folder the options name (made when
// missing), and the messages say where, since nothing opens it here.
TEST_F(FilesForOtherToolsProgram, ExportExcelCommandWritesIntoTheResultsFolder) {
    ASSERT_TRUE(ExitProgram());
    const std::string folder = m_sandbox.DocumentsDir() + "/My Results";
    WriteSetting(kGeneralResultsDir, U16(folder).c_str());
    StartProgram();
    ASSERT_TRUE(RunScript(CString(u"CMD EXPORT excel\nSELECT 'North' AS region;\n")));
    const std::string workbook = U8(Query().GetTemplates().GetLastWorkbookPath());
    ASSERT_FALSE(workbook.empty());
    EXPECT_TRUE(fs::exists(workbook));
    EXPECT_EQ(fs::path(workbook).parent_path(), fs::path(folder));
    bool told = false;
    for (const std::string& message : Messages()) {
        told = told || (message.find(workbook) != std::string::npos && message.find("No program") != std::string::npos);
    }
    EXPECT_TRUE(told) << ::testing::PrintToString(Messages());
}

// The servers' own clients read a result exported with the dialog's default
// encoding: PostgreSQL's \copy and MariaDB's LOAD DATA.
class FilesForOtherToolsServers : public FilesForOtherToolsProgram {
protected:
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_pg);
        TW_MARIADB_SERVER_OR_SKIP(m_my);
        FilesForOtherToolsProgram::SetUp();
    }

    // The client's output of `sql` run through its standard input.
    std::string RunClient(const std::string& command, const std::string& sql) {
        const std::string script = m_folder.Native("client.sql");
        const std::string out = m_folder.Native("client.out");
        WriteBytes(script, sql);
        const int status = std::system((command + " < '" + script + "' > '" + out + "' 2>&1").c_str());
        const std::string output = ReadBytes(out);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    SServerEnv m_pg;
    SServerEnv m_my;
};

TEST_F(FilesForOtherToolsServers, AnExportedResultLoadsIntoBothServersWithItsText) {
    ASSERT_NO_FATAL_FAILURE(RunIntoGrid(u"SELECT 'caf\u00E9' AS word, 'a,b \"q\"' AS tricky, 1 AS n "
                                        u"UNION ALL SELECT '\u00FC\u00DF', 'x', 2;"));
    const std::string path = m_sandbox.DocumentsDir() + "/rows.csv";
    int offered = -1;
    ExportShownResult(path, offered);
    const std::string expected = "caf\xC3\xA9|a,b \"q\"|1\n\xC3\xBC\xC3\x9F|x|2\n";

    const std::string psql = "PGPASSWORD='" + m_pg.password + "' '" + m_pg.client +
                             "' -X -q -At -v ON_ERROR_STOP=1 -h " + m_pg.host + " -p " + std::to_string(m_pg.port) +
                             " -U " + m_pg.user + " -d " + m_pg.database;
    EXPECT_EQ(RunClient(psql, "CREATE TEMP TABLE rows (word text, tricky text, n int);\n"
                              "\\copy rows FROM '" +
                                  path +
                                  "' WITH (FORMAT csv, HEADER true)\n"
                                  "SELECT word, tricky, n FROM rows ORDER BY n;\n"),
              expected);

    const std::string mariadb = "MYSQL_PWD='" + m_my.password + "' '" + m_my.client +
                                "' -N -B --local-infile=1 --default-character-set=utf8mb4 -h " + m_my.host + " -P " +
                                std::to_string(m_my.port) + " -u " + m_my.user + " " + m_my.database;
    std::string output =
        RunClient(mariadb, "CREATE TEMPORARY TABLE csv_rows (word text, tricky text, n int) CHARACTER SET utf8mb4;\n"
                           "LOAD DATA LOCAL INFILE '" +
                               path +
                               "' INTO TABLE csv_rows CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' "
                               "OPTIONALLY ENCLOSED BY '\"' LINES TERMINATED BY '\\r\\n' IGNORE 1 LINES;\n"
                               "SELECT CONCAT_WS('|', word, tricky, n) FROM csv_rows ORDER BY n;\n");
    EXPECT_EQ(output, expected);
}

} // namespace
