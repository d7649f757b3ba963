// The pretty-text renderer: measured rectangles for tags, prefixes, indents,
// paragraphs and images, link rectangles with and without the mouse, and
// the pixels of links, backgrounds and underlines.

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "dui/ui_render.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/theme_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// Gives the advance width in the UI font with that index. The tests add up such widths word by
// word and blank by blank to form the expected width of a whole text.
int Width(int font, const char16_t* text) {
    return QFontMetrics(UiFontByIndex(font)).horizontalAdvance(QString::fromUtf16(text));
}

// Measures without a painter: DT_CALCRECT makes DrawPrettyText write the extent back into the
// rectangle. It starts at 0, 0, so right and bottom can be read directly as width and height, and
// 9999 pixels leave these short texts room on one line.
RECT Measure(const char16_t* text, UINT format = 0) {
    RECT rect{0, 0, 9999, 100};
    DrawPrettyText(nullptr, rect, text, 1, format | DT_CALCRECT, nullptr, nullptr, nullptr);
    return rect;
}

int LineHeight() {
    const STextMetrics& tm = UiTextMetricsByIndex(kUiFontMessage);
    return tm.tmHeight + tm.tmExternalLeading;
}

// Counts the pixels of one colour inside a rectangle of the image.
int CountColor(const QImage& image, const QRect& area, const QColor& color) {
    int count = 0;
    // QRect::bottom() and right() name the last row and column inside the box, hence the <=. The
    // clamping lets a box reach past the image; one wholly outside counts 0.
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            // Only exact matches count, so edge pixels that antialiasing blends with the
            // background are left out.
            if (image.pixelColor(x, y).rgb() == color.rgb()) {
                ++count;
            }
        }
    }
    return count;
}

// Pixels darker than mid-grey inside a rectangle.
int CountDark(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            // qGray weighs the three channels into one brightness from 0 to 255, so the white
            // ground and faint glyph edges stay above the limit.
            if (qGray(image.pixel(x, y)) < 128) {
                ++count;
            }
        }
    }
    return count;
}

