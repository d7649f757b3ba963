// Object cache load benchmark: a dialect's LoadObjectCache over catalog rows
// answered by the fake command (dbaccess/testing/fake_db_command.h), scripted
// by the catalog fixtures (tests/support/catalog_fixture.h) with exactly the
// statements the dialect sends, for 10,000, 100,000 and 1,000,000 object
// rows. The rows hold tables, views, routines and triggers of one database
// (names of mixed case, a few non-ASCII, in no name order), the system
// objects, the databases, and the foreign keys (one key of two column pairs
// for every tenth table, read as the cache's users read them, through
// GetForeignKeys), and for the dialects that read them the user types.
//
// Figures per dialect and size, medians of the runs:
// - the load: LoadObjectCache (and the foreign keys), wall and CPU time, the
//   rows read and the time per row; its names are in the process-wide pool
//   already, as on a reload;
// - the first load: the load run before the others to learn the statements
//   it sends, one run, the only one that interns its names afresh;
// - the peer, in the same run over the same command: a bare loop that runs
//   the same statements and stores each row's name and schema into a
//   std::unordered_map, which is what any cache load must at least cost; the
//   load's ratio to it;
// - the fake alone: the same statements with every cell read and nothing
//   kept, the part of both that is the fake command's own and no server's.
// Then the spread of the load's time per row across the sizes (goal: the
// largest over the smallest within 20%) and its time per row (goal: under
// 1 µs).
//
// The rows are generated and the fixture installed before the clock starts;
// every run loads into a fresh dialect. Each size of each dialect runs in a
// child process of its own, so that none starts with the names an earlier
// one left in the process-wide name pool.
//
// Run by hand, pinned: taskset -c 2,3 dialect_cache_bench [sizes] [dialects] [--runs=N] [--load-only]
// (sizes a comma list, default 10000,100000,1000000; dialects a comma list of
// the rows of kDialects, default all; runs default 3; --load-only leaves the
// peers out, for a profile of the load: perf record -g dialect_cache_bench
// 1000000 mysql --load-only; the rows are mysql, pg, mssql, oracle and ase). A dialect is a row of
// kDialects: its DBMS type, template, level, and how its fixture and its
// load are made.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/hive/dialect_hive.h"
#include "dialects/informix/dialect_informix.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/sql_scriptor.h"
#include "dialects/sqlserver/dialect_sqlserver.h"
#include "dialects/sybase/dialect_sybase.h"
#include "dialects/teradata/dialect_teradata.h"
#include "dialects/vertica/dialect_vertica.h"
#include "foundation/string_functions.h"
#include "platform/core/text_convert.h"
#include "tests/support/catalog_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMicro = 1e6;
constexpr double kSpreadGoal = 1.2;
constexpr double kPerRowGoalUs = 1.0;
constexpr int kDefaultRuns = 3;
constexpr int kForeignKeyEvery = 10; // one key for every tenth table

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Generated names: a stem by kind, the number, and now and then a capital
// or a non-ASCII letter, in the order of their numbers (not of their names).
CString ObjectName(const char16_t* stem, int number) {
    std::u16string name(stem);
    if (number % 7 == 3) {
        name[0] = static_cast<char16_t>(name[0] - u'a' + u'A');
    }
    if (number % 97 == 5) {
        name += u"_\u00fcber";
    }
    name += u'_';
    const std::string digits = std::to_string(number);
    name.append(digits.begin(), digits.end());
    return CString(name);
}

// What one kind of object of the generated database is: a share of every
// hundred objects, its stem and its type word in the object rows.
struct SObjectKind {
    int per_hundred;
    const char16_t* stem;
    const char16_t* type_word;
};

// The objects of a database of `count` rows: the kind of each, in order.
template <std::size_t N> const SObjectKind& KindOf(const SObjectKind (&kinds)[N], int number) {
    int slot = number % 100;
    for (const SObjectKind& kind : kinds) {
        if (slot < kind.per_hundred) {
            return kind;
        }
        slot -= kind.per_hundred;
    }
    return kinds[0];
}

// ---- The dialects ----------------------------------------------------------------------------------------

// One dialect of the bench: how its fixture of `count` objects is written,
// and its load.
struct SBenchDialect {
    const char* name;
    DBMS_TYPE dbms_type;
    std::function<std::unique_ptr<CSQLScriptor>()> make;
    // Writes the fixture; returns the rows it holds.
    std::function<long(KCatalogFixture& fixture, int count)> fill;
    // Puts a new dialect in the state of the load (its session options),
    // which its statements depend on: before the fixture is installed and
    // before each load.
    std::function<void(CSQLScriptor& dialect)> prepare;
    std::function<void(CSQLScriptor& dialect, CFakeDbCommand& command)> load;
    int dbms_code;
    int version_level;
};

// The foreign keys of a generated database in the key-list layout MySQL and
// PostgreSQL share (one row per column pair: key, schema, table, position,
// column, referenced schema, position, referenced table, referenced column):
// two column pairs to the first table for every tenth table.
constexpr char kKeyListColumns[] = "key, schema, table, position:int64, column, referenced_schema, "
                                   "referenced_position:int64, referenced_table, referenced_column";

void AddForeignKeyRows(std::vector<std::vector<SFakeValue>>& keys, const CString& schema, const CString& table,
                       const CString& first_table, int number) {
    const CString key = ObjectName(u"fk", number);
    for (std::int64_t position = 1; position <= 2; ++position) {
        keys.push_back({key, schema, table, position, CString(position == 1 ? u"order_no" : u"region"), schema,
                        position, first_table, CString(position == 1 ? u"no" : u"region")});
    }
}

SDbObject SchemaPattern(const char16_t* schema) {
    SDbObject pattern;
    pattern.Set(schema, schema, nullptr, nullptr, 0, 0);
    return pattern;
}

void PrepareWithRowCounts(CSQLScriptor& dialect) {
    dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
}

// MySQL with row counts: the object list (block 2), the system objects (3),
// the databases (1), and the foreign keys (10) when first asked for.
constexpr char16_t kMySqlDatabase[] = u"shop";
constexpr SObjectKind kMySqlKinds[] = {
    {80, u"orders", u"BASE TABLE"},
    {10, u"v_orders", u"VIEW"},
    {6, u"p_total", u"PROCEDURE"},
    {4, u"trg_audit", u"T"},
};

