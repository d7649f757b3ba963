// Exports that stream through a connection handler (real SQLite files
// through the ODBC back end), the INSERT script run back on PostgreSQL,
// MariaDB and SQLite, and exports that fail and must leave nothing behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "dbaccess/handler/connection_requests.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/sql_scriptor.h"
#include "export_test_support.h"
#include "grid/export/data_exporter.h"
#include "grid/export/insert_script_export.h"
#include "tests/support/scoped_services.h"

namespace {

constexpr int kStreamRows = 25000; // the first block and two more

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountOf(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + piece.size())) {
        ++count;
    }
    return count;
}

// The statements of a generated script: split at ";" CR LF outside '...'
// literals (quotes inside them are doubled, so toggling at each quote keeps
// count), after the comment lines of the header.
std::vector<std::u16string> SplitScript(const std::u16string& script) {
    std::vector<std::u16string> statements;
    std::size_t start = 0;
    while (start < script.size() && script.compare(start, 2, u"--") == 0) {
        const std::size_t line_end = script.find(u'\n', start);
        start = line_end == std::u16string::npos ? script.size() : line_end + 1;
    }
    while (start < script.size() && (script[start] == u'\r' || script[start] == u'\n')) {
        ++start;
    }
    bool in_literal = false;
    std::size_t statement_start = start;
    for (std::size_t pos = start; pos < script.size(); ++pos) {
        if (script[pos] == u'\'') {
            in_literal = !in_literal;
        } else if (!in_literal && script.compare(pos, 3, u";\r\n") == 0) {
            statements.push_back(script.substr(statement_start, pos - statement_start));
            pos += 2;
            statement_start = pos + 1;
        }
    }
    return statements;
}

// A SQLite file holding kStreamRows rows in table "stream_rows".
void MakeStreamTable(const std::string& file) {
    SOdbcSession session(SqliteTarget(file));
    ASSERT_TRUE(session.connected) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE stream_rows (id INTEGER, label VARCHAR(20))")) << session.Messages();
    const std::u16string fill =
        u"INSERT INTO stream_rows WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " +
        U16(std::to_string(kStreamRows)) + u") SELECT x, 'row ' || x FROM g";
    ASSERT_TRUE(session.Run(fill)) << session.Messages();
}

SDbObject TableObject(const char16_t* owner, const char16_t* name) {
    SDbObject table;
    table.Set(u"", owner, name, u"", OBJ_TABLE, 0);
    return table;
}

class StreamedExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_database = m_folder.Native("stream.db");
        MakeStreamTable(m_database);
        ASSERT_TRUE(ConnectHandler(m_handler, SqliteTarget(m_database))) << U8(m_handler.GetResultText().View());
    }

    STempFolder m_folder{"tw_export_stream_"};
    std::string m_database;
    SOdbcHandlerFactory m_factory{u"SQLite3;libsqlite3odbc.so"};
    SScopedServices m_services; // outlives the handler
    KConnectionHandler m_handler;
};

TEST_F(StreamedExportTest, DelimitedExportWritesEveryBlock) {
    m_handler.SetSynchronous();
    ASSERT_TRUE(m_handler.Execute(u"SELECT id, label FROM stream_rows ORDER BY id", kFetchModeBlocks));
    ASSERT_EQ(m_handler.GetResultSet().GetRowCount(), kFetchBlockRows);
    ASSERT_TRUE(m_handler.IsMorePending());

    KDataExporter exporter;
    exporter.SetOptions(SExportOptions{});
    CString error;
    const std::string path = m_folder.Native("stream.csv");
    ASSERT_TRUE(ExportDataSetToFile(exporter, &m_handler, m_handler.GetResultSet(), U16(path).c_str(),
                                    ETextEncoding::Utf8, nullptr, kExportKindDelimited, error))
        << U8(error.View());
    const STableText rows = ReadWithPython("csv", path);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kStreamRows + 1));
    for (int row = 1; row <= kStreamRows; ++row) {
        ASSERT_EQ(rows[row][0], std::to_string(row)) << "row " << row;
    }
    EXPECT_EQ(rows.back()[1], "row " + std::to_string(kStreamRows));
}

TEST_F(StreamedExportTest, InsertScriptHasAStatementPerRow) {
    const SDbObject table = TableObject(u"", u"stream_rows");
    CString error;
    const std::string path = m_folder.Native("stream.sql");
    ASSERT_TRUE(ExportTableAsInsertScriptToFile(m_handler, U16(path).c_str(), ETextEncoding::Utf8, &table,
                                                /*include_generated=*/false, error))
        << U8(error.View());
    const std::string script = ReadFile(path);
    EXPECT_EQ(CountOf(script, "INSERT INTO "), kStreamRows);
    EXPECT_THAT(script, ::testing::HasSubstr("VALUES (25000, 'row 25000');\r\n"));
    EXPECT_THAT(script, ::testing::StartsWith("-- Server: "));
}

