/*
 * Checks the SQL dialect objects that CreateScriptor makes for a database type: their class, fixed
 * answers, comment starts, keyword lookup, name quoting, date-time literals and object search.
 * Most tests hold a table of cases and loop over it, with SCOPED_TRACE naming the row in a failure
 * message. Dialects are made inside the tests, mostly through MakeDialect, so no dialect state
 * passes from one test to the next. UTF-16 results go through U8 before they are compared as text.
 * CTestScriptor stands beside the real dialects, with a small keyword table that makes the order
 * of lookup visible.
 */
#include "dialects/sql_scriptor.h"

#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "dbaccess/dbms_info.h"
#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/create_scriptor.h"
#include "dialects/date_styles.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/dialect_scaffold.h"
#include "dialects/hive/dialect_hive.h"
#include "dialects/informix/dialect_informix.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/odbc/dialect_odbc.h"
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/sqlserver/dialect_sqlserver.h"
#include "dialects/sybase/dialect_sybase.h"
#include "dialects/teradata/dialect_teradata.h"
#include "dialects/vertica/dialect_vertica.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// The version level is set after construction, since the factory leaves it at 0. A null from the
// factory is passed on unchanged, and callers here use the result without a check, because
// MakesTheFamilyOfEachType already asserts that each type it lists yields an object.
std::unique_ptr<CSQLScriptor> MakeDialect(DBMS_TYPE type, int version_level = 0) {
    auto dialect = CreateScriptor(type);
    if (dialect) {
        dialect->VersionLevel = version_level;
    }
    return dialect;
}

// The cast succeeds for T and for classes derived from T, so this tests membership of a family and
// not the exact class.
template <class T> bool IsA(const CSQLScriptor* dialect) {
    return dynamic_cast<const T*>(dialect) != nullptr;
}

// ---- Factory ----------------------------------------------------------------------------------------

TEST(CreateScriptor, MakesTheFamilyOfEachType) {
    struct Case {
        const char* name;
        DBMS_TYPE type;
        // A template argument is fixed at compile time, so each row stores a pointer to its own
        // instantiation of IsA. That lets one loop check many classes.
        bool (*is_family)(const CSQLScriptor*);
    };
    // Several types share a class: the three DB2 types, and SQL Anywhere with Sybase IQ. Types
    // without a family of their own, DBMS_NONE and even the number 99 must fall back to
    // CODBCScriptor and not to null.
    const Case kCases[] = {
        {"sybase_ase", DBMS_SYBASE_ASE, IsA<CSQLSybaseScriptor>},
        {"oracle", DBMS_ORACLE, IsA<COracleScriptor>},
        {"sql_server", DBMS_SQL_SERVER, IsA<CSQLServerScriptor>},
        {"mysql", DBMS_MYSQL, IsA<CMySqlScriptor>},
        {"db2_luw", DBMS_DB2_LUW, IsA<CDB2ServerScriptor>},
        {"db2_zos", DBMS_DB2_ZOS, IsA<CDB2ServerScriptor>},
        {"db2_iseries", DBMS_DB2_ISERIES, IsA<CDB2ServerScriptor>},
        {"sql_anywhere", DBMS_SQL_ANYWHERE, IsA<CASASybaseScriptor>},
        {"sybase_iq", DBMS_SYBASE_IQ, IsA<CASASybaseScriptor>},
        {"postgresql", DBMS_POSTGRESQL, IsA<CPostgreSqlScriptor>},
        {"informix", DBMS_INFORMIX, IsA<CInformixSqlScriptor>},
        {"teradata", DBMS_TERADATA, IsA<CTeradataSqlScriptor>},
        {"hive", DBMS_HIVE, IsA<CHiveSqlScriptor>},
        {"vertica", DBMS_VERTICA, IsA<CVerticaScriptor>},
        {"odbc", DBMS_ODBC, IsA<CODBCScriptor>},
        {"kdb", DBMS_KDB, IsA<CODBCScriptor>},
        {"sqlite", DBMS_SQLITE, IsA<CODBCScriptor>},
        {"cache", DBMS_CACHE, IsA<CODBCScriptor>},
        {"none", DBMS_NONE, IsA<CODBCScriptor>},
        {"unknown_number", 99, IsA<CODBCScriptor>},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto dialect = CreateScriptor(c.type);
        // ASSERT leaves the test at once, because the lines below dereference the pointer. The
        // rows after a null are then not run.
        ASSERT_NE(dialect, nullptr);
        EXPECT_TRUE(c.is_family(dialect.get()));
        EXPECT_EQ(dialect->VersionLevel, 0);
        EXPECT_EQ(dialect->RowLimit, 0);
        EXPECT_EQ(dialect->ExecFlags, 0u);
        EXPECT_TRUE(dialect->CurrentDatabase.IsEmpty());
        EXPECT_TRUE(dialect->Objects.IsEmpty());
        // One class serves many types here, so the object has to remember which type it was made
        // for. The row with 99 shows that an unknown number is kept as given.
        if (const auto* odbc = dynamic_cast<const CODBCScriptor*>(dialect.get())) {
            EXPECT_EQ(odbc->DbmsType, c.type);
        }
    }
}

