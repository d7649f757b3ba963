// The data import: the record reader and value rules as tables, and the
// import dialog against SQLite, PostgreSQL and MariaDB tables of text,
// integer, decimal, date, timestamp and nullable columns.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "foundation/file_reader.h"
#include "foundation/settings.h"
#include "grid/export/data_exporter.h"
#include "grid/export/excel_automation.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/import_data.h"
#include "windows/import_data_dlg.h"
#include "windows/query_import.h"
#include "windows/query_object_commands.h"
#include "windows/query_object_list.h"
#include "windows/tab_bar_view.h"
#include "windows/tests/query_window_fixture.h"
#include "windows/tests/server_connect.h"

namespace {

// Checks the import from its smallest parts up to a whole run. The first tests feed the record
// reader, the delimiter guess and the number reader from tables, with no database. ImportDataBase
// then holds the server checks as ordinary methods: they create a table, write a file, drive the
// dialog through Import() and compare what Rows() reads back. One derived class per server
// supplies the connection and the SQL spellings, and a macro registers the same checks for each of
// them. Tests that suit one server alone, such as the workbook import and the slow trigger, stand
// beside the macro's uses.
void WriteBytes(const std::u16string& path, const std::string& bytes) {
    std::ofstream out(U8(CString(path.c_str())), std::ios::binary);
    out << bytes;
}

// ---- Records ------------------------------------------------------------------------------------

struct SRecordCase {
    const char* name;
    std::string bytes;
    // Set on the reader by the test, so these cases do not depend on SniffDelimiter.
    char16_t delimiter;
    // The texts as they should come out, with the enclosing quotes gone and doubled quotes made
    // single.
    std::vector<std::vector<std::u16string>> records;
    int open_quote_line = 0; // of the last record
};

TEST(DelimitedRecordReader, ReadsQuotedFieldsAsTheExportWritesThem) {
    const SRecordCase cases[] = {
        {"plain", "a,b\r\nc,d\r\n", u',', {{u"a", u"b"}, {u"c", u"d"}}},
        {"delimiter_in_quotes", "\"a,b\",c\n", u',', {{u"a,b", u"c"}}},
        {"doubled_quotes", "\"say \"\"hi\"\"\",x\n", u',', {{u"say \"hi\"", u"x"}}},
        {"crlf_in_quotes", "\"line1\r\nline2\",x\r\ny,z\r\n", u',', {{u"line1\r\nline2", u"x"}, {u"y", u"z"}}},
        {"lf_in_quotes", "\"a\nb\n\nc\",d\n", u',', {{u"a\nb\n\nc", u"d"}}},
        {"empty_fields", ",,\n", u',', {{u"", u"", u""}}},
        {"apostrophe", "O'Brien|'x'\n", u'|', {{u"O'Brien", u"'x'"}}},
        {"unclosed_quote", "\"abc\ndef", u',', {{u"abc\ndef"}}, 1},
        {"unclosed_after_good_rows",
         "a,b\n\"c\nd\",e\nf,\"g\nh,i\n",
         u',',
         {{u"a", u"b"}, {u"c\nd", u"e"}, {u"f", u"g\nh,i"}},
         4},
        {"closed_on_the_last_line", "x,\"y\nz\"", u',', {{u"x", u"y\nz"}}, 0},
        {"no_final_line_end", "a\tb", u'\t', {{u"a", u"b"}}},
        {"non_ascii", "Zo\xC3\xAB,\xE2\x82\xAC\n", u',', {{u"Zo\u00EB", u"\u20AC"}}},
    };
    STempFolder folder("tw_import_records_");
    for (const SRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = folder.Path("records.csv");
        WriteBytes(path, c.bytes);
        SFileReader reader;
        ASSERT_TRUE(reader.Open(path.c_str(), false));
        KDelimitedRecordReader records(reader);
        records.SetDelimiter(c.delimiter);
        std::vector<std::vector<std::u16string>> got;
        std::vector<SImportField> fields;
        // Starts at -1 so that a file which yields no record at all cannot pass for one whose
        // quotes are closed, which is 0.
        int open_quote_line = -1;
        while (records.ReadRecord(fields)) {
            std::vector<std::u16string> texts;
            for (const SImportField& field : fields) {
                texts.push_back(field.text.ToStdString());
            }
            got.push_back(texts);
            // Asked after each record and overwritten, so what remains is the answer for the last
            // one, where an open quote shows up.
            open_quote_line = records.GetOpenQuoteLine();
        }
        EXPECT_EQ(got, c.records);
        EXPECT_EQ(open_quote_line, c.open_quote_line);
    }
}

TEST(SniffDelimiter, FirstOfTabCommaBarOutsideQuotes) {
    // This line and the next hold the same two delimiters in opposite order: the one that stands
    // first in the text wins, not the one that ranks first in a fixed list.
    EXPECT_EQ(SniffDelimiter(CString(u"a,b|c")), u',');
    EXPECT_EQ(SniffDelimiter(CString(u"a|b,c")), u'|');
    EXPECT_EQ(SniffDelimiter(CString(u"\"a,b\"\tc")), u'\t');
    // A semicolon is not among the delimiters looked for, so nothing is found and the answer falls
    // back to tab.
    EXPECT_EQ(SniffDelimiter(CString(u"a;b;c")), u'\t');
}

// Checks that a text is either a number under the given separators or refused, never read as some
// other number. Under a decimal point "1,5" could be taken for 15 if separators were simply
// dropped; the rule that a group has three digits refuses it. Accepted texts come out in one form,
// with a point as the decimal sign, no groups and no plus sign.
TEST(ReadImportNumber, ReadsUnderTheFileSeparatorsOrNotAtAll) {
    const SImportNumberFormat dot_comma{u'.', u','};
    const SImportNumberFormat comma_dot{u',', u'.'};
    const SImportNumberFormat comma_blank{u',', u' '};
    // A group separator of 0 means that the file has no grouping, so "1,234" is refused under this
    // format.
    const SImportNumberFormat dot_none{u'.', 0};
    const struct {
        const char* name;
        const char16_t* text;
        SImportNumberFormat format;
        // True asks for a whole number, as an integer column needs: "1,000.00" still passes as
        // 1000 because its fraction is zero, while "1.5" and "1e3" do not.
        bool whole;
        const char16_t* number; // null: not a number under the format
    } kCases[] = {
        {"grouped", u"1,234", dot_comma, false, u"1234"},
        {"grouped_with_fraction", u"-1,234,567.50", dot_comma, false, u"-1234567.50"},
        {"decimal_comma", u"1,5", comma_dot, false, u"1.5"},
        {"grouped_decimal_comma", u"1.234,5", comma_dot, false, u"1234.5"},
        {"blank_groups", u"1 234,5", comma_blank, false, u"1234.5"},
        {"no_break_space_groups", u"1\u00A0234", comma_blank, false, u"1234"},
        {"plain", u"+12", dot_comma, false, u"12"},
        {"leading_point", u".5", dot_comma, false, u"0.5"},
        {"trailing_point", u"5.", dot_comma, false, u"5"},
        {"exponent", u"2.5E-3", dot_comma, false, u"2.5e-3"},
        {"whole_with_zero_fraction", u"1,000.00", dot_comma, true, u"1000"},
        {"comma_is_no_decimal_under_dot", u"1,5", dot_comma, false, nullptr},
        {"point_is_no_decimal_under_comma", u"1.5", comma_dot, false, nullptr},
        {"group_of_two", u"12,34", dot_comma, false, nullptr},
        {"group_of_four", u"1,2345", dot_comma, false, nullptr},
        {"first_group_of_four", u"1234,567", dot_comma, false, nullptr},
        {"leading_group_separator", u",123", dot_comma, false, nullptr},
        {"two_points", u"1.2.3", dot_comma, false, nullptr},
        {"groups_without_grouping", u"1,234", dot_none, false, nullptr},
        {"fraction_in_a_whole", u"1.5", dot_comma, true, nullptr},
        {"exponent_in_a_whole", u"1e3", dot_comma, true, nullptr},
        {"blank_inside", u"1 2", dot_comma, false, nullptr},
        {"sql", u"1); DROP TABLE t; --", dot_comma, false, nullptr},
        {"sign_only", u"-", dot_comma, false, nullptr},
        {"point_only", u".", dot_comma, false, nullptr},
        {"hex", u"0x10", dot_comma, false, nullptr},
        {"empty_exponent", u"1e", dot_comma, false, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The marker shows that a refused text leaves the output as it was, so a caller must look
        // at the returned bool and not at the text.
        CString out = u"untouched";
        const bool read = ReadImportNumber(std::u16string_view(c.text), c.format, c.whole, out);
        EXPECT_EQ(read, c.number != nullptr);
        EXPECT_EQ(U8(out), U8(c.number != nullptr ? c.number : u"untouched"));
    }
}

// ---- The dialog on the servers ------------------------------------------------------------------

// What a server's tables look like: the same columns everywhere, named so
// that PostgreSQL sees a mixed-case one.
struct SImportServer {
    const char16_t* create_table; // with @ for the table name
    const char16_t* name_column;  // the text column as the server spells it in SQL
    const char16_t* backslashes;  // the literal the server reads as C:\temp\ with a blank after it
};

// SQLite takes a backslash in a literal as itself. The doubling here is for the C++ compiler, and
// the server receives single backslashes.
const SImportServer kSqliteServer = {
    u"CREATE TABLE @ (id integer, Name varchar(100), amount decimal(10,2), born date, seen timestamp, "
    u"note varchar(200) NULL)",
    u"Name", u"'C:\\temp\\ '"};
// PostgreSQL folds unquoted names to lower case, so the mixed-case column has to be quoted
// wherever SQL mentions it, and name_column carries the quotes for that reason.
const SImportServer kPgServer = {
    u"CREATE TABLE @ (id integer, \"Name\" varchar(100), amount numeric(10,2), born date, seen timestamp, "
    u"note varchar(200) NULL)",
    u"\"Name\"", u"'C:\\temp\\ '"};
// MariaDB by default reads a backslash in a literal as an escape, so it is doubled once for SQL
// and again for C++. The character set is named so that the euro sign and the Japanese text can be
// stored whatever the server's default is.
const SImportServer kMariaDbServer = {
    u"CREATE TABLE @ (id int, Name varchar(100), amount decimal(10,2), born date, seen datetime, "
    u"note varchar(200) NULL) CHARACTER SET utf8mb4",
    u"Name", u"'C:\\\\temp\\\\ '"};

// What one run of Import() leaves behind. The dialog is gone when Import() returns, so whatever a
// check wants to know about it has to be copied here first.
struct SImportOutcome {
    // Stays false when the table was not found or when Prepare() refused the file; in both cases
    // the dialog was not shown and the other results keep their defaults, apart from the boxes and
    // the editor.
    bool prepared = false;
    // Counts the rows that went in: a row that was refused is left out, so two data rows with one
    // bad give 1.
    int processed = 0;
    bool completed = false;
    // The texts of the message boxes in the order they appeared. The checks compare their number
    // too, so an extra question fails a test.
    std::vector<std::string> boxes;
    CEditObjView* editor = nullptr; // the script view of a script-to-editor import
};

// The fixture shared by the three servers. It holds the helpers and the Check methods, which find
// what differs between servers in m_server; a derived class has to connect m_handler and call
// Open() in its SetUp before a check can run.
class ImportDataBase : public CQueryWindowTest {
protected:
    explicit ImportDataBase(const char* prefix, const SImportServer& server)
        : CQueryWindowTest(SQueryWindowSetup{prefix, /*language_text=*/true}), m_server(server) {
    }

    // Replaces each @ with the table name. The position moves on by the length of the name after a
    // replacement, so the search does not look into the text just put in.
    std::u16string With(const std::u16string& text, const std::u16string& table) {
        std::u16string out = text;
        for (std::size_t at = out.find(u'@'); at != std::u16string::npos; at = out.find(u'@', at)) {
            out.replace(at, 1, table);
            at += table.size();
        }
        return out;
    }

    // Drops the table first because a real server keeps it from an earlier run. The object list is
    // then reloaded, since Table() looks the name up through it and would otherwise miss a table
    // made a moment ago.
    void CreateTable(const std::u16string& table) {
        ASSERT_TRUE(Run(u"DROP TABLE IF EXISTS " + table + u";\n" + With(m_server.create_table, table) + u";\n"));
        ASSERT_TRUE(m_frame->GetObjectList().Refresh(/*reload=*/true, /*keep_selection=*/false));
    }

    // The table as the object list gives it.
    std::optional<SDbObject> Table(const std::u16string& name) {
        // Writes a SELECT into a script and asks for the object under the caret. "SELECT * FROM "
        // is 14 characters long, so for imp_src, with 7 characters, the caret goes to column 14 +
        // 3 = 17, inside the name.
        CEditObjView& view = Script(u"SELECT * FROM " + name);
        const int column = 14 + static_cast<int>(name.size()) / 2;
        // Both ends are the same position, which places the caret and selects nothing.
        view.SetSelectionRange(STextPos{column, 0}, STextPos{column, 0}, /*caret_at_start=*/false);
        return m_frame->GetObjectCommands().ObjectAtCaret();
    }

    // Rows of the query, each cell its text or "NULL".
    std::vector<std::vector<std::string>> Rows(const std::u16string& sql) {
        // Runs the query synchronously, so the result set is complete when Execute returns and can
        // be read without pumping events. The check is an EXPECT because a fatal assertion cannot
        // be used in a function that returns a value.
        std::vector<std::vector<std::string>> rows;
        m_handler.SetSynchronous();
        EXPECT_TRUE(m_handler.Execute(sql.c_str(), kFetchModeDefault)) << U8(m_handler.GetResultText());
        SDBDataSet& set = m_handler.GetResultSet();
        for (int row = 0; row < set.GetRowCount(); ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < set.GetColumnCount(); ++column) {
                cells.push_back(set.IsNull(row, column) ? "NULL" : U8(CString(set.GetValueText(row, column))));
            }
            rows.push_back(cells);
        }
        return rows;
    }

    // Imports the file into the table through the dialog as the user would:
    // the separators chosen (when given), Start, then every box answered by
    // `answer`, `cancel_after_start` pressing Cancel while the first
    // statement runs, `cancel_after_rows` (when set) once the dialog has
    // counted that many rows.
    SImportOutcome Import(const std::u16string& table, const std::u16string& path, bool script_to_editor = false,
                          int answer = IDYES, bool cancel_after_start = false,
                          std::optional<SImportNumberFormat> separators = std::nullopt,
                          std::optional<int> cancel_after_rows = std::nullopt) {
        SImportOutcome outcome;
        // Answers message boxes in place of a user, who is not there to close them. It is set up
        // before anything else so that it also catches boxes raised by Prepare(), and it stays in
        // force until the function returns.
        KMessageBoxHookScope boxes([&](const SMessageBoxRequest& request) {
            outcome.boxes.push_back(U8(request.text));
            return answer;
        });
        const std::optional<SDbObject> object = Table(table);
        EXPECT_TRUE(object.has_value());
        if (!object) {
            return outcome;
        }
        if (script_to_editor) {
            // Comes after Table(), which writes its SELECT through the same Script() call, so that
            // the view handed to the dialog is the empty one.
            outcome.editor = &Script(u"");
        }
        CImportDataDlg dialog(m_handler, m_frame->GetActiveScriptView(), *object, m_frame.get());
        // Prepare() looks at the file before the dialog is shown. A quote left open in the first
        // line, for instance, ends here with a box and a false result.
        outcome.prepared = dialog.Prepare(CString(path.c_str()));
        if (!outcome.prepared) {
            return outcome;
        }
        dialog.show();
        dialog.GetScriptCheck().setChecked(script_to_editor);
        // Without given separators the two lists keep whatever the dialog has chosen itself.
        if (separators) {
            ChooseSeparator(dialog.GetDecimalCombo(), separators->decimal);
            ChooseSeparator(dialog.GetGroupCombo(), separators->group);
        }
        dialog.GetStartButton().click();
        if (cancel_after_start) {
            // The click on Start returns while the first statement is still running, so Cancel can
            // be pressed in the middle of it. The dialog has to stay open, because the statement
            // has not ended.
            EXPECT_TRUE(dialog.IsStatementRunning());
            dialog.GetCancelButton().click();
            EXPECT_TRUE(dialog.isVisible()) << "Cancel waits for the running statement";
        }
        // Puts a limit on the wait, so an import that hangs ends in failed expectations and does
        // not block the whole test run.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
        // The results of the running statements arrive as events, so the import moves on while
        // this loop processes them. It ends when the dialog closes itself, as after a cancel, or
        // when it reports completion while still open.
        while (dialog.isVisible() && !dialog.IsCompleted() && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (cancel_after_rows && dialog.isVisible() && dialog.GetProcessedCount() >= *cancel_after_rows) {
                // Cleared before the click, so Cancel is pressed once even if the dialog stays
                // open for more rounds of the loop.
                cancel_after_rows.reset();
                dialog.GetCancelButton().click();
            }
        }
        // Read from the dialog object while it still exists; a dialog that has closed itself keeps
        // its counts.
        outcome.processed = dialog.GetProcessedCount();
        outcome.completed = dialog.IsCompleted();
        if (outcome.completed) {
            EXPECT_THAT(U8(dialog.GetStatusText()), ::testing::HasSubstr("Import completed"));
        }
        return outcome;
    }

    static void ChooseSeparator(QComboBox& combo, char16_t separator) {
        // The list entries hold the character code as an int, so the separator is converted to the
        // same type for the comparison. findData gives -1 when there is no such entry, which the
        // assertion turns into a message with the code.
        const int index = combo.findData(static_cast<int>(separator));
        ASSERT_GE(index, 0) << "no choice " << static_cast<int>(separator);
        combo.setCurrentIndex(index);
    }

    // The counter gives each file of a test its own name, import_1.csv, import_2.csv and so on, so
    // a later import does not overwrite an earlier file.
    std::u16string File(const std::string& bytes) {
        const std::u16string path = m_folder.Path("import_" + std::to_string(++m_files) + ".csv");
        WriteBytes(path, bytes);
        return path;
    }

    // ---- The behaviours, the same on every server ---------------------------------------------

    void CheckExportReadsBackUnchanged() {
        // A full circle: the rows are inserted with SQL, exported as delimited text, imported into
        // a second table and read from both. The two tables have the same columns, so the results
        // can be compared as they are.
        CreateTable(u"imp_src");
        CreateTable(u"imp_dst");
        const std::u16string name = m_server.name_column;
        // Each row carries a different risk: a comma, quotes and a line break; text outside ASCII
        // with a negative amount and a leap day; the other two delimiters and two quotes in a row;
        // an empty text beside NULLs; backslashes with a blank at the end, and the word NULL as
        // text.
        ASSERT_TRUE(Run(u"INSERT INTO imp_src (id, " + name +
                        u", amount, born, seen, note) VALUES "
                        u"(1, 'O''Brien, \"Jr\"', 12.50, '2024-01-02', '2024-01-02 10:11:12', 'line1\nline2'),"
                        u"(2, 'Zo\u00EB \u20AC \u65E5\u672C', -3.25, '1999-12-31', '2000-02-29 23:59:59', NULL),"
                        u"(3, 'a|b\tc', 0, NULL, NULL, 'x\"\"y'),"
                        u"(4, NULL, NULL, NULL, NULL, ''),"
                        u"(5, " +
                        m_server.backslashes + u", NULL, NULL, NULL, 'NULL')"));
        m_handler.SetSynchronous();
        ASSERT_TRUE(m_handler.Execute(u"SELECT * FROM imp_src ORDER BY id", kFetchModeDefault));
        SDBDataSet source = m_handler.GetResultSet();
        KDataExporter exporter;
        SExportOptions options;
        // The amounts hold a fraction, so the decimal sign is fixed here and does not follow the
        // machine's regional settings.
        options.decimal_dot = true;
        exporter.SetOptions(options);
        const std::u16string path = m_folder.Path("export.csv");
        CString error;
        ASSERT_TRUE(ExportDataSetToFile(exporter, nullptr, source, path.c_str(), ETextEncoding::Utf8, nullptr,
                                        kExportKindDelimited, error))
            << U8(error);

        const SImportOutcome outcome = Import(u"imp_dst", path);
        ASSERT_TRUE(outcome.prepared);
        EXPECT_TRUE(outcome.completed);
        EXPECT_EQ(outcome.processed, 5);
        EXPECT_THAT(outcome.boxes, ::testing::IsEmpty());
        // An empty text, written "", comes back empty and not NULL; backslashes
        // come back as themselves, MariaDB's escapes notwithstanding.
        const auto expected = Rows(u"SELECT * FROM imp_src ORDER BY id");
        ASSERT_EQ(expected.size(), 5u);
        // Indexes count from 0, so this is the note of id 4 and the next line the name of id 5.
        // Both look at the source table, so the final comparison cannot succeed just because the
        // two tables lost the same thing.
        EXPECT_EQ(expected[3][5], "");
        EXPECT_EQ(expected[4][1], "C:\\temp\\ ");
        EXPECT_EQ(Rows(u"SELECT * FROM imp_dst ORDER BY id"), expected);
    }

    void CheckUnknownHeaderNameKeepsLaterFieldsInPlace() {
        CreateTable(u"imp_hdr");
        // The field under "bogus" is dropped, yet it still takes its place, so "hello" lands in
        // note and not one column off. NAME finds the column Name although the case differs, and
        // the empty unquoted note of the second row becomes NULL.
        const SImportOutcome outcome = Import(u"imp_hdr", File("id,bogus,note,NAME\n1,x,hello,Ann\n2,y,,Bob\n"));
        EXPECT_TRUE(outcome.completed);
        EXPECT_EQ(Rows(u"SELECT id, " + std::u16string(m_server.name_column) + u", note FROM imp_hdr ORDER BY id"),
                  (std::vector<std::vector<std::string>>{{"1", "Ann", "hello"}, {"2", "Bob", "NULL"}}));
    }

    void CheckFirstLineWithoutNamesIsData() {
        CreateTable(u"imp_nohdr");
        // None of the first line's fields is a column name, so it counts as data and the fields go
        // to the columns by position. Both lines have six fields for six columns: the bar at the
        // end of the first stands before an empty note, which becomes NULL.
        const SImportOutcome outcome =
            Import(u"imp_nohdr", File("7|Ann|2.5|2024-03-04|2024-03-04 05:06:07|\n8|Bob|||| n \n"));
        EXPECT_TRUE(outcome.completed);
        EXPECT_EQ(outcome.processed, 2);
        const auto rows = Rows(u"SELECT id, " + std::u16string(m_server.name_column) +
                               u", amount, born, note FROM imp_nohdr ORDER BY id");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][0], "7");
        EXPECT_EQ(rows[0][1], "Ann");
        // Servers differ in how they print decimals and dates, 2.5 or 2.50 for example, so the
        // amount is compared by its beginning and the date merely for being there.
        EXPECT_THAT(rows[0][2], ::testing::StartsWith("2.5"));
        EXPECT_NE(rows[0][3], "NULL");
        EXPECT_EQ(rows[0][4], "NULL");
        EXPECT_EQ(rows[1][2], "NULL");
        // The blanks around the n stay: a text field is stored as it stands in the file.
        EXPECT_EQ(rows[1][4], " n ");
    }

    // A number column's field that is no number is a bad row of its own,
    // named by its line, before any server sees it.
    void CheckInjectionInANumberFailsItsRowOnly() {
        CreateTable(u"imp_inj");
        const SImportOutcome outcome =
            Import(u"imp_inj", File("id,note\n\"1); DROP TABLE imp_inj; --\",x\n2,y\n"), false, IDYES);
        EXPECT_TRUE(outcome.completed);
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_THAT(outcome.boxes[0], ::testing::StartsWith("Line 2: '1); DROP TABLE imp_inj; --'"));
        EXPECT_THAT(outcome.boxes[0], ::testing::HasSubstr("Do you want to continue?"));
        EXPECT_EQ(outcome.processed, 1);
        // Reading the table also shows that it still exists, so the text from the file was not run
        // as a statement.
        EXPECT_EQ(Rows(u"SELECT id, note FROM imp_inj"), (std::vector<std::vector<std::string>>{{"2", "y"}}));
    }

    // The file's separators decide what a number is: each case is one file
    // imported with its separators, and lands as that number or as a bad
    // row that names its line and stores nothing.
    void CheckNumbersReadUnderTheFileSeparators() {
        CreateTable(u"imp_num");
        const SImportNumberFormat dot_comma{u'.', u','};
        const SImportNumberFormat comma_dot{u',', u'.'};
        const SImportNumberFormat comma_blank{u',', u' '};
        const struct {
            const char* name;
            SImportNumberFormat separators;
            // As it is written in the file, including the quotes where a case has them.
            const char* id;
            const char* amount;
            const char* stored; // the amount the server holds; null: a bad row
        } kCases[] = {
            {"quoted_group", dot_comma, "1", "\"1,234\"", "1234"},
            {"group_and_fraction", dot_comma, "2", "\"1,234.5\"", "1234.5"},
            {"decimal_comma", comma_dot, "3", "\"2,5\"", "2.5"},
            {"point_groups_comma_decimal", comma_dot, "4", "\"1.234,75\"", "1234.75"},
            {"blank_groups", comma_blank, "5", "1 234,5", "1234.5"},
            {"whole_id_grouped", dot_comma, "\"1,006\"", "1", "1"},
            {"comma_under_dot", dot_comma, "\"1,5\"", "7", nullptr},
            {"point_under_comma", comma_dot, "1.5", "8", nullptr},
            {"fraction_in_the_id", dot_comma, "9.5", "1", nullptr},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            // The bar as delimiter leaves the comma free to be a separator inside numbers. The
            // first case makes the file "id|amount", then 1|"1,234".
            const std::string file = std::string("id|amount\n") + c.id + "|" + c.amount + "\n";
            const SImportOutcome outcome = Import(u"imp_num", File(file), false, IDYES, false, c.separators);
            EXPECT_TRUE(outcome.completed);
            if (c.stored == nullptr) {
                EXPECT_EQ(outcome.processed, 0);
                ASSERT_EQ(outcome.boxes.size(), 1u);
                EXPECT_THAT(outcome.boxes[0], ::testing::StartsWith("Line 2: '"));
                EXPECT_THAT(outcome.boxes[0], ::testing::HasSubstr("is not a number"));
                // A bad row has been checked in full by now; the expectations below are for stored
                // rows.
                continue;
            }
            EXPECT_EQ(outcome.processed, 1);
            EXPECT_THAT(outcome.boxes, ::testing::IsEmpty());
        }
        // Every stored row holds its number exactly, and no other row is there.
        std::vector<std::vector<std::string>> expected;
        // Collects the ids that should be in the table, each with a 1 for a matching amount. The
        // quotes and the comma are taken out, so "1,006" becomes 1006. The stored cases stand in
        // ascending order of id in the table above, which the ORDER BY of the query needs in order
        // to match.
        for (const auto& c : kCases) {
            if (c.stored != nullptr) {
                std::string id = c.id;
                std::erase(id, '"');
                std::erase(id, ',');
                expected.push_back({id, "1"});
            }
        }
        // Lets the server compare the amounts as numbers, since their printed form differs from
        // server to server. For id 1 the query holds WHEN id = 1 THEN CASE WHEN amount = 1234 THEN
        // 1 ELSE 0 END; an id without a branch gives NULL and fails the comparison.
        std::u16string matches = u"SELECT id, CASE";
        for (const auto& c : kCases) {
            if (c.stored != nullptr) {
                std::string id = c.id;
                std::erase(id, '"');
                std::erase(id, ',');
                matches += U16(" WHEN id = " + id + " THEN CASE WHEN amount = " + c.stored + " THEN 1 ELSE 0 END");
            }
        }
        matches += u" END FROM imp_num ORDER BY id";
        EXPECT_EQ(Rows(matches), expected);
    }

    // A quote still open at the end of the file: the rows before it are in,
    // the box names the line it opened on, and the import does not say it
    // completed. In the first line, nothing is imported at all.
    void CheckAQuoteLeftOpenNamesItsLine() {
        CreateTable(u"imp_quote");
        const SImportOutcome outcome =
            Import(u"imp_quote", File("id,note\n1,a\n2,\"b\nc\"\n3,\"open\n4,d\n5,e\n"), false, IDYES);
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(outcome.processed, 2);
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_THAT(outcome.boxes[0], ::testing::StartsWith("Line 5: a quote opened on this line is not closed"));
        EXPECT_THAT(outcome.boxes[0], ::testing::HasSubstr("The rows from line 5 on were not imported."));
        EXPECT_EQ(Rows(u"SELECT id, note FROM imp_quote ORDER BY id"),
                  (std::vector<std::vector<std::string>>{{"1", "a"}, {"2", "b\nc"}}));

        // Here the open quote is in the header, so Prepare() refuses the file and the dialog does
        // not appear. The count of 2 afterwards shows that the rows of the first import are
        // untouched.
        const SImportOutcome header = Import(u"imp_quote", File("id,\"note\n6,f\n"), false, IDYES);
        EXPECT_FALSE(header.prepared);
        ASSERT_EQ(header.boxes.size(), 1u);
        EXPECT_THAT(header.boxes[0], ::testing::StartsWith("Line 1: a quote opened on this line is not closed"));
        EXPECT_EQ(Rows(u"SELECT count(*) FROM imp_quote"), (std::vector<std::vector<std::string>>{{"2"}}));
    }

    void CheckUnreadableDateStopsAtItsRow() {
        CreateTable(u"imp_date");
        const SImportOutcome outcome =
            Import(u"imp_date", File("id,born\n1,2024-01-02\n2,someday\n3,2024-01-03\n"), false, IDYES);
        EXPECT_FALSE(outcome.completed);
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_EQ(outcome.boxes[0], "Line 3: Unable to convert new value to Date: someday");
        EXPECT_EQ(Rows(u"SELECT id FROM imp_date"), (std::vector<std::vector<std::string>>{{"1"}}));
    }

    // A row the server refuses in the middle of a run of queued rows: the
    // worker stops the queue at it, the box names that row, and the rows
    // queued behind it run once after Yes and never after No.
    void CheckServerRefusalAmidQueuedRowsFailsOnlyItsRow() {
        constexpr int kRows = 1500;
        // Far enough into the file that many rows have already ended when it fails, and with 300
        // more behind it.
        constexpr int kBadRow = 1200; // repeats id 5: the unique index refuses it
        std::string text = "id,note\n";
        for (int row = 1; row <= kRows; ++row) {
            text += row == kBadRow ? std::string("5,dup\n") : std::to_string(row) + ",n\n";
        }
        // Both cases import the same file, so the answer to the box is the one thing that differs.
        const std::u16string path = File(text);
        const struct {
            const char* name;
            int answer;
            bool completed;
            int last_id; // the rows 1 .. last_id but the bad one are in
        } kCases[] = {
            {"yes_goes_on_behind_it", IDYES, true, kRows},
            {"no_stops_at_it", IDNO, false, kBadRow - 1},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            // Made anew for each case, since rows left by the first would clash with the unique
            // index in the second.
            CreateTable(u"imp_dup");
            // The columns have no key of their own, so without this index the repeated id 5 would
            // simply be stored.
            ASSERT_TRUE(Run(u"CREATE UNIQUE INDEX imp_dup_id ON imp_dup (id)"));
            const SImportOutcome outcome = Import(u"imp_dup", path, false, c.answer);
            EXPECT_EQ(outcome.completed, c.completed);
            ASSERT_EQ(outcome.boxes.size(), 1u);
            EXPECT_THAT(outcome.boxes[0], ::testing::HasSubstr("'dup'"));
            EXPECT_THAT(outcome.boxes[0], ::testing::HasSubstr("Do you want to continue?"));
            // After Yes the ids 1 to 1500 without 1200 add up to 1125750 - 1200 = 1124550; after
            // No the ids 1 to 1199 add up to 719400.
            long long sum = 0;
            for (int id = 1; id <= c.last_id; ++id) {
                sum += id == kBadRow ? 0 : id;
            }
            // The bad row lies inside the range after Yes, which gives 1500 - 1 = 1499 rows, and
            // outside it after No, which leaves 1199.
            const int count = c.last_id >= kBadRow ? c.last_id - 1 : c.last_id;
            EXPECT_EQ(outcome.processed, count);
            // The four numbers work together: equal counts rule out a row that ran twice, the sum
            // shows that the right ids are there, and the maximum shows where the import ended.
            EXPECT_EQ(Rows(u"SELECT count(*), count(DISTINCT id), sum(id), max(id) FROM imp_dup"),
                      (std::vector<std::vector<std::string>>{{std::to_string(count), std::to_string(count),
                                                              std::to_string(sum), std::to_string(c.last_id)}}));
        }
    }

    // Cancel while rows are queued with the worker: the dialog closes once
    // the running row ends and says how many rows were stored, every row it
    // counted is in the table once, no row after them is, and the connection
    // takes a statement at once.
    void CheckCancelMidImportEndsCleanly() {
        CreateTable(u"imp_stop");
        // Large enough that the import is still busy when the first counted row triggers Cancel;
        // the check below that fewer rows were processed depends on it.
        constexpr int kRows = 20000;
        std::string text = "id,note\n";
        for (int row = 1; row <= kRows; ++row) {
            text += std::to_string(row) + ",n\n";
        }
        const SImportOutcome outcome =
            Import(u"imp_stop", File(text), false, IDYES, false, std::nullopt, /*cancel_after_rows=*/1);
        EXPECT_FALSE(outcome.completed);
        EXPECT_GT(outcome.processed, 0);
        EXPECT_LT(outcome.processed, kRows);
        const std::string processed = std::to_string(outcome.processed);
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_THAT(outcome.boxes[0],
                    ::testing::StartsWith("The import was cancelled: " + processed + " rows were stored."));
        // The ids in the file run upward from 1, so a count, a distinct count and a maximum that
        // are all equal mean exactly the rows 1 to that number, with no gap and no repeat. The
        // query itself shows that the connection is free again.
        EXPECT_EQ(Rows(u"SELECT count(*), count(DISTINCT id), max(id) FROM imp_stop"),
                  (std::vector<std::vector<std::string>>{{processed, processed, processed}}));
    }

    void CheckScriptToEditorSendsNothing() {
        CreateTable(u"imp_script");
        // Read after the table has been created, so the comparison at the end covers the import
        // and not the preparation.
        const int queries = m_host.queries;
        const SImportOutcome outcome = Import(u"imp_script", File("id,note\n1,O'Brien\n2,\n"), /*script=*/true);
        EXPECT_TRUE(outcome.completed);
        EXPECT_EQ(outcome.processed, 2);
        ASSERT_NE(outcome.editor, nullptr);
        CTextBuffer& buffer = *outcome.editor->GetTextBuffer();
        // Fatal, because the checks below read the first two lines by index.
        ASSERT_GE(buffer.GetLineCount(), 2);
        std::vector<std::string> lines;
        for (int line = 0; line < buffer.GetLineCount(); ++line) {
            lines.push_back(U8(CString(buffer.GetLineText(line), buffer.GetLineLength(line))));
        }
        // The pattern leaves room around the table name for a schema or quotes, which depend on
        // the server. The apostrophe of O'Brien has to be doubled for the literal.
        EXPECT_THAT(lines[0], ::testing::MatchesRegex("INSERT INTO .*imp_script.* \\(id, note\\) VALUES \\(1, "
                                                      "'O''Brien'\\)"));
        // An empty unquoted field becomes NULL in the script just as it does in an import that
        // runs.
        EXPECT_THAT(lines[1], ::testing::EndsWith("VALUES (2, NULL)"));
        EXPECT_EQ(m_host.queries, queries);
        EXPECT_THAT(Rows(u"SELECT * FROM imp_script"), ::testing::IsEmpty());
    }

    // Refers to one of the constants above, which live as long as the program; a temporary passed
    // to the constructor would leave it dangling.
    const SImportServer& m_server;
    int m_files = 0;
};

