// Exports that fetch the next block of rows while they write the one before
// (real SQLite files through the ODBC back end and a connection handler):
// blocks reach the writer whole and in order, a streamed export is the same
// text as the whole result written at once, and a fetch that fails or is
// cancelled in the middle ends the export with every block before it
// written and nothing of the failed one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dbaccess/handler/connection_requests.h"
#include "dbaccess/handler/request_wait.h"
#include "export_test_support.h"
#include "foundation/exception.h"
#include "grid/export/data_exporter.h"
#include "grid/export/export_text.h"
#include "grid/export/fetch_ahead.h"
#include "grid/export/insert_script_export.h"
#include "tests/support/scoped_services.h"

namespace {

constexpr int kRows = 25000;       // two full blocks and a short one
constexpr int kFailingRow = 15001; // inside the second block
// Rows past the first block's last rowset that the slow view returns at
// once; every row after them costs a scan of the whole table.
constexpr int kQuickRows = 12000;

// Table "block_rows" of kRows rows with NULLs, doubles and date-times among
// them, and two views over it: "failing_rows" whose row kFailingRow raises
// an error while it is fetched, "slow_rows" whose rows after kQuickRows take
// long enough that a cancel always lands in the middle of the second block.
void MakeTables(const std::string& file) {
    SOdbcSession session(SqliteTarget(file));
    ASSERT_TRUE(session.connected) << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE TABLE block_rows (id INTEGER, label VARCHAR(20), amount DOUBLE, stamp TIMESTAMP)"))
        << session.Messages();
    const std::u16string fill =
        u"INSERT INTO block_rows WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " +
        U16(std::to_string(kRows)) +
        u") SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE 'row <' || x || '>, \"q\"' END, x * 0.25, "
        u"strftime('%Y-%m-%d %H:%M:%S', '2024-01-01', '+' || x || ' minutes') FROM g";
    ASSERT_TRUE(session.Run(fill)) << session.Messages();
    // abs() of the smallest integer overflows: an error raised by the row.
    ASSERT_TRUE(session.Run(u"CREATE VIEW failing_rows AS SELECT id, CASE WHEN id = " +
                            U16(std::to_string(kFailingRow)) +
                            u" THEN abs(-9223372036854775808) ELSE label END AS label FROM block_rows"))
        << session.Messages();
    ASSERT_TRUE(session.Run(u"CREATE VIEW slow_rows AS SELECT id, CASE WHEN id <= " + U16(std::to_string(kQuickRows)) +
                            u" THEN label ELSE (SELECT count(*) FROM block_rows b WHERE b.id + a.id > 0) END AS label "
                            u"FROM block_rows a"))
        << session.Messages();
}

// The program's blocking wait, except that it cancels every block fetch as
// its sender starts waiting for it (when asked to).
class KCancellingWait : public ISyncRequestWait {
public:
    KCancellingWait(KConnectionHandler& handler, bool cancel) : m_handler(handler), m_cancel(cancel) {
    }
    void WaitForRequest(const KRequestCompletion& completion, int request_code) override {
        if (m_cancel && request_code == DBREQ_FETCH_MORE) {
            m_cancels += m_handler.Cancel() ? 1 : 0;
        }
        completion.Wait(INFINITE);
    }
    int Cancels() const {
        return m_cancels;
    }

private:
    KConnectionHandler& m_handler;
    bool m_cancel;
    int m_cancels = 0;
};

// The part of a script after its header (the header ends at the first empty
// line and holds the time of the export).
std::u16string AfterHeader(const CString& script) {
    const std::u16string text(script.View());
    const std::size_t end = text.find(u"\r\n\r\n");
    return end == std::u16string::npos ? text : text.substr(end + 4);
}

// The table name the script's first statement writes after INSERT INTO.
std::u16string ScriptTableName(const CString& script) {
    const std::u16string text = AfterHeader(script);
    const std::u16string intro = u"INSERT INTO ";
    if (text.compare(0, intro.size(), intro) != 0) {
        return std::u16string();
    }
    return text.substr(intro.size(), text.find(u" (") - intro.size());
}

class FetchAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_database = m_folder.Native("blocks.db");
        MakeTables(m_database);
        ASSERT_TRUE(ConnectHandler(m_handler, SqliteTarget(m_database))) << U8(m_handler.GetResultText().View());
    }

    // Runs the statement for streaming (its first block fetched).
    void StartStream(const std::u16string& select) {
        m_handler.SetSynchronous();
        ASSERT_TRUE(m_handler.Execute(select.c_str(), kFetchModeBlocks)) << U8(m_handler.GetResultText().View());
        ASSERT_EQ(m_handler.GetResultSet().GetRowCount(), kFetchBlockRows);
        ASSERT_TRUE(m_handler.IsMorePending());
    }

    // The export of a statement streamed through the handler, into `text`.
    bool ExportStreamed(const std::u16string& select, int kind, CString& text, CString& error) {
        StartStream(select);
        KDataExporter exporter;
        exporter.SetOptions(SExportOptions{});
        KBufferedOutput<CString, kExportBufferChars> output(text);
        const bool exported = exporter.ExportDataSet(&m_handler, m_handler.GetResultSet(), output, nullptr, kind);
        error = exporter.GetError();
        return exported;
    }

    // The same result fetched whole into one set and exported without a
    // handler.
    CString ExportWhole(const std::u16string& select, int kind) {
        SOdbcSession session(SqliteTarget(m_database));
        SDBDataSet rows;
        EXPECT_TRUE(session.Query(select, rows)) << session.Messages();
        CString text;
        KBufferedOutput<CString, kExportBufferChars> output(text);
        KDataExporter exporter;
        exporter.SetOptions(SExportOptions{});
        EXPECT_TRUE(exporter.ExportDataSet(nullptr, rows, output, nullptr, kind));
        return text;
    }

    // The INSERT statements of the rows of a statement fetched whole.
    std::u16string InsertsWhole(const std::u16string& select, const char16_t* table_name) {
        SOdbcSession session(SqliteTarget(m_database));
        SDBDataSet rows;
        EXPECT_TRUE(session.Query(select, rows)) << session.Messages();
        CString text;
        KBufferedOutput<CString, kExportBufferChars> output(text);
        KInsertScriptWriter writer(*m_handler.GetDialect(), CString(table_name), /*include_generated=*/false);
        writer.Prepare(rows);
        writer.WriteRows(rows, output);
        output.Flush();
        return std::u16string(text.View());
    }

    STempFolder m_folder{"tw_fetch_ahead_"};
    std::string m_database;
    SOdbcHandlerFactory m_factory{u"SQLite3;libsqlite3odbc.so"};
    SScopedServices m_services; // outlives the handler
    KConnectionHandler m_handler;
};

