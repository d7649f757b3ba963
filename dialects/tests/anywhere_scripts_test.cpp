// The SQL Anywhere and IQ dialect's readers and object scripts without a
// server: catalog rows in the columns the template's queries give, answered
// through the catalog fixture to exactly the statements the dialect makes,
// and the scripts compared whole. Names are awkward on purpose: blanks,
// apostrophes, double quotes, brackets and letters outside ASCII.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/tests/catalog_test_support.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/utf_text.h"

namespace anywhere_scripts_test {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::ElementsAre;

// Query numbers of the template at levels 3 (SQL Anywhere) and 4 (IQ 15).
constexpr int kColumnsQuery = 4;
constexpr int kParametersQuery = 5;
constexpr int kTableChecksQuery = 10;
constexpr int kAutoincrementQuery = 14;
constexpr int kRoutineSourceQuery = 54;
// The number of the key and index query depends on the level: 9 at kAnywhereLevelIQ15, 8 at any
// other level passed in. The IQ 12.5 test numbers its queries itself and does not come through
// here.
int KeysQuery(int level) {
    return level == kAnywhereLevelIQ15 ? 9 : 8;
}

// A column or parameter row (15 query columns).
struct SColumn {
    const char16_t* name;
    const char16_t* domain;
    std::int32_t domain_id;
    // Width as the catalog row gives it, which need not be the number the script prints: the nchar
    // column below has width 20 and is scripted as NCHAR (10), while a varchar of width 40 stays
    // VARCHAR (40).
    std::int32_t width = 0;
    std::int32_t scale = 0;
    const char16_t* nulls = u"Y";
    const char16_t* default_value = nullptr;
    const char16_t* check = nullptr;
    // Both modes default to N, which suits table columns. A parameter row sets mode_in, mode_out
    // or both, and both together come out as INOUT.
    const char16_t* mode_in = u"N";
    const char16_t* mode_out = u"N";
    // Zero means no user type: ColumnRows then sends NULL in the user_type cell instead of the
    // number 0.
    std::int32_t user_type = 0;
    const char16_t* user_type_name = nullptr;
};

// Keeps a missing value apart from an empty one: a null pointer gives a default-built SFakeValue,
// while u"" gives a text value of no characters.
SFakeValue TextOrNull(const char16_t* text) {
    return text != nullptr ? SFakeValue(CString(text)) : SFakeValue();
}

// Turns the short column descriptions into full result rows, filling the cells the tests do not
// vary. The same shape serves the column query and the parameter query, so a change here reaches
// tables, procedures and functions alike.
SFixtureRows ColumnRows(const std::vector<SColumn>& columns) {
    std::vector<std::vector<SFakeValue>> rows;
    std::int32_t id = 0;
    for (const SColumn& c : columns) {
        // The cells are positional and must stay in the order of the header string below. The
        // column id is counted up before it is stored, and braces evaluate left to right, so the
        // first row gets 1, the second 2, in the order the test lists them.
        rows.push_back({CString(c.name), CString(c.domain), c.domain_id, c.width, c.scale, CString(c.nulls),
                        c.user_type != 0 ? SFakeValue(c.user_type) : SFakeValue(), TextOrNull(c.user_type_name), ++id,
                        TextOrNull(c.default_value), TextOrNull(c.check), kNull, 0, CString(c.mode_in),
                        CString(c.mode_out)});
    }
    return FixtureRows("name, domain_name, domain_id:int, width:int, scale:int, nulls, user_type:int, type_name, "
                       "column_id:int, default, check, remarks, parm_type:int, mode_in, mode_out",
                       std::move(rows));
}

// A key or index row (20 query columns).
struct SKey {
    const char16_t* index;
    // A null constraint goes with the default generated = Y in these rows; a constraint the user
    // named sets a name here and N there. The scripts print CONSTRAINT with this text, not with
    // the index name: index fk_cust with constraint "fk cust" gives CONSTRAINT [fk cust].
    const char16_t* constraint = nullptr; // NULL: none
    const char16_t* generated = u"Y";
    // In these rows category 1 is a primary key, 2 a foreign key and 3 anything else. Within
    // category 3, unique = 1 scripts as CREATE UNIQUE INDEX, 2 stands for a unique constraint and
    // the default 3 is a plain index.
    std::int32_t category = 3;
    std::int32_t unique = 3;
    // One string for the whole key, names separated by commas and a descending column marked by "
    // DESC" after its name, as in "Näme,amount DESC".
    const char16_t* columns = u"";
    const char16_t* referenced_owner = nullptr;
    const char16_t* referenced_table = nullptr;
    const char16_t* referenced_columns = nullptr;
    const char16_t* on_delete = nullptr;
    const char16_t* clustered = u"N";
    const char16_t* iq_type = nullptr;
};

// Builds the answer to the key query for one table. Owner and table are the same in each row, so
// they are arguments and not fields of SKey; an empty list of keys gives a result with the header
// and no rows.
SFixtureRows KeyRows(const char16_t* owner, const char16_t* table, const std::vector<SKey>& keys) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SKey& k : keys) {
        // Twenty cells in the order of the header string below. The update rule is fixed at
        // RESTRICT, and the foreign key scripted below shows no ON UPDATE clause for it; only the
        // delete rule can be set by a test.
        rows.push_back({CString(k.index),
                        TextOrNull(k.constraint),
                        CString(k.generated),
                        CString(owner),
                        CString(table),
                        k.category,
                        k.unique,
                        CString(k.columns),
                        TextOrNull(k.referenced_owner),
                        TextOrNull(k.referenced_table),
                        TextOrNull(k.referenced_columns),
                        CString(u"RESTRICT"),
                        TextOrNull(k.on_delete),
                        CString(u"N"),
                        CString(u"Y"),
                        CString(u"SIMPLE"),
                        CString(k.clustered),
                        kNull,
                        kNull,
                        TextOrNull(k.iq_type)});
    }
    return FixtureRows("index, constraint, generated, owner, table, category:int, unique:int, columns, ref_owner, "
                       "ref_table, ref_columns, on_update, on_delete, check_on_commit, nulls, match, clustered, "
                       "spare, remarks, iq_type",
                       std::move(rows));
}

