/*
 * Drives both password dialogs across threads: a worker asks through KQtUserPrompt and waits for
 * the answer while the main thread processes events and shows the dialog. KDialogScript polls for
 * the open dialog with a timer, types into it and clicks a button, and RunUntil keeps the main
 * loop turning until the worker sets its done flag. Each test joins the worker before it checks
 * the answers; the join orders the worker's writes before those reads, so the plain locals need no
 * lock.
 */
#include "dbaccess/gui/password_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/lang_text.h"
#include "platform/core/user_prompt.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

namespace {

// Typing as a user does: one key press and release per character, so the
// edit goes through its ordinary key handling.
void KeyClicks(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // Qt's key codes for letters and digits equal the upper-case character, so 's' gives
        // Qt::Key_S. The character itself travels in the event's text and keeps its case, which is
        // what the edit inserts.
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Null when the dialog has no child of type T with that name.
template <typename T> T* Control(QWidget* dialog, int id) {
    return dialog->findChild<T*>(DialogControlName(id));
}

// The modal dialog runs its own event loop inside the queued call, so the
// test acts on it from a timer firing in that loop. `script` runs once, the
// first time a modal dialog of type D is open.
template <typename D> class KDialogScript {
public:
    explicit KDialogScript(std::function<void(D*)> script) : m_script(std::move(script)) {
        m_timer.setInterval(5);
        // The lambda captures this, but the timer is a member, so the connection ends together
        // with the object.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_ran) {
                return;
            }
            // The cast gives null both when no modal widget is open and when it is of another
            // type; the next tick then tries again.
            auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            // Set before the call: a script that enters another event loop would otherwise be
            // started again by the next tick.
            m_ran = true;
            m_script(dialog);
        });
        // Ticks are delivered only while this thread processes events, so nothing happens until
        // RunUntil is called.
        m_timer.start();
    }
    bool Ran() const {
        return m_ran;
    }

private:
    std::function<void(D*)> m_script;
    QTimer m_timer;
    bool m_ran = false;
};

// Processes events until the worker is done, for a bounded number of rounds.
void RunUntil(const std::atomic<bool>& done) {
    // With a sleep of at least 1 ms in each, 20000 rounds allow 20 seconds or more. A dialog's
    // whole nested loop counts as part of a single round.
    for (int round = 0; round < 20000 && !done.load(); ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns when nothing is pending, so without this pause the loop would
        // spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class PasswordDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SUserPromptDialogs dialogs;
        InstallPasswordDialogs(dialogs);
        m_prompt = std::make_shared<KQtUserPrompt>(dialogs);
    }

    std::shared_ptr<KQtUserPrompt> m_prompt;
};

TEST_F(PasswordDialogsTest, WorkerReceivesTypedPassword) {
    const CString caption(u"Please type password for: bob");
    bool masked = false;
    QString title;
    KDialogScript<CInputDlg> script([&](CInputDlg* dialog) {
        title = dialog->windowTitle();
        QLineEdit* edit = Control<QLineEdit>(dialog, kIdInputEdit);
        ASSERT_NE(edit, nullptr);
        masked = edit->echoMode() == QLineEdit::Password;
        KeyClicks(edit, QStringLiteral("s3cret"));
        Control<QPushButton>(dialog, kIdOk)->click();
    });

    std::atomic<bool> done{false};
    bool accepted = false;
    // A marker that differs from the typed text, so the final comparison proves the value was
    // written.
    CString value(u"unchanged");
    std::thread worker([&] {
        // This test finds the prompt through GetUserPrompt, as code without access to m_prompt
        // would; several others call m_prompt directly.
        KUserPromptScope scope(m_prompt);
        accepted = GetUserPrompt()->AskInput(caption, true, value);
        // Set last, after the answer is stored, because it ends RunUntil.
        done = true;
    });
    // Events must be processed before the join: joining first would block the very thread that has
    // to show the dialog.
    RunUntil(done);
    worker.join();

    EXPECT_TRUE(script.Ran());
    EXPECT_TRUE(accepted);
    EXPECT_EQ(FromQString(QStringLiteral("s3cret")), value);
    EXPECT_TRUE(masked);
    EXPECT_EQ(ToQString(caption), title);
}

