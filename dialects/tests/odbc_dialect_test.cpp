/*
 * Runs the generic ODBC dialect against a fake command object instead of a live driver. A typical
 * test prepares catalog answers, connects a CODBCScriptor through the Connect helper, runs one
 * dialect call and compares what came out: a data set, the object cache, a script, the statements
 * sent or the messages left behind. The answers are matched by the beginning of the statement
 * text, and their rows are positional, so the layout constants and the row builders must agree on
 * column order. An answer has to be registered before the call that reads it. Connecting comes
 * first wherever the driver row or the current database matters.
 */
#include "dialects/odbc/dialect_odbc.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/create_scriptor.h"
#include "dialects/object_script.h"
#include "dialects/tests/catalog_test_support.h"

namespace {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ---- Catalog results as the drivers return them --------------------------------------------------------

std::vector<SFakeColumn> Layout(std::initializer_list<std::pair<const char16_t*, DSV_TYPE>> columns) {
    std::vector<SFakeColumn> layout;
    for (const auto& [name, type] : columns) {
        layout.emplace_back(name, type);
    }
    return layout;
}

// Row values are given by position, so a row must list its values in exactly this order. The same
// layout also stands in for the SQLProcedures result, the lists of databases and schemas and the
// SQLite master table query. Those rows fill the positions they have and leave the rest NULL.
const std::vector<SFakeColumn> kTablesLayout = Layout({{u"TABLE_CAT", DSV_TEXT},
                                                       {u"TABLE_SCHEM", DSV_TEXT},
                                                       {u"TABLE_NAME", DSV_TEXT},
                                                       {u"TABLE_TYPE", DSV_TEXT},
                                                       {u"REMARKS", DSV_TEXT}});
// The dialect asks for at least nine columns of this result, as the short-result test shows. The
// ninth is DECIMAL_DIGITS at index 8, so NULLABLE at index 10 lies beyond that minimum although
// the NOT NULL suffix depends on it.
const std::vector<SFakeColumn> kColumnsLayout = Layout({{u"TABLE_CAT", DSV_TEXT},
                                                        {u"TABLE_SCHEM", DSV_TEXT},
                                                        {u"TABLE_NAME", DSV_TEXT},
                                                        {u"COLUMN_NAME", DSV_TEXT},
                                                        {u"DATA_TYPE", DSV_INT},
                                                        {u"TYPE_NAME", DSV_TEXT},
                                                        {u"COLUMN_SIZE", DSV_INT},
                                                        {u"BUFFER_LENGTH", DSV_INT},
                                                        {u"DECIMAL_DIGITS", DSV_INT},
                                                        {u"NUM_PREC_RADIX", DSV_INT},
                                                        {u"NULLABLE", DSV_INT}});
const std::vector<SFakeColumn> kProcedureColumnsLayout = Layout({{u"PROCEDURE_CAT", DSV_TEXT},
                                                                 {u"PROCEDURE_SCHEM", DSV_TEXT},
                                                                 {u"PROCEDURE_NAME", DSV_TEXT},
                                                                 {u"COLUMN_NAME", DSV_TEXT},
                                                                 {u"COLUMN_TYPE", DSV_INT},
                                                                 {u"DATA_TYPE", DSV_INT},
                                                                 {u"TYPE_NAME", DSV_TEXT}});
// CatalogNumbersOfAnyType changes the types at indexes 3, 6 and 7 of a copy, which are NON_UNIQUE,
// TYPE and ORDINAL_POSITION. Inserting a column here would silently move that test to other
// columns.
const std::vector<SFakeColumn> kStatisticsLayout = Layout({{u"TABLE_CAT", DSV_TEXT},
                                                           {u"TABLE_SCHEM", DSV_TEXT},
                                                           {u"TABLE_NAME", DSV_TEXT},
                                                           {u"NON_UNIQUE", DSV_INT},
                                                           {u"INDEX_QUALIFIER", DSV_TEXT},
                                                           {u"INDEX_NAME", DSV_TEXT},
                                                           {u"TYPE", DSV_INT},
                                                           {u"ORDINAL_POSITION", DSV_INT},
                                                           {u"COLUMN_NAME", DSV_TEXT}});
// KEY_SEQ must stay at index 4, because CatalogNumbersOfAnyType turns that position into a double
// in its own copy.
const std::vector<SFakeColumn> kPrimaryKeysLayout = Layout({{u"TABLE_CAT", DSV_TEXT},
                                                            {u"TABLE_SCHEM", DSV_TEXT},
                                                            {u"TABLE_NAME", DSV_TEXT},
                                                            {u"COLUMN_NAME", DSV_TEXT},
                                                            {u"KEY_SEQ", DSV_INT},
                                                            {u"PK_NAME", DSV_TEXT}});
// The referenced (PK) side comes before the referencing (FK) side. Swapping the two halves would
// make the expected REFERENCES clauses point back at orders.
const std::vector<SFakeColumn> kForeignKeysLayout = Layout({{u"PKTABLE_CAT", DSV_TEXT},
                                                            {u"PKTABLE_SCHEM", DSV_TEXT},
                                                            {u"PKTABLE_NAME", DSV_TEXT},
                                                            {u"PKCOLUMN_NAME", DSV_TEXT},
                                                            {u"FKTABLE_CAT", DSV_TEXT},
                                                            {u"FKTABLE_SCHEM", DSV_TEXT},
                                                            {u"FKTABLE_NAME", DSV_TEXT},
                                                            {u"FKCOLUMN_NAME", DSV_TEXT},
                                                            {u"KEY_SEQ", DSV_INT},
                                                            {u"UPDATE_RULE", DSV_INT},
                                                            {u"DELETE_RULE", DSV_INT},
                                                            {u"FK_NAME", DSV_TEXT}});

// A default-constructed value stands for SQL NULL, which the tests keep apart from an empty
// string.
const SFakeValue kNull{};

// The response answers each statement that starts with the prefix, since the arguments are part of
// the statement text: "=SQLColumns" also answers "=SQLColumns(NULL, NULL, 'orders')". Where one
// function is called in several ways, the prefix has to reach into the arguments, as "=SQLTables
// (%, , )" and "=SQLTables (NULL, NULL, NULL)" do.
SFakeResponse Catalog(const char16_t* prefix, const std::vector<SFakeColumn>& layout,
                      std::vector<std::vector<SFakeValue>> rows) {
    SFakeResponse response = FakeRows(prefix, layout, std::move(rows));
    response.match = EFakeMatch::Prefix;
    return response;
}

// One index, key or foreign-key column.
struct SIndexRow {
    const char16_t* name; // null: NULL
    const char16_t* column;
    // Counts from 1 within one index or key: 1 starts a record and a higher number adds a column
    // to one already started.
    std::int32_t sequence;
    // Only StatisticsRows reads this; PrimaryKeyRows ignores it, so key rows can leave it out.
    bool unique = false;
};
// One column pair of a foreign key on orders: column refers to referenced_column in
// referenced_table. A key over two columns takes two rows with sequences 1 and 2.
struct SForeignRow {
    const char16_t* name;
    const char16_t* column;
    std::int32_t sequence;
    const char16_t* referenced_table;
    const char16_t* referenced_column;
};

// Keeps a missing name as NULL instead of turning it into an empty string, so the tests can play a
// driver that does not name its keys.
SFakeValue TextOrNull(const char16_t* text) {
    return text != nullptr ? SFakeValue(CString(text)) : kNull;
}

SFakeResponse StatisticsRows(const std::vector<SIndexRow>& indexes) {
    // The table statistics row comes first and names no index.
    std::vector<std::vector<SFakeValue>> rows = {
        {CString(u""), CString(u""), CString(u"orders"), kNull, kNull, kNull, 0, kNull, kNull}};
    for (const SIndexRow& index : indexes) {
        // NON_UNIQUE is the opposite of the unique field, so unique = true is written as 0. TYPE
        // is 3 here and 0 in the statistics row above, which also has NULL for the index name and
        // the column.
        rows.push_back({CString(u""), CString(u""), CString(u"orders"), index.unique ? 0 : 1, kNull,
                        TextOrNull(index.name), 3, index.sequence, CString(index.column)});
    }
    return Catalog(u"=SQLStatistics", kStatisticsLayout, std::move(rows));
}

// An empty list still gives a result with the full set of columns and no rows, which is a table
// without a primary key. That differs from a failing query, which FailingKeyQueriesLeaveTheKeysOut
// covers.
SFakeResponse PrimaryKeyRows(const std::vector<SIndexRow>& keys) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SIndexRow& key : keys) {
        rows.push_back(
            {CString(u""), CString(u""), CString(u"orders"), CString(key.column), key.sequence, TextOrNull(key.name)});
    }
    return Catalog(u"=SQLPrimaryKeys", kPrimaryKeysLayout, std::move(rows));
}

