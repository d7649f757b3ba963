/*
 * Checks how cell content, tree glyphs, gradient bands and frames are painted by drawing them into
 * small images and reading the pixels back. A test hands Render a callback, which runs once on a
 * white canvas with a fixed font and pen, then examines rectangles of the result. Where no exact
 * shape is expected, as for a tick or a text, two renderings are compared with each other instead.
 */
#include "foundation/gui/cell_drawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

QFont TestFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

// Renders on a white image with the test font and a black pen, as a grid
// paints a cell.
QImage Render(int width, int height, const std::function<void(QPainter&)>& draw) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setFont(TestFont());
    painter.setPen(Qt::black);
    draw(painter);
    painter.end();
    return image;
}

QRgb Rgb(COLORREF color) {
    // The channels sit in opposite orders: RGB(200, 30, 40) is 0x00281EC8 as a COLORREF but
    // 0xFFC81E28 as a QRgb, so comparing the two directly would swap red and blue.
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

bool RegionHasColor(const QImage& image, const QRect& region, QRgb color) {
    // QRect's bottom() and right() are the last row and column inside it, hence <=: QRect(28, 0,
    // 12, 18) covers x 28 to 39.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (image.pixel(x, y) == color) {
                return true;
            }
        }
    }
    return false;
}

bool RegionAllColor(const QImage& image, const QRect& region, QRgb color) {
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (image.pixel(x, y) != color) {
                return false;
            }
        }
    }
    return true;
}

bool RegionAllWhite(const QImage& image, const QRect& region) {
    return RegionAllColor(image, region, kWhite);
}

SCellFormat CheckBoxFormat() {
    SCellFormat format;
    format.SetEditor(ECellEditor::CheckBox);
    format.text_color = 0;
    return format;
}

constexpr RECT kCell{0, 0, 80, 18};

} // namespace

TEST(CellDrawingTest, CheckBoxStateFollowsText) {
    // The inside of the 16 x 16 box at (2, 0), inside its frame.
    const QRect interior(2 + 1, 1, 14, 14);
    const SCellFormat format = CheckBoxFormat();
    const QImage unchecked =
        Render(80, 18, [&](QPainter& p) { DrawCellContent(p, format, u"0", kCell, kCell); }).copy(interior);

    struct Case {
        const char* name;
        const char16_t* text;
        bool checked;
    };
    // Zero, either spelling of false, empty and null leave the box clear. "x" ticks it, so a text
    // need not be a known word for true to count as checked.
    const Case kCases[] = {
        {"zero", u"0", false},    {"False", u"False", false}, {"false", u"false", false}, {"empty", u"", false},
        {"null", nullptr, false}, {"True", u"True", true},    {"one", u"1", true},        {"x", u"x", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsCheckBoxTextChecked(c.text), c.checked);
        const QImage box =
            Render(80, 18, [&](QPainter& p) { DrawCellContent(p, format, c.text, kCell, kCell); }).copy(interior);
        // An unchecked text must paint the same 14 x 14 pixels as "0"; a checked one must change
        // at least one of them, whatever the tick looks like.
        EXPECT_EQ(box != unchecked, c.checked);
    }
}

