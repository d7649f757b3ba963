// Starts the application on the demo database (as the README's run command
// does, in a temporary folder), opens Visual Diff from its command, shows the
// files pane, names two script files that differ by changed, inserted and
// deleted lines, and runs the comparison.
//
//     tw_compare_demo [--grab <file.png>]
//
// Without --grab the program stays open; with it the main window is painted
// into the file and the program ends. The exit status is not 0 when the
// window did not open or the comparison found no difference.

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "resources/resource_ids.h"
#include "shell/data_compare_frame.h"
#include "shell/main_frame.h"
#include "shell/tarvon_app.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"

namespace {

const char kLeft[] = "CREATE TABLE customers (\n"
                     "    id INTEGER PRIMARY KEY,\n"
                     "    name VARCHAR(40) NOT NULL,\n"
                     "    city VARCHAR(40),\n"
                     "    phone VARCHAR(20)\n"
                     ");\n"
                     "\n"
                     "CREATE INDEX customers_city ON customers (city);\n"
                     "\n"
                     "CREATE TABLE orders (\n"
                     "    id INTEGER PRIMARY KEY,\n"
                     "    customer_id INTEGER REFERENCES customers (id),\n"
                     "    amount DECIMAL(10, 2)\n"
                     ");\n"
                     "\n"
                     "CREATE VIEW big_orders AS\n"
                     "    SELECT * FROM orders WHERE amount > 1000;\n";

const char kRight[] = "CREATE TABLE customers (\n"
                      "    id INTEGER PRIMARY KEY,\n"
                      "    name VARCHAR(80) NOT NULL,\n"
                      "    city VARCHAR(40),\n"
                      "    email VARCHAR(120),\n"
                      "    phone VARCHAR(20)\n"
                      ");\n"
                      "\n"
                      "CREATE TABLE orders (\n"
                      "    id INTEGER PRIMARY KEY,\n"
                      "    customer_id INTEGER REFERENCES customers (id),\n"
                      "    amount DECIMAL(12, 2),\n"
                      "    placed TIMESTAMP\n"
                      ");\n"
                      "\n"
                      "CREATE VIEW big_orders AS\n"
                      "    SELECT * FROM orders WHERE amount > 1000;\n";

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(qt_app, QStringLiteral("Paint the main window with the comparison into <file>."));
    KDemoProgram demo(temp_dir.path().toStdString() + "/run", argv, QSize(1400, 860));
    if (!demo.Ok()) {
        return 1;
    }
    const std::string left = temp_dir.filePath(QStringLiteral("customers_v1.sql")).toStdString();
    const std::string right = temp_dir.filePath(QStringLiteral("customers_v2.sql")).toStdString();
    std::ofstream(left, std::ios::binary) << kLeft;
    std::ofstream(right, std::ios::binary) << kRight;

    CMainFrame& frame = demo.Frame();
    KCommandRegistry& registry = frame.GetCommandRegistry();
    registry.Execute(ID_VISUAL_DIFF);
    QApplication::processEvents();
    auto* compare = dynamic_cast<CDataCompareFrame*>(frame.GetMdiArea().activeSubWindow());
    if (compare == nullptr) {
        std::fputs("Visual Diff opened no compare window\n", stderr);
        return 1;
    }
    compare->showMaximized();
    registry.Execute(ID_COMPARE_FILES);
    CCompareFilesDlg& pane = compare->GetView().GetFilesPane();
    pane.GetFileEdit(0)->setText(QString::fromStdString(left));
    pane.GetFileEdit(1)->setText(QString::fromStdString(right));
    QApplication::processEvents();
    registry.Execute(ID_RUN_DIFF);
    // The comparison runs on a thread of its own and reports to the window.
    while (compare->GetView().IsComparing()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    registry.Execute(ID_NEXT_DIFF);
    QApplication::processEvents();
    int differences = 0;
    const CDataDiffResult& result = compare->GetView().GetResult(0);
    for (int row = 0; row < result.GetMarks().GetCount(); ++row) {
        differences += result.GetMark(row) != kDiffSame ? 1 : 0;
    }
    std::printf("compare window: %d rows, %d of them differences\n", result.GetMarks().GetCount(), differences);
    int exit_code = differences > 0 ? 0 : 1;
    if (grab_file) {
        const int saved = demo_grab::SaveWhenShown(*grab_file, 400, [&frame] { return frame.grab().toImage(); });
        exit_code = exit_code != 0 ? exit_code : saved;
    } else {
        exit_code = demo.App().Run();
    }
    return exit_code;
}
