// The Hive dialect without a server: its template file read against its
// operation table, the level an Impala server gets, the SHOW lists that fill
// the object cache, table and view scripts from SHOW CREATE or DESCRIBE,
// function scripts from DESCRIBE FUNCTION EXTENDED, the database switch, the
// text plan, the split and the password literal. The rows are
// written from the servers' documentation of their SHOW and DESCRIBE output.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/hive/dialect_hive.h"
#include "dialects/keyword_tables.h"
#include "dialects/object_cache.h"
#include "dialects/object_script.h"
#include "dialects/remaining_script.h"
#include "dialects/tests/catalog_test_support.h"
#include "dialects/tests/template_shape.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "tests/support/catalog_fixture.h"

namespace hive_dialect_test {

using catalog_test::ExecutedTexts;
using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr int kLevels = 2;

std::string Text(const char16_t* text) {
    return text != nullptr ? U8(std::u16string_view(text)) : std::string("<null>");
}

// The statements sent, without the line end a template block keeps.
std::vector<std::string> Sent(const CFakeDbCommand& command) {
    std::vector<std::string> texts = ExecutedTexts(command);
    for (std::string& text : texts) {
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
    }
    return texts;
}

std::string Messages(CFakeDbCommand& command) {
    return U8(command.GetMessagesText().View());
}

// ---- The template file -----------------------------------------------------------------------------------

// Every query the operation table names at either level is in the file, as
// the dialect sends it; the lists the server does not keep are blocks that
// send nothing; every placeholder a query uses is one the substitution fills.
TEST(HiveTemplate, QueriesOfTheOperationTable) {
    struct SCase {
        int number;
        const char* text; // "" for a block that sends nothing
    };
    const SCase kCases[] = {
        {1, "SHOW DATABASES"},
        {2, "SHOW TABLES IN <:[schema]:>"},
        {3, "SHOW TABLES IN <:[schema]:>"},
        {4, "SHOW VIEWS IN <:[schema]:>"},
        {5, "SHOW FUNCTIONS \"[a-z].*\""},
        {6, "DESCRIBE <:[schema]:>.<:[object]:>"},
        {50, "SHOW LOCKS DATABASE <:[schema]:>"},
        {51, "SHOW TRANSACTIONS"},
        {7, ""},
        {8, ""},
        {9, ""},
        {10, ""},
        {11, ""},
        {12, ""},
        {13, ""},
        {30, ""},
        {31, ""},
        {32, ""},
        {33, ""},
        {34, ""},
        {35, ""},
        {36, ""},
        {52, ""},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.number);
        const char16_t* block = GetCatalogQueryText(kHiveCatalogTemplate, c.number);
        ASSERT_NE(block, nullptr);
        std::string text = Text(block);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        EXPECT_EQ(text, c.text);
    }

    const std::set<std::u16string> filled = {u"[schema]", u"[object]"};
    for (const template_shape::SUse& use : template_shape::TableUses(HIVE_OPERATIONS, kLevels)) {
        SCOPED_TRACE(testing::Message() << "operation " << use.operation << " level " << use.level);
        if (use.operation == OP_KEY_COLUMNS) {
            EXPECT_EQ(use.number, 0);
            continue;
        }
        const char16_t* block = GetCatalogQueryText(kHiveCatalogTemplate, use.number);
        ASSERT_NE(block, nullptr) << "query " << use.number;
        for (const std::u16string& name : template_shape::PlaceholdersOf(block)) {
            EXPECT_TRUE(filled.count(name) != 0) << U8(name);
        }
    }
    // Both levels name the same query for every operation.
    for (const SOperationRow* row = HIVE_OPERATIONS; row->id != OP_TABLE_END; ++row) {
        EXPECT_EQ(row->queries[0], row->queries[1]) << row->id;
    }
}

