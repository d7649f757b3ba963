// Shows the main frame with the login dialog over it, the dialog filled from
// a registered SQLite server. The settings live in a temporary folder, so the
// user's own settings are never touched.
//
// Without options the two windows stay open. With --grab <file.png> the
// frame and the dialog are painted into one picture (the dialog centred over
// the frame, as it opens) and the program ends.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "dbaccess/gui/password_dialogs.h"
#include "dbaccess/gui/qt_sync_request_wait.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/request_wait.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/menu_theme.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/qt_user_prompt.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "shell/main_frame.h"
#include "shell/registered_servers.h"
#include "tests/support/demo_grab.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Paint both windows into <file>."));

    // The registered demo file names the user's own home, not the sandbox's.
    const QString user_home = QDir::homePath();
    const STempFolder settings_folder("tw_login_demo_");
    if (settings_folder.Root().empty()) {
        std::fputs("no temporary folder for the settings\n", stderr);
        return 1;
    }
    const SSettingsSandbox settings(settings_folder.Root());
    LoadBuiltInLanguageText();
    InitUiFonts();
    // A connect from the dialog prompts and waits as in the program.
    SUserPromptDialogs dialogs;
    InstallPasswordDialogs(dialogs);
    SetUserPrompt(std::make_shared<KQtUserPrompt>(std::move(dialogs)));
    SetSyncRequestWait(std::make_shared<KQtSyncRequestWait>());
    LoadThemeColors();
    CMenuTheme::EnsureCurrent();
    LoadToolbarImages();

    const CString demo_file = FromQString(QDir(user_home).filePath(QStringLiteral("Documents/demo.db")));
    SRegistration registration;
    registration.database = demo_file;
    WriteRegistration(DBMS_SQLITE, u"Demo", BuildRegistrationValue(registration));
    WriteLastServer(DBMS_SQLITE, u"Demo");

    CMainFrame frame;
    if (!frame.LoadFrame(IDR_MENU_MAINFRAME, CString(u"Tarvon")) || !frame.Create()) {
        std::fputs("the main frame could not be created\n", stderr);
        return 1;
    }
    frame.resize(1000, 640);
    frame.show();

    KConnectionHandler handler;
    CLogin login(&handler, &frame);
    login.Prepare(DBMS_NONE, nullptr, 0);
    login.show();

    if (!grab_file) {
        return app.exec();
    }
    return demo_grab::SaveWhenShown(*grab_file, 300, [&frame, &login] {
        QImage picture = frame.grab().toImage();
        const QImage dialog_image = login.grab().toImage();
        QPainter painter(&picture);
        const QPoint at((picture.width() - dialog_image.width()) / 2, (picture.height() - dialog_image.height()) / 2);
        painter.fillRect(QRect(at, dialog_image.size()).adjusted(-1, -1, 1, 1), Qt::darkGray);
        painter.drawImage(at, dialog_image);
        painter.end();
        return picture;
    });
}
