// The PostgreSQL dialect's object scripts on the throw-away server: a schema
// of tables, keys, checks, indexes, inheritance, a view, functions, a trigger
// and a sequence is scripted object by object, the scripts run in a schema of
// the same name in the scratch database, and the server's own dump of both
// schemas must be the same. The readers' rows and the execute and DROP
// texts are checked against the same schema.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/dialect_postgresql.h"
#include "dialects/object_script.h"
#include "dialects/remaining_script.h"
#include "platform/core/text_convert.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A connection to one database of the server, opened as the connection
// handler's worker opens it.
struct SPgSession {
    SPgSession(const SServerEnv& env, const std::string& database)
        : command(DBMS_POSTGRESQL, CString(u"psqlodbcw.so")) {
        CString password(U16(env.password));
        const std::u16string server = U16(env.host + ":" + std::to_string(env.port));
        connected = command.Connect(server.c_str(), U16(database).c_str(), U16(env.user).c_str(), password,
                                    u"tarvon tests", u"");
        if (connected) {
            std::int32_t session_id = 0;
            dialect.DetectServerVersion(&command, u"", U16(env.user).c_str(), session_id);
            dialect.InitSession(&command, 0, u"");
        }
    }

    std::string Messages() {
        return U8(command.GetMessagesText());
    }

    bool Run(const char16_t* sql) {
        SDBDataSet ignored;
        const bool ok = dialect.ExecuteStatement(&command, ignored, sql);
        command.CloseCursor();
        return ok;
    }

    // Every statement of a script, split as the query window splits it.
    bool RunScript(const CString& script, std::string& failed) {
        KRemainingScript remaining(script);
        CString statement;
        while (dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/false)) {
            if (!Run(statement.GetString())) {
                failed = U8(statement.GetString()) + "\n" + Messages();
                return false;
            }
        }
        return true;
    }

    KPrivateOdbcFiles files;
    CODBCDynamic command;
    CPostgreSqlScriptor dialect;
    bool connected = false;
};

// The fixture schema, made in a schema of the test's own that is the
// search_path's head. Each object is made the way users write them, so the
// scripts must recover what the server made of them.
const char16_t* const kFixture[] = {
    u"CREATE TABLE customers (region int NOT NULL, id serial, name varchar(30) NOT NULL DEFAULT 'nobody', "
    u"credit numeric(10,2) CHECK (credit >= 0), joined timestamptz DEFAULT now(), "
    u"PRIMARY KEY (region, id), CONSTRAINT customers_name_key UNIQUE (name))",
    u"CREATE TABLE orders (no bigserial PRIMARY KEY, region int, cust int, "
    u"qty int CONSTRAINT qty_positive CHECK (qty > 0), price numeric(10,2), wait interval, tags int4[], "
    u"stamp timestamp(0), note text, "
    u"CONSTRAINT fk_orders_cust FOREIGN KEY (region, cust) REFERENCES customers (region, id) ON DELETE CASCADE, "
    u"CONSTRAINT price_covers_qty CHECK (price >= qty))",
    u"CREATE TABLE order_lines (order_no bigint REFERENCES orders ON DELETE CASCADE, line int, "
    u"PRIMARY KEY (order_no, line))",
    u"CREATE INDEX orders_lower_note ON orders (lower(note))",
    u"CREATE INDEX orders_price_desc ON orders (price DESC, qty)",
    u"CREATE TABLE rush_orders (deadline timestamptz NOT NULL) INHERITS (orders)",
    u"CREATE VIEW order_notes AS SELECT o.no, 'FROM'::text AS origin, o.note AS \"FROM x\" FROM orders o "
    u"WHERE o.note <> 'a FROM b'",
    u"CREATE FUNCTION add_tax(amount numeric, rate numeric DEFAULT 0.2) RETURNS numeric "
    u"AS $$ SELECT amount * (1 + rate) $$ LANGUAGE sql IMMUTABLE",
    u"CREATE FUNCTION label(n int, prefix text DEFAULT 'no. ') RETURNS text AS $$\nBEGIN\n"
    u"    RETURN prefix || n::text;\nEND;\n$$ LANGUAGE plpgsql",
    u"CREATE FUNCTION orders_of(r int) RETURNS TABLE (order_no bigint, amount numeric) "
    u"AS $$ SELECT no, price FROM orders WHERE region = r $$ LANGUAGE sql STABLE",
    u"CREATE FUNCTION split_amount(amount numeric, OUT net numeric, OUT tax numeric) "
    u"AS $$ SELECT amount / 1.2, amount - amount / 1.2 $$ LANGUAGE sql",
    u"CREATE FUNCTION twice(int) RETURNS int AS 'SELECT $1 * 2' LANGUAGE sql STRICT",
    u"CREATE FUNCTION dollars() RETURNS text AS $body$ SELECT 'costs $$ and it''s fine'::text $body$ LANGUAGE sql",
    u"CREATE FUNCTION orders_touch() RETURNS trigger AS $$ BEGIN NEW.note := coalesce(NEW.note, 'none'); "
    u"RETURN NEW; END; $$ LANGUAGE plpgsql",
    u"CREATE TRIGGER orders_touch BEFORE INSERT OR UPDATE ON orders FOR EACH ROW EXECUTE FUNCTION orders_touch()",
    u"CREATE SEQUENCE ticket_numbers INCREMENT BY 5 MINVALUE 100 MAXVALUE 100000 START WITH 100 CACHE 10",
    u"CREATE SEQUENCE plain_numbers",
    // Sequences in use: their current value is shown in the script.
    u"SELECT nextval('ticket_numbers'), nextval('ticket_numbers'), nextval('plain_numbers'), "
    u"nextval('plain_numbers')",
};