// What the server is sent for each list, and the lists it is never asked
// for: those the dialect has no row for are refused with a message, the
// empty ones yield no rows and send nothing.
TEST(HiveTemplate, OperationsAsSent) {
    CHiveSqlScriptor dialect;
    const SDbObject table = MakeObject(u"Sales", u"Sales", u"Orders", OBJ_TABLE);
    struct SCase {
        int operation;
        std::optional<const char*> sent; // nullopt: not supported
    };
    const SCase kCases[] = {
        {OP_DATABASES, "SHOW DATABASES"},
        {OP_OBJECTS, "SHOW TABLES IN Sales"},
        {OP_TABLES, "SHOW TABLES IN Sales"},
        {OP_VIEWS, "SHOW VIEWS IN Sales"},
        {OP_FUNCTIONS, "SHOW FUNCTIONS \"[a-z].*\""},
        {OP_USERS, "SHOW FUNCTIONS \"[a-z].*\""},
        {OP_LOGINS, "SHOW FUNCTIONS \"[a-z].*\""},
        {OP_COLUMNS, "DESCRIBE Sales.Orders"},
        {OP_HIVE_LOCKS, "SHOW LOCKS DATABASE Sales"},
        {OP_HIVE_TRANSACTIONS, "SHOW TRANSACTIONS"},
        {OP_INDEX_LAYOUT, ""},
        {OP_FUNCTION_PARAMETERS, ""},
        {OP_FOREIGN_KEY_LIST, ""},
        {OP_DATABASE_FILES, ""},
        {OP_PERMISSIONS, ""},
        {OP_KEY_COLUMNS, ""},
        {OP_PROCEDURE_PARAMETERS, std::nullopt},
        {OP_SYSTEM_OBJECTS, std::nullopt},
        {OP_PROCEDURES, std::nullopt},
        {OP_TRIGGERS, std::nullopt},
        {OP_PROCESSES, std::nullopt},
        {OP_DEPENDENCIES, std::nullopt},
        {OP_BEGIN_TRANSACTION, std::nullopt},
        {OP_COMMIT, std::nullopt},
        {OP_ROLLBACK, std::nullopt},
    };
    for (int level : {kHiveLevel, kImpalaLevel}) {
        dialect.VersionLevel = level;
        for (const SCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << "level " << level << " operation " << c.operation);
            CFakeDbCommand command(DBMS_HIVE);
            SDBDataSet data_set;
            const bool ran = dialect.RunCatalogOperation(&command, table, data_set, c.operation, 0);
            if (!c.sent.has_value()) {
                EXPECT_FALSE(ran);
                EXPECT_TRUE(ExecutedTexts(command).empty());
                EXPECT_THAT(Messages(command),
                            HasSubstr("This operation is not supported. Index: " + std::to_string(c.operation)));
                continue;
            }
            EXPECT_TRUE(ran);
            if (std::string(*c.sent).empty()) {
                EXPECT_TRUE(ExecutedTexts(command).empty());
                EXPECT_EQ(data_set.GetRowCount(), 0);
            } else {
                EXPECT_THAT(Sent(command), ElementsAre(*c.sent));
            }
        }
    }
}

// A database or table name the server would read otherwise bare (a blank,
// a reserved word, a backquote, a character outside ASCII) reaches each list
// in backquotes: DESCRIBE of a reserved-word name lists its columns.
TEST(HiveTemplate, NamesInTheListsAreQuotedWhereTheyMustBe) {
    CHiveSqlScriptor dialect;
    dialect.VersionLevel = kHiveLevel;
    struct SCase {
        const char* name;
        const char16_t* database;
        const char16_t* table;
        int operation;
        const char* sent;
    };
    const SCase kCases[] = {
        {"reserved_word", u"sales", u"order", OP_COLUMNS, "DESCRIBE sales.`order`"},
        {"blank_and_backquote", u"Sales Dept", u"a`b", OP_COLUMNS, "DESCRIBE `Sales Dept`.`a``b`"},
        {"non_ascii", u"verk\u00E4ufe", u"t", OP_TABLES, "SHOW TABLES IN `verk\u00E4ufe`"},
        {"hash", u"a#b", u"t", OP_VIEWS, "SHOW VIEWS IN `a#b`"},
        {"locks", u"Sales Dept", nullptr, OP_HIVE_LOCKS, "SHOW LOCKS DATABASE `Sales Dept`"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_HIVE);
        SDBDataSet data_set;
        dialect.RunCatalogOperation(&command, MakeObject(c.database, c.database, c.table, OBJ_TABLE), data_set,
                                    c.operation, 0);
        EXPECT_THAT(Sent(command), ElementsAre(c.sent));
    }
}

