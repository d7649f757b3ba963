#include "editor/script_file.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/declared_charset.h"
#include "foundation/file.h"
#include "foundation/file_reader.h"
#include "foundation/last_error.h"
#include "foundation/log.h"
#include "foundation/string_functions.h"
#include "platform/core/atomic_file.h"
#include "platform/core/file_names.h"
#include "platform/core/system_time.h"
#include "platform/core/text_convert.h"

namespace {

static_assert(std::endian::native == std::endian::little, "UTF-16LE files are written from the units as stored");

// FILETIME counts 100-ns ticks from 1601-01-01; the system counts from 1970.
constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kEpochDifferenceTicks = 116444736000000000ull;

// Encoded lines are gathered into blocks this large before each write, so a
// script of short lines costs few system calls.
constexpr std::size_t kWriteBlockSize = 64 * 1024;
constexpr std::size_t kCopyBlockSize = 64 * 1024;

FILETIME FileTimeOf(const struct stat& info) {
    const std::uint64_t ticks = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * kTicksPerSecond +
                                static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100 + kEpochDifferenceTicks;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

bool IsWriteProtected(const std::string& native, const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native.c_str(), W_OK) != 0;
}

std::u16string SystemErrorText(int error_number) {
    KLastError error;
    error.Capture(static_cast<DWORD>(error_number));
    return std::u16string(error.GetText());
}

int FindLastSeparator(std::u16string_view path) {
    const std::size_t pos = path.find_last_of(u"/\\");
    return pos == std::u16string_view::npos ? -1 : static_cast<int>(pos);
}

// Collects encoded bytes and hands them to the temporary file in blocks.
class SBlockWriter {
public:
    explicit SBlockWriter(KAtomicFile& file) : m_file(file) {
        m_block.reserve(kWriteBlockSize);
    }
    void Append(const void* data, std::size_t size) {
        m_block.append(static_cast<const char*>(data), size);
        if (m_block.size() >= kWriteBlockSize) {
            Flush();
        }
    }
    void Flush() {
        m_file.Write(m_block.data(), m_block.size());
        m_block.clear();
    }

private:
    KAtomicFile& m_file;
    std::string m_block;
};

// Line breaks as each encoding writes them.
constexpr char kCrLf8[] = {'\r', '\n'};
constexpr char kLf8[] = {'\n'};
constexpr char kCr8[] = {'\r'};
constexpr char kCrLf16[] = {'\r', 0, '\n', 0};
constexpr char kLf16[] = {'\n', 0};
constexpr char kCr16[] = {'\r', 0};
constexpr char kCrLf16Be[] = {0, '\r', 0, '\n'};
constexpr char kLf16Be[] = {0, '\n'};
constexpr char kCr16Be[] = {0, '\r'};
constexpr unsigned char kUtf16Signature[] = {0xFF, 0xFE};
constexpr unsigned char kUtf16BeSignature[] = {0xFE, 0xFF};
constexpr unsigned char kUtf8Signature[] = {0xEF, 0xBB, 0xBF};

std::string_view LineBreakBytes(int encoding, int line_ending) {
    const auto view = [](const auto& bytes) { return std::string_view(bytes, sizeof bytes); };
    const bool le16 = encoding == kScriptEncodingUtf16Le;
    const bool be16 = encoding == kScriptEncodingUtf16Be;
    switch (line_ending) {
    case kLineEndingCrLf:
        return le16 ? view(kCrLf16) : be16 ? view(kCrLf16Be) : view(kCrLf8);
    case kLineEndingCr:
        return le16 ? view(kCr16) : be16 ? view(kCr16Be) : view(kCr8);
    default:
        return le16 ? view(kLf16) : be16 ? view(kLf16Be) : view(kLf8);
    }
}

// Encodes every line into the writer. Returns false, having stopped at once,
// when an ANSI save meets a character it cannot hold and no loss is accepted.
bool EncodeLines(const SScriptSaveRequest& request, const IScriptLineSource& lines, SBlockWriter& writer) {
    const std::string_view break_bytes = LineBreakBytes(request.encoding, request.line_ending);

    if (request.encoding == kScriptEncodingUtf16Le) {
        writer.Append(kUtf16Signature, sizeof kUtf16Signature);
    } else if (request.encoding == kScriptEncodingUtf16Be) {
        writer.Append(kUtf16BeSignature, sizeof kUtf16BeSignature);
    } else if (request.encoding == kScriptEncodingUtf8Bom) {
        writer.Append(kUtf8Signature, sizeof kUtf8Signature);
    }

    std::string scratch;
    const int count = lines.GetLineCount();
    for (int line_idx = 0; line_idx < count; ++line_idx) {
        const std::u16string_view text = lines.GetLine(line_idx);
        switch (request.encoding) {
        case kScriptEncodingUtf16Le:
            writer.Append(text.data(), text.size() * sizeof(char16_t));
            break;
        case kScriptEncodingUtf16Be:
            scratch.resize(text.size() * 2);
            for (std::size_t unit_idx = 0; unit_idx < text.size(); ++unit_idx) {
                scratch[2 * unit_idx] = static_cast<char>(text[unit_idx] >> 8);
                scratch[2 * unit_idx + 1] = static_cast<char>(text[unit_idx] & 0xFF);
            }
            writer.Append(scratch.data(), scratch.size());
            break;
        case kScriptEncodingCharset: {
            std::size_t lost_at = 0;
            scratch.clear();
            if (!EncodeToCharset(request.charset, text, scratch, lost_at)) {
                return false;
            }
            writer.Append(scratch.data(), scratch.size());
            break;
        }
        case kScriptEncodingAnsi: {
            bool lost = false;
            scratch = Utf16ToAnsi(text, '?', &lost);
            if (lost && !request.accept_ansi_loss) {
                return false;
            }
            writer.Append(scratch.data(), scratch.size());
            break;
        }
        default:
            scratch.resize(text.size() * 3);
            scratch.resize(Utf16ToUtf8(text, scratch.data()));
            writer.Append(scratch.data(), scratch.size());
            break;
        }
        if (line_idx + 1 < count) {
            const int own = lines.GetLineEnd(line_idx);
            const std::string_view own_bytes =
                own == kLineEndingDefault ? break_bytes : LineBreakBytes(request.encoding, own);
            writer.Append(own_bytes.data(), own_bytes.size());
        }
    }
    writer.Flush();
    return true;
}

// Copies the old file to its backup name through a temporary of its own, so
// a failed copy leaves no half backup. False with the reason in `error`.
bool CopyToBackup(const std::string& source, const CString& backup, std::u16string& error) {
    // Opened without waiting: a pipe put in the file's place would hold the
    // open until some writer came. Only a regular file is copied.
    const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = SystemErrorText(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = u"not a regular file";
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    KAtomicFile copy;
    if (!copy.Open(backup.View(), kNewFileModeDefault, &error)) {
        ::close(fd);
        return false;
    }
    std::string block(kCopyBlockSize, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = SystemErrorText(errno);
            ::close(fd);
            return false; // the copy aborts when it goes out of scope
        }
        if (got == 0) {
            break;
        }
        copy.Write(block.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return copy.Commit(&error);
}

void AppendTwoDigits(CString& text, int value) {
    text.AppendChar(static_cast<char16_t>(u'0' + value / 10 % 10));
    text.AppendChar(static_cast<char16_t>(u'0' + value % 10));
}

// The first bytes a declaration of the file's encoding is looked for in:
// the dump tools write it in their first lines.
constexpr std::size_t kDeclarationSniffBytes = 64 * 1024;
// The blocks a file read in its declared encoding is read by.
constexpr std::size_t kCharsetReadBlock = 256 * 1024;

// The iconv name of the encoding a file without signature declares in its
// first bytes; empty when it declares none, one iconv does not know, or
// Windows-1252, which the ANSI reading covers.
std::string SniffDeclaredCharset(int fd) {
    std::string head(kDeclarationSniffBytes, '\0');
    ssize_t got = -1;
    do {
        got = ::pread(fd, head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return std::string();
    }
    head.resize(static_cast<std::size_t>(got));
    for (const std::string_view signature :
         {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")}) {
        if (std::string_view(head).starts_with(signature)) {
            return std::string();
        }
    }
    // The lines that declare it are ASCII: the bytes read one for one.
    std::u16string as_latin1(head.size(), u'\0');
    std::transform(head.begin(), head.end(), as_latin1.begin(),
                   [](char byte) { return static_cast<char16_t>(static_cast<unsigned char>(byte)); });
    std::string charset = IconvCharsetOf(FindDeclaredEncoding(as_latin1));
    if (charset.empty() || IsWindows1252Charset(charset) || !KCharsetDecoder(charset).IsOpen()) {
        return std::string();
    }
    return charset;
}

struct SLineCounts {
    int crlf = 0;
    int lone_lf = 0;
    int lone_cr = 0;
};

struct SCharsetRead {
    int fd;
    const std::string& charset;
    const ScriptReadProgress& progress;
    std::int64_t file_size;
    std::int64_t max_bytes;
};

// Splits decoded text into lines at CR LF, LF and a lone CR, as the reader
// of the other encodings does, a CR LF cut between two blocks included.
class KLineSplitter {
public:
    KLineSplitter(IScriptLineSink& sink, SLineCounts& counts) : m_sink(sink), m_counts(counts) {
    }
    void Take(std::u16string_view text) {
        for (const char16_t ch : text) {
            if (m_after_cr) {
                m_after_cr = false;
                if (ch == u'\n') {
                    ++m_counts.crlf;
                    m_sink.EndLastLine(kLineEndingCrLf);
                    continue;
                }
                ++m_counts.lone_cr;
                m_sink.EndLastLine(kLineEndingCr);
            }
            if (ch == u'\n' || ch == u'\r') {
                m_after_cr = ch == u'\r';
                m_sink.AppendLine(m_line);
                if (ch == u'\n') {
                    ++m_counts.lone_lf;
                    m_sink.EndLastLine(kLineEndingLf);
                }
                m_line.clear();
                m_line_ended = true;
                continue;
            }
            m_line.push_back(ch);
            m_line_ended = false;
        }
    }
    // The break that ends the file ends its last line: the empty line after
    // it is what a save writes the break before.
    void Finish() {
        if (m_after_cr) {
            ++m_counts.lone_cr;
            m_sink.EndLastLine(kLineEndingCr);
        }
        if (m_line_ended || !m_line.empty()) {
            m_sink.AppendLine(m_line);
        }
    }

private:
    IScriptLineSink& m_sink;
    SLineCounts& m_counts;
    std::u16string m_line;
    bool m_after_cr = false;
    bool m_line_ended = false;
};

// Reads the whole file in its declared encoding into the sink. Throws
// SFileException as the reader does: kReadFailed, kTooLarge past
// `max_bytes`, kStopped when the progress said stop.
void ReadInCharset(const SCharsetRead& read, IScriptLineSink& sink, SLineCounts& counts, int& replaced) {
    KCharsetDecoder decoder(read.charset);
    KLineSplitter lines(sink, counts);
    std::string block(kCharsetReadBlock, '\0');
    std::u16string text;
    std::int64_t offset = 0;
    std::int64_t last_report = 0;
    for (;;) {
        const ssize_t got = ::pread(read.fd, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw SFileException{SFileException::kReadFailed};
        }
        offset += got;
        if (read.max_bytes > 0 && offset > read.max_bytes) {
            throw SFileException{SFileException::kTooLarge};
        }
        if (read.progress && offset - last_report >= kScriptReadProgressChars) {
            last_report = offset;
            if (!read.progress(offset, read.file_size)) {
                throw SFileException{SFileException::kStopped};
            }
        }
        text.clear();
        decoder.Decode(std::string_view(block.data(), static_cast<std::size_t>(got)), /*last=*/got == 0, text);
        lines.Take(text);
        if (got == 0) {
            break;
        }
    }
    lines.Finish();
    replaced = decoder.GetReplacedCount();
}

// Where the first line starts whose Windows-1252 bytes (the file's own, as
// read) are no UTF-8: the line that made the read take Windows-1252.
std::size_t FirstNonUtf8Line(std::u16string_view text) {
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        const std::u16string_view line = text.substr(start, end - start);
        const bool beyond_ascii = std::any_of(line.begin(), line.end(), [](char16_t ch) { return ch >= 0x80; });
        if (beyond_ascii) {
            const std::string bytes = Utf16ToAnsi(line, '?', nullptr);
            if (IsAnsiText(bytes.data(), bytes.size())) {
                return start;
            }
        }
        start = end + 1;
    }
    return 0;
}

CString LineNumberText(int first_line, std::u16string_view text, std::size_t at) {
    const int within =
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), u'\n'));
    CString number;
    AppendInt(number, (first_line >= 0 ? first_line : 0) + within + 1);
    return number;
}

} // namespace

