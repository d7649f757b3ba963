// The running program against a DB2 server it meets through the call-level
// interface library: psqlodbc's driver, whose entry points are the ones the
// DB2 client exports, loaded in its place (the back end's test seam names
// the file) and talking to the throw-away PostgreSQL of the CTest fixture.
// The server is entered in the login dialog's own fields, host and port in
// the server field and what psqlodbc needs besides in the options field; a
// script declaring a parameter runs by F5 with the value bound; Escape ends
// a sleeping statement and the window runs the next one.

#include "tests/support/program_fixture.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QLineEdit>

#include <string>
#include <vector>

#include "dbaccess/db2/db2_env.h"
#include "dbaccess/dbms_info.h"
#include "framework/combo_column_box.h"
#include "grid/data_set_view.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "tests/program/login_drive.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kPsqlOdbc = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The library every DB2 connect loads while one lives.
class SDB2LibraryScope {
public:
    explicit SDB2LibraryScope(const std::string& file) {
        SetDB2LibraryForTesting(Utf8ToUtf16(file).c_str());
    }
    ~SDB2LibraryScope() {
        SetDB2LibraryForTesting(nullptr);
    }
    SDB2LibraryScope(const SDB2LibraryScope&) = delete;
    SDB2LibraryScope& operator=(const SDB2LibraryScope&) = delete;
};

class DB2ProgramPg : public CProgramTest {
protected:
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_pg);
        CProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ConnectThroughTheLoginDialog();
    }

    std::string Boxes() {
        std::string text;
        for (const CString& box : m_boxes) {
            text += U8(box) + "\n";
        }
        return text;
    }
    // The login dialog's fields filled as the user fills them: the type, the
    // server as host:port, the user and password, and psqlodbc's host and
    // database in the options (the client itself would take them from the
    // server field and its catalog).
    void ConnectThroughTheLoginDialog() {
        QMdiSubWindow* demo = ActiveChild();
        const std::string options = "SERVER=" + m_pg.host + ";DATABASE=" + m_pg.database + ";";
        const std::string server = m_pg.host + ":" + std::to_string(m_pg.port);
        const std::string user = m_pg.user;
        const std::string password = m_pg.password;
        WhenLoginShown([=](CLogin& login) {
            auto* types = dynamic_cast<CComboColumnBox*>(login.Control(IDC_LOGIN_DBMS_TYPE));
            ASSERT_NE(types, nullptr);
            for (int index = 0; index < types->count(); ++index) {
                if (types->GetItemData(index) == DBMS_DB2_LUW) {
                    types->setCurrentIndex(index);
                    emit types->activated(index);
                }
            }
            ASSERT_EQ(login.GetSelectedType(), DBMS_DB2_LUW);
            dynamic_cast<QComboBox*>(login.Control(IDC_LOGIN_SERVER))->setEditText(QString::fromStdString(server));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_USER))->setText(QString::fromStdString(user));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_PASSWORD))->setText(QString::fromStdString(password));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_OPTIONS))->setText(QString::fromStdString(options));
        });
        ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Pump();
        ASSERT_NE(ActiveChild(), nullptr);
        ASSERT_NE(ActiveChild(), demo) << Boxes();
        auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetConnection().GetDbmsType(), DBMS_DB2_LUW);
        ASSERT_TRUE(document->GetConnection().IsIdle()) << Boxes() << Join(Messages());
    }
    SDBDataSet* ShownResult() {
        auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
        return shown != nullptr && shown->GetResultSetCount() > 0 ? shown->GetResultSet(0) : nullptr;
    }

    SServerEnv m_pg;
    SDB2LibraryScope m_library{kPsqlOdbc};
};

