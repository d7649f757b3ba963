// The spreadsheet model on small workbooks: what a typed text becomes, how
// formulas find cells and ranges, what errors say, and what the grid is told.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "forms/sheet/spreadsheet.h"
#include "forms/sheet/tests/sheet_test_support.h"
#include "platform/core/key_state.h"

namespace {

using sheet_test::CellText;
using sheet_test::KChangeRecorder;
using sheet_test::Utf8;
using sheet_test::Workbook;

// Sheet "Data" (unprotected):
//   row 1:  10      20      =R1C1+R1C2
//   row 2:  Name    Price
//   row 3:  apple   1.5
//   row 4:  pear    2
//   row 5:  (empty)
// with the range "Items" over rows 2 to 4, and a second sheet "Other"
// whose A1 holds 7.
const char16_t kModel[] = u" <Worksheet ss:Name=\"Data\">\n"
                          u"  <Names><NamedRange ss:Name=\"Items\" ss:RefersTo=\"=Data!R2C1:R4C2\"/></Names>\n"
                          u"  <Table ss:ExpandedColumnCount=\"4\" ss:ExpandedRowCount=\"5\">\n"
                          u"   <Row><Cell><Data ss:Type=\"Number\">10</Data></Cell>"
                          u"<Cell><Data ss:Type=\"Number\">20</Data></Cell>"
                          u"<Cell ss:Formula=\"=R1C1+R1C2\"><NamedCell ss:Name=\"Total\"/></Cell></Row>\n"
                          u"   <Row><Cell><Data ss:Type=\"String\">Name</Data></Cell>"
                          u"<Cell><Data ss:Type=\"String\">Price</Data></Cell></Row>\n"
                          u"   <Row><Cell><Data ss:Type=\"String\">apple</Data></Cell>"
                          u"<Cell><Data ss:Type=\"Number\">1.5</Data></Cell></Row>\n"
                          u"   <Row><Cell><Data ss:Type=\"String\">pear</Data></Cell>"
                          u"<Cell><Data ss:Type=\"Number\">2</Data></Cell></Row>\n"
                          u"  </Table>\n"
                          u" </Worksheet>\n"
                          u" <Worksheet ss:Name=\"Other\">\n"
                          u"  <Table><Row><Cell><Data ss:Type=\"Number\">7</Data></Cell></Row></Table>\n"
                          u" </Worksheet>\n";

// The model workbook, loaded and calculated. The empty sheet name loads both worksheets, and Data,
// the first, is the current sheet that Text reads. Rows and columns count from 0, so (4, 3) is D5,
// an empty cell that many tests use to type into.
struct SModel {
    SModel() {
        loaded = table.LoadTemplate(Workbook(kModel), u"");
        table.RecalculateAll();
    }
    std::string Text(int row, int column) {
        return CellText(table, row, column);
    }
    KTable table;
    bool loaded = false;
};

TEST(SpreadsheetTest, TypedTextBecomesNumberDateTextNullOrFormula) {
    SModel model;
    ASSERT_TRUE(model.loaded) << Utf8(model.table.GetLoadError());
    KTable& table = model.table;
    struct SCase {
        const char* name;
        const char16_t* typed;
        int type;
        bool is_null;
        const char* shown;
    };
    // The date is read month first: "1/2/2024" is 2 January and shows as 01/02/24. Surrounding
    // blanks do not keep a number from being one, while a text of blanks alone counts as no value.
    const SCase cases[] = {
        {"number", u"12", kValueNumber, false, "12"},
        {"number_blanks", u"  -3.5 ", kValueNumber, false, "-3.5"},
        {"date", u"1/2/2024", kValueDate, false, "01/02/24"},
        {"text", u"abc", kValueText, false, "abc"},
        {"text_non_ascii", u"Größe “x”", kValueText, false, "Größe “x”"},
        {"text_unclosed_quote", u"'open", kValueText, false, "'open"},
        {"empty_is_null", u"", kValueNumber, true, ""},
        {"blanks_are_null", u"   ", kValueNumber, true, ""},
        {"formula", u"=1+1", kValueNumber, false, "2"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share cell D5, so each must also replace whatever type the one before it left
        // there.
        ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, c.typed));
        const KTblCell* cell = table.GetCell(4, 3);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetCellValue().IsNull(), c.is_null);
        // A null has no type worth comparing, so the type given in the two null cases is not
        // looked at.
        if (!c.is_null) {
            EXPECT_EQ(cell->GetCellValue().GetType(), c.type);
        }
        EXPECT_EQ(model.Text(4, 3), c.shown);
    }
    // A value typed over a formula removes the formula.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"5"));
    // D5 still held =1+1 from the last case. With the formula gone, the edit text is the value
    // itself.
    EXPECT_FALSE(table.GetCell(4, 3)->HasFormula());
    EXPECT_EQ(Utf8(table.GetCellEditText(nullptr, 4, 3)), "5");
}

