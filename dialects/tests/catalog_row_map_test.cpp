// The row-map engine: each conversion of a query cell, optional columns of a
// shorter result, and layout rows with constant cells.

#include "dialects/catalog/catalog_row_map.h"

#include "dialects/catalog/catalog_keys.h"

#include <string>

#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/cell_text.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/mysql/dialect_mysql.h"
#include "platform/core/text_convert.h"

namespace {

using catalog_rows::EConvert;

// One row: 1 " Mixed Name ", 2 42, 3 NULL, 4 "yes", 5 "s", 6 "0", 7 "2.5", 8 "select".
SFakeResponse OneRow() {
    // Column 2 alone is declared and stored as an integer. Cells 6 and 7 look like numbers but are
    // text, so a conversion that makes a number of them has to read the characters; std::monostate
    // stands for NULL.
    return FakeRows(u"Q",
                    {{u"text"}, {u"number", DSV_INT}, {u"none"}, {u"yes"}, {u"s"}, {u"zero"}, {u"real"}, {u"word"}},
                    {{CString(u" Mixed Name "), std::int32_t{42}, std::monostate{}, CString(u"yes"), CString(u"s"),
                      CString(u"0"), CString(u"2.5"), CString(u"select")}});
}

// Every case reads its cell twice, through CellText and through CellNumber, so the two views of a
// conversion are held to agree: a flag is "1" and 1 when set, an empty text and 0 when not.
// Conversions that only make text, such as Trimmed or Name, have no number and must hand back the
// fallback.
TEST(CatalogRowMap, EachConversionReadsItsCell) {
    struct SCase {
        const char* name;
        int column;
        EConvert convert;
        const char16_t* match;
        const char* text;
        double number; // -7: the fallback, no number in the cell
    };
    // NULL in column 3 shows where the conversions part: Integer gives an empty text and the
    // fallback -7, while Positive and NotNull decide on 0, since a missing value is a plain no for
    // them. Letter matches Y against "yes" without regard to case, whereas Equals tells "s" from
    // "S".
    const SCase kCases[] = {
        {"text_keeps_blanks", 1, EConvert::Text, u"", " Mixed Name ", -7},
        {"trimmed", 1, EConvert::Trimmed, u"", "Mixed Name", -7},
        {"name_quoted_as_needed", 1, EConvert::Name, u"", "` Mixed Name `", -7},
        {"integer_as_digits", 2, EConvert::Integer, u"", "42", 42},
        {"null_is_empty_and_fallback", 3, EConvert::Integer, u"", "", -7},
        {"number", 7, EConvert::Number, u"", "2.5", 2.5},
        {"letter_either_case", 4, EConvert::Letter, u"Y", "1", 1},
        {"letter_other", 4, EConvert::Letter, u"N", "", 0},
        {"equals", 5, EConvert::Equals, u"s", "1", 1},
        {"equals_is_exact", 5, EConvert::Equals, u"S", "", 0},
        {"equals_any_case", 5, EConvert::EqualsAnyCase, u"S", "1", 1},
        {"mark_zero", 6, EConvert::Mark, u"", "", 0},
        {"mark_set", 5, EConvert::Mark, u"", "1", 1},
        {"positive", 2, EConvert::Positive, u"", "1", 1},
        {"positive_of_null", 3, EConvert::Positive, u"", "", 0},
        {"not_null_of_null", 3, EConvert::NotNull, u"", "", 0},
        {"present", 8, EConvert::Present, u"", "1", 1},
        {"keyword_case", 8, EConvert::Keyword, u"", "SELECT", -7},
    };
    // The dialect supplies the quoting for Name: the blanks in " Mixed Name " call for quotes,
    // which MySQL writes as backticks, and the outer blanks stay inside them.
    CMySqlScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_MYSQL);
        command.AddResponse(OneRow());
        ASSERT_TRUE(command.Execute(u"Q", 0));
        // Trimming during the fetch would already take the trailing blank, and the Text and Name
        // cases could then not show that it is kept.
        ASSERT_TRUE(command.FetchRow(/*trim=*/false));
        EXPECT_EQ(Utf16ToUtf8(catalog_rows::CellText(command, c.column, c.convert, c.match, &dialect).View()), c.text);
        EXPECT_DOUBLE_EQ(catalog_rows::CellNumber(command, c.column, c.convert, -7, c.match), c.number);
    }
}

// late and newer are mapped to column 9, which the eight-column result lacks. late starts as
// "kept" and not empty, so that a field that was cleared can be told from one left alone.
struct SRecord {
    CString text;
    std::int32_t number = 0;
    bool flag = false;
    CString late = CString(u"kept");
    bool newer = false;
};

// Columns count from 1. The unnamed values follow the argument order of CellNumber: conversion,
// fallback, match; the 0 in the flag's entry only fills the fallback's place to reach u"Y".
constexpr catalog_rows::SField<SRecord> kRecordMap[] = {
    {1, &SRecord::text},
    {2, &SRecord::number, EConvert::Integer},
    {4, &SRecord::flag, EConvert::Letter, 0, u"Y"},
    {.column = 9, .field = &SRecord::late, .optional = true},
    {.column = 9, .field = &SRecord::newer, .convert = EConvert::Present, .optional = true},
};