long FillMySql(KCatalogFixture& fixture, int count) {
    const char* const columns =
        "TABLE_NAME, TABLE_SCHEMA, TABLE_TYPE, system, TABLE_ROWS:int64, CREATE_TIME:date, UPDATE_TIME:date";
    const SDbObject pattern = SchemaPattern(kMySqlDatabase);
    const CString schema(kMySqlDatabase);
    const CString not_system(u"0");
    const SFakeValue created = FixtureDate(2024, 5, 6, 7, 8, 9);
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    const CString first_table = ObjectName(kMySqlKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kMySqlKinds, number);
        const CString name = ObjectName(kind.stem, number);
        const bool table = kind.type_word[0] == u'B';
        rows.push_back({name, schema, CString(kind.type_word), not_system,
                        table ? SFakeValue(std::int64_t{number}) : SFakeValue(kNull), created,
                        table ? created : SFakeValue(kNull)});
        if (table && number % kForeignKeyEvery == 0 && number > 0) {
            AddForeignKeyRows(keys, schema, name, first_table, number);
        }
    }
    const long object_rows = static_cast<long>(rows.size());
    const long key_rows = static_cast<long>(keys.size());
    fixture.Answer(2, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(
        3, OP_SYSTEM_OBJECTS, pattern,
        FixtureRows(columns, {{u"user", u"mysql", u"BASE TABLE", u"1", 5, kNull, kNull},
                              {u"TABLES", u"information_schema", u"SYSTEM VIEW", u"1", kNull, kNull, kNull}}));
    fixture.Answer(1, OP_DATABASES, pattern, FixtureRows("Database", {{kMySqlDatabase}, {u"hr"}}));
    fixture.Answer(10, OP_FOREIGN_KEY_LIST, pattern, FixtureRows(kKeyListColumns, std::move(keys)));
    return object_rows + 2 + 2 + key_rows;
}

// The loads: the cache, then the foreign keys every family leaves for
// their first reader.
void LoadSchemaCache(CSQLScriptor& dialect, CFakeDbCommand& command, const char16_t* schema) {
    SDBDataSet data_set;
    dialect.LoadObjectCache(&command, schema, nullptr, data_set, 0);
    dialect.GetForeignKeys(&command);
}

// PostgreSQL 9.2 and later with row counts: the object list (block 2), the
// system objects (3), the schemas (1), the foreign keys (10).
constexpr char16_t kPgSchema[] = u"shop";
constexpr SObjectKind kPgKinds[] = {
    {80, u"orders", u"BASE TABLE"},
    {10, u"v_orders", u"VIEW"},
    {6, u"f_total", u"FUNCTION"},
    {4, u"trg_audit", u"TRIGGER"},
};

long FillPostgreSql(KCatalogFixture& fixture, int count) {
    const char* const columns = "relname, nspname, kind, system, rows:int64, specific_name, oid:int64, with_oids:int";
    const SDbObject pattern = SchemaPattern(kPgSchema);
    const CString schema(kPgSchema);
    const CString not_system(u"0");
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    const CString first_table = ObjectName(kPgKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kPgKinds, number);
        const CString name = ObjectName(kind.stem, number);
        const bool table = kind.type_word[0] == u'B';
        const int oid = 16384 + number;
        SFakeValue specific = kNull;
        if (kind.type_word[0] == u'F') {
            CString text = name;
            text += u'_';
            AppendInt(text, oid);
            specific = text;
        }
        rows.push_back({name, schema, CString(kind.type_word), not_system,
                        table ? SFakeValue(std::int64_t{number}) : SFakeValue(kNull), specific, std::int64_t{oid}, 0});
        if (table && number % kForeignKeyEvery == 0 && number > 0) {
            AddForeignKeyRows(keys, schema, name, first_table, number);
        }
    }
    const long object_rows = static_cast<long>(rows.size());
    const long key_rows = static_cast<long>(keys.size());
    fixture.Answer(2, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(3, OP_SYSTEM_OBJECTS, pattern,
                   FixtureRows(columns, {{u"pg_class", u"pg_catalog", u"BASE TABLE", u"1", 400, kNull, 1259, 0},
                                         {u"now", u"pg_catalog", u"FUNCTION", u"1", kNull, u"now_1299", 1299, 0}}));
    fixture.Answer(1, OP_DATABASES, pattern, FixtureRows("Schema", {{kPgSchema}, {u"public"}}));
    fixture.Answer(10, OP_FOREIGN_KEY_LIST, pattern, FixtureRows(kKeyListColumns, std::move(keys)));
    return object_rows + 2 + 2 + key_rows;
}

// SQL Server 2012 and later (level 5), without row counts: the session
// reset, the object list (block 2; the is-system column an integer, as the
// server gives its literal), the system objects (4), the rules (19), the user
// types (26), the databases (9), and the detailed foreign keys (100) when
// first asked for.
constexpr char16_t kMsDatabase[] = u"shop";
constexpr SObjectKind kMsKinds[] = {
    {80, u"orders", u"U"},
    {10, u"v_orders", u"V"},
    {6, u"p_total", u"P"},
    {4, u"trg_audit", u"TR"},
};
constexpr int kMsTypeEvery = 100; // a user type for every hundred objects
constexpr int kMsRuleEvery = 1000;

