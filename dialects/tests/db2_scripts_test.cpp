// The DB2 dialect's object scripts and readers without a server: catalog
// rows written from the three families' catalog documentation, answered to
// the exact queries the dialect sends for them, and the scripts compared
// whole. Names are awkward on purpose: mixed case, letters outside ASCII,
// apostrophes and double quotes.

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/cell_text.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/object_script.h"
#include "dialects/tests/catalog_test_support.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/utf_text.h"

namespace {

using catalog_test::KKeywordCaseScope;
using ::testing::ElementsAre;

// Version levels of the three families.
constexpr int kZos = 1;
// Level 2 alone stands for iSeries, so SBlocks::At tests it by equality, while z/OS and LUW are
// ranges of levels.
constexpr int kISeries = 2;
// LUW covers levels 3 to 5. The tests run the highest one, and At would give the same block
// numbers for 3 and 4.
constexpr int kLuw = 5;

// The template block of each reader query per family: z/OS, iSeries, LUW.
struct SBlocks {
    // The number of the block in the DB2 template file. The fixture's Answer takes it together
    // with the operation and the object to know which query a result belongs to.
    int zos;
    int iseries;
    int luw;
    // Picks the block for a version level: 0 and 1 share the z/OS block, 2 is iSeries, and
    // anything higher is LUW. For example kColumnsQuery.At(5) is 232 and At(0) is 230.
    int At(int level) const {
        return level <= 1 ? zos : (level == 2 ? iseries : luw);
    }
};
constexpr SBlocks kColumnsQuery{230, 231, 232};
constexpr SBlocks kParametersQuery{233, 234, 235};
// The LUW number is 239, not 238, so a block's number can't be worked out from the one before it.
// Each has to be looked up in the template.
constexpr SBlocks kDependenciesQuery{236, 237, 239};
constexpr SBlocks kKeysQuery{240, 241, 242};
constexpr SBlocks kTriggerQuery{243, 244, 245};
constexpr SBlocks kViewQuery{246, 247, 248};
constexpr SBlocks kSequenceQuery{249, 250, 251};
constexpr SBlocks kTableAuthQuery{252, 253, 254};
// A single number, not a triple, because the query exists for LUW only. Below level 3
// GetObjectQuery returns null for this operation, which the reader template test checks.
constexpr int kColumnAuthQuery = 255;
// LUW only as well, so the z/OS and iSeries tests register no storage answer, even when a z/OS
// script is asked for with SCRIPT_PHYSICAL.
constexpr int kStorageQuery = 259;
constexpr SBlocks kRoutineQuery{261, 262, 263};
constexpr SBlocks kChecksQuery{264, 265, 266};
constexpr SBlocks kIdentityQuery{267, 268, 269};
constexpr SBlocks kReferencesQuery{270, 271, 272};
constexpr SBlocks kIndexColumnsQuery{273, 274, 275};
constexpr SBlocks kKeyColumnsQuery{276, 277, 278};

// Builds the object a query or script is about. What the parent means depends on the type: the
// specific name for a routine, the table for an index or trigger, and the "schema.name" target for
// an alias. Tables, views and sequences leave it null.
SDbObject Object(const char16_t* schema, const char16_t* name, OBJECT_TYPE type, const char16_t* parent = nullptr,
                 std::int32_t flags = 0) {
    SDbObject object = CatalogObject(schema, schema, name, type);
    object.parent = parent;
    object.flags = flags;
    return object;
}

// ---- Catalog rows --------------------------------------------------------------------------------------------

struct SColumn {
    const char16_t* name;
    const char16_t* type;
    // Bytes or characters as the catalog gives them. The script prints it only for types that take
    // a length: a VARCHAR of 20 gives "VARCHAR (20)", an INTEGER of 4 just "INTEGER".
    int length = 0;
    int scale = 0;
    // kNull means that the catalog holds no default. An empty CString would be a different answer:
    // a value that is there and has no characters.
    SFakeValue default_text = kNull;
    // "N" gives NOT NULL. The default "Y" leaves the column nullable, and nothing is written for
    // it.
    const char16_t* nulls = u"Y";
    const char16_t* identity = u"N";
    // The letter's meaning depends on the family. In these tests "A" on LUW and "I" on z/OS give
    // GENERATED ALWAYS, and "J" on z/OS gives GENERATED BY DEFAULT. On a z/OS NOT NULL column that
    // is no identity, "Y" stands for the system's own default.
    const char16_t* generated = u" ";
    SFakeValue expression = kNull;
    SFakeValue remarks = kNull;
    // Zero on a character type makes the column FOR BIT DATA; on other types it changes nothing.
    // The default is not zero, so a row has to ask for bit data.
    int code_page = 1208;
    // Padded with blanks like a fixed-length catalog column. The scripts are expected to write
    // INTEGER and not SYSIBM.INTEGER, so the padding must not make a built-in type look like a
    // user's own. The iSeries rows pass an empty schema instead.
    const char16_t* type_schema = u"SYSIBM  ";
};
// Turns the column descriptions into the 13 cells the column reader takes by position. COLNO
// follows the order of the vector, counting from 0, so a test sets the column order just by
// listing its columns.
SFixtureRows ColumnRows(const std::vector<SColumn>& columns) {
    std::vector<std::vector<SFakeValue>> rows;
    int position = 0;
    for (const SColumn& column : columns) {
        // The cells must stay in the order of the names in the FixtureRows call below, since the
        // reader goes by position. Integer cells belong under the names marked ":int".
        rows.push_back({CString(column.name), position++, CString(column.type_schema), CString(column.type),
                        column.length, column.scale, column.default_text, CString(column.nulls),
                        CString(column.identity), CString(column.generated), column.expression, column.remarks,
                        column.code_page});
    }
    return FixtureRows("NAME, COLNO:int, TYPESCHEMA, TYPENAME, LENGTH:int, SCALE:int, DEFAULT, NULLS, IDENTITY, "
                       "GENERATED, TEXT, REMARKS, CODEPAGE:int",
                       std::move(rows));
}

// name, condition, column: a row per column the check names.
SFixtureRows CheckRows(std::vector<std::vector<SFakeValue>> rows) {
    for (auto& row : rows) {
        // The type letter goes in as the third cell, between the condition and the column:
        // {CK_RANGE, text, AMOUNT} becomes {CK_RANGE, text, C, AMOUNT}. A row must bring at least
        // its name and condition, or begin() + 2 would point past its end.
        row.insert(row.begin() + 2, CString(u"C"));
    }
    return FixtureRows("CONSTNAME, TEXT, TYPE, COLNAME", std::move(rows));
}

// One row of identity options. Precision 10, minimum 1 and no ordering are fixed. The script
// leaves out options that hold their defaults: 1, 1, 2147483647 and 20 give a bare AS IDENTITY,
// while 100, 5, 2147483647 and 50 give START WITH 100 INCREMENT BY 5 CACHE 50.
SFixtureRows IdentityRows(const char16_t* start, const char16_t* increment, const char16_t* maximum, int cache,
                          const char16_t* cycle = u"N") {
    return FixtureRows("START, INCREMENT, PRECISION:int, MINVALUE, MAXVALUE, CYCLE, CACHE:int, ORDER",
                       {{CString(start), CString(increment), 10, CString(u"1"), CString(maximum), CString(cycle), cache,
                         CString(u"N")}});
}

// name, type letter.
SFixtureRows KeyRows(std::vector<std::pair<const char16_t*, const char16_t*>> keys) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const auto& [name, type] : keys) {
        // The type letter is P for a primary key, U for a unique key and F for a foreign key. ORD
        // is 1 on each row, so it tells no two keys apart; their sequence is that of the rows.
        rows.push_back({CString(name), CString(type), 1});
    }
    return FixtureRows("CONSTNAME, TYPE, ORD:int", std::move(rows));
}

// constraint, referenced key, referenced schema, referenced table[, delete
// rule, update rule] (no action when left out).
SFixtureRows ReferenceRows(std::vector<std::vector<SFakeValue>> rows) {
    for (auto& row : rows) {
        // A row of four cells grows to six with "A" for both rules, and the script then writes no
        // ON DELETE or ON UPDATE. A row that already has six keeps its own, such as "C" and "R"
        // for CASCADE and RESTRICT.
        row.resize(6, SFakeValue(CString(u"A")));
    }
    return FixtureRows("CONSTNAME, REFKEYNAME, REFTABSCHEMA, REFTABNAME, DELETERULE, UPDATERULE", std::move(rows));
}

// constraint, column, type letter, sequence.
SFixtureRows KeyColumnRows(std::vector<std::vector<SFakeValue>> rows) {
    // The rows pass through as given. Unlike ReferenceRows nothing is filled in, so each needs all
    // four cells, and the columns of one key need consecutive sequence numbers.
    return FixtureRows("CONSTNAME, COLNAME, TYPE, COLSEQ:int", std::move(rows));
}

