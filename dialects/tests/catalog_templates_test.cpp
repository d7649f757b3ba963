/*
 * Follows a catalog query from template text to the rows it yields. Template text is parsed into a
 * store keyed by code and number; an operation and a version level then pick a query, its
 * placeholders are filled from an object, and the answer becomes a result layout or entries of the
 * object cache. Parsing, lookup and filling run as tables of named cases, each checked against
 * literal results. The steps that execute a query run against a fake command with prepared
 * answers, and the test dialect keeps the last operation it was asked for, so a test can see
 * whether it was asked at all.
 */
#include "dialects/catalog_query_store.h"

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/catalog_operations.h"
#include "dialects/tests/catalog_test_support.h"

namespace {

using catalog_test::CTestScriptor;
using catalog_test::MakeObject;
using ::testing::ElementsAreArray;

// A store entry with its key taken apart again, so that a case can be written as code, number and
// text. The defaulted equality is what ElementsAreArray compares with.
struct SStored {
    int code;
    int number;
    std::u16string text;
    bool operator==(const SStored&) const = default;
};

std::vector<SStored> StoredOf(const KCatalogQueryStore& store) {
    std::vector<SStored> stored;
    for (const SCatalogQueryEntry& entry : store.GetEntries()) {
        // The key is the code times the factor plus the number, so division gives back the code
        // and the remainder the number. This holds only while a number stays below the factor,
        // which is why the parser has to refuse larger ones.
        stored.push_back(SStored{entry.key / kCatalogQueryKeyFactor, entry.key % kCatalogQueryKeyFactor,
                                 std::u16string(entry.text)});
    }
    return stored;
}

std::vector<int> ErrorLines(const SCatalogParseResult& result) {
    std::vector<int> lines;
    for (const SCatalogParseError& error : result.errors) {
        lines.push_back(error.line);
    }
    return lines;
}

// ---- Template format ---------------------------------------------------------------------------------

TEST(CatalogTemplateParse, FormatAndFaults) {
    struct Case {
        const char* name;
        // A view and not a plain pointer, because nul_inside_text needs its length of 13 given: a
        // length taken from the literal would stop at the NUL. The stored text does end there, as
        // "A" without its line feed, and no error is reported.
        std::u16string_view text;
        std::vector<SStored> stored;
        // Lines count from 1 and are compared in the order of reporting. A block that is never
        // closed is reported at the line that opens it, not where the text ends.
        std::vector<int> error_lines;
    };
    const Case kCases[] = {
        {"one_block", u".4 ODBC\n{10\nSELECT 1\n}\n", {{4, 10, u"SELECT 1\n"}}, {}},
        {"crlf_kept_in_text",
         u".4 ODBC\r\n{10\r\nSELECT 1\r\nFROM t\r\n}\r\n",
         {{4, 10, u"SELECT 1\r\nFROM t\r\n"}},
         {}},
        {"text_after_number_ignored", u".3 Microsoft\n{12 tables\nX\n}\n", {{3, 12, u"X\n"}}, {}},
        {"first_line_brace_is_text", u".4\n{10\n}first\nsecond\n}\n", {{4, 10, u"}first\nsecond\n"}}, {}},
        {"first_line_hash_is_text", u".4\n{10\n# not the end\n}\n", {{4, 10, u"# not the end\n"}}, {}},
        {"open_brace_and_dot_inside_block",
         u".4\n{10\nA\n{call p}\n.5\n}\n{11\nB\n}\n",
         {{4, 10, u"A\n{call p}\n.5\n"}, {4, 11, u"B\n"}},
         {}},
        {"later_code_line", u".4\n{10\nA\n}\n.11\n{10\nB\n}\n", {{4, 10, u"A\n"}, {11, 10, u"B\n"}}, {}},
        {"lines_between_blocks_ignored", u".4\nnotes\n\n-- more\n{10\nA\n}\ntrailing\n", {{4, 10, u"A\n"}}, {}},
        {"hash_between_blocks_ends_file", u".4\n{10\nA\n}\n# end\n{11\nB\n}\n", {{4, 10, u"A\n"}}, {}},
        {"blocks_sorted_by_key", u".5\n{2\nB\n}\n.4\n{9\nA\n}\n", {{4, 9, u"A\n"}, {5, 2, u"B\n"}}, {}},
        {"byte_order_mark", u"\xFEFF.4\n{10\nA\n}\n", {{4, 10, u"A\n"}}, {}},
        {"empty_text", u"", {}, {}},
        {"no_empty_block", u".4\n{10\n}\n", {}, {2}}, // the first line is text, even "}"
        {"last_line_without_line_feed", u".4\n{10\nA\n}", {{4, 10, u"A\n"}}, {}},
        // Faults: reported by line, the good blocks kept.
        {"brace_without_number", u".4\n{\nA\n}\n{11\nB\n}\n", {{4, 11, u"B\n"}}, {2}},
        {"block_before_code", u"{10\nA\n}\n.4\n{11\nB\n}\n", {{4, 11, u"B\n"}}, {1}},
        {"dot_without_code", u".x\n{10\nA\n}\n", {}, {1, 2}},
        {"code_too_large", u".99999\n{10\nA\n}\n", {}, {1, 2}},
        {"number_too_large", u".4\n{1000000\nA\n}\n", {}, {2}},
        {"number_zero_reserved", u".4\n{0\nA\n}\n", {}, {2}},
        {"closing_line_outside_block", u".4\n}\n{10\nA\n}\n", {{4, 10, u"A\n"}}, {2}},
        {"unclosed_at_end", u".4\n{10\nA\n{11\nB\n}\n{12\nC\n", {{4, 10, u"A\n{11\nB\n"}}, {7}},
        {"hash_inside_block_loses_it", u".4\n{10\nA\n# stop\n}\n", {}, {2}},
        {"brace_on_last_line", u".4\n{10", {}, {2}},
        {"duplicate_first_kept", u".4\n{10\nA\n}\n{10\nB\n}\n", {{4, 10, u"A\n"}}, {5}},
        {"nul_inside_text", std::u16string_view(u".4\n{10\nA\0B\n}\n", 13), {{4, 10, u"A"}}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new store for each case: many cases use code 4 and number 10, and a block left from an
        // earlier one would turn the next into a duplicate.
        KCatalogQueryStore store;
        const SCatalogParseResult result = store.Parse(std::u16string(c.text));
        EXPECT_THAT(StoredOf(store), ElementsAreArray(c.stored));
        EXPECT_THAT(ErrorLines(result), ElementsAreArray(c.error_lines));
        // blocks counts what was stored, not what was opened: duplicate_first_kept opens two
        // blocks and counts one.
        EXPECT_EQ(result.blocks, static_cast<int>(c.stored.size()));
        for (const SCatalogParseError& error : result.errors) {
            EXPECT_FALSE(error.message.IsEmpty());
        }
    }
}

TEST(CatalogTemplateParse, ErrorsSayWhereAndWhat) {
    KCatalogQueryStore store;
    const SCatalogParseResult result = store.ParseUtf8(".4\n{10\nA\n");
    EXPECT_EQ(U8(result.Describe(u"ODBC.4").View()),
              "ODBC.4, line 2: query block 10 opened here is not closed by a \"}\" line");
}

// Parsing adds to what the store already holds. The first text of a key stays, the repeated block
// becomes an error, and the rest of the second text is still taken in; blocks counts the additions
// of that call alone.
TEST(CatalogTemplateParse, SecondFileCannotReplaceAQuery) {
    KCatalogQueryStore store;
    EXPECT_TRUE(store.ParseUtf8(".4\n{10\nFIRST\n}\n").Ok());
    const SCatalogParseResult second = store.ParseUtf8(".4\n{10\nSECOND\n}\n{11\nNEW\n}\n");
    EXPECT_EQ(second.blocks, 1);
    ASSERT_EQ(second.errors.size(), 1u);
    EXPECT_EQ(std::u16string_view(store.Find(4, 10)), u"FIRST\n");
    EXPECT_EQ(std::u16string_view(store.Find(4, 11)), u"NEW\n");
}

TEST(CatalogTemplateParse, FindMisses) {
    KCatalogQueryStore store;
    ASSERT_TRUE(store.ParseUtf8(".4\n{10\nA\n}\n").Ok());
    // A number at or above the key factor would carry into the code part of the key, and a
    // negative one would borrow from it, so either could hit a query of another code. Find has to
    // turn them down before it builds a key.
    const struct {
        const char* name;
        int code;
        int number;
    } kCases[] = {
        {"other_number", 4, 11},    {"other_code", 3, 10},     {"number_zero", 4, 0},
        {"negative_number", 4, -1}, {"negative_code", -1, 10}, {"number_past_key_range", 4, 1000010},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.Find(c.code, c.number), nullptr);
    }
}

TEST(CatalogTemplateParse, BuiltinQueries) {
    // Built-in texts have no line feed at the end, unlike those read from blocks, which keep the
    // one before the closing brace.
    EXPECT_EQ(std::u16string_view(FindBuiltinQuery(QUERY_BEGIN_TRANSACTION)), u"BEGIN TRANSACTION");
    EXPECT_EQ(std::u16string_view(FindBuiltinQuery(QUERY_NO_ROWS)), u"SELECT NULL WHERE 1 = 0");
    EXPECT_EQ(FindBuiltinQuery(0), nullptr);
    EXPECT_EQ(FindBuiltinQuery(999), nullptr);
}

// ---- The embedded generic ODBC templates ------------------------------------------------------------------

TEST(CatalogTemplates, OdbcFileParsesCleanly) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    // Every query number the generic ODBC operation tables name.
    for (int number :
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 200}) {
        SCOPED_TRACE(number);
        EXPECT_NE(GetCatalogQueryText(4, number), nullptr);
    }
    // Loading leaves the leading "=" and the placeholders as they are; filling happens later, for
    // one object at a time.
    EXPECT_EQ(std::u16string_view(GetCatalogQueryText(4, 16)),
              u"=SQLColumns('<:schema:>', '<:owner:>', '<:object:>')\n");
    EXPECT_EQ(std::u16string_view(GetCatalogQueryText(4, 14)), u"=SQLTables (%, , )\n");
    EXPECT_EQ(GetCatalogQueryText(4, 35), nullptr);
}

