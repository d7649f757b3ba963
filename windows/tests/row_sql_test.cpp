// SQL written from result rows, as golden text per dialect: the statements
// name the rows they came from with literals that read back as the stored
// values, whatever the display format or the decimal separator, and the
// table is the one the query's own FROM names.

#include "windows/row_sql.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbaccess/data_set.h"
#include "dialects/create_scriptor.h"
#include "dialects/sql_scriptor.h"
#include "foundation/fixed_string.h"
#include "grid/export/cell_sql_literal.h"
#include "tests/support/utf_text.h"

namespace {

// id INT, Name TEXT, price DOUBLE shown with 2 decimals; three rows, the
// last with NULLs.
class RowSqlTest : public ::testing::TestWithParam<DBMS_TYPE> {
protected:
    // Rebuilds the dialect and the three rows for each test, so a test may change the context or
    // the separators without affecting the next. The ASSERT ends the setup before a null dialect
    // can be dereferenced.
    void SetUp() override {
        m_dialect = CreateScriptor(GetParam());
        ASSERT_NE(m_dialect, nullptr);
        m_set.AddColumn(DSV_INT, u"id");
        m_set.AddColumn(DSV_TEXT, u"Name");
        m_set.AddColumn(DSV_DOUBLE, u"price");
        // Two display decimals are fewer than 2.345 needs, so a statement built from the displayed
        // text would fail the exact comparisons below.
        m_set.SetColumnDecimals(2, 2);
        m_set.SetColumnTypeName(0, u"integer");
        m_set.SetColumnTypeName(1, u"varchar(20)");
        m_set.SetColumnTypeName(2, u"double precision");
        AddRow(1, u"O'Hara", 2.345);
        // The sum is stored as 0.30000000000000004, not 0.3, which makes it a value that only a
        // full 17-digit literal reproduces.
        AddRow(2, u"b", 0.1 + 0.2);
        const int row = m_set.AddRow();
        m_set.SetInt(row, 0, 3);
        m_set.SetNull(row, 1);
        m_set.SetNull(row, 2);
        // The context holds plain pointers into the fixture, so the dialect and the data set must
        // outlive its use.
        m_context.dialect = m_dialect.get();
        m_context.data = &m_set;
        m_context.table = u"t";
        // The SELECT list comes from these columns, not from the selection: a selection of columns
        // 0 and 1 still lists price.
        m_context.grid_columns = {0, 1, 2};
    }
    // The separators are shared state outside the fixture, so they are put back even when a test
    // with comma decimals fails.
    void TearDown() override {
        SetSeparatorChars(u'.', u',');
    }
    void AddRow(int id, const char16_t* name, double price) {
        const int row = m_set.AddRow();
        m_set.SetInt(row, 0, id);
        m_set.SetText(row, 1, name);
        m_set.SetDouble(row, 2, price);
    }
    // The dialect's quoted form of the mixed-case column.
    std::string Name() {
        // Asking the dialect for the quotes lets one golden text serve all three parameters.
        return U8(m_dialect->QuoteIdentifier(u"Name", u'\0'));
    }
    std::string End() {
        return U8(RowSqlStatementEnd(*m_dialect));
    }

