// Sessions under faults, through whole starts and exits of the program: a
// server that cannot be reached at start, a session file that cannot be
// written at exit, a session file that cannot be read.

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/gui/file_dialog.h"
#include "platform/core/atomic_file.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/support/program_fixture.h"
#include "tests/support/utf_text.h"
#include "windows/history_wnd.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kKeptText[] = "SELECT 'kept only in the session' AS kept;";
constexpr char kSessionName[] = "Tarvon Default SessionU.state";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A session file's text (the program writes UTF-16 with a byte-order mark).
std::string ReadSession(const std::string& path) {
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE) {
        return bytes;
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2)
        .toStdString();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The run folder as the demo leaves it, with a second registered SQLite
// server, "Lost", whose file lies in a folder that does not exist; the
// session has a window on it (first, holding an untitled script) and the
// active one on the demo database.
class SessionProgram : public CProgramTest {
protected:
    void SetUp() override {
        const std::string run = m_sandbox.ProgramDir();
        m_lost_folder = m_folder.Native("gone");
        WriteFile(run + "/Tarvon.ini", "[Main]\nLastServerType=14\n\n[Main\\14]\n@=Demo\nDemo=" + run +
                                           "/demo.db,,,0\nLost=" + m_lost_folder +
                                           "/lost.db,,,0\n\n[Options\\General]\nOpenSessionConnections=1\n");
        WriteFile(SessionPath(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WORKSPACE><DOCUMENTS>"
                                             "<DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" name=\"Lost\"/>"
                                             "<SCRIPTS><SCRIPT name=\"Kept\"><TEXT>") +
                                     kKeptText +
                                     "</TEXT></SCRIPT></SCRIPTS></DOCUMENT>"
                                     "<DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" name=\"Demo\"/>"
                                     "<SCRIPTS><SCRIPT name=\"Demo\"><TEXT>SELECT 1;</TEXT></SCRIPT>"
                                     "<SCRIPT name=\"report.sql\" file=\"" +
                                     m_folder.Native("unmounted") +
                                     "/report.sql\"/></SCRIPTS>"
                                     "<ACTIVE>0</ACTIVE></DOCUMENT>"
                                     "<DOCUMENT type=\"Later\"><NOTE>a later version's window</NOTE></DOCUMENT>"
                                     "</DOCUMENTS></WORKSPACE>\n");
        CProgramTest::SetUp();
    }

    std::string SessionPath() {
        return m_sandbox.ProgramDir() + "/" + kSessionName;
    }

    // The query window connected (or not) to the server of that name.
    CQueryChildWnd* WindowOn(const char* server) {
        for (QMdiSubWindow* sub_window : Frame().GetMdiArea().subWindowList()) {
            auto* child = dynamic_cast<CQueryChildWnd*>(sub_window);
            if (child != nullptr && U8(child->GetQueryWindow().GetConnection().GetServer()) == server) {
                return child;
            }
        }
        return nullptr;
    }

    static std::string FirstLine(CQueryChildWnd& child) {
        CEditObjView* view = child.GetQueryWindow().GetScriptView(0);
        return view != nullptr ? U8(view->GetTextBuffer()->GetLineText(0)) : std::string();
    }