// One row of the index query, that is, one column of one index. An index of several columns is
// several entries with the same index name, listed next to each other.
struct SIndexColumn {
    const char16_t* index;
    // "U" gives CREATE UNIQUE INDEX, "D" (duplicates allowed) a plain CREATE INDEX.
    const char16_t* uniqueness;
    const char16_t* column;
    // "A" is ascending and written as nothing, "D" adds DESC, and "I" moves the column out of the
    // key into the INCLUDE list.
    const char16_t* order = u"A";
    // Padded to four characters. "CLUS" adds CLUSTER, "XVIL" marks an index over XML whose
    // patterns are read by a further query, and an index of type "DIM " is left out of the table's
    // script.
    const char16_t* index_type = u"REG ";
    const char16_t* reverse_scans = u"N";
    // -1 means no value was set, and no PCTFREE clause is written. Tests set such attributes on
    // the first row of an index only, so the script must not take them from its last row.
    int pct_free = -1;
};
// Builds the index rows in the form of one family. The schema is the index's own and is the same
// for all rows of a call.
SFixtureRows IndexColumnRows(const std::vector<SIndexColumn>& columns, bool luw, const char16_t* schema) {
    std::vector<std::vector<SFakeValue>> rows;
    // The sequence runs on over the whole result and does not restart for the next index. In
    // LuwTable the three rows of the first index get 1 to 3 and the next index starts at 4, so a
    // reader can rely on the order, not on a first value of 1.
    int sequence = 1;
    for (const SIndexColumn& column : columns) {
        std::vector<SFakeValue> row{CString(column.index),
                                    CString(column.uniqueness),
                                    CString(schema),
                                    CString(column.column),
                                    sequence++,
                                    CString(column.order),
                                    CString(column.index_type),
                                    CString(column.reverse_scans),
                                    column.pct_free,
                                    0,
                                    -1,
                                    CString(u"S")};
        // Outside LUW the row ends after MINPCTUSED, so the last two of the twelve cells are cut.
        // Ten is also the least the reader takes by position. The twelve of LUW match its block
        // before 9.7, which has no compression column.
        if (!luw) {
            row.resize(10);
        }
        rows.push_back(std::move(row));
    }
    // The number of names must match the row built above: twelve for LUW, ten for the others. A
    // cell added to one has to be added to the other.
    return FixtureRows(luw ? "INDNAME, UNIQUERULE, INDSCHEMA, COLNAME, COLSEQ:int, COLORDER, INDEXTYPE, REVERSE_SCANS, "
                             "PCTFREE:int, MINPCTUSED:int, LEVEL2PCTFREE:int, PAGESPLIT"
                           : "NAME, UNIQUERULE, CREATOR, COLNAME, COLSEQ:int, ORDERING, TYPE, REV, PCTFREE:int, "
                             "MINPCTUSED:int",
                       std::move(rows));
}

// A table's storage row, where only the table space and the remarks vary. REMARKS is position 21,
// the highest the reader takes. The "R" at position 15 gives LOCKSIZE ROW; the other settings are
// chosen so that they add no clause. TABNAME is always "T" whatever the table, so the script must
// take its names from the object.
SFixtureRows StorageRows(const char16_t* tablespace, SFakeValue remarks) {
    std::vector<SFakeValue> row{CString(u"SALES"),
                                CString(u"T"),
                                CString(u"N"),
                                CString(u"T"),
                                CString(u"N"),
                                CString(tablespace),
                                kNull,
                                kNull,
                                CString(u"N"),
                                5,
                                CString(u"0"),
                                -1,
                                CString(u"N"),
                                CString(u" "),
                                CString(u"R"),
                                CString(u" "),
                                CString(u" "),
                                CString(u"N"),
                                CString(),
                                CString(),
                                std::move(remarks)};
    return FixtureRows("TABSCHEMA, TABNAME, DROPRULE, TYPE, STATUS, TBSPACE, INDEX_TBSPACE, LONG_TBSPACE, "
                       "DATACAPTURE, CARD:int, LOG_ATTRIBUTE, PCTFREE:int, APPEND_MODE, REFRESH, LOCKSIZE, VOLATILE, "
                       "PARTITION_MODE, COMPRESSION, C19, C20, REMARKS",
                       {std::move(row)});
}

// A dialect at a version level with the fixture installed in its command.
struct SScriptRun {
    // The fixture and the dialect get the same level, so that the answers are registered for the
    // blocks of the family whose queries the dialect builds.
    explicit SScriptRun(int level) : fixture(kDB2CatalogTemplate, level) {
        dialect.VersionLevel = level;
        dialect.CurrentDatabase.Assign(u"SALES");
    }

    // The object's CREATE script, or "<failed>" when the dialect refused it.
    std::string Script(const SDbObject& object, DWORD script_flags) {
        // The fixture is installed on the first run, not in the constructor, because the tests
        // register their answers in between. Later runs of the same object use the same answers
        // again, as ZosTable does for its three scripts.
        if (!installed) {
            EXPECT_EQ(fixture.Install(dialect, command), "");
            installed = true;
        }
        // The script text is a member of the dialect and outlives the call. It is emptied so that
        // a second script is compared without the first one in front of it.
        dialect.ScriptText.Empty();
        SDBDataSet data_set;
        const bool done = dialect.GenerateDDL(&command, object, data_set, script_flags, 0);
        // An empty report means that the dialect sent no query the fixture had no answer for. This
        // is what makes a new or changed query show up in each script test, even when the text
        // comes out right.
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        // A refusal becomes a text of its own, so a test can expect either outcome with one
        // comparison, and a failed script is not mistaken for an empty one.
        return done ? U8(dialect.ScriptText) : std::string("<failed>");
    }

    KCatalogFixture fixture;
    CDB2ServerScriptor dialect;
    // The command is an LUW one in all runs, the z/OS and iSeries ones included. The family a test
    // is about comes from dialect.VersionLevel alone.
    CFakeDbCommand command{DBMS_DB2_LUW};
    // Set once the answers are in the command. SReaderRun shares it, so scripts and reader
    // operations can be mixed in one run without installing twice.
    bool installed = false;
};

// SCRIPT_WITH_OWNER puts the schema in front of the names. With SCRIPT_CREATE alone the same index
// comes out as "CREATE INDEX" and its bare name, as the index case in OtherObjects shows.
constexpr DWORD kCreate = SCRIPT_CREATE | SCRIPT_WITH_OWNER;

// ---- Tables ----------------------------------------------------------------------------------------------------

// An LUW table with every kind of column line and key: identity without
// options, a VARCHAR NOT NULL with a quoted default, FOR BIT DATA, a check
// of one column the server named, a two-column check, the primary key, a
// foreign key written with the referenced table's primary-key columns, an
// index with INCLUDE columns after the table, its storage and the remarks
// of the table and a column, each holding an apostrophe.
TEST(DB2Scripts, LuwTable) {
    // The keyword case is a setting outside the dialect object, so each script test fixes it
    // first; otherwise the expected text would depend on whatever was set before.
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(kLuw);
    const SDbObject table = Object(u"SALES", u"Auftragsköpfe", OBJ_TABLE);
    // The referenced table is needed as an object of its own: the foreign key's column list comes
    // from a second key-column query, sent for this table.
    const SDbObject customers = Object(u"SALES", u"CUSTOMERS", OBJ_TABLE);
    // Each column covers one rule of the column line. "A" makes the identity GENERATED ALWAYS,
    // code page 0 gives FOR BIT DATA, the DECIMAL takes length and scale, and the CLOB's 1048576
    // is written as 1M. The column with a letter outside ASCII and lower case has to be quoted.
    run.fixture.Answer(
        kColumnsQuery.luw, OP_COLUMNS, table,
        ColumnRows({
            {.name = u"ID", .type = u"INTEGER", .length = 4, .nulls = u"N", .identity = u"Y", .generated = u"A"},
            {.name = u"CODE", .type = u"VARCHAR", .length = 20, .default_text = CString(u"'x'"), .nulls = u"N"},
            {.name = u"FLAGS", .type = u"CHARACTER", .length = 10, .nulls = u"N", .code_page = 0},
            {.name = u"AMOUNT", .type = u"DECIMAL", .length = 10, .scale = 2},
            {.name = u"Straße", .type = u"VARCHAR", .length = 40, .remarks = CString(u"customer's street")},
            {.name = u"MEMO", .type = u"CLOB", .length = 1048576},
            {.name = u"CUST_NO", .type = u"INTEGER", .length = 4},
        }));
    // A check that names one column and got its name from the server goes onto that column's line
    // without a name. The two CK_RANGE rows are one check that names two columns: they must be
    // merged by name and written once, after the columns.
    run.fixture.Answer(kChecksQuery.luw, OP_DB2_TABLE_CHECKS, table,
                       CheckRows({{CString(u"SQL121107103351850"), CString(u"AMOUNT >= 0"), CString(u"AMOUNT")},
                                  {CString(u"CK_RANGE"), CString(u"AMOUNT < ID * 10"), CString(u"AMOUNT")},
                                  {CString(u"CK_RANGE"), CString(u"AMOUNT < ID * 10"), CString(u"ID")}}));
    // These are the default options, so the identity column is written without a list in
    // parentheses.
    run.fixture.Answer(kIdentityQuery.luw, OP_DB2_IDENTITY, table, IdentityRows(u"1", u"1", u"2147483647", 20));
    // The primary key's name is one the server made, so the script says PRIMARY KEY without
    // CONSTRAINT. The foreign key's name was given by a user; it stays, and is quoted for its
    // lower-case letters.
    run.fixture.Answer(kKeysQuery.luw, OP_INDEX_LAYOUT, table,
                       KeyRows({{u"SQL121107103351860", u"P"}, {u"FK_Kunde", u"F"}}));
    // The referenced schema comes padded with blanks, which must be gone in REFERENCES
    // SALES.CUSTOMERS. "C" is the delete rule and "R" the update rule, in that order.
    run.fixture.Answer(kReferencesQuery.luw, OP_DB2_TABLE_FOREIGN_KEYS, table,
                       ReferenceRows({{CString(u"FK_Kunde"), CString(u"PK_CUSTOMERS"), CString(u"SALES   "),
                                       CString(u"CUSTOMERS"), CString(u"C"), CString(u"R")}}));
    // One result holds the columns of all the table's keys, sorted by constraint name and not by
    // kind, so each key has to pick its columns by name.
    run.fixture.Answer(kKeyColumnsQuery.luw, OP_DB2_KEY_COLUMNS, table,
                       KeyColumnRows({{CString(u"FK_Kunde"), CString(u"CUST_NO"), CString(u"F"), 1},
                                      {CString(u"SQL121107103351860"), CString(u"ID"), CString(u"P"), 1}}));
    // The referenced table also has a unique key. Only the two columns of its primary key, in
    // sequence order, may appear after REFERENCES.
    run.fixture.Answer(kKeyColumnsQuery.luw, OP_DB2_KEY_COLUMNS, customers,
                       KeyColumnRows({{CString(u"PK_CUSTOMERS"), CString(u"REGION"), CString(u"P"), 1},
                                      {CString(u"PK_CUSTOMERS"), CString(u"CUST_ID"), CString(u"P"), 2},
                                      {CString(u"UQ_CUSTOMERS"), CString(u"EMAIL"), CString(u"U"), 1}}));
    // The first index has one key column and two INCLUDE columns. PCTFREE and the reverse scans
    // are set on its first row only and still reach the script. The DIM index must not appear at
    // all.
    run.fixture.Answer(
        kIndexColumnsQuery.luw, OP_DB2_INDEX_COLUMNS, table,
        IndexColumnRows(
            {{.index = u"IX_Straße", .uniqueness = u"U", .column = u"Straße", .reverse_scans = u"Y", .pct_free = 10},
             {.index = u"IX_Straße", .uniqueness = u"U", .column = u"CODE", .order = u"I"},
             {.index = u"IX_Straße", .uniqueness = u"U", .column = u"AMOUNT", .order = u"I"},
             {.index = u"IX_MEMO_DIM", .uniqueness = u"D", .column = u"ID", .index_type = u"DIM "}},
            /*luw=*/true, u"SALES"));
    // Feeds three parts of the script: the IN clause, the LOCKSIZE clause and the COMMENT ON TABLE
    // statement. The remarks hold an apostrophe that has to be doubled.
    run.fixture.Answer(kStorageQuery, OP_DB2_TABLE_STORAGE, table,
                       StorageRows(u"USERSPACE1", CString(u"the customer's orders")));
    // The whole text is compared, so the order counts as well: the table with its storage, the
    // table's comment, the column comments, then the indexes. Column names are padded to the
    // longest as written, quotes included. That is 8 characters here, counted as characters and
    // not as UTF-8 bytes, so ID is followed by seven blanks.
    EXPECT_EQ(run.Script(table, kCreate | SCRIPT_PHYSICAL),
              "CREATE TABLE SALES.\"Auftragsköpfe\"\n"
              "\t(\n"
              "\tID       INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY,\n"
              "\tCODE     VARCHAR (20) NOT NULL DEFAULT 'x',\n"
              "\tFLAGS    CHARACTER (10) FOR BIT DATA NOT NULL,\n"
              "\tAMOUNT   DECIMAL (10,2) CHECK (AMOUNT >= 0),\n"
              "\t\"Straße\" VARCHAR (40),\n"
              "\tMEMO     CLOB (1M),\n"
              "\tCUST_NO  INTEGER,\n"
              "\tCONSTRAINT CK_RANGE CHECK (AMOUNT < ID * 10),\n"
              "\tPRIMARY KEY (ID),\n"
              "\tCONSTRAINT \"FK_Kunde\" FOREIGN KEY (CUST_NO) REFERENCES SALES.CUSTOMERS (REGION, CUST_ID) ON DELETE "
              "CASCADE ON UPDATE RESTRICT\n"
              "\t)\n"
              "\tIN USERSPACE1\n"
              "\tLOCKSIZE ROW;\n"
              "\n"
              "COMMENT ON TABLE SALES.\"Auftragsköpfe\" IS 'the customer''s orders';\n"
              "\n"
              "COMMENT ON COLUMN SALES.\"Auftragsköpfe\".\"Straße\" IS 'customer''s street';\n"
              "\n"
              "CREATE UNIQUE INDEX SALES.\"IX_Straße\"\n"
              "\tON SALES.\"Auftragsköpfe\" (\"Straße\") INCLUDE (CODE, AMOUNT) PCTFREE 10 ALLOW REVERSE SCANS;\n"
              "\n");
    // The counterpart of the report in Script: no registered answer may be left unasked. Together
    // they pin the exact set of queries a table script sends.
    EXPECT_EQ(run.fixture.NeverSent(run.command), "");
}

