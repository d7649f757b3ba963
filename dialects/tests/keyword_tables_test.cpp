/*
 * Checks the keyword tables without a connection: first that each table has the order and length
 * bits the lookup needs, then what the lookup returns for chosen words. One helper walks a table
 * row by row, and both table tests call it, one with the common table, the other with the table of
 * a scriptor created for each listed type. The later tests use the common table alone and look at
 * its first row, at near misses of a keyword and at the flags that decide quoting.
 */
#include "dialects/keyword_tables.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// Every DBMS type a connection can have, plus numbers no type uses.
constexpr DBMS_TYPE kAllTypes[] = {DBMS_NONE,
                                   DBMS_DEFAULT,
                                   DBMS_SYBASE_ASE,
                                   DBMS_ORACLE,
                                   DBMS_SQL_SERVER,
                                   DBMS_ODBC,
                                   DBMS_MYSQL,
                                   DBMS_DB2_LUW,
                                   DBMS_SQL_ANYWHERE,
                                   DBMS_SYBASE_IQ,
                                   DBMS_DB2_ZOS,
                                   DBMS_DB2_ISERIES,
                                   DBMS_POSTGRESQL,
                                   DBMS_INFORMIX,
                                   DBMS_KDB,
                                   DBMS_SQLITE,
                                   DBMS_TERADATA,
                                   DBMS_CACHE,
                                   DBMS_SOLIDDB,
                                   DBMS_ACCESS,
                                   DBMS_HIVE,
                                   DBMS_VERTICA,
                                   99};

// The properties the binary search relies on: strictly ascending texts in the
// one case-insensitive order (so no duplicates either), length bits that match
// the text, and every row findable in any case.
void ExpectSearchableTable(std::span<const SKeywordInfo> table) {
    for (std::size_t row = 0; row < table.size(); ++row) {
        const SKeywordInfo& keyword = table[row];
        // A null text must stop the helper here, since the view built next reads up to the
        // terminator. The assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(keyword.Text, nullptr) << "row " << row;
        const std::u16string_view text(keyword.Text);
        SCOPED_TRACE(U8(text));
        EXPECT_EQ(KeywordLength(keyword), static_cast<int>(text.size()));
        if (row > 0) {
            // Comparing neighbours is enough to prove the order of the whole table. Two spellings
            // that differ only in case compare as 0 and fail too.
            EXPECT_LT(CompareNoCase(std::u16string_view(table[row - 1].Text), text), 0)
                << "out of order or duplicate after " << U8(table[row - 1].Text);
        }
        std::u16string upper(text);
        MakeUpperInPlace(upper.data(), upper.size());
        std::u16string lower(text);
        MakeLowerInPlace(lower.data(), lower.size());
        // Compares addresses, so the search has to land on this very row and not merely on an
        // equal text.
        EXPECT_EQ(FindKeywordInTable(table, upper), &keyword);
        EXPECT_EQ(FindKeywordInTable(table, lower), &keyword);
    }
}

TEST(KeywordTables, CommonTableIsSortedAndSearchable) {
    ExpectSearchableTable(GetCommonKeywordTable());
    EXPECT_EQ(GetCommonKeywordTable().size(), static_cast<std::size_t>(COMMON_KEYWORD_COUNT));
}

TEST(KeywordTables, EveryDialectTableIsSortedAndSearchable) {
    for (const DBMS_TYPE type : kAllTypes) {
        SCOPED_TRACE(testing::Message() << "DBMS type " << type);
        const auto dialect = CreateScriptor(type);
        // Even DBMS_NONE and the unused number 99 must yield a scriptor.
        ASSERT_NE(dialect, nullptr);
        // Starts below zero so that a call that leaves the count unset fails the next check.
        int count = -1;
        const SKeywordInfo* table = dialect->GetKeywordTable(count);
        ASSERT_GE(count, 0);
        // A null table is accepted only with a count of 0; the span is then empty and the helper
        // checks nothing.
        ASSERT_TRUE(count == 0 || table != nullptr);
        ExpectSearchableTable({table, static_cast<std::size_t>(count)});
    }
}

TEST(KeywordTables, FirstCommonRowIsTheDefineCommand) {
    const SKeywordInfo& first = GetCommonKeywordTable().front();
    EXPECT_EQ(U8(first.Text), "$DEFINE");
    EXPECT_NE(first.Flags & KW_SCRIPT_COMMAND, 0u);
    ASSERT_NE(first.Help, nullptr);
    EXPECT_EQ(U8(first.Help), "!name [=] [value] [CHAR | DATE | NUMBER]");
}

TEST(KeywordTables, SearchFindsOnlyWholeWords) {
    struct Case {
        const char* name;
        std::u16string_view text;
        const char16_t* found; // null: no row
    };
    // SELEC and SELECTS would match if only the shared length were compared. The underscore (0x5F)
    // lies between upper and lower case letters, so result_new and results_only change order with
    // the direction of case folding; table and search must agree on it.
    const Case kCases[] = {
        {"exact", u"SELECT", u"SELECT"},
        {"any_case", u"sElEcT", u"SELECT"},
        {"prefix_of_a_keyword", u"SELEC", nullptr},
        {"extension_of_a_keyword", u"SELECTS", nullptr},
        {"underscore_before_letters", u"result_new", u"result_new"},
        {"word_and_its_extension", u"RESULTS_ONLY", u"results_only"},
        {"empty", u"", nullptr},
        {"longer_than_any_keyword", u"CURRENT_SCHEMA_CURRENT_SCHEMA_XY", nullptr},
        {"non_ascii", u"S\u00C9LECT", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const SKeywordInfo* row = FindKeywordInTable(GetCommonKeywordTable(), c.text);
        if (c.found == nullptr) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        // The expected text is the table's own spelling, compared exactly: sElEcT must return the
        // row spelled SELECT.
        EXPECT_EQ(U8(row->Text), U8(c.found));
    }
}

TEST(KeywordTables, QuotingFlagsOfCommonWords) {
    struct Case {
        const char* name;
        std::u16string_view text;
        bool forces_quoting;
    };
    // Every word here has a row, yet only the first two force quoting: the flags decide, not
    // presence in the table.
    const Case kCases[] = {
        {"reserved", u"SELECT", true},
        {"reserved_statement_word", u"DROP", true},
        {"default_may_be_a_name", u"DEFAULT", false},
        {"public_may_be_a_name", u"PUBLIC", false},
        {"function", u"count", false},
        {"builtin_variable", u"TODAY", false},
        {"script_command", u"cmd", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const SKeywordInfo* row = FindKeywordInTable(GetCommonKeywordTable(), c.text);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(KeywordForcesQuoting(row->Flags), c.forces_quoting);
    }
}

} // namespace
