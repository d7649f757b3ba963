// The MySQL dialect on the throw-away MariaDB server, through the ODBC back
// end: a schema scripted object by object and rebuilt from those scripts in
// empty databases, through the dialect's own table scripts and through the
// server's SHOW CREATE TABLE ("UseSHOW"), then described by the server and
// compared with the original; and on a live session DELIMITER scripts, the
// execute script of a procedure, a password change, USE and EXPLAIN.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dbaccess/testing/cell_text.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/object_script.h"
#include "dialects/remaining_script.h"
#include "foundation/fixed_string.h"
#include "platform/core/user_prompt.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

// One connection of the MySQL dialect, opened as the connection handler's
// worker opens it: Connect, DetectServerVersion, InitSession.
struct SMySession {
    SMySession(const SServerEnv& env, const std::string& user, const std::string& password_text)
        : command(DBMS_MYSQL, CString(u"libmaodbc.so")) {
        CString password(U16(password_text).c_str());
        const std::u16string server = U16(env.host + ":" + std::to_string(env.port));
        connected = command.Connect(server.c_str(), U16(env.database).c_str(), U16(user).c_str(), password,
                                    u"tarvon tests", u"");
        if (connected) {
            std::int32_t session_id = 0;
            connected = dialect.DetectServerVersion(&command, u"", U16(user).c_str(), session_id);
            dialect.InitSession(&command, 0, u"");
        }
    }
    explicit SMySession(const SServerEnv& env) : SMySession(env, env.user, env.password) {
    }

    std::string Messages() {
        return U8(command.GetMessagesText());
    }

    // A statement through the dialect, every row of its first result.
    bool Run(const std::u16string& sql, SDBDataSet& rows) {
        rows.Clear();
        const bool ok = dialect.ExecuteStatement(&command, rows, sql.c_str()) && command.Fetch(rows, 0, 0);
        command.CloseCursor();
        // As the connection's worker does once the results are read.
        dialect.FollowSession(command);
        return ok;
    }
    bool Run(const std::u16string& sql) {
        SDBDataSet ignored;
        return Run(sql, ignored);
    }

    // A script split by the dialect as the query window splits it, each
    // statement run in turn; `rows` holds the last statement's result.
    // Stops at the first statement the server refuses.
    bool RunScript(const CString& script, SDBDataSet& rows) {
        KRemainingScript remaining(script);
        CString statement;
        while (dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/false)) {
            if (statement.IsEmpty()) {
                continue;
            }
            statements.push_back(U8(statement.View()));
            if (!Run(std::u16string(statement.View()), rows)) {
                return false;
            }
        }
        return true;
    }
    bool RunScript(const CString& script) {
        SDBDataSet ignored;
        return RunScript(script, ignored);
    }

    // The first row's cell of a query (empty when there is none).
    std::string Scalar(const std::u16string& sql, int column = 0) {
        SDBDataSet rows;
        if (!Run(sql, rows) || rows.GetRowCount() == 0 || rows.GetColumnCount() <= column) {
            ADD_FAILURE() << U8(sql) << "\n" << Messages();
            return std::string();
        }
        return rows.IsNull(0, column) ? "<null>" : U8(rows.GetValueText(0, column));
    }

    void Use(const std::string& database) {
        ASSERT_TRUE(dialect.SetCurrentDatabase(&command, U16(database).c_str())) << Messages();
    }

    KPrivateOdbcFiles files;
    CODBCDynamic command;
    CMySqlScriptor dialect;
    std::vector<std::string> statements; // every statement RunScript sent
    bool connected = false;
};

int Count(const CString& text, const char16_t* part) {
    int count = 0;
    for (int at = text.Find(part); at >= 0; at = text.Find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += text + "\n----\n";
    }
    return joined;
}

class KKeywordCase {
public:
    explicit KKeywordCase(bool lower) : m_saved(IsKeywordLowerCase()) {
        SetKeywordLowerCase(lower);
    }
    ~KKeywordCase() {
        SetKeywordLowerCase(m_saved);
    }
    KKeywordCase(const KKeywordCase&) = delete;
    KKeywordCase& operator=(const KKeywordCase&) = delete;

private:
    bool m_saved;
};

// ---- Round trip ------------------------------------------------------------------------------------

constexpr const char* kSourceDatabase = "tw_myrt_source";

