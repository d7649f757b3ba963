// Every row of the PostgreSQL and MySQL operation tables run on a schema that
// holds one object of each kind the dialect lists. Each operation's query is
// sent to the server as the dialect writes it for its object, and its result
// columns compared with the ones the dialect's readers and the explorer
// read; then the operation runs through RunCatalogOperation. A row without a
// case here, or a case without a row, fails the test, so the tables and the
// cases cannot drift apart.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialects/catalog_operations.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/odbc_tests/tests/dialect_session.h"
#include "dialects/postgresql/dialect_postgresql.h"

namespace {

// What one operation gives. `columns` are the leading result columns of its
// query, comma-separated ("?" for a column the server names itself); null
// for an operation that sends a statement without a result or sends
// nothing.
struct SOperationCase {
    // Matched against the `id` of the dialect's table rows. It is meant to occur once per list,
    // because the lookup map keeps the last case of an id.
    int operation;
    const char* object; // key of the object it runs on
    // Split at each comma with nothing trimmed, so a space after a comma would become part of the
    // next name. A "?" still counts as one column.
    const char* columns;
    bool more_columns;  // the query selects "*": further columns follow
    // A lower bound, since the server may hold further rows; 0 accepts an empty result too.
    int min_rows;       // rows of RunCatalogOperation's result
    // Counts the columns of RunCatalogOperation's result, which can differ from those of the
    // query. OP_DEPENDENCIES, for one, selects five columns and gives a result of four.
    int layout_columns; // the columns of the reader's layout; 0: not checked
    // True turns the expectation round on other servers: there the operation has to fail. The
    // default lets the other rows leave the member out.
    bool greenplum_only = false;
};

// Cuts the text at the commas and keeps every character between them, inner spaces included:
// "Table,Table Size,Index Size" gives three names. An empty text gives no names. The pointer must
// not be null, which is why RunOperationTable passes over cases without columns before it calls
// this.
std::vector<std::string> SplitColumns(const char* columns) {
    std::vector<std::string> names;
    std::stringstream stream(columns);
    std::string name;
    while (std::getline(stream, name, ',')) {
        names.push_back(name);
    }
    return names;
}

// The reverse of SplitColumns, so that the failure message shows the actual columns in the same
// form as the expected ones.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ",") + name;
    }
    return text;
}

// Compares by position, not as sets, because the expected names are the leading columns of the
// query. With `more` false the counts must be equal; with it true the actual list may go on.
// "datid,datname,pid" with `more` set accepts a result of twenty columns that starts with these
// three, and refuses one that has only two.
bool ColumnsMatch(const std::vector<std::string>& expected, const std::vector<std::string>& actual, bool more) {
    // This test comes before the loop because it also guarantees that `actual[index]` exists for
    // every expected name.
    if (actual.size() < expected.size() || (!more && actual.size() != expected.size())) {
        return false;
    }
    for (std::size_t index = 0; index < expected.size(); ++index) {
        // A "?" accepts whatever name the server gave, but its position must still be filled.
        if (expected[index] != "?" && expected[index] != actual[index]) {
            return false;
        }
    }
    return true;
}

