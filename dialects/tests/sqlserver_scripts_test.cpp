// The SQL Server dialect's catalog readers and object scripts without a
// server: rows in the columns the template file's queries of each version
// give, answered to the query they belong to, and the scripts written from
// them compared whole. Names are awkward on purpose: blanks, "]" and
// apostrophes inside, letters outside ASCII.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/testing/cell_text.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/sqlserver/dialect_sqlserver.h"
#include "dialects/tests/catalog_test_support.h"
#include "platform/core/text_convert.h"

namespace {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// What tells each query of the template file apart, for the responses that
// answer it.
const char16_t* QueryMark(int query) {
    // Each mark is a fragment of the query's SQL, looked for anywhere in the text the dialect
    // runs. A mark has to occur in its own query and in no other query run by the same test, or
    // one query would receive another's rows. When a query in the template file is reworded, the
    // fragment here has to follow.
    switch (query) {
    case 14:
        return u"C.usertype, 0, C.status"; // columns, 6.5
    case 15:
        return u"C.xusertype, T.xusertype"; // columns, 2000
    case 16:
        return u"FROM sys.all_columns c";
    case 17:
        return u"sys.all_parameters";
    case 44:
        return u"INDEX_COL("; // indexes, 2000
    case 45:
        return u"R.constid"; // foreign keys, 2000
    case 46:
        return u"'System named'"; // defaults, 2000
    case 47:
        return u"ISNULL(dc.is_system_named, 0)";
    case 48:
        return u"sysconstraints"; // checks
    case 49:
        return u"R.name 'Rule'";
    case 60:
        return u"EXEC sp_depends";
    case 63:
        return u"sys.computed_columns";
    case 64:
        return u"sys.dm_sql_referenced_entities";
    case 101:
        return u"sys.index_columns";
    case 102:
        return u"sys.foreign_keys";
    case 104:
        return u"sys.all_sql_modules";
    default:
        // ADD_FAILURE records the failure but does not leave the function, so a string must still
        // be returned for the caller to build its response with.
        ADD_FAILURE() << "no mark for query " << query;
        return u"?";
    }
}

// The identity query is recognised by how its text begins, so this goes to Answer and its prefix
// match, not to QueryMark.
constexpr const char16_t* kIdentityPrefix = u"SELECT name 'col_name'";

// A result whose column types follow its values: a column of numbers is an
// int column, any other a text column.
SFakeResult ResultOf(int column_count, std::vector<std::vector<SFakeValue>> rows) {
    // Types are worked out from the cells, column by column. With the single row {Text(u"Id"),
    // 0x80} and a column_count of 2, the first column becomes text and the second int. A column
    // that holds nothing but nulls, or a result without rows, stays text.
    std::vector<SFakeColumn> columns;
    for (int column = 0; column < column_count; ++column) {
        DSV_TYPE type = DSV_TEXT;
        for (const std::vector<SFakeValue>& row : rows) {
            // A row may be shorter than column_count, so its size is checked before the cell is
            // read. One integer anywhere in the column settles the type, which is why the scan
            // stops there; nulls in other rows do not change it.
            if (column < static_cast<int>(row.size()) && std::holds_alternative<std::int32_t>(row[column])) {
                type = DSV_INT;
                break;
            }
        }
        // The columns are called c1, c2 and so on, not by the names the real query gives. A reader
        // that looked a column up by name would not find it here, so cell positions are what these
        // tests depend on.
        CString name(u"c");
        AppendInt(name, column + 1);
        columns.emplace_back(name, type);
    }
    return SFakeResult(std::move(columns), std::move(rows));
}

// Answers a query known by its opening words. The rows are taken by value and moved on, so callers
// can pass a braced list directly.
SFakeResponse Answer(const char16_t* prefix, int column_count, std::vector<std::vector<SFakeValue>> rows) {
    return {.text = prefix, .match = EFakeMatch::Prefix, .results = {ResultOf(column_count, std::move(rows))}};
}

// The rows of a template query.
SFakeResponse QueryAnswer(int query, int column_count, std::vector<std::vector<SFakeValue>> rows) {
    // The match is Contains because a mark such as INDEX_COL( stands in the middle of its query
    // and not at the start.
    return {
        .text = QueryMark(query), .match = EFakeMatch::Contains, .results = {ResultOf(column_count, std::move(rows))}};
}

// A null pointer gives a value without content, the fake's null cell, while u"" gives a cell
// holding an empty string. The readers can treat the two differently, so the specs below use
// nullptr for what the catalog leaves out.
SFakeValue Text(const char16_t* text) {
    return text != nullptr ? SFakeValue(CString(text)) : SFakeValue();
}

// A column or parameter row as the 2005 queries give it (21 columns).
struct SColumnSpec {
    const char16_t* name;
    const char16_t* type;
    std::int32_t type_id;        // the type's user type id (query column 10)
    // The default of -1 makes ColumnCells repeat type_id here. The 6.5 cases do the reverse:
    // type_id is 0 and this field alone names the type, for example 1 for char and 10 for numeric.
    std::int32_t user_type = -1; // the column's (9); -1: the type's
    // ColumnCells writes this value into two cells, the fourth and the sixth, so a test cannot
    // give precision and length different values through this struct.
    std::int32_t length = 0;     // precision or length; -1 for max
    std::int32_t scale = 0;
    // The number by which defaults, checks and computed definitions find their column. A table
    // with more than one column has to give each its own id, since the default of 1 would make
    // them share it.
    std::int32_t id = 1;
    // The values are bits and combine: 0x48 is a nullable output parameter, 0x80 an identity
    // column that is not nullable, and 0 a plain NOT NULL column. Leaving the field at its default
    // therefore gives NULL in the script.
    std::int32_t status = 8; // 8 nullable, 0x80 identity, 0x40 output
    const char16_t* collation = nullptr;
    // Seed and increment travel as text, not as integers, so ResultOf gives their columns the text
    // type.
    const char16_t* seed = nullptr;
    const char16_t* increment = nullptr;
    // This is the nineteenth cell. A row cut to 19 columns still has it but loses sparse and
    // column_set, which follow it.
    std::int32_t rowguidcol = 0;
    std::int32_t sparse = 0;
    std::int32_t column_set = 0;
};

std::vector<SFakeValue> ColumnCells(const SColumnSpec& spec) {
    // The order of the cells is the contract with the reader, which sees no other hint of what a
    // cell means. A cell inserted or moved here shifts every later one, and the cuts to 19 and 11
    // columns in ColumnAnswer count on the present order too.
    return {Text(spec.name),
            Text(spec.type),
            spec.type_id,
            spec.length,
            0,
            spec.length,
            spec.scale,
            spec.id,
            spec.user_type < 0 ? spec.type_id : spec.user_type,
            spec.type_id,
            spec.status,
            SFakeValue(),
            SFakeValue(),
            SFakeValue(),
            SFakeValue(),
            Text(spec.collation),
            Text(spec.seed),
            Text(spec.increment),
            spec.rowguidcol,
            spec.sparse,
            spec.column_set};
}

// The query number selects which form of the column query the rows answer, and column_count gives
// that form's width. Both have to fit the version level of the bench that the response is added
// to.
SFakeResponse ColumnAnswer(int query, const std::vector<SColumnSpec>& specs, int column_count = 21) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SColumnSpec& spec : specs) {
        std::vector<SFakeValue> cells = ColumnCells(spec);
        // Rows are built at full width and then cut from the right. At 19 cells they end with
        // rowguidcol; at 11, the width used for parameters, they end with status. A count above 21
        // would pad the row with empty values.
        cells.resize(column_count);
        rows.push_back(std::move(cells));
    }
    return QueryAnswer(query, column_count, std::move(rows));
}

// An index row of the 2005 query: one column of one index.
struct SIndexSpec {
    const char16_t* name;
    // Position of the column within the key, counted from 1. An included column has 0 here
    // together with included = 1, as in TableScript2005.
    std::int32_t ordinal;
    const char16_t* column;
    std::int32_t type = 2; // 1 clustered
    std::int32_t primary_key = 0;
    std::int32_t unique = 0;
    std::int32_t unique_constraint = 0;
    // With 1 the server chose the name, so the definition is written without a CONSTRAINT clause;
    // the layout still shows the name itself.
    std::int32_t system_named = 0;
    std::int32_t included = 0;
    std::int32_t descending = 0;
    std::int32_t ignore_dup_key = 0;
    std::int32_t fill_factor = 0;
    std::int32_t padded = 0;
    // Both kinds of lock are on by default, and the expected scripts mention them only when they
    // are off, as ALLOW_ROW_LOCKS = OFF or ALLOW_PAGE_LOCKS = OFF.
    std::int32_t row_locks = 1;
    std::int32_t page_locks = 1;
    // Null means an index without a filter. IndexAnswer derives the separate has-filter cell from
    // it, so the two cannot disagree.
    const char16_t* filter = nullptr;
};

