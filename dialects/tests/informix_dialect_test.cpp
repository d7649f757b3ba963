// The Informix dialect without a server: catalog rows written from the
// server's catalog documentation, answered to the statements the template
// file and the dialect's placeholders make, and the scripts written from
// them compared whole. Names are awkward on purpose: blanks, apostrophes,
// mixed case.

#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/cell_text.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/informix/dialect_informix.h"
#include "dialects/object_script.h"
#include "dialects/tests/catalog_test_support.h"
#include "platform/core/text_convert.h"
#include "tests/support/catalog_fixture.h"

namespace informix_dialect_test {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The statement DetectServerVersion is expected to send. The version test registers its rows, or
// the server's refusal, under this text, so a change of the dialect's wording has to be made here
// as well.
constexpr const char16_t* kVersionQuery =
    u"SELECT dbinfo ('version', 'major') FROM systables WHERE tabname = 'systables'";

// The table most tests script: its name needs quotes, its id marks the
// names the server made up ("c123_...").
constexpr std::int32_t kTableId = 123;
// Returns a new object on each call, so a test can build the fixture's statements from one copy
// and pass another to the dialect. Both lead to the same statement text because the names and the
// id agree.
SDbObject OrderLines() {
    SDbObject table = MakeObject(u"stores", u"mary", u"order lines", OBJ_TABLE);
    // The id has to agree with the digits in c123_7, r123_9 and u123_1 below. Those names are left
    // out of the expected scripts as server-made; a name such as r124_9 does not count as
    // generated for table 123.
    table.id = kTableId;
    return table;
}

// Column lists for FixtureRows: the cells of a row follow the names in order, and a name with
// ":int" takes integer cells where the others take text. A cell added to or dropped from a row
// therefore needs the same change in its list.
constexpr const char* kColumnSpec = "colname, base, coltype:int, colno:int, collength:int, xname, xdesc, dtype, dvalue";
// Seven cells describe the index and its constraint, then ten hold the key columns, 17 in all.
// IndexRow has to build its rows in this order.
constexpr const char* kIndexSpec = "idxname, idxowner, uniq, clust, constrname, constrowner, kind, "
                                   "p1, p2, p3, p4, p5, p6, p7, p8, p9, p10";
// r1 to r4 are the referenced columns, kNull where the key has fewer. The rows hold no referencing
// columns: those come from the index row that carries the same constraint name.
constexpr const char* kForeignKeySpec = "constrname, powner, ptable, delrule, r1, r2, r3, r4";
// A check can take several rows for two reasons: its text is split, numbered by seqno, or it names
// several columns, one colno a row. In the rows below ck_note has parts 1 and 2 for column 4,
// while chk_qty_price repeats its whole text for columns 2 and 3. A reader has to join the first
// kind and must not join the second.
constexpr const char* kCheckSpec = "constrname, colno:int, checktext, seqno:int";

// Builds one row in the order of kIndexSpec. The index owner and the constraint owner are fixed to
// mary; the caller gives the cells the tests vary, with kNull for a property the index does not
// have.
std::vector<SFakeValue> IndexRow(const char16_t* index, SFakeValue unique, SFakeValue cluster, SFakeValue constraint,
                                 const char16_t* kind, std::vector<SFakeValue> columns) {
    std::vector<SFakeValue> row = {CString(index), CString(u"mary"), unique,       cluster,
                                   constraint,     CString(u"mary"), CString(kind)};
    // Makes the key exactly ten cells, the number of p columns in kIndexSpec. {u"id"} becomes "id"
    // and nine nulls; an eleventh column would be cut off without an error.
    columns.resize(10, kNull);
    row.insert(row.end(), columns.begin(), columns.end());
    return row;
}

// The rows of "order lines" for the column, check, index and foreign-key
// queries.
void AnswerOrderLines(KCatalogFixture& fixture) {
    // The statements are made from this object's names, so a test has to run its operations on
    // OrderLines() too, or the answers registered here will not be the ones asked for.
    const SDbObject table = OrderLines();
    // A coltype of 256 or more carries the not-null bit: 262 is 256 + 6, a SERIAL that is NOT
    // NULL. Lengths are packed by type: 0x0802 is 8 digits with 2 decimals, 10 * 256 + 200 is at
    // most 200 characters with 10 reserved, and 0x10FF is 16 digits without a fixed scale. The
    // letters in dtype choose the default: L takes the literal in dvalue, C gives CURRENT, N gives
    // NULL and U gives USER. For "paid" the base name is empty, so the written type has to come
    // from xname.
    fixture.Answer(
        6, OP_COLUMNS, table,
        FixtureRows(kColumnSpec, {
                                     {u"id", u"SERIAL", 262, 1, 4, kNull, kNull, kNull, kNull},
                                     {u"Qty", u"DECIMAL", 5, 2, 0x0802, kNull, kNull, u"L", u"12.50  12.50"},
                                     {u"price", u"MONEY", 264, 3, 0x1002, kNull, kNull, kNull, kNull},
                                     {u"note", u"VARCHAR", 13, 4, 10 * 256 + 200, kNull, kNull, u"L", u"it's   "},
                                     {u"created", u"DATETIME", 266, 5, 0x0E0A, kNull, kNull, u"C", kNull},
                                     {u"span", u"INTERVAL", 14, 6, 0x0446, kNull, kNull, kNull, kNull},
                                     {u"paid", u"", 41, 7, 1, u"boolean", kNull, u"L", u"t"},
                                     {u"code", u"NCHAR", 15, 8, 3, kNull, kNull, u"N", kNull},
                                     {u"amount", u"DECIMAL", 5, 9, 0x10FF, kNull, kNull, kNull, kNull},
                                     {u"order_id", u"INTEGER", 258, 10, 4, kNull, kNull, kNull, kNull},
                                     {u"cust_no", u"INTEGER", 2, 11, 4, kNull, kNull, u"U", kNull},
                                 }));
    // Check texts are kept in parts of fixed size: a part may end inside a
    // literal, with a blank that belongs to the text.
    fixture.Answer(16, OP_IFX_TABLE_CHECKS, table,
                   FixtureRows(kCheckSpec, {
                                               {u"c123_7", 3, u"(price > 0)", 1},
                                               {u"ck_note", 4, u"(note <> ", 1},
                                               {u"ck_note", 4, u"'-')", 2},
                                               {u"chk_qty_price", 2, u"(\"Qty\" < price)", 1},
                                               {u"chk_qty_price", 3, u"(\"Qty\" < price)", 1},
                                           }));
    // The rows stand in a different order from the expected output: foreign keys come first here,
    // but the reader has to deliver primary key, unique constraint, foreign keys and then plain
    // indexes. Indexes behind constraints have names with a leading blank, and their constraint's
    // name is in a cell of its own. A descending column arrives as one text, "created DESC", so
    // quoting must treat the name apart from the direction.
    fixture.Answer(
        7, OP_INDEX_LAYOUT, table,
        FixtureRows(kIndexSpec,
                    {
                        IndexRow(u" 123_20", kNull, kNull, u"r123_9", u"FOREIGN KEY", {u"order_id"}),
                        IndexRow(u" 123_21", kNull, kNull, u"fk_cust", u"FOREIGN KEY", {u"cust_no"}),
                        IndexRow(u"ix_created", kNull, u"CLUSTER", kNull, u"INDEX", {u"created DESC", u"Qty"}),
                        IndexRow(u" 123_1", u"UNIQUE", kNull, u"u123_1", u"PRIMARY KEY", {u"id"}),
                        IndexRow(u" 123_2", u"UNIQUE", kNull, u"uq_code", u"UNIQUE", {u"code", u"Qty"}),
                        IndexRow(u"ux_note", u"UNIQUE", kNull, kNull, u"INDEX", {u"note"}),
                    }));
    // Completes the two FOREIGN KEY index rows, matched by constraint name. Rule C becomes ON
    // DELETE CASCADE, while R adds nothing to the script. "Bob" and "Customers" are in mixed case
    // so that the referenced names have to be quoted.
    fixture.Answer(
        15, OP_IFX_TABLE_FOREIGN_KEYS, table,
        FixtureRows(kForeignKeySpec, {
                                         {u"r123_9", u"mary", u"orders", u"C", u"id", kNull, kNull, kNull},
                                         {u"fk_cust", u"Bob", u"Customers", u"R", u"cust_no", kNull, kNull, kNull},
                                     }));
}

// ---- Encoded types ------------------------------------------------------------------------------------------

TEST(InformixDialect, DecodesEncodedTypesAndLengths) {
    struct SCase {
        const char* name;
        std::int32_t type;
        std::int32_t length;
        const char* text;
    };
    // In DATETIME and INTERVAL lengths the low byte holds the first and last field: 0x4A runs from
    // 4, DAY, to A, SECOND. For intervals, subtract the distance between the two from the digit
    // count in the high byte to get the leading precision: 0x0568 gives 5 - (8 - 6) = 3, hence
    // HOUR(3). The usual precision is not written, 4 for YEAR and 2 for the other fields: 0x0468
    // gives 4 - 2 = 2 and plain HOUR. A last field of 3 has no name, so the text ends after "TO ".
    const SCase kCases[] = {
        {"char", 0, 20, " (20)"},
        {"char_not_null_bit_ignored", 256, 20, " (20)"},
        {"nchar", 15, 3, " (3)"},
        {"nvarchar", 16, 40, " (40)"},
        {"varchar_short", 13, 255, " (255)"},
        {"varchar_max_and_min", 13, 10 * 256 + 200, " (200, 10)"},
        {"decimal_precision_scale", 5, 0x0802, " (8, 2)"},
        {"decimal_floating", 5, 0x08FF, " (8)"},
        {"money", 264, 0x1002, " (16, 2)"},
        {"datetime_day_to_second", 10, 0x4A, " DAY TO SECOND"},
        {"datetime_year_to_fraction", 10, 0x0D, " YEAR TO FRACTION(3)"},
        {"datetime_length_byte_ignored", 10, 0x0E0A, " YEAR TO SECOND"},
        // An interval's high byte: the digits of the whole value, the
        // leading field's precision among them.
        {"interval_hour_to_minute", 14, 0x0468, " HOUR TO MINUTE"},
        {"interval_hour_3_to_minute", 14, 0x0568, " HOUR(3) TO MINUTE"},
        {"interval_day_5_to_second", 14, 11 * 256 + 0x4A, " DAY(5) TO SECOND"},
        {"interval_day_9_to_fraction_5", 14, 20 * 256 + 0x4F, " DAY(9) TO FRACTION(5)"},
        {"interval_year_to_month", 14, 0x0602, " YEAR TO MONTH"},
        {"interval_year_2_to_month", 14, 0x0402, " YEAR(2) TO MONTH"},
        {"interval_minute_1_to_fraction_3", 14, 0x068D, " MINUTE(1) TO FRACTION(3)"},
        {"interval_second_alone", 14, 0x02AA, " SECOND TO SECOND"},
        {"interval_unknown_code", 14, 0x23, " MONTH TO "},
        {"lvarchar", 43, 4000, " (4000)"},
        {"integer_has_none", 2, 4, ""},
        {"date_has_none", 7, 4, ""},
    };
    for (const SCase& c : kCases) {
        // The checks in the loop do not stop at a failure, so the trace is what tells which row of
        // the table a message belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(InformixTypeLength(c.type, c.length)), c.text);
    }
}

// A name counts as generated when it starts with the letter, the table's id and an underscore,
// whatever the case of the letter. The underscore is part of the rule: r1234_9 also starts with
// r123 but belongs to table 1234. An id of 0 means the table is unknown and matches nothing, not
// even r0_1.
TEST(InformixDialect, ServerGeneratedConstraintNames) {
    struct SCase {
        const char* name;
        const char16_t* text;
        char16_t letter;
        std::int32_t table_id;
        bool generated;
    };
    const SCase kCases[] = {
        {"foreign_key", u"r123_9", u'r', 123, true},
        {"upper_case", u"R123_9", u'r', 123, true},
        {"other_table", u"r124_9", u'r', 123, false},
        {"id_prefix_only", u"r1234_9", u'r', 123, false},
        {"no_underscore", u"r123", u'r', 123, false},
        {"other_letter", u"c123_9", u'r', 123, false},
        {"user_name", u"fk_orders", u'r', 123, false},
        {"unknown_table", u"r0_1", u'r', 0, false},
        {"empty", u"", u'c', 123, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A wrong answer shows up in the scripts in either direction: a server-made name would be
        // written as CONSTRAINT r123_9, or a user's own name such as fk_orders would be lost.
        EXPECT_EQ(IsInformixGeneratedName(c.text, c.letter, c.table_id), c.generated);
    }
}

// ---- Session ------------------------------------------------------------------------------------------------

TEST(InformixDialect, VersionLevelFromTheMajorVersion) {
    struct SCase {
        const char* name;
        std::vector<std::vector<SFakeValue>> rows; // empty with `refused`: the server refuses
        bool refused;
        std::int32_t level;
    };
    // "9" comes as text to show that the level does not depend on the server returning a number.
    // With the rows 12 and 10 the later row decides, which gives level 0 where the first row would
    // have given 1.
    const SCase kCases[] = {
        {"informix_10", {{10}}, false, 0},
        {"informix_11", {{11}}, false, 1},
        {"informix_12", {{12}}, false, 1},
        {"informix_9_as_text", {{u"9"}}, false, 0},
        {"last_row_counts", {{12}, {10}}, false, 0},
        {"no_rows", {}, false, 0},
        {"refused", {}, true, 0},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Fixture, dialect and command are made anew for each case, so an answer or a level from
        // one case cannot carry over into the next.
        KCatalogFixture fixture(kInformixCatalogTemplate, 0);
        if (c.refused) {
            fixture.RefuseStatement(kVersionQuery, u"Table (systables) not found.");
        } else {
            // The list gives the column its cell type, so it has to fit the kind of value the case
            // holds: {10} needs "major:int", {u"9"} needs plain "major". The test for empty rows
            // comes first because rows[0][0] does not exist in the no_rows case.
            const bool numbers = !c.rows.empty() && std::holds_alternative<std::int32_t>(c.rows[0][0]);
            fixture.AnswerStatement(kVersionQuery, FixtureRows(numbers ? "major:int" : "major", c.rows));
        }
        CInformixSqlScriptor dialect;
        // Starts at 1 so that the cases expecting 0 prove the level was set. From a start of 0,
        // the refused and no_rows cases would pass even if detection left the field alone.
        dialect.VersionLevel = 1;
        CFakeDbCommand command(DBMS_INFORMIX);
        // Install answers with an empty text when it succeeds. The test stops here otherwise,
        // since a dialect without its statements would only produce misleading failures further
        // down.
        ASSERT_EQ(fixture.Install(dialect, command), "");
        // An arbitrary value handed in by reference. It has to come back as 7, because detection
        // for this dialect leaves the caller's session id untouched.
        std::int32_t session_id = 7;
        EXPECT_TRUE(dialect.DetectServerVersion(&command, u"srv", u"mary", session_id));
        EXPECT_EQ(dialect.VersionLevel, c.level);
        EXPECT_EQ(session_id, 7);
        // The report is compared with an empty text rather than tested as a flag, so its wording
        // appears in the failure message.
        EXPECT_EQ(fixture.Report(command), "");
    }
}

// The same object is asked twice with nothing but VersionLevel changed, so the level has to be
// read when the query is requested. Looking for one telling word in each text leaves the rest of
// the query free to change.
TEST(InformixDialect, DatabaseSizeQueryFollowsTheLevel) {
    CInformixSqlScriptor dialect;
    dialect.VersionLevel = 0;
    EXPECT_THAT(U8(dialect.GetOperationQuery(OP_IFX_DATABASE_SIZE)), HasSubstr("sysshmvals"));
    dialect.VersionLevel = 1;
    EXPECT_THAT(U8(dialect.GetOperationQuery(OP_IFX_DATABASE_SIZE)), HasSubstr("d.pagesize"));
}

// Follows the cached name through a plain switch, a quoted one, a refused one and a read from the
// server. The steps build on each other: each check of CurrentDatabase depends on the switch made
// before it.
TEST(InformixDialect, SwitchesAndReadsTheDatabase) {
    KCatalogFixture fixture(kInformixCatalogTemplate, 0);
    // The database@server form goes out without quotes, although "@" is not a character of a bare
    // name in this dialect. Quoting the whole would turn it into a single name.
    fixture.AnswerStatement(u"DATABASE stores@ol_main");
    fixture.AnswerStatement(u"DATABASE \"my; db\"");
    fixture.RefuseStatement(u"DATABASE gone", u"Database not found or no system permission.");
    fixture.AnswerStatement(u"SELECT sqc_currdb FROM sysmaster:syssqlcurall WHERE sqc_sessionid = dbinfo('sessionid')",
                            FixtureRows("sqc_currdb", {{u"stores"}}));
    CInformixSqlScriptor dialect;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");

    EXPECT_TRUE(dialect.SetCurrentDatabase(&command, u"stores@ol_main"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "stores@ol_main");
    // A name that is not a plain word cannot end the statement.
    EXPECT_TRUE(dialect.SetCurrentDatabase(&command, u"my; db"));
    // A refused switch returns FALSE and must not store the name. The cache still holds "my; db"
    // from the last switch that worked, so it goes on describing the database the session is in.
    EXPECT_FALSE(dialect.SetCurrentDatabase(&command, u"gone"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "my; db");
    // The server's answer is returned; the cached name stays.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "stores");
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "my; db");
    // With no command there is no server to ask, so the cached name is the answer. The cache and
    // the server's reply, "stores", differ on purpose, so the check can tell which of the two was
    // returned.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(nullptr)), "my; db");
    EXPECT_EQ(fixture.Report(command), "");
    // Without a command the name is only stored.
    EXPECT_TRUE(dialect.SetCurrentDatabase(nullptr, u"other"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.GetText()), "other");
}

// ---- Catalog readers ----------------------------------------------------------------------------------------

TEST(InformixDialect, DependenciesRunNothing) {
    for (const int level : {0, 1}) {
        SCOPED_TRACE(level);
        CInformixSqlScriptor dialect;
        dialect.VersionLevel = level;
        CFakeDbCommand command(DBMS_INFORMIX);
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.RunCatalogOperation(&command, OrderLines(), data_set, OP_DEPENDENCIES, 0));
        EXPECT_EQ(data_set.GetRowCount(), 0);
        EXPECT_THAT(command.GetExecuted(), IsEmpty());
    }
}

// Reads the columns of "order lines" at level 1 and compares type, written type, suffix and flags
// row by row. Then it reads them again as plain columns, to see what is left out and how many
// statements that saves.
TEST(InformixDialect, ColumnTypesDefaultsAndChecks) {
    // The expected texts have their keywords in upper case. The scope is a local object and has to
    // stay alive until the dialect has produced its texts.
    KKeywordCaseScope upper(/*lower=*/false);
    // The level given here picks the statements the fixture answers, so it has to equal the
    // VersionLevel the dialect is given below.
    KCatalogFixture fixture(kInformixCatalogTemplate, 1);
    AnswerOrderLines(fixture);
    CInformixSqlScriptor dialect;
    dialect.VersionLevel = 1;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    // Shows that the awkward table name reaches the server as a quoted literal with its blank
    // intact, and that the owner restricts the query. Without the owner, a table of the same name
    // under another user would mix its columns in.
    EXPECT_THAT(U8(fixture.StatementOf(6, OP_COLUMNS, OrderLines())),
                HasSubstr("WHERE t.tabname = 'order lines' AND t.owner = 'mary'"));

    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, OrderLines(), data_set, OP_COLUMNS, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    struct SExpected {
        const char* type;
        const char* ddl_type;
        const char* suffix;
        std::int32_t flags;
    };
    // The suffix has a fixed order: DEFAULT, NOT NULL, then CHECK with its CONSTRAINT name. A
    // check on a single column goes to that column, and c123_7 loses its name as server-made.
    // Character defaults lose their trailing blanks and get quotes with the apostrophe doubled, so
    // "it's   " becomes 'it''s'; the decimal default 12.50 stays bare. For "span", 0x0446 means 4
    // digits from DAY to HOUR, and 4 - (6 - 4) = 2 is the usual precision, hence no parentheses.
    const SExpected kExpected[] = {
        {"SERIAL", "SERIAL", " NOT NULL", COLUMN_FLAG_NOT_NULL},
        {"DECIMAL", "DECIMAL (8, 2)", " DEFAULT 12.50", COLUMN_FLAG_HAS_DEFAULT},
        {"MONEY", "MONEY (16, 2)", " NOT NULL CHECK (price > 0)", COLUMN_FLAG_NOT_NULL},
        {"VARCHAR", "VARCHAR (200, 10)", " DEFAULT 'it''s' CHECK (note <> '-') CONSTRAINT ck_note",
         COLUMN_FLAG_HAS_DEFAULT},
        {"DATETIME", "DATETIME YEAR TO SECOND", " DEFAULT CURRENT NOT NULL",
         COLUMN_FLAG_NOT_NULL | COLUMN_FLAG_HAS_DEFAULT},
        {"INTERVAL", "INTERVAL DAY TO HOUR", "", 0},
        {"BOOLEAN", "boolean", " DEFAULT t", COLUMN_FLAG_HAS_DEFAULT},
        {"NCHAR", "NCHAR (3)", " DEFAULT NULL", COLUMN_FLAG_HAS_DEFAULT},
        {"DECIMAL", "DECIMAL (16)", "", 0},
        {"INTEGER", "INTEGER", " NOT NULL", COLUMN_FLAG_NOT_NULL},
        {"INTEGER", "INTEGER", " DEFAULT USER", COLUMN_FLAG_HAS_DEFAULT},
    };
    // The loop indexes kExpected by the row number, so the count has to be right before it starts;
    // an extra row would read past the end of the array.
    ASSERT_EQ(data_set.GetRowCount(), static_cast<int>(std::size(kExpected)));
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        SCOPED_TRACE(CellText(data_set, row, COLDESC_NAME));
        EXPECT_EQ(CellText(data_set, row, COLDESC_TYPE), kExpected[row].type);
        EXPECT_EQ(CellText(data_set, row, COLDESC_DDL_TYPE), kExpected[row].ddl_type);
        EXPECT_EQ(CellText(data_set, row, COLDESC_DDL_SUFFIX), kExpected[row].suffix);
        EXPECT_EQ(data_set.GetIntOrZero(row, COLDESC_FLAGS), kExpected[row].flags);
        EXPECT_EQ(data_set.GetIntOrZero(row, COLDESC_NUMBER), row + 1);
    }
    // This cell holds the bare condition without CHECK or the constraint's name, and shows the two
    // stored parts joined with the blank between them kept.
    EXPECT_EQ(CellText(data_set, 3, COLDESC_CHECKS), "(note <> '-')");
    // A check over two columns belongs to neither, so it goes to the table checks, which are kept
    // in the first row even though "id" has no part in it. Its two catalog rows, for columns 2 and
    // 3, give one entry.
    EXPECT_EQ(CellText(data_set, 0, COLDESC_TABLE_CHECKS), "CHECK (\"Qty\" < price) CONSTRAINT chk_qty_price");

    // Plain columns ask for no checks.
    const std::size_t before = command.GetExecuted().size();
    SDBDataSet plain;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, OrderLines(), plain, OP_COLUMNS, SCRIPT_PLAIN_COLUMNS));
    EXPECT_EQ(command.GetExecuted().size(), before + 1);
    // "price" had NOT NULL and a check in the full run. A plain column has a null suffix, not an
    // empty text, so NOT NULL is gone together with the check.
    EXPECT_EQ(CellText(plain, 2, COLDESC_DDL_SUFFIX), "<null>");
}