// Runs every row of the dialect's operation table at its current version
// level against the case of the same id. On a server that is not Greenplum
// the Greenplum-only operations fail naming the catalog table they miss.
void RunOperationTable(SDialectSession& session, const std::vector<SOperationCase>& cases,
                       const std::map<std::string, SDbObject>& objects, bool greenplum,
                       const char* missing_table_text = "") {
    // The runner knows just the base class, so one loop serves both the PostgreSQL and the MySQL
    // table.
    CSQLScriptor& dialect = session.dialect;
    // Holds pointers into `cases`, which stays unchanged for the whole call.
    std::map<int, const SOperationCase*> by_id;
    for (const SOperationCase& c : cases) {
        by_id[c.operation] = &c;
    }
    std::set<int> seen;
    // The table carries no length; a row with the id OP_TABLE_END closes it and is not run itself.
    for (const SOperationRow* row = dialect.GetOperationTable(); row->id != OP_TABLE_END; ++row) {
        SCOPED_TRACE(testing::Message() << "operation " << row->id);
        // Noted before the case is looked up, so that `seen` holds every id of the table for the
        // reverse check at the end.
        seen.insert(row->id);
        const auto found = by_id.find(row->id);
        if (found == by_id.end()) {
            // Not fatal: the remaining rows still run, and one pass reports every operation that
            // lacks a case.
            ADD_FAILURE() << "no case for the operation";
            continue;
        }
        const SOperationCase& c = *found->second;
        // The map is const, so the key is searched with find. A key in a case that the caller did
        // not put in the map ends the whole run here, as the operation would have nothing to run
        // on.
        const auto object_entry = objects.find(c.object);
        ASSERT_NE(object_entry, objects.end()) << c.object;
        const SDbObject& object = object_entry->second;

        const char16_t* query = dialect.GetObjectQuery(object, row->id);
        ASSERT_NE(query, nullptr);
        // Both sides must agree. The query is empty exactly when the case names no columns and the
        // row carries OPERATION_COMPUTED. An operation with null columns but without that flag,
        // which sends a statement that gives no result, must therefore still have a text, and a
        // computed one with columns must have one too.
        EXPECT_EQ(query[0] == u'\0', c.columns == nullptr && (row->flags & OPERATION_COMPUTED) != 0)
            << "a computed operation sends nothing";
        // A copy of its own, because the text is needed after RunCatalogOperation has used the
        // same dialect again: for the messages and for sending the query a second time.
        const std::string query_text = U8(query);
        SDBDataSet result;
        const bool ran = dialect.RunCatalogOperation(&session.command, object, result, row->id, 0);
        // Failing alone is not enough here: the server's message must also name the missing
        // catalog table, so that a failure for some other reason does not pass. The checks of rows
        // and columns are then skipped, as there is no result.
        if (c.greenplum_only && !greenplum) {
            EXPECT_FALSE(ran) << "the Greenplum catalog is not there";
            EXPECT_NE(session.Messages().find(missing_table_text), std::string::npos) << session.Messages();
            continue;
        }
        // Fatal, unlike the comparisons below, so the operations after a failed one are not run.
        // The query text goes into the message because the operation id alone does not show what
        // was sent.
        ASSERT_TRUE(ran) << session.Messages() << "\n" << query_text;
        EXPECT_GE(result.GetRowCount(), c.min_rows) << query_text;
        if (c.layout_columns > 0) {
            EXPECT_EQ(result.GetColumnCount(), c.layout_columns);
        }
        // Without expected columns there is nothing to compare, and the query may be empty or give
        // no result, so it is not sent again.
        if (c.columns == nullptr) {
            continue;
        }
        std::vector<std::string> names;
        // The query is sent once more by itself, because the result of RunCatalogOperation may
        // already be in the reader's layout. The names the dialect's readers rely on are those of
        // the raw query.
        ASSERT_TRUE(session.ColumnNames(CString(U16(query_text)).GetString(), names)) << session.Messages() << "\n"
                                                                                      << query_text;
        EXPECT_TRUE(ColumnsMatch(SplitColumns(c.columns), names, c.more_columns))
            << "expected " << c.columns << (c.more_columns ? ",..." : "") << "\n     got " << Joined(names);
    }
    // The other direction of the check: a case whose id never came up in the table would otherwise
    // be passed over without notice.
    for (const SOperationCase& c : cases) {
        EXPECT_TRUE(seen.count(c.operation) != 0) << "case " << c.operation << " has no row in the table";
    }
}

// The first object of the cache with the name.
SDbObject CachedObject(CSQLScriptor& dialect, const char* name) {
    // Compares the bare name without its schema, so the cache should hold a single schema in which
    // the names differ. The object is returned as a copy and does not depend on later changes to
    // the cache.
    for (const SDbObject& object : dialect.Objects) {
        if (U8(object.name) == name) {
            return object;
        }
    }
    // A function that returns a value cannot use the fatal assertions, so a miss is recorded and
    // the caller goes on with an empty object.
    ADD_FAILURE() << name << " is not in the object cache";
    return SDbObject();
}

// Eight columns whose names are not compared: with "?" in each place only the count is checked.
constexpr const char* kPgObjectColumns = "?,?,?,?,?,?,?,?";
// Shared by the procedure and the function operation, which must give the same six columns.
constexpr const char* kPgParameterColumns =
    "parameter_name,data_type,type_schema,type_name,parameter_mode,parameter_default";
constexpr const char* kForeignKeyColumns = "?,?,?,?,?,?,?,?,?";
constexpr const char* kDependencyColumns = "direction,schema_name,object_name,object_type,columns";

