// The catalog fixtures: the command answers the statement the dialect makes
// of an entry's query, character for character, and nothing else; the
// faults of a fixture (a query the operation table does not name at that
// level, a placeholder left unfilled, rows that do not fit their columns) and
// the statements no entry answered come back as text that says where.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/cell_text.h"
#include "dialects/catalog_operations.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/tests/catalog_test_support.h"
#include "tests/support/catalog_fixture.h"

namespace {

using catalog_test::CTestScriptor;
using ::testing::HasSubstr;
using ::testing::Not;

// The test dialect's own template store (code 4 in it) is not the
// process-wide one: its fixtures take the dialect's queries alone.
constexpr int kOwnTemplate = 0;

// The test dialect's block 11 is "TABLES OF '<:schema:>'": the schema lands
// in a literal, so its apostrophe is doubled; the rows keep NULL apart from
// an empty text, and the ints, int64s and dates their values.
TEST(CatalogFixture, AnswersTheStatementTheDialectMakes) {
    CTestScriptor dialect;
    dialect.VersionLevel = 1;
    const SDbObject sales = CatalogObject(u"O'Brien Sales", nullptr, nullptr);
    KCatalogFixture fixture(kOwnTemplate, /*version_level=*/1);
    fixture.Answer(11, OP_TABLES, sales,
                   FixtureRows("name, rows:int64, id:int, created:date, note",
                               {{u"Ünïcode tbl", 12, 7, FixtureDate(2024, 2, 29, 23, 59, 58), u""},
                                {u"", kNull, kNull, kNull, kNull}}));
    CFakeDbCommand command(DBMS_ODBC);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    EXPECT_EQ(U8(fixture.StatementOf(11, OP_TABLES, sales)), "TABLES OF 'O''Brien Sales'\n");

    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, sales, data_set, OP_TABLES, 0));
    ASSERT_EQ(data_set.GetRowCount(), 2);
    EXPECT_EQ(CellText(data_set, 0, 0), "Ünïcode tbl");
    EXPECT_EQ(CellText(data_set, 0, 1), "12");
    EXPECT_EQ(CellText(data_set, 0, 2), "7");
    EXPECT_EQ(CellText(data_set, 0, 4), "");
    EXPECT_EQ(CellText(data_set, 1, 0), "");
    for (int column = 1; column < 5; ++column) {
        EXPECT_EQ(CellText(data_set, 1, column), "<null>") << column;
    }
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_EQ(fixture.NeverSent(command), "");
}

