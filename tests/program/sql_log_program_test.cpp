// SQL logging in the running program, with the query window's clock set:
// the daily and monthly file names, the header line with and without the
// server, the statement and the dialect's terminator, results as "-- "
// lines, a server name holding ':' and '\', a log folder deeper than any
// fixed name buffer, and a folder that cannot take the file.

#include "tests/support/program_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

#include "dialects/sql_scriptor.h"
#include "foundation/settings.h"
#include "resources/resource_ids.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"
#include "windows/history_wnd.h"
#include "windows/tab_bar_view.h"

namespace {

constexpr int kLogSql = 0x4;
constexpr int kLogPerServer = 0x8;
constexpr int kLogDaily = 0x10;
constexpr int kLogResults = 0x20;

class SqlLogProgram : public CProgramTest {
protected:
    // Logging as the Options dialog leaves it: the options written, then
    // applied to every window.
    void SetLogging(int options, const std::string& folder) {
        WriteSetting(kScriptingLogOptions, options);
        WriteSetting(kScriptingSqlLogDir, U16(folder).c_str());
        App().ApplyOptions(/*refresh_frame=*/false);
        Pump();
    }
    void SetClock(const SDateTime& now) {
        Query().GetStatementLog().SetClock([now] { return now; });
    }
    // The files of a folder, by name.
    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        if (std::filesystem::is_directory(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // A log file's text after its byte-order mark; a file without the mark
    // reads as "<no BOM>".
    static std::string LogText(const std::string& path) {
        const std::string bytes = ReadBytes(path);
        if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
            return "<no BOM>";
        }
        std::u16string text;
        for (size_t index = 2; index + 1 < bytes.size(); index += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[index]) |
                                          (static_cast<unsigned char>(bytes[index + 1]) << 8));
        }
        return U8(text);
    }
    // The dialect's terminator as the log writes it: its lines end with LF.
    std::string Terminator() {
        std::string text = U8(CString(Query().GetConnection().GetDialect()->GetDialectString(DIALECT_PART_END)));
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
            text.erase(at, 1);
        }
        return text;
    }
    std::string Database() {
        return U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldDatabase));
    }
    std::string Server() {
        return U8(Query().GetConnection().GetServer());
    }
    std::string SafeServer() {
        std::string server = Server();
        for (char& ch : server) {
            if (std::string("\"*/:<>?\\|").find(ch) != std::string::npos) {
                ch = '_';
            }
        }
        return server;
    }
    std::string Messages() {
        std::string text;
        SCellFormat format;
        CDBMessageView& messages = Query().GetMessageView();
        for (int row = 0; row < messages.GetRowCount(); ++row) {
            text += U8(std::u16string(messages.GetCellText(row, kMessageColumnText, format))) + "\n";
        }
        return text;
    }
};

