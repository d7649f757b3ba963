// Variant columns: a column whose values each carry their own type, made
// from a typed column in place when values of other types join it.

#include "dbaccess/data_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/db_command.h"
#include "dbaccess/tests/data_set_test_support.h"
#include "platform/core/c_string.h"

namespace {

// Returns one cell as FormatCell writes it for the SQL literal export, with a single quote for
// both quote arguments. The tests compare these literals because they tell types apart that look
// alike as plain text: the number 42 gives 42, the text gives '42'.
std::string SqlLiteral(SDBDataSet& set, int row, int column) {
    CString out;
    set.FormatCell(row, column, kExportSqlLiteral, out, u'\'', u'\'');
    return U8(out.View());
}

// Joins the literals of a column from the first row to the last with single blanks, so one string
// comparison covers the values, their order and the NULL rows.
std::string Literals(SDBDataSet& set, int column) {
    std::string out;
    for (int row = 0; row < set.GetRowCount(); ++row) {
        out += (row > 0 ? " " : "") + SqlLiteral(set, row, column);
    }
    return out;
}

// A date-time column and a column of hexadecimal text (a driver's X'..'
// literals), two rows and a NULL each, made variant; then one value of
// every other type joins each.
TEST(VariantColumnTest, TurnsVariantInPlaceAndHoldsEveryTypeBesideTheValuesItHad) {
    SDBDataSet set;
    const int date = set.AddColumn(DSV_DATETIME, u"d");
    const int hex = set.AddColumn(DSV_TEXT, u"b");
    set.AddColumnFlags(date, kColumnTimestamp);
    set.AddColumnFlags(hex, kColumnHexText | kColumnVarText);
    // Day 1 goes to row 0 and day 2 to row 1. The second hexadecimal value, X'', is an empty byte
    // string, which has to stay distinct from the NULL of the next row.
    for (int day = 1; day <= 2; ++day) {
        const int row = set.AddRow();
        set.SetDateTime(row, date, SDateTime::Make(2024, 2, day, 10, 30));
        set.SetText(row, hex, day == 1 ? u"X'0102'" : u"X''");
    }
    // Row 2 gets no value in either column, so both cells are NULL.
    set.AddRow();
    // These texts are taken while the columns still have their first types; the same calls after
    // the change must return the same strings.
    const std::string dates_before = Literals(set, date);
    const std::string shown_before = ColumnTexts(set, date);
    const std::string hex_before = Literals(set, hex);
    // The copy has to be made before MakeVariantColumn, since it is there to show that changing
    // the set leaves an earlier copy's column type alone.
    const SDBDataSet snapshot(set);

    ASSERT_TRUE(set.MakeVariantColumn(date));
    ASSERT_TRUE(set.MakeVariantColumn(hex));
    // A column that is already variant is refused with false.
    EXPECT_FALSE(set.MakeVariantColumn(hex)) << "once";
    EXPECT_EQ(set.GetColumnType(date), DSV_VARIANT);
    EXPECT_EQ(Literals(set, date), dates_before);
    EXPECT_EQ(ColumnTexts(set, date), shown_before);
    EXPECT_EQ(Literals(set, hex), hex_before);
    EXPECT_EQ(set.GetDateTime(1, date), SDateTime::Make(2024, 2, 2, 10, 30));
    EXPECT_EQ(const_cast<SDBDataSet&>(snapshot).GetColumnType(date), DSV_DATETIME) << "a copy keeps its column";

    const std::int64_t integer = 20240229;
    // The sum is not exactly 0.3 as a double. It takes 17 significant digits to write it so that
    // it reads back unchanged, so output rounded to fewer digits fails this case.
    const double real = 0.1 + 0.2;
    // The zero byte comes first, so a value cut at a zero would lose both bytes.
    const std::vector<unsigned char> bytes = {0x00, 0xFF};
    const std::u16string text = u"not a date";
    struct Case {
        const char* name;
        DSV_TYPE type;
        const void* data;
        // Counts UTF-16 units for a text and bytes for a byte string. The integer and the double
        // pass 0, as their type alone fixes their size.
        int count;
        std::string literal;
        std::string shown;
    };
    const Case kCases[] = {
        {"integer", DSV_INT64, &integer, 0, "20240229", "20240229"},
        {"real_every_digit", DSV_DOUBLE, &real, 0, "0.30000000000000004", "0.30000000000000004"},
        {"text", DSV_TEXT, text.c_str(), static_cast<int>(text.size()), "'not a date'", "not a date"},
        {"empty_text", DSV_TEXT, u"", 0, "''", ""},
        {"bytes", DSV_BINARY, bytes.data(), 2, "X'00FF'", "00FF"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each pass adds its own row, so a case uses two rows and leaves the other column NULL in
        // each. With rows 0 to 2 filled above, the integer lands in row 3 for the dates and row 4
        // for the hexadecimal column, the real in 5 and 6, the text in 7 and 8. The fixed row
        // numbers after the loop depend on this order.
        for (const int column : {date, hex}) {
            const int row = set.AddRow();
            ASSERT_TRUE(set.SetTypedValue(row, column, c.type, c.data, c.count));
            EXPECT_EQ(set.GetCellType(row, column), c.type);
            EXPECT_EQ(SqlLiteral(set, row, column), c.literal);
            EXPECT_EQ(U8(set.GetValueText(row, column)), c.shown);
            // A delimited field and a workbook's cell take the value in its type.
            CString field;
            set.FormatCell(row, column, kExportDelimited, field, u'"', u'"');
            // Only texts get the field quotes. A byte string keeps its X'..' form here, although
            // its shown text is the bare digits, and numbers are written as shown.
            EXPECT_EQ(U8(field.View()), c.type == DSV_TEXT     ? "\"" + c.shown + "\""
                                        : c.type == DSV_BINARY ? "X'00FF'"
                                                               : c.shown);
            SCellValue value;
            set.GetCellValue(row, column, value);
            EXPECT_EQ(value.type, c.type);
        }
    }
    // Typed getters follow each cell's type.
    const int integer_row = 3;
    EXPECT_EQ(set.GetInt64(integer_row, date), integer);
    EXPECT_EQ(set.GetInt(integer_row, date), integer);
    // A getter of another type throws for this cell instead of converting the integer, even though
    // the column once held date-times.
    EXPECT_THROW(set.GetText(integer_row, date), DBException);
    EXPECT_THROW(set.GetDateTime(integer_row, date), DBException);
    EXPECT_EQ(set.GetCellType(2, date), DSV_DATETIME) << "a NULL reads as the type the column held";
    // A plain text in the hexadecimal column is a text, not a byte string.
    EXPECT_EQ(SqlLiteral(set, 8, hex), "'not a date'");
    // DSV_VARIANT describes a column and not a value, so a cell cannot be given it as its type.
    EXPECT_FALSE(set.SetTypedValue(0, date, DSV_VARIANT, &integer, 0));
}

// Sorting and filtering a variant column neither throws nor mixes the
// types: NULL, the numbers by value (integers and doubles together), then
// date-times, texts and byte strings.
TEST(VariantColumnTest, SortsAndFiltersByTypeThenValue) {
    SDBDataSet set;
    const int column = set.AddColumn(DSV_INT64, u"v");
    // Holds the row number from before the sort, so reading this column afterwards gives the order
    // in which the rows were moved.
    const int id = set.AddColumn(DSV_INT, u"id");
    set.MakeVariantColumn(column);
    const std::int64_t three = 3;
    const std::int64_t two = 2;
    const std::int64_t big = 9007199254740993; // beyond a double's integers
    const double two_and_a_half = 2.5;
    const double three_real = 3.0;
    // One less than the integer above, which rounds to this same double. Comparing the two as
    // doubles would make them equal; they must be ordered by their exact values.
    const double big_real = 9007199254740992.0;
    const unsigned char byte = 0x7F;
    const SDateTime when = SDateTime::Make(2024, 2, 29);
    struct Value {
        DSV_TYPE type;
        const void* data;
        int count;
    };
    const Value kValues[] = {
        {DSV_TEXT, u"b", 1},    {DSV_INT64, &three, 0},       {DSV_DOUBLE, &two_and_a_half, 0},
        {DSV_NONE, nullptr, 0}, {DSV_BINARY, &byte, 1},       {DSV_INT64, &two, 0},
        {DSV_TEXT, u"a", 1},    {DSV_DOUBLE, &three_real, 0}, {DSV_DATETIME, &when, 0},
        {DSV_INT64, &big, 0},   {DSV_DOUBLE, &big_real, 0},
    };
    for (const Value& value : kValues) {
        const int row = set.AddRow();
        set.SetInt(row, id, row);
        // The entry without data leaves its cell unset, which makes row 3 the NULL.
        if (value.data != nullptr) {
            ASSERT_TRUE(set.SetTypedValue(row, column, value.type, value.data, value.count));
        }
    }
    ASSERT_TRUE(set.SortByColumn(column, /*add_key=*/false));
    // By original row: NULL (3), then 2 (5), 2.5 (2), 3 (1), 3.0 (7), the big double (10), the big
    // integer (9), the date (8), "a" (6), "b" (0) and the byte (4). The equal 3 and 3.0 keep the
    // order they were added in.
    EXPECT_EQ(ColumnTexts(set, id), "3 5 2 1 7 10 9 8 6 0 4");

    // Row numbers now mean sorted positions. Position 3 holds the integer 3, whose id is 1, and
    // its value is the one the filter keeps.
    set.FilterRows(3, 3, column, EFilterMode::KeepEqual);
    std::string shown;
    for (int row = 0; row < set.GetRowCount(); ++row) {
        // Filtered rows stay in the set and in GetRowCount; only their mark tells that they are
        // hidden.
        if (set.GetRowMark(row) != kRowMarkHidden) {
            shown += (shown.empty() ? "" : " ") + U8(set.GetValueText(row, id));
        }
    }
    EXPECT_EQ(shown, "1 7") << "3 and 3.0 are equal";

    // All rows are shown again before the totals are taken. The expected sum has the six numbers;
    // the NULL, date, texts and byte add nothing to it.
    set.FilterRows(0, 0, column, EFilterMode::ShowAll);
    set.ComputeTotals();
    EXPECT_DOUBLE_EQ(set.GetColumnTotal(column), 2 + 2.5 + 3 + 3 + 9007199254740993.0 + 9007199254740992.0);
}

// Text typed into a variant column becomes the value the text reads as.
TEST(VariantColumnTest, TextTypedInTakesTheTypeItReadsAs) {
    SDBDataSet set;
    const int dates = set.AddColumn(DSV_DATETIME, u"d");
    const int untyped = set.AddColumn(DSV_TEXT, u"u");
    set.MakeVariantColumn(dates);
    set.MakeVariantColumn(untyped);
    set.AddRow();
    struct Case {
        const char* name;
        int column;
        const char16_t* typed;
        DSV_TYPE type; // DSV_NONE: NULL
        // An empty string skips the literal check, as the date case is compared through
        // GetDateTime after the loop.
        std::string literal;
    };
    // Quotes around the typed text force a text and are taken off. X'0g' is no valid byte literal,
    // so the whole input is kept as text, and its own quotes are doubled in the literal:
    // 'X''0g'''. A date is recognised only in the column that held date-times before.
    const Case kCases[] = {
        {"digits", untyped, u"42", DSV_INT64, "42"},
        {"negative_digits", dates, u"-7", DSV_INT64, "-7"},
        {"fraction", untyped, u"1.5", DSV_DOUBLE, "1.5"},
        {"quoted_digits", untyped, u"'42'", DSV_TEXT, "'42'"},
        {"quoted_empty", untyped, u"''", DSV_TEXT, "''"},
        {"word", dates, u"not a date", DSV_TEXT, "'not a date'"},
        {"byte_literal", untyped, u"X'00ff'", DSV_BINARY, "X'00FF'"},
        {"bad_byte_literal", untyped, u"X'0g'", DSV_TEXT, "'X''0g'''"},
        {"date_where_dates_were_held", dates, u"2024-02-29", DSV_DATETIME, ""},
        {"date_elsewhere_is_text", untyped, u"2024-02-29", DSV_TEXT, "'2024-02-29'"},
        {"empty_is_null", untyped, u"", DSV_NONE, "NULL"},
    };
    // Every case writes to row 0, so each value must fully replace the type and content left by
    // the case before.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(set.SetCellFromText(0, c.column, c.typed));
        // NULL is checked with IsNull because GetCellType still reports a type for a NULL cell.
        if (c.type == DSV_NONE) {
            EXPECT_TRUE(set.IsNull(0, c.column));
        } else {
            EXPECT_EQ(set.GetCellType(0, c.column), c.type);
        }
        if (!c.literal.empty()) {
            EXPECT_EQ(SqlLiteral(set, 0, c.column), c.literal);
        }
    }
    // The date case is the last one that writes to this column, so its value is still there.
    EXPECT_EQ(set.GetDateTime(0, dates), SDateTime::Make(2024, 2, 29));
}

// A text holding a NUL keeps every unit in a variant column: one the
// column held before it turned variant, one of its own set by the fetch or
// typed in, one copied from another set; it sorts by every unit.
TEST(VariantColumnTest, TextsHoldingANulAreKeptWhole) {
    using namespace std::string_view_literals;
    SDBDataSet set;
    const int column = set.AddColumn(DSV_TEXT, u"v");
    set.AddColumnFlags(column, kColumnVarText);
    const int held_row = set.AddRow();
    ASSERT_TRUE(set.SetTextView(held_row, column, u"a\0b"sv));
    ASSERT_TRUE(set.MakeVariantColumn(column));
    const int own_row = set.AddRow();
    ASSERT_TRUE(set.SetTypedValue(own_row, column, DSV_TEXT, u"a\0a", 3));
    const int typed_row = set.AddRow();
    // An octal escape takes at most three digits, so \0002 is a NUL followed by the digit 2.
    // Without its quotes the typed text has three units: 1, NUL, 2.
    ASSERT_TRUE(set.SetCellFromText(typed_row, column, u"'1\0002'"sv));
    const std::int64_t integer = 5;
    ASSERT_TRUE(set.SetTypedValue(set.AddRow(), column, DSV_INT64, &integer, 0));
    SDBDataSet copy;
    // The column is the first one in both sets, which lets the checks below use one index for
    // either.
    copy.AddColumnLike(*set.GetColumn(column), u"v");
    const int copied_row = copy.AddRow();
    ASSERT_TRUE(copy.CopyVariantValue(copied_row, column, set, own_row, column));

    struct Case {
        const char* name;
        SDBDataSet* set;
        int row;
        std::u16string_view text;
        std::string shown;
    };
    const Case kCases[] = {
        {"held_before", &set, held_row, u"a\0b"sv, "a\u2400b"},
        {"own", &set, own_row, u"a\0a"sv, "a\u2400a"},
        {"typed_in", &set, typed_row, u"1\0002"sv, "1\u24002"},
        {"copied", &copy, copied_row, u"a\0a"sv, "a\u2400a"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set->GetCellType(c.row, column), DSV_TEXT);
        EXPECT_TRUE(c.set->TextHoldsNul(c.row, column));
        EXPECT_EQ(c.set->GetTextView(c.row, column), c.text);
        EXPECT_EQ(U8(c.set->GetValueText(c.row, column)), c.shown);
    }
    EXPECT_EQ(set.GetInt64(3, column), integer) << "the value after a counted text";
    ASSERT_TRUE(set.SortByColumn(column, /*add_key=*/false));
    // The last two texts differ only after the NUL. A comparison that stopped there would find
    // them equal and could leave "a, NUL, b" from row 0 in front.
    EXPECT_EQ(ColumnTexts(set, column), "5 1\u24002 a\u2400a a\u2400b");
}

} // namespace