TEST_F(PasswordDialogsTest, InputNotMaskedWhenNotAPassword) {
    // Starts at the failing value, so the script must have run for EXPECT_FALSE to hold.
    bool masked = true;
    KDialogScript<CInputDlg> script([&](CInputDlg* dialog) {
        QLineEdit* edit = Control<QLineEdit>(dialog, kIdInputEdit);
        masked = edit->echoMode() != QLineEdit::Normal;
        KeyClicks(edit, QStringLiteral("Name"));
        Control<QPushButton>(dialog, kIdOk)->click();
    });
    std::atomic<bool> done{false};
    CString value;
    bool accepted = false;
    std::thread worker([&] {
        accepted = m_prompt->AskInput(CString(u"Table"), false, value);
        done = true;
    });
    RunUntil(done);
    worker.join();
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(masked);
    EXPECT_EQ(CString(u"Name"), value);
}

TEST_F(PasswordDialogsTest, CancelLeavesInputUnchanged) {
    KDialogScript<CInputDlg> script([&](CInputDlg* dialog) {
        // Something is typed before Cancel, so the test shows that entered text is discarded, not
        // merely that there was none.
        KeyClicks(Control<QLineEdit>(dialog, kIdInputEdit), QStringLiteral("typed"));
        Control<QPushButton>(dialog, kIdCancel)->click();
    });
    std::atomic<bool> done{false};
    CString value(u"before");
    // Starts at true, so only a real refusal from AskInput passes the check.
    bool accepted = true;
    std::thread worker([&] {
        accepted = m_prompt->AskInput(CString(u"Password"), true, value);
        done = true;
    });
    RunUntil(done);
    worker.join();
    EXPECT_TRUE(script.Ran());
    EXPECT_FALSE(accepted);
    EXPECT_EQ(CString(u"before"), value);
}

TEST_F(PasswordDialogsTest, WorkerReceivesChangedPassword) {
    bool all_masked = false;
    QString title;
    KDialogScript<CChangePasswordDlg> script([&](CChangePasswordDlg* dialog) {
        title = dialog->windowTitle();
        auto* old_edit = Control<QLineEdit>(dialog, kIdOldPasswordEdit);
        auto* new_edit = Control<QLineEdit>(dialog, kIdNewPasswordEdit);
        auto* confirm_edit = Control<QLineEdit>(dialog, kIdConfirmPasswordEdit);
        ASSERT_TRUE(old_edit && new_edit && confirm_edit);
        all_masked = old_edit->echoMode() == QLineEdit::Password && new_edit->echoMode() == QLineEdit::Password &&
                     confirm_edit->echoMode() == QLineEdit::Password;
        KeyClicks(old_edit, QStringLiteral("old1"));
        KeyClicks(new_edit, QStringLiteral("New2"));
        // Equal to the new password, so accept lets the dialog close at the first OK.
        KeyClicks(confirm_edit, QStringLiteral("New2"));
        Control<QPushButton>(dialog, kIdOk)->click();
    });
    std::atomic<bool> done{false};
    CString old_password;
    CString new_password;
    bool accepted = false;
    std::thread worker([&] {
        KUserPromptScope scope(m_prompt);
        // With no flag set, showEvent leaves the constructor's title, which the last check
        // compares.
        accepted = GetUserPrompt()->AskPasswordChange(0, old_password, new_password);
        done = true;
    });
    RunUntil(done);
    worker.join();
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(all_masked);
    EXPECT_EQ(CString(u"old1"), old_password);
    EXPECT_EQ(CString(u"New2"), new_password);
    EXPECT_EQ(ToQString(TranslateCaption(u"ChangePwdTitle")), title);
}

