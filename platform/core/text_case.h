#pragma once
// Locale-independent case mapping, case-insensitive comparison and character
// classes for UTF-16 text, from one table built from the Unicode character
// database (simple, one-to-one mappings only: a unit whose upper case would be
// several units, such as U+00DF, maps to itself). These stand for the
// platform's CharUpperW/CharLowerW, IsCharAlphaNumericW, lstrcmpiW and the
// invariant-locale CompareStringW ignoring case.

#include <cstddef>
#include <string_view>

char16_t ToUpperChar(char16_t ch) noexcept;
char16_t ToLowerChar(char16_t ch) noexcept;
void MakeUpperInPlace(char16_t* text, std::size_t length) noexcept;
void MakeLowerInPlace(char16_t* text, std::size_t length) noexcept;

// Compares after folding each unit to lower case (so '_' sorts before the
// letters); <0, 0 or >0. The one ordering of case-insensitive tables: keyword
// tables are sorted with it and searched with it.
int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept;
int CompareNoCase(const char16_t* a, const char16_t* b) noexcept; // null sorts as empty
bool EqualsNoCaseView(std::u16string_view a, std::u16string_view b) noexcept;
// `word` is one of `words`, ignoring case.
template <std::size_t N>
bool EqualsAnyNoCase(std::u16string_view word, const std::u16string_view (&words)[N]) noexcept {
    for (const std::u16string_view candidate : words) {
        if (EqualsNoCaseView(word, candidate)) {
            return true;
        }
    }
    return false;
}

// Ordinal comparison of code units: <0, 0 or >0. Null sorts as empty.
int CompareOrdinal(const char16_t* a, const char16_t* b) noexcept;

// Letters of any script (Unicode categories L*).
bool IsAlphaChar(char16_t ch) noexcept;
// Letters and decimal digits (L* and Nd), the platform's alphanumeric class.
bool IsAlphaNumericChar(char16_t ch) noexcept;
// '0'-'9' only.
bool IsDecimalDigit(char16_t ch) noexcept;
// Tab, line feed, carriage return and blank: the white space of the design.
bool IsWhiteSpace(char16_t ch) noexcept;
// Alphanumeric plus '#', '$', '@' and '_': characters of SQL identifiers.
bool IsIdentifierChar(char16_t ch) noexcept;
bool IsUpperChar(char16_t ch) noexcept;
bool IsLowerChar(char16_t ch) noexcept;

// Length of a NUL-terminated text; 0 for null.
std::size_t TextLength(const char16_t* text) noexcept;
