/*
 * Checks that SConstraintInfo turns a one-letter catalog code into the name of a constraint kind,
 * and its index flags into words limited by the caller's mask.
 */
#include "dialects/constraint_info.h"

#include <gtest/gtest.h>

#include "platform/core/text_convert.h"

namespace {

TEST(ConstraintInfo, KindFromCatalogCode) {
    struct Case {
        const char* name;
        char16_t code;
        const char* kind_text;
    };
    const Case kCases[] = {
        {"primary_key", u'P', "PRIMARY KEY"}, {"unique", u'U', "UNIQUE"},
        {"foreign_key", u'R', "FOREIGN KEY"}, {"index", u'I', "INDEX"},
        {"check_has_no_code", u'C', ""},      {"lower_case_is_unknown", u'p', ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SConstraintInfo info;
        info.AddKindFromCode(c.code);
        EXPECT_EQ(Utf16ToUtf8(info.GetKindText()), c.kind_text);
    }
}

TEST(ConstraintInfo, IndexWordFollowsTheCallersMask) {
    SConstraintInfo info;
    info.Flags = INDEX_CLUSTERED | INDEX_UNIQUE;
    EXPECT_EQ(Utf16ToUtf8(info.GetIndexText(0xF00)), "UNIQUE");
    // A word needs its flag both set and in the mask: INDEX_PRIMARY is asked for but not set, so
    // CLUSTERED stands alone.
    EXPECT_EQ(Utf16ToUtf8(info.GetIndexText(INDEX_CLUSTERED | INDEX_PRIMARY)), "CLUSTERED");
    EXPECT_EQ(Utf16ToUtf8(info.GetIndexText(INDEX_BITMAP)), "");
}

} // namespace
