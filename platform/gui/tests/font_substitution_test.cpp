/*
 * Checks which Linux family stands in for a Windows font face, and that MakeFont applies the same
 * substitution.
 */
#include "platform/gui/font_substitution.h"

#include <gtest/gtest.h>

namespace {

TEST(FontSubstitution, WindowsFacesBecomeLinuxFamilies) {
    struct SCase {
        const char* face;
        const char* family;
    };
    // The lower-case "courier new" shows that case does not matter. A face with no substitute,
    // such as "Noto Serif", and the empty name come back unchanged.
    const SCase kCases[] = {
        {"Tahoma", "DejaVu Sans"},           {"Courier New", "DejaVu Sans Mono"},
        {"Arial", "Liberation Sans"},        {"MS Sans Serif", "Liberation Sans"},
        {"courier new", "DejaVu Sans Mono"}, {"Courier", "DejaVu Sans Mono"},
        {"Noto Serif", "Noto Serif"},        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(SubstituteFontFamily(QString::fromLatin1(c.face)), QString::fromLatin1(c.family));
    }
    EXPECT_EQ(SubstituteFontFamily(CString(u"Tahoma")), QStringLiteral("DejaVu Sans"));
}

TEST(FontSubstitution, MakeFontUsesTheSubstitute) {
    const QFont font = MakeFont(QStringLiteral("Courier New"), 10, /*bold=*/true);
    // QFont::family() returns the family asked for, so this holds even where that font is not
    // installed.
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic());
}

} // namespace
