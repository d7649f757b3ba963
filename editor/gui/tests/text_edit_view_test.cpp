/*
 * Drives the edit view with simulated keys, commands and direct calls, then compares the whole
 * buffer text, the caret and what Undo brings back. Most tests use a small view that owns its
 * buffer and a syntax handler that adds no colours, so dialects play no part in the results; the
 * clipboard and error line tests use CEditObjView instead. A test calls Load() to start each
 * scenario with fresh text and the caret at the origin. Positions are written {column, line}, both
 * from 0, and columns count UTF-16 units.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <string>
#include <vector>

#include "editor/edit_transforms.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/theme_colors.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// Hands the cookie back unchanged and adds no colour runs, so no parse state builds up from line
// to line.
class CPlainHandler : public ISyntaxHandler {
public:
    DWORD ParseLine(DWORD cookie, const char16_t*, int, int, std::vector<SColorRun>*, int, int) override {
        return cookie;
    }
};

// An edit view over a buffer of its own, as the script view has one.
class CTestEditView : public CTextEditView {
public:
    CTestEditView() {
        m_text.SetSyntaxHandler(&m_handler);
        m_text.InitNew();
        // By now the members exist and virtual calls reach this class, so GetTextBuffer() can hand
        // out m_text. From a base class constructor neither would hold.
        ConnectBuffer();
        resize(500, 300);
    }
    // Members are destroyed before the base class, so the view has to let go of m_text here, while
    // the buffer still exists.
    ~CTestEditView() override {
        DetachBuffer();
    }
    CTextBuffer* GetTextBuffer() override {
        return &m_text;
    }
    // Starts a scenario over: empties the buffer, inserts the text in one piece unless it is
    // empty, and puts the caret at {0, 0}. The insertion must not count as an undo step, since a
    // later test expects CanUndo() to be false right after a Load() and a Delete without effect.
    void Load(std::u16string_view text) {
        m_text.Clear();
        m_text.InitNew();
        STextPos end;
        if (!text.empty()) {
            m_text.InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
        }
        CollapseSelection({0, 0});
    }
    std::string Text() const {
        return Utf16ToUtf8(m_text.GetAllText());
    }
    // Public so that tests can fold lines, switch tab handling and query undo directly on the
    // buffer.
    CTextBuffer m_text;

private:
    CPlainHandler m_handler;
};

// The loaded line is 10 units long, so the caret at {10, 0} is at its end. Enter copies the four
// leading blanks, and the typed x then leaves the caret at column 4 + 1 = 5.
TEST(TextEditView, TypingAndEnterWithAutoIndent) {
    CTestEditView view;
    view.Load(u"    SELECT");
    view.CollapseSelection({10, 0});
    QTest::keyClicks(&view, QStringLiteral(" 1"));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_EQ(view.Text(), "    SELECT 1\n    x");
    EXPECT_EQ(view.GetCaret(), (STextPos{5, 1}));

    // Without auto indent the new line starts at column 0.
    view.SetAutoIndent(false);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.Text(), "    SELECT 1\n    x\n");
    EXPECT_EQ(view.GetCaret(), (STextPos{0, 2}));

    // Typing over a selection replaces it; one Undo brings the selection back.
    view.Load(u"abc def");
    // Replacing the selection is a deletion plus an insertion. Both must fall into one undo step,
    // or the single Undo below would give " def" instead of "abc def".
    view.SetSelectionRange({0, 0}, {3, 0}, false);
    QTest::keyClicks(&view, QStringLiteral("X"));
    EXPECT_EQ(view.Text(), "X def");
    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "abc def");
}

// Checks the commands on several lines and on one, through the shortcut as well as through command
// ids. One Undo must take back the change on all three lines together.
TEST(TextEditView, CommentOutAndUncommentAreOneUndoEach) {
    CTestEditView view;
    view.Load(u"a\n  b\nc\nd");
    // A selection ending at column 0 of line 3 leaves that line out.
    view.SetSelectionRange({0, 0}, {0, 3}, false);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.Text(), "--a\n--  b\n--c\nd");
    // The selection has to survive the command so that a further command can act on the same
    // lines.
    EXPECT_TRUE(view.HasSelection());

    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "a\n  b\nc\nd");

    view.OnCommand(ID_EDIT_REDO);
    EXPECT_EQ(view.Text(), "--a\n--  b\n--c\nd");
    // Sets the range anew, so the uncommenting does not depend on what selection Undo and Redo
    // leave behind.
    view.SetSelectionRange({0, 0}, {0, 3}, false);
    view.OnCommand(ID_REMOVE_COMMENTS);
    EXPECT_EQ(view.Text(), "a\n  b\nc\nd");
    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "--a\n--  b\n--c\nd");

    // Without a selection the caret line alone.
    view.Load(u"x\ny");
    // The caret is behind the y. Two dashes inserted at the line start push it from column 1 to
    // column 3.
    view.CollapseSelection({1, 1});
    view.OnCommand(ID_COMMENT_OUT);
    EXPECT_EQ(view.Text(), "x\n--y");
    EXPECT_EQ(view.GetCaret(), (STextPos{3, 1}));
}

TEST(TextEditView, BackspaceAtLineStartAfterFoldedBlockUnhidesIt) {
    CTestEditView view;
    view.Load(u"head\na\nb\nc\nx");
    view.m_text.HideLines(0, 3, /*hide=*/true);
    ASSERT_TRUE(view.m_text.IsLineHidden(2));
    view.CollapseSelection({0, 4});

    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(view.Text(), "head\na\nb\nc\nx");
    for (int line = 0; line < 5; ++line) {
        EXPECT_FALSE(view.m_text.IsLineHidden(line)) << "line " << line;
    }
    EXPECT_EQ(view.GetCaret(), (STextPos{0, 4}));

    // Now visible, the next Backspace joins the line to the block's last line.
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(view.Text(), "head\na\nb\ncx");
    EXPECT_EQ(view.GetCaret(), (STextPos{1, 3}));
}

