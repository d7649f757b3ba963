#pragma once
// The encoding a script says its own bytes are in, as the servers' dump tools
// and clients write it, and the conversions between those encodings and the
// editor's UTF-16.
//
// A PostgreSQL dump made with pg_dump -E LATIN2 holds LATIN2 bytes and says
// so in "SET client_encoding = 'LATIN2';"; psql then reads every byte after
// it as LATIN2. A MariaDB dump made with --default-character-set=cp1250 says
// "/*!40101 SET NAMES cp1250 */;" and the client reads it so. Guessing such a
// file (Windows-1252 for anything that is not UTF-8) stores other text than
// the file holds, so the declaration is read from the file's first bytes
// before anything is decoded. The names are each family's own: MariaDB's
// "latin1" is Windows-1252, PostgreSQL's LATIN1 is ISO-8859-1.
//
// The conversions use the C library's iconv, which knows every encoding the
// two families write.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/c_string.h"

// What a script's line says of its encoding.
struct SDeclaredEncoding {
    CString name;               // as written, upper case; empty when no line says it
    int line = 0;               // 0-based line of `text` that says it
    bool postgres_form = false; // SET client_encoding or psql's \encoding, not SET NAMES
};

// The first line of `text` that states its encoding: "SET client_encoding =
// '...'" (or TO), psql's "\encoding ...", or "SET NAMES ..." (plain or in an
// executable comment). Text read from bytes as Latin-1 will do: the lines
// that say it are ASCII.
SDeclaredEncoding FindDeclaredEncoding(std::u16string_view text);

// The iconv name of a declared encoding; empty when the name is not one the
// family knows, or one (SQL_ASCII, binary) that says nothing of the bytes.
std::string IconvCharsetOf(const SDeclaredEncoding& declared);

// The encoding is Windows-1252, which the editor reads as ANSI.
inline bool IsWindows1252Charset(std::string_view charset) {
    return charset == "CP1252";
}
inline bool IsUtf8Charset(std::string_view charset) {
    return charset == "UTF-8";
}

// Decodes bytes of one charset into UTF-16 block by block: a character cut
// at a block's end waits for the next block. Bytes that are no character of
// the charset become U+FFFD, each counted.
class KCharsetDecoder {
public:
    // False from IsOpen when iconv does not know the charset.
    explicit KCharsetDecoder(const std::string& charset);
    ~KCharsetDecoder();
    KCharsetDecoder(const KCharsetDecoder&) = delete;
    KCharsetDecoder& operator=(const KCharsetDecoder&) = delete;

    bool IsOpen() const;
    // Appends the characters of `bytes` (after what an earlier call left
    // cut) to `out`; with `last` what is still cut becomes U+FFFD.
    void Decode(std::string_view bytes, bool last, std::u16string& out);
    int GetReplacedCount() const {
        return m_replaced;
    }

private:
    void* m_handle;
    std::string m_pending;
    int m_replaced = 0;
};

// `text` in the charset; false (with `out` holding what came before) at the
// first character the charset cannot hold, whose index `lost_at` then gives.
bool EncodeToCharset(const std::string& charset, std::u16string_view text, std::string& out, std::size_t& lost_at);
