// The Oracle dialect's object scripts without a server: the data-dictionary
// rows answered to the queries the dialect sends, and the scripts compared
// whole. Names are awkward on purpose: blanks, mixed case, apostrophes,
// double quotes and letters outside ASCII.

#include <algorithm>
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
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/oracle_script_rows.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/utf_text.h"

namespace {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::HasSubstr;
using namespace oracle_rows;

constexpr DWORD kPackageBody = 0x400;   // script flag: a package's body after it
constexpr DWORD kMetadata = 0x8000;     // ExecFlags: scripts from DBMS_METADATA
constexpr DWORD kSlashLines = 0x800000; // ExecFlags: "/" after PL/SQL and views
constexpr DWORD kDbaViews = 0x2000000;  // ExecFlags: the DBA_ views
// This flag and the two below go in as the last argument of MakeObject and describe the object,
// not the script. The tests rely on their effect: a synonym with this one is written without an
// owner, a routine with kPackageMember has its arguments read by another query, and a view with
// kMaterialized has its text read from ALL_MVIEWS.
constexpr std::int32_t kPublic = 0x100000;
constexpr std::int32_t kPackageMember = 0x20;
constexpr std::int32_t kMaterialized = 0x4;

// Doubles each apostrophe so that a name can stand inside a SQL literal: O'Brien becomes O''Brien.
// Double quotes pass through unchanged, since they mean nothing inside a literal. The enclosing
// apostrophes are not added here; the query builders below write them.
CString Quoted(const char16_t* text) {
    CString literal(text);
    literal.Replace(u"'", u"''");
    return literal;
}

// The owner is the first parameter but the table comes first in the statement. Both parameters
// have the same type, so swapped arguments would compile and merely register an answer to a query
// the dialect does not send.
CString CommentsQuery(const char16_t* owner, const char16_t* table) {
    return CString(u"SELECT COLUMN_NAME, COMMENTS FROM SYS.ALL_COL_COMMENTS WHERE TABLE_NAME = '") + Quoted(table) +
           u"' AND OWNER = '" + Quoted(owner) + u"' AND COMMENTS IS NOT NULL";
}

// The name and the owner are escaped, the type is not: it is one of the fixed words of the tests,
// such as PACKAGE BODY. The spacing around the equals signs is part of the text expected from the
// dialect and differs from that of CommentsQuery. ORDER BY LINE matters because the script is the
// lines joined in the order they arrive.
CString SourceQuery(const char16_t* owner, const char16_t* name, const char16_t* type) {
    return CString(u"SELECT TEXT FROM SYS.ALL_SOURCE WHERE NAME='") + Quoted(name) + u"' AND OWNER='" + Quoted(owner) +
           u"' AND TYPE=upper('" + type + u"') ORDER BY LINE";
}

// The function is GET_DDL or GET_DEPENDENT_DDL. Callers give the owner before the name, as in the
// other builders, while the server's function takes the name first and the schema after it, so the
// two change places in the text.
CString MetadataQuery(const char16_t* function, const char16_t* type, const char16_t* owner, const char16_t* name) {
    return CString(u"SELECT DBMS_METADATA.") + function + u" ('" + type + u"', '" + Quoted(name) + u"', '" +
           Quoted(owner) + u"') FROM DUAL";
}

// Builds a one-column answer with a row per source line. A line brings its own line end, or none,
// as stored source may, and an entry may hold several lines at once. An empty list gives an answer
// without rows, which is how a type without a body is told to the dialect.
SFixtureRows SourceRows(std::vector<const char16_t*> lines) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const char16_t* line : lines) {
        rows.push_back({CString(line)});
    }
    return FixtureRows("TEXT", std::move(rows));
}

// A dialect at a version level with the fixture installed in its command.
struct SScriptRun {
    // The level goes to both sides: the fixture gets it for its catalog, the dialect for choosing
    // its queries. A test must build its queries, such as ColumnsQuery(2), for the same level, or
    // its answers will not belong to the statements the dialect sends.
    explicit SScriptRun(int level) : fixture(kOracleTemplate, level) {
        dialect.VersionLevel = level;
    }

    // The script of the object, or "<failed>" when the dialect refused it.
    std::string Script(const SDbObject& object, DWORD script_flags) {
        // Installing is put off until the first script so that a test can register its answers on
        // the fixture beforehand; every test here does so before its first call. Later calls reuse
        // the same fixture, dialect and command, which lets one test script several objects or one
        // object with several flags.
        if (!installed) {
            EXPECT_EQ(fixture.Install(dialect, command), "");
            installed = true;
        }
        // The data set lives as long as this call. The script is copied into a std::string before
        // it goes, so the caller holds no pointer into the dialect or the data set.
        SDBDataSet data_set;
        const char16_t* script = dialect.BuildObjectScript(&command, object, data_set, script_flags, 0);
        // The fixture's report has to be empty after a script that failed as well as after one
        // that succeeded: a refusal registered by the test is an expected outcome and no complaint
        // of the fixture. The null check after it keeps a failed script apart from an empty one,
        // which comes back as "".
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        return script == nullptr ? std::string("<failed>") : U8(script);
    }

    // Members are destroyed in reverse order, so the command goes first, then the dialect, and the
    // fixture that was installed in both goes last. Keep this order when adding members.
    KCatalogFixture fixture;
    COracleScriptor dialect;
    CFakeDbCommand command{DBMS_ORACLE};
    bool installed = false;
};

// The rows every table script reads besides its columns: no keys, no
// indexes, no comments, and the storage given.
void AnswerTableRest(SScriptRun& run, const SDbObject& table, const SStorage& storage) {
    // The level is taken from the fixture and not passed in, so that the queries answered here are
    // those of the level the run was made with.
    const int level = run.fixture.GetVersionLevel();
    run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, ConstraintRows(table.owner, table.name, {}));
    run.fixture.Answer(IndexesQuery(level), OP_INDEX_STORAGE, table, IndexRows({}));
    run.fixture.Answer(StorageQuery(level), OP_TABLE_STORAGE, table, StorageRows(storage));
    // The comments query is registered by its whole text, with the owner and the table name
    // already in it, while the three above are registered by query, operation and object.
    run.fixture.AnswerStatement(CommentsQuery(table.owner, table.name), FixtureRows("COLUMN_NAME, COMMENTS", {}));
}

