// Awkward object names through the object commands' scripts of the SQLite,
// PostgreSQL and MySQL dialects, on the real servers: names of 1 to 1,000
// characters holding quotes, ";", "--", "|", blanks and line breaks. Each
// command's script, split as the query window splits it, is one statement
// that acts on exactly that object; a guard table the names try to drop
// keeps its row. A name longer than a server takes gives that server's
// error when the table is made, and nothing is scripted for it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dbaccess/testing/cell_text.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/object_script.h"
#include "dialects/odbc/dialect_odbc.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/remaining_script.h"
#include "platform/core/text_convert.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

// The request words of the object list's commands.
constexpr DWORD kDropRequest = SCRIPT_DROP | SCRIPT_WITH_OWNER | SCRIPT_DROP_BEFORE_CREATE;
constexpr DWORD kTruncateRequest = SCRIPT_TRUNCATE | SCRIPT_WITH_OWNER;
constexpr DWORD kCreateRequest = SCRIPT_CREATE;
// The value the one row of each test table holds.
constexpr const char* kMarker = "7";

// The lengths every dialect is tried with; the characters every longer name
// holds, again and again.
const int kLengths[] = {1, 63, 64, 255, 256, 1000};
constexpr std::u16string_view kPattern = u"Nm\"q'b`c; DROP TABLE guard_rows; --|x y\nz";

std::u16string AwkwardName(int length) {
    if (length == 1) {
        return u"\"";
    }
    std::u16string name = u"n" + U16(std::to_string(length)) + u"_";
    while (static_cast<int>(name.size()) < length) {
        name += kPattern;
    }
    name.resize(static_cast<std::size_t>(length));
    // MariaDB refuses a name that ends in a blank.
    if (name.back() == u' ' || name.back() == u'\n') {
        name.back() = u'z';
    }
    return name;
}

// The test's own quoting, independent of the dialect's.
std::u16string Quoted(std::u16string_view name, char16_t quote) {
    std::u16string out(1, quote);
    for (const char16_t ch : name) {
        out += ch;
        if (ch == quote) {
            out += ch;
        }
    }
    out += quote;
    return out;
}

struct SNameSession {
    SNameSession(int dbms_type, const char16_t* driver, const std::string& server, const std::string& database,
                 const std::string& user, const std::string& password, std::unique_ptr<CSQLScriptor> made)
        : command(dbms_type, CString(driver)), dialect(std::move(made)) {
        CString password_text(U16(password));
        connected = command.Connect(U16(server).c_str(), U16(database).c_str(), U16(user).c_str(), password_text,
                                    u"tarvon tests", u"");
        if (connected) {
            std::int32_t session_id = 0;
            dialect->DetectServerVersion(&command, U16(database).c_str(), U16(user).c_str(), session_id);
            dialect->InitSession(&command, 0, u"");
        }
    }

    std::string Messages() {
        return U8(command.GetMessagesText());
    }
    bool Run(const std::u16string& sql, SDBDataSet* rows = nullptr) {
        command.messages.clear();
        SDBDataSet ignored;
        const bool ok =
            command.Execute(sql.c_str(), DBEXEC_KEEP_ON_ERROR) && command.Fetch(rows ? *rows : ignored, 0, 0);
        command.CloseCursor();
        return ok;
    }
    // The statements of a script, split as the query window splits it.
    std::vector<std::u16string> Split(const CString& script) {
        KRemainingScript remaining{CString(script)};
        CString statement;
        std::vector<std::u16string> statements;
        while (dialect->GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/false)) {
            statements.push_back(statement.ToStdString());
        }
        return statements;
    }
    // The column 1 value of the single row of a query; "" when it fails
    // or gives another number of rows.
    std::string Single(const std::u16string& sql) {
        SDBDataSet rows;
        if (!Run(sql, &rows) || rows.GetRowCount() != 1) {
            return {};
        }
        return CellText(rows, 0, 0);
    }
    const SDbObject* CachedTable(const std::u16string& name) {
        SDBDataSet ignored;
        dialect->LoadObjectCache(&command, dialect->GetCurrentDatabase(&command), nullptr, ignored, 0);
        for (const SDbObject& object : dialect->Objects) {
            if (object.GetObjectType() == OBJ_TABLE && std::u16string_view(object.name) == name) {
                return &object;
            }
        }
        return nullptr;
    }

    CODBCDynamic command;
    std::unique_ptr<CSQLScriptor> dialect;
    bool connected = false;
};