// The rows of a dependency result, each "name|kind|columns|" ("|||" for an
// empty row).
std::vector<std::string> DependencyRows(SDBDataSet& result) {
    // Joins the cells of a row with "|", so the four columns of a dependency result give three
    // separators. A table used without named columns reads "S.orders|Table||", and a row of four
    // empty cells reads "|||". Comparing whole texts checks the blank and heading rows along with
    // the objects.
    std::vector<std::string> rows;
    for (int row = 0; row < result.GetRowCount(); ++row) {
        std::string text;
        for (int column = 0; column < result.GetColumnCount(); ++column) {
            text += (column > 0 ? "|" : "") + U8(result.GetValueText(row, column));
        }
        rows.push_back(text);
    }
    return rows;
}

// Each object's dependency report: what it uses under "References", what
// uses it under "Dependents", `S` standing for the schema in the names.
void ExpectDependencies(SDialectSession& session, const std::map<std::string, SDbObject>& objects,
                        const std::string& schema,
                        const std::vector<std::pair<const char*, std::vector<std::string>>>& cases) {
    // The expected rows are compared as a complete ordered list, so an additional dependency, a
    // missing blank row or a changed order fails as well as a wrong name.
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        SDBDataSet result;
        // `at` is used because the map is const; a key that is not in it throws instead of
        // creating an empty object.
        ASSERT_TRUE(session.dialect.RunCatalogOperation(&session.command, objects.at(key), result, OP_DEPENDENCIES, 0))
            << session.Messages();
        std::vector<std::string> wanted;
        // Taken by value, because the expected list is const and the schema name is put into the
        // copy.
        for (std::string row : expected) {
            if (row.rfind("S.", 0) == 0) {
                // Replaces just the leading letter and keeps the dot: with the schema "pgop",
                // "S.customers|Table|id|" becomes "pgop.customers|Table|id|". Headings such as
                // "References|||" do not start with "S." and stay as they are. The name goes in
                // without quotes, as the report shows it.
                row.replace(0, 1, schema);
            }
            wanted.push_back(row);
        }
        EXPECT_EQ(DependencyRows(result), wanted);
    }
}

