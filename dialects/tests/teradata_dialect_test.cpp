// The Teradata dialect without a server: splitting, plans, literals, the
// password change, and the readers and scripts over catalog rows written
// from the DBC views' documentation.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/cell_text.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/remaining_script.h"
#include "dialects/teradata/dialect_teradata.h"
#include "dialects/tests/catalog_test_support.h"
#include "foundation/date_time.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "tests/support/catalog_fixture.h"

namespace teradata_dialect_test {

using catalog_test::ExecutedTexts;
using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// These numbers say which catalog query a canned result set belongs to when it is handed to the
// fixture's Answer, so they have to agree with the numbering in kTeradataCatalogTemplate. The
// columns query serves tables, functions, procedures and macros alike; the operation passed next
// to it tells those uses apart.
constexpr int kColumnsQuery = 6, kIndexQuery = 7, kChecksQuery = 12, kForeignKeysQuery = 13, kIdentityQuery = 15;

// Drains a script through GetNextStatement and returns the pieces as UTF-8. A script without
// statements, such as one of comments alone, gives an empty vector. The command may be null when a
// test has no interest in parameters.
std::vector<std::string> SplitAll(CTeradataSqlScriptor& dialect, const char16_t* script, CDbCommand* command) {
    KRemainingScript remaining{CString(script)};
    std::vector<std::string> statements;
    CString statement;
    // Each round takes one statement off the front of the remaining text and stores it in the same
    // string object, so the text has to be copied out before the next call overwrites it.
    while (dialect.GetNextStatement(nullptr, command, statement, remaining, /*enable_variables=*/true)) {
        statements.push_back(U8(statement.View()));
    }
    return statements;
}

// ---- Splitting ----------------------------------------------------------------------------------------------

TEST(TeradataSplit, Statements) {
    // The expected texts show where a statement ends. A plain statement loses its semicolon, while
    // a procedure body keeps the one after END. Semicolons inside a quoted string or between BEGIN
    // and END do not split, and a CMD line ends at the line break, with no semicolon needed.
    struct SCase {
        const char* name;
        const char16_t* script;
        std::vector<std::string> statements;
    };
    const SCase kCases[] = {
        {"two_on_one_line", u"SELECT 1; DELETE FROM t;", {"SELECT 1", "DELETE FROM t"}},
        {"third_after_comment", u"SELECT 1; -- note\nSELECT 'a;b';", {"SELECT 1", "SELECT 'a;b'"}},
        {"procedure_body_whole",
         u"CREATE PROCEDURE p ()\nBEGIN\n  DELETE FROM t;\n  INSERT INTO t VALUES (1);\nEND;\nSELECT 2;",
         {"CREATE PROCEDURE p ()\nBEGIN\n  DELETE FROM t;\n  INSERT INTO t VALUES (1);\nEND;", "SELECT 2"}},
        {"cmd_line", u"CMD ls -l\nSELECT 1;", {"CMD ls -l", "SELECT 1"}},
        {"only_comments", u"-- nothing\n/* here */\n", {}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new dialect for each case keeps splitter state left by one script from affecting the
        // next.
        CTeradataSqlScriptor dialect;
        EXPECT_EQ(SplitAll(dialect, c.script, nullptr), c.statements);
    }
}

// Records the "?" words the splitter marks as parameter uses.
class CParameterCommand final : public CFakeDbCommand {
public:
    CParameterCommand() : CFakeDbCommand(DBMS_TERADATA) {
    }
    // Keeps the word as it arrives, question mark included, and reports success so that splitting
    // goes on in the normal way.
    bool SetParameter(const char16_t* token) override {
        used.push_back(U8(token));
        return true;
    }
    // Words in the order they were marked. Repeats would be kept, so a test can check both order
    // and count.
    std::vector<std::string> used;
};

// The question mark counts towards the three characters: ?a has two and is passed over, ?ab has
// three and is the shortest one reported. ?no is long enough but stands inside a string literal,
// so it must not appear. ?Größe shows that letters outside ASCII do not cut a word short.
TEST(TeradataSplit, QuestionWordsOfThreeCharactersAreParameters) {
    CTeradataSqlScriptor dialect;
    CParameterCommand command;
    // The statements are dropped here; the call is made for what it records in the command.
    SplitAll(dialect, u"SELECT ?a, ?ab, ?abc, ?Größe FROM t WHERE x = '?no';", &command);
    EXPECT_THAT(command.used, ElementsAre("?ab", "?abc", "?Größe"));
    // The dialect must let go of the command once the split is over. The command is declared after
    // the dialect and so is destroyed first, and a pointer left behind would dangle.
    EXPECT_EQ(dialect.ParameterCommand, nullptr);
}

// ---- Session --------------------------------------------------------------------------------------------------

TEST(TeradataSession, GraphicalPlanWithoutCapturedRowReportsIt) {
    CTeradataSqlScriptor dialect;
    dialect.InitSession(nullptr, static_cast<std::int32_t>(EXEC_GRAPHICAL_PLAN), u"MyQcd");
    CFakeDbCommand command(DBMS_TERADATA);
    // A result with the QueryID column but no row: the capture itself went through, yet there is
    // no id with which to read the plan back.
    command.AddResponse(FakeRows(u"INSERT EXPLAIN INTO MyQcd SELECT * FROM t", {{u"QueryID", DSV_INT}}, {}));
    SDBDataSet data_set;
    EXPECT_FALSE(dialect.ExecuteStatement(&command, data_set, u"SELECT * FROM t"));
    EXPECT_THAT(U8(command.GetMessagesText()), HasSubstr("Unable to generate Explain Plan"));
    // Exactly one text was sent, so the dialect gave up after the capture and did not try the
    // read-back query without an id.
    EXPECT_THAT(ExecutedTexts(command), ElementsAre("INSERT EXPLAIN INTO MyQcd SELECT * FROM t"));
}

TEST(TeradataSession, GraphicalPlanReadsTheCapture) {
    CTeradataSqlScriptor dialect;
    // A null capture database falls back to QCD, which shows up below both in the capture
    // statement and in the FROM clause of the second query.
    dialect.InitSession(nullptr, static_cast<std::int32_t>(EXEC_GRAPHICAL_PLAN), nullptr);
    CFakeDbCommand command(DBMS_TERADATA);
    // The id 42 in this row has to travel into the second statement, where it is expected as WHERE
    // s.QueryID = 42.
    command.AddResponse(FakeRows(u"INSERT EXPLAIN INTO QCD SELECT 1", {{u"QueryID", DSV_INT}}, {{42}}));
    // Answers the read-back query, whose long text is checked in parts further down instead of
    // being spelled out here.
    command.SetDefaultResponse({.text = u""});
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1"));
    const std::vector<std::string> sent = ExecutedTexts(command);
    // Stops the test before sent[1] is read if the second query was not sent.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_THAT(sent[1], HasSubstr("FROM \"QCD\".QuerySteps s\nWHERE s.QueryID = 42"));
    EXPECT_THAT(sent[1], ::testing::Not(HasSubstr("<:")));
    // The command carries the kind of result, so code that later handles the data can tell an XML
    // plan from ordinary rows.
    EXPECT_EQ(command.resultKind, RESULT_KIND_XML_PLAN);
}

// The capture database is the user's setting: a name that needs quotes is
// quoted in the capture as in the read-back query, a quote in it doubled.
TEST(TeradataSession, GraphicalPlanQuotesTheCaptureDatabase) {
    // The two statements differ in when they quote. The capture writes MyQcd bare because the name
    // needs no quotes, while the read-back query puts quotes round it as well. For q"cd both
    // arrive at "q""cd".
    const struct {
        const char16_t* qcd;
        const char* capture;
        const char* read_back;
    } kCases[] = {
        {u"MyQcd", "INSERT EXPLAIN INTO MyQcd SELECT 1", "FROM \"MyQcd\".QuerySteps s"},
        {u"Plan Capture", "INSERT EXPLAIN INTO \"Plan Capture\" SELECT 1", "FROM \"Plan Capture\".Relation r"},
        {u"q\"cd", "INSERT EXPLAIN INTO \"q\"\"cd\" SELECT 1", "FROM \"q\"\"cd\".QuerySteps s"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.capture);
        CTeradataSqlScriptor dialect;
        dialect.InitSession(nullptr, static_cast<std::int32_t>(EXEC_GRAPHICAL_PLAN), c.qcd);
        CFakeDbCommand command(DBMS_TERADATA);
        // The expected capture text also serves as the text of the fake response, so it is
        // converted to UTF-16 here and compared again in UTF-8 below.
        command.AddResponse(FakeRows(Utf8ToUtf16(c.capture).c_str(), {{u"QueryID", DSV_INT}}, {{7}}));
        command.SetDefaultResponse({.text = u""});
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT 1"));
        const std::vector<std::string> sent = ExecutedTexts(command);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], c.capture);
        EXPECT_THAT(sent[1], HasSubstr(c.read_back));
    }
}

