// The back end through the real drivers: SQLite on a fresh file (suite
// OdbcSqlite), and the throw-away PostgreSQL and MariaDB servers of the test
// run (OdbcPg, OdbcMariaDb; skipped when run without them). Each behaviour is
// one check shared by the suites that can show it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dbaccess/odbc/odbc_discovery.h"
#include "dbaccess/odbc/tests/odbc_test_support.h"
#include "foundation/lang_text.h"
#include "platform/core/dynamic_library.h"
#include "tests/support/server_env.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One expected cell of the type-family table, rendered as CellText does.
struct STypeCell {
    const char* column;
    DSV_TYPE kind;
    std::string shown;
};

// What differs between the servers.
struct SServerProfile {
    DBMS_TYPE type;
    const char16_t* drivers;
    // The type-family table: its definition, one row of values, and the cells
    // expected back (a second row of NULLs is added by the check).
    const char* create_types;
    const char* insert_types;
    std::vector<STypeCell> cells;
    // A statement failing on its third line, and what the driver says.
    const char* state_of_syntax_error;
    int line_of_syntax_error; // 1 when the driver names no line
    // Two results from one statement; its set-up, if any.
    const char* create_two_results;
    const char* two_results;
    // A statement that runs for 30 seconds, and a question another session
    // answers with a count above 0 while it runs.
    const char* sleep;
    const char* sleeping;
    // 1500 rows of (id, name varchar(40), amount double, stamp timestamp),
    // and the rows per fetch the back end chooses for them.
    const char* fill_rows;
    int rowset_rows_wanted; // 1: a row at a time, >1: rowsets
};

const std::string kLongText = [] {
    std::string text;
    for (int unit = 0; unit < 100000; ++unit) {
        text += "\xC3\xA9"; // é
    }
    return text;
}();
constexpr const char* kNonAscii =
    "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xE2\x9C\x93 \xF0\x9D\x84\x9E";

const SServerProfile kSqlite = {
    DBMS_SQLITE,
    u"SQLite3;libsqlite3odbc.so",
    "CREATE TABLE tw_types (id int, c_int int, c_bigint bigint, c_decimal numeric(12,3), c_double double, "
    "c_text varchar(40), c_long text, c_binary blob, c_date date, c_time time, c_stamp timestamp)",
    "INSERT INTO tw_types VALUES (1, 9223372036854775807, 9007199254740993, 12345.678, 0.1, "
    "'\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xE2\x9C\x93 \xF0\x9D\x84\x9E', "
    "replace(hex(zeroblob(100000)), '00', '\xC3\xA9'), x'00ff10', '2024-02-29', '13:14:15', "
    "'2024-02-29 13:14:15.123')",
    // SQLite keeps 64 bits in a column declared int, as in any other; a
    // NUMERIC is read as the text of its number, which a double would round.
    {{"c_int", DSV_INT64, "9223372036854775807"},
     {"c_bigint", DSV_INT64, "9007199254740993"},
     {"c_decimal", DSV_TEXT, "12345.678"},
     {"c_double", DSV_DOUBLE, "0.1"},
     {"c_text", DSV_TEXT, kNonAscii},
     {"c_long", DSV_TEXT, kLongText},
     // The driver calls a blob SQL_BINARY, which is read as text: its literal.
     {"c_binary", DSV_TEXT, "X'00FF10'"},
     {"c_date", DSV_DATETIME, "2024-02-29 00:00:00.000000"},
     {"c_time", DSV_DATETIME, "0000-00-00 13:14:15.000000"},
     {"c_stamp", DSV_DATETIME, "2024-02-29 13:14:15.123000"}},
    "HY000",
    1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "CREATE TABLE tw_wide (id int, name varchar(40), amount double, stamp timestamp); "
    "INSERT INTO tw_wide WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < 1500) "
    "SELECT x, 'name ' || hex(randomblob(16)), x * 1.25, datetime('2024-01-01', '+' || x || ' seconds') FROM g",
    1,
};

const SServerProfile kPostgreSql = {
    DBMS_POSTGRESQL,
    u"PostgreSQL Unicode;psqlodbcw.so",
    "CREATE TEMPORARY TABLE tw_types (id int, c_int int, c_bigint bigint, c_decimal numeric(12,3), "
    "c_double double precision, c_nan double precision, c_text varchar(40), c_long text, c_binary bytea, "
    "c_date date, c_time time, c_stamp timestamp)",
    "INSERT INTO tw_types VALUES (1, 42, 9007199254740993, 12345.678, 0.1, 'NaN', "
    "'\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xE2\x9C\x93 \xF0\x9D\x84\x9E', "
    "repeat('\xC3\xA9', 100000), '\\x00ff10', '2024-02-29', '13:14:15.123456', '2024-02-29 13:14:15.123456')",
    {{"c_int", DSV_INT, "42"},
     {"c_bigint", DSV_INT64, "9007199254740993"},
     {"c_decimal", DSV_TEXT, "12345.678"},
     {"c_double", DSV_DOUBLE, "0.1"},
     {"c_nan", DSV_DOUBLE, "nan"},
     {"c_text", DSV_TEXT, kNonAscii},
     {"c_long", DSV_TEXT, kLongText},
     {"c_binary", DSV_BINARY, "00ff10"},
     // Dates and times as the server writes them (they reach beyond a date-time).
     {"c_date", DSV_TEXT, "2024-02-29"},
     {"c_time", DSV_TEXT, "13:14:15.123456"},
     {"c_stamp", DSV_TEXT, "2024-02-29 13:14:15.123456"}},
    "42601",
    1,
    nullptr,
    "SELECT 1 AS a; SELECT 'b' AS b, 2 AS c",
    "SELECT pg_sleep(30)",
    "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'",
    "CREATE TABLE tw_wide AS SELECT g AS id, CAST('name ' || md5(g::text) AS varchar(40)) AS name, "
    "g * 1.25::double precision AS amount, timestamp '2024-01-01' + g * interval '1.5 second' AS stamp "
    "FROM generate_series(1, 1500) g",
    512,
};

const SServerProfile kMariaDb = {
    DBMS_MYSQL,
    u"MariaDB Unicode;MySQL;libmaodbc.so",
    "CREATE TEMPORARY TABLE tw_types (id int, c_int int, c_bigint bigint, c_decimal decimal(12,3), "
    "c_double double, c_text varchar(40), c_long longtext, c_binary varbinary(16), c_date date, c_time time(6), "
    "c_stamp datetime(6)) CHARACTER SET utf8mb4",
    "INSERT INTO tw_types VALUES (1, 42, 9007199254740993, 12345.678, 0.1, "
    "'\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xE2\x9C\x93 \xF0\x9D\x84\x9E', "
    "repeat('\xC3\xA9', 100000), x'00ff10', '2024-02-29', '13:14:15.123456', '2024-02-29 13:14:15.123456')",
    {{"c_int", DSV_INT, "42"},
     {"c_bigint", DSV_INT64, "9007199254740993"},
     {"c_decimal", DSV_TEXT, "12345.678"},
     {"c_double", DSV_DOUBLE, "0.1"},
     {"c_text", DSV_TEXT, kNonAscii},
     {"c_long", DSV_TEXT, kLongText},
     {"c_binary", DSV_BINARY, "00ff10"},
     {"c_date", DSV_TEXT, "2024-02-29"},
     {"c_time", DSV_TEXT, "13:14:15.123456"},
     {"c_stamp", DSV_TEXT, "2024-02-29 13:14:15.123456"}},
    "42000",
    3,
    "CREATE OR REPLACE PROCEDURE tw_two() BEGIN SELECT 1 AS a; SELECT 'b' AS b, 2 AS c; END",
    "CALL tw_two()",
    "SELECT SLEEP(30)",
    "SELECT count(*) FROM information_schema.processlist WHERE state = 'User sleep'",
    "CREATE TABLE tw_wide (id int, name varchar(40), amount double, stamp datetime(6)) "
    "SELECT seq AS id, concat('name ', md5(seq)) AS name, seq * 1.25 AS amount, "
    "timestamp'2024-01-01 00:00:00' + interval (seq * 1500000) microsecond AS stamp FROM seq_1_to_1500",
    1,
};

std::string Hex(const BYTE* bytes, int count) {
    std::string text;
    char pair[3];
    for (int byte_idx = 0; byte_idx < count; ++byte_idx) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[byte_idx]);
        text += pair;
    }
    return text;
}

// A cell as an SQL literal: its value and its class (a text quoted, a blob
// as X'..', a number bare).
std::string LiteralOf(SDBDataSet& data_set, int row, int column) {
    CString literal;
    data_set.FormatCell(row, column, kExportSqlLiteral, literal, u'\'', u'\'');
    return Utf16ToUtf8(literal.View());
}

