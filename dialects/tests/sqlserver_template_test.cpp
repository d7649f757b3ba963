// The SQL Server catalog template file read through the store as the dialect
// reads it, against the dialect's operation table: every query a level names
// is there, uses only placeholders something fills, stays well-formed SQL
// when names hold quotes and brackets, and gives the readers the columns
// they take by position. No server runs here; the shapes are checked on the
// text.

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/sqlserver/dialect_sqlserver.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"

// A named namespace: under a unity build the helpers below share a
// translation unit with other tests' helpers.
namespace sqlserver_template_test {

using catalog_test::MakeObject;

constexpr int kLevels = 6; // 0 6.5, 1 2000, 2 2005, 3 Azure, 4 2008, 5 2012 on
constexpr int kLevel65 = 0;
constexpr int kLevel70 = 1;
constexpr int kLevelAzure = 3;
constexpr int kLevel2008 = 4;

// What the common substitution fills.
const std::set<std::u16string> kBasePlaceholders = {
    u"schema", u"[schema]", u"owner",   u"[object]",  u"[owner.object]", u"owner.object",
    u"object", u"s.o.n",    u"[s.o.n]", u"object_id", u"object_type",    u"object_parent",
};
// The dialect's own four: two placeholders and two markers.
const std::set<std::u16string> kDialectPlaceholders = {u"user_name", u"u"};
constexpr std::u16string_view kCollationMarker = u"C.collation"; // '' on 7.0, operations 200 to 202
constexpr std::u16string_view kSince2008Marker = u"--2008";      // removed for 200 and 210 from 2008 on

const int kSkeletons[] = {18001, 18002, 18003, 18004, 18005, 18006, 18007, 18008, 18009, 18010, 18011, 18100};

const char16_t* Block(int number) {
    return GetCatalogQueryText(kSqlServerCatalogTemplate, number);
}

using template_shape::IsBuiltin;
using template_shape::PlaceholdersOf;
using template_shape::ReplaceAll;
using template_shape::SShape;
using template_shape::SUse;
using template_shape::Upper;
using template_shape::WithoutPlaceholders;

constexpr template_shape::SSyntax kSyntax{.bracket_names = true, .at_in_words = true};

std::vector<SUse> TableUses() {
    return template_shape::TableUses(SQLSERVER_OPERATIONS, kLevels);
}
std::map<int, std::vector<SUse>> UsesByBlock() {
    return template_shape::UsesByBlock(SQLSERVER_OPERATIONS, kLevels);
}
SShape Scan(std::u16string_view text) {
    return template_shape::Scan(text, kSyntax);
}
int SelectListCount(std::u16string_view query) {
    return template_shape::SelectListCount(query, kSyntax);
}

// The query as the dialect's markers leave it at that level, whether or not
// the dialect has done so already.
std::u16string ApplyMarkers(std::u16string text, int operation, int level) {
    if (level >= kLevel2008 && (operation == OP_COLUMNS || operation == OP_INDEX_LAYOUT)) {
        text = ReplaceAll(text, kSince2008Marker, u"");
    }
    return text;
}

// ---- The file against the table --------------------------------------------------------------------------

TEST(SqlServerTemplate, ParsesCleanlyAndHoldsEveryQueryTheTableNames) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    CSQLServerScriptor dialect;
    for (const SUse& use : TableUses()) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level << " query "
                                        << use.number);
        const SOperationRow* row = dialect.FindOperationRow(use.operation);
        ASSERT_NE(row, nullptr);
        if ((row->flags & OPERATION_COMPUTED) != 0) {
            EXPECT_EQ(use.number, 0);
            continue;
        }
        dialect.VersionLevel = use.level;
        if (use.number == 0) { // not supported at that level (temporary tables on 6.5)
            EXPECT_EQ(dialect.GetOperationQuery(use.operation), nullptr);
            continue;
        }
        if (!IsBuiltin(use.number)) {
            EXPECT_NE(Block(use.number), nullptr) << "no block " << use.number;
        }
        const char16_t* query = dialect.GetOperationQuery(use.operation);
        ASSERT_NE(query, nullptr);
        EXPECT_NE(query[0], u'\0');
    }
}

