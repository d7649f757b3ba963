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

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dialects/sql_scriptor.h"
#include "editor/text_buffer.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "grid/cell_editors.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/gui/qt_color.h"
#include "resources/resource_ids.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/query_result_editing.h"
#include "windows/tab_bar_view.h"
#include "windows/table_edit_helper.h"

namespace {

// Text at most this grey reads on the light yellow of the column titles.
constexpr int kDarkTextGrayLimit = 96;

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
        if (!RunScript(select)) {
            return "(no run)";
        }
        std::string out;
        for (int row = 0; row < ShownRows(); ++row) {
            out += (row > 0 ? "," : "") + Cell(row, 0);
        }
        return out;
    }
    bool InModifyMode() {
        return Query().GetResultEditing().GetTableEditor().IsActiveOn(Grid());
    }
    // Modify Data as its menu item runs it.
    bool StartModify() {
        Frame().GetCommandRegistry().UpdateActions();
        return RunCommand(ID_MODIFY_RESULT_DATA) && InModifyMode();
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
        ASSERT_TRUE(RunScript(sql.create));
        ASSERT_EQ(Column0(sql.notes), sql.notes_before);
        ASSERT_TRUE(RunScript(sql.select));
        ASSERT_EQ(ShownRows(), 4);
        // The floating key shown with two decimals: rows a and b look alike.
        ShownSet()->SetColumnDecimals(1, 2);
        Grid().viewport()->update();
        ASSERT_EQ(Cell(0, 1), Cell(1, 1));
        ASSERT_EQ(Cell(0, 1), "1.23");

        const std::size_t boxes = m_boxes.size();
        ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
        const KArray<std::int32_t>& keys = Query().GetResultEditing().GetTableEditor().GetKeyColumns();
        EXPECT_EQ(std::vector<std::int32_t>(keys.begin(), keys.end()), (std::vector<std::int32_t>{0, 1, 2}));
        EXPECT_NE(U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldStatus)).find("table in edit mode"),
                  std::string::npos);
        SCellFormat title;
        Grid().GetDataSource()->GetColumnTitle(3, title);
        EXPECT_EQ(title.back_color, kEditTitleBack);
        // Not the grid's text colour, which is white in the Dark theme.
        EXPECT_NE(title.text_color, kDefaultColor);
        EXPECT_LT(qGray(QColorFromColorRef(title.text_color).rgb()), kDarkTextGrayLimit);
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

    // The SQL of the round-trip table on one server: rows 1-6 hold, in v,
    // the empty text, NULL, 'q' with its apostrophes, the word NULL, two
    // blanks and a text that begins with an apostrophe, and in d doubles
    // whose display would round; copy and dcopy are NULL. Every UPDATE the
    // server receives adds a row to edit_round_log.
    struct SRoundTripSql {
        const char16_t* create;
        const char16_t* differing; // the count of rows whose copies differ from the values held
        const char16_t* updates;   // UPDATE statements received
    };

    // The editor's starting text of every cell of v and d, left with Enter
    // as it opened, sends nothing; typed into copy and dcopy it stores the
    // value held, exactly.
    void CheckEditorTextsRoundTrip(const SRoundTripSql& sql) {
        ASSERT_TRUE(RunScript(sql.create));
        ASSERT_TRUE(RunScript(u"SELECT id, v, copy, d, dcopy FROM edit_round ORDER BY id"));
        ASSERT_EQ(ShownRows(), 6);
        const std::size_t boxes = m_boxes.size();
        ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
        EXPECT_EQ(EditorTextOf(0, 1), "''");
        EXPECT_EQ(EditorTextOf(1, 1), "");
        EXPECT_EQ(EditorTextOf(2, 1), "''q''");
        EXPECT_EQ(EditorTextOf(3, 1), "NULL");
        EXPECT_EQ(EditorTextOf(0, 3), "0.30000000000000004");
        for (int row = 0; row < 6; ++row) {
            for (const int column : {1, 3}) {
                Grid().SetCurrentCell(row, column, /*ensure_visible=*/true);
                Grid().setFocus(Qt::MouseFocusReason);
                Pump();
                PressKey(Qt::Key_F2);
                PressKey(Qt::Key_Return);
            }
        }
        EXPECT_EQ(BoxesSince(boxes), "");
        EXPECT_EQ(Column0(sql.updates), "0") << "an editor left as it opened sends nothing";

        ASSERT_TRUE(RunScript(u"SELECT id, v, copy, d, dcopy FROM edit_round ORDER BY id"));
        ASSERT_TRUE(StartModify());
        for (int row = 0; row < 6; ++row) {
            for (const int column : {1, 3}) {
                const std::string text = EditorTextOf(row, column);
                TypeIntoCell(row, column + 1, text.c_str());
            }
        }
        EXPECT_EQ(BoxesSince(boxes), "");
        EXPECT_EQ(Column0(sql.differing), "0") << "each copy holds the value it was typed from";
        EXPECT_EQ(Column0(sql.updates), "10") << "one UPDATE per value that is not NULL";
    }

    // After each case's SET, a text holding backslashes typed into the note
    // of the one row (whose key holds a backslash too, as `key` shows it) is
    // stored as typed: one row updated, read back unchanged.
    struct SBackslashCase {
        const char* name;
        const char16_t* set;
        const char* typed;
    };
    void CheckBackslashesStoredAsTyped(const char16_t* table, const char* key,
                                       std::initializer_list<SBackslashCase> cases) {
        const CString select = CString(u"SELECT k, note FROM ") + table;
        const CString note = CString(u"SELECT note FROM ") + table;
        for (const SBackslashCase& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(RunScript(c.set));
            ASSERT_TRUE(RunScript(select.GetString()));
            ASSERT_EQ(Cell(0, 0), key);
            const std::size_t boxes = m_boxes.size();
            ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
            TypeIntoCell(0, 1, c.typed);
            EXPECT_EQ(BoxesSince(boxes), "") << "one row updated";
            EXPECT_EQ(Column0(note.GetString()), c.typed);
        }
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
    ASSERT_TRUE(RunScript(sql.create));
    ASSERT_EQ(Column0(sql.notes), sql.notes_before);
    ASSERT_TRUE(RunScript(sql.select));
    ASSERT_EQ(ShownRows(), 3);
    ShownSet()->SetColumnDecimals(1, 2);
    ASSERT_EQ(Cell(0, 1), Cell(1, 1));
    const std::size_t boxes = m_boxes.size();
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    const KArray<std::int32_t>& keys = Query().GetResultEditing().GetTableEditor().GetKeyColumns();
    EXPECT_EQ(std::vector<std::int32_t>(keys.begin(), keys.end()), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(EditorTextOf(0, 1), "1.234");
    TypeIntoCell(0, 3, "x");
    EXPECT_EQ(BoxesSince(boxes), "");
    EXPECT_EQ(Column0(sql.notes), "b,x,d");
}

// A script that sets DateStyle = 'SQL, DMY': the dates it writes are read in
// its order (29/02/2024 is the 29th of February), and the grid shows, and
// the editor starts from, the stored values, as the driver reads ISO text;
// an edited date is stored as typed.
TEST_F(EditResultDataPg, ADateStyleSetByTheScriptLeavesDatesShownAndEditedAsStored) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    WriteSetting(kResultsDateFormat, u"yyyy-mm-dd");
    WriteSetting(kResultsTimeFormat, u"hh:mm:ss");
    App().LoadSettings();
    Query().OnSettingsChanged(1);
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_dated;\n"
                          u"CREATE TABLE edit_dated (id int PRIMARY KEY, d date, ts timestamp, note text);\n"
                          u"SET DateStyle = 'SQL, DMY';\n"
                          u"INSERT INTO edit_dated VALUES (1, '29/02/2024', '15/03/2024 10:30:00', 'a');\n"
                          u"SELECT id, d, ts, note FROM edit_dated;\n"));
    const std::vector<std::string> messages = Messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& line) {
        return line.find("DateStyle is ISO, DMY") != line.npos;
    })) << ::testing::PrintToString(messages);
    ASSERT_EQ(ShownRows(), 1);
    EXPECT_EQ(Cell(0, 1), "2024-02-29 00:00:00");
    EXPECT_EQ(Cell(0, 2), "2024-03-15 10:30:00");

    const std::size_t boxes = m_boxes.size();
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    EXPECT_EQ(EditorTextOf(0, 1), "2024-02-29");
    EXPECT_EQ(EditorTextOf(0, 2), "2024-03-15 10:30:00");
    TypeIntoCell(0, 1, "2024-03-01");
    TypeIntoCell(0, 3, "b");
    EXPECT_EQ(BoxesSince(boxes), "");
    EXPECT_EQ(Column0(u"SELECT to_char(d, 'YYYY-MM-DD') || ' ' || to_char(ts, 'YYYY-MM-DD HH24:MI:SS') || ' ' || "
                      u"note FROM edit_dated"),
              "2024-03-01 2024-03-15 10:30:00 b");
    EXPECT_EQ(Column0(u"SHOW DateStyle"), "ISO, DMY");
}

