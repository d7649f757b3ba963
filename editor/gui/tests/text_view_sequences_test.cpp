// Input sequences of the text view as a user makes them: mouse drags in the
// margin and with Alt, keys from the key table, the gutter's hide box.

#include <QTest>
#include <gtest/gtest.h>

#include "editor/gui/tests/text_view_fixture.h"

namespace {

class TextViewSequences : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(600, 300);
        view.show();
        view.SetFont(SharpFont("DejaVu Sans Mono", 12));
        view.setFocus();
        QApplication::processEvents();
    }
    // The middle of a line's row at a column's left edge, in viewport
    // coordinates.
    QPoint At(int line, int column) {
        return QPoint(view.ColumnToX(line, column) + 1, Row(line));
    }
    // The middle of the row the line is drawn in (hidden lines do not count).
    int Row(int line) {
        return view.ScreenRowOf(line) * view.GetLineHeight() + view.GetLineHeight() / 2;
    }
    void Press(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, modifiers, point);
    }
    void MoveTo(QPoint point) {
        QTest::mouseMove(view.viewport(), point);
    }
    void Release(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, modifiers, point);
    }
    void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers, int times = 1) {
        for (int idx = 0; idx < times; ++idx) {
            QTest::keyClick(&view, key, modifiers);
        }
    }
    CString Selected() {
        CString text;
        view.GetSelectedText(text);
        return text;
    }
    CTestTextView view;
};

TEST_F(TextViewSequences, MarginDragSelectsWholeLinesBothWays) {
    view.SetText(u"zero\none\ntwo\nthree\nfour");
    const int margin_x = 3;
    Press(QPoint(margin_x, Row(1)));
    MoveTo(QPoint(margin_x, Row(2)));
    MoveTo(QPoint(margin_x, Row(3)));
    EXPECT_EQ(view.GetSelStart(), (STextPos{0, 1}));
    EXPECT_EQ(view.GetSelEnd(), (STextPos{0, 4})) << "whole lines while the drag runs";
    Release(QPoint(margin_x, Row(3)));
    EXPECT_EQ(Selected(), CString(u"one\ntwo\nthree\n"));

    // Dragging upwards keeps the anchor line whole and puts the caret on top.
    Press(QPoint(margin_x, Row(3)));
    MoveTo(QPoint(margin_x, Row(0)));
    Release(QPoint(margin_x, Row(0)));
    EXPECT_EQ(view.GetSelStart(), (STextPos{0, 0}));
    EXPECT_EQ(view.GetSelEnd(), (STextPos{0, 4}));
    EXPECT_EQ(view.GetCaret(), (STextPos{0, 0}));

    // Down to the last line: it is taken to its end.
    Press(QPoint(margin_x, Row(2)));
    MoveTo(QPoint(margin_x, Row(4)));
    Release(QPoint(margin_x, Row(4)));
    EXPECT_EQ(Selected(), CString(u"two\nthree\nfour"));

    // Leaving the margin turns the line drag into a character drag.
    Press(QPoint(margin_x, Row(1)));
    MoveTo(At(2, 2));
    Release(At(2, 2));
    EXPECT_EQ(view.GetSelStart(), (STextPos{0, 1}));
    EXPECT_EQ(view.GetSelEnd(), (STextPos{2, 2}));
}

TEST_F(TextViewSequences, AltDragBlockIsDrawnAndSurvivesReleasingAlt) {
    view.SetText(u"abcdefgh\nij\nklmnopqr\nstuvwxyz");
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::AltModifier | Qt::ControlModifier)}) {
        SCOPED_TRACE(static_cast<int>(modifiers));
        view.CollapseSelection({0, 0});
        Press(At(0, 2), modifiers);
        MoveTo(At(3, 5));
        Release(At(3, 5), modifiers);
        QTest::keyRelease(&view, Qt::Key_Alt, modifiers);
        ASSERT_TRUE(view.IsColumnMode()) << "releasing Alt keeps the block";
        EXPECT_EQ(Selected(), CString(u"cde\n\nmno\nuvw"));

        // The block is a rectangle: the selection colour fills columns 2 to 5
        // on every line, even past the end of the short line, and nowhere
        // left of it.
        const QImage image = view.Render();
        const QPoint origin = view.ViewportOrigin();
        const COLORREF selection = view.GetColor(CK_SELECTION_BACK);
        const int height = view.GetLineHeight();
        for (int line = 0; line < 4; ++line) {
            SCOPED_TRACE(line);
            const int top = origin.y() + line * height;
            const QRect inside(origin.x() + view.ColumnToX(0, 2) + 1, top + 1,
                               view.ColumnToX(0, 5) - view.ColumnToX(0, 2) - 2, height - 2);
            const QRect left(origin.x() + view.ColumnToX(0, 0) + 1, top + 1,
                             view.ColumnToX(0, 2) - view.ColumnToX(0, 0) - 2, height - 2);
            EXPECT_GT(CountPixels(image, inside, selection), inside.width() * inside.height() / 3);
            EXPECT_EQ(CountPixels(image, left, selection), 0);
        }
        // A plain move ends the block.
        QTest::keyClick(&view, Qt::Key_Right);
        EXPECT_FALSE(view.IsColumnMode());
        EXPECT_FALSE(view.HasSelection());
    }
}

