// The PostgreSQL and MySQL dialects on the throw-away servers, reached with
// their own DBMS types through the ODBC back end: a session as the
// connection handler's worker opens it (connect, version detection, session
// options), statements run through the dialect, the current schema or
// database switched and read back, and the object cache of a small schema.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dbaccess/testing/cell_text.h"
#include "dialects/catalog_operations.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/object_script.h"
#include "dialects/odbc_tests/tests/dialect_session.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "platform/core/text_convert.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;

// "type name" of every cached object of a schema, and of the schema entries.
std::vector<std::string> CachedObjects(CSQLScriptor& dialect, const char* schema) {
    // The result keeps the cache's order. An entry comes out as "table orders", with " system"
    // added when the object is flagged so, as in "table pg_class system".
    std::vector<std::string> texts;
    for (const SDbObject& object : dialect.Objects) {
        // Schema entries skip the owner filter below, so they are listed whichever schema was
        // asked for. That is why "schema public" can be expected in the list for pgmy_cache.
        if (object.GetObjectType() == OBJ_SCHEMA) {
            texts.push_back("schema " + U8(object.name));
            continue;
        }
        if (U8(object.owner) != schema) {
            continue;
        }
        // Types not named here, sequences among them, all become "other", so a test that cares
        // about such a type has to look at the cached objects directly.
        const char* kind = object.GetObjectType() == OBJ_TABLE       ? "table"
                           : object.GetObjectType() == OBJ_VIEW      ? "view"
                           : object.GetObjectType() == OBJ_FUNCTION  ? "function"
                           : object.GetObjectType() == OBJ_PROCEDURE ? "procedure"
                           : object.GetObjectType() == OBJ_TRIGGER   ? "trigger"
                                                                     : "other";
        texts.push_back(std::string(kind) + " " + U8(object.name) + (object.IsSystem() ? " system" : ""));
    }
    return texts;
}

// Gives each foreign key as one line, referencing table first, for example "fk_orders_cust: orders
// (region,cust) -> customers (region,id)". The column lists arrive already joined by commas and
// are copied as they are. Both ends of a key are dereferenced, so each key must have its two
// tables set.
std::vector<std::string> ForeignKeyTexts(CSQLScriptor& dialect, CDbCommand& command) {
    std::vector<std::string> texts;
    const KArray<SForeignKey>& keys = dialect.GetForeignKeys(&command);
    for (int index = 0; index < keys.GetCount(); ++index) {
        const SForeignKey& key = keys[index];
        texts.push_back(U8(key.keyName) + ": " + U8(key.first->name) + " (" + U8(key.columns) + ") -> " +
                        U8(key.second->name) + " (" + U8(key.referencedColumns) + ")");
    }
    return texts;
}

