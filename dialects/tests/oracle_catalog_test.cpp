// The Oracle dialect's catalog side over catalog rows written from the
// data-dictionary documentation and answered by the fake command through the
// catalog fixtures: the operation table and the server menu, the object
// cache (every type text, system objects, invalid package bodies, public
// synonyms, package routines with overloads, a refused step passed over),
// completion signatures and the owner filter, and the readers of package
// routines and dependencies.

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/oracle/dialect_oracle.h"
#ifdef TW_FAKE_OCI_COMMON
#include "dbaccess/oracle/tests/fake_oci_server.h"
#endif
#include "dialects/tests/catalog_test_support.h"
#include "foundation/date_time.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/utf_text.h"

// A named namespace: under a unity build the helpers below share a
// translation unit with other tests' helpers.
namespace oracle_catalog_test {

using catalog_test::ExecutedTexts;
using catalog_test::MakeObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// VersionLevel indexes the five query slots of an operation row, so a level picks the query number
// a test has to script. OP_COLUMNS, for example, is query 40 at level 3 and query 19 at level 4.
constexpr int kLevel11 = 3;
constexpr int kLevel12 = 4;
// An ExecFlags bit: with it the load reads the DBA_ dictionary views, without it the ALL_ ones.
constexpr DWORD kDbaViews = 0x2000000;
// An ExecFlags bit the tests set when they expect the row counts of query 56. Without it the load
// sends one statement fewer, which the count of six in DbaViewsOffReadsTheAllViews relies on.
constexpr DWORD kRowCounts = 0x100000;

// Object flags of the cache entries.
constexpr std::int32_t kTemporary = 0x2;
// A materialized view is cached with the type OBJ_VIEW, so this flag is what tells it from a plain
// view.
constexpr std::int32_t kMaterialized = 0x4;
// Marks a routine that belongs to a package. MatchesOwnerFilter refuses entries with this flag
// whatever the scope or list flags, and the entry's parent names the package.
constexpr std::int32_t kMember = 0x20;
// Follows the owner SYS in any letter case, not the SYSTEM column. An object of the owner SYSTEM
// gets the OBJ_SYSTEM type bit but not this flag.
constexpr std::int32_t kSysOwned = 0x10000;
// Has two sources: the STATUS column of the object's own row, and for a package also the separate
// statement that lists invalid package bodies.
constexpr std::int32_t kInvalid = 0x40000;
// Set on a synonym whose owner is PUBLIC. A synonym owned by an ordinary schema carries no such
// flag.
constexpr std::int32_t kPublic = 0x100000;
// Comes from the TRIGGER_STATUS text DISABLED. That column is NULL in the other fixture rows,
// which leaves the flag clear.
constexpr std::int32_t kDisabled = 0x400000;
constexpr std::int32_t kPartitioned = 0x800000;

// The object-list columns as the server describes them: numbers come as
// text from the back end, dates as dates.
constexpr char kObjectColumns[] = "NAME, OWNER, TYPE, SYSTEM, LAST_DDL_TIME:date, TEMPORARY, TARGET, CREATED:date, "
                                  "STATUS, TRIGGER_STATUS, PARTITIONED";

// The cache keeps dates as whole day numbers, so the cast drops the time of day. Day(2024, 3, 2)
// is 45353, and a row stamped 17:45 on that date must give the same number.
std::int32_t Day(unsigned year, unsigned month, unsigned day) {
    return static_cast<std::int32_t>(SDateTime::Make(year, month, day).ToOleDate());
}

// Builds one row in the column order of kObjectColumns. The defaults describe a valid, non-system,
// permanent, unpartitioned object, so a caller names just what differs.
std::vector<SFakeValue> ObjectRow(const char16_t* name, const char16_t* owner, const char16_t* type,
                                  const char16_t* system = u"0", const char16_t* status = u"VALID",
                                  SFakeValue target = kNull) {
    // Eleven cells in fixed positions, which ObjectRowsMapEveryTypeText overwrites by index: 3 is
    // SYSTEM, 4 LAST_DDL_TIME, 5 TEMPORARY, 6 TARGET, 8 STATUS, 9 TRIGGER_STATUS and 10
    // PARTITIONED. Moving a column here means moving those indexes and the names in kObjectColumns
    // too.
    return {CString(name),
            CString(owner),
            CString(type),
            CString(system),
            FixtureDate(2024, 3, 2, 17, 45),
            CString(u"N"),
            target,
            FixtureDate(2023, 11, 30, 8, 0),
            CString(status),
            kNull,
            CString(u"NO")};
}

// The statements the cache load sends of its own, with the schema filled.
CString InvalidBodiesStatement(const char16_t* schema, const char16_t* views = u"ALL") {
    // The views argument is the prefix of the dictionary view: ALL gives SYS.ALL_OBJECTS, DBA
    // gives SYS.DBA_OBJECTS. It has to agree with the kDbaViews bit of the dialect under test.
    CString text(u"SELECT OBJECT_NAME FROM SYS.");
    text += views;
    text += u"_OBJECTS WHERE OWNER = '";
    text += schema;
    // The blank after 'VALID' belongs to the text. DbaViewsOffReadsTheAllViews compares the whole
    // string with what was sent, so trimming it would break the match.
    text += u"' AND OBJECT_TYPE = 'PACKAGE BODY' AND STATUS != 'VALID' ";
    return text;
}

// Without a package this is the statement of the cache load, covering the packages of one schema.
// With a package it is the narrower one DescribeObject sends for a package whose members are not
// cached yet.
CString PackageRoutinesStatement(const char16_t* schema, const char16_t* package = nullptr) {
    CString text(u"SELECT OWNER, PACKAGE_NAME, OBJECT_NAME, POSITION PF, TO_NUMBER (NVL (OVERLOAD, 0)) FROM "
                 u"SYS.ALL_ARGUMENTS WHERE OWNER = '");
    text += schema;
    if (package == nullptr) {
        text += u"' AND PACKAGE_NAME IS NOT NULL";
    } else {
        text += u"' AND PACKAGE_NAME = '";
        text += package;
        text += u"'";
    }
    // Keeps one row per routine and overload. A function's return value has POSITION 0 and stays;
    // its first argument has POSITION 1 but SEQUENCE 2, and 2 <= 1 drops it. A procedure's first
    // argument has SEQUENCE 1 and stays. There is no blank before ORDER BY, and the text is
    // compared whole, so it must be spelled as the dialect sends it.
    text += u" AND (POSITION = 0 OR (POSITION = 1 AND SEQUENCE <= POSITION))ORDER BY OWNER, PACKAGE_NAME, OBJECT_NAME";
    return text;
}

// PF is the POSITION of the kept row: 0 makes the routine a function, 1 a procedure. PF and
// OVERLOAD are declared double because the fake reads a number just from a number column.
constexpr char kRoutineColumns[] = "OWNER, PACKAGE_NAME, OBJECT_NAME, PF:double, OVERLOAD:double";

// Returns the first entry that fits, or null. Type 0 and a negative id switch those two tests off.
// For package members the id is the overload number, so asking for id 0 means a routine that is
// not overloaded, which differs from not asking.
const SDbObject* Find(const KObjectCache& cache, const char16_t* name, const char16_t* owner, OBJECT_TYPE type = 0,
                      std::int32_t id = -1) {
    for (const SDbObject& object : cache) {
        // Names and owners are compared exactly, case included, because quoted Oracle names such
        // as "Order Lines" keep their case. The type test uses GetObjectType, which lets a system
        // table be found as OBJ_TABLE although its type field also holds OBJ_SYSTEM.
        if (U8(object.name) == U8(name) && U8(object.owner) == U8(owner) &&
            (type == 0 || object.GetObjectType() == type) && (id < 0 || object.id == id)) {
            return &object;
        }
    }
    return nullptr;
}

// The entry, or (a failure recorded) an empty one: a missing entry fails
// the test and ends nothing.
SDbObject Entry(const KObjectCache& cache, const char16_t* name, const char16_t* owner, OBJECT_TYPE type,
                std::int32_t id = -1) {
    if (const SDbObject* found = Find(cache, name, owner, type, id)) {
        return *found;
    }
    // ADD_FAILURE is not fatal, so the caller goes on with the empty object and its own
    // comparisons report further failures instead of reading through a null pointer.
    ADD_FAILURE() << "no entry " << U8(name) << " of " << U8(owner);
    return SDbObject();
}

// Counts by name alone, across owners and types. That makes it fit for showing that something was
// not entered under another type, as a package body beside its package would be.
int CountNamed(const KObjectCache& cache, const char16_t* name) {
    return static_cast<int>(std::count_if(cache.begin(), cache.end(),
                                          [&](const SDbObject& object) { return U8(object.name) == U8(name); }));
}

// NULL comes out as an empty string, so a test using this cannot tell a NULL cell from an empty
// text.
std::string Cell(const SDBDataSet& data_set, int row, int column) {
    return data_set.IsNull(row, column) ? std::string() : U8(data_set.GetText(row, column));
}

// ---- The operation table and the server menu --------------------------------------------------------------

TEST(OracleCatalog, OperationTableAndServerMenu) {
    int rows = 0;
    // The table has no stored length; the row with the id OP_TABLE_END closes it. A table without
    // that row would send this loop past its end.
    for (const SOperationRow* row = ORACLE_OPERATIONS; row->id != OP_TABLE_END; ++row) {
        ++rows;
        SCOPED_TRACE(row->id);
        // A row has seven query slots but the levels run from 0 to 4. The last two must be zero,
        // so level 5 finds no query, which RunCatalogOperationSteps then checks as a refusal.
        EXPECT_EQ(row->queries[5], 0);
        EXPECT_EQ(row->queries[6], 0);
        // Counts the rows before the current one that have the same id. A duplicate is reported at
        // its second place in the table, with the id in the trace.
        EXPECT_EQ(
            std::count_if(ORACLE_OPERATIONS, row, [&](const SOperationRow& other) { return other.id == row->id; }), 0)
            << "an operation listed twice";
    }
    // The exact size is pinned, so adding or removing an operation has to be matched here.
    EXPECT_EQ(rows, 55);

    COracleScriptor dialect;
    struct SLevels {
        int operation;
        std::vector<int> queries; // levels 0 to 4
    };
    // Samples the rows where the query changes with the server version, and some where it does
    // not. OP_PROCEDURE_PARAMETERS, for instance, goes from query 28 to 23 at level 2. The tests
    // further down script their answers under these same numbers.
    const SLevels kLevels[] = {
        {OP_COLUMNS, {40, 40, 40, 40, 19}},
        {OP_PROCEDURE_PARAMETERS, {28, 28, 23, 23, 23}},
        {OP_FUNCTION_PARAMETERS, {28, 28, 23, 23, 23}},
        {OP_ROUTINE_ARGUMENTS, {41, 41, 24, 24, 24}},
        {OP_TABLE_STORAGE, {31, 22, 22, 22, 22}},
        {OP_INDEX_STORAGE, {29, 29, 30, 30, 30}},
        {OP_OBJECTS, {1, 1, 1, 1, 1}},
        {OP_SYSTEM_OBJECTS_ALT, {3, 3, 3, 3, 3}},
        {OP_DATABASES, {4, 4, 4, 4, 4}},
        {OP_ORA_TABLE_PARTITIONING, {73, 73, 73, 73, 73}},
    };
    for (const SLevels& levels : kLevels) {
        const SOperationRow* row = dialect.FindOperationRow(levels.operation);
        // An operation missing from the table shows up as the closing row, not as null. The check
        // stops the test before the query numbers of that row are compared.
        ASSERT_NE(row->id, OP_TABLE_END) << levels.operation;
        EXPECT_EQ(std::vector<int>(row->queries, row->queries + 5), levels.queries) << levels.operation;
    }
    // These two operations are marked as computed in their flags, in contrast to the rows above,
    // which are checked by their query numbers.
    EXPECT_EQ(dialect.FindOperationRow(OP_KEY_COLUMNS)->flags, OPERATION_COMPUTED);
    EXPECT_EQ(dialect.FindOperationRow(OP_BEGIN_TRANSACTION)->flags, OPERATION_COMPUTED);
    // The same value serves ObjectRowsMapEveryTypeText as the type mask of the schema's object
    // list, so a change to the supported types touches both tests.
    EXPECT_EQ(dialect.GetSupportedObjectTypes(), 0x1FCFEu);

    std::vector<std::string> captions;
    // The menu list ends at the first item with a null caption, which is why the caption is tested
    // before it is converted.
    for (const SServerInfoItem* item = dialect.GetServerInfoItems(); item->Caption != nullptr; ++item) {
        captions.push_back(U8(item->Caption));
        // The items captioned * stand between the groups of the menu. They are kept in the caption
        // list but have no operation to ask about.
        if (item->Caption[0] == u'*') {
            continue;
        }
        // A menu item has to work on each of the five levels. An operation with a zero query at
        // one level would offer the user a command that is refused.
        for (int level = 0; level < 5; ++level) {
            dialect.VersionLevel = level;
            EXPECT_TRUE(dialect.IsOperationSupported(item->Operation)) << U8(item->Caption) << " level " << level;
        }
    }
    // ElementsAre checks order as well as content, so moving an item or a separator fails the test
    // just as a renamed one does.
    EXPECT_THAT(captions, ElementsAre("Locks", "Blocking Locks", "Processes", "*", "Server Version",
                                      "Server Configuration", "NLS Parameters", "Tablespaces", "Database Space Usage",
                                      "Database Tables > 1M", "*", "Schema Segment Usage", "Schema Tables > 1M",
                                      "Partitions", "Tables", "Procedures", "Functions", "Packages", "Triggers",
                                      "Session Statistics", "*", "Roles", "Privileges", "Schema Invalid Objects",
                                      "Validate Schema Objects", "Objects in Recycle Bin", "Purge Recycle Bin"));
}

// The object is run with its owner (an empty one takes the schema); the
// transaction steps send what they must and fetch nothing; the users list
// and the levels past 12 are refused with the common message and send
// nothing.
TEST(OracleCatalog, RunCatalogOperationSteps) {
    COracleScriptor dialect;
    dialect.VersionLevel = kLevel11;
    // Holds a schema but neither an owner nor a name. The operations below get this object, and
    // the dialect has to fill in the owner.
    const SDbObject no_owner = MakeObject(u"Vertrieb", nullptr, nullptr, 0);
    KCatalogFixture fixture(kOracleCatalogTemplate, kLevel11);
    // The answer is tied to an object whose owner is filled, while the run passes one without. The
    // texts agree only if the dialect puts the schema in place of the empty owner.
    fixture.Answer(33, OP_DATABASE_FILES, MakeObject(u"Vertrieb", u"Vertrieb", nullptr, 0),
                   FixtureRows("Schema", {{u"Vertrieb"}}));
    // Commit and rollback are scripted as plain statements without rows. Oracle opens a
    // transaction implicitly with the first change, so there is no begin statement to script.
    fixture.AnswerStatement(u"COMMIT");
    fixture.AnswerStatement(u"ROLLBACK");
    CFakeDbCommand command(DBMS_ORACLE);
    // Install puts the prepared answers on the command for this dialect, so it comes after the
    // answers are registered and before the first run. A non-empty result is a fault in the
    // fixture and ends the test.
    ASSERT_EQ(fixture.Install(dialect, command), "");

    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, no_owner, data_set, OP_DATABASE_FILES, 0));
    ASSERT_EQ(data_set.GetRowCount(), 1);
    EXPECT_EQ(Cell(data_set, 0, 0), "Vertrieb");
    EXPECT_TRUE(dialect.RunCatalogOperation(&command, no_owner, data_set, OP_BEGIN_TRANSACTION, 0));
    EXPECT_TRUE(dialect.RunCatalogOperation(&command, no_owner, data_set, OP_COMMIT, 0));
    EXPECT_TRUE(dialect.RunCatalogOperation(&command, no_owner, data_set, OP_ROLLBACK, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    // Four operations have run by now. A second fetch would mean that a transaction step tried to
    // read rows from a statement that returns none.
    EXPECT_EQ(command.GetCallCount(EFakeCall::Fetch), 1) << "only the list is fetched";

    // Remembered before the refused calls, so the later comparison shows that a refusal happens
    // ahead of sending anything.
    const std::size_t sent = command.GetExecuted().size();
    EXPECT_FALSE(dialect.RunCatalogOperation(&command, no_owner, data_set, OP_USERS, 0));
    // Level 5 lies one past the last level with queries. OP_TABLES has a query at level 3, as the
    // cache load shows, so it is the level that gets it refused here.
    dialect.VersionLevel = 5;
    EXPECT_FALSE(dialect.RunCatalogOperation(&command, no_owner, data_set, OP_TABLES, 0));
    EXPECT_EQ(command.GetExecuted().size(), sent);
    // Fatal on purpose: the next two lines index into the messages and need both to exist.
    ASSERT_EQ(command.messages.size(), 2u);
    // The number in the text identifies the refused operation: 9 for OP_USERS and 4 for OP_TABLES.
    // The message carries no operation name, so the number is what distinguishes the two refusals.
    EXPECT_EQ(U8(command.messages[0].text), "This operation is not supported. Index: 9");
    EXPECT_EQ(U8(command.messages[1].text), "This operation is not supported. Index: 4");
}

// ---- Object rows --------------------------------------------------------------------------------------------

// Every type text of the object lists, read with the schema's mask and with
// the system list's: the type, the system bit, the flags of each column, the
// dates as day numbers, a synonym's target; the bodies, and the kinds the
// cache does not hold, passed over.
TEST(OracleCatalog, ObjectRowsMapEveryTypeText) {
    auto row = [](const char16_t* name, const char16_t* owner, const char16_t* type) {
        return ObjectRow(name, owner, type);
    };
    // Twenty rows, addressed by position in the changes below. A new row belongs at the end, or
    // the indexes after it have to move. The package body, the type body and the index are here to
    // be skipped.
    std::vector<std::vector<SFakeValue>> rows = {
        row(u"Order Lines", u"Vertrieb", u"TABLE"),
        row(u"TMP_ORDERS", u"Vertrieb", u"TABLE"),
        row(u"BIG_TABLE", u"Vertrieb", u"TABLE"),
        row(u"Bücher", u"Vertrieb", u"VIEW"),
        row(u"MV_TOTALS", u"Vertrieb", u"MATERIALIZED VIEW"),
        row(u"ADD_ORDER", u"Vertrieb", u"PROCEDURE"),
        row(u"F_TOTAL", u"Vertrieb", u"FUNCTION"),
        row(u"PKG_ORDERS", u"Vertrieb", u"PACKAGE"),
        row(u"PKG_ORDERS", u"Vertrieb", u"PACKAGE BODY"),
        row(u"TRG_AUDIT", u"Vertrieb", u"TRIGGER"),
        row(u"TRG_OFF", u"Vertrieb", u"TRIGGER"),
        row(u"SEQ_IDS", u"Vertrieb", u"SEQUENCE"),
        row(u"T_ADDRESS", u"Vertrieb", u"TYPE"),
        row(u"T_ADDRESS", u"Vertrieb", u"TYPE BODY"),
        row(u"IX_ORDERS", u"Vertrieb", u"INDEX"),
        row(u"ORDERS", u"PUBLIC", u"SYNONYM"),
        row(u"Kunden", u"Vertrieb", u"SYNONYM"),
        row(u"DUAL", u"SYS", u"TABLE"),
        row(u"ALL_OBJECTS", u"sys", u"VIEW"),
        row(u"DBMS_OUTPUT", u"SYSTEM", u"PACKAGE"),
    };
    // The first index is the row, the second the column of kObjectColumns. Each change alters one
    // column of one object, so a wrong flag in the result points at the column that was misread.
    rows[1][5] = CString(u"Y");         // temporary
    rows[2][10] = CString(u"YES");      // partitioned
    rows[2][4] = kNull;                 // no DDL time
    rows[5][8] = CString(u"INVALID");   // status
    rows[10][9] = CString(u"DISABLED"); // trigger status
    rows[15][6] = CString(u"REMOTE.ORDERS@SALES.EXAMPLE.COM");
    rows[16][6] = CString(u"Vertrieb.Order Lines");
    // Rows 17 to 19 are DUAL, ALL_OBJECTS and DBMS_OUTPUT. The SYSTEM column gives them the
    // OBJ_SYSTEM bit; whether kSysOwned is set as well depends on the owner alone.
    for (int system_row : {17, 18, 19}) {
        rows[static_cast<std::size_t>(system_row)][3] = CString(u"1");
    }
    struct SExpected {
        const char16_t* name;
        const char16_t* owner;
        OBJECT_TYPE type;
        std::int32_t flags;
        const char16_t* parent;
    };
    // Seventeen entries for the twenty rows. Two pairs deserve notice: the owner sys in small
    // letters still counts as SYS, and DBMS_OUTPUT, owned by SYSTEM, has the system type bit with
    // flags of 0.
    const std::vector<SExpected> kAll = {
        {u"Order Lines", u"Vertrieb", OBJ_TABLE, 0, u""},
        {u"TMP_ORDERS", u"Vertrieb", OBJ_TABLE, kTemporary, u""},
        {u"BIG_TABLE", u"Vertrieb", OBJ_TABLE, kPartitioned, u""},
        {u"Bücher", u"Vertrieb", OBJ_VIEW, 0, u""},
        {u"MV_TOTALS", u"Vertrieb", OBJ_VIEW, kMaterialized, u""},
        {u"ADD_ORDER", u"Vertrieb", OBJ_PROCEDURE, kInvalid, u""},
        {u"F_TOTAL", u"Vertrieb", OBJ_FUNCTION, 0, u""},
        {u"PKG_ORDERS", u"Vertrieb", OBJ_PACKAGE, 0, u""},
        {u"TRG_AUDIT", u"Vertrieb", OBJ_TRIGGER, 0, u""},
        {u"TRG_OFF", u"Vertrieb", OBJ_TRIGGER, kDisabled, u""},
        {u"SEQ_IDS", u"Vertrieb", OBJ_SEQUENCE, 0, u""},
        {u"T_ADDRESS", u"Vertrieb", OBJ_TYPE, 0, u""},
        {u"ORDERS", u"PUBLIC", OBJ_SYNONYM, kPublic, u"REMOTE.ORDERS@SALES.EXAMPLE.COM"},
        {u"Kunden", u"Vertrieb", OBJ_SYNONYM, 0, u"Vertrieb.Order Lines"},
        {u"DUAL", u"SYS", OBJ_TABLE | OBJ_SYSTEM, kSysOwned, u""},
        {u"ALL_OBJECTS", u"sys", OBJ_VIEW | OBJ_SYSTEM, kSysOwned, u""},
        {u"DBMS_OUTPUT", u"SYSTEM", OBJ_PACKAGE | OBJ_SYSTEM, 0, u""},
    };
    struct SCase {
        const char* name;
        DWORD mask;
    };
    // The same rows are read under both masks, so the difference in the result comes from the mask
    // and not from the data.
    for (const SCase& c : {SCase{"schema_list", 0x1FCFE}, SCase{"system_list", 0x2C06}}) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_ORACLE);
        SFixtureRows list = FixtureRows(kObjectColumns, rows);
        // A fault here is a mistake in the test's own table, such as rows that do not fit the
        // columns, and is reported before the dialect is involved.
        ASSERT_EQ(list.fault, "");
        command.AddResponse(FakeRows(u"LIST", list.columns, list.rows));
        // LoadObjectRows reads the result of a statement that has already run, so the command has
        // to be executed first. LIST is just a label that ties the execute to the scripted
        // response.
        ASSERT_TRUE(command.Execute(u"LIST", 0));
        COracleScriptor dialect;
        KObjectCache cache;
        ASSERT_TRUE(dialect.LoadObjectRows(&command, cache, c.mask));
        std::size_t expected = 0;
        for (const SExpected& entry : kAll) {
            SCOPED_TRACE(U8(entry.name));
            // The lookup strips the system bit from the expected type, because Find compares the
            // plain kind. The full type with that bit is compared separately further down.
            const SDbObject* object = Find(cache, entry.name, entry.owner, entry.type & OBJ_TYPE_MASK);
            // An entry whose type shares no bit with the mask must be absent. Those that remain
            // are counted, so the size of the cache can be checked after the loop.
            if ((entry.type & c.mask) == 0) {
                EXPECT_EQ(object, nullptr);
                continue;
            }
            ++expected;
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->type, entry.type);
            EXPECT_EQ(object->flags, entry.flags);
            EXPECT_EQ(U8(object->parent), U8(entry.parent));
            EXPECT_EQ(U8(object->schema), U8(entry.owner));
        }
        // The loop can just notice missing or wrong entries. Comparing the total also catches
        // additional ones, such as a body entered as a second package.
        EXPECT_EQ(cache.GetCount(), expected) << "bodies and indexes are no entries";
        if (c.mask == 0x1FCFE) {
            const SDbObject* lines = cache.FindByName(u"Order Lines");
            // The fixture dates carry times of 08:00 and 17:45, so equal day numbers show that the
            // time was cut off and that the two date columns were not swapped.
            EXPECT_EQ(lines->created, Day(2023, 11, 30));
            EXPECT_EQ(lines->altered, Day(2024, 3, 2));
            EXPECT_EQ(Entry(cache, u"BIG_TABLE", u"Vertrieb", OBJ_TABLE).altered, 0) << "a NULL date is none";
        }
    }
}

