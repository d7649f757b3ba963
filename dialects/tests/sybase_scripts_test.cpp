// The ASE dialect's catalog readers and object scripts without a server:
// catalog rows written from the server's system-table documentation,
// answered to the template queries the dialect sends, and the scripts
// compared whole. Names are awkward on purpose: blanks, mixed case,
// apostrophes and letters outside ASCII.

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/sybase/dialect_sybase.h"
#include "dialects/tests/catalog_test_support.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/utf_text.h"

namespace {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::HasSubstr;
using ::testing::Not;

using ASE = CSQLSybaseScriptor;

// The fixture is handed one of these numbers together with an operation and an object, and answers
// that query with the rows of the test. The value has to be the number of the block the dialect
// picks for its version level, which is why some queries have a second constant below.
constexpr int kColumnsQuery = 229;
constexpr int kKeysQuery = 233;
constexpr int kIndexDetailsQuery = 235; // 15.0 and later
constexpr int kForeignKeysQuery = 244;
constexpr int kDependenciesQuery = 245;
constexpr int kPermissionsQuery = 246;
constexpr int kDefaultsQuery = 247;
constexpr int kChecksQuery = 248;
constexpr int kRulesQuery = 249;
constexpr int kComputedQuery = 252; // 15.0 and later
constexpr int kStorageQuery = 254;  // before 15.5
// Level 0 is answered with these three older numbers. The index details keep the old number at
// level 1 too, while the key query 233 serves levels 0, 1 and 2 alike.
constexpr int kColumnsQuery0 = 228; // before 12.5, and the details and computed columns of then
constexpr int kIndexDetailsQuery0 = 234;
constexpr int kComputedQuery0 = 251;

// Object flags of the cache entries.
constexpr std::int32_t kProxyExisting = 0x100;
// For procedures and functions these flags choose the last word of the sp_procxmode statement,
// chained or anymode. A trigger that carries the chained flag still gets no such statement.
constexpr std::int32_t kChained = 0x200, kAnyMode = 0x400;
// An object with this flag is written by its bare name, without database or owner, and its catalog
// queries go to the dialect's TempDatabase.
constexpr std::int32_t kTemporary = 0x1;

// What a script that writes a name in double quotes starts with: without it
// a session with quoted identifiers off reads the name as a string.
constexpr const char* kQuotedOn = "SET QUOTED_IDENTIFIER ON\nGO\n\n";

// ---- Catalog rows ------------------------------------------------------------------------------------------

struct SColumnSpec {
    // The specs borrow their text as plain pointers, and ColumnRows copies it into CString cells.
    // Text that is not a literal has to stay alive and unmoved until ColumnRows has run.
    const char16_t* name;
    const char16_t* type;
    // The samples with 101 stand for types defined by users. The script writes such a type by its
    // name alone, with no length and no IDENTITY, even when precision or the identity bit is set.
    std::int32_t user_type;
    // The length is in bytes, so the two-byte character types are written with half of it: a
    // univarchar of 200 becomes UNIVARCHAR (100), a varchar of 30 stays VARCHAR (30).
    std::int32_t length = 0;
    std::int32_t variable = 0;
    SFakeValue precision = kNull;
    SFakeValue scale = kNull;
    // Setting 0x80 replaces the default 8 instead of adding to it, so such a column is both an
    // identity and NOT NULL. A spec that leaves the status out describes a nullable column.
    std::int32_t status = 8; // 8 nullable, 0x80 identity
    // This matters for procedure parameters: 1 marks an input parameter, 2 an output parameter,
    // and a row with 0 is a result column that the parameter reader drops.
    std::int32_t status2 = 0;
};

// Column ids are counted from 1 in the order of the specs. Default, check, rule and computed rows
// refer to columns by that number, so inserting a column in a test's list shifts the ids those
// rows must use.
SFixtureRows ColumnRows(const std::vector<SColumnSpec>& specs) {
    std::vector<std::vector<SFakeValue>> rows;
    std::int32_t colid = 0;
    for (const SColumnSpec& spec : specs) {
        // The cells follow the order of the names in the header string below; a change to one
        // needs the same change in the other.
        rows.push_back({CString(spec.name), CString(spec.type), 0, spec.length, spec.variable, spec.precision,
                        spec.scale, ++colid, spec.user_type, spec.status, spec.status2});
    }
    return FixtureRows("name, type_name, type:int, length:int, variable:int, prec:int, scale:int, colid:int, "
                       "usertype:int, status:int, status2:int",
                       std::move(rows));
}

// Rows of the default, check and rule queries: object, colid, text, id.
struct SConstraintSpec {
    // A text too long for one catalog row comes as several specs with the same name, column and
    // id, and the reader joins them in row order.
    const char16_t* name;
    // A check with a column number is written in the line of that column. With 0 it belongs to the
    // table and gets a line of its own after the columns.
    std::int32_t column;
    const char16_t* text;
    std::int32_t id;
};
// Rows keep the order of the specs, because the pieces of one text carry no sequence number and
// can only be joined in the order they arrive.
SFixtureRows ConstraintRows(const std::vector<SConstraintSpec>& specs) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SConstraintSpec& spec : specs) {
        rows.push_back({CString(spec.name), spec.column, CString(spec.text), spec.id});
    }
    return FixtureRows("name, colid:int, text, id:int", std::move(rows));
}

// One index: its key columns (a name and "ASC" or "DESC" each) and details.
struct SIndexSpec {
    // As the expected scripts show, status 0x800 makes a primary key, 0x2 a unique key and 0x10 a
    // clustered one. In status2, 0x2 turns a unique index into a UNIQUE constraint and 0x200 makes
    // that constraint clustered.
    const char16_t* name;
    std::vector<std::pair<CString, const char16_t*>> columns;
    std::int32_t status = 0;
    std::int32_t status2 = 0;
    // Zero means that no fill factor was set, and the script then has neither a FILLFACTOR option
    // nor an sp_chgattribute statement for the index.
    std::int32_t fill_factor = 0;
    std::int32_t max_rows = 0;
    // The segment is written as a quoted string, ON 'default', with an apostrophe in its name
    // doubled: seg'one gives ON 'seg''one'.
    const char16_t* segment = u"default";
};

// The query gives one row for each index with up to 31 key columns side by side, as c1, o1, c2, o2
// and so on. The row holds neither name nor id of its index, so it has to be paired with the
// detail row at the same place.
SFixtureRows KeyRows(const std::vector<SIndexSpec>& specs) {
    std::string columns;
    for (int pair = 1; pair <= 31; ++pair) {
        // The std::string around "c" is needed: without it the line would add two character
        // pointers, which does not compile.
        columns += (pair > 1 ? ", " : "") + std::string("c") + std::to_string(pair) + ", o" + std::to_string(pair);
    }
    std::vector<std::vector<SFakeValue>> rows;
    for (const SIndexSpec& spec : specs) {
        std::vector<SFakeValue> cells;
        for (const auto& [name, order] : spec.columns) {
            cells.push_back(name);
            cells.push_back(CString(order));
        }
        // Each row must fill the 31 pairs of the header, hence 62 cells. An index on two columns
        // brings 4 cells and gets 60 nulls; a spec with more than 31 columns would lose the rest
        // here without a message.
        cells.resize(62, kNull);
        rows.push_back(std::move(cells));
    }
    return FixtureRows(columns, std::move(rows));
}

// This must be given the same specs in the same order as KeyRows, since index numbers are counted
// from 1 by position. The table id lets the dialect recognise names made by the server: with
// 480001710, the name Order_Li_4800017101 holds the id and is left out of the script.
SFixtureRows IndexDetailRows(const std::vector<SIndexSpec>& specs, std::int32_t table_id) {
    std::vector<std::vector<SFakeValue>> rows;
    std::int32_t indid = 0;
    for (const SIndexSpec& spec : specs) {
        rows.push_back({CString(spec.name), spec.status, spec.status2, CString(spec.segment), ++indid, table_id,
                        spec.fill_factor, spec.max_rows});
    }
    return FixtureRows("name, status:int, status2:int, segment, indid:int, id:int, fill_factor:int, maxrows:int",
                       std::move(rows));
}