// A z/OS table: the default value kept without quotes by the catalog is
// quoted (its apostrophe doubled), a NOT NULL column with the system's
// default gets WITH DEFAULT, an identity with options, a named primary key,
// a foreign key whose referenced key the catalog does not name (the
// referenced table's primary key), and a descending index; the table name
// holds an apostrophe and double quotes.
TEST(DB2Scripts, ZosTable) {
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(kZos);
    // The two kinds of quote are treated differently in an identifier: the double quotes are
    // doubled inside the quoted name and the apostrophe stays single.
    const char16_t* name = u"O'Brien \"Orders\"";
    const SDbObject table = Object(u"SALES", name, OBJ_TABLE);
    const SDbObject customers = Object(u"SALES", u"CUSTOMERS", OBJ_TABLE);
    // CUSTOMER has a default the catalog keeps without quotes, so the script has to add them and
    // double the apostrophe. CREATED has no default text, only "Y", which with NOT NULL becomes
    // WITH DEFAULT. Its type is abbreviated in the catalog and written out in the script, without
    // the length.
    run.fixture.Answer(
        kColumnsQuery.zos, OP_COLUMNS, table,
        ColumnRows({
            {.name = u"ORDER_NO", .type = u"INTEGER", .length = 4, .nulls = u"N", .identity = u"Y", .generated = u"I"},
            {.name = u"CUSTOMER",
             .type = u"CHAR",
             .length = 8,
             .default_text = CString(u"O'Neil"),
             .nulls = u"N",
             .generated = u"1"},
            {.name = u"CREATED", .type = u"TIMESTMP", .length = 10, .nulls = u"N", .generated = u"Y"},
            {.name = u"Bemerkung", .type = u"VARCHAR", .length = 100, .generated = u"N"},
        }));
    // The table has no checks, but the query is sent all the same. Without an empty answer the
    // fixture would report it as unknown.
    run.fixture.Answer(kChecksQuery.zos, OP_DB2_TABLE_CHECKS, table, CheckRows({}));
    // Start, increment and cache differ from the defaults and are written; the maximum is the
    // largest INTEGER and is left out.
    run.fixture.Answer(kIdentityQuery.zos, OP_DB2_IDENTITY, table, IdentityRows(u"100", u"5", u"2147483647", 50));
    run.fixture.Answer(kKeysQuery.zos, OP_INDEX_LAYOUT, table, KeyRows({{u"PK_ORDERS", u"P"}, {u"FK_CUST", u"F"}}));
    // The empty second cell is the key name the catalog lacks. The delete and update rules are
    // filled in by ReferenceRows as no action, so the script ends after the referenced columns.
    run.fixture.Answer(kReferencesQuery.zos, OP_DB2_TABLE_FOREIGN_KEYS, table,
                       ReferenceRows({{CString(u"FK_CUST"), CString(), CString(u"SALES"), CString(u"CUSTOMERS")}}));
    run.fixture.Answer(kKeyColumnsQuery.zos, OP_DB2_KEY_COLUMNS, table,
                       KeyColumnRows({{CString(u"FK_CUST"), CString(u"CUSTOMER"), CString(u"F"), 1},
                                      {CString(u"PK_ORDERS"), CString(u"ORDER_NO"), CString(u"P"), 1}}));
    // The unique key comes first on purpose. With no key name to go by, the reader must look for
    // type "P" and not take the first row, or the script would refer to EMAIL.
    run.fixture.Answer(kKeyColumnsQuery.zos, OP_DB2_KEY_COLUMNS, customers,
                       KeyColumnRows({{CString(u"CUSTOMERS_UQ"), CString(u"EMAIL"), CString(u"U"), 1},
                                      {CString(u"CUSTOMERS_PK"), CString(u"CUST_ID"), CString(u"P"), 1}}));
    run.fixture.Answer(
        kIndexColumnsQuery.zos, OP_DB2_INDEX_COLUMNS, table,
        IndexColumnRows({{.index = u"IX_BEM", .uniqueness = u"D", .column = u"Bemerkung", .order = u"D"}},
                        /*luw=*/false, u"SALES"));
    // The column names are padded to the quoted name, the longest with 11 characters. No storage
    // query is answered although SCRIPT_PHYSICAL is set, so the dialect must not send one on z/OS.
    EXPECT_EQ(run.Script(table, kCreate | SCRIPT_PHYSICAL),
              "CREATE TABLE SALES.\"O'Brien \"\"Orders\"\"\"\n"
              "\t(\n"
              "\tORDER_NO    INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5 CACHE "
              "50),\n"
              "\tCUSTOMER    CHAR (8) NOT NULL DEFAULT 'O''Neil',\n"
              "\tCREATED     TIMESTAMP NOT NULL WITH DEFAULT,\n"
              "\t\"Bemerkung\" VARCHAR (100),\n"
              "\tCONSTRAINT PK_ORDERS PRIMARY KEY (ORDER_NO),\n"
              "\tCONSTRAINT FK_CUST FOREIGN KEY (CUSTOMER) REFERENCES SALES.CUSTOMERS (CUST_ID)\n"
              "\t);\n"
              "\n"
              "CREATE INDEX SALES.IX_BEM\n"
              "\tON SALES.\"O'Brien \"\"Orders\"\"\" (\"Bemerkung\" DESC);\n"
              "\n");
    EXPECT_EQ(run.fixture.NeverSent(run.command), "");

    // A schema script writes the tables without their foreign keys, then
    // adds the keys once every table is there.
    EXPECT_THAT(run.Script(table, kCreate | SCRIPT_NO_FOREIGN_KEYS), ::testing::Not(::testing::HasSubstr("FK_CUST")));
    // With SCRIPT_FOREIGN_KEYS the output is the ALTER TABLE statement and nothing else: no CREATE
    // TABLE and no index. The comparison is of the whole text, so a stray statement would fail it.
    EXPECT_EQ(run.Script(table, kCreate | SCRIPT_FOREIGN_KEYS),
              "ALTER TABLE SALES.\"O'Brien \"\"Orders\"\"\" ADD CONSTRAINT FK_CUST FOREIGN KEY (CUSTOMER) "
              "REFERENCES SALES.CUSTOMERS (CUST_ID);\n\n");
}

