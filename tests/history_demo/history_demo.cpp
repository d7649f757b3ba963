// Starts the application on the demo database as the README's run command
// does (everything in a temporary folder), runs a short script in the
// restored query window and opens SQL History over it.
//
//     tw_history_demo [--grab <file.png>]
//
// Without --grab the program stays open; with it the main window and the
// history window above it are painted into the file, and the program ends.

#include <QApplication>
#include <QMdiArea>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>

#include "editor/gui/edit_obj_view.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"
#include "windows/history_wnd.h"

namespace {

constexpr char16_t kScript[] = u"CREATE TABLE visits (id INTEGER, city VARCHAR(40));\n"
                               u"INSERT INTO visits SELECT customer_id, city FROM customers;\n"
                               u"SELECT c.name, v.city\n"
                               u"  FROM customers c\n"
                               u"  JOIN visits v ON v.id = c.customer_id\n"
                               u" WHERE v.city LIKE 'S%'\n"
                               u" ORDER BY c.name;\n"
                               u"UPDATE visits SET city = upper(city) WHERE id < 10;\n";

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(qt_app, QStringLiteral("Paint the main window and the history into <file>."));
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1100, 700));
    if (!demo.Ok()) {
        return 1;
    }
    CMainFrame* frame = &demo.Frame();
    CChildFrame& query = demo.Query();
    CEditObjView* script = query.GetActiveScriptView();
    script->SelectAll();
    script->InsertText(CString(kScript));
    query.OnCommand(ID_EXECUTE);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (query.IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // SQL History opens at the mouse; here over the middle of the script.
    QCursor::setPos(frame->mapToGlobal(QPoint(420, 160)));
    frame->GetCommandRegistry().Execute(ID_SQL_HISTORY);
    CHistoryWnd& history = frame->GetHistoryWnd();
    history.resize(520, 300);

    return demo_grab::SaveFrameWithWindow(grab_file, *frame, history, [&demo] { return demo.App().Run(); });
}