// Both types yield a CASASybaseScriptor, so IsIQ is what tells them apart.
TEST(CreateScriptor, OnlySybaseIqSetsTheIqFlag) {
    const auto anywhere = CreateScriptor(DBMS_SQL_ANYWHERE);
    const auto iq = CreateScriptor(DBMS_SYBASE_IQ);
    // A cast to a reference throws std::bad_cast when the class is wrong, so a change of family
    // fails the test and does not read through a null pointer.
    EXPECT_FALSE(dynamic_cast<CASASybaseScriptor&>(*anywhere).IsIQ);
    EXPECT_TRUE(dynamic_cast<CASASybaseScriptor&>(*iq).IsIQ);
}

// ---- Constant answers of the families ----------------------------------------------------------------

TEST(DialectFamilies, CapabilitiesCommentStylesAndQuoting) {
    struct Case {
        const char* name;
        DBMS_TYPE type;
        // Expected capabilities as one mask. Just the bits listed in kBits are compared, so a new
        // capability has to be added there as well before this test covers it.
        DWORD capabilities;
        // LineCommentStartsByStyle shows the effect of four of these values: 3 with SQL Server, 2
        // with Oracle, 10 with DB2 and 20 with MySQL.
        int comment_styles;
        // The QuoteIdentifier test shows what the rules do to letter case: 0 leaves mixed case
        // bare in SQL Server, 3 quotes lower and mixed case in Oracle, 5 quotes upper and mixed
        // case in PostgreSQL, and 11 leaves upper case bare in DB2.
        int quoting_rule;
        const char16_t* quote_pair; // at version level 1
    };
    const Case kCases[] = {
        {"sql_server", DBMS_SQL_SERVER, 0x10630077, 3, 0, u"[]"},
        {"sybase_ase", DBMS_SYBASE_ASE, 0x10620077, 3, 0, u"\"\""},
        {"sql_anywhere", DBMS_SQL_ANYWHERE, 0x10422006, 3, 0, u"[]"},
        {"sybase_iq", DBMS_SYBASE_IQ, 0x10422006, 3, 0, u"[]"},
        {"oracle", DBMS_ORACLE, 0x10622010, 2, 3, u"\"\""},
        {"db2", DBMS_DB2_LUW, 0x10022010, 10, 11, u"\"\""},
        {"mysql", DBMS_MYSQL, 0x400014, 20, 0, u"``"},
        {"vertica", DBMS_VERTICA, 0x400014, 20, 0, u"\"\""},
        {"postgresql", DBMS_POSTGRESQL, 0x410014, 2, 5, u"\"\""},
        {"informix", DBMS_INFORMIX, 0x5, 2, 13, u"\"\""},
        {"teradata", DBMS_TERADATA, 0x420014, 3, 8, u"\"\""},
        {"hive", DBMS_HIVE, 0x10000014, 2, 8, u"``"},
        {"odbc", DBMS_ODBC, 0x80000, 3, 0, u"\"\""},
        {"sqlite", DBMS_SQLITE, 0x80000, 3, 0, u"\"\""},
    };
    const DWORD kBits[] = {CAP_DATABASE_QUALIFIER, CAP_TRANSACTIONS, CAP_TEXT_PLAN,       CAP_STATISTICS,
                           CAP_PARSE_ONLY,         CAP_AUTOCOMMIT,   CAP_ACTUAL_PLAN,     CAP_GRAPHICAL_PLAN,
                           CAP_QUALIFIED_NAMES,    CAP_BULK_COPY,    CAP_CHANGE_PASSWORD, CAP_TABLE_FUNCTIONS};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Level 1 matters for the quote pair: at level 0 SQL Server and SQL Anywhere answer with
        // double quotes, and their rows expecting brackets would fail.
        const auto dialect = MakeDialect(c.type, /*version_level=*/1);
        for (const DWORD bit : kBits) {
            // The mask is reduced to a yes or no for each bit. Informix has 0x5, which is 0x4 plus
            // 0x1, so HasCapability must be true for those two bits and false for the others in
            // kBits. The failing bit is printed in hexadecimal.
            EXPECT_EQ(dialect->HasCapability(bit), (c.capabilities & bit) != 0) << "capability 0x" << std::hex << bit;
        }
        EXPECT_EQ(dialect->GetCommentStyles(), c.comment_styles);
        EXPECT_EQ(dialect->GetQuotingRule(), c.quoting_rule);
        EXPECT_EQ(U8(dialect->GetDialectString(DIALECT_QUOTE_PAIR)), U8(c.quote_pair));
        EXPECT_EQ(U8(dialect->GetDialectString(99)), "");
    }
}