    // Boxes shown so far whose text holds `part`.
    int BoxesWith(const char* part) {
        int count = 0;
        for (const CString& box : m_boxes) {
            count += U8(box).find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::string m_lost_folder;
};

// The window on the unreachable server opens without its connection, with
// its untitled script, and says why once; exits write it back whole, through
// two starts; once its server is there again, Connect brings it back.
TEST_F(SessionProgram, UnreachableServerKeepsItsWindowThroughStartsAndExits) {
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        CQueryChildWnd* lost = WindowOn("Lost");
        ASSERT_NE(lost, nullptr) << "the window on the unreachable server was dropped";
        EXPECT_TRUE(lost->GetQueryWindow().GetConnection().IsDisconnected());
        EXPECT_EQ(FirstLine(*lost), kKeptText);
        EXPECT_EQ(BoxesWith("could not be opened"), 1) << "one report for the start";
        EXPECT_EQ(BoxesWith("\n\nLost: "), 1) << "the report names the server and gives its message";
        EXPECT_EQ(BoxesWith("1 window of the session could not be opened"), 1) << "the window of type Later";
        EXPECT_EQ(BoxesWith("report.sql"), 1) << "the script file that is not there";
        EXPECT_EQ(m_boxes.size(), 2u);
        ASSERT_NE(WindowOn("Demo"), nullptr);
        EXPECT_TRUE(WindowOn("Demo")->GetQueryWindow().GetConnection().IsIdle());

        ASSERT_TRUE(ExitProgram());
        const std::string saved = ReadSession(SessionPath());
        EXPECT_NE(saved.find("name=\"Lost\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("kept only in the session"), std::string::npos) << saved;
        EXPECT_NE(saved.find("unmounted/report.sql"), std::string::npos) << "a script file not there stays";
        EXPECT_NE(saved.find("a later version&apos;s window"), std::string::npos)
            << "a window this version cannot open goes back as it was read";
        m_boxes.clear();
        StartProgram();
    }

    std::filesystem::create_directories(m_lost_folder);
    m_folder.Database("gone/lost.db");
    CQueryChildWnd* lost = WindowOn("Lost");
    ASSERT_NE(lost, nullptr);
    Frame().GetMdiArea().setActiveSubWindow(lost);
    Pump();
    ASSERT_EQ(ActiveChild(), lost);
    ASSERT_TRUE(RunCommand(ID_CONNECT));
    EXPECT_TRUE(lost->GetQueryWindow().GetConnection().IsIdle());
    EXPECT_EQ(FirstLine(*lost), kKeptText);
}

// Writes of the atomic file fail as on a full disk while the count lasts.
int g_failing_writes = 0;
ssize_t FailWhileCounting(int fd, const void* data, std::size_t size) {
    if (g_failing_writes > 0) {
        --g_failing_writes;
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

struct SWriteHookScope {
    explicit SWriteHookScope(int failures) {
        g_failing_writes = failures;
        SetAtomicFileWriteHookForTesting(&FailWhileCounting);
    }
    ~SWriteHookScope() {
        SetAtomicFileWriteHookForTesting(nullptr);
        g_failing_writes = 0;
    }
};

// A session that cannot be written at exit asks; Cancel keeps the program
// open with everything, Retry writes it once the disk has room, Save As…
// writes it elsewhere and the next start opens that one, and Quit without
// saving leaves the old file whole.
TEST_F(SessionProgram, FailedSaveAtExitAsksAndLosesNothing) {
    const std::string before = ReadFile(SessionPath());
    FocusScript();
    SetScriptText(CString(u"SELECT 'typed in this run';"));

    {
        SWriteHookScope full_disk(1000);
        m_box_answer = IDCANCEL;
        EXPECT_FALSE(ExitProgram()) << "Cancel keeps the program open";
        EXPECT_EQ(BoxesWith("Failed to save Workspace"), 1);
        // The application log keeps it too, as an error.
        App().DrainLogQueue();
        const SDBDataSet& log = App().GetLogDataSet();
        int logged = 0;
        for (int row = 0; row < log.GetRowCount(); ++row) {
            const std::string text = U8(log.GetText(row, kLogColumnText));
            logged += text.find("Failed to save Workspace") != std::string::npos &&
                              log.GetInt(row, kLogColumnLevel) == kLogError
                          ? 1
                          : 0;
        }
        EXPECT_EQ(logged, 1);
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_EQ(Frame().GetMdiArea().subWindowList().size(), 2);
        EXPECT_EQ(FirstLine(*WindowOn("Demo")), "SELECT 'typed in this run';");
        EXPECT_EQ(ReadFile(SessionPath()), before);
    }
    {
        // The first write fails, the retry finds room.
        SWriteHookScope full_disk(1);
        m_box_answer = IDRETRY;
        m_boxes.clear();
        ASSERT_TRUE(ExitProgram());
        EXPECT_EQ(BoxesWith("Failed to save Workspace"), 1);
        EXPECT_NE(ReadSession(SessionPath()).find("typed in this run"), std::string::npos);
    }
    m_boxes.clear();
    StartProgram();
    ASSERT_NE(WindowOn("Demo"), nullptr);
    EXPECT_EQ(FirstLine(*WindowOn("Demo")), "SELECT 'typed in this run';");

    const std::string elsewhere = m_sandbox.DocumentsDir() + "/Elsewhere.state";
    {
        SWriteHookScope full_disk(1);
        KFileDialog::SetExecHookForTesting([&elsewhere](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(elsewhere));
            return static_cast<int>(QDialog::Accepted);
        });
        m_box_answer = IDSAVEAS;
        const bool exited = ExitProgram();
        KFileDialog::SetExecHookForTesting(nullptr);
        ASSERT_TRUE(exited);
        EXPECT_NE(ReadSession(elsewhere).find("typed in this run"), std::string::npos);
    }
    m_boxes.clear();
    StartProgram();
    EXPECT_EQ(U8(App().GetLastSessionPath()), elsewhere) << "the next start opens the session saved elsewhere";
    ASSERT_NE(WindowOn("Lost"), nullptr);

    const std::string kept = ReadFile(elsewhere);
    {
        SWriteHookScope full_disk(1000);
        m_box_answer = IDQUITUNSAVED;
        ASSERT_TRUE(ExitProgram());
    }
    EXPECT_EQ(ReadFile(elsewhere), kept) << "the old file stays whole";
    StartProgram();
}

// A session command whose save fails reports it and closes nothing.
TEST_F(SessionProgram, CloseSessionThatCannotBeSavedKeepsItsWindows) {
    SWriteHookScope full_disk(1000);
    ASSERT_TRUE(RunCommand(ID_CLOSE_SESSION));
    EXPECT_EQ(BoxesWith("Failed to save Workspace"), 1);
    EXPECT_EQ(Frame().GetMdiArea().subWindowList().size(), 2);
    EXPECT_NE(WindowOn("Lost"), nullptr);
    EXPECT_EQ(U8(App().GetLastSessionPath()), SessionPath()) << "the session stays open under its path";
}

// A session file that cannot be read is reported at start and kept aside
// under a free name before the exit writes a new one.
TEST_F(SessionProgram, DamagedSessionFileIsReportedAndKeptAside) {
    // Without a session the start asks for a first connection: declined.
    CTarvonDoc::SetLoginConnectForTesting(
        [](KConnectionHandler&, DBMS_TYPE, const char16_t*, UINT, QWidget*) { return false; });
    struct SRestoreLogin {
        ~SRestoreLogin() {
            CTarvonDoc::SetLoginConnectForTesting(nullptr);
        }
    } restore_login;
    const std::string damaged = "<WORKSPACE><DOCUMENTS><DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" na";
    WriteFile(SessionPath() + ".damaged", "an earlier one");
    for (const char* name : {".damaged2", ".damaged3"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ExitProgram());
        WriteFile(SessionPath(), damaged);
        m_boxes.clear();
        StartProgram();
        EXPECT_EQ(BoxesWith("Failed to load Workspace"), 1);
        EXPECT_EQ(BoxesWith(name), 1) << "the box names the file kept aside";
        EXPECT_EQ(ReadFile(SessionPath() + name), damaged);
        EXPECT_EQ(ReadFile(SessionPath() + ".damaged"), "an earlier one");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(SessionPath())));
    }
}

} // namespace

// A session named with -W that is no session, or cannot be read, is reported
// and left as it is: a script typed for the wrong switch, a folder, a FIFO
// (read without waiting for a writer), a file the user may not read, a path
// with nothing there. Only the program's own default session is set aside.
TEST_F(SessionProgram, SessionNamedOnTheCommandLineIsOnlyRead) {
    CTarvonDoc::SetLoginConnectForTesting(
        [](KConnectionHandler&, DBMS_TYPE, const char16_t*, UINT, QWidget*) { return false; });
    struct SRestoreLogin {
        ~SRestoreLogin() {
            CTarvonDoc::SetLoginConnectForTesting(nullptr);
        }
    } restore_login;
    namespace fs = std::filesystem;
    const std::string documents = m_sandbox.DocumentsDir();
    const std::string session_text = ReadFile(SessionPath());
    enum class EMake { Script, Folder, Fifo, Unreadable, Nothing };
    struct SCase {
        const char* name;
        std::string path;
        EMake make;
        const char* reason;
    };
    const SCase kCases[] = {
        {"script", documents + "/report.sql", EMake::Script, "left as it is"},
        {"folder", documents + "/myproject", EMake::Folder, "Is a directory"},
        {"fifo", documents + "/pipe.state", EMake::Fifo, "Invalid argument"},
        {"unreadable", documents + "/private.state", EMake::Unreadable, "Permission denied"},
        {"missing", documents + "/nowhere.state", EMake::Nothing, "no such file"},
    };
    const bool root = ::geteuid() == 0;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.make == EMake::Unreadable && root) {
            continue; // the superuser reads every file
        }
        ASSERT_TRUE(ExitProgram());
        switch (c.make) {
        case EMake::Script:
            WriteFile(c.path, "SELECT 1;\n");
            break;
        case EMake::Folder:
            fs::create_directories(c.path);
            WriteFile(c.path + "/inside.sql", "SELECT 2;\n");
            break;
        case EMake::Fifo:
            ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0);
            break;
        case EMake::Unreadable:
            WriteFile(c.path, session_text);
            fs::permissions(c.path, fs::perms::none);
            break;
        case EMake::Nothing:
            break;
        }
        const fs::file_status before = fs::symlink_status(c.path);
        m_boxes.clear();
        m_start_args = {"-W", c.path};
        StartProgram();
        m_start_args.clear();
        EXPECT_EQ(BoxesWith("Failed to load Workspace"), 1);
        EXPECT_EQ(BoxesWith(c.reason), 1) << (m_boxes.empty() ? std::string() : U8(m_boxes[0]));
        EXPECT_EQ(BoxesWith(".damaged"), 0);
        EXPECT_EQ(fs::symlink_status(c.path).type(), before.type());
        EXPECT_EQ(fs::symlink_status(c.path).permissions(), before.permissions());
        EXPECT_FALSE(fs::exists(c.path + ".damaged"));
        if (c.make == EMake::Script) {
            EXPECT_EQ(ReadFile(c.path), "SELECT 1;\n");
        }
        if (c.make == EMake::Folder) {
            EXPECT_EQ(ReadFile(c.path + "/inside.sql"), "SELECT 2;\n");
        }
    }
    if (root) {
        return;
    }
    // The default session the user may not read is reported, not renamed.
    ASSERT_TRUE(ExitProgram());
    WriteFile(SessionPath(), session_text);
    fs::permissions(SessionPath(), fs::perms::none);
    m_boxes.clear();
    StartProgram();
    EXPECT_EQ(BoxesWith("left as it is"), 1);
    EXPECT_FALSE(fs::exists(SessionPath() + ".damaged"));
    fs::permissions(SessionPath(), fs::perms::owner_read | fs::perms::owner_write);
}

