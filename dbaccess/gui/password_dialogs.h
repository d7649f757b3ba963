#pragma once
// The two small modal dialogs of the database layer: a one-line input (the
// password prompt of a connection that has a user but no password, and small
// inputs elsewhere) and the change-password dialog shown when a server
// reports an expired or expiring password. InstallPasswordDialogs plugs both
// into the GUI's user prompt, so a worker's question shows them on the window
// thread.

#include <QDialog>

#include "platform/core/c_string.h"
#include "platform/gui/qt_user_prompt.h"

class QLineEdit;
class QPushButton;

// Control ids the dialog logic and the tests refer to; each control's object
// name is DialogControlName(id).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdInputEdit = 1253;
inline constexpr int kIdOldPasswordEdit = 1298;
inline constexpr int kIdNewPasswordEdit = 1299;
inline constexpr int kIdConfirmPasswordEdit = 1300;

QString DialogControlName(int id);

class CInputDlg : public QDialog {
public:
    explicit CInputDlg(QWidget* parent = nullptr);

    // Set by the caller before the dialog runs; on OK m_value holds the input.
    CString m_value;
    CString m_prompt;         // the caption when not empty
    bool m_at_cursor = false; // top-left corner at the mouse instead of centred
    bool m_password = false;  // masked input

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
};

class CChangePasswordDlg : public QDialog {
public:
    explicit CChangePasswordDlg(QWidget* parent = nullptr);

    int m_flags = 0; // kPasswordExpiredFlag changes the caption
    CString m_old_password;
    CString m_new_password;
    CString m_confirmation;

    // Closes with OK only when the two new passwords match exactly; otherwise
    // tells the user and stays open so the typing can be corrected.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_old_edit = nullptr;
    QLineEdit* m_new_edit = nullptr;
    QLineEdit* m_confirm_edit = nullptr;
};

// Sets the input and change-password dialogs of `dialogs`; the others stay
// as they are.
void InstallPasswordDialogs(SUserPromptDialogs& dialogs);