// ---- Operation lookup --------------------------------------------------------------------------------------

TEST(CatalogOperations, QueryByVersionLevel) {
    struct Case {
        const char* name;
        // OP_VIEWS has a row placed behind the end row. The search stops at the end row, so the
        // operation counts as unknown, just like OP_LOCKS.
        int operation;
        int level;
        const char16_t* query; // null: no query
    };
    // Null and an empty text are different answers. The number 0 at level 2 gives null, while -1
    // at level 3 gives an empty text. Any other number is looked for among the blocks, then among
    // the built-in queries, and gives null when neither has it, as at level 4.
    const Case kCases[] = {
        {"level_0", OP_TABLES, 0, u"TABLES ALL\n"},
        {"level_1", OP_TABLES, 1, u"TABLES OF '<:schema:>'\n"},
        {"zero_not_supported", OP_TABLES, 2, nullptr},
        {"minus_one_empty", OP_TABLES, 3, u""},
        {"missing_block", OP_TABLES, 4, nullptr},
        {"level_out_of_range", OP_TABLES, 7, nullptr},
        {"level_negative", OP_TABLES, -1, nullptr},
        {"builtin_when_no_block", OP_PROCEDURES, 0, u"BEGIN TRANSACTION"},
        {"builtin_no_rows", OP_PROCEDURES, 1, u"SELECT NULL WHERE 1 = 0"},
        {"computed_empty", OP_KEY_COLUMNS, 0, u""},
        {"unknown_id", OP_LOCKS, 0, nullptr},
        {"row_after_end_unreached", OP_VIEWS, 0, nullptr},
    };
    CTestScriptor dialect;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        dialect.VersionLevel = c.level;
        const char16_t* query = dialect.GetOperationQuery(c.operation);
        if (c.query == nullptr) {
            EXPECT_EQ(query, nullptr);
        } else {
            ASSERT_NE(query, nullptr);
            EXPECT_EQ(U8(query), U8(c.query));
        }
    }
}

