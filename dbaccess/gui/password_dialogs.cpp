/*
 * Builds two modal dialogs in code and hands them to the prompt table as two lambdas. Each lambda
 * makes a dialog on the stack, sets its public fields and calls exec. showEvent copies the fields
 * into the edits, accept copies the edits back, and the lambda passes the values on only after an
 * accepted result, so the caller's strings stay untouched otherwise.
 */
#include "dbaccess/gui/password_dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/lang_text.h"
#include "platform/core/user_prompt.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

// The id 1253 gives ctl1253, the name under which findChild can look the control up.
QString DialogControlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

namespace {

QString Caption(const char16_t* key) {
    return ToQString(TranslateCaption(key));
}

// Masked from the start; CInputDlg::showEvent can lift the mask, while the change-password dialog
// keeps it.
QLineEdit* MakePasswordEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(DialogControlName(id));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QDialogButtonBox* MakeOkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    ok->setObjectName(DialogControlName(kIdOk));
    ok->setText(Caption(u"OK"));
    // As the default button, OK is also pressed by Enter in an edit.
    ok->setDefault(true);
    cancel->setObjectName(DialogControlName(kIdCancel));
    cancel->setText(Caption(u"Cancel"));
    // accept is virtual, so OK reaches the override in the dialog's own class, which reads the
    // edits before it closes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Dialogs asked for from a worker have no window of their own to sit over;
// the active window keeps them in front of the program.
QWidget* PromptParent() {
    return QApplication::activeWindow();
}

} // namespace

CInputDlg::CInputDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Caption(u"Input"));
    auto* layout = new QVBoxLayout(this);
    m_edit = MakePasswordEdit(this, kIdInputEdit);
    m_edit->setMinimumWidth(240);
    layout->addWidget(m_edit);
    layout->addWidget(MakeOkCancel(this));
}

void CInputDlg::showEvent(QShowEvent* event) {
    // The fields are set after construction, so the controls take them when
    // the dialog appears.
    m_edit->setEchoMode(m_password ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setText(ToQString(m_value));
    // An empty prompt keeps the title the constructor set.
    if (!m_prompt.IsEmpty()) {
        setWindowTitle(ToQString(m_prompt));
    }
    if (m_at_cursor) {
        move(QCursor::pos());
    }
    m_edit->setFocus();
    QDialog::showEvent(event);
}

void CInputDlg::accept() {
    m_value = FromQString(m_edit->text());
    QDialog::accept();
}

CChangePasswordDlg::CChangePasswordDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Caption(u"ChangePwdTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* form = new QFormLayout(group);
    m_old_edit = MakePasswordEdit(group, kIdOldPasswordEdit);
    m_new_edit = MakePasswordEdit(group, kIdNewPasswordEdit);
    m_confirm_edit = MakePasswordEdit(group, kIdConfirmPasswordEdit);
    form->addRow(Caption(u"OldPwd"), m_old_edit);
    form->addRow(Caption(u"NewPwd"), m_new_edit);
    form->addRow(Caption(u"NewPwd"), m_confirm_edit);
    layout->addWidget(group);
    layout->addWidget(MakeOkCancel(this));
}

void CChangePasswordDlg::showEvent(QShowEvent* event) {
    m_old_edit->setText(ToQString(m_old_password));
    m_new_edit->setText(ToQString(m_new_password));
    m_confirm_edit->setText(ToQString(m_confirmation));
    // Tested as a bit, so other flags may be set along with it.
    if ((m_flags & kPasswordExpiredFlag) != 0) {
        setWindowTitle(ToQString(CString(LangText(u"PasswordExpired"))));
    }
    m_old_edit->setFocus();
    QDialog::showEvent(event);
}

void CChangePasswordDlg::accept() {
    // The fields are stored before the check, so after a mismatch they hold the refused text while
    // the dialog is still open. They count only once exec has returned Accepted.
    m_old_password = FromQString(m_old_edit->text());
    m_new_password = FromQString(m_new_edit->text());
    m_confirmation = FromQString(m_confirm_edit->text());
    // Exact comparison: a password differing only in case is a typing error.
    if (m_new_edit->text() != m_confirm_edit->text()) {
        TwMessageBox(this, CString(LangText(u"PwdNotMatch")), CString(), MB_OK | MB_ICONERROR);
        // Without QDialog::accept, exec keeps running and the edits keep what was typed.
        return;
    }
    QDialog::accept();
}

void InstallPasswordDialogs(SUserPromptDialogs& dialogs) {
    dialogs.ask_input = [](const CString& caption, bool password, CString& value) {
        CInputDlg dialog(PromptParent());
        dialog.m_prompt = caption;
        dialog.m_password = password;
        // Esc and closing the window end in Rejected, just as Cancel does.
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        value = dialog.m_value;
        return true;
    };
    dialogs.ask_password_change = [](int flags, CString& old_password, CString& new_password) {
        CChangePasswordDlg dialog(PromptParent());
        dialog.m_flags = flags;
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        // Only the match of the two new entries was checked; the old password is handed back as
        // typed, and two empty new entries match as well.
        old_password = dialog.m_old_password;
        new_password = dialog.m_new_password;
        return true;
    };
}
