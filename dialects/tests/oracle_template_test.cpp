// The Oracle catalog template file read through the store as the dialect
// reads it, against the dialect's operation table: every query a level names
// is there, uses only placeholders something fills, stays well-formed SQL
// when names hold quotes, comment marks and non-ASCII letters, reads the DBA
// or the ALL views as the session says, and gives the readers the columns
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
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"

// A named namespace: under a unity build the helpers below share a
// translation unit with other tests' helpers.
namespace oracle_template_test {

using catalog_test::MakeObject;

constexpr int kLevels = 5; // 0 8.0, 1 8.1, 2 any other, 3 11, 4 12 on
constexpr DWORD kDbaViews = 0x2000000;
// The statement skeletons of the query window's insert commands share the
// file; they are no catalog query.
constexpr int kFirstSkeleton = 18000;

const std::set<std::u16string> kBasePlaceholders = {
    u"schema", u"[schema]", u"owner",     u"[object]",    u"[owner.object]", u"owner.object",
    u"object", u"s.o.n",    u"object_id", u"object_type", u"object_parent",
};
constexpr std::u16string_view kSysView = u"SYSVIEW";

const char16_t* Block(int number) {
    return GetCatalogQueryText(kOracleCatalogTemplate, number);
}

using template_shape::IsBuiltin;
using template_shape::PlaceholdersOf;
using template_shape::ReplaceAll;
using template_shape::SShape;
using template_shape::SUse;

constexpr template_shape::SSyntax kSyntax{};

std::vector<SUse> TableUses() {
    return template_shape::TableUses(ORACLE_OPERATIONS, kVersionLevelCount);
}
std::map<int, std::vector<SUse>> UsesByBlock() {
    return template_shape::UsesByBlock(ORACLE_OPERATIONS, kVersionLevelCount);
}
SShape Scan(std::u16string_view text) {
    return template_shape::Scan(text, kSyntax);
}
int SelectListCount(std::u16string_view query) {
    return template_shape::SelectListCount(query, kSyntax);
}

// ---- The file against the table ----------------------------------------------------------------------------

TEST(OracleTemplate, ParsesCleanlyAndHoldsEveryQueryTheTableNames) {
    EXPECT_THAT(LoadCatalogQueryTemplates(), ::testing::IsEmpty());
    COracleScriptor dialect;
    for (const SUse& use : TableUses()) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level << " query "
                                        << use.number);
        const SOperationRow* row = dialect.FindOperationRow(use.operation);
        ASSERT_NE(row, nullptr);
        dialect.VersionLevel = use.level;
        if ((row->flags & OPERATION_COMPUTED) != 0) {
            EXPECT_EQ(use.number, 0);
            const char16_t* query = dialect.GetOperationQuery(use.operation);
            EXPECT_TRUE(query != nullptr && query[0] == u'\0') << "a computed operation sends nothing";
            continue;
        }
        // The levels past 12 and the users list have no query.
        if (use.level >= kLevels || use.operation == OP_USERS) {
            EXPECT_EQ(use.number, 0);
            EXPECT_EQ(dialect.GetOperationQuery(use.operation), nullptr);
            continue;
        }
        ASSERT_GT(use.number, 0);
        if (!IsBuiltin(use.number)) {
            EXPECT_NE(Block(use.number), nullptr) << "no block " << use.number;
        }
        const char16_t* query = dialect.GetOperationQuery(use.operation);
        ASSERT_NE(query, nullptr);
        EXPECT_NE(query[0], u'\0');
    }
}

// A block below the skeletons that nobody asks for is a typo in its number,
// or in the table's.
TEST(OracleTemplate, EveryQueryBlockIsNamedByTheTable) {
    const std::map<int, std::vector<SUse>> uses = UsesByBlock();
    int blocks = 0;
    for (const SCatalogQueryEntry& entry : GetCatalogQueryStore().GetEntries()) {
        const int number = entry.key % kCatalogQueryKeyFactor;
        if (entry.key / kCatalogQueryKeyFactor != kOracleCatalogTemplate || number >= kFirstSkeleton) {
            continue;
        }
        ++blocks;
        EXPECT_TRUE(uses.contains(number)) << "block " << number << " is not used";
    }
    EXPECT_EQ(blocks, static_cast<int>(uses.size()));
}

TEST(OracleTemplate, BlocksUseOnlyPlaceholdersThatAreFilled) {
    for (const auto& [number, uses] : UsesByBlock()) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        for (const std::u16string& name : PlaceholdersOf(Block(number))) {
            EXPECT_TRUE(kBasePlaceholders.contains(name) || name == kSysView)
                << "<:" << U8(name) << ":> is filled by nobody";
        }
    }
}

