// Selection, mouse, keys and clipboard of the text view.

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "editor/gui/tests/text_view_fixture.h"
#include "platform/core/window_messages.h"
#include "platform/gui/clipboard_formats.h"

namespace {

// Drives a shown text view with synthetic mouse events, key clicks and commands, then checks the
// caret, selection, clipboard and buffer that result. The fixture's mouse tests set the text
// first, turn a line and column into a viewport point with At, and send the points through Drag or
// through single press and release events. Pixel positions come from the view itself, so they hold
// for the font and text set at that moment. Tests that need focus to move put a line edit beside
// the view in a window and run the event loop before checking.
class TextViewSelect : public ::testing::Test {
protected:
    // The font decides both the column positions and the line height, so a test that changes it,
    // as the proportional one does, has to do so before it asks At for a point.
    void SetUp() override {
        view.resize(600, 300);
        view.show();
        view.SetFont(SharpFont("DejaVu Sans Mono", 12));
    }
    // The viewport point in the middle of the row of a line at a column's
    // left edge.
    QPoint At(int line, int column) {
        return QPoint(view.ColumnToX(line, column) + 1, (line - view.GetTopLine()) * view.GetLineHeight() + 3);
    }
    // Qt keeps the button that changed apart from the buttons held. A move changes none but holds
    // the left one, which makes it a drag; a release names the left button while none is held any
    // more.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
        view.SendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        view.SendMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        view.SendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    static QString ClipboardText() {
        return QApplication::clipboard()->text();
    }
    CTestTextView view;
};

TEST_F(TextViewSelect, ClickWithProportionalFontLandsOnTheClickedColumn) {
    view.SetFont(SharpFont("DejaVu Sans", 14));
    view.SetText(u"WWii iWWi lll MMM");
    ASSERT_TRUE(view.IsProportionalFont());
    // Wide and narrow letters alternate, so a column worked out from an average width would drift
    // along the line. Column 16 is the left edge of the last M, the 17th character.
    for (const int column : {0, 2, 5, 9, 16}) {
        SCOPED_TRACE(column);
        view.SendMouse(QEvent::MouseButtonPress, At(0, column), Qt::LeftButton, Qt::LeftButton);
        view.SendMouse(QEvent::MouseButtonRelease, At(0, column), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(view.GetCaret(), (STextPos{column, 0}));
    }
    // A click past the middle of a wide character goes to its right edge.
    const int left = view.ColumnToX(0, 1);
    const int right = view.ColumnToX(0, 2);
    // The point lies three quarters of the way across the second W, nearer to its right edge at
    // column 2 than to its left edge at column 1.
    view.SendMouse(QEvent::MouseButtonPress, QPoint(right - (right - left) / 4, 3), Qt::LeftButton, Qt::LeftButton);
    view.SendMouse(QEvent::MouseButtonRelease, QPoint(right - (right - left) / 4, 3), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.GetCaret(), (STextPos{2, 0}));
    // Columns and pixels agree both ways on a proportional line.
    EXPECT_GT(view.ColumnToX(0, 2) - view.ColumnToX(0, 1), view.ColumnToX(0, 3) - view.ColumnToX(0, 2));
}

TEST_F(TextViewSelect, StreamDragCopiesTheText) {
    view.SetText(u"hello world\nsecond line\nthird");
    // Column 6 of the first line is the w of "world", and the six columns before the end point on
    // the next line are "second". The end column itself is not part of the selection.
    Drag(At(0, 6), At(1, 6), Qt::NoModifier);
    EXPECT_FALSE(view.IsColumnMode());
    view.OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(ClipboardText(), QStringLiteral("world\nsecond"));
    EXPECT_FALSE(HasFormat(*QApplication::clipboard()->mimeData(), EClipboardFormat::ColumnSelect));
}

TEST_F(TextViewSelect, AltAndCtrlAltDragMakeColumnBlocks) {
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
    } kCases[] = {
        {"alt", Qt::AltModifier},
        {"ctrl_alt", Qt::AltModifier | Qt::ControlModifier},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        view.SetText(u"abcdef\nghijkl\nmn\nstuvwx");
        Drag(At(0, 1), At(3, 4), c.modifiers);
        EXPECT_TRUE(view.IsColumnMode());
        view.OnCommand(ID_EDIT_COPY);
        EXPECT_EQ(ClipboardText(), QStringLiteral("bcd\nhij\nn\ntuv"));
        EXPECT_TRUE(HasFormat(*QApplication::clipboard()->mimeData(), EClipboardFormat::ColumnSelect));
        // Four lines by three columns, the height first.
        EXPECT_EQ(view.GetColumnBlockText(), CString(u"[4x3]"));
        // Reading it back marks the coming paste as a column block.
        view.MoveCharLeft(false);
        EXPECT_FALSE(view.IsColumnMode());
        CString text;
        EXPECT_TRUE(view.GetClipboardText(text, false));
        EXPECT_TRUE(view.IsColumnMode());
        // Reading the clipboard left column mode on. It is switched off so that the next case
        // shows its own drag turning the mode on.
        view.SetColumnSelection(false);
    }
}

TEST_F(TextViewSelect, MarginClickSelectsWholeLines) {
    view.SetText(u"one\ntwo\nthree");
    view.SendMouse(QEvent::MouseButtonPress, QPoint(2, 3), Qt::LeftButton, Qt::LeftButton);
    view.SendMouse(QEvent::MouseButtonRelease, QPoint(2, 3), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.GetSelStart(), (STextPos{0, 0}));
    // The end is the start of the next line, so the line break belongs to the selection.
    EXPECT_EQ(view.GetSelEnd(), (STextPos{0, 1}));
    // The last line is selected to its end.
    const int y = 2 * view.GetLineHeight() + 3;
    view.SendMouse(QEvent::MouseButtonPress, QPoint(2, y), Qt::LeftButton, Qt::LeftButton);
    view.SendMouse(QEvent::MouseButtonRelease, QPoint(2, y), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.GetSelStart(), (STextPos{0, 2}));
    EXPECT_EQ(view.GetSelEnd(), (STextPos{5, 2}));
}

TEST_F(TextViewSelect, SurrogatePairIsOneCharacter) {
    // The text takes four columns: a at 0, the two halves of the pair at 1 and 2, and b at 3.
    // Column 2 is therefore the one place where the caret must not stop.
    view.SetText(u"a\U0001F600b");
    view.setFocus();
    view.MoveCaretTo({0, 0});
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.GetCaret().x, 1);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.GetCaret().x, 3) << "Right steps over both halves";
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.GetCaret().x, 1) << "Left steps back over both halves";
    // Shift+Right selects the whole character.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    CString selected;
    view.GetSelectedText(selected);
    EXPECT_EQ(selected, CString(u"\U0001F600"));
    // Positions inside the pair are moved to its start.
    view.SetSelection({2, 0}, {2, 0});
    EXPECT_EQ(view.GetSelStart().x, 1);
    view.MoveCaretTo({2, 0});
    EXPECT_EQ(view.GetCaret().x, 1);
    // Backspace after the pair and Delete before it take the whole pair.
    EXPECT_EQ(view.PrevCharColumn(0, 3), 1);
    EXPECT_EQ(view.NextCharColumn(0, 1), 3);
    CTextBuffer& buffer = view.Buffer();
    // The range is built as Backspace would build it, from the caret's column 3 back to the start
    // of the character before it. Taking one column alone would leave half a pair in the buffer.
    ASSERT_TRUE(buffer.DeleteText({view.PrevCharColumn(0, 3), 0}, {3, 0}));
    EXPECT_EQ(buffer.GetAllText(), u"ab");
    view.SetText(u"a\U0001F600b");
    ASSERT_TRUE(buffer.DeleteText({1, 0}, {view.NextCharColumn(0, 1), 0}));
    EXPECT_EQ(buffer.GetAllText(), u"ab");
    // The pair drawn with a proportional font takes one glyph's width.
    view.SetText(u"a\U0001F600b");
    view.SetFont(SharpFont("DejaVu Sans", 12));
    EXPECT_EQ(view.ColumnToX(0, 2), view.ColumnToX(0, 3)) << "no x between the two halves";
}

