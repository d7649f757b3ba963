// The PostgreSQL dialect's session on the throw-away server: switching the
// current schema (the head of the search_path), plans through
// ExecuteStatement, scripts split by the dialect and run statement by
// statement, and a password change followed by a login with the new
// password.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialects/catalog_operations.h"
#include "dialects/object_cache.h"
#include "dialects/object_script.h"
#include "dialects/odbc_tests/tests/dialect_session.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/remaining_script.h"
#include "platform/core/user_prompt.h"

namespace {

// Drives the PostgreSQL scriptor over ODBC against a running server. A test builds the server
// environment, then a dialect, then a session that takes both; the session runs plain SQL, while
// the dialect's own calls work on session.command, so both see one connection and its state. Setup
// drops leftovers with IF EXISTS before creating its objects, so a run that stopped half way does
// not block the next. ASSERT guards the steps later lines depend on; EXPECT lets a test go on to
// its cleanup. The dialect's ExecFlags and cached Objects carry over between the calls of one
// test, which makes the order of steps matter.
constexpr const char16_t* kDriver = u"psqlodbcw.so";

// The head of a search_path text, without blanks.
std::string PathHead(const std::string& path) {
    // Without a comma find gives npos, and substr then takes the whole path: a path of one schema
    // is its own head.
    std::string head = path.substr(0, path.find(','));
    // An empty or blank head has no other character, so npos erases all of it and the result is
    // empty.
    head.erase(0, head.find_first_not_of(' '));
    return head;
}

// Checks a switch from four sides: the name the dialect reports, the path the server shows, the
// schema the server resolves, and the table an unqualified name reaches.
TEST(PostgreSqlLivePg, SwitchesBetweenSchemasIncludingAMixedCaseOne) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, kDriver, dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // One name is the beginning of another (sales, sales_archive) and one needs quotes to keep its
    // case. Each marker table holds the name of its own schema, so reading it tells which schema
    // was searched.
    ASSERT_TRUE((session.RunEach({
        u"DROP SCHEMA IF EXISTS sales CASCADE",
        u"DROP SCHEMA IF EXISTS sales_archive CASCADE",
        u"DROP SCHEMA IF EXISTS \"SalesEast\" CASCADE",
        u"CREATE SCHEMA sales",
        u"CREATE SCHEMA sales_archive",
        u"CREATE SCHEMA \"SalesEast\"",
        u"CREATE TABLE sales.marker AS SELECT 'sales'::text AS origin",
        u"CREATE TABLE sales_archive.marker AS SELECT 'sales_archive'::text AS origin",
        u"CREATE TABLE \"SalesEast\".marker AS SELECT 'SalesEast'::text AS origin",
    })));
    // Read before the first switch, as the tail that later paths are compared with.
    const std::string first_path = session.Value(u"SHOW search_path");

    // Each switch puts the schema at the head in place of the one before;
    // the rest of the path stays as the server had it.
    const struct {
        // The bare name as the dialect takes it, without quotes and with its case kept.
        const char16_t* schema;
        const char* head; // as the server writes the path
    } kSwitches[] = {
        {u"sales", "sales"}, {u"sales_archive", "sales_archive"}, {u"SalesEast", "\"SalesEast\""}, {u"sales", "sales"},
        {u"sales", "sales"}, // already at the head: nothing sent
    };
    // The order counts, since a switch starts from the path the one before left: the fourth has to
    // replace a quoted head, and the fifth finds its schema there already.
    for (const auto& c : kSwitches) {
        SCOPED_TRACE(U8(c.schema));
        ASSERT_TRUE(dialect.SetCurrentDatabase(&session.command, c.schema)) << session.Messages();
        EXPECT_EQ(U8(dialect.GetCurrentDatabase(&session.command)), U8(c.schema));
        const std::string path = session.Value(u"SHOW search_path");
        EXPECT_EQ(PathHead(path), c.head) << path;
        // With a first path of "$user", public, the switch to sales gives sales, "$user", public,
        // and the text after the first comma is the old path behind one blank. Had the second
        // switch kept the old head, sales would show up in this tail.
        EXPECT_EQ(path.substr(path.find(',') + 1), " " + first_path) << path;
        // The server passes over path entries that name no schema, so a mixed-case name folded to
        // lower case would give another answer here.
        EXPECT_EQ(session.Value(u"SELECT current_schema()"), U8(c.schema));
        EXPECT_EQ(session.Value(u"SELECT origin FROM marker"), U8(c.schema));
    }
    EXPECT_TRUE((session.RunEach(
        {u"DROP SCHEMA sales CASCADE", u"DROP SCHEMA sales_archive CASCADE", u"DROP SCHEMA \"SalesEast\" CASCADE"})));
}