// Joins the index rows with the foreign-key rows and compares the finished definitions.
// Constraints come out as clauses for CREATE TABLE, the other indexes as CREATE INDEX statements
// of their own.
TEST(InformixDialect, KeysAndIndexesWithTheirConstraintNames) {
    KKeywordCaseScope upper(/*lower=*/false);
    KCatalogFixture fixture(kInformixCatalogTemplate, 0);
    AnswerOrderLines(fixture);
    CInformixSqlScriptor dialect;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");

    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, OrderLines(), data_set, OP_INDEX_LAYOUT, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    std::vector<std::string> definitions;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        definitions.push_back(CellText(data_set, row, INDEX_DDL));
    }
    // ElementsAre checks the order as well as the texts: primary key, unique constraint, foreign
    // keys, then indexes. A table script that writes the rows as they come depends on that order
    // to put the constraints inside the table's parentheses and the indexes after it.
    EXPECT_THAT(definitions,
                ElementsAre("PRIMARY KEY (id)", "UNIQUE (code, \"Qty\") CONSTRAINT uq_code",
                            // A server-named key is written without CONSTRAINT.
                            "FOREIGN KEY (order_id) REFERENCES orders (id) ON DELETE CASCADE",
                            "FOREIGN KEY (cust_no) REFERENCES \"Customers\" (cust_no) CONSTRAINT fk_cust",
                            "CREATE CLUSTER INDEX ix_created\n\tON \"order lines\" (created DESC, \"Qty\")",
                            "CREATE UNIQUE INDEX ux_note\n\tON \"order lines\" (note)"));
    // Row 2 is r123_9, which the server named, and row 3 is fk_cust, which a user named. The flag
    // keeps that difference for callers that read the row and not its definition.
    EXPECT_EQ(data_set.GetIntOrZero(2, INDEX_NO_NAME), 1);
    EXPECT_EQ(data_set.GetIntOrZero(3, INDEX_NO_NAME), 0);
    // The constraint's name is reported, not the blank-led index name " 123_1", and it is there
    // even though the definition leaves it out.
    EXPECT_EQ(CellText(data_set, 0, INDEX_NAME), "u123_1");
    EXPECT_EQ(CellText(data_set, 4, INDEX_NAME), "ix_created");
    // The column list is plain text for reading: Qty has no quotes here, while the definition in
    // the same row has them. It cannot be pasted into a statement as it is.
    EXPECT_EQ(CellText(data_set, 4, INDEX_COLUMNS), "created DESC, Qty");
    EXPECT_EQ(CellText(data_set, 2, INDEX_TABLE), "order lines");

    // With the owner asked for, the referenced tables carry theirs.
    SDBDataSet with_owner;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, OrderLines(), with_owner, OP_INDEX_LAYOUT, NAME_WITH_OWNER));
    // Owner and table are quoted separately and by need: "Bob" has a capital and gets quotes, mary
    // stays bare. Quoting the pair as one name would refer to a different object.
    EXPECT_EQ(CellText(with_owner, 3, INDEX_DDL),
              "FOREIGN KEY (cust_no) REFERENCES \"Bob\".\"Customers\" (cust_no) CONSTRAINT fk_cust");
    EXPECT_EQ(CellText(with_owner, 5, INDEX_DDL), "CREATE UNIQUE INDEX ux_note\n\tON mary.\"order lines\" (note)");
}

