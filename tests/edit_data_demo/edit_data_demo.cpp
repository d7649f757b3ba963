// Starts the application on the demo database (as the README's run command
// does, in a temporary folder), shows the order lines, turns on Modify Data
// and edits one quantity, so the grid in modify mode can be seen: the column
// titles on yellow, the key columns order_id and line_no marked, the edited
// cell. The edit is an UPDATE of that one line.
//
//     tw_edit_data_demo [--grab <file.png>]
//
// Without --grab the program stays open in modify mode; with it the main
// window is painted into the file and the program ends. The exit status is
// not 0 when modify mode did not start or the edit did not reach the table.

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "editor/gui/edit_obj_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"
#include "windows/query_result_editing.h"

namespace {

// Runs the script in the query window and waits for its end (the bound only
// guards a hung demo).
bool RunScript(CChildFrame& query, const char16_t* text) {
    CEditObjView* script = query.GetActiveScriptView();
    if (script == nullptr) {
        return false;
    }
    script->SelectAll();
    script->InsertText(CString(text));
    if (!query.OnCommand(ID_EXECUTE)) {
        return false;
    }
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (query.IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !query.IsQueryRunning();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(qt_app, QStringLiteral("Paint the main window with the grid in modify mode into <file>."));
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1280, 800));
    if (!demo.Ok()) {
        return 1;
    }
    CChildFrame& query = demo.Query();
    // Every box (there should be none) is answered and named on stderr.
    int box_count = 0;
    KMessageBoxHookScope boxes([&box_count](const SMessageBoxRequest& request) {
        ++box_count;
        std::fprintf(stderr, "message box: %s\n", Utf16ToUtf8(request.text.View()).c_str());
        return IDYES;
    });
    if (!RunScript(query, u"SELECT order_id, line_no, product_id, quantity, unit_price FROM order_lines")) {
        std::fputs("the order lines were not shown\n", stderr);
        return 1;
    }
    if (!query.OnCommand(ID_MODIFY_RESULT_DATA) ||
        !query.GetResultEditing().GetTableEditor().IsActiveOn(query.GetResults().GetGrid())) {
        std::fputs("modify mode did not start\n", stderr);
        return 1;
    }
    // The user's edit: the quantity of the first line, typed into the grid.
    CGridWnd& grid = query.GetResults().GetGrid();
    grid.SetCurrentCell(0, 3, /*ensure_visible=*/true);
    // A box here would be the warning of an UPDATE that changed other than
    // one row.
    if (!query.GetResultEditing().GetTableEditor().SetCellText(&grid, 0, 3, u"42") || box_count != 0) {
        std::fputs("the edit was refused\n", stderr);
        return 1;
    }
    grid.viewport()->update();
    std::puts("the first order line's quantity is 42");

    int exit_code = 0;
    if (grab_file) {
        CMainFrame* frame = &demo.Frame();
        exit_code = demo_grab::SaveWhenShown(*grab_file, 300, [frame] { return frame->grab().toImage(); });
    } else {
        exit_code = demo.App().Run();
    }
    return exit_code;
}
