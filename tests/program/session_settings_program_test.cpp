// The session is what the server says it is: scripts run with F5 (and a
// statement run again from History) are split, and their text sent, by the
// settings the server has, however they came to be set: a database's own
// setting, set_config(), SET LOCAL and its transaction's end, a DO block,
// and sql_mode restored from a variable as dumps restore it. A statement a
// wrong split would cut in two drops a table; the server is asked whether
// the table is still there and what text it stored.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dbaccess/testing/cell_text.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/program/shell_command.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/history_wnd.h"

namespace {

// Under standard_conforming_strings off (and in MySQL's default mode) one
// statement; read with the backslash as an ordinary character, a SELECT, a
// DROP TABLE and the start of a string.
constexpr const char* kPgVictim = "SELECT 'it\\'s; DROP TABLE victim; --' AS note;\n";
constexpr const char* kMyVictim = "SELECT 'it\\'s; DROP TABLE victim6; --' AS note;\n";
constexpr const char* kVictimNote = "it's; DROP TABLE victim; --";
constexpr const char* kMyVictimNote = "it's; DROP TABLE victim6; --";
constexpr const char* kZoe = "Zo\xC3\xAB";

class SessionSettingsProgram : public CProgramTest {
protected:
    // A cell of the run's last result set, as the server sent it.
    std::string LastCell(int row, int column) {
        VDataSet* view = Query().GetResults().GetShownResultView();
        if (view == nullptr || view->GetResultSetCount() == 0) {
            return "(none)";
        }
        SDBDataSet* set = view->GetResultSet(view->GetResultSetCount() - 1);
        if (set == nullptr || set->GetRowCount() <= row || set->GetColumnCount() <= column) {
            return "(none)";
        }
        return CellText(*set, row, column);
    }
    bool HasMessage(const std::string& part) {
        const std::vector<std::string> messages = Messages();
        return std::any_of(messages.begin(), messages.end(),
                           [&part](const std::string& message) { return message.find(part) != std::string::npos; });
    }
};

class SessionSettingsPg : public SessionSettingsProgram {
protected:
    void TearDown() override {
        CProgramTest::TearDown();
        for (const std::string& database : m_databases) {
            std::string ignored;
            RunShell(Psql(m_pg.database) + " -c " + ShellWord("DROP DATABASE IF EXISTS " + database), ignored);
        }
    }
    std::string Psql(const std::string& database) const {
        const std::string folder = m_pg.client.substr(0, m_pg.client.rfind('/') + 1);
        return "env PGPASSWORD=" + ShellWord(m_pg.password) + " " + ShellWord(folder + "psql") + " -X -q -A -t -h " +
               ShellWord(m_pg.host) + " -p " + std::to_string(m_pg.port) + " -U " + ShellWord(m_pg.user) + " -d " +
               ShellWord(database);
    }
    // What psql answers to statements, unaligned and without headings.
    std::string Ask(const std::string& database, const std::string& sql) {
        std::string output;
        EXPECT_TRUE(RunShell(Psql(database) + " -v ON_ERROR_STOP=1 -c " + ShellWord(sql), output)) << output;
        return output;
    }
    // A new database, dropped when the test ends.
    std::string NewDatabase(const std::string& stem, const std::string& setup) {
        const std::string name = stem + "_" + std::to_string(::getpid());
        Ask(m_pg.database, "DROP DATABASE IF EXISTS " + name);
        Ask(m_pg.database, "CREATE DATABASE " + name);
        m_databases.push_back(name);
        if (!setup.empty()) {
            Ask(name, setup);
        }
        return name;
    }
    // The database's name, with a new window on it.
    std::string OpenNewDatabase(const std::string& stem, const std::string& setup) {
        const std::string name = NewDatabase(stem, setup);
        SServerEnv target = m_pg;
        target.database = name;
        EXPECT_NE(OpenServerWindow(DBMS_POSTGRESQL, target), nullptr) << "no window on " << name;
        return name;
    }

