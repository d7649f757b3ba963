// The PostgreSQL object scripts on answers no server here can give: a
// Greenplum table's storage and distribution clauses, a view definition on
// one line, the sequence query of servers before 10. The scripts of real
// objects are checked against the server in
// dialects/odbc_tests/tests/pg_object_scripts_server_test.cpp.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/tests/catalog_test_support.h"

namespace {

using catalog_test::KKeywordCaseScope;
using catalog_test::MakeObject;
using ::testing::HasSubstr;
using ::testing::Not;

// Answers every statement that holds `part`.
SFakeResponse RowsFor(const char16_t* part, std::vector<SFakeColumn> columns,
                      std::vector<std::vector<SFakeValue>> rows) {
    // A fragment of the text is enough to pick the statement, so a test need not repeat the whole
    // query; both vectors are taken by value and moved on into the one result.
    return {.text = part, .match = EFakeMatch::Contains, .results = {SFakeResult(std::move(columns), std::move(rows))}};
}

// The names are made up, "cb" for index 1 up to "cp" for index 15, and say nothing about the
// content, so a reader of these results has to go by column position. The letter comes from adding
// the index to 'a', which stays within the alphabet up to a count of 25.
std::vector<SFakeColumn> TextColumns(int count) {
    std::vector<SFakeColumn> columns;
    for (int index = 1; index <= count; ++index) {
        columns.emplace_back(CString(u"c") + CString(std::u16string(1, static_cast<char16_t>(u'a' + index))));
    }
    return columns;
}

// An integer column of a table as the column query gives it.
std::vector<SFakeValue> IntegerColumn(const char16_t* name, const char16_t* position) {
    // The fifteen values stand in the order of the column query's select list, and the caller
    // pairs them with TextColumns(15). Adding a column to that query means adding a value here at
    // the same place, or the later ones shift.
    const std::monostate null;
    return {CString(name),
            CString(u"integer"),
            CString(u"int4"),
            CString(position),
            null,
            CString(u"YES"),
            null,
            CString(u"32"),
            CString(u"0"),
            CString(u"2"),
            null,
            CString(u"23"),
            CString(u"integer"),
            CString(u"0"),
            CString(u"pg_catalog")};
}

// Builds the same two-column table under several versions, distribution keys and storage options,
// and compares the whole script. The part up to the closing bracket is equal in all cases; a case
// describes only what follows it.
TEST(PostgreSqlScripts, GreenplumTableWritesStorageAndDistribution) {
    // The expected texts spell keywords in upper case, so the case is fixed before a script is
    // built.
    KKeywordCaseScope upper(/*lower=*/false);
    struct SCase {
        const char* name;
        std::int32_t version;
        // The distribution policy's value: an array of column positions as text, or null, which
        // the script turns into DISTRIBUTED RANDOMLY.
        SFakeValue key;
        std::vector<std::vector<SFakeValue>> options;
        const char* tail;
    };
    // In the first case the key {2,1,7} names positions: 2 is region and 1 is id, written in the
    // key's order and not the table's, while 7 matches no column and is left out. The checksum
    // option is left out of the WITH clause as well, and the other options keep their order with
    // names and values in upper case.
    const SCase kCases[] = {
        {"distributed_by_key_order",
         90400,
         CString(u"{2,1,7}"),
         {{CString(u"appendonly"), CString(u"true")},
          {CString(u"orientation"), CString(u"column")},
          {CString(u"compresstype"), CString(u"zlib")},
          {CString(u"compresslevel"), CString(u"5")},
          {CString(u"checksum"), CString(u"true")}},
         "\n\tWITH (OIDS = FALSE, APPENDONLY = TRUE, ORIENTATION = COLUMN, COMPRESSTYPE = ZLIB, COMPRESSLEVEL = 5)"
         "\n\tDISTRIBUTED BY (region, id);\n\n"},
        {"random_without_key",
         90400,
         std::monostate{},
         {{CString(u"appendonly"), CString(u"false")}, {CString(u"compresstype"), CString(u"quicklz")}},
         "\n\tWITH (OIDS = FALSE, APPENDONLY = FALSE, COMPRESSTYPE = QUICKLZ)\n\tDISTRIBUTED RANDOMLY;\n\n"},
        // From 12 on a table has no oids to speak of: the options stand alone.
        {"options_without_oids_from_12",
         120000,
         std::monostate{},
         {{CString(u"appendonly"), CString(u"true")}, {CString(u"compresslevel"), CString(u"3")}},
         "\n\tWITH (APPENDONLY = TRUE, COMPRESSLEVEL = 3)\n\tDISTRIBUTED RANDOMLY;\n\n"},
        {"no_clause_from_12", 120000, std::monostate{}, {}, "\n\tDISTRIBUTED RANDOMLY;\n\n"},
    };
    // Each case twice: the table's queries answered as one batch, in the
    // order the script reads them, and the batch refused, so that each query
    // is sent by itself.
    for (const SCase& c : kCases) {
        for (const bool batch : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (batch ? " batch" : " one by one"));
            const SFakeResult partition(TextColumns(4), {});
            // The positions "1" and "2" are what the distribution key refers to, so changing them
            // changes the expected DISTRIBUTED BY list.
            const SFakeResult columns(TextColumns(15), {IntegerColumn(u"id", u"1"), IntegerColumn(u"region", u"2")});
            const SFakeResult checks(TextColumns(4), {});
            // There is one row even without a key: the null is the row's value, not a missing row.
            const SFakeResult distribution(TextColumns(1), {{c.key}});
            const SFakeResult keys(TextColumns(10), {});
            const SFakeResult indexes(TextColumns(2), {});
            const SFakeResult parents(TextColumns(2), {});
            const SFakeResult storage(TextColumns(2), c.options);
            const SFakeResult comments(TextColumns(2), {});
            const SFakeResult attributes(TextColumns(2), {});
            CFakeDbCommand command(DBMS_POSTGRESQL);
            // The batch is recognised by the ";\n" that ends a statement inside it. With `once`
            // the answer is used up by the first match, so after a refusal the single queries are
            // left to the answers added below.
            SFakeResponse whole{.text = u";\n", .match = EFakeMatch::Contains, .once = true, .succeed = batch};
            if (batch) {
                // The partition key is asked for only from version 10 on. In a batch its result
                // comes first, so giving it to an older server would shift each later result by
                // one and the columns would be read from the partition's empty set.
                if (c.version >= 100000) {
                    whole.results.push_back(partition);
                }
                // The results of a batch carry no sign of the query they belong to; only this
                // order ties them together. A query added to or moved in the script's batch has to
                // be added or moved here too.
                whole.results.insert(whole.results.end(), {columns, checks, distribution, keys, indexes, parents,
                                                           storage, comments, attributes});
            }
            command.AddResponse(whole);
            // These answers have no `once`, so the order in which the single queries arrive does
            // not matter, only that each one holds its fragment.
            const auto one = [&command](const char16_t* part, const SFakeResult& result) {
                command.AddResponse({.text = part, .match = EFakeMatch::Contains, .results = {result}});
            };
            // Registered for the older version too, where the query is not sent; the count of
            // executed statements below would show it if it were.
            one(u"pg_get_partkeydef", partition);
            one(u"AS character_maximum_length", columns);
            one(u"pg_get_constraintdef", checks);
            one(u"gp_distribution_policy", distribution);
            one(u"AS constraint_type", keys);
            one(u"pg_get_indexdef", indexes);
            one(u"pg_inherits", parents);
            one(u"pg_options_to_table", storage);
            one(u"pg_description", comments);
            one(u"SET UNLOGGED", attributes);
            CPostgreSqlScriptor dialect;
            // No session is opened here, so what a connection would find out is set by hand. The
            // version is the server's number form: 90400 is 9.4 and 120000 is 12.
            dialect.IsGreenplum = true;
            dialect.ServerVersionNumber = c.version;
            SDBDataSet data_set;
            const char16_t* script =
                dialect.BuildObjectScript(&command, MakeObject(u"sales", u"sales", u"facts", OBJ_TABLE), data_set,
                                          SCRIPT_CREATE, /*layout_flags=*/0);
            ASSERT_NE(script, nullptr);
            // The types line up one blank after the longest name: "region" takes six characters
            // and a blank, so "id" is followed by five blanks to reach the same column.
            EXPECT_EQ(U8(script),
                      std::string("CREATE TABLE facts\n\t(\n\tid     INTEGER,\n\tregion INTEGER\n\t)") + c.tail);
            // The batch is one statement; refused, every query follows by itself.
            const int queries = c.version >= 100000 ? 10 : 9;
            // A batch that succeeds must make the single queries needless. Refused, it still
            // counts as one call: at 90400 that gives 1 + 9 = 10 calls, at 120000 it gives 1 + 10
            // = 11.
            EXPECT_EQ(command.GetCounts()->Get(EFakeCall::Execute), batch ? 1 : 1 + queries);
        }
    }
}