TEST(SpreadsheetTest, FormulaValuesAsCellText) {
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is pure red.
    constexpr COLORREF kRed = 0x0000FF;
    struct SCase {
        const char* name;
        KValue value;
        DWORD flags;
        const char* text;
        DWORD horizontal;
        COLORREF text_color;
    };
    // A KValue is null until something is set.
    KValue null_value;
    KValue negative;
    negative.SetNumber(-2.5);
    KValue positive;
    positive.SetNumber(1234);
    KValue text;
    text.SetText(u"abc");
    KValue date;
    // Whole numbers count days, with 45292 for 1 January 2024. Adding 30 gives 31 January, and the
    // fraction .5 is half a day, noon.
    date.SetDate(45322.5); // 2024-01-31 12:00
    KValue centred;
    centred.SetNumber(7);
    KValue reference;
    // A reference to no sheet and no row has nothing to fetch, so its text must come out empty.
    reference.SetRef(nullptr, 0);
    const SCase cases[] = {
        {"null", null_value, 0, "", 0, kDefaultColor},
        {"negative_number", negative, 0, "-2.5", kCellAlignRight, kRed},
        {"positive_number", positive, 0, "1234", kCellAlignRight, kDefaultColor},
        {"text_keeps_alignment", text, 0, "abc", 0, kDefaultColor},
        {"date", date, 0, "01/31/24 12:00:00", kCellAlignRight, kDefaultColor},
        {"aligned_number_stays", centred, kCellHorzAlignSet | kCellAlignCenter, "7", kCellAlignCenter, kDefaultColor},
        {"reference_shows_nothing", reference, 0, "", 0, kDefaultColor},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // FormatKValueText reads this format and also writes the alignment and colour into it, so
        // each case starts from a new one.
        SCellFormat format;
        format.flags = c.flags;
        // Set for every case, though only the negative number may take it as its text colour.
        format.negative_color = kRed;
        // Starts with a text so that the empty results prove the old content is replaced and not
        // merely left alone.
        CString shown(u"old");
        FormatKValueText(shown, c.value, format);
        EXPECT_EQ(Utf8(shown), c.text);
        EXPECT_EQ(format.GetHorzAlign(), c.horizontal);
        EXPECT_EQ(format.text_color, c.text_color);
    }
}

TEST(SpreadsheetTest, EditsRecalculateTheCellsThatReadThem) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    EXPECT_EQ(model.Text(0, 2), "30");
    KChangeRecorder recorder(table);
    // C1 is =R1C1+R1C2, so its sum goes from 10 + 20 to 15 + 20.
    ASSERT_TRUE(table.SetCellText(nullptr, 0, 0, u"15"));
    EXPECT_EQ(model.Text(0, 2), "35");
    // The recalculated cell C1 is announced; the typed cell A1 is not.
    EXPECT_EQ(recorder.seen, (std::vector<KChangeRecorder::SSeen>{{0, 2, kViewCellChanged}}));

    // A formula typed into a cell compiles and joins the graph: it follows
    // the cells it reads, and cells that read it follow it.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 0, u"=Total * 2"));
    EXPECT_EQ(model.Text(4, 0), "70");
    // Relative to B5, R[0]C[-1] is A5, which makes a chain: B5 reads A5, A5 reads C1, and C1 reads
    // the first two cells.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 1, u"=R[0]C[-1] + 1"));
    EXPECT_EQ(model.Text(4, 1), "71");
    recorder.seen.clear();
    // One edit runs down the whole chain: C1 = 15 + 0, A5 = 15 * 2, B5 = 30 + 1. The values are
    // right only if each cell is computed after the one it reads.
    ASSERT_TRUE(table.SetCellText(nullptr, 0, 1, u"0"));
    EXPECT_EQ(model.Text(0, 2), "15");
    EXPECT_EQ(model.Text(4, 0), "30");
    EXPECT_EQ(model.Text(4, 1), "31");
    // One event for each of C1, A5 and B5.
    EXPECT_EQ(recorder.seen.size(), 3u);
    // The formula is given back as typed, with its relative address not turned into an absolute
    // one.
    EXPECT_EQ(Utf8(table.GetCellEditText(nullptr, 4, 1)), "=R[0]C[-1] + 1");
}

