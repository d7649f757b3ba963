// PostgreSQL scripts as psql runs them, loaded with F5 in a query window: a
// real pg_dump (its \restrict lines, COPY data, hstore and jsonb operators
// written with '?', GIN indexes and an identity column) loads into an empty
// database so that the server's own pg_dump of it equals the original's, and
// a \connect to another database or as another user stops the script before
// anything runs on the wrong one or as the wrong user. Run again from the
// History window, a psql line and COPY data go as they went in the script.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/program/shell_command.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/history_wnd.h"
#include "windows/query_script_files.h"

namespace {

// Values that COPY's text format escapes (tab, line feed, backslash, "\." and
// "\N" as text), with ';', '$$', quotes and '?' in them, empty against NULL.
constexpr const char* kSourceSchema = R"sql(
CREATE EXTENSION hstore;
CREATE TABLE "Items?" (
    id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name text,
    attrs hstore,
    doc jsonb,
    note text
);
INSERT INTO "Items?" (name, attrs, doc, note) VALUES
    (E'tab\there; $$ and ''quote''', 'color=>red, "size?"=>"10\\"', '{"a": 1, "b?": [1, 2]}',
     E'line one\nline two\\ back\\slash\r'),
    ('Ünïcödé ✓', '', '{}', ''),
    (NULL, NULL, NULL, NULL),
    ('\N', 'a=>NULL', '"?"', E'\\.');
CREATE FUNCTION has_text_key(jsonb, text) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 ? $2';
CREATE OPERATOR ?? (LEFTARG = jsonb, RIGHTARG = text, FUNCTION = has_text_key);
COMMENT ON OPERATOR ?? (jsonb, text) IS 'has the key?';
CREATE INDEX items_attrs ON "Items?" USING gin (attrs);
CREATE INDEX items_doc ON "Items?" USING gin (doc jsonb_path_ops);
CREATE VIEW keyed AS
    SELECT id FROM "Items?" WHERE attrs ? 'color' OR doc ?| ARRAY['a', 'x'] OR doc ?& ARRAY['b?'] OR doc ?? 'zz';
)sql";

class PsqlScriptsPg : public CProgramTest {
protected:
    void TearDown() override {
        CProgramTest::TearDown();
        for (const std::string& database : m_databases) {
            std::string ignored;
            RunShell(Client("psql", m_pg.database) + " -c " + ShellWord("DROP DATABASE IF EXISTS " + database),
                     ignored);
        }
    }

    // A server program of the client's folder, logged in as the test user.
    std::string Client(const std::string& program, const std::string& database) const {
        const std::string folder = m_pg.client.substr(0, m_pg.client.rfind('/') + 1);
        return "env PGPASSWORD=" + ShellWord(m_pg.password) + " " + ShellWord(folder + program) + " -h " +
               ShellWord(m_pg.host) + " -p " + std::to_string(m_pg.port) + " -U " + ShellWord(m_pg.user) + " -d " +
               ShellWord(database);
    }

    // A new empty database, dropped when the test ends.
    std::string NewDatabase(const std::string& stem) {
        const std::string name = stem + "_" + std::to_string(::getpid());
        std::string output;
        EXPECT_TRUE(RunShell(Client("psql", m_pg.database) + " -X -q -c " +
                                 ShellWord("DROP DATABASE IF EXISTS " + name) + " -c " +
                                 ShellWord("CREATE DATABASE " + name),
                             output))
            << output;
        m_databases.push_back(name);
        return name;
    }

    // What psql answers to a query, unaligned and without headings.
    std::string Ask(const std::string& database, const std::string& query) {
        std::string output;
        EXPECT_TRUE(RunShell(Client("psql", database) + " -X -A -t -c " + ShellWord(query), output)) << output;
        return output;
    }

