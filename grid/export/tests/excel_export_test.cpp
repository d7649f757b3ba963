// Workbooks written by KExcelAutomation, read back with Python's openpyxl
// (tests/data/read_xlsx.py) and with our own worksheet reader: what each command makes of texts that look like
// numbers or formulas, 64-bit integers beyond a double, exact numbers kept as
// text, date-times with fractions, NULLs, non-ASCII text and colours; blocks
// of rows, continuation sheets, sheet names, cut texts and failed files.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <tuple>

#include "export_test_support.h"
#include "grid/export/excel_automation.h"
#include "grid/export/xlsx_reader.h"
#include "grid/format/cell_format.h"

namespace {

namespace fs = std::filesystem;

// Builds small data sets in memory, exports them to workbooks in a temporary folder and checks the
// closed files cell by cell. MakeFixture supplies most of the grids; the tests on exact values
// build their own. An export runs in the order SetOptions, Open, one or more ExportDataSet calls,
// Close, and the file is read only after that, while ExportToExcelFile does the whole run in one
// call. Tests of ExcelExportTest read through ReadBook, which runs a Python script and turns its
// printed table into an SBookRead, and are skipped without openpyxl. The plain TEST cases need no
// Python.
constexpr int kFixtureRows = 1500;
// A double has 53 bits of mantissa, so this value would round to 9007199254740992. A cell written
// as a number would lose the last digit, which is why the tests expect it as text under each
// command.
constexpr std::int64_t kBeyondDouble = 9007199254740993LL; // 2^53 + 1
constexpr COLORREF kFixtureColor = 0x0000FFu;              // red, as COLORREF 0x00BBGGRR

// Columns of the fixture.
enum EFixtureColumn { kCode, kBig, kAmount, kStamp, kDay, kNumber, kShaded, kFixtureColumns };

// Fractions go in as whole microseconds, so 125000 is .125 of a second and 5 is .000005. A finer
// fraction needs SetTicks on the result, as the test of timestamp fractions does.
SDateTime MakeDate(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                   unsigned microsecond) {
    SDateTime value;
    value.SetDate(year, month, day);
    value.SetTime(hour, minute, second, microsecond);
    return value;
}

// Rows cycle through five patterns; row 0 holds the awkward values.
SDBDataSet MakeFixture(int rows) {
    SDBDataSet data_set;
    data_set.AddColumn(DSV_TEXT, u"code");
    data_set.AddColumn(DSV_INT64, u"big");
    data_set.AddColumn(DSV_TEXT, u"amount");
    // The flag is what sets this text column apart from "code": under the plain command
    // "12345.678" becomes a number here, while "007" in the unflagged column stays text.
    data_set.AddColumnFlags(kAmount, kColumnNumericText);
    data_set.AddColumn(DSV_DATETIME, u"stamp");
    // "stamp" and "day" have the same type and differ by this flag. The smart command writes the
    // flagged column as text and still writes the other as a date.
    data_set.AddColumnFlags(kStamp, kColumnTimestamp);
    data_set.AddColumn(DSV_DATETIME, u"day");
    data_set.AddColumn(DSV_INT, u"n");
    data_set.AddColumn(DSV_DOUBLE, u"shaded \u00e9");
    SCellFormat shaded;
    shaded.back_color = kFixtureColor;
    data_set.SetColumnFormat(kShaded, shaded);
    // The index is the row's pattern: digits with leading zeros that a number would drop, a text
    // that looks like a formula, non-ASCII text with a character outside the 16-bit range, a NULL,
    // and an ordinary word.
    const char16_t* const codes[] = {u"007", u"=1+1", u"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600", nullptr, u"plain"};
    for (int row = 0; row < rows; ++row) {
        data_set.AddRow();
        const int pattern = row % 5;
        data_set.SetText(row, kCode, codes[pattern]);
        // Pattern 3 leaves these columns unset, so rows 3, 8, 13 and so on are NULL in all but the
        // "n" column. The first of them is sheet row 5, where the tests expect no cell at all.
        if (pattern != 3) {
            // Only pattern 0 gets the oversized integer. The 42 in the other rows shows what
            // happens to a harmless value of the same column: a number under the plain command,
            // text under the smart one.
            data_set.SetInt64(row, kBig, pattern == 0 ? kBeyondDouble : 42);
            data_set.SetText(row, kAmount, u"12345.678");
            data_set.SetDateTime(row, kStamp, MakeDate(2024, 2, 29, 13, 45, 10, 125000));
            data_set.SetDateTime(row, kDay, MakeDate(2024, 3, 1, 0, 0, 0, 0));
            data_set.SetDouble(row, kShaded, 2.5);
        }
        // Set outside the condition above, so even a NULL row has a value here. The continuation
        // test relies on this column to find each row's original index.
        data_set.SetInt(row, kNumber, row);
    }
    return data_set;
}

// What read_xlsx.py printed.
struct SCellRead {
    std::string kind;
    std::string value;
    std::string format;
    std::string align;
    std::string fill;
};
struct SBookRead {
    std::vector<std::string> sheets;
    std::map<std::string, int> rows; // per sheet
    // The key is sheet name, row and column, with both numbers counted from 1 as in the sheet. A
    // position that was not printed has no entry.
    std::map<std::tuple<std::string, int, int>, SCellRead> cells;
    // Keyed by sheet name and column letter, such as "Data" and "A", unlike the cells, which use
    // column numbers.
    std::map<std::pair<std::string, std::string>, double> widths;

