#pragma once
// A small reader of control markup: elements name registry entries, their
// attributes go to SetAttribute and their children to Add. "Dialog" makes a
// column (its "caption" becomes the text); "Property" hands its attributes
// to the enclosing control. Quoted values are taken up to the closing
// quote, so they may hold '<' and '>'; &lt; &gt; &amp; &quot; &apos; are
// decoded.

#include <string_view>
#include <vector>

#include "platform/core/c_string.h"

class CControlUI;

struct SMarkupResult {
    // The tree built; null when the markup is malformed (nothing is kept).
    CControlUI* root = nullptr;
    // What was wrong and where (character offset); empty on success.
    CString error;
    // Element names without a registry entry (no control was made for them).
    std::vector<CString> unknown;
};

// Builds the tree of the markup's one top element with `parent` as its
// parent. The caller owns the tree (release it with ReleaseControl).
SMarkupResult BuildFromMarkup(std::u16string_view markup, CControlUI* parent = nullptr);
