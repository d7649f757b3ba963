// Starts the application on the demo folder (as tw_road_demo does), connects
// its query window to a throw-away PostgreSQL server holding 400 tables in
// one of three schemas, gives the window four script tabs (one opened from a
// file, one with unsaved changes), opens Generate Scripts over it as the
// Tools menu does, with a single output file, and starts the run; the
// window's database combo is then dropped down.
//
//     tw_genscripts_demo [--grab <file.png>]
//
// With --grab the main window, the dialog and the combo's list are painted
// into the file while the run goes on (its progress line showing), and the
// program ends once the run has finished. Without it the program runs until
// its window is closed (a screenshot of the X screen catches the same
// moment). The server is started in a temporary folder with
// tests/support/pg_server.sh, unless TW_PG_ENV names a running one.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "framework/combo_column_box.h"
#include "framework/split_wnd.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "shell/generate_script_options_dlg.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"
#include "windows/query_connection.h"
#include "windows/query_script_files.h"
#include "windows/tab_bar_view.h"

namespace {

constexpr int kTables = 400;
// The script pane's height in the picture, in pixels.
constexpr int kEditorHeight = 150;

std::map<std::string, std::string> ReadEnv(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#') {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file = demo_grab::GrabFile(
        qt_app, QStringLiteral("Paint the main window with Generate Scripts over it during a run into <file>."));
    const std::string root = temp_dir.path().toStdString();

    std::string env_file = std::getenv("TW_PG_ENV") != nullptr ? std::getenv("TW_PG_ENV") : "";
    bool own_server = false;
    if (env_file.empty()) {
        // exec: the script's parent must be this program, not the shell
        // system() starts, or the server stops as soon as that shell ends.
        const std::string start = "exec bash '" TW_PG_SERVER_SCRIPT "' start '" + root + "/pg' --stop-with-parent";
        if (std::system(start.c_str()) != 0) {
            std::fputs("no PostgreSQL server could be started\n", stderr);
            return 0;
        }
        env_file = root + "/pg/server.env";
        own_server = true;
    }
    const auto env = ReadEnv(env_file);
    const auto value = [&env](const char* key) {
        const auto found = env.find(key);
        return found != env.end() ? found->second : std::string();
    };
    std::ostringstream sql;
    sql << "CREATE SCHEMA IF NOT EXISTS archive;\nCREATE SCHEMA IF NOT EXISTS sales;\n";
    for (int table_no = 1; table_no <= kTables; ++table_no) {
        const std::string name = "demo_" + std::to_string(table_no);
        sql << "DROP TABLE IF EXISTS " << name << " CASCADE;\nCREATE TABLE " << name
            << " (id int PRIMARY KEY, parent_id int REFERENCES demo_" << std::max(1, table_no - 1)
            << " (id), label varchar(40));\nCREATE INDEX " << name << "_label ON " << name << " (label);\n";
    }
    std::ofstream(root + "/schema.sql") << sql.str();
    const std::string load = "PGPASSWORD='" + value("PASSWORD") + "' '" + value("CLIENT") + "' -X -q -h " +
                             value("HOST") + " -p " + value("PORT") + " -U " + value("USER") + " -d " +
                             value("DATABASE") + " -f '" + root + "/schema.sql' > /dev/null";
    if (std::system(load.c_str()) != 0) {
        std::fputs("loading the tables failed\n", stderr);
        return 1;
    }