// The emoji takes two UTF-16 units, so b is at column 3. Removing just one unit would leave half a
// pair, which is not valid text.
TEST(TextEditView, BackspaceAndDeleteTakeASurrogatePairWhole) {
    CTestEditView view;
    view.Load(u"a\U0001F600b");
    view.CollapseSelection({3, 0}); // after the pair: columns 1 and 2 are its units
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(view.Text(), "ab");
    EXPECT_EQ(view.GetCaret(), (STextPos{1, 0}));

    view.Load(u"a\U0001F600b");
    // Column 1 is in front of the pair. Delete must take both units and leave the caret where it
    // is.
    view.CollapseSelection({1, 0});
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.Text(), "ab");
    EXPECT_EQ(view.GetCaret(), (STextPos{1, 0}));

    // A pair typed through the input method goes in as one character.
    view.OnImeCommit(QString::fromUtf16(u"\U0001F600"));
    // The literal is split because a hex escape takes in every hex digit that follows: with the b
    // attached, \x80b would be read as one escape.
    EXPECT_EQ(view.Text(), "a\xF0\x9F\x98\x80"
                           "b");
    // One Undo takes out both units of the pair.
    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "ab");
}

TEST(TextEditView, DeleteAtEndOfLastLineDoesNothingAndTabStops) {
    CTestEditView view;
    view.Load(u"ab");
    view.CollapseSelection({2, 0});
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.Text(), "ab");
    // A key press that changes nothing must not leave an empty undo step behind.
    EXPECT_FALSE(view.m_text.CanUndo());

    // Tab with a buffer that does not keep tabs: blanks to the next stop.
    view.Load(u"abcdef");
    view.m_text.SetKeepTabs(false);
    // With stops every 4 columns, the next one after column 6 is 8, so Tab adds two blanks.
    // Shift+Tab then goes from 8 back to 4 and leaves the blanks in place.
    view.CollapseSelection({6, 0});
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.Text(), "abcdef  ");
    // Shift+Tab without a selection only moves the caret back a stop.
    QTest::keyClick(&view, Qt::Key_Backtab);
    EXPECT_EQ(view.GetCaret(), (STextPos{4, 0}));
    EXPECT_EQ(view.Text(), "abcdef  ");
}

