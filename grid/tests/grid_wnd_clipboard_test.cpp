// Copy, paste, find and the column picker of the grid window.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/gui/intelli_popups.h"
#include "grid/tests/grid_wnd_test_support.h"
#include "platform/gui/clipboard_formats.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

namespace {

// Each test drives a shown grid over a table of 12 rows and 5 columns, partly by key presses, and
// then checks the table, the clipboard or the grid itself. The table is both data source and edit
// handler, so a paste that goes in through the grid is read back with table.Text. A cell without
// an entry in table.texts reads as its position, such as r5c2, which makes an untouched cell easy
// to tell from a written one. Questions the grid asks are answered by the hook and recorded.
struct GridClipboardTest : ::testing::Test {
    GridClipboardTest() : table(12, 5) {
    }
    void SetUp() override {
        grid.resize(500, 300);
        grid.SetDataSource(&table, true);
        grid.SetEditHandler(&table);
        grid.show();
        grid.setFocus();
        // Delivers the pending show and resize events, so that the tests work on a grid already
        // laid out.
        QApplication::processEvents();
    }
    QString ClipboardText() {
        return QGuiApplication::clipboard()->text();
    }
    KTestTable table;
    CGridWnd grid;
    // A paste beyond the selection asks first: the questions asked, and the
    // answer they get.
    std::vector<CString> questions;
    int answer = IDYES;
    // The hook reads the answer when a box is requested, so a test can change it between pastes.
    // It is declared after the two members it uses and is therefore destroyed before them.
    KMessageBoxHookScope box_hook{[this](const SMessageBoxRequest& request) {
        questions.push_back(request.text);
        return answer;
    }};
};

// Turns the bytes back into text for comparison. Malformed input gives a marker text instead of an
// error, so the caller's EXPECT_EQ fails and shows it. The bytes 41 00 00 00 give "A", and a
// terminator alone gives an empty text.
QString DecodeDataFmt(const QByteArray& bytes) {
    // UTF-16LE with a terminating zero character.
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes.at(bytes.size() - 1) != 0 ||
        bytes.at(bytes.size() - 2) != 0) {
        return QStringLiteral("<bad DATA_FMT>");
    }
    QString text;
    // The bound leaves out the two terminator bytes: with 4 bytes only index 0 is decoded.
    for (int index = 0; index + 1 < bytes.size() - 2; index += 2) {
        // The casts to unsigned char matter where char is signed: a low byte such as 0xE9 would
        // otherwise extend its sign and overwrite the high byte.
        text.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[index]) |
                                                (static_cast<unsigned char>(bytes[index + 1]) << 8))));
    }
    return text;
}

TEST_F(GridClipboardTest, CopiesABlockAsTextAndDataFmtAndPastesItBack) {
    // The quote tells the two formats apart: plain text keeps it single, while DataFmt doubles it
    // inside its quoted field.
    table.texts[{1, 2}] = u"it's";
    grid.SetExportFormatter(&table);
    grid.SetCurrentCell(0, 1, true);
    // The order is left, top, right, bottom, so this is columns 1 to 2 of rows 0 to 1.
    // SetCurrentCell and table.texts take the row first.
    grid.SetSelection(1, 0, 2, 1);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardText(), QStringLiteral("r0c1\tr0c2\nr1c1\tit's"));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(DecodeDataFmt(GetFormatData(*mime, EClipboardFormat::DataFmt)),
              QStringLiteral("'r0c1', 'r0c2'\r\n'r1c1', 'it''s'"));

    // Paste the block at row 5, column 3: asked first, as it reaches beyond
    // the one cell, it lands as copied, cut at the right edge.
    grid.SetCurrentCell(5, 3, true);
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(questions.size(), 1U);
    EXPECT_EQ(table.Text(5, 3), CString(u"r0c1"));
    EXPECT_EQ(table.Text(5, 4), CString(u"r0c2"));
    EXPECT_EQ(table.Text(6, 3), CString(u"r1c1"));
    EXPECT_EQ(table.Text(6, 4), CString(u"it's"));
    EXPECT_EQ(table.Text(7, 3), CString(u"r7c3")); // no more lines
}