    // The plain pg_dump of a database, the lines that differ from run to run
    // (the \restrict key) left out.
    std::string Dump(const std::string& database) {
        std::string output;
        EXPECT_TRUE(RunShell(Client("pg_dump", database), output)) << output;
        std::istringstream lines(output);
        std::string kept;
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("\\restrict") && !line.starts_with("\\unrestrict")) {
                kept += line + "\n";
            }
        }
        return kept;
    }

    // Runs the script with F5 in a new window on `database`.
    void RunWithF5(const std::string& database, const std::string& script) {
        SServerEnv target = m_pg;
        target.database = database;
        ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, target), nullptr) << "no window on " << database;
        ASSERT_TRUE(RunScript(script)) << "the run did not end";
    }

    // The shown result's cell as text.
    std::string Cell(int row, int column) {
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        if (data == nullptr || data->GetRowCount() <= row || data->GetColumnCount() <= column) {
            return "(none)";
        }
        SCellFormat format;
        const char16_t* text = data->GetCellText(row, column, format);
        return text != nullptr ? U8(text) : "(null)";
    }

    bool HasMessage(const std::string& part) {
        const std::vector<std::string> messages = Messages();
        return std::any_of(messages.begin(), messages.end(),
                           [&part](const std::string& message) { return message.find(part) != std::string::npos; });
    }

    SServerEnv m_pg;
    std::vector<std::string> m_databases;
    STempFolder m_folder;
};

TEST_F(PsqlScriptsPg, APgDumpWithCopyDataAndQuestionMarkOperatorsLoadsAsTheOriginal) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string source = NewDatabase("tw_psql_source");
    const std::string copy = NewDatabase("tw_psql_copy");
    m_folder.Put("schema.sql", kSourceSchema);
    std::string output;
    ASSERT_TRUE(RunShell(
        Client("psql", source) + " -X -q -v ON_ERROR_STOP=1 -f " + ShellWord(m_folder.Native("schema.sql")), output))
        << output;
    std::string dump;
    ASSERT_TRUE(RunShell(Client("pg_dump", source), dump)) << dump;
    ASSERT_NE(dump.find("FROM stdin;\n"), std::string::npos) << "the dump holds COPY data";
    ASSERT_NE(dump.find("OPERATOR(public.?)"), std::string::npos) << "the dump holds the view's operators";

    RunWithF5(copy, dump);

    EXPECT_EQ(Dump(copy), Dump(source)) << "messages: " << ::testing::PrintToString(Messages());
    EXPECT_TRUE(HasMessage("Skipped the psql command \\restrict")) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(HasMessage("COPY 4")) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Ask(copy, "SELECT count(*) FROM pg_indexes WHERE indexname IN ('items_attrs', 'items_doc')"), "2\n");
    EXPECT_EQ(Ask(copy, "SELECT string_agg(id::text, ',' ORDER BY id) FROM keyed"), "1\n");
}

// psql's \connect to another database: the window stays on its own, so the
// script stops there; a \connect to the window's own database goes on.
TEST_F(PsqlScriptsPg, AConnectToAnotherDatabaseStopsTheScript) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string own = NewDatabase("tw_psql_own");
    const std::string other = NewDatabase("tw_psql_other");
    RunWithF5(own, "\\connect " + own + "\nCREATE TABLE before_connect (a int);\n\\c " + other +
                       "\nCREATE TABLE after_connect (a int);\n");

    EXPECT_EQ(Ask(own, "SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relname LIKE "
                       "'%_connect'"),
              "before_connect\n");
    EXPECT_EQ(Ask(other, "SELECT count(*) FROM pg_class WHERE relname LIKE '%_connect'"), "0\n");
    EXPECT_TRUE(HasMessage("connects to the database " + other)) << ::testing::PrintToString(Messages());
}

// psql's \connect as another user (with "-" for the database, the
// window's own database named, or a connection text) would run the rest of
// the script as that user: the script stops there too, and nothing after it
// runs as the window's user. A \connect that keeps the user goes on.
TEST_F(PsqlScriptsPg, AConnectAsAnotherUserStopsTheScript) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string own = NewDatabase("tw_psql_user");
    const std::string other = "tw_psql_other_user";
    const struct {
        const char* name;
        std::string connect;
        bool goes_on;
    } kCases[] = {
        {"dash_for_the_database", "\\c - " + other, false},
        {"own_database_named", "\\connect " + own + " " + other, false},
        {"connection_text", "\\c \"dbname=" + own + " user=" + other + "\"", false},
        {"uri", "\\c postgresql://" + other + "@/" + own, false},
        {"own_user", "\\c - " + m_pg.user, true},
        {"own_user_in_a_connection_text", "\\c 'dbname=" + own + " user=" + m_pg.user + "'", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string table = std::string("after_") + c.name;
        RunWithF5(own, c.connect + "\nCREATE TABLE " + table + " (a int);\n");
        EXPECT_EQ(Ask(own, "SELECT count(*) FROM pg_class WHERE relname = '" + table + "'"), c.goes_on ? "1\n" : "0\n")
            << ::testing::PrintToString(Messages());
        EXPECT_EQ(HasMessage("as the user " + other), !c.goes_on) << ::testing::PrintToString(Messages());
        EXPECT_EQ(HasMessage("Skipped the psql command"), c.goes_on) << ::testing::PrintToString(Messages());
    }
}

