// The completion list and the parameter tip in the running program: typed
// keys open, narrow, accept and close them; F7, F8 and F9 (and their menu
// entries) list the database's tables, procedures and functions; through all
// of it the script view keeps the focus and the main window stays active.

#include "tests/support/program_fixture.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "dbaccess/dbms_info.h"
#include "dialects/object_cache.h"
#include "dialects/sql_scriptor.h"
#include "editor/speed_typing.h"
#include "foundation/gui/intelli_popups.h"
#include "foundation/settings.h"
#include "foundation/string_functions.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_case.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/dlg_speed_typing.h"

namespace {

class IntelliSenseProgramTest : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The shortcuts file of this test's own folder, not the default one
        // beside the test program, which every test running at the same time
        // would share.
        const std::string speed_typing = m_sandbox.ProgramDir() + "/SpeedType.xml";
        WriteSetting(kGeneralSpeedTypingFile, CString(QString::fromStdString(speed_typing).toStdU16String().c_str()));
        LoadSpeedTypingFile();
        FocusScript();
        SetScriptText(CString());
    }

    void TearDown() override {
        theEditorIntelliList.Hide();
        theIntelliTip.Hide();
        CProgramTest::TearDown();
    }

    static CIntelliList& List() {
        return theEditorIntelliList;
    }
    static const CListCtrlI& Rows() {
        return *theEditorIntelliList.GetListCtrl();
    }
    std::u16string Line(int line = 0) {
        return CString(Script().GetLineText(line), Script().GetLineLength(line)).ToStdString();
    }
    // Keys, with "\t", "\n", "\b" and "\x1b" standing for Tab, Enter,
    // Backspace and Escape.
    void Type(const char* keys) {
        for (const char* key = keys; *key != '\0'; ++key) {
            switch (*key) {
            case '\t':
                QTest::keyClick(Window(), Qt::Key_Tab);
                break;
            case '\n':
                QTest::keyClick(Window(), Qt::Key_Return);
                break;
            case '\b':
                QTest::keyClick(Window(), Qt::Key_Backspace);
                break;
            case '\x1b':
                QTest::keyClick(Window(), Qt::Key_Escape);
                break;
            default:
                QTest::keyClick(Window(), *key);
                break;
            }
            Pump();
        }
    }
    // Keys typed as a person types them, about 165 ms apart: the program's
    // event loop runs in each pause, so whatever it does between keys (a list
    // opening, a timer) happens as it does for the user.
    void TypeAtHumanPace(const char* keys) {
        constexpr int kKeyGapMs = 165;
        for (const char* key = keys; *key != '\0'; ++key) {
            const char one[2] = {*key, '\0'};
            Type(one);
            Pump(kKeyGapMs);
        }
    }
    // The queries a list that opened by itself used to rewrite, typed at a
    // person's pace with the settings' defaults, and a list's item taken by
    // Tab and by Enter.
    // `prefix` begins the name of the table `table` alone.
    void CheckTypingKeepsWhatIsTyped(const std::string& prefix, const std::u16string& table) {
        const std::u16string from = u"select * from " + table;
        const struct {
            const char* name;
            std::string keys;
            std::u16string line; // keyword case aside
        } kCases[] = {
            {"an alias and a dot before its FROM", "select c.name from customers c", u"select c.name from customers c"},
            {"a common table's name after FROM", "with c as (select * from customers) select * from c where",
             u"with c as (select * from customers) select * from c where"},
            {"a column's alias, then a comma", "SELECT 1234567 AS big, 2", u"SELECT 1234567 AS big, 2"},
            {"a one-letter column, a blank and a comma", "select a , b", u"select a , b"},
            {"Tab takes the chosen table", "select * from " + prefix + "\t", from},
            {"Enter takes the chosen table", "select * from " + prefix + "\n", from},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            SetScriptText(CString());
            TypeAtHumanPace(c.keys.c_str());
            EXPECT_EQ(Script().GetLineCount(), 1);
            EXPECT_EQ(CompareNoCase(Line(), c.line), 0) << U8(Line().c_str());
            ExpectFocusKept();
            Type("\x1b");
        }
    }
    void ExpectFocusKept() {
        EXPECT_EQ(QApplication::focusWidget(), &Script()) << "a popup took the focus";
        EXPECT_EQ(QApplication::activeWindow(), &Frame()) << "a popup changed the active window";
    }
    bool EveryRowStartsWith(const char16_t* prefix) {
        for (int row = 0; row < Rows().GetRowCount(); ++row) {
            if (CompareNoCase(Rows().GetRow(row).text.Left(static_cast<int>(TextLength(prefix))).GetString(), prefix) !=
                0) {
                return false;
            }
        }
        return true;
    }
    bool ListHolds(const char16_t* text) {
        for (int row = 0; row < Rows().GetRowCount(); ++row) {
            if (Rows().GetRow(row).text.CompareNoCase(text) == 0) {
                return true;
            }
        }
        return false;
    }
    // Runs a script on the demo database, then empties the script for the
    // typing that follows.
    void RunSetup(const char16_t* script) {
        ASSERT_TRUE(RunScript(CString(script)));
        FocusScript();
        SetScriptText(CString());
    }
    void SetCapitalizeKeywords(bool on) {
        WriteSetting(kEditorCapitalizeKeywords, on ? 1 : 0);
        Script().OnSettingsChanged(1);
    }
};