SFakeResponse IndexAnswer(const std::vector<SIndexSpec>& specs) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SIndexSpec& spec : specs) {
        // The cells follow the 2005 index query by position, with fixed values where no test
        // varies them. Index-wide values such as the fill factor repeat on each row of an index,
        // so specs for several columns of one index have to give them the same values throughout.
        rows.push_back({Text(spec.name),
                        spec.ordinal,
                        Text(spec.column),
                        spec.included,
                        spec.descending,
                        0,
                        spec.type,
                        Text(spec.type == 1 ? u"CLUSTERED" : u"NONCLUSTERED"),
                        spec.primary_key,
                        spec.unique,
                        spec.unique_constraint,
                        Text(u"PRIMARY"),
                        spec.ignore_dup_key,
                        spec.fill_factor,
                        spec.padded,
                        spec.row_locks,
                        spec.page_locks,
                        0,
                        spec.system_named,
                        spec.filter != nullptr ? 1 : 0,
                        Text(spec.filter)});
    }
    return QueryAnswer(101, 21, std::move(rows));
}

// A foreign-key row of the 2005 query: one column of one key.
struct SForeignKeySpec {
    const char16_t* name;
    // Rows that share a name form one key, and this number gives the place of the column in it.
    // FK_Lines_Orders with the ordinals 1 and 2 becomes one FOREIGN KEY clause with two columns on
    // each side.
    std::int32_t ordinal;
    const char16_t* column;
    const char16_t* referenced_schema;
    const char16_t* referenced_table;
    const char16_t* referenced_column;
    // The action is spelled as the catalog has it, with underscores: SET_NULL comes out as SET
    // NULL and NO_ACTION as NO ACTION. Null leaves the whole ON DELETE or ON UPDATE clause out.
    const char16_t* on_delete = nullptr;
    const char16_t* on_update = nullptr;
    std::int32_t not_for_replication = 0;
};

SFakeResponse ForeignKeyAnswer(const std::vector<SForeignKeySpec>& specs) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SForeignKeySpec& spec : specs) {
        rows.push_back({Text(spec.name), spec.ordinal, Text(spec.column), Text(spec.referenced_schema),
                        Text(spec.referenced_table), Text(spec.referenced_column), Text(spec.on_delete),
                        Text(spec.on_update), spec.not_for_replication});
    }
    return QueryAnswer(102, 9, std::move(rows));
}

// The dialect at a version level, on a fake command.
struct SBench {
    explicit SBench(int level) {
        // The level decides which form of each query the dialect runs. For columns, 0 means the
        // 6.5 query, 1 the 2000 query, and 2 or more the 2005 query. Clauses that came in with
        // 2008, such as SPARSE and index filters, are expected at level 4 and absent at level 2.
        dialect.VersionLevel = level;
        // The same database that the test objects carry, so no test depends on a difference
        // between the two by accident. KeyColumnsFallBack assigns another one where that
        // difference is the point.
        dialect.CurrentDatabase.Assign(u"Shop");
    }
    std::string Script(const SDbObject& object, DWORD script_flags, DWORD layout_flags = 0) {
        SDBDataSet data_set;
        // The text is turned into a std::string before data_set goes out of scope, so a caller
        // holds nothing that depends on where the dialect keeps its script.
        const char16_t* script = dialect.BuildObjectScript(&command, object, data_set, script_flags, layout_flags);
        // A null script becomes a string with the command's messages in it. A refusal can then be
        // compared with EXPECT_EQ like any script, and a test that fails unexpectedly shows the
        // server's message in its output.
        return script != nullptr ? U8(script) : "<failed: " + U8(command.GetMessagesText()) + ">";
    }

    CFakeDbCommand command{DBMS_SQL_SERVER};
    CSQLServerScriptor dialect;
};

// A table owned by dbo, whose name is written without its owner.
constexpr std::int32_t kOwnerOptional = 0x10;

SDbObject OrdersTable() {
    return MakeObject(u"Shop", u"dbo", u"Orders", OBJ_TABLE, kOwnerOptional);
}

std::string TableScript(const std::string& lines) {
    // The helper supplies the tab before the first line and the break after the last. A caller
    // passing several lines joins them with a comma, a line break and a tab, and leaves the ends
    // bare. Statements that follow the table are appended after the blank line.
    return "CREATE TABLE Orders\n\t(\n\t" + lines + "\n\t)\nGO\n\n";
}

std::vector<std::string> LayoutColumn(SDBDataSet& data_set, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        // A null cell reads as <null> and an empty string as "", so a comparison made through this
        // function tells the two apart.
        cells.push_back(CellText(data_set, row, column));
    }
    return cells;
}

// ---- Columns ---------------------------------------------------------------------------------------------

// One column's line in a table script: its type with the length and scale
// its type carries, then the suffix in the order the server's grammar takes.
TEST(SqlServerScripts, ColumnLines) {
    struct SCase {
        const char* name;
        int level;
        SColumnSpec column;
        const char* line;
        // Added to SCRIPT_CREATE, which each case gets in the loop.
        DWORD flags = 0;
        bool lower = false;
        // The 2000 and 6.5 cases use 19, because the rows of those queries stop before sparse and
        // column_set.
        int column_count = 21;
    };
    // The cases come in pairs around a default. Identity 1,1 is written as bare IDENTITY but 100,5
    // in full; a datetime2 scale of 7 is left out but 0 is written, so 0 must not be taken for "no
    // scale". A length of -1 becomes (max) for varchar, while xml with the same -1 takes no length
    // at all. An alias type such as PhoneNumber keeps its own case and gets no length.
    const SCase kCases[] = {
        {"identity_1_1",
         4,
         {.name = u"Id", .type = u"int", .type_id = 56, .length = 10, .status = 0x80, .seed = u"1", .increment = u"1"},
         "Id INT IDENTITY NOT NULL"},
        {"identity_100_5",
         4,
         {.name = u"Id",
          .type = u"bigint",
          .type_id = 127,
          .length = 19,
          .status = 0x80,
          .seed = u"100",
          .increment = u"5"},
         "Id BIGINT IDENTITY (100,5) NOT NULL"},
        {"varchar_max",
         4,
         {.name = u"Notes", .type = u"varchar", .type_id = 167, .length = -1},
         "Notes VARCHAR (max) NULL"},
        {"varchar_max_lower_case",
         4,
         {.name = u"Notes", .type = u"varchar", .type_id = 167, .length = -1},
         "Notes varchar (max) null",
         0,
         true},
        {"nvarchar_collated",
         4,
         {.name = u"Ünit Name",
          .type = u"nvarchar",
          .type_id = 231,
          .length = 40,
          .status = 0,
          .collation = u"Latin1_General_CI_AS"},
         "[Ünit Name] NVARCHAR (40) COLLATE Latin1_General_CI_AS NOT NULL",
         SCRIPT_COLLATIONS},
        {"collation_only_when_asked",
         4,
         {.name = u"Ünit Name",
          .type = u"nvarchar",
          .type_id = 231,
          .length = 40,
          .status = 0,
          .collation = u"Latin1_General_CI_AS"},
         "[Ünit Name] NVARCHAR (40) NOT NULL"},
        {"datetime2_0_keeps_its_0",
         4,
         {.name = u"Stamp", .type = u"datetime2", .type_id = 42, .length = 19, .scale = 0, .status = 0},
         "Stamp DATETIME2 (0) NOT NULL"},
        {"datetime2_7_is_the_default",
         4,
         {.name = u"Stamp", .type = u"datetime2", .type_id = 42, .length = 27, .scale = 7},
         "Stamp DATETIME2 NULL"},
        {"time_3", 4, {.name = u"At", .type = u"time", .type_id = 41, .length = 12, .scale = 3}, "At TIME (3) NULL"},
        {"decimal",
         4,
         {.name = u"Price", .type = u"decimal", .type_id = 106, .length = 10, .scale = 2},
         "Price DECIMAL (10, 2) NULL"},
        {"alias_type_keeps_its_case",
         4,
         {.name = u"Phone", .type = u"PhoneNumber", .type_id = 257, .length = 20},
         "Phone PhoneNumber NULL"},
        {"timestamp_has_no_nullability",
         4,
         {.name = u"Version", .type = u"timestamp", .type_id = 189, .length = 8, .status = 0},
         "Version TIMESTAMP"},
        {"rowguidcol",
         4,
         {.name = u"Guid", .type = u"uniqueidentifier", .type_id = 36, .length = 16, .status = 0, .rowguidcol = 1},
         "Guid UNIQUEIDENTIFIER NOT NULL ROWGUIDCOL"},
        {"sparse",
         4,
         {.name = u"Colour", .type = u"varchar", .type_id = 167, .length = 20, .sparse = 1},
         "Colour VARCHAR (20) SPARSE NULL"},
        {"sparse_only_from_2008",
         2,
         {.name = u"Colour", .type = u"varchar", .type_id = 167, .length = 20, .sparse = 1},
         "Colour VARCHAR (20) NULL"},
        {"column_set",
         4,
         {.name = u"Extras", .type = u"xml", .type_id = 241, .length = -1, .column_set = 1},
         "Extras XML COLUMN_SET FOR ALL_SPARSE_COLUMNS"},
        // The 2000 query names each type by its own id; the 6.5 query by
        // its user type alone.
        {"char_2000",
         1,
         {.name = u"Code", .type = u"char", .type_id = 175, .length = 10, .status = 0},
         "Code CHAR (10) NOT NULL",
         0,
         false,
         19},
        {"numeric_2000",
         1,
         {.name = u"Rate", .type = u"numeric", .type_id = 108, .length = 8, .scale = 3},
         "Rate NUMERIC (8, 3) NULL",
         0,
         false,
         19},
        {"char_6_5",
         0,
         {.name = u"Code", .type = u"char", .type_id = 0, .user_type = 1, .length = 10, .status = 0},
         "Code CHAR (10) NOT NULL",
         0,
         false,
         19},
        {"numeric_6_5",
         0,
         {.name = u"Rate", .type = u"numeric", .type_id = 0, .user_type = 10, .length = 8, .scale = 3},
         "Rate NUMERIC (8, 3) NULL",
         0,
         false,
         19},
        {"money_6_5",
         0,
         {.name = u"Cost", .type = u"money", .type_id = 0, .user_type = 11, .length = 19, .scale = 4},
         "Cost MONEY NULL",
         0,
         false,
         19},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The keyword case is set outside the bench, so it has to be in place before the script is
        // built and stay for the rest of the iteration.
        KKeywordCaseScope keyword_case(c.lower);
        SBench bench(c.level);
        // The response is tied to the one column query the level calls for: 16 from level 2, 15 at
        // level 1 and 14 at level 0. The column reaches the script only if the dialect picks that
        // query. No other query is given rows, which leaves the column line as the only content of
        // the table.
        bench.command.AddResponse(ColumnAnswer(c.level >= 2 ? 16 : c.level == 1 ? 15 : 14, {c.column}, c.column_count));
        const std::string script = bench.Script(OrdersTable(), SCRIPT_CREATE | c.flags);
        // Lower case applies to the keywords of the statement and to built-in type names, not to
        // the batch separator: GO stays in capitals in both forms.
        const std::string create = c.lower ? "create table" : "CREATE TABLE";
        EXPECT_EQ(script, create + " Orders\n\t(\n\t" + c.line + "\n\t)\nGO\n\n");
    }
}