// Well-formed as written, and no quote in a comment: the substitution counts
// quotes in comments too, so one there would put every later name on the
// wrong side of a literal.
TEST(OracleTemplate, BlocksAreWellFormed) {
    for (const auto& [number, uses] : UsesByBlock()) {
        SCOPED_TRACE(testing::Message() << "block " << number);
        ASSERT_NE(Block(number), nullptr);
        const SShape shape = Scan(Block(number));
        EXPECT_TRUE(shape.ok) << shape.fault;
        EXPECT_FALSE(shape.quote_in_comment);
    }
}

// Names that would end a literal or a quoted name, open a comment, or that
// hold letters outside ASCII, filled into every query of every level: the
// query keeps the shape it has with a plain name, and no placeholder the
// object fills is left.
TEST(OracleTemplate, AwkwardNamesStayInsideTheirLiterals) {
    std::vector<SDbObject> awkward = {
        MakeObject(u"O'Neil", u"O'Neil", u"Bob's \"Orders\"", OBJ_TABLE),
        MakeObject(u"Vertrieb", u"Vertrieb", u"-- x'; DROP TABLE t --", OBJ_TABLE),
        MakeObject(u"ÜBER_SCHEMA", u"ÜBER_SCHEMA", u"Bücher/Ärger", OBJ_PACKAGE),
    };
    for (SDbObject& object : awkward) {
        object.SetParent(u"PKG'S \"BODY\"");
        object.id = 2;
    }
    SDbObject plain = MakeObject(u"SCOTT", u"SCOTT", u"EMP", OBJ_TABLE);
    plain.SetParent(u"PKG");
    plain.id = 2;
    COracleScriptor dialect;
    for (const DWORD flags : {DWORD{0}, kDbaViews}) {
        dialect.ExecFlags = flags;
        for (const SUse& use : TableUses()) {
            if (use.number <= 0) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level);
            dialect.VersionLevel = use.level;
            const std::u16string expected_text(dialect.GetObjectQuery(plain, use.operation));
            const SShape expected = Scan(expected_text);
            ASSERT_TRUE(expected.ok) << expected.fault << "\n" << U8(expected_text);
            for (const SDbObject& object : awkward) {
                const std::u16string text(dialect.GetObjectQuery(object, use.operation));
                const SShape shape = Scan(text);
                EXPECT_TRUE(shape.ok) << shape.fault << "\n" << U8(text);
                EXPECT_EQ(U8(shape.masked), U8(expected.masked));
                for (const std::u16string& name : PlaceholdersOf(text)) {
                    ADD_FAILURE() << "<:" << U8(name) << ":> left unfilled";
                }
            }
        }
    }
}

// "<:SYSVIEW:>" reads the DBA views only while the session says it may;
// nothing else of the query changes, and the views named outright (the
// argument view, the DBA-only lists) stay as they are.
TEST(OracleTemplate, DbaViewsOnlyWhenTheSessionReadsThem) {
    COracleScriptor dialect;
    const SDbObject object = MakeObject(u"SCOTT", u"SCOTT", u"EMP", OBJ_TABLE);
    int switched = 0;
    for (const SUse& use : TableUses()) {
        if (use.number <= 0 || IsBuiltin(use.number) || use.level >= kLevels) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "block " << use.number);
        dialect.VersionLevel = use.level;
        const std::u16string raw(Block(use.number));
        dialect.ExecFlags = 0;
        const std::u16string all(dialect.GetObjectQuery(object, use.operation));
        dialect.ExecFlags = kDbaViews;
        const std::u16string dba(dialect.GetObjectQuery(object, use.operation));
        EXPECT_EQ(all.find(u"SYSVIEW"), std::u16string::npos);
        EXPECT_EQ(dba.find(u"SYSVIEW"), std::u16string::npos);
        // Nothing else changes: the DBA text read back with ALL is the ALL
        // text, except where the block names a DBA view outright.
        if (raw.find(u"DBA_") == std::u16string::npos) {
            EXPECT_EQ(U8(ReplaceAll(dba, u"SYS.DBA_", u"SYS.ALL_")), U8(all));
            EXPECT_EQ(all.find(u"DBA_"), std::u16string::npos);
        }
        if (raw.find(u"<:SYSVIEW:>") != std::u16string::npos) {
            ++switched;
            EXPECT_NE(dba, all);
            EXPECT_NE(dba.find(u"SYS.DBA_"), std::u16string::npos);
        }
    }
    EXPECT_GT(switched, 100);
}

