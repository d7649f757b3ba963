/*
 * Owns one open file, either a plain descriptor or a pending replacement, and turns UTF-16 text
 * into the bytes written to it. Both ways of opening call Close first, so m_handle and
 * m_replacement are never set together, and the other methods branch on which one is there. Text
 * goes from WriteText through AppendEncoded into Write, which serves both kinds. A replacement
 * reaches its target only through Commit; Close aborts it. The free functions below work on paths
 * alone and keep no state.
 */
#include "foundation/file.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/last_error.h"
#include "foundation/log.h"
#include "platform/core/atomic_file.h"
#include "platform/core/file_names.h"
#include "platform/core/text_convert.h"

namespace {

constexpr mode_t kNewFileMode = 0666; // less the umask, as every program creates user files
constexpr mode_t kNewFolderMode = 0777;

const unsigned char kUtf16LeSignature[] = {0xFF, 0xFE};
const unsigned char kUtf16BeSignature[] = {0xFE, 0xFF};
const unsigned char kUtf8Signature[] = {0xEF, 0xBB, 0xBF};

void LogLine(int level, std::u16string_view text) {
    KLog log(level);
    log.Append(text.data(), static_cast<int>(text.size()));
}

// Takes the error number as an argument instead of reading errno, which later calls may have
// changed by the time of logging.
void LogOpenFailure(const CString& path, int error_number) {
    KLastError error;
    error.Capture(static_cast<DWORD>(error_number));
    KLog(kLogWarning) << u"Failed to open file: " << path << u" with error: " << error.GetText();
}

// The native path of a program path, with the case-insensitive fallback.
std::string NativePath(std::u16string_view path) {
    return ResolvePathCase(ToFileSystemPath(path));
}

// Appends the UTF-16LE bytes of `text` to `out`.
void AppendUtf16Le(std::u16string_view text, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + text.size() * 2);
    // On a little-endian machine the units already lie in memory as the file needs them, so one
    // copy does. The other branch writes the low byte first: U+20AC becomes AC 20.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data() + start, text.data(), text.size() * 2);
    } else {
        char* bytes = out.data() + start;
        for (const char16_t unit : text) {
            *bytes++ = static_cast<char>(unit & 0xFF);
            *bytes++ = static_cast<char>(unit >> 8);
        }
    }
}

// Appends the UTF-16BE bytes of `text` to `out`.
void AppendUtf16Be(std::u16string_view text, std::string& out) {
    // High byte first, on any machine: U+20AC becomes 20 AC.
    out.reserve(out.size() + text.size() * 2);
    for (const char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
}

// Appends `text` in `encoding` (UTF-16LE for anything not ANSI or UTF-8);
// sets `lost` when an ANSI conversion had to replace a character.
void AppendEncoded(std::u16string_view text, ETextEncoding encoding, std::string& out, bool& lost) {
    switch (encoding) {
    case ETextEncoding::Ansi: {
        // The converter reports on this text alone. Merging its flag into `lost` keeps an earlier
        // loss on record when a later text converts whole.
        bool lost_here = false;
        out += Utf16ToAnsi(text, '?', &lost_here);
        lost = lost || lost_here;
        return;
    }
    case ETextEncoding::Utf8:
    case ETextEncoding::Utf8Bom: {
        // One UTF-16 unit needs at most 3 UTF-8 bytes (a surrogate pair takes 4 for its two
        // units), so the buffer grows to the worst case and is then cut to the length really
        // written. For U+00E9 it grows by 3 and ends 2 longer.
        const std::size_t start = out.size();
        out.resize(start + text.size() * 3);
        out.resize(start + Utf16ToUtf8(text, out.data() + start));
        return;
    }
    case ETextEncoding::Utf16Be:
        AppendUtf16Be(text, out);
        return;
    case ETextEncoding::Utf16Le:
    case ETextEncoding::Undetected:
        AppendUtf16Le(text, out);
        return;
    }
}

// The views point into the static arrays above, so they stay valid after the call. Encodings
// without a signature, and Undetected, give an empty view.
std::string_view SignatureOf(ETextEncoding encoding) {
    const char* utf16 = reinterpret_cast<const char*>(kUtf16LeSignature);
    const char* utf8 = reinterpret_cast<const char*>(kUtf8Signature);
    switch (encoding) {
    case ETextEncoding::Utf16Le:
        return {utf16, sizeof kUtf16LeSignature};
    case ETextEncoding::Utf16Be:
        return {reinterpret_cast<const char*>(kUtf16BeSignature), sizeof kUtf16BeSignature};
    case ETextEncoding::Utf8Bom:
        return {utf8, sizeof kUtf8Signature};
    default:
        return {};
    }
}

} // namespace

const char16_t* EncodingName(int encoding) {
    // The position is the ETextEncoding number, so the empty string at 4 must stay to keep
    // UTF-16BE at 5.
    static const char16_t* const kNames[] = {u"ANSI", u"UNICODE", u"UTF-8", u"UTF-8+bom", u"", u"UTF-16BE"};
    if (encoding < 0 || encoding >= static_cast<int>(std::size(kNames))) {
        return u"";
    }
    return kNames[encoding];
}

