// The object commands of the query window on PostgreSQL, through the running
// program: an item's context menu in the object list is opened with a right
// click and answered with keys on the popup's own window, as the window
// system delivers them (Ctrl or Shift held on the key that chooses), and the
// script view's object items act on the word at the caret.
//
// Every test works on tables of its own (a prefix made of the test's process
// id), since the tests of the run share one database.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialects/sql_scriptor.h"
#include "foundation/gui/file_dialog.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "tests/program/popup_choice.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/dlg_template_params.h"
#include "windows/object_list_view.h"
#include "windows/query_object_commands.h"
#include "windows/query_object_list.h"
#include "windows/query_result_editing.h"
#include "windows/table_edit_helper.h"

namespace {

// How often, and how many times, the menu chooser looks for the popup.
constexpr int kPollMs = 20;
constexpr int kPollAttempts = 250;
// The schema the tables go to, as the object list writes it.
const std::string kSchema = "public.";

class ObjectCommandsPg : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_prefix = "oc" + std::to_string(getpid()) + "_";
    }

    // A query window on the test server; `production` opens it in
    // Production mode.
    bool OpenPgWindow(const SServerEnv& pg, bool production = false) {
        const std::u16string server = Utf8ToUtf16(pg.host + ":" + std::to_string(pg.port));
        CMDIChildBaseWnd* opened = App().OpenQueryWindow(
            DBMS_POSTGRESQL, server.c_str(), Utf8ToUtf16(pg.database).c_str(), Utf8ToUtf16(pg.user).c_str(),
            Utf8ToUtf16(pg.password).c_str(), u"", /*direct=*/true, production);
        auto* child = dynamic_cast<CQueryChildWnd*>(opened);
        if (child == nullptr) {
            return false;
        }
        Frame().GetMdiArea().setActiveSubWindow(child);
        Pump();
        return true;
    }

    std::string Name(const char* base) const {
        return m_prefix + base;
    }

    // The object list read again from the server.
    void RefreshList() {
        ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
        Pump();
    }

    CObjectListView& List() {
        return *Query().GetObjectList().GetView();
    }
    CTreeServerCtrl& Tables() {
        const int index = List().FindFolderIndex(OBJ_TABLE);
        List().SelectFolderAt(index);
        Pump();
        return *List().GetFolderTree(index);
    }
    int TablesCount() {
        const CString caption = List().GetFolder(List().FindFolderIndex(OBJ_TABLE))->caption.GetText();
        const int open = caption.ReverseFind(u'(');
        return open < 0 ? -1 : std::atoi(U8(CString(caption.Mid(open + 1))).c_str());
    }
    // The table's item: its text is the name as the list writes it (with
    // the schema), then maybe a blank and the row count.
    QTreeWidgetItem* Item(const std::string& name) {
        CTreeServerCtrl& tree = Tables();
        const QString listed = QString::fromStdString(kSchema + name);
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            QTreeWidgetItem* item = tree.topLevelItem(top);
            const QString text = item->text(0);
            if (text == listed || text.startsWith(listed + QStringLiteral(" "))) {
                return item;
            }
        }
        return nullptr;
    }
    QPoint ItemPoint(QTreeWidgetItem* item) {
        QTreeWidget* tree = item->treeWidget();
        tree->scrollToItem(item);
        Pump();
        return tree->viewport()->mapTo(&Frame(), tree->visualItemRect(item).center());
    }
    // A click on each item, Ctrl held from the second on: the tree's
    // multi-selection, in that order.
    void SelectItems(const std::vector<QTreeWidgetItem*>& items) {
        for (size_t index = 0; index < items.size(); ++index) {
            QTest::mouseClick(Window(), Qt::LeftButton, index == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              ItemPoint(items[index]));
            Pump();
        }
    }

    // A right click on `item` and `command` chosen in its menu.
    SPopupChoice ChooseOnItem(QTreeWidgetItem* item, UINT command, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        SPopupChoice choice;
        ChooseInNextPopup(command, keys, choice);
        QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier, ItemPoint(item));
        for (int round = 0; round < kPollAttempts && !choice.seen; ++round) {
            Pump(kPollMs);
        }
        Pump(kPollMs);
        WaitForRunEnd();
        return choice;
    }

    // Rows of a table, counted on the window's connection.
    int CountRows(const std::string& table) {
        if (!RunScript("SELECT count(*) FROM " + table)) {
            return -1;
        }
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        SCellFormat format;
        return data != nullptr && data->GetRowCount() > 0
                   ? std::atoi(U8(CString(data->GetCellText(0, 0, format))).c_str())
                   : -1;
    }

    // OK clicked on the dialog's own window.
    static void ClickOk(CDlgTemplateParams& dialog) {
        QPushButton* ok = dialog.GetOkButton();
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          ok->mapTo(&dialog, ok->rect().center()));
    }

    std::string m_prefix;
};

