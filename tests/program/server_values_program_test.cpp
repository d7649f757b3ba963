// Values PostgreSQL and MariaDB hold beyond what a date-time, a double or a
// text holds, where the user meets them in the running program: the grid
// shows each as the server's own client writes it (PostgreSQL's infinities,
// its years before Christ and 24:00:00; MariaDB's times past a day or below
// zero and its zero dates; money of 17 digits; bits and bytes as bytes),
// a timestamptz carries the session's zone, Generate INSERT and a CSV file
// hold what the server's own client loads back to the same values in a
// session of another time zone (compared on the server), and the grid's
// editor left as it opened sends nothing while a value typed into it is
// stored as typed.

#include "tests/support/program_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/query_result_editing.h"
#include "windows/result_view.h"

namespace {

// One cell of the source table's result as the grid shows it.
struct SShownCase {
    const char* name;
    int row;
    int column;
    const char* shown;
};

// What differs between the two servers.
struct SServerValues {
    const char* setup;     // drops and makes sv_src (filled), sv_back (empty) and the UPDATE log
    const char* columns;   // the compared columns, as "a, b, c"
    const char* same;      // "a.x SAME b.x" with SAME replaced by this
    const char* elsewhere; // the client session set to another time zone than the program's
    int column_count;      // of sv_src, id included
    int row_count;         // of sv_src
};

const SServerValues kPgValues = {
    "DROP TABLE IF EXISTS sv_src; DROP TABLE IF EXISTS sv_back; DROP TABLE IF EXISTS sv_log;\n"
    "CREATE TABLE sv_src (id int PRIMARY KEY, d date, ts timestamp(6), t time(6), m money, tz timestamptz);\n"
    "CREATE TABLE sv_back (LIKE sv_src);\n"
    "CREATE TABLE sv_log (n int);\n"
    "CREATE OR REPLACE FUNCTION sv_count() RETURNS trigger LANGUAGE plpgsql AS\n"
    "  'BEGIN INSERT INTO sv_log VALUES (1); RETURN NULL; END';\n"
    "CREATE TRIGGER sv_sent AFTER UPDATE ON sv_src FOR EACH STATEMENT EXECUTE FUNCTION sv_count();\n"
    "INSERT INTO sv_src VALUES\n"
    "  (1, 'infinity', 'infinity', '24:00:00', '-92233720368547758.08', 'infinity'),\n"
    "  (2, '-infinity', '-infinity', '00:00:00.000001', '92233720368547758.07', '-infinity'),\n"
    "  (3, '2024-02-29', '0044-03-15 12:00:00.5 BC', '13:14:15.25', 12.5, '2024-01-01 12:00:00.25+05'),\n"
    "  (4, NULL, '9999-12-31 23:59:59', NULL, NULL, '2024-07-01 12:00:00-04'),\n"
    "  (5, NULL, NULL, NULL, NULL, '0044-03-15 12:00:00+05 BC');\n",
    "d, ts, t, m, tz",
    "IS NOT DISTINCT FROM",
    "SET TimeZone = 'Asia/Kolkata';\n",
    6,
    5,
};

const SServerValues kMariaDbValues = {
    "DROP TABLE IF EXISTS sv_src; DROP TABLE IF EXISTS sv_back; DROP TABLE IF EXISTS sv_log;\n"
    "CREATE TABLE sv_src (id int PRIMARY KEY, t time(6), d date, dt datetime(6), b8 bit(8), bn binary(4));\n"
    "CREATE TABLE sv_back LIKE sv_src;\n"
    "CREATE TABLE sv_log (n int);\n"
    "CREATE TRIGGER sv_sent AFTER UPDATE ON sv_src FOR EACH ROW INSERT INTO sv_log VALUES (1);\n"
    "INSERT INTO sv_src VALUES\n"
    "  (1, '838:59:59', '0000-00-00', '0000-00-00 00:00:00', b'11111111', x'61620000'),\n"
    "  (2, '-838:59:59', '2024-02-29', '2024-02-29 13:45:10.123456', b'00000001', x'00000000'),\n"
    "  (3, '-00:00:01', NULL, NULL, b'0', x'ff'),\n"
    "  (4, '13:14:15.25', NULL, NULL, NULL, NULL);\n",
    "t, d, dt, b8, bn",
    "<=>",
    "SET time_zone = '+05:30';\n",
    6,
    4,
};

class ServerValues : public CProgramTest {
protected:
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    std::string Cell(int row, int column) {
        SCellFormat format;
        return U8(Grid().GetDataSource()->GetCellText(row, column, format));
    }
    void CheckShown(const std::vector<SShownCase>& cases) {
        for (const SShownCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Cell(c.row, c.column), c.shown);
        }
    }

