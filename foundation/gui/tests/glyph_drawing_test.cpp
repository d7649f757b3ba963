#include "foundation/gui/glyph_drawing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "foundation/gui/cell_drawing.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

QImage RenderGlyph(EMarlettGlyph glyph) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    DrawMarlettGlyph(painter, glyph, image.rect(), Qt::black);
    painter.end();
    return image;
}

// Inked (non-white) pixels in the rows [first, last] or columns when
// `by_column` is set.
int InkIn(const QImage& image, int first, int last, bool by_column) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int at = by_column ? x : y;
            if (at >= first && at <= last && image.pixel(x, y) != kWhite) {
                ++ink;
            }
        }
    }
    return ink;
}

QRgb Rgb(COLORREF color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

} // namespace

TEST(GlyphDrawingTest, ArrowsPointTheirWay) {
    // An arrow's wide base holds more ink than its tip.
    const QImage up = RenderGlyph(EMarlettGlyph::ArrowUp);
    EXPECT_GT(InkIn(up, 8, 15, /*by_column=*/false), InkIn(up, 0, 7, /*by_column=*/false));
    const QImage down = RenderGlyph(EMarlettGlyph::ArrowDown);
    EXPECT_GT(InkIn(down, 0, 7, /*by_column=*/false), InkIn(down, 8, 15, /*by_column=*/false));
    const QImage left = RenderGlyph(EMarlettGlyph::ArrowLeft);
    EXPECT_GT(InkIn(left, 8, 15, /*by_column=*/true), InkIn(left, 0, 7, /*by_column=*/true));
    const QImage right = RenderGlyph(EMarlettGlyph::ArrowRight);
    EXPECT_GT(InkIn(right, 0, 7, /*by_column=*/true), InkIn(right, 8, 15, /*by_column=*/true));
}

TEST(GlyphDrawingTest, GlyphsAreDistinct) {
    const EMarlettGlyph kAll[] = {EMarlettGlyph::Check,     EMarlettGlyph::Bullet,    EMarlettGlyph::ArrowUp,
                                  EMarlettGlyph::ArrowDown, EMarlettGlyph::ArrowLeft, EMarlettGlyph::ArrowRight,
                                  EMarlettGlyph::PlusBox,   EMarlettGlyph::MinusBox};
    for (size_t a = 0; a < std::size(kAll); ++a) {
        const QImage first = RenderGlyph(kAll[a]);
        EXPECT_GT(InkIn(first, 0, 15, /*by_column=*/false), 0) << "glyph " << a;
        for (size_t b = a + 1; b < std::size(kAll); ++b) {
            EXPECT_NE(first, RenderGlyph(kAll[b])) << "glyphs " << a << " and " << b;
        }
    }
    // The plus box is the minus box with a vertical bar added.
    const QImage plus = RenderGlyph(EMarlettGlyph::PlusBox);
    const QImage minus = RenderGlyph(EMarlettGlyph::MinusBox);
    EXPECT_GT(InkIn(plus, 0, 15, false), InkIn(minus, 0, 15, false));
}

TEST(GlyphDrawingTest, TreeGlyphCodes) {
    SCellFormat format;
    format.back_color = RGB(255, 255, 255);
    const RECT cell{0, 0, 40, 19};
    auto render = [&](const char16_t* glyphs, const RECT& in) {
        QImage image(40, 19, QImage::Format_RGB32);
        image.fill(kWhite);
        QPainter painter(&image);
        DrawCellGlyphs(painter, format, glyphs, in);
        painter.end();
        return image;
    };
    const QRgb mark = Rgb(kGlyphMarkColor);
    const QRgb bar = Rgb(kGlyphBarColor);

    // '-' takes the next character as its partner: "-+" draws one box.
    const QImage minus = render(u"-+", cell);
    EXPECT_EQ(minus.pixel(6, 9), bar);
    EXPECT_EQ(minus.pixel(6, 7), kWhite);
    EXPECT_EQ(minus.pixel(13, 5), kWhite);

    // '|' is a dotted line at box left + 4: even rows marked, odd rows back.
    const QImage line = render(u"|", cell);
    EXPECT_EQ(line.pixel(6, 0), mark);
    EXPECT_EQ(line.pixel(6, 1), kWhite);
    EXPECT_EQ(line.pixel(6, 16), mark);
    EXPECT_EQ(line.pixel(6, 18), kWhite);

    // A second box that would reach past the cell ends one pixel inside it.
    const RECT narrow{0, 0, 20, 19};
    const QImage clipped = render(u"++", narrow);
    EXPECT_EQ(clipped.pixel(13, 5), mark);
    EXPECT_EQ(clipped.pixel(18, 5), mark); // the narrowed box's right edge
    EXPECT_EQ(clipped.pixel(19, 0), mark); // the cell's right-edge line
}