// An empty name stands for a check without a name of its own: it is scripted as the bare check
// text, without CONSTRAINT. The text already holds the word check and its parentheses.
SFixtureRows CheckRows(std::vector<std::pair<const char16_t*, const char16_t*>> checks) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const auto& [name, text] : checks) {
        rows.push_back({CString(name), CString(text)});
    }
    return FixtureRows("Name, Check", std::move(rows));
}

// A dialect at a version level with the fixture installed in its command.
struct SScriptRun {
    // Any level other than kAnywhereLevelASA makes the dialect an IQ one. The fixture and the
    // dialect must be given the same level, since query numbers and statements depend on it.
    explicit SScriptRun(int level) : fixture(kAnywhereCatalogTemplate, level), dialect(level != kAnywhereLevelASA) {
        dialect.VersionLevel = level;
    }

    // Puts the answers registered so far in place for the command; the tests register theirs
    // before the first call. Script calls it itself, while tests that call the dialect directly
    // must do so first. The flag is set even when the expectation fails, so a failure is reported
    // once.
    void Install() {
        if (!installed) {
            EXPECT_EQ(fixture.Install(dialect, command), "");
            installed = true;
        }
    }
    // The script of the object, or "<failed>" when the dialect refused it.
    std::string Script(const SDbObject& object, DWORD script_flags) {
        Install();
        SDBDataSet data_set;
        const char16_t* script = dialect.BuildObjectScript(&command, object, data_set, script_flags, 0);
        // The report is checked before the result is looked at, so a refused script still shows
        // what the fixture has to say about the statements.
        EXPECT_EQ(fixture.Report(command, &dialect), "");
        // Converted to a std::string at once, so the caller holds its own copy and does not depend
        // on the pointer the dialect returned or on the local data set.
        return script == nullptr ? std::string("<failed>") : U8(script);
    }

    KCatalogFixture fixture;
    CASASybaseScriptor dialect;
    CFakeDbCommand command{DBMS_SQL_ANYWHERE};
    bool installed = false;
};

// ---- Tables --------------------------------------------------------------------------------------------------