CString UnsendableFileTextReason(std::u16string_view text, int first_line, int encoding, bool replaced_bytes,
                                 std::u16string_view file_head) {
    if (replaced_bytes) {
        const std::size_t at = text.find(u'\uFFFD');
        if (at != std::u16string_view::npos) {
            CString reason(u"Line ");
            reason += LineNumberText(first_line, text, at);
            reason += u" holds bytes that are not text in the file's encoding (shown as \uFFFD): they cannot be sent "
                      u"as the file holds them, so nothing ran. Write such values in a form the file can hold as text "
                      u"(a hex literal) and run the script again.";
            return reason;
        }
    }
    if (encoding != kScriptEncodingAnsi) {
        return CString();
    }
    const SDeclaredEncoding declared = FindDeclaredEncoding(file_head);
    if (IsWindows1252Charset(IconvCharsetOf(declared))) {
        return CString();
    }
    const std::u16string_view name = declared.name.View();
    if (name.empty()) {
        CString reason(u"Line ");
        reason += LineNumberText(first_line, text, FirstNonUtf8Line(text));
        reason += u" holds bytes that are not UTF-8, and the file does not say its encoding: it was read as "
                  u"Windows-1252, but the program cannot know what its bytes stand for, so nothing ran. Check the "
                  u"text and save the file as UTF-8 to run it.";
        return reason;
    }
    CString reason(u"The file is not UTF-8 and was read as Windows-1252, ");
    reason += u"but line ";
    AppendInt(reason, declared.line + 1);
    reason += u" says it is ";
    reason += name;
    reason += u", which the editor does not read: nothing ran, so that the server stores no other text than the "
              u"file holds. Convert the file to UTF-8 to run it.";
    return reason;
}

