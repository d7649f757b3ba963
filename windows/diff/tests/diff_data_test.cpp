/*
 * Checks how rows of data sets are compared, coloured, exported, streamed in blocks and copied
 * from a selection. Small sets are built in memory and handed to SCompared, which gives them to
 * two CDiffData sides, lets the engine fill both lists of marks and wires a result to each side.
 * Tests then read marks, cell text and background colours back from those results. The tests on
 * appended blocks and on compare keys work on CDiffData directly, and the selection tests first
 * cut their sets out of a larger one with CopyDataSetSelection.
 */
#include "windows/diff/diff_data.h"

#include <gtest/gtest.h>

#include "grid/format/value_format.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using SRows = std::vector<std::vector<std::u16string>>;

// A set of text columns named c0, c1, ... holding the rows.
SDBDataSet MakeSet(const SRows& rows, int columns) {
    SDBDataSet set;
    for (int column = 0; column < columns; ++column) {
        // The number is a single character counted up from '0', so names stay digits for at most
        // ten columns, c0 to c9; the widest set here uses exactly ten.
        const std::u16string name = u"c" + std::u16string(1, static_cast<char16_t>(u'0' + column));
        set.AddColumn(DSV_TEXT, name.c_str());
    }
    for (const auto& values : rows) {
        const int row = set.AddRow();
        for (int column = 0; column < columns; ++column) {
            // Indexes the row without a bounds check, so a row must hold at least as many cells as
            // the columns asked for.
            set.SetText(row, column, values[static_cast<std::size_t>(column)].c_str());
        }
    }
    return set;
}

// Runs one whole comparison in its constructor and keeps both sides and both results together. The
// results are wired to addresses of members of this same object, so it must stay in place for as
// long as the results are read.
struct SCompared {
    CDiffData left;
    CDiffData right;
    CDataDiffResult left_result;
    CDataDiffResult right_result;

    SCompared(const SDBDataSet& left_set, const SDBDataSet& right_set) {
        left.SetData(left_set);
        right.SetData(right_set);
        KDiffEngine engine;
        // An EXPECT and not an ASSERT, because GoogleTest's fatal assertions return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(engine.Compare(left, right, left_result.GetMarks(), right_result.GetMarks()));
        // The sets wired are the ones the sides hold, not the constructor's arguments: callers
        // pass temporaries that are gone once the object is built. Each result gets its own side's
        // set first, then the other side's set and marks, so the two calls mirror each other.
        left_result.Wire(&left, &left.GetDataSet(), &left.GetDataSet(), &right.GetDataSet(), &right_result.GetMarks());
        right_result.Wire(&right, &right.GetDataSet(), &right.GetDataSet(), &left.GetDataSet(),
                          &left_result.GetMarks());
    }
};

// The colour comes as a by-product of asking for the text: GetCellText fills the format it is
// given. A fresh format per call keeps one cell's colour from leaking into the next.
COLORREF Back(CDataDiffResult& result, int row, int column) {
    SCellFormat format;
    result.GetCellText(row, column, format);
    return format.back_color;
}

// The columns of a row painted yellow, as "0 3".
std::string YellowColumns(CDataDiffResult& result, int row) {
    // Column numbers are those of the side asked, so two sides with different column counts can
    // give different lists for the same row. A row without yellow cells gives an empty string.
    std::string columns;
    for (int column = 0; column < result.GetColumnCount(); ++column) {
        if (Back(result, row, column) == kDiffChangedBack) {
            columns += (columns.empty() ? "" : " ") + std::to_string(column);
        }
    }
    return columns;
}