TEST_F(IntelliSenseProgramTest, TypingOpensNarrowsAndAcceptsTheList) {
    const struct {
        const char* name;
        bool capitalize;
        const char* keys;
        const char16_t* line;   // the script's only line afterwards
        bool open;              // the list shows afterwards
        const char16_t* chosen; // the selected item while open
    } kCases[] = {
        {"two letters open the list", true, "x se", u"x se", true, nullptr},
        {"a third narrows to SELECT", true, "x sel", u"x sel", true, u"SELECT"},
        {"Tab inserts the keyword and no tab", true, "x sel\t", u"x SELECT", false, nullptr},
        {"Tab follows the typed case", false, "x sel\t", u"x select", false, nullptr},
        {"Enter accepts without a line break", true, "x sel\n", u"x SELECT", false, nullptr},
        {"one letter never opens", true, "x s", u"x s", false, nullptr},
        {"Backspace narrows an open list", true, "x selec\b", u"x sele", true, u"SELECT"},
        {"Backspace to one letter closes", true, "x sel\b\b", u"x s", false, nullptr},
        {"Backspace never opens", true, "x sel\x1b\b", u"x se", false, nullptr},
        {"Escape closes", true, "x sel\x1b", u"x sel", false, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetCapitalizeKeywords(c.capitalize);
        SetScriptText(CString());
        Type(c.keys);
        EXPECT_EQ(Script().GetLineCount(), 1);
        EXPECT_EQ(Line(), std::u16string(c.line));
        EXPECT_EQ(List().IsVisible(), c.open);
        if (c.open) {
            // The list starts at the word and holds only what continues it.
            EXPECT_EQ(List().anchor.x, 2);
            EXPECT_EQ(List().anchor.y, 0);
            EXPECT_TRUE(EveryRowStartsWith(u"se"));
            ASSERT_GE(Rows().GetSelectedRow(), 0);
            if (c.chosen != nullptr) {
                EXPECT_EQ(List().current_text.ToStdString(), std::u16string(c.chosen));
            } else {
                EXPECT_EQ(Rows().GetSelectedRow(), 0) << "the first keyword starting with se is selected";
            }
            EXPECT_EQ(List().GetWindow()->pos(), List().GetScreenAnchor());
        }
        ExpectFocusKept();
        Type("\x1b");
    }
    SetCapitalizeKeywords(true);
}

// With the default settings, at a person's pace, the lists that open by
// themselves never rewrite what is typed: only Tab and Enter take their item,
// and none opens where the user names something new. A list asked for with
// Ctrl+Space keeps every accept key of the settings.
TEST_F(IntelliSenseProgramTest, TypingAtHumanPaceKeepsWhatIsTyped) {
    CheckTypingKeepsWhatIsTyped("prod", u"products");

    // Ctrl+Space on a word, then "." takes the table and lists its columns.
    SetScriptText(CString());
    TypeAtHumanPace("select prod");
    Type("\x1b");
    PressKey(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(List().IsVisible());
    EXPECT_EQ(List().current_text.ToStdString(), u"products");
    TypeAtHumanPace(".");
    ASSERT_TRUE(List().IsVisible()) << "the columns of the table taken";
    EXPECT_TRUE(ListHolds(u"unit_cost"));
    TypeAtHumanPace("unit_c\t from products");
    EXPECT_EQ(CompareNoCase(Line(), u"select products.unit_cost from products"), 0) << U8(Line().c_str());
}

TEST_F(IntelliSenseProgramTest, OnlyTabAndEnterTakeAListThatOpenedByItself) {
    const struct {
        const char* name;
        const char* keys;
        bool ask;             // Ctrl+Space before the last key
        const char16_t* line; // keyword case aside
    } kCases[] = {
        {"a blank stays a blank", "x sel ", false, u"x sel "},
        {"a dot stays a dot", "x sel.", false, u"x sel."},
        {"a comma stays a comma", "x sel,", false, u"x sel,"},
        {"a parenthesis stays one", "x sel(", false, u"x sel("},
        {"Ctrl+Space: a blank takes the item", "x sel ", true, u"x select "},
        {"Ctrl+Space: a comma takes the item", "x sel,", true, u"x select,"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString());
        std::string keys(c.keys);
        const std::string last = keys.substr(keys.size() - 1);
        keys.pop_back();
        Type(keys.c_str());
        if (c.ask) {
            Type("\x1b");
            PressKey(Qt::Key_Space, Qt::ControlModifier);
        }
        ASSERT_TRUE(List().IsVisible());
        EXPECT_EQ(List().current_text.ToStdString(), u"SELECT");
        Type(last.c_str());
        EXPECT_EQ(CompareNoCase(Line(), c.line), 0) << U8(Line().c_str());
        Type("\x1b");
    }
}

// Enter after a word the user typed whole ends the line, also while a list
// that opened by itself shows: a one-letter word, or a word that is itself
// one of the list's items. (A word the list completes is taken by Enter, as
// above.)
TEST_F(IntelliSenseProgramTest, EnterAfterAWordTypedWholeEndsTheLine) {
    const struct {
        const char* name;
        const char* before;                // typed up to Enter, the list then open
        const char* after;                 // typed after Enter
        std::vector<std::u16string> lines; // keyword case aside
    } kCases[] = {
        {"a one-letter column after a comma", "select id, p", "from products", {u"select id, p", u"from products"}},
        {"a table typed whole after FROM",
         "select * from products",
         "where 1 = 1",
         {u"select * from products", u"where 1 = 1"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString());
        TypeAtHumanPace(c.before);
        ASSERT_TRUE(List().IsVisible()) << "a list opened by itself";
        EXPECT_FALSE(List().requested);
        Type("\n");
        TypeAtHumanPace(c.after);
        ASSERT_EQ(Script().GetLineCount(), static_cast<int>(c.lines.size())) << U8(Line().c_str());
        for (int line = 0; line < Script().GetLineCount(); ++line) {
            EXPECT_EQ(CompareNoCase(Line(line), c.lines[static_cast<std::size_t>(line)].c_str()), 0)
                << U8(Line(line).c_str());
        }
        Type("\x1b");
    }
}

TEST_F(IntelliSenseProgramTest, NoListOpensWhereANewNameIsTyped) {
    const struct {
        const char* name;
        const char* keys;
        bool open; // a list shows after the keys
    } kCases[] = {
        {"a column's alias after AS", "select 1 as bi", false},
        {"a table's alias", "select * from customers cu", false},
        {"a table's alias after AS", "select * from customers as cu", false},
        {"the alias of a joined table", "select * from orders o join customers cu", false},
        {"the alias of a second table in the FROM list", "select * from orders o, customers cu", false},
        {"the alias of a derived table", "select * from (select 1) cu", false},
        {"the alias of a quoted table", "select * from \"customers\" cu", false},
        {"a common table's name", "with cu", false},
        {"a recursive common table's name", "with recursive cu", false},
        {"the second common table's name", "with a as (select 1), cu", false},
        {"a keyword after the alias", "select * from customers c wh", true},
        {"the next table of the FROM list", "select * from orders o, cu", true},
        {"the query after CREATE ... AS", "create view v as se", true},
        {"the statement after the common tables", "with a as (select 1) se", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString());
        Type(c.keys);
        EXPECT_EQ(List().IsVisible(), c.open);
        Type("\x1b");
    }
}

TEST_F(IntelliSenseProgramTest, ParameterTipMarksTheArgumentBeingTyped) {
    const struct {
        const char* keys;
        bool shown;
        const char16_t* drawn; // the tip with its bold part between '*'
    } kSteps[] = {
        {"select nullif(", true, u"expr nullif (*expr1*, expr2)"},
        {"a,", true, u"expr nullif (expr1, *expr2*)"},
        {"b", true, u"expr nullif (expr1, *expr2*)"},
        {")", false, nullptr},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.keys);
        Type(step.keys);
        ASSERT_EQ(theIntelliTip.IsVisible(), step.shown);
        if (step.shown) {
            EXPECT_EQ(theIntelliTip.GetDrawnText().ToStdString(), std::u16string(step.drawn));
        }
        EXPECT_FALSE(List().IsVisible());
        ExpectFocusKept();
    }
    EXPECT_EQ(Line(), u"SELECT nullif(a,b)");
}

TEST_F(IntelliSenseProgramTest, CtrlClickedColumnsAreInsertedTogether) {
    RunSetup(u"CREATE TABLE t (a INTEGER, b TEXT)");
    Type("select t.");
    ASSERT_TRUE(List().IsVisible());
    ASSERT_EQ(Rows().GetRowCount(), 2);
    EXPECT_EQ(Rows().GetRow(0).text.ToStdString(), u"a");
    EXPECT_EQ(Rows().GetRow(1).text.ToStdString(), u"b");
    QWindow* popup = List().GetWindow()->windowHandle();
    ASSERT_NE(popup, nullptr);
    const QWidget* viewport = Rows().viewport();
    for (int row = 0; row < 2; ++row) {
        const QPoint point = viewport->mapTo(List().GetWindow(), QPoint(20, row * Rows().GetRowHeight() + 4));
        QTest::mouseClick(popup, Qt::LeftButton, Qt::ControlModifier, point);
        Pump();
    }
    EXPECT_EQ(List().GetSelectionCount(), 2);
    ExpectFocusKept();
    Type("\t");
    EXPECT_FALSE(List().IsVisible());
    EXPECT_EQ(Line(), u"SELECT t.a, t.b");
    ExpectFocusKept();
}

TEST_F(IntelliSenseProgramTest, ListCommandsFromKeysAndMenu) {
    RunSetup(u"CREATE TABLE zz_spare (id INTEGER)");
    const struct {
        const char* name;
        Qt::Key key;
        UINT command;
        bool shown;
        const char16_t* holds;
    } kCases[] = {
        {"F7 lists the tables", Qt::Key_F7, ID_LIST_TABLES, true, u"customers"},
        {"F9 lists the functions", Qt::Key_F9, ID_LIST_SYSTEM_FUNCS, true, u"coalesce"},
        {"F8 lists no procedures in SQLite", Qt::Key_F8, ID_LIST_PROCS, false, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (bool by_menu : {false, true}) {
            if (by_menu) {
                ASSERT_TRUE(RunCommand(c.command));
            } else {
                PressKey(c.key);
            }
            ASSERT_EQ(List().IsVisible(), c.shown);
            if (c.shown) {
                EXPECT_TRUE(ListHolds(c.holds));
                EXPECT_EQ(List().trigger, u'l');
            }
            ExpectFocusKept();
            Type("\x1b");
            EXPECT_FALSE(List().IsVisible());
        }
    }
    // F7 on a word picks the first table it begins.
    Type("select * from orde");
    Type("\x1b");
    PressKey(Qt::Key_F7);
    ASSERT_TRUE(List().IsVisible());
    EXPECT_EQ(List().current_text.ToStdString(), u"order_lines");
    PressKey(Qt::Key_Down);
    EXPECT_EQ(List().current_text.ToStdString(), u"order_totals");
    Type("\t");
    EXPECT_EQ(Line(), u"SELECT * FROM order_totals");
}

TEST_F(IntelliSenseProgramTest, TenRowsAtMostAndANarrowDetailColumn) {
    // Twelve tables, and a column whose type name is far wider than the
    // detail column may grow.
    CString script;
    for (int table = 0; table < 12; ++table) {
        CString line;
        line.Format(u"CREATE TABLE many_%02d (id INTEGER);\n", table);
        script += line;
    }
    script +=
        u"CREATE TABLE wide (w A_TYPE_NAME_SO_LONG_THAT_IT_NEEDS_FAR_MORE_THAN_THREE_HUNDRED_PIXELS_TO_SHOW_WHOLE)";
    RunSetup(script.GetString());
    const struct {
        const char* name;
        const char* keys;
        int min_rows;
        bool scroll_bar;
    } kCases[] = {
        {"the tables after FROM show ten rows and a scroll bar", "select * from many_", 12, true},
        {"one column shows one row", "select wide.", 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString());
        Type(c.keys);
        ASSERT_TRUE(List().IsVisible());
        EXPECT_GE(Rows().GetRowCount(), c.min_rows);
        EXPECT_EQ(Rows().GetRowCount() > kIntelliListMaxRows, c.scroll_bar);
        const int shown = std::min(Rows().GetRowCount(), kIntelliListMaxRows);
        EXPECT_EQ(List().GetWindow()->height(), Rows().GetRowHeight() * shown + 4);
        EXPECT_EQ(Rows().verticalScrollBar()->isVisible(), c.scroll_bar);
        EXPECT_LE(Rows().GetColumnWidth(1), kIntelliDetailMaxWidth);
        ExpectFocusKept();
        Type("\x1b");
    }
    EXPECT_EQ(Rows().GetColumnWidth(1), kIntelliDetailMaxWidth) << "the long type name fills the detail column";
}

TEST_F(IntelliSenseProgramTest, NamesShowWholeUpToTheListsLimit) {
    const std::u16string whole = u"a_column_name_of_forty_three_characters_long";
    const std::u16string beginning = u"begins_here_";
    const std::u16string end = u"_and_ends_here";
    const std::u16string too_long = beginning + std::u16string(150, u'x') + end;
    RunSetup((u"CREATE TABLE names_t (id INTEGER, " + whole + u" TEXT, " + too_long + u" TEXT)").c_str());
    Type("select names_t.");
    ASSERT_TRUE(List().IsVisible());
    ASSERT_EQ(Rows().GetRowCount(), 3);
    for (int row = 0; row < Rows().GetRowCount(); ++row) {
        const std::u16string text = Rows().GetRow(row).text.ToStdString();
        const std::u16string shown = Rows().GetShownText(row).toStdU16String();
        SCOPED_TRACE(U8(text.c_str()));
        if (text != too_long) {
            EXPECT_EQ(shown, text) << "shown whole";
            continue;
        }
        EXPECT_NE(shown, text);
        EXPECT_EQ(shown.substr(0, beginning.size()), beginning) << "its beginning shows";
        EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << "its end shows";
    }
    constexpr int kImageAndPadding = 40;
    EXPECT_LE(Rows().GetColumnWidth(0), kIntelliTextMaxWidth + kImageAndPadding) << "the list stops growing";
}

TEST_F(IntelliSenseProgramTest, ListsFollowTheStatementAroundTheCaret) {
    const struct {
        const char* name;
        const char16_t* script; // the caret goes to the end of its first line
        const char* keys;       // typed there; empty: Ctrl+Space
        bool shown;
        std::vector<const char16_t*> holds;
        std::vector<const char16_t*> lacks;
    } kCases[] = {
        {"Ctrl+Space after SELECT: the alias and the columns of the table without one",
         u"SELECT \nFROM orders o, customers",
         "",
         true,
         {u"o", u"email", u"city"},
         {u"ordered_at", u"customers"}},
        {"an alias and a dot: the columns of its table",
         u"SELECT \nFROM orders o",
         "o.",
         true,
         {u"ordered_at", u"status"},
         {u"email"}},
        {"a table and a dot: its columns", u"SELECT ", "customers.", true, {u"email", u"birth_date"}, {u"status"}},
        {"after FROM: the tables and views",
         u"SELECT * ",
         "FROM ",
         true,
         {u"orders", u"customers", u"order_totals", u"customer_sales"},
         {u"SELECT"}},
        {"a word: the keywords and tables it begins",
         u"",
         "x ord",
         true,
         {u"ORDER", u"orders", u"order_lines"},
         {u"customers"}},
        {"a short keyword offers nothing", u"", "x as", false, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString(c.script));
        Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
        if (c.keys[0] == '\0') {
            PressKey(Qt::Key_Space, Qt::ControlModifier);
        } else {
            Type(c.keys);
        }
        ASSERT_EQ(List().IsVisible(), c.shown);
        for (const char16_t* item : c.holds) {
            EXPECT_TRUE(ListHolds(item)) << QString::fromUtf16(item).toStdString();
        }
        for (const char16_t* item : c.lacks) {
            EXPECT_FALSE(ListHolds(item)) << QString::fromUtf16(item).toStdString();
        }
        ExpectFocusKept();
        Type("\x1b");
    }
}

TEST_F(IntelliSenseProgramTest, QuotedAndQualifiedTablesLendTheirAliasesTheirColumns) {
    RunSetup(u"CREATE TABLE \"MixedCase\" (\"Mixed Id\" INTEGER, label TEXT);\n"
             u"CREATE TABLE \"Order Items\" (item_id INTEGER, order_id INTEGER REFERENCES orders (order_id));");
    const struct {
        const char* name;
        const char16_t* script; // the caret goes to the end of its first line
        const char* keys;
        std::vector<const char16_t*> holds;
    } kCases[] = {
        {"the alias of a double-quoted table", u"SELECT \nFROM \"MixedCase\" m", "m.", {u"label", u"Mixed Id"}},
        {"the alias of a double-quoted table after AS", u"SELECT \nFROM \"MixedCase\" AS m", "m.", {u"label"}},
        {"the alias of a schema-qualified table", u"SELECT \nFROM main.customers c", "c.", {u"email"}},
        {"the alias of a quoted schema-qualified table", u"SELECT \nFROM \"main\".\"MixedCase\" m", "m.", {u"label"}},
        {"JOIN after a double-quoted table: its alias", u"SELECT * FROM \"Order Items\" oi", " JOIN ", {u"oi"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString(c.script));
        Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
        Type(c.keys);
        ASSERT_TRUE(List().IsVisible());
        for (const char16_t* item : c.holds) {
            EXPECT_TRUE(ListHolds(item)) << U8(item);
        }
        Type("\x1b");
    }
}

TEST_F(IntelliSenseProgramTest, AColumnNameWithABlankIsInsertedQuoted) {
    RunSetup(u"CREATE TABLE odd (\"two words\" INTEGER)");
    Type("select odd.tw");
    ASSERT_TRUE(List().IsVisible());
    EXPECT_EQ(List().current_text.ToStdString(), u"two words");
    Type("\t");
    const std::u16string line = Line();
    ASSERT_EQ(line.size(), std::u16string(u"SELECT odd.").size() + 11);
    EXPECT_EQ(line.substr(0, 11), u"SELECT odd.");
    EXPECT_EQ(line.substr(12, 9), u"two words");
    EXPECT_NE(line[11], u't') << "the name is quoted";
}

TEST_F(IntelliSenseProgramTest, SpeedTypingShortcutsExpandInTheScript) {
    CString error;
    ASSERT_TRUE(SaveSpeedTypingFile({{CString(u"sel(t, c)"), CString(u"SELECT $(c) FROM $(t)")},
                                     {CString(u"ssf"), CString(u"SELECT * FROM ^ WHERE 1 = 1")}},
                                    GetSpeedTypingPath(), error));
    const struct {
        const char* name;
        const char* keys;
        const char16_t* line;
        const char16_t* selected;
    } kCases[] = {
        {"a call is replaced with both fields filled", "sel(Orders, Id)", u"SELECT Id FROM Orders", u""},
        {"the bare name of a shortcut with parameters stays", "sel ", u"sel ", u""},
        {"the list's entry expands with its caret mark selected", "ss\t", u"SELECT * FROM ^ WHERE 1 = 1", u"^"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString());
        Type(c.keys);
        EXPECT_EQ(Line(), std::u16string(c.line));
        CString selected;
        Script().GetSelectedText(selected);
        EXPECT_EQ(selected.ToStdString(), std::u16string(c.selected));
        ExpectFocusKept();
        Type("\x1b");
    }
}

TEST_F(IntelliSenseProgramTest, SpeedTypingDialogEditsAndSavesTheTable) {
    std::vector<SpeedTypingRow> rows;
    for (int entry = 0; entry < 120; ++entry) {
        CString name;
        name.Format(u"st%03d", entry);
        rows.emplace_back(name, CString(u"SELECT ") + name);
    }
    CString error;
    const CString path = GetSpeedTypingPath();
    ASSERT_TRUE(SaveSpeedTypingFile(rows, path, error));
    int shown_rows = 0;
    // The dialog is modal: it is worked on from the event loop it runs.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDlgSpeedTyping*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "the Speed Typing dialog did not open";
            QApplication::activeModalWidget()->close();
            return;
        }
        shown_rows = dialog->GetGrid()->GetDataSource()->GetRowCount();
        KStringTable& table = dialog->GetTable();
        table.SetCell(0, 0, u"");          // a shortcut emptied: dropped
        table.SetCell(120, 0, u"new (x)"); // typed into an empty row
        table.SetCell(120, 1, u"SELECT $(x)");
        table.SetCell(121, 1, u"a text alone"); // no shortcut: dropped
        dialog->GetSaveButton()->click();
    });
    ASSERT_TRUE(RunCommand(ID_SPEED_TYPING));
    EXPECT_EQ(shown_rows, 150);
    EXPECT_EQ(theSpeedTypingMap.GetCount(), 120u);
    EXPECT_EQ(theSpeedTypingMap.FindByName(u"st000"), nullptr);
    ASSERT_NE(theSpeedTypingMap.FindByName(u"new"), nullptr);
    LoadSpeedTypingFile(path);
    EXPECT_EQ(theSpeedTypingMap.GetCount(), 120u) << "the file holds what the table holds";
    const SDbObject* added = theSpeedTypingMap.FindByName(u"new");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(CString(added->parent).ToStdString(), u"(x)");
    EXPECT_TRUE(m_boxes.empty());
}

// The dialog's grid shows both columns with the entries' text; a table with
// every shortcut emptied asks before it replaces the file's entries, and No
// keeps the file as it was.
TEST_F(IntelliSenseProgramTest, SpeedTypingDialogShowsItsEntriesAndNeverSavesAnEmptyTableUnasked) {
    CString error;
    const CString path = GetSpeedTypingPath();
    ASSERT_TRUE(SaveSpeedTypingFile(
        {{CString(u"sf"), CString(u"SELECT * FROM ")}, {CString(u"ob"), CString(u"ORDER BY ")}}, path, error));
    std::ifstream before_stream(U8(path));
    const std::string before((std::istreambuf_iterator<char>(before_stream)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(before.empty());
    int columns = -1;
    int first_width = -1;
    std::string first_cells;
    bool stayed_open = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDlgSpeedTyping*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "the Speed Typing dialog did not open";
            QApplication::activeModalWidget()->close();
            return;
        }
        CGridWnd& grid = *dialog->GetGrid();
        columns = grid.GetVisibleColumnCount();
        first_width = columns > 0 ? grid.GetColumnWidth(0) : 0;
        first_cells = U8(grid.GetCellText(0, 0)) + "|" + (columns > 1 ? U8(grid.GetCellText(0, 1)) : "");
        // Every shortcut emptied, then Save: the box answers No.
        dialog->GetTable().SetCell(0, 0, u"");
        dialog->GetTable().SetCell(1, 0, u"");
        dialog->GetSaveButton()->click();
        stayed_open = dialog->isVisible();
        dialog->reject();
    });
    m_box_answer = IDNO;
    ASSERT_TRUE(RunCommand(ID_SPEED_TYPING));
    EXPECT_EQ(columns, 2) << "the grid shows the Shortcut and Substitution Value columns";
    EXPECT_GT(first_width, 0);
    EXPECT_EQ(first_cells, "ob|ORDER BY ");
    ASSERT_EQ(m_boxes.size(), 1u) << "Save asked nothing before it emptied the file";
    EXPECT_NE(U8(m_boxes.front()).find("holds 2"), std::string::npos) << U8(m_boxes.front());
    EXPECT_TRUE(stayed_open);
    std::ifstream after_stream(U8(path));
    const std::string after((std::istreambuf_iterator<char>(after_stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before) << "the file keeps its entries";
    EXPECT_EQ(theSpeedTypingMap.GetCount(), 2u);
}

// Completion over the object cache a live server's catalog fills: what the
// statement around the caret offers, objects described on first use through
// the connection, the objects of a schema the cache does not hold, and the
// join conditions of the foreign keys (read when first asked for where the
// cache load leaves them).
using IntelliSensePg = IntelliSenseProgramTest;

// PostgreSQL keeps its procedures among its functions: F8 lists both, the
// procedure a CALL runs and the function a SELECT does.
TEST_F(IntelliSensePg, ListProceduresListsTheRoutinesOfTheSchema) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    const std::string procedure = "tw_touch_" + std::to_string(getpid());
    const std::string function = "tw_twice_" + std::to_string(getpid());
    ASSERT_TRUE(RunScript("CREATE PROCEDURE " + procedure + "() LANGUAGE sql AS 'SELECT 1';\nCREATE FUNCTION " +
                          function + "(n int) RETURNS int LANGUAGE sql AS 'SELECT 2 * n';"));
    FocusScript();
    SetScriptText(CString());
    PressKey(Qt::Key_F8);
    const bool shown = List().IsVisible();
    const bool lists_procedure = shown && ListHolds(U16(procedure).c_str());
    const bool lists_function = shown && ListHolds(U16(function).c_str());
    Type("\x1b");
    EXPECT_TRUE(RunScript("DROP PROCEDURE " + procedure + ";\nDROP FUNCTION " + function + ";"));
    ASSERT_TRUE(shown) << "F8 showed no list";
    EXPECT_TRUE(lists_procedure);
    EXPECT_TRUE(lists_function);
}

class IntelliSenseLiveCache : public IntelliSenseProgramTest {
protected:
    struct SServerNames {
        std::u16string setup;        // makes the tables, the other schema's table and a procedure
        std::u16string other;        // a schema (database) whose objects the cache does not hold
        std::u16string quoted_city;  // the column "home city" as the dialect quotes it
        std::u16string quoted_items; // the table "Order Items" as the dialect quotes it
        bool procedures;             // the cache holds procedures (CALL lists them)
    };
    void CheckLiveCompletion(const SServerNames& names) {
        FocusScript();
        RunSetup(names.setup.c_str());
        ASSERT_TRUE(m_boxes.empty()) << U8(m_boxes.front().GetString());
        // With the settings' defaults, the alias of another schema's table
        // stands for that table, which the cache does not hold yet.
        SetScriptText(CString(u"SELECT \nFROM ") + CString(names.other.c_str()) + u".invoices_cx i");
        Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
        Type("i.");
        ASSERT_TRUE(List().IsVisible()) << "the alias of another schema's table";
        EXPECT_TRUE(ListHolds(u"id"));
        Type("\x1b");
        WriteSetting(kEditorIntelliSenseSchemas, 1);
        Script().OnSettingsChanged(1);
        // The cache is read by the first completion.
        Type("x ord");
        Type("\x1b");
        SetScriptText(CString());
        CSQLScriptor* dialect = Query().GetConnection().GetDialect();
        ASSERT_NE(dialect, nullptr);
        // Completion reads (and notes what it learns on) the copy published
        // when the load ended.
        const std::shared_ptr<const KObjectSnapshot> published = dialect->Objects.GetPublished();
        ASSERT_NE(published, nullptr);
        const SDbObject* orders = published->FindByName(u"orders_cx");
        ASSERT_NE(orders, nullptr) << "the cache holds the new table";
        EXPECT_TRUE(IsEmptyText(orders->signature)) << "the cache load reads no columns";
        // The schema (database) the cache was loaded for.
        const std::string current = U8(orders->owner);
        const std::string other = U8(names.other.c_str());

        const struct {
            const char* name;
            const char16_t* script; // the caret goes to the end of its first line
            std::string keys;       // typed there; empty: Ctrl+Space
            std::vector<std::u16string> holds;
            std::vector<std::u16string> lacks;
            bool join_first = false; // the first row is a join condition
        } kCases[] = {
            {"Ctrl+Space after SELECT: the alias and the columns of the table without one",
             u"SELECT \nFROM orders_cx o, customers_cx",
             "",
             {u"o", u"email", u"home city"},
             {u"status", u"customers_cx"}},
            {"an alias and a dot: its table's columns, described on first use",
             u"SELECT \nFROM orders_cx o",
             "o.",
             {u"status", u"customer_id"},
             {u"email"}},
            {"the current schema and a dot: its objects",
             u"SELECT * FROM ",
             current + ".",
             {u"orders_cx", u"customers_cx"},
             {u"invoices_cx"}},
            {"another schema and a dot: its objects, loaded on first use",
             u"SELECT * FROM ",
             other + ".",
             {u"invoices_cx"},
             {u"orders_cx"}},
            {"after JOIN: the join conditions of the foreign keys first",
             u"SELECT * FROM orders_cx o",
             " JOIN ",
             {u" lines_cx ON lines_cx.order_id = o.id", u" customers_cx ON customers_cx.id = o.customer_id"},
             {},
             true},
            {"ord: ORDER and the tables it begins", u"", "x ord", {u"ORDER", u"orders_cx"}, {u"customers_cx"}},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            SetScriptText(CString(c.script));
            Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
            if (c.keys.empty()) {
                PressKey(Qt::Key_Space, Qt::ControlModifier);
            } else {
                Type(c.keys.c_str());
            }
            ASSERT_TRUE(List().IsVisible());
            for (const std::u16string& item : c.holds) {
                EXPECT_TRUE(ListHolds(item.c_str())) << U8(item.c_str());
            }
            for (const std::u16string& item : c.lacks) {
                EXPECT_FALSE(ListHolds(item.c_str())) << U8(item.c_str());
            }
            if (c.join_first) {
                EXPECT_EQ(Rows().GetRow(0).text.Left(1).ToStdString(), u" ") << U8(Rows().GetRow(0).text.GetString());
            }
            ExpectFocusKept();
            Type("\x1b");
        }
        // A quoted table's foreign key gives its join condition.
        SetScriptText(CString((u"SELECT * FROM " + names.quoted_items + u" oi").c_str()));
        Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
        Type(" JOIN ");
        ASSERT_TRUE(List().IsVisible());
        EXPECT_TRUE(ListHolds(u" orders_cx ON orders_cx.id = oi.order_id"));
        Type("\x1b");

        const std::u16string signature = orders->signature != nullptr ? orders->signature : u"";
        EXPECT_NE(signature.find(u"status|"), std::u16string::npos) << "described once, kept in the cache";

        if (names.procedures) {
            SetScriptText(CString());
            Type("CALL ");
            ASSERT_TRUE(List().IsVisible());
            EXPECT_TRUE(ListHolds(u"archive_cx"));
            EXPECT_FALSE(ListHolds(u"orders_cx")) << "only routines after CALL";
            Type("\x1b");
        }

        // A column with a blank in its name is inserted quoted.
        SetScriptText(CString(u"SELECT "));
        Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
        Type("customers_cx.ho");
        ASSERT_TRUE(List().IsVisible());
        EXPECT_EQ(List().current_text.ToStdString(), u"home city");
        Type("\t");
        EXPECT_EQ(Line(), u"SELECT customers_cx." + names.quoted_city);
    }
};

using IntelliSenseLiveCachePg = IntelliSenseLiveCache;
using IntelliSenseLiveCacheMariaDb = IntelliSenseLiveCache;

TEST_F(IntelliSenseLiveCachePg, CompletionReadsTheServersCatalog) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    CheckLiveCompletion({u"DROP TABLE IF EXISTS \"Order Items\", lines_cx, orders_cx, customers_cx CASCADE;\n"
                         u"CREATE TABLE customers_cx (id int PRIMARY KEY, email text, \"home city\" text);\n"
                         u"CREATE TABLE orders_cx (id int PRIMARY KEY, customer_id int REFERENCES customers_cx (id),"
                         u" status text);\n"
                         u"CREATE TABLE lines_cx (order_id int REFERENCES orders_cx (id), product text);\n"
                         u"CREATE TABLE \"Order Items\" (order_id int REFERENCES orders_cx (id), qty int);\n"
                         u"CREATE SCHEMA IF NOT EXISTS sales_cx;\n"
                         u"CREATE TABLE IF NOT EXISTS sales_cx.invoices_cx (id int);\n",
                         u"sales_cx", u"\"home city\"", u"\"Order Items\"", false});
}