// googletest ties a test to the fixture named in TEST_F, so the macro repeats the list for each
// server's class and the bodies merely call the shared methods. A new Check method runs on no
// server until it has an entry here.
#define TW_IMPORT_TESTS(Suite)                                                                                         \
    TEST_F(Suite, ExportReadsBackUnchanged) {                                                                          \
        CheckExportReadsBackUnchanged();                                                                               \
    }                                                                                                                  \
    TEST_F(Suite, UnknownHeaderNameKeepsLaterFieldsInPlace) {                                                          \
        CheckUnknownHeaderNameKeepsLaterFieldsInPlace();                                                               \
    }                                                                                                                  \
    TEST_F(Suite, FirstLineWithoutNamesIsData) {                                                                       \
        CheckFirstLineWithoutNamesIsData();                                                                            \
    }                                                                                                                  \
    TEST_F(Suite, InjectionInANumberFailsItsRowOnly) {                                                                 \
        CheckInjectionInANumberFailsItsRowOnly();                                                                      \
    }                                                                                                                  \
    TEST_F(Suite, UnreadableDateStopsAtItsRow) {                                                                       \
        CheckUnreadableDateStopsAtItsRow();                                                                            \
    }                                                                                                                  \
    TEST_F(Suite, NumbersReadUnderTheFileSeparators) {                                                                 \
        CheckNumbersReadUnderTheFileSeparators();                                                                      \
    }                                                                                                                  \
    TEST_F(Suite, AQuoteLeftOpenNamesItsLine) {                                                                        \
        CheckAQuoteLeftOpenNamesItsLine();                                                                             \
    }                                                                                                                  \
    TEST_F(Suite, ServerRefusalAmidQueuedRowsFailsOnlyItsRow) {                                                        \
        CheckServerRefusalAmidQueuedRowsFailsOnlyItsRow();                                                             \
    }                                                                                                                  \
    TEST_F(Suite, CancelMidImportEndsCleanly) {                                                                        \
        CheckCancelMidImportEndsCleanly();                                                                             \
    }                                                                                                                  \
    TEST_F(Suite, ScriptToEditorSendsNothing) {                                                                        \
        CheckScriptToEditorSendsNothing();                                                                             \
    }