SFakeResponse ForeignKeyRows(const std::vector<SForeignRow>& keys) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SForeignRow& key : keys) {
        // Both rules are fixed at 3, and the expected DDL carries no ON UPDATE or ON DELETE clause
        // for that value. The PK schema and FK schema are NULL, so the REFERENCES clauses name the
        // table alone.
        rows.push_back({CString(u""), kNull, CString(key.referenced_table), CString(key.referenced_column),
                        CString(u""), kNull, CString(u"orders"), CString(key.column), key.sequence, 3, 3,
                        TextOrNull(key.name)});
    }
    return Catalog(u"=SQLForeignKeys", kForeignKeysLayout, std::move(rows));
}

// Connects the dialect as the connection handler does after a connect.
void Connect(CODBCScriptor& dialect, CFakeDbCommand& command, const char16_t* banner, bool catalogs,
             const char16_t* database = u"", const char16_t* user = u"") {
    // Both control results must be in place before DetectServerVersion, which picks the driver row
    // from the banner and the catalog support.
    command.SetControlResult(DBCTL_SERVER_VERSION, CString(banner));
    // Catalog support is answered with "Y" or not answered at all; the empty optional makes the
    // dialect take a row without catalogs, such as row 0 instead of row 1 for an unknown product.
    command.SetControlResult(DBCTL_CATALOG_SUPPORT, catalogs ? std::optional<CString>(u"Y") : std::nullopt);
    std::int32_t session_id = 0;
    // An EXPECT, not an ASSERT: an ASSERT would only leave this helper, not the calling test. A
    // failed connect is recorded and the test runs on with whatever state the dialect has.
    EXPECT_TRUE(dialect.DetectServerVersion(&command, database, user, session_id));
}

// The subtraction is defined only for a pointer into ODBC_DRIVER_TABLE. Comparing indexes instead
// of addresses makes a failed check print which row was chosen.
int RowIndex(const SOdbcDriverRow* row) {
    return static_cast<int>(row - ODBC_DRIVER_TABLE);
}

std::vector<std::string> ColumnTexts(const SDBDataSet& data_set, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const char16_t* text = data_set.GetText(row, column);
        // NULL gets a visible marker so that an expected empty text cannot match a NULL cell by
        // accident.
        texts.push_back(text != nullptr ? U8(text) : "<null>");
    }
    return texts;
}

// The statements run, each without the line break a template block ends with.
std::vector<std::string> Executed(const CFakeDbCommand& command) {
    std::vector<std::string> texts;
    for (const CString& text : command.GetExecuted()) {
        // TrimRight changes its string, so it works on a copy and the command's own record of
        // executed statements stays as it was.
        CString statement(text);
        texts.push_back(U8(statement.TrimRight().View()));
    }
    return texts;
}

// Takes the texts alone. A test that cares about the source or line of a message has to read
// command.messages itself, as OnlyTablesAreScripted does.
std::vector<std::string> MessageTexts(const CDbCommand& command) {
    std::vector<std::string> texts;
    for (const SDbMessage& message : command.messages) {
        texts.push_back(U8(message.text.View()));
    }
    return texts;
}

// Schema and owner are empty, so catalog calls for this table pass NULL for both. Operations that
// do not depend on an object, such as the list of databases, are given it merely to fill the
// parameter.
const SDbObject kOrders = MakeObject(u"", u"", u"orders", OBJ_TABLE);

// ---- Driver families --------------------------------------------------------------------------------------

TEST(OdbcDialect, ChoosesTheDriverRowAfterConnect) {
    struct Case {
        const char* name;
        int dbms_type;
        const char16_t* banner;
        bool catalogs;
        // The expected index into ODBC_DRIVER_TABLE, so reordering that table means changing these
        // numbers too.
        int row;
    };
    // The type outranks the banner: DBMS_CACHE with an INFORMIX banner gets row 6, not row 2. For
    // DBMS_ODBC the product name decides, in any letter case. When no name fits, catalog support
    // chooses row 1 or row 0, so the same PostgreSQL banner appears twice with different results.
    // SQLite reaches row 8 by type only; its banner under DBMS_ODBC gives row 0.
    const Case kCases[] = {
        {"informix_any_case", DBMS_ODBC, u"informix Dynamic Server V14.10", false, 2},
        {"solid_by_name", DBMS_ODBC, u"IBM solidDB V7.0", false, 3},
        {"access_by_name", DBMS_ODBC, u"ACCESS V04.00.0000", true, 9},
        {"teradata_by_name", DBMS_ODBC, u"Teradata V17", true, 5},
        {"unknown_with_catalogs", DBMS_ODBC, u"PostgreSQL V15.0.18", true, 1},
        {"unknown_without_catalogs", DBMS_ODBC, u"PostgreSQL V15.0.18", false, 0},
        {"banner_shorter_than_name", DBMS_ODBC, u"kdb", true, 1},
        {"sqlite_by_name_stays_generic", DBMS_ODBC, u"SQLite V3.39.3", false, 0},
        {"sqlite_by_type", DBMS_SQLITE, u"SQLite V3.39.3", false, 8},
        {"kdb_by_type", DBMS_KDB, u"", false, 4},
        {"cache_by_type_ignores_name", DBMS_CACHE, u"INFORMIX V1", false, 6},
        {"other_type_is_generic", DBMS_DEFAULT, u"", true, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CODBCScriptor dialect(c.dbms_type);
        CFakeDbCommand command;
        Connect(dialect, command, c.banner, c.catalogs, u"db");
        // The expected level, quoting rule, operations and capability are read from the table row,
        // not repeated here. The checks therefore prove that the dialect took over the whole row,
        // and they still hold when the row's contents change.
        const SOdbcDriverRow& row = ODBC_DRIVER_TABLE[c.row];
        EXPECT_EQ(RowIndex(dialect.Driver), c.row);
        EXPECT_EQ(dialect.VersionLevel, row.VersionLevel);
        EXPECT_EQ(dialect.GetQuotingRule(), row.QuotingRule);
        EXPECT_EQ(dialect.GetOperationTable(), row.Operations);
        // The mask leaves the bit's own value, and the comparison with 0 turns it into the bool
        // that HasCapability is compared with.
        EXPECT_EQ(dialect.HasCapability(CAP_DATABASE_QUALIFIER), (row.Capabilities & CAP_DATABASE_QUALIFIER) != 0);
    }
}

TEST(OdbcDialect, ProductNameMatchesItsBeginningOnly) {
    const SOdbcDriverRow& informix = ODBC_DRIVER_TABLE[2];
    // The banner must begin with the complete product name. "INFORMI" is one letter short and "IBM
    // INFORMIX" has the name in the wrong place, so both fail, and a null banner matches nothing.
    EXPECT_TRUE(MatchesOdbcProductName(informix, u"INFORMIX"));
    EXPECT_FALSE(MatchesOdbcProductName(informix, u"INFORMI"));
    EXPECT_FALSE(MatchesOdbcProductName(informix, u"IBM INFORMIX"));
    EXPECT_FALSE(MatchesOdbcProductName(informix, nullptr));
    // The SQLite row does not even match its own name, which is why a SQLite banner on a plain
    // ODBC connection stays generic.
    EXPECT_FALSE(MatchesOdbcProductName(ODBC_DRIVER_TABLE[8], u"SQLite"));
    // kOdbcDriverRowCount leaves out the end mark, so the mark sits at that index, just past the
    // last real row.
    EXPECT_EQ(ODBC_DRIVER_TABLE[kOdbcDriverRowCount].DbmsType, kOdbcDriverTableEnd);
}

TEST(OdbcDialect, OperationTablesEndAndStayWithinTheirLevels) {
    for (const SOperationRow* table : {ODBC_OPERATION_TABLE_1, ODBC_OPERATION_TABLE_2}) {
        // Unlike the driver count, kOdbcOperationRowCount includes the end mark, so the mark is at
        // count - 1. A row added to only one of the two tables would shift its mark and fail here.
        EXPECT_EQ(table[kOdbcOperationRowCount - 1].id, OP_TABLE_END);
    }
    // Walks to the end mark instead of using the count, so this loop itself relies on the mark
    // that the previous test checks.
    for (const SOdbcDriverRow* row = ODBC_DRIVER_TABLE; row->DbmsType != kOdbcDriverTableEnd; ++row) {
        EXPECT_LE(row->VersionLevel, 4);
    }
}

TEST(OdbcDialect, CurrentDatabaseAtConnect) {
    struct Case {
        const char* name;
        bool catalogs;
        const char16_t* database;
        const char16_t* expected;
        bool switches;
    };
    // A database given by the caller wins, but a switch is sent to the driver only when it has
    // catalogs. Without a given name, a driver with catalogs is asked for its own, and one without
    // catalogs leaves the user name: "scott" becomes the current database.
    const Case kCases[] = {
        {"database_given_with_catalogs", true, u"sales", u"sales", true},
        {"database_given_without_catalogs", false, u"sales", u"sales", false},
        {"no_database_no_catalogs_takes_user", false, u"", u"scott", false},
        {"no_database_asks_the_driver", true, u"", u"drivers_own", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CODBCScriptor dialect(DBMS_ODBC);
        CFakeDbCommand command;
        // Set for each case, also where it should not be used. If the dialect took the driver's
        // answer at the wrong time, "drivers_own" would show up in place of "sales" or "scott".
        command.SetControlResult(DBCTL_GET_CATALOG, CString(u"drivers_own"));
        Connect(dialect, command, u"Some Server V1", c.catalogs, c.database, u"scott");
        EXPECT_EQ(U8(dialect.CurrentDatabase.View()), U8(c.expected));
        bool switched = false;
        for (const SFakeControlCall& call : command.GetControlCalls()) {
            // Any one switch among the control calls is enough; calls made for other reasons do
            // not matter.
            switched = switched || call.code == DBCTL_SET_CATALOG;
        }
        EXPECT_EQ(switched, c.switches);
    }
}

TEST(OdbcDialect, RefusedCatalogSwitchKeepsTheDatabase) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"sales");
    // The refusal is set up after Connect because connecting with catalogs and a database already
    // sends a switch. From here on the empty optional makes the next switch fail, and the stored
    // name must remain "sales".
    command.SetControlResult(DBCTL_SET_CATALOG, std::nullopt);
    EXPECT_FALSE(dialect.SetCurrentDatabase(&command, u"other"));
    EXPECT_EQ(U8(dialect.CurrentDatabase.View()), "sales");
    command.SetControlResult(DBCTL_GET_CATALOG, CString(u"from_driver"));
    // GetCurrentDatabase prefers the driver's present answer to the stored name, so it returns
    // "from_driver" although CurrentDatabase was "sales" a moment ago.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&command)), "from_driver");
}