// The object cache lists the current schema, or with "LoadAllSchemas" every
// schema; names written from it, mixed case included, reach the objects.
TEST(PostgreSqlLivePg, ObjectCacheOfTheCurrentOrEverySchema) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, kDriver, dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // The southern names need quotes for their capitals, and the view also for its blank. The two
    // rows, 1 and 2, give the sum checked further down.
    ASSERT_TRUE((session.RunEach({
        u"DROP SCHEMA IF EXISTS pglive_north CASCADE",
        u"DROP SCHEMA IF EXISTS \"PgLiveSouth\" CASCADE",
        u"CREATE SCHEMA pglive_north",
        u"CREATE SCHEMA \"PgLiveSouth\"",
        u"CREATE TABLE pglive_north.north_orders (n int)",
        u"CREATE TABLE \"PgLiveSouth\".\"Orders\" (\"Amount\" int)",
        u"INSERT INTO \"PgLiveSouth\".\"Orders\" VALUES (1), (2)",
        u"CREATE VIEW \"PgLiveSouth\".\"Big Orders\" AS SELECT * FROM \"PgLiveSouth\".\"Orders\"",
    })));
    ASSERT_TRUE(dialect.SetCurrentDatabase(&session.command, u"pglive_north")) << session.Messages();
    // Compares the whole name, case included, but not the owner, so the test's names must differ
    // across schemas. The pointer leads into dialect.Objects itself, which is why entries are
    // looked up again after a reload.
    auto find = [&dialect](const char* name) -> const SDbObject* {
        for (const SDbObject& object : dialect.Objects) {
            if (U8(object.name) == name) {
                return &object;
            }
        }
        return nullptr;
    };
    // A temporary table lives in a schema of the session's own, not in pglive_north, and goes away
    // with the session; that is why the cleanup does not drop it.
    ASSERT_TRUE(session.Run(u"CREATE TEMPORARY TABLE pglive_scratch (n int)")) << session.Messages();
    // The load call wants a data set; nothing here reads it.
    SDBDataSet unused;
    ASSERT_TRUE(dialect.LoadObjectCache(&session.command, u"pglive_north", nullptr, unused, 0));
    EXPECT_NE(find("north_orders"), nullptr);
    // The southern table exists but is not in the current schema, so without the flag it must stay
    // out of the list.
    EXPECT_EQ(find("Orders"), nullptr);
    // The session's temporary table is listed with the schema, marked.
    const SDbObject* scratch = find("pglive_scratch");
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->type, OBJ_TABLE);
    EXPECT_EQ(scratch->flags & 0x1, 0x1);

    // Stays set for the rest of the test. The next load passes the same schema name, so the flag
    // alone accounts for the longer list.
    dialect.ExecFlags |= EXEC_LOAD_ALL_SCHEMAS;
    ASSERT_TRUE(dialect.LoadObjectCache(&session.command, u"pglive_north", nullptr, unused, 0));
    ASSERT_NE(find("north_orders"), nullptr);
    EXPECT_NE(find("pglive_scratch"), nullptr);
    const SDbObject* south_orders = find("Orders");
    const SDbObject* south_view = find("Big Orders");
    ASSERT_TRUE(south_orders != nullptr && south_view != nullptr);
    EXPECT_EQ(U8(south_orders->owner), "PgLiveSouth");
    EXPECT_TRUE(dialect.MatchesOwnerFilter(*south_orders, nullptr, 0x1));
    EXPECT_TRUE(dialect.HasCapability(CAP_QUALIFIED_NAMES));

    CString name;
    // The current schema is still pglive_north, so NAME_OWNER_IF_OTHER has to write the owner of
    // this table. Copying the result to a std::string keeps it apart from the name buffer.
    const std::string written = U8(dialect.FormatQualifiedName(*south_orders, name, NAME_OWNER_IF_OTHER | NAME_QUOTED));
    EXPECT_EQ(written, "\"PgLiveSouth\".\"Orders\"");
    // Proves the written name on the server: unquoted, it would be folded to pglivesouth.orders,
    // which does not exist. The rows 1 and 2 add up to 3.
    EXPECT_EQ(session.Value(U16("SELECT sum(\"Amount\") FROM " + written).c_str()), "3");

    // The catalog queries of a mixed-case schema's objects.
    SDBDataSet definition;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, *south_view, definition, 10003, 0))
        << session.Messages() << "\n"
        << U8(dialect.QueryText.View());
    ASSERT_EQ(definition.GetRowCount(), 1);
    // The view was created with SELECT *, which the server stores as the columns it stood for, so
    // the definition must name the quoted column.
    EXPECT_NE(U8(definition.GetValueText(0, 0)).find("\"Amount\""), std::string::npos);
    SDBDataSet columns;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, *south_orders, columns, OP_COLUMNS, 0))
        << session.Messages();
    // The table has the single column "Amount", hence one row.
    EXPECT_EQ(columns.GetRowCount(), 1);

    EXPECT_TRUE((session.RunEach({u"DROP SCHEMA pglive_north CASCADE", u"DROP SCHEMA \"PgLiveSouth\" CASCADE"})));
}

