// The command line of later starts while Tarvon runs: second `tarvon`
// processes (the real program, offscreen, on the test's folders and runtime
// folder) hand their line to this test's running instance and end, start
// beside it, or take over the channel of an instance that was killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/text_convert.h"
#include "shell/single_instance.h"
#include "tests/support/program_fixture.h"
#include "tests/support/utf_text.h"

#ifndef TW_TARVON_PATH
#error "TW_TARVON_PATH names the tarvon program; the test target defines it"
#endif

extern char** environ;

namespace {

constexpr int kChildTimeoutMs = 60000;
// A start that hands over ends within this; one that started instead waits
// in a box until it is killed.
constexpr int kShortChildTimeoutMs = 20000;

struct SChild {
    pid_t pid = -1;
    int out_fd = -1;
    std::string output;
    int exit_code = -1;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HandOverProgram : public CProgramTest {
protected:
    // Starts `tarvon` with the arguments, this process's environment (the
    // sandbox's folders) and `extra` (NAME=VALUE, replacing a variable of
    // that name), in `folder` when given. Its standard output is read by
    // WaitForChild; its errors go to a file beside the run folder.
    SChild Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra = {},
                 const std::string& folder = "") {
        SChild child;
        std::vector<std::string> environment;
        const auto overridden = [&extra](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            for (const std::string& given : extra) {
                if (given.rfind(name, 0) == 0) {
                    return true;
                }
            }
            return name == "QT_QPA_PLATFORM=";
        };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!overridden(*entry)) {
                environment.emplace_back(*entry);
            }
        }
        environment.emplace_back("QT_QPA_PLATFORM=offscreen");
        environment.insert(environment.end(), extra.begin(), extra.end());
        std::vector<std::string> argv_texts{TW_TARVON_PATH};
        argv_texts.insert(argv_texts.end(), args.begin(), args.end());
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& arg : argv_texts) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);

        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return child;
        }
        const std::string errors = m_sandbox.ProgramDir() + ".child" + std::to_string(++m_children) + ".log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        if (!folder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        const int spawned = posix_spawn(&child.pid, TW_TARVON_PATH, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            child.pid = -1;
            ADD_FAILURE() << "cannot start " << TW_TARVON_PATH << ": " << std::strerror(spawned);
            return child;
        }
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        child.out_fd = fds[0];
        return child;
    }

    // Runs this instance's event loop until the child ended; false (the
    // child killed) when it still runs after the time-out.
    bool WaitForChild(SChild& child, int timeout_ms = kChildTimeoutMs) {
        if (child.pid < 0) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            DrainOutput(child);
            int status = 0;
            const pid_t ended = waitpid(child.pid, &status, WNOHANG);
            if (ended == child.pid) {
                DrainOutput(child);
                close(child.out_fd);
                child.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                child.pid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Kill(child);
                return false;
            }
            Pump(10);
        }
    }

    void Kill(SChild& child) {
        if (child.pid < 0) {
            return;
        }
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        close(child.out_fd);
        child.pid = -1;
    }

    static void DrainOutput(SChild& child) {
        char buffer[256];
        ssize_t got = 0;
        while ((got = read(child.out_fd, buffer, sizeof buffer)) > 0) {
            child.output.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Runs the event loop until `done` holds; false after the time-out.
    bool PumpUntil(const std::function<bool()>& done, int timeout_ms = kChildTimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Pump(10);
        }
        return true;
    }

    // A script file in the documents folder.
    std::string WriteScript(const std::string& name, const std::string& text) {
        const std::string path = m_sandbox.DocumentsDir() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The active query window shows the file in its active script.
    bool ShowsFile(const std::string& path) {
        CQueryChildWnd* child = ActiveChild();
        CEditObjView* view = child != nullptr ? child->GetQueryWindow().GetActiveScriptView() : nullptr;
        return view != nullptr && U8(view->GetTextBuffer()->GetFilePath()) == path;
    }

    int m_children = 0;
};

// `tarvon -o file.sql` (the file association's line, with a path relative to
// the folder it was given in) hands the line over and ends at once, showing
// no window of its own; the running instance opens the file in its active
// query window.
TEST_F(HandOverProgram, SecondStartWithOpenHandsItsFileToTheRunningInstance) {
    ASSERT_TRUE(App().IsReceivingCommandLines());
    const std::string path = WriteScript("handed.sql", "SELECT 'handed over' AS h;\n");
    const int scripts_before = Query().GetScriptCount();
    CQueryChildWnd* window = ActiveChild();

    SChild second = Spawn({"-o", "handed.sql"}, {"TARVON_EXIT_WHEN_SHOWN=1"}, m_sandbox.DocumentsDir());
    ASSERT_TRUE(WaitForChild(second));
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.output.find("shown"), std::string::npos) << "the second start showed a window of its own";

    ASSERT_TRUE(PumpUntil([&] { return ShowsFile(path); })) << U8(Frame().GetReceivedCommandLine());
    EXPECT_EQ(ActiveChild(), window) << "the file opens in the window that was active";
    EXPECT_EQ(Query().GetScriptCount(), scripts_before + 1);
    EXPECT_EQ(U8(Script().GetTextBuffer()->GetLineText(0)), "SELECT 'handed over' AS h;");
    EXPECT_TRUE(m_boxes.empty());
}

