// Editing result data in the running program: Modify Data on a table's result
// marks the key columns, each cell typed into the grid becomes an UPDATE of
// exactly its row (keys of floating values shown rounded, NULL keys and
// timestamps with microseconds included), a table without a unique key is
// edited by every column after the user agrees, a result without the key
// columns does not start, values that are no value of the column are
// refused, and "only copy UPDATE statements" puts the statements into the
// script instead. On PostgreSQL, MariaDB and the demo's SQLite.

#include <QMenu>
#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dialects/sql_scriptor.h"
#include "editor/text_buffer.h"
#include "grid/cell_editors.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/tab_bar_view.h"
#include "windows/table_edit_helper.h"

namespace {

// The composite key table of one server: three rows share k1 and show the
// same k2 when it is rounded to two decimals; two differ in k3 by a
// microsecond (servers with such timestamps).
struct SKeyTableSql {
    const char16_t* create;
    const char16_t* select;   // k1, k2, k3, note ordered by note: rows a, b, c, d
    const char16_t* notes;    // the notes in key order
    const char* notes_before; // "b,a,c,d"
};

// The statement on a table of its own: the tests of one server run at the
// same time, each on its own copy of the key table.
std::u16string ForTable(const char16_t* sql, std::u16string_view table) {
    constexpr std::u16string_view kName = u"edit_keys";
    std::u16string text(sql);
    for (std::size_t at = text.find(kName); at != std::u16string::npos; at = text.find(kName, at + table.size())) {
        text.replace(at, kName.size(), table);
    }
    return text;
}

class EditResultData : public CProgramTest {
protected:
    bool Run(const char16_t* script) {
        SetScriptText(script);
        return RunCommand(ID_EXECUTE) && WaitForRunEnd();
    }
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    SDBDataSet* ShownSet() {
        return Query().GetResults().GetShownResultView()->GetResultSet(0);
    }
    std::string Cell(int row, int column) {
        SCellFormat format;
        return U8(Grid().GetDataSource()->GetCellText(row, column, format));
    }
    // The first column of every row of the query, joined by ",".
    std::string Column0(const char16_t* select) {
        if (!Run(select)) {
            return "(no run)";
        }
        std::string out;
        for (int row = 0; row < ShownRows(); ++row) {
            out += (row > 0 ? "," : "") + Cell(row, 0);
        }
        return out;
    }
    bool InModifyMode() {
        return Query().GetTableEditor().IsActiveOn(Grid());
    }
    // Modify Data as its menu item runs it.
    bool StartModify() {
        Frame().GetCommandRegistry().UpdateActions();
        return RunCommand(ID_MODIFY_RESULT_DATA) && InModifyMode();
    }
    // The user goes to the cell, opens its editor with F2 (typing in the
    // result grid picks a column), replaces the text and presses Enter.
    void TypeIntoCell(int row, int column, const char* text) {
        Grid().SetCurrentCell(row, column, /*ensure_visible=*/true);
        Grid().setFocus(Qt::MouseFocusReason);
        Pump();
        PressKey(Qt::Key_F2);
        PressKey(Qt::Key_A, Qt::ControlModifier);
        TypeText(text);
        PressKey(Qt::Key_Return);
    }
    // The text the in-place editor starts with after F2 (closed again with
    // Escape).
    std::string EditorTextOf(int row, int column) {
        Grid().SetCurrentCell(row, column, /*ensure_visible=*/true);
        Grid().setFocus(Qt::MouseFocusReason);
        Pump();
        PressKey(Qt::Key_F2);
        auto* editor = dynamic_cast<ICellControl*>(QApplication::focusWidget());
        const std::string text = editor != nullptr ? U8(editor->GetText()) : "(no editor)";
        PressKey(Qt::Key_Escape);
        return text;
    }
    std::string ScriptText() {
        return U8(std::u16string_view(Script().GetTextBuffer()->GetAllText()));
    }
    // Texts of the boxes shown since `from`, joined by "|".
    std::string BoxesSince(std::size_t from) {
        std::string out;
        for (std::size_t index = from; index < m_boxes.size(); ++index) {
            out += (index > from ? "|" : "") + U8(m_boxes[index]);
        }
        return out;
    }

