// The SQL form dialog offscreen, over connections of several DBMS types that
// never reach a server (fake commands, no worker): the statement the
// AddColumn form writes as the user types into its grid, db.istype, and
// Escape and Cancel running nothing. The program tests run the form on the
// servers themselves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/testing/fake_db_command.h"
#include "forms/compiler/formula_value.h"
#include "grid/cell_editors.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "tests/support/scoped_services.h"
#include "tests/support/utf_text.h"
#include "windows/dlg_sql_form.h"

namespace {

// Drives the SQL form dialog with no database behind it: the fixture installs a command factory
// that hands out fakes, so a connection handler gets its dialect but no worker thread. A test
// takes a handler through Offline, binds a form to a table with PrepareForm (directly or through
// Show), and mostly types with TypeRow. It then checks the statement, the form's table, the
// dialog's result or the fake command's list of executed statements. Handlers are declared before
// the forms that point to them, so the form is destroyed first.
class SqlFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCellEditors(); // as the program does at start-up
        // Only the DBMS type is passed on to the fake, which is why the tests can later cast a
        // handler's command back to CFakeDbCommand.
        SetDbCommandFactoryForTesting([](DBMS_TYPE type, const char16_t*, int) -> std::unique_ptr<CDbCommand> {
            return std::make_unique<CFakeDbCommand>(type);
        });
    }
    void TearDown() override {
        // The factory is set through a free function and would outlast this fixture; an empty
        // function takes the lambda out again.
        SetDbCommandFactoryForTesting({});
    }

    // A handler of that type with its dialect, never connected.
    static void Offline(KConnectionHandler& handler, DBMS_TYPE type) {
        // The result of Connect is not looked at, only the dialect it leaves behind. The assertion
        // returns from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end the
        // test too.
        handler.Connect(type, u"srv", u"db", u"u", u"pw", u"", /*start_thread=*/false, /*production=*/false);
        ASSERT_NE(handler.GetDialect(), nullptr);
    }
    // The form on `table`, shown and exposed.
    static void Show(CDlgSQLForm& form, KConnectionHandler& handler, const SDbObject& table) {
        // The order matters: a form is filled before it is shown, and the window must be exposed,
        // active and have the grid focused before TypeRow sends keys to it.
        ASSERT_TRUE(form.PrepareForm(&handler, table));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        form.GetGrid()->setFocus();
        QApplication::processEvents();
    }
    // Types one input row key by key on the dialog's window: each text,
    // then Tab to the next cell, Return after the last.
    static void TypeRow(CDlgSQLForm& form, std::initializer_list<const char*> cells) {
        std::size_t index = 0;
        for (const char* text : cells) {
            // Keys go to the window and not to the grid, so Qt hands each one to the widget that
            // has the focus at that moment, even if the focus moves during typing.
            for (const char* key = text; *key != '\0'; ++key) {
                QTest::keyClick(form.windowHandle(), *key);
            }
            // The index is raised before the comparison: with three texts, 1 and 2 give Tab and 3
            // gives Return. A single text is followed by Return at once.
            QTest::keyClick(form.windowHandle(), ++index == cells.size() ? Qt::Key_Return : Qt::Key_Tab);
            QApplication::processEvents();
        }
    }
    // The database is fixed to "db", and none of the expected statements contains it: they name
    // the table by owner and name only.
    static SDbObject Table(const char16_t* owner, const char16_t* name) {
        SDbObject table;
        table.Set(u"db", owner, name, u"", OBJ_TABLE, 0);
        return table;
    }

    SScopedServices m_services;
};

