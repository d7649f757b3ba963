/*
 * Exercises atomic saving through the one-call WriteFileAtomically and the streaming KAtomicFile,
 * on real files in a temporary folder. A test sets up files, saves, then checks three things: the
 * contents, the mode or link where it matters, and the exact list of names, so that a leftover
 * temporary shows up as an extra name. Failures come either from the file system itself or from a
 * write hook that reports a full disk. The hook and its byte budget are shared by the whole
 * process, so a test sets the budget before it installs the hook and takes the hook out
 * afterwards.
 */
#include "platform/core/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/text_convert.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test goes on with an empty
        // root path.
        ASSERT_FALSE(m_folder.Root().empty());
    }
    void TearDown() override {
        // An ASSERT that fails leaves its test at once, perhaps with the hook still installed;
        // clearing it here keeps the next test's writes real.
        SetAtomicFileWriteHookForTesting(nullptr);
    }

    STempFolder m_folder{"tw_atomic_"};
};

// The span only borrows the text. A literal passed in becomes a temporary string that lives to the
// end of the full expression, which covers the call it is passed to; a span kept in a variable
// would dangle.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Bytes the hook still accepts. It is counted down across calls, so it must be set again before
// each use.
int g_bytes_before_failure = 0;

// Accepts a few bytes, then reports a full disk: a write that fails halfway.
ssize_t DiskFullAfterSomeBytes(int fd, const void* data, std::size_t size) {
    if (g_bytes_before_failure <= 0) {
        errno = ENOSPC;
        return -1;
    }
    // With a budget of 3 and 12 bytes of "new contents", the first call writes 3 and returns 3, a
    // short write rather than an error. The budget is then 0, so the call for the other 9 bytes
    // gets ENOSPC.
    const std::size_t part = std::min<std::size_t>(size, static_cast<std::size_t>(g_bytes_before_failure));
    g_bytes_before_failure -= static_cast<int>(part);
    return ::write(fd, data, part);
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
    // so an unexpected special bit fails the comparison too.
    return info.st_mode & 07777;
}

TEST_F(AtomicFileTest, CreatesNewFileWithGivenMode) {
    std::u16string error;
    ASSERT_TRUE(WriteFileAtomically(m_folder.Path("new.txt"), Bytes("hello"), 0600, &error)) << Utf16ToUtf8(error);
    EXPECT_EQ(m_folder.Read("new.txt"), "hello");
    EXPECT_EQ(ModeOf(m_folder.Dir() / "new.txt"), 0600u);
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"new.txt"});
}

// A user's document keeps whatever modes its owner gave it; a file of the
// program's own (asked for as 0600) is closed to others on every save, even
// when something else made it readable to all.
TEST_F(AtomicFileTest, ReplacedFileKeepsUserModesButProgramFilesBecomePrivate) {
    struct SCase {
        const char* name;
        int requested;
        fs::perms old_mode;
        mode_t new_mode;
    };
    // With the default request the old mode comes through unchanged. With 0600 the group and other
    // bits go while the owner's stay: 0644 becomes 0600, but 0700 stays 0700.
    const SCase kCases[] = {
        {"user_document_group_readable", kNewFileModeDefault, fs::perms(0640), 0640},
        {"user_script_executable", kNewFileModeDefault, fs::perms(0755), 0755},
        {"program_file_made_world_readable", 0600, fs::perms(0644), 0600},
        {"program_file_owner_read_only_bits_kept", 0600, fs::perms(0700), 0700},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        m_folder.Put("old.txt", "a much longer old text that must not leave a tail");
        // Set in each round, because the save before it left the file with that case's resulting
        // mode.
        fs::permissions(m_folder.Dir() / "old.txt", c.old_mode);
        ASSERT_TRUE(WriteFileAtomically(m_folder.Path("old.txt"), Bytes("new"), c.requested));
        EXPECT_EQ(m_folder.Read("old.txt"), "new");
        EXPECT_EQ(ModeOf(m_folder.Dir() / "old.txt"), c.new_mode);
        EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"old.txt"});
    }
}