// psql's lines that decide what runs: \\if, \\elif, \\else and \\endif with a
// boolean condition are followed as psql follows them, its own lines in a
// skipped branch skipped too, and so is ON_ERROR_STOP (a failure after it
// ends the run before the DROP); a condition psql would fill in first, the
// end of the script and another file's statements stop the script at their
// line with a message naming it, and the DROP after it never reaches the
// server.
TEST_F(PsqlScriptsPg, ALineThatDecidesWhatRunsIsFollowedOrStopsTheScriptBeforeTheRest) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string own = NewDatabase("tw_psql_control");
    const struct {
        const char* name;
        std::string script;
        bool dropped;
        const char* message; // a part of a message the run shows
    } kCases[] = {
        {"if_false", "\\if false\nDROP TABLE keepme;\n\\endif\n", false, "Followed the psql line \\if false"},
        {"if_yes", "\\if yes\nDROP TABLE keepme;\n\\endif\n", true, "Followed the psql line \\if yes"},
        {"else_branch", "\\if true\nSELECT 1;\n\\else\nDROP TABLE keepme;\n\\endif\n", false,
         "Followed the psql line \\else"},
        {"elif_branch", "\\if 0\nSELECT 1;\n\\elif on\nSELECT 2;\n\\else\nDROP TABLE keepme;\n\\endif\n", false,
         "Followed the psql line \\elif on"},
        {"quit_in_a_skipped_branch", "\\if off\n\\q\n\\endif\nDROP TABLE keepme;\n", true,
         "Followed the psql line \\endif"},
        {"variable_condition", "\\if :flag\nDROP TABLE keepme;\n\\endif\n", false, "line \\if :flag has a condition"},
        {"endif_alone", "\\endif\nDROP TABLE keepme;\n", false, "line \\endif has no \\if"},
        {"on_error_stop", "\\set ON_ERROR_STOP on\nSELECT nope;\nDROP TABLE keepme;\n", false,
         "as psql stops with ON_ERROR_STOP on"},
        {"on_error_stop_one", "\\set ON_ERROR_STOP 1\nDROP TABLE keepme;\n", true,
         "Followed the psql line \\set ON_ERROR_STOP 1"},
        {"quit", "SELECT 1;\n\\q\nDROP TABLE keepme;\n", false, "line \\q"},
        {"include", "\\i other.sql\nDROP TABLE keepme;\n", false, "line \\i other.sql"},
        {"include_relative", "\\ir other.sql\nDROP TABLE keepme;\n", false, "line \\ir other.sql"},
        {"on_error_stop_off", "\\set ON_ERROR_STOP off\nDROP TABLE keepme;\n", true,
         "Followed the psql line \\set ON_ERROR_STOP off"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Ask(own, "CREATE TABLE IF NOT EXISTS keepme (a int)");
        RunWithF5(own, c.script);
        EXPECT_EQ(Ask(own, "SELECT count(*) FROM pg_class WHERE relname = 'keepme'"), c.dropped ? "0\n" : "1\n")
            << ::testing::PrintToString(Messages());
        EXPECT_TRUE(HasMessage(c.message)) << ::testing::PrintToString(Messages());
    }
}

