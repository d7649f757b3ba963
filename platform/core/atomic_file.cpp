#include "platform/core/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/text_convert.h"

namespace {

std::atomic<AtomicFileWriteHook> g_write_hook{nullptr};

// A temporary name is ".<name>.tw<pid>.<6 random characters>", so a long
// file name is cut to keep the temporary within the file system's name limit.
// The pid tells a later save whether the writer of a left-over temporary is
// still alive.
constexpr std::size_t kMaxBaseInTemporary = 200;
constexpr std::size_t kRandomSuffixLength = 6;
constexpr int kTemporaryNameAttempts = 100;
constexpr char kPidMark[] = "tw";
// A temporary untouched this long is stale even when a process with its pid
// lives (a pid reused after a crash): a live writer keeps writing to it.
constexpr time_t kStaleTemporarySeconds = 15 * 60;
// Group and other permission bits.
constexpr mode_t kSharedModeBits = 077;

std::u16string SystemErrorText(int error_number) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in `buffer`.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return Utf8ToUtf16(text != nullptr ? text : "unknown error");
}

// Cuts UTF-8 at most `limit` bytes long without splitting a character.
std::string CutUtf8(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(getpid())};
    std::string suffix(kRandomSuffixLength, 'x');
    for (char& ch : suffix) {
        ch = kAlphabet[generator() % (sizeof kAlphabet - 1)];
    }
    return suffix;
}

ssize_t WriteSome(int fd, const void* data, std::size_t size) {
    const AtomicFileWriteHook hook = g_write_hook.load(std::memory_order_acquire);
    return hook != nullptr ? hook(fd, data, size) : ::write(fd, data, size);
}

// The folder a file lies in; "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsAsciiDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

bool IsAsciiAlphaNumeric(char ch) {
    return IsAsciiDigit(ch) || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// The pid in a folder entry named as this writer names the temporaries of
// `stem` (".<name>."): "tw<pid>.<6 letters or digits>"; 0 for any other name.
pid_t TemporaryOwner(std::string_view entry, std::string_view stem) {
    if (entry.size() <= stem.size() || entry.substr(0, stem.size()) != stem) {
        return 0;
    }
    std::string_view rest = entry.substr(stem.size());
    constexpr std::string_view kMark(kPidMark);
    if (rest.substr(0, kMark.size()) != kMark) {
        return 0;
    }
    rest.remove_prefix(kMark.size());
    std::size_t digits = 0;
    pid_t pid = 0;
    constexpr pid_t kMaxPidBeforeDigit = INT_MAX / 10 - 9;
    while (digits < rest.size() && IsAsciiDigit(rest[digits])) {
        if (pid > kMaxPidBeforeDigit) {
            return 0;
        }
        pid = pid * 10 + (rest[digits] - '0');
        ++digits;
    }
    rest.remove_prefix(digits);
    if (digits == 0 || rest.size() != kRandomSuffixLength + 1 || rest[0] != '.') {
        return 0;
    }
    for (const char ch : rest.substr(1)) {
        if (!IsAsciiAlphaNumeric(ch)) {
            return 0;
        }
    }
    return pid;
}

// A folder entry named as the temporaries of `stem` were named before they
// carried their writer's pid: ".<name>.<6 letters or digits>". Six letters of
// one case are taken for a word, not a random suffix, so a user's own
// ".<name>.backup" is never taken for one.
bool IsPidlessTemporary(std::string_view entry, std::string_view stem) {
    if (entry.size() != stem.size() + kRandomSuffixLength || entry.substr(0, stem.size()) != stem) {
        return false;
    }
    const std::string_view suffix = entry.substr(stem.size());
    if (!std::all_of(suffix.begin(), suffix.end(), IsAsciiAlphaNumeric)) {
        return false;
    }
    const auto is_lower = [](char ch) { return ch >= 'a' && ch <= 'z'; };
    const auto is_upper = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
    return !std::all_of(suffix.begin(), suffix.end(), is_lower) && !std::all_of(suffix.begin(), suffix.end(), is_upper);
}

bool IsProcessAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes temporaries a killed save of the same target left behind: those
// whose writer is gone, and any untouched for kStaleTemporarySeconds. Only
// regular files of this writer's own naming for this one target are
// considered; a temporary of a live save is left alone. A temporary of the
// naming without a pid has no writer to ask about, so only its age tells.
void RemoveStaleTemporaries(const std::string& folder, const std::string& stem_name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name, stem_name);
        const bool pidless = owner <= 0 && IsPidlessTemporary(entry->d_name, stem_name);
        if (owner <= 0 && !pidless) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        const bool writer_gone = !pidless && owner != ::getpid() && !IsProcessAlive(owner);
        if (writer_gone || now - info.st_mtime > kStaleTemporarySeconds) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Makes the rename itself durable; file systems that cannot sync a folder
// report EINVAL, and the data is in place by then either way.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void SetAtomicFileWriteHookForTesting(AtomicFileWriteHook hook) {
    g_write_hook.store(hook, std::memory_order_release);
}