TEST_F(FetchAheadTest, BlocksReachTheWriterWholeAndInOrder) {
    StartStream(u"SELECT id, label FROM block_rows ORDER BY id");
    struct SSeen {
        int index;
        int rows;
        std::int32_t first_id;
        std::int32_t last_id;
    };
    std::vector<SSeen> seen;
    ASSERT_TRUE(WriteFetchedBlocks(m_handler, m_handler.GetResultSet(), [&](SDBDataSet& block, int block_index) {
        const int rows = block.GetRowCount();
        seen.push_back({block_index, rows, block.GetInt(0, 0), block.GetInt(rows - 1, 0)});
    }));
    ASSERT_EQ(seen.size(), 3u);
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        EXPECT_EQ(seen[block].index, block);
        EXPECT_EQ(seen[block].first_id, block * kFetchBlockRows + 1);
        EXPECT_EQ(seen[block].last_id, block * kFetchBlockRows + seen[block].rows);
    }
    EXPECT_EQ(seen[0].rows + seen[1].rows + seen[2].rows, kRows);
    // The handler holds the last block, as after a plain fetch loop.
    EXPECT_EQ(m_handler.GetResultSet().GetRowCount(), kRows - 2 * kFetchBlockRows);
    EXPECT_FALSE(m_handler.IsMorePending());
}