// ---- Constant answers ---------------------------------------------------------------------------------------

TEST(OdbcDialect, ConstantAnswers) {
    // There is no connect in this test: the answers have to be right from construction on.
    CODBCScriptor dialect(DBMS_ODBC);
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_DATABASE_FOLDER)), "Schemas");
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_QUOTE_PAIR)), "\"\"");
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_PART_END)), ";\r\n\r\n");
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_DEFAULT_OWNER)), "");
    // An unknown string id gives an empty text, not a failure.
    EXPECT_EQ(U8(dialect.GetDialectString(99)), "");
    EXPECT_EQ(dialect.GetCommentStyles(), COMMENT_DASHES | COMMENT_SLASHES);
    EXPECT_TRUE(dialect.IsIdentifierChar(u'_', true));
    EXPECT_FALSE(dialect.IsIdentifierChar(u'$', false));
    // Before any connect the generic row without catalogs answers.
    EXPECT_TRUE(dialect.HasCapability(CAP_QUALIFIED_NAMES));
    EXPECT_FALSE(dialect.HasCapability(CAP_DATABASE_QUALIFIER));

    int count = 0;
    const SKeywordInfo* table = dialect.GetKeywordTable(count);
    // ASSERT, because the loop below indexes the table by this count and must not run with a wrong
    // one.
    ASSERT_EQ(count, kOdbcKeywordCount);
    // Each entry is compared with the one before it, hence the start at 1. The strict comparison
    // demands ascending order without regard to case and also rules out two entries that differ
    // only in case.
    for (int row = 1; row < count; ++row) {
        EXPECT_LT(CompareNoCase(table[row - 1].Text, table[row].Text), 0) << U8(table[row].Text);
    }
    // The 8 is the length of "currency"; the lookup takes a length beside the text.
    const SKeywordInfo* currency = dialect.LookupKeyword(u"currency", 8);
    ASSERT_NE(currency, nullptr);
    EXPECT_TRUE(KeywordForcesQuoting(currency->Flags));

    std::vector<std::string> captions;
    // The list carries no count and ends at the first item whose caption is null.
    for (const SServerInfoItem* item = dialect.GetServerInfoItems(); item->Caption != nullptr; ++item) {
        captions.push_back(U8(item->Caption));
    }
    EXPECT_THAT(captions, ElementsAre("Catalogs / Schemas", "Tables", "Procedures"));
}