TEST(SpreadsheetTest, RowPropertyHidesItsRowAndTellsTheView) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    // The property acts on the row that holds the formula, here row 5. A1 is its second argument:
    // 10 leaves the row shown and 0 hides it.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"=SET_ROW_PROPERTY(1, R1C1)"));
    // The row has no height of its own, so the 17 handed in comes back. A hidden row gives 0
    // instead.
    EXPECT_EQ(table.GetRowHeight(4, 17), 17);
    KChangeRecorder recorder(table);
    using SSeen = KChangeRecorder::SSeen;

    ASSERT_TRUE(table.SetCellText(nullptr, 0, 0, u"0"));
    EXPECT_EQ(table.GetRowHeight(4, 17), 0);
    // The two cells that read A1 come in the graph's order, which the
    // test leaves open; the rows are announced once, after both.
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_THAT(std::vector<SSeen>(recorder.seen.begin(), recorder.seen.begin() + 2),
                testing::UnorderedElementsAre(SSeen{0, 2, kViewCellChanged}, SSeen{4, 3, kViewCellChanged}));
    // Row and column -1 mark an event that belongs to no single cell. It comes last, when the new
    // row heights already hold.
    EXPECT_EQ(recorder.seen.back(), (SSeen{-1, -1, kViewRowsToggled}));

    recorder.seen.clear();
    ASSERT_TRUE(table.SetCellText(nullptr, 0, 0, u"3"));
    EXPECT_EQ(table.GetRowHeight(4, 17), 17);
    EXPECT_EQ(recorder.seen.back(), (SSeen{-1, -1, kViewRowsToggled}));
    // Both bits are set while a recalculation runs. If they stayed set, the next edit would
    // announce rows that had not changed.
    EXPECT_EQ(table.GetOptions() & (kTableRowsToggled | kTableValueChanged), 0u) << "cleared for the next one";
}

TEST(SpreadsheetTest, CompileErrorIsReportedAndTheFormulaKept) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    std::vector<std::string> shown;
    // The handler receives each message as it is raised, so the list shows how often the user
    // would be told and not only the last text.
    table.SetErrorHandler([&](const CString& text) { shown.push_back(Utf8(text)); });

    // The formula breaks off after the operator, with its parenthesis still open. SetCellText
    // answers false, yet the text and an error value stay in the cell.
    EXPECT_FALSE(table.SetCellText(nullptr, 4, 0, u"=1 + (2 *"));
    ASSERT_EQ(shown.size(), 1u);
    // The mark shows the place in the formula where compiling stopped.
    EXPECT_NE(shown[0].find(" >>?<< "), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("\r\n\r\n"), std::string::npos) << "message, blank line, then the formula";
    EXPECT_EQ(Utf8(table.GetLastError()), shown[0]);
    EXPECT_EQ(Utf8(table.GetCellEditText(nullptr, 4, 0)), "=1 + (2 *") << "the user's text stays to be mended";
    // Only the leading # is checked, so which error value is shown stays open.
    EXPECT_EQ(model.Text(4, 0).front(), '#') << "the cell shows its error value";

    // Mending it clears the error value.
    EXPECT_TRUE(table.SetCellText(nullptr, 4, 0, u"=1 + (2 * 3)"));
    EXPECT_EQ(model.Text(4, 0), "7");
    // Still the one message from before: the mended formula raised none.
    EXPECT_EQ(shown.size(), 1u);
}