// Every cell as an SQL literal: a space between a row's values, '|' between
// rows.
std::string LiteralsOf(SDBDataSet& data_set) {
    std::string literals;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        for (int column = 0; column < data_set.GetColumnCount(); ++column) {
            literals += (column > 0 ? " " : row > 0 ? "|" : "") + LiteralOf(data_set, row, column);
        }
    }
    return literals;
}

// One cell in a form that says its value exactly and does not depend on the
// display settings.
std::string CellText(SDBDataSet& data_set, int row, int column) {
    if (data_set.IsNull(row, column)) {
        return "NULL";
    }
    char text[64];
    switch (data_set.GetColumnType(column)) {
    case DSV_INT:
        return std::to_string(data_set.GetInt(row, column));
    case DSV_INT64:
        return std::to_string(data_set.GetInt64(row, column));
    case DSV_DOUBLE: {
        const double value = data_set.GetDouble(row, column);
        if (std::isnan(value)) {
            return "nan";
        }
        std::snprintf(text, sizeof text, "%.15g", value);
        return text;
    }
    case DSV_DATETIME: {
        const SDateTime value = data_set.GetDateTime(row, column);
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%06u", value.Year(), value.Month(), value.Day(),
                      value.Hour(), value.Minute(), value.Second(), value.Microsecond());
        return text;
    }
    case DSV_BINARY: {
        int count = 0;
        const BYTE* bytes = data_set.GetBinary(row, column, count);
        return Hex(bytes, count);
    }
    default:
        return U8(data_set.GetText(row, column));
    }
}

std::u16string Sql(const char* text) {
    return U16(text);
}

class COdbcServerTest : public ::testing::Test {
protected:
    // Connects the main command; the server (if any) is in m_env.
    void Open(const SServerProfile& profile) {
        m_profile = &profile;
        m_command = ConnectAs(U16(m_env.user), U16(m_env.password));
        ASSERT_NE(m_command, nullptr);
    }

    std::unique_ptr<CODBCDynamic> NewCommand() const {
        return std::make_unique<CODBCDynamic>(m_profile->type, CString(m_profile->drivers));
    }

    // A connected command, or null with the reasons in a test failure.
    std::unique_ptr<CODBCDynamic> ConnectAs(const std::u16string& user, const std::u16string& password) {
        auto command = NewCommand();
        CString secret(password);
        bool connected;
        if (m_profile->type == DBMS_SQLITE) {
            connected =
                command->Connect(u"", U16(m_config.Folder().Native("tw.db")).c_str(), u"", secret, u"tests", u"");
        } else {
            const std::u16string server = U16(m_env.host + ":" + std::to_string(m_env.port));
            connected =
                command->Connect(server.c_str(), U16(m_env.database).c_str(), user.c_str(), secret, u"tests", u"");
        }
        if (!connected) {
            ADD_FAILURE() << "connect: " << MessagesOf(*command);
            return nullptr;
        }
        return command;
    }

    void Run(const char* sql) {
        ASSERT_TRUE(RunStatement(*m_command, Sql(sql).c_str())) << sql << "\n" << MessagesOf(*m_command);
    }

    void CheckTypeFamilies();
    void CheckDiagnostics();
    void CheckSeveralResults();
    void CheckRowCounts();
    void CheckBaseTables(const std::string& owner, bool single_float);
    void CheckCatalogCalls(const char* schema_column_value);
    void CheckParameters();
    void CheckBlocksAndText();
    void CheckCancel(const std::function<void()>& wait_until_running);
    void CheckCancelAtEveryMoment();
    void CheckBadPassword(const char* server_says);
    void CheckRowsets();
    void CheckConnectionLost(const char* own_session_query, const char* end_session_format);
    void CheckLongLabels(const std::vector<int>& lengths, const std::u16string& pattern);

    SOdbcTestConfig m_config;
    SServerEnv m_env;
    const SServerProfile* m_profile = nullptr;
    std::unique_ptr<CODBCDynamic> m_command;
};

// Each column names the table and schema (or database) the server read it
// from, with the name's case as created; a computed column names none. A
// single-precision column says so.
void COdbcServerTest::CheckBaseTables(const std::string& owner, bool single_float) {
    Run("DROP TABLE IF EXISTS \"Tw Base\"");
    Run("CREATE TABLE \"Tw Base\" (id INT, r REAL, d DOUBLE PRECISION)");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT id, r, d, id + 1 AS computed FROM \"Tw Base\"", data_set))
        << MessagesOf(*m_command);
    ASSERT_EQ(data_set.GetColumnCount(), 4);
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(U8(data_set.GetColumnBaseTable(column)), "Tw Base");
        EXPECT_EQ(U8(data_set.GetColumnBaseOwner(column)), owner);
    }
    EXPECT_EQ(U8(data_set.GetColumnBaseTable(3)), "");
    EXPECT_EQ(data_set.HasColumnFlag(1, kColumnSingleFloat), single_float);
    EXPECT_FALSE(data_set.HasColumnFlag(2, kColumnSingleFloat));
    Run("DROP TABLE \"Tw Base\"");
}

// Result columns labelled with as many characters as the server and its
// driver allow, the pattern repeated (a double quote in it): each label
// comes whole, as written.
void COdbcServerTest::CheckLongLabels(const std::vector<int>& lengths, const std::u16string& pattern) {
    std::vector<std::u16string> labels;
    std::u16string sql = u"SELECT ";
    for (const int length : lengths) {
        std::u16string label;
        while (static_cast<int>(label.size()) < length) {
            label += pattern[label.size() % pattern.size()];
        }
        label.back() = u'z'; // a blank at the end would be a label the server may trim
        std::u16string quoted;
        for (const char16_t ch : label) {
            quoted += ch == u'"' ? u"\"\"" : std::u16string(1, ch);
        }
        sql += (labels.empty() ? u"" : u", ") + std::u16string(u"1 AS \"") + quoted + u"\"";
        labels.push_back(label);
    }
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, sql.c_str(), data_set)) << MessagesOf(*m_command);
    ASSERT_EQ(data_set.GetColumnCount(), static_cast<int>(labels.size()));
    for (std::size_t column = 0; column < labels.size(); ++column) {
        SCOPED_TRACE(lengths[column]);
        EXPECT_EQ(U8(data_set.GetColumnName(static_cast<int>(column))), U8(labels[column]));
    }
}

void COdbcServerTest::CheckTypeFamilies() {
    Run(m_profile->create_types);
    Run(m_profile->insert_types);
    Run("INSERT INTO tw_types (id) VALUES (2)");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT * FROM tw_types ORDER BY id", data_set)) << MessagesOf(*m_command);
    ASSERT_EQ(data_set.GetRowCount(), 2);
    for (const STypeCell& cell : m_profile->cells) {
        SCOPED_TRACE(cell.column);
        const int column = data_set.FindColumnIndex(U16(cell.column).c_str());
        ASSERT_GE(column, 0);
        EXPECT_EQ(data_set.GetColumnType(column), cell.kind) << U8(data_set.GetColumnTypeName(column));
        const std::string shown = CellText(data_set, 0, column);
        if (cell.shown.size() > 200) {
            EXPECT_EQ(shown.size(), cell.shown.size());
            EXPECT_TRUE(shown == cell.shown) << "the long value differs";
        } else {
            EXPECT_EQ(shown, cell.shown);
        }
        EXPECT_EQ(CellText(data_set, 1, column), "NULL");
    }
    EXPECT_EQ(m_command->GetRowCount(), 2);
}

void COdbcServerTest::CheckDiagnostics() {
    EXPECT_FALSE(m_command->Execute(u"SELECT 1\nFROM\nWHERE x", DBEXEC_KEEP_ON_ERROR));
    ASSERT_FALSE(m_command->messages.empty());
    const SDbMessage& message = m_command->messages.front();
    EXPECT_EQ(message.error, 1);
    EXPECT_EQ(message.line, m_profile->line_of_syntax_error);
    EXPECT_THAT(U8(message.text), HasSubstr(std::string(". SQLSTATE ") + m_profile->state_of_syntax_error));
    EXPECT_EQ(U8(message.text).find('['), std::string::npos) << "driver names are left out";
    m_command->CloseCursor();
    // The connection goes on working.
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT 7", data_set)) << MessagesOf(*m_command);
    EXPECT_EQ(CellText(data_set, 0, 0), "7");
}