// When the name ends in the key's own id, the server made it and the script drops the CONSTRAINT
// part. A null database means the referenced table lies in the same one and is written without a
// database prefix.
struct SForeignKeySpec {
    const char16_t* name;
    std::int32_t id;
    const char16_t* referenced_table;
    const char16_t* columns;            // as the query joins them, trailing commas and all
    const char16_t* referenced_columns; // likewise
    SFakeValue referenced_database = kNull;
    const char16_t* referenced_owner = u"dbo";
};
// An empty owner next to a database leaves two dots in the written name, as in Archiv.."Alt Kopf",
// so the empty string is a case of its own and not the same as dbo.
SFixtureRows ForeignKeyRows(const std::vector<SForeignKeySpec>& specs) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SForeignKeySpec& spec : specs) {
        rows.push_back({CString(spec.name), spec.id, spec.referenced_database, CString(spec.referenced_owner),
                        CString(spec.referenced_table), CString(spec.columns), CString(spec.referenced_columns)});
    }
    return FixtureRows("name, constrid:int, pmrydbname, owner, reftable, columns, refcolumns", std::move(rows));
}

// The rows hold just the name and the identity bit 0x80. An empty list is a valid answer and means
// that the table has no identity column.
SFixtureRows IdentityRows(const std::vector<const char16_t*>& names) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const char16_t* name : names) {
        rows.push_back({CString(name), 0x80});
    }
    return FixtureRows("col_name, Status:int", std::move(rows));
}

// Each text becomes one row, which is how a test cuts a source text into pieces at a place of its
// choosing.
SFixtureRows TextRows(const std::vector<const char16_t*>& texts) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const char16_t* text : texts) {
        rows.push_back({CString(text)});
    }
    return FixtureRows("text", std::move(rows));
}

// An answer with column names and no rows stands for a query that succeeded and found nothing.
// That differs from a refused query, which can make the whole script fail.
SFixtureRows NoRows(const char* columns) {
    return FixtureRows(columns, {});
}

// 30 "x" characters and the number: a long name that still says which.
CString LongName(int number) {
    // LongName(7) is 39 characters long: 30 for the x's, 8 for "_column_" and 1 for the digit. The
    // number at the end keeps the names distinct.
    CString name(u'x', 30);
    name += u"_column_";
    AppendInt(name, number);
    return name;
}

// ---- Running the dialect ---------------------------------------------------------------------------------

// A dialect at a version level with the fixture installed in its command.
// The database of the objects is the session's, so no operation switches.
struct SRun {
    // The fixture and the dialect must get the same level. The fixture works out the expected
    // statements from the template at that level, and a dialect at another level could pick other
    // blocks.
    explicit SRun(int level) : fixture(kSybaseCatalogTemplate, level) {
        dialect.VersionLevel = level;
        // The session default: quoted identifiers on, so the catalog
        // queries about quoted names are sent as they are.
        dialect.ExecFlags = EXEC_QUOTED_IDENTIFIER;
        dialect.CurrentDatabase.Assign(u"Lager");
        // Every catalog operation may begin with the session's reset.
        fixture.AnswerStatement(u"SET ROWCOUNT 0");
    }

    // Installing is put off until the first script or operation, so that a test can register its
    // answers after building the run. The flag lets one run serve several calls, such as an
    // operation followed by a script, without a second installation.
    void Install() {
        if (!installed) {
            EXPECT_EQ(fixture.Install(dialect, command), "");
            installed = true;
        }
    }

    // The script of the object, or "<failed>" when the dialect refused it.
    std::string Script(const SDbObject& object, DWORD script_flags) {
        // The text is copied into a std::string before data_set goes out of scope, so a caller
        // never holds the pointer the dialect returned.
        Install();
        SDBDataSet data_set;
        // A null pointer is the dialect's sign of refusal. It is turned into "<failed>" so that
        // tests can compare success and refusal in the same way.
        const char16_t* script = dialect.BuildObjectScript(&command, object, data_set, script_flags, 0);
        // The report is expected to be empty for refused scripts as well: a refusal planned by the
        // test is part of the conversation and not a mismatch.
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        return script == nullptr ? std::string("<failed>") : U8(script);
    }

    // The caller's data set receives the rows, while the result only says whether the operation
    // succeeded. Tests assert on the result first, because the rows mean nothing after a failure.
    bool Operation(const SDbObject& object, int operation, SDBDataSet& data_set, DWORD flags = 0) {
        Install();
        const bool done = dialect.RunCatalogOperation(&command, object, data_set, operation, flags);
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        return done;
    }

    // The expected script with the dialect's own batch terminators in place
    // of the "\nGO\n\n" it is written with.
    std::string Batches(std::string text) {
        // Tests write their expectations with a fixed terminator, so a different DIALECT_PART_END
        // does not break them. Passing "\nGO\n\n" alone returns the terminator itself, which some
        // tests use to build substrings.
        const std::string go = U8(dialect.GetDialectString(DIALECT_PART_END));
        const std::string written = "\nGO\n\n";
        // The search goes on behind the inserted terminator. If it started at the same place, a
        // terminator that itself contains the written form would be found again and the loop would
        // not end.
        for (std::size_t at = text.find(written); at != std::string::npos; at = text.find(written, at + go.size())) {
            text.replace(at, written.size(), go);
        }
        return text;
    }

    // Members are destroyed in reverse order, so the command goes before the dialect and the
    // fixture it was installed with.
    KCatalogFixture fixture;
    ASE dialect;
    CFakeDbCommand command{DBMS_SYBASE_ASE};
    bool installed = false;
};

// Values come back in row order as UTF-8, so a test can compare a whole column at once and see a
// wrong row count as well as a wrong value.
std::vector<std::string> Column(const SDBDataSet& data_set, int column) {
    std::vector<std::string> values;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        values.push_back(U8(data_set.GetText(row, column)));
    }
    return values;
}

// No defaults, checks, rules or computed columns.
void AnswerNoConstraints(SRun& run, const SDbObject& table, bool defaults = true) {
    // A test that has default rows of its own passes false, so that the default query is not
    // answered a second time with nothing.
    if (defaults) {
        run.fixture.Answer(kDefaultsQuery, OP_COLUMN_DEFAULTS, table, NoRows("name, colid:int, text, id:int"));
    }
    run.fixture.Answer(kChecksQuery, OP_TABLE_CHECKS, table, NoRows("name, colid:int, text, id:int"));
    run.fixture.Answer(kRulesQuery, OP_COLUMN_RULES, table, NoRows("name, colid:int, text, id:int"));
    // This uses the computed-column query of the later levels. A level 0 test cannot call this
    // helper and answers the four queries itself.
    run.fixture.Answer(kComputedQuery, OP_ASE_COMPUTED_COLUMNS, table, NoRows("colid:int, text"));
}

// ---- The table script ------------------------------------------------------------------------------------

// One table with every kind of column and key the script tells apart.
constexpr std::int32_t kTableId = 480001710;

