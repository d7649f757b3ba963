// Starts the application as the README's run command does: a run folder
// prepared by tools/demo/prepare_demo.sh (the demo database, a portable
// Tarvon.ini registering it, a session with one query window on it), the
// program's folder pointed at it. The restored query window runs its script
// and the main window shows the result. Everything lives in a temporary
// folder, so the user's own settings are never touched.
//
//     tw_road_demo [--grab <file.png>]
//
// Without --grab the program stays open; with it the main window is painted
// into the file once the query has ended, and the program ends. The exit
// status is not 0 when the window did not come back connected or its query
// did not complete.

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "dbaccess/handler/connection_handler.h"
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
#include "tests/support/demo_program.h"
#include "windows/tab_bar_view.h"

namespace {} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    QApplication qt_app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Starts Tarvon on the demo database and runs its query."));
    parser.addHelpOption();
    const QCommandLineOption grab_option(QStringLiteral("grab"),
                                         QStringLiteral("Paint the main window into <file> once the query ended."),
                                         QStringLiteral("file.png"));
    parser.addOption(grab_option);
    parser.process(qt_app);
    const std::optional<QString> grab_file =
        parser.isSet(grab_option) ? std::optional<QString>(parser.value(grab_option)) : std::nullopt;
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1280, 800));
    if (!demo.Ok()) {
        return 1;
    }
    CMainFrame* frame = &demo.Frame();
    CChildFrame& query = demo.Query();
    CEditObjView* script = query.GetActiveScriptView();
    if (script == nullptr) {
        std::fputs("the query window has no script view\n", stderr);
        return 1;
    }
    // A second statement with a misspelt table shows how a failed statement
    // is reported: its message, and its line marked in the script.
    script->MoveCaretClamped(STextPos{1 << 20, script->GetTextBuffer()->GetLineCount()});
    script->InsertText(CString(u"\nSELECT name, city FROM customer;"), INS_NO_UNDO);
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
    std::printf("demo database: %s\n", status.c_str());
    const bool completed = status.rfind(" Query completed", 0) == 0;

    int exit_code = 0;
    if (grab_file) {
        // One picture of the two result tabs: the grid, then the messages.
        CTabBarView& tabs = query.GetResultTabs();
        exit_code = demo_grab::SaveWhenShown(*grab_file, 300, [frame, &tabs] {
            tabs.SelectTab(tabs.ResolveTabIndex(TAB_FIRST), false);
            QApplication::processEvents();
            const QImage results = frame->grab().toImage();
            tabs.SelectTab(tabs.ResolveTabIndex(TAB_LAST), false);
            QApplication::processEvents();
            const QImage messages = frame->grab().toImage();
            QImage both(results.width(), results.height() + messages.height(), QImage::Format_RGB32);
            QPainter painter(&both);
            painter.drawImage(0, 0, results);
            painter.drawImage(0, results.height(), messages);
            return both;
        });
    } else {
        exit_code = demo.App().Run();
    }
    if (!completed) {
        std::fputs("the query did not complete\n", stderr);
        exit_code = 1;
    }
    // The demo changed the script: the window closes without saving it.
    return exit_code;
}
