// KConsole and the bulk-copy command line, with a small child program of the
// test tree (console_child) standing for the utilities.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/window_messages.h"
#include "tests/support/utf_text.h"
#include "windows/bulk_copy.h"
#include "windows/console.h"

namespace {

// Upper limit for one wait, not a delay. RunToEnd can use it twice, once for the first notice and
// once for the end.
constexpr DWORD kWaitMs = 20000;

// One delivered piece of output as UTF-8, with the kind that TakeLine reported, which tells
// standard output from standard error.
struct SLineRecord {
    std::string text;
    WPARAM kind;
};

// Builds a command that runs console_child. The program path from TW_CONSOLE_CHILD goes first, so
// the mode word becomes the child's argv[1]. The arguments are passed as a list here, without
// going through SplitCommandLine.
SConsoleCommand ChildCommand(std::vector<std::string> arguments) {
    SConsoleCommand command;
    command.arguments.emplace_back(U16(TW_CONSOLE_CHILD));
    for (const std::string& argument : arguments) {
        command.arguments.emplace_back(U16(argument));
    }
    command.display = u"console_child";
    return command;
}

// A console whose owner is a queue the test drains.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The notice carries the console's address in lParam, so a console must still exist while
        // its notices are dispatched. Each output notice takes at most one line from the console;
        // the text itself doesn't travel in the message.
        m_owner.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message != WM_CONSOLE_OUTPUT) {
                return 0;
            }
            auto* console = reinterpret_cast<KConsole*>(lParam);
            // The end notice uses the same message number as the lines, so it has to be told apart
            // before TakeLine is tried.
            if (wParam == kConsoleEnd) {
                m_ended = true;
                return 0;
            }
            CString text;
            WPARAM kind = 0;
            if (console->TakeLine(text, kind)) {
                m_lines.push_back(SLineRecord{U8(text), kind});
            }
            return 0;
        });
    }

    // Runs the command to its end notice.
    bool RunToEnd(KConsole& console, const SConsoleCommand& command) {
        // A failed Start returns at once, without waiting for an end notice.
        if (!console.Start(command, m_owner.GetHwnd())) {
            return false;
        }
        // DispatchUntil covers the first notice and WaitForEnd the rest. If the child printed
        // nothing, the first notice is already the end and WaitForEnd returns without looping.
        // Stop follows in either case, also after a timeout.
        const bool ended = m_owner.DispatchUntil(WM_CONSOLE_OUTPUT, kWaitMs) && WaitForEnd();
        console.Stop();
        return ended;
    }

    // Dispatches in short turns so that the time limit is checked again between messages. The
    // steady clock keeps the limit independent of changes to the system time. Returns false if the
    // end notice didn't come in time.
    bool WaitForEnd() {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!m_ended && std::chrono::steady_clock::now() < guard) {
            m_owner.DispatchOne(100);
        }
        return m_ended;
    }

    KMessageQueueTarget m_owner;
    std::vector<SLineRecord> m_lines;
    // Nothing in the fixture sets this back or empties m_lines, so a test that runs a second
    // console must reset both itself.
    bool m_ended = false;
};

// Sizes in UTF-8 bytes, not characters, since the limit under test is counted in bytes.
std::vector<std::size_t> Lengths(const std::vector<SLineRecord>& lines) {
    std::vector<std::size_t> lengths;
    for (const SLineRecord& line : lines) {
        lengths.push_back(line.text.size());
    }
    return lengths;
}

TEST_F(ConsoleTest, LongLineArrivesInPiecesOf1024Bytes) {
    KConsole console;
    // 3000 bytes split as 1024 + 1024 + 952. The line feed ends the last piece and is not part of
    // its text.
    ASSERT_TRUE(RunToEnd(console, ChildCommand({"line", "3000"})));
    EXPECT_THAT(Lengths(m_lines), ::testing::ElementsAre(1024u, 1024u, 952u));
    EXPECT_EQ(m_lines[0].kind, kConsoleOutputLine);
}