// A unique key over nullable columns is no row key (every column names the
// row); a NULL among the values is named with IS NULL.
TEST_F(EditResultDataPg, ANullKeyIsNamedWithIsNull) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_nullkey;\n"
                          u"CREATE TABLE edit_nullkey (a int, b int, note text, UNIQUE (a, b));\n"
                          u"INSERT INTO edit_nullkey VALUES (1, NULL, 'x'), (1, 2, 'y');\n"));
    ASSERT_TRUE(RunScript(u"SELECT a, b, note FROM edit_nullkey ORDER BY note"));
    const std::size_t boxes = m_boxes.size();
    m_box_answer = IDYES;
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    EXPECT_TRUE(Query().GetResultEditing().GetTableEditor().GetKeyColumns().IsEmpty());
    TypeIntoCell(0, 2, "x2");
    EXPECT_EQ(BoxesSince(boxes).find("Table does not have unique constraints"), 0u) << BoxesSince(boxes);
    EXPECT_EQ(BoxesSince(boxes + 1), "");
    EXPECT_EQ(Column0(u"SELECT note FROM edit_nullkey ORDER BY note"), "x2,y");
}

// Reached as the user does: the grid's context menu from the keyboard.
TEST_F(EditResultDataPg, WithoutAUniqueKeyEveryColumnNamesTheRowAfterTheUserAgrees) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_nokey;\n"
                          u"CREATE TABLE edit_nokey (a int, b text, c double precision);\n"
                          u"INSERT INTO edit_nokey VALUES (1, 'same', NULL), (1, 'same', NULL), (1, 'same', NULL),\n"
                          u"  (2, 'other', 0.5);\n"));
    ASSERT_TRUE(RunScript(u"SELECT a, b, c FROM edit_nokey ORDER BY a"));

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
    EXPECT_TRUE(Query().GetResultEditing().GetTableEditor().GetKeyColumns().IsEmpty());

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

    // Run: the three equal rows would change; the change is rolled back
    // and the user told why.
    ASSERT_TRUE(RunCommand(ID_ONLY_COPY_UPDATE));
    EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_ONLY_COPY_UPDATE).checked);
    TypeIntoCell(1, 1, "new");
    EXPECT_EQ(BoxesSince(boxes),
              "The UPDATE was rolled back and nothing changed: it names more than one row. Rows it would have "
              "changed: 3");
    EXPECT_EQ(Cell(1, 1), "same");
    EXPECT_EQ(Column0(u"SELECT count(*) FROM edit_nokey WHERE b = 'new'"), "0");
}