// With only a -S instance running, `tarvon -o file.sql` hands the file to it
// and ends, rather than starting a second instance beside it.
TEST_F(HandOverProgram, OpenStartHandsItsFileToAServerInstanceWhenNoOtherRuns) {
    ASSERT_TRUE(ExitProgram());
    m_start_args = {"-T", "SQLite", "-S", m_sandbox.ProgramDir() + "/demo.db"};
    StartProgram();
    m_start_args.clear();
    ASSERT_EQ(std::u16string(App().GetFrameClassName()), u"TarvonMDIFrameCmd");
    ASSERT_TRUE(App().IsReceivingCommandLines());
    ASSERT_FALSE(KSingleInstance::FindFrameWindow(u"TarvonMDIFrame")) << "an ordinary instance runs";
    const std::string path = WriteScript("to_server_instance.sql", "SELECT 'to the -S instance' AS s;\n");

    SChild second = Spawn({"-o", "to_server_instance.sql"}, {"TARVON_EXIT_WHEN_SHOWN=1"}, m_sandbox.DocumentsDir());
    ASSERT_TRUE(WaitForChild(second));
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.output.find("shown"), std::string::npos) << "the -o start showed a window of its own";
    EXPECT_TRUE(PumpUntil([&] { return ShowsFile(path); })) << U8(Frame().GetReceivedCommandLine());
}

// A start without switches never hands over: it starts beside the running
// instance, which receives nothing.
TEST_F(HandOverProgram, PlainSecondStartStartsBeside) {
    SChild second = Spawn({}, {"TARVON_EXIT_WHEN_SHOWN=1"});
    ASSERT_TRUE(WaitForChild(second));
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_NE(second.output.find("shown"), std::string::npos) << "the second start showed no window";
    Pump(50);
    EXPECT_TRUE(Frame().GetReceivedCommandLine().IsEmpty());
    EXPECT_TRUE(App().IsReceivingCommandLines()) << "the first instance keeps its channel";
}

// A -S start registers a class of its own: a later -S start hands its line
// only to such an instance, never to an ordinary one; the channel of a -S
// instance that was killed is taken over by the next -S start. (The server
// refuses at once, and each -S instance stays in the box that says so.)
TEST_F(HandOverProgram, SecondServerStartGoesOnlyToAServerInstance) {
    const std::vector<std::string> server_line = {"-S", "127.0.0.1:1", "-T", "PostgreSQL", "-D", "d", "-U", "u"};
    const auto server_instance_listens = [] { return KSingleInstance::FindFrameWindow(u"TarvonMDIFrameCmd"); };
    const std::string channel = KSingleInstance::ChannelPath(u"TarvonMDIFrameCmd").toStdString();

    // With only this ordinary instance running, a -S start starts by itself.
    SChild first = Spawn(server_line);
    ASSERT_TRUE(PumpUntil(server_instance_listens)) << "the -S start did not start by itself";
    EXPECT_TRUE(Frame().GetReceivedCommandLine().IsEmpty()) << "an ordinary instance got a -S line";

    // Killed, it leaves its socket file behind; the next -S start takes the
    // channel over.
    Kill(first);
    ASSERT_TRUE(std::filesystem::exists(channel));
    ASSERT_FALSE(server_instance_listens());
    SChild server_instance = Spawn(server_line);
    ASSERT_TRUE(PumpUntil(server_instance_listens)) << "the channel of the killed instance was not taken over";

    // A further -S start hands its line over and ends.
    SChild second = Spawn(server_line, {"TARVON_EXIT_WHEN_SHOWN=1"});
    ASSERT_TRUE(WaitForChild(second, kShortChildTimeoutMs)) << "the second -S start did not hand its line over";
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.output.find("shown"), std::string::npos);
    EXPECT_TRUE(Frame().GetReceivedCommandLine().IsEmpty());
    Kill(server_instance);
}