// A block nobody asks for is a typo in its number, or in the table's.
TEST(SqlServerTemplate, EveryBlockIsNamedByTheTableOrIsASkeleton) {
    const std::map<int, std::vector<SUse>> uses = UsesByBlock();
    const std::set<int> skeletons(std::begin(kSkeletons), std::end(kSkeletons));
    int blocks = 0;
    for (const SCatalogQueryEntry& entry : GetCatalogQueryStore().GetEntries()) {
        if (entry.key / kCatalogQueryKeyFactor != kSqlServerCatalogTemplate) {
            continue;
        }
        ++blocks;
        const int number = entry.key % kCatalogQueryKeyFactor;
        EXPECT_TRUE(uses.contains(number) || skeletons.contains(number)) << "block " << number << " is not used";
    }
    EXPECT_EQ(blocks, static_cast<int>(uses.size() + skeletons.size()));
}

TEST(SqlServerTemplate, BlocksUseOnlyPlaceholdersThatAreFilled) {
    for (const auto& [number, uses] : UsesByBlock()) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        const std::u16string_view text(Block(number));
        for (const std::u16string& name : PlaceholdersOf(text)) {
            EXPECT_TRUE(kBasePlaceholders.contains(name) || kDialectPlaceholders.contains(name))
                << "<:" << U8(name) << ":> is filled by nobody";
        }
        // The markers only mean something to the operations the dialect
        // applies them to.
        for (const SUse& use : uses) {
            if (text.find(kCollationMarker) != std::u16string_view::npos) {
                EXPECT_TRUE(use.operation == OP_COLUMNS || use.operation == OP_PROCEDURE_PARAMETERS ||
                            use.operation == OP_FUNCTION_PARAMETERS)
                    << "operation " << use.operation;
            }
            if (text.find(kSince2008Marker) != std::u16string_view::npos) {
                EXPECT_TRUE(use.operation == OP_COLUMNS || use.operation == OP_INDEX_LAYOUT)
                    << "operation " << use.operation;
            }
        }
    }
}

// Well-formed as written, and no quote in a comment: the substitution counts
// quotes in comments too, so one there would put every later name on the
// wrong side of a literal.
TEST(SqlServerTemplate, BlocksAreWellFormed) {
    std::vector<int> numbers;
    for (const auto& [number, uses] : UsesByBlock()) {
        numbers.push_back(number);
    }
    numbers.insert(numbers.end(), std::begin(kSkeletons), std::end(kSkeletons));
    for (int number : numbers) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        const SShape shape = Scan(Block(number));
        EXPECT_TRUE(shape.ok) << shape.fault;
        EXPECT_FALSE(shape.quote_in_comment);
    }
}

// 6.5 knows neither Unicode literals nor brackets; Azure sees its own
// database only, so its blocks touch master only inside the EXEC text of a
// branch that other servers take.
TEST(SqlServerTemplate, BlocksKeepToWhatTheirServersKnow) {
    for (const auto& [number, uses] : UsesByBlock()) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        const std::u16string_view text(Block(number));
        const bool on_65 = std::any_of(uses.begin(), uses.end(), [](const SUse& u) { return u.level == kLevel65; });
        const bool on_azure =
            std::any_of(uses.begin(), uses.end(), [](const SUse& u) { return u.level == kLevelAzure; });
        const std::u16string masked = Upper(Scan(WithoutPlaceholders(text)).masked);
        if (on_65) {
            EXPECT_EQ(masked.find(u"[?]"), std::u16string::npos) << "a bracketed name";
        }
        if (on_azure) {
            EXPECT_EQ(masked.find(u"MASTER."), std::u16string::npos);
            EXPECT_EQ(masked.find(u"MSDB."), std::u16string::npos);
        }
    }
}