TEST(SpreadsheetTest, AddressesFindCellsInBothNotations) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    // Relative parts count from D5, which is row 5 and column 4 when counting from 1. So
    // R[-4]C[-2] is row 1, column 2, or B1 with 20, and R1C[-3] is A1 with 10. R[-5] and C[-4]
    // both arrive at 0, one before the first. A99999999999 needs a row number larger than a 32-bit
    // int holds and must not wrap around to a real row.
    struct SCase {
        const char* name;
        const char16_t* formula;
        const char* shown;
    };
    // Typed into row 5, column 3 (D5).
    const SCase cases[] = {
        {"a1", u"=A1", "10"},
        {"a1_lower_case", u"=b1", "20"},
        {"r1c1_absolute", u"=R1C3", "30"},
        {"r1c1_relative", u"=R[-4]C[-2]", "20"},
        {"r1c1_mixed", u"=R1C[-3]", "10"},
        {"other_sheet", u"=Other!A1 * 2", "14"},
        {"other_sheet_r1c1", u"=Other!R1C1", "7"},
        {"named_cell", u"=total", "30"},
        {"row_before_first", u"=R[-5]C", "#REF!"},
        {"column_before_first", u"=RC[-4]", "#REF!"},
        {"cell_not_made", u"=Z99", "#REF!"},
        {"unknown_sheet", u"=Nowhere!A1", "#REF!"},
        {"malformed_r1c1", u"=R[x]C1", "#REF!"},
        {"c_before_r", u"=C1R1", "#REF!"},
        {"three_letters", u"=ABC1", "#REF!"},
        {"huge_row", u"=A99999999999", "#REF!"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is not checked, because the table mixes good addresses with bad ones; the
        // shown text tells them apart.
        table.SetCellText(nullptr, 4, 3, c.formula);
        EXPECT_EQ(model.Text(4, 3), c.shown);
    }
}

// Two cells reading each other show the cycle error and the sheet says
// which cell closed the cycle; every other cell goes on computing, and an
// edit made meanwhile holds once the cycle is broken.
TEST(SpreadsheetTest, ACycleStopsOnlyItsOwnCells) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    std::vector<std::string> errors;
    table.SetErrorHandler([&errors](const CString& text) { errors.push_back(Utf8(text)); });
    // Order matters here: D5 holds a plain number while C5 is pointed at it, so no cycle exists
    // yet and C5 is simply 2.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"1"));
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 2, u"=R5C4 + 1"));
    // errors[0] is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(errors.empty()) << errors[0];
    // D5 now reads C5, which reads D5. The edit is accepted and returns true, since the formula
    // itself is sound; the cycle shows in the values of both cells.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"=R5C3 + 1"));
    EXPECT_EQ(model.Text(4, 2), "#CYCLE!");
    EXPECT_EQ(model.Text(4, 3), "#CYCLE!");
    ASSERT_EQ(errors.size(), 1u);
    // The message names D5, the cell whose edit closed the cycle. It comes once, not once for each
    // cell in it.
    EXPECT_EQ(errors[0], "Circular reference: the cell at D5 reads its own value through other cells.");

    // C1 becomes 11 + 20. The cycle is still there, but is not reported again.
    ASSERT_TRUE(table.SetCellText(nullptr, 0, 0, u"11"));
    EXPECT_EQ(model.Text(0, 2), "31") << "a cell outside the cycle recalculates";
    EXPECT_EQ(errors.size(), 1u) << "an edit outside the cycle is not refused";

    // D5 leaves the cycle and takes A1's 11, the value typed while the cycle stood. C5 was not
    // touched, yet it follows to 11 + 1 and loses its error value.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"=R1C1"));
    EXPECT_EQ(model.Text(4, 3), "11");
    EXPECT_EQ(model.Text(4, 2), "12");
    EXPECT_EQ(errors.size(), 1u);
    // Computing everything from the start must agree with what the single edits built up.
    ASSERT_TRUE(table.RecalculateAll());
    EXPECT_EQ(model.Text(0, 2), "31");
}

