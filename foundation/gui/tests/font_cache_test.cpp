/*
 * Checks the font cache, the fixed UI fonts and the reading of a font from the settings. Many
 * checks compare addresses as well as values: two requests share an entry when the returned
 * references name the same object, so entries have to stay in place while the cache grows. Sizes
 * are expected to convert at 96 dots per inch when the first argument is null.
 */
#include "foundation/gui/font_cache.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "foundation/gui/ui_resources.h"
#include "foundation/tests/settings_sandbox.h"

namespace {

TEST(FontCache, EqualDescriptionsShareOneEntry) {
    KFontCache cache;
    const SFontEntry& first = cache.GetFont(nullptr, 10, u"Tahoma", FW_NORMAL);
    // A negative size is its magnitude, and faces match without case.
    EXPECT_EQ(&first, &cache.GetFont(nullptr, -10, u"TAHOMA", FW_NORMAL));
    EXPECT_EQ(cache.FontCount(), 1);
    // Any other difference makes a new entry.
    EXPECT_NE(&first, &cache.GetFont(nullptr, 10, u"Tahoma", FW_BOLD));
    EXPECT_NE(&first, &cache.GetFont(nullptr, 10, u"Tahoma", FW_NORMAL, /*italic=*/true));
    EXPECT_NE(&first, &cache.GetFont(nullptr, 11, u"Tahoma", FW_NORMAL));
    EXPECT_EQ(cache.FontCount(), 4);
}

TEST(FontCache, FontsUseTheSubstitutedFamilyAndPixelHeight) {
    KFontCache cache;
    const SFontEntry& tahoma = cache.GetFont(nullptr, 9, u"Tahoma");
    EXPECT_EQ(tahoma.font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(tahoma.font).family(), QStringLiteral("DejaVu Sans"));
    // 9 points at 96 dots per inch.
    EXPECT_EQ(tahoma.logfont.height, -12);
    EXPECT_EQ(tahoma.font.pixelSize(), 12);
    EXPECT_EQ(tahoma.point_size, 9);
    EXPECT_EQ(cache.GetFont(nullptr, 10, u"Courier New").font.family(), QStringLiteral("DejaVu Sans Mono"));
    // A face the table does not know keeps its name.
    EXPECT_EQ(cache.GetFont(nullptr, 10, u"Some Face").font.family(), QStringLiteral("Some Face"));
}

TEST(FontCache, BoldResizedAndSystemFonts) {
    KFontCache cache;
    const SFontEntry& normal = cache.GetFont(nullptr, 10, u"Arial");
    const SFontEntry& bold = cache.GetBoldFont(normal);
    EXPECT_EQ(bold.logfont.weight, 700);
    EXPECT_EQ(&bold, &cache.GetBoldFont(normal));
    // Asking for the bold form of an entry that is already bold gives back that entry.
    EXPECT_EQ(&bold, &cache.GetBoldFont(bold));

    const SFontEntry* bigger = cache.GetResizedFont(normal.font, +1);
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(bigger->point_size, 11);
    EXPECT_EQ(bigger, &cache.GetFont(nullptr, 11, u"arial"));
    QFont stranger(QStringLiteral("DejaVu Serif"));
    stranger.setPixelSize(31);
    // Resizing starts from a font the cache has made. One it does not know, here a serif of 31
    // pixels, gives null, so callers have to check the pointer.
    EXPECT_EQ(cache.GetResizedFont(stranger, 1), nullptr);
    EXPECT_FALSE(cache.IsCachedFont(stranger));
    EXPECT_TRUE(cache.IsCachedFont(normal.font));

    EXPECT_EQ(&cache.GetSystemFont(ESystemFont::Menu), &cache.GetSystemFont(ESystemFont::Menu));
    EXPECT_EQ(&cache.GetSystemFont(ESystemFont::Status), &cache.GetSystemFont(ESystemFont::Status));
    const int before = cache.FontCount();
    cache.GetSystemFont(ESystemFont::SmallCaption);
    cache.GetSystemFont(ESystemFont::SmallCaption);
    // The count is expected to rise by 2 over two equal calls, whereas Menu and Status gave back
    // the same entry. A change that let both calls share a single new entry fails here.
    EXPECT_EQ(cache.FontCount(), before + 2);
}

TEST(FontCache, BrushesAndDottedPatterns) {
    KFontCache cache;
    // A COLORREF keeps red in its low byte, so 0x0000FF is red.
    const QBrush& red = cache.GetSolidBrush(0x0000FF);
    EXPECT_EQ(&red, &cache.GetSolidBrush(0x0000FF));
    EXPECT_EQ(red.color(), QColor(255, 0, 0));
    // A dotted line: every second pixel along a one-pixel strip.
    QImage image(8, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, 8, 1), cache.DottedHorizontalBrush(0x000000, 0xFFFFFF));
        painter.fillRect(QRect(0, 1, 8, 1), cache.DottedVerticalBrush(0x000000, 0xFFFFFF));
    }
    for (int x = 0; x < 8; ++x) {
        SCOPED_TRACE(x);
        // The pattern repeats every 2 pixels, so neighbours differ, also across the wrap from x =
        // 7 to x = 0.
        EXPECT_NE(image.pixel(x, 0), image.pixel((x + 1) % 8, 0));
        // Row 1 of the vertical pattern is a row of one colour.
        EXPECT_EQ(image.pixel(x, 1), image.pixel(0, 1));
    }
    EXPECT_EQ(cache.LightGreyPen().color(), QColor(0xC0, 0xC0, 0xC0));
}

