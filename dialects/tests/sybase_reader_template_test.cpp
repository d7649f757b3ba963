// The ASE template's reader and script blocks read through the store as the
// dialect reads them: every block the readers' operations name at each
// level is there, stays well-formed SQL when names hold quotes, and gives
// the readers the columns they take by position.

#include <set>
#include <string>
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
namespace sybase_reader_template_test {

using catalog_test::MakeObject;
using template_shape::IsBuiltin;
using template_shape::PlaceholdersOf;
using template_shape::SShape;

using ASE = CSQLSybaseScriptor;

constexpr int kLevels = 4; // 0 before 12.5, 1 12.5, 2 15.0 and 16.0, 3 15.5 and 15.7

constexpr template_shape::SSyntax kSyntax{.bracket_names = false, .at_in_words = true};

const std::set<std::u16string> kFilled = {
    u"schema", u"[schema]", u"owner",     u"[object]",    u"[owner.object]", u"owner.object",
    u"object", u"s.o.n",    u"object_id", u"object_type", u"object_parent",
};

// The readers' operations, with the columns their readers take.
struct SReaderQuery {
    int operation;
    int columns;
    int levels_from = 0;
};
const SReaderQuery kReaderQueries[] = {
    {OP_COLUMNS, 11},
    {OP_PROCEDURE_PARAMETERS, 11},
    {OP_FUNCTION_PARAMETERS, 11},
    {OP_TABLE_CHECKS, 4},
    {OP_COLUMN_DEFAULTS, 4},
    {OP_COLUMN_RULES, 4},
    {OP_PERMISSIONS, 8},
    {OP_INDEX_LAYOUT, 62},
    {OP_ASE_INDEX_DETAILS, 8},
    {OP_ASE_TABLE_FOREIGN_KEYS, 7},
    {OP_ASE_COMPUTED_COLUMNS, 2, 2},
    {OP_ASE_TABLE_STORAGE, 12},
    {OP_DEPENDENCIES, -1}, // EXEC sp_depends
};
// The blocks the scripts run by number, with their columns.
const std::pair<int, int> kNumberedQueries[] = {
    {ASE::kIdentityColumnsQuery, 2},
    {ASE::kProxyLocationQuery, 4},
    {ASE::kSourceTextQuery, 1},
};

const char16_t* Block(int number) {
    return GetCatalogQueryText(kSybaseCatalogTemplate, number);
}

TEST(SybaseReaderTemplate, BlocksAreThereWellFormedAndReturnTheReadersColumns) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    ASE dialect;
    std::vector<std::pair<int, int>> blocks(std::begin(kNumberedQueries), std::end(kNumberedQueries));
    for (const SReaderQuery& reader : kReaderQueries) {
        const SOperationRow* row = dialect.FindOperationRow(reader.operation);
        ASSERT_NE(row->id, OP_TABLE_END) << "operation " << reader.operation;
        for (int level = reader.levels_from; level < kLevels; ++level) {
            EXPECT_GT(row->queries[level], 0) << "operation " << reader.operation << " level " << level;
            blocks.emplace_back(row->queries[level], reader.columns);
        }
    }
    EXPECT_EQ(dialect.FindOperationRow(OP_KEY_COLUMNS)->flags & OPERATION_COMPUTED, OPERATION_COMPUTED);
    for (const auto& [number, columns] : blocks) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        if (IsBuiltin(number)) {
            continue;
        }
        const char16_t* text = Block(number);
        ASSERT_NE(text, nullptr);
        const SShape shape = template_shape::Scan(text, kSyntax);
        EXPECT_TRUE(shape.ok) << shape.fault;
        EXPECT_FALSE(shape.quote_in_comment);
        for (const std::u16string& name : PlaceholdersOf(text)) {
            EXPECT_TRUE(kFilled.contains(name)) << "<:" << U8(name) << ":> is filled by nobody";
        }
        EXPECT_EQ(template_shape::SelectListCount(text, kSyntax), columns);
    }
}

// Names with quotes, a comment mark and letters outside ASCII leave every
// query the statement it is for a plain name: each lands whole inside one
// literal or one quoted name.
TEST(SybaseReaderTemplate, AwkwardNamesStayInsideTheirLiteralsAndQuotes) {
    const SDbObject plain = MakeObject(u"sales db", u"app owner", u"order lines", OBJ_TABLE);
    const SDbObject awkward[] = {
        MakeObject(u"O'Brien db", u"o'wner", u"Ord\"ers'; DROP TABLE x --", OBJ_TABLE),
        MakeObject(u"Ünïcode 'db'", u"схема", u"表 '' \"x\"", OBJ_TABLE),
    };
    ASE dialect;
    auto filled = [&](const SDbObject& object, int number, int operation) {
        CString text(Block(number));
        dialect.SubstitutePlaceholders(object, text, operation, NAME_WITH_OWNER);
        return std::u16string(text.View());
    };
    std::vector<std::pair<int, int>> uses; // block, operation
    for (const auto& [number, columns] : kNumberedQueries) {
        uses.emplace_back(number, 0);
    }
    for (const SReaderQuery& reader : kReaderQueries) {
        for (int level = reader.levels_from; level < kLevels; ++level) {
            uses.emplace_back(dialect.FindOperationRow(reader.operation)->queries[level], reader.operation);
        }
    }
    for (const auto& [number, operation] : uses) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        if (IsBuiltin(number) || Block(number) == nullptr) {
            continue;
        }
        SDbObject with_id = plain;
        with_id.id = 17;
        const SShape expected = template_shape::Scan(filled(with_id, number, operation), kSyntax);
        ASSERT_TRUE(expected.ok) << expected.fault;
        for (SDbObject object : awkward) {
            object.id = 17;
            const std::u16string text = filled(object, number, operation);
            const SShape shape = template_shape::Scan(text, kSyntax);
            EXPECT_TRUE(shape.ok) << shape.fault << "\n" << U8(text);
            EXPECT_EQ(U8(shape.masked), U8(expected.masked));
            EXPECT_TRUE(PlaceholdersOf(text).empty()) << U8(text);
        }
    }
}

} // namespace sybase_reader_template_test
