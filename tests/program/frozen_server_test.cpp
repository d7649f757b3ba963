// Cancel, Stop, closing a query window and quitting while the server does
// not answer. The backend process that serves a query window's connection is
// frozen (SIGSTOP) during a long statement: for that connection the server
// is silent, as a hung server or a network that drops packets leaves it, and
// no other test's connection is touched. The window thread must go on all
// the same; how long each step held it is printed for the record.

#include <QAbstractButton>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/handler/connection_requests.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/gui/intelli_popups.h"
#include "foundation/lang_text.h"
#include "foundation/tests/file_test_support.h"
#include "platform/core/text_convert.h"
#include "platform/gui/server_wait.h"
#include "resources/resource_ids.h"
#include "shell/generate_script_options_dlg.h"
#include "tests/program/frozen_server.h"
#include "tests/program/object_list_drive.h"
#include "tests/program/shell_command.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"
#include "windows/import_data_dlg.h"
#include "windows/object_properties_dlg.h"

class FrozenServerPg : public CObjectListProgramTest {
protected:
    // A new query window connected to the test server, made the active one.
    CQueryChildWnd* OpenPgWindow(const SServerEnv& pg) {
        const std::u16string server = Utf8ToUtf16(pg.host + ":" + std::to_string(pg.port));
        CMDIChildBaseWnd* opened = App().OpenQueryWindow(
            DBMS_POSTGRESQL, server.c_str(), Utf8ToUtf16(pg.database).c_str(), Utf8ToUtf16(pg.user).c_str(),
            Utf8ToUtf16(pg.password).c_str(), u"", /*direct=*/true, /*production=*/false);
        auto* child = dynamic_cast<CQueryChildWnd*>(opened);
        if (child != nullptr) {
            Frame().GetMdiArea().setActiveSubWindow(child);
            Pump();
        }
        return child;
    }

    static KConnectionHandler& Connection(CQueryChildWnd* child) {
        return dynamic_cast<CTarvonDoc*>(child->GetDocument())->GetConnection();
    }

    // Runs a statement in the active window as the Execute command does.
    bool Run(const char16_t* statement) {
        SetScriptText(statement);
        return RunCommand(ID_EXECUTE);
    }

    // The process id of the backend serving the active window's connection.
    pid_t BackendPid() {
        if (!Run(u"SELECT pg_backend_pid()") || !WaitForRunEnd()) {
            return 0;
        }
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        if (data == nullptr || data->GetRowCount() < 1) {
            return 0;
        }
        for (int column = 0; column < data->GetColumnCount(); ++column) {
            SCellFormat format;
            const char16_t* text = data->GetCellText(0, column, format);
            if (text == nullptr) {
                continue;
            }
            const long value = std::strtol(U8(CString(text)).c_str(), nullptr, 10);
            if (value > 0) {
                return static_cast<pid_t>(value);
            }
        }
        return 0;
    }

    // Starts pg_sleep(30) in the active window and waits until the server
    // runs it: a cancel that reaches the client before the statement does
    // is not sent to the server at all. The backend's process id.
    pid_t StartSleep(const SServerEnv& pg) {
        const pid_t pid = BackendPid();
        if (pid <= 0 || !Run(u"SELECT pg_sleep(30)") || !Query().IsQueryRunning()) {
            return 0;
        }
        const std::string question = "SELECT wait_event FROM pg_stat_activity WHERE pid = " + std::to_string(pid);
        const std::string client = "env PGPASSWORD=" + ShellWord(pg.password) + " " + ShellWord(pg.client) +
                                   " -X -A -t -h " + ShellWord(pg.host) + " -p " + std::to_string(pg.port) + " -U " +
                                   ShellWord(pg.user) + " -d " + ShellWord(pg.database) + " -c " + ShellWord(question);
        for (int tries = 0; tries < 300; ++tries) {
            std::string answer;
            if (RunShell(client, answer) && answer.rfind("PgSleep", 0) == 0) {
                return pid;
            }
            Pump(50);
        }
        return 0;
    }