TEST_F(TextViewSelect, KeyTableComesFirstAndTabStaysInTheEditor) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line_edit = new QLineEdit(&window);
    // The view is made without a parent; adding it to the layout hands it to the window, which
    // deletes it at the end of the test.
    auto* text_view = new CTestTextView;
    layout->addWidget(line_edit);
    layout->addWidget(text_view);
    window.resize(400, 300);
    window.show();
    text_view->SetText(u"    indented line\nsecond");
    text_view->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(text_view->hasFocus());
    QTest::keyClick(text_view, Qt::Key_Tab);
    EXPECT_TRUE(text_view->hasFocus()) << "Tab does not move the focus on";
    // End and Home come from the accelerator table; Home goes to the first
    // non-blank, then to column 0.
    QTest::keyClick(text_view, Qt::Key_End);
    // Four blanks and the 13 characters of "indented line" put the line end at column 17.
    EXPECT_EQ(text_view->GetCaret(), (STextPos{17, 0}));
    QTest::keyClick(text_view, Qt::Key_Home);
    EXPECT_EQ(text_view->GetCaret(), (STextPos{4, 0}));
    QTest::keyClick(text_view, Qt::Key_Home);
    EXPECT_EQ(text_view->GetCaret(), (STextPos{0, 0}));
    QTest::keyClick(text_view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text_view->GetSelEnd(), (STextPos{6, 1}));
}