TEST_F(TextViewSequences, ShiftDownExtendsAndKeepsTheColumn) {
    view.SetText(u"SELECT a, b\nFROM\nWHERE x = 1\nORDER BY a");
    view.CollapseSelection({7, 0});
    Keys(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.GetCaret(), (STextPos{4, 1})) << "clamped to the short line";
    Keys(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.GetCaret(), (STextPos{7, 2})) << "the remembered column comes back";
    EXPECT_EQ(view.GetSelStart(), (STextPos{7, 0}));
    EXPECT_EQ(Selected(), CString(u"a, b\nFROM\nWHERE x"));
    // Shift+Up shrinks from the active end; the anchor stays.
    Keys(Qt::Key_Up, Qt::ShiftModifier, 2);
    EXPECT_FALSE(view.HasSelection());
    Keys(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(view.GetSelAnchor(), (STextPos{7, 0}));
    // Shift+Down stops on the last line instead of leaving the text.
    view.CollapseSelection({3, 2});
    Keys(Qt::Key_Down, Qt::ShiftModifier, 5);
    EXPECT_EQ(view.GetCaret(), (STextPos{3, 3}));
    EXPECT_EQ(Selected(), CString(u"RE x = 1\nORD"));
    // Over a hidden block the selection jumps from the head to the line after.
    view.SetText(u"head\n  a\n  b\ntail");
    view.Buffer().HideLines(0, 2, /*hide=*/true);
    view.CollapseSelection({2, 0});
    Keys(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.GetCaret(), (STextPos{2, 3}));
}

TEST_F(TextViewSequences, HomeTogglesOnATabIndentedLine) {
    view.SetText(u"\t  SELECT 1\n    \nx");
    // A tab and two blanks: the first non-blank is a display column, not
    // the third character.
    const int first = view.GetTabSize() + 2;
    view.CollapseSelection({first + 4, 0});
    Keys(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret(), (STextPos{first, 0}));
    Keys(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret(), (STextPos{0, 0}));
    Keys(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret(), (STextPos{first, 0})) << "and back";
    // Shift+Home selects back to the first non-blank.
    view.CollapseSelection({first + 4, 0});
    Keys(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), CString(u"SELE"));
    // An all-blank line goes to column 0.
    view.CollapseSelection({4, 1});
    Keys(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret(), (STextPos{0, 1}));
}

TEST_F(TextViewSequences, BookmarkKeysWrapBothWays) {
    view.SetText(u"a\nb\nc\nd\ne");
    for (const int line : {1, 3}) {
        view.CollapseSelection({0, line});
        Keys(Qt::Key_F2, Qt::ControlModifier);
    }
    EXPECT_TRUE(view.HasBookmarks());
    view.CollapseSelection({0, 4});
    Keys(Qt::Key_F2, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret().y, 1) << "past the last bookmark F2 wraps to the first";
    Keys(Qt::Key_F2, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret().y, 3);
    Keys(Qt::Key_F2, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret().y, 1);
    Keys(Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(view.GetCaret().y, 3) << "Shift+F2 from the first wraps to the last";
    // Ctrl+F2 on a bookmarked line removes it; one left, F2 stays on it.
    Keys(Qt::Key_F2, Qt::ControlModifier);
    Keys(Qt::Key_F2, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret().y, 1);
    Keys(Qt::Key_F2, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret().y, 1);
    Keys(Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view.HasBookmarks());
    view.CollapseSelection({0, 4});
    Keys(Qt::Key_F2, Qt::NoModifier);
    EXPECT_EQ(view.GetCaret().y, 4) << "no bookmarks: the caret stays";
}

TEST_F(TextViewSequences, GutterBoxHidesAndUnhidesTheSelectedBlock) {
    view.SetText(u"BEGIN\n  one\n  two\n  three\nEND\nafter");
    const int box_x = view.GetMarginWidth() - 9;
    // Select lines 0 to 3 with the margin, then click the box on the caret's
    // line (the head).
    Press(QPoint(3, Row(0)));
    MoveTo(QPoint(3, Row(3)));
    Release(QPoint(3, Row(3)));
    view.SetCaret({0, 0}, /*notify=*/true);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(box_x, Row(0)));
    CTextBuffer& buffer = view.Buffer();
    ASSERT_TRUE(buffer.GetLineFlags(0) & LF_HIDDEN_HEAD);
    for (int line = 1; line <= 3; ++line) {
        EXPECT_TRUE(buffer.IsLineHidden(line)) << line;
    }
    EXPECT_EQ(view.ScreenRowOf(4), 1) << "END is drawn right below the head";
    CString text;
    view.GetWholeText(text);
    EXPECT_EQ(text, CString(u"BEGIN\n  one\n  two\n  three\nEND\nafter")) << "hiding changes no text";
    // A click on the box again unhides the block and selects it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(box_x, Row(0)));
    EXPECT_FALSE(buffer.GetLineFlags(0) & LF_HIDDEN_HEAD);
    EXPECT_FALSE(buffer.IsLineHidden(2));
    EXPECT_EQ(view.ScreenRowOf(4), 4);
    EXPECT_EQ(view.GetSelStart(), (STextPos{0, 0}));
    EXPECT_EQ(view.GetSelEnd(), (STextPos{0, 4}));
    // A box click on a line that heads nothing and has no block selection
    // hides nothing.
    view.CollapseSelection({0, 5});
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(box_x, Row(5)));
    EXPECT_FALSE(buffer.GetLineFlags(5) & LF_HIDDEN_HEAD);
}

} // namespace
