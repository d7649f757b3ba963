// The login dialog on the offscreen platform: the DBMS types it offers, the
// registration it stores (read back from the settings store), the comma
// check, renaming a registration, and real connections through the dialog to
// a SQLite file and to the throw-away PostgreSQL, which land in the main
// frame's active-connections list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/request_wait.h"
#include "foundation/lang_text.h"
#include "foundation/scramble.h"
#include "foundation/settings.h"
#include "framework/combo_column_box.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_user_prompt.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/tarvon_doc.h"
#include "tests/support/server_env.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

// Runs the program's own ScrambleToHex, so the expected registration values below are worked out
// at run time and follow the routine if its output changes.
CString Scrambled(const char16_t* text) {
    CString result;
    ScrambleToHex(result, text);
    return result;
}

// A query window stand-in: its list entry is the connection's server.
class KConnectionChild : public CMDIChildBaseWnd {
public:
    // Keeps only a reference, so the handler must outlive the window. The tests delete the child
    // while the document that owns the handler is still in scope.
    explicit KConnectionChild(KConnectionHandler& handler) : m_handler(handler) {
    }
    CString GetConnectionCaption() override {
        return m_handler.GetServer();
    }

private:
    KConnectionHandler& m_handler;
};

// Shared fixture. Settings go to a sandbox under a temporary folder, and message boxes are
// answered by a hook that records their text, so a test can drive the dialog without a user.
class LoginTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        // Both ODBC files are empty, and the two variables set below point the driver manager at
        // them, so drivers and data sources configured on the machine stay out of the tests.
        // ODBCSYSINI takes the folder, ODBCINI the file itself.
        m_folder.Put("odbcinst.ini", "");
        m_folder.Put("odbc.ini", "");
        // The sandbox has to exist before the environment changes and WriteSetting calls that
        // follow, as these are meant to land in it.
        m_sandbox.emplace(m_folder.Root());
        m_sandbox->Environment().Set("ODBCSYSINI", m_folder.Root());
        m_sandbox->Environment().Set("ODBCINI", m_folder.Native("odbc.ini"));
        LoadBuiltInLanguageText();
        // The drivers are given as library file names because the empty odbcinst.ini has no driver
        // entry that a name could be looked up in.
        WriteSetting(ForDbms(kDbmsOdbcDrivers, u"SQLite"), u"libsqlite3odbc.so");
        WriteSetting(ForDbms(kDbmsOdbcDrivers, u"PostgreSQL"), u"psqlodbcw.so");
        // Connection errors reach the user as the program shows them: a stop box.
        SUserPromptDialogs dialogs;
        // Sending errors through TwMessageBox brings them to the hook installed below, so
        // connection errors end up in m_boxes next to the dialog's own messages.
        dialogs.show_error = [](const CString& text) { TwMessageBox(text, MB_OK | MB_ICONSTOP); };
        SetUserPrompt(std::make_shared<KQtUserPrompt>(dialogs));
        // The hook captures this fixture, so it must be removed before the fixture goes away.
        // MB_TYPEMASK strips the icon and default-button bits, so a Yes/No box is recognised with
        // any icon; other boxes are answered with OK.
        SetMessageBoxHookForTesting([this](const SMessageBoxRequest& request) {
            m_boxes.push_back(U8(request.text));
            return (request.type & MB_TYPEMASK) == MB_YESNO ? m_question_answer : IDOK;
        });
    }
    void TearDown() override {
        // Goes first because the hook points into this object. The sandbox is ended last, while
        // m_folder, which holds its root, still exists.
        SetMessageBoxHookForTesting(nullptr);
        SetUserPrompt(nullptr);
        m_sandbox.reset();
    }

    // EXPECT_NE records a failure but does not stop the test, and the callers use the pointer at
    // once, so the id and the widget type T must match the dialog.
    template <class T> static T* Get(CLogin& login, int id) {
        auto* control = dynamic_cast<T*>(login.Control(id));
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }
    // Finds the row by its item data, not by position or text, so the order of the list does not
    // matter.
    static void ChooseType(CLogin& login, DBMS_TYPE dbms_type) {
        auto* types = Get<CComboColumnBox>(login, IDC_LOGIN_DBMS_TYPE);
        for (int index = 0; index < types->count(); ++index) {
            if (types->GetItemData(index) == dbms_type) {
                types->setCurrentIndex(index);
                // Qt emits activated only for a choice made by the user, not for setCurrentIndex.
                // Without this line the dialog would not see the change as a user's choice.
                emit types->activated(index);
                return;
            }
        }
        ADD_FAILURE() << "type " << dbms_type << " is not offered";
    }
    // Overwrites all four fields on each call; an empty QString clears what an earlier call left
    // there.
    static void Fill(CLogin& login, const QString& server, const QString& database, const QString& user,
                     const QString& password) {
        Get<QComboBox>(login, IDC_LOGIN_SERVER)->setEditText(server);
        Get<QLineEdit>(login, IDC_LOGIN_DATABASE)->setText(database);
        Get<QLineEdit>(login, IDC_LOGIN_USER)->setText(user);
        Get<QLineEdit>(login, IDC_LOGIN_PASSWORD)->setText(password);
    }
    static void ClickOk(CLogin& login) {
        // The click is delivered synchronously: the OK handler has finished when this returns, so
        // callers can check visibility, boxes and settings right after it.
        QTest::mouseClick(Get<QPushButton>(login, IDOK), Qt::LeftButton);
    }
    // Runs `drive` on the login dialog once it is shown modally.
    static void WhenLoginShown(std::function<void(CLogin&)> drive) {
        QTimer::singleShot(0, [drive] {
            auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
            if (login == nullptr) {
                ADD_FAILURE() << "no login dialog is shown";
                return;
            }
            drive(*login);
            // A drive that leaves the dialog open would keep the modal loop running for ever;
            // rejecting it turns that into a failed test.
            if (login->isVisible()) {
                login->reject();
            }
        });
    }

    KSyncRequestWaitScope m_wait_scope; // the prompt is the fixture's own (SetUp)
    STempFolder m_folder{"tw_login_"};
    // Texts of the boxes in the order shown. Nothing clears it during a test, so sizes and back()
    // count from the start of the test.
    std::vector<std::string> m_boxes;
    // Read anew for each box, so a test can change it between two clicks.
    int m_question_answer = IDNO; // what a Yes/No box is answered