    // Null means that the workbook has no such cell, which is how NULL values are told from empty
    // texts. The pointer leads into the map, so it must not outlive the book.
    const SCellRead* Cell(const std::string& sheet, int row, int column) const {
        const auto found = cells.find({sheet, row, column});
        return found == cells.end() ? nullptr : &found->second;
    }
};

// The first Python that has openpyxl, or "" when none does.
std::string PythonWithOpenpyxl() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        int status = 0;
        // Only the exit status counts: the import fails when the interpreter lacks the module, and
        // its error text is thrown away to keep the test log readable.
        RunAndRead(std::string(python) + " -c 'import openpyxl' 2>/dev/null", status);
        if (status == 0) {
            return python;
        }
    }
    return "";
}

// Runs the script on a closed workbook and sorts its lines by their first field. Being a function
// that returns a value, it can't use ASSERT, so a failed script is recorded by EXPECT and the
// caller goes on with whatever was parsed, perhaps an empty book. Callers therefore assert the
// sheet list before they look up rows with at(), which throws for an unknown sheet.
SBookRead ReadBook(const std::string& python, const std::string& path) {
    // The variable overrides the script's folder. Without it the folder is derived from the path
    // this source was compiled under, which works only while the sources are still there.
    const char* data = std::getenv("TW_TEST_DATA");
    const std::string folder =
        data != nullptr ? std::string(data) : fs::path(__FILE__).parent_path().string() + "/data";
    int status = 0;
    // The single quotes keep a path with spaces as one argument of the shell command.
    const std::string printed = RunAndRead(python + " '" + folder + "/read_xlsx.py' '" + path + "'", status);
    EXPECT_EQ(status, 0) << "read_xlsx.py failed on " << path;
    SBookRead book;
    for (const auto& line : ParseHexTable(printed)) {
        std::vector<std::string> fields;
        for (const auto& field : line) {
            // A null field becomes an empty string, so the comparisons and the cell record below
            // need no special case for it.
            fields.push_back(field.value_or(""));
        }
        // The tag and the number of fields must both match before any field is converted to a
        // number. A line of another shape is passed over instead of throwing from stoi or stod.
        if (fields.size() == 4 && fields[0] == "sheet") {
            book.sheets.push_back(fields[1]);
            book.rows[fields[1]] = std::stoi(fields[2]);
        } else if (fields.size() == 4 && fields[0] == "width") {
            book.widths[{fields[1], fields[2]}] = std::stod(fields[3]);
        } else if (fields.size() == 9 && fields[0] == "cell") {
            book.cells[{fields[1], std::stoi(fields[2]), std::stoi(fields[3])}] =
                SCellRead{fields[4], fields[5], fields[6], fields[7], fields[8]};
        }
    }
    return book;
}

// GoogleTest builds a new object for each test, so every test has its own temporary folder and
// file names can't clash between tests. The interpreter is looked up again each time too.
class ExcelExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_python = PythonWithOpenpyxl();
        if (m_python.empty()) {
            // A skip raised in SetUp keeps the test body from running, so the bodies can use
            // m_python without checking it.
            GTEST_SKIP() << "no python3 with openpyxl";
        }
    }

    std::string Path(const std::string& name) {
        return m_folder.Native(name);
    }

    std::string m_python;
    STempFolder m_folder{"tw_xlsx_"};
};