// The columns that identify a row come from the primary key, failing that from a unique
// constraint, and failing that from a unique index. With none of them the call still succeeds and
// returns no rows.
TEST(InformixDialect, KeyColumnsPreferThePrimaryKey) {
    struct SCase {
        const char* name;
        std::vector<std::vector<SFakeValue>> rows;
        std::vector<std::string> columns;
    };
    // In the first three cases a lesser candidate stands before the one that has to win, so taking
    // the first row would fail. "k2 DESC" has to lose its direction, since the caller wants names
    // of columns. The last case has an index that is not unique and therefore does not qualify.
    const SCase kCases[] = {
        {"primary_key",
         {IndexRow(u"ix_a", u"UNIQUE", kNull, kNull, u"INDEX", {u"a"}),
          IndexRow(u" 1", u"UNIQUE", kNull, u"pk", u"PRIMARY KEY", {u"k1", u"k2 DESC"}),
          IndexRow(u" 2", u"UNIQUE", kNull, u"uq", u"UNIQUE", {u"u"})},
         {"k1", "k2"}},
        {"unique_constraint",
         {IndexRow(u"ix_a", u"UNIQUE", kNull, kNull, u"INDEX", {u"a"}),
          IndexRow(u" 2", u"UNIQUE", kNull, u"uq", u"UNIQUE", {u"u"})},
         {"u"}},
        {"unique_index",
         {IndexRow(u"ix_b", kNull, kNull, kNull, u"INDEX", {u"b"}),
          IndexRow(u"ix_a", u"UNIQUE", kNull, kNull, u"INDEX", {u"a", u"Name's"})},
         {"a", "Name's"}},
        {"none", {IndexRow(u"ix_b", kNull, kNull, kNull, u"INDEX", {u"b"})}, {}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KCatalogFixture fixture(kInformixCatalogTemplate, 0);
        // The answer is registered for the index layout although the test asks for the key
        // columns: the dialect works them out from the same index rows and has no separate query
        // for them.
        fixture.Answer(7, OP_INDEX_LAYOUT, OrderLines(), FixtureRows(kIndexSpec, c.rows));
        CInformixSqlScriptor dialect;
        CFakeDbCommand command(DBMS_INFORMIX);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, OrderLines(), data_set, OP_KEY_COLUMNS, 0));
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        std::vector<std::string> columns;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            // Names come back as stored, "Name's" without quotes or a doubled apostrophe. Whoever
            // builds a statement from them has to do the quoting.
            columns.push_back(CellText(data_set, row, 0));
        }
        EXPECT_EQ(columns, c.columns);
    }
}