// Needs no server, since it works on a database file, so these tests are not skipped. The tests
// further down that use this class beyond the macro's list deal with files and workbooks and not
// with a server's behaviour.
class ImportDataSqlite : public ImportDataBase {
protected:
    ImportDataSqlite() : ImportDataBase("tw_import_sqlite_", kSqliteServer) {
    }
    void SetUp() override {
        // A failed ASSERT in the base method returns from that method alone; the wrapper makes
        // this SetUp stop as well. Open() comes last because the window is opened on a connected
        // handler.
        ASSERT_NO_FATAL_FAILURE(ImportDataBase::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectToSqliteFile());
        Open();
    }
};
TW_IMPORT_TESTS(ImportDataSqlite)

TEST_F(ImportDataSqlite, UnreadableFileOpensNoDialog) {
    std::vector<std::string> boxes;
    KMessageBoxHookScope hook([&](const SMessageBoxRequest& request) {
        boxes.push_back(U8(request.text));
        return IDOK;
    });
    CreateTable(u"imp_nofile");
    const std::optional<SDbObject> object = Table(u"imp_nofile");
    ASSERT_TRUE(object.has_value());
    // Goes through the frame's import command and not through the Import() helper, because the
    // point is that the command itself reports the missing file with one box and returns false.
    EXPECT_FALSE(m_frame->GetImport().ImportTableFromFile(*object, CString(m_folder.Path("missing.csv").c_str())));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0], ::testing::StartsWith("Unable to open file"));
}