TEST_F(ObjectCommandsPg, DropOfThreeSelectedTablesAsksOnceAndRemovesTheirItems) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string a = Name("drop_a"), b = Name("drop_b"), c = Name("drop_c");
    ASSERT_TRUE(
        RunScript("CREATE TABLE " + a + " (id int); CREATE TABLE " + b + " (id int); CREATE TABLE " + c + " (id int)"));
    RefreshList();
    const int before = TablesCount();
    ASSERT_GE(before, 3);
    QTreeWidgetItem* first = Item(a);
    ASSERT_NE(first, nullptr);
    SelectItems({first, Item(b), Item(c)});
    m_boxes.clear();
    m_box_answer = IDYES;
    ASSERT_TRUE(ChooseOnItem(Item(b), ID_OBJECT_DROP).chosen);

    ASSERT_EQ(m_boxes.size(), 1u) << "one question for the selection";
    const std::string question = U8(m_boxes.front());
    EXPECT_NE(question.find("Tables:"), std::string::npos) << question;
    for (const std::string& name : {a, b, c}) {
        EXPECT_NE(question.find(name), std::string::npos) << question;
        EXPECT_EQ(Item(name), nullptr) << name << " is still listed";
    }
    EXPECT_EQ(TablesCount(), before - 3);
    EXPECT_TRUE(RunScript("SELECT 1 FROM pg_tables WHERE tablename IN ('" + a + "','" + b + "','" + c + "')"));
    EXPECT_EQ(ShownRows(), 0) << "the tables are still on the server";
}

TEST_F(ObjectCommandsPg, DropInProductionModeIsRefusedWithoutAQuestion) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg, /*production=*/true));
    const std::string kept = Name("kept");
    ASSERT_TRUE(RunScript("CREATE TABLE " + kept + " (id int)"));
    RefreshList();
    ASSERT_NE(Item(kept), nullptr);
    m_boxes.clear();
    m_box_answer = IDYES;
    // The menu shows DROP disabled on the production connection, and the
    // command itself, reached all the same, refuses without a question.
    EXPECT_FALSE(ChooseOnItem(Item(kept), ID_OBJECT_DROP).chosen);
    const SDbObject object = *CObjectListView::ItemObject(Item(kept));
    EXPECT_EQ(Query().GetObjectCommands().RunObjectCommand(object, ID_OBJECT_DROP, 0) & kObjectDropped, 0u);
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    EXPECT_NE(Item(kept), nullptr);
    EXPECT_EQ(CountRows(kept), 0) << "the table is still there";
    // Production mode refuses the data-changing statement: the server's
    // copy goes with the test schema's owner after the run.
    Query().GetConnection().SetProduction(false);
    ASSERT_TRUE(RunScript("DROP TABLE " + kept));
}

TEST_F(ObjectCommandsPg, TruncateLeavesTheCaptionWithARowCountOfNought) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string table = Name("trunc");
    ASSERT_TRUE(RunScript("CREATE TABLE " + table + " (id int); INSERT INTO " + table + " VALUES (1), (2)"));
    RefreshList();
    m_box_answer = IDYES;
    ASSERT_TRUE(ChooseOnItem(Item(table), ID_OBJECT_TRUNCATE).chosen);
    QTreeWidgetItem* item = Item(table);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0).toStdString(), kSchema + table + " (0)");
    EXPECT_EQ(CountRows(table), 0);
    ASSERT_TRUE(RunScript("DROP TABLE " + table));
}