// Support asks for a real query number at the current level. It is not the same as having a
// non-null query: at level 3 OP_TABLES is unsupported although GetOperationQuery answers with an
// empty text.
TEST(CatalogOperations, SupportAndRows) {
    CTestScriptor dialect;
    dialect.VersionLevel = 0;
    EXPECT_TRUE(dialect.IsOperationSupported(OP_TABLES));
    EXPECT_FALSE(dialect.IsOperationSupported(OP_LOCKS));       // the end row's numbers are 0
    EXPECT_FALSE(dialect.IsOperationSupported(OP_KEY_COLUMNS)); // computed: no query number
    dialect.VersionLevel = 3;
    EXPECT_FALSE(dialect.IsOperationSupported(OP_TABLES)); // -1 is no query number either
    // A miss gives the end row and not null, so its zeros can be read like those of any row. Null
    // is left for a dialect that has no table, as below.
    EXPECT_EQ(dialect.FindOperationRow(OP_LOCKS)->id, OP_TABLE_END);
    EXPECT_EQ(dialect.FindOperationRow(OP_TABLES)->queries[0], 10); // the first row of the id

    dialect.Table = nullptr;
    EXPECT_EQ(dialect.FindOperationRow(OP_TABLES), nullptr);
    EXPECT_EQ(dialect.GetOperationQuery(OP_TABLES), nullptr);
    EXPECT_FALSE(dialect.IsOperationSupported(OP_TABLES));
}