// A name inside a literal (OBJECT_ID, INDEX_COL, sp_depends), as the
// server's name parser reads it: each part quoted where it would not be
// read bare, the literal's apostrophes doubled, and N in front from 7.0 on,
// where a name beyond the code page would otherwise come back as '?'.
TEST(SqlServerTemplate, NamesInsideLiteralsArePartsQuotedAndApostrophesDoubled) {
    struct SCase {
        const char* label;
        int level;
        const char16_t* owner;
        const char16_t* name;
        int operation;
        const char* literal;
    };
    const SCase kCases[] = {
        {"apostrophe", 5, u"dbo", u"it's", OP_TABLE_CHECKS, "OBJECT_ID(N'sales.dbo.[it''s]')"},
        {"bracket", 5, u"dbo", u"a]b", OP_TABLE_CHECKS, "OBJECT_ID(N'sales.dbo.[a]]b]')"},
        {"dot", 5, u"dbo", u"my.table", OP_TABLE_CHECKS, "OBJECT_ID(N'sales.dbo.[my.table]')"},
        {"non_ascii", 5, u"dbo", u"Zo\u00EB", OP_TABLE_CHECKS, "OBJECT_ID(N'sales.dbo.Zo\xC3\xAB')"},
        {"no_owner", 5, u"", u"it's", OP_TABLE_CHECKS, "OBJECT_ID(N'sales..[it''s]')"},
        {"owner_apostrophe", 5, u"o'wn", u"t", OP_PERMISSIONS, "OBJECT_ID(N'[o''wn].t')"},
        {"rules_2008", 4, u"dbo", u"it's", OP_COLUMN_RULES, "OBJECT_ID(N'sales.dbo.[it''s]')"},
        {"index_columns_2000", 1, u"dbo", u"it's", OP_INDEX_LAYOUT, "INDEX_COL(N'dbo.[it''s]', I.indid, 1)"},
        {"permissions_2000", 1, u"dbo", u"Zo\u00EB", OP_PERMISSIONS, "OBJECT_ID(N'dbo.Zo\xC3\xAB')"},
        {"depends_2005", 2, u"dbo", u"it's", OP_DEPENDENCIES, "EXEC sp_depends N'dbo.[it''s]'"},
        {"source_azure", 3, u"dbo", u"a]b", OP_MS_MODULE_SOURCE, "OBJECT_ID(N'sales.dbo.[a]]b]')"},
        // 6.5 quotes with double quotes and reads no N.
        {"apostrophe_65", 0, u"dbo", u"it's", OP_TABLE_CHECKS, "OBJECT_ID('sales.dbo.\"it''s\"')"},
        {"identity_seed_65", 0, u"dbo", u"my.table", OP_COLUMNS, "IDENT_SEED('dbo.\"my.table\"')"},
    };
    CSQLServerScriptor dialect;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.label);
        dialect.VersionLevel = c.level;
        const char16_t* query = dialect.GetObjectQuery(MakeObject(u"sales", c.owner, c.name, OBJ_TABLE), c.operation);
        ASSERT_NE(query, nullptr);
        EXPECT_THAT(U8(query), ::testing::HasSubstr(c.literal));
    }
}

// 6.5 knows no Unicode literals: the N of the other levels is left out.
TEST(SqlServerTemplate, NoUnicodeLiteralOn65) {
    CSQLServerScriptor dialect;
    dialect.VersionLevel = kLevel65;
    const SDbObject object = MakeObject(u"sales", u"dbo", u"orders", OBJ_TABLE);
    for (const SUse& use : TableUses()) {
        if (use.level != kLevel65 || use.number <= 0) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "operation " << use.operation);
        const std::u16string masked = Scan(dialect.GetObjectQuery(object, use.operation)).masked;
        EXPECT_EQ(masked.find(u"N'"), std::u16string::npos) << U8(masked);
    }
}

TEST(SqlServerTemplate, SkeletonsHoldOneCaret) {
    CSQLServerScriptor dialect;
    for (int number : kSkeletons) {
        SCOPED_TRACE(number);
        const char16_t* text = dialect.GetCatalogQuery(number);
        ASSERT_NE(text, nullptr);
        const std::u16string_view view(text);
        EXPECT_EQ(std::count(view.begin(), view.end(), u'^'), 1);
        EXPECT_TRUE(PlaceholdersOf(view).empty()) << "a skeleton is inserted as it is";
    }
}

