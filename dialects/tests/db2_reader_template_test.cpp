// The blocks of the DB2 template file that the readers and object scripts
// run, read through the store as the dialect reads them: each level's block
// is there, stays well-formed SQL when the names filled in hold quotes,
// comment marks and letters outside ASCII, leaves no placeholder unfilled,
// and gives its reader at least the columns the reader takes by position.

#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"

// A named namespace: under a unity build the helpers below share a
// translation unit with other tests' helpers.
namespace db2_reader_template_test {

constexpr int kLevels = 6; // 0 and 1 z/OS, 2 iSeries, 3 to 5 LUW
constexpr int kISeries = 2;

constexpr template_shape::SSyntax kSyntax{};

struct SReaderQuery {
    int operation;
    int columns;         // the highest position the reader reads
    int iseries_columns; // where iSeries answers in another form; 0: the same
    bool luw_only = false;
};
// clang-format off
constexpr SReaderQuery kReaderQueries[] = {
    {OP_COLUMNS,                 13, 0},
    {OP_PROCEDURE_PARAMETERS,    8,  0},
    {OP_FUNCTION_PARAMETERS,     8,  0},
    {OP_DEPENDENCIES,            4,  0},
    {OP_INDEX_LAYOUT,            2,  0},
    {OP_DB2_TRIGGER_SOURCE,      11, 0},
    {OP_DB2_VIEW_SOURCE,         5,  0},
    {OP_DB2_SEQUENCE_ATTRIBUTES, 16, 0},
    {OP_DB2_TABLE_PRIVILEGES,    13, 6},
    {OP_DB2_COLUMN_PRIVILEGES,   6,  0, true},
    {OP_DB2_ROUTINE_PRIVILEGES,  6,  6},
    {OP_DB2_TABLE_STORAGE,       21, 0, true},
    {OP_DB2_ROUTINE_ATTRIBUTES,  49, 0},
    {OP_DB2_TABLE_CHECKS,        4,  0},
    {OP_DB2_IDENTITY,            8,  0},
    {OP_DB2_TABLE_FOREIGN_KEYS,  6,  0},
    {OP_DB2_INDEX_COLUMNS,       10, 0},
    {OP_DB2_KEY_COLUMNS,         3,  0},
};
// clang-format on

TEST(DB2ReaderTemplate, BlocksGiveTheReadersTheirColumns) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    SDbObject object = catalog_test::MakeObject(u"Sch'ema", u"O'Brien \"x\"", u"T--ä'1", OBJ_TABLE);
    object.parent = u"SP'--/*";
    for (const SReaderQuery& reader : kReaderQueries) {
        for (int level = 0; level < kLevels; ++level) {
            for (const int sub_level : {0, 7}) {
                SCOPED_TRACE(testing::Message()
                             << "operation " << reader.operation << " level " << level << " sub-level " << sub_level);
                CDB2ServerScriptor dialect;
                dialect.VersionLevel = level;
                dialect.VersionSubLevel = sub_level;
                const char16_t* query = dialect.GetObjectQuery(object, reader.operation);
                if (reader.luw_only && level < 3) {
                    EXPECT_EQ(query, nullptr) << "no such catalog before LUW";
                    continue;
                }
                ASSERT_NE(query, nullptr);
                const std::u16string_view text(query);
                EXPECT_EQ(text.find(u"<:"), std::u16string_view::npos) << "a placeholder left unfilled";
                const template_shape::SShape shape = template_shape::Scan(text, kSyntax);
                EXPECT_TRUE(shape.ok) << shape.fault;
                const int wanted =
                    level == kISeries && reader.iseries_columns > 0 ? reader.iseries_columns : reader.columns;
                EXPECT_GE(template_shape::SelectListCount(text, kSyntax), wanted);
            }
        }
    }
}

// The LUW index block reads the compression of an index only where the
// server has it (9.7 and later).
TEST(DB2ReaderTemplate, IndexCompressionFromNinePointSeven) {
    const SDbObject table = catalog_test::MakeObject(u"S", u"S", u"T", OBJ_TABLE);
    for (const auto& [sub_level, columns] : {std::pair{0, 12}, std::pair{5, 12}, std::pair{7, 13}}) {
        SCOPED_TRACE(sub_level);
        CDB2ServerScriptor dialect;
        dialect.VersionLevel = 5;
        dialect.VersionSubLevel = sub_level;
        EXPECT_EQ(template_shape::SelectListCount(dialect.GetObjectQuery(table, OP_DB2_INDEX_COLUMNS), kSyntax),
                  columns);
    }
}

} // namespace db2_reader_template_test