TEST(TeradataSession, DateLiteralsInStyleThree) {
    CTeradataSqlScriptor dialect;
    // Both calls below are given this one buffer, so the first result is copied into a std::string
    // before the second call can reuse it.
    KFixedString256 out;
    const SDateTime date = SDateTime::Make(2024, 2, 29, 0, 0, 0);
    const SDateTime moment = SDateTime::Make(2024, 2, 29, 13, 5, 9);
    // The last argument chooses the type: false gives a CAST to DATE, true a CAST to TIMESTAMP(6).
    // The checks pin the frame of the literal and leave the date pattern itself open.
    const std::string date_text = U8(dialect.FormatDateTimeLiteral(out, date, 3, false));
    EXPECT_THAT(date_text, ::testing::StartsWith("CAST ('"));
    EXPECT_THAT(date_text, ::testing::EndsWith("')"));
    EXPECT_THAT(date_text, HasSubstr("' AS DATE FORMAT '"));
    EXPECT_THAT(date_text, ::testing::Not(HasSubstr("13:05")));
    const std::string stamp_text = U8(dialect.FormatDateTimeLiteral(out, moment, 3, true));
    // The moment has whole seconds, 9, yet the text must read 09.000000: six fraction digits,
    // matching the precision of TIMESTAMP(6) and of the S(6) at the end of the format.
    EXPECT_THAT(stamp_text, HasSubstr("13:05:09.000000' AS TIMESTAMP(6) FORMAT '"));
    EXPECT_THAT(stamp_text, ::testing::EndsWith("BHH:MI:SSDS(6)')"));
}