// The place of a column in this list is its id, and the rows further down depend on it: Größe is
// 3, Qty is 4 and Total is 7. The tests with and without storage clauses share these answers, so a
// change here affects both.
void AnswerOrderLines(SRun& run, const SDbObject& table) {
    run.fixture.Answer(
        kColumnsQuery, OP_COLUMNS, table,
        ColumnRows({
            {.name = u"line_id", .type = u"int", .user_type = 7, .length = 4, .status = 0x80},
            {.name = u"OrderNo",
             .type = u"numeric",
             .user_type = 10,
             .length = 6,
             .precision = 10,
             .scale = 0,
             .status = 0},
            {.name = u"Größe", .type = u"varchar", .user_type = 2, .length = 30, .variable = 1},
            {.name = u"Qty", .type = u"smallint", .user_type = 6, .length = 2, .status = 0},
            {.name = u"Stamp", .type = u"timestamp", .user_type = 80, .length = 8, .variable = 1, .status = 0},
            {.name = u"Price", .type = u"money", .user_type = 11, .length = 8},
            {.name = u"Total", .type = u"money", .user_type = 11, .length = 8},
            {.name = u"RowKey", .type = u"id_type", .user_type = 101, .length = 4, .status = 0x80},
            {.name = u"Note Text", .type = u"univarchar", .user_type = 35, .length = 200, .variable = 1},
        }));
    // The two defaults take different paths. The first has a text that starts with DEFAULT and a
    // name ending in its id 496001767, and is written inside the column line without its extra
    // blanks. The second was made by CREATE DEFAULT and is attached by sp_bindefault after the
    // table exists.
    run.fixture.Answer(kDefaultsQuery, OP_COLUMN_DEFAULTS, table,
                       ConstraintRows({
                           {u"dbo.Order_L_Gr_496001767", 3, u"DEFAULT  'M' ", 496001767},
                           {u"dbo.d_zero", 4, u"create default d_zero as 0", 512001824},
                       }));
    // The two ck_qty rows share the id 528001881 and join to "CHECK (Qty >= 0)" in the line of
    // column 4. The ck_price row has column 0 and becomes a separate line ahead of the keys.
    run.fixture.Answer(kChecksQuery, OP_TABLE_CHECKS, table,
                       ConstraintRows({
                           {u"ck_qty", 4, u"CHECK (Qty", 528001881},
                           {u"ck_qty", 4, u" >= 0)", 528001881},
                           {u"ck_price", 0, u"CONSTRAINT ck_price CHECK (Price >= 0)", 544001938},
                       }));
    // A rule is bound by its name, so its text can be empty here. The apostrophe in the name tests
    // both the double quotes around it and the doubling inside the string literal.
    run.fixture.Answer(kRulesQuery, OP_COLUMN_RULES, table, ConstraintRows({{u"dbo.r_it's", 4, u"", 560001995}}));
    // Column 7 is Total. Its definition takes the place of the type and nullability, so the MONEY
    // of the column row does not appear in the script.
    run.fixture.Answer(kComputedQuery, OP_ASE_COMPUTED_COLUMNS, table,
                       FixtureRows("colid:int, text", {{7, CString(u"AS Qty * Price")}}));
    // The three specs cover the three places a key can end up. The first two differ in status
    // alone: 0x812 with status2 0x2 gives a primary key in the table body, 0 gives an index
    // statement after the table. The last is a unique constraint with a descending column.
    const std::vector<SIndexSpec> indexes = {
        {.name = u"Order_Li_4800017101",
         .columns = {{u"line_id", u"ASC"}},
         .status = 0x800 | 0x10 | 0x2,
         .status2 = 0x2},
        {.name = u"ix_price", .columns = {{u"Price", u"ASC"}}, .fill_factor = 80},
        {.name = u"uq_order_line",
         .columns = {{u"OrderNo", u"ASC"}, {u"Note Text", u"DESC"}},
         .status = 0x2,
         .status2 = 0x2},
    };
    // Both queries are fed from one vector, which keeps the key columns and the details of an
    // index in the same row.
    run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, KeyRows(indexes));
    run.fixture.Answer(kIndexDetailsQuery, OP_ASE_INDEX_DETAILS, table, IndexDetailRows(indexes, kTableId));
    run.fixture.Answer(kForeignKeysQuery, OP_ASE_TABLE_FOREIGN_KEYS, table,
                       ForeignKeyRows({{u"fk_lines_order", 576002052, u"Orders", u"OrderNo,Größe,,,,,,,,,,,,,,",
                                        u"OrderNo,Size,,,,,,,,,,,,,,"}}));
    // The identity query is registered with operation 0 because the dialect sends it on its own
    // number and not as a catalog operation.
    run.fixture.Answer(ASE::kIdentityColumnsQuery, 0, table, IdentityRows({u"line_id", u"RowKey"}));
    // Of these cells, 0x8000 in sysstat2 becomes LOCK DATAROWS, 120 becomes EXP_ROW_SIZE and 1000
    // becomes IDENTITY_GAP. Values that are zero or null, such as maxrows and gap, leave no trace
    // in the WITH list.
    run.fixture.Answer(kStorageQuery, OP_ASE_TABLE_STORAGE, table,
                       FixtureRows("sysstat:int, sysstat2:int, sysstat3:int, lobcomp:int, status:int, status2:int, "
                                   "segment:int, segname, maxrows:int, exprow:int, gap:int, idgap:int",
                                   {{0, 0x8000, 0, 0, 0, 0, 1, CString(u"default"), 0, 120, kNull, 1000}}));
}

// The server-named primary key without CONSTRAINT, the unique constraint
// in the body, the inline DEFAULT against the bound default and the rule
// with an apostrophe bound after the indexes, the timestamp without
// nullability, the identity of a user type without IDENTITY, the computed
// column without a type, the two-column foreign key without the commas the
// query leaves, and the index with fill factor 80: its WITH list and its
// sp_chgattribute.
TEST(SybaseScripts, TableWithKeysBindingsAndStorage) {
    // The keyword case holds as long as this object lives, so it needs a name: an unnamed
    // temporary would end at the semicolon, before the script is built.
    KKeywordCaseScope upper(/*lower=*/false);
    // Level 2 lies between the version marks of the constants: it reads the index details of 15.0
    // and later and the storage query from before 15.5.
    SRun run(/*level=*/2);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"Order Line's", OBJ_TABLE);
    AnswerOrderLines(run, table);
    // Types line up behind the longest name as written, quotes included. "Note Text" takes 11
    // characters with its quotes, so line_id with 7 is followed by 5 blanks. The order of the
    // batches matters too: indexes, then their attributes, then the bindings of defaults and
    // rules.
    EXPECT_EQ(run.Script(table, SCRIPT_CREATE | SCRIPT_WITH_OWNER | SCRIPT_PHYSICAL),
              run.Batches(std::string(kQuotedOn) +
                          "CREATE TABLE dbo.\"Order Line's\"\n"
                          "\t(\n"
                          "\tline_id     INT IDENTITY NOT NULL,\n"
                          "\tOrderNo     NUMERIC (10) NOT NULL,\n"
                          "\tGröße       VARCHAR (30) DEFAULT 'M' NULL,\n"
                          "\tQty         SMALLINT NOT NULL CHECK (Qty >= 0),\n"
                          "\tStamp       timestamp,\n"
                          "\tPrice       MONEY NULL,\n"
                          "\tTotal       AS Qty * Price,\n"
                          "\tRowKey      id_type NOT NULL,\n"
                          "\t\"Note Text\" UNIVARCHAR (100) NULL,\n"
                          "\tCONSTRAINT ck_price CHECK (Price >= 0),\n"
                          "\tPRIMARY KEY (line_id) ON 'default',\n"
                          "\tCONSTRAINT uq_order_line UNIQUE (OrderNo, \"Note Text\" DESC) ON 'default',\n"
                          "\tCONSTRAINT fk_lines_order FOREIGN KEY (OrderNo, Größe) REFERENCES dbo.Orders "
                          "(OrderNo, Size)\n"
                          "\t)\n"
                          "\tLOCK DATAROWS\n"
                          "\tWITH EXP_ROW_SIZE = 120, IDENTITY_GAP = 1000\n"
                          "\tON 'default'\n"
                          "GO\n\n"
                          "CREATE NONCLUSTERED INDEX ix_price\n"
                          "\tON dbo.\"Order Line's\" (Price)\n"
                          "\tWITH FILLFACTOR = 80 ON 'default'\n"
                          "GO\n\n"
                          "sp_chgattribute '\"Order Line''s\".ix_price', 'fillfactor', 80\n"
                          "GO\n\n"
                          "sp_bindefault 'dbo.d_zero', '\"Order Line''s\".Qty'\n"
                          "GO\n\n"
                          "sp_bindrule 'dbo.\"r_it''s\"', '\"Order Line''s\".Qty'\n"
                          "GO\n\n"));
}

// Without the storage option the keys carry no segment, the index no WITH
// list, and no sp_chgattribute follows; the foreign key names its table
// without the owner unless asked to.
TEST(SybaseScripts, TableWithoutStorageClauses) {
    // Lower case applies to the keywords and built-in types the dialect writes, not to text taken
    // from the catalog. That is why the check below still reads CHECK in capitals.
    KKeywordCaseScope lower(/*lower=*/true);
    SRun run(/*level=*/2);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"Order Line's", OBJ_TABLE);
    AnswerOrderLines(run, table);
    const std::string script = run.Script(table, SCRIPT_CREATE);
    EXPECT_THAT(script, HasSubstr("\tprimary key (line_id),\n"));
    // The closing parenthesis right behind the foreign key shows that it is the last entry of the
    // body and has no trailing comma.
    EXPECT_THAT(script, HasSubstr("foreign key (OrderNo, Größe) references Orders (OrderNo, Size)\n\t)"));
    EXPECT_THAT(script, HasSubstr("create nonclustered index ix_price\n\ton "));
    // The terminator directly after the column list and sp_bindefault directly after the
    // terminator leave no room for a WITH list, a segment or an extra statement between them.
    EXPECT_THAT(script, HasSubstr("\"Order Line's\" (Price)" + run.Batches("\nGO\n\n") + "sp_bindefault"));
    EXPECT_THAT(script, Not(HasSubstr("sp_chgattribute")));
    EXPECT_THAT(script, Not(HasSubstr("lock datarows")));
    EXPECT_THAT(script, HasSubstr("\tQty         smallint not null CHECK (Qty >= 0),\n"));
}

