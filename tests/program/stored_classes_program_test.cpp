// SQLite keeps each value in its own storage class, whatever its column was
// declared as: in the running program such values are shown, copied,
// written as INSERT statements and into a workbook, and edited in that
// class. What SQLite holds is read with the sqlite3 shell beside the
// program.

#include "tests/support/program_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "grid/export/xlsx_reader.h"
#include "grid/file_dialog.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/program/shell_command.h"
#include "tests/support/utf_text.h"
#include "windows/query_result_editing.h"
#include "windows/result_view.h"

namespace {

// A table of the demo database whose columns hold values of other classes
// than their declared types, beside values of their own (row 1).
constexpr const char* kHeldTable =
    "CREATE TABLE held (id INTEGER PRIMARY KEY, d DATE, ts TIMESTAMP, b BOOLEAN, i INTEGER, u, bl BLOB);"
    "INSERT INTO held VALUES (1, '2024-02-29', '2024-02-29 10:00:00', 1, 5, 42, x'0102'),"
    " (2, 'not a date', 1709164800, 'yes', 'abc', 1.5, 'text in blob'),"
    " (3, 20240229, 0.1 + 0.2, 0, 2.5, 'x', 7);";
constexpr int kHeldRows = 3;
constexpr int kHeldColumns = 7;

class StoredClasses : public CProgramTest {
protected:
    std::string Database() {
        return m_sandbox.ProgramDir() + "/demo.db";
    }
    // What the sqlite3 shell prints for a statement on the demo database.
    std::string Sqlite(const std::string& sql) {
        std::string output;
        EXPECT_TRUE(RunShell("sqlite3 -bail " + ShellWord(Database()) + " " + ShellWord(sql), output)) << output;
        return output;
    }
    // Every value of a table as SQLite holds it, row by row.
    std::string Held(const std::string& table) {
        std::string columns;
        for (const char* column : {"d", "ts", "b", "i", "u", "bl"}) {
            columns += std::string(columns.empty() ? "" : ", ") + "typeof(" + column + "), quote(" + column + ")";
        }
        return Sqlite("SELECT id, " + columns + " FROM " + table + " ORDER BY id");
    }
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    std::string Shown(int row, int column) {
        SCellFormat format;
        std::string text = U8(Grid().GetDataSource()->GetCellText(row, column, format));
        // Thousands separators aside.
        if (format.GetHorzAlign() == kCellAlignRight) {
            text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        }
        return text;
    }
};

// Each value of another class than its column's type, in the grid and on
// the clipboard as SQLite holds it; the INSERT statements written for the
// rows, run by the sqlite3 shell into a copy of the table, store every
// value in the class and with the value it has; a workbook holds numbers
// as numbers and texts as texts.
TEST_F(StoredClasses, ValuesAreShownCopiedAndWrittenInTheClassSqliteHoldsThemIn) {
    Sqlite(kHeldTable);
    Sqlite("CREATE TABLE held_back AS SELECT * FROM held WHERE 0");
    ASSERT_TRUE(RunScript(u"SELECT id, d, ts, b, i, u, bl FROM held ORDER BY id"));
    ASSERT_EQ(ShownRows(), kHeldRows);

    Grid().setFocus(Qt::MouseFocusReason);
    Grid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Grid().SetSelection(0, 0, kHeldColumns - 1, kHeldRows - 1);
    SetScriptText(CString());
    Grid().setFocus(Qt::MouseFocusReason);
    Pump();
    ASSERT_TRUE(RunCommand(ID_GENERATE_INSERT));
    std::string inserts = ScriptText();
    for (std::size_t at = inserts.find("held\n"); at != std::string::npos; at = inserts.find("held\n", at + 1)) {
        inserts.replace(at, 4, "held_back");
    }
    std::string output;
    ASSERT_TRUE(RunShell("printf '%s' " + ShellWord(inserts) + " | sqlite3 -bail " + ShellWord(Database()), output))
        << output << "\n"
        << inserts;
    EXPECT_EQ(Held("held_back"), Held("held")) << inserts;

    // A workbook holds each number as a number and each text as a text.
    const std::string workbook = m_sandbox.DocumentsDir() + "/held.xlsx";
    Grid().setFocus(Qt::MouseFocusReason);
    Pump();
    CResultView::SetFileOpenerForTesting([](const CString&) {});
    KFileDialog::SetExecHookForTesting([&workbook](KFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(workbook));
        return static_cast<int>(QDialog::Accepted);
    });
    const bool exported = RunCommand(ID_EXPORT_TO_EXCEL);
    KFileDialog::SetExecHookForTesting(nullptr);
    CResultView::SetFileOpenerForTesting(nullptr);
    ASSERT_TRUE(exported);
    SXlsxSheetValues sheet;
    CString error;
    ASSERT_TRUE(ReadWorksheetSelection(U16(workbook).c_str(), sheet, error)) << U8(error.View());
    // Below the titles, row by row: d ts b i u bl.
    std::string kinds;
    for (int row = 2; row <= kHeldRows; ++row) {
        for (int column = 1; column < kHeldColumns; ++column) {
            const SXlsxCell& cell = sheet.At(row, column);
            kinds += cell.kind == EXlsxCellKind::Number ? 'n' : cell.kind == EXlsxCellKind::Text ? 't' : '?';
        }
        kinds += ' ';
    }
    EXPECT_EQ(kinds, "tnttnt nnnntn ");
    EXPECT_EQ(sheet.At(3, 2).number, 0.1 + 0.2);

