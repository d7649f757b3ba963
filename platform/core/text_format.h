#pragma once
// printf-style formatting of UTF-16 text with the Windows meanings the
// program's format strings were written for:
//   %s  a UTF-16 string (const char16_t*, CString, std::u16string[_view]); null prints "(null)"
//   %S  a narrow string (const char*, std::string[_view]), taken as UTF-8
//   %c  one UTF-16 unit; %C one narrow character (Windows-1252)
//   %d %i %u %x %X %o  integers; size prefixes hh, h, l, ll, I64, I32, I, j, z, t are
//       accepted, and the value is printed at the width the prefix names:
//       hh 8 bits, h 16, none/l/I32 32 (Windows' long is 32-bit), ll/I64/I/j/z/t 64.
//       So %hd of 70000 prints 4464, and %d or %ld of a 64-bit argument prints
//       its low 32 bits as the Windows runtime would: use %I64d/%lld for 64-bit values.
//   %e %E %f %F %g %G %a %A  doubles, digit for digit as C's printf in the "C"
//       locale (std::to_chars underneath): "inf"/"nan" ("INF"/"NAN" for the
//       upper-case forms), never zero-padded; %a starts with "0x"
//   %p  a pointer as 16 upper-case hexadecimal digits, no "0x" (Windows)
//   %%  a percent sign
// Flags - + 0 blank #, width and precision (also '*') work as in C. No locale:
// the decimal point is always '.'. Widths and precisions are in UTF-16 units;
// the '0' flag also pads %s and %c with zeros, as on Windows; a precision on
// %s never splits a surrogate pair, and on %S it counts bytes of the UTF-8
// text (a character it would cut is left out). Widths are capped at 2^20 and
// double precisions at 1100 digits.
// Arguments are type-checked at run time: an argument of the wrong kind for
// its directive is converted when that makes sense (an integer for %f, a
// double for %d truncated toward zero, a UTF-8 text for %s or a UTF-16 text
// for %S) and otherwise printed as nothing; a missing argument prints nothing;
// a directive with an unknown conversion (including %n) is copied as written.
// No directive can read memory that was not passed.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/tw_types.h"

class CString;

struct FormatArg {
    enum class Kind : std::uint8_t { None, Int, UInt, Double, Text16, Text8, Pointer };
    Kind kind = Kind::None;
    union {
        std::int64_t i;
        std::uint64_t u;
        double d;
        const void* p;
    };
    std::size_t length = 0; // for Text16/Text8: code units, or SIZE_MAX to measure up to the NUL

    FormatArg() : i(0) {
    }
    FormatArg(bool v) : kind(Kind::Int), i(v) {
    }
    FormatArg(char v) : kind(Kind::Int), i(v) {
    }
    FormatArg(signed char v) : kind(Kind::Int), i(v) {
    }
    FormatArg(unsigned char v) : kind(Kind::UInt), u(v) {
    }
    FormatArg(char16_t v) : kind(Kind::UInt), u(v) {
    }
    FormatArg(short v) : kind(Kind::Int), i(v) {
    }
    FormatArg(unsigned short v) : kind(Kind::UInt), u(v) {
    }
    FormatArg(int v) : kind(Kind::Int), i(v) {
    }
    FormatArg(unsigned v) : kind(Kind::UInt), u(v) {
    }
    FormatArg(long v) : kind(Kind::Int), i(v) {
    }
    FormatArg(unsigned long v) : kind(Kind::UInt), u(v) {
    }
    FormatArg(long long v) : kind(Kind::Int), i(v) {
    }
    FormatArg(unsigned long long v) : kind(Kind::UInt), u(v) {
    }
    FormatArg(float v) : kind(Kind::Double), d(v) {
    }
    FormatArg(double v) : kind(Kind::Double), d(v) {
    }
    FormatArg(const char16_t* v) : kind(Kind::Text16), p(v), length(SIZE_MAX) {
    }
    FormatArg(char16_t* v) : kind(Kind::Text16), p(v), length(SIZE_MAX) {
    }
    FormatArg(std::u16string_view v) : kind(Kind::Text16), p(v.data()), length(v.size()) {
    }
    FormatArg(const std::u16string& v) : kind(Kind::Text16), p(v.data()), length(v.size()) {
    }
    FormatArg(const CString& v);
    FormatArg(const char* v) : kind(Kind::Text8), p(v), length(SIZE_MAX) {
    }
    FormatArg(char* v) : kind(Kind::Text8), p(v), length(SIZE_MAX) {
    }
    FormatArg(std::string_view v) : kind(Kind::Text8), p(v.data()), length(v.size()) {
    }
    FormatArg(const std::string& v) : kind(Kind::Text8), p(v.data()), length(v.size()) {
    }
    FormatArg(const void* v) : kind(Kind::Pointer), p(v) {
    }
    FormatArg(std::nullptr_t) : kind(Kind::Pointer), p(nullptr) {
    }
};

// Appends the formatted text to `out`.
void FormatTo(std::u16string& out, const char16_t* format, const FormatArg* args, int count);

template <typename... Args> std::u16string FormatText(const char16_t* format, const Args&... args) {
    const FormatArg packed[] = {FormatArg(args)..., FormatArg()};
    std::u16string out;
    FormatTo(out, format, packed, sizeof...(Args));
    return out;
}