TEST_F(ObjectCommandsPg, SelectStarOnTwoTablesRunsOneScriptOfTwoStatements) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string a = Name("sel_a"), b = Name("sel_b");
    ASSERT_TRUE(RunScript("CREATE TABLE " + a + " (x int); INSERT INTO " + a + " VALUES (1); CREATE TABLE " + b +
                          " (y int); INSERT INTO " + b + " VALUES (2), (3)"));
    RefreshList();
    SelectItems({Item(a), Item(b)});
    ASSERT_TRUE(ChooseOnItem(Item(a), ID_OBJECT_SELECT_STAR).chosen);
    VDataSet* shown = Query().GetResults().GetShownResultView();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetResultSetCount(), 2u) << "one run, two results";
    // Two results of one request: the two statements went together, each
    // ended by the terminator (the server takes no two statements without).
    EXPECT_EQ(U8(CString(shown->GetResultSet(0)->GetSqlText())), "SELECT * FROM " + kSchema + a);
    EXPECT_EQ(U8(CString(shown->GetResultSet(1)->GetSqlText())), "SELECT * FROM " + kSchema + b);
    EXPECT_EQ(shown->GetResultSet(1)->GetRowCount(), 2);
    ASSERT_TRUE(RunScript("DROP TABLE " + a + ", " + b));
}

TEST_F(ObjectCommandsPg, ScriptUpdateOnTwoColumnsPutsTheCaretOnThePlaceholder) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string table = Name("upd");
    ASSERT_TRUE(RunScript("CREATE TABLE " + table + " (a int, b int, c int)"));
    RefreshList();
    QTreeWidgetItem* item = Item(table);
    ASSERT_NE(item, nullptr);
    item->setExpanded(true);
    Pump();
    ASSERT_GE(item->childCount(), 3);
    SelectItems({item->child(0), item->child(1)});
    SetScriptText(CString());
    ASSERT_TRUE(ChooseOnItem(item->child(0), ID_COLUMN_UPDATE).chosen);
    const std::string quoted = kSchema + table;
    EXPECT_EQ(ScriptText(), "UPDATE " + quoted + " \n  SET a = ^\n  , b = \n  ");
    // "  SET a = ^": the caret at the "^" (selected, so typing replaces it).
    const STextPos caret = Script().GetCaret();
    EXPECT_EQ(caret.y, 1);
    EXPECT_TRUE(caret.x == 10 || caret.x == 11) << caret.x;
    CString selected;
    Script().GetSelectedText(selected, u"\n");
    EXPECT_EQ(U8(selected), "^");
    SetScriptText(CString());
    ASSERT_TRUE(RunScript("DROP TABLE " + table));
}

TEST_F(ObjectCommandsPg, ScriptCreateWithCtrlFillsTheClipboardAndChangesNoView) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string table = Name("ddl");
    ASSERT_TRUE(RunScript("CREATE TABLE " + table + " (id int, note text)"));
    RefreshList();
    SetScriptText(CString(u"-- mine"));
    const int tabs = Query().GetScriptCount();
    QApplication::clipboard()->clear();
    ASSERT_TRUE(ChooseOnItem(Item(table), ID_SCRIPT_CREATE, Qt::ControlModifier).chosen);
    EXPECT_EQ(Query().GetScriptCount(), tabs);
    EXPECT_EQ(ScriptText(), "-- mine");
    const std::string clipboard = QApplication::clipboard()->text().toStdString();
    EXPECT_NE(clipboard.find("CREATE TABLE"), std::string::npos) << clipboard;
    EXPECT_NE(clipboard.find(table), std::string::npos) << clipboard;
    ASSERT_TRUE(RunScript("DROP TABLE " + table));
}