TEST_F(SqlFormTest, TheFirstRowGivesAlterTableAndOracleWantsParentheses) {
    const struct {
        const char* name;
        DBMS_TYPE type;
        const char16_t* owner;
        const char16_t* table;
        const char* statement;
    } kCases[] = {
        {"oracle", DBMS_ORACLE, u"SCOTT", u"EMP", "ALTER TABLE SCOTT.EMP ADD (note VARCHAR2(20) NOT NULL)"},
        {"postgresql", DBMS_POSTGRESQL, u"public", u"emp", "ALTER TABLE public.emp ADD note VARCHAR2(20) NOT NULL"},
        {"mysql_quoted", DBMS_MYSQL, u"shop", u"Order Items",
         "ALTER TABLE shop.`Order Items` ADD note VARCHAR2(20) NOT NULL"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KConnectionHandler handler;
        ASSERT_NO_FATAL_FAILURE(Offline(handler, c.type));
        CDlgSQLForm form(nullptr);
        ASSERT_NO_FATAL_FAILURE(Show(form, handler, Table(c.owner, c.table)));
        // The two numbers are in the reverse order of GetCellEditText, which reads this same cell
        // as (2, 1) in the formula test below.
        EXPECT_EQ(form.GetGrid()->GetCurrent(), (SGridCell{1, 2})) << "the first input cell is current";
        TypeRow(form, {"note", "VARCHAR2(20)", "NOT NULL"});
        // The empty rows' separators are trimmed away.
        EXPECT_EQ(U8(form.GetStatement()), c.statement);
    }
}

TEST_F(SqlFormTest, IsTypeAnswersOneForEachKeyOfAList) {
    // Mixes letter case and separators on purpose: comma with blank, semicolon, and a blank alone.
    // Each of the four types must find its key whichever separator stands beside it.
    const CString listing(u"oracle, PostgreSQL;MYSQL sqlite");
    for (const DBMS_TYPE type : {DBMS_ORACLE, DBMS_POSTGRESQL, DBMS_MYSQL, DBMS_SQLITE}) {
        SCOPED_TRACE(static_cast<int>(type));
        KConnectionHandler handler;
        ASSERT_NO_FATAL_FAILURE(Offline(handler, type));
        CDlgSQLForm form(nullptr);
        ASSERT_TRUE(form.PrepareForm(&handler, Table(u"o", u"t")));
        SScriptMember member;
        // The lookup ignores case and also depends on the kind of member asked for. The id it
        // fills in is what CallMethod takes.
        ASSERT_TRUE(form.FindMember(u"DB.IsType", kScriptMethod, member));
        EXPECT_FALSE(form.FindMember(u"db.istype", kScriptProperty, member)) << "a method, not a property";
        KStackValue argument;
        KStackValue result;
        argument.SetText(listing);
        ASSERT_TRUE(form.CallMethod(member.id, &argument, &result));
        EXPECT_EQ(result.GetNumber(), 1);
        // A list without the connection's type is a valid question: the call still succeeds and
        // the answer is 0.
        argument.SetText(u"Informix, Teradata");
        ASSERT_TRUE(form.CallMethod(member.id, &argument, &result));
        EXPECT_EQ(result.GetNumber(), 0);
        // The same through a formula the user types into a free cell.
        ASSERT_TRUE(form.GetTable().SetCellText(nullptr, 10, 1, u"=db.istype(\"Oracle,PostgreSQL,MySQL,SQLite\")"));
        SCellFormat format;
        // GetCellText gives the computed value as text, whereas GetCellEditText would give the
        // formula itself.
        EXPECT_EQ(Utf16ToUtf8(form.GetTable().GetCellText(10, 1, format)), "1");
    }
    // Without a connection every answer is 0 and every property empty.
    CDlgSQLForm alone(nullptr);
    alone.PrepareForm(nullptr, Table(u"o", u"t"));
    KStackValue argument;
    KStackValue result;
    argument.SetText(listing);
    // The same list gave 1 for all four types above, so the 0 comes from the missing handler. The
    // call itself must not fail.
    ASSERT_TRUE(alone.CallMethod(100, &argument, &result));
    EXPECT_EQ(result.GetNumber(), 0);
    KStackValue name;
    // Reading with no connection succeeds and yields empty text, so a formula using the property
    // has a value to work with.
    ASSERT_TRUE(alone.GetSetProperty(1, /*set=*/false, name));
    EXPECT_EQ(U8(name.GetText()), "");
}

TEST_F(SqlFormTest, EscapeInTheGridAndCancelCloseWithoutRunningAnything) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "cancel");
        KConnectionHandler handler;
        ASSERT_NO_FATAL_FAILURE(Offline(handler, DBMS_POSTGRESQL));
        CDlgSQLForm form(nullptr);
        ASSERT_NO_FATAL_FAILURE(Show(form, handler, Table(u"public", u"t")));
        // A complete row is entered first, so there is a statement that could run; on an untouched
        // form the empty list below would prove little.
        TypeRow(form, {"c", "int", "NULL"});
        if (escape) {
            QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
        } else {
            QPushButton* cancel = form.GetCancelButton();
            // The click is sent to the window, so the button's centre has to be converted from
            // button to dialog coordinates.
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              cancel->mapTo(&form, cancel->rect().center()));
        }
        QApplication::processEvents();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        auto* command = dynamic_cast<CFakeDbCommand*>(handler.GetCommand());
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(command->GetExecuted().empty());
    }
}

