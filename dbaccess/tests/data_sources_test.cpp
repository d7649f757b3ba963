// The data-source lists of the connection dialog, type by type, over the
// listers' real inputs: private driver-manager files, a tnsnames.ora under a
// private TNS_ADMIN, and the fake DB2 and Open Client libraries loaded the
// way the real clients are.

#include "dbaccess/data_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbaccess/db2/db2_env.h"
#include "dbaccess/sybase/ct_api.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"
#include "foundation/tests/settings_sandbox.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/text_convert.h"
#include "tests/support/fake_ctlib/fake_ctlib_control.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#if !defined(TW_FAKE_DB2CLI) || !defined(TW_FAKE_CTLIB_NEW)
#error "TW_FAKE_DB2CLI and TW_FAKE_CTLIB_NEW name the fake client libraries; dbaccess/CMakeLists.txt defines them"
#endif

namespace {

// Four data sources of four drivers; names and descriptions the user may
// well have typed (quotes, non-ASCII letters, mixed case).
constexpr const char* kSources = "[ODBC Data Sources]\n"
                                 "Sales = PostgreSQL Unicode\n"
                                 "\n"
                                 "[Sales]\n"
                                 "Driver = PostgreSQL Unicode\n"
                                 "Description = the sales database\n"
                                 "\n"
                                 "[Gr\xC3\xB6\xC3\x9F"
                                 "e 'DB2']\n"
                                 "Driver = IBM DB2 ODBC DRIVER - DB2COPY1\n"
                                 "\n"
                                 "[warehouse]\n"
                                 "Driver = teradata database odbc driver 17.10\n"
                                 "\n"
                                 "[Files]\n"
                                 "Driver = /usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";

// An entry as "name" for a server, "name dsn" for an ODBC data source, with
// the description after '|' when there is one.
std::vector<std::string> Entries(const std::vector<SDataSourceEntry>& list) {
    std::vector<std::string> entries;
    for (const SDataSourceEntry& entry : list) {
        std::string text = Utf16ToUtf8(entry.name.View()) + (entry.isDsn ? " dsn" : "");
        if (!entry.description.IsEmpty()) {
            text += "|" + Utf16ToUtf8(entry.description.View());
        }
        entries.push_back(text);
    }
    return entries;
}

SDataSourceSettings Drivers(const char16_t* odbc_drivers) {
    SDataSourceSettings settings;
    settings.odbc_drivers = odbc_drivers;
    return settings;
}

struct SListCase {
    const char* name;
    DBMS_TYPE type;
    SDataSourceSettings settings;
    bool use_odbc;
    bool result;
    std::vector<std::string> entries;
    const char* error; // the start of the error text; "" for none
};

void CheckCases(const std::vector<SListCase>& cases) {
    for (const SListCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SDataSourceEntry> list;
        CString error(u"left from before");
        EXPECT_EQ(EnumDataSources(c.type, c.settings, list, c.use_odbc, error), c.result);
        EXPECT_EQ(Entries(list), c.entries);
        const std::string text = Utf16ToUtf8(error.View());
        EXPECT_EQ(text.substr(0, std::string(c.error).size()), c.error) << text;
        if (*c.error == '\0') {
            EXPECT_EQ(text, "");
        }
    }
}

TEST(DataSourcesTest, TypesNoListerServesListNothing) {
    KPrivateOdbcFiles odbc("tw_data_sources_none_");
    odbc.Folder().Put("odbc.ini", kSources);
    std::vector<SListCase> cases;
    for (const DBMS_TYPE type : {DBMS_SQLITE, DBMS_KDB, DBMS_CACHE, DBMS_SOLIDDB, DBMS_DEFAULT, DBMS_NONE, 99}) {
        // Even a filter that every source passes lists nothing.
        cases.push_back({"type", type, Drivers(u"PostgreSQL;IBM;Teradata;libsqlite3odbc"), true, false, {}, ""});
    }
    CheckCases(cases);
}

// The ODBC types take the sources whose driver contains an entry of their
// "ODBCDrivers" (ignoring case); SQL Server and Informix first ask their own
// listers, which find no network instances and no SqlHosts here, and end
// with the same ODBC list. Only the generic type lists every source.
TEST(DataSourcesTest, OdbcTypesListTheSourcesOfTheirDrivers) {
    KPrivateOdbcFiles odbc("tw_data_sources_odbc_");
    odbc.Folder().Put("odbc.ini", kSources);
    const std::vector<std::string> all = {"Sales|the sales database",
                                          "Gr\xC3\xB6\xC3\x9F"
                                          "e 'DB2'",
                                          "warehouse", "Files"};
    CheckCases({
        {"generic_lists_all_whatever_the_filter", DBMS_ODBC, Drivers(u"Teradata"), false, true, all, ""},
        {"postgresql",
         DBMS_POSTGRESQL,
         Drivers(u"PostgreSQL ANSI;PostgreSQL Unicode"),
         false,
         true,
         {"Sales dsn|the sales database"},
         ""},
        {"mysql_none_of_its_drivers", DBMS_MYSQL, Drivers(u"MySQL ODBC 8.0;MariaDB"), false, true, {}, ""},
        {"teradata_case_ignored", DBMS_TERADATA, Drivers(u"TERADATA"), false, true, {"warehouse dsn"}, ""},
        {"hive_by_library_file_name", DBMS_HIVE, Drivers(u"libsqlite3odbc.so"), false, true, {"Files dsn"}, ""},
        {"vertica_two_entries",
         DBMS_VERTICA,
         Drivers(u"Vertica, teradata database"),
         false,
         true,
         {"warehouse dsn"},
         ""},
        {"nothing_after_a_dll_entry", DBMS_TERADATA, Drivers(u"TDATA32.DLL;Teradata"), false, true, {}, ""},
        {"empty_filter_lists_none", DBMS_POSTGRESQL, Drivers(u""), false, true, {}, ""},
        {"sql_server_network_then_odbc",
         DBMS_SQL_SERVER,
         Drivers(u"PostgreSQL;Teradata"),
         false,
         true,
         {"Sales dsn|the sales database", "warehouse dsn"},
         ""},
        {"informix_sqlhosts_then_odbc",
         DBMS_INFORMIX,
         Drivers(u"IBM DB2"),
         false,
         true,
         {"Gr\xC3\xB6\xC3\x9F"
          "e 'DB2' dsn"},
         ""},
    });
}

TEST(DataSourcesTest, OracleListsTheTnsNamesAliases) {
    STempFolder admin("tw_data_sources_tns_");
    STempFolder empty("tw_data_sources_no_tns_");
    admin.Put("tnsnames.ora", "# the sales servers\n"
                              "SALES.example =\n"
                              "  (DESCRIPTION =\n"
                              "    (ADDRESS = (PROTOCOL = TCP)(HOST = db1.example)(PORT = 1521))\n"
                              "    (CONNECT_DATA = (SERVICE_NAME = sales)))\n"
                              "o'brien_\xC3\xA9t\xC3\xA9 = (DESCRIPTION = (ADDRESS = (HOST = db2)(PORT = 1522))"
                              "(CONNECT_DATA = (SID = orcl)))\n");
    SScopedEnvironment environment;
    environment.Unset("ORACLE_HOME");
    SDataSourceSettings no_client;
    no_client.oracle_home = u"/nonexistent/oracle home";

    environment.Set("TNS_ADMIN", admin.Root());
    CheckCases({{"tns_admin",
                 DBMS_ORACLE,
                 no_client,
                 false,
                 true,
                 {"SALES.example|db1.example:1521, sales", "o'brien_\xC3\xA9t\xC3\xA9|db2:1522, orcl"},
                 ""}});

    // No file under TNS_ADMIN and no client in the home: the lister's reason.
    environment.Set("TNS_ADMIN", empty.Root());
    CheckCases({{"nowhere", DBMS_ORACLE, no_client, false, false, {}, "Failed to locate TNSNAMES.ORA file."}});
}

// The fake DB2 client lists the databases of its db2cli.ini; the ODBC list
// of the type's drivers follows. A client that does not load leaves its
// reason behind, and the ODBC list decides the result.
TEST(DataSourcesTest, DB2TypesListTheClientsDatabasesThenOdbc) {
    KPrivateOdbcFiles odbc("tw_data_sources_db2_");
    odbc.Folder().Put("odbc.ini", kSources);
    STempFolder client("tw_data_sources_db2cli_");
    client.Put("db2cli.ini", "[COMMON]\n"
                             "Trace = 0\n"
                             "[SAMPLE]\n"
                             "Description = the sample database\n"
                             "[Lager 'Nord' \xC3\xBC]\n"
                             "Database = LAGER\n");
    SScopedEnvironment environment;
    environment.Set("DB2CLIINIPATH", client.Root());
    SetDB2LibraryForTesting(Utf8ToUtf16(TW_FAKE_DB2CLI).c_str());

    const SDataSourceSettings db2 = Drivers(u"IBM DB2 ODBC DRIVER");
    SDataSourceSettings iaccess = Drivers(u"iSeries Access ODBC Driver;IBM DB2 ODBC DRIVER");
    iaccess.connection_options = kDB2OptionUseiAccess;
    const std::vector<std::string> databases = {"SAMPLE|the sample database", "Lager 'Nord' \xC3\xBC"};
    std::vector<std::string> luw = databases;
    luw.push_back("Gr\xC3\xB6\xC3\x9F"
                  "e 'DB2' dsn");
    CheckCases({
        {"luw", DBMS_DB2_LUW, db2, false, true, luw, ""},
        {"zos", DBMS_DB2_ZOS, db2, false, true, luw, ""},
        {"iseries", DBMS_DB2_ISERIES, db2, false, true, luw, ""},
        // Through the iSeries Access driver the client keeps no list here.
        {"iseries_iaccess",
         DBMS_DB2_ISERIES,
         iaccess,
         false,
         true,
         {"Gr\xC3\xB6\xC3\x9F"
          "e 'DB2' dsn"},
         ""},
        {"luw_without_odbc_drivers", DBMS_DB2_LUW, Drivers(u""), false, true, databases, ""},
    });

    SetDB2LibraryForTesting(u"/nonexistent/libdb2.so");
    CheckCases({{"client_missing",
                 DBMS_DB2_LUW,
                 db2,
                 false,
                 true,
                 {"Gr\xC3\xB6\xC3\x9F"
                  "e 'DB2' dsn"},
                 "Unable to load"}});
    SetDB2LibraryForTesting(nullptr);
}

// The Open Client types list the directory's servers (the fake's, found
// through $SYBASE); Anywhere and IQ list the ODBC sources instead when the
// user chose ODBC. A failed lookup is the result.
TEST(DataSourcesTest, OpenClientTypesListTheDirectoryUnlessOdbcIsChosen) {
    KPrivateOdbcFiles odbc("tw_data_sources_ct_");
    odbc.Folder().Put("odbc.ini", "[asa]\nDriver = SQL Anywhere 17\n[iq]\nDriver = Sybase IQ\n");
    SScopedEnvironment environment;
    environment.Set("SYBASE", TW_FAKE_CTLIB_NEW);
    environment.Unset("SYBASE_OCS");
    KDynamicLibrary fake;
    ASSERT_TRUE(fake.Open(std::string(TW_FAKE_CTLIB_NEW) + "/lib/libsybct64.so"));
    auto* reset = reinterpret_cast<FnFakeCtReset*>(fake.GetSymbol(kFakeCtReset));
    auto* add_server = reinterpret_cast<FnFakeCtAddDirectoryServer*>(fake.GetSymbol(kFakeCtAddDirectoryServer));
    auto* set_status = reinterpret_cast<FnFakeCtSetStatus*>(fake.GetSymbol(kFakeCtSetStatus));
    ASSERT_TRUE(reset != nullptr && add_server != nullptr && set_status != nullptr);
    reset();
    add_server("SYB_ONE");
    add_server("Gr\xC3\xB6\xC3\x9F"
               "e 'two'");

    const std::vector<std::string> directory = {"SYB_ONE", "Gr\xC3\xB6\xC3\x9F"
                                                           "e 'two'"};
    const SDataSourceSettings anywhere = Drivers(u"SQL Anywhere,Adaptive Server Anywhere");
    const SDataSourceSettings iq = Drivers(u"Adaptive Server IQ,Sybase IQ");
    CheckCases({
        {"ase", DBMS_SYBASE_ASE, Drivers(u"SQL Anywhere"), false, true, directory, ""},
        {"ase_has_no_odbc_choice", DBMS_SYBASE_ASE, Drivers(u"SQL Anywhere"), true, true, directory, ""},
        {"anywhere", DBMS_SQL_ANYWHERE, anywhere, false, true, directory, ""},
        {"iq", DBMS_SYBASE_IQ, iq, false, true, directory, ""},
        {"anywhere_odbc", DBMS_SQL_ANYWHERE, anywhere, true, true, {"asa dsn"}, ""},
        {"iq_odbc", DBMS_SYBASE_IQ, iq, true, true, {"iq dsn"}, ""},
    });

    set_status("ct_ds_lookup", ct::CS_FAIL);
    CheckCases({
        {"lookup_fails", DBMS_SYBASE_ASE, Drivers(u""), false, false, {}, "The Open Client directory lookup failed"},
        {"odbc_needs_no_lookup", DBMS_SYBASE_IQ, iq, true, true, {"iq dsn"}, ""},
    });
    reset();
}

class DataSourcesSettingsTest : public SettingsSandbox {};

// The listers get the type's own options: its stored ones, else the
// family's defaults.
TEST_F(DataSourcesSettingsTest, TheTypesOptionsAreRead) {
    StartEmpty(/*ini=*/false);
    KPrivateOdbcFiles odbc("tw_data_sources_settings_");
    odbc.Folder().Put("odbc.ini", kSources);

    const SDataSourceSettings teradata = ReadDataSourceSettings(DBMS_TERADATA);
    EXPECT_EQ(Utf16ToUtf8(teradata.odbc_drivers.View()), "Teradata;TDATA32.DLL") << "the family's default";
    std::vector<SDataSourceEntry> list;
    CString error;
    EXPECT_TRUE(EnumDataSources(DBMS_TERADATA, list, /*use_odbc=*/false, error));
    EXPECT_EQ(Entries(list), std::vector<std::string>{"warehouse dsn"});

    ASSERT_TRUE(WriteSetting(ForDbms(kDbmsOdbcDrivers, u"Teradata"), u" PostgreSQL Unicode "));
    ASSERT_TRUE(WriteSetting(ForDbms(kDbmsConnectionOptions, u"DB2iSeries"), kDB2OptionUseiAccess));
    ASSERT_TRUE(WriteSetting(kOracleHome, u"Client 19,/opt/oracle 'home';"));
    list.clear();
    EXPECT_TRUE(EnumDataSources(DBMS_TERADATA, list, /*use_odbc=*/false, error));
    EXPECT_EQ(Entries(list), std::vector<std::string>{"Sales dsn|the sales database"});
    EXPECT_EQ(ReadDataSourceSettings(DBMS_DB2_ISERIES).connection_options, kDB2OptionUseiAccess);
    EXPECT_EQ(ReadDataSourceSettings(DBMS_DB2_LUW).connection_options & kDB2OptionUseiAccess, 0)
        << "another family's section";
    EXPECT_EQ(Utf16ToUtf8(ReadDataSourceSettings(DBMS_ORACLE).oracle_home.View()), "/opt/oracle 'home'");
    EXPECT_TRUE(ReadDataSourceSettings(DBMS_SQLITE + 100).odbc_drivers.IsEmpty());
}

} // namespace
