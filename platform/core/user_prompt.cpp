/*
 * Keeps one process-wide prompt behind a mutex, and implements a prompt that replays queued
 * answers. SetUserPrompt and KUserPromptScope both change the shared pointer through
 * ExchangePrompt, while GetUserPrompt hands out its own reference, so a dialog runs without the
 * global lock held. The scripted prompt guards its queues and its record with a separate mutex;
 * each question is recorded first and then answered from the front of its queue.
 */
#include "platform/core/user_prompt.h"

#include "platform/core/check.h"

namespace {

// Answers "no" and "cancel": a run without a window never waits for a user.
class KDefaultUserPrompt : public IUserPrompt {
public:
    bool AskYesNo(const CString&) override {
        return false;
    }
    bool AskPasswordChange(int, CString&, CString&) override {
        return false;
    }
    bool AskInput(const CString&, bool, CString&) override {
        return false;
    }
    void ShowError(const CString&) override {
    }
};

std::mutex g_prompt_mutex;
std::shared_ptr<IUserPrompt> g_prompt; // null: the default answers

// After the swap the parameter holds the previous prompt, which goes back to the caller. A prompt
// dropped by SetUserPrompt is therefore destroyed after the lock is released, so its destructor
// may use these functions without deadlock.
std::shared_ptr<IUserPrompt> ExchangePrompt(std::shared_ptr<IUserPrompt> prompt) {
    std::lock_guard lock(g_prompt_mutex);
    g_prompt.swap(prompt);
    return prompt;
}

// Leaves `answer` untouched and returns false when nothing is queued.
template <typename T> bool TakeFront(std::vector<T>& queue, T& answer) {
    if (queue.empty()) {
        return false;
    }
    answer = std::move(queue.front());
    queue.erase(queue.begin());
    return true;
}

} // namespace

void SetUserPrompt(std::shared_ptr<IUserPrompt> prompt) {
    ExchangePrompt(std::move(prompt));
}

std::shared_ptr<IUserPrompt> GetUserPrompt() {
    static const std::shared_ptr<IUserPrompt> default_prompt = std::make_shared<KDefaultUserPrompt>();
    std::lock_guard lock(g_prompt_mutex);
    if (!TW_CHECK_OR_RECOVER(g_prompt != nullptr, "no user prompt installed: the program installs one at start-up "
                                                  "(SetUserPrompt), a test its own (KUserPromptScope)")) {
        return default_prompt;
    }
    // The copy is made under the lock, so the caller's reference exists before another thread can
    // swap the prompt out.
    return g_prompt;
}

KUserPromptScope::KUserPromptScope(std::shared_ptr<IUserPrompt> prompt)
    : m_previous(ExchangePrompt(std::move(prompt))) {
}

// Scopes must end in reverse order of creation. If A opens, then B, and A ends first, B's end
// would install A's prompt again.
KUserPromptScope::~KUserPromptScope() {
    ExchangePrompt(std::move(m_previous));
}

// ---- Scripted answers ----------------------------------------------------------------

void KScriptedUserPrompt::PushYesNo(bool yes) {
    std::lock_guard lock(m_mutex);
    m_yes_no.push_back(yes);
}

void KScriptedUserPrompt::PushPasswordChange(std::optional<SPasswordAnswer> answer) {
    std::lock_guard lock(m_mutex);
    m_password_changes.push_back(std::move(answer));
}

void KScriptedUserPrompt::PushInput(std::optional<CString> answer) {
    std::lock_guard lock(m_mutex);
    m_inputs.push_back(std::move(answer));
}

std::vector<KScriptedUserPrompt::SQuestion> KScriptedUserPrompt::GetQuestions() const {
    std::lock_guard lock(m_mutex);
    return m_questions;
}

bool KScriptedUserPrompt::AskYesNo(const CString& text) {
    std::lock_guard lock(m_mutex);
    m_questions.push_back(SQuestion{EKind::YesNo, text, 0});
    if (m_yes_no.empty()) {
        return false;
    }
    // Copied into a real bool before the erase: with `auto` this would be a vector<bool> proxy to
    // a bit that the erase shifts.
    const bool yes = m_yes_no.front();
    m_yes_no.erase(m_yes_no.begin());
    return yes;
}

bool KScriptedUserPrompt::AskPasswordChange(int flags, CString& old_password, CString& new_password) {
    std::lock_guard lock(m_mutex);
    m_questions.push_back(SQuestion{EKind::PasswordChange, CString(), flags});
    std::optional<SPasswordAnswer> answer;
    // Two ways to cancel: the queue is empty, or the entry taken is nullopt. The second still uses
    // up its entry.
    if (!TakeFront(m_password_changes, answer) || !answer) {
        return false;
    }
    old_password = answer->oldPassword;
    new_password = answer->newPassword;
    return true;
}

bool KScriptedUserPrompt::AskInput(const CString& caption, bool password, CString& value) {
    std::lock_guard lock(m_mutex);
    m_questions.push_back(SQuestion{EKind::Input, caption, password ? 1 : 0});
    std::optional<CString> answer;
    if (!TakeFront(m_inputs, answer) || !answer) {
        return false;
    }
    value = *answer;
    return true;
}

void KScriptedUserPrompt::ShowError(const CString& text) {
    std::lock_guard lock(m_mutex);
    m_questions.push_back(SQuestion{EKind::Error, text, 0});
}
