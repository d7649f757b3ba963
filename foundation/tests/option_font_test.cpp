#include "foundation/option_font.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/default_settings.h"
#include "settings_sandbox.h"

namespace {

SFontDescription Font(int points, const char16_t* face, int weight, int char_set) {
    SFontDescription font;
    font.points = points;
    font.face = face;
    font.weight = weight;
    font.char_set = char_set;
    return font;
}

TEST(OptionFontTest, ParsesFontTextsAndRefusesBadOnes) {
    struct SFontCase {
        const char* name;
        const char16_t* text;
        std::optional<SFontDescription> expected;
    };
    const std::u16string long_face(40, u'F');
    const SFontCase cases[] = {
        {"full", u"9,Segoe UI,700,204", Font(9, u"Segoe UI", 700, 204)},
        {"no_char_set", u"10,Courier,400", Font(10, u"Courier", 400, DEFAULT_CHARSET)},
        {"no_weight", u"10,Courier", Font(10, u"Courier", FW_NORMAL, DEFAULT_CHARSET)},
        {"zero_weight", u"10,Courier,0", Font(10, u"Courier", FW_NORMAL, DEFAULT_CHARSET)},
        {"negative_size_is_its_magnitude", u"-12,Arial,700", Font(12, u"Arial", 700, DEFAULT_CHARSET)},
        {"quotes_and_blanks", u" 11 , \"Courier New\" , 400", Font(11, u"Courier New", 400, DEFAULT_CHARSET)},
        {"weight_clamped_char_set_defaulted", u"10,Arial,5000,999", Font(10, u"Arial", 1000, DEFAULT_CHARSET)},
        {"negative_weight_and_char_set", u"10,Arial,-5,-3", Font(10, u"Arial", FW_NORMAL, DEFAULT_CHARSET)},
        {"no_size", u",Courier", std::nullopt},
        {"no_face", u"10,,400", std::nullopt},
        {"size_only", u"10", std::nullopt},
        {"zero_size", u"0,Arial", std::nullopt},
        {"size_not_a_number", u"big,Arial", std::nullopt},
        {"huge_size", u"99999,Arial", std::nullopt},
        {"size_beyond_32_bits", u"-99999999999,Arial", std::nullopt},
        {"empty", u"", std::nullopt},
        {"null", nullptr, std::nullopt},
        {"blanks_only", u"   ", std::nullopt},
    };
    for (const SFontCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseFontOption(c.text), c.expected);
    }

    const std::u16string text = u"10," + long_face + u",400";
    const auto clipped = ParseFontOption(text.c_str());
    ASSERT_TRUE(clipped.has_value());
    EXPECT_EQ(clipped->face.View(), std::u16string_view(long_face).substr(0, kFontFaceCapacity - 1));
}

class ReadFontSettingTest : public SettingsSandbox {};

TEST_F(ReadFontSettingTest, ReadsTheStoredFontOrNothing) {
    StartEmpty(/*ini=*/false);
    WriteDefaultSettings();
    EXPECT_EQ(ReadFontSetting(kResultGridFont), Font(10, u"Tahoma", 400, DEFAULT_CHARSET));
    EXPECT_EQ(ReadFontSetting(kEditorFont), Font(10, u"Courier", 400, DEFAULT_CHARSET));

    ASSERT_TRUE(WriteSetting(kEditorFont, u"junk"));
    const SFontDescription fallback = Font(10, u"DejaVu Sans Mono", 400, DEFAULT_CHARSET);
    EXPECT_EQ(ReadFontSetting(kEditorFont).value_or(fallback), fallback);
    EXPECT_EQ(ReadFontSetting(kEditorPrinterFont), std::nullopt);
}

} // namespace
