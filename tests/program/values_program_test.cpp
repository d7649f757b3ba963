// Values as the databases hold them, where the user meets them in the
// running program: SQLite's DECIMAL columns are numbers in the status bar's
// Sum and in a workbook; a workbook holds infinities, NaN and timestamps'
// fractions as they are; PostgreSQL's current schema is named in the
// floating results window's title, the database list, the SQL log's header
// and the Generate Scripts caption (on the real server).

#include "tests/support/program_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dbaccess/handler/connection_handler.h"
#include "foundation/settings.h"
#include "framework/combo_column_box.h"
#include "framework/status_bar.h"
#include "grid/export/xlsx_reader.h"
#include "grid/file_dialog.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "shell/doc_base.h"
#include "shell/doc_templates.h"
#include "tests/program/workbook_cells.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/result_view.h"

namespace {

constexpr UINT kPaneSum = 33121;
constexpr int kPaneWaitMs = 3000;
constexpr int kLogSql = 0x4;
constexpr int kLogDaily = 0x10;

class ValuesProgram : public CProgramTest {
protected:
    std::string SumPane() {
        CNewStatusBar& bar = *Frame().GetStatusBar();
        const auto text = [&] { return U8(bar.GetPaneText(bar.CommandToIndex(kPaneSum))); };
        (void)QTest::qWaitFor([&] { return !text().empty(); }, kPaneWaitMs);
        return text();
    }
    // A click on the grid's first cell, then Shift+Right and Shift+Down
    // over `columns` by `rows` cells, as the user marks a block.
    void SelectBlock(int columns, int rows) {
        CGridWnd& grid = Query().GetResults().GetGrid();
        const RECT cell = grid.GetCellRect(0, 0);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        Pump();
        for (int column = 1; column < columns; ++column) {
            PressKey(Qt::Key_Right, Qt::ShiftModifier);
        }
        for (int row = 1; row < rows; ++row) {
            PressKey(Qt::Key_Down, Qt::ShiftModifier);
        }
    }
    // The shown result written by an Excel command of the grid into
    // `name`.xlsx of the documents folder; its path.
    std::string ExportShown(UINT id, const std::string& name) {
        Query().GetResults().GetGrid().setFocus(Qt::MouseFocusReason);
        Pump();
        CResultView::SetFileOpenerForTesting([](const CString&) {});
        const std::string path = m_sandbox.DocumentsDir() + "/" + name + ".xlsx";
        KFileDialog::SetExecHookForTesting([&path](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
        const bool ran = RunCommand(id);
        KFileDialog::SetExecHookForTesting(nullptr);
        CResultView::SetFileOpenerForTesting(nullptr);
        EXPECT_TRUE(ran);
        return path;
    }
    // The second row of the workbook's first sheet as Python's repr of each
    // cell, blank-separated: a number reads 1.25, a text '1.25'. "" when no
    // Python has openpyxl.
    static std::string SecondRow(const std::string& path) {
        return ReadWorkbookLine(path, "print(\" \".join(repr(c.value) for c in s[2]))");
    }
};

TEST_F(ValuesProgram, SqliteDecimalColumnsAreNumbersInTheSumAndTheWorkbook) {
    ASSERT_TRUE(RunScript(u"CREATE TABLE ledger (amount DECIMAL(10, 2), rate DEC(5, 1), note TEXT);\n"
                          u"INSERT INTO ledger VALUES (1.25, 2.5, 'a'), (10.5, 0.25, 'b');"));
    ASSERT_TRUE(RunScript(u"SELECT amount, rate FROM ledger ORDER BY amount"));
    ASSERT_EQ(ShownRows(), 2);
    SelectBlock(/*columns=*/2, /*rows=*/2);
    EXPECT_EQ(SumPane(), "Sum: 14.5 Avg: 3.625 Count: 4");

    const std::string path = ExportShown(ID_EXPORT_TO_EXCEL, "ledger");
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string row = SecondRow(path);
    if (!row.empty()) {
        EXPECT_EQ(row, "1.25 2.5");
    }
}

// SQLite's expressions have no declared type: they are typed by the storage
// class SQLite gave their first value, numbers right-aligned and summed,
// texts as texts even where they read as numbers.
TEST_F(ValuesProgram, SqliteExpressionsAreTypedByTheirValues) {
    ASSERT_TRUE(
        RunScript(u"SELECT count(*), max(price) * 1.0, 7, 2.5, '007', 'abc', NULL, 1e300, '2.5' FROM products"));
    ASSERT_EQ(ShownRows(), 1);
    CGridWnd& grid = Query().GetResults().GetGrid();
    IGridData& data = *grid.GetDataSource();
    struct SCase {
        const char* name;
        int column;
        const char* type_name; // the grid's sub-header
        bool number;
    };
    const SCase kCases[] = {
        {"count", 0, "INTEGER", true},
        {"real_product", 1, "REAL", true},
        {"integer_literal", 2, "INTEGER", true},
        {"real_literal", 3, "REAL", true},
        {"leading_zero", 4, "VARCHAR (255)", false},
        {"text", 5, "VARCHAR (255)", false},
        {"null", 6, "VARCHAR (255)", false},
        {"real_with_exponent", 7, "REAL", true},
        {"text_of_a_real", 8, "VARCHAR (255)", false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SCellFormat header;
        EXPECT_EQ(U8(data.GetHeaderText(kHeaderTypeName, -1, c.column, header)), c.type_name);
        SCellFormat format;
        const std::string text = U8(data.GetCellText(0, c.column, format));
        EXPECT_EQ(format.GetHorzAlign() == kCellAlignRight, c.number) << text;
    }
    SCellFormat format;
    EXPECT_EQ(U8(data.GetCellText(0, 4, format)), "007");
    EXPECT_EQ(U8(data.GetCellText(0, 7, format)), "1.0e+300");

    // Later rows of a column typed by its first keep their own text.
    ASSERT_TRUE(RunScript(u"SELECT 1 AS v UNION ALL SELECT 'x' UNION ALL SELECT 2.5"));
    ASSERT_EQ(ShownRows(), 3);
    IGridData& mixed = *grid.GetDataSource();
    std::string column;
    for (int row = 0; row < 3; ++row) {
        column += (row > 0 ? "," : "") + U8(mixed.GetCellText(row, 0, format));
    }
    EXPECT_EQ(column, "1,x,2.5");
    SelectBlock(/*columns=*/1, /*rows=*/3);
    EXPECT_EQ(SumPane().substr(0, 8), "Sum: 3.5");
}

// A text literal of digits is a text in the grid and in a workbook, beside
// the numbers SQLite computes.
TEST_F(ValuesProgram, ASqliteTextOfDigitsStaysATextInTheGridAndTheWorkbook) {
    ASSERT_TRUE(RunScript(u"SELECT '3', 3, 3.5, count(*) FROM products"));
    ASSERT_EQ(ShownRows(), 1);
    IGridData& data = *Query().GetResults().GetGrid().GetDataSource();
    std::string right_aligned;
    for (int column = 0; column < 4; ++column) {
        SCellFormat format;
        data.GetCellText(0, column, format);
        right_aligned += format.GetHorzAlign() == kCellAlignRight ? 'r' : '-';
    }
    EXPECT_EQ(right_aligned, "-rrr");

    const std::string path = ExportShown(ID_EXPORT_TO_EXCEL, "digits");
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string row = SecondRow(path);
    if (!row.empty()) {
        SCellFormat format;
        EXPECT_EQ(row, "'3' 3 3.5 " + U8(data.GetCellText(0, 3, format)));
    }
}

// A NUMERIC column keeps SQLite's 64-bit integers whole, shown and copied,
// beside the fractions it holds.
TEST_F(ValuesProgram, ASqliteNumericKeepsEvery64BitInteger) {
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS wide_numbers;\n"
                          u"CREATE TABLE wide_numbers (id INTEGER PRIMARY KEY, n NUMERIC);\n"
                          u"INSERT INTO wide_numbers VALUES (1, 9223372036854775807), (2, -9223372036854775808),\n"
                          u"  (3, 12.5);"));
    ASSERT_TRUE(RunScript(u"SELECT n FROM wide_numbers ORDER BY id"));
    ASSERT_EQ(ShownRows(), 3);
    CGridWnd& grid = Query().GetResults().GetGrid();
    const char* const kHeld[] = {"9223372036854775807", "-9223372036854775808", "12.5"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(kHeld[row]);
        SCellFormat format;
        std::string shown = U8(grid.GetDataSource()->GetCellText(row, 0, format));
        shown.erase(std::remove(shown.begin(), shown.end(), ','), shown.end());
        EXPECT_EQ(shown, kHeld[row]) << "thousands separators aside";
        grid.setFocus(Qt::MouseFocusReason);
        grid.SetCurrentCell(row, 0, /*ensure_visible=*/true);
        Pump();
        PressKey(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kHeld[row]);
    }
}

// SQLite's REAL values as SQLite holds them, not the 15 digits its ODBC
// driver writes: written as literals with every digit that give the same
// values back (infinities too), in a column of a table and of an expression
// alike.
TEST_F(ValuesProgram, SqliteRealsKeepEveryDigitWrittenAsLiterals) {
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS reals; DROP TABLE IF EXISTS reals_back;\n"
                          u"CREATE TABLE reals (id INTEGER PRIMARY KEY, r REAL, e);\n"
                          u"CREATE TABLE reals_back (id INTEGER PRIMARY KEY, r REAL, e);\n"
                          u"INSERT INTO reals (id, r) VALUES (1, 1.7976931348623157e308), (2, 0.1 + 0.2),\n"
                          u"  (3, 123456789012345678.0), (4, 9e999), (5, -9e999), (6, -2.5e-320);\n"
                          u"UPDATE reals SET e = r;"));
    ASSERT_TRUE(RunScript(u"SELECT id, r, r * 1 AS e FROM reals ORDER BY id"));
    ASSERT_EQ(ShownRows(), 6);
    // The rows written as INSERT statements and run into a second table
    // hold the same values, as SQLite compares them.
    Query().GetResults().GetGrid().setFocus(Qt::MouseFocusReason);
    Query().GetResults().GetGrid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Query().GetResults().GetGrid().SetSelection(0, 0, 2, 5);
    SetScriptText(CString());
    Pump();
    ASSERT_TRUE(RunCommand(ID_GENERATE_INSERT));
    std::string inserts = ScriptText();
    // Every digit, in the table's column and the expression's alike.
    for (const char* digits :
         {"1.7976931348623157e+308", "0.30000000000000004", "123456789012345680", "1e999", "-2.5e-320"}) {
        EXPECT_EQ(inserts.find(digits) != inserts.rfind(digits), true) << digits << "\n" << inserts;
    }
    EXPECT_EQ(inserts.find("Inf"), std::string::npos) << inserts;
    for (std::size_t at = inserts.find("reals\n"); at != std::string::npos; at = inserts.find("reals\n", at + 1)) {
        inserts.replace(at, 5, "reals_back");
    }
    ASSERT_TRUE(RunScript(CString(U16(inserts).c_str()))) << inserts;
    ASSERT_TRUE(RunScript(u"SELECT count(*) FROM reals JOIN reals_back USING (id) "
                          u"WHERE reals.r = reals_back.r AND reals.e = reals_back.e"));
    SCellFormat format;
    EXPECT_EQ(U8(Query().GetResults().GetGrid().GetDataSource()->GetCellText(0, 0, format)), "6") << inserts;
}