// Works through one session from start to end, and the steps depend on each other: the marker
// table made early on is read after the schema switch and again for the text plan, and the schema
// is dropped last.
TEST(PgMyDialectPg, ConnectsRunsAndSwitchesSchema) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    // The session works on the dialect it is given, so the dialect is declared first. Locals are
    // destroyed in reverse order, which keeps the dialect alive until the session is gone.
    SDialectSession session(pg, DBMS_POSTGRESQL, u"psqlodbcw.so", dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    ASSERT_TRUE(session.detected);

    SDBDataSet rows;
    ASSERT_TRUE(session.Run(u"SELECT current_setting('server_version_num')", rows)) << session.Messages();
    ASSERT_EQ(rows.GetRowCount(), 1);
    // The number found by version detection is compared with the server's own setting instead of a
    // constant, so the check holds for whichever server the environment names.
    EXPECT_EQ(std::to_string(dialect.ServerVersionNumber), CellText(rows, 0, 0));
    EXPECT_EQ(dialect.VersionLevel, 1);
    EXPECT_FALSE(dialect.IsGreenplum);
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_STATEMENT_END)), ";\n");

    // Removes what an interrupted earlier run may have left, so that the CREATE SCHEMA after it
    // cannot fail on a duplicate. CASCADE takes the tables inside along.
    ASSERT_TRUE(session.Run(u"DROP SCHEMA IF EXISTS pgmy_a CASCADE")) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE SCHEMA pgmy_a")) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE pgmy_a.marker (n int)")) << session.Messages();
    ASSERT_TRUE(session.Run(u"INSERT INTO pgmy_a.marker VALUES (42)")) << session.Messages();

    // For this dialect the "current database" is a schema on the search path; the connection
    // itself stays in the same database.
    ASSERT_TRUE(dialect.SetCurrentDatabase(&session.command, u"pgmy_a")) << session.Messages();
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&session.command)), "pgmy_a");
    // The table is named without its schema on purpose: marker is found only if the server's
    // search path really changed, so the 42 proves more than the name read back by the dialect.
    ASSERT_TRUE(session.Run(u"SELECT current_schema(), (SELECT n FROM marker)", rows)) << session.Messages();
    EXPECT_EQ(CellText(rows, 0, 0), "pgmy_a");
    EXPECT_EQ(CellText(rows, 0, 1), "42");
    // Switching again replaces the schema this dialect put at the head.
    ASSERT_TRUE(dialect.SetCurrentDatabase(&session.command, u"public")) << session.Messages();
    // current_schema() would show only the head of the path. The whole path is read here, so a
    // pgmy_a left behind "public" would be noticed too.
    ASSERT_TRUE(session.Run(u"SHOW search_path", rows)) << session.Messages();
    EXPECT_EQ(CellText(rows, 0, 0).find("pgmy_a"), std::string::npos) << CellText(rows, 0, 0);

    // A text plan is the server's EXPLAIN output as rows.
    dialect.ExecFlags |= EXEC_TEXT_PLAN;
    ASSERT_TRUE(session.Run(u"SELECT * FROM pgmy_a.marker", rows)) << session.Messages();
    // The flag lives in the dialect and applies to each statement run while it is set. Left on,
    // the statements below would be explained as well.
    dialect.ExecFlags &= ~EXEC_TEXT_PLAN;
    ASSERT_GE(rows.GetRowCount(), 1);
    // The marker table has no index, so the plan can only scan it sequentially, and the first row
    // of the plan says so.
    EXPECT_NE(CellText(rows, 0, 0).find("Seq Scan"), std::string::npos) << CellText(rows, 0, 0);

    // A failing statement fails with the server's message.
    EXPECT_FALSE(session.Run(u"SELECT * FROM pgmy_no_such_table"));
    EXPECT_NE(session.Messages().find("pgmy_no_such_table"), std::string::npos) << session.Messages();
    // Besides cleaning up, this shows that the session can still run statements after the failed
    // one.
    ASSERT_TRUE(session.Run(u"DROP SCHEMA pgmy_a CASCADE")) << session.Messages();
}