// A result with fewer columns than an object list is none.
TEST(OracleCatalog, ObjectRowsNeedTheWholeRow) {
    CFakeDbCommand command(DBMS_ORACLE);
    command.AddResponse(
        FakeRows(u"LIST", {{u"NAME"}, {u"OWNER"}, {u"TYPE"}}, {{CString(u"T"), CString(u"SCOTT"), CString(u"TABLE")}}));
    ASSERT_TRUE(command.Execute(u"LIST", 0));
    COracleScriptor dialect;
    KObjectCache cache;
    // The load still reports success. A result that is too narrow counts as an empty list, not as
    // an error, so callers must not take true to mean that entries were found.
    EXPECT_TRUE(dialect.LoadObjectRows(&command, cache, 0x1FCFE));
    EXPECT_TRUE(cache.IsEmpty());
}

// ---- The cache load -----------------------------------------------------------------------------------------

// The schema "Vertrieb" of 11g: the object list (block 1) with names in
// mixed case and outside ASCII, an object name the schema HR has too, a
// public synonym over a database link; the system objects (block 3); the
// invalid package bodies; the row counts (block 56); the schemas (block 4);
// the package routines, overloaded, a function with arguments and a
// procedure without; the foreign keys (block 32) when first asked for.
struct SCacheFixture {
    // The fixture is built for level 11, so a dialect using it has to be set to the same level or
    // it would ask for other query numbers. Each answer is bound to a query number, an operation
    // and the object whose names fill the statement.
    SCacheFixture() : fixture(kOracleCatalogTemplate, kLevel11) {
        // Schema and owner filled and no object name: this is the form of the requests the load
        // makes for the schema "Vertrieb".
        const SDbObject pattern = MakeObject(u"Vertrieb", u"Vertrieb", nullptr, 0);
        // PKG_ORDERS is itself VALID and just its body row says INVALID. That row is skipped by
        // the list and must not mark the package; the mark comes from the statement for invalid
        // bodies, as the case invalid_bodies shows when that statement is refused.
        fixture.Answer(
            1, OP_OBJECTS, pattern,
            FixtureRows(kObjectColumns, {
                                            ObjectRow(u"ORDERS", u"Vertrieb", u"TABLE"),
                                            ObjectRow(u"Order Lines", u"Vertrieb", u"TABLE"),
                                            ObjectRow(u"Bücher", u"Vertrieb", u"VIEW"),
                                            ObjectRow(u"PKG_ORDERS", u"Vertrieb", u"PACKAGE"),
                                            ObjectRow(u"PKG_ORDERS", u"Vertrieb", u"PACKAGE BODY", u"0", u"INVALID"),
                                            ObjectRow(u"PKG_Ök", u"Vertrieb", u"PACKAGE"),
                                            ObjectRow(u"ORDERS_API", u"Vertrieb", u"PACKAGE"),
                                            ObjectRow(u"REMOTE_ORDERS", u"PUBLIC", u"SYNONYM", u"0", u"VALID",
                                                      CString(u"SHOP.ORDERS@SALES.EXAMPLE.COM")),
                                        }));
        fixture.Answer(3, OP_SYSTEM_OBJECTS_ALT, pattern,
                       FixtureRows(kObjectColumns, {ObjectRow(u"DUAL", u"SYS", u"TABLE", u"1"),
                                                    ObjectRow(u"DBMS_OUTPUT", u"SYS", u"PACKAGE", u"1")}));
        // PKG_GONE has no row in the object list. It checks that an invalid body without a cached
        // package is ignored and does not create an entry.
        fixture.AnswerStatement(InvalidBodiesStatement(u"Vertrieb"),
                                FixtureRows("OBJECT_NAME", {{u"PKG_ORDERS"}, {u"PKG_GONE"}}));
        // One table has a count and the other a NULL, so that the load has to tell an unknown
        // count from a count of zero. The query is asked for when kRowCounts is set.
        fixture.Answer(56, OP_TABLES, pattern,
                       // The back end reads a NUMBER as a number from its text; the
                       // fake reads only a number column as one.
                       FixtureRows("Table Name, Owner, Rows:double",
                                   {{u"ORDERS", u"Vertrieb", 1200.0}, {u"Order Lines", u"Vertrieb", kNull}}));
        fixture.Answer(4, OP_DATABASES, pattern, FixtureRows("USERNAME", {{u"HR"}, {u"Vertrieb"}}));
        // TOTAL appears three times: as overloads 1 and 2 in PKG_ORDERS with PF 0, which makes
        // them functions, and once in PKG_Ök with PF 1, a procedure. Name and owner alone cannot
        // tell them apart; kind, id and parent do.
        fixture.AnswerStatement(PackageRoutinesStatement(u"Vertrieb"),
                                FixtureRows(kRoutineColumns, {
                                                                 {u"Vertrieb", u"PKG_ORDERS", u"ADD_LINE", 1.0, 0.0},
                                                                 {u"Vertrieb", u"PKG_ORDERS", u"TOTAL", 0.0, 1.0},
                                                                 {u"Vertrieb", u"PKG_ORDERS", u"TOTAL", 0.0, 2.0},
                                                                 {u"Vertrieb", u"PKG_ORDERS", u"RESET", 1.0, 0.0},
                                                                 {u"Vertrieb", u"PKG_Ök", u"TOTAL", 1.0, 0.0},
                                                             }));
        // Two rows with the same constraint name and the positions 1 and 2 describe one key over
        // two columns, which must become a single cache entry.
        fixture.Answer(32, OP_FOREIGN_KEY_LIST, pattern,
                       FixtureRows("CONSTRAINT_NAME, OWNER, TABLE_NAME, POSITION, COLUMN_NAME, R_OWNER, R_POSITION, "
                                   "R_TABLE_NAME, R_COLUMN_NAME",
                                   {{u"FK_LINES", u"Vertrieb", u"Order Lines", u"1", u"ORDER_NO", u"Vertrieb", u"1",
                                     u"ORDERS", u"NO"},
                                    {u"FK_LINES", u"Vertrieb", u"Order Lines", u"2", u"REGION", u"Vertrieb", u"2",
                                     u"ORDERS", u"REGION"}}));
    }
    // Open to the tests, so that they can add answers of their own before calling Install.
    KCatalogFixture fixture;
};