TEST(FontCache, PointsAndPixels) {
    // Points to pixels rounds: 8 * 96 / 72 = 10.67 gives 11, and 10 points give 13. Pixels to
    // points drops the sign and the fraction: 13 * 72 / 96 = 9.75 gives 9. So 10 points turned
    // into pixels and back become 9.
    EXPECT_EQ(PointsToPixels(nullptr, 8), 11);
    EXPECT_EQ(PointsToPixels(nullptr, 9), 12);
    EXPECT_EQ(PointsToPixels(nullptr, 10), 13);
    EXPECT_EQ(PixelsToPoints(nullptr, -13), 9);
    EXPECT_EQ(PixelsToPoints(nullptr, 16), 12);
}

TEST(UiFonts, SixFontsAndTheirFallback) {
    InitUiFonts();
    const QFont& message = UiFontByIndex(kUiFontMessage);
    EXPECT_EQ(message.pixelSize(), 12);
    EXPECT_EQ(message.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(UiFontByIndex(kUiFontBold).bold());
    EXPECT_TRUE(UiFontByIndex(kUiFontUnderline).underline());
    // The six fonts have the indices 0 to 5; one past either end gives the message font.
    EXPECT_EQ(UiFontByIndex(6), message);
    EXPECT_EQ(UiFontByIndex(-1), message);
    EXPECT_GT(UiTextMetricsByIndex(0).tmHeight, 10);
    EXPECT_EQ(UiTextMetricsByIndex(9).tmHeight, UiTextMetricsByIndex(0).tmHeight);
    EXPECT_EQ(GetUiMetrics().scroll_width_less4, GetUiMetrics().scroll_width - 4);
}

} // namespace

namespace {

class FontOption : public SettingsSandbox {};

TEST_F(FontOption, ReadsACachedFontOrNothing) {
    StartEmpty(/*ini=*/true);
    constexpr SFontSetting kGood{{u"Editor", u"Good"}};
    constexpr SFontSetting kNoSize{{u"Editor", u"NoSize"}};
    constexpr SFontSetting kNoFace{{u"Editor", u"NoFace"}};
    constexpr SFontSetting kMissing{{u"Editor", u"Missing"}};
    // The fields are size, face, weight and character set. A setting without a size or a face
    // gives null rather than a default font, the same as one that was not written.
    ASSERT_TRUE(WriteSetting(kGood, u"9,Segoe UI,700,204"));
    ASSERT_TRUE(WriteSetting(kNoSize, u",Courier"));
    ASSERT_TRUE(WriteSetting(kNoFace, u"10,,400"));
    const SFontEntry* font = ReadFontSettingEntry(kGood);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->point_size, 9);
    EXPECT_EQ(font->logfont.weight, 700);
    EXPECT_EQ(font->logfont.char_set, 204);
    EXPECT_TRUE(font->font.bold());
    // The same address on a second read shows that the entry is kept and shared, not made anew.
    EXPECT_EQ(font, ReadFontSettingEntry(kGood));
    EXPECT_EQ(ReadFontSettingEntry(kNoSize), nullptr);
    EXPECT_EQ(ReadFontSettingEntry(kNoFace), nullptr);
    EXPECT_EQ(ReadFontSettingEntry(kMissing), nullptr);
}

} // namespace
