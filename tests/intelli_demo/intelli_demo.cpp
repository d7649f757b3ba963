// Starts the application on the demo database (as tw_road_demo does: a run
// folder prepared by tools/demo/prepare_demo.sh in a temporary folder), types
// a statement into the restored query window's script view until the
// parameter tip of a function and the completion list of a table's columns
// show together, and saves a picture of the screen: the popups are windows
// of their own, so the main window's picture alone would not hold them.
//
//     xvfb-run -a -s "-screen 0 1400x900x24" tw_intelli_demo --grab <file.png>
//
// With --pg <server.env> (the file tests/support/pg_server.sh writes) it
// opens a query window on that PostgreSQL server instead, makes two tables
// there and types "o." after the alias of one: the list shows the columns
// the server describes.
//
// Without --grab the program stays open with the popups shown. The exit
// status is not 0 when the popups did not show.

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <QMdiSubWindow>

#include <cstdio>
#include <optional>
#include <string>

#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/gui/intelli_popups.h"
#include "platform/gui/message_box.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "shell/tarvon_doc.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"
#include "tests/support/server_env.h"

namespace {

std::u16string Utf16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// A query window on the PostgreSQL server of the env file, with two related
// tables made there; its script view, or null.
CEditObjView* OpenPostgreSqlWindow(KDemoProgram& demo, const std::string& env_file) {
    SServerEnv env;
    std::string problem;
    if (ReadServerEnvFile(env_file, env, problem) != EServerEnvStatus::kOk) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return nullptr;
    }
    const std::u16string server = Utf16(env.host + ":" + std::to_string(env.port));
    auto* child = dynamic_cast<CQueryChildWnd*>(
        demo.App().OpenQueryWindow(DBMS_POSTGRESQL, server.c_str(), Utf16(env.database).c_str(),
                                   Utf16(env.user).c_str(), Utf16(env.password).c_str(), u"",
                                   /*direct=*/true, /*production=*/false));
    if (child == nullptr) {
        std::fputs("no query window on the server\n", stderr);
        return nullptr;
    }
    demo.Frame().GetMdiArea().setActiveSubWindow(child);
    child->showMaximized();
    QApplication::processEvents();
    KConnectionHandler& connection = child->GetQueryWindow().GetConnection();
    for (const char16_t* statement : {
             u"DROP TABLE IF EXISTS demo_lines, demo_orders, demo_customers",
             u"CREATE TABLE demo_customers (id int PRIMARY KEY, email text, \"home city\" text)",
             u"CREATE TABLE demo_orders (id int PRIMARY KEY, customer_id int REFERENCES demo_customers (id), "
             u"ordered_at timestamp, status varchar(20), total numeric(12, 2))",
         }) {
        connection.SetSynchronous();
        if (!connection.Execute(statement, kFetchModeNoRows)) {
            std::fputs("a setup statement failed\n", stderr);
            return nullptr;
        }
    }
    return child->GetQueryWindow().GetActiveScriptView();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    // --pg <file> is this program's own; the rest goes to Qt and --grab.
    std::string pg_env;
    int kept = 1;
    for (int at = 1; at < argc; ++at) {
        if (std::string(argv[at]) == "--pg" && at + 1 < argc) {
            pg_env = argv[++at];
        } else {
            argv[kept++] = argv[at];
        }
    }
    argc = kept;
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file = demo_grab::GrabFile(
        qt_app, QStringLiteral("Save a picture of the screen with the completion list and the tip to <file>."));
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1000, 640));
    if (!demo.Ok()) {
        return 1;
    }
    const bool on_pg = !pg_env.empty();
    CEditObjView* script = on_pg ? OpenPostgreSqlWindow(demo, pg_env) : demo.Query().GetActiveScriptView();
    if (script == nullptr) {
        return 1;
    }
    script->setFocus(Qt::OtherFocusReason);
    script->SelectAll();
    if (on_pg) {
        script->InsertText(CString(u"-- The columns of the table behind the alias\nSELECT \nFROM demo_orders o\n"
                                   u"JOIN demo_customers c ON c.id = o.customer_id"));
        script->MoveCaretClamped(STextPos{7, 1});
        QTest::keyClicks(script, QStringLiteral("o."));
        QApplication::processEvents();
    } else {
        script->InsertText(CString(u"-- The completion list and the parameter tip\n"));
        // Typed a key at a time, as a user types.
        QTest::keyClicks(script, QStringLiteral("select coalesce(orders.s"));
    }
    QApplication::processEvents();
    const bool shown = theEditorIntelliList.IsVisible() && (on_pg || theIntelliTip.IsVisible());
    if (!shown) {
        std::fprintf(stderr, "the popups did not show (list %d, tip %d)\n", theEditorIntelliList.IsVisible(),
                     theIntelliTip.IsVisible());
    }
    int exit_code = shown ? 0 : 1;
    if (grab_file) {
        const int saved = demo_grab::SaveWhenShown(
            *grab_file, 500, [] { return QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1000, 640).toImage(); });
        exit_code = saved != 0 ? saved : exit_code;
    } else {
        exit_code = demo.App().Run();
    }
    return exit_code;
}
