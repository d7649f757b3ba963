// Sorting, filters, totals and the grid face of result sets.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/tests/data_set_test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The rows a grid would show (height above 0), by index.
std::string ShownRows(const SDBDataSet& set) {
    // Joins the row indexes without separators, so the result is unambiguous just for sets of up
    // to ten rows: "03" means rows 0 and 3.
    std::string result;
    for (int row = 0; row < set.GetRowCount(); ++row) {
        if (set.GetRowHeight(row, 10) > 0) {
            result += std::to_string(row);
        }
    }
    return result;
}

TEST(DataSetSortTest, EachTypeSortsByValueWithNullFirst) {
    struct Case {
        const char* name;
        DSV_TYPE type;
        std::int32_t flags;
        std::vector<const char16_t*> values; // SetCellFromText; null = NULL
        std::string ascending;
        std::string descending;
    };
    // Several cases hold values that a simpler comparison would misplace. Taken as signed,
    // 4294967295 would be -1 and come before 1; compared as text, 10 would come before 9 and
    // 12/31/23 after 01/01/24. The int64 extremes would overflow a comparison by subtraction. In
    // texts, case is a tie-break: a, A, ab, b, B.
    const Case cases[] = {
        {"int", DSV_INT, 0, {u"3", nullptr, u"-1", u"2"}, "NULL -1 2 3", "3 2 -1 NULL"},
        {"unsigned_int", DSV_INT, kColumnUnsigned, {u"4294967295", u"1"}, "1 4294967295", "4294967295 1"},
        {"int64",
         DSV_INT64,
         0,
         {u"9223372036854775807", u"-9223372036854775808", u"0"},
         "-9223372036854775808 0 9223372036854775807",
         "9223372036854775807 0 -9223372036854775808"},
        {"numbers_as_text",
         DSV_TEXT,
         kColumnNumericText,
         {u"10", u"9", u"-1", u"-2", u"-1.25", u"-1.2", u"0.5", nullptr},
         "NULL -2 -1.25 -1.2 -1 0.5 9 10",
         "10 9 0.5 -1 -1.2 -1.25 -2 NULL"},
        {"text_ignores_case_then_lower_first",
         DSV_TEXT,
         0,
         {u"b", u"A", u"a", u"B", u"_x", u"ab"},
         "_x a A ab b B",
         "B b ab A a _x"},
        {"date_time",
         DSV_DATETIME,
         0,
         {u"2024-02-01", u"2023-12-31 23:59:59", u"2024-01-01"},
         "12/31/23 23:59:59 01/01/24 02/01/24",
         "02/01/24 01/01/24 12/31/23 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDBDataSet set;
        set.AddColumn(c.type, u"value");
        set.AddColumnFlags(0, c.flags);
        for (const char16_t* value : c.values) {
            const int row = set.AddRow();
            if (value) {
                ASSERT_TRUE(set.SetCellFromText(row, 0, value)) << U8(value);
            }
        }
        // The first call sorts ascending; the same call again flips the key, which is why a case
        // needs a fresh set.
        ASSERT_TRUE(set.SortByColumn(0, false));
        EXPECT_EQ(ColumnTexts(set, 0), c.ascending);
        ASSERT_TRUE(set.SortByColumn(0, false));
        EXPECT_EQ(ColumnTexts(set, 0), c.descending);
    }
}

TEST(DataSetSortTest, NaNSortsAfterEveryNumber) {
    SDBDataSet set;
    set.AddColumn(DSV_DOUBLE, u"x");
    for (double value : {3.0, kNaN, -kInf, 1.0, -kNaN, kInf, 0.0}) {
        set.SetDouble(set.AddRow(), 0, value);
    }
    set.SortByColumn(0, false);
    std::vector<double> order;
    for (int row = 0; row < set.GetRowCount(); ++row) {
        order.push_back(set.GetDouble(row, 0));
    }
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[0], -kInf);
    // The seven values sort to -inf, 0, 1, 3, inf and two NaNs, so index 4 is the last one before
    // the NaNs.
    EXPECT_EQ(order[4], kInf);
    EXPECT_TRUE(std::isnan(order[5]) && std::isnan(order[6]));
    // NaN compares equal to NaN and greater than infinity in both argument orders. The built-in
    // less and greater are false for NaN either way, which would give the sort no consistent
    // order.
    EXPECT_EQ(set.CompareRows(5, 6, 0), 0);
    EXPECT_GT(set.CompareRows(5, 4, 0), 0);
    EXPECT_LT(set.CompareRows(4, 5, 0), 0);
}