// clang-format off
const std::vector<SOperationCase> kPgCases = {
    {OP_DATABASES,              "schema", "Schema", false, 2, 0},
    {OP_OBJECTS,                "schema", kPgObjectColumns, false, 9, 0},
    {OP_SYSTEM_OBJECTS,         "schema", kPgObjectColumns, false, 100, 0},
    {OP_PG_ALL_SCHEMA_OBJECTS,  "schema", kPgObjectColumns, false, 9, 0},
    {OP_USERS,                  "schema", "schema", false, 1, 0},
    {OP_DATABASE_FILES,         "schema", "schema", false, 1, 0},
    {OP_TABLES,                 "schema", "Name,Schema,Rows,Owner,Tablespace,Comment", false, 3, 0},
    {OP_VIEWS,                  "schema", "Name,Schema,Owner,Comment", false, 1, 0},
    {OP_FUNCTIONS,              "schema", "Name,Schema,Arguments,Returns,Language,Owner,Comment", false, 3, 0},
    {OP_TRIGGERS,               "schema", "Name,Schema,Table,Event,Timing,Orientation", false, 1, 0},
    {OP_SEQUENCES,              "schema", "Name,Schema,Type,Start,Minimum,Maximum,Increment,Cycle", false, 1, 0},
    {OP_COLUMNS,                "orders", "column_name,data_type,type_name,ordinal_position,column_default,is_nullable,"
                                          "character_maximum_length,numeric_precision,numeric_scale,"
                                          "numeric_precision_radix,datetime_precision,type_oid,full_type,"
                                          "inheritance_count,type_schema,identity,generated,collation,identity_options", false, 4,
                                          kColumnDescriptionColumns},
    {OP_PROCEDURE_PARAMETERS,   "bump", kPgParameterColumns, false, 1, 0},
    {OP_FUNCTION_PARAMETERS,    "twice", kPgParameterColumns, false, 1, 0},
    {OP_INDEX_LAYOUT,           "orders", "constraint_name,constraint_type,column_name,ordinal_position,"
                                          "referenced_table,referenced_schema,referenced_column,match_option,"
                                          "update_rule,delete_rule,timing", false, 2, 0},
    {OP_PG_INDEXES,             "orders", "indexname,indexdef", false, 2, 0},
    {OP_PG_FUNCTION_ATTRIBUTES, "twice", "format_type,nspname,typname,?,prosrc,?,lanname,?,?,?,?,?,prokind,"
                                         "pg_get_function_arguments,obj_description,concat", false, 1, 0},
    {OP_PG_AGGREGATE,           "twice", nullptr, false, 0, 0},
    {OP_PG_TYPE_DEFINITION,     "twice", nullptr, false, 0, 0},
    {OP_PG_RELATION_COMMENTS,   "orders", nullptr, false, 0, 0},
    {OP_PG_TRIGGER,             "orders_touch", "event_manipulation,event_object_schema,event_object_table,"
                                                "action_order,action_condition,action_statement,"
                                                "action_orientation,action_timing,update_columns,enabled,comment",
                                                false, 1, 0},
    {OP_PG_VIEW_DEFINITION,     "big_orders", "pg_get_viewdef,relkind,options,check_option", false, 1, 0},
    {OP_PG_CHECKS,              "orders", "nspname,conname,attname,?", false, 1, 0},
    {OP_PG_PARENTS,             "rush_orders", "nspname,relname", false, 1, 0},
    {OP_PG_GREENPLUM_STORAGE,   "orders", "option_name,option_value", false, 0, 0},
    {OP_PG_GREENPLUM_DISTRIBUTION, "orders", "attrnums", false, 0, 0, /*greenplum_only=*/true},
    {OP_PERMISSIONS,            "orders", "kind,privilege_type,grantee,column_name,grantor,is_grantable", false, 1,
                                kPermissionColumns},
    {OP_DEPENDENCIES,           "orders", kDependencyColumns, false, 9, 4},
    {OP_KEY_COLUMNS,            "orders", nullptr, false, 0, 0},
    {OP_FOREIGN_KEY_LIST,       "schema", kForeignKeyColumns, false, 1, 0},
    {OP_SCRIPT_ORDER,           "schema", "kind,name,objid,ref_kind,ref_name,ref_objid,mark", false, 3, 0},
    {OP_EXTRA_OBJECTS,          "schema", "kind,name,objid,rank,part,create_text,drop_text,grant_text", false, 0, 0},
    {OP_PG_TABLE_ATTRIBUTES,    "orders", "statement,kind", false, 1, 0},
    {OP_PROCESSES,              "schema", "datid,datname,pid", true, 1, 0},
    {OP_LOCKS,                  "schema", "locktype,database,relation", true, 1, 0},
    {OP_PG_BLOCKING_SESSIONS,   "schema", "blocked_pid,blocked_user,blocking_pid,blocking_user,blocked_statement",
                                false, 0, 0},
    {OP_PG_DATABASE_LOAD,       "schema", "Database,Connections,Commits,Rollbacks,Reads,Buffer Hit %", false, 1, 0},
    {OP_PG_TABLE_SIZE,          "schema", "Table,Table Size,Index Size", false, 3, 0},
    {OP_BEGIN_TRANSACTION,      "schema", nullptr, false, 0, 0},
    {OP_COMMIT,                 "schema", nullptr, false, 0, 0},
    {OP_ROLLBACK,               "schema", nullptr, false, 0, 0},
};
// clang-format on