// The readers take the columns of these queries by position.
TEST(OracleTemplate, ReaderQueriesReturnTheColumnsTheReadersTake) {
    struct SExpect {
        int operation;
        int columns;
        bool at_least = false;
    };
    const SExpect kExpected[] = {
        {OP_OBJECTS, 11},
        {OP_SYSTEM_OBJECTS_ALT, 11},
        {OP_TABLES, 3, true}, // name, owner, rows for the row counts
        {OP_DATABASES, 1},
        {OP_DATABASE_FILES, 1},
        {OP_PROCEDURE_PARAMETERS, 8},
        {OP_FUNCTION_PARAMETERS, 8},
        {OP_ROUTINE_ARGUMENTS, 8},
        {OP_PACKAGE_PARAMETERS, 7},
        {OP_PERMISSIONS, 6},
        {OP_DEPENDENCIES, 3},
        {OP_INDEX_LAYOUT, 17},
        {OP_TABLE_STORAGE, 23},
        {OP_INDEX_STORAGE, 15},
        {OP_FOREIGN_KEY_LIST, 9},
        {OP_ORA_TABLE_PARTITIONING, 21},
    };
    COracleScriptor dialect;
    for (const SExpect& e : kExpected) {
        for (int level = 0; level < kLevels; ++level) {
            SCOPED_TRACE(testing::Message() << "operation " << e.operation << " level " << level);
            dialect.VersionLevel = level;
            const char16_t* query = dialect.GetOperationQuery(e.operation);
            ASSERT_NE(query, nullptr);
            const int columns = SelectListCount(query);
            if (e.at_least) {
                EXPECT_GE(columns, e.columns);
            } else {
                EXPECT_EQ(columns, e.columns);
            }
        }
    }
    // The columns come in 11 before 12: identity generation, DEFAULT_ON_NULL
    // and VIRTUAL_COLUMN are added after the eleven of the older query.
    dialect.VersionLevel = 3;
    EXPECT_EQ(SelectListCount(dialect.GetOperationQuery(OP_COLUMNS)), 11);
    dialect.VersionLevel = 4;
    EXPECT_EQ(SelectListCount(dialect.GetOperationQuery(OP_COLUMNS)), 14);
}

// The queries whose text is fixed: what the menus and the recycle bin run.
TEST(OracleTemplate, FixedTextsAreExact) {
    struct SFixed {
        int operation;
        const char16_t* text;
    };
    const SFixed kFixed[] = {
        {OP_DATABASES, u"SELECT USERNAME FROM SYS.ALL_USERS ORDER BY USERNAME"},
        {OP_SERVER_INFO, u"SELECT * FROM SYS.V_$VERSION"},
        {OP_SERVER_VERSION, u"SELECT * FROM SYS.V_$VERSION"},
        {OP_ORA_NLS_PARAMETERS, u"SELECT Parameter, Value FROM NLS_SESSION_PARAMETERS"},
        {OP_ORA_RECYCLE_BIN, u"SELECT *FROM DBA_RECYCLEBIN WHERE OWNER = 'O''Neil'"},
        {OP_ORA_PURGE_RECYCLE_BIN, u"PURGE RECYCLEBIN"},
        {OP_ORA_PRIVILEGES, u"SELECT PRIVILEGE FROM SYS.SESSION_PRIVS ORDER BY PRIVILEGE"},
        {OP_DATABASE_FILES, u"SELECT 'O''Neil' \"Schema\" FROM DUAL"},
        {OP_COMMIT, u"COMMIT"},
        {OP_ROLLBACK, u"ROLLBACK"},
    };
    COracleScriptor dialect;
    dialect.VersionLevel = 2;
    const SDbObject schema = MakeObject(u"O'Neil", u"O'Neil", nullptr, 0);
    for (const SFixed& fixed : kFixed) {
        SCOPED_TRACE(fixed.operation);
        CString text(dialect.GetObjectQuery(schema, fixed.operation));
        text.TrimRight();
        EXPECT_EQ(U8(text.View()), U8(fixed.text));
    }
}

TEST(OracleTemplate, ScannerSeesLiteralsNamesAndCommentsAsTheServerDoes) {
    EXPECT_EQ(SelectListCount(u"SELECT a, 'x, y', \"c, d\", (SELECT 1, 2 FROM t), f(g, h)\nFROM t"), 5);
    EXPECT_EQ(SelectListCount(u"SELECT a, b UNION ALL SELECT c, d"), 2);
    EXPECT_EQ(SelectListCount(u"PURGE RECYCLEBIN"), -1);
    EXPECT_TRUE(Scan(u"'it''s' \"c\"\"d\"").ok);
    EXPECT_FALSE(Scan(u"'it's'").ok);
    EXPECT_FALSE(Scan(u"f((x)").ok);
    EXPECT_TRUE(Scan(u"-- it's\nSELECT 1 FROM DUAL").quote_in_comment);
    // A comment is dropped up to its line end; the line end stays.
    EXPECT_EQ(U8(Scan(u"'O''B' || \"x\" -- c\n").masked), "'?' || \"?\" \n");
}

} // namespace oracle_template_test
