/*
 * Checks the table that describes each supported database type and the two ways into it. A numeric
 * type leads to its row, or to a shared default row when the table has none. A text key leads to a
 * type by its beginning, whatever its case, or to DBMS_NONE. The last test joins both ways by
 * sending each row's key back to its type.
 */
#include "dbaccess/dbms_info.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/core/text_convert.h"

namespace {

TEST(DbmsInfoTest, EveryTypeFindsItsOwnRowAndTheRestTheDefault) {
    std::set<int> types;
    for (int row_idx = 0; row_idx < kDbmsInfoCount; ++row_idx) {
        const SDbmsInfo& row = DBMS_INFO_TABLE[row_idx];
        SCOPED_TRACE(Utf16ToUtf8(row.name));
        EXPECT_TRUE(types.insert(row.type).second) << "type listed twice";
        EXPECT_EQ(&FindDbmsInfo(row.type), &row);
        EXPECT_TRUE(row.HasFlag(DBMSF_LISTED));
        // The default row has an empty key, so a filled one tells a real row from the fallback.
        EXPECT_NE(row.key[0], u'\0');
    }
    // Callers get a usable row even for an unlisted type, but its type field reads DBMS_DEFAULT,
    // not the number asked for: 99 goes in and DBMS_DEFAULT comes back.
    for (const int type : {DBMS_NONE, DBMS_DEFAULT, DBMS_SOLIDDB, DBMS_ACCESS, 18, 99}) {
        SCOPED_TRACE(type);
        const SDbmsInfo& row = FindDbmsInfo(type);
        EXPECT_EQ(row.type, DBMS_DEFAULT);
        EXPECT_EQ(row.flags, 0);
        EXPECT_EQ(std::u16string_view(row.name), u"");
        EXPECT_EQ(std::u16string_view(row.key), u"");
    }
}

TEST(DbmsInfoTest, RowsThatDecideBehaviour) {
    struct Case {
        const char* name;
        int type;
        std::int32_t flags;
        const char16_t* key;
        const char16_t* database_caption;
    };
    // The connect-database flag (0x40) decides how the handler stores the
    // database; the key names the settings section.
    const Case kCases[] = {
        {"sql_server", DBMS_SQL_SERVER, 0x23, u"Microsoft", u"Database"},
        {"oracle", DBMS_ORACLE, 0x0B, u"Oracle", u"Schema"},
        {"iq", DBMS_SYBASE_IQ, 0x13, u"SybaseIQ", u"Database"},
        {"postgresql", DBMS_POSTGRESQL, 0x63, u"PostgreSQL", u"Database"},
        {"vertica", DBMS_VERTICA, 0x63, u"Vertica", u"Database"},
        {"sqlite", DBMS_SQLITE, 0x27, u"SQLite", u"File"},
        {"cache", DBMS_CACHE, 0x26, u"Cache", u"Namespace"},
        {"odbc", DBMS_ODBC, 0x27, u"ODBC", u"Schema"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const SDbmsInfo& row = FindDbmsInfo(c.type);
        // The whole flag value is compared, so a bit added to a row fails here too. PostgreSQL's
        // 0x63 is SQL Server's 0x23 plus the connect-database bit 0x40.
        EXPECT_EQ(row.flags, c.flags);
        EXPECT_EQ(std::u16string_view(row.key), c.key);
        EXPECT_EQ(std::u16string_view(row.databaseCaption), c.database_caption);
    }
    // The login form lists the types in table order: SQL Server first, ODBC last.
    EXPECT_EQ(DBMS_INFO_TABLE[0].type, DBMS_SQL_SERVER);
    EXPECT_EQ(DBMS_INFO_TABLE[kDbmsInfoCount - 1].type, DBMS_ODBC);
}

TEST(DbmsInfoTest, TypeFromKey) {
    struct Case {
        const char* name;
        const char16_t* text;
        int type;
    };
    // The text must begin with the whole key. "Microsoft SQL Server" begins with "Microsoft" and
    // matches, while "Orac" stops short of "Oracle" and gives DBMS_NONE. "SybaseIQ" also begins
    // with "Sybase", so the longer key has to win.
    const Case kCases[] = {
        {"iq_before_sybase", u"SybaseIQ", DBMS_SYBASE_IQ},
        {"anywhere_before_sybase", u"SybaseAnywhere", DBMS_SQL_ANYWHERE},
        {"lower_case", u"sybase", DBMS_SYBASE_ASE},
        {"prefix_of_longer_text", u"IBM DB2", DBMS_DB2_LUW},
        {"zos", u"db2zos", DBMS_DB2_ZOS},
        {"iseries", u"DB2ISERIES", DBMS_DB2_ISERIES},
        {"db2_alone_is_no_key", u"DB2", DBMS_NONE},
        {"microsoft", u"Microsoft SQL Server", DBMS_SQL_SERVER},
        {"odbc", u"ODBC", DBMS_ODBC},
        {"hive", u"hive", DBMS_HIVE},
        {"cache", u"Cache", DBMS_CACHE},
        {"sqlite_any_case", u"sqlite", DBMS_SQLITE},
        {"kdb", u"Kdb", DBMS_KDB},
        {"shorter_than_key", u"Orac", DBMS_NONE},
        {"empty", u"", DBMS_NONE},
        {"null", nullptr, DBMS_NONE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetDbmsTypeFromKey(c.text), c.type);
    }
}

TEST(DbmsInfoTest, EveryCommandLineKeyLeadsBackToItsOwnType) {
    // A key that another key begins with must be tried after it, or the
    // longer one could never be reached.
    for (int row_idx = 0; row_idx < kDbmsInfoCount; ++row_idx) {
        const SDbmsInfo& row = DBMS_INFO_TABLE[row_idx];
        SCOPED_TRACE(Utf16ToUtf8(row.key));
        EXPECT_EQ(GetDbmsTypeFromKey(row.key), row.type) << "every type of the login dialog has its key";
        // The list of keys must contain this one in the same spelling, since this search respects
        // case.
        EXPECT_NE(Utf16ToUtf8(GetDbmsCommandLineKeys().GetString()).find(Utf16ToUtf8(row.key)), std::string::npos);
    }
}

} // namespace