// A save killed before its rename leaves its temporary; the next save of the
// same file removes it, and nothing else: not a live save's temporary, not
// another file's, not a user's own hidden file of a similar name.
TEST_F(AtomicFileTest, NextSaveRemovesTemporaryOfAKilledSave) {
    m_folder.Put("f.txt", "old");
    // A real child process is needed: the temporary's name carries its writer's pid, and that pid
    // must belong to a process that has ended.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KAtomicFile file;
        // SIGKILL runs no destructor, so the temporary stays behind as after a crash. If Open
        // fails, the child leaves by _exit, which skips the fixture's cleanup of the folder it
        // shares with the parent; the parent then sees a normal exit instead of a signal.
        if (file.Open(m_folder.Path("f.txt"))) {
            file.Write(Bytes("half written"));
            ::kill(::getpid(), SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    // The wait also reaps the child. Until then it is a zombie and its pid still counts as an
    // existing process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save in the child did not start";
    ASSERT_EQ(m_folder.Names().size(), 2u) << "the killed save left no temporary to find";

    // This process's pid is running and the file is fresh, so it stands for a save in progress.
    // The name for g.txt carries the dead child's pid and differs by target alone. The third name
    // has a running pid too, but is made two hours old below.
    const std::string live = ".f.txt.tw" + std::to_string(::getpid()) + ".abc123";
    const std::string other_target = ".g.txt.tw" + std::to_string(child) + ".abc123";
    const std::string old_of_ours = ".f.txt.tw" + std::to_string(::getpid()) + ".old456";
    for (const std::string& name : {live, other_target, old_of_ours, std::string(".f.txt.backup")}) {
        m_folder.Put(name, "x");
    }
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(m_folder.Dir() / old_of_ours, long_ago);

    ASSERT_TRUE(WriteFileAtomically(m_folder.Path("f.txt"), Bytes("new")));
    EXPECT_EQ(m_folder.Read("f.txt"), "new");
    // Two names are absent on purpose: the child's temporary, whose writer is dead, and the
    // two-hour-old one, which goes although its pid is running.
    std::vector<std::string> expected = {".f.txt.backup", live, other_target, "f.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(m_folder.Names(), expected);
}

// Temporaries named without their writer's pid (".<name>.<6 characters>")
// cannot say whether their save still runs: only an old one goes. A name of
// that shape holding a word is a user's file and stays, however old.
TEST_F(AtomicFileTest, NextSaveRemovesOldTemporariesNamedWithoutPid) {
    struct SCase {
        const char* name;
        std::string file;
        bool old;
        bool removed;
    };
    // The removable suffixes have exactly six letters or digits and include a digit; six letters
    // of one case read as a word and stay. "Zq4xYw" has the removable shape too, so only its age
    // keeps it.
    const SCase kCases[] = {
        {"old_pidless_temporary", ".f.txt.a1B2c3", true, true},
        {"old_pidless_temporary_of_digits", ".f.txt.908172", true, true},
        {"fresh_pidless_temporary_of_a_live_save", ".f.txt.Zq4xYw", false, false},
        {"old_pidless_temporary_of_another_file", ".g.txt.a1B2c3", true, false},
        {"old_user_file_lower_case_word", ".f.txt.backup", true, false},
        {"old_user_file_upper_case_word", ".f.txt.BACKUP", true, false},
        {"old_user_file_longer_suffix", ".f.txt.a1B2c3d", true, false},
        {"old_user_file_shorter_suffix", ".f.txt.a1B2c", true, false},
        {"old_user_file_punctuation", ".f.txt.a1-2c3", true, false},
    };
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        m_folder.Put("f.txt", "old");
        m_folder.Put(c.file, "x");
        if (c.old) {
            fs::last_write_time(m_folder.Dir() / c.file, long_ago);
        }
        ASSERT_TRUE(WriteFileAtomically(m_folder.Path("f.txt"), Bytes("new")));
        EXPECT_EQ(m_folder.Read("f.txt"), "new");
        EXPECT_EQ(fs::exists(m_folder.Dir() / c.file), !c.removed);
        // Clears the files that were meant to stay, so they cannot affect the next case; removing
        // one that is already gone is no error.
        fs::remove(m_folder.Dir() / c.file);
    }
}

TEST_F(AtomicFileTest, WritingThroughLinkKeepsTheLink) {
    m_folder.Put("real.txt", "old");
    // The link's target is relative and is resolved from the link's own folder, not from the
    // working directory.
    fs::create_symlink("real.txt", m_folder.Dir() / "link.txt");
    ASSERT_TRUE(WriteFileAtomically(m_folder.Path("link.txt"), Bytes("new")));
    // A rename onto the link's own path would have put a regular file in its place and left
    // real.txt old.
    EXPECT_TRUE(fs::is_symlink(m_folder.Dir() / "link.txt"));
    EXPECT_EQ(m_folder.Read("real.txt"), "new");
}

TEST_F(AtomicFileTest, StreamsChunksAndAbortsWhenNotCommitted) {
    m_folder.Put("f.txt", "old");
    {
        // The inner scope ends without Commit, so the destructor has to discard the temporary
        // before the checks below.
        KAtomicFile file;
        ASSERT_TRUE(file.Open(m_folder.Path("f.txt")));
        EXPECT_TRUE(file.Write(Bytes("half ")));
        EXPECT_TRUE(file.Write(Bytes("written")));
    }
    EXPECT_EQ(m_folder.Read("f.txt"), "old");
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"f.txt"});

    KAtomicFile file;
    ASSERT_TRUE(file.Open(m_folder.Path("f.txt")));
    file.Write(Bytes("one "));
    file.Write(Bytes("two"));
    ASSERT_TRUE(file.Commit());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(m_folder.Read("f.txt"), "one two");
}