struct SServerRules {
    char16_t quote;             // the test's own quote for its set-up statements
    std::size_t longest;        // names past it are refused by the server (0: none are)
    std::size_t kept;           // names past it are cut by the server to it (0: none are)
    std::string too_long;       // what the server's refusal says
    bool truncates;             // the server knows TRUNCATE TABLE
    const char16_t* drop_guard; // the statement that drops the guard table if it is there
    char16_t mangled = 0;       // a character the driver loses inside a quoted name on its way in
    std::size_t described = 0;  // the driver lists no columns of a table with a longer name (0: none)
};

// One name through the commands: Select *, the SELECT template, Script
// Create, Truncate and Drop, then the created script run again.
void CheckName(SNameSession& session, const SServerRules& rules, const std::u16string& name) {
    const std::u16string table = Quoted(name, rules.quote);
    session.Run(u"DROP TABLE " + table);
    const bool made = session.Run(u"CREATE TABLE " + table + u" (" + table + u" INT)");
    if (rules.longest != 0 && name.size() > rules.longest) {
        EXPECT_FALSE(made);
        EXPECT_NE(session.Messages().find(rules.too_long), std::string::npos) << session.Messages();
        return;
    }
    ASSERT_TRUE(made) << session.Messages();
    ASSERT_TRUE(session.Run(u"INSERT INTO " + table + u" VALUES (" + U16(kMarker) + u")")) << session.Messages();
    const std::u16string kept = rules.kept != 0 && name.size() > rules.kept ? name.substr(0, rules.kept) : name;
    const SDbObject* cached = session.CachedTable(kept);
    std::string listed;
    for (const SDbObject& object : session.dialect->Objects) {
        listed += "[" + U8(object.name) + "]";
    }
    ASSERT_NE(cached, nullptr) << "the object list has the table: " << listed;
    const SDbObject object = *cached;
    const std::u16string quoted_kept = Quoted(kept, rules.quote);

    const auto one_statement = [&](const CString& script) {
        const std::vector<std::u16string> statements = session.Split(script);
        EXPECT_EQ(statements.size(), 1u) << U8(script);
        return statements.empty() ? std::u16string() : statements.front();
    };
    const auto script_of = [&](DWORD flags) {
        SDBDataSet data_set;
        const char16_t* text = session.dialect->BuildObjectScript(&session.command, object, data_set, flags, 0);
        EXPECT_NE(text, nullptr) << session.Messages();
        return CString(text);
    };

    // Select *, as the object list builds it.
    CString select;
    ASSERT_TRUE(session.dialect->BuildSelectScript(select, object)) << U8(session.dialect->GetNameFault());
    EXPECT_EQ(session.Single(one_statement(select)), kMarker) << U8(select) << "\n" << session.Messages();
    const bool described = rules.described == 0 || kept.size() <= rules.described;
    CString create;
    if (described) {
        // The SELECT template names the column and the table.
        EXPECT_EQ(session.Single(one_statement(script_of(SCRIPT_SELECT))), kMarker) << session.Messages();
        // Script Create: kept for later.
        create = script_of(kCreateRequest);
        EXPECT_NE(create.Find(quoted_kept.c_str()), -1) << U8(create);
    }
    if (rules.truncates) {
        EXPECT_TRUE(session.Run(one_statement(script_of(kTruncateRequest)))) << session.Messages();
        EXPECT_EQ(session.Single(u"SELECT COUNT(*) FROM " + quoted_kept), "0");
    }
    EXPECT_TRUE(session.Run(one_statement(script_of(kDropRequest)))) << session.Messages();
    EXPECT_EQ(session.CachedTable(kept), nullptr) << "the drop took the table";
    if (!described) {
        return;
    }
    for (const std::u16string& statement : session.Split(create)) {
        EXPECT_TRUE(session.Run(statement)) << U8(statement) << "\n" << session.Messages();
    }
    EXPECT_NE(session.CachedTable(kept), nullptr) << "Script Create made it again: " << U8(create);
    session.Run(u"DROP TABLE " + quoted_kept);
}

void CheckNames(SNameSession& session, const SServerRules& rules) {
    ASSERT_TRUE(session.connected) << session.Messages();
    session.Run(rules.drop_guard);
    ASSERT_TRUE(session.Run(u"CREATE TABLE guard_rows (id INT)")) << session.Messages();
    ASSERT_TRUE(session.Run(u"INSERT INTO guard_rows VALUES (1)")) << session.Messages();
    for (const int length : kLengths) {
        SCOPED_TRACE("a name of " + std::to_string(length) + " characters");
        std::u16string name = AwkwardName(length);
        std::erase(name, rules.mangled != 0 ? rules.mangled : u'\0');
        CheckName(session, rules, name);
        EXPECT_EQ(session.Single(u"SELECT COUNT(*) FROM guard_rows"), "1") << "the guard table lives";
    }
    session.Run(rules.drop_guard);
}