    // Starts a long statement in the active window and freezes its backend.
    ::testing::AssertionResult StartFrozenStatement(const SServerEnv& pg, KFrozenBackends& frozen) {
        const pid_t pid = StartSleep(pg);
        if (pid <= 0) {
            return ::testing::AssertionFailure() << "pg_sleep(30) did not start";
        }
        if (!frozen.Freeze(pid)) {
            return ::testing::AssertionFailure() << "cannot stop backend " << pid;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(FrozenServerPg, CancelStopCloseAndExitNeverWaitOnASilentServer) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    // Cancel: the window goes on at once and says the cancel is pending.
    CQueryChildWnd* cancelled = OpenPgWindow(pg);
    ASSERT_NE(cancelled, nullptr) << U8(CString(m_boxes.empty() ? CString() : m_boxes.back()));
    ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    {
        const KStopwatch watch;
        EXPECT_TRUE(RunCommand(ID_CANCEL_QUERY));
        Report("Cancel", watch.Seconds());
    }
    EXPECT_NE(U8(Query().GetStatusText()).find(U8(LangText(u"QueryCancelling"))), std::string::npos)
        << U8(Query().GetStatusText());
    ticks = 0;
    Pump(500);
    EXPECT_GT(ticks, 0) << "the window thread's timer fires while the cancel is pending";
    EXPECT_TRUE(Query().IsQueryRunning()) << "the frozen backend does not answer the cancel";
    EXPECT_TRUE(Connection(cancelled).IsBusy());

    // Stop (Disconnect): ends within its bound and leaves the window usable.
    {
        const KStopwatch watch;
        EXPECT_TRUE(RunCommand(ID_DISCONNECT));
        Report("Stop (Disconnect)", watch.Seconds());
    }
    EXPECT_TRUE(Connection(cancelled).IsDisconnected());
    EXPECT_FALSE(Connection(cancelled).IsBusy());
    EXPECT_FALSE(Query().IsQueryRunning());

    // Closing a query window whose server is silent.
    CQueryChildWnd* closed = OpenPgWindow(pg);
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    {
        const QPointer<QWidget> watched(closed);
        const KStopwatch watch;
        closed->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Report("Closing the query window", watch.Seconds());
        EXPECT_TRUE(watched.isNull()) << "the window is gone";
    }

    // Quitting with two windows on a silent server: one wait for all, which
    // shows itself and quits at once on Esc.
    for (int window = 0; window < 2; ++window) {
        ASSERT_NE(OpenPgWindow(pg), nullptr);
        ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    }
    ticker.stop();
    {
        SLogRecorder log;
        QString panel_text;
        QString stop_caption;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != QStringLiteral("ServerWaitPanel") || !top->isVisible() ||
                    top->windowHandle() == nullptr) {
                    continue;
                }
                look.stop();
                for (QLabel* label : top->findChildren<QLabel*>()) {
                    panel_text += label->text();
                }
                for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
                    stop_caption += button->text();
                }
                QTest::keyClick(top->windowHandle(), Qt::Key_Escape);
                return;
            }
        });
        look.start(50);
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        const KStopwatch watch;
        Frame().close();
        Pump();
        App().ExitInstance();
        Report("Quitting (main window close and ExitInstance)", watch.Seconds());
        EXPECT_FALSE(watchdog.Fired()) << "quitting waited until the server was thawed";
        EXPECT_EQ(FromQString(panel_text), CString(LangText(u"ExitClosingConnections")))
            << "quitting shows that it waits";
        EXPECT_EQ(FromQString(stop_caption), TranslateCaption(u"QuitNow"));
        const bool quit_at_esc = std::any_of(log.events.begin(), log.events.end(), [](const auto& event) {
            return event.text.find(u"Quit at the user's word") != std::u16string::npos;
        });
        EXPECT_TRUE(quit_at_esc) << "Esc quits without waiting for the bound";
    }
    // The given-up connections end by themselves once their backends answer
    // again; they are given the moment to do so before the process ends.
    frozen.ResumeAll();
    QTest::qWait(1000);
}

