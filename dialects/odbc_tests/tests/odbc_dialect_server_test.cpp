// The generic ODBC dialect against real drivers: it lists the tables of a
// database and scripts them, and the CREATE TABLE scripts, run on a scratch
// database, give tables with the same columns, keys and indexes. SQLite runs
// on fresh files; PostgreSQL and MariaDB are reached as generic ODBC data
// sources (type 4) on the throw-away servers of the CTest fixtures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dbaccess/testing/cell_text.h"
#include "dialects/object_script.h"
#include "dialects/odbc/dialect_odbc.h"
#include "dialects/remaining_script.h"
#include "platform/core/text_convert.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

// Where a session connects.
struct STarget {
    int dbms_type;
    const char16_t* driver_file;
    std::string server; // "host:port", or empty for SQLite
    std::string database;
    std::string user;
    std::string password;
};

// One connection as the connection handler makes it: the ODBC command, and
// the dialect that detected the driver after the connect.
struct SSession {
    explicit SSession(const STarget& target)
        : command(target.dbms_type, CString(target.driver_file)), dialect(target.dbms_type) {
        CString password(U16(target.password));
        connected = command.Connect(U16(target.server).c_str(), U16(target.database).c_str(), U16(target.user).c_str(),
                                    password, u"tarvon tests", u"");
        if (connected) {
            std::int32_t session_id = 0;
            dialect.DetectServerVersion(&command, U16(target.database).c_str(), U16(target.user).c_str(), session_id);
        }
    }

    std::string Messages() {
        return U8(command.GetMessagesText());
    }

    // Runs a statement to its end; false with the messages when it fails.
    bool Run(const char16_t* sql) {
        const bool ok = command.Execute(sql, DBEXEC_KEEP_ON_ERROR);
        if (ok) {
            SDBDataSet ignored;
            command.Fetch(ignored, 0, 0);
        }
        command.CloseCursor();
        return ok;
    }

    // The first result of a statement, every row; false when it fails.
    bool Query(const char16_t* sql, SDBDataSet& data_set) {
        const bool ok = command.Execute(sql, DBEXEC_KEEP_ON_ERROR) && command.Fetch(data_set, 0, 0);
        command.CloseCursor();
        return ok;
    }

    CODBCDynamic command;
    CODBCScriptor dialect;
    bool connected = false;
};

// A table with a composite primary key, one referring to it by a composite
// foreign key and carrying a composite index; names of their own, so that
// other tests on the same servers do not meet them.
const char16_t* const kDropTables[] = {u"DROP TABLE odbcd_orders", u"DROP TABLE odbcd_customers"};
const char16_t* const kCreateTables[] = {
    u"CREATE TABLE odbcd_customers (region INT NOT NULL, id INT NOT NULL, name VARCHAR(40), "
    u"PRIMARY KEY (region, id))",
    u"CREATE TABLE odbcd_orders (order_no INT NOT NULL, line_no INT NOT NULL, region INT, customer_id INT, "
    u"amount DECIMAL(10,2) NOT NULL, note VARCHAR(20), "
    u"CONSTRAINT pk_odbcd_orders PRIMARY KEY (order_no, line_no), "
    u"CONSTRAINT fk_odbcd_orders_customer FOREIGN KEY (region, customer_id) "
    u"REFERENCES odbcd_customers (region, id))",
    u"CREATE INDEX ix_odbcd_orders_note ON odbcd_orders (note, amount)",
};
// In the order their scripts must run.
const char16_t* const kTables[] = {u"odbcd_customers", u"odbcd_orders"};

// What a driver's catalog functions tell of a table, as comparable texts.
struct STableShape {
    std::vector<std::string> columns;      // name type size digits nullable, in column order
    std::vector<std::string> primary_key;  // name: columns in key order
    std::vector<std::string> foreign_keys; // name: columns -> table (columns)
    std::vector<std::string> indexes;      // name unique: columns

    bool operator==(const STableShape&) const = default;
};

void PrintTo(const STableShape& shape, std::ostream* out) {
    for (const auto* list : {&shape.columns, &shape.primary_key, &shape.foreign_keys, &shape.indexes}) {
        *out << "\n  ";
        for (const std::string& item : *list) {
            *out << "[" << item << "] ";
        }
    }
}

int CellInt(SDBDataSet& data_set, int row, int column) {
    return std::atoi(CellText(data_set, row, column).c_str());
}