CString WithLineEnds(std::u16string_view text, int line_ending) {
    const std::u16string_view line_end(LineEndText(line_ending));
    CString out;
    out.Preallocate(static_cast<int>(text.size()));
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] != u'\r' && text[pos] != u'\n') {
            continue;
        }
        out.Append(text.data() + start, static_cast<int>(pos - start));
        out.Append(line_end.data(), static_cast<int>(line_end.size()));
        if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n') {
            ++pos;
        }
        start = pos + 1;
    }
    out.Append(text.data() + start, static_cast<int>(text.size() - start));
    return out;
}

int DetectLineEnding(int crlf_pairs, int lone_line_feeds, int lone_carriage_returns) {
    if (crlf_pairs == 0 && lone_line_feeds == 0 && lone_carriage_returns == 0) {
        return kLineEndingLf;
    }
    if (crlf_pairs >= lone_line_feeds && crlf_pairs >= lone_carriage_returns) {
        return kLineEndingCrLf;
    }
    return lone_line_feeds >= lone_carriage_returns ? kLineEndingLf : kLineEndingCr;
}

CString NotAScriptFileReason(const char16_t* path) {
    struct stat status {};
    if (path == nullptr || ::stat(ToFileSystemPath(path).c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return CString();
    }
    if (S_ISDIR(status.st_mode)) {
        return CString(u"It is a folder, not a file.");
    }
    if (S_ISFIFO(status.st_mode)) {
        return CString(u"It is a pipe (FIFO), not a regular file: reading it would wait for whatever writes to it, "
                       u"so it is not read.");
    }
    return CString(u"It is a device or a socket, not a regular file, so it is not read.");
}

bool ReadScriptFile(const char16_t* path, IScriptLineSink& sink, SScriptFileInfo& info,
                    const ScriptReadProgress& progress, std::int64_t max_bytes, bool* too_large) {
    if (too_large != nullptr) {
        *too_large = false;
    }
    SFileReader reader;
    if (!reader.Open(path, /*log_errors=*/false)) {
        return false;
    }
    reader.SetByteLimit(max_bytes);
    struct stat status {};
    const int fd = reader.GetFile().GetHandle();
    // The file opened without waiting (SFile); what is in its place now is
    // read only when it is a regular file, whatever was looked at before.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const std::string charset = SniffDeclaredCharset(fd);
    // Outside the block below: the observer keeps a reference to it for the
    // whole read.
    std::int64_t last_report = 0;
    if (progress) {
        // Told by blocks rather than by lines: a line that never ends (a
        // file of /proc without line breaks) is stopped as soon as any other.
        reader.SetReadObserver([&progress, &last_report, &status](std::int64_t bytes_read) {
            if (bytes_read - last_report < kScriptReadProgressChars) {
                return true;
            }
            last_report = bytes_read;
            return progress(bytes_read, static_cast<std::int64_t>(status.st_size));
        });
    }
    SLineCounts counts;
    int replaced = 0;
    try {
        if (!charset.empty()) {
            SCharsetRead read{fd, charset, progress, static_cast<std::int64_t>(status.st_size), max_bytes};
            ReadInCharset(read, sink, counts, replaced);
        } else {
            CString line;
            int crlf_before = 0;
            int lf_before = 0;
            int cr_before = 0;
            while (reader.ReadLine(line)) {
                sink.AppendLine(line.View());
                // The counts tell which break ended the line.
                const int crlf_now = reader.GetCrLfCount();
                const int lf_now = reader.GetLineFeedCount();
                const int cr_now = reader.GetCarriageReturnCount();
                if (crlf_now > crlf_before) {
                    sink.EndLastLine(kLineEndingCrLf);
                } else if (lf_now > lf_before) {
                    sink.EndLastLine(kLineEndingLf);
                } else if (cr_now > cr_before) {
                    sink.EndLastLine(kLineEndingCr);
                }
                crlf_before = crlf_now;
                lf_before = lf_now;
                cr_before = cr_now;
            }
            // The break that ends the file ends its last line; the empty line
            // after it is what a save writes the break before.
            if (reader.LastLineEnded()) {
                sink.AppendLine(std::u16string_view());
            }
            counts.crlf = reader.GetCrLfCount();
            counts.lone_lf = reader.GetLineFeedCount() - counts.crlf;
            counts.lone_cr = reader.GetCarriageReturnCount() - counts.crlf;
            replaced = reader.GetReplacedCount();
        }
    } catch (const SFileException& failure) {
        if (too_large != nullptr) {
            *too_large = failure.code == SFileException::kTooLarge;
        }
        return false;
    } catch (const std::bad_alloc&) {
        // A file too large for memory fails like an unreadable one; the
        // caller throws away the partial text, so nothing is lost.
        return false;
    }

    const ETextEncoding encoding = reader.GetEncoding();
    if (!charset.empty()) {
        info.encoding = IsUtf8Charset(charset) ? kScriptEncodingUtf8 : kScriptEncodingCharset;
        info.charset = IsUtf8Charset(charset) ? std::string() : charset;
    } else {
        // A file of ASCII alone, or of no bytes at all, is the same bytes in
        // UTF-8: it reads as UTF-8, so a character typed into it is saved as
        // UTF-8 as the rest of the system reads text. Only a file whose bytes
        // showed Windows-1252 stays ANSI.
        const bool plain_ascii = encoding == ETextEncoding::Undetected || reader.IsAsciiSoFar();
        info.encoding = plain_ascii ? kScriptEncodingUtf8 : static_cast<int>(encoding);
    }
    info.line_ending = DetectLineEnding(counts.crlf, counts.lone_lf, counts.lone_cr);
    info.mixed_line_ends = (counts.crlf > 0 ? 1 : 0) + (counts.lone_lf > 0 ? 1 : 0) + (counts.lone_cr > 0 ? 1 : 0) > 1;
    info.replaced_characters = replaced;
    const auto note = [&](const char16_t* text) {
        if (info.notice.IsEmpty()) {
            info.notice = path;
            info.notice += u"\r\n";
        }
        info.notice += u"\r\n";
        info.notice += text;
    };
    if (info.replaced_characters > 0) {
        note(u"Bytes that are not text in the file's encoding are shown as \uFFFD and saved so.");
    }
    if (charset.empty() && encoding == ETextEncoding::Utf16Le && !reader.HasSignature()) {
        note(u"The file has no UTF-16LE signature; saving adds one (FF FE).");
    }
    if (!info.notice.IsEmpty()) {
        KLog(kLogWarning) << info.notice;
    }
    info.read_only = IsWriteProtected(ResolvePathCase(ToFileSystemPath(path)), status);
    info.last_write = FileTimeOf(status);
    return true;
}

bool IsFileWriteProtected(const char16_t* path) {
    const std::string native = ToFileSystemPath(path);
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0) {
        return false;
    }
    return IsWriteProtected(native, info);
}

