// Cancelling a query while the worker thread is reading its rows, the way the
// connection handler does it: the worker fetches blocks, the window thread
// cancels in the middle of a block. Under the address sanitizer a driver
// whose cancel frees what the fetch still uses shows up here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dbaccess/odbc/tests/odbc_test_support.h"
#include "foundation/lang_text.h"

namespace {

constexpr int kTableRows = 1000000;
constexpr int kBlockRows = 5000;
constexpr int kRepeats = 20;

class OdbcSqliteCancelFetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadBuiltInLanguageText();
    }

    void SetUp() override {
        m_command = std::make_unique<CODBCDynamic>(DBMS_SQLITE, CString(u"SQLite3;libsqlite3odbc.so"));
        CString password;
        ASSERT_TRUE(
            m_command->Connect(u"", U16(m_config.Folder().Native("rows.db")).c_str(), u"", password, u"tests", u""))
            << MessagesOf(*m_command);
        ASSERT_TRUE(RunStatement(*m_command, u"CREATE TABLE t (n integer, s text)")) << MessagesOf(*m_command);
        const std::u16string fill = U16("INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                        "WHERE x < " +
                                        std::to_string(kTableRows) + ") SELECT x, 'row ' || x FROM c");
        ASSERT_TRUE(RunStatement(*m_command, fill.c_str())) << MessagesOf(*m_command);
    }

    SOdbcTestConfig m_config;
    std::unique_ptr<CODBCDynamic> m_command;
};

TEST_F(OdbcSqliteCancelFetch, CancelDuringAFetchKeepsTheRowsAndEndsTheRun) {
    for (int round = 0; round < kRepeats; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> numbers; // column n of every row fetched
        std::atomic<int> blocks{0};
        bool ended_clean = true;
        std::thread worker([&] {
            if (!m_command->Execute(u"SELECT n, s FROM t ORDER BY n", DBEXEC_KEEP_ON_ERROR)) {
                ended_clean = false;
                blocks.store(-1);
                return;
            }
            // Block after block until a short one, as the handler streams.
            for (;;) {
                SDBDataSet block;
                const bool fetched = m_command->Fetch(block, kBlockRows, DBFETCH_KEEP_CURSOR);
                for (int row = 0; row < block.GetRowCount(); ++row) {
                    numbers.push_back(block.GetInt(row, 0));
                }
                blocks.fetch_add(1);
                if (!fetched) {
                    ended_clean = false;
                    break;
                }
                if (block.GetRowCount() < kBlockRows) {
                    break;
                }
            }
        });
        // Cancel once the first block arrived: the worker is then inside the
        // driver, reading the next one.
        while (blocks.load() == 0) {
            std::this_thread::yield();
        }
        const bool started = blocks.load() > 0;
        EXPECT_TRUE(m_command->Cancel()) << "a run was going on";
        worker.join();
        ASSERT_TRUE(started) << MessagesOf(*m_command);

        EXPECT_FALSE(ended_clean) << "the cancelled run must fail";
        const int fetched = static_cast<int>(numbers.size());
        EXPECT_GE(fetched, kBlockRows) << "the rows fetched so far stay";
        EXPECT_LT(fetched, kTableRows);
        for (int row = 0; row < fetched; ++row) {
            if (numbers[static_cast<std::size_t>(row)] != row + 1) {
                ADD_FAILURE() << "row " << row << " holds " << numbers[static_cast<std::size_t>(row)];
                break;
            }
        }
        int reported = 0;
        for (const SDbMessage& message : m_command->messages) {
            reported += message.text.View() == std::u16string_view(LangText(u"QueryCancelled")) ? 1 : 0;
        }
        EXPECT_EQ(reported, 1) << MessagesOf(*m_command);

        m_command->CloseCursor();
        SDBDataSet after;
        ASSERT_TRUE(RunQuery(*m_command, u"SELECT count(*) FROM t", after)) << MessagesOf(*m_command);
        EXPECT_EQ(TextAt(after, 0, 0), std::to_string(kTableRows)) << "the connection works on after the cancel";
        m_command->CloseCursor();
    }
}

} // namespace