// An autoincrement column is an IDENTITY column with no DEFAULT clause; the
// keys come inside the parentheses in the order primary, unique, foreign,
// the indexes after the statement; a unique constraint the server made for
// itself and the IQ column indexes are never listed; names stay quoted.
TEST(AnywhereScripts, TableWithKeysChecksAndIndexes) {
    // The scope has to be a named object that lives to the end of the test, as the script is built
    // later. It governs keywords and type names; the check texts come from the catalog and keep
    // their lower case in the expected script.
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(kAnywhereLevelASA);
    const SDbObject table = MakeObject(u"Ann", u"Ann", u"Order's \"Lines\"", OBJ_TABLE);
    // Each column takes its own path: autoincrement becomes IDENTITY, the default 'x''s' is copied
    // with its doubled apostrophe, numeric 10,2 keeps its precision but 126,38 is written as plain
    // NUMERIC, and nchar of width 20 becomes NCHAR (10). The timestamp column is nullable and yet
    // gets no NULL word.
    run.fixture.Answer(
        kColumnsQuery, OP_COLUMNS, table,
        ColumnRows({
            {.name = u"id",
             .domain = u"integer",
             .domain_id = 2,
             .width = 4,
             .nulls = u"N",
             .default_value = u"autoincrement"},
            {.name = u"Näme", .domain = u"varchar", .domain_id = 9, .width = 40, .default_value = u"'x''s'"},
            {.name = u"amount",
             .domain = u"numeric",
             .domain_id = 3,
             .width = 10,
             .scale = 2,
             .nulls = u"N",
             .check = u"check(amount > 0)"},
            {.name = u"plain", .domain = u"numeric", .domain_id = 3, .width = 126, .scale = 38},
            {.name = u"title", .domain = u"nchar", .domain_id = 33, .width = 20},
            {.name = u"stamp", .domain = u"timestamp", .domain_id = 13},
        }));
    // The named check gets CONSTRAINT and a quoted name, the unnamed one is written as it stands,
    // and both follow the columns in the order of these rows.
    run.fixture.Answer(kTableChecksQuery, OP_TABLE_CHECKS, table,
                       CheckRows({{u"chk amt", u"check(amount < 1000)"}, {u"", u"check(id > 0)"}}));
    // The rows arrive in another order than the script needs: index, foreign key, primary key,
    // then the unique ones. The dialect has to sort them by kind. uq_auto and uq_title cover the
    // same column and are both unique = 2; the first has no constraint name and generated = Y, and
    // so is left out.
    run.fixture.Answer(KeysQuery(kAnywhereLevelASA), OP_INDEX_LAYOUT, table,
                       KeyRows(u"Ann", u"Order's \"Lines\"",
                               {
                                   {.index = u"ix name", .columns = u"Näme,amount DESC"},
                                   {.index = u"fk_cust",
                                    .constraint = u"fk cust",
                                    .generated = u"N",
                                    .category = 2,
                                    .unique = 4,
                                    .columns = u"id",
                                    .referenced_owner = u"Ann",
                                    .referenced_table = u"Cust'omers",
                                    .referenced_columns = u"cust id",
                                    .on_delete = u"CASCADE"},
                                   {.index = u"Order's \"Lines\"", .category = 1, .unique = 1, .columns = u"id"},
                                   {.index = u"uq_auto", .category = 3, .unique = 2, .columns = u"title"},
                                   {.index = u"uq_title",
                                    .constraint = u"uq title",
                                    .generated = u"N",
                                    .category = 3,
                                    .unique = 2,
                                    .columns = u"title",
                                    .clustered = u"Y"},
                                   {.index = u"ux_stamp", .category = 3, .unique = 1, .columns = u"stamp"},
                               }));
    // Compared whole, layout included. Column names are padded to the longest, amount, counted in
    // characters: Näme gets three blanks although its UTF-8 form is five bytes. Only names that
    // need it are bracketed, and the owner appears in REFERENCES and in ON but not after CREATE
    // TABLE.
    EXPECT_EQ(run.Script(table, SCRIPT_CREATE),
              "CREATE TABLE [Order's \"Lines\"]\n"
              "\t(\n"
              "\tid     INTEGER IDENTITY NOT NULL,\n"
              "\tNäme   VARCHAR (40) DEFAULT 'x''s' NULL,\n"
              "\tamount NUMERIC (10,2) NOT NULL check(amount > 0),\n"
              "\tplain  NUMERIC NULL,\n"
              "\ttitle  NCHAR (10) NULL,\n"
              "\tstamp  TIMESTAMP,\n"
              "\tCONSTRAINT [chk amt] check(amount < 1000),\n"
              "\tcheck(id > 0),\n"
              "\tPRIMARY KEY (id),\n"
              "\tCONSTRAINT [uq title] UNIQUE CLUSTERED (title),\n"
              "\tCONSTRAINT [fk cust] FOREIGN KEY (id) REFERENCES Ann.[Cust'omers] ([cust id]) ON DELETE CASCADE\n"
              "\t)\n"
              "GO\n"
              "\n"
              "CREATE INDEX [ix name]\n"
              "\tON Ann.[Order's \"Lines\"] (Näme, amount DESC)\n"
              "GO\n"
              "\n"
              "CREATE UNIQUE INDEX ux_stamp\n"
              "\tON Ann.[Order's \"Lines\"] (stamp)\n"
              "GO\n"
              "\n");
}

// A primary key the user named is written with its name (and CLUSTERED when
// it is); one the server named is not. On IQ the index type goes between
// CREATE and INDEX, and the server's own column indexes are left out.
TEST(AnywhereScripts, KeysByLevel) {
    struct SCase {
        const char* name;
        int level;
        // Passed to KeyRows as they are, so fields a case leaves out keep the defaults of SKey:
        // category 3, unique 3, generated Y.
        std::vector<SKey> keys;
        std::string body; // the key lines and what follows the table
    };
    // The IQ case has two server-made indexes, one in upper case without a type and one in lower
    // case with type HG. Both are dropped while ix_id, also HG, stays, so it is the name that
    // decides, whatever its case. With no key left, the column line ends without a comma.
    const std::vector<SCase> kCases = {
        {"generated_primary_key",
         kAnywhereLevelASA,
         {{.index = u"t", .category = 1, .unique = 1, .columns = u"id"}},
         "\tid INTEGER NOT NULL,\n\tPRIMARY KEY (id)\n\t)\nGO\n\n"},
        {"named_clustered_primary_key",
         kAnywhereLevelASA,
         {{.index = u"t",
           .constraint = u"pk_t",
           .generated = u"N",
           .category = 1,
           .unique = 1,
           .columns = u"id",
           .clustered = u"Y"}},
         "\tid INTEGER NOT NULL,\n\tCONSTRAINT pk_t PRIMARY KEY CLUSTERED (id)\n\t)\nGO\n\n"},
        {"iq_index_type",
         kAnywhereLevelIQ15,
         {{.index = u"ASIQ_IDX_T771_C1_FP", .columns = u"id"},
          {.index = u"asiq_idx_t771_I2_HG", .columns = u"id", .iq_type = u"HG"},
          {.index = u"ix_id", .columns = u"id", .iq_type = u"HG"}},
         "\tid INTEGER NOT NULL\n\t)\nGO\n\nCREATE HG INDEX ix_id\n\tON dba.t (id)\nGO\n\n"},
    };
    // Each case gets its own fixture, dialect and command, so no answer or cached state passes
    // from one to the next.
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope upper(/*lower=*/false);
        SScriptRun run(c.level);
        const SDbObject table = MakeObject(u"dba", u"dba", u"t", OBJ_TABLE);
        run.fixture.Answer(kColumnsQuery, OP_COLUMNS, table,
                           ColumnRows({{.name = u"id", .domain = u"integer", .domain_id = 2, .nulls = u"N"}}));
        // The check query is answered even for a table without checks: an empty result is still a
        // result the dialect reads.
        run.fixture.Answer(kTableChecksQuery, OP_TABLE_CHECKS, table, CheckRows({}));
        run.fixture.Answer(KeysQuery(c.level), OP_INDEX_LAYOUT, table, KeyRows(u"dba", u"t", c.keys));
        EXPECT_EQ(run.Script(table, SCRIPT_CREATE), "CREATE TABLE t\n\t(\n" + c.body);
    }
}

