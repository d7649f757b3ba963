/*
 * Checks that a result set gives back what was put in, whichever way it came: by typed setters, as
 * a whole row, in pieces, or parsed from typed text. The tests follow the order the set demands:
 * columns first, then a row, then its cells. Several compare two of these ways by storage size and
 * cell slots, so they pin the layout and not just the values. Others copy a set and go on changing
 * the source, since a copy may share its block until one side writes. The last ones refill kept
 * storage, hit a growth limit and drop copies on another thread.
 */
#include "dbaccess/data_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dbaccess/db_command.h"
#include "dbaccess/tests/data_set_test_support.h"
#include "foundation/exception.h"
#include "foundation/lang_text.h"
#include "grid/format/cell_format.h"

namespace {

// One column of every value type, filled row by row as a back end does.
class DataSetTest : public ::testing::Test {
protected:
    // The order fixes the indexes 0 to 5, which the whole-row test also relies on: its array of
    // six values is indexed by them.
    void SetUp() override {
        m_int = m_set.AddColumn(DSV_INT, u"id");
        m_int64 = m_set.AddColumn(DSV_INT64, u"big");
        m_double = m_set.AddColumn(DSV_DOUBLE, u"amount");
        m_date = m_set.AddColumn(DSV_DATETIME, u"created");
        m_text = m_set.AddColumn(DSV_TEXT, u"name");
        m_binary = m_set.AddColumn(DSV_BINARY, u"bytes");
    }