// The objects in an order in which their scripts can run: functions before
// the trigger that calls them, tables before the SQL functions that read them
// (the server checks an SQL body when the function is made), referenced
// tables before their references, parents before children. The sequences that serial columns own are left
// out: SERIAL makes them again with the table.
struct SScriptedObject {
    const char16_t* name;
    OBJECT_TYPE type;
};
const SScriptedObject kScriptOrder[] = {
    {u"add_tax", OBJ_FUNCTION},        {u"label", OBJ_FUNCTION},         {u"split_amount", OBJ_FUNCTION},
    {u"twice", OBJ_FUNCTION},          {u"dollars", OBJ_FUNCTION},       {u"orders_touch", OBJ_FUNCTION},
    {u"customers", OBJ_TABLE},         {u"orders", OBJ_TABLE},           {u"order_lines", OBJ_TABLE},
    {u"rush_orders", OBJ_TABLE},       {u"orders_of", OBJ_FUNCTION},     {u"order_notes", OBJ_VIEW},
    {u"ticket_numbers", OBJ_SEQUENCE}, {u"plain_numbers", OBJ_SEQUENCE}, {u"orders_touch", OBJ_TRIGGER},
};

std::string Cell(SDBDataSet& data_set, int row, int column) {
    return data_set.IsNull(row, column) ? "<null>" : U8(data_set.GetValueText(row, column));
}

// The schema as the server's own dump tool writes it, without its comments,
// blank lines and the session's one-time restriction keys.
std::string DumpSchema(const SServerEnv& env, const std::string& database, const std::string& schema) {
    std::string dump_tool = env.client;
    const auto slash = dump_tool.rfind('/');
    dump_tool = (slash == std::string::npos ? std::string() : dump_tool.substr(0, slash + 1)) + "pg_dump";
    const std::string line = "PGPASSWORD='" + env.password + "' '" + dump_tool + "' -s -n " + schema + " -h " +
                             env.host + " -p " + std::to_string(env.port) + " -U " + env.user + " " + database +
                             " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
    if (!pipe) {
        return "cannot run " + line;
    }
    std::string dump;
    std::array<char, 4096> buffer{};
    std::string current;
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) {
        current += buffer.data();
        if (current.empty() || current.back() != '\n') {
            continue;
        }
        if (current != "\n" && current.rfind("--", 0) != 0 && current.rfind("\\restrict", 0) != 0 &&
            current.rfind("\\unrestrict", 0) != 0) {
            dump += current;
        }
        current.clear();
    }
    return dump;
}

