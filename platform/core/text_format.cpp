#include "platform/core/text_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/text_convert.h"

// The formatter walks the format once. Each directive is parsed into an
// SDirective (flags, width, precision, size prefix, conversion), its argument
// is taken from the packed FormatArg array by position, and the conversion
// writes through one of three emitters: integers, doubles and texts. Numbers
// are built in a small narrow buffer (std::to_chars, so no locale reaches
// them) and widened while the padding is applied.
//
// Decisions that differ from one C runtime to another follow Windows, whose
// format strings these are (the header lists them): 'l' names a 32-bit
// integer, a plain %d reads the low 32 bits of a 64-bit argument, %p prints
// 16 digits with no "0x", and the '0' flag pads texts too. The argument's own
// kind decides how a text is read, so %s given UTF-8 converts it rather than
// misreading it. Doubles follow the C standard, the same text as glibc's
// printf in the "C" locale, with one exception: where rounding carries %#g
// into a new exponent (999999.5 -> "1.00000e+06") glibc drops the zeros '#'
// keeps, and we keep them as C and the Windows runtime do.
// Widths are clamped to kMaxWidth and double precisions to kMaxDoublePrecision
// so that a wild '*' argument cannot ask for gigabytes.

namespace {

constexpr int kMaxWidth = 1 << 20;
// Enough digits to write any double exactly (the smallest subnormal has 1074
// fractional digits).
constexpr int kMaxDoublePrecision = 1100;
constexpr int kDefaultDoublePrecision = 6;
// Sign, 309 integral digits, point, exponent and slack around the precision.
constexpr int kDoubleSlack = 340;

enum class SizePrefix : std::uint8_t { None, Char, Short, Long32, Long64, Pointer, LongDouble, Wide };

struct SDirective {
    bool left = false;  // '-'
    bool plus = false;  // '+'
    bool space = false; // ' '
    bool zero = false;  // '0'
    bool alt = false;   // '#'
    int width = 0;
    int precision = -1; // -1: none given
    SizePrefix size = SizePrefix::None;
    char16_t conversion = 0;
};

// Bits an integer directive reads from its argument, by size prefix.
int IntegerBits(SizePrefix size) {
    switch (size) {
    case SizePrefix::Char:
        return 8;
    case SizePrefix::Short:
        return 16;
    case SizePrefix::Long64:
    case SizePrefix::Pointer:
        return 64;
    default:
        return 32;
    }
}

void AppendAscii(std::u16string& out, const char* text, std::size_t length) {
    const std::size_t start = out.size();
    out.resize(start + length);
    for (std::size_t pos = 0; pos < length; ++pos)
        out[start + pos] = static_cast<unsigned char>(text[pos]);
}

void AppendRepeat(std::u16string& out, char16_t ch, int count) {
    if (count > 0)
        out.append(static_cast<std::size_t>(count), ch);
}

class KFormatter {
public:
    KFormatter(std::u16string& out, const FormatArg* args, int count)
        : m_out(out), m_args(args), m_count(args == nullptr || count < 0 ? 0 : count) {
    }

    void Run(const char16_t* format);

private:
    const FormatArg* NextArg();
    int TakeIntArg(bool* present);
    const char16_t* ParseDirective(const char16_t* pos, SDirective& dir);
    void Convert(const SDirective& dir);

    void EmitInteger(const SDirective& dir, const FormatArg& arg);
    void EmitDouble(const SDirective& dir, double value);
    void EmitDoubleArg(const SDirective& dir, const FormatArg& arg);
    void EmitText16(const SDirective& dir, const char16_t* text, std::size_t length);
    void EmitText8(const SDirective& dir, const char* text, std::size_t length);
    void EmitTextArg(const SDirective& dir, const FormatArg& arg);
    void EmitCharArg(const SDirective& dir, const FormatArg& arg, bool narrow);
    void EmitPointer(const SDirective& dir, const FormatArg& arg);
    void EmitPadded(const SDirective& dir, std::u16string_view body);
    void EmitNumber(const SDirective& dir, std::string_view prefix, std::string_view digits, bool zero_pad);