// A privilege string holds one letter for each right and "-" for a right not given. A capital
// means the grantee may pass it on: "S-U-----" gives SELECT and UPDATE, both grantable. The x in
// "su-idx--" gives no row, so that string yields four rows, in the order of its letters.
TEST(InformixDialect, PrivilegeLetters) {
    const SDbObject table = OrderLines();
    KCatalogFixture fixture(kInformixCatalogTemplate, 0);
    fixture.Answer(20, OP_PERMISSIONS, table,
                   FixtureRows("grantor, grantee, auth", {
                                                             {u"mary", u"public", u"su-idx--"},
                                                             {u"mary", u"O'Brien", u"S-U-----"},
                                                             {u"mary", u"bob", u"e"},
                                                         }));
    CInformixSqlScriptor dialect;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_PERMISSIONS, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    std::vector<std::string> rows;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        // Puts the five cells of a permission into one line, so that a single comparison covers
        // their values, their order and the number of rows.
        rows.push_back(CellText(data_set, row, PERM_KIND) + " " + CellText(data_set, row, PERM_ACTION) + " " +
                       CellText(data_set, row, PERM_GRANTEE) + " by " + CellText(data_set, row, PERM_GRANTOR) +
                       (data_set.GetIntOrZero(row, PERM_GRANT_OPTION) != 0 ? " grantable" : ""));
    }
    EXPECT_THAT(rows,
                ElementsAre("GRANT SELECT public by mary", "GRANT UPDATE public by mary", "GRANT INSERT public by mary",
                            "GRANT DELETE public by mary", "GRANT SELECT O'Brien by mary grantable",
                            "GRANT UPDATE O'Brien by mary grantable", "GRANT EXECUTE bob by mary"));
}