const SDbObject* FindCached(CPostgreSqlScriptor& dialect, const std::string& schema, const char16_t* name,
                            OBJECT_TYPE type) {
    for (const SDbObject& object : dialect.Objects) {
        if (object.GetObjectType() == type && U8(object.owner) == schema && U8(object.name) == U8(name)) {
            return &object;
        }
    }
    return nullptr;
}

class PgObjectScriptsPg : public ::testing::Test {
protected:
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        // The tests run side by side, each in a schema of its own.
        m_schema = "pgrt_";
        for (const char ch : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
            m_schema += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        m_schema = m_schema.substr(0, 40);
        m_session = std::make_unique<SPgSession>(m_env, m_env.database);
        ASSERT_TRUE(m_session->connected) << m_session->Messages();
        ASSERT_TRUE(MakeSchema(*m_session)) << m_session->Messages();
        for (const char16_t* sql : kFixture) {
            ASSERT_TRUE(m_session->Run(sql)) << m_session->Messages() << "\n" << U8(sql);
        }
        SDBDataSet unused;
        const std::u16string schema = U16(m_schema);
        ASSERT_TRUE(m_session->dialect.LoadObjectCache(&m_session->command, schema.c_str(), nullptr, unused, 0));
        ASSERT_TRUE(m_session->dialect.SetCurrentDatabase(&m_session->command, schema.c_str()))
            << m_session->Messages();
    }

    void TearDown() override {
        if (m_session != nullptr && m_session->connected) {
            m_session->Run(U16("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE").c_str());
        }
    }

    // The test's schema, new and empty, at the head of the session's path.
    bool MakeSchema(SPgSession& session) {
        for (const std::string& sql : {"DROP SCHEMA IF EXISTS " + m_schema + " CASCADE", "CREATE SCHEMA " + m_schema,
                                       "SET search_path = " + m_schema}) {
            if (!session.Run(U16(sql).c_str())) {
                return false;
            }
        }
        return true;
    }

    CPostgreSqlScriptor& Dialect() {
        return m_session->dialect;
    }

    const SDbObject& Object(const char16_t* name, OBJECT_TYPE type) {
        const SDbObject* found = FindCached(Dialect(), m_schema, name, type);
        EXPECT_NE(found, nullptr) << U8(name);
        static const SDbObject kNone;
        return found != nullptr ? *found : kNone;
    }

    std::string Script(const SDbObject& object, DWORD script_flags = SCRIPT_CREATE) {
        SDBDataSet data_set;
        const char16_t* script =
            Dialect().BuildObjectScript(&m_session->command, object, data_set, script_flags, /*layout_flags=*/0);
        EXPECT_NE(script, nullptr) << m_session->Messages();
        return script != nullptr ? U8(script) : std::string();
    }

    SServerEnv m_env;
    std::string m_schema;
    std::unique_ptr<SPgSession> m_session;
};

TEST_F(PgObjectScriptsPg, ScriptsRecreateTheSchemaExactly) {
    std::vector<std::string> scripts;
    for (const SScriptedObject& scripted : kScriptOrder) {
        SCOPED_TRACE(U8(scripted.name));
        scripts.push_back(Script(Object(scripted.name, scripted.type)));
        EXPECT_FALSE(scripts.back().empty());
    }
    SPgSession scratch(m_env, m_env.scratch_database);
    ASSERT_TRUE(scratch.connected) << scratch.Messages();
    ASSERT_TRUE(MakeSchema(scratch)) << scratch.Messages();
    for (const std::string& script : scripts) {
        std::string failed;
        ASSERT_TRUE(scratch.RunScript(CString(U16(script).c_str()), failed)) << failed << "\nin\n" << script;
    }
    const std::string original = DumpSchema(m_env, m_env.database, m_schema);
    ASSERT_THAT(original, HasSubstr("CREATE TABLE " + m_schema + ".rush_orders")) << original;
    EXPECT_EQ(DumpSchema(m_env, m_env.scratch_database, m_schema), original);
    ASSERT_TRUE(scratch.Run(U16("DROP SCHEMA " + m_schema + " CASCADE").c_str())) << scratch.Messages();
}

