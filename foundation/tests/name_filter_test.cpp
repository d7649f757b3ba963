/*
 * Matches object names against an include list and an exclude list, where an exclude match wins
 * and an empty include list admits whatever is not excluded.
 */
#include "foundation/name_filter.h"

#include <gtest/gtest.h>

namespace {

TEST(NameFilter, IncludeThenExcludePatterns) {
    struct Case {
        const char* name;
        const char16_t* include;
        const char16_t* exclude;
        const char16_t* object_name;
        bool admitted;
    };
    // Patterns are separated by a semicolon or a comma and must cover the whole name. A ? stands
    // for one character, so TMP? excludes TMP1 but not TMP12.
    const Case kCases[] = {
        {"include_prefix", u"EMP*;DEPT", u"*_OLD", u"EMPLOYEES", true},
        {"include_exact_ignoring_case", u"EMP*;DEPT", u"*_OLD", u"dept", true},
        {"excluded", u"EMP*;DEPT", u"*_OLD", u"EMP_OLD", false},
        {"not_included", u"EMP*;DEPT", u"*_OLD", u"SALES", false},
        {"whole_name_must_match", u"DEPT", u"", u"DEPTS", false},
        {"both_empty", u"", u"", u"ANYTHING", true},
        {"exclude_only", u"", u"TMP?", u"TMP1", false},
        {"exclude_only_other", u"", u"TMP?", u"TMP12", true},
        {"comma_and_blanks", u"A* , B*", u"", u"BOOK", true},
        {"blank_before_separator_ignored", u"A* ;C", u"", u"ALPHA", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const KNameFilter filter(0x8, c.include, c.exclude);
        EXPECT_EQ(filter.Matches(c.object_name), c.admitted);
    }
}

} // namespace