// Connection > Disconnect while a statement runs on a silent server: the
// window goes on at once, and the messages say that the disconnect stopped
// the run. The watchdog thaws the server well within the stop's own bound, so
// a Disconnect that waited on the driver would return only after the thaw.
TEST_F(FrozenServerPg, DisconnectDuringAStatementGoesOnAtOnceAndSaysWhy) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::milliseconds(kStopWaitMs / 2));
        const KStopwatch watch;
        EXPECT_TRUE(RunCommand(ID_DISCONNECT));
        Report("Disconnect during a statement", watch.Seconds());
        EXPECT_FALSE(watchdog.Fired()) << "Disconnect waited on the driver until the server was thawed";
    }
    EXPECT_TRUE(Connection(window).IsDisconnected());
    EXPECT_FALSE(Connection(window).IsBusy());
    EXPECT_FALSE(Query().IsQueryRunning());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    Pump(200);
    EXPECT_GT(ticks, 0) << "the window thread's timer fires while the server is still silent";
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), U8(LangText(u"RunStoppedByDisconnect"))), messages.end())
        << "messages: " << ::testing::PrintToString(messages);
    frozen.ResumeAll();
}

// Cancel asked again while the cancelled statement still runs on a silent
// server: the user is asked whether to close the connection; No keeps the
// session and the run, Yes ends the run at once, and the window connects and
// runs again.
TEST_F(FrozenServerPg, CancelAgainEndsARunTheServerDoesNotEnd) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(StartFrozenStatement(pg, frozen));
    ASSERT_TRUE(RunCommand(ID_CANCEL_QUERY));
    Pump(200);
    ASSERT_TRUE(Query().IsQueryRunning()) << "the frozen backend does not answer the cancel";

    m_box_answer = IDNO;
    EXPECT_TRUE(RunCommand(ID_CANCEL_QUERY));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes.back(), LangText(u"CancelNotEnded"));
    EXPECT_TRUE(Query().IsQueryRunning()) << "No keeps the session and its run";

    m_box_answer = IDYES;
    EXPECT_TRUE(RunCommand(ID_CANCEL_QUERY));
    EXPECT_FALSE(Query().IsQueryRunning());
    EXPECT_TRUE(Connection(window).IsDisconnected());
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), U8(LangText(u"RunStoppedAfterCancel"))), messages.end())
        << "messages: " << ::testing::PrintToString(messages);

    frozen.ResumeAll();
    ASSERT_TRUE(Query().Reconnect(/*as_other_user=*/false));
    ASSERT_TRUE(Run(u"SELECT 1"));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ShownRows(), 1);
}

// The whole server frozen, the listener included: the client's cancel itself
// then waits on the server (it connects to the listener and waits for its
// answer), as with a hung server or a network that drops packets. Cancel
// must hand that wait to another thread, and quitting must still end within
// Stop's bound.
TEST_F(FrozenServerPg, CancelAndExitGoOnWhileTheWholeServerIsFrozen) {
    SServerEnv shared;
    TW_PG_SERVER_OR_SKIP(shared); // PostgreSQL is installed
    KPrivatePg server(m_folder.Native("private_pg"));
    SServerEnv pg;
    ASSERT_TRUE(server.Start(pg));
    KFrozenBackends frozen;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_GT(StartSleep(pg), 0);
    // The listener first, so that it starts no process while the others stop.
    ASSERT_TRUE(frozen.Freeze(server.Postmaster()));
    for (pid_t child : ChildProcesses(server.Postmaster())) {
        frozen.Freeze(child);
    }
    const KThawWatchdog watchdog(frozen, std::chrono::seconds(40));

    {
        const KStopwatch watch;
        EXPECT_TRUE(RunCommand(ID_CANCEL_QUERY));
        Report("Cancel (whole server frozen)", watch.Seconds());
    }
    ticks = 0;
    Pump(500);
    EXPECT_GT(ticks, 0) << "the window thread's timer fires while the cancel is pending";
    EXPECT_TRUE(Connection(window).IsCancelPending()) << "the client's cancel waits on the frozen server";
    EXPECT_TRUE(Query().IsQueryRunning());
    EXPECT_NE(U8(Query().GetStatusText()).find(U8(LangText(u"QueryCancelling"))), std::string::npos)
        << U8(Query().GetStatusText());

    ticker.stop();
    {
        const KStopwatch watch;
        Frame().close();
        Pump();
        App().ExitInstance();
        Report("Quitting (whole server frozen)", watch.Seconds());
    }
    EXPECT_FALSE(watchdog.Fired()) << "the window thread waited until the server was thawed";
    frozen.ResumeAll();
    QTest::qWait(1000);
}

