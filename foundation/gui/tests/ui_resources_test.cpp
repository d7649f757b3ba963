/*
 * Tests the shared drawing resources: loading and looking up toolbar images, the tint arithmetic,
 * and when theme pens and brushes are remade. These resources and the colour table are shared by
 * the whole process, so the tests put them into a known state before they look at them.
 */
#include "foundation/gui/ui_resources.h"

#include <QBrush>
#include <QImage>
#include <QPen>

#include <gtest/gtest.h>

#include "foundation/theme_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// Enough images for every index the program addresses (the explorer's
// filter buttons use 43 and 44).
constexpr int kMinimumImageCount = 45;

// Images loaded by one test would still be there in the next, so they are released on both sides.
// The colours are reset as well, because the greyed copies are mixed with the theme background at
// load time.
class ToolbarImages : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseThemeResources();
        ResetThemeColors();
    }
    void TearDown() override {
        ReleaseThemeResources();
    }
};

TEST_F(ToolbarImages, NothingBeforeLoading) {
    EXPECT_EQ(ImageFromSpec(u"S0"), nullptr);
    EXPECT_EQ(ToolbarImageCount(), 0);
}

TEST_F(ToolbarImages, EveryImageIs16By16WithAGreyedCopy) {
    LoadToolbarImages();
    const int count = ToolbarImageCount();
    ASSERT_GE(count, kMinimumImageCount);
    for (int index = 0; index < count; ++index) {
        SCOPED_TRACE(index);
        const std::u16string spec = u"S" + QString::number(index).toStdU16String();
        const SIconPair* pair = ImageFromSpec(spec);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->width, 16);
        EXPECT_EQ(pair->height, 16);
        EXPECT_EQ(pair->icon.size(), QSize(16, 16));
        EXPECT_EQ(pair->greyed.size(), QSize(16, 16));
        EXPECT_NE(pair->icon.toImage(), pair->greyed.toImage());
    }
    // A second load adds no list.
    LoadToolbarImages();
    EXPECT_EQ(ToolbarImageCount(), count);
}

TEST_F(ToolbarImages, GreyedCopyLeansTowardsTheBackground) {
    LoadToolbarImages();
    // The execute arrow (27) is green; its greyed copy is grey, lighter.
    const QImage icon = ImageFromSpec(u"S27")->icon.toImage();
    const QImage greyed = ImageFromSpec(u"S27")->greyed.toImage();
    const QRgb green = icon.pixel(6, 8);
    const QRgb grey = greyed.pixel(6, 8);
    // Confirms first that the sampled pixel is clearly green; otherwise the grey check below would
    // prove nothing.
    ASSERT_GT(qGreen(green), qRed(green) + 40);
    EXPECT_LE(std::abs(qRed(grey) - qGreen(grey)), 2);
    EXPECT_GT(qRed(grey), 127);
    // Transparent pixels stay transparent.
    EXPECT_EQ(qAlpha(icon.pixel(15, 0)), 0);
    EXPECT_EQ(qAlpha(greyed.pixel(15, 0)), 0);
}

TEST_F(ToolbarImages, SpecsThatNameNoImageGiveTheFirstImage) {
    LoadToolbarImages();
    const SIconPair* first = ImageFromSpec(u"S0");
    ASSERT_NE(first, nullptr);
    const int count = ToolbarImageCount();
    // Indexes start at 0, so the count itself is the first index past the end.
    const std::u16string past_end = u"S" + QString::number(count).toStdU16String();
    struct Case {
        const char* name;
        std::u16string spec;
    };
    const Case kCases[] = {
        {"past_the_end", past_end},
        {"unknown_letter", u"Q3"},
        {"negative", u"S-1"},
        {"huge", u"S99999999999999999999"},
        {"empty", u""},
        {"letter_only", u"S"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageFromSpec(c.spec), first);
    }
    // A character below 'A' stands for the first list's letter.
    EXPECT_EQ(ImageFromSpec(u"@3"), ImageFromSpec(u"S3"));
    EXPECT_NE(ImageFromSpec(u"S3"), first);
}

TEST(TintBitmap, MixesTheGreyLevelWithTheColourAndKeepsMagenta) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(30, 60, 90));    // mean 60
    image.setPixel(1, 0, qRgb(255, 0, 255));   // the mask colour
    image.setPixel(2, 0, qRgb(255, 255, 255)); // mean 255
    TintBitmap(image, RGB(200, 100, 0));
    // The red channel is (7680 + 25400) >> 8 = 129, green (7680 + 12700) >> 8 = 79 and blue 7680
    // >> 8 = 30.
    EXPECT_EQ(image.pixel(0, 0), qRgb((60 * 128 + 200 * 127) >> 8, (60 * 128 + 100 * 127) >> 8, (60 * 128) >> 8));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 255));
    // White comes out as (226, 177, 127): with half the weight on the mean, even the brightest
    // pixel is pulled down to the colour.
    EXPECT_EQ(image.pixel(2, 0), qRgb((255 * 128 + 200 * 127) >> 8, (255 * 128 + 100 * 127) >> 8, (255 * 128) >> 8));
}

TEST(ThemePens, FollowTheColoursAfterTheyAreReloaded) {
    ResetThemeColors();
    const COLORREF old_color = ThemeColorByIndex(CLR_T_HOT_BACK);
    EXPECT_EQ(ThemePenByIndex(CLR_T_HOT_BACK).color(), QColorFromColorRef(old_color));
    EXPECT_EQ(ThemePenByIndex(CLR_T_HOT_BACK).width(), 1);
    // A row outside the table is row 1.
    EXPECT_EQ(ThemePenByIndex(47).color(), ThemePenByIndex(1).color());

    // A COLORREF keeps red in its low byte, so 0x123456 means red 0x56, green 0x34 and blue 0x12.
    SetThemeColor(CLR_T_HOT_BACK, CurrentTheme(), 0x123456);
    // Setting a colour alone keeps the pen; reloading the colours remakes it.
    EXPECT_EQ(ThemePenByIndex(CLR_T_HOT_BACK).color(), QColorFromColorRef(old_color));
    LoadThemeColors();
    EXPECT_EQ(ThemePenByIndex(CLR_T_HOT_BACK).color(), QColorFromColorRef(0x123456));
    EXPECT_EQ(ThemeBrushByIndex(CLR_T_HOT_BACK).color(), QColorFromColorRef(0x123456));
    // Puts the built-in colours back, since the changed row would otherwise stay for later tests.
    ResetThemeColors();
}

} // namespace
