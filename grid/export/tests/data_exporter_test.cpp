// The text exports read back exactly: a fixture result set with NULLs,
// quotes, delimiters, line breaks, markup characters, non-ASCII text, large
// numbers and dates is exported as delimited text, HTML and XML and read
// back with Python's csv module and its HTML and XML parsers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

#include "export_test_support.h"
#include "foundation/number_separators.h"
#include "grid/export/data_exporter.h"
#include "grid/export/export_text.h"

namespace {

constexpr int kColumnCount = 5;

SDateTime MakeDate(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                   unsigned microsecond) {
    SDateTime value;
    value.SetDate(year, month, day);
    value.SetTime(hour, minute, second, microsecond);
    return value;
}

// Texts that break naive writers, one per row.
const char16_t* const kTexts[] = {
    u"plain",
    u"O'Brien said \"hi\"",
    u"a,b;c\td",
    u"line1\r\nline2\nline3",
    u"<b>&amp;</b> <&>",
    u"na\u00efve Gr\u00fc\u00dfe \u65e5\u672c \U0001F600",
    u"",
    nullptr,
    u"  padded  ",
};
constexpr int kRowCount = sizeof(kTexts) / sizeof(kTexts[0]);

// The fixture: id, a text, a 64-bit integer, a double and a date-time, with
// column names that are neither valid XML names nor safe in delimited text.
SDBDataSet MakeFixture(const std::vector<const char16_t*>& names) {
    // The caller must pass at least five names, as they are indexed without a check.
    SDBDataSet data_set;
    data_set.AddColumn(DSV_INT, names[0]);
    data_set.AddColumn(DSV_TEXT, names[1]);
    data_set.AddColumn(DSV_INT64, names[2]);
    data_set.AddColumn(DSV_DOUBLE, names[3]);
    data_set.AddColumn(DSV_DATETIME, names[4]);
    data_set.AddColumnFlags(4, kColumnTimestamp);
    const std::int64_t bigs[] = {INT64_MAX, INT64_MIN, 0, 1234567890123LL};
    const double amounts[] = {1234567.25, -0.5, 0.1, 1e15};
    const SDateTime stamps[] = {MakeDate(2024, 2, 29, 13, 45, 10, 125000), MakeDate(1999, 12, 31, 0, 0, 0, 0),
                                MakeDate(2000, 1, 1, 23, 59, 59, 0)};
    // Cells that are not set stay NULL, and the gaps are staggered so that no row is entirely
    // NULL: the 64-bit integer is missing in row 4, the double in rows 3 and 8, the date-time in
    // rows 2 and 6, and row 7 gets a null text. Changing the row count or a modulus can drop a
    // value from the fixture: 1e15 appears only in row 7, because row 3, the other row that would
    // pick it, has no double.
    for (int row = 0; row < kRowCount; ++row) {
        data_set.AddRow();
        data_set.SetInt(row, 0, row + 1);
        data_set.SetText(row, 1, kTexts[row]);
        if (row % 5 != 4) {
            data_set.SetInt64(row, 2, bigs[row % 4]);
        }
        if (row % 5 != 3) {
            data_set.SetDouble(row, 3, amounts[row % 4]);
        }
        if (row % 4 != 2) {
            data_set.SetDateTime(row, 4, stamps[row % 3]);
        }
    }
    return data_set;
}

const std::vector<const char16_t*> kAwkwardNames = {u"id", u"Name, \"quoted\"", u"<&> big", u"1st amount",
                                                    u"stamp\u00e9"};

// What a reader should get back from each kind: the texts as they are; the
// numbers in their exact form with '.'; dates in the export forms. HTML
// shows numbers and dates as the grid displays them.
STableText Expected(SDBDataSet& data_set, int kind) {
    // The first entry of the table is the row of column names, so the data rows of the set follow
    // from index 1. Text and integer cells are taken from CellText as they are; doubles and
    // date-times are replaced below by forms spelled out independently of the exporter.
    STableText table;
    std::vector<SCellText> names;
    for (int column = 0; column < data_set.GetColumnCount(); ++column) {
        names.push_back(U8(data_set.GetColumnName(column)));
    }
    table.push_back(names);
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        std::vector<SCellText> cells;
        for (int column = 0; column < data_set.GetColumnCount(); ++column) {
            SCellText cell = CellText(data_set, row, column);
            if (cell && data_set.GetColumnType(column) == DSV_DOUBLE && kind != kExportKindHtml) {
                const double value = data_set.GetDouble(row, column);
                // The chain knows just the four amounts of MakeFixture, and its last branch takes
                // whatever is left. A new amount in the fixture needs its own branch here, or it
                // would be expected as 1000000000000000.
                cell = value == 1234567.25 ? "1234567.25"
                       : value == -0.5     ? "-0.5"
                       : value == 0.1      ? "0.1"
                                           : "1000000000000000";
            }
            if (cell && data_set.GetColumnType(column) == DSV_DATETIME) {
                const SDateTime value = data_set.GetDateTime(row, column);
                // A time of midnight is left out of the expected text: the 1999 stamp is expected
                // as 1999-12-31 alone.
                const bool midnight = value.Hour() == 0 && value.Minute() == 0 && value.Second() == 0;
                char text[64];
                std::snprintf(text, sizeof text, "%04u-%02u-%02u", value.Year(), value.Month(), value.Day());
                std::string date = text;
                if (!midnight) {
                    // XML joins date and time with a T, the other kinds with a blank, so the first
                    // stamp is expected in XML as 2024-02-29T13:45:10.125.
                    std::snprintf(text, sizeof text, "%c%02u:%02u:%02u", kind == kExportKindXml ? 'T' : ' ',
                                  value.Hour(), value.Minute(), value.Second());
                    date += text;
                    if (value.Microsecond() != 0) {
                        // The fraction is fixed because the only stamp with microseconds has
                        // 125000 of them; another value in the fixture would need real formatting
                        // here.
                        date += ".125";
                    }
                }
                cell = kind == kExportKindHtml ? CellText(data_set, row, column, kValueTextDisplay) : date;
            }
            if (kind == kExportKindHtml && cell && data_set.GetColumnType(column) == DSV_DOUBLE) {
                cell = CellText(data_set, row, column, kValueTextDisplay);
            }
            // With this, the empty text of row 6 and the NULL of row 7 are expected to read the
            // same in delimited text. For HTML and XML a missing cell stays missing, so there the
            // two rows must be told apart.
            if (kind == kExportKindDelimited && !cell) {
                cell = ""; // delimited text has no NULL
            }
            cells.push_back(cell);
        }
        table.push_back(cells);
    }
    return table;
}