    SDBDataSet m_set;
    int m_int = 0, m_int64 = 0, m_double = 0, m_date = 0, m_text = 0, m_binary = 0;
};

TEST_F(DataSetTest, TypedCellsReadBackAsStoredAndAsText) {
    const std::vector<std::uint8_t> ten = {0, 1, 2, 0xAB, 4, 5, 6, 7, 8, 0xFF};
    const std::vector<std::uint8_t> hundred(100, 0x5A);
    const int row = m_set.AddRow();
    const int second = m_set.AddRow();
    ASSERT_TRUE(m_set.SetInt(row, m_int, -42));
    ASSERT_TRUE(m_set.SetInt64(row, m_int64, std::numeric_limits<std::int64_t>::min()));
    ASSERT_TRUE(m_set.SetDouble(row, m_double, -0.0));
    ASSERT_TRUE(m_set.SetDateTime(row, m_date, SDateTime::Make(2024, 1, 31, 10, 20, 30)));
    ASSERT_TRUE(m_set.SetText(row, m_text, u"Zoë"));
    ASSERT_TRUE(m_set.InitBinary(row, m_binary));
    ASSERT_TRUE(m_set.AppendBinary(row, m_binary, ten.data(), 10));
    ASSERT_TRUE(m_set.InitBinary(second, m_binary));
    ASSERT_TRUE(m_set.AppendBinary(second, m_binary, hundred.data(), 100));

    EXPECT_EQ(m_set.GetInt(row, m_int), -42);
    EXPECT_EQ(m_set.GetInt64(row, m_int64), std::numeric_limits<std::int64_t>::min());
    // An equality check would pass for 0.0 as well, since -0.0 equals 0.0; the sign bit is what
    // tells them apart.
    EXPECT_TRUE(std::signbit(m_set.GetDouble(row, m_double))) << "-0 is kept";
    EXPECT_EQ(m_set.GetDateTime(row, m_date), SDateTime::Make(2024, 1, 31, 10, 20, 30));

    std::string first_64_bytes;
    // A hundred bytes exceed what the text form shows: it gives the size and then the first 64
    // bytes, while ten bytes appear in full without a size.
    for (int index = 0; index < 64; ++index) {
        first_64_bytes += "5A";
    }
    struct Case {
        const char* name;
        int row;
        int column;
        std::string text;
    };
    const Case cases[] = {
        {"int", row, m_int, "-42"},
        {"int64", row, m_int64, "-9223372036854775808"},
        {"double_negative_zero", row, m_double, "-0"},
        {"date_time", row, m_date, "01/31/24 10:20:30"},
        {"text", row, m_text, "Zoë"},
        {"ten_bytes", row, m_binary, "000102AB0405060708FF"},
        {"hundred_bytes", second, m_binary, "BLOB(100) " + first_64_bytes},
        {"null", second, m_text, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(m_set.GetValueText(c.row, c.column)), c.text);
    }
}

// A row handed over whole is stored exactly as AddRow and the setters store
// it cell by cell: the same offsets, bytes and values, NULLs, -0, empty texts
// and byte strings among them, also after a value of odd length.
TEST_F(DataSetTest, ARowAddedWholeIsStoredAsCellByCell) {
    struct RowCase {
        const char* name;
        bool null_all;
        std::int32_t int_value;
        double double_value;
        std::u16string text;
        std::vector<std::uint8_t> bytes;
    };
    // A single byte may leave the end of the storage at an odd offset, so the row after it shows
    // whether both ways align alike.
    const RowCase kRows[] = {
        {"plain", false, 7, 1.5, u"Zoë", {1, 2, 3}},
        {"negative_zero_and_empty", false, -1, -0.0, u"", {}},
        {"odd_bytes_then_text", false, 0, 2.25, u"after an odd end", {0xFF}},
        {"nul_inside_text", false, 3, 1e300, std::u16string(u"a\0b", 3), {0, 0}},
        {"all_null", true, 0, 0.0, u"", {}},
    };
    SDBDataSet whole;
    // The names are copied too, because they count in GetStorageBytes and a difference there would
    // spoil the comparison of the two sizes.
    for (const int column : {m_int, m_int64, m_double, m_date, m_text, m_binary}) {
        whole.AddColumn(m_set.GetColumnType(column), m_set.GetColumnName(column));
    }
    const SDateTime stamp = SDateTime::Make(2024, 2, 29, 23, 59, 58);
    const std::int64_t big = std::numeric_limits<std::int64_t>::min();
    for (const RowCase& c : kRows) {
        const int row = m_set.AddRow();
        // Value-initialised entries have null addresses, which AddRowValues stores as NULL; the
        // all_null case leaves them so.
        std::vector<SDBDataSet::SNewValue> values(6);
        if (!c.null_all) {
            m_set.SetInt(row, m_int, c.int_value);
            m_set.SetInt64(row, m_int64, big);
            m_set.SetDouble(row, m_double, c.double_value);
            m_set.SetDateTime(row, m_date, stamp);
            // SetTextN counts the terminator, AddRowValues does not: the empty text is passed as 1
            // here and as 0 below. A count of 0 here would store NULL.
            m_set.SetTextN(row, m_text, c.text.c_str(), static_cast<int>(c.text.size()) + 1);
            m_set.InitBinary(row, m_binary);
            m_set.AppendBinary(row, m_binary, c.bytes.data(), static_cast<int>(c.bytes.size()));
            values[m_int] = {&c.int_value, 0};
            values[m_int64] = {&big, 0};
            values[m_double] = {&c.double_value, 0};
            values[m_date] = {&stamp, 0};
            values[m_text] = {c.text.c_str(), static_cast<int>(c.text.size())};
            // An empty byte string is not NULL: its address is never null.
            static const std::uint8_t kNoBytes = 0;
            // The data() of an empty vector may be null, which would turn the empty value into
            // NULL.
            values[m_binary] = {c.bytes.empty() ? &kNoBytes : c.bytes.data(), static_cast<int>(c.bytes.size())};
        }
        EXPECT_EQ(whole.AddRowValues(values.data()), row);
    }
    ASSERT_EQ(whole.GetRowCount(), m_set.GetRowCount());
    EXPECT_EQ(whole.GetStorageBytes(), m_set.GetStorageBytes());
    for (int row = 0; row < m_set.GetRowCount(); ++row) {
        SCOPED_TRACE(kRows[row].name);
        for (int column = 0; column < m_set.GetColumnCount(); ++column) {
            SCOPED_TRACE(column);
            // Equal slots mean that both sets placed the value at the same offset, which equal
            // texts alone would not show.
            EXPECT_EQ(whole.GetCellSlot(row, column), m_set.GetCellSlot(row, column));
            EXPECT_EQ(whole.IsNull(row, column), m_set.IsNull(row, column));
            EXPECT_EQ(U8(whole.GetValueText(row, column)), U8(m_set.GetValueText(row, column)));
        }
        if (!m_set.IsNull(row, m_double)) {
            EXPECT_EQ(std::signbit(whole.GetDouble(row, m_double)), std::signbit(m_set.GetDouble(row, m_double)))
                << "-0 is kept alike";
        }
        if (!m_set.IsNull(row, m_text)) {
            // One unit more than the text is compared, so the terminator is checked too.
            const std::u16string_view stored(m_set.GetText(row, m_text), kRows[row].text.size() + 1);
            EXPECT_EQ(std::u16string_view(whole.GetText(row, m_text), stored.size()), stored);
        }
    }
}

TEST_F(DataSetTest, UnsignedColumnsShowTheirFullRange) {
    m_set.AddColumnFlags(m_int, kColumnUnsigned);
    m_set.AddColumnFlags(m_int64, kColumnUnsigned);
    const int row = m_set.AddRow();
    // -1 has all bits set; with the unsigned flag the same 32 and 64 bits read as 2^32-1 and
    // 2^64-1. The flag changes how the bits are read, not what the setter takes.
    m_set.SetInt(row, m_int, -1);
    m_set.SetInt64(row, m_int64, -1);
    EXPECT_EQ(U8(m_set.GetValueText(row, m_int)), "4294967295");
    EXPECT_EQ(U8(m_set.GetValueText(row, m_int64)), "18446744073709551615");
    EXPECT_DOUBLE_EQ(m_set.GetCellNumber(row, m_int), 4294967295.0);
}

TEST_F(DataSetTest, NullsAndMisuse) {
    const int row = m_set.AddRow();
    for (int column = 0; column < m_set.GetColumnCount(); ++column) {
        EXPECT_TRUE(m_set.IsNull(row, column));
    }
    // GetInt cannot report NULL through its result, so it throws; GetIntOrZero is the form for
    // callers to whom NULL and 0 are alike.
    EXPECT_THROW(m_set.GetInt(row, m_int), DBException);
    EXPECT_EQ(m_set.GetIntOrZero(row, m_int), 0);
    m_set.SetInt(row, m_int, 5);
    EXPECT_EQ(m_set.GetIntOrZero(row, m_int), 5);
    EXPECT_TRUE(m_set.SetNull(row, m_int));
    EXPECT_TRUE(m_set.IsNull(row, m_int));

    // Bad cells and other value types: false, nothing stored, getters throw.
    EXPECT_FALSE(m_set.SetInt(row, m_int64, 1));
    EXPECT_FALSE(m_set.SetText(row, m_int, u"1"));
    EXPECT_FALSE(m_set.SetDouble(row + 1, m_double, 1.0));
    EXPECT_FALSE(m_set.SetInt(row, 99, 1));
    EXPECT_TRUE(m_set.IsNull(row, m_int64));
    // A missing cell counts as NULL and has type none and slot -1, while asking for its text or
    // its column's name throws.
    EXPECT_TRUE(m_set.IsNull(5, 99));
    EXPECT_THROW(m_set.GetDouble(row, m_int), DBException);
    EXPECT_THROW(m_set.GetValueText(row, 99), DBException);
    EXPECT_THROW(m_set.GetColumnName(99), DBException);
    EXPECT_EQ(m_set.GetColumnType(99), DSV_NONE);
    EXPECT_EQ(m_set.GetCellSlot(row, 99), -1);
    EXPECT_EQ(m_set.AddColumn(DSV_INT, u"late"), -1) << "columns come before rows";
}

TEST_F(DataSetTest, ValuesAreOverwrittenInPlaceWhenTheyFit) {
    const int row = m_set.AddRow();
    m_set.SetText(row, m_text, u"a longer text");
    m_set.SetInt(row, m_int, 1);
    // Taken after both values stand, so an equal size later means that the shorter text and the
    // second int went over the old bytes.
    const int used = m_set.GetStorageBytes();
    m_set.SetText(row, m_text, u"short");
    m_set.SetInt(row, m_int, 2);
    EXPECT_EQ(m_set.GetStorageBytes(), used);
    EXPECT_EQ(U8(m_set.GetText(row, m_text)), "short");
    EXPECT_EQ(m_set.GetInt(row, m_int), 2);
    // These 28 units do not fit where 13 and then 5 stood, so the storage has to grow.
    m_set.SetText(row, m_text, u"a text longer than the first");
    EXPECT_GT(m_set.GetStorageBytes(), used);
    EXPECT_EQ(U8(m_set.GetText(row, m_text)), "a text longer than the first");
}

TEST_F(DataSetTest, SetTextNStoresExactlyTheUnitsWithOneTerminator) {
    const int row = m_set.AddRow();
    const char16_t buffer[] = u"abcdef";
    ASSERT_TRUE(m_set.SetTextN(row, m_text, buffer, 4)); // no NUL among the units
    EXPECT_EQ(U8(m_set.GetText(row, m_text)), "abcd");
    const char16_t with_nul[] = {u'x', u'y', u'\0'};
    m_set.SetNull(row, m_text);
    // The NUL at the end of the three units is taken as the terminator, so the text is xy. By the
    // same rule a count of 1 over a lone NUL is an empty text, while a count of 0 means NULL.
    ASSERT_TRUE(m_set.SetTextN(row, m_text, with_nul, 3));
    EXPECT_EQ(U8(m_set.GetText(row, m_text)), "xy");
    ASSERT_TRUE(m_set.SetTextN(row, m_text, u"", 1));
    EXPECT_FALSE(m_set.IsNull(row, m_text)) << "an empty text is not NULL";
    ASSERT_TRUE(m_set.SetTextN(row, m_text, buffer, 0));
    EXPECT_TRUE(m_set.IsNull(row, m_text));
}

// Every road into the set keeps a text's NULs, and every reader of the value
// gets it whole: the same units back, the same bytes whichever road stored
// it, and the display text with each NUL shown as a mark.
TEST_F(DataSetTest, ATextHoldingANulIsKeptWholeByEveryRoad) {
    using namespace std::string_view_literals;
    struct NulCase {
        const char* name;
        std::u16string_view text;
        std::u16string_view shown;
    };
    // The NUL stands among the first units, at index 10 and at index 30, so that a scan reading
    // several units at once meets it in different blocks.
    const NulCase kCases[] = {
        {"inside", u"a\0b"sv, u"a\u2400b"sv},
        {"leading", u"\0ab"sv, u"\u2400ab"sv},
        {"trailing", u"ab\0"sv, u"ab\u2400"sv},
        {"several_and_adjacent", u"\0a\0\0b\0"sv, u"\u2400a\u2400\u2400b\u2400"sv},
        {"only_a_nul", u"\0"sv, u"\u2400"sv},
        {"long_with_nul_past_a_word", u"abcdefghij\0k"sv, u"abcdefghij\u2400k"sv},
        {"long_with_nul_in_a_later_block", u"0123456789abcdefghij0123456789\0z"sv,
         u"0123456789abcdefghij0123456789\u2400z"sv},
        {"long_without_nul", u"0123456789abcdefghij0123456789xyz"sv, u"0123456789abcdefghij0123456789xyz"sv},
        {"empty", u""sv, u""sv},
        {"no_nul", u"plain"sv, u"plain"sv},
    };
    enum class ERoad { SetTextN, SetTextView, AddRowValues, Pieces, OverPlain, OverCounted };
    const std::pair<ERoad, const char*> kRoads[] = {
        {ERoad::SetTextN, "set_text_n"}, {ERoad::SetTextView, "set_text_view"}, {ERoad::AddRowValues, "whole_row"},
        {ERoad::Pieces, "pieces"},       {ERoad::OverPlain, "over_a_plain"},    {ERoad::OverCounted, "over_a_counted"},
    };
    for (const NulCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const auto& [road, road_name] : kRoads) {
            SCOPED_TRACE(road_name);
            SDBDataSet set;
            set.AddColumn(DSV_TEXT, u"v");
            const std::u16string terminated = std::u16string(c.text) + u'\0';
            const int units = static_cast<int>(c.text.size());
            int row = 0;
            switch (road) {
            case ERoad::SetTextN:
                row = set.AddRow();
                // SetTextN takes off one NUL at the end, so one more is supplied: ab-NUL goes in
                // as four units and keeps the NUL that belongs to it.
                ASSERT_TRUE(set.SetTextN(row, 0, terminated.c_str(), units + 1));
                break;
            case ERoad::SetTextView:
                row = set.AddRow();
                ASSERT_TRUE(set.SetTextView(row, 0, c.text));
                break;
            case ERoad::AddRowValues: {
                const SDBDataSet::SNewValue value{terminated.c_str(), units};
                row = set.AddRowValues(&value);
                break;
            }
            case ERoad::Pieces: {
                // Split in the middle, so that a NUL may come in either piece.
                row = set.AddRow();
                // InitBinary opens a value in a text column as well; AppendText, which names no
                // cell, then adds to the value opened last.
                ASSERT_TRUE(set.InitBinary(row, 0));
                // For a-NUL-b the pieces are a and NUL-b; for a text of one unit the first piece
                // is empty, which must succeed and add nothing.
                ASSERT_TRUE(set.AppendText(c.text.data(), units / 2));
                ASSERT_TRUE(set.AppendText(c.text.data() + units / 2, units - units / 2));
                ASSERT_TRUE(set.AppendEmptyText());
                break;
            }
            case ERoad::OverPlain:
            case ERoad::OverCounted:
                // A longer old value of each form, overwritten in place or not.
                row = set.AddRow();
                // Overwriting may have to change the form as well: a plain text over a counted one
                // must not leave the old length behind, nor the reverse.
                ASSERT_TRUE(set.SetTextView(
                    row, 0, road == ERoad::OverPlain ? u"a much longer old text"sv : u"a much\0longer old text"sv));
                ASSERT_TRUE(set.SetTextView(row, 0, c.text));
                break;
            }
            EXPECT_EQ(U8(set.GetTextView(row, 0)), U8(c.text));
            EXPECT_EQ(set.TextHoldsNul(row, 0), c.text.find(u'\0') != std::u16string_view::npos);
            // For a text without a NUL, find gives npos and substr returns the whole text, so one
            // expectation serves both kinds.
            EXPECT_EQ(U8(set.GetText(row, 0)), U8(c.text.substr(0, c.text.find(u'\0'))))
                << "a plain reader finds the units up to the first NUL";
            EXPECT_EQ(U8(set.GetValueText(row, 0)), U8(c.shown));
            SCellFormat format;
            EXPECT_EQ(U8(set.GetCellText(row, 0, format)), U8(c.shown));
            // A NUL counts as one position, and an empty text still measures 1.
            EXPECT_EQ(set.MeasureColumn(0, 0, 0), std::max<int>(units, 1));
            const SDBDataSet snapshot(set);
            set.SetTextView(row, 0, u"changed");
            EXPECT_EQ(U8(snapshot.GetTextView(row, 0)), U8(c.text)) << "a copy keeps the value";
        }
    }
}

