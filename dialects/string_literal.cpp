#include "dialects/string_literal.h"

#include <algorithm>

namespace {

constexpr char16_t kLastAsciiUnit = 0x7F;

bool HoldsNonAscii(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t ch) { return ch > kLastAsciiUnit; });
}

} // namespace

char16_t* WriteStringLiteral(char16_t* out, std::u16string_view text, SStringLiteralForm form) {
    bool backslashes = form.escapes == EStringEscapes::Backslashes || form.escapes == EStringEscapes::BackslashQuote;
    if (form.escapes == EStringEscapes::EscapeString && text.find(u'\\') != std::u16string_view::npos) {
        *out++ = u'E';
        backslashes = true;
    } else if (form.national && HoldsNonAscii(text)) {
        *out++ = u'N';
    }
    const char16_t quote_escape = form.escapes == EStringEscapes::BackslashQuote ? u'\\' : u'\'';
    *out++ = u'\'';
    for (const char16_t ch : text) {
        if (ch == u'\'') {
            *out++ = quote_escape;
        } else if (ch == u'\\' && backslashes) {
            *out++ = u'\\';
        }
        *out++ = ch;
    }
    *out++ = u'\'';
    return out;
}

void AppendStringLiteral(CString& out, std::u16string_view text, SStringLiteralForm form) {
    const int length = out.GetLength();
    char16_t* buffer = out.GetBuffer(length + static_cast<int>(MaxStringLiteralUnits(text.size())));
    char16_t* end = WriteStringLiteral(buffer + length, text, form);
    out.ReleaseBuffer(static_cast<int>(end - buffer));
}

CString StringLiteral(std::u16string_view text, SStringLiteralForm form) {
    CString literal;
    AppendStringLiteral(literal, text, form);
    return literal;
}
