// The Oracle dialect's readers of the detail operations (columns,
// parameters, indexes and keys, key columns) without a server: the rows of
// the data dictionary answered to the queries the dialect sends for them,
// and the layouts read back. Names are awkward on purpose: mixed case,
// apostrophes and letters outside ASCII.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/cell_text.h"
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
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace oracle_rows;

constexpr int kKindColumn = 11;

std::vector<int> Ints(const SDBDataSet& data_set, int column) {
    std::vector<int> values;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        values.push_back(data_set.GetIntOrZero(row, column));
    }
    return values;
}

std::vector<std::string> Column(SDBDataSet& data_set, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        cells.push_back(CellText(data_set, row, column));
    }
    return cells;
}

// The comments of a table's columns, as the reader asks for them.
CString CommentsQuery(const char16_t* owner, const char16_t* table) {
    CString text(u"SELECT COLUMN_NAME, COMMENTS FROM SYS.ALL_COL_COMMENTS WHERE TABLE_NAME = '");
    CString name(table);
    name.Replace(u"'", u"''");
    text += name;
    text += u"' AND OWNER = '";
    text += owner;
    text += u"' AND COMMENTS IS NOT NULL";
    return text;
}

CString IdentityQuery(const char16_t* owner, const char16_t* table) {
    CString text(u"SELECT COLUMN_NAME FROM SYS.ALL_TAB_IDENTITY_COLS WHERE TABLE_NAME='");
    CString name(table);
    name.Replace(u"'", u"''");
    text += name;
    text += u"' AND OWNER='";
    text += owner;
    text += u"'";
    return text;
}

// A table without comments and checks (a plain column list does not ask
// for them).
void AnswerNoCommentsOrChecks(KCatalogFixture& fixture, const SDbObject& table) {
    fixture.AnswerStatement(CommentsQuery(table.owner, table.name), FixtureRows("COLUMN_NAME, COMMENTS", {}));
    fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, ConstraintRows(table.owner, table.name, {}));
}