// A generated script goes on lines of its own wherever the caret stands: it
// never joins the text before the caret, and text after the caret goes on
// after it on a line of its own.
TEST_F(ObjectCommandsPg, GeneratedScriptsGoOnLinesOfTheirOwn) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string table = Name("paste");
    ASSERT_TRUE(RunScript("CREATE TABLE " + table + " (id int); INSERT INTO " + table + " VALUES (7)"));
    RefreshList();
    const std::string first = "SELECT * FROM customers c";
    const std::string second = "WHERE c.country";
    struct SCase {
        const char* name;
        UINT command;
        int column; // of the caret on the second line
        const char* generated;
    };
    const SCase kCases[] = {
        {"create_at_line_end", ID_SCRIPT_CREATE, 15, "CREATE TABLE"},
        {"create_inside_line", ID_SCRIPT_CREATE, 8, "CREATE TABLE"},
        {"create_at_line_start", ID_SCRIPT_CREATE, 0, "CREATE TABLE"},
        {"select_inside_line", ID_SCRIPT_SELECT, 8, "SELECT"},
        {"inserts_inside_line", ID_CURRENT_SCRIPT, 8, "INSERT INTO"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString(Utf8ToUtf16(first + "\n" + second).c_str()));
        Script().SetCaret(STextPos{c.column, 1}, /*notify=*/true);
        ASSERT_TRUE(ChooseOnItem(Item(table), c.command).chosen);
        const std::string text = ScriptText();
        const std::string before = second.substr(0, c.column);
        const std::string after = second.substr(c.column);
        const std::string head = first + "\n" + (before.empty() ? "" : before + "\n");
        ASSERT_EQ(text.substr(0, head.size()), head) << text;
        if (!after.empty()) {
            ASSERT_GT(text.size(), head.size() + after.size());
            EXPECT_EQ(text.substr(text.size() - after.size() - 1), "\n" + after) << text;
        }
        const std::string script = text.substr(head.size(), text.size() - head.size() - after.size());
        EXPECT_NE(script.find(c.generated), std::string::npos) << text;
    }
    SetScriptText(CString());
    ASSERT_TRUE(RunScript("DROP TABLE " + table));
}

// Modify Table Data shows the table's rows in the grid (results were in
// text) and edits them there: a cell typed into the grid changes the row on
// the server. An empty table shows no rows and is not edited; a selection
// of two tables has nothing to edit.
TEST_F(ObjectCommandsPg, ModifyTableDataEditsTheShownRowsButNotAnEmptyTable) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string full = Name("mod_full"), empty = Name("mod_empty");
    ASSERT_TRUE(RunScript("CREATE TABLE " + full + " (id int PRIMARY KEY, note text); INSERT INTO " + full +
                          " VALUES (1, 'one'), (2, 'two'); CREATE TABLE " + empty +
                          " (id int PRIMARY KEY, note text)"));
    RefreshList();
    ASSERT_TRUE(RunCommand(ID_RESULTS_IN_TEXT));
    CGridWnd& grid = Query().GetResults().GetGrid();
    m_boxes.clear();

    ASSERT_TRUE(ChooseOnItem(Item(full), ID_MODIFY_TABLE_DATA).chosen);
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    EXPECT_TRUE(Query().GetResults().IsResultsInGrid());
    ASSERT_EQ(ShownRows(), 2);
    ASSERT_TRUE(Query().GetResultEditing().GetTableEditor().IsActiveOn(grid)) << "not in modify mode";
    const std::string status = U8(Query().GetStatusText());
    EXPECT_NE(status.find(full + " table in edit mode"), std::string::npos) << status;
    // The user edits the note of the row with id 2.
    SCellFormat format;
    const int row = U8(CString(grid.GetDataSource()->GetCellText(0, 0, format))) == "2" ? 0 : 1;
    grid.SetCurrentCell(row, 1, /*ensure_visible=*/true);
    grid.setFocus(Qt::MouseFocusReason);
    Pump();
    PressKey(Qt::Key_F2);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeText("zwei");
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    ASSERT_TRUE(RunScript("SELECT note FROM " + full + " ORDER BY id"));
    ASSERT_EQ(ShownRows(), 2);
    EXPECT_EQ(U8(CString(grid.GetDataSource()->GetCellText(1, 0, format))), "zwei");

    ASSERT_TRUE(ChooseOnItem(Item(empty), ID_MODIFY_TABLE_DATA).chosen);
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    EXPECT_EQ(ShownRows(), 0);
    EXPECT_FALSE(Query().GetResultEditing().GetTableEditor().IsActiveOn(grid))
        << "an empty table went into modify mode";
    EXPECT_EQ(U8(Query().GetStatusText()).find("edit mode"), std::string::npos);

    SelectItems({Item(full), Item(empty)});
    const SPopupChoice two = ChooseOnItem(Item(full), ID_MODIFY_TABLE_DATA);
    EXPECT_TRUE(two.seen);
    EXPECT_FALSE(two.chosen) << "enabled for two tables";
    ASSERT_TRUE(RunScript("DROP TABLE " + full + ", " + empty));
}

