#include "foundation/name_filter.h"

#include <utility>

#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "foundation/text_cursor.h"

namespace {

bool MatchesAnyPattern(const CString& patterns, const char16_t* name) {
    KTextCursor cursor(patterns.GetString());
    KFixedString<256> pattern;
    while (cursor.ReadToken(pattern, u";,")) {
        // The reader keeps blanks before a separator ("EMP* ; DEPT"); a name
        // never ends in the blank the user typed there.
        pattern.TrimRight();
        if (WildcardMatch(pattern.GetText(), name)) {
            return true;
        }
    }
    return false;
}

} // namespace

KNameFilter::KNameFilter(std::int32_t object_type_value, CString include_patterns, CString exclude_patterns)
    : object_type(object_type_value), include(std::move(include_patterns)), exclude(std::move(exclude_patterns)) {
}

bool KNameFilter::Matches(const char16_t* name) const {
    if (!include.IsEmpty() && !MatchesAnyPattern(include, name)) {
        return false;
    }
    return exclude.IsEmpty() || !MatchesAnyPattern(exclude, name);
}
