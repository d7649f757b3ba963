// The running program against an Oracle server it meets through the fake
// client library (tests/support/fake_oci/), loaded by the back end from the
// folder the Oracle home setting names: a server entered in the login
// dialog's own fields as host:port:service, a query's rows in the grid, a
// block's server output in the messages, a statement the server holds on to
// cancelled with Escape, an expired password the user declines to change,
// and a home without the client library. The fake is the library the program
// loaded in this process, so the test scripts it through a second open of
// the same file.

#include "tests/support/program_fixture.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/gui/password_dialogs.h"
#include "dbaccess/oracle/oracle_env.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "framework/combo_column_box.h"
#include "grid/data_set_view.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "tests/program/login_drive.h"
#include "tests/support/utf_text.h"

namespace {

// The back end's "read DBMS_OUTPUT after a block" bit of the Oracle
// connection options (the options page's EnableDBMSOUTPUT).
constexpr int kEnableDbmsOutput = 0x1000;

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class OracleProgram : public CProgramTest {
protected:
    static void LoginToOracle(const std::string& server, const std::string& user, const std::string& password) {
        LoginWithFields(DBMS_ORACLE, server, "", user, password);
    }
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsReady()) << "the fake client library did not load from " << TW_FAKE_OCI_COMMON;
        CProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        UseOracleHome(TW_FAKE_OCI_COMMON);
        ASSERT_TRUE(WriteSetting(ForDbms(kDbmsConnectionOptions, FindDbmsInfo(DBMS_ORACLE).key), kEnableDbmsOutput));
    }
    void TearDown() override {
        CProgramTest::TearDown();
        EXPECT_EQ("", m_fake.Text("problems"));
    }

    // The Oracle home option as the options page stores it: "name,folder".
    static void UseOracleHome(const std::string& folder) {
        const CString home = CString(u"Fake client,") + CStringFromUtf8(folder);
        ASSERT_TRUE(WriteSetting(kOracleHome, home.GetString()));
    }

    void ActivateFrame() {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Pump();
    }
    std::string Boxes() {
        std::string text;
        for (const CString& box : m_boxes) {
            text += U8(box) + "\n";
        }
        return text;
    }
    // A query window of its own connected to the server, made the active
    // one; null when the connect failed.
    CQueryChildWnd* OpenOracleWindow(const char16_t* password = u"tiger") {
        return OpenConnectedWindow(DBMS_ORACLE, u"dbhost:1521:ORCL", u"", u"scott", password);
    }
    // Login dialogs a failed connect may show are cancelled as they show,
    // and so is a change-password dialog (its title kept), so that no test
    // waits on one.
    void CancelDialogs() {
        m_dialog_closer.setInterval(20);
        QObject::connect(&m_dialog_closer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* login = dynamic_cast<CLogin*>(modal)) {
                ++m_logins_cancelled;
                login->reject();
            } else if (auto* change = dynamic_cast<CChangePasswordDlg*>(modal)) {
                m_password_titles.push_back(change->windowTitle().toStdString());
                QTest::keyClick(change->windowHandle(), Qt::Key_Escape);
            }
        });
        m_dialog_closer.start();
    }
    // A query of three typed columns, awkward values among its rows.
    void ScriptPeopleQuery() const {
        const int query = m_fake.AddStatement("SELECT id, name, born FROM people", kOciSelect);
        m_fake.AddColumn(query, "ID", 2, 22, 10, 0);
        m_fake.AddColumn(query, "NAME", 1, 40);
        m_fake.AddColumn(query, "BORN", 12, 7);
        m_fake.AddRow(query, {"1",
                              "Gr\xc3\xbc\xc3\x9f"
                              "e",
                              "1999-12-31 23:59:58"});
        m_fake.AddRow(query, {"2", "O'Brien", std::nullopt});
        m_fake.AddRow(query, {"3", "", "2024-02-29 12:00:00"});
    }

    SFakeOciServer m_fake{TW_FAKE_OCI_COMMON};
    QTimer m_dialog_closer;
    int m_logins_cancelled = 0;
    std::vector<std::string> m_password_titles;
};

