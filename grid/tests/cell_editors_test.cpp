/*
 * Drives the in-place cell editors with simulated keys in a grid that is really shown. TextTable
 * serves the grid as data source and edit handler at once, so a test can read from it what was
 * stored and how often. An edit starts with BeginCellEdit, runs in the frame's edit box or, where
 * the handler offers choices, in its combo, and ends with a key that stores through SetCellText or
 * drops the change. InstallCellEditors is called before the first edit, and the window must be
 * active for the focus checks.
 */
#include "grid/cell_editors.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRows = 4;
constexpr int kColumns = 3;
// Column 1 wraps and column 2 is right-aligned; column 0 is plain and the one that can offer
// choices.
constexpr int kWrapColumn = 1;
constexpr int kRightColumn = 2;

// A table of texts that is both the grid's source and its edit handler.
class TextTable : public IGridData, public ICellEditHandler {
public:
    TextTable() {
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                // The text names its own place: row 2, column 0 holds "v20". One digit each is
                // enough for this table size.
                m_cells.push_back(CString(u"v") + CString(char16_t(u'0' + row)) + CString(char16_t(u'0' + column)));
            }
        }
    }

    int GetRowCount() const override {
        return kRows;
    }
    int GetColumnCount() const override {
        return kColumns;
    }
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override {
        if (column == kWrapColumn) {
            format.flags |= kCellWrap;
        }
        if (column == kRightColumn) {
            format.SetHorzAlign(kCellAlignRight);
        }
        return Cell(row, column).GetString();
    }

    bool CanEditCell(CGridWnd*, int, int) override {
        return true;
    }
    // With nullptr the cell gets the edit box instead of the combo. The returned array stays owned
    // by the table.
    const KArray<const char16_t*>* GetCellEditor(CGridWnd*, int, int column) override {
        return column == 0 && with_choices ? &choices : nullptr;
    }
    bool SetCellText(CGridWnd*, int row, int column, const char16_t* text) override {
        // Counted before the refusal, so `stores` is the number of attempts, not of changed cells.
        ++stores;
        if (refuse) {
            return false;
        }
        Cell(row, column) = text;
        return true;
    }
    const char16_t* GetCellEditText(CGridWnd*, int row, int column) override {
        return Cell(row, column).GetString();
    }

    CString& Cell(int row, int column) {
        return m_cells[static_cast<std::size_t>(row * kColumns + column)];
    }

    KArray<const char16_t*> choices;
    bool with_choices = false;
    bool refuse = false;
    int stores = 0;

private:
    std::vector<CString> m_cells;
};

class CellEditors : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCellEditors();
        m_grid.resize(400, 200);
        m_grid.SetDataSource(&m_table, true);
        m_grid.SetEditHandler(&m_table);
        m_grid.show();
        QApplication::setActiveWindow(&m_grid);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_grid));
        m_grid.setFocus();
    }

    CCellInPlaceWnd* Frame() {
        return dynamic_cast<CCellInPlaceWnd*>(m_grid.GetEditorFrame());
    }
    // A non-null `typed` replaces the cell's text and counts as a modification; nullptr starts
    // from the handler's text, unmodified.
    void StartAt(int row, int column, const char16_t* typed) {
        m_grid.SetCurrentCell(row, column, /*ensure_visible=*/true);
        m_grid.BeginCellEdit(typed);
        ASSERT_NE(Frame(), nullptr);
        ASSERT_TRUE(Frame()->IsEditorVisible());
    }

    // The grid is given the table's address, so it is declared second and destroyed first.
    TextTable m_table;
    CGridWnd m_grid;
};

TEST_F(CellEditors, TypedTextCommitsWithEnterThroughTheHandler) {
    StartAt(1, 0, u"x");
    CCellEdit* edit = Frame()->GetEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(edit->IsModified());
    EXPECT_EQ(edit->textCursor().position(), 1); // the caret after the typed character
    EXPECT_EQ(edit->objectName(), "1080");

    // The frame lies over the cell, grown by its red border.
    const RECT cell = m_grid.GetCellRect(1, 0);
    EXPECT_EQ(Frame()->geometry().left(), cell.left - 2);
    EXPECT_EQ(Frame()->geometry().top(), cell.top - 3);

    QTest::keyClicks(edit, "yz");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(Frame()->IsEditorVisible());
    EXPECT_EQ(m_table.Cell(1, 0), CString(u"xyz"));
    EXPECT_EQ(m_table.stores, 1);                      // stored once, not again when the focus left
    // SGridCell takes the column first, unlike calls such as SetCurrentCell: {0, 2} is column 0,
    // row 2, one below row 1 where the edit began.
    EXPECT_EQ(m_grid.GetCurrent(), (SGridCell{0, 2})); // Enter moved down
}