TEST(DataSetSortTest, KeysToggleAndAddAndTheSortIsStable) {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"group");
    set.AddColumn(DSV_INT, u"seq");
    // Rows with odd seq are in group 1 and rows with even seq in group 2, so the seq column alone
    // shows how ties were ordered.
    const int groups[] = {2, 1, 2, 1, 2, 1};
    for (int seq = 0; seq < 6; ++seq) {
        const int row = set.AddRow();
        set.SetInt(row, 0, groups[seq]);
        set.SetInt(row, 1, seq);
    }
    set.SortByColumn(0, false);
    EXPECT_EQ(ColumnTexts(set, 1), "1 3 5 0 2 4") << "equal keys keep their order";
    // Flipping reverses the key, not the rows: turning the ascending result upside down would give
    // 4 2 0 5 3 1.
    set.SortByColumn(0, false);
    EXPECT_EQ(ColumnTexts(set, 1), "0 2 4 1 3 5") << "descending, still stable";

    // Adding a key keeps the first as primary; clicking it again flips it.
    set.SortByColumn(1, /*add_key=*/true);
    EXPECT_EQ(ColumnTexts(set, 1), "0 2 4 1 3 5");
    // The second call with add_key finds seq already among the keys and flips that key alone: the
    // groups stay 2 then 1, and seq runs down inside them.
    set.SortByColumn(1, /*add_key=*/true);
    EXPECT_EQ(ColumnTexts(set, 1), "4 2 0 5 3 1");
    ASSERT_EQ(set.GetSortSpec().GetCount(), 2);
    EXPECT_EQ(set.GetSortSpec()[0].column, 0);

    // GetColumnTitle also reports the sort through the format: the direction as a flag and the
    // key's position, counted from 1, in bits of number_format. Reset keeps the marks of one title
    // out of the next.
    SCellFormat title;
    EXPECT_EQ(U8(set.GetColumnTitle(1, title)), "seq");
    EXPECT_TRUE(title.flags & kCellSortDescending);
    EXPECT_EQ((title.number_format & kSortPositionMask) >> kSortPositionShift, 2u);
    title.Reset();
    set.GetColumnTitle(0, title);
    EXPECT_TRUE(title.flags & kCellSortDescending);
    EXPECT_EQ((title.number_format & kSortPositionMask) >> kSortPositionShift, 1u);

    // Without add-key the clicked secondary key flips and becomes the only key.
    set.SortByColumn(1, false);
    EXPECT_EQ(set.GetSortSpec().GetCount(), 1);
    EXPECT_EQ(ColumnTexts(set, 1), "0 1 2 3 4 5");
    title.Reset();
    set.GetColumnTitle(0, title);
    EXPECT_FALSE(title.flags & (kCellSortAscending | kCellSortDescending));
}