// An older server answers with fewer columns: the optional fields keep what
// the record started with; every row becomes a record.
TEST(CatalogRowMap, RecordsOfAShorterResultKeepTheirOptionalFields) {
    CFakeDbCommand command(DBMS_MYSQL);
    SFakeResponse response = OneRow();
    response.results[0].rows.push_back(response.results[0].rows[0]);
    command.AddResponse(response);
    ASSERT_TRUE(command.Execute(u"Q", 0));
    const std::vector<SRecord> records = catalog_rows::ReadRecords<SRecord>(command, kRecordMap);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Utf16ToUtf8(records[1].text.View()), " Mixed Name"); // fetched trimmed at the end
    EXPECT_EQ(records[1].number, 42);
    EXPECT_TRUE(records[1].flag);
    EXPECT_EQ(records[1].late, u"kept");
    EXPECT_FALSE(records[1].newer);
}

TEST(CatalogRowMap, LayoutRowsTakeCellsAndConstants) {
    // Column 0 names no result column but a constant: the text comes from match, still put through
    // the conversion ("grant" becomes "GRANT"), and a number from fallback, here 5. layout counts
    // from 0 where column counts from 1, so result column 2 goes to layout column 1.
    constexpr catalog_rows::SCell kMap[] = {
        {.column = 0, .layout = 0, .convert = EConvert::Keyword, .match = u"grant"},
        {.column = 2, .layout = 1, .convert = EConvert::Integer},
        {.column = 3, .layout = 2},
        {.column = 0, .layout = 3, .convert = EConvert::Integer, .fallback = 5},
    };
    CFakeDbCommand command(DBMS_MYSQL);
    command.AddResponse(OneRow());
    ASSERT_TRUE(command.Execute(u"Q", 0));
    SDBDataSet data_set;
    data_set.AddColumn(DSV_TEXT, u"kind");
    data_set.AddColumn(DSV_INT, u"number");
    data_set.AddColumn(DSV_TEXT, u"none");
    data_set.AddColumn(DSV_INT, u"constant");
    ASSERT_TRUE(catalog_rows::ReadLayoutRows(command, kMap, data_set));
    ASSERT_EQ(data_set.GetRowCount(), 1);
    EXPECT_EQ(CellText(data_set, 0, 0), "GRANT");
    EXPECT_EQ(data_set.GetIntOrZero(0, 1), 42);
    EXPECT_EQ(CellText(data_set, 0, 2), "");
    EXPECT_EQ(data_set.GetIntOrZero(0, 3), 5);
}

} // namespace

// Key rows, one per column: a key starts at position 1 or where the name
// changes (a server that repeats a foreign key's name in the other keys'
// rows must not glue two keys together), and only a foreign key keeps its
// referenced columns.
TEST(CatalogKeys, RowsGroupIntoKeysInTheirOrder) {
    // A row without a position counts as position 1, and so opens a key of its own. The referenced
    // fields are mapped for all kinds of key; dropping them is left to ReadKeys.
    constexpr catalog_rows::SField<catalog_rows::SKeyColumnRow> kMap[] = {
        {1, &catalog_rows::SKeyColumnRow::name},
        {2, &catalog_rows::SKeyColumnRow::kind},
        {3, &catalog_rows::SKeyColumnRow::column},
        {4, &catalog_rows::SKeyColumnRow::position, EConvert::Integer, 1},
        {5, &catalog_rows::SKeyColumnRow::referenced_table},
        {6, &catalog_rows::SKeyColumnRow::referenced_column},
    };
    using SRow = std::vector<SFakeValue>;
    // Gives a referenced table and column to every row, also those of primary and unique keys, so
    // that the test sees them dropped and not just missing.
    const auto row = [](const char16_t* name, const char16_t* kind, const char16_t* column, std::int32_t position,
                        const char16_t* referenced_column) {
        return SRow{CString(name),
                    CString(kind),
                    CString(column),
                    position,
                    CString(u"Ünïcode \"T\""),
                    CString(referenced_column)};
    };
    CFakeDbCommand command(DBMS_MYSQL);
    command.AddResponse(FakeRows(u"Q", {{u"n"}, {u"k"}, {u"c"}, {u"p", DSV_INT}, {u"rt"}, {u"rc"}},
                                 {
                                     row(u"PRIMARY", u"PRIMARY KEY", u"Id", 1, u"x"),
                                     row(u"PRIMARY", u"PRIMARY KEY", u"Part Two", 2, u"x"),
                                     row(u"fk_Mixed", u"FOREIGN KEY", u"a", 1, u"ra"),
                                     row(u"fk_Mixed", u"FOREIGN KEY", u"b", 2, u"rb"),
                                     // Same position 2, another name: a key of its own.
                                     row(u"uq", u"UNIQUE", u"c", 2, u"x"),
                                     // Same name, position 1 again: a second key.
                                     row(u"uq", u"UNIQUE", u"d", 1, u"x"),
                                 }));
    ASSERT_TRUE(command.Execute(u"Q", 0));
    const std::vector<catalog_rows::SCatalogKey> keys = catalog_rows::ReadKeys(command, kMap);
    // Six rows make four keys: two rows each for PRIMARY and fk_Mixed, then one row each for the
    // two keys named uq.
    ASSERT_EQ(keys.size(), 4U);
    EXPECT_EQ(Utf16ToUtf8(catalog_rows::JoinNames(keys[0].columns).View()), "Id, Part Two");
    EXPECT_TRUE(keys[0].referenced_columns.empty());
    EXPECT_TRUE(keys[1].IsForeign());
    EXPECT_EQ(Utf16ToUtf8(keys[1].referenced_table.View()), "Ünïcode \"T\"");
    EXPECT_EQ(Utf16ToUtf8(catalog_rows::JoinNames(keys[1].referenced_columns).View()), "ra, rb");
    EXPECT_EQ(Utf16ToUtf8(catalog_rows::JoinNames(keys[2].columns).View()), "c");
    EXPECT_EQ(Utf16ToUtf8(catalog_rows::JoinNames(keys[3].columns).View()), "d");
}
