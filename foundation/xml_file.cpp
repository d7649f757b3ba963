// Reading a document from a file: the bytes are read whole and decoded to
// UTF-16 here, then parsed like any text.
//
// The encoding is found the way XML itself says, in this order: a byte-order
// mark; UTF-16 without a mark, recognised by the NUL byte beside the first
// '<'; the encoding named by the declaration. A file without any of these is
// UTF-8 when its bytes are valid UTF-8 and Windows-1252 otherwise: the program
// has always written its ANSI files without naming an encoding, and a valid
// UTF-8 text is almost never a Windows-1252 text by accident.

#include "foundation/xml_parser.h"

#include "foundation/xml_internal.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/log.h"
#include "platform/core/bounded_read.h"
#include "platform/core/file_names.h"
#include "platform/core/text_convert.h"

namespace {

// Far more than any file of the program; a bigger file is not one of ours,
// and refusing it beats running out of memory.
constexpr std::int64_t kMaxFileBytes = 256 * 1024 * 1024;
// The declaration must come first; a few hundred bytes hold any real one.
constexpr std::size_t kDeclarationWindow = 1024;

enum class EXmlEncoding { Utf8, Utf16Le, Utf16Be, Latin1, Windows1252, Guess };

CString SystemErrorText(int error_number) {
    char buffer[256];
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return CStringFromUtf8(text != nullptr ? text : "unknown error");
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return lower;
}

// The encoding named in `<?xml ... encoding="name"?>` at the start of an
// 8-bit text; Guess when there is no declaration, no name, or a name we do not
// read (the bytes then decide).
EXmlEncoding DeclaredEncoding(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, kDeclarationWindow);
    if (!head.starts_with("<?xml")) {
        return EXmlEncoding::Guess;
    }
    const std::string_view declaration = head.substr(0, head.find("?>"));
    std::size_t pos = declaration.find("encoding");
    if (pos == std::string_view::npos) {
        return EXmlEncoding::Guess;
    }
    pos += std::strlen("encoding");
    auto skip_blanks = [&]() {
        while (pos < declaration.size() && std::strchr(" \t\r\n", declaration[pos]) != nullptr) {
            ++pos;
        }
    };
    skip_blanks();
    if (pos >= declaration.size() || declaration[pos] != '=') {
        return EXmlEncoding::Guess;
    }
    ++pos;
    skip_blanks();
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) {
        return EXmlEncoding::Guess;
    }
    const std::size_t end = declaration.find(declaration[pos], pos + 1);
    if (end == std::string_view::npos) {
        return EXmlEncoding::Guess;
    }
    const std::string name = AsciiLower(declaration.substr(pos + 1, end - pos - 1));
    if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") {
        return EXmlEncoding::Utf8;
    }
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" || name == "latin-1" ||
        name == "l1") {
        return EXmlEncoding::Latin1;
    }
    if (name == "windows-1252" || name == "cp1252") {
        return EXmlEncoding::Windows1252;
    }
    // "UTF-16" in a text whose bytes are not UTF-16 contradicts itself; the
    // bytes win, as they do for names we do not know.
    return EXmlEncoding::Guess;
}

std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto first = static_cast<unsigned char>(bytes[2 * index]);
        const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
        text[index] =
            big_endian ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
    }
    return text;
}

std::u16string DecodeLatin1(std::string_view bytes) {
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        text[index] = static_cast<unsigned char>(bytes[index]);
    }
    return text;
}

} // namespace

std::u16string DecodeXmlBytes(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return Utf8ToUtf16(bytes.substr(3));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return DecodeUtf16(bytes.substr(2), /*big_endian=*/false);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return DecodeUtf16(bytes.substr(2), /*big_endian=*/true);
    }
    if (bytes.starts_with(std::string_view("<\0", 2))) {
        return DecodeUtf16(bytes, /*big_endian=*/false);
    }
    if (bytes.starts_with(std::string_view("\0<", 2))) {
        return DecodeUtf16(bytes, /*big_endian=*/true);
    }
    switch (DeclaredEncoding(bytes)) {
    case EXmlEncoding::Utf8:
        return Utf8ToUtf16(bytes);
    case EXmlEncoding::Latin1:
        return DecodeLatin1(bytes);
    case EXmlEncoding::Windows1252:
        return AnsiToUtf16(bytes);
    default:
        return IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : AnsiToUtf16(bytes);
    }
}

namespace {

// Reads the whole file without waiting on it (a FIFO in the file's place
// would wait for a writer, on the window thread); false with `error` set to
// the system's reason, a FIFO's or a device's included.
bool ReadWholeFile(const std::string& path, std::string& bytes, CString& error) {
    int error_number = 0;
    if (ReadFileBounded(path, kMaxFileBytes, bytes, error_number)) {
        return true;
    }
    error = SystemErrorText(error_number);
    return false;
}

} // namespace

bool SXMLParser::LoadFile(const char16_t* path, bool log_errors) {
    Reset();
    const CString display(path != nullptr ? path : u"");
    std::string bytes;
    CString reason;
    if (display.IsEmpty() || !ReadWholeFile(ResolvePathCase(ToFileSystemPath(display.View())), bytes, reason)) {
        if (reason.IsEmpty()) {
            reason = SystemErrorText(ENOENT);
        }
        m_error = u"Failed to open file: " + display + u" with error: " + reason;
        if (log_errors) {
            KLog(kLogWarning) << m_error;
        }
        return false;
    }
    m_text = CString(DecodeXmlBytes(bytes));
    bytes = std::string(); // the text is all we need from here on
    return Parse();
}