// The texts that the fault-prone paths write: a view's literal FROM, a
// body holding "$$", the events of a trigger, the current value of a
// sequence.
TEST_F(PgObjectScriptsPg, ScriptTextsKeepLiteralsAndEvents) {
    const std::string view = Script(Object(u"order_notes", OBJ_VIEW));
    EXPECT_THAT(view, HasSubstr("'FROM'::text AS origin"));
    EXPECT_THAT(view, HasSubstr("AS \"FROM x\""));
    EXPECT_THAT(view, HasSubstr("'a FROM b'::text"));

    const std::string dollars = Script(Object(u"dollars", OBJ_FUNCTION));
    EXPECT_THAT(dollars, HasSubstr("AS $body$ SELECT 'costs $$ and it''s fine'::text $body$"));
    const std::string twice = Script(Object(u"twice", OBJ_FUNCTION));
    EXPECT_THAT(twice, HasSubstr("AS $$SELECT $1 * 2$$"));
    EXPECT_THAT(twice, HasSubstr(" STRICT;"));

    const std::string trigger = Script(Object(u"orders_touch", OBJ_TRIGGER));
    EXPECT_THAT(trigger, HasSubstr("BEFORE INSERT OR UPDATE ON orders"));

    // A sequence reports as its last value the last one it took into its
    // cache. The comment line never holds the terminator.
    EXPECT_EQ(Script(Object(u"ticket_numbers", OBJ_SEQUENCE)), "CREATE SEQUENCE ticket_numbers\n"
                                                               "\tMINVALUE 100\n"
                                                               "\tMAXVALUE 100000\n"
                                                               "\tINCREMENT 5\n"
                                                               "\t-- START 145\n"
                                                               "\tCACHE 10;\n\n");
    EXPECT_EQ(Script(Object(u"plain_numbers", OBJ_SEQUENCE)), "CREATE SEQUENCE plain_numbers\n"
                                                              "\t-- START 2\n"
                                                              ";\n\n");
}