TEST(OracleCatalog, LoadObjectCacheReadsEveryStep) {
    SCacheFixture data;
    COracleScriptor dialect;
    dialect.VersionLevel = kLevel11;
    // Needed for query 56. Without this bit the count statement is not part of the load and the
    // table entries would have no numbers to check.
    dialect.ExecFlags = kRowCounts;
    dialect.CurrentDatabase.Assign(u"Vertrieb");
    CFakeDbCommand command(DBMS_ORACLE);
    ASSERT_EQ(data.fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.LoadObjectCache(&command, u"Vertrieb", nullptr, data_set, 0));
    EXPECT_EQ(data.fixture.Report(command, &dialect), "");
    // The foreign key query is registered but must still be unsent after the load. It is sent
    // further down, when GetForeignKeys is called.
    EXPECT_THAT(data.fixture.NeverSent(command), HasSubstr("query 32"));

    const KObjectCache& objects = dialect.Objects;
    ASSERT_NE(Find(objects, u"ORDERS", u"Vertrieb", OBJ_TABLE), nullptr);
    // The number field holds the row count. -1 stands for unknown, which keeps a table without
    // statistics distinct from an empty one with 0 rows.
    EXPECT_EQ(Entry(objects, u"ORDERS", u"Vertrieb", OBJ_TABLE).number, 1200);
    EXPECT_EQ(Entry(objects, u"Order Lines", u"Vertrieb", OBJ_TABLE).number, -1) << "no count is no count";
    ASSERT_NE(Find(objects, u"Bücher", u"Vertrieb", OBJ_VIEW), nullptr);
    // The package of the invalid body is invalid; the others, and a body
    // of a package the list lacks, change nothing.
    EXPECT_EQ(Entry(objects, u"PKG_ORDERS", u"Vertrieb", OBJ_PACKAGE).flags, kInvalid);
    EXPECT_EQ(Entry(objects, u"ORDERS_API", u"Vertrieb", OBJ_PACKAGE).flags, 0);
    EXPECT_EQ(CountNamed(objects, u"PKG_ORDERS"), 1) << "the body is no entry";
    EXPECT_EQ(CountNamed(objects, u"PKG_GONE"), 0);
    const SDbObject* remote = Find(objects, u"REMOTE_ORDERS", u"PUBLIC", OBJ_SYNONYM);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->flags, kPublic);
    // The target is kept as one text, owner, name and link together. DescribeObject later depends
    // on the link being there to know that it cannot describe the target locally.
    EXPECT_EQ(U8(remote->parent), "SHOP.ORDERS@SALES.EXAMPLE.COM");
    EXPECT_EQ(Entry(objects, u"DUAL", u"SYS", OBJ_TABLE).type, OBJ_TABLE | OBJ_SYSTEM);
    EXPECT_EQ(Entry(objects, u"DBMS_OUTPUT", u"SYS", OBJ_PACKAGE).flags, kSysOwned);
    // A schema is entered with its name as its own owner, so looking one up takes the same text
    // twice.
    ASSERT_NE(Find(objects, u"HR", u"HR", OBJ_SCHEMA), nullptr);
    ASSERT_NE(Find(objects, u"Vertrieb", u"Vertrieb", OBJ_SCHEMA), nullptr);

    // The routines are package members, each overload an entry of its own:
    // a function (its first row the return value) as a function, a
    // procedure as a procedure; the same name in two packages is two.
    const KObjectCache& members = dialect.MoreObjects;
    EXPECT_EQ(members.GetCount(), 5u);
    for (const SDbObject& member : members) {
        EXPECT_EQ(member.flags, kMember) << U8(member.name);
        EXPECT_EQ(U8(member.schema), "Vertrieb");
    }
    // The last argument is the overload number, kept as the entry's id, with 0 for a routine that
    // has one form. TOTAL is found in three variants: function 1, function 2 and procedure 0, the
    // last one belonging to PKG_Ök.
    EXPECT_EQ(U8(Entry(members, u"ADD_LINE", u"Vertrieb", OBJ_PROCEDURE, 0).parent), "PKG_ORDERS");
    EXPECT_EQ(U8(Entry(members, u"TOTAL", u"Vertrieb", OBJ_FUNCTION, 1).parent), "PKG_ORDERS");
    EXPECT_EQ(U8(Entry(members, u"TOTAL", u"Vertrieb", OBJ_FUNCTION, 2).parent), "PKG_ORDERS");
    EXPECT_EQ(U8(Entry(members, u"TOTAL", u"Vertrieb", OBJ_PROCEDURE, 0).parent), "PKG_Ök");
    EXPECT_NE(Find(members, u"RESET", u"Vertrieb", OBJ_PROCEDURE, 0), nullptr);

    // The keys wait for their first reader; the short form joins the
    // column pairs of one key.
    EXPECT_TRUE(dialect.AreForeignKeysDeferred());
    // The first call sends query 32 and builds the keys, linking them to the tables: first is the
    // table that holds the key, second the one it refers to.
    const KArray<SForeignKey>& keys = dialect.GetForeignKeys(&command);
    EXPECT_EQ(data.fixture.Report(command, &dialect), "");
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(U8(keys[0].first->name), "Order Lines");
    EXPECT_EQ(U8(keys[0].second->name), "ORDERS");
    // The rows at positions 1 and 2 pair ORDER_NO with NO and REGION with REGION. Both lists keep
    // that order, so the nth name of one belongs to the nth name of the other.
    EXPECT_EQ(U8(keys[0].columns), "ORDER_NO,REGION");
    EXPECT_EQ(U8(keys[0].referencedColumns), "NO,REGION");
}