// A 2005-form table with every kind of column clause and key, scripted
// whole: defaults with a name of their own and with the server's, checks of
// columns and of the table, a computed column, keys in the table's
// statement, the index after it with its options.
TEST(SqlServerScripts, TableScript2005) {
    KKeywordCaseScope upper(/*lower=*/false);
    SBench bench(4);
    // The ids from 1 to 9 link these columns to the constraint and computed-column rows below.
    // Total is declared as an ordinary int, yet the definition given for id 4 turns it into a
    // computed column whose type is not written.
    bench.command.AddResponse(ColumnAnswer(
        16, {
                {.name = u"Id",
                 .type = u"int",
                 .type_id = 56,
                 .length = 10,
                 .id = 1,
                 .status = 0x80,
                 .seed = u"100",
                 .increment = u"5"},
                {.name = u"Cust]Name", .type = u"nvarchar", .type_id = 231, .length = 40, .id = 2, .status = 0},
                {.name = u"Qty", .type = u"int", .type_id = 56, .length = 10, .id = 3, .status = 0},
                {.name = u"Total", .type = u"int", .type_id = 56, .length = 10, .id = 4},
                {.name = u"Notes", .type = u"varchar", .type_id = 167, .length = -1, .id = 5},
                {.name = u"Stamp", .type = u"datetime2", .type_id = 42, .length = 19, .scale = 0, .id = 6, .status = 0},
                {.name = u"RowId",
                 .type = u"uniqueidentifier",
                 .type_id = 36,
                 .length = 16,
                 .id = 7,
                 .status = 0,
                 .rowguidcol = 1},
                {.name = u"Colour", .type = u"varchar", .type_id = 167, .length = 20, .id = 8, .sparse = 1},
                {.name = u"Extras", .type = u"xml", .type_id = 241, .length = -1, .id = 9, .column_set = 1},
            }));
    // schema, name, parent, column id, definition, object id, system-named
    bench.command.AddResponse(
        QueryAnswer(47, 7,
                    {
                        {Text(u"dbo"), Text(u"DF_Orders_Cust]Name"), 5, 2, Text(u"(N'?')"), 0x7FFF1234, 0},
                        {Text(u"dbo"), Text(u"DF__Orders__Qty__3B75D760"), 5, 3, Text(u"((1))"), 0x3B75D760, 1},
                        {Text(u"dbo"), Text(u"df__orders__rowid__4a8b3c2d"), 5, 7, Text(u"(newid())"), 0x4A8B3C2D, 1},
                    }));
    // name, column id, definition, object id
    bench.command.AddResponse(
        QueryAnswer(48, 4,
                    {
                        {Text(u"CK__Orders__Qty__0519C6AF"), 3, Text(u"([Qty]<(1000))"), 0x0519C6AF},
                        {Text(u"CK_Qty_Positive"), 3, Text(u"([Qty]>(0))"), 0x7FFF0001},
                        {Text(u"CK_Orders_Dates"), 0, Text(u"([Stamp]>'2000-01-01')"), 0x7FFF0002},
                    }));
    // column id, definition, persisted
    bench.command.AddResponse(QueryAnswer(63, 3, {{4, Text(u"([Qty]*(2))"), 1}}));
    // IX_Orders_Cust takes two rows, a key column and an included one with ordinal 0, which become
    // the ON list and the INCLUDE list of one statement. The primary key and the unique constraint
    // come from the same query but belong inside the table's statement, so both ways out of the
    // index layout are covered.
    bench.command.AddResponse(IndexAnswer({
        {.name = u"PK_Orders", .ordinal = 1, .column = u"Id", .type = 1, .primary_key = 1, .unique = 1},
        {.name = u"IX_Orders_Cust",
         .ordinal = 1,
         .column = u"Cust]Name",
         .descending = 1,
         .fill_factor = 80,
         .row_locks = 0,
         .filter = u"([Qty]>(10))"},
        {.name = u"IX_Orders_Cust",
         .ordinal = 0,
         .column = u"Notes",
         .included = 1,
         .fill_factor = 80,
         .row_locks = 0,
         .filter = u"([Qty]>(10))"},
        {.name = u"UQ__Orders__RowId",
         .ordinal = 1,
         .column = u"RowId",
         .unique = 1,
         .unique_constraint = 1,
         .system_named = 1},
    }));
    // The referenced table lies in another schema than Orders, so Sales is written although
    // SCRIPT_WITH_OWNER is not given. The final 1 produces NOT FOR REPLICATION after the two
    // actions.
    bench.command.AddResponse(ForeignKeyAnswer({
        {u"FK_Orders_Customers", 1, u"Cust]Name", u"Sales", u"Customers", u"Name", u"CASCADE", u"SET_NULL", 1},
    }));
    // This row adds an identity entry to the index layout, and that entry has no definition, so
    // nothing in the script comes from it. The IDENTITY clause itself is built from the status
    // 0x80 of the column row.
    bench.command.AddResponse(Answer(kIdentityPrefix, 2, {{Text(u"Id"), 0x80}}));

    // Names are padded to the widest one: [Cust]]Name] has 12 characters, so the types start after
    // 13. A default marked system-named loses its name. The check rows carry no such mark;
    // CK__Orders__Qty__0519C6AF is recognised because it ends in its object id 0x0519C6AF written
    // in hex. A check with column id 0 belongs to the table and follows the columns.
    // SCRIPT_PHYSICAL is what brings in the WITH line.
    EXPECT_EQ(bench.Script(OrdersTable(), SCRIPT_CREATE | SCRIPT_PHYSICAL),
              TableScript("Id           INT IDENTITY (100,5) NOT NULL,\n"
                          "\t[Cust]]Name] NVARCHAR (40) CONSTRAINT [DF_Orders_Cust]]Name] DEFAULT (N'?') NOT NULL,\n"
                          "\tQty          INT DEFAULT ((1)) NOT NULL CHECK ([Qty]<(1000)), "
                          "CONSTRAINT CK_Qty_Positive CHECK ([Qty]>(0)),\n"
                          "\tTotal         AS ([Qty]*(2)) PERSISTED,\n"
                          "\tNotes        VARCHAR (max) NULL,\n"
                          "\tStamp        DATETIME2 (0) NOT NULL,\n"
                          "\tRowId        UNIQUEIDENTIFIER DEFAULT (newid()) NOT NULL ROWGUIDCOL,\n"
                          "\tColour       VARCHAR (20) SPARSE NULL,\n"
                          "\tExtras       XML COLUMN_SET FOR ALL_SPARSE_COLUMNS,\n"
                          "\tCONSTRAINT CK_Orders_Dates CHECK ([Stamp]>'2000-01-01'),\n"
                          "\tCONSTRAINT PK_Orders PRIMARY KEY (Id),\n"
                          "\tUNIQUE (RowId),\n"
                          "\tCONSTRAINT FK_Orders_Customers FOREIGN KEY ([Cust]]Name]) REFERENCES Sales.Customers "
                          "(Name) ON DELETE CASCADE ON UPDATE SET NULL NOT FOR REPLICATION") +
                  "CREATE INDEX IX_Orders_Cust\n"
                  "\tON Orders ([Cust]]Name] DESC)\n"
                  "\tINCLUDE (Notes)\n"
                  "\tWHERE ([Qty]>(10))\n"
                  "\tWITH (FILLFACTOR = 80, ALLOW_ROW_LOCKS = OFF)\n"
                  "GO\n\n");
}

