#pragma once
// SFile: the thin owner of an open file that every text writer of the program
// uses, and the small file functions beside it (folders, existence, removal,
// cutting a path at its folder, writing a whole text file in an encoding).
//
// Paths are UTF-16 with '/' between components. Opening a file whose exact
// name is missing falls back to a name that differs only in case (see
// platform/core/file_names.h).
//
// A file the program replaces for the user must never be left half written,
// so SFile has two ways of writing:
//   - Open: the file itself, read and write in place (logs, appending, files
//     the program reads back while it writes);
//   - OpenForReplace + Commit: the data goes to a temporary file beside the
//     target, and Commit checks it, flushes it to the disk and renames it over
//     the target. Close or destruction without Commit throws the temporary
//     away and leaves the old file as it was.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/fixed_string.h"
#include "platform/core/atomic_file.h"
#include "platform/core/c_string.h"

// The text encodings of files. The numbers are those of script files, the
// save dialog's encoding choice and EncodingName.
enum class ETextEncoding : int {
    Ansi = 0,       // Windows-1252, no signature
    Utf16Le = 1,    // "UNICODE": UTF-16LE, signature FF FE
    Utf8 = 2,       // UTF-8 without signature
    Utf8Bom = 3,    // UTF-8 with the signature EF BB BF
    Undetected = 4, // a reader that has not looked at its file yet
    Utf16Be = 5,    // UTF-16BE, signature FE FF; read, and written by script saves only
};

// "ANSI", "UNICODE", "UTF-8", "UTF-8+bom" for 0-3, "UTF-16BE" for 5; "" for
// 4 and any other number.
const char16_t* EncodingName(int encoding);

class SFile {
public:
    enum class SeekOrigin { Begin, End };

    SFile() = default;
    // Closes the file; an uncommitted replacement is thrown away.
    ~SFile();
    SFile(const SFile&) = delete;
    SFile& operator=(const SFile&) = delete;

    // Closes whatever is open, then opens the file for reading (read_only) or
    // for reading and writing, creating it when missing if `create` is set.
    // A folder is refused. On failure returns false and, when `log_errors` is
    // set, logs at level 2 "Failed to open file: <path> with error: <reason>".
    bool Open(const char16_t* path, bool create, bool read_only, bool log_errors);

    // Closes whatever is open, then starts a replacement of `path`: writes go
    // to a new temporary file beside it, and `path` is untouched until Commit.
    // False (logged at level 2 when asked) when the folder takes no new file
    // or the path names something other than a regular file.
    bool OpenForReplace(const char16_t* path, bool log_errors);

    // Ends a replacement: every write is checked, the data reaches the disk
    // and the temporary takes the target's name. Returns false, with the old
    // file whole and `error` (when given) saying why, if anything failed;
    // the failure is logged at level 3 when the file was opened with
    // `log_errors`. The file is closed either way. For a file opened with
    // Open, Commit only closes it and returns true.
    bool Commit(CString* error = nullptr);

    // Closes the file; the handle becomes invalid. An uncommitted
    // replacement is thrown away (the target stays as it was).
    void Close();

    bool IsOpen() const {
        return m_handle >= 0 || m_replacement != nullptr;
    }
    // The descriptor of a file opened with Open; -1 otherwise.
    int GetHandle() const {
        return m_handle;
    }

    // Moves to offset 0 from the origin; false when closed, replacing or the
    // system refuses.
    bool Seek(SeekOrigin origin);
    bool SeekToBegin() {
        return Seek(SeekOrigin::Begin);
    }
    bool SeekToEnd() {
        return Seek(SeekOrigin::End);
    }
    // Empties the file and moves to its start. A replacement is empty until
    // written, so this succeeds there while nothing has been written yet.
    bool Truncate();

    // Reads up to `count` bytes at the current position, retrying short reads
    // until the count is reached or the file ends. Returns the bytes read (0
    // at the end of the file) or -1 when the system reports an error, or the
    // file is closed or being replaced.
    long long Read(void* buffer, std::size_t count);

    // True only when the file is open, `bytes` is not null and every byte was
    // written. A count of 0 writes nothing and succeeds.
    bool Write(const void* bytes, std::size_t count);

    // Writes the text in the file's encoding (no terminator): UTF-16LE units,
    // Windows-1252 bytes or UTF-8 bytes. A null text writes nothing. True when
    // every byte was written.
    bool WriteText(const char16_t* text);
    bool WriteText(std::u16string_view text);
    SFile& operator<<(const char16_t* text) {
        WriteText(text);
        return *this;
    }

    // Writes the UTF-16LE byte-order mark FF FE, whatever the encoding.
    bool WriteBOM();
    // Writes the signature of the file's encoding: FF FE for UTF-16LE,
    // EF BB BF for UTF-8 with signature, nothing otherwise.
    bool WriteSignature();

    // The ANSI switch: on (the state after construction) converts text to
    // Windows-1252, off writes UTF-16LE units.
    void SetAnsi(bool ansi) {
        m_encoding = ansi ? ETextEncoding::Ansi : ETextEncoding::Utf16Le;
    }
    bool IsAnsi() const {
        return m_encoding == ETextEncoding::Ansi;
    }
    // Any of the four file encodings; Undetected is taken as UTF-16LE.
    void SetEncoding(ETextEncoding encoding);
    ETextEncoding GetEncoding() const {
        return m_encoding;
    }
    // True once an ANSI write met a character Windows-1252 cannot hold (it
    // was written as '?'); reset by Open and OpenForReplace.
    bool HasLostCharacters() const {
        return m_lost_characters;
    }

private:
    int m_handle = -1;
    ETextEncoding m_encoding = ETextEncoding::Ansi;
    bool m_lost_characters = false;
    bool m_log_errors = false;
    bool m_written = false;
    std::unique_ptr<KAtomicFile> m_replacement;
    CString m_path;
    std::string m_scratch; // converted bytes, kept between writes to save allocations
};

// Writes `text` as the whole new contents of `path` in `encoding`, signature
// first, through a temporary file (the old file stays whole on failure).
// Returns false with `error` (when given) naming the path and the reason.
bool WriteTextFile(const char16_t* path, std::u16string_view text, ETextEncoding encoding, CString* error = nullptr);

// Index of the last '/' or backslash in the path; -1 when there is none.
int FindLastPathSeparator(std::u16string_view path);

// Ends the path at its last '/' or backslash (the file name and the separator go).
// A path without a separator, or whose last separator is its first
// character, is left as it is.
void CutAtLastBackslash(CString& path);
template <int N> void CutAtLastBackslash(KFixedString<N>& path) {
    const int separator = FindLastPathSeparator(path.View());
    if (separator > 0) {
        path.Truncate(separator);
    }
}

// Creates the folder and every missing parent. True when it exists
// afterwards (also when it existed already); false for an empty path, a path
// where a file stands in the way, or another failure.
bool CreateFolderPath(const char16_t* path);
// Creates a new empty file; false when something of that name exists already
// or the file cannot be created.
bool CreateEmptyFile(const char16_t* path);
// Deletes the file; true on success. Folders are not removed.
bool RemoveFile(const char16_t* path);
// True when the path names an existing file or folder, also when only a name
// differing in case exists.
bool FileExists(const char16_t* path);