private:
    std::optional<SSettingsSandbox> m_sandbox;
};

class LoginDialogTest : public LoginTestBase {};

TEST_F(LoginDialogTest, ListsTheDbmsTypes) {
    CLogin login(nullptr);
    login.Prepare(DBMS_NONE, nullptr, 0);
    auto* types = Get<CComboColumnBox>(login, IDC_LOGIN_DBMS_TYPE);
    std::vector<std::string> listed;
    for (int index = 0; index < types->count(); ++index) {
        listed.push_back(types->itemText(index).toStdString());
    }
    std::vector<std::string> expected;
    for (int row_idx = 0; row_idx < kDbmsInfoCount; ++row_idx) {
        if (DBMS_INFO_TABLE[row_idx].HasFlag(DBMSF_LISTED)) {
            // The combo's item text joins its two columns with a comma, so the expected row is
            // built the same way. Comparing the whole vectors also checks the order against the
            // table.
            expected.push_back(U8(DBMS_INFO_TABLE[row_idx].name) + "," + U8(DBMS_INFO_TABLE[row_idx].clientCaption));
        }
    }
    EXPECT_EQ(listed, expected);
    // The comparison above follows the table by itself; this fixed count has to be changed by hand
    // when a listed type is added or removed.
    EXPECT_EQ(listed.size(), 18u);
    EXPECT_EQ(login.windowTitle().toStdString(), "Edit Connection Properties");
    // Oracle shows the connect modes, PostgreSQL the options edit.
    login.show();
    ChooseType(login, DBMS_ORACLE);
    EXPECT_TRUE(Get<QComboBox>(login, IDC_LOGIN_CONNECT_MODE)->isVisible());
    EXPECT_FALSE(Get<QLineEdit>(login, IDC_LOGIN_OPTIONS)->isVisible());
    ChooseType(login, DBMS_POSTGRESQL);
    EXPECT_FALSE(Get<QComboBox>(login, IDC_LOGIN_CONNECT_MODE)->isVisible());
    EXPECT_TRUE(Get<QLineEdit>(login, IDC_LOGIN_OPTIONS)->isVisible());
}