TEST(DialectFamilies, VersionLevelAndOptionsThatChangeConstantAnswers) {
    // Servers at level 0 (SQL Server 6.5, and SQL Anywhere at its lowest
    // level) know only double quotes.
    EXPECT_EQ(U8(MakeDialect(DBMS_SQL_SERVER, 0)->GetDialectString(DIALECT_QUOTE_PAIR)), "\"\"");
    EXPECT_EQ(U8(MakeDialect(DBMS_SQL_ANYWHERE, 0)->GetDialectString(DIALECT_QUOTE_PAIR)), "\"\"");

    // The answer follows ExecFlags at the time of the call: the same object says no, then yes once
    // EXEC_LOAD_ALL_SCHEMAS is set. A caller must therefore not keep an answer from before the
    // flags changed.
    const auto postgres = MakeDialect(DBMS_POSTGRESQL);
    EXPECT_FALSE(postgres->HasCapability(CAP_QUALIFIED_NAMES));
    postgres->ExecFlags |= EXEC_LOAD_ALL_SCHEMAS;
    EXPECT_TRUE(postgres->HasCapability(CAP_QUALIFIED_NAMES));
    EXPECT_TRUE(postgres->HasCapability(CAP_CHANGE_PASSWORD));
}

TEST(DialectFamilies, ProcedureKeywords) {
    // IsProcedureKeyword takes a keyword number and not text, so these two constants must stay in
    // step with the numbers the dialects use.
    constexpr int kProc = 52;
    constexpr int kProcedure = 53;
    for (const DBMS_TYPE type : {DBMS_SQL_SERVER, DBMS_SYBASE_ASE}) {
        const auto dialect = MakeDialect(type);
        EXPECT_TRUE(dialect->IsProcedureKeyword(kProc));
        EXPECT_TRUE(dialect->IsProcedureKeyword(kProcedure));
    }
    // Oracle must refuse the short form, which SQL Server and Sybase ASE accept beside the long
    // one.
    const auto oracle = MakeDialect(DBMS_ORACLE);
    EXPECT_FALSE(oracle->IsProcedureKeyword(kProc));
    EXPECT_TRUE(oracle->IsProcedureKeyword(kProcedure));
}

// ---- Line comments -------------------------------------------------------------------------------------

TEST(SqlScriptor, LineCommentStartsByStyle) {
    struct Case {
        const char* name;
        DBMS_TYPE type;
        const char16_t* text;
        bool comment;
    };
    // Near misses stand beside hits. In MySQL two dashes count only before a blank, a tab or the
    // end of the text, since 5--1 is arithmetic there. In DB2 the word rem counts in any letter
    // case, but only as a whole word, so REMARK is ordinary text.
    const Case kCases[] = {
        {"dashes_slashes_style_dashes", DBMS_SQL_SERVER, u"--x", true},
        {"dashes_slashes_style_slashes", DBMS_SQL_SERVER, u"//x", true},
        {"dashes_slashes_style_hash", DBMS_SQL_SERVER, u"# x", false},
        {"dashes_slashes_style_rem", DBMS_SQL_SERVER, u"REM x", false},
        {"dashes_only_style_single_dash", DBMS_ORACLE, u"-x", false},
        {"dashes_only_style_slashes", DBMS_ORACLE, u"//", false},
        {"rem_style_rem_and_blank", DBMS_DB2_LUW, u"rem note", true},
        {"rem_style_rem_at_end", DBMS_DB2_LUW, u"Rem", true},
        {"rem_style_longer_word", DBMS_DB2_LUW, u"REMARK", false},
        {"rem_style_dashes", DBMS_DB2_LUW, u"--x", true},
        {"hash_style_dashes_then_letter", DBMS_MYSQL, u"--x", false},
        {"hash_style_dashes_then_blank", DBMS_MYSQL, u"-- x", true},
        {"hash_style_dashes_then_tab", DBMS_MYSQL, u"--\tx", true},
        {"hash_style_dashes_at_line_end", DBMS_MYSQL, u"--", true},
        {"hash_style_hash", DBMS_MYSQL, u"#x", true},
        {"empty_text", DBMS_MYSQL, u"", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeDialect(c.type)->IsCommentStart(c.text), c.comment);
    }
    // Null is a permitted argument and means no comment, the same answer as for empty text.
    EXPECT_FALSE(MakeDialect(DBMS_SQL_SERVER)->IsCommentStart(nullptr));
}

// ---- Keyword lookup --------------------------------------------------------------------------------

constinit const SKeywordInfo kTestKeywords[] = {
    Keyword(u"count", KW_RESERVED, nullptr),
    Keyword(u"NAME", KW_RESERVED | KW_NO_QUOTING, nullptr),
};

// A dialect with a keyword table of its own and one class of classified
// names, to check the order in which LookupKeyword asks.
class CTestScriptor final : public CScaffoldScriptor {
public:
    // Any index but the quote pair gives an empty string and not null, as the real dialects do for
    // index 99.
    const char16_t* GetDialectString(int index) override {
        return index == DIALECT_QUOTE_PAIR ? u"[]" : u"";
    }
    // The count must match the array, so it is taken from std::size. The table has static storage,
    // which lets the tests compare returned entries by address.
    const SKeywordInfo* GetKeywordTable(int& count) override {
        count = static_cast<int>(std::size(kTestKeywords));
        return kTestKeywords;
    }
    bool HasCapability(DWORD /*capability*/) override {
        return false;
    }
    // The length is tested first, so text[0] is read only when there are at least two characters.
    // A lone # is therefore no temporary name, while #orders with length 7 gives KW_TEMP_OBJECT.
    DWORD ClassifyName(const char16_t* text, int length) override {
        return length >= 2 && text[0] == u'#' ? KW_TEMP_OBJECT : 0;
    }
};

