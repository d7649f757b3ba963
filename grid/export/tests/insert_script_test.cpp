// The statements the INSERT script writer builds from a result set, without
// a server: columns left out, keyword case, quoting, literals.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "dialects/mysql/dialect_mysql.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "export_test_support.h"
#include "foundation/fixed_string.h"
#include "foundation/number_separators.h"
#include "grid/export/insert_script_export.h"

namespace {

std::string WriteScript(SDBDataSet& data_set, bool include_generated, CSQLScriptor* dialect_used = nullptr) {
    CPostgreSqlScriptor postgresql;
    CSQLScriptor& dialect = dialect_used != nullptr ? *dialect_used : postgresql;
    CString script;
    KBufferedOutput<CString, 256> output(script);
    KInsertScriptWriter writer(dialect, CString(u"t"), include_generated);
    writer.Prepare(data_set);
    writer.WriteRows(data_set, output);
    output.Flush();
    return U8(script.View());
}

TEST(InsertScriptWriter, StatementsFollowTheColumnsAndTheKeywordCase) {
    SDBDataSet data_set;
    data_set.AddColumn(DSV_INT, u"id");
    data_set.AddColumnFlags(0, kColumnAutoIncrement);
    data_set.AddColumn(DSV_TEXT, u"Mixed Name");
    data_set.AddColumn(DSV_DOUBLE, u"amount");
    data_set.AddRow();
    data_set.SetInt(0, 0, 1);
    data_set.SetText(0, 1, u"it's");
    data_set.SetDouble(0, 2, 2.5);
    data_set.AddRow();
    data_set.SetInt(1, 0, 2);

    // The program's decimal comma must not reach the SQL.
    SetNumberSeparators(u',', u'.');
    struct SCase {
        const char* name;
        bool lower_keywords;
        bool include_generated;
        const char* expected;
    };
    const SCase kCases[] = {
        {"upper_without_generated", false, false,
         "INSERT INTO t (\"Mixed Name\", amount) VALUES ('it''s', 2.5);\r\n"
         "INSERT INTO t (\"Mixed Name\", amount) VALUES (NULL, NULL);\r\n"},
        {"lower_with_generated", true, true,
         "insert into t (id, \"Mixed Name\", amount) values (1, 'it''s', 2.5);\r\n"
         "insert into t (id, \"Mixed Name\", amount) values (2, NULL, NULL);\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetKeywordLowerCase(c.lower_keywords);
        EXPECT_EQ(WriteScript(data_set, c.include_generated), c.expected);
    }
    SetKeywordLowerCase(false);
    SetNumberSeparators(u'.', u',');
}

TEST(InsertScriptWriter, OnlyGeneratedColumnsGiveEmptyLists) {
    SDBDataSet data_set;
    data_set.AddColumn(DSV_INT, u"id");
    data_set.AddColumnFlags(0, kColumnAutoIncrement);
    data_set.AddRow();
    data_set.SetInt(0, 0, 1);
    EXPECT_EQ(WriteScript(data_set, false), "INSERT INTO t () VALUES ();\r\n");
}

// Every text a row can hold comes back as the same value: NULL apart from the
// empty text, quotes doubled, backslashes doubled where the server reads
// them as escapes (PostgreSQL's E'...' reads the same whatever the session's
// standard_conforming_strings), other scripts untouched; and a text the back end kept in
// its own form is a literal like any other, never left out.
TEST(InsertScriptWriter, TextLiteralsNameEachValueExactly) {
    const struct {
        const char* name;
        const char16_t* value; // null: NULL
        const char* postgresql;
        const char* mysql;
    } kCases[] = {
        {"null", nullptr, "NULL", "NULL"},
        {"empty", u"", "''", "''"},
        {"apostrophes", u"'it''s'", "'''it''''s'''", "'''it''''s'''"},
        {"backslashes", u"C:\\dir\\'x", "E'C:\\\\dir\\\\''x'", "'C:\\\\dir\\\\''x'"},
        {"non_ascii", u"Grüße, 東京 \U0001F600", "'Grüße, 東京 \U0001F600'", "'Grüße, 東京 \U0001F600'"},
    };
    CPostgreSqlScriptor postgresql;
    CMySqlScriptor mysql;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SDBDataSet data_set;
        data_set.AddColumn(DSV_TEXT, u"v");
        data_set.AddColumn(DSV_TEXT_FIXED, u"w");
        data_set.AddRow();
        if (c.value != nullptr) {
            data_set.SetText(0, 0, c.value);
            data_set.SetText(0, 1, c.value);
        }
        for (const bool use_mysql : {false, true}) {
            const std::string literal = use_mysql ? c.mysql : c.postgresql;
            EXPECT_EQ(WriteScript(data_set, false, use_mysql ? static_cast<CSQLScriptor*>(&mysql) : &postgresql),
                      "INSERT INTO t (v, w) VALUES (" + literal + ", " + literal + ");\r\n")
                << (use_mysql ? "mysql" : "postgresql");
        }
    }
}

// A text holding a NUL: MySQL's literal spells it apart; a dialect that
// writes it as it is gets it whole, and nothing after it is lost.
TEST(InsertScriptWriter, ATextHoldingANulIsWrittenWhole) {
    using namespace std::string_view_literals;
    SDBDataSet data_set;
    data_set.AddColumn(DSV_TEXT, u"v");
    data_set.SetTextView(data_set.AddRow(), 0, u"a\0b"sv);
    data_set.SetText(data_set.AddRow(), 0, u"next");
    CMySqlScriptor mysql;
    EXPECT_EQ(WriteScript(data_set, false, &mysql),
              "INSERT INTO t (v) VALUES (CONCAT('a', CHAR(0 USING utf8mb4), 'b'));\r\n"
              "INSERT INTO t (v) VALUES ('next');\r\n");
    EXPECT_EQ(WriteScript(data_set, false), "INSERT INTO t (v) VALUES ('a\0b');\r\n"
                                            "INSERT INTO t (v) VALUES ('next');\r\n"sv);
}

// The writer builds its statements in place, with the date-time pictures
// read once and numbers written straight into the batch; what it writes for
// every kind of value, dialect and date style must be what the literals of
// the cells one by one (AppendCellSqlLiteral, the path of the grid's own
// statements) make of the same rows. A text longer than a batch shows the
// batch growing and going out whole.
TEST(InsertScriptWriter, StatementsEqualTheCellByCellLiterals) {
    SDBDataSet data_set;
    data_set.AddColumn(DSV_INT, u"i");
    data_set.AddColumn(DSV_INT, u"u");
    data_set.AddColumnFlags(1, kColumnUnsigned);
    data_set.AddColumn(DSV_INT64, u"big");
    data_set.AddColumn(DSV_DOUBLE, u"d");
    data_set.AddColumn(DSV_DATETIME, u"stamp");
    data_set.AddColumnFlags(4, kColumnTimestamp);
    data_set.AddColumn(DSV_DATETIME, u"day");
    data_set.AddColumn(DSV_TEXT, u"t");
    std::u16string long_text;
    for (int piece = 0; piece < 40000; ++piece) {
        long_text += u"it's \\ Grüße ";
    }
    const struct {
        const char* name;
        std::int32_t number;
        std::int64_t big;
        double real;
        SDateTime stamp; // Value() 0 with `null_stamp`: NULL
        bool null_stamp;
        const char16_t* text; // null: NULL
    } kRows[] = {
        {"fraction_and_quotes", -7, INT64_MIN, 0.1, SDateTime::Make(2024, 3, 5, 14, 7, 9, 250000), false, u"it's"},
        {"date_at_midnight_and_empty_text", 0, INT64_MAX, -2.5e-300, SDateTime::Make(2024, 3, 5), false, u""},
        {"time_without_date", INT32_MIN, 0, 1e300, SDateTime::Make(0, 0, 0, 23, 59, 59, 999999), false, u"\\'\\"},
        {"null_stamp_null_text", INT32_MAX, -1, 0.0, SDateTime(), true, nullptr},
        {"date_the_calendar_lacks", -1, 1, 3.0, SDateTime::Make(2023, 2, 30, 1, 2, 3), false, u"東京 \U0001F600"},
        {"year_past_9999", 1, 2, 4.0, SDateTime::Make(12000, 1, 1, 0, 0, 1), false, long_text.c_str()},
    };
    for (const auto& r : kRows) {
        const int row = data_set.AddRow();
        data_set.SetInt(row, 0, r.number);
        data_set.SetInt(row, 1, r.number);
        data_set.SetInt64(row, 2, r.big);
        data_set.SetDouble(row, 3, r.real);
        if (!r.null_stamp) {
            data_set.SetDateTime(row, 4, r.stamp);
            data_set.SetDateTime(row, 5, r.stamp);
        }
        data_set.SetText(row, 6, r.text);
    }
    CPostgreSqlScriptor postgresql;
    CMySqlScriptor mysql;
    for (CSQLScriptor* dialect : {static_cast<CSQLScriptor*>(&postgresql), static_cast<CSQLScriptor*>(&mysql)}) {
        SCOPED_TRACE(dialect == &mysql ? "mysql" : "postgresql");
        KInsertScriptWriter writer(*dialect, CString(u"t"), /*include_generated=*/false);
        writer.Prepare(data_set);
        std::string expected;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            CString statement = writer.GetPrefix();
            for (int column = 0; column < data_set.GetColumnCount(); ++column) {
                if (column > 0) {
                    statement += u", ";
                }
                AppendCellSqlLiteral(*dialect, data_set, row, column, statement);
            }
            statement += u");\r\n";
            expected += U8(statement.View());
        }
        const std::string written = WriteScript(data_set, false, dialect);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected) << written.substr(0, 2000);
    }
    // The literals themselves, against what each value must read as.
    const std::string script = WriteScript(data_set, false);
    for (const char* literal : {"-7, 4294967289, -9223372036854775808, 0.1, '2024-03-05 14:07:09.25', "
                                "'2024-03-05 14:07:09.25', 'it''s');",
                                "0, 0, 9223372036854775807, ", "'2024-03-05', '2024-03-05', '');",
                                "'23:59:59.999999', '23:59:59.999999', E'\\\\''\\\\');", "NULL, NULL, NULL);",
                                "'2023-02-30 01:02:03', '2023-02-30 01:02:03'",
                                "'12000-01-01 00:00:01', '12000-01-01 00:00:01', E'it''s \\\\ Grüße it''s"}) {
        EXPECT_NE(script.find(literal), std::string::npos) << literal;
    }
}

} // namespace
