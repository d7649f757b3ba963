#pragma once
// Replacing a file so that a reader (or a crash, or a full disk) never sees it
// half written: the new contents go to a temporary file in the same folder,
// every write is checked, the data is flushed to the disk, and only then is the
// temporary renamed over the old file. Any failure removes the temporary and
// leaves the old file exactly as it was.
//
// The replacement keeps the old file's permission bits (and, where allowed, its
// owner and group); a new file gets the mode the caller gives, less the umask.
// A caller that asks for a mode without group or other bits (the program's own
// files: settings, session, history) gets those bits taken from a replaced
// file as well; a user's document (asked for with kNewFileModeDefault) keeps
// its modes.
//
// A save killed before its rename leaves its temporary behind; the next save
// of the same file removes such temporaries once their writer is no longer
// running (or they lay untouched for some minutes). Temporaries named without
// their writer's pid, as earlier versions named them, go once they lay
// untouched that long.
// A path that is a symbolic link replaces the file the link points at, so the
// link survives. Paths are UTF-16 in the program and UTF-8 on the disk.
//
// Every file the program writes for the user (settings, scripts, sessions,
// history, exports) goes through here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

// Mode of a new file for user documents; the program's own files pass 0600.
inline constexpr int kNewFileModeDefault = 0666;

// Writes `bytes` as the new contents of `path`. Returns true when the file now
// holds exactly those bytes. Returns false, with the old file (if any) left
// untouched and no temporary left behind, when the folder cannot take a new
// file, a write or the flush to disk fails, or the rename fails; `error` (when
// given) then holds a message naming the path and the system's reason.
bool WriteFileAtomically(std::u16string_view path, std::span<const std::uint8_t> bytes,
                         int new_file_mode = kNewFileModeDefault, std::u16string* error = nullptr);

// The streaming form, for writers that produce a file piece by piece:
//
//     KAtomicFile file;
//     if (!file.Open(path, 0600, &error)) { ... }
//     file.Write(...); file.Write(...);     // failures are remembered
//     if (!file.Commit(&error)) { ... }     // the old file is still whole
//
// Destroying an open file without Commit aborts it: the temporary goes and the
// old file stays. Not copyable; one writer per object, one thread at a time.
class KAtomicFile {
public:
    KAtomicFile() = default;
    ~KAtomicFile();
    KAtomicFile(const KAtomicFile&) = delete;
    KAtomicFile& operator=(const KAtomicFile&) = delete;

    // Creates the temporary file beside `path`. False (with `error` set) when
    // the target is not a regular file, is not writable by this process, or
    // the folder refuses a new file; no file is then left anywhere. An object
    // already open is aborted first.
    bool Open(std::u16string_view path, int new_file_mode = kNewFileModeDefault, std::u16string* error = nullptr);

    // Appends the bytes to the temporary. After the first failure every later
    // write does nothing and returns false, and Commit fails with the reason of
    // that first failure.
    bool Write(const void* data, std::size_t size);
    bool Write(std::span<const std::uint8_t> bytes) {
        return Write(bytes.data(), bytes.size());
    }

    // Flushes the data to the disk, sets the permissions and renames the
    // temporary over the target. False (with `error` set) when any step, or
    // any earlier Write, failed; the temporary is then removed and the target
    // is unchanged. The object is closed afterwards either way.
    bool Commit(std::u16string* error = nullptr);

    // Removes the temporary without touching the target. Nothing when closed.
    void Abort();

    bool IsOpen() const {
        return m_fd >= 0;
    }
    // The UTF-8 path the data will end up at (a link's target, resolved).
    const std::string& GetTargetPath() const {
        return m_target;
    }
    // The UTF-8 path of the temporary while open, empty otherwise: for a
    // library that writes a whole file by its name (then Commit as usual).
    const std::string& GetTemporaryPath() const {
        return m_temporary;
    }

private:
    void Fail(const char* what, int error_number);
    void Fail(const char* what, std::u16string_view reason);

    int m_fd = -1;
    std::string m_target;    // UTF-8, the final name
    std::string m_temporary; // UTF-8, the temporary beside it
    bool m_target_exists = false;
    mode_t m_mode = 0; // the mode the file gets; only set for an existing target
    uid_t m_owner = 0;
    gid_t m_group = 0;
    std::u16string m_error; // empty while every step succeeded
};

// Tests only: every data write of KAtomicFile goes through this function in
// place of ::write (same contract: bytes written, or -1 with errno set), so a
// test can make a write fail even as root, where permissions stop nothing.
// nullptr restores ::write.
using AtomicFileWriteHook = ssize_t (*)(int fd, const void* data, std::size_t size);
void SetAtomicFileWriteHookForTesting(AtomicFileWriteHook hook);