// A table with a primary key the server named, a named foreign key, an
// index and a column comment holding an apostrophe: the keys inside the
// parentheses, the comment and the index after the statement.
TEST(OracleScripts, EdgeCaseTable) {
    // The scope has to be a named local: it sets the keyword case for as long as it lives, and the
    // expected scripts are compared letter by letter, keywords included.
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(/*level=*/2);
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"Order Lines", OBJ_TABLE);
    // The rows cover the ways a type is written: precision 10 with scale 0 gives NUMBER (10), and
    // a VARCHAR2 takes its length from char_length. Nullable "N" gives NOT NULL. Names are padded
    // to the longest, ORDER_NO with eight letters, so ID is followed by seven blanks and NOTE by
    // five.
    run.fixture.Answer(
        ColumnsQuery(2), OP_COLUMNS, table,
        ColumnRows(2, {
                          {.name = u"ID", .type = u"NUMBER", .precision = 10, .scale = 0, .nullable = u"N"},
                          {.name = u"ORDER_NO", .type = u"NUMBER", .precision = 10, .scale = 0},
                          {.name = u"NOTE", .type = u"VARCHAR2", .char_length = 200},
                      }));
    // The primary key is marked as GENERATED NAME, so the script drops SYS_C0042 and writes a bare
    // PRIMARY KEY (ID). The foreign key has no such mark and keeps its name behind CONSTRAINT. Its
    // three referenced fields are joined to SCOTT.ORDERS (ORDER_ID).
    run.fixture.Answer(
        kKeysQuery, OP_INDEX_LAYOUT, table,
        ConstraintRows(u"SCOTT", u"Order Lines",
                       {
                           {.name = u"SYS_C0042", .type = u"P", .column = u"ID", .generated = u"GENERATED NAME"},
                           {.name = u"FK_LINES_ORDER",
                            .type = u"R",
                            .column = u"ORDER_NO",
                            .referenced_owner = CString(u"SCOTT"),
                            .referenced_column = CString(u"ORDER_ID"),
                            .referenced_table = CString(u"ORDERS")},
                       }));
    run.fixture.Answer(IndexesQuery(2), OP_INDEX_STORAGE, table,
                       IndexRows({{.name = u"IX_LINES_NOTE", .column = u"NOTE"}}));
    run.fixture.Answer(StorageQuery(2), OP_TABLE_STORAGE, table, StorageRows({}));
    // The row holds the comment with a single apostrophe, as the dictionary would give it; the
    // script has to double it, because there it stands inside a literal again.
    run.fixture.AnswerStatement(CommentsQuery(u"SCOTT", u"Order Lines"),
                                FixtureRows("COLUMN_NAME, COMMENTS", {{u"NOTE", u"the customer's note"}}));
    // Without SCRIPT_PHYSICAL no tablespace or storage clause appears, although the storage row
    // was answered. The name Order Lines needs its double quotes wherever it occurs, in the table,
    // the comment and the index, while upper-case names such as SCOTT and NOTE go without.
    EXPECT_EQ(run.Script(table, SCRIPT_CREATE | SCRIPT_WITH_OWNER),
              "CREATE TABLE SCOTT.\"Order Lines\"\n"
              "\t(\n"
              "\tID       NUMBER (10) NOT NULL,\n"
              "\tORDER_NO NUMBER (10),\n"
              "\tNOTE     VARCHAR2 (200),\n"
              "\tPRIMARY KEY (ID),\n"
              "\tCONSTRAINT FK_LINES_ORDER FOREIGN KEY (ORDER_NO) REFERENCES SCOTT.ORDERS (ORDER_ID)\n"
              "\t);\n"
              "\n"
              "\n"
              "COMMENT ON COLUMN SCOTT.\"Order Lines\".NOTE IS 'the customer''s note';\n"
              "CREATE INDEX IX_LINES_NOTE\n"
              "\tON SCOTT.\"Order Lines\" (NOTE);\n"
              "\n"
              "\n"
              "\n");
    // The text alone would not show an unused answer. This check demands that the one script above
    // has asked for all of them, the storage row included, from which nothing is visible in the
    // output.
    EXPECT_EQ(run.fixture.NeverSent(run.command), "");

    // With keywords in lower case every keyword and built-in type follows;
    // names and the comment stay as they are.
    {
        // The inner scope covers the outer one for this block only. The script after the block
        // expects upper-case keywords again, so the end of the scope has to bring the earlier
        // setting back.
        KKeywordCaseScope lower(/*lower=*/true);
        EXPECT_EQ(run.Script(table, SCRIPT_CREATE | SCRIPT_WITH_OWNER),
                  "create table SCOTT.\"Order Lines\"\n"
                  "\t(\n"
                  "\tID       number (10) not null,\n"
                  "\tORDER_NO number (10),\n"
                  "\tNOTE     varchar2 (200),\n"
                  "\tprimary key (ID),\n"
                  "\tconstraint FK_LINES_ORDER foreign key (ORDER_NO) references SCOTT.ORDERS (ORDER_ID)\n"
                  "\t);\n"
                  "\n"
                  "\n"
                  "comment on column SCOTT.\"Order Lines\".NOTE is 'the customer''s note';\n"
                  "create index IX_LINES_NOTE\n"
                  "\ton SCOTT.\"Order Lines\" (NOTE);\n"
                  "\n"
                  "\n"
                  "\n");
    }

    // A script run that adds the foreign keys once every table is there.
    EXPECT_EQ(run.Script(table, SCRIPT_CREATE | SCRIPT_WITH_OWNER | SCRIPT_FOREIGN_KEYS),
              "ALTER TABLE SCOTT.\"Order Lines\" ADD CONSTRAINT FK_LINES_ORDER FOREIGN KEY (ORDER_NO) REFERENCES "
              "SCOTT.ORDERS (ORDER_ID);\n\n");
}

// Partitioned tables: by range with list subpartitions (with their
// tablespaces), by range with an interval (the partitions the server added
// left to it), and by hash into partitions the server named.
TEST(OracleScripts, PartitionedTables) {
    KKeywordCaseScope upper(/*lower=*/false);
    // One partitioned form of the same table. The columns are equal in all cases, so tail holds
    // just the text after the last column, starting with the line break before the closing
    // parenthesis; flags are added to the create and owner flags.
    struct SPartitionCase {
        const char* name;
        SPartitioning partitioning;
        // One row per subpartition where there are any, otherwise one per partition. A partition
        // with two subpartitions therefore appears twice with the same name and bound, and the
        // dialect has to fold such rows into one PARTITION entry.
        std::vector<SPartition> partitions;
        DWORD flags;
        const char* tail;
    };
    const CString users(u"USERS");
    // In the first case four rows give two partitions, and the row with the server's name
    // SYS_SUBP41 is not written. In the interval case SYS_P101 is left out likewise, since
    // INTERVAL stands for it. For hash, names from the server reduce the list to PARTITIONS 4, the
    // count of the partitioning row, while H1 and H2 are listed by name. Null bounds leave out the
    // VALUES part.
    const SPartitionCase kCases[] = {
        {"range_with_subpartitions",
         {.type = u"RANGE",
          .count = 2,
          .keys = u"SOLD",
          .sub_type = u"LIST",
          .sub_key_count = 1,
          .sub_keys = CString(u"REGION")},
         {
             {u"P2023", CString(u"VALUES LESS THAN"), CString(u"DATE '2024-01-01'"), users, CString(u"P2023_EAST"), 1,
              CString(u"VALUES"), CString(u"'EAST'"), users},
             {u"P2023", CString(u"VALUES LESS THAN"), CString(u"DATE '2024-01-01'"), users, CString(u"P2023_WEST"), 2,
              CString(u"VALUES"), CString(u"'WEST'"), users},
             {u"P2024", CString(u"VALUES LESS THAN"), CString(u"DATE '2025-01-01'"), users, CString(u"P2024_EAST"), 1,
              CString(u"VALUES"), CString(u"'EAST'"), users},
             {u"P2024", CString(u"VALUES LESS THAN"), CString(u"DATE '2025-01-01'"), users, CString(u"SYS_SUBP41"), 2,
              CString(u"VALUES"), CString(u"DEFAULT"), users},
         },
         SCRIPT_PHYSICAL,
         "\n\t)\n"
         "PARTITION BY RANGE (SOLD) SUBPARTITION BY LIST (REGION)\n"
         "\t(\n"
         "\tPARTITION P2023 VALUES LESS THAN (DATE '2024-01-01') TABLESPACE USERS\n"
         "\t\t(\n"
         "\t\tSUBPARTITION P2023_EAST VALUES ('EAST') TABLESPACE USERS,\n"
         "\t\tSUBPARTITION P2023_WEST VALUES ('WEST') TABLESPACE USERS\n"
         "\t\t),\n"
         "\tPARTITION P2024 VALUES LESS THAN (DATE '2025-01-01') TABLESPACE USERS\n"
         "\t\t(\n"
         "\t\tSUBPARTITION P2024_EAST VALUES ('EAST') TABLESPACE USERS\n"
         "\t\t)\n"
         "\t);\n\n"},
        {"interval",
         {.type = u"RANGE", .count = 2, .keys = u"SOLD", .interval = CString(u"NUMTOYMINTERVAL(1,'MONTH')")},
         {
             {u"P0", CString(u"VALUES LESS THAN"), CString(u"DATE '2020-01-01'")},
             {u"SYS_P101", CString(u"VALUES LESS THAN"), CString(u"DATE '2020-02-01'")},
         },
         0,
         "\n\t)\n"
         "PARTITION BY RANGE (SOLD) INTERVAL (NUMTOYMINTERVAL(1,'MONTH'))\n"
         "\t(\n"
         "\tPARTITION P0 VALUES LESS THAN (DATE '2020-01-01')\n"
         "\t);\n\n"},
        {"hash",
         {.type = u"HASH", .count = 4, .keys = u"ID"},
         {
             {u"SYS_P1", kNull, kNull},
             {u"SYS_P2", kNull, kNull},
             {u"SYS_P3", kNull, kNull},
             {u"SYS_P4", kNull, kNull},
         },
         SCRIPT_PHYSICAL,
         "\n\t)\n"
         "PARTITION BY HASH (ID) PARTITIONS 4;\n\n"},
        {"hash_named",
         {.type = u"HASH", .count = 2, .keys = u"ID"},
         {
             {u"H1", kNull, kNull},
             {u"H2", kNull, kNull},
         },
         0,
         "\n\t)\n"
         "PARTITION BY HASH (ID)\n"
         "\t(\n"
         "\tPARTITION H1,\n"
         "\tPARTITION H2\n"
         "\t);\n\n"},
    };
    for (const SPartitionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new run for each case, because all cases answer the same queries for the same table
        // with different rows.
        SScriptRun run(/*level=*/2);
        const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"SALES", OBJ_TABLE);
        run.fixture.Answer(ColumnsQuery(2), OP_COLUMNS, table,
                           ColumnRows(2, {
                                             {.name = u"ID", .type = u"NUMBER", .precision = 10, .scale = 0},
                                             {.name = u"SOLD", .type = u"DATE"},
                                             {.name = u"REGION", .type = u"VARCHAR2", .char_length = 10},
                                         }));
        // Two of the cases ask for the physical options, yet their tails go straight from the
        // parenthesis to PARTITION BY. The nulls and the empty logging value here keep the table's
        // own storage clauses out, so that a tablespace in the text can come only from the
        // partition rows. PARTITIONED "YES" is what announces the partitions.
        AnswerTableRest(run, table,
                        {.tablespace = kNull,
                         .pct_free = kNull,
                         .ini_trans = kNull,
                         .logging = u"",
                         .partitioned = u"YES",
                         .buffer_pool = kNull});
        run.fixture.Answer(kPartitionsQuery, kOperationPartitioning, table,
                           PartitionRows(c.partitioning, c.partitions));
        // The shared head ends without a line break or comma after REGION; the tail supplies what
        // follows. The names are padded to the six letters of REGION.
        EXPECT_EQ(run.Script(table, SCRIPT_CREATE | SCRIPT_WITH_OWNER | c.flags),
                  std::string("CREATE TABLE SCOTT.SALES\n"
                              "\t(\n"
                              "\tID     NUMBER (10),\n"
                              "\tSOLD   DATE,\n"
                              "\tREGION VARCHAR2 (10)") +
                      c.tail);
    }
}