// ---------------------------------------------------------------------------
// SFile

SFile::~SFile() {
    Close();
}

// Drops whatever was open even if the new open then fails, leaving the object closed in that case.
// The encoding is not reset and carries over from one file to the next.
bool SFile::Open(const char16_t* path, bool create, bool read_only, bool log_errors) {
    Close();
    m_path = path;
    m_log_errors = log_errors;
    m_lost_characters = false;
    m_written = false;
    // An empty path makes no system call, so this is the reason reported for it.
    int error_number = ENOENT;
    if (!m_path.IsEmpty()) {
        const std::string native = NativePath(m_path.View());
        int flags = (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC;
        if (create) {
            flags |= O_CREAT;
        }
        // A pipe in a file's place (a named one, /dev/stdin) would hold the
        // open until some process writes to it, on whichever thread asked.
        // Opened without waiting, it reads as empty when no writer is there;
        // the reads after it wait as for any file.
        if (read_only) {
            flags |= O_NONBLOCK;
        }
        int fd;
        do {
            fd = ::open(native.c_str(), flags, kNewFileMode);
        } while (fd < 0 && errno == EINTR);
        // Saved at once, because the calls that follow, logging included, may overwrite errno.
        error_number = errno;
        if (fd >= 0) {
            struct stat info;
            // A folder opens for reading on this system but is no file to the
            // program; refuse it here rather than fail at the first read.
            if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
                if (read_only) {
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                }
                m_handle = fd;
                return true;
            }
            error_number = EISDIR;
            ::close(fd);
        }
    }
    if (log_errors) {
        LogOpenFailure(m_path, error_number);
    }
    // The caller may tell the user why: errno names the reason, a folder's
    // too, which opened.
    errno = error_number;
    return false;
}

bool SFile::OpenForReplace(const char16_t* path, bool log_errors) {
    Close();
    m_path = path;
    m_log_errors = log_errors;
    m_lost_characters = false;
    m_written = false;
    auto replacement = std::make_unique<KAtomicFile>();
    std::u16string error;
    // An existing file whose name differs in case is the one to replace, not
    // a sibling to create beside it.
    const std::u16string target = Utf8ToUtf16(NativePath(m_path.View()));
    if (m_path.IsEmpty() || !replacement->Open(target, kNewFileModeDefault, &error)) {
        if (log_errors) {
            // No text from the replacement means, for one, that the path was empty and its Open
            // was never called; the system's "no such file" reason stands in.
            if (error.empty()) {
                LogOpenFailure(m_path, ENOENT);
            } else {
                LogLine(kLogWarning, error);
            }
        }
        return false;
    }
    // Stored only after success, so IsOpen stays false when the replacement could not be started.
    m_replacement = std::move(replacement);
    return true;
}

bool SFile::Commit(CString* error) {
    if (!m_replacement) {
        Close();
        return true;
    }
    std::u16string reason;
    const bool committed = m_replacement->Commit(&reason);
    // The replacement goes before the outcome is reported, so the object is closed on success and
    // failure alike, and a second Commit simply returns true.
    m_replacement.reset();
    if (!committed) {
        if (error) {
            *error = CString(reason);
        }
        if (m_log_errors) {
            LogLine(kLogError, reason);
        }
    }
    return committed;
}

// May be called repeatedly: each part is cleared as it is released, so a second call finds nothing
// to do.
void SFile::Close() {
    if (m_handle >= 0) {
        ::close(m_handle);
        m_handle = -1;
    }
    if (m_replacement) {
        m_replacement->Abort();
        m_replacement.reset();
    }
}

bool SFile::Seek(SeekOrigin origin) {
    if (m_handle < 0) {
        return false;
    }
    return ::lseek(m_handle, 0, origin == SeekOrigin::Begin ? SEEK_SET : SEEK_END) >= 0;
}

bool SFile::Truncate() {
    if (m_replacement) {
        // A replacement cannot be emptied again once Write has been given any bytes, even if that
        // write failed.
        return !m_written;
    }
    if (m_handle < 0) {
        return false;
    }
    // ftruncate leaves the file offset alone. Without the seek, a file at offset 500 would get its
    // next write there, behind 500 zero bytes.
    return ::lseek(m_handle, 0, SEEK_SET) == 0 && ::ftruncate(m_handle, 0) == 0;
}

