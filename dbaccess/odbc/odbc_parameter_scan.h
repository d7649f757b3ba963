#pragma once
// Where named parameters occur in a statement, so that each occurrence can
// become one ODBC marker '?'. Only whole tokens outside string literals,
// quoted identifiers and comments count: the name ":id" is found in
// "WHERE a = :id" but not in "':id'", "-- :id", ":id2" or "x::id".
//
// The scanner knows the quoting of the servers reached through ODBC:
// '...' and "..." with doubled quotes, `...`, -- and /* */ comments, and per
// dialect backslash escapes and '#' comments (MySQL), [...] identifiers
// (SQL Server and Sybase), $tag$...$tag$ strings, E'...' strings and nested
// comments (PostgreSQL). A literal left open runs to the end of the text.

#include <string_view>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "platform/core/c_string.h"

struct SParameterOccurrence {
    int position = 0;  // first character of the name in the text
    int length = 0;    // characters of the name
    int parameter = 0; // index into the names searched for
};

struct SSqlQuoting {
    bool backslash_escapes = false; // '\'' inside literals; '#' starts a line comment
    bool bracket_identifiers = false;
    bool backtick_identifiers = true;
    bool dollar_quotes = false;
    // PostgreSQL: E'...' takes backslash escapes, and block comments nest.
    bool escape_strings = false;
    bool nested_comments = false;
};
// The quoting of a DBMS type's SQL.
SSqlQuoting SqlQuotingOf(DBMS_TYPE dbms_type);

// One past the literal, quoted name or comment that starts at `pos`, or
// `pos` when none starts there. The one reader of literals in the ODBC back
// end: what it skips, no scanner of it looks into.
std::size_t SkipSqlLiteral(std::u16string_view text, std::size_t pos, const SSqlQuoting& quoting);

// Every occurrence of any of the names, in text order. Names are compared
// ignoring case; where two names match at one place the longer wins. Empty
// names are never found.
std::vector<SParameterOccurrence> FindParameterOccurrences(std::u16string_view text, const std::vector<CString>& names,
                                                           const SSqlQuoting& quoting);

// The text with every occurrence replaced by '?'.
CString ReplaceParameterOccurrences(std::u16string_view text, const std::vector<SParameterOccurrence>& occurrences);