TEST(CellDrawingTest, TooWideRightAlignedNumberShowsHashes) {
    SCellFormat number;
    number.SetHorzAlign(kCellAlignRight);
    number.number_format = kNumberGroupThousands;
    SCellFormat plain = number;
    plain.number_format = 0;
    const RECT cell{0, 0, 30, 18};
    const char16_t* wide = u"1234567890123";

    const QFontMetrics metrics(TestFont());
    const QString hashes(128, u'#');
    // 26 is the 30-pixel cell less 2 pixels on either side. The 13 digits do not fit: with a
    // number format they become 128 hashes, since cut digits would read as another number, while
    // plain text comes back whole. A number that fits stays as it is.
    EXPECT_EQ(CellLineText(metrics, number, wide, 26), hashes);
    EXPECT_EQ(CellLineText(metrics, plain, wide, 26), QString::fromUtf16(wide));
    EXPECT_EQ(CellLineText(metrics, number, u"1", 26), QStringLiteral("1"));

    // The image is 10 pixels wider than the cell, which leaves room to catch paint running past
    // its right edge.
    const QImage shown = Render(40, 18, [&](QPainter& p) { DrawCellContent(p, number, wide, cell, cell); });
    const std::u16string hash_text(128, u'#');
    const QImage as_hashes =
        Render(40, 18, [&](QPainter& p) { DrawCellContent(p, plain, hash_text.c_str(), cell, cell); });
    const QImage as_digits = Render(40, 18, [&](QPainter& p) { DrawCellContent(p, plain, wide, cell, cell); });
    EXPECT_EQ(shown, as_hashes);
    EXPECT_NE(shown, as_digits);
    // Clipped to the inner rectangle: nothing left of x = 2 or from x = 28.
    EXPECT_TRUE(RegionAllWhite(shown, QRect(0, 0, 2, 18)));
    EXPECT_TRUE(RegionAllWhite(shown, QRect(28, 0, 12, 18)));
    EXPECT_FALSE(RegionAllWhite(shown, QRect(2, 0, 26, 18)));
}

TEST(CellDrawingTest, LongTextIsCutUnlessWrapped) {
    const QFontMetrics metrics(TestFont());
    const std::u16string long_text(1000, u'W');
    const QString line = CellLineText(metrics, SCellFormat(), long_text, 46);
    // The cut shortens the string, but not down to what can be seen: at least 30 of the 1000
    // letters stay, although 46 pixels hold just a few of them. With room enough, as for 600
    // letters in 100000 pixels, nothing is lost.
    EXPECT_LT(line.size(), 1000);
    EXPECT_GE(line.size(), 30);
    EXPECT_EQ(CellLineText(metrics, SCellFormat(), std::u16string(600, u'i'), 100000).size(), 600);
}

TEST(CellDrawingTest, VisibleRectangleOnlyTouchingDrawsNothing) {
    SCellFormat format;
    format.text_color = 0;
    // The inner rectangle runs from x = 2 to 78; the visible one ends at 2.
    const RECT visible{0, 0, 2, 18};
    const QImage image = Render(80, 18, [&](QPainter& p) { DrawCellContent(p, format, u"Hello", kCell, visible); });
    EXPECT_TRUE(RegionAllWhite(image, image.rect()));
    // Right edges are exclusive: a visible part ending at 2 has column 1 as its last and shares
    // none with an inner rectangle starting at 2. Ending at 3, it shares column 2 and the two
    // overlap.
    EXPECT_FALSE(RectsOverlap(RECT{2, 0, 78, 18}, visible));
    EXPECT_TRUE(RectsOverlap(RECT{2, 0, 78, 18}, RECT{0, 0, 3, 18}));
}

TEST(CellDrawingTest, PlusGlyphWithCaption) {
    SCellFormat format;
    format.back_color = RGB(255, 255, 255);
    format.text_color = 0;
    const RECT cell{0, 0, 120, 19};
    const QImage image = Render(120, 19, [&](QPainter& p) { DrawCellGlyphs(p, format, u"+\nCaption", cell); });
    // m = 19 - 9 = 10: the box spans x 2..10 and y 5..13.
    const QRgb mark = Rgb(kGlyphMarkColor);
    const QRgb bar = Rgb(kGlyphBarColor);
    EXPECT_EQ(image.pixel(2, 5), mark);
    EXPECT_EQ(image.pixel(10, 13), mark);
    // The plus sign is centred on (6, 9) with arms of two pixels, x 4 to 8 across and y 7 to 11
    // down, which leaves one pixel free inside the frame.
    EXPECT_TRUE(RegionAllColor(image, QRect(4, 9, 5, 1), bar));
    EXPECT_TRUE(RegionAllColor(image, QRect(6, 7, 1, 5), bar));
    // The right-edge line.
    EXPECT_TRUE(RegionAllColor(image, QRect(119, 0, 1, 19), mark));
    // The caption starts 13 pixels in: nothing in the gap, black text after.
    EXPECT_TRUE(RegionAllWhite(image, QRect(11, 0, 2, 19)));
    EXPECT_TRUE(RegionHasColor(image, QRect(13, 0, 106, 19), qRgb(0, 0, 0)));

    // A '.' after the '+' draws its square and no caption.
    const QImage dotted = Render(120, 19, [&](QPainter& p) { DrawCellGlyphs(p, format, u"+.\nCaption", cell); });
    EXPECT_TRUE(RegionAllColor(dotted, QRect(13, 8, 4, 4), mark));
    EXPECT_TRUE(RegionAllWhite(dotted, QRect(18, 0, 101, 19)));
}