TEST_F(EditResultDataPg, AResultWithoutTheKeyColumnsDoesNotStart) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript(ForTable(kPgKeyTable.create, u"edit_keys_missing").c_str()));
    ASSERT_TRUE(RunScript(u"SELECT k2, note FROM edit_keys_missing"));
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
    ASSERT_TRUE(RunScript(ForTable(kPgKeyTable.create, kTable).c_str()));
    ASSERT_TRUE(RunScript(ForTable(kPgKeyTable.select, kTable).c_str()));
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

// Two schemas hold a table of one mixed-case name: the edit changes the
// table the server read the rows from, by the session's search path or by
// the name as qualified, and never the other one.
TEST_F(EditResultDataPg, TheEditedTableIsTheOneTheSessionRead) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript(u"DROP SCHEMA IF EXISTS \"S2 Edit\" CASCADE;\n"
                          u"DROP TABLE IF EXISTS public.\"Edit T\";\n"
                          u"CREATE TABLE public.\"Edit T\" (id int PRIMARY KEY, \"Note\" text);\n"
                          u"INSERT INTO public.\"Edit T\" VALUES (1, 'public');\n"
                          u"CREATE SCHEMA \"S2 Edit\";\n"
                          u"CREATE TABLE \"S2 Edit\".\"Edit T\" (id int PRIMARY KEY, \"Note\" text);\n"
                          u"INSERT INTO \"S2 Edit\".\"Edit T\" VALUES (1, 's2');\n"));
    struct SCase {
        const char* name;
        const char16_t* search_path;
        const char16_t* select;
        const char* notes_after; // public's note, then S2 Edit's
    };
    const SCase kCases[] = {
        {"search_path_first", u"SET search_path TO \"S2 Edit\", public", u"SELECT * FROM \"Edit T\"", "public,edited"},
        {"qualified_other", u"SET search_path TO \"S2 Edit\", public", u"SELECT * FROM public.\"Edit T\"", "edited,s2"},
        {"search_path_public", u"SET search_path TO public, \"S2 Edit\"", u"SELECT * FROM \"Edit T\"", "edited,s2"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunScript(u"UPDATE public.\"Edit T\" SET \"Note\" = 'public';\n"
                              u"UPDATE \"S2 Edit\".\"Edit T\" SET \"Note\" = 's2';\n"));
        ASSERT_TRUE(RunScript(c.search_path));
        ASSERT_TRUE(RunScript(c.select));
        const std::size_t boxes = m_boxes.size();
        ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
        TypeIntoCell(0, 1, "edited");
        EXPECT_EQ(BoxesSince(boxes), "");
        EXPECT_EQ(
            Column0(u"SELECT \"Note\" FROM public.\"Edit T\" UNION ALL SELECT \"Note\" FROM \"S2 Edit\".\"Edit T\""),
            c.notes_after);
    }
    ASSERT_TRUE(
        RunScript(u"SET search_path TO public;\nDROP SCHEMA \"S2 Edit\" CASCADE;\nDROP TABLE public.\"Edit T\";"));
}

