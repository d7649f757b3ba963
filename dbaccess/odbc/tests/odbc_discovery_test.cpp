// Installed drivers and data sources, read from private copies of the driver
// manager's two files.

#include "dbaccess/odbc/odbc_discovery.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbaccess/odbc/tests/odbc_test_support.h"

namespace {

// The order of the sections matters, because a search for "PostgreSQL" must stop at the ANSI
// driver. "My PostgreSQL" holds the word but does not start with it, [ODBC] has settings and no
// driver, and the Unicode driver has both a Driver and a Driver64 line. Spaces around the equals
// sign vary on purpose of coverage.
constexpr const char* kDrivers = "[ODBC]\n"
                                 "Trace = No\n"
                                 "\n"
                                 "# a comment\n"
                                 "[PostgreSQL ANSI]\n"
                                 "Driver = psqlodbca.so\n"
                                 "[PostgreSQL Unicode]\n"
                                 "Driver=psqlodbcw.so\n"
                                 "Driver64 = /opt/odbc/psqlodbcw64.so\n"
                                 "[My PostgreSQL]\n"
                                 "Driver = /opt/my.so\n"
                                 "[SQLite3]\n"
                                 "Driver = libsqlite3odbc.so\n";

// The sections differ in how they name a driver: Sales by its installed name, Files and ByLibrary
// by a library path, Orphan not at all. The path of Files appears nowhere in kDrivers, where just
// the file name matches SQLite3, while ByLibrary repeats the Driver64 path of PostgreSQL Unicode.
// The index at the top names Sales alone, yet the other sections are expected to be found too.
constexpr const char* kSources = "[ODBC Data Sources]\n"
                                 "Sales = PostgreSQL Unicode\n"
                                 "\n"
                                 "[Sales]\n"
                                 "Description = the sales database\n"
                                 "Driver = PostgreSQL Unicode\n"
                                 "\n"
                                 "[Files]\n"
                                 "Driver = /usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                 "\n"
                                 "[ByLibrary]\n"
                                 "Driver = /opt/odbc/psqlodbcw64.so\n"
                                 "[Orphan]\n"
                                 "Description = no driver\n";

// Flattens an entry to one string, so a single comparison checks order, name, flag and
// description. A flagged entry "Files" without a description becomes "Files dsn ()".
std::vector<std::string> Names(const std::vector<SDataSourceEntry>& list) {
    std::vector<std::string> names;
    for (const SDataSourceEntry& entry : list) {
        names.push_back(U8(entry.name) + (entry.isDsn ? " dsn" : "") + " (" + U8(entry.description) + ")");
    }
    return names;
}

TEST(OdbcDiscoveryTest, FindsADriverByTheStartOfItsName) {
    SOdbcTestConfig config(kDrivers);
    struct Case {
        const char* name;
        const char16_t* list;
        const char* driver;
    };
    // List entries are tried from left to right, split at semicolons or commas. In "Nothing;
    // SQLite, PostgreSQL" the first entry fits no driver and the second fits the start of SQLite3,
    // so PostgreSQL does not get its turn although it is installed. An empty expected name means
    // that nothing was found.
    const Case kCases[] = {
        {"first_in_order_with_prefix", u"PostgreSQL", "PostgreSQL ANSI"},
        {"exact", u"PostgreSQL Unicode", "PostgreSQL Unicode"},
        {"entries_in_order", u"Nothing; SQLite, PostgreSQL", "SQLite3"},
        {"contained_is_not_enough", u"Unicode", ""},
        {"case_ignored", u"sqlite3", "SQLite3"},
        {"settings_section_is_no_driver", u"ODBC", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(FindInstalledDriver(c.list)), c.driver);
    }
}

TEST(OdbcDiscoveryTest, ResolvesTheDriverFile) {
    SOdbcTestConfig config(kDrivers);
    // The section also has a relative Driver line, which would give a path in the driver folder if
    // it were preferred.
    EXPECT_EQ(U8(GetInstalledDriverFile(u"PostgreSQL Unicode")), "/opt/odbc/psqlodbcw64.so") << "Driver64 first";
    EXPECT_EQ(U8(GetInstalledDriverFile(u"my postgresql")), "/opt/my.so");
    // The expected path is built from GetOdbcDriverFolder, so the check does not depend on where a
    // machine keeps its drivers.
    EXPECT_EQ(U8(GetInstalledDriverFile(u"SQLite3")), U8(GetOdbcDriverFolder() + u"/libsqlite3odbc.so"))
        << "a relative file lives in the driver folder";
    EXPECT_EQ(U8(GetInstalledDriverFile(u"None")), "");
    // A library that is not found comes back as it was given, whereas an unknown driver name gives
    // an empty string.
    EXPECT_EQ(U8(ResolveDriverFile(u"libtw_not_there.so")), "libtw_not_there.so");
}

TEST(OdbcDiscoveryTest, TellsDataSourcesOfTheListedDrivers) {
    SOdbcTestConfig config(kDrivers, kSources);
    struct Case {
        const char* name;
        const char16_t* server;
        const char16_t* list;
        bool is_source;
    };
    // A source fits when its driver, given by name or by library path, belongs to an entry of the
    // list. ByLibrary fits "PostgreSQL" because its path is the file of an installed driver whose
    // name starts that way. For "psqlodbc35w.dll;PostgreSQL" the scan ends at the file name, so
    // the answer is false even though Sales uses a PostgreSQL driver. Line breaks separate entries
    // as well, with or without a carriage return.
    const Case kCases[] = {
        {"named_driver", u"Sales", u"PostgreSQL", true},
        {"driver_file_entry", u"Files", u"SQLite3;libsqlite3odbc.so", true},
        {"library_path_of_a_listed_driver", u"ByLibrary", u"PostgreSQL", true},
        {"library_path_of_another_driver", u"ByLibrary", u"MariaDB;SQLite3", false},
        {"other_driver", u"Sales", u"MariaDB;MySQL", false},
        {"one_driver_a_line", u"Sales", u"MariaDB\nPostgreSQL\r\nSQLite3", true},
        {"windows_file_first_stops_the_scan", u"Sales", u"psqlodbc35w.dll;PostgreSQL", false},
        {"no_list", u"Sales", u"", false},
        {"no_such_source", u"Nowhere", u"PostgreSQL", false},
        {"source_without_driver", u"Orphan", u"PostgreSQL", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsDataSourceOfDrivers(c.server, c.list), c.is_source);
    }
}

TEST(OdbcDiscoveryTest, ListsDataSources) {
    SOdbcTestConfig config(kDrivers, kSources);
    // The system's file too, with a name the user's file already has.
    config.Put("odbc.ini", "[Sales]\nDriver = SQLite3\n[Shared]\nDriver = SQLite3\n");

    std::vector<SDataSourceEntry> all;
    // Starts with old text to show that a successful call clears it.
    CString error = u"stale";
    // A null driver list means no filter, so even Orphan is listed, and no entry gets the dsn
    // mark. The user's sections come first in file order, followed by those system sections whose
    // names are still free: Shared is added, the second Sales is dropped.
    EXPECT_TRUE(EnumOdbcDataSources(all, nullptr, error));
    EXPECT_EQ(U8(error), "");
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Sales (the sales database)", "Files ()", "ByLibrary ()",
                                                    "Orphan (no driver)", "Shared ()"}));

    std::vector<SDataSourceEntry> sqlite;
    // With a filter, the entries that fit are marked as dsn. The system's Sales names SQLite3 and
    // would fit, but the user's Sales has already taken the name and uses PostgreSQL.
    EXPECT_TRUE(EnumOdbcDataSources(sqlite, u"SQLite", error));
    EXPECT_EQ(Names(sqlite), (std::vector<std::string>{"Files dsn ()", "Shared dsn ()"}))
        << "the user's Sales hides the system's; a driver file's name counts as its driver";
    // Looking up one source follows the same precedence: the system's file would have answered
    // SQLite3.
    EXPECT_EQ(U8(GetDataSourceDriver(u"Sales")), "PostgreSQL Unicode");
}