void COdbcServerTest::CheckSeveralResults() {
    if (m_profile->create_two_results != nullptr) {
        Run(m_profile->create_two_results);
    }
    ASSERT_TRUE(m_command->Execute(Sql(m_profile->two_results).c_str(), DBEXEC_KEEP_ON_ERROR))
        << MessagesOf(*m_command);
    std::vector<std::string> results;
    bool more = true;
    for (int result_idx = 0; more && result_idx < 10; ++result_idx) {
        SDBDataSet data_set;
        ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << MessagesOf(*m_command);
        // A procedure call ends with a result of its own, without columns.
        if (data_set.GetColumnCount() > 0) {
            std::string shown;
            for (int column = 0; column < data_set.GetColumnCount(); ++column) {
                shown += U8(data_set.GetColumnName(column)) + "=" + CellText(data_set, 0, column) + " ";
            }
            results.push_back(shown);
        }
        more = m_command->MoreResults();
    }
    EXPECT_FALSE(more);
    EXPECT_EQ(results, (std::vector<std::string>{"a=1 ", "b=b c=2 "}));
    m_command->CloseCursor();
}

void COdbcServerTest::CheckRowCounts() {
    Run("DROP TABLE IF EXISTS tw_dml");
    Run("CREATE TABLE tw_dml (a int)");
    struct Case {
        const char* sql;
        int rows;
    };
    const Case kCases[] = {
        {"INSERT INTO tw_dml VALUES (1), (2), (3)", 3},
        {"UPDATE tw_dml SET a = a + 10 WHERE a >= 2", 2},
        {"UPDATE tw_dml SET a = 0 WHERE a < 0", 0},
        {"DELETE FROM tw_dml", 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sql);
        SDBDataSet data_set;
        ASSERT_TRUE(RunQuery(*m_command, Sql(c.sql).c_str(), data_set)) << MessagesOf(*m_command);
        EXPECT_EQ(data_set.GetColumnCount(), 0);
        EXPECT_EQ(m_command->GetRowCount(), c.rows);
        m_command->CloseCursor();
    }
    Run("DROP TABLE tw_dml");
}

void COdbcServerTest::CheckCatalogCalls(const char* schema_column_value) {
    Run("DROP TABLE IF EXISTS tw_catalog");
    Run("CREATE TABLE tw_catalog (id int PRIMARY KEY, name varchar(20))");
    SDBDataSet tables;
    ASSERT_TRUE(RunQuery(*m_command, u"=SQLTables (NULL, NULL, tw_catalog)", tables)) << MessagesOf(*m_command);
    ASSERT_EQ(tables.GetRowCount(), 1);
    EXPECT_EQ(CellText(tables, 0, tables.FindColumnIndex(u"TABLE_NAME")), "tw_catalog");
    if (schema_column_value != nullptr) {
        EXPECT_EQ(CellText(tables, 0, tables.FindColumnIndex(u"TABLE_SCHEM")), schema_column_value);
    }
    SDBDataSet columns;
    ASSERT_TRUE(RunQuery(*m_command, u"=SQLColumns (NULL, NULL, tw_catalog)", columns)) << MessagesOf(*m_command);
    EXPECT_EQ(columns.GetRowCount(), 2);
    SDBDataSet keys;
    ASSERT_TRUE(RunQuery(*m_command, u"=SQLPrimaryKeys (NULL, NULL, tw_catalog)", keys)) << MessagesOf(*m_command);
    ASSERT_EQ(keys.GetRowCount(), 1);
    EXPECT_EQ(CellText(keys, 0, keys.FindColumnIndex(u"COLUMN_NAME")), "id");
    m_command->CloseCursor();
    Run("DROP TABLE tw_catalog");
}

void COdbcServerTest::CheckParameters() {
    EXPECT_GE(m_command->FindParameter(u":n", u"= 41 int"), 0);
    EXPECT_GE(m_command->FindParameter(u":t", u"'it''s'"), 0);
    m_command->SetParameter(u":n");
    m_command->SetParameter(u":t");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT :n + 1 AS v, ':n' AS s, :t AS t, :n AS w", data_set))
        << MessagesOf(*m_command);
    ASSERT_EQ(data_set.GetRowCount(), 1);
    EXPECT_EQ(CellText(data_set, 0, 1), ":n");
    EXPECT_EQ(CellText(data_set, 0, 2), "it''s") << "the literal's quotes are removed, nothing else";
    EXPECT_EQ(std::stoi(CellText(data_set, 0, 0)), 42);
    EXPECT_EQ(std::stoi(CellText(data_set, 0, 3)), 41);
    m_command->CloseCursor();
}

void COdbcServerTest::CheckBlocksAndText() {
    Run("DROP TABLE IF EXISTS tw_rows");
    Run("CREATE TABLE tw_rows (n int)");
    Run("INSERT INTO tw_rows VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), (11), (12)");
    ASSERT_TRUE(m_command->Execute(u"SELECT n FROM tw_rows ORDER BY n", DBEXEC_KEEP_ON_ERROR));
    std::vector<int> blocks;
    for (int block_idx = 0; block_idx < 5; ++block_idx) {
        SDBDataSet block;
        ASSERT_TRUE(m_command->Fetch(block, 5, DBFETCH_KEEP_CURSOR)) << MessagesOf(*m_command);
        blocks.push_back(block.GetRowCount());
        if (block.GetRowCount() > 0) {
            EXPECT_EQ(CellText(block, 0, 0), std::to_string(5 * block_idx + 1));
        }
        if (block.GetRowCount() < 5) {
            break;
        }
    }
    EXPECT_EQ(blocks, (std::vector<int>{5, 5, 2}));
    m_command->CloseCursor();

    // Without DBFETCH_KEEP_CURSOR the limit closes the statement.
    SDBDataSet limited;
    ASSERT_TRUE(m_command->Execute(u"SELECT n FROM tw_rows ORDER BY n", DBEXEC_KEEP_ON_ERROR));
    ASSERT_TRUE(m_command->Fetch(limited, 4, 0));
    EXPECT_EQ(limited.GetRowCount(), 4);
    EXPECT_FALSE(m_command->MoreResults());

    SDBDataSet text;
    ASSERT_TRUE(m_command->Execute(u"SELECT 'ab', 'c' UNION ALL SELECT 'de', 'f'", DBEXEC_KEEP_ON_ERROR));
    ASSERT_TRUE(m_command->Fetch(text, 0, DBFETCH_TEXT));
    ASSERT_EQ(text.GetRowCount(), 1);
    EXPECT_EQ(U8(text.GetColumnName(0)), "Text");
    EXPECT_EQ(CellText(text, 0, 0), "abcdef");
    m_command->CloseCursor();
    Run("DROP TABLE tw_rows");
}

// Rows read in rowsets, a row at a time with bound values, or value by value
// come out the same; a bound text that does not fit is read again whole.
void COdbcServerTest::CheckRowsets() {
    Run("DROP TABLE IF EXISTS tw_wide");
    // One statement at a time: the SQLite3 driver runs no more.
    const std::string fill = m_profile->fill_rows;
    for (std::size_t start = 0; start < fill.size();) {
        const std::size_t end = std::min(fill.find("; ", start), fill.size());
        Run(fill.substr(start, end - start).c_str());
        start = end + 2;
    }
    const auto fetch = [this](int most_rows, int bound_text_chars, int& rowset_rows) {
        auto command = ConnectAs(U16(m_env.user), U16(m_env.password));
        std::vector<std::string> rows;
        if (command == nullptr) {
            return rows;
        }
        command->SetRowsetLimitsForTesting(most_rows, bound_text_chars);
        SDBDataSet data_set;
        EXPECT_TRUE(RunQuery(*command, u"SELECT id, name, amount, stamp FROM tw_wide ORDER BY id", data_set))
            << MessagesOf(*command);
        rowset_rows = command->GetRowsetRows();
        EXPECT_TRUE(command->messages.empty()) << MessagesOf(*command);
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            std::string line;
            for (int column = 0; column < data_set.GetColumnCount(); ++column) {
                line += CellText(data_set, row, column) + "|";
            }
            rows.push_back(line);
        }
        return rows;
    };
    int chosen = 0;
    const std::vector<std::string> rows = fetch(512, 0, chosen);
    ASSERT_EQ(rows.size(), 1500u);
    EXPECT_EQ(chosen, m_profile->rowset_rows_wanted);
    int value_by_value = -1;
    EXPECT_EQ(fetch(0, 0, value_by_value), rows);
    EXPECT_EQ(value_by_value, 0);
    int cut = 0;
    EXPECT_EQ(fetch(512, 5, cut), rows) << "texts bound with room for 5 characters are read again";
    int small = 0;
    EXPECT_EQ(fetch(7, 0, small), rows) << "rowsets that do not divide the rows";
    Run("DROP TABLE tw_wide");
}

