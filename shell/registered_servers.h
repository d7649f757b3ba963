#pragma once
// Registered servers: one settings section per DBMS type ("Main\<type>"),
// one value per server whose text is the registration, the section's unnamed
// value naming the server last used. A registration is
//   database,user,password,production[,options]
// where the password is empty (not stored) or scrambled (foundation/
// scramble.h); an empty password is stored as the scrambled marker "-+-+-".
// The fields are not quoted, so none of them may hold a comma: the dialog
// refuses such input (RegistrationFieldError) before anything is written.
//
// Everything here works without a window.

#include <vector>

#include "dbaccess/dbms_info.h"
#include "platform/core/c_string.h"

// The password text that stands for an empty password the user chose.
inline constexpr char16_t kEmptyPasswordMarker[] = u"-+-+-";

struct SRegistration {
    CString database;
    CString user;
    // Unscrambled; the marker in silent mode, empty for "ask".
    CString password;
    bool remember_password = false;
    bool production = false;
    CString options;
    // Read from the options: the "ConnectAs" value and the "UseODBC" mark.
    CString connect_as;
    bool use_odbc = false;
};

// Field `index` (0-based) of a registration value, up to the next ',' and
// trimmed; empty when the value has fewer fields.
CString RegistrationField(const CString& value, int index);
// "Main\<type>".
CString RegisteredServerSection(DBMS_TYPE dbms_type);

// Reads a registration value. In silent mode the marker password stays, so
// that the connection receives it; otherwise it reads as empty (the remember
// mark stays set). A password that does not unscramble reads as empty.
SRegistration ParseRegistrationValue(const CString& value, bool silent);
// The value to store: the password field is the scrambled password when it
// is remembered and not empty, the scrambled marker when it is empty (or the
// marker), else empty.
CString BuildRegistrationValue(const SRegistration& registration);
// The options text: "ConnectAs=<mode>;" for a mode other than "Normal", the
// user's options without "UseODBC=1;"/"UseODBC=1", then "UseODBC=1;" when
// checked.
CString BuildRegistrationOptions(const CString& connect_mode, const CString& user_options, bool use_odbc);
// Empty when the fields can be stored; otherwise the message naming the
// field that holds a comma.
CString RegistrationFieldError(const CString& database, const CString& user, const CString& options);
// Field 3 of `value` replaced by `new_scrambled` when it equals
// `old_scrambled` (ignoring blanks around it); otherwise `value` unchanged.
// True when it was replaced.
bool ReplaceRegisteredPassword(CString& value, const CString& old_scrambled, const CString& new_scrambled);

// Alias texts: "alias (server)".
CString GetServerAlias(const CString& server_text);
CString ApplyServerAlias(const CString& server_text, const CString& alias);

// ---- The store ---------------------------------------------------------------

// Empty when the server has no registration.
CString ReadRegistration(DBMS_TYPE dbms_type, const CString& server);
bool WriteRegistration(DBMS_TYPE dbms_type, const CString& server, const CString& value);
bool DeleteRegistration(DBMS_TYPE dbms_type, const CString& server);
// The registered server names of the type in the store's order.
std::vector<CString> ListRegisteredServers(DBMS_TYPE dbms_type);
// Remembers the type and server last connected.
void WriteLastServer(DBMS_TYPE dbms_type, const CString& server);
CString ReadLastServer(DBMS_TYPE dbms_type);