// A failed export reports the failure and leaves the old file whole and no
// partial or temporary file beside it.
TEST_F(StreamedExportTest, FailedExportsLeaveTheOldFileWhole) {
    const std::string old_text = "the old export\r\n";
    const std::string target = m_folder.Native("kept.csv");
    m_folder.Put("kept.csv", old_text);
    const auto names_before = m_folder.Names();

    // A write error in the middle: the file size limit stops the writes.
    {
        m_handler.SetSynchronous();
        ASSERT_TRUE(m_handler.Execute(u"SELECT id, label FROM stream_rows", kFetchModeBlocks));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        KDataExporter exporter;
        exporter.SetOptions(SExportOptions{});
        CString error;
        const bool exported = ExportDataSetToFile(exporter, &m_handler, m_handler.GetResultSet(), U16(target).c_str(),
                                                  ETextEncoding::Utf8, nullptr, kExportKindDelimited, error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
        EXPECT_FALSE(exported);
        EXPECT_FALSE(error.IsEmpty());
        EXPECT_EQ(m_folder.Read("kept.csv"), old_text);
        EXPECT_EQ(m_folder.Names(), names_before);
    }
    // A SELECT that fails: nothing replaces the old script.
    {
        const SDbObject missing = TableObject(u"", u"no_such_table");
        CString error;
        EXPECT_FALSE(ExportTableAsInsertScriptToFile(m_handler, U16(target).c_str(), ETextEncoding::Utf8, &missing,
                                                     false, error));
        EXPECT_FALSE(error.IsEmpty());
        EXPECT_EQ(m_folder.Read("kept.csv"), old_text);
        EXPECT_EQ(m_folder.Names(), names_before);
    }
    // A folder that takes no file.
    for (const char16_t* path : {u"/proc/tw_export.csv", u"/nonexistent-folder/tw_export.csv"}) {
        SCOPED_TRACE(U8(path));
        SDBDataSet data_set;
        data_set.AddColumn(DSV_INT, u"n");
        KDataExporter exporter;
        exporter.SetOptions(SExportOptions{});
        CString error;
        EXPECT_FALSE(ExportDataSetToFile(exporter, nullptr, data_set, path, ETextEncoding::Utf8, nullptr,
                                         kExportKindDelimited, error));
        EXPECT_THAT(U8(error.View()), ::testing::HasSubstr("Unable to open export file: "));
        const SDbObject table = TableObject(u"", u"stream_rows");
        EXPECT_FALSE(ExportTableAsInsertScriptToFile(m_handler, path, ETextEncoding::Utf8, &table, false, error));
    }
}

// ---- The INSERT script run back on the servers ---------------------------------------------

// Texts of the round trip, one per row.
const char16_t* const kRoundTripTexts[] = {
    u"plain",
    u"O'Brien's \"x\"",
    u"a,b;c\td",
    u"line1\r\nline2\nline3",
    u"<&> ;\r\n'",
    u"na\u00efve \u65e5\u672c \U0001F600",
    u"",
    nullptr,
    u"C:\\path\\n",
    u"  padded  ",
};

// SQL text of a literal for the fixture's own INSERTs.
std::u16string Literal(const char16_t* text, bool backslashes) {
    if (text == nullptr) {
        return u"NULL";
    }
    std::u16string out = u"'";
    for (const char16_t* ch = text; *ch != 0; ++ch) {
        if (*ch == u'\'' || (backslashes && *ch == u'\\')) {
            out += *ch;
        }
        out += *ch;
    }
    return out + u"'";
}

struct SRoundTrip {
    const char* name;
    char16_t quote_open;
    char16_t quote_close;
    const char16_t* text_type;
    const char16_t* double_type;
    const char16_t* stamp_type;
    const char16_t* table_suffix;
    bool backslashes;
    const char16_t* binary_type; // a byte-string column of this type; null for none
};

// Fills table "export_rows" of the source, exports it (through a handler,
// or, given a dialect, through the writer alone), runs the script on the
// scratch database's empty copy of the table and compares the rows.
void CheckRoundTrip(const SRoundTrip& kind, const SExportTarget& source, const SExportTarget& scratch,
                    CSQLScriptor* dialect) {
    const std::u16string mixed = std::u16string(1, kind.quote_open) + u"Mixed Name" + kind.quote_close;
    const std::u16string create = u"CREATE TABLE export_rows (id INT PRIMARY KEY, " + mixed + u" " + kind.text_type +
                                  u", big BIGINT, amount " + kind.double_type + u", stamp " + kind.stamp_type +
                                  (kind.binary_type != nullptr ? u", bytes " + std::u16string(kind.binary_type) : u"") +
                                  u")" + kind.table_suffix;
    for (const SExportTarget* target : {&source, &scratch}) {
        SOdbcSession session(*target);
        ASSERT_TRUE(session.connected) << session.Messages();
        session.Run(u"DROP TABLE export_rows");
        ASSERT_TRUE(session.Run(create)) << session.Messages();
    }
    {
        SOdbcSession session(source);
        const char16_t* const bigs[] = {u"9223372036854775807", u"-9223372036854775807", u"0", u"NULL"};
        const char16_t* const amounts[] = {u"1234567.25", u"-0.5", u"0.1", u"NULL", u"1e15"};
        const char16_t* const stamps[] = {u"'2024-02-29 13:45:10.125'", u"'1999-12-31 00:00:00'", u"NULL"};
        const char16_t* const bytes[] = {u"X'00FF10'", u"NULL", u"X''", u"X'DEADBEEF'"};
        int id = 0;
        for (const char16_t* text : kRoundTripTexts) {
            ++id;
            const std::u16string insert =
                u"INSERT INTO export_rows VALUES (" + U16(std::to_string(id)) + u", " +
                Literal(text, kind.backslashes) + u", " + bigs[id % 4] + u", " + amounts[id % 5] + u", " +
                stamps[id % 3] + (kind.binary_type != nullptr ? u", " + std::u16string(bytes[id % 4]) : u"") + u")";
            ASSERT_TRUE(session.Run(insert)) << session.Messages();
        }
    }

    STempFolder folder("tw_export_insert_");
    const std::string path = folder.Native("rows.sql");
    if (dialect == nullptr) {
        // The whole road: the connection handler runs the SELECT and streams.
        SOdbcHandlerFactory factory(source.driver_list);
        SScopedServices services;
        KConnectionHandler handler;
        ASSERT_TRUE(ConnectHandler(handler, source)) << U8(handler.GetResultText().View());
        const SDbObject table = TableObject(u"", u"export_rows");
        CString error;
        ASSERT_TRUE(
            ExportTableAsInsertScriptToFile(handler, U16(path).c_str(), ETextEncoding::Utf8, &table, false, error))
            << U8(error.View());
    } else {
        // The server's own dialect writes the rows the back end fetched.
        SOdbcSession session(source);
        SDBDataSet rows;
        ASSERT_TRUE(session.Query(u"SELECT * FROM export_rows", rows)) << session.Messages();
        CString script;
        KBufferedOutput<CString, 4096> output(script);
        KInsertScriptWriter writer(*dialect, CString(u"export_rows"), /*include_generated=*/false);
        writer.Prepare(rows);
        writer.WriteRows(rows, output);
        output.Flush();
        ASSERT_TRUE(WriteTextFile(U16(path).c_str(), script.View(), ETextEncoding::Utf8));
    }
    const std::u16string script = U16(ReadFile(path));
    EXPECT_THAT(U8(script), ::testing::HasSubstr(U8(mixed)));

    SOdbcSession target(scratch);
    ASSERT_TRUE(target.connected) << target.Messages();
    const std::vector<std::u16string> statements = SplitScript(script);
    ASSERT_EQ(statements.size(), std::size(kRoundTripTexts)) << U8(script);
    for (const std::u16string& statement : statements) {
        ASSERT_TRUE(target.Run(statement)) << target.Messages() << "\n" << U8(statement);
    }
    SOdbcSession origin(source);
    const std::u16string select = u"SELECT * FROM export_rows ORDER BY id";
    const STableText expected = QueryTable(origin, select);
    EXPECT_EQ(expected.size(), std::size(kRoundTripTexts));
    EXPECT_EQ(QueryTable(target, select), expected);
}

TEST(InsertScriptRoundTrip, SqliteGetsTheSameRows) {
    STempFolder folder("tw_export_sqlite_");
    const SRoundTrip kind{"sqlite",     u'"', u'"',  u"VARCHAR(200)", u"DOUBLE PRECISION",
                          u"TIMESTAMP", u"",  false, u"BLOB"};
    CheckRoundTrip(kind, SqliteTarget(folder.Native("source.db")), SqliteTarget(folder.Native("scratch.db")), nullptr);
}

TEST(InsertScriptRoundTripPg, PostgreSqlGetsTheSameRows) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    // No byte strings: bytea literals are not written in the server's form yet.
    const SRoundTrip kind{"pg", u'"', u'"', u"VARCHAR(200)", u"DOUBLE PRECISION", u"TIMESTAMP(3)", u"", false, nullptr};
    // Until the PostgreSQL dialect connects on its own, its quoting and
    // literals are checked on rows the ODBC back end fetched.
    CPostgreSqlScriptor dialect;
    CheckRoundTrip(kind, ServerTarget(pg, false), ServerTarget(pg, true), &dialect);
}

TEST(InsertScriptRoundTripMariaDb, MariaDbGetsTheSameRows) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    // No byte strings: an empty one is written "0x", which this server does
    // not read; no dialect asks for the X'..' form yet.
    const SRoundTrip kind{
        "mariadb", u'`', u'`', u"VARCHAR(200)", u"DOUBLE", u"DATETIME(3)", u" DEFAULT CHARSET=utf8mb4", true, nullptr};
    CMySqlScriptor dialect;
    CheckRoundTrip(kind, ServerTarget(mariadb, false), ServerTarget(mariadb, true), &dialect);
}

} // namespace
