// The statements the INSERT script writer builds from a result set, without
// a server: columns left out, keyword case, quoting, literals.

#include <gtest/gtest.h>

#include "dialects/postgresql/dialect_postgresql.h"
#include "export_test_support.h"
#include "foundation/fixed_string.h"
#include "foundation/number_separators.h"
#include "grid/export/insert_script_export.h"

namespace {

std::string WriteScript(SDBDataSet& data_set, bool include_generated) {
    CPostgreSqlScriptor dialect;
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

} // namespace