// The window's own waits on a silent server (a list of objects, a table's
// columns): the window answers meanwhile and shows that it waits, Esc stops
// the wait with a message, the list keeps what it showed, and nothing typed
// meanwhile lands anywhere, then or later. The session stays busy with the
// request the server holds, and goes on once the server answers again.
TEST_F(FrozenServerPg, WaitsOfTheWindowTakeEscAndDropWhatIsTyped) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Run(u"CREATE TABLE IF NOT EXISTS tw_wait_probe (id int)") && WaitForRunEnd());
    ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
    const std::vector<std::string> tables = ItemTexts(OBJ_TABLE);
    ASSERT_NE(Item(OBJ_TABLE, "public.tw_wait_probe"), nullptr) << ::testing::PrintToString(tables);
    const pid_t pid = BackendPid();
    ASSERT_GT(pid, 0);
    const std::string script = "SELECT 1";
    SetScriptText(CString(u"SELECT 1"));
    FocusScript();
    m_boxes.clear();

    // Typed keys, a shortcut (Ctrl+F4 closes the script and asks to save it)
    // and then Esc, all while the window waits, after its waiting window and
    // status text showed.
    bool shown = false;
    bool stop_enabled = false;
    const auto stop_after_typing = [&](int escapes) {
        QTimer::singleShot(kServerWaitShowAfterMs + 300, [&, escapes] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                shown = shown || (top->objectName() == QStringLiteral("ServerWaitPanel") && top->isVisible());
            }
            stop_enabled = Frame().GetCommandRegistry().QueryState(ID_CANCEL_QUERY).enabled;
            QTest::keyClick(Window(), Qt::Key_Z);
            QTest::keyClick(Window(), Qt::Key_F4, Qt::ControlModifier);
            for (int escape = 0; escape < escapes; ++escape) {
                QTest::keyClick(Window(), Qt::Key_Escape);
            }
        });
    };
    ASSERT_TRUE(frozen.Freeze(pid));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        stop_after_typing(1);
        const KStopwatch watch;
        PressKey(Qt::Key_F4);
        Report("Esc during Refresh Object List", watch.Seconds());
        EXPECT_FALSE(watchdog.Fired()) << "the wait ended only when the server was thawed";
    }
    EXPECT_TRUE(shown) << "the window shows that it waits";
    EXPECT_TRUE(stop_enabled) << "Stop is enabled while the window waits";
    EXPECT_EQ(ScriptText(), script);
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_EQ(m_boxes.front(), LangText(u"ServerWaitGivenUp"));
    EXPECT_EQ(ItemTexts(OBJ_TABLE), tables) << "the list keeps what it showed";
    EXPECT_TRUE(Connection(window).IsBusy()) << "the server still holds the request";

    // A table's columns, given up at the second Esc: the user hears what was
    // stopped, the table keeps its expander, and once the server answers
    // again the table opens with its columns.
    frozen.ResumeAll();
    WaitUntil([&] { return !Connection(window).IsBusy(); });
    ASSERT_FALSE(Connection(window).IsBusy()) << "the request ends once the server answers";
    m_boxes.clear();
    ASSERT_TRUE(frozen.Freeze(pid));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        stop_after_typing(2);
        OpenItem(Item(OBJ_TABLE, "public.tw_wait_probe"));
        EXPECT_FALSE(watchdog.Fired()) << "the wait ended only when the server was thawed";
    }
    EXPECT_EQ(ScriptText(), script);
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_EQ(m_boxes.front(), LangText(u"ServerWaitGivenUp"));
    EXPECT_EQ(ItemTexts(OBJ_TABLE), tables);
    QTreeWidgetItem* probe = Item(OBJ_TABLE, "public.tw_wait_probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->childCount(), 0);
    EXPECT_EQ(probe->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << "the table keeps its expander";

    frozen.ResumeAll();
    WaitUntil([&] { return !Connection(window).IsBusy(); });
    OpenItem(probe);
    EXPECT_GT(probe->childCount(), 0) << "the table opens once the server answers";
    ASSERT_TRUE(Run(u"DROP TABLE tw_wait_probe") && WaitForRunEnd());
}

// Import Data From > File on a server that falls silent once Start is
// pressed: the dialog says that it waits, Esc ends it within the stop's
// grace (the watchdog thaws the server far later), the user is told what was
// stored, and once the server answers the messages say whether it stored the
// row it held, which the table then shows.
TEST_F(FrozenServerPg, ImportOnASilentServerTakesEscAndSaysWhatWasStored) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Run(u"DROP TABLE IF EXISTS tw_import_silent") && WaitForRunEnd());
    ASSERT_TRUE(Run(u"CREATE TABLE tw_import_silent (id int, note text)") && WaitForRunEnd());
    ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
    QTreeWidgetItem* table = Item(OBJ_TABLE, "public.tw_import_silent");
    ASSERT_NE(table, nullptr);
    const std::string file = m_folder.Native("silent.csv");
    std::ofstream(file) << "id,note\n1,a\n2,b\n3,c\n";
    const pid_t pid = BackendPid();
    ASSERT_GT(pid, 0);
    m_boxes.clear();

    // The dialog is modal: a timer drives it as the user would.
    bool started = false;
    bool waiting_shown = false;
    bool escaped = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        CImportDataDlg* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = dynamic_cast<CImportDataDlg*>(top); found != nullptr && found->isVisible()) {
                dialog = found;
            }
        }
        if (dialog == nullptr || escaped) {
            return;
        }
        if (!started) {
            started = frozen.Freeze(pid);
            dialog->GetStartButton().click();
            return;
        }
        // A dialog that never said it waits is closed once the watchdog's
        // thaw let it complete, so that the test fails instead of hanging.
        waiting_shown = U8(dialog->GetStatusText()).find(U8(LangText(u"ServerWaiting"))) != std::string::npos;
        if (waiting_shown || dialog->IsCompleted()) {
            escaped = true;
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        }
    });
    driver.start(50);
    KFileDialog::SetExecHookForTesting([&file](KFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(file));
        return static_cast<int>(QDialog::Accepted);
    });
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        const KStopwatch watch;
        const bool chosen = ChooseOnItem(table, ID_FROM_FILE_CSV);
        Report("Esc on the import", watch.Seconds());
        KFileDialog::SetExecHookForTesting(nullptr);
        ASSERT_TRUE(chosen);
        EXPECT_FALSE(watchdog.Fired()) << "the import ended only when the server was thawed";
    }
    driver.stop();
    EXPECT_TRUE(started);
    EXPECT_TRUE(waiting_shown) << "the dialog shows that it waits";
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_THAT(U8(m_boxes[0]), ::testing::StartsWith("The import was cancelled: 0 rows were stored."));
    EXPECT_THAT(U8(m_boxes[0]), ::testing::HasSubstr("has not answered for the row"));

    frozen.ResumeAll();
    for (int tries = 0; tries < 500 && Connection(window).IsBusy(); ++tries) {
        Pump(20);
    }
    ASSERT_FALSE(Connection(window).IsBusy()) << "the row ends once the server answers";
    // The window hears of the row's end after the connection is free again.
    std::vector<std::string> messages;
    bool said_stored = false;
    bool said_not_stored = false;
    WaitUntil([&] {
        messages = Messages();
        said_stored = std::find(messages.begin(), messages.end(),
                                "The server has answered for the import row given up at Cancel: it was stored.") !=
                      messages.end();
        said_not_stored =
            std::find(messages.begin(), messages.end(),
                      "The server has answered for the import row given up at Cancel: it was not stored.") !=
            messages.end();
        return said_stored || said_not_stored;
    });
    EXPECT_NE(said_stored, said_not_stored) << ::testing::PrintToString(messages);
    ASSERT_TRUE(Run(u"SELECT 'rows=' || count(*) FROM tw_import_silent") && WaitForRunEnd());
    IGridData* data = Query().GetResults().GetGrid().GetDataSource();
    ASSERT_NE(data, nullptr);
    std::string count;
    for (int column = 0; column < data->GetColumnCount() && data->GetRowCount() > 0; ++column) {
        SCellFormat format;
        const char16_t* text = data->GetCellText(0, column, format);
        if (text != nullptr && U8(CString(text)).rfind("rows=", 0) == 0) {
            count = U8(CString(text));
        }
    }
    EXPECT_EQ(count, said_stored ? "rows=1" : "rows=0") << ::testing::PrintToString(messages);
    ASSERT_TRUE(Run(u"DROP TABLE tw_import_silent") && WaitForRunEnd());
}

