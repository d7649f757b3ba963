#pragma once
// Finding the Oracle client's tnsnames.ora and listing its aliases, for the
// server list of the connection dialog. Every place looked at is logged at
// level 0, so a user whose aliases are missing can see where the program
// looked. Nothing here needs the client library to be loadable: only the
// presence of its file in the Oracle home decides where to look beside it.
//
// The places, in order (the first file that exists is read and the search
// ends there, whether it reads well or not):
//   1. $TNS_ADMIN/tnsnames.ora
//   2. the TNS_ADMIN value of the Oracle registry key: there is no registry
//      here, so this step only logs that it is not set
//   3. the folder of the client library (the Oracle home, or the library
//      the loader would find when the home is empty); when no library file is
//      there the search ends unsuccessfully
//   4. the oracle.key file of that folder names a registry key: logged, read
//      for nothing
//   5. <parent of that folder>/network/admin/tnsnames.ora
//   6. <parent of that folder>/net80/admin/tnsnames.ora
//   7. $ORACLE_HOME/network/admin/tnsnames.ora
//   8. the ORACLE_HOME value of the Oracle registry key: logged as not set

#include <vector>

#include "dbaccess/odbc/odbc_discovery.h"
#include "platform/core/c_string.h"

// Finds and reads tnsnames.ora for the Oracle home (empty for the loader's
// search path). True with the file's path in `text` and one entry per alias
// appended to `entries` ({alias, "host:port, service", false}). False with
// "Failed to load file: " + path when the file found cannot be read, or with
// "Failed to locate TNSNAMES.ORA file.\r\n You still might be able to connect
// in case of LDAP or NAMESERVER." when none is found; the entries read before
// a read failure stay appended.
bool LoadTnsNames(const CString& home, std::vector<SDataSourceEntry>& entries, CString& text);

// Reads one tnsnames.ora file (any encoding the file reader detects): the
// last step of LoadTnsNames. Logs "Loading: " + path. Lines are trimmed;
// empty ones and those starting with '#' are skipped; the others add up to
// an entry until its parentheses balance. An entry naming several aliases
// ("A, B = (...)") gives one entry per alias. An entry whose name is empty is
// dropped, and so is one that closes more parentheses than it opened (the
// next line starts afresh) or that is still open when a line starts with an
// alias in its first column, so damaged text costs only the entries it
// touches. Only a regular file of at most 4 MB is read, opened without
// waiting (a FIFO or a link to a device is refused). False, with "Failed to
// load file: " + path and the reason in `text` (also logged at level 3), when
// the file is refused or cannot be opened or read.
bool LoadTnsNamesFile(const CString& path, std::vector<SDataSourceEntry>& entries, CString& text);

// Appends to `summary` the value of `key` (ignoring case) in the text of one
// entry: the characters after "key =" up to the next ')' or the end, less
// '=' and white space. The key counts only as a whole word followed by '=',
// so PORT is not found inside TRANSPORT_CONNECT_TIMEOUT. Appends nothing when
// the key is absent.
void ExtractTnsValue(const CString& entry, CString& summary, const char16_t* key);
