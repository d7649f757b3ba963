// The AddColumn form in the running program, on the demo SQLite database and
// on the PostgreSQL and MariaDB the test scripts start: a table's item in the
// object list, ALTER ... > ADD COLUMN chosen in its context menu with the
// keys on the popup's window, the first input row typed into the form's grid
// key by key on the dialog's window, the statement read, Execute clicked, and
// the new column read back from the server's catalog. Each table's name needs
// quotes (a blank, mixed case, non-ASCII letters), so obj.name's quoting is
// what the server receives.
//
// Tables on the servers carry the test's process id: the tests of a run share
// one database.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/lang_text.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/program/object_list_drive.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/dlg_sql_form.h"

namespace {

class SqlFormProgram : public CObjectListProgramTest {
protected:
    // What the user does in the form once it shows.
    using FormAction = std::function<void(CDlgSQLForm& form)>;

    // The shown result's cell as text.
    std::string Cell(int row, int column) {
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        SCellFormat format;
        if (data == nullptr || row >= data->GetRowCount()) {
            return "<no row>";
        }
        const char16_t* text = data->GetCellText(row, column, format);
        return text != nullptr ? Utf16ToUtf8(text) : "";
    }

    // The table's item: its text ends with the name, maybe followed by a
    // blank and the row count.
    QTreeWidgetItem* TableItem(const std::string& name) {
        CTreeServerCtrl& tree = Folder(OBJ_TABLE);
        const QString wanted = QString::fromStdString(name);
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            QTreeWidgetItem* item = tree.topLevelItem(top);
            QString text = item->text(0);
            if (const qsizetype open = text.lastIndexOf(QStringLiteral(" (")); open > 0 && text.endsWith(u')')) {
                text.truncate(open);
            }
            // A table's row count stands after two blanks.
            while (text.endsWith(u' ')) {
                text.chop(1);
            }
            if (text == wanted || text.endsWith(u'.' + wanted)) {
                return item;
            }
        }
        return nullptr;
    }

    // A right click on the item, ALTER ... > ADD COLUMN chosen with the keys
    // on the popups' windows, and `act` run on the form as soon as it shows.
    // Returns whether the entry was found enabled; `form_seen` whether the
    // form opened.
    bool AddColumnThroughTheMenu(QTreeWidgetItem* item, const FormAction& act, bool* form_seen = nullptr) {
        bool form_shown = false;
        QTimer driver;
        driver.setInterval(kPopupPollMs);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* form = qobject_cast<CDlgSQLForm*>(QApplication::activeModalWidget());
            if (form == nullptr || !form->isVisible() || !form->windowHandle()->isExposed()) {
                return;
            }
            driver.stop();
            form_shown = true;
            act(*form);
            if (form->isVisible()) {
                form->reject();
            }
        });
        driver.start();
        const bool chosen = ChooseOnItem(item, ID_ADD_COLUMN);
        if (form_seen != nullptr) {
            *form_seen = form_shown;
        }
        return chosen;
    }

    // Types one input row key by key on the form's window: each text, Tab
    // to the next cell, Return after the last.
    static void TypeRow(CDlgSQLForm& form, const std::vector<std::string>& cells) {
        for (std::size_t index = 0; index < cells.size(); ++index) {
            // A character beyond ASCII comes as a key with text only, as
            // an input method delivers it.
            for (const QChar ch : QString::fromStdString(cells[index])) {
                if (ch.unicode() < 0x80) {
                    QTest::keyClick(form.windowHandle(), static_cast<char>(ch.unicode()));
                } else {
                    QTest::sendKeyEvent(QTest::Click, form.windowHandle(), Qt::Key_unknown, QString(ch),
                                        Qt::NoModifier);
                }
            }
            QTest::keyClick(form.windowHandle(), index + 1 == cells.size() ? Qt::Key_Return : Qt::Key_Tab);
            QApplication::processEvents();
        }
    }
    static void ClickOk(CDlgSQLForm& form) {
        QPushButton* ok = form.GetOkButton();
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, ok->mapTo(&form, ok->rect().center()));
        QApplication::processEvents();
    }

    // A table the script made, as the object list shows it once refreshed
    // (F4); null when it is not listed.
    QTreeWidgetItem* ListedTableItem(const std::string& table) {
        if (!RunCommand(ID_REFRESH_OBJECT_LIST)) {
            return nullptr;
        }
        WaitForRunEnd();
        return TableItem(table);
    }
    // The whole road on one table: the form through the menu, the row typed,
    // the statement checked, Execute; `statement` is what the form showed.
    void AddColumn(const std::string& table, const std::vector<std::string>& row, std::string& statement) {
        AddColumns(table, {row}, statement);
    }
    // Enter leaves each row one row down in its last column; the arrows take
    // the next row back to its first.
    void AddColumns(const std::string& table, const std::vector<std::vector<std::string>>& rows,
                    std::string& statement) {
        QTreeWidgetItem* item = ListedTableItem(table);
        if (item == nullptr) {
            std::string listed;
            for (const std::string& text : ItemTexts(OBJ_TABLE)) {
                listed += text + "\n";
            }
            FAIL() << table << " is not listed among:\n"
                   << listed << "messages:\n"
                   << ::testing::PrintToString(Messages());
        }
        std::string caption;
        bool open_after_ok = true;
        bool form_seen = false;
        m_boxes.clear();
        ASSERT_TRUE(AddColumnThroughTheMenu(
            item,
            [&](CDlgSQLForm& form) {
                caption = form.windowTitle().toStdString();
                for (const std::vector<std::string>& row : rows) {
                    TypeRow(form, row);
                    for (std::size_t left = 1; left < row.size(); ++left) {
                        QTest::keyClick(form.windowHandle(), Qt::Key_Left);
                    }
                }
                statement = U8(form.GetStatement());
                ClickOk(form);
                open_after_ok = form.isVisible();
            },
            &form_seen))
            << "ALTER ... > ADD COLUMN is missing or disabled";
        ASSERT_TRUE(form_seen);
        EXPECT_EQ(caption, "Add Column(s)");
        EXPECT_FALSE(open_after_ok) << Boxes();
        EXPECT_TRUE(m_boxes.empty()) << Boxes();
        EXPECT_FALSE(Query().IsQueryRunning()) << "the statement ran synchronously";
    }
};

