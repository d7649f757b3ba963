#pragma once
// Conversions between UTF-16 and the byte encodings the program meets: UTF-8
// (files, resources, client libraries' narrow entry points) and Windows-1252,
// the "ANSI code page" of the design. Malformed input never stops a
// conversion: each ill-formed UTF-8 sequence (a maximal invalid subpart, as
// Unicode recommends) and each lone surrogate becomes U+FFFD (UTF-8 output:
// EF BF BD), and every valid character around it is kept.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/c_string.h"

// Buffer forms for hot paths. `out` must hold at least the stated bound;
// each returns the number of units written.
// UTF-8 to UTF-16: at most in.size() units.
std::size_t Utf8ToUtf16(std::string_view in, char16_t* out) noexcept;
// UTF-16 to UTF-8: at most 3 * in.size() bytes.
std::size_t Utf16ToUtf8(std::u16string_view in, char* out) noexcept;

std::u16string Utf8ToUtf16(std::string_view in);
std::string Utf16ToUtf8(std::u16string_view in);
CString CStringFromUtf8(std::string_view in);

// Windows-1252: the five unassigned bytes (81 8D 8F 90 9D) map to the C1
// controls of the same value, as the platform does. Characters with no
// Windows-1252 form become `replacement` (default '?'); `lost`, when given,
// is set when that happened.
std::u16string AnsiToUtf16(std::string_view in);
std::string Utf16ToAnsi(std::u16string_view in, char replacement = '?', bool* lost = nullptr);
char16_t AnsiCharToUtf16(unsigned char ch) noexcept;

// True when the bytes are well-formed UTF-8 (used by encoding detection).
bool IsValidUtf8(std::string_view in) noexcept;