TEST_F(CellEditors, EscapeStoresNothingAndArrowsStoreAndMove) {
    StartAt(0, 0, u"q");
    QTest::keyClick(Frame()->GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(Frame()->IsEditorVisible());
    EXPECT_EQ(m_table.stores, 0);
    EXPECT_EQ(m_table.Cell(0, 0), CString(u"v00"));
    EXPECT_EQ(m_grid.GetCurrent(), (SGridCell{0, 0}));
    EXPECT_TRUE(m_grid.hasFocus());

    // Not typed: the edit starts from the handler's text, unmodified; the
    // caret at the end lets Right end editing without storing.
    StartAt(0, 0, nullptr);
    CCellEdit* edit = Frame()->GetEdit();
    EXPECT_EQ(edit->GetText(), CString(u"v00"));
    EXPECT_FALSE(edit->IsModified());
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Left); // inside the text: an ordinary caret move
    EXPECT_TRUE(Frame()->IsEditorVisible());
    // In "v00" the Left key has put the caret before the last 0, and Backspace removes the 0 in
    // front of it, leaving "v0". End takes the caret to the end of the text, where Right ends the
    // edit, stores and goes to the next column.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_FALSE(Frame()->IsEditorVisible());
    EXPECT_EQ(m_table.Cell(0, 0), CString(u"v0"));
    EXPECT_EQ(m_grid.GetCurrent(), (SGridCell{1, 0}));
}

TEST_F(CellEditors, RefusedTextLeavesTheGridFocusedAndTheEditorClosed) {
    m_table.refuse = true;
    StartAt(2, 0, u"bad");
    QTest::keyClick(Frame()->GetEdit(), Qt::Key_Return);
    // One attempt: the handler is not asked a second time when the focus goes back to the grid.
    EXPECT_EQ(m_table.stores, 1);
    EXPECT_FALSE(Frame()->IsEditorVisible());
    EXPECT_TRUE(m_grid.hasFocus());
    EXPECT_EQ(m_table.Cell(2, 0), CString(u"v20"));
}

TEST_F(CellEditors, WrappingCellTakesLineBreaksAndEndsOnItsLastLine) {
    StartAt(0, kWrapColumn, u"a");
    CCellEdit* edit = Frame()->GetEdit();
    ASSERT_TRUE(edit->IsMultiLine());
    const int height_before = Frame()->height();
    // In a wrapping cell Return adds a line instead of storing. Down stores and moves on below
    // because the caret is then on the last line.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "b");
    EXPECT_TRUE(Frame()->IsEditorVisible());
    EXPECT_EQ(edit->GetText(), CString(u"a\nb"));
    EXPECT_GT(Frame()->height(), height_before); // grown to the wrapped text
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_FALSE(Frame()->IsEditorVisible());
    EXPECT_EQ(m_table.Cell(0, kWrapColumn), CString(u"a\nb"));
    EXPECT_EQ(m_grid.GetCurrent(), (SGridCell{kWrapColumn, 1}));
}