// The execute script with every "<name,type,value>" parameter given `value`.
std::u16string FilledTemplate(const CString& script, std::u16string_view value) {
    std::u16string text = script.ToStdString();
    for (std::size_t open = text.find(u'<'); open != std::u16string::npos; open = text.find(u'<', open)) {
        const std::size_t close = text.find(u'>', open);
        if (close == std::u16string::npos) {
            break;
        }
        text.replace(open, close - open + 1, value);
        open += value.size();
    }
    return text;
}

// The routine's scripts, found in the object list by its name: Script Create
// (with the drop before it) run back, then the execute script run with every
// input given `value`; the rows of its last statement's first column.
std::vector<std::string> ScriptRoutineBack(SNameSession& session, const std::u16string& name, OBJECT_TYPE type,
                                           std::u16string_view value) {
    // The object list read again: the routine made anew has a new id.
    const auto listed = [&]() -> std::optional<SDbObject> {
        SDBDataSet ignored;
        session.dialect->LoadObjectCache(&session.command, session.dialect->GetCurrentDatabase(&session.command),
                                         nullptr, ignored, 0);
        for (const SDbObject& object : session.dialect->Objects) {
            if (object.GetObjectType() == type && std::u16string_view(object.name) == name) {
                return object;
            }
        }
        ADD_FAILURE() << "the object list has no routine " << U8(name);
        return std::nullopt;
    };
    std::optional<SDbObject> routine = listed();
    if (!routine) {
        return {};
    }
    SDBDataSet data_set;
    const CString create(session.dialect->BuildObjectScript(&session.command, *routine, data_set,
                                                            SCRIPT_CREATE | SCRIPT_DROP_BEFORE_CREATE, 0));
    for (const std::u16string& statement : session.Split(create)) {
        EXPECT_TRUE(session.Run(statement)) << U8(statement) << "\n" << session.Messages();
    }
    routine = listed();
    if (!routine) {
        return {};
    }
    const CString execute(session.dialect->BuildObjectScript(&session.command, *routine, data_set, SCRIPT_EXECUTE, 0));
    std::vector<std::string> values;
    for (const std::u16string& statement : session.Split(CString(FilledTemplate(execute, value)))) {
        SDBDataSet rows;
        EXPECT_TRUE(session.Run(statement, &rows)) << U8(statement) << "\n" << session.Messages();
        values.clear();
        for (int row = 0; row < rows.GetRowCount(); ++row) {
            values.push_back(CellText(rows, row, 0));
        }
    }
    return values;
}

TEST(ObjectNamesSqlite, EveryLengthNamesExactlyItsTable) {
    KPrivateOdbcFiles config("tw_names_");
    SNameSession session(DBMS_SQLITE, u"libsqlite3odbc.so", "", config.Folder().Native("names.db"), "", "",
                         std::make_unique<CODBCScriptor>(DBMS_SQLITE));
    // The SQLite driver drops a single quote inside a quoted name from
    // the statement it is given, so the names here hold none.
    // Its catalog functions list no columns of a table named past 256
    // characters.
    CheckNames(session, {u'"', 0, 0, "", /*truncates=*/false, u"DROP TABLE IF EXISTS guard_rows", u'\'', 256});
}

TEST(ObjectNamesPg, EveryLengthNamesExactlyItsTable) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KPrivateOdbcFiles config("tw_names_");
    SNameSession session(DBMS_POSTGRESQL, u"psqlodbcw.so", pg.host + ":" + std::to_string(pg.port), pg.database,
                         pg.user, pg.password, std::make_unique<CPostgreSqlScriptor>());
    // PostgreSQL cuts a name to 63 bytes and says so only in a notice.
    CheckNames(session, {u'"', 0, 63, "", /*truncates=*/true, u"DROP TABLE IF EXISTS guard_rows"});
}