// In the first case both rows join to "abc" when their cells are run together, and in the last
// both join to "x", so a comparison of the joined text would call them equal.
TEST(DiffDataTest, RowsAreComparedColumnByColumnNotAsOneRunOfText) {
    const struct {
        const char* name;
        SRows left;
        SRows right;
        int columns;
        bool equal;
    } kCases[] = {
        {"split moved", {{u"ab", u"c"}}, {{u"a", u"bc"}}, 2, false},
        {"same", {{u"ab", u"c"}}, {{u"ab", u"c"}}, 2, true},
        {"empty cell moved", {{u"", u"x"}}, {{u"x", u""}}, 2, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SCompared compared(MakeSet(c.left, c.columns), MakeSet(c.right, c.columns));
        // Two unequal rows facing each other share one changed row; a count of 2 would mean they
        // were shown as a deletion and an insertion.
        ASSERT_EQ(compared.left_result.GetMarks().GetCount(), 1);
        EXPECT_EQ(compared.left_result.GetMark(0), c.equal ? kDiffSame : kDiffChanged);
    }
}

TEST(DiffDataTest, ChangedRowsAreYellowOnlyWhereTheCellsDiffer) {
    std::vector<std::u16string> base;
    for (int column = 0; column < 10; ++column) {
        // Gives v0 to v9. The changed copy differs from it in column 6 alone, which is why "6" is
        // the whole answer expected on both sides.
        base.push_back(u"v" + std::u16string(1, static_cast<char16_t>(u'0' + column)));
    }
    std::vector<std::u16string> changed = base;
    changed[6] = u"other";
    const SRows one_column_left = {{u"a"}, {u"b"}};
    const SRows three_left = {{u"a", u"1", u"2"}, {u"b", u"1", u"2"}};

    // The equal first row keeps the edited one at row 1 and also serves as the case in which
    // nothing may be yellow.
    SCompared ten(MakeSet({{u"same", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}, base}, 10),
                  MakeSet({{u"same", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}, changed}, 10));
    // When the column counts differ, the whole row is expected yellow, cells with equal text
    // included: column 0 holds "b" on both sides of row 1, yet it is in both "0 1 2" and "0".
    SCompared one_three(MakeSet(one_column_left, 1), MakeSet(three_left, 3));
    const struct {
        const char* name;
        CDataDiffResult& result;
        int row;
        const char* yellow;
    } kCases[] = {
        {"ten, left", ten.left_result, 1, "6"},
        {"ten, right", ten.right_result, 1, "6"},
        {"ten, equal row", ten.left_result, 0, ""},
        {"three beside one", one_three.right_result, 1, "0 1 2"},
        {"one beside three", one_three.left_result, 1, "0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(YellowColumns(c.result, c.row), c.yellow);
    }
    // The row header of a changed row is yellow too.
    SCellFormat header;
    // Row 1 is the edited row of the ten-column sets; the label is asked for by row, with -1 in
    // place of a column.
    ten.left_result.GetHeaderText(kHeaderRowLabel, 1, -1, header);
    EXPECT_EQ(header.back_color, kDiffChangedBack);
}

// A date-time shows the fraction it holds under every format of its
// column, after the seconds (which a format without them gets back), so
// values a microsecond apart never read alike; a whole second shows as the
// format has it.
TEST(DiffDataTest, DateTimesShowTheFractionTheyHold) {
    const struct {
        const char* name;
        int date_index; // -1: the column has no date-time format
        int time_index;
        const char16_t* value;
        const char* shown;
    } kCases[] = {
        {"no_format", -1, 0, u"2024-02-29 23:59:58.123456", "02/29/24 23:59:58.123456"},
        {"iso_seconds", kDateIso, kTimeHHmmss, u"2024-02-29 23:59:58.1234567", "2024-02-29 23:59:58.1234567"},
        {"iso_trailing_zeros", kDateIso, kTimeHHmmss, u"2024-02-29 23:59:58.5", "2024-02-29 23:59:58.5"},
        {"with_fraction_row", kDateIso, kTimeWithFraction, u"2024-02-29 23:59:58.000001", "2024-02-29 23:59:58.000001"},
        {"minutes_only", kDateIso, 3, u"2024-02-29 23:59:58.000001", "2024-02-29 23:59:58.000001"},
        {"date_only", kDateIso, kTimeNone, u"2024-02-29 23:59:58.25", "2024-02-29 23:59:58.25"},
        {"whole_second", kDateIso, 3, u"2024-02-29 23:59:58", "2024-02-29 23:59"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SDBDataSet sets[2];
        // Both sets get the same columns, format and id, so the date-time cell is the one place
        // where they can differ.
        for (SDBDataSet& set : sets) {
            set.AddColumn(DSV_TEXT, u"id");
            const int column = set.AddColumn(DSV_DATETIME, u"at");
            if (c.date_index >= 0) {
                SCellFormat format;
                format.SetDateTimeFormat(c.date_index, c.time_index, 0);
                set.SetColumnFormat(column, format);
            }
            set.AddRow();
            set.SetText(0, 0, u"1");
        }
        SDateTime value;
        ASSERT_TRUE(value.Parse(c.value));
        // The right set's cell is left unset and so stays NULL. That makes the pair a changed row,
        // and the text is checked on a row as the compare window would paint it.
        sets[0].SetDateTime(0, 1, value);
        SCompared compared(sets[0], sets[1]);
        ASSERT_EQ(compared.left_result.GetMark(0), kDiffChanged);
        SCellFormat format;
        const std::u16string shown(compared.left_result.GetCellText(0, 1, format));
        // Narrows each UTF-16 unit to a char, which loses nothing here because the expected texts
        // are plain ASCII, and lets a failure print readable text.
        EXPECT_EQ(std::string(shown.begin(), shown.end()), c.shown);
    }
}

TEST(DiffDataTest, InsertedDeletedAndGapRowsHaveTheirColoursAndGapsNoText) {
    SCompared compared(MakeSet({{u"a", u"1"}, {u"gone", u"1"}, {u"c", u"1"}}, 2),
                       MakeSet({{u"a", u"1"}, {u"c", u"1"}, {u"new", u"1"}}, 2));
    // a/a, gone/gap, c/c, gap/new
    ASSERT_EQ(compared.left_result.GetRowCount(), 4);
    // Row 1 holds "gone" on the left and a gap on the right; row 3 is the reverse, with "new" on
    // the right. Each pair of checks therefore looks at both halves of a one-sided row.
    EXPECT_EQ(Back(compared.left_result, 1, 0), kDiffDeletedBack);
    EXPECT_EQ(Back(compared.right_result, 1, 0), kDiffGapBack);
    EXPECT_EQ(Back(compared.right_result, 3, 1), kDiffInsertedBack);
    EXPECT_EQ(Back(compared.left_result, 3, 1), kDiffGapBack);
    SCellFormat format;
    EXPECT_EQ(std::u16string(compared.left_result.GetCellText(3, 0, format)), u"");
    EXPECT_EQ(std::u16string(compared.right_result.GetCellText(3, 0, format)), u"new");
    CString exported;
    // Exporting a gap succeeds like any other cell. The same string is then reused for the right
    // side and must end up as exactly "new", with nothing carried over from the first call.
    EXPECT_TRUE(compared.left_result.FormatCellForExport(3, 0, kExportPlain, exported));
    EXPECT_TRUE(compared.right_result.FormatCellForExport(3, 0, kExportPlain, exported));
    EXPECT_EQ(std::u16string(exported.GetString()), u"new");
}

// One column of a value type, one row: each side's cell is set by its
// function (none: NULL).
using SFill = std::function<void(SDBDataSet&)>;

// Columns and their flags and decimals are set before the row is added, and the value goes in last
// through the fill function. Types and flags are parameters because two sides may store one value
// in different ways.
SDBDataSet MakeValueSet(DSV_TYPE type, std::int32_t flags, int decimals, const SFill& fill) {
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"id");
    set.AddColumn(type, u"v");
    set.AddColumnFlags(1, flags);
    set.SetColumnDecimals(1, decimals);
    set.AddRow();
    // The id is the same on both sides, so a difference can come from column 1 alone, and "1" is
    // the full list of yellow columns to expect.
    set.SetText(0, 0, u"k");
    if (fill) {
        fill(set);
    }
    return set;
}

// The fill runs later, inside MakeValueSet, so the text is captured by value; a reference to the
// parameter would dangle by then.
SFill Text(std::u16string text) {
    return [text](SDBDataSet& set) { set.SetText(0, 1, text.c_str()); };
}
SFill Double(double value) {
    return [value](SDBDataSet& set) { set.SetDouble(0, 1, value); };
}
SFill Int(std::int32_t value) {
    return [value](SDBDataSet& set) { set.SetInt(0, 1, value); };
}
SFill Time(unsigned microsecond) {
    return [microsecond](SDBDataSet& set) {
        set.SetDateTime(0, 1, SDateTime::Make(2024, 2, 29, 23, 59, 58, microsecond));
    };
}
// Sets the fraction in steps of 100 ns, finer than the microseconds SDateTime::Make takes: 1234567
// ticks are 0.1234567 s, and one tick more is a value that Time cannot express.
SFill Ticks(unsigned ticks) {
    return [ticks](SDBDataSet& set) {
        SDateTime value = SDateTime::Make(2024, 2, 29, 23, 59, 58);
        value.SetTicks(ticks);
        set.SetDateTime(0, 1, value);
    };
}
// InitBinary comes first so that the cell holds a byte string even when no bytes follow; without
// it an empty value could not be told from a cell never set.
SFill Bytes(std::vector<BYTE> bytes) {
    return [bytes](SDBDataSet& set) {
        set.InitBinary(0, 1);
        set.AppendBinary(0, 1, bytes.data(), static_cast<int>(bytes.size()));
    };
}

// The position counts from 0, so 64 alters the 65th byte and 99 the last one. It must be below
// 100; a negative position leaves all bytes alike.
std::vector<BYTE> Bytes100(int changed_at = -1) {
    std::vector<BYTE> bytes(100, 0xAB);
    if (changed_at >= 0) {
        bytes[static_cast<std::size_t>(changed_at)] = 0xAC;
    }
    return bytes;
}

// Rows are compared by the values they hold, not by what the display
// format shows of them: a row is the same exactly when its values are, and
// then only the differing cell is yellow.
TEST(DiffDataTest, RowsAreComparedByTheirValues) {
    // Describes one side of a case: how its value column is declared and how its cell is filled.
    // The sides are declared separately so that a value can face the same value held in another
    // type.
    struct SSide {
        DSV_TYPE type;
        std::int32_t flags;
        int decimals;
        SFill fill;
    };
    const auto text = [](SFill fill) { return SSide{DSV_TEXT, 0, kDecimalsDefault, std::move(fill)}; };
    const auto number = [](const char16_t* value) {
        return SSide{DSV_TEXT, kColumnNumericText, kDecimalsDefault, Text(value)};
    };
    // With two decimals, 1.001 and 1.002 both show as 1.00, so these cases fail if rows are
    // compared by their displayed text.
    const auto dbl = [](double value) { return SSide{DSV_DOUBLE, 0, 2, Double(value)}; };
    const auto stamp = [](unsigned micro) {
        return SSide{DSV_DATETIME, kColumnTimestamp, kDecimalsDefault, Time(micro)};
    };
    const auto bytes = [](std::vector<BYTE> value) {
        return SSide{DSV_BINARY, kColumnHexText, kDecimalsDefault, Bytes(std::move(value))};
    };
    // Equality goes by value across types and spellings: the integer 7 equals the double 7.0, the
    // bytes DE AD equal the hex text "DEAD", and the numeric texts 1.50 and 001.5 are one number.
    // NULL equals NULL but not an empty text.
    const struct {
        const char* name;
        SSide left;
        SSide right;
        bool equal;
    } kCases[] = {
        {"null_against_empty", text(nullptr), text(Text(u"")), false},
        {"null_against_null", text(nullptr), text(nullptr), true},
        {"null_against_a_text_of_the_null_mark", text(nullptr), text(Text(u"\x0002")), false},
        {"separator_inside_a_text", text(Text(u"a\x0001b")),
         text(Text(u"a\x0003"
                   u"1b")),
         false},
        {"timestamps_1us_apart", stamp(123456), stamp(123457), false},
        {"same_timestamp", stamp(123456), stamp(123456), true},
        {"timestamps_100ns_apart", SSide{DSV_DATETIME, kColumnTimestamp, kDecimalsDefault, Ticks(1234567)},
         SSide{DSV_DATETIME, kColumnTimestamp, kDecimalsDefault, Ticks(1234568)}, false},
        {"bytes_differing_at_byte_65", bytes(Bytes100()), bytes(Bytes100(64)), false},
        {"bytes_differing_at_the_last_byte", bytes(Bytes100()), bytes(Bytes100(99)), false},
        {"bytes_one_longer", bytes(Bytes100()), bytes(std::vector<BYTE>(101, 0xAB)), false},
        {"same_bytes", bytes(Bytes100()), bytes(Bytes100()), true},
        {"bytes_against_their_hex_text", bytes({0xDE, 0xAD}),
         SSide{DSV_TEXT, kColumnHexText, kDecimalsDefault, Text(u"DEAD")}, true},
        {"doubles_in_the_17th_digit", dbl(0.1), dbl(0.10000000000000002), false},
        {"doubles_the_display_rounds_alike", dbl(1.001), dbl(1.002), false},
        {"same_double", dbl(0.1), dbl(0.1), true},
        {"exact_numbers_of_equal_value", number(u"1.50"), number(u"001.5"), true},
        {"exact_zeros", number(u"-0.00"), number(u"0"), true},
        {"exact_numbers_in_the_last_digit", number(u"12345678901234567890.000001"),
         number(u"12345678901234567890.000002"), false},
        {"integer_against_the_same_double", SSide{DSV_INT, 0, kDecimalsDefault, Int(7)}, dbl(7.0), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SCompared compared(MakeValueSet(c.left.type, c.left.flags, c.left.decimals, c.left.fill),
                           MakeValueSet(c.right.type, c.right.flags, c.right.decimals, c.right.fill));
        ASSERT_EQ(compared.left_result.GetMarks().GetCount(), 1);
        EXPECT_EQ(compared.left_result.GetMark(0), c.equal ? kDiffSame : kDiffChanged);
        if (!c.equal) {
            EXPECT_EQ(YellowColumns(compared.left_result, 0), "1");
            EXPECT_EQ(YellowColumns(compared.right_result, 0), "1");
        }
    }
}

// Rows of every value type, NULLs, empty texts and byte strings among them,
// rows [first, last) of one made-up result: the blocks a fetch delivers.
SDBDataSet MakeTypedRows(int first, int last) {
    // A row's values depend on its index alone, not on the block it is made in. Rows 5 to 9 made
    // as a block are therefore the same as rows 5 to 9 of the full set, which the block test and
    // the key test both rely on.
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"t");
    set.AddColumn(DSV_INT, u"i");
    set.AddColumn(DSV_INT64, u"big");
    set.AddColumn(DSV_DOUBLE, u"d");
    set.AddColumn(DSV_DATETIME, u"stamp");
    set.AddColumn(DSV_BINARY, u"b");
    set.AddColumn(DSV_TEXT, u"n");
    // This column has no name, so a missing title has to survive copying as well.
    set.AddColumn(DSV_TEXT_FIXED, nullptr);
    set.AddColumnFlags(2, kColumnUnsigned);
    set.SetColumnDecimals(3, 3);
    set.AddColumnFlags(4, kColumnTimestamp);
    set.SetColumnTypeName(4, u"TIMESTAMP(6)");
    set.AddColumnFlags(6, kColumnNumericText);
    set.SetColumnBaseTable(0, u"sales", u"orders");
    for (int index = first; index < last; ++index) {
        const int row = set.AddRow();
        const std::u16string text = u"row \x0001" + std::u16string(static_cast<std::size_t>(index % 4), u'x');
        // Remainder 1 leaves the cell NULL and remainder 2 stores an empty text, so rows 1 and 6
        // are NULL while rows 2 and 7 are empty. Both kinds must stay distinct when rows are
        // appended.
        if (index % 5 != 1) {
            set.SetText(row, 0, index % 5 == 2 ? u"" : text.c_str());
        }
        set.SetInt(row, 1, -index);
        // The shift puts values above the 32-bit range from index 1 on (1 gives 1099511627776), so
        // a copy that went through a 32-bit integer would be noticed.
        set.SetInt64(row, 2, static_cast<std::int64_t>(index) << 40);
        if (index % 3 != 0) {
            // Multiples of 1.25 are exact in binary, but 0.1 in row 4 is not, so that row shows
            // whether the double is carried over bit for bit and not through its three shown
            // decimals.
            set.SetDouble(row, 3, index == 4 ? 0.1 : index * 1.25);
        }
        // The remainder keeps the seconds valid for any index, and the index itself becomes the
        // microseconds, so neighbouring rows differ in the fraction too.
        set.SetDateTime(row, 4, SDateTime::Make(2024, 2, 29, 23, 59, index % 60, static_cast<unsigned>(index)));
        // Remainder 3 leaves the cell NULL, while remainder 0 stores a byte string of length zero.
        // Row 5 gets the single byte 05 and row 6 gets 06 twice.
        if (index % 4 != 3) {
            const std::vector<BYTE> bytes(static_cast<std::size_t>(index % 4), static_cast<BYTE>(index));
            set.InitBinary(row, 5);
            set.AppendBinary(row, 5, bytes.data(), static_cast<int>(bytes.size()));
        }
        set.SetText(row, 6, index % 2 == 0 ? u"1.50" : u"-0.0");
        set.SetText(row, 7, u"fixed");
    }
    return set;
}

// Rows appended block by block, as a query's blocks arrive, leave the same
// set and the same hashes as the whole set given at once, for any block
// size; a row limit keeps the first rows.
TEST(DiffDataTest, RowsAppendedInBlocksEqualTheWholeSetGivenAtOnce) {
    constexpr int kRows = 23;
    CDiffData whole;
    // Set before the rows go in and alike on the streamed side, because the keys and hashes of the
    // two are compared below.
    whole.m_ignore_case = 1;
    whole.SetData(MakeTypedRows(0, kRows));
    const struct {
        const char* name;
        int block_rows;
        int max_rows;
    } kCases[] = {
        {"one_row_blocks", 1, 0},        {"uneven_blocks", 7, 0},        {"one_block", kRows, 0},
        {"limit_inside_a_block", 5, 12}, {"limit_at_a_block_end", 4, 8}, {"limit_above_the_rows", 10, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiffData streamed;
        streamed.m_ignore_case = 1;
        // A block with columns and no rows comes first, as when a query has described its result
        // but not yet delivered any of it. It must add nothing and still let the later blocks
        // append.
        SDBDataSet empty = MakeTypedRows(0, 0);
        EXPECT_EQ(streamed.AppendRows(empty, c.max_rows), 0);
        int appended = 0;
        for (int first = 0; first < kRows; first += c.block_rows) {
            SDBDataSet block = MakeTypedRows(first, std::min(first + c.block_rows, kRows));
            // The limit applies to the total held, not to each block, and the call returns how
            // many rows it took. With blocks of 5 and a limit of 12 the calls give 5, 5, 2, 0 and
            // 0; the loop goes on past the limit on purpose, to check that full sides take no
            // more.
            appended += streamed.AppendRows(block, c.max_rows);
            EXPECT_EQ(block.GetRowCount(), std::min(c.block_rows, kRows - first)) << "the block is left as it was";
        }
        // A limit of 0 means no limit, and one above the row count changes nothing: 100 still
        // gives 23.
        const int expected = c.max_rows > 0 ? std::min(c.max_rows, kRows) : kRows;
        EXPECT_EQ(appended, expected);
        SDBDataSet& got = streamed.GetDataSet();
        SDBDataSet& want = whole.GetDataSet();
        // These are fatal checks because the loops below index both sets by the expected counts.
        ASSERT_EQ(got.GetRowCount(), expected);
        ASSERT_EQ(streamed.GetElementCount(), expected);
        ASSERT_EQ(got.GetColumnCount(), want.GetColumnCount());
        for (int column = 0; column < want.GetColumnCount(); ++column) {
            SCOPED_TRACE(column);
            SCellFormat ignored;
            EXPECT_EQ(std::u16string(got.GetColumnTitle(column, ignored)),
                      std::u16string(want.GetColumnTitle(column, ignored)));
            EXPECT_EQ(got.GetColumnType(column), want.GetColumnType(column));
            EXPECT_EQ(got.GetColumnFlags(column), want.GetColumnFlags(column));
            EXPECT_EQ(got.GetColumnDecimals(column), want.GetColumnDecimals(column));
            EXPECT_EQ(std::u16string(got.GetColumnTypeName(column)), std::u16string(want.GetColumnTypeName(column)));
            EXPECT_EQ(std::u16string(got.GetColumnBaseTable(column)), std::u16string(want.GetColumnBaseTable(column)));
            EXPECT_EQ(std::u16string(got.GetColumnBaseOwner(column)), std::u16string(want.GetColumnBaseOwner(column)));
        }
        // Under a limit the streamed rows are matched with the first rows of the whole set, which
        // shows that the limit drops rows from the end.
        for (int row = 0; row < expected; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(streamed.GetElementHash(row), whole.GetElementHash(row));
            const std::u16string key(streamed.GetElementText(row));
            EXPECT_EQ(key, std::u16string(whole.GetElementText(row)));
            for (int column = 0; column < want.GetColumnCount(); ++column) {
                EXPECT_EQ(got.IsNull(row, column), want.IsNull(row, column)) << "column " << column;
                EXPECT_EQ(std::u16string(got.GetValueText(row, column)), std::u16string(want.GetValueText(row, column)))
                    << "column " << column;
            }
        }
    }
}

// Rows are equal exactly when their compare keys are, whichever way the
// equality is told: from the values, or from the keys made and compared.
// Every pair of rows of two sets that share rows 6-11 of the typed rows, and
// of a set of the same columns with other flags.
TEST(DiffDataTest, RowsAreEqualExactlyWhenTheirKeysAre) {
    CDiffData left;
    CDiffData right;
    left.SetData(MakeTypedRows(0, 12));
    right.SetData(MakeTypedRows(6, 24));
    // The values are the same as on the left, but the flags of columns 0 and 1 differ. They are
    // added before SetData so that the side is built with them.
    SDBDataSet flagged = MakeTypedRows(0, 12);
    flagged.AddColumnFlags(0, kColumnHexText);
    flagged.AddColumnFlags(1, kColumnUnsigned);
    CDiffData other_flags;
    other_flags.SetData(flagged);
    const std::pair<CDiffData*, CDiffData*> kPairs[] = {
        {&left, &right}, {&left, &other_flags}, {&left, &left}, {&other_flags, &other_flags}};
    int equal_pairs = 0;
    for (const auto& [first, second] : kPairs) {
        for (int row = 0; row < first->GetElementCount(); ++row) {
            for (int other_row = 0; other_row < second->GetElementCount(); ++other_row) {
                SCOPED_TRACE(std::to_string(row) + " against " + std::to_string(other_row));
                // Copied before the next call, since first and second are the same object in two
                // of the pairs and the key must not depend on a pointer staying good across a
                // second GetElementText.
                const std::u16string key(first->GetElementText(row));
                const bool keys_equal = key == second->GetElementText(other_row);
                // The keys are the reference, and both ways of asking must agree with them for
                // equal and unequal rows alike.
                EXPECT_EQ(first->ElementEquals(row, *second, other_row, false, false), keys_equal);
                EXPECT_EQ(DiffElementsEqual(*first, row, *second, other_row), keys_equal);
                equal_pairs += keys_equal ? 1 : 0;
            }
        }
    }
    // Rows 6-11 of the first pair, and each row against itself; the other
    // flags make other keys.
    EXPECT_EQ(equal_pairs, 6 + 12 + 12);
}

TEST(DiffDataTest, ChangesOnlyHidesEqualRowsAndKeepsTheMarks) {
    SCompared compared(MakeSet({{u"a"}, {u"b"}, {u"c"}}, 1), MakeSet({{u"a"}, {u"x"}, {u"c"}}, 1));
    compared.left_result.SetChangesOnly(true);
    // A hidden row gets height 0 but is still counted, so row numbers go on matching the marks.
    // Visible rows get back the height passed in.
    EXPECT_EQ(compared.left_result.GetRowHeight(0, 18), 0);
    EXPECT_EQ(compared.left_result.GetRowHeight(1, 18), 18);
    EXPECT_EQ(compared.left_result.GetRowCount(), 3);
    compared.left_result.SetChangesOnly(false);
    EXPECT_EQ(compared.left_result.GetRowHeight(0, 18), 18);
}

// A fixed selection for the copy tests. The rectangle is left, top, right, bottom with both ends
// included, so {1, 1, 2, 2} is two columns by two rows. Visible and data columns are the same
// here, as no column is moved or hidden.
class CSelection : public ISelectionRange {
public:
    explicit CSelection(SCellRect rect) : m_rect(rect) {
    }
    SCellRect GetSelectionRect() const override {
        return m_rect;
    }
    POINT GetCurrentCell() const override {
        return POINT{m_rect.left, m_rect.top};
    }
    int GetDataColumn(int visible_column) const override {
        return visible_column;
    }

private:
    SCellRect m_rect;
};

TEST(DiffDataTest, ASelectionCopiesItsBlockAndNoSelectionTheWholeSet) {
    const SDBDataSet source = MakeSet({{u"a", u"1", u"x"}, {u"b", u"2", u"y"}, {u"c", u"3", u"z"}}, 3);
    SDBDataSet copy;
    const CSelection block(SCellRect{1, 1, 2, 2});
    CopyDataSetSelection(copy, source, &block);
    ASSERT_EQ(copy.GetColumnCount(), 2);
    ASSERT_EQ(copy.GetRowCount(), 2);
    EXPECT_EQ(std::u16string(copy.GetColumnName(0)), u"c1");
    // Cell (1, 1) of the copy is cell (2, 2) of the source, as the block starts at row 1 and
    // column 1.
    EXPECT_EQ(std::u16string(copy.GetValueText(1, 1)), u"z");
    // The copy still holds the block from before, so the counts of 3 also show that a new copy
    // replaces the old content and does not add to it.
    CopyDataSetSelection(copy, source, nullptr);
    EXPECT_EQ(copy.GetColumnCount(), 3);
    EXPECT_EQ(copy.GetRowCount(), 3);
}

// A selection keeps its cells' values: two selections of doubles the display
// rounds alike, or of NULL and an empty text, still differ in a Quick Diff.
TEST(DiffDataTest, ASelectionKeepsItsValuesAndTypes) {
    SDBDataSet source;
    source.AddColumn(DSV_TEXT, u"t");
    source.AddColumn(DSV_DOUBLE, u"d");
    source.SetColumnDecimals(1, 2);
    source.AddRow();
    source.AddRow();
    // Row 0 gets no text and stays NULL, while row 1 gets an empty one. The two look alike in a
    // grid, and so do the doubles at two decimals.
    source.SetText(1, 0, u"");
    source.SetDouble(0, 1, 0.1);
    source.SetDouble(1, 1, 0.10000000000000002);
    const CSelection first_row(SCellRect{0, 0, 1, 0});
    const CSelection second_row(SCellRect{0, 1, 1, 1});
    SDBDataSet copies[2];
    CopyDataSetSelection(copies[0], source, &first_row);
    CopyDataSetSelection(copies[1], source, &second_row);
    for (const SDBDataSet& copy : copies) {
        ASSERT_EQ(copy.GetColumnType(1), DSV_DOUBLE);
        EXPECT_EQ(copy.GetColumnDecimals(1), 2);
    }
    EXPECT_TRUE(copies[0].IsNull(0, 0));
    EXPECT_FALSE(copies[1].IsNull(0, 0));
    // Exact equality is meant: the double must arrive unrounded although the column shows two
    // decimals.
    EXPECT_EQ(copies[1].GetDouble(0, 1), 0.10000000000000002);
    SCompared compared(copies[0], copies[1]);
    // Column 0 differs as NULL against empty text and column 1 in the 17th digit, so both are
    // yellow.
    EXPECT_EQ(YellowColumns(compared.left_result, 0), "0 1");
}

} // namespace
