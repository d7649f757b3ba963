#pragma once
// SFileReader: reads a text file line by line as UTF-16, whatever encoding it
// was written in. The encoding is detected from the first block read:
//   - a signature: FF FE (UTF-16LE), FE FF (UTF-16BE), EF BB BF (UTF-8),
//     skipped;
//   - UTF-16LE without signature, recognised by the statistics of its bytes;
//   - otherwise UTF-8 when the bytes are demonstrably UTF-8, else ANSI
//     (Windows-1252).
// A file whose first block is plain ASCII reads as ANSI (which decodes ASCII
// the same way) until a later block shows UTF-8 sequences; from then on it
// reads, and reports itself, as UTF-8. Lines end at LF, CR LF or a lone CR;
// a last line without a line end is still delivered, and NUL characters are
// part of the line like any other.
//
// Failures are exceptions (SFileException), as for every reader of data
// formats: the caller decides what to tell the user.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "foundation/file.h"
#include "platform/core/c_string.h"

// Thrown by value. kConversionFailed stays for the callers that name it, but
// decoding does not fail here: malformed bytes become U+FFFD and the rest of
// the text is kept.
struct SFileException {
    static constexpr std::int32_t kNotOpen = 0;
    static constexpr std::int32_t kReadFailed = 1;
    static constexpr std::int32_t kConversionFailed = 2;
    // The file holds more bytes than the reader's limit (SetByteLimit).
    static constexpr std::int32_t kTooLarge = 3;
    // The read observer (SetReadObserver) stopped the read.
    static constexpr std::int32_t kStopped = 4;

    std::int32_t code;
};

// True unless the bytes are demonstrably UTF-8: any byte C0, C1 or F5-FF, a
// continuation byte where a character should start, or a lead byte without
// its continuation bytes gives true; otherwise false when at least one
// multi-byte sequence was seen, true for pure ASCII. A sequence cut off by
// the end of the buffer proves nothing either way.
bool IsAnsiText(const void* bytes, std::size_t count);

// How many bytes the UTF-8 sequence cut off at the end of the buffer still
// lacks: 0 after an ASCII byte, after a complete sequence, or for a buffer of
// continuation bytes only.
int Utf8TailLength(const void* bytes, std::size_t count);

// The test for UTF-16LE text: true for a block starting with FF FE (and
// `signature` set), or for a block without signature whose bytes look like
// UTF-16LE text (zero high bytes of Latin text, or high bytes far less varied
// than low bytes, as in CJK or Cyrillic text, with well-formed surrogates).
// Plain ASCII and well-formed UTF-8 are never taken for UTF-16.
bool IsUtf16LeText(const void* bytes, std::size_t count, bool* signature);

class SFileReader {
public:
    SFileReader();
    SFileReader(const SFileReader&) = delete;
    SFileReader& operator=(const SFileReader&) = delete;

    // Opens an existing file for reading (case-insensitive fallback included)
    // and rewinds the reader. False when it cannot be opened; logged at level
    // 2 when asked.
    bool Open(const char16_t* path, bool log_errors);
    void Close();
    // The underlying file, for callers that open or query it themselves;
    // call Rewind after opening it another way.
    SFile& GetFile() {
        return m_file;
    }

    // Reads the next line into `out` (without its line end). Returns false at
    // the end of the file. Throws SFileException: kNotOpen when the file is
    // not open, kReadFailed when the system fails a read.
    bool ReadLine(CString& out);

    // Every remaining line, joined by CR LF (none after the last). False when
    // the file is not open; an empty file gives an empty text and true.
    // Throws as ReadLine does.
    bool ReadAll(CString& out);

    // Back to the start of the file with every count reset and the encoding
    // to be detected again.
    void Rewind();
    // A read that takes the file past `max_bytes` throws SFileException
    // kTooLarge (0, the default: no limit). The limit holds while reading:
    // a file whose size its status does not tell (a link to a device or to a
    // file of /proc that never ends) stops there too. Kept by Open and Rewind.
    void SetByteLimit(std::int64_t max_bytes) {
        m_byte_limit = max_bytes;
    }
    // Told the bytes read so far after every block read from the file;
    // returning false stops the read, which throws SFileException kStopped.
    // A line that never ends is read block by block too, so a reader whose
    // window went, or whose user cancelled, stops within a block.
    void SetReadObserver(std::function<bool(std::int64_t bytes_read)> observer) {
        m_read_observer = std::move(observer);
    }
    // The bytes read from the file since it was opened or rewound.
    std::int64_t GetBytesRead() const {
        return m_bytes_read;
    }

    // The encoding detected so far (Undetected before the first read).
    ETextEncoding GetEncoding() const {
        return m_encoding;
    }
    int GetLineFeedCount() const {
        return m_line_feeds;
    }
    int GetCarriageReturnCount() const {
        return m_carriage_returns;
    }
    // CR LF pairs among the counts above: the lone LFs and CRs are the rest.
    int GetCrLfCount() const {
        return m_crlf_pairs;
    }
    // True when the last line read ended with a line break (so the file ends
    // with one); false after a last line cut off by the end of the file.
    bool LastLineEnded() const {
        return m_last_line_ended;
    }
    // Characters read as U+FFFD because the bytes were malformed: an invalid
    // UTF-8 sequence, or half a UTF-16 unit at the end of the file.
    int GetReplacedCount() const {
        return m_replaced;
    }
    // True when the file began with the signature of its encoding.
    bool HasSignature() const {
        return m_signature;
    }
    // True while the encoding reads as ANSI only because every byte so far
    // was ASCII: after the last line, the file held nothing but ASCII.
    bool IsAsciiSoFar() const {
        return m_encoding == ETextEncoding::Ansi && m_ascii_so_far;
    }

    static constexpr std::size_t kBlockSize = 4096;

private:
    // The longest incomplete sequence carried from one block to the next: the
    // first three bytes of a 4-byte UTF-8 character (one byte of a UTF-16
    // unit needs only one).
    static constexpr std::size_t kMaxCarry = 3;

    bool LoadBlock();
    std::size_t DetectEncoding(std::size_t count);
    void DecideFromContent(std::size_t offset, std::size_t count);
    std::size_t DecodeUtf8(std::size_t offset, std::size_t count);
    std::size_t DecodeUtf16(std::size_t offset, std::size_t count);
    std::size_t DecodeAnsi(std::size_t offset, std::size_t count);

    SFile m_file;
    unsigned char m_raw[kMaxCarry + kBlockSize];
    // Each byte decodes to at most one UTF-16 unit (a 4-byte UTF-8 sequence
    // becomes a surrogate pair), so the decoded block never outgrows the raw.
    char16_t m_decoded[kMaxCarry + kBlockSize + 1];
    std::size_t m_count = 0;     // units available in m_decoded
    std::size_t m_pos = 0;       // next unit to take
    std::size_t m_carry = 0;     // bytes at the start of m_raw kept from the last block
    bool m_at_end = false;       // the file has no more bytes
    bool m_ascii_so_far = false; // ANSI only because nothing but ASCII was seen yet
    ETextEncoding m_encoding = ETextEncoding::Undetected;
    int m_line_feeds = 0;
    int m_carriage_returns = 0;
    int m_crlf_pairs = 0;
    int m_replaced = 0;
    bool m_last_line_ended = false;
    bool m_signature = false;
    std::u16string m_line; // a line that spans blocks
    std::function<bool(std::int64_t)> m_read_observer;
    std::int64_t m_byte_limit = 0;
    std::int64_t m_bytes_read = 0;
};