TEST_F(ObjectCommandsPg, InsertNewRowStaysOpenAndGenerateOnlyAppends) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string table = Name("ins");
    ASSERT_TRUE(RunScript("CREATE TABLE " + table + " (id int, name varchar(20))"));
    RefreshList();
    SetScriptText(CString());
    m_boxes.clear();
    // The dialog: a value for each column, OK twice (a row each, the dialog
    // still open), Generate Only and OK (a statement into the script), then
    // Cancel.
    int oks = 0;
    bool open_after_each = true;
    QTimer driver;
    driver.setInterval(kPollMs);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDlgTemplateParams*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || !dialog->windowHandle()->isExposed()) {
            return;
        }
        if (oks == 3) {
            driver.stop();
            dialog->reject();
            return;
        }
        KStringTable& table_values = dialog->GetTable();
        for (int row = 0; row < table_values.GetRowCount(); ++row) {
            dialog->SetCellText(nullptr, row, kParamColumnValue, row == 0 ? (oks == 0 ? u"1" : u"2") : u"x");
        }
        if (oks == 2) {
            dialog->GetGenerateOnlyBox()->setChecked(true);
        }
        ClickOk(*dialog);
        ++oks;

        open_after_each = open_after_each && dialog->isVisible();
    });
    driver.start();
    ASSERT_TRUE(ChooseOnItem(Item(table), ID_INSERT_NEW_ROW).chosen);
    EXPECT_EQ(oks, 3);
    EXPECT_TRUE(open_after_each) << "the dialog stays open after each OK";
    ASSERT_GE(m_boxes.size(), 2u);
    EXPECT_EQ(U8(m_boxes[0]), "Row Inserted");
    const std::string script = ScriptText();
    EXPECT_NE(script.find("INSERT INTO"), std::string::npos) << script;
    EXPECT_NE(script.find(";"), std::string::npos) << "the batch terminator follows: " << script;
    EXPECT_EQ(CountRows(table), 2) << "generate only ran nothing";
    ASSERT_TRUE(RunScript("DROP TABLE " + table));
}

TEST_F(ObjectCommandsPg, ATemporaryTableAtTheCaretIsDroppedWithoutAQuestion) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string temp = Name("tmp");
    ASSERT_TRUE(RunScript("CREATE TEMPORARY TABLE " + temp + " (id int)"));
    // The name alone, so the right click's caret lands on it.
    SetScriptText(CString(Utf8ToUtf16(temp).c_str()));
    Script().SetSelectionRange(STextPos{2, 0}, STextPos{2, 0}, /*caret_at_start=*/false);
    FocusScript();
    m_boxes.clear();
    m_box_answer = IDNO; // a question would stop the drop
    SPopupChoice choice;
    ChooseInNextPopup(34002, Qt::NoModifier, choice);
    QWidget* viewport = Script().viewport();
    QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier, viewport->mapTo(&Frame(), QPoint(40, 8)));
    for (int round = 0; round < kPollAttempts && !choice.seen; ++round) {
        Pump(kPollMs);
    }
    Pump(kPollMs);
    ASSERT_TRUE(choice.chosen);
    EXPECT_EQ(choice.caption.toStdString(), "DROP " + temp);
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    EXPECT_TRUE(RunScript("SELECT 1 FROM pg_class WHERE relname = '" + temp + "'"));
    EXPECT_EQ(ShownRows(), 0) << "the temporary table is still there";
}