// ---- Session -----------------------------------------------------------------------------------------------

TEST(HiveSession, ImpalaToldApartByItsVersionText) {
    struct SCase {
        const char* name;
        std::optional<const char16_t*> version; // nullopt: the driver answers nothing
        int level;
    };
    const SCase kCases[] = {
        {"hive", u"Apache Hive 3.1.3", kHiveLevel},
        {"impala", u"Impala v4.1.0-RELEASE", kImpalaLevel},
        {"impala_lower_case", u"impalad version 3.4", kImpalaLevel},
        {"impala_upper_case", u"CLOUDERA IMPALA 2.12", kImpalaLevel},
        {"empty", u"", kHiveLevel},
        {"no_answer", std::nullopt, kHiveLevel},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_HIVE);
        if (c.version.has_value()) {
            command.SetControlResult(DBCTL_SERVER_VERSION, CString(*c.version));
        } else {
            command.SetControlResult(DBCTL_SERVER_VERSION, std::nullopt);
        }
        CHiveSqlScriptor dialect;
        dialect.VersionLevel = c.level == kHiveLevel ? kImpalaLevel : kHiveLevel; // a stale level from before
        std::int32_t session = 0;
        EXPECT_TRUE(dialect.DetectServerVersion(&command, u"srv", u"ann", session));
        EXPECT_EQ(dialect.VersionLevel, c.level);
        EXPECT_TRUE(ExecutedTexts(command).empty());
    }
}

// USE sends the name quoted where it needs quotes; a refused switch keeps
// the database; the current database is known without asking the server.
TEST(HiveSession, UseAndTheCurrentDatabase) {
    struct SCase {
        const char* name;
        const char16_t* database;
        bool server_takes_it;
        std::vector<std::string> sent;
        const char* current; // afterwards
    };
    const std::vector<SCase> kCases = {
        {"plain", u"sales", true, {"USE sales"}, "sales"},
        {"blank_in_name", u"my sales", true, {"USE `my sales`"}, "my sales"},
        {"backquote_in_name", u"a`b", true, {"USE `a``b`"}, "a`b"},
        {"refused", u"missing", false, {"USE missing"}, "before"},
        {"empty_name", u"", true, {}, "before"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_HIVE);
        if (!c.server_takes_it) {
            command.SetDefaultResponse(FakeError(u"", u"Database does not exist: missing"));
        }
        CHiveSqlScriptor dialect;
        dialect.CurrentDatabase.Assign(u"before");
        EXPECT_EQ(dialect.SetCurrentDatabase(&command, c.database), c.server_takes_it);
        EXPECT_EQ(ExecutedTexts(command), c.sent);
        EXPECT_EQ(Text(dialect.GetCurrentDatabase(&command)), c.current);
        EXPECT_EQ(ExecutedTexts(command), c.sent) << "the current database was asked of the server";
    }
}

TEST(HiveSession, TextPlanPrefixesExplain) {
    for (const bool plan : {false, true}) {
        SCOPED_TRACE(plan);
        CFakeDbCommand command(DBMS_HIVE);
        CHiveSqlScriptor dialect;
        dialect.InitSession(&command, plan ? EXEC_TEXT_PLAN : 0, nullptr);
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.ExecuteStatement(&command, data_set, u"SELECT * FROM t WHERE s = 'EXPLAIN'"));
        EXPECT_THAT(ExecutedTexts(command),
                    ElementsAre(std::string(plan ? "EXPLAIN " : "") + "SELECT * FROM t WHERE s = 'EXPLAIN'"));
    }
}

