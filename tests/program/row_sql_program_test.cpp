// SQL from result rows in the running program: the Generate SQL commands of
// the result grid write statements into the script that, run on a scratch
// table, give back the rows they came from; a join names no table; WHERE IN
// wants one column; the child and parent rows of a foreign key open in a
// result tab of their own.

#include <QMenu>
#include <QTimer>

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "grid/file_dialog.h"
#include "grid/grid_wnd.h"
#include "platform/core/atomic_file.h"
#include "resources/resource_ids.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/tab_bar_view.h"

namespace {

class RowSqlProgram : public CProgramTest {
protected:
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    // Every cell of the shown result as text, rows by "\n", cells by "|".
    std::string ShownCells() {
        IGridData* data = Grid().GetDataSource();
        std::string cells;
        if (data == nullptr) {
            return cells;
        }
        for (int row = 0; row < data->GetRowCount(); ++row) {
            for (int column = 0; column < data->GetColumnCount(); ++column) {
                SCellFormat format;
                const char16_t* text = data->GetCellText(row, column, format);
                cells += (column > 0 ? "|" : "") + U8(text);
            }
            cells += "\n";
        }
        return cells;
    }
    static std::string FirstLines(const std::string& text, int count) {
        std::size_t end = 0;
        for (int line = 0; line < count && end != std::string::npos; ++line) {
            end = text.find('\n', end == 0 ? 0 : end + 1);
        }
        return text.substr(0, end);
    }
    // A file in the encoding its signature names (UTF-16LE or UTF-8), as
    // UTF-8.
    static std::string ReadTextFile(const std::filesystem::path& path) {
        std::stringstream bytes;
        bytes << std::ifstream(path, std::ios::binary).rdbuf();
        const std::string data = bytes.str();
        if (data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE') {
            std::u16string units((data.size() - 2) / 2, u'\0');
            for (std::size_t index = 0; index < units.size(); ++index) {
                units[index] = static_cast<char16_t>(static_cast<unsigned char>(data[2 + 2 * index]) |
                                                     static_cast<unsigned char>(data[3 + 2 * index]) << 8);
            }
            return U8(units);
        }
        return data.rfind("\xEF\xBB\xBF", 0) == 0 ? data.substr(3) : data;
    }
    // The grid's selection set to the rectangle, the script emptied, the
    // command run from the grid; the script's text after it.
    std::string Generate(UINT id, int left, int top, int right, int bottom) {
        Grid().setFocus(Qt::MouseFocusReason);
        Grid().SetCurrentCell(top, left, /*ensure_visible=*/true);
        Grid().SetSelection(left, top, right, bottom);
        SetScriptText(CString());
        Grid().setFocus(Qt::MouseFocusReason);
        Pump();
        EXPECT_TRUE(RunCommand(id)) << id;
        return ScriptText();
    }
};

TEST_F(RowSqlProgram, GeneratedInsertUpdateAndDeleteGiveBackTheRows) {
    ASSERT_TRUE(RunScript(
        u"CREATE TABLE rowsql_scratch (id INTEGER PRIMARY KEY, name TEXT, price REAL);\n"
        u"INSERT INTO rowsql_scratch VALUES (1, 'O''Hara', 2.345), (2, NULL, 0.30000000000000004), (3, 'c', 7.5);"));
    const char16_t* kSelect = u"SELECT * FROM rowsql_scratch ORDER BY id";
    ASSERT_TRUE(RunScript(kSelect));
    const std::string original = ShownCells();
    ASSERT_EQ(ShownRows(), 3) << original;

    // INSERT of every row, run after the rows are gone.
    const std::string inserts = Generate(ID_GENERATE_INSERT, 0, 0, 2, 2);
    EXPECT_NE(inserts.find("VALUES"), std::string::npos) << inserts;
    EXPECT_NE(inserts.find("2.345"), std::string::npos) << inserts;
    ASSERT_TRUE(RunScript(u"DELETE FROM rowsql_scratch"));
    ASSERT_TRUE(RunScript(CString(U16(inserts).c_str())));
    ASSERT_TRUE(RunScript(kSelect));
    EXPECT_EQ(ShownCells(), original) << inserts;

    // The INTEGER PRIMARY KEY is the row id under its own name, and the
    // table's key: a result without it gets no UPDATE, and says why.
    ASSERT_TRUE(RunScript(u"SELECT name, price FROM rowsql_scratch ORDER BY id"));
    const size_t boxes = m_boxes.size();
    EXPECT_EQ(Generate(ID_GENERATE_UPDATE, 0, 0, 1, 1), "");
    ASSERT_EQ(m_boxes.size(), boxes + 1);
    EXPECT_NE(U8(m_boxes.back()).find("not included in query: id"), std::string::npos) << U8(m_boxes.back());

    // With the key in the result: UPDATE of two rows' name and price, run
    // after both were changed, gives them back.
    ASSERT_TRUE(RunScript(kSelect));
    const std::string keyed = ShownCells();
    const std::string updates = Generate(ID_GENERATE_UPDATE, 1, 0, 2, 1);
    EXPECT_NE(updates.find("WHERE id = 1"), std::string::npos) << updates;
    ASSERT_TRUE(RunScript(u"UPDATE rowsql_scratch SET name = 'changed', price = 0"));
    ASSERT_TRUE(RunScript(CString(U16(updates).c_str())));
    ASSERT_TRUE(RunScript(kSelect));
    EXPECT_EQ(FirstLines(ShownCells(), 2), FirstLines(keyed, 2)) << updates;

    // DELETE of the first two rows by the key leaves the third.
    ASSERT_TRUE(RunScript(kSelect));
    const std::string deletes = Generate(ID_GENERATE_DELETE, 0, 0, 0, 1);
    EXPECT_NE(deletes.find("DELETE FROM"), std::string::npos) << deletes;
    ASSERT_TRUE(RunScript(CString(U16(deletes).c_str())));
    ASSERT_TRUE(RunScript(kSelect));
    EXPECT_EQ(ShownRows(), 1) << deletes;
    EXPECT_EQ(ShownCells().substr(0, 2), "3|") << deletes;
}

TEST_F(RowSqlProgram, SelectOfAJoinNamesNoTableAndWhereInWantsOneColumn) {
    ASSERT_TRUE(
        RunScript(u"CREATE TABLE rowsql_a (id INTEGER, v TEXT); INSERT INTO rowsql_a VALUES (1, 'x'), (2, 'y');"));
    ASSERT_TRUE(RunScript(
        u"SELECT 'from rowsql_other' AS note, a.id, b.v FROM rowsql_a a JOIN rowsql_a b ON a.id = b.id ORDER BY 2"));
    const std::string select = Generate(ID_GENERATE_SELECT, 1, 0, 2, 1);
    EXPECT_NE(select.find("FROM <table_name>"), std::string::npos) << select;
    EXPECT_NE(select.find("OR ("), std::string::npos) << select;

    const size_t boxes = m_boxes.size();
    EXPECT_EQ(Generate(ID_GENERATE_WHERE_IN, 1, 0, 2, 1), "");
    ASSERT_EQ(m_boxes.size(), boxes + 1);
    EXPECT_NE(U8(m_boxes.back()).find("one column wide"), std::string::npos);
    EXPECT_EQ(Generate(ID_GENERATE_WHERE_IN, 1, 0, 1, 1), "WHERE id IN (1, 2)");

    // The table found outside the string, whatever the string says.
    ASSERT_TRUE(RunScript(u"SELECT 'from rowsql_other' AS note, id FROM rowsql_a ORDER BY id"));
    const std::string select_one = Generate(ID_GENERATE_SELECT, 1, 0, 1, 0);
    const std::size_t from = select_one.find("FROM ");
    ASSERT_NE(from, std::string::npos) << select_one;
    const std::string table = select_one.substr(from, select_one.find('\n', from) - from);
    EXPECT_NE(table.find("rowsql_a"), std::string::npos) << select_one;
}

// To File as INSERT: the whole result, whatever is selected, into the file
// the Save dialog names; the file runs back into the rows. A failed write
// leaves the old file as it was and says so.
TEST_F(RowSqlProgram, ToFileInsertWritesTheWholeResultThroughATemporaryFile) {
    ASSERT_TRUE(RunScript(u"CREATE TABLE rowsql_file (id INTEGER, name TEXT, price REAL);\n"
                          u"INSERT INTO rowsql_file VALUES (1, 'a;b', 2.345), (2, NULL, -7.5), (3, 'it''s', 0);"));
    const char16_t* kSelect = u"SELECT * FROM rowsql_file ORDER BY id";
    ASSERT_TRUE(RunScript(kSelect));
    const std::string original = ShownCells();
    Grid().SetSelection(1, 1, 1, 1);
    const std::filesystem::path path = std::filesystem::path(m_sandbox.DocumentsDir()) / "rows.sql";
    std::ofstream(path) << "old";
    auto export_to = [this](const std::filesystem::path& target) {
        KFileDialog::SetExecHookForTesting([&target](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(target.string()));
            return static_cast<int>(QDialog::Accepted);
        });
        const bool ran = RunCommand(ID_RESULT_TO_FILE_INSERT);
        KFileDialog::SetExecHookForTesting(nullptr);
        return ran;
    };
    ASSERT_TRUE(export_to(path));
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    const std::string script = ReadTextFile(path);
    EXPECT_EQ(std::count_if(std::filesystem::directory_iterator(path.parent_path()), {},
                            [](const auto& entry) { return entry.path().filename().string().find("rows.sql") == 0; }),
              1)
        << "a temporary file was left beside the export";
    ASSERT_TRUE(RunScript(u"DELETE FROM rowsql_file"));
    ASSERT_TRUE(RunScript(CString(U16(script).c_str())));
    ASSERT_TRUE(RunScript(kSelect));
    EXPECT_EQ(ShownCells(), original) << script;

