#include "foundation/option_font.h"

#include <algorithm>
#include <climits>

#include "foundation/settings.h"
#include "foundation/text_cursor.h"

std::optional<SFontDescription> ParseFontOption(const char16_t* text) {
    if (text == nullptr || text[0] == u'\0') {
        return std::nullopt;
    }
    KTextCursor cursor(text);
    int points = 0;
    KFixedString<256> face;
    int weight = 0;
    int char_set = DEFAULT_CHARSET;
    // Each read leaves its value alone when its field is missing, so a short
    // text keeps the defaults of the fields it lacks.
    cursor.ReadInt(points);
    cursor.ReadField(face, u',', /*skip_and_trim=*/true);
    cursor.ReadInt(weight);
    cursor.ReadInt(char_set);

    // ReadInt saturates, so INT_MIN stands for an absurdly large size.
    if (points == INT_MIN || face.IsEmpty()) {
        return std::nullopt;
    }
    points = points < 0 ? -points : points;
    if (points == 0 || points > kMaxFontPoints) {
        return std::nullopt;
    }

    SFontDescription font;
    font.points = points;
    font.face.Assign(face.View());
    font.weight = weight <= 0 ? FW_NORMAL : std::min(weight, kMaxFontWeight);
    font.char_set = char_set >= 0 && char_set <= 255 ? char_set : DEFAULT_CHARSET;
    return font;
}

std::optional<SFontDescription> ReadFontSetting(const SFontSetting& setting) {
    const CString text = ReadSetting(setting);
    return ParseFontOption(text.GetString());
}