// Keys typed while the completion first reads a table's columns from a
// server that has stopped answering: the read takes none of them away, they
// land in the order typed once it has given up, and once the server answers
// F5 runs the statement as it was typed.
TEST_F(FrozenServerPg, KeysTypedWhileTheCompletionReadsColumnsAreKept) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Run(u"CREATE TABLE IF NOT EXISTS tw_typing_probe (id int, inv_id int)") && WaitForRunEnd());
    ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
    const pid_t pid = BackendPid();
    ASSERT_GT(pid, 0);
    SetScriptText(CString());
    FocusScript();
    TypeText("SELECT tw_typing_probe");
    m_boxes.clear();

    // Typed as soon as the window waits on the column read.
    bool typed_during_wait = false;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (typed_during_wait || cursor == nullptr || cursor->shape() != Qt::BusyCursor ||
            !Connection(window).IsBusy()) {
            return;
        }
        typed_during_wait = true;
        for (const char key : std::string("inv_id")) {
            QTest::keyClick(Window(), key);
        }
    });
    typist.start(10);
    ASSERT_TRUE(frozen.Freeze(pid));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        const KStopwatch watch;
        QTest::keyClick(Window(), Qt::Key_Period);
        Report("The completion's column read", watch.Seconds());
        Pump();
        EXPECT_FALSE(watchdog.Fired()) << "the column read held the keys until the server was thawed";
    }
    typist.stop();
    EXPECT_TRUE(typed_during_wait);
    EXPECT_EQ(ScriptText(), "SELECT tw_typing_probe.inv_id") << "every key typed is kept, in order";
    EXPECT_TRUE(m_boxes.empty()) << Boxes();

    frozen.ResumeAll();
    for (int tries = 0; tries < 500 && Connection(window).IsBusy(); ++tries) {
        Pump(20);
    }
    ASSERT_FALSE(Connection(window).IsBusy()) << "the column read ends once the server answers";
    theEditorIntelliList.Hide();
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ShownRows(), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
    ASSERT_TRUE(Run(u"DROP TABLE tw_typing_probe") && WaitForRunEnd());
}