// One text per key: the rows of a key (equal name and head columns) with
// their columns (and tail columns) in sequence order.
std::vector<std::string> Grouped(SDBDataSet& data_set, int name_column, int sequence_column,
                                 const std::vector<int>& head_columns, int column_column,
                                 const std::vector<int>& tail_columns) {
    std::map<std::string, std::map<int, std::pair<std::string, std::string>>> groups;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        std::string key = CellText(data_set, row, name_column);
        for (const int column : head_columns) {
            key += " " + CellText(data_set, row, column);
        }
        std::string tail;
        for (const int column : tail_columns) {
            tail += CellText(data_set, row, column);
        }
        groups[key][CellInt(data_set, row, sequence_column)] = {CellText(data_set, row, column_column), tail};
    }
    std::vector<std::string> texts;
    for (const auto& [key, members] : groups) {
        std::string columns;
        std::string tails;
        for (const auto& [sequence, member] : members) {
            columns += (columns.empty() ? "" : ", ") + member.first;
            tails += (tails.empty() ? "" : ", ") + member.second;
        }
        texts.push_back(key + ": " + columns + (tails.empty() ? "" : " -> " + tails));
    }
    return texts;
}

// Column numbers count from 0 here: the catalog results as data sets.
STableShape ReadShape(SSession& session, const char16_t* table) {
    STableShape shape;
    auto query = [&](const char16_t* function, SDBDataSet& data_set) {
        std::u16string sql = u"=";
        sql += function;
        sql += u"(NULL, NULL, ";
        sql += table;
        sql += u")";
        EXPECT_TRUE(session.Query(sql.c_str(), data_set)) << U8(function) << ": " << session.Messages();
    };
    SDBDataSet columns;
    query(u"SQLColumns", columns);
    for (int row = 0; row < columns.GetRowCount(); ++row) {
        // name, type name, size, digits, nullable
        shape.columns.push_back(CellText(columns, row, 3) + " " + CellText(columns, row, 5) + " " +
                                CellText(columns, row, 6) + " " + CellText(columns, row, 8) + " " +
                                CellText(columns, row, 10));
    }
    SDBDataSet primary_key;
    query(u"SQLPrimaryKeys", primary_key);
    shape.primary_key = Grouped(primary_key, 5, 4, {}, 3, {});
    SDBDataSet foreign_keys;
    query(u"SQLForeignKeys", foreign_keys);
    // FK_NAME and the referenced table; the column pairs in key order.
    shape.foreign_keys = Grouped(foreign_keys, 11, 8, {2}, 7, {3});
    SDBDataSet statistics;
    query(u"SQLStatistics", statistics);
    for (const std::string& text : Grouped(statistics, 5, 7, {3}, 8, {})) {
        if (text.rfind("<null>", 0) != 0) { // the table statistics row names no index
            shape.indexes.push_back(text);
        }
    }
    return shape;
}

// The cached table of that name in the database: drivers whose catalogs are
// databases list the tables of every database.
const SDbObject* FindCachedTable(CODBCScriptor& dialect, const char16_t* table, const std::string& database) {
    for (const SDbObject& object : dialect.Objects) {
        if (U8(object.name) == U8(table) && (object.schema[0] == u'\0' || U8(object.schema) == database)) {
            return &object;
        }
    }
    return nullptr;
}

// The dialect's CREATE script of the cached table; empty, or what went wrong.
std::string ScriptTable(SSession& session, const std::string& database, const char16_t* table, CString& script) {
    const SDbObject* cached = FindCachedTable(session.dialect, table, database);
    if (cached == nullptr) {
        return "the object cache has no table " + U8(table);
    }
    if (cached->GetObjectType() != OBJ_TABLE) {
        return U8(table) + " is cached with the type word " + std::to_string(cached->type);
    }
    SDBDataSet data_set;
    const char16_t* text = session.dialect.BuildObjectScript(&session.command, *cached, data_set, SCRIPT_CREATE, 0);
    if (text == nullptr) {
        return "no script for " + U8(table) + ": " + session.Messages();
    }
    script = text;
    return "";
}

// Splits a script as the query window does and runs every statement.
void RunScript(SSession& session, const CString& script) {
    KRemainingScript remaining{CString(script)};
    CString statement;
    int statements = 0;
    while (session.dialect.GetNextStatement(nullptr, &session.command, statement, remaining,
                                            /*enable_variables=*/false)) {
        ++statements;
        EXPECT_TRUE(session.Run(statement)) << U8(statement) << "\n" << session.Messages();
    }
    EXPECT_GT(statements, 0) << U8(script);
}