TEST(TeradataSession, PasswordChangeQuotesTheNewPassword) {
    struct SCase {
        const char* name;
        const char16_t* user;
        const char16_t* new_password;
        const char* statement;
    };
    // The new password is written in double quotes in each case, with a quote inside it doubled,
    // so a"b; DROP becomes "a""b; DROP" and its semicolon stays part of the password. The user
    // name is quoted when it needs to be: ann stays bare, O'Brien Ltd does not, and its apostrophe
    // is left single because the surrounding quotes are double ones.
    const SCase kCases[] = {
        {"plain", u"ann", u"secret1", "MODIFY USER ann AS PASSWORD = \"secret1\""},
        {"quotes_and_blanks", u"ann", u"a\"b; DROP", "MODIFY USER ann AS PASSWORD = \"a\"\"b; DROP\""},
        {"odd_user", u"O'Brien Ltd", u"x", "MODIFY USER \"O'Brien Ltd\" AS PASSWORD = \"x\""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        // The scope has to outlive the ChangePassword call, since the scripted prompt stands in
        // for the interactive one while the scope exists.
        KUserPromptScope scope(prompt);
        // The answer is queued before the call, because ChangePassword asks for the passwords
        // while it runs.
        prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"old", c.new_password});
        CFakeDbCommand command(DBMS_TERADATA);
        command.SetDefaultResponse({.text = u""});
        CTeradataSqlScriptor dialect;
        // Goes in holding the current password and must hold the new one after success, so that
        // the caller can go on with the right value.
        CString password(u"old");
        EXPECT_TRUE(dialect.ChangePassword(&command, c.user, password, 0));
        // One statement is sent, and the old password does not appear in it.
        EXPECT_THAT(ExecutedTexts(command), ElementsAre(c.statement));
        EXPECT_EQ(password, CString(c.new_password));
    }
}

// ---- Readers and scripts ---------------------------------------------------------------------------------

// A query-6 row: name, type code, UDT name, length, digits, fraction,
// nullable, parameter type, default, char type, identity kind, upper-case flag.
struct SColumn {
    // The fields can be set by name in the cases, but designated initializers must follow the
    // order of declaration, so moving a field here can break the cases that use it.
    const char16_t* name;
    const char16_t* code;
    // Null is the starting value for most fields, so a case states just what its type code needs.
    SFakeValue udt = kNull;
    SFakeValue length = kNull;
    SFakeValue digits = kNull;
    SFakeValue fraction = kNull;
    // Nullable by default, which adds nothing to the column's suffix; N brings NOT NULL.
    SFakeValue nullable = CString(u"Y");
    SFakeValue parameter = kNull;
    SFakeValue default_value = kNull;
    // 1 leads to CHARACTER SET LATIN and 2 to CHARACTER SET UNICODE.
    SFakeValue char_type = kNull;
    // GA reads as GENERATED ALWAYS and GD as GENERATED BY DEFAULT; null means no identity clause.
    SFakeValue identity = kNull;
    // U gives UC, C gives CS, B gives both in the order UC CS, and N gives neither.
    SFakeValue upper = CString(u"N");
};

