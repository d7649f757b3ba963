#pragma once
// IUserPrompt: the one way a worker thread asks the user something (the
// password is about to expire: change it now?; the change-password dialog)
// or tells the user of a failure that needs attention, and the way the
// connection code asks for a missing password. The GUI installs an
// implementation that runs each dialog on the window thread and returns the
// answer; tests install a scripted one. With none installed the answers are
// "no" and "cancel", so nothing blocks a headless run.
//
// Every function may be called from any thread; an implementation serialises
// what it must.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/c_string.h"

// The change-password dialog's flag for a password that has already expired
// (it changes the dialog's caption).
inline constexpr int kPasswordExpiredFlag = 2;

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;

    // A yes/no question; true for yes.
    virtual bool AskYesNo(const CString& text) = 0;
    // The change-password dialog (flags: kPasswordExpiredFlag or 0). True
    // with the old and new password filled in on OK; false on cancel, the
    // two texts unchanged.
    virtual bool AskPasswordChange(int flags, CString& old_password, CString& new_password) = 0;
    // One line of input under a caption, masked when `password`; true with
    // `value` set on OK, false on cancel with `value` unchanged.
    virtual bool AskInput(const CString& caption, bool password, CString& value) = 0;
    // An error the user must see; returns once it has been shown.
    virtual void ShowError(const CString& text) = 0;
};

// Installs the process-wide prompt (null removes it). A call already running
// keeps the prompt it started with.
void SetUserPrompt(std::shared_ptr<IUserPrompt> prompt);
// The installed prompt. Asking with none installed is a missing connection
// between the parts and asserts; a build without assertions then gets one
// answering "no" and "cancel" and showing nothing.
std::shared_ptr<IUserPrompt> GetUserPrompt();

// A prompt that gives answers queued in advance, in order per kind, and
// records every question. When a kind's queue is empty it answers "no" or
// "cancel". Thread-safe.
class KScriptedUserPrompt : public IUserPrompt {
public:
    enum class EKind { YesNo, PasswordChange, Input, Error };

    struct SQuestion {
        EKind kind;
        CString text;  // the question, the input caption or the error text; empty for a password change
        int flags = 0; // AskPasswordChange's flags; AskInput: 1 when masked
    };
    struct SPasswordAnswer {
        CString oldPassword;
        CString newPassword;
    };

    void PushYesNo(bool yes);
    // nullopt answers with cancel.
    void PushPasswordChange(std::optional<SPasswordAnswer> answer);
    void PushInput(std::optional<CString> answer);

    std::vector<SQuestion> GetQuestions() const;

    bool AskYesNo(const CString& text) override;
    bool AskPasswordChange(int flags, CString& old_password, CString& new_password) override;
    bool AskInput(const CString& caption, bool password, CString& value) override;
    void ShowError(const CString& text) override;

private:
    mutable std::mutex m_mutex;
    std::vector<bool> m_yes_no;
    std::vector<std::optional<SPasswordAnswer>> m_password_changes;
    std::vector<std::optional<CString>> m_inputs;
    std::vector<SQuestion> m_questions;
};

// Installs a prompt for the life of a scope and restores the one before.
class KUserPromptScope {
public:
    explicit KUserPromptScope(std::shared_ptr<IUserPrompt> prompt);
    ~KUserPromptScope();
    KUserPromptScope(const KUserPromptScope&) = delete;
    KUserPromptScope& operator=(const KUserPromptScope&) = delete;

private:
    std::shared_ptr<IUserPrompt> m_previous;
};
