/*
 * Checks a table of texts with named columns, rows of cells and optional formats. MakeTable
 * supplies the same small table to several tests, which then insert columns, search, write cells
 * or attach formats. Columns and rows depend on each other: a new column adds a cell to each
 * existing row, while writing a row value can lengthen one row without adding a column. GetCell
 * returns the text and merges the formats that apply into the caller's object.
 */
#include "grid/format/string_table.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The views point into the table's own strings, so use them before the row changes or the table
// goes away. The row must exist, because the result of GetRow isn't tested for null.
std::vector<std::u16string_view> RowTexts(const KStringTable& table, int row) {
    std::vector<std::u16string_view> texts;
    for (const CString& cell : table.GetRow(row)->cells) {
        texts.emplace_back(cell.GetString());
    }
    return texts;
}

// Two columns, three rows: {"ABC", "1"}, {"def", "2"}, {"Ghi", "3"}.
KStringTable MakeTable() {
    KStringTable table;
    // Columns come first, so each row added below already has a cell for both SetCell calls.
    table.AddColumn(u"Name");
    table.AddColumn(u"Value");
    const char16_t* kRows[][2] = {{u"ABC", u"1"}, {u"def", u"2"}, {u"Ghi", u"3"}};
    for (const auto& texts : kRows) {
        const int row = table.AddRow();
        table.SetCell(row, 0, texts[0]);
        table.SetCell(row, 1, texts[1]);
    }
    return table;
}

TEST(KStringTableTest, NewColumnReachesEveryRow) {
    KStringTable table = MakeTable();
    table.InsertColumn(1, u"Middle");
    table.AddColumn(nullptr);
    // Positions outside the table are clamped: -3 inserts at the front and 99 at the end. The
    // names go from Name, Middle, Value and an empty one to First, Name, Middle, Value, an empty
    // one and Last.
    table.InsertColumn(-3, u"First");
    table.InsertColumn(99, u"Last");
    const std::vector<std::u16string_view> kNames = {u"First", u"Name", u"Middle", u"Value", u"", u"Last"};
    ASSERT_EQ(table.GetColumnCount(), 6);
    for (int col_idx = 0; col_idx < table.GetColumnCount(); ++col_idx) {
        EXPECT_EQ(std::u16string_view(table.GetColumnName(col_idx).GetString()), kNames[col_idx]);
    }
    EXPECT_EQ(std::u16string_view(table.GetColumnName(6).GetString()), u"");
    // The old texts move with their columns: def goes from 0 to 1 and 2 from 1 to 3, and the four
    // new cells are empty.
    const std::vector<std::u16string_view> kSecondRow = {u"", u"def", u"", u"2", u"", u""};
    EXPECT_EQ(RowTexts(table, 1), kSecondRow);
    for (int row_idx = 0; row_idx < table.GetRowCount(); ++row_idx) {
        EXPECT_EQ(table.GetRow(row_idx)->cells.size(), 6u);
        EXPECT_EQ(table.GetRow(row_idx)->value, -1);
    }
    EXPECT_EQ(table.GetRow(3), nullptr);
    EXPECT_EQ(table.GetRow(-1), nullptr);
}

TEST(KStringTableTest, FindIgnoresCase) {
    const KStringTable table = MakeTable();
    struct Case {
        const char* name;
        int found;
        int expected;
    };
    // Rows are searched by their first cell only, so the 2 in the second column isn't found. A
    // column name has to match whole: Val doesn't find Value.
    const Case kCases[] = {
        {"row_by_other_case", table.FindRow(u"abc"), 0},         {"row_by_mixed_case", table.FindRow(u"gHI"), 2},
        {"row_by_second_cell_only", table.FindRow(u"2"), -1},    {"row_for_null", table.FindRow(nullptr), -1},
        {"column_by_other_case", table.FindColumn(u"VALUE"), 1}, {"column_by_prefix", table.FindColumn(u"Val"), -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.found, c.expected);
    }
}

TEST(KStringTableTest, SetRowValueWritesColumnFour) {
    struct Case {
        const char* name;
        std::vector<const char16_t*> initial; // one cell per column
        int passed_column;
        std::vector<std::u16string_view> row;
    };
    // The number goes to cell 4 whichever column is passed. With 2 passed, cell 2 keeps its b and
    // the old text in cell 4 becomes 42; a row of two cells is filled with empty ones up to that
    // place.
    const Case kCases[] = {
        {"other_column_passed", {u"x", u"a", u"b", u"", u"old", u""}, 2, {u"x", u"a", u"b", u"", u"42", u""}},
        {"short_row_grows", {u"x", u"a"}, 1, {u"x", u"a", u"", u"", u"42"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KStringTable table;
        // The row exists before any column, so each AddColumn below has to give it the cell that
        // SetCell then writes.
        const int row = table.AddRow();
        for (const char16_t* text : c.initial) {
            table.AddColumn(u"c");
            table.SetCell(row, table.GetColumnCount() - 1, text);
        }
        // Two writes show that the second replaces the first: the result is 42, with no trace of
        // 7.
        table.SetRowValue(row, c.passed_column, 7);
        table.SetRowValue(row, c.passed_column, 42);
        EXPECT_EQ(RowTexts(table, row), c.row);
        // Growing the row adds no columns, so a row can have more cells than the table has
        // columns.
        EXPECT_EQ(table.GetColumnCount(), static_cast<int>(c.initial.size()));
    }
}

TEST(KStringTableTest, EmptyOrNullTextEmptiesTheCell) {
    struct Case {
        const char* name;
        // A pointer to the member function lets both setters run through the same checks.
        void (KStringTable::*set)(int, int, const char16_t*);
        const char16_t* text;
        std::u16string_view expected;
    };
    const Case kCases[] = {
        {"set_null", &KStringTable::SetCell, nullptr, u""},
        {"set_text_empty", &KStringTable::SetCellText, u"", u""},
        {"set_text_null", &KStringTable::SetCellText, nullptr, u""},
        {"set_text", &KStringTable::SetCellText, u"t", u"t"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KStringTable table = MakeTable();
        (table.*c.set)(1, 1, c.text);
        SCellFormat format;
        EXPECT_EQ(std::u16string_view(table.GetCell(1, 1, format).GetString()), c.expected);
    }
}

TEST(KStringTableTest, RowFormatWinsOverColumnFormat) {
    KStringTable table = MakeTable();
    SCellFormat column_format;
    column_format.text_color = 0x0000FF;
    column_format.back_color = 0x00FF00;
    SCellFormat row_format;
    row_format.text_color = 0xFF0000;
    SCellFormat header_format;
    header_format.back_color = 0x123456;
    table.SetColumnFormat(1, &column_format);
    // The table has two columns here, so this call has no column to change.
    table.SetColumnFormat(5, &row_format);
    // The row and the new column's header hold plain pointers, so these formats must live as long
    // as the table reads them.
    table.GetRow(2)->format = &row_format;
    table.AddColumn(u"Extra").header_format = &header_format;

    SCellFormat format;
    EXPECT_EQ(std::u16string_view(table.GetCell(2, 1, format).GetString()), u"3");
    // The row format sets only the text color, so it wins there, while the background still comes
    // from the column.
    EXPECT_EQ(format.text_color, 0xFF0000u);
    EXPECT_EQ(format.back_color, 0x00FF00u);
    SCellFormat plain;
    table.GetCell(0, 0, plain);
    EXPECT_EQ(plain, SCellFormat{});
    SCellFormat header;
    table.GetColumnFormat(2, header);
    EXPECT_EQ(header.back_color, 0x123456u);

    table.Clear();
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.GetColumnCount(), 0);
}

} // namespace