// Every operation of the PostgreSQL table on a schema of the name, holding
// one object of each kind; the schema stays for the caller to drop.
void RunPgOperationTable(const SServerEnv& pg, const std::u16string& schema,
                         std::map<std::string, SDbObject>& objects) {
    // Declared before the session that works with it, so it is destroyed after the session.
    CPostgreSqlScriptor dialect;
    SDialectSession session(pg, DBMS_POSTGRESQL, u"psqlodbcw.so", dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // The cases describe the queries of level 1. At another level the dialect may write other
    // forms, and the column comparisons would not mean anything.
    ASSERT_EQ(dialect.VersionLevel, 1);
    // "@S" in the statements below stands for the schema.
    const std::u16string quoted_schema = dialect.QuoteIdentifier(schema, u'\0').GetString();
    // The order matters: a table must exist before a foreign key, child table, view, index or
    // trigger refers to it, and the trigger function before its trigger. ANALYZE names only
    // `orders`, which is what the row estimates at the end of this function depend on.
    for (const char16_t* sql : {
             // Removes what an interrupted run may have left, with everything in it; IF EXISTS
             // lets the first run pass.
             u"DROP SCHEMA IF EXISTS @S CASCADE",
             u"CREATE SCHEMA @S",
             u"CREATE TABLE @S.customers (id int PRIMARY KEY, name varchar(30) UNIQUE)",
             u"CREATE TABLE @S.orders (no int PRIMARY KEY, cust int REFERENCES @S.customers (id), "
             u"amount numeric(10, 2) CONSTRAINT amount_positive CHECK (amount >= 0), note text)",
             u"CREATE INDEX orders_note ON @S.orders (note)",
             u"GRANT SELECT ON @S.orders TO PUBLIC",
             u"ALTER TABLE @S.orders ALTER COLUMN note SET STATISTICS 50",
             u"CREATE TABLE @S.rush_orders (priority int) INHERITS (@S.orders)",
             u"CREATE VIEW @S.big_orders AS SELECT no, amount FROM @S.orders WHERE amount > 100",
             u"CREATE SEQUENCE @S.order_numbers",
             u"CREATE TYPE @S.price AS (amount numeric, currency char(3))",
             u"CREATE FUNCTION @S.twice (n int) RETURNS int LANGUAGE sql AS $$ SELECT n * 2 $$",
             u"CREATE PROCEDURE @S.bump (INOUT n int) LANGUAGE plpgsql AS $$ BEGIN n := n + 1; END $$",
             u"CREATE FUNCTION @S.touch () RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$",
             u"CREATE TRIGGER orders_touch BEFORE INSERT OR UPDATE ON @S.orders FOR EACH ROW EXECUTE FUNCTION "
             u"@S.touch()",
             u"ANALYZE @S.orders",
         }) {
        std::u16string text(sql);
        // Each search goes on behind the inserted name, so the name itself is never searched
        // again. In the first statement "@S" is found at position 22; its two characters are
        // replaced, and the next search starts at 22 plus the length of the quoted name. The
        // CREATE TABLE of `orders` has two places to fill, its own name and the referenced table.
        for (std::size_t at = text.find(u"@S"); at != std::u16string::npos;
             at = text.find(u"@S", at + quoted_schema.size())) {
            text.replace(at, 2, quoted_schema);
        }
        ASSERT_TRUE(session.Run(text.c_str())) << session.Messages() << "\n" << U8(text);
    }
    SDBDataSet unused;
    // Has to follow the CREATE statements, since the objects below are copied from what this call
    // finds. The schema goes in unquoted, as a value and not as part of a statement.
    ASSERT_TRUE(dialect.LoadObjectCache(&session.command, schema.c_str(), nullptr, unused, 0));
    // Built by hand, not taken from the cache. The caller passes the same map for both schemas, so
    // this entry and the ones below replace those of the schema before.
    objects["schema"].Set(schema.c_str(), schema.c_str(), nullptr, nullptr, OBJ_SCHEMA, 0);
    // These names are also the keys used in kPgCases. `touch` has no case there; it is needed by
    // the dependency reports alone.
    for (const char* name : {"orders", "rush_orders", "big_orders", "twice", "bump", "orders_touch", "touch"}) {
        objects[name] = CachedObject(dialect, name);
    }
    // The last argument is the catalog table that the server's message must name when the
    // Greenplum distribution is asked for elsewhere.
    RunOperationTable(session, kPgCases, objects, dialect.IsGreenplum, "gp_distribution_policy");

    // A view reads two columns of its table; the table reads the key of the
    // customers, and a child table, a trigger and the view use it.
    ExpectDependencies(session, objects, U8(schema),
                       {
                           {"big_orders", {"|||", "References|||", "|||", "S.orders|Table|no, amount|"}},
                           {"orders",
                            {"|||", "References|||", "|||", "S.customers|Table|id|", "|||", "Dependents|||", "|||",
                             "S.rush_orders|Table||", "S.orders_touch|Trigger||", "S.big_orders|View|no, amount|"}},
                           {"orders_touch", {"|||", "References|||", "|||", "S.touch|Function||", "S.orders|Table||"}},
                           {"touch", {"|||", "Dependents|||", "|||", "S.orders_touch|Trigger||"}},
                       });

    // The trigger list gives one row per trigger, its events joined.
    SDBDataSet triggers;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, objects["schema"], triggers, OP_TRIGGERS, 0))
        << session.Messages();
    // Fatal because row 0 is read next. The trigger fires on two events, so a list with one row
    // per event would give 2 here.
    ASSERT_EQ(triggers.GetRowCount(), 1);
    std::string trigger_row;
    for (int column = 0; column < triggers.GetColumnCount(); ++column) {
        trigger_row += (column > 0 ? "|" : "") + U8(triggers.GetValueText(0, column));
    }
    // The six columns of OP_TRIGGERS in their order. For the schema "pgop" the text is
    // "orders_touch|pgop|orders|INSERT OR UPDATE|BEFORE|ROW".
    EXPECT_EQ(trigger_row, "orders_touch|" + U8(schema) + "|orders|INSERT OR UPDATE|BEFORE|ROW");

    // A table never analyzed has no row estimate; an analyzed one has.
    SDBDataSet tables;
    ASSERT_TRUE(dialect.RunCatalogOperation(&session.command, objects["schema"], tables, OP_TABLES, 0))
        << session.Messages();
    std::vector<std::string> estimates;
    for (int row = 0; row < tables.GetRowCount(); ++row) {
        // Column 0 is the name and column 2 the row estimate. CellText writes a null as "<null>",
        // which keeps "no estimate" apart from an estimate of 0.
        estimates.push_back(U8(tables.GetValueText(row, 0)) + " " + CellText(tables, row, 2));
    }
    // No rows are ever inserted, so the analyzed `orders` has 0. The comparison also fixes the
    // order of the list, which is by name.
    EXPECT_EQ(estimates, (std::vector<std::string>{"customers <null>", "orders 0", "rush_orders <null>"}));
}