// Random data with NULLs, duplicates, NaN, case variants and shared prefixes:
// whatever the keys, every pair of neighbours must be in order by the full
// value comparison, key by key, and ties must keep the loading order.
TEST(DataSetSortTest, SortedRowsAgreeWithTheValueOrderForEveryKeyChoice) {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"int");
    set.AddColumn(DSV_DOUBLE, u"double");
    set.AddColumn(DSV_TEXT, u"text");
    set.AddColumn(DSV_TEXT, u"number");
    set.AddColumn(DSV_INT64, u"seq");
    set.AddColumnFlags(3, kColumnNumericText);
    // A fixed seed gives the same rows on each run. The sequence of mt19937 is set by the
    // standard, and plain remainders stand in place of the library distributions, whose results
    // may differ between implementations.
    std::mt19937 random(20240131);
    const char16_t* const words[] = {u"prefix_a", u"Prefix_A", u"prefix_b", u"pre", u"PREFIX_A", u"zeta", u"Z", u"é"};
    const char16_t* const numbers[] = {u"1.50", u"1.5", u"-0.25", u"100", u"99.999", u"-100", u"0", u"007"};
    constexpr int kRows = 3000;
    for (int row = 0; row < kRows; ++row) {
        set.AddRow();
        if (random() % 7 != 0) {
            set.SetInt(row, 0, static_cast<int>(random() % 20) - 10);
        }
        // Of nine picks, 0 stores NaN, 1 to 6 store quarter steps from -6.25 to 6, and 7 and 8
        // leave the cell NULL.
        const unsigned pick = random() % 9;
        if (pick < 7) {
            set.SetDouble(row, 1, pick == 0 ? kNaN : (static_cast<double>(random() % 50) - 25) / 4);
        }
        if (random() % 9 != 0) {
            set.SetText(row, 2, words[random() % 8]);
        }
        if (random() % 9 != 0) {
            set.SetText(row, 3, numbers[random() % 8]);
        }
        set.SetInt64(row, 4, row);
    }
    for (int primary = 0; primary < 4; ++primary) {
        for (int secondary = 0; secondary < 4; ++secondary) {
            // Bit 0 turns the primary key descending and bit 1 the secondary, so 3 turns both.
            // Where the two columns are the same, bit 1 has no effect.
            for (int flips = 0; flips < 4; ++flips) {
                SCOPED_TRACE("primary " + std::to_string(primary) + " secondary " + std::to_string(secondary) +
                             " flips " + std::to_string(flips));
                SDBDataSet copy(set);
                copy.SortByColumn(4, false); // back to loading order
                copy.SortByColumn(primary, false);
                if (flips & 1) {
                    copy.SortByColumn(primary, false);
                }
                // Adding a column that is already a key would flip it rather than add a second
                // key.
                if (secondary != primary) {
                    copy.SortByColumn(secondary, true);
                    if (flips & 2) {
                        copy.SortByColumn(secondary, true);
                    }
                }
                const KSortSpec& keys = copy.GetSortSpec();
                // Checking neighbours is enough, as an ordering that holds for each adjacent pair
                // holds for the whole.
                for (int row = 1; row < kRows; ++row) {
                    int order = 0;
                    for (const SSortKey& key : keys) {
                        order = copy.CompareRows(row - 1, row, key.column);
                        if (!key.ascending) {
                            order = -order;
                        }
                        if (order != 0) {
                            break;
                        }
                    }
                    // Ties keep rising in seq under descending keys too, so this result is not
                    // negated. As seq is unique, order cannot stay 0.
                    if (order == 0) {
                        order = copy.GetInt64(row - 1, 4) < copy.GetInt64(row, 4) ? -1 : 1;
                    }
                    ASSERT_LT(order, 0) << "rows " << row - 1 << " and " << row;
                }
            }
        }
    }
}

// Texts holding a NUL sort and filter by every unit: the NUL sorts below
// every other character, and texts that differ only after it differ.
TEST(DataSetSortTest, TextsHoldingANulSortAndFilterWhole) {
    using namespace std::string_view_literals;
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"v");
    for (const std::u16string_view value : {u"a\0c"sv, u"aa"sv, u"a\0b"sv, u"a"sv, u"A\0b"sv}) {
        ASSERT_TRUE(set.SetTextView(set.AddRow(), 0, value));
    }
    ASSERT_TRUE(set.SortByColumn(0, false));
    std::string order;
    for (int row = 0; row < set.GetRowCount(); ++row) {
        order += U8(set.GetValueText(row, 0)) + " ";
    }
    // NUL sorts below a, which puts a-NUL-c before aa, and the plain a goes first as their prefix.
    // Case decides between texts that otherwise agree, so A-NUL-b stands between a-NUL-b and
    // a-NUL-c. GetValueText shows the NUL as U+2400.
    EXPECT_EQ(order, "a a\u2400b A\u2400b a\u2400c aa ");
    // Row 1 is a-NUL-b after the sort. A comparison that stopped at the NUL would keep rows 0 and
    // 3 too, and one that ignored case would keep row 2.
    set.FilterRows(1, 1, 0, EFilterMode::KeepEqual);
    EXPECT_EQ(ShownRows(set), "1");
}

