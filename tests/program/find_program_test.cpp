// The find and replace dialogs in the running program: opened with their
// keys over a query window with two script tabs and a result grid, driven
// with clicks and typing delivered to the dialogs' windows.

#include "tests/support/program_fixture.h"
#include "tests/support/utf_text.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "framework/flat_controls.h"
#include "grid/grid_wnd.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/edit_replace_dlg.h"
#include "shell/find_text_dlg.h"
#include "windows/tab_bar_view.h"

namespace {

using SPos = std::pair<int, int>; // line, column

// Drives the frame's Find and Replace dialogs through real key and mouse events and checks hits,
// selections, edited text and the messages gathered in m_boxes. A typical test fills the active
// script, places the caret or selection, opens a dialog with its key, sets the options, types the
// text and clicks a button. The order matters: the caret and the focus must be in place before the
// key is pressed, because the dialogs take their scope and suggested text from them. Script() and
// Query() follow whatever tab or window is active, so a test that switches between them keeps its
// own pointer.
class FindProgramTest : public CProgramTest {
protected:
    // Asked of the frame on each call and not kept, so the helpers also work on the dialog of a
    // program started again within a test.
    CFindTextDlg& FindDlg() {
        return Frame().GetFindDialog();
    }
    CEditReplaceDlg& ReplaceDlg() {
        return Frame().GetReplaceDialog();
    }
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    // The main window active again with the focus in the active script.
    void BackToScript() {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        // Comes last, since the focus can only go to the script once its window is the active one.
        FocusScript();
    }
    // Presses the key on the main window and waits for the dialog it opens.
    void OpenWithKey(QDialog& dialog, Qt::Key key) {
        PressKey(key, Qt::ControlModifier);
        // A failed ASSERT in a helper ends only the helper: the calling test records the failure
        // and runs on.
        ASSERT_TRUE(dialog.isVisible());
        // Clicks are sent to the native window, so it must be exposed before the test uses it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        Pump();
    }
    // A left click in the middle of a control, delivered to its window.
    void Click(QWidget& control) {
        ClickAt(control, control.rect().center());
    }
    // Check boxes and radio buttons take clicks on their box and text only,
    // which the layout may leave narrower than the control.
    void ClickBox(QAbstractButton& button) {
        ClickAt(button, QPoint(kBoxClickX, button.height() / 2));
    }
    void ClickAt(QWidget& control, QPoint point) {
        // The event goes to the top-level window, so the point is mapped to its coordinates. Qt
        // then finds the widget under it, as for a real click, and a covered or disabled control
        // does not react.
        QWidget* top = control.window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, control.mapTo(top, point));
        Pump();
    }
    static constexpr int kBoxClickX = 8;
    void SetChecked(QAbstractButton& button, bool on) {
        // A click toggles a check box, so it is sent only when the state differs. Not for clearing
        // a radio button, which a click cannot uncheck.
        if (button.isChecked() != on) {
            ClickBox(button);
        }
        ASSERT_EQ(button.isChecked(), on);
    }
    // Replaces the combo's text by typing into it (the dialog has the focus).
    void TypeInto(CComboBoxFlat& combo, const char* text) {
        combo.setFocus(Qt::MouseFocusReason);
        // With all the old text selected, the first key typed replaces it. An empty `text` sends
        // no key and so would leave the old text in place.
        combo.lineEdit()->selectAll();
        QWindow* window = combo.window()->windowHandle();
        // One key is sent for each byte, so `text` must be plain ASCII.
        for (const char* ch = text; *ch != '\0'; ++ch) {
            QTest::keyClick(window, *ch);
        }
        Pump();
        ASSERT_EQ(combo.currentText(), QString::fromUtf8(text));
    }
    // Double-clicks row `row` of the hit list.
    void DoubleClickHit(int row) {
        CGridWnd& grid = FindDlg().GetHitGrid();
        // The rectangle is in the viewport's coordinates, hence the mapping from viewport() and
        // not from the grid, whose own area may include headers.
        const RECT cell = grid.GetCellRect(row, 0);
        const QPoint in_viewport((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        QWidget* top = grid.window();
        QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           grid.viewport()->mapTo(top, in_viewport));
        Pump();
    }
    CString ScriptText(CEditObjView& view) {
        return CString(view.GetTextBuffer()->GetAllText().c_str());
    }
};

// F3 and Shift+F3 before anything was searched for open the Find dialog,
// which asks for the text, offering the word at the caret.
TEST_F(FindProgramTest, FindNextWithNothingSearchedOpensTheFindDialog) {
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(modifiers == Qt::NoModifier ? "Find Next" : "Find Previous");
        BackToScript();
        SetScriptText(CString(u"select alpha FROM t"));
        // STextPos is column first, then line. In "select alpha FROM t" the word covers columns 7
        // to 11, so column 9 puts the caret inside it; equal ends mean no selection.
        Script().SetSelectionRange(STextPos{9, 0}, STextPos{9, 0}, /*caret_at_start=*/false);
        // The search text is shared by the editor views, so it is emptied on each pass, or F3
        // could repeat an earlier search without asking.
        CEditObjView::SharedFind().text.Empty(); // nothing searched for in this program yet
        ASSERT_FALSE(FindDlg().isVisible());
        PressKey(Qt::Key_F3, modifiers);
        EXPECT_TRUE(FindDlg().isVisible());
        EXPECT_EQ(FindDlg().GetFindCombo().currentText().toStdString(), "alpha");
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
        // The next pass asserts that the dialog is hidden before it presses the key.
        Frame().CloseFindDialogs();
        Pump();
    }
}

