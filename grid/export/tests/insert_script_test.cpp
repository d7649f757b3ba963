// The statements the INSERT script writer builds from a result set, without
// a server: columns left out, keyword case, quoting, literals.

#include <gtest/gtest.h>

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
// empty text, quotes doubled, backslashes doubled only where the server reads
// them as escapes, other scripts untouched; and a text the back end kept in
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
        {"backslashes", u"C:\\dir\\'x", "'C:\\dir\\''x'", "'C:\\\\dir\\\\''x'"},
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

} // namespace