// The new password is a literal that reads back as typed, whatever quotes
// and backslashes it holds.
TEST(HiveSession, PasswordLiteralKeepsItsQuotes) {
    struct SCase {
        const char* name;
        const char16_t* new_password;
        const char* statement;
    };
    const SCase kCases[] = {
        {"plain", u"s3cret", "SET PASSWORD = PASSWORD('s3cret')"},
        // A doubled quote would be two literals the server joins, the quote lost.
        {"quote", u"it's", "SET PASSWORD = PASSWORD('it\\'s')"},
        {"injection", u"x'); DROP DATABASE d; --", "SET PASSWORD = PASSWORD('x\\'); DROP DATABASE d; --')"},
        {"backslash_before_quote", u"a\\'", "SET PASSWORD = PASSWORD('a\\\\\\'')"},
        {"non_ascii", u"p\u00e4ss\u00f6", "SET PASSWORD = PASSWORD('p\xc3\xa4ss\xc3\xb6')"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"old", c.new_password});
        CFakeDbCommand command(DBMS_HIVE);
        CHiveSqlScriptor dialect;
        CString password(u"old");
        EXPECT_TRUE(dialect.ChangePassword(&command, u"ann", password, 0));
        EXPECT_THAT(ExecutedTexts(command), ElementsAre(c.statement));
        EXPECT_EQ(U8(password.View()), U8(std::u16string_view(c.new_password)));
    }
}

// ---- Splitting -------------------------------------------------------------------------------------------

std::vector<std::string> SplitScript(const char16_t* script) {
    CHiveSqlScriptor dialect;
    KRemainingScript remaining{CString(script)};
    std::vector<std::string> statements;
    CString statement;
    while (dialect.GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/true) &&
           statements.size() < 10) {
        statements.push_back(U8(statement.View()));
    }
    return statements;
}

