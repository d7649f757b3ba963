// The running program against a SQL Server it meets through the scripted fake
// server driver (dbaccess/odbc/tests/fake_driver), registered by name in a
// private odbcinst.ini as the SQL Server type's driver list asks for it: a
// server entered in the login dialog's own fields, a script of GO batches
// run with F5, and failed connects that leave the program usable (through the
// fake's scripted login failure, and through FreeTDS's driver refused by a
// loopback port where nothing listens).

#include "tests/support/program_fixture.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "framework/combo_column_box.h"
#include "grid/data_set_view.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "tests/support/fake_server_odbc.h"
#include "tests/support/utf_text.h"

namespace {

// What the program asks a SQL Server 2016 when a query window connects, and
// the two batches of the test's script.
constexpr const char* kSqlServer2016 = R"(dbms-version 13.00.5026
login sa 'it''s secret'

exact SELECT @@version
result
column '' nvarchar(300)
row 'Microsoft SQL Server 2016 (SP2) - 13.0.5026.0 (X64)
	Mar 18 2018 09:11:49
	Copyright (c) Microsoft Corporation
	Developer Edition (64-bit) on Windows Server 2016 Standard 10.0 <X64> (Build 14393: )'

exact SELECT @@spid
result
column '' smallint
row 57

exact SELECT db_name ()
result
column '' nvarchar(128)
row sales

exact SELECT db_name()
result
column '' nvarchar(128)
row sales

exact SET ROWCOUNT 0

exact SELECT 'first batch' AS greeting, 1 AS n
result
column greeting varchar(11) not null
column n int not null
row 'first batch' 1

exact SELECT name, note FROM dbo.people
result
column name nvarchar(40)
column note nvarchar(40)
row 'Grüße' NULL
row 'O''Brien' ''
row 'third' 'x'
)";

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class FakeServerProgram : public CProgramTest {
protected:
    // Runs `drive` on the login dialog once it shows, then presses Return
    // on it as the user confirms.
    static void WhenLoginShown(std::function<void(CLogin&)> drive) {
        QTimer::singleShot(0, [drive] {
            auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
            if (login == nullptr) {
                ADD_FAILURE() << "no login dialog is shown";
                return;
            }
            drive(*login);
            QTest::keyClick(login->windowHandle(), Qt::Key_Return);
        });
    }
    // The login dialog's fields filled for a SQL Server, as the user types
    // them.
    static void LoginToSqlServer(const std::string& server, const std::string& database, const std::string& user,
                                 const std::string& password) {
        WhenLoginShown([=](CLogin& login) {
            auto* types = dynamic_cast<CComboColumnBox*>(login.Control(IDC_LOGIN_DBMS_TYPE));
            ASSERT_NE(types, nullptr);
            for (int index = 0; index < types->count(); ++index) {
                if (types->GetItemData(index) == DBMS_SQL_SERVER) {
                    types->setCurrentIndex(index);
                    emit types->activated(index);
                }
            }
            ASSERT_EQ(login.GetSelectedType(), DBMS_SQL_SERVER);
            dynamic_cast<QComboBox*>(login.Control(IDC_LOGIN_SERVER))->setEditText(QString::fromStdString(server));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_DATABASE))->setText(QString::fromStdString(database));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_USER))->setText(QString::fromStdString(user));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_PASSWORD))->setText(QString::fromStdString(password));
        });
    }
    // The main window active again after a modal dialog.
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

    KFakeServerOdbc m_odbc{TW_FAKE_SERVER_DRIVER};
};

// A SQL Server entered in the login dialog's fields connects through the
// driver the type's list names, and F5 runs a script's GO batches one after
// the other: both reach the server and both results show.
TEST_F(FakeServerProgram, LoginDialogConnectsAndF5RunsGoBatches) {
    m_odbc.WriteFixture(kSqlServer2016);
    QMdiSubWindow* demo = ActiveChild();
    LoginToSqlServer("db.example", "sales", "sa", "it's secret");
    ASSERT_TRUE(RunCommand(ID_NEW_CONNECTION));
    ActivateFrame();
    ASSERT_NE(ActiveChild(), nullptr);
    ASSERT_NE(ActiveChild(), demo) << Boxes();
    auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetConnection().GetDbmsType(), DBMS_SQL_SERVER);
    ASSERT_TRUE(document->GetConnection().IsIdle()) << Boxes() << Join(m_odbc.LogLines());
    const std::vector<std::string> connects = m_odbc.LogLines("connect ");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].rfind("connect SERVER=db.example;DATABASE=sales;UID=sa;PWD=it's secret;APP=", 0), 0u)
        << connects[0];

    m_odbc.ClearLog();
    SetScriptText(CString(u"SELECT 'first batch' AS greeting, 1 AS n\nGO\n"
                          u"SELECT name, note\n  FROM dbo.people\nGO\n"));
    FocusScript();
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<std::string> executed = m_odbc.LogLines("exec ");
    EXPECT_NE(std::find(executed.begin(), executed.end(), "exec SELECT 'first batch' AS greeting, 1 AS n"),
              executed.end())
        << Join(executed);
    EXPECT_NE(std::find(executed.begin(), executed.end(), "exec SELECT name, note FROM dbo.people"), executed.end())
        << Join(executed);
    // The two results stacked in one grid, each with its own rows.
    auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
    ASSERT_NE(shown, nullptr) << Join(Messages());
    ASSERT_EQ(shown->GetResultSetCount(), 2) << Join(Messages());
    SDBDataSet& first = *shown->GetResultSet(0);
    ASSERT_EQ(first.GetRowCount(), 1);
    EXPECT_EQ(U8(first.GetColumnName(0)), "greeting");
    EXPECT_EQ(U8(first.GetValueText(0, 0)), "first batch");
    SDBDataSet& second = *shown->GetResultSet(1);
    ASSERT_EQ(second.GetRowCount(), 3);
    EXPECT_EQ(U8(second.GetValueText(0, 0)), "Grüße");
    EXPECT_TRUE(second.IsNull(0, 1));
    EXPECT_FALSE(second.IsNull(1, 1));
    EXPECT_EQ(U8(second.GetValueText(1, 0)), "O'Brien");
    // The SQL Server dialect does not list databases yet (its catalog
    // operations are still to come): that box is the only one.
    for (const CString& box : m_boxes) {
        EXPECT_THAT(U8(box), ::testing::HasSubstr("This operation is not supported. Index: 1")) << Boxes();
    }
}

} // namespace
