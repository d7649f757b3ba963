// The workbook loader: what each element and attribute gives, values read
// the same under every locale, and hostile workbooks refused with a message
// instead of a crash or a huge allocation.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "forms/sheet/spreadsheet.h"
#include "forms/sheet/tests/sheet_test_support.h"
#include "foundation/date_time.h"

namespace {

using sheet_test::CellText;
using sheet_test::Utf8;
using sheet_test::Workbook;

// Builds one Worksheet element, which callers pass to Workbook() for the outer part. The sheet
// name is fixed to "S", the name the tests then hand to LoadTemplate. Both arguments are pasted in
// unescaped, so a caller must escape markup characters itself, and can also pass deliberately bad
// values.
std::u16string Sheet(std::u16string_view table_attributes, std::u16string_view content) {
    // The space after Table separates the tag name from the attributes; with no attributes the
    // result is "<Table >", which is still well-formed XML.
    std::u16string xml = u"<Worksheet ss:Name=\"S\"><Table ";
    xml += table_attributes;
    xml += u">";
    xml += content;
    xml += u"</Table></Worksheet>";
    return xml;
}

// ss:Index counts from 1 while GetCell counts from 0. In the first row, a takes column 0, Index 3
// puts c in column 2, and d follows in column 3. Row index 4 with cell index 2 lands at GetCell(3,
// 1).
TEST(WorkbookLoaderTest, CellIndexLeavesTheSkippedColumnsEmpty) {
    KTable table;
    ASSERT_TRUE(table.LoadTemplate(Workbook(Sheet(u"", u"<Row><Cell><Data ss:Type=\"String\">a</Data></Cell>"
                                                       u"<Cell ss:Index=\"3\"><Data ss:Type=\"String\">c</Data></Cell>"
                                                       u"<Cell><Data ss:Type=\"String\">d</Data></Cell></Row>"
                                                       u"<Row ss:Index=\"4\"><Cell ss:Index=\"2\"/></Row>")),
                                   u"S"))
        << Utf8(table.GetLoadError());
    EXPECT_NE(table.GetCell(0, 0), nullptr);
    EXPECT_EQ(table.GetCell(0, 1), nullptr) << "column 2 was skipped";
    EXPECT_EQ(CellText(table, 0, 2), "c");
    EXPECT_EQ(CellText(table, 0, 3), "d") << "the column after an indexed cell";
    EXPECT_EQ(table.GetRowCount(), 4) << "a row index appends the rows before it";
    // Rows 1 and 2 exist only because row 4 was indexed; they count towards GetRowCount but hold
    // no cells, so callers of GetCell must expect nullptr inside the row count too.
    EXPECT_EQ(table.GetCell(1, 0), nullptr);
    // An assertion rather than an expectation, because the next lines go through the pointer.
    ASSERT_NE(table.GetCell(3, 1), nullptr);
    EXPECT_TRUE(table.GetCell(3, 1)->GetCellValue().IsNull());
    EXPECT_EQ(table.GetCell(3, 1)->GetCellValue().GetType(), kValueNumber) << "an empty cell is a NULL number";
}

// Calls LoadExcelData directly on a parsed Data element, without a table. Type and nullness are
// separate results: an empty or unreadable date is still a date, but NULL, while a Number text
// with no leading digits is 0 and not NULL. Only an empty Number element gives a NULL number.
TEST(WorkbookLoaderTest, DataElementsGiveTypedValues) {
    // One Data element and the value expected from it. A null text means the value is compared as
    // a number; for a NULL value neither number nor text is looked at, so those fields are just
    // fillers.
    struct SCase {
        const char* name;
        const char16_t* data;
        int type;
        bool is_null;
        double number;
        const char* text;
    };
    // In the number cases, -12.5e1 is -12.5 times 10, so -125; the comma in 1,234.5 is dropped as
    // grouping; 42abc stops at the first letter and keeps 42. A missing type, or Boolean, which
    // gives no value here, ends as a NULL number.
    const SCase cases[] = {
        {"string", u"<Data ss:Type=\"String\">it's &lt;x&gt;</Data>", kValueText, false, 0, "it's <x>"},
        {"string_empty", u"<Data ss:Type=\"String\"></Data>", kValueText, true, 0, ""},
        {"number", u"<Data ss:Type=\"Number\">-12.5e1</Data>", kValueNumber, false, -125, nullptr},
        {"number_grouped", u"<Data ss:Type=\"Number\">1,234.5</Data>", kValueNumber, false, 1234.5, nullptr},
        {"number_prefix", u"<Data ss:Type=\"Number\">42abc</Data>", kValueNumber, false, 42, nullptr},
        {"number_none", u"<Data ss:Type=\"Number\">abc</Data>", kValueNumber, false, 0, nullptr},
        {"number_empty", u"<Data ss:Type=\"Number\"></Data>", kValueNumber, true, 0, nullptr},
        {"error", u"<Data ss:Type=\"Error\">#NAME?</Data>", kValueText, false, 0, "#NAME?"},
        {"no_type", u"<Data>5</Data>", kValueNumber, true, 0, nullptr},
        {"boolean", u"<Data ss:Type=\"Boolean\">1</Data>", kValueNumber, true, 0, nullptr},
        {"date_empty", u"<Data ss:Type=\"DateTime\"></Data>", kValueDate, true, 0, nullptr},
        {"date_bad", u"<Data ss:Type=\"DateTime\">2024-13-45T00:00:00.000</Data>", kValueDate, true, 0, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SXMLParser parser;
        ASSERT_TRUE(parser.LoadText(c.data));
        const KValue value = LoadExcelData(parser.GetRoot());
        EXPECT_EQ(value.GetType(), c.type);
        EXPECT_EQ(value.IsNull(), c.is_null);
        // Type and nullness have been checked by now, and a NULL has no content to compare.
        if (c.is_null) {
            continue;
        }
        if (c.text != nullptr) {
            EXPECT_EQ(Utf8(value.String()), c.text);
        } else {
            // Exact comparison works because -125, 1234.5, 42 and 0 all have exact binary forms. A
            // new case such as 0.1 would have to expect the very double the loader's parser
            // produces.
            EXPECT_EQ(value.Double(), c.number);
        }
    }
}

// An OLE date counts days from 30 December 1899, with the time of day as the fraction. This one is
// about 45322.4309, since 10:20:30 is 37230 of 86400 seconds. That fraction has no exact binary
// form, so the way back must round to the second, or 30 could come out as 29.
TEST(WorkbookLoaderTest, DateTimeDataBecomesAnOleDate) {
    SXMLParser parser;
    ASSERT_TRUE(parser.LoadText(u"<Data ss:Type=\"DateTime\">2024-01-31T10:20:30.000</Data>"));
    const KValue value = LoadExcelData(parser.GetRoot());
    ASSERT_EQ(value.GetType(), kValueDate);
    ASSERT_FALSE(value.IsNull());
    SDateTime date;
    ASSERT_TRUE(date.FromOleDate(value.Double()));
    EXPECT_EQ(date.Year(), 2024u);
    EXPECT_EQ(date.Month(), 1u);
    EXPECT_EQ(date.Day(), 31u);
    EXPECT_EQ(date.Hour(), 10u);
    EXPECT_EQ(date.Minute(), 20u);
    EXPECT_EQ(date.Second(), 30u);
}

// Workbooks are written the same on every machine: a number's text reads
// the same whatever the process locale's separators are.
TEST(WorkbookLoaderTest, NumbersReadTheSameUnderEveryLocale) {
    // Under German rules the comma is the decimal separator, so a locale-aware parse would read
    // 1,234.5 as 1.234 and 0.125 as 0. The width and heights carry decimal points as well, so
    // attributes are covered along with cell data.
    const std::u16string xml =
        Workbook(Sheet(u"ss:DefaultRowHeight=\"12.75\"", u"<Column ss:Width=\"97.5\"/>"
                                                         u"<Row ss:Height=\"15.75\">"
                                                         u"<Cell><Data ss:Type=\"Number\">1,234.5</Data></Cell>"
                                                         u"<Cell><Data ss:Type=\"Number\">0.125</Data></Cell>"
                                                         u"<Cell><Data ss:Type=\"Number\">-1,000,000.75</Data></Cell>"
                                                         u"</Row>"));
    struct SLocale {
        const char* name;
        const char* source;
    };
    const SLocale locales[] = {{"C", "C"}, {"de_DE.UTF-8", "de_DE"}, {"en_US.UTF-8", "en_US"}};
    // Restored however the test ends, so later tests run under the C locale.
    struct SRestore {
        // The name is copied into a string because a later setlocale call may overwrite the buffer
        // that setlocale returned.
        std::string saved = std::setlocale(LC_ALL, nullptr);
        ~SRestore() {
            std::setlocale(LC_ALL, saved.c_str());
        }
    } restore;
    // Locales that cannot be set are collected instead of ending the test at once, so the
    // remaining ones still run before the test reports itself as skipped.
    std::vector<std::string> missing;
    for (const SLocale& locale : locales) {
        SCOPED_TRACE(locale.name);
        if (!sheet_test::UseLocale(locale.name, locale.source)) {
            missing.push_back(locale.name);
            continue;
        }
        KTable table;
        ASSERT_TRUE(table.LoadTemplate(xml, u"S"));
        EXPECT_EQ(table.GetCell(0, 0)->GetCellValue().Double(), 1234.5);
        EXPECT_EQ(table.GetCell(0, 1)->GetCellValue().Double(), 0.125);
        EXPECT_EQ(table.GetCell(0, 2)->GetCellValue().Double(), -1000000.75);
        // Sizes in the file are points and the table reports pixels at 96 per inch, a factor of
        // 4/3: 97.5 becomes 130, and the row height 15.75 becomes 21.
        EXPECT_EQ(table.GetColumnWidth(0), 130);
        EXPECT_EQ(table.GetRowHeight(0, 0), 21);
        // The default height of 12.75 points, 17 pixels, is not handed out for a row that does not
        // exist.
        EXPECT_EQ(table.GetRowHeight(1, 0), 0) << "no second row";
    }
    if (!missing.empty()) {
        GTEST_SKIP() << "locale " << missing.front() << " is not installed and localedef could not make it";
    }
}

// The sheet is protected on purpose: CanEditCell then depends on each cell's style. The four cells
// have, in order, a style with a parent, no style, a style whose parent is missing, and a style ID
// that is not defined.
TEST(WorkbookLoaderTest, StylesColumnsAndRowsCarryTheirFormats) {
    const std::u16string xml =
        u"<Workbook><Styles>"
        u"<Style ss:ID=\"Default\"><Font ss:FontName=\"Courier New\" ss:Size=\"12\"/></Style>"
        u"<Style ss:ID=\"base\"><Alignment ss:Horizontal=\"Center\"/></Style>"
        u"<Style ss:ID=\"child\" ss:Parent=\"base\"><Protection ss:Protected=\"0\"/></Style>"
        u"<Style ss:ID=\"orphan\" ss:Parent=\"missing\"><Protection ss:Protected=\"0\"/></Style>"
        u"</Styles>"
        u"<Worksheet ss:Name=\"S\" ss:Protected=\"1\"><Table ss:StyleID=\"base\" ss:ExpandedColumnCount=\"4\">"
        u"<Column ss:Width=\"30\" ss:StyleID=\"child\" ss:Span=\"1\"/>"
        u"<Column ss:Index=\"4\" ss:Hidden=\"1\" ss:Caption=\"Last\"/>"
        u"<Row ss:Hidden=\"1\"><Cell ss:StyleID=\"child\"/><Cell/><Cell ss:StyleID=\"orphan\"/>"
        u"<Cell ss:StyleID=\"nowhere\"/></Row>"
        u"</Table></Worksheet></Workbook>";
    KTable table;
    ASSERT_TRUE(table.LoadTemplate(xml, u"S")) << Utf8(table.GetLoadError());
    ASSERT_NE(table.GetDefaultFormat().font, nullptr);
    EXPECT_EQ(Utf8(table.GetDefaultFormat().font->face.GetText()), "Courier New");
    EXPECT_EQ(table.GetDefaultFormat().font->points, 12);

    EXPECT_EQ(table.GetColumnCount(), 4);
    // 30 points give 40 pixels. Span 1 means one further column, so the first Column element
    // covers columns 0 and 1; Index 4 is column 3, which leaves column 2 without an element of its
    // own.
    EXPECT_EQ(table.GetColumnWidth(0), 40);
    EXPECT_EQ(table.GetColumnWidth(1), 40) << "a span repeats the width";
    EXPECT_EQ(table.GetColumnWidth(2), 64) << "the sheet's default width";
    EXPECT_EQ(table.GetColumnWidth(3), 0) << "hidden";
    EXPECT_EQ(table.GetRowHeight(0, 17), 0) << "hidden";

    const KTblCell* child = table.GetCell(0, 0);
    ASSERT_NE(child, nullptr);
    // The flag is stored inverted: the bit marks a cell as open, so a format that never mentions
    // protection counts as protected.
    EXPECT_NE(child->GetFormat()->flags & kCellUnprotected, 0u);
    EXPECT_EQ(child->GetFormat()->GetHorzAlign(), kCellAlignCenter) << "taken from the parent style";
    EXPECT_TRUE(table.CanEditCell(nullptr, 0, 0));
    // The column of this cell has the child style through the span, which lifts protection, yet
    // the cell stays locked. The column's style shows in the format from GetCellText below but
    // does not decide CanEditCell.
    EXPECT_FALSE(table.CanEditCell(nullptr, 0, 1)) << "a cell without a style is protected";
    EXPECT_TRUE(table.CanEditCell(nullptr, 0, 2)) << "an unknown parent is ignored, the style still loads";
    EXPECT_FALSE(table.CanEditCell(nullptr, 0, 3)) << "an unknown style gives the default format";
    // Compares addresses: the cell points at the table's own default format, not at a copy of it.
    EXPECT_EQ(table.GetCell(0, 3)->GetFormat(), &table.GetDefaultFormat());

    // Shown, a cell lies over its row, its column, the sheet style and the
    // table default.
    SCellFormat in_column;
    table.GetCellText(0, 1, in_column);
    EXPECT_NE(in_column.flags & kCellUnprotected, 0u) << "the column's style";
    // Neither the column's style nor its parent sets a font, so the lookup falls through to the
    // table default.
    EXPECT_EQ(in_column.font, table.GetDefaultFormat().font);
    SCellFormat plain;
    table.GetCellText(0, 3, plain);
    // Column 3 has no style and the cell's own is unknown, so Center can only come from the Table
    // element's ss:StyleID.
    EXPECT_EQ(plain.GetHorzAlign(), kCellAlignCenter) << "the sheet's style";
    EXPECT_EQ(plain.flags & kCellUnprotected, 0u);
}

// The attribute's value counts, not its presence. The cell has no style, which would lock it on a
// protected sheet, as the previous test shows.
TEST(WorkbookLoaderTest, ProtectedZeroLeavesTheSheetOpen) {
    KTable table;
    ASSERT_TRUE(table.LoadTemplate(Workbook(u"<Worksheet ss:Name=\"S\" ss:Protected=\"0\"><Table><Row><Cell/>"
                                            u"</Row></Table></Worksheet>"),
                                   u"S"));
    EXPECT_FALSE(table.GetCurrentSheet()->IsProtected());
    EXPECT_TRUE(table.CanEditCell(nullptr, 0, 0));
}

TEST(WorkbookLoaderTest, NamesLinkCellsAndRanges) {
    // Book is complete, NoSheet points to a worksheet that does not exist, and Half has no
    // reference. The last two are dropped without failing the load.
    const std::u16string names = u"<Names><NamedRange ss:Name=\"Book\" ss:RefersTo=\"=S!R1C1:R2C2\"/>"
                                 u"<NamedRange ss:Name=\"NoSheet\" ss:RefersTo=\"=Gone!R1C1:R2C2\"/>"
                                 u"<NamedRange ss:Name=\"Half\"/></Names>";
    // Local gives no sheet in its reference, which is accepted inside a worksheet's own Names.
    // NamedCell stands after Data in one cell and before it in the next, so both orders have to
    // work. Cap matches no range and therefore becomes the cell's name, which the formula in the
    // third row uses: 3 * 2 is 6.
    const std::u16string sheet =
        u"<Worksheet ss:Name=\"S\"><Names><NamedRange ss:Name=\"Local\" ss:RefersTo=\"=R1C1:R2C1\"/></Names>"
        u"<Table ss:ExpandedRowCount=\"3\">"
        u"<Row><Cell><Data ss:Type=\"String\">Qty</Data><NamedCell ss:Name=\"Local\"/></Cell>"
        u"<Cell><NamedCell ss:Name=\"Cap\"/><Data ss:Type=\"Number\">3</Data></Cell></Row>"
        u"<Row><Cell><Data ss:Type=\"Number\">4</Data></Cell></Row>"
        u"<Row><Cell><Data ss:Type=\"String\">=Cap * 2</Data></Cell></Row>"
        u"</Table></Worksheet>";
    KTable table;
    ASSERT_TRUE(table.LoadTemplate(Workbook(sheet, names), u"S")) << Utf8(table.GetLoadError());
    table.RecalculateAll();
    EXPECT_EQ(table.GetNamedRangeCount(), 2) << "a range needs a name, a reference and a known sheet";
    EXPECT_NE(table.FindNamedRange(u"Book"), nullptr);
    EXPECT_NE(table.FindNamedRange(u"Local"), nullptr);
    EXPECT_EQ(table.FindNamedRange(u"NoSheet"), nullptr);
    EXPECT_TRUE(table.GetCell(0, 0)->GetCellName().IsEmpty()) << "a NamedCell of a range links, it does not name";
    EXPECT_EQ(Utf8(table.GetCell(0, 1)->GetCellName()), "Cap");
    EXPECT_EQ(CellText(table, 2, 0), "6") << "a Data text beginning with '=' is a formula";
}

TEST(WorkbookLoaderTest, HostileWorkbooksFailWithAMessage) {
    // The XML is an owned string, not a pointer, because most cases are built from the temporary
    // results of Workbook() and Sheet().
    struct SCase {
        const char* name;
        std::u16string xml;
        const char* message_part;
    };
    // Many cases sit just past a limit. Index 256 is valid, but the next cell would be column 257;
    // 250 with ten more merged columns reaches 260. With 2147483647 added to index 5, a plain int
    // sum would overflow, so the check must not wrap round. The huge merge keeps within every
    // single limit, 256 columns by 65536 rows, and is refused for its area of 16777216 cells.
    const SCase cases[] = {
        {"broken_xml", u"<Workbook><Worksheet ss:Name=\"S\"><Table>", "not well-formed"},
        {"quote_left_open", u"<Workbook><Worksheet ss:Name=\"S><Table/></Worksheet></Workbook>", "not well-formed"},
        {"not_a_workbook", u"<Book/>", "not a spreadsheet workbook"},
        {"row_backwards", Workbook(Sheet(u"", u"<Row ss:Index=\"3\"/><Row ss:Index=\"2\"/>")), "goes backwards"},
        {"row_repeated", Workbook(Sheet(u"", u"<Row/><Row ss:Index=\"1\"/>")), "goes backwards"},
        {"row_index_negative", Workbook(Sheet(u"", u"<Row ss:Index=\"-5\"/>")), "out of range"},
        {"row_index_huge", Workbook(Sheet(u"", u"<Row ss:Index=\"99999999999\"/>")), "out of range"},
        {"cell_index_negative", Workbook(Sheet(u"", u"<Row><Cell ss:Index=\"-1\"/></Row>")), "out of range"},
        {"cell_column_300", Workbook(Sheet(u"", u"<Row><Cell ss:Index=\"300\"/></Row>")), "out of range"},
        {"cell_past_256", Workbook(Sheet(u"", u"<Row><Cell ss:Index=\"256\"/><Cell/></Row>")), "more than 256"},
        {"column_index_zero", Workbook(Sheet(u"", u"<Column ss:Index=\"0\"/>")), "out of range"},
        {"column_span_negative", Workbook(Sheet(u"", u"<Column ss:Span=\"-3\"/>")), "ss:Span"},
        {"column_span_past_256", Workbook(Sheet(u"", u"<Column ss:Index=\"200\" ss:Span=\"100\"/>")), "ss:Span"},
        {"expanded_rows_billion", Workbook(Sheet(u"ss:ExpandedRowCount=\"1000000000\"", u"")), "ExpandedRowCount"},
        {"expanded_rows_negative", Workbook(Sheet(u"ss:ExpandedRowCount=\"-1\"", u"")), "ExpandedRowCount"},
        {"expanded_columns_300", Workbook(Sheet(u"ss:ExpandedColumnCount=\"300\"", u"")), "ExpandedColumnCount"},
        {"merge_beyond_rows", Workbook(Sheet(u"ss:ExpandedRowCount=\"2\"", u"<Row><Cell ss:MergeDown=\"5\"/></Row>")),
         "beyond the worksheet's 2 rows"},
        {"merge_negative", Workbook(Sheet(u"", u"<Row><Cell ss:MergeAcross=\"-2\"/></Row>")), "limits"},
        {"merge_past_256", Workbook(Sheet(u"", u"<Row><Cell ss:Index=\"250\" ss:MergeAcross=\"10\"/></Row>")),
         "limits"},
        {"merge_int_limit", Workbook(Sheet(u"", u"<Row><Cell ss:Index=\"5\" ss:MergeAcross=\"2147483647\"/></Row>")),
         "limits"},
        {"span_int_limit", Workbook(Sheet(u"", u"<Column ss:Index=\"5\" ss:Span=\"2147483647\"/>")), "ss:Span"},
        {"merge_past_rows_limit", Workbook(Sheet(u"", u"<Row><Cell ss:MergeDown=\"70000\"/></Row>")), "limits"},
        {"merge_area_huge",
         Workbook(Sheet(u"ss:ExpandedRowCount=\"65536\"", u"<Row><Cell ss:MergeAcross=\"255\" ss:MergeDown=\"65535\"/>"
                                                          u"</Row>")),
         "more cells"},
        {"worksheet_without_name", Workbook(u"<Worksheet><Table/></Worksheet>"), "no ss:Name"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        KTable table;
        EXPECT_FALSE(table.LoadTemplate(c.xml, u""));
        // Several cases fail only after the worksheet has been entered, so the loader has to
        // discard what it had already built.
        EXPECT_EQ(table.GetSheetCount(), 0) << "nothing half-loaded stays";
        EXPECT_EQ(table.GetRowCount(), 0);
        const std::string message = Utf8(table.GetLoadError());
        // Only a fragment is searched for, so wording around it may change; the fragment ties each
        // case to its own reason for refusal.
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    }
}

// The counterpart of the refused cases: the largest column, row and expanded counts must be
// accepted, which catches a limit check that is off by one.
TEST(WorkbookLoaderTest, LimitsThemselvesLoad) {
    KTable table;
    ASSERT_TRUE(table.LoadTemplate(
        Workbook(Sheet(u"ss:ExpandedColumnCount=\"256\" ss:ExpandedRowCount=\"65536\"",
                       u"<Column ss:Index=\"256\"/><Row><Cell ss:Index=\"256\"><Data ss:Type=\"Number\">1</Data>"
                       u"</Cell></Row><Row ss:Index=\"65536\"><Cell ss:Index=\"255\" ss:MergeAcross=\"1\"/></Row>")),
        u"S"))
        << Utf8(table.GetLoadError());
    EXPECT_EQ(table.GetRowCount(), 65536);
    EXPECT_EQ(table.GetColumnCount(), 256);
    EXPECT_EQ(CellText(table, 0, 255), "1");
    SCellRect merged;
    // The merge starts at index 255 and takes one more column, so it covers columns 254 and 255
    // from zero. The query uses the covered column, not the one holding the cell.
    EXPECT_TRUE(table.GetMergedRange(65535, 255, merged));

    // A failed load after a good one leaves no trace of either.
    EXPECT_FALSE(table.LoadTemplate(u"<Workbook", u"S"));
    // The good load had left 65536 rows, so 0 proves they were cleared. A caller cannot go on
    // using the earlier template after a failed load.
    EXPECT_EQ(table.GetRowCount(), 0);
}

} // namespace