TEST(CellDrawingTest, EmptyGlyphTextFillsAndDrawsTheEdge) {
    SCellFormat format;
    format.back_color = RGB(200, 220, 240);
    const RECT cell{0, 0, 30, 16};
    const QImage image = Render(30, 16, [&](QPainter& p) { DrawCellGlyphs(p, format, u"", cell); });
    EXPECT_TRUE(RegionAllColor(image, QRect(0, 0, 29, 16), Rgb(format.back_color)));
    EXPECT_TRUE(RegionAllColor(image, QRect(29, 0, 1, 16), Rgb(kGlyphMarkColor)));
}

TEST(CellDrawingTest, GradientBandRunsFromColourToEndColour) {
    const COLORREF start = RGB(200, 30, 40);
    const RECT band{0, 0, 40, 10};
    const QImage image = Render(40, 10, [&](QPainter& p) { DrawGradientBand(p, band, start); });
    // A 10-row band keeps the exact start colour in its first two rows and the exact end colour in
    // its last two; the six between must have left the start colour.
    EXPECT_TRUE(RegionAllColor(image, QRect(0, 0, 40, 2), Rgb(start)));
    EXPECT_TRUE(RegionAllColor(image, QRect(0, 8, 40, 2), Rgb(kBandEndColor)));
    EXPECT_FALSE(RegionHasColor(image, QRect(0, 2, 40, 6), Rgb(start)));

    // Bands too low for a gradient have fixed results: one row shows the end colour, two rows both
    // show the start colour.
    const QImage thin = Render(40, 1, [&](QPainter& p) { DrawGradientBand(p, RECT{0, 0, 40, 1}, start); });
    EXPECT_TRUE(RegionAllColor(thin, thin.rect(), Rgb(kBandEndColor)));
    const QImage two = Render(40, 2, [&](QPainter& p) { DrawGradientBand(p, RECT{0, 0, 40, 2}, start); });
    EXPECT_TRUE(RegionAllColor(two, two.rect(), Rgb(start)));
}

TEST(CellDrawingTest, SolidFrameIsOnePixelInside) {
    const QImage image = Render(10, 8, [&](QPainter& p) { DrawSolidFrame(p, RECT{1, 1, 9, 7}, RGB(0, 0, 255)); });
    const QRgb blue = qRgb(0, 0, 255);
    // RECT{1, 1, 9, 7} excludes its right and bottom edges, so the frame's outermost pixels are x
    // 1 to 8 and y 1 to 6, and the untouched inside is x 2 to 7, y 2 to 5.
    EXPECT_TRUE(RegionAllColor(image, QRect(1, 1, 8, 1), blue));
    EXPECT_TRUE(RegionAllColor(image, QRect(1, 6, 8, 1), blue));
    EXPECT_TRUE(RegionAllColor(image, QRect(8, 1, 1, 6), blue));
    EXPECT_TRUE(RegionAllWhite(image, QRect(2, 2, 6, 4)));
    EXPECT_TRUE(RegionAllWhite(image, QRect(0, 0, 10, 1)));
}