// Every file the program reads at start may be a FIFO with no writer in its
// place: the start opens it without waiting, the window is shown, and the
// FIFO is left where it was.
TEST_F(SessionProgram, ProgramFilesThatAreFifosDoNotHoldTheStart) {
    // Without its settings or its session the start asks for a first
    // connection: declined.
    CTarvonDoc::SetLoginConnectForTesting(
        [](KConnectionHandler&, DBMS_TYPE, const char16_t*, UINT, QWidget*) { return false; });
    struct SRestoreLogin {
        ~SRestoreLogin() {
            CTarvonDoc::SetLoginConnectForTesting(nullptr);
        }
    } restore_login;
    ASSERT_TRUE(ExitProgram());
    const std::string folder = m_sandbox.ProgramDir();
    const struct {
        const char* name;
        std::string path;
    } kFiles[] = {
        {"settings", folder + "/Tarvon.ini"},
        {"session", SessionPath()},
        {"history", folder + "/" + U8(kHistoryFileName)},
        {"speed_typing", folder + "/SpeedType.xml"},
    };
    for (const auto& file : kFiles) {
        SCOPED_TRACE(file.name);
        const std::string kept = file.path + ".kept";
        std::error_code ignored;
        std::filesystem::rename(file.path, kept, ignored);
        ASSERT_EQ(::mkfifo(file.path.c_str(), 0600), 0);
        m_boxes.clear();
        StartProgram();
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_EQ(std::filesystem::status(file.path).type(), std::filesystem::file_type::fifo);
        ASSERT_TRUE(ExitProgram());
        std::filesystem::remove(file.path);
        std::filesystem::rename(kept, file.path, ignored);
    }
    StartProgram();
}