// Each type the dictionary lists and how a column of it is written: the
// type's own lengths left out (NUMBER(38), FLOAT(126), an interval's), the
// default fraction of a timestamp dropped, a NUMBER with scale 0 and no
// precision written INTEGER, and a scale without precision kept.
TEST(OracleReaders, ColumnTypes) {
    KKeywordCaseScope upper(/*lower=*/false);
    struct STypeCase {
        const char* name;
        SColumn column;
        const char* written;
        int length;
        int scale;
    };
    const STypeCase kCases[] = {
        {"number_38", {u"N38", u"NUMBER", kNull, 38, 0}, "NUMBER", 0, 0},
        {"number_38_no_scale", {u"N38B", u"NUMBER", kNull, 38, kNull}, "NUMBER", 0, -1},
        {"integer", {u"I", u"NUMBER", kNull, kNull, 0}, "INTEGER", 0, 0},
        {"number_free", {u"N", u"NUMBER", kNull, kNull, kNull}, "NUMBER", 0, -1},
        {"number_10_2", {u"MONEY", u"NUMBER", kNull, 10, 2}, "NUMBER (10,2)", 10, 2},
        {"number_10", {u"QTY", u"NUMBER", kNull, 10, 0}, "NUMBER (10)", 10, 0},
        {"number_scale_only", {u"RATE", u"NUMBER", kNull, kNull, 2}, "NUMBER (*,2)", 0, 2},
        {"number_negative_scale", {u"ROUNDED", u"NUMBER", kNull, 5, -2}, "NUMBER (5,-2)", 5, -2},
        {"timestamp_6", {u"TS", u"TIMESTAMP(6)", kNull, kNull, 6}, "TIMESTAMP", 0, -1},
        {"timestamp_zone", {u"TZ", u"TIMESTAMP(6) WITH TIME ZONE", kNull, kNull, 6}, "TIMESTAMP WITH TIME ZONE", 0, -1},
        {"timestamp_3", {u"TS3", u"TIMESTAMP(3)", kNull, kNull, 3}, "TIMESTAMP(3)", 0, -1},
        {"float_126", {u"F", u"FLOAT", kNull, 126}, "FLOAT", 0, -1},
        {"float_63", {u"F63", u"FLOAT", kNull, 63}, "FLOAT (63)", 63, -1},
        {"interval", {u"DUR", u"INTERVAL DAY(2) TO SECOND(6)", kNull, 2, 6}, "INTERVAL DAY(2) TO SECOND", 0, -1},
        {"varchar2", {u"Größe", u"VARCHAR2", 40, kNull, kNull}, "VARCHAR2 (40)", 40, -1},
        {"nchar", {u"CODE", u"NCHAR", 3}, "NCHAR (3)", 3, -1},
        {"raw", {u"GUID", u"RAW", 16}, "RAW (16)", 16, -1},
        {"date", {u"DAY", u"DATE"}, "DATE", 0, -1},
        {"clob", {u"NOTE", u"CLOB"}, "CLOB", 0, -1},
    };
    std::vector<SColumn> columns;
    for (const STypeCase& c : kCases) {
        columns.push_back(c.column);
    }
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"TYPES", OBJ_TABLE);
    KCatalogFixture fixture(kOracleTemplate, /*version_level=*/2);
    fixture.Answer(ColumnsQuery(2), OP_COLUMNS, table, ColumnRows(2, columns));
    AnswerNoCommentsOrChecks(fixture, table);
    COracleScriptor dialect;
    dialect.VersionLevel = 2;
    CFakeDbCommand command(DBMS_ORACLE);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, SCRIPT_PLAIN_COLUMNS));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    ASSERT_EQ(data_set.GetRowCount(), static_cast<int>(std::size(kCases)));
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const STypeCase& c = kCases[row];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CellText(data_set, row, COLDESC_DDL_TYPE), c.written);
        EXPECT_EQ(data_set.GetIntOrZero(row, COLDESC_LENGTH), c.length);
        EXPECT_EQ(data_set.GetIntOrZero(row, COLDESC_SCALE), c.scale);
    }
    EXPECT_EQ(CellText(data_set, 14, COLDESC_NAME), "Größe");
    EXPECT_EQ(CellText(data_set, 2, COLDESC_TYPE), "INTEGER");

    // With keywords in lower case the built-in types follow them.
    KKeywordCaseScope lower(/*lower=*/true);
    SDBDataSet lowered;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, lowered, OP_COLUMNS, SCRIPT_PLAIN_COLUMNS));
    EXPECT_EQ(CellText(lowered, 4, COLDESC_DDL_TYPE), "number (10,2)");
    EXPECT_EQ(CellText(lowered, 2, COLDESC_TYPE), "integer");
}

