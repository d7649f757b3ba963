// Shows the Object Properties dialog of a table on its Permissions page (the
// table, its keys and two grants made on the PostgreSQL server named by
// --pg-env, the env file tests/support/pg_server.sh writes) and the template
// parameters dialog with three rows. The settings live in a temporary
// folder, so the user's own settings are never touched.
//
// Without --grab the dialogs stay open. With --grab <file.png> both are
// painted side by side into one picture and the program ends.

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <string>

#include "dbaccess/gui/qt_sync_request_wait.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/request_wait.h"
#include "dialects/sql_scriptor.h"
#include "foundation/default_settings.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "foundation/theme_colors.h"
#include "grid/cell_editors.h"
#include "grid/format/cell_style_registry.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_key_state.h"
#include "tests/support/demo_grab.h"
#include "tests/support/server_env.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "windows/dlg_template_params.h"
#include "windows/object_properties_dlg.h"

namespace {

// Returns Execute's own verdict, and turns an exception into false, so a failing statement cannot
// end the program. The setup loop in main drops the result and simply goes on to the next
// statement.
bool RunStatement(KConnectionHandler& handler, const char16_t* statement) {
    try {
        handler.SetSynchronous();
        return handler.Execute(statement, kFetchModeDefault);
    } catch (...) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption grab_option(QStringLiteral("grab"), QStringLiteral("Paint both dialogs into <file>."),
                                         QStringLiteral("file.png"));
    const QCommandLineOption env_option(QStringLiteral("pg-env"), QStringLiteral("The server's env file."),
                                        QStringLiteral("server.env"));
    parser.addOption(grab_option);
    parser.addOption(env_option);
    parser.process(app);

    SServerEnv env;
    std::string problem;
    if (ReadServerEnvFile(parser.value(env_option).toStdString(), env, problem) != EServerEnvStatus::kOk) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    // Declared before the sandbox because locals are destroyed in reverse order: the sandbox goes
    // first, and the folder it was given is still there at that moment.
    const STempFolder settings_folder("tw_dialogs_demo_");
    const SSettingsSandbox settings(settings_folder.Root());
    // The sandbox must already stand when the defaults are written, or they would go to the user's
    // own settings.
    WriteDefaultSettings();
    // Has to come before the LangText call below, which looks up the caption of the page to show.
    LoadBuiltInLanguageText();
    LoadBuiltInCellStyles();
    InitUiFonts();
    LoadThemeColors();
    InstallCellEditors();
    InstallQtKeyStateProvider();
    SetSyncRequestWait(std::make_shared<KQtSyncRequestWait>());
    // A page's error box would wait for a person: its text goes to stderr.
    SetMessageBoxHookForTesting([](const SMessageBoxRequest& request) {
        std::fprintf(stderr, "box: %s\n", Utf16ToUtf8(request.text.GetString()).c_str());
        return IDOK;
    });

    KConnectionHandler handler;
    // Host and port travel as one string joined by a colon. The other converted arguments of
    // Connect are temporaries that live until the whole condition has been evaluated, so their
    // pointers are good for the call itself.
    const std::u16string server = Utf8ToUtf16(env.host + ":" + std::to_string(env.port));
    if (!handler.Connect(DBMS_POSTGRESQL, server.c_str(), Utf8ToUtf16(env.database).c_str(),
                         Utf8ToUtf16(env.user).c_str(), Utf8ToUtf16(env.password).c_str(), u"", true, false)) {
        std::fprintf(stderr, "no connection: %s\n", Utf16ToUtf8(handler.GetResultText().GetString()).c_str());
        return 1;
    }
    // The order matters: the drop clears the table of an earlier run together with its grants, and
    // both roles and the table must exist before the GRANT statements name them. Roles belong to
    // the whole server and are not dropped here, so on a second run CREATE ROLE fails and the loop
    // carries on. The last grant is for two columns, the others for the whole table.
    for (const char16_t* statement :
         {u"DROP TABLE IF EXISTS demo_orders", u"CREATE ROLE demo_clerk", u"CREATE ROLE demo_auditor",
          u"CREATE TABLE demo_orders (id int PRIMARY KEY, code varchar(10) UNIQUE, amount numeric NOT NULL)",
          u"GRANT SELECT, UPDATE ON demo_orders TO demo_clerk", u"GRANT SELECT ON demo_orders TO demo_auditor",
          u"GRANT INSERT (code, amount) ON demo_orders TO demo_auditor"}) {
        RunStatement(handler, statement);
    }
    // The dialog's constructor gets no object, so this shared transfer record is what names the
    // table and the connection. It is reset first, so nothing from an earlier use remains, and
    // filled before Create. It holds a plain pointer to the local handler.
    SObjectTransfer& transfer = GetObjectTransfer();
    transfer.Reset();
    transfer.handler = &handler;
    transfer.object.Set(u"public", u"public", u"demo_orders", nullptr, OBJ_TABLE, 0);

    auto* properties = new CDlg_ObjectProperties(nullptr);
    properties->Create();
    properties->ShowPage(properties->FindPage(LangText(u"Permissions")));
    properties->move(20, 20);
    properties->show();

    CDlgTemplateParams params(nullptr, nullptr, nullptr, nullptr, nullptr, handler.GetDialect());
    params.ShowGenerateOnly(true);
    // The three placeholders become the three rows; inside the angle brackets stand name, type and
    // value, as in id, int, 1. The second value contains a single quote, and the third has no
    // value and carries a number before the bar.
    params.Prepare(CString(u"INSERT INTO demo_orders (id, code, amount)\n"
                           u"VALUES (<id,int,1>, <code,varchar(10),A'17>, <0x20000|amount,numeric,>)"),
                   handler.GetDialect(), -1, /*wrap=*/false);
    params.move(20, 500);
    params.show();

    const std::optional<QString> grab_file =
        parser.isSet(grab_option) ? std::optional<QString>(parser.value(grab_option)) : std::nullopt;
    int result = 0;
    if (!grab_file) {
        result = app.exec();
    } else {
        result = demo_grab::SaveWhenShown(*grab_file, 500, [properties, &params] {
            const QImage first = properties->grab().toImage();
            const QImage second = params.grab().toImage();
            // Leaves a margin of 10 around and between the two pictures. With 400x300 and 500x200
            // the result is 930x320, and the second picture starts at x = 420.
            QImage picture(first.width() + second.width() + 30, std::max(first.height(), second.height()) + 20,
                           QImage::Format_RGB32);
            picture.fill(Qt::darkGray);
            QPainter painter(&picture);
            painter.drawImage(QPoint(10, 10), first);
            painter.drawImage(QPoint(first.width() + 20, 10), second);
            // Locals are destroyed only after the return value has been made, so without this call
            // the painter would still be active on the image while it is handed out.
            painter.end();
            return picture;
        });
    }
    // The dialog has no parent to delete it. It goes before the handler is stopped, since the
    // transfer record gave it a pointer to that handler.
    delete properties;
    handler.Stop(/*keep_command=*/false);
    return result;
}