// An expression's column is typed by its first value that is not NULL; a
// number of more digits than a workbook's number holds goes into it as its
// text, every digit of it.
TEST_F(ValuesProgram, ASqliteExpressionIsTypedByItsFirstValueThatIsNotNull) {
    ASSERT_TRUE(RunScript(u"SELECT NULL AS v UNION ALL SELECT 0.1 + 0.2 UNION ALL SELECT 123456789012345678"));
    ASSERT_EQ(ShownRows(), 3);
    IGridData& data = *Query().GetResults().GetGrid().GetDataSource();
    SCellFormat header;
    EXPECT_EQ(U8(data.GetHeaderText(kHeaderTypeName, -1, 0, header)), "REAL");
    SCellFormat format;
    data.GetCellText(1, 0, format);
    EXPECT_EQ(format.GetHorzAlign(), kCellAlignRight);

    // 0.1 + 0.2 is a number that reads back as the same double; the
    // integer beyond 2^53 stays text with all its digits.
    const std::string path = ExportShown(ID_EXPORT_TO_EXCEL, "expression");
    ASSERT_TRUE(std::filesystem::exists(path));
    SXlsxSheetValues values;
    CString error;
    ASSERT_TRUE(ReadWorksheetSelection(U16(path).c_str(), values, error)) << U8(error.View());
    EXPECT_EQ(values.At(1, 0).kind, EXlsxCellKind::Empty);
    ASSERT_EQ(values.At(2, 0).kind, EXlsxCellKind::Number);
    EXPECT_EQ(values.At(2, 0).number, 0.1 + 0.2);
    ASSERT_EQ(values.At(3, 0).kind, EXlsxCellKind::Text);
    EXPECT_EQ(U8(values.At(3, 0).text), "123456789012345678");
    const std::string column =
        ReadWorkbookLine(path, "print(\" \".join(repr(r[0].value) for r in s.iter_rows(min_row=2)))");
    if (!column.empty()) {
        EXPECT_EQ(column, "None 0.30000000000000004 '123456789012345678'");
    }
}