// A statement the fixture does not hold is refused, and the report shows it
// beside the nearest expected one and where they part: another object's
// statement, one differing in case alone, and one whose placeholder the
// dialect left in.
TEST(CatalogFixture, ReportsWhatNoEntryAnswered) {
    struct SCase {
        const char* name;
        SDbObject run_for;
        const char* report; // a part of Unanswered's text
    };
    const SCase kCases[] = {
        {"another_object", CatalogObject(u"hr", nullptr, nullptr),
         "first difference at character 12: sent \"TABLES OF 'hr'\\n\", expected \"TABLES OF 'sales'\\n\""},
        {"case_alone", CatalogObject(u"Sales", nullptr, nullptr), "they differ in case alone, first at character 12"},
        {"placeholder_left", CatalogObject(nullptr, nullptr, nullptr),
         "the sent statement still holds the placeholder <:schema:>"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        dialect.VersionLevel = 1;
        KCatalogFixture fixture(kOwnTemplate, 1);
        fixture.Answer(11, OP_TABLES, CatalogObject(u"sales", nullptr, nullptr), FixtureRows("name", {{u"t"}}));
        CFakeDbCommand command(DBMS_ODBC);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        EXPECT_FALSE(dialect.RunCatalogOperation(&command, c.run_for, data_set, OP_TABLES, 0));
        EXPECT_THAT(U8(command.GetMessagesText()), HasSubstr("no fixture answers this statement"));
        const std::string report = fixture.Report(command, &dialect);
        EXPECT_THAT(report, HasSubstr("statement 1 of 1 is answered by no entry"));
        EXPECT_THAT(report, HasSubstr("nearest:  \"TABLES OF 'sales'\\n\", query 11 (operation 4"));
        EXPECT_THAT(report, HasSubstr(c.report));
        EXPECT_THAT(fixture.NeverSent(command), HasSubstr("query 11 (operation 4, object \"sales..\") was never sent"));
    }
}

// Install checks the fixture against the dialect: the operation table must
// name the entry's query at the fixture's level, the query must exist and
// have every placeholder filled for the entry's object, and each row must
// fit its columns. The entries without faults are installed all the same.
TEST(CatalogFixture, InstallReportsFaultsOfTheFixture) {
    const SDbObject sales = CatalogObject(u"sales", nullptr, nullptr);
    const SDbObject no_schema = CatalogObject(nullptr, u"dbo", u"orders");
    struct SCase {
        const char* name;
        int level;
        int number;
        int operation;
        SDbObject object;
        SFixtureRows rows;
        const char* fault;
    };
    const SCase kCases[] = {
        {"other_level_query", 0, 11, OP_TABLES, sales, FixtureRows("name", {}),
         "query 11 (operation 4, object \"sales..\"): at version level 0 the dialect's operation table names query "
         "10, not 11"},
        {"unsupported_at_level", 2, 11, OP_TABLES, sales, FixtureRows("name", {}),
         "at version level 2 the dialect's operation table names query 0, not 11"},
        {"no_such_operation", 1, 11, OP_SEQUENCES, sales, FixtureRows("name", {}),
         "the dialect's operation table has no row for operation 19"},
        {"computed_operation", 1, 11, OP_KEY_COLUMNS, sales, FixtureRows("name", {}),
         "the dialect computes operation 211 in code"},
        {"no_such_query", 1, 55, 0, sales, FixtureRows("name", {}),
         "query 55 (operation 0, object \"sales..\"): the dialect has no query of that number"},
        {"placeholder_unfilled", 1, 11, OP_TABLES, no_schema, FixtureRows("name", {}),
         "the placeholder <:schema:> is left unfilled"},
        {"row_too_short", 1, 11, OP_TABLES, sales, FixtureRows("name, id:int", {{u"a", 1}, {u"b"}}),
         "row 2 has 1 cells for 2 columns"},
        {"text_in_int_column", 1, 11, OP_TABLES, sales, FixtureRows("name, id:int", {{u"a", u"1"}}),
         "row 1, column 2 (id): a text value in an int column"},
        {"int64_in_int_column", 1, 11, OP_TABLES, sales, FixtureRows("id:int", {{std::int64_t{1}}}),
         "an int64 value in an int column"},
        {"unknown_type", 1, 11, OP_TABLES, sales, FixtureRows("name, id:integer", {}),
         "column spec \"id:integer\": the type is none of"},
        {"empty_column_name", 1, 11, OP_TABLES, sales, FixtureRows("name,,id", {}), "column 2 has no name"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestScriptor dialect;
        KCatalogFixture fixture(kOwnTemplate, c.level);
        fixture.Answer(c.number, c.operation, c.object, c.rows);
        fixture.AnswerStatement(u"SELECT 1", FixtureRows("n:int", {{1}}));
        CFakeDbCommand command(DBMS_ODBC);
        EXPECT_THAT(fixture.Install(dialect, command), HasSubstr(c.fault));
        // The sound entry answers.
        ASSERT_TRUE(command.Execute(u"SELECT 1", 0));
        EXPECT_TRUE(command.FetchRow(false));
        EXPECT_EQ(command.GetAsInt(1), 1);
        // Filling left no name fault in the dialect.
        EXPECT_EQ(U8(dialect.GetNameFault().View()), "");
    }
}

// Plain statements by their exact text: rows, a statement with no rows, a
// refusal; a fixture installs once; the report names a dialect that runs at
// another level.
TEST(CatalogFixture, PlainStatementsRefusalsAndLevel) {
    CTestScriptor dialect;
    dialect.VersionLevel = 0;
    KCatalogFixture fixture(kOwnTemplate, 1);
    fixture.AnswerStatement(u"SELECT @@version", FixtureRows("banner", {{u"Server 15.0"}}))
        .AnswerStatement(u"SET NOCOUNT ON")
        .RefuseStatement(u"USE [gone]", u"Database 'gone' does not exist.")
        .Refuse(12, OP_DATABASES, SDbObject(), u"permission denied");
    CFakeDbCommand command(DBMS_ODBC);
    ASSERT_EQ(fixture.Install(dialect, command), "");

    ASSERT_TRUE(command.Execute(u"SELECT @@version", 0));
    ASSERT_TRUE(command.FetchRow(false));
    EXPECT_EQ(U8(command.GetAsString(1).View()), "Server 15.0");
    EXPECT_TRUE(command.Execute(u"SET NOCOUNT ON", 0));
    EXPECT_FALSE(command.Execute(u"USE [gone]", 0));
    EXPECT_THAT(U8(command.GetMessagesText()), HasSubstr("Database 'gone' does not exist."));
    SDBDataSet data_set;
    dialect.VersionLevel = 1;
    EXPECT_FALSE(dialect.RunCatalogOperation(&command, SDbObject(), data_set, OP_DATABASES, 0));
    EXPECT_THAT(U8(command.GetMessagesText()), HasSubstr("permission denied"));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    EXPECT_EQ(fixture.NeverSent(command), "");

    dialect.VersionLevel = 4;
    EXPECT_EQ(fixture.Report(command, &dialect),
              "the dialect runs at version level 4; the fixture is written for level 1\n");
}

// With a DBMS code the query is read from that template file of the
// process-wide store and must be the one the dialect reads.
TEST(CatalogFixture, TemplateFileOfTheCode) {
    const SDbObject shop = CatalogObject(u"shop", u"shop", nullptr);
    {
        CMySqlScriptor dialect;
        KCatalogFixture fixture(/*dbms_code=*/5, 0);
        fixture.Answer(1, OP_DATABASES, shop, FixtureRows("name", {{u"shop"}}));
        CFakeDbCommand command(DBMS_MYSQL);
        EXPECT_EQ(fixture.Install(dialect, command), "");
    }
    {
        CMySqlScriptor dialect;
        KCatalogFixture fixture(/*dbms_code=*/4, 0);
        fixture.Answer(10, OP_FOREIGN_KEY_LIST, shop, FixtureRows("name", {}));
        fixture.Answer(1, OP_DATABASES, shop, FixtureRows("name", {{u"shop"}}));
        CFakeDbCommand command(DBMS_MYSQL);
        const std::string faults = fixture.Install(dialect, command);
        EXPECT_THAT(faults, HasSubstr("query 10 (operation 216, object \"shop.shop.\"): the dialect's query of that "
                                      "number is not the one of template file 4 (it reads another template)"));
        EXPECT_THAT(faults, HasSubstr("query 1 (operation 1, object \"shop.shop.\"): template file 4 has no query "
                                      "of that number"));
    }
    {
        CMySqlScriptor dialect;
        KCatalogFixture fixture(/*dbms_code=*/5, 0);
        fixture.Answer(1000, OP_BEGIN_TRANSACTION, shop, FixtureRows("name", {}));
        CFakeDbCommand command(DBMS_MYSQL);
        EXPECT_EQ(fixture.Install(dialect, command), "");
        EXPECT_THAT(U8(fixture.StatementOf(1000, OP_BEGIN_TRANSACTION, shop)), Not(HasSubstr("<:")));
    }
}

// A family that sends some queries behind its database switch: the entry
// answers the statement as sent, made from the filled query. The statements
// are made at the fixture's level whatever level the dialect is at.
TEST(CatalogFixture, SentFormAndLevel) {
    CTestScriptor dialect;
    dialect.VersionLevel = 0;
    const SDbObject sales = CatalogObject(u"sales", nullptr, nullptr);
    KCatalogFixture fixture(kOwnTemplate, 1);
    fixture.SetSentForm([](const CString& query, int operation, const SDbObject& object) {
        CString sent = query;
        if (operation == OP_TABLES) {
            sent = u"USE [";
            sent += object.schema;
            sent += u"]\n";
            sent += query;
        }
        return sent;
    });
    fixture.Answer(11, OP_TABLES, sales, FixtureRows("name", {{u"t"}}));
    fixture.Answer(12, OP_DATABASES, sales, FixtureRows("name", {{u"sales"}}));
    CFakeDbCommand command(DBMS_ODBC);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    EXPECT_EQ(dialect.VersionLevel, 0);
    EXPECT_EQ(U8(fixture.StatementOf(11, OP_TABLES, sales)), "USE [sales]\nTABLES OF 'sales'\n");
    EXPECT_EQ(U8(fixture.StatementOf(12, OP_DATABASES, sales)), "DATABASES\n");
    EXPECT_TRUE(command.Execute(u"USE [sales]\nTABLES OF 'sales'\n", 0));
    EXPECT_EQ(fixture.Report(command), "");
}

// A batch answers with its results in order; columns may be given as
// SFakeColumn records too.
TEST(CatalogFixture, SeveralResults) {
    CTestScriptor dialect;
    const SDbObject orders = CatalogObject(u"sales", u"dbo", u"orders");
    KCatalogFixture fixture(kOwnTemplate, 1);
    fixture.AnswerResults(
        20, OP_COLUMNS, orders,
        {FixtureRows("name", {{u"id"}, {u"note"}}), FixtureRows({{u"count", DSV_INT64}}, {{std::int64_t{2}}})});
    CFakeDbCommand command(DBMS_ODBC);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    ASSERT_TRUE(command.Execute(fixture.StatementOf(20, OP_COLUMNS, orders), 0));
    std::vector<std::string> names;
    while (command.FetchRow(false)) {
        names.push_back(U8(command.GetAsString(1).View()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"id", "note"}));
    ASSERT_TRUE(command.MoreResults());
    ASSERT_TRUE(command.FetchRow(false));
    EXPECT_EQ(command.GetAsInt64(1), 2);
    EXPECT_FALSE(command.MoreResults());
}

// One fixture in several commands (a command factory's): each answers from
// the same rows, and a fault of the rows is said at every Install.
TEST(CatalogFixture, InstalledInSeveralCommands) {
    CTestScriptor dialect;
    dialect.VersionLevel = 1;
    const SDbObject sales = CatalogObject(u"sales", nullptr, nullptr);
    KCatalogFixture fixture(kOwnTemplate, 1);
    fixture.Answer(11, OP_TABLES, sales, FixtureRows("name, rows:int64", {{u"orders", 3}, {u"lines", kNull}}));
    fixture.Answer(12, OP_DATABASES, sales, FixtureRows("name:int", {{u"not a number"}}));
    for (int command_idx = 0; command_idx < 3; ++command_idx) {
        SCOPED_TRACE(command_idx);
        CFakeDbCommand command(DBMS_ODBC);
        EXPECT_THAT(fixture.Install(dialect, command), HasSubstr("a text value in an int column"));
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, sales, data_set, OP_TABLES, 0));
        ASSERT_EQ(data_set.GetRowCount(), 2);
        EXPECT_EQ(CellText(data_set, 0, 1), "3");
        EXPECT_EQ(CellText(data_set, 1, 1), "<null>");
        EXPECT_EQ(fixture.Report(command, &dialect), "");
    }
}

// Two entries that stand for one statement must answer alike.
TEST(CatalogFixture, SameStatementTwice) {
    CTestScriptor dialect;
    const SDbObject orders = CatalogObject(u"sales", u"dbo", u"orders");
    KCatalogFixture fixture(kOwnTemplate, 1);
    // Block 20 for the columns and block 20 again (no operation) with the same rows: one answer.
    fixture.Answer(20, OP_COLUMNS, orders, FixtureRows("name", {{u"id"}}));
    fixture.Answer(20, 0, orders, FixtureRows("name", {{u"id"}}));
    fixture.Answer(20, OP_COLUMNS, orders, FixtureRows("name", {{u"other"}}));
    CFakeDbCommand command(DBMS_ODBC);
    const std::string faults = fixture.Install(dialect, command);
    EXPECT_THAT(faults, HasSubstr("stands for the same statement as query 20 (operation 200"));
    EXPECT_EQ(faults.find('\n'), faults.size() - 1) << faults;
}

} // namespace