long FillSqlServer(KCatalogFixture& fixture, int count) {
    const char* const columns =
        "name, owner, type, system:int, database, id:int, created:date, parent:int, modified:date";
    const SDbObject pattern = CatalogObject(kMsDatabase, nullptr, nullptr);
    const CString database(kMsDatabase);
    const CString dbo(u"dbo");
    const CString sales(u"sales");
    const SFakeValue created = FixtureDate(2024, 5, 6, 7, 8, 9);
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    std::vector<std::vector<SFakeValue>> types;
    std::vector<std::vector<SFakeValue>> rules;
    const CString first_table = ObjectName(kMsKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kMsKinds, number);
        const CString name = ObjectName(kind.stem, number);
        const CString& owner = number % 3 == 0 ? sales : dbo;
        const bool trigger = kind.type_word[0] == u'T';
        const std::int32_t id = 1000 + number;
        rows.push_back({name, owner, CString(kind.type_word), 0, database, id, created, trigger ? id - 1 : 0, created});
        if (kind.type_word[0] == u'U' && number % kForeignKeyEvery == 0 && number > 0) {
            std::vector<SFakeValue> key = {ObjectName(u"fk", number), owner, name, CString(u"order_no"),
                                           CString(u"region")};
            key.resize(13, kNull);
            key.insert(key.end(), {dbo, first_table, CString(u"no"), CString(u"region")});
            key.resize(25, kNull);
            keys.push_back(std::move(key));
        }
        if (number % kMsTypeEvery == 0) {
            types.push_back({owner, ObjectName(u"t_code", number), u"varchar", 20, 0, 0, u"NOT NULL"});
        }
        if (number % kMsRuleEvery == 0) {
            rules.push_back({ObjectName(u"r_positive", number), owner, created});
        }
    }
    const long object_rows = static_cast<long>(rows.size());
    const long other_rows = static_cast<long>(keys.size() + types.size() + rules.size());
    fixture.AnswerStatement(u"SET ROWCOUNT 0");
    fixture.Answer(2, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(4, OP_SYSTEM_OBJECTS, pattern,
                   FixtureRows(columns, {{u"sysobjects", u"sys", u"S", 1, database, 34, created, 0, created},
                                         {u"sp_help", u"sys", u"P", 1, database, -1001, created, 0, created}}));
    fixture.Answer(19, OP_RULES, pattern, FixtureRows("Rule, Owner, Created:date", std::move(rules)));
    fixture.Answer(
        26, OP_USER_TYPES, pattern,
        FixtureRows("Owner, Type, Base type, Length:int, Precision:int, Scale:int, Nulls", std::move(types)));
    fixture.Answer(9, OP_DATABASES, pattern,
                   FixtureRows("Database, Id:int, Owner, Created:date, Compatibility:int, Collation, State",
                               {{kMsDatabase, 5, u"sa", created, 150, u"Latin1_General_CI_AS", u"ONLINE"},
                                {u"master", 1, u"sa", created, 150, u"Latin1_General_CI_AS", u"ONLINE"}}));
    fixture.Answer(100, OP_FOREIGN_KEY_LIST, pattern,
                   FixtureRows("key, owner, table, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, referenced_owner, "
                               "referenced_table, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10",
                               std::move(keys)));
    return object_rows + 2 + 2 + other_rows;
}

void PrepareSqlServer(CSQLScriptor& dialect) {
    dialect.VersionLevel = 5;
}

// Oracle 12 and later (level 4), without row counts and with the ALL views:
// the object list (block 1; numbers as numbers, as the back end reads
// them), the system objects (3), the invalid package bodies, the schemas
// (4), the routines of the schema's packages (one row each, as many as there
// are objects), and the foreign keys in the short form (32) when first
// asked for.
constexpr char16_t kOraSchema[] = u"SHOP";
constexpr SObjectKind kOraKinds[] = {
    {70, u"orders", u"TABLE"},      {10, u"v_orders", u"VIEW"},     {5, u"p_total", u"PROCEDURE"},
    {5, u"f_total", u"FUNCTION"},   {5, u"pkg_orders", u"PACKAGE"}, {3, u"trg_audit", u"TRIGGER"},
    {2, u"syn_orders", u"SYNONYM"},
};
constexpr int kOraRoutinesPerPackage = 20;

long FillOracle(KCatalogFixture& fixture, int count) {
    const char* const columns = "NAME, OWNER, TYPE, SYSTEM:double, LAST_DDL_TIME:date, TEMPORARY, TARGET, "
                                "CREATED:date, STATUS, TRIGGER_STATUS, PARTITIONED";
    const SDbObject pattern = SchemaPattern(kOraSchema);
    const CString schema(kOraSchema);
    const CString valid(u"VALID");
    const CString no(u"N");
    const CString table_no(u"NO");
    const SFakeValue created = FixtureDate(2024, 5, 6, 7, 8, 9);
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    std::vector<CString> packages;
    const CString first_table = ObjectName(kOraKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kOraKinds, number);
        const CString name = ObjectName(kind.stem, number);
        const bool table = kind.type_word[0] == u'T' && kind.type_word[1] == u'A';
        SFakeValue target = kNull;
        if (kind.type_word[1] == u'Y') {
            CString text = schema;
            text += u'.';
            text += first_table;
            target = text;
        }
        if (kind.type_word[1] == u'A' && kind.type_word[0] == u'P') {
            packages.push_back(name);
        }
        rows.push_back(
            {name, schema, CString(kind.type_word), 0.0, created, no, target, created, valid, kNull, table_no});
        if (table && number % kForeignKeyEvery == 0 && number > 0) {
            AddForeignKeyRows(keys, schema, name, first_table, number);
        }
    }
    // As many routine rows as objects, spread over the packages; every
    // fourth an overloaded function.
    std::vector<std::vector<SFakeValue>> routines;
    routines.reserve(static_cast<std::size_t>(count));
    for (int number = 0; number < count && !packages.empty(); ++number) {
        const CString& package = packages[static_cast<std::size_t>(number / kOraRoutinesPerPackage) % packages.size()];
        const bool function = number % 4 == 0;
        routines.push_back({schema, package, ObjectName(function ? u"get_total" : u"add_line", number),
                            function ? 0.0 : 1.0, function ? 1.0 + number % 3 : 0.0});
    }
    const long object_rows = static_cast<long>(rows.size());
    const long other_rows = static_cast<long>(keys.size() + routines.size());
    fixture.Answer(1, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(
        3, OP_SYSTEM_OBJECTS_ALT, pattern,
        FixtureRows(columns, {{u"DUAL", u"SYS", u"TABLE", 1.0, created, u"N", kNull, created, u"VALID", kNull, u"NO"},
                              {u"DBMS_OUTPUT", u"SYS", u"PACKAGE", 1.0, created, u"N", kNull, created, u"VALID", kNull,
                               u"NO"}}));
    fixture.AnswerStatement(u"SELECT OBJECT_NAME FROM SYS.ALL_OBJECTS WHERE OWNER = 'SHOP' AND OBJECT_TYPE = "
                            u"'PACKAGE BODY' AND STATUS != 'VALID' ",
                            FixtureRows("OBJECT_NAME", {{packages.empty() ? CString(u"none") : packages[0]}}));
    fixture.Answer(4, OP_DATABASES, pattern, FixtureRows("USERNAME", {{kOraSchema}, {u"HR"}}));
    fixture.AnswerStatement(
        u"SELECT OWNER, PACKAGE_NAME, OBJECT_NAME, POSITION PF, TO_NUMBER (NVL (OVERLOAD, 0)) "
        u"FROM SYS.ALL_ARGUMENTS WHERE OWNER = 'SHOP' AND PACKAGE_NAME IS NOT NULL AND (POSITION "
        u"= 0 OR (POSITION = 1 AND SEQUENCE <= POSITION))ORDER BY OWNER, PACKAGE_NAME, OBJECT_NAME",
        FixtureRows("OWNER, PACKAGE_NAME, OBJECT_NAME, PF:double, OVERLOAD:double", std::move(routines)));
    fixture.Answer(32, OP_FOREIGN_KEY_LIST, pattern, FixtureRows(kKeyListColumns, std::move(keys)));
    return object_rows + 2 + 1 + 2 + other_rows;
}