// Another session ends this one: the next statement fails with the driver's
// diagnostics for a session that is gone, which mark the command as lost, and
// so does every statement after it; a statement error does not mark it, and a
// new connect clears the mark. The diagnostics are reported: they are what
// the drivers give, measured.
void COdbcServerTest::CheckConnectionLost(const char* own_session_query, const char* end_session_format) {
    ASSERT_FALSE(RunStatement(*m_command, u"SELECT * FROM tw_no_such_table"));
    EXPECT_FALSE(m_command->connectionLost) << MessagesOf(*m_command);
    SDBDataSet session;
    ASSERT_TRUE(RunQuery(*m_command, Sql(own_session_query).c_str(), session)) << MessagesOf(*m_command);
    const std::string session_id = CellText(session, 0, 0);
    m_command->CloseCursor();
    auto other = ConnectAs(U16(m_env.user), U16(m_env.password));
    ASSERT_NE(other, nullptr);
    char end_session[200];
    std::snprintf(end_session, sizeof end_session, end_session_format, session_id.c_str());
    ASSERT_TRUE(RunStatement(*other, Sql(end_session).c_str())) << end_session << "\n" << MessagesOf(*other);
    for (const char* attempt : {"first", "second"}) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(RunStatement(*m_command, u"SELECT 1"));
        EXPECT_TRUE(m_command->connectionLost) << MessagesOf(*m_command);
        std::cout << "[ connection lost, " << attempt << " statement ] " << MessagesOf(*m_command);
    }
    m_command->Disconnect(/*final=*/false);
    CString password(U16(m_env.password));
    const std::u16string server = U16(m_env.host + ":" + std::to_string(m_env.port));
    ASSERT_TRUE(m_command->Connect(server.c_str(), U16(m_env.database).c_str(), U16(m_env.user).c_str(), password,
                                   u"tests", u""))
        << MessagesOf(*m_command);
    EXPECT_FALSE(m_command->connectionLost);
    EXPECT_TRUE(RunStatement(*m_command, u"SELECT 1")) << MessagesOf(*m_command);
}

// The worker runs the statement; the window thread cancels once it runs.
// Nothing asserts how long it took, only that the request ended; the time is
// reported.
void COdbcServerTest::CheckCancel(const std::function<void()>& wait_until_running) {
    std::atomic<bool> started{false};
    bool executed = false;
    bool fetched = false;
    std::thread worker([&] {
        started.store(true);
        executed = m_command->Execute(Sql(m_profile->sleep).c_str(), DBEXEC_KEEP_ON_ERROR);
        SDBDataSet data_set;
        fetched = executed && m_command->Fetch(data_set, 0, 0);
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    wait_until_running();
    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_command->Cancel());
    EXPECT_TRUE(m_command->Cancel()) << "a second cancel does nothing and says yes";
    worker.join();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled_at);
    std::cout << "[ cancel   ] the request ended " << took.count() << " ms after Cancel" << std::endl;
    RecordProperty("cancel_ms", static_cast<int>(took.count()));
    EXPECT_FALSE(executed && fetched) << "the cancelled request must fail";
    EXPECT_TRUE(HasMessage(*m_command, LangText(u"QueryCancelled"))) << MessagesOf(*m_command);
    m_command->CloseCursor();
    SDBDataSet after;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT 5", after)) << MessagesOf(*m_command);
    EXPECT_EQ(CellText(after, 0, 0), "5");

    // Stop pressed before the worker reached the statement: the statement
    // is refused as it starts, and the one after it runs.
    EXPECT_TRUE(m_command->Cancel());
    EXPECT_FALSE(m_command->Execute(Sql(m_profile->sleep).c_str(), DBEXEC_KEEP_ON_ERROR));
    EXPECT_TRUE(HasMessage(*m_command, LangText(u"QueryCancelled"))) << MessagesOf(*m_command);
    m_command->CloseCursor();
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT 6", after)) << MessagesOf(*m_command);
    EXPECT_EQ(CellText(after, 0, 0), "6");
}

// The cancel comes at every moment of the statement's start: before the
// execute, while the client sends it, as the server begins. Every round
// ends (one whose cancel the client dropped would run the sleep out), and
// the session still serves: a cancel among the driver's own steps must not
// leave it in a failed transaction.
void COdbcServerTest::CheckCancelAtEveryMoment() {
    constexpr int kRounds = 24;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> started{false};
        bool fetched = false;
        std::thread worker([&] {
            started.store(true);
            SDBDataSet data_set;
            fetched = m_command->Execute(Sql(m_profile->sleep).c_str(), DBEXEC_KEEP_ON_ERROR) &&
                      m_command->Fetch(data_set, 0, 0);
        });
        while (!started.load()) {
            std::this_thread::yield();
        }
        // From nothing to a few milliseconds, in steps of a quarter.
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (round % 12)));
        m_command->Cancel();
        worker.join();
        EXPECT_FALSE(fetched) << "round " << round;
        m_command->CloseCursor();
    }
    SDBDataSet after;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT 7", after)) << MessagesOf(*m_command);
    EXPECT_EQ(CellText(after, 0, 0), "7");
}

void COdbcServerTest::CheckBadPassword(const char* server_says) {
    auto command = NewCommand();
    CString wrong(u"not the password");
    const std::u16string server = U16(m_env.host + ":" + std::to_string(m_env.port));
    EXPECT_FALSE(
        command->Connect(server.c_str(), U16(m_env.database).c_str(), U16(m_env.user).c_str(), wrong, u"tests", u""));
    ASSERT_FALSE(command->messages.empty());
    EXPECT_EQ(command->messages.front().error, 1);
    EXPECT_THAT(MessagesOf(*command), HasSubstr(server_says));
    // The server's text runs on into the number and state, without the
    // line end some clients close it with.
    EXPECT_FALSE(HasMessage(*command, u"\n.")) << MessagesOf(*command);
    EXPECT_THAT(U8(command->GetLoggedConnectionText()), HasSubstr("PWD=******"));
    EXPECT_THAT(U8(command->GetLoggedConnectionText()), Not(HasSubstr("not the password")));
}

// Polls another session until the statement runs.
void WaitUntilRunning(CODBCDynamic& observer, const char* question) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        SDBDataSet data_set;
        if (RunQuery(observer, U16(question).c_str(), data_set) && data_set.GetRowCount() == 1 &&
            CellText(data_set, 0, 0) != "0") {
            observer.CloseCursor();
            return;
        }
        observer.CloseCursor();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the statement was never seen running; cancelling anyway";
}

// ---- SQLite ------------------------------------------------------------------------

class OdbcSqlite : public COdbcServerTest {
protected:
    void SetUp() override {
        Open(kSqlite);
    }
    // Runs `check` on each road of the fetch, a connection of its own each:
    // rowsets bound, and value by value.
    void ForEachFetchRoad(const std::function<void(CODBCDynamic&)>& check) {
        for (const int most_rows : {512, 0}) {
            SCOPED_TRACE(most_rows == 0 ? "value by value" : "rowsets");
            auto command = ConnectAs(u"", u"");
            ASSERT_NE(command, nullptr);
            command->SetRowsetLimitsForTesting(most_rows, 0);
            check(*command);
        }
    }
};

TEST_F(OdbcSqlite, TypeFamilies) {
    EXPECT_FALSE(m_command->GetDriver().IsWide()) << "the SQLite3 driver has A entry points only";
    EXPECT_TRUE(m_command->IsDriverLoadedDirectly());
    EXPECT_THAT(U8(m_command->GetLoggedConnectionText()), HasSubstr("StepAPI=1;"));
    CheckTypeFamilies();
}

// A REAL keeps every digit in each column that can hold one (REAL, NUMERIC,
// undeclared, an expression), though the fetch asks SQLite only about those;
// a column of text affinity holds the text SQLite made of the number.
TEST_F(OdbcSqlite, RealsKeepEveryDigitInTheColumnsThatHoldThem) {
    Run("CREATE TABLE held_reals (r REAL, n NUMERIC, u, t TEXT, v VARCHAR(10), i INTEGER)");
    Run("INSERT INTO held_reals VALUES (0.1 + 0.2, 0.1 + 0.2, 0.1 + 0.2, 0.1 + 0.2, 0.1 + 0.2, 7)");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT r, n, u, t, v, i, u * 1 FROM held_reals", data_set))
        << MessagesOf(*m_command);
    ASSERT_EQ(data_set.GetRowCount(), 1);
    // REAL is a double, and so is the REAL of the undeclared column; NUMERIC
    // a numeric text; the others texts, but for the integer.
    EXPECT_EQ(data_set.GetDouble(0, 0), 0.1 + 0.2);
    EXPECT_EQ(data_set.GetDouble(0, 2), 0.1 + 0.2);
    const char* const kTexts[] = {nullptr, "0.30000000000000004", nullptr, "0.3", "0.3",
                                  nullptr, "0.30000000000000004"};
    for (int column = 1; column < data_set.GetColumnCount(); ++column) {
        SCOPED_TRACE(column);
        if (kTexts[column] != nullptr) {
            EXPECT_EQ(U8(data_set.GetText(0, column)), kTexts[column]);
        }
    }
    EXPECT_EQ(U8(data_set.GetValueText(0, 5)), "7");
}