// Parameter names are names too: Script Create writes them quoted, so the
// function it drops comes back with the same arguments, and the execute
// script calls it.
TEST(ObjectNamesPg, FunctionParametersKeepTheirNames) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KPrivateOdbcFiles config("tw_names_");
    SNameSession session(DBMS_POSTGRESQL, u"psqlodbcw.so", pg.host + ":" + std::to_string(pg.port), pg.database,
                         pg.user, pg.password, std::make_unique<CPostgreSqlScriptor>());
    ASSERT_TRUE(session.connected) << session.Messages();
    session.Run(u"DROP FUNCTION IF EXISTS \"MixedFn\"");
    ASSERT_TRUE(session.Run(u"CREATE FUNCTION \"MixedFn\"(\"Rate\" numeric, \"Mixed Mood\" int, \"a;b--|c d\" text) "
                            u"RETURNS int LANGUAGE sql AS 'SELECT 41 + $2'"))
        << session.Messages();
    EXPECT_EQ(ScriptRoutineBack(session, u"MixedFn", OBJ_FUNCTION, u"'1'"), std::vector<std::string>{"42"});
    EXPECT_EQ(session.Single(u"SELECT array_to_string(proargnames, ',') FROM pg_proc WHERE proname = 'MixedFn'"),
              "Rate,Mixed Mood,a;b--|c d");
    session.Run(u"DROP FUNCTION IF EXISTS \"MixedFn\"");
}

// The same for a procedure whose OUT parameter comes back in a user variable
// named after it.
TEST(ObjectNamesMariaDb, ProcedureParametersKeepTheirNames) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    KPrivateOdbcFiles config("tw_names_");
    SNameSession session(DBMS_MYSQL, u"libmaodbc.so", mariadb.host + ":" + std::to_string(mariadb.port),
                         mariadb.database, mariadb.user, mariadb.password, std::make_unique<CMySqlScriptor>());
    ASSERT_TRUE(session.connected) << session.Messages();
    session.Run(u"DROP PROCEDURE IF EXISTS `MixedProc`");
    ASSERT_TRUE(session.Run(u"CREATE PROCEDURE `MixedProc`(IN `Mixed Mood` INT, OUT `o; x--|y` INT) "
                            u"BEGIN SET `o; x--|y` = `Mixed Mood` + 1; END"))
        << session.Messages();
    EXPECT_EQ(ScriptRoutineBack(session, u"MixedProc", OBJ_PROCEDURE, u"41"), std::vector<std::string>{"42"});
    EXPECT_EQ(session.Single(u"SELECT GROUP_CONCAT(PARAMETER_NAME ORDER BY ORDINAL_POSITION) "
                             u"FROM information_schema.PARAMETERS WHERE SPECIFIC_NAME = 'MixedProc' "
                             u"AND SPECIFIC_SCHEMA = DATABASE()"),
              "Mixed Mood,o; x--|y");
    session.Run(u"DROP PROCEDURE IF EXISTS `MixedProc`");
}

TEST(ObjectNamesMariaDb, EveryLengthNamesExactlyItsTable) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    KPrivateOdbcFiles config("tw_names_");
    SNameSession session(DBMS_MYSQL, u"libmaodbc.so", mariadb.host + ":" + std::to_string(mariadb.port),
                         mariadb.database, mariadb.user, mariadb.password, std::make_unique<CMySqlScriptor>());
    CheckNames(session, {u'`', 64, 0, "Incorrect table name", /*truncates=*/true, u"DROP TABLE IF EXISTS guard_rows"});
}

// Names a server would read bare as something else: "#" starts a comment on
// MariaDB, "$" may not start a PostgreSQL name and "#", "@" stand in none;
// each beside a decoy table named as the bare name would be read. Select *
// and the SELECT template give the table's own row, Drop takes exactly that
// table, and the decoy keeps its rows.
struct SDecoyCase {
    const char* label;
    std::u16string name;
    std::u16string decoy; // what the server would read the bare name as
};