// A value shown is the value held: under the two-decimals column format a
// REAL those decimals would round to zero keeps its digits (tiny ones in
// the exponent form), while other values keep the user's two decimals.
TEST_F(ValuesProgram, ATinySqliteRealNeverShowsAsZeroUnderFewDecimals) {
    constexpr UINT kTwoDecimalsFormat = 33163;
    ASSERT_TRUE(RunScript(u"CREATE TABLE tiny (id INTEGER PRIMARY KEY, r REAL);\n"
                          u"INSERT INTO tiny (r) VALUES (5e-324), (1e-10), (-0.004), (2.346), (0.0);"));
    ASSERT_TRUE(RunScript(u"SELECT r FROM tiny ORDER BY id"));
    ASSERT_EQ(ShownRows(), 5);
    CGridWnd& grid = Query().GetResults().GetGrid();
    const char* const kTiny[] = {"5e-324", "1e-10", "-0.004"};
    for (int row = 0; row < static_cast<int>(std::size(kTiny)); ++row) {
        SCOPED_TRACE(std::string("default format ") + kTiny[row]);
        EXPECT_EQ(U8(grid.GetCellText(row, 0)), kTiny[row]);
    }
    grid.setFocus(Qt::MouseFocusReason);
    grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Pump();
    ASSERT_TRUE(RunCommand(kTwoDecimalsFormat));
    const char* const kShown[] = {"5e-324", "1e-10", "-0.004", "2.35", "0"};
    for (int row = 0; row < static_cast<int>(std::size(kShown)); ++row) {
        SCOPED_TRACE(kShown[row]);
        EXPECT_EQ(U8(grid.GetCellText(row, 0)), kShown[row]);
    }
}