// A whole row and the setters lay a counted text out alike, and a NULL or
// a plain neighbour is not taken for one.
TEST_F(DataSetTest, ACountedTextTakesTheSameBytesByEveryRoad) {
    using namespace std::string_view_literals;
    SDBDataSet whole;
    whole.AddColumn(DSV_INT, u"id");
    whole.AddColumn(DSV_TEXT, u"v");
    whole.AddColumn(DSV_TEXT, u"w");
    // The copy is taken before any row, so both sets start with the same columns and the same
    // bytes for their names.
    SDBDataSet cell_by_cell(whole);
    const std::int32_t id = 7;
    const std::u16string_view texts[] = {u"a\0b"sv, u"odd"sv};
    const SDBDataSet::SNewValue row[] = {{&id, 0}, {texts[0].data(), 3}, {texts[1].data(), 3}};
    whole.AddRowValues(row);
    whole.AddRowValues(row);
    for (int index = 0; index < 2; ++index) {
        const int added = cell_by_cell.AddRow();
        cell_by_cell.SetInt(added, 0, id);
        cell_by_cell.SetTextView(added, 1, texts[0]);
        cell_by_cell.SetTextView(added, 2, texts[1]);
    }
    EXPECT_EQ(whole.GetStorageBytes(), cell_by_cell.GetStorageBytes());
    for (int index = 0; index < 2; ++index) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(whole.GetCellSlot(index, column), cell_by_cell.GetCellSlot(index, column));
        }
        EXPECT_EQ(U8(whole.GetTextView(index, 1)), U8(texts[0]));
        EXPECT_EQ(U8(whole.GetTextView(index, 2)), "odd");
        EXPECT_FALSE(whole.TextHoldsNul(index, 2));
        EXPECT_FALSE(whole.TextHoldsNul(index, 0)) << "not a text";
    }
}