// Queries run one after another on one connection, the columns that may
// hold a REAL at other places in each: every REAL keeps its digits and every
// NULL stays NULL, in each query's own columns.
TEST_F(OdbcSqlite, EachQueryAsksAboutItsOwnColumns) {
    Run("CREATE TABLE moving (u, r REAL, t TEXT)");
    Run("INSERT INTO moving VALUES (0.1 + 0.2, 2.0 / 3, 'a'), (NULL, NULL, NULL)");
    constexpr const char* kLongReal = "0.30000000000000004";
    struct Case {
        const char* name;
        const char16_t* sql;
        int real_column; // holds 2.0 / 3 as a double
        int undeclared;  // holds 0.1 + 0.2 as the double SQLite keeps
    };
    const Case kCases[] = {
        {"undeclared_first", u"SELECT u, t FROM moving ORDER BY rowid", -1, 0},
        {"undeclared_second", u"SELECT t, u FROM moving ORDER BY rowid", -1, 1},
        {"real_second", u"SELECT t, r FROM moving ORDER BY rowid", 1, -1},
        {"both_swapped", u"SELECT r, u FROM moving ORDER BY rowid", 0, 1},
        {"undeclared_first_again", u"SELECT u, r FROM moving ORDER BY rowid", 1, 0},
        {"third_of_three", u"SELECT t, t, u FROM moving ORDER BY rowid", -1, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SDBDataSet data_set;
        ASSERT_TRUE(RunQuery(*m_command, c.sql, data_set)) << MessagesOf(*m_command);
        ASSERT_EQ(data_set.GetRowCount(), 2);
        if (c.real_column >= 0) {
            EXPECT_EQ(data_set.GetDouble(0, c.real_column), 2.0 / 3);
            EXPECT_TRUE(data_set.IsNull(1, c.real_column));
        }
        if (c.undeclared >= 0) {
            EXPECT_EQ(U8(CString(data_set.GetValueText(0, c.undeclared))), kLongReal);
            EXPECT_TRUE(data_set.IsNull(1, c.undeclared));
        }
    }
}

// An integer column is held in 32 bits while its values fit, whatever it was
// declared as, and in 64 from the first value that does not, every value
// before it kept.
TEST_F(OdbcSqlite, IntegerColumnsTakeTheWidthTheirValuesNeed) {
    Run("CREATE TABLE widths (id INTEGER PRIMARY KEY, small INT, big BIGINT, grows INTEGER)");
    Run("INSERT INTO widths VALUES (1, -2147483648, 5, 2147483647), (2, 2147483647, NULL, NULL),"
        " (3, NULL, -7, -9223372036854775808), (4, 0, 8, 9223372036854775807)");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT small, big, grows FROM widths ORDER BY id", data_set))
        << MessagesOf(*m_command);
    ASSERT_EQ(data_set.GetRowCount(), 4);
    struct Case {
        const char* name;
        int column;
        DSV_TYPE type;
        const char* values; // row by row, NULL as ""
    };
    const Case kCases[] = {
        {"fits_32_bits", 0, DSV_INT, "-2147483648,2147483647,,0"},
        {"bigint_of_small_values", 1, DSV_INT, "5,,-7,8"},
        {"widened_at_row_3", 2, DSV_INT64, "2147483647,,-9223372036854775808,9223372036854775807"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data_set.GetColumnType(c.column), c.type);
        std::string values;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            values += (row > 0 ? "," : "") + U8(data_set.GetValueText(row, c.column));
        }
        EXPECT_EQ(values, c.values);
    }
}

// SQLite keeps each value in the class it came in, whatever its column was
// declared as: a value of another class than the column's type is held in
// its own (the column made variant), every other value as before.
TEST_F(OdbcSqlite, ValuesKeepTheClassSqliteHoldsThemIn) {
    Run("CREATE TABLE classes (id INTEGER PRIMARY KEY, d DATE, ts TIMESTAMP, b BOOLEAN, i INTEGER, u, bl BLOB,"
        " r REAL, t TEXT)");
    Run("INSERT INTO classes VALUES (1, '2024-02-29', '2024-02-29 10:00:00', 1, 5, 42, x'0102', 1.5, 'x'),"
        " (2, 'not a date', 1709164800, 'yes', 'abc', 1.5, 'text in blob', 'abc', 'y'),"
        " (3, 20240229, 0.1 + 0.2, 0, 2.5, x'00ff', 7, x'ff', x'41'),"
        " (4, x'00ff', NULL, NULL, 9223372036854775807, NULL, NULL, 9223372036854775807, 'X''41''')");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT d, ts, b, i, u, bl, r, t FROM classes ORDER BY id", data_set))
        << MessagesOf(*m_command);
    ASSERT_EQ(data_set.GetRowCount(), 4);
    struct Case {
        const char* name;
        int column;
        DSV_TYPE column_type;
        const char* types;  // the type of each row's value, NULL as '-'
        const char* values; // row by row as written to SQL, NULL as "NULL", a date-time as "date"
    };
    // Types by their numbers: 2 text, 4 64-bit integer, 5 double, 6 date-time, 7 bytes.
    const Case kCases[] = {
        {"date", 0, DSV_VARIANT, "6247", "date|'not a date'|20240229|X'00FF'"},
        {"timestamp", 1, DSV_VARIANT, "645-", "date|1709164800|0.30000000000000004|NULL"},
        {"boolean", 2, DSV_VARIANT, "424-", "1|'yes'|0|NULL"},
        {"integer", 3, DSV_VARIANT, "4254", "5|'abc'|2.5|9223372036854775807"},
        {"untyped", 4, DSV_VARIANT, "457-", "42|1.5|X'00FF'|NULL"},
        {"blob", 5, DSV_VARIANT, "224-", "X'0102'|'text in blob'|7|NULL"},
        {"real", 6, DSV_VARIANT, "5275", "1.5|'abc'|X'FF'|9223372036854776000"},
        {"text_a_blob_and_its_literal", 7, DSV_VARIANT, "2272", "'x'|'y'|X'41'|'X''41'''"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data_set.GetColumnType(c.column), c.column_type);
        std::string types;
        std::string values;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            types +=
                data_set.IsNull(row, c.column) ? '-' : static_cast<char>('0' + data_set.GetCellType(row, c.column));
            CString literal(u"date");
            if (data_set.IsNull(row, c.column) || data_set.GetCellType(row, c.column) != DSV_DATETIME) {
                literal.Empty();
                data_set.FormatCell(row, c.column, kExportSqlLiteral, literal, u'\'', u'\'');
            }
            values += (row > 0 ? "|" : "") + U8(literal.View());
        }
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(values, c.values);
    }

    // An expression typed by its first value takes the others in their own.
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT 'a' AS v UNION ALL SELECT x'00ff' UNION ALL SELECT 3", data_set))
        << MessagesOf(*m_command);
    ASSERT_EQ(data_set.GetRowCount(), 3);
    EXPECT_EQ(LiteralsOf(data_set), "'a'|X'00FF'|3");
}