TEST_F(GridClipboardTest, SelectionTextShapes) {
    struct Case {
        const char* name;
        std::vector<SCellRect> rects;
        bool titles;
        const char16_t* expected;
    };
    // Rectangles are given as left, top, right, bottom. With the same rows they merge into one
    // block ordered by column, even though column 3 is selected before column 0. With different
    // rows they follow one another, each keeping its own width. Lines end in CR LF here, while the
    // clipboard text read back after Ctrl+C has a plain LF.
    const Case cases[] = {
        {"single_cell_without_selection", {}, false, u"r2c2"},
        {"titles", {{0, 0, 1, 1}}, true, u"Col0\tCol1\r\nr0c0\tr0c1\r\nr1c0\tr1c1"},
        {"same_rows_union", {{3, 0, 3, 1}, {0, 0, 0, 1}}, false, u"r0c0\tr0c3\r\nr1c0\tr1c3"},
        {"different_rows_blocks", {{0, 0, 1, 0}, {0, 3, 0, 4}}, false, u"r0c0\tr0c1\r\nr3c0\r\nr4c0"},
    };
    grid.SetStyleFlags(kGridMultiSelect, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.ClearSelection();
        // With no rectangles in the case, this cell is what gets formatted.
        grid.SetCurrentCell(2, 2, false);
        for (std::size_t index = 0; index < c.rects.size(); ++index) {
            if (index > 0) {
                // A Ctrl+click starts a further rectangle.
                const RECT cell = grid.GetCellRect(c.rects[index].top, c.rects[index].left);
                QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, Center(cell));
            }
            const SCellRect& r = c.rects[index];
            // After a Ctrl+click this shapes the rectangle just started and leaves the earlier one
            // in place.
            grid.SetSelection(r.left, r.top, r.right, r.bottom);
        }
        CString out;
        grid.FormatSelection(out, kExportPlain, c.titles);
        EXPECT_EQ(ToQString(out), QString::fromUtf16(c.expected));
    }
}

TEST_F(GridClipboardTest, PasteRepeatsTheBlockOverASelectionAndUnquotesFields) {
    grid.SetCurrentCell(0, 0, true);
    grid.SetSelection(0, 0, 2, 3);
    // One line of two fields goes over three columns and four rows, so column 2 starts again with
    // the first field. The closing CR LF does not count as a further, empty line; otherwise some
    // rows would be blanked.
    grid.PasteText(CString(u"1\t2\r\n"));
    for (int row = 0; row <= 3; ++row) {
        EXPECT_EQ(table.Text(row, 0), CString(u"1"));
        EXPECT_EQ(table.Text(row, 1), CString(u"2"));
        EXPECT_EQ(table.Text(row, 2), CString(u"1"));
    }
    EXPECT_EQ(table.Text(4, 0), CString(u"r4c0"));

    grid.ClearSelection();
    grid.SetCurrentCell(8, 0, true);
    // A matching pair of quotes is taken off. A lone single quote stays as text, while a lone
    // double quote gives an empty cell.
    grid.PasteText(CString(u"'abc'\t'\t\"\t\"x\""));
    EXPECT_EQ(table.Text(8, 0), CString(u"abc"));
    EXPECT_EQ(table.Text(8, 1), CString(u"'"));
    EXPECT_EQ(table.Text(8, 2), CString(u""));
    EXPECT_EQ(table.Text(8, 3), CString(u"x"));
    EXPECT_EQ(table.Text(9, 0), CString(u"r9c0"));
}