// Informix 11 and later (level 1) with row counts: the object list (block
// 2, with ids, parent texts and creation dates), the system objects (3), the
// databases (1), and the short-form foreign keys (21).
constexpr char16_t kIfxDatabase[] = u"stores";
constexpr SObjectKind kIfxKinds[] = {
    {80, u"orders", u"T"},
    {10, u"v_orders", u"V"},
    {6, u"p_total", u"t"},
    {4, u"trg_audit", u"R"},
};

long FillInformix(KCatalogFixture& fixture, int count) {
    const char* const columns = "name, owner, db, code, sys:int, nrows:double, parent, id:int, created:date";
    const SDbObject pattern = SchemaPattern(kIfxDatabase);
    const CString database(kIfxDatabase);
    const CString owner(u"mary");
    const SFakeValue created = FixtureDate(2024, 5, 6);
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    const CString first_table = ObjectName(kIfxKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kIfxKinds, number);
        const CString name = ObjectName(kind.stem, number);
        const bool table = kind.type_word[0] == u'T';
        const bool routine = kind.type_word[0] == u't';
        rows.push_back({name, owner, database, CString(kind.type_word), 0,
                        table ? SFakeValue(static_cast<double>(number)) : SFakeValue(kNull),
                        routine ? SFakeValue(name) : SFakeValue(kNull), number + 100,
                        table ? created : SFakeValue(kNull)});
        if (table && number % kForeignKeyEvery == 0 && number > 0) {
            AddForeignKeyRows(keys, owner, name, first_table, number);
        }
    }
    const long object_rows = static_cast<long>(rows.size());
    const long key_rows = static_cast<long>(keys.size());
    fixture.Answer(2, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(3, OP_SYSTEM_OBJECTS, pattern,
                   FixtureRows(columns, {{u"systables", u"informix", database, u"T", 1, 90.0, kNull, 1, kNull},
                                         {u"sysdbopen", u"informix", database, u"t", 1, kNull, u"x", 2, kNull}}));
    fixture.Answer(1, OP_DATABASES, pattern,
                   FixtureRows("name, owner", {{database, owner}, {u"sysmaster", u"informix"}}));
    fixture.Answer(21, OP_FOREIGN_KEY_LIST, pattern, FixtureRows(kKeyListColumns, std::move(keys)));
    return object_rows + 2 + 2 + key_rows;
}

void PrepareInformix(CSQLScriptor& dialect) {
    dialect.VersionLevel = 1;
    dialect.ExecFlags = EXEC_DISPLAY_ROW_COUNT;
}

void PrepareOracle(CSQLScriptor& dialect) {
    dialect.VersionLevel = 4;
}

// SQL Anywhere 10 and later (level 3): the object list of every owner
// (block 37; the is-system mark, dates and commit action as numbers, as the
// server gives them) and the foreign keys of the database (18), one row per
// key with its column pairs in one text, read with the cache.
constexpr char16_t kAsaDatabase[] = u"shop";
constexpr SObjectKind kAsaKinds[] = {
    {80, u"orders", u"B"},
    {10, u"v_orders", u"V"},
    {6, u"p_total", u"P"},
    {4, u"trg_audit", u"T"},
};

long FillAnywhere(KCatalogFixture& fixture, int count) {
    const char* const columns =
        "name, owner, type, system:int, database, id:int, created:int, altered:int, commit_action:int";
    const SDbObject pattern = CatalogObject(kAsaDatabase, nullptr, nullptr);
    const CString database(kAsaDatabase);
    const CString dba(u"dba");
    const CString sales(u"sales");
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count) + 2);
    std::vector<std::vector<SFakeValue>> keys;
    const CString first_table = ObjectName(kAsaKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kAsaKinds, number);
        const CString name = ObjectName(kind.stem, number);
        const CString& owner = number % 3 == 0 ? sales : dba;
        const bool table = kind.type_word[0] == u'B';
        rows.push_back({name, owner, CString(kind.type_word), 0, database, 1000 + number, 45000,
                        table ? SFakeValue(45001) : SFakeValue(kNull), kNull});
        if (table && number % kForeignKeyEvery == 0 && number > 0) {
            keys.push_back({ObjectName(u"fk", number), owner, name, sales, first_table,
                            CString(u"order_no IS no,region IS region")});
        }
    }
    rows.push_back({CString(u"SYSTAB"), CString(u"SYS"), CString(u"B"), 1, database, 1, 40000, kNull, kNull});
    rows.push_back({CString(u"sa_locks"), CString(u"dbo"), CString(u"P"), 1, database, 2, 40000, kNull, kNull});
    const long object_rows = static_cast<long>(rows.size());
    const long key_rows = static_cast<long>(keys.size());
    fixture.Answer(37, OP_ASA_ALL_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(
        18, OP_FOREIGN_KEY_LIST, pattern,
        FixtureRows("role, foreign_creator, foreign_tname, primary_creator, primary_tname, columns", std::move(keys)));
    return object_rows + key_rows;
}

void PrepareAnywhere(CSQLScriptor& dialect) {
    dialect.VersionLevel = kAnywhereLevelASA;
}

// Sybase ASE 15.7 (level 3), without row counts: the session reset, the
// object list (block 1: the is-system column an integer, the creation date
// a date, sysstat2 an integer and the last column NULL, as the server gives
// them), the system procedures of sybsystemprocs (2, run by its number), the
// defaults (10), the rules (11), the user types (13), the databases (20), and
// the detailed foreign keys (50) when first asked for.
constexpr char16_t kAseDatabase[] = u"shop";
constexpr SObjectKind kAseKinds[] = {
    {80, u"orders", u"U"},
    {10, u"v_orders", u"V"},
    {6, u"p_total", u"P"},
    {4, u"trg_audit", u"TR"},
};
constexpr int kAseTypeEvery = 100; // a user type for every hundred objects
constexpr int kAseRuleEvery = 1000;