// An integer column's values come in the class SQLite holds each in,
// whether the rows are bound or read value by value, a text or BLOB longer
// than an integer's digits too; FetchRow reads each as the whole number it
// begins with, every 64-bit integer exact.
TEST_F(OdbcSqlite, IntegerColumnsKeepEveryClassOnEveryRoad) {
    const std::string long_text(100, 'x');
    const std::string long_blob_hex(80, 'A');
    struct Case {
        const char* name;
        std::string inserted;
        char type;           // the value's type by its number (2 text, 4 integer, 5 double, 7 bytes), '-' NULL
        std::string literal; // as written to SQL
        long long row_value; // FetchRow's reading
    };
    const Case kCases[] = {
        {"integer", "5", '4', "5", 5},
        {"smallest", "-9223372036854775808", '4', "-9223372036854775808", std::numeric_limits<long long>::min()},
        {"largest", "9223372036854775807", '4', "9223372036854775807", std::numeric_limits<long long>::max()},
        {"digits_stored_as_an_integer", "'12'", '4', "12", 12},
        {"real_with_a_fraction", "2.5", '5', "2.5", 2},
        {"real_of_17_digits", "0.1 + 0.2", '5', "0.30000000000000004", 0},
        {"text", "'abc'", '2', "'abc'", 0},
        {"text_longer_than_an_integer", "'" + long_text + "'", '2', "'" + long_text + "'", 0},
        {"multibyte_text", "'\xC3\xA9t\xC3\xA9'", '2', "'\xC3\xA9t\xC3\xA9'", 0},
        {"text_written_as_a_blob_literal", "'X''41'''", '2', "'X''41'''", 0},
        {"blob", "x'0102'", '7', "X'0102'", 0},
        {"blob_longer_than_an_integer", "x'" + long_blob_hex + "'", '7', "X'" + long_blob_hex + "'", 0},
        {"empty_blob", "x''", '7', "X''", 0},
        {"null", "NULL", '-', "NULL", 0},
    };
    Run("CREATE TABLE held_integers (id INTEGER PRIMARY KEY, i INTEGER)");
    for (std::size_t case_idx = 0; case_idx < std::size(kCases); ++case_idx) {
        const std::string sql =
            "INSERT INTO held_integers VALUES (" + std::to_string(case_idx) + ", " + kCases[case_idx].inserted + ")";
        Run(sql.c_str());
    }
    constexpr const char16_t* kQuery = u"SELECT i FROM held_integers ORDER BY id";
    ForEachFetchRoad([&](CODBCDynamic& command) {
        SDBDataSet data_set;
        ASSERT_TRUE(RunQuery(command, kQuery, data_set)) << MessagesOf(command);
        EXPECT_TRUE(command.messages.empty()) << MessagesOf(command);
        ASSERT_EQ(data_set.GetRowCount(), static_cast<int>(std::size(kCases)));
        EXPECT_EQ(data_set.GetColumnType(0), DSV_VARIANT);
        for (std::size_t case_idx = 0; case_idx < std::size(kCases); ++case_idx) {
            SCOPED_TRACE(kCases[case_idx].name);
            const int row = static_cast<int>(case_idx);
            EXPECT_EQ(data_set.IsNull(row, 0) ? '-' : static_cast<char>('0' + data_set.GetCellType(row, 0)),
                      kCases[case_idx].type);
            EXPECT_EQ(LiteralOf(data_set, row, 0), kCases[case_idx].literal);
        }
    });

    ASSERT_TRUE(m_command->Execute(kQuery, DBEXEC_KEEP_ON_ERROR)) << MessagesOf(*m_command);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_command->FetchRow(/*trim=*/true));
        if (c.type == '-') {
            EXPECT_TRUE(m_command->IsNull(1));
        } else {
            EXPECT_EQ(m_command->GetAsInt64(1), c.row_value);
        }
    }
    EXPECT_FALSE(m_command->FetchRow(/*trim=*/true));
}

// Values the fetch once took for others, on both of its roads (rowsets
// bound, and value by value): a text holding a NUL in a column that turns
// variant, whole; a BLOB, a REAL, an INTEGER and a TEXT in a NUMERIC or
// DECIMAL column, each in its own class with every digit.
TEST_F(OdbcSqlite, OddValuesKeepTheirClassAndEveryUnit) {
    using namespace std::string_view_literals;
    Run("CREATE TABLE odd (id INTEGER PRIMARY KEY, i INTEGER, u, r REAL, b BLOB, dt DATE, n NUMERIC,"
        " d DECIMAL(10,2))");
    Run("INSERT INTO odd VALUES"
        " (1, 1, 'a' || char(0) || 'b', 1.5, x'01', '2024-02-29', x'0102ff', x'0102ff'),"
        " (2, 'a' || char(0) || 'b', 1, 'a' || char(0) || 'b', 'a' || char(0) || 'b', 'a' || char(0) || 'b',"
        "  0.1 + 0.2, 'abc'),"
        " (3, 2, 2, 2.5, x'02', '2024-03-01', 'a' || char(0) || 'b', 'X''41'''),"
        " (4, NULL, NULL, NULL, NULL, NULL, 9007199254740993, 12.5)");
    struct Case {
        const char* name;
        const char16_t* sql;
        int row;
        DSV_TYPE type;
        std::string_view literal; // as written to SQL
    };
    const Case kCases[] = {
        {"text_with_nul_in_an_integer", u"SELECT i FROM odd ORDER BY id", 1, DSV_TEXT, "'a\0b'"sv},
        {"text_with_nul_before_an_integer_in_an_undeclared", u"SELECT u FROM odd ORDER BY id", 0, DSV_TEXT, "'a\0b'"sv},
        {"text_with_nul_in_a_real", u"SELECT r FROM odd ORDER BY id", 1, DSV_TEXT, "'a\0b'"sv},
        {"text_with_nul_in_a_blob", u"SELECT b FROM odd ORDER BY id", 1, DSV_TEXT, "'a\0b'"sv},
        {"text_with_nul_in_a_date", u"SELECT dt FROM odd ORDER BY id", 1, DSV_TEXT, "'a\0b'"sv},
        {"text_with_nul_in_a_numeric", u"SELECT n FROM odd ORDER BY id", 2, DSV_TEXT, "'a\0b'"sv},
        {"blob_in_a_numeric", u"SELECT n FROM odd ORDER BY id", 0, DSV_BINARY, "X'0102FF'"sv},
        {"blob_in_a_decimal", u"SELECT d FROM odd ORDER BY id", 0, DSV_BINARY, "X'0102FF'"sv},
        {"real_in_a_numeric", u"SELECT n FROM odd ORDER BY id", 1, DSV_TEXT, "0.30000000000000004"sv},
        {"integer_beyond_a_double_in_a_numeric", u"SELECT n FROM odd ORDER BY id", 3, DSV_TEXT, "9007199254740993"sv},
        {"text_in_a_decimal", u"SELECT d FROM odd ORDER BY id", 1, DSV_TEXT, "'abc'"sv},
        {"blob_literal_text_in_a_decimal", u"SELECT d FROM odd ORDER BY id", 2, DSV_TEXT, "'X''41'''"sv},
        {"text_with_nul_after_an_integer_expression", u"SELECT 1 AS v UNION ALL SELECT 'a' || char(0) || 'b'", 1,
         DSV_TEXT, "'a\0b'"sv},
        {"text_after_an_integer_expression", u"SELECT 1 AS v UNION ALL SELECT 'abc'", 1, DSV_TEXT, "'abc'"sv},
    };
    ForEachFetchRoad([&](CODBCDynamic& command) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            SDBDataSet data_set;
            ASSERT_TRUE(RunQuery(command, c.sql, data_set)) << MessagesOf(command);
            ASSERT_GT(data_set.GetRowCount(), c.row);
            EXPECT_EQ(data_set.GetColumnType(0), DSV_VARIANT);
            EXPECT_EQ(data_set.GetCellType(c.row, 0), c.type);
            EXPECT_EQ(LiteralOf(data_set, c.row, 0), c.literal);
        }
    });
}

// Where a row has several columns SQLite is asked about (texts watched for
// a NUL, REALs for every digit, a column of no type for each value's class),
// each is read of its own value, in a table's rows and in each arm of a
// compound SELECT, whose arms hand their rows over from places of their own.
TEST_F(OdbcSqlite, EachAskedColumnOfARowIsReadOfItsOwnValue) {
    using namespace std::string_view_literals;
    Run("CREATE TABLE wide (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note, ratio DOUBLE)");
    Run("INSERT INTO wide VALUES (1, 'a' || char(0) || 'b', 0.1 + 0.2, 7, 1.0000000000000002),"
        " (2, 'plain', 2.5, 'x' || char(0) || 'y', 0.1 + 0.7)");
    struct Case {
        const char* name;
        const char16_t* sql;
        std::string_view rows; // each row's literals, a space between values and a '|' between rows
    };
    const Case kCases[] = {
        {"table", u"SELECT name, amount, note, ratio FROM wide ORDER BY id",
         "'a\0b' 0.30000000000000004 7 1.0000000000000002|'plain' 2.5 'x\0y' 0.7999999999999999"sv},
        {"compound",
         u"SELECT name, amount, note FROM wide WHERE id = 2"
         u" UNION ALL SELECT 'c' || char(0) || 'd', 0.1 + 0.7, 0.1 + 0.2"
         u" UNION ALL SELECT name, amount, note FROM wide WHERE id = 1",
         "'plain' 2.5 'x\0y'|'c\0d' 0.7999999999999999 0.30000000000000004|'a\0b' 0.30000000000000004 7"sv},
    };
    ForEachFetchRoad([&](CODBCDynamic& command) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            SDBDataSet data_set;
            ASSERT_TRUE(RunQuery(command, c.sql, data_set)) << MessagesOf(command);
            EXPECT_EQ(LiteralsOf(data_set), c.rows);
        }
    });
}