// The error a form must not run with: a formula's error value or a cell of a
// cycle, found by rows then columns; a text that only looks like one is no
// error, and a cell holds none once its formula no longer gives one.
TEST(SpreadsheetTest, FindErrorCellNamesTheFirstCellHoldingAnError) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    // Takes the messages and drops them, as this test is about the cells alone.
    table.SetErrorHandler([](const CString&) {});
    // Turns the found cell into an A1 address, or "none" for a null result, so that a failed check
    // names the cell.
    const auto error_at = [&table]() -> std::string {
        const KTblCell* cell = table.FindErrorCell();
        return cell == nullptr ? "none" : Utf8(SheetCellAddress(cell->GetRow(), cell->GetColumn()));
    };
    EXPECT_EQ(error_at(), "none");
    // The same characters that 1/0 shows, but held as a text value. The search has to go by the
    // kind of value and not by how it looks.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"#DIV/0!"));
    EXPECT_EQ(error_at(), "none") << "typed text";
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"=1/0"));
    EXPECT_EQ(model.Text(4, 3), "#DIV/0!");
    EXPECT_EQ(error_at(), "D5");
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"2"));
    EXPECT_EQ(error_at(), "none");
    // Harmless so far: D5 holds 2. The next line closes the cycle by pointing D5 back at C5.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 2, u"=R5C4"));
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"=R5C3"));
    // Both cells are in error in row 5, and the search by rows then columns meets C5 before D5.
    // The cycle message names the closing cell instead, so the two can differ.
    EXPECT_EQ(error_at(), "C5") << "the cycle's first cell";
    // Typing a value into one of the two cells is enough to clear both.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"x"));
    EXPECT_EQ(error_at(), "none") << "the cycle broken";
}

// A number shows as the shortest text that reads back as it, the exponent
// form beyond plain digits' range; its edit text typed back keeps it.
TEST(SpreadsheetTest, NumbersShowTheirShortestTextWhole) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    struct SCase {
        const char* name;
        const char16_t* typed;
        const char* shown;
    };
    // The smallest double above zero is about 4.94e-324. 1e-300 / 1e23 gives two of those units,
    // and halving leaves one, for which 5e-324 is the shortest text. Near 123456789012345678
    // doubles lie 16 apart, so the value stored is 123456789012345680.
    const SCase kCases[] = {
        {"huge_int", u"=INT(1e300)", "1e+300"},
        {"largest", u"=1.7976931348623157e308", "1.7976931348623157e+308"},
        {"smallest_subnormal", u"=1e-300 / 1e23 / 2", "5e-324"},
        {"tenth", u"0.1", "0.1"},
        {"from_1e21", u"=1e21", "1e+21"},
        {"down_to_1e-7", u"=1e-7", "0.0000001"},
        {"beyond_2_53", u"123456789012345678", "123456789012345680"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, c.typed)) << Utf8(table.GetLastError());
        EXPECT_EQ(model.Text(4, 3), c.shown);
        // Taken from the cell's value, not its text, so that the comparison below is between two
        // doubles.
        const double value = table.GetCell(4, 3)->GetCellValue().Double();
        const CString edit_text(table.GetCellEditText(nullptr, 4, 3));
        // The edit text goes into the neighbour C5. For a formula it is the formula, for a typed
        // number its digits; either way C5 must end up with the same number.
        ASSERT_TRUE(table.SetCellText(nullptr, 4, 2, edit_text.GetString())) << Utf8(edit_text);
        // Compared exactly and with no tolerance, since a text one digit too short would read back
        // as a neighbouring double.
        EXPECT_EQ(table.GetCell(4, 2)->GetCellValue().Double(), value) << Utf8(edit_text);
    }
}

TEST(SpreadsheetTest, ReferenceInTheFirstRowGoesNowhere) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    // In D1 the offset R[-1] arrives at row 0. The address is well formed, yet compiling refuses
    // it and marks the place, and the cell shows the error value.
    EXPECT_FALSE(model.table.SetCellText(nullptr, 0, 3, u"=R[-1]C"));
    EXPECT_EQ(model.Text(0, 3), "#REF!");
    EXPECT_NE(Utf8(model.table.GetLastError()).find(" >>?<< "), std::string::npos);
}

