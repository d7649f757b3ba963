#pragma once
// Reading and writing script files: the text of one editor buffer on disk.
//
// These functions know nothing of the buffer itself. Loading hands each line
// to an IScriptLineSink and saving takes the lines from an IScriptLineSource,
// so the buffer's LoadFromFile, SaveToFile and IsFileChangedOnDisk are thin
// layers over them, and a failed load can fill a fresh buffer that is thrown
// away rather than a half-filled live one.
//
// For timing a load (bench/buffer_bench): CTextBuffer::LoadFromFile(path),
// defined in editor/text_buffer_file.cpp, is the whole load as the editor
// does it (read and decode into a fresh buffer, take its text, FinishLoad).
// The lines go straight into the fresh buffer, so the peak stays near the
// buffer's own size.
//
// Encodings are the numbers of the buffer's encoding field (ETextEncoding of
// foundation/file.h): 0 ANSI (Windows-1252), 1 UTF-16LE with signature, 2
// UTF-8, 3 UTF-8 with signature, 5 UTF-16BE with signature, and 6 for the
// encoding a file without signature declares in its first lines
// (declared_charset.h: SET client_encoding, SET NAMES), which is read before
// anything is decoded and then decides: such a file is read in it (UTF-8
// with malformed bytes as U+FFFD, never ANSI, when it declares UTF-8) and
// saved in it. Otherwise a file of ASCII alone (or empty) reads as UTF-8;
// ANSI is only a file whose bytes are Windows-1252 and no valid UTF-8. A new
// buffer is UTF-8. Line-ending
// modes: 0 (a new buffer's) and 2 write LF, 1 writes CR LF, 3 writes CR.
//
// A load and a save without an edit in between give the file back byte for
// byte. A file of mixed line ends takes the mode of its most frequent line
// end (ties go to CR LF, then LF, then CR) for the lines typed into it, and
// every line read keeps the break the file held after it: a literal or a
// body that spans lines keeps its CR LF or lone CR, in the file and on its
// way to the server. Two exceptions are never silent (the load logs each at
// level 2 and gives the caller a notice to show the user):
//   - malformed bytes (an invalid UTF-8 sequence, half a UTF-16 unit at the
//     end) are read as U+FFFD and written so;
//   - a UTF-16LE file recognised without its signature is written with it.
// A line break at the end of the file is the end of its last line: the
// buffer then holds an empty last line after it, so a save writes the break
// again, and a file that ends without one is saved without one. NUL
// characters are text like any other.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

inline constexpr int kScriptEncodingAnsi = 0;
inline constexpr int kScriptEncodingUtf16Le = 1;
inline constexpr int kScriptEncodingUtf8 = 2;
inline constexpr int kScriptEncodingUtf8Bom = 3;
// Only as an argument of a save: the buffer's current encoding.
inline constexpr int kScriptEncodingKeep = 4;
inline constexpr int kScriptEncodingUtf16Be = 5;
// The encoding the file's own text declares (declared_charset.h), other than
// UTF-8 and Windows-1252: read and written in it, by its iconv name.
inline constexpr int kScriptEncodingCharset = 6;

inline bool IsScriptEncoding(int encoding) {
    return (encoding >= kScriptEncodingAnsi && encoding <= kScriptEncodingUtf8Bom) ||
           encoding == kScriptEncodingUtf16Be || encoding == kScriptEncodingCharset;
}

// A new buffer, or a file with no line break: the platform's own line end,
// LF on Linux.
inline constexpr int kLineEndingDefault = 0;
inline constexpr int kLineEndingCrLf = 1;
inline constexpr int kLineEndingLf = 2;
inline constexpr int kLineEndingCr = 3;

// The text between two lines of a buffer with that line ending, as the
// program hands the text on (to a server, to the clipboard). A CR-only file
// is joined with CR LF there: a lone CR does not end a "--" comment for every
// server. Saving writes each mode's own break.
inline const char16_t* LineEndText(int line_ending) {
    return line_ending == kLineEndingLf || line_ending == kLineEndingDefault ? u"\n" : u"\r\n";
}

// `text` with every line break (CR LF, a lone LF, a lone CR) written as
// LineEndText(line_ending) and nothing else changed: for text the program
// hands on whole, made of parts with line ends of their own.
CString WithLineEnds(std::u16string_view text, int line_ending);