// A definition on one line gets a line break before each FROM keyword; a
// FROM in a literal or a quoted name is text.
TEST(PostgreSqlScripts, ViewBreaksLinesOnlyBeforeFromKeywords) {
    KKeywordCaseScope upper(/*lower=*/false);
    CFakeDbCommand command(DBMS_POSTGRESQL);
    // The definition holds five FROMs: one in a literal, one as a quoted alias, one in a subquery,
    // the main one, and one inside the last literal. Only the third and fourth are keywords, and
    // the subquery's depth makes no difference.
    command.AddResponse(RowsFor(
        u"pg_get_viewdef", TextColumns(1),
        {{CString(u"SELECT 'FROM' AS a, x AS \"FROM\", (SELECT 1 FROM u) AS b FROM t WHERE x <> 'a FROM b';")}}));
    CPostgreSqlScriptor dialect;
    SDBDataSet data_set;
    const char16_t* script = dialect.BuildObjectScript(&command, MakeObject(u"sales", u"sales", u"v", OBJ_VIEW),
                                                       data_set, SCRIPT_CREATE, /*layout_flags=*/0);
    ASSERT_NE(script, nullptr);
    // The line feed replaces the blank before the keyword and does not add to it. The definition's
    // own semicolon ends the statement, so the script must not write a second one.
    EXPECT_EQ(U8(script),
              "CREATE OR REPLACE VIEW v AS\n"
              "SELECT 'FROM' AS a, x AS \"FROM\", (SELECT 1\nFROM u) AS b\nFROM t WHERE x <> 'a FROM b';\n\n");
}