TEST_F(ConsoleTest, ThreeByteCharactersCutAt1024BytesLoseNothing) {
    KConsole console;
    // 700 characters of three bytes make 2100 bytes. 1024 is not a multiple of 3: 341 characters
    // fill 1023 bytes, so a plain cut at 1024 would take one byte of the next character.
    ASSERT_TRUE(RunToEnd(console, ChildCommand({"utf8", "700"})));
    std::string joined;
    for (const SLineRecord& line : m_lines) {
        // The text holds nothing but three-byte characters, so a whole number of them means a
        // length divisible by 3.
        EXPECT_EQ(line.text.size() % 3, 0u) << "a piece ends inside a character";
        EXPECT_LE(line.text.size(), 1024u);
        joined += line.text;
    }
    std::string expected;
    for (int idx = 0; idx < 700; ++idx) {
        expected += "\xE2\x82\xAC";
    }
    EXPECT_EQ(joined, expected);
}

TEST_F(ConsoleTest, StandardErrorLinesCarryTheErrorKind) {
    KConsole console;
    ASSERT_TRUE(RunToEnd(console, ChildCommand({"stderr", "bad thing"})));
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].text, "bad thing");
    EXPECT_EQ(m_lines[0].kind, kConsoleErrorLine);
}

TEST_F(ConsoleTest, TextAfterTheLastLineFeedIsDelivered) {
    KConsole console;
    ASSERT_TRUE(RunToEnd(console, ChildCommand({"tail", "no line end"})));
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].text, "no line end");
}

TEST_F(ConsoleTest, MissingProgramGivesOneErrorRowAndNoThread) {
    KConsole console;
    SConsoleCommand command;
    command.arguments = {CString(u"/nonexistent/tw_no_such_program"), CString(u"x")};
    command.display = u"/nonexistent/tw_no_such_program x";
    // Start reports the failure through its return value and also through the owner's queue.
    // Exactly one message is waiting there, the error row, and no end notice comes with it.
    EXPECT_FALSE(console.Start(command, m_owner.GetHwnd()));
    EXPECT_FALSE(console.IsRunning());
    EXPECT_EQ(m_owner.DispatchPending(), 1);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_THAT(m_lines[0].text, ::testing::StartsWith("Unable to start /nonexistent/tw_no_such_program x"));
    EXPECT_EQ(m_lines[0].kind, kConsoleErrorLine);
    // Stop must also be accepted on a console that never started.
    console.Stop();
}

TEST_F(ConsoleTest, StopWhileTheChildRunsEndsItAndItsThreads) {
    KConsole console;
    ASSERT_TRUE(console.Start(ChildCommand({"sleep"}), m_owner.GetHwnd()));
    // The child flushes "ready" before it sleeps, so this line shows that it is running and still
    // has most of a minute to go when Stop is called.
    ASSERT_TRUE(m_owner.DispatchUntil(WM_CONSOLE_OUTPUT, kWaitMs));
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].text, "ready");
    // Taken before Stop, because the number is needed afterwards to look for the process.
    const pid_t pid = console.GetProcessId();
    EXPECT_TRUE(console.IsRunning());
    console.Stop();
    EXPECT_FALSE(console.IsRunning());
    // The child would sleep for 60 seconds and then exit normally, so a status that names a signal
    // shows that Stop ended it.
    EXPECT_TRUE(WIFSIGNALED(console.GetExitStatus()));
    // Signal 0 sends nothing and only asks whether the process exists. A child that had ended but
    // was not waited for would still be found, so -1 means it is gone from the process table.
    EXPECT_EQ(::kill(pid, 0), -1) << "the child was reaped";
    console.Stop(); // a second Stop does nothing harmful
}

TEST_F(ConsoleTest, OwnerGoneWhileTheChildRunsDropsItsLines) {
    // Both objects are held by pointer so that the test can choose the order in which they are
    // destroyed.
    auto owner = std::make_unique<KMessageQueueTarget>();
    const HWND hwnd = owner->GetHwnd();
    auto console = std::make_unique<KConsole>();
    ASSERT_TRUE(console->Start(ChildCommand({"sleep"}), hwnd));
    // The window goes first, the console after it, as a closing query window
    // takes its consoles with it.
    owner.reset();
    // No Stop is called first, so the destructor has to deal with a child that is still running
    // and an owner window that no longer exists.
    console.reset();
    EXPECT_FALSE(IsWindow(hwnd));
}

struct SSplitCase {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> arguments;
};