namespace {

// Table Properties read on the window's connection while its backend is
// frozen: Esc stops the first page's wait, and every page then says that the
// request was stopped because the server did not answer, none that a query
// runs, which the user did not start.
TEST_F(FrozenServerPg, TablePropertiesStoppedOnASilentServerSayWhatWasStopped) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    KFrozenBackends frozen;
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Run(u"CREATE TABLE IF NOT EXISTS tw_props_probe (id int)") && WaitForRunEnd());
    ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
    QTreeWidgetItem* probe = Item(OBJ_TABLE, "public.tw_props_probe");
    ASSERT_NE(probe, nullptr) << ::testing::PrintToString(ItemTexts(OBJ_TABLE));
    const pid_t pid = BackendPid();
    ASSERT_GT(pid, 0);
    m_boxes.clear();
    ASSERT_TRUE(frozen.Freeze(pid));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        QTimer::singleShot(kServerWaitShowAfterMs + 300, [this] { QTest::keyClick(Window(), Qt::Key_Escape); });
        EXPECT_TRUE(ChooseOnItem(probe, ID_OBJECT_PROPERTIES));
        EXPECT_FALSE(watchdog.Fired()) << "the wait ended only when the server was thawed";
    }
    ASSERT_FALSE(m_boxes.empty());
    for (const CString& box : m_boxes) {
        EXPECT_EQ(box, LangText(u"ServerWaitGivenUp"));
    }
    frozen.ResumeAll();
    for (int tries = 0; tries < 500 && Connection(window).IsBusy(); ++tries) {
        Pump(20);
    }
    for (CDlg_ObjectProperties* dialog : Query().findChildren<CDlg_ObjectProperties*>()) {
        dialog->reject();
    }
    ASSERT_TRUE(Run(u"DROP TABLE tw_props_probe") && WaitForRunEnd());
}

} // namespace