    // Editing the note of row a, whose keys shown rounded equal row b's,
    // changes row a alone; the key columns are marked while editing.
    void CheckCompositeKeyEdit(const SKeyTableSql& sql, bool timestamp_key) {
        ASSERT_TRUE(Run(sql.create));
        ASSERT_EQ(Column0(sql.notes), sql.notes_before);
        ASSERT_TRUE(Run(sql.select));
        ASSERT_EQ(ShownRows(), 4);
        // The floating key shown with two decimals: rows a and b look alike.
        ShownSet()->SetColumnDecimals(1, 2);
        Grid().viewport()->update();
        ASSERT_EQ(Cell(0, 1), Cell(1, 1));
        ASSERT_EQ(Cell(0, 1), "1.23");

        const std::size_t boxes = m_boxes.size();
        ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
        const KArray<std::int32_t>& keys = Query().GetTableEditor().GetKeyColumns();
        EXPECT_EQ(std::vector<std::int32_t>(keys.begin(), keys.end()), (std::vector<std::int32_t>{0, 1, 2}));
        EXPECT_NE(U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldStatus)).find("table in edit mode"),
                  std::string::npos);
        SCellFormat title;
        Grid().GetDataSource()->GetColumnTitle(3, title);
        EXPECT_EQ(title.back_color, kEditTitleBack);
        SCellFormat key;
        Grid().GetDataSource()->GetCellText(0, 1, key);
        EXPECT_EQ(key.back_color, kEditKeyBack);
        EXPECT_EQ(key.text_color, kEditKeyText);
        // The editor holds the stored value, not the rounded one.
        EXPECT_EQ(EditorTextOf(0, 1), "1.234");

        TypeIntoCell(0, 3, "x");
        EXPECT_EQ(BoxesSince(boxes), "") << "one row updated: no warning";
        EXPECT_EQ(Cell(0, 3), "x");
        EXPECT_EQ(Column0(sql.notes), timestamp_key ? "b,x,c,d" : "b,x,d");
    }
};

class EditResultDataPg : public EditResultData {};
class EditResultDataMariaDb : public EditResultData {};

constexpr SKeyTableSql kPgKeyTable = {
    u"DROP TABLE IF EXISTS edit_keys;\n"
    u"CREATE TABLE edit_keys (k1 int NOT NULL, k2 double precision NOT NULL, k3 timestamp NOT NULL, note text,\n"
    u"  PRIMARY KEY (k1, k2, k3));\n"
    u"INSERT INTO edit_keys VALUES (1, 1.234, '2024-01-31 10:20:30.123456', 'a'),\n"
    u"  (1, 1.23, '2024-01-31 10:20:30.123456', 'b'), (1, 1.234, '2024-01-31 10:20:30.123457', 'c'),\n"
    u"  (2, 1.234, '2024-01-31 10:20:30.123456', 'd');\n",
    u"SELECT k1, k2, k3, note FROM edit_keys ORDER BY note",
    u"SELECT note FROM edit_keys ORDER BY k1, k2, k3",
    "b,a,c,d",
};

TEST_F(EditResultDataPg, ACompositeKeyWithARoundedDoubleAndATimestampUpdatesOneRow) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    CheckCompositeKeyEdit(kPgKeyTable, /*timestamp_key=*/true);
}

TEST_F(EditResultDataMariaDb, ACompositeKeyWithARoundedDoubleAndATimestampUpdatesOneRow) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const SKeyTableSql sql = {
        u"DROP TABLE IF EXISTS edit_keys;\n"
        u"CREATE TABLE edit_keys (k1 INT NOT NULL, k2 DOUBLE NOT NULL, k3 DATETIME(6) NOT NULL, note VARCHAR(20),\n"
        u"  PRIMARY KEY (k1, k2, k3));\n"
        u"INSERT INTO edit_keys VALUES (1, 1.234, '2024-01-31 10:20:30.123456', 'a'),\n"
        u"  (1, 1.23, '2024-01-31 10:20:30.123456', 'b'), (1, 1.234, '2024-01-31 10:20:30.123457', 'c'),\n"
        u"  (2, 1.234, '2024-01-31 10:20:30.123456', 'd');\n",
        kPgKeyTable.select,
        kPgKeyTable.notes,
        "b,a,c,d",
    };
    CheckCompositeKeyEdit(sql, /*timestamp_key=*/true);
}