// The filled text is returned and also left in QueryText. An operation without a query gives null,
// so a caller has to check before using the pointer.
TEST(CatalogOperations, ObjectQueryPassesTheOperationToTheDialect) {
    CTestScriptor dialect;
    const SDbObject object = MakeObject(u"db", u"dbo", u"orders", OBJ_TABLE);
    EXPECT_EQ(U8(dialect.GetObjectQuery(object, OP_COLUMNS)), "COLUMNS dbo.orders\n");
    EXPECT_EQ(dialect.LastOperation, OP_COLUMNS);
    EXPECT_EQ(U8(dialect.QueryText.View()), "COLUMNS dbo.orders\n");
    EXPECT_EQ(dialect.GetObjectQuery(object, OP_LOCKS), nullptr);
}

// ---- Placeholders ------------------------------------------------------------------------------------------

TEST(CatalogPlaceholders, FillingAndQuoting) {
    struct Case {
        const char* name;
        SDbObject object;
        // Whether a value lands in a literal is judged from the quotes before its placeholder. In
        // 'it''s <:object:>' the doubled quote does not end the literal, so O'Brien still gets its
        // quote doubled; in 'a' <:object:> the literal is closed and the name goes in unchanged.
        std::u16string_view text;
        DWORD flags;
        // A filled value is final: an owner that is itself named <:object:> comes out as that text
        // and is not replaced by the object's name.
        std::u16string_view expected;
        // When set, a backslash in a value is doubled too. The name a\' then becomes a\\'' inside
        // its literal; without the doubling, the backslash would escape the quote that follows it.
        bool backslashes = false;
        EStringEscapes escapes = EStringEscapes::Standard;
    };
    SDbObject with_id = MakeObject(u"db", u"dbo", u"t", OBJ_TABLE);
    with_id.id = 42;
    SDbObject without_id = with_id;
    without_id.id = -1;
    SDbObject with_parent = MakeObject(u"db", u"dbo", u"ix1", OBJ_INDEX);
    with_parent.SetParent(u"orders");
    const SDbObject plain = MakeObject(u"db", u"dbo", u"orders", OBJ_TABLE);
    // A placeholder whose value is missing stays in the text, so a gap in the object remains
    // visible in the query. A full name is handled by its parts: without a database it shrinks to
    // dbo.t, without an owner both dots stay, as in db.."a.b", and with no database in the
    // unquoted form the whole placeholder stays.
    const Case kCases[] = {
        {"schema_owner_object", plain, u"<:schema:>.<:owner:>.<:object:>", 0, u"db.dbo.orders"},
        {"every_occurrence", plain, u"<:object:> <:object:>", 0, u"orders orders"},
        {"owner_object_forced", plain, u"<:owner.object:>", NAME_WITH_OWNER, u"dbo.orders"},
        {"owner_object_plain", plain, u"<:owner.object:>", 0, u"orders"},
        {"quoted_owner_object", MakeObject(u"db", u"my owner", u"my table", OBJ_TABLE), u"<:[owner.object]:>",
         NAME_WITH_OWNER, u"\"my owner\".\"my table\""},
        {"quoted_object", MakeObject(u"db", u"dbo", u"a b", OBJ_TABLE), u"<:[object]:>", 0, u"\"a b\""},
        {"quoted_schema", MakeObject(u"my db", u"dbo", u"t", OBJ_TABLE), u"<:[schema]:>", 0, u"\"my db\""},
        {"schema_owner_name", plain, u"<:s.o.n:>", 0, u"db.dbo.orders"},
        // Each part quoted on its own, then the quotes of the literal doubled.
        {"quoted_full_name_in_literal", MakeObject(u"my db", u"o'wn", u"it's", OBJ_TABLE), u"'<:[s.o.n]:>'", 0,
         u"'\"my db\".\"o''wn\".\"it''s\"'"},
        {"quoted_full_name_without_owner", MakeObject(u"db", u"", u"a.b", OBJ_TABLE), u"'<:[s.o.n]:>'", 0,
         u"'db..\"a.b\"'"},
        {"quoted_full_name_without_database", MakeObject(u"", u"dbo", u"t", OBJ_TABLE), u"<:[s.o.n]:>", 0, u"dbo.t"},
        {"object_id", with_id, u"id = <:object_id:>", 0, u"id = 42"},
        {"object_id_unknown_stays", without_id, u"id = <:object_id:>", 0, u"id = <:object_id:>"},
        {"object_type", plain, u"<:object_type:>", 0, u"TABLE"},
        {"object_parent", with_parent, u"<:object_parent:>", 0, u"orders"},
        {"empty_schema_stays", MakeObject(u"", u"dbo", u"t", OBJ_TABLE), u"<:schema:> <:[schema]:> <:s.o.n:>", 0,
         u"<:schema:> <:[schema]:> <:s.o.n:>"},
        {"empty_name_stays", MakeObject(u"db", u"dbo", u"", OBJ_TABLE), u"<:object:> <:[object]:>", 0,
         u"<:object:> <:[object]:>"},
        {"unknown_placeholder_stays", plain, u"<:nothing:> <: object :> <:object", 0,
         u"<:nothing:> <: object :> <:object"},
        {"dialect_placeholder", plain, u"<:u:>'<:object:>'", 0, u"N'orders'"},
        // A name inside a literal has its quotes doubled; outside it is as it is.
        {"quote_doubled_in_literal", MakeObject(u"db", u"dbo", u"O'Brien", OBJ_TABLE), u"WHERE name = '<:object:>'", 0,
         u"WHERE name = 'O''Brien'"},
        {"injection_stays_in_literal", MakeObject(u"db", u"dbo", u"x' OR '1'='1", OBJ_TABLE), u"n = '<:object:>'", 0,
         u"n = 'x'' OR ''1''=''1'"},
        {"literal_after_escaped_quote", MakeObject(u"db", u"dbo", u"O'Brien", OBJ_TABLE), u"'it''s <:object:>'", 0,
         u"'it''s O''Brien'"},
        {"after_literal_closes", MakeObject(u"db", u"dbo", u"O'Brien", OBJ_TABLE), u"'a' <:object:>", 0,
         u"'a' O'Brien"},
        {"double_quote_in_name_context", MakeObject(u"db", u"dbo", u"a\"b", OBJ_TABLE), u"\"<:object:>\"", 0,
         u"\"a\"\"b\""},
        {"double_quote_in_literal_plain", MakeObject(u"db", u"dbo", u"a\"b", OBJ_TABLE), u"'<:object:>'", 0, u"'a\"b'"},
        {"quoted_name_in_literal", MakeObject(u"db", u"dbo", u"it's", OBJ_TABLE), u"'<:[object]:>'", 0, u"'\"it''s\"'"},
        {"schema_in_literal", MakeObject(u"O'Db", u"dbo", u"t", OBJ_TABLE), u"WHERE c = '<:schema:>'", 0,
         u"WHERE c = 'O''Db'"},
        {"backslash_plain", MakeObject(u"db", u"dbo", u"a\\", OBJ_TABLE), u"'<:object:>'", 0, u"'a\\'"},
        {"backslash_doubled", MakeObject(u"db", u"dbo", u"a\\'", OBJ_TABLE), u"'<:object:>'", 0, u"'a\\\\'''", true},
        // Escape strings (PostgreSQL): a value with a backslash makes its
        // literal E'...', the template's own backslashes in it doubled, so
        // it reads the same whatever standard_conforming_strings says.
        {"escape_string_made", MakeObject(u"a\\b", u"dbo", u"t", OBJ_TABLE), u"n = 'x\\<:schema:>\\' AND 'c\\'", 0,
         u"n = E'x\\\\a\\\\b\\\\' AND 'c\\'", false, EStringEscapes::EscapeString},
        {"escape_string_not_needed", MakeObject(u"O'Db", u"dbo", u"t", OBJ_TABLE), u"n = '<:schema:>'", 0,
         u"n = 'O''Db'", false, EStringEscapes::EscapeString},
        {"escape_string_already", MakeObject(u"a\\b", u"dbo", u"t", OBJ_TABLE), u"n = E'\\t<:schema:>'", 0,
         u"n = E'\\ta\\\\b'", false, EStringEscapes::EscapeString},
        // Adjacent literals joined (Hive): a quote escaped, never doubled.
        {"backslash_quote", MakeObject(u"db", u"dbo", u"O'B\\", OBJ_TABLE), u"n = '<:object:>'", 0, u"n = 'O\\'B\\\\'",
         true, EStringEscapes::BackslashQuote},
        {"value_not_searched_again", MakeObject(u"db", u"<:object:>", u"t", OBJ_TABLE), u"<:owner:>", 0, u"<:object:>"},
        {"commented_line_still_escaped", MakeObject(u"db", u"dbo", u"O'B", OBJ_TABLE), u"--2008 AND n = '<:object:>'",
         0, u"--2008 AND n = 'O''B'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        dialect.BackslashEscapesInLiterals = c.backslashes;
        dialect.StringEscapes = c.escapes;
        CString text(c.text);
        dialect.SubstitutePlaceholders(c.object, text, 0, c.flags);
        EXPECT_EQ(U8(text.View()), U8(c.expected));
    }
}

TEST(CatalogPlaceholders, EmptyTextStaysEmpty) {
    CTestScriptor dialect;
    CString text;
    dialect.SubstitutePlaceholders(MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), text, 0, 0);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(dialect.LastOperation, -1); // nothing to fill: the dialect is not asked
}