namespace {

// Generate Scripts into a file that an earlier run wrote, on a server that
// stops answering once the dialog has listed its objects: Esc stops the
// wait, and the run ends saying that the server did not answer and that the
// earlier file was left as it was, which it is.
TEST_F(FrozenServerPg, GenerateScriptsStoppedOnASilentServerKeepsTheEarlierFile) {
    SServerEnv shared;
    TW_PG_SERVER_OR_SKIP(shared); // PostgreSQL is installed
    KPrivatePg server(m_folder.Native("private_pg"));
    SServerEnv pg;
    ASSERT_TRUE(server.Start(pg));
    CQueryChildWnd* window = OpenPgWindow(pg);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Run(u"CREATE TABLE tw_gs_frozen (id int)") && WaitForRunEnd());
    const std::string folder = m_folder.Native("scripts");
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/public.sql";
    const std::string earlier = "-- the earlier scripts\n";
    std::ofstream(file, std::ios::binary) << earlier;

    KFrozenBackends frozen;
    const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
    m_boxes.clear();
    bool started = false;
    bool stopped_idle = false;
    QTimer player;
    player.setInterval(20);
    QObject::connect(&player, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CGenerateScriptOptionsDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog->IsWorking()) {
            return;
        }
        if (started) {
            stopped_idle = true;
            player.stop();
            QTest::mouseClick(dialog->ControlAs<QPushButton>(kGenScriptCloseId), Qt::LeftButton);
            return;
        }
        started = true;
        dialog->ControlAs<QComboBox>(kGenScriptDirectoryId)->setEditText(QString::fromStdString(folder));
        dialog->ControlAs<QComboBox>(kGenScriptFileNameId)->setEditText(QStringLiteral("public.sql"));
        frozen.Freeze(server.Postmaster());
        for (pid_t child : ChildProcesses(server.Postmaster())) {
            frozen.Freeze(child);
        }
        // Esc once the dialog waits: it stops the server wait, or the run.
        QTimer::singleShot(kServerWaitShowAfterMs + 300,
                           [dialog] { QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape); });
        QTest::mouseClick(dialog->ControlAs<QPushButton>(kGenScriptStartId), Qt::LeftButton);
    });
    player.start();
    EXPECT_TRUE(RunCommand(ID_GENERATE_SCRIPTS));
    player.stop();
    EXPECT_FALSE(watchdog.Fired()) << "the dialog waited until the server was thawed";
    frozen.ResumeAll();
    EXPECT_TRUE(started);
    EXPECT_TRUE(stopped_idle);
    EXPECT_EQ(ReadBytes(file), earlier);
    ASSERT_FALSE(m_boxes.empty());
    const std::string said = U8(m_boxes.back());
    EXPECT_NE(said.find(file + " was left as it was."), std::string::npos) << said;
    for (const CString& box : m_boxes) {
        EXPECT_EQ(U8(box).find("Query execution in progress"), std::string::npos) << U8(box);
    }
}

} // namespace