long long SFile::Read(void* buffer, std::size_t count) {
    // A null buffer is accepted with a count of 0, which reads nothing and returns 0.
    if (m_handle < 0 || (!buffer && count > 0)) {
        return -1;
    }
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(m_handle, bytes + done, count - done);
        // A signal before any data arrived is no error, so the read is repeated. A real error
        // returns -1 even if earlier rounds filled part of the buffer.
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // End of file ends the loop early. Asked for 10 bytes with 4 left, the first read gives 4,
        // the second 0, and the result is 4.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

bool SFile::Write(const void* bytes, std::size_t count) {
    if (!IsOpen() || !bytes) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // Set before the attempt, because a write that fails may still have put some bytes out;
    // Truncate depends on this.
    m_written = true;
    if (m_replacement) {
        return m_replacement->Write(bytes, count);
    }
    const char* data = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(m_handle, data, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 counts as failure too; otherwise the loop could repeat without progress. A
        // short write moves `data` on and tries the rest.
        if (written <= 0) {
            return false;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Stops at the first zero unit, whereas the view overload writes its whole length, zero units
// included. A null text still gives false on a closed file.
bool SFile::WriteText(const char16_t* text) {
    if (!text) {
        return IsOpen();
    }
    return WriteText(std::u16string_view(text));
}

bool SFile::WriteText(std::u16string_view text) {
    if (!IsOpen()) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    // Here the text in memory is already the file's bytes, so it skips the scratch buffer.
    if (m_encoding == ETextEncoding::Utf16Le && std::endian::native == std::endian::little) {
        return Write(text.data(), text.size() * sizeof(char16_t));
    }
    m_scratch.clear();
    // Each call is converted on its own, so with UTF-8 a surrogate pair must not be split between
    // two calls. The flag only ever goes from false to true here.
    AppendEncoded(text, m_encoding, m_scratch, m_lost_characters);
    return Write(m_scratch.data(), m_scratch.size());
}

bool SFile::WriteBOM() {
    return Write(kUtf16LeSignature, sizeof kUtf16LeSignature);
}

bool SFile::WriteSignature() {
    const std::string_view signature = SignatureOf(m_encoding);
    // An empty signature has a null data pointer, which Write would refuse, so it is answered by
    // whether the file is open.
    return signature.empty() ? IsOpen() : Write(signature.data(), signature.size());
}

void SFile::SetEncoding(ETextEncoding encoding) {
    // Keeps Undetected out of m_encoding. Only later writes are affected; text already written
    // stays as it is.
    m_encoding = encoding == ETextEncoding::Undetected ? ETextEncoding::Utf16Le : encoding;
}

// ---------------------------------------------------------------------------
// Whole files and small functions

bool WriteTextFile(const char16_t* path, std::u16string_view text, ETextEncoding encoding, CString* error) {
    // Must come before SignatureOf, which has no signature for Undetected, while AppendEncoded
    // would write UTF-16LE for it. Mapping it first gives the text its FF FE.
    if (encoding == ETextEncoding::Undetected) {
        encoding = ETextEncoding::Utf16Le;
    }
    std::string bytes(SignatureOf(encoding));
    bool lost = false;
    AppendEncoded(text, encoding, bytes, lost);
    std::u16string reason;
    const std::u16string target = Utf8ToUtf16(NativePath(path ? std::u16string_view(path) : std::u16string_view()));
    const bool written = WriteFileAtomically(
        target, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, kNewFileModeDefault, &reason);
    if (!written && error) {
        *error = CString(reason);
    }
    return written;
}

// Accepts both separators, mixed too: in `a/b\c` the result is 3.
int FindLastPathSeparator(std::u16string_view path) {
    const std::size_t separator = path.find_last_of(u"/\\");
    return separator == std::u16string_view::npos ? -1 : static_cast<int>(separator);
}

void CutAtLastBackslash(CString& path) {
    const int separator = FindLastPathSeparator(path.View());
    // With `/usr/lib` the separator is at 4 and `/usr` remains. At 0, as in `/etc`, cutting would
    // leave an empty path instead of the root.
    if (separator > 0) {
        path = path.Left(separator);
    }
}

// For `/a/b/c` the search starts at index 1, past the root slash, and makes `/a`, then `/a/b`. The
// last search finds nothing, and substr with npos takes the whole path.
bool CreateFolderPath(const char16_t* path) {
    if (!path || !*path) {
        return false;
    }
    const std::string native = ToFileSystemPath(path);
    // Each prefix ending before a '/' is a parent to make; the whole path is
    // the last. A parent that exists already (as a folder) is no failure.
    for (std::size_t end = native.find('/', 1);; end = native.find('/', end + 1)) {
        const std::string prefix = native.substr(0, end);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
    }
    // mkdir reports EEXIST for a plain file as well, so only this check tells whether the path
    // ended up as a folder.
    struct stat info;
    return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateEmptyFile(const char16_t* path) {
    if (!path || !*path) {
        return false;
    }
    // O_EXCL makes the test for an existing name and the creation one step, so no other process
    // can slip a file in between. The name is used exactly as given, without the case fallback.
    const int fd = ::open(ToFileSystemPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool RemoveFile(const char16_t* path) {
    if (!path || !*path) {
        return false;
    }
    // Works on the exact name only. FileExists may find a file under a name of different case that
    // this call does not delete.
    return ::unlink(ToFileSystemPath(path).c_str()) == 0;
}

bool FileExists(const char16_t* path) {
    if (!path || !*path) {
        return false;
    }
    struct stat info;
    // stat follows links, so a link whose target is gone counts as missing.
    return ::stat(NativePath(path).c_str(), &info) == 0;
}