// A workbook's rows become an INSERT script in a new tab "Excel-" and the
// file's name; run, the script puts them into the table.
TEST_F(ImportDataSqlite, WorkbookBecomesAnInsertScriptInItsOwnTab) {
    CreateTable(u"imp_xl");
    // The header differs from the table on purpose: NAME has another case, bogus is no column of
    // the table, and amount and seen are absent.
    SDBDataSet sheet;
    sheet.AddColumn(DSV_INT, u"id");
    sheet.AddColumn(DSV_TEXT, u"NAME");
    sheet.AddColumn(DSV_DATETIME, u"born");
    sheet.AddColumn(DSV_TEXT, u"bogus");
    sheet.AddColumn(DSV_TEXT, u"note");
    const std::vector<std::vector<std::string>> values = {{"1", "O'Brien", "x"}, {"2", "Zo\xC3\xAB", "y"}};
    for (int row = 0; row < 2; ++row) {
        sheet.AddRow();
        sheet.SetInt(row, 0, row + 1);
        sheet.SetText(row, 1, CString(Utf8ToUtf16(values[row][1])));
        sheet.SetText(row, 3, CString(Utf8ToUtf16(values[row][2])));
        // The date and the note are filled in opposite rows, so each of the two columns appears
        // once with a value and once as NULL.
        if (row == 0) {
            sheet.SetDateTime(row, 2, SDateTime::Make(2024, 1, 2));
            sheet.SetNull(row, 4);
        } else {
            sheet.SetNull(row, 2);
            sheet.SetText(row, 4, u"n");
        }
    }
    const std::u16string path = m_folder.Path("book one.xlsx");
    CString message;
    CString error;
    // The workbook is made with the program's own Excel export, so the test needs no ready-made
    // file and no installed spreadsheet program.
    ASSERT_TRUE(ExportToExcelFile(path.c_str(), nullptr, sheet, &sheet, 0, nullptr, message, error)) << U8(error);

    const std::optional<SDbObject> object = Table(u"imp_xl");
    ASSERT_TRUE(object.has_value());
    ASSERT_TRUE(m_frame->GetImport().ImportFromExcel(*object, CString(path.c_str())));
    CTabBarView& tabs = m_frame->GetScriptTabs();
    EXPECT_EQ(U8(tabs.GetTabText(tabs.ResolveTabIndex(TAB_ACTIVE))), "Excel-book one.xlsx");
    const std::string script = U8(CString(m_frame->GetActiveScriptView()->GetTextBuffer()->GetAllText().c_str()));
    // The script spells the column as the table does and not as the sheet does, and leaves out the
    // columns that the sheet lacks, which therefore stay NULL.
    EXPECT_THAT(script, ::testing::HasSubstr("(id, Name, born, note)"));
    // Ends before the date, whose spelling as a literal is left open here; the check after the run
    // looks at the stored value.
    EXPECT_THAT(script, ::testing::HasSubstr("VALUES (1, 'O''Brien', "));
    EXPECT_THAT(script, ::testing::HasSubstr("VALUES (2, 'Zo\xC3\xAB', NULL, 'n')"));
    EXPECT_THAT(script, ::testing::Not(::testing::HasSubstr("bogus")));

    // Runs the active tab, which is the script just made. Until this point nothing has been
    // inserted, so the rows read below come from the script.
    ASSERT_TRUE(m_frame->OnCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitWhileRunning());
    const auto rows = Rows(u"SELECT id, Name, born, note FROM imp_xl ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "O'Brien");
    EXPECT_NE(rows[0][2], "NULL");
    EXPECT_EQ(rows[0][3], "NULL");
    EXPECT_EQ(rows[1][1], "Zo\xC3\xAB");
    EXPECT_EQ(rows[1][3], "n");
}

// A workbook's numbers go into number columns as the sheet holds them: a
// number cell as its exact value, a text cell read under the import's
// separators; a cell that does not read as its column's value is a bad row,
// which the box names and which stops the import, never another number.
TEST_F(ImportDataSqlite, WorkbookNumbersReadUnderTheImportSeparatorsOrTheRowIsBad) {
    // One cell of the sheet, either a text or a number. The flag decides which of the two values
    // counts, and the unused one is null or 0.
    struct SCell {
        bool text;
        const char16_t* shown; // a text cell's text
        double number;         // a number cell's value
    };
    const SImportNumberFormat dot_comma{u'.', u','};
    const SImportNumberFormat comma_dot{u',', u'.'};
    const struct {
        const char* name;
        SImportNumberFormat separators;
        SCell id;
        SCell amount;
        const char* values; // the VALUES of the script; null: a bad row
    } kCases[] = {
        {"number_cells", comma_dot, {false, nullptr, 7}, {false, nullptr, 2.25}, "(7, 2.25)"},
        {"big_whole_number", dot_comma, {false, nullptr, 1e15}, {false, nullptr, 0.1}, "(1000000000000000, 0.1)"},
        {"text_with_decimal_comma", comma_dot, {true, u"7", 0}, {true, u"1.234,5", 0}, "(7, 1234.5)"},
        {"text_with_groups", dot_comma, {true, u"1,006", 0}, {true, u" 2.5 ", 0}, "(1006, 2.5)"},
        {"comma_under_dot", dot_comma, {false, nullptr, 1}, {true, u"1,5", 0}, nullptr},
        {"point_under_comma", comma_dot, {false, nullptr, 1}, {true, u"1.5", 0}, nullptr},
        {"fraction_into_the_id", dot_comma, {false, nullptr, 1.5}, {false, nullptr, 1}, nullptr},
        {"word_into_the_id", dot_comma, {true, u"seven", 0}, {false, nullptr, 1}, nullptr},
    };
    // One table serves the whole list, since the scripts are compared as text and not run, so no
    // case leaves rows for the next.
    CreateTable(u"imp_xl_num");
    const std::optional<SDbObject> object = Table(u"imp_xl_num");
    ASSERT_TRUE(object.has_value());
    int file_number = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A workbook import has no dialog in which to choose separators, so they are set through
        // the settings, and that has to happen before each import.
        WriteSetting(kImportDecimalSeparator, c.separators.decimal);
        WriteSetting(kImportGroupSeparator, c.separators.group);
        SDBDataSet sheet;
        // The column type follows the cell, so that "1,006" reaches the workbook as text and 7 as
        // a real number. Only text is subject to the separators: 2.25 goes through unchanged
        // although that case has a decimal comma.
        sheet.AddColumn(c.id.text ? DSV_TEXT : DSV_DOUBLE, u"id");
        sheet.AddColumn(c.amount.text ? DSV_TEXT : DSV_DOUBLE, u"amount");
        sheet.AddRow();
        for (const auto& [column, cell] : {std::pair{0, c.id}, std::pair{1, c.amount}}) {
            if (cell.text) {
                sheet.SetText(0, column, cell.shown);
            } else {
                sheet.SetDouble(0, column, cell.number);
            }
        }
        const std::u16string path = m_folder.Path("numbers_" + std::to_string(++file_number) + ".xlsx");
        CString message;
        CString error;
        ASSERT_TRUE(ExportToExcelFile(path.c_str(), nullptr, sheet, &sheet, 0, nullptr, message, error)) << U8(error);

        std::vector<std::string> boxes;
        // Made inside the loop, so each case has its own list of boxes and the hook is removed
        // before the next one starts.
        KMessageBoxHookScope hook([&](const SMessageBoxRequest& request) {
            boxes.push_back(U8(request.text));
            return IDOK;
        });
        // Noted before the import, so that a refused workbook can be shown to open no new tab.
        const int tabs_before = m_frame->GetScriptTabs().GetTabCount();
        const bool imported = m_frame->GetImport().ImportFromExcel(*object, CString(path.c_str()));
        if (c.values == nullptr) {
            EXPECT_FALSE(imported);
            ASSERT_EQ(boxes.size(), 1u);
            // Row 1 of the sheet is the header, so the single data row is reported as row 2.
            EXPECT_THAT(boxes[0], ::testing::StartsWith("Row 2 of the sheet: '"));
            EXPECT_THAT(boxes[0], ::testing::HasSubstr("Nothing was imported."));
            EXPECT_EQ(m_frame->GetScriptTabs().GetTabCount(), tabs_before) << "no script of some rows";
            continue;
        }
        ASSERT_TRUE(imported);
        EXPECT_THAT(boxes, ::testing::IsEmpty());
        const std::string script = U8(CString(m_frame->GetActiveScriptView()->GetTextBuffer()->GetAllText().c_str()));
        // Compares the exact digits: 1e15 has to appear as 1000000000000000 without an exponent,
        // 0.1 without a tail of rounding digits, and " 2.5 " without its blanks.
        EXPECT_THAT(script, ::testing::HasSubstr(std::string("(id, amount) VALUES ") + c.values));
    }
}