// A failed column or key query ends the script: no half a table.
TEST(SybaseScripts, RefusedColumnsOrKeysFailTheScript) {
    // Both refusals must give the same result, although they strike at different points: the first
    // before anything was read, the second when the columns are already complete.
    for (const int refused : {kColumnsQuery, kKeysQuery}) {
        SCOPED_TRACE(refused);
        SRun run(/*level=*/2);
        const SDbObject table = MakeObject(u"Lager", u"dbo", u"t", OBJ_TABLE);
        if (refused == kColumnsQuery) {
            run.fixture.Refuse(kColumnsQuery, OP_COLUMNS, table, u"Permission denied");
        } else {
            // For the key query to be reached at all, the column step has to succeed, so the
            // columns and the constraint queries get ordinary answers here.
            run.fixture.Answer(kColumnsQuery, OP_COLUMNS, table,
                               ColumnRows({{.name = u"a", .type = u"int", .user_type = 7, .length = 4}}));
            AnswerNoConstraints(run, table);
            run.fixture.Refuse(kKeysQuery, OP_INDEX_LAYOUT, table, u"Permission denied");
        }
        EXPECT_EQ(run.Script(table, SCRIPT_CREATE), "<failed>");
    }
}

// A table whose column list is empty (OBJECT_ID found no such table) fails
// with an error naming it: an empty CREATE TABLE would pass for its script.
TEST(SybaseScripts, TableWithoutColumnsFailsNamingIt) {
    SRun run(/*level=*/2);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"my.table", OBJ_TABLE);
    // The query itself succeeds and returns no rows. The dialect has to notice the empty list,
    // because no server error comes to its aid.
    run.fixture.Answer(kColumnsQuery, OP_COLUMNS, table, ColumnRows({}));
    AnswerNoConstraints(run, table);
    EXPECT_EQ(run.Script(table, SCRIPT_CREATE), "<failed>");
    // This has to be an assertion that stops the test, since the next lines read the first message
    // and would go out of bounds in an empty list.
    ASSERT_EQ(run.command.messages.size(), 1u);
    EXPECT_EQ(U8(run.command.messages[0].text.View()), "No columns were found for table my.table: its script is not "
                                                       "written.");
    // The positive number marks the message as an error, so the caller can tell it from plain
    // information.
    EXPECT_GT(run.command.messages[0].error, 0);
}

// The key query and the details: each kind of key or index, its
// definition, and its fill-factor statement with the names' apostrophes
// doubled inside the literal.
TEST(SybaseScripts, KeyAndIndexDefinitions) {
    // Here generated is the expected INDEX_NO_NAME value: 1 when the name came from the server and
    // the definition leaves it out, otherwise 0.
    struct SCase {
        const char* name;
        SIndexSpec index;
        std::string kind;
        std::string definition;
        int generated;
    };
    // The expected texts mention clustering only where it departs from the default. A primary key
    // is clustered by default, so 0x812 adds nothing and 0x802, without 0x10, adds NONCLUSTERED. A
    // unique constraint is the reverse, and CLUSTERED appears just for 0x202. Plain indexes spell
    // out either word.
    const std::vector<SCase> cases = {
        {"server-named clustered primary key",
         {.name = u"t_48000171011", .columns = {{u"id", u"ASC"}}, .status = 0x812, .status2 = 0x2},
         "PRIMARY KEY",
         "PRIMARY KEY (id) ON 'default'",
         1},
        {"named non-clustered primary key",
         {.name = u"pk_Bestellung", .columns = {{u"id", u"ASC"}}, .status = 0x802, .status2 = 0x2},
         "PRIMARY KEY",
         "CONSTRAINT pk_Bestellung PRIMARY KEY NONCLUSTERED (id) ON 'default'",
         0},
        {"clustered unique constraint, clustered by status2",
         {.name = u"uq_Größe", .columns = {{u"Größe", u"DESC"}}, .status = 0x2, .status2 = 0x202},
         "UNIQUE",
         "CONSTRAINT uq_Größe UNIQUE CLUSTERED (Größe DESC) ON 'default'",
         0},
        {"unique clustered index with every option",
         {.name = u"ix_all",
          .columns = {{u"a", u"ASC"}, {u"b b", u"ASC"}},
          .status = 0x2 | 0x10 | 0x1 | 0x200 | 0x4 | 0x40,
          .max_rows = 5,
          .segment = u"seg'one"},
         "INDEX",
         "CREATE UNIQUE CLUSTERED INDEX ix_all\n\tON dbo.\"It's\" (a, \"b b\")\n\tWITH MAX_ROWS_PER_PAGE = 5, "
         "IGNORE_DUP_KEY, SORTED_DATA, IGNORE_DUP_ROW, ALLOW_DUP_ROW ON 'seg''one'",
         0},
        {"index with an apostrophe and fill factor 80",
         {.name = u"ix_o'brien", .columns = {{u"name", u"ASC"}}, .fill_factor = 80},
         "INDEX",
         "CREATE NONCLUSTERED INDEX \"ix_o'brien\"\n\tON dbo.\"It's\" (name)\n\tWITH FILLFACTOR = 80 ON 'default'",
         0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope upper(/*lower=*/false);
        SRun run(/*level=*/2);
        const SDbObject table = MakeObject(u"Lager", u"dbo", u"It's", OBJ_TABLE);
        // The table has exactly one index and no foreign keys, so row 0 of the layout is the case
        // under test.
        run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, KeyRows({c.index}));
        run.fixture.Answer(kIndexDetailsQuery, OP_ASE_INDEX_DETAILS, table, IndexDetailRows({c.index}, kTableId));
        run.fixture.Answer(kForeignKeysQuery, OP_ASE_TABLE_FOREIGN_KEYS, table, ForeignKeyRows({}));
        run.fixture.Answer(ASE::kIdentityColumnsQuery, 0, table, IdentityRows({}));
        SDBDataSet keys;
        // The index script reads the layout of its table and writes its
        // own row's definition, with the storage clauses the flags ask for.
        SDbObject index = MakeObject(u"Lager", u"dbo", c.index.name, OBJ_INDEX);
        // An index is scripted through its table: the parent name tells the dialect whose layout
        // to read, and the index's own name then picks the row.
        index.parent = u"It's";
        // The layout is checked on its own before the script. If the script comparison fails while
        // the kind is right, the fault lies in the writing and not in the reading.
        ASSERT_TRUE(run.Operation(table, OP_INDEX_LAYOUT, keys));
        ASSERT_EQ(keys.GetRowCount(), 1);
        EXPECT_EQ(U8(keys.GetText(0, INDEX_KIND)), c.kind);
        EXPECT_EQ(keys.GetIntOrZero(0, INDEX_NO_NAME), c.generated);
        // The quoted-identifier prologue is expected just when the definition contains a double
        // quote, so pk_Bestellung starts directly with its text while every index statement on
        // "It's" needs the prologue.
        EXPECT_EQ(
            run.Script(index, SCRIPT_CREATE | SCRIPT_WITH_OWNER | SCRIPT_PHYSICAL),
            run.Batches((c.definition.find('"') != std::string::npos ? kQuotedOn : "") + c.definition + "\nGO\n\n"));
    }
}

// Foreign keys: a name the server made holds the key's own id and is left
// out; a table of another database is named with it; the column lists lose
// the commas of the empty places.
TEST(SybaseScripts, ForeignKeyDefinitions) {
    KKeywordCaseScope upper(/*lower=*/false);
    // Level 1 still reads the index details by the older number, although the key and foreign key
    // queries are those of the later levels.
    SRun run(/*level=*/1);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"Posten", OBJ_TABLE);
    // With no indexes at all, the layout consists of the foreign keys alone, and the rows 0 and 1
    // checked below are the two keys in the order answered.
    run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, KeyRows({}));
    run.fixture.Answer(kIndexDetailsQuery0, OP_ASE_INDEX_DETAILS, table, IndexDetailRows({}, kTableId));
    // The first name ends in 592002109, which is the id of the key, so CONSTRAINT is left out. The
    // second does not contain its id and keeps its name. The commas stand for unused column places
    // and must vanish without joining or splitting real names.
    run.fixture.Answer(
        kForeignKeysQuery, OP_ASE_TABLE_FOREIGN_KEYS, table,
        ForeignKeyRows({
            {u"Posten_Kopf_592002109", 592002109, u"Kopf", u"KopfNr,,,,,,,,,,,,,,,", u"Nr,,,,,,,,,,,,,,,"},
            {.name = u"fk_archiv",
             .id = 608002166,
             .referenced_table = u"Alt Kopf",
             .columns = u"KopfNr,Größe,,,,,,,,,,,,,,",
             .referenced_columns = u"Nr,Größe,,,,,,,,,,,,,,",
             .referenced_database = CString(u"Archiv"),
             .referenced_owner = u""},
        }));
    run.fixture.Answer(ASE::kIdentityColumnsQuery, 0, table, IdentityRows({}));
    SDBDataSet keys;
    ASSERT_TRUE(run.Operation(table, OP_INDEX_LAYOUT, keys));
    // No owner flag is passed, so the first reference is a bare Kopf although the row names dbo.
    // The second keeps its database, since without it the name would point to a different table.
    EXPECT_EQ(Column(keys, INDEX_DDL),
              (std::vector<std::string>{"FOREIGN KEY (KopfNr) REFERENCES Kopf (Nr)",
                                        "CONSTRAINT fk_archiv FOREIGN KEY (KopfNr, Größe) REFERENCES Archiv..\"Alt "
                                        "Kopf\" (Nr, Größe)"}));
    EXPECT_EQ(Column(keys, INDEX_COLUMNS), (std::vector<std::string>{"KopfNr", "KopfNr, Größe"}));
    EXPECT_EQ(keys.GetIntOrZero(0, INDEX_NO_NAME), 1);
    EXPECT_EQ(keys.GetIntOrZero(1, INDEX_NO_NAME), 0);
}