// The word count is in both the test table and the common table, as the FindKeyword calls at the
// end confirm. Getting the address of the test entry for COUNT thus proves that the dialect's
// table is asked first and that letter case is ignored.
TEST(SqlScriptor, LookupAsksTheDialectThenTheCommonTableThenClassifyName) {
    CTestScriptor dialect;
    const SKeywordInfo* own = dialect.LookupKeyword(u"COUNT", 5);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, &kTestKeywords[0]);

    const SKeywordInfo* common = dialect.LookupKeyword(u"select", 6);
    ASSERT_NE(common, nullptr);
    // The entry carries the spelling of the table and not that of the caller: select was asked
    // for, SELECT comes back.
    EXPECT_EQ(U8(common->Text), "SELECT");

    const SKeywordInfo* define = dialect.LookupKeyword(u"$define", 7);
    ASSERT_NE(define, nullptr);
    EXPECT_NE(define->Flags & KW_SCRIPT_COMMAND, 0u);

    // A classified name has no table entry, so the result is written to the dialect's own
    // KeywordScratch, with flags but no text or help. The pointer is valid only as long as the
    // dialect lives. Comparing with that address also rules out null before the reads below.
    const SKeywordInfo* temp = dialect.LookupKeyword(u"#orders", 7);
    ASSERT_EQ(temp, &dialect.KeywordScratch);
    EXPECT_EQ(temp->Flags, KW_TEMP_OBJECT);
    EXPECT_EQ(U8(temp->Text), "");
    EXPECT_EQ(temp->Help, nullptr);

    EXPECT_EQ(dialect.LookupKeyword(u"orders", 6), nullptr);
    // A word of length 0 finds nothing and must not reach a table entry or a classification.
    EXPECT_EQ(dialect.LookupKeyword(u"", 0), nullptr);
    // The length, not the terminator, ends the word.
    EXPECT_EQ(dialect.LookupKeyword(u"SELECTED", 6), common);

    // FindKeyword searches just the table its second argument selects and does not go on to the
    // other, so select is missing from the dialect's table though LookupKeyword finds it.
    EXPECT_EQ(dialect.FindKeyword(u"count", /*common=*/false), &kTestKeywords[0]);
    ASSERT_NE(dialect.FindKeyword(u"count", /*common=*/true), nullptr);
    EXPECT_EQ(dialect.FindKeyword(u"select", /*common=*/false), nullptr);
}

TEST(SqlScriptor, DefineIsFoundInEveryDialect) {
    for (const DBMS_TYPE type :
         {DBMS_SYBASE_ASE, DBMS_ORACLE, DBMS_SQL_SERVER, DBMS_ODBC, DBMS_MYSQL, DBMS_DB2_LUW, DBMS_SQL_ANYWHERE,
          DBMS_POSTGRESQL, DBMS_INFORMIX, DBMS_TERADATA, DBMS_HIVE, DBMS_VERTICA}) {
        SCOPED_TRACE(testing::Message() << "DBMS type " << type);
        // The dialect is a temporary that is gone after this statement. The entry read below must
        // therefore live in a static table and not in the dialect's KeywordScratch.
        const SKeywordInfo* keyword = MakeDialect(type)->LookupKeyword(u"$Define", 7);
        ASSERT_NE(keyword, nullptr);
        EXPECT_NE(keyword->Flags & KW_SCRIPT_COMMAND, 0u);
    }
}

// ---- Identifier quoting ----------------------------------------------------------------------------

