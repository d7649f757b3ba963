// The Sybase back end on a real Client-Library: FreeTDS's libct.so.4 (the
// older pair, both halves in one file), with a configuration file of its own
// in a temporary folder. No server runs here: a connect goes to a loopback
// port where nothing listens and must fail with the library's own message.
// Without any library the load fails with the text that names the files.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/sybase/sybase_client.h"
#include "dbaccess/sybase/sybase_command.h"
#include "dbaccess/tests/log_recorder.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/text_convert.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr char16_t kLoadText[] = u"Unable to load Sybase Open Client libraries (libsybct64.so or libct.so.4)";
constexpr char16_t kConnectFailed[] = u"Server not available or failed to connect.";

// A loopback port that nothing listens on: one the system just handed out
// and that was closed again.
int UnusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool StartsWith(const CString& text, std::u16string_view prefix) {
    return text.View().starts_with(prefix);
}

class SybaseFreeTdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (FindLibraryFile(u"libct.so.4").IsEmpty()) {
            GTEST_SKIP() << "FreeTDS's libct.so.4 is not installed (package libct4)";
        }
        // The library reads its own configuration at each connect: a private
        // one, so that nothing on the machine decides where a name leads.
        WriteBytes(m_folder.Native("freetds.conf"), "[global]\n\ttds version = 5.0\n\tlogin timeout = 5\n");
        m_environment.Set("FREETDSCONF", m_folder.Native("freetds.conf"));
        m_environment.Unset("SYBASE");
    }

    STempFolder m_folder;
    SScopedEnvironment m_environment;
};

TEST_F(SybaseFreeTdsTest, LoadAllocatesOneContextAndLogsTheVersionLine) {
    SLogRecorder log;
    CSybaseClient client({}, /*use_loader=*/true);
    ASSERT_TRUE(client.Load()) << std::string(Utf16ToUtf8(client.GetLoadFailure().View()));
    EXPECT_TRUE(client.ClientLibraryPath().View().ends_with(u"libct.so.4"));
    // The older pair: short names, and the first of its versions.
    EXPECT_FALSE(client.WideNames());
    EXPECT_EQ(client.ContextVersion(), ct::CS_VERSION_125_NEW);
    ct::CS_CONTEXT* const context = client.Context();
    ASSERT_NE(context, nullptr);
    ASSERT_FALSE(client.VersionLine().IsEmpty());
    EXPECT_EQ(log.LevelOf(client.VersionLine().View()), kLogSuccess);
    // Every CS-Library entry point came from the one file.
    EXPECT_NE(client.Api().cs_dt_crack, nullptr);
    EXPECT_NE(client.Api().ct_poll, nullptr);

    EXPECT_TRUE(client.Load());
    EXPECT_EQ(client.Context(), context);
    client.Exit();
    EXPECT_EQ(client.Context(), nullptr);
    client.Exit();
    // The program may load again after an exit: a fresh context.
    EXPECT_TRUE(client.Load());
    EXPECT_NE(client.Context(), nullptr);
}

