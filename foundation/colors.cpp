/*
 * Derives colours by integer arithmetic on the COLORREF channels, and maps between colour names,
 * table positions and colour values. Darkening and lightening go through ShiftLightness, which
 * converts with RgbToHls, moves the lightness and returns through HlsToRgb and HueToRgb; blending,
 * greying, tinting and shading work on red, green and blue directly. Their results are rebuilt
 * with RGB, so the top byte of the input is lost and kCustomColor is treated as plain white. The
 * name lookups share ColorNameTable, whose first row is also their fallback, and ParseColor passes
 * text that does not start with '#' to ColorFromName.
 */
#include "foundation/colors.h"

#include <algorithm>

#include "platform/core/text_case.h"

namespace {

// Windows' MulDiv for the non-negative values used here: the product divided
// and rounded to the nearest integer, halves away from zero.
int MulDivRound(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    // Both sides are doubled so that half of an odd denominator stays exact: 1 × 128 / 255 becomes
    // 511 / 510 = 1, while 1 × 127 / 255 becomes 509 / 510 = 0.
    return static_cast<int>((2 * product + denominator) / (2 * static_cast<long long>(denominator)));
}

BYTE ClampChannel(int value) {
    // The clamp has to come before the narrowing, since a cast alone would wrap 256 to 0.
    return static_cast<BYTE>(std::clamp(value, 0, 255));
}

// Lightness moves by percent × 2.4 truncated: 48 for 20 %, 96 for 40 %.
int LightnessStep(int percent) {
    return percent * 24 / 10;
}

// Even a step of 0 makes the trip through HLS, so the result can differ slightly from the input.
COLORREF ShiftLightness(COLORREF color, int step) {
    const std::uint32_t hls = RgbToHls(color);
    // MakeHls keeps only the low eight bits of each part, so the sum is clamped first: 230 + 48 =
    // 278 would otherwise be stored as 22, turning a very light colour almost black.
    const int lightness = std::clamp(HlsLightness(hls) + step, 0, kHlsScale);
    return HlsToRgb(MakeHls(HlsHue(hls), lightness, HlsSaturation(hls)));
}

struct SNamedColor {
    COLORREF color;
    // Points at a string literal, so a pointer handed out by ColorNameAt stays valid for the whole
    // run and is not the caller's to free.
    const char16_t* name;
};

// The colour-picker's order. The rows named like a CSS colour keyword (with
// the blanks removed) carry that keyword's colour, except "Dark Gray",
// "Light Gray", "Silver" and "White Smoke", which keep the program's own
// greys; the "(Excel)" rows and the other non-keyword names are the
// spreadsheet palette's colours.
const SNamedColor ColorNameTable[] = {
    {kDefaultColor, u"Automatic"},
    {kCustomColor, u"Custom"},
    {RGB(255, 255, 255), u"White"},
    {RGB(0, 0, 0), u"Black"},
    {RGB(240, 248, 255), u"Alice Blue"},
    {RGB(250, 235, 215), u"Antique White"},
    {RGB(0, 255, 255), u"Aqua"},
    {RGB(51, 204, 204), u"Aqua (Excel)"},
    {RGB(127, 255, 212), u"Aquamarine"},
    {RGB(240, 255, 255), u"Azure"},
    {RGB(245, 245, 220), u"Beige"},
    {RGB(255, 228, 196), u"Bisque"},
    {RGB(255, 235, 205), u"Blanched Almond"},
    {RGB(0, 0, 255), u"Blue"},
    {RGB(138, 43, 226), u"Blue Violet"},
    {RGB(102, 102, 153), u"Blue Gray"},
    {RGB(165, 42, 42), u"Brown"},
    {RGB(153, 51, 0), u"Brown (Excel)"},
    {RGB(222, 184, 135), u"Burly Wood"},
    {RGB(95, 158, 160), u"Cadet Blue"},
    {RGB(127, 255, 0), u"Chartreuse"},
    {RGB(210, 105, 30), u"Chocolate"},
    {RGB(255, 127, 80), u"Coral"},
    {RGB(100, 149, 237), u"Cornflower Blue"},
    {RGB(255, 248, 220), u"Corn Silk"},
    {RGB(220, 20, 60), u"Crimson"},
    {RGB(0, 255, 255), u"Cyan"},
    {RGB(0, 0, 139), u"Dark Blue"},
    {RGB(0, 0, 128), u"Dark Blue (Excel)"},
    {RGB(0, 139, 139), u"Dark Cyan"},
    {RGB(184, 134, 11), u"Dark Goldenrod"},
    {RGB(79, 79, 79), u"Dark Gray"},
    {RGB(0, 100, 0), u"Dark Green"},
    {RGB(0, 51, 0), u"Dark Green (Excel)"},
    {RGB(189, 183, 107), u"Dark Khaki"},
    {RGB(139, 0, 139), u"Dark Magenta"},
    {RGB(85, 107, 47), u"Dark Olive Green"},
    {RGB(255, 140, 0), u"Dark Orange"},
    {RGB(153, 50, 204), u"Dark Orchid"},
    {RGB(139, 0, 0), u"Dark Red"},
    {RGB(128, 0, 0), u"Dark Red (Excel)"},
    {RGB(233, 150, 122), u"Dark Salmon"},
    {RGB(143, 188, 143), u"Dark Sea Green"},
    {RGB(72, 61, 139), u"Dark Slate Blue"},
    {RGB(47, 79, 79), u"Dark Slate Gray"},
    {RGB(0, 51, 102), u"Dark Teal"},
    {RGB(0, 206, 209), u"Dark Turquoise"},
    {RGB(148, 0, 211), u"Dark Violet"},
    {RGB(255, 20, 147), u"Deep Pink"},
    {RGB(0, 191, 255), u"Deep Sky Blue"},
    {RGB(105, 105, 105), u"Dim Gray"},
    {RGB(30, 144, 255), u"Dodger Blue"},
    {RGB(178, 34, 34), u"Fire Brick"},
    {RGB(255, 250, 240), u"Floral White"},
    {RGB(34, 139, 34), u"Forest Green"},
    {RGB(220, 220, 220), u"Gainsboro"},
    {RGB(248, 248, 255), u"Ghost White"},
    {RGB(255, 215, 0), u"Gold"},
    {RGB(255, 204, 0), u"Gold (Excel)"},
    {RGB(218, 165, 32), u"Goldenrod"},
    {RGB(128, 128, 128), u"Gray"},
    {RGB(51, 51, 51), u"Gray 80%"},
    {RGB(145, 145, 145), u"Gray 40%"},
    {RGB(0, 128, 0), u"Green"},
    {RGB(173, 255, 47), u"Green Yellow"},
    {RGB(240, 255, 240), u"Honeydew"},
    {RGB(255, 105, 180), u"Hot Pink"},
    {RGB(205, 92, 92), u"Indian Red"},
    {RGB(75, 0, 130), u"Indigo"},
    {RGB(51, 51, 153), u"Indigo (Excel)"},
    {RGB(255, 255, 240), u"Ivory"},
    {RGB(240, 230, 140), u"Khaki"},
    {RGB(230, 230, 250), u"Lavender"},
    {RGB(204, 153, 255), u"Lavender (Excel)"},
    {RGB(255, 240, 245), u"Lavender Blush"},
    {RGB(124, 252, 0), u"Lawn Green"},
    {RGB(255, 250, 205), u"Lemon Chiffon"},
    {RGB(173, 216, 230), u"Light Blue"},
    {RGB(51, 102, 255), u"Light Blue (Excel)"},
    {RGB(240, 128, 128), u"Light Coral"},
    {RGB(224, 255, 255), u"Light Cyan"},
    {RGB(250, 250, 210), u"Light Goldenrod Yellow"},
    {RGB(144, 238, 144), u"Light Green"},
    {RGB(204, 255, 204), u"Light Green (Excel)"},
    {RGB(192, 192, 192), u"Light Gray"},
    {RGB(255, 182, 193), u"Light Pink"},
    {RGB(255, 224, 224), u"Light Red"},
    {RGB(255, 153, 0), u"Light Orange"},
    {RGB(255, 160, 122), u"Light Salmon"},
    {RGB(32, 178, 170), u"Light Sea Green"},
    {RGB(135, 206, 250), u"Light Sky Blue"},
    {RGB(119, 136, 153), u"Light Slate Gray"},
    {RGB(176, 196, 222), u"Light Steel Blue"},
    {RGB(204, 255, 255), u"Light Turquoise"},
    {RGB(255, 255, 224), u"Light Yellow"},
    {RGB(255, 255, 153), u"Light Yellow (Excel)"},
    {RGB(0, 255, 0), u"Lime"},
    {RGB(153, 204, 0), u"Lime Excel"},
    {RGB(50, 205, 50), u"Lime Green"},
    {RGB(250, 240, 230), u"Linen"},
    {RGB(255, 0, 255), u"Magenta"},
    {RGB(128, 0, 0), u"Maroon"},
    {RGB(102, 205, 170), u"Medium Aquamarine"},
    {RGB(0, 0, 205), u"Medium Blue"},
    {RGB(186, 85, 211), u"Medium Orchid"},
    {RGB(147, 112, 219), u"Medium Purple"},
    {RGB(60, 179, 113), u"Medium Sea Green"},
    {RGB(123, 104, 238), u"Medium Slate Blue"},
    {RGB(0, 250, 154), u"Medium Spring Green"},
    {RGB(72, 209, 204), u"Medium Turquoise"},
    {RGB(199, 21, 133), u"Medium Violet Red"},
    {RGB(25, 25, 112), u"Midnight Blue"},
    {RGB(245, 255, 250), u"Mint Cream"},
    {RGB(255, 228, 225), u"Misty Rose"},
    {RGB(255, 228, 181), u"Moccasin"},
    {RGB(255, 222, 173), u"Navajo White"},
    {RGB(0, 0, 128), u"Navy"},
    {RGB(253, 245, 230), u"OldLace"},
    {RGB(128, 128, 0), u"Olive"},
    {RGB(51, 51, 0), u"Olive Green (Excel)"},
    {RGB(107, 142, 35), u"Olive Drab"},
    {RGB(255, 165, 0), u"Orange"},
    {RGB(255, 102, 0), u"Orange (Excel)"},
    {RGB(255, 69, 0), u"Orange Red"},
    {RGB(218, 112, 214), u"Orchid"},
    {RGB(153, 204, 255), u"Pale Blue"},
    {RGB(238, 232, 170), u"Pale Goldenrod"},
    {RGB(152, 251, 152), u"Pale Green"},
    {RGB(175, 238, 238), u"Pale Turquoise"},
    {RGB(219, 112, 147), u"Pale Violet Red"},
    {RGB(255, 239, 213), u"Papaya Whip"},
    {RGB(255, 218, 185), u"Peach Puff"},
    {RGB(205, 133, 63), u"Peru"},
    {RGB(255, 192, 203), u"Pink"},
    {RGB(221, 160, 221), u"Plum"},
    {RGB(153, 51, 102), u"Plum (Excel)"},
    {RGB(176, 224, 230), u"Powder Blue"},
    {RGB(128, 0, 128), u"Purple"},
    {RGB(255, 0, 0), u"Red"},
    {RGB(255, 153, 204), u"Rose"},
    {RGB(188, 143, 143), u"Rosy Brown"},
    {RGB(65, 105, 225), u"Royal Blue"},
    {RGB(139, 69, 19), u"Saddle Brown"},
    {RGB(250, 128, 114), u"Salmon"},
    {RGB(244, 164, 96), u"Sandy Brown"},
    {RGB(46, 139, 87), u"Sea Green"},
    {RGB(51, 153, 102), u"Sea Green (Excel)"},
    {RGB(255, 245, 238), u"Seashell"},
    {RGB(160, 82, 45), u"Sienna"},
    {RGB(236, 233, 216), u"Silver"},
    {RGB(135, 206, 235), u"Sky Blue"},
    {RGB(0, 204, 255), u"Sky Blue (Excel)"},
    {RGB(106, 90, 205), u"Slate Blue"},
    {RGB(112, 128, 144), u"Slate Gray"},
    {RGB(255, 250, 250), u"Snow"},
    {RGB(0, 255, 127), u"Spring Green"},
    {RGB(70, 130, 180), u"Steel Blue"},
    {RGB(210, 180, 140), u"Tan"},
    {RGB(255, 204, 153), u"Tan (Excel)"},
    {RGB(0, 128, 128), u"Teal"},
    {RGB(216, 191, 216), u"Thistle"},
    {RGB(255, 99, 71), u"Tomato"},
    {RGB(64, 224, 208), u"Turquoise"},
    {RGB(238, 130, 238), u"Violet"},
    {RGB(245, 222, 179), u"Wheat"},
    {RGB(248, 250, 249), u"White Smoke"},
    {RGB(255, 255, 0), u"Yellow"},
    {RGB(154, 205, 50), u"Yellow Green"},
};
// The index checks below compare with kColorNameCount, not with the array's real size, so a row
// added or removed must change that constant too. The order is not checked here: "Automatic" has
// to stay in row 0, the fallback of the lookups.
static_assert(sizeof(ColorNameTable) / sizeof(ColorNameTable[0]) == kColorNameCount);

} // namespace