// Column rows: the type as a CREATE TABLE writes it and everything after it.
TEST_F(PgObjectScriptsPg, ColumnRowsGiveFullTypesAndSuffixes) {
    struct SCase {
        const char16_t* table;
        const char* column;
        const char* full_type;
        const char* suffix;
    };
    const SCase kCases[] = {
        {u"customers", "id", "SERIAL", " NOT NULL"},
        {u"orders", "no", "BIGSERIAL", " NOT NULL"},
        {u"customers", "name", "VARCHAR (30)", " NOT NULL DEFAULT 'nobody'::character varying"},
        {u"customers", "credit", "NUMERIC (10, 2)",
         " CONSTRAINT customers_credit_check CHECK ((credit >= (0)::numeric))"},
        {u"customers", "joined", "TIMESTAMPTZ", " DEFAULT now()"},
        {u"orders", "wait", "INTERVAL", ""},
        {u"orders", "tags", "int4 []", ""},
        {u"orders", "stamp", "TIMESTAMP (0)", ""},
        {u"orders", "qty", "INTEGER", " CONSTRAINT qty_positive CHECK ((qty > 0))"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.column);
        SDBDataSet rows;
        ASSERT_TRUE(Dialect().RunCatalogOperation(&m_session->command, Object(c.table, OBJ_TABLE), rows, OP_COLUMNS, 0))
            << m_session->Messages();
        bool found = false;
        for (int row = 0; row < rows.GetRowCount(); ++row) {
            if (Cell(rows, row, COLDESC_NAME) != c.column) {
                continue;
            }
            found = true;
            EXPECT_EQ(Cell(rows, row, COLDESC_DDL_TYPE), c.full_type);
            EXPECT_EQ(Cell(rows, row, COLDESC_DDL_SUFFIX), c.suffix);
        }
        EXPECT_TRUE(found);
    }
    SDBDataSet orders;
    ASSERT_TRUE(
        Dialect().RunCatalogOperation(&m_session->command, Object(u"orders", OBJ_TABLE), orders, OP_COLUMNS, 0));
    EXPECT_EQ(Cell(orders, 0, COLDESC_TABLE_CHECKS), "CONSTRAINT price_covers_qty CHECK ((price >= (qty)::numeric))");
    // Without the constraint queries the suffix holds only what the column
    // row says.
    ASSERT_TRUE(Dialect().RunCatalogOperation(&m_session->command, Object(u"orders", OBJ_TABLE), orders, OP_COLUMNS,
                                              SCRIPT_PLAIN_COLUMNS));
    EXPECT_EQ(Cell(orders, 3, COLDESC_DDL_SUFFIX), "");
    SDBDataSet rush;
    ASSERT_TRUE(
        Dialect().RunCatalogOperation(&m_session->command, Object(u"rush_orders", OBJ_TABLE), rush, OP_COLUMNS, 0));
    ASSERT_EQ(rush.GetRowCount(), 10);
    EXPECT_NE(rush.GetIntOrZero(0, COLDESC_FLAGS) & COLUMN_FLAG_INHERITED, 0);
    EXPECT_EQ(rush.GetIntOrZero(9, COLDESC_FLAGS) & COLUMN_FLAG_INHERITED, 0);

    SDBDataSet key_columns;
    ASSERT_TRUE(Dialect().RunCatalogOperation(&m_session->command, Object(u"customers", OBJ_TABLE), key_columns,
                                              OP_KEY_COLUMNS, 0));
    ASSERT_EQ(key_columns.GetRowCount(), 2);
    EXPECT_EQ(Cell(key_columns, 0, 0), "region");
    EXPECT_EQ(Cell(key_columns, 1, 0), "id");
}

// The execute script and the DROP statement of each routine.
TEST_F(PgObjectScriptsPg, ExecuteScriptsAndArgumentTypes) {
    struct SCase {
        const char16_t* function;
        const char* select; // the call's "SELECT " (and "* FROM "), before the qualified name
        const char* call;
        const char* drop;
    };
    const SCase kCases[] = {
        {u"add_tax", "SELECT ", "add_tax (<amount,NUMERIC,>, <rate,NUMERIC,0.2>);\n",
         "DROP FUNCTION IF EXISTS add_tax (NUMERIC, NUMERIC);\n"},
        {u"label", "SELECT ", "label (<n,INTEGER,>, <prefix,TEXT,'no. '>);\n",
         "DROP FUNCTION IF EXISTS label (INTEGER, TEXT);\n"},
        {u"orders_of", "SELECT * FROM ", "orders_of (<r,INTEGER,>);\n",
         "DROP FUNCTION IF EXISTS orders_of (INTEGER);\n"},
        {u"split_amount", "SELECT * FROM ", "split_amount (<amount,NUMERIC,>);\n",
         "DROP FUNCTION IF EXISTS split_amount (NUMERIC, OUT NUMERIC, OUT NUMERIC);\n"},
        {u"twice", "SELECT ", "twice (<$1,INTEGER,>);\n", "DROP FUNCTION IF EXISTS twice (INTEGER);\n"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(U8(c.function));
        const SDbObject& function = Object(c.function, OBJ_FUNCTION);
        EXPECT_EQ(Script(function, SCRIPT_EXECUTE), c.select + m_schema + "." + c.call);
        const std::string drop = Script(function, SCRIPT_DROP_BEFORE_CREATE);
        EXPECT_EQ(drop, c.drop);
        EXPECT_TRUE(m_session->Run(U16(drop).c_str())) << m_session->Messages();
    }
    EXPECT_EQ(Script(Object(u"orders_touch", OBJ_TRIGGER), SCRIPT_DROP_BEFORE_CREATE),
              "DROP TRIGGER IF EXISTS orders_touch ON orders;\n");
}

} // namespace