// Only a primary key, or a unique key over NOT NULL columns without a
// predicate, names one row. Where two rows share the values of a key that
// is none, the edit would change both: it is rolled back, and the grid and
// the table keep their rows.
TEST_F(EditResultDataPg, AKeyThatAllowsTwoEqualRowsIsNoKey) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    struct SCase {
        const char* name;
        const char16_t* create; // of edit_weak, rows 'x' and 'y' the grid shows in that order
        std::vector<std::int32_t> keys;
        const char* boxes;
        const char* notes_after;
    };
    constexpr const char* kNoKey = "Table does not have unique constraints (PRIMARY KEY, UNIQUE, IDENTITY).\r\n"
                                   "Tarvon will use all available columns for UPDATE statement.\r\n"
                                   "Do you want to continue?";
    const std::string undone = std::string(kNoKey) +
                               "|The UPDATE was rolled back and nothing changed: it names more than one row. Rows it "
                               "would have changed: 2";
    const SCase kCases[] = {
        {"nullable_unique",
         u"CREATE TABLE edit_weak (a int UNIQUE, note text);\n"
         u"INSERT INTO edit_weak VALUES (NULL, 'x'), (NULL, 'x'), (1, 'y');",
         {},
         undone.c_str(),
         "x,x,y"},
        {"partial_unique_index",
         u"CREATE TABLE edit_weak (a int NOT NULL, note text);\n"
         u"CREATE UNIQUE INDEX edit_weak_a ON edit_weak (a) WHERE a > 0;\n"
         u"INSERT INTO edit_weak VALUES (0, 'x'), (0, 'x'), (1, 'y');",
         {},
         undone.c_str(),
         "x,x,y"},
        {"not_null_unique_after_a_nullable_one",
         u"CREATE TABLE edit_weak (a int UNIQUE, \"Bk\" int NOT NULL UNIQUE, note text);\n"
         u"INSERT INTO edit_weak VALUES (NULL, 1, 'x'), (NULL, 2, 'x'), (1, 3, 'y');",
         {1},
         "",
         "edited,x,y"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunScript((std::u16string(u"DROP TABLE IF EXISTS edit_weak;\n") + c.create).c_str()));
        ASSERT_TRUE(RunScript(u"SELECT * FROM edit_weak ORDER BY note"));
        const int note = ShownSet()->GetColumnCount() - 1;
        const std::size_t boxes = m_boxes.size();
        m_box_answer = IDYES;
        ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
        const KArray<std::int32_t>& keys = Query().GetResultEditing().GetTableEditor().GetKeyColumns();
        EXPECT_EQ(std::vector<std::int32_t>(keys.begin(), keys.end()), c.keys);
        TypeIntoCell(0, note, "edited");
        EXPECT_EQ(BoxesSince(boxes), c.boxes);
        EXPECT_EQ(Cell(0, note), c.keys.empty() ? "x" : "edited") << "the grid shows what the table holds";
        EXPECT_EQ(Column0(u"SELECT note FROM edit_weak ORDER BY note"), c.notes_after);
    }
    ASSERT_TRUE(RunScript(u"DROP TABLE edit_weak"));
}