// One cell copied and pasted on one other cell gives that cell exactly the
// copied text, whatever it holds; no other cell changes and nothing is asked.
TEST_F(GridClipboardTest, OneCopiedCellPastesWholeIntoOneCell) {
    struct Case {
        const char* name;
        const char16_t* text;
    };
    // Under the block rules these texts would be split or changed: a tab starts a new field, a
    // line break a new row, and enclosing quotes are dropped.
    const Case cases[] = {
        {"line_break", u"line\nbreak"},
        {"cr_lf", u"line\r\nbreak\r\n"},
        {"tab", u"a\tb"},
        {"quoted", u"'q'"},
        {"double_quoted", u"\"x\""},
        {"empty", u""},
        {"tab_and_break", u"\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case pasted, so a leftover in the target cell cannot satisfy the
        // check.
        table.texts.clear();
        table.texts[{1, 1}] = c.text;
        grid.ClearSelection();
        grid.SetCurrentCell(1, 1, true);
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        grid.SetCurrentCell(4, 2, true);
        const int stored_before = table.stored_count;
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(table.Text(4, 2), CString(c.text));
        EXPECT_EQ(table.stored_count, stored_before + 1) << "no other cell written";
        EXPECT_EQ(table.Text(5, 2), CString(u"r5c2"));
        EXPECT_EQ(table.Text(4, 3), CString(u"r4c3"));
    }
    EXPECT_TRUE(questions.empty());
}

// A block larger than the selection asks before it reaches cells beyond
// it: No changes nothing, Yes writes the block from the current cell on.
TEST_F(GridClipboardTest, ABlockBeyondTheSelectionAsksFirst) {
    grid.SetCurrentCell(0, 0, true);
    grid.SetSelection(0, 0, 1, 1);
    // Copied once; every case below pastes this same block of 2 by 2 cells.
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    struct Case {
        const char* name;
        SCellRect selection; // left -1: the current cell alone
        int answer;
        const char16_t* at_6_3;
    };
    // The block starts at row 5, column 2, so row 6, column 3 is its lower right cell and receives
    // r1c1. The second case selects column 2 of rows 5 and 6: high enough but one column too
    // narrow, so it asks as well.
    const Case cases[] = {
        {"one_cell_refused", {-1, -1, -1, -1}, IDNO, u"r6c3"},
        {"smaller_block_refused", {2, 5, 2, 6}, IDNO, u"r6c3"},
        {"one_cell_agreed", {-1, -1, -1, -1}, IDYES, u"r1c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.texts.clear();
        questions.clear();
        answer = c.answer;
        grid.ClearSelection();
        grid.SetCurrentCell(5, 2, true);
        if (c.selection.left >= 0) {
            grid.SetSelection(c.selection.left, c.selection.top, c.selection.right, c.selection.bottom);
        }
        const int stored_before = table.stored_count;
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(questions.size(), 1U);
        EXPECT_EQ(table.Text(6, 3), CString(c.at_6_3));
        // Yes stores the 2 x 2 = 4 cells, No stores none.
        EXPECT_EQ(table.stored_count, stored_before + (c.answer == IDYES ? 4 : 0));
    }
}

TEST_F(GridClipboardTest, PasteSkipsCellsTheHandlerRefuses) {
    table.read_only.insert({0, 1});
    grid.SetCurrentCell(0, 0, true);
    // The refused field is dropped, not moved along: "b" is lost and "c" still lands in column 2.
    grid.PasteText(CString(u"a\tb\tc"));
    EXPECT_EQ(table.Text(0, 0), CString(u"a"));
    EXPECT_EQ(table.Text(0, 1), CString(u"r0c1"));
    EXPECT_EQ(table.Text(0, 2), CString(u"c"));
}

// A long field reaches the handler whole: no fixed-size field buffer.
TEST_F(GridClipboardTest, PastesA5000CharacterFieldUncut) {
    QString long_field;
    for (int index = 0; index < 5000; ++index) {
        // The repeating alphabet lets the comparison notice shifted or repeated pieces, which a
        // length check alone would miss.
        long_field.append(QChar(u'a' + index % 26));
    }
    QGuiApplication::clipboard()->setText(long_field + QStringLiteral("\tnext"));
    grid.SetCurrentCell(3, 1, true);
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table.Text(3, 1).GetLength(), 5000);
    EXPECT_EQ(ToQString(table.Text(3, 1)), long_field);
    EXPECT_EQ(table.Text(3, 2), CString(u"next"));

    // With this style the whole clipboard text goes into the current cell, line break included:
    // 5000 characters, 2 for CR LF and 11 for "second line".
    grid.SetStyleFlags(kGridPasteIntoCell, true);
    QGuiApplication::clipboard()->setText(long_field + QStringLiteral("\r\nsecond line"));
    grid.SetCurrentCell(4, 0, true);
    grid.Paste();
    EXPECT_EQ(table.Text(4, 0).GetLength(), 5000 + 13);
}

TEST_F(GridClipboardTest, FindThroughISearchable) {
    table.texts[{7, 2}] = u"a needle here";
    ISearchable& searchable = grid;
    struct Case {
        const char* name;
        const char16_t* pattern;
        unsigned flags;
        int length;
    };
    // Find returns the length of the match, or 0 for none. kFindWholeWord compares with the entire
    // cell, so "needle" misses and the full 13 characters hit. With wildcards the length is that
    // of the text matched: "ne*le" has 5 characters but matches 6.
    const Case cases[] = {
        {"case_insensitive", u"NEEDLE", 0, 6},
        {"match_case_misses", u"NEEDLE", kFindMatchCase, 0},
        {"whole_cell_misses", u"needle", kFindWholeWord, 0},
        {"whole_cell_hits", u"a needle here", kFindWholeWord, 13},
        {"wildcards", u"ne*le", kFindWildcards, 6},
        {"no_match", u"haystack", 0, 0},
        {"replace_all_replaces_nothing", u"needle", kFindReplaceAll, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POINT start{0, 0};
        POINT hit{-1, -1};
        EXPECT_EQ(searchable.Find(CString(c.pattern), CString(), start, c.flags, hit), c.length);
        if (c.length > 0) {
            // In a hit x is the column and y the row.
            EXPECT_EQ(hit.x, 2);
            EXPECT_EQ(hit.y, 7);
        }
    }
    EXPECT_EQ(grid.GetCurrent().row, -1); // without 0x10 the current cell stays

    POINT start{0, 0};
    POINT hit{};
    EXPECT_EQ(searchable.Find(CString(u"needle"), CString(), start, kFindSelectMatch, hit), 6);
    EXPECT_EQ(grid.GetCurrent(), (SGridCell{2, 7}));
    // Searching after the current cell finds nothing further.
    EXPECT_EQ(searchable.Find(CString(u"needle"), CString(), start, kFindFromCaret, hit), 0);
    // This is the last cell of the table. Nearly every cell holds an "r", so a result of 0 shows
    // that the search does not wrap round to the top.
    grid.SetCurrentCell(11, 4, false);
    EXPECT_EQ(searchable.Find(CString(u"r"), CString(), start, kFindFromCaret, hit), 0);
    EXPECT_EQ(searchable.GetLineText(7, 2), CString(u"a needle here"));
    // A row past the end gives an empty text.
    EXPECT_EQ(searchable.GetLineText(99, 2), CString());
}

TEST_F(GridClipboardTest, ColumnPickerMovesTheChosenColumnToTheCurrentOne) {
    grid.SetStyleFlags(kGridColumnPicker, true);
    grid.SetCurrentCell(0, 1, true);
    // Typing opens the picker with the columns whose titles contain the text; among Col0 to Col4
    // only Col4 matches.
    QTest::keyClick(&grid, Qt::Key_4);
    ASSERT_TRUE(grid.IsColumnPickerVisible());
    ASSERT_NE(CGridWnd::GetColumnPickerList(), nullptr);
    EXPECT_EQ(CGridWnd::GetColumnPickerList()->GetItemCount(), 1);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_FALSE(grid.IsColumnPickerVisible());
    // Column 4 takes the current position and the column that was there moves one to the right.
    EXPECT_EQ(grid.GetDataColumn(1), 4);
    EXPECT_EQ(grid.GetDataColumn(2), 1);

    QTest::keyClick(&grid, Qt::Key_Z);
    EXPECT_FALSE(grid.IsColumnPickerVisible()); // no title holds a "z"
}

} // namespace