// Turns the short column descriptions into full rows of 19 values. Values and headings are matched
// by position alone, so a change to one list needs the same change in the other. Columns that no
// test here sets, such as the format, the compression values and the comment, are filled with
// null.
SFixtureRows ColumnRows(const std::vector<SColumn>& columns) {
    std::vector<std::vector<SFakeValue>> rows;
    // Ids rise by one per row, so the order by id is the same as the order in which a test lists
    // its columns.
    int id = 1025;
    for (const SColumn& c : columns) {
        rows.push_back({CString(c.name), CString(c.code), id++, c.udt, c.length, c.digits, c.fraction, c.nullable,
                        c.parameter, c.default_value, kNull, c.char_type, c.identity, kNull, c.upper, kNull, kNull,
                        kNull, kNull});
    }
    // A heading with :int holds a number, the others text; the types of the SColumn values have to
    // fit this.
    return FixtureRows("ColumnName, ColumnType, ColumnId:int, ColumnUDTName, ColumnLength:int, "
                       "DecimalTotalDigits:int, DecimalFractionalDigits:int, Nullable, SPParameterType, "
                       "DefaultValue, ColumnConstraint, CharType:int, IdColType, ColumnFormat, UpperCaseFlag, "
                       "Compressible, CompressValue, CompressValueList, CommentString",
                       std::move(rows));
}

TEST(TeradataReaders, ColumnTypeTexts) {
    // Keywords are written in the case the user's setting asks for. The expected texts are in
    // upper case, so the setting is pinned for the length of the test.
    KKeywordCaseScope upper(/*lower=*/false);
    struct SCase {
        const char* name;
        SColumn column;
        const char* written;
        const char* suffix;
    };
    // UNICODE lengths are stored in bytes at two per character, so 40 is written as VARCHAR (20),
    // while LATIN 20 stays 20. A BLOB of 1048576 bytes becomes 1M, and the CLOB of 2097088000 is
    // written without a length. Digits of -128 stand for the star in NUMBER (*). Type codes are
    // accepted in lower case too, and an unknown code gives empty texts without failing the whole
    // read.
    const SCase kCases[] = {
        {"varchar_latin_cs",
         {.name = u"Nm", .code = u"CV", .length = 20, .char_type = 1, .upper = CString(u"C")},
         "VARCHAR (20)",
         " CHARACTER SET LATIN CS"},
        {"varchar_unicode_uc",
         {.name = u"Größe", .code = u"cv", .length = 40, .char_type = 2, .upper = CString(u"U")},
         "VARCHAR (20)",
         " CHARACTER SET UNICODE UC"},
        {"char_both",
         {.name = u"c", .code = u"CF", .length = 3, .char_type = 1, .upper = CString(u"B")},
         "CHAR (3)",
         " CHARACTER SET LATIN UC CS"},
        {"decimal_not_null",
         {.name = u"amt", .code = u"D", .digits = 10, .fraction = 2, .nullable = CString(u"N")},
         "DECIMAL (10, 2)",
         " NOT NULL"},
        {"largest_clob",
         {.name = u"doc", .code = u"CO", .length = 2097088000, .char_type = 1},
         "CLOB",
         " CHARACTER SET LATIN"},
        {"blob_one_mib", {.name = u"img", .code = u"BO", .length = 1048576}, "BLOB (1M)", ""},
        {"interval_day_second",
         {.name = u"d", .code = u"DS", .digits = 2, .fraction = 6},
         "INTERVAL DAY (2) TO SECOND (6)",
         ""},
        {"interval_year_month", {.name = u"ym", .code = u"YM", .digits = 4}, "INTERVAL YEAR (4) TO MONTH", ""},
        {"timestamp_zone", {.name = u"ts", .code = u"SZ", .fraction = 6}, "TIMESTAMP (6) WITH TIME ZONE", ""},
        {"period_timestamp", {.name = u"p", .code = u"PS", .fraction = 6}, "PERIOD(TIMESTAMP (6))", ""},
        {"period_time_zone", {.name = u"pt", .code = u"PT", .fraction = 2}, "PERIOD(TIME (2) WITH TIME ZONE)", ""},
        {"number_star", {.name = u"n", .code = u"N", .digits = -128, .fraction = 0}, "NUMBER (*)", ""},
        {"default_value", {.name = u"flag", .code = u"I1", .default_value = CString(u"0")}, "BYTEINT", " DEFAULT 0"},
        {"udt", {.name = u"addr", .code = u"UT", .udt = CString(u"SYSUDTLIB.Address_t")}, "SYSUDTLIB.Address_t", ""},
        {"unknown_code", {.name = u"q", .code = u"ZZ"}, "", ""},
    };
    std::vector<SColumn> columns;
    // The cases become columns of a single table, so result row n belongs to kCases[n] and one
    // catalog read covers them together.
    for (const SCase& c : kCases) {
        columns.push_back(c.column);
    }
    // The apostrophe in the table name would end a quoted SQL literal early if it were written as
    // it stands, so this read also covers names of that sort.
    const SDbObject table = MakeObject(u"Sales", u"Sales", u"O'Brien", OBJ_TABLE);
    KCatalogFixture fixture(kTeradataCatalogTemplate, 0);
    fixture.Answer(kColumnsQuery, OP_COLUMNS, table, ColumnRows(columns));
    // Reading columns with no flags also looks up the table's check constraints, so that query
    // needs an answer even though this table has none.
    fixture.Answer(kChecksQuery, OP_TABLE_CHECKS, table, FixtureRows("ConstraintText", {}));
    CTeradataSqlScriptor dialect;
    CFakeDbCommand command(DBMS_TERADATA);
    // Install gives back an error text, and an empty one means that the answers are in place.
    // Going on without them would make the later checks meaningless.
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    // Has to be an ASSERT: the loop uses the row number as an index into kCases, and extra rows
    // would read past its end.
    ASSERT_EQ(data_set.GetRowCount(), static_cast<int>(std::size(kCases)));
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        SCOPED_TRACE(kCases[row].name);
        EXPECT_EQ(CellText(data_set, row, COLDESC_DDL_TYPE), kCases[row].written);
        EXPECT_EQ(CellText(data_set, row, COLDESC_DDL_SUFFIX), kCases[row].suffix);
    }
    // Row 1 is the UNICODE column. The length handed on is the 20 characters, not the 40 bytes
    // from the catalog.
    EXPECT_EQ(data_set.GetIntOrZero(1, COLDESC_LENGTH), 20);
}