// The demo's SQLite keeps no typed timestamps: its key is the two numbers.
TEST_F(EditResultData, ACompositeKeyWithARoundedDoubleUpdatesOneRowOnSqlite) {
    const SKeyTableSql sql = {
        u"DROP TABLE IF EXISTS edit_keys;\n"
        u"CREATE TABLE edit_keys (k1 INTEGER NOT NULL, k2 REAL NOT NULL, k3 INTEGER, note TEXT,\n"
        u"  PRIMARY KEY (k1, k2));\n"
        u"INSERT INTO edit_keys VALUES (1, 1.234, 0, 'a');\n"
        u"INSERT INTO edit_keys VALUES (1, 1.23, 0, 'b');\n"
        u"INSERT INTO edit_keys VALUES (2, 1.234, 0, 'd');\n",
        u"SELECT k1, k2, k3, note FROM edit_keys ORDER BY note",
        u"SELECT note FROM edit_keys ORDER BY k1, k2",
        "b,a,d",
    };
    ASSERT_TRUE(Run(sql.create));
    ASSERT_EQ(Column0(sql.notes), sql.notes_before);
    ASSERT_TRUE(Run(sql.select));
    ASSERT_EQ(ShownRows(), 3);
    ShownSet()->SetColumnDecimals(1, 2);
    ASSERT_EQ(Cell(0, 1), Cell(1, 1));
    const std::size_t boxes = m_boxes.size();
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    const KArray<std::int32_t>& keys = Query().GetTableEditor().GetKeyColumns();
    EXPECT_EQ(std::vector<std::int32_t>(keys.begin(), keys.end()), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(EditorTextOf(0, 1), "1.234");
    TypeIntoCell(0, 3, "x");
    EXPECT_EQ(BoxesSince(boxes), "");
    EXPECT_EQ(Column0(sql.notes), "b,x,d");
}

TEST_F(EditResultDataPg, ANullKeyIsNamedWithIsNull) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(Run(u"DROP TABLE IF EXISTS edit_nullkey;\n"
                    u"CREATE TABLE edit_nullkey (a int, b int, note text, UNIQUE (a, b));\n"
                    u"INSERT INTO edit_nullkey VALUES (1, NULL, 'x'), (1, 2, 'y');\n"));
    ASSERT_TRUE(Run(u"SELECT a, b, note FROM edit_nullkey ORDER BY note"));
    const std::size_t boxes = m_boxes.size();
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    TypeIntoCell(0, 2, "x2");
    EXPECT_EQ(BoxesSince(boxes), "");
    EXPECT_EQ(Column0(u"SELECT note FROM edit_nullkey ORDER BY note"), "x2,y");
}