TEST_F(SybaseFreeTdsTest, ConnectionsLoadingTogetherShareOneContext) {
    CSybaseClient client({}, /*use_loader=*/true);
    constexpr int kThreads = 4;
    std::latch start(kThreads);
    std::vector<ct::CS_CONTEXT*> contexts(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            if (client.Load()) {
                contexts[static_cast<std::size_t>(i)] = client.Context();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_NE(contexts[0], nullptr);
    for (ct::CS_CONTEXT* context : contexts) {
        EXPECT_EQ(context, contexts[0]);
    }
}

TEST_F(SybaseFreeTdsTest, AConnectWhereNothingListensFailsWithTheClientsMessage) {
    CSybaseClient client({}, /*use_loader=*/true);
    const std::u16string port = Utf8ToUtf16(std::to_string(UnusedLoopbackPort()));
    struct Case {
        const char* name;
        std::u16string server;
        const char16_t* options;
    };
    const std::vector<Case> kCases = {
        {"host_and_port", u"127.0.0.1:" + port, u""},
        {"host_and_port_encrypted", u"127.0.0.1:" + port, u"ENCRYPT=yes;HOSTNAME=desk 'one';APPNAME=Größe"},
        {"name_in_no_configuration", u"NO_SUCH_SERVER_NAME", u""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SybOC_Connection command(client, DBMS_SYBASE_ASE);
        // Twice: a failed connect leaves nothing behind that a retry would
        // take for an open connection.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            CString password(u"it's secret");
            EXPECT_FALSE(command.Connect(c.server.c_str(), u"master", u"sa", password, u"Tarvon", c.options));
            ASSERT_GE(command.messages.size(), 2U);
            // The library's own reason comes first, then the back end's text.
            bool client_reason = false;
            for (std::size_t i = 0; i + 1 < command.messages.size(); ++i) {
                const SDbMessage& message = command.messages[i];
                EXPECT_NE(message.text, CString(u"Already connected to Sybase Server."));
                EXPECT_NE(message.text, CString(u"Can not set connection NETIO mode"));
                client_reason = client_reason || (message.error == 1 && !message.text.IsEmpty());
            }
            EXPECT_TRUE(client_reason);
            EXPECT_EQ(command.messages.back().text, CString(kConnectFailed));
            EXPECT_EQ(command.messages.back().error, 1);
            EXPECT_EQ(password, CString(u"it's secret"));
        }
        // Nothing is open, so a statement is refused before it reaches the
        // library.
        EXPECT_FALSE(command.Execute(u"select 1", 0));
        ASSERT_EQ(command.messages.size(), 1U);
        EXPECT_EQ(command.messages[0].text, CString(u"  Not connected or lost connection to Server."));
        EXPECT_FALSE(command.FetchRow(true));
        EXPECT_FALSE(command.MoreResults());
        EXPECT_EQ(command.GetColumnCount(), 0);
        EXPECT_THROW(command.GetAsInt(1), DBException);
    }
}

TEST_F(SybaseFreeTdsTest, TheLibraryHasNoDirectoryServiceAndTheServerListSaysSo) {
    CSybaseClient client({}, /*use_loader=*/true);
    std::vector<SDataSourceEntry> list;
    CString error;
    EXPECT_FALSE(client.EnumServers(list, error));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(StartsWith(error, u"The Open Client library has no directory service"))
        << std::string(Utf16ToUtf8(error.View()));
}

// No library anywhere: only an empty folder is searched, the loader is not
// asked.
TEST(SybaseNoLibraryTest, WithoutAnyLibraryLoadAndConnectReportTheFiles) {
    STempFolder empty;
    CSybaseClient client({CStringFromUtf8(empty.Root())}, /*use_loader=*/false);
    EXPECT_FALSE(client.Load());
    EXPECT_EQ(client.Context(), nullptr);
    const CString failure = client.GetLoadFailure();
    EXPECT_TRUE(StartsWith(failure, kLoadText)) << std::string(Utf16ToUtf8(failure.View()));
    EXPECT_NE(failure.Find(CStringFromUtf8(empty.Root()).GetString()), -1);

    SybOC_Connection command(client, DBMS_SQL_ANYWHERE);
    EXPECT_EQ(command.GetDbmsType(), DBMS_SQL_ANYWHERE);
    CString password(u"pw");
    EXPECT_FALSE(command.Connect(u"dbhost:2638", u"", u"dba", password, u"Tarvon", u""));
    ASSERT_EQ(command.messages.size(), 2U);
    EXPECT_TRUE(StartsWith(command.messages[0].text, kLoadText));
    EXPECT_EQ(command.messages[1].text, CString(kConnectFailed));

    std::vector<SDataSourceEntry> list;
    CString error;
    EXPECT_FALSE(client.EnumServers(list, error));
    EXPECT_TRUE(StartsWith(error, kLoadText));
    // Nothing was loaded, so nothing is ended.
    client.Exit();
}

// The installation's folders come from the environment at each attempt: an
// installation without the libraries is reported with the folders looked
// in, and one that gains them later is used.
TEST(SybaseNoLibraryTest, TheInstallationFoldersAreReadAtEachAttempt) {
    const CString system_library = FindLibraryFile(u"libct.so.4");
    STempFolder installation;
    SScopedEnvironment environment;
    environment.Set("SYBASE", installation.Root());
    environment.Set("SYBASE_OCS", "OCS-16_0");
    CSybaseClient client(/*use_loader=*/false);
    EXPECT_FALSE(client.Load());
    const CString failure = client.GetLoadFailure();
    EXPECT_TRUE(StartsWith(failure, kLoadText));
    EXPECT_NE(failure.Find(CStringFromUtf8(installation.Root() + "/OCS-16_0/lib").GetString()), -1);
    EXPECT_NE(failure.Find(CStringFromUtf8(installation.Root() + "/lib").GetString()), -1);
    if (system_library.IsEmpty()) {
        GTEST_SKIP() << "FreeTDS's libct.so.4 is not installed (package libct4)";
    }
    std::filesystem::create_directories(installation.Native("lib"));
    ASSERT_EQ(::symlink(Utf16ToUtf8(system_library.View()).c_str(), installation.Native("lib/libct.so.4").c_str()), 0);
    EXPECT_TRUE(client.Load()) << std::string(Utf16ToUtf8(client.GetLoadFailure().View()));
    EXPECT_FALSE(client.WideNames());
}

// A Client-Library found without its CS-Library beside it is not used half.
TEST(SybaseNoLibraryTest, AClientLibraryWithoutItsCsLibraryIsNotUsed) {
    const CString system_library = FindLibraryFile(u"libct.so.4");
    if (system_library.IsEmpty()) {
        GTEST_SKIP() << "FreeTDS's libct.so.4 is not installed (package libct4)";
    }
    STempFolder folder;
    // The newer pair's Client-Library name, but no libsybcs64.so.
    ASSERT_EQ(::symlink(Utf16ToUtf8(system_library.View()).c_str(), folder.Native("libsybct64.so").c_str()), 0);
    CSybaseClient client({CStringFromUtf8(folder.Root())}, /*use_loader=*/false);
    EXPECT_FALSE(client.Load());
    EXPECT_TRUE(StartsWith(client.GetLoadFailure(), u"Unable to load Sybase Open Client libraries (libsybcs64.so"))
        << std::string(Utf16ToUtf8(client.GetLoadFailure().View()));
}

} // namespace