long FillSybase(KCatalogFixture& fixture, int count) {
    const char* const columns =
        "name, owner, type, system:int, database, id:int, created:date, sysstat2:int, second:int";
    const SDbObject pattern = CatalogObject(kAseDatabase, nullptr, nullptr);
    const CString database(kAseDatabase);
    const CString dbo(u"dbo");
    const CString sales(u"sales");
    const SFakeValue created = FixtureDate(2024, 5, 6, 7, 8, 9);
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    std::vector<std::vector<SFakeValue>> types;
    std::vector<std::vector<SFakeValue>> rules;
    const CString first_table = ObjectName(kAseKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kAseKinds, number);
        const CString name = ObjectName(kind.stem, number);
        const CString& owner = number % 3 == 0 ? sales : dbo;
        const std::int32_t id = 1000 + number;
        // Every twentieth procedure runs in chained mode (sysstat2 0x10).
        const std::int32_t sysstat2 = kind.type_word[0] == u'P' && number % 20 == 0 ? 0x10 : 0;
        rows.push_back({name, owner, CString(kind.type_word), 0, database, id, created, sysstat2, kNull});
        if (kind.type_word[0] == u'U' && number % kForeignKeyEvery == 0 && number > 0) {
            std::vector<SFakeValue> key = {ObjectName(u"fk", number), owner, name, CString(u"order_no"),
                                           CString(u"region")};
            key.resize(13, kNull);
            key.insert(key.end(), {dbo, first_table, CString(u"no"), CString(u"region")});
            key.resize(25, kNull);
            keys.push_back(std::move(key));
        }
        if (number % kAseTypeEvery == 0) {
            types.push_back({owner, ObjectName(u"t_code", number), u"varchar", kNull, kNull});
        }
        if (number % kAseRuleEvery == 0) {
            rules.push_back({ObjectName(u"r_positive", number), owner, created});
        }
    }
    const long object_rows = static_cast<long>(rows.size());
    const long other_rows = static_cast<long>(keys.size() + types.size() + rules.size());
    fixture.AnswerStatement(u"SET ROWCOUNT 0");
    fixture.Answer(1, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(
        2, 0, pattern,
        FixtureRows(columns, {{u"sp_help", u"dbo", u"P", 1, u"sybsystemprocs", 1001, created, 0, kNull},
                              {u"xp_cmdshell", u"dbo", u"XP", 1, u"sybsystemprocs", 1002, created, 0, kNull}}));
    fixture.Answer(10, OP_DEFAULTS, pattern,
                   FixtureRows("Default, Owner, Created:date", {{u"d_zero", u"dbo", created}}));
    fixture.Answer(11, OP_RULES, pattern, FixtureRows("Rule, Owner, Created:date", std::move(rules)));
    fixture.Answer(13, OP_USER_TYPES, pattern, FixtureRows("Owner, Type, Base type, Rule, Default", std::move(types)));
    fixture.Answer(20, OP_DATABASES, pattern,
                   FixtureRows("Database, Size:double, Created:date",
                               {{kAseDatabase, 2048.0, created}, {u"master", 120.0, created}}));
    fixture.Answer(50, OP_FOREIGN_KEY_LIST, pattern,
                   FixtureRows("key, owner, table, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, referenced_owner, "
                               "referenced_table, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10",
                               std::move(keys)));
    return object_rows + 2 + 1 + 2 + other_rows;
}

void PrepareSybase(CSQLScriptor& dialect) {
    dialect.VersionLevel = 3;
    static_cast<CSQLSybaseScriptor&>(dialect).ReleaseMark = 7;
}

// DB2 LUW 9.7 and later (level 5, sub-level 7, so the template's "--7"
// lines are on), without row counts: the object list (block 3; routines with
// their specific names, aliases with their base tables), the system objects
// (6), the schemas (36), and the foreign keys in the short form (32) when
// first asked for.
constexpr char16_t kDb2Schema[] = u"SHOP";
constexpr SObjectKind kDb2Kinds[] = {
    {70, u"orders", u"T"},   {10, u"v_orders", u"V"}, {5, u"p_total", u"P"},    {5, u"f_total", u"F"},
    {5, u"trg_audit", u"R"}, {3, u"a_orders", u"A"},  {2, u"seq_orders", u"Q"},
};

long FillDb2(KCatalogFixture& fixture, int count) {
    const char* const columns = "NAME, SCHEMA, SPECIFICNAME, TYPE, SYSTEM:int, FUNCTIONTYPE, BASE_SCHEMA, BASE_NAME, "
                                "CREATE_TIME:date, ALTER_TIME:date";
    const SDbObject pattern = SchemaPattern(kDb2Schema);
    const CString schema(kDb2Schema);
    const CString scalar(u"S");
    const SFakeValue created = FixtureDate(2024, 5, 6, 7, 8, 9);
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    const CString first_table = ObjectName(kDb2Kinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kDb2Kinds, number);
        const CString name = ObjectName(kind.stem, number);
        const char16_t letter = kind.type_word[0];
        const bool routine = letter == u'P' || letter == u'F';
        CString specific;
        if (routine) {
            specific = u"SQL";
            AppendInt(specific, number);
        }
        const bool alias = letter == u'A';
        rows.push_back({name, schema, routine ? SFakeValue(specific) : SFakeValue(kNull), CString(kind.type_word),
                        std::int32_t{0}, letter == u'F' ? SFakeValue(scalar) : SFakeValue(kNull),
                        alias ? SFakeValue(schema) : SFakeValue(kNull),
                        alias ? SFakeValue(first_table) : SFakeValue(kNull), created, created});
        if (letter == u'T' && number % kForeignKeyEvery == 0 && number > 0) {
            AddForeignKeyRows(keys, schema, name, first_table, number);
        }
    }
    const long object_rows = static_cast<long>(rows.size());
    const long key_rows = static_cast<long>(keys.size());
    fixture.Answer(3, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(
        6, OP_SYSTEM_OBJECTS_ALT, pattern,
        FixtureRows(columns, {{u"TABLES", u"SYSCAT", kNull, u"V", 1, kNull, kNull, kNull, created, created},
                              {u"SUBSTR", u"SYSIBM", u"SUBSTR1", u"F", 1, u"S", kNull, kNull, created, created}}));
    fixture.Answer(36, OP_DATABASES, pattern, FixtureRows("SCHEMANAME", {{kDb2Schema}, {u"HR"}}));
    fixture.Answer(32, OP_FOREIGN_KEY_LIST, pattern, FixtureRows(kKeyListColumns, std::move(keys)));
    return object_rows + 2 + 2 + key_rows;
}