// Every kind of object the dialect scripts, with the column details its
// table scripts must carry: enum and set values in mixed case (one with an
// apostrophe, one with a parenthesis), unsigned and auto_increment columns,
// string, number, bit and timestamp defaults, ON UPDATE, a composite primary
// key in an order other than the columns', unique and plain keys, a column
// and a key whose names need quotes, foreign keys of one and of two columns
// with their actions, a view, a procedure with two OUT
// parameters, a function and a trigger; the procedure's and the trigger's
// bodies hold semicolons of their own.
constexpr const char16_t* kFixture[] = {
    u"CREATE TABLE sizes (code CHAR(2) NOT NULL, label VARCHAR(30) NOT NULL DEFAULT 'none', "
    u"legacy INT(5) NOT NULL DEFAULT 0, `unit price` DECIMAL(6,2), PRIMARY KEY (code), "
    u"KEY `ix price` (`unit price`, label))",
    u"CREATE TABLE customers (region SMALLINT NOT NULL, id INT UNSIGNED NOT NULL AUTO_INCREMENT, "
    u"name VARCHAR(40) NOT NULL, size ENUM('Small','Medium','Large','X(L)') NOT NULL DEFAULT 'Medium', "
    u"tags SET('New','VIP','it''s') DEFAULT NULL, score DECIMAL(8,2) UNSIGNED DEFAULT 0.50, "
    u"active BIT(1) NOT NULL DEFAULT b'1', "
    u"changed TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    u"PRIMARY KEY (id, region), UNIQUE KEY uq_name (name), KEY ix_region (region, size))",
    u"CREATE TABLE orders (no INT NOT NULL, region SMALLINT NOT NULL, cust INT UNSIGNED NOT NULL, "
    u"size_code CHAR(2), amount DECIMAL(10,2) NOT NULL DEFAULT 0.00, note VARCHAR(20), "
    u"PRIMARY KEY (no), KEY ix_note (note), "
    u"CONSTRAINT fk_orders_cust FOREIGN KEY (cust, region) REFERENCES customers (id, region) ON UPDATE CASCADE, "
    u"CONSTRAINT fk_orders_size FOREIGN KEY (size_code) REFERENCES sizes (code) ON DELETE SET NULL)",
    u"CREATE VIEW big_orders AS SELECT no, amount FROM orders WHERE amount > 100",
    u"CREATE PROCEDURE order_stats (IN r SMALLINT, OUT n INT, OUT total DECIMAL(12,2))\n"
    u"BEGIN\n  SELECT COUNT(*), COALESCE(SUM(amount), 0) INTO n, total FROM orders WHERE region = r;\nEND",
    u"CREATE FUNCTION twice (x INT) RETURNS INT DETERMINISTIC RETURN x * 2",
    u"CREATE TRIGGER orders_bi BEFORE INSERT ON orders FOR EACH ROW\n"
    u"BEGIN\n  SET NEW.note = UPPER(NEW.note);\n  SET NEW.amount = ABS(NEW.amount);\nEND",
};

struct SFixtureObject {
    const char16_t* name;
    OBJECT_TYPE type;
};
// In the order their scripts must run: referenced tables first.
constexpr SFixtureObject kObjects[] = {
    {u"sizes", OBJ_TABLE},    {u"customers", OBJ_TABLE},       {u"orders", OBJ_TABLE},      {u"big_orders", OBJ_VIEW},
    {u"twice", OBJ_FUNCTION}, {u"order_stats", OBJ_PROCEDURE}, {u"orders_bi", OBJ_TRIGGER},
};

// How an object of the copy is described next to the original: its SHOW
// CREATE text or, for the trigger, the catalog's parts of it. The trigger's
// stored statement text is the script's own spelling (the dialect writes it
// from the catalog's parts), so its parts are compared instead.
std::string Describe(SMySession& session, const SFixtureObject& object) {
    const std::u16string name = object.name;
    switch (object.type) {
    case OBJ_TABLE:
        return session.Scalar(u"SHOW CREATE TABLE `" + name + u"`", 1);
    case OBJ_VIEW:
        return session.Scalar(u"SHOW CREATE VIEW `" + name + u"`", 1);
    case OBJ_FUNCTION:
        return session.Scalar(u"SHOW CREATE FUNCTION `" + name + u"`", 2);
    case OBJ_PROCEDURE:
        return session.Scalar(u"SHOW CREATE PROCEDURE `" + name + u"`", 2);
    default:
        return session.Scalar(
            u"SELECT CONCAT_WS(' | ', ACTION_TIMING, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_ORIENTATION, "
            u"ACTION_ORDER, ACTION_STATEMENT, SQL_MODE, DEFINER) FROM information_schema.TRIGGERS "
            u"WHERE TRIGGER_SCHEMA = database() AND TRIGGER_NAME = '" +
            name + u"'");
    }
}