// On a fresh profile (no type used yet) the list shows its first type; the
// rows must carry that type's labels, as when it is chosen.
TEST_F(LoginDialogTest, FreshProfileLabelsTheRowsOfTheTypeShown) {
    CLogin login(nullptr);
    login.Prepare(DBMS_NONE, nullptr, 0);
    login.show();
    auto* types = Get<CComboColumnBox>(login, IDC_LOGIN_DBMS_TYPE);
    ASSERT_GE(types->currentIndex(), 0);
    const SDbmsInfo& info = FindDbmsInfo(static_cast<DBMS_TYPE>(types->GetItemData(types->currentIndex())));
    std::vector<std::string> labels;
    for (const QLabel* label : login.findChildren<QLabel*>()) {
        // Labels of hidden rows are left out, otherwise a caption could be found on a row the user
        // does not see.
        if (label->isVisible()) {
            labels.push_back(label->text().toStdString());
        }
    }
    // An empty caption in the type table means the general word: with serverCaption empty, the
    // expected label is the translation of "Server".
    const auto caption = [](const char16_t* key, const char16_t* fallback) {
        return U8(TranslateCaption(key[0] != u'\0' ? key : fallback));
    };
    EXPECT_THAT(labels, ::testing::Contains(caption(info.serverCaption, u"Server")));
    EXPECT_THAT(labels, ::testing::Contains(caption(info.databaseCaption, u"Database")));
    EXPECT_EQ(Get<QComboBox>(login, IDC_LOGIN_CONNECT_MODE)->isVisible(), info.HasFlag(DBMSF_CONNECT_AS));
    if (info.HasFlag(DBMSF_CONNECT_AS)) {
        EXPECT_THAT(labels, ::testing::Contains(U8(TranslateCaption(u"ConnectAs"))));
    }
}

// A registration is one comma-separated value of database, user, password and production flag. A
// database "sales,eu" would be read back as database "sales" and user "eu", so the dialog must
// refuse it.
TEST_F(LoginDialogTest, CommaInAFieldKeepsTheDialogOpenAndStoresNothing) {
    CLogin login(nullptr);
    login.Prepare(DBMS_NONE, nullptr, 0);
    login.show();
    ChooseType(login, DBMS_POSTGRESQL);
    Fill(login, u"dbhost"_qs, u"sales,eu"_qs, u"scott"_qs, u"tiger"_qs);
    ClickOk(login);
    EXPECT_TRUE(login.isVisible());
    EXPECT_NE(login.result(), QDialog::Accepted);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("Database"), std::string::npos) << m_boxes[0];
    EXPECT_TRUE(ReadRegistration(DBMS_POSTGRESQL, u"dbhost").IsEmpty());

    // Without the comma the registration is written.
    Fill(login, u"dbhost"_qs, u"sales"_qs, u"scott"_qs, u"tiger"_qs);
    Get<QCheckBox>(login, IDC_LOGIN_REMEMBER)->setChecked(true);
    ClickOk(login);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(U8(ReadRegistration(DBMS_POSTGRESQL, u"dbhost")), "sales,scott," + U8(Scrambled(u"tiger")) + ",0");
}

TEST_F(LoginDialogTest, EditingRenamesTheRegistration) {
    // The stored value reads as database "db", user "u", no password and production flag 1, which
    // the two checks after show() look for in the dialog.
    ASSERT_TRUE(WriteRegistration(DBMS_POSTGRESQL, u"old", u"db,u,,1"));
    CLogin login(nullptr);
    login.Prepare(DBMS_POSTGRESQL, u"old", 0);
    login.show();
    EXPECT_EQ(Get<QLineEdit>(login, IDC_LOGIN_DATABASE)->text().toStdString(), "db");
    EXPECT_TRUE(Get<QCheckBox>(login, IDC_LOGIN_PRODUCTION)->isChecked());
    Get<QComboBox>(login, IDC_LOGIN_SERVER)->setEditText(u"new"_qs);
    ClickOk(login);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_TRUE(ReadRegistration(DBMS_POSTGRESQL, u"old").IsEmpty());
    // The password field was empty: the marker is stored.
    EXPECT_EQ(U8(ReadRegistration(DBMS_POSTGRESQL, u"new")), "db,u," + U8(Scrambled(u"-+-+-")) + ",1");
}