TEST(CatalogPlaceholders, ReplacePlaceholderCountsAndQuotes) {
    CTestScriptor dialect;
    CString text(u"<:user:> and '<:user:>'");
    // Each occurrence is quoted by its own place in the text as it was before filling. Judged on
    // the filled text, the quote in d'Arc would seem to open a literal, the next quote would close
    // it, and the second value would wrongly count as standing outside.
    EXPECT_EQ(dialect.ReplacePlaceholder(text, u"<:user:>", u"d'Arc"), 2);
    EXPECT_EQ(U8(text.View()), "d'Arc and 'd''Arc'");
    EXPECT_EQ(dialect.ReplacePlaceholder(text, u"<:none:>", u"x"), 0);
    // An empty placeholder counts as not found; taken literally it would match at every position.
    EXPECT_EQ(dialect.ReplacePlaceholder(text, u"", u"x"), 0);
}

// ---- Result layouts and common steps -------------------------------------------------------------------------

TEST(CatalogOperations, PreparedLayouts) {
    struct Case {
        const char* name;
        int operation;
        std::vector<DSV_TYPE> types;
    };
    const DSV_TYPE T = DSV_TEXT;
    const DSV_TYPE I = DSV_INT;
    // Function parameters share the 17 columns of a table's columns, so both results can be read
    // by the same column positions. In the permissions layout the one integer column is the grant
    // option, which the permission test reads with GetInt.
    const Case kCases[] = {
        {"columns", OP_COLUMNS, {T, T, I, I, T, T, T, T, T, T, I, T, T, T, I, T, I}},
        {"function_parameters", OP_FUNCTION_PARAMETERS, {T, T, I, I, T, T, T, T, T, T, I, T, T, T, I, T, I}},
        {"permissions", OP_PERMISSIONS, {T, T, T, T, T, I}},
        {"index_layout", OP_INDEX_LAYOUT, {T, T, T, T, T, I, T, T, I, T, T, I}},
        {"dependencies", OP_DEPENDENCIES, {T, T, T, T}},
        {"key_columns", OP_KEY_COLUMNS, {T, T}},
        {"other", OP_TABLES, {}},
    };
    CTestScriptor dialect;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SDBDataSet data_set;
        // A column left from earlier use must be gone afterwards: preparing replaces the layout
        // and does not add to it. An operation without a fixed layout, such as OP_TABLES, ends
        // with no columns at all.
        data_set.AddColumn(DSV_INT, u"old");
        dialect.PrepareOperationResult(MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), data_set, c.operation);
        std::vector<DSV_TYPE> types;
        for (int column = 0; column < data_set.GetColumnCount(); ++column) {
            types.push_back(data_set.GetColumnType(column));
        }
        EXPECT_THAT(types, ElementsAreArray(c.types));
    }
    SDBDataSet dependencies;
    dialect.PrepareOperationResult(MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), dependencies, OP_DEPENDENCIES);
    EXPECT_EQ(U8(dependencies.GetColumnName(2)), "Column");
}

