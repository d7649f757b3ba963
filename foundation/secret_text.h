#pragma once
// Keeping secrets out of what the program writes for others to read (the log
// file): names that mark a secret, and the values they carry.

#include <string_view>

#include "platform/core/c_string.h"

// What a hidden value is written as.
inline constexpr const char16_t* kHiddenSecretText = u"******";

// True when a name (an environment variable's, a connection attribute's)
// marks a secret: it holds, in any letter case and anywhere in the name, one
// of PASS (PASSWORD, PASSWD, PASSPHRASE), PW (PWD, DB_PW), SECRET, TOKEN, KEY,
// CREDENTIAL, AUTH, COOKIE or PRIVATE. The shell's PWD and OLDPWD match as
// well: telling them from a password named ..._PWD would take a guess, and
// hiding them costs the log only the working folder.
bool IsSecretName(std::u16string_view name);

// The text with every password it carries replaced by kHiddenSecretText:
// the value of each "name=value" whose name marks a secret (as connection
// texts write them: up to the next ';' or blank, a value in braces or quotes
// whole), the password of a URL ("scheme://user:password@host"), that of
// a connect string ("user/password@service", the password quoted or not),
// that of a client tool's switch in a text that runs the tool ("mysql
// -psecret", "sqlcmd -P secret") and that of "USER name USING password".
CString HideSecretValues(std::u16string_view text);

// An environment entry "NAME=value" as the log shows it: the whole value
// hidden when the name marks a secret, else the value with its secrets
// hidden as above.
CString EnvironmentEntryForLog(std::u16string_view entry);
