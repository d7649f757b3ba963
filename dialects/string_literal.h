#pragma once
// A text written as a string literal that the dialect's server reads back as
// exactly that text: every statement the program writes from values (edits
// written back, the rows' generated SQL, INSERT scripts, template parameters,
// scripted comments) goes through here, so a quote or a backslash in a value
// can neither end the literal nor change what is stored.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/c_string.h"

// How the server reads a quote and a backslash inside '...'.
enum class EStringEscapes : std::uint8_t {
    // A quote doubled; a backslash is an ordinary character.
    Standard,
    // A quote doubled and a backslash doubled: the server reads C-style
    // escapes in literals (MySQL unless NO_BACKSLASH_ESCAPES).
    Backslashes,
    // A text holding a backslash goes in E'...' with its backslashes doubled,
    // any other in '...': the escape string reads the same whether the
    // session's standard_conforming_strings is on or off, and draws no
    // nonstandard-backslash warning (PostgreSQL).
    EscapeString,
    // A quote written \' and a backslash \\: the server reads C-style escapes
    // and joins adjacent literals, so a doubled quote would end one literal
    // and open the next, and the quote would be lost (Hive).
    BackslashQuote,
};

// How a NUL within a text is written. Between quotes a NUL would end the
// statement's text for many a client, and MySQL reads its \0 escape only
// while backslashes escape; so the servers whose texts may hold one get the
// text in pieces joined around the server's own NUL character.
enum class ENulSpelling : std::uint8_t {
    // Inside the quotes as it is (servers whose texts hold no NUL).
    Raw,
    // CONCAT('a', CHAR(0 USING utf8mb4), 'b'): alike in every sql_mode, and
    // a character string (a bare CHAR(0) is a byte string) (MySQL).
    ConcatChar,
    // ('a' || char(0) || 'b') (SQLite).
    PipesChar,
};

struct SStringLiteralForm {
    EStringEscapes escapes = EStringEscapes::Standard;
    // A text beyond ASCII written N'...' (servers that read a plain literal
    // in the database's code page).
    bool national = false;
    ENulSpelling nul = ENulSpelling::Raw;
};

// The most units the literal of a text of `length` units takes: a prefix
// letter, the two quotes and every unit doubled.
constexpr std::size_t MaxStringLiteralUnits(std::size_t length) {
    return 2 * length + 3;
}

// Writes the literal of `text` at `out`, which has room for
// MaxStringLiteralUnits(text.size()) units; returns the end of what was
// written (no terminator). A NUL goes between the quotes as it is, whatever
// the form: a text that may hold one is written by AppendStringLiteral.
char16_t* WriteStringLiteral(char16_t* out, std::u16string_view text, SStringLiteralForm form);

// Appends the literal of `text` to `out`; a NUL in the form's spelling.
void AppendStringLiteral(CString& out, std::u16string_view text, SStringLiteralForm form);

// The literal of `text`.
CString StringLiteral(std::u16string_view text, SStringLiteralForm form);
