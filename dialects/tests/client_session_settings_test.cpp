// Which statements may change the session settings the program keeps (its
// client encoding and, on PostgreSQL, DateStyle): those are read back from
// the server after they run; everything else goes out without a question.

#include "dialects/client_session_settings.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(ClientSessionSettings, StatementsThatMayChangeThem) {
    constexpr auto kPg = EClientSettingsFamily::PostgreSql;
    constexpr auto kMy = EClientSettingsFamily::MySql;
    const struct {
        const char* name;
        EClientSettingsFamily family;
        std::u16string_view statement;
        bool encoding;
        bool date_style;
        bool sql_mode = false;
    } kCases[] = {
        {"pg_dump_encoding", kPg, u"SET client_encoding = 'LATIN1'", true, false},
        {"session_and_names", kPg, u"set session NAMES 'LATIN1'", true, false},
        {"comment_first", kPg, u"-- load\n/* one */ SET LOCAL client_encoding TO 'SJIS'", true, false},
        {"date_style", kPg, u"SET DateStyle = 'SQL, DMY'", false, true},
        {"quoted_date_style", kPg, u"SET \"datestyle\" TO 'German'", false, true},
        {"reset_all", kPg, u"RESET ALL", true, true},
        {"discard_all", kPg, u"DISCARD ALL", true, true},
        {"other_setting", kPg, u"SET search_path = names_and_dates", false, false},
        {"a_query", kPg, u"SELECT 'SET client_encoding = 1'", false, false},
        {"set_in_a_nested_comment", kPg, u"/* a /* b */ SET client_encoding = 'SJIS' */ SELECT 1", false, false},
        {"executable_comment", kMy, u"/*!40101 SET NAMES latin1 */", true, false},
        {"saved_variable", kMy, u"/*!40101 SET character_set_client = @saved_cs_client */", true, false},
        {"character_set", kMy, u"SET CHARACTER SET latin1", true, false},
        {"collation", kMy, u"SET @@session.collation_connection = 'latin1_swedish_ci'", true, false},
        {"sql_mode", kMy, u"/*!40101 SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */", false, false, true},
        {"sql_mode_saved", kMy, u"/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */", false,
         false, true},
        {"sql_mode_session", kMy, u"SET SESSION sql_mode = 'ANSI_QUOTES'", false, false, true},
        {"sql_mode_query", kMy, u"SELECT @@sql_mode", false, false, false},
        {"mysql_query", kMy, u"SELECT 'SET NAMES latin1'", false, false},
        {"names_only_in_a_literal", kMy, u"# x\nSET @label = 'names, charset', sql_mode = ''", false, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const SClientSettingsTouch touch = StatementTouchesClientSettings(c.family, c.statement);
        EXPECT_EQ(touch.encoding, c.encoding);
        EXPECT_EQ(touch.date_style, c.date_style);
        EXPECT_EQ(touch.sql_mode, c.sql_mode);
    }
}

} // namespace