// A step the server refuses, by an error or by throwing, is passed over and
// the others load; without a command there is nothing to load.
TEST(OracleCatalog, LoadObjectCachePassesOverARefusedStep) {
    struct SCase {
        const char* name;
        CString statement; // refused; its step's entries missing
        bool throws;
        const char16_t* missing;
    };
    // The probe loads nothing. It is installed so that StatementOf can give the exact text of a
    // query, which the cases then use to pick the statement to refuse. Its level and flags match
    // those of the dialects under test, so the texts agree.
    SCacheFixture probe;
    COracleScriptor prober;
    prober.VersionLevel = kLevel11;
    prober.ExecFlags = kRowCounts;
    CFakeDbCommand probe_command(DBMS_ORACLE);
    ASSERT_EQ(probe.fixture.Install(prober, probe_command), "");
    const SDbObject pattern = MakeObject(u"Vertrieb", u"Vertrieb", nullptr, 0);
    // Each case refuses one statement and names an entry that comes from that step and no other.
    // The invalid bodies add no entry, so their case has no missing name and is checked by the
    // package's flag.
    const SCase kCases[] = {
        {"object_list", probe.fixture.StatementOf(1, OP_OBJECTS, pattern), false, u"Order Lines"},
        {"object_list_throws", probe.fixture.StatementOf(1, OP_OBJECTS, pattern), true, u"Order Lines"},
        {"system_objects", probe.fixture.StatementOf(3, OP_SYSTEM_OBJECTS_ALT, pattern), true, u"DUAL"},
        {"invalid_bodies", InvalidBodiesStatement(u"Vertrieb"), true, nullptr},
        {"schemas", probe.fixture.StatementOf(4, OP_DATABASES, pattern), false, u"HR"},
        {"routines", PackageRoutinesStatement(u"Vertrieb"), true, u"ADD_LINE"},
        {"routines_error", PackageRoutinesStatement(u"Vertrieb"), false, u"ADD_LINE"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // An empty text would refuse nothing and the case would then fail for a misleading reason,
        // so it is ruled out first.
        ASSERT_FALSE(c.statement.IsEmpty());
        SCacheFixture data;
        COracleScriptor dialect;
        dialect.VersionLevel = kLevel11;
        dialect.ExecFlags = kRowCounts;
        CFakeDbCommand command(DBMS_ORACLE);
        SFakeResponse refusal = FakeError(c.statement, u"ORA-00942: table or view does not exist");
        // The match is on the full text with its case, so the refusal hits the one statement and
        // leaves similar ones alone, such as the two object lists.
        refusal.match = EFakeMatch::ExactCase;
        // The second way to fail: the response itself counts as a success, but its action throws
        // while the statement runs. The load has to catch the exception at the step, not let it
        // end the whole load.
        if (c.throws) {
            refusal.succeed = true;
            refusal.action = [](CDbCommand&) { throw DBException(); };
        }
        // Added ahead of Install, so it stands before the fixture's regular answer for the same
        // statement. The expectations below rest on the refusal being the one that replies.
        command.AddResponse(std::move(refusal));
        ASSERT_EQ(data.fixture.Install(dialect, command), "");
        SDBDataSet data_set;
        // Still true with a step refused: the result says that the load ran, not that it is
        // complete.
        ASSERT_TRUE(dialect.LoadObjectCache(&command, u"Vertrieb", nullptr, data_set, 0));
        EXPECT_EQ(data.fixture.Report(command, &dialect), "");
        const std::vector<const char16_t*> kEntries = {u"Order Lines", u"DUAL", u"HR"};
        for (const char16_t* name : kEntries) {
            // Compares two conditions: an entry is absent exactly when the case names it. So the
            // test also fails when a refused step takes the entries of another step with it.
            EXPECT_EQ(CountNamed(dialect.Objects, name) == 0, c.missing != nullptr && U8(name) == U8(c.missing))
                << U8(name);
        }
        // The members come from the routines statement alone, so they are missing in the two cases
        // that refuse it and present in the others.
        EXPECT_EQ(dialect.MoreObjects.IsEmpty(), c.missing != nullptr && U8(c.missing) == "ADD_LINE");
        // Whatever failed before, the statements after it were sent.
        EXPECT_EQ(ExecutedTexts(command).back(), U8(PackageRoutinesStatement(u"Vertrieb").View()));
        // When the object list is refused there is no package to mark, so its flag is checked just
        // where the entry exists.
        const SDbObject* package = Find(dialect.Objects, u"PKG_ORDERS", u"Vertrieb", OBJ_PACKAGE);
        if (package != nullptr) {
            EXPECT_EQ(package->flags, std::string(c.name) == "invalid_bodies" ? 0 : kInvalid);
        }
    }
    COracleScriptor dialect;
    // A leftover from an earlier load. With no command the load cannot fill the cache, but it must
    // still clear it and report success, or the user would see objects of the previous connection.
    dialect.Objects.Insert(MakeObject(u"X", u"X", u"STALE", OBJ_TABLE));
    SDBDataSet data_set;
    EXPECT_TRUE(dialect.LoadObjectCache(nullptr, u"Vertrieb", nullptr, data_set, 0));
    EXPECT_TRUE(dialect.Objects.IsEmpty());
}

// Without the DBA views every dictionary view of the load is an ALL_ view;
// with them a DBA_ view, and the argument view stays ALL_ in both.
TEST(OracleCatalog, DbaViewsOffReadsTheAllViews) {
    for (const bool dba : {false, true}) {
        SCOPED_TRACE(dba ? "DBA" : "ALL");
        COracleScriptor dialect;
        dialect.VersionLevel = kLevel12;
        dialect.ExecFlags = dba ? kDbaViews : 0;
        CFakeDbCommand command(DBMS_ORACLE);
        SDBDataSet data_set;
        // Nothing is scripted on this command, as the test looks at the sent texts and not at
        // rows. Empty results must not keep the load from going on to its next statement.
        ASSERT_TRUE(dialect.LoadObjectCache(&command, u"SCOTT", nullptr, data_set, 0));
        dialect.GetForeignKeys(&command);
        const std::vector<std::string> sent = ExecutedTexts(command);
        // Five statements from the load and one from GetForeignKeys. kRowCounts is not set, so the
        // count query is not among them; with it the fixed positions used below would no longer be
        // certain.
        ASSERT_EQ(sent.size(), 6u);
        EXPECT_EQ(sent[2], U8(InvalidBodiesStatement(u"SCOTT", dba ? u"DBA" : u"ALL").View()));
        for (const std::string& text : sent) {
            // With the DBA views on, the ban covers SYS.ALL_OBJECTS and not the whole prefix ALL_,
            // because that prefix still occurs rightly in SYS.ALL_ARGUMENTS and inside
            // SYS.DBA_ALL_TABLES.
            EXPECT_THAT(text, Not(HasSubstr(dba ? "SYS.ALL_OBJECTS" : "DBA_")));
            EXPECT_THAT(text, Not(HasSubstr("SYSVIEW")));
        }
        // The doubled ALL is no slip. The view is called ALL_TABLES after its prefix, so it reads
        // ALL_ALL_TABLES or DBA_ALL_TABLES.
        EXPECT_THAT(sent[0], HasSubstr(dba ? "SYS.DBA_ALL_TABLES" : "SYS.ALL_ALL_TABLES"));
        EXPECT_THAT(sent[4], HasSubstr("SYS.ALL_ARGUMENTS"));
    }
}

// ---- Completion ------------------------------------------------------------------------------------------------

// Signatures: a table's columns (raw name and type, twice the same table
// name in two schemas), a synonym's target described as a table (none over
// a database link), a routine's return type and the arguments of its own
// overload, a procedure without arguments, package members from the cache
// or read once for another schema, and a schema's objects loaded.
TEST(OracleCatalog, DescribeObjectSignatures) {
    SCacheFixture data;
    const char* const kColumnColumns = "COLUMN_NAME, DATA_TYPE, DATA_TYPE_OWNER, DATA_LENGTH, CHAR_LENGTH, COLUMN_ID, "
                                       "DATA_PRECISION, DATA_SCALE, NULLABLE, DATA_DEFAULT, CHAR_USED";
    const char* const kArgumentColumns =
        "ARGUMENT_NAME, DATA_TYPE, DEFAULT_VALUE, IN_OUT, OVERLOAD, POSITION, PLS_TYPE, DATA_LENGTH";
    const SDbObject orders = MakeObject(u"Vertrieb", u"Vertrieb", u"ORDERS", OBJ_TABLE);
    const SDbObject hr_orders = MakeObject(u"HR", u"HR", u"ORDERS", OBJ_TABLE);
    const SDbObject lines = MakeObject(u"Vertrieb", u"Vertrieb", u"Bob's Lines", OBJ_TABLE);
    // Level 11 reads columns with query 40. The two tables called ORDERS have different columns,
    // so a describe that ignored the owner would give the wrong signature.
    data.fixture.Answer(
        40, OP_COLUMNS, orders,
        FixtureRows(kColumnColumns,
                    {{u"NO", u"NUMBER", kNull, u"22", u"0", u"1", u"10", u"0", u"N", kNull, kNull},
                     {u"Kunde", u"VARCHAR2", kNull, u"80", u"20", u"2", kNull, kNull, u"Y", kNull, u"C"}}));
    data.fixture.Answer(
        40, OP_COLUMNS, hr_orders,
        FixtureRows(kColumnColumns, {{u"ID", u"NUMBER", kNull, u"22", u"0", u"1", kNull, kNull, u"N", kNull, kNull}}));
    data.fixture.Answer(
        40, OP_COLUMNS, lines,
        FixtureRows(kColumnColumns, {{u"ÜBER", u"DATE", kNull, u"7", u"0", u"1", kNull, kNull, u"Y", kNull, kNull}}));
    // A package member is identified by more than its name: the parent gives the package and the
    // id the overload. Both are needed for the arguments of TOTAL number 2 and not those of number
    // 1.
    SDbObject total = MakeObject(u"Vertrieb", u"Vertrieb", u"TOTAL", OBJ_FUNCTION, kMember);
    total.SetParent(u"PKG_ORDERS");
    total.id = 2;
    // The row at position 0 without an argument name is the return value. Its type opens the
    // signature, and the rows from position 1 on follow as arguments.
    data.fixture.Answer(
        24, OP_ROUTINE_ARGUMENTS, total,
        FixtureRows(kArgumentColumns, {{kNull, u"NUMBER", kNull, u"OUT", u"2", u"0", u"NUMBER", kNull},
                                       {u"P_FROM", u"DATE", kNull, u"IN", u"2", u"1", u"DATE", kNull},
                                       {u"P_CUR", u"VARCHAR2", kNull, u"IN", u"2", u"2", u"VARCHAR2", kNull}}));
    const SDbObject add_order = MakeObject(u"Vertrieb", u"Vertrieb", u"ADD_ORDER", OBJ_PROCEDURE);
    data.fixture.Answer(
        23, OP_PROCEDURE_PARAMETERS, add_order,
        FixtureRows(kArgumentColumns, {{u"P_NO", u"NUMBER", kNull, u"IN", kNull, u"1", u"NUMBER", kNull},
                                       {u"P_OUT", u"VARCHAR2", kNull, u"OUT", kNull, u"2", u"VARCHAR2", kNull}}));
    const SDbObject ping = MakeObject(u"Vertrieb", u"Vertrieb", u"PING", OBJ_PROCEDURE);
    // A routine without arguments still yields one row, with no name and no type. It must not turn
    // into an empty argument in the signature.
    data.fixture.Answer(23, OP_PROCEDURE_PARAMETERS, ping,
                        FixtureRows(kArgumentColumns, {{kNull, kNull, kNull, u"IN", kNull, u"1", kNull, kNull}}));
    // The rows come with RAISE before NET, while the expected signature is NET!RAISE, so the order
    // in the signature is not simply that of the rows.
    data.fixture.AnswerStatement(
        PackageRoutinesStatement(u"HR", u"PKG_PAY"),
        FixtureRows(kRoutineColumns, {{u"HR", u"PKG_PAY", u"RAISE", 1.0, 0.0}, {u"HR", u"PKG_PAY", u"NET", 0.0, 0.0}}));
    const SDbObject hr = MakeObject(u"HR", u"HR", u"HR", OBJ_SCHEMA);
    data.fixture.Answer(1, OP_OBJECTS, hr,
                        FixtureRows(kObjectColumns, {ObjectRow(u"EMPLOYEES", u"HR", u"TABLE"),
                                                     ObjectRow(u"EMP_SEQ", u"HR", u"SEQUENCE"),
                                                     ObjectRow(u"PKG_PAY", u"HR", u"PACKAGE")}));

    COracleScriptor dialect;
    dialect.VersionLevel = kLevel11;
    dialect.ExecFlags = kRowCounts;
    // Makes "Vertrieb" the current schema, in contrast to HR, whose package and objects are read
    // on request.
    dialect.CurrentDatabase.Assign(u"Vertrieb");
    CFakeDbCommand command(DBMS_ORACLE);
    ASSERT_EQ(data.fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    // The load comes first because the case package_of_the_schema expects to find its members
    // cached and to send nothing.
    ASSERT_TRUE(dialect.LoadObjectCache(&command, u"Vertrieb", nullptr, data_set, 0));

    SDbObject kunden = MakeObject(u"Vertrieb", u"Vertrieb", u"KUNDEN", OBJ_SYNONYM);
    // The target of a synonym sits in its parent as owner and name. This one leads to HR's ORDERS,
    // so the describe must send the column query for that table and return its single column.
    kunden.SetParent(u"HR.ORDERS");
    SDbObject remote = MakeObject(u"PUBLIC", u"PUBLIC", u"REMOTE_ORDERS", OBJ_SYNONYM, kPublic);
    remote.SetParent(u"SHOP.ORDERS@SALES.EXAMPLE.COM");
    const SDbObject pkg_orders = MakeObject(u"Vertrieb", u"Vertrieb", u"PKG_ORDERS", OBJ_PACKAGE);
    const SDbObject pkg_pay = MakeObject(u"HR", u"HR", u"PKG_PAY", OBJ_PACKAGE);
    struct SCase {
        const char* name;
        SDbObject object;
        std::string signature;
        int statements; // sent by the describe
    };
    // The signature forms: a table gives name|type pairs joined by "!"; a routine gives its return
    // type, then "!" before each argument. A procedure has no return type and so begins with "!",
    // which is all that is left of PING. A package gives its routine names, with TOTAL once
    // despite two overloads. The order of cases matters: PKG_PAY costs one statement the first
    // time and none the second.
    const SCase kCases[] = {
        {"table", orders, "NO|NUMBER!Kunde|VARCHAR2", 1},
        {"same_name_other_schema", hr_orders, "ID|NUMBER", 1},
        {"apostrophe_and_umlaut", lines, "ÜBER|DATE", 1},
        {"synonym", kunden, "ID|NUMBER", 1},
        {"synonym_over_a_link", remote, "", 0},
        {"package_member_overload", total, "NUMBER!P_FROM DATE!P_CUR VARCHAR2", 1},
        {"procedure", add_order, "!P_NO NUMBER!P_OUT VARCHAR2", 1},
        {"procedure_without_arguments", ping, "!", 1},
        {"package_of_the_schema", pkg_orders, "ADD_LINE!RESET!TOTAL", 0},
        {"package_of_another_schema", pkg_pay, "NET!RAISE", 1},
        {"package_of_another_schema_again", pkg_pay, "NET!RAISE", 0},
        {"schema", hr, "", 1},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so that the difference is the number of statements this
        // describe sent and the load's own do not count.
        const std::size_t before = command.GetExecuted().size();
        EXPECT_TRUE(dialect.DescribeObject(&command, c.object, data_set, u""));
        // The signature is left in ScriptText. Each call has to replace what the case before put
        // there, which the empty results for the link and the schema make visible.
        EXPECT_EQ(U8(dialect.ScriptText.View()), c.signature);
        EXPECT_EQ(command.GetExecuted().size() - before, static_cast<std::size_t>(c.statements));
        EXPECT_EQ(data.fixture.Report(command, &dialect), "");
    }
    // The schema's tables, views and routines, not its sequences; HR's
    // package members are no objects of the list.
    EXPECT_NE(Find(dialect.MoreObjects, u"EMPLOYEES", u"HR", OBJ_TABLE), nullptr);
    EXPECT_NE(Find(dialect.MoreObjects, u"PKG_PAY", u"HR", OBJ_PACKAGE), nullptr);
    // No type is given, so the sequence must be absent under whatever kind, although its row was
    // in the answer.
    EXPECT_EQ(Find(dialect.MoreObjects, u"EMP_SEQ", u"HR"), nullptr);
    // These two were cached by the PKG_PAY cases and are still there after the whole schema was
    // loaded, so the schema load adds to MoreObjects and does not empty it. NET had PF 0 and is a
    // function, RAISE had PF 1 and is a procedure.
    EXPECT_EQ(Entry(dialect.MoreObjects, u"NET", u"HR", OBJ_FUNCTION).flags, kMember);
    EXPECT_EQ(Entry(dialect.MoreObjects, u"RAISE", u"HR", OBJ_PROCEDURE).flags, kMember);
}

// Package members never; a scope's owner in any case; without one the
// current schema's objects (exactly its name) for the lists that ask, public
// synonyms and owner entries.
TEST(OracleCatalog, MatchesOwnerFilter) {
    COracleScriptor dialect;
    dialect.CurrentDatabase.Assign(u"Vertrieb");
    // The owner is written in small letters while the objects say HR, since the comparison with a
    // scope ignores case. The comparison with the current schema does not.
    const SDbObject scope_hr = MakeObject(u"HR", u"hr", nullptr, 0);
    // A scope with an empty owner is not the same as no scope: it matches nothing, neither by its
    // schema HR nor by falling back to the current schema.
    const SDbObject scope_empty = MakeObject(u"HR", u"", nullptr, 0);
    struct SCase {
        const char* name;
        SDbObject object;
        const SDbObject* scope;
        DWORD flags;
        bool matches;
    };
    // The flags say which list is asking. Bits 1 and 4 each admit the current schema's objects, 2
    // does not. The value 5 sets both and still lets in neither a foreign table nor a package
    // member. Public synonyms and owner entries pass without a scope even with flags 0, but a
    // scope for HR shuts the public synonym out.
    const SCase kCases[] = {
        {"own_table", MakeObject(u"Vertrieb", u"Vertrieb", u"ORDERS", OBJ_TABLE), nullptr, 1, true},
        {"own_table_flag_4", MakeObject(u"Vertrieb", u"Vertrieb", u"ORDERS", OBJ_TABLE), nullptr, 4, true},
        {"own_table_other_list", MakeObject(u"Vertrieb", u"Vertrieb", u"ORDERS", OBJ_TABLE), nullptr, 2, false},
        {"schema_differing_by_case", MakeObject(u"VERTRIEB", u"VERTRIEB", u"ORDERS", OBJ_TABLE), nullptr, 1, false},
        {"other_schema", MakeObject(u"HR", u"HR", u"ORDERS", OBJ_TABLE), nullptr, 5, false},
        {"public_synonym", MakeObject(u"PUBLIC", u"PUBLIC", u"DUAL", OBJ_SYNONYM, kPublic), nullptr, 0, true},
        {"owner_entry", MakeObject(u"HR", u"HR", u"HR", 0x80000), nullptr, 0, true},
        {"member", MakeObject(u"Vertrieb", u"Vertrieb", u"TOTAL", OBJ_FUNCTION, kMember), nullptr, 5, false},
        {"member_in_scope", MakeObject(u"HR", u"HR", u"NET", OBJ_FUNCTION, kMember), &scope_hr, 0, false},
        {"scope_any_case", MakeObject(u"HR", u"HR", u"ORDERS", OBJ_TABLE), &scope_hr, 0, true},
        {"scope_other_owner", MakeObject(u"Vertrieb", u"Vertrieb", u"ORDERS", OBJ_TABLE), &scope_hr, 1, false},
        {"scope_empty", MakeObject(u"HR", u"HR", u"ORDERS", OBJ_TABLE), &scope_empty, 1, false},
        {"public_synonym_in_scope", MakeObject(u"PUBLIC", u"PUBLIC", u"DUAL", OBJ_SYNONYM, kPublic), &scope_hr, 0,
         false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialect.MatchesOwnerFilter(c.object, c.scope, c.flags), c.matches);
    }
}

// ---- Readers ----------------------------------------------------------------------------------------------------

// The routines of a package (block 25, ordered by kind, name, overload and
// position): a row per routine and overload with its argument list, OUT
// after an output argument; each a package member of the cache, a function
// as a function, a procedure as a procedure, and one the cache holds is not
// entered again.
TEST(OracleCatalog, PackageRoutinesAreListedAndCachedAsMembers) {
    // The owner is empty on purpose. The answer below is bound to the same package with its owner,
    // so it is found only when the dialect fills the owner from the schema.
    const SDbObject package = MakeObject(u"Vertrieb", u"", u"PKG_Ök", OBJ_PACKAGE);
    const SDbObject with_owner = MakeObject(u"Vertrieb", u"Vertrieb", u"PKG_Ök", OBJ_PACKAGE);
    KCatalogFixture fixture(kOracleCatalogTemplate, kLevel12);
    // Here PF is 1 on a function's rows and 0 on a procedure's. In the statement of the cache load
    // PF is the position, where 0 means a function, so the two columns of that name must not be
    // read alike.
    fixture.Answer(25, OP_PACKAGE_PARAMETERS, with_owner,
                   FixtureRows("OBJECT_NAME, OVERLOAD, ARGUMENT_NAME, POSITION, DATA_TYPE, IN_OUT, PF",
                               {
                                   {u"PING", u"0", kNull, u"1", kNull, u"IN", u"0"},
                                   {u"SPLIT", u"0", u"P_TEXT", u"1", u"VARCHAR2", u"IN", u"0"},
                                   {u"SPLIT", u"0", u"P_PARTS", u"2", u"NUMBER", u"OUT", u"0"},
                                   {u"SPLIT", u"0", u"P_LOG", u"3", u"CLOB", u"IN/OUT", u"0"},
                                   {u"TOTAL", u"1", kNull, u"0", u"NUMBER", u"OUT", u"1"},
                                   {u"TOTAL", u"1", u"P_FROM", u"1", u"DATE", u"IN", u"1"},
                                   {u"TOTAL", u"2", kNull, u"0", u"NUMBER", u"OUT", u"1"},
                                   {u"TOTAL", u"2", u"Grüße", u"1", u"VARCHAR2", u"IN", u"1"},
                                   {u"TOTAL", u"2", u"P_TO", u"2", u"DATE", u"IN", u"1"},
                               }));
    COracleScriptor dialect;
    dialect.VersionLevel = kLevel12;
    // One member the cache holds already.
    SDbObject cached = MakeObject(u"Vertrieb", u"Vertrieb", u"TOTAL", OBJ_FUNCTION, kMember);
    cached.SetParent(u"PKG_Ök");
    // Together with the name, kind and parent, the overload number makes this the same member as
    // TOTAL number 2 in the answer, which must therefore not be inserted a second time.
    cached.id = 2;
    dialect.MoreObjects.Insert(cached);
    CFakeDbCommand command(DBMS_ORACLE);
    ASSERT_EQ(fixture.Install(dialect, command), "");
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.RunCatalogOperation(&command, package, data_set, OP_PACKAGE_PARAMETERS, 0));
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    struct SRow {
        std::string name;
        int kind;
        int overload;
        std::string arguments;
    };
    // Nine rows fold into four. PING's single nameless row gives an empty list. SPLIT's three rows
    // become one list, where OUT is written out and IN/OUT is not. The rows at position 0 of TOTAL
    // are return values and leave no trace in the arguments.
    const SRow kRows[] = {
        {"PING", 0, 0, ""},
        {"SPLIT", 0, 0, "P_TEXT VARCHAR2, P_PARTS NUMBER OUT, P_LOG CLOB"},
        {"TOTAL", 1, 1, "P_FROM DATE"},
        {"TOTAL", 1, 2, "Grüße VARCHAR2, P_TO DATE"},
    };
    ASSERT_EQ(data_set.GetRowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Cell(data_set, row, COLDESC_NAME), kRows[row].name);
        // The result reuses general column numbers: the length column carries the kind, 1 for a
        // function and 0 for a procedure, and the scale column the overload. Code that shows this
        // result must not take them for sizes.
        EXPECT_EQ(data_set.GetIntOrZero(row, COLDESC_LENGTH), kRows[row].kind);
        EXPECT_EQ(data_set.GetIntOrZero(row, COLDESC_SCALE), kRows[row].overload);
        // The argument list is stored twice, in the suffix and in the type column, and both copies
        // have to agree.
        EXPECT_EQ(Cell(data_set, row, COLDESC_DDL_SUFFIX), kRows[row].arguments);
        EXPECT_EQ(Cell(data_set, row, COLDESC_DDL_TYPE), kRows[row].arguments);
    }
    // Three new members join the one inserted beforehand. Five would mean that the cached overload
    // was entered again.
    EXPECT_EQ(dialect.MoreObjects.GetCount(), 4u);
    EXPECT_NE(Find(dialect.MoreObjects, u"PING", u"Vertrieb", OBJ_PROCEDURE, 0), nullptr);
    EXPECT_NE(Find(dialect.MoreObjects, u"SPLIT", u"Vertrieb", OBJ_PROCEDURE, 0), nullptr);
    EXPECT_NE(Find(dialect.MoreObjects, u"TOTAL", u"Vertrieb", OBJ_FUNCTION, 1), nullptr);
    EXPECT_EQ(CountNamed(dialect.MoreObjects, u"TOTAL"), 2);
    for (const SDbObject& member : dialect.MoreObjects) {
        EXPECT_EQ(U8(member.parent), "PKG_Ök");
        EXPECT_EQ(member.flags, kMember);
    }
}