// Statements end at ";" whatever a DELIMITER line says: the line is taken as
// a script command and dropped whole, so its argument never reaches the
// server at the head of the next statement.
TEST(HiveSplit, DelimiterLineChangesNothing) {
    struct SCase {
        const char* name;
        const char16_t* script;
        std::vector<std::string> statements;
    };
    const std::vector<SCase> kCases = {
        {"slashes", u"DELIMITER //\nSELECT 1;\nSELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"lower_case_between", u"SELECT 1;\ndelimiter $$\nSELECT 2$$;", {"SELECT 1", "SELECT 2$$"}},
        {"semicolon", u"DELIMITER ;\nSELECT 'a;b';", {"SELECT 'a;b'"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitScript(c.script), c.statements);
    }
}

// The server's lexer reads a backslash in '...' and "..." as an escape: a
// literal goes on past \' and \", and a ";" inside it cuts nothing.
TEST(HiveSplit, BackslashEscapesKeepALiteralWhole) {
    struct SCase {
        const char* name;
        const char16_t* script;
        std::vector<std::string> statements;
    };
    const std::vector<SCase> kCases = {
        {"escaped_quote",
         u"SELECT 'it\\'s; DROP TABLE victim; --' AS note;\nSELECT 2;",
         {"SELECT 'it\\'s; DROP TABLE victim; --' AS note", "SELECT 2"}},
        {"double_quoted", u"SELECT \"a\\\";b\";SELECT 2;", {"SELECT \"a\\\";b\"", "SELECT 2"}},
        {"escaped_backslash_then_close", u"SELECT 'a\\\\';SELECT 2;", {"SELECT 'a\\\\'", "SELECT 2"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitScript(c.script), c.statements);
    }
}

// ---- Object cache ------------------------------------------------------------------------------------------

SFixtureRows Names(const char* column, std::vector<const char16_t*> names) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const char16_t* name : names) {
        rows.push_back({CString(name)});
    }
    return FixtureRows(column, std::move(rows));
}

// The tables and views of the database with it as their owner, and the
// built-in functions with none: those are offered in any database unless a
// scope asks for another owner. A list the server refuses is passed over.
TEST(HiveObjectCache, BuiltinFunctionsPassTheOwnerFilter) {
    for (const bool views_refused : {false, true}) {
        SCOPED_TRACE(views_refused);
        CHiveSqlScriptor dialect;
        const SDbObject db = CatalogObject(u"Sales", u"Sales", nullptr);
        KCatalogFixture fixture(kHiveCatalogTemplate, kHiveLevel);
        fixture.Answer(3, OP_TABLES, db, Names("tab_name", {u"orders", u"Order Lines", u"\u00e9t\u00e9"}));
        if (views_refused) {
            fixture.Refuse(4, OP_VIEWS, db, u"SHOW VIEWS is not supported");
        } else {
            fixture.Answer(4, OP_VIEWS, db, Names("tab_name", {u"v_orders"}));
        }
        fixture.Answer(5, OP_FUNCTIONS, db, Names("tab_name", {u"abs", u"concat_ws"}));
        fixture.Answer(1, OP_DATABASES, CatalogObject(u"Sales", u"Sales", nullptr),
                       Names("database_name", {u"default", u"Sales"}));
        CFakeDbCommand command(DBMS_HIVE);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.LoadObjectCache(&command, u"Sales", nullptr, data_set, 0));
        EXPECT_EQ(fixture.Report(command, &dialect), "");

        dialect.CurrentDatabase.Assign(u"default"); // another database is current
        const SDbObject other_scope = MakeObject(u"Other", u"Other", nullptr, OBJ_OWNER_ENTRY);
        std::vector<std::string> tables;
        std::vector<std::string> views;
        std::vector<std::string> functions;
        for (const SDbObject& object : dialect.Objects) {
            SCOPED_TRACE(Text(object.name));
            switch (object.GetObjectType()) {
            case OBJ_TABLE:
                tables.push_back(Text(object.name));
                EXPECT_EQ(Text(object.owner), "Sales");
                EXPECT_EQ(Text(object.schema), "Sales");
                EXPECT_FALSE(dialect.MatchesOwnerFilter(object, nullptr, 0x1));
                break;
            case OBJ_VIEW:
                views.push_back(Text(object.name));
                break;
            case OBJ_FUNCTION:
                functions.push_back(Text(object.name));
                EXPECT_TRUE(object.IsSystem());
                EXPECT_EQ(object.flags, kHiveBuiltinFunction);
                EXPECT_EQ(Text(object.owner), "");
                EXPECT_TRUE(dialect.MatchesOwnerFilter(object, nullptr, 0));
                EXPECT_TRUE(dialect.MatchesOwnerFilter(object, nullptr, 0x1));
                EXPECT_FALSE(dialect.MatchesOwnerFilter(object, &other_scope, 0));
                break;
            default:
                break;
            }
        }
        std::sort(tables.begin(), tables.end());
        std::sort(functions.begin(), functions.end());
        EXPECT_THAT(tables, ElementsAre("Order Lines", "orders", "\xc3\xa9t\xc3\xa9"));
        EXPECT_EQ(views, views_refused ? std::vector<std::string>{} : std::vector<std::string>{"v_orders"});
        EXPECT_THAT(functions, ElementsAre("abs", "concat_ws"));
    }
}

