// The real dumps of the corpus loaded twice into empty databases: once by the
// family's own client, once statement by statement as the dialect splits
// them, each statement run through the dialect on an ODBC connection as the
// query window runs a script (on past failures). Then the two databases'
// objects and rows, read from the catalogs, must be the same.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "tests/split_corpus/split_corpus_support.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"

namespace {

// Dumps whose load through the splitter still gives other objects than the
// client's, each with why; the test fails on a listed dump that loads the
// same, so the list stays true.
const std::map<std::string, std::string, std::less<>> kKnownLoadDifferences = {};

// Wraps text as one shell word. Nothing is expanded between single quotes, so only the quote
// itself needs care: it closes the word, adds an escaped quote and opens the word again. For
// example, it's becomes 'it'\''s'. The whole catalog queries pass through here, and they are full
// of quotes.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs a shell command; its standard output, and whether it succeeded.
bool Shell(const std::string& command, std::string* output = nullptr) {
    // popen hands the command to the shell, which is what makes the <, >/dev/null and 2>&1 in the
    // callers' commands work. Standard error is not captured unless the command redirects it.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    std::string text;
    char buffer[4096];
    std::size_t count = 0;
    // Reads to the end even when the caller wants no output, so the child can finish writing
    // before pclose waits for it.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    // The text is handed over whatever the exit status, so a caller can compare what a failed
    // command printed. Only a failed popen leaves the caller's string as it was.
    if (output != nullptr) {
        *output = text;
    }
    // pclose gives the wait status, which is 0 only for a normal exit with code 0. A signal, a
    // non-zero exit code or an error of pclose itself all count as failure.
    return status == 0;
}

// Splits the dump with the dialect and runs every statement on a new
// connection; the statements that failed, with the server's messages.
std::vector<std::string> LoadWithDialect(EFamily family, const char16_t* driver_file, const std::string& server,
                                         const std::string& database, const std::string& user,
                                         const std::string& password_text, const std::string& dump) {
    // Declared before the connection, so it is destroyed after it and lasts as long as the
    // connection does.
    KPrivateOdbcFiles files;
    const auto dialect = CreateScriptor(DbmsTypeOf(family));
    CODBCDynamic command(DbmsTypeOf(family), CString(driver_file));
    CString password(Utf8ToUtf16(password_text));
    if (!command.Connect(Utf8ToUtf16(server).c_str(), Utf8ToUtf16(database).c_str(), Utf8ToUtf16(user).c_str(),
                         password, u"tarvon tests", u"")) {
        // A failed connection is returned as the single failure instead of ending the test. The
        // database then stays empty, the catalogs differ, and this text appears in the message of
        // ExpectSameCatalog.
        return {"no connection: " + Utf16ToUtf8(command.GetMessagesText().ToStdString())};
    }
    std::int32_t session_id = 0;
    dialect->DetectServerVersion(&command, Utf8ToUtf16(server).c_str(), Utf8ToUtf16(user).c_str(), session_id);
    dialect->InitSession(&command, 0, u"");
    std::vector<std::string> failures;
    // The whole dump is split before the first statement runs, by a dialect object that
    // SplitScript creates for itself and without a connection. What a statement does on the server
    // therefore cannot change where later ones are cut. The psql backslash lines are not filtered
    // out here; they reach ExecuteStatement like the rest.
    for (const std::string& statement : SplitScript(family, ReadFile(CorpusFolder() / dump))) {
        SDBDataSet rows;
        const std::u16string text = Utf8ToUtf16(statement);
        if (!dialect->ExecuteStatement(&command, rows, text.c_str())) {
            // The start of the statement is enough to find it in the dump. The loop goes on after
            // a failure, so one bad statement may be followed by others that depended on it.
            failures.push_back(statement.substr(0, 120) + ": " + Utf16ToUtf8(command.GetMessagesText().ToStdString()));
        } else {
            command.Fetch(rows, 0, 0);
        }
        // Runs after success and failure alike, and after the messages and rows were read, so each
        // statement starts with the previous cursor closed.
        command.CloseCursor();
        // As the connection's worker does once the results are read.
        dialect->FollowSession(command);
    }
    // The session must end before the caller drops the database: PostgreSQL refuses to drop one
    // that still has connections.
    command.Disconnect(true);
    return failures;
}

// Compares the two loads, or checks that a listed dump still differs.
void ExpectSameCatalog(const std::string& dump, const std::string& by_client, const std::string& by_dialect,
                       const std::vector<std::string>& failures) {
    // The failures only explain a difference. A statement that failed without changing the
    // resulting catalog does not fail the test.
    std::string failed;
    for (const std::string& failure : failures) {
        failed += "  " + failure + "\n";
    }
    // The key is the dump's path without its extension, such as "pg/pg_dump", while
    // LoadWithDialect takes "pg/pg_dump.sql". An entry in the list must use the short form to be
    // found.
    const auto known = kKnownLoadDifferences.find(dump);
    if (known == kKnownLoadDifferences.end()) {
        EXPECT_EQ(by_client, by_dialect) << dump << " loads unlike its client; statements that failed:\n" << failed;
    } else {
        EXPECT_NE(by_client, by_dialect) << dump << " now loads as its client: remove its known difference ("
                                         << known->second << ")";
    }
}

// ---- PostgreSQL -------------------------------------------------------------------------------

// Every object of the schema public with its definition, and every row.
constexpr const char* kPgCatalog =
    "SELECT kind || ' ' || name || ': ' || coalesce(detail, '') FROM ("
    " SELECT 'relation' AS kind, c.relname AS name, c.relkind::text || ' ' || coalesce(obj_description(c.oid, "
    "'pg_class'), '') AS detail FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
    "'public'"
    " UNION ALL SELECT 'routine', p.proname, pg_get_functiondef(p.oid) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'public'"
    " UNION ALL SELECT 'trigger', t.tgname, pg_get_triggerdef(t.oid) FROM pg_trigger t WHERE NOT t.tgisinternal"
    " UNION ALL SELECT 'rule', r.rulename, r.definition FROM pg_rules r WHERE r.schemaname = 'public'"
    " UNION ALL SELECT 'view', v.viewname, v.definition FROM pg_views v WHERE v.schemaname = 'public'"
    " UNION ALL SELECT 'rows', 'customer', (SELECT string_agg(x::text, '|' ORDER BY x.id) FROM public.customer x)"
    " UNION ALL SELECT 'rows', 'orders', (SELECT string_agg(x::text, '|' ORDER BY x.id) FROM public.orders x)"
    ") s ORDER BY 1";

TEST(SplitCorpusDumpPg, LoadsAsPsqlDoes) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    // The process id keeps test runs going on at the same time on one server out of each other's
    // databases.
    const std::string suffix = std::to_string(::getpid());
    const std::string by_client = "corpus_client_" + suffix;
    const std::string by_dialect = "corpus_dialect_" + suffix;
    // -X ignores the user's psqlrc, which could change the output. ON_ERROR_STOP makes psql exit
    // with an error when a statement of a script fails; without it a half-loaded dump would pass
    // as the reference.
    const std::string psql = "PGPASSWORD=" + ShellQuote(pg.password) + " " + ShellQuote(pg.client) +
                             " -X -q -v ON_ERROR_STOP=1 -h " + pg.host + " -p " + std::to_string(pg.port) + " -U " +
                             ShellQuote(pg.user);
    for (const std::string& database : {by_client, by_dialect}) {
        // The two statements need a -c each: psql sends one -c as a single transaction, and
        // PostgreSQL does not allow CREATE DATABASE inside one. The connection goes to the
        // configured database, since the one being dropped cannot be the current one.
        ASSERT_TRUE(Shell(psql + " -d " + pg.database + " -c 'DROP DATABASE IF EXISTS " + database + "' -c " +
                          "'CREATE DATABASE " + database + "'"));
    }
    ASSERT_TRUE(Shell(psql + " -d " + by_client + " -f " + ShellQuote((CorpusFolder() / "pg/pg_dump.sql").string()) +
                      " >/dev/null"));
    const std::vector<std::string> failures =
        LoadWithDialect(EFamily::kPostgres, u"psqlodbcw.so", pg.host + ":" + std::to_string(pg.port), by_dialect,
                        pg.user, pg.password, "pg/pg_dump.sql");