    struct Case {
        const char* name;
        int row;
        int column;
        const char* held; // shown and copied
    };
    const Case kCases[] = {
        {"text_in_a_date", 1, 1, "not a date"},
        {"integer_in_a_date", 2, 1, "20240229"},
        {"epoch_seconds_in_a_timestamp", 1, 2, "1709164800"},
        {"real_in_a_timestamp", 2, 2, "0.30000000000000004"},
        {"word_in_a_boolean", 1, 3, "yes"},
        {"text_in_an_integer", 1, 4, "abc"},
        {"real_in_an_integer", 2, 4, "2.5"},
        {"real_in_an_untyped_column", 1, 5, "1.5"},
        {"text_in_a_blob", 1, 6, "text in blob"},
        {"integer_in_a_blob", 2, 6, "7"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shown(c.row, c.column), c.held);
        FocusCell(c.row, c.column);
        PressKey(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.held);
    }
}

// F2 and Enter on a value of another class sends nothing; a value typed
// into such a cell is stored in the class it reads as: digits an integer,
// a fraction a REAL, a text between apostrophes a text.
TEST_F(StoredClasses, EditsSendNothingUnchangedAndTheClassTheValueIsTyped) {
    Sqlite(kHeldTable);
    Sqlite("CREATE TABLE held_log (n INTEGER);"
           "CREATE TRIGGER held_sent AFTER UPDATE ON held BEGIN INSERT INTO held_log VALUES (1); END;");
    ASSERT_TRUE(RunScript(u"SELECT id, d, ts, b, i, u, bl FROM held ORDER BY id"));
    ASSERT_EQ(ShownRows(), kHeldRows);
    Frame().GetCommandRegistry().UpdateActions();
    ASSERT_TRUE(RunCommand(ID_MODIFY_RESULT_DATA));
    ASSERT_TRUE(Query().GetResultEditing().GetTableEditor().IsActiveOn(Grid()));
    const std::string before = Held("held");
    for (int row = 0; row < kHeldRows; ++row) {
        for (int column = 1; column < kHeldColumns; ++column) {
            FocusCell(row, column);
            PressKey(Qt::Key_F2);
            PressKey(Qt::Key_Return);
        }
    }
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Sqlite("SELECT count(*) FROM held_log"), "0\n") << "an editor left as it opened sends nothing";
    EXPECT_EQ(Held("held"), before);

    struct Case {
        const char* name;
        int row;
        int column;
        const char* typed;
        const char* column_name;
        const char* held; // typeof and quote as the shell prints them
    };
    const Case kCases[] = {
        {"digits_into_a_text_of_an_integer", 1, 4, "12", "i", "integer|12"},
        {"word_into_a_text_of_a_date", 1, 1, "still not", "d", "text|'still not'"},
        {"fraction_into_an_untyped_text", 2, 5, "2.25", "u", "real|2.25"},
        {"quoted_digits_into_an_untyped_text", 0, 5, "'7'", "u", "text|'7'"},
        {"digits_into_an_epoch", 1, 2, "1709251200", "ts", "integer|1709251200"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TypeIntoCell(c.row, c.column, c.typed);
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.empty() ? CString() : m_boxes.back());
        EXPECT_EQ(Sqlite("SELECT typeof(" + std::string(c.column_name) + "), quote(" + c.column_name +
                         ") FROM held WHERE id = " + std::to_string(c.row + 1)),
                  std::string(c.held) + "\n");
    }
}

} // namespace