// A plain schema, and one whose name needs quotes in names and doubled
// quotes in the literals of the catalog queries.
TEST(PgMyOperationsPg, EveryOperationRunsOnASchemaWithEachKindOfObject) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    std::map<std::string, SDbObject> objects;
    for (const std::u16string schema : {u"pgop", u"PgOp's Mixed"}) {
        SCOPED_TRACE(U8(schema));
        // A fatal failure inside the function ends just that call: the next schema is still tried.
        // After the loop `objects` holds the entries of the second schema.
        RunPgOperationTable(pg, schema, objects);
    }

    // Before 9.2 the trigger's timing and the sessions' statement and
    // process id had other names: the level-0 forms ask for those, which
    // this server no longer knows. (A session of its own: after the
    // table's ROLLBACK, sent with no transaction open, the driver leaves the
    // next failing statement in a transaction that stays aborted.)
    CPostgreSqlScriptor old_dialect;
    SDialectSession old_session(pg, DBMS_POSTGRESQL, u"psqlodbcw.so", old_dialect);
    ASSERT_TRUE(old_session.connected) << old_session.Messages();
    // Set by hand after the connect, so that the dialect writes its old query forms although the
    // server is a newer one.
    old_dialect.VersionLevel = 0;
    // Each operation with the column that its level-0 query asks for and that the server's message
    // must therefore name.
    const std::pair<int, const char*> kOldForms[] = {{OP_PG_TRIGGER, "condition_timing"},
                                                     {OP_PG_BLOCKING_SESSIONS, "procpid"}};
    for (const auto& [operation, old_column] : kOldForms) {
        SCOPED_TRACE(old_column);
        SDBDataSet result;
        // Both operations get the trigger object. They are expected to fail on the column name, so
        // no result is read.
        EXPECT_FALSE(
            old_dialect.RunCatalogOperation(&old_session.command, objects["orders_touch"], result, operation, 0));
        // Shows that the old form was really sent: a failure for another reason would not mention
        // this column.
        EXPECT_NE(old_session.Messages().find(old_column), std::string::npos) << old_session.Messages();
    }
    // RunPgOperationTable leaves its schemas in place, and they have to stay until here because
    // the old forms run on an object of the second one. The mixed-case name is quoted by hand, and
    // CASCADE takes the contents along.
    EXPECT_TRUE((old_session.RunEach({u"DROP SCHEMA pgop CASCADE", u"DROP SCHEMA \"PgOp's Mixed\" CASCADE"})));
}

// Seven unnamed columns, one fewer than in the PostgreSQL lists; again only the count is checked.
constexpr const char* kMyObjectColumns = "?,?,?,?,?,?,?";
// The server status and the global and session variables all come as these two columns.
constexpr const char* kVariableColumns = "Variable_name,Value";