using ValuesProgramPg = ValuesProgram;

// A negative zero and the infinities are shown as they are and written as
// literals the server reads back as the same values.
TEST_F(ValuesProgramPg, NegativeZeroAndInfinitiesAreWrittenAsThemselves) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS tw_specials; DROP TABLE IF EXISTS tw_specials_back;\n"
                          u"CREATE TABLE tw_specials (id int PRIMARY KEY, d float8);\n"
                          u"CREATE TABLE tw_specials_back (id int PRIMARY KEY, d float8);\n"
                          u"INSERT INTO tw_specials VALUES (1, '-0'), (2, 'Infinity'), (3, '-Infinity'), (4, 'NaN'),\n"
                          u"  (5, 0.1 + 0.2);"));
    ASSERT_TRUE(RunScript(u"SELECT id, d FROM tw_specials ORDER BY id"));
    ASSERT_EQ(ShownRows(), 5);
    CGridWnd& grid = Query().GetResults().GetGrid();
    SCellFormat format;
    EXPECT_EQ(U8(grid.GetDataSource()->GetCellText(0, 1, format)), "-0");
    grid.setFocus(Qt::MouseFocusReason);
    grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
    grid.SetSelection(0, 0, 1, 4);
    SetScriptText(CString());
    Pump();
    ASSERT_TRUE(RunCommand(ID_GENERATE_INSERT));
    std::string inserts = ScriptText();
    EXPECT_NE(inserts.find("CAST('-0' AS DOUBLE PRECISION)"), std::string::npos) << inserts;
    for (std::size_t at = inserts.find("tw_specials"); at != std::string::npos;
         at = inserts.find("tw_specials", at + 1)) {
        inserts.replace(at, 11, "tw_specials_back");
    }
    ASSERT_TRUE(RunScript(CString(U16(inserts).c_str()))) << inserts;
    ASSERT_TRUE(RunScript(u"SELECT count(*) FROM tw_specials a JOIN tw_specials_back b USING (id) "
                          u"WHERE a.d::text = b.d::text"));
    EXPECT_EQ(U8(grid.GetDataSource()->GetCellText(0, 0, format)), "5") << inserts;
    ASSERT_TRUE(RunScript(u"DROP TABLE tw_specials; DROP TABLE tw_specials_back"));
}

