#include "platform/core/bounded_read.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

bool IsStopped(const std::atomic<bool>* stop, int& error_number) {
    if (stop == nullptr || !stop->load(std::memory_order_acquire)) {
        return false;
    }
    error_number = ECANCELED;
    return true;
}

// Takes one read's outcome into `bytes`: false when the read failed or took
// the bytes past the limit, with the reason in `error_number`.
bool TakeRead(ssize_t count, const char* chunk, std::int64_t max_bytes, std::string& bytes, int& error_number) {
    if (count < 0) {
        error_number = errno;
        return false;
    }
    bytes.append(chunk, static_cast<std::size_t>(count));
    if (static_cast<std::int64_t>(bytes.size()) > max_bytes) {
        error_number = EFBIG;
        return false;
    }
    return true;
}

bool ReadToEnd(int fd, std::int64_t max_bytes, const std::atomic<bool>* stop, std::string& bytes, int& error_number) {
    bytes.clear();
    char chunk[kReadChunkBytes];
    for (;;) {
        if (IsStopped(stop, error_number)) {
            return false;
        }
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0) {
            return true;
        }
        if (!TakeRead(count, chunk, max_bytes, bytes, error_number)) {
            return false;
        }
    }
}

// A pipe opened without waiting reads as ended while no writer has come yet,
// so each read waits in poll first: the pipe reports a hang-up only once a
// writer has opened and closed it. The wait is cut into slices, so that the
// stop flag is looked at while the pipe is silent.
bool ReadPipeToEnd(int fd, std::int64_t max_bytes, const std::atomic<bool>& stop, std::string& bytes,
                   int& error_number) {
    bytes.clear();
    char chunk[kReadChunkBytes];
    for (;;) {
        if (IsStopped(&stop, error_number)) {
            return false;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, kBoundedReadStopCheckMs);
        if (ready < 0 && errno != EINTR) {
            error_number = errno;
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count == 0) {
            return true;
        }
        if (!TakeRead(count, chunk, max_bytes, bytes, error_number)) {
            return false;
        }
    }
}

// Opens `path` without waiting on it (a FIFO would wait for a writer) and
// reads it: a regular file always, a pipe only when `stop` is given.
bool ReadPath(const std::string& path, std::int64_t max_bytes, const std::atomic<bool>* stop, std::string& bytes,
              int& error_number) {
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
    } else if (S_ISFIFO(status.st_mode) && stop != nullptr) {
        read = ReadPipeToEnd(fd, max_bytes, *stop, bytes, error_number);
    } else if (!S_ISREG(status.st_mode)) {
        error_number = EINVAL;
    } else if (status.st_size > max_bytes) {
        error_number = EFBIG;
    } else {
        read = ReadToEnd(fd, max_bytes, stop, bytes, error_number);
    }
    ::close(fd);
    return read;
}

} // namespace

bool ReadToEndBounded(int fd, std::int64_t max_bytes, std::string& bytes, int& error_number) {
    return ReadToEnd(fd, max_bytes, nullptr, bytes, error_number);
}

bool ReadFileBounded(const std::string& path, std::int64_t max_bytes, std::string& bytes, int& error_number) {
    return ReadPath(path, max_bytes, nullptr, bytes, error_number);
}

bool ReadFileOrPipeBounded(const std::string& path, std::int64_t max_bytes, const std::atomic<bool>& stop,
                           std::string& bytes, int& error_number) {
    return ReadPath(path, max_bytes, &stop, bytes, error_number);
}