TEST(OdbcDialect, QualifiedNames) {
    CODBCScriptor dialect(DBMS_ODBC);
    // The owner is compared with CurrentDatabase, not with the object's own database. The test
    // sets it directly, so no connect is needed to make "public" the current owner.
    dialect.CurrentDatabase.Assign(u"public");
    struct Case {
        const char* name;
        SDbObject object;
        DWORD flags;
        const char* expected;
    };
    // NAME_OWNER_IF_OTHER drops the owner when it equals the current one in any letter case:
    // "PUBLIC" against "public" leaves "orders", while "sales" is written out. NAME_QUOTED puts
    // quotes only around the part that needs them, so sales stays bare and "order lines" is
    // quoted. The schema entry ignores NAME_WITH_OWNER, which would otherwise give "s.s".
    const Case kCases[] = {
        {"owner_forced", MakeObject(u"db", u"public", u"orders", OBJ_TABLE), NAME_WITH_OWNER, "public.orders"},
        {"current_owner_left_out", MakeObject(u"db", u"PUBLIC", u"orders", OBJ_TABLE), NAME_OWNER_IF_OTHER, "orders"},
        {"other_owner_written", MakeObject(u"db", u"sales", u"orders", OBJ_TABLE), NAME_OWNER_IF_OTHER, "sales.orders"},
        {"quoted_parts", MakeObject(u"db", u"sales", u"order lines", OBJ_TABLE), NAME_WITH_OWNER | NAME_QUOTED,
         "sales.\"order lines\""},
        {"schema_entry_has_no_owner", MakeObject(u"s", u"s", u"s", OBJ_SCHEMA), NAME_WITH_OWNER, "s"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CString out;
        EXPECT_EQ(U8(dialect.FormatQualifiedName(c.object, out, c.flags)), c.expected);
    }
}

TEST(OdbcDialect, OwnerFilter) {
    CODBCScriptor dialect(DBMS_ODBC);
    dialect.CurrentDatabase.Assign(u"sales");
    // Differs from the current database only in letter case and still counts as the current
    // owner's object.
    const SDbObject mine = MakeObject(u"x", u"SALES", u"t", OBJ_TABLE);
    const SDbObject theirs = MakeObject(u"x", u"hr", u"t", OBJ_TABLE);
    // Has no owner and carries the object flag 0x10000, the same value the cache tests expect on
    // the ownerless row "loose".
    const SDbObject anywhere = MakeObject(u"", u"", u"t", OBJ_TABLE, 0x10000);
    const SDbObject scope = MakeObject(u"", u"hr", u"", OBJ_OWNER_ENTRY);
    // Without a scope object, things of the current owner pass only when filter flag 0x1 is set,
    // and another owner's fail even then. The ownerless object passes with no flag at all.
    EXPECT_TRUE(dialect.MatchesOwnerFilter(mine, nullptr, 0x1));
    EXPECT_FALSE(dialect.MatchesOwnerFilter(mine, nullptr, 0));
    EXPECT_FALSE(dialect.MatchesOwnerFilter(theirs, nullptr, 0x1));
    EXPECT_TRUE(dialect.MatchesOwnerFilter(anywhere, nullptr, 0));
    // A scope replaces the current owner in the comparison: with "hr" as scope, the hr table
    // passes and the one owned by SALES fails, though the flags are 0.
    EXPECT_TRUE(dialect.MatchesOwnerFilter(theirs, &scope, 0));
    EXPECT_FALSE(dialect.MatchesOwnerFilter(mine, &scope, 0));
}

// ---- Catalog operations -------------------------------------------------------------------------------------

TEST(OdbcDialect, MissingOperationIsRefusedWithItsId) {
    CODBCScriptor dialect(DBMS_SQLITE);
    CFakeDbCommand command;
    Connect(dialect, command, u"SQLite V3", false, u"/tmp/a.db");
    SDBDataSet data_set;
    // An operation the driver row lacks returns false and leaves a message, whose number in
    // parentheses is the operation id. That differs from the empty query below, which succeeds
    // with no rows, so a caller can tell the two apart.
    EXPECT_FALSE(dialect.RunCatalogOperation(&command, kOrders, data_set, OP_PROCEDURES, 0));
    EXPECT_THAT(MessageTexts(command), ElementsAre("This feature is not supported by generic ODBC connection ( 5)"));

    // Databases have an empty query here: nothing runs, the set is empty.
    command.messages.clear();
    EXPECT_TRUE(dialect.RunCatalogOperation(&command, kOrders, data_set, OP_DATABASES, 0));
    EXPECT_EQ(data_set.GetRowCount(), 0);
    EXPECT_TRUE(Executed(command).empty());
    EXPECT_TRUE(dialect.RunCatalogOperation(&command, kOrders, data_set, OP_PERMISSIONS, 0));
}

TEST(OdbcDialect, EmptySchemaAndOwnerPassNullPointers) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    SDBDataSet data_set;
    // No answers are registered and the results are ignored, since this test looks only at the
    // statement texts.
    dialect.RunCatalogOperation(&command, kOrders, data_set, OP_COLUMNS, 0);
    dialect.RunCatalogOperation(&command, MakeObject(u"db", u"sales", u"orders", OBJ_TABLE), data_set, OP_COLUMNS, 0);
    dialect.RunCatalogOperation(&command, MakeObject(u"a,b", u"it's", u"x)y", OBJ_TABLE), data_set, OP_COLUMNS, 0);
    // Empty parts become an unquoted NULL, so the driver gets a null pointer and not an empty
    // name. Other parts are quoted with inner quotes doubled, as it's becomes 'it''s'. The comma
    // and the parenthesis sit inside quotes and so cannot split or end the argument list.
    EXPECT_THAT(Executed(command),
                ElementsAre("=SQLColumns(NULL, NULL, 'orders')", "=SQLColumns('db', 'sales', 'orders')",
                            "=SQLColumns('a,b', 'it''s', 'x)y')"));
}

TEST(OdbcDialect, SchemaListHoldsTheNameInColumnZero) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", false, u"db");
    // Without catalogs the database list is really the schema list, asked for with % in the schema
    // argument. The names arrive in TABLE_SCHEM at index 1 and must be moved to column 0, where
    // the check below reads them.
    command.AddResponse(
        Catalog(u"=SQLTables (, %, )", kTablesLayout,
                {{kNull, CString(u"public"), kNull, kNull, kNull}, {kNull, CString(u"sales"), kNull, kNull, kNull}}));
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, kOrders, data_set, OP_DATABASES, 0));
    EXPECT_THAT(ColumnTexts(data_set, 0), ElementsAre("public", "sales"));
}

TEST(OdbcDialect, ColumnDescriptions) {
    struct Case {
        const char* name;
        std::int32_t data_type;
        const char16_t* type_name;
        // Size and digits are SFakeValue rather than integers so that a case can pass NULL for
        // either.
        SFakeValue size;
        SFakeValue digits;
        std::int32_t nullable;
        const char* type;
        const char* ddl_type;
        const char* suffix;
    };
    // Sizes go into ddl_type only where the type takes them: 20 gives "VARCHAR (20)", and 10 with
    // 2 gives "DECIMAL(10,2)". Money has the same data type number as DECIMAL, yet its 19 and 4
    // are not written. A name that already holds its size is not given a second one, a NULL size
    // adds nothing, and int4 ignores its 10. Type names come out in upper case.
    const Case kCases[] = {
        {"varchar_in_lower_case", 12, u"varchar", 20, kNull, 1, "VARCHAR", "VARCHAR (20)", ""},
        {"wide_char", -8, u"nchar", 3, kNull, 1, "NCHAR", "NCHAR (3)", ""},
        {"decimal", 3, u"DECIMAL", 10, 2, 1, "DECIMAL", "DECIMAL(10,2)", ""},
        {"numeric", 2, u"numeric", 12, 4, 1, "NUMERIC", "NUMERIC(12,4)", ""},
        {"type_with_its_size", 12, u"VARCHAR(20)", 20, kNull, 1, "VARCHAR(20)", "VARCHAR(20)", ""},
        {"money", 3, u"money", 19, 4, 1, "MONEY", "MONEY", ""},
        {"char_without_size", 1, u"char", kNull, kNull, 1, "CHAR", "CHAR", ""},
        {"integer_not_null", 4, u"int4", 10, 0, 0, "INT4", "INT4", " NOT NULL"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CODBCScriptor dialect(DBMS_ODBC);
        CFakeDbCommand command;
        Connect(dialect, command, u"Some Server V1", true, u"db");
        command.AddResponse(Catalog(u"=SQLColumns", kColumnsLayout,
                                    {{CString(u"db"), CString(u"s"), CString(u"orders"), CString(u"col"), c.data_type,
                                      CString(c.type_name), c.size, 0, c.digits, 10, c.nullable}}));
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, kOrders, data_set, OP_COLUMNS, 0));
        // ASSERT, because the checks below read row 0.
        ASSERT_EQ(data_set.GetRowCount(), 1);
        EXPECT_EQ(U8(data_set.GetText(0, COLDESC_NAME)), "col");
        EXPECT_EQ(U8(data_set.GetText(0, COLDESC_TYPE)), c.type);
        EXPECT_EQ(U8(data_set.GetText(0, COLDESC_DDL_TYPE)), c.ddl_type);
        EXPECT_EQ(U8(data_set.GetText(0, COLDESC_DDL_SUFFIX)), c.suffix);
        // NULLABLE 0 must show in two places, the suffix " NOT NULL" and this flag; any other
        // value in the cases leaves both clear.
        EXPECT_EQ(data_set.GetInt(0, COLDESC_FLAGS), c.nullable == 0 ? COLUMN_FLAG_NOT_NULL : 0);
    }
}

// The table name is a search pattern of the catalog function: "a_b" also
// finds "axb", whose columns are no part of "a_b".
TEST(OdbcDialect, ColumnsOfAnotherTableMatchedByThePatternAreLeftOut) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    command.AddResponse(
        Catalog(u"=SQLColumns", kColumnsLayout,
                {{kNull, kNull, CString(u"a_b"), CString(u"mine"), 4, CString(u"INT"), 10, 4, 0, 10, 1},
                 {kNull, kNull, CString(u"axb"), CString(u"other"), 4, CString(u"INT"), 10, 4, 0, 10, 1}}));
    SDBDataSet data_set;
    // The object is named "A_B" while the driver reports "a_b", so the comparison that drops "axb"
    // must ignore letter case, or the right table's column would be lost as well.
    ASSERT_TRUE(
        dialect.RunCatalogOperation(&command, MakeObject(u"", u"", u"A_B", OBJ_TABLE), data_set, OP_COLUMNS, 0));
    EXPECT_THAT(ColumnTexts(data_set, COLDESC_NAME), ElementsAre("mine"));
}