// The baseline the tests start from; they change single fields afterwards, and fields not set here
// keep the defaults of SExportOptions.
SExportOptions CsvOptions() {
    SExportOptions options;
    options.field_delimiter = u",";
    options.row_delimiter = u"\r\n";
    options.include_column_names = kIncludeColumnNamesLine;
    return options;
}

// Gives each read-back test its own temporary folder and one call that exports into it and returns
// the path for the Python reader.
class ExportReadBackTest : public ::testing::Test {
protected:
    std::string Export(SDBDataSet& data_set, int kind, const SExportOptions& options, const std::string& name,
                       ETextEncoding encoding = ETextEncoding::Utf8) {
        KDataExporter exporter;
        exporter.SetOptions(options);
        CString error;
        const std::string path = m_folder.Native(name);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed export is
        // recorded here and the test goes on to the read-back.
        EXPECT_TRUE(ExportDataSetToFile(exporter, nullptr, data_set, U16(path).c_str(), encoding, nullptr, kind, error))
            << U8(error.View());
        return path;
    }

    STempFolder m_folder{"tw_export_"};
};

TEST_F(ExportReadBackTest, EveryKindReadsBackAsTheRows) {
    SDBDataSet data_set = MakeFixture(kAwkwardNames);
    struct SKindCase {
        const char* name;
        int kind;
        const char* reader;
        const char* file;
        ETextEncoding encoding;
    };
    // The XML declaration names the file's encoding, so a parser reads
    // UTF-16 as well as UTF-8.
    const SKindCase kCases[] = {
        {"delimited", kExportKindDelimited, "csv", "rows.csv", ETextEncoding::Utf8},
        {"html", kExportKindHtml, "html", "rows.html", ETextEncoding::Utf8Bom},
        {"xml", kExportKindXml, "xml", "rows.xml", ETextEncoding::Utf8},
        {"xml_utf16", kExportKindXml, "xml", "rows16.xml", ETextEncoding::Utf16Le},
    };
    // One data set serves all the kinds, so the cases differ only in the writer, the encoding and
    // the reader.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = Export(data_set, c.kind, CsvOptions(), c.file, c.encoding);
        EXPECT_EQ(ReadWithPython(c.reader, path), Expected(data_set, c.kind));
    }
}

