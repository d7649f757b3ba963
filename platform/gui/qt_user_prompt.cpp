/*
 * Puts questions to the user from whichever thread asks. A question takes its own copy of the
 * dialog under the lock, returns at once if that dialog is unset, and otherwise runs it through
 * RunOnWindowThread, with the answer coming back in locals.
 */
#include "platform/gui/qt_user_prompt.h"

#include "platform/gui/window_thread.h"

KQtUserPrompt::KQtUserPrompt(SUserPromptDialogs dialogs) : m_dialogs(std::move(dialogs)) {
}

void KQtUserPrompt::SetDialogs(SUserPromptDialogs dialogs) {
    std::lock_guard lock(m_mutex);
    m_dialogs = std::move(dialogs);
}

// Returns a copy so that the lock is free again before a dialog runs; held any longer, it would
// block SetDialogs until the user answered.
SUserPromptDialogs KQtUserPrompt::GetDialogs() const {
    std::lock_guard lock(m_mutex);
    return m_dialogs;
}

bool KQtUserPrompt::AskYesNo(const CString& text) {
    const auto dialog = GetDialogs().ask_yes_no;
    if (!dialog) {
        return false;
    }
    bool yes = false;
    // Capturing locals by reference relies on this call blocking until the dialog has returned.
    RunOnWindowThread([&] { yes = dialog(text); });
    return yes;
}

bool KQtUserPrompt::AskPasswordChange(int flags, CString& old_password, CString& new_password) {
    const auto dialog = GetDialogs().ask_password_change;
    if (!dialog) {
        return false;
    }
    // The dialog fills copies, so a cancel leaves the caller's texts as they were.
    CString old_text = old_password;
    CString new_text = new_password;
    bool accepted = false;
    RunOnWindowThread([&] { accepted = dialog(flags, old_text, new_text); });
    if (accepted) {
        old_password = old_text;
        new_password = new_text;
    }
    return accepted;
}

bool KQtUserPrompt::AskInput(const CString& caption, bool password, CString& value) {
    const auto dialog = GetDialogs().ask_input;
    if (!dialog) {
        return false;
    }
    CString text = value;
    // Starts as a cancel, which stands if the dialog is never run.
    bool accepted = false;
    RunOnWindowThread([&] { accepted = dialog(caption, password, text); });
    if (accepted) {
        value = text;
    }
    return accepted;
}

void KQtUserPrompt::ShowError(const CString& text) {
    const auto dialog = GetDialogs().show_error;
    if (!dialog) {
        return;
    }
    RunOnWindowThread([&] { dialog(text); });
}
