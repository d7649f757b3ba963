#pragma once
// Free functions over NUL-terminated UTF-16 text and CString: appending pieces
// of generated SQL, searching and comparing with or without case, wildcard
// matching, reading a number at the start of a text, and the line hashing and
// comparison of the difference engine. White space is exactly tab, line
// feed, carriage return and blank. A null text is accepted only where a
// function says so.

#include <cstdint>
#include <string_view>

#include "platform/core/c_string.h"
#include "platform/core/text_case.h"

// Appending to a CString; each returns the target.
CString& AppendText(CString& target, const char16_t* text); // null or empty: nothing
CString& AppendChar(CString& target, char16_t ch);          // NUL: nothing
CString& AppendInt(CString& target, std::int32_t value);
CString& AppendInt64(CString& target, std::int64_t value);
CString& AppendTwo(CString& target, const char16_t* first, const char16_t* second);
// "(\n\t" before the first item of a parenthesised list, ",\n\t" before the
// others: one item per line after a tab.
CString& AppendListSeparator(bool first_item, CString& target);
// Appends a non-empty keyword in the process-wide keyword case.
CString& AppendKeyword(CString& target, const char16_t* keyword);
CString& AppendKeywordsIf(bool flag, CString& target, const char16_t* first, const char16_t* second);
CString& AppendKeywordChoice(bool flag, CString& target, const char16_t* if_set, const char16_t* if_clear);
CString& AppendKeywordOf(CString& target, const CString& source);

// First character that is not white space (the terminator when all are);
// null for a null text.
const char16_t* SkipBlanks(const char16_t* text);
// Just after the first line feed; null when there is none (or for null).
const char16_t* NextLineStart(const char16_t* text);
int IndexOfChar(const char16_t* text, char16_t ch); // -1 when absent or null
// First occurrence of the pattern; null when either is null or empty or
// there is none. Without match case both sides are upper-cased.
const char16_t* FindText(const char16_t* text, const char16_t* pattern, bool match_case);
int IndexOfNoCase(const char16_t* text, const char16_t* pattern);
// An empty prefix matches any non-empty text; a null or empty text matches
// nothing.
bool HasPrefixNoCase(const char16_t* prefix, const char16_t* text);
bool EqualsNoCase(const char16_t* a, const char16_t* b); // null equals only null or empty
bool IsAllDigits(const char16_t* text);                  // empty: true
bool IsBlankText(const char16_t* text);                  // empty: true
// Null reads as empty: texts of catalog rows and options may be either.
inline bool IsEmptyText(const char16_t* text) {
    return text == nullptr || text[0] == u'\0';
}
inline const char16_t* TextOrEmpty(const char16_t* text) {
    return text != nullptr ? text : u"";
}
// The view without the blanks, tabs, carriage returns and line feeds at
// either end.
std::u16string_view TrimBlanksView(std::u16string_view text);
// The text whole in the case keywords are written in (lower case when so
// set, else upper case).
CString InKeywordCase(const CString& text);
int IdentifierLength(const char16_t* text);
// Cuts fixed-width character data from client libraries after its last unit
// that is neither blank nor NUL; returns the kept length plus one (1 when
// nothing is kept, 0 for a count of 0). The buffer holds count + 1 units.
int TrimTrailingBlanks(char16_t* buffer, int count);

// Whole-text match of '*' (any run) and '?' (one character), ignoring case.
// Returns the text on a match, null otherwise.
const char16_t* WildcardMatch(const char16_t* pattern, const char16_t* text);
// First stretch of the text the pattern matches, a star taking the shortest
// run; returns its start and stores its length, or returns null.
const char16_t* WildcardSearch(const char16_t* pattern, const char16_t* text, bool match_case, int* length);

// The number a text begins with: white space, a sign, digits with '.' or ','
// as the decimal mark, an exponent; 0 when no digit is found, anything after
// the number ignored. The result is the correctly rounded double; a value too
// large for a double gives an infinity of its sign and one too small gives 0.
double ParseNumber(const char16_t* text);

// djb2 hash of a line, optionally upper-cased and without white space.
std::uint32_t HashText(const char16_t* text, bool upper_case, bool skip_white_space);
// Line equality; with ignore_white_space every white space character in
// either text is skipped, so "a b" equals "ab".
bool TextEquals(const char16_t* a, const char16_t* b, bool ignore_case, bool ignore_white_space);