TEST(TeradataReaders, IdentityClauses) {
    KKeywordCaseScope upper(/*lower=*/false);
    struct SCase {
        const char* name;
        SColumn column;
        std::vector<SFakeValue> options; // start, min, max, increment, cycle; empty: no row
        const char* suffix;
    };
    // An option is written when it differs from the default. For an INTEGER, start 1, increment 1,
    // the limits of plus and minus 2147483647 and no cycling all vanish, parentheses included. In
    // the second case each one differs, and the clause lists the increment before the limits
    // although the catalog row has it after them. A missing options row is not an error and leaves
    // the bare clause.
    const SCase kCases[] = {
        {"defaults_left_out",
         {.name = u"id", .code = u"I", .nullable = CString(u"N"), .identity = CString(u"GA")},
         {CString(u"1"), CString(u"-2147483647"), CString(u"2147483647"), CString(u"1"), CString(u"N")},
         " NOT NULL GENERATED ALWAYS AS IDENTITY"},
        {"options_written",
         {.name = u"id", .code = u"I", .identity = CString(u"gd")},
         {CString(u"100"), CString(u"1"), CString(u"999"), CString(u"5"), CString(u"Y")},
         " GENERATED BY DEFAULT AS IDENTITY (START WITH 100 INCREMENT BY 5 MINVALUE 1 MAXVALUE 999 CYCLE)"},
        {"no_options_row",
         {.name = u"id", .code = u"I", .identity = CString(u"GA")},
         {},
         " GENERATED ALWAYS AS IDENTITY"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SDbObject table = MakeObject(u"Sales", u"Sales", u"orders", OBJ_TABLE);
        KCatalogFixture fixture(kTeradataCatalogTemplate, 0);
        fixture.Answer(kColumnsQuery, OP_COLUMNS, table, ColumnRows({c.column}));
        std::vector<std::vector<SFakeValue>> options;
        // No options must mean a result without rows; pushing the empty vector would add a row
        // that has no values.
        if (!c.options.empty()) {
            options.push_back(c.options);
        }
        fixture.Answer(kIdentityQuery, OP_TD_IDENTITY_OPTIONS, table,
                       FixtureRows("StartValue, MinValue, MaxValue, Increment, Cyc", std::move(options)));
        fixture.Answer(kChecksQuery, OP_TABLE_CHECKS, table, FixtureRows("ConstraintText", {}));
        CTeradataSqlScriptor dialect;
        CFakeDbCommand command(DBMS_TERADATA);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, 0));
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        ASSERT_EQ(data_set.GetRowCount(), 1);
        EXPECT_EQ(CellText(data_set, 0, COLDESC_DDL_SUFFIX), c.suffix);
    }
}

TEST(TeradataReaders, PlainColumnsRunNoFurtherQuery) {
    const SDbObject table = MakeObject(u"Sales", u"Sales", u"orders", OBJ_TABLE);
    KCatalogFixture fixture(kTeradataCatalogTemplate, 0);
    // This column is NOT NULL and an identity, so a full read would add a suffix and ask for the
    // identity options. That makes it a fair test of the flag that turns both off.
    fixture.Answer(kColumnsQuery, OP_COLUMNS, table,
                   ColumnRows({{.name = u"id", .code = u"I", .nullable = CString(u"N"), .identity = CString(u"GA")}}));
    CTeradataSqlScriptor dialect;
    CFakeDbCommand command(DBMS_TERADATA);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_COLUMNS, SCRIPT_PLAIN_COLUMNS));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    // One statement in total: with SCRIPT_PLAIN_COLUMNS neither the identity options nor the
    // checks are looked up.
    EXPECT_EQ(ExecutedTexts(command).size(), 1u);
    EXPECT_TRUE(IsEmptyText(data_set.GetText(0, COLDESC_DDL_SUFFIX)));
}