// A key name is unique only on its table: three tables each with a key
// "fk_same" give exactly their own three keys, a key of two columns pairs
// them in the key's order (not the referenced table's).
TEST(PostgreSqlLivePg, ForeignKeysOfTheSameNameOnDifferentTables) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, kDriver, dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // Table e makes the possible column orders differ: its columns are declared u, v, its key
    // lists v, u, and the unique key it refers to is declared q, p. Pairing by table position or
    // by the order of that unique key would therefore not give v with p and u with q.
    ASSERT_TRUE((session.RunEach({
        u"DROP SCHEMA IF EXISTS pglive_keys CASCADE",
        u"CREATE SCHEMA pglive_keys",
        u"CREATE TABLE pglive_keys.a (id int PRIMARY KEY)",
        u"CREATE TABLE pglive_keys.b (id int PRIMARY KEY)",
        u"CREATE TABLE pglive_keys.pq (p int, q int, UNIQUE (q, p))",
        u"CREATE TABLE pglive_keys.c (x int, CONSTRAINT fk_same FOREIGN KEY (x) REFERENCES pglive_keys.a)",
        u"CREATE TABLE pglive_keys.d (y int, CONSTRAINT fk_same FOREIGN KEY (y) REFERENCES pglive_keys.b)",
        u"CREATE TABLE pglive_keys.e (u int, v int, "
        u"CONSTRAINT fk_same FOREIGN KEY (v, u) REFERENCES pglive_keys.pq (p, q))",
    })));
    ASSERT_TRUE(dialect.SetCurrentDatabase(&session.command, u"pglive_keys")) << session.Messages();
    SDBDataSet unused;
    ASSERT_TRUE(dialect.LoadObjectCache(&session.command, u"pglive_keys", nullptr, unused, 0));
    std::vector<std::string> keys;
    // A reference to the array the dialect returns, not a copy; the loop turns it into plain texts
    // before the dialect is called again.
    const KArray<SForeignKey>& foreign_keys = dialect.GetForeignKeys(&session.command);
    for (int key_idx = 0; key_idx < foreign_keys.GetCount(); ++key_idx) {
        const SForeignKey& key = foreign_keys[key_idx];
        // first is the table that holds the key and second the one it refers to, so the key of c
        // reads "fk_same c(x)->a(id)".
        keys.push_back(U8(key.keyName) + " " + U8(key.first->name) + "(" + U8(key.columns) + ")->" +
                       U8(key.second->name) + "(" + U8(key.referencedColumns) + ")");
    }
    // Exactly these three in whatever order: a key matched by name alone, mixing the columns or
    // tables of its namesakes, would add or change an entry.
    EXPECT_THAT(
        keys, ::testing::UnorderedElementsAre("fk_same c(x)->a(id)", "fk_same d(y)->b(id)", "fk_same e(v,u)->pq(p,q)"));

    // The table's own script pairs the columns the same way.
    const SDbObject* table = nullptr;
    // The type is compared too, so that an object of another kind with this name is not scripted
    // in the table's place.
    for (const SDbObject& object : dialect.Objects) {
        if (U8(object.name) == "e" && object.type == OBJ_TABLE) {
            table = &object;
        }
    }
    ASSERT_NE(table, nullptr);
    SDBDataSet keys_layout;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, *table, keys_layout, OP_INDEX_LAYOUT, 0))
        << session.Messages();
    std::string definitions;
    // The rows' definitions are joined, so the check does not depend on which row holds the
    // foreign key.
    for (int row = 0; row < keys_layout.GetRowCount(); ++row) {
        definitions += U8(keys_layout.GetText(row, INDEX_DDL));
        definitions += "\n";
    }
    // The table referred to stands without a schema, as pglive_keys is the current one.
    EXPECT_NE(definitions.find("FOREIGN KEY (v, u) REFERENCES pq (p, q)"), std::string::npos) << definitions;
    EXPECT_TRUE(session.Run(u"DROP SCHEMA pglive_keys CASCADE")) << session.Messages();
}