// A statement prepared before another session changed the schema is
// prepared again at its first step, and SQLite then reads its statistics
// with statements of its own, stepped inside the fetch's before its first
// row: their rows are not taken for the fetch's, whatever their number and
// columns.
TEST_F(OdbcSqlite, RowsSqliteStepsForItselfInsideAFetchAreNotItsRows) {
    using namespace std::string_view_literals;
    Run("CREATE TABLE watched (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note)");
    Run("INSERT INTO watched VALUES (1, 'a' || char(0) || 'b', 0.1 + 0.2, 7),"
        " (2, 'plain', 2.5, 'x' || char(0) || 'y')");
    for (int table = 0; table < 8; ++table) {
        const std::string name = "stats_" + std::to_string(table);
        Run(("CREATE TABLE " + name + " (k INTEGER, v TEXT)").c_str());
        Run(("CREATE INDEX " + name + "_k ON " + name + " (k)").c_str());
        Run(("CREATE INDEX " + name + "_kv ON " + name + " (k, v)").c_str());
        Run(("INSERT INTO " + name + " VALUES (1, 'one'), (2, 'two'), (2, 'three')").c_str());
    }
    Run("ANALYZE");
    auto other = ConnectAs(u"", u"");
    ASSERT_NE(other, nullptr);
    int changes = 0;
    ForEachFetchRoad([&](CODBCDynamic& command) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(command.Execute(u"SELECT name, amount, note FROM watched ORDER BY id", DBEXEC_KEEP_ON_ERROR))
                << MessagesOf(command);
            const std::string table = "changed_" + std::to_string(++changes);
            ASSERT_TRUE(RunStatement(*other, U16(("CREATE TABLE " + table + " (c)").c_str()).c_str()))
                << MessagesOf(*other);
            SDBDataSet data_set;
            ASSERT_TRUE(command.Fetch(data_set, 0, 0)) << MessagesOf(command);
            EXPECT_EQ(LiteralsOf(data_set), "'a\0b' 0.30000000000000004 7|'plain' 2.5 'x\0y'"sv);
        }
    });
}

// A text of an integer's digits stays a text where a column declared
// INTEGER hands over what a table column of that type did not store: the
// other arm of a compound SELECT, as such, in a view, a subquery or a
// common table expression, beside every other class the table holds, on
// both roads of the fetch; a table's own column holds integers alone.
TEST_F(OdbcSqlite, DigitsTextsOfACompoundStayTexts) {
    using namespace std::string_view_literals;
    Run("CREATE TABLE nums (i INTEGER)");
    Run("INSERT INTO nums VALUES (7)");
    Run("CREATE TABLE mixed (id INTEGER PRIMARY KEY, i INTEGER)");
    Run("INSERT INTO mixed (i) VALUES (7), (2.5), ('abc'), (x'01'), ('a' || char(0) || 'b'), (9223372036854775807)");
    Run("CREATE VIEW nums_and_text AS SELECT i FROM nums UNION ALL SELECT '123'");
    struct Case {
        const char* name;
        const char16_t* sql;
        std::string_view literals; // row by row as written to SQL, '|' between rows
    };
    const Case kCases[] = {
        {"table_column", u"SELECT i FROM nums UNION ALL SELECT '123'", "7|'123'"sv},
        {"every_class_beside", u"SELECT i FROM mixed UNION ALL SELECT '123'",
         "7|2.5|'abc'|X'01'|'a\0b'|9223372036854775807|'123'"sv},
        {"view", u"SELECT i FROM nums_and_text", "7|'123'"sv},
        {"subquery", u"SELECT i FROM (SELECT i FROM nums UNION ALL SELECT '123')", "7|'123'"sv},
        {"common_table_expression", u"WITH c AS (SELECT i FROM nums UNION ALL SELECT '123') SELECT i FROM c",
         "7|'123'"sv},
        {"scalar_subquery", u"SELECT (SELECT '123' UNION ALL SELECT i FROM nums) AS v", "'123'"sv},
        {"cast", u"SELECT CAST(7 AS INTEGER) AS v UNION ALL SELECT '123'", "7|'123'"sv},
        {"intersect_of_texts", u"SELECT i FROM nums INTERSECT SELECT i FROM nums_and_text", "7"sv},
        {"rows_of_values", u"SELECT * FROM (VALUES ((SELECT i FROM nums)), ('123'))", "7|'123'"sv},
    };
    ForEachFetchRoad([&](CODBCDynamic& command) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            SDBDataSet data_set;
            ASSERT_TRUE(RunQuery(command, c.sql, data_set)) << MessagesOf(command);
            EXPECT_EQ(LiteralsOf(data_set), c.literals);
        }
    });
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT i FROM nums", data_set)) << MessagesOf(*m_command);
    EXPECT_EQ(data_set.GetColumnType(0), DSV_INT) << "a table's own column";
}

TEST_F(OdbcSqlite, BaseTables) {
    CheckBaseTables("main", /*single_float=*/false);
}

TEST_F(OdbcSqlite, Diagnostics) {
    CheckDiagnostics();
}

TEST_F(OdbcSqlite, RowCounts) {
    CheckRowCounts();
}

TEST_F(OdbcSqlite, CatalogCalls) {
    CheckCatalogCalls(nullptr);
}

TEST_F(OdbcSqlite, Parameters) {
    CheckParameters();
}

TEST_F(OdbcSqlite, BlocksAndText) {
    CheckBlocksAndText();
}

TEST_F(OdbcSqlite, Rowsets) {
    CheckRowsets();
}

// SQLite keeps texts longer than their declared size. A value read with
// SQLGetData is first asked for with room for the declared size only; the
// rest must follow whole, also when a character straddles the first piece's
// end, in rowsets and value by value alike.
TEST_F(OdbcSqlite, TextsLongerThanTheirDeclaredSizeComeWhole) {
    struct Case {
        const char* name;
        std::string value;
    };
    // Room for 4 characters is 16 bytes of UTF-8 before the NUL: the eighth
    // 'é' takes bytes 15 and 16.
    std::string straddling = "a";
    for (int unit = 0; unit < 20; ++unit) {
        straddling += "\xC3\xA9";
    }
    const Case kCases[] = {
        {"fits", "abcd"},
        {"empty", ""},
        {"multibyte_fits", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"two_byte_char_straddles", straddling},
        {"four_byte_char_straddles", "abcdefghijklmno\xF0\x9D\x84\x9Exyz"},
        {"longer_than_the_buffer", std::string(5000, 'x') + "\xC3\xA9"},
    };
    Run("CREATE TABLE tw_sizes (id int, short varchar(4))");
    for (std::size_t case_idx = 0; case_idx < std::size(kCases); ++case_idx) {
        const std::string sql =
            "INSERT INTO tw_sizes VALUES (" + std::to_string(case_idx) + ", '" + kCases[case_idx].value + "')";
        Run(sql.c_str());
    }
    Run("INSERT INTO tw_sizes VALUES (99, NULL)");
    ForEachFetchRoad([&](CODBCDynamic& command) {
        SDBDataSet data_set;
        ASSERT_TRUE(RunQuery(command, u"SELECT short FROM tw_sizes ORDER BY id", data_set)) << MessagesOf(command);
        EXPECT_TRUE(command.messages.empty()) << MessagesOf(command);
        ASSERT_EQ(data_set.GetRowCount(), static_cast<int>(std::size(kCases)) + 1);
        for (std::size_t case_idx = 0; case_idx < std::size(kCases); ++case_idx) {
            SCOPED_TRACE(kCases[case_idx].name);
            EXPECT_EQ(CellText(data_set, static_cast<int>(case_idx), 0), kCases[case_idx].value);
        }
        EXPECT_TRUE(data_set.IsNull(static_cast<int>(std::size(kCases)), 0));
    });
}

// SQLite limits no name (MariaDB cuts a label at 255 characters,
// PostgreSQL at 63 bytes). The longer ones do not fit the first buffer
// asked for, and the driver says nothing of the rest.
TEST_F(OdbcSqlite, LongColumnLabelsComeWhole) {
    CheckLongLabels({255, 256, 300, 1000, 5000}, u"Label \u00e9\"x ");
}

// Counting to two thousand million takes SQLite minutes.
constexpr const char* kSqliteLongCount =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM c";