// clang-format off
const std::vector<SOperationCase> kMyCases = {
    {OP_DATABASES,            "database", "Database", false, 2, 0},
    {OP_OBJECTS,              "database", kMyObjectColumns, false, 6, 0},
    {OP_SYSTEM_OBJECTS,       "database", kMyObjectColumns, false, 20, 0},
    {OP_PROCESSES,            "database", "Id,User,Host,db,Command,Time,State,Info", true, 1, 0},
    {OP_USERS,                "database", "User", false, 1, 0},
    {OP_LOGINS,               "database", "User", false, 1, 0},
    {OP_DATABASE_FILES,       "database", "CATALOG_NAME,SCHEMA_NAME", true, 1, 0},
    {OP_TABLES,               "database", "Name,Engine,Row_format,Rows,Created,Updated,Collation,Comment", false, 2, 0},
    {OP_VIEWS,                "database", "Name,Check_option,Updatable,Definer,Security", false, 1, 0},
    {OP_PROCEDURES,           "database", "Name,Definer,Created,Altered,Security,Comment", false, 1, 0},
    {OP_FUNCTIONS,            "database", "Name,Returns,Definer,Created,Altered,Security,Comment", false, 1, 0},
    {OP_TRIGGERS,             "database", "Name,Table,Event,Timing,Created,Definer", false, 1, 0},
    {OP_COLUMNS,              "myop_orders", "COLUMN_NAME,DATA_TYPE,ORDINAL_POSITION,COLUMN_DEFAULT,IS_NULLABLE,"
                                             "COLUMN_TYPE,COLUMN_KEY,EXTRA,CHARACTER_SET_NAME,COLLATION_NAME,"
                                             "GENERATION_EXPRESSION,COLUMN_COMMENT",
                              false, 4, kColumnDescriptionColumns},
    {OP_MY_TABLE_COMMENT,     "myop_orders", nullptr, false, 0, 0},
    {OP_INDEX_LAYOUT,         "myop_orders", "CONSTRAINT_NAME,CONSTRAINT_TYPE,COLUMN_NAME,ORDINAL_POSITION,"
                                             "REFERENCED_TABLE_SCHEMA,REFERENCED_TABLE_NAME,REFERENCED_COLUMN_NAME,DELETE_RULE,UPDATE_RULE",
                              false, 3, kIndexLayoutColumns},
    {OP_MY_INDEXES,           "myop_orders", "Table,Non_unique,Key_name,Seq_in_index,Column_name", true, 1, 0},
    {OP_PROCEDURE_PARAMETERS, "myop_totals", "Procedure,sql_mode,Create Procedure", true, 2,
                              kColumnDescriptionColumns},
    {OP_FUNCTION_PARAMETERS,  "myop_twice", "Function,sql_mode,Create Function", true, 1, kColumnDescriptionColumns},
    {OP_PERMISSIONS,          "myop_orders", "GRANT,PRIVILEGE_TYPE,GRANTEE,?,?", false, 0, kPermissionColumns},
    {OP_DEPENDENCIES,         "myop_orders", kDependencyColumns, false, 8, 4},
    {OP_KEY_COLUMNS,          "myop_orders", nullptr, false, 1, 0},
    {OP_FOREIGN_KEY_LIST,     "database", kForeignKeyColumns, false, 1, 0},
    {OP_MY_TRIGGER,           "myop_orders_bi", "EVENT_MANIPULATION,EVENT_OBJECT_SCHEMA,EVENT_OBJECT_TABLE,"
                                                "ACTION_ORDER,ACTION_CONDITION,ACTION_STATEMENT,ACTION_ORIENTATION,"
                                                "ACTION_TIMING,DEFINER,SQL_MODE,CHARACTER_SET_CLIENT,"
                                                "COLLATION_CONNECTION", false, 1, 0},
    {OP_MY_CHECKS,            "myop_orders", "CONSTRAINT_NAME,CHECK_CLAUSE,LEVEL", false, 1, 0},
    {OP_SCRIPT_ORDER,         "database", "T,TABLE_NAME,0,T,?,0,k", false, 2, 0},
    {OP_EXTRA_OBJECTS,        "database", "SEQUENCE,TABLE_NAME,0,1,NULL,NULL,NULL", false, 0, 0},
    {OP_MY_TABLE_LISTING,     "database", "?,Table_type", false, 3, 0},
    {OP_MY_ROUTINES_AND_TRIGGERS, "database", kMyObjectColumns, false, 3, 0},
    {OP_MY_SYSTEM_ROUTINES,   "database", kMyObjectColumns, false, 0, 0},
    {OP_MY_SERVER_STATUS,     "database", kVariableColumns, false, 10, 0},
    {OP_MY_GLOBAL_VARIABLES,  "database", kVariableColumns, false, 10, 0},
    {OP_MY_SESSION_VARIABLES, "database", kVariableColumns, false, 10, 0},
    {OP_BEGIN_TRANSACTION,    "database", nullptr, false, 0, 0},
    {OP_COMMIT,               "database", nullptr, false, 0, 0},
    {OP_ROLLBACK,             "database", nullptr, false, 0, 0},
};
// clang-format on

