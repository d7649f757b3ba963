// The Informix catalog template file read through the store as the dialect
// reads it, against the dialect's operation table: every query a level names
// is there, uses only placeholders something fills, stays well-formed SQL
// when names hold quotes, and gives the readers the columns they take by
// position. No server runs here; the shapes are checked on the text.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/informix/dialect_informix.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"

namespace informix_template_test {

using catalog_test::MakeObject;
using template_shape::IsBuiltin;
using template_shape::PlaceholdersOf;
using template_shape::SUse;

constexpr int kLevels = 2; // 0 Informix 10 and older, 1 11 and later
constexpr template_shape::SSyntax kSyntax{};

// What the common substitution fills; the dialect adds none of its own.
const std::set<std::u16string> kFilledPlaceholders = {
    u"schema", u"[schema]", u"owner",     u"[object]",    u"[owner.object]", u"owner.object",
    u"object", u"s.o.n",    u"object_id", u"object_type", u"object_parent",
};

const char16_t* Block(int number) {
    return GetCatalogQueryText(kInformixCatalogTemplate, number);
}

TEST(InformixTemplate, ParsesCleanlyAndHoldsEveryQueryTheTableNames) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    CInformixSqlScriptor dialect;
    int rows = 0;
    for (const SOperationRow* row = INFORMIX_OPERATIONS; row->id != OP_TABLE_END; ++row) {
        ++rows;
    }
    EXPECT_EQ(rows, 32);
    for (const SUse& use : template_shape::TableUses(INFORMIX_OPERATIONS, kLevels)) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level << " query "
                                        << use.number);
        const SOperationRow* row = dialect.FindOperationRow(use.operation);
        ASSERT_NE(row, nullptr);
        dialect.VersionLevel = use.level;
        const char16_t* query = dialect.GetOperationQuery(use.operation);
        if ((row->flags & OPERATION_COMPUTED) != 0) {
            ASSERT_NE(query, nullptr);
            EXPECT_EQ(query[0], u'\0');
            continue;
        }
        if (!IsBuiltin(use.number) && use.number != QUERY_EMPTY) {
            EXPECT_NE(Block(use.number), nullptr) << "no block " << use.number;
        }
        ASSERT_NE(query, nullptr);
        // Only the users' query is empty: nothing runs for it.
        EXPECT_EQ(query[0] == u'\0', use.operation == OP_USERS);
        EXPECT_EQ(use.number == QUERY_EMPTY, use.operation == OP_USERS);
    }
}

// A block nobody asks for is a typo in its number, or in the table's.
TEST(InformixTemplate, EveryBlockIsNamedByTheTable) {
    const std::map<int, std::vector<SUse>> uses = template_shape::UsesByBlock(INFORMIX_OPERATIONS, kLevels);
    int blocks = 0;
    for (const SCatalogQueryEntry& entry : GetCatalogQueryStore().GetEntries()) {
        if (entry.key / kCatalogQueryKeyFactor != kInformixCatalogTemplate) {
            continue;
        }
        ++blocks;
        const int number = entry.key % kCatalogQueryKeyFactor;
        EXPECT_TRUE(uses.contains(number)) << "block " << number << " is not used";
    }
    EXPECT_EQ(blocks, static_cast<int>(uses.size()));
}

// Each block is well formed, uses only filled placeholders and, filled with
// names that hold quotes, stays well formed; the blocks the readers read by
// position give the columns they take.
TEST(InformixTemplate, BlocksAreWellFormedAndGiveTheReadersTheirColumns) {
    const std::map<int, int> kColumns = {
        {2, 9}, {3, 9}, {6, 9}, {7, 17}, {8, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 8}, {16, 4}, {20, 3}, {21, 9},
    };
    CInformixSqlScriptor dialect;
    SDbObject object = MakeObject(u"st'ores", u"O'Brien", u"it's \"odd\"", OBJ_TABLE);
    object.id = 17;
    for (const auto& [number, uses] : template_shape::UsesByBlock(INFORMIX_OPERATIONS, kLevels)) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        const std::u16string_view text(Block(number));
        const template_shape::SShape shape = template_shape::Scan(text, kSyntax);
        EXPECT_TRUE(shape.ok) << shape.fault;
        EXPECT_FALSE(shape.quote_in_comment);
        for (const std::u16string& name : PlaceholdersOf(text)) {
            EXPECT_TRUE(kFilledPlaceholders.contains(name)) << "<:" << U8(name) << ":> is filled by nobody";
        }
        for (const SUse& use : uses) {
            dialect.VersionLevel = use.level;
            const char16_t* filled = dialect.GetObjectQuery(object, use.operation);
            ASSERT_NE(filled, nullptr);
            const template_shape::SShape filled_shape = template_shape::Scan(filled, kSyntax);
            EXPECT_TRUE(filled_shape.ok) << "filled: " << filled_shape.fault;
            EXPECT_THAT(PlaceholdersOf(filled), ::testing::IsEmpty());
        }
        if (const auto found = kColumns.find(number); found != kColumns.end()) {
            EXPECT_EQ(template_shape::SelectListCount(text, kSyntax), found->second);
        }
    }
}

} // namespace informix_template_test