TEST_F(PasswordDialogsTest, ExpiredFlagChangesCaption) {
    QString title;
    KDialogScript<CChangePasswordDlg> script([&](CChangePasswordDlg* dialog) {
        // showEvent sets the expired title, so it can be read only once the dialog is visible.
        title = dialog->windowTitle();
        // Cancel merely ends the dialog here; the answer is left unchecked.
        Control<QPushButton>(dialog, kIdCancel)->click();
    });
    std::atomic<bool> done{false};
    CString old_password;
    CString new_password;
    std::thread worker([&] {
        m_prompt->AskPasswordChange(kPasswordExpiredFlag, old_password, new_password);
        done = true;
    });
    RunUntil(done);
    worker.join();
    EXPECT_EQ(ToQString(CString(LangText(u"PasswordExpired"))), title);
}

TEST_F(PasswordDialogsTest, CancelGivesCancelAnswer) {
    KDialogScript<CChangePasswordDlg> script([&](CChangePasswordDlg* dialog) {
        KeyClicks(Control<QLineEdit>(dialog, kIdOldPasswordEdit), QStringLiteral("x"));
        Control<QPushButton>(dialog, kIdCancel)->click();
    });
    std::atomic<bool> done{false};
    // Both strings hold text beforehand, so a write on the cancel path would show.
    CString old_password(u"keep-old");
    CString new_password(u"keep-new");
    bool accepted = true;
    std::thread worker([&] {
        accepted = m_prompt->AskPasswordChange(0, old_password, new_password);
        done = true;
    });
    RunUntil(done);
    worker.join();
    EXPECT_TRUE(script.Ran());
    EXPECT_FALSE(accepted);
    EXPECT_EQ(CString(u"keep-old"), old_password);
    EXPECT_EQ(CString(u"keep-new"), new_password);
}

// A confirmation differing only in case is refused with an error, the dialog
// stays open, and once corrected OK closes it with the new password.
TEST_F(PasswordDialogsTest, MismatchedConfirmationIsRefused) {
    // The lock covers additions made by the hook; the checks below read the list without it, after
    // the join.
    std::mutex errors_mutex;
    std::vector<CString> errors;
    // The hook answers the error box with IDOK in place of a user, so the script can go on after
    // the first OK.
    KMessageBoxHookScope hook([&](const SMessageBoxRequest& request) {
        std::lock_guard lock(errors_mutex);
        errors.push_back(request.text);
        return IDOK;
    });
    bool stayed_open = false;
    KDialogScript<CChangePasswordDlg> script([&](CChangePasswordDlg* dialog) {
        auto* new_edit = Control<QLineEdit>(dialog, kIdNewPasswordEdit);
        auto* confirm_edit = Control<QLineEdit>(dialog, kIdConfirmPasswordEdit);
        KeyClicks(Control<QLineEdit>(dialog, kIdOldPasswordEdit), QStringLiteral("old"));
        KeyClicks(new_edit, QStringLiteral("Secret"));
        // Differs from the entry above only in its first letter; a comparison ignoring case would
        // close the dialog at the next click.
        KeyClicks(confirm_edit, QStringLiteral("secret"));
        Control<QPushButton>(dialog, kIdOk)->click();
        // click runs accept before it returns, so the refusal can be observed right here.
        stayed_open = dialog->isVisible() && dialog->result() != QDialog::Accepted;
        // Without this the new typing would be appended, giving secretSecret.
        confirm_edit->clear();
        KeyClicks(confirm_edit, QStringLiteral("Secret"));
        Control<QPushButton>(dialog, kIdOk)->click();
    });
    std::atomic<bool> done{false};
    CString old_password;
    CString new_password;
    bool accepted = false;
    std::thread worker([&] {
        accepted = m_prompt->AskPasswordChange(0, old_password, new_password);
        done = true;
    });
    RunUntil(done);
    worker.join();
    EXPECT_TRUE(stayed_open);
    // Exactly one error: the second OK, after the correction, must not add another. An ASSERT,
    // since errors[0] is read next.
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(CString(LangText(u"PwdNotMatch")), errors[0]);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(CString(u"Secret"), new_password);
    EXPECT_EQ(CString(u"old"), old_password);
}

} // namespace