// What the writer throws comes back to the caller, and no block after the
// one that threw is written.
TEST_F(FetchAheadTest, AWriterFailureEndsTheStream) {
    StartStream(u"SELECT id FROM block_rows ORDER BY id");
    std::vector<int> written;
    EXPECT_THROW(WriteFetchedBlocks(m_handler, m_handler.GetResultSet(),
                                    [&](SDBDataSet& /*block*/, int block_index) {
                                        written.push_back(block_index);
                                        if (block_index == 1) {
                                            throw KException(CString(u"disk full"));
                                        }
                                    }),
                 KException);
    EXPECT_EQ(written, (std::vector<int>{0, 1}));
    EXPECT_TRUE(m_handler.IsIdle());
}

TEST_F(FetchAheadTest, StreamedExportsEqualTheWholeResult) {
    const std::u16string select = u"SELECT id, label, amount, stamp FROM block_rows ORDER BY id";
    const struct {
        const char* name;
        int kind;
    } kKinds[] = {{"delimited", kExportKindDelimited}, {"xml", kExportKindXml}, {"html", kExportKindHtml}};
    for (const auto& c : kKinds) {
        SCOPED_TRACE(c.name);
        CString streamed;
        CString error;
        ASSERT_TRUE(ExportStreamed(select, c.kind, streamed, error)) << U8(error.View());
        const CString whole = ExportWhole(select, c.kind);
        EXPECT_GT(whole.GetLength(), kRows);
        EXPECT_TRUE(streamed.View() == whole.View());
    }
    {
        SCOPED_TRACE("insert script");
        const SDbObject table = [] {
            SDbObject object;
            object.Set(u"", u"", u"block_rows", u"", OBJ_TABLE, 0);
            return object;
        }();
        CString script;
        {
            KBufferedOutput<CString, kExportBufferChars> output(script);
            CString error;
            ASSERT_TRUE(ExportTableAsInsertScript(m_handler, output, &table, false, &error)) << U8(error.View());
        }
        const std::u16string whole = InsertsWhole(u"SELECT * FROM block_rows", ScriptTableName(script).c_str());
        EXPECT_EQ(std::count(whole.begin(), whole.end(), u'\n'), kRows);
        EXPECT_TRUE(AfterHeader(script) == whole);
    }
}