// Generated text has no fixed capacity: a key list far over a thousand
// characters and bindings far over eight thousand are written whole.
TEST(SybaseScripts, LongKeyListsAndBindingsAreWrittenWhole) {
    SRun run(/*level=*/2);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"wide", OBJ_TABLE);
    std::vector<SColumnSpec> columns;
    // This vector owns the names that the column specs point into. It is filled completely before
    // any pointer is taken, because a growing vector may move its strings and leave the pointers
    // dangling.
    std::vector<CString> names;
    std::vector<SConstraintSpec> defaults;
    constexpr int kColumns = 120;
    for (int number = 1; number <= kColumns; ++number) {
        names.push_back(LongName(number));
    }
    // The same rule holds for the bound defaults: the loop below finishes this vector, and a
    // separate loop after it takes the pointers.
    std::vector<CString> default_names;
    for (int number = 1; number <= kColumns; ++number) {
        columns.push_back({.name = names[number - 1].GetString(), .type = u"int", .user_type = 7, .length = 4});
        CString bound(u"dbo.d_");
        bound += names[number - 1];
        default_names.push_back(bound);
    }
    for (int number = 1; number <= kColumns; ++number) {
        defaults.push_back({default_names[number - 1].GetString(), number, u"create default d as 0", number});
    }
    run.fixture.Answer(kColumnsQuery, OP_COLUMNS, table, ColumnRows(columns));
    run.fixture.Answer(kDefaultsQuery, OP_COLUMN_DEFAULTS, table, ConstraintRows(defaults));
    // The default query already has its 120 rows, so just the checks, rules and computed columns
    // are answered as empty.
    AnswerNoConstraints(run, table, /*defaults=*/false);
    SIndexSpec key{.name = u"pk_wide", .columns = {}, .status = 0x812, .status2 = 0x2};
    CString expected_list;
    // A key row has room for 31 columns, so this is the longest key the query can describe.
    for (int number = 1; number <= 31; ++number) {
        key.columns.emplace_back(names[number - 1], u"ASC");
        if (number > 1) {
            expected_list += u", ";
        }
        expected_list += names[number - 1];
    }
    // The check keeps the test meaningful if LongName changes. The 31 names have 1231 characters,
    // and 30 separators add 60, which gives 1291.
    ASSERT_GT(expected_list.GetLength(), 1023);
    run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, KeyRows({key}));
    run.fixture.Answer(kIndexDetailsQuery, OP_ASE_INDEX_DETAILS, table, IndexDetailRows({key}, kTableId));
    run.fixture.Answer(kForeignKeysQuery, OP_ASE_TABLE_FOREIGN_KEYS, table, ForeignKeyRows({}));
    run.fixture.Answer(ASE::kIdentityColumnsQuery, 0, table, IdentityRows({}));

    const std::string script = run.Script(table, SCRIPT_CREATE);
    EXPECT_THAT(script, HasSubstr("\tCONSTRAINT pk_wide PRIMARY KEY (" + U8(expected_list) + ")\n\t)"));
    std::string bindings;
    for (int number = 1; number <= kColumns; ++number) {
        // Each statement has at least 109 characters before its terminator, so 120 of them come to
        // more than 13000 and pass the 8191 checked below.
        bindings += "sp_bindefault '" + U8(default_names[number - 1]) + "', 'wide." + U8(names[number - 1]) + "'" +
                    run.Batches("\nGO\n\n");
    }
    ASSERT_GT(bindings.size(), 8191U);
    // Without this check a script that was cut short would make the subtraction below wrap around,
    // and substr would throw instead of reporting a failed comparison.
    ASSERT_GE(script.size(), bindings.size());
    // The bindings are the last part of the script, so comparing its end proves that none was
    // dropped, cut or put in another order.
    EXPECT_EQ(script.substr(script.size() - bindings.size()), bindings);
}

// Before 12.5 the server keeps no status2 and no fill factor, and computed
// columns do not exist: the script is made of the older blocks.
TEST(SybaseScripts, TableBefore125) {
    KKeywordCaseScope upper(/*lower=*/false);
    // The level decides which blocks are sent, so the columns, index details and computed columns
    // are registered under their older numbers here, while the default, check, rule and key
    // queries keep theirs.
    SRun run(/*level=*/0);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"Alt", OBJ_TABLE);
    run.fixture.Answer(
        kColumnsQuery0, OP_COLUMNS, table,
        ColumnRows({{.name = u"id", .type = u"int", .user_type = 7, .length = 4, .status = 0x80},
                    {.name = u"Name", .type = u"varchar", .user_type = 2, .length = 40, .variable = 1}}));
    run.fixture.Answer(kDefaultsQuery, OP_COLUMN_DEFAULTS, table, NoRows("name, colid:int, text, id:int"));
    run.fixture.Answer(kChecksQuery, OP_TABLE_CHECKS, table, NoRows("name, colid:int, text, id:int"));
    run.fixture.Answer(kRulesQuery, OP_COLUMN_RULES, table, NoRows("name, colid:int, text, id:int"));
    // The older block returns four columns where the later one returns two. As there are no rows,
    // no column is taken for a computed one.
    run.fixture.Answer(kComputedQuery0, OP_ASE_COMPUTED_COLUMNS, table, NoRows("a, b, c, d"));
    const SIndexSpec key{.name = u"pk_alt", .columns = {{u"id", u"ASC"}}, .status = 0x812, .status2 = 0x2};
    run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, KeyRows({key}));
    run.fixture.Answer(kIndexDetailsQuery0, OP_ASE_INDEX_DETAILS, table, IndexDetailRows({key}, kTableId));
    run.fixture.Answer(kForeignKeysQuery, OP_ASE_TABLE_FOREIGN_KEYS, table, ForeignKeyRows({}));
    run.fixture.Answer(ASE::kIdentityColumnsQuery, 0, table, IdentityRows({u"id"}));
    // No name needs quotes here, so the script begins with CREATE TABLE and has no prologue. The
    // storage option is not set either, and the batch ends right after the closing parenthesis.
    EXPECT_EQ(run.Script(table, SCRIPT_CREATE | SCRIPT_WITH_OWNER), run.Batches("CREATE TABLE dbo.Alt\n"
                                                                                "\t(\n"
                                                                                "\tid   INT IDENTITY NOT NULL,\n"
                                                                                "\tName VARCHAR (40) NULL,\n"
                                                                                "\tCONSTRAINT pk_alt PRIMARY KEY (id)\n"
                                                                                "\t)\n"
                                                                                "GO\n\n"));
}

// The storage query reads the LOB compression level from 15.7 on only, and
// the queries about a temporary object read the session's own tempdb.
TEST(SybaseScripts, DialectPlaceholders) {
    struct SCase {
        int level;
        std::int32_t release;
        bool reads_level;
    };
    // The three cases share level 3 and differ in the release alone, which shows that the level is
    // not enough to decide. A release of 0 must behave like an early one and leave the column out.
    for (const SCase& c : {SCase{3, 5, false}, SCase{3, 0, false}, SCase{3, 7, true}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " release " << c.release);
        ASE dialect;
        dialect.VersionLevel = c.level;
        dialect.ReleaseMark = c.release;
        const CString query(
            dialect.GetObjectQuery(MakeObject(u"Lager", u"dbo", u"t", OBJ_TABLE), OP_ASE_TABLE_STORAGE));
        // Find returns a position, which may be 0, so the test for a match is that the result is
        // not negative.
        EXPECT_EQ(query.Find(u"O.lobcomp_lvl") >= 0, c.reads_level) << U8(query);
        // The neighbouring column is read at each release, so the release takes out one column and
        // leaves the rest of the query alone.
        EXPECT_EQ(query.Find(u"O.sysstat3") >= 0, true);
    }
    ASE dialect;
    dialect.TempDatabase = u"tempdb_2";
    // The placeholder stands both in the FROM clause and inside a string literal, and both have to
    // be replaced by the same database. The text is changed in place.
    CString text(u"SELECT name FROM <:TEMP_DB:>..syscolumns WHERE id = object_id('<:TEMP_DB:>..<:object:>')");
    dialect.SubstitutePlaceholders(MakeObject(u"Lager", u"", u"#work", OBJ_TABLE, kTemporary), text, 0, 0);
    EXPECT_EQ(U8(text), "SELECT name FROM tempdb_2..syscolumns WHERE id = object_id('tempdb_2..#work')");
}