// The storage row decides what follows the parenthesis: a global temporary
// table that keeps its rows for the session, and an index-organised table
// with its physical options.
TEST(OracleScripts, TemporaryAndIndexOrganisedTables) {
    KKeywordCaseScope upper(/*lower=*/false);
    // The head is the statement's opening words, up to but not including the table name, and the
    // tail is what follows the single column. Both depend on the storage row alone; flags, name
    // and column are the same throughout.
    struct SStorageCase {
        const char* name;
        SStorage storage;
        const char* head;
        const char* tail;
    };
    // SYS$SESSION gives ON COMMIT PRESERVE ROWS; SYS$TRANSACTION gives no clause, deleting at
    // commit being the server's default. A temporary table shows no NOLOGGING even with logging
    // "NO" and the physical options on. For the index-organised table a null PCT_USED is skipped,
    // and the cache value is recognised behind its leading blanks. Its tablespace and buffer pool
    // are not set in the case and come from the defaults of the row helpers.
    const SStorageCase kCases[] = {
        {"temporary_preserve_rows",
         {.tablespace = kNull, .logging = u"NO", .temporary = u"Y", .duration = CString(u"SYS$SESSION")},
         "CREATE GLOBAL TEMPORARY TABLE",
         "\n\t)\n\tON COMMIT PRESERVE ROWS;\n\n"},
        {"temporary_delete_rows",
         {.tablespace = kNull, .temporary = u"Y", .duration = CString(u"SYS$TRANSACTION")},
         "CREATE GLOBAL TEMPORARY TABLE",
         "\n\t);\n\n"},
        {"index_organised",
         {.pct_free = 20,
          .pct_used = kNull,
          .ini_trans = 2,
          .cache = u"    Y",
          .logging = u"NO",
          .iot_type = CString(u"IOT"),
          .row_movement = u"ENABLED"},
         "CREATE TABLE",
         "\n\t)\n\tORGANIZATION INDEX\n\tTABLESPACE USERS\n\tNOLOGGING\n\tPCTFREE 20\n\tINITRANS 2"
         "\n\tSTORAGE (BUFFER_POOL DEFAULT)\n\tCACHE\n\tENABLE ROW MOVEMENT;\n\n"},
    };
    for (const SStorageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptRun run(/*level=*/2);
        // Mixed case and letters outside ASCII both force double quotes around the name, and the
        // letters have to come through the conversion to the expected text unchanged.
        const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"Sitzung_Größen", OBJ_TABLE);
        run.fixture.Answer(ColumnsQuery(2), OP_COLUMNS, table,
                           ColumnRows(2, {{.name = u"ID", .type = u"NUMBER", .precision = 10, .scale = 0}}));
        AnswerTableRest(run, table, c.storage);
        EXPECT_EQ(run.Script(table, SCRIPT_CREATE | SCRIPT_WITH_OWNER | SCRIPT_PHYSICAL),
                  std::string(c.head) + " SCOTT.\"Sitzung_Größen\"\n\t(\n\tID NUMBER (10)" + c.tail);
    }
}

// An index of a table, found by its name among the table's keys and
// indexes, with its storage when the physical options are asked for.
TEST(OracleScripts, IndexWithStorage) {
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(/*level=*/2);
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"T", OBJ_TABLE);
    SDbObject index = MakeObject(u"SCOTT", u"SCOTT", u"IX_NOTE", OBJ_INDEX);
    // The index knows its table by name through the parent. The answers below are registered for
    // the table object, not for the index, since the dialect reads all keys and indexes of the
    // parent and then picks one.
    index.SetParent(u"T");
    run.fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table,
                       ConstraintRows(u"SCOTT", u"T", {{.name = u"PK_T", .type = u"P", .column = u"ID"}}));
    // IX_A comes first on purpose: a search that took the first row instead of comparing names
    // would write the wrong column. The primary key answered above is a further candidate to be
    // passed over.
    run.fixture.Answer(IndexesQuery(2), OP_INDEX_STORAGE, table,
                       IndexRows({
                           {.name = u"IX_A", .column = u"A"},
                           {.name = u"IX_NOTE", .column = u"NOTE", .initial = 131072, .next = 262144, .pct_free = 20},
                       }));
    // The sizes are written in bytes just as they were read, 131072 and 262144, without being
    // turned into K or M. The table carries its owner although SCRIPT_WITH_OWNER is not set; the
    // index name stands alone.
    EXPECT_EQ(run.Script(index, SCRIPT_CREATE | SCRIPT_PHYSICAL),
              "CREATE INDEX IX_NOTE\n\tON SCOTT.T (NOTE)\n\tTABLESPACE USERS PCTFREE 20 STORAGE (INITIAL 131072 NEXT "
              "262144);\n\n");
    // The same rows without SCRIPT_PHYSICAL: the statement ends after the column list, so the
    // storage clause depends on the flag and not on the values being there.
    EXPECT_EQ(run.Script(index, SCRIPT_CREATE), "CREATE INDEX IX_NOTE\n\tON SCOTT.T (NOTE);\n\n");
}

