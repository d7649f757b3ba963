// The Sybase ASE catalog template file read through the store as the dialect
// reads it, against the dialect's operation table: every query a level names
// is there, uses only placeholders something fills, stays well-formed SQL
// when names hold quotes, keeps to what the servers of its levels know, and
// gives the readers the columns they take by position. No server runs here;
// the shapes are checked on the text.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/sybase/dialect_sybase.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"

// A named namespace: under a unity build the helpers below share a
// translation unit with other tests' helpers.
namespace sybase_template_test {

using catalog_test::MakeObject;
using template_shape::IsBuiltin;
using template_shape::PlaceholdersOf;
using template_shape::SShape;
using template_shape::SUse;
using template_shape::Upper;
using template_shape::WithoutPlaceholders;

constexpr int kLevels = 4; // 0 before 12.5, 1 12.5, 2 15.0 and 16.0, 3 15.5 and later 15.x

// What the common substitution fills, and the dialect's own.
const std::set<std::u16string> kBasePlaceholders = {
    u"schema", u"[schema]", u"owner",   u"[object]",  u"[owner.object]", u"owner.object",
    u"object", u"s.o.n",    u"[s.o.n]", u"object_id", u"object_type",    u"object_parent",
};
const std::set<std::u16string> kDialectPlaceholders = {u"TEMP_DB", u"page_size"};

// Blocks read by number rather than through the table: the system
// procedures of the cache load.
const int kNumberedBlocks[] = {2};
const int kSkeletons[] = {18001, 18002, 18003, 18004, 18005, 18006, 18007, 18008,
                          18009, 18010, 18011, 18100, 18101, 18102, 18103};
// The readers' blocks of the object scripts are numbered from 200 on and
// checked with them.
constexpr int kFirstReaderBlock = 200;
constexpr int kLastReaderBlock = 299;

constexpr template_shape::SSyntax kSyntax{.bracket_names = false, .at_in_words = true};

const char16_t* Block(int number) {
    return GetCatalogQueryText(kSybaseCatalogTemplate, number);
}
bool IsReaderBlock(int number) {
    return number >= kFirstReaderBlock && number <= kLastReaderBlock;
}
std::vector<SUse> TableUses() {
    return template_shape::TableUses(SYBASE_OPERATIONS, kLevels);
}
std::map<int, std::vector<SUse>> UsesByBlock() {
    return template_shape::UsesByBlock(SYBASE_OPERATIONS, kLevels);
}
SShape Scan(std::u16string_view text) {
    return template_shape::Scan(text, kSyntax);
}
int SelectListCount(std::u16string_view query) {
    return template_shape::SelectListCount(query, kSyntax);
}

// ---- The file against the table --------------------------------------------------------------------------

TEST(SybaseTemplate, ParsesCleanlyAndHoldsEveryQueryTheTableNames) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    CSQLSybaseScriptor dialect;
    for (const SUse& use : TableUses()) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level << " query "
                                        << use.number);
        const SOperationRow* row = dialect.FindOperationRow(use.operation);
        ASSERT_NE(row, nullptr);
        if ((row->flags & OPERATION_COMPUTED) != 0) {
            EXPECT_EQ(use.number, 0);
            continue;
        }
        ASSERT_NE(use.number, 0) << "every operation of the table has a query at every level";
        dialect.VersionLevel = use.level;
        if (!IsBuiltin(use.number)) {
            EXPECT_NE(Block(use.number), nullptr) << "no block " << use.number;
        }
        const char16_t* query = dialect.GetOperationQuery(use.operation);
        ASSERT_NE(query, nullptr);
        EXPECT_NE(query[0], u'\0');
    }
    // Levels 4 to 6 are no levels of this server.
    for (const SOperationRow* row = SYBASE_OPERATIONS; row->id != OP_TABLE_END; ++row) {
        for (int level = kLevels; level < kVersionLevelCount; ++level) {
            EXPECT_EQ(row->queries[level], 0) << "operation " << row->id << " level " << level;
        }
    }
}

// A block below the readers' that nobody asks for is a typo in its number,
// or in the table's.
TEST(SybaseTemplate, EveryBlockIsNamedByTheTableOrReadByNumber) {
    const std::map<int, std::vector<SUse>> uses = UsesByBlock();
    std::set<int> known(std::begin(kSkeletons), std::end(kSkeletons));
    known.insert(std::begin(kNumberedBlocks), std::end(kNumberedBlocks));
    for (const SCatalogQueryEntry& entry : GetCatalogQueryStore().GetEntries()) {
        if (entry.key / kCatalogQueryKeyFactor != kSybaseCatalogTemplate) {
            continue;
        }
        const int number = entry.key % kCatalogQueryKeyFactor;
        if (!IsReaderBlock(number)) {
            EXPECT_TRUE(uses.contains(number) || known.contains(number)) << "block " << number << " is not used";
        }
    }
    for (const int number : known) {
        EXPECT_NE(Block(number), nullptr) << number;
    }
}

TEST(SybaseTemplate, BlocksUseOnlyPlaceholdersThatAreFilled) {
    for (const auto& [number, uses] : UsesByBlock()) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        for (const std::u16string& name : PlaceholdersOf(Block(number))) {
            EXPECT_TRUE(kBasePlaceholders.contains(name) || kDialectPlaceholders.contains(name))
                << "<:" << U8(name) << ":> is filled by nobody";
        }
    }
}