void PrepareDb2(CSQLScriptor& dialect) {
    auto& db2 = dynamic_cast<CDB2ServerScriptor&>(dialect);
    db2.VersionLevel = 5;
    db2.VersionSubLevel = 7;
}

// Vertica: the object list of a schema (block 2: tables, views, functions
// and procedures, no row counts), the system tables (3), the schemas (1),
// the foreign keys (10).
constexpr char16_t kVerticaSchema[] = u"shop";
constexpr SObjectKind kVerticaKinds[] = {
    {80, u"orders", u"T"},
    {10, u"v_orders", u"V"},
    {6, u"f_total", u"F"},
    {4, u"p_total", u"P"},
};

long FillVertica(KCatalogFixture& fixture, int count) {
    const char* const columns = "table_name, table_schema, kind, system, rows:int64, create_time:date, altered:date";
    const SDbObject pattern = SchemaPattern(kVerticaSchema);
    const CString schema(kVerticaSchema);
    const CString not_system(u"0");
    const SFakeValue created = FixtureDate(2024, 5, 6, 7, 8, 9);
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    const CString first_table = ObjectName(kVerticaKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kVerticaKinds, number);
        const CString name = ObjectName(kind.stem, number);
        const bool table = kind.type_word[0] == u'T';
        rows.push_back(
            {name, schema, CString(kind.type_word), not_system, kNull, table ? created : SFakeValue(kNull), kNull});
        if (table && number % kForeignKeyEvery == 0 && number > 0) {
            AddForeignKeyRows(keys, schema, name, first_table, number);
        }
    }
    const long object_rows = static_cast<long>(rows.size());
    const long key_rows = static_cast<long>(keys.size());
    fixture.Answer(2, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(3, OP_SYSTEM_OBJECTS, pattern,
                   FixtureRows(columns, {{u"sessions", u"v_monitor", u"T", u"1", kNull, kNull, kNull},
                                         {u"tables", u"v_catalog", u"T", u"1", kNull, kNull, kNull}}));
    fixture.Answer(1, OP_DATABASES, pattern, FixtureRows("schema_name", {{kVerticaSchema}, {u"public"}}));
    fixture.Answer(10, OP_FOREIGN_KEY_LIST, pattern, FixtureRows(kKeyListColumns, std::move(keys)));
    return object_rows + 2 + 2 + key_rows;
}

// Teradata: the object list of DBC.TablesV (block 2; kind letters, the
// is-system mark a text), the system objects (3), the databases (1), and the
// foreign keys (10) when first asked for.
constexpr char16_t kTdDatabase[] = u"Shop";
constexpr SObjectKind kTdKinds[] = {
    {70, u"orders", u"T"}, {10, u"v_orders", u"V"}, {6, u"p_total", u"P"},
    {5, u"f_total", u"F"}, {5, u"m_report", u"M"},  {4, u"trg_audit", u"G"},
};

long FillTeradata(KCatalogFixture& fixture, int count) {
    const char* const columns = "TableName, CreatorName, TableKind, ISSYSTEM, DatabaseName, CreateTimeStamp:date, "
                                "LastAlterTimeStamp:date";
    const SDbObject pattern = SchemaPattern(kTdDatabase);
    const CString database(kTdDatabase);
    const CString creator(u"dbadmin");
    const CString not_system(u"0");
    const SFakeValue created = FixtureDate(2024, 5, 6, 7, 8, 9);
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<std::vector<SFakeValue>> keys;
    const CString first_table = ObjectName(kTdKinds[0].stem, 0);
    for (int number = 0; number < count; ++number) {
        const SObjectKind& kind = KindOf(kTdKinds, number);
        const CString name = ObjectName(kind.stem, number);
        rows.push_back({name, creator, CString(kind.type_word), not_system, database, created, created});
        if (kind.type_word[0] == u'T' && number % kForeignKeyEvery == 0 && number > 0) {
            AddForeignKeyRows(keys, database, name, first_table, number);
        }
    }
    const long object_rows = static_cast<long>(rows.size());
    const long key_rows = static_cast<long>(keys.size());
    fixture.Answer(2, OP_OBJECTS, pattern, FixtureRows(columns, std::move(rows)));
    fixture.Answer(3, OP_SYSTEM_OBJECTS, pattern,
                   FixtureRows(columns, {{u"TablesV", u"DBC", u"V", u"1", u"DBC", created, created},
                                         {u"ColumnsV", u"DBC", u"V", u"1", u"DBC", created, created}}));
    fixture.Answer(1, OP_DATABASES, pattern, FixtureRows("DatabaseName", {{kTdDatabase}, {u"DBC"}}));
    fixture.Answer(10, OP_FOREIGN_KEY_LIST, pattern, FixtureRows(kKeyListColumns, std::move(keys)));
    return object_rows + 2 + 2 + key_rows;
}

void PrepareTeradata(CSQLScriptor& /*dialect*/) {
}

// Hive: the SHOW lists of tables (block 3) and views (4), the built-in
// functions (5) and the databases (1); no foreign keys.
constexpr char16_t kHiveDatabase[] = u"shop";
constexpr int kHiveFunctions = 300;

long FillHive(KCatalogFixture& fixture, int count) {
    const SDbObject pattern = SchemaPattern(kHiveDatabase);
    std::vector<std::vector<SFakeValue>> tables;
    std::vector<std::vector<SFakeValue>> views;
    tables.reserve(static_cast<std::size_t>(count));
    for (int number = 0; number < count; ++number) {
        if (number % 10 < 8) {
            tables.push_back({ObjectName(u"orders", number)});
        } else {
            views.push_back({ObjectName(u"v_orders", number)});
        }
    }
    std::vector<std::vector<SFakeValue>> functions;
    for (int number = 0; number < kHiveFunctions; ++number) {
        functions.push_back({ObjectName(u"fn", number)});
    }
    const long rows = static_cast<long>(tables.size() + views.size() + functions.size());
    fixture.Answer(3, OP_TABLES, pattern, FixtureRows("tab_name", std::move(tables)));
    fixture.Answer(4, OP_VIEWS, pattern, FixtureRows("tab_name", std::move(views)));
    fixture.Answer(5, OP_FUNCTIONS, pattern, FixtureRows("tab_name", std::move(functions)));
    fixture.Answer(1, OP_DATABASES, pattern, FixtureRows("database_name", {{kHiveDatabase}, {u"default"}}));
    return rows + 2;
}