// Lists and scripts the tables of `source`, runs the scripts on `scratch`
// and compares what both databases' catalogs say of the tables.
void ScriptAndRerun(const STarget& source_target, const STarget& scratch_target) {
    SSession source(source_target);
    ASSERT_TRUE(source.connected) << source.Messages();
    SSession scratch(scratch_target);
    ASSERT_TRUE(scratch.connected) << scratch.Messages();
    for (SSession* session : {&source, &scratch}) {
        for (const char16_t* drop : kDropTables) {
            session->Run(drop);
        }
    }
    for (const char16_t* create : kCreateTables) {
        ASSERT_TRUE(source.Run(create)) << U8(create) << "\n" << source.Messages();
    }

    SDBDataSet ignored;
    ASSERT_TRUE(
        source.dialect.LoadObjectCache(&source.command, U16(source_target.database).c_str(), nullptr, ignored, 0));
    std::vector<CString> scripts;
    for (const char16_t* table : kTables) {
        SCOPED_TRACE(U8(table));
        CString script;
        const std::string problem = ScriptTable(source, source_target.database, table, script);
        ASSERT_EQ(problem, "");
        scripts.push_back(script);
    }
    for (const CString& script : scripts) {
        SCOPED_TRACE(U8(script));
        RunScript(scratch, script);
    }
    for (const char16_t* table : kTables) {
        SCOPED_TRACE(U8(table));
        const STableShape original = ReadShape(source, table);
        EXPECT_FALSE(original.columns.empty());
        EXPECT_EQ(ReadShape(scratch, table), original);
    }
    // The orders table's keys and index, by what the first shape read.
    const STableShape orders = ReadShape(source, kTables[1]);
    EXPECT_EQ(orders.primary_key.size(), 1u);
    EXPECT_EQ(orders.foreign_keys.size(), 1u);
    for (SSession* session : {&source, &scratch}) {
        for (const char16_t* drop : kDropTables) {
            session->Run(drop);
        }
    }
}

// ---- SQLite on fresh files -------------------------------------------------------------------------------

class OdbcDialectSqlite : public ::testing::TestWithParam<int> {};

TEST_P(OdbcDialectSqlite, ScriptsTablesThatRecreateThemselves) {
    KPrivateOdbcFiles config("tw_odbcd_");
    const STarget source{GetParam(), u"libsqlite3odbc.so", "", config.Folder().Native("source.db"), "", ""};
    const STarget scratch{GetParam(), u"libsqlite3odbc.so", "", config.Folder().Native("scratch.db"), "", ""};
    ScriptAndRerun(source, scratch);
}

TEST_P(OdbcDialectSqlite, ListsTablesAsTablesWithoutSchema) {
    KPrivateOdbcFiles config("tw_odbcd_");
    SSession session({GetParam(), u"libsqlite3odbc.so", "", config.Folder().Native("list.db"), "", ""});
    ASSERT_TRUE(session.connected) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE t1 (a INT)"));
    ASSERT_TRUE(session.Run(u"CREATE TABLE t2 (b TEXT)"));
    SDBDataSet ignored;
    session.dialect.LoadObjectCache(&session.command, u"", nullptr, ignored, 0);
    std::vector<std::string> names;
    for (const SDbObject& object : session.dialect.Objects) {
        EXPECT_EQ(object.type, OBJ_TABLE) << U8(object.name);
        EXPECT_EQ(object.flags, 0x10000) << U8(object.name);
        names.push_back(U8(object.name));
    }
    EXPECT_THAT(names, ::testing::ElementsAre("t1", "t2"));

    const SDbObject* t1 = session.dialect.Objects.FindByName(u"t1");
    ASSERT_NE(t1, nullptr);
    session.dialect.DescribeObject(&session.command, *t1, ignored, u"");
    EXPECT_EQ(U8(session.dialect.ScriptText), "a|INT");
}

// 14 selects SQLite's own family; 4 reaches the same driver as a generic data
// source, whose product name selects no family.
INSTANTIATE_TEST_SUITE_P(Types, OdbcDialectSqlite, ::testing::Values(DBMS_SQLITE, DBMS_ODBC));

// ---- Servers as generic ODBC data sources -------------------------------------------------------------------

STarget ServerTarget(const SServerEnv& env, const char16_t* driver_file, const std::string& database) {
    return {DBMS_ODBC, driver_file, env.host + ":" + std::to_string(env.port), database, env.user, env.password};
}

TEST(OdbcDialectPg, ScriptsTablesThatRecreateThemselves) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KPrivateOdbcFiles config("tw_odbcd_");
    ScriptAndRerun(ServerTarget(pg, u"psqlodbcw.so", pg.database),
                   ServerTarget(pg, u"psqlodbcw.so", pg.scratch_database));
}

TEST(OdbcDialectMariaDb, ScriptsTablesThatRecreateThemselves) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    KPrivateOdbcFiles config("tw_odbcd_");
    ScriptAndRerun(ServerTarget(mariadb, u"libmaodbc.so", mariadb.database),
                   ServerTarget(mariadb, u"libmaodbc.so", mariadb.scratch_database));
}

} // namespace