// ON_ERROR_STOP as psql follows it: from the line that sets it, the first
// statement that fails ends the run after its error is shown, and the DROP
// after it never reaches the server; the statements before the failure ran.
// A failure before the line, an ON_ERROR_STOP set off or unset again, one in
// a branch psql skips, or a value psql refuses lets the script go on to the
// DROP; a script where nothing fails runs to its end.
TEST_F(PsqlScriptsPg, OnErrorStopEndsTheRunAtTheFirstFailureAfterIt) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string own = NewDatabase("tw_psql_on_error_stop");
    const struct {
        const char* name;
        std::string setting; // the lines before the statements below
        bool fails;          // SELECT nope, which fails, goes between the CREATE and the DROP
        bool dropped;
    } kCases[] = {
        {"on", "\\set ON_ERROR_STOP on\n", true, false},
        {"one", "\\set ON_ERROR_STOP 1\n", true, false},
        {"true_upper", "\\set ON_ERROR_STOP TRUE\n", true, false},
        {"yes_start", "\\set ON_ERROR_STOP y\n", true, false},
        {"quoted", "\\set ON_ERROR_STOP 'On'\n", true, false},
        {"nothing_fails", "\\set ON_ERROR_STOP on\n", false, true},
        {"set_off_again", "\\set ON_ERROR_STOP on\n\\set ON_ERROR_STOP off\n", true, true},
        {"unset_again", "\\set ON_ERROR_STOP on\n\\unset ON_ERROR_STOP\n", true, true},
        {"in_a_skipped_branch", "\\if false\n\\set ON_ERROR_STOP on\n\\endif\n", true, true},
        {"failure_before_it", "SELECT before_nope;\n\\set ON_ERROR_STOP on\n", false, true},
        {"refused_value", "\\set ON_ERROR_STOP maybe\n", true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string made = std::string("made_") + c.name;
        Ask(own, "CREATE TABLE IF NOT EXISTS keepme (a int)");
        RunWithF5(own, c.setting + "CREATE TABLE " + made + " (a int);\n" + (c.fails ? "SELECT nope;\n" : "") +
                           "DROP TABLE keepme;\n");
        EXPECT_EQ(Ask(own, "SELECT count(*) FROM pg_class WHERE relname = '" + made + "'"), "1\n")
            << ::testing::PrintToString(Messages());
        EXPECT_EQ(Ask(own, "SELECT count(*) FROM pg_class WHERE relname = 'keepme'"), c.dropped ? "0\n" : "1\n")
            << ::testing::PrintToString(Messages());
        // The failure is reported as any failure is.
        EXPECT_EQ(HasMessage("column \"nope\" does not exist"), c.fails) << ::testing::PrintToString(Messages());
        EXPECT_EQ(HasMessage("as psql stops with ON_ERROR_STOP on"), !c.dropped)
            << ::testing::PrintToString(Messages());
    }
}

// A script's psql lines and COPY data land in the history as the script ran
// them; run again through the History window's Execute they take the same
// decision as in the script: the psql line is passed over with a message
// naming it and never reaches the server (whose log records every statement
// it refuses), and the COPY loads its rows again.
TEST_F(PsqlScriptsPg, PsqlLinesAndCopyDataRunAgainFromHistoryAsInTheScript) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string own = NewDatabase("tw_psql_history");
    const std::string marker = "tw_history_marker_" + std::to_string(::getpid());
    const std::string echo = "\\echo " + marker;
    const std::string copy = "COPY copied (a, b) FROM stdin;\n7\tseven\n\\.";
    RunWithF5(own, "CREATE TABLE copied (a int, b text);\n" + echo + "\n" + copy + "\n");
    ASSERT_EQ(Ask(own, "SELECT count(*) FROM copied"), "1\n") << ::testing::PrintToString(Messages());

    CHistoryWnd& history = Frame().GetHistoryWnd();
    const auto row_of = [&history](const std::string& sql) {
        for (int row = 0; row < history.GetItemCount(); ++row) {
            if (U8(history.GetItem(row).sql) == sql) {
                return row;
            }
        }
        return -1;
    };
    ASSERT_GE(row_of(echo), 0) << "the psql line is in the history";
    ASSERT_GE(row_of(copy), 0) << "the COPY with its data is in the history";
    ASSERT_TRUE(RunCommand(ID_SQL_HISTORY));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    const struct {
        const char* name;
        std::string sql;
        const char* message; // a part of a message the run shows
        const char* copied;  // the rows of the table after it
    } kCases[] = {
        {"psql_line", echo, "Skipped the psql command \\echo tw_history_marker_", "1\n"},
        {"copy_data", copy, "COPY 1", "2\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        history.GetGrid().SetCurrentCell(row_of(c.sql), kHistoryColumnSql, /*ensure_visible=*/true);
        QTest::keyClick(history.windowHandle(), Qt::Key_F5);
        Pump();
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_TRUE(HasMessage(c.message)) << ::testing::PrintToString(Messages());
        EXPECT_EQ(Ask(own, "SELECT count(*) FROM copied"), c.copied) << ::testing::PrintToString(Messages());
    }
    // The server logs the text of every statement it refuses; a psql line
    // sent as SQL is one.
    std::ifstream log(m_pg.log);
    ASSERT_TRUE(log.good()) << "the server's log " << m_pg.log;
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.find(marker), std::string::npos) << "the psql line reached the server";
}

