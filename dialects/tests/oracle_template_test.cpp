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

bool IsBuiltin(int number) {
    return number >= QUERY_BEGIN_TRANSACTION && number <= QUERY_NO_ROWS;
}

const char16_t* Block(int number) {
    return GetCatalogQueryText(kOracleCatalogTemplate, number);
}

struct SUse {
    int operation;
    int level;
    int number;
};
std::vector<SUse> TableUses() {
    std::vector<SUse> uses;
    for (const SOperationRow* row = ORACLE_OPERATIONS; row->id != OP_TABLE_END; ++row) {
        for (int level = 0; level < kVersionLevelCount; ++level) {
            uses.push_back(SUse{row->id, level, row->queries[level]});
        }
    }
    return uses;
}

std::map<int, std::vector<SUse>> UsesByBlock() {
    std::map<int, std::vector<SUse>> by_block;
    for (const SUse& use : TableUses()) {
        if (use.number > 0 && !IsBuiltin(use.number)) {
            by_block[use.number].push_back(use);
        }
    }
    return by_block;
}

// ---- A small Oracle SQL scanner ---------------------------------------------------------------------------

// The text with comments dropped and the insides of literals and quoted
// names masked, so that two texts of the same structure compare equal
// whatever names were filled in.
struct SShape {
    bool ok = true;
    std::string fault;
    std::u16string masked;
    bool quote_in_comment = false;
};

SShape Scan(std::u16string_view text) {
    SShape shape;
    int depth = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto fail = [&](const char* what) {
        if (shape.ok) {
            shape.ok = false;
            shape.fault = what;
        }
    };
    while (i < n) {
        const char16_t ch = text[i];
        if (ch == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n') {
                shape.quote_in_comment |= text[i] == u'\'' || text[i] == u'"';
                ++i;
            }
            continue;
        }
        if (ch == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const std::size_t end = text.find(u"*/", i + 2);
            if (end == std::u16string_view::npos) {
                fail("unclosed comment");
                break;
            }
            for (std::size_t k = i; k < end; ++k) {
                shape.quote_in_comment |= text[k] == u'\'' || text[k] == u'"';
            }
            i = end + 2;
            continue;
        }
        if (ch == u'\'' || ch == u'"') {
            std::size_t k = i + 1;
            bool closed = false;
            while (k < n) {
                if (text[k] == ch) {
                    if (k + 1 < n && text[k + 1] == ch) {
                        k += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++k;
            }
            if (!closed) {
                fail(ch == u'\'' ? "unclosed literal" : "unclosed quoted name");
                break;
            }
            shape.masked += ch;
            shape.masked += u'?';
            shape.masked += ch;
            i = k + 1;
            continue;
        }
        if (ch == u'(') {
            ++depth;
        } else if (ch == u')') {
            if (--depth < 0) {
                fail("closing parenthesis without an opening one");
            }
        }
        shape.masked += ch;
        ++i;
    }
    if (depth > 0) {
        fail("unclosed parenthesis");
    }
    return shape;
}

bool IsWordChar(char16_t ch) {
    return (ch < 0x80 && std::isalnum(static_cast<unsigned char>(ch)) != 0) || ch == u'_' || ch == u'#' || ch == u'$';
}

std::u16string Upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& ch : out) {
        if (ch >= u'a' && ch <= u'z') {
            ch = static_cast<char16_t>(ch - u'a' + u'A');
        }
    }
    return out;
}

std::size_t FindTopLevelWord(const std::u16string& masked, std::u16string_view word, std::size_t from) {
    const std::u16string upper = Upper(masked);
    int depth = 0;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == u'(') {
            ++depth;
        } else if (upper[i] == u')') {
            --depth;
        } else if (depth == 0 && i >= from && upper.compare(i, word.size(), word) == 0 &&
                   (i == 0 || !IsWordChar(upper[i - 1])) &&
                   (i + word.size() >= upper.size() || !IsWordChar(upper[i + word.size()]))) {
            return i;
        }
    }
    return std::u16string::npos;
}

// The number of items in the select list of a query that begins with
// SELECT, or -1 for any other statement.
int SelectListCount(std::u16string_view query) {
    const SShape shape = Scan(query);
    const std::u16string& masked = shape.masked;
    const std::size_t start = masked.find_first_not_of(u" \t\r\n");
    if (start == std::u16string::npos || Upper(masked.substr(start, 6)) != u"SELECT" ||
        (start + 6 < masked.size() && IsWordChar(masked[start + 6]))) {
        return -1;
    }
    std::size_t end = masked.size();
    for (std::u16string_view word : {u"FROM", u"WHERE", u"UNION", u"ORDER"}) {
        end = std::min(end, FindTopLevelWord(masked, word, start + 6));
    }
    int items = 1;
    int depth = 0;
    for (std::size_t i = start + 6; i < end; ++i) {
        if (masked[i] == u'(') {
            ++depth;
        } else if (masked[i] == u')') {
            --depth;
        } else if (masked[i] == u',' && depth == 0) {
            ++items;
        }
    }
    return items;
}

std::vector<std::u16string> PlaceholdersOf(std::u16string_view text) {
    std::vector<std::u16string> names;
    for (std::size_t at = text.find(u"<:"); at != std::u16string_view::npos; at = text.find(u"<:", at + 2)) {
        const std::size_t end = text.find(u":>", at + 2);
        if (end != std::u16string_view::npos &&
            text.substr(at + 2, end - at - 2).find_first_of(u"<\n") == std::u16string_view::npos) {
            names.emplace_back(text.substr(at + 2, end - at - 2));
        }
    }
    return names;
}

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(from); at != std::u16string_view::npos; at = text.find(from, copied)) {
        out.append(text.substr(copied, at - copied));
        out.append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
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