class ImportDataPg : public ImportDataBase {
protected:
    ImportDataPg() : ImportDataBase("tw_import_pg_", kPgServer) {
    }
    void SetUp() override {
        // Comes before the base SetUp, so a machine without the server skips the test before a
        // window is built. The environment it fills is then used for the connection.
        TW_PG_SERVER_OR_SKIP(m_env);
        ASSERT_NO_FATAL_FAILURE(ImportDataBase::SetUp());
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_POSTGRESQL, m_env)) << U8(m_handler.GetResultText());
        Open();
    }
    SServerEnv m_env;
};
TW_IMPORT_TESTS(ImportDataPg)

// Cancel while a statement runs: the dialog stays until it completes, then
// ends without the next row.
TEST_F(ImportDataPg, CancelDuringAStatementEndsAfterIt) {
    CreateTable(u"imp_slow");
    // The trigger makes the server wait half a second for each inserted row, so the first INSERT
    // is certain to be running when Cancel is pressed. It goes with the table when CreateTable
    // drops that in a later run.
    ASSERT_TRUE(Run(u"CREATE OR REPLACE FUNCTION imp_slow_row() RETURNS trigger AS "
                    u"$$ BEGIN PERFORM pg_sleep(0.5); RETURN NEW; END $$ LANGUAGE plpgsql;\n"
                    u"CREATE TRIGGER imp_slow_t BEFORE INSERT ON imp_slow FOR EACH ROW EXECUTE FUNCTION "
                    u"imp_slow_row();\n"));
    const SImportOutcome outcome = Import(u"imp_slow", File("id\n1\n2\n3\n"), false, IDYES, /*cancel=*/true);
    EXPECT_FALSE(outcome.completed);
    // The running INSERT is allowed to finish and counts, so the result is one row and not none;
    // ids 2 and 3 are not sent.
    EXPECT_EQ(outcome.processed, 1);
    EXPECT_EQ(Rows(u"SELECT id FROM imp_slow"), (std::vector<std::vector<std::string>>{{"1"}}));
}

