/*
 * Checks the colour helpers: conversion between RGB and a hue, lightness and saturation scale of
 * 240 steps, the colours derived by darkening, lightening, blending, tinting and shading, the
 * table of named colours, and the parser for colour text. The tests are tables of cases run in a
 * loop, with the case name traced so that a failure can be placed. Results are mostly split into
 * channels before comparison; where the top byte matters, the packed value is compared as well.
 */
#include "foundation/colors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/core/text_case.h"

namespace {

struct Rgb {
    int red;
    int green;
    int blue;
    bool operator==(const Rgb&) const = default;
};

// Drops the top byte, so 0xFFFFFFFF and plain white come out as the same three channels.
Rgb Channels(COLORREF color) {
    return {GetRValue(color), GetGValue(color), GetBValue(color)};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Rgb. A
// failed comparison then prints channels instead of raw bytes.
void PrintTo(const Rgb& rgb, std::ostream* os) {
    *os << "(" << rgb.red << ", " << rgb.green << ", " << rgb.blue << ")";
}

TEST(Colors, RgbToHls) {
    struct Case {
        const char* name;
        COLORREF color;
        int hue;
        int lightness;
        int saturation;
    };
    // A third of the hue circle is 80 steps, which puts green at 80 and blue at 160. A little blue
    // in red falls just below zero, 10/255 of 40 steps or about -1.6, and wraps to 238. Lightness
    // averages the largest and smallest channel: (255 + 200) * 240 / 510 gives 214.
    const Case kCases[] = {
        {"white", RGB(255, 255, 255), 0, 240, 0},
        {"black", RGB(0, 0, 0), 0, 0, 0},
        {"red", RGB(255, 0, 0), 0, 120, 240},
        {"green", RGB(0, 255, 0), 80, 120, 240},
        {"blue", RGB(0, 0, 255), 160, 120, 240},
        {"red_with_some_blue_wraps", RGB(255, 0, 10), 238, 120, 240},
        {"light_colour_saturation", RGB(255, 200, 200), 0, 214, 240},
        {"grey", RGB(128, 128, 128), 0, 120, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t hls = RgbToHls(c.color);
        EXPECT_EQ(HlsHue(hls), c.hue);
        EXPECT_EQ(HlsLightness(hls), c.lightness);
        EXPECT_EQ(HlsSaturation(hls), c.saturation);
    }
}

TEST(Colors, HlsRoundTrips) {
    struct Case {
        const char* name;
        COLORREF color;
        Rgb back;
    };
    // Grey 128 has lightness 120 after rounding, and 120 * 255 / 240 is 127.5, cut to 127. That is
    // why it comes back one step darker.
    const Case kCases[] = {
        {"black", RGB(0, 0, 0), {0, 0, 0}},    {"white", RGB(255, 255, 255), {255, 255, 255}},
        {"red", RGB(255, 0, 0), {255, 0, 0}},  {"green", RGB(0, 255, 0), {0, 255, 0}},
        {"blue", RGB(0, 0, 255), {0, 0, 255}}, {"grey_moves_one_step", RGB(128, 128, 128), {127, 127, 127}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Channels(HlsToRgb(RgbToHls(c.color))), c.back);
    }
    // Every colour comes back close: the scale of 240 steps loses at most a
    // few units per channel.
    for (int red = 0; red < 256; red += 15) {
        // Steps of 15 include both 0 and 255, so the 18 values per channel cover the corners of
        // the colour cube as well as its inside.
        for (int green = 0; green < 256; green += 15) {
            for (int blue = 0; blue < 256; blue += 15) {
                const Rgb back = Channels(HlsToRgb(RgbToHls(RGB(red, green, blue))));
                ASSERT_NEAR(back.red, red, 4) << red << "," << green << "," << blue;
                ASSERT_NEAR(back.green, green, 4) << red << "," << green << "," << blue;
                ASSERT_NEAR(back.blue, blue, 4) << red << "," << green << "," << blue;
            }
        }
    }
    EXPECT_EQ(Channels(HlsToRgb(MakeHls(100, 60, 0))), (Rgb{63, 63, 63}));   // no saturation: hue ignored
    EXPECT_EQ(Channels(HlsToRgb(MakeHls(0, 255, 0))), (Rgb{255, 255, 255})); // beyond the scale: clamped
}

TEST(Colors, DerivedColours) {
    struct Case {
        const char* name;
        COLORREF result;
        Rgb expected;
    };
    // Darkening and lightening move the lightness by a percentage of the 240 steps: 20 takes red
    // from 120 to 72, which is 153 in the red channel. A blend gives its first colour the larger
    // half, hence 128 one way round and 127 the other. Tint and shade amounts run from 0 to 255,
    // and shading by 128 keeps 127/255 of a channel, so 100 becomes 49.8, rounded to 50.
    const Case kCases[] = {
        {"darken_dark_to_black", DarkenColor(RGB(20, 10, 30), 40), {0, 0, 0}},
        {"lighten_light_to_white", LightenColor(RGB(240, 250, 230), 40), {255, 255, 255}},
        {"darken_red_20", DarkenColor(RGB(255, 0, 0), 20), {153, 0, 0}},
        {"lighten_red_20", LightenColor(RGB(255, 0, 0), 20), {255, 102, 102}},
        {"darken_by_nothing", DarkenColor(RGB(255, 0, 0), 0), {255, 0, 0}},
        {"blend_white_black", BlendColors(RGB(255, 255, 255), RGB(0, 0, 0)), {128, 128, 128}},
        {"blend_black_white", BlendColors(RGB(0, 0, 0), RGB(255, 255, 255)), {127, 127, 127}},
        {"blend_channels", BlendColors(RGB(255, 0, 100), RGB(0, 255, 100)), {128, 127, 100}},
        {"gray_of_green", GrayColor(RGB(0, 255, 0)), {150, 150, 150}},
        {"gray_of_white", GrayColor(RGB(255, 255, 255)), {255, 255, 255}},
        {"tint_none", TintToWhite(0, RGB(10, 20, 30)), {10, 20, 30}},
        {"tint_half", TintToWhite(128, RGB(0, 100, 255)), {128, 178, 255}},
        {"tint_full", TintToWhite(255, RGB(0, 100, 200)), {255, 255, 255}},
        {"tint_clamped", TintToWhite(1000, RGB(0, 100, 200)), {255, 255, 255}},
        {"shade_none", ShadeToBlack(0, RGB(10, 20, 30)), {10, 20, 30}},
        {"shade_half", ShadeToBlack(128, RGB(255, 100, 1)), {127, 50, 0}},
        {"shade_full", ShadeToBlack(255, RGB(255, 100, 1)), {0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Channels(c.result), c.expected);
        // Channels ignores the top byte, so a stray bit there would otherwise pass unseen.
        EXPECT_EQ(c.result >> 24, 0u);
    }
}

TEST(Colors, NamedColourTable) {
    EXPECT_EQ(ColorNameCount(), 168u);
    EXPECT_EQ(std::u16string(ColorNameAt(0)), u"Automatic");
    EXPECT_EQ(ColorValueAt(0), 0xFFFFFFFFu);
    EXPECT_EQ(std::u16string(ColorNameAt(1)), u"Custom");
    EXPECT_EQ(ColorValueAt(1), 0xEFFFFFFFu);
    EXPECT_EQ(std::u16string(ColorNameAt(167)), u"Yellow Green");
    // Rows run from 0 to 167; an index past the end falls back to row 0 instead of failing.
    EXPECT_EQ(std::u16string(ColorNameAt(168)), u"Automatic");
    EXPECT_EQ(ColorValueAt(0xFFFFFFFFu), 0xFFFFFFFFu);

    // Every name is found again by ColorFromName, so no two names may be the
    // same ignoring case.
    for (unsigned row = 0; row < ColorNameCount(); ++row) {
        std::u16string upper(ColorNameAt(row));
        MakeUpperInPlace(upper.data(), upper.size());
        SCOPED_TRACE(std::string(upper.begin(), upper.end()));
        EXPECT_EQ(ColorFromName(upper.c_str()), ColorValueAt(row));
    }

    struct Case {
        const char16_t* name;
        Rgb expected;
    };
    const Case kCases[] = {
        {u"navy", {0, 0, 128}},
        {u"Corn Silk", {255, 248, 220}},
        {u"OldLace", {253, 245, 230}},
        {u"Dark Gray", {79, 79, 79}},
        {u"Light Gray", {192, 192, 192}},
        {u"Silver", {236, 233, 216}},
        {u"White Smoke", {248, 250, 249}},
        {u"Gray 40%", {145, 145, 145}},
        {u"Tan (Excel)", {255, 204, 153}},
        {u"Rebecca Purple", {255, 255, 255}}, // unknown: the default colour, 0xFFFFFFFF
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(Channels(ColorFromName(c.name)), c.expected);
    }
    // The channels alone cannot tell an unknown name from white, so the whole value is compared
    // here.
    EXPECT_EQ(ColorFromName(u"Rebecca Purple"), 0xFFFFFFFFu);
    EXPECT_EQ(ColorFromName(nullptr), 0xFFFFFFFFu);
}

TEST(Colors, ParseColor) {
    struct Case {
        const char* name;
        const char16_t* text;
        COLORREF expected;
    };
    // Only upper-case digits count: in #ff0000 both f are skipped and the remaining 0000 gives
    // black. Digits fill the channels from the high half of red onwards, so #F is 0xF0 red, and
    // those after the sixth are dropped. Without the hash the text is looked up as a name, which
    // is why FF0000 is unknown.
    const Case kCases[] = {
        {"hex_red", u"#FF0000", RGB(255, 0, 0)},
        {"channel_order", u"#102030", RGB(0x10, 0x20, 0x30)},
        {"lower_case_skipped", u"#ff0000", RGB(0, 0, 0)},
        {"one_digit", u"#F", RGB(0xF0, 0, 0)},
        {"hash_alone", u"#", RGB(0, 0, 0)},
        {"separators_skipped", u"# 10-20-30", RGB(0x10, 0x20, 0x30)},
        {"extra_digits_ignored", u"#1020304050607080", RGB(0x10, 0x20, 0x30)},
        {"name", u"Red", RGB(255, 0, 0)},
        {"automatic", u"Automatic", 0xFFFFFFFFu},
        {"unknown_name", u"FF0000", 0xFFFFFFFFu},
        {"null", nullptr, 0xFFFFFFFFu},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseColor(c.text), c.expected);
    }
}

} // namespace