TEST(SpreadsheetTest, ValueTypedOverARowReferenceIsKept) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    ASSERT_NE(table.FindNamedRange(u"Items"), nullptr);
    // The first row of Items holds the titles. REF finds "pear" under Name and yields a reference
    // to the Price cell of that row, B4, which holds 2.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 2, u"=REF(Items, Name, Price, \"pear\")"));
    EXPECT_EQ(table.GetCell(4, 2)->GetCellValue().GetType(), kValueRef);
    EXPECT_EQ(model.Text(4, 2), "2") << "a reference shows the value it points at";
    EXPECT_EQ(Utf8(table.GetCellEditText(nullptr, 4, 2)), "2") << "and edits it, not the formula";

    // The typed value must replace the reference in C5. Writing it through to B4 would change the
    // data the reference only points at.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 2, u"42"));
    const KTblCell* cell = table.GetCell(4, 2);
    EXPECT_FALSE(cell->HasFormula());
    EXPECT_EQ(cell->GetCellValue().GetType(), kValueNumber);
    EXPECT_EQ(model.Text(4, 2), "42");
    EXPECT_EQ(model.Text(3, 1), "2") << "the row the reference pointed at is untouched";

    // The typed value stays through a full recalculation.
    ASSERT_TRUE(table.RecalculateAll());
    EXPECT_EQ(model.Text(4, 2), "42");
}

TEST(SpreadsheetTest, NamedRangesServeTableFunctions) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    // Total does not count, as it names a single cell.
    EXPECT_EQ(table.GetNamedRangeCount(), 1);
    EXPECT_EQ(table.FindNamedRange(u"items"), nullptr) << "range names keep their case";
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 3, u"=ROWCOUNT(Items)"));
    // Items covers rows 2 to 4. The first of them holds the titles, which leaves two data rows.
    EXPECT_EQ(model.Text(4, 3), "2");
    // "APPLE" finds "apple": the search ignores case, although the name of the range itself does
    // not.
    ASSERT_TRUE(table.SetCellText(nullptr, 4, 2, u"=LOOKUP(Items, Name, Price, \"APPLE\", 0)"));
    EXPECT_EQ(model.Text(4, 2), "1.5");
}

TEST(SpreadsheetTest, RangeTextsInBothNotations) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    struct SCase {
        const char* name;
        const char16_t* text;
        bool parsed;
        const char16_t* sheet;
        SCellRect rect;
    };
    // The rectangles are left, top, right, bottom, from 0 and including both ends, so R2C1:R4C2 is
    // {0, 1, 1, 3}. Corners given the wrong way round are put in order. With no cell to start
    // from, relative offsets count from A1: R[1]C[1]:R[2]C[3] runs from row 1, column 1 to row 2,
    // column 3. IW would be column 257, one past the last allowed, IV. A text without a sheet name
    // means the current sheet.
    const SCase cases[] = {
        {"r1c1", u"Data!R2C1:R4C2", true, u"Data", {0, 1, 1, 3}},
        {"a1_reversed", u"B4:A2", true, u"Data", {0, 1, 1, 3}},
        {"single", u"C3", true, u"Data", {2, 2, 2, 2}},
        {"quoted_sheet", u"'Other'!$A$1:$B$2", true, u"Other", {0, 0, 1, 1}},
        {"relative_from_origin", u"R[1]C[1]:R[2]C[3]", true, u"Data", {1, 1, 3, 2}},
        {"negative_relative", u"R[-1]C1", false, nullptr, {}},
        {"unknown_sheet", u"Nope!A1:B2", false, nullptr, {}},
        {"column_beyond_limit", u"A1:IW1", false, nullptr, {}},
        {"garbage", u"A1:??", false, nullptr, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        KTblSheet* sheet = nullptr;
        SCellRect rect;
        ASSERT_EQ(table.ParseRangeText(c.text, sheet, rect), c.parsed);
        // After a refused text neither the sheet nor the rectangle is looked at.
        if (!c.parsed) {
            continue;
        }
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(Utf8(sheet->GetName()), Utf8(c.sheet));
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
    }
}