// An edit that changed no row says so and the grid keeps the value the
// table holds; a single-precision value names its row although the driver
// hands it over as a double.
TEST_F(EditResultDataPg, AnEditThatChangedNoRowSaysSo) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    struct SCase {
        const char* name;
        const char16_t* create; // of edit_none: the first row shown has note 'x'
        const char* boxes;
        const char* note_after;
    };
    constexpr const char* kNoKey = "Table does not have unique constraints (PRIMARY KEY, UNIQUE, IDENTITY).\r\n"
                                   "Tarvon will use all available columns for UPDATE statement.\r\n"
                                   "Do you want to continue?";
    const std::string no_row = "The UPDATE changed no row: no row of the table holds the values the grid shows. "
                               "The grid keeps them.";
    const SCase kCases[] = {
        {"keyless_with_real",
         u"CREATE TABLE edit_none (a int, f real, g real, note text);\n"
         u"INSERT INTO edit_none VALUES (1, 1.1, 3.4028235e38, 'x'), (2, 0.3, -1e-40, 'y');",
         kNoKey, "edited"},
        {"row_kept_by_a_trigger",
         u"CREATE TABLE edit_none (a int PRIMARY KEY, note text);\n"
         u"CREATE FUNCTION edit_none_keep() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END';\n"
         u"CREATE TRIGGER edit_none_keep BEFORE UPDATE ON edit_none FOR EACH ROW EXECUTE FUNCTION "
         u"edit_none_keep();\n"
         u"INSERT INTO edit_none VALUES (1, 'x'), (2, 'y');",
         no_row.c_str(), "x"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunScript((std::u16string(u"DROP TABLE IF EXISTS edit_none;\n"
                                              u"DROP FUNCTION IF EXISTS edit_none_keep();\n") +
                               c.create)
                                  .c_str()));
        ASSERT_TRUE(RunScript(u"SELECT * FROM edit_none ORDER BY note"));
        const int note = ShownSet()->GetColumnCount() - 1;
        m_box_answer = IDYES;
        const std::size_t boxes = m_boxes.size();
        ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
        TypeIntoCell(0, note, "edited");
        EXPECT_EQ(BoxesSince(boxes), c.boxes);
        EXPECT_EQ(Cell(0, note), c.note_after) << "the grid shows what the table holds";
        EXPECT_EQ(Column0(u"SELECT note FROM edit_none ORDER BY a"), std::string(c.note_after) + ",y");
    }
    ASSERT_TRUE(RunScript(u"DROP TABLE edit_none;\nDROP FUNCTION IF EXISTS edit_none_keep();"));
}

// The user's own open transaction: an edit that would change two rows is
// undone to its savepoint alone, one that changes a row stays in the
// transaction; neither commits nor ends the user's work.
TEST_F(EditResultDataPg, TheUsersOpenTransactionIsNeitherCommittedNorRolledBack) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_tx;\n"
                          u"CREATE TABLE edit_tx (a int, note text);\n"
                          u"INSERT INTO edit_tx VALUES (1, 'same'), (1, 'same'), (2, 'one');"));
    ASSERT_TRUE(RunScript(u"BEGIN;\nINSERT INTO edit_tx VALUES (3, 'mine');"));
    ASSERT_TRUE(RunScript(u"SELECT a, note FROM edit_tx ORDER BY a"));
    m_box_answer = IDYES;
    const std::size_t boxes = m_boxes.size();
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    TypeIntoCell(0, 1, "changed");
    EXPECT_NE(BoxesSince(boxes).find("rolled back"), std::string::npos) << BoxesSince(boxes);
    TypeIntoCell(2, 1, "two");
    EXPECT_EQ(Column0(u"SELECT note FROM edit_tx ORDER BY a, note"), "same,same,two,mine")
        << "the user's row and the one-row edit are there, the two-row edit is not";
    ASSERT_TRUE(RunScript(u"ROLLBACK"));
    EXPECT_EQ(Column0(u"SELECT note FROM edit_tx ORDER BY a, note"), "same,same,one")
        << "the user's rollback takes back all of it: nothing was committed on the way";
    ASSERT_TRUE(RunScript(u"DROP TABLE edit_tx"));
}

// MariaDB: a backslash typed into a cell is stored as typed, in the new value
// and in the key that names the row, whatever the session's sql_mode says of
// backslashes in literals; a SET of the mode in a script counts from the
// next edit on (the mode is asked of the server, not read from the SET),
// also when the SET sits in a dump's executable comment.
TEST_F(EditResultDataMariaDb, ABackslashIsStoredAsTypedUnderTheSessionsSqlMode) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_backslash;\n"
                          u"CREATE TABLE edit_backslash (k VARCHAR(10) PRIMARY KEY, note VARCHAR(20));\n"
                          u"INSERT INTO edit_backslash VALUES (CONCAT('x', CHAR(92), 'y'), 'old');"));
    CheckBackslashesStoredAsTyped(
        u"edit_backslash", "x\\y",
        {
            {"no_backslash_escapes", u"SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')",
             "C:\\temp"},
            {"escapes_again", u"SET @@sql_mode = REPLACE(@@SESSION.sql_mode, 'NO_BACKSLASH_ESCAPES', '')", "C:\\new\\"},
            // As a dump sets it, inside an executable comment.
            {"dump_comment", u"/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */", "D:\\x"},
        });
    ASSERT_TRUE(RunScript(u"DROP TABLE edit_backslash"));
}

