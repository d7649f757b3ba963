#include "platform/core/bounded_read.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

// Every kind of outside file a reader may be handed in place of a small text
// file ends the read at once or at the limit, never on its own terms: a pipe
// nobody writes to, a device, a folder, and a file of /proc whose status says
// it is empty and whose reading never ends.
TEST(BoundedRead, StopsAtTheLimitWhateverTheFileIs) {
    STempFolder folder("tw_bounded_read_");
    ASSERT_FALSE(folder.Root().empty());
    folder.Put("ten.txt", "0123456789");
    ASSERT_EQ(::mkfifo(folder.Native("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/proc/self/pagemap", folder.Native("endless"));
    std::filesystem::create_symlink("/dev/zero", folder.Native("device"));
    constexpr std::int64_t kLimit = 1024 * 1024;
    const struct {
        const char* name;
        std::string path;
        std::int64_t limit;
        int error; // 0: read
    } kCases[] = {
        {"within", folder.Native("ten.txt"), 10, 0},           {"past", folder.Native("ten.txt"), 9, EFBIG},
        {"endless", folder.Native("endless"), kLimit, EFBIG},  {"fifo", folder.Native("fifo"), kLimit, EINVAL},
        {"device", folder.Native("device"), kLimit, EINVAL},   {"folder", folder.Root(), kLimit, EISDIR},
        {"missing", folder.Native("missing"), kLimit, ENOENT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        int error = 0;
        EXPECT_EQ(ReadFileBounded(c.path, c.limit, bytes, error), c.error == 0);
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(bytes, "0123456789");
        }
        EXPECT_LE(static_cast<std::int64_t>(bytes.size()), c.limit + 64 * 1024);
        // A reader that may wait takes a pipe too, and nothing else more.
        if (std::string(c.name) == "fifo") {
            continue;
        }
        const std::atomic<bool> never_stopped{false};
        std::string waited_bytes;
        int waited_error = 0;
        EXPECT_EQ(ReadFileOrPipeBounded(c.path, c.limit, never_stopped, waited_bytes, waited_error), c.error == 0);
        EXPECT_EQ(waited_error, c.error);
        EXPECT_EQ(waited_bytes, bytes);
    }
}

// Whether this process holds `path` open (its descriptors' links name it).
bool HoldsOpen(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == target) {
            return true;
        }
    }
    return false;
}

// Off the window thread a pipe in place of a file is read as its writer
// writes: to the writer's end, to the limit when it never stops writing, and
// while it stays silent, until the reader is told to stop.
TEST(BoundedRead, APipeIsReadUntilItsWriterEndsTheLimitOrAStop) {
    STempFolder folder("tw_bounded_pipe_");
    ASSERT_FALSE(folder.Root().empty());
    const std::string pipe = folder.Native("fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    constexpr std::int64_t kLimit = 256 * 1024;
    std::atomic<bool> stop{false};
    const auto read_pipe = [&](std::string& bytes, int& error) {
        return ReadFileOrPipeBounded(pipe, kLimit, stop, bytes, error);
    };

    // A writer that opens after the reader and writes in two parts.
    {
        std::thread writer([&pipe] {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, "[Late]\n", 7), 7);
            EXPECT_EQ(::write(fd, "Driver = x\n", 11), 11);
            ::close(fd);
        });
        std::string bytes;
        int error = 0;
        EXPECT_TRUE(read_pipe(bytes, error)) << error;
        EXPECT_EQ(bytes, "[Late]\nDriver = x\n");
        writer.join();
    }

    // A writer that never stops: the reader lets go at the limit, and the
    // writer learns so from its next write.
    {
        std::thread writer([&pipe] {
            sigset_t broken_pipe;
            sigemptyset(&broken_pipe);
            sigaddset(&broken_pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            EXPECT_EQ(errno, EPIPE);
            ::close(fd);
        });
        std::string bytes;
        int error = 0;
        EXPECT_FALSE(read_pipe(bytes, error));
        EXPECT_EQ(error, EFBIG);
        EXPECT_LE(static_cast<std::int64_t>(bytes.size()), kLimit + 64 * 1024);
        writer.join();
    }

    // Nobody writes: the stop, given while the reader holds the pipe, ends it.
    {
        std::thread stopper([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!HoldsOpen(pipe) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            stop.store(true, std::memory_order_release);
        });
        std::string bytes;
        int error = 0;
        EXPECT_FALSE(read_pipe(bytes, error));
        EXPECT_EQ(error, ECANCELED);
        EXPECT_TRUE(bytes.empty());
        stopper.join();
        EXPECT_FALSE(HoldsOpen(pipe)) << "the stopped reader let go of the pipe";
    }
}

} // namespace
