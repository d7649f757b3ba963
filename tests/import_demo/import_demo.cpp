// The data import dialog during a run: a query window on a new SQLite file,
// a CSV file of 200,000 rows imported into a table of it, and the dialog
// over the window with its progress. With --grab <file.png> the picture is
// taken a moment after Start and the program ends.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <optional>

#include "dbaccess/db_object.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "platform/gui/qt_key_state.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "tests/support/demo_grab.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "windows/child_frame.h"
#include "windows/import_data_dlg.h"

namespace {

constexpr int kRows = 200000;

void WriteCsv(const std::string& path) {
    std::ofstream csv(path, std::ios::binary);
    csv << "id,name,amount,born,note\r\n";
    for (int row = 1; row <= kRows; ++row) {
        csv << row << ",\"Customer " << row << ", Ltd\"," << row % 1000 << '.' << row % 100 << ",2024-0" << 1 + row % 9
            << "-1" << row % 9 << ',' << (row % 4 == 0 ? "" : "O'Brien") << "\r\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallQtKeyStateProvider();
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Saves a picture of the import dialog during a run and exits."));
    // Memory-backed storage when there is one: a disk's flush per row would
    // leave the picture with hardly a row done.
    QTemporaryDir folder(QFileInfo::exists(QStringLiteral("/dev/shm"))
                             ? QStringLiteral("/dev/shm/tw_import_demo-XXXXXX")
                             : QDir::tempPath() + "/tw_import_demo-XXXXXX");
    const std::string root = folder.path().toStdString();
    const SSettingsSandbox settings(root + "/config");
    const SScopedServices services;
    LoadBuiltInLanguageText();
    WriteDefaultSettings();
    const std::string csv_path = root + "/customers.csv";
    WriteCsv(csv_path);

    KConnectionHandler handler;
    const std::u16string database = FromQString(QString::fromStdString(root + "/demo.db")).ToStdString();
    if (!handler.Connect(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", true, false)) {
        std::fprintf(stderr, "cannot open the demo database\n");
        return 1;
    }
    IChildFrameHost host;
    CChildFrame frame(handler, &host, false);
    frame.Create();
    frame.resize(1100, 700);
    frame.setWindowTitle(QStringLiteral("lite\\demo.db"));
    frame.show();
    CEditObjView* script = frame.GetActiveScriptView();
    const CString create =
        u"CREATE TABLE customers (id integer, name varchar(60), amount decimal(10,2), born date, note varchar(60))";
    script->InsertText(create, INS_NO_UNDO);
    frame.OnCommand(ID_EXECUTE);
    while (frame.IsQueryRunning()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    SDbObject table;
    table.Set(u"", u"main", u"customers", u"", OBJ_TABLE, 0);
    CImportDataDlg dialog(handler, script, table, &frame);
    if (!dialog.Prepare(FromQString(QString::fromStdString(csv_path)))) {
        return 1;
    }
    dialog.show();
    dialog.move(frame.pos() + QPoint(300, 220));
    QTimer::singleShot(300, &dialog, [&dialog] { dialog.GetStartButton().click(); });
    if (!grab_file) {
        return QApplication::exec();
    }
    return demo_grab::SaveWhenShown(*grab_file, 1500,
                                    [&frame, &dialog] { return demo_grab::FrameWithWindow(frame, dialog); });
}