// PostgreSQL: a backslash typed into a cell is stored as typed, in the new
// value and in the key that names the row, whether the session's
// standard_conforming_strings is on or a script turned it off (old dumps
// do): with it off, 'C:\temp' would store a tab.
TEST_F(EditResultDataPg, ABackslashIsStoredAsTypedWhateverStandardConformingStrings) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_bs;\n"
                          u"CREATE TABLE edit_bs (k text PRIMARY KEY, note text);\n"
                          u"INSERT INTO edit_bs VALUES ('x' || chr(92) || 'ty', 'old');"));
    CheckBackslashesStoredAsTyped(u"edit_bs", "x\\ty",
                                  {
                                      {"off", u"SET standard_conforming_strings = off", "C:\\temp"},
                                      {"on_again", u"SET standard_conforming_strings = on", "C:\\new\\"},
                                  });
    ASSERT_TRUE(RunScript(u"DROP TABLE edit_bs"));
}

// MariaDB: a unique key over a nullable column is no key either, and a FLOAT
// value names its row.
TEST_F(EditResultDataMariaDb, ANullableUniqueKeyIsNoKeyAndAFloatNamesItsRow) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    struct SCase {
        const char* name;
        const char16_t* create; // of edit_weak
        const char* notes_after;
    };
    const SCase kCases[] = {
        {"nullable_unique",
         u"CREATE TABLE edit_weak (a INT UNIQUE, note VARCHAR(10));\n"
         u"INSERT INTO edit_weak VALUES (NULL, 'x'), (NULL, 'x'), (1, 'y');",
         "x,x,y"},
        {"keyless_with_float",
         u"CREATE TABLE edit_weak (a INT, f FLOAT, note VARCHAR(10));\n"
         u"INSERT INTO edit_weak VALUES (1, 1.1, 'x'), (2, 0.3, 'y');",
         "edited,y"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_weak"));
        ASSERT_TRUE(RunScript(c.create));
        ASSERT_TRUE(RunScript(u"SELECT * FROM edit_weak ORDER BY note"));
        const int note = ShownSet()->GetColumnCount() - 1;
        m_box_answer = IDYES;
        const std::size_t boxes = m_boxes.size();
        ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
        EXPECT_TRUE(Query().GetResultEditing().GetTableEditor().GetKeyColumns().IsEmpty());
        TypeIntoCell(0, note, "edited");
        EXPECT_EQ(Cell(0, note), std::string(c.notes_after).substr(0, std::string(c.notes_after).find(',')));
        EXPECT_EQ(Column0(u"SELECT note FROM edit_weak ORDER BY note"), c.notes_after) << BoxesSince(boxes);
    }
    ASSERT_TRUE(RunScript(u"DROP TABLE edit_weak"));
}

// SQLite's DECIMAL columns hold their fractions: the grid shows each value
// as held, the editor starts from it, and an editor closed with Enter as it
// opened sends no UPDATE (a trigger counts every one that arrives).
TEST_F(EditResultData, SqliteDecimalsAreShownAndEditedAsHeld) {
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_dec;\n"
                          u"DROP TABLE IF EXISTS edit_dec_log;\n"
                          u"CREATE TABLE edit_dec (id INTEGER NOT NULL, line INTEGER NOT NULL, price DECIMAL(10, 2),\n"
                          u"  PRIMARY KEY (id, line));\n"
                          u"CREATE TABLE edit_dec_log (price TEXT);\n"
                          u"CREATE TRIGGER edit_dec_sent AFTER UPDATE ON edit_dec BEGIN\n"
                          u"  INSERT INTO edit_dec_log VALUES (CAST(new.price AS TEXT)); END;\n"
                          u"INSERT INTO edit_dec VALUES (1, 1, 380.52), (1, 2, -0.05), (2, 1, 12);\n"));
    ASSERT_TRUE(RunScript(u"SELECT id, line, price FROM edit_dec ORDER BY id, line"));
    ASSERT_EQ(ShownRows(), 3);
    EXPECT_EQ(Cell(0, 2), "380.52");
    EXPECT_EQ(Cell(1, 2), "-0.05");
    EXPECT_EQ(Cell(2, 2), "12");

    const std::size_t boxes = m_boxes.size();
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    EXPECT_EQ(EditorTextOf(0, 2), "380.52");
    EXPECT_EQ(EditorTextOf(1, 2), "-0.05");
    for (int row = 0; row < 2; ++row) {
        Grid().SetCurrentCell(row, 2, /*ensure_visible=*/true);
        Grid().setFocus(Qt::MouseFocusReason);
        Pump();
        PressKey(Qt::Key_F2);
        PressKey(Qt::Key_Return);
        PressKey(Qt::Key_Down);
    }
    EXPECT_EQ(BoxesSince(boxes), "");
    EXPECT_EQ(Column0(u"SELECT count(*) FROM edit_dec_log"), "0") << "no UPDATE was sent";
    EXPECT_EQ(Column0(u"SELECT group_concat(CAST(price AS TEXT), ' ') FROM edit_dec"), "380.52 -0.05 12");

    // A changed value is sent with every digit typed.
    ASSERT_TRUE(RunScript(u"SELECT id, line, price FROM edit_dec ORDER BY id, line"));
    ASSERT_TRUE(StartModify());
    TypeIntoCell(2, 2, "12.345");
    EXPECT_EQ(BoxesSince(boxes), "");
    EXPECT_EQ(Cell(2, 2), "12.345");
    EXPECT_EQ(Column0(u"SELECT price FROM edit_dec_log"), "12.345");
}