TEST(DataSetFilterTest, ModesKeepTheRowsTheySayAndHiddenRowsStayHidden) {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"x");
    // The cast gives the list one element type; a bare nullptr would not deduce alongside the
    // string literals.
    for (const char16_t* value : {u"5", u"3", static_cast<const char16_t*>(nullptr), u"5", u"8"}) {
        const int row = set.AddRow();
        if (value) {
            set.SetCellFromText(row, 0, value);
        }
    }
    struct Case {
        const char* name;
        EFilterMode mode;
        int reference_row;
        std::string shown;
    };
    // With 5 as the reference, NULL counts as different and as below; with NULL as the reference,
    // every value is above.
    const Case cases[] = {
        {"keep_equal", EFilterMode::KeepEqual, 0, "03"},
        {"keep_different", EFilterMode::KeepDifferent, 0, "124"},
        {"keep_below_null_is_lowest", EFilterMode::KeepBelow, 0, "12"},
        {"keep_above", EFilterMode::KeepAbove, 0, "4"},
        {"keep_equal_to_null", EFilterMode::KeepEqual, 2, "2"},
        {"keep_above_null", EFilterMode::KeepAbove, 2, "0134"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filters add to what is hidden, so ShowAll must come first, or a case would start from
        // the rows left by the one before.
        set.FilterRows(0, 0, 0, EFilterMode::ShowAll);
        EXPECT_EQ(ShownRows(set), "01234");
        set.FilterRows(c.reference_row, c.reference_row, 0, c.mode);
        EXPECT_EQ(ShownRows(set), c.shown);
    }
    set.FilterRows(0, 0, 0, EFilterMode::ShowAll);
    // The range may run past the end: of rows 3 to 9 the set has 3 and 4, and both are hidden.
    set.FilterRows(3, 9, 0, EFilterMode::HideRows);
    EXPECT_EQ(ShownRows(set), "012");
    // Values above 3 are in rows 0, 3 and 4, but the range has already hidden 3 and 4.
    set.FilterRows(1, 1, 0, EFilterMode::KeepAbove);
    EXPECT_EQ(ShownRows(set), "0") << "rows hidden before stay hidden";
    set.FilterRows(7, 7, 0, EFilterMode::KeepEqual); // a bad reference changes nothing
    EXPECT_EQ(ShownRows(set), "0");
}

TEST(DataSetTotalsTest, TotalsCoverShownRowsOfNumericColumns) {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"int");
    set.AddColumn(DSV_INT64, u"unsigned64");
    set.AddColumn(DSV_DOUBLE, u"double");
    set.AddColumn(DSV_TEXT, u"number");
    set.AddColumn(DSV_TEXT, u"text");
    set.AddColumnFlags(1, kColumnUnsigned);
    set.AddColumnFlags(3, kColumnNumericText);
    set.SetColumnDecimals(2, 2);
    const char16_t* const rows[][5] = {
        {u"1", u"18446744073709551615", u"1.25", u"10.5", u"a"},
        {u"2", u"1", u"2.5", u"-0.5", u"b"},
        {u"1000", u"1000", u"1000", u"1000", u"c"}, // hidden below
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& values : rows) {
        const int row = set.AddRow();
        for (int column = 0; column < 5; ++column) {
            if (values[column]) {
                set.SetCellFromText(row, column, values[column]);
            }
        }
    }
    // Marked before ComputeTotals, which leaves hidden rows out: a thousand in any of the sums
    // would show that the row was counted.
    set.SetRowMark(2, kRowMarkHidden);
    set.ComputeTotals();
    EXPECT_EQ(set.GetColumnTotal(0), 3.0);
    // As a double the first value rounds to 2^64, and adding 1 changes nothing at that size. Read
    // as signed it would be -1 and the total 0.
    EXPECT_EQ(set.GetColumnTotal(1), 18446744073709551615.0 + 1.0);
    EXPECT_EQ(set.GetColumnTotal(2), 3.75);
    EXPECT_EQ(set.GetColumnTotal(3), 10.0);
    EXPECT_EQ(set.GetColumnTotal(4), 0.0);
    SCellFormat format;
    EXPECT_EQ(U8(set.GetHeaderText(kHeaderTotal, -1, 0, format)), "3");
    EXPECT_EQ(U8(set.GetHeaderText(kHeaderTotal, -1, 2, format)), "3.75");
    EXPECT_EQ(U8(set.GetHeaderText(kHeaderTotal, -1, 4, format)), "");
}

