#include "platform/core/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/text_convert.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tw_atomic_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        SetAtomicFileWriteHookForTesting(nullptr);
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
    }

    std::u16string Path(const std::string& name) const {
        return Utf8ToUtf16((m_dir / name).string());
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Put(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The names in the folder: a failed write must leave no temporary behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int g_bytes_before_failure = 0;

// Accepts a few bytes, then reports a full disk: a write that fails halfway.
ssize_t DiskFullAfterSomeBytes(int fd, const void* data, std::size_t size) {
    if (g_bytes_before_failure <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const std::size_t part = std::min<std::size_t>(size, static_cast<std::size_t>(g_bytes_before_failure));
    g_bytes_before_failure -= static_cast<int>(part);
    return ::write(fd, data, part);
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST_F(AtomicFileTest, CreatesNewFileWithGivenMode) {
    std::u16string error;
    ASSERT_TRUE(WriteFileAtomically(Path("new.txt"), Bytes("hello"), 0600, &error)) << Utf16ToUtf8(error);
    EXPECT_EQ(Read(m_dir / "new.txt"), "hello");
    EXPECT_EQ(ModeOf(m_dir / "new.txt"), 0600u);
    EXPECT_EQ(Names(), std::vector<std::string>{"new.txt"});
}

TEST_F(AtomicFileTest, ReplacesOldFileAndKeepsItsPermissions) {
    Put(m_dir / "old.txt", "a much longer old text that must not leave a tail");
    fs::permissions(m_dir / "old.txt", fs::perms(0640));
    ASSERT_TRUE(WriteFileAtomically(Path("old.txt"), Bytes("new"), 0600));
    EXPECT_EQ(Read(m_dir / "old.txt"), "new");
    EXPECT_EQ(ModeOf(m_dir / "old.txt"), 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.txt"});
}

TEST_F(AtomicFileTest, WritingThroughLinkKeepsTheLink) {
    Put(m_dir / "real.txt", "old");
    fs::create_symlink("real.txt", m_dir / "link.txt");
    ASSERT_TRUE(WriteFileAtomically(Path("link.txt"), Bytes("new")));
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.txt"));
    EXPECT_EQ(Read(m_dir / "real.txt"), "new");
}

TEST_F(AtomicFileTest, StreamsChunksAndAbortsWhenNotCommitted) {
    Put(m_dir / "f.txt", "old");
    {
        KAtomicFile file;
        ASSERT_TRUE(file.Open(Path("f.txt")));
        EXPECT_TRUE(file.Write(Bytes("half ")));
        EXPECT_TRUE(file.Write(Bytes("written")));
    }
    EXPECT_EQ(Read(m_dir / "f.txt"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});

    KAtomicFile file;
    ASSERT_TRUE(file.Open(Path("f.txt")));
    file.Write(Bytes("one "));
    file.Write(Bytes("two"));
    ASSERT_TRUE(file.Commit());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Read(m_dir / "f.txt"), "one two");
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
    const FailCase kCases[] = {
        {"parent_is_a_file", "old.txt/child.txt", -1, "Not a directory"},
        {"target_is_a_folder", "folder", -1, "Is a directory"},
        {"disk_full_at_once", "old.txt", 0, "No space left on device"},
        {"disk_full_halfway", "old.txt", 3, "No space left on device"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Put(m_dir / "old.txt", "old contents");
        fs::create_directory(m_dir / "folder");
        g_bytes_before_failure = c.bytes_before_failure;
        SetAtomicFileWriteHookForTesting(c.bytes_before_failure >= 0 ? DiskFullAfterSomeBytes : nullptr);

        std::u16string error;
        EXPECT_FALSE(WriteFileAtomically(Path(c.target), Bytes("new contents"), 0644, &error));
        SetAtomicFileWriteHookForTesting(nullptr);
        const std::string message = Utf16ToUtf8(error);
        EXPECT_NE(message.find((m_dir / c.target).string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(Read(m_dir / "old.txt"), "old contents");
        EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "old.txt"}));
    }
}

TEST_F(AtomicFileTest, WritesAfterFailureDoNothingAndCommitReportsTheFirst) {
    Put(m_dir / "f.txt", "old");
    KAtomicFile file;
    ASSERT_TRUE(file.Open(Path("f.txt")));
    g_bytes_before_failure = 0;
    SetAtomicFileWriteHookForTesting(DiskFullAfterSomeBytes);
    EXPECT_FALSE(file.Write(Bytes("x")));
    SetAtomicFileWriteHookForTesting(nullptr);
    EXPECT_FALSE(file.Write(Bytes("y"))) << "a file with a gap must never be committed";
    std::u16string error;
    EXPECT_FALSE(file.Commit(&error));
    EXPECT_NE(Utf16ToUtf8(error).find("No space left on device"), std::string::npos);
    EXPECT_EQ(Read(m_dir / "f.txt"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
}

// A read-only folder takes no temporary; a read-only file in a writable
// folder could be renamed over, but the user marked it read-only.
TEST_F(AtomicFileTest, ReadOnlyFolderOrFileRefusesAndKeepsOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions stop nothing for root; the injected failures cover this case";
    }
    Put(m_dir / "f.txt", "old");
    fs::permissions(m_dir / "f.txt", fs::perms(0444));
    std::u16string error;
    EXPECT_FALSE(WriteFileAtomically(Path("f.txt"), Bytes("new"), 0644, &error));
    EXPECT_NE(Utf16ToUtf8(error).find("Permission denied"), std::string::npos);
    EXPECT_EQ(Read(m_dir / "f.txt"), "old");

    fs::permissions(m_dir / "f.txt", fs::perms(0644));
    fs::permissions(m_dir, fs::perms(0555));
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(Path("f.txt"), Bytes("new"), 0644, &error));
    EXPECT_NE(Utf16ToUtf8(error).find("Permission denied"), std::string::npos);
    EXPECT_EQ(Read(m_dir / "f.txt"), "old");
}

} // namespace
