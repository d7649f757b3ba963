// Export text of result-set cells and the fixed-width text table.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "dbaccess/data_set.h"
#include "dbaccess/tests/data_set_test_support.h"
#include "foundation/buffered_output.h"
#include "platform/core/number_text.h"

namespace {

// One row, one column per kind of value the export cases need.
class DataSetExportTest : public ::testing::Test {
protected:
    // Keeps m_values parallel to the columns: one entry goes in per added column, so
    // m_values[column] is the text Fill will store there. Must run before Fill, because the set
    // refuses a column once it has a row. A null text leaves the cell NULL.
    int Add(DSV_TYPE type, const char16_t* text, std::int32_t flags = 0) {
        const int column = m_set.AddColumn(type, u"c");
        m_set.AddColumnFlags(column, flags);
        m_values.push_back(text);
        return column;
    }
    // Adds row 0 and parses the remembered texts by column type, so flags and separators must be
    // in place before it runs. A failed ASSERT returns from this helper only, while the calling
    // test goes on.
    void Fill() {
        m_set.AddRow();
        for (int column = 0; column < m_set.GetColumnCount(); ++column) {
            if (m_values[static_cast<std::size_t>(column)]) {
                ASSERT_TRUE(m_set.SetCellFromText(0, column, m_values[static_cast<std::size_t>(column)]));
            }
        }
    }
    // Seeds the output with a bracket and strips it again, so that the test notices if FormatCell
    // replaced its output instead of appending: "-5" must come back as "[-5". Had the text been
    // replaced, substr(1) would eat its first character and the comparison would fail.
    std::string Export(int column, unsigned flags, char16_t text_quote = 0, char16_t date_quote = 0,
                       const char16_t* delimiter = nullptr) {
        CString out(u"[");
        EXPECT_TRUE(m_set.FormatCell(0, column, flags, out, text_quote, date_quote, delimiter));
        return U8(out).substr(1);
    }