TEST(TeradataReaders, FunctionParametersLeaveOutOutputRows) {
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        int operation;
        std::vector<std::string> names;
    };
    // Both routines get the same four rows. The function keeps a and b, dropping the output o and
    // the result row RETURN0. The procedure drops just the result row and keeps o in its place
    // between the others.
    const SCase kCases[] = {
        {"function", OBJ_FUNCTION, OP_FUNCTION_PARAMETERS, {"a", "b"}},
        {"procedure", OBJ_PROCEDURE, OP_PROCEDURE_PARAMETERS, {"a", "o", "b"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SDbObject routine = MakeObject(u"Sales", u"Sales", u"r", c.type);
        KCatalogFixture fixture(kTeradataCatalogTemplate, 0);
        fixture.Answer(kColumnsQuery, c.operation, routine,
                       ColumnRows({{.name = u"a", .code = u"I", .parameter = CString(u"I")},
                                   {.name = u"o", .code = u"I", .parameter = CString(u"O")},
                                   {.name = u"b", .code = u"CV", .length = 10, .parameter = CString(u"B")},
                                   {.name = u"RETURN0", .code = u"I", .parameter = CString(u"R")}}));
        CTeradataSqlScriptor dialect;
        CFakeDbCommand command(DBMS_TERADATA);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, routine, data_set, c.operation, 0));
        std::vector<std::string> names;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            names.push_back(CellText(data_set, row, COLDESC_NAME));
        }
        EXPECT_EQ(names, c.names);
        // Rows 1 and 2 are o and b in the procedure's list. The function's list has two rows, so
        // there is no row 2 to look at.
        if (c.type == OBJ_PROCEDURE) {
            EXPECT_EQ(data_set.GetIntOrZero(1, COLDESC_FLAGS), COLUMN_FLAG_OUTPUT);
            EXPECT_EQ(data_set.GetIntOrZero(2, COLDESC_FLAGS), COLUMN_FLAG_INPUT_OUTPUT);
            // For a parameter the type text starts with the name, unlike a table column, whose
            // type text stands alone.
            EXPECT_EQ(CellText(data_set, 2, COLDESC_DDL_TYPE), "b VARCHAR (10)");
        }
    }
}

// One row per index column. Rows with the same IndexNumber form one index, and ColumnPosition
// gives the place within it, starting at 1.
SFixtureRows IndexRows(std::vector<std::vector<SFakeValue>> rows) {
    return FixtureRows("IndexNumber:int, ColumnPosition:int, IndexName, IndexType, UniqueFlag, ColumnName, IndexMode",
                       std::move(rows));
}
// One row pairs a child column with the parent column it refers to. A null IndexName means that
// the constraint has no name.
SFixtureRows ForeignKeyRows(std::vector<std::vector<SFakeValue>> rows) {
    return FixtureRows("IndexID:int, IndexName, ChildKeyColumn, ParentDB, ParentTable, ParentKeyColumn, "
                       "InconsistencyFlag",
                       std::move(rows));
}