TEST_F(SqlFormProgram, AddColumnOnTheDemoDatabase) {
    const std::string table = "Straße Tab";
    ASSERT_TRUE(RunScript("CREATE TABLE \"" + table + "\" (id INTEGER)"));
    const std::size_t messages_before = Messages().size();
    std::string statement;
    ASSERT_NO_FATAL_FAILURE(AddColumn(table, {"note", "TEXT", "NULL"}, statement));
    EXPECT_EQ(statement, "ALTER TABLE \"" + table + "\" ADD note TEXT NULL");
    EXPECT_EQ(Messages().size(), messages_before) << "the query window shows nothing of the form's statement";

    ASSERT_TRUE(RunScript("SELECT name, type FROM pragma_table_info('" + table + "') ORDER BY cid"));
    ASSERT_EQ(ShownRows(), 2);
    EXPECT_EQ(Cell(1, 0), "note");
    EXPECT_EQ(Cell(1, 1), "TEXT");
}

// Names the catalog calls once cut or stripped: the column goes to exactly
// the table chosen, never to the one its name would become without its
// apostrophe ("its"), and the statement names it quoted whole.
TEST_F(SqlFormProgram, AddColumnReachesTheTableWhoseNameHoldsAQuoteOrPunctuation) {
    ASSERT_TRUE(RunScript("CREATE TABLE its (id INTEGER); CREATE TABLE ab (id INTEGER); CREATE TABLE xy (id INTEGER)"));
    for (const std::string table : {"it's", "a)b", "x,y"}) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(RunScript("CREATE TABLE \"" + table + "\" (id INTEGER)"));
        std::string statement;
        ASSERT_NO_FATAL_FAILURE(AddColumn(table, {"note", "TEXT", "NULL"}, statement));
        EXPECT_EQ(statement, "ALTER TABLE \"" + table + "\" ADD note TEXT NULL");
        std::string literal = table;
        if (const std::size_t quote = literal.find('\''); quote != std::string::npos) {
            literal.insert(quote, 1, '\'');
        }
        ASSERT_TRUE(RunScript("SELECT name FROM pragma_table_info('" + literal + "') ORDER BY cid"));
        ASSERT_EQ(ShownRows(), 2);
        EXPECT_EQ(Cell(1, 0), "note");
    }
    for (const char* untouched : {"its", "ab", "xy"}) {
        ASSERT_TRUE(RunScript(std::string("SELECT name FROM pragma_table_info('") + untouched + "')"));
        EXPECT_EQ(ShownRows(), 1) << untouched;
    }
}

