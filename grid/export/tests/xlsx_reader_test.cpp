// Reading worksheets back: workbooks written at test time by Python's
// openpyxl and xlsxwriter (tests/data/write_xlsx.py) are read into a result
// set the way the data import reads them, and damaged copies of them must
// fail with a message.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "foundation/date_time.h"
#include "grid/export/xlsx_reader.h"
#include "platform/core/text_convert.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

// TW_TEST_DATA, when set, is taken as it stands, even if empty. Otherwise the folder is found from
// this source file's compiled-in path, so the default works only where the source tree is still at
// that path.
std::string DataFolder() {
    const char* data = std::getenv("TW_TEST_DATA");
    return data != nullptr ? std::string(data) : std::filesystem::path(__FILE__).parent_path().string() + "/data";
}

// The first Python that has both spreadsheet modules; empty when none.
const std::string& SpreadsheetPython() {
    // A function-local static, so the probe processes start once per test program and later calls
    // reuse the answer. The python3 on the PATH is tried before /usr/bin/python3, and a candidate
    // counts only if both imports succeed, because system() then returns 0.
    static const std::string python = [] {
        for (const char* candidate : {"python3", "/usr/bin/python3"}) {
            const std::string probe = std::string(candidate) + " -c 'import openpyxl, xlsxwriter' >/dev/null 2>&1";
            if (std::system(probe.c_str()) == 0) {
                return std::string(candidate);
            }
        }
        return std::string();
    }();
    return python;
}

// A result set shaped like an import target: the sheet's names plus a
// column no sheet names.
SDBDataSet MakeImportSet() {
    // The order here fixes the column indexes of the expected rows below: name is 0, err is 6 and
    // note is 7. The types matter as much as the names, because CellText formats by type.
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"name");
    set.AddColumn(DSV_INT, u"qty");
    set.AddColumn(DSV_INT64, u"big");
    set.AddColumn(DSV_DOUBLE, u"price");
    set.AddColumn(DSV_DATETIME, u"when");
    set.AddColumn(DSV_TEXT, u"flag");
    set.AddColumn(DSV_TEXT, u"err");
    set.AddColumn(DSV_TEXT, u"note");
    return set;
}

// Turns a cell into text so that whole rows can be compared and printed on failure. A null cell
// and a text cell holding the word NULL look the same here, so test data should not use that word
// as a text.
std::string CellText(const SDBDataSet& set, int row, int column) {
    if (set.IsNull(row, column)) {
        return "NULL";
    }
    char buffer[64];
    switch (set.GetColumnType(column)) {
    case DSV_INT:
        return std::to_string(set.GetInt(row, column));
    case DSV_INT64:
        return std::to_string(set.GetInt64(row, column));
    case DSV_DOUBLE:
        // Seventeen significant digits tell any two doubles apart, so the comparison stays exact.
        // It is also why 0.1 is expected as 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.17g", set.GetDouble(row, column));
        return buffer;
    case DSV_DATETIME: {
        const SDateTime value = set.GetDateTime(row, column);
        // The parts are printed unchecked, so a value with no date, such as a bare time of day,
        // shows as 0000-00-00 18:00:00.
        std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", value.Year(), value.Month(), value.Day(),
                      value.Hour(), value.Minute(), value.Second());
        return buffer;
    }
    default:
        return Utf16ToUtf8(set.GetText(row, column));
    }
}

using SRows = std::vector<std::vector<std::string>>;

SRows RowsOf(const SDBDataSet& set) {
    SRows rows;
    for (int row = 0; row < set.GetRowCount(); ++row) {
        rows.emplace_back();
        for (int column = 0; column < set.GetColumnCount(); ++column) {
            rows.back().push_back(CellText(set, row, column));
        }
    }
    return rows;
}

// Lists the columns the reader flagged as found in the sheet's header, in the order of the set and
// not of the sheet. It tells a matched column with only nulls from one the sheet does not have: in
// the "shared" case err is matched though its cell is NULL.
std::vector<std::string> MatchedColumns(const SDBDataSet& set) {
    std::vector<std::string> names;
    for (int column = 0; column < set.GetColumnCount(); ++column) {
        if (set.HasColumnFlag(column, kColumnImportMatched)) {
            names.push_back(Utf16ToUtf8(set.GetColumnName(column)));
        }
    }
    return names;
}