// Inside quotes a doubled quote stands for one quote character, so "say ""hi""" gives say "hi".
// Quotes may begin in the middle of a word and text may follow them directly, which gives USERID=a
// b/c as one argument. An empty pair of quotes still counts as an argument, while leading,
// trailing and repeated blanks add none.
TEST(SplitCommandLine, QuotesGroupAndBlanksSeparate) {
    const SSplitCase cases[] = {
        {"plain", u"bcp a out b", {u"bcp", u"a", u"out", u"b"}},
        {"quoted_blanks", u"bcp \"/tmp/my dir/f.dat\" -n", {u"bcp", u"/tmp/my dir/f.dat", u"-n"}},
        {"doubled_quote", u"p \"say \"\"hi\"\"\"", {u"p", u"say \"hi\""}},
        {"quote_inside_word", u"USERID=\"a b\"/c", {u"USERID=a b/c"}},
        {"extra_blanks", u"  a \t b  ", {u"a", u"b"}},
        {"empty_quoted", u"a \"\" b", {u"a", u"", u"b"}},
    };
    for (const SSplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> got;
        for (const CString& argument : SplitCommandLine(CString(c.text))) {
            got.push_back(argument.ToStdString());
        }
        EXPECT_EQ(got, c.arguments);
    }
}

// The result is the number of bytes that can be converted now. E2 begins a three-byte sequence, so
// with only two of its bytes present just the "a" counts; F0 begins one of four bytes, and three
// are not enough. Continuation bytes without a lead byte can never be completed, so they are
// counted in full instead of being held back.
TEST(CompleteUtf8Length, LeavesACutSequenceForTheNextPiece) {
    EXPECT_EQ(CompleteUtf8Length("ab"), 2u);
    EXPECT_EQ(CompleteUtf8Length("a\xE2\x82\xAC"), 4u);
    EXPECT_EQ(CompleteUtf8Length("a\xE2\x82"), 1u);
    EXPECT_EQ(CompleteUtf8Length("a\xF0\x9F\x98"), 1u);
    EXPECT_EQ(CompleteUtf8Length("\x82\x82"), 2u);
}

// Values chosen to strain the quoting: the path has blanks, and the password has both a quote and
// a blank. The table already includes its owner, so schema.table expands to sales.dbo.orders.
SBulkCopyValues SampleValues() {
    SBulkCopyValues values;
    values.file = u"/tmp/my dir/out file.dat";
    values.schema = u"sales";
    values.owner = u"dbo";
    values.table = u"dbo.orders";
    values.server = u"db1";
    values.user = u"ann";
    values.password = u"s3cr\"et pw";
    return values;
}

TEST(BuildBulkCopyCommand, PlaceholdersStayInsideTheirArgument) {
    SConsoleCommand command;
    CString error;
    // Blank, tab and line break all separate arguments in the template. The split must not be
    // affected by what the placeholders expand to, so the path with its blanks stays one argument.
    ASSERT_TRUE(
        BuildBulkCopyCommand(CString(u"bcp <:schema:>.<:table:> out \"<:file:>\"\t-S <:server:>\r\n-U <:user:>"),
                             SampleValues(), command, error));
    std::vector<std::u16string> got;
    for (const CString& argument : command.arguments) {
        got.push_back(argument.ToStdString());
    }
    EXPECT_EQ(got, (std::vector<std::u16string>{u"bcp", u"sales.dbo.orders", u"out", u"/tmp/my dir/out file.dat", u"-S",
                                                u"db1", u"-U", u"ann"}));
    // The template doesn't mention the password, so it is supplied on standard input, with a line
    // feed as if typed at a prompt.
    EXPECT_EQ(command.standard_input, "s3cr\"et pw\n");
    EXPECT_EQ(U8(command.display).find("s3cr"), std::string::npos);
}

// A NAME=value word before the program becomes an environment entry, and this is where the
// password placeholder is accepted. Standard input then stays empty, and the displayed command
// shows **** in place of the value.
TEST(BuildBulkCopyCommand, PasswordOnlyInTheEnvironment) {
    SConsoleCommand command;
    CString error;
    ASSERT_TRUE(
        BuildBulkCopyCommand(CString(u"PGPASSWORD=<:password:> pg_dump -U <:user:>"), SampleValues(), command, error));
    ASSERT_EQ(command.environment.size(), 1u);
    EXPECT_EQ(U8(command.environment[0]), "PGPASSWORD=s3cr\"et pw");
    EXPECT_TRUE(command.standard_input.empty());
    EXPECT_EQ(U8(command.display), "PGPASSWORD=**** pg_dump -U ann");

    // Among the program's arguments the placeholder is refused, whether it stands alone or inside
    // a longer word as in USERID=, and the error text names it. A template of blanks only is
    // refused too, since it has no program to run.
    EXPECT_FALSE(BuildBulkCopyCommand(CString(u"bcp t out f -P <:password:>"), SampleValues(), command, error));
    EXPECT_THAT(U8(error), ::testing::HasSubstr("<:password:>"));
    EXPECT_FALSE(BuildBulkCopyCommand(CString(u"sqlldr USERID=<:user:>/<:password:>"), SampleValues(), command, error));
    EXPECT_FALSE(BuildBulkCopyCommand(CString(u"  "), SampleValues(), command, error));
}

