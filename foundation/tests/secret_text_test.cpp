#include "foundation/secret_text.h"

#include <gtest/gtest.h>

#include "tests/support/utf_text.h"

namespace {

TEST(SecretText, NamesThatMarkASecret) {
    struct SCase {
        const char* name;
        std::u16string_view variable;
        bool secret;
    };
    const SCase kCases[] = {
        {"libpq_password", u"PGPASSWORD", true},
        {"mysql_pwd", u"MYSQL_PWD", true},
        {"lower_case", u"aws_secret_access_key", true},
        {"token_inside", u"GITHUB_TOKEN", true},
        {"credentials_file", u"GOOGLE_APPLICATION_CREDENTIALS", true},
        {"passphrase", u"Gpg_Passphrase", true},
        {"working_folder_too", u"PWD", true},
        {"short_pw", u"DB_PW", true},
        {"mixed_case_pw", u"app_Pw_2", true},
        {"short_cred", u"DB_CRED", true},
        {"home", u"HOME", false},
        {"path", u"PATH", false},
        {"language", u"LANG", false},
        {"empty", u"", false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSecretName(c.variable), c.secret);
    }
}

TEST(SecretText, ValuesKeepEverythingButTheSecret) {
    struct SCase {
        const char* name;
        std::u16string_view text;
        const char* shown;
    };
    const SCase kCases[] = {
        {"odbc_text", u"DSN=a;UID=u;PWD=p1;", "DSN=a;UID=u;PWD=******;"},
        {"odbc_braces_holding_semicolon", u"Password={p;}}x};Port=1", "Password=******;Port=1"},
        {"conninfo_quoted", u"host=h password='a b' port=5", "host=h password=****** port=5"},
        {"url_password", u"mysql://me:p%40ss@host/db", "mysql://me:******@host/db"},
        {"url_without_password", u"https://me@host/a:b@c", "https://me@host/a:b@c"},
        {"url_password_in_query", u"postgres://h/db?sslmode=x&password=p", "postgres://h/db?sslmode=x&password=******"},
        {"empty_value_stays_empty", u"PWD=;DSN=x", "PWD=;DSN=x"},
        {"nothing_secret", u"/usr/bin:/bin", "/usr/bin:/bin"},
        {"connect_string", u"scott/tiger@orcl", "scott/******@orcl"},
        {"connect_string_in_text", u"sqlplus -s user/p.w@db;x", "sqlplus -s user/******@db;x"},
        {"connect_string_after_equals", u"CONN=u/p@(DESCRIPTION=(HOST=h))", "CONN=u/******@(DESCRIPTION=(HOST=h))"},
        {"absolute_path_with_at", u"/home/me@x/file", "/home/me@x/file"},
        {"mail_address", u"me@example.org", "me@example.org"},
        // A password holding what ends a value elsewhere: '/', '@', a blank.
        {"odbc_password_with_blank", u"DSN=a;PWD=p w x;UID=u", "DSN=a;PWD=******;UID=u"},
        {"conninfo_password_with_blank", u"host=h password=p w port=5", "host=h password=****** port=5"},
        {"trailing_password_with_blank", u"PWD=p w", "PWD=******"},
        {"connect_string_password_with_slash", u"scott/ti/ger@orcl", "scott/******@orcl"},
        {"connect_string_password_with_at", u"scott/ti@ger@orcl x", "scott/******@orcl x"},
        {"connect_string_password_with_blank", u"sqlplus -s u/p w@db", "sqlplus -s u/******@db"},
        {"url_password_with_slash", u"pg://me:p/w@host/db", "pg://me:******@host/db"},
        {"url_password_with_at", u"pg://me:p@w@host/db", "pg://me:******@host/db"},
        {"url_password_with_blank", u"pg://me:p w@host/db", "pg://me:******@host/db"},
        {"url_port_and_at_in_path", u"https://host:8080/a@b", "https://host:8080/a@b"},
        // What a password holds that ends a part of a text elsewhere: ';',
        // digits before a '/', quotes; and blanks round the '='.
        {"connect_string_password_with_semicolon", u"scott/ti;gerM@orcl", "scott/******@orcl"},
        {"connect_string_password_with_comma", u"scott/ti,ger@orcl", "scott/******@orcl"},
        {"connect_string_quoted_password", u"scott/\"p@ss wT\"@orcl", "scott/******@orcl"},
        {"url_password_with_semicolon", u"postgresql://u:p;wN@h/db", "postgresql://u:******@h/db"},
        {"url_password_of_digits_and_slash", u"mysql://root:12345/abcP@host/db", "mysql://root:******@host/db"},
        {"url_in_connection_text", u"Url=pg://u:p@h/db;Port=5", "Url=pg://u:******@h/db;Port=5"},
        {"blanks_round_equals", u"Pwd = spacedR", "Pwd = ******"},
        {"blanks_round_equals_in_text", u"host=h password = s3 port=5", "host=h password = ****** port=5"},
        // The password switches of the client tools, in a text that runs one.
        {"mysql_glued_switch", u"/usr/bin/mysql -uroot -ps3cret db", "/usr/bin/mysql -uroot -p****** db"},
        {"mysql_port_switch_stays", u"mysqldump -P 3307 -h h db", "mysqldump -P 3307 -h h db"},
        {"sqlcmd_separate_switch", u"sqlcmd -S srv -U sa -P s3cret -d db", "sqlcmd -S srv -U sa -P ****** -d db"},
        {"isql_glued_switch", u"isql -Usa -Ps3cret -Ssrv", "isql -Usa -P****** -Ssrv"},
        {"switch_without_its_tool", u"gcc -pthread -P x", "gcc -pthread -P x"},
        {"connect_using", u"connect to sample user db2inst1 using s3cret",
         "connect to sample user db2inst1 using ******"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(HideSecretValues(c.text).View()), c.shown);
    }
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"PGPASSWORD=x=y").View()), "PGPASSWORD=******");
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"PG_URL=pg://u:x@h").View()), "PG_URL=pg://u:******@h");
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"DB_PW=s3cret").View()), "DB_PW=******");
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"ORA_CONN=scott/tiger@orcl").View()), "ORA_CONN=scott/******@orcl");
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"TWO_TASK=user/password@db").View()), "TWO_TASK=user/******@db");
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"DB_CRED=scott/tiger").View()), "DB_CRED=******");
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"ORA_LOGIN=scott/tiger").View()), "ORA_LOGIN=scott/******");
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"HOME=/home/me").View()), "HOME=/home/me");
    EXPECT_EQ(U8(EnvironmentEntryForLog(u"LIB=a/b/c").View()), "LIB=a/b/c");
}

} // namespace