TEST(OdbcDiscoveryTest, ReadsNothingWhenTheFilesAreMissing) {
    SOdbcTestConfig config;
    // ODBCSYSINI names the folder of the system's files and ODBCINI the user's data-source file,
    // so neither place has anything to read.
    setenv("ODBCSYSINI", "/tw/no/such/folder", 1);
    setenv("ODBCINI", "/tw/no/such/file.ini", 1);
    EXPECT_TRUE(GetInstalledDrivers().empty());
    std::vector<SDataSourceEntry> list;
    CString error;
    EXPECT_TRUE(EnumOdbcDataSources(list, nullptr, error));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(U8(error), "") << "a missing file is an empty one";
}

// A user's data-source file linked to something that never ends, or that is
// no file, is refused within the limit with the reason, and the system's
// sources are listed all the same. A pipe is waited on only for an asker
// who can stop the wait; one who stopped gets nothing and no word.
TEST(OdbcDiscoveryTest, DataSourceFileThatIsNoSmallFileIsRefusedWithTheReason) {
    SOdbcTestConfig config(kDrivers);
    // Gives the system's file one source, so that the cases below can tell a refused user file
    // from a listing that failed altogether.
    config.Put("odbc.ini", "[Shared]\nDriver = SQLite3\n");
    const std::string pipe = config.Folder().Native("fifo.ini");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string pagemap = config.Folder().Native("pagemap.ini");
    // Files under /proc report a size of 0 but go on delivering data, so asking for the size
    // beforehand does not reveal this one. The limit has to hold while reading.
    std::filesystem::create_symlink("/proc/self/pagemap", pagemap);
    const std::string device = config.Folder().Native("zero.ini");
    // A device that never reaches an end of file, refused for its kind and not for its size.
    std::filesystem::create_symlink("/dev/zero", device);
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } kCases[] = {
        {"endless_proc_file", pagemap, "larger than 4 MB"},
        {"device", device, "not a regular file"},
        {"pipe_without_a_stop", pipe, "not a regular file"},
        {"folder", config.Folder().Root(), "a folder"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        setenv("ODBCINI", c.path.c_str(), 1);
        std::vector<SDataSourceEntry> list;
        CString error;
        // False goes together with a filled list here: the system's Shared is still delivered. The
        // message names the link the user configured, not the target behind it.
        EXPECT_FALSE(EnumOdbcDataSources(list, nullptr, error));
        EXPECT_EQ(U8(error), "Failed to load file: " + c.path + " (" + c.reason + ")");
        EXPECT_EQ(Names(list), std::vector<std::string>{"Shared ()"});
    }

    setenv("ODBCINI", pipe.c_str(), 1);
    // Set from the start, so the wait on the pipe ends at once. Nothing writes to this pipe, and a
    // wait without a stop would hang the test.
    const std::atomic<bool> asker_gone{true};
    std::vector<SDataSourceEntry> list;
    CString error;
    // A stopped request counts as success with no error text, and the list stays empty although
    // the system's file still has Shared.
    EXPECT_TRUE(EnumOdbcDataSources(list, nullptr, error, &asker_gone));
    EXPECT_EQ(U8(error), "");
    EXPECT_TRUE(list.empty());
}

TEST(OdbcDiscoveryTest, NetworkAndInformixListsAreEmptyHere) {
    std::vector<SDataSourceEntry> list;
    // Old text again, because an empty result must also clear the error.
    CString error = u"stale";
    EXPECT_TRUE(EnumSqlServers(list, error, u"SQL Server"));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_TRUE(EnumInformixSqlHosts(list));
    EXPECT_TRUE(list.empty());
}

} // namespace