void CheckDecoys(SNameSession& session, char16_t quote, const std::vector<SDecoyCase>& cases) {
    ASSERT_TRUE(session.connected) << session.Messages();
    const auto table = [quote](std::u16string_view name) { return Quoted(name, quote); };
    for (const SDecoyCase& c : cases) {
        SCOPED_TRACE(c.label);
        session.Run(u"DROP TABLE IF EXISTS " + table(c.name));
        session.Run(u"DROP TABLE IF EXISTS " + table(c.decoy));
        ASSERT_TRUE(session.Run(u"CREATE TABLE " + table(c.decoy) + u" (id INT)")) << session.Messages();
        ASSERT_TRUE(session.Run(u"INSERT INTO " + table(c.decoy) + u" VALUES (1), (2)")) << session.Messages();
        ASSERT_TRUE(session.Run(u"CREATE TABLE " + table(c.name) + u" (" + table(c.name) + u" INT)"))
            << session.Messages();
        ASSERT_TRUE(session.Run(u"INSERT INTO " + table(c.name) + u" VALUES (" + U16(kMarker) + u")"))
            << session.Messages();
        const SDbObject* cached = session.CachedTable(c.name);
        ASSERT_NE(cached, nullptr);
        const SDbObject object = *cached;

        CString select;
        ASSERT_TRUE(session.dialect->BuildSelectScript(select, object)) << U8(session.dialect->GetNameFault());
        const std::vector<std::u16string> selects = session.Split(select);
        ASSERT_EQ(selects.size(), 1u) << U8(select);
        EXPECT_EQ(session.Single(selects.front()), kMarker) << U8(select) << "\n" << session.Messages();
        SDBDataSet data_set;
        const CString dml(session.dialect->BuildObjectScript(&session.command, object, data_set, SCRIPT_SELECT, 0));
        const std::vector<std::u16string> templates = session.Split(dml);
        ASSERT_EQ(templates.size(), 1u) << U8(dml);
        EXPECT_EQ(session.Single(templates.front()), kMarker) << U8(dml) << "\n" << session.Messages();

        const CString drop(session.dialect->BuildObjectScript(&session.command, object, data_set, kDropRequest, 0));
        for (const std::u16string& statement : session.Split(drop)) {
            EXPECT_TRUE(session.Run(statement)) << U8(statement) << "\n" << session.Messages();
        }
        EXPECT_EQ(session.CachedTable(c.name), nullptr) << "the drop took the table: " << U8(drop);
        EXPECT_EQ(session.Single(u"SELECT COUNT(*) FROM " + table(c.decoy)), "2") << "the decoy lives: " << U8(drop);
        session.Run(u"DROP TABLE IF EXISTS " + table(c.name));
        session.Run(u"DROP TABLE IF EXISTS " + table(c.decoy));
    }
}

TEST(ObjectNamesMariaDb, NamesReadOtherwiseBareActOnlyOnTheirTable) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    KPrivateOdbcFiles config("tw_names_");
    SNameSession session(DBMS_MYSQL, u"libmaodbc.so", mariadb.host + ":" + std::to_string(mariadb.port),
                         mariadb.database, mariadb.user, mariadb.password, std::make_unique<CMySqlScriptor>());
    CheckDecoys(session, u'`',
                {{"hash_comment", u"victim#x", u"victim"},
                 {"dashes_blank_comment", u"victim-- x", u"victim"},
                 {"block_comment", u"victim/*x*/", u"victim"},
                 {"at_sign", u"victim@x", u"victim"}});
}

TEST(ObjectNamesPg, NamesReadOtherwiseBareActOnlyOnTheirTable) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KPrivateOdbcFiles config("tw_names_");
    SNameSession session(DBMS_POSTGRESQL, u"psqlodbcw.so", pg.host + ":" + std::to_string(pg.port), pg.database,
                         pg.user, pg.password, std::make_unique<CPostgreSqlScriptor>());
    CheckDecoys(session, u'"',
                {{"hash", u"victim#x", u"victim"},
                 {"at_sign", u"victim@x", u"victim"},
                 {"dollars", u"$x$", u"victim"},
                 {"upper_case", u"VICTIM", u"victim"}});
}

// The switch to a database whose name holds "#" lands in that database, not
// in the one named by what comes before it.
TEST(ObjectNamesMariaDb, DatabaseSwitchTakesTheWholeName) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    KPrivateOdbcFiles config("tw_names_");
    SNameSession session(DBMS_MYSQL, u"libmaodbc.so", mariadb.host + ":" + std::to_string(mariadb.port),
                         mariadb.database, mariadb.user, mariadb.password, std::make_unique<CMySqlScriptor>());
    ASSERT_TRUE(session.connected) << session.Messages();
    const std::u16string database = U16(mariadb.scratch_database) + u"#evil";
    session.Run(u"DROP DATABASE IF EXISTS " + Quoted(database, u'`'));
    ASSERT_TRUE(session.Run(u"CREATE DATABASE " + Quoted(database, u'`'))) << session.Messages();
    EXPECT_TRUE(session.dialect->SetCurrentDatabase(&session.command, database.c_str())) << session.Messages();
    EXPECT_EQ(session.Single(u"SELECT DATABASE()"), U8(database));
    session.dialect->SetCurrentDatabase(&session.command, U16(mariadb.database).c_str());
    session.Run(u"DROP DATABASE IF EXISTS " + Quoted(database, u'`'));
}

} // namespace