TEST_F(TextViewSelect, CopyAsSourceFormats) {
    const CString text(u"SELECT \"a\"\r\nFROM t");
    // The CR LF does not end up inside a literal: it becomes the break between two of them.
    // Adjacent C++ literals join by themselves, while Java and C# need the plus sign.
    EXPECT_EQ(CTextView::FormatAsSource(text, COPY_CPP),
              CString(u"static const TCHAR szSQL[] = _T(\"SELECT \\\"a\\\"\")\r\n\t_T(\"FROM t\");"));
    EXPECT_EQ(CTextView::FormatAsSource(text, COPY_JAVA),
              CString(u"String szSQL = \"SELECT \\\"a\\\"\" +\r\n\t\"FROM t\";"));
    // A C# verbatim string doubles its quotes.
    EXPECT_EQ(CTextView::FormatAsSource(text, COPY_CSHARP),
              CString(u"const string szSQL = @\"SELECT \"\"a\"\"\" +\r\n\t\"FROM t\";"));
}

TEST_F(TextViewSelect, WholeWordSearchAndWrap) {
    view.SetText(u"select identity\nwhere id = 1");
    STextPos found;
    // The "id" that opens "identity" is followed by more letters, so the whole-word search passes
    // it and stops at column 6 of the second line. The return value is the length of the match.
    EXPECT_EQ(view.FindText(CString(u"id"), {0, 0}, {0, 0}, {12, 1}, kFindWholeWord, found), 2);
    EXPECT_EQ(found, (STextPos{6, 1}));
    // From below the only match, wrapping finds it again.
    EXPECT_EQ(view.FindText(CString(u"select"), {3, 1}, {0, 0}, {12, 1}, kFindWrap, found), 6);
    EXPECT_EQ(found, (STextPos{0, 0}));
    EXPECT_EQ(view.FindText(CString(u"select"), {3, 1}, {0, 0}, {12, 1}, 0, found), 0);
}

} // namespace

namespace {

TEST(TextViewMessages, FocusRequestTakesTheFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line_edit = new QLineEdit(&window);
    auto* text_view = new CTestTextView;
    layout->addWidget(line_edit);
    layout->addWidget(text_view);
    window.show();
    line_edit->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(text_view->hasFocus());
    // The message is only queued here; the focus changes when processEvents delivers it.
    ASSERT_TRUE(PostMessage(text_view->GetHwnd(), WM_FOCUS_REQUEST, 0, 0));
    QApplication::processEvents();
    EXPECT_TRUE(text_view->hasFocus());
}

} // namespace

namespace {

TEST(TextViewUpdates, EditsMoveCaretAndSelection) {
    CTestTextView view;
    view.resize(400, 200);
    view.SetText(u"one\ntwo\nthree");
    view.SetSelectionRange({1, 1}, {3, 2}, /*caret_at_start=*/false);
    STextPos end;
    // One line goes in above the selection, so both ends and the caret move down by one and keep
    // their columns: {1, 1} becomes {1, 2} and {3, 2} becomes {3, 3}.
    ASSERT_TRUE(view.Buffer().InsertText(0, 0, 0, u"new\n", 4, end));
    EXPECT_EQ(view.GetCaret(), (STextPos{3, 3}));
    EXPECT_EQ(view.GetSelStart(), (STextPos{1, 2}));
    EXPECT_EQ(view.GetSelEnd(), (STextPos{3, 3}));
    // Replacing the whole text resets the view.
    view.SetText(u"x");
    EXPECT_EQ(view.GetCaret(), (STextPos{0, 0}));
    EXPECT_FALSE(view.HasSelection());
}

} // namespace