// Loads the cache from three queries, for user objects, system objects and databases, and checks
// how type codes, row counts, parents and dates end up in the cached objects.
TEST(InformixDialect, ObjectCacheFromCatalogRows) {
    // A pattern with the database alone: owner and name are null and the type is 0, so the
    // statements are made for the whole of "stores" and not for one object.
    const SDbObject pattern = MakeObject(u"stores", nullptr, nullptr, 0);
    const char* const kObjectSpec = "name, owner, db, code, sys:int, nrows:double, parent, id:int, created:date";
    KCatalogFixture fixture(kInformixCatalogTemplate, 1);
    fixture.Answer(
        2, OP_OBJECTS, pattern,
        FixtureRows(kObjectSpec,
                    {
                        {u"order lines", u"mary", u"stores", u"T", 0, 42.0, kNull, 123, FixtureDate(2024, 1, 2)},
                        {u"Loaded", u"mary", u"stores", u"L", 0, kNull, kNull, 124, kNull},
                        {u"v_open", u"mary", u"stores", u"V", 0, kNull, kNull, 125, kNull},
                        {u"ext_feed", u"mary", u"stores", u"E", 0, kNull, kNull, 126, kNull},
                        {u"add_line", u"mary", u"stores", u"t", 0, kNull, u"add_line_1", 300, kNull},
                        {u"total", u"mary", u"stores", u"f", 0, kNull, u"total_2", 301, kNull},
                        {u"trg_audit", u"mary", u"stores", u"R", 0, kNull, kNull, 5, kNull},
                        {u"lines", u"bob", u"stores", u"P", 0, 0.0, u"mary.order lines", 127, kNull},
                        {u"pub_lines", u"public", u"stores", u"S", 0, 0.0, u"mary.order lines", 128, kNull},
                    }));
    // System objects come from a query of their own and get OBJ_SYSTEM added to their type. The
    // code letters mean the same here: T is a table and t a procedure, so the letter's case must
    // not be folded.
    fixture.Answer(3, OP_SYSTEM_OBJECTS, pattern,
                   FixtureRows(kObjectSpec, {
                                                {u"systables", u"informix", u"stores", u"T", 1, 90.0, kNull, 1, kNull},
                                                {u"sysdbopen", u"informix", u"stores", u"t", 1, kNull, u"x", 9, kNull},
                                            }));
    fixture.Answer(1, OP_DATABASES, pattern,
                   FixtureRows("name, owner", {{u"stores", u"mary"}, {u"sysmaster", u"informix"}}));
    CInformixSqlScriptor dialect;
    dialect.VersionLevel = 1;
    dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.LoadObjectCache(&command, u"stores", nullptr, data_set, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    struct SExpected {
        const char16_t* name;
        OBJECT_TYPE type;
        std::int32_t flags;
        const char* parent;
        double number;
    };
    // A null row count becomes -1, which keeps "not known" apart from the real 0 of the synonyms.
    // T and L both become tables and differ in the lowest bit of the flags; P and S both become
    // synonyms. A routine's parent is its specific name, a synonym's is the object it stands for,
    // written as owner.name.
    const SExpected kExpected[] = {
        {u"order lines", OBJ_TABLE, 0x10000, "", 42},
        {u"Loaded", OBJ_TABLE, 0x10001, "", -1},
        {u"v_open", OBJ_VIEW, 0x10000, "", -1},
        {u"add_line", OBJ_PROCEDURE, 0x10000, "add_line_1", -1},
        {u"total", OBJ_FUNCTION, 0x10000, "total_2", -1},
        {u"trg_audit", OBJ_TRIGGER, 0x10000, "", -1},
        {u"lines", OBJ_SYNONYM, 0x10000, "mary.order lines", 0},
        {u"pub_lines", OBJ_SYNONYM, 0x10000, "mary.order lines", 0},
        {u"systables", OBJ_TABLE | OBJ_SYSTEM, 0, "", 90},
        {u"sysdbopen", OBJ_PROCEDURE | OBJ_SYSTEM, 0, "x", -1},
        {u"sysmaster", OBJ_SCHEMA, 0, "", -1},
    };
    for (const SExpected& expected : kExpected) {
        SCOPED_TRACE(U8(expected.name));
        const SDbObject* object = dialect.Objects.FindByName(expected.name);
        // Ends the test when the object is missing, since the next lines read through the pointer.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->type, expected.type);
        // Databases are cached as schemas. Their flags and schema field are not part of this test,
        // so the zero in the table's last row is not compared.
        if (expected.type != OBJ_SCHEMA) {
            EXPECT_EQ(object->flags, expected.flags);
            EXPECT_EQ(U8(object->schema), "stores");
        }
        EXPECT_EQ(U8(object->parent), expected.parent);
        EXPECT_EQ(object->number, expected.number);
    }
    // Code E has no object type in this dialect, so the row is passed over without making the load
    // fail.
    EXPECT_EQ(dialect.Objects.FindByName(u"ext_feed"), nullptr);
    EXPECT_EQ(dialect.Objects.FindByName(u"order lines")->id, 123);
    // The creation date is kept as a whole number of days, the OLE date without its time of day: 2
    // January 2024 becomes 45293.
    EXPECT_EQ(dialect.Objects.FindByName(u"order lines")->created,
              static_cast<std::int32_t>(SDateTime::Make(2024, 1, 2).ToOleDate()));
}

// ---- Scripts ------------------------------------------------------------------------------------------------

TEST(InformixDialect, TableScript) {
    KKeywordCaseScope upper(/*lower=*/false);
    KCatalogFixture fixture(kInformixCatalogTemplate, 1);
    AnswerOrderLines(fixture);
    CInformixSqlScriptor dialect;
    dialect.VersionLevel = 1;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.GenerateDDL(&command, OrderLines(), data_set, SCRIPT_CREATE, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    // Types start in one column: each name is padded to the longest one as written, quotes
    // included, so "Qty" counts five characters against the eight of order_id. Inside the
    // parentheses the table check follows the columns, then the keys, with no comma after the
    // last. The two indexes follow as separate statements.
    EXPECT_EQ(U8(dialect.ScriptText),
              "CREATE TABLE \"order lines\"\n"
              "\t(\n"
              "\tid       SERIAL NOT NULL,\n"
              "\t\"Qty\"    DECIMAL (8, 2) DEFAULT 12.50,\n"
              "\tprice    MONEY (16, 2) NOT NULL CHECK (price > 0),\n"
              "\tnote     VARCHAR (200, 10) DEFAULT 'it''s' CHECK (note <> '-') CONSTRAINT ck_note,\n"
              "\tcreated  DATETIME YEAR TO SECOND DEFAULT CURRENT NOT NULL,\n"
              "\tspan     INTERVAL DAY TO HOUR,\n"
              "\tpaid     boolean DEFAULT t,\n"
              "\tcode     NCHAR (3) DEFAULT NULL,\n"
              "\tamount   DECIMAL (16),\n"
              "\torder_id INTEGER NOT NULL,\n"
              "\tcust_no  INTEGER DEFAULT USER,\n"
              "\tCHECK (\"Qty\" < price) CONSTRAINT chk_qty_price,\n"
              "\tPRIMARY KEY (id),\n"
              "\tUNIQUE (code, \"Qty\") CONSTRAINT uq_code,\n"
              "\tFOREIGN KEY (order_id) REFERENCES orders (id) ON DELETE CASCADE,\n"
              "\tFOREIGN KEY (cust_no) REFERENCES \"Customers\" (cust_no) CONSTRAINT fk_cust\n"
              "\t);\n\n"
              "CREATE CLUSTER INDEX ix_created\n\tON \"order lines\" (created DESC, \"Qty\");\n\n"
              "CREATE UNIQUE INDEX ux_note\n\tON \"order lines\" (note);\n\n");
}

// An index is scripted from its table's index rows: the row of its name.
TEST(InformixDialect, IndexScriptFromItsTablesRows) {
    KKeywordCaseScope upper(/*lower=*/false);
    const SDbObject table = MakeObject(u"stores", u"mary", u"order lines", OBJ_TABLE);
    KCatalogFixture fixture(kInformixCatalogTemplate, 0);
    fixture.Answer(
        7, OP_INDEX_LAYOUT, table,
        FixtureRows(kIndexSpec, {
                                    IndexRow(u" 123_1", u"UNIQUE", kNull, u"u123_1", u"PRIMARY KEY", {u"id"}),
                                    IndexRow(u"Ux_Note", u"UNIQUE", kNull, kNull, u"INDEX", {u"note"}),
                                }));
    CInformixSqlScriptor dialect;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    // The name is asked for in lower case while the catalog row has "Ux_Note". The search ignores
    // case, but the script takes the stored spelling, and its capitals then require quotes.
    SDbObject index = MakeObject(u"stores", u"mary", u"ux_note", OBJ_INDEX);
    // The parent says which table's index rows to read. Without it the statement could not be made
    // to match the one answered for "order lines".
    index.SetParent(u"order lines");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.GenerateDDL(&command, index, data_set, SCRIPT_CREATE, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_EQ(U8(dialect.ScriptText), "CREATE UNIQUE INDEX \"Ux_Note\"\n\tON \"order lines\" (note);\n\n");
}

// Source texts are kept in parts of fixed size: joined as stored, a blank
// that ends a part kept, the stored ";" not doubled.
TEST(InformixDialect, SourceScriptsAndSynonyms) {
    const SDbObject view = MakeObject(u"stores", u"mary", u"v_open's", OBJ_VIEW);
    const SDbObject trigger = MakeObject(u"stores", u"mary", u"trg_audit", OBJ_TRIGGER);
    const SDbObject hidden = MakeObject(u"stores", u"mary", u"v_hidden", OBJ_VIEW);
    KCatalogFixture fixture(kInformixCatalogTemplate, 0);
    fixture.Answer(14, OP_IFX_VIEW_SOURCE, view,
                   FixtureRows("viewtext", {{u"create view \"mary\".\"v_open's\" (id) as select "},
                                            {u"x0.id from \"mary\".orders x0 ;"}}));
    fixture.Answer(13, OP_IFX_TRIGGER_SOURCE, trigger,
                   FixtureRows("data", {{u"create trigger \"mary\".trg_audit insert on \"mary\".orders "},
                                        {u"for each row (insert into log values (1))"}}));
    fixture.Answer(14, OP_IFX_VIEW_SOURCE, hidden, FixtureRows("viewtext", {}));
    CInformixSqlScriptor dialect;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    // The apostrophe in the view's name is doubled inside the literal. Left single, it would end
    // the literal early and break the statement.
    EXPECT_THAT(U8(fixture.StatementOf(14, OP_IFX_VIEW_SOURCE, view)), HasSubstr("t.tabname = 'v_open''s'"));

    SDBDataSet data_set;
    ASSERT_TRUE(dialect.GenerateDDL(&command, view, data_set, SCRIPT_CREATE, 0));
    // The stored text ends in " ;", and the script ends in a single ";" without the blank before
    // it. The lower-case keywords and the quoted owner stay as the server stored them.
    EXPECT_EQ(U8(dialect.ScriptText),
              "create view \"mary\".\"v_open's\" (id) as select x0.id from \"mary\".orders x0;\n\n");
    // The text is emptied before each new script, so that every comparison sees the result of one
    // call and the hidden view can be shown to add nothing.
    dialect.ScriptText.Empty();
    ASSERT_TRUE(dialect.GenerateDDL(&command, trigger, data_set, SCRIPT_CREATE, 0));
    EXPECT_EQ(U8(dialect.ScriptText), "create trigger \"mary\".trg_audit insert on \"mary\".orders "
                                      "for each row (insert into log values (1));\n\n");
    dialect.ScriptText.Empty();
    EXPECT_FALSE(dialect.GenerateDDL(&command, hidden, data_set, SCRIPT_CREATE, 0));
    EXPECT_EQ(U8(dialect.ScriptText), "");
    EXPECT_EQ(fixture.Report(command, &dialect), "");

    // Needed from here on: the synonym's keywords are written by the dialect, while the source
    // texts above keep their own case.
    KKeywordCaseScope upper(/*lower=*/false);
    SDbObject synonym = MakeObject(u"stores", u"Bob", u"lines", OBJ_SYNONYM);
    synonym.SetParent(u"mary.order lines");
    dialect.ScriptText.Empty();
    // No command is passed, as name, owner and target are all in the object. The parent
    // "mary.order lines" is split at the dot, so that the owner stays bare and the blank in the
    // name puts quotes on that part alone.
    ASSERT_TRUE(dialect.GenerateDDL(nullptr, synonym, data_set, SCRIPT_CREATE | SCRIPT_WITH_OWNER, 0));
    EXPECT_EQ(U8(dialect.ScriptText), "CREATE SYNONYM \"Bob\".lines FOR mary.\"order lines\";\n\n");
}

// Reads parameters out of a routine's stored source and uses them twice: in EXECUTE templates with
// a place for each value, and in the DROP of a function, where the types tell overloads apart.
TEST(InformixDialect, ExecuteScriptsAndDrops) {
    KKeywordCaseScope upper(/*lower=*/false);
    SDbObject procedure = MakeObject(u"stores", u"mary", u"add_line", OBJ_PROCEDURE);
    // The id goes into the parameter query. The condition "(300 = 0 OR p.procid = 300)" narrows
    // the search to one routine when an id is known, and an id of 0 would make it true for every
    // routine of that name.
    procedure.id = 300;
    SDbObject function = MakeObject(u"stores", u"mary", u"Total", OBJ_FUNCTION);
    function.id = 301;
    KCatalogFixture fixture(kInformixCatalogTemplate, 0);
    // The parameter list runs over two stored parts.
    fixture.Answer(
        8, OP_PROCEDURE_PARAMETERS, procedure,
        FixtureRows("data", {{u"create procedure add_line(p_order INT, \"Qty\" DEC"},
                             {u"IMAL(8,2), note VARCHAR(20) DEFAULT 'x''y')\n  insert into t values (1);"}}));
    fixture.Answer(8, OP_FUNCTION_PARAMETERS, function,
                   FixtureRows("data", {{u"create function \"Total\"(a INTEGER, b CHAR(3)) returning INTEGER;"}}));
    CInformixSqlScriptor dialect;
    CFakeDbCommand command(DBMS_INFORMIX);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    EXPECT_THAT(U8(fixture.StatementOf(8, OP_PROCEDURE_PARAMETERS, procedure)),
                HasSubstr("(300 = 0 OR p.procid = 300)"));

    CString out;
    SDBDataSet data_set;
    // The type "DEC" + "IMAL(8,2)" is recognised only if the two parts are joined before parsing.
    // The comma inside its parentheses must not end the parameter. Types are written in the
    // dialect's own spacing, DECIMAL (8, 2), and the default of the last parameter is left out.
    ASSERT_TRUE(dialect.GenerateExecScript(out, &command, procedure, data_set, SCRIPT_EXECUTE, 0));
    EXPECT_EQ(U8(out), "EXECUTE PROCEDURE mary.add_line (<p_order,INT,>, <\"Qty\",DECIMAL (8, 2),>, "
                       "<note,VARCHAR (20),>);\n");
    out.Empty();
    // A function is run with EXECUTE FUNCTION and not EXECUTE PROCEDURE. Its returning clause lies
    // behind the parameter list and must not be read as another parameter.
    ASSERT_TRUE(dialect.GenerateExecScript(out, &command, function, data_set, SCRIPT_EXECUTE, 0));
    EXPECT_EQ(U8(out), "EXECUTE FUNCTION mary.\"Total\" (<a,INTEGER,>, <b,CHAR (3),>);\n");

    out.Empty();
    // The type and name stay as placeholders in the text, but the parameter types are filled in at
    // once, since they have to be read from the server through the command.
    ASSERT_TRUE(dialect.BuildActionScript(out, &command, function, SCRIPT_DROP_BEFORE_CREATE));
    EXPECT_EQ(U8(out), "DROP <:object_type:> <:[owner.object]:> (INTEGER, CHAR (3));\n");
    out.Empty();
    ASSERT_TRUE(dialect.BuildActionScript(out, &command, procedure, SCRIPT_DROP_BEFORE_CREATE | SCRIPT_SELECT_ALL));
    EXPECT_EQ(U8(out), "SELECT * FROM <:[owner.object]:>;\n");
    out.Empty();
    // Two flags give two statements, the DROP first. A table has no parameters, so its DROP
    // carries no list after the name.
    ASSERT_TRUE(dialect.BuildActionScript(out, &command, OrderLines(), SCRIPT_DROP | SCRIPT_TRUNCATE));
    EXPECT_EQ(U8(out), "DROP <:object_type:> <:[owner.object]:>;\nTRUNCATE TABLE <:[owner.object]:>;\n");
    EXPECT_EQ(fixture.Report(command, &dialect), "");

    // A routine whose parameters cannot be read gives no script and no error.
    const SDbObject unknown = MakeObject(u"stores", u"mary", u"gone", OBJ_PROCEDURE);
    // A second fixture and command are used so that the refusal does not show up in the first
    // report. The dialect is the same one, now installed with the new fixture's statements.
    KCatalogFixture refusal(kInformixCatalogTemplate, 0);
    refusal.Refuse(8, OP_PROCEDURE_PARAMETERS, unknown, u"Routine (gone) can not be resolved.");
    CFakeDbCommand refusing(DBMS_INFORMIX);
    ASSERT_EQ(refusal.Install(dialect, refusing), "");
    out.Empty();
    // Success with an empty script: a caller cannot tell from the return value that nothing was
    // written and has to look at the text.
    EXPECT_TRUE(dialect.GenerateExecScript(out, &refusing, unknown, data_set, SCRIPT_EXECUTE, 0));
    EXPECT_EQ(U8(out), "");
}

TEST(InformixDialect, NamesAndWords) {
    CInformixSqlScriptor dialect;
    // The owner is compared with this name for NAME_OWNER_IF_OTHER. It is in upper case here and
    // the object's owner in lower case, so leaving the owner out proves that case is ignored.
    dialect.CurrentDatabase.Assign(u"MARY");
    const SDbObject object = MakeObject(u"stores", u"mary", u"Orders", OBJ_TABLE);
    struct SCase {
        const char* name;
        DWORD flags;
        const char* text;
    };
    // Quotes are added on request only: the mixed-case Orders stays bare until NAME_QUOTED is set.
    // Even then each part is judged for itself, and mary needs none.
    const SCase kCases[] = {
        {"bare", 0, "Orders"},
        {"owner_forced", NAME_WITH_OWNER, "mary.Orders"},
        {"owner_same_ignoring_case", NAME_OWNER_IF_OTHER, "Orders"},
        {"quoted", NAME_WITH_OWNER | NAME_QUOTED, "mary.\"Orders\""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CString out;
        EXPECT_EQ(U8(dialect.FormatQualifiedName(object, out, c.flags)), c.text);
    }
    // A bare name takes "_" anywhere and "$" after its first character.
    EXPECT_TRUE(dialect.IsIdentifierChar(u'_', true));
    EXPECT_TRUE(dialect.IsIdentifierChar(u'$', false));
    EXPECT_FALSE(dialect.IsIdentifierChar(u'$', true));
    for (const char16_t ch : {u'#', u'@', u'-'}) {
        EXPECT_FALSE(dialect.IsIdentifierChar(ch, false));
    }
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_VARIABLE_PREFIX)), "l_");
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_DATABASE_FOLDER)), "Schemas");
    EXPECT_EQ(dialect.GetSupportedObjectTypes(), 0x39CFEu);
    // A result of 0 means the keyword does not introduce a routine, so callers can test it before
    // they use it as an object type.
    EXPECT_EQ(dialect.RoutineKindToObjectType(TK_KW_FROM), 0u);
    EXPECT_EQ(dialect.RoutineKindToObjectType(TK_KW_EXECUTE), OBJ_PROCEDURE);
    EXPECT_EQ(dialect.RoutineKindToObjectType(TK_KW_CALL), OBJ_FUNCTION);
    EXPECT_TRUE(dialect.IsCompoundBlockKeyword(TK_KW_WHILE));
    EXPECT_FALSE(dialect.IsCompoundBlockKeyword(TK_KW_SELECT));
    CString password(u"secret");
    // Without a command the call returns TRUE and leaves the password text as it was passed in.
    EXPECT_TRUE(dialect.ChangePassword(nullptr, u"mary", password, 0));
    EXPECT_EQ(U8(password), "secret");

    int count = 0;
    ASSERT_NE(dialect.GetKeywordTable(count), nullptr);
    // The count comes back through the reference and is compared exactly, so adding or removing a
    // keyword in the dialect's table needs a change here too.
    EXPECT_EQ(count, 71);
    const SKeywordInfo* raise = dialect.LookupKeyword(u"raise", 5);
    ASSERT_NE(raise, nullptr);
    // The mask limits the comparison to the three flags named, so other flags on the keyword do
    // not affect the test; all three have to be set.
    EXPECT_EQ(raise->Flags & (KW_RESERVED | KW_INDENT_STEP | KW_BREAK_BEFORE),
              KW_RESERVED | KW_INDENT_STEP | KW_BREAK_BEFORE);
    const SKeywordInfo* avg = dialect.LookupKeyword(u"AVG", 3);
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(U8(avg->Help), "number!expr");
    const SKeywordInfo* sqlcode = dialect.LookupKeyword(u"sqlcode", 7);
    ASSERT_NE(sqlcode, nullptr);
    EXPECT_NE(sqlcode->Flags & KW_REWRITE, 0u);
}

} // namespace informix_dialect_test