    std::string client_catalog;
    std::string dialect_catalog;
    // -A -t leaves bare rows without headers, padding or row count, so the two outputs can be
    // compared as plain text.
    ASSERT_TRUE(Shell(psql + " -A -t -d " + by_client + " -c " + ShellQuote(kPgCatalog), &client_catalog));
    // Guards against an empty comparison: if neither load created anything, or the query found
    // nothing, the two texts would be equal and prove nothing.
    ASSERT_NE(client_catalog.find("routine add_order"), std::string::npos) << client_catalog;
    // The status is deliberately not asserted. The query names the customer and orders tables, so
    // it fails when the load missed one; the error then lands in the text through 2>&1 and shows
    // up in the comparison.
    Shell(psql + " -A -t -d " + by_dialect + " -c " + ShellQuote(kPgCatalog) + " 2>&1", &dialect_catalog);
    ExpectSameCatalog("pg/pg_dump", client_catalog, dialect_catalog, failures);

    // Reached after a failed comparison too, as an EXPECT does not end the test.
    for (const std::string& database : {by_client, by_dialect}) {
        Shell(psql + " -d " + pg.database + " -c 'DROP DATABASE IF EXISTS " + database + "'");
    }
}

// ---- MariaDB ----------------------------------------------------------------------------------

// Every object of the current database with its definition, and every row.
// View texts name their database, which differs between the two loads.
constexpr const char* kMariaDbCatalog =
    "SELECT CONCAT('table ', table_name, ' ', table_type) FROM information_schema.tables WHERE table_schema = "
    "DATABASE()"
    " UNION ALL SELECT CONCAT('routine ', routine_name, ' ', routine_type, ' ', routine_definition) FROM "
    "information_schema.routines WHERE routine_schema = DATABASE()"
    " UNION ALL SELECT CONCAT('trigger ', trigger_name, ' ', action_timing, ' ', event_manipulation, ' ', "
    "action_statement) FROM information_schema.triggers WHERE trigger_schema = DATABASE()"
    " UNION ALL SELECT CONCAT('view ', table_name, ' ', REPLACE(view_definition, DATABASE(), '')) FROM "
    "information_schema.views WHERE table_schema = DATABASE()"
    " UNION ALL SELECT CONCAT('rows customer ', GROUP_CONCAT(CONCAT_WS(',', id, name, note, changed) ORDER BY id "
    "SEPARATOR '|')) FROM customer"
    " UNION ALL SELECT CONCAT('rows orders ', GROUP_CONCAT(CONCAT_WS(',', id, customer_id, total) ORDER BY id "
    "SEPARATOR '|')) FROM orders"
    " ORDER BY 1";