    // A disk that fails the writes: the old file stays whole and the user
    // hears why.
    std::ofstream(path) << "old";
    SetAtomicFileWriteHookForTesting([](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    const bool ran = export_to(path);
    SetAtomicFileWriteHookForTesting(nullptr);
    ASSERT_TRUE(ran);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_NE(U8(m_boxes.back()).find("rows.sql"), std::string::npos) << U8(m_boxes.back());
    EXPECT_EQ(ReadTextFile(path), "old");
}

class RowSqlProgramPg : public RowSqlProgram {
protected:
    CQueryChildWnd* OpenServerWindow(const SServerEnv& env) {
        const std::u16string server = U16(env.host + ":" + std::to_string(env.port));
        CMDIChildBaseWnd* opened =
            App().OpenQueryWindow(DBMS_POSTGRESQL, server.c_str(), U16(env.database).c_str(), U16(env.user).c_str(),
                                  U16(env.password).c_str(), u"", /*direct=*/true, /*production=*/false);
        auto* child = dynamic_cast<CQueryChildWnd*>(opened);
        if (child != nullptr) {
            Frame().GetMdiArea().setActiveSubWindow(child);
            Pump();
        }
        return child;
    }
    // Opens the grid's context menu with the menu key on the current row and
    // triggers the child and parent rows entry whose caption holds `caption`;
    // false when there is none.
    bool ChooseRelatedRows(const std::string& caption) {
        Grid().setFocus(Qt::MouseFocusReason);
        Grid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
        Pump();
        QPointer<QAction> chosen;
        QTimer reader;
        reader.setInterval(10);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                return;
            }
            reader.stop();
            for (QAction* action : popup->actions()) {
                QMenu* sub = action->menu();
                if (sub == nullptr) {
                    continue;
                }
                emit sub->aboutToShow();
                for (QAction* entry : sub->actions()) {
                    if (entry->text().toStdString().find(caption) != std::string::npos) {
                        chosen = entry;
                    }
                }
            }
            popup->close();
        });
        reader.start();
        PressKey(Qt::Key_Menu);
        reader.stop();
        Pump();
        if (chosen.isNull()) {
            return false;
        }
        Frame().GetCommandRegistry().UpdateActions();
        chosen->trigger();
        Pump();
        return WaitForRunEnd();
    }
};