class PrettyTextTest : public ::testing::Test {
protected:
    // Runs once before the first test. The widths need the fonts, the hot link colour needs the
    // theme, and the image tag needs the toolbar images.
    static void SetUpTestSuite() {
        InitUiFonts();
        ResetThemeColors();
        LoadToolbarImages();
    }
    // Paints on a white 300 by 120 canvas. The rectangle is a copy, so the caller's stays as it
    // was, while links and count go straight through to the renderer and carry its results back.
    QImage Draw(const char16_t* text, RECT rect, UINT format, RECT* links = nullptr, int* count = nullptr,
                const POINT* mouse = nullptr) {
        QImage image(300, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawPrettyText(&painter, rect, text, 1, format, links, count, mouse);
        return image;
    }
};

TEST_F(PrettyTextTest, MeasuringGivesWidthAndHeight) {
    struct SCase {
        const char* name;
        const char16_t* text;
        UINT format;
        int width;
    };
    // Each width is the sum of its pieces in the font that applies to them. In "a < b" the bracket
    // is followed by a blank and so counts as text: a, blank, bracket, blank, b.
    const SCase cases[] = {
        {"plain", u"Hello", 0, Width(0, u"Hello")},
        {"bold_then_font_0", u"<b>Hello</b> x", 0, Width(1, u"Hello") + Width(0, u" ") + Width(0, u"x")},
        {"ampersand_hidden", u"&File", 0, Width(0, u"File")},
        {"ampersand_with_noprefix", u"&File", DT_NOPREFIX, Width(0, u"&File")},
        {"less_than_and_blank_is_text", u"a < b", 0,
         Width(0, u"a") + 2 * Width(0, u" ") + Width(0, u"<") + Width(0, u"b")},
        {"unknown_tag_letter_is_skipped", u"<q>ab", 0, Width(0, u"ab")},
        {"non_ascii", u"Ärger über Öl", 0,
         Width(0, u"Ärger") + Width(0, u" ") + Width(0, u"über") + Width(0, u" ") + Width(0, u"Öl")},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT rect = Measure(c.text, c.format);
        EXPECT_NEAR(rect.right, c.width, 1);
        EXPECT_GE(rect.bottom, LineHeight());
    }
}

TEST_F(PrettyTextTest, ParagraphMakesTheLineTallerAndImagesIndentTheLine) {
    const RECT one = Measure(u"ab");
    const RECT two = Measure(u"ab<p>cd");
    const int descent = UiTextMetricsByIndex(kUiFontMessage).tmDescent;
    // Both measurements start at 0, so the difference is what the second line adds. With a line
    // height of 16 and a descent of 3, say, that would be 16 + 5 - 3 = 18.
    EXPECT_EQ(two.bottom - one.bottom, LineHeight() + 5 - descent) << "the paragraph's line is 5 pixels taller";

    const SIconPair* image = ImageFromSpec(u"A2");
    ASSERT_NE(image, nullptr) << "the toolbar images stand in for list A";
    const int w = image->width;
    const RECT item = Measure(u"<i A2> <f 0> item 01");
    // The image is followed by a gap of an eighth of its width, 2 pixels for a 16-pixel image. The
    // three blanks are the one after each tag and the one between the words.
    EXPECT_NEAR(item.right, w + w / 8 + 3 * Width(0, u" ") + Width(0, u"item") + Width(0, u"01"), 1);
    EXPECT_GE(item.bottom, w);
}

TEST_F(PrettyTextTest, IndentCarriesToWrappedLinesAndLinksAreRecorded) {
    // The link lands on the third line, which starts at the indent.
    RECT rect{0, 0, 60, 100};
    RECT links[4] = {};
    // On entry the count is the capacity of the array, on return the number of links found, so it
    // has to be set again before every drawing.
    int count = 4;
    const QImage image =
        Draw(u"<x 20>aaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbb <a>link</a>", rect, DT_WORDBREAK, links, &count);
    ASSERT_EQ(count, 1);
    // The 20 comes from the x tag at the start of the text and still holds after two wraps.
    EXPECT_EQ(links[0].left, 20);
    EXPECT_GT(links[0].top, 0);
    EXPECT_EQ(links[1], (RECT{0, 0, 0, 0})) << "unused rectangles are cleared";

    RECT para{0, 0, 200, 100};
    RECT para_links[1] = {};
    int para_count = 1;
    Draw(u"<x 20>ab<p><a>cd</a>", para, 0, para_links, &para_count);
    ASSERT_EQ(para_count, 1);
    EXPECT_EQ(para_links[0].left, 0) << "a paragraph resets the indent";
}

TEST_F(PrettyTextTest, LinksAreHotUnderTheMouseUpToTheCapacity) {
    const RECT area{0, 0, 300, 40};
    const QColor blue(0, 0, 255);
    const QColor hot = QColorFromColorRef(ThemeColorByIndex(44));
    // If the two colours were equal, the pixel counts below could not tell a hot link from a cold
    // one.
    ASSERT_NE(blue.rgb(), hot.rgb());

    RECT links[1] = {};
    int count = 1;
    Draw(u"<a>first</a> <a>second</a>", area, 0, links, &count);
    ASSERT_EQ(count, 1) << "only as many links as the caller has room for";
    const RECT first = links[0];
    // Link text is measured in font 4, not in the font 0 of plain text.
    EXPECT_NEAR(first.right - first.left, Width(4, u"first"), 1);

    struct SCase {
        const char* name;
        POINT mouse;
        int hot_in_first;
    };
    // The first point lies 2 pixels inside the corner of the first link, the second 200 pixels
    // beyond its right edge.
    const SCase cases[] = {{"mouse_inside", POINT{first.left + 2, first.top + 2}, 1},
                           {"mouse_outside", POINT{first.right + 200, first.top + 2}, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the rectangle the first drawing recorded, and the capacity is
        // again 1.
        RECT again[1] = {first};
        int again_count = 1;
        const QImage image = Draw(u"<a>first</a> <a>second</a>", area, 0, again, &again_count, &c.mouse);
        const QRect first_box(first.left, first.top, first.right - first.left, first.bottom - first.top);
        // Starts where the first link ends, so it takes in the blank and the second link.
        // CountColor cuts off whatever passes the image edge.
        const QRect second_box(first.right, first.top, 200, first.bottom - first.top);
        EXPECT_EQ(CountColor(image, first_box, hot) > 0, c.hot_in_first == 1);
        EXPECT_EQ(CountColor(image, first_box, blue) > 0, c.hot_in_first == 0);
        EXPECT_GT(CountColor(image, second_box, blue), 0) << "the link past the capacity stays blue";
        EXPECT_EQ(CountColor(image, second_box, hot), 0);
    }
}

TEST_F(PrettyTextTest, BackgroundTagEndsWithItsClosingTag) {
    const QImage image = Draw(u"<d #FF0000>abc</d>def", RECT{0, 0, 300, 40}, 0);
    const QColor red(255, 0, 0);
    const int abc = Width(0, u"abc");
    // Asks for 5 red pixels per column out of the 20 in the box, which leaves room for the glyphs
    // and for a line lower than the box.
    EXPECT_GT(CountColor(image, QRect(0, 0, abc, 20), red), abc * 5) << "behind the first word";
    // Begins one pixel late so that rounding of the text width cannot bring in the last red
    // column.
    EXPECT_EQ(CountColor(image, QRect(abc + 1, 0, 100, 40), red), 0) << "nothing after the closing tag";
}

TEST_F(PrettyTextTest, AmpersandUnderlinesTheNextCharacter) {
    const QImage plain = Draw(u"File", RECT{0, 0, 300, 40}, 0);
    const QImage prefixed = Draw(u"&File", RECT{0, 0, 300, 40}, 0);
    const QImage noprefix = Draw(u"&File", RECT{0, 0, 300, 40}, DT_NOPREFIX);
    // Below the baseline, where an underscore lies and an F has nothing.
    const int baseline = QFontMetrics(UiFontByIndex(kUiFontMessage)).ascent();
    // The line starts at row 0, so the font's ascent is the first row under the baseline. The box
    // is as wide as the F and 8 rows deep.
    const QRect under_f(0, baseline, Width(0, u"F"), 8);
    EXPECT_EQ(CountDark(plain, under_f), 0);
    EXPECT_GT(CountDark(prefixed, under_f), 1) << "an underscore under F";
    // With DT_NOPREFIX the ampersand is drawn as a character of its own, so the pictures must
    // differ.
    EXPECT_NE(noprefix, prefixed);
}

TEST_F(PrettyTextTest, SingleLineCentresAndCutsAtTheEdge) {
    RECT link[1] = {};
    int count = 1;
    Draw(u"<a>ab</a>", RECT{0, 0, 200, 40}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, link, &count);
    ASSERT_EQ(count, 1);
    const int width = Width(4, u"ab");
    // A centred text starts at half the free space: in 200 pixels a width of 14 would start at 93.
    EXPECT_NEAR(link[0].left, 100 - width / 2, 2);
    EXPECT_GT(link[0].top, 5) << "centred vertically";

    RECT narrow{0, 0, 30, 40};
    RECT cut_link[1] = {};
    int cut_count = 1;
    // The link stands after the newline, so it is never reached and the count drops from 1 to 0.
    Draw(u"aaaaaaaaaaaaaaaaaaaaaa\n<a>b</a>", narrow, DT_SINGLELINE, cut_link, &cut_count);
    EXPECT_EQ(cut_count, 0) << "a single line stops at the first line end";
}

TEST_F(PrettyTextTest, UnterminatedTagsAndEmptyRectanglesAreHarmless) {
    // Holds tags cut off at different places, a link left open, a number too large for 32 bits, a
    // font index of 99, a tag without its argument, and the empty text.
    const char16_t* texts[] = {u"<b", u"<a>open link",     u"</",          u"<c",       u"<i",
                               u"&",  u"<x 99999999999>a", u"<f 99>a</f>", u"<c>x</c>", u""};
    // Every text goes through measuring without a painter and through wrapped painting. Nothing is
    // compared here; a text passes when both calls return.
    for (const char16_t* text : texts) {
        RECT rect{0, 0, 9999, 100};
        DrawPrettyText(nullptr, rect, text, 1, DT_CALCRECT, nullptr, nullptr, nullptr);
        Draw(text, RECT{0, 0, 100, 40}, DT_WORDBREAK);
    }
    // Left equals right, so the width is zero. Even DT_CALCRECT must not write a measured size
    // into it, and the height of 20 stays.
    RECT empty{10, 10, 10, 30};
    DrawPrettyText(nullptr, empty, u"abc", 1, DT_CALCRECT, nullptr, nullptr, nullptr);
    EXPECT_EQ(empty, (RECT{10, 10, 10, 30})) << "an empty rectangle is left alone";
}

} // namespace