// On IQ 12.5 names are quoted with double quotes, and the queries that
// read the table are the template's with their brackets turned (the
// fixture takes them from the dialect, which turns them).
TEST(AnywhereScripts, TableOnIq125QuotesWithDoubleQuotes) {
    // The parts are set up by hand because SScriptRun uses a SQL Anywhere command, and this test
    // needs the Sybase IQ one. The query numbers differ at this level too: 3 for columns, 17 for
    // checks and 6 for keys, so the constants above do not apply.
    KKeywordCaseScope upper(/*lower=*/false);
    KCatalogFixture fixture(/*dbms_code=*/0, kAnywhereLevelIQ125);
    CASASybaseScriptor dialect(/*is_iq=*/true);
    dialect.VersionLevel = kAnywhereLevelIQ125;
    CFakeDbCommand command(DBMS_SYBASE_IQ);
    const SDbObject table = MakeObject(u"DBA", u"DBA", u"Sales \"2005\"", OBJ_TABLE);
    fixture.Answer(3, OP_COLUMNS, table,
                   ColumnRows({{.name = u"row id",
                                .domain = u"integer",
                                .domain_id = 2,
                                .nulls = u"N",
                                .default_value = u"autoincrement"}}));
    fixture.Answer(17, OP_TABLE_CHECKS, table, CheckRows({}));
    fixture.Answer(6, OP_INDEX_LAYOUT, table,
                   KeyRows(u"DBA", u"Sales \"2005\"",
                           {{.index = u"Sales \"2005\"", .category = 1, .unique = 1, .columns = u"row id"},
                            {.index = u"ASIQ_IDX_T9_C1_FP", .columns = u"row id"},
                            {.index = u"ix id", .columns = u"row id", .iq_type = u"LF"}}));
    // Nothing after this makes sense without the answers in place, so a failure ends the test
    // here.
    ASSERT_EQ(fixture.Install(dialect, command), "");
    // Looks into the statement itself: the column named default must be in double quotes, which
    // shows that the brackets were turned before the fixture stored its answer.
    EXPECT_NE(U8(fixture.StatementOf(3, OP_COLUMNS, table)).find("c.\"default\""), std::string::npos);
    SDBDataSet data_set;
    const char16_t* script = dialect.BuildObjectScript(&command, table, data_set, SCRIPT_CREATE, 0);
    EXPECT_EQ(fixture.Report(command, &dialect), "");
    ASSERT_NE(script, nullptr);
    // A double quote inside a name is doubled and the whole is then quoted: Sales "2005" becomes
    // "Sales ""2005""". DBA needs no quotes. The server's column index is left out, and the type
    // LF stands between CREATE and INDEX.
    EXPECT_EQ(U8(script), "CREATE TABLE \"Sales \"\"2005\"\"\"\n"
                          "\t(\n"
                          "\t\"row id\" INTEGER IDENTITY NOT NULL,\n"
                          "\tPRIMARY KEY (\"row id\")\n"
                          "\t)\n"
                          "GO\n"
                          "\n"
                          "CREATE LF INDEX \"ix id\"\n"
                          "\tON DBA.\"Sales \"\"2005\"\"\" (\"row id\")\n"
                          "GO\n"
                          "\n");
}

// A global temporary table whose rows outlive a commit says so after its
// body.
TEST(AnywhereScripts, GlobalTemporaryTablePreservesRows) {
    KKeywordCaseScope lower(/*lower=*/true);
    SScriptRun run(kAnywhereLevelASA);
    // The two flags do different work: the first gives the words global temporary, the second the
    // on commit clause after the closing parenthesis. They come with the object and not from the
    // column, check or key answers.
    const SDbObject table = MakeObject(u"dba", u"dba", u"session_rows", OBJ_TABLE,
                                       kAnywhereFlagGlobalTemporary | kAnywhereFlagPreserveRows);
    run.fixture.Answer(kColumnsQuery, OP_COLUMNS, table,
                       ColumnRows({{.name = u"k", .domain = u"char", .domain_id = 7, .width = 8}}));
    run.fixture.Answer(kTableChecksQuery, OP_TABLE_CHECKS, table, CheckRows({}));
    run.fixture.Answer(KeysQuery(kAnywhereLevelASA), OP_INDEX_LAYOUT, table, KeyRows(u"dba", u"session_rows", {}));
    EXPECT_EQ(run.Script(table, SCRIPT_CREATE),
              "create global temporary table session_rows\n\t(\n\tk char (8) null\n\t)\n\ton commit preserve rows\n"
              "GO\n\n");
}

