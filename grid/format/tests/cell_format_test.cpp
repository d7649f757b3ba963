/*
 * Checks how cell formats are reset, merged, read from number format texts and Excel style XML,
 * and how fonts and icons are pooled. The larger tests are tables of cases: each loop runs one
 * input on a fresh format and compares it with an expected value, under a trace that names the
 * case. Expected formats are mostly built with Make and the format's own setters, so those checks
 * also rest on the setters. Comparing fonts and icons by handle works only because equal
 * descriptions are interned to the same handle, which the last test checks.
 */
#include "grid/format/cell_format.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/colors.h"
#include "foundation/xml_parser.h"
#include "platform/core/text_convert.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Builds a format inside an expression, so that a case can hold it directly in its initializer.
// The fill function starts from the defaults and names only what differs.
SCellFormat Make(const std::function<void(SCellFormat&)>& fill) {
    SCellFormat format;
    fill(format);
    return format;
}

// Goes through the pool, so two calls with the same arguments give the same handle and formats
// built apart can compare equal.
HCELLFONT FontOf(const char16_t* face, int points, int weight = FW_NORMAL) {
    SFontDescription description;
    description.face.Assign(face);
    description.points = points;
    description.weight = weight;
    return InternCellFont(description);
}

TEST(CellFormatTest, ResetHasTheDefaults) {
    SCellFormat format;
    // These three fields are given other values first, so their checks below show that Reset
    // restores them.
    format.flags = kCellWrap;
    format.text_color = kRed;
    format.border_left = kBlue;
    format.Reset();
    EXPECT_EQ(format.flags, 0u);
    EXPECT_EQ(format.number_format, 0u);
    EXPECT_EQ(format.text_color, kDefaultColor);
    EXPECT_EQ(format.back_color, kDefaultColor);
    EXPECT_EQ(format.negative_color, kDefaultColor);
    // An unset border is 0, unlike the unset colours above, which are kDefaultColor.
    EXPECT_EQ(format.border_left, 0u);
    EXPECT_EQ(format.font, nullptr);
    EXPECT_EQ(format.icon, nullptr);
}

TEST(CellFormatTest, MergeOverlaysOnlyWhatTheOtherSets) {
    // The base sets something in most groups of fields, so a merge that wrongly overwrites a group
    // shows up. Wrap is on here and in none of the overlays.
    const SCellFormat base = Make([](SCellFormat& f) {
        f.text_color = kRed;
        f.back_color = kGreen;
        f.flags = kCellWrap;
        f.SetBorder(ECellBorder::Left, 1, kBlue);
        f.SetHorzAlign(kCellAlignRight);
        f.SetDecimals(2);
        f.SetEditor(ECellEditor::DropDown);
        f.font = FontOf(u"Tahoma", 10);
    });
    struct MergeCase {
        const char* name;
        SCellFormat overlay;
        SCellFormat expected;
    };
    const MergeCase cases[] = {
        {"reset_overlay_keeps_everything_but_wrap", SCellFormat(), Make([&](SCellFormat& f) {
             f = base;
             // Wrap has no "not set" state: the merge takes it from the overlay even when it is
             // off there. That is why each expected format below drops it, while the other flags
             // of the base stay.
             f.flags &= ~kCellWrap;
         })},
        {"colours_replace", Make([](SCellFormat& f) {
             f.text_color = kBlue;
             f.negative_color = kRed;
         }),
         Make([&](SCellFormat& f) {
             f = base;
             f.flags &= ~kCellWrap;
             f.text_color = kBlue;
             f.negative_color = kRed;
         })},
        {"edge_with_weight_takes_weight_and_colour", Make([](SCellFormat& f) {
             f.SetBorder(ECellBorder::Bottom, 2, kRed);
             f.border_left = kGreen; // no weight on the left: its colour is not taken
         }),
         Make([&](SCellFormat& f) {
             f = base;
             f.flags &= ~kCellWrap;
             f.SetBorder(ECellBorder::Bottom, 2, kRed);
         })},
        {"alignment_bits_without_their_mark_are_ignored", Make([](SCellFormat& f) { f.flags = kCellAlignCenter; }),
         Make([&](SCellFormat& f) {
             // The overlay writes the centre bits straight into flags instead of calling
             // SetHorzAlign, so the mark that says an alignment was given is missing. The base's
             // right alignment has to survive.
             f = base;
             f.flags &= ~kCellWrap;
         })},
        {"vertical_alignment_given", Make([](SCellFormat& f) { f.SetVertAlign(kCellAlignBottom); }),
         Make([&](SCellFormat& f) {
             f = base;
             f.flags &= ~kCellWrap;
             f.SetVertAlign(kCellAlignBottom);
         })},
        {"number_word_replaced_whole", Make([](SCellFormat& f) { f.SetNullMark(true); }), Make([&](SCellFormat& f) {
             f = base;
             f.flags &= ~kCellWrap;
             // The number word is not merged bit by bit: the base's two decimals are gone, and
             // only the overlay's null mark remains.
             f.number_format = kNumberNullMark;
         })},
        {"editor_font_icon_and_flags", Make([](SCellFormat& f) {
             f.SetEditor(ECellEditor::CheckBox);
             f.font = FontOf(u"Courier", 9);
             f.icon = InternCellIcon(u"A3");
             f.flags |= kCellEllipsis | kCellUnprotected;
         }),
         Make([&](SCellFormat& f) {
             f = base;
             f.flags &= ~kCellWrap;
             // These two flags are added to the base's, so its alignment marks and bits stay in
             // place.
             f.flags |= kCellEllipsis | kCellUnprotected;
             f.SetEditor(ECellEditor::CheckBox);
             f.font = FontOf(u"Courier", 9);
             f.icon = InternCellIcon(u"A3");
         })},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own copy, so one merge cannot affect the next.
        SCellFormat merged = base;
        merged.Merge(c.overlay);
        EXPECT_EQ(merged, c.expected);
    }
}