    SServerEnv m_pg;
    std::vector<std::string> m_databases;
};

// However standard_conforming_strings came to be off, the statement after it
// is split as the server reads it: one SELECT, and the table stays.
TEST_F(SessionSettingsPg, TheSplitFollowsStandardConformingStringsAsTheServerHasIt) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const struct {
        const char* name;
        bool database_off;  // ALTER DATABASE ... SET standard_conforming_strings = off
        std::string script; // ends with the statement whose note the grid shows
        const char* shown;
    } kCases[] = {
        {"database_setting", true, kPgVictim, kVictimNote},
        {"set_config", false,
         std::string("SELECT set_config('standard_conforming_strings', 'off', false);\n") + kPgVictim, kVictimNote},
        {"do_block", false,
         std::string("DO $$BEGIN PERFORM set_config('standard_conforming_strings', 'off', false); END$$;\n") +
             kPgVictim,
         kVictimNote},
        // Off until the transaction ends, on again after it.
        {"set_local", false,
         std::string("BEGIN;\nSET LOCAL standard_conforming_strings = off;\n") + kPgVictim +
             "COMMIT;\nSELECT 'C:\\' AS path;\n",
         "C:\\"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string database = NewDatabase(std::string("tw_scs_") + c.name, "CREATE TABLE victim (id int)");
        if (c.database_off) {
            Ask(m_pg.database, "ALTER DATABASE " + database + " SET standard_conforming_strings = off");
        }
        SServerEnv target = m_pg;
        target.database = database;
        ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, target), nullptr);
        ASSERT_TRUE(RunScript(c.script));
        EXPECT_EQ(Ask(database, "SELECT count(*) FROM pg_class WHERE relname = 'victim'"), "1\n")
            << ::testing::PrintToString(Messages());
        EXPECT_EQ(LastCell(0, 0), c.shown) << ::testing::PrintToString(Messages());
    }
}

// set_config() of client_encoding (also inside a DO block) and of DateStyle
// is followed as a SET is: the text is stored as the window shows it, dates
// read as stored, and a later SET of the encoding the window uses anyway
// brings no statement or note of the program's.
TEST_F(SessionSettingsPg, SetConfigOfTheEncodingAndDateStyleIsFollowed) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const struct {
        const char* name;
        const char* set_latin1;
    } kCases[] = {
        {"select", "SELECT set_config('client_encoding', 'LATIN1', false);\n"},
        {"do_block", "DO $$BEGIN PERFORM set_config('client_encoding', 'LATIN1', false); END$$;\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string database =
            OpenNewDatabase(std::string("tw_enc_") + c.name, "CREATE TABLE people (name text)");
        ASSERT_TRUE(RunScript(std::string(c.set_latin1) + "INSERT INTO people VALUES ('" + kZoe +
                              "');\nSELECT name FROM people;\n"));
        EXPECT_EQ(LastCell(0, 0), kZoe) << ::testing::PrintToString(Messages());
        EXPECT_EQ(Ask(database, "SELECT name FROM people"), std::string(kZoe) + "\n");
        EXPECT_TRUE(HasMessage("client_encoding to LATIN1")) << ::testing::PrintToString(Messages());

        ASSERT_TRUE(RunScript(std::string("SET client_encoding = 'UTF8';\nSELECT name FROM people;\n")));
        EXPECT_EQ(LastCell(0, 0), kZoe);
        EXPECT_FALSE(HasMessage("client_encoding to")) << ::testing::PrintToString(Messages());
    }

    OpenNewDatabase("tw_datestyle", "");
    ASSERT_TRUE(RunScript(std::string("SELECT set_config('DateStyle', 'SQL, DMY', false);\n"
                                      "SELECT to_char(DATE '29/02/2024', 'YYYY-MM-DD') AS typed, "
                                      "current_setting('DateStyle') AS style;\n")));
    EXPECT_EQ(LastCell(0, 0), "2024-02-29") << "the script's order still reads its dates";
    EXPECT_EQ(LastCell(0, 1), "ISO, DMY") << ::testing::PrintToString(Messages());
    EXPECT_TRUE(HasMessage("DateStyle is ISO, DMY")) << ::testing::PrintToString(Messages());
}

