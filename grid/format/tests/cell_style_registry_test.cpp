/*
 * Checks how named cell formats are stored, shared and loaded from style XML. The built-in test
 * reads the registry shared by the whole program, which LoadBuiltInCellStyles has to fill first;
 * the others build a registry or format set of their own. Styles enter one at a time through
 * AddStyle or in bulk through LoadStylesText, and FindStyle hands back a pointer, null when the
 * name is unknown.
 */
#include "grid/format/cell_style_registry.h"

#include <gtest/gtest.h>

#include "foundation/colors.h"
#include "platform/core/text_convert.h"

namespace {

SCellFormat WithTextColor(COLORREF color) {
    SCellFormat format;
    format.text_color = color;
    return format;
}

TEST(CellStyleRegistryTest, AddAndFindStyles) {
    KCellStyleRegistry registry;
    // A style without a name is refused with null and not counted, so four calls leave a total of
    // 2.
    EXPECT_EQ(registry.AddStyle(WithTextColor(1), nullptr), nullptr);
    const SCellFormat* first = registry.AddStyle(WithTextColor(1), u"Header1");
    const SCellFormat* second = registry.AddStyle(WithTextColor(2), u"Header1");
    // Names match whole and regardless of case, so this is a style of its own although it starts
    // like Header1.
    registry.AddStyle(WithTextColor(3), u"header1x");

    EXPECT_EQ(registry.GetStyleCount(), 2u);
    EXPECT_EQ(first, second) << "a replaced style keeps its place";
    ASSERT_NE(registry.FindStyle(u"hEADER1"), nullptr);
    EXPECT_EQ(registry.FindStyle(u"hEADER1")->text_color, 2u);
    EXPECT_EQ(registry.FindStyle(u"Header"), nullptr);
    EXPECT_EQ(registry.FindStyle(nullptr), nullptr);
}

TEST(CellStyleRegistryTest, FormatSetSharesEqualFormats) {
    SCellFormatSet set;
    const SCellFormat* a = set.Intern(WithTextColor(5));
    const SCellFormat* b = set.Intern(WithTextColor(5));
    SCellFormat with_icon = WithTextColor(5);
    // The icon takes part in the comparison, so the same color with an icon becomes a second
    // entry.
    with_icon.icon = InternCellIcon(u"A1");
    const SCellFormat* c = set.Intern(with_icon);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(set.GetCount(), 2u);
}

TEST(CellStyleRegistryTest, BuiltInStyles) {
    CString error;
    // Stops with the loader's message on failure, since each lookup below needs the loaded styles.
    ASSERT_TRUE(LoadBuiltInCellStyles(&error)) << Utf16ToUtf8(error.GetString());
    const KCellStyleRegistry& registry = KCellStyleRegistry::Instance();
    EXPECT_EQ(registry.GetStyleCount(), 8u);

    const SCellFormat* normal = registry.FindStyle(u"Default");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->flags, kCellVertAlignSet | kCellAlignBottom);
    ASSERT_NE(normal->font, nullptr);
    EXPECT_EQ(normal->font->face.View(), u"Tahoma");
    EXPECT_EQ(normal->font->points, 10);

    const SCellFormat* header = registry.FindStyle(u"header1");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetHorzAlign(), kCellAlignCenter);
    EXPECT_EQ(header->text_color, ColorFromName(u"Blue"));
    EXPECT_EQ(header->font->points, 12);

    const SCellFormat* grid_cell = registry.FindStyle(u"St0");
    ASSERT_NE(grid_cell, nullptr);
    EXPECT_EQ(grid_cell->GetBorderWeight(ECellBorder::Right), 1);
    EXPECT_EQ(grid_cell->GetBorderWeight(ECellBorder::Bottom), 1);
    // With no weight on the left, two such cells side by side have one line between them, the
    // right border of the first.
    EXPECT_EQ(grid_cell->GetBorderWeight(ECellBorder::Left), 0);
    EXPECT_EQ(grid_cell->border_bottom, ColorFromName(u"Dark Gray"));

    const SCellFormat* link = registry.FindStyle(u"St1");
    ASSERT_NE(link, nullptr);
    // A style may have no font at all, so code that reads the font has to test it for null first.
    EXPECT_EQ(link->font, nullptr);
    EXPECT_EQ(link->text_color, ColorFromName(u"Blue"));

    const SCellFormat* total = registry.FindStyle(u"Agg2");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->font->weight, FW_BOLD);
    EXPECT_EQ(total->font->points, 8);
    EXPECT_EQ(total->text_color, ColorFromName(u"Dark Blue"));
}

TEST(CellStyleRegistryTest, LoadSkipsWhatIsNotAStyleWithAnId) {
    KCellStyleRegistry registry;
    CString error;
    // Only Plain counts: Note is another element and the first Style has no ss:ID. Neither makes
    // the load fail, nor does the unknown child inside Plain, which leaves the format at its
    // defaults.
    ASSERT_TRUE(registry.LoadStylesText(u"<Book><Styles><Note/><Style><Font ss:Color='Red'/></Style>"
                                        u"<Style ss:ID='Plain'><Mystery/></Style></Styles></Book>",
                                        error));
    EXPECT_EQ(registry.GetStyleCount(), 1u);
    ASSERT_NE(registry.FindStyle(u"Plain"), nullptr);
    EXPECT_EQ(*registry.FindStyle(u"Plain"), SCellFormat());
}

TEST(CellStyleRegistryTest, BadStylesGiveAnErrorAndChangeNothing) {
    struct BadCase {
        const char* name;
        const char16_t* xml;
        const char16_t* message_part;
    };
    // The first three stop at the XML check; the last is well-formed and fails only for want of a
    // Styles element.
    const BadCase cases[] = {
        {"empty", u"", u"not well-formed"},
        {"unclosed", u"<Tarvon><Styles><Style ss:ID='A'>", u"not well-formed"},
        {"mismatched", u"<Tarvon><Styles></Tarvon></Styles>", u"not well-formed"},
        {"no_styles_element", u"<Tarvon><Style ss:ID='A'/></Tarvon>", u"no Styles element"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        KCellStyleRegistry registry;
        // Added before the load, so the count and color below would expose a loader that clears or
        // fills the registry before it has accepted the whole text.
        registry.AddStyle(WithTextColor(7), u"Kept");
        CString error;
        EXPECT_FALSE(registry.LoadStylesText(c.xml, error));
        EXPECT_NE(error.Find(c.message_part), -1) << Utf16ToUtf8(error.GetString());
        EXPECT_EQ(registry.GetStyleCount(), 1u);
        EXPECT_EQ(registry.FindStyle(u"Kept")->text_color, 7u);
    }
}

} // namespace
