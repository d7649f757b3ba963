// Starts the application on the demo database as the README's run command
// does (everything in a temporary folder), runs a query in the restored query
// window, moves its result into a floating results window (Results in New
// Window) and runs another query in the query window.
//
//     tw_results_window_demo [--grab <file.png>]
//
// Without --grab the program stays open; with it the main window and the
// results window over it are painted into the file, and the program ends.

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

#include "editor/gui/edit_obj_view.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"

namespace {

constexpr char16_t kFirstQuery[] = u"SELECT c.name, c.city, count(o.order_id) AS orders\n"
                                   u"  FROM customers c\n"
                                   u"  JOIN orders o ON o.customer_id = c.customer_id\n"
                                   u" GROUP BY c.customer_id\n"
                                   u" ORDER BY orders DESC, c.name;";
constexpr char16_t kSecondQuery[] = u"SELECT count(*) AS products FROM products;";

void Run(CChildFrame& query, const char16_t* script) {
    CEditObjView* view = query.GetActiveScriptView();
    view->SelectAll();
    view->InsertText(CString(script));
    query.OnCommand(ID_EXECUTE);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (query.IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(qt_app, QStringLiteral("Paint the main window and the results window into <file>."));
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1100, 700));
    if (!demo.Ok()) {
        return 1;
    }
    CMainFrame* frame = &demo.Frame();
    Run(demo.Query(), kFirstQuery);
    if (!frame->GetCommandRegistry().Execute(ID_RESULTS_NEW_WINDOW)) {
        std::fputs("Results in New Window did not run\n", stderr);
        return 1;
    }
    QWidget* results = nullptr;
    for (CDocBase* document : demo.App().GetTemplates().GetDocuments()) {
        if (document->GetTemplateKey() == kTemplateResults) {
            results = document->GetFrame();
        }
    }
    if (results == nullptr) {
        std::fputs("no results window opened\n", stderr);
        return 1;
    }
    results->setGeometry(frame->geometry().left() + 420, frame->geometry().top() + 150, 640, 420);
    // The query window runs on; the results window keeps its rows.
    Run(demo.Query(), kSecondQuery);
    return demo_grab::SaveFrameWithWindow(grab_file, *frame, *results, [&demo] { return demo.App().Run(); });
}
