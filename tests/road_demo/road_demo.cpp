// Starts the application as the program does, opens a query window on the
// demo database, runs a query in it and shows the result. The settings live
// in a temporary folder, so the user's own settings are never touched.
//
//     tw_road_demo [--grab <file.png>] [<database file>]
//
// Without a database file the demo database is made afresh in the temporary
// folder from tools/demo/demo_database.sql (by the sqlite3 shell). Without
// --grab the program stays open; with it the main window is painted into
// the file once the query has ended, and the program ends.

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "dbaccess/dbms_info.h"
#include "editor/gui/edit_obj_view.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "shell/tarvon_doc.h"
#include "tests/support/demo_grab.h"

namespace {

constexpr char16_t kDemoQuery[] = u"SELECT c.name, c.city, count(o.order_id) AS orders\n"
                                  u"  FROM customers c\n"
                                  u"  LEFT JOIN orders o ON o.customer_id = c.customer_id\n"
                                  u" GROUP BY c.customer_id\n"
                                  u" ORDER BY orders DESC\n"
                                  u" LIMIT 50;";

// Makes the demo database at `file` with the sqlite3 shell; false (and why,
// on stderr) when it could not.
bool MakeDemoDatabase(const QString& file) {
    QProcess shell;
    shell.setStandardInputFile(QStringLiteral(TW_DEMO_DATABASE_SQL));
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
    if (!shell.waitForStarted() || !shell.waitForFinished(120000)) {
        std::fprintf(stderr, "cannot run sqlite3: %s\n", qPrintable(shell.errorString()));
        return false;
    }
    const QByteArray output = shell.readAll();
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 could not make %s from %s:\n%s\n", qPrintable(file), TW_DEMO_DATABASE_SQL,
                     output.constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    const QString config_dir = temp_dir.filePath(QStringLiteral("config"));
    const QString data_dir = temp_dir.filePath(QStringLiteral("data"));
    QDir().mkpath(config_dir);
    QDir().mkpath(data_dir);
    setenv("TARVON_CONFIG_HOME", config_dir.toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", data_dir.toLocal8Bit().constData(), 1);

    QApplication qt_app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs a query on the demo database in a query window."));
    parser.addHelpOption();
    const QCommandLineOption grab_option(QStringLiteral("grab"),
                                         QStringLiteral("Paint the main window into <file> once the query ended."),
                                         QStringLiteral("file.png"));
    parser.addOption(grab_option);
    parser.addPositionalArgument(QStringLiteral("database"),
                                 QStringLiteral("A SQLite file to use in place of a fresh demo database."));
    parser.process(qt_app);
    const std::optional<QString> grab_file =
        parser.isSet(grab_option) ? std::optional<QString>(parser.value(grab_option)) : std::nullopt;

    QString database;
    if (!parser.positionalArguments().isEmpty()) {
        database = parser.positionalArguments().front();
    } else {
        database = temp_dir.filePath(QStringLiteral("demo.db"));
        if (!MakeDemoDatabase(database)) {
            return 1;
        }
    }

    // The application reads its own command line; the demo's options are
    // not for it.
    int app_argc = 1;
    CTarvonApp app(app_argc, argv);
    // The program opens the login dialog at start; the demo connects by
    // itself, so that first dialog answers "cancelled".
    CTarvonDoc::SetLoginConnectForTesting(
        [](KConnectionHandler&, DBMS_TYPE, const char16_t*, UINT, QWidget*) { return false; });
    const bool started = app.InitInstance();
    CTarvonDoc::SetLoginConnectForTesting(nullptr);
    if (!started || app.GetMainFrame() == nullptr) {
        std::fputs("the application did not start\n", stderr);
        return 1;
    }
    CMainFrame* frame = app.GetMainFrame();
    frame->resize(1280, 800);
    frame->show();

    const CString database_text = FromQString(database);
    CMDIChildBaseWnd* window = app.OpenQueryWindow(DBMS_SQLITE, u"Demo", database_text.GetString(), u"", u"", u"",
                                                   /*direct=*/true, /*production=*/false);
    auto* child = dynamic_cast<CQueryChildWnd*>(window);
    if (child == nullptr) {
        std::fprintf(stderr, "no query window on %s\n", qPrintable(database));
        app.ExitInstance();
        return 1;
    }
    const QPointer<CQueryChildWnd> guarded_child(child);
    child->showMaximized();
    QApplication::processEvents();

    CChildFrame& query = child->GetQueryWindow();
    CEditObjView* script = query.GetActiveScriptView();
    if (script == nullptr) {
        std::fputs("the query window has no script view\n", stderr);
        app.ExitInstance();
        return 1;
    }
    script->InsertText(CString(kDemoQuery), INS_NO_UNDO);
    if (!query.OnCommand(ID_EXECUTE)) {
        std::fputs("the Execute command was not taken\n", stderr);
    }
    // The run goes on the connection's worker; the bound only guards a hung
    // demo.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (query.IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const std::string status = Utf16ToUtf8(std::u16string_view(query.GetStatusText().GetString()));
    std::printf("%s: %s\n", qPrintable(database), status.c_str());

    int exit_code = 0;
    if (grab_file) {
        exit_code = demo_grab::SaveWhenShown(*grab_file, 300, [frame] { return frame->grab().toImage(); });
    } else {
        exit_code = app.Run();
    }
    // The script was typed by the demo: the window closes without saving it.
    {
        KMessageBoxHookScope no_saving([](const SMessageBoxRequest&) { return IDNO; });
        if (!guarded_child.isNull()) {
            guarded_child->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    app.ExitInstance();
    return exit_code;
}