TEST(PgMyDialectPg, ObjectCacheListsTheSchema) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, u"psqlodbcw.so", dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    // The statements run in order of dependency: customers before the foreign key that refers to
    // it, orders before its view and trigger, and the trigger function before the trigger.
    ASSERT_TRUE((session.RunEach({
        u"DROP SCHEMA IF EXISTS pgmy_cache CASCADE",
        u"CREATE SCHEMA pgmy_cache",
        u"CREATE TABLE pgmy_cache.customers (region int, id int, name varchar(20), PRIMARY KEY (region, id))",
        u"CREATE TABLE pgmy_cache.orders (no int PRIMARY KEY, region int, cust int, "
        u"CONSTRAINT fk_orders_cust FOREIGN KEY (region, cust) REFERENCES pgmy_cache.customers (region, id))",
        u"CREATE VIEW pgmy_cache.big_orders AS SELECT * FROM pgmy_cache.orders WHERE no > 100",
        u"CREATE SEQUENCE pgmy_cache.order_numbers",
        u"CREATE FUNCTION pgmy_cache.twice (n int) RETURNS int AS $$ SELECT n * 2; $$ LANGUAGE sql",
        u"CREATE FUNCTION pgmy_cache.touch () RETURNS trigger AS $$ BEGIN RETURN NEW; END; $$ LANGUAGE plpgsql",
        u"CREATE TRIGGER orders_touch BEFORE INSERT ON pgmy_cache.orders FOR EACH ROW "
        u"EXECUTE PROCEDURE pgmy_cache.touch()",
    })));
    SDBDataSet unused;
    ASSERT_TRUE(dialect.LoadObjectCache(&session.command, u"pgmy_cache", nullptr, unused, 0));
    // A superset match is used because the cache holds more than the objects named here, such as
    // the function touch and the trigger.
    EXPECT_THAT(CachedObjects(dialect, "pgmy_cache"),
                IsSupersetOf(std::vector<std::string>{"table customers", "table orders", "view big_orders",
                                                      "function twice", "schema pgmy_cache", "schema public"}));
    // CachedObjects would call the sequence "other", so its type and name are checked on the
    // objects themselves. The flag stays true once one object matches.
    bool sequence_found = false;
    for (const SDbObject& object : dialect.Objects) {
        sequence_found |= object.GetObjectType() == OBJ_SEQUENCE && U8(object.name) == "order_numbers";
    }
    EXPECT_TRUE(sequence_found);
    // The load above named only pgmy_cache, yet the system catalog's tables are cached with it and
    // carry the system flag.
    EXPECT_THAT(CachedObjects(dialect, "pg_catalog"), Contains("table pg_class system"));
    // The key has two columns whose names differ in part, so this also checks the pairing: region
    // goes with region, and cust with id.
    EXPECT_THAT(ForeignKeyTexts(dialect, session.command),
                Contains("fk_orders_cust: orders (region,cust) -> customers (region,id)"));

    // Catalog operations of the schema run through the templates.
    SDbObject schema;
    schema.Set(u"pgmy_cache", u"pgmy_cache", nullptr, nullptr, OBJ_SCHEMA, 0);
    SDBDataSet tables;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, schema, tables, OP_TABLES, 0)) << session.Messages();
    // The schema has two tables, customers and orders. The view and the sequence must not be
    // counted, and customers comes first.
    ASSERT_EQ(tables.GetRowCount(), 2);
    EXPECT_EQ(CellText(tables, 0, 0), "customers");
    SDBDataSet unsupported;
    // An operation the dialect has no query for returns false and puts the operation's number in
    // the message, here 20 for OP_SYNONYMS.
    EXPECT_FALSE(dialect.RunCatalogOperation(&session.command, schema, unsupported, OP_SYNONYMS, 0));
    EXPECT_NE(session.Messages().find("This operation is not supported. Index: 20"), std::string::npos)
        << session.Messages();

    // Every catalog query of the template file runs on the server for an
    // object of its kind (the Greenplum-only ones excepted).
    const SDbObject* found_orders = nullptr;
    // These point into the dialect's object cache and not to copies, so the cache must not be
    // loaded again while they are in use.
    const SDbObject* found_twice = nullptr;
    const SDbObject* found_view = nullptr;
    const SDbObject* found_trigger = nullptr;
    // Only the name is compared, neither owner nor type. A later object of the same name replaces
    // an earlier one, and a pointer stays null if nothing matches.
    for (const SDbObject& object : dialect.Objects) {
        const std::string name = U8(object.name);
        found_orders = name == "orders" ? &object : found_orders;
        found_twice = name == "twice" ? &object : found_twice;
        found_view = name == "big_orders" ? &object : found_view;
        found_trigger = name == "orders_touch" ? &object : found_trigger;
    }
    ASSERT_TRUE(found_orders && found_twice && found_view && found_trigger);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the parent text begins with "twice_".
    EXPECT_EQ(U8(found_twice->parent).rfind("twice_", 0), 0u) << U8(found_twice->parent);
    struct SOperationCase {
        const SDbObject* object;
        int operation;
        int min_rows;
    };
    // The last number is a lower bound, since the server may hold other objects: orders has the
    // columns no, region and cust, hence 3, and twice and touch make 2 functions. A bound of 0
    // asks only that the query succeeds. Begin and rollback stand last and in this order, so the
    // transaction is closed again before the schema is dropped.
    const SOperationCase kOperations[] = {
        {&schema, OP_DATABASES, 2},
        {&schema, OP_USERS, 1},
        {&schema, OP_VIEWS, 1},
        {&schema, OP_FUNCTIONS, 2},
        {&schema, OP_TRIGGERS, 1},
        {&schema, OP_SEQUENCES, 1},
        {&schema, OP_PROCESSES, 1},
        {&schema, OP_LOCKS, 1},
        {&schema, 10009, 0},
        {&schema, 10010, 1},
        {&schema, 10011, 2},
        {&schema, OP_FOREIGN_KEY_LIST, 2},
        {found_orders, OP_COLUMNS, 3},
        {found_orders, OP_INDEX_LAYOUT, 2},
        {found_orders, 10000, 1},
        {found_orders, 10004, 0},
        {found_orders, 10005, 0},
        {found_orders, OP_PERMISSIONS, 0},
        {found_twice, OP_FUNCTION_PARAMETERS, 1},
        {found_twice, 10001, 1},
        {found_trigger, 10002, 1},
        {found_view, 10003, 1},
        {&schema, OP_BEGIN_TRANSACTION, 0},
        {&schema, OP_ROLLBACK, 0},
    };
    // EXPECT instead of ASSERT lets the remaining operations run after one fails. The trace names
    // the operation and object, and the query text is printed with the server's message. Each pass
    // has its own result set.
    for (const SOperationCase& c : kOperations) {
        SCOPED_TRACE(testing::Message() << "operation " << c.operation << " on " << U8(c.object->name));
        SDBDataSet result;
        EXPECT_TRUE(dialect.RunCatalogOperation(&session.command, *c.object, result, c.operation, 0))
            << session.Messages() << "\n"
            << U8(dialect.QueryText.GetString());
        EXPECT_GE(result.GetRowCount(), c.min_rows);
    }
    ASSERT_TRUE(session.Run(u"DROP SCHEMA pgmy_cache CASCADE")) << session.Messages();
}