bool WriteFileAtomically(std::u16string_view path, std::span<const std::uint8_t> bytes, int new_file_mode,
                         std::u16string* error) {
    KAtomicFile file;
    if (!file.Open(path, new_file_mode, error)) {
        return false;
    }
    file.Write(bytes);
    return file.Commit(error);
}

KAtomicFile::~KAtomicFile() {
    Abort();
}

void KAtomicFile::Fail(const char* what, int error_number) {
    Fail(what, SystemErrorText(error_number));
}

void KAtomicFile::Fail(const char* what, std::u16string_view reason) {
    if (!m_error.empty()) {
        return; // the first failure is the one worth reporting
    }
    m_error = Utf8ToUtf16(what);
    m_error += Utf8ToUtf16(m_target);
    m_error += u" with error: ";
    m_error += reason;
}

bool KAtomicFile::Open(std::u16string_view path, int new_file_mode, std::u16string* error) {
    Abort();
    m_error.clear();
    m_target = Utf16ToUtf8(path);
    m_target_exists = false;

    auto refuse = [&]() {
        if (error != nullptr) {
            *error = m_error;
        }
        return false;
    };

    if (m_target.empty()) {
        Fail("Failed to write file: ", ENOENT);
        return refuse();
    }

    struct stat info {};
    if (::lstat(m_target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(m_target.c_str(), nullptr);
        if (resolved == nullptr) {
            Fail("Failed to resolve the link: ", errno);
            return refuse();
        }
        m_target = resolved;
        std::free(resolved);
    }

    if (::stat(m_target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            Fail("Failed to write file: ", S_ISDIR(info.st_mode) ? SystemErrorText(EISDIR) : u"not a regular file");
            return refuse();
        }
        // A file the user made read-only stays unwritten, as an in-place
        // write would have; renaming over it would silently replace it.
        if (::access(m_target.c_str(), W_OK) != 0) {
            Fail("Failed to write file: ", errno);
            return refuse();
        }
        m_target_exists = true;
        m_mode = info.st_mode & 07777;
        // A file of the program's own (asked for without group or other
        // bits) is closed to others on every save, whatever it was made with.
        if ((new_file_mode & kSharedModeBits) == 0) {
            m_mode &= ~kSharedModeBits;
        }
        m_owner = info.st_uid;
        m_group = info.st_gid;
    } else if (errno != ENOENT) {
        Fail("Failed to write file: ", errno);
        return refuse();
    }

    const std::string folder = FolderOf(m_target);
    const std::string stem_name = "." + CutUtf8(NameOf(m_target), kMaxBaseInTemporary) + ".";
    RemoveStaleTemporaries(folder, stem_name);
    const std::string stem = (folder == "/" ? "/" : folder + "/") + stem_name + kPidMark + std::to_string(::getpid());
    // An existing file gets its own mode at Commit; until then nobody else may
    // read the half-written copy.
    const mode_t create_mode = m_target_exists ? 0600 : static_cast<mode_t>(new_file_mode & 07777);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        m_temporary = stem + "." + RandomSuffix();
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (m_fd >= 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int open_error = errno;
    m_temporary.clear();
    Fail("Failed to create a temporary file beside: ", open_error);
    return refuse();
}

bool KAtomicFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0 || !m_error.empty()) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = WriteSome(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Failed to write file: ", errno);
            return false;
        }
        if (written == 0) {
            Fail("Failed to write file: ", EIO);
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool KAtomicFile::Commit(std::u16string* error) {
    auto refuse = [&]() {
        if (error != nullptr) {
            *error = m_error;
        }
        Abort();
        return false;
    };
    if (m_fd < 0) {
        Fail("Failed to write file: ", u"the file is not open");
        return refuse();
    }
    if (!m_error.empty()) {
        return refuse();
    }
    if (::fsync(m_fd) != 0) {
        Fail("Failed to flush file to disk: ", errno);
        return refuse();
    }
    if (m_target_exists) {
        if (::fchmod(m_fd, m_mode) != 0) {
            Fail("Failed to set the permissions of file: ", errno);
            return refuse();
        }
        // Only root (or a member of the group) may hand the copy back to the
        // old owner; anyone else gets their own file, as any editor would.
        if (::fchown(m_fd, m_owner, m_group) != 0) {
            (void)::fchown(m_fd, static_cast<uid_t>(-1), m_group);
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        Fail("Failed to write file: ", errno);
        return refuse();
    }
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Fail("Failed to replace file: ", errno);
        return refuse();
    }
    m_temporary.clear();
    SyncFolder(FolderOf(m_target));
    return true;
}

void KAtomicFile::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}