TEST(DataSetGridFaceTest, CellsTitlesAndValuesAsTheGridSeesThem) {
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"Name");
    set.AddColumn(DSV_TEXT_FIXED, u"Raw");
    set.AddColumn(DSV_INT, u"Id");
    set.AddColumn(DSV_BINARY, u"Bytes");
    set.SetColumnTypeName(0, u"varchar(30)");
    SCellFormat column_format;
    column_format.back_color = 0x00FF00;
    set.SetColumnFormat(2, column_format);
    const int row = set.AddRow();
    set.SetText(row, 0, u"alpha");
    set.SetText(row, 1, u"NOT SUPPORTED TYPE");
    set.SetInt(row, 2, 7);
    const std::uint8_t bytes[] = {1, 2, 3};
    set.InitBinary(row, 3);
    set.AppendBinary(row, 3, bytes, 3);
    set.AddRow(); // all NULL

    EXPECT_EQ(set.FindColumn(u"id"), 2);
    EXPECT_EQ(set.FindColumn(u"missing"), -1);
    SCellFormat format;
    EXPECT_EQ(U8(set.GetHeaderText(kHeaderTypeName, -1, 0, format)), "varchar(30)");
    EXPECT_EQ(U8(set.GetHeaderText(kHeaderTypeName, -1, 2, format)), "");

    format.Reset();
    EXPECT_EQ(U8(set.GetCellText(row, 2, format)), "7");
    EXPECT_EQ(format.back_color, 0x00FF00u);
    EXPECT_FALSE(format.IsNullCell());
    format.Reset();
    EXPECT_EQ(U8(set.GetCellText(row, 1, format)), "NOT SUPPORTED TYPE");
    EXPECT_EQ(format.text_color, 0x0000FFu) << "unconverted values show in red";
    format.Reset();
    // A NULL cell and a missing cell both give an empty text; the mark in the format is what tells
    // the grid that a cell is NULL.
    EXPECT_EQ(U8(set.GetCellText(1, 0, format)), "");
    EXPECT_TRUE(format.IsNullCell());
    EXPECT_EQ(U8(set.GetCellText(9, 0, format)), "");

    SCellValue value;
    ASSERT_TRUE(set.GetCellValue(row, 0, value));
    EXPECT_EQ(value.type, DSV_TEXT);
    EXPECT_EQ(U8(value.value.text), "alpha");
    ASSERT_TRUE(set.GetCellValue(row, 2, value));
    EXPECT_EQ(value.value.int32, 7);
    ASSERT_TRUE(set.GetCellValue(row, 3, value));
    EXPECT_EQ(value.value.bytes.count, 3);
    EXPECT_EQ(value.value.bytes.data[2], 3);
    // A NULL cell returns false and sets the type to none, so the bytes that value held from the
    // call before are not taken for its content.
    EXPECT_FALSE(set.GetCellValue(1, 2, value));
    EXPECT_EQ(value.type, DSV_NONE);

    EXPECT_EQ(set.GetRowHeight(row, 18), 18);
    // A mark of 40 is taken as the row's own height, in place of the default of 18 passed in.
    set.SetRowMark(row, 40);
    EXPECT_EQ(set.GetRowHeight(row, 18), 40);
    EXPECT_EQ(set.GetColumnWidth(0), kColumnWidthAuto);
    EXPECT_EQ(set.FindRowByName(u"ALPHA"), 0);
    EXPECT_EQ(set.FindRowByName(u"beta"), -1);
}

} // namespace