    SDBDataSet m_set;
    std::vector<const char16_t*> m_values;
};

TEST_F(DataSetExportTest, EachFormEscapesWhatItMust) {
    const int obrien = Add(DSV_TEXT, u"O'Brien");
    const int comma = Add(DSV_TEXT, u"a,b");
    const int quoted = Add(DSV_TEXT, u"say \"hi\"");
    const int lines = Add(DSV_TEXT, u"line1\nline2");
    const int markup = Add(DSV_TEXT, u"<b>&\"x\"</b>");
    const int xml = Add(DSV_TEXT, u"<a href='x'>&</a>");
    const int raw_xml = Add(DSV_TEXT, u"<a>&</a>", kColumnNoXmlEscape);
    const int null_text = Add(DSV_TEXT, nullptr);
    const int number = Add(DSV_TEXT, u"1234.50", kColumnNumericText);
    const int hex_text = Add(DSV_TEXT, u"00FF", kColumnHexText);
    const int literal_hex_text = Add(DSV_TEXT, u"X'00FF10'", kColumnHexText);
    const int integer = Add(DSV_INT, u"-5");
    const int dbl = Add(DSV_DOUBLE, u"1.5");
    const int date = Add(DSV_DATETIME, u"2024-01-31 10:20:30");
    const int midnight = Add(DSV_DATETIME, u"2024-01-31");
    // Starts NULL because SetCellFromText refuses a binary column; the bytes are put in after
    // Fill, once the row exists.
    const int binary = Add(DSV_BINARY, nullptr);
    const int x_binary = Add(DSV_BINARY, nullptr);
    m_set.AddColumnFlags(x_binary, kColumnBinaryXLiteral);
    const int nul = Add(DSV_TEXT, nullptr);
    Fill();
    const std::uint8_t bytes[] = {0x01, 0xAB};
    for (int column : {binary, x_binary}) {
        m_set.InitBinary(0, column);
        m_set.AppendBinary(0, column, bytes, 2);
    }
    // The length is given because a view built from the bare pointer would end at the first NUL.
    // Six units are a, NUL, b, comma, c, NUL; the literal's own terminator stays out.
    ASSERT_TRUE(m_set.SetTextView(0, nul, std::u16string_view(u"a\0b,c\0", 6)));

    struct Case {
        const char* name;
        int column;
        unsigned flags;
        char16_t text_quote;
        char16_t date_quote;
        const char16_t* delimiter;
        // A std::string, since a NUL inside an expectation would cut a C string. The quoted NUL
        // case counts 8: six units and two quotes.
        std::string expected;
    };
    // For delimited text a null delimiter acts as a comma and a zero quote as a double quote:
    // "a,b" is wrapped under nullptr but left bare under tab or semicolon. Quotes inside wrapped
    // text are doubled, so the say "hi" case ends in three: two for the inner quote and one that
    // closes. Midnight is delimited as a date alone.
    const Case cases[] = {
        {"sql_literal_doubles_quotes", obrien, kExportSqlLiteral, u'\'', u'\'', nullptr, "'O''Brien'"},
        {"sql_null", null_text, kExportSqlLiteral, u'\'', u'\'', nullptr, "NULL"},
        {"plain_null", null_text, kExportPlain, 0, 0, nullptr, ""},
        {"html_null", null_text, kExportHtml, 0, 0, nullptr, "<td>&nbsp;</td>"},
        {"html_escapes", markup, kExportHtml, 0, 0, nullptr, "<td>&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;</td>"},
        {"xml_escapes", xml, kExportXml, 0, 0, nullptr, "&lt;a href=&apos;x&apos;&gt;&amp;&lt;/a&gt;"},
        {"xml_column_unescaped", raw_xml, kExportXml, 0, 0, nullptr, "<a>&</a>"},
        {"delimited_plain", obrien, kExportDelimited, 0, 0, nullptr, "O'Brien"},
        {"delimited_holding_delimiter", comma, kExportDelimited, 0, 0, nullptr, "\"a,b\""},
        {"delimited_holding_quote", quoted, kExportDelimited, 0, 0, nullptr, "\"say \"\"hi\"\"\""},
        {"delimited_line_break", lines, kExportDelimited, 0, 0, nullptr, "\"line1\nline2\""},
        {"delimited_chosen_quote", obrien, kExportDelimited, u'\'', 0, nullptr, "'O''Brien'"},
        {"delimited_tab_leaves_comma", comma, kExportDelimited, 0, 0, u"\t", "a,b"},
        {"delimited_semicolon_text", comma, kExportDelimited, 0, 0, u";", "a,b"},
        {"numeric_text_sql", number, kExportSqlNumber, 0, 0, nullptr, "1234.50"},
        {"hex_text", hex_text, kExportDelimited, 0, 0, nullptr, "0x00FF"},
        {"hex_text_already_a_literal_sql", literal_hex_text, kExportSqlLiteral, u'\'', u'\'', nullptr, "X'00FF10'"},
        {"hex_text_already_a_literal_delimited", literal_hex_text, kExportDelimited, 0, 0, nullptr, "X'00FF10'"},
        {"integer", integer, kExportSqlLiteral, u'\'', u'\'', nullptr, "-5"},
        {"double_sql", dbl, kExportSqlNumber, 0, 0, nullptr, "1.5"},
        {"html_integer", integer, kExportHtml, 0, 0, nullptr, "<td>-5</td>"},
        {"date_delimited_quoted", date, kExportDelimited, 0, u'"', nullptr, "\"2024-01-31 10:20:30\""},
        {"date_midnight_delimited", midnight, kExportDelimited, 0, 0, nullptr, "2024-01-31"},
        {"date_xml", date, kExportXml, 0, 0, nullptr, "2024-01-31T10:20:30"},
        {"date_sql_quoted", date, kExportSqlLiteral, u'\'', u'\'', nullptr, "'01/31/24 10:20:30'"},
        {"binary", binary, kExportDelimited, 0, 0, nullptr, "0x01AB"},
        {"binary_x_literal", x_binary, kExportSqlLiteral, u'\'', u'\'', nullptr, "X'01AB'"},
        // The NULs of a text go out as they are held, never cut or marked.
        {"nul_plain", nul, kExportPlain, 0, 0, nullptr, std::string("a\0b,c\0", 6)},
        {"nul_delimited", nul, kExportDelimited, 0, 0, u";", std::string("a\0b,c\0", 6)},
        {"nul_delimited_quoted", nul, kExportDelimited, 0, 0, nullptr, std::string("\"a\0b,c\0\"", 8)},
        {"nul_xml", nul, kExportXml, 0, 0, nullptr, std::string("a\0b,c\0", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Export(c.column, c.flags, c.text_quote, c.date_quote, c.delimiter), c.expected);
    }
    CString out;
    // The set has just row 0, and column 99 does not exist: both calls must return false and write
    // nothing to the output they share.
    EXPECT_FALSE(m_set.FormatCell(1, 0, kExportPlain, out, 0, 0));
    EXPECT_FALSE(m_set.FormatCellForExport(0, 99, kExportPlain, out));
    EXPECT_TRUE(out.IsEmpty());
    ASSERT_TRUE(m_set.FormatCellForExport(0, obrien, kExportSqlLiteral, out));
    EXPECT_EQ(U8(out), "'O''Brien'");
}

TEST_F(DataSetExportTest, SqlNumbersUseAPointWhateverTheSeparator) {
    // Set before Fill, because SetCellFromText reads by these separators: "1,5" must arrive as one
    // and a half.
    const SeparatorGuard separators(u',', u'.');
    const int dbl = Add(DSV_DOUBLE, u"1,5");
    const int number = Add(DSV_TEXT, u"1234,50", kColumnNumericText);
    Fill();
    struct Case {
        const char* name;
        int column;
        unsigned flags;
        const char16_t* delimiter;
        std::string expected;
    };
    // SQL gets a decimal point in both its forms, while delimited text keeps the user's comma.
    // That comma then collides with a comma delimiter, so 1,5 is wrapped; with a semicolon it
    // stays bare.
    const Case cases[] = {
        {"double_sql_literal", dbl, kExportSqlLiteral, nullptr, "1.5"},
        {"double_sql_number", dbl, kExportSqlNumber, nullptr, "1.5"},
        {"numeric_text_sql_literal", number, kExportSqlLiteral, nullptr, "1234.50"},
        {"double_delimited_by_comma", dbl, kExportDelimited, u",", "\"1,5\""},
        {"double_delimited_by_semicolon", dbl, kExportDelimited, u";", "1,5"},
        {"numeric_text_delimited_by_comma", number, kExportDelimited, u",", "\"1234,50\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Apostrophes are passed as quotes, but a number wrapped for its delimiter still gets
        // double quotes, and numbers in SQL get none.
        EXPECT_EQ(Export(c.column, c.flags, u'\'', u'\'', c.delimiter), c.expected);
    }
}

// A column that shows two decimals still writes every digit into SQL: a
// rounded literal in a generated WHERE clause would name another row.
TEST_F(DataSetExportTest, SqlLiteralsOfDoublesIgnoreTheColumnsDecimals) {
    const SeparatorGuard separators(u',', u'.');
    const int dbl = Add(DSV_DOUBLE, u"1,234");
    // Two decimals would cut 1.234 to 1.23 if the column's display setting reached the SQL form.
    m_set.SetColumnDecimals(dbl, 2);
    Fill();
    EXPECT_EQ(Export(dbl, kExportSqlLiteral), "1.234");
}

// Each export form writes a double as the shortest text that reads back as
// it: plain digits within plain range, the exponent form beyond it.
TEST_F(DataSetExportTest, DoublesExportTheirShortestText) {
    struct SCase {
        const char* name;
        double value;
        const char* text; // delimited, SQL number and SQL literal alike
    };
    // The bounds of plain digits show here: 1e-7 is still written out while 1e21 already takes an
    // exponent. Near 1.2e17 doubles lie 16 apart, so 123456789012345678 is stored as
    // 123456789012345680, and that is the text expected.
    const SCase kCases[] = {
        {"largest", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"smallest_subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
        {"tenth", 0.1, "0.1"},
        {"from_1e21", 1e21, "1e+21"},
        {"down_to_1e-7", 1e-7, "0.0000001"},
        {"negative_zero", -0.0, "-0"},
        {"beyond_2_53", 123456789012345678.0, "123456789012345680"},
    };
    const unsigned kForms[] = {kExportDelimited, kExportSqlNumber, kExportSqlLiteral};
    const int column = Add(DSV_DOUBLE, nullptr);
    Fill();
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        m_set.SetDouble(0, column, c.value);
        for (const unsigned form : kForms) {
            EXPECT_EQ(Export(column, form, u'"', u'"', u","), c.text) << "form " << form;
        }
        EXPECT_EQ(U8(m_set.GetValueText(0, column, kValueTextDisplay)), c.text);
    }
}

TEST_F(DataSetExportTest, ExtremeDoublesExportWhole) {
    const double values[] = {1e300, -1.2345678901234567e-300, 123456.75};
    for (double value : values) {
        // Clear drops the columns as well as the rows. m_values has to be emptied with it, or the
        // new column 0 would take the entry of the old one.
        m_set.Clear();
        m_values.clear();
        const int column = Add(DSV_DOUBLE, nullptr);
        Fill();
        m_set.SetDouble(0, column, value);
        const std::string text = Export(column, kExportSqlNumber);
        SCOPED_TRACE(text);
        const auto read_back = ParseDouble(Utf8ToUtf16(text));
        ASSERT_TRUE(read_back.has_value());
        // Compared exactly, not within a tolerance: the exported digits must lead back to the very
        // same double.
        EXPECT_EQ(*read_back, value);
    }
}

// NULL is written out as a word and counts for the column width: n is four wide because of it,
// although its longest number has three digits. Numbers are right-aligned, texts left-aligned with
// their trailing blanks kept.
TEST(DataSetFixedWidthTest, WritesAlignedColumnsWithNull) {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"n");
    set.AddColumn(DSV_TEXT, u"name");
    const char16_t* const rows[][2] = {{u"1", u"a"}, {nullptr, u"bb"}, {u"100", nullptr}};
    for (const auto& values : rows) {
        const int row = set.AddRow();
        for (int column = 0; column < 2; ++column) {
            if (values[column]) {
                set.SetCellFromText(row, column, values[column]);
            }
        }
    }
    for (bool comment : {false, true}) {
        SCOPED_TRACE(comment ? "comment lines" : "plain lines");
        CString text;
        KBufferedOutput<CString, 64> writer(text);
        set.WriteFixedWidthText(writer, comment);
        const std::string prefix = comment ? "-- " : "";
        // The text is read while the writer still exists, so WriteFixedWidthText must have passed
        // its output on by the time it returns. The closing empty line carries no comment prefix.
        EXPECT_EQ(U8(text), prefix + "n    name\r\n" + prefix + "---- ----\r\n" + prefix + "   1 a   \r\n" + prefix +
                                "NULL bb  \r\n" + prefix + " 100 NULL\r\n\r\n");
    }
    SDBDataSet empty;
    CString text;
    KBufferedOutput<CString, 64> writer(text);
    empty.WriteFixedWidthText(writer, false);
    EXPECT_TRUE(text.IsEmpty());
}

} // namespace