// A plain column list (completion signatures) asks for the columns alone.
TEST(SqlServerScripts, PlainColumnListRunsOneQuery) {
    SBench bench(4);
    bench.command.AddResponse(ColumnAnswer(16, {{.name = u"Qty", .type = u"int", .type_id = 56, .status = 0}}));
    SDBDataSet data_set;
    // The data set is read right after this, so a failed operation has to end the test here.
    ASSERT_TRUE(
        bench.dialect.RunCatalogOperation(&bench.command, OrdersTable(), data_set, OP_COLUMNS, SCRIPT_PLAIN_COLUMNS));
    EXPECT_THAT(LayoutColumn(data_set, COLDESC_DDL_TYPE), ElementsAre("INT"));
    int queries = 0;
    for (const std::string& text : catalog_test::ExecutedTexts(bench.command)) {
        // The fake records each text that was executed. Those that do not begin with SELECT are
        // passed over, so a session statement would not disturb the count, while a further catalog
        // query would.
        queries += text.starts_with("SELECT") ? 1 : 0;
    }
    EXPECT_EQ(queries, 1);
}

// A query of the column constraints the server refuses fails the script
// with the server's message: a table without its defaults would pass for
// the whole table.
TEST(SqlServerScripts, RefusedConstraintQueryFailsTheTableScript) {
    SBench bench(4);
    // The column query is answered properly, so the failure can only come from the constraint
    // query that follows it.
    bench.command.AddResponse(ColumnAnswer(16, {{.name = u"Qty", .type = u"int", .type_id = 56, .length = 10}}));
    // The fake refuses this query and leaves a message. An empty result would mean something else,
    // a table that has no defaults, and the script would then succeed.
    bench.command.AddResponse({.text = QueryMark(47),
                               .match = EFakeMatch::Contains,
                               .succeed = false,
                               .messages = {SDbMessage(u"The SELECT permission was denied")}});
    // The whole string is compared, so a partly written CREATE TABLE would fail the test as well.
    // The CR LF belongs to the message text as the command returns it.
    EXPECT_EQ(bench.Script(OrdersTable(), SCRIPT_CREATE), "<failed: The SELECT permission was denied\r\n>");
}

// ---- Keys and indexes ----------------------------------------------------------------------------------