// ---- Proxy tables and source texts --------------------------------------------------------------------------

TEST(SybaseScripts, ProxyTableIsCreatedExisting) {
    KKeywordCaseScope upper(/*lower=*/false);
    SRun run(/*level=*/2);
    // The flag on the object, not the catalog rows, is what turns CREATE TABLE into CREATE
    // EXISTING TABLE and makes the dialect ask for the remote location.
    SDbObject table = MakeObject(u"Lager", u"dbo", u"Remote Stock", OBJ_TABLE, kProxyExisting);
    table.id = 608002166;
    run.fixture.Answer(kColumnsQuery, OP_COLUMNS, table,
                       ColumnRows({{.name = u"item", .type = u"char", .user_type = 1, .length = 10, .status = 0}}));
    AnswerNoConstraints(run, table);
    run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, KeyRows({}));
    run.fixture.Answer(kIndexDetailsQuery, OP_ASE_INDEX_DETAILS, table, IndexDetailRows({}, 0));
    run.fixture.Answer(kForeignKeysQuery, OP_ASE_TABLE_FOREIGN_KEYS, table, ForeignKeyRows({}));
    run.fixture.Answer(ASE::kIdentityColumnsQuery, 0, table, IdentityRows({}));
    // The location becomes a string literal in the script, so the apostrophe in o'stock has to
    // come out doubled.
    run.fixture.Answer(ASE::kProxyLocationQuery, 0, table,
                       FixtureRows("char_value, int_value:int, object_info1:int, object_info2:int",
                                   {{CString(u"REMOTE.stock.dbo.o'stock"), 0, 0, kNull}}));
    EXPECT_EQ(run.Script(table, SCRIPT_CREATE | SCRIPT_WITH_OWNER),
              run.Batches(std::string(kQuotedOn) + "CREATE EXISTING TABLE dbo.\"Remote Stock\"\n"
                                                   "\t(\n"
                                                   "\titem CHAR (10) NOT NULL\n"
                                                   "\t)\n"
                                                   "\tEXTERNAL TABLE AT 'REMOTE.stock.dbo.o''stock'\n"
                                                   "GO\n\n"));
}

// The source comes in pieces, joined as they are, with the white space
// ahead of its first word skipped; routines with an execution mode get
// their sp_procxmode.
TEST(SybaseScripts, SourceTextsAndExecutionModes) {
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        std::int32_t flags;
        // The pieces are cut inside the text on purpose. Nothing may be added between them, so the
        // blank before "from" has to come from the second piece itself.
        std::vector<const char16_t*> pieces;
        std::string script;
    };
    // The first source ends in a line break of its own and the terminator adds another, which
    // explains the empty line before its GO. In the second and third cases the prologue has to
    // stand ahead of the source, not just ahead of sp_procxmode.
    const std::vector<SCase> cases = {
        // The source is kept as the server has it: its quotes alone ask for
        // no prologue, the quoted name of sp_procxmode does.
        {"view with blank lines first",
         OBJ_VIEW,
         0,
         {u"\n\n  \t\ncreate view \"it's view\"\nas select a", u" from t\n"},
         "create view \"it's view\"\nas select a from t\n\nGO\n\n"},
        {"chained procedure",
         OBJ_PROCEDURE,
         kChained,
         {u"create proc \"it's view\" as select 1"},
         std::string(kQuotedOn) +
             "create proc \"it's view\" as select 1\nGO\n\nsp_procxmode dbo.\"it's view\", chained\nGO\n\n"},
        {"function in any mode",
         OBJ_FUNCTION,
         kAnyMode,
         {u"create function \"it's view\" returns int as return 1"},
         std::string(kQuotedOn) +
             "create function \"it's view\" returns int as return 1\nGO\n\nsp_procxmode dbo.\"it's view\", "
             "anymode\nGO\n\n"},
        {"trigger: no execution mode",
         OBJ_TRIGGER,
         kChained,
         {u"create trigger x on t for insert as print 'x'"},
         "create trigger x on t for insert as print 'x'\nGO\n\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SRun run(/*level=*/2);
        // The object keeps one name in all cases, even for the trigger, whose source calls itself
        // x. The script takes the source as it is and does not correct it to the name.
        const SDbObject object = MakeObject(u"Lager", u"dbo", u"it's view", c.type, c.flags);
        run.fixture.Answer(ASE::kSourceTextQuery, 0, object, TextRows(c.pieces));
        // Installing here makes it possible to look at the expected statement before anything
        // runs. The later call to Script finds the flag set and does not install again.
        run.Install();
        // The name goes into the query's literal quoted for the server's
        // name reader, with its apostrophe doubled for the literal.
        EXPECT_EQ(U8(run.fixture.StatementOf(ASE::kSourceTextQuery, 0, object)),
                  "SELECT text from Lager..syscomments where id = OBJECT_ID('Lager.dbo.\"it''s view\"') ORDER BY "
                  "number, colid2, colid\n");
        EXPECT_EQ(run.Script(object, SCRIPT_CREATE | SCRIPT_WITH_OWNER), run.Batches(c.script));
    }
}

// A refused query and a text hidden by its owner both fail the script.
TEST(SybaseScripts, MissingSourceFailsTheScript) {
    // The hidden case gets an answer whose pieces hold nothing but white space. Once the leading
    // white space is skipped no text is left, and an empty script must count as a failure just
    // like the refusal.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "refused");
        SRun run(/*level=*/2);
        const SDbObject view = MakeObject(u"Lager", u"dbo", u"v", OBJ_VIEW);
        if (hidden) {
            run.fixture.Answer(ASE::kSourceTextQuery, 0, view, TextRows({u"  ", u"\n"}));
        } else {
            run.fixture.Refuse(ASE::kSourceTextQuery, 0, view, u"Permission denied");
        }
        EXPECT_EQ(run.Script(view, SCRIPT_CREATE), "<failed>");
    }
}

// ---- Readers ------------------------------------------------------------------------------------------------

// Types as the columns query gives them: length from the length column or
// the precision, halved for the two-byte types, none for user types.
TEST(SybaseReaders, ColumnTypes) {
    // The flags are the expected COLDESC_FLAGS of the row, without the one bit that the comparison
    // masks out.
    struct SCase {
        SColumnSpec column;
        std::string type_text;
        std::int32_t flags;
    };
    // The unichar of 20 bytes gives 10, and numeric takes 12 and 3 from precision and scale, not
    // from its length 6. A status of 0 sets 0x200, and the identity adds 0x400, hence 0x600.
    // Money_T keeps its case, ignores its precision and scale, and is marked by 0x10000.
    const std::vector<SCase> cases = {
        {{.name = u"a", .type = u"varchar", .user_type = 2, .length = 30, .variable = 1}, "varchar (30)", 0},
        {{.name = u"b", .type = u"char", .user_type = 1, .length = 5, .status = 0}, "char (5)", 0x200},
        {{.name = u"c", .type = u"unichar", .user_type = 34, .length = 20, .status = 0}, "unichar (10)", 0x200},
        {{.name = u"d", .type = u"numeric", .user_type = 10, .length = 6, .precision = 12, .scale = 3},
         "numeric (12,3)",
         0},
        {{.name = u"e", .type = u"int", .user_type = 7, .length = 4, .status = 0x80}, "int", 0x600},
        {{.name = u"f", .type = u"UBIGINT", .user_type = 43, .length = 8}, "unsigned bigint", 0},
        {{.name = u"g", .type = u"Money_T", .user_type = 101, .length = 8, .precision = 19, .scale = 4},
         "Money_T",
         0x10000},
        {{.name = u"h", .type = u"timestamp", .user_type = 80, .length = 8, .variable = 1, .status = 0},
         "timestamp",
         0x300},
        {{.name = u"i", .type = u"datetime", .user_type = 12, .length = 8}, "datetime", 0},
    };
    KKeywordCaseScope lower(/*lower=*/true);
    SRun run(/*level=*/2);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"t", OBJ_TABLE);
    std::vector<SColumnSpec> specs;
    for (const SCase& c : cases) {
        // The cases become the columns of a single table, so row and case share an index below.
        // The assertion on the row count protects that pairing.
        specs.push_back(c.column);
    }
    run.fixture.Answer(kColumnsQuery, OP_COLUMNS, table, ColumnRows(specs));
    AnswerNoConstraints(run, table);
    SDBDataSet columns;
    ASSERT_TRUE(run.Operation(table, OP_COLUMNS, columns));
    ASSERT_EQ(columns.GetRowCount(), static_cast<int>(cases.size()));
    for (int row = 0; row < columns.GetRowCount(); ++row) {
        SCOPED_TRACE(U8(columns.GetText(row, COLDESC_NAME)));
        EXPECT_EQ(U8(columns.GetText(row, COLDESC_DDL_TYPE)), cases[row].type_text);
        // The bit 0x20000 is masked out of the result, so this test says nothing about it.
        EXPECT_EQ(columns.GetIntOrZero(row, COLDESC_FLAGS) & ~0x20000, cases[row].flags);
        EXPECT_EQ(columns.GetIntOrZero(row, COLDESC_NUMBER), row + 1);
    }
}