//                                name       qty   big                 price                    when
const SRows kTable = {
    {"alpha", "1", "9007199254740992", "1.5", "2024-02-29 13:14:15", "NULL", "NULL", "NULL"},
    {"beta", "-2", "42", "1.0000000000000001e+300", "1999-12-31 00:00:00", "NULL", "NULL", "NULL"},
    {"gamma", "3", "-5", "0.10000000000000001", "1900-03-01 00:00:00", "NULL", "NULL", "NULL"},
};
// The sheet columns of kTable; flag, err and note are not among them, hence the three trailing
// NULLs in each row there.
const std::vector<std::string> kTableColumns = {"name", "qty", "big", "price", "when"};

// Tests pass file paths from helper to helper: Write makes a workbook, Patch and Drop derive a
// changed copy from a path, and Bytes stores raw content without Python. gtest builds a new
// fixture for each test, so the folder member and the copy counter start afresh every time.
class XlsxReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a machine without the
        // modules reports skipped tests and not failures.
        if (SpreadsheetPython().empty()) {
            GTEST_SKIP() << "no Python with openpyxl and xlsxwriter";
        }
        // The paths below are made by appending to the root; with an empty one they would point at
        // the top of the file system.
        ASSERT_FALSE(m_folder.Root().empty());
    }

    std::string Run(const std::string& arguments) {
        const std::string command =
            SpreadsheetPython() + " '" + DataFolder() + "/write_xlsx.py' " + arguments + " 2>&1";
        // This expectation is not fatal, since a fatal assertion cannot be used in a function that
        // returns a value. After a script failure the test goes on and usually fails again when it
        // reads the file.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return {};
    }
    // The kind both selects the workbook the script writes and names the file, so writing the same
    // kind twice in one test reuses one path.
    std::string Write(const std::string& kind) {
        const std::string path = m_folder.Root() + "/" + kind + ".xlsx";
        Run(kind + " '" + path + "'");
        return path;
    }
    // Part goes to the shell unquoted, while pattern and replacement stand in single quotes. Angle
    // brackets, double quotes and $ therefore arrive unchanged, but a single quote inside either
    // would end the argument early.
    std::string Patch(const std::string& source, const std::string& part, const std::string& pattern,
                      const std::string& replacement) {
        // The counter gives each copy its own name, so one source can be patched many times and a
        // copy can be patched again: shared.xlsx becomes shared.xlsx.1.xlsx, and a patch of that
        // ends in .1.xlsx.2.xlsx.
        const std::string path = source + "." + std::to_string(++m_copies) + ".xlsx";
        Run("patch '" + source + "' '" + path + "' " + part + " '" + pattern + "' '" + replacement + "'");
        return path;
    }
    std::string Drop(const std::string& source, const std::string& part) {
        const std::string path = source + "." + std::to_string(++m_copies) + ".xlsx";
        Run("drop '" + source + "' '" + path + "' " + part);
        return path;
    }
    std::string Bytes(const std::string& name, const std::string& bytes) {
        const std::string path = m_folder.Root() + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }

    STempFolder m_folder{"tw_xlsx_"};
    int m_copies = 0;
};