// A difference between the original and its copy that a rule of the
// scripts explains: `from` in the original's description reads `to` in the
// copy's.
struct SExpectedDifference {
    const char16_t* object;
    const char* from;
    const char* to;
};

struct SRoundTripCase {
    const char* name;
    const char* copy_database;
    DWORD exec_flags;
    bool lower_keywords;
    std::vector<SExpectedDifference> differences;
};

TEST(MySqlDialectMariaDb, SchemaRebuiltFromItsScriptsMatchesTheOriginal) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession session(mariadb);
    ASSERT_TRUE(session.connected) << session.Messages();

    // The dialect's table scripts write an integer type without its display
    // width (which says nothing about the values), so int(5) comes back as
    // the server's default int(11). The server's own text keeps it.
    const std::vector<SExpectedDifference> kDisplayWidth = {{u"sizes", "`legacy` int(5)", "`legacy` int(11)"}};
    const SRoundTripCase kCases[] = {
        {"own_table_scripts", "tw_myrt_generated", 0, false, kDisplayWidth},
        {"own_table_scripts_lower_case", "tw_myrt_generated_lower", 0, true, kDisplayWidth},
        {"server_table_scripts", "tw_myrt_shown", EXEC_USE_SHOW, false, {}},
    };

    const std::string source = kSourceDatabase;
    for (const std::string& database : {source, std::string(kCases[0].copy_database),
                                        std::string(kCases[1].copy_database), std::string(kCases[2].copy_database)}) {
        const std::u16string name = U16(database);
        ASSERT_TRUE(session.Run(u"DROP DATABASE IF EXISTS " + name)) << session.Messages();
        ASSERT_TRUE(session.Run(u"CREATE DATABASE " + name + u" CHARACTER SET utf8mb4")) << session.Messages();
    }
    session.Use(source);
    for (const char16_t* sql : kFixture) {
        ASSERT_TRUE(session.Run(sql)) << session.Messages() << "\n" << U8(sql);
    }

    // The objects as the explorer knows them: from the dialect's object cache.
    SDBDataSet unused;
    ASSERT_TRUE(session.dialect.LoadObjectCache(&session.command, U16(source).c_str(), nullptr, unused, 0));
    std::vector<SDbObject> objects;
    for (const SFixtureObject& wanted : kObjects) {
        const SDbObject* found = nullptr;
        for (const SDbObject& cached : session.dialect.Objects) {
            if (U8(cached.owner) == source && std::u16string_view(cached.name) == std::u16string_view(wanted.name) &&
                cached.GetObjectType() == wanted.type) {
                found = &cached;
            }
        }
        ASSERT_NE(found, nullptr) << U8(wanted.name) << " is not in the object cache";
        objects.push_back(*found);
    }
    std::vector<std::string> originals;
    for (const SFixtureObject& object : kObjects) {
        originals.push_back(Describe(session, object));
    }

    for (const SRoundTripCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KKeywordCase keyword_case(c.lower_keywords);
        session.dialect.ExecFlags = c.exec_flags;
        // Scripted from the source database, as the explorer scripts its
        // objects: the server names the view's tables without their schema
        // only for the current database.
        session.Use(source);
        // As Script Create and Generate Scripts ask for them: the bodies
        // that hold ";" between DELIMITER lines, which our splitter reads
        // as the server's client does.
        CString script;
        for (const SDbObject& object : objects) {
            SDBDataSet data_set;
            const char16_t* text = session.dialect.BuildObjectScript(&session.command, object, data_set,
                                                                     SCRIPT_CREATE | SCRIPT_CLIENT_DELIMITER, 0);
            ASSERT_NE(text, nullptr) << U8(object.name) << "\n" << session.Messages();
            script += text;
        }
        CString upper = script;
        upper.MakeUpper();
        EXPECT_EQ(Count(upper, u"DELIMITER $$\n"), 2) << U8(script.View()); // the procedure and the trigger
        EXPECT_EQ(Count(upper, u"DELIMITER ;\n"), 2) << U8(script.View());
        session.dialect.ExecFlags = 0;
        session.Use(c.copy_database);
        session.statements.clear();
        ASSERT_TRUE(session.RunScript(script)) << session.Messages() << "\n" << Joined(session.statements);

        for (std::size_t index = 0; index < std::size(kObjects); ++index) {
            SCOPED_TRACE(U8(kObjects[index].name));
            std::string expected = originals[index];
            for (const SExpectedDifference& difference : c.differences) {
                if (std::u16string_view(difference.object) != std::u16string_view(kObjects[index].name)) {
                    continue;
                }
                const std::size_t at = expected.find(difference.from);
                ASSERT_NE(at, std::string::npos) << "the original no longer has " << difference.from;
                expected.replace(at, std::string(difference.from).size(), difference.to);
            }
            EXPECT_EQ(Describe(session, kObjects[index]), expected) << U8(script.View());
        }
    }
    // An object the server does not know gives no script but the server's
    // message, a table's SHOW CREATE as well as a view's.
    session.dialect.ExecFlags = EXEC_USE_SHOW;
    for (const OBJECT_TYPE type : {OBJ_TABLE, OBJ_VIEW}) {
        SCOPED_TRACE(type == OBJ_TABLE ? "table" : "view");
        SDbObject missing;
        missing.Set(U16(source).c_str(), U16(source).c_str(), u"no_such_object", nullptr, type, 0);
        SDBDataSet data_set;
        EXPECT_EQ(session.dialect.BuildObjectScript(&session.command, missing, data_set, SCRIPT_CREATE, 0), nullptr);
        EXPECT_NE(session.Messages().find("no_such_object"), std::string::npos) << session.Messages();
    }
    session.dialect.ExecFlags = 0;

    for (const std::string& database : {source, std::string(kCases[0].copy_database),
                                        std::string(kCases[1].copy_database), std::string(kCases[2].copy_database)}) {
        EXPECT_TRUE(session.Run(u"DROP DATABASE " + U16(database))) << session.Messages();
    }
}