// The dependencies of a view: what it references under "References", then
// what depends on it under "Dependents", each heading between empty rows;
// a side without rows has no heading.
TEST(OracleCatalog, DependenciesReferencesBeforeDependents) {
    struct SCase {
        const char* name;
        std::vector<std::vector<SFakeValue>> rows;
        std::vector<std::string> names;
    };
    // DIRECTION 0 is something the view references, 1 something that depends on it. In the first
    // case three rows become nine: empty, heading, empty and two names, then empty, heading, empty
    // and one name. With one side missing, a single row becomes four.
    const SCase kCases[] = {
        {"both",
         {{u"Vertrieb.ORDERS", u"TABLE", u"0"},
          {u"Vertrieb.Order Lines", u"TABLE", u"0"},
          {u"HR.V_ÜBER", u"VIEW", u"1"}},
         {"", "References", "", "Vertrieb.ORDERS", "Vertrieb.Order Lines", "", "Dependents", "", "HR.V_ÜBER"}},
        {"dependents_only", {{u"HR.PKG_PAY", u"PACKAGE BODY", u"1"}}, {"", "Dependents", "", "HR.PKG_PAY"}},
        {"none", {}, {}},
    };
    // The apostrophe in the name tests the quoting: inside an SQL literal it has to be doubled, or
    // the literal would end in the middle of the name.
    const SDbObject view = MakeObject(u"Vertrieb", u"Vertrieb", u"V_O'Brien", OBJ_VIEW);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KCatalogFixture fixture(kOracleCatalogTemplate, kLevel11);
        fixture.Answer(26, OP_DEPENDENCIES, view, FixtureRows("NAME, TYPE, DIRECTION", c.rows));
        COracleScriptor dialect;
        dialect.VersionLevel = kLevel11;
        CFakeDbCommand command(DBMS_ORACLE);
        ASSERT_EQ(fixture.Install(dialect, command), "");
        // Checks the text itself, because the fixture's answer is tied to a statement built by the
        // same dialect and would match even if the quoting were wrong on both sides.
        EXPECT_THAT(U8(fixture.StatementOf(26, OP_DEPENDENCIES, view).View()), HasSubstr("NAME = 'V_O''Brien'"));
        SDBDataSet data_set;
        ASSERT_TRUE(dialect.RunCatalogOperation(&command, view, data_set, OP_DEPENDENCIES, 0));
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        std::vector<std::string> names;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            names.push_back(Cell(data_set, row, 0));
        }
        EXPECT_EQ(names, c.names);
        // The last row of the result is a real entry and not a heading, so its second column must
        // hold the type from the last scripted row. Without rows there is nothing to compare.
        if (!c.rows.empty()) {
            EXPECT_EQ(Cell(data_set, data_set.GetRowCount() - 1, 1), U8(std::get<CString>(c.rows.back()[1]).View()));
        }
    }
}