TEST(OdbcDialect, ShortCatalogResultIsAnErrorNotACrash) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    // The row itself is well formed; it is the number of columns that is too small. The count has
    // to be checked before a later column such as index 8 is read.
    command.AddResponse(
        Catalog(u"=SQLColumns", Layout({{u"A", DSV_TEXT}, {u"B", DSV_TEXT}}), {{CString(u"x"), CString(u"y")}}));
    SDBDataSet data_set;
    EXPECT_FALSE(dialect.RunCatalogOperation(&command, kOrders, data_set, OP_COLUMNS, 0));
    EXPECT_THAT(MessageTexts(command),
                ElementsAre("The ODBC driver returned 2 columns for SQLColumns; at least 9 are needed"));
}

TEST(OdbcDialect, ParameterDescriptions) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    // COLUMN_TYPE is the fifth value: 5 marks the return value, which is left out of the list, 1
    // an input, 2 an input and output, and 4 an output parameter. The last row has no type name.
    command.AddResponse(Catalog(u"=SQLProcedureColumns", kProcedureColumnsLayout,
                                {{kNull, kNull, CString(u"p"), CString(u"ret"), 5, 4, CString(u"int")},
                                 {kNull, kNull, CString(u"p"), CString(u"a"), 1, 4, CString(u"int")},
                                 {kNull, kNull, CString(u"p"), CString(u"b"), 2, 12, CString(u"varchar")},
                                 {kNull, kNull, CString(u"p"), CString(u"c"), 4, 4, kNull}}));
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, MakeObject(u"", u"", u"p", OBJ_PROCEDURE), data_set,
                                            OP_PROCEDURE_PARAMETERS, 0));
    EXPECT_THAT(ColumnTexts(data_set, COLDESC_NAME), ElementsAre("a", "b", "c"));
    // For parameters this cell holds the name together with the type, while for table columns it
    // holds the type alone. The missing type of c leaves the separating blank behind, hence "c "
    // here and two blanks in "c  OUT" below.
    EXPECT_THAT(ColumnTexts(data_set, COLDESC_DDL_TYPE), ElementsAre("a INT", "b VARCHAR", "c "));
    EXPECT_THAT(ColumnTexts(data_set, COLDESC_DDL_SUFFIX), ElementsAre("a INT", "b VARCHAR INOUT", "c  OUT"));
    // A plain input parameter carries 0x1000, so its flags are not simply 0.
    EXPECT_EQ(data_set.GetInt(0, COLDESC_FLAGS), 0x1000);
    EXPECT_EQ(data_set.GetInt(1, COLDESC_FLAGS), COLUMN_FLAG_INPUT_OUTPUT);
    EXPECT_EQ(data_set.GetInt(2, COLDESC_FLAGS), COLUMN_FLAG_OUTPUT);
}

// ---- Indexes and keys -----------------------------------------------------------------------------------