// Names with quotes, brackets, a comment mark and non-ASCII letters must
// leave every query the same statement it is for a plain name: each lands
// whole inside one literal or one quoted name.
TEST(SqlServerTemplate, AwkwardNamesStayInsideTheirLiteralsAndQuotes) {
    // Plain names that still need quotes, so both sides have the same shape.
    const SDbObject plain = MakeObject(u"sales db", u"app owner", u"order lines", OBJ_TABLE);
    const SDbObject awkward[] = {
        MakeObject(u"O'Brien]db", u"o'wn]er", u"Ord]ers'; DROP TABLE x --", OBJ_TABLE),
        MakeObject(u"Ünïcode 'db'", u"схема", u"表 ]]'' [x]", OBJ_TABLE),
        MakeObject(u"a\"b", u"c\"d'", u"e\"f]", OBJ_TABLE),
    };
    CSQLServerScriptor dialect;
    for (const SUse& use : TableUses()) {
        if (use.number <= 0) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level);
        dialect.VersionLevel = use.level;
        const char16_t* expected_query = dialect.GetObjectQuery(plain, use.operation);
        ASSERT_NE(expected_query, nullptr);
        const std::u16string expected_text = ApplyMarkers(expected_query, use.operation, use.level);
        const SShape expected = Scan(expected_text);
        ASSERT_TRUE(expected.ok) << expected.fault << "\n" << U8(expected_text);
        for (const SDbObject& object : awkward) {
            const std::u16string text =
                ApplyMarkers(dialect.GetObjectQuery(object, use.operation), use.operation, use.level);
            const SShape shape = Scan(text);
            EXPECT_TRUE(shape.ok) << shape.fault << "\n" << U8(text);
            EXPECT_EQ(U8(shape.masked), U8(expected.masked));
            for (const std::u16string& name : PlaceholdersOf(text)) {
                EXPECT_FALSE(kBasePlaceholders.contains(name)) << "<:" << U8(name) << ":> left unfilled";
            }
        }
    }
}

// The readers take the columns of these queries by position. Queries that
// branch through EXEC and the EXEC of a system procedure are not counted.
TEST(SqlServerTemplate, ReaderQueriesReturnTheColumnsTheReadersTake) {
    struct SExpect {
        int operation;
        int levels_from;
        int levels_to;
        int columns; // exact, or at least with `at_least`
        bool at_least = false;
    };
    const SExpect kExpected[] = {
        {OP_OBJECTS, 0, 5, 9},
        {OP_SYSTEM_OBJECTS, 0, 5, 9},
        {OP_TABLES, 0, 5, 3, true}, // name, owner, rows for the row counts
        {OP_DATABASES, 0, 5, 1, true},
        {OP_RULES, 0, 5, 2, true},      // name, owner
        {OP_DEFAULTS, 0, 5, 2, true},   // name, owner
        {OP_USER_TYPES, 0, 5, 2, true}, // owner, name
        {OP_COLUMNS, 0, 3, 19},
        {OP_COLUMNS, 4, 5, 21},
        {OP_PROCEDURE_PARAMETERS, 0, 5, 11, true},
        {OP_FUNCTION_PARAMETERS, 0, 5, 11, true},
        {OP_TEMP_COLUMNS, 1, 5, 2},
        {OP_TABLE_CHECKS, 0, 5, 4},
        {OP_COLUMN_DEFAULTS, 0, 5, 7},
        {OP_COLUMN_RULES, 0, 5, 2},
        {OP_PERMISSIONS, 0, 5, 6},
        {OP_DEPENDENCIES, 4, 5, 5},
        {OP_INDEX_LAYOUT, 0, 1, 7},
        {OP_INDEX_LAYOUT, 2, 3, 19},
        {OP_INDEX_LAYOUT, 4, 5, 21},
        {OP_MS_TABLE_FOREIGN_KEYS, 0, 5, 9},
        {OP_MS_COMPUTED_COLUMNS, 0, 5, 3},
        {OP_FOREIGN_KEY_LIST, 0, 5, 25},
        {OP_MS_MODULE_SOURCE, 0, 5, 1},
    };
    CSQLServerScriptor dialect;
    int counted = 0;
    for (const SExpect& e : kExpected) {
        for (int level = e.levels_from; level <= e.levels_to; ++level) {
            SCOPED_TRACE(testing::Message() << "operation " << e.operation << " level " << level);
            const SOperationRow* row = dialect.FindOperationRow(e.operation);
            ASSERT_NE(row->id, OP_TABLE_END);
            if (IsBuiltin(row->queries[level])) {
                continue; // the built-in query of no rows stands where the server has no such catalog
            }
            dialect.VersionLevel = level;
            const std::u16string query = ApplyMarkers(dialect.GetOperationQuery(e.operation), e.operation, level);
            const int columns = SelectListCount(query);
            if (columns < 0) {
                continue;
            }
            ++counted;
            if (e.at_least) {
                EXPECT_GE(columns, e.columns);
            } else {
                EXPECT_EQ(columns, e.columns);
            }
        }
    }
    EXPECT_GT(counted, 80);
}