// An iSeries physical file is scripted like any table: a FLOAT of eight
// bytes is DOUBLE, a column of CCSID 65535 (code page 0) is FOR BIT DATA,
// TIMESTMP is TIMESTAMP, and the constraint names the system made ("Q_",
// the file, digits) are left out.
TEST(DB2Scripts, ISeriesPhysicalFile) {
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(kISeries);
    // The flag marks the table as a native file. The expected script is still an ordinary CREATE
    // TABLE.
    const SDbObject table = Object(u"SALES", u"KUNDEN", OBJ_TABLE, nullptr, CDB2ServerScriptor::kObjectFlagNativeFile);
    // The iSeries rows have no type schema, and the types must still count as built in. PREIS
    // turns from FLOAT with length 8 into DOUBLE. The TIMESTMP's length of 26 is not written.
    run.fixture.Answer(kColumnsQuery.iseries, OP_COLUMNS, table,
                       ColumnRows({
                           {.name = u"ID", .type = u"INTEGER", .length = 4, .nulls = u"N", .type_schema = u""},
                           {.name = u"PREIS", .type = u"FLOAT", .length = 8, .type_schema = u""},
                           {.name = u"SCHLUESSEL", .type = u"CHAR", .length = 16, .code_page = 0, .type_schema = u""},
                           {.name = u"GEAENDERT", .type = u"TIMESTMP", .length = 26, .type_schema = u""},
                       }));
    // The name was made by the system and the check names one column, so it goes onto the line of
    // PREIS without a name.
    run.fixture.Answer(kChecksQuery.iseries, OP_DB2_TABLE_CHECKS, table,
                       CheckRows({{CString(u"Q_SALES_KUNDEN_PREIS_00001"), CString(u"PREIS > 0"), CString(u"PREIS")}}));
    // The same rule for a key: the generated name is dropped and plain PRIMARY KEY (ID) remains.
    // The key's columns are still looked up under that name.
    run.fixture.Answer(kKeysQuery.iseries, OP_INDEX_LAYOUT, table, KeyRows({{u"Q_SALES_KUNDEN_ID_00001", u"P"}}));
    run.fixture.Answer(kReferencesQuery.iseries, OP_DB2_TABLE_FOREIGN_KEYS, table, ReferenceRows({}));
    run.fixture.Answer(kKeyColumnsQuery.iseries, OP_DB2_KEY_COLUMNS, table,
                       KeyColumnRows({{CString(u"Q_SALES_KUNDEN_ID_00001"), CString(u"ID"), CString(u"P"), 1}}));
    run.fixture.Answer(kIndexColumnsQuery.iseries, OP_DB2_INDEX_COLUMNS, table,
                       IndexColumnRows({}, /*luw=*/false, u"SALES"));
    // Without SCRIPT_PHYSICAL there are no storage clauses, and the empty index answer adds no
    // statement after the table.
    EXPECT_EQ(run.Script(table, kCreate), "CREATE TABLE SALES.KUNDEN\n"
                                          "\t(\n"
                                          "\tID         INTEGER NOT NULL,\n"
                                          "\tPREIS      DOUBLE CHECK (PREIS > 0),\n"
                                          "\tSCHLUESSEL CHAR (16) FOR BIT DATA,\n"
                                          "\tGEAENDERT  TIMESTAMP,\n"
                                          "\tPRIMARY KEY (ID)\n"
                                          "\t);\n"
                                          "\n");

    // With keywords in lower case every keyword and built-in type follows;
    // names and check conditions stay as they are.
    KKeywordCaseScope lower(/*lower=*/true);
    // The answers registered above serve this second script too, so the keyword case is the only
    // thing that differs between the two texts.
    EXPECT_EQ(run.Script(table, kCreate), "create table SALES.KUNDEN\n"
                                          "\t(\n"
                                          "\tID         integer not null,\n"
                                          "\tPREIS      double check (PREIS > 0),\n"
                                          "\tSCHLUESSEL char (16) for bit data,\n"
                                          "\tGEAENDERT  timestamp,\n"
                                          "\tprimary key (ID)\n"
                                          "\t);\n"
                                          "\n");
}

// Remarks are written into string literals: every apostrophe doubled, a
// double quote kept, an empty remark giving no statement.
TEST(DB2Scripts, RemarksStayInsideTheirLiterals) {
    KKeywordCaseScope upper(/*lower=*/false);
    struct SRemarkCase {
        const char* name;
        const char16_t* remarks;
        const char* literal;
    };
    // The literal is what must stand after IS, outer quotes included. For a remark of two
    // apostrophes each is doubled, which makes four, and the two enclosing ones make six.
    const SRemarkCase kCases[] = {
        {"apostrophe", u"customer's", "'customer''s'"},
        {"quoted_words", u"'a' and 'b'", "'''a'' and ''b'''"},
        {"double_quote", u"say \"hi\"", "'say \"hi\"'"},
        {"only_apostrophes", u"''", "''''''"},
    };
    for (const SRemarkCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptRun run(kLuw);
        const SDbObject table = Object(u"SALES", u"NOTES", OBJ_TABLE);
        // The second column's remark is an empty text, not the kNull a column gets by default, so
        // the test covers a remark that is present but has nothing in it.
        run.fixture.Answer(kColumnsQuery.luw, OP_COLUMNS, table,
                           ColumnRows({{.name = u"TXT", .type = u"VARCHAR", .length = 5, .remarks = CString(c.remarks)},
                                       {.name = u"EMPTY", .type = u"VARCHAR", .length = 5, .remarks = CString()}}));
        // This answer and the next four are empty, but the table script asks for all of them, and
        // an unanswered query would fail the report.
        run.fixture.Answer(kChecksQuery.luw, OP_DB2_TABLE_CHECKS, table, CheckRows({}));
        run.fixture.Answer(kKeysQuery.luw, OP_INDEX_LAYOUT, table, KeyRows({}));
        run.fixture.Answer(kReferencesQuery.luw, OP_DB2_TABLE_FOREIGN_KEYS, table, ReferenceRows({}));
        run.fixture.Answer(kKeyColumnsQuery.luw, OP_DB2_KEY_COLUMNS, table, KeyColumnRows({}));
        run.fixture.Answer(kIndexColumnsQuery.luw, OP_DB2_INDEX_COLUMNS, table,
                           IndexColumnRows({}, /*luw=*/true, u"SALES"));
        // The same remark is used for the table, so both kinds of COMMENT statement go through the
        // same cases.
        run.fixture.Answer(kStorageQuery, OP_DB2_TABLE_STORAGE, table, StorageRows(u"USERSPACE1", CString(c.remarks)));
        const std::string script = run.Script(table, kCreate | SCRIPT_PHYSICAL);
        // The ";" straight after the literal is part of the search: it shows that the literal ends
        // where it should and that no text from the remark spills out behind it.
        EXPECT_THAT(script, ::testing::HasSubstr(std::string("COMMENT ON TABLE SALES.NOTES IS ") + c.literal + ";\n"));
        EXPECT_THAT(script,
                    ::testing::HasSubstr(std::string("COMMENT ON COLUMN SALES.NOTES.TXT IS ") + c.literal + ";\n"));
        // The column's name is searched with the table in front, because the bare word also stands
        // in the CREATE TABLE statement.
        EXPECT_THAT(script, ::testing::Not(::testing::HasSubstr("NOTES.EMPTY")));
    }
}

// ---- Routines ------------------------------------------------------------------------------------------------

struct SParameter {
    // An empty name stands for a parameter without one, and is also used for a function's return
    // value.
    const char16_t* name;
    const char16_t* type;
    int length;
    int scale;
    // The parameter's mode: "P" for input, "O" for output, "B" for both, and "C" for a function's
    // return value.
    const char16_t* row_type;
};
// Builds the eight cells the parameter readers take. The type name comes before its schema here,
// the other way round from ColumnRows. Ordinals count from 0, while the reader's names for
// nameless parameters count from 1.
SFixtureRows ParameterRows(const std::vector<SParameter>& parameters) {
    std::vector<std::vector<SFakeValue>> rows;
    int ordinal = 0;
    for (const SParameter& parameter : parameters) {
        rows.push_back({CString(parameter.name), CString(parameter.type), CString(u"SYSIBM"), parameter.length,
                        parameter.scale, CString(parameter.row_type), CString(u"N"), ordinal++});
    }
    return FixtureRows("PARMNAME, TYPENAME, TYPESCHEMA, LENGTH:int, SCALE:int, ROWTYPE, LOCATOR, ORDINAL:int",
                       std::move(rows));
}

// The routine row: positions from 1 with their values, every other one empty.
SFixtureRows RoutineRow(const std::vector<std::pair<int, SFakeValue>>& cells) {
    // The one position read as a number. It is used twice below, for the cell and for the ":int"
    // in the name list, and the two have to agree.
    constexpr int kResultSets = 28;
    // Each position starts as an empty text and not as null, so a test lists only the attributes
    // it is about.
    std::vector<SFakeValue> row(49, SFakeValue(CString()));
    // Replaces the empty text by a number, as the column is declared an integer. Zero leaves
    // DYNAMIC RESULT SETS out of the script.
    row[kResultSets - 1] = 0;
    for (const auto& [position, value] : cells) {
        // Positions count from 1 as in the reader and the cells from 0. A position outside 1 to 49
        // would write past the row.
        row[position - 1] = value;
    }
    std::string column_list;
    for (int position = 1; position <= 49; ++position) {
        // Makes the names C1, C2 and so on, with a comma in front of all but the first. Position
        // 28 becomes "C28:int".
        column_list +=
            (position > 1 ? ", C" : "C") + std::to_string(position) + (position == kResultSets ? ":int" : "");
    }
    return FixtureRows(column_list, {std::move(row)});
}

