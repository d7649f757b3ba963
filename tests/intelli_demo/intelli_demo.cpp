// Starts the application on the demo database (as tw_road_demo does: a run
// folder prepared by tools/demo/prepare_demo.sh in a temporary folder), types
// a statement into the restored query window's script view until the
// parameter tip of a function and the completion list of a table's columns
// show together, and saves a picture of the screen: the popups are windows
// of their own, so the main window's picture alone would not hold them.
//
//     xvfb-run -a -s "-screen 0 1400x900x24" tw_intelli_demo --grab <file.png>
//
// Without --grab the program stays open with the popups shown. The exit
// status is not 0 when the popups did not show.

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>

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

namespace {} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file = demo_grab::GrabFile(
        qt_app, QStringLiteral("Save a picture of the screen with the completion list and the tip to <file>."));
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1000, 640));
    if (!demo.Ok()) {
        return 1;
    }
    CEditObjView* script = demo.Query().GetActiveScriptView();
    script->setFocus(Qt::OtherFocusReason);
    script->SelectAll();
    script->InsertText(CString(u"-- The completion list and the parameter tip\n"));
    // Typed a key at a time, as a user types.
    QTest::keyClicks(script, QStringLiteral("select coalesce(orders.s"));
    QApplication::processEvents();
    const bool shown = theEditorIntelliList.IsVisible() && theIntelliTip.IsVisible();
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