TEST_F(RowSqlProgramPg, ChildAndParentRowsOpenANewResultTab) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    WriteSetting(kResultsMultiResults, 1);
    ASSERT_NE(OpenServerWindow(pg), nullptr);
    ASSERT_TRUE(Query().IsPerStatementTabs());
    ASSERT_TRUE(
        RunScript(u"DROP TABLE IF EXISTS rowsql_orders;\nDROP TABLE IF EXISTS rowsql_customers;\n"
                  u"CREATE TABLE rowsql_customers (id int PRIMARY KEY, name text);\n"
                  u"CREATE TABLE rowsql_orders (id int PRIMARY KEY, customer_id int REFERENCES rowsql_customers (id), "
                  u"amount int);\n"
                  u"INSERT INTO rowsql_customers VALUES (1, 'one'), (2, 'two');\n"
                  u"INSERT INTO rowsql_orders VALUES (10, 1, 15), (11, 1, 25), (12, 2, 35);"));
    ASSERT_TRUE(RunScript(u"SELECT * FROM rowsql_customers ORDER BY id"));
    ASSERT_EQ(ShownRows(), 2);

    CTabBarView& tabs = Query().GetResultTabs();
    const int tabs_before = tabs.GetTabCount();
    ASSERT_TRUE(ChooseRelatedRows("rowsql_orders (child)"));
    EXPECT_EQ(tabs.GetTabCount(), tabs_before + 1);
    EXPECT_EQ(ShownCells(), "10|1|15\n11|1|25\n") << "customer 1's orders";

    ASSERT_TRUE(RunScript(u"SELECT * FROM rowsql_orders WHERE id = 12"));
    const int tabs_then = tabs.GetTabCount();
    ASSERT_TRUE(ChooseRelatedRows("rowsql_customers (parent)"));
    EXPECT_EQ(tabs.GetTabCount(), tabs_then + 1);
    EXPECT_EQ(ShownCells(), "2|two\n") << "order 12's customer";
    ASSERT_TRUE(RunScript(u"DROP TABLE rowsql_orders; DROP TABLE rowsql_customers;"));
}