    std::u16string& m_out;
    const FormatArg* m_args;
    int m_count;
    int m_next = 0;
};

const FormatArg* KFormatter::NextArg() {
    if (m_next >= m_count)
        return nullptr;
    return &m_args[m_next++];
}

// A '*' width or precision: an integer argument; anything else reads as absent.
int KFormatter::TakeIntArg(bool* present) {
    const FormatArg* arg = NextArg();
    *present = false;
    if (arg == nullptr)
        return 0;
    if (arg->kind == FormatArg::Kind::Int) {
        *present = true;
        const std::int64_t value = arg->i;
        if (value > kMaxWidth)
            return kMaxWidth;
        if (value < -kMaxWidth)
            return -kMaxWidth;
        return static_cast<int>(value);
    }
    if (arg->kind == FormatArg::Kind::UInt) {
        *present = true;
        return arg->u > static_cast<std::uint64_t>(kMaxWidth) ? kMaxWidth : static_cast<int>(arg->u);
    }
    return 0;
}

void KFormatter::Run(const char16_t* format) {
    if (format == nullptr)
        return;
    const char16_t* pos = format;
    while (*pos != 0) {
        const char16_t* literal = pos;
        while (*pos != 0 && *pos != u'%')
            ++pos;
        m_out.append(literal, pos - literal);
        if (*pos == 0)
            break;
        const char16_t* start = pos;
        ++pos; // the '%'
        if (*pos == u'%') {
            m_out.push_back(u'%');
            ++pos;
            continue;
        }
        SDirective dir;
        pos = ParseDirective(pos, dir);
        if (dir.conversion == 0) {
            // The format ended inside the directive: keep its text.
            m_out.append(start, pos - start);
            break;
        }
        ++pos;
        Convert(dir);
        if (dir.conversion == u'?') {
            // Unknown conversion: the directive stays as written.
            m_out.append(start, pos - start);
        }
    }
}

// Reads flags, width, precision and size prefix; leaves `dir.conversion` 0
// when the format ends first, '?' for a character that names no conversion
// (the caller then echoes the directive), else the conversion character.
const char16_t* KFormatter::ParseDirective(const char16_t* pos, SDirective& dir) {
    for (;; ++pos) {
        if (*pos == u'-')
            dir.left = true;
        else if (*pos == u'+')
            dir.plus = true;
        else if (*pos == u' ')
            dir.space = true;
        else if (*pos == u'0')
            dir.zero = true;
        else if (*pos == u'#')
            dir.alt = true;
        else
            break;
    }
    if (*pos == u'*') {
        bool present = false;
        int width = TakeIntArg(&present);
        if (width < 0) {
            dir.left = true;
            width = -width;
        }
        dir.width = width;
        ++pos;
    } else {
        while (*pos >= u'0' && *pos <= u'9') {
            dir.width = dir.width * 10 + (*pos - u'0');
            if (dir.width > kMaxWidth)
                dir.width = kMaxWidth;
            ++pos;
        }
    }
    if (*pos == u'.') {
        ++pos;
        dir.precision = 0;
        if (*pos == u'*') {
            bool present = false;
            const int precision = TakeIntArg(&present);
            dir.precision = precision < 0 ? -1 : precision;
            ++pos;
        } else {
            while (*pos >= u'0' && *pos <= u'9') {
                dir.precision = dir.precision * 10 + (*pos - u'0');
                if (dir.precision > kMaxWidth)
                    dir.precision = kMaxWidth;
                ++pos;
            }
        }
    }
    switch (*pos) {
    case u'h':
        ++pos;
        dir.size = SizePrefix::Short;
        if (*pos == u'h') {
            ++pos;
            dir.size = SizePrefix::Char;
        }
        break;
    case u'l':
        ++pos;
        dir.size = SizePrefix::Long32;
        if (*pos == u'l') {
            ++pos;
            dir.size = SizePrefix::Long64;
        }
        break;
    case u'L':
        ++pos;
        dir.size = SizePrefix::LongDouble;
        break;
    case u'w':
        ++pos;
        dir.size = SizePrefix::Wide;
        break;
    case u'j':
    case u'z':
    case u't':
        ++pos;
        dir.size = SizePrefix::Long64;
        break;
    case u'I':
        ++pos;
        if (pos[0] == u'6' && pos[1] == u'4') {
            pos += 2;
            dir.size = SizePrefix::Long64;
        } else if (pos[0] == u'3' && pos[1] == u'2') {
            pos += 2;
            dir.size = SizePrefix::Long32;
        } else {
            dir.size = SizePrefix::Pointer;
        }
        break;
    default:
        break;
    }
    switch (*pos) {
    case 0:
        dir.conversion = 0;
        break;
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    case u'e':
    case u'E':
    case u'f':
    case u'F':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
    case u's':
    case u'S':
    case u'c':
    case u'C':
    case u'p':
        dir.conversion = *pos;
        break;
    default:
        dir.conversion = u'?';
        break;
    }
    return pos;
}

void KFormatter::Convert(const SDirective& dir) {
    if (dir.conversion == u'?')
        return;
    const FormatArg* arg = NextArg();
    if (arg == nullptr)
        return;
    switch (dir.conversion) {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
        EmitInteger(dir, *arg);
        break;
    case u'e':
    case u'E':
    case u'f':
    case u'F':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
        EmitDoubleArg(dir, *arg);
        break;
    case u's':
    case u'S':
        EmitTextArg(dir, *arg);
        break;
    case u'c':
        EmitCharArg(dir, *arg, /*narrow=*/dir.size == SizePrefix::Short);
        break;
    case u'C':
        EmitCharArg(dir, *arg, /*narrow=*/dir.size != SizePrefix::Long32 && dir.size != SizePrefix::Wide);
        break;
    case u'p':
        EmitPointer(dir, *arg);
        break;
    default:
        break;
    }
}

// Pads `body` to the width with blanks (or zeros for the '0' flag, the
// Windows runtime's reading of it for texts).
void KFormatter::EmitPadded(const SDirective& dir, std::u16string_view body) {
    const std::size_t size = body.size();
    const int pad = size >= static_cast<std::size_t>(dir.width) ? 0 : dir.width - static_cast<int>(size);
    if (!dir.left)
        AppendRepeat(m_out, dir.zero ? u'0' : u' ', pad);
    m_out.append(body);
    if (dir.left)
        AppendRepeat(m_out, u' ', pad);
}

// Writes prefix (sign, "0x") and digits, padded to the width: blanks before
// the prefix, zeros between prefix and digits when `zero_pad`, or blanks
// after everything for '-'.
void KFormatter::EmitNumber(const SDirective& dir, std::string_view prefix, std::string_view digits, bool zero_pad) {
    const int pad = dir.width - static_cast<int>(prefix.size() + digits.size());
    if (!dir.left && !zero_pad)
        AppendRepeat(m_out, u' ', pad);
    AppendAscii(m_out, prefix.data(), prefix.size());
    if (!dir.left && zero_pad)
        AppendRepeat(m_out, u'0', pad);
    AppendAscii(m_out, digits.data(), digits.size());
    if (dir.left)
        AppendRepeat(m_out, u' ', pad);
}

void KFormatter::EmitInteger(const SDirective& dir, const FormatArg& arg) {
    std::uint64_t bits = 0;
    switch (arg.kind) {
    case FormatArg::Kind::Int:
        bits = static_cast<std::uint64_t>(arg.i);
        break;
    case FormatArg::Kind::UInt:
        bits = arg.u;
        break;
    case FormatArg::Kind::Pointer:
        bits = reinterpret_cast<std::uintptr_t>(arg.p);
        break;
    case FormatArg::Kind::Double: {
        // Truncated toward zero, saturating; NaN reads as 0.
        const double value = arg.d;
        if (std::isnan(value))
            bits = 0;
        else if (value >= 9223372036854775807.0)
            bits = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        else if (value <= -9223372036854775808.0)
            bits = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
        else
            bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        break;
    }
    default:
        return; // a text for a number: prints nothing
    }

    const int width_bits = IntegerBits(dir.size);
    const bool is_signed = dir.conversion == u'd' || dir.conversion == u'i';
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (width_bits < 64)
        bits &= (std::uint64_t{1} << width_bits) - 1;
    if (is_signed) {
        std::int64_t value = 0;
        if (width_bits == 8)
            value = static_cast<std::int8_t>(bits);
        else if (width_bits == 16)
            value = static_cast<std::int16_t>(bits);
        else if (width_bits == 32)
            value = static_cast<std::int32_t>(bits);
        else
            value = static_cast<std::int64_t>(bits);
        negative = value < 0;
        magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    } else {
        magnitude = bits;
    }

    int base = 10;
    if (dir.conversion == u'x' || dir.conversion == u'X')
        base = 16;
    else if (dir.conversion == u'o')
        base = 8;

    char raw[24];
    std::size_t raw_length = 0;
    if (!(magnitude == 0 && dir.precision == 0)) {
        raw_length = std::to_chars(raw, raw + sizeof(raw), magnitude, base).ptr - raw;
        if (dir.conversion == u'X') {
            for (std::size_t pos = 0; pos < raw_length; ++pos) {
                if (raw[pos] >= 'a' && raw[pos] <= 'f')
                    raw[pos] = static_cast<char>(raw[pos] - 'a' + 'A');
            }
        }
    }

    std::string digits;
    const int precision = dir.precision > kMaxWidth ? kMaxWidth : dir.precision;
    if (precision > static_cast<int>(raw_length))
        digits.assign(static_cast<std::size_t>(precision) - raw_length, '0');
    // '#' with %o makes the first digit a zero.
    if (dir.alt && base == 8 && (digits.empty() && (raw_length == 0 || raw[0] != '0')))
        digits.push_back('0');
    digits.append(raw, raw_length);

    char prefix[3];
    std::size_t prefix_length = 0;
    if (is_signed) {
        if (negative)
            prefix[prefix_length++] = '-';
        else if (dir.plus)
            prefix[prefix_length++] = '+';
        else if (dir.space)
            prefix[prefix_length++] = ' ';
    }
    if (dir.alt && base == 16 && magnitude != 0) {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = static_cast<char>(dir.conversion);
    }
    const bool zero_pad = dir.zero && !dir.left && dir.precision < 0;
    EmitNumber(dir, std::string_view(prefix, prefix_length), digits, zero_pad);
}

void KFormatter::EmitDoubleArg(const SDirective& dir, const FormatArg& arg) {
    switch (arg.kind) {
    case FormatArg::Kind::Double:
        EmitDouble(dir, arg.d);
        break;
    case FormatArg::Kind::Int:
        EmitDouble(dir, static_cast<double>(arg.i));
        break;
    case FormatArg::Kind::UInt:
        EmitDouble(dir, static_cast<double>(arg.u));
        break;
    default:
        break; // a text or pointer for a double: prints nothing
    }
}

// Makes sure the digits hold a decimal point ('#' flag), placing it before
// the exponent when there is one.
void EnsurePoint(std::string& digits, char exponent_mark) {
    if (digits.find('.') != std::string::npos)
        return;
    const std::size_t exponent = digits.find(exponent_mark);
    digits.insert(exponent == std::string::npos ? digits.size() : exponent, 1, '.');
}

// The exponent of a to_chars scientific result ("1.5e+07" -> 7).
int ExponentOf(std::string_view scientific) {
    const std::size_t mark = scientific.find('e');
    if (mark == std::string_view::npos)
        return 0;
    int exponent = 0;
    const char* first = scientific.data() + mark + 1;
    if (*first == '+')
        ++first;
    std::from_chars(first, scientific.data() + scientific.size(), exponent);
    return exponent;
}

void KFormatter::EmitDouble(const SDirective& dir, double value) {
    const char16_t conversion = dir.conversion;
    const bool upper = conversion == u'E' || conversion == u'F' || conversion == u'G' || conversion == u'A';
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    char sign[2];
    std::size_t sign_length = 0;
    if (negative)
        sign[sign_length++] = '-';
    else if (dir.plus)
        sign[sign_length++] = '+';
    else if (dir.space)
        sign[sign_length++] = ' ';

    if (!std::isfinite(magnitude)) {
        const char* word = std::isnan(magnitude) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        EmitNumber(dir, std::string_view(sign, sign_length), word, /*zero_pad=*/false);
        return;
    }

    int precision = dir.precision;
    if (precision > kMaxDoublePrecision)
        precision = kMaxDoublePrecision;
    std::string digits(static_cast<std::size_t>(kDoubleSlack + (precision < 0 ? kDefaultDoublePrecision : precision)),
                       '\0');
    char* first = digits.data();
    char* last = digits.data() + digits.size();
    std::to_chars_result result{first, std::errc()};
    std::string_view prefix(sign, sign_length);
    char prefix_buffer[4];

    switch (conversion) {
    case u'f':
    case u'F':
        result = std::to_chars(first, last, magnitude, std::chars_format::fixed,
                               precision < 0 ? kDefaultDoublePrecision : precision);
        digits.resize(result.ptr - first);
        if (dir.alt)
            EnsurePoint(digits, 'e');
        break;
    case u'e':
    case u'E':
        result = std::to_chars(first, last, magnitude, std::chars_format::scientific,
                               precision < 0 ? kDefaultDoublePrecision : precision);
        digits.resize(result.ptr - first);
        if (dir.alt)
            EnsurePoint(digits, 'e');
        break;
    case u'g':
    case u'G': {
        int significant = precision < 0 ? kDefaultDoublePrecision : precision;
        if (significant == 0)
            significant = 1;
        if (!dir.alt) {
            result = std::to_chars(first, last, magnitude, std::chars_format::general, significant);
            digits.resize(result.ptr - first);
            break;
        }
        // '#' keeps the trailing zeros that to_chars' general form drops:
        // choose the style by the exponent of the rounded scientific form, as
        // C defines %g, and print that style at full precision.
        result = std::to_chars(first, last, magnitude, std::chars_format::scientific, significant - 1);
        const int exponent = ExponentOf(std::string_view(first, result.ptr - first));
        if (exponent < significant && exponent >= -4) {
            result = std::to_chars(first, last, magnitude, std::chars_format::fixed, significant - 1 - exponent);
        }
        digits.resize(result.ptr - first);
        EnsurePoint(digits, 'e');
        break;
    }
    case u'a':
    case u'A': {
        if (precision < 0)
            result = std::to_chars(first, last, magnitude, std::chars_format::hex);
        else
            result = std::to_chars(first, last, magnitude, std::chars_format::hex, precision);
        digits.resize(result.ptr - first);
        if (dir.alt)
            EnsurePoint(digits, 'p');
        std::size_t length = 0;
        for (std::size_t pos = 0; pos < sign_length; ++pos)
            prefix_buffer[length++] = sign[pos];
        prefix_buffer[length++] = '0';
        prefix_buffer[length++] = upper ? 'X' : 'x';
        prefix = std::string_view(prefix_buffer, length);
        break;
    }
    default:
        return;
    }
    if (upper) {
        for (char& ch : digits) {
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    EmitNumber(dir, prefix, digits, /*zero_pad=*/dir.zero && !dir.left);
}

void KFormatter::EmitText16(const SDirective& dir, const char16_t* text, std::size_t length) {
    if (text == nullptr) {
        EmitPadded(dir, u"(null)");
        return;
    }
    const std::size_t limit = dir.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(dir.precision);
    if (length == SIZE_MAX) {
        length = 0;
        while (length < limit && text[length] != 0)
            ++length;
    } else if (length > limit) {
        length = limit;
    }
    // A precision that would cut a surrogate pair drops the pair's first half.
    if (length > 0 && length == limit && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    EmitPadded(dir, std::u16string_view(text, length));
}

// Narrow text is UTF-8. A precision counts the bytes read, and a character cut
// by it is dropped rather than shown as U+FFFD.
void KFormatter::EmitText8(const SDirective& dir, const char* text, std::size_t length) {
    if (text == nullptr) {
        EmitPadded(dir, u"(null)");
        return;
    }
    const std::size_t limit = dir.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(dir.precision);
    bool cut = false;
    if (length == SIZE_MAX) {
        length = 0;
        while (length < limit && text[length] != 0)
            ++length;
        cut = length == limit;
    } else if (length > limit) {
        length = limit;
        cut = true;
    }
    if (cut && length > 0) {
        // Back off over a sequence the limit cut short.
        std::size_t lead = length - 1;
        int continuation = 0;
        while (lead > 0 && continuation < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
            --lead;
            ++continuation;
        }
        const unsigned char first = static_cast<unsigned char>(text[lead]);
        int needed = 1;
        if (first >= 0xF0)
            needed = 4;
        else if (first >= 0xE0)
            needed = 3;
        else if (first >= 0xC0)
            needed = 2;
        if (first >= 0xC0 && static_cast<int>(length - lead) < needed)
            length = lead;
    }
    if (length == 0) {
        EmitPadded(dir, std::u16string_view());
        return;
    }
    if (length <= 256) {
        char16_t buffer[256];
        const std::size_t units = Utf8ToUtf16(std::string_view(text, length), buffer);
        EmitPadded(dir, std::u16string_view(buffer, units));
        return;
    }
    const std::u16string converted = Utf8ToUtf16(std::string_view(text, length));
    EmitPadded(dir, converted);
}

// %s and %S print the text they are given, narrow (UTF-8) or UTF-16: the
// argument says which it is, so a text of the other width is converted
// rather than misread. A null pointer prints "(null)".
void KFormatter::EmitTextArg(const SDirective& dir, const FormatArg& arg) {
    switch (arg.kind) {
    case FormatArg::Kind::Text16:
        EmitText16(dir, static_cast<const char16_t*>(arg.p), arg.length);
        break;
    case FormatArg::Kind::Text8:
        EmitText8(dir, static_cast<const char*>(arg.p), arg.length);
        break;
    case FormatArg::Kind::Pointer:
        if (arg.p == nullptr)
            EmitPadded(dir, u"(null)");
        break;
    default:
        break; // a number for a text: prints nothing
    }
}

void KFormatter::EmitCharArg(const SDirective& dir, const FormatArg& arg, bool narrow) {
    std::uint64_t value = 0;
    if (arg.kind == FormatArg::Kind::Int)
        value = static_cast<std::uint64_t>(arg.i);
    else if (arg.kind == FormatArg::Kind::UInt)
        value = arg.u;
    else
        return; // a text, pointer or double for a character: prints nothing
    const char16_t unit = narrow ? AnsiCharToUtf16(static_cast<unsigned char>(value)) : static_cast<char16_t>(value);
    EmitPadded(dir, std::u16string_view(&unit, 1));
}

void KFormatter::EmitPointer(const SDirective& dir, const FormatArg& arg) {
    std::uint64_t value = 0;
    switch (arg.kind) {
    case FormatArg::Kind::Pointer:
    case FormatArg::Kind::Text16:
    case FormatArg::Kind::Text8:
        value = reinterpret_cast<std::uintptr_t>(arg.p);
        break;
    case FormatArg::Kind::Int:
    case FormatArg::Kind::UInt:
        value = arg.u;
        break;
    default:
        return;
    }
    constexpr int kPointerDigits = 16;
    char digits[kPointerDigits];
    static const char kHex[] = "0123456789ABCDEF";
    for (int pos = kPointerDigits - 1; pos >= 0; --pos) {
        digits[pos] = kHex[value & 0xF];
        value >>= 4;
    }
    EmitNumber(dir, std::string_view(), std::string_view(digits, kPointerDigits), /*zero_pad=*/false);
}

} // namespace

void FormatTo(std::u16string& out, const char16_t* format, const FormatArg* args, int count) {
    KFormatter formatter(out, args, count);
    formatter.Run(format);
}