// An SQL procedure of LUW comes from its catalog text; an external z/OS
// procedure is written from its attributes, without SPECIFIC; an external
// function with its return value.
TEST(DB2Scripts, Routines) {
    KKeywordCaseScope upper(/*lower=*/false);
    struct SRoutineCase {
        const char* name;
        int level;
        OBJECT_TYPE type;
        const char16_t* routine;
        // Passed on as the object's parent, since routines with the same name are told apart by
        // their specific name.
        const char16_t* specific;
        std::vector<SParameter> parameters;
        // Pairs of position and value for RoutineRow, which fills in the rest.
        std::vector<std::pair<int, SFakeValue>> cells;
        // The last case uses SCRIPT_CREATE alone, so the function's name and its specific name
        // both come out without a schema.
        DWORD flags;
        const char* script;
    };
    // On LUW the catalog holds the whole CREATE statement. It must come out unchanged, with the
    // doubled apostrophe not doubled again, and only the closing semicolon and blank line added.
    const char16_t* sql_body = u"CREATE PROCEDURE SALES.\"Neue Bestellung\" (IN P_ID INTEGER)\n"
                               u"LANGUAGE SQL\n"
                               u"BEGIN\n"
                               u"  INSERT INTO SALES.ORDERS VALUES (P_ID, 'it''s new');\n"
                               u"END";
    // Position 47 is the routine's text: the full statement on LUW, but only the body on iSeries,
    // where the head is written from the other cells. For the external z/OS procedure position 28
    // gives DYNAMIC RESULT SETS 1, 45 the external name and 49 the WLM environment. In the LUW
    // function the external name is a string literal, so its apostrophe is doubled, and the
    // parameter with mode "C" becomes RETURNS.
    const SRoutineCase kCases[] = {
        {"luw_sql_procedure_from_its_text",
         kLuw,
         OBJ_PROCEDURE,
         u"Neue Bestellung",
         u"SQL121107103400100",
         {{u"P_ID", u"INTEGER", 4, 0, u"P"}},
         {{1, CString(u"SALES")},
          {2, CString(u"Neue Bestellung")},
          {4, CString(u"SQL121107103400100")},
          {7, CString(u"Q")},
          {10, CString(u"SQL")},
          {47, CString(sql_body)}},
         kCreate,
         "CREATE PROCEDURE SALES.\"Neue Bestellung\" (IN P_ID INTEGER)\n"
         "LANGUAGE SQL\n"
         "BEGIN\n"
         "  INSERT INTO SALES.ORDERS VALUES (P_ID, 'it''s new');\n"
         "END;\n\n"},
        {"zos_external_procedure_without_specific",
         kZos,
         OBJ_PROCEDURE,
         u"ORDPROC",
         u"ORDPROC",
         {{u"CUSTNO", u"CHAR", 8, 0, u"P"},
          {u"OUT_TOTAL", u"DECIMAL", 9, 2, u"O"},
          {u"Meldung", u"VARCHAR", 100, 0, u"B"}},
         {{1, CString(u"SALES")},
          {2, CString(u"ORDPROC")},
          {4, CString(u"ORDPROC")},
          {7, CString(u"E")},
          {10, CString(u"COBOL")},
          {13, CString(u"N")},
          {15, CString(u"Y")},
          {22, CString(u"GENERAL")},
          {23, CString(u"Y")},
          {24, CString(u"M")},
          {26, CString(u"S")},
          {28, 1},
          {45, CString(u"ORDPGM")},
          {49, CString(u"WLMENV1")}},
         kCreate,
         "CREATE PROCEDURE SALES.ORDPROC (CUSTNO CHAR (8),\n"
         "\t\tOUT OUT_TOTAL DECIMAL (9,2),\n"
         "\t\tINOUT \"Meldung\" VARCHAR (100))\n"
         "\tLANGUAGE COBOL\n"
         "\tDYNAMIC RESULT SETS 1\n"
         "\tMODIFIES SQL DATA\n"
         "\tNOT DETERMINISTIC\n"
         "\tCALLED ON NULL INPUT\n"
         "\tFENCED\n"
         "\tEXTERNAL NAME ORDPGM\n"
         "\tPARAMETER STYLE GENERAL\n"
         "\tPROGRAM TYPE SUB\n"
         "\tWLM ENVIRONMENT WLMENV1;\n\n"},
        {"iseries_sql_procedure_with_its_body",
         kISeries,
         OBJ_PROCEDURE,
         u"NEU",
         u"NEU_1",
         {{u"P_ID", u"INTEGER", 4, 0, u"P"}},
         {{1, CString(u"SALES")},
          {2, CString(u"NEU")},
          {4, CString(u"NEU_1")},
          {7, CString(u"E")},
          {10, CString(u"SQL")},
          {24, CString(u"M")},
          {47, CString(u"BEGIN\n  DELETE FROM SALES.LOG WHERE NOTE = 'it''s';\nEND")}},
         kCreate,
         "CREATE PROCEDURE SALES.NEU (P_ID INTEGER)\n"
         "\tLANGUAGE SQL\n"
         "\tSPECIFIC SALES.NEU_1\n"
         "\tMODIFIES SQL DATA\n"
         "BEGIN\n"
         "  DELETE FROM SALES.LOG WHERE NOTE = 'it''s';\n"
         "END;\n\n"},
        {"luw_external_scalar_function",
         kLuw,
         OBJ_FUNCTION,
         u"Rabatt",
         u"RABATT_1",
         {{u"BETRAG", u"DECIMAL", 9, 2, u"P"}, {u"", u"DECIMAL", 9, 2, u"C"}},
         {{1, CString(u"SALES")},
          {2, CString(u"Rabatt")},
          {4, CString(u"RABATT_1")},
          {7, CString(u"E")},
          {8, CString(u"S")},
          {10, CString(u"C")},
          {13, CString(u"Y")},
          {14, CString(u"N")},
          {15, CString(u"N")},
          {18, CString(u"N")},
          {20, CString(u"N")},
          {21, CString(u"Y")},
          {22, CString(u"SQL")},
          {23, CString(u"Y")},
          {24, CString(u"N")},
          {25, CString(u"N")},
          {31, CString(u"Y")},
          {45, CString(u"rabatt!rabatt's")}},
         SCRIPT_CREATE,
         "CREATE FUNCTION \"Rabatt\" (BETRAG DECIMAL (9,2))\n"
         "\tRETURNS DECIMAL (9,2)\n"
         "\tLANGUAGE C\n"
         "\tSPECIFIC RABATT_1\n"
         "\tDETERMINISTIC\n"
         "\tNO EXTERNAL ACTION\n"
         "\tNO SQL\n"
         "\tRETURNS NULL ON NULL INPUT\n"
         "\tFENCED\n"
         "\tALLOW PARALLEL\n"
         "\tEXTERNAL NAME 'rabatt!rabatt''s'\n"
         "\tPARAMETER STYLE SQL THREADSAFE\n"
         "\tNO SCRATCHPAD\n"
         "\tNO FINAL CALL\n"
         "\tNO DBINFO;\n\n"},
    };
    for (const SRoutineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptRun run(c.level);
        const SDbObject routine = Object(u"SALES", c.routine, c.type, c.specific);
        // Procedures and functions have separate operations, though both are answered from the
        // same template blocks.
        const int operation = c.type == OBJ_PROCEDURE ? OP_PROCEDURE_PARAMETERS : OP_FUNCTION_PARAMETERS;
        // Registered for all cases, also where the script is taken from the catalog's text.
        // NeverSent is not checked in this test, so an answer that a case does not need does no
        // harm.
        run.fixture.Answer(kParametersQuery.At(c.level), operation, routine, ParameterRows(c.parameters));
        run.fixture.Answer(kRoutineQuery.At(c.level), OP_DB2_ROUTINE_ATTRIBUTES, routine, RoutineRow(c.cells));
        EXPECT_EQ(run.Script(routine, c.flags), c.script);
    }
}

