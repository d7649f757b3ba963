// The DB2 catalog template file read through the store as the dialect reads
// it, against the dialect's operation table: every query a level names is
// there, no block is left unnamed, each uses only placeholders something
// fills and stays well-formed SQL when names hold quotes, and the object-list
// blocks give the cache the ten columns it reads by position. No server runs
// here; the shapes are checked on the text.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/tests/template_shape.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/utf_text.h"

// A named namespace: under a unity build the helpers below share a
// translation unit with other tests' helpers.
namespace db2_template_test {

using template_shape::IsBuiltin;
using template_shape::SUse;

constexpr int kLevels = 6; // 0 and 1 z/OS, 2 iSeries, 3 LUW 7, 4 LUW 8, 5 LUW 9 on
// The blocks of the readers of columns, parameters, keys and object
// scripts, whose rows come with them.
constexpr int kFirstReaderBlock = 200;
constexpr int kLastReaderBlock = 299;

constexpr template_shape::SSyntax kSyntax{};

const char16_t* Block(int number) {
    return GetCatalogQueryText(kDB2CatalogTemplate, number);
}

TEST(DB2Template, ParsesCleanlyAndHoldsEveryQueryTheTableNames) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    CDB2ServerScriptor dialect;
    for (const SUse& use : template_shape::TableUses(DB2_OPERATIONS, kVersionLevelCount)) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level << " query "
                                        << use.number);
        const SOperationRow* row = dialect.FindOperationRow(use.operation);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row, &DB2_OPERATIONS[row - DB2_OPERATIONS]) << "an operation listed twice";
        dialect.VersionLevel = use.level;
        if (use.level >= kLevels || (row->flags & OPERATION_COMPUTED) != 0) {
            EXPECT_EQ(use.number, 0);
            continue;
        }
        if (use.number == 0) {
            EXPECT_EQ(dialect.GetOperationQuery(use.operation), nullptr);
            continue;
        }
        if (!IsBuiltin(use.number)) {
            EXPECT_NE(Block(use.number), nullptr) << "no block " << use.number;
        }
    }
}

TEST(DB2Template, EveryQueryBlockIsNamedByTheTable) {
    const std::map<int, std::vector<SUse>> uses = template_shape::UsesByBlock(DB2_OPERATIONS, kVersionLevelCount);
    for (const SCatalogQueryEntry& entry : GetCatalogQueryStore().GetEntries()) {
        const int number = entry.key % kCatalogQueryKeyFactor;
        if (entry.key / kCatalogQueryKeyFactor != kDB2CatalogTemplate ||
            (number >= kFirstReaderBlock && number <= kLastReaderBlock)) {
            continue;
        }
        EXPECT_TRUE(uses.contains(number)) << "block " << number << " is not used";
    }
}

// Each block at each level it serves, its placeholders filled for a schema
// whose name holds an apostrophe, a double quote and a comment mark: the
// text stays balanced, and nothing is left unfilled but what the dialect
// fills itself.
TEST(DB2Template, BlocksStayWellFormedWithAwkwardNames) {
    SDbObject schema = CatalogObject(u"O'Br\"ien--x Ü", u"O'Br\"ien--x Ü", u"T'1");
    schema.parent = u"SQL'--1"; // a routine's specific name, which the routine blocks name
    for (const auto& [number, uses] : template_shape::UsesByBlock(DB2_OPERATIONS, kVersionLevelCount)) {
        if (Block(number) == nullptr) {
            continue; // reported by the test above
        }
        for (const SUse& use : uses) {
            SCOPED_TRACE(testing::Message() << "block " << number << " level " << use.level);
            CDB2ServerScriptor dialect;
            dialect.VersionLevel = use.level;
            dialect.VersionSubLevel = 7;
            const char16_t* query = dialect.GetObjectQuery(schema, use.operation);
            ASSERT_NE(query, nullptr);
            std::u16string text(query);
            if (text.starts_with(u".")) {
                continue; // a script, split before it is sent
            }
            EXPECT_EQ(text.find(u"<:owner:>"), std::u16string::npos);
            const std::size_t other = text.find(u"<:");
            if (other != std::u16string::npos) {
                EXPECT_EQ(text.substr(other, 11), u"<:QUERYNO:>") << U8(text);
            }
            const template_shape::SShape shape = template_shape::Scan(text, kSyntax);
            EXPECT_TRUE(shape.ok) << shape.fault << "\n" << U8(text);
            EXPECT_FALSE(shape.quote_in_comment);
        }
    }
}

TEST(DB2Template, ObjectListsGiveTheTenColumnsTheCacheReads) {
    const int kObjectListBlocks[] = {1, 2, 3, 34, 4, 5, 6, 47, 44};
    for (const int number : kObjectListBlocks) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        const char16_t* query = Block(number);
        ASSERT_NE(query, nullptr);
        // Every branch of a union: the same ten columns.
        std::u16string_view rest(query);
        int branches = 0;
        for (std::size_t at = rest.find(u"SELECT "); at != std::u16string_view::npos;
             at = rest.find(u"SELECT ", at + 1)) {
            ++branches;
            EXPECT_EQ(template_shape::SelectListCount(rest.substr(at), kSyntax), 10);
        }
        EXPECT_GT(branches, 0);
    }
}

// The cache's row counts come from the table lists: name, schema and the
// row count are their first three columns.
TEST(DB2Template, TableListsBeginWithNameSchemaAndRowCount) {
    struct SCase {
        int number;
        const char* count_column;
    };
    const SCase kCases[] = {{10, "CARDF"}, {11, "CARD"}, {50, "NUMBER_ROWS"}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "block " << c.number);
        const char16_t* query = Block(c.number);
        ASSERT_NE(query, nullptr);
        const std::string text = U8(query);
        const std::size_t from = text.find("\nFROM ");
        ASSERT_NE(from, std::string::npos);
        // The select list's items, split at the commas outside parentheses.
        std::vector<std::string> items(1);
        int depth = 0;
        for (const char ch : text.substr(std::string("SELECT ").size(), from - std::string("SELECT ").size())) {
            depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
            if (ch == ',' && depth == 0) {
                items.emplace_back();
            } else {
                items.back() += ch;
            }
        }
        ASSERT_GE(items.size(), 3u);
        EXPECT_THAT(items[2], ::testing::HasSubstr(std::string(c.count_column) + " \"Rows\""));
    }
}

} // namespace db2_template_test