// The scan for a NUL reads a text in blocks and its end by a block that
// overlaps the one before: a NUL in any place of a text of any length is
// found, and a text without one is stored plain.
TEST_F(DataSetTest, ANulIsFoundInEveryPlaceOfATextOfAnyLength) {
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"v");
    for (int length = 1; length <= 40; ++length) {
        // U+0100 has a zero low byte, so a scan that looked at bytes instead of 16-bit units would
        // report a NUL that is not there.
        std::u16string text(static_cast<std::size_t>(length), u'\x0100');
        const SDBDataSet::SNewValue plain[] = {{text.data(), length}};
        const int row = set.AddRowValues(plain);
        EXPECT_FALSE(set.TextHoldsNul(row, 0)) << length;
        for (int place = 0; place < length; ++place) {
            text[static_cast<std::size_t>(place)] = u'\0';
            const SDBDataSet::SNewValue with_nul[] = {{text.data(), length}};
            const int counted = set.AddRowValues(with_nul);
            EXPECT_TRUE(set.TextHoldsNul(counted, 0)) << length << " " << place;
            EXPECT_EQ(set.GetTextView(counted, 0).size(), static_cast<std::size_t>(length));
            // Put back so that the next round has a single NUL, one place further on.
            text[static_cast<std::size_t>(place)] = u'\x0100';
        }
    }
}