// ---- Live session ----------------------------------------------------------------------------------

// A database of the test's own, dropped again when the test ends.
class KScratchDatabase {
public:
    KScratchDatabase(SMySession& session, const char* name) : m_session(session), m_quoted(u"`") {
        for (const char16_t ch : U16(name)) {
            m_quoted += ch == u'`' ? u"``" : std::u16string(1, ch);
        }
        m_quoted += u'`';
        m_session.Run(u"DROP DATABASE IF EXISTS " + m_quoted);
        created = m_session.Run(u"CREATE DATABASE " + m_quoted + u" CHARACTER SET utf8mb4") &&
                  m_session.dialect.SetCurrentDatabase(&m_session.command, U16(name).c_str());
    }
    ~KScratchDatabase() {
        m_session.Run(u"DROP DATABASE IF EXISTS " + m_quoted);
    }
    KScratchDatabase(const KScratchDatabase&) = delete;
    KScratchDatabase& operator=(const KScratchDatabase&) = delete;

    bool created = false;

private:
    SMySession& m_session;
    std::u16string m_quoted;
};

// A table script that names its table with the schema (the "owner" script
// option) is meant to run from any database, so its foreign key names the
// referenced table with the schema too. Run with another database current
// that has a table of the referenced name but no matching key, an
// unqualified reference would fail or point into that database.
TEST(MySqlDialectMariaDb, QualifiedTableScriptQualifiesItsForeignKeyTarget) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession session(mariadb);
    ASSERT_TRUE(session.connected) << session.Messages();
    KScratchDatabase elsewhere(session, "tw_myfk_elsewhere");
    ASSERT_TRUE(elsewhere.created) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE parents (other INT)")) << session.Messages();
    KScratchDatabase home(session, "tw_myfk_home");
    ASSERT_TRUE(home.created) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE parents (id INT NOT NULL, PRIMARY KEY (id))")) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE children (id INT NOT NULL, parent INT, PRIMARY KEY (id), "
                            u"CONSTRAINT fk_parent FOREIGN KEY (parent) REFERENCES parents (id) ON DELETE CASCADE)"))
        << session.Messages();
    const std::string original = session.Scalar(u"SHOW CREATE TABLE children", 1);

    SDbObject children;
    children.Set(u"tw_myfk_home", u"tw_myfk_home", u"children", nullptr, OBJ_TABLE, 0);
    SDBDataSet data_set;
    const char16_t* text =
        session.dialect.BuildObjectScript(&session.command, children, data_set, SCRIPT_CREATE | SCRIPT_WITH_OWNER, 0);
    ASSERT_NE(text, nullptr) << session.Messages();
    const CString script(text);
    EXPECT_NE(script.Find(u"REFERENCES tw_myfk_home.parents"), -1) << U8(script.View());

    ASSERT_TRUE(session.Run(u"DROP TABLE children")) << session.Messages();
    session.Use("tw_myfk_elsewhere");
    session.statements.clear();
    ASSERT_TRUE(session.RunScript(script)) << session.Messages() << "\n" << Joined(session.statements);
    session.Use("tw_myfk_home");
    EXPECT_EQ(session.Scalar(u"SHOW CREATE TABLE children", 1), original) << U8(script.View());
}