struct SKeyExpectation {
    std::string name;
    std::string kind;
    std::string columns;
    // A complete CREATE INDEX statement for an index, but only a clause for use inside CREATE
    // TABLE for a primary or foreign key.
    std::string ddl;
    // The gmock element matchers compare whole records with this operator.
    bool operator==(const SKeyExpectation&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failed comparison would print raw bytes.
void PrintTo(const SKeyExpectation& key, std::ostream* out) {
    *out << "{" << key.name << " | " << key.kind << " | " << key.columns << " | " << key.ddl << "}";
}

std::vector<SKeyExpectation> ReadKeys(CFakeDbCommand& command, CODBCScriptor& dialect) {
    SDBDataSet data_set;
    // One operation gathers indexes, primary key and foreign keys from three catalog calls. It is
    // expected to succeed even when one of those calls fails, as FailingKeyQueriesLeaveTheKeysOut
    // relies on.
    EXPECT_TRUE(dialect.RunCatalogOperation(&command, kOrders, data_set, OP_INDEX_LAYOUT, 0));
    std::vector<SKeyExpectation> keys;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        keys.push_back({U8(data_set.GetText(row, INDEX_NAME)), U8(data_set.GetText(row, INDEX_KIND)),
                        U8(data_set.GetText(row, INDEX_COLUMNS)), U8(data_set.GetText(row, INDEX_DDL))});
    }
    return keys;
}

// A continuation row (sequence above 1) belongs to the record its own step
// started, never to a record of another step that happens to share its name.
TEST(OdbcDialect, ContinuationRowsJoinOnlyTheirOwnRecord) {
    struct Case {
        const char* name;
        // A row with sequence 2 and no start before it is not lost: "ix" with only column b still
        // becomes an index on (b).
        std::vector<SIndexRow> indexes;
        // A key named "PRIMARY" keeps that name in its record, but the DDL leaves out the
        // CONSTRAINT part, because a reserved word cannot serve as a plain constraint name. A key
        // without a name gets the same short form.
        std::vector<SIndexRow> primary_key;
        // Rows of several keys may be interleaved. With fk_a 1, fk_b 1, fk_a 2, fk_b 2, column a2
        // must skip back over fk_b to join fk_a. Without names the referenced table tells the keys
        // apart: a2 refers to t and joins a1, not the more recent b1, which refers to u.
        std::vector<SForeignRow> foreign_keys;
        // Listed in the order the records are made: indexes, then the primary key, then foreign
        // keys by their first row.
        std::vector<SKeyExpectation> expected;
    };
    // In the first case the index and the primary key share the name pk_orders and the columns.
    // Joining by name alone would append the key's line_no to the index and give it three columns;
    // the expected result is two separate records with two columns each.
    const Case kCases[] = {
        {"index_named_as_the_primary_key",
         {{u"pk_orders", u"order_no", 1, true}, {u"pk_orders", u"line_no", 2, true}},
         {{u"pk_orders", u"order_no", 1}, {u"pk_orders", u"line_no", 2}},
         {},
         {{"pk_orders", "INDEX", "order_no, line_no", "CREATE UNIQUE INDEX pk_orders\n\tON orders (order_no, line_no)"},
          {"pk_orders", "PRIMARY KEY", "order_no, line_no", "CONSTRAINT pk_orders PRIMARY KEY (order_no, line_no)"}}},
        {"keys_without_names",
         {{u"ix_note", u"note", 1}},
         {{nullptr, u"order_no", 1}, {nullptr, u"line_no", 2}},
         {{nullptr, u"region", 1, u"customers", u"region"}, {nullptr, u"customer_id", 2, u"customers", u"id"}},
         {{"ix_note", "INDEX", "note", "CREATE INDEX ix_note\n\tON orders (note)"},
          {"", "PRIMARY KEY", "order_no, line_no", "PRIMARY KEY (order_no, line_no)"},
          {"", "FOREIGN KEY", "region, customer_id",
           "FOREIGN KEY (region, customer_id) REFERENCES customers (region, id)"}}},
        {"foreign_keys_ordered_by_sequence",
         {},
         {},
         {{u"fk_a", u"a1", 1, u"t", u"x1"},
          {u"fk_b", u"b1", 1, u"t", u"y1"},
          {u"fk_a", u"a2", 2, u"t", u"x2"},
          {u"fk_b", u"b2", 2, u"t", u"y2"}},
         {{"fk_a", "FOREIGN KEY", "a1, a2", "CONSTRAINT fk_a FOREIGN KEY (a1, a2) REFERENCES t (x1, x2)"},
          {"fk_b", "FOREIGN KEY", "b1, b2", "CONSTRAINT fk_b FOREIGN KEY (b1, b2) REFERENCES t (y1, y2)"}}},
        {"unnamed_foreign_keys_to_two_tables",
         {},
         {},
         {{nullptr, u"a1", 1, u"t", u"x1"}, {nullptr, u"b1", 1, u"u", u"y1"}, {nullptr, u"a2", 2, u"t", u"x2"}},
         {{"", "FOREIGN KEY", "a1, a2", "FOREIGN KEY (a1, a2) REFERENCES t (x1, x2)"},
          {"", "FOREIGN KEY", "b1", "FOREIGN KEY (b1) REFERENCES u (y1)"}}},
        {"continuation_without_a_start",
         {{u"ix", u"b", 2}},
         {},
         {},
         {{"ix", "INDEX", "b", "CREATE INDEX ix\n\tON orders (b)"}}},
        {"reserved_word_as_primary_key_name",
         {},
         {{u"PRIMARY", u"order_no", 1}},
         {},
         {{"PRIMARY", "PRIMARY KEY", "order_no", "PRIMARY KEY (order_no)"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CODBCScriptor dialect(DBMS_SQLITE);
        CFakeDbCommand command;
        Connect(dialect, command, u"SQLite V3", false, u"/tmp/a.db");
        // The three answers have different prefixes, so each catalog call finds its own one, and
        // an empty list stands for a table without such keys.
        command.AddResponse(StatisticsRows(c.indexes));
        command.AddResponse(PrimaryKeyRows(c.primary_key));
        command.AddResponse(ForeignKeyRows(c.foreign_keys));
        EXPECT_THAT(ReadKeys(command, dialect), ElementsAreArray(c.expected));
    }
}

TEST(OdbcDialect, KeysFollowTheKeywordCase) {
    // Declared before the keys are read and alive until the test ends, because the DDL texts take
    // their keyword case while ReadKeys runs.
    KKeywordCaseScope lower(/*lower=*/true);
    CODBCScriptor dialect(DBMS_SQLITE);
    CFakeDbCommand command;
    Connect(dialect, command, u"SQLite V3", false, u"/tmp/a.db");
    command.AddResponse(StatisticsRows({{u"ix", u"a", 1, true}}));
    command.AddResponse(PrimaryKeyRows({{u"pk", u"a", 1}}));
    command.AddResponse(ForeignKeyRows({}));
    const std::vector<SKeyExpectation> keys = ReadKeys(command, dialect);
    // ASSERT, because both records are read by index below.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].ddl, "create unique index ix\n\ton orders (a)");
    EXPECT_EQ(keys[1].ddl, "constraint pk primary key (a)");
}

// Drivers choose the types of their catalog columns: numbers may come as
// texts or as decimals.
TEST(OdbcDialect, CatalogNumbersOfAnyType) {
    CODBCScriptor dialect(DBMS_SQLITE);
    CFakeDbCommand command;
    Connect(dialect, command, u"SQLite V3", false, u"/tmp/a.db");
    // A copy, so that changing the types does not affect the shared layout used by other tests.
    std::vector<SFakeColumn> statistics = kStatisticsLayout;
    for (const int column : {3, 6, 7}) {
        statistics[column].type = DSV_TEXT;
    }
    // The sequence texts decide the grouping: " 1" has to be read as 1 despite the blank and "2"
    // as 2, or b would not join the index started by a. NON_UNIQUE "1" must likewise be read as a
    // number, so that the index is written without UNIQUE.
    command.AddResponse(Catalog(u"=SQLStatistics", statistics,
                                {{kNull, kNull, CString(u"orders"), CString(u"1"), kNull, CString(u"ix"), CString(u"3"),
                                  CString(u" 1"), CString(u"a")},
                                 {kNull, kNull, CString(u"orders"), CString(u"1"), kNull, CString(u"ix"), CString(u"3"),
                                  CString(u"2"), CString(u"b")}}));
    std::vector<SFakeColumn> primary_keys = kPrimaryKeysLayout;
    // KEY_SEQ arrives as 1.0 and 2.0 and must group the two unnamed rows into one key, just as
    // integers would.
    primary_keys[4].type = DSV_DOUBLE;
    command.AddResponse(Catalog(u"=SQLPrimaryKeys", primary_keys,
                                {{kNull, kNull, CString(u"orders"), CString(u"a"), 1.0, kNull},
                                 {kNull, kNull, CString(u"orders"), CString(u"b"), 2.0, kNull}}));
    command.AddResponse(ForeignKeyRows({}));
    EXPECT_THAT(ReadKeys(command, dialect),
                ElementsAre(SKeyExpectation{"ix", "INDEX", "a, b", "CREATE INDEX ix\n\tON orders (a, b)"},
                            SKeyExpectation{"", "PRIMARY KEY", "a, b", "PRIMARY KEY (a, b)"}));
}

TEST(OdbcDialect, FailingKeyQueriesLeaveTheKeysOut) {
    CODBCScriptor dialect(DBMS_SQLITE);
    CFakeDbCommand command;
    Connect(dialect, command, u"SQLite V3", false, u"/tmp/a.db");
    command.AddResponse(StatisticsRows({{u"ix", u"a", 1}}));
    SFakeResponse failing = FakeError(u"=SQLPrimaryKeys", u"not supported");
    // FakeError is used directly here, without the Catalog helper, so the prefix match has to be
    // set by hand. Otherwise the arguments after "=SQLPrimaryKeys" would keep the answer from
    // matching.
    failing.match = EFakeMatch::Prefix;
    command.AddResponse(failing);
    // The second way to fail: the call succeeds, but its single column is too few for a foreign
    // key list. Both failures must leave the index that was already read in place.
    command.AddResponse(Catalog(u"=SQLForeignKeys", Layout({{u"ONLY", DSV_TEXT}}), {}));
    const std::vector<SKeyExpectation> keys = ReadKeys(command, dialect);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].name, "ix");
}

// ---- Object cache -----------------------------------------------------------------------------------------

struct SCached {
    std::string name;
    std::string owner;
    std::string schema;
    // A bit set, not a plain number: a system table has OBJ_SYSTEM and OBJ_TABLE together.
    std::uint32_t type;
    std::int32_t flags;
    bool operator==(const SCached&) const = default;
};

// std::hex stays in force on the stream, so it covers the flags as well, and std::dec at the end
// keeps later output of the test framework decimal.
void PrintTo(const SCached& object, std::ostream* out) {
    *out << "{" << object.name << ", " << object.owner << ", " << object.schema << ", 0x" << std::hex << object.type
         << ", 0x" << object.flags << std::dec << "}";
}

// Keeps the order in which the cache is walked, so the ElementsAre checks on the result also test
// the sorting.
std::vector<SCached> Cached(const KObjectCache& cache) {
    std::vector<SCached> objects;
    for (const SDbObject& object : cache) {
        objects.push_back({U8(object.name), U8(object.owner), U8(object.schema), object.type, object.flags});
    }
    return objects;
}

TEST(OdbcDialect, SqliteTablesComeFromItsMasterTable) {
    CODBCScriptor dialect(DBMS_SQLITE);
    CFakeDbCommand command;
    Connect(dialect, command, u"SQLite V3", false, u"/tmp/a.db");
    command.AddResponse(Catalog(u"SELECT NULL CATALOG", kTablesLayout,
                                {{kNull, kNull, CString(u"orders"), CString(u"TABLE"), kNull},
                                 {kNull, kNull, CString(u"it's"), CString(u"VIEW"), kNull}}));
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.LoadObjectCache(&command, u"/tmp/a.db", nullptr, data_set, 0));
    // The view arrives last but comes first, since the cache is in name order. Neither object has
    // an owner, and both carry 0x10000.
    EXPECT_THAT(Cached(dialect.Objects),
                ElementsAre(SCached{"it's", "", "", OBJ_VIEW, 0x10000}, SCached{"orders", "", "", OBJ_TABLE, 0x10000}));
    EXPECT_TRUE(dialect.MoreObjects.IsEmpty());
    // Exactly one statement may run: the procedure list and the database list that a generic
    // connection asks for must not be sent for SQLite.
    EXPECT_THAT(Executed(command),
                ElementsAre("SELECT NULL CATALOG, NULL SCHEMA, name NAME, CASE type WHEN 'view' THEN 'VIEW' ELSE "
                            "'TABLE' END TYPE FROM sqlite_master WHERE type IN ('table', 'view')"));
}

TEST(OdbcDialect, KdbTablesAreTheDistinctTablesOfTheColumnList) {
    CODBCScriptor dialect(DBMS_KDB);
    CFakeDbCommand command;
    Connect(dialect, command, u"kdb+ V4", false, u"");
    // Builds a full SQLColumns row in which only the table and column names vary, as nothing else
    // matters when tables are derived from columns.
    auto column = [](const char16_t* table, const char16_t* name) {
        return std::vector<SFakeValue>{kNull, kNull, CString(table), CString(name), 4, CString(u"int"), 10, 4, 0,
                                       10,    1};
    };
    // Five column rows make two tables. "TRADE" is the same table as "trade" because case is
    // ignored, and the spelling seen first is kept.
    command.AddResponse(Catalog(u"=SQLColumns(,,)", kColumnsLayout,
                                {column(u"trade", u"a"), column(u"trade", u"b"), column(u"TRADE", u"c"),
                                 column(u"quote", u"a"), column(u"quote", u"b")}));
    SDBDataSet data_set;
    dialect.LoadObjectCache(&command, u"", nullptr, data_set, 0);
    EXPECT_THAT(Cached(dialect.Objects),
                ElementsAre(SCached{"quote", "", "", OBJ_TABLE, 0}, SCached{"trade", "", "", OBJ_TABLE, 0}));
    // The column list is the only source; no separate table list may be requested.
    EXPECT_EQ(Executed(command).size(), 1u);
}

TEST(OdbcDialect, GenericCacheWithCatalogs) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"PostgreSQL V15", true, u"shop");
    // The first of three answers that fill one cache: tables and views, then procedures, then
    // databases. The last row has neither catalog nor schema, as a driver may report for an object
    // outside both.
    command.AddResponse(Catalog(u"=SQLTables (NULL, NULL, NULL)", kTablesLayout,
                                {{CString(u"shop"), CString(u"public"), CString(u"orders"), CString(u"TABLE"), kNull},
                                 {CString(u"shop"), CString(u"public"), CString(u"v"), CString(u"VIEW"), kNull},
                                 {CString(u"shop"), CString(u"pg"), CString(u"s"), CString(u"SYSTEM TABLE"), kNull},
                                 {kNull, kNull, CString(u"loose"), CString(u"VIEW"), kNull}}));
    command.AddResponse(Catalog(u"=SQLProcedures", kTablesLayout,
                                {{CString(u"shop"), CString(u"public"), CString(u"p"), kNull, kNull}}));
    // The row without a database name must add nothing to the cache.
    command.AddResponse(Catalog(u"=SQLTables (%, , )", kTablesLayout,
                                {{CString(u"shop"), kNull, kNull, kNull, kNull}, {kNull, kNull, kNull, kNull, kNull}}));
    SDBDataSet data_set;
    dialect.LoadObjectCache(&command, u"shop", nullptr, data_set, 0);
    // The entries "pg" and "public" come from no row of their own: each distinct owner among the
    // rows yields one owner entry, although public appears three times. "SYSTEM TABLE" sets two
    // type bits, and "loose" gets 0x10000 for its missing owner. Objects of every kind are sorted
    // together by name.
    EXPECT_THAT(
        Cached(dialect.Objects),
        ElementsAre(SCached{"loose", "", "", OBJ_VIEW, 0x10000}, SCached{"orders", "public", "shop", OBJ_TABLE, 0},
                    SCached{"p", "public", "shop", OBJ_PROCEDURE, 0}, SCached{"pg", "pg", "shop", OBJ_OWNER_ENTRY, 0},
                    SCached{"public", "public", "shop", OBJ_OWNER_ENTRY, 0},
                    SCached{"s", "pg", "shop", OBJ_SYSTEM | OBJ_TABLE, 0},
                    SCached{"shop", "shop", "shop", OBJ_SCHEMA, 0}, SCached{"v", "public", "shop", OBJ_VIEW, 0}));
}