TEST(SqlScriptor, QuoteIdentifier) {
    struct Case {
        const char* name;
        DBMS_TYPE type;
        std::u16string input;
        // With 0 the input is one name and a dot in it forces quotes. With a dot as separator the
        // input is split, and each part is quoted only if it needs it: dbo.Order Lines becomes
        // dbo.[Order Lines].
        char16_t separator;
        std::u16string expected;
    };
    const std::u16string long_name = std::u16string(252, u'a') + u" b"; // 254 characters
    // 24 characters of text and 230 of filler make 254, the same length as long_name. Long input
    // must be neither cut nor left bare.
    const std::u16string injected = u"t; DROP TABLE orders; --" + std::u16string(230, u'x');
    // 1000 characters ending in a double quote. MySQL quotes with backquotes, so that character is
    // not doubled, and the result is the same text between two backquotes, 1002 characters long.
    const std::u16string thousand = std::u16string(999, u'q') + u"\"";
    // Inside quotes the closing character is doubled, so the server goes on reading one name: x];
    // DROP TABLE t; -- becomes [x]]; DROP TABLE t; --]. The rows on letter case follow from
    // folding: Oracle and DB2 turn unquoted names to upper case and PostgreSQL to lower case, so a
    // bare name is right only if folding leaves it unchanged.
    const Case kCases[] = {
        {"mixed_case_plain", DBMS_SQL_SERVER, u"OrderLines", 0, u"OrderLines"},
        {"reserved_word", DBMS_SQL_SERVER, u"SELECT", 0, u"[SELECT]"},
        {"reserved_word_any_case", DBMS_SQL_SERVER, u"select", 0, u"[select]"},
        {"default_needs_no_quotes", DBMS_SQL_SERVER, u"DEFAULT", 0, u"DEFAULT"},
        {"function_name", DBMS_SQL_SERVER, u"count", 0, u"count"},
        {"blank", DBMS_SQL_SERVER, u"Order Lines", 0, u"[Order Lines]"},
        {"leading_digit", DBMS_SQL_SERVER, u"2024sales", 0, u"[2024sales]"},
        {"digits_after_first", DBMS_SQL_SERVER, u"sales2024", 0, u"sales2024"},
        {"underscore_first", DBMS_SQL_SERVER, u"_work", 0, u"_work"},
        {"letters_of_other_scripts", DBMS_SQL_SERVER, u"Gr\u00F6\u00DFe", 0, u"Gr\u00F6\u00DFe"},
        {"no_separator_quotes_whole", DBMS_SQL_SERVER, u"dbo.Orders", 0, u"[dbo.Orders]"},
        {"dot_quotes_each_part", DBMS_SQL_SERVER, u"dbo.Order Lines", u'.', u"dbo.[Order Lines]"},
        {"dot_keyword_part", DBMS_SQL_SERVER, u"dbo.TABLE", u'.', u"dbo.[TABLE]"},
        {"bar_is_part_of_the_name", DBMS_SQL_SERVER, u"dbo|Orders", 0, u"[dbo|Orders]"},
        {"bar_and_keyword_one_name", DBMS_SQL_SERVER, u"my schema|SELECT", 0, u"[my schema|SELECT]"},
        {"bar_dot_one_name", DBMS_POSTGRESQL, u"dbo|a.b", 0, u"\"dbo|a.b\""},
        {"closing_bracket_doubled", DBMS_SQL_SERVER, u"a]b", 0, u"[a]]b]"},
        {"injection_stays_inside_quotes", DBMS_SQL_SERVER, u"x]; DROP TABLE t; --", 0, u"[x]]; DROP TABLE t; --]"},
        {"empty", DBMS_SQL_SERVER, u"", u'.', u""},
        {"long_name_quoted_whole", DBMS_SQL_SERVER, long_name, 0, u"[" + long_name + u"]"},
        {"long_injection_quoted_whole", DBMS_POSTGRESQL, injected, 0, u"\"" + injected + u"\""},
        {"thousand_characters_quote_doubled", DBMS_MYSQL, thousand, 0, u"`" + thousand + u"`"},
        {"line_break_quoted", DBMS_POSTGRESQL, u"a\nb", 0, u"\"a\nb\""},
        {"comment_dashes_quoted", DBMS_MYSQL, u"--", 0, u"`--`"},
        {"lower_and_mixed_rule_upper", DBMS_ORACLE, u"EMP_2", 0, u"EMP_2"},
        {"lower_and_mixed_rule_lower", DBMS_ORACLE, u"abc", 0, u"\"abc\""},
        {"lower_and_mixed_rule_mixed", DBMS_ORACLE, u"Abc", 0, u"\"Abc\""},
        {"lower_and_mixed_rule_parts", DBMS_ORACLE, u"SCOTT.emp", u'.', u"SCOTT.\"emp\""},
        {"double_quote_doubled", DBMS_ORACLE, u"A\"B", 0, u"\"A\"\"B\""},
        {"mixed_rule_mixed", DBMS_POSTGRESQL, u"Abc", 0, u"\"Abc\""},
        {"mixed_rule_lower", DBMS_POSTGRESQL, u"abc", 0, u"abc"},
        // Folded to abc unquoted: another name than the server's ABC.
        {"folding_rule_upper", DBMS_POSTGRESQL, u"ABC", 0, u"\"ABC\""},
        {"mixed_rule_upper", DBMS_DB2_LUW, u"ABC", 0, u"ABC"},
        {"backquotes", DBMS_MYSQL, u"my col", 0, u"`my col`"},
        {"backquote_doubled", DBMS_MYSQL, u"a`b", 0, u"`a``b`"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto dialect = MakeDialect(c.type, /*version_level=*/1);
        EXPECT_EQ(U8(dialect->QuoteIdentifier(c.input, c.separator).View()), U8(c.expected));
        // The fault is state of the dialect, so it is read from the same object after the call. It
        // must stay empty for all these inputs, the empty name and the one of 1000 characters
        // included.
        EXPECT_TRUE(dialect->GetNameFault().IsEmpty());
    }
}

// In SQL Server count stays bare, but the test table marks it KW_RESERVED without KW_NO_QUOTING,
// so here it is quoted, in the caller's spelling. NAME is reserved too, yet its KW_NO_QUOTING flag
// keeps it bare.
TEST(SqlScriptor, QuoteIdentifierUsesTheDialectTable) {
    CTestScriptor dialect;
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"Count", u'\0').View()), "[Count]");
    EXPECT_EQ(U8(dialect.QuoteIdentifier(u"dbo.NAME", u'.').View()), "dbo.NAME");
}