// The edit box gives back every character it was given: opened and closed
// it returns the value as held, and a typed change keeps the value's own
// line breaks, no-break spaces and line separators where they stood.
TEST_F(CellEditors, TheEditBoxKeepsEveryCharacterOfTheValue) {
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        std::u16string_view value;
        std::u16string_view typed_at_end; // the value with "!" typed at its end
    };
    const Case cases[] = {
        {"cr_lf", u"a\r\nb\r\n"sv, u"a\r\nb\r\n!"sv},
        {"lone_cr", u"a\rb"sv, u"a\rb!"sv},
        {"lf", u"a\nb"sv, u"a\nb!"sv},
        {"mixed_breaks", u"a\r\nb\rc\nd"sv, u"a\r\nb\rc\nd!"sv},
        {"no_break_space", u"a\u00a0b"sv, u"a\u00a0b!"sv},
        {"line_separator", u"a\u2028b"sv, u"a\u2028b!"sv},
        {"paragraph_separator", u"a\u2029b"sv, u"a\u2029b!"sv},
        {"tab", u"a\tb"sv, u"a\tb!"sv},
    };
    auto view = [](const CString& text) { return std::u16string_view(text.GetString(), text.GetLength()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.Cell(3, kWrapColumn) = CString(c.value.data(), static_cast<int>(c.value.size()));
        StartAt(3, kWrapColumn, nullptr);
        CCellEdit* edit = Frame()->GetEdit();
        EXPECT_EQ(view(edit->GetText()), c.value);
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, "!");
        EXPECT_EQ(view(edit->GetText()), c.typed_at_end);
        // Escape drops the typed "!", so the handler is not asked to store, which the check of
        // `stores` at the end confirms. The direct writes to Cell do not count there.
        QTest::keyClick(edit, Qt::Key_Escape);
    }
    // A line typed into a value with CR LF breaks ends with CR LF as well.
    m_table.Cell(3, kWrapColumn) = CString(u"a\r\nb");
    StartAt(3, kWrapColumn, nullptr);
    CCellEdit* edit = Frame()->GetEdit();
    edit->moveCursor(QTextCursor::End);
    // The new break follows the CR LF already in the value. In the wrapping test above, where the
    // text had no break yet, Return gave a plain LF.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "c");
    EXPECT_EQ(edit->GetText(), CString(u"a\r\nb\r\nc"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(m_table.stores, 0);
}

TEST_F(CellEditors, LongTextGrowsTheFrameToTheLeftInARightAlignedCell) {
    StartAt(0, kRightColumn, u"x");
    const QRect before = Frame()->geometry();
    QTest::keyClicks(Frame()->GetEdit(), "a fairly long text that does not fit");
    const QRect after = Frame()->geometry();
    // The right edge stays where it was, so the added width shows up as a smaller left edge.
    EXPECT_EQ(after.right(), before.right());
    EXPECT_LT(after.left(), before.left());
    EXPECT_GE(after.width(), Frame()->GetEdit()->MeasureTextWidth() + 10);
}

TEST_F(CellEditors, DropDownListSelectsAndCommitsAChoice) {
    m_table.with_choices = true;
    m_table.choices.Add(u"Beta");
    m_table.choices.Add(u"alpha");
    m_table.choices.Add(u"Gamma");
    m_table.Cell(0, 0) = u"be";
    StartAt(0, 0, nullptr);
    CCellCombo* combo = Frame()->GetCombo();
    ASSERT_NE(combo, nullptr);
    // The order ignores case: by plain character codes "Beta" would come before "alpha".
    EXPECT_EQ(combo->itemText(0), "alpha");        // sorted
    EXPECT_EQ(combo->GetText(), CString(u"Beta")); // the first that begins with the text
    // Taking "Beta" for the cell's "be" does not count as a change, although the two texts differ.
    EXPECT_FALSE(combo->IsModified());
    EXPECT_EQ(Frame()->GetActiveControl(), combo);

    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_TRUE(combo->IsModified());
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_FALSE(Frame()->IsEditorVisible());
    EXPECT_EQ(m_table.Cell(0, 0), CString(u"Gamma"));

    // A text matching nothing selects the first item and counts as a change.
    m_table.Cell(1, 0) = u"zzz";
    StartAt(1, 0, nullptr);
    // The combo pointer from the first edit is used again, so the test relies on the frame keeping
    // the same combo between edits.
    EXPECT_EQ(combo->GetText(), CString(u"alpha"));
    EXPECT_TRUE(combo->IsModified());
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(m_table.Cell(1, 0), CString(u"zzz"));
}

TEST(CellEditorsInDialog, EscapeEndsTheEditNotTheDialog) {
    InstallCellEditors();
    TextTable table;
    QDialog dialog;
    // Declared after the dialog, so it is destroyed first and leaves its parent; in the other
    // order the dialog would delete an object on the stack.
    CGridWnd grid(&dialog);
    grid.resize(300, 150);
    grid.SetDataSource(&table, true);
    grid.SetEditHandler(&table);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
    grid.BeginCellEdit(u"x");
    auto* frame = dynamic_cast<CCellInPlaceWnd*>(grid.GetEditorFrame());
    ASSERT_NE(frame, nullptr);
    QTest::keyClick(frame->GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(frame->IsEditorVisible());
    // QDialog closes itself on Escape, so the key must stop at the editor. A rejected dialog also
    // has the result 0, which makes visibility the check that tells the two apart.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(table.stores, 0);
}

} // namespace