TEST(CellFormatTest, ParseNumberFormat) {
    struct ParseCase {
        const char16_t* text;
        DWORD number_format;
        COLORREF negative_color;
    };
    // The expected words show the decimals kept as count plus one in bits 8 to 11: "0.00" gives
    // 0x300 and "0%" gives 0x100, while "General Number" leaves the bits 0. The field tops out at
    // 0xF00, as the long run of zeros shows. Sections after a semicolon add to the word: in
    // "General Number;[Red](;-" the second gives the negative colour and the parentheses, and the
    // third gives the dash for zero. Grouping needs a well-placed comma, so "#,,##0" yields none.
    const ParseCase cases[] = {
        {u"Percent", 0x300 | kNumberPercent, kDefaultColor},
        {u"standard", 0x300 | kNumberGroupThousands, kDefaultColor},
        {u"Fixed", 0x300, kDefaultColor},
        {u"mm/dd/yyyy", kNumberDate | (3u << kNumberCodeShift), kDefaultColor},
        {u"[ENG][$-409]dd-mmm-yyyy;@", kNumberDate | (18u << kNumberCodeShift), kDefaultColor},
        {u"General Date", kNumberDate | (1u << kNumberCodeShift), kDefaultColor},
        {u"General Number;[Red](;-", kNumberNamed | kNumberNegativeParens | kNumberZeroDash, RGB(255, 0, 0)},
        {u"2 decimals", kNumberNamed | (1u << kNumberCodeShift), kDefaultColor},
        {u"Government 3", kNumberNamed | (8u << kNumberCodeShift), kDefaultColor},
        {u"#,##0.00", kNumberGroupThousands | 0x300, kDefaultColor},
        {u"#,,##0", 0x100, kDefaultColor},
        {u"0%", kNumberPercent | 0x100, kDefaultColor},
        {u"0.00;[Blue]0.00; ", 0x300 | kNumberZeroEmpty, RGB(0, 0, 255)},
        {u"0.000000000000000000", 0xF00, kDefaultColor},
    };
    for (const ParseCase& c : cases) {
        // The trace needs narrow text, so the UTF-16 input is converted to name the failing case.
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        SCellFormat format;
        format.ParseNumberFormat(c.text);
        EXPECT_EQ(format.number_format, c.number_format);
        EXPECT_EQ(format.negative_color, c.negative_color);
    }
}

