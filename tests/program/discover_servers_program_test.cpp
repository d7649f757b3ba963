// The login dialog's discover button in the running program: the data
// sources of the chosen type listed type by type, picked into the server
// field with the keyboard. DB2 through the fake client library, which lists
// the databases of its db2cli.ini, before the ODBC data sources of the
// type's driver (private driver-manager files); Oracle without a tnsnames.ora
// says where it looked in vain rather than that nothing was found; a list
// that takes its time is read while the dialog goes on answering, and a
// data-source file that never ends is refused with the reason.

#include "tests/support/program_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

    // The shown login dialog with the type chosen as the user chooses it;
    // null (with a failure) when none shows.
    static CLogin* LoginWithType(DBMS_TYPE type) {
        auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
        if (login == nullptr) {
            ADD_FAILURE() << "no login dialog is shown";
            return nullptr;
        }
        auto* types = dynamic_cast<CComboColumnBox*>(login->Control(IDC_LOGIN_DBMS_TYPE));
        for (int index = 0; index < types->count(); ++index) {
            if (types->GetItemData(index) == type) {
                types->setCurrentIndex(index);
                emit types->activated(index);
            }
        }
        EXPECT_EQ(login->GetSelectedType(), type);
        return login;
    }
    // Runs the window thread's events until the dialog's read of the server
    // lists has ended (and the list it shows has closed).
    static void WaitForDiscoverEnd(const CLogin& login) {
        const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
        while (login.IsDiscovering() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, kWatchMs);
        }
        EXPECT_FALSE(login.IsDiscovering()) << "the server lists were never read";
    }

    // Opens the login dialog, chooses the type and presses the discover
    // button; `pick` acts on the list the button shows (when it shows one).
    // Returns the server field's text afterwards; the dialog is cancelled.
    std::string Discover(DBMS_TYPE type, std::function<void(CServerEnum&)> pick) {
        std::string server;
        QTimer list_watch;
        list_watch.setInterval(kWatchMs);
        QObject::connect(&list_watch, &QTimer::timeout, [&] {
            if (auto* list = dynamic_cast<CServerEnum*>(QApplication::activeModalWidget())) {
                list_watch.stop();
                pick(*list);
            }
        });
        QTimer::singleShot(0, [&] {
            CLogin* login = LoginWithType(type);
            if (login == nullptr) {
                return;
            }
            QWidget* button = login->Control(IDC_LOGIN_DISCOVER);
            EXPECT_TRUE(button->isEnabled());
            list_watch.start();
            QTest::mouseClick(button, Qt::LeftButton);
            WaitForDiscoverEnd(*login);
            list_watch.stop();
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

    // Writes `text` into the pipe at the first call that finds a reader
    // holding it open, then closes it; false before.
    static bool FeedPipeOnce(const std::string& pipe, const std::string& text) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        EXPECT_TRUE(written);
        return true;
    }
    // Whether the program holds `pipe` open: its descriptors are this
    // process's, and looking at them, unlike opening the pipe to write,
    // gives its reader no end of input.
    static bool PipeHeldOpen(const std::string& pipe) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::weakly_canonical(pipe, error);
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(entry.path(), unreadable) == target) {
                return true;
            }
        }
        return false;
    }
    // Runs the window thread's events until the program holds the pipe open
    // (`held`) or no longer does; false when that never comes.
    static bool WaitForPipeHeld(const std::string& pipe, bool held) {
        const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
        while (PipeHeldOpen(pipe) != held) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, kWatchMs);
        }
        return true;
    }

    static constexpr int kWatchMs = 20;
    // Only a read that never ends waits this long.
    static constexpr std::chrono::seconds kGiveUpAfter{60};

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