// At level 4 the columns come from the query that knows identity and
// virtual columns and DEFAULT ON NULL; the comments and checks of the table
// (its name holds an apostrophe) are read with it. A named check and a
// check over two columns belong to the table, a generated check of one
// column to that column, a NOT NULL the server keeps as a check to nothing
// more than the column's NOT NULL.
TEST(OracleReaders, ColumnsAtLevelFourWithCommentsAndChecks) {
    KKeywordCaseScope upper(/*lower=*/false);
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"O'Brien", OBJ_TABLE);
    KCatalogFixture fixture(kOracleTemplate, /*version_level=*/4);
    fixture.Answer(
        ColumnsQuery(4), OP_COLUMNS, table,
        ColumnRows(
            4,
            {
                {.name = u"ID",
                 .type = u"NUMBER",
                 .precision = 10,
                 .scale = 0,
                 .nullable = u"N",
                 .default_text = CString(u"\"SCOTT\".\"ISEQ$$_7\".nextval"),
                 .identity = CString(u"BY DEFAULT"),
                 .default_on_null = u"YES"},
                {.name = u"Created",
                 .type = u"DATE",
                 .nullable = u"N",
                 .default_text = CString(u"SYSDATE\n"),
                 .default_on_null = u"YES"},
                {.name = u"QTY", .type = u"NUMBER", .precision = 5, .scale = 0, .default_text = CString(u"0 ")},
                {.name = u"TOTAL", .type = u"NUMBER", .default_text = CString(u"\"QTY\"*2"), .virtual_column = u"YES"},
                {.name = u"NOTE", .type = u"VARCHAR2", .char_length = 200},
            }));
    fixture.AnswerStatement(CommentsQuery(u"SCOTT", u"O'Brien"),
                            FixtureRows("COLUMN_NAME, COMMENTS", {{u"NOTE", u"the customer's own words"}}));
    fixture.Answer(
        kKeysQuery, OP_INDEX_LAYOUT, table,
        ConstraintRows(u"SCOTT", u"O'Brien",
                       {
                           {.name = u"SYS_C001",
                            .type = u"C",
                            .column = u"Created",
                            .condition = CString(u"\"Created\" IS NOT NULL"),
                            .generated = u"GENERATED NAME"},
                           {.name = u"SYS_C002",
                            .type = u"C",
                            .column = u"QTY",
                            .condition = CString(u"QTY >= 0"),
                            .generated = u"GENERATED NAME"},
                           {.name = u"QTY_LIMIT", .type = u"C", .column = u"QTY", .condition = CString(u"QTY < 1000")},
                           {.name = u"SYS_C003",
                            .type = u"C",
                            .column = u"QTY",
                            .condition = CString(u"QTY <= TOTAL"),
                            .generated = u"GENERATED NAME"},
                           {.name = u"SYS_C003",
                            .type = u"C",
                            .column = u"TOTAL",
                            .position = 2,
                            .condition = CString(u"QTY <= TOTAL"),
                            .generated = u"GENERATED NAME"},
                           {.name = u"Pk_O", .type = u"P", .column = u"ID"},
                       }));
    COracleScriptor dialect;
    dialect.VersionLevel = 4;
    CFakeDbCommand command(DBMS_ORACLE);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_EQ(fixture.NeverSent(command), "");
    ASSERT_EQ(data_set.GetRowCount(), 5);
    EXPECT_THAT(Column(data_set, COLDESC_DEFAULT),
                ElementsAre("GENERATED BY DEFAULT ON NULL AS IDENTITY", "ON NULL DEFAULT SYSDATE", "DEFAULT 0",
                            "GENERATED ALWAYS AS (\"QTY\"*2)", "<null>"));
    EXPECT_THAT(Column(data_set, COLDESC_DDL_SUFFIX),
                ElementsAre(" GENERATED BY DEFAULT ON NULL AS IDENTITY NOT NULL", " ON NULL DEFAULT SYSDATE NOT NULL",
                            " DEFAULT 0 CHECK (QTY >= 0)", " GENERATED ALWAYS AS (\"QTY\"*2)", ""));
    EXPECT_EQ(data_set.GetIntOrZero(0, COLDESC_FLAGS),
              COLUMN_FLAG_IDENTITY | COLUMN_FLAG_NOT_NULL | COLUMN_FLAG_HAS_DEFAULT);
    EXPECT_EQ(data_set.GetIntOrZero(4, COLDESC_FLAGS), 0);
    EXPECT_EQ(CellText(data_set, 0, COLDESC_TABLE_CHECKS),
              "CONSTRAINT QTY_LIMIT CHECK (QTY < 1000),\n\tCHECK (QTY <= TOTAL)");
    EXPECT_EQ(CellText(data_set, 4, 13), "the customer's own words");
}

// Below level 4 the older query has no identity columns: a default is a
// default, whatever the later columns would have said.
TEST(OracleReaders, ColumnsBelowLevelFour) {
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"T", OBJ_TABLE);
    for (const int level : {0, 3}) {
        SCOPED_TRACE(level);
        KCatalogFixture fixture(kOracleTemplate, level);
        fixture.Answer(ColumnsQuery(level), OP_COLUMNS, table,
                       ColumnRows(level, {{.name = u"ID",
                                           .type = u"NUMBER",
                                           .precision = 38,
                                           .scale = 0,
                                           .nullable = u"N",
                                           .default_text = CString(u"\"SCOTT\".\"S\".nextval")}}));
        AnswerNoCommentsOrChecks(fixture, table);
        COracleScriptor dialect;
        dialect.VersionLevel = level;
        CFakeDbCommand command(DBMS_ORACLE);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, SCRIPT_PLAIN_COLUMNS));
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        EXPECT_EQ(CellText(data_set, 0, COLDESC_DDL_SUFFIX), " DEFAULT \"SCOTT\".\"S\".nextval NOT NULL");
        EXPECT_EQ(data_set.GetIntOrZero(0, COLDESC_FLAGS), COLUMN_FLAG_NOT_NULL | COLUMN_FLAG_HAS_DEFAULT);
    }
}