TEST(SqlScriptor, QualifiedNames) {
    struct Case {
        const char* name;
        const char16_t* owner;
        const char16_t* object_name;
        DWORD flags;
        const char* expected;
    };
    // Without NAME_QUOTED the parts are joined as they are. With it, owner and name are each
    // quoted as a whole, so a dot inside one is not taken for a separator: owner o.x and name t
    // give [o.x].t. An empty owner leaves no leading dot.
    const Case kCases[] = {
        {"owner_and_name", u"dbo", u"Orders", 0, "dbo.Orders"},
        {"no_owner", u"", u"Orders", 0, "Orders"},
        {"unquoted_keeps_blanks", u"dbo", u"Order Lines", 0, "dbo.Order Lines"},
        {"quoted_part", u"dbo", u"Order Lines", NAME_QUOTED, "dbo.[Order Lines]"},
        {"quoted_keyword", u"dbo", u"SELECT", NAME_QUOTED, "dbo.[SELECT]"},
        {"quoted_owner", u"my owner", u"t", NAME_QUOTED, "[my owner].t"},
        {"quoted_name_with_dot", u"", u"a.b", NAME_QUOTED, "[a.b]"},
        {"quoted_bars_stay_in_their_part", u"o|x", u"a|b", NAME_QUOTED, "[o|x].[a|b]"},
        {"quoted_owner_with_dot", u"o.x", u"t", NAME_QUOTED, "[o.x].t"},
        {"unquoted_bar_as_is", u"dbo", u"a|b", 0, "dbo.a|b"},
    };
    const auto dialect = MakeDialect(DBMS_SQL_SERVER, /*version_level=*/1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SDbObject object;
        // The first argument, shop, appears in no expected text: the qualified name is built from
        // owner and name alone.
        object.Set(u"shop", c.owner, c.object_name, u"", OBJ_TABLE, 0);
        // The old content shows whether the method replaces the buffer or appends to it. The
        // returned text and the buffer must then agree.
        CString out(u"left over");
        EXPECT_EQ(U8(dialect->FormatQualifiedName(object, out, c.flags)), c.expected);
        EXPECT_EQ(U8(out.View()), c.expected);
    }
}

// ---- Date-time literals ----------------------------------------------------------------------------

TEST(SqlScriptor, DateTimeLiteralsByStyle) {
    // The last argument is in microseconds, so 250000 is a quarter of a second. It is written as
    // .25, without trailing zeros.
    const SDateTime afternoon = SDateTime::Make(2024, 3, 5, 14, 7, 9, 250000);
    const SDateTime whole_second = SDateTime::Make(2024, 3, 5, 14, 7, 9);
    const SDateTime date_only = SDateTime::Make(2024, 3, 5);
    SDateTime ticks = whole_second;
    // Ticks are units of 100 nanoseconds, finer than Make can take, so they are set on a copy
    // afterwards: 1234567 ticks are written as .1234567.
    ticks.SetTicks(1234567);
    struct Case {
        const char* name;
        SDateTime value;
        int style;
        const char* expected;
    };
    // Negative styles give the same text as style 3. Numbers past the last style give an empty
    // pair of quotes and no error. With a designator the hour runs to 12, so 14 becomes 02 PM. A
    // value at midnight is written without its time.
    const Case kCases[] = {
        {"default_style", afternoon, -1, "'2024-03-05 14:07:09.25'"},
        {"iso", afternoon, 3, "'2024-03-05 14:07:09.25'"},
        {"whole_second_has_no_point", whole_second, 3, "'2024-03-05 14:07:09'"},
        {"hundred_nanoseconds", ticks, 3, "'2024-03-05 14:07:09.1234567'"},
        {"hundred_nanoseconds_with_designator", ticks, 0, "'03/05/2024 02:07:09.1234567 PM'"},
        {"date_only_has_no_time", date_only, 3, "'2024-03-05'"},
        {"us_with_designator", afternoon, 0, "'03/05/2024 02:07:09.25 PM'"},
        {"european", whole_second, 2, "'05/03/2024 14:07:09'"},
        {"dotted", whole_second, 4, "'05.03.2024 14.07.09'"},
        {"month_name", whole_second, 6, "'Mar/05/2024 02:07:09 PM'"},
        {"compact", date_only, 12, "'20240305'"},
        {"past_the_styles", whole_second, 13, "''"},
        {"far_past_the_styles", whole_second, 1000, "''"},
        {"other_negative_is_default", whole_second, -7, "'2024-03-05 14:07:09'"},
    };
    const auto dialect = MakeDialect(DBMS_SQL_SERVER);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        KFixedString256 out(u"left over");
        EXPECT_EQ(U8(dialect->FormatDateTimeLiteral(out, c.value, c.style, /*as_timestamp=*/false)), c.expected);
    }
}