TEST(CatalogOperations, UnsupportedOperationMessage) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    SDBDataSet data_set;
    // No answer is prepared, because the missing query has to be noticed before anything runs. The
    // caller gets false, and the reason travels as a single message on the command.
    EXPECT_FALSE(
        dialect.RunCatalogOperation(&command, MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), data_set, OP_LOCKS, 0));
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(U8(command.messages[0].text.View()), "This operation is not supported. Index: 51");
    EXPECT_EQ(command.messages[0].error, 1);
    EXPECT_EQ(command.messages[0].line, 0);
}

TEST(CatalogOperations, ServerInfoItems) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    // The answer is tied to a query text, so two rows coming back show that item 0 ran the tables
    // query of level 0.
    command.AddResponse(FakeRows(u"TABLES ALL\n", {{u"name"}}, {{CString(u"t1")}, {CString(u"t2")}}));
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.RunServerInfoItem(&command, SDbObject(), data_set, 0));
    EXPECT_EQ(data_set.GetRowCount(), 2);
    EXPECT_FALSE(dialect.RunServerInfoItem(&command, SDbObject(), data_set, 2)); // past the end
    EXPECT_FALSE(dialect.RunServerInfoItem(&command, SDbObject(), data_set, -1));
}

TEST(CatalogOperations, PermissionRowsJoinColumnsOfOneGrant) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    const SFakeValue null_value;
    // Five rows become four. The first two differ only in case and in the column, so they join
    // into one row with two columns. The select rows stay apart: joined, a grant on the whole
    // object would look like one limited to column a.
    command.AddResponse(FakeRows(
        u"PERMISSIONS dbo.t\n", {{u"kind"}, {u"action"}, {u"grantee"}, {u"column"}, {u"grantor"}, {u"option"}},
        {
            {CString(u"Grant"), CString(u"update"), CString(u"bob"), CString(u"a"), CString(u"dbo"), CString(u"NO")},
            {CString(u"GRANT"), CString(u"UPDATE"), CString(u"Bob"), CString(u"b c"), CString(u"dbo"), CString(u"NO")},
            {CString(u"grant"), CString(u"select"), CString(u"bob"), CString(u""), CString(u"dbo"), CString(u"YES")},
            {CString(u"grant"), CString(u"select"), CString(u"bob"), CString(u"a"), CString(u"dbo"), null_value},
            {CString(u"deny"), null_value, CString(u"eve"), CString(u""), CString(u"dbo"), null_value},
        }));
    SDBDataSet data_set;
    ASSERT_TRUE(
        dialect.RunCatalogOperation(&command, MakeObject(u"db", u"dbo", u"t", OBJ_TABLE), data_set, OP_PERMISSIONS, 0));
    ASSERT_EQ(data_set.GetRowCount(), 4);
    auto text = [&](int row, int column) { return U8(data_set.GetValueText(row, column)); };
    EXPECT_EQ(text(0, PERM_KIND), "GRANT");
    EXPECT_EQ(text(0, PERM_ACTION), "UPDATE");
    // A column name that needs quotes gets them in the joined list, so that a name with a blank or
    // comma can still be told from two names.
    EXPECT_EQ(text(0, PERM_COLUMNS), "a, \"b c\"");
    EXPECT_EQ(data_set.GetInt(0, PERM_GRANT_OPTION), 0);
    EXPECT_EQ(text(1, PERM_COLUMNS), ""); // the whole object
    EXPECT_EQ(data_set.GetInt(1, PERM_GRANT_OPTION), 1);
    EXPECT_EQ(text(2, PERM_COLUMNS), "a"); // a column grant after a whole-object grant stays apart
    // A NULL action stays NULL; it does not turn into an empty text.
    EXPECT_TRUE(data_set.IsNull(3, PERM_ACTION));
}