// Table scripts asked for one after another read the later tables' catalog
// rows ahead, in one statement for many tables: each script must be the one
// the table gets when scripted by itself, and a table changed between two
// scripts must be scripted as it is now.
TEST(PostgreSqlLivePg, TablesScriptedInARunMatchEachScriptedAlone) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, kDriver, dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // Seven tables of differing shape (inheritance, partitions, identity and generated columns,
    // quoted names, no columns at all) plus t1 to t40 from the DO block, enough for reading ahead
    // to show. The table ref sits in a second schema, so one foreign key crosses schemas.
    ASSERT_TRUE((session.RunEach({
        u"DROP SCHEMA IF EXISTS pglive_run CASCADE",
        u"DROP SCHEMA IF EXISTS pglive_run_other CASCADE",
        u"CREATE SCHEMA pglive_run",
        u"CREATE SCHEMA pglive_run_other",
        u"CREATE TABLE pglive_run_other.ref (id int PRIMARY KEY, code char(4) UNIQUE)",
        u"CREATE TABLE pglive_run.base (id serial PRIMARY KEY, note text CHECK (note <> ''), "
        u"tags int4[], made timestamptz DEFAULT now())",
        u"CREATE TABLE pglive_run.child (extra numeric(10,2) DEFAULT 0, "
        u"CONSTRAINT child_pair CHECK (extra > 0 AND id > 0)) INHERITS (pglive_run.base)",
        u"CREATE TABLE pglive_run.\"Mixed Case\" (\"Key\" int, \"Other\" int, PRIMARY KEY (\"Key\", \"Other\"), "
        u"UNIQUE (\"Other\"), FOREIGN KEY (\"Key\") REFERENCES pglive_run_other.ref ON DELETE CASCADE)",
        u"CREATE TABLE pglive_run.parted (id int, at date) PARTITION BY RANGE (at)",
        u"CREATE TABLE pglive_run.parted_2026 PARTITION OF pglive_run.parted "
        u"FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')",
        u"CREATE TABLE pglive_run.stored (id bigint GENERATED ALWAYS AS IDENTITY, v varchar(30) COLLATE \"C\", "
        u"twice int GENERATED ALWAYS AS (length(v) * 2) STORED) WITH (fillfactor = 70)",
        u"CREATE TABLE pglive_run.empty_one ()",
        u"CREATE INDEX stored_v ON pglive_run.stored (lower(v) DESC)",
        u"DO $$ BEGIN FOR n IN 1..40 LOOP "
        u"EXECUTE format('CREATE TABLE pglive_run.t%s (id int PRIMARY KEY, up int REFERENCES pglive_run.base, "
        u"name varchar(20) NOT NULL CHECK (name <> %L))', n, 'x' || n); "
        u"EXECUTE format('CREATE INDEX t%s_name ON pglive_run.t%s (name, id)', n, n); END LOOP; END $$",
    })));
    ASSERT_TRUE(dialect.SetCurrentDatabase(&session.command, u"pglive_run")) << session.Messages();
    SDBDataSet unused;
    ASSERT_TRUE(dialect.LoadObjectCache(&session.command, u"pglive_run", nullptr, unused, 0));
    // These point into the object cache, so it must not be loaded again while they are in use.
    std::vector<const SDbObject*> tables;
    for (const SDbObject& object : dialect.Objects) {
        if (object.GetObjectType() == OBJ_TABLE && !object.IsSystem() && U8(object.owner) == "pglive_run") {
            tables.push_back(&object);
        }
    }
    // The 7 tables written out and the 40 from the loop; ref is left out by the owner filter.
    ASSERT_GE(tables.size(), 47U);
    constexpr DWORD kFlags = SCRIPT_CREATE | SCRIPT_DROP | SCRIPT_TERMINATOR | SCRIPT_DROP_BEFORE_CREATE |
                             SCRIPT_WITH_OWNER | SCRIPT_PHYSICAL;
    // Uses the same flags throughout, so that texts can be compared, and copies the text out
    // before the next call. A failure is an EXPECT because gtest's ASSERT cannot be used in a
    // function that returns a value; a null text becomes an empty string.
    const auto script = [&](const SDbObject& table) {
        SDBDataSet data_set;
        const char16_t* text = dialect.BuildObjectScript(&session.command, table, data_set, kFlags, 0);
        EXPECT_NE(text, nullptr) << U8(table.name) << ": " << session.Messages();
        return text != nullptr ? U8(text) : std::string();
    };

    const std::uint64_t before_run = session.command.ExecuteCount();
    std::vector<std::string> in_run;
    for (const SDbObject* table : tables) {
        in_run.push_back(script(*table));
    }
    const std::uint64_t run_statements = session.command.ExecuteCount() - before_run;
    // The division is a whole-number one: with 47 tables the limit is 11, so the run may take at
    // most 10 statements.
    EXPECT_LT(run_statements, tables.size() / 4) << "the run did not read ahead";
    for (std::size_t table_idx = 0; table_idx < tables.size(); ++table_idx) {
        // A statement between two scripts ends the run: each is read alone.
        ASSERT_TRUE(session.Run(u"SELECT 1")) << session.Messages();
        EXPECT_EQ(in_run[table_idx], script(*tables[table_idx])) << U8(tables[table_idx]->name);
    }

    // Asked for backwards, the rows read ahead go unused: the run soon reads
    // each table by itself again, with the same scripts.
    ASSERT_TRUE(session.Run(u"SELECT 1")) << session.Messages();
    // Taken after the SELECT 1, which is thus not counted.
    const std::uint64_t before_backwards = session.command.ExecuteCount();
    // Tests the index before lowering it, so the body sees the last index down to 0 and the
    // unsigned value is not used after it wraps.
    for (std::size_t table_idx = tables.size(); table_idx-- > 0;) {
        EXPECT_EQ(in_run[table_idx], script(*tables[table_idx])) << U8(tables[table_idx]->name);
    }
    // One statement a table and three to spare for rows read ahead in vain: 50 for 47 tables.
    EXPECT_LE(session.command.ExecuteCount() - before_backwards, tables.size() + 3);

    // Later tables were read ahead when the change came; their scripts show it.
    const auto find = [&](const char* name) {
        const auto found = std::find_if(tables.begin(), tables.end(),
                                        [name](const SDbObject* table) { return U8(table->name) == name; });
        return found != tables.end() ? *found : nullptr;
    };
    // In text order t1, t10 and t11 stand side by side, ahead of t2, so scripting the first two in
    // turn looks like a run that comes to t11 next.
    const SDbObject* first = find("t1");
    const SDbObject* second = find("t10");
    const SDbObject* changed = find("t11");
    ASSERT_TRUE(first != nullptr && second != nullptr && changed != nullptr);
    // Called for the effect on the reading ahead; the texts themselves are not needed.
    script(*first);
    script(*second);
    // The change has to come between the scripts of t10 and t11, or no older rows of t11 could be
    // waiting.
    ASSERT_TRUE(session.Run(u"ALTER TABLE pglive_run.t11 ADD COLUMN added_late int")) << session.Messages();
    EXPECT_NE(script(*changed).find("added_late"), std::string::npos);
    EXPECT_TRUE(session.Run(u"DROP SCHEMA pglive_run CASCADE")) << session.Messages();
    EXPECT_TRUE(session.Run(u"DROP SCHEMA pglive_run_other CASCADE")) << session.Messages();
}