    // The server's own client run on `sql`; its output.
    std::string RunClient(const std::string& sql) {
        const std::string script = m_sandbox.DocumentsDir() + "/client.sql";
        const std::string out = m_sandbox.DocumentsDir() + "/client.out";
        std::ofstream(script, std::ios::binary) << sql;
        const std::string command =
            m_env.kind == "pg"
                ? "PGPASSWORD='" + m_env.password + "' '" + m_env.client + "' -X -q -At -v ON_ERROR_STOP=1 -h " +
                      m_env.host + " -p " + std::to_string(m_env.port) + " -U " + m_env.user + " -d " + m_env.database
                : "MYSQL_PWD='" + m_env.password + "' '" + m_env.client +
                      "' -N -B --local-infile=1 --default-character-set=utf8mb4 -h " + m_env.host + " -P " +
                      std::to_string(m_env.port) + " -u " + m_env.user + " " + m_env.database;
        const int status = std::system((command + " < '" + script + "' > '" + out + "' 2>&1").c_str());
        std::stringstream output;
        output << std::ifstream(out, std::ios::binary).rdbuf();
        EXPECT_EQ(status, 0) << output.str();
        return output.str();
    }

    // Generate INSERT over every cell of the shown result, loaded into
    // sv_back by the server's own client; the rows of sv_src whose copy
    // differs, as the server compares them.
    std::string ReloadedDifferences(const SServerValues& server) {
        Grid().setFocus(Qt::MouseFocusReason);
        Grid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
        Grid().SetSelection(0, 0, server.column_count - 1, server.row_count - 1);
        SetScriptText(CString());
        Pump();
        EXPECT_TRUE(RunCommand(ID_GENERATE_INSERT));
        std::string inserts = ScriptText();
        for (std::size_t at = inserts.find("sv_src"); at != std::string::npos; at = inserts.find("sv_src", at)) {
            inserts.replace(at, 6, "sv_back");
        }
        RunClient(server.elsewhere + inserts);
        std::string compare = "SELECT a.id FROM sv_src a LEFT JOIN sv_back b ON b.id = a.id WHERE b.id IS NULL";
        std::string columns = server.columns;
        for (std::size_t start = 0; start < columns.size();) {
            const std::size_t end = std::min(columns.find(',', start), columns.size());
            const std::string column = columns.substr(start, end - start);
            compare += " OR NOT (a." + column + " " + server.same + " b." + column + ")";
            start = end + 2;
        }
        return RunClient(compare + " ORDER BY a.id;\n");
    }

