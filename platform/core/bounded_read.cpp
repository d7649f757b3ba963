#include "platform/core/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

} // namespace

bool ReadToEndBounded(int fd, std::int64_t max_bytes, std::string& bytes, int& error_number) {
    bytes.clear();
    char chunk[kReadChunkBytes];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error_number = errno;
            return false;
        }
        if (count == 0) {
            return true;
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
        if (static_cast<std::int64_t>(bytes.size()) > max_bytes) {
            error_number = EFBIG;
            return false;
        }
    }
}

bool ReadFileBounded(const std::string& path, std::int64_t max_bytes, std::string& bytes, int& error_number) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_number = errno;
        return false;
    }
    struct stat status {};
    bool read = false;
    if (::fstat(fd, &status) != 0) {
        error_number = errno;
    } else if (S_ISDIR(status.st_mode)) {
        error_number = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
        error_number = EINVAL;
    } else if (status.st_size > max_bytes) {
        error_number = EFBIG;
    } else {
        read = ReadToEndBounded(fd, max_bytes, bytes, error_number);
    }
    ::close(fd);
    return read;
}