namespace {

// Values the program once took for others: a text holding a NUL in a
// column that turned variant (an INTEGER one, an undeclared one, a NUMERIC
// one), a BLOB, a REAL and a text in a NUMERIC or DECIMAL column. Row 4 is
// a text written like a BLOB literal.
constexpr const char* kOddTable = "CREATE TABLE odd (id INTEGER PRIMARY KEY, i INTEGER, u, n NUMERIC, d DECIMAL(10,2));"
                                  "INSERT INTO odd VALUES (1, 1, 1, x'0102ff', x'0102ff'),"
                                  " (2, 'a' || char(0) || 'b', 'a' || char(0) || 'b', 0.1 + 0.2, 'abc'),"
                                  " (3, 2, 2.5, 'a' || char(0) || 'b', 12.5),"
                                  " (4, 3, 'X''41''', 'X''41''', 7);";
constexpr int kOddRows = 4;
constexpr int kOddColumns = 5;

class StoredOddValues : public StoredClasses {
protected:
    // Every value of a table of odd's columns, its class, literal and bytes.
    std::string OddHeld(const std::string& table) {
        std::string columns;
        for (const char* column : {"i", "u", "n", "d"}) {
            columns += std::string(columns.empty() ? "" : ", ") + "typeof(" + column + "), quote(" + column +
                       "), hex(" + column + ")";
        }
        return Sqlite("SELECT id, " + columns + " FROM " + table + " ORDER BY id");
    }
};

// Each such value is shown, copied and written as INSERT statements (run
// by the sqlite3 shell into a copy of the table) as SQLite holds it.
TEST_F(StoredOddValues, AreShownCopiedAndWrittenAsSqliteHoldsThem) {
    using namespace std::string_view_literals;
    Sqlite(kOddTable);
    Sqlite("CREATE TABLE odd_back AS SELECT * FROM odd WHERE 0");
    ASSERT_TRUE(RunScript(u"SELECT id, i, u, n, d FROM odd ORDER BY id"));
    ASSERT_EQ(ShownRows(), kOddRows);

    Grid().setFocus(Qt::MouseFocusReason);
    Grid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Grid().SetSelection(0, 0, kOddColumns - 1, kOddRows - 1);
    SetScriptText(CString());
    Grid().setFocus(Qt::MouseFocusReason);
    Pump();
    ASSERT_TRUE(RunCommand(ID_GENERATE_INSERT));
    std::string inserts = ScriptText();
    for (std::size_t at = inserts.find("odd\n"); at != std::string::npos; at = inserts.find("odd\n", at + 1)) {
        inserts.replace(at, 3, "odd_back");
    }
    std::string output;
    ASSERT_TRUE(RunShell("printf '%s' " + ShellWord(inserts) + " | sqlite3 -bail " + ShellWord(Database()), output))
        << output << "\n"
        << inserts;
    EXPECT_EQ(OddHeld("odd_back"), OddHeld("odd")) << inserts;

    struct Case {
        const char* name;
        int row;
        int column;
        const char* shown;
        std::string_view copied;
    };
    const Case kCases[] = {
        {"text_with_nul_in_an_integer", 1, 1, "a\u2400b", "a\0b"sv},
        {"text_with_nul_in_an_undeclared", 1, 2, "a\u2400b", "a\0b"sv},
        {"text_with_nul_in_a_numeric", 2, 3, "a\u2400b", "a\0b"sv},
        // Bytes, shown as their hexadecimal digits, not the driver's literal.
        {"blob_in_a_numeric", 0, 3, "0102FF", "X'0102FF'"sv},
        {"blob_in_a_decimal", 0, 4, "0102FF", "X'0102FF'"sv},
        {"real_in_a_numeric", 1, 3, "0.30000000000000004", "0.30000000000000004"sv},
        {"text_in_a_decimal", 1, 4, "abc", "abc"sv},
        {"blob_literal_text_in_a_numeric", 3, 3, "X'41'", "X'41'"sv},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shown(c.row, c.column), c.shown);
        FocusCell(c.row, c.column);
        PressKey(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.copied);
    }

    // An expression of no declared type whose first value is an integer.
    ASSERT_TRUE(RunScript(u"SELECT 1 AS v UNION ALL SELECT 'a' || char(0) || 'b' UNION ALL SELECT 'abc'"));
    ASSERT_EQ(ShownRows(), 3);
    EXPECT_EQ(Shown(1, 0), "a\u2400b");
    FocusCell(1, 0);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "a\0b"sv);
}