// The child sees a quoted path with blanks as one argument, gets the password
// on standard input and in its environment, and never on its command line.
TEST_F(ConsoleTest, ChildGetsArgumentsWholeAndThePasswordOffItsCommandLine) {
    SBulkCopyValues values = SampleValues();
    SConsoleCommand command;
    CString error;
    // The program path is quoted because the build directory may contain blanks.
    CString command_template = u"TW_SECRET=<:password:> \"";
    command_template += U16(TW_CONSOLE_CHILD);
    command_template += u"\" args \"<:file:>\" <:table:>";
    ASSERT_TRUE(BuildBulkCopyCommand(command_template, values, command, error)) << U8(error);
    KConsole console;
    ASSERT_TRUE(RunToEnd(console, command));
    std::vector<std::string> texts;
    for (const SLineRecord& line : m_lines) {
        texts.push_back(line.text);
    }
    // The args mode prints everything after the mode word in brackets, so a path split at its
    // blanks would show up as extra lines.
    EXPECT_THAT(texts, ::testing::ElementsAre("[/tmp/my dir/out file.dat]", "[dbo.orders]"));

    // The fixture still holds the first run's lines and its end mark. With m_ended left true,
    // WaitForEnd would return before the second child had finished.
    m_lines.clear();
    m_ended = false;
    command_template = u"TW_SECRET=<:password:> \"";
    command_template += U16(TW_CONSOLE_CHILD);
    command_template += u"\" env TW_SECRET";
    ASSERT_TRUE(BuildBulkCopyCommand(command_template, values, command, error));
    KConsole env_console;
    ASSERT_TRUE(RunToEnd(env_console, command));
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].text, "env:s3cr\"et pw");

    m_lines.clear();
    m_ended = false;
    // Without a password placeholder the password comes through standard input. The child reads
    // one line and drops the line feed, so the text must match the password exactly, quote and
    // blank included.
    command_template = u"\"";
    command_template += U16(TW_CONSOLE_CHILD);
    command_template += u"\" stdin";
    ASSERT_TRUE(BuildBulkCopyCommand(command_template, values, command, error));
    KConsole stdin_console;
    ASSERT_TRUE(RunToEnd(stdin_console, command));
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].text, "stdin:s3cr\"et pw");
}

TEST_F(ConsoleTest, PasswordNeverInTheChildsCommandLine) {
    SConsoleCommand command;
    CString error;
    CString command_template = u"TW_SECRET=<:password:> \"";
    command_template += U16(TW_CONSOLE_CHILD);
    command_template += u"\" sleep -U <:user:>";
    ASSERT_TRUE(BuildBulkCopyCommand(command_template, SampleValues(), command, error));
    KConsole console;
    ASSERT_TRUE(console.Start(command, m_owner.GetHwnd()));
    // The child itself prints this line, so by now its own program is loaded and /proc shows its
    // command line.
    ASSERT_TRUE(m_owner.DispatchUntil(WM_CONSOLE_OUTPUT, kWaitMs)); // "ready": it runs
    std::ifstream file("/proc/" + std::to_string(console.GetProcessId()) + "/cmdline", std::ios::binary);
    // The entries in cmdline are separated by zero bytes, so the file is read whole into a
    // std::string, whose find goes past them. The extra parentheses keep this from being parsed as
    // a function declaration.
    const std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Shows that the file was really read; an empty string would pass the password check below
    // without proving anything.
    EXPECT_NE(cmdline.find("sleep"), std::string::npos);
    EXPECT_EQ(cmdline.find("s3cr"), std::string::npos);
    console.Stop();
}

} // namespace