TEST_F(ValuesProgramPg, WorkbooksHoldInfinitiesNaNAndTimestampFractionsAsThemselves) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(
        RunScript(u"SELECT 'Infinity'::float8 AS pos, '-Infinity'::float8 AS neg, 'NaN'::float8 AS nan, "
                  u"TIMESTAMP '2024-02-29 13:45:10.123456' AS stamp, TIMESTAMP '2024-02-29 13:45:10.5' AS half"));
    ASSERT_EQ(ShownRows(), 1);
    const struct {
        const char* name;
        UINT id;
        const char* row;
    } kCases[] = {
        // Date-time serials: their reading in Python is openpyxl's.
        {"plain", ID_EXPORT_TO_EXCEL, "'Infinity' '-Infinity' 'NaN' datetime.datetime(2024, 2, 29, 13, 45, 10"},
        {"smart", ID_EXPORT_TO_EXCEL_SMART,
         "'Infinity' '-Infinity' 'NaN' '2024-02-29 13:45:10.123456' '2024-02-29 13:45:10.5'"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = ExportShown(c.id, c.name);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_TRUE(m_boxes.empty());
        const std::string row = SecondRow(path);
        if (!row.empty()) {
            EXPECT_EQ(row.substr(0, std::string(c.row).size()), c.row);
        }
    }
}

// The schema the session is in: "public" on a fresh session, and the one a
// SET search_path of the user's makes current.
TEST_F(ValuesProgramPg, TheSessionsSchemaIsNamedWhereTheProgramShowsTheDatabase) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    KConnectionHandler& connection = Query().GetConnection();
    ASSERT_TRUE(connection.IsIdle());
    EXPECT_EQ(U8(connection.GetCurrentDatabase()), "public");
    ASSERT_NE(Query().GetDatabaseCombo(), nullptr);
    EXPECT_EQ(Query().GetDatabaseCombo()->currentText().toStdString(), "public") << "the list at start";

    const std::string folder = m_folder.Root() + "/pg_logs";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    WriteSetting(kScriptingLogOptions, kLogSql | kLogDaily);
    WriteSetting(kScriptingSqlLogDir, U16(folder).c_str());
    App().ApplyOptions(/*refresh_frame=*/false);
    Query().GetStatementLog().SetClock([] { return SDateTime::Make(2025, 3, 3, 9, 15); });
    ASSERT_TRUE(RunScript(u"SELECT 1 AS one"));
    const std::string log = ReadBytes(folder + "/TarvonLog_2025-03-03.sql");
    std::string text; // UTF-16LE after the mark, ASCII here
    for (std::size_t index = 2; index < log.size(); index += 2) {
        text += log[index];
    }
    EXPECT_NE(text.find(U8(connection.GetServer()) + " public\n"), std::string::npos) << text;

    const std::size_t before = App().GetTemplates().GetDocuments().size();
    ASSERT_TRUE(RunCommand(ID_RESULTS_NEW_WINDOW));
    QWidget* results = nullptr;
    for (CDocBase* document : App().GetTemplates().GetDocuments()) {
        if (document->GetTemplateKey() == kTemplateResults) {
            results = document->GetFrame();
        }
    }
    ASSERT_EQ(App().GetTemplates().GetDocuments().size(), before + 1);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->windowTitle().toStdString(), U8(connection.GetServer()) + ", public");
    results->close();
    Pump();

    ASSERT_TRUE(RunScript(u"DROP SCHEMA IF EXISTS tw_values_other CASCADE; CREATE SCHEMA tw_values_other; "
                          u"SET search_path TO tw_values_other, public"));
    EXPECT_EQ(U8(connection.GetCurrentDatabase()), "tw_values_other") << "the user's own switch";
    ASSERT_TRUE(RunScript(u"SET search_path TO \"$user\", public; DROP SCHEMA tw_values_other"));
    EXPECT_EQ(U8(connection.GetCurrentDatabase()), "public");
}

} // namespace