// The object list reads each code into its type and flags: a global
// temporary table keeps its rows across commits when its commit action is 0.
TEST(AnywhereScripts, ObjectRowsGiveTypesAndFlags) {
    // No catalog fixture here: the response is queued under the text "objects", and LoadObjectRows
    // reads from the command after it has been executed.
    CFakeDbCommand command(DBMS_SQL_ANYWHERE);
    // Only name, owner, code, system mark and commit action vary. The creation time is 45000.75 in
    // each row and is listed as 45000, so the cache keeps whole days; the altered time is NULL
    // throughout.
    const auto row = [](const char16_t* name, const char16_t* owner, const char16_t* code, std::int32_t system,
                        SFakeValue commit) {
        return std::vector<SFakeValue>{CString(name), CString(owner), CString(code), system, CString(u"demo"), 7,
                                       45000.75,      kNull,          commit};
    };
    command.AddResponse(FakeRows(u"objects",
                                 {{u"Name"},
                                  {u"Owner"},
                                  {u"Type"},
                                  {u"IsSystem", DSV_INT},
                                  {u"Database"},
                                  {u"Id", DSV_INT},
                                  {u"created", DSV_DOUBLE},
                                  {u"altered", DSV_DOUBLE},
                                  {u"commit", DSV_INT}},
                                 {row(u"t", u"ann", u"B", 0, kNull), row(u"keep", u"ann", u"G", 0, 0),
                                  row(u"drop", u"ann", u"G", 0, 1), row(u"mv", u"ann", u"M", 0, kNull),
                                  row(u"v", u"dbo", u"V", 0, kNull), row(u"p", u"ann", u"P", 0, kNull),
                                  row(u"pr", u"ann", u"PR", 0, kNull), row(u"f", u"ann", u"F", 0, kNull),
                                  row(u"tr", u"ann", u"T", 0, kNull), row(u"tx", u"ann", u"TX", 0, kNull),
                                  row(u"SYSTAB", u"SYS", u"B", 1, kNull), row(u"odd", u"ann", u"Q", 0, kNull)}));
    CASASybaseScriptor dialect(/*is_iq=*/false);
    ASSERT_TRUE(command.Execute(u"objects", 0));
    KObjectCache cache;
    // Must come after Execute, as it reads the rows of the result the command has open. The last
    // argument is a mask of object types.
    ASSERT_TRUE(dialect.LoadObjectRows(&command, cache, 0x21C26));
    std::vector<std::string> listed;
    for (const SDbObject& object : cache) {
        std::string line = U8(object.owner) + "." + U8(object.name) + " type " + std::to_string(object.type) +
                           " flags " + std::to_string(object.flags) + " created " + std::to_string(object.created);
        listed.push_back(line);
    }
    // Sorted so that the test does not depend on the order of the cache. The comparison is by
    // bytes, which puts SYS ahead of the names in lower case.
    std::sort(listed.begin(), listed.end());
    // Twelve rows go in and nine come out: the codes PR, TX and Q give no entry. The system
    // table's type is 2147483650, which is 2147483648 + 2, the table type with the top bit set.
    // The table that keeps its rows has flags 2097154, which is 2097152 + 2, against 2 for the
    // other temporary one.
    EXPECT_THAT(listed,
                ElementsAre("SYS.SYSTAB type 2147483650 flags 0 created 45000", "ann.drop type 2 flags 2 created 45000",
                            "ann.f type 2048 flags 0 created 45000", "ann.keep type 2 flags 2097154 created 45000",
                            "ann.mv type 4 flags 4 created 45000", "ann.p type 1024 flags 0 created 45000",
                            "ann.t type 2 flags 0 created 45000", "ann.tr type 4096 flags 0 created 45000",
                            "dbo.v type 4 flags 16 created 45000"));
}

// ---- Routines ------------------------------------------------------------------------------------------------