FILETIME GetScriptFileTime(const char16_t* path) {
    struct stat info {};
    if (::stat(ToFileSystemPath(path).c_str(), &info) != 0) {
        return FILETIME{0, 0};
    }
    return FileTimeOf(info);
}

bool IsFileChangedOnDisk(const char16_t* path, FILETIME& stored) {
    const FILETIME now = GetScriptFileTime(path);
    if (now.dwLowDateTime == stored.dwLowDateTime && now.dwHighDateTime == stored.dwHighDateTime) {
        return false;
    }
    stored = now;
    return true;
}

CString BackupFolderWithSeparator(const char16_t* backup_dir) {
    CString folder(backup_dir);
    if (folder.IsEmpty() || (folder[folder.GetLength() - 1] != u'/' && folder[folder.GetLength() - 1] != u'\\')) {
        folder.AppendChar(u'/');
    }
    return folder;
}

bool MakeBackupName(const char16_t* backup_dir, const char16_t* target, const SYSTEMTIME& date, CString& out) {
    out.Empty();
    const std::u16string_view target_view(target);
    const std::u16string_view file_name =
        target_view.substr(static_cast<std::size_t>(FindLastSeparator(target_view) + 1));
    const std::size_t dot = file_name.rfind(u'.');
    const std::u16string_view stem = dot == std::u16string_view::npos ? file_name : file_name.substr(0, dot);
    const std::u16string_view extension =
        dot == std::u16string_view::npos ? std::u16string_view() : file_name.substr(dot);

    // The picture "yyyy-MM-dd" of the design, written directly: it has no
    // locale-dependent part.
    CString prefix = BackupFolderWithSeparator(backup_dir);
    prefix += stem;
    prefix.AppendFormat(u".%04d-", static_cast<int>(date.wYear));
    AppendTwoDigits(prefix, date.wMonth);
    prefix.AppendChar(u'-');
    AppendTwoDigits(prefix, date.wDay);
    prefix.AppendChar(u'.');

    for (int number = 1; number <= kMaxBackupNumber; ++number) {
        CString candidate = prefix;
        candidate.AppendFormat(u"%d", number);
        candidate += extension;
        struct stat info {};
        if (::lstat(ToFileSystemPath(candidate.View()).c_str(), &info) == 0) {
            continue;
        }
        // Only "no such file" means the name is free; a name too long for
        // the file system, or a folder we may not search, would answer the
        // same for every number.
        if (errno != ENOENT) {
            return false;
        }
        out = candidate;
        return true;
    }
    return false;
}