// The object list asks for the tables' row counts (and times) only when
// they are shown, since the server opens every table for them; both forms of
// the list name the same objects, system ones included, and only the first
// carries the count.
TEST(MySqlDialectMariaDb, ObjectCacheReadsRowCountsOnlyWhenShown) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession session(mariadb);
    ASSERT_TRUE(session.connected) << session.Messages();
    KScratchDatabase database(session, "tw_myrows");
    ASSERT_TRUE(database.created) << session.Messages();
    for (const char16_t* sql : {u"CREATE TABLE items (id INT PRIMARY KEY, note VARCHAR(10))",
                                u"INSERT INTO items VALUES (1, 'a'), (2, 'b'), (3, 'c')", u"ANALYZE TABLE items",
                                u"CREATE VIEW some_items AS SELECT id FROM items WHERE id > 1",
                                u"CREATE FUNCTION twice (x INT) RETURNS INT DETERMINISTIC RETURN x * 2",
                                u"CREATE TRIGGER items_bi BEFORE INSERT ON items FOR EACH ROW SET NEW.note = 'x'"}) {
        ASSERT_TRUE(session.Run(sql)) << session.Messages() << "\n" << U8(sql);
    }

    struct SCase {
        const char* name;
        DWORD exec_flags;
        double items_rows;
    };
    const SCase kCases[] = {{"row_counts_shown", EXEC_DISPLAY_ROW_COUNT, 3.0}, {"row_counts_not_shown", 0, -1.0}};
    std::vector<std::vector<std::string>> listings;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        session.dialect.ExecFlags = c.exec_flags;
        SDBDataSet unused;
        ASSERT_TRUE(session.dialect.LoadObjectCache(&session.command, u"tw_myrows", nullptr, unused, 0));
        std::vector<std::string> listing;
        double items_rows = 0.0;
        for (const SDbObject& cached : session.dialect.Objects) {
            // Other tests make and drop databases on the same server meanwhile.
            if (cached.GetObjectType() == OBJ_SCHEMA) {
                continue;
            }
            listing.push_back(U8(cached.owner) + "." + U8(cached.name) + " " + std::to_string(cached.type));
            if (std::u16string_view(cached.name) == u"items" && U8(cached.owner) == "tw_myrows") {
                items_rows = cached.number;
            }
        }
        std::sort(listing.begin(), listing.end());
        for (const char* wanted : {"tw_myrows.items", "tw_myrows.some_items", "tw_myrows.twice", "tw_myrows.items_bi",
                                   "mysql.db", "information_schema.TABLES"}) {
            EXPECT_TRUE(std::any_of(
                listing.begin(), listing.end(),
                [wanted](const std::string& entry) { return entry.starts_with(wanted + std::string(" ")); }))
                << wanted << " is not in the object cache";
        }
        EXPECT_EQ(items_rows, c.items_rows);
        listings.push_back(std::move(listing));
    }
    session.dialect.ExecFlags = 0;
    EXPECT_EQ(listings[0], listings[1]);
}

// Without row counts the tables come from the server's own listing, with
// them from the object list that opens every table: both give the same
// objects of every kind, the schema spelled as the server spells it (a name
// that needs quotes, here one with a backquote), system-versioned tables as
// tables and no sequences.
TEST(MySqlDialectMariaDb, ObjectCacheListsEveryKindAlikeWithAndWithoutRowCounts) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession session(mariadb);
    ASSERT_TRUE(session.connected) << session.Messages();
    const std::string name = "tw_my`list-2";
    KScratchDatabase database(session, name.c_str());
    ASSERT_TRUE(database.created) << session.Messages();
    for (const char16_t* sql :
         {u"CREATE TABLE plain (id INT PRIMARY KEY)", u"CREATE TABLE versioned (id INT) WITH SYSTEM VERSIONING",
          u"CREATE SEQUENCE numbers", u"CREATE VIEW plain_view AS SELECT id FROM plain",
          u"CREATE PROCEDURE touch () SELECT 1",
          u"CREATE FUNCTION twice (x INT) RETURNS INT DETERMINISTIC RETURN x * 2",
          u"CREATE TRIGGER plain_bi BEFORE INSERT ON plain FOR EACH ROW SET NEW.id = NEW.id"}) {
        ASSERT_TRUE(session.Run(sql)) << session.Messages() << "\n" << U8(sql);
    }

    std::vector<std::vector<std::string>> listings;
    for (const DWORD exec_flags : {EXEC_DISPLAY_ROW_COUNT, DWORD{0}}) {
        SCOPED_TRACE(exec_flags);
        session.dialect.ExecFlags = exec_flags;
        SDBDataSet unused;
        ASSERT_TRUE(session.dialect.LoadObjectCache(&session.command, U16(name).c_str(), nullptr, unused, 0));
        std::vector<std::string> listing;
        for (const SDbObject& cached : session.dialect.Objects) {
            if (cached.GetObjectType() != OBJ_SCHEMA && U8(cached.owner) == name) {
                listing.push_back(U8(cached.schema) + "." + U8(cached.name) + " " + std::to_string(cached.type));
            }
        }
        std::sort(listing.begin(), listing.end());
        listings.push_back(std::move(listing));
    }
    session.dialect.ExecFlags = 0;
    const auto entry = [&name](const char* object, OBJECT_TYPE type) {
        return name + "." + object + " " + std::to_string(type);
    };
    EXPECT_EQ(listings[0], (std::vector<std::string>{entry("plain", OBJ_TABLE), entry("plain_bi", OBJ_TRIGGER),
                                                     entry("plain_view", OBJ_VIEW), entry("touch", OBJ_PROCEDURE),
                                                     entry("twice", OBJ_FUNCTION), entry("versioned", OBJ_TABLE)}));
    EXPECT_EQ(listings[1], listings[0]);
}

