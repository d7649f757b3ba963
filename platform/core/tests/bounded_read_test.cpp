#include "platform/core/bounded_read.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/stat.h>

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
    }
}

} // namespace