// Well-formed as written, and no quote in a comment: the substitution counts
// quotes in comments too, so one there would put every later name on the
// wrong side of a literal. A server before 12.5 has no @@maxpagesize: the
// blocks of level 0 leave the page size to the dialect.
TEST(SybaseTemplate, BlocksAreWellFormedAndKeepToTheirServers) {
    std::map<int, bool> numbers; // block, used at level 0
    for (const auto& [number, uses] : UsesByBlock()) {
        numbers[number] = std::any_of(uses.begin(), uses.end(), [](const SUse& use) { return use.level == 0; });
    }
    for (const int number : kNumberedBlocks) {
        numbers[number] = true;
    }
    for (const int number : kSkeletons) {
        numbers[number] = false;
    }
    for (const auto& [number, at_level_zero] : numbers) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        const SShape shape = Scan(Block(number));
        EXPECT_TRUE(shape.ok) << shape.fault;
        EXPECT_FALSE(shape.quote_in_comment);
        if (at_level_zero) {
            EXPECT_EQ(Upper(Block(number)).find(u"@@MAXPAGESIZE"), std::u16string::npos);
        }
    }
}

TEST(SybaseTemplate, SkeletonsHoldOneCaret) {
    CSQLSybaseScriptor dialect;
    for (const int number : kSkeletons) {
        SCOPED_TRACE(number);
        const char16_t* text = dialect.GetCatalogQuery(number);
        ASSERT_NE(text, nullptr);
        const std::u16string_view view(text);
        EXPECT_EQ(std::count(view.begin(), view.end(), u'^'), 1);
        EXPECT_TRUE(PlaceholdersOf(view).empty()) << "a skeleton is inserted as it is";
    }
}

// Names with quotes, a comment mark and non-ASCII letters must leave every
// query the same statement it is for a plain name: each lands whole inside
// one literal or one quoted name.
TEST(SybaseTemplate, AwkwardNamesStayInsideTheirLiteralsAndQuotes) {
    // Plain names that still need quotes, so both sides have the same shape.
    const SDbObject plain = MakeObject(u"sales db", u"app owner", u"order lines", OBJ_TABLE);
    const SDbObject awkward[] = {
        MakeObject(u"O'Brien db", u"o'wner", u"Ord'ers; DROP TABLE x --", OBJ_TABLE),
        MakeObject(u"Ünïcode 'db'", u"схема", u"表 '' x", OBJ_TABLE),
        MakeObject(u"a\"b", u"c\"d'", u"e\"f", OBJ_TABLE),
    };
    CSQLSybaseScriptor dialect;
    int checked = 0;
    for (const SUse& use : TableUses()) {
        if (use.number <= 0 || IsBuiltin(use.number)) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level);
        dialect.VersionLevel = use.level;
        const char16_t* expected_query = dialect.GetObjectQuery(plain, use.operation);
        ASSERT_NE(expected_query, nullptr);
        const SShape expected = Scan(expected_query);
        ASSERT_TRUE(expected.ok) << expected.fault << "\n" << U8(expected_query);
        for (const SDbObject& object : awkward) {
            const std::u16string text = dialect.GetObjectQuery(object, use.operation);
            const SShape shape = Scan(text);
            EXPECT_TRUE(shape.ok) << shape.fault << "\n" << U8(text);
            EXPECT_EQ(U8(shape.masked), U8(expected.masked));
            for (const std::u16string& name : PlaceholdersOf(text)) {
                EXPECT_FALSE(kBasePlaceholders.contains(name) || kDialectPlaceholders.contains(name))
                    << "<:" << U8(name) << ":> left unfilled";
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
}

// The code reads these queries' columns by position.
TEST(SybaseTemplate, ListQueriesReturnTheColumnsTheCodeReads) {
    struct SExpect {
        int operation;
        int columns; // exact, or at least with `at_least`
        bool at_least = false;
    };
    const SExpect kExpected[] = {
        {OP_OBJECTS, 9},
        {OP_TABLES, 3, true}, // name, owner, rows for the row counts
        {OP_DATABASES, 1, true},
        {OP_RULES, 2, true},      // name, owner
        {OP_DEFAULTS, 2, true},   // name, owner
        {OP_USER_TYPES, 5},       // owner, name, base type, rule, default
        {OP_INDEXES, 5},          // name, table, status, status2, segment
        {OP_KEYS, 4},             // name, table, status, status2
        {OP_TEMP_COLUMNS, 2},     // name, type
        {OP_FOREIGN_KEY_LIST, 25} // the detailed key rows
    };
    CSQLSybaseScriptor dialect;
    for (const SExpect& e : kExpected) {
        for (int level = 0; level < kLevels; ++level) {
            SCOPED_TRACE(testing::Message() << "operation " << e.operation << " level " << level);
            dialect.VersionLevel = level;
            const int columns = SelectListCount(dialect.GetOperationQuery(e.operation));
            if (e.at_least) {
                EXPECT_GE(columns, e.columns);
            } else {
                EXPECT_EQ(columns, e.columns);
            }
        }
    }
    EXPECT_EQ(SelectListCount(Block(2)), 9);
}

} // namespace sybase_template_test