// The object cache leaves the foreign keys for their first reader, since
// the server opens every table of the database for them. Read then, they
// are the keys a load with the cache would have read, they point into the
// cache as it now is, and a new load forgets the keys of the old one.
TEST(MySqlDialectMariaDb, ForeignKeysReadWhenFirstAskedMatchAnImmediateLoad) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession session(mariadb);
    ASSERT_TRUE(session.connected) << session.Messages();
    KScratchDatabase keyless(session, "tw_myfk_none");
    ASSERT_TRUE(keyless.created) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE alone (id INT PRIMARY KEY)")) << session.Messages();
    KScratchDatabase database(session, "tw_myfk_later");
    ASSERT_TRUE(database.created) << session.Messages();
    for (const char16_t* sql : {
             u"CREATE TABLE parents (id INT PRIMARY KEY, region INT NOT NULL, code INT NOT NULL, "
             u"UNIQUE KEY uq_region_code (region, code))",
             u"CREATE TABLE children (id INT PRIMARY KEY, parent INT, region INT, code INT, boss INT, "
             u"CONSTRAINT fk_parent FOREIGN KEY (parent) REFERENCES parents (id), "
             u"CONSTRAINT fk_pair FOREIGN KEY (code, region) REFERENCES parents (region, code), "
             u"CONSTRAINT fk_boss FOREIGN KEY (boss) REFERENCES children (id))",
         }) {
        ASSERT_TRUE(session.Run(sql)) << session.Messages() << "\n" << U8(sql);
    }
    CMySqlScriptor& dialect = session.dialect;
    // "key: table (columns) -> table (columns)", sorted; every table a
    // cached object.
    const auto key_texts = [&dialect](const KArray<SForeignKey>& keys) {
        std::vector<std::string> texts;
        for (int key_idx = 0; key_idx < keys.GetCount(); ++key_idx) {
            const SForeignKey& key = keys[key_idx];
            for (const SDbObject* table : {key.first, key.second}) {
                EXPECT_TRUE(std::any_of(dialect.Objects.begin(), dialect.Objects.end(),
                                        [table](const SDbObject& cached) { return &cached == table; }))
                    << U8(key.keyName) << " points outside the cache";
            }
            texts.push_back(U8(key.keyName) + ": " + U8(key.first->name) + " (" + U8(key.columns) + ") -> " +
                            U8(key.second->name) + " (" + U8(key.referencedColumns) + ")");
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    const std::vector<std::string> expected = {"fk_boss: children (boss) -> children (id)",
                                               "fk_pair: children (code,region) -> parents (region,code)",
                                               "fk_parent: children (parent) -> parents (id)"};

    SDBDataSet unused;
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(dialect.LoadObjectCache(&session.command, u"tw_myfk_later", nullptr, unused, 0));
        EXPECT_EQ(dialect.GetForeignKeys(nullptr).GetCount(), 0) << "read before they were asked for";
        const std::vector<std::string> later = key_texts(dialect.GetForeignKeys(&session.command));
        EXPECT_EQ(later, expected) << session.Messages();
        EXPECT_EQ(key_texts(dialect.GetForeignKeys(&session.command)), later) << "a second reader gets the same";

        SDbObject pattern;
        pattern.Set(u"tw_myfk_later", u"tw_myfk_later", nullptr, nullptr, 0, 0);
        ASSERT_TRUE(dialect.LoadForeignKeys(&session.command, pattern, /*detailed=*/false)) << session.Messages();
        EXPECT_EQ(key_texts(dialect.GetForeignKeys(&session.command)), later);
    }

    ASSERT_TRUE(dialect.LoadObjectCache(&session.command, u"tw_myfk_none", nullptr, unused, 0));
    EXPECT_EQ(dialect.GetForeignKeys(&session.command).GetCount(), 0);
}

