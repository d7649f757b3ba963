/*
 * Converts server registrations between SRegistration and a comma-separated text, and keeps those
 * texts in the settings store, in a section for each DBMS type. To read one, ReadRegistration
 * fetches the text and ParseRegistrationValue splits it with RegistrationField. To write one, the
 * fields are checked with RegistrationFieldError, the options and then the value are built, and
 * WriteRegistration stores the result. No state is kept here between calls; what lasts is in the
 * store.
 */
#include "shell/registered_servers.h"

#include <string_view>

#include "foundation/array.h"
#include "foundation/lang_text.h"
#include "foundation/scramble.h"
#include "foundation/settings.h"

namespace {

constexpr char16_t kMainSection[] = u"Main";
constexpr char16_t kConnectAsKey[] = u"ConnectAs";
constexpr char16_t kUseOdbcKey[] = u"UseODBC";
constexpr char16_t kNormalMode[] = u"Normal";

// The value of "key=value" in a ';'-separated options text, ignoring the
// key's case; false when the key is not there.
bool FindOptionValue(const CString& options, const char16_t* key, CString& value) {
    int start = 0;
    while (start >= 0 && start < options.GetLength()) {
        const int end = options.Find(u';', start);
        CString pair = end < 0 ? options.Mid(start) : options.Mid(start, end - start);
        // -1 ends the loop after a last pair without ';'. After a trailing ';' start equals the
        // length, which ends it too.
        start = end < 0 ? -1 : end + 1;
        const int equals = pair.Find(u'=');
        CString name = equals < 0 ? pair : pair.Left(equals);
        name.Trim();
        if (name.CompareNoCase(key) != 0) {
            continue;
        }
        // A key that stands without '=' still counts as found, with an empty value.
        value = equals < 0 ? CString() : pair.Mid(equals + 1);
        value.Trim();
        return true;
    }
    return false;
}

// The message must be clear even before a language file is loaded.
constexpr char16_t kCommaMessage[] =
    u"The %s must not contain a comma (\",\"): registered servers keep their fields separated by commas.";

const char16_t* TextOrDefault(const char16_t* key, const char16_t* fallback) {
    const char16_t* text = LangText(key);
    // A result equal to the key is taken to mean that no text is loaded for it, so the fallback is
    // used.
    return std::u16string_view(text) == std::u16string_view(key) ? fallback : text;
}

CString Scrambled(const CString& text) {
    CString result;
    ScrambleToHex(result, text);
    return result;
}

} // namespace

CString RegistrationField(const CString& value, int index) {
    int start = 0;
    // Each round steps past one comma. For index 1 of "db, sa ,x" start becomes 3, the next comma
    // is at 7, and " sa " is trimmed to "sa".
    for (int field_idx = 0; field_idx < index; ++field_idx) {
        start = value.Find(u',', start);
        if (start < 0) {
            return {};
        }
        ++start;
    }
    const int end = value.Find(u',', start);
    CString field = end < 0 ? value.Mid(start) : value.Mid(start, end - start);
    field.Trim();
    return field;
}

CString RegisteredServerSection(DBMS_TYPE dbms_type) {
    CString section;
    section.Format(u"Main\\%d", dbms_type);
    return section;
}

SRegistration ParseRegistrationValue(const CString& value, bool silent) {
    SRegistration registration;
    registration.database = RegistrationField(value, 0);
    registration.user = RegistrationField(value, 1);
    const CString password_field = RegistrationField(value, 2);
    if (!password_field.IsEmpty()) {
        CString password;
        if (!UnscrambleHex(password, password_field)) {
            password.Empty();
        }
        registration.password = password;
    }
    // This must come before the marker is cleared below: a stored empty password then keeps the
    // remember mark, while an empty field or one that fails to unscramble does not.
    registration.remember_password = !registration.password.IsEmpty();
    if (!silent && registration.password == kEmptyPasswordMarker) {
        registration.password.Empty();
    }
    registration.production = RegistrationField(value, 3) == u"1";
    // The options are the rest of the value: option texts never hold a
    // comma, which the dialog makes sure of before it writes one.
    registration.options = RegistrationField(value, 4);
    CString connect_as;
    if (FindOptionValue(registration.options, kConnectAsKey, connect_as)) {
        registration.connect_as = connect_as;
    }
    CString use_odbc;
    // The presence of the key sets the mark; its value is not looked at.
    registration.use_odbc = FindOptionValue(registration.options, kUseOdbcKey, use_odbc);
    return registration;
}

CString BuildRegistrationValue(const SRegistration& registration) {
    CString password_field;
    // Three cases: an empty password or the marker stores the scrambled marker, a remembered one
    // stores its scrambled text, and one not to be remembered leaves the field empty, so that it
    // later parses as not stored.
    if (registration.password.IsEmpty() || registration.password == kEmptyPasswordMarker) {
        password_field = Scrambled(kEmptyPasswordMarker);
    } else if (registration.remember_password) {
        password_field = Scrambled(registration.password);
    }
    CString value = registration.database;
    value += u',';
    value += registration.user;
    value += u',';
    value += password_field;
    // The production field is written even when it is 0, which keeps the options at index 4.
    // Without a remembered password the text is, for example, "db,sa,,1".
    value += registration.production ? u",1" : u",0";
    if (!registration.options.IsEmpty()) {
        value += u',';
        value += registration.options;
    }
    return value;
}