// Views, sequences, triggers and aliases of the three families.
TEST(DB2Scripts, OtherObjects) {
    KKeywordCaseScope upper(/*lower=*/false);
    // z/OS keeps a long view text in pieces, blanks at their ends included.
    {
        SScriptRun run(kZos);
        const SDbObject view = Object(u"SALES", u"Offene Aufträge", OBJ_VIEW);
        // The first piece ends in a blank and the second begins with "*". If a piece were trimmed
        // before joining, the script would say "SELECT* FROM".
        run.fixture.Answer(kViewQuery.zos, OP_DB2_VIEW_SOURCE, view,
                           FixtureRows("CREATOR, NAME, TYPE, SEQNO:int, TEXT",
                                       {{CString(u"SALES"), CString(u"Offene Aufträge"), CString(u"V"), 1,
                                         CString(u"CREATE VIEW SALES.\"Offene Aufträge\" AS SELECT ")},
                                        {CString(u"SALES"), CString(u"Offene Aufträge"), CString(u"V"), 2,
                                         CString(u"* FROM SALES.ORDERS WHERE STATUS = 'O'")}}));
        EXPECT_EQ(run.Script(view, kCreate),
                  "CREATE VIEW SALES.\"Offene Aufträge\" AS SELECT * FROM SALES.ORDERS WHERE STATUS = 'O';\n\n");
    }
    {
        SScriptRun run(kLuw);
        const SDbObject sequence = Object(u"SALES", u"Nummern", OBJ_SEQUENCE);
        // A type that takes a precision gets it from the last column: DECIMAL with 5 gives "AS
        // DECIMAL (5)". A cache of 0 is written as NO CACHE, "N" for the cycle as NO CYCLE, and
        // "Y" as ORDER.
        run.fixture.Answer(
            kSequenceQuery.luw, OP_DB2_SEQUENCE_ATTRIBUTES, sequence,
            FixtureRows("SEQSCHEMA, SEQNAME, SEQTYPE, CREATE_TIME, INCREMENT, START, MAXVALUE, MINVALUE, CYCLE, "
                        "CACHE:int, ORDER, DATATYPEID:int, TYPENAME, NEXTCACHEFIRSTVALUE, REMARKS, PRECISION:int",
                        {{CString(u"SALES"), CString(u"Nummern"), CString(u"S"), kNull, CString(u"1"), CString(u"1000"),
                          CString(u"99999"), CString(u"1"), CString(u"N"), 0, CString(u"Y"), 484, CString(u"DECIMAL"),
                          kNull, kNull, 5}}));
        EXPECT_EQ(run.Script(sequence, kCreate), "CREATE SEQUENCE SALES.\"Nummern\"\n"
                                                 "\tAS DECIMAL (5)\n"
                                                 "\tSTART WITH 1000\n"
                                                 "\tINCREMENT BY 1\n"
                                                 "\tMAXVALUE 99999\n"
                                                 "\tMINVALUE 1\n"
                                                 "\tNO CYCLE\n"
                                                 "\tORDER\n"
                                                 "\tNO CACHE;\n\n");
    }
    // The iSeries catalog keeps only a trigger's action; its head is made
    // from the trigger's other columns.
    {
        SScriptRun run(kISeries);
        const SDbObject trigger = Object(u"SALES", u"TRG_Neu", OBJ_TRIGGER, u"ORDERS");
        // Timing, event and orientation supply the words of the head, and the condition becomes
        // the WHEN line just as the catalog keeps it, with no parentheses added. The two empty
        // cells add nothing to the script.
        run.fixture.Answer(
            kTriggerQuery.iseries, OP_DB2_TRIGGER_SOURCE, trigger,
            FixtureRows("S, N, TS, TN, TIMING, EVENT, ORIENTATION, X, TEXT, R, CONDITION",
                        {{CString(u"SALES"), CString(u"TRG_Neu"), CString(u"SALES"), CString(u"ORDERS"),
                          CString(u"AFTER"), CString(u"INSERT"), CString(u"ROW"), CString(),
                          CString(u"INSERT INTO SALES.LOG VALUES ('new')"), CString(), CString(u"NEW.AMOUNT > 0")}}));
        EXPECT_EQ(run.Script(trigger, kCreate), "CREATE TRIGGER SALES.\"TRG_Neu\"\n"
                                                "AFTER INSERT ON SALES.ORDERS\n"
                                                "FOR EACH ROW\n"
                                                "WHEN NEW.AMOUNT > 0\n"
                                                "INSERT INTO SALES.LOG VALUES ('new');\n\n");
    }
    {
        SScriptRun run(kLuw);
        // No answer is registered, so the alias has to be scripted from the object alone. Its
        // parent holds the target as one text, which must be split at the dot and each part quoted
        // by itself: CRM stays bare and the name with a blank gets quotes.
        const SDbObject alias = Object(u"SALES", u"Kunden", OBJ_ALIAS, u"CRM.Kunden Liste");
        EXPECT_EQ(run.Script(alias, kCreate), "CREATE ALIAS SALES.\"Kunden\" FOR CRM.\"Kunden Liste\";\n\n");
    }
    // An index is scripted from its table's keys and indexes.
    {
        SScriptRun run(kLuw);
        const SDbObject table = Object(u"SALES", u"ORDERS", OBJ_TABLE);
        run.fixture.Answer(kKeysQuery.luw, OP_INDEX_LAYOUT, table, KeyRows({{u"SQL1001", u"P"}}));
        run.fixture.Answer(kReferencesQuery.luw, OP_DB2_TABLE_FOREIGN_KEYS, table, ReferenceRows({}));
        run.fixture.Answer(kKeyColumnsQuery.luw, OP_DB2_KEY_COLUMNS, table,
                           KeyColumnRows({{CString(u"SQL1001"), CString(u"ID"), CString(u"P"), 1}}));
        // The index wanted is the second one, so the first must be skipped. It has two columns,
        // and CLUS stands on its first row only.
        run.fixture.Answer(
            kIndexColumnsQuery.luw, OP_DB2_INDEX_COLUMNS, table,
            IndexColumnRows(
                {{.index = u"IX_A", .uniqueness = u"D", .column = u"A"},
                 {.index = u"Ix_Bö", .uniqueness = u"D", .column = u"B", .order = u"D", .index_type = u"CLUS"},
                 {.index = u"Ix_Bö", .uniqueness = u"D", .column = u"C"}},
                /*luw=*/true, u"SALES"));
        // The index carries its table's name as parent, and the answers above are registered for
        // that table, not for the index.
        const SDbObject index = Object(u"SALES", u"Ix_Bö", OBJ_INDEX, u"ORDERS");
        // Without SCRIPT_WITH_OWNER the schema is missing from both the index and the table.
        EXPECT_EQ(run.Script(index, SCRIPT_CREATE), "CREATE INDEX \"Ix_Bö\"\n"
                                                    "\tON ORDERS (B DESC, C) CLUSTER;\n\n");
    }
    // An XML index of LUW: its patterns from their own catalog, a pattern's
    // apostrophes doubled; unique only when its rule says so.
    {
        SScriptRun run(kLuw);
        const SDbObject table = Object(u"SALES", u"ORDERS", OBJ_TABLE);
        run.fixture.Answer(kKeysQuery.luw, OP_INDEX_LAYOUT, table, KeyRows({}));
        run.fixture.Answer(kReferencesQuery.luw, OP_DB2_TABLE_FOREIGN_KEYS, table, ReferenceRows({}));
        run.fixture.Answer(kKeyColumnsQuery.luw, OP_DB2_KEY_COLUMNS, table, KeyColumnRows({}));
        run.fixture.Answer(
            kIndexColumnsQuery.luw, OP_DB2_INDEX_COLUMNS, table,
            IndexColumnRows({{.index = u"IX_Xml", .uniqueness = u"D", .column = u"DOC", .index_type = u"XVIL"}},
                            /*luw=*/true, u"SALES"));
        // This query is not a template block, so it is registered by its full text. The dialect's
        // statement has to match it to the letter, blanks and the mixed-case AND included.
        run.fixture.AnswerStatement(
            u"SELECT TYPEMODEL, DATATYPE, HASHED, LENGTH, PATTERNID, PATTERN FROM SYSCAT.INDEXXMLPATTERNS WHERE "
            u"INDSCHEMA = 'SALES' and INDNAME = 'IX_Xml' WITH UR",
            FixtureRows("TYPEMODEL, DATATYPE, HASHED, LENGTH:int, PATTERNID:int, PATTERN",
                        {{CString(u"Q"), CString(u"VARCHAR"), CString(u"N"), 50, 1,
                          CString(u"declare namespace o='urn:o'; /o:order/@id")}}));
        const SDbObject index = Object(u"SALES", u"IX_Xml", OBJ_INDEX, u"ORDERS");
        // The pattern becomes a string literal with its apostrophes doubled, and VARCHAR takes the
        // length of 50 from the pattern's row. Uniqueness "D" leaves out UNIQUE.
        EXPECT_EQ(run.Script(index, kCreate), "CREATE INDEX SALES.\"IX_Xml\"\n"
                                              "\tON SALES.ORDERS (DOC)\n"
                                              "\tGENERATE KEY USING XMLPATTERN 'declare namespace o=''urn:o''; "
                                              "/o:order/@id'\n"
                                              "\t  AS SQL VARCHAR (50) IGNORE INVALID VALUES;\n\n");
    }
    // No sequence row: no script, and false.
    {
        SScriptRun run(kLuw);
        const SDbObject sequence = Object(u"SALES", u"GONE", OBJ_SEQUENCE);
        // The result has no rows, so two column names are enough; no cell is ever read.
        run.fixture.Answer(kSequenceQuery.luw, OP_DB2_SEQUENCE_ATTRIBUTES, sequence,
                           FixtureRows("SEQSCHEMA, SEQNAME", {}));
        EXPECT_EQ(run.Script(sequence, kCreate), "<failed>");
    }
}

// ---- Readers -------------------------------------------------------------------------------------------------

std::vector<std::string> Column(SDBDataSet& data_set, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        // Cells are compared as text, where a null shows as "<null>" and an empty value as "". The
        // expected lists rely on that difference.
        cells.push_back(CellText(data_set, row, column));
    }
    return cells;
}

// The integer counterpart of Column, so that flags can be compared as bit masks instead of as
// decimal text.
std::vector<int> Ints(const SDBDataSet& data_set, int column) {
    std::vector<int> values;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        values.push_back(data_set.GetIntOrZero(row, column));
    }
    return values;
}

// Runs an operation of the dialect with the fixture installed; the fixture
// must have answered every query the operation sent.
struct SReaderRun : SScriptRun {
    using SScriptRun::SScriptRun;
    // Does for a single catalog operation what Script does for a whole script. The result is
    // returned and not checked here, because some tests expect false. A refused query counts as
    // answered, so the report must be empty even then.
    bool Run(const SDbObject& object, int operation, SDBDataSet& data_set) {
        if (!installed) {
            EXPECT_EQ(fixture.Install(dialect, command), "");
            installed = true;
        }
        const bool done = dialect.RunCatalogOperation(&command, object, data_set, operation, 0);
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        return done;
    }
};

// The flags a column carries: NOT NULL, identity, FOR BIT DATA (a character
// type of code page 0 only), a default, and on z/OS the system's default of
// a NOT NULL column; the default of a character column quoted.
TEST(DB2Readers, ColumnFlags) {
    // The values are spelled out instead of taken from the dialect, so a changed bit in the
    // dialect fails this test.
    constexpr std::int32_t kNotNull = 0x200, kIdentity = 0x400, kBitData = 0x800, kDefault = 0x20000;
    SReaderRun run(kZos);
    const SDbObject table = Object(u"SALES", u"Flags", OBJ_TABLE);
    // Traced per column: A is NOT NULL and identity, 0x200 | 0x400. B is bit data, 0x800. C has
    // code page 0 too but is an INTEGER, so 0. D has a default, 0x20000. E is NOT NULL with the
    // system's default, 0x200 | 0x20000. F has the same letter as E but is nullable, so 0.
    run.fixture.Answer(kColumnsQuery.zos, OP_COLUMNS, table,
                       ColumnRows({
                           {.name = u"A", .type = u"INTEGER", .nulls = u"N", .identity = u"Y", .generated = u"J"},
                           {.name = u"B", .type = u"CHAR", .length = 4, .code_page = 0},
                           {.name = u"C", .type = u"INTEGER", .code_page = 0},
                           {.name = u"D", .type = u"VARCHAR", .length = 9, .default_text = CString(u"it's")},
                           {.name = u"E", .type = u"DATE", .nulls = u"N", .generated = u"Y"},
                           {.name = u"F", .type = u"DATE", .generated = u"Y"},
                       }));
    // Reading the columns also reads the checks, and the identity options when there is an
    // identity column, so both queries need an answer here.
    run.fixture.Answer(kChecksQuery.zos, OP_DB2_TABLE_CHECKS, table, CheckRows({}));
    run.fixture.Answer(kIdentityQuery.zos, OP_DB2_IDENTITY, table, IdentityRows(u"1", u"1", u"2147483647", 20));
    SDBDataSet columns;
    ASSERT_TRUE(run.Run(table, OP_COLUMNS, columns));
    EXPECT_THAT(Ints(columns, COLDESC_FLAGS),
                ElementsAre(kNotNull | kIdentity, kBitData, 0, kDefault, kNotNull | kDefault, 0));
    // E has the default flag but no default text: the system's default has no value that could be
    // shown.
    EXPECT_THAT(Column(columns, COLDESC_DEFAULT),
                ElementsAre("<null>", "<null>", "<null>", "'it''s'", "<null>", "<null>"));
    EXPECT_THAT(Column(columns, COLDESC_DDL_SUFFIX),
                ElementsAre(" NOT NULL GENERATED BY DEFAULT AS IDENTITY", " FOR BIT DATA", "", " DEFAULT 'it''s'",
                            " NOT NULL WITH DEFAULT", ""));
}