// A DELIMITER line holds for the connection: a routine body with its own
// semicolons is one statement, the delimiter still holds in the next script,
// and "DELIMITER ;" gives ";" back.
TEST(MySqlDialectMariaDb, DelimiterScriptsRunAsTheServerReadsThem) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession session(mariadb);
    ASSERT_TRUE(session.connected) << session.Messages();
    KScratchDatabase database(session, "tw_mylive_delimiter");
    ASSERT_TRUE(database.created) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE notes (text VARCHAR(20))")) << session.Messages();

    SDBDataSet rows;
    ASSERT_TRUE(session.RunScript(CString(u"DELIMITER //\n"
                                          u"CREATE PROCEDURE add_note (IN t VARCHAR(10), OUT n INT)\n"
                                          u"BEGIN\n"
                                          u"  INSERT INTO notes (text) VALUES (CONCAT(t, ';'));\n"
                                          u"  SELECT COUNT(*) INTO n FROM notes;\n"
                                          u"END//\n"
                                          u"CALL add_note('a;b', @n)//\n")))
        << session.Messages() << "\n"
        << Joined(session.statements);
    EXPECT_EQ(session.statements.size(), 2u) << Joined(session.statements);
    EXPECT_EQ(U8(session.dialect.Delimiter.View()), "//");

    session.statements.clear();
    ASSERT_TRUE(
        session.RunScript(CString(u"CALL add_note('c', @n)//\n"
                                  u"DELIMITER ;\n"
                                  u"SELECT @n; SELECT GROUP_CONCAT(text ORDER BY text SEPARATOR ' ') FROM notes;"),
                          rows))
        << session.Messages() << "\n"
        << Joined(session.statements);
    EXPECT_EQ(session.statements.size(), 3u) << Joined(session.statements);
    EXPECT_TRUE(session.dialect.Delimiter.IsEmpty());
    ASSERT_EQ(rows.GetRowCount(), 1);
    EXPECT_EQ(CellText(rows, 0, 0), "a;b; c;");
    EXPECT_EQ(session.Scalar(u"SELECT @n"), "2");
}

// The execute script of a procedure with two OUT parameters sets both
// variables, calls with them and selects them: run as it is (its one input
// filled in), it answers both values.
TEST(MySqlDialectMariaDb, ExecuteScriptReturnsBothOutParameters) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession session(mariadb);
    ASSERT_TRUE(session.connected) << session.Messages();
    KScratchDatabase database(session, "tw_mylive_execute");
    ASSERT_TRUE(database.created) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE PROCEDURE stats (IN base INT, OUT doubled INT, OUT label VARCHAR(20))\n"
                            u"BEGIN\n  SET doubled = base * 2;\n  SET label = CONCAT('n=', base);\nEND"))
        << session.Messages();

    SDbObject procedure;
    procedure.Set(u"tw_mylive_execute", u"tw_mylive_execute", u"stats", nullptr, OBJ_PROCEDURE, 0);
    SDBDataSet data_set;
    const char16_t* text = session.dialect.BuildObjectScript(&session.command, procedure, data_set, SCRIPT_EXECUTE, 0);
    ASSERT_NE(text, nullptr) << session.Messages();
    CString script(text);
    EXPECT_EQ(U8(script.View()), "SET @doubled = NULL;\n"
                                 "SET @label = NULL;\n"
                                 "CALL tw_mylive_execute.stats (<base,INT,>, @doubled, @label);\n"
                                 "SELECT @doubled, @label;\n"
                                 "\n");
    script.Replace(u"<base,INT,>", u"21");
    SDBDataSet rows;
    ASSERT_TRUE(session.RunScript(script, rows)) << session.Messages() << "\n" << Joined(session.statements);
    ASSERT_EQ(rows.GetRowCount(), 1);
    EXPECT_EQ(CellText(rows, 0, 0), "42");
    EXPECT_EQ(CellText(rows, 0, 1), "n=21");
}

