// The login dialog's discover button in the running program: the data
// sources of the chosen type listed type by type, picked into the server
// field with the keyboard. DB2 through the fake client library, which lists
// the databases of its db2cli.ini, before the ODBC data sources of the
// type's driver (private driver-manager files); Oracle without a tnsnames.ora
// says where it looked in vain rather than that nothing was found.

#include "tests/support/program_fixture.h"

#include <QComboBox>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "dbaccess/db2/db2_env.h"
#include "dbaccess/dbms_info.h"
#include "framework/combo_column_box.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "shell/server_enum.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

// The fake DB2 client library, built beside the fake Oracle client's folder.
std::string FakeDB2Library() {
    std::string folder = TW_FAKE_OCI_COMMON;
    folder.erase(folder.size() - std::string("fake_oci/common").size());
    return folder + "fake_db2cli/client/libdb2.so";
}

// What the user saw in the list: one "name | description" line per row.
std::vector<std::string> Rows(QTreeWidget* list) {
    std::vector<std::string> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        rows.push_back(list->topLevelItem(row)->text(0).toStdString() + " | " +
                       list->topLevelItem(row)->text(1).toStdString());
    }
    return rows;
}

class DiscoverServersProgram : public CProgramTest {
protected:
    void SetUp() override {
        SetDB2LibraryForTesting(Utf8ToUtf16(FakeDB2Library()).c_str());
        m_odbc.Folder().Put("odbc.ini", "[Lager DSN]\n"
                                        "Driver = IBM DB2 ODBC DRIVER - DB2COPY1\n"
                                        "Description = the warehouse through ODBC\n"
                                        "[Sales]\n"
                                        "Driver = PostgreSQL Unicode\n");
        m_client.Put("db2cli.ini", "[COMMON]\n"
                                   "Trace = 0\n"
                                   "[SAMPLE]\n"
                                   "Description = the sample database\n"
                                   "[Lager 'Nord' \xC3\xBC]\n");
        m_environment.Set("DB2CLIINIPATH", m_client.Root());
        m_environment.Unset("ORACLE_HOME");
        m_environment.Set("TNS_ADMIN", m_client.Root());
        CProgramTest::SetUp();
    }
    void TearDown() override {
        CProgramTest::TearDown();
        SetDB2LibraryForTesting(nullptr);
    }

    // Opens the login dialog, chooses the type and presses the discover
    // button; `pick` acts on the list the button shows (when it shows one).
    // Returns the server field's text afterwards; the dialog is cancelled.
    std::string Discover(DBMS_TYPE type, std::function<void(CServerEnum&)> pick) {
        std::string server;
        QTimer::singleShot(0, [&] {
            auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
            if (login == nullptr) {
                ADD_FAILURE() << "no login dialog is shown";
                return;
            }
            auto* types = dynamic_cast<CComboColumnBox*>(login->Control(IDC_LOGIN_DBMS_TYPE));
            for (int index = 0; index < types->count(); ++index) {
                if (types->GetItemData(index) == type) {
                    types->setCurrentIndex(index);
                    emit types->activated(index);
                }
            }
            EXPECT_EQ(login->GetSelectedType(), type);
            QWidget* button = login->Control(IDC_LOGIN_DISCOVER);
            EXPECT_TRUE(button->isEnabled());
            QTimer::singleShot(0, [&] {
                if (auto* list = dynamic_cast<CServerEnum*>(QApplication::activeModalWidget())) {
                    pick(*list);
                }
            });
            QTest::mouseClick(button, Qt::LeftButton);
            server = dynamic_cast<QComboBox*>(login->Control(IDC_LOGIN_SERVER))->currentText().toStdString();
            QTest::keyClick(login->windowHandle(), Qt::Key_Escape);
        });
        RunCommand(ID_NEW_CONNECTION);
        Pump();
        return server;
    }

    std::string Boxes() const {
        std::string text;
        for (const CString& box : m_boxes) {
            text += U8(box) + "\n";
        }
        return text;
    }

    KPrivateOdbcFiles m_odbc{"tw_discover_odbc_"};
    STempFolder m_client{"tw_discover_client_"};
    SScopedEnvironment m_environment;
};

// The DB2 client's databases come first as servers, then the ODBC data
// source of the DB2 driver, marked as one; a click on a row and Return
// take it.
TEST_F(DiscoverServersProgram, DB2ListsTheClientsDatabasesThenItsOdbcSources) {
    std::vector<std::string> rows;
    const std::string server = Discover(DBMS_DB2_LUW, [&rows](CServerEnum& dialog) {
        QTreeWidget* list = dialog.GetList();
        rows = Rows(list);
        if (list->topLevelItemCount() < 2) {
            ADD_FAILURE() << "too few rows to pick the second";
            dialog.reject();
            return;
        }
        const QRect cell = list->visualItemRect(list->topLevelItem(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
        if (dialog.isVisible()) {
            ADD_FAILURE() << "Return did not take the row";
            dialog.reject();
        }
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"SAMPLE | the sample database", "Lager 'Nord' \xC3\xBC | ",
                                              "Lager DSN | (ODBC DSN) the warehouse through ODBC"}))
        << Boxes();
    EXPECT_EQ(server, "Lager 'Nord' \xC3\xBC");
}

// Without a tnsnames.ora the button says where it looked in vain.
TEST_F(DiscoverServersProgram, OracleWithoutTnsNamesSaysWhy) {
    bool listed = false;
    Discover(DBMS_ORACLE, [&listed](CServerEnum& dialog) {
        listed = true;
        dialog.reject();
    });
    EXPECT_FALSE(listed);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(U8(m_boxes[0]).rfind("Failed to locate TNSNAMES.ORA file.", 0), 0u) << U8(m_boxes[0]);
}

} // namespace