TEST(OdbcDialect, GenericCacheWithoutCatalogsSortsByOwner) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    // No database is given and there are no catalogs, so the user name "scott" becomes the current
    // database that decides the split below.
    Connect(dialect, command, u"Some Server V1", false, u"", u"scott");
    command.AddResponse(Catalog(u"=SQLTables (, %, %)", kTablesLayout,
                                {{kNull, CString(u"SCOTT"), CString(u"emp"), CString(u"TABLE"), kNull},
                                 {kNull, CString(u"hr"), CString(u"jobs"), CString(u"SYNONYM"), kNull}}));
    SDBDataSet data_set;
    dialect.LoadObjectCache(&command, u"scott", nullptr, data_set, 0);
    // "SCOTT" equals the current "scott" without regard to case, so emp goes to Objects, while
    // jobs of hr goes to MoreObjects. As the catalog is NULL, the owner also fills the schema
    // field.
    EXPECT_THAT(Cached(dialect.Objects), ElementsAre(SCached{"emp", "SCOTT", "SCOTT", OBJ_TABLE, 0}));
    EXPECT_THAT(Cached(dialect.MoreObjects), ElementsAre(SCached{"jobs", "hr", "hr", OBJ_SYNONYM, 0}));
}

TEST(OdbcDialect, ObjectListRows) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    // This list puts the name first, unlike the SQLTables layout, and adds a SYS column. The
    // statement text is a mere label that ties the answer to the Execute call below.
    command.AddResponse(FakeRows(u"LIST",
                                 Layout({{u"NAME", DSV_TEXT},
                                         {u"SCHEMA", DSV_TEXT},
                                         {u"CATALOG", DSV_TEXT},
                                         {u"TYPE", DSV_TEXT},
                                         {u"SYS", DSV_INT}}),
                                 {{CString(u"t"), CString(u"_SYSTEM"), CString(u"db"), CString(u"BASE TABLE"), 1},
                                  {CString(u"g"), CString(u"o"), kNull, CString(u"G"), 0},
                                  {CString(u"q"), CString(u"o"), kNull, CString(u"Q"), 0},
                                  {CString(u"x"), CString(u"o"), kNull, CString(u"X"), 0},
                                  {CString(u"p"), CString(u"o"), kNull, CString(u"P"), kNull}}));
    // LoadObjectRows reads the result that is current on the command, so the statement has to be
    // executed first.
    ASSERT_TRUE(command.Execute(u"LIST", 0));
    KObjectCache cache;
    EXPECT_TRUE(dialect.LoadObjectRows(&command, cache, OBJ_TABLE | OBJ_VIEW | OBJ_PROCEDURE | OBJ_FUNCTION));
    // Short type codes are understood beside words: "G" is a table with flag 2 and "P" a
    // procedure. Rows q and x are left out under the given type mask. A NULL catalog is replaced
    // by the owner, a NULL in SYS adds no system bit, and row t, with SYS 1, gets it.
    EXPECT_THAT(Cached(cache),
                ElementsAre(SCached{"g", "o", "o", OBJ_TABLE, 2}, SCached{"p", "o", "o", OBJ_PROCEDURE, 0},
                            SCached{"t", "_SYSTEM", "db", OBJ_SYSTEM | OBJ_TABLE, 0}));
}

// ---- Descriptions and scripts ---------------------------------------------------------------------------