    KDemoProgram demo(root + "/app", argv, QSize(1280, 800));
    if (!demo.Ok()) {
        return 1;
    }
    KConnectionHandler& connection = dynamic_cast<CTarvonDoc&>(*demo.Child().GetDocument()).GetConnection();
    const std::u16string server = Utf8ToUtf16(value("HOST") + ":" + value("PORT"));
    if (!connection.Connect(DBMS_POSTGRESQL, server.c_str(), Utf8ToUtf16(value("DATABASE")).c_str(),
                            Utf8ToUtf16(value("USER")).c_str(), Utf8ToUtf16(value("PASSWORD")).c_str(), u"",
                            /*start_thread=*/true, /*production=*/false)) {
        std::fputs("the query window did not connect to the server\n", stderr);
        return 1;
    }
    KMessageBoxHookScope boxes([](const SMessageBoxRequest&) { return IDOK; });
    CChildFrame& query = demo.Query();
    // The schemas into the database combo, "public" chosen in it as the user
    // would (a PostgreSQL connection starts with no current schema).
    query.GetConnectionCommands().RefreshDatabases(KQueryConnection::kRefreshDatabaseList);
    QComboBox* databases = query.GetDatabaseCombo();
    databases->setCurrentIndex(databases->findText(QStringLiteral("public")));
    query.GetConnectionCommands().RefreshDatabases(KQueryConnection::kRefreshLoadObjects |
                                                   KQueryConnection::kRefreshObjectList);
    query.UpdateTitle();
    // The bar between script and results dragged up, so that the script
    // tabs show above the dialog.
    CTSplitWnd& split = query.GetSplitter();
    const QPointF bar(split.GetPaneRects().editor.left + 40, split.GetPaneRects().editor.bottom + 1);
    const QPointF to(bar.x(), kEditorHeight);
    QMouseEvent press(QEvent::MouseButtonPress, bar, split.mapToGlobal(bar), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, split.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, split.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    for (QMouseEvent* event : {&press, &move, &release}) {
        QApplication::sendEvent(&split, event);
    }
    // Four script tabs: the session's own, one from a file, one changed and
    // not saved, and one saved.
    const std::string report = root + "/monthly_report.sql";
    std::ofstream(report) << "-- Rows per label\nSELECT label, count(*)\n  FROM demo_1\n GROUP BY label;\n";
    query.GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(report).c_str()), /*add_to_recent=*/true);
    if (CEditObjView* changed = query.NewScriptTab(CString(), -1)) {
        changed->InsertText(CString(u"SELECT * FROM demo_2 WHERE parent_id = 1;"), 0);
    }
    if (CEditObjView* saved = query.NewScriptTab(CString(), -1)) {
        saved->InsertText(CString(u"SELECT count(*) FROM demo_3;"), 0);
        saved->GetTextBuffer()->SetModified(false);
    }
    query.GetScriptTabs().SelectTab(2, /*set_focus=*/true);
    CGenerateScriptOptionsDlg dialog(&demo.Child());
    if (!dialog.Prepare(&connection, connection.GetCurrentDatabase(), demo.Query().GetActiveScriptView())) {
        return 1;
    }
    dialog.ControlAs<QComboBox>(kGenScriptDirectoryId)->setEditText(QString::fromStdString(root + "/scripts"));
    dialog.ControlAs<QComboBox>(kGenScriptFileNameId)->setEditText(QStringLiteral("$(SERVER)_$(SCHEMA)_$(DATE).sql"));
    dialog.ControlAs<QAbstractButton>(kGenScriptFilePerObjectId)->setChecked(false);
    dialog.ControlAs<QAbstractButton>(kGenScriptDirPerTypeId)->setChecked(false);
    dialog.show();
    dialog.move(demo.Frame().pos() + QPoint(300, 250));
    dialog.ControlAs<QPushButton>(kGenScriptStartId)->click();
    QTimer::singleShot(300, databases, [databases] { databases->showPopup(); });

    int exit_code = 0;
    if (grab_file) {
        // The picture is taken once the combo's list shows and a tenth of
        // the objects are scripted, whatever the machine's speed.
        QWidget* list = databases->view()->window();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!list->isVisible() || dialog.GetHandledCount() < kTables / 10) {
                return;
            }
            poll.stop();
            QImage picture = demo_grab::FrameWithWindow(demo.Frame(), dialog);
            QPainter painter(&picture);
            painter.drawImage(list->pos() - demo.Frame().pos(), list->grab().toImage());
            painter.end();
            QApplication::exit(demo_grab::Save(picture, *grab_file) ? 0 : 1);
        });
        poll.start();
        exit_code = QApplication::exec();
        while (dialog.IsWorking()) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        std::printf("%d objects scripted\n", dialog.GetHandledCount());
    } else {
        exit_code = demo.App().Run();
    }
    dialog.OnClose();
    connection.Stop(/*keep_command=*/false);
    if (own_server) {
        std::system(("bash '" TW_PG_SERVER_SCRIPT "' stop '" + root + "/pg' > /dev/null 2>&1").c_str());
    }
    return exit_code;
}
