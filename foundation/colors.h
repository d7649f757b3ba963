#pragma once
// Colour arithmetic over COLORREF (0x00BBGGRR) for the theme's derived
// colours, the grid's selection blends and greyed toolbar images; and the
// table of 168 named colours behind the colour-picker combo, spreadsheet cell
// styles and the owner-drawn controls' attributes. Pure functions: nothing
// holds state or allocates.
//
// A packed HLS value holds hue in bits 0-7, lightness in bits 8-15 and
// saturation in bits 16-23, each on the scale 0-240. Hue 0 and 240 are both
// red, green is at 80 and blue at 160. Conversions are integer arithmetic
// with fixed rounding, so a colour converted there and back may move by one
// step ((128, 128, 128) comes back as (127, 127, 127)).

#include <cstdint>

#include "platform/core/win_types.h"

inline constexpr int kHlsScale = 240;

constexpr std::uint32_t MakeHls(int hue, int lightness, int saturation) noexcept {
    return static_cast<std::uint32_t>(hue & 0xFF) | (static_cast<std::uint32_t>(lightness & 0xFF) << 8) |
           (static_cast<std::uint32_t>(saturation & 0xFF) << 16);
}
constexpr int HlsHue(std::uint32_t hls) noexcept {
    return static_cast<int>(hls & 0xFF);
}
constexpr int HlsLightness(std::uint32_t hls) noexcept {
    return static_cast<int>((hls >> 8) & 0xFF);
}
constexpr int HlsSaturation(std::uint32_t hls) noexcept {
    return static_cast<int>((hls >> 16) & 0xFF);
}

std::uint32_t RgbToHls(COLORREF color) noexcept;
// Channels outside 0-255, which only components beyond 240 can produce, are
// clamped.
COLORREF HlsToRgb(std::uint32_t hls) noexcept;
// One channel on the 0-240 scale from the two magic values of HlsToRgb.
int HueToRgb(int magic1, int magic2, std::int16_t hue) noexcept;

// Lightness lowered or raised by percent × 2.4, kept within 0-240, hue and
// saturation kept: a dark colour darkened ends at black, a light one
// lightened at white.
COLORREF DarkenColor(COLORREF color, int percent) noexcept;
COLORREF LightenColor(COLORREF color, int percent) noexcept;
// Each channel (a × 128 + b × 127) / 255: the midpoint, leaning to `a`.
COLORREF BlendColors(COLORREF a, COLORREF b) noexcept;
// The luma grey (77 R + 151 G + 28 B, rounded, / 256) in all three channels.
COLORREF GrayColor(COLORREF color) noexcept;
// Moves each channel toward white (or black) by amount / 255 of the way,
// rounded; amount is clamped to 0-255 and 0 returns the colour unchanged.
COLORREF TintToWhite(int amount, COLORREF color) noexcept;
COLORREF ShadeToBlack(int amount, COLORREF color) noexcept;

// Named colours. Row 0 is "Automatic" (kDefaultColor), row 1 "Custom"
// (0xEFFFFFFF).
inline constexpr unsigned kColorNameCount = 168;
inline constexpr COLORREF kCustomColor = 0xEFFFFFFFu;

// The colour of the row whose name equals the text ignoring case;
// kDefaultColor when none does (or for a null text).
COLORREF ColorFromName(const char16_t* name) noexcept;
unsigned ColorNameCount() noexcept;
// An index past the table gives row 0 ("Automatic", kDefaultColor).
const char16_t* ColorNameAt(unsigned index) noexcept;
COLORREF ColorValueAt(unsigned index) noexcept;

// "#RRGGBB" or a colour name. After '#', only '0'-'9' and 'A'-'F' count as
// digits (lower-case letters and anything else are skipped); the first six
// digits found give red, green and blue, a missing digit counting as 0, and
// further digits are ignored. Any other text goes to ColorFromName.
COLORREF ParseColor(const char16_t* text) noexcept;