// A long file runs while the dialog counts the rows that ended and queues
// new ones: a row that fails deep in it asks once, and every other row
// arrives once.
TEST_F(ImportDataPg, AFailedRowDeepInALongFileFailsOnlyItself) {
    CreateTable(u"imp_long");
    constexpr int kRows = 3000;
    // This row's id is the letter x, which the number rules refuse before it is sent. That is the
    // difference from the duplicate id check, where the server itself refuses the row.
    constexpr int kBadRow = 2500;
    std::string text = "id,note\n";
    long long sum = 0;
    for (int row = 1; row <= kRows; ++row) {
        text += (row == kBadRow ? std::string("x") : std::to_string(row)) + ",n\n";
        // The bad row adds nothing, so the expected sum is 4501500 - 2500 = 4499000.
        sum += row == kBadRow ? 0 : row;
    }
    const SImportOutcome outcome = Import(u"imp_long", File(text), false, IDYES);
    EXPECT_TRUE(outcome.completed);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_THAT(outcome.boxes[0], ::testing::HasSubstr("'x'"));
    EXPECT_EQ(outcome.processed, kRows - 1);
    // A row sent twice would raise the count above the distinct count, and a lost row would show
    // in both and in the sum.
    EXPECT_EQ(Rows(u"SELECT count(*), count(DISTINCT id), sum(id) FROM imp_long"),
              (std::vector<std::vector<std::string>>{
                  {std::to_string(kRows - 1), std::to_string(kRows - 1), std::to_string(sum)}}));
}

class ImportDataMariaDb : public ImportDataBase {
protected:
    ImportDataMariaDb() : ImportDataBase("tw_import_mariadb_", kMariaDbServer) {
    }
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        ASSERT_NO_FATAL_FAILURE(ImportDataBase::SetUp());
        // MariaDB is reached through the MySQL type, so these tests exercise that dialect,
        // including its backslash escapes.
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_MYSQL, m_env)) << U8(m_handler.GetResultText());
        Open();
    }
    SServerEnv m_env;
};
TW_IMPORT_TESTS(ImportDataMariaDb)

} // namespace