// Each case sets every option, because the one dialog serves them all and keeps its state between
// cases. The caret is placed once; each Find Next then goes on from the hit before it.
TEST_F(FindProgramTest, FindNextFollowsEachFlag) {
    // In the text used below, "Alpha" starts at (0, 7), "alphabet" at (0, 14) and "alpha" at (1,
    // 3). The pattern "l?habet" matches from the l of "alphabet", so column 15. "up" starts at the
    // end of the text, (1, 12). "wrap" starts inside "Alpha" and passes over "alphabet" as it
    // wants whole words: it lands on (1, 3), wraps to (0, 7) and comes to (1, 3) again.
    const struct {
        const char* name;
        const char* text;
        bool match_case, whole_word, wildcards, wrap, up;
        SPos caret;
        // Where each Find Next lands; nullopt: "not found" is reported.
        std::vector<std::optional<SPos>> hits;
    } kCases[] = {
        {"plain", "alpha", false, false, false, false, false, {0, 0}, {SPos{0, 7}, SPos{0, 14}, SPos{1, 3}, {}}},
        {"match_case", "Alpha", true, false, false, false, false, {0, 0}, {SPos{0, 7}, {}}},
        {"whole_word", "alpha", false, true, false, false, false, {0, 0}, {SPos{0, 7}, SPos{1, 3}, {}}},
        {"up", "alpha", false, false, false, false, true, {1, 12}, {SPos{1, 3}, SPos{0, 14}, SPos{0, 7}, {}}},
        {"wildcards", "l?habet", false, false, true, false, false, {0, 0}, {SPos{0, 15}, {}}},
        {"no_wildcards", "l?habet", false, false, false, false, false, {0, 0}, {{}}},
        {"wrap", "alpha", false, true, false, true, false, {0, 10}, {SPos{1, 3}, SPos{0, 7}, SPos{1, 3}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        BackToScript();
        SetScriptText(CString(u"select Alpha, alphabet FROM t\n-- alpha end"));
        // SPos holds line then column, STextPos column then line, so the two are swapped here and
        // again when the hit is compared.
        Script().SetSelectionRange(STextPos{c.caret.second, c.caret.first}, STextPos{c.caret.second, c.caret.first},
                                   /*caret_at_start=*/false);
        OpenWithKey(FindDlg(), Qt::Key_F);
        SetChecked(*FindDlg().GetCheck(kMatchCaseCheckId), c.match_case);
        SetChecked(*FindDlg().GetCheck(kMatchWordCheckId), c.whole_word);
        SetChecked(*FindDlg().GetCheck(kUseWildcardsCheckId), c.wildcards);
        SetChecked(*FindDlg().GetCheck(kWrapAroundCheckId), c.wrap);
        // Clicking a radio button that is already chosen leaves it chosen, so no look at its state
        // is needed first.
        ClickBox(c.up ? FindDlg().GetUpRadio() : FindDlg().GetDownRadio());
        ASSERT_EQ(FindDlg().GetUpRadio().isChecked(), c.up);
        TypeInto(FindDlg().GetFindCombo(), c.text);
        for (const std::optional<SPos>& expected : c.hits) {
            // m_boxes grows over the clicks and cases, so each click is judged by the change in
            // its size.
            const std::size_t boxes = m_boxes.size();
            Click(FindDlg().GetFindNextButton());
            if (!expected) {
                ASSERT_EQ(m_boxes.size(), boxes + 1);
                EXPECT_EQ(m_boxes.back(), CString(u"Cannot find the text: ") + CString(FromQString(c.text)));
                continue;
            }
            EXPECT_EQ(m_boxes.size(), boxes);
            const STextPos start = Script().GetSelStart();
            EXPECT_EQ(SPos(start.y, start.x), *expected);
            // Holds for the wildcard case too, since "?" stands for exactly one character and the
            // match is as long as the pattern.
            EXPECT_EQ(Script().GetSelEnd().x - start.x, static_cast<int>(std::strlen(c.text)));
        }
        FindDlg().CloseDialog();
    }
}

TEST_F(FindProgramTest, FindAllListsEachLineOnceAndAHitSelectsItsLine) {
    SetScriptText(CString(u"select 1;\nx = x + x;"));
    ASSERT_NE(Query().NewScriptTab(CString(), -1), nullptr);
    Pump();
    SetScriptText(CString(u"-- none\n-- x one\nx x x;\nend"));
    // Kept because Script() returns another view once the first tab is selected.
    CEditObjView* second = &Script();
    BackToScript();
    OpenWithKey(FindDlg(), Qt::Key_F);
    FindDlg().SetChosenScope(kScopeAllTabs);
    TypeInto(FindDlg().GetFindCombo(), "x");
    Click(FindDlg().GetFindAllButton());

    const std::vector<SFindHit>& hits = FindDlg().GetHits();
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].line, 1);
    EXPECT_EQ(hits[1].line, 1);
    EXPECT_EQ(hits[2].line, 2);
    EXPECT_EQ(hits[2].text, CString(u"x x x;"));
    const CString caption = Query().GetSearchCaption();
    EXPECT_EQ(hits[2].location, caption + u": " + second->GetFileName() + u" (3)");
    EXPECT_TRUE(FindDlg().GetHitGrid().isVisible());
    EXPECT_EQ(FindDlg().GetHitGrid().GetRowCount(), 3);

    // The first tab comes to the front; then the hit on "x x x;".
    Query().GetScriptTabs().SelectTab(0, /*set_focus=*/false);
    Pump();
    DoubleClickHit(2);
    EXPECT_EQ(Query().GetActiveScriptView(), second);
    EXPECT_EQ(second->GetSelStart(), (STextPos{0, 2}));
    // The end is column 6, the length of "x x x;": the whole line is selected, not only the x that
    // was found.
    EXPECT_EQ(second->GetSelEnd(), (STextPos{6, 2}));
}

