#pragma once
// PromptPasswordChange: what the back ends (during Connect) and the dialects
// (ChangePassword) call on a connection's worker thread when a server reports
// an expired or expiring password. The questions go through IUserPrompt, so
// the GUI shows them on the window thread and tests script the answers.

#include "platform/core/c_string.h"
#include "platform/core/user_prompt.h"

class CDbCommand;

// The password is about to expire: ask first whether to change it now.
inline constexpr int kPasswordExpiringFlag = 4;

// With kPasswordExpiringFlag the user is first asked whether to change the
// password (the command's messages as the reason, else the "PwdExpire"
// text, followed by "PwdChange"); "no" empties `new_password` and returns
// false. Then the change-password prompt runs with the flags
// (kPasswordExpiredFlag marks an expired password). On OK `new_password`
// holds the new password, `password` the old one as typed, and the result is
// true; on cancel both are unchanged and the result is false.
bool PromptPasswordChange(CDbCommand& command, CString& password, CString& new_password, int flags);