// A computed column's definition comes in pieces of one column id; the
// line writes it after the name, with its AS.
TEST(SybaseReaders, ComputedColumns) {
    KKeywordCaseScope upper(/*lower=*/false);
    SRun run(/*level=*/3);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"Preise", OBJ_TABLE);
    run.fixture.Answer(kColumnsQuery, OP_COLUMNS, table,
                       ColumnRows({{.name = u"Menge", .type = u"int", .user_type = 7, .length = 4},
                                   {.name = u"Doppelt", .type = u"int", .user_type = 7, .length = 4},
                                   {.name = u"Plus", .type = u"int", .user_type = 7, .length = 4}}));
    run.fixture.Answer(kDefaultsQuery, OP_COLUMN_DEFAULTS, table, NoRows("name, colid:int, text, id:int"));
    run.fixture.Answer(kChecksQuery, OP_TABLE_CHECKS, table, NoRows("name, colid:int, text, id:int"));
    run.fixture.Answer(kRulesQuery, OP_COLUMN_RULES, table, NoRows("name, colid:int, text, id:int"));
    // Column 2 has two pieces that join to "AS Menge * 2 MATERIALIZED". Column 3 has a text
    // without AS, and the reader puts it in front, while the text of column 2 must not get a
    // second one.
    run.fixture.Answer(
        kComputedQuery, OP_ASE_COMPUTED_COLUMNS, table,
        FixtureRows("colid:int, text",
                    {{2, CString(u"AS Menge *")}, {2, CString(u" 2 MATERIALIZED")}, {3, CString(u"Menge + 1")}}));
    SDBDataSet columns;
    ASSERT_TRUE(run.Operation(table, OP_COLUMNS, columns));
    // For an ordinary column the suffix is its nullability, as with " NULL" for Menge. A computed
    // column has its definition there instead.
    EXPECT_EQ(Column(columns, COLDESC_DDL_SUFFIX),
              (std::vector<std::string>{" NULL", "AS Menge * 2 MATERIALIZED", "AS Menge + 1"}));
    EXPECT_EQ(columns.GetIntOrZero(1, COLDESC_FLAGS) & COLUMN_FLAG_COMPUTED, COLUMN_FLAG_COMPUTED);
}

// The columns query returns parameters and result columns of a procedure together, and status2
// tells them apart. Of the three rows answered, result_col with 0 is left out, so both columns of
// the result have two entries.
TEST(SybaseReaders, ParametersKeepOnlyTheirOwnRows) {
    KKeywordCaseScope lower(/*lower=*/true);
    SRun run(/*level=*/2);
    const SDbObject procedure = MakeObject(u"Lager", u"dbo", u"Bestand prüfen", OBJ_PROCEDURE);
    run.fixture.Answer(
        kColumnsQuery, OP_PROCEDURE_PARAMETERS, procedure,
        ColumnRows({
            {.name = u"@Lager", .type = u"int", .user_type = 7, .length = 4, .status2 = 1},
            {.name = u"@Größe", .type = u"varchar", .user_type = 2, .length = 20, .variable = 1, .status2 = 2},
            {.name = u"result_col", .type = u"int", .user_type = 7, .length = 4},
        }));
    SDBDataSet parameters;
    ASSERT_TRUE(run.Operation(procedure, OP_PROCEDURE_PARAMETERS, parameters));
    EXPECT_EQ(Column(parameters, COLDESC_DDL_TYPE), (std::vector<std::string>{"@Lager int", "@Größe varchar (20)"}));
    // The suffix is the whole declaration and carries the word out, while the type text does not.
    // The two differ because a variable is declared without out.
    EXPECT_EQ(Column(parameters, COLDESC_DDL_SUFFIX),
              (std::vector<std::string>{"@Lager int", "@Größe varchar (20) out"}));
    EXPECT_EQ(parameters.GetIntOrZero(1, COLDESC_FLAGS) & COLUMN_FLAG_OUTPUT, COLUMN_FLAG_OUTPUT);

    // The execute script declares the output parameter by its type text.
    CString exec;
    SDBDataSet data_set;
    // This call goes to the dialect directly and not through Operation, so nothing has checked the
    // fixture yet; the report at the end of the test does that.
    ASSERT_TRUE(run.dialect.GenerateExecScript(exec, &run.command, procedure, data_set, SCRIPT_EXECUTE, 0));
    EXPECT_THAT(U8(exec), HasSubstr("declare @Größe varchar (20)"));
    EXPECT_THAT(U8(exec), HasSubstr("execute dbo.\"Bestand prüfen\" <"));
    EXPECT_EQ(run.fixture.Report(run.command, &run.dialect), "");
}

// Rows of one grant (protecttype, action, user) become one row with their
// columns joined.
TEST(SybaseReaders, PermissionsGroupTheirColumns) {
    KKeywordCaseScope upper(/*lower=*/false);
    SRun run(/*level=*/2);
    const SDbObject table = MakeObject(u"Lager", u"dbo", u"t", OBJ_TABLE);
    // Five rows become four: the two Update rows agree in 1, 197 and 5 and are merged, with their
    // columns joined as "qty, Größe". The rows answered have one kind each for 0, 1 and 2, and the
    // unknown 7 gives an empty kind instead of dropping the row.
    run.fixture.Answer(
        kPermissionsQuery, OP_PERMISSIONS, table,
        FixtureRows("protecttype:int, action:int, uid:int, actname, grantee, colname, grantor, "
                    "colid:int",
                    {
                        {0, 193, 5, CString(u"Select"), CString(u"Jürgen"), kNull, CString(u"dbo"), kNull},
                        {1, 197, 5, CString(u"Update"), CString(u"Jürgen"), CString(u"qty"), CString(u"dbo"), 2},
                        {1, 197, 5, CString(u"Update"), CString(u"Jürgen"), CString(u"Größe"), CString(u"dbo"), 3},
                        {2, 196, 6, CString(u"Delete"), CString(u"public"), kNull, CString(u"dbo"), kNull},
                        {7, 195, 6, CString(u"Insert"), CString(u"public"), kNull, CString(u"dbo"), kNull},
                    }));
    SDBDataSet permissions;
    ASSERT_TRUE(run.Operation(table, OP_PERMISSIONS, permissions));
    EXPECT_EQ(Column(permissions, PERM_KIND), (std::vector<std::string>{"GRANT WITH GRANT", "GRANT", "REVOKE", ""}));
    EXPECT_EQ(Column(permissions, PERM_ACTION), (std::vector<std::string>{"SELECT", "UPDATE", "DELETE", "INSERT"}));
    EXPECT_EQ(Column(permissions, PERM_GRANTEE), (std::vector<std::string>{"Jürgen", "Jürgen", "public", "public"}));
    EXPECT_EQ(Column(permissions, PERM_COLUMNS), (std::vector<std::string>{"", "qty, Größe", "", ""}));
}