// A password given with -P is not left in the process's command line, where
// every user of the machine can read it (ps, /proc/<pid>/cmdline): the
// running -S instance shows its other arguments, the password blanked.
TEST_F(HandOverProgram, PasswordIsBlankedInTheCommandLineOfTheProcess) {
    SChild server_start =
        Spawn({"-S", "127.0.0.1:1", "-T", "PostgreSQL", "-D", "d", "-U", "tarvon", "-P", "S3cret-pass"});
    ASSERT_TRUE(PumpUntil([] { return KSingleInstance::FindFrameWindow(u"TarvonMDIFrameCmd"); }))
        << "the -S start did not start";
    std::string command_line = ReadFile("/proc/" + std::to_string(server_start.pid) + "/cmdline");
    Kill(server_start);
    ASSERT_NE(command_line.find(std::string("-U\0tarvon\0-P\0", 13)), std::string::npos) << command_line;
    EXPECT_EQ(command_line.find("S3cret"), std::string::npos) << command_line;
}

// An ordinary instance that was killed leaves its channel; the next start
// takes it over and receives the lines of later starts.
TEST_F(HandOverProgram, ChannelOfAKilledInstanceIsTakenOver) {
    ASSERT_TRUE(ExitProgram());
    SChild killed = Spawn({});
    ASSERT_TRUE(PumpUntil([] { return KSingleInstance::FindFrameWindow(u"TarvonMDIFrame"); }))
        << "the first instance never listened";
    Kill(killed);
    ASSERT_TRUE(std::filesystem::exists(KSingleInstance::ChannelPath(u"TarvonMDIFrame").toStdString()));

    StartProgram();
    ASSERT_TRUE(App().IsReceivingCommandLines());
    const std::string path = WriteScript("after_kill.sql", "SELECT 2;\n");
    SChild second = Spawn({"-o", path});
    ASSERT_TRUE(WaitForChild(second));
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_TRUE(PumpUntil([&] { return ShowsFile(path); }));
}

// With a running instance, `tarvon -L -O f` hands over before it does
// anything of -L: the running instance's log file keeps its lines and goes
// on receiving new ones.
TEST_F(HandOverProgram, HandedOverLogStartLeavesTheRunningLogAlone) {
    ASSERT_TRUE(ExitProgram());
    m_start_args = {"-L"};
    StartProgram();
    const std::string log_path = U8(CTarvonApp::GetLogFilePath());
    const std::string before = ReadFile(log_path);
    ASSERT_NE(before.find("Tarvon Version 6.00"), std::string::npos) << log_path;

    const std::string path = WriteScript("logged.sql", "SELECT 3;\n");
    SChild second = Spawn({"-L", "-O", path});
    ASSERT_TRUE(WaitForChild(second));
    EXPECT_EQ(second.exit_code, 0);
    ASSERT_TRUE(PumpUntil([&] { return ShowsFile(path); }));
    KLog(kLogWarning) << u"after the hand-over";
    const std::string after = ReadFile(log_path);
    EXPECT_EQ(after.rfind(before, 0), 0u) << "the running instance's log lost its lines";
    EXPECT_NE(after.find(": after the hand-over\r\n"), std::string::npos);
}

} // namespace