TEST(OdbcDialect, DescribeObject) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    SFakeResponse columns =
        Catalog(u"=SQLColumns", kColumnsLayout,
                {{kNull, kNull, CString(u"orders"), CString(u"a"), 4, CString(u"int"), 10, 4, 0, 10, 1},
                 {kNull, kNull, CString(u"orders"), CString(u"b"), 12, CString(u"varchar"), 9, 9, kNull, kNull, 1}});
    // Answers one call only. The table case uses it up, so the later view case finds no columns;
    // this makes the order of the cases below matter.
    columns.once = true;
    command.AddResponse(columns);
    command.AddResponse(Catalog(u"=SQLProcedureColumns", kProcedureColumnsLayout,
                                {{kNull, kNull, CString(u"p"), CString(u"x"), 1, 4, CString(u"int")}}));
    struct Case {
        const char* name;
        SDbObject object;
        const char* expected;
    };
    // A column is written as name|type and columns are separated by "!". Parameters follow a
    // leading "!" as name and type with a blank, so a view without columns leaves only "!". Types
    // keep the driver's spelling, "int" rather than "INT". A type with nothing to describe still
    // succeeds, with an empty text.
    const Case kCases[] = {
        {"table", kOrders, "a|int!b|varchar"},
        {"procedure", MakeObject(u"", u"", u"p", OBJ_PROCEDURE), "!x int"},
        {"view_without_columns", MakeObject(u"", u"", u"v", OBJ_VIEW), "!"},
        {"other_type", MakeObject(u"", u"", u"s", OBJ_SEQUENCE), ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.DescribeObject(&command, c.object, data_set, u""));
        // One dialect serves the whole loop, so the empty text expected for the last case also
        // shows that ScriptText does not keep the description before it.
        EXPECT_EQ(U8(dialect.ScriptText.View()), c.expected);
    }
}

TEST(OdbcDialect, CreateTableScriptWithKeysInsideAndIndexesAfter) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    command.AddResponse(Catalog(
        u"=SQLColumns", kColumnsLayout,
        {{CString(u"db"), CString(u"s"), CString(u"orders"), CString(u"order_no"), 4, CString(u"int"), 10, 4, 0, 10, 0},
         {CString(u"db"), CString(u"s"), CString(u"orders"), CString(u"note"), 12, CString(u"varchar"), 20, 20, kNull,
          kNull, 1}}));
    // The primary key's own index comes named as the key, or as the server
    // names it with the key's columns; neither is created twice.
    command.AddResponse(StatisticsRows({{u"pk_orders", u"order_no", 1, true},
                                        {u"auto_1", u"order_no", 1, true},
                                        {u"ix_note", u"note", 1},
                                        {u"ux_note", u"note", 1, true}}));
    // Its one column, order_no, is what marks auto_1 above as the key's own index; ux_note is
    // unique too, but covers note and is therefore written.
    command.AddResponse(PrimaryKeyRows({{u"pk_orders", u"order_no", 1}}));
    // The referenced column is called "text" to check quoting: as a keyword it must come out in
    // quotes inside the REFERENCES clause.
    command.AddResponse(ForeignKeyRows({{u"fk_c", u"note", 1, u"notes", u"text"}}));
    SDBDataSet data_set;
    const char16_t* script = dialect.BuildObjectScript(&command, MakeObject(u"db", u"s", u"orders", OBJ_TABLE),
                                                       data_set, SCRIPT_DROP | SCRIPT_CREATE, 0);
    // On failure the collected messages are printed, since a null script alone would not say what
    // went wrong.
    ASSERT_NE(script, nullptr) << U8(command.GetMessagesText().View());
    // The parts follow a fixed order: DROP, columns, key constraints inside the parentheses, then
    // one CREATE INDEX for each remaining index. Column names are padded to the longest, so note
    // gets five blanks to line up with order_no. The owner s is not written.
    EXPECT_EQ(U8(script), "DROP TABLE orders;\r\n"
                          "CREATE TABLE orders\n\t(\n\t"
                          "order_no INT NOT NULL,\n\t"
                          "note     VARCHAR (20),\r\n\t"
                          "CONSTRAINT pk_orders PRIMARY KEY (order_no),\r\n\t"
                          "CONSTRAINT fk_c FOREIGN KEY (note) REFERENCES notes (\"text\")\r\n\t);\r\n\r\n"
                          "CREATE INDEX ix_note\n\tON orders (note);\r\n\r\n"
                          "CREATE UNIQUE INDEX ux_note\n\tON orders (note);\r\n\r\n");
}

// A column list that comes back empty (a name the driver did not find) is
// an error naming the table, never an empty CREATE TABLE.
TEST(OdbcDialect, TableWithoutColumnsIsAnErrorNamingIt) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    // The layout is complete and only the rows are missing, so the check on the number of columns
    // passes and the empty list itself has to be noticed.
    command.AddResponse(Catalog(u"=SQLColumns", kColumnsLayout, {}));
    SDBDataSet data_set;
    // DROP was requested too, yet nothing is returned: a script that dropped the table without
    // creating it again must not come out.
    EXPECT_EQ(dialect.BuildObjectScript(&command, MakeObject(u"db", u"s", u"a)b", OBJ_TABLE), data_set,
                                        SCRIPT_DROP | SCRIPT_CREATE, 0),
              nullptr);
    EXPECT_THAT(MessageTexts(command), ElementsAre("No columns were found for table a)b: its script is not written."));
}

TEST(OdbcDialect, OnlyTablesAreScripted) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    SDBDataSet data_set;
    const SDbObject view = MakeObject(u"db", u"sales", u"v", OBJ_VIEW);
    EXPECT_EQ(dialect.BuildObjectScript(&command, view, data_set, SCRIPT_CREATE, 0), nullptr);
    // ASSERT, because the checks below read the first message.
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(U8(command.messages[0].text.View()),
              "Scripting for this type of object is not supported by generic ODBC connection");
    // The message names its object with the owner, "sales.v", although the script text further
    // down writes only "v".
    EXPECT_EQ(U8(command.messages[0].source.View()), "sales.v");
    EXPECT_EQ(command.messages[0].line, -1);
    // Selecting needs no description of the view's inside, so it is still allowed for the type
    // whose CREATE has just been refused.
    const char16_t* select = dialect.BuildObjectScript(&command, view, data_set, SCRIPT_SELECT_ALL, 0);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(U8(select), "SELECT * FROM v;\r\n");
}

TEST(OdbcDialect, CallScript) {
    CODBCScriptor dialect(DBMS_ODBC);
    CFakeDbCommand command;
    Connect(dialect, command, u"Some Server V1", true, u"db");
    SDBDataSet data_set;
    const SDbObject procedure = MakeObject(u"db", u"sales", u"p", OBJ_PROCEDURE);
    SFakeResponse failing = FakeError(u"=SQLProcedureColumns", u"no such procedure");
    failing.match = EFakeMatch::Prefix;
    // Limits the error to the first call, so that the good answer added later is reached by the
    // second one.
    failing.once = true;
    command.AddResponse(failing);
    CString out;
    EXPECT_TRUE(dialect.GenerateExecScript(out, &command, procedure, data_set, 0, 0));
    EXPECT_EQ(U8(out.View()), "CALL ");

    command.AddResponse(Catalog(u"=SQLProcedureColumns", kProcedureColumnsLayout,
                                {{kNull, kNull, CString(u"p"), CString(u"a"), 1, 4, CString(u"int")},
                                 {kNull, kNull, CString(u"p"), CString(u"b"), 4, 4, CString(u"int")}}));
    // Emptied so that the second check sees only what the second call wrote.
    out.Empty();
    EXPECT_TRUE(dialect.GenerateExecScript(out, &command, procedure, data_set, 0, 0));
    // Each parameter becomes a placeholder of the form <name,TYPE,>, with the type in upper case.
    // The output parameter b is listed just like the input a.
    EXPECT_EQ(U8(out.View()), "CALL sales.p(<a,INT,>, <b,INT,>)\r\n");
}

TEST(OdbcDialect, CreatedByTheFactoryForTypesWithoutAFamily) {
    for (const int type : {DBMS_ODBC, DBMS_KDB, DBMS_SQLITE, DBMS_CACHE}) {
        SCOPED_TRACE(type);
        const std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(type);
        // The cast gives null when the factory built another class, and the ASSERT then stops
        // before the pointer is used. The unique_ptr keeps ownership, so odbc is valid only within
        // this round of the loop.
        auto* odbc = dynamic_cast<CODBCScriptor*>(dialect.get());
        ASSERT_NE(odbc, nullptr);
        EXPECT_EQ(odbc->DbmsType, type);
        // A new dialect starts on row 0 whatever its type. The row for the type, such as 4 for
        // DBMS_KDB, is chosen only when DetectServerVersion runs at connect.
        EXPECT_EQ(odbc->Driver, &ODBC_DRIVER_TABLE[0]);
    }
}

} // namespace
