// Registered servers without a window: the registration value's fields, the
// options text, the comma check, the password rewrite after a change, the
// alias text, and the store read back.

#include <gtest/gtest.h>

#include <string>

#include "foundation/scramble.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "shell/registered_servers.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

// Returns the text ScrambleToHex writes through its first argument, so that a scrambled password
// can stand directly in a case table. Expected values come from the same routine the product uses,
// so these tests check where the scrambled text goes, not how it looks.
CString Scrambled(const char16_t* text) {
    CString result;
    ScrambleToHex(result, text);
    return result;
}

TEST(RegisteredServers, ValueRoundTrips) {
    struct SCase {
        // Labels the case in SCOPED_TRACE, so a failure inside the loop says which row it belongs
        // to.
        const char* name;
        SRegistration registration;
        CString expected_password_field;
        const char* expected_options;
    };
    // The first flag is the remember box, the second the production mark. Field three then takes
    // one of three forms: the scrambled password when remembered, nothing when a typed password is
    // not remembered, and the scrambled marker when the password is empty, even with the box off.
    // An empty field can therefore mean "ask", apart from a known empty password.
    const SCase cases[] = {
        {"remembered", {u"sales", u"scott", u"tiger", true, true, u"", u"", false}, Scrambled(u"tiger"), ""},
        {"not_remembered", {u"sales", u"scott", u"tiger", false, false, u"", u"", false}, CString(), ""},
        {"empty_password_box_off",
         {u"sales", u"scott", u"", false, false, u"", u"", false},
         Scrambled(kEmptyPasswordMarker),
         ""},
        {"options_kept", {u"db", u"u", u"p", true, false, u"UseODBC=1;", u"", false}, Scrambled(u"p"), "UseODBC=1;"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CString value = BuildRegistrationValue(c.registration);
        const SRegistration back = ParseRegistrationValue(value, /*silent=*/false);
        EXPECT_EQ(U8(back.database), U8(c.registration.database));
        EXPECT_EQ(U8(back.user), U8(c.registration.user));
        EXPECT_EQ(back.production, c.registration.production);
        EXPECT_EQ(U8(back.options), c.expected_options);
        // Two Tokenize calls move start past the database and the user. For "sales,scott,,0" start
        // is then 12 and Find also gives 12, so Mid takes zero characters and the unremembered
        // password shows as an empty field.
        int start = 0;
        value.Tokenize(u",", start);
        value.Tokenize(u",", start);
        const int end = value.Find(u',', start);
        EXPECT_EQ(U8(value.Mid(start, end - start)), U8(c.expected_password_field));
    }
}

TEST(RegisteredServers, EmptyPasswordMarkerReadsByMode) {
    SRegistration registration;
    registration.database = u"db";
    registration.user = u"u";
    // The password is left empty, so field three holds the scrambled marker. Both modes below read
    // this same value and differ only in what they make of the marker.
    const CString value = BuildRegistrationValue(registration);
    // Silent: the connection gets the marker and does not ask.
    const SRegistration silent = ParseRegistrationValue(value, /*silent=*/true);
    EXPECT_EQ(U8(silent.password), "-+-+-");
    // The dialog shows an empty password with the box checked.
    const SRegistration shown = ParseRegistrationValue(value, /*silent=*/false);
    EXPECT_TRUE(shown.password.IsEmpty());
    EXPECT_TRUE(shown.remember_password);
    // A field that does not unscramble reads as "ask".
    const SRegistration bad = ParseRegistrationValue(u"db,u,XYZ,0", true);
    // Silent mode gives an empty password here, not the marker, so a damaged field is not mistaken
    // for a known empty password.
    EXPECT_TRUE(bad.password.IsEmpty());
    EXPECT_FALSE(bad.remember_password);
}

TEST(RegisteredServers, OptionsText) {
    struct SCase {
        const char* name;
        const char16_t* mode;
        const char16_t* user_options;
        bool use_odbc;
        const char* expected;
    };
    // The box decides about ODBC, not the typed text: a typed UseODBC=1 is taken out, and one with
    // a closing semicolon is put in only when the box is on. The mode Normal is the default and
    // writes no ConnectAs entry.
    const SCase cases[] = {
        {"typed_use_odbc_replaced_by_box_off", u"", u"a=1;UseODBC=1;b=2", false, "a=1;b=2"},
        {"typed_use_odbc_without_semicolon", u"", u"a=1;UseODBC=1", true, "a=1;UseODBC=1;"},
        {"normal_mode_left_out", u"Normal", u"", false, ""},
        {"sysdba_first", u"SYSDBA", u"x=1;", false, "ConnectAs=SYSDBA;x=1;"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(BuildRegistrationOptions(c.mode, c.user_options, c.use_odbc)), c.expected);
    }
    // The password between the commas is empty but must still count as a field. If it were
    // skipped, "0" would be read as the password and the options would move out of place.
    const SRegistration parsed = ParseRegistrationValue(u"db,u,,0,ConnectAs=SYSOPER;UseODBC=1;", false);
    EXPECT_EQ(U8(parsed.connect_as), "SYSOPER");
    EXPECT_TRUE(parsed.use_odbc);
}

// The comma separates the fields of a registration value, so one inside a field would shift those
// after it: database "a,b" would read back as database "a" and user "b".
TEST(RegisteredServers, CommaInAFieldIsRefused) {
    struct SCase {
        const char* name;
        const char16_t* database;
        const char16_t* user;
        const char16_t* options;
        // The word the message must contain to name the refused field; nullptr means the fields
        // are accepted and the message is empty.
        const char* field;
    };
    const SCase cases[] = {
        {"database", u"a,b", u"u", u"", "Database"},
        {"user", u"db", u"u,v", u"", "User"},
        {"options", u"db", u"u", u"x=1,2", "Options"},
        {"clean", u"db", u"u", u"x=1;", nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = U8(RegistrationFieldError(c.database, c.user, c.options));
        if (c.field == nullptr) {
            EXPECT_TRUE(message.empty()) << message;
            continue;
        }
        EXPECT_NE(message.find(c.field), std::string::npos) << message;
        // The message must also show the quoted comma, so the user learns which character to
        // remove.
        EXPECT_NE(message.find("\",\""), std::string::npos) << message;
    }
}

TEST(RegisteredServers, PasswordRewriteTouchesFieldThreeOnly) {
    const CString old_pw = Scrambled(u"old");
    const CString new_pw = Scrambled(u"new");
    const CString marker = Scrambled(kEmptyPasswordMarker);
    struct SCase {
        const char* name;
        CString value;
        // Compared with the whole of field three; the value is rewritten only when the two are
        // equal.
        CString old_scrambled;
        bool replaced;
        CString expected;
    };
    const SCase cases[] = {
        {"plain", u"db,u," + old_pw + u",1", old_pw, true, u"db,u," + new_pw + u",1"},
        {"with_options", u"db,u," + old_pw + u",0,UseODBC=1;", old_pw, true, u"db,u," + new_pw + u",0,UseODBC=1;"},
        // The database happens to hold the scrambled text: it stays.
        {"same_text_in_database", old_pw + u",u," + old_pw + u",0", old_pw, true, old_pw + u",u," + new_pw + u",0"},
        {"other_password_kept", u"db,u," + marker + u",0", old_pw, false, u"db,u," + marker + u",0"},
        {"not_stored_stays_empty", u"db,u,,0", old_pw, false, u"db,u,,0"},
        // Empty old text: nothing matches, and the call ends.
        {"empty_old", u"db,u,,0", CString(), false, u"db,u,,0"},
        {"short_value", u"db", old_pw, false, u"db"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The call edits its argument in place, so it gets a copy of the const case. Where it
        // returns false, the text must come back unchanged.
        CString value = c.value;
        EXPECT_EQ(ReplaceRegisteredPassword(value, c.old_scrambled, new_pw), c.replaced);
        EXPECT_EQ(U8(value), U8(c.expected));
    }
}

TEST(RegisteredServers, AliasTwiceKeepsOneBlank) {
    CString server = ApplyServerAlias(u"dbhost", u"Prod");
    EXPECT_EQ(U8(server), "Prod (dbhost)");
    // The second alias replaces the first instead of wrapping it: the host is taken out of "Prod
    // (dbhost)" before "Live" is put in front.
    server = ApplyServerAlias(server, u"Live");
    EXPECT_EQ(U8(server), "Live (dbhost)");
    EXPECT_EQ(U8(GetServerAlias(server)), "Live");
    // Nothing stands before the bracket, so there is no alias to return.
    EXPECT_EQ(U8(GetServerAlias(u"(odd)")), "");
}

TEST(RegisteredServers, StoreReadsBack) {
    // Declared before the sandbox that uses its root, so it is destroyed after it.
    const STempFolder folder("tw_regsrv_");
    const SSettingsSandbox settings(folder.Root());
    ASSERT_TRUE(WriteRegistration(DBMS_POSTGRESQL, u"alpha", u"db,u,,0"));
    ASSERT_TRUE(WriteRegistration(DBMS_POSTGRESQL, u"beta", u"db2,u2,,1"));
    WriteLastServer(DBMS_POSTGRESQL, u"beta");
    EXPECT_EQ(U8(ReadRegistration(DBMS_POSTGRESQL, u"alpha")), "db,u,,0");
    EXPECT_EQ(U8(ReadLastServer(DBMS_POSTGRESQL)), "beta");
    // Starts at a value that is no server type, so a read that sets nothing is noticed.
    // WriteLastServer is the only call before it that could have recorded the type.
    int last_type = -1;
    EXPECT_TRUE(ReadLastServerType(last_type));
    EXPECT_EQ(last_type, DBMS_POSTGRESQL);
    std::vector<CString> names = ListRegisteredServers(DBMS_POSTGRESQL);
    // Two names, not three: the remembered last server is not listed as a registration.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(DeleteRegistration(DBMS_POSTGRESQL, u"alpha"));
    names = ListRegisteredServers(DBMS_POSTGRESQL);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(U8(names[0]), "beta");
    // Registrations are kept per server type, so the remaining PostgreSQL one does not show up for
    // SQLite.
    EXPECT_TRUE(ListRegisteredServers(DBMS_SQLITE).empty());
}

} // namespace