TEST_F(ObjectCommandsPg, ExportAsInsertToAFileRunsAgainOnTheScratchDatabase) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string table = Name("exp");
    const std::string create = "CREATE TABLE " + table + " (id int, name text, born date)";
    ASSERT_TRUE(RunScript(create + "; INSERT INTO " + table +
                          " VALUES (1, 'O''Brien', '2001-02-03'), (2, NULL, NULL), (3, 'line\nbreak', '1999-12-31')"));
    RefreshList();
    const std::string path = m_folder.Native("export.sql");
    KFileDialog::SetExecHookForTesting([&path](KFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(path));
        // UTF-8, which the server's client reads.
        QComboBox* encodings = dialog.GetEncodingList();
        encodings->setCurrentIndex(encodings->findData(static_cast<int>(ETextEncoding::Utf8)));
        return static_cast<int>(QDialog::Accepted);
    });
    const SPopupChoice choice = ChooseOnItem(Item(table), ID_OBJECT_EXPORT_INSERT);
    KFileDialog::SetExecHookForTesting(nullptr);
    ASSERT_TRUE(choice.chosen);
    ASSERT_TRUE(std::filesystem::exists(path));

    // The script made again on the scratch database by the server's own
    // client: the same rows come back.
    const std::string client = "PGPASSWORD='" + pg.password + "' psql -X -q -v ON_ERROR_STOP=1 -h " + pg.host + " -p " +
                               std::to_string(pg.port) + " -U " + pg.user + " -d " + pg.scratch_database;
    const std::string out = m_folder.Native("psql.out");
    ASSERT_EQ(std::system(
                  (client + " -c 'DROP TABLE IF EXISTS " + table + "' -c '" + create + "' >" + out + " 2>&1").c_str()),
              0);
    ASSERT_EQ(std::system((client + " -f '" + path + "' >>" + out + " 2>&1").c_str()), 0) << std::ifstream(out).rdbuf();
    // The same rows on both databases, read by the server's client.
    const std::string query = " -A -t -c \"SELECT id || '|' || coalesce(name, '<null>') || '|' || "
                              "coalesce(born::text, '<null>') FROM " +
                              table + " ORDER BY id\"";
    const auto rows_of = [&](const std::string& database) {
        std::string command = client + query + " >" + out + " 2>&1";
        command.replace(command.find("-d " + pg.scratch_database), 3 + pg.scratch_database.size(), "-d " + database);
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::stringstream rows;
        rows << std::ifstream(out).rdbuf();
        return rows.str();
    };
    const std::string original = rows_of(pg.database);
    EXPECT_NE(original.find("1|O'Brien|2001-02-03"), std::string::npos) << original;
    EXPECT_EQ(rows_of(pg.scratch_database), original);
    std::system((client + " -c 'DROP TABLE " + table + "' >/dev/null 2>&1").c_str());
    ASSERT_TRUE(RunScript("DROP TABLE " + table));
}

