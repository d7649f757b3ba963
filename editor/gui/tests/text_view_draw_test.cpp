// Drawing of the text view: colours by token, the margin, marks, the
// highlighted bracket, and painting a huge buffer.

#include <QWheelEvent>
#include <gtest/gtest.h>

#include "editor/gui/tests/text_view_fixture.h"
#include "foundation/theme_colors.h"

namespace {

// Row numbers for ThemeColorByIndex(). Taking the expected colours from the theme keeps the tests
// valid when a colour in it changes.
constexpr int kRowKeyword = 10;
constexpr int kRowString = 18;
constexpr int kRowMatch = 9;
// A COLORREF is 0x00BBGGRR, so this is full blue and green without red. The 0x0000FF used further
// down is pure red for the same reason.
constexpr COLORREF kCyan = 0xFFFF00;

// Shows each view at a fixed size with a font drawn without antialiasing. Smoothed glyph edges
// would blend text and background, and the exact colour comparisons could fail.
class TextViewDraw : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(700, 300);
        view.show();
        view.SetFont(SharpFont("DejaVu Sans Mono", 16));
    }
    // The rectangle of columns [from, to) of a line, in image coordinates.
    QRect Cells(int line, int from, int to) {
        // The image covers the whole widget, so the viewport's offset is added. The row is the
        // plain distance from the top line, which holds only while no lines in between are hidden.
        const QPoint origin = view.ViewportOrigin();
        const int height = view.GetLineHeight();
        const int row = line - view.GetTopLine();
        return QRect(origin.x() + view.ColumnToX(line, from), origin.y() + row * height,
                     view.ColumnToX(line, to) - view.ColumnToX(line, from), height);
    }
    // The margin is the left strip of the viewport, so its rectangle starts at the viewport's
    // origin and not at a text column.
    QRect MarginRow(int line) {
        const QPoint origin = view.ViewportOrigin();
        const int height = view.GetLineHeight();
        return QRect(origin.x(), origin.y() + (line - view.GetTopLine()) * height, view.GetMarginWidth(), height);
    }
    CTestTextView view;
};

// Column ranges exclude their end: SELECT is 0 to 6, 'abc' with its quotes 7 to 12, the name t 18
// to 19 and WHERE 20 to 25.
TEST_F(TextViewDraw, TokensTakeTheirThemeColours) {
    view.SetText(u"SELECT 'abc' FROM t WHERE x");
    view.UseDialect(DBMS_SQLITE);
    const QImage image = view.Render();
    const COLORREF keyword = ThemeColorByIndex(kRowKeyword);
    const COLORREF string = ThemeColorByIndex(kRowString);
    EXPECT_TRUE(HasPixel(image, Cells(0, 0, 6), keyword)) << "SELECT in the keyword colour";
    EXPECT_TRUE(HasPixel(image, Cells(0, 7, 12), string)) << "'abc' in the string colour";
    EXPECT_FALSE(HasPixel(image, Cells(0, 7, 12), keyword));
    EXPECT_TRUE(HasPixel(image, Cells(0, 20, 25), keyword)) << "WHERE";
    EXPECT_FALSE(HasPixel(image, Cells(0, 18, 19), keyword)) << "the name t stays plain";
}

TEST_F(TextViewDraw, MarginShowsEveryFifthLineNumberAndDots) {
    view.SetText(u"1\n2\n3\n4\n5\n6\n7\n8\n9");
    // Nine lines still reserve two digits.
    const int digit_width = QFontMetrics(view.GetViewFont(1)).horizontalAdvance(QChar(u'0'));
    // The width is 11 pixels, plus two digits, plus 6. With digits 8 pixels wide that makes 11 +
    // 16 + 6 = 33.
    EXPECT_EQ(view.GetMarginWidth() - 11, 2 * digit_width + 6);
    const QImage image = view.Render();
    const COLORREF text = view.GetColor(CK_TEXT);
    const int one = CountPixels(image, MarginRow(0), text);
    const int dot = CountPixels(image, MarginRow(1), text);
    const int five = CountPixels(image, MarginRow(4), text);
    EXPECT_GT(one, 0);
    EXPECT_GT(dot, 0);
    EXPECT_GT(five, dot) << "line 5 shows its number, line 2 only a dot";
    EXPECT_GT(one, dot);
}