// Find() returns the length of the match, or 0 when there is none, and stores its place in hit.
// With kFindReplaceAll it returns the number of replacements instead. In a POINT, x is the column
// and y the line.
TEST(TextEditView, SearchAndReplaceAllThroughISearchable) {
    CTestEditView view;
    view.Load(u"select a from t;\nSELECT b from t2;\nselected");
    ISearchable& searchable = view;
    POINT start{0, 0};
    POINT hit{-1, -1};

    struct SFindCase {
        const char* name;
        POINT start;
        unsigned flags;
        int length;
        POINT hit;
    };
    const SFindCase kFinds[] = {
        {"first", {0, 0}, 0, 6, {0, 0}},
        {"after_first_ignoring_case", {1, 0}, 0, 6, {0, 1}},
        {"match_case_skips_upper", {1, 0}, kFindMatchCase, 6, {0, 2}},
        {"whole_word_skips_selected", {1, 1}, kFindWholeWord, 0, {-1, -1}},
        {"whole_word_wraps", {1, 1}, kFindWholeWord | kFindWrap, 6, {0, 0}},
        {"upwards", {0, 2}, kFindUp, 6, {0, 1}},
    };
    for (const auto& c : kFinds) {
        SCOPED_TRACE(c.name);
        start = c.start;
        // Reset for each case, so that the failing search also shows that hit is left untouched.
        hit = {-1, -1};
        EXPECT_EQ(searchable.Find(CString(u"select"), CString(), start, c.flags, hit), c.length);
        EXPECT_EQ(hit.x, c.hit.x);
        EXPECT_EQ(hit.y, c.hit.y);
    }

    start = {0, 0};
    // Case is ignored without kFindMatchCase, so select and SELECT both change, while
    // kFindWholeWord spares "selected".
    EXPECT_EQ(searchable.Find(CString(u"select"), CString(u"pick"), start, kFindReplaceAll | kFindWholeWord, hit), 2);
    EXPECT_EQ(view.Text(), "pick a from t;\npick b from t2;\nselected");
    // The replacement holds a line break, so each hit splits its line. The result still counts
    // replacements, not lines.
    EXPECT_EQ(searchable.Find(CString(u"from"), CString(u"in\nto"), start, kFindReplaceAll, hit), 2);
    EXPECT_EQ(view.Text(), "pick a in\nto t;\npick b in\nto t2;\nselected");
    EXPECT_EQ(searchable.Find(CString(u"nowhere"), CString(u"x"), start, kFindReplaceAll, hit), 0);

    // Only inside the selection: the second line.
    view.Load(u"t t\nt t\nt t");
    view.SetSelectionRange({0, 1}, {3, 1}, false);
    // The replacement is longer than the search text: once the first t has become uu, the second
    // one sits at column 3, the old end of the selection. The range must allow for that growth, or
    // the second hit would be missed.
    EXPECT_EQ(searchable.Find(CString(u"t"), CString(u"uu"), start, kFindReplaceAll | kFindInSelection, hit), 2);
    EXPECT_EQ(view.Text(), "t t\nuu uu\nt t");
    // Each Replace All is one undo step.
    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "t t\nt t\nt t");

    EXPECT_EQ(Utf16ToUtf8(searchable.GetLineText(1, 0).View()), "t t");
}

// The text holds a backslash, both kinds of quote and a line break, the characters that matter in
// a source literal. The expected value comes from FormatAsSourceLiteral() itself, so this checks
// the way from command to kind to clipboard, not the escaping rules.
TEST(TextEditView, CopyAsLanguageGoesToTheClipboardEscaped) {
    CEditObjView view;
    view.ConnectBuffer();
    STextPos end;
    const std::u16string text = u"SELECT '\\' AS \"x\"\nFROM t";
    view.GetTextBuffer()->InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
    view.SelectAll();
    struct SCase {
        const char* name;
        int command;
        int kind;
    };
    const SCase kCases[] = {
        {"cpp", ID_COPY_AS_CPP, kCopyCpp},
        {"csharp", ID_COPY_AS_CSHARP, kCopyCSharp},
        {"java", ID_COPY_AS_JAVA, kCopyJava},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(view.OnCommand(c.command));
        // The formatter is given CRLF line ends. Real CRLF pairs in its result are then reduced to
        // LF, the form in which the clipboard text is compared.
        CString expected = FormatAsSourceLiteral(u"SELECT '\\' AS \"x\"\r\nFROM t", c.kind);
        expected.Replace(u"\r\n", u"\n");
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Utf16ToUtf8(expected.View()));
    }
}

} // namespace