// A view's text with a column list only where the view names its columns
// otherwise than its query does.
TEST(OracleScripts, Views) {
    KKeywordCaseScope upper(/*lower=*/false);
    // Two runs with the same view text and different dictionary columns. The renamed run also
    // switches on the "/" line, so that one loop covers both the column list and the ending.
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed);
        SScriptRun run(/*level=*/2);
        const SDbObject view = MakeObject(u"SCOTT", u"SCOTT", u"V_Orders", OBJ_VIEW);
        // The stored text ends in a line break. The script has to drop it, so that the semicolon
        // comes directly after EMP.
        run.fixture.AnswerStatement(u"SELECT TEXT FROM SYS.ALL_VIEWS WHERE VIEW_NAME='V_Orders' AND OWNER='SCOTT'",
                                    FixtureRows("TEXT", {{u"SELECT ID, NAME FROM EMP\n"}}));
        run.fixture.Answer(ColumnsQuery(2), OP_COLUMNS, view,
                           ColumnRows(2, {{.name = renamed ? u"Emp Id" : u"ID", .type = u"NUMBER"},
                                          {.name = u"NAME", .type = u"VARCHAR2", .char_length = 20}}));
        // The dialect learns the query's own column names by wrapping the query so that it returns
        // no rows. The answer is therefore empty, and just its headings count: ID, NAME are
        // compared with the view's columns. "Emp Id" against ID differs and brings the whole list
        // into the script, the unchanged NAME too.
        run.fixture.AnswerStatement(u"SELECT * FROM (\nSELECT ID, NAME FROM EMP\n) WHERE 1 = 0",
                                    FixtureRows("ID, NAME", {}));
        run.dialect.ExecFlags = renamed ? kSlashLines : 0;
        EXPECT_EQ(run.Script(view, SCRIPT_CREATE),
                  renamed ? "CREATE OR REPLACE VIEW SCOTT.\"V_Orders\"\n(\"Emp Id\", NAME)\nAS\nSELECT ID, NAME FROM "
                            "EMP;\n/\n\n"
                          : "CREATE OR REPLACE VIEW SCOTT.\"V_Orders\"\nAS\nSELECT ID, NAME FROM EMP;\n\n");
    }
    // A materialized view reads its query from its own view.
    SScriptRun run(/*level=*/2);
    // The flag moves the lookup to ALL_MVIEWS with its QUERY column. The rest of the path is that
    // of a plain view: the same column query and the same empty probe of the query's headings.
    const SDbObject view = MakeObject(u"SCOTT", u"SCOTT", u"MV", OBJ_VIEW, kMaterialized);
    run.fixture.AnswerStatement(u"SELECT QUERY FROM SYS.ALL_MVIEWS WHERE MVIEW_NAME='MV' AND OWNER='SCOTT'",
                                FixtureRows("QUERY", {{u"SELECT 1 X FROM DUAL"}}));
    run.fixture.Answer(ColumnsQuery(2), OP_COLUMNS, view, ColumnRows(2, {{.name = u"X", .type = u"NUMBER"}}));
    run.fixture.AnswerStatement(u"SELECT * FROM (\nSELECT 1 X FROM DUAL\n) WHERE 1 = 0", FixtureRows("X", {}));
    // The statement is a plain CREATE here, without the OR REPLACE that an ordinary view gets.
    EXPECT_EQ(run.Script(view, SCRIPT_CREATE), "CREATE MATERIALIZED VIEW SCOTT.MV\nAS\nSELECT 1 X FROM DUAL;\n\n");
}

// Sequences: the server's default bounds written as NOMINVALUE and
// NOMAXVALUE (for either direction), others as they are; names with an
// apostrophe and letters outside ASCII stay inside their literal and their
// quotes.
TEST(OracleScripts, Sequences) {
    KKeywordCaseScope upper(/*lower=*/false);
    // The row is positional: its values have to follow the order of the select list in the
    // statement registered below, as does the heading list given to FixtureRows.
    struct SSequenceCase {
        const char16_t* name;
        std::vector<SFakeValue> row; // MIN, MAX, INCREMENT, CYCLE, ORDER, CACHE, LAST
        const char* expected;
    };
    // Which bound counts as a default depends on the direction. Counting up, a minimum of 1
    // becomes NOMINVALUE; counting down, a maximum of -1 becomes NOMAXVALUE, while 100 is written
    // out as MAXVALUE 100. LAST_NUMBER supplies START WITH, so the second sequence resumes at -20,
    // and a cache size of 0 becomes NOCACHE.
    const SSequenceCase kCases[] = {
        {u"Seq_ä",
         {CString(u"1"), CString(u"999999999999999999999999999"), CString(u"1"), CString(u"N"), CString(u"N"),
          CString(u"20"), CString(u"1")},
         "CREATE SEQUENCE SCOTT.\"Seq_ä\"\n\tSTART WITH 1\n\tINCREMENT BY 1\n\tNOMINVALUE\n\tNOMAXVALUE\n\tNOCYCLE"
         "\n\tNOORDER\n\tCACHE 20;\n\n"},
        {u"Bob's",
         {CString(u"-1000"), CString(u"-1"), CString(u"-5"), CString(u"Y"), CString(u"Y"), CString(u"0"),
          CString(u"-20")},
         "CREATE SEQUENCE SCOTT.\"Bob's\"\n\tSTART WITH -20\n\tINCREMENT BY -5\n\tMINVALUE -1000\n\tNOMAXVALUE"
         "\n\tCYCLE\n\tORDER\n\tNOCACHE;\n\n"},
        {u"DOWN",
         {CString(u"-99999999999999999999999999"), CString(u"100"), CString(u"-1"), CString(u"N"), CString(u"N"),
          CString(u"20"), CString(u"100")},
         "CREATE SEQUENCE SCOTT.DOWN\n\tSTART WITH 100\n\tINCREMENT BY -1\n\tNOMINVALUE\n\tMAXVALUE 100\n\tNOCYCLE"
         "\n\tNOORDER\n\tCACHE 20;\n\n"},
    };
    for (const SSequenceCase& c : kCases) {
        SCOPED_TRACE(U8(c.name));
        SScriptRun run(/*level=*/2);
        const SDbObject sequence = MakeObject(u"SCOTT", u"SCOTT", c.name, OBJ_SEQUENCE);
        // The name is escaped for the query, where Bob's reads Bob''s. In the script the same name
        // stands in double quotes and keeps its single apostrophe; mixing up the two rules would
        // spoil one or the other.
        run.fixture.AnswerStatement(CString(u"SELECT MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, "
                                            u"CACHE_SIZE, LAST_NUMBER FROM SYS.ALL_SEQUENCES WHERE SEQUENCE_NAME = '") +
                                        Quoted(c.name) + u"' AND SEQUENCE_OWNER = 'SCOTT'",
                                    FixtureRows("MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, "
                                                "CACHE_SIZE, LAST_NUMBER",
                                                {c.row}));
        EXPECT_EQ(run.Script(sequence, SCRIPT_CREATE), c.expected);
    }
}

// A public synonym has no owner before its name; a private one over a
// database link names the link after its target.
TEST(OracleScripts, Synonyms) {
    KKeywordCaseScope upper(/*lower=*/false);
    // The row holds the five columns of the select list below in their order, ending with the
    // database link, which is null for a synonym of a local object.
    struct SSynonymCase {
        SDbObject synonym;
        std::vector<SFakeValue> row;
        const char* expected;
    };
    // The public synonym is still looked up under the owner PUBLIC; the word then moves into the
    // statement's kind and is not put before the name. A null link writes nothing after the
    // target, while LONDON.EXAMPLE.COM is attached to it with an "@".
    const SSynonymCase kCases[] = {
        {MakeObject(u"PUBLIC", u"PUBLIC", u"EMP_ALL", OBJ_SYNONYM, kPublic),
         {CString(u"EMP_ALL"), CString(u"PUBLIC"), CString(u"SCOTT"), CString(u"EMP"), kNull},
         "CREATE OR REPLACE PUBLIC SYNONYM EMP_ALL\n\tFOR SCOTT.EMP;\n\n"},
        {MakeObject(u"SCOTT", u"SCOTT", u"Remote_Emp", OBJ_SYNONYM),
         {CString(u"Remote_Emp"), CString(u"SCOTT"), CString(u"HR"), CString(u"EMPLOYEES"),
          CString(u"LONDON.EXAMPLE.COM")},
         "CREATE OR REPLACE SYNONYM SCOTT.\"Remote_Emp\"\n\tFOR HR.EMPLOYEES@LONDON.EXAMPLE.COM;\n\n"},
    };
    // The DBA views where the session may read them.
    for (const bool dba : {false, true}) {
        // Each synonym is scripted through both families of views. The expected text is the same
        // for both: the flag may change where the rows are read from, but not what is made of
        // them.
        for (const SSynonymCase& c : kCases) {
            SCOPED_TRACE(U8(c.synonym.name) + (dba ? " DBA" : " ALL"));
            SScriptRun run(/*level=*/2);
            run.dialect.ExecFlags = dba ? kDbaViews : 0;
            // The name and the owner go into the statement without Quoted, which holds as long as
            // no case has an apostrophe in them. The alias "Name" is double-quoted in the query
            // and returns as the heading of the first column.
            run.fixture.AnswerStatement(
                CString(u"SELECT SYNONYM_NAME \"Name\", OWNER, TABLE_OWNER, TABLE_NAME, DB_LINK FROM SYS.") +
                    (dba ? u"DBA" : u"ALL") + u"_SYNONYMS WHERE SYNONYM_NAME = '" + c.synonym.name +
                    u"' AND OWNER = '" + c.synonym.owner + u"'",
                FixtureRows("Name, OWNER, TABLE_OWNER, TABLE_NAME, DB_LINK", {c.row}));
            EXPECT_EQ(run.Script(c.synonym, SCRIPT_CREATE), c.expected);
        }
    }
}