TEST_F(LoginDialogTest, SqliteFileConnectsAndJoinsTheConnectionList) {
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame(IDR_MENU_MAINFRAME, CString(u"Tarvon")));
    ASSERT_TRUE(frame.Create());
    frame.show();
    const std::string file = m_folder.Native("demo.db");
    // The folder "no folder" is not created, so making a database file in it fails even when the
    // question is answered with Yes.
    const std::string unmakeable = m_folder.Native("no folder/demo.db");
    CTarvonDoc document;
    // A file that does not exist is asked about: No, or a file that cannot
    // be made, keeps the dialog open with nothing made; Yes makes it.
    WhenLoginShown([&](CLogin& login) {
        ChooseType(login, DBMS_SQLITE);
        Fill(login, u"demo"_qs, QString::fromStdString(file), QString(), QString());
        m_question_answer = IDNO;
        ClickOk(login);
        EXPECT_TRUE(login.isVisible()) << "No closed the dialog";
        EXPECT_FALSE(std::filesystem::exists(file)) << "No made the file";
        Fill(login, u"demo"_qs, QString::fromStdString(unmakeable), QString(), QString());
        m_question_answer = IDYES;
        ClickOk(login);
        EXPECT_TRUE(login.isVisible()) << "a file that could not be made closed the dialog";
        // The answer is still Yes from the step before, so this click makes the file and connects.
        Fill(login, u"demo"_qs, QString::fromStdString(file), QString(), QString());
        ClickOk(login);
    });
    // Blocks until the dialog closes; the drive queued above runs inside this call, and its three
    // OK clicks are over when it returns.
    ASSERT_TRUE(document.ConnectWithDialog(DBMS_NONE, nullptr, 0)) << (m_boxes.empty() ? "" : m_boxes.back());
    const auto question = [](const std::string& path) {
        return "The database file " + path + " does not exist.\nCreate a new, empty database in it?";
    };
    // Three clicks give four boxes: the question answered No, the question for the unmakeable path
    // and its error, then the question for the good path again.
    EXPECT_EQ(m_boxes, (std::vector<std::string>{question(file), question(unmakeable),
                                                 "Unable to create " + unmakeable + ": No such file or directory",
                                                 question(file)}));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(document.GetConnection().IsDisconnected());
    EXPECT_EQ(U8(ReadRegistration(DBMS_SQLITE, u"demo")), file + ",," + U8(Scrambled(u"-+-+-")) + ",0");
    EXPECT_EQ(U8(ReadLastServer(DBMS_SQLITE)), "demo");

    auto* child = new KConnectionChild(document.GetConnection());
    child->setWidget(new QWidget);
    frame.GetMdiArea().addSubWindow(child);
    child->show();
    frame.GetMdiArea().setActiveSubWindow(child);
    // Lets pending window events be handled before the frame's list is read.
    QApplication::processEvents();
    const std::vector<CMDIChildBaseWnd*> windows = frame.GetConnectionWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], child);
    // The entry is the server name typed in the dialog, supplied by GetConnectionCaption, not the
    // path of the file.
    EXPECT_EQ(frame.GetConnectionList().itemText(0).toStdString(), "demo");

    // The next silent connect uses the stored marker and asks nothing.
    KConnectionHandler again;
    EXPECT_TRUE(ConnectWithLoginDialog(&again, DBMS_SQLITE, u"demo", LOGIN_SILENT | LOGIN_FIXED));
    EXPECT_FALSE(again.IsDisconnected());
    again.Stop(false);
    delete child;
    document.GetConnection().Stop(false);
}

