// Starts the application on the demo database (as tw_road_demo does: a run
// folder prepared by tools/demo/prepare_demo.sh in a temporary folder) and
// shows the restored query window's object list: the Tables folder with
// "order_lines" opened into its columns, whose key columns carry their marks
// and whose types stand in the second column, and the hover tip of "orders";
// then the Favorites folder, holding "customers".
//
//     tw_objectlist_demo [--grab <file.png>]
//
// With --grab both states are painted one above the other into the file and
// the program ends; the exit status is not 0 when the window did not come
// back connected or the list lacks the demo's tables.

#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

#include "dbaccess/handler/connection_handler.h"
#include "foundation/settings.h"
#include "framework/tool_tip.h"
#include "platform/gui/message_box.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "shell/tarvon_doc.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"

namespace {

QTreeWidgetItem* TopItem(CTreeServerCtrl& tree, const QString& name) {
    for (int top = 0; top < tree.topLevelItemCount(); ++top) {
        if (tree.topLevelItem(top)->text(0).section(u' ', 0, 0) == name) {
            return tree.topLevelItem(top);
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file = demo_grab::GrabFile(
        qt_app, QStringLiteral("Show the object list on the demo database: columns with key marks, a hover tip, "
                               "the Favorites folder."));
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1280, 800));
    if (!demo.Ok()) {
        return 1;
    }
    CTarvonApp& app = demo.App();
    // Hover tips on, as the Editor page's option sets them.
    WriteSetting(kEditorCompletionOptions, ReadSetting(kEditorCompletionOptions) | 0x200);
    app.ApplyOptions(/*refresh_frame=*/false);
    CMainFrame* frame = &demo.Frame();
    CChildFrame& query = demo.Query();
    CObjectListView& list = *query.GetObjectList().GetView();
    CTreeServerCtrl& tables = *list.GetFolderTree(list.FindFolderIndex(OBJ_TABLE));
    QTreeWidgetItem* lines = TopItem(tables, QStringLiteral("order_lines"));
    QTreeWidgetItem* orders = TopItem(tables, QStringLiteral("orders"));
    QTreeWidgetItem* customers = TopItem(tables, QStringLiteral("customers"));
    if (lines == nullptr || orders == nullptr || customers == nullptr) {
        std::fputs("the object list lacks the demo's tables\n", stderr);
        return 1;
    }
    app.UpdateFavoriteObject(*CObjectListView::ItemObject(customers), query.GetConnectionKey(), /*add=*/true);
    lines->setExpanded(true);
    tables.setCurrentItem(lines);
    QApplication::processEvents();

    int exit_code = 0;
    if (grab_file) {
        exit_code = demo_grab::SaveWhenShown(*grab_file, 300, [&] {
            // The tip of "orders", as the mouse resting on it shows it; the
            // tip is a window of its own, painted onto the frame's picture.
            const QPoint over = tables.visualItemRect(orders).center();
            QMouseEvent move(QEvent::MouseMove, over, tables.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(tables.viewport(), &move);
            QApplication::processEvents();
            QImage first = frame->grab().toImage();
            for (KToolTip* tip : list.findChildren<KToolTip*>()) {
                if (tip->IsShown()) {
                    QPainter painter(&first);
                    painter.drawImage(frame->mapFromGlobal(tip->pos()), tip->grab().toImage());
                }
            }
            list.SelectFolderAt(list.FindFolderIndex(kFavoritesFolderKey));
            CTreeServerCtrl& favorites = *list.GetFolderTree(list.FindFolderIndex(kFavoritesFolderKey));
            favorites.expandAll();
            QApplication::processEvents();
            const QImage second = frame->grab().toImage();
            QImage both(first.width(), first.height() + second.height(), QImage::Format_RGB32);
            QPainter painter(&both);
            painter.drawImage(0, 0, first);
            painter.drawImage(0, first.height(), second);
            return both;
        });
    } else {
        exit_code = demo.App().Run();
    }
    return exit_code;
}