TEST_F(OdbcSqlite, Cancel) {
    // No other session can see an SQLite statement run: a moment's pause
    // lets it start; were the cancel early, it would still end the request.
    SServerProfile profile = kSqlite;
    profile.sleep = kSqliteLongCount;
    m_profile = &profile;
    CheckCancel([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
}

TEST_F(OdbcSqlite, CancelAtEveryMoment) {
    SServerProfile profile = kSqlite;
    profile.sleep = kSqliteLongCount;
    m_profile = &profile;
    CheckCancelAtEveryMoment();
}

// SQLite's memory statistics take one lock for every allocation of every
// connection in the process; the back end turns them off before the first
// connection starts the library. Off, they count nothing.
TEST_F(OdbcSqlite, MemoryStatisticsAreOffSoConnectionsDoNotShareALock) {
    SDBDataSet rows;
    ASSERT_TRUE(RunQuery(*m_command, u"SELECT group_concat(x) FROM (SELECT 'abc' AS x UNION ALL SELECT 'def')", rows))
        << MessagesOf(*m_command);
    KDynamicLibrary library;
    ASSERT_TRUE(library.Open(std::string("libsqlite3.so.0"))) << U8(library.GetLastError());
    using FnStatus64 = int (*)(int, long long*, long long*, int);
    auto* status = reinterpret_cast<FnStatus64>(library.GetSymbol("sqlite3_status64"));
    ASSERT_NE(status, nullptr);
    constexpr int kMemoryUsed = 0;
    long long current = -1;
    long long highest = -1;
    ASSERT_EQ(status(kMemoryUsed, &current, &highest, 0), 0);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(highest, 0);
}

TEST_F(OdbcSqlite, DataSourceThroughTheDriverManager) {
    const std::string file = m_config.Folder().Native("dsn.db");
    m_config.Put("user_odbc.ini", "[TwFile]\nDriver = SQLite3\nDatabase = " + file + "\n");
    SThirdPartyLeaksIgnored driver_manager;
    CODBCDynamic command(DBMS_SQLITE, u"SQLite3;libsqlite3odbc.so");
    CString password;
    ASSERT_TRUE(command.Connect(u"TwFile", u"", u"", password, u"tests", u"")) << MessagesOf(command);
    EXPECT_FALSE(command.IsDriverLoadedDirectly());
    EXPECT_THAT(U8(command.GetDriver().GetModulePath()), HasSubstr("libodbc.so"));
    EXPECT_EQ(U8(command.GetLoggedConnectionText()), "DSN=TwFile;StepAPI=1;");
    SDBDataSet data_set;
    ASSERT_TRUE(RunQuery(command, u"SELECT 'through the manager'", data_set)) << MessagesOf(command);
    EXPECT_EQ(CellText(data_set, 0, 0), "through the manager");
}

// ---- PostgreSQL --------------------------------------------------------------------

class OdbcPg : public COdbcServerTest {
protected:
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        Open(kPostgreSql);
    }
};

TEST_F(OdbcPg, TypeFamilies) {
    EXPECT_TRUE(m_command->GetDriver().IsWide());
    EXPECT_THAT(U8(m_command->GetLoggedConnectionText()), HasSubstr("UseDeclareFetch=1;"));
    CheckTypeFamilies();
}

TEST_F(OdbcPg, BaseTables) {
    CheckBaseTables("public", /*single_float=*/true);
}

TEST_F(OdbcPg, Diagnostics) {
    CheckDiagnostics();
}

TEST_F(OdbcPg, SeveralResults) {
    CheckSeveralResults();
}

TEST_F(OdbcPg, RowCounts) {
    CheckRowCounts();
}

TEST_F(OdbcPg, CatalogCalls) {
    CheckCatalogCalls("public");
}

TEST_F(OdbcPg, Parameters) {
    CheckParameters();
}

TEST_F(OdbcPg, BlocksAndText) {
    CheckBlocksAndText();
}

TEST_F(OdbcPg, Rowsets) {
    CheckRowsets();
}

// PostgreSQL's date-times are taken as the driver bound them, in rowsets;
// the values its driver writes stand-ins for (the infinities) are read again
// at their row of the rowset, and a timestamptz takes the session's zone.
// Each rowset size gives what the values read one by one give, and the
// named rows hold the server's values.
TEST_F(OdbcPg, DateTimesKeepTheServersTextAtEveryRowOfEveryRowset) {
    constexpr int kRows = 1500;
    Run("SET TimeZone = 'America/New_York'");
    Run("DROP TABLE IF EXISTS tw_stamps");
    // The driver writes a date before Christ without its era; such dates
    // are left out here.
    Run("CREATE TABLE tw_stamps AS SELECT g AS id, v::timestamp AS ts, v::timestamptz AS tz, "
        "CASE WHEN v LIKE '% BC' THEN NULL ELSE v::date END AS d FROM ("
        "SELECT g, CASE WHEN g % 500 = 7 THEN 'infinity' WHEN g % 500 = 300 THEN '-infinity' "
        "WHEN g % 500 = 400 THEN '9999-12-31 23:59:59' WHEN g % 500 = 450 THEN '0044-03-15 12:00:00.5 BC' "
        "ELSE (timestamp '2024-01-01' + g * interval '1.5 second')::text END AS v "
        "FROM generate_series(1, 1500) g) s");
    const auto fetch = [this](int most_rows) {
        auto command = ConnectAs(U16(m_env.user), U16(m_env.password));
        std::vector<std::string> rows;
        if (command == nullptr || !RunStatement(*command, u"SET TimeZone = 'America/New_York'")) {
            return rows;
        }
        command->SetRowsetLimitsForTesting(most_rows, 0);
        SDBDataSet data_set;
        EXPECT_TRUE(RunQuery(*command, u"SELECT id, ts, tz, d FROM tw_stamps ORDER BY id", data_set))
            << MessagesOf(*command);
        EXPECT_TRUE(command->messages.empty()) << MessagesOf(*command);
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            rows.push_back(CellText(data_set, row, 1) + "|" + CellText(data_set, row, 2) + "|" +
                           CellText(data_set, row, 3));
        }
        return rows;
    };
    const std::vector<std::string> rows = fetch(512);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    struct SCase {
        const char* name;
        int id;
        const char* shown;
    };
    const std::vector<SCase> cases = {
        {"plain", 1, "2024-01-01 00:00:01.5|2024-01-01 00:00:01.5 America/New_York|2024-01-01"},
        {"infinity_in_the_first_rowset", 7, "infinity|infinity|infinity"},
        {"minus_infinity_in_the_second_rowset", 800, "-infinity|-infinity|-infinity"},
        {"infinity_late_in_the_third_rowset", 1507 - 500, "infinity|infinity|infinity"},
        {"the_last_second_of_9999_is_no_infinity", 900,
         "9999-12-31 23:59:59|9999-12-31 23:59:59 America/New_York|9999-12-31"},
        {"before_christ", 1450, "0044-03-15 12:00:00.5 BC|0044-03-15 12:00:00.5 America/New_York BC|NULL"},
        {"the_last_row", kRows, "2024-01-01 00:37:30|2024-01-01 00:37:30 America/New_York|2024-01-01"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows[static_cast<std::size_t>(c.id - 1)], c.shown);
    }
    EXPECT_EQ(fetch(0), rows) << "read value by value";
    EXPECT_EQ(fetch(7), rows) << "rowsets that do not divide the rows";
    Run("DROP TABLE tw_stamps");
}

TEST_F(OdbcPg, Cancel) {
    auto observer = ConnectAs(U16(m_env.user), U16(m_env.password));
    ASSERT_NE(observer, nullptr);
    CheckCancel([&] { WaitUntilRunning(*observer, m_profile->sleeping); });
}

TEST_F(OdbcPg, CancelAtEveryMoment) {
    CheckCancelAtEveryMoment();
}

TEST_F(OdbcPg, ConnectionLost) {
    // The second argument makes the call wait until the session has ended.
    CheckConnectionLost("SELECT pg_backend_pid()", "SELECT pg_terminate_backend(%s, 10000)");
}

TEST_F(OdbcPg, BadPassword) {
    CheckBadPassword("password authentication failed");
}

// ---- MariaDB -----------------------------------------------------------------------

class OdbcMariaDb : public COdbcServerTest {
protected:
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        Open(kMariaDb);
    }
};

TEST_F(OdbcMariaDb, TypeFamilies) {
    EXPECT_TRUE(m_command->GetDriver().IsWide());
    CheckTypeFamilies();
}

TEST_F(OdbcMariaDb, BaseTables) {
    Run("SET sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')");
    // REAL is a double on MariaDB (without REAL_AS_FLOAT).
    CheckBaseTables(m_env.database, /*single_float=*/false);
}

TEST_F(OdbcMariaDb, Diagnostics) {
    CheckDiagnostics();
}

TEST_F(OdbcMariaDb, SeveralResults) {
    CheckSeveralResults();
}

TEST_F(OdbcMariaDb, RowCounts) {
    CheckRowCounts();
}

TEST_F(OdbcMariaDb, CatalogCalls) {
    CheckCatalogCalls(nullptr);
}

TEST_F(OdbcMariaDb, Parameters) {
    CheckParameters();
}

TEST_F(OdbcMariaDb, BlocksAndText) {
    CheckBlocksAndText();
}

TEST_F(OdbcMariaDb, Rowsets) {
    CheckRowsets();
}

TEST_F(OdbcMariaDb, Cancel) {
    auto observer = ConnectAs(U16(m_env.user), U16(m_env.password));
    ASSERT_NE(observer, nullptr);
    CheckCancel([&] { WaitUntilRunning(*observer, m_profile->sleeping); });
}

TEST_F(OdbcMariaDb, CancelAtEveryMoment) {
    CheckCancelAtEveryMoment();
}

TEST_F(OdbcMariaDb, ConnectionLost) {
    CheckConnectionLost("SELECT CONNECTION_ID()", "KILL %s");
}

TEST_F(OdbcMariaDb, BadPassword) {
    CheckBadPassword("Access denied for user");
}

} // namespace