// A character default is quoted only where the catalog keeps the bare
// value (z/OS); elsewhere it is written as the catalog keeps it, so a
// special register stays one.
TEST(DB2Readers, CharacterDefaults) {
    struct SDefaultCase {
        const char* name;
        int level;
        const char16_t* default_text;
        const char* suffix;
    };
    // The second case guards against quoting twice: a z/OS value that already has its quotes is
    // written as it is. The last two would turn a special register into a plain string if quotes
    // were added.
    const SDefaultCase kCases[] = {
        {"zos_bare_value", kZos, u"O'Neil", " DEFAULT 'O''Neil'"},
        {"zos_already_quoted", kZos, u"'x'", " DEFAULT 'x'"},
        {"luw_constant", kLuw, u"'it''s'", " DEFAULT 'it''s'"},
        {"luw_special_register", kLuw, u"CURRENT USER", " DEFAULT CURRENT USER"},
        {"iseries_special_register", kISeries, u"USER", " DEFAULT USER"},
    };
    for (const SDefaultCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SReaderRun run(c.level);
        const SDbObject table = Object(u"SALES", u"T", OBJ_TABLE);
        run.fixture.Answer(
            kColumnsQuery.At(c.level), OP_COLUMNS, table,
            ColumnRows({{.name = u"C", .type = u"VARCHAR", .length = 30, .default_text = CString(c.default_text)}}));
        // No identity answer is registered, since the only column is no identity and the dialect
        // should then not ask for the options.
        run.fixture.Answer(kChecksQuery.At(c.level), OP_DB2_TABLE_CHECKS, table, CheckRows({}));
        SDBDataSet columns;
        ASSERT_TRUE(run.Run(table, OP_COLUMNS, columns));
        EXPECT_THAT(Column(columns, COLDESC_DDL_SUFFIX), ElementsAre(c.suffix));
    }
}

// The oldest z/OS catalogs have no precision of an identity: the identity
// query asks for 0 in its place there.
TEST(DB2Readers, IdentityWithoutPrecisionOnOldZos) {
    SReaderRun run(/*level=*/0);
    // Together with level 0 this stands for the oldest catalogs, where the dialect has to change
    // its identity query before sending it.
    run.dialect.CurrentSchemaSupported = false;
    const SDbObject table = Object(u"SALES", u"Old", OBJ_TABLE);
    run.fixture.Answer(
        kColumnsQuery.zos, OP_COLUMNS, table,
        ColumnRows({{.name = u"ID", .type = u"INTEGER", .nulls = u"N", .identity = u"Y", .generated = u"I"}}));
    run.fixture.Answer(kChecksQuery.zos, OP_DB2_TABLE_CHECKS, table, CheckRows({}));
    // The expected statement is made from the dialect's own query, so the test follows changes of
    // the template and pins only the replaced word.
    CString query(run.dialect.GetObjectQuery(table, OP_DB2_IDENTITY));
    // At least one replacement must happen. If the template no longer contained the word, the test
    // would otherwise go on with an unchanged query and prove nothing.
    ASSERT_GT(query.Replace(u"PRECISION", u"0"), 0);
    // Registered by its full text: should the dialect send the query with PRECISION still in it,
    // no answer would match.
    run.fixture.AnswerStatement(query.GetString(), IdentityRows(u"7", u"1", u"2147483647", 20));
    SDBDataSet columns;
    ASSERT_TRUE(run.Run(table, OP_COLUMNS, columns));
    EXPECT_THAT(Column(columns, COLDESC_DDL_SUFFIX),
                ElementsAre(" NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 7)"));
}

// Parameters: a nameless one is "arg" and its number; the return value and
// result columns only when the caller asks for them (flag 0x8000); the
// modes of a procedure's parameters as flags and prefixes; character types
// flagged.
TEST(DB2Readers, Parameters) {
    SReaderRun run(kLuw);
    const SDbObject procedure = Object(u"SALES", u"P1", OBJ_PROCEDURE, u"SQL1");
    // The second row has ordinal 1 and no name, so it is called "arg2". CHARACTER VARYING is
    // shortened to VARCHAR. The row with "C" is a return value and must be dropped, as Run passes
    // 0 for the flags.
    run.fixture.Answer(kParametersQuery.luw, OP_PROCEDURE_PARAMETERS, procedure,
                       ParameterRows({{u"IN_X", u"CHARACTER VARYING", 20, 0, u"P"},
                                      {u"", u"DECIMAL", 7, 3, u"O"},
                                      {u"Ö_io", u"BLOB", 2097152, 0, u"B"},
                                      {u"", u"INTEGER", 4, 0, u"C"},
                                      {u"N_IN", u"NUMERIC", 5, 1, u"P"}}));
    SDBDataSet parameters;
    ASSERT_TRUE(run.Run(procedure, OP_PROCEDURE_PARAMETERS, parameters));
    EXPECT_THAT(Column(parameters, COLDESC_NAME), ElementsAre("IN_X", "arg2", "Ö_io", "N_IN"));
    EXPECT_THAT(Column(parameters, COLDESC_TYPE), ElementsAre("VARCHAR", "DECIMAL", "BLOB", "NUMERIC"));
    // 0x1000 is input, 0x2000 output and 0x4000 both. The first parameter also has 0x8 for its
    // character type, which the DECIMAL, BLOB and NUMERIC ones lack.
    EXPECT_THAT(Ints(parameters, COLDESC_FLAGS), ElementsAre(0x1000 | 0x8, 0x2000, 0x4000, 0x1000));
    // Input is written without a prefix. The nameless parameter keeps its mode and type but not
    // the made-up "arg2", which is only for display. The BLOB's 2097152 bytes are two times
    // 1048576, so 2M.
    EXPECT_THAT(Column(parameters, COLDESC_DDL_SUFFIX), ElementsAre("IN_X VARCHAR (20)", "OUT DECIMAL (7,3)",
                                                                    "INOUT \"Ö_io\" BLOB (2M)", "N_IN NUMERIC (5,1)"));
}

// Permissions of an LUW table: a row per authority held ("G" with grant
// option), then the column grants, one row per grant with its columns
// joined and quoted.
TEST(DB2Readers, Permissions) {
    SReaderRun run(kLuw);
    const SDbObject table = Object(u"SALES", u"ORDERS", OBJ_TABLE);
    // One catalog row holds all authorities of a grantee side by side and is split up: "G" gives
    // SELECT with grant option, "Y" gives INSERT without, and each "N" gives no row.
    run.fixture.Answer(
        kTableAuthQuery.luw, OP_DB2_TABLE_PRIVILEGES, table,
        FixtureRows("GRANTEE, GRANTEETYPE, TABSCHEMA, GRANTOR, TABNAME, SELECTAUTH, INSERTAUTH, UPDATEAUTH, "
                    "DELETEAUTH, REFAUTH, CONTROLAUTH, ALTERAUTH, INDEXAUTH",
                    {{CString(u"CLERK"), CString(u"U"), CString(u"SALES"), CString(u"DBA"), CString(u"ORDERS"),
                      CString(u"G"), CString(u"Y"), CString(u"N"), CString(u"N"), CString(u"N"), CString(u"N"),
                      CString(u"N"), CString(u"N")}}));
    // The first two rows agree in privilege, grant option and grantor, and their grantees differ
    // only in case; they are expected as one UPDATE row with both columns. The third has another
    // privilege and stays apart as REFERENCES.
    run.fixture.Answer(
        kColumnAuthQuery, OP_DB2_COLUMN_PRIVILEGES, table,
        FixtureRows(
            "GRANTABLE, PRIVTYPE, GRANTEE, GRANTEETYPE, COLNAME, GRANTOR",
            {{CString(u"N"), CString(u"U"), CString(u"CLERK"), CString(u"U"), CString(u"AMOUNT"), CString(u"DBA")},
             {CString(u"N"), CString(u"U"), CString(u"clerk"), CString(u"U"), CString(u"Straße"), CString(u"DBA")},
             {CString(u"G"), CString(u"R"), CString(u"CLERK"), CString(u"U"), CString(u"ID"), CString(u"DBA")}}));
    SDBDataSet permissions;
    ASSERT_TRUE(run.Run(table, OP_PERMISSIONS, permissions));
    EXPECT_THAT(Column(permissions, PERM_ACTION), ElementsAre("SELECT", "INSERT", "UPDATE", "REFERENCES"));
    // An empty column list marks a grant on the whole table. In the joined list each name is
    // quoted by itself and only where it needs it.
    EXPECT_THAT(Column(permissions, PERM_COLUMNS), ElementsAre("", "", "AMOUNT, \"Straße\"", "ID"));
    EXPECT_THAT(Ints(permissions, PERM_GRANT_OPTION), ElementsAre(1, 0, 0, 1));
    EXPECT_THAT(Column(permissions, PERM_GRANTOR), ElementsAre("DBA", "DBA", "DBA", "DBA"));
}