// Every case is read twice, streaming into the set and through the array,
// and both roads must give the same rows.
TEST_F(XlsxReaderTest, ImportsTheRangeByColumnNames) {
    struct SCase {
        const char* kind;
        SRows rows;
        std::vector<std::string> matched;
    };
    // An empty row between filled ones is kept as a row of nulls. The sheet's used range reaches
    // much further down, to a stray cell in an unmatched column, yet no rows are expected for that
    // tail.
    const SRows kGaps = {
        kTable[0], {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}, kTable[1], kTable[2]};
    // With qty and big missing from the matched names, their cells stay null while the other
    // columns are still filled from the same rows.
    const SRows kUnknown = {
        {"alpha", "NULL", "NULL", "1.5", "2024-02-29 13:14:15", "NULL", "NULL", "NULL"},
        {"beta", "NULL", "NULL", "1.0000000000000001e+300", "1999-12-31 00:00:00", "NULL", "NULL", "NULL"},
        {"gamma", "NULL", "NULL", "0.10000000000000001", "1900-03-01 00:00:00", "NULL", "NULL", "NULL"},
    };
    const SCase kCases[] = {
        {"selection", kTable, kTableColumns},
        {"frozen_selection", kTable, kTableColumns},
        {"one_cell_selection", kTable, kTableColumns},
        {"header_case", kTable, kTableColumns},
        {"date1904", kTable, kTableColumns},
        {"second_sheet_active", kTable, kTableColumns},
        {"gaps", kGaps, kTableColumns},
        {"unknown_header", kUnknown, {"name", "price", "when"}},
        {"no_header", {}, {}},
        {"shared",
         {{"rich text", "6", "NULL", "2.5", "2030-01-02 03:04:05", "TRUE", "NULL", "NULL"}},
         {"name", "qty", "big", "price", "when", "flag", "err"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        const std::string path = Write(c.kind);
        SDBDataSet streamed = MakeImportSet();
        CString error;
        // Success is required of the "no_header" case too: a sheet in which no column matches
        // gives no rows and no flags, but is not an error.
        ASSERT_TRUE(ReadWorksheetIntoDataSet(U16(path).c_str(), streamed, error)) << Utf16ToUtf8(error.View());
        EXPECT_EQ(RowsOf(streamed), c.rows);
        EXPECT_EQ(MatchedColumns(streamed), c.matched);

        SXlsxSheetValues values;
        ASSERT_TRUE(ReadWorksheetSelection(U16(path).c_str(), values, error)) << Utf16ToUtf8(error.View());
        // A fresh set is needed, since the first one already holds the streamed rows and flags.
        SDBDataSet from_array = MakeImportSet();
        EXPECT_TRUE(ReadSelectionIntoDataSet(values, from_array));
        EXPECT_EQ(RowsOf(from_array), c.rows);
        EXPECT_EQ(MatchedColumns(from_array), c.matched);
    }
}

// The patch adds a phonetic run behind the last rich-text run of a shared string. A reader that
// gathered every <t> element would return "rich textFURIGANA".
TEST_F(XlsxReaderTest, ThePhoneticGuideIsNotPartOfTheText) {
    const std::string path = Patch(Write("shared"), "xl/sharedStrings.xml", "<t>text</t></r></si>",
                                   "<t>text</t></r><rPh sb=\"0\" eb=\"1\"><t>FURIGANA</t></rPh></si>");
    SXlsxSheetValues values;
    CString error;
    ASSERT_TRUE(ReadWorksheetSelection(U16(path).c_str(), values, error)) << Utf16ToUtf8(error.View());
    EXPECT_EQ(Utf16ToUtf8(values.At(1, 0).text), "rich text");
}

TEST_F(XlsxReaderTest, TheArrayHoldsTheRangeFromItsCorner) {
    SXlsxSheetValues values;
    CString error;
    ASSERT_TRUE(ReadWorksheetSelection(U16(Write("selection")).c_str(), values, error));
    // Range bounds are zero-based and inclusive: rows 1 to 4 and columns 1 to 5 are the sheet's
    // B2:F5, four rows of five cells. At() counts from that corner, so At(0, 0) is the header cell
    // B2.
    EXPECT_EQ(values.range.first_row, 1);
    EXPECT_EQ(values.range.first_column, 1);
    EXPECT_EQ(values.range.last_row, 4);
    EXPECT_EQ(values.range.last_column, 5);
    EXPECT_EQ(values.rows.size(), 4u) << "the rows outside the selection are left out";
    EXPECT_EQ(Utf16ToUtf8(values.At(0, 0).text), "name");
    // The import of this same workbook expects "alpha", so the blanks are trimmed on the way into
    // the data set and not while the sheet is read.
    EXPECT_EQ(Utf16ToUtf8(values.At(1, 0).text), "  alpha  ") << "the array keeps the text as the sheet has it";
    EXPECT_EQ(values.At(3, 4).kind, EXlsxCellKind::Date);
    // Day 61 is 1900-03-01, the date of the "gamma" row, which is the third row below the header.
    EXPECT_EQ(values.At(3, 4).number, 61.0);
    EXPECT_EQ(values.At(0, 7).kind, EXlsxCellKind::Empty) << "the cell right of the selection";

    // The same values object is read into again, so a successful read has to replace the former
    // range and rows.
    ASSERT_TRUE(ReadWorksheetSelection(U16(Write("gaps")).c_str(), values, error));
    EXPECT_EQ(values.range.last_row, 19) << "the used range takes in the stray cell";
    EXPECT_EQ(values.range.last_column, 5);
    EXPECT_EQ(Utf16ToUtf8(values.At(19, 5).text), "unmatched column far below");

    ASSERT_TRUE(ReadWorksheetSelection(U16(Write("shared")).c_str(), values, error));
    EXPECT_EQ(values.At(1, 5).kind, EXlsxCellKind::Boolean);
    // The array keeps the error as its own kind with its text, whereas the import turns the same
    // cell into a null in the err column.
    EXPECT_EQ(values.At(1, 6).kind, EXlsxCellKind::Error);
    EXPECT_EQ(Utf16ToUtf8(values.At(1, 6).text), "#DIV/0!");
}

TEST_F(XlsxReaderTest, NumbersUnderDateFormatsBecomeDates) {
    struct SCase {
        const char* format;
        EXlsxCellKind kind;
        double number;
    };
    // The numbers are OLE dates, not the serials in the file. Serials 59 and 60 both come out as
    // 60, because the spreadsheet calendar counts a 29 February 1900 that did not exist. A pure
    // time such as 0.75 is not shifted, and the d in "days" or [Red] does not make a date format.
    const SCase kCases[] = {
        {"mm-dd-yy (built-in 14)", EXlsxCellKind::Date, 45000.5},
        {"serial 59", EXlsxCellKind::Date, 60.0},
        {"serial 60, the missing leap day", EXlsxCellKind::Date, 60.0},
        {"serial 61", EXlsxCellKind::Date, 61.0},
        {"h:mm, a time of day", EXlsxCellKind::Date, 0.75},
        {"0 \"days\"", EXlsxCellKind::Number, 3.0},
        {"[Red]0.00", EXlsxCellKind::Number, 4.0},
    };
    SXlsxSheetValues values;
    CString error;
    ASSERT_TRUE(ReadWorksheetSelection(U16(Write("formats")).c_str(), values, error)) << Utf16ToUtf8(error.View());
    for (int index = 0; index < static_cast<int>(std::size(kCases)); ++index) {
        const SCase& c = kCases[index];
        SCOPED_TRACE(c.format);
        // Row 0 of the array is the header, so case 0 is found in row 1.
        EXPECT_EQ(values.At(index + 1, 0).kind, c.kind);
        EXPECT_DOUBLE_EQ(values.At(index + 1, 0).number, c.number);
    }
}

// Dates reach text columns as text and numbers reach date-time columns as
// spreadsheet dates; the formats workbook has each value in both columns.
TEST_F(XlsxReaderTest, DatesAndNumbersCrossIntoTextAndDateTimeColumns) {
    // The types are deliberately crossed against MakeImportSet: when is text here and price is a
    // date-time. The column's type decides the conversion, whatever the cell's kind.
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"when");
    set.AddColumn(DSV_DATETIME, u"price");
    CString error;
    ASSERT_TRUE(ReadWorksheetIntoDataSet(U16(Write("formats")).c_str(), set, error)) << Utf16ToUtf8(error.View());
    // The plain number 3 becomes 3 January because it is treated as a spreadsheet serial and
    // shifted to OLE day 4; taken directly as an OLE day it would be 2 January.
    const SRows kExpected = {
        {"2023-03-15 12:00:00", "2023-03-15 12:00:00"}, // a date in both
        {"1900-02-28 00:00:00", "1900-02-28 00:00:00"}, // serial 59
        {"1900-02-28 00:00:00", "1900-02-28 00:00:00"}, // serial 60, the leap day that never was
        {"1900-03-01 00:00:00", "1900-03-01 00:00:00"}, // serial 61
        {"18:00:00", "0000-00-00 18:00:00"},            // a time of day
        {"3", "1900-01-03 00:00:00"},                   // numbers, read as serials by the date-time column
        {"4", "1900-01-04 00:00:00"},
    };
    EXPECT_EQ(RowsOf(set), kExpected);
}

TEST_F(XlsxReaderTest, DamagedWorkbooksFailWithAMessage) {
    const std::string good = Write("shared");
    std::string bytes = ReadBytes(good);
    struct SCase {
        const char* name;
        std::string path;
        const char* message; // a part of the error text
    };
    // Several cases sit one step past a limit: the workbook has eight shared strings, so index 8
    // is the first bad one; 1048577 follows the last row and XFE the last column, XFD. Setting the
    // second row's number to 1 shows that a repeated row number counts as out of order.
    const SCase kCases[] = {
        {"truncated zip", Bytes("cut.xlsx", bytes.substr(0, bytes.size() / 2)), "zip"},
        {"not a zip", Bytes("text.xlsx", "name,qty\n1,2\n"), "zip"},
        {"empty file", Bytes("empty.xlsx", ""), "zip"},
        {"missing sheet part", Drop(good, "xl/worksheets/sheet1.xml"), "sheet1.xml"},
        {"broken sheet XML", Patch(good, "xl/worksheets/sheet1.xml", "</sheetData>", "</sheetDat>"), "XML"},
        {"broken workbook XML", Patch(good, "xl/workbook.xml", "</sheets>", ""), "XML"},
        {"shared-string index out of range", Patch(good, "xl/worksheets/sheet1.xml", "<v>7</v>", "<v>8</v>"),
         "shared-string index"},
        {"row beyond the sheet", Patch(good, "xl/worksheets/sheet1.xml", "<row r=\"2\"", "<row r=\"1048577\""),
         "row number"},
        {"column beyond the sheet", Patch(good, "xl/worksheets/sheet1.xml", "r=\"B2\"", "r=\"XFE2\""),
         "cell reference"},
        {"malformed cell reference", Patch(good, "xl/worksheets/sheet1.xml", "r=\"C2\"", "r=\"2C\""), "cell reference"},
        {"rows out of order", Patch(good, "xl/worksheets/sheet1.xml", "<row r=\"2\"", "<row r=\"1\""), "out of order"},
        {"malformed number", Patch(good, "xl/worksheets/sheet1.xml", "<v>2.5</v>", "<v>2.5x</v>"), "number"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SXlsxSheetValues values;
        CString error;
        EXPECT_FALSE(ReadWorksheetSelection(U16(c.path).c_str(), values, error));
        EXPECT_NE(Utf16ToUtf8(error.View()).find(c.message), std::string::npos) << Utf16ToUtf8(error.View());
        // A failed read must not hand back the rows it had gathered before the damage. For the
        // streaming road below only the failure and a message are asked for, not an untouched set.
        EXPECT_TRUE(values.rows.empty());

        SDBDataSet set = MakeImportSet();
        CString streamed_error;
        EXPECT_FALSE(ReadWorksheetIntoDataSet(U16(c.path).c_str(), set, streamed_error));
        EXPECT_FALSE(streamed_error.IsEmpty());
    }
}

// Sizes written in the file are claims, not allocations: a dimension of the
// whole sheet and an absurd string count read as the few cells there are.
TEST_F(XlsxReaderTest, HostileSizeFieldsCostNothing) {
    // The two patches are chained, the second working on the copy made by the first, so the file
    // read carries both false sizes.
    const std::string wide =
        Patch(Write("shared"), "xl/worksheets/sheet1.xml", "ref=\"A1:G2\"", "ref=\"A1:XFD1048576\"");
    const std::string path = Patch(wide, "xl/sharedStrings.xml", "count=\"8\" uniqueCount=\"8\"",
                                   "count=\"4000000000\" uniqueCount=\"4000000000\"");
    SXlsxSheetValues values;
    CString error;
    ASSERT_TRUE(ReadWorksheetSelection(U16(path).c_str(), values, error)) << Utf16ToUtf8(error.View());
    // The range repeats what the file claims, while rows holds just the two stored rows, the
    // second with its seven cells A to G. Code that walks the array must therefore not take the
    // range as the size of rows.
    EXPECT_EQ(values.range.last_row, kXlsxMaxRows - 1);
    EXPECT_EQ(values.range.last_column, kXlsxMaxColumns - 1);
    EXPECT_EQ(values.rows.size(), 2u);
    EXPECT_EQ(values.rows[1].size(), 7u);
    SDBDataSet set = MakeImportSet();
    ASSERT_TRUE(ReadWorksheetIntoDataSet(U16(path).c_str(), set, error));
    // One data row: the header is not counted, and the claimed empty rows add nothing.
    EXPECT_EQ(set.GetRowCount(), 1);
}

TEST(XlsxReaderHelpersTest, CellReferences) {
    struct SCase {
        const char* text;
        bool valid;
        int row;
        int column;
    };
    // Results are zero-based, and $ signs and lower case are accepted. XFD is 24*676 + 6*26 + 4 =
    // 16384, hence column 16383. The long row number would overflow a 32-bit int, so it has to be
    // refused and not wrapped into range.
    const SCase kCases[] = {
        {"A1", true, 0, 0},     {"$B$2", true, 1, 1},      {"xfd1048576", true, 1048575, 16383},
        {"XFE1", false, 0, 0},  {"A1048577", false, 0, 0}, {"A0", false, 0, 0},
        {"1A", false, 0, 0},    {"A", false, 0, 0},        {"", false, 0, 0},
        {"AAAA1", false, 0, 0}, {"A1 ", false, 0, 0},      {"A99999999999", false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        int row = -1;
        int column = -1;
        ASSERT_EQ(ParseCellReference(c.text, row, column), c.valid);
        // On failure the outputs are not compared, so callers should not count on their values
        // then.
        if (c.valid) {
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(column, c.column);
        }
    }
}

TEST(XlsxReaderHelpersTest, DateFormatsAndSerials) {
    struct SFormat {
        const char* code;
        bool date;
    };
    // A date letter counts only outside quotes, after no backslash, and not as the character that
    // _ or * takes. Brackets are skipped when they hold a colour or locale, but [h] is elapsed
    // time and makes a date. An unclosed quote hides the rest of the code.
    const SFormat kFormats[] = {
        {"yyyy-mm-dd", true}, {"h:mm AM/PM", true},  {"[h]:mm:ss", true},     {"General", false},
        {"0.00", false},      {"0 \"days\"", false}, {"[Red]#,##0", false},   {"\\d0", false},
        {"_d0.0", false},     {"*s0", false},        {"\"unclosed d", false}, {"[$-409]d-mmm", true},
    };
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IsDateFormatCode(c.code), c.date);
    }
    struct SSerial {
        double serial;
        bool date1904;
        double ole;
    };
    // In the 1900 system serials from 1 up to 59 move up by one, 60 and above stay, and fractions
    // below 1 stay. In the 1904 system 1462 days are added: 43538 + 1462 = 45000.
    const SSerial kSerials[] = {
        {0.5, false, 0.5}, {1, false, 2},         {59, false, 60}, {60, false, 60},
        {61, false, 61},   {45000, false, 45000}, {0, true, 1462}, {43538, true, 45000},
    };
    for (const auto& c : kSerials) {
        SCOPED_TRACE(std::to_string(c.serial) + (c.date1904 ? " (1904)" : ""));
        EXPECT_EQ(SerialToOleDate(c.serial, c.date1904), c.ole);
    }
}

TEST(XlsxReaderHelpersTest, VariantToDoubleTakesOnlyNumbers) {
    VARIANT value;
    double number = -1;
    value.vt = VT_I2;
    value.iVal = -7;
    EXPECT_TRUE(VariantToDouble(value, number) && number == -7);
    value.vt = VT_I4;
    value.lVal = 100000;
    EXPECT_TRUE(VariantToDouble(value, number) && number == 100000);
    value.vt = VT_R4;
    value.fltVal = 0.5F;
    EXPECT_TRUE(VariantToDouble(value, number) && number == 0.5);
    value.vt = VT_CY;
    // VT_CY is a whole number of ten-thousandths, so 123456 has to be divided by 10000.
    value.cyVal = 123456; // 12.3456
    EXPECT_TRUE(VariantToDouble(value, number) && number == 12.3456);
    value = VARIANT::FromDouble(2.25);
    EXPECT_TRUE(VariantToDouble(value, number) && number == 2.25);
    for (const VARIANT& other : {VARIANT::FromDate(45000.0), VARIANT::FromBool(true), VARIANT::FromInt64(5),
                                 VARIANT::FromString(CString(u"3")), VARIANT::Null(), VARIANT()}) {
        // Reset on each pass, so that the check below shows for every refused type that the output
        // was left alone. Dates, booleans and even numeric strings are refused, not converted.
        number = -1;
        EXPECT_FALSE(VariantToDouble(other, number)) << other.vt;
        EXPECT_EQ(number, -1);
    }
}

} // namespace
