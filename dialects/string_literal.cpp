/*
 * Writes a text as a quoted SQL literal in the form the caller passes. StringLiteral fills a fresh
 * string through AppendStringLiteral, which either quotes the whole text in one go or, when the
 * form spells NULs out and the text holds one, builds an expression from quoted pieces. Both
 * routes end in WriteStringLiteral, which writes into room its caller has reserved beforehand.
 */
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
    // The prefix and the doubling go together: without a backslash in the text neither is needed,
    // and the literal stays plain.
    if (form.escapes == EStringEscapes::EscapeString && text.find(u'\\') != std::u16string_view::npos) {
        *out++ = u'E';
        backslashes = true;
    } else if (form.national && HoldsNonAscii(text)) {
        *out++ = u'N';
    }
    // For the text it's this gives 'it\'s' under BackslashQuote and 'it''s' under the other forms.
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

namespace {

void AppendQuotedPiece(CString& out, std::u16string_view text, SStringLiteralForm form) {
    const int length = out.GetLength();
    // Reserves the worst case up front, as the writer checks no bounds; the release then cuts the
    // string to the old length plus what was written.
    char16_t* buffer = out.GetBuffer(length + static_cast<int>(MaxStringLiteralUnits(text.size())));
    char16_t* end = WriteStringLiteral(buffer + length, text, form);
    out.ReleaseBuffer(static_cast<int>(end - buffer));
}

// The runs between NULs quoted, each NUL as the server's NUL character, all
// joined: CONCAT('a', CHAR(0 USING utf8mb4)) or ('a' || char(0)). Empty runs
// are left out; a text of NULs alone is the characters alone.
void AppendNulPieces(CString& out, std::u16string_view text, SStringLiteralForm form) {
    const bool concat = form.nul == ENulSpelling::ConcatChar;
    const char16_t* nul_char = concat ? u"CHAR(0 USING utf8mb4)" : u"char(0)";
    const char16_t* joint = concat ? u", " : u" || ";
    out += concat ? u"CONCAT(" : u"(";
    bool first = true;
    auto join = [&] {
        if (!first) {
            out += joint;
        }
        first = false;
    };
    std::size_t run = 0;
    for (std::size_t pos = text.find(u'\0'); pos != std::u16string_view::npos; pos = text.find(u'\0', run)) {
        if (pos > run) {
            join();
            // Each piece gets its own prefix, so E or N may stand on one run and not on the next.
            AppendQuotedPiece(out, text.substr(run, pos - run), form);
        }
        join();
        out += nul_char;
        // For a, NUL, NUL, b the run starts at 0, 2, then 3; the second NUL is found at 2, equal
        // to the run, so no empty literal comes between the two.
        run = pos + 1;
    }
    if (run < text.size()) {
        join();
        AppendQuotedPiece(out, text.substr(run), form);
    }
    out += u")";
}

} // namespace

void AppendStringLiteral(CString& out, std::u16string_view text, SStringLiteralForm form) {
    // With Raw, a NUL stays between the quotes like any other character.
    if (form.nul != ENulSpelling::Raw && text.find(u'\0') != std::u16string_view::npos) {
        AppendNulPieces(out, text, form);
        return;
    }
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