// A dump written by pg_dump -E in another encoding says so in its SET
// client_encoding line and holds that encoding's bytes: opened from its file
// and run with F5, it stores the text psql would store, the C1 characters of
// a LATIN1 dump included, with no box on the way.
TEST_F(PsqlScriptsPg, ADumpInItsOwnEncodingStoresTheTextPsqlStores) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const struct {
        const char* encoding;
        std::string text;
    } kCases[] = {
        {"LATIN2", "\xC5\x81\xC3\xB3"
                   "d\xC5\xBA \xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        {"WIN1250", "\xC5\x81\xC3\xB3"
                    "d\xC5\xBA \xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        {"LATIN9", "\xE2\x82\xAC \xC5\xA0\xC5\xA1 \xC5\x93"},
        {"WIN1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"LATIN1", "a\xC2\x80\xC2\x85\xC2\x99z"},
    };
    const std::string source = NewDatabase("tw_enc_source");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoding);
        std::string lower = c.encoding;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const std::string copy = NewDatabase("tw_enc_" + lower);
        std::string output;
        ASSERT_TRUE(RunShell(Client("psql", source) + " -X -q -v ON_ERROR_STOP=1 -c " +
                                 ShellWord("DROP TABLE IF EXISTS words; CREATE TABLE words (w text); "
                                           "INSERT INTO words VALUES ('" +
                                           c.text + "')"),
                             output))
            << output;
        std::string dump;
        ASSERT_TRUE(RunShell(Client("pg_dump", source) + " -E " + c.encoding, dump)) << dump;
        ASSERT_NE(dump.find(std::string("SET client_encoding = '") + c.encoding + "';"), std::string::npos);
        const std::string path = m_sandbox.DocumentsDir() + "/dump_" + c.encoding + ".sql";
        WriteBytes(path, dump);
        SServerEnv target = m_pg;
        target.database = copy;
        ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, target), nullptr);
        ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))), nullptr);
        FocusScript();
        PressKey(Qt::Key_F5);
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_EQ(Ask(copy, "SELECT w FROM words"), c.text + "\n") << ::testing::PrintToString(Messages());
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
        m_boxes.clear();
    }
}

// pg_dump --inserts writes a value's CR LF and lone CR as they are, inside
// the literal, and a function's body as it was created: loaded with F5 from
// its file, every one of them reaches the server as the file holds it.
TEST_F(PsqlScriptsPg, LineEndsInsideValuesAndBodiesAreStoredAsWritten) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string source = NewDatabase("tw_eol_source");
    const std::string copy = NewDatabase("tw_eol_copy");
    std::string output;
    ASSERT_TRUE(RunShell(Client("psql", source) + " -X -q -v ON_ERROR_STOP=1 -c " +
                             ShellWord("CREATE TABLE notes (id int, v text); "
                                       "INSERT INTO notes VALUES (1, E'crlf\\r\\nhere'), (2, E'lone\\rcr'), "
                                       "(3, E'lf\\nonly'); "
                                       "CREATE FUNCTION two() RETURNS int LANGUAGE sql AS E'\\r\\nSELECT 2\\r\\n'"),
                         output))
        << output;
    std::string dump;
    ASSERT_TRUE(RunShell(Client("pg_dump", source) + " --inserts", dump)) << dump;
    ASSERT_NE(dump.find("crlf\r\nhere"), std::string::npos) << "the dump holds the CR LF as it is";
    const std::string path = m_sandbox.DocumentsDir() + "/line_ends_dump.sql";
    WriteBytes(path, dump);
    SServerEnv target = m_pg;
    target.database = copy;
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, target), nullptr);
    ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))), nullptr);
    FocusScript();
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Ask(copy, "SELECT string_agg(id::text, ',' ORDER BY id) FROM notes WHERE v IN "
                        "(E'crlf\\r\\nhere', E'lone\\rcr', E'lf\\nonly')"),
              "1,2,3\n")
        << ::testing::PrintToString(Messages());
    EXPECT_EQ(Ask(copy, "SELECT prosrc = E'\\r\\nSELECT 2\\r\\n' FROM pg_proc WHERE proname = 'two'"), "t\n");
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
}

