// Starts the application on the demo database as the README's run command
// does (everything in a temporary folder), puts a script into the restored
// query window, opens the Find dialog with Ctrl+F from the script and runs
// Find All over both script tabs.
//
//     tw_find_demo [--grab <file.png>]
//
// Without --grab the program stays open; with it the main window and the
// dialog above it are painted into the file, and the program ends.

#include <QApplication>
#include <QMdiArea>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

#include "editor/gui/edit_obj_view.h"
#include "resources/resource_ids.h"
#include "shell/find_text_dlg.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"
#include "windows/tab_bar_view.h"

namespace {

constexpr char16_t kFirstScript[] = u"SELECT c.name, c.city\n"
                                    u"  FROM customers c\n"
                                    u" WHERE c.city LIKE 'S%'\n"
                                    u" ORDER BY c.city, c.name;\n"
                                    u"UPDATE customers SET city = upper(city) WHERE customer_id < 10;\n";
constexpr char16_t kSecondScript[] = u"-- cities by order count\n"
                                     u"SELECT city, count(*) FROM customers GROUP BY city;\n";

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(qt_app, QStringLiteral("Paint the main window and the Find dialog into <file>."));
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1100, 700));
    if (!demo.Ok()) {
        return 1;
    }
    CMainFrame* frame = &demo.Frame();
    CChildFrame& query = demo.Query();
    CEditObjView* first = query.GetActiveScriptView();
    first->SelectAll();
    first->InsertText(CString(kFirstScript));
    CEditObjView* second = query.NewScriptTab(CString(), -1);
    if (second != nullptr) {
        second->SelectAll();
        second->InsertText(CString(kSecondScript));
    }
    // The caret on "city" in the first script, and Find from there.
    query.GetScriptTabs().SelectTab(0, /*set_focus=*/true);
    first->SetSelectionRange(STextPos{17, 0}, STextPos{17, 0}, /*caret_at_start=*/false);
    QApplication::processEvents();
    frame->GetCommandRegistry().Execute(ID_EDIT_FIND);
    CFindTextDlg& dialog = frame->GetFindDialog();
    dialog.SetChosenScope(kScopeAllTabs);
    dialog.FindAll();
    dialog.move(frame->pos() + QPoint(560, 180));

    return demo_grab::SaveFrameWithWindow(grab_file, *frame, dialog, [&demo] { return demo.App().Run(); });
}