TEST_F(ExportReadBackTest, DelimiterChoicesStillReadBack) {
    SDBDataSet data_set = MakeFixture(kAwkwardNames);
    struct SDelimiterCase {
        const char* name;
        const char16_t* field;
        const char16_t* row;
        const char* reader_delimiter;
        char16_t string_quote;
    };
    // Row 2 of the fixture contains a comma, a semicolon and a tab, so whichever delimiter a case
    // picks also occurs inside a field and has to survive there. The escapes are spelled with a
    // real backslash, as ExpandDelimiterEscapes expects them.
    const SDelimiterCase kCases[] = {
        {"tab_and_lf", u"\\t", u"\\n", "tab", 0},
        {"semicolon", u";", u"\\r\\n", ";", 0},
        {"quoted_strings", u",", u"\\r\\n", ",", u'"'},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SExportOptions options = CsvOptions();
        options.field_delimiter = ExpandDelimiterEscapes(c.field);
        options.row_delimiter = ExpandDelimiterEscapes(c.row);
        options.string_quote = c.string_quote;
        const std::string path = Export(data_set, kExportKindDelimited, options, std::string(c.name) + ".txt");
        // The expected table is the same for all the cases: the choice of delimiters or string
        // quotes must not change what a reader gets back.
        EXPECT_EQ(ReadWithPython("csv", path, std::string("'") + c.reader_delimiter + "'"),
                  Expected(data_set, kExportKindDelimited));
    }
}

// Every line of delimited text has as many fields as there are columns: no
// delimiter after the last field, header and data alike.
TEST(DelimitedExport, LinesHaveTheSameFieldCountAndNoTrailingDelimiter) {
    SDBDataSet data_set;
    data_set.AddColumn(DSV_TEXT, u"a");
    data_set.AddColumn(DSV_INT, u"b");
    data_set.AddRow();
    data_set.SetText(0, 0, u"x");
    data_set.SetInt(0, 1, 7);
    // The second row is left without values, so it must come out as a single comma: two empty
    // fields, not an empty line.
    data_set.AddRow();
    KDataExporter exporter;
    exporter.SetOptions(CsvOptions());
    CString text;
    KBufferedOutput<CString, 256> output(text);
    ASSERT_TRUE(exporter.ExportDataSet(nullptr, data_set, output, nullptr, kExportKindDelimited));
    // The text is compared while the output object is still alive and without a Flush here, so the
    // check also relies on ExportDataSet flushing what it wrote.
    EXPECT_EQ(U8(text.View()), "a,b\r\nx,7\r\n,\r\n");
}

