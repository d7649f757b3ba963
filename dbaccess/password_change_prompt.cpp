#include "dbaccess/password_change_prompt.h"

#include "dbaccess/db_command.h"
#include "foundation/lang_text.h"

bool PromptPasswordChange(CDbCommand& command, CString& password, CString& new_password, int flags) {
    const std::shared_ptr<IUserPrompt> prompt = GetUserPrompt();
    if ((flags & kPasswordExpiringFlag) != 0) {
        CString question = command.GetMessagesText();
        question.Trim();
        if (question.IsEmpty()) {
            question = LangText(u"PwdExpire");
        }
        question += LangText(u"PwdChange");
        if (!prompt->AskYesNo(question)) {
            new_password.Empty();
            return false;
        }
    }
    // The dialog opens with empty fields; the user types the old password too.
    // Only the expired mark concerns it (it changes the caption).
    CString old_typed;
    CString new_typed;
    if (!prompt->AskPasswordChange(flags & kPasswordExpiredFlag, old_typed, new_typed)) {
        return false;
    }
    new_password = new_typed;
    password = old_typed;
    return true;
}
