#pragma once
// KNameFilter: the include and exclude lists that decide which catalog
// objects of one type a loader keeps. Each list is a text of wildcard
// patterns ('*' any run, '?' one character, case ignored) separated by ';'
// or ','; a pattern must match the whole name.

#include <cstdint>

#include "platform/core/c_string.h"

class KNameFilter {
public:
    KNameFilter() = default;
    KNameFilter(std::int32_t object_type, CString include_patterns, CString exclude_patterns);

    // True when the name matches an include pattern (or the include list is
    // empty) and matches no exclude pattern.
    bool Matches(const char16_t* name) const;

    // The catalog object type whose names the filter governs; a list of
    // filters is searched by it.
    std::int32_t object_type = 0;
    CString include;
    CString exclude;
};
