#pragma once
// Font options: a font kept in the settings as text such as "10,Courier,400"
// (point size, face, weight and an optional character set), read into a
// plain description. The GUI layer's font cache turns a description into a
// font; nothing here depends on it.

#include <optional>

#include "foundation/fixed_string.h"
#include "foundation/setting_keys.h"

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr int kMaxFontWeight = 1000;
inline constexpr int DEFAULT_CHARSET = 1;
// Sizes beyond this are refused rather than handed to the font machinery.
inline constexpr int kMaxFontPoints = 1638;
// A face name keeps at most 31 characters, as the platform's font records do.
inline constexpr int kFontFaceCapacity = 32;

struct SFontDescription {
    int points = 0; // always positive
    KFixedString<kFontFaceCapacity> face;
    int weight = FW_NORMAL; // 1-1000
    bool italic = false;
    int char_set = DEFAULT_CHARSET; // 0-255

    friend bool operator==(const SFontDescription& a, const SFontDescription& b) {
        return a.points == b.points && a.face.View() == b.face.View() && a.weight == b.weight && a.italic == b.italic &&
               a.char_set == b.char_set;
    }
};

// Parses a font text: the point size (its magnitude: -10 is 10 points), the
// face (quote characters dropped, blanks trimmed, clipped to 31 characters),
// the weight (400 when it is absent, 0 or negative; at most 1000) and the
// character set (DEFAULT_CHARSET when absent or outside 0-255). Nothing for a
// null or empty text, an empty face, or a size that is 0, not a number or
// above kMaxFontPoints. Never italic.
std::optional<SFontDescription> ParseFontOption(const char16_t* text);

// The font setting, parsed as above; a setting the store lacks gives its
// default text. Nothing when that text is empty or not a usable font:
// callers then use their own default font, as in
//   ReadFontSetting(kEditorFont).value_or(default_font).
std::optional<SFontDescription> ReadFontSetting(const SFontSetting& setting);