// Each key and index becomes one row of the index layout, sorted by kind
// (primary key, unique constraints, foreign keys, identity, indexes), with
// its definition in the server's words.
TEST(SqlServerScripts, KeyDefinitions) {
    struct SCase {
        const char* name;
        int level;
        // Passed straight to the catalog operation and not to a script build, so 0 is the plain
        // layout without SCRIPT_CREATE.
        DWORD flags;
        std::vector<SIndexSpec> indexes;
        std::vector<SForeignKeySpec> foreign_keys;
        // One string for each expected layout row, in order. The kind numbers seen here are 1 for
        // a primary key, 2 for a unique constraint, 8 for a foreign key, 32 for identity and 64
        // for an index.
        std::vector<std::string> rows; // kind number | kind | definition
    };
    // Three cases share these rows and differ in level or flags alone. What changes between their
    // definitions is therefore due to the level, which decides on WHERE, or to SCRIPT_PHYSICAL,
    // which decides on WITH.
    const std::vector<SIndexSpec> filtered = {
        {.name = u"ix ü",
         .ordinal = 1,
         .column = u"Code",
         .unique = 1,
         .ignore_dup_key = 1,
         .fill_factor = 90,
         .padded = 1,
         .page_locks = 0,
         .filter = u"([Code] IS NOT NULL)"},
    };
    // Clustering is written where it departs from the default of its kind. A clustered primary key
    // says nothing but a nonclustered one says NONCLUSTERED, and a unique constraint says
    // CLUSTERED when it is. Rows with the same name merge into one definition, their columns in
    // ordinal order. In sorted_by_kind the indexes arrive with IX_Line before PK_Lines, so the
    // expected order cannot come from the order of arrival.
    const SCase kCases[] = {
        {"clustered_primary_key",
         4,
         0,
         {{.name = u"PK_Lines", .ordinal = 1, .column = u"Order Id", .type = 1, .primary_key = 1, .unique = 1},
          {.name = u"PK_Lines", .ordinal = 2, .column = u"Line", .type = 1, .primary_key = 1, .unique = 1}},
         {},
         {"1|PRIMARY KEY|CONSTRAINT PK_Lines PRIMARY KEY ([Order Id], Line)"}},
        {"nonclustered_primary_key_named_by_the_server",
         4,
         0,
         {{.name = u"PK__Lines__3213E83F",
           .ordinal = 1,
           .column = u"Id",
           .primary_key = 1,
           .unique = 1,
           .system_named = 1}},
         {},
         {"1|PRIMARY KEY|PRIMARY KEY NONCLUSTERED (Id)"}},
        {"clustered_unique_constraint",
         4,
         0,
         {{.name = u"UQ_Lines]Code", .ordinal = 1, .column = u"Code", .type = 1, .unique = 1, .unique_constraint = 1}},
         {},
         {"2|UNIQUE|CONSTRAINT [UQ_Lines]]Code] UNIQUE CLUSTERED (Code)"}},
        {"filtered_index_with_options",
         4,
         SCRIPT_PHYSICAL,
         filtered,
         {},
         {"64|INDEX|CREATE UNIQUE INDEX [ix ü]\n\tON Lines (Code)\n\tWHERE ([Code] IS NOT NULL)\n"
          "\tWITH (PAD_INDEX = ON, FILLFACTOR = 90, IGNORE_DUP_KEY = ON, ALLOW_PAGE_LOCKS = OFF)"}},
        {"options_only_with_the_physical_flag",
         4,
         0,
         filtered,
         {},
         {"64|INDEX|CREATE UNIQUE INDEX [ix ü]\n\tON Lines (Code)\n\tWHERE ([Code] IS NOT NULL)"}},
        {"filters_only_from_2008", 2, 0, filtered, {}, {"64|INDEX|CREATE UNIQUE INDEX [ix ü]\n\tON Lines (Code)"}},
        {"foreign_key_of_the_tables_schema",
         4,
         0,
         {},
         {{u"FK_Lines_Orders", 1, u"Order Id", u"dbo", u"Orders", u"Id"},
          {u"FK_Lines_Orders", 2, u"Shop", u"dbo", u"Orders", u"Shop"}},
         {"8|FOREIGN KEY|CONSTRAINT FK_Lines_Orders FOREIGN KEY ([Order Id], Shop) REFERENCES Orders (Id, Shop)"}},
        {"foreign_key_with_owner",
         4,
         SCRIPT_WITH_OWNER,
         {},
         {{u"FK_Lines_Orders", 1, u"Order Id", u"dbo", u"Orders", u"Id", u"NO_ACTION", u"CASCADE"}},
         {"8|FOREIGN KEY|CONSTRAINT FK_Lines_Orders FOREIGN KEY ([Order Id]) REFERENCES dbo.Orders (Id) "
          "ON DELETE NO ACTION ON UPDATE CASCADE"}},
        {"sorted_by_kind",
         4,
         0,
         {{u"IX_Line", 1, u"Line"},
          {.name = u"IX_Line", .ordinal = 2, .column = u"Qty", .descending = 1},
          {.name = u"PK_Lines", .ordinal = 1, .column = u"Id", .type = 1, .primary_key = 1, .unique = 1}},
         {{u"FK_Lines_Orders", 1, u"Order Id", u"dbo", u"Orders", u"Id"}},
         {"1|PRIMARY KEY|CONSTRAINT PK_Lines PRIMARY KEY (Id)",
          "8|FOREIGN KEY|CONSTRAINT FK_Lines_Orders FOREIGN KEY ([Order Id]) REFERENCES Orders (Id)", "32|IDENTITY|",
          "64|INDEX|CREATE INDEX IX_Line\n\tON Lines (Line, Qty DESC)"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SBench bench(c.level);
        bench.command.AddResponse(IndexAnswer(c.indexes));
        bench.command.AddResponse(ForeignKeyAnswer(c.foreign_keys));
        // One case alone gets an identity column. The others answer the identity query with no
        // rows, and their expected lists accordingly have no row of kind 32.
        const bool identity = std::string(c.name) == "sorted_by_kind";
        // Both branches name the vector type in full, since a braced list cannot be an operand of
        // the conditional operator.
        bench.command.AddResponse(Answer(kIdentityPrefix, 2,
                                         identity ? std::vector<std::vector<SFakeValue>>{{Text(u"Id"), 0x80}}
                                                  : std::vector<std::vector<SFakeValue>>{}));
        SDBDataSet data_set;
        ASSERT_TRUE(bench.dialect.RunCatalogOperation(&bench.command,
                                                      MakeObject(u"Shop", u"dbo", u"Lines", OBJ_TABLE, kOwnerOptional),
                                                      data_set, OP_INDEX_LAYOUT, c.flags));
        std::vector<std::string> rows;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            // Column 11 holds the kind number that the rows are sorted by. Putting it in front
            // makes a wrong order visible in the failure message.
            rows.push_back(CellText(data_set, row, 11) + "|" + CellText(data_set, row, INDEX_KIND) + "|" +
                           CellText(data_set, row, INDEX_DDL));
        }
        // Compares number and order as well as content, so an extra row or a swapped pair fails
        // the case.
        EXPECT_THAT(rows, ElementsAreArray(c.rows));
    }
}

// A run that makes every table first leaves the foreign keys out of the
// table's statement and adds them afterwards, each its own batch.
TEST(SqlServerScripts, ForeignKeysApart) {
    KKeywordCaseScope upper(/*lower=*/false);
    // Both benches receive the same catalog, so the two scripts below differ through their flags
    // and nothing else.
    const auto answer = [](SBench& bench) {
        bench.command.AddResponse(ColumnAnswer(16, {{.name = u"Rate Id", .type = u"int", .type_id = 56}}));
        // An index answer without rows is a table that has neither keys nor indexes; nothing but
        // the foreign keys is left to tell the two runs apart.
        bench.command.AddResponse(IndexAnswer({}));
        bench.command.AddResponse(ForeignKeyAnswer({
            {u"FK_Orders_Rates", 1, u"Rate Id", u"dbo", u"Rates", u"Id", u"CASCADE"},
            {u"FK_Orders_Zones", 1, u"Rate Id", u"Geo", u"Zones", u"Id"},
        }));
    };
    SBench without(4);
    answer(without);
    // The statement ends after the column. Both foreign keys are dropped without a trace, so a
    // caller that sets this flag has to run the second form as well.
    EXPECT_EQ(without.Script(OrdersTable(), SCRIPT_CREATE | SCRIPT_NO_FOREIGN_KEYS), TableScript("[Rate Id] INT NULL"));
    SBench keys(4);
    answer(keys);
    // With SCRIPT_FOREIGN_KEYS the CREATE TABLE is not repeated, although SCRIPT_CREATE is set
    // too. Rates is in the table's own schema and is written bare; Zones is in Geo and keeps its
    // schema.
    EXPECT_EQ(keys.Script(OrdersTable(), SCRIPT_CREATE | SCRIPT_FOREIGN_KEYS),
              "ALTER TABLE Orders ADD CONSTRAINT FK_Orders_Rates FOREIGN KEY ([Rate Id]) REFERENCES Rates (Id) "
              "ON DELETE CASCADE\nGO\n\n"
              "ALTER TABLE Orders ADD CONSTRAINT FK_Orders_Zones FOREIGN KEY ([Rate Id]) REFERENCES Geo.Zones (Id)"
              "\nGO\n\n");
}

// The columns of the layout: the names as written, the server-named mark,
// and an identity column's own row.
TEST(SqlServerScripts, IndexLayoutColumns) {
    SBench bench(4);
    bench.command.AddResponse(IndexAnswer({
        {.name = u"PK__Lines__3213E83F",
         .ordinal = 1,
         .column = u"Order Id",
         .type = 1,
         .primary_key = 1,
         .unique = 1,
         .system_named = 1},
        {u"IX_Qty", 1, u"Qty"},
    }));
    // The name contains a blank, which shows below that the identity row carries its column name
    // without brackets.
    bench.command.AddResponse(Answer(kIdentityPrefix, 2, {{Text(u"Line No"), 0x80}}));
    SDBDataSet data_set;
    ASSERT_TRUE(bench.dialect.RunCatalogOperation(&bench.command, OrdersTable(), data_set, OP_INDEX_LAYOUT, 0));
    // Identity sorts between the keys and the indexes, so its row is the middle one in each of
    // these lists. Its name is an empty string, not null, whereas its table, clustering and unique
    // cells are null.
    EXPECT_THAT(LayoutColumn(data_set, INDEX_NAME), ElementsAre("PK__Lines__3213E83F", "", "IX_Qty"));
    EXPECT_THAT(LayoutColumn(data_set, INDEX_TABLE), ElementsAre("Orders", "<null>", "Orders"));
    // Column 3 is the clustering word. An ordinary index has an empty string here, and null is
    // left to the identity row.
    EXPECT_THAT(LayoutColumn(data_set, 3), ElementsAre("CLUSTERED", "<null>", ""));
    EXPECT_THAT(LayoutColumn(data_set, INDEX_UNIQUE), ElementsAre("UNIQUE", "<null>", ""));
    // A name the server made up counts as no name, and so does the empty one of the identity row.
    // That gives 1, 1, 0, although INDEX_NAME still shows the generated name in the first row.
    EXPECT_THAT(LayoutColumn(data_set, INDEX_NO_NAME), ElementsAre("1", "1", "0"));
    // Key columns are quoted where they need it, [Order Id]; the identity row gives Line No as it
    // stands. Code that puts this cell into a statement has to allow for both forms.
    EXPECT_THAT(LayoutColumn(data_set, INDEX_COLUMNS), ElementsAre("[Order Id]", "Line No", "Qty"));
}

// ---- The 2000 form ------------------------------------------------------------------------------------

// A table of a 2000 server: its keys from the one-row-per-index query, its
// foreign keys with their cascades, and its bound defaults and rules as
// procedure calls after it, a name holding an apostrophe doubled inside
// the literal, one beyond ASCII in N'...'.
TEST(SqlServerScripts, TableScript2000) {
    KKeywordCaseScope upper(/*lower=*/false);
    SBench bench(1);
    // Level 1 calls for query 15 with its 19-column rows. The type ids are the types' own, such as
    // 60 for money, with the user type repeating them.
    bench.command.AddResponse(
        ColumnAnswer(15,
                     {
                         {.name = u"Id",
                          .type = u"int",
                          .type_id = 56,
                          .length = 10,
                          .id = 1,
                          .status = 0x80,
                          .seed = u"1",
                          .increment = u"1"},
                         {.name = u"Price", .type = u"money", .type_id = 60, .length = 19, .scale = 4, .id = 2},
                         {.name = u"O'Brien Code", .type = u"char", .type_id = 175, .length = 10, .id = 3, .status = 0},
                         {.name = u"Rate", .type = u"numeric", .type_id = 108, .length = 8, .scale = 3, .id = 4},
                     },
                     19));
    // The third cell, the parent, separates the two kinds of default. 0 is a default object that
    // exists by itself and is bound to column 2 by sp_bindefault; 5 is a constraint of the table,
    // written into the line of column 3.
    bench.command.AddResponse(QueryAnswer(46, 7,
                                          {
                                              {Text(u"dbo"), Text(u"it's zero"), 0, 2, Text(u"0"), 555, 0},
                                              {Text(u"dbo"), Text(u"DF_Code"), 5, 3, Text(u"('A')"), 0x7FFF0003, 0},
                                          }));
    // A rule row has a name and a column id but no owner, so the call names the rule without one,
    // unlike the bound default. The letter outside ASCII is what makes the literal take its N
    // prefix.
    bench.command.AddResponse(QueryAnswer(49, 2, {{Text(u"rule's c\u00F6de"), 3}}));
    // name, table, kind, clustered, unique, constraint id, key columns
    bench.command.AddResponse(QueryAnswer(44, 7,
                                          {
                                              {Text(u"PK__Orders__0AD2A005"), Text(u"Orders"), Text(u"PRIMARY KEY"),
                                               Text(u"NONCLUSTERED"), Text(u"UNIQUE"), 0x0AD2A005, Text(u"Id,,")},
                                              {Text(u"UQ_Code"), Text(u"Orders"), Text(u"UNIQUE"), Text(u"CLUSTERED"),
                                               Text(u"UNIQUE"), 0x7FFF0004, Text(u"O'Brien Code,")},
                                              {Text(u"IX_Rate"), Text(u"Orders"), Text(u"INDEX"), Text(u"NONCLUSTERED"),
                                               Text(nullptr), 0, Text(u"Rate,Id")},
                                          }));
    // name, constraint id, referenced database, owner|table, columns,
    // referenced columns, delete cascade, update cascade, not for replication
    bench.command.AddResponse(QueryAnswer(45, 9,
                                          {{Text(u"FK_Orders_Rates"), 0x7FFF0005, Text(u"Shop"),
                                            Text(u"dbo|Rate Table"), Text(u"Rate"), Text(u"Rate"), 1, 0, 1}}));
    // As in the 2005 form, this adds a layout row without a definition; the IDENTITY in the script
    // comes from the column's status.
    bench.command.AddResponse(Answer(kIdentityPrefix, 2, {{Text(u"Id"), 0x80}}));

    // PK__Orders__0AD2A005 ends in its constraint id 0x0AD2A005 and so is written without a name.
    // Key lists arrive with trailing commas, and "Id,," must yield (Id). This form spells out
    // NONCLUSTERED for an index and names the owner in REFERENCES. The expected literal is split
    // after \xB6 because the d and e that follow are hex digits and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(bench.Script(OrdersTable(), SCRIPT_CREATE),
              TableScript("Id             INT IDENTITY NOT NULL,\n"
                          "\tPrice          MONEY NULL,\n"
                          "\t[O'Brien Code] CHAR (10) CONSTRAINT DF_Code DEFAULT ('A') NOT NULL,\n"
                          "\tRate           NUMERIC (8, 3) NULL,\n"
                          "\tPRIMARY KEY NONCLUSTERED (Id),\n"
                          "\tCONSTRAINT UQ_Code UNIQUE CLUSTERED ([O'Brien Code]),\n"
                          "\tCONSTRAINT FK_Orders_Rates FOREIGN KEY (Rate) REFERENCES dbo.[Rate Table] (Rate) "
                          "ON DELETE CASCADE NOT FOR REPLICATION") +
                  "CREATE NONCLUSTERED INDEX IX_Rate\n"
                  "\tON Orders (Rate, Id)\n"
                  "GO\n\n"
                  "sp_bindefault 'dbo.[it''s zero]', 'Orders.Price'\nGO\n\n"
                  "sp_bindrule N'[rule''s c\xC3\xB6"
                  "de]', 'Orders.[O''Brien Code]'\nGO\n\n");
}