// The lists are read off the window thread, so one that takes its time
// holds nothing up. Here the user's data-source file is a pipe, read only
// once the test writes it: meanwhile the dialog says it is reading, takes
// typing and closes; the read of a dialog that closed lets go of the pipe
// without anyone writing to it and shows nothing, and one that ends while
// its dialog is open shows the list.
TEST_F(DiscoverServersProgram, SlowServerListKeepsTheDialogAnswering) {
    const std::string pipe = m_client.Native("user_odbc.ini");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    m_environment.Set("ODBCINI", pipe);
    const std::string late_source = "[Late]\nDriver = IBM DB2 ODBC DRIVER - DB2COPY1\nDescription = read late\n";

    bool reading_shown = false;
    std::string typed;
    QTimer::singleShot(0, [&] {
        CLogin* login = LoginWithType(DBMS_DB2_LUW);
        if (login == nullptr) {
            return;
        }
        QWidget* button = login->Control(IDC_LOGIN_DISCOVER);
        QTest::mouseClick(button, Qt::LeftButton);
        reading_shown = login->IsDiscovering() && !button->isEnabled();
        auto* user = dynamic_cast<QLineEdit*>(login->Control(IDC_LOGIN_USER));
        user->clear();
        QTest::mouseClick(login->windowHandle(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          user->mapTo(login, user->rect().center()));
        for (const char ch : std::string("sa")) {
            QTest::keyClick(login->windowHandle(), ch);
        }
        typed = user->text().toStdString();
        EXPECT_TRUE(WaitForPipeHeld(pipe, /*held=*/true)) << "the read never opened the pipe";
        EXPECT_TRUE(login->IsDiscovering()) << "the test's pipe was read before it was written";
        QTest::keyClick(login->windowHandle(), Qt::Key_Escape);
    });
    RunCommand(ID_NEW_CONNECTION);
    EXPECT_TRUE(reading_shown);
    EXPECT_EQ(typed, "sa");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Escape did not close the reading dialog";

    // The closed dialog's read stops by itself, and shows nothing.
    ASSERT_TRUE(WaitForPipeHeld(pipe, /*held=*/false)) << "the closed dialog's read still waits on the pipe";
    Pump();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_boxes.empty()) << Boxes();

    // Written while the next dialog waits for it, the list shows with the
    // late source among the others, and it can be picked.
    QTimer feeder;
    feeder.setInterval(kWatchMs);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (FeedPipeOnce(pipe, late_source)) {
            feeder.stop();
        }
    });
    feeder.start();
    std::vector<std::string> rows;
    const std::string server = Discover(DBMS_DB2_LUW, [&rows](CServerEnum& dialog) {
        QTreeWidget* list = dialog.GetList();
        rows = Rows(list);
        const QList<QTreeWidgetItem*> late = list->findItems(QStringLiteral("Late"), Qt::MatchExactly);
        if (late.isEmpty()) {
            dialog.reject();
            return;
        }
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(late[0]).center());
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    });
    feeder.stop();
    EXPECT_EQ(rows, (std::vector<std::string>{"SAMPLE | the sample database", "Lager 'Nord' \xC3\xBC | ",
                                              "Late | (ODBC DSN) read late",
                                              "Lager DSN | (ODBC DSN) the warehouse through ODBC"}))
        << Boxes();
    EXPECT_EQ(server, "Late");
}

// The user's data-source file linked to a file of /proc that never ends, or
// to a device: its read stops at the limit or at once, the list shows what
// the other files hold with the reason above it, and a row can be picked.
TEST_F(DiscoverServersProgram, DataSourceFileThatNeverEndsIsRefusedWithTheReason) {
    const struct {
        const char* name;
        const char* target;
        const char* reason;
    } kCases[] = {
        {"proc_file", "/proc/self/pagemap", "larger than 4 MB"},
        {"device", "/dev/zero", "not a regular file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string link = m_client.Native(std::string(c.name) + "_odbc.ini");
        std::filesystem::create_symlink(c.target, link);
        m_environment.Set("ODBCINI", link);
        std::vector<std::string> rows;
        std::string told;
        const std::string server = Discover(DBMS_DB2_LUW, [&rows, &told](CServerEnum& dialog) {
            QTreeWidget* list = dialog.GetList();
            rows = Rows(list);
            if (auto* text = dialog.findChild<QLabel*>(QString::number(kServerEnumTextId)); text->isVisible()) {
                told = text->text().toStdString();
            }
            if (list->topLevelItemCount() == 0) {
                dialog.reject();
                return;
            }
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(list->topLevelItem(0)).center());
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
        });
        EXPECT_EQ(told, "Failed to load file: " + link + " (" + c.reason + ")");
        EXPECT_EQ(rows, (std::vector<std::string>{"SAMPLE | the sample database", "Lager 'Nord' \xC3\xBC | ",
                                                  "Lager DSN | (ODBC DSN) the warehouse through ODBC"}))
            << Boxes();
        EXPECT_EQ(server, "SAMPLE");
        EXPECT_TRUE(m_boxes.empty()) << Boxes();
    }
}

} // namespace