TEST(TeradataScripts, TableFromTheCatalog) {
    KKeywordCaseScope upper(/*lower=*/false);
    const SDbObject table = MakeObject(u"Sales", u"Sales", u"orders", OBJ_TABLE);
    KCatalogFixture fixture(kTeradataCatalogTemplate, 0);
    fixture.Answer(kColumnsQuery, OP_COLUMNS, table,
                   ColumnRows({{.name = u"id", .code = u"I", .nullable = CString(u"N")},
                               {.name = u"cust", .code = u"I"},
                               {.name = u"note", .code = u"CV", .length = 20, .char_type = 1}}));
    // The constraint text arrives with its CHECK keyword and is expected in the script word for
    // word.
    fixture.Answer(kChecksQuery, OP_TABLE_CHECKS, table, FixtureRows("ConstraintText", {{u"CHECK (id > 0)"}}));
    // Type P with unique flag Y and no name becomes UNIQUE PRIMARY INDEX (id); type S with flag N
    // becomes INDEX ix_note (note).
    fixture.Answer(kIndexQuery, OP_INDEX_LAYOUT, table,
                   IndexRows({{1, 1, kNull, u"P", u"Y", u"id", u"H"}, {4, 1, u"ix_note", u"S", u"N", u"note", u"H"}}));
    // The key has no name, so the script must go straight to FOREIGN KEY; the test for a missing
    // CONSTRAINT below depends on this null.
    fixture.Answer(kForeignKeysQuery, OP_TD_TABLE_FOREIGN_KEYS, table,
                   ForeignKeyRows({{0, kNull, u"cust", u"Crm", u"customers", u"id", u"N"}}));
    CTeradataSqlScriptor dialect;
    // With kTdExecShowTable not set, the script is put together from the catalog rows instead of
    // being fetched with SHOW TABLE.
    dialect.ExecFlags = 0;
    CFakeDbCommand command(DBMS_TERADATA);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.GenerateDDL(&command, table, data_set, SCRIPT_CREATE | SCRIPT_WITH_OWNER, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    const std::string script = U8(dialect.ScriptText.View());
    EXPECT_THAT(script, HasSubstr("CREATE TABLE Sales.orders"));
    EXPECT_THAT(script, HasSubstr("CHARACTER SET LATIN"));
    EXPECT_THAT(script, HasSubstr(",\n\tCHECK (id > 0)"));
    EXPECT_THAT(script, HasSubstr(",\n\tFOREIGN KEY (cust) REFERENCES Crm.customers (id)"));
    EXPECT_THAT(script, ::testing::Not(HasSubstr("CONSTRAINT")));
    // Checks and foreign keys stand inside the parentheses, whereas the indexes follow the closing
    // one, parted by a comma. They belong to the CREATE TABLE statement, so the single semicolon
    // comes after the last index.
    EXPECT_THAT(script, ::testing::EndsWith("\n\t)\n\tUNIQUE PRIMARY INDEX (id),\n\tINDEX ix_note (note);\n\n"));
}

TEST(TeradataScripts, ShowScripts) {
    KKeywordCaseScope upper(/*lower=*/false);
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        const char16_t* database;
        const char16_t* statement;
        // SCRIPT_ALTER turns the leading CREATE of a procedure into REPLACE. A view keeps its
        // CREATE even with the flag set.
        DWORD flags;
        const char* script;
    };
    // The object is named with its database, whatever database the session
    // is in: the same name there is another object.
    const SCase kCases[] = {
        {"procedure_replace", OBJ_PROCEDURE, u"Sales", u"SHOW PROCEDURE Sales.p", SCRIPT_CREATE | SCRIPT_ALTER,
         "REPLACE PROCEDURE p () BEGIN END;\n\n"},
        {"procedure_create", OBJ_PROCEDURE, u"Sales", u"SHOW PROCEDURE Sales.p", SCRIPT_CREATE,
         "CREATE PROCEDURE p () BEGIN END;\n\n"},
        {"view_not_replaced", OBJ_VIEW, u"Sales", u"SHOW VIEW Sales.p", SCRIPT_CREATE | SCRIPT_ALTER,
         "CREATE VIEW p AS SELECT 1;\n\n"},
        {"view_of_another_database", OBJ_VIEW, u"Other DB", u"SHOW VIEW \"Other DB\".p", SCRIPT_CREATE,
         "CREATE VIEW p AS SELECT 1;\n\n"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const bool view = c.type == OBJ_VIEW;
        CFakeDbCommand command(DBMS_TERADATA);
        // The server's text comes in two rows that are joined as they are: the blank at the end of
        // the first row has to survive, or AS and SELECT would run together. Blanks and line
        // breaks are trimmed at the outer ends only. The view's text brings its own semicolon and
        // the procedure's does not, yet both scripts end in exactly one.
        command.AddResponse(FakeRows(c.statement, {{u"RequestText"}},
                                     {{CString(view ? u"  CREATE VIEW p AS " : u"\nCREATE PROCEDURE p () ")},
                                      {CString(view ? u"SELECT 1;  \n" : u"BEGIN END  ")}}));
        CTeradataSqlScriptor dialect;
        // The session is in Sales, and still the statement must say Sales.p and not the bare name.
        dialect.CurrentDatabase.Assign(u"Sales");
        SDBDataSet data_set;
        ASSERT_TRUE(
            dialect.GenerateDDL(&command, MakeObject(c.database, c.database, u"p", c.type), data_set, c.flags, 0));
        EXPECT_EQ(U8(dialect.ScriptText.View()), c.script);
        EXPECT_THAT(ExecutedTexts(command), ElementsAre(U8(c.statement)));
    }
}

TEST(TeradataScripts, RefusedShowTableFailsWithTheServersMessage) {
    CFakeDbCommand command(DBMS_TERADATA);
    // A response that fails and carries a server message, as when the table does not exist.
    command.AddResponse({.text = u"SHOW TABLE Sales.orders",
                         .succeed = false,
                         .messages = {SDbMessage(u"Object 'orders' does not exist.", u"", 1, 0)}});
    CTeradataSqlScriptor dialect;
    // Selects the SHOW TABLE route, so the refusal hits the one query that supplies the whole
    // script.
    dialect.ExecFlags = kTdExecShowTable;
    SDBDataSet data_set;
    EXPECT_FALSE(dialect.GenerateDDL(&command, MakeObject(u"Sales", u"Sales", u"orders", OBJ_TABLE), data_set,
                                     SCRIPT_CREATE, 0));
    // A failed run leaves no partial script behind, and the reason stays with the command, where
    // the caller can read it.
    EXPECT_EQ(U8(dialect.ScriptText.View()), "");
    EXPECT_THAT(U8(command.GetMessagesText()), HasSubstr("does not exist"));
}

TEST(TeradataScripts, ExecuteScripts) {
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        int operation;
        std::vector<SColumn> parameters;
        const char* script;
    };
    // An input becomes a <name,type,> field to fill in, an output a ?name$type$OUT marker, and a
    // parameter used both ways gets the marker followed by the field. The length is left out here:
    // VARCHAR with length 5 is written as plain VARCHAR. Without parameters a procedure still
    // needs its empty parentheses, while a macro has none.
    const SCase kCases[] = {
        {"macro_without_parameters", OBJ_MACRO, OP_MACRO_PARAMETERS, {}, "EXECUTE Sales.m;\n"},
        {"procedure_without_parameters", OBJ_PROCEDURE, OP_PROCEDURE_PARAMETERS, {}, "CALL Sales.m ();\n"},
        {"procedure_in_out_inout",
         OBJ_PROCEDURE,
         OP_PROCEDURE_PARAMETERS,
         {{.name = u"a", .code = u"I", .parameter = CString(u"I")},
          {.name = u"o", .code = u"I", .parameter = CString(u"O")},
          {.name = u"b", .code = u"CV", .length = 5, .parameter = CString(u"B")}},
         "CALL Sales.m (<a,INTEGER,>, ?o$INTEGER$OUT, ?b$VARCHAR$INOUT$<b,VARCHAR,>);\n"},
        {"macro_with_parameter",
         OBJ_MACRO,
         OP_MACRO_PARAMETERS,
         {{.name = u"d", .code = u"DA", .parameter = CString(u"I")}},
         "EXECUTE Sales.m (<d,DATE,>);\n"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SDbObject routine = MakeObject(u"Sales", u"Sales", u"m", c.type);
        KCatalogFixture fixture(kTeradataCatalogTemplate, 0);
        // An empty parameter list gives a result with no rows, which has to count as a routine
        // without parameters and not as a failed lookup.
        fixture.Answer(kColumnsQuery, c.operation, routine, ColumnRows(c.parameters));
        CTeradataSqlScriptor dialect;
        CFakeDbCommand command(DBMS_TERADATA);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        CString out;
        ASSERT_TRUE(dialect.GenerateExecScript(out, &command, routine, data_set, 0, 0));
        EXPECT_EQ(U8(out.View()), c.script);
    }
}

TEST(TeradataScripts, KeyColumnsOfTheUniquePrimaryIndex) {
    const SDbObject table = MakeObject(u"Sales", u"Sales", u"orders", OBJ_TABLE);
    KCatalogFixture fixture(kTeradataCatalogTemplate, 0);
    // Index 1 is unique and primary and has two columns, so it supplies the key. Index 4 is a
    // secondary index that is not unique, and its column note must not turn up in the result.
    fixture.Answer(kIndexQuery, OP_INDEX_LAYOUT, table,
                   IndexRows({{1, 1, kNull, u"P", u"Y", u"id", u"H"},
                              {1, 2, kNull, u"P", u"Y", u"Line No", u"H"},
                              {4, 1, u"ix", u"S", u"N", u"note", u"H"}}));
    fixture.Answer(kForeignKeysQuery, OP_TD_TABLE_FOREIGN_KEYS, table, ForeignKeyRows({}));
    CTeradataSqlScriptor dialect;
    CFakeDbCommand command(DBMS_TERADATA);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, table, data_set, OP_KEY_COLUMNS, 0));
    // Two rows, one per key column in order of position; checked first because the lines below
    // read both.
    ASSERT_EQ(data_set.GetRowCount(), 2);
    EXPECT_EQ(CellText(data_set, 0, 0), "id");
    // Names come back ready for use in SQL: id stays bare, and Line No is quoted because of its
    // blank.
    EXPECT_EQ(CellText(data_set, 1, 0), "\"Line No\"");
}

} // namespace teradata_dialect_test