TEST_F(SqlLogProgram, FileNamesHeadersStatementsAndResults) {
    const std::string kStatement = "SELECT 11 AS eleven";
    const struct {
        const char* name;
        int options;
        SDateTime now;
        const char* file_suffix;
        bool server_in_header;
        bool results;
    } kCases[] = {
        {"daily", kLogSql | kLogDaily, SDateTime::Make(2025, 3, 3, 9, 15), "_2025-03-03.sql", true, false},
        {"monthly_31_january", kLogSql, SDateTime::Make(2025, 1, 31, 23, 59, 58), "_2025-01.sql", true, false},
        {"monthly_1_february", kLogSql, SDateTime::Make(2025, 2, 1, 0, 0, 1), "_2025-02.sql", true, false},
        {"per_server", kLogSql | kLogPerServer | kLogDaily, SDateTime::Make(2025, 3, 3, 13, 5), "_2025-03-03.sql",
         false, false},
        {"results", kLogSql | kLogDaily | kLogResults, SDateTime::Make(2025, 3, 3, 9, 15), "_2025-03-03.sql", true,
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_folder.Root() + "/logs_" + c.name;
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        SetLogging(c.options, folder);
        SetClock(c.now);
        ASSERT_TRUE(RunScript(CString(U16(kStatement + ";").c_str())));
        ASSERT_TRUE(RunScript(CString(U16(kStatement + ";").c_str())));

        const std::string name = ((c.options & kLogPerServer) != 0 ? SafeServer() : "TarvonLog") + c.file_suffix;
        ASSERT_EQ(FilesIn(folder), std::vector<std::string>{name});
        char16_t date_time[64];
        AppendDateTimeText(date_time, 0, 64, c.now, u"", u"", 0);
        std::string entry = "-- " + U8(std::u16string(date_time)) + (c.server_in_header ? " " + Server() : "") + " " +
                            Database() + "\n" + kStatement + Terminator();
        if (c.results) {
            // The result set's own table, its empty closing line included;
            // the number right-aligned.
            entry += "-- eleven\n-- ------\n--     11\n\n";
        }
        // Two runs append two entries behind one byte-order mark.
        EXPECT_EQ(LogText(folder + "/" + name), entry + entry);
        // Statements carry values: the log is its owner's alone.
        EXPECT_EQ(std::filesystem::status(folder + "/" + name).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

TEST_F(SqlLogProgram, LogToFileAppendsTheShownResultOnlyWhenResultsAreLogged) {
    const std::string folder = m_folder.Root() + "/to_log_file";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    SetClock(SDateTime::Make(2025, 3, 3));
    const std::string file = folder + "/TarvonLog_2025-03-03.sql";
    const std::string kTable = "-- eleven\n-- ------\n--     11\n\n";

    SetLogging(kLogSql | kLogDaily, folder);
    ASSERT_TRUE(RunScript(CString(u"SELECT 11 AS eleven;")));
    const std::string before = LogText(file);
    EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_TO_LOG_FILE).enabled) << "results are not logged";

    SetLogging(kLogSql | kLogDaily | kLogResults, folder);
    SetClock(SDateTime::Make(2025, 3, 3));
    ASSERT_TRUE(RunCommand(ID_TO_LOG_FILE));
    EXPECT_EQ(LogText(file), before + kTable);
}

// Every piece of an entry ends its lines with LF, a statement typed with
// CR LF too: Open Log File shows the log without a word about mixed line
// ends, and the file holds no CR.
TEST_F(SqlLogProgram, TheLogEndsItsLinesWithLineFeedsOnly) {
    const std::string folder = m_folder.Root() + "/line_ends";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    SetLogging(kLogSql | kLogDaily | kLogResults, folder);
    SetClock(SDateTime::Make(2025, 3, 3));
    ASSERT_TRUE(RunScript(CString(u"SELECT 11 AS eleven;\nSELECT 12\r\n  AS twelve;")));
    const std::string text = LogText(folder + "/TarvonLog_2025-03-03.sql");
    EXPECT_NE(text.find("-- twelve\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;

    m_boxes.clear();
    ASSERT_TRUE(RunCommand(ID_OPEN_LOG_FILE));
    EXPECT_EQ(U8(Script().GetTextBuffer()->GetFilePath()), folder + "/TarvonLog_2025-03-03.sql");
    for (const CString& box : m_boxes) {
        EXPECT_EQ(U8(box).find("mixes line ends"), std::string::npos) << U8(box);
    }
}

TEST_F(SqlLogProgram, AServerNameWithAColonAndABackslashGivesUnderscores) {
    const std::u16string database = m_folder.Database("other.db");
    ASSERT_NE(App().OpenQueryWindow(DBMS_SQLITE, u"PROD\\SQL1:2", database.c_str(), u"", u"", u"", /*direct=*/true,
                                    /*production=*/false),
              nullptr);
    Pump();
    ASSERT_EQ(Server(), "PROD\\SQL1:2");
    const std::string folder = m_folder.Root() + "/per_server";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    SetLogging(kLogSql | kLogPerServer | kLogDaily, folder);
    SetClock(SDateTime::Make(2025, 3, 3));
    ASSERT_TRUE(RunScript(CString(u"SELECT 1 AS one;")));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"PROD_SQL1_2_2025-03-03.sql"});
}

TEST_F(SqlLogProgram, ADeepLogFolderKeepsItsWholePath) {
    // Far beyond 256 characters.
    std::string folder = m_folder.Root();
    for (const char part : {'a', 'b', 'c', 'd'}) {
        folder += "/" + std::string(90, part);
    }
    ASSERT_GT(folder.size(), 360u);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    SetLogging(kLogSql | kLogDaily, folder);
    SetClock(SDateTime::Make(2025, 3, 3));
    ASSERT_TRUE(RunScript(CString(u"SELECT 1 AS one;")));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"TarvonLog_2025-03-03.sql"});
    EXPECT_TRUE(m_boxes.empty());

    // Open Log File shows that file.
    ASSERT_TRUE(RunCommand(ID_OPEN_LOG_FILE));
    EXPECT_EQ(U8(Script().GetTextBuffer()->GetFilePath()), folder + "/TarvonLog_2025-03-03.sql");
}

TEST_F(SqlLogProgram, AFolderThatCannotTakeTheFileCostsOnlyTheEntry) {
    // A file stands where the folder should be.
    const std::string folder = m_folder.Root() + "/not_a_folder";
    WriteBytes(folder, "x");
    SetLogging(kLogSql | kLogDaily, folder);
    SetClock(SDateTime::Make(2025, 3, 3));
    Frame().GetHistoryWnd().Clear();
    ASSERT_TRUE(
        RunScript(CString(u"CREATE TABLE logged (a INTEGER);\nINSERT INTO logged VALUES (5);\nSELECT a FROM logged;")));

    const std::string expected = "Unable to open log file: " + folder + "/TarvonLog_2025-03-03.sql with error: ";
    EXPECT_NE(Messages().find(expected), std::string::npos) << Messages();
    EXPECT_EQ(ShownRows(), 1) << "the script went on to its end";
    EXPECT_EQ(Frame().GetHistoryWnd().GetItemCount(), 3) << "the history still has every statement";
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