// The 2008 marker adds exactly the two columns of the 2008 form; blanking the
// collation on 7.0 keeps the column where it was.
TEST(SqlServerTemplate, MarkersKeepTheColumnPositions) {
    CSQLServerScriptor dialect;
    dialect.VersionLevel = 2;
    for (int operation : {OP_COLUMNS, OP_INDEX_LAYOUT}) {
        const std::u16string as_2005(dialect.GetOperationQuery(operation));
        ASSERT_NE(as_2005.find(kSince2008Marker), std::u16string::npos);
        EXPECT_EQ(SelectListCount(ReplaceAll(as_2005, kSince2008Marker, u"")), SelectListCount(as_2005) + 2);
    }
    dialect.VersionLevel = kLevel70;
    for (int operation : {OP_COLUMNS, OP_PROCEDURE_PARAMETERS, OP_FUNCTION_PARAMETERS}) {
        const std::u16string as_2000(dialect.GetOperationQuery(operation));
        ASSERT_NE(as_2000.find(kCollationMarker), std::u16string::npos);
        const std::u16string as_70 = ReplaceAll(as_2000, kCollationMarker, u"''");
        EXPECT_EQ(SelectListCount(as_70), SelectListCount(as_2000));
        EXPECT_TRUE(Scan(as_70).ok);
    }
}

// The scanner and the counter themselves, on the cases the checks above
// depend on.
TEST(SqlServerTemplate, ScannerSeesLiteralsNamesAndCommentsAsTheServerDoes) {
    EXPECT_EQ(SelectListCount(u"SELECT a, 'x, y', [c, d], (SELECT 1, 2 FROM t), f(g, h)\nFROM t"), 5);
    EXPECT_EQ(SelectListCount(u"SELECT a, b\n--2008 , c, d\nFROM t"), 2);
    EXPECT_EQ(SelectListCount(u"SELECT a, b UNION ALL SELECT c, d"), 2);
    EXPECT_EQ(SelectListCount(u"EXEC sp_who"), -1);
    EXPECT_EQ(SelectListCount(u"selection, a"), -1);
    EXPECT_TRUE(Scan(u"'it''s' [a]]b] \"c\"\"d\"").ok);
    EXPECT_FALSE(Scan(u"'it's'").ok);
    EXPECT_FALSE(Scan(u"[a]]").ok);
    EXPECT_FALSE(Scan(u"f((x)").ok);
    EXPECT_TRUE(Scan(u"-- it's\nSELECT 1").quote_in_comment);
    EXPECT_EQ(U8(Scan(u"N'O''B' + [x]").masked), "N'?' + [?]");
}

} // namespace sqlserver_template_test