    std::unique_ptr<CSQLScriptor> m_dialect;
    SDBDataSet m_set;
    SRowSqlContext m_context;
};

TEST_P(RowSqlTest, SelectOfTwoByTwoSelectionIsTwoGroupsJoinedByOr) {
    CString out;
    // A rectangle is written columns first, then rows, both as zero-based indexes. Here each row
    // becomes a parenthesised AND group over id and Name.
    AppendRowSelect(m_context, {{0, 1}, {0, 1}}, out);
    EXPECT_EQ(U8(out), "SELECT id, " + Name() + ", price\nFROM t\nWHERE (id = 1 AND " + Name() +
                           " = 'O''Hara')\n\tOR (id = 2 AND " + Name() + " = 'b')" + End());
}

TEST_P(RowSqlTest, ListsOnLinesAndBreaksAroundAnd) {
    // With both bits set, each list item gets its own tabbed line with a leading comma, and AND
    // starts a new line.
    m_context.layout = 0x2 | 0x8;
    CString out;
    // Row index 2 is the row with id 3. Its price is NULL, so the condition must be IS NULL,
    // because "= NULL" matches nothing in SQL.
    AppendRowSelect(m_context, {{0, 2}, {2}}, out);
    EXPECT_EQ(U8(out), "SELECT\n\tid\n\t, " + Name() + "\n\t, price\nFROM t\nWHERE id = 3\nAND price IS NULL" + End());
}

TEST_P(RowSqlTest, InsertOf250RowsArrivesInPiecesOf100And100And50) {
    SRowSqlRect rect{{0, 1, 2}, {}};
    for (int row = 0; row < 250; ++row) {
        // The indexes cycle through 0, 1, 2, so the three stored rows yield 250 entries. Repeated
        // rows are not merged.
        rect.rows.push_back(row % 3);
    }
    std::vector<int> pieces;
    WriteRowInserts(m_context, rect, [&](CString& text) {
        int statements = 0;
        // Searching from at + 1 steps past the match just counted; a negative result ends the
        // loop.
        for (int at = text.Find(u"INSERT INTO"); at >= 0; at = text.Find(u"INSERT INTO", at + 1)) {
            ++statements;
        }
        pieces.push_back(statements);
        // Clearing the buffer keeps an earlier piece's statements out of the next count.
        text.Empty();
    });
    EXPECT_EQ(pieces, (std::vector<int>{100, 100, 50}));
}

TEST_P(RowSqlTest, InsertDeleteAndKeyedStatements) {
    CString insert;
    WriteRowInserts(m_context, {{0, 1, 2}, {0, 2}}, [&](CString& text) { insert += text; });
    EXPECT_EQ(U8(insert), "INSERT INTO t (id, " + Name() + ", price)\nVALUES (1, 'O''Hara', 2.345)" + End() +
                              "INSERT INTO t (id, " + Name() + ", price)\nVALUES (3, NULL, NULL)" + End());

    CString keyed;
    // The rectangle gives the columns to set and the last list gives the key columns: row 1 sets
    // Name and price where id = 2.
    AppendKeyedStatements(m_context, {{1, 2}, {1}}, {0}, /*update=*/true, keyed);
    // Appends to the same string. For a DELETE the WHERE uses the key columns alone, and row 2's
    // NULL Name turns into IS NULL.
    AppendKeyedStatements(m_context, {{1}, {2}}, {0, 1}, /*update=*/false, keyed);
    EXPECT_EQ(U8(keyed), "UPDATE t\nSET " + Name() + " = 'b'\n\t, price = 0.30000000000000004\nWHERE id = 2" + End() +
                             "DELETE FROM t\nWHERE id = 3 AND " + Name() + " IS NULL" + End());

    CString remove;
    // With a single column each row is one bare condition, so the OR needs no parentheses.
    AppendRowDelete(m_context, {{2}, {0, 1}}, remove);
    EXPECT_EQ(U8(remove), "DELETE FROM t\nWHERE price = 2.345\n\tOR price = 0.30000000000000004" + End());
}

TEST_P(RowSqlTest, WhereInCreateTableAndColumnLists) {
    CString out;
    // A refusal must also leave the output untouched, which the next check confirms.
    EXPECT_FALSE(AppendWhereIn(m_context, {{0, 1}, {0, 1}}, out)) << "two columns make no IN list";
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(AppendWhereIn(m_context, {{1}, {0, 1, 2}}, out));
    EXPECT_EQ(U8(out), "WHERE " + Name() + " IN ('O''Hara', 'b', NULL)");

    CString create;
    // Column types are the stored type names, and the table is a placeholder rather than the
    // context's "t".
    AppendCreateTable(m_context, {0, 1, 2}, create);
    EXPECT_EQ(U8(create), "CREATE TABLE <table_name>\n\t(\n\tid integer,\n\t" + Name() +
                              " varchar(20),\n\tprice double precision\n\t)\n");

    CString order;
    // The names follow the order of the passed list, {1, 0}, not the order of the data set.
    AppendColumnList(m_context, {1, 0}, u"ORDER BY ", order);
    EXPECT_EQ(U8(order), "ORDER BY " + Name() + ", id");
}

// Under a comma-decimal setting, with the column shown at two decimals, every
// number of the generated SQL still reads back as the stored value.
TEST_P(RowSqlTest, NumbersUseTheirShortestRoundTripDigitsWithAPoint) {
    SetSeparatorChars(u',', u'.');
    SDBDataSet set;
    set.AddColumn(DSV_DOUBLE, u"price");
    set.SetColumnDecimals(0, 2);
    set.AddColumn(DSV_TEXT, u"amount");
    // The flag makes this text column's value appear without quotes, and its trailing zero
    // survives: 1234.50.
    set.AddColumnFlags(1, kColumnNumericText);
    set.AddColumn(DSV_INT64, u"big");
    const int row = set.AddRow();
    set.SetDouble(row, 0, 2.345);
    set.SetText(row, 1, u"1234.50");
    // Too large for 32 bits, so a narrowed integer would show up in the text.
    set.SetInt64(row, 2, 1234567890123LL);
    m_context.data = &set;
    CString out;
    WriteRowInserts(m_context, {{0, 1, 2}, {0}}, [&](CString& text) { out += text; });
    EXPECT_EQ(U8(out), "INSERT INTO t (price, amount, big)\nVALUES (2.345, 1234.50, 1234567890123)" + End());

    // These cover a 17-digit fraction, a tiny exponent, a negative value and a large magnitude,
    // all written in turn to the same cell.
    for (double value : {0.1 + 0.2, 1e-300, -123456789.125, 5e22}) {
        set.SetDouble(row, 0, value);
        CString literal;
        AppendCellSqlLiteral(*m_dialect, set, row, 0, literal);
        EXPECT_EQ(literal.Find(u','), -1) << U8(literal);
        // Exact equality is intended: the literal must parse back to the identical double, not a
        // close one.
        EXPECT_EQ(std::stod(U8(literal)), value) << U8(literal);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, RowSqlTest, ::testing::Values(DBMS_POSTGRESQL, DBMS_MYSQL, DBMS_SQLITE),
                         [](const ::testing::TestParamInfo<DBMS_TYPE>& info) {
                             // Test names must be unique within the suite, so a further dialect
                             // needs its own case here; the default would repeat "SQLite".
                             switch (info.param) {
                             case DBMS_POSTGRESQL:
                                 return std::string("PostgreSQL");
                             case DBMS_MYSQL:
                                 return std::string("MariaDB");
                             default:
                                 return std::string("SQLite");
                             }
                         });

struct STableCase {
    const char* name;
    const char16_t* query;
    const char* table; // "" when the query names no single table
};

// A table is returned only when the outermost query reads from exactly one. A join, a comma list,
// a UNION or a derived table at that level gives an empty name, while the same constructs inside a
// parenthesised subquery are ignored. So "orders WHERE id IN (SELECT a FROM b JOIN c ...)" still
// gives orders. Owner and quotes are kept as written, and an alias is dropped.
TEST(FindQueryTableName, TheFromKeywordOutsideStringsCommentsAndLongerNames) {
    static const STableCase kCases[] = {
        {"plain", u"SELECT * FROM customers", "customers"},
        {"from_inside_a_string", u"SELECT 'from orders' AS x, * FROM customers", "customers"},
        {"from_inside_a_comment", u"/* from orders */ SELECT * -- from orders\nFROM customers WHERE id = 1",
         "customers"},
        {"longer_names", u"SELECT fromage, x_from FROM customers", "customers"},
        {"quoted_column_named_from", u"SELECT \"from\", `from` FROM customers", "customers"},
        {"subquery_in_the_select_list", u"SELECT (SELECT max(id) FROM orders), c.* FROM customers c", "customers"},
        {"owner_and_quotes", u"select * from public.\"Order Lines\" ol where ol.id > 2", "public.\"Order Lines\""},
        {"lower_case_and_tab", u"select *\nfrom\tcustomers;", "customers"},
        {"join", u"SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id", ""},
        {"left_join", u"SELECT * FROM orders o LEFT OUTER JOIN customers c ON c.id = o.customer_id", ""},
        {"comma_join", u"SELECT * FROM orders, customers", ""},
        {"join_inside_a_where_subquery", u"SELECT * FROM orders WHERE id IN (SELECT a FROM b JOIN c ON 1 = 1)",
         "orders"},
        {"derived_table", u"SELECT * FROM (SELECT 1 AS a) s", ""},
        {"union_after_a_where", u"SELECT id FROM orders WHERE id > 2 UNION SELECT id FROM archive", ""},
        {"union_inside_a_subquery", u"SELECT * FROM orders WHERE id IN (SELECT 1 UNION SELECT 2)", "orders"},
        {"no_from", u"SELECT 1", ""},
        {"from_only_in_a_string", u"SELECT 'FROM customers'", ""},
    };
    for (const STableCase& c : kCases) {
        // The case name is printed on failure, since the loop would otherwise not show which query
        // broke.
        EXPECT_EQ(U8(FindQueryTableName(c.query, nullptr)), c.table) << c.name;
    }
}

} // namespace