// The window already open gives one hit and the newly opened one two. Their `source` tells the
// windows apart: hit 0 differs from hit 2, while hits 1 and 2 share theirs.
TEST_F(FindProgramTest, GlobalScopeListsEveryConnectionWindowAndCannotStep) {
    SetScriptText(CString(u"select 'needle';"));
    const std::u16string database = U16(m_sandbox.ProgramDir() + "/demo.db");
    ASSERT_NE(App().OpenQueryWindow(DBMS_SQLITE, u"Demo", database.c_str(), u"", u"", u"", /*direct=*/true, false),
              nullptr);
    Pump();
    SetScriptText(CString(u"-- a needle\n-- another needle"));
    BackToScript();
    OpenWithKey(FindDlg(), Qt::Key_F);
    TypeInto(FindDlg().GetFindCombo(), "needle");
    // Checked before the scope changes, to show that it is the global scope that disables Find
    // Next.
    EXPECT_TRUE(FindDlg().GetFindNextButton().isEnabled());
    FindDlg().SetChosenScope(kScopeGlobal);
    EXPECT_FALSE(FindDlg().GetFindNextButton().isEnabled());
    EXPECT_TRUE(FindDlg().GetFindAllButton().isEnabled());
    Click(FindDlg().GetFindAllButton());

    const std::vector<SFindHit>& hits = FindDlg().GetHits();
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NE(hits[0].source, hits[2].source);
    EXPECT_EQ(hits[1].source, hits[2].source);
    // Choosing a hit of the other window brings that window to the front.
    QMdiSubWindow* before = Frame().GetMdiArea().currentSubWindow();
    DoubleClickHit(0);
    EXPECT_NE(Frame().GetMdiArea().currentSubWindow(), before);
    EXPECT_EQ(Script().GetSelStart(), (STextPos{0, 0}));
}