// Why the text of a buffer read from a file cannot go to a server as the
// file holds it; empty when it can. `text` is what would run, its first line
// being the buffer's line `first_line` (0-based; -1 when unknown), of a
// buffer read in `encoding` with `replaced_bytes` set when the read turned
// malformed bytes into U+FFFD; `file_head` is the buffer's first lines,
// where a file says its encoding. Refused, with the line named:
//   - a U+FFFD from such bytes (raw bytes in a literal, a file mixing
//     encodings): nothing can send the bytes the file holds there;
//   - a file read as ANSI (Windows-1252) whose head does not say it is (a
//     declared_charset.h line naming Windows-1252): its bytes were read by
//     a guess, or against what the file says.
CString UnsendableFileTextReason(std::u16string_view text, int first_line, int encoding, bool replaced_bytes,
                                 std::u16string_view file_head);

// Where a backup number search gives up. Far beyond any real day's saves; it
// only keeps a folder that answers "exists" for every name from looping.
inline constexpr int kMaxBackupNumber = 100000;

// Receives the lines of a file being read, in order, without line breaks.
class IScriptLineSink {
public:
    virtual ~IScriptLineSink() = default;
    virtual void AppendLine(std::u16string_view text) = 0;
    // The break that ended the line appended last, as the file held it
    // (kLineEndingCrLf, kLineEndingLf or kLineEndingCr); not told for a last
    // line without one.
    virtual void EndLastLine(int /*line_ending*/) {
    }
};

// Gives the lines of a buffer being saved.
class IScriptLineSource {
public:
    virtual ~IScriptLineSource() = default;
    virtual int GetLineCount() const = 0;
    virtual std::u16string_view GetLine(int line) const = 0;
    // The break after the line when it has one of its own (the file held
    // it so); kLineEndingDefault for the save's line-ending mode.
    virtual int GetLineEnd(int /*line*/) const {
        return kLineEndingDefault;
    }
};

// What a successful read learnt about the file.
struct SScriptFileInfo {
    int encoding = kScriptEncodingUtf16Le;
    // With kScriptEncodingCharset: the declared encoding's iconv name.
    std::string charset;
    int line_ending = kLineEndingLf;
    bool read_only = false;
    FILETIME last_write{0, 0};
    // More than one kind of line end; each line keeps its own.
    bool mixed_line_ends = false;
    // Characters read as U+FFFD from malformed bytes.
    int replaced_characters = 0;
    // What a save will write differently from what was read, for the user;
    // empty when a save gives the file back as it was.
    CString notice;
};

// The line-ending mode of a file with these counts of CR LF pairs, lone LFs
// and lone CRs: the most frequent, ties going to CR LF, then LF, then CR; LF
// for a file without any line break.
int DetectLineEnding(int crlf_pairs, int lone_line_feeds, int lone_carriage_returns);

// Told, every kScriptReadProgressChars bytes or so, how far a read has
// come: the bytes read so far and the file's size as its status gives it. Returning false stops the
// read, which then fails.
using ScriptReadProgress = std::function<bool(std::int64_t bytes_read, std::int64_t file_size)>;
inline constexpr int kScriptReadProgressChars = 256 * 1024;

// The most a script read takes of a file (1 GiB). The limit holds while
// reading, not by the size the file's status gives: a link to a file of
// /proc reads as empty and may never end.
inline constexpr std::int64_t kScriptFileByteLimit = std::int64_t{1} << 30;

// Why `path` is read as no script: a pipe, a device or a socket in a file's
// place (a pipe would hold the read until some writer came, a device might
// never end) or a folder. Empty for a regular file, and for a path that is
// not there, whose open then says why. Looked at without opening it.
CString NotAScriptFileReason(const char16_t* path);

// Reads the whole file, detecting its encoding, and gives every line to
// `sink`. Only a regular file is read: it is opened without waiting on a
// writer, and anything else is refused (see NotAScriptFileReason). Returns
// false when the file is refused or cannot be opened, examined or read,
// when `progress` stopped the read, or when the file holds more than
// `max_bytes` (`too_large`, when given, is then set; it is cleared
// otherwise); `info` is then untouched, and whatever the sink received must
// be thrown away by the caller.
bool ReadScriptFile(const char16_t* path, IScriptLineSink& sink, SScriptFileInfo& info,
                    const ScriptReadProgress& progress = nullptr, std::int64_t max_bytes = kScriptFileByteLimit,
                    bool* too_large = nullptr);

