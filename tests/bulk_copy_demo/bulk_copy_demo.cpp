// A bulk copy's lines in the messages view: a query window on a connection
// whose dialect has bulk copy (the SQL Server type, made offline: no such
// server runs here, and the bulk copy needs only the connection's
// parameters), with the "BCPOut" template naming this program. Started as
// `--utility ...` it plays the utility: its arguments and a few lines on
// standard output, one on standard error. With --grab <file.png> the picture
// is taken once the utility has ended and the program ends.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "dbaccess/db_object.h"
#include "dbaccess/handler/connection_handler.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/gui/qt_key_state.h"
#include "platform/gui/qt_text.h"
#include "tests/support/demo_grab.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "windows/child_frame.h"
#include "windows/query_import.h"

namespace {

// The utility's part: what it was given and how the copy went.
int PlayUtility(int argc, char** argv) {
    // A line at a time, as the utilities write to a terminal.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Arguments received:\n");
    for (int index = 2; index < argc; ++index) {
        std::printf("  [%s]\n", argv[index]);
    }
    char password[256] = {};
    if (std::fgets(password, sizeof password, stdin) != nullptr) {
        password[std::strcspn(password, "\n")] = '\0';
    }
    std::printf("Password read from standard input (%zu characters)\n", std::strlen(password));
    std::printf("Starting copy...\n");
    for (int rows = 1000; rows <= 3000; rows += 1000) {
        std::printf("%d rows sent to host-file.\n", rows);
    }
    std::fprintf(stderr, "Warning: column \"note\" truncated in 2 rows\n");
    std::printf("3127 rows copied.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--utility") == 0) {
        return PlayUtility(argc, argv);
    }
    QApplication app(argc, argv);
    InstallQtKeyStateProvider();
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Saves a picture of the messages view after a bulk copy and exits."));
    QTemporaryDir folder(QDir::tempPath() + "/tw_bulk_copy_demo-XXXXXX");
    const std::string root = folder.path().toStdString();
    const SSettingsSandbox settings(root + "/config");
    const SScopedServices services;
    LoadBuiltInLanguageText();
    WriteDefaultSettings();
    const CString self = FromQString(QCoreApplication::applicationFilePath());
    CString command = u"\"";
    command += self;
    command += u"\" --utility <:table:> out \"<:file:>\" -S <:server:> -U <:user:> -c";
    WriteSetting(ForDbms(kDbmsBcpOut, u"Microsoft"), command.GetString());

    KConnectionHandler handler;
    if (!handler.Connect(DBMS_SQL_SERVER, u"db1", u"sales", u"ann", u"s3cret", u"", /*start_thread=*/false,
                         /*production=*/false)) {
        std::fprintf(stderr, "cannot make the offline connection\n");
        return 1;
    }
    IChildFrameHost host;
    CChildFrame frame(handler, &host, false);
    frame.Create();
    frame.resize(1100, 860);
    frame.setWindowTitle(QStringLiteral("db1\\sales"));
    frame.show();
    SDbObject table;
    table.Set(u"sales", u"dbo", u"orders", u"", OBJ_TABLE, 0);
    const CString path = FromQString(folder.path() + QStringLiteral("/my orders.dat"));
    if (!frame.GetImport().RunBulkCopy(table, /*to_file=*/true, path)) {
        std::fprintf(stderr, "the bulk copy did not start\n");
    }
    while (frame.GetImport().GetRunningConsoleCount() > 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!grab_file) {
        return QApplication::exec();
    }
    return demo_grab::SaveWhenShown(*grab_file, 800, [&frame] { return frame.grab().toImage(); });
}