// ---- Object cache steps ---------------------------------------------------------------------------------------

TEST(CatalogCacheSteps, SchemaEntriesOwnerEntriesAndForeignKeys) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    command.AddResponse(
        FakeRows(u"DATABASES\n", {{u"name"}}, {{CString(u"sales")}, {CString(u"tmp_1")}, {CString(u"hr")}}));
    // The step reads by position: 1 is the key name, 3 and 5 the table and its column, 8 and 9 the
    // referenced table and column. The rows of fk_a and FK_A belong to one key, as names are
    // compared without regard to case.
    command.AddResponse(
        FakeRows(u"FOREIGN KEYS\n", {{u"1"}, {u"2"}, {u"3"}, {u"4"}, {u"5"}, {u"6"}, {u"7"}, {u"8"}, {u"9"}},
                 {
                     {CString(u"fk_a"), CString(u""), CString(u"lines"), CString(u""), CString(u"order_id"),
                      CString(u""), CString(u""), CString(u"orders"), CString(u"id")},
                     {CString(u"FK_A"), CString(u""), CString(u"lines"), CString(u""), CString(u"part"), CString(u""),
                      CString(u""), CString(u"orders"), CString(u"part")},
                     {CString(u"fk_b"), CString(u""), CString(u"lines"), CString(u""), CString(u"x"), CString(u""),
                      CString(u""), CString(u"missing"), CString(u"y")},
                 }));
    // The tables have to be cached before the foreign keys are loaded, because a key is tied to
    // cached objects at both ends. The object in "other" is there to show that its owner guest
    // gets no entry under sales.
    dialect.Objects.Insert(MakeObject(u"sales", u"dbo", u"orders", OBJ_TABLE));
    dialect.Objects.Insert(MakeObject(u"sales", u"app", u"lines", OBJ_TABLE));
    dialect.Objects.Insert(MakeObject(u"other", u"guest", u"x", OBJ_TABLE));

    // The pattern names what to leave out: of the three databases, tmp_1 is the one that does not
    // reach the cache.
    const std::vector<KNameFilter> filters = {KNameFilter(OBJ_SCHEMA, CString(), CString(u"tmp_*"))};
    const SDbObject pattern = MakeObject(u"sales", u"", u"", 0);
    EXPECT_TRUE(dialect.LoadSchemaEntries(&command, pattern, &filters));
    EXPECT_NE(dialect.Objects.FindByName(u"hr"), nullptr);
    EXPECT_EQ(dialect.Objects.FindByName(u"tmp_1"), nullptr);
    EXPECT_EQ(dialect.Objects.FindByName(u"sales")->GetObjectType(), OBJ_SCHEMA);

    // The schema is matched without regard to case, so "SALES" finds the objects of "sales", but
    // the new entries carry the spelling that was passed in.
    CSQLScriptor::AddOwnerEntries(dialect.Objects, u"SALES");
    CSQLScriptor::AddOwnerEntries(dialect.Objects, u"SALES"); // a second call adds nothing
    std::vector<std::string> owners;
    for (const SDbObject& object : dialect.Objects) {
        if (object.GetObjectType() == OBJ_OWNER_ENTRY) {
            owners.push_back(U8(object.name) + "@" + U8(object.schema));
        }
    }
    EXPECT_THAT(owners, ::testing::UnorderedElementsAre("dbo@SALES", "app@SALES"));

    EXPECT_TRUE(dialect.LoadForeignKeys(&command, pattern, /*detailed=*/false));
    const KArray<SForeignKey>& keys = dialect.GetForeignKeys(&command);
    ASSERT_EQ(keys.GetCount(), 1); // fk_b names a table the cache lacks
    const SForeignKey& key = keys[0];
    EXPECT_EQ(U8(key.keyName), "fk_a");
    EXPECT_EQ(U8(key.first->name), "lines");
    EXPECT_EQ(U8(key.second->name), "orders");
    // Both lists run in row order and must stay in step: order_id refers to id, and part to part.
    EXPECT_EQ(U8(key.columns), "order_id,part");
    EXPECT_EQ(U8(key.referencedColumns), "id,part");
}