TEST(PgMyDialectMariaDb, ConnectsRunsAndSwitchesDatabase) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    CMySqlScriptor dialect;
    SDialectSession session(mariadb, DBMS_MYSQL, u"libmaodbc.so", dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    ASSERT_TRUE(session.detected);
    EXPECT_EQ(dialect.VersionLevel, 0);
    EXPECT_EQ(U8(dialect.GetDialectString(DIALECT_STATEMENT_END)), ";\n");
    // Before any switch, the session must already be in the database named by the environment.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&session.command)), mariadb.database);

    SDBDataSet rows;
    ASSERT_TRUE(session.Run(u"SELECT 6 * 7", rows)) << session.Messages();
    EXPECT_EQ(CellText(rows, 0, 0), "42");

    ASSERT_TRUE(dialect.SetCurrentDatabase(&session.command, U16(mariadb.scratch_database).c_str()))
        << session.Messages();
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&session.command)), mariadb.scratch_database);
    // Without a command there is no server to ask, so this answer has to come from what the
    // dialect remembers of the last switch.
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(nullptr)), mariadb.scratch_database);
    // A switch to an unknown database must fail and change nothing: the server still reports the
    // scratch database afterwards.
    EXPECT_FALSE(dialect.SetCurrentDatabase(&session.command, u"pgmy_no_such_database"));
    EXPECT_EQ(U8(dialect.GetCurrentDatabase(&session.command)), mariadb.scratch_database);
    // Goes back to the database the session started in, using a plain successful switch after the
    // failed one.
    ASSERT_TRUE(dialect.SetCurrentDatabase(&session.command, U16(mariadb.database).c_str())) << session.Messages();

    dialect.ExecFlags |= EXEC_TEXT_PLAN;
    ASSERT_TRUE(session.Run(u"SELECT 1", rows)) << session.Messages();
    dialect.ExecFlags &= ~EXEC_TEXT_PLAN;
    // SELECT 1 itself gives a single column, so three or more columns can only come from the plan.
    EXPECT_GE(rows.GetColumnCount(), 3) << "EXPLAIN's columns";
}