    // The shown result written through Results > Save to File (CSV with a
    // header line); its path.
    std::string SaveShownResult(const std::string& name) {
        const std::string path = m_sandbox.DocumentsDir() + "/" + name;
        KFileDialog::SetExecHookForTesting([path](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
        Grid().setFocus(Qt::MouseFocusReason);
        Pump();
        EXPECT_TRUE(RunCommand(ID_RESULT_TO_FILE));
        KFileDialog::SetExecHookForTesting(nullptr);
        return path;
    }

    bool InModifyMode() {
        return Query().GetResultEditing().GetTableEditor().IsActiveOn(Grid());
    }
    bool StartModify() {
        Frame().GetCommandRegistry().UpdateActions();
        return RunCommand(ID_MODIFY_RESULT_DATA) && InModifyMode();
    }
    // F2 on the cell and Enter, the editor's text as it opened.
    void ReenterCell(int row, int column) {
        Grid().SetCurrentCell(row, column, /*ensure_visible=*/true);
        Grid().setFocus(Qt::MouseFocusReason);
        Pump();
        PressKey(Qt::Key_F2);
        PressKey(Qt::Key_Return);
    }
    std::string Boxes() {
        std::string out;
        for (const CString& box : m_boxes) {
            out += U8(box) + "|";
        }
        return out;
    }

    // Every special cell re-entered unchanged sends nothing; each typed
    // text is stored as the server reads it (`read_back` by the client).
    struct STypedCase {
        const char* name;
        int row;
        int column;
        const char* typed;
        const char* read_back; // the client's query
        const char* stored;
    };
    void CheckEdits(const std::vector<SShownCase>& unchanged, const std::vector<STypedCase>& typed) {
        ASSERT_TRUE(StartModify()) << Boxes();
        for (const SShownCase& c : unchanged) {
            ReenterCell(c.row, c.column);
        }
        EXPECT_EQ(Boxes(), "");
        EXPECT_EQ(RunClient("SELECT count(*) FROM sv_log;\n"), "0\n") << "an editor left as it opened sends nothing";
        for (const STypedCase& c : typed) {
            SCOPED_TRACE(c.name);
            TypeIntoCell(c.row, c.column, c.typed);
            EXPECT_EQ(Boxes(), "");
            EXPECT_EQ(RunClient(c.read_back), std::string(c.stored) + "\n");
        }
    }

    SServerEnv m_env;
};

class ServerValuesPg : public ServerValues {};
class ServerValuesMariaDb : public ServerValues {};

TEST_F(ServerValuesPg, ValuesNoDateTimeHoldsAreShownReloadedAndEditedAsTheServerHoldsThem) {
    TW_PG_SERVER_OR_SKIP(m_env);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, m_env), nullptr);
    WriteSetting(kResultsDateFormat, u"yyyy-mm-dd");
    WriteSetting(kResultsTimeFormat, u"hh:mm:ss");
    App().LoadSettings();
    Query().OnSettingsChanged(1);
    ASSERT_TRUE(RunScript(std::string(kPgValues.setup)));
    ASSERT_TRUE(RunScript(std::string("SET TimeZone = 'America/New_York'")));
    ASSERT_TRUE(RunScript(std::string("SELECT * FROM sv_src ORDER BY id")));
    ASSERT_EQ(ShownRows(), kPgValues.row_count);
    const std::vector<SShownCase> special = {
        {"date_infinity", 0, 1, "infinity"},
        {"date_minus_infinity", 1, 1, "-infinity"},
        {"timestamp_infinity", 0, 2, "infinity"},
        {"timestamp_minus_infinity", 1, 2, "-infinity"},
        {"timestamp_before_christ", 2, 2, "0044-03-15 12:00:00.5 BC"},
        {"time_at_the_end_of_the_day", 0, 3, "24:00:00"},
        {"timestamptz_infinity", 0, 5, "infinity"},
        {"timestamptz_in_the_sessions_zone", 2, 5, "2024-01-01 02:00:00.25 America/New_York"},
        {"timestamptz_in_summer_time", 3, 5, "2024-07-01 12:00:00 America/New_York"},
    };
    CheckShown(special);
    CheckShown({
        {"plain_date_under_the_display_format", 2, 1, "2024-02-29 00:00:00"},
        {"the_last_second_of_9999_is_no_infinity", 3, 2, "9999-12-31 23:59:59"},
        {"money_below_15_digits", 2, 4, "12.50"},
    });
    SDBDataSet* set = Query().GetResults().GetShownResultView()->GetResultSet(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(U8(set->GetValueText(0, 4)), "-92233720368547758.08") << "money is held to the cent";
    EXPECT_EQ(U8(set->GetValueText(1, 4)), "92233720368547758.07");

    EXPECT_EQ(ReloadedDifferences(kPgValues), "");

    // The same values through a CSV file, loaded by psql's \copy.
    const std::string csv = SaveShownResult("sv.csv");
    EXPECT_EQ(RunClient(std::string(kPgValues.elsewhere) + "TRUNCATE sv_back;\n\\copy sv_back FROM '" + csv +
                        "' WITH (FORMAT csv, HEADER true)\n"
                        "SELECT a.id FROM sv_src a LEFT JOIN sv_back b USING (id) WHERE b.id IS NULL OR "
                        "(a.d, a.ts, a.t, a.m, a.tz) IS DISTINCT FROM (b.d, b.ts, b.t, b.m, b.tz) ORDER BY 1;\n"),
              "");

    ASSERT_TRUE(RunScript(std::string("SELECT * FROM sv_src ORDER BY id")));
    CheckEdits(special,
               {
                   {"minus_infinity_typed", 0, 1, "-infinity", "SELECT d FROM sv_src WHERE id = 1;\n", "-infinity"},
                   {"end_of_day_typed", 2, 3, "24:00:00", "SELECT t FROM sv_src WHERE id = 3;\n", "24:00:00"},
               });
}

TEST_F(ServerValuesMariaDb, ValuesNoDateTimeHoldsAreShownReloadedAndEditedAsTheServerHoldsThem) {
    TW_MARIADB_SERVER_OR_SKIP(m_env);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, m_env), nullptr);
    ASSERT_TRUE(RunScript(std::string(kMariaDbValues.setup)));
    ASSERT_TRUE(RunScript(std::string("SELECT * FROM sv_src ORDER BY id")));
    ASSERT_EQ(ShownRows(), kMariaDbValues.row_count);
    const std::vector<SShownCase> special = {
        {"time_past_a_month", 0, 1, "838:59:59.000000"},       {"time_below_zero", 1, 1, "-838:59:59.000000"},
        {"a_second_below_zero", 2, 1, "-00:00:01.000000"},     {"zero_date", 0, 2, "0000-00-00"},
        {"zero_datetime", 0, 3, "0000-00-00 00:00:00.000000"},
    };
    CheckShown(special);
    CheckShown({
        {"eight_bits", 0, 4, "FF"},
        {"one_bit_of_eight", 1, 4, "01"},
        {"binary_with_zeros", 0, 5, "61620000"},
        {"binary_padded_by_the_server", 2, 5, "FF000000"},
    });

    EXPECT_EQ(ReloadedDifferences(kMariaDbValues), "");

    // The same values through a CSV file, loaded by LOAD DATA: an empty
    // field is NULL, bytes are written as their X'..' literal.
    const std::string csv = SaveShownResult("sv.csv");
    EXPECT_EQ(RunClient("DELETE FROM sv_back;\n"
                        "LOAD DATA LOCAL INFILE '" +
                        csv +
                        "' INTO TABLE sv_back CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' "
                        "OPTIONALLY ENCLOSED BY '\"' LINES TERMINATED BY '\\r\\n' IGNORE 1 LINES "
                        "(id, @t, @d, @dt, @b8, @bn) SET t = NULLIF(@t, ''), d = NULLIF(@d, ''), "
                        "dt = NULLIF(@dt, ''), b8 = UNHEX(SUBSTRING(NULLIF(@b8, ''), 3, CHAR_LENGTH(@b8) - 3)), "
                        "bn = UNHEX(SUBSTRING(NULLIF(@bn, ''), 3, CHAR_LENGTH(@bn) - 3));\n"
                        "SELECT a.id FROM sv_src a LEFT JOIN sv_back b ON b.id = a.id WHERE b.id IS NULL OR "
                        "NOT ((a.t, a.d, a.dt, a.b8, a.bn) <=> (b.t, b.d, b.dt, b.b8, b.bn)) ORDER BY 1;\n"),
              "");

    ASSERT_TRUE(RunScript(std::string("SELECT * FROM sv_src ORDER BY id")));
    CheckEdits(
        special,
        {
            {"time_below_zero_typed", 0, 1, "-12:00:00", "SELECT t FROM sv_src WHERE id = 1;\n", "-12:00:00.000000"},
            {"zero_date_typed", 1, 2, "0000-00-00", "SELECT d FROM sv_src WHERE id = 2;\n", "0000-00-00"},
        });
}

} // namespace