bool FindCharacterOutsideCharset(const std::string& charset, const IScriptLineSource& lines, int& line,
                                 int& character) {
    std::string ignored;
    const int count = lines.GetLineCount();
    for (int line_idx = 0; line_idx < count; ++line_idx) {
        std::size_t lost_at = 0;
        ignored.clear();
        if (!EncodeToCharset(charset, lines.GetLine(line_idx), ignored, lost_at)) {
            line = line_idx;
            character = static_cast<int>(lost_at);
            return true;
        }
    }
    return false;
}

bool FindNonAnsiCharacter(const IScriptLineSource& lines, int& line, int& character) {
    const int count = lines.GetLineCount();
    for (int line_idx = 0; line_idx < count; ++line_idx) {
        const std::u16string_view text = lines.GetLine(line_idx);
        bool lost = false;
        (void)Utf16ToAnsi(text, '?', &lost);
        if (!lost) {
            continue;
        }
        for (std::size_t char_idx = 0; char_idx < text.size(); ++char_idx) {
            (void)Utf16ToAnsi(text.substr(char_idx, 1), '?', &lost);
            if (lost) {
                line = line_idx;
                character = static_cast<int>(char_idx);
                return true;
            }
        }
    }
    return false;
}

bool SaveScriptFile(const SScriptSaveRequest& request, const IScriptLineSource& lines, SScriptSaveOutcome& outcome) {
    assert(request.path != nullptr && "a save needs a path");
    assert(IsScriptEncoding(request.encoding) && "the caller resolves the encoding to keep");
    outcome = SScriptSaveOutcome{};
    outcome.error_text = u"Unable to save file: ";
    outcome.error_text += request.path;

    if (IsFileWriteProtected(request.path)) {
        outcome.error_text += u"\r\nFile is write protected";
        return false;
    }

    if (request.encoding == kScriptEncodingAnsi && !request.accept_ansi_loss &&
        FindNonAnsiCharacter(lines, outcome.lost_line, outcome.lost_char)) {
        outcome.result = EScriptSaveResult::NotRepresentable;
        outcome.error_text += u"\r\nThe text holds characters the ANSI code page cannot represent";
        return false;
    }
    // A file in its declared encoding takes no stand-in for a character the
    // encoding cannot hold: the save is refused, the line named.
    if (request.encoding == kScriptEncodingCharset &&
        FindCharacterOutsideCharset(request.charset, lines, outcome.lost_line, outcome.lost_char)) {
        outcome.result = EScriptSaveResult::NotRepresentable;
        outcome.error_text += u"\r\nThe text holds characters the file's encoding ";
        outcome.error_text += Utf8ToUtf16(request.charset);
        outcome.error_text += u" cannot represent";
        return false;
    }

    const bool backup_wanted = request.backup_dir != nullptr && request.backup_dir[0] != u'\0';
    CString backup_name;
    if (backup_wanted) {
        const CString folder = BackupFolderWithSeparator(request.backup_dir);
        struct stat info {};
        if (::stat(ToFileSystemPath(folder.View()).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            outcome.error_text = u"Unable to backup file. Backup directory does not exist: ";
            outcome.error_text += folder;
            return false;
        }
    }

    KAtomicFile file;
    std::u16string reason;
    if (!file.Open(request.path, kNewFileModeDefault, &reason)) {
        outcome.error_text += u"\r\nUnable to create temp file: ";
        outcome.error_text += reason;
        return false;
    }
    SBlockWriter writer(file);
    if (!EncodeLines(request, lines, writer)) {
        // The scan above found nothing; kept so that no path can write a "?" unasked.
        outcome.result = EScriptSaveResult::NotRepresentable;
        outcome.error_text += u"\r\nThe text holds characters the ANSI code page cannot represent";
        return false;
    }

    // The backup is taken after the new text is safely in the temporary and
    // before the rename, so that at every moment one whole copy of the old
    // text exists.
    const std::string target = file.GetTargetPath();
    struct stat target_info {};
    if (backup_wanted && request.saving_over_own_file && ::stat(target.c_str(), &target_info) == 0) {
        SYSTEMTIME today{};
        GetLocalTime(&today);
        std::u16string copy_error;
        if (!MakeBackupName(request.backup_dir, request.path, today, backup_name)) {
            copy_error = u"no free backup name";
        } else if (CopyToBackup(target, backup_name, copy_error)) {
            copy_error.clear();
        }
        if (!copy_error.empty()) {
            KLog(kLogError) << u"\r\nUnable to backup file: " << request.path << u" -> " << backup_name;
            KLog(kLogError) << copy_error.c_str();
        }
    }

    if (!file.Commit(&reason)) {
        outcome.error_text += u"\r\n";
        outcome.error_text += reason;
        KLog(kLogError) << u"Unable to move file: " << request.path;
        KLog(kLogError) << reason.c_str();
        return false;
    }
    outcome.result = EScriptSaveResult::Saved;
    outcome.error_text.Empty();
    outcome.last_write = GetScriptFileTime(request.path);
    return true;
}