// Hue comes from which channel is largest and how far the other two lie below it. Orange (255,
// 165, 0) gives lightness 120, saturation 240 and hue 40 - 14 = 26.
std::uint32_t RgbToHls(COLORREF color) noexcept {
    const int red = GetRValue(color);
    const int green = GetGValue(color);
    const int blue = GetBValue(color);
    const int max = std::max({red, green, blue});
    const int min = std::min({red, green, blue});
    const int sum = max + min;
    const int lightness = (sum * kHlsScale + 255) / 510;
    // Greys leave here with hue and saturation 0. This also protects the divisions below: range is
    // no longer 0, and sum can be neither 0 (black) nor 510 (white).
    if (max == min) {
        return MakeHls(0, lightness, 0);
    }
    const int range = max - min;
    // The range is measured against the widest one possible at this lightness, which is sum in the
    // darker half and 510 - sum in the lighter half, so saturation stays within 0-240.
    const int saturation = lightness <= kHlsScale / 2 ? (range * kHlsScale + sum / 2) / sum
                                                      : (range * kHlsScale + (510 - sum) / 2) / (510 - sum);
    // A channel's distance below the maximum, scaled to 0-40, which is a sixth of the hue circle.
    const auto delta = [&](int channel) { return ((max - channel) * (kHlsScale / 6) + range / 2) / range; };
    int hue;
    if (red == max) {
        hue = delta(blue) - delta(green);
    } else if (green == max) {
        hue = kHlsScale / 3 + delta(red) - delta(blue);
    } else {
        hue = 2 * kHlsScale / 3 + delta(green) - delta(red);
    }
    // Reds leaning to blue come out negative and wrap round: (255, 0, 128) gives 20 - 40 = -20,
    // stored as 220.
    if (hue < 0) {
        hue += kHlsScale;
    } else if (hue > kHlsScale) {
        hue -= kHlsScale;
    }
    return MakeHls(hue, lightness, saturation);
}