// PostgreSQL lists its routines as functions, whose object menu scripts a
// call; the script view's Execute item on the routine's name runs it.
TEST_F(ObjectCommandsPg, ExecuteAtTheCaretRunsTheCallWithTheValuesGiven) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(OpenPgWindow(pg));
    const std::string log = Name("calls");
    const std::string routine = Name("note");
    ASSERT_TRUE(RunScript("CREATE TABLE " + log + " (v int)"));
    ASSERT_TRUE(RunScript("CREATE FUNCTION " + routine + "(v int) RETURNS void LANGUAGE sql AS $$ INSERT INTO " + log +
                          " VALUES (v) $$"));
    SetScriptText(CString(Utf8ToUtf16(routine).c_str()));
    Script().SetSelectionRange(STextPos{2, 0}, STextPos{2, 0}, /*caret_at_start=*/false);
    FocusScript();
    bool asked = false;
    QTimer driver;
    driver.setInterval(kPollMs);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDlgTemplateParams*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        driver.stop();
        asked = true;
        for (int row = 0; row < dialog->GetTable().GetRowCount(); ++row) {
            dialog->SetCellText(nullptr, row, kParamColumnValue, u"42");
        }
        ClickOk(*dialog);
    });
    driver.start();
    SPopupChoice choice;
    ChooseInNextPopup(34004, Qt::NoModifier, choice);
    QWidget* viewport = Script().viewport();
    QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier, viewport->mapTo(&Frame(), QPoint(40, 8)));
    for (int round = 0; round < kPollAttempts && !choice.seen; ++round) {
        Pump(kPollMs);
    }
    Pump(kPollMs);
    ASSERT_TRUE(choice.chosen);
    EXPECT_NE(choice.caption.toStdString().find(routine), std::string::npos) << choice.caption.toStdString();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(asked) << "the parameter dialog did not show";
    ASSERT_TRUE(RunScript("SELECT v FROM " + log));
    ASSERT_EQ(ShownRows(), 1);
    SCellFormat format;
    EXPECT_EQ(U8(CString(Query().GetResults().GetGrid().GetDataSource()->GetCellText(0, 0, format))), "42");
    ASSERT_TRUE(RunScript("DROP FUNCTION " + routine + "(int); DROP TABLE " + log));
}

// The object commands on the demo database for tables whose names hold SQL:
// a name past the old name capacity and one with a quote, a bar and a line
// break (CR LF, as the script view hands its lines to the server). Each command names exactly that table; the demo's
// orders keep their rows.
class ObjectNamesSqlite : public ObjectCommandsPg {
protected:
    QTreeWidgetItem* ItemNamed(const std::string& name) {
        CTreeServerCtrl& tree = Tables();
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            const SDbObject* object = CObjectListView::ItemObject(tree.topLevelItem(top));
            if (object != nullptr && U8(CString(object->name)) == name) {
                return tree.topLevelItem(top);
            }
        }
        return nullptr;
    }
    static std::string Quoted(const std::string& name) {
        std::string out = "\"";
        for (const char ch : name) {
            out += ch;
            if (ch == '"') {
                out += ch;
            }
        }
        return out + "\"";
    }
    // The script view's text ends its lines with LF alone.
    static std::string WithoutCr(std::string text) {
        std::erase(text, '\r');
        return text;
    }
};

TEST_F(ObjectNamesSqlite, SelectStarScriptCreateAndDropNameOnlyThatTable) {
    const int orders = CountRows("orders");
    ASSERT_GT(orders, 0);
    for (const std::string& name :
         {"t; DROP TABLE orders; --" + std::string(230, 'x'), std::string("q\"|r\n-- DROP TABLE orders")}) {
        SCOPED_TRACE(name);
        const std::string quoted = Quoted(name);
        ASSERT_TRUE(RunScript("CREATE TABLE " + quoted + " (id INT); INSERT INTO " + quoted + " VALUES (1)"));
        RefreshList();
        ASSERT_NE(ItemNamed(name), nullptr);
        m_boxes.clear();

        ASSERT_TRUE(ChooseOnItem(ItemNamed(name), ID_OBJECT_SELECT_STAR).chosen);
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
        VDataSet* shown = Query().GetResults().GetShownResultView();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetResultSetCount(), 1u) << "one statement";
        EXPECT_EQ(ShownRows(), 1);
        EXPECT_EQ(CountRows("orders"), orders);

        SetScriptText(CString());
        ASSERT_TRUE(ChooseOnItem(ItemNamed(name), ID_SCRIPT_CREATE).chosen);
        const std::string create = ScriptText();
        EXPECT_NE(WithoutCr(create).find("CREATE TABLE " + WithoutCr(quoted)), std::string::npos) << create;

        m_box_answer = IDYES;
        ASSERT_TRUE(ChooseOnItem(ItemNamed(name), ID_OBJECT_DROP).chosen);
        RefreshList();
        EXPECT_EQ(ItemNamed(name), nullptr);
        EXPECT_EQ(CountRows("orders"), orders);

        ASSERT_TRUE(RunScript(create));
        RefreshList();
        EXPECT_NE(ItemNamed(name), nullptr) << "Script Create makes the table again";
        ASSERT_TRUE(RunScript("DROP TABLE " + quoted));
        RefreshList();
    }
}