// F2 and Enter on each value sends nothing; a text holding a NUL edited in
// a column turned variant keeps its NUL.
TEST_F(StoredOddValues, EditsSendNothingUnchangedAndKeepATextsNul) {
    Sqlite(kOddTable);
    Sqlite("CREATE TABLE odd_log (n INTEGER);"
           "CREATE TRIGGER odd_sent AFTER UPDATE ON odd BEGIN INSERT INTO odd_log VALUES (1); END;");
    ASSERT_TRUE(RunScript(u"SELECT id, i, u, n, d FROM odd ORDER BY id"));
    ASSERT_EQ(ShownRows(), kOddRows);
    Frame().GetCommandRegistry().UpdateActions();
    ASSERT_TRUE(RunCommand(ID_MODIFY_RESULT_DATA));
    ASSERT_TRUE(Query().GetResultEditing().GetTableEditor().IsActiveOn(Grid()));
    const std::string before = OddHeld("odd");
    for (int row = 0; row < kOddRows; ++row) {
        for (int column = 1; column < kOddColumns; ++column) {
            FocusCell(row, column);
            PressKey(Qt::Key_F2);
            PressKey(Qt::Key_Return);
        }
    }
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.empty() ? CString() : m_boxes.back());
    EXPECT_EQ(Sqlite("SELECT count(*) FROM odd_log"), "0\n") << "an editor left as it opened sends nothing";
    EXPECT_EQ(OddHeld("odd"), before);

    struct Case {
        const char* name;
        int row;
        int column;
        const char* column_name;
        const char* held; // typeof and hex as the shell prints them
    };
    const Case kCases[] = {
        {"integer", 1, 1, "i", "text|61006263"},
        {"undeclared", 1, 2, "u", "text|61006263"},
        {"numeric", 2, 3, "n", "text|61006263"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FocusCell(c.row, c.column);
        PressKey(Qt::Key_F2);
        PressKey(Qt::Key_End);
        TypeText("c");
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.empty() ? CString() : m_boxes.back());
        EXPECT_EQ(Sqlite("SELECT typeof(" + std::string(c.column_name) + "), hex(" + c.column_name +
                         ") FROM odd WHERE id = " + std::to_string(c.row + 1)),
                  std::string(c.held) + "\n");
        EXPECT_EQ(Shown(c.row, c.column), "a\u2400bc");
    }
}

// A compound SELECT whose first arm reads a table's INTEGER column and
// whose other arms give texts of digits: the texts are written as texts,
// which a column of no declared type keeps so.
TEST_F(StoredOddValues, DigitsTextsOfACompoundAreWrittenAsTexts) {
    Sqlite("CREATE TABLE nums (i INTEGER); INSERT INTO nums VALUES (7);"
           "CREATE TABLE nums_back (i); CREATE VIEW nums_and_text AS SELECT i FROM nums UNION ALL SELECT '123';");
    struct Case {
        const char* name;
        const char16_t* sql;
    };
    const Case kCases[] = {
        {"union_all", u"SELECT i FROM nums UNION ALL SELECT '123' UNION ALL SELECT '-8'"},
        {"view", u"SELECT i FROM nums_and_text UNION ALL SELECT '-8'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Sqlite("DELETE FROM nums_back");
        ASSERT_TRUE(RunScript(c.sql));
        ASSERT_EQ(ShownRows(), 3);
        Grid().setFocus(Qt::MouseFocusReason);
        Grid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
        Grid().SetSelection(0, 0, 0, 2);
        SetScriptText(CString());
        Grid().setFocus(Qt::MouseFocusReason);
        Pump();
        ASSERT_TRUE(RunCommand(ID_GENERATE_INSERT));
        std::string inserts = ScriptText();
        // A compound's rows name no table of their own.
        constexpr std::string_view kNoTable = "<table_name>";
        for (std::size_t at = inserts.find(kNoTable); at != std::string::npos; at = inserts.find(kNoTable, at + 1)) {
            inserts.replace(at, kNoTable.size(), "nums_back");
        }
        std::string output;
        ASSERT_TRUE(RunShell("printf '%s' " + ShellWord(inserts) + " | sqlite3 -bail " + ShellWord(Database()), output))
            << output << "\n"
            << inserts;
        EXPECT_EQ(Sqlite("SELECT typeof(i), quote(i) FROM nums_back ORDER BY rowid"),
                  "integer|7\ntext|'123'\ntext|'-8'\n")
            << inserts;
    }
}

} // namespace