// ---- Modules and indexes -----------------------------------------------------------------------------

// A module's script is its source as the server keeps it, from its first
// word: ALTER in place of CREATE for a routine when asked (comments ahead
// stay), CREATE DEFAULT before a default's bare expression; a source kept
// in pieces is joined as it is.
TEST(SqlServerScripts, ModuleScripts) {
    struct SCase {
        const char* name;
        OBJECT_TYPE type;
        const char16_t* object_name;
        // Each piece becomes one row of the answer. An empty list means the server has no source
        // to give, which makes the script fail.
        std::vector<const char16_t*> pieces;
        DWORD flags;
        const char* script;
    };
    const SCase kCases[] = {
        {"view",
         OBJ_VIEW,
         u"Big Orders",
         {u"\r\n  CREATE VIEW dbo.[Big Orders] AS SELECT 1"},
         0,
         "CREATE VIEW dbo.[Big Orders] AS SELECT 1\nGO\n\n"},
        {"view_stays_created_with_alter",
         OBJ_VIEW,
         u"V",
         {u"CREATE VIEW V AS SELECT 1"},
         SCRIPT_ALTER,
         "CREATE VIEW V AS SELECT 1\nGO\n\n"},
        {"procedure_altered",
         OBJ_PROCEDURE,
         u"Totals",
         {u"-- keeps totals\n/* two /* nested */ words */ CREATE PROCEDURE Totals AS SELECT 1"},
         SCRIPT_ALTER,
         "-- keeps totals\n/* two /* nested */ words */ ALTER PROCEDURE Totals AS SELECT 1\nGO\n\n"},
        {"lower_case_create_altered",
         OBJ_TRIGGER,
         u"Audit",
         {u"create trigger Audit on T for insert as select 1"},
         SCRIPT_ALTER,
         "ALTER trigger Audit on T for insert as select 1\nGO\n\n"},
        {"function_created",
         OBJ_FUNCTION,
         u"Twice",
         {u"CREATE FUNCTION Twice (@x int) RETURNS int AS BEGIN RETURN 2 * @x END"},
         0,
         "CREATE FUNCTION Twice (@x int) RETURNS int AS BEGIN RETURN 2 * @x END\nGO\n\n"},
        {"creator_is_no_create", OBJ_PROCEDURE, u"P", {u"CREATOR"}, SCRIPT_ALTER, "CREATOR\nGO\n\n"},
        {"default_without_create", OBJ_DEFAULT, u"Zero", {u"0"}, 0, "CREATE DEFAULT Zero AS 0\nGO\n\n"},
        {"default_with_create",
         OBJ_DEFAULT,
         u"Zero",
         {u"create default Zero as 0"},
         0,
         "create default Zero as 0\nGO\n\n"},
        {"rule",
         OBJ_RULE,
         u"Positive",
         {u"CREATE RULE Positive AS @v > 0"},
         0,
         "CREATE RULE Positive AS @v > 0\nGO\n\n"},
        {"pieces_joined_as_they_are",
         OBJ_PROCEDURE,
         u"P",
         {u"CREATE PROCEDURE P AS SELECT 'ab ", u" cd'"},
         0,
         "CREATE PROCEDURE P AS SELECT 'ab  cd'\nGO\n\n"},
        {"no_text",
         OBJ_PROCEDURE,
         u"Hidden",
         {},
         0,
         "<failed: Cannot retrieve source text for database object (Hidden)\r\n>"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope upper(/*lower=*/false);
        SBench bench(4);
        std::vector<std::vector<SFakeValue>> rows;
        for (const char16_t* piece : c.pieces) {
            // The blank at the end of one piece and the one at the start of the next both have to
            // survive. 'ab ' followed by ' cd' gives two blanks, so trimming the pieces would
            // alter a string literal in the source.
            rows.push_back({Text(piece)});
        }
        bench.command.AddResponse(QueryAnswer(104, 1, std::move(rows)));
        // SCRIPT_CREATE is set in every case, so SCRIPT_ALTER is tested as something added to it
        // and not as a request of its own.
        EXPECT_EQ(
            bench.Script(MakeObject(u"Shop", u"dbo", c.object_name, c.type, kOwnerOptional), SCRIPT_CREATE | c.flags),
            c.script);
    }
}

// An index object is scripted from its table's layout: its own row, after
// the USE line that comes first.
TEST(SqlServerScripts, IndexScriptWithUseLine) {
    KKeywordCaseScope upper(/*lower=*/false);
    SBench bench(4);
    // The primary key is there to show that the script picks one row of the layout by name and
    // leaves the table's other entries out.
    bench.command.AddResponse(IndexAnswer({
        {.name = u"PK_Orders", .ordinal = 1, .column = u"Id", .type = 1, .primary_key = 1, .unique = 1},
        {u"IX Cust", 1, u"Cust"},
    }));
    SDbObject index;
    // An index needs its table as well as its own name; the layout is read for Orders and then
    // searched for IX Cust.
    index.Set(u"Shop", u"dbo", u"IX Cust", u"Orders", OBJ_INDEX, kOwnerOptional);
    EXPECT_EQ(bench.Script(index, SCRIPT_USE | SCRIPT_CREATE), "USE Shop\nGO\n\nCREATE INDEX [IX Cust]\n\tON Orders "
                                                               "(Cust)\nGO\n\n");
}

// ---- Action statements ------------------------------------------------------------------------------

// USE, drop, truncate and SELECT statements, each its own batch: names
// quoted where they must be, and doubled apostrophes inside the literals.
TEST(SqlServerScripts, ActionStatements) {
    struct SCase {
        const char* name;
        SDbObject object;
        DWORD flags;
        const char* script;
    };
    // The index name contains an apostrophe, so its two uses differ: doubled inside the literal of
    // the existence check, unchanged between the brackets of DROP INDEX.
    SDbObject index;
    index.Set(u"Shop", u"dbo", u"IX O'Cust", u"Orders", OBJ_INDEX, kOwnerOptional);
    const SDbObject procedure = MakeObject(u"Shop", u"dbo", u"Totals", OBJ_PROCEDURE, kOwnerOptional);
    // Quoting works in two layers: O'Neil]s becomes [O'Neil]]s] as a name, and the apostrophe is
    // doubled on top of that where the name stands in a literal. The index check compares the
    // table's id too, because index names are unique within a table and not within a database.
    // Dropping before create together with SCRIPT_ALTER gives an empty script, which is not a
    // failure. SELECT names database and owner, except for temporary tables and
    // INFORMATION_SCHEMA.
    const SCase kCases[] = {
        {"drop_table", OrdersTable(), SCRIPT_DROP, "IF OBJECT_ID (N'Orders') IS NOT NULL\n\tDROP TABLE Orders\nGO\n"},
        {"drop_table_of_another_owner", MakeObject(u"Shop", u"Sales", u"O'Neil]s", OBJ_TABLE), SCRIPT_DROP,
         "IF OBJECT_ID (N'Sales.[O''Neil]]s]') IS NOT NULL\n\tDROP TABLE Sales.[O'Neil]]s]\nGO\n"},
        {"drop_default", MakeObject(u"Shop", u"dbo", u"Zero", OBJ_DEFAULT, kOwnerOptional), SCRIPT_DROP,
         "IF OBJECT_ID (N'Zero') IS NOT NULL\n\tDROP DEFAULT Zero\nGO\n"},
        {"drop_index_of_its_table", index, SCRIPT_DROP,
         "IF EXISTS (SELECT name FROM sysindexes WHERE name = N'IX O''Cust' AND id = OBJECT_ID(N'Orders'))\n"
         "\tDROP INDEX Orders.[IX O'Cust]\nGO\n"},
        {"procedure_dropped_before_create", procedure, SCRIPT_DROP_BEFORE_CREATE,
         "IF OBJECT_ID (N'Totals') IS NOT NULL\n\tDROP PROCEDURE Totals\nGO\n"},
        {"procedure_kept_for_alter", procedure, SCRIPT_DROP_BEFORE_CREATE | SCRIPT_ALTER, ""},
        {"truncate", OrdersTable(), SCRIPT_TRUNCATE, "TRUNCATE TABLE Orders\nGO\n"},
        {"select_names_the_owner", OrdersTable(), SCRIPT_SELECT_ALL, "SELECT * FROM Shop.dbo.Orders\nGO\n"},
        {"select_temporary_table", MakeObject(u"Shop", u"", u"#Work", OBJ_TABLE, 0x1), SCRIPT_SELECT_ALL,
         "SELECT * FROM #Work\nGO\n"},
        {"select_information_schema", MakeObject(u"Shop", u"INFORMATION_SCHEMA", u"TABLES", OBJ_VIEW),
         SCRIPT_SELECT_ALL, "SELECT * FROM INFORMATION_SCHEMA.TABLES\nGO\n"},
        {"use_first", OrdersTable(), SCRIPT_USE | SCRIPT_SELECT_ALL,
         "USE Shop\nGO\n\nSELECT * FROM Shop.dbo.Orders\nGO\n"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KKeywordCaseScope upper(/*lower=*/false);
        SBench bench(4);
        // No response is added to the bench: these statements are made from the object's names
        // alone and need no catalog rows.
        EXPECT_EQ(bench.Script(c.object, c.flags), c.script);
    }
}

// ---- Execute scripts ------------------------------------------------------------------------------------

// Output parameters are declared with the names the catalog gives and
// selected after the call; the return value of a function (no name) is no
// parameter; every line ends with CR LF.
TEST(SqlServerScripts, ExecuteScriptWithOutputParameters) {
    KKeywordCaseScope upper(/*lower=*/false);
    SBench bench(4);
    // Parameter rows are cut to 11 cells, so status is the last one. 0x48 joins the output bit
    // 0x40 to the nullable bit 8. The first row has an empty name, as the return value of a
    // function has, and has to disappear from both results below.
    bench.command.AddResponse(ColumnAnswer(
        17,
        {
            {.name = u"", .type = u"int", .type_id = 56, .id = 0},
            {.name = u"@Région", .type = u"nvarchar", .type_id = 231, .length = 20, .id = 1},
            {.name = u"@Total", .type = u"decimal", .type_id = 106, .length = 12, .scale = 2, .id = 2, .status = 0x48},
            {.name = u"@Hits", .type = u"int", .type_id = 56, .length = 10, .id = 3, .status = 0x48},
        },
        11));
    SDBDataSet data_set;
    CString script;
    // One call fills both the script and data_set, which keeps the parameter rows that were read
    // for it.
    ASSERT_TRUE(bench.dialect.GenerateExecScript(
        script, &bench.command, MakeObject(u"Shop", u"dbo", u"Totals", OBJ_PROCEDURE, kOwnerOptional), data_set, 0, 0));
    // An input parameter becomes a placeholder made of its name and its type without the length,
    // to be filled in by the user. The output parameters get a DECLARE with the full type, since a
    // variable needs its length and scale, and are passed with OUT.
    EXPECT_EQ(U8(script), "DECLARE @Total DECIMAL (12, 2)\r\n"
                          "DECLARE @Hits INT\r\n"
                          "EXECUTE dbo.Totals <@Région,NVARCHAR,>, @Total OUT, @Hits OUT\r\n"
                          "SELECT \"@Total\" = @Total, \"@Hits\" = @Hits\r\n");
    // Three rows for four parameters given: the nameless one is gone. The suffix column holds the
    // complete declaration, with OUT where the status has 0x40.
    EXPECT_THAT(LayoutColumn(data_set, COLDESC_DDL_SUFFIX),
                ElementsAre("@Région NVARCHAR (20)", "@Total DECIMAL (12, 2) OUT", "@Hits INT OUT"));
}

// ---- Dependencies and key columns ---------------------------------------------------------------------

// sp_depends answers with the objects used (five columns) and the objects
// using (two), either of which may be missing; nothing found is no row.
TEST(SqlServerScripts, SpDependsResults) {
    struct SCase {
        const char* name;
        std::vector<SFakeResult> results;
        std::vector<std::string> rows; // name | type | column
    };
    // The cells are name, type, two yes/no marks and the column. The layout leaves the marks out,
    // so the fifth cell here turns up as the third one there.
    const SFakeResult uses =
        ResultOf(5, {
                        {Text(u"dbo.Customers"), Text(u"user table"), Text(u"no"), Text(u"yes"), Text(u"Name")},
                        {Text(u"dbo.Rates"), Text(u"user table"), Text(u"no"), Text(u"yes"), Text(u"Rate")},
                    });
    const SFakeResult used_by = ResultOf(2, {{Text(u"dbo.Totals"), Text(u"stored procedure")}});
    // A result with five columns is taken as the objects used, and one with two or even a single
    // column as the dependents, whatever its place in the list. Each section starts with its
    // heading and an empty row, and another empty row separates the two. A result without rows
    // writes no heading, so two empty results give an empty layout.
    const SCase kCases[] = {
        {"both",
         {uses, used_by},
         {"References||", "||", "dbo.Customers|user table|Name", "dbo.Rates|user table|Rate", "||", "Dependents||",
          "||", "dbo.Totals|stored procedure|"}},
        {"dependents_only", {used_by}, {"Dependents||", "||", "dbo.Totals|stored procedure|"}},
        {"one_column_names", {ResultOf(1, {{Text(u"dbo.Totals")}})}, {"Dependents||", "||", "dbo.Totals||"}},
        {"nothing", {}, {}},
        {"empty_results", {ResultOf(5, {}), ResultOf(2, {})}, {}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Dependencies are read through sp_depends at level 2. Level 4 uses the
        // referenced-entities query, which has a test of its own below.
        SBench bench(2);
        bench.command.AddResponse({.text = QueryMark(60), .match = EFakeMatch::Contains, .results = c.results});
        SDBDataSet data_set;
        ASSERT_TRUE(bench.dialect.RunCatalogOperation(&bench.command, OrdersTable(), data_set, OP_DEPENDENCIES, 0));
        std::vector<std::string> rows;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            // CellText would show a null cell as <null>. Turning it into an empty string keeps the
            // expected rows short, at the price that null and empty look alike in this test.
            auto cell = [&](int column) { return data_set.IsNull(row, column) ? "" : CellText(data_set, row, column); };
            rows.push_back(cell(0) + "|" + cell(1) + "|" + cell(2));
        }
        EXPECT_THAT(rows, ElementsAreArray(c.rows));
    }
}

// At level 4 the dependencies come from one query whose first cell gives the direction, 0 for
// referenced objects and 1 for referencing ones. The headings are put in while the rows are read:
// one before the first row and one when the direction turns to 1. Rows keep the order in which
// they arrive, and no further heading is expected after the second. An empty minor name and a null
// one both show as an empty cell here.
TEST(SqlServerScripts, ReferencedEntities) {
    SBench bench(4);
    // direction, schema, name, minor name, class
    bench.command.AddResponse(
        QueryAnswer(64, 5,
                    {
                        {0, Text(u"dbo"), Text(u"Customers"), Text(u"Name"), Text(u"OBJECT_OR_COLUMN")},
                        {1, Text(u"Sales"), Text(u"Totals"), Text(u""), Text(u"OBJECT_OR_COLUMN")},
                        {0, Text(u"dbo"), Text(u"Rates"), Text(nullptr), Text(u"OBJECT_OR_COLUMN")},
                    }));
    SDBDataSet data_set;
    ASSERT_TRUE(bench.dialect.RunCatalogOperation(&bench.command, OrdersTable(), data_set, OP_DEPENDENCIES, 0));
    std::vector<std::string> rows;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        auto cell = [&](int column) { return data_set.IsNull(row, column) ? "" : CellText(data_set, row, column); };
        rows.push_back(cell(0) + "|" + cell(1) + "|" + cell(2) + "|" + cell(3));
    }
    EXPECT_THAT(rows, ElementsAre("References|||", "|||", "dbo|Customers|Name|OBJECT_OR_COLUMN", "Referenced By|||",
                                  "|||", "Sales|Totals||OBJECT_OR_COLUMN", "dbo|Rates||OBJECT_OR_COLUMN"));
}

// The row key of an edit: the primary key's columns, else a unique key's,
// else the identity column; none of them gives no row.
TEST(SqlServerScripts, KeyColumnsFallBack) {
    struct SCase {
        const char* name;
        std::vector<const char16_t*> primary;
        std::vector<const char16_t*> unique;
        std::vector<const char16_t*> identity;
        std::vector<std::string> columns;
        // The number of SELECT texts expected. It pins that a later query is not run once an
        // earlier one has found columns: 1 for a primary key, 2 for a unique key and 3 when the
        // identity query is reached, with or without a result.
        int queries;
    };
    // The lower choices have rows as well wherever a higher one exists, so a wrong order of
    // preference would show up as wrong columns and not merely as a different count.
    const SCase kCases[] = {
        {"primary_key", {u"Order Id", u"Line"}, {u"Code"}, {u"Id"}, {"Order Id", "Line"}, 1},
        {"unique_key", {}, {u"Code"}, {u"Id"}, {"Code"}, 2},
        {"identity", {}, {}, {u"Id"}, {"Id"}, 3},
        {"none", {}, {}, {}, {}, 3},
    };
    auto rows_of = [](const std::vector<const char16_t*>& names) {
        std::vector<std::vector<SFakeValue>> rows;
        for (const char16_t* name : names) {
            rows.push_back({Text(name)});
        }
        return rows;
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SBench bench(4);
        // The queries for primary and unique key are told apart by the bit they test in the index
        // status, 0x800 for the primary key and 0x1000 for the unique one.
        bench.command.AddResponse({.text = u"(I.status & 0x800) = 0x800",
                                   .match = EFakeMatch::Contains,
                                   .results = {ResultOf(1, rows_of(c.primary))}});
        bench.command.AddResponse({.text = u"(I.status & 0x1000) = 0x1000",
                                   .match = EFakeMatch::Contains,
                                   .results = {ResultOf(1, rows_of(c.unique))}});
        bench.command.AddResponse(Answer(kIdentityPrefix, 1, rows_of(c.identity)));
        SDBDataSet data_set;
        ASSERT_TRUE(bench.dialect.RunCatalogOperation(&bench.command, OrdersTable(), data_set, OP_KEY_COLUMNS, 0));
        // The layout has its two columns even when no key was found, so a caller can rely on the
        // shape and has to look at the row count.
        EXPECT_EQ(data_set.GetColumnCount(), 2);
        EXPECT_THAT(LayoutColumn(data_set, 0), ElementsAreArray(c.columns));
        std::vector<std::string> queries;
        for (const std::string& text : catalog_test::ExecutedTexts(bench.command)) {
            if (text.starts_with("SELECT")) {
                queries.push_back(text);
            }
        }
        // An assertion and not an expectation, because queries[0] is read next and must exist.
        ASSERT_EQ(static_cast<int>(queries.size()), c.queries);
        // The catalog views of the table's database, whichever is current.
        EXPECT_THAT(queries[0], HasSubstr("FROM Shop..sysindexes I, Shop..sysindexkeys K"));
    }
    // A table without its database is the current database's.
    SBench bench(4);
    // The blank in the name forces brackets, which have to appear in the FROM list and inside the
    // literal given to OBJECT_ID alike.
    bench.dialect.CurrentDatabase.Assign(u"Sales Data");
    SDBDataSet data_set;
    // The object has an empty database name, and no response is registered. The operation is
    // expected to succeed all the same, since finding no key is not an error.
    ASSERT_TRUE(bench.dialect.RunCatalogOperation(&bench.command, MakeObject(u"", u"dbo", u"Orders", OBJ_TABLE),
                                                  data_set, OP_KEY_COLUMNS, 0));
    EXPECT_THAT(catalog_test::ExecutedTexts(bench.command),
                Contains(HasSubstr("FROM [Sales Data]..sysindexes I, [Sales Data]..sysindexkeys K WHERE I.id = "
                                   "OBJECT_ID(N'[Sales Data].dbo.Orders')")));
}

// A name counts as generated when it ends in the object's id written as eight hex digits, in
// either letter case. The digits are padded with zeros: 0x519C6AF has to match 0519C6AF. DF_0 with
// id 0 does not match, since a lone 0 is not eight digits, and a null name is simply not
// generated. The table scripts depend on this rule to leave such names out.
TEST(SqlServerScripts, SystemGeneratedNames) {
    struct SCase {
        const char16_t* name;
        std::int32_t id;
        bool generated;
    };
    const SCase kCases[] = {
        {u"DF__Orders__Qty__3B75D760", 0x3B75D760, true},
        {u"df__orders__qty__3b75d760", 0x3B75D760, true},
        {u"PK_Orders", 0x3B75D760, false},
        {u"CK__T__0519C6AF", 0x519C6AF, true},
        {u"DF_0", 0, false},
        {nullptr, 5, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(U8(c.name));
        EXPECT_EQ(CSQLScriptor::IsSystemGeneratedName(c.name, c.id), c.generated);
    }
}

} // namespace
