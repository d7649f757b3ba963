// Starts the application on the demo database (as the README's run command
// does, in a temporary folder) and opens the AddColumn form on the customers
// table with two input rows filled, so the form can be seen: the headers, the
// input rows, and the statement the cell R_SQL composes from them.
//
//     tw_sql_form_demo [--grab <file.png>]
//
// Without --grab the form stays open (Execute adds the two columns to the
// demo's copy); with it the form is painted into the file and the program
// ends. The exit status is not 0 when the form did not load or its statement
// is not the one the two rows make.

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <string>

#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "tests/support/demo_grab.h"
#include "tests/support/demo_program.h"
#include "windows/dlg_sql_form.h"

int main(int argc, char** argv) {
    QTemporaryDir temp_dir;
    if (!temp_dir.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    QApplication qt_app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(qt_app, QStringLiteral("Paint the AddColumn form with two rows filled into <file>."));
    KDemoProgram demo(temp_dir.path().toStdString(), argv, QSize(1280, 800));
    if (!demo.Ok()) {
        return 1;
    }
    CChildFrame& query = demo.Query();
    SDbObject table;
    table.Set(u"", u"", u"customers", u"", OBJ_TABLE, 0);
    CDlgSQLForm form(&demo.Frame());
    if (!form.PrepareForm(&query.GetConnection(), table)) {
        std::fputs("the AddColumn form did not load\n", stderr);
        return 1;
    }
    // The user's two rows: name, type and NULL option each.
    const char16_t* const kRows[2][3] = {{u"email", u"TEXT", u"NULL"}, {u"points", u"INTEGER", u"NOT NULL DEFAULT 0"}};
    CGridWnd* grid = form.GetGrid();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            form.SetCellText(grid, 2 + row, 1 + column, kRows[row][column]);
        }
    }
    grid->SetCurrentCell(4, 1, /*ensure_visible=*/false);
    const std::string statement = Utf16ToUtf8(form.GetStatement().GetString());
    const std::string expected = "ALTER TABLE customers ADD email TEXT NULL, points INTEGER NOT NULL DEFAULT 0";
    std::printf("%s\n", statement.c_str());
    if (statement != expected) {
        std::fprintf(stderr, "expected: %s\n", expected.c_str());
        return 1;
    }
    form.show();
    if (grab_file) {
        return demo_grab::SaveWhenShown(*grab_file, 300, [&form] { return form.grab().toImage(); });
    }
    return form.exec() == QDialog::Accepted ? 0 : 2;
}