TEST(SplitCorpusDumpMariaDb, LoadsAsTheClientDoes) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    const std::string suffix = std::to_string(::getpid());
    const std::string by_client = "corpus_client_" + suffix;
    const std::string by_dialect = "corpus_dialect_" + suffix;
    // --no-defaults has to be the first option for the client to accept it. It shuts out option
    // files, and -N -B give tab-separated rows without column names.
    const std::string client = ShellQuote(mariadb.client) + " --no-defaults --default-character-set=utf8mb4 -h " +
                               mariadb.host + " -P " + std::to_string(mariadb.port) + " -u " +
                               ShellQuote(mariadb.user) + " --password=" + ShellQuote(mariadb.password) + " -N -B";
    for (const std::string& database : {by_client, by_dialect}) {
        // One -e can hold both statements here, unlike with psql. The character set is named so
        // that neither database depends on the server's default.
        ASSERT_TRUE(Shell(client + " -e 'DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                          " CHARACTER SET utf8mb4'"));
    }
    // --comments: by default the client strips the comments out of routine
    // and trigger bodies, which the workbench sends as they stand.
    ASSERT_TRUE(Shell(client + " --comments " + by_client + " < " +
                      ShellQuote((CorpusFolder() / "mysql/mariadb_dump.sql").string()) + " >/dev/null"));
    // MariaDB runs under the MySQL family, so the MySQL dialect does the splitting and the
    // running, through MariaDB's own ODBC driver.
    const std::vector<std::string> failures =
        LoadWithDialect(EFamily::kMySql, u"libmaodbc.so", mariadb.host + ":" + std::to_string(mariadb.port), by_dialect,
                        mariadb.user, mariadb.password, "mysql/mariadb_dump.sql");

    std::string client_catalog;
    std::string dialect_catalog;
    ASSERT_TRUE(Shell(client + " " + by_client + " -e " + ShellQuote(kMariaDbCatalog), &client_catalog));
    // The trigger comes late enough in the dump's work to show that more than tables was loaded
    // and that the catalog query returned rows.
    ASSERT_NE(client_catalog.find("trigger customer_touch"), std::string::npos) << client_catalog;
    // As for PostgreSQL, an error becomes part of the compared text instead of stopping the test
    // before the failures are reported.
    Shell(client + " " + by_dialect + " -e " + ShellQuote(kMariaDbCatalog) + " 2>&1", &dialect_catalog);
    ExpectSameCatalog("mysql/mariadb_dump", client_catalog, dialect_catalog, failures);

    for (const std::string& database : {by_client, by_dialect}) {
        Shell(client + " -e 'DROP DATABASE IF EXISTS " + database + "'");
    }
}

// ---- SQLite -----------------------------------------------------------------------------------

constexpr const char* kSqliteCatalog = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name; "
                                       "SELECT * FROM customer ORDER BY id; SELECT * FROM orders ORDER BY id;";

TEST(SplitCorpusDump, SqliteLoadsAsTheShellDoes) {
    // A missing shell skips the test, because without it there is no reference load to compare
    // with.
    if (!Shell("command -v sqlite3 >/dev/null")) {
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    }
    STempFolder folder("tw_corpus_dump_");
    ASSERT_FALSE(folder.Root().empty());
    // No database is created beforehand: SQLite makes the file when it is first written, so both
    // loads start empty.
    const std::string by_client = folder.Native("client.db");
    const std::string by_dialect = folder.Native("dialect.db");
    // -bail stops at the first error with a failing status, so an incomplete reference load ends
    // the test here.
    ASSERT_TRUE(Shell("sqlite3 -bail -batch " + ShellQuote(by_client) + " < " +
                      ShellQuote((CorpusFolder() / "sqlite/sqlite_dump.sql").string()) + " >/dev/null"));
    // The file's path takes the place of the database name.
    const std::vector<std::string> failures =
        LoadWithDialect(EFamily::kSqlite, u"libsqlite3odbc.so", "", by_dialect, "", "", "sqlite/sqlite_dump.sql");

    std::string client_catalog;
    std::string dialect_catalog;
    ASSERT_TRUE(Shell("sqlite3 " + ShellQuote(by_client) + " " + ShellQuote(kSqliteCatalog), &client_catalog));
    // The shell's default output joins columns with "|", so a row of type trigger named
    // orders_note starts with "trigger|orders_note". Another output mode would break this check.
    ASSERT_NE(client_catalog.find("trigger|orders_note"), std::string::npos) << client_catalog;
    Shell("sqlite3 " + ShellQuote(by_dialect) + " " + ShellQuote(kSqliteCatalog) + " 2>&1", &dialect_catalog);
    ExpectSameCatalog("sqlite/sqlite_dump", client_catalog, dialect_catalog, failures);
}

} // namespace