// Reached as the user does: the grid's context menu from the keyboard.
TEST_F(EditResultDataPg, WithoutAUniqueKeyEveryColumnNamesTheRowAfterTheUserAgrees) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(Run(u"DROP TABLE IF EXISTS edit_nokey;\n"
                    u"CREATE TABLE edit_nokey (a int, b text, c double precision);\n"
                    u"INSERT INTO edit_nokey VALUES (1, 'same', NULL), (1, 'same', NULL), (1, 'same', NULL),\n"
                    u"  (2, 'other', 0.5);\n"));
    ASSERT_TRUE(Run(u"SELECT a, b, c FROM edit_nokey ORDER BY a"));

    // No: modify mode does not start.
    m_box_answer = IDNO;
    std::size_t boxes = m_boxes.size();
    EXPECT_FALSE(StartModify());
    EXPECT_NE(BoxesSince(boxes).find("Table does not have unique constraints"), std::string::npos);

    // Yes, through the grid's context menu.
    m_box_answer = IDYES;
    QPointer<QAction> modify;
    QTimer reader;
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) {
            return;
        }
        reader.stop();
        emit popup->aboutToShow();
        for (QAction* action : popup->actions()) {
            if (Frame().GetCommandRegistry().FindCommandId(action) == ID_MODIFY_RESULT_DATA) {
                modify = action;
            }
        }
        popup->close();
    });
    reader.start();
    Grid().setFocus(Qt::MouseFocusReason);
    Pump();
    Frame().GetCommandRegistry().UpdateActions();
    PressKey(Qt::Key_Menu);
    reader.stop();
    ASSERT_FALSE(modify.isNull()) << "Modify Data is in the grid's context menu";
    ASSERT_TRUE(modify->isEnabled());
    modify->trigger();
    Pump();
    ASSERT_TRUE(InModifyMode());
    EXPECT_TRUE(Query().GetTableEditor().GetKeyColumns().IsEmpty());

    // Only copying: the statement and the terminator go into the script.
    SetScriptText(u"");
    ASSERT_TRUE(RunCommand(ID_ONLY_COPY_UPDATE));
    EXPECT_TRUE(Frame().GetCommandRegistry().QueryState(ID_ONLY_COPY_UPDATE).checked);
    boxes = m_boxes.size();
    TypeIntoCell(0, 1, "new");
    EXPECT_EQ(BoxesSince(boxes), "");
    const std::string terminator = U8(Query().GetConnection().GetDialect()->GetDialectString(DIALECT_PART_END));
    EXPECT_EQ(ScriptText(),
              "UPDATE public.edit_nokey\nSET b = 'new'\nWHERE a = 1 AND b = 'same' AND c IS NULL" + terminator);

    // Run: the three equal rows change, which the user is warned of.
    ASSERT_TRUE(RunCommand(ID_ONLY_COPY_UPDATE));
    EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_ONLY_COPY_UPDATE).checked);
    TypeIntoCell(1, 1, "new");
    EXPECT_EQ(BoxesSince(boxes), "WARNING !\r\nNumber of rows affected by UPDATE: 3");
    EXPECT_EQ(Cell(1, 1), "new");
    EXPECT_EQ(Column0(u"SELECT count(*) FROM edit_nokey WHERE b = 'new'"), "3");
}

TEST_F(EditResultDataPg, AResultWithoutTheKeyColumnsDoesNotStart) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(Run(ForTable(kPgKeyTable.create, u"edit_keys_missing").c_str()));
    ASSERT_TRUE(Run(u"SELECT k2, note FROM edit_keys_missing"));
    const std::size_t boxes = m_boxes.size();
    EXPECT_FALSE(StartModify());
    EXPECT_EQ(BoxesSince(boxes), "Table unique key column(s) not included in query: k1 k3");
    EXPECT_EQ(Grid().GetEditHandler(), nullptr);
}

TEST_F(EditResultDataPg, AValueOfAnotherTypeIsRefusedAndChangesNothing) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    constexpr std::u16string_view kTable = u"edit_keys_types";
    ASSERT_TRUE(Run(ForTable(kPgKeyTable.create, kTable).c_str()));
    ASSERT_TRUE(Run(ForTable(kPgKeyTable.select, kTable).c_str()));
    ASSERT_TRUE(StartModify());
    const std::string k1 = Cell(0, 0);
    const std::string k3 = Cell(0, 2);
    struct SCase {
        int column;
        const char* text;
        const char* box;
    };
    const SCase cases[] = {
        {0, "abc", "Unable to convert new value to Number"},
        {1, "1.2.3", "Unable to convert new value to Number"},
        {2, "no date", "Unable to convert new value to Date"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t boxes = m_boxes.size();
        TypeIntoCell(0, c.column, c.text);
        EXPECT_EQ(BoxesSince(boxes), c.box);
        PressKey(Qt::Key_Escape);
    }
    EXPECT_EQ(Cell(0, 0), k1);
    EXPECT_EQ(Cell(0, 2), k3);
    EXPECT_EQ(Column0(ForTable(kPgKeyTable.notes, kTable).c_str()), "b,a,c,d");
    EXPECT_EQ(Column0(ForTable(u"SELECT count(*) FROM edit_keys WHERE k1 = 1 AND k2 = 1.234", kTable).c_str()), "2");
}

} // namespace