// Numbers follow the program's decimal separator unless "DecimalDot" asks
// for '.'; a decimal comma in a ',' file stays one field by its quotes.
TEST(DelimitedExport, NumbersFollowTheDecimalSeparatorUnlessDecimalDotIsSet) {
    SDBDataSet data_set;
    data_set.AddColumn(DSV_DOUBLE, u"d");
    data_set.AddColumn(DSV_TEXT, u"exact");
    // The flag marks a text column as holding numbers, so its text must follow the separator too:
    // -1234.125 becomes -1234,125 in the comma cases, with no thousands separator added.
    data_set.AddColumnFlags(1, kColumnNumericText);
    data_set.AddColumn(DSV_INT, u"i");
    data_set.AddRow();
    data_set.SetDouble(0, 0, 2.5);
    data_set.SetText(0, 1, u"-1234.125");
    data_set.SetInt(0, 2, 7);
    struct SCase {
        const char* name;
        char16_t decimal;
        char16_t thousands;
        bool decimal_dot;
        const char16_t* delimiter;
        const char* expected;
    };
    // With a decimal comma, 2.5 is written as 2,5, which needs quotes when the field delimiter is
    // a comma but none when it is a semicolon. With decimal_dot the quotes disappear again, as no
    // comma is left in the number.
    const SCase kCases[] = {
        {"comma_locale_semicolons", u',', u'.', false, u";", "2,5;-1234,125;7\r\n"},
        {"comma_locale_commas_quoted", u',', u'.', false, u",", "\"2,5\",\"-1234,125\",7\r\n"},
        {"comma_locale_decimal_dot", u',', u'.', true, u",", "2.5,-1234.125,7\r\n"},
        {"dot_locale", u'.', u',', false, u",", "2.5,-1234.125,7\r\n"},
        {"dot_locale_decimal_dot", u'.', u',', true, u";", "2.5;-1234.125;7\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The separators are a program-wide setting, not part of the options, so they are set
        // before each export.
        SetNumberSeparators(c.decimal, c.thousands);
        SExportOptions options = CsvOptions();
        options.include_column_names = 0;
        options.field_delimiter = c.delimiter;
        options.decimal_dot = c.decimal_dot;
        KDataExporter exporter;
        exporter.SetOptions(options);
        CString text;
        KBufferedOutput<CString, 256> output(text);
        ASSERT_TRUE(exporter.ExportDataSet(nullptr, data_set, output, nullptr, kExportKindDelimited));
        EXPECT_EQ(U8(text.View()), c.expected);
        // SQL literals keep '.' whatever the separator.
        CString literal;
        data_set.FormatCell(0, 0, kExportSqlLiteral, literal, u'\'', u'\'');
        EXPECT_EQ(U8(literal.View()), "2.5");
    }
    // Puts '.' and ',' in place for the tests that follow, as the delimited numbers in Expected
    // are spelled with '.'.
    SetNumberSeparators(u'.', u',');
}

// A grid selection exports its rectangle in the grid's column order.
class SFakeSelection : public ISelectionRange {
public:
    // Columns in this rectangle are grid positions, not data columns; the order vector translates
    // them, with the grid position as index and the data column as value.
    SCellRect rect;
    std::vector<int> order;
    SCellRect GetSelectionRect() const override {
        return rect;
    }
    POINT GetCurrentCell() const override {
        // Reports no current cell, so the export has only the rectangle to go by.
        return {-1, -1};
    }
    int GetDataColumn(int visible) const override {
        // Positions outside the order vector, negative ones included, give -1 instead of reading
        // past its ends.
        return visible >= 0 && visible < static_cast<int>(order.size()) ? order[visible] : -1;
    }
};

TEST(SelectionExport, FollowsTheRectangleAndTheGridColumnOrder) {
    SDBDataSet data_set = MakeFixture(kAwkwardNames);
    SFakeSelection grid;
    grid.order = {4, 0, 1, 2, 3};
    // The four numbers are left, top, right and bottom, and both ends count as selected.
    grid.rect = {1, 0, 2, 1}; // grid columns 1-2 (data 0 and 1), rows 0-1
    SExportOptions options = CsvOptions();
    KDataExporter exporter;
    exporter.SetOptions(options);
    CString text;
    KBufferedOutput<CString, 256> output(text);
    ASSERT_TRUE(exporter.ExportSelection(data_set, output, &grid, kExportKindDelimited));
    // The heading and the second text are quoted because they contain quotes, which are doubled.
    // The date-time column, at grid position 0, lies outside the rectangle and must not appear.
    EXPECT_EQ(U8(text.View()), "id,\"Name, \"\"quoted\"\"\"\r\n1,plain\r\n2,\"O'Brien said \"\"hi\"\"\"\r\n");

    // One cell, attributes mode XML.
    grid.rect = {1, 0, 1, 0};
    // For XML the same option field chooses the form of the rows, here one element per row with
    // the cells as attributes.
    options.include_column_names = kXmlRowsAsAttributes;
    exporter.SetOptions(options);
    // The output is still bound to this string and appends to it, so the delimited text has to be
    // removed before the second export.
    text.Empty();
    ASSERT_TRUE(exporter.ExportSelection(data_set, output, &grid, kExportKindXml));
    EXPECT_EQ(U8(text.View()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATASET>\r\n<TABLE id=\"1\"/>\r\n"
                               "</DATASET>");
}

TEST(XmlNames, InvalidNamesBecomeValidOnes) {
    struct SNameCase {
        const char* name;
        const char16_t* column;
        const char* element;
    };
    // Each character that a name may not contain becomes one underscore, so "<&>" gives three. A
    // leading digit is kept and gets an underscore in front, since digits are allowed after the
    // first character. The colon is replaced as well, because XML reserves it for namespace
    // prefixes. An empty name falls back to COLUMN and the number passed in, which is 3 here.
    const SNameCase kCases[] = {
        {"valid", u"amount_1", "amount_1"},
        {"blank", u"a b", "a_b"},
        {"digit_first", u"1st", "_1st"},
        {"markup", u"<&>", "___"},
        {"colon", u"ns:x", "ns_x"},
        {"empty", u"", "COLUMN3"},
        {"non_ascii", u"na\u00efve", "na\u00c3\u00afve"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CString name = MakeXmlName(c.column, 3);
        if (std::string(c.name) == "non_ascii") {
            // The letter ï is allowed in XML names, so this name must come back unchanged and is
            // compared with the input itself.
            EXPECT_EQ(name.Compare(c.column), 0);
        } else {
            EXPECT_EQ(U8(name.View()), c.element);
        }
    }
}

TEST(XmlValues, ForbiddenCharactersAreDroppedAndTheDocumentParses) {
    SDBDataSet data_set;
    data_set.AddColumn(DSV_TEXT, u"t");
    data_set.AddRow();
    // XML 1.0 allows neither the control characters 0x01 and 0x0B, nor 0xFFFE, nor a surrogate
    // without its partner; 0xD800 is followed by a plain c. The closing 0 ends the string, so a, b
    // and c are what may remain.
    const char16_t text[] = {u'a', 0x01, u'b', 0x0B, 0xFFFE, 0xD800, u'c', 0};
    data_set.SetText(0, 0, text);
    STempFolder folder("tw_export_");
    KDataExporter exporter;
    exporter.SetOptions(CsvOptions());
    CString error;
    const std::string path = folder.Native("bad.xml");
    // The test stops here on failure, as there would be no complete document to parse.
    ASSERT_TRUE(ExportDataSetToFile(exporter, nullptr, data_set, U16(path).c_str(), ETextEncoding::Utf8, nullptr,
                                    kExportKindXml, error));
    const STableText expected = {{"t"}, {"abc"}};
    EXPECT_EQ(ReadWithPython("xml", path), expected);
}

TEST(ExportOptions, DelimiterEscapesAreReplacedIgnoringCase) {
    // Upper and lower case escapes are mixed on purpose, and the bar between them shows that other
    // characters pass through unchanged.
    EXPECT_EQ(U8(ExpandDelimiterEscapes(u"\\T|\\r\\N").View()), "\t|\r\n");
    EXPECT_EQ(U8(ExpandDelimiterEscapes(u"").View()), "");
    EXPECT_EQ(ExportKindFromFileName(u"/x/a.HTML"), kExportKindHtml);
    EXPECT_EQ(ExportKindFromFileName(u"/x/a.xml"), kExportKindXml);
    EXPECT_EQ(ExportKindFromFileName(u"/x/a.csv"), kExportKindDelimited);
}

TEST(EmptyExport, GivesTheHeaderAndTrailerOfEachKind) {
    SDBDataSet data_set;
    data_set.AddColumn(DSV_TEXT, u"<a>");
    SExportOptions options = CsvOptions();
    // Column names are switched off, so the delimited export of a set without rows has nothing to
    // write, while XML still needs its declaration and root element.
    options.include_column_names = 0;
    KDataExporter exporter;
    exporter.SetOptions(options);
    struct SEmptyCase {
        const char* name;
        int kind;
        const char* expected;
    };
    const SEmptyCase kCases[] = {
        {"delimited", kExportKindDelimited, ""},
        {"xml", kExportKindXml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATASET>\r\n</DATASET>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CString text;
        KBufferedOutput<CString, 256> output(text);
        ASSERT_TRUE(exporter.ExportDataSet(nullptr, data_set, output, nullptr, c.kind));
        EXPECT_EQ(U8(text.View()), c.expected);
    }
    CString html;
    KBufferedOutput<CString, 256> output(html);
    ASSERT_TRUE(exporter.ExportDataSet(nullptr, data_set, output, nullptr, kExportKindHtml));
    // Only the end of the page is checked. The heading row is expected even though column names
    // are switched off, and the column name must appear with its angle brackets escaped.
    EXPECT_THAT(U8(html.View()), ::testing::HasSubstr("<tr><th>&lt;a&gt;</th></tr>\r\n</table>\r\n</body></html>"));
}

} // namespace