// Sequences keep their limits in pg_sequence from version 10 on; before,
// the sequence itself answers.
TEST(PostgreSqlScripts, SequenceQueryFollowsServerVersion) {
    KKeywordCaseScope upper(/*lower=*/false);
    struct SCase {
        const char* name;
        std::int32_t version;
        const char* asked;
        const char* not_asked;
    };
    // Each version is checked both ways: for the fragment of its own query and for the absence of
    // the other's, so a query that mixed the two sources would fail.
    const SCase kCases[] = {
        {"nine_six", 90600, "SELECT min_value, max_value", "pg_sequence"},
        {"ten", 100000, "pg_catalog.pg_sequence s WHERE s.seqrelid = 'sales.tickets'::regclass", "min_value"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeDbCommand command(DBMS_POSTGRESQL);
        // One answer is set up for both versions, with the same seven values. 9223372036854775807
        // is the largest signed 64-bit number, the upper limit of an ascending bigint sequence
        // that was given none.
        command.AddResponse(RowsFor(u"FROM sales.tickets", TextColumns(7),
                                    {{CString(u"1"), CString(u"9223372036854775807"), CString(u"1"), CString(u"1"),
                                      CString(u"1"), CString(u"0"), CString(u"0")}}));
        CPostgreSqlScriptor dialect;
        dialect.ServerVersionNumber = c.version;
        SDBDataSet data_set;
        const char16_t* script = dialect.BuildObjectScript(
            &command, MakeObject(u"sales", u"sales", u"tickets", OBJ_SEQUENCE), data_set, SCRIPT_CREATE, 0);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(U8(script), "CREATE SEQUENCE tickets;\n\n") << "default limits write nothing";
        // Has to be an ASSERT: front() on an empty list is undefined, and a second statement would
        // mean that another query had been sent beside the one checked here.
        ASSERT_EQ(command.GetExecuted().size(), 1u);
        const std::string sent = U8(command.GetExecuted().front().View());
        EXPECT_THAT(sent, HasSubstr(c.asked));
        EXPECT_THAT(sent, Not(HasSubstr(c.not_asked)));
    }
}

// The catalog columns of newer servers are asked for only where they exist.
TEST(PostgreSqlScripts, CatalogQueriesFollowServerVersion) {
    // Only the text of the queries is looked at; there is no command, and nothing is sent or
    // answered.
    struct SCase {
        const char* name;
        std::int32_t version;
        int operation;
        std::vector<const char*> asked;
        std::vector<const char*> not_asked;
    };
    // The cases sit on both sides of a version step, such as 110000 and 120000 for relhasoids or
    // 90300 and 90400 for the parameter default. Where a server lacks a column, the query selects
    // NULL, '' or 0 in its place, under the same alias where one is given, so the result keeps its
    // shape for the code that reads it.
    const SCase kCases[] = {
        {"columns_nine_zero",
         90000,
         OP_COLUMNS,
         {"NULL AS collation", "(SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = 'sales') AND "
                               "c.relname = 'f')"},
         {"attcollation", "to_regclass", "<:"}},
        {"columns_nine_six",
         90600,
         OP_COLUMNS,
         {"'' AS identity", "'' AS generated", "WHERE co.oid = a.attcollation) END AS collation",
          "a.attrelid = pg_catalog.to_regclass('\"sales\".\"f\"')"},
         {"attidentity", "<:"}},
        {"columns_eleven", 110000, OP_COLUMNS, {"a.attidentity AS identity", "'' AS generated"}, {"<:"}},
        {"columns_fifteen", 150000, OP_COLUMNS, {"a.attidentity AS identity", "a.attgenerated AS generated"}, {}},
        {"objects_eleven", 110000, OP_OBJECTS, {"CASE WHEN c.relhasoids THEN 1 ELSE 0 END"}, {"pg_attribute", "<:"}},
        {"objects_twelve", 120000, OP_OBJECTS, {"c.oid::bigint,\n       0\n"}, {"relhasoids", "pg_attribute", "<:"}},
        {"parameters_nine_three", 90300, OP_FUNCTION_PARAMETERS, {"NULL AS parameter_default"}, {"arg_default"}},
        {"parameters_nine_four",
         90400,
         OP_FUNCTION_PARAMETERS,
         {"pg_get_function_arg_default(p.oid, a.position) AS parameter_default"},
         {"<:"}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CPostgreSqlScriptor dialect;
        dialect.ServerVersionNumber = c.version;
        dialect.VersionLevel = 1;
        // One object serves all operations: the column queries take its schema and name, hence the
        // 'sales' and 'f' in the expected fragments, although it is a function.
        SDbObject routine = MakeObject(u"sales", u"sales", u"f", OBJ_FUNCTION);
        // A routine keeps its specific name, the name followed by an underscore and the oid, in
        // the parent field; this tells overloads of one name apart.
        routine.SetParent(u"f_16400");
        const char16_t* query = dialect.GetObjectQuery(routine, c.operation);
        // Stops the case before a null pointer is converted to text.
        ASSERT_NE(query, nullptr);
        const std::string text = U8(query);
        for (const char* part : c.asked) {
            EXPECT_THAT(text, HasSubstr(part));
        }
        for (const char* part : c.not_asked) {
            EXPECT_THAT(text, Not(HasSubstr(part)));
        }
    }
}

} // namespace