TEST_F(SqlFormTest, ARefusedRequestShowsTheConnectionsTextAndKeepsTheForm) {
    KConnectionHandler handler;
    ASSERT_NO_FATAL_FAILURE(Offline(handler, DBMS_POSTGRESQL));
    std::vector<CString> boxes;
    // The hook answers in place of a real message box, which would wait for a user. It has to be
    // in place before the click on OK.
    KMessageBoxHookScope hook([&boxes](const SMessageBoxRequest& request) {
        boxes.push_back(request.text);
        return IDOK;
    });
    CDlgSQLForm form(nullptr);
    ASSERT_NO_FATAL_FAILURE(Show(form, handler, Table(u"public", u"t")));
    TypeRow(form, {"c", "int", "NULL"});
    QPushButton* ok = form.GetOkButton();
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, ok->mapTo(&form, ok->rect().center()));
    QApplication::processEvents();
    // The connection was never opened: the handler refuses the request.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(U8(boxes[0]), U8(handler.GetResultText()));
    // Needed beside the comparison above, because two empty texts would also be equal.
    EXPECT_FALSE(boxes[0].IsEmpty());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(U8(form.GetStatement()), "ALTER TABLE public.t ADD c int NULL") << "what the user typed is kept";
}

TEST_F(SqlFormTest, AFormulaThatDoesNotCompileIsShownInABoxAndKept) {
    KConnectionHandler handler;
    ASSERT_NO_FATAL_FAILURE(Offline(handler, DBMS_POSTGRESQL));
    std::vector<CString> boxes;
    KMessageBoxHookScope hook([&boxes](const SMessageBoxRequest& request) {
        boxes.push_back(request.text);
        return IDOK;
    });
    CDlgSQLForm form(nullptr);
    ASSERT_NO_FATAL_FAILURE(Show(form, handler, Table(u"public", u"t")));
    // The operand after the plus is missing. As the only text it is followed by Return, which ends
    // the input and brings up the box.
    TypeRow(form, {"=1+"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(U8(boxes[0]).find(">>?<<"), std::string::npos) << U8(boxes[0]);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Utf16ToUtf8(form.GetTable().GetCellEditText(nullptr, 2, 1)), "=1+") << "the formula is kept";
}

TEST_F(SqlFormTest, AFormTheWorkbookLacksLoadsNothingAndExecuteRunsNothing) {
    KConnectionHandler handler;
    ASSERT_NO_FATAL_FAILURE(Offline(handler, DBMS_POSTGRESQL));
    CDlgSQLForm form(nullptr);
    // The third argument names the form to load; Show leaves it at its default.
    EXPECT_FALSE(form.PrepareForm(&handler, Table(u"public", u"t"), u"DropColumn"));
    EXPECT_FALSE(form.GetTable().GetLoadError().IsEmpty());
    EXPECT_EQ(form.GetGrid()->GetRowCount(), 0);
    EXPECT_EQ(U8(form.GetStatement()), "");
    // Called directly because the dialog was never shown. With no statement it closes as accepted,
    // unlike a refused request, which keeps the form open.
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    auto* command = dynamic_cast<CFakeDbCommand*>(handler.GetCommand());
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->GetExecuted().empty());
}

} // namespace