const SBenchDialect kDialects[] = {
    {"mysql", DBMS_MYSQL, [] { return std::make_unique<CMySqlScriptor>(); }, FillMySql, PrepareWithRowCounts,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kMySqlDatabase); },
     /*dbms_code=*/5, /*version_level=*/0},
    {"pg", DBMS_POSTGRESQL,
     [] {
         auto dialect = std::make_unique<CPostgreSqlScriptor>();
         dialect->VersionLevel = 1;
         return dialect;
     },
     FillPostgreSql, PrepareWithRowCounts,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kPgSchema); },
     /*dbms_code=*/11, /*version_level=*/1},
    {"mssql", DBMS_SQL_SERVER, [] { return std::make_unique<CSQLServerScriptor>(); }, FillSqlServer, PrepareSqlServer,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kMsDatabase); },
     /*dbms_code=*/3, /*version_level=*/5},
    {"oracle", DBMS_ORACLE, [] { return std::make_unique<COracleScriptor>(); }, FillOracle, PrepareOracle,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kOraSchema); },
     /*dbms_code=*/2, /*version_level=*/4},
    {"anywhere", DBMS_SQL_ANYWHERE, [] { return std::make_unique<CASASybaseScriptor>(/*is_iq=*/false); }, FillAnywhere,
     PrepareAnywhere,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kAsaDatabase); },
     /*dbms_code=*/7, /*version_level=*/kAnywhereLevelASA},
    {"ase", DBMS_SYBASE_ASE, [] { return std::make_unique<CSQLSybaseScriptor>(); }, FillSybase, PrepareSybase,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kAseDatabase); },
     /*dbms_code=*/1, /*version_level=*/3},
    {"db2", DBMS_DB2_LUW, [] { return std::make_unique<CDB2ServerScriptor>(); }, FillDb2, PrepareDb2,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kDb2Schema); },
     /*dbms_code=*/6, /*version_level=*/5},
    {"vertica", DBMS_VERTICA, [] { return std::make_unique<CVerticaScriptor>(); }, FillVertica,
     [](CSQLScriptor& /*dialect*/) {},
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kVerticaSchema); },
     /*dbms_code=*/21, /*version_level=*/0},
    {"teradata", DBMS_TERADATA, [] { return std::make_unique<CTeradataSqlScriptor>(); }, FillTeradata, PrepareTeradata,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kTdDatabase); },
     /*dbms_code=*/15, /*version_level=*/0},
    {"informix", DBMS_INFORMIX, [] { return std::make_unique<CInformixSqlScriptor>(); }, FillInformix, PrepareInformix,
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kIfxDatabase); },
     /*dbms_code=*/12, /*version_level=*/1},
    {"hive", DBMS_HIVE, [] { return std::make_unique<CHiveSqlScriptor>(); }, FillHive, [](CSQLScriptor&) {},
     [](CSQLScriptor& dialect, CFakeDbCommand& command) { LoadSchemaCache(dialect, command, kHiveDatabase); },
     /*dbms_code=*/kHiveCatalogTemplate, /*version_level=*/0},
};

// ---- The peer and the fake alone -----------------------------------------------------------------------

// Whether a column of the current result is text: learnt from the first row
// that has a value there (the fake refuses text of a number column, as the
// ODBC back end does), so that no read fails after it.
class KColumnForms {
public:
    explicit KColumnForms(int columns) : m_forms(static_cast<std::size_t>(columns) + 1, EForm::Unknown) {
    }
    bool IsText(CDbCommand& command, int column) {
        EForm& form = m_forms[static_cast<std::size_t>(column)];
        if (form == EForm::Unknown && !command.IsNull(column)) {
            try {
                command.GetAsString(column);
                form = EForm::Text;
            } catch (const DBException&) {
                form = EForm::Number;
            }
        }
        return form == EForm::Text;
    }

private:
    enum class EForm { Unknown, Text, Number };
    std::vector<EForm> m_forms;
};

// Runs each statement and stores every row's name (column 1) and schema or
// owner (column 2, when it is text) into a hash map: the least a cache load
// does with its rows.
long BareLoop(CFakeDbCommand& command, const std::vector<CString>& statements,
              std::unordered_map<std::u16string, std::u16string>& names) {
    long rows = 0;
    for (const CString& statement : statements) {
        if (!command.Execute(statement, 0)) {
            continue;
        }
        const int columns = command.GetColumnCount();
        KColumnForms forms(columns);
        while (command.FetchRow(/*trim=*/true)) {
            const CString name = forms.IsText(command, 1) ? command.GetAsString(1) : CString();
            const CString schema = columns >= 2 && forms.IsText(command, 2) ? command.GetAsString(2) : CString();
            names.insert_or_assign(std::u16string(name.View()), std::u16string(schema.View()));
            ++rows;
        }
        command.CloseCursor();
    }
    return rows;
}

// Where FakeAlone leaves what it read, so that the reads stay.
volatile std::size_t g_sink = 0;

// Every cell of every row read in the form its column has, nothing kept.
long FakeAlone(CFakeDbCommand& command, const std::vector<CString>& statements) {
    long rows = 0;
    std::size_t sink = 0;
    for (const CString& statement : statements) {
        if (!command.Execute(statement, 0)) {
            continue;
        }
        const int columns = command.GetColumnCount();
        KColumnForms forms(columns);
        while (command.FetchRow(/*trim=*/true)) {
            for (int column = 1; column <= columns; ++column) {
                if (command.IsNull(column)) {
                    continue;
                }
                if (forms.IsText(command, column)) {
                    sink += static_cast<std::size_t>(command.GetAsString(column).GetLength());
                } else {
                    sink += static_cast<std::size_t>(command.GetAsDouble(column));
                }
            }
            ++rows;
        }
        command.CloseCursor();
    }
    g_sink = sink;
    return rows;
}

// ---- Running ---------------------------------------------------------------------------------------------

struct SFigures {
    double wall = 0;
    double cpu = 0;
};

