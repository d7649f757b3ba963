/*
 * Checks a report grid that is filled cell by cell and then read back by row and column. The
 * fixture builds a small report with one merged span before each test. The tests ask it for merged
 * ranges, for texts with their formats, and for the answers it gives through the IGridData
 * interface. Positions without a cell, even beyond the last row, are valid questions and give
 * empty text and the default format.
 */
#include "grid/format/report_grid.h"

#include <string_view>

#include <gtest/gtest.h>

namespace {

SCellFormat WithTextColor(COLORREF color) {
    SCellFormat format;
    format.text_color = color;
    return format;
}

// One row of five columns: "A" at 0, "Merged" over 1 to 3, "E" at 4.
class KReportGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset leaves one empty row, so row 0 can be filled at once and AddRow is needed only
        // before row 1.
        m_report.Reset(5);
        m_report.AddCell(0, 0, 0, u"A", nullptr);
        // The third argument is the number of extra columns, not the last column: 1 + 2 makes the
        // span end at column 3.
        m_report.AddCell(0, 1, 2, u"Merged", &m_red);
        m_report.AddCell(0, 4, 0, u"E", &m_red);
        m_report.AddRow();
        m_report.AddCell(1, 2, 0, u"below", nullptr);
    }

    const SCellFormat m_red = WithTextColor(0x0000FF);
    KReportGrid m_report;
};

TEST_F(KReportGridTest, SpanMergesColumnsForEachOfThem) {
    struct Case {
        const char* name;
        int row;
        int column;
        bool merged;
    };
    const Case kCases[] = {
        {"before_the_span", 0, 0, false}, {"span_start", 0, 1, true},      {"span_middle", 0, 2, true},
        {"span_end", 0, 3, true},         {"after_the_span", 0, 4, false}, {"next_row_same_column", 1, 2, false},
        {"empty_position", 1, 3, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SCellRect range;
        EXPECT_EQ(m_report.GetMergedRange(c.row, c.column, range), c.merged);
        // The edges are left, top, right, bottom, and right is inclusive. A position outside a
        // span must leave the range at its defaults, so a false result is checked together with
        // the untouched output.
        const SCellRect expected = c.merged ? SCellRect{1, 0, 3, 0} : SCellRect{};
        EXPECT_EQ(range.left, expected.left);
        EXPECT_EQ(range.top, expected.top);
        EXPECT_EQ(range.right, expected.right);
        EXPECT_EQ(range.bottom, expected.bottom);
    }
}

TEST_F(KReportGridTest, CellsMergeTheirFormatOverTheCallers) {
    const COLORREF kCallerBack = 0x00EEEEEE;
    struct Case {
        const char* name;
        int row;
        int column;
        std::u16string_view text;
        COLORREF text_color;
        bool default_format; // Tahoma 10, normal weight
    };
    // A cell added with a format gets just that format, and red has no font, so the font stays
    // null. A cell added without one, an empty position and a missing row fall back to the default
    // with its Tahoma font.
    const Case kCases[] = {
        {"own_format", 0, 1, u"Merged", 0x0000FF, false},
        {"no_format_given", 1, 2, u"below", kDefaultColor, true},
        {"empty_position", 1, 4, u"", kDefaultColor, true},
        {"beyond_the_rows", 7, 0, u"", kDefaultColor, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SCellFormat format;
        // The caller's background is set first because neither red nor the default format sets
        // one; it must survive the merge.
        format.back_color = kCallerBack;
        const char16_t* text = m_report.GetCellText(c.row, c.column, format);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string_view(text), c.text);
        EXPECT_EQ(format.text_color, c.text_color);
        EXPECT_EQ(format.back_color, kCallerBack) << "merged over, not replaced";
        if (!c.default_format) {
            EXPECT_EQ(format.font, nullptr);
            continue;
        }
        ASSERT_NE(format.font, nullptr);
        EXPECT_EQ(format.font->face.View(), u"Tahoma");
        EXPECT_EQ(format.font->points, 10);
        EXPECT_EQ(format.font->weight, FW_NORMAL);
    }
}

TEST_F(KReportGridTest, TextsAndFormatsAreStoredOnce) {
    // The place is already taken by the span's start, so this text is dropped and no error is
    // raised.
    m_report.AddCell(0, 1, 0, u"second at the same place", nullptr);
    m_report.AddRow();
    m_report.AddCell(2, 0, 0, u"Merged", &m_red);
    SCellFormat format;
    const char16_t* first = m_report.GetCellText(0, 1, format);
    EXPECT_EQ(std::u16string_view(first), u"Merged") << "a cell keeps its first entry";
    // Compares addresses, not characters: the same text in rows 0 and 2 must come from one stored
    // copy.
    EXPECT_EQ(m_report.GetCellText(2, 0, format), first);
    EXPECT_EQ(m_report.GetFormatCount(), 2u) << "red and the default";

    m_report.Reset(2);
    EXPECT_EQ(m_report.GetRowCount(), 1);
    EXPECT_EQ(m_report.GetColumnCount(), 2);
    // The old cell A at this position is gone after Reset, and the text is empty rather than null.
    EXPECT_EQ(std::u16string_view(m_report.GetCellText(0, 0, format)), u"");
}

// What a grid asks a report, through the interface it holds.
TEST_F(KReportGridTest, AnswersAsGridData) {
    IGridData& data = m_report;
    SCellFormat format;
    SCellValue value;
    struct Case {
        const char* name;
        // Counts, flags and null checks are all widened to one integer type, so a single table can
        // hold every answer; a null title shows as 1.
        long long actual;
        long long expected;
    };
    // The entries of a braced list are evaluated in order, so no_value_type sees the value as the
    // GetCellValue call before it left it. Keep these two in this order.
    const Case kCases[] = {
        {"row_count", data.GetRowCount(), 2},
        {"column_count", data.GetColumnCount(), 5},
        {"no_title", data.GetColumnTitle(0, format) == nullptr, 1},
        {"no_column_found", data.FindColumn(u"A"), -1},
        {"no_value", data.GetCellValue(0, 0, value), 0},
        {"no_value_type", value.type, 0},
        {"no_number", static_cast<long long>(data.GetCellNumber(0, 0)), 0},
        {"empty_header",
         static_cast<long long>(std::u16string_view(data.GetHeaderText(kHeaderTypeName, -1, 0, format)).size()), 0},
        {"automatic_width", data.GetColumnWidth(4), kColumnWidthAuto},
        {"width_beyond_the_columns", data.GetColumnWidth(5), kColumnWidthAuto},
        {"proposed_row_height", data.GetRowHeight(1, 17), 17},
        {"no_sorting", data.SortByColumn(0, /*add_key=*/false), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

} // namespace