TEST_F(DataSetTest, ValuesBuiltFromPieces) {
    const int row = m_set.AddRow();
    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {4, 5};
    // InitBinary turns the cell from NULL into an empty value that the pieces extend; GetBinary
    // reports the joined length through count.
    ASSERT_TRUE(m_set.InitBinary(row, m_binary));
    ASSERT_TRUE(m_set.AppendBinary(row, m_binary, first, 3));
    ASSERT_TRUE(m_set.AppendBinary(row, m_binary, second, 2));
    int count = 0;
    const BYTE* bytes = m_set.GetBinary(row, m_binary, count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(bytes[4], 5);

    ASSERT_TRUE(m_set.InitBinary(row, m_text));
    EXPECT_EQ(U8(m_set.GetText(row, m_text)), "") << "whole after every step";
    // A count of -1 takes the text up to its NUL; the 6 below takes just world! out of eight
    // units.
    ASSERT_TRUE(m_set.AppendText(u"Hello, ", -1));
    EXPECT_EQ(U8(m_set.GetText(row, m_text)), "Hello, ");
    ASSERT_TRUE(m_set.AppendText(u"world!??", 6));
    ASSERT_TRUE(m_set.AppendEmptyText());
    EXPECT_EQ(U8(m_set.GetText(row, m_text)), "Hello, world!");
    EXPECT_FALSE(m_set.AppendText(u"late", -1)) << "the value was ended";

    // A piece after something else was stored is refused, not misplaced.
    ASSERT_TRUE(m_set.InitBinary(row, m_binary));
    // The int cell was NULL, so its value takes new room behind the bytes just opened. A value can
    // grow by pieces while it is the last one stored; going on here would run over the 7.
    m_set.SetInt(row, m_int, 7);
    EXPECT_FALSE(m_set.AppendBinary(row, m_binary, first, 3));
    EXPECT_FALSE(m_set.AppendBinary(row, m_int, first, 3));
    EXPECT_EQ(m_set.GetInt(row, m_int), 7);
}

TEST_F(DataSetTest, SnapshotsNeverChangeUnderTheirReader) {
    for (int index = 0; index < 3; ++index) {
        const int row = m_set.AddRow();
        m_set.SetInt(row, m_int, index);
        m_set.SetText(row, m_text, u"original text");
    }
    m_set.SetSqlText(u"SELECT 1");
    const SDBDataSet snapshot(m_set);
    // The casts are needed because ColumnTexts takes a set that is not const; here it serves for
    // reading.
    const std::string before = ColumnTexts(const_cast<SDBDataSet&>(snapshot), m_int) + "|" +
                               ColumnTexts(const_cast<SDBDataSet&>(snapshot), m_text);

    // Writes in place, appends, marks, sorting, and clearing and refilling.
    m_set.SetInt(0, m_int, 100);
    m_set.SetText(1, m_text, u"short");
    m_set.SetNull(2, m_text);
    m_set.AddRow();
    m_set.FilterRows(0, 0, m_int, EFilterMode::HideRows);
    m_set.SortByColumn(m_int, false);
    SDBDataSet copy = snapshot;
    EXPECT_EQ(ColumnTexts(copy, m_int) + "|" + ColumnTexts(copy, m_text), before);
    EXPECT_EQ(copy.GetRowCount(), 3);
    // The source hid its row 0 after the copy was taken; the mark must not reach the copy, which
    // returns the default height of 20.
    EXPECT_EQ(copy.GetRowHeight(0, 20), 20);

    m_set.Clear();
    m_set.AddColumn(DSV_TEXT, u"other");
    m_set.AddRow();
    m_set.SetText(0, 0, u"refilled");
    EXPECT_EQ(ColumnTexts(copy, m_int) + "|" + ColumnTexts(copy, m_text), before);
    EXPECT_EQ(U8(copy.GetSqlText()), "SELECT 1");
    EXPECT_EQ(U8(copy.GetColumnName(m_text)), "name");

    // And the other way round: changing the copy leaves the source alone.
    SDBDataSet source;
    source.AddColumn(DSV_DOUBLE, u"x");
    source.AddRow();
    source.SetDouble(0, 0, 1.5);
    SDBDataSet edited(source);
    ASSERT_TRUE(edited.SetCellFromText(0, 0, u"2.5"));
    EXPECT_EQ(source.GetDouble(0, 0), 1.5);
    EXPECT_EQ(edited.GetDouble(0, 0), 2.5);
}

TEST_F(DataSetTest, MovingHandsOverEverythingAndLeavesAnEmptySet) {
    m_set.SetInt(m_set.AddRow(), m_int, 9);
    m_set.SetSqlText(u"SELECT 9");
    SDBDataSet moved(std::move(m_set));
    EXPECT_EQ(moved.GetInt(0, m_int), 9);
    EXPECT_EQ(U8(moved.GetSqlText()), "SELECT 9");
    // The set promises more than the usual valid but unspecified state after a move: it has no
    // rows, columns or SQL text, and can be assigned to again.
    EXPECT_EQ(m_set.GetRowCount(), 0);
    EXPECT_EQ(m_set.GetColumnCount(), 0);
    EXPECT_EQ(U8(m_set.GetSqlText()), "");
    m_set = std::move(moved);
    EXPECT_EQ(m_set.GetInt(0, m_int), 9);
    EXPECT_EQ(moved.GetRowCount(), 0);
}

// Text typed by a user, parsed by the column's type.
TEST(DataSetFromTextTest, ParsesExactlyAndRefusesWhatDoesNotFit) {
    SDBDataSet set;
    const int int32 = set.AddColumn(DSV_INT, u"i32");
    const int uint32 = set.AddColumn(DSV_INT, u"u32");
    const int int64 = set.AddColumn(DSV_INT64, u"i64");
    const int uint64 = set.AddColumn(DSV_INT64, u"u64");
    const int dbl = set.AddColumn(DSV_DOUBLE, u"dbl");
    const int date = set.AddColumn(DSV_DATETIME, u"date");
    const int text = set.AddColumn(DSV_TEXT, u"text");
    const int number = set.AddColumn(DSV_TEXT, u"number");
    const int fixed = set.AddColumn(DSV_TEXT_FIXED, u"fixed");
    const int binary = set.AddColumn(DSV_BINARY, u"bin");
    set.AddColumnFlags(uint32, kColumnUnsigned);
    set.AddColumnFlags(uint64, kColumnUnsigned);
    set.AddColumnFlags(number, kColumnNumericText);
    // The cases share this one row and run in table order, so a refusal is checked against the
    // value an earlier case stored in the same column. Reordering them changes the expected texts.
    set.AddRow();

    struct Case {
        const char* name;
        int column;
        const char16_t* text;
        bool stored;
        std::string shown; // GetValueText afterwards; for a refusal the old value
    };
    // 9007199254740993 is 2^53+1, which a detour through double would turn into 9007199254740992.
    // A value out of range is refused, not clamped: -2147483649 leaves 2147483647 in place. Outer
    // apostrophes are taken off a typed text, but the doubled one inside stays as typed.
    const Case cases[] = {
        {"int", int32, u" -7 ", true, "-7"},
        {"int_grouped", int32, u"1,234", true, "1234"},
        {"int_max", int32, u"2147483647", true, "2147483647"},
        {"int_above_max", int32, u"2147483648", false, "2147483647"},
        {"int_below_min", int32, u"-2147483649", false, "2147483647"},
        {"int_trailing_letters", int32, u"12abc", false, "2147483647"},
        {"int_fraction", int32, u"1.5", false, "2147483647"},
        {"int_empty_is_null", int32, u"", true, ""},
        {"uint_max", uint32, u"4294967295", true, "4294967295"},
        {"uint_negative", uint32, u"-1", false, "4294967295"},
        {"int64_beyond_double", int64, u"9007199254740993", true, "9007199254740993"},
        {"int64_min", int64, u"-9223372036854775808", true, "-9223372036854775808"},
        {"int64_above_max", int64, u"9223372036854775808", false, "-9223372036854775808"},
        {"uint64_max", uint64, u"18446744073709551615", true, "18446744073709551615"},
        {"uint64_above_max", uint64, u"18446744073709551616", false, "18446744073709551615"},
        {"double", dbl, u"1,234.5", true, "1234.5"},
        {"double_letters", dbl, u"1.5x", false, "1234.5"},
        {"double_nan", dbl, u"nan", true, "nan"},
        {"double_infinity", dbl, u"-Infinity", true, "-inf"},
        {"date", date, u"2024-01-31 10:20:30", true, "01/31/24 10:20:30"},
        {"date_nonsense", date, u"soon", false, "01/31/24 10:20:30"},
        {"text_quoted", text, u"'it''s'", true, "it''s"},
        {"text_plain", text, u"plain", true, "plain"},
        {"numeric_text", number, u"-1,234.50", true, "-1234.50"},
        {"numeric_text_words", number, u"twelve", false, "-1234.50"},
        {"fixed_text", fixed, u"x", true, "x"},
        {"binary", binary, u"00FF", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set.SetCellFromText(0, c.column, c.text), c.stored);
        EXPECT_EQ(U8(set.GetValueText(0, c.column)), c.shown);
    }
    EXPECT_TRUE(set.IsNull(0, int32));
    EXPECT_EQ(set.GetInt64(0, int64), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(set.SetCellFromText(1, int32, u"1")) << "no such row";
}

// A date-time kept as the server's text: what a date-time holds exactly is
// shown under the display format and handed on as a date-time; the rest is
// shown as held. Typed, the server's own forms stay as typed and a date in
// the user's form becomes ISO text; a word that is no date is refused.
TEST(DataSetFromTextTest, ADateTimeKeptAsTheServersTextShowsAndTakesTheServersForms) {
    SDBDataSet set;
    const int column = set.AddColumn(DSV_TEXT, u"d");
    // The column stays DSV_TEXT; the flag is what makes typing and display treat its text as a
    // date-time.
    set.AddColumnFlags(column, kColumnDateTimeText);
    set.AddRow();
    struct Case {
        const char* name;
        const char16_t* typed;
        bool stored;
        std::string held;  // GetValueText without the display format
        std::string shown; // with it
        bool date_time;    // handed on as a date-time (GetCellValue)
    };
    // The cases run in order over one cell, so someday is refused and leaves the zero date before
    // it. The fraction .25 stays in the held text and is dropped from the display. 3/1/2024 is
    // read month first. Texts such as 24:00:00 are shown as held and not handed on as date-times.
    const Case cases[] = {
        {"iso_timestamp", u"2024-02-29 13:45:10.25", true, "2024-02-29 13:45:10.25", "02/29/24 13:45:10", true},
        {"iso_date", u" 2024-02-29 ", true, "2024-02-29", "02/29/24", true},
        {"users_date", u"3/1/2024", true, "2024-03-01", "03/01/24", true},
        {"infinity", u"-infinity", true, "-infinity", "-infinity", false},
        {"before_christ", u"0044-03-15 12:00:00.5 BC", true, "0044-03-15 12:00:00.5 BC", "0044-03-15 12:00:00.5 BC",
         false},
        {"end_of_day", u"24:00:00", true, "24:00:00", "24:00:00", false},
        {"time_past_a_day", u"-838:59:59", true, "-838:59:59", "-838:59:59", false},
        {"zero_date", u"0000-00-00", true, "0000-00-00", "0000-00-00", false},
        {"no_date", u"someday", false, "0000-00-00", "0000-00-00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set.SetCellFromText(0, column, c.typed), c.stored);
        EXPECT_EQ(U8(set.GetValueText(0, column)), c.held);
        EXPECT_EQ(U8(set.GetValueText(0, column, kValueTextDisplay)), c.shown);
        SCellValue value;
        ASSERT_TRUE(set.GetCellValue(0, column, value));
        EXPECT_EQ(value.type == DSV_DATETIME, c.date_time);
    }
}

TEST(DataSetFromTextTest, FollowsTheProgramsSeparators) {
    const SeparatorGuard separators(u',', u'.');
    SDBDataSet set;
    set.AddColumn(DSV_DOUBLE, u"dbl");
    set.AddColumn(DSV_TEXT, u"number");
    set.AddColumn(DSV_INT, u"int");
    set.AddColumnFlags(1, kColumnNumericText);
    set.AddRow();
    ASSERT_TRUE(set.SetCellFromText(0, 0, u"1.234,5"));
    EXPECT_EQ(set.GetDouble(0, 0), 1234.5);
    ASSERT_TRUE(set.SetCellFromText(0, 1, u"1.234,5"));
    EXPECT_EQ(U8(set.GetText(0, 1)), "1234.5") << "numbers kept as text keep '.' as their point";
    // With a decimal point this text would be a fraction, which an int column refuses; here the
    // point groups the digits and the value is 1234.
    ASSERT_TRUE(set.SetCellFromText(0, 2, u"1.234"));
    EXPECT_EQ(set.GetInt(0, 2), 1234);
}

TEST(DataSetStorageTest, ANarrowRowCostsLittleAndAppendsStream) {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"id");
    set.AddColumn(DSV_DOUBLE, u"value");
    set.AddColumn(DSV_TEXT, u"code");
    // Taken with columns but no rows: the column names occupy storage too and have to be
    // subtracted.
    const int names = set.GetStorageBytes();
    constexpr int kRows = 20000;
    for (int row = 0; row < kRows; ++row) {
        set.AddRow();
        set.SetInt(row, 0, row);
        set.SetDouble(row, 1, row * 0.5);
        set.SetText(row, 2, u"abc");
    }
    // Record (3 slots) + int + double + "abc" and its NUL, nothing else.
    const int payload = 4 + 8 + 8;
    EXPECT_EQ(set.GetStorageBytes() - names, kRows * (12 + payload));
    EXPECT_EQ(set.GetInt(kRows - 1, 0), kRows - 1);
    EXPECT_EQ(U8(set.GetText(kRows / 2, 2)), "abc");
}

// A set that keeps its storage is refilled over the rows of the fill
// before: whatever that fill left in the storage (longer texts, values
// where NULLs now are, more rows) shows through nowhere, a fill that needs
// more room than the last still grows, and a copy taken before the clear
// keeps its rows.
TEST(DataSetStorageTest, AKeptStorageIsRefilledWithoutTraces) {
    struct SFill {
        const char* name;
        int rows;
        int text_units;
        int null_every; // every n-th row NULL in both columns
        bool copied;    // a copy is taken after the fill and checked after every later one
    };
    // The order matters, since a fill runs over what the one before left: long texts lie under the
    // 500 short ones, and the 40000 rows then need more room than any fill before. The third fill
    // is copied so that the two after it can be checked against the copy.
    const SFill kFills[] = {
        {"first fill", 20000, 3, 0, false},
        {"longer texts and NULLs", 20000, 120, 3, false},
        {"fewer rows, values where NULLs were", 500, 7, 0, true},
        {"more rows than any fill before", 40000, 60, 5, false},
        {"shorter texts over longer ones", 30000, 1, 4, false},
    };
    // Row 27 with 3 units gives bbb27: the letter comes round again after 26 rows, and the number
    // keeps the texts of two rows apart.
    auto text_of = [](int row, int units) {
        std::u16string text(static_cast<std::size_t>(units), static_cast<char16_t>(u'a' + row % 26));
        text += U16(std::to_string(row));
        return text;
    };
    // The first condition guards the remainder: null_every 0 means no NULL rows and must not be
    // divided by.
    auto is_null = [](const SFill& fill, int row) { return fill.null_every > 0 && row % fill.null_every == 0; };
    SDBDataSet set;
    set.SetKeepStorage(true);
    std::unique_ptr<SDBDataSet> snapshot;
    const SFill* snapshot_fill = nullptr;
    // The column name is the fill's own name, so a set still holding the header of another fill
    // fails at once. A failed ASSERT returns from this lambda alone.
    auto check = [&](SDBDataSet& rows, const SFill& fill) {
        ASSERT_EQ(rows.GetRowCount(), fill.rows);
        ASSERT_EQ(U8(rows.GetColumnName(1)), fill.name);
        for (int row = 0; row < fill.rows; ++row) {
            if (is_null(fill, row)) {
                ASSERT_TRUE(rows.IsNull(row, 0) && rows.IsNull(row, 1)) << row;
                continue;
            }
            ASSERT_EQ(rows.GetInt(row, 0), row);
            // The view is measured up to the terminator, so a missing one, with the rest of a
            // longer old text behind it, would show.
            ASSERT_TRUE(std::u16string_view(rows.GetText(row, 1)) == text_of(row, fill.text_units)) << row;
        }
    };
    for (const SFill& fill : kFills) {
        SCOPED_TRACE(fill.name);
        // With SetKeepStorage on, the block stays while the columns and rows go, so the columns
        // have to be added again.
        set.Clear();
        set.AddColumn(DSV_INT, u"id");
        set.AddColumn(DSV_TEXT, U16(fill.name).c_str());
        for (int row = 0; row < fill.rows; ++row) {
            if (is_null(fill, row)) {
                set.AddRow();
                continue;
            }
            const std::u16string text = text_of(row, fill.text_units);
            const std::int32_t id = row;
            // text and id end with this iteration, yet check finds their values later: the row
            // must hold its own copy of both.
            const SDBDataSet::SNewValue values[] = {{&id, 0}, {text.data(), static_cast<int>(text.size())}};
            set.AddRowValues(values);
        }
        check(set, fill);
        // Checked before a new copy is taken, so a copy is compared after the fills that follow
        // its own.
        if (snapshot != nullptr) {
            SCOPED_TRACE("the copy taken before the clear");
            check(*snapshot, *snapshot_fill);
        }
        if (fill.copied) {
            snapshot = std::make_unique<SDBDataSet>(set);
            snapshot_fill = &fill;
        }
    }
}

// Swap exchanges the rows; a progress counter stays with its set and
// counts the rows that set holds afterwards.
TEST(DataSetStorageTest, SwapExchangesTheRowsAndKeepsTheCounters) {
    SDBDataSet fetched;
    std::atomic<int> fetched_counter{0};
    fetched.SetProgressCounter(&fetched_counter);
    fetched.AddColumn(DSV_INT, u"id");
    for (int row = 0; row < 3; ++row) {
        fetched.SetInt(fetched.AddRow(), 0, row);
    }
    fetched.SetSqlText(u"SELECT id");
    SDBDataSet written;
    written.AddColumn(DSV_TEXT, u"name");
    AddTextRows(written, {u"x", nullptr});

    fetched.Swap(written);
    EXPECT_EQ(ColumnTexts(written, 0), "0 1 2");
    EXPECT_EQ(U8(written.GetSqlText()), "SELECT id");
    EXPECT_EQ(ColumnTexts(fetched, 0), "x NULL");
    EXPECT_EQ(U8(fetched.GetColumnName(0)), "name");
    EXPECT_EQ(U8(fetched.GetSqlText()), "");
    // The counter stays tied to fetched, so it drops from 3 to the 2 rows that came from written,
    // and the next AddRow raises it from there.
    EXPECT_EQ(fetched_counter.load(), 2);
    fetched.AddRow();
    EXPECT_EQ(fetched_counter.load(), 3);
}

// Rows added cell by cell and rows handed over whole: the append that
// cannot grow the block is refused and every row before it stays whole; a
// whole row is refused before any of it is stored.
TEST(DataSetStorageTest, ARefusedGrowthKeepsTheRowsSoFar) {
    struct LimitGuard {
        LimitGuard() {
            // The limit is set through a static call and not on one set, so the destructor lifts
            // it again, also when an ASSERT leaves the test early.
            SDynBuffer::SetDataLimitForTesting(64 * 1024);
        }
        ~LimitGuard() {
            SDynBuffer::SetDataLimitForTesting(0);
        }
    } limit;
    const std::u16string text = u"some text of a row";
    for (const bool whole_rows : {false, true}) {
        SCOPED_TRACE(whole_rows ? "whole rows" : "cell by cell");
        SDBDataSet set;
        set.AddColumn(DSV_INT, u"id");
        set.AddColumn(DSV_TEXT, u"text");
        int stored = 0;
        int bytes_before_refusal = 0;
        try {
            // Runs until growth is refused and throws. stored goes up after a full row, so at the
            // throw it counts the complete rows and not the one in progress.
            for (;; ++stored) {
                // Measured before each row, so at the throw it holds the size from just before the
                // refused one.
                bytes_before_refusal = set.GetStorageBytes();
                if (whole_rows) {
                    const std::int32_t id = stored;
                    const SDBDataSet::SNewValue values[] = {{&id, 0}, {text.data(), static_cast<int>(text.size())}};
                    set.AddRowValues(values);
                } else {
                    const int row = set.AddRow();
                    set.SetInt(row, 0, row);
                    set.SetText(row, 1, text.c_str());
                }
            }
        } catch (const KException& error) {
            EXPECT_EQ(U8(error.message), U8(LangText(u"OutOfMemory")));
        }
        ASSERT_GT(stored, 100);
        // Cell by cell, AddRow may have succeeded before a setter failed, so a partly filled row
        // may remain and neither figure is fixed. A refused whole row must leave no such trace.
        if (whole_rows) {
            EXPECT_EQ(set.GetRowCount(), stored);
            EXPECT_EQ(set.GetStorageBytes(), bytes_before_refusal);
        }
        for (int row = 0; row < stored; ++row) {
            ASSERT_EQ(set.GetInt(row, 0), row);
            ASSERT_EQ(U8(set.GetText(row, 1)), "some text of a row");
        }
    }
}

// A window thread reads and drops snapshots while the connection's worker
// keeps changing its own set: each snapshot must keep the value it was taken
// with, whichever side lets go of a shared block first.
TEST(DataSetThreadTest, SnapshotsDroppedOnAnotherThreadKeepTheirValues) {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"x");
    for (int row = 0; row < 64; ++row) {
        set.SetInt(set.AddRow(), 0, row);
    }
    // Guards the queue and done. mismatches needs no lock: the reader alone changes it, and this
    // thread looks at it after the join.
    std::mutex lock;
    std::queue<std::unique_ptr<SDBDataSet>> handed_over;
    bool done = false;
    int mismatches = 0;
    std::thread reader([&] {
        int expected = 0;
        for (;;) {
            std::unique_ptr<SDBDataSet> snapshot;
            {
                const std::lock_guard<std::mutex> guard(lock);
                // Emptiness is tested before done, so snapshots still queued at the end are read
                // before the thread returns. An empty queue without done releases the lock and
                // tries again.
                if (handed_over.empty()) {
                    if (done) {
                        return;
                    }
                    continue;
                }
                snapshot = std::move(handed_over.front());
                handed_over.pop();
            }
            // Read outside the lock, so that reading and dropping run alongside the writer. The
            // queue keeps its order: counted from 0, the nth snapshot must hold n in row 0, and
            // row 63 keeps its 63.
            mismatches += snapshot->GetInt(0, 0) != expected || snapshot->GetInt(63, 0) != 63;
            ++expected;
        }
    });
    constexpr int kSnapshots = 2000;
    for (int index = 0; index < kSnapshots; ++index) {
        set.SetInt(0, 0, index); // in place, or into a fresh copy while shared
        auto snapshot = std::make_unique<SDBDataSet>(set);
        {
            const std::lock_guard<std::mutex> guard(lock);
            handed_over.push(std::move(snapshot));
        }
        set.AddRow(); // an append while the block may still be shared
    }
    {
        // Set after the last push and under the same lock, so a reader that sees done with an
        // empty queue has missed nothing.
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    // Besides ending the thread, the join makes the reader's last change to mismatches visible
    // here.
    reader.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(set.GetInt(0, 0), kSnapshots - 1);
}

} // namespace
