// Template parameters: texts with placeholders, the rows collected from them,
// the values filled in and the replaced texts; dates through each dialect's
// literal; and the dialog itself offscreen: its grid, the OK listener that
// keeps it open, the GenerateOnly box, an editor view's lines replaced and
// the place it reopens at.

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "editor/text_buffer.h"
#include "foundation/date_time.h"
#include "grid/cell_editors.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"
#include "windows/dlg_template_params.h"
#include "windows/template_params.h"

namespace {

// One collected parameter in UTF-8, so that tables can state expectations as plain literals. The
// defaulted comparison covers all four fields, so a wrong flag word fails a row just as a wrong
// name does.
struct SRow {
    std::string name;
    std::string type;
    std::string value;
    int flags;
    friend bool operator==(const SRow&, const SRow&) = default;
};

// gtest finds this by argument-dependent lookup when an expectation fails, so it has to stay in
// the same namespace as SRow.
std::ostream& operator<<(std::ostream& out, const SRow& row) {
    return out << "{" << row.name << ", " << row.type << ", " << row.value << ", " << row.flags << "}";
}

// Runs the collector on a fresh list and converts each entry to an SRow. A text without
// placeholders gives an empty vector, which is how the tables express "nothing was recognised".
std::vector<SRow> Collect(const std::u16string& text) {
    std::vector<STemplateParam> params;
    CollectTemplateParams(text, params);
    std::vector<SRow> rows;
    for (const STemplateParam& param : params) {
        rows.push_back({U8(param.name), U8(param.type), U8(param.value), param.flags});
    }
    return rows;
}

// The text with its placeholders replaced by the substitutions of the
// collected values, as OK does.
std::string Replace(const std::u16string& text, CSQLScriptor* dialect = nullptr) {
    // Collects anew from the same text, so each value replaced here is the one written in the
    // placeholder itself.
    std::vector<STemplateParam> params;
    CollectTemplateParams(text, params);
    std::vector<CString> names;
    std::vector<CString> substitutions;
    // Both lists are filled in one pass because they are parallel: the substitution at an index
    // belongs to the name at that index.
    for (const STemplateParam& param : params) {
        names.push_back(param.name);
        substitutions.push_back(TemplateParamSubstitution(param, dialect, -1));
    }
    // Placeholders are matched to the list by name, ignoring case. For "<n,int,1> + <N,int,2>" the
    // list holds only n with 1, so both places become 1.
    return U8(ReplaceTemplatePlaceholders(text, names, substitutions));
}

// Each case checks the parsed row and the final text separately, since the row keeps the value as
// typed and quoting happens only in the substitution. For <n,varchar,'it''s'> the row keeps the
// quotes; the substitution drops the outer pair, doubles each apostrophe left in it''s and quotes
// again, giving 'it''''s'. Blanks around a type are trimmed but those leading a value are kept, as
// in " O'Brien". 131072 is 0x20000, the bit that turns an empty value into DEFAULT instead of
// NULL.
TEST(TemplateParams, TextToRowsToReplacedText) {
    const struct {
        const char* name;
        std::u16string text;
        std::vector<SRow> rows;
        std::string replaced;
    } cases[] = {
        {"text is quoted", u"WHERE n = <n,varchar,abc>", {{"n", "varchar", "abc", 0}}, "WHERE n = 'abc'"},
        {"apostrophe doubled", u"<n, varchar(20), O'Brien>", {{"n", "varchar(20)", " O'Brien", 0}}, "' O''Brien'"},
        {"quoted value keeps one pair", u"<n,varchar,'it''s'>", {{"n", "varchar", "'it''s'", 0}}, "'it''''s'"},
        {"empty is NULL", u"VALUES (<id,int,>)", {{"id", "int", "", 0}}, "VALUES (NULL)"},
        {"empty is DEFAULT with 0x20000",
         u"VALUES (<131072|id,int,>)",
         {{"id", "int", "", 0x20000}},
         "VALUES (DEFAULT)"},
        {"flags in hex", u"<0x20000|t,varchar,>", {{"t", "varchar", "", 0x20000}}, "DEFAULT"},
        {"NULL typed into text stays NULL", u"<t,varchar,null>", {{"t", "varchar", "null", 0}}, "null"},
        {"quoted NULL is text", u"<t,varchar,'NULL'>", {{"t", "varchar", "'NULL'", 0}}, "'NULL'"},
        {"number kept as typed", u"<n,int,42>", {{"n", "int", "42", 0}}, "42"},
        {"non-date kept as typed", u"<d,date,soon>", {{"d", "date", "soon", 0}}, "soon"},
        {"name and value", u"<x,5>", {{"x", "", "5", 0}}, "5"},
        {"name alone", u"<x>", {{"x", "", "", 0}}, "NULL"},
        {"value holds a comma", u"<n,varchar,a,b>", {{"n", "varchar", "a,b", 0}}, "'a,b'"},
        {"flags before the bar, marked", u"<512|n,char,x>", {{"n", "char", "x", 0x200}}, "'x'"},
        {"same name twice is one row", u"<n,int,1> + <N,int,2>", {{"n", "int", "1", 0}}, "1 + 1"},
        {"unclosed < left alone", u"a < b, c", {}, "a < b, c"},
        {"unclosed then a placeholder", u"x <y <n,int,3>", {{"n", "int", "3", 0}}, "x <y 3"},
        {"line feed ends the first token", u"<a\nb>", {}, "<a\nb>"},
        {"empty name is no row", u"<,int,3>", {}, "<,int,3>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Collect(c.text), c.rows);
        EXPECT_EQ(Replace(c.text), c.replaced);
    }
}

// The flag word is 32 bits, whatever digits a template holds: the signed
// decimal the script generator writes, unsigned decimal and hex give their
// bits, and a longer number sets none (it once overflowed an int).
TEST(TemplateParams, FlagsReadAsThe32BitWordOrNotAtAll) {
    // The flags text is spliced into a placeholder whose value is empty, so the substitution shows
    // whether bit 0x20000 survived. -2147352576 is -2147483648 + 131072, hence 0x80020000 and
    // DEFAULT. 8590065664 is 2 * 4294967296 + 131072: cutting it to 32 bits would leave 0x20000
    // and give DEFAULT, so the expected NULL proves that the number is rejected, not truncated.
    const struct {
        const char* name;
        std::u16string flags;
        std::uint32_t word;
        const char* replaced; // the empty value's substitution
    } cases[] = {
        {"decimal", u"131072", 0x20000u, "DEFAULT"},
        {"hex", u"0x20000", 0x20000u, "DEFAULT"},
        {"blanks around", u" 512 ", 0x200u, "NULL"},
        {"nine digits", u"999999999", 999999999u, "DEFAULT"},
        {"top bit, unsigned decimal", u"2147614720", 0x80020000u, "DEFAULT"},
        {"top bit, signed decimal", u"-2147352576", 0x80020000u, "DEFAULT"},
        {"lowest signed", u"-2147483648", 0x80000000u, "NULL"},
        {"every bit, decimal", u"4294967295", 0xFFFFFFFFu, "DEFAULT"},
        {"every bit, hex", u"0xFFFFFFFF", 0xFFFFFFFFu, "DEFAULT"},
        {"one past the word, decimal", u"4294967296", 0, "NULL"},
        {"one past the word, hex", u"0x100020000", 0, "NULL"},
        {"below the lowest signed", u"-2147483649", 0, "NULL"},
        {"ten digits setting 0x20000 below", u"8590065664", 0, "NULL"},
        {"thirty digits", u"131072131072131072131072131072", 0, "NULL"},
        {"digits then letters", u"131072abc", 0x20000u, "DEFAULT"},
        {"no digits", u"x", 0, "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string text = u"<" + c.flags + u"|id,int,>";
        const std::vector<SRow> rows = Collect(text);
        // Unreadable flags must not cost the parameter its row; this also guards the rows[0]
        // access below.
        ASSERT_EQ(rows.size(), 1u);
        // Compared as unsigned because a word with the top bit set, such as 0x80020000, is
        // negative in the int field.
        EXPECT_EQ(static_cast<std::uint32_t>(rows[0].flags), c.word);
        EXPECT_EQ(Replace(text), c.replaced);
    }
}

// The expected text comes from the dialect's own formatter, so the test checks that a date value
// is routed through it and does not fix any server's spelling.
TEST(TemplateParams, DateBecomesEachDialectsLiteral) {
    SDateTime date;
    ASSERT_TRUE(date.Parse(u"2024-03-05"));
    for (const DBMS_TYPE dbms_type : {DBMS_POSTGRESQL, DBMS_MYSQL, DBMS_SQLITE, DBMS_ORACLE}) {
        SCOPED_TRACE(static_cast<int>(dbms_type));
        const std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(dbms_type);
        ASSERT_NE(dialect, nullptr);
        KFixedString256 literal;
        const std::string expected = U8(CString(dialect->FormatDateTimeLiteral(literal, date, -1, false)));
        // Guards the comparison below: an empty or yearless literal from the formatter must not
        // pass as the expected text.
        EXPECT_NE(expected.find("2024"), std::string::npos) << expected;
        EXPECT_EQ(Replace(u"<d,date,2024-03-05>", dialect.get()), expected);
        EXPECT_EQ(Replace(u"<d,datetime,'2024-03-05'>", dialect.get()), expected) << "quotes are dropped first";
        // A value that does not parse as a date goes in as typed, without quotes, even for a date
        // type.
        EXPECT_EQ(Replace(u"<d,date,next week>", dialect.get()), "next week");
    }
    EXPECT_EQ(Replace(u"<d,date,2024-03-05>"), "2024-03-05") << "without a dialect the value stays";
}

// A text value is one literal on every server: where a backslash is an
// escape (MySQL) it is doubled, so a value ending in one cannot escape the
// closing quote; PostgreSQL's E'...' reads the same whether the session's
// standard_conforming_strings is on or off.
TEST(TemplateParams, BackslashesStayInsideTheLiteral) {
    const std::unique_ptr<CSQLScriptor> mysql = CreateScriptor(DBMS_MYSQL);
    const std::unique_ptr<CSQLScriptor> postgresql = CreateScriptor(DBMS_POSTGRESQL);
    ASSERT_NE(mysql, nullptr);
    ASSERT_NE(postgresql, nullptr);
    EXPECT_EQ(Replace(u"<p,varchar,C:\\new\\>", mysql.get()), "'C:\\\\new\\\\'");
    EXPECT_EQ(Replace(u"<p,varchar,'it\\'>", mysql.get()), "'it\\\\'");
    EXPECT_EQ(Replace(u"<p,varchar,C:\\new\\>", postgresql.get()), "E'C:\\\\new\\\\'");
}

// ---- The dialog, offscreen ------------------------------------------------------------------------

// Answers the OK event with the answer it was given and counts the calls.
struct SOkListener {
    // Returning true keeps the dialog open after OK. The answer is read at each call, so a test
    // can change keep_open between two clicks.
    bool OnOk(const CDlgTemplateParams& /*dialog*/) {
        ++calls;
        return keep_open;
    }
    int calls = 0;
    bool keep_open = false;
};

// The saved rectangle is reached through static functions and outlives a single dialog. It is
// forgotten before and after each test, so that no test opens at a place left by another.
class TemplateParamsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCellEditors(); // as the program does at start-up
        CDlgTemplateParams::ForgetSavedRectForTesting();
    }
    void TearDown() override {
        CDlgTemplateParams::ForgetSavedRectForTesting();
    }
};

TEST_F(TemplateParamsDialog, GridShowsNameTypeValueAndOkReplacesTheText) {
    const std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(DBMS_POSTGRESQL);
    CDlgTemplateParams dialog(nullptr, nullptr, nullptr, nullptr, nullptr, dialect.get());
    dialog.ShowGenerateOnly(true);
    const CString text(u"INSERT INTO t VALUES (<id,int,>, <name,varchar,x>, <0x20000|born,date,>)");
    // Prepare returns the number of parameters listed, one for each distinct placeholder name.
    ASSERT_EQ(dialog.Prepare(text, dialect.get(), -1, /*wrap=*/false), 3);
    // Names are compared without regard to case, so NAME collides with the name already collected
    // from the text.
    EXPECT_FALSE(dialog.AddParam(u"NAME", u"int", u"", 0)) << "a name already listed";
    dialog.show();
    // Lets the pending show and layout events run before the grid's state and visibility are read.
    QApplication::processEvents();

    CGridWnd* grid = dialog.GetGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetVisibleColumnCount(), 3) << "Subst and Flags are not shown";
    EXPECT_EQ(U8(grid->GetColumnTitle(2)), "Value");
    EXPECT_EQ(grid->GetCurrent().column, 2);
    EXPECT_EQ(grid->GetCurrent().row, 0);
    EXPECT_TRUE(dialog.GetGenerateOnlyBox()->isVisible());
    // Only values are edited.
    EXPECT_FALSE(dialog.CanEditCell(grid, 0, kParamColumnName));
    EXPECT_TRUE(dialog.CanEditCell(grid, 0, kParamColumnValue));
    SCellFormat type_format;
    dialog.GetCellText(2, kParamColumnType, type_format);
    // A COLORREF holds blue, green and red from the high byte down, so 0x008000 is mid green. Row
    // 2 is born, with an empty value and flag 0x20000.
    EXPECT_EQ(type_format.text_color, static_cast<COLORREF>(0x008000)) << "green for an empty DEFAULT";
    SCellFormat value_format;
    dialog.GetCellText(0, kParamColumnValue, value_format);
    // In the same byte order this is red FF, green FF and blue E0, a pale yellow.
    EXPECT_EQ(value_format.back_color, static_cast<COLORREF>(0xE0FFFF));