// Runs the same data set through three commands and checks each file three ways: with openpyxl,
// with the worksheet reader, and with the import by column name. One table of expectations serves
// the first two, so the readers must agree on the cells listed.
TEST_F(ExcelExportTest, EachCommandWritesValuesAsASpreadsheetReadsThem) {
    SDBDataSet data_set = MakeFixture(kFixtureRows);
    const std::string big = std::to_string(kBeyondDouble);
    struct SExpect {
        int row; // 1-based sheet row: 1 the titles, 2 the fixture's row 0
        int column;
        const char* kind; // "" no cell
        std::string value;
        const char* format; // "*" any
        const char* align;
    };
    struct SCommandCase {
        const char* name;
        int bits;
        std::vector<SExpect> expects;
    };
    // What the plain and smart commands have in common. The as-displayed command can't share it,
    // since there even an ordinary text cell has the "@" format and "007" is not right-aligned.
    const std::vector<SExpect> common = {
        {1, 1, "s", "code", "General", ""},
        {1, 7, "s", "shaded \u00e9", "General", ""},
        {2, 1, "s", "007", "@", "right"},
        {3, 1, "s", "=1+1", "@", "right"},
        {4, 1, "s", "Gr\u00fc\u00dfe \u65e5\u672c \U0001F600", "General", ""},
        {5, 1, "", "", "", ""},
        {5, 2, "", "", "", ""},
        {2, 2, "s", big, "@", "right"},
    };
    // Takes a copy of the common cells and adds the command's own, leaving the shared list
    // unchanged for the next command.
    auto with = [&](std::vector<SExpect> more) {
        std::vector<SExpect> all = common;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const SCommandCase kCases[] = {
        {"plain", kExcelCommandPlain,
         with({{3, 2, "n", "42", "General", ""},
               {2, 3, "n", "12345.678", "General", ""},
               {2, 4, "d", "2024-02-29 13:45:10.125000", "yyyy-mm-dd hh:mm:ss.000", ""},
               {2, 5, "d", "2024-03-01 00:00:00.000000", "yyyy-mm-dd", ""},
               {2, 6, "n", "0", "General", ""},
               {1501, 6, "n", "1499", "General", ""},
               {2, 7, "n", "2.5", "General", ""}})},
        {"smart", kExcelCommandSmart,
         with({{3, 2, "s", "42", "@", "right"},
               {2, 3, "s", "12345.678", "@", "right"},
               {2, 4, "s", "*", "@", "right"},
               {2, 5, "d", "2024-03-01 00:00:00.000000", "yyyy-mm-dd", ""},
               {2, 6, "n", "0", "General", ""}})},
        // Every column a text column; numbers and dates right-aligned.
        {"as_displayed", kExcelCommandAsDisplayed,
         std::vector<SExpect>({{1, 1, "s", "code", "General", ""},
                               {2, 1, "s", "007", "@", ""},
                               {3, 1, "s", "=1+1", "@", ""},
                               {4, 1, "s", "Gr\u00fc\u00dfe \u65e5\u672c \U0001F600", "@", ""},
                               {5, 1, "", "", "", ""},
                               {5, 2, "", "", "", ""},
                               {2, 2, "s", big, "@", "right"},
                               {3, 2, "s", "42", "@", "right"},
                               {2, 3, "s", "*", "@", "right"},
                               {2, 5, "s", "*", "@", "right"},
                               {2, 6, "s", "0", "@", "right"}})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new object for each command, so that the block counts and sheet names checked below
        // come from this export alone.
        KExcelAutomation excel;
        excel.SetOptions(kExcelOptionsDefault);
        CString error;
        const std::string path = Path(std::string(c.name) + ".xlsx");
        ASSERT_TRUE(excel.Open(U16(path).c_str(), error)) << U8(error.View());
        ASSERT_TRUE(excel.ExportDataSet(nullptr, data_set, &data_set, c.bits, u"Data", error)) << U8(error.View());
        // 1500 rows go in blocks of 1024 and 476.
        EXPECT_EQ(excel.GetBlockRows(), (std::vector<int>{kExcelBlockRows, kFixtureRows - kExcelBlockRows}));
        ASSERT_TRUE(excel.Close(error)) << U8(error.View());
        const SBookRead book = ReadBook(m_python, path);
        // Asserted, not just expected, because the lookups by "Data" below would throw if the
        // sheet had another name.
        ASSERT_EQ(book.sheets, std::vector<std::string>{"Data"});
        // The titles take one row, so 1500 data rows end at sheet row 1501, which is also where
        // the plain command's last expected cell (1499) stands.
        EXPECT_EQ(book.rows.at("Data"), kFixtureRows + 1);
        for (const auto& e : c.expects) {
            SCOPED_TRACE(testing::Message() << "row " << e.row << " column " << e.column);
            const SCellRead* cell = book.Cell("Data", e.row, e.column);
            if (std::string(e.kind).empty()) {
                EXPECT_EQ(cell, nullptr);
                continue;
            }
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->kind, e.kind);
            if (e.value != "*") {
                EXPECT_EQ(cell->value, e.value);
            }
            EXPECT_EQ(cell->format, e.format);
            EXPECT_EQ(cell->align, e.align);
        }
        // Our reader sees the same cells.
        SXlsxSheetValues values;
        ASSERT_TRUE(ReadWorksheetSelection(U16(path).c_str(), values, error)) << U8(error.View());
        // The worksheet reader counts from 0: the titles are row 0 and the last data row is 1500.
        // The expectations count from 1, hence the minus one on row and column below.
        EXPECT_EQ(values.range.last_row, kFixtureRows);
        for (const auto& e : c.expects) {
            SCOPED_TRACE(testing::Message() << "our reader, row " << e.row << " column " << e.column);
            const SXlsxCell& cell = values.At(e.row - 1, e.column - 1);
            const std::string kind(e.kind);
            if (kind.empty()) {
                // This reader returns a cell of kind Empty where the Python book has no entry, so
                // a NULL is checked by its kind and not by a null pointer.
                EXPECT_EQ(cell.kind, EXlsxCellKind::Empty);
            } else if (kind == "s") {
                ASSERT_EQ(cell.kind, EXlsxCellKind::Text);
                if (e.value != "*") {
                    EXPECT_EQ(U8(cell.text), e.value);
                }
            } else if (kind == "n") {
                ASSERT_EQ(cell.kind, EXlsxCellKind::Number);
                EXPECT_DOUBLE_EQ(cell.number, std::stod(e.value));
            } else {
                // Only the kind is checked for dates here; their exact value and format were
                // already compared through openpyxl.
                EXPECT_EQ(cell.kind, EXlsxCellKind::Date);
            }
        }
        // And the data import takes its columns back by name, in any case.
        SDBDataSet imported;
        // The file's titles are "code" and "n", so these names match only if case is ignored. The
        // two columns are far apart in the sheet, which shows that they are found by name and not
        // by position.
        imported.AddColumn(DSV_TEXT, u"CODE");
        imported.AddColumn(DSV_TEXT, u"N"); // text: as-displayed writes every number as text
        ASSERT_TRUE(KExcelAutomation::ReadSelection(U16(path).c_str(), imported, error)) << U8(error.View());
        // The title row is used for matching and is not imported, so imported row 0 is the
        // fixture's row 0.
        ASSERT_EQ(imported.GetRowCount(), kFixtureRows);
        EXPECT_EQ(U8(imported.GetText(0, 0)), "007");
        EXPECT_EQ(U8(imported.GetText(1, 0)), "=1+1");
        EXPECT_EQ(U8(imported.GetText(kFixtureRows - 1, 1)), std::to_string(kFixtureRows - 1));
        // Auto-fit: the widest column is the one of the long timestamps or
        // the non-ASCII texts, never left at the default.
        EXPECT_GT(book.widths.at({"Data", "A"}), 8.43);
    }
}

// Puts two grids on one sheet, the first with row labels and the second without, so that the same
// column lands in different places. Both ask for background colours.
TEST_F(ExcelExportTest, ColoursRowLabelsAndAppendedGrids) {
    SDBDataSet first = MakeFixture(3);
    SDBDataSet second = MakeFixture(2);
    KExcelAutomation excel;
    excel.SetOptions(0);
    CString error;
    const std::string path = Path("compare.xlsx");
    ASSERT_TRUE(excel.Open(U16(path).c_str(), error));
    ASSERT_TRUE(excel.ExportDataSet(nullptr, first, &first, kExcelBackColors | kExcelRowLabels, u"Diff", error));
    // The append bit puts this grid on the sheet already open, so no name is given. Its rows
    // follow from the first grid: one title row and three data rows fill rows 1 to 4, so the
    // second title is row 5 and its data rows are 6 and 7.
    ASSERT_TRUE(
        excel.ExportDataSet(nullptr, second, &second, kExcelBackColors | kExcelAutoFit | kExcelAppend, nullptr, error));
    ASSERT_TRUE(excel.Close(error)) << U8(error.View());
    const SBookRead book = ReadBook(m_python, path);
    ASSERT_EQ(book.sheets, std::vector<std::string>{"Diff"});
    // The first grid: a corner, row labels, then the columns one to the right.
    EXPECT_EQ(book.Cell("Diff", 1, 1), nullptr);
    ASSERT_NE(book.Cell("Diff", 1, 2), nullptr);
    EXPECT_EQ(book.Cell("Diff", 1, 2)->value, "code");
    ASSERT_NE(book.Cell("Diff", 2, 8), nullptr);
    // The shaded column is the seventh, moved to column 8 by the row labels. The colour is
    // 0x0000FF as a COLORREF, with red in the low byte, so it must come out as FF0000 in RGB
    // order; unswapped bytes would give blue.
    EXPECT_EQ(book.Cell("Diff", 2, 8)->fill, "FF0000");
    // The second grid starts under the first: its title row, then its rows.
    ASSERT_NE(book.Cell("Diff", 5, 1), nullptr);
    EXPECT_EQ(book.Cell("Diff", 5, 1)->value, "code");
    ASSERT_NE(book.Cell("Diff", 6, 7), nullptr);
    EXPECT_EQ(book.Cell("Diff", 6, 7)->fill, "FF0000");
    EXPECT_EQ(book.Cell("Diff", 6, 7)->value, "2.5");
    EXPECT_EQ(book.rows.at("Diff"), 7);
}

// With 599 data rows a sheet, 1500 rows split into 599, 599 and 302, so three sheets are needed
// and the last one is only partly filled.
TEST_F(ExcelExportTest, AFullSheetContinuesOnANewSheetWithItsOwnTitleRow) {
    SDBDataSet data_set = MakeFixture(kFixtureRows);
    constexpr int kCap = 600; // one title row and 599 data rows a sheet
    KExcelAutomation excel;
    excel.SetOptions(kExcelOptionsDefault);
    excel.SetSheetRowCapForTests(kCap);
    CString error;
    const std::string path = Path("spill.xlsx");
    ASSERT_TRUE(excel.Open(U16(path).c_str(), error));
    ASSERT_TRUE(excel.ExportDataSet(nullptr, data_set, &data_set, kExcelCommandPlain, u"Rows", error));
    ASSERT_TRUE(excel.Close(error));
    const SBookRead book = ReadBook(m_python, path);
    ASSERT_EQ(book.sheets, (std::vector<std::string>{"Rows", "Rows (2)", "Rows (3)"}));
    // Runs on across the sheets and is not reset: the first sheet covers 0 to 598, the second 599
    // to 1197, the third 1198 to 1499. A row lost or repeated at a break shows as a wrong value in
    // the first row after it.
    int next = 0;
    for (const std::string& sheet : book.sheets) {
        SCOPED_TRACE(sheet);
        ASSERT_NE(book.Cell(sheet, 1, 6), nullptr);
        EXPECT_EQ(book.Cell(sheet, 1, 6)->value, "n");
        // The rows go on where the sheet before stopped.
        for (int row = 2; row <= book.rows.at(sheet); ++row, ++next) {
            const SCellRead* cell = book.Cell(sheet, row, 6);
            ASSERT_NE(cell, nullptr);
            // Asserted so that a shift stops the test at its first wrong row instead of reporting
            // every row after it.
            ASSERT_EQ(cell->value, std::to_string(next));
        }
        EXPECT_LE(book.rows.at(sheet), kCap);
    }
    // Catches rows missing at the very end, which the comparison inside the loop would not notice.
    EXPECT_EQ(next, kFixtureRows);
}

// Texts read back as they were, whatever they hold; a text beyond the cell
// limit is cut to it and the export says so.
TEST_F(ExcelExportTest, TextsReadBackAsTheyAreOrCutWithAWarning) {
    const struct {
        const char* name;
        std::u16string given;
        std::string read;
    } kCases[] = {
        {"escape_form_of_its_own", u"_x0041_ and _x00e9_", "_x0041_ and _x00e9_"},
        {"noncharacters", u"a\uFFFEb\uFFFF", "a\uFFFDb\uFFFD"},
        {"control_characters", u"a\u0001b\tc\nd", "a\u0001b\tc\nd"},
        {"beyond_the_limit", std::u16string(kExcelMaxTextLength + 100, u'x'), std::string(kExcelMaxTextLength, 'x')},
    };
    SDBDataSet data_set;
    data_set.AddColumn(DSV_TEXT, u"text");
    for (const auto& c : kCases) {
        // AddRow returns the index of the new row, so the case at index i ends up in data row i.
        data_set.SetText(data_set.AddRow(), 0, c.given.c_str());
    }
    CString message;
    CString error;
    const std::string path = Path("texts.xlsx");
    ASSERT_TRUE(ExportToExcelFile(U16(path).c_str(), nullptr, data_set, &data_set, 0, nullptr, message, error))
        << U8(error.View());
    // The export succeeds although a text was cut; the loss is reported through the message and
    // not through the error. The fourth case is data row 3, one title row down and counted from 1,
    // so the message must name A5.
    EXPECT_NE(message.Find(u"cut"), -1) << U8(message.View());
    EXPECT_NE(message.Find(u"Sheet1!A5"), -1) << U8(message.View());
    const SBookRead book = ReadBook(m_python, path);
    for (std::size_t index = 0; index < std::size(kCases); ++index) {
        SCOPED_TRACE(kCases[index].name);
        // Plus two: one for the title row and one because sheet rows count from 1.
        const SCellRead* cell = book.Cell("Sheet1", static_cast<int>(index) + 2, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->value, kCases[index].read);
    }
}

// Each export without the append bit adds a sheet to the same open workbook, so a new name has to
// be checked against those already taken. The empty name becomes Sheet1 although it is the third
// sheet, so that number is not the sheet's position.
TEST_F(ExcelExportTest, GivenSheetNamesAreMadeValid) {
    SDBDataSet data_set = MakeFixture(1);
    KExcelAutomation excel;
    CString error;
    const std::string path = Path("names.xlsx");
    ASSERT_TRUE(excel.Open(U16(path).c_str(), error));
    for (const char16_t* name : {u"a[b]:c*d?e/f\\g", u"'quoted'", u"", u"A[B]:C*D?E/F\\G"}) {
        ASSERT_TRUE(excel.ExportDataSet(nullptr, data_set, &data_set, 0, name, error));
    }
    ASSERT_TRUE(excel.Close(error));
    // Names compare ignoring case, so the fourth takes a number.
    EXPECT_EQ(ReadBook(m_python, path).sheets,
              (std::vector<std::string>{"a_b__c_d_e_f_g", "quoted", "Sheet1", "A_B__C_D_E_F_G (2)"}));
}

// Checks the name cleaning alone, without a workbook. An empty name stays empty here, so the
// fallback to Sheet1 and the number for a repeated name belong to the export.
TEST(SheetNames, LeaveOnlyValidNames) {
    // The length counts characters and not 16-bit units: 30 digits and one surrogate pair make 31,
    // so only the final x is dropped. Apostrophes go from the ends but stay inside, as in it's.
    const struct {
        const char* name;
        const char16_t* given;
        const char16_t* expected;
    } kCases[] = {
        {"forbidden_characters", u"[]:*?/\\", u"_______"},
        {"cut_to_31", u"0123456789012345678901234567890123456789", u"0123456789012345678901234567890"},
        {"pair_kept_whole", u"012345678901234567890123456789\U0001F600x", u"012345678901234567890123456789\U0001F600"},
        {"apostrophes_at_the_ends", u"'it's'", u"it's"},
        {"empty", u"", u""},
        {"non_ascii", u"Gr\u00fc\u00dfe", u"Gr\u00fc\u00dfe"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(MakeSheetName(c.given).View()), U8(c.expected));
    }
}

// Values no serial or sheet number holds go as text that says what they are:
// each infinity and NaN as itself, and a timestamp (under the smart
// command, or before 1900) with every digit of its second, whatever colours
// or display the grid asks for.
TEST(ExcelValues, NonFiniteNumbersAndTimestampFractionsAsThemselves) {
    STempFolder folder("tw_xlsx_values_");
    SDateTime ticks = MakeDate(2024, 2, 29, 13, 45, 10, 0);
    // Ticks are units of 100 nanoseconds, so 1234567 gives .1234567, a seventh digit that MakeDate
    // can't express in microseconds.
    ticks.SetTicks(1234567);
    struct SValueRow {
        const char* name;
        double number;
        SDateTime stamp;
        const char* number_text;
        const char* smart_stamp_text; // "" a date-time serial
    };
    // The expected texts also fix how fractions are printed: trailing zeros go, so 125000
    // microseconds give .125, and a whole second has no decimal point, while leading zeros stay,
    // as in .000005.
    const SValueRow kRows[] = {
        {"plus_infinity", std::numeric_limits<double>::infinity(), MakeDate(2024, 2, 29, 13, 45, 10, 125000),
         "Infinity", "2024-02-29 13:45:10.125"},
        {"minus_infinity", -std::numeric_limits<double>::infinity(), MakeDate(2024, 2, 29, 13, 45, 10, 5), "-Infinity",
         "2024-02-29 13:45:10.000005"},
        {"nan", std::numeric_limits<double>::quiet_NaN(), MakeDate(2024, 2, 29, 13, 45, 10, 999999), "NaN",
         "2024-02-29 13:45:10.999999"},
        {"whole_second", 1.5, MakeDate(2024, 2, 29, 13, 45, 10, 0), "", "2024-02-29 13:45:10"},
        {"hundred_nanoseconds", 2.5, ticks, "", "2024-02-29 13:45:10.1234567"},
    };
    SDBDataSet data_set;
    data_set.AddColumn(DSV_DOUBLE, u"x");
    data_set.AddColumn(DSV_DATETIME, u"stamp");
    data_set.AddColumnFlags(1, kColumnTimestamp);
    data_set.AddColumn(DSV_DATETIME, u"old");
    for (const SValueRow& row : kRows) {
        const int index = data_set.AddRow();
        data_set.SetDouble(index, 0, row.number);
        data_set.SetDateTime(index, 1, row.stamp);
        // This column has no timestamp flag, yet its text must keep the .25 under all four
        // commands. The year alone makes it text, whatever the command does with newer dates.
        data_set.SetDateTime(index, 2, MakeDate(1850, 1, 2, 3, 4, 5, 250000));
    }
    // Each command runs with and without background colours and must give the same values both
    // times, since asking for colours may change how a cell looks but not what it holds.
    const struct {
        const char* name;
        int bits;
        bool stamp_as_text;
    } kCommands[] = {
        {"plain", kExcelCommandPlain, false},
        {"plain_with_colours", kExcelCommandPlain | kExcelBackColors, false},
        {"smart", kExcelCommandSmart, true},
        {"smart_with_colours", kExcelCommandSmart | kExcelBackColors, true},
    };
    for (const auto& command : kCommands) {
        SCOPED_TRACE(command.name);
        KExcelAutomation excel;
        excel.SetOptions(kExcelOptionsDefault);
        CString error;
        const std::string path = folder.Native(std::string(command.name) + ".xlsx");
        ASSERT_TRUE(excel.Open(U16(path).c_str(), error));
        ASSERT_TRUE(excel.ExportDataSet(nullptr, data_set, &data_set, command.bits, u"Values", error));
        ASSERT_TRUE(excel.Close(error)) << U8(error.View());
        SXlsxSheetValues values;
        ASSERT_TRUE(ReadWorksheetSelection(U16(path).c_str(), values, error)) << U8(error.View());
        for (std::size_t index = 0; index < std::size(kRows); ++index) {
            const SValueRow& row = kRows[index];
            SCOPED_TRACE(row.name);
            // The reader's rows count from 0 and the titles take row 0, so the first case is row
            // 1.
            const int sheet_row = static_cast<int>(index) + 1;
            const SXlsxCell& number = values.At(sheet_row, 0);
            if (*row.number_text != '\0') {
                ASSERT_EQ(number.kind, EXlsxCellKind::Text);
                EXPECT_EQ(U8(number.text), row.number_text);
            } else {
                EXPECT_EQ(number.kind, EXlsxCellKind::Number);
            }
            const SXlsxCell& stamp = values.At(sheet_row, 1);
            if (command.stamp_as_text) {
                ASSERT_EQ(stamp.kind, EXlsxCellKind::Text);
                EXPECT_EQ(U8(stamp.text), row.smart_stamp_text);
            } else {
                EXPECT_EQ(stamp.kind, EXlsxCellKind::Date);
            }
            const SXlsxCell& old = values.At(sheet_row, 2);
            ASSERT_EQ(old.kind, EXlsxCellKind::Text) << "no serial goes before 1900";
            EXPECT_EQ(U8(old.text), "1850-01-02 03:04:05.25");
        }
    }
}

// Every double reaches the sheet as a number that reads back as the same
// double, bit for bit: also those the workbook writer's own 16 digits would
// change (0.1 + 0.2 read back as 0.3, the largest double as infinity), from
// a double column and from a column of numbers kept as text. Enough rows
// that the sheet's XML is read back in more than one piece.
TEST(ExcelValues, DoublesReadBackAsTheSameDoubles) {
    STempFolder folder("tw_xlsx_doubles_");
    // Its shortest digits are not those of its text (123456789012345678),
    // so as an exact number kept as text it stays text.
    constexpr double kBeyond2To53 = 123456789012345678.0;
    const struct {
        const char* name;
        double number;
    } kDoubles[] = {
        {"sum_of_tenths", 0.1 + 0.2},
        {"smallest_subnormal", std::numeric_limits<double>::denorm_min()},
        {"largest", std::numeric_limits<double>::max()},
        {"lowest", std::numeric_limits<double>::lowest()},
        {"negative_zero", -0.0},
        {"tiny", 1e-10},
        {"beyond_2_53", kBeyond2To53},
        {"ordinary", 2.5},
    };
    // Eight values repeated 700 times make 5600 data rows.
    constexpr int kRepeats = 700;
    SDBDataSet data_set;
    data_set.AddColumn(DSV_DOUBLE, u"x");
    data_set.AddColumn(DSV_TEXT, u"amount");
    data_set.AddColumnFlags(1, kColumnNumericText);
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        for (const auto& value : kDoubles) {
            const int row = data_set.AddRow();
            data_set.SetDouble(row, 0, value.number);
            char digits[32];
            // Without a precision, to_chars writes the shortest digits that read back as the same
            // double, such as 0.30000000000000004 for 0.1 + 0.2. It adds no terminating zero, so
            // the string is built up to end.ptr. The longest result has 24 characters and fits the
            // buffer.
            const auto end = std::to_chars(digits, digits + sizeof digits, value.number);
            data_set.SetText(row, 1, U16(std::string(digits, end.ptr)).c_str());
        }
    }
    const struct {
        const char* name;
        int bits;
        // When false, the amount cells are not compared; the smart command is checked on the
        // double column only.
        bool amount_is_number;
    } kCommands[] = {
        {"plain", kExcelCommandPlain, true},
        {"smart", kExcelCommandSmart, false},
    };
    for (const auto& command : kCommands) {
        SCOPED_TRACE(command.name);
        KExcelAutomation excel;
        excel.SetOptions(kExcelOptionsDefault);
        CString error;
        const std::string path = folder.Native(std::string(command.name) + ".xlsx");
        ASSERT_TRUE(excel.Open(U16(path).c_str(), error));
        ASSERT_TRUE(excel.ExportDataSet(nullptr, data_set, &data_set, command.bits, u"Doubles", error));
        ASSERT_TRUE(excel.Close(error)) << U8(error.View());
        SXlsxSheetValues values;
        ASSERT_TRUE(ReadWorksheetSelection(U16(path).c_str(), values, error)) << U8(error.View());
        ASSERT_EQ(values.range.last_row, kRepeats * static_cast<int>(std::size(kDoubles)));
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            // Rows were added in the order of the table, so the remainder gives the value back:
            // row 8 starts the table again at the first case.
            const auto& value = kDoubles[static_cast<std::size_t>(row) % std::size(kDoubles)];
            SCOPED_TRACE(std::string(value.name) + " in row " + std::to_string(row + 1));
            const SXlsxCell& number = values.At(row + 1, 0);
            ASSERT_EQ(number.kind, EXlsxCellKind::Number);
            // The bits are compared because == treats -0.0 and 0.0 as equal and would miss a lost
            // sign.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(number.number), std::bit_cast<std::uint64_t>(value.number))
                << number.number;
            const SXlsxCell& amount = values.At(row + 1, 1);
            // An exact number has no negative zero: "-0" is zero.
            if (command.amount_is_number && value.number != kBeyond2To53) {
                ASSERT_EQ(amount.kind, EXlsxCellKind::Number);
                // A plain comparison on purpose: for the negative zero row the text is "-0", and
                // reading back 0 is accepted.
                ASSERT_EQ(amount.number, value.number);
            }
        }
    }
}