// The plan modes turn a statement into its EXPLAIN. The actual plan runs
// the statement (EXPLAIN ANALYZE): a reading one gives its actual times, one
// that changes data is not sent at all, and says why.
TEST(PostgreSqlLivePg, PlansComeBackThroughExecuteStatement) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, kDriver, dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    ASSERT_TRUE(session.Run(u"DROP TABLE IF EXISTS pglive_plan")) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE pglive_plan (n int)")) << session.Messages();
    // Adds one row if it is really run, which the row count after each case would show.
    const char16_t* kInsert = u"INSERT INTO pglive_plan SELECT g FROM generate_series(1, 1) g";
    const struct {
        const char* name;
        DWORD mode;
        const char16_t* statement;
        // False where the dialect must refuse the statement; such a case needs no plan texts.
        bool runs;
        const char* in_plan;     // VERBOSE writes the output columns
        // Null skips the check.
        const char* not_in_plan; // only ANALYZE gives actual times
    } kCases[] = {
        {"text_plan", EXEC_TEXT_PLAN, kInsert, true, "Output: ", "actual time"},
        {"actual_plan_of_a_select", EXEC_ACTUAL_PLAN, u"SELECT count(*) FROM pglive_plan", true, "actual time",
         nullptr},
        {"actual_plan_of_an_insert", EXEC_ACTUAL_PLAN, kInsert, false, nullptr, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session.Run(u"TRUNCATE pglive_plan")) << session.Messages();
        // Set only after the TRUNCATE, which the plan mode would otherwise apply to as well.
        dialect.ExecFlags |= c.mode;
        SDBDataSet plan;
        const bool ran = session.Run(c.statement, plan);
        // Kept now, because the count query below uses the same session and may replace its
        // messages.
        const std::string messages = session.Messages();
        // Taken off before the first check, so that the count query runs as itself and the next
        // case starts without this mode.
        dialect.ExecFlags &= ~c.mode;
        // Holds for all three cases: a plain EXPLAIN does not run the INSERT, the SELECT adds
        // nothing, and the third case is refused.
        EXPECT_EQ(session.Value(u"SELECT count(*) FROM pglive_plan"), "0");
        if (!c.runs) {
            EXPECT_FALSE(ran);
            EXPECT_NE(messages.find("does more than read"), std::string::npos) << messages;
            continue;
        }
        ASSERT_TRUE(ran) << messages;
        std::string text;
        // The server sends a text plan as one row a line; they are joined so a search covers the
        // whole plan.
        for (int row = 0; row < plan.GetRowCount(); ++row) {
            text += U8(plan.GetValueText(row, 0)) + "\n";
        }
        EXPECT_EQ(U8(plan.GetColumnName(0)), "QUERY PLAN");
        EXPECT_NE(text.find(c.in_plan), std::string::npos) << text;
        if (c.not_in_plan != nullptr) {
            EXPECT_EQ(text.find(c.not_in_plan), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(session.Run(u"DROP TABLE pglive_plan")) << session.Messages();
}

// Blocks and routine bodies hold semicolons of their own: the dialect's
// splitter hands each to the server whole.
TEST(PostgreSqlLivePg, ScriptWithBlocksSplitsAndRuns) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, kDriver, dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // Semicolons stand in four kinds of place that must not split: a $$ block, a $body$ text,
    // string literals, and a BEGIN ATOMIC body, which has no quotes around it and is known by its
    // keywords alone. The last SELECT has no semicolon, so the end of the text must end it.
    const CString script(u"DROP TABLE IF EXISTS pglive_log;\n"
                         u"CREATE TABLE pglive_log (n int, note text);\n"
                         u"DO $$\n"
                         u"DECLARE i int;\n"
                         u"BEGIN\n"
                         u"  FOR i IN 1..3 LOOP\n"
                         u"    INSERT INTO pglive_log VALUES (i, 'do; block');\n"
                         u"  END LOOP;\n"
                         u"END $$;\n"
                         u"CREATE OR REPLACE PROCEDURE pglive_add (n int)\n"
                         u"LANGUAGE plpgsql AS $body$\n"
                         u"BEGIN\n"
                         u"  INSERT INTO pglive_log VALUES (n, 'dollar; body');\n"
                         u"  INSERT INTO pglive_log VALUES (n + 1, 'dollar; body');\n"
                         u"END\n"
                         u"$body$;\n"
                         u"CREATE OR REPLACE PROCEDURE pglive_add_atomic (n int)\n"
                         u"LANGUAGE sql\n"
                         u"BEGIN ATOMIC\n"
                         u"  INSERT INTO pglive_log VALUES (n, 'atomic; body');\n"
                         u"  INSERT INTO pglive_log VALUES (n + 1, 'atomic; body');\n"
                         u"END;\n"
                         u"CALL pglive_add(10);\n"
                         u"CALL pglive_add_atomic(20);\n"
                         u"SELECT count(*) FROM pglive_log\n");
    // Holds what is left of the script from one GetNextStatement call to the next.
    KRemainingScript remaining(script);
    CString statement;
    std::vector<std::string> firsts;
    SDBDataSet last;
    // A statement is run before the next is split off, as later ones need the table and procedures
    // made by earlier ones.
    while (dialect.GetNextStatement(nullptr, &session.command, statement, remaining, /*enable_variables=*/true)) {
        // Cuts at the first blank or line feed, so "DO $$" gives "DO"; a wrong split would show as
        // a strange or surplus word in this list.
        firsts.push_back(U8(statement.View().substr(0, statement.View().find_first_of(u" \n"))));
        // The same data set takes the result of each statement, so after the loop it holds the
        // final SELECT's.
        ASSERT_TRUE(session.Run(statement.GetString(), last)) << session.Messages() << "\n" << U8(statement.View());
        // Eight statements are expected; the limit stops a loop that would otherwise go on without
        // end.
        ASSERT_LT(firsts.size(), 20u) << "the splitter does not move on";
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"DROP", "CREATE", "DO", "CREATE", "CREATE", "CALL", "CALL", "SELECT"}));
    ASSERT_EQ(last.GetRowCount(), 1);
    // Three rows from the block's loop and two from each of the two procedures: 3 + 2 + 2 = 7.
    EXPECT_EQ(U8(last.GetValueText(0, 0)), "7");
    // The three notes come back with their semicolons, which shows that no literal was cut.
    EXPECT_EQ(session.Value(u"SELECT string_agg(DISTINCT note, '|' ORDER BY note) FROM pglive_log"),
              "atomic; body|do; block|dollar; body");
    EXPECT_TRUE((session.RunEach(
        {u"DROP PROCEDURE pglive_add", u"DROP PROCEDURE pglive_add_atomic", u"DROP TABLE pglive_log"})));
}