// The server's own functions (big5_to_euc_tw, ...) are in the lists too.
TEST_F(IntelliSenseLiveCachePg, TypingAtHumanPaceKeepsWhatIsTyped) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    FocusScript();
    RunSetup(u"CREATE TABLE IF NOT EXISTS typing_cx (id int)");
    CheckTypingKeepsWhatIsTyped("typing_c", u"typing_cx");
}

// A table written with its schema, which is not on the search path, beside a
// table of the same name in the schema that is: the alias of the first, and
// the first's own qualified name, list its columns and never the other's,
// however the statement is written and whether the list opens by itself
// after the dot or is asked for with Ctrl+Space.
TEST_F(IntelliSenseLiveCachePg, ASchemaQualifiedTableListsItsOwnColumnsNotTheSearchPathsTwin) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    FocusScript();
    RunSetup(u"DROP SCHEMA IF EXISTS sales_qx CASCADE;\n"
             u"DROP TABLE IF EXISTS invoices_qx;\n"
             u"CREATE SCHEMA sales_qx;\n"
             u"CREATE TABLE sales_qx.invoices_qx (invoice_no int, customer_ref text, amount_due numeric);\n"
             u"CREATE TABLE invoices_qx (decoy_id int, decoy_note text);\n");
    ASSERT_TRUE(m_boxes.empty()) << U8(m_boxes.front().GetString());
    const std::vector<const char16_t*> kSales = {u"invoice_no", u"customer_ref", u"amount_due"};
    const std::vector<const char16_t*> kDecoy = {u"decoy_id", u"decoy_note"};
    const struct {
        const char* name;
        const char16_t* script; // '|' marks the caret
        const char* keys;       // typed there, one key at a time
        bool ask;               // then Escape and Ctrl+Space
        bool search_path;       // the table on the search path is meant
    } kCases[] = {
        {"typed from the start", u"|", "SELECT * FROM sales_qx.invoices_qx i WHERE i.", false, false},
        {"Ctrl+Space after the dot", u"SELECT * FROM sales_qx.invoices_qx i WHERE i.|", "", true, false},
        {"Ctrl+Space in the column's first letters", u"SELECT * FROM sales_qx.invoices_qx i WHERE i.cu|", "", true,
         false},
        {"names in other cases", u"SELECT * FROM Sales_Qx.Invoices_Qx i WHERE |", "i.", false, false},
        {"the alias after AS", u"SELECT * FROM sales_qx.invoices_qx AS i WHERE |", "i.", false, false},
        {"the alias before its FROM", u"SELECT | FROM sales_qx.invoices_qx i", "i.", false, false},
        {"the statement over three lines", u"SELECT *\n  FROM sales_qx.invoices_qx i\n WHERE |", "i.", false, false},
        {"a script whose statement before has the same alias for the twin",
         u"SELECT 1;\nSELECT * FROM invoices_qx i WHERE i.decoy_id = 1;\nSELECT * FROM sales_qx.invoices_qx i WHERE "
         u"|;\nSELECT 2;",
         "i.", false, false},
        {"the statement ending on the caret's line", u"SELECT * FROM sales_qx.invoices_qx i WHERE |;", "i.", false,
         false},
        {"the statement beginning on the line after one with the same alias",
         u"SELECT * FROM invoices_qx i; SELECT * FROM sales_qx.invoices_qx i WHERE |", "i.", false, false},
        {"the qualified name and a dot", u"SELECT * FROM sales_qx.invoices_qx WHERE |", "sales_qx.invoices_qx.", false,
         false},
        {"without the schema: the table on the search path", u"SELECT * FROM invoices_qx i WHERE |", "i.", false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CString script(c.script);
        const int caret = script.Find(u'|');
        ASSERT_GE(caret, 0);
        SetScriptText(script.Left(caret) + script.Mid(caret + 1));
        CString before = script.Left(caret);
        const int line_start = before.ReverseFind(u'\n') + 1;
        const int line = before.Remove(u'\n');
        Script().MoveCaretClamped(STextPos{caret - line_start, line});
        Type(c.keys);
        if (c.ask) {
            Type("\x1b");
            PressKey(Qt::Key_Space, Qt::ControlModifier);
        }
        ASSERT_TRUE(List().IsVisible());
        for (const char16_t* column : c.search_path ? kDecoy : kSales) {
            EXPECT_TRUE(ListHolds(column)) << U8(column);
        }
        for (const char16_t* column : c.search_path ? kSales : kDecoy) {
            EXPECT_FALSE(ListHolds(column)) << U8(column);
        }
        ExpectFocusKept();
        Type("\x1b");
    }
    // Asked for in the column's first letters, the list chooses the column
    // they begin, and Tab takes it.
    SetScriptText(CString(u"SELECT * FROM sales_qx.invoices_qx i WHERE i.cu"));
    Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
    PressKey(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(List().IsVisible());
    EXPECT_EQ(List().current_text.ToStdString(), u"customer_ref");
    Type("\t");
    EXPECT_EQ(Line(), u"SELECT * FROM sales_qx.invoices_qx i WHERE i.customer_ref");
}

// Two schemas whose names differ only in case, neither on the search path:
// a schema written bare is the one the server folds it to (lower case), a
// quoted one keeps its case, and each lists its own table's columns and its
// own objects.
TEST_F(IntelliSenseLiveCachePg, ASchemaNameIsReadAsTheServerFoldsIt) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    FocusScript();
    RunSetup(u"DROP SCHEMA IF EXISTS sales_fx CASCADE;\n"
             u"DROP SCHEMA IF EXISTS \"Sales_Fx\" CASCADE;\n"
             u"CREATE SCHEMA sales_fx;\n"
             u"CREATE SCHEMA \"Sales_Fx\";\n"
             u"CREATE TABLE sales_fx.invoices_fx (lower_no int);\n"
             u"CREATE TABLE sales_fx.only_lower_fx (n int);\n"
             u"CREATE TABLE \"Sales_Fx\".invoices_fx (mixed_no int);\n"
             u"CREATE TABLE \"Sales_Fx\".only_mixed_fx (n int);\n");
    ASSERT_TRUE(m_boxes.empty()) << U8(m_boxes.front().GetString());
    // Schema entries in the lists: a schema's name and a dot list its objects.
    WriteSetting(kEditorIntelliSenseSchemas, 1);
    Script().OnSettingsChanged(1);
    const struct {
        const char* name;
        const char16_t* script; // the caret goes to its end
        const char* keys;
        bool lower; // the lower-case schema is meant
        const char16_t* own;
        const char16_t* other;
    } kCases[] = {
        {"alias of a bare schema's table", u"SELECT * FROM sales_fx.invoices_fx i WHERE ", "i.", true, u"lower_no",
         u"mixed_no"},
        {"alias of a bare schema in capitals", u"SELECT * FROM SALES_FX.invoices_fx i WHERE ", "i.", true, u"lower_no",
         u"mixed_no"},
        {"alias of a quoted schema's table", u"SELECT * FROM \"Sales_Fx\".invoices_fx i WHERE ", "i.", false,
         u"mixed_no", u"lower_no"},
        {"a bare schema and a dot", u"SELECT * FROM ", "Sales_Fx.", true, u"only_lower_fx", u"only_mixed_fx"},
        {"a quoted schema and a dot", u"SELECT * FROM ", "\"Sales_Fx\".", false, u"only_mixed_fx", u"only_lower_fx"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetScriptText(CString(c.script));
        Script().MoveCaretClamped(STextPos{Script().GetLineLength(0), 0});
        Type(c.keys);
        ASSERT_TRUE(List().IsVisible());
        EXPECT_TRUE(ListHolds(c.own)) << U8(c.own);
        EXPECT_FALSE(ListHolds(c.other)) << U8(c.other);
        ExpectFocusKept();
        Type("\x1b");
    }
}

TEST_F(IntelliSenseLiveCacheMariaDb, CompletionReadsTheServersCatalog) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::u16string scratch = Utf8ToUtf16(mariadb.scratch_database);
    CheckLiveCompletion({u"DROP TABLE IF EXISTS `Order Items`, lines_cx, orders_cx, customers_cx;\n"
                         u"DROP PROCEDURE IF EXISTS archive_cx;\n"
                         u"CREATE TABLE customers_cx (id int PRIMARY KEY, email text, `home city` text);\n"
                         u"CREATE TABLE orders_cx (id int PRIMARY KEY, customer_id int, status text,"
                         u" FOREIGN KEY (customer_id) REFERENCES customers_cx (id));\n"
                         u"CREATE TABLE lines_cx (order_id int, product text,"
                         u" FOREIGN KEY (order_id) REFERENCES orders_cx (id));\n"
                         u"CREATE TABLE `Order Items` (order_id int, qty int,"
                         u" FOREIGN KEY (order_id) REFERENCES orders_cx (id));\n"
                         u"CREATE PROCEDURE archive_cx() SELECT 1;\n"
                         u"CREATE TABLE IF NOT EXISTS " +
                             scratch + u".invoices_cx (id int);\n",
                         scratch, u"`home city`", u"`Order Items`", true});
}

} // namespace
