#pragma once
// The GUI's IUserPrompt: every question runs on the window thread, through a
// blocking queued call when a worker asks, and the worker gets the answer.
// The dialogs themselves are plugged in (SUserPromptDialogs); a dialog left
// unset answers "no" or "cancel" and shows nothing, which is also what every
// question answers when there is no application.

#include <functional>
#include <mutex>

#include "platform/core/user_prompt.h"

struct SUserPromptDialogs {
    std::function<bool(const CString& text)> ask_yes_no;
    std::function<bool(int flags, CString& old_password, CString& new_password)> ask_password_change;
    std::function<bool(const CString& caption, bool password, CString& value)> ask_input;
    std::function<void(const CString& text)> show_error;
};

class KQtUserPrompt : public IUserPrompt {
public:
    KQtUserPrompt() = default;
    explicit KQtUserPrompt(SUserPromptDialogs dialogs);

    // Replaces the dialogs; a question already running keeps the ones it started with.
    void SetDialogs(SUserPromptDialogs dialogs);

    bool AskYesNo(const CString& text) override;
    bool AskPasswordChange(int flags, CString& old_password, CString& new_password) override;
    bool AskInput(const CString& caption, bool password, CString& value) override;
    void ShowError(const CString& text) override;

private:
    SUserPromptDialogs GetDialogs() const;

    mutable std::mutex m_mutex;
    SUserPromptDialogs m_dialogs;
};