// F5 shows a query's rows, awkward values among them, NULL apart from empty;
// a declared parameter's value reaches the server bound, an apostrophe and a
// non-ASCII letter intact.
TEST_F(DB2ProgramPg, F5ShowsTheRowsAndADeclaredParameterIsBound) {
    ASSERT_TRUE(RunScript(
        CString(u"SELECT n, CASE n WHEN 1 THEN 'Gr\u00fc\u00dfe' WHEN 2 THEN 'O''Brien' WHEN 3 THEN '' END AS name\n"
                u"FROM generate_series(1, 4) AS g(n) ORDER BY n")));
    SDBDataSet* rows = ShownResult();
    ASSERT_NE(rows, nullptr) << Join(Messages());
    ASSERT_EQ(rows->GetRowCount(), 4) << Join(Messages());
    EXPECT_EQ(U8(rows->GetColumnName(1)), "name");
    EXPECT_EQ(U8(rows->GetValueText(0, 1)), "Gr\xc3\xbc\xc3\x9f"
                                            "e");
    EXPECT_EQ(U8(rows->GetValueText(1, 1)), "O'Brien");
    EXPECT_FALSE(rows->IsNull(2, 1)) << "an empty text is no NULL";
    EXPECT_TRUE(rows->IsNull(3, 1));

    ASSERT_TRUE(RunScript(CString(u"VAR ?who 'O''Br\u00ecen' VARCHAR\n"
                                  u"SELECT ?who AS who, length(?who) AS letters")));
    rows = ShownResult();
    ASSERT_NE(rows, nullptr) << Join(Messages());
    ASSERT_EQ(rows->GetRowCount(), 1) << Join(Messages());
    // The value goes as written between its quotes; spliced into the
    // statement instead, the server would read one apostrophe.
    EXPECT_EQ(U8(rows->GetValueText(0, 0)), "O''Br\xc3\xac"
                                            "en")
        << Join(Messages());
    EXPECT_EQ(U8(rows->GetValueText(0, 1)), "8");
    // The object list's DB2 catalog queries find no such views on this
    // server: their boxes are expected, and nothing else.
    for (const CString& box : m_boxes) {
        EXPECT_THAT(U8(box), HasSubstr("does not exist")) << Boxes();
    }
}

// A VAR line holds for the statements after it though an earlier statement
// of the run closed before they ran (the run reads ahead of the statement
// it hands over); it holds for later runs of the session too.
TEST_F(DB2ProgramPg, AVarLineHoldsAfterAnEarlierStatementOfTheRunClosed) {
    ASSERT_TRUE(RunScript(CString(u"SET application_name = 'tarvon';\n"
                                  u"VAR ?who 'x\u00e9' VARCHAR\n"
                                  u"SELECT ?who AS who")));
    SDBDataSet* rows = ShownResult();
    ASSERT_NE(rows, nullptr) << Join(Messages());
    ASSERT_EQ(rows->GetRowCount(), 1) << Join(Messages());
    EXPECT_EQ(U8(rows->GetValueText(0, 0)), "x\xc3\xa9") << Join(Messages());

    ASSERT_TRUE(RunScript(CString(u"SELECT length(?who) AS letters")));
    rows = ShownResult();
    ASSERT_NE(rows, nullptr) << Join(Messages());
    ASSERT_EQ(rows->GetRowCount(), 1) << Join(Messages());
    EXPECT_EQ(U8(rows->GetValueText(0, 0)), "2") << Join(Messages());
}

// Escape while the server sleeps ends the statement; the window answers and
// runs the next statement on the same connection.
TEST_F(DB2ProgramPg, EscapeCancelsASleepAndTheNextStatementRuns) {
    SetScriptText(CString(u"select pg_sleep(30)"));
    FocusScript();
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(Query().IsQueryRunning()) << Join(Messages());
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitForRunEnd()) << "the statement still runs";
    EXPECT_THAT(Join(Messages()), HasSubstr("cancel")) << Join(Messages());

    ASSERT_TRUE(RunScript(CString(u"SELECT 'after' AS word")));
    SDBDataSet* rows = ShownResult();
    ASSERT_NE(rows, nullptr) << Join(Messages());
    ASSERT_EQ(rows->GetRowCount(), 1);
    EXPECT_EQ(U8(rows->GetValueText(0, 0)), "after");
}

} // namespace