// The failed export comes first and into the same temporary folder, so the listing at the end also
// shows that it created neither a file nor the missing folders.
TEST(ExcelFile, AnUnwritableTargetFailsAndLeavesNoFile) {
    STempFolder folder("tw_xlsx_fail_");
    SDBDataSet data_set = MakeFixture(2);
    CString message;
    CString error;
    const std::string missing = folder.Native("no/such/folder/out.xlsx");
    EXPECT_FALSE(ExportToExcelFile(U16(missing).c_str(), nullptr, data_set, &data_set, 0, nullptr, message, error));
    EXPECT_FALSE(error.IsEmpty());
    // A good export leaves the workbook and nothing else; an old file under
    // the name is replaced whole.
    const std::string path = folder.Native("out.xlsx");
    std::FILE* old = std::fopen(path.c_str(), "w");
    ASSERT_NE(old, nullptr);
    std::fputs("old", old);
    // Closed before the export so that the three bytes are on disk and no handle is left open on
    // the file to be replaced.
    std::fclose(old);
    ASSERT_TRUE(ExportToExcelFile(U16(path).c_str(), nullptr, data_set, &data_set, 0, nullptr, message, error));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Native(""))) {
        names.push_back(entry.path().filename().string());
    }
    // Any temporary file left beside the workbook would appear in this list and fail the
    // comparison.
    EXPECT_EQ(names, std::vector<std::string>{"out.xlsx"});
    // The old content was three bytes long, so a larger file shows that it was replaced.
    EXPECT_GT(fs::file_size(path), 3u);
}

} // namespace