// The demo's prices are shown as the database holds them.
TEST_F(EditResultData, TheDemosPricesKeepTheirFractions) {
    ASSERT_TRUE(RunScript(u"SELECT price, CAST(price AS TEXT) FROM products WHERE price <> CAST(price AS INTEGER) "
                          u"ORDER BY product_id LIMIT 20"));
    ASSERT_GT(ShownRows(), 0);
    for (int row = 0; row < ShownRows(); ++row) {
        EXPECT_EQ(Cell(row, 0), Cell(row, 1)) << "row " << row;
    }
}

// An INTEGER PRIMARY KEY is SQLite's row id under the column's own name:
// the demo's customers and orders are edited by it.
TEST_F(EditResultData, AnIntegerPrimaryKeyNamesTheRowOnSqlite) {
    struct SCase {
        const char* name;
        const char16_t* select; // the key first, the edited text column last
        const char16_t* read_back;
    };
    const SCase kCases[] = {
        {"customers", u"SELECT customer_id, name, notes FROM customers WHERE customer_id IN (2, 3) ORDER BY 1",
         u"SELECT notes FROM customers WHERE customer_id = 2"},
        {"orders", u"SELECT order_id, status, note FROM orders WHERE order_id IN (2, 3) ORDER BY 1",
         u"SELECT note FROM orders WHERE order_id = 2"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunScript(c.select));
        ASSERT_EQ(ShownRows(), 2);
        const std::string other = Cell(1, 2);
        const std::size_t boxes = m_boxes.size();
        ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
        const KArray<std::int32_t>& keys = Query().GetResultEditing().GetTableEditor().GetKeyColumns();
        EXPECT_EQ(std::vector<std::int32_t>(keys.begin(), keys.end()), (std::vector<std::int32_t>{0}));
        TypeIntoCell(0, 2, "edited 'q'");
        EXPECT_EQ(BoxesSince(boxes), "");
        EXPECT_EQ(Column0(c.read_back), "edited 'q'");
        ASSERT_TRUE(RunScript(c.select));
        EXPECT_EQ(Cell(1, 2), other) << "the other row is untouched";
    }
}

// The editor starts from a text that reads back as exactly the value held,
// whatever it holds, and Enter on it as it opened sends nothing.
TEST_F(EditResultData, EditorTextsReadBackAsTheHeldValuesOnSqlite) {
    CheckEditorTextsRoundTrip({
        u"DROP TABLE IF EXISTS edit_round;\n"
        u"DROP TABLE IF EXISTS edit_round_log;\n"
        u"CREATE TABLE edit_round (id INTEGER PRIMARY KEY, v TEXT, copy TEXT, d REAL, dcopy REAL);\n"
        u"CREATE TABLE edit_round_log (n INTEGER);\n"
        u"CREATE TRIGGER edit_round_sent AFTER UPDATE ON edit_round BEGIN\n"
        u"  INSERT INTO edit_round_log VALUES (1); END;\n"
        u"INSERT INTO edit_round VALUES (1, '', NULL, 0.1 + 0.2, NULL), (2, NULL, NULL, 1.7976931348623157e308, "
        u"NULL),\n"
        u"  (3, '''q''', NULL, -1.5e-300, NULL), (4, 'NULL', NULL, 123456789012345678.0, NULL),\n"
        u"  (5, '  ', NULL, NULL, NULL), (6, '''lead', NULL, 2.5, NULL);\n",
        u"SELECT count(*) FROM edit_round WHERE v IS NOT copy OR d IS NOT dcopy",
        u"SELECT count(*) FROM edit_round_log",
    });
}