// ---- Through the Oracle back end ----------------------------------------------------------------------------

#ifdef TW_FAKE_OCI_COMMON
// The cache load on a COracleCommand over the fake client library: the back
// end reads a NUMBER as its text and a DATE as a date, and the dialect takes
// the system mark, the dates and the routines' positions and overloads from
// them as they come; the statements nobody scripted run without rows.
class OracleCatalogOnBackEnd : public COracleCommandTestBase {
protected:
    // A statement of the dialect's, by the text it sends.
    int Script(const CString& text) const {
        // Returns the handle under which columns and rows are then added to the statement. The
        // text goes over as UTF-8, the encoding of the fake client's strings.
        return m_fake.AddStatement(U8(text.View()), kOciSelect);
    }
    void AddObjectColumns(int statement) const {
        // Oracle's own type codes. They decide how the back end converts a column: NUMBER arrives
        // as text and DATE as a date, and the dialect must cope with exactly that.
        constexpr int kVarchar = 1, kNumber = 2, kDate = 12;
        // The same eleven columns in the same order as kObjectColumns. The two lists describe one
        // result and have to be changed together.
        m_fake.AddColumn(statement, "NAME", kVarchar, 128);
        m_fake.AddColumn(statement, "OWNER", kVarchar, 128);
        m_fake.AddColumn(statement, "TYPE", kVarchar, 23);
        m_fake.AddColumn(statement, "SYSTEM", kNumber, 22);
        m_fake.AddColumn(statement, "LAST_DDL_TIME", kDate, 7);
        m_fake.AddColumn(statement, "TEMPORARY", kVarchar, 1);
        m_fake.AddColumn(statement, "TARGET", kVarchar, 400);
        m_fake.AddColumn(statement, "CREATED", kDate, 7);
        m_fake.AddColumn(statement, "STATUS", kVarchar, 7);
        m_fake.AddColumn(statement, "TRIGGER_STATUS", kVarchar, 8);
        m_fake.AddColumn(statement, "PARTITIONED", kVarchar, 3);
    }