TEST_F(TextViewDraw, BookmarkFillsTheMarginAndLineWithoutMargin) {
    view.SetText(u"a\nb\nc");
    // ToggleBookmark() works on the caret's line, so the caret has to move first.
    view.MoveCaretTo({0, 1});
    view.ToggleBookmark();
    EXPECT_TRUE(view.HasBookmarks());
    QImage image = view.Render();
    EXPECT_TRUE(HasPixel(image, MarginRow(1), kCyan));
    EXPECT_FALSE(HasPixel(image, MarginRow(0), kCyan));
    // Without the margin and gutter the whole line turns cyan instead.
    view.SetSelectionMargin(false);
    view.SetViewFlag(VF_OUTLINING, false);
    image = view.Render();
    EXPECT_EQ(view.GetMarginWidth(), 1);
    EXPECT_GT(CountPixels(image, Cells(1, 2, 10), kCyan), 0);
}

// The error mark overrides the colours of the dialect: the line has red pixels and none in the
// keyword colour, although it begins with SELECT. Clearing the marks has to show in the next
// rendering.
TEST_F(TextViewDraw, ErrorLineIsWhiteOnRedWithoutSyntaxColours) {
    view.SetText(u"SELECT 1\nSELECT 2");
    view.UseDialect(DBMS_SQLITE);
    view.MarkErrorLine(1);
    const QImage image = view.Render();
    EXPECT_TRUE(HasPixel(image, Cells(1, 0, 6), 0x0000FF));
    EXPECT_FALSE(HasPixel(image, Cells(1, 0, 6), ThemeColorByIndex(kRowKeyword)));
    view.ClearErrorMarks();
    EXPECT_FALSE(HasPixel(view.Render(), Cells(1, 0, 6), 0x0000FF));
}

TEST_F(TextViewDraw, MatchingBracketIsHighlighted) {
    view.SetText(u"SELECT (a + (b)) FROM t");
    view.UseDialect(DBMS_SQLITE);
    // Finds the partner of the bracket at column 7 and keeps the range in the colouriser, where
    // painting picks it up. The brackets are at columns 7, 12, 14 and 15, so the outer pair is 7
    // and 15.
    ASSERT_TRUE(view.Colorizer().UpdateMatch({7, 0}, EO_MATCH_PARENTHESIS));
    const SMatchRange& range = view.Colorizer().GetRange();
    EXPECT_EQ(range.end_column, 15);
    EXPECT_EQ(range.end_line, 0);
    const QImage image = view.Render();
    const COLORREF match = ThemeColorByIndex(kRowMatch);
    EXPECT_TRUE(HasPixel(image, Cells(0, 7, 8), match));
    EXPECT_TRUE(HasPixel(image, Cells(0, 15, 16), match));
    EXPECT_FALSE(HasPixel(image, Cells(0, 12, 13), match)) << "the inner bracket is not the partner";
    EXPECT_FALSE(HasPixel(image, Cells(0, 14, 15), match));
}

// A handler that counts how often it is asked while painting.
class CCountingHandler : public ISyntaxHandler {
public:
    DWORD ParseLine(DWORD cookie, const char16_t*, int, int, std::vector<SColorRun>* runs, int, int) override {
        // Counts only calls that ask for colour runs. A call with a null runs pointer merely
        // carries the parse state on and is no painting work.
        calls += runs ? 1 : 0;
        return cookie;
    }
    int calls = 0;
};