// A prepared form stands in for FormatDateTimeLiteral when many values are
// written: for every style and every kind of value it writes the same text,
// or declines the value (null) and leaves it to FormatDateTimeLiteral.
TEST(SqlScriptor, PreparedDateTimeLiteralsEqualTheDialectsOwn) {
    // The value is taken by copy, so the ticks can be set inside the table's initializer, where a
    // separate SetTicks statement is not possible.
    const auto with_ticks = [](SDateTime value, unsigned ticks) {
        value.SetTicks(ticks);
        return value;
    };
    const struct {
        const char* name;
        SDateTime value;
        bool covered; // written by the form itself, not declined
    } kValues[] = {
        {"date_at_midnight", SDateTime::Make(2024, 3, 5), true},
        {"afternoon_fraction", SDateTime::Make(2024, 3, 5, 14, 7, 9, 250000), true},
        {"morning_whole_second", SDateTime::Make(2024, 3, 5, 9, 7, 9), true},
        {"noon", SDateTime::Make(2024, 11, 30, 12, 0, 0), true},
        {"after_midnight_microsecond", SDateTime::Make(1999, 12, 31, 0, 0, 0, 1), true},
        {"last_microsecond", SDateTime::Make(2000, 2, 29, 23, 59, 59, 999999), true},
        {"hundred_nanoseconds", with_ticks(SDateTime::Make(2024, 3, 5, 14, 7, 9), 1234567), true},
        {"last_tick", with_ticks(SDateTime::Make(2000, 2, 29, 23, 59, 59), 9999999), true},
        {"year_one", SDateTime::Make(1, 1, 1, 1, 2, 3), true},
        {"year_9999", SDateTime::Make(9999, 12, 31, 23, 59, 59, 500000), true},
        {"time_of_day_only", SDateTime::Make(0, 0, 0, 18, 45, 7, 120000), true},
        {"midnight_without_date", SDateTime::Make(0, 0, 0), true},
        // What the picture writer rejects gets its fallback text.
        {"year_10000", SDateTime::Make(10000, 1, 2, 3, 4, 5), false},
        {"february_30", SDateTime::Make(2023, 2, 30, 10, 0, 0), false},
        {"month_13", SDateTime::Make(2023, 13, 1), false},
        {"hour_25", SDateTime::Make(2023, 1, 1, 25, 0, 0), false},
        {"second_61", SDateTime::Make(2023, 1, 1, 1, 0, 61), false},
        {"microseconds_past_a_second", SDateTime::Make(2023, 1, 1, 1, 0, 0, 1048575), false},
        {"ticks_past_a_second", with_ticks(SDateTime::Make(2023, 1, 1, 1), SDateTime::kTicksPerSecond), false},
    };
    // Oracle writes to_date and to_timestamp calls of its own: its form is
    // never ready, and every value is left to its FormatDateTimeLiteral.
    EXPECT_FALSE(MakeDialect(DBMS_ORACLE)->PrepareDateTimeLiteral(-1, /*as_timestamp=*/false).IsReady());
    for (const DBMS_TYPE type : {DBMS_SQL_SERVER, DBMS_MYSQL, DBMS_POSTGRESQL}) {
        const auto dialect = MakeDialect(type);
        // The range starts at -1 for the default style, and its inclusive end adds one number past
        // the last style.
        for (int style = -1; style <= DATE_STYLE_COUNT; ++style) {
            for (const bool as_timestamp : {false, true}) {
                // The form depends on style and as_timestamp but not on a value, so it is prepared
                // once here and used for all the values below.
                const KDateTimeLiteralForm form = dialect->PrepareDateTimeLiteral(style, as_timestamp);
                // The style table's pictures are all ones a form covers.
                EXPECT_TRUE(form.IsReady()) << "style " << style;
                for (const auto& v : kValues) {
                    SCOPED_TRACE(testing::Message() << v.name << ", style " << style << ", dbms " << type);
                    KFixedString256 expected;
                    dialect->FormatDateTimeLiteral(expected, v.value, style, as_timestamp);
                    // The buffer is not initialized, and the test does not count on a terminator:
                    // the text ends where the returned pointer says. kMaxChars must cover the
                    // longest text of any style.
                    char16_t written[KDateTimeLiteralForm::kMaxChars];
                    const char16_t* end = form.Write(v.value, written);
                    // Past the styles nothing is written, and nothing declined.
                    EXPECT_EQ(end != nullptr, v.covered || style >= DATE_STYLE_COUNT);
                    // A declined value has no text to compare. For hour 25 in a real style the
                    // form returns null, while FormatDateTimeLiteral above has written its
                    // fallback. At DATE_STYLE_COUNT even that value must be accepted and compared.
                    if (end != nullptr) {
                        EXPECT_EQ(U8(std::u16string_view(written, static_cast<std::size_t>(end - written))),
                                  U8(expected.View()));
                    }
                }
            }
        }
    }
}

