// The single-instance channel lives in a folder only the user can enter, and
// neither end talks to another user: a folder found open to others, owned by
// someone else or replaced by a link is refused (every start then runs by
// itself), and a line goes only between ends of the same user.

#include "shell/single_instance.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

constexpr const char16_t* kClass = u"TarvonTestFrame";

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Runs the event loop for a while, so that a listener of this process reads
// what was sent to it.
void Pump(int rounds = 50) {
    for (int round = 0; round < rounds; ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

TEST(SingleInstance, PrivateFolderIsMadeClosedAndAForeignOneRefused) {
    STempFolder folder;
    const uid_t me = ::getuid();
    struct SCase {
        const char* name;
        // Makes what is at the path before the check; null leaves it empty.
        void (*prepare)(const std::string& path);
        uid_t owner_offset; // the expected owner is this far from the real one
        bool accepted;
        const char* reason;
    };
    const SCase kCases[] = {
        {"made_when_missing", nullptr, 0, true, ""},
        {"private_folder_found", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }, 0, true, ""},
        {"group_may_enter",
         [](const std::string& path) {
             ::mkdir(path.c_str(), 0700);
             ::chmod(path.c_str(), 0750);
         },
         0, false, "open to other users (mode 0750)"},
        {"everyone_may_write",
         [](const std::string& path) {
             ::mkdir(path.c_str(), 0700);
             ::chmod(path.c_str(), 01777);
         },
         0, false, "open to other users"},
        {"owned_by_another_user", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }, 1, false,
         "belongs to user"},
        {"link_to_a_private_folder",
         [](const std::string& path) {
             ::mkdir((path + ".target").c_str(), 0700);
             ::symlink((path + ".target").c_str(), path.c_str());
         },
         0, false, "symbolic link"},
        {"plain_file", [](const std::string& path) { WriteBytes(path, "x"); }, 0, false, "not a folder"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Native(c.name);
        if (c.prepare != nullptr) {
            c.prepare(path);
        }
        const mode_t before = c.prepare != nullptr ? ModeOf(path) : 0;
        QString reason;
        EXPECT_EQ(KSingleInstance::PreparePrivateFolder(QString::fromStdString(path), me + c.owner_offset, reason),
                  c.accepted)
            << reason.toStdString();
        EXPECT_NE(reason.toStdString().find(c.reason), std::string::npos) << reason.toStdString();
        if (c.accepted) {
            EXPECT_EQ(ModeOf(path), 0700u);
        } else {
            EXPECT_EQ(ModeOf(path), before) << "a folder found is never changed";
        }
    }
}

// Without a private runtime folder the channel goes to "tarvon-<uid>" in the
// temporary folder, made 0700; when that name is taken by a folder others may
// enter, there is no channel at all, and a start neither listens nor sends.
TEST(SingleInstance, ChannelFallsBackToAPrivateFolderOrToNone) {
    STempFolder folder;
    SScopedEnvironment environment;
    environment.Set("TMPDIR", folder.Root());
    const std::string own = folder.Root() + "/tarvon-" + std::to_string(::getuid());
    const std::string expected = own + "/" + U8(std::u16string(kClass)) + "-" + std::to_string(::getuid());

    struct SCase {
        const char* name;
        bool set_runtime;
        mode_t runtime_mode;
    };
    const SCase kCases[] = {
        {"runtime_folder_unset", false, 0},
        {"runtime_folder_open_to_others", true, 0755},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(own);
        if (c.set_runtime) {
            const std::string runtime = folder.Native("runtime");
            ::mkdir(runtime.c_str(), 0700);
            ::chmod(runtime.c_str(), c.runtime_mode);
            environment.Set("XDG_RUNTIME_DIR", runtime);
        } else {
            environment.Unset("XDG_RUNTIME_DIR");
        }
        EXPECT_EQ(KSingleInstance::ChannelPath(kClass).toStdString(), expected);
        EXPECT_EQ(ModeOf(own), 0700u);
    }

    ::chmod(own.c_str(), 0777);
    QString reason;
    EXPECT_TRUE(KSingleInstance::ChannelPath(kClass, &reason).isEmpty());
    EXPECT_NE(reason.toStdString().find(own), std::string::npos) << reason.toStdString();
    std::vector<std::string> received;
    KSingleInstance instance([&](const CString& line) { received.push_back(U8(line.View())); });
    EXPECT_FALSE(instance.RegisterFrameWindowClass(kClass));
    EXPECT_FALSE(instance.IsListening());
    EXPECT_FALSE(KSingleInstance::SendCommandLine(kClass, CString(u"-O a.sql")));
    EXPECT_EQ(ModeOf(own), 0777u);
}

// Each end checks the user at the other end: a listener expecting another
// user reads nothing from this one, and a sender expecting another user
// neither finds this listener nor writes to it.
TEST(SingleInstance, LinesGoOnlyBetweenEndsOfTheSameUser) {
    STempFolder folder;
    SScopedEnvironment environment;
    const std::string runtime = folder.Native("runtime");
    ::mkdir(runtime.c_str(), 0700);
    environment.Set("XDG_RUNTIME_DIR", runtime);
    const uid_t me = ::getuid();
    const uid_t stranger = me + 1;

    struct SCase {
        const char* name;
        uid_t listener_expects;
        uid_t sender_expects;
        bool sent;
        bool received;
    };
    const SCase kCases[] = {
        {"same_user", me, me, true, true},
        {"listener_expects_another_user", stranger, me, true, false},
        {"sender_expects_another_user", me, stranger, false, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> received;
        KSingleInstance listener([&](const CString& line) { received.push_back(U8(line.View())); }, c.listener_expects);
        ASSERT_TRUE(listener.RegisterFrameWindowClass(kClass));
        EXPECT_EQ(KSingleInstance::FindFrameWindow(kClass, c.sender_expects), c.sent);
        EXPECT_EQ(KSingleInstance::SendCommandLine(kClass, CString(u"-U tarvon -P S3cret-pass"), c.sender_expects),
                  c.sent);
        Pump();
        EXPECT_EQ(received,
                  c.received ? std::vector<std::string>{"-U tarvon -P S3cret-pass"} : std::vector<std::string>{});
    }
}

TEST(SingleInstance, PeerUidIsTheConnectingProcesssUser) {
    STempFolder folder;
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder.Native("peer"))));
    QLocalSocket client;
    client.connectToServer(server.fullServerName());
    ASSERT_TRUE(client.waitForConnected(2000));
    ASSERT_TRUE(server.waitForNewConnection(2000));
    QLocalSocket* accepted = server.nextPendingConnection();
    ASSERT_NE(accepted, nullptr);
    uid_t uid = 0;
    ASSERT_TRUE(KSingleInstance::GetPeerUid(accepted->socketDescriptor(), uid));
    EXPECT_EQ(uid, ::getuid());
    ASSERT_TRUE(KSingleInstance::GetPeerUid(client.socketDescriptor(), uid));
    EXPECT_EQ(uid, ::getuid());
    EXPECT_FALSE(KSingleInstance::GetPeerUid(-1, uid));
}

} // namespace