// The return value of a function (no name) is no parameter; OUT and IN/OUT
// arguments are marked and say so in their text.
TEST(OracleReaders, Parameters) {
    KKeywordCaseScope upper(/*lower=*/false);
    const SDbObject function = MakeObject(u"SCOTT", u"SCOTT", u"Calc", OBJ_FUNCTION);
    KCatalogFixture fixture(kOracleTemplate, /*version_level=*/4);
    fixture.Answer(ParametersQuery(4), OP_FUNCTION_PARAMETERS, function,
                   ArgumentRows({
                       {kNull, u"NUMBER", u"OUT", 0},
                       {CString(u"P_ID"), u"NUMBER", u"IN", 1},
                       {CString(u"P_NAME"), u"VARCHAR2", u"IN", 2, CString(u"'none'")},
                       {CString(u"P_OUT"), u"DATE", u"OUT", 3},
                       {CString(u"P_Both"), u"CLOB", u"IN/OUT", 4},
                   }));
    COracleScriptor dialect;
    dialect.VersionLevel = 4;
    CFakeDbCommand command(DBMS_ORACLE);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, function, data_set, OP_FUNCTION_PARAMETERS, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_THAT(Column(data_set, COLDESC_NAME), ElementsAre("P_ID", "P_NAME", "P_OUT", "P_Both"));
    EXPECT_THAT(Column(data_set, COLDESC_DDL_SUFFIX),
                ElementsAre("P_ID NUMBER", "P_NAME VARCHAR2 := 'none'", "P_OUT DATE OUT", "P_Both CLOB INOUT"));
    EXPECT_THAT(Ints(data_set, COLDESC_FLAGS),
                ElementsAre(0x1000, 0x1000, COLUMN_FLAG_OUTPUT, COLUMN_FLAG_INPUT_OUTPUT));
    EXPECT_EQ(CellText(data_set, 1, COLDESC_DEFAULT), "'none'");
}