// The stream refills the storage of the block written two blocks before, so
// each block lands on what an earlier one left: here longer texts than the
// storage held (it must grow), NULLs where values were and values where
// NULLs were, and a last short block. The exports still equal the whole
// result, and the handler ends with the last block.
TEST_F(FetchAheadTest, BlocksFetchedIntoReusedStorageLeaveNoTraces) {
    constexpr int kVariedRows = 3 * kFetchBlockRows + 5000;
    {
        SOdbcSession session(SqliteTarget(m_database));
        ASSERT_TRUE(session.connected) << session.Messages();
        // Per block of ids: 0 short texts; 1 a NULL in every third row;
        // 2 texts of up to 400 characters and a NULL in every fifth row;
        // 3 short texts again, a NULL in every seventh row.
        const std::u16string fill =
            u"CREATE TABLE varied_rows AS WITH RECURSIVE g(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM g WHERE x < " +
            U16(std::to_string(kVariedRows - 1)) + u"), b(x, blk) AS (SELECT x, x / " +
            U16(std::to_string(kFetchBlockRows)) +
            u" FROM g) SELECT x AS id, CASE "
            u"WHEN blk = 1 AND x % 3 = 0 THEN NULL WHEN blk = 2 AND x % 5 = 0 THEN NULL "
            u"WHEN blk = 3 AND x % 7 = 0 THEN NULL "
            u"WHEN blk = 2 THEN substr(replace(hex(zeroblob(200)), '0', 'w'), 1, x % 400) || ',\"' || x "
            u"ELSE 'r' || x END AS label, CASE WHEN blk % 2 = 1 AND x % 4 = 0 THEN NULL ELSE x * 0.5 END AS amount "
            u"FROM b";
        ASSERT_TRUE(session.Run(fill)) << session.Messages();
    }
    const std::u16string select = u"SELECT id, label, amount FROM varied_rows ORDER BY id";
    CString streamed;
    CString error;
    ASSERT_TRUE(ExportStreamed(select, kExportKindDelimited, streamed, error)) << U8(error.View());
    const CString whole = ExportWhole(select, kExportKindDelimited);
    EXPECT_GT(whole.GetLength(), kFetchBlockRows * 150); // the long texts of block 2
    EXPECT_TRUE(streamed.View() == whole.View());
    SDBDataSet& last = m_handler.GetResultSet();
    ASSERT_EQ(last.GetRowCount(), kVariedRows - 3 * kFetchBlockRows);
    EXPECT_EQ(U8(last.GetValueText(0, 0)), std::to_string(3 * kFetchBlockRows));
    EXPECT_EQ(U8(last.GetValueText(0, 1)), "r" + std::to_string(3 * kFetchBlockRows));
    EXPECT_TRUE(last.IsNull(0, 2));
}

// A fetch that fails (an error raised by a row, a cancel) ends the export:
// false with a reason, the rows of the first block written, nothing of the
// failed one, and a file export leaves no file.
TEST_F(FetchAheadTest, AFailedFetchKeepsTheBlocksBeforeIt) {
    const struct {
        const char* name;
        const char16_t* view;
        bool cancel;
    } kCases[] = {{"row error", u"failing_rows", false}, {"cancel", u"slow_rows", true}};
    const std::u16string first_block =
        u"SELECT id, label FROM block_rows WHERE id <= " + U16(std::to_string(kFetchBlockRows)) + u" ORDER BY id";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto wait = std::make_shared<KCancellingWait>(m_handler, c.cancel);
        KSyncRequestWaitScope wait_scope(wait);
        const std::u16string select = u"SELECT id, label FROM " + std::u16string(c.view);

        CString streamed;
        CString error;
        EXPECT_FALSE(ExportStreamed(select, kExportKindDelimited, streamed, error));
        EXPECT_FALSE(error.IsEmpty());
        EXPECT_TRUE(streamed.View() == ExportWhole(first_block, kExportKindDelimited).View());

        SDbObject view;
        view.Set(u"", u"", c.view, u"", OBJ_TABLE, 0);
        CString script;
        {
            KBufferedOutput<CString, kExportBufferChars> output(script);
            EXPECT_FALSE(ExportTableAsInsertScript(m_handler, output, &view, false, &error));
        }
        const std::u16string name = ScriptTableName(script);
        EXPECT_THAT(U8(name), ::testing::HasSubstr(U8(c.view)));
        EXPECT_TRUE(AfterHeader(script) == InsertsWhole(first_block, name.c_str()));

        const std::string path = m_folder.Native(std::string(c.name) + ".csv");
        StartStream(select);
        KDataExporter exporter;
        exporter.SetOptions(SExportOptions{});
        EXPECT_FALSE(ExportDataSetToFile(exporter, &m_handler, m_handler.GetResultSet(), U16(path).c_str(),
                                         ETextEncoding::Utf8, nullptr, kExportKindDelimited, error));
        EXPECT_THAT(m_folder.Names(), ::testing::ElementsAre("blocks.db"));
        // Every export's first block fetch was cancelled, and none got further.
        EXPECT_EQ(wait->Cancels(), c.cancel ? 3 : 0);
    }
}

} // namespace
