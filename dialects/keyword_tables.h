#pragma once
// Keyword records of the SQL dialects. Every dialect has a constant table of
// its own words and shares COMMON_KEYWORD_TABLE; a word is looked up in the
// dialect's table first and then in the common one.
//
// Each table is sorted by text alone with CompareNoCase (platform/core/
// text_case.h), the one case-insensitive order of the program, and searched by
// lower bound with the same comparator: a word sorts before its extensions and
// '_' before the letters ("ANSI_PADDING" before "ANSINULL"). A table that is
// out of order makes words silently unfindable, so the dialect tests check
// every table.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/tw_types.h"

struct SKeywordInfo {
    DWORD Flags;          // bits 0-4 the length of Text, the other bits KW_* below
    const char16_t* Text; // as written in capitals; script commands in lower case ("cmd")
    const char16_t* Help; // parameter tip, parts separated by '!'; null when none
};

// Bits 0-4 of Flags: the keyword's length, so no keyword is longer than 31.
inline constexpr DWORD KW_LENGTH_MASK = 0x1F;
inline constexpr int KW_MAX_LENGTH = 31;

// Layout bits read by the formatter.
inline constexpr DWORD KW_BREAK_BEFORE = 0x40;
inline constexpr DWORD KW_BLANK_LINE_BEFORE = 0x80;
inline constexpr DWORD KW_BREAK_AFTER = 0x100;
inline constexpr DWORD KW_CLAUSE = 0x200;
inline constexpr DWORD KW_INDENT = 0x400;
inline constexpr DWORD KW_INDENT_STEP = 0x800;
inline constexpr DWORD KW_ENDS_CLAUSE = 0x1000;
inline constexpr DWORD KW_BLOCK_OPEN = 0x2000;
inline constexpr DWORD KW_BLOCK_CLOSE = 0x4000;

// Kind bits.
inline constexpr DWORD KW_RESERVED = 0x10000;        // a name equal to it must be quoted
inline constexpr DWORD KW_FUNCTION = 0x20000;        // function with a parameter tip
inline constexpr DWORD KW_REWRITE = 0x40000;         // the editor rewrites it in the row's spelling
inline constexpr DWORD KW_TEMP_OBJECT = 0x80000;     // ClassifyName: a temporary object name
inline constexpr DWORD KW_SCRIPT_COMMAND = 0x100000; // help shown after a blank
inline constexpr DWORD KW_LOCAL_VARIABLE = 0x800000; // ClassifyName: a local variable
inline constexpr DWORD KW_BUILTIN_VARIABLE = 0x1000000;
inline constexpr DWORD KW_NO_QUOTING = 0x2000000; // with KW_RESERVED: a keyword that needs no quotes
inline constexpr DWORD KW_NEVER_CAPITALISE = 0x4000000;

// Statement words: a line break and one step of indent before, and they end
// the clause the formatter is in.
inline constexpr DWORD KW_STATEMENT = KW_RESERVED | KW_ENDS_CLAUSE | KW_INDENT_STEP | KW_BREAK_BEFORE;
// UNION and its kin stand on a line of their own at the current indent.
inline constexpr DWORD KW_SET_OPERATOR = KW_RESERVED | KW_INDENT | KW_BREAK_AFTER | KW_BREAK_BEFORE;

// A row with its length bits filled in. In a constant-initialised table a text
// longer than KW_MAX_LENGTH does not compile.
consteval SKeywordInfo Keyword(const char16_t* text, DWORD flags, const char16_t* help) {
    const std::size_t length = std::char_traits<char16_t>::length(text);
    if (length == 0 || length > static_cast<std::size_t>(KW_MAX_LENGTH) || (flags & KW_LENGTH_MASK) != 0) {
        throw "a keyword has 1 to 31 characters and its flags leave the length bits free";
    }
    return SKeywordInfo{flags | static_cast<DWORD>(length), text, help};
}

inline int KeywordLength(const SKeywordInfo& keyword) {
    return static_cast<int>(keyword.Flags & KW_LENGTH_MASK);
}

// True when the name must be written in quotes where the keyword is known:
// reserved, and not one of the reserved words that may stand as names.
inline bool KeywordForcesQuoting(DWORD flags) {
    return (flags & KW_RESERVED) != 0 && (flags & KW_NO_QUOTING) == 0;
}

// The words every dialect shares: common SQL, the script commands ("$DEFINE",
// "cmd" and the client commands) and the built-in substitution variables.
extern const SKeywordInfo COMMON_KEYWORD_TABLE[];
extern const int COMMON_KEYWORD_COUNT;
std::span<const SKeywordInfo> GetCommonKeywordTable();

// The row whose text equals `text` ignoring case, or null. Binary search by
// lower bound with CompareNoCase; the table must be sorted by it.
const SKeywordInfo* FindKeywordInTable(std::span<const SKeywordInfo> table, std::u16string_view text);