TEST_F(SqlFormProgram, EscapeInTheGridClosesTheFormAndNothingRuns) {
    ASSERT_TRUE(RunScript("CREATE TABLE kept (id INTEGER)"));
    QTreeWidgetItem* item = ListedTableItem("kept");
    ASSERT_NE(item, nullptr);
    bool closed = false;
    bool form_seen = false;
    ASSERT_TRUE(AddColumnThroughTheMenu(
        item,
        [&closed](CDlgSQLForm& form) {
            TypeRow(form, {"gone", "TEXT", "NULL"});
            QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
            QApplication::processEvents();
            closed = !form.isVisible() && form.result() == QDialog::Rejected;
        },
        &form_seen));
    ASSERT_TRUE(form_seen);
    EXPECT_TRUE(closed);
    ASSERT_TRUE(RunScript("SELECT name FROM pragma_table_info('kept')"));
    EXPECT_EQ(ShownRows(), 1) << "a column was added";
}

TEST_F(SqlFormProgram, TheEntryIsThereOnlyForTables) {
    // The demo's views have no ALTER form.
    CTreeServerCtrl& views = Folder(OBJ_VIEW);
    ASSERT_GT(views.topLevelItemCount(), 0);
    bool form_seen = false;
    EXPECT_FALSE(AddColumnThroughTheMenu(
        views.topLevelItem(0), [](CDlgSQLForm&) {}, &form_seen));
    EXPECT_FALSE(form_seen);
}

class SqlFormProgramPg : public SqlFormProgram {};

TEST_F(SqlFormProgramPg, AddColumnOnAMixedCaseNonAsciiName) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    const std::string table = "Sf" + std::to_string(getpid()) + " Größe";
    ASSERT_TRUE(RunScript("CREATE TABLE \"" + table + "\" (id int)"));
    std::string statement;
    ASSERT_NO_FATAL_FAILURE(
        AddColumns(table, {{"Note", "varchar(20)", "NOT NULL"}, {"\"Größe\"", "int", ""}}, statement));
    EXPECT_EQ(statement, "ALTER TABLE public.\"" + table + "\" ADD Note varchar(20) NOT NULL, ADD \"Größe\" int");

    ASSERT_TRUE(
        RunScript("SELECT column_name, data_type, is_nullable FROM information_schema.columns WHERE table_name = '" +
                  table + "' ORDER BY ordinal_position"));
    ASSERT_EQ(ShownRows(), 3);
    EXPECT_EQ(Cell(1, 0), "note") << "the unquoted column name folds to lower case";
    EXPECT_EQ(Cell(1, 1), "character varying");
    EXPECT_EQ(Cell(1, 2), "NO");
    EXPECT_EQ(Cell(2, 0), "Größe");
    EXPECT_EQ(Cell(2, 2), "YES");
    ASSERT_TRUE(RunScript("DROP TABLE \"" + table + "\""));
}

TEST_F(SqlFormProgramPg, AStatementTheServerRejectsKeepsTheFormAsTyped) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    const std::string table = "sf" + std::to_string(getpid()) + "_rejected";
    ASSERT_TRUE(RunScript("CREATE TABLE " + table + " (id int)"));
    QTreeWidgetItem* item = ListedTableItem(table);
    ASSERT_NE(item, nullptr);
    m_boxes.clear();
    bool open_after_ok = false;
    std::string kept;
    ASSERT_TRUE(AddColumnThroughTheMenu(item, [&](CDlgSQLForm& form) {
        TypeRow(form, {"c", "no_such_type", "NULL"});
        ClickOk(form);
        open_after_ok = form.isVisible();
        kept = U8(form.GetStatement());
    }));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(U8(m_boxes[0]).find("no_such_type"), std::string::npos) << U8(m_boxes[0]);
    EXPECT_TRUE(open_after_ok);
    EXPECT_EQ(kept, "ALTER TABLE public." + table + " ADD c no_such_type NULL");
    EXPECT_FALSE(Query().IsQueryRunning());
    // The window's connection goes on as before.
    ASSERT_TRUE(RunScript("SELECT count(*) FROM information_schema.columns WHERE table_name = '" + table + "'"));
    EXPECT_EQ(Cell(0, 0), "1");
    ASSERT_TRUE(RunScript("DROP TABLE " + table));
}