// The keys of a table whose name is mixed case: a primary key with a
// generated name (no CONSTRAINT clause), a disabled unique key not
// validated, a deferrable foreign key over two columns to a table of another
// schema (named with its owner) that cascades its deletes, the unique key
// the server keeps for a hidden column (left out), a check (no key); the
// indexes: a plain one, a bitmap one, and a function-based one with a
// descending column; and at level 4 the identity column. The rows come
// sorted by kind, the lists keep the names as they are and the definitions
// quote them.
TEST(OracleReaders, IndexesAndKeys) {
    KKeywordCaseScope upper(/*lower=*/false);
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"Bestellungsposition", OBJ_TABLE);
    KCatalogFixture fixture(kOracleTemplate, /*version_level=*/4);
    fixture.Answer(
        kKeysQuery, OP_INDEX_LAYOUT, table,
        ConstraintRows(
            u"SCOTT", u"Bestellungsposition",
            {
                {.name = u"SYS_C0010",
                 .type = u"C",
                 .column = u"QTY",
                 .condition = CString(u"QTY > 0"),
                 .generated = u"GENERATED NAME"},
                {.name = u"SYS_C0011", .type = u"P", .column = u"ID", .generated = u"GENERATED NAME"},
                {.name = u"FK_Order",
                 .type = u"R",
                 .column = u"ORDER_NO",
                 .referenced_owner = CString(u"SALES"),
                 .referenced_column = CString(u"ORDER_ID"),
                 .referenced_table = CString(u"Orders"),
                 .deferrable = u"DEFERRABLE",
                 .deferred = u"DEFERRED",
                 .delete_rule = u"CASCADE"},
                {.name = u"FK_Order",
                 .type = u"R",
                 .column = u"Region",
                 .position = 2,
                 .referenced_owner = CString(u"SALES"),
                 .referenced_column = CString(u"REGION"),
                 .referenced_table = CString(u"Orders"),
                 .deferrable = u"DEFERRABLE",
                 .deferred = u"DEFERRED",
                 .delete_rule = u"CASCADE"},
                {.name = u"UQ_CODE",
                 .type = u"U",
                 .column = u"CODE",
                 .status = u"DISABLED",
                 .validated = u"NOT VALIDATED"},
                {.name = u"SYS_C0012", .type = u"U", .column = u"SYS_NC0001$", .generated = u"GENERATED NAME"},
            }));
    fixture.Answer(IndexesQuery(4), OP_INDEX_STORAGE, table,
                   IndexRows({
                       {.name = u"IX_NOTE", .column = u"Note", .initial = 131072, .pct_free = 20},
                       {.name = u"IX_NOTE", .column = u"QTY", .position = 2},
                       {.name = u"BX_STATE", .column = u"STATE", .index_type = u"BITMAP"},
                       {.name = u"FX_UPPER",
                        .column = u"SYS_NC00009$",
                        .expression = CString(u"UPPER(\"Note\")"),
                        .uniqueness = u"UNIQUE",
                        .index_type = u"FUNCTION-BASED NORMAL"},
                       {.name = u"FX_UPPER",
                        .column = u"SYS_NC00010$",
                        .position = 2,
                        .expression = CString(u"\"Region\""),
                        .uniqueness = u"UNIQUE",
                        .descend = u"DESC",
                        .index_type = u"FUNCTION-BASED NORMAL"},
                   }));
    fixture.AnswerStatement(IdentityQuery(u"SCOTT", u"Bestellungsposition"), FixtureRows("COLUMN_NAME", {{u"ID"}}));
    COracleScriptor dialect;
    dialect.VersionLevel = 4;
    CFakeDbCommand command(DBMS_ORACLE);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_INDEX_LAYOUT, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_EQ(fixture.NeverSent(command), "");
    EXPECT_THAT(Column(data_set, INDEX_KIND),
                ElementsAre("PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "IDENTITY", "INDEX", "INDEX", "INDEX"));
    EXPECT_THAT(Ints(data_set, kKindColumn), ElementsAre(1, 2, 8, 32, 0x40, 0x140, 0x240));
    EXPECT_THAT(Column(data_set, INDEX_NAME),
                ElementsAre("SYS_C0011", "UQ_CODE", "FK_Order", "", "IX_NOTE", "FX_UPPER", "BX_STATE"));
    EXPECT_THAT(Column(data_set, INDEX_COLUMNS), ElementsAre("ID", "CODE", "ORDER_NO, Region", "ID", "Note, QTY",
                                                             "UPPER(\"Note\"), Region DESC", "STATE"));
    EXPECT_THAT(Ints(data_set, INDEX_NO_NAME), ElementsAre(1, 0, 0, 1, 0, 0, 0));
    EXPECT_THAT(Column(data_set, INDEX_UNIQUE), ElementsAre("", "", "", "", "", "UNIQUE", "BITMAP"));
    EXPECT_THAT(
        Column(data_set, INDEX_DDL),
        ElementsAre("PRIMARY KEY (ID)", "CONSTRAINT UQ_CODE UNIQUE (CODE) DISABLE NOVALIDATE",
                    "CONSTRAINT \"FK_Order\" FOREIGN KEY (ORDER_NO, \"Region\") REFERENCES SALES.\"Orders\" (ORDER_ID, "
                    "REGION) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED",
                    "", "CREATE INDEX IX_NOTE\n\tON SCOTT.\"Bestellungsposition\" (\"Note\", QTY)",
                    "CREATE UNIQUE INDEX FX_UPPER\n\tON SCOTT.\"Bestellungsposition\" (UPPER(\"Note\"), "
                    "\"Region\" DESC)",
                    "CREATE BITMAP INDEX BX_STATE\n\tON SCOTT.\"Bestellungsposition\" (STATE)"));
    // The storage of an index is the scripts' (they ask for it); a plain
    // read of the layout has none.
    EXPECT_THAT(Column(data_set, 10), ElementsAre("", "", "", "", "", "", ""));
}

// Operation 211 picks the primary key, else a unique key, else the identity
// column, else a unique index (its DESC left out); a table with none of
// them keeps the rows of operation 210.
TEST(OracleReaders, PrimaryKeyColumnsFallBack) {
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"T", OBJ_TABLE);
    const SConstraint primary{.name = u"PK_T", .type = u"P", .column = u"A"};
    const SConstraint primary2{.name = u"PK_T", .type = u"P", .column = u"B", .position = 2};
    const SConstraint unique{.name = u"UQ_T", .type = u"U", .column = u"C"};
    const SIndexColumn unique_index{.name = u"UX", .column = u"D", .uniqueness = u"UNIQUE"};
    const SIndexColumn unique_index2{
        .name = u"UX", .column = u"E", .position = 2, .uniqueness = u"UNIQUE", .descend = u"DESC"};
    const SIndexColumn plain_index{.name = u"IX", .column = u"F"};
    struct SKeyCase {
        const char* name;
        std::vector<SConstraint> constraints;
        std::vector<const char16_t*> identity;
        std::vector<SIndexColumn> indexes;
        std::vector<std::string> expected;
    };
    const SKeyCase kCases[] = {
        {"primary_key", {unique, primary, primary2}, {u"Z"}, {unique_index}, {"A", "B"}},
        {"unique_key", {unique}, {u"Z"}, {unique_index}, {"C"}},
        {"identity", {}, {u"Z"}, {unique_index}, {"Z"}},
        {"unique_index", {}, {}, {plain_index, unique_index, unique_index2}, {"D", "E"}},
        {"none", {}, {}, {plain_index}, {"IX"}},
    };
    for (const SKeyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KCatalogFixture fixture(kOracleTemplate, /*version_level=*/4);
        fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, ConstraintRows(u"SCOTT", u"T", c.constraints));
        fixture.Answer(IndexesQuery(4), OP_INDEX_STORAGE, table, IndexRows(c.indexes));
        std::vector<std::vector<SFakeValue>> identity;
        for (const char16_t* column : c.identity) {
            identity.push_back({CString(column)});
        }
        fixture.AnswerStatement(IdentityQuery(u"SCOTT", u"T"), FixtureRows("COLUMN_NAME", identity));
        COracleScriptor dialect;
        dialect.VersionLevel = 4;
        CFakeDbCommand command(DBMS_ORACLE);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_KEY_COLUMNS, 0));
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        EXPECT_THAT(Column(data_set, 0), ElementsAreArray(c.expected));
    }
}

// A query the server refuses inside the column reader (the comments) costs
// only its part, and leaves no message behind.
TEST(OracleReaders, RefusedCommentsLeaveTheColumns) {
    const SDbObject table = MakeObject(u"SCOTT", u"SCOTT", u"T", OBJ_TABLE);
    KCatalogFixture fixture(kOracleTemplate, /*version_level=*/2);
    fixture.Answer(ColumnsQuery(2), OP_COLUMNS, table, ColumnRows(2, {{.name = u"A", .type = u"DATE"}}));
    fixture.RefuseStatement(CommentsQuery(u"SCOTT", u"T"), u"ORA-00942: table or view does not exist");
    fixture.Answer(kKeysQuery, OP_INDEX_LAYOUT, table, ConstraintRows(u"SCOTT", u"T", {}));
    COracleScriptor dialect;
    dialect.VersionLevel = 2;
    CFakeDbCommand command(DBMS_ORACLE);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_THAT(Column(data_set, COLDESC_DDL_TYPE), ElementsAre("DATE"));
    EXPECT_TRUE(command.messages.empty()) << U8(command.GetMessagesText());
}

} // namespace