    // A shown dialog already has a cell edit open, so it is ended before the values are written
    // directly into the cells.
    grid->EndCellEdit();
    ASSERT_TRUE(dialog.SetCellText(grid, 0, kParamColumnValue, u"7"));
    ASSERT_TRUE(dialog.SetCellText(grid, 1, kParamColumnValue, u"O'Hara"));
    SOkListener listener{.keep_open = true};
    KDelegator<SOkListener, CDlgTemplateParams> subscriber(&listener, &SOkListener::OnOk);
    dialog.GetOkListeners().Subscribe(&subscriber);
    dialog.GetOkButton()->click();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(dialog.isVisible()) << "the listener keeps it open";
    // The result is available even though the dialog stayed open: 7 goes in bare as an int, O'Hara
    // is quoted with its apostrophe doubled, and the untouched born becomes DEFAULT.
    EXPECT_EQ(U8(dialog.GetResultText()), "INSERT INTO t VALUES (7, 'O''Hara', DEFAULT)");
    EXPECT_EQ(U8(dialog.GetSubst(1)), "'O''Hara'");
    EXPECT_EQ(U8(dialog.GetValue(1)), "O'Hara");

    listener.keep_open = false;
    dialog.GetGenerateOnlyBox()->setChecked(true);
    // Gives the dialog a distinct position before the accepting click, which records where it
    // stands.
    dialog.move(211, 97);
    dialog.GetOkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.IsGenerateOnly());
    ASSERT_TRUE(CDlgTemplateParams::GetSavedRect().has_value());

    // The next dialog opens there, with its own height.
    CDlgTemplateParams next(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    next.AddParam(u"only", u"int", u"1", 0);
    next.show();
    QApplication::processEvents();
    // Only the corner is compared, because the height depends on the dialog's own rows.
    EXPECT_EQ(next.geometry().topLeft(), CDlgTemplateParams::GetSavedRect()->topLeft());
    EXPECT_FALSE(next.GetGenerateOnlyBox()->isVisible());
    next.reject();
}