TEST(CellFormatTest, LoadExcelStyle) {
    struct StyleCase {
        const char* name;
        const char16_t* xml;
        SCellFormat expected;
    };
    // The border cases fix how the attributes combine. A weight counts without a line style, a
    // continuous line without a weight gets weight 1, and with neither only the colour is stored.
    // A border with a missing or unknown position changes nothing. For fonts, a colour alone sets
    // no font, and a missing or absurd size becomes 10 points.
    const StyleCase cases[] = {
        {"weight_without_line_style",
         u"<Borders><Border ss:Position='Left' ss:Weight='2' ss:Color='#FF0000'/></Borders>",
         Make([](SCellFormat& f) { f.SetBorder(ECellBorder::Left, 2, kRed); })},
        {"continuous_without_weight", u"<Borders><Border ss:Position='Right' ss:LineStyle='Continuous'/></Borders>",
         Make([](SCellFormat& f) { f.SetBorder(ECellBorder::Right, 1, 0); })},
        {"neither_keeps_the_colour", u"<Borders><Border ss:Position='Top' ss:Color='#00FF00'/></Borders>",
         Make([](SCellFormat& f) { f.border_top = kGreen; })},
        {"border_without_position_skipped",
         u"<Borders><Border ss:Weight='3' ss:Color='Red'/><Border ss:Position='X' ss:Weight='3'/></Borders>",
         SCellFormat()},
        {"font_colour_alone", u"<Font ss:Color='Blue'/>", Make([](SCellFormat& f) { f.text_color = kBlue; })},
        {"font_face_defaults", u"<Font ss:FontName='Tahoma' ss:Bold='1'/>",
         Make([](SCellFormat& f) { f.font = FontOf(u"Tahoma", 10, FW_BOLD); })},
        {"absurd_font_size", u"<Font ss:FontName='Tahoma' ss:Size='99999'/>",
         Make([](SCellFormat& f) { f.font = FontOf(u"Tahoma", 10); })},
        {"alignment_and_wrap", u"<Alignment ss:Horizontal='Center' ss:Vertical='Bottom' ss:WrapText='1'/>",
         Make([](SCellFormat& f) {
             f.SetHorzAlign(kCellAlignCenter);
             f.SetVertAlign(kCellAlignBottom);
             f.flags |= kCellWrap;
         })},
        {"unknown_alignment_letters", u"<Alignment ss:Horizontal='Left' ss:Vertical='Justify'/>",
         Make([](SCellFormat& f) {
             f.SetHorzAlign(kCellAlignLeft);
             // "Justify" is not a vertical alignment the format knows, and the result is top
             // rather than unset.
             f.SetVertAlign(kCellAlignTop);
         })},
        {"interior_protection_number_icon",
         u"<Interior ss:Color='#0000FF'/><Protection ss:Protected='0'/><NumberFormat ss:Format='Fixed'/>"
         u"<Icon ss:Name='A7'/><Unknown ss:Color='Red'/>",
         Make([](SCellFormat& f) {
             // One style with several elements shows that they add up in one format. The unknown
             // element carries a colour too, and it must not reach any field.
             f.back_color = kBlue;
             f.flags |= kCellUnprotected;
             // The same word that the text "Fixed" gives in the number format test: two decimals
             // and no other bits.
             f.number_format = 0x300;
             f.icon = InternCellIcon(u"A7");
         })},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        SXMLParser parser;
        // Each fragment is wrapped in a Style element, since LoadExcelStyle is handed the root and
        // reads its children. A failed load ends the whole test here, so GetRoot is never used
        // without a parsed document.
        ASSERT_TRUE(parser.LoadText(u"<Style ss:ID='s'>" + std::u16string(c.xml) + u"</Style>"));
        SCellFormat format;
        format.LoadExcelStyle(parser.GetRoot());
        EXPECT_EQ(format, c.expected);
    }
}

// Equal requests must share a handle and a different size must not. An empty or null icon name
// gives null, the same value a format without an icon holds.
TEST(CellFormatTest, PooledFontsAndIcons) {
    EXPECT_EQ(FontOf(u"Tahoma", 8), FontOf(u"Tahoma", 8));
    EXPECT_NE(FontOf(u"Tahoma", 8), FontOf(u"Tahoma", 9));
    EXPECT_EQ(InternCellIcon(u"A1"), InternCellIcon(u"A1"));
    EXPECT_EQ(InternCellIcon(u""), nullptr);
    EXPECT_EQ(InternCellIcon(nullptr), nullptr);
}

} // namespace