// Each failure returns false with a message naming the file and the reason,
// keeps the old contents and leaves no temporary file.
TEST_F(AtomicFileTest, FailuresLeaveOldFileWhole) {
    struct FailCase {
        const char* name;
        std::string target;       // relative to the test folder
        int bytes_before_failure; // -1: no injected write failure
        const char* reason;
    };
    // The first two cases fail in the file system itself and use no hook. A budget of 0 fails on
    // the first write, a budget of 3 after part of the new text has been written.
    const FailCase kCases[] = {
        {"parent_is_a_file", "old.txt/child.txt", -1, "Not a directory"},
        {"target_is_a_folder", "folder", -1, "Is a directory"},
        {"disk_full_at_once", "old.txt", 0, "No space left on device"},
        {"disk_full_halfway", "old.txt", 3, "No space left on device"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_folder.Put("old.txt", "old contents");
        fs::create_directory(m_folder.Dir() / "folder");
        g_bytes_before_failure = c.bytes_before_failure;
        SetAtomicFileWriteHookForTesting(c.bytes_before_failure >= 0 ? DiskFullAfterSomeBytes : nullptr);

        std::u16string error;
        EXPECT_FALSE(WriteFileAtomically(m_folder.Path(c.target), Bytes("new contents"), 0644, &error));
        SetAtomicFileWriteHookForTesting(nullptr);
        const std::string message = Utf16ToUtf8(error);
        EXPECT_NE(message.find(m_folder.Native(c.target)), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(m_folder.Read("old.txt"), "old contents");
        EXPECT_EQ(m_folder.Names(), (std::vector<std::string>{"folder", "old.txt"}));
    }
}

TEST_F(AtomicFileTest, WritesAfterFailureDoNothingAndCommitReportsTheFirst) {
    m_folder.Put("f.txt", "old");
    KAtomicFile file;
    ASSERT_TRUE(file.Open(m_folder.Path("f.txt")));
    g_bytes_before_failure = 0;
    SetAtomicFileWriteHookForTesting(DiskFullAfterSomeBytes);
    EXPECT_FALSE(file.Write(Bytes("x")));
    SetAtomicFileWriteHookForTesting(nullptr);
    // The hook is already out, so this write could succeed on disk; it returns false because the
    // file remembers the earlier failure.
    EXPECT_FALSE(file.Write(Bytes("y"))) << "a file with a gap must never be committed";
    std::u16string error;
    EXPECT_FALSE(file.Commit(&error));
    EXPECT_NE(Utf16ToUtf8(error).find("No space left on device"), std::string::npos);
    EXPECT_EQ(m_folder.Read("f.txt"), "old");
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"f.txt"});
}

// A read-only folder takes no temporary; a read-only file in a writable
// folder could be renamed over, but the user marked it read-only.
TEST_F(AtomicFileTest, ReadOnlyFolderOrFileRefusesAndKeepsOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions stop nothing for root; the injected failures cover this case";
    }
    m_folder.Put("f.txt", "old");
    fs::permissions(m_folder.Dir() / "f.txt", fs::perms(0444));
    std::u16string error;
    EXPECT_FALSE(WriteFileAtomically(m_folder.Path("f.txt"), Bytes("new"), 0644, &error));
    EXPECT_NE(Utf16ToUtf8(error).find("Permission denied"), std::string::npos);
    EXPECT_EQ(m_folder.Read("f.txt"), "old");

    fs::permissions(m_folder.Dir() / "f.txt", fs::perms(0644));
    // Mode 0555 still allows listing and entering the folder but not creating a name in it. The
    // file is writable again by now, so the refusal can come from the folder alone.
    fs::permissions(m_folder.Dir(), fs::perms(0555));
    // Emptied so that the first refusal's message cannot satisfy the second check.
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(m_folder.Path("f.txt"), Bytes("new"), 0644, &error));
    EXPECT_NE(Utf16ToUtf8(error).find("Permission denied"), std::string::npos);
    EXPECT_EQ(m_folder.Read("f.txt"), "old");
}

} // namespace