// A procedure with an OUT parameter is called in a block that declares a
// variable for it, passes it by name and selects it afterwards.
TEST(AnywhereScripts, ExecScriptOfAProcedureWithAnOutParameter) {
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(kAnywhereLevelASA);
    const SDbObject procedure = MakeObject(u"Ann", u"Ann", u"get total", OBJ_PROCEDURE);
    // The three rows cover the three modes: @from is in only, @total out only, @both in and out.
    // The modes left out are N by default.
    run.fixture.Answer(
        kParametersQuery, OP_PROCEDURE_PARAMETERS, procedure,
        ColumnRows(
            {{.name = u"@from", .domain = u"date", .domain_id = 14, .mode_in = u"Y"},
             {.name = u"@total", .domain = u"numeric", .domain_id = 3, .width = 12, .scale = 2, .mode_out = u"Y"},
             {.name = u"@both", .domain = u"integer", .domain_id = 2, .mode_in = u"Y", .mode_out = u"Y"}}));
    run.Install();
    CString out;
    SDBDataSet data_set;
    ASSERT_TRUE(run.dialect.GenerateExecScript(out, &run.command, procedure, data_set, SCRIPT_EXECUTE, 0));
    // Only the pure OUT parameter gets a variable and a place in the SELECT. @both needs a value
    // from the user, so it stays a template parameter like @from and is not selected afterwards.
    // The width shows in the DECLARE but not in the templates.
    EXPECT_EQ(U8(out.View()), "BEGIN\n"
                              "  DECLARE @total NUMERIC (12,2);\n"
                              "\n"
                              "  CALL Ann.[get total] (<@from,DATE,>, @total, <@both,INTEGER,>);\n"
                              "  SELECT @total;\n"
                              "END\n"
                              "\n");
    EXPECT_EQ(run.fixture.Report(run.command, &run.dialect), "");
    // The parameter rows say what each mode is.
    ASSERT_EQ(data_set.GetRowCount(), 3);
    // Rows count from 0 in the order of the parameter rows, so row 1 is @total and row 2 is @both.
    // The same call that wrote the script filled this data set.
    EXPECT_EQ(U8(TextOrEmpty(data_set.GetText(1, COLDESC_DDL_SUFFIX))), "@total NUMERIC (12,2) OUT");
    EXPECT_EQ(U8(TextOrEmpty(data_set.GetText(2, COLDESC_DDL_SUFFIX))), "@both INTEGER INOUT");
}

// A function is selected, its parameters as template parameters, the list
// laid out as the user asked.
TEST(AnywhereScripts, ExecScriptOfAFunction) {
    KKeywordCaseScope lower(/*lower=*/true);
    SScriptRun run(kAnywhereLevelASA);
    const SDbObject function = MakeObject(u"dba", u"dba", u"f", OBJ_FUNCTION);
    // The first name holds the characters that delimit a template parameter: <, the comma and >.
    // Left in place they would break the template apart.
    run.fixture.Answer(
        kParametersQuery, OP_PROCEDURE_PARAMETERS, function,
        ColumnRows({{.name = u"a<b,c>", .domain = u"integer", .domain_id = 2, .mode_in = u"Y"},
                    {.name = u"n", .domain = u"varchar", .domain_id = 9, .width = 10, .mode_in = u"Y"}}));
    run.Install();
    CString out;
    SDBDataSet data_set;
    ASSERT_TRUE(
        run.dialect.GenerateExecScript(out, &run.command, function, data_set, SCRIPT_EXECUTE, LAYOUT_COMMA_LAST));
    // Each delimiter in a<b,c> turns into a blank, giving "a b c " with a blank at the end, and
    // the blanks then call for brackets. LAYOUT_COMMA_LAST ends a line after each comma and
    // indents the next parameter by a tab; with layout 0 the procedure above keeps its list on one
    // line.
    EXPECT_EQ(U8(out.View()), "select dba.f (<[a b c ],integer,>,\n\t<n,varchar,>);\n\n");
    EXPECT_EQ(run.fixture.Report(run.command, &run.dialect), "");
}