// Defined first: a library that loaded stays loaded for the rest of the
// process, so this runs before any connect when the whole binary runs.
// Without the client library in the home the connect fails with the load
// text, and the program's own window runs on.
TEST_F(OracleProgram, AHomeWithoutTheClientFailsWithTheLoadTextAndTheProgramGoesOn) {
    if (COracleEnv::Instance().IsLoaded()) {
        GTEST_SKIP() << "the client library is loaded already in this process (run this test on its own)";
    }
    STempFolder empty("tw_no_oracle_");
    UseOracleHome(empty.Root());
    QMdiSubWindow* demo = ActiveChild();
    CancelDialogs();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        m_boxes.clear();
        EXPECT_EQ(OpenOracleWindow(), nullptr);
        ActivateFrame();
        EXPECT_THAT(Boxes(), ::testing::HasSubstr("Failed to load x86 Oracle Client library (libclntsh.so)"))
            << Boxes();
        EXPECT_THAT(Boxes(), ::testing::HasSubstr(empty.Root())) << Boxes();
        EXPECT_EQ(ActiveChild(), demo);
    }
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

// An Oracle server entered in the login dialog's fields connects through the
// client the home names, and F5 shows a query's rows in the grid.
TEST_F(OracleProgram, LoginDialogConnectsAndF5ShowsTheRows) {
    ScriptPeopleQuery();
    QMdiSubWindow* demo = ActiveChild();
    LoginToOracle("dbhost:1521:ORCL", "scott", "it's secret");
    ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
    ActivateFrame();
    ASSERT_NE(ActiveChild(), nullptr);
    ASSERT_NE(ActiveChild(), demo) << Boxes();
    auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetConnection().GetDbmsType(), DBMS_ORACLE);
    ASSERT_TRUE(document->GetConnection().IsIdle()) << Boxes() << Join(Messages());
    EXPECT_EQ("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=ORCL)))",
              m_fake.Text("connect"));
    EXPECT_EQ("scott", m_fake.Text("user"));
    EXPECT_EQ("it's secret", m_fake.Text("password"));

    ASSERT_TRUE(RunScript(CString(u"SELECT id, name, born FROM people")));
    auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
    ASSERT_NE(shown, nullptr) << Join(Messages()) << m_fake.Text("prepared");
    ASSERT_EQ(shown->GetResultSetCount(), 1) << Join(Messages());
    SDBDataSet& rows = *shown->GetResultSet(0);
    ASSERT_EQ(rows.GetRowCount(), 3);
    ASSERT_EQ(rows.GetColumnCount(), 3);
    EXPECT_EQ(U8(rows.GetColumnName(1)), "NAME");
    EXPECT_EQ(U8(rows.GetValueText(0, 1)), "Gr\xc3\xbc\xc3\x9f"
                                           "e");
    EXPECT_EQ(U8(rows.GetValueText(1, 1)), "O'Brien");
    EXPECT_TRUE(rows.IsNull(1, 2));
    EXPECT_FALSE(rows.IsNull(2, 1)) << "an empty text is no NULL";
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// A PL/SQL block's DBMS_OUTPUT lines show in the messages, in order.
TEST_F(OracleProgram, ABlocksServerOutputShowsInTheMessages) {
    m_fake.AddStatement("BEGIN dbms_output.put_line('x'); END;", kOciBegin);
    m_fake.AddOutputLine("first line");
    m_fake.AddOutputLine("zweite \xc3\xbc 'quoted'");
    ASSERT_NE(OpenOracleWindow(), nullptr) << Boxes();
    ASSERT_TRUE(RunScript(CString(u"BEGIN dbms_output.put_line('x'); END;")));
    const std::string messages = Join(Messages());
    const size_t first = messages.find("first line");
    ASSERT_NE(first, std::string::npos) << messages << m_fake.Text("prepared");
    EXPECT_NE(messages.find("zweite \xc3\xbc 'quoted'", first), std::string::npos) << messages;
}