TEST(SpreadsheetTest, ColumnTitles) {
    KTable table;
    ASSERT_TRUE(table.LoadTemplate(Workbook(u"<Worksheet ss:Name=\"S\"><Table>"
                                            u"<Column ss:Caption=\"First\"/><Column ss:Index=\"27\" ss:Caption=\"Q\"/>"
                                            u"</Table></Worksheet>"),
                                   u"S"));
    EXPECT_EQ(table.GetColumnCount(), 255) << "255 column records without ExpandedColumnCount";
    // The letters have no zero digit, so Z is followed by AA and not by BA. For column 255, 255 /
    // 26 is 9 with 21 left over: the ninth letter is I, and V is the one at index 21. That column
    // is past the table's last, 254, and still gets its title.
    const std::pair<int, const char*> letters[] = {{0, "A"},   {25, "Z"},  {26, "AA"}, {27, "AB"},
                                                   {51, "AZ"}, {52, "BA"}, {255, "IV"}};
    SCellFormat format;
    for (const auto& [column, title] : letters) {
        EXPECT_EQ(Utf8(table.GetColumnTitle(column, format)), title) << "column " << column;
    }
    // Captions now take the place of the letters. ss:Index counts from 1, so the caption "Q"
    // belongs to column 26. A column without a caption shows an empty title and does not fall back
    // to its letter.
    table.SetOption(kTableCaptionTitles, true);
    EXPECT_EQ(Utf8(table.GetColumnTitle(0, format)), "First");
    EXPECT_EQ(Utf8(table.GetColumnTitle(26, format)), "Q");
    EXPECT_EQ(Utf8(table.GetColumnTitle(1, format)), "");
    // The caption option is still on, but it only chooses what a title says; the letters option
    // decides whether there is one.
    table.SetOption(kTableLetterTitles, false);
    EXPECT_EQ(Utf8(table.GetColumnTitle(0, format)), "") << "no titles without the letters option";
}

TEST(SpreadsheetTest, TwoLetterColumnsInFormulas) {
    KTable table;
    // Index 27 is AA and 53 is BA, the first and the 27th of the two-letter columns.
    // ExpandedRowCount gives the second row, which has no Row element and takes the formula.
    ASSERT_TRUE(table.LoadTemplate(Workbook(u"<Worksheet ss:Name=\"S\"><Table ss:ExpandedRowCount=\"2\">"
                                            u"<Row><Cell ss:Index=\"27\"><Data ss:Type=\"Number\">5</Data></Cell>"
                                            u"<Cell ss:Index=\"53\"><Data ss:Type=\"Number\">6</Data></Cell></Row>"
                                            u"</Table></Worksheet>"),
                                   u"S"));
    // 5 * 10 + 6. A reader that took only one letter would look for the cells in the wrong
    // columns.
    ASSERT_TRUE(table.SetCellText(nullptr, 1, 0, u"=AA1 * 10 + BA1"));
    EXPECT_EQ(CellText(table, 1, 0), "56");
}

// Answers that no modifier key is held, whichever key is asked about, so events do not depend on
// the real keyboard. Being a plain function, it stays valid after the test that installs it.
bool NoKeyDown(int) {
    return false;
}

TEST(SpreadsheetTest, ViewChangesAreKeptInTheSheet) {
    SetKeyStateProvider(&NoKeyDown); // grid events record the modifier keys
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    // The visible column and the data column differ on purpose. The width must go to data column
    // 2, as the user may have moved or hidden columns in the view.
    KGuiEvent sized;
    sized.code = 9;
    sized.item = 0;      // visible column
    sized.sub_item = 90; // new width
    sized.extra = 2;     // data column
    EXPECT_TRUE(table.ApplyViewChange(sized));
    EXPECT_EQ(table.GetColumnWidth(2), 90);
    // For a row height, item is the row itself and sub_item the new height.
    KGuiEvent height;
    height.code = 11;
    height.item = 3;
    height.sub_item = 40;
    EXPECT_TRUE(table.ApplyViewChange(height));
    EXPECT_EQ(table.GetRowHeight(3, 17), 40);
    // Sizes are stored without the zoom and scaled when asked for: 40 * 1.5 = 60 and 90 * 1.5 =
    // 135.
    table.SetZoom(150);
    EXPECT_EQ(table.GetRowHeight(3, 17), 60);
    EXPECT_EQ(table.GetColumnWidth(2), 135);
    // An event that is not about a size is answered with false, so the caller knows that the sheet
    // took nothing from it.
    KGuiEvent other;
    other.code = 7;
    EXPECT_FALSE(table.ApplyViewChange(other));
    // The same width event for a column far beyond the table has to be refused without touching a
    // column.
    KGuiEvent outside = sized;
    outside.extra = 4000;
    EXPECT_FALSE(table.ApplyViewChange(outside));
}