// ---- Objects --------------------------------------------------------------------------------------

SDbObject MakeObject(const char16_t* schema, const char16_t* owner, const char16_t* name, std::uint32_t type,
                     std::int32_t flags = 0, const char16_t* parent = u"") {
    // Set takes the parent before the type, while this helper takes it last so that it can be left
    // out. Keep the two orders in mind when adding an argument.
    SDbObject object;
    object.Set(schema, owner, name, parent, type, flags);
    return object;
}

TEST(SqlScriptor, FindObjectLooksInObjectsThenMoreObjects) {
    const auto dialect = MakeDialect(DBMS_SQL_SERVER);
    // Insert returns a reference to the stored object, and the test compares addresses, so
    // FindObject must return the stored object itself and not an equal copy.
    const SDbObject& orders = dialect->Objects.Insert(MakeObject(u"shop", u"dbo", u"Orders", OBJ_TABLE));
    const SDbObject& remote = dialect->MoreObjects.Insert(MakeObject(u"archive", u"dbo", u"History", OBJ_TABLE));

    // An empty schema is enough to find an object in Objects, letter case is ignored, and the type
    // 0 of the search key still finds a table.
    EXPECT_EQ(dialect->FindObject(MakeObject(u"", u"dbo", u"orders", 0)), &orders);
    EXPECT_EQ(dialect->FindObject(MakeObject(u"archive", u"dbo", u"HISTORY", 0)), &remote);
    // MoreObjects is searched by name, owner and schema alike.
    EXPECT_EQ(dialect->FindObject(MakeObject(u"", u"dbo", u"History", 0)), nullptr);
    EXPECT_EQ(dialect->FindObject(MakeObject(u"", u"", u"Missing", 0)), nullptr);
}

TEST(SqlScriptor, OwnerFilterOfCompletionLists) {
    // These bits go into the flags of the objects. They are separate from the flags argument of
    // MatchesOwnerFilter, where 4 asks for objects whose owner is optional.
    constexpr std::int32_t kOwnerOptional = 0x10;
    constexpr std::int32_t kListedAnywhere = 0x10000;
    constexpr std::int32_t kTemporary = 0x1;
    const SDbObject orders = MakeObject(u"shop", u"dbo", u"Orders", OBJ_TABLE, kOwnerOptional);
    const SDbObject dbo_entry = MakeObject(u"shop", u"dbo", u"dbo", OBJ_OWNER_ENTRY);
    const SDbObject sales_entry = MakeObject(u"shop", u"sales", u"sales", OBJ_OWNER_ENTRY);
    const SDbObject system_proc = MakeObject(u"master", u"sys", u"sp_help", OBJ_PROCEDURE, kListedAnywhere);
    const SDbObject temp_table = MakeObject(u"", u"", u"#work", OBJ_TABLE, kTemporary);
    const SDbObject catalog_view = MakeObject(u"master", u"sys", u"objects", OBJ_VIEW);
    // A scope is an object without a name: its schema gives the database and its owner narrows it
    // further. An empty owner means the database as a whole.
    const SDbObject scope_dbo = MakeObject(u"shop", u"dbo", u"", 0);
    const SDbObject scope_database = MakeObject(u"shop", u"", u"", 0);
    const SDbObject scope_other_database = MakeObject(u"other", u"dbo", u"", 0);
    const SDbObject scope_catalog = MakeObject(u"other", u"sys", u"", 0);
    struct Case {
        const char* name;
        const SDbObject* object;
        const SDbObject* scope;
        DWORD flags;
        bool matches;
    };
    // The table orders carries 0x10, so without a scope it is listed only when flag 4 is passed.
    // Inside shop.dbo it is listed, but owner entries are not, as the owner is already given. The
    // database must match as a rule, so orders is refused for other.dbo, yet the sys view from
    // master is accepted for other.sys.
    const Case kCases[] = {
        {"no_scope_owner_entry", &dbo_entry, nullptr, 0, true},
        {"no_scope_plain_table", &orders, nullptr, 0, false},
        {"no_scope_owner_optional_asked", &orders, nullptr, 4, true},
        {"no_scope_system_routine", &system_proc, nullptr, 0, true},
        {"no_scope_temporary", &temp_table, nullptr, 0, true},
        {"owner_scope_own_object", &orders, &scope_dbo, 0, true},
        {"owner_scope_its_own_entry", &dbo_entry, &scope_dbo, 0, false},
        {"owner_scope_other_entry", &sales_entry, &scope_dbo, 0, false},
        {"database_scope_owner_entry", &sales_entry, &scope_database, 0, true},
        {"database_scope_table", &orders, &scope_database, 0, false},
        {"other_database", &orders, &scope_other_database, 0, false},
        {"catalog_owner_in_any_database", &catalog_view, &scope_catalog, 0, true},
    };
    const auto dialect = MakeDialect(DBMS_SQL_SERVER);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialect->MatchesOwnerFilter(*c.object, c.scope, c.flags), c.matches);
    }
}

} // namespace