template <class Run> SFigures Measure(int runs, Run run) {
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int run_idx = 0; run_idx < runs; ++run_idx) {
        const double cpu_start = ThreadSeconds();
        const Clock::time_point start = Clock::now();
        run();
        walls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        cpus.push_back(ThreadSeconds() - cpu_start);
    }
    return {Median(walls), Median(cpus)};
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        if (comma > start) {
            parts.push_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return parts;
}

// The figures of one dialect at one size; false when the fixture or the
// load went wrong (said on stderr).
bool RunSize(const SBenchDialect& bench, int count, int runs, bool load_only, double& per_row_us) {
    KCatalogFixture fixture(bench.dbms_code, bench.version_level);
    const long rows = bench.fill(fixture, count);
    CFakeDbCommand command(bench.dbms_type);
    std::unique_ptr<CSQLScriptor> probe = bench.make();
    bench.prepare(*probe);
    const std::string faults = fixture.Install(*probe, command);
    if (!faults.empty()) {
        std::fprintf(stderr, "%s: the fixture does not fit the dialect:\n%s", bench.name, faults.c_str());
        return false;
    }
    // One load first: it says which statements the load sends (the peers
    // run those) and that the fixture answers every one. It is the one load
    // that finds none of its names in the process-wide pool; the timed loads
    // after it find them all pooled, as a reload on the same connection does,
    // so its time is shown apart (one run).
    const SFigures first = Measure(1, [&] { bench.load(*probe, command); });
    const std::string report = fixture.Report(command, probe.get());
    if (!report.empty()) {
        std::fprintf(stderr, "%s: the load sent statements the fixture does not answer:\n%s", bench.name,
                     report.c_str());
        return false;
    }
    std::vector<CString> statements = command.GetExecuted();
    const std::size_t objects = probe->Objects.GetCount();
    const int keys = probe->GetForeignKeys(nullptr).GetCount();
    probe.reset();

    const SFigures load = Measure(runs, [&] {
        std::unique_ptr<CSQLScriptor> dialect = bench.make();
        bench.prepare(*dialect);
        bench.load(*dialect, command);
    });
    per_row_us = load.wall / static_cast<double>(rows) * kMicro;
    std::printf("%-8s %9d objects, %9ld rows (%zu cached, %d foreign keys, %zu statements)\n", bench.name, count, rows,
                objects, keys, statements.size());
    std::printf("  load      %9.1f ms wall %9.1f ms CPU   %6.3f us/row\n", load.wall * 1e3, load.cpu * 1e3, per_row_us);
    std::printf("  first load%9.1f ms wall %9.1f ms CPU   %6.3f us/row   (names not pooled yet)\n", first.wall * 1e3,
                first.cpu * 1e3, first.wall / static_cast<double>(rows) * kMicro);
    if (load_only) {
        return true;
    }
    long peer_rows = 0;
    const SFigures peer = Measure(runs, [&] {
        std::unordered_map<std::u16string, std::u16string> names;
        peer_rows = BareLoop(command, statements, names);
    });
    long fake_rows = 0;
    const SFigures fake = Measure(runs, [&] { fake_rows = FakeAlone(command, statements); });

    std::printf("  bare loop %9.1f ms wall %9.1f ms CPU   %6.3f us/row   load / bare loop %.2fx\n", peer.wall * 1e3,
                peer.cpu * 1e3, peer.wall / static_cast<double>(peer_rows) * kMicro, load.wall / peer.wall);
    std::printf("  fake alone%9.1f ms wall %9.1f ms CPU   %6.3f us/row   share of the load %.0f%%\n", fake.wall * 1e3,
                fake.cpu * 1e3, fake.wall / static_cast<double>(fake_rows) * kMicro, fake.wall / load.wall * 100);
    std::fflush(stdout);
    return true;
}

// RunSize in a child process of its own: the process-wide name pool keeps
// every name a load interned, and the heap the shape the rows left, so a
// size run after another would find the earlier size's names pooled and its
// memory reused.
bool RunSizeApart(const SBenchDialect& bench, int count, int runs, bool load_only, double& per_row_us) {
    int channel[2];
    if (pipe(channel) != 0) {
        return RunSize(bench, count, runs, load_only, per_row_us);
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return RunSize(bench, count, runs, load_only, per_row_us);
    }
    if (child == 0) {
        close(channel[0]);
        double us = 0;
        const bool ran = RunSize(bench, count, runs, load_only, us);
        std::fflush(stdout);
        const bool sent = write(channel[1], &us, sizeof(us)) == static_cast<ssize_t>(sizeof(us));
        _exit(ran && sent ? 0 : 1);
    }
    close(channel[1]);
    double us = 0;
    const bool received = read(channel[0], &us, sizeof(us)) == static_cast<ssize_t>(sizeof(us));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    per_row_us = us;
    return received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {10'000, 100'000, 1'000'000};
    std::vector<std::string> wanted;
    int runs = kDefaultRuns;
    bool load_only = false;
    int positional = 0;
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
        const std::string arg = argv[arg_idx];
        if (arg.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        } else if (arg == "--load-only") {
            load_only = true;
        } else if (positional++ == 0) {
            sizes.clear();
            for (const std::string& size : SplitList(arg)) {
                sizes.push_back(std::max(1, std::atoi(size.c_str())));
            }
        } else {
            wanted = SplitList(arg);
        }
    }
    std::printf("dialect_cache_bench: %d run(s) per figure (medians), load average %.2f at the start\n", runs,
                LoadAverage());
    bool all_ran = true;
    for (const SBenchDialect& bench : kDialects) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), bench.name) == wanted.end()) {
            continue;
        }
        std::vector<double> per_row;
        for (const int size : sizes) {
            double us = 0;
            if (!RunSizeApart(bench, size, runs, load_only, us)) {
                all_ran = false;
                continue;
            }
            per_row.push_back(us);
        }
        if (per_row.size() >= 2) {
            const double largest = *std::max_element(per_row.begin(), per_row.end());
            const double smallest = *std::min_element(per_row.begin(), per_row.end());
            const double spread = largest / smallest;
            std::printf("%-8s time per row, largest / smallest across the sizes: %.2f (goal at most %.1f): %s\n",
                        bench.name, spread, kSpreadGoal, spread <= kSpreadGoal ? "met" : "missed");
            std::printf("%-8s time per row at most %.3f us (goal under %.1f us): %s\n\n", bench.name, largest,
                        kPerRowGoalUs, largest < kPerRowGoalUs ? "met" : "missed");
        }
    }
    std::printf("load average %.2f at the end\n", LoadAverage());
    return all_ran ? 0 : 1;
}