    // A member of the fixture, so gtest builds a new dialect for each test and no cache entries
    // carry over.
    COracleScriptor m_dialect;
};

TEST_F(OracleCatalogOnBackEnd, CacheLoadReadsNumbersAndDatesAsTheBackEndGivesThem) {
    m_dialect.VersionLevel = kLevel12;
    m_dialect.CurrentDatabase.Assign(u"SCOTT");
    const SDbObject pattern = MakeObject(u"SCOTT", u"SCOTT", nullptr, 0);
    // The text is taken from the dialect itself, so this test says nothing about the wording of
    // the query. What it checks is how the returned values are read.
    const int objects = Script(m_dialect.GetObjectQuery(pattern, OP_OBJECTS));
    AddObjectColumns(objects);
    m_fake.AddRow(objects, {"EMP", "SCOTT", "TABLE", "0", "2024-03-02 17:45:00", "N", std::nullopt,
                            "2023-11-30 08:00:00", "VALID", std::nullopt, "YES"});
    // The string is split before the last letter because a hex escape takes in as many hex digits
    // as follow, and "e" is one. Written together, \x9f and e would form a single escape too large
    // for a char. The missing dates also show that NULL dates do not stop the row.
    m_fake.AddRow(objects,
                  {"Gr\xc3\xbc\xc3\x9f"
                   "e",
                   "SCOTT", "VIEW", "0", std::nullopt, "N", std::nullopt, std::nullopt, "INVALID", std::nullopt, "NO"});
    m_fake.AddRow(objects, {"PKG_PAY", "SCOTT", "PACKAGE", "0", std::nullopt, "N", std::nullopt, std::nullopt, "VALID",
                            std::nullopt, "NO"});
    const int system = Script(m_dialect.GetObjectQuery(pattern, OP_SYSTEM_OBJECTS_ALT));
    AddObjectColumns(system);
    m_fake.AddRow(system, {"DUAL", "SYS", "TABLE", "1", std::nullopt, "N", std::nullopt, std::nullopt, "VALID",
                           std::nullopt, "NO"});
    const int routines = Script(PackageRoutinesStatement(u"SCOTT"));
    m_fake.AddColumn(routines, "OWNER", 1, 128);
    m_fake.AddColumn(routines, "PACKAGE_NAME", 1, 128);
    m_fake.AddColumn(routines, "OBJECT_NAME", 1, 128);
    m_fake.AddColumn(routines, "PF", 2, 22);
    m_fake.AddColumn(routines, "OVERLOAD", 2, 22);
    // The numbers are given as text, as the client library delivers them. PF 0 with overload 2
    // must become a function with the id 2, and PF 1 with overload 0 a procedure with the id 0.
    m_fake.AddRow(routines, {"SCOTT", "PKG_PAY", "NET", "0", "2"});
    m_fake.AddRow(routines, {"SCOTT", "PKG_PAY", "RAISE", "1", "0"});
    ASSERT_TRUE(Connect());

    SDBDataSet data_set;
    // The statements for invalid bodies and schemas are not scripted, so they return no rows. If
    // the load fails, the messages collected on the command are printed with the assertion.
    ASSERT_TRUE(m_dialect.LoadObjectCache(m_command.get(), u"SCOTT", nullptr, data_set, 0)) << Messages();
    const SDbObject emp = Entry(m_dialect.Objects, u"EMP", u"SCOTT", OBJ_TABLE);
    EXPECT_EQ(emp.type, OBJ_TABLE);
    EXPECT_EQ(emp.flags, kPartitioned);
    EXPECT_EQ(emp.created, Day(2023, 11, 30));
    EXPECT_EQ(emp.altered, Day(2024, 3, 2));
    // The name has passed through UTF-8 in the fake client and UTF-16 in the cache, so finding it
    // shows that the conversion kept the letters. The flag comes from the row's own STATUS.
    EXPECT_EQ(Entry(m_dialect.Objects, u"Grüße", u"SCOTT", OBJ_VIEW).flags, kInvalid);
    EXPECT_EQ(Entry(m_dialect.Objects, u"DUAL", u"SYS", OBJ_TABLE).type, OBJ_TABLE | OBJ_SYSTEM);
    EXPECT_EQ(Entry(m_dialect.MoreObjects, u"NET", u"SCOTT", OBJ_FUNCTION, 2).flags, kMember);
    EXPECT_EQ(Entry(m_dialect.MoreObjects, u"RAISE", u"SCOTT", OBJ_PROCEDURE, 0).flags, kMember);
    EXPECT_EQ(m_dialect.MoreObjects.GetCount(), 2u);
}
#endif

} // namespace oracle_catalog_test