// Generate UPDATE and DELETE name the table the session read, qualified:
// the one the driver says the columns came from, or, for columns the driver
// cannot place (computed ones), the one the server resolves the name to by
// the session's search path. Its key is that table's, not the other's.
TEST_F(RowSqlProgramPg, GeneratedStatementsNameTheTableTheSessionRead) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(pg), nullptr);
    ASSERT_TRUE(RunScript(u"DROP SCHEMA IF EXISTS \"S2 Rows\" CASCADE;\nDROP TABLE IF EXISTS public.\"Rows T\";\n"
                          u"CREATE TABLE public.\"Rows T\" (id int, \"Note\" text PRIMARY KEY);\n"
                          u"INSERT INTO public.\"Rows T\" VALUES (1, 'public');\n"
                          u"CREATE SCHEMA \"S2 Rows\";\n"
                          u"CREATE TABLE \"S2 Rows\".\"Rows T\" (id int PRIMARY KEY, \"Note\" text);\n"
                          u"INSERT INTO \"S2 Rows\".\"Rows T\" VALUES (1, 's2');\n"
                          u"SET search_path TO \"S2 Rows\", public;"));
    struct SCase {
        const char* name;
        const char16_t* select;
        UINT command;
        const char* statement;
    };
    const SCase kCases[] = {
        {"described_update", u"SELECT id, \"Note\" FROM \"Rows T\"", ID_GENERATE_UPDATE,
         "UPDATE \"S2 Rows\".\"Rows T\"\nSET \"Note\" = 's2'\nWHERE id = 1;\n"},
        {"computed_update", u"SELECT id + 0 AS id, \"Note\" || '' AS \"Note\" FROM \"Rows T\"", ID_GENERATE_UPDATE,
         "UPDATE \"S2 Rows\".\"Rows T\"\nSET \"Note\" = 's2'\nWHERE id = 1;\n"},
        {"described_delete", u"SELECT id, \"Note\" FROM \"Rows T\"", ID_GENERATE_DELETE,
         "DELETE FROM \"S2 Rows\".\"Rows T\"\nWHERE id = 1;\n"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunScript(c.select));
        ASSERT_EQ(ShownRows(), 1);
        EXPECT_EQ(Generate(c.command, 1, 0, 1, 0), c.statement);
    }
    ASSERT_TRUE(
        RunScript(u"SET search_path TO public;\nDROP SCHEMA \"S2 Rows\" CASCADE;\nDROP TABLE public.\"Rows T\";"));
}

// On MariaDB "#" starts a comment, and the terms of a generated WHERE share
// one line: a key column named "a#b" is quoted, so the DELETE of one row
// takes that row and no other.
class RowSqlProgramMariaDb : public RowSqlProgram {};

TEST_F(RowSqlProgramMariaDb, AKeyColumnWithAHashKeepsTheRestOfTheCondition) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(CProgramTest::OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::u16string table = u"`rowsql_hash_" + U16(std::to_string(getpid())) + u"`";
    ASSERT_TRUE(RunScript((u"DROP TABLE IF EXISTS " + table + u";\nCREATE TABLE " + table +
                           u" (`a#b` INT, c INT, PRIMARY KEY (`a#b`, c));\nINSERT INTO " + table +
                           u" VALUES (1, 1), (1, 2), (2, 1);")
                              .c_str()));
    const std::u16string select = u"SELECT * FROM " + table + u" ORDER BY `a#b`, c";
    ASSERT_TRUE(RunScript(select.c_str()));
    ASSERT_EQ(ShownRows(), 3);
    const std::string deletes = Generate(ID_GENERATE_DELETE, 0, 0, 1, 0);
    EXPECT_NE(deletes.find("`a#b` = 1"), std::string::npos) << deletes;
    ASSERT_TRUE(RunScript(CString(U16(deletes).c_str())));
    ASSERT_TRUE(RunScript(select.c_str()));
    EXPECT_EQ(ShownCells(), "1|2\n2|1\n") << deletes;
    ASSERT_TRUE(RunScript((u"DROP TABLE " + table).c_str()));
}

} // namespace