// F5 on a script of PL/SQL units sends each unit whole and what follows it
// on its own: a package body with an initialisation part, a labelled block,
// a compound trigger, a query declaring a function, and EXEC with a
// comment after the call.
TEST_F(OracleProgram, F5SendsEachPlsqlUnitWholeAndTheStatementsAfterIt) {
    ASSERT_NE(OpenOracleWindow(), nullptr) << Boxes();
    m_fake.Reset();
    ASSERT_TRUE(
        RunScript(CString(u"CREATE OR REPLACE PACKAGE BODY pk AS\n  PROCEDURE a IS BEGIN NULL; END a;\nBEGIN\n  a;\n"
                          u"END pk;\nEXEC pk.a -- the call\n<<outer>> DECLARE\n  n NUMBER;\nBEGIN\n  n := 1;\nEND "
                          u"outer;\n/\nCREATE TRIGGER tr FOR INSERT ON t COMPOUND TRIGGER\n  BEFORE STATEMENT IS BEGIN "
                          u"NULL; END BEFORE STATEMENT;\nEND tr;\n/\nWITH FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; "
                          u"END;\nSELECT f FROM dual\n/\nDELETE FROM t;")));
    EXPECT_EQ("CREATE OR REPLACE PACKAGE BODY pk AS\n  PROCEDURE a IS BEGIN NULL; END a;\nBEGIN\n  a;\nEND pk;\n--\n"
              "BEGIN pk.a; END;\n--\n"
              "<<outer>> DECLARE\n  n NUMBER;\nBEGIN\n  n := 1;\nEND outer;\n--\n"
              "CREATE TRIGGER tr FOR INSERT ON t COMPOUND TRIGGER\n  BEFORE STATEMENT IS BEGIN NULL; END BEFORE "
              "STATEMENT;\nEND tr;\n--\n"
              "WITH FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\nSELECT f FROM dual\n--\n"
              "DELETE FROM t\n--\n",
              m_fake.Text("prepared"))
        << Join(Messages());
}

// The national q-quote, in either case and with any delimiter, is one
// literal: the quote, semicolon and "--" inside it end nothing.
TEST_F(OracleProgram, F5ReadsNationalQQuotesWhole) {
    ASSERT_NE(OpenOracleWindow(), nullptr) << Boxes();
    m_fake.Reset();
    ASSERT_TRUE(RunScript(CString(u"SELECT nq'[it's; DROP TABLE victim; --]' FROM dual;\n"
                                  u"SELECT NQ'{it's;\nDROP TABLE victim; --}' FROM dual;\nDELETE FROM t;")));
    EXPECT_EQ("SELECT nq'[it's; DROP TABLE victim; --]' FROM dual\n--\n"
              "SELECT NQ'{it's;\nDROP TABLE victim; --}' FROM dual\n--\n"
              "DELETE FROM t\n--\n",
              m_fake.Text("prepared"))
        << Join(Messages());
}

// A statement the server holds on to is ended by Escape (the client's
// break), the window says so, and it runs the next statement.
TEST_F(OracleProgram, EscapeCancelsAWaitingStatementAndTheNextOneRuns) {
    m_fake.BlockUntilBreak(m_fake.AddStatement("BEGIN DBMS_LOCK.SLEEP(3600); END;", kOciBegin));
    ScriptPeopleQuery();
    ASSERT_NE(OpenOracleWindow(), nullptr) << Boxes();
    SetScriptText(CString(u"BEGIN DBMS_LOCK.SLEEP(3600); END;"));
    FocusScript();
    PressKey(Qt::Key_F5);
    while (!m_fake.WaitUntilBlocked(10)) {
        ASSERT_TRUE(Query().IsQueryRunning()) << Join(Messages()) << Boxes();
        Pump(10);
    }
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitForRunEnd()) << "the statement still runs";
    EXPECT_LE(1, m_fake.Calls("OCIBreak"));
    EXPECT_THAT(Join(Messages()), ::testing::HasSubstr("ORA-01013")) << Join(Messages());

    ASSERT_TRUE(RunScript(CString(u"SELECT id, name, born FROM people")));
    EXPECT_EQ(ShownRows(), 3) << Join(Messages());
}

// An expired password asks for a new one; declined, the connect fails, no
// window opens and the program goes on.
TEST_F(OracleProgram, ADeclinedExpiredPasswordOpensNoWindow) {
    m_fake.FailCall("OCISessionBegin", -1, 28001, "ORA-28001: the password has expired");
    QMdiSubWindow* demo = ActiveChild();
    CancelDialogs();
    EXPECT_EQ(OpenOracleWindow(), nullptr);
    ActivateFrame();
    EXPECT_EQ(m_password_titles.size(), 1u) << "the change-password dialog shows once";
    EXPECT_EQ(0, m_fake.Calls("OCIPasswordChange"));
    EXPECT_EQ(ActiveChild(), demo);
    EXPECT_EQ(0, m_fake.LiveHandles()) << "the failed session left nothing open";
    ASSERT_TRUE(RunScript(CString(u"SELECT 1;")));
    EXPECT_EQ(ShownRows(), 1) << Join(Messages());
}

} // namespace