TEST_F(SqlFormProgramPg, ABusyConnectionRefusesAndTheFormStaysOpen) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    // A statement that runs until it is cancelled keeps the connection busy.
    SetScriptText(CString(u"SELECT pg_sleep(600)"));
    FocusScript();
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(Query().IsQueryRunning());

    SDbObject table;
    table.Set(u"", u"public", u"busy_t", u"", OBJ_TABLE, 0);
    m_boxes.clear();
    {
        CDlgSQLForm form(&Query());
        ASSERT_TRUE(form.PrepareForm(&Query().GetConnection(), table));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        Pump();
        TypeRow(form, {"c", "int", "NULL"});
        ClickOk(form);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(U8(m_boxes[0]), U8(CString(LangText(u"QueryIsRunning"))));
        EXPECT_TRUE(form.isVisible()) << "the form stays open";
        EXPECT_EQ(U8(form.GetStatement()), "ALTER TABLE public.busy_t ADD c int NULL");
        form.reject();
    }
    EXPECT_TRUE(Query().IsQueryRunning()) << "the running statement was left alone";
    ASSERT_TRUE(RunCommand(ID_CANCEL_QUERY));
    ASSERT_TRUE(WaitForRunEnd());
}

class SqlFormProgramMariaDb : public SqlFormProgram {};

TEST_F(SqlFormProgramMariaDb, AddColumnOnANameWithABlank) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::string table = "sf" + std::to_string(getpid()) + " Maß";
    ASSERT_TRUE(RunScript("CREATE TABLE `" + table + "` (id int)"));
    std::string statement;
    // Two rows: the server takes one ADD a column.
    ASSERT_NO_FATAL_FAILURE(
        AddColumns(table, {{"amount", "decimal(10,2)", "NULL"}, {"label", "varchar(8)", "NOT NULL"}}, statement));
    EXPECT_EQ(statement, "ALTER TABLE " + mariadb.database + ".`" + table +
                             "` ADD amount decimal(10,2) NULL, ADD label varchar(8) NOT NULL");

    ASSERT_TRUE(
        RunScript("SELECT column_name, column_type, is_nullable FROM information_schema.columns WHERE table_schema "
                  "= database() AND table_name = '" +
                  table + "' ORDER BY ordinal_position"));
    ASSERT_EQ(ShownRows(), 3);
    EXPECT_EQ(Cell(1, 0), "amount");
    EXPECT_EQ(Cell(1, 1), "decimal(10,2)");
    EXPECT_EQ(Cell(1, 2), "YES");
    EXPECT_EQ(Cell(2, 0), "label");
    EXPECT_EQ(Cell(2, 2), "NO");
    ASSERT_TRUE(RunScript("DROP TABLE `" + table + "`"));
}