// Execute Statement at the caret sends the statement's lines with their own
// breaks, as F5 does: a literal holding a CR LF in a file of LF lines is
// stored with its CR LF.
TEST_F(PsqlScriptsPg, TheStatementAtTheCaretKeepsItsLinesOwnBreaks) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string own = NewDatabase("tw_eol_caret");
    Ask(own, "CREATE TABLE caret_notes (v text)");
    const std::string path = m_sandbox.DocumentsDir() + "/caret_line_ends.sql";
    WriteBytes(path, "SELECT 1;\nINSERT INTO caret_notes VALUES ('crlf\r\nhere');\nSELECT 2;\n");
    SServerEnv target = m_pg;
    target.database = own;
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, target), nullptr);
    ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))), nullptr);
    FocusScript();
    Script().CollapseSelection({0, 1});
    ASSERT_TRUE(RunCommand(ID_EXEC_STATEMENT));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Ask(own, "SELECT count(*) FILTER (WHERE v = E'crlf\\r\\nhere') || '/' || count(*) FROM caret_notes"),
              "1/1\n")
        << ::testing::PrintToString(Messages());
}

// A dump written in Latin-1 (pg_dump -E LATIN1: SET client_encoding =
// 'LATIN1' and Latin-1 bytes), opened from its file and run with F5, and a
// script typed with the same SET: the window has read the text, so the
// session goes on reading what it sends as UTF-8 and the server stores, and
// gives back, the text the window shows.
TEST_F(PsqlScriptsPg, AScriptThatSetsLatinOneStoresTheTextTheWindowShows) {
    TW_PG_SERVER_OR_SKIP(m_pg);
    const std::string source = NewDatabase("tw_latin_source");
    const std::string copy = NewDatabase("tw_latin_copy");
    const std::string name = "Zo\xC3\xAB Krak\xC3\xB3w";
    std::string output;
    ASSERT_TRUE(RunShell(Client("psql", source) + " -X -q -v ON_ERROR_STOP=1 -c " +
                             ShellWord("CREATE TABLE people (name text); INSERT INTO people VALUES ('" + name + "')"),
                         output))
        << output;
    std::string dump;
    ASSERT_TRUE(RunShell(Client("pg_dump", source) + " -E LATIN1", dump)) << dump;
    ASSERT_NE(dump.find("SET client_encoding = 'LATIN1';"), std::string::npos);
    ASSERT_NE(dump.find("Zo\xEB Krak\xF3w"), std::string::npos) << "the dump holds Latin-1 bytes";
    const std::string path = m_sandbox.DocumentsDir() + "/latin1_dump.sql";
    WriteBytes(path, dump);

    SServerEnv target = m_pg;
    target.database = copy;
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, target), nullptr);
    ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))), nullptr);
    FocusScript();
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Ask(copy, "SELECT name FROM people"), name + "\n") << ::testing::PrintToString(Messages());
    EXPECT_TRUE(HasMessage("client_encoding to LATIN1")) << ::testing::PrintToString(Messages());

    // Typed, with the statement that reads the text back in the same script
    // (the dump emptied the search_path).
    ASSERT_TRUE(RunScript("SET client_encoding = 'LATIN1';\nSET search_path = public;\n"
                          "CREATE TABLE typed (name text);\nINSERT INTO typed VALUES ('" +
                          name + "');\nSELECT name, (SELECT name FROM people) FROM typed;\n"));
    EXPECT_EQ(Cell(0, 0), name) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Cell(0, 1), name);
    EXPECT_EQ(Ask(copy, "SELECT name FROM typed"), name + "\n");
    // psql's own line for it is passed over, with the reason.
    ASSERT_TRUE(RunScript("\\encoding LATIN1\nSELECT name FROM typed;\n"));
    EXPECT_EQ(Cell(0, 0), name);
    EXPECT_TRUE(HasMessage("\\encoding is not followed")) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
}

} // namespace