// The user changes their own password to one that holds a quote and a
// backslash; only the new password logs in afterwards.
TEST(PostgreSqlLivePg, PasswordChangeThenLoginWithTheNewPassword) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    // This session stays open through the whole test, since the role under test is created and
    // finally dropped by it.
    CPostgreSqlScriptor admin_dialect;
    SDialectSession admin(pg, DBMS_POSTGRESQL, kDriver, admin_dialect);
    ASSERT_TRUE(admin.connected) << admin.Messages();
    ASSERT_TRUE(admin.Run(u"DROP ROLE IF EXISTS pglive_pw")) << admin.Messages();
    ASSERT_TRUE(admin.Run(u"CREATE ROLE pglive_pw LOGIN PASSWORD 'first one'")) << admin.Messages();

    // The text holds a single backslash, doubled here for C++ alone. Both it and the quote would
    // spoil the change if they were passed on wrongly escaped.
    const std::string new_password = "it's a \\ test";
    {
        CPostgreSqlScriptor dialect;
        SDialectSession user(pg, DBMS_POSTGRESQL, kDriver, dialect, "pglive_pw", "first one");
        ASSERT_TRUE(user.connected) << user.Messages();
        // The answer must be waiting before ChangePassword asks for it. The scope puts this prompt
        // in place of the user's, and ends with the block, as does the user's session.
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        prompt->PushPasswordChange(
            KScriptedUserPrompt::SPasswordAnswer{CString(u"first one"), CString(U16(new_password))});
        // Goes in as the old password and must come back as the new one.
        CString password(u"first one");
        ASSERT_TRUE(dialect.ChangePassword(&user.command, u"pglive_pw", password, 0)) << user.Messages();
        EXPECT_EQ(U8(password.View()), new_password);
    }
    const struct {
        const char* name;
        std::string password;
        bool logs_in;
    } kLogins[] = {
        {"new_password", new_password, true},
        {"old_password", "first one", false},
    };
    // Every login gets a new dialect and session, closed at the end of its turn, so nothing
    // carries over from the login before.
    for (const auto& c : kLogins) {
        SCOPED_TRACE(c.name);
        CPostgreSqlScriptor dialect;
        SDialectSession login(pg, DBMS_POSTGRESQL, kDriver, dialect, "pglive_pw", c.password);
        // The refused old password matters as much as the accepted new one: a server set to let
        // users in without checking passwords would pass the first case by itself.
        EXPECT_EQ(login.connected, c.logs_in) << login.Messages();
        if (login.connected) {
            EXPECT_EQ(login.Value(u"SELECT current_user"), "pglive_pw");
        }
    }
    // Comes last, when the role's own sessions have ended with their blocks.
    EXPECT_TRUE(admin.Run(u"DROP ROLE pglive_pw")) << admin.Messages();
}

} // namespace