// Follows one channel round the hue circle: it rises from magic1 to magic2 over 0-40, stays there
// up to 120, falls back by 160 and rests at magic1 for the remainder. Adding kHlsScale / 12, half
// the divisor, rounds the two slopes to nearest.
int HueToRgb(int magic1, int magic2, std::int16_t hue) noexcept {
    // Callers pass a hue shifted by a third of a turn either way, so a single correction by 240
    // brings it back onto the circle.
    int angle = hue;
    if (angle > kHlsScale) {
        angle -= kHlsScale;
    } else if (angle < 0) {
        angle += kHlsScale;
    }
    if (angle < kHlsScale / 6) {
        return magic1 + ((magic2 - magic1) * angle + kHlsScale / 12) / (kHlsScale / 6);
    }
    if (angle < kHlsScale / 2) {
        return magic2;
    }
    if (angle < 2 * kHlsScale / 3) {
        return magic1 + ((magic2 - magic1) * (2 * kHlsScale / 3 - angle) + kHlsScale / 12) / (kHlsScale / 6);
    }
    return magic1;
}

// Orange packed as hue 26, lightness 120, saturation 240 gives magic2 = 240 and magic1 = 0. Red
// reads angle 106 and gets 255, green reads 26 and gets 156, scaled to 166, and blue reads 186 and
// gets 0. The original (255, 165, 0) thus returns as (255, 166, 0).
COLORREF HlsToRgb(std::uint32_t hls) noexcept {
    const int hue = HlsHue(hls);
    const int lightness = HlsLightness(hls);
    const int saturation = HlsSaturation(hls);
    if (saturation == 0) {
        // This division truncates, unlike the rounded one for coloured values: lightness 120 gives
        // 127.
        const BYTE grey = ClampChannel(lightness * 255 / kHlsScale);
        return RGB(grey, grey, grey);
    }
    const int half = kHlsScale / 2;
    // The highest channel level for this lightness and saturation; magic1 mirrors it below the
    // lightness, so the two average to it.
    const int magic2 = lightness <= half ? (lightness * (kHlsScale + saturation) + half) / kHlsScale
                                         : lightness + saturation - (lightness * saturation + half) / kHlsScale;
    const int magic1 = 2 * lightness - magic2;
    const auto channel = [&](int channel_hue) {
        return ClampChannel((HueToRgb(magic1, magic2, static_cast<std::int16_t>(channel_hue)) * 255 + half) /
                            kHlsScale);
    };
    return RGB(channel(hue + kHlsScale / 3), channel(hue), channel(hue - kHlsScale / 3));
}