TEST(PgMyOperationsMariaDb, EveryOperationRunsOnADatabaseWithEachKindOfObject) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    CMySqlScriptor dialect;
    SDialectSession session(mariadb, DBMS_MYSQL, u"libmaodbc.so", dialect);
    ASSERT_TRUE(session.connected) << session.Messages();
    // The objects lie directly in the shared test database, not in a schema of their own, so they
    // are dropped one by one. `myop_orders` goes before `myop_customers`, because its foreign key
    // would keep the referenced table from being dropped. The same list serves before and after
    // the test.
    const auto cleanup = {
        u"DROP TRIGGER IF EXISTS myop_orders_bi", u"DROP VIEW IF EXISTS myop_big_orders",
        u"DROP PROCEDURE IF EXISTS myop_totals",  u"DROP FUNCTION IF EXISTS myop_twice",
        u"DROP TABLE IF EXISTS myop_orders",      u"DROP TABLE IF EXISTS myop_customers",
    };
    for (const char16_t* sql : cleanup) {
        // Fatal, since an object left over from an earlier run would make the CREATE statements
        // below fail.
        ASSERT_TRUE(session.Run(sql)) << session.Messages() << "\n" << U8(sql);
    }
    // The customers come first because the foreign key of the orders refers to them; the view and
    // the trigger need the orders table.
    ASSERT_TRUE((session.RunEach({
        u"CREATE TABLE myop_customers (id INT PRIMARY KEY, name VARCHAR(30), UNIQUE KEY uq_name (name))",
        u"CREATE TABLE myop_orders (no INT PRIMARY KEY, cust INT, amount DECIMAL(10,2), note VARCHAR(20), "
        u"KEY ix_note (note), CONSTRAINT fk_myop_cust FOREIGN KEY (cust) REFERENCES myop_customers (id), "
        u"CONSTRAINT ck_amount CHECK (amount >= 0))",
        u"CREATE VIEW myop_big_orders AS SELECT no, amount FROM myop_orders WHERE amount > 100",
        u"CREATE PROCEDURE myop_totals (IN c INT, OUT total DECIMAL(10,2)) BEGIN SELECT SUM(amount) INTO total "
        u"FROM myop_orders WHERE cust = c; END",
        u"CREATE FUNCTION myop_twice (n INT) RETURNS INT DETERMINISTIC RETURN n * 2",
        u"CREATE TRIGGER myop_orders_bi BEFORE INSERT ON myop_orders FOR EACH ROW SET NEW.note = UPPER(NEW.note)",
    })));
    const std::u16string database = U16(mariadb.database);
    std::map<std::string, SDbObject> objects;
    // In contrast to the PostgreSQL schema object, the third argument is given as well: the
    // database name takes the place where the entries below have the object's name.
    objects["database"].Set(database.c_str(), database.c_str(), database.c_str(), nullptr, OBJ_SCHEMA, 0);
    // The objects are described here by name and type and not read from the object cache, so the
    // operations do not depend on a cache load. `myop_big_orders` has no case in kMyCases and
    // serves the dependency reports.
    const std::pair<const char16_t*, OBJECT_TYPE> kObjects[] = {{u"myop_orders", OBJ_TABLE},
                                                                {u"myop_totals", OBJ_PROCEDURE},
                                                                {u"myop_twice", OBJ_FUNCTION},
                                                                {u"myop_orders_bi", OBJ_TRIGGER},
                                                                {u"myop_big_orders", OBJ_VIEW}};
    for (const auto& [name, type] : kObjects) {
        objects[U8(name)].Set(database.c_str(), database.c_str(), name, nullptr, type, 0);
    }
    // The text for a missing catalog table keeps its empty default, as no case of this list is
    // marked for Greenplum only.
    RunOperationTable(session, kMyCases, objects, /*greenplum=*/false);

    // The view's definition names its table; the table reads the key of the
    // customers, and the view and the trigger use it.
    ExpectDependencies(session, objects, mariadb.database,
                       {
                           {"myop_big_orders", {"|||", "References|||", "|||", "S.myop_orders|Table||"}},
                           {"myop_orders",
                            {"|||", "References|||", "|||", "S.myop_customers|Table|id|", "|||", "Dependents|||", "|||",
                             "S.myop_orders_bi|Trigger||", "S.myop_big_orders|View||"}},
                           {"myop_orders_bi", {"|||", "References|||", "|||", "S.myop_orders|Table||"}},
                       });
    for (const char16_t* sql : cleanup) {
        // Not fatal, so one failed drop does not keep the others from running. When the test ends
        // early this loop is not reached, and the first loop of the next run clears the objects.
        EXPECT_TRUE(session.Run(sql)) << session.Messages() << "\n" << U8(sql);
    }
}

} // namespace