TEST_F(FindProgramTest, AResultGridIsSearchedInGridMode) {
    // The rows are (ab, zz), (zz, xab) and (q, r), so "ab" is found in the first cell and, as part
    // of "xab", in the second column of the second row.
    SetScriptText(CString(u"SELECT 'ab' AS c1, 'zz' AS c2 UNION ALL SELECT 'zz', 'xab' UNION ALL SELECT 'q', 'r';"));
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ShownRows(), 3);
    Grid().setFocus(Qt::MouseFocusReason);
    // The current cell supplies the text to search for, which is why nothing is typed into the
    // dialog below.
    Grid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Pump();
    OpenWithKey(FindDlg(), Qt::Key_F);
    EXPECT_EQ(FindDlg().windowTitle(), QStringLiteral("Find in Grid"));
    EXPECT_EQ(FindDlg().GetFindCombo().currentText(), QStringLiteral("ab"));
    EXPECT_FALSE(FindDlg().GetScopeCombo().isEnabled());

    Click(FindDlg().GetFindAllButton());
    const std::vector<SFindHit>& hits = FindDlg().GetHits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].location, CString(u"Results (1, 1)"));
    EXPECT_EQ(hits[1].location, CString(u"Results (2, 2)"));
    EXPECT_EQ(hits[1].text, CString(u"xab"));

    Click(FindDlg().GetFindNextButton());
    // The search goes on from the current cell (0, 0) and lands on "xab". Grid cells count from 0,
    // so this is the cell listed as "(2, 2)".
    EXPECT_EQ(Grid().GetCurrent(), (SGridCell{1, 1}));
    DoubleClickHit(0);
    EXPECT_EQ(Grid().GetCurrent(), (SGridCell{0, 0}));
}

TEST_F(FindProgramTest, ReplaceTurnsEscapesIntoRealCharacters) {
    SetScriptText(CString(u"x + x"));
    Script().SetSelectionRange(STextPos{0, 0}, STextPos{0, 0}, /*caret_at_start=*/false);
    OpenWithKey(ReplaceDlg(), Qt::Key_H);
    TypeInto(ReplaceDlg().GetFindCombo(), "x");
    // The C++ literal types four characters: a, a backslash, t and b. The dialog makes a tab of
    // the middle two.
    TypeInto(ReplaceDlg().GetReplaceCombo(), "a\\tb");
    // The first Replace finds the match, the second replaces it.
    Click(ReplaceDlg().GetReplaceButton());
    Click(ReplaceDlg().GetReplaceButton());
    // Only the first x is replaced; the second stays as it was.
    EXPECT_EQ(ScriptText(Script()), CString(u"a\tb + x"));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FindProgramTest, ReplaceAllOfAMissingTextSaysSo) {
    SetScriptText(CString(u"select 1;"));
    OpenWithKey(ReplaceDlg(), Qt::Key_H);
    TypeInto(ReplaceDlg().GetFindCombo(), "zebra");
    TypeInto(ReplaceDlg().GetReplaceCombo(), "y");
    Click(ReplaceDlg().GetReplaceAllButton());
    ASSERT_EQ(m_boxes.size(), 1u);
    // The language text begins with two line breaks.
    EXPECT_EQ(ToQString(m_boxes[0]).toStdString(), "zebra\r\n\r\nSpecified text was not found");
    EXPECT_EQ(ScriptText(Script()), CString(u"select 1;"));
}

