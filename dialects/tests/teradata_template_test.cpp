// The Teradata catalog template file read through the store as the dialect
// reads it, against the dialect's operation table: every query the table
// names is there, uses only placeholders something fills, stays well-formed
// when names hold quotes, and gives the readers the columns they read by
// position.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/teradata/dialect_teradata.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"

namespace teradata_template_test {

using catalog_test::MakeObject;
using template_shape::IsBuiltin;
using template_shape::PlaceholdersOf;
using template_shape::SUse;

constexpr int kLevels = 1;
constexpr template_shape::SSyntax kSyntax{};

const std::set<std::u16string> kFilled = {u"schema", u"object", u"owner", u"QCD", u"QUERYNO"};

const char16_t* Block(int number) {
    return GetCatalogQueryText(kTeradataCatalogTemplate, number);
}

TEST(TeradataTemplate, HoldsEveryQueryTheTableNames) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    CTeradataSqlScriptor dialect;
    for (const SUse& use : template_shape::TableUses(TERADATA_OPERATIONS, kLevels)) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " query " << use.number);
        const SOperationRow* row = dialect.FindOperationRow(use.operation);
        ASSERT_NE(row, nullptr);
        if ((row->flags & OPERATION_COMPUTED) != 0 || use.number == QUERY_EMPTY) {
            const char16_t* query = dialect.GetOperationQuery(use.operation);
            ASSERT_NE(query, nullptr);
            EXPECT_EQ(query[0], u'\0');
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

TEST(TeradataTemplate, EveryBlockIsNamedByTheTable) {
    const std::map<int, std::vector<SUse>> uses = template_shape::UsesByBlock(TERADATA_OPERATIONS, kLevels);
    int blocks = 0;
    for (const SCatalogQueryEntry& entry : GetCatalogQueryStore().GetEntries()) {
        if (entry.key / kCatalogQueryKeyFactor != kTeradataCatalogTemplate) {
            continue;
        }
        ++blocks;
        EXPECT_TRUE(uses.contains(entry.key % kCatalogQueryKeyFactor))
            << "block " << entry.key % kCatalogQueryKeyFactor << " is not used";
    }
    EXPECT_EQ(blocks, static_cast<int>(uses.size()));
}

// Filled for an object whose names hold quotes, every block stays closed and
// balanced, and no placeholder is left.
TEST(TeradataTemplate, BlocksStayWellFormedForAwkwardNames) {
    CTeradataSqlScriptor dialect;
    const SDbObject object = MakeObject(u"O'Brien \"db\"", u"O'Brien \"db\"", u"Größe's", OBJ_TABLE);
    for (const auto& [number, uses] : template_shape::UsesByBlock(TERADATA_OPERATIONS, kLevels)) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        for (const std::u16string& name : PlaceholdersOf(Block(number))) {
            EXPECT_TRUE(kFilled.contains(name)) << "<:" << U8(name) << ":> is filled by nobody";
        }
        if (number == 100) { // filled by the plan step, with a number
            continue;
        }
        const CString filled(dialect.GetObjectQuery(object, uses.front().operation));
        EXPECT_THAT(U8(filled.View()), ::testing::Not(::testing::HasSubstr("<:")));
        const template_shape::SShape shape = template_shape::Scan(filled.View(), kSyntax);
        EXPECT_TRUE(shape.ok) << shape.fault;
    }
}

// The readers take these columns by position.
TEST(TeradataTemplate, SelectListsGiveTheReadersTheirColumns) {
    struct SCase {
        int block;
        int columns;
    };
    const SCase kCases[] = {{2, 7}, {3, 7}, {6, 19}, {7, 7}, {10, 9}, {11, 5}, {12, 1}, {13, 7}, {15, 5}, {100, 36}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block);
        ASSERT_NE(Block(c.block), nullptr);
        EXPECT_EQ(template_shape::SelectListCount(Block(c.block), kSyntax), c.columns);
    }
}

} // namespace teradata_template_test