TEST(SpreadsheetTest, PercentCellsTakeTheirSign) {
    // The child style sets only bold and names pct as its parent, so its percent format can come
    // only from there. The third cell has no style and serves as the contrast.
    const std::u16string styled =
        u"<Workbook><Styles><Style ss:ID=\"pct\"><NumberFormat ss:Format=\"Percent\"/></Style>"
        u"<Style ss:ID=\"child\" ss:Parent=\"pct\"><Font ss:Bold=\"1\"/></Style></Styles>"
        u"<Worksheet ss:Name=\"S\"><Table><Row>"
        u"<Cell ss:StyleID=\"pct\"><Data ss:Type=\"Number\">0.25</Data></Cell>"
        u"<Cell ss:StyleID=\"child\"><Data ss:Type=\"Number\">0.5</Data></Cell>"
        u"<Cell><Data ss:Type=\"Number\">0.5</Data></Cell></Row></Table></Worksheet></Workbook>";
    KTable table;
    ASSERT_TRUE(table.LoadTemplate(styled, u"S"));
    // The sign is added only to a number that lacks it. Without it, 12 typed into a percent cell
    // would mean 1200%.
    EXPECT_EQ(Utf8(table.AdjustEditText(0, 0, u"12")), "12%");
    EXPECT_EQ(Utf8(table.AdjustEditText(0, 0, u"12%")), "12%");
    EXPECT_EQ(Utf8(table.AdjustEditText(0, 0, u"abc")), "abc");
    EXPECT_EQ(Utf8(table.AdjustEditText(0, 2, u"12")), "12") << "a cell without the percent bit";
    EXPECT_EQ(CellText(table, 0, 0), "25.00%");
    EXPECT_EQ(Utf8(table.GetCellEditText(nullptr, 0, 0)), "25%") << "the edit takes the shortest exact digits";
    EXPECT_EQ(CellText(table, 0, 1), "50.00%") << "a style takes its parent's number format";
    EXPECT_EQ(CellText(table, 0, 2), "0.5");

    // The edit text reads back as the same number.
    const CString edit(table.GetCellEditText(nullptr, 0, 0));
    ASSERT_TRUE(table.SetCellText(nullptr, 0, 0, edit.GetString()));
    EXPECT_EQ(table.GetCell(0, 0)->GetCellValue().Double(), 0.25);
}

TEST(SpreadsheetTest, PushButtonCellsTellTheView) {
    SModel model;
    ASSERT_TRUE(model.loaded);
    KTable& table = model.table;
    // No cell of the model is a button, so A1 is given that editor here.
    SCellFormat button;
    button.SetEditor(ECellEditor::Button);
    table.GetCell(0, 0)->SetFormat(&button);
    KChangeRecorder recorder(table);
    // Action 2 is the press. The return value is false even for a button, so the event is what
    // tells the view about it.
    EXPECT_FALSE(table.OnCellAction(2, 0, 0));
    EXPECT_EQ(recorder.seen, (std::vector<KChangeRecorder::SSeen>{{0, 0, kViewCellChanged}}));
    recorder.seen.clear();
    EXPECT_FALSE(table.OnCellAction(1, 0, 0)) << "only a press";
    EXPECT_FALSE(table.OnCellAction(2, 0, 1)) << "only on a button";
    EXPECT_TRUE(recorder.seen.empty());
}

} // namespace