TEST_F(TemplateParamsDialog, GrowsToShowEveryRow) {
    CDlgTemplateParams few(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    few.AddParam(u"p0", u"int", u"", 0);
    few.show();
    QApplication::processEvents();
    CDlgTemplateParams many(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    constexpr int kRows = 20;
    // Each row needs its own name, p0 to p19, since AddParam refuses a name already listed.
    for (int row = 0; row < kRows; ++row) {
        const std::u16string name = u"p" + Utf8ToUtf16(std::to_string(row));
        many.AddParam(name.c_str(), u"int", u"", 0);
    }
    many.show();
    QApplication::processEvents();
    EXPECT_EQ(few.height(), few.GetInitialSize().height()) << "one row fits the starting size";
    CGridWnd* grid = many.GetGrid();
    EXPECT_GT(many.height(), few.height());
    EXPECT_GE(grid->height(), grid->GetHeaderHeight() + grid->GetTotalRowsHeight() + 2) << "every row shows";
    few.reject();
    many.reject();
}

TEST_F(TemplateParamsDialog, EscapeEndsTheEditThenCancels) {
    CDlgTemplateParams dialog(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    dialog.AddParam(u"p", u"int", u"1", 0);
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.GetGrid()->IsEditing());
    // The first Escape goes to the focused widget while a cell is being edited, and must end only
    // that edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.GetGrid()->IsEditing());
    EXPECT_TRUE(dialog.isVisible());
    // With no edit open, Escape sent to the grid reaches the dialog and rejects it.
    QTest::keyClick(dialog.GetGrid(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(CDlgTemplateParams::GetSavedRect().has_value()) << "only OK keeps the place";
}

TEST_F(TemplateParamsDialog, WithoutPlaceholdersTheTextIsTheResult) {
    CDlgTemplateParams dialog(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // With nothing to fill in, Run succeeds without waiting for the user; otherwise this call
    // would block the test.
    EXPECT_TRUE(dialog.Run(CString(u"SELECT 1"), nullptr, -1, false));
    EXPECT_EQ(U8(dialog.GetResultText()), "SELECT 1");
    CDlgTemplateParams empty(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // An empty text gives false, unlike a text that merely has no placeholders.
    EXPECT_FALSE(empty.Run(CString(), nullptr, -1, false));
}

TEST_F(TemplateParamsDialog, ViewLinesAreReplacedInPlace) {
    CEditObjView view;
    view.ConnectBuffer();
    view.InsertText(CString(u"SELECT <a,int,1>\nFROM t WHERE s = <s,varchar,x> AND a > <A,int,9>\n-- end"),
                    INS_NO_UNDO);
    CDlgTemplateParams dialog(nullptr, &view, nullptr, nullptr, nullptr, nullptr);
    // The text passed is empty, so the parameters come from the view given to the constructor. <a>
    // and <A> share one row, which makes two rows from three placeholders.
    ASSERT_EQ(dialog.Prepare(CString(), nullptr, -1, false), 2);
    dialog.show();
    QApplication::processEvents();
    dialog.accept();
    // The first value wins for the shared name, so <A,int,9> also becomes 1. The line breaks and
    // the last line, which has no placeholder, stay as they were.
    EXPECT_EQ(Utf16ToUtf8(view.GetTextBuffer()->GetAllText()), "SELECT 1\nFROM t WHERE s = 'x' AND a > 1\n-- end");
}

} // namespace
