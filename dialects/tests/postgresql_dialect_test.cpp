// The PostgreSQL dialect's constant answers, names and object-list rows
// without a server; the session paths run against the throw-away server in
// dialects/odbc_tests.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/object_cache.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/tests/catalog_test_support.h"

namespace {

using catalog_test::MakeObject;

// The top bit together with 0x318FE, the value that GetSupportedObjectTypes answers below, so this
// mask asks for all the types the dialect supports.
constexpr DWORD kSchemaObjectMask = 0x800318FE;
// Has the same top bit but fewer types: sequences and triggers fall away, as the last case of the
// object-list test shows.
constexpr DWORD kSystemObjectMask = 0x80000C06;
// The flag values are written out here as numbers, so a change of the bits that the dialect puts
// into a cached object's flags makes the object-list test fail.
constexpr std::int32_t kTemporaryFlag = 0x1;
constexpr std::int32_t kCatalogFlag = 0x10000;
constexpr std::int32_t kWithOidsFlag = 0x20000;

// The explorer and script texts by index, past both ends of the range.
TEST(PostgreSqlDialect, DialectStringsOfBothSchemaDialects) {
    // Both dialects run through one table, which shows where they differ: the variable prefix, the
    // quote pair and the string quote. Index 0 and index 14 lie just outside the range and must
    // give an empty text, not a null pointer, since the answer is converted without a check.
    CPostgreSqlScriptor pg;
    CMySqlScriptor mysql;
    // clang-format off
    const struct { int index; const char* pg; const char* mysql; } kCases[] = {
        {0,                         "",        ""},
        {DIALECT_DATABASE_FOLDER,   "Schemas", "Schemas"},
        {DIALECT_ROUTINE_SEPARATOR, "(",       "("},
        {DIALECT_DEFAULT_OWNER,     "",        ""},
        {DIALECT_VARIABLE_PREFIX,   "l_",      "@"},
        {DIALECT_QUOTE_PAIR,        "\"\"",    "``"},
        {DIALECT_SUBST_OPEN,        "$(",      "$("},
        {DIALECT_SUBST_CLOSE,       ")",       ")"},
        {DIALECT_SUBST_OPEN2,       "",        ""},
        {DIALECT_SUBST_CLOSE2,      "",        ""},
        {DIALECT_STATEMENT_END,     ";\n",     ";\n"},
        {DIALECT_PART_END,          ";\n\n",   ";\n\n"},
        {DIALECT_EXEC_LINE_END,     "\r\n",    "\r\n"},
        {DIALECT_STRING_QUOTE,      "'",       "\\"},
        {14,                        "",        ""},
    };
    // clang-format on
    for (const auto& c : kCases) {
        // The trace names the index, because the texts alone would not tell which row failed:
        // several of them are empty.
        SCOPED_TRACE(c.index);
        EXPECT_EQ(U8(pg.GetDialectString(c.index)), c.pg);
        EXPECT_EQ(U8(mysql.GetDialectString(c.index)), c.mysql);
    }
}

// The constant answers; with every schema loaded, completion also offers
// schema-qualified names, and nothing else changes.
TEST(PostgreSqlDialect, ConstantAnswersAndLoadAllSchemas) {
    // The two masks differ in a single bit, 0x490014 - 0x410014 = 0x80000, which is the one for
    // schema-qualified names in completion.
    const struct {
        const char* name;
        DWORD exec_flags;
        DWORD mask;
    } kCases[] = {
        {"current_schema", 0, 0x410014},
        {"all_schemas", EXEC_LOAD_ALL_SCHEMAS, 0x490014},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CPostgreSqlScriptor dialect;
        // The command is null, so the session takes nothing from a server and the flags passed
        // here are what tells the two cases apart.
        dialect.InitSession(nullptr, static_cast<std::int32_t>(c.exec_flags), u"");
        // Asks for one bit at a time over the whole width, so a capability too many fails just as
        // a missing one does, and the message names the bit. The 1 is an unsigned DWORD, which
        // keeps the shift into bit 31 well defined.
        for (int bit_index = 0; bit_index < 32; ++bit_index) {
            const DWORD bit = DWORD{1} << bit_index;
            EXPECT_EQ(dialect.HasCapability(bit), (c.mask & bit) != 0) << "capability 0x" << std::hex << bit;
        }
        // From here on the expected values are the same in both cases: loading all schemas must
        // not change the types, the comment style or the quoting.
        EXPECT_EQ(dialect.GetSupportedObjectTypes(), 0x318FEu);
        EXPECT_EQ(dialect.GetCommentStyles(), COMMENT_DASHES);
        EXPECT_EQ(dialect.GetQuotingRule(), QUOTE_MIXED_CASE | QUOTE_UPPER_CASE);
        for (const int kind : {TK_KW_IF, TK_KW_WHILE, TK_KW_LOOP, TK_KW_REPEAT}) {
            EXPECT_TRUE(dialect.IsCompoundBlockKeyword(kind)) << kind;
        }
        // BEGIN is asked about separately because it must not count among the compound block
        // keywords, unlike the four above.
        EXPECT_FALSE(dialect.IsCompoundBlockKeyword(TK_KW_BEGIN));
        EXPECT_TRUE(dialect.IsProcedureKeyword(TK_KW_PROCEDURE));
    }
}

// The server information pages, each backed by a row of the operation table.
TEST(PostgreSqlDialect, ServerItemsOfBothSchemaDialects) {
    // Compares the complete list of pages for each dialect, so a page added, dropped or moved
    // shows up. "Processes" has operation 50 in both, while the pages numbered from 10000 up
    // differ between the two.
    CPostgreSqlScriptor pg;
    CMySqlScriptor mysql;
    const struct {
        const char* name;
        CSQLScriptor* dialect;
        std::vector<std::string> items;
    } kCases[] = {
        {"postgresql",
         &pg,
         {"Processes 50", "Locks 51", "Blocking Sessions 10009", "Database Load 10010", "Table Size 10011"}},
        {"mysql", &mysql, {"Processes 50", "Server Status 10000", "Global Variables 10001", "Session Variables 10002"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> items;
        // The list is a plain array without a length; an entry with a null caption ends it, and a
        // list lacking that entry would be read past its end.
        for (const SServerInfoItem* item = c.dialect->GetServerInfoItems(); item->Caption != nullptr; ++item) {
            items.push_back(U8(item->Caption) + " " + std::to_string(item->Operation));
            // A page is of use only if its operation can be run, so an item whose number has no
            // supported operation fails here even when the list itself matches.
            EXPECT_TRUE(c.dialect->IsOperationSupported(item->Operation)) << U8(item->Caption);
        }
        EXPECT_EQ(items, c.items);
    }
}

// The whole name is compared, without regard to case, and replaced by a fixed upper-case short
// form. What does not match comes back untouched: "BOOLEAN" becomes "BOOL", but "bool" keeps its
// lower case.
TEST(PostgreSqlDialect, NormalizeTypeNameShortensTheLongForms) {
    CPostgreSqlScriptor dialect;
    const struct {
        const char16_t* type;
        const char* normal;
    } kCases[] = {
        {u"character varying", "VARCHAR"},
        {u"BOOLEAN", "BOOL"},
        {u"timestamp without time zone", "TIMESTAMP"},
        {u"Timestamp With Time Zone", "TIMESTAMPTZ"},
        {u"time without time zone", "TIME"},
        {u"TIME WITH TIME ZONE", "TIMETZ"},
        // Anything else stays as it is, a modifier or extra blank included.
        {u"character varying(20)", "character varying(20)"},
        {u"time  with time zone", "time  with time zone"},
        {u"bool", "bool"},
        {u"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(U8(c.type));
        EXPECT_EQ(U8(dialect.NormalizeTypeName(CString(c.type)).View()), c.normal);
    }
}

// Positional parameters are local variables for the editor; dollar-quote
// tags are not. '$' and '#' are word characters, as in the server's names.
TEST(PostgreSqlDialect, DollarWordsAndIdentifierCharacters) {
    // The dollar at the end decides: "$tag$" closes with one and is a tag, "$body" does not and
    // counts as a variable although no number follows. "a$1" does not begin with a dollar and is
    // an ordinary word.
    CPostgreSqlScriptor dialect;
    const struct {
        const char16_t* text;
        DWORD kind;
    } kNames[] = {
        {u"$10", KW_LOCAL_VARIABLE},
        {u"$tag$", 0},
        {u"$body", KW_LOCAL_VARIABLE},
        {u"a$1", 0},
    };
    for (const auto& c : kNames) {
        SCOPED_TRACE(U8(c.text));
        // The length is passed beside the pointer and counts characters without the terminating
        // zero; for "$10" it is 3.
        EXPECT_EQ(dialect.ClassifyName(c.text, static_cast<int>(std::u16string_view(c.text).size())), c.kind);
    }
    // A bare name takes "_" anywhere and "$" after its first character; "#"
    // and "@" are operators to the server, so a name holding one is quoted.
    EXPECT_TRUE(dialect.IsIdentifierChar(u'_', /*first_position=*/true));
    // The same character gives two answers by position: "a$1" can be written bare, while a name
    // that begins with a dollar needs quotes.
    EXPECT_TRUE(dialect.IsIdentifierChar(u'$', /*first_position=*/false));
    EXPECT_FALSE(dialect.IsIdentifierChar(u'$', /*first_position=*/true));
    // The dot has to be among these: left bare, it would be read as the separator between schema
    // and name. A blank or a quote would likewise end the name early.
    for (const char16_t ch : std::u16string_view(u"#@-. \"'%")) {
        EXPECT_FALSE(dialect.IsIdentifierChar(ch, /*first_position=*/false)) << static_cast<char>(ch);
    }
}

// NAME_WITH_OWNER writes the schema whenever there is one, NAME_OWNER_IF_OTHER only when it is not
// the current one. An owner entry is itself the schema, so it is written once and not as
// "sales.sales". NAME_QUOTED looks at each part by itself: in archive."order items" only the part
// with the blank gets quotes.
TEST(PostgreSqlDialect, QualifiedNames) {
    const struct {
        const char* name;
        SDbObject object;
        DWORD flags;
        const char* written;
    } kCases[] = {
        {"owner_entry_alone", MakeObject(u"sales", u"sales", u"sales", OBJ_OWNER_ENTRY), NAME_WITH_OWNER, "sales"},
        {"schema_forced", MakeObject(u"public", u"public", u"t", OBJ_TABLE), NAME_WITH_OWNER, "public.t"},
        {"no_schema_to_force", MakeObject(u"", u"", u"t", OBJ_TABLE), NAME_WITH_OWNER, "t"},
        // "Sales" is another schema than the current "sales": left out, the
        // name would reach the current one's table.
        {"other_schema_by_case", MakeObject(u"Sales", u"Sales", u"t", OBJ_TABLE), NAME_OWNER_IF_OTHER, "Sales.t"},
        {"current_schema", MakeObject(u"sales", u"sales", u"t", OBJ_TABLE), NAME_OWNER_IF_OTHER, "t"},
        {"every_part_quoted", MakeObject(u"Archive", u"Archive", u"Orders", OBJ_TABLE), NAME_WITH_OWNER | NAME_QUOTED,
         "\"Archive\".\"Orders\""},
        {"plain_parts_stay_plain", MakeObject(u"archive", u"archive", u"order items", OBJ_TABLE),
         NAME_OWNER_IF_OTHER | NAME_QUOTED, "archive.\"order items\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CPostgreSqlScriptor dialect;
        // The current schema is kept in CurrentDatabase, and NAME_OWNER_IF_OTHER compares with it.
        // It has to be set before the name is formatted, or "sales" would not be recognised as the
        // current one.
        dialect.CurrentDatabase.Assign(u"sales");
        CString out;
        EXPECT_EQ(U8(dialect.FormatQualifiedName(c.object, out, c.flags)), c.written);
    }
}

// Completion's owner filter: a scope admits its own owner; without one the
// current schema's objects pass (every schema's with "LoadAllSchemas"),
// and pg_catalog objects and owner entries always do.
TEST(PostgreSqlDialect, OwnerFilterWithAndWithoutAllSchemas) {
    // Declared ahead of the table because its rows hold pointers to these two objects, which
    // therefore have to live as long as the table does.
    const SDbObject scope_sales = MakeObject(u"SALES", u"SALES", u"t", OBJ_TABLE);
    const SDbObject scope_unowned = MakeObject(u"", u"", u"t", OBJ_TABLE);
    const struct {
        const char* name;
        SDbObject object;
        const SDbObject* scope;
        // Without a scope the filter has to admit the current schema: 0x1 and 0x4 do, 0x2 does
        // not, and loading all schemas does not make up for the missing bit. A catalog object or
        // an owner entry passes even with 0.
        DWORD filter;
        bool current_only; // without "LoadAllSchemas"
        bool all_schemas;  // with it
    } kCases[] = {
        {"scope_same_owner", MakeObject(u"SALES", u"SALES", u"t", OBJ_TABLE), &scope_sales, 0, true, true},
        // Catalog names: the server's sales and "SALES" are two schemas.
        {"scope_case_twin", MakeObject(u"sales", u"sales", u"t", OBJ_TABLE), &scope_sales, 0, false, false},
        {"scope_other_owner", MakeObject(u"hr", u"hr", u"t", OBJ_TABLE), &scope_sales, 1, false, false},
        {"scope_without_owner", MakeObject(u"", u"", u"t", OBJ_TABLE), &scope_unowned, 1, false, false},
        {"current_schema_bit_1", MakeObject(u"Sales", u"Sales", u"t", OBJ_TABLE), nullptr, 0x1, true, true},
        {"current_schema_bit_4", MakeObject(u"sales", u"sales", u"t", OBJ_TABLE), nullptr, 0x4, true, true},
        {"current_schema_no_bit", MakeObject(u"sales", u"sales", u"t", OBJ_TABLE), nullptr, 0x2, false, false},
        {"other_schema", MakeObject(u"hr", u"hr", u"t", OBJ_TABLE), nullptr, 0x1, false, true},
        {"catalog_object", MakeObject(u"pg_catalog", u"pg_catalog", u"now", OBJ_FUNCTION, kCatalogFlag), nullptr, 0,
         true, true},
        {"owner_entry", MakeObject(u"hr", u"hr", u"hr", OBJ_OWNER_ENTRY), nullptr, 0, true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CPostgreSqlScriptor dialect;
        dialect.CurrentDatabase.Assign(u"sales");
        // The order matters: the first answer is taken before the session gets its flag, the
        // second afterwards from the same dialect. With a scope the two agree, so a scope is not
        // widened by loading all schemas. Two empty owners do not count as equal:
        // "scope_without_owner" is refused both times.
        EXPECT_EQ(dialect.MatchesOwnerFilter(c.object, c.scope, c.filter), c.current_only);
        dialect.InitSession(nullptr, static_cast<std::int32_t>(EXEC_LOAD_ALL_SCHEMAS), u"");
        EXPECT_EQ(dialect.MatchesOwnerFilter(c.object, c.scope, c.filter), c.all_schemas);
    }
}

// Object-list rows: name, schema, kind, is-system, estimated rows, a
// routine's specific name, oid, has-oids.
TEST(PostgreSqlDialect, ObjectListRowsBecomeCacheEntries) {
    // The order is the contract with LoadObjectRows. Columns without a type hold text, so the kind
    // and even the is-system mark arrive as text, while rows, oid and has-oids are numbers.
    const std::vector<SFakeColumn> columns = {{u"relname"},        {u"nspname"},          {u"kind"},
                                              {u"system"},         {u"rows", DSV_INT64},  {u"specific"},
                                              {u"oid", DSV_INT64}, {u"has_oids", DSV_INT}};
    const SFakeValue null;
    // Takes the row count and the specific name as ready values because either can be null; the
    // oid and the has-oids mark are plain numbers in each row.
    auto row = [&](const char16_t* name, const char16_t* schema, const char16_t* kind, const char16_t* system,
                   SFakeValue rows, SFakeValue specific, std::int64_t oid, std::int32_t has_oids) {
        return std::vector<SFakeValue>{CString(name), CString(schema), CString(kind), CString(system),
                                       rows,          specific,        oid,           has_oids};
    };
    // Ten rows go in, but the expected entries below are nine: the kind "AGGREGATE" gives no
    // entry. "LOCAL TEMPORARY" is a table with a flag, "QSEQUENCE" a sequence, and the bare "S" a
    // view.
    const std::vector<std::vector<SFakeValue>> rows = {
        row(u"orders", u"sales", u"BASE TABLE", u"0", std::int64_t{120}, null, 16385, 0),
        row(u"legacy", u"sales", u"BASE TABLE", u"0", null, null, 16390, 1),
        row(u"scratch", u"pg_temp_3", u"LOCAL TEMPORARY", u"0", std::int64_t{5}, null, 16392, 0),
        row(u"ids", u"sales", u"QSEQUENCE", u"0", std::int64_t{1}, null, 16394, 0),
        row(u"big_orders", u"sales", u"VIEW", u"0", std::int64_t{0}, null, 16396, 0),
        row(u"twice", u"sales", u"FUNCTION", u"0", null, CString(u"twice_16400"), 16400, 0),
        row(u"orders_touch", u"sales", u"TRIGGER", u"0", null, null, 16402, 0),
        row(u"total", u"sales", u"AGGREGATE", u"0", null, null, 16404, 0),
        row(u"pg_class", u"pg_catalog", u"BASE TABLE", u"1", std::int64_t{400}, null, 1259, 0),
        row(u"tables", u"information_schema", u"S", u"1", null, null, 13200, 0),
    };
    // name, type, flags, id, parent, row count with "DisplayRowCount"
    struct SEntry {
        const char* name;
        OBJECT_TYPE type;
        std::int32_t flags;
        std::int32_t id;
        const char* parent;
        double rows;
    };
    // A null row count becomes -1 and so stays apart from a real 0, as "legacy" and "big_orders"
    // show. Both system rows get OBJ_SYSTEM, but the catalog flag goes to pg_class alone and not
    // to the information_schema view. The specific name of "twice" lands in the parent field.
    const std::vector<SEntry> kSchemaEntries = {
        {"orders", OBJ_TABLE, 0, 16385, "", 120},
        {"legacy", OBJ_TABLE, kWithOidsFlag, 16390, "", -1},
        {"scratch", OBJ_TABLE, kTemporaryFlag, 16392, "", 5},
        {"ids", OBJ_SEQUENCE, 0, 16394, "", 1},
        {"big_orders", OBJ_VIEW, 0, 16396, "", 0},
        {"twice", OBJ_FUNCTION, 0, 16400, "twice_16400", -1},
        {"orders_touch", OBJ_TRIGGER, 0, 16402, "", -1},
        {"pg_class", OBJ_TABLE | OBJ_SYSTEM, kCatalogFlag, 1259, "", 400},
        {"tables", OBJ_VIEW | OBJ_SYSTEM, 0, 13200, "", -1},
    };
    const struct {
        const char* name;
        DWORD mask;
        bool row_counts;
        // Empty stands for all of kSchemaEntries, so a case lists names only when its mask drops
        // some. The last case also keeps "orders" and other objects that are not system ones: the
        // mask picks by type.
        std::vector<std::string> kept;
    } kCases[] = {
        {"schema_list_with_row_counts", kSchemaObjectMask, true, {}},
        {"schema_list", kSchemaObjectMask, false, {}},
        {"system_list_keeps_tables_views_routines",
         kSystemObjectMask,
         false,
         {"orders", "legacy", "scratch", "big_orders", "twice", "pg_class", "tables"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_POSTGRESQL);
        command.AddResponse(FakeRows(u"LIST", columns, rows));
        // LoadObjectRows reads the result that is open on the command, so the statement has to run
        // first. "LIST" is only the key that finds the fake answer.
        ASSERT_TRUE(command.Execute(u"LIST", 0));
        CPostgreSqlScriptor dialect;
        // Row counts are kept only with this flag; it has to be set before the rows are loaded,
        // since the numbers are stored then.
        dialect.InitSession(nullptr, c.row_counts ? static_cast<std::int32_t>(EXEC_DISPLAY_ROW_COUNT) : 0, u"");
        KObjectCache cache;
        ASSERT_TRUE(dialect.LoadObjectRows(&command, cache, c.mask));
        std::vector<std::string> loaded;
        for (const SDbObject& object : cache) {
            loaded.push_back(U8(object.name));
        }
        std::vector<std::string> expected_names = c.kept;
        if (expected_names.empty()) {
            for (const SEntry& entry : kSchemaEntries) {
                expected_names.push_back(entry.name);
            }
        }
        // Both lists are sorted so that the comparison does not depend on the order in which the
        // cache walks its objects.
        std::sort(loaded.begin(), loaded.end());
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(loaded, expected_names);
        for (const SEntry& entry : kSchemaEntries) {
            const SDbObject* object = cache.FindByName(U16(entry.name).c_str());
            // An entry the mask left out is skipped here. This hides no loss, because the
            // comparison of names above has already failed if an expected object is missing.
            if (object == nullptr) {
                continue;
            }
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(object->type, entry.type);
            EXPECT_EQ(object->flags, entry.flags);
            EXPECT_EQ(object->id, entry.id);
            EXPECT_EQ(U8(object->parent), entry.parent);
            // The row has a single schema column, and it fills both fields.
            EXPECT_EQ(U8(object->owner), U8(object->schema));
            // Without the flag the number is -1 for each object, even for "orders", whose row says
            // 120. Comparing doubles exactly is sound because these small whole numbers have exact
            // values.
            EXPECT_EQ(object->number, c.row_counts ? entry.rows : -1.0);
        }
    }
}

} // namespace
