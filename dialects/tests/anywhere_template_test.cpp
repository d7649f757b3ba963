// The SQL Anywhere and IQ catalog template read through the store as the
// dialect reads it, against the dialect's operation table: every query a
// level names is there and every block is named, each uses only the
// placeholders something fills, stays well-formed when names hold quotes
// and brackets, and gives the readers the columns they take by position.

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"
#include "tests/support/utf_text.h"

namespace anywhere_template_test {

using catalog_test::MakeObject;
using template_shape::SUse;

constexpr int kLevels = 5;
const int kSkeletons[] = {18001, 18002, 18003, 18004, 18005, 18006, 18007, 18008,
                          18009, 18010, 18011, 18100, 18101, 18102, 18103};

std::vector<SUse> TableUses() {
    return template_shape::TableUses(ANYWHERE_OPERATIONS, kLevels);
}

template_shape::SSyntax SyntaxAt(int level) {
    return {.bracket_names = level != kAnywhereLevelIQ125, .at_in_words = true};
}

TEST(AnywhereTemplate, ParsesCleanlyAndHoldsEveryQueryTheTableNames) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    CASASybaseScriptor dialect(/*is_iq=*/true);
    for (const SUse& use : TableUses()) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level);
        dialect.VersionLevel = use.level;
        const SOperationRow* row = dialect.FindOperationRow(use.operation);
        ASSERT_NE(row, nullptr);
        if ((row->flags & OPERATION_COMPUTED) != 0) {
            continue;
        }
        if (use.number == 0) {
            EXPECT_EQ(dialect.GetOperationQuery(use.operation), nullptr);
            continue;
        }
        const char16_t* query = dialect.GetOperationQuery(use.operation);
        ASSERT_NE(query, nullptr) << "no block " << use.number;
        EXPECT_NE(query[0], u'\0');
    }
    // A block nobody asks for is a typo in its number, or in the table's.
    const std::map<int, std::vector<SUse>> uses = template_shape::UsesByBlock(ANYWHERE_OPERATIONS, kLevels);
    const std::set<int> skeletons(std::begin(kSkeletons), std::end(kSkeletons));
    int blocks = 0;
    for (const SCatalogQueryEntry& entry : GetCatalogQueryStore().GetEntries()) {
        if (entry.key / kCatalogQueryKeyFactor != kAnywhereCatalogTemplate) {
            continue;
        }
        ++blocks;
        const int number = entry.key % kCatalogQueryKeyFactor;
        EXPECT_TRUE(uses.contains(number) || skeletons.contains(number)) << "block " << number << " is not used";
    }
    EXPECT_EQ(blocks, static_cast<int>(uses.size() + skeletons.size()));
}

// The editor's skeletons: one caret each, no placeholder, and the same text
// at every level (no bracket for IQ 12.5 to turn).
TEST(AnywhereTemplate, SkeletonsHoldOneCaret) {
    for (const int number : kSkeletons) {
        SCOPED_TRACE(number);
        for (const std::int32_t level : {kAnywhereLevelIQ125, kAnywhereLevelASA}) {
            CASASybaseScriptor dialect(/*is_iq=*/false);
            dialect.VersionLevel = level;
            const char16_t* text = dialect.GetCatalogQuery(number);
            ASSERT_NE(text, nullptr);
            const std::u16string_view view(text);
            EXPECT_EQ(std::count(view.begin(), view.end(), u'^'), 1);
            EXPECT_TRUE(template_shape::PlaceholdersOf(view).empty());
            EXPECT_EQ(view.find_first_of(u"[]"), std::u16string_view::npos);
        }
    }
}

// Names with quotes, brackets and letters outside ASCII leave every query
// the statement it is for a plain name: each lands whole inside one literal.
TEST(AnywhereTemplate, AwkwardNamesStayInsideTheirLiterals) {
    const std::set<std::u16string> filled = {u"owner", u"object", u"schema"};
    const SDbObject plain = MakeObject(u"app", u"app", u"orders", OBJ_TABLE);
    const SDbObject awkward[] = {
        MakeObject(u"o'wn]er", u"o'wn]er", u"Ord]ers'; DROP TABLE x --", OBJ_TABLE),
        MakeObject(u"схема", u"схема", u"表 ]]'' [x]", OBJ_TABLE),
        MakeObject(u"a\"b", u"c\"d'", u"e\"f]", OBJ_TABLE),
    };
    for (const SUse& use : TableUses()) {
        if (use.number <= 0 || template_shape::IsBuiltin(use.number)) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level);
        CASASybaseScriptor dialect(/*is_iq=*/true);
        dialect.VersionLevel = use.level;
        const std::u16string raw(dialect.GetOperationQuery(use.operation));
        for (const std::u16string& name : template_shape::PlaceholdersOf(raw)) {
            EXPECT_TRUE(filled.contains(name)) << "<:" << U8(name) << ":> is filled by nobody";
        }
        const template_shape::SShape expected =
            template_shape::Scan(dialect.GetObjectQuery(plain, use.operation), SyntaxAt(use.level));
        ASSERT_TRUE(expected.ok) << expected.fault;
        EXPECT_FALSE(template_shape::Scan(raw, SyntaxAt(use.level)).quote_in_comment);
        for (const SDbObject& object : awkward) {
            const template_shape::SShape shape =
                template_shape::Scan(dialect.GetObjectQuery(object, use.operation), SyntaxAt(use.level));
            EXPECT_TRUE(shape.ok) << shape.fault;
            EXPECT_EQ(U8(shape.masked), U8(expected.masked));
        }
    }
}

// The readers take the columns of these queries by position.
TEST(AnywhereTemplate, ReaderQueriesReturnTheColumnsTheReadersTake) {
    const std::map<int, int> kColumns = {
        {OP_OBJECTS, 9},
        {OP_ASA_ALL_OBJECTS, 9},
        {OP_COLUMNS, 15},
        {OP_PROCEDURE_PARAMETERS, 15},
        {OP_FUNCTION_PARAMETERS, 15},
        {OP_TABLE_CHECKS, 2},
        {OP_PERMISSIONS, 12},
        {OP_DEPENDENCIES, 4},
        {OP_INDEX_LAYOUT, 20},
        {OP_FOREIGN_KEY_LIST, 6},
        {OP_ASA_AUTOINCREMENT, 1},
        {OP_ASA_VIEW_SOURCE, 1},
        {OP_ASA_ROUTINE_SOURCE, 1},
        {OP_ASA_TRIGGER_SOURCE, 1},
    };
    for (const SUse& use : TableUses()) {
        const auto wanted = kColumns.find(use.operation);
        if (wanted == kColumns.end() || use.number <= 0) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level);
        CASASybaseScriptor dialect(/*is_iq=*/true);
        dialect.VersionLevel = use.level;
        const std::u16string query = template_shape::WithoutPlaceholders(dialect.GetOperationQuery(use.operation));
        EXPECT_EQ(template_shape::SelectListCount(query, SyntaxAt(use.level)), wanted->second);
    }
}

} // namespace anywhere_template_test