// Two input cells that read each other show the cycle's error and the form
// says so, while the statement goes on following every other cell: the row
// typed after them is in it. Execute runs nothing while a cell holds the
// error and names it; once the cycle is broken it adds both columns.
TEST_F(SqlFormProgramMariaDb, CellsReadingEachOtherStopOnlyThemselves) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::string table = "sfc" + std::to_string(getpid());
    ASSERT_TRUE(RunScript("CREATE TABLE `" + table + "` (id int)"));
    QTreeWidgetItem* item = ListedTableItem(table);
    ASSERT_NE(item, nullptr);
    std::string statement;
    std::string cycle_cells;
    std::string fixed_cells;
    bool open_after_first_ok = false;
    bool open_after_ok = true;
    m_boxes.clear();
    const auto back_to_first_column = [](CDlgSQLForm& form) {
        for (int left = 1; left < 3; ++left) {
            QTest::keyClick(form.windowHandle(), Qt::Key_Left);
        }
    };
    ASSERT_TRUE(AddColumnThroughTheMenu(item, [&](CDlgSQLForm& form) {
        TypeRow(form, {"a", "int", "NULL"});
        back_to_first_column(form);
        // The second row's type and NULL text read each other.
        TypeRow(form, {"", "=R4C4", "=R4C3"});
        back_to_first_column(form);
        TypeRow(form, {"b", "int", "NULL"});
        for (int column = 2; column <= 3; ++column) {
            SCellFormat format;
            cycle_cells += (column > 2 ? " " : "") + U8(form.GetTable().GetCellText(3, column, format));
        }
        statement = U8(form.GetStatement());
        ClickOk(form);
        open_after_first_ok = form.isVisible();
        // Back in the grid, on the second row's NULL cell: a text there
        // breaks the cycle.
        form.GetGrid()->SetCurrentCell(3, 3, /*ensure_visible=*/true);
        form.GetGrid()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        TypeRow(form, {"x"});
        for (int column = 2; column <= 3; ++column) {
            SCellFormat format;
            fixed_cells += (column > 2 ? " " : "") + U8(form.GetTable().GetCellText(3, column, format));
        }
        ClickOk(form);
        open_after_ok = form.isVisible();
    }));
    EXPECT_EQ(cycle_cells, "#CYCLE! #CYCLE!");
    EXPECT_EQ(fixed_cells, "x x");
    ASSERT_EQ(m_boxes.size(), 2u) << Boxes();
    EXPECT_EQ(U8(m_boxes[0]), "Circular reference: the cell at D4 reads its own value through other cells.");
    EXPECT_EQ(U8(m_boxes[1]), "The cell at C4 holds the error #CYCLE!. Correct it before Execute; nothing was run.");
    EXPECT_EQ(statement, "ALTER TABLE " + mariadb.database + "." + table + " ADD a int NULL, ADD b int NULL");
    EXPECT_TRUE(open_after_first_ok) << "the form stays as the user filled it";
    EXPECT_FALSE(open_after_ok);
    ASSERT_TRUE(RunScript("SELECT group_concat(column_name ORDER BY ordinal_position) FROM information_schema.columns "
                          "WHERE table_schema = database() AND table_name = '" +
                          table + "'"));
    EXPECT_EQ(Cell(0, 0), "id,a,b");
    ASSERT_TRUE(RunScript("DROP TABLE `" + table + "`"));
}

// An error in a cell the statement reads would reach the server as text
// ("ADD a int #DIV/0!"), which ran the part before it: Execute runs nothing,
// names the cell and keeps the form open.
TEST_F(SqlFormProgramMariaDb, AnErrorInACellRunsNothingAndNamesTheCell) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::string table = "sfe" + std::to_string(getpid());
    ASSERT_TRUE(RunScript("CREATE TABLE `" + table + "` (id int)"));
    QTreeWidgetItem* item = ListedTableItem(table);
    ASSERT_NE(item, nullptr);
    std::string statement;
    bool open_after_ok = false;
    m_boxes.clear();
    ASSERT_TRUE(AddColumnThroughTheMenu(item, [&](CDlgSQLForm& form) {
        TypeRow(form, {"a", "int", "=1/0"});
        statement = U8(form.GetStatement());
        ClickOk(form);
        open_after_ok = form.isVisible();
    }));
    EXPECT_EQ(statement, "ALTER TABLE " + mariadb.database + "." + table + " ADD a int #DIV/0!");
    EXPECT_TRUE(open_after_ok);
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_EQ(U8(m_boxes[0]), "The cell at D3 holds the error #DIV/0!. Correct it before Execute; nothing was run.");
    ASSERT_TRUE(RunScript("SELECT group_concat(column_name ORDER BY ordinal_position) FROM information_schema.columns "
                          "WHERE table_schema = database() AND table_name = '" +
                          table + "'"));
    EXPECT_EQ(Cell(0, 0), "id");
    ASSERT_TRUE(RunScript("DROP TABLE `" + table + "`"));
}

} // namespace
