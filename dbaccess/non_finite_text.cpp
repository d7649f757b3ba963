/*
 * Turns a text that spells an infinity or NaN into the matching double by trimming blanks, taking
 * off a sign and comparing what is left with three words.
 */
#include "dbaccess/non_finite_text.h"

#include <limits>
#include <string_view>

#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

// The infinities and NaN as FormatDoubleText writes them ("inf", "-inf",
// "nan"), and "Infinity", in any case, between blanks.
bool ParseNonFiniteText(const char16_t* text, double& value) {
    std::u16string_view view(text != nullptr ? text : u"");
    while (!view.empty() && IsWhiteSpace(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && IsWhiteSpace(view.back())) {
        view.remove_suffix(1);
    }
    const bool negative = !view.empty() && view.front() == u'-';
    // At most one sign goes and blanks are not trimmed again, so "+-inf" and "- inf" are refused.
    if (!view.empty() && (view.front() == u'-' || view.front() == u'+')) {
        view.remove_prefix(1);
    }
    if (EqualsNoCaseView(view, u"inf") || EqualsNoCaseView(view, u"infinity")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    // A sign before "nan" is accepted and dropped.
    if (EqualsNoCaseView(view, u"nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}
