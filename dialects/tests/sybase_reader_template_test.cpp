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
using ::testing::ElementsAre;

using ASE = CSQLSybaseScriptor;

constexpr int kLevels = 4; // 0 before 12.5, 1 12.5, 2 15.0 and 16.0, 3 15.5 and 15.7

constexpr template_shape::SSyntax kSyntax{.bracket_names = false, .at_in_words = true};

const std::set<std::u16string> kFilled = {
    u"schema", u"[schema]", u"owner",     u"[object]",    u"[owner.object]", u"owner.object",
    u"object", u"s.o.n",    u"object_id", u"object_type", u"object_parent",  u"[s.o.n]",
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

// How the server reads a name given as text (OBJECT_ID, index_col): parts
// split at the dots outside double quotes, a quoted part without its quotes
// and with a doubled quote read as one.
std::vector<std::u16string> ReadDottedName(std::u16string_view text) {
    std::vector<std::u16string> parts(1);
    bool quoted = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t ch = text[at];
        if (ch == u'"' && quoted && at + 1 < text.size() && text[at + 1] == u'"') {
            parts.back() += ch;
            ++at;
        } else if (ch == u'"') {
            quoted = !quoted;
        } else if (ch == u'.' && !quoted) {
            parts.emplace_back();
        } else {
            parts.back() += ch;
        }
    }
    return parts;
}

// The text of each '...' literal that stands right after `call` (as
// "OBJECT_ID('"), its doubled apostrophes read as one.
std::vector<std::u16string> LiteralsAfter(std::u16string_view sql, std::u16string_view call) {
    std::vector<std::u16string> literals;
    for (std::size_t at = sql.find(call); at != std::u16string_view::npos; at = sql.find(call, at + 1)) {
        std::u16string text;
        for (std::size_t pos = at + call.size(); pos < sql.size(); ++pos) {
            if (sql[pos] == u'\'') {
                if (pos + 1 >= sql.size() || sql[pos + 1] != u'\'') {
                    break;
                }
                ++pos;
            }
            text += sql[pos];
        }
        literals.push_back(std::move(text));
    }
    return literals;
}

// A name inside a literal that the server parses as a name reads back as
// the object's own parts: a dot, a quote or a blank never splits or ends a
// part, a part the server would not read bare is quoted whole.
TEST(SybaseReaderTemplate, NamesInsideLiteralsReadBackAsTheObjectsParts) {
    const std::u16string long_name(200, u'L');
    struct SName {
        const char* name;
        std::u16string database, owner, object;
    };
    const SName kNames[] = {
        {"dot", u"shop", u"dbo", u"my.table"},
        {"apostrophe", u"shop", u"dbo", u"it's"},
        {"double_quote", u"shop", u"dbo", u"a\"b"},
        {"parenthesis_and_comma", u"shop", u"dbo", u"a)b,c"},
        {"hash_at_dollar_inside", u"shop", u"dbo", u"a#b@c$d"},
        {"blanks", u"shop", u"dbo", u"order lines"},
        {"non_ascii_mixed_case", u"shop", u"dbo", u"Größe"},
        {"reserved_word", u"shop", u"dbo", u"select"},
        {"long", u"shop", u"dbo", long_name},
        {"awkward_database_and_owner", u"sh.op's", u"o.wner", u"t"},
    };
    ASE dialect;
    std::vector<std::pair<int, int>> uses; // block, operation
    for (const SReaderQuery& reader : kReaderQueries) {
        for (int level = reader.levels_from; level < kLevels; ++level) {
            uses.emplace_back(dialect.FindOperationRow(reader.operation)->queries[level], reader.operation);
        }
    }
    for (const auto& [number, columns] : kNumberedQueries) {
        uses.emplace_back(number, 0);
    }
    int checked = 0;
    for (const SName& name : kNames) {
        SCOPED_TRACE(name.name);
        const SDbObject object = MakeObject(name.database.c_str(), name.owner.c_str(), name.object.c_str(), OBJ_TABLE);
        for (const auto& [number, operation] : uses) {
            if (IsBuiltin(number) || Block(number) == nullptr) {
                continue;
            }
            CString text(Block(number));
            dialect.SubstitutePlaceholders(object, text, operation, NAME_WITH_OWNER);
            const std::u16string sql(text.View());
            SCOPED_TRACE(U8(sql));
            for (const std::u16string& literal : LiteralsAfter(sql, u"OBJECT_ID('")) {
                EXPECT_THAT(ReadDottedName(literal), ElementsAre(name.database, name.owner, name.object));
                ++checked;
            }
            for (const std::u16string_view call : {u"index_col('", u"index_colorder('"}) {
                for (const std::u16string& literal : LiteralsAfter(sql, call)) {
                    EXPECT_THAT(ReadDottedName(literal), ElementsAre(name.owner, name.object));
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(dialect.GetNameFault().IsEmpty()) << U8(dialect.GetNameFault().View());
}

} // namespace sybase_reader_template_test