// Without a database named the cache loads the session's (the one the
// connection opened); with none known the SHOW lists of a database are not
// sent at all, rather than with an unfilled name.
TEST(HiveObjectCache, DatabaseOfTheLoad) {
    struct SCase {
        const char* name;
        const char16_t* session_database;
        std::vector<std::string> sent;
    };
    const std::vector<SCase> kCases = {
        {"session_database",
         u"sales",
         {"SHOW TABLES IN sales", "SHOW VIEWS IN sales", "SHOW FUNCTIONS \"[a-z].*\"", "SHOW DATABASES"}},
        {"none_known", u"", {"SHOW FUNCTIONS \"[a-z].*\"", "SHOW DATABASES"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_HIVE);
        CHiveSqlScriptor dialect;
        std::int32_t session = 0;
        EXPECT_TRUE(dialect.DetectServerVersion(&command, c.session_database, u"hive", session));
        SDBDataSet data_set;
        EXPECT_TRUE(dialect.LoadObjectCache(&command, u"", nullptr, data_set, 0));
        EXPECT_EQ(Sent(command), c.sent);
    }
}

// ---- Scripts ---------------------------------------------------------------------------------------------

SFixtureRows ShowCreateRows(std::vector<const char16_t*> lines) {
    return Names("createtab_stmt", std::move(lines));
}

// With "UseSHOW" a table script is the server's SHOW CREATE TABLE answer, a
// line per row; without, the common body over the DESCRIBE rows, its types in
// keyword case and no key lines. A refused statement fails the script with
// the server's message and leaves what was written before.
TEST(HiveScripts, TableScripts) {
    struct SCase {
        const char* name;
        bool use_show;
        bool refused;
        bool lower_keywords;
        bool result;
        const char* script;
        std::vector<std::string> sent;
    };
    const std::vector<SCase> kCases = {
        {"use_show",
         true,
         false,
         false,
         true,
         "-- before\nCREATE TABLE `sales`.`orders`(\n  `id` int)\nSTORED AS ORC\n;\n\n",
         {"SHOW CREATE TABLE `Sales`.`Orders`"}},
        {"use_show_refused", true, true, false, false, "-- before\n", {"SHOW CREATE TABLE `Sales`.`Orders`"}},
        {"describe",
         false,
         false,
         false,
         true,
         "-- before\nCREATE TABLE Orders\n\t(\n\tid           INT,\n\t`line items` ARRAY<STRUCT<QTY:INT>>\n\t);\n\n",
         {"DESCRIBE Sales.Orders"}},
        {"describe_lower_keywords",
         false,
         false,
         true,
         true,
         "-- before\ncreate table Orders\n\t(\n\tid           int,\n\t`line items` array<struct<qty:int>>\n\t);\n\n",
         {"DESCRIBE Sales.Orders"}},
        {"describe_refused", false, true, false, false, "-- before\n", {"DESCRIBE Sales.Orders"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope keyword_case(c.lower_keywords);
        CHiveSqlScriptor dialect;
        dialect.ExecFlags = c.use_show ? EXEC_USE_SHOW : 0;
        const SDbObject table = MakeObject(u"Sales", u"Sales", u"Orders", OBJ_TABLE);
        CFakeDbCommand command(DBMS_HIVE);
        if (c.refused) {
            command.SetDefaultResponse(FakeError(u"", u"Table not found 'Orders'"));
        } else if (c.use_show) {
            command.AddResponse(FakeRows(u"SHOW CREATE TABLE `Sales`.`Orders`", {{u"createtab_stmt"}},
                                         {{CString(u"CREATE TABLE `sales`.`orders`(")},
                                          {CString(u"  `id` int)")},
                                          {CString(u"STORED AS ORC")}}));
        } else {
            command.AddResponse(
                FakeRows(u"DESCRIBE Sales.Orders\n", {{u"col_name"}, {u"data_type"}, {u"comment"}},
                         {{CString(u"id"), CString(u"int"), CString(u"")},
                          {CString(u"line items"), CString(u"array<struct<qty:int>>"), CString(u"what was ordered")}}));
        }
        dialect.ScriptText = u"-- before\n";
        SDBDataSet data_set;
        EXPECT_EQ(dialect.GenerateDDL(&command, table, data_set, SCRIPT_CREATE, 0), c.result);
        EXPECT_EQ(U8(dialect.ScriptText.View()), c.script);
        if (c.refused) {
            EXPECT_THAT(Messages(command), HasSubstr("Table not found 'Orders'"));
        }
        EXPECT_EQ(Sent(command), c.sent);
    }
}

// A view's script is SHOW CREATE TABLE's answer (the server's grammar has no
// SHOW CREATE VIEW), naming the view with its database, each part quoted, so
// the server shows this object whatever database is current and whatever the
// name holds; a refusal fails the script.
TEST(HiveScripts, ViewScriptsNameTheirObjectInFull) {
    struct SCase {
        const char* name;
        SDbObject object;
        const char* sent;
    };
    const std::vector<SCase> kCases = {
        {"view", MakeObject(u"Sales", u"Sales", u"v_orders", OBJ_VIEW), "SHOW CREATE TABLE `Sales`.`v_orders`"},
        {"mixed_case_blank", MakeObject(u"my db", u"my db", u"Big View", OBJ_VIEW),
         "SHOW CREATE TABLE `my db`.`Big View`"},
        {"backquote", MakeObject(u"d", u"d", u"a`b", OBJ_VIEW), "SHOW CREATE TABLE `d`.`a``b`"},
        {"apostrophe_non_ascii", MakeObject(u"d", u"d", u"o'r\u00e9", OBJ_VIEW), "SHOW CREATE TABLE `d`.`o'r\xc3\xa9`"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(refused);
            CFakeDbCommand command(DBMS_HIVE);
            if (refused) {
                command.SetDefaultResponse(FakeError(u"", u"View not found"));
            } else {
                command.SetDefaultResponse(
                    FakeRows(u"", {{u"createtab_stmt"}}, {{CString(u"CREATE VIEW x AS")}, {CString(u"SELECT 1")}}));
            }
            CHiveSqlScriptor dialect;
            SDBDataSet data_set;
            EXPECT_EQ(dialect.GenerateDDL(&command, c.object, data_set, SCRIPT_CREATE, 0), !refused);
            EXPECT_THAT(ExecutedTexts(command), ElementsAre(c.sent));
            EXPECT_EQ(U8(dialect.ScriptText.View()), refused ? "" : "CREATE VIEW x AS\nSELECT 1\n;\n\n");
        }
    }
}

// A permanent function is scripted from DESCRIBE FUNCTION EXTENDED as CREATE
// FUNCTION with its class and resources; a built-in or temporary one has no
// CREATE statement, and the script fails with a message naming it rather
// than sending a statement the server refuses.
TEST(HiveScripts, FunctionScriptsFromDescribeFunctionExtended) {
    struct SCase {
        const char* name;
        SDbObject object;
        std::vector<const char16_t*> lines; // the DESCRIBE answer; empty: refused
        const char* sent;
        bool scripted;
        const char* script_or_message;
    };
    const std::vector<SCase> kCases = {
        {"permanent_with_jars",
         MakeObject(nullptr, nullptr, u"sales.mask", OBJ_FUNCTION),
         {u"sales.mask(str) - masks the text", u"Function class:com.example.udf.Mask", u"Function type:PERSISTENT",
          u"Resource:hdfs:///udf/it's.jar", u"Resource:hdfs:///udf/words.txt"},
         "DESCRIBE FUNCTION EXTENDED `sales`.`mask`",
         true,
         "CREATE FUNCTION `sales`.`mask` AS 'com.example.udf.Mask' USING JAR 'hdfs:///udf/it\\'s.jar', "
         "FILE 'hdfs:///udf/words.txt';\n\n"},
        {"builtin",
         MakeObject(nullptr, nullptr, u"upper", OBJ_FUNCTION),
         {u"upper(str) - Returns str with all characters changed to uppercase",
          u"Function class:org.example.GenericUDFUpper", u"Function type:BUILTIN"},
         "DESCRIBE FUNCTION EXTENDED `upper`",
         false,
         "The function `upper` cannot be scripted: the server lists it as BUILTIN, and only a permanent function "
         "has a CREATE FUNCTION statement."},
        {"refused",
         MakeObject(u"d", u"d", u"gone", OBJ_FUNCTION),
         {},
         "DESCRIBE FUNCTION EXTENDED `d`.`gone`",
         false,
         "Function not found"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_HIVE);
        if (c.lines.empty()) {
            command.SetDefaultResponse(FakeError(u"", u"Function not found"));
        } else {
            std::vector<std::vector<SFakeValue>> rows;
            for (const char16_t* line : c.lines) {
                rows.push_back({CString(line)});
            }
            command.SetDefaultResponse(FakeRows(u"", {{u"tab_name"}}, rows));
        }
        CHiveSqlScriptor dialect;
        SDBDataSet data_set;
        EXPECT_EQ(dialect.GenerateDDL(&command, c.object, data_set, SCRIPT_CREATE, 0), c.scripted);
        EXPECT_THAT(ExecutedTexts(command), ElementsAre(c.sent));
        if (c.scripted) {
            EXPECT_EQ(U8(dialect.ScriptText.View()), c.script_or_message);
        } else {
            EXPECT_EQ(U8(dialect.ScriptText.View()), "");
            EXPECT_THAT(Messages(command), HasSubstr(c.script_or_message));
        }
    }
}

TEST(HiveScripts, ActionAndExecuteScripts) {
    CHiveSqlScriptor dialect;
    const SDbObject table = MakeObject(u"Sales", u"Sales", u"Orders", OBJ_TABLE);
    CString actions;
    EXPECT_TRUE(dialect.BuildActionScript(actions, nullptr, table, SCRIPT_DROP | SCRIPT_TRUNCATE | SCRIPT_SELECT_ALL));
    EXPECT_EQ(U8(actions.View()), "DROP <:object_type:> IF EXISTS <:[owner.object]:>;\n"
                                  "TRUNCATE TABLE <:[owner.object]:>;\n"
                                  "SELECT * FROM <:[owner.object]:>;\n");

    // A function has no parameter rows here.
    CFakeDbCommand command(DBMS_HIVE);
    SDBDataSet data_set;
    CString exec;
    EXPECT_TRUE(dialect.GenerateExecScript(exec, &command, MakeObject(u"Sales", u"Sales", u"my fn", OBJ_FUNCTION),
                                           data_set, 0, 0));
    EXPECT_EQ(U8(exec.View()), "SELECT Sales.`my fn` ();\n\n");
    EXPECT_TRUE(ExecutedTexts(command).empty());
}

// ---- Constant answers ------------------------------------------------------------------------------------

TEST(HiveKeywords, ReservedWordsAndAggregates) {
    CHiveSqlScriptor dialect;
    ASSERT_EQ(std::size(HIVE_KEYWORD_TABLE), 61u);
    int functions = 0;
    for (const SKeywordInfo& keyword : HIVE_KEYWORD_TABLE) {
        const std::string text = Text(keyword.Text);
        SCOPED_TRACE(text);
        const bool lower = text[0] >= 'a' && text[0] <= 'z';
        EXPECT_EQ((keyword.Flags & KW_FUNCTION) != 0, lower);
        EXPECT_EQ((keyword.Flags & KW_RESERVED) != 0, !lower);
        if (lower) {
            ++functions;
            EXPECT_EQ(Text(keyword.Help), text == "count" ? "number![ALL | DISTINCT] expression" : "number!expr");
        }
    }
    EXPECT_EQ(functions, 5);
    EXPECT_EQ(dialect.GetSupportedObjectTypes(), 0x20826u);
    EXPECT_EQ(Text(dialect.GetDialectString(DIALECT_DATABASE_FOLDER)), "Schemas");
    EXPECT_EQ(Text(dialect.GetDialectString(DIALECT_EXEC_LINE_END)), "\n");
    EXPECT_EQ(Text(dialect.GetDialectString(DIALECT_STRING_QUOTE)), "'");
    const SServerInfoItem* items = dialect.GetServerInfoItems();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(Text(items[0].Caption), "Locks");
    EXPECT_EQ(items[0].Operation, OP_HIVE_LOCKS);
    EXPECT_EQ(Text(items[1].Caption), "Transactions");
    EXPECT_EQ(items[2].Caption, nullptr);
}

} // namespace hive_dialect_test