// On MariaDB "#" starts a comment: the object list's Select * and Drop on a
// table named "victim#x" act on that table, and a table named as the text
// before the "#" keeps its rows.
class ObjectNamesMariaDb : public ObjectNamesSqlite {
protected:
    static std::string Backquoted(const std::string& name) {
        std::string out = "`";
        for (const char ch : name) {
            out += ch;
            if (ch == '`') {
                out += ch;
            }
        }
        return out + "`";
    }
};

TEST_F(ObjectNamesMariaDb, DropOnAHashNameLeavesTheTableNamedByItsStart) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::string decoy = Name("victim");
    const std::string target = decoy + "#x";
    ASSERT_TRUE(RunScript("DROP TABLE IF EXISTS " + Backquoted(decoy) + ", " + Backquoted(target) + ";\nCREATE TABLE " +
                          Backquoted(decoy) + " (id INT);\nINSERT INTO " + Backquoted(decoy) + " VALUES (1), (2);\n" +
                          "CREATE TABLE " + Backquoted(target) + " (id INT);\nINSERT INTO " + Backquoted(target) +
                          " VALUES (7);"));
    RefreshList();
    ASSERT_NE(ItemNamed(target), nullptr);

    ASSERT_TRUE(ChooseOnItem(ItemNamed(target), ID_OBJECT_SELECT_STAR).chosen);
    ASSERT_EQ(ShownRows(), 1) << "the rows of " << target << ", not of " << decoy;
    SCellFormat format;
    EXPECT_EQ(U8(CString(Query().GetResults().GetGrid().GetDataSource()->GetCellText(0, 0, format))), "7");

    m_boxes.clear();
    m_box_answer = IDYES;
    ASSERT_TRUE(ChooseOnItem(ItemNamed(target), ID_OBJECT_DROP).chosen);
    RefreshList();
    EXPECT_EQ(ItemNamed(target), nullptr) << "the table is still listed";
    EXPECT_NE(ItemNamed(decoy), nullptr) << "the decoy went";
    EXPECT_EQ(CountRows(Backquoted(decoy)), 2);
    ASSERT_TRUE(RunScript("DROP TABLE IF EXISTS " + Backquoted(decoy) + ", " + Backquoted(target)));
}

// Names holding a parenthesis, a comma or an apostrophe once cut the catalog
// calls' arguments: Script Create of each table from its item lists its
// columns (a column name holding the same marks too) and runs again as the
// table it was made from.
TEST_F(ObjectNamesSqlite, ScriptCreateOfNamesWithPunctuationHoldsTheirColumns) {
    for (const std::string name : {"a)b", "it's", "x,y"}) {
        SCOPED_TRACE(name);
        const std::string quoted = Quoted(name);
        ASSERT_TRUE(RunScript("CREATE TABLE " + quoted + " (id INT, \"n,o)te's\" TEXT)"));
        RefreshList();
        ASSERT_NE(ItemNamed(name), nullptr);
        m_boxes.clear();
        SetScriptText(CString());
        ASSERT_TRUE(ChooseOnItem(ItemNamed(name), ID_SCRIPT_CREATE).chosen);
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
        const std::string create = WithoutCr(ScriptText());
        EXPECT_NE(create.find("CREATE TABLE " + quoted), std::string::npos) << create;
        EXPECT_NE(create.find("id "), std::string::npos) << create;
        EXPECT_NE(create.find("\"n,o)te's\" "), std::string::npos) << create;
        ASSERT_TRUE(RunScript("DROP TABLE " + quoted));
        ASSERT_TRUE(RunScript(create));
        std::string literal;
        for (const char ch : name) {
            literal += ch == '\'' ? "''" : std::string(1, ch);
        }
        ASSERT_TRUE(RunScript("SELECT name FROM pragma_table_info('" + literal + "')"));
        EXPECT_EQ(ShownRows(), 2) << "the script makes the table again, whole";
        ASSERT_TRUE(RunScript("DROP TABLE " + quoted));
        RefreshList();
    }
}

} // namespace