// Orange (255, 165, 0) darkened by 20 % drops from lightness 120 to 72 and becomes (153, 100, 0).
COLORREF DarkenColor(COLORREF color, int percent) noexcept {
    return ShiftLightness(color, -LightnessStep(percent));
}

// Pure red lightened by 20 % rises from lightness 120 to 168 and becomes (255, 102, 102).
COLORREF LightenColor(COLORREF color, int percent) noexcept {
    return ShiftLightness(color, LightnessStep(percent));
}

COLORREF BlendColors(COLORREF a, COLORREF b) noexcept {
    // The weights add up to 255, so two equal channels come back unchanged and no clamp is needed.
    // Argument order matters: 255 with 0 gives 128, 0 with 255 gives 127.
    const auto mix = [](int first, int second) { return static_cast<BYTE>((first * 128 + second * 127) / 255); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

COLORREF GrayColor(COLORREF color) noexcept {
    // The weights add up to 256, so white stays 255 after the shift; pure red becomes 77.
    const int luma = (77 * GetRValue(color) + 151 * GetGValue(color) + 28 * GetBValue(color) + 128) >> 8;
    const BYTE grey = ClampChannel(luma);
    return RGB(grey, grey, grey);
}

COLORREF TintToWhite(int amount, COLORREF color) noexcept {
    // MulDivRound rounds correctly only for non-negative values, which this clamp ensures.
    amount = std::clamp(amount, 0, 255);
    // Adds a share of the distance left to 255: channel 100 with amount 128 gains 78 and becomes
    // 178.
    const auto tint = [amount](int channel) { return ClampChannel(channel + MulDivRound(255 - channel, amount, 255)); };
    return RGB(tint(GetRValue(color)), tint(GetGValue(color)), tint(GetBValue(color)));
}

COLORREF ShadeToBlack(int amount, COLORREF color) noexcept {
    amount = std::clamp(amount, 0, 255);
    // Keeps the share that amount leaves over: channel 100 with amount 128 becomes 50, and amount
    // 255 gives 0.
    const auto shade = [amount](int channel) { return ClampChannel(MulDivRound(channel, 255 - amount, 255)); };
    return RGB(shade(GetRValue(color)), shade(GetGValue(color)), shade(GetBValue(color)));
}

COLORREF ColorFromName(const char16_t* name) noexcept {
    if (name) {
        for (const SNamedColor& row : ColorNameTable) {
            // Blanks count in the comparison, so "AliceBlue" does not find "Alice Blue".
            if (CompareNoCase(row.name, name) == 0) {
                return row.color;
            }
        }
    }
    // An unknown name gives the same result as "Automatic", so callers cannot tell the two apart
    // from the colour.
    return ColorNameTable[0].color;
}

unsigned ColorNameCount() noexcept {
    return kColorNameCount;
}

const char16_t* ColorNameAt(unsigned index) noexcept {
    // A -1 passed as index converts to a huge unsigned value and lands on row 0. ColorValueAt
    // applies the same rule, so name and colour for one index always belong together.
    return ColorNameTable[index < kColorNameCount ? index : 0].name;
}

COLORREF ColorValueAt(unsigned index) noexcept {
    return ColorNameTable[index < kColorNameCount ? index : 0].color;
}

COLORREF ParseColor(const char16_t* text) noexcept {
    constexpr int kColorDigits = 6;
    // A null text also takes this path, because ColorFromName accepts it.
    if (!text || text[0] != u'#') {
        return ColorFromName(text);
    }
    // Zeroed so that missing digits read as 0: "#FF8" gives (255, 128, 0), and "#" alone gives
    // black, not kDefaultColor.
    int digits[kColorDigits] = {};
    int found = 0;
    for (const char16_t* cursor = text + 1; *cursor != u'\0' && found < kColorDigits; ++cursor) {
        const char16_t ch = *cursor;
        if (ch >= u'0' && ch <= u'9') {
            digits[found++] = ch - u'0';
        } else if (ch >= u'A' && ch <= u'F') {
            digits[found++] = ch - u'A' + 10;
        }
    }
    // Digits pair up in text order, while COLORREF keeps red in the lowest byte: "#FF8000" becomes
    // 0x000080FF.
    return RGB(static_cast<BYTE>(digits[0] * 16 + digits[1]), static_cast<BYTE>(digits[2] * 16 + digits[3]),
               static_cast<BYTE>(digits[4] * 16 + digits[5]));
}