CString BuildRegistrationOptions(const CString& connect_mode, const CString& user_options, bool use_odbc) {
    CString options;
    // This pair goes first, and FindOptionValue stops at the first match, so the chosen mode wins
    // over a ConnectAs typed among the user's options.
    if (!connect_mode.IsEmpty() && connect_mode.CompareNoCase(kNormalMode) != 0) {
        options.Format(u"%s=%s;", kConnectAsKey, connect_mode.GetString());
    }
    CString rest = user_options;
    // The form with ';' has to go first; the shorter one would match inside it and leave a stray
    // ';' behind.
    rest.Replace(u"UseODBC=1;", u"");
    rest.Replace(u"UseODBC=1", u"");
    options += rest;
    if (use_odbc) {
        options += u"UseODBC=1;";
    }
    return options;
}

CString RegistrationFieldError(const CString& database, const CString& user, const CString& options) {
    struct SField {
        const CString& text;
        const char16_t* name_key;
        const char16_t* name;
    };
    const SField fields[] = {
        {database, u"Database", u"Database"}, {user, u"User", u"User"}, {options, u"WOptions", u"Options"}};
    // The first field with a comma decides the message, in the order database, user, options. A
    // loaded message text must take one %s, the field's name, as the default does.
    for (const SField& field : fields) {
        if (field.text.Find(u',') < 0) {
            continue;
        }
        CString message;
        message.Format(TextOrDefault(u"RegistrationComma", kCommaMessage), TextOrDefault(field.name_key, field.name));
        return message;
    }
    return {};
}

bool ReplaceRegisteredPassword(CString& value, const CString& old_scrambled, const CString& new_scrambled) {
    // Only the password field is looked at: the scrambled text may also
    // occur inside another field (a database named like it), and an empty
    // old password would match everywhere.
    if (old_scrambled.IsEmpty()) {
        return false;
    }
    // After two commas start is at the password. In "db,sa,AB,1" start is 6 and end is 8, so
    // replacing AB by CD joins "db,sa,", "CD" and ",1". A value with fewer than two commas has no
    // password field.
    int start = 0;
    for (int field_idx = 0; field_idx < 2; ++field_idx) {
        start = value.Find(u',', start);
        if (start < 0) {
            return false;
        }
        ++start;
    }
    const int end = value.Find(u',', start);
    CString field = end < 0 ? value.Mid(start) : value.Mid(start, end - start);
    field.Trim();
    if (field != old_scrambled) {
        return false;
    }
    CString result = value.Left(start);
    result += new_scrambled;
    if (end >= 0) {
        result += value.Mid(end);
    }
    // The caller's text is assigned only here, so each false return leaves it as it was.
    value = result;
    return true;
}

CString GetServerAlias(const CString& server_text) {
    const int paren = server_text.Find(u'(');
    // No parenthesis, or one at the very start, means there is no alias. "Prod (db1)" gives
    // "Prod".
    if (paren <= 0) {
        return {};
    }
    CString alias = server_text.Left(paren);
    alias.Trim();
    return alias;
}

CString ApplyServerAlias(const CString& server_text, const CString& alias) {
    CString trimmed_alias = alias;
    trimmed_alias.Trim();
    if (trimmed_alias.IsEmpty()) {
        return server_text;
    }
    const int paren = server_text.Find(u'(');
    CString result = trimmed_alias;
    result += u' ';
    // A plain server name is wrapped: "db1" with alias "Prod" becomes "Prod (db1)".
    if (paren < 0) {
        result += u'(';
        result += server_text;
        result += u')';
        return result;
    }
    if (paren == 0) {
        return server_text;
    }
    // An existing alias is replaced and the part from the parenthesis on is kept: "Old (db1)" with
    // "New" becomes "New (db1)".
    result += server_text.Mid(paren);
    return result;
}

CString ReadRegistration(DBMS_TYPE dbms_type, const CString& server) {
    // The section's unnamed value holds the last used server, so an empty name must not be looked
    // up as a registration.
    if (server.IsEmpty()) {
        return {};
    }
    return ReadProfileString(RegisteredServerSection(dbms_type), server);
}

bool WriteRegistration(DBMS_TYPE dbms_type, const CString& server, const CString& value) {
    if (server.IsEmpty()) {
        return false;
    }
    // The type's section lies below "Main", so the parent is created first. The value is stored as
    // given: the comma check has to be done before this call.
    CreateProfileSection(kMainSection);
    return WriteProfileValue(RegisteredServerSection(dbms_type), server, value);
}

bool DeleteRegistration(DBMS_TYPE dbms_type, const CString& server) {
    return DeleteProfileValue(RegisteredServerSection(dbms_type), server);
}

std::vector<CString> ListRegisteredServers(DBMS_TYPE dbms_type) {
    KArray<const char16_t*> names;
    ListProfileValueNames(RegisteredServerSection(dbms_type), names);
    std::vector<CString> servers;
    for (int name_idx = 0; name_idx < names.GetCount(); ++name_idx) {
        // The INI store marks a deleted value with an empty text.
        const CString name = names[name_idx];
        // This also drops an empty name, for which ReadRegistration returns an empty text.
        if (!ReadRegistration(dbms_type, name).IsEmpty()) {
            servers.push_back(name);
        }
    }
    return servers;
}

void WriteLastServer(DBMS_TYPE dbms_type, const CString& server) {
    // The last type is kept once under "Main", the last server in that type's own section, so each
    // type remembers its own server.
    WriteLastServerType(kMainSection, dbms_type);
    WriteProfileValue(RegisteredServerSection(dbms_type), u"", server);
}

CString ReadLastServer(DBMS_TYPE dbms_type) {
    return ReadProfileString(RegisteredServerSection(dbms_type), u"");
}