// True when the file exists and may not be written: no write bit in its mode
// (the read-only attribute of a file), or this process is refused write
// access. Checks the bits itself, because root passes every access test.
bool IsFileWriteProtected(const char16_t* path);

// The last-write time of the file (the target of a link), zero when the file
// cannot be examined.
FILETIME GetScriptFileTime(const char16_t* path);

// True once after the file's last-write time differs from `stored`, which
// then takes the new time. A file that vanished reads as time zero.
bool IsFileChangedOnDisk(const char16_t* path, FILETIME& stored);

// The backup folder as the name is built from it: with a '/' added unless it
// ends with '/' or a backslash.
CString BackupFolderWithSeparator(const char16_t* backup_dir);

// The backup name of `target` in `backup_dir` for the date:
//   <folder>/<name without extension>.<yyyy-MM-dd>.<n><extension>
// where n is the first number from 1 up for which nothing of that name
// exists. Returns false (and `out` empty) when no free name is found up to
// kMaxBackupNumber or the file system refuses to look the name up (a name
// too long for it, a folder that cannot be searched).
bool MakeBackupName(const char16_t* backup_dir, const char16_t* target, const SYSTEMTIME& date, CString& out);

// The first character that Windows-1252 cannot hold, as a line and character
// index; false when every character can be written in ANSI.
bool FindNonAnsiCharacter(const IScriptLineSource& lines, int& line, int& character);

// The first character the charset (an iconv name) cannot hold, as a line
// and character index; false when every character can be written in it.
bool FindCharacterOutsideCharset(const std::string& charset, const IScriptLineSource& lines, int& line, int& character);

struct SScriptSaveRequest {
    const char16_t* path = nullptr;
    // Null or empty: no backup.
    const char16_t* backup_dir = nullptr;
    // 0 to 3, 5 or 6; the caller has already resolved kScriptEncodingKeep.
    int encoding = kScriptEncodingUtf16Le;
    // With kScriptEncodingCharset: the iconv name of the encoding to write.
    std::string charset;
    int line_ending = kLineEndingDefault;
    // The backup copy is made only when the file is saved over itself: the
    // path equals the buffer's own file path.
    bool saving_over_own_file = false;
    // ANSI would turn characters it cannot hold into '?'. Unless this is set,
    // such a save is refused before anything is written, so that the caller
    // can offer UTF-8 or ask for the loss to be accepted.
    bool accept_ansi_loss = false;
};

enum class EScriptSaveResult {
    Saved,
    Failed,           // error_text says why; the old file is whole
    NotRepresentable, // ANSI cannot hold the character at lost_line/lost_char
};

struct SScriptSaveOutcome {
    EScriptSaveResult result = EScriptSaveResult::Failed;
    // The message to show when the save did not succeed.
    CString error_text;
    // After a save: the target's new last-write time.
    FILETIME last_write{0, 0};
    int lost_line = -1;
    int lost_char = -1;
};

// Writes the lines to request.path in the encoding, through a temporary file
// beside the target (flushed to the disk, given the target's permissions,
// renamed over it; a link is written through to the file it names). When a
// backup is asked for, the old file is first copied to the dated backup name;
// a failed copy is logged and the save goes on. Returns true when the file
// now holds the text. On false the old file is as it was, no temporary is
// left, and `outcome` says why:
//   "Unable to save file: <path>\r\nFile is write protected"
//   "Unable to backup file. Backup directory does not exist: <folder>/"
//   "Unable to save file: <path>\r\nUnable to create temp file: <reason>"
//   "Unable to save file: <path>\r\n<reason>"   (a write, the flush or the move)
//   "Unable to save file: <path>\r\nThe text holds characters the ANSI code
//    page cannot represent" (NotRepresentable)
bool SaveScriptFile(const SScriptSaveRequest& request, const IScriptLineSource& lines, SScriptSaveOutcome& outcome);

class CTextBuffer;

// CTextBuffer::SaveToFile with every choice open: what SaveToFile does with
// `accept_ansi_loss` off and the backup made when the path is the buffer's
// own. request.encoding may be kScriptEncodingKeep; any other value becomes
// the buffer's encoding before anything else happens (also when the save then
// fails). On success the buffer is marked saved and takes the file's new
// last-write time; on failure its text, modified mark and positions stay.
bool SaveBufferToFile(CTextBuffer& buffer, SScriptSaveRequest request, SScriptSaveOutcome& outcome);
