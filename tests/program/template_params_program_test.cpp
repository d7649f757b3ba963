// Replace Template Parameters in the running program: Ctrl+Shift+M on a
// selected template opens the template parameters dialog, and its OK puts the
// filled text in place of the selection.

#include "tests/support/program_fixture.h"

#include <QPushButton>
#include <QTimer>

#include "grid/grid_wnd.h"
#include "tests/support/utf_text.h"
#include "windows/dlg_template_params.h"

namespace {

using TemplateParamsProgram = CProgramTest;

TEST_F(TemplateParamsProgram, CtrlShiftMFillsTheSelectedTemplate) {
    CDlgTemplateParams::ForgetSavedRectForTesting();
    FocusScript();
    SetScriptText(CString(u"SELECT * FROM customers WHERE name = <name,varchar,x> AND city = <city,varchar,>"));
    Script().SelectAll();
    Pump();
    int rows = -1;
    // The dialog is modal: it is answered from the event loop it runs.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&rows, &answer] {
        auto* dialog = qobject_cast<CDlgTemplateParams*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        answer.stop();
        rows = dialog->GetRowCount();
        dialog->GetGrid()->EndCellEdit();
        dialog->SetCellText(dialog->GetGrid(), 0, kParamColumnValue, u"O'Neil");
        dialog->GetOkButton()->click();
    });
    answer.start();
    PressKey(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(U8(Script().GetTextBuffer()->GetAllText()),
              "SELECT * FROM customers WHERE name = 'O''Neil' AND city = NULL");
    CDlgTemplateParams::ForgetSavedRectForTesting();
}

} // namespace