TEST(PgMyDialectMariaDb, ObjectCacheListsTheDatabase) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    CMySqlScriptor dialect;
    SDialectSession session(mariadb, DBMS_MYSQL, u"libmaodbc.so", dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // The objects live in the shared test database, hence the pgmy_ prefix and the separate drops.
    // The view goes first, and orders goes before customers because its foreign key refers to that
    // table. The trigger needs no drop of its own, as it goes with its table. The primary key is
    // (id, region) although region is the first column, so that mixed-up orders show in the checks
    // below.
    ASSERT_TRUE((session.RunEach({
        u"DROP VIEW IF EXISTS pgmy_big_orders",
        u"DROP TABLE IF EXISTS pgmy_orders",
        u"DROP TABLE IF EXISTS pgmy_customers",
        u"DROP PROCEDURE IF EXISTS pgmy_totals",
        u"CREATE TABLE pgmy_customers (region INT NOT NULL, id INT UNSIGNED NOT NULL AUTO_INCREMENT, "
        u"name VARCHAR(30), PRIMARY KEY (id, region), UNIQUE KEY uq_name (name))",
        u"CREATE TABLE pgmy_orders (no INT PRIMARY KEY, region INT, cust INT UNSIGNED, note VARCHAR(20), "
        u"KEY ix_note (note, region), "
        u"CONSTRAINT fk_orders_cust FOREIGN KEY (cust, region) REFERENCES pgmy_customers (id, region))",
        u"CREATE VIEW pgmy_big_orders AS SELECT * FROM pgmy_orders WHERE no > 100",
        u"CREATE PROCEDURE pgmy_totals (IN r INT, OUT total INT) BEGIN SELECT COUNT(*) INTO total FROM "
        u"pgmy_orders WHERE region = r; END",
        u"CREATE TRIGGER pgmy_orders_bi BEFORE INSERT ON pgmy_orders FOR EACH ROW SET NEW.note = UPPER(NEW.note)",
    })));
    // Kept in a named variable because its c_str() is passed to many calls below; the pointer of a
    // temporary would not outlive its statement.
    const std::u16string database = U16(mariadb.database);
    SDBDataSet unused;
    ASSERT_TRUE(dialect.LoadObjectCache(&session.command, database.c_str(), nullptr, unused, 0));
    EXPECT_THAT(
        CachedObjects(dialect, mariadb.database.c_str()),
        IsSupersetOf(std::vector<std::string>{"table pgmy_customers", "table pgmy_orders", "view pgmy_big_orders",
                                              "procedure pgmy_totals", "schema " + mariadb.database}));
    EXPECT_THAT(CachedObjects(dialect, "information_schema"), Contains("view TABLES system"));
    EXPECT_THAT(ForeignKeyTexts(dialect, session.command),
                Contains("fk_orders_cust: pgmy_orders (cust,region) -> pgmy_customers (id,region)"));

    // The readers over the server's own answers.
    SDbObject orders;
    // The objects for the calls below are built by hand from database, name and type instead of
    // being looked up in the cache.
    orders.Set(database.c_str(), database.c_str(), u"pgmy_orders", nullptr, OBJ_TABLE, 0);
    SDBDataSet keys;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, orders, keys, OP_INDEX_LAYOUT, 0)) << session.Messages();
    std::vector<std::string> definitions;
    for (int row = 0; row < keys.GetRowCount(); ++row) {
        // This column holds a finished clause for each key, ready for a CREATE TABLE, such as "KEY
        // ix_note (note, region)". Primary, secondary and foreign keys come from the same
        // operation.
        definitions.push_back(CellText(keys, row, INDEX_DDL));
    }
    EXPECT_THAT(definitions, Contains("PRIMARY KEY (no)"));
    EXPECT_THAT(definitions, Contains("KEY ix_note (note, region)"));
    EXPECT_THAT(
        definitions,
        Contains("CONSTRAINT fk_orders_cust FOREIGN KEY (cust, region) REFERENCES pgmy_customers (id, region)"));

    SDbObject customers;
    customers.Set(database.c_str(), database.c_str(), u"pgmy_customers", nullptr, OBJ_TABLE, 0);
    SDBDataSet columns;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, customers, columns, OP_COLUMNS, 0)) << session.Messages();
    ASSERT_EQ(columns.GetRowCount(), 3);
    // Rows follow the table's column order: 0 is region, 1 is id and 2 is name. The suffix begins
    // with its own blank, so type and suffix join directly to "INT UNSIGNED NOT NULL
    // auto_increment".
    EXPECT_EQ(CellText(columns, 1, COLDESC_DDL_TYPE), "INT UNSIGNED");
    EXPECT_EQ(CellText(columns, 1, COLDESC_DDL_SUFFIX), " NOT NULL auto_increment");
    EXPECT_EQ(CellText(columns, 2, COLDESC_DDL_TYPE), "VARCHAR (30)");
    SDBDataSet key_columns;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, customers, key_columns, OP_KEY_COLUMNS, 0));
    ASSERT_EQ(key_columns.GetRowCount(), 2);
    // Key columns come in the order of the key, id then region, which is the reverse of their
    // order in the table.
    EXPECT_EQ(CellText(key_columns, 0, 0), "id");
    EXPECT_EQ(CellText(key_columns, 1, 0), "region");

    SDbObject totals;
    totals.Set(database.c_str(), database.c_str(), u"pgmy_totals", nullptr, OBJ_PROCEDURE, 0);
    CString script;
    SDBDataSet parameters;
    // The IN parameter r becomes the placeholder <r,INT,> for the user to fill in. The OUT
    // parameter total becomes the variable @total, which is set to NULL before the call and
    // selected after it. The two checks leave open only how the database name before the procedure
    // is written.
    ASSERT_TRUE(dialect.GenerateExecScript(script, &session.command, totals, parameters, 0, 0));
    EXPECT_THAT(U8(script.GetString()), ::testing::StartsWith("SET @total = NULL;\nCALL "));
    EXPECT_THAT(U8(script.GetString()), ::testing::EndsWith(".pgmy_totals (<r,INT,>, @total);\nSELECT @total;\n\n"));

    // Every catalog query of the template file runs on the server.
    SDbObject db_entry;
    db_entry.Set(database.c_str(), database.c_str(), database.c_str(), nullptr, OBJ_SCHEMA, 0);
    SDbObject view;
    view.Set(database.c_str(), database.c_str(), u"pgmy_big_orders", nullptr, OBJ_VIEW, 0);
    struct SOperationCase {
        const SDbObject* object;
        int operation;
        int min_rows;
    };
    // Lower bounds again: the procedure has the parameters r and total, hence 2, and the view
    // shows the four columns of pgmy_orders. The transaction opened near the end is rolled back by
    // the last entry.
    const SOperationCase kOperations[] = {
        {&db_entry, OP_DATABASES, 2},
        {&db_entry, OP_PROCESSES, 1},
        {&db_entry, OP_USERS, 1},
        {&db_entry, OP_DATABASE_FILES, 1},
        {&db_entry, OP_TABLES, 2},
        {&db_entry, OP_VIEWS, 1},
        {&db_entry, OP_PROCEDURES, 1},
        {&db_entry, OP_FUNCTIONS, 0},
        {&db_entry, OP_TRIGGERS, 0},
        {&db_entry, 10000, 10},
        {&db_entry, 10001, 10},
        {&db_entry, 10002, 10},
        {&db_entry, OP_FOREIGN_KEY_LIST, 2},
        {&orders, 10003, 2},
        {&orders, OP_PERMISSIONS, 0},
        {&totals, OP_PROCEDURE_PARAMETERS, 2},
        {&view, OP_COLUMNS, 4},
        {&orders, 10004, 0},
        {&db_entry, OP_BEGIN_TRANSACTION, 0},
        {&db_entry, OP_ROLLBACK, 0},
    };
    for (const SOperationCase& c : kOperations) {
        SCOPED_TRACE(testing::Message() << "operation " << c.operation << " on " << U8(c.object->name));
        SDBDataSet result;
        EXPECT_TRUE(dialect.RunCatalogOperation(&session.command, *c.object, result, c.operation, 0))
            << session.Messages() << "\n"
            << U8(dialect.QueryText.GetString());
        EXPECT_GE(result.GetRowCount(), c.min_rows);
    }

    // The dialect's own table scripts, run on the scratch database, give
    // tables the server describes exactly as the originals.
    const std::u16string scratch = U16(mariadb.scratch_database);
    // The table name is not qualified, so the answer depends on the current database: the same
    // call reads the copy or the original according to the last USE. The definition is in the
    // second column. A failed statement is recorded as a test failure and gives an empty text.
    auto show_create = [&session](const std::u16string& table) {
        SDBDataSet shown;
        EXPECT_TRUE(session.Run((u"SHOW CREATE TABLE " + table).c_str(), shown)) << session.Messages();
        return shown.GetRowCount() == 1 ? CellText(shown, 0, 1) : std::string();
    };
    SDbObject trigger;
    trigger.Set(database.c_str(), database.c_str(), u"pgmy_orders_bi", nullptr, OBJ_TRIGGER, 0);
    std::vector<CString> scripts;
    // The scripts are run later in this same order, so each object must follow those it needs:
    // customers, then orders with its foreign key, then the view, procedure and trigger. The
    // trigger also has to stay last because the check after the loop reads the final script.
    for (const SDbObject* object : {&customers, &orders, &view, &totals, &trigger}) {
        // Emptied on each pass so that a stored script holds one object only.
        dialect.ScriptText.Empty();
        SDBDataSet scratch_set;
        ASSERT_TRUE(dialect.GenerateDDL(&session.command, *object, scratch_set, SCRIPT_CREATE, 0))
            << session.Messages();
        EXPECT_THAT(U8(dialect.ScriptText.GetString()), ::testing::HasSubstr(U8(object->name)));
        scripts.push_back(dialect.ScriptText);
    }
    // The trigger's statement as the server kept it, so that the copy keeps the same text.
    EXPECT_EQ(U8(scripts.back().GetString()),
              "CREATE DEFINER=`" + mariadb.user +
                  "`@`%` TRIGGER pgmy_orders_bi BEFORE INSERT ON pgmy_orders FOR EACH ROW SET NEW.note = "
                  "UPPER(NEW.note);\n\n");
    // The scripts were generated while the original database was current. From here on,
    // unqualified names mean the scratch database, so running them creates copies and leaves the
    // originals alone.
    ASSERT_TRUE(session.Run((u"USE " + scratch).c_str())) << session.Messages();
    // These results are ignored, as the drops only clear remains of an earlier run. Orders again
    // goes before customers because of the foreign key.
    session.Run(u"DROP VIEW IF EXISTS pgmy_big_orders");
    session.Run(u"DROP PROCEDURE IF EXISTS pgmy_totals");
    session.Run(u"DROP TABLE IF EXISTS pgmy_orders");
    session.Run(u"DROP TABLE IF EXISTS pgmy_customers");
    for (const CString& script : scripts) {
        ASSERT_TRUE(session.Run(script.GetString())) << session.Messages() << "\n" << U8(script.GetString());
    }
    SDBDataSet copied_trigger;
    // Both databases now have a trigger of this name, so the query is limited to the current one.
    // ACTION_STATEMENT holds only the trigger's body, without the CREATE TRIGGER part.
    ASSERT_TRUE(session.Run(u"SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                            u"database() AND TRIGGER_NAME = 'pgmy_orders_bi'",
                            copied_trigger));
    ASSERT_EQ(copied_trigger.GetRowCount(), 1);
    EXPECT_EQ(CellText(copied_trigger, 0, 0), "SET NEW.note = UPPER(NEW.note)");
    session.Run(u"DROP VIEW IF EXISTS pgmy_big_orders");
    session.Run(u"DROP PROCEDURE IF EXISTS pgmy_totals");
    // The copies' definitions must be read before the USE below, after which the same names mean
    // the original tables.
    const std::string copied_customers = show_create(u"pgmy_customers");
    const std::string copied_orders = show_create(u"pgmy_orders");
    ASSERT_TRUE(session.Run((u"USE " + database).c_str())) << session.Messages();
    EXPECT_EQ(copied_customers, show_create(u"pgmy_customers"));
    EXPECT_EQ(copied_orders, show_create(u"pgmy_orders"));

    // With "UseSHOW" the script is the server's own text.
    dialect.ExecFlags |= EXEC_USE_SHOW;
    // The text still holds the trigger's script from the loop above and has to be emptied before
    // the exact comparison.
    dialect.ScriptText.Empty();
    SDBDataSet shown_set;
    ASSERT_TRUE(dialect.GenerateDDL(&session.command, customers, shown_set, SCRIPT_CREATE, 0));
    // The dialect adds only the statement end and a blank line to the server's text.
    EXPECT_EQ(U8(dialect.ScriptText.GetString()), show_create(u"pgmy_customers") + ";\n\n");
    dialect.ExecFlags &= ~EXEC_USE_SHOW;

    // Removes the view before its table and orders before customers. There is no IF EXISTS here,
    // so the test also fails if one of the originals has disappeared on the way.
    EXPECT_TRUE((session.RunEach({u"DROP VIEW pgmy_big_orders", u"DROP TABLE pgmy_orders", u"DROP TABLE pgmy_customers",
                                  u"DROP PROCEDURE pgmy_totals"})));
}

} // namespace