// A statement run again from History goes the way a script's does: its
// SET client_encoding is followed, and the next INSERT stores the text as
// shown.
TEST_F(SessionSettingsPg, ASetRunAgainFromHistoryIsFollowed) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string database = OpenNewDatabase("tw_history_enc", "CREATE TABLE people (name text)");
    ASSERT_TRUE(RunScript(std::string("SET client_encoding = 'LATIN1';\n")));
    CHistoryWnd& history = Frame().GetHistoryWnd();
    ASSERT_GE(history.GetItemCount(), 1);
    ASSERT_TRUE(RunCommand(ID_SQL_HISTORY));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    history.GetGrid().SetCurrentCell(0, kHistoryColumnSql, /*ensure_visible=*/true);
    ASSERT_NE(U8(history.GetGrid().GetCellText(0, kHistoryColumnSql)).find("SET client_encoding = 'LATIN1'"),
              std::string::npos);
    QTest::keyClick(history.windowHandle(), Qt::Key_F5);
    Pump();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(HasMessage("client_encoding to LATIN1")) << ::testing::PrintToString(Messages());
    history.hide();
    Pump();

    ASSERT_TRUE(RunScript(std::string("INSERT INTO people VALUES ('") + kZoe + "');\n"));
    EXPECT_EQ(Ask(database, "SELECT name FROM people"), std::string(kZoe) + "\n")
        << ::testing::PrintToString(Messages()) << ::testing::PrintToString(m_boxes.size());
}

// A script of INSERTs of literal values changes nothing the session is
// followed for: the server is sent the statements and nothing else, however
// often the window took their completions (the current schema, among the
// rest, is not asked again).
TEST_F(SessionSettingsPg, PlainInsertsSendNothingButThemselves) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    constexpr int kInserts = 600;
    const std::string database = OpenNewDatabase("tw_plain_inserts", "CREATE TABLE t (id int, note text)");
    auto* command = dynamic_cast<CODBCDynamic*>(Query().GetConnection().GetCommand());
    ASSERT_NE(command, nullptr);
    std::string script;
    for (int row = 0; row < kInserts; ++row) {
        script += "INSERT INTO t VALUES (" + std::to_string(row) + ", 'it''s row " + std::to_string(row) + "');\n";
    }
    const std::uint64_t before = command->ExecuteCount();
    ASSERT_TRUE(RunScript(script));
    EXPECT_EQ(command->ExecuteCount() - before, static_cast<std::uint64_t>(kInserts));
    EXPECT_EQ(Ask(database, "SELECT count(*) FROM t"), std::to_string(kInserts) + "\n");
}

class SessionSettingsMariaDb : public SessionSettingsProgram {
protected:
    std::string Ask(const std::string& sql) {
        const std::string folder = m_server.client.substr(0, m_server.client.rfind('/') + 1);
        std::string output;
        EXPECT_TRUE(RunShell(ShellWord(folder + "mariadb") + " --no-defaults -h " + ShellWord(m_server.host) + " -P " +
                                 std::to_string(m_server.port) + " -u " + ShellWord(m_server.user) + " " +
                                 ShellWord("-p" + m_server.password) + " -N -B " + ShellWord(m_server.database) +
                                 " -e " + ShellWord(sql),
                             output))
            << output;
        return output;
    }

    SServerEnv m_server;
};

// sql_mode put back from a variable, as scripts and dumps put it back,
// ends NO_BACKSLASH_ESCAPES for the split of what follows.
TEST_F(SessionSettingsMariaDb, SqlModeRestoredFromAVariableEndsNoBackslashEscapes) {
    TW_MARIADB_SERVER_OR_SKIP(m_server);
    const struct {
        const char* name;
        const char* script;
    } kCases[] = {
        {"save_and_restore", "SET @old = @@SESSION.sql_mode;\n"
                             "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES');\n"
                             "SET SESSION sql_mode = @old;\n"},
        {"dump_comments", "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */;\n"
                          "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Ask("DROP TABLE IF EXISTS victim6; CREATE TABLE victim6 (id INT)");
        ASSERT_NE(OpenServerWindow(DBMS_MYSQL, m_server), nullptr);
        ASSERT_TRUE(RunScript(std::string(c.script) + kMyVictim));
        EXPECT_EQ(Ask("SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND "
                      "table_name = 'victim6'"),
                  "1\n")
            << ::testing::PrintToString(Messages());
        EXPECT_EQ(LastCell(0, 0), kMyVictimNote) << ::testing::PrintToString(Messages());
    }
    Ask("DROP TABLE IF EXISTS victim6");
}

} // namespace