// A routine's EXECUTE grants on z/OS; on iSeries the catalog's rows are
// the permission rows themselves, read as they come.
TEST(DB2Readers, RoutineAndISeriesPermissions) {
    {
        SReaderRun run(kZos);
        const SDbObject procedure = Object(u"SALES", u"P", OBJ_PROCEDURE, u"P_1");
        // Block 256 is the z/OS query for routine privileges, used only here and so without a
        // constant above. The row with "N" must give no permission; "Y" and "G" both mean EXECUTE,
        // and "G" adds the grant option.
        run.fixture.Answer(
            256, OP_DB2_ROUTINE_PRIVILEGES, procedure,
            FixtureRows(
                "GRANTEE, GRANTEETYPE, SCHEMA, SPECIFICNAME, EXECUTEAUTH, GRANTOR",
                {{CString(u"CLERK"), CString(), CString(u"SALES"), CString(u"P_1"), CString(u"Y"), CString(u"DBA")},
                 {CString(u"BOSS"), CString(), CString(u"SALES"), CString(u"P_1"), CString(u"G"), CString(u"DBA")},
                 {CString(u"NOBODY"), CString(), CString(u"SALES"), CString(u"P_1"), CString(u"N"), CString(u"DBA")}}));
        SDBDataSet permissions;
        ASSERT_TRUE(run.Run(procedure, OP_PERMISSIONS, permissions));
        EXPECT_THAT(Column(permissions, PERM_GRANTEE), ElementsAre("CLERK", "BOSS"));
        EXPECT_THAT(Column(permissions, PERM_ACTION), ElementsAre("EXECUTE", "EXECUTE"));
        EXPECT_THAT(Ints(permissions, PERM_GRANT_OPTION), ElementsAre(0, 1));
    }
    {
        SReaderRun run(kISeries);
        const SDbObject table = Object(u"SALES", u"Kunden's", OBJ_TABLE);
        // Here each row is already one privilege, with the action in words and YES or NO for the
        // grant option, so the letters of the other families do not apply. These six columns are
        // the shorter form that the template test allows iSeries.
        run.fixture.Answer(kTableAuthQuery.iseries, OP_DB2_TABLE_PRIVILEGES, table,
                           FixtureRows("K, PRIVILEGE_TYPE, GRANTEE, C, GRANTOR, IS_GRANTABLE",
                                       {{CString(u"GRANT"), CString(u"SELECT"), CString(u"CLERK"), CString(),
                                         CString(u"QSECOFR"), CString(u"YES")},
                                        {CString(u"GRANT"), CString(u"UPDATE"), CString(u"CLERK"), CString(),
                                         CString(u"QSECOFR"), CString(u"NO")}}));
        SDBDataSet permissions;
        ASSERT_TRUE(run.Run(table, OP_PERMISSIONS, permissions));
        EXPECT_THAT(Column(permissions, PERM_ACTION), ElementsAre("SELECT", "UPDATE"));
        EXPECT_THAT(Ints(permissions, PERM_GRANT_OPTION), ElementsAre(1, 0));
    }
}

// Dependencies: each direction under its heading (empty rows around it),
// once, and the type word of each letter; an unknown letter gives none.
TEST(DB2Readers, Dependencies) {
    SReaderRun run(kLuw);
    const SDbObject table = Object(u"SALES", u"ORDERS", OBJ_TABLE);
    // The last column is the direction: 0 for objects this table refers to, 1 for objects that
    // depend on it. The reader starts a new heading when it changes, so the rows must come sorted
    // by it.
    run.fixture.Answer(kDependenciesQuery.luw, OP_DEPENDENCIES, table,
                       FixtureRows("S, N, T, D:int", {{CString(u"SALES"), CString(u"CUSTOMERS"), CString(u"T"), 0},
                                                      {CString(u"SALES"), CString(u"V_Ö"), CString(u"V"), 1},
                                                      {CString(u"SALES"), CString(u"TRG"), CString(u"G"), 1},
                                                      {CString(u"SALES"), CString(u"ODD"), CString(u"?"), 1}}));
    SDBDataSet dependencies;
    ASSERT_TRUE(run.Run(table, OP_DEPENDENCIES, dependencies));
    // Each heading takes three rows, an empty one, the heading and another empty one. Two headings
    // and four objects therefore make ten rows, and the first object is in the fourth.
    EXPECT_THAT(Column(dependencies, 0), ElementsAre("<null>", "<null>", "<null>", "SALES.CUSTOMERS", "<null>",
                                                     "<null>", "<null>", "SALES.V_Ö", "SALES.TRG", "SALES.ODD"));
    // The headings stand in the type column. The unknown letter gives an empty text, not a null,
    // and its object is still listed.
    EXPECT_THAT(Column(dependencies, 1), ElementsAre("<null>", "References", "<null>", "Table", "<null>", "Dependents",
                                                     "<null>", "View", "Trigger", ""));
}

// The key columns: the primary key's, else the last unique key's, else a
// unique index's; " DESC" taken out.
TEST(DB2Readers, KeyColumns) {
    SReaderRun run(kLuw);
    const SDbObject table = Object(u"SALES", u"LINES", OBJ_TABLE);
    // There is no primary key and there are two unique ones, so the choice falls on the last,
    // UQ_B.
    run.fixture.Answer(kKeysQuery.luw, OP_INDEX_LAYOUT, table, KeyRows({{u"UQ_A", u"U"}, {u"UQ_B", u"U"}}));
    run.fixture.Answer(kReferencesQuery.luw, OP_DB2_TABLE_FOREIGN_KEYS, table, ReferenceRows({}));
    run.fixture.Answer(kKeyColumnsQuery.luw, OP_DB2_KEY_COLUMNS, table,
                       KeyColumnRows({{CString(u"UQ_A"), CString(u"A"), CString(u"U"), 1},
                                      {CString(u"UQ_B"), CString(u"B1"), CString(u"U"), 1},
                                      {CString(u"UQ_B"), CString(u"Bö"), CString(u"U"), 2}}));
    // A unique index is there as well and must lose to the unique keys; its column C may not
    // appear in the result.
    run.fixture.Answer(kIndexColumnsQuery.luw, OP_DB2_INDEX_COLUMNS, table,
                       IndexColumnRows({{.index = u"IX_C", .uniqueness = u"U", .column = u"C", .order = u"D"}},
                                       /*luw=*/true, u"SALES"));
    SDBDataSet keys;
    ASSERT_TRUE(run.Run(table, OP_KEY_COLUMNS, keys));
    EXPECT_THAT(Column(keys, 0), ElementsAre("B1", "\"Bö\""));
}

// A refused key-column or index-column query fails the keys: the script
// must not go on with "PRIMARY KEY ()" or an index on no column.
TEST(DB2Readers, ARefusedColumnQueryFailsTheKeys) {
    // Runs the failure once for each of the two queries, so that neither one's refusal can be
    // passed over while the other succeeds.
    for (const bool refuse_keys : {true, false}) {
        SCOPED_TRACE(refuse_keys ? "key columns refused" : "index columns refused");
        SReaderRun run(kLuw);
        const SDbObject table = Object(u"SALES", u"Lines", OBJ_TABLE);
        run.fixture.Answer(kKeysQuery.luw, OP_INDEX_LAYOUT, table, KeyRows({{u"PK_Lines", u"P"}}));
        run.fixture.Answer(kReferencesQuery.luw, OP_DB2_TABLE_FOREIGN_KEYS, table, ReferenceRows({}));
        if (refuse_keys) {
            // The index-column query gets no answer in this case. The dialect therefore has to
            // stop at the refusal, as going on would show up in the report.
            run.fixture.Refuse(kKeyColumnsQuery.luw, OP_DB2_KEY_COLUMNS, table, u"SQL0551N not authorized");
        } else {
            // The key columns are answered here, so a false result can come only from the refused
            // index query.
            run.fixture.Answer(kKeyColumnsQuery.luw, OP_DB2_KEY_COLUMNS, table,
                               KeyColumnRows({{CString(u"PK_Lines"), CString(u"ID"), CString(u"P"), 1}}));
            run.fixture.Refuse(kIndexColumnsQuery.luw, OP_DB2_INDEX_COLUMNS, table, u"SQL0551N not authorized");
        }
        SDBDataSet keys;
        EXPECT_FALSE(run.Run(table, OP_INDEX_LAYOUT, keys));
    }
}

// A result the reader cannot read (a catalog that answers with fewer
// columns than the reader takes) ends the reading with the server's
// exception; the cursor is closed all the same.
TEST(DB2Readers, CursorClosedWhenTheReadingFails) {
    SReaderRun run(kLuw);
    const SDbObject table = Object(u"SALES", u"T", OBJ_TABLE);
    // Three columns where the column reader takes thirteen, with one row, so the reading gets as
    // far as a cell that is not there.
    run.fixture.Answer(kColumnsQuery.luw, OP_COLUMNS, table,
                       FixtureRows("NAME, COLNO:int, TYPESCHEMA", {{CString(u"C"), 0, CString(u"SYSIBM")}}));
    // Installed by hand instead of through Run, because the operation throws and the test has to
    // look at the command's counters around it.
    ASSERT_EQ(run.fixture.Install(run.dialect, run.command), "");
    // Keeps the flag true to the state of the command, so that a later Run or Script would not
    // install the answers again.
    run.installed = true;
    // Taken before the call and read after it, so it has to refer to the command's live counters
    // and not be a copy of them.
    const auto counts = run.command.GetCounts();
    SDBDataSet columns;
    EXPECT_THROW(run.dialect.RunCatalogOperation(&run.command, table, columns, OP_COLUMNS, 0), DBException);
    // At least one close is required and not an exact number, so the test does not depend on how
    // many cursors the operation goes through.
    EXPECT_GE(counts->Get(EFakeCall::CloseCursor), 1);
}

} // namespace