// A routine's script is its stored source, white space ahead of it left
// out; a routine without a readable source is refused, not scripted empty.
TEST(AnywhereScripts, RoutineSourceOrRefusal) {
    struct SCase {
        const char* name;
        std::vector<const char16_t*> pieces;
        std::string script;
    };
    // The source comes in two rows that are joined with nothing between them, so the line break
    // must be in the pieces. Only the white space at the very front goes; the indent of the second
    // piece stays. The hidden case answers with no rows at all, and the dialect returns a null
    // script.
    const SCase kCases[] = {
        {"source",
         {u"\n  create procedure \"Ann\".\"p\"()\nbegin\n", u"  select 'it''s'\nend"},
         "create procedure \"Ann\".\"p\"()\nbegin\n  select 'it''s'\nend\nGO\n\n"},
        {"hidden", {}, "<failed>"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptRun run(kAnywhereLevelASA);
        // The object's name differs from the one in the source, p'q against p, so the expected
        // script shows that the text comes from the stored source and is not rebuilt from the
        // object.
        const SDbObject procedure = MakeObject(u"Ann", u"Ann", u"p'q", OBJ_PROCEDURE);
        std::vector<std::vector<SFakeValue>> rows;
        for (const char16_t* piece : c.pieces) {
            rows.push_back({CString(piece)});
        }
        run.fixture.Answer(kRoutineSourceQuery, OP_ASA_ROUTINE_SOURCE, procedure,
                           FixtureRows("source", std::move(rows)));
        EXPECT_EQ(run.Script(procedure, SCRIPT_CREATE), c.script);
    }
}

// ---- Action statements ---------------------------------------------------------------------------------------

// Names with apostrophes, double quotes and brackets stay inside the
// literals and quoted names of the action statements.
TEST(AnywhereScripts, ActionStatementsKeepAwkwardNamesInside) {
    KKeywordCaseScope upper(/*lower=*/false);
    struct SCase {
        const char* name;
        SDbObject object;
        DWORD flags;
        std::string script;
    };
    // For an index the parent is the table it belongs to. MakeObject is not given one, so it is
    // set here, before the object is copied into the cases.
    SDbObject index = MakeObject(u"O'Neil", u"O'Neil", u"ix'1", OBJ_INDEX);
    index.parent = u"t\"x]";
    // Two rules apply at once. In a bracketed name only the closing bracket is doubled: a "b"]
    // becomes [a "b"]]]. In a literal the apostrophe is doubled as well: '[O''Neil]...'. The index
    // test compares plain names with SYS.SYSINDEXES, so t"x] stands there without brackets. The
    // procedure, without SCRIPT_WITH_OWNER, shows no owner.
    const SCase kCases[] = {
        {"table", MakeObject(u"O'Neil", u"O'Neil", u"a \"b\"]", OBJ_TABLE),
         SCRIPT_DROP | SCRIPT_TRUNCATE | SCRIPT_SELECT_ALL | SCRIPT_WITH_OWNER,
         "IF OBJECT_ID ('[O''Neil].[a \"b\"]]]') IS NOT NULL\n\tDROP TABLE [O'Neil].[a \"b\"]]]\nGO\n"
         "TRUNCATE TABLE [O'Neil].[a \"b\"]]]\nGO\nSELECT * FROM [O'Neil].[a \"b\"]]]\nGO\n"},
        {"index", index, SCRIPT_DROP,
         "IF EXISTS (SELECT 1 FROM SYS.SYSINDEXES WHERE iname = 'ix''1' AND tname = 't\"x]' AND creator = "
         "'O''Neil')\n\tDROP INDEX [O'Neil].[t\"x]]].[ix'1]\nGO\n"},
        {"procedure_before_create", MakeObject(u"dba", u"dba", u"p'q", OBJ_PROCEDURE), SCRIPT_DROP_BEFORE_CREATE,
         "IF OBJECT_ID ('[p''q]') IS NOT NULL\n\tDROP PROCEDURE [p'q]\nGO\n"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A bare dialect is enough: no command is passed, so the statements come from the object's
        // fields and the flags alone.
        CASASybaseScriptor dialect(/*is_iq=*/false);
        dialect.VersionLevel = kAnywhereLevelASA;
        CString out;
        ASSERT_TRUE(dialect.BuildActionPart(out, nullptr, c.object, c.flags));
        EXPECT_EQ(U8(out.View()), c.script);
    }
}

// ---- Readers -------------------------------------------------------------------------------------------------

// A privilege with grant option is a GRANT with its option set: the GRANT
// writer puts WITH GRANT OPTION after the grantee.
TEST(AnywhereScripts, PermissionsBecomeGrants) {
    KKeywordCaseScope upper(/*lower=*/false);
    SScriptRun run(kAnywhereLevelASA);
    const SDbObject table = MakeObject(u"Ann", u"Ann", u"t", OBJ_TABLE);
    // One row carries all the privileges of a grantee, a letter for each: Y is granted, G is
    // granted with grant option, N is not granted. Here s is Y and d is G, so SELECT and DELETE
    // are expected.
    run.fixture.Answer(
        26, OP_PERMISSIONS, table,
        FixtureRows("grantor, grantee, owner, name, s, i, d, u, cols, a, r, e",
                    {{CString(u"Ann"), CString(u"bob's"), CString(u"Ann"), CString(u"t"), CString(u"Y"), CString(u"N"),
                      CString(u"G"), CString(u"N"), kNull, CString(u"N"), CString(u"N"), CString(u"N")}}));
    // One row becomes one statement per privilege, because the grant option belongs to a single
    // privilege: SELECT has none and DELETE has it. The grantee is bracketed for its apostrophe,
    // while t stays bare.
    EXPECT_EQ(run.Script(table, SCRIPT_GRANTS),
              "GRANT SELECT ON t TO [bob's]\nGO\nGRANT DELETE ON t TO [bob's] WITH GRANT OPTION\nGO\n\n");
}

// The row-identifying columns are the autoincrement ones; without those the
// primary key's columns, " DESC" taken out.
TEST(AnywhereScripts, KeyColumnsPreferAutoincrementThenThePrimaryKey) {
    struct SCase {
        const char* name;
        std::vector<const char16_t*> autoincrement;
        std::vector<std::string> columns;
    };
    const SCase kCases[] = {
        {"autoincrement", {u"id"}, {"id"}},
        {"primary_key", {}, {"a", "b c"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptRun run(kAnywhereLevelASA);
        const SDbObject table = MakeObject(u"Ann", u"Ann", u"t", OBJ_TABLE);
        std::vector<std::vector<SFakeValue>> rows;
        for (const char16_t* name : c.autoincrement) {
            rows.push_back({CString(name)});
        }
        run.fixture.Answer(kAutoincrementQuery, OP_ASA_AUTOINCREMENT, table, FixtureRows("Column", std::move(rows)));
        // The primary key is answered in both cases, so the first one shows that the autoincrement
        // column wins over a key that exists. The index ix comes first and must be passed over, as
        // it is no primary key. "a,b c DESC" is split at the comma into "a" and "b c", the blank
        // inside the name kept.
        run.fixture.Answer(KeysQuery(kAnywhereLevelASA), OP_INDEX_LAYOUT, table,
                           KeyRows(u"Ann", u"t",
                                   {{.index = u"ix", .columns = u"z"},
                                    {.index = u"t", .category = 1, .unique = 1, .columns = u"a,b c DESC"}}));
        run.Install();
        SDBDataSet data_set;
        ASSERT_TRUE(run.dialect.RunCatalogOperation(&run.command, table, data_set, OP_KEY_COLUMNS, 0));
        std::vector<std::string> columns;
        // One key column per row, its name in column 0; the order is compared too, as it is the
        // order of the key.
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            columns.push_back(U8(TextOrEmpty(data_set.GetText(row, 0))));
        }
        EXPECT_EQ(columns, c.columns);
    }
}

// The object cache holds every owner's objects, an entry per owner, and the
// foreign keys whose two tables it holds, their column pairs split into the
// two lists.
TEST(AnywhereScripts, ObjectCacheLoadsOwnersAndForeignKeys) {
    SScriptRun run(kAnywhereLevelASA);
    const SDbObject database = CatalogObject(u"demo", nullptr, nullptr);
    const char* const columns =
        "name, owner, type, system:int, database, id:int, created:int, altered:int, commit_action:int";
    // Three owners with one table each. The system owner SYS is among them and gets its entry like
    // the others.
    run.fixture.Answer(37, OP_ASA_ALL_OBJECTS, database,
                       FixtureRows(columns, {{u"Orders", u"ann", u"B", 0, u"demo", 1, kNull, kNull, kNull},
                                             {u"Cust'omers", u"O\"Neil", u"B", 0, u"demo", 2, kNull, kNull, kNull},
                                             {u"SYSTAB", u"SYS", u"B", 1, u"demo", 3, kNull, kNull, kNull}}));
    // The columns cell lists pairs as "foreign IS primary", separated by commas. "cust_id IS
    // id,region IS region" gives cust_id,region on one side and id,region on the other. The second
    // key points to bob's table, which is not among the objects above, and is dropped.
    run.fixture.Answer(
        18, OP_FOREIGN_KEY_LIST, database,
        FixtureRows("role, foreign_creator, foreign_tname, primary_creator, primary_tname, columns",
                    {{u"fk_cust", u"ann", u"Orders", u"O\"Neil", u"Cust'omers", u"cust_id IS id,region IS region"},
                     {u"fk_gone", u"ann", u"Orders", u"bob", u"Missing", u"x IS y"}}));
    run.Install();
    SDBDataSet data_set;
    ASSERT_TRUE(run.dialect.LoadObjectCache(&run.command, u"demo", nullptr, data_set, 0));
    EXPECT_EQ(run.fixture.Report(run.command, &run.dialect), "");
    std::vector<std::string> owners;
    // Owner entries sit in the same list as the tables and are told apart by their type alone,
    // with the owner in the name field.
    for (const SDbObject& object : run.dialect.Objects) {
        if (object.GetObjectType() == OBJ_OWNER_ENTRY) {
            owners.push_back(U8(object.name));
        }
    }
    std::sort(owners.begin(), owners.end());
    EXPECT_THAT(owners, ElementsAre("O\"Neil", "SYS", "ann"));
    const KArray<SForeignKey>& keys = run.dialect.GetForeignKeys(nullptr);
    // Asserted, since the lines below read element 0.
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(U8(keys[0].keyName), "fk_cust");
    EXPECT_EQ(U8(keys[0].columns), "cust_id,region");
    EXPECT_EQ(U8(keys[0].referencedColumns), "id,region");
    // second leads to the cached object of the referenced table, which is how its owner can be
    // read from the key.
    EXPECT_EQ(U8(keys[0].second->owner), "O\"Neil");
}

// Each dependency row names this object on one side: the other side is what
// is listed, under its heading.
TEST(AnywhereScripts, DependenciesListTheOtherSide) {
    SScriptRun run(kAnywhereLevelASA);
    const SDbObject view = MakeObject(u"ann", u"ann", u"V'1", OBJ_VIEW);
    // The view is the dependent in the first row and the referenced one in the second, where it is
    // spelled v'1. It still has to be recognized as the same object, so the comparison must ignore
    // case.
    run.fixture.Answer(12, OP_DEPENDENCIES, view,
                       FixtureRows("referenced, kind, dependent, dependent_kind",
                                   {{u"orders", u"Table", u"V'1", u"View"}, {u"v'1", u"View", u"report", u"View"}}));
    run.Install();
    SDBDataSet data_set;
    ASSERT_TRUE(run.dialect.RunCatalogOperation(&run.command, view, data_set, OP_DEPENDENCIES, 0));
    std::vector<std::string> rows;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        std::string line;
        for (int column = 0; column < 4; ++column) {
            line += U8(TextOrEmpty(data_set.GetText(row, column))) + "|";
        }
        rows.push_back(line);
    }
    // Columns 0 and 1 hold name and kind of what the view refers to, columns 2 and 3 those of what
    // depends on it. A heading row and an empty row come first, then one row per dependency with
    // the other half left empty.
    EXPECT_THAT(rows, ElementsAre("References||Dependents||", "||||", "orders|Table|||", "||report|View|"));
}

} // namespace anywhere_scripts_test