TEST(CatalogCacheSteps, FailingQueriesEndTheStepQuietly) {
    CTestScriptor dialect;
    CFakeDbCommand command;
    command.AddResponse(FakeError(u"DATABASES\n", u"no access"));
    // Every query but DATABASES now throws. The steps have to catch that and answer false, since
    // an exception that got out would fail the test and, in use, cut off the steps that follow.
    command.SetDefaultResponse({.action = [](CDbCommand&) { throw DBException(); }});
    const SDbObject pattern = MakeObject(u"sales", u"", u"", 0);
    EXPECT_FALSE(dialect.LoadSchemaEntries(&command, pattern, nullptr));
    EXPECT_FALSE(dialect.LoadForeignKeys(&command, pattern, /*detailed=*/true));
    dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
    EXPECT_FALSE(dialect.LoadRowCounts(&command, pattern));
    dialect.ExecFlags = 0;
    // With the throwing default still in place, true can only mean that no query was sent.
    EXPECT_TRUE(dialect.LoadRowCounts(&command, pattern)); // not asked for: nothing runs
}

// Rows are matched to the cache by name without regard to case: ORDERS sets the count of orders,
// and gone, which is not cached, is passed over without failing the step. A NULL count reads as
// -1, so an unknown number of rows can be told from an empty table.
TEST(CatalogCacheSteps, RowCountsGoToTheCachedTables) {
    CTestScriptor dialect;
    dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
    CFakeDbCommand command;
    command.AddResponse(FakeRows(u"TABLES ALL\n", {{u"name"}, {u"owner"}, {u"rows", DSV_INT}},
                                 {{CString(u"ORDERS"), CString(u"dbo"), 12},
                                  {CString(u"gone"), CString(u"dbo"), 3},
                                  {CString(u"lines"), CString(u"app"), SFakeValue()}}));
    dialect.Objects.Insert(MakeObject(u"sales", u"dbo", u"orders", OBJ_TABLE));
    dialect.Objects.Insert(MakeObject(u"sales", u"app", u"lines", OBJ_TABLE));
    EXPECT_TRUE(dialect.LoadRowCounts(&command, MakeObject(u"sales", u"", u"", 0)));
    EXPECT_EQ(dialect.Objects.FindByName(u"orders")->number, 12.0);
    EXPECT_EQ(dialect.Objects.FindByName(u"lines")->number, -1.0);
}

} // namespace