TEST(SybaseReaders, Dependencies) {
    SRun run(/*level=*/2);
    const SDbObject view = MakeObject(u"Lager", u"dbo", u"v", OBJ_VIEW);
    // The procedure answers with two result sets of different width. The first lists what the view
    // uses, the second what uses the view, and the reader tells them apart by their columns.
    run.fixture.AnswerResults(
        kDependenciesQuery, OP_DEPENDENCIES, view,
        {FixtureRows("object, type, updated, selected, column", {{CString(u"dbo.Order Lines"), CString(u"user table"),
                                                                  CString(u"no"), CString(u"yes"), CString(u"Größe")}}),
         FixtureRows("object, type", {{CString(u"dbo.v2"), CString(u"view")}})});
    SDBDataSet dependencies;
    ASSERT_TRUE(run.Operation(view, OP_DEPENDENCIES, dependencies));
    // Both result sets go into one list: a heading, an empty row, the objects, then an empty row
    // before the next heading. The 7 rows are 3 for the first part, 1 between and 3 for the
    // second.
    EXPECT_EQ(Column(dependencies, 0),
              (std::vector<std::string>{"References", "", "dbo.Order Lines", "", "Dependents", "", "dbo.v2"}));
    EXPECT_EQ(Column(dependencies, 1), (std::vector<std::string>{"", "", "user table", "", "", "", "view"}));

    // An object nothing depends on and that uses nothing: no rows at all.
    SRun empty(/*level=*/2);
    empty.fixture.Answer(kDependenciesQuery, OP_DEPENDENCIES, view, NoRows("object, type"));
    // The data set still holds the seven rows of the first part of the test, so the count of 0
    // also proves that the operation clears what was there.
    ASSERT_TRUE(empty.Operation(view, OP_DEPENDENCIES, dependencies));
    EXPECT_EQ(dependencies.GetRowCount(), 0);
}

// Operation 211: the identity columns first, then the primary key, the
// last unique constraint, the last unique index; nothing without any.
TEST(SybaseReaders, RowIdentifyingColumns) {
    struct SCase {
        const char* name;
        std::vector<const char16_t*> identities;
        std::vector<SIndexSpec> indexes;
        std::vector<std::string> columns;
    };
    // The descending order of the second column plays no part in the result, and its name comes
    // back as stored, without quotes, because it is data and not script text.
    const SIndexSpec primary{
        .name = u"pk", .columns = {{u"a", u"ASC"}, {u"B b", u"DESC"}}, .status = 0x812, .status2 = 0x2};
    const SIndexSpec unique1{.name = u"uq1", .columns = {{u"c", u"ASC"}}, .status = 0x2, .status2 = 0x2};
    const SIndexSpec unique2{.name = u"uq2", .columns = {{u"Größe", u"ASC"}}, .status = 0x2, .status2 = 0x2};
    // The sole difference from the unique constraints is that status2 stays 0, which places this
    // index behind them in the search.
    const SIndexSpec unique_index{.name = u"ix_u", .columns = {{u"e", u"ASC"}}, .status = 0x2};
    const SIndexSpec plain_index{.name = u"ix", .columns = {{u"f", u"ASC"}}};
    // Each case contains a weaker candidate next to the expected one. The identity wins over a
    // primary key, the primary key wins although it stands between two others, and of uq1 and uq2
    // the later one is taken.
    const std::vector<SCase> cases = {
        {"identity", {u"id"}, {primary}, {"id"}},
        {"primary key", {}, {unique1, primary, unique_index}, {"a", "B b"}},
        {"last unique constraint", {}, {unique1, unique2, unique_index}, {"Größe"}},
        {"unique index", {}, {plain_index, unique_index}, {"e"}},
        {"nothing unique", {}, {plain_index}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SRun run(/*level=*/2);
        const SDbObject table = MakeObject(u"Lager", u"dbo", u"t", OBJ_TABLE);
        // The four queries are answered in every case, even when the identity already decides the
        // result.
        run.fixture.Answer(ASE::kIdentityColumnsQuery, 0, table, IdentityRows(c.identities));
        run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, KeyRows(c.indexes));
        run.fixture.Answer(kIndexDetailsQuery, OP_ASE_INDEX_DETAILS, table, IndexDetailRows(c.indexes, 1));
        run.fixture.Answer(kForeignKeysQuery, OP_ASE_TABLE_FOREIGN_KEYS, table, ForeignKeyRows({}));
        SDBDataSet columns;
        ASSERT_TRUE(run.Operation(table, OP_KEY_COLUMNS, columns));
        EXPECT_EQ(Column(columns, 0), c.columns);
    }
}

// ---- Action statements ----------------------------------------------------------------------------------------

TEST(SybaseScripts, ActionStatements) {
    struct SCase {
        const char* name;
        SDbObject object;
        DWORD flags;
        std::string script;
    };
    // The apostrophe and the blank in the parent's name need different treatment in one statement:
    // doubled inside the literal, and in double quotes where the name is an identifier.
    SDbObject index = MakeObject(u"Lager", u"dbo", u"ix_o'brien", OBJ_INDEX);
    index.parent = u"Order Lines";
    // The statement that selects the rows names the database although the dialect is already in
    // it, while DROP and TRUNCATE do not. A temporary table gets neither database nor owner.
    const std::vector<SCase> cases = {
        {"table: use, drop, truncate, select", MakeObject(u"Lager", u"dbo", u"Order Lines", OBJ_TABLE),
         SCRIPT_USE | SCRIPT_DROP | SCRIPT_TRUNCATE | SCRIPT_SELECT_ALL,
         "USE Lager\nGO\n\n"
         "IF OBJECT_ID ('dbo.\"Order Lines\"') IS NOT NULL\n\tDROP TABLE dbo.\"Order Lines\"\nGO\n"
         "TRUNCATE TABLE dbo.\"Order Lines\"\nGO\n"
         "SELECT * FROM Lager.dbo.\"Order Lines\"\nGO\n"},
        {"index: its bare name in the literal, its table quoted", index, SCRIPT_DROP | SCRIPT_WITH_OWNER,
         "IF EXISTS (SELECT name FROM sysindexes WHERE name = 'ix_o''brien' AND id = OBJECT_ID('dbo.\"Order "
         "Lines\"'))\n\tDROP INDEX dbo.\"Order Lines\".\"ix_o'brien\"\nGO\n"},
        {"procedure dropped before it is made", MakeObject(u"Lager", u"dbo", u"p", OBJ_PROCEDURE),
         SCRIPT_DROP | SCRIPT_DROP_BEFORE_CREATE, "IF OBJECT_ID ('dbo.p') IS NOT NULL\n\tDROP PROCEDURE dbo.p\nGO\n"},
        {"temporary table", MakeObject(u"tempdb", u"", u"Tmp_work", OBJ_TABLE, kTemporary), SCRIPT_SELECT_ALL,
         "SELECT * FROM Tmp_work\nGO\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope upper(/*lower=*/false);
        // No fixture or command is needed: these statements are built from the object and the
        // flags alone, and the command passed below is null.
        ASE dialect;
        dialect.CurrentDatabase.Assign(u"Lager");
        CString out;
        ASSERT_TRUE(dialect.BuildActionPart(out, nullptr, c.object, c.flags));
        std::string expected = c.script;
        const std::string part_end = U8(dialect.GetDialectString(DIALECT_PART_END));
        const std::string statement_end = U8(dialect.GetDialectString(DIALECT_STATEMENT_END));
        // The long terminator begins with the short one, so it has to be taken out first and
        // parked as a single character that the scripts do not contain. Otherwise the next loop
        // would replace its beginning and leave a stray line break.
        for (std::size_t at = 0; (at = expected.find("\nGO\n\n", at)) != std::string::npos;) {
            expected.replace(at, 5, "\x01");
        }
        // The position moves behind the inserted text, since a statement end that itself contains
        // "\nGO\n" would otherwise be matched again without end.
        for (std::size_t at = 0; (at = expected.find("\nGO\n", at)) != std::string::npos;) {
            expected.replace(at, 4, statement_end);
            at += statement_end.size();
        }
        // The parked marks are resolved last, so that the text of the part end is not rewritten by
        // the loop for statement ends.
        for (std::size_t at = 0; (at = expected.find('\x01', at)) != std::string::npos;) {
            expected.replace(at, 1, part_end);
            at += part_end.size();
        }
        EXPECT_EQ(U8(out), expected);
    }
}

TEST(SybaseScripts, GrantTemplate) {
    KKeywordCaseScope lower(/*lower=*/true);
    ASE dialect;
    CString out;
    // Just the keyword "on" follows the chosen case. The placeholders come back unfilled, and the
    // table passed in does not yet appear in the text.
    dialect.GetGrantTemplate(out, nullptr, MakeObject(u"Lager", u"dbo", u"t", OBJ_TABLE));
    EXPECT_EQ(U8(out), "<:grant:> <:action:> on <:[owner.object]:><:columns:>");
}

} // namespace