// A throw-away user changes its own password to ones holding an apostrophe
// and a backslash, in a session that reads backslashes as escapes and in one
// that does not, and logs in with each.
TEST(MySqlDialectMariaDb, PasswordChangeKeepsApostrophesAndBackslashes) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession admin(mariadb);
    ASSERT_TRUE(admin.connected) << admin.Messages();
    const std::string user = "tw_my_password";
    const std::u16string account = u"'tw_my_password'@'%'";
    admin.Run(u"DROP USER IF EXISTS " + account);
    ASSERT_TRUE(admin.Run(u"CREATE USER " + account + u" IDENTIFIED BY 'first'")) << admin.Messages();
    ASSERT_TRUE(admin.Run(u"GRANT SELECT ON " + U16(mariadb.database) + u".* TO " + account)) << admin.Messages();

    struct SCase {
        const char* name;
        const char16_t* sql_mode; // set in the session first, when given
        const char* old_password;
        const char* new_password;
    };
    const SCase kCases[] = {
        {"backslash_escapes", nullptr, "first", "it's a \\ and a \\'"},
        {"no_backslash_escapes", u"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')",
         "it's a \\ and a \\'", "back\\slash ''twice\\"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SMySession session(mariadb, user, c.old_password);
        ASSERT_TRUE(session.connected) << session.Messages();
        if (c.sql_mode != nullptr) {
            ASSERT_TRUE(session.Run(c.sql_mode)) << session.Messages();
        }
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        prompt->PushPasswordChange(
            KScriptedUserPrompt::SPasswordAnswer{U16(c.old_password).c_str(), U16(c.new_password).c_str()});
        CString password(U16(c.old_password).c_str());
        ASSERT_TRUE(session.dialect.ChangePassword(&session.command, U16(user).c_str(), password, 0))
            << session.Messages();
        EXPECT_EQ(U8(password.View()), c.new_password);

        SMySession with_new(mariadb, user, c.new_password);
        EXPECT_TRUE(with_new.connected) << with_new.Messages();
        SMySession with_old(mariadb, user, c.old_password);
        EXPECT_FALSE(with_old.connected);
    }
    EXPECT_TRUE(admin.Run(u"DROP USER " + account)) << admin.Messages();
}

// USE switches the session's database (database() answers it), a refused
// switch keeps the old one, and a text plan is EXPLAIN's rows.
TEST(MySqlDialectMariaDb, UseDatabaseAndExplain) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    SMySession session(mariadb);
    ASSERT_TRUE(session.connected) << session.Messages();
    KScratchDatabase database(session, "tw_mylive `use`");
    ASSERT_TRUE(database.created) << session.Messages();
    EXPECT_EQ(U8(session.dialect.GetCurrentDatabase(&session.command)), "tw_mylive `use`");
    ASSERT_TRUE(session.Run(u"CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(10))")) << session.Messages();
    ASSERT_TRUE(session.Run(u"INSERT INTO items VALUES (1, 'ann'), (2, 'bob')")) << session.Messages();

    ASSERT_TRUE(session.dialect.SetCurrentDatabase(&session.command, U16(mariadb.scratch_database).c_str()))
        << session.Messages();
    EXPECT_EQ(U8(session.dialect.GetCurrentDatabase(&session.command)), mariadb.scratch_database);
    EXPECT_FALSE(session.dialect.SetCurrentDatabase(&session.command, u"tw_mylive_no_such_database"));
    EXPECT_EQ(U8(session.dialect.GetCurrentDatabase(nullptr)), mariadb.scratch_database);
    EXPECT_EQ(U8(session.dialect.GetCurrentDatabase(&session.command)), mariadb.scratch_database);
    ASSERT_TRUE(session.dialect.SetCurrentDatabase(&session.command, u"tw_mylive `use`")) << session.Messages();

    session.dialect.ExecFlags |= EXEC_TEXT_PLAN;
    SDBDataSet plan;
    ASSERT_TRUE(session.Run(u"SELECT name FROM items WHERE name LIKE 'a%'", plan)) << session.Messages();
    session.dialect.ExecFlags &= ~EXEC_TEXT_PLAN;
    ASSERT_GE(plan.GetRowCount(), 1);
    int table_column = -1;
    for (int column = 0; column < plan.GetColumnCount(); ++column) {
        if (U8(plan.GetColumnName(column)) == "table") {
            table_column = column;
        }
    }
    ASSERT_GE(table_column, 0) << "EXPLAIN's columns";
    EXPECT_EQ(CellText(plan, 0, table_column), "items");
}

} // namespace