// A view with nothing but a buffer, so the test can install its own counting handler.
class CMillionLineView : public CTextView {
public:
    CTextBuffer* GetTextBuffer() override {
        return &buffer;
    }
    CTextBuffer buffer;
};

// Painting must cost as much as the window is high, however long the text. For a top line at the
// start, in the middle and past the end, the number of lines coloured is held against the number
// of rows.
TEST(TextViewHuge, PaintsOnlyTheViewportOfAMillionLines) {
    constexpr int kLines = 1000000;
    CMillionLineView view;
    CTextBuffer source;
    source.ReserveLines(kLines);
    for (int line = 0; line < kLines; ++line) {
        // The length passed is that of the literal: 17 characters.
        source.AppendLine(u"SELECT col FROM t", 17);
    }
    view.buffer.TakeText(source);
    view.buffer.FinishLoad();
    CCountingHandler handler;
    view.buffer.SetSyntaxHandler(&handler);
    view.ConnectBuffer();
    view.resize(600, 400);
    view.show();
    const int rows = view.GetScreenRows();
    ASSERT_GT(rows, 0);
    for (const int top : {0, kLines / 2, kLines}) {
        SCOPED_TRACE(top);
        view.SetTopLine(top);
        handler.calls = 0;
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image);
        // One line more than the full rows is allowed, for a row cut off at the bottom edge.
        EXPECT_LE(handler.calls, rows + 1);
        EXPECT_GT(handler.calls, 0);
    }
    // The last top line asked for is too large and gets limited. With 20 rows it would be 999981,
    // which leaves one empty row below the last line, 999999.
    EXPECT_EQ(view.GetTopLine(), kLines + 1 - rows);
    // The handler was declared after the view and is destroyed first, so the buffer has to drop
    // its pointer. The view has no destructor that detaches, so that too happens here, before its
    // buffer member goes.
    view.buffer.SetSyntaxHandler(nullptr);
    view.DetachBuffer();
}

} // namespace

namespace {

TEST(TextViewColumnBlock, ZeroWidthBlockShowsARedBarOnEveryLine) {
    CTestTextView view;
    view.resize(500, 200);
    view.show();
    view.SetFont(SharpFont("DejaVu Sans Mono", 12));
    view.SetText(u"abcdef\nghijkl\nmnopqr\nstuvwx");
    view.SetColumnSelection(true);
    view.SetSelection({3, 0}, {3, 2});
    ASSERT_TRUE(view.IsZeroWidthColumnBlock());
    const QImage image = view.Render();
    const QPoint origin = view.ViewportOrigin();
    const int height = view.GetLineHeight();
    for (int line = 0; line < 4; ++line) {
        SCOPED_TRACE(line);
        // A strip two pixels wide at the left edge of column 3, where the bar is expected.
        const QRect bar(origin.x() + view.ColumnToX(line, 3), origin.y() + line * height, 2, height);
        EXPECT_EQ(CountPixels(image, bar, 0x0000FF) > 0, line <= 2);
    }
}

TEST(TextViewScrolling, WheelNotchMovesThreeVisibleLines) {
    CTestTextView view;
    view.resize(400, 200);
    view.show();
    std::u16string text;
    for (int line = 0; line < 100; ++line) {
        text += u"line\n";
    }
    view.SetText(text);
    view.Buffer().HideLines(1, 3, /*hide=*/true); // lines 2 and 3 hidden behind 1
    const QPoint center(50, 50);
    // Qt reports one notch of a usual wheel as 120 units; a negative y scrolls towards the end of
    // the text.
    QWheelEvent down(center, view.viewport()->mapToGlobal(center), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &down);
    EXPECT_EQ(view.GetTopLine(), 5) << "0, 1 and 4 are the three visible lines passed";
    QWheelEvent up(center, view.viewport()->mapToGlobal(center), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &up);
    // Going up counts visible lines as well: 4, 1 and 0 are passed, which ends at the top.
    EXPECT_EQ(view.GetTopLine(), 0);
}

} // namespace