TEST_F(EditResultDataPg, EditorTextsReadBackAsTheHeldValues) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    CheckEditorTextsRoundTrip({
        u"DROP TABLE IF EXISTS edit_round;\n"
        u"DROP TABLE IF EXISTS edit_round_log;\n"
        u"CREATE TABLE edit_round (id int PRIMARY KEY, v text, copy text, d float8, dcopy float8);\n"
        u"CREATE TABLE edit_round_log (n int);\n"
        u"CREATE OR REPLACE FUNCTION edit_round_count() RETURNS trigger LANGUAGE plpgsql AS\n"
        u"  'BEGIN INSERT INTO edit_round_log VALUES (1); RETURN NULL; END';\n"
        u"CREATE TRIGGER edit_round_sent AFTER UPDATE ON edit_round FOR EACH STATEMENT\n"
        u"  EXECUTE FUNCTION edit_round_count();\n"
        u"INSERT INTO edit_round VALUES (1, '', NULL, 0.1::float8 + 0.2::float8, NULL), (2, NULL, NULL, "
        u"1.7976931348623157e308, "
        u"NULL),\n"
        u"  (3, '''q''', NULL, '-0', NULL), (4, 'NULL', NULL, 123456789012345678, NULL),\n"
        u"  (5, '  ', NULL, NULL, NULL), (6, '''lead', NULL, '-Infinity', NULL);\n",
        // The texts of the doubles tell -0 from 0.
        u"SELECT count(*) FROM edit_round WHERE v IS DISTINCT FROM copy OR d::text IS DISTINCT FROM dcopy::text",
        u"SELECT count(*) FROM edit_round_log",
    });
}

// A refused Modify Data leaves the status field as it was; a table without
// a key on SQLite is edited as on any server: by its row id when the result
// holds it, else by every column once the user agrees, and an edit that
// would change two equal rows is rolled back.
TEST_F(EditResultData, AKeylessSqliteTableIsEditedByItsRowIdOrEveryColumn) {
    ASSERT_TRUE(RunScript(u"DROP TABLE IF EXISTS edit_nokey;\n"
                          u"CREATE TABLE edit_nokey (a INTEGER, b TEXT, r REAL);\n"
                          u"INSERT INTO edit_nokey VALUES (1, 'same', 0.1 + 0.2), (1, 'same', 0.1 + 0.2),\n"
                          u"  (2, 'other', 1.7976931348623157e308);\n"));
    ASSERT_TRUE(RunScript(u"SELECT a, b, r FROM edit_nokey ORDER BY a"));
    const std::string status = U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldStatus));
    m_box_answer = IDNO;
    std::size_t boxes = m_boxes.size();
    EXPECT_FALSE(StartModify());
    EXPECT_EQ(BoxesSince(boxes).find("Table does not have unique constraints"), 0u) << BoxesSince(boxes);
    EXPECT_EQ(U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldStatus)), status);

    m_box_answer = IDYES;
    boxes = m_boxes.size();
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    EXPECT_TRUE(Query().GetResultEditing().GetTableEditor().GetKeyColumns().IsEmpty());
    TypeIntoCell(2, 1, "edited");
    TypeIntoCell(0, 1, "twice");
    EXPECT_EQ(BoxesSince(boxes + 1),
              "The UPDATE was rolled back and nothing changed: it names more than one row. Rows it would have "
              "changed: 2");
    EXPECT_EQ(Column0(u"SELECT group_concat(b, ',') FROM (SELECT b FROM edit_nokey ORDER BY rowid)"),
              "same,same,edited");

    // The row id names one of the two equal rows.
    ASSERT_TRUE(RunScript(u"SELECT rowid, a, b FROM edit_nokey ORDER BY rowid"));
    boxes = m_boxes.size();
    ASSERT_TRUE(StartModify()) << BoxesSince(boxes);
    const KArray<std::int32_t>& keys = Query().GetResultEditing().GetTableEditor().GetKeyColumns();
    EXPECT_EQ(std::vector<std::int32_t>(keys.begin(), keys.end()), (std::vector<std::int32_t>{0}));
    TypeIntoCell(1, 2, "second");
    EXPECT_EQ(BoxesSince(boxes), "");
    EXPECT_EQ(Column0(u"SELECT group_concat(b, ',') FROM (SELECT b FROM edit_nokey ORDER BY rowid)"),
              "same,second,edited");
    ASSERT_TRUE(RunScript(u"DROP TABLE edit_nokey"));
}

// A result without the key columns is refused, and the status field says
// what it said before.
TEST_F(EditResultDataPg, ARefusedModifyDataLeavesTheStatusAsItWas) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript(ForTable(kPgKeyTable.create, u"edit_keys_status").c_str()));
    ASSERT_TRUE(RunScript(u"SELECT k2, note FROM edit_keys_status"));
    const std::string status = U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldStatus));
    const std::size_t boxes = m_boxes.size();
    EXPECT_FALSE(StartModify());
    EXPECT_EQ(BoxesSince(boxes), "Table unique key column(s) not included in query: k1 k3");
    EXPECT_EQ(U8(Query().GetResultTabs().GetInfoFieldText(kInfoFieldStatus)), status);
}

} // namespace