TEST_F(LoginDialogTest, PasswordChangeRewritesTheStoredPasswordOnly) {
    struct SCase {
        const char* name;
        CString stored;
        const char16_t* old_password;
        CString expected;
    };
    const CString old_pw = Scrambled(u"old");
    const CString new_pw = Scrambled(u"new");
    // The password field is replaced only if it holds the scrambled old password. An empty field
    // means nothing is stored and stays empty, while the marker stands for a stored empty password
    // and is replaced. In the last case the database equals the scrambled old password, so a plain
    // text replace over the whole value would wrongly change it.
    const SCase cases[] = {
        {"stored_old", u"db,u," + old_pw + u",0", u"old", u"db,u," + new_pw + u",0"},
        {"not_stored", u"db,u,,0", u"old", u"db,u,,0"},
        {"empty_old_not_stored", u"db,u,,0", u"", u"db,u,,0"},
        {"empty_old_marker", u"db,u," + Scrambled(u"-+-+-") + u",0", u"", u"db,u," + new_pw + u",0"},
        {"database_like_password", old_pw + u",u,,0", u"old", old_pw + u",u,,0"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteRegistration(DBMS_SQLITE, u"srv", c.stored));
        KConnectionHandler handler;
        // Without a thread the handler only keeps the parameters.
        handler.Connect(DBMS_SQLITE, u"srv", u"db", u"u", u"new", u"", /*start_thread=*/false, false);
        // The new password comes from the handler's parameters; only the old one is passed in.
        UpdateRegisteredPassword(handler, c.old_password);
        EXPECT_EQ(U8(ReadRegistration(DBMS_SQLITE, u"srv")), U8(c.expected));
    }
    // A server without a registration gets none.
    KConnectionHandler handler;
    handler.Connect(DBMS_SQLITE, u"unknown", u"db", u"u", u"new", u"", false, false);
    UpdateRegisteredPassword(handler, u"old");
    EXPECT_TRUE(ReadRegistration(DBMS_SQLITE, u"unknown").IsEmpty());
}

class LoginDialogPg : public LoginTestBase {};

TEST_F(LoginDialogPg, WrongPasswordShowsTheServerMessageThenConnects) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame(IDR_MENU_MAINFRAME, CString(u"Tarvon")));
    ASSERT_TRUE(frame.Create());
    frame.show();
    // Host and port go into the single server field as "host:port", and the same text is later the
    // key of the registration.
    const QString server = QString::fromStdString(pg.host + ":" + std::to_string(pg.port));
    CTarvonDoc document;
    bool stayed_open = false;
    std::string shown;
    WhenLoginShown([&](CLogin& login) {
        ChooseType(login, DBMS_POSTGRESQL);
        Fill(login, server, QString::fromStdString(pg.database), QString::fromStdString(pg.user),
             u"certainly-wrong"_qs);
        Get<QCheckBox>(login, IDC_LOGIN_REMEMBER)->setChecked(true);
        ClickOk(login);
        stayed_open = login.isVisible();
        // Copied before the second click, so the later check sees the message of the failed login
        // and not of a box shown afterwards.
        shown = m_boxes.empty() ? std::string() : m_boxes.back();
        // Only the password is typed again; the type, server, database and user must have survived
        // the failed attempt.
        Get<QLineEdit>(login, IDC_LOGIN_PASSWORD)->setText(QString::fromStdString(pg.password));
        ClickOk(login);
    });
    ASSERT_TRUE(document.ConnectWithDialog(DBMS_NONE, nullptr, 0));
    EXPECT_TRUE(stayed_open);
    EXPECT_NE(shown.find("password authentication failed"), std::string::npos) << shown;

    const CString server_text = FromQString(server);
    // The parsed password is compared with the plain one, so this also shows that the scrambled
    // form can be turned back.
    const SRegistration stored = ParseRegistrationValue(ReadRegistration(DBMS_POSTGRESQL, server_text), true);
    EXPECT_EQ(U8(stored.database), pg.database);
    EXPECT_EQ(U8(stored.user), pg.user);
    EXPECT_EQ(U8(stored.password), pg.password);

    auto* child = new KConnectionChild(document.GetConnection());
    child->setWidget(new QWidget);
    frame.GetMdiArea().addSubWindow(child);
    child->show();
    frame.GetMdiArea().setActiveSubWindow(child);
    QApplication::processEvents();
    ASSERT_EQ(frame.GetConnectionWindows().size(), 1u);
    EXPECT_EQ(frame.GetConnectionList().itemText(0), server);
    // The child refers to the document's handler, so it goes before the connection is stopped.
    delete child;
    document.GetConnection().Stop(false);
}

} // namespace