// Stored code from its source: the owner goes before the name that follows
// the kind words, never into them (a function F, a trigger TR and a package
// PACK are found inside FUNCTION, TRIGGER and PACKAGE), the blanks before
// the name shrink to one, an owner the source names already is kept, and a
// package is followed by its body when asked, a type always by its body.
TEST(OracleScripts, StoredCode) {
    KKeywordCaseScope upper(/*lower=*/false);
    // One stored unit. The sources pair each dictionary type to be read with its lines; a package
    // or type may have two, the header and the body. The flags go to the script call, exec_flags
    // to the dialect's own settings.
    struct SSourceCase {
        const char* name;
        SDbObject object;
        std::vector<std::pair<const char16_t*, std::vector<const char16_t*>>> sources; // by type
        DWORD flags;
        DWORD exec_flags;
        const char* expected;
    };
    // SCRIPT_ALTER turns CREATE into CREATE OR REPLACE for the function but not for the type. In a
    // package named BODY the first BODY of the header is the name, but in "package body body" it
    // is the second. The source keeps its own letter case, a tab before the name stays, and "scott
    // . x" counts as already owned. With or without a final line break in the source, the "/"
    // stands on its own line, and kSlashLines adds no second one.
    const SSourceCase kCases[] = {
        {"function_with_owner",
         MakeObject(u"SCOTT", u"SCOTT", u"F", OBJ_FUNCTION),
         {{u"FUNCTION",
           {u"FUNCTION F (X IN NUMBER) RETURN NUMBER\n", u"IS\n", u"BEGIN\n", u"  RETURN X * 2;\n", u"END;"}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER,
         0,
         "CREATE FUNCTION SCOTT.F (X IN NUMBER) RETURN NUMBER\nIS\nBEGIN\n  RETURN X * 2;\nEND;\n/\n\n"},
        {"function_replace_slash",
         MakeObject(u"SCOTT", u"SCOTT", u"F", OBJ_FUNCTION),
         {{u"FUNCTION", {u"function f return number is begin return 1; end;\n"}}},
         SCRIPT_CREATE | SCRIPT_ALTER,
         kSlashLines,
         "CREATE OR REPLACE function f return number is begin return 1; end;\n/\n\n"},
        {"trigger_three_blanks",
         MakeObject(u"SCOTT", u"SCOTT", u"TR", OBJ_TRIGGER),
         {{u"TRIGGER", {u"TRIGGER   TR\n", u"BEFORE INSERT ON T\n", u"FOR EACH ROW\n", u"BEGIN\n  NULL;\nEND;\n"}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER,
         0,
         "CREATE TRIGGER SCOTT.TR\nBEFORE INSERT ON T\nFOR EACH ROW\nBEGIN\n  NULL;\nEND;\n/\n\n"},
        {"trigger_without_owner",
         MakeObject(u"SCOTT", u"SCOTT", u"TR", OBJ_TRIGGER),
         {{u"TRIGGER", {u"TRIGGER   TR\n", u"BEFORE INSERT ON T\n", u"BEGIN\n  NULL;\nEND;"}}},
         SCRIPT_CREATE,
         0,
         "CREATE TRIGGER TR\nBEFORE INSERT ON T\nBEGIN\n  NULL;\nEND;\n/\n\n"},
        {"package_with_body",
         MakeObject(u"SCOTT", u"SCOTT", u"PACK", OBJ_PACKAGE),
         {{u"PACKAGE", {u"PACKAGE PACK AS\n", u"  PROCEDURE P;\n", u"END PACK;\n"}},
          {u"PACKAGE BODY", {u"PACKAGE BODY PACK AS\n", u"  PROCEDURE P IS BEGIN NULL; END;\n", u"END PACK;\n"}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER | kPackageBody,
         0,
         "CREATE PACKAGE SCOTT.PACK AS\n  PROCEDURE P;\nEND PACK;\n/\n\n"
         "CREATE PACKAGE BODY SCOTT.PACK AS\n  PROCEDURE P IS BEGIN NULL; END;\nEND PACK;\n/\n\n"},
        {"package_alone_without_owner",
         MakeObject(u"SCOTT", u"SCOTT", u"PACK", OBJ_PACKAGE),
         {{u"PACKAGE", {u"PACKAGE PACK AS\n", u"  PROCEDURE P;\n", u"END PACK;\n"}}},
         SCRIPT_CREATE,
         0,
         "CREATE PACKAGE PACK AS\n  PROCEDURE P;\nEND PACK;\n/\n\n"},
        {"package_named_body",
         MakeObject(u"SCOTT", u"SCOTT", u"BODY", OBJ_PACKAGE),
         {{u"PACKAGE", {u"PACKAGE BODY AS\n", u"END;"}}, {u"PACKAGE BODY", {u"package body body as\n", u"END;"}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER | kPackageBody,
         0,
         "CREATE PACKAGE SCOTT.BODY AS\nEND;\n/\n\nCREATE package body SCOTT.body as\nEND;\n/\n\n"},
        {"editionable_after_comment",
         MakeObject(u"SCOTT", u"SCOTT", u"TYPE", OBJ_PROCEDURE),
         {{u"PROCEDURE", {u"/* keep */ EDITIONABLE PROCEDURE\tTYPE IS\n", u"BEGIN\n  NULL;\nEND;"}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER,
         0,
         "CREATE /* keep */ EDITIONABLE PROCEDURE\tSCOTT.TYPE IS\nBEGIN\n  NULL;\nEND;\n/\n\n"},
        {"owner_in_source",
         MakeObject(u"SCOTT", u"SCOTT", u"X", OBJ_PROCEDURE),
         {{u"PROCEDURE", {u"PROCEDURE scott . x IS\n", u"BEGIN\n  NULL;\nEND;"}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER,
         0,
         "CREATE PROCEDURE scott . x IS\nBEGIN\n  NULL;\nEND;\n/\n\n"},
        {"quoted_non_ascii",
         MakeObject(u"SCOTT", u"Schöne Grüße", u"Größe_Berechnen", OBJ_PROCEDURE),
         {{u"PROCEDURE", {u"PROCEDURE \"Größe_Berechnen\" IS\n", u"BEGIN\n  NULL;\nEND;"}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER,
         0,
         "CREATE PROCEDURE \"Schöne Grüße\".\"Größe_Berechnen\" IS\nBEGIN\n  NULL;\nEND;\n/\n\n"},
        {"type_with_body",
         MakeObject(u"SCOTT", u"SCOTT", u"POINT", OBJ_TYPE),
         {{u"TYPE", {u"TYPE POINT AS OBJECT (X NUMBER, Y NUMBER,\n", u"  MEMBER FUNCTION LEN RETURN NUMBER);"}},
          {u"TYPE BODY",
           {u"TYPE BODY POINT AS\n", u"  MEMBER FUNCTION LEN RETURN NUMBER IS BEGIN RETURN 0; END;\n", u"END;"}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER | SCRIPT_ALTER,
         0,
         "CREATE TYPE SCOTT.POINT AS OBJECT (X NUMBER, Y NUMBER,\n  MEMBER FUNCTION LEN RETURN NUMBER);\n/\n\n"
         "CREATE TYPE BODY SCOTT.POINT AS\n  MEMBER FUNCTION LEN RETURN NUMBER IS BEGIN RETURN 0; END;\nEND;\n/\n\n"},
        {"type_without_body",
         MakeObject(u"SCOTT", u"SCOTT", u"NAMES_T", OBJ_TYPE),
         {{u"TYPE", {u"TYPE NAMES_T AS TABLE OF VARCHAR2(30);"}}, {u"TYPE BODY", {}}},
         SCRIPT_CREATE | SCRIPT_WITH_OWNER,
         0,
         "CREATE TYPE SCOTT.NAMES_T AS TABLE OF VARCHAR2(30);\n/\n\n"},
    };
    for (const SSourceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptRun run(/*level=*/2);
        for (const auto& [type, lines] : c.sources) {
            // An answer for each type listed, even one without lines: a type's body is asked for
            // in any case, so the type without a body has to answer that query with no rows. The
            // package scripted alone lists no body, because without kPackageBody none is to be
            // read.
            run.fixture.AnswerStatement(SourceQuery(c.object.owner, c.object.name, type), SourceRows(lines));
        }
        run.dialect.ExecFlags = c.exec_flags;
        EXPECT_EQ(run.Script(c.object, c.flags), c.expected);
        // Needed beside the text comparison: for the type without a body the script would look the
        // same if the body had not been asked for at all.
        EXPECT_EQ(run.fixture.NeverSent(run.command), "");
    }
}

// Sources that are not whole headers are written as they are (and ended
// with a "/" line, as every stored unit is), and a blank one not at all; a
// comment between the kind and the name stays on its line.
TEST(OracleScripts, AwkwardSources) {
    KKeywordCaseScope upper(/*lower=*/false);
    // The object is the procedure SCOTT.X in all cases and the owner is asked for, so an expected
    // text without SCOTT shows that the dialect found no place to put it.
    struct SAwkwardCase {
        const char* name;
        const char16_t* source;
        const char* expected;
    };
    // With "PROCEDURE" alone or an unclosed quote or comment there is no name to find, and a
    // FUNCTION header does not match the procedure asked for, so no owner goes in. After the "--"
    // comment the line break has to stay, or the name would become part of the comment; just the
    // two blanks before X disappear. The blank source gives an empty script, not a failed one.
    const SAwkwardCase kCases[] = {
        {"kind_alone", u"PROCEDURE", "CREATE PROCEDURE\n/\n\n"},
        {"unterminated_quote", u"PROCEDURE \"X IS", "CREATE PROCEDURE \"X IS\n/\n\n"},
        {"unterminated_comment", u"/* PROCEDURE X", "CREATE /* PROCEDURE X\n/\n\n"},
        {"another_kind", u"FUNCTION X RETURN NUMBER", "CREATE FUNCTION X RETURN NUMBER\n/\n\n"},
        {"comment_before_name", u"PROCEDURE -- the one\n  X IS", "CREATE PROCEDURE -- the one\nSCOTT.X IS\n/\n\n"},
        {"blank", u"  \n\t", ""},
    };
    for (const SAwkwardCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptRun run(/*level=*/2);
        const SDbObject procedure = MakeObject(u"SCOTT", u"SCOTT", u"X", OBJ_PROCEDURE);
        run.fixture.AnswerStatement(SourceQuery(u"SCOTT", u"X", u"PROCEDURE"), SourceRows({c.source}));
        EXPECT_EQ(run.Script(procedure, SCRIPT_CREATE | SCRIPT_WITH_OWNER), c.expected);
    }
}

// A name holding a double quote stays inside the quotes of the owner
// written before it, and inside the literal of the source query.
TEST(OracleScripts, StoredCodeNameWithQuotes) {
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(/*level=*/2);
    // The owner holds both kinds of quote, and each matters in one place. In the query's literal
    // the apostrophe is doubled and the double quotes stay; in the script it is the other way
    // round, so O'Neil "Q" becomes "O'Neil ""Q""".
    const SDbObject procedure = MakeObject(u"O'Neil \"Q\"", u"O'Neil \"Q\"", u"A\"B", OBJ_PROCEDURE);
    // The source spells the name as "A""B", which has to be read back as A"B to match the object.
    // If it were compared as written, the name would not be found and the owner would be left out.
    run.fixture.AnswerStatement(SourceQuery(u"O'Neil \"Q\"", u"A\"B", u"PROCEDURE"),
                                SourceRows({u"PROCEDURE \"A\"\"B\" IS BEGIN NULL; END;"}));
    EXPECT_EQ(run.Script(procedure, SCRIPT_CREATE | SCRIPT_WITH_OWNER),
              "CREATE PROCEDURE \"O'Neil \"\"Q\"\"\".\"A\"\"B\" IS BEGIN NULL; END;\n/\n\n");
}

// A query of an object's definition that the server refuses fails the
// script, with the server's reason for the user.
TEST(OracleScripts, RefusedDefinitionGivesTheServersMessage) {
    const SDbObject function = MakeObject(u"SCOTT", u"SCOTT", u"F", OBJ_FUNCTION);
    const SDbObject sequence = MakeObject(u"SCOTT", u"SCOTT", u"S", OBJ_SEQUENCE);
    // No keyword scope is needed here, as no script text is compared: both calls fail.
    SScriptRun run(/*level=*/2);
    run.fixture.RefuseStatement(SourceQuery(u"SCOTT", u"F", u"FUNCTION"), u"ORA-00942: table or view does not exist");
    run.fixture.RefuseStatement(u"SELECT MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE, "
                                u"LAST_NUMBER FROM SYS.ALL_SEQUENCES WHERE SEQUENCE_NAME = 'S' AND SEQUENCE_OWNER = "
                                u"'SCOTT'",
                                u"ORA-01031: insufficient privileges");
    // Both objects go through the same run and command. The message is searched for as a part of
    // the whole message text, so it does not matter whether the first refusal is still there when
    // the second is checked.
    for (const auto& [object, message] : {std::pair{function, "ORA-00942"}, std::pair{sequence, "ORA-01031"}}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(run.Script(object, SCRIPT_CREATE), "<failed>");
        EXPECT_THAT(U8(run.command.GetMessagesText()), HasSubstr(message));
    }
}

// Execute scripts: a procedure with an OUT argument and a REF CURSOR takes
// bind variables declared in place (a "$" or blank of a name, which would
// end or split the declaration, made "_"); a function is called from SQL,
// with its IN arguments only.
TEST(OracleScripts, ExecuteScripts) {
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(/*level=*/2);
    const SDbObject procedure = MakeObject(u"SCOTT", u"SCOTT", u"P", OBJ_PROCEDURE);
    const SDbObject function = MakeObject(u"SCOTT", u"SCOTT", u"F", OBJ_FUNCTION);
    // The rows come out of order, B with position 2 before A with position 1, and the call must
    // still list A first. An IN argument becomes a template field <a,NUMBER,>; OUT and IN/OUT ones
    // become :name$TYPE, declared where they stand. In R$Code Nr both the "$" and the blank turn
    // into "_", which leaves the one "$" before the type as the separator.
    run.fixture.Answer(ParametersQuery(2), OP_PROCEDURE_PARAMETERS, procedure,
                       ArgumentRows({
                           {CString(u"B"), u"VARCHAR2", u"OUT", 2, kNull, CString(u"VARCHAR2")},
                           {CString(u"A"), u"NUMBER", u"IN", 1, kNull, CString(u"NUMBER")},
                           {CString(u"C"), u"REF CURSOR", u"IN/OUT", 3},
                           {CString(u"R$Code Nr"), u"NUMBER", u"OUT", 4, kNull, CString(u"NUMBER")},
                       }));
    // The row without a name at position 0 is the function's result and does not appear among the
    // arguments. E is an OUT argument and is left out. In Due<Date> the angle brackets would break
    // the template field, so each becomes a blank: "due date " with the last blank kept before the
    // comma.
    run.fixture.Answer(ParametersQuery(2), OP_PROCEDURE_PARAMETERS, function,
                       ArgumentRows({
                           {kNull, u"NUMBER", u"OUT", 0, kNull, CString(u"NUMBER")},
                           {CString(u"D"), u"DATE", u"IN", 1, kNull, CString(u"DATE")},
                           {CString(u"E"), u"NUMBER", u"OUT", 2, kNull, CString(u"NUMBER")},
                           {CString(u"Due<Date>"), u"DATE", u"IN", 3, kNull, CString(u"DATE")},
                       }));
    EXPECT_EQ(run.Script(procedure, SCRIPT_EXECUTE),
              "\nBEGIN\n\tSCOTT.P (<a,NUMBER,>, :b$VARCHAR2, :c$REFCURSOR, :r_code_nr$NUMBER);\nEND;\n");
    EXPECT_EQ(run.Script(function, SCRIPT_EXECUTE), "\nSELECT SCOTT.F (<d,DATE,>, <due date ,DATE,>) FROM DUAL;\n");
}

// A routine of a package reads the arguments of its own overload.
TEST(OracleScripts, ExecuteScriptOfAPackageMember) {
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(/*level=*/2);
    SDbObject member = MakeObject(u"SCOTT", u"SCOTT", u"RUN", OBJ_PROCEDURE, kPackageMember);
    // The parent is the package the routine belongs to, and the id set below tells its overloads
    // apart. Both belong to the object the answer is registered for, so they have to be set before
    // that call.
    member.SetParent(u"PKG");
    member.id = 2;
    // A package member is served by ArgumentsQuery under its own operation, not by the
    // ParametersQuery that standalone routines use. The rows have the same form and are written by
    // the same rules: an IN field, then a bind variable.
    run.fixture.Answer(ArgumentsQuery(2), OP_ROUTINE_ARGUMENTS, member,
                       ArgumentRows({
                           {CString(u"X"), u"NUMBER", u"IN", 1, kNull, CString(u"NUMBER")},
                           {CString(u"Y"), u"DATE", u"OUT", 2, kNull, CString(u"DATE")},
                       }));
    const std::string script = run.Script(member, SCRIPT_EXECUTE);
    // The two matchers pin the beginning with the owner and the ending with the routine and its
    // arguments; the text between them is not compared.
    EXPECT_THAT(script, ::testing::StartsWith("\nBEGIN\n\tSCOTT."));
    EXPECT_THAT(script, ::testing::EndsWith("RUN (<x,NUMBER,>, :y$DATE);\nEND;\n"));
}

// A refused argument query leaves the execute script out, and the script
// itself is no failure.
TEST(OracleScripts, ExecuteScriptWithoutArguments) {
    SScriptRun run(/*level=*/2);
    const SDbObject procedure = MakeObject(u"SCOTT", u"SCOTT", u"P", OBJ_PROCEDURE);
    run.fixture.Refuse(ParametersQuery(2), OP_PROCEDURE_PARAMETERS, procedure, u"ORA-00942");
    // An empty string and not "<failed>": the dialect returned a script with nothing in it. That
    // is the difference from a refused definition, where it returns null.
    EXPECT_EQ(run.Script(procedure, SCRIPT_EXECUTE), "");
}

// With DBMS_METADATA a table's script is the server's own text, then its
// indexes and grants, each statement ended by ";". A view without grants
// has none (the server refuses the dependent query, and says nothing to
// the user); a table whose GET_DDL fails gives no script and the server's
// message.
TEST(OracleScripts, MetadataScripts) {
    KKeywordCaseScope upper(/*lower=*/false);
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"O'Brien", OBJ_TABLE);
    const SDbObject view = MakeObject(u"SCOTT", u"SCOTT", u"V", OBJ_VIEW);
    const SDbObject broken = MakeObject(u"SCOTT", u"SCOTT", u"GONE", OBJ_TABLE);
    SScriptRun run(/*level=*/4);
    // The flag has to be set before the first script, as it makes the dialect ask DBMS_METADATA
    // instead of reading the dictionary rows; no column, key or storage answers are registered in
    // this test.
    run.dialect.ExecFlags = kMetadata;
    // The server's text starts with a line break and two blanks and ends in blanks and another
    // line break. The script starts directly at CREATE and has the semicolon right after the
    // tablespace, while the blanks and the tab inside the statement stay as they are.
    run.fixture.AnswerStatement(
        MetadataQuery(u"GET_DDL", u"TABLE", u"SCOTT", u"O'Brien"),
        FixtureRows("DDL", {{u"\n  CREATE TABLE \"SCOTT\".\"O'Brien\" \n   (\t\"ID\" NUMBER(10,0)\n"
                             u"   ) SEGMENT CREATION IMMEDIATE \n  TABLESPACE \"USERS\"  \n"}}));
    // One value holds two statements without any semicolon between them, and the second starts
    // with a lower-case create. The dialect has to find where the second begins, whatever its
    // letter case, and end both. The grants below pose the same task without an empty line between
    // the statements.
    run.fixture.AnswerStatement(
        MetadataQuery(u"GET_DEPENDENT_DDL", u"INDEX", u"SCOTT", u"O'Brien"),
        FixtureRows("DDL", {{u"\n  CREATE UNIQUE INDEX \"SCOTT\".\"PK\" ON \"SCOTT\".\"O'Brien\" (\"ID\") \n"
                             u"  TABLESPACE \"USERS\" \n\n  create index \"SCOTT\".\"IX\" ON \"SCOTT\".\"O'Brien\" "
                             u"(\"NAME\") \n  "}}));
    run.fixture.AnswerStatement(MetadataQuery(u"GET_DEPENDENT_DDL", u"OBJECT_GRANT", u"SCOTT", u"O'Brien"),
                                FixtureRows("DDL", {{u"\n  GRANT SELECT ON \"SCOTT\".\"O'Brien\" TO \"HR\"\n"
                                                     u"  GRANT UPDATE ON \"SCOTT\".\"O'Brien\" TO \"HR\"\n"}}));
    run.fixture.AnswerStatement(MetadataQuery(u"GET_DDL", u"VIEW", u"SCOTT", u"V"),
                                FixtureRows("DDL", {{u"\n  CREATE OR REPLACE FORCE VIEW \"SCOTT\".\"V\" AS SELECT 1 X "
                                                     u"FROM DUAL"}}));
    // The refusal is the server's way of saying that there are no grants. It has to be kept apart
    // from the refusal of GET_DDL registered next, which means that the object itself could not be
    // read.
    run.fixture.RefuseStatement(MetadataQuery(u"GET_DEPENDENT_DDL", u"OBJECT_GRANT", u"SCOTT", u"V"),
                                u"ORA-31608: specified object of type OBJECT_GRANT not found");
    run.fixture.RefuseStatement(MetadataQuery(u"GET_DDL", u"TABLE", u"SCOTT", u"GONE"),
                                u"ORA-31603: object \"GONE\" of type TABLE not found in schema \"SCOTT\"");

    EXPECT_EQ(run.Script(table, SCRIPT_CREATE),
              "CREATE TABLE \"SCOTT\".\"O'Brien\" \n   (\t\"ID\" NUMBER(10,0)\n   ) SEGMENT CREATION IMMEDIATE \n"
              "  TABLESPACE \"USERS\";\n"
              "\n  CREATE UNIQUE INDEX \"SCOTT\".\"PK\" ON \"SCOTT\".\"O'Brien\" (\"ID\") \n  TABLESPACE \"USERS\";\n"
              "\n  create index \"SCOTT\".\"IX\" ON \"SCOTT\".\"O'Brien\" (\"NAME\");\n"
              "\n  GRANT SELECT ON \"SCOTT\".\"O'Brien\" TO \"HR\";\n  GRANT UPDATE ON \"SCOTT\".\"O'Brien\" TO "
              "\"HR\";\n");

    EXPECT_EQ(run.Script(view, SCRIPT_CREATE),
              "CREATE OR REPLACE FORCE VIEW \"SCOTT\".\"V\" AS SELECT 1 X FROM DUAL;\n");
    // This check has to stand before the broken table is scripted, since that one does leave a
    // message. At this point the refused grants of the view are the one possible source, and they
    // must have left nothing behind.
    EXPECT_TRUE(run.command.messages.empty()) << U8(run.command.GetMessagesText());

    EXPECT_EQ(run.Script(broken, SCRIPT_CREATE), "<failed>");
    EXPECT_THAT(U8(run.command.GetMessagesText()), HasSubstr("ORA-31603"));
}

// The action statements, with their placeholders filled as the scripts
// fill them, the owner forced.
TEST(OracleScripts, ActionStatements) {
    // The flags name just the action; the helper below adds SCRIPT_WITH_OWNER, so all expected
    // statements carry the owner except that of the public synonym.
    struct SActionCase {
        const char* name;
        SDbObject object;
        DWORD flags;
        const char* expected;
    };
    // For a procedure SCRIPT_DROP writes nothing; its DROP comes from SCRIPT_DROP_BEFORE_CREATE,
    // and together with SCRIPT_ALTER that is dropped too, as the unit is then replaced in place.
    // Cases 0, 3 and 7 are used again by index further down, so new cases belong at the end.
    const SActionCase kCases[] = {
        {"drop_table", MakeObject(u"SCOTT", u"SCOTT", u"T", OBJ_TABLE), SCRIPT_DROP,
         "DROP TABLE SCOTT.T CASCADE CONSTRAINTS;\n"},
        {"drop_view", MakeObject(u"SCOTT", u"SCOTT", u"V", OBJ_VIEW), SCRIPT_DROP, "DROP VIEW SCOTT.V;\n"},
        {"drop_materialized_view", MakeObject(u"SCOTT", u"SCOTT", u"MV", OBJ_VIEW, kMaterialized), SCRIPT_DROP,
         "DROP MATERIALIZED VIEW SCOTT.MV;\n"},
        {"drop_index", MakeObject(u"SCOTT", u"SCOTT", u"IX", OBJ_INDEX), SCRIPT_DROP, "DROP INDEX SCOTT.IX;\n"},
        {"drop_sequence", MakeObject(u"SCOTT", u"SCOTT", u"S", OBJ_SEQUENCE), SCRIPT_DROP, "DROP SEQUENCE SCOTT.S;\n"},
        {"drop_type", MakeObject(u"SCOTT", u"SCOTT", u"POINT", OBJ_TYPE), SCRIPT_DROP, "DROP TYPE SCOTT.POINT;\n"},
        {"drop_private_synonym", MakeObject(u"SCOTT", u"SCOTT", u"SYN", OBJ_SYNONYM), SCRIPT_DROP,
         "DROP SYNONYM SCOTT.SYN;\n"},
        {"drop_public_synonym", MakeObject(u"PUBLIC", u"PUBLIC", u"EMP_ALL", OBJ_SYNONYM, kPublic), SCRIPT_DROP,
         "DROP PUBLIC SYNONYM EMP_ALL;\n"},
        {"drop_procedure_is_no_drop", MakeObject(u"SCOTT", u"SCOTT", u"P", OBJ_PROCEDURE), SCRIPT_DROP, ""},
        {"drop_before_create", MakeObject(u"SCOTT", u"SCOTT", u"P", OBJ_PROCEDURE), SCRIPT_DROP_BEFORE_CREATE,
         "DROP PROCEDURE SCOTT.P;\n"},
        {"drop_package_body", MakeObject(u"SCOTT", u"SCOTT", u"PACK", OBJ_PACKAGE_BODY), SCRIPT_DROP_BEFORE_CREATE,
         "DROP PACKAGE BODY SCOTT.PACK;\n"},
        {"replace_drops_nothing", MakeObject(u"SCOTT", u"SCOTT", u"P", OBJ_PROCEDURE),
         SCRIPT_DROP_BEFORE_CREATE | SCRIPT_ALTER, ""},
        {"truncate", MakeObject(u"SCOTT", u"SCOTT", u"T", OBJ_TABLE), SCRIPT_TRUNCATE, "TRUNCATE TABLE SCOTT.T;\n"},
        {"select_quoted", MakeObject(u"SCOTT", u"SCOTT", u"Order's", OBJ_TABLE), SCRIPT_SELECT_ALL,
         "SELECT * FROM SCOTT.\"Order's\";\n"},
    };
    // Uses a fresh dialect and a null command: these statements are made from the object and the
    // flags without asking the server. The call has to return true even when it writes nothing, as
    // in the cases that expect an empty text.
    const auto action = [](const SDbObject& object, DWORD flags) {
        COracleScriptor dialect;
        CString out;
        EXPECT_TRUE(dialect.BuildActionPart(out, nullptr, object, flags | SCRIPT_WITH_OWNER));
        return U8(out);
    };
    {
        KKeywordCaseScope upper(/*lower=*/false);
        for (const SActionCase& c : kCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(action(c.object, c.flags), c.expected);
        }
    }
    // Keywords in lower case, the kind's word too; names as they are.
    KKeywordCaseScope lower(/*lower=*/true);
    // Several actions in one call come out in a fixed order, drop, truncate, select, one statement
    // to a line.
    EXPECT_EQ(action(kCases[0].object, SCRIPT_DROP | SCRIPT_TRUNCATE | SCRIPT_SELECT_ALL),
              "drop table SCOTT.T cascade constraints;\ntruncate table SCOTT.T;\nselect * from SCOTT.T;\n");
    EXPECT_EQ(action(kCases[7].object, SCRIPT_DROP), "drop public synonym EMP_ALL;\n");
    EXPECT_EQ(action(kCases[3].object, SCRIPT_DROP), "drop index SCOTT.IX;\n");
    COracleScriptor dialect;
    CString grant;
    dialect.GetGrantTemplate(grant, nullptr, MakeObject(u"SCOTT", u"SCOTT", u"T", OBJ_TABLE));
    // The template keeps its placeholders for a later step to fill. Its ON stays in upper case
    // although the lower-case scope is still in force, so the keyword setting is not applied to
    // this text.
    EXPECT_EQ(U8(grant), "<:grant:> <:action:><:columns:> ON <:[owner.object]:>");
}

// The statement skeletons of the query window's template commands: each
// there, with one caret mark, and every quote of it closed.
TEST(OracleScripts, StatementSkeletons) {
    COracleScriptor dialect;
    std::vector<int> numbers;
    // Both ranges include their last number: sixteen skeletons here and four in the next loop,
    // twenty in all. The numbers between the ranges are not checked.
    for (int number = 18001; number <= 18016; ++number) {
        numbers.push_back(number);
    }
    for (int number = 18102; number <= 18105; ++number) {
        numbers.push_back(number);
    }
    for (const int number : numbers) {
        SCOPED_TRACE(number);
        const char16_t* text = dialect.GetCatalogQuery(number);
        // An ASSERT and not an EXPECT, because the next line measures the text through the
        // pointer; with a null the test has to stop here.
        ASSERT_NE(text, nullptr);
        const std::u16string_view skeleton(text);
        // Exactly one mark is asked for, so a skeleton with none fails as well as one with two.
        EXPECT_EQ(std::count(skeleton.begin(), skeleton.end(), u'^'), 1);
        // An even count means that the literals are closed in pairs; an apostrophe doubled inside
        // a literal adds two and does not disturb the result. The parentheses below are compared
        // by count alone, not by their order.
        EXPECT_EQ(std::count(skeleton.begin(), skeleton.end(), u'\'') % 2, 0);
        EXPECT_EQ(
            std::count(skeleton.begin(), skeleton.end(), u'(') - std::count(skeleton.begin(), skeleton.end(), u')'), 0);
    }
}

} // namespace