TEST_F(FindProgramTest, ReplaceAllOfManyMatchesIsUndoneInOneStep) {
    // The expected message below spells this number out, so the two must change together.
    constexpr int kLines = 100000;
    CString original;
    for (int line = 0; line < kLines; ++line) {
        original += u"a x b\n";
    }
    SetScriptText(original);
    // Read back from the buffer and not taken from `original`, so that anything the buffer does to
    // the text on loading is not counted as a difference.
    const CString before = ScriptText(Script());
    OpenWithKey(ReplaceDlg(), Qt::Key_H);
    TypeInto(ReplaceDlg().GetFindCombo(), "x");
    TypeInto(ReplaceDlg().GetReplaceCombo(), "yy");
    Click(ReplaceDlg().GetReplaceAllButton());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], CString(u"Replaced 100000 occurrences of 'x'"));
    const CString after = ScriptText(Script());
    EXPECT_EQ(after.Find(u"x"), -1);
    // Each line has one x, and "yy" is one character longer, so the text grows by one character a
    // line.
    EXPECT_EQ(after.GetLength(), before.GetLength() + kLines);

    ReplaceDlg().CloseDialog();
    BackToScript();
    // Pressed once only: the text must be back in full after a single undo.
    PressKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ScriptText(Script()), before);
}

TEST_F(FindProgramTest, SelectionOnlyNeedsASelection) {
    const struct {
        const char* name;
        bool select;
    } kCases[] = {{"no_selection", false}, {"selection", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        BackToScript();
        SetScriptText(CString(u"one two\nthree"));
        if (c.select) {
            // Runs from the start of the first line to column 3 of the second, so over "one two"
            // and "thr".
            Script().SetSelectionRange(STextPos{0, 0}, STextPos{3, 1}, /*caret_at_start=*/false);
        } else {
            Script().SetSelectionRange(STextPos{0, 0}, STextPos{0, 0}, /*caret_at_start=*/false);
        }
        OpenWithKey(ReplaceDlg(), Qt::Key_H);
        EXPECT_EQ(ReplaceDlg().GetSelectionOnlyRadio().isEnabled(), c.select);
        EXPECT_EQ(ReplaceDlg().GetSelectionOnlyRadio().isChecked(), c.select);
        EXPECT_EQ(ReplaceDlg().GetCurrentScriptRadio().isChecked(), !c.select);
        ReplaceDlg().CloseDialog();
    }
}

TEST_F(FindProgramTest, HistoryComesBackAfterARestartCutAndTrimmed) {
    CString stored;
    for (int item = 0; item < 40; ++item) {
        CString text;
        text.Format(u"%s  item%d", item > 0 ? u"\t" : u"", item);
        stored += text;
    }
    // Stored before the dialog is opened, in the form "  item0", tab, "  item1" and so on: tabs
    // part the items and each has two leading blanks to be trimmed.
    App().SetStoredText(kStoredFindStrings, stored);
    FocusScript();
    OpenWithKey(FindDlg(), Qt::Key_F);
    // In the first run the list is shown uncut; the cut shows only after the restart.
    EXPECT_EQ(FindDlg().GetFindCombo().count(), 40);
    // Escape closes the dialog, which keeps its history.
    QTest::keyClick(FindDlg().windowHandle(), Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(FindDlg().isVisible());
    ASSERT_TRUE(ExitProgram());

    StartProgram();
    FocusScript();
    OpenWithKey(FindDlg(), Qt::Key_F);
    // Fetched after the restart, as the dialog of the first run belongs to the program that has
    // ended.
    CComboBoxFlat& combo = FindDlg().GetFindCombo();
    ASSERT_EQ(combo.count(), kFindHistoryItems);
    for (int item = 0; item < kFindHistoryItems; ++item) {
        // The items from the front of the list are the ones kept, in their old order and without
        // the blanks.
        EXPECT_EQ(combo.itemText(item), QStringLiteral("item%1").arg(item));
    }
}

} // namespace
