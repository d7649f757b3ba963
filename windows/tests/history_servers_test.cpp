// A query window on the throw-away PostgreSQL and MariaDB servers records its
// statements: a three-statement script lands in the execution history newest
// first with its rows affected, and with one SQL log file per server the
// server's "host:port" name gives a file name with '_' for the ':'.

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "foundation/settings.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/child_frame.h"
#include "windows/history_wnd.h"
#include "windows/tests/query_window_fixture.h"
#include "windows/tests/server_connect.h"

namespace {

// Sends one three-statement script through a query window on a live server and compares the two
// records it leaves, the history window's items and the SQL log on disk. The tests pick the
// server, or skip without one, and RunAndCheck does the rest. The log options, the history pointer
// and the log folder are set before Open(), and the log's clock is pinned before the script runs.
// One table of expected statements then serves both checks, row by row for the history and as
// search strings for the log.
constexpr int kLogSqlPerServerDaily = 0x4 | 0x8 | 0x10;

class HistoryServersTest : public CQueryWindowTest {
protected:
    HistoryServersTest() : CQueryWindowTest({.folder_prefix = "tw_history_servers_"}) {
    }

    // Runs the script on the server and checks the history and the log.
    void RunAndCheck(DBMS_TYPE dbms_type, const SServerEnv& env) {
        // A failed ASSERT returns from this helper and not from the test that called it, which
        // does no harm while the call stays the last statement of the test.
        ASSERT_TRUE(ConnectToTestServer(m_handler, dbms_type, env)) << U8(m_handler.GetResultText());
        const std::string log_folder = m_folder.Root() + "/logs";
        ASSERT_TRUE(std::filesystem::create_directories(log_folder));
        WriteSetting(kScriptingLogOptions, kLogSqlPerServerDaily);
        m_host.history = &m_history;
        m_host.sql_log_folder = CString(U16(log_folder).c_str());
        Open();
        // The log file's name carries the date, so the fixed clock lets the test expect 2025-03-03
        // on whatever day it runs.
        m_frame->GetStatementLog().SetClock([] { return SDateTime::Make(2025, 3, 3, 10, 30); });

        // A temporary table ends with its session, so a second run on the same server finds no
        // leftover. The UPDATE matches the values 2 and 3 but not 1, which gives the 2 rows
        // expected below.
        ASSERT_TRUE(Run(u"CREATE TEMPORARY TABLE hist_t (a INT);\n"
                        u"INSERT INTO hist_t VALUES (1), (2), (3);\n"
                        u"UPDATE hist_t SET a = a + 1 WHERE a > 1;\n"));
        ASSERT_EQ(m_history.GetItemCount(), 3);
        const struct {
            const char* sql;
            int rows;
        } kExpected[] = {
            {"UPDATE hist_t SET a = a + 1 WHERE a > 1", 2},
            {"INSERT INTO hist_t VALUES (1), (2), (3)", 3},
            {"CREATE TEMPORARY TABLE hist_t (a INT)", 0},
        };
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(kExpected[row].sql);
            const SHistoryItem& item = m_history.GetItem(row);
            EXPECT_TRUE(StartsWith(U8(item.sql), kExpected[row].sql)) << U8(item.sql);
            EXPECT_EQ(item.rows, kExpected[row].rows);
            EXPECT_GE(item.time, 0);
        }

        const std::string file = env.host + "_" + std::to_string(env.port) + "_2025-03-03.sql";
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(log_folder)) {
            files.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(files, std::vector<std::string>{file});
        const std::string bytes = ReadBytes(log_folder + "/" + file);
        std::u16string text;
        // Starts behind the two bytes of the byte order mark and joins low byte and high byte, so
        // 0x43 0x00 becomes 'C'. The casts to unsigned char keep a byte above 0x7F from spreading
        // its sign into the upper bits.
        for (size_t index = 2; index + 1 < bytes.size(); index += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[index]) |
                                          (static_cast<unsigned char>(bytes[index + 1]) << 8));
        }
        const std::string log = U8(text);
        EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
        for (const auto& expected : kExpected) {
            EXPECT_NE(log.find(expected.sql), std::string::npos) << log;
        }
        EXPECT_EQ(log.find(env.host + ":"), std::string::npos) << "one file per server leaves the server out";
    }

    CHistoryWnd m_history;
};

using HistoryServersPg = HistoryServersTest;
using HistoryServersMariaDb = HistoryServersTest;

TEST_F(HistoryServersPg, AScriptLandsInTheHistoryAndTheServersLog) {
    SServerEnv env;
    TW_PG_SERVER_OR_SKIP(env);
    RunAndCheck(DBMS_POSTGRESQL, env);
}

TEST_F(HistoryServersMariaDb, AScriptLandsInTheHistoryAndTheServersLog) {
    SServerEnv env;
    TW_MARIADB_SERVER_OR_SKIP(env);
    RunAndCheck(DBMS_MYSQL, env);
}

} // namespace
