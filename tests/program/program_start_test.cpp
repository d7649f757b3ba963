// The program as the run command starts it: the demo session's query window
// comes back connected, and its script runs from the Execute command.

#include "tests/support/program_fixture.h"

#include "resources/resource_ids.h"

#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "foundation/gui/file_dialog.h"
#include "tests/support/utf_text.h"

namespace {

using ProgramStart = CProgramTest;

TEST_F(ProgramStart, DemoSessionQueryRunsFromTheExecuteCommand) {
    EXPECT_GE(Query().GetScriptCount(), 1);
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0) << "the demo query's rows reach the grid";
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ProgramStart, TypedKeysReachTheFocusedScriptView) {
    FocusScript();
    SetScriptText(CString(u""));
    // Letters that begin no keyword or name, so no completion takes the ';'.
    PressKey(Qt::Key_X);
    TypeText("Q;");
    EXPECT_EQ(Script().GetTextBuffer()->GetLineCount(), 1);
    const CTextBuffer& buffer = *Script().GetTextBuffer();
    EXPECT_EQ(std::u16string_view(buffer.GetLineText(0), buffer.GetLineLength(0)), u"xQ;");
}

// A session comes back while the window is shown (at start and from Load
// Session); what the screen holds afterwards must be the window's own
// painting, not the surface from before the session came back.
TEST_F(ProgramStart, ScreenShowsThePaintedWindowOnceASessionIsBack) {
    // The caret may blink between the two pictures; nothing else may differ.
    constexpr qsizetype kCaretAllowance = 64;
    // A loaded machine may still hold an update (the status bar's, say) that
    // changes the painting after the screen's picture was taken, so the two
    // pictures get a few chances to agree. A window that never reached the
    // screen gets no picture at all, however long it waits.
    constexpr int kAttempts = 5;
    constexpr int kSettleMs = 20;
    const auto differing_pixels = [this] {
        qsizetype fewest = std::numeric_limits<qsizetype>::max();
        for (int attempt = 0; attempt < kAttempts && fewest > kCaretAllowance; ++attempt) {
            Pump(kSettleMs);
            const QImage shown =
                Frame().screen()->grabWindow(Frame().winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage painted = Frame().grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (shown.size() != painted.size()) {
                ADD_FAILURE() << "the screen holds no picture of the window";
                return fewest;
            }
            qsizetype differing = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    differing += shown.pixel(x, y) != painted.pixel(x, y) ? 1 : 0;
                }
            }
            fewest = std::min(fewest, differing);
        }
        return fewest;
    };
    ASSERT_TRUE(ExitProgram());
    StartProgram(EFrameSize::AsStarted);
    EXPECT_LE(differing_pixels(), kCaretAllowance) << "after the start";

    const QString session = QString::fromStdString(m_sandbox.DocumentsDir() + "/Shown.state");
    KFileDialog::SetExecHookForTesting([&session](KFileDialog& dialog) {
        dialog.selectFile(session);
        return static_cast<int>(QDialog::Accepted);
    });
    const bool saved = RunCommand(ID_SAVE_SESSION);
    const bool loaded = RunCommand(ID_LOAD_SESSION);
    KFileDialog::SetExecHookForTesting(nullptr);
    ASSERT_TRUE(saved && loaded);
    ASSERT_NE(ActiveChild(), nullptr) << "the loaded session brought back no query window";
    EXPECT_LE(differing_pixels(), kCaretAllowance) << "after Load Session";
}

// `-L` lists the environment in the log file for support to read: values
// that are passwords (by the variable's name, or the password part of a
// connect string) must not be in it, and the file is its owner's alone.
TEST_F(ProgramStart, LogFileListsTheEnvironmentWithoutItsPasswords) {
    const struct {
        const char* name;
        const char* value;
        const char* shown;
    } kVariables[] = {
        {"TW_TEST_DB_PW", "pw-value-1", "TW_TEST_DB_PW=******"},
        {"tw_test_Secret_key", "pw-value-2", "tw_test_Secret_key=******"},
        {"TW_TEST_ORA_CONN", "scott/pw-value-3@orcl", "TW_TEST_ORA_CONN=scott/******@orcl"},
        {"TW_TEST_TWO_TASK", "user/pw-value-4@db", "TW_TEST_TWO_TASK=user/******@db"},
        {"TW_TEST_PLAIN", "/home/me@x/file", "TW_TEST_PLAIN=/home/me@x/file"},
        {"TW_TEST_SEMICOLON", "scott/pw-value-5;x@orcl", "TW_TEST_SEMICOLON=scott/******@orcl"},
        {"TW_TEST_URL", "postgresql://u:pw-value-6;x@h/db", "TW_TEST_URL=postgresql://u:******@h/db"},
        {"TW_TEST_MY_URL", "mysql://root:12345/pw-value-7@host/db", "TW_TEST_MY_URL=mysql://root:******@host/db"},
        {"TW_TEST_QUOTED", "scott/\"pw-value-8 x\"@orcl", "TW_TEST_QUOTED=scott/******@orcl"},
        {"TW_TEST_ODBC", "Dsn=a; Pwd = pw-value-9", "TW_TEST_ODBC=Dsn=a; Pwd = ******"},
        {"TW_TEST_SQLCMD", "sqlcmd -S s -U sa -P pw-value-10", "TW_TEST_SQLCMD=sqlcmd -S s -U sa -P ******"},
    };
    ASSERT_TRUE(ExitProgram());
    for (const auto& variable : kVariables) {
        ::setenv(variable.name, variable.value, /*overwrite=*/1);
    }
    m_start_args = {"-L"};
    StartProgram();
    for (const auto& variable : kVariables) {
        ::unsetenv(variable.name);
    }
    const std::string path = U8(CTarvonApp::GetLogFilePath());
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    ASSERT_NE(log.find("Environment:"), std::string::npos) << log;
    EXPECT_EQ(log.find("pw-value"), std::string::npos) << log;
    for (const auto& variable : kVariables) {
        SCOPED_TRACE(variable.name);
        EXPECT_NE(log.find(variable.shown), std::string::npos) << log;
    }
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The program's own files (settings, session) are their owner's alone after
// a run, even when something made them readable to all before it.
TEST_F(ProgramStart, ProgramFilesAreTheOwnersAloneAfterARun) {
    const auto is_program_file = [](const std::filesystem::directory_entry& entry) {
        return entry.is_regular_file() && entry.path().filename() != "demo.db";
    };
    const std::string folder = m_sandbox.ProgramDir();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << entry.path() << " as the run folder was prepared";
        if (is_program_file(entry)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms(0644));
        }
    }
    ASSERT_TRUE(ExitProgram());
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!is_program_file(entry)) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(entry.status().permissions() &
                      (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
    }
}

} // namespace