namespace {

// Two clipboard lines go over five rows and start again when used up: rows 0, 2 and 4 get 1, rows
// 1 and 3 get 2. All five insertions are one undo step.
TEST(TextEditView, PasteAsColumnBlockFillRepeatsTheClipboardLines) {
    CTestEditView view;
    view.Load(u"aaaa\nbbbb\ncccc\ndddd\neeee");
    view.SetViewFlag(VF_COLUMN_MODE, true);
    view.SetSelection({1, 0}, {1, 4}); // a zero-width block at column 1 over five lines
    view.PasteText(CString(u"1\n2"), /*kind=*/3);
    EXPECT_EQ(view.Text(), "a1aaa\nb2bbb\nc1ccc\nd2ddd\ne1eee");
    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "aaaa\nbbbb\ncccc\ndddd\neeee");
}

TEST(TextEditView, DropInsertsAndSelectsAsOneUndoStep) {
    CTestEditView view;
    view.show();
    view.Load(u"one two\nthree");
    // The offset of one pixel moves the drop point inside the character cell, away from the border
    // with the line above.
    const QPoint point = view.TextPosToClient({0, 1}, /*for_caret=*/false) + QPoint(1, 1);
    view.DropText(CString(u"xy "), point, Qt::CopyAction, /*column_block=*/false);
    EXPECT_EQ(view.Text(), "one two\nxy three");
    CString selected;
    // The dropped text must end up selected, without the text it was put in front of.
    view.GetSelectedText(selected);
    EXPECT_EQ(Utf16ToUtf8(selected.View()), "xy ");
    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "one two\nthree");
}

// The theme row of the script view's error line background.
constexpr int kThemeRowErrorBack = 6;

// Renders the view and samples one pixel per line at column 12. Both lines are 8 characters long,
// so the sample hits plain background and no glyph.
TEST(TextEditView, ErrorMarkedLineIsDrawnInTheErrorColours) {
    CEditObjView view;
    view.resize(300, 120);
    view.show();
    STextPos end;
    const std::u16string text = u"SELECT 1\nSELECT x";
    view.GetTextBuffer()->InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
    view.MarkErrorLine(1);
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    // TextPosToClient() works in viewport coordinates while the image covers the whole widget,
    // hence the mapping.
    const QPoint row0 = view.viewport()->mapTo(&view, view.TextPosToClient({12, 0}, false) + QPoint(2, 3));
    const QPoint row1 = view.viewport()->mapTo(&view, view.TextPosToClient({12, 1}, false) + QPoint(2, 3));
    const QColor error_back = QColorFromColorRef(ThemeColorByIndex(kThemeRowErrorBack));
    EXPECT_EQ(image.pixelColor(row1), error_back);
    EXPECT_NE(image.pixelColor(row0), error_back);
    // Typing on the line clears its mark.
    view.CollapseSelection({8, 1});
    view.OnChar(u'y');
    EXPECT_EQ(view.GetTextBuffer()->GetLineFlags(1) & LF_ERROR, 0u);
}

} // namespace

namespace {

TEST(TextEditView, TabIndentsSelectedLinesAndShiftTabUnindents) {
    CTestEditView view;
    view.Load(u"a\nb\nc");
    view.SetSelectionRange({0, 0}, {1, 1}, false);
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.Text(), "\ta\n\tb\nc");
    QTest::keyClick(&view, Qt::Key_Backtab);
    EXPECT_EQ(view.Text(), "a\nb\nc");
    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "\ta\n\tb\nc");
    view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(view.Text(), "a\nb\nc");
}

} // namespace
