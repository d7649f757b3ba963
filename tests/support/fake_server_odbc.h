#pragma once
// Private ODBC files registering drivers by name, so that the program finds
// a driver through a DBMS type's driver list (its "ODBCDrivers" option) the
// way it finds a real one: the scripted fake server driver
// (dbaccess/odbc/tests/fake_driver, TW_FAKE_SERVER_DRIVER in the targets
// that use it) under the name the SQL Server type asks for, and any other
// driver file (FreeTDS's) under a name of the test's choosing.
//
// For the object's life the driver manager's files point into a private
// folder (KPrivateOdbcFiles), and the fake's fixture and call log are files
// in it: $TW_FAKE_SERVER_FIXTURE names fixture.txt, $TW_FAKE_ODBC_LOG names
// calls.log. The fixture is read at each connect, so a test may rewrite it
// between connects. Qt-free, no GoogleTest.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/private_odbc_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

// A name the SQL Server type's default driver list ("SQL Server Native
// Client, SQL Server") finds: its entries match installed names by prefix.
inline constexpr const char* kFakeSqlServerDriverName = "SQL Server Native Client 11.0";

// One odbcinst.ini section: a driver name and its library file.
struct SOdbcDriverEntry {
    std::string name;
    std::string file;
};

// The text of an odbcinst.ini registering the drivers in order.
inline std::string OdbcInstText(const std::vector<SOdbcDriverEntry>& drivers) {
    std::string text;
    for (const SOdbcDriverEntry& driver : drivers) {
        text += "[" + driver.name + "]\nDescription = test entry\nDriver = " + driver.file + "\n\n";
    }
    return text;
}

// A value as a fixture token: quoted, with each apostrophe doubled.
inline std::string FixtureValue(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text) {
        quoted += ch;
        if (ch == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

// A SQL Server release as the fake reports it: SQL_DBMS_VER and the
// @@version banner's first line.
struct SFakeSqlServerVersion {
    const char* dbms_version;
    const char* banner;
};
inline constexpr SFakeSqlServerVersion kFakeSqlServer2016{"13.00.5026",
                                                          "Microsoft SQL Server 2016 (SP2) - 13.0.5026.0 (X64)"};
inline constexpr SFakeSqlServerVersion kFakeSqlServer2019{"15.00.2000",
                                                          "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)"};

// Fixture lines for the steps a SQL Server session takes as it starts (the
// version banner, its process id, the current database, SET ROWCOUNT 0),
// for a test to put before entries of its own. The catalog reads that
// follow a query window's connect are the dialect's and belong to its tests.
inline std::string FakeSqlServerSession(const SFakeSqlServerVersion& version = kFakeSqlServer2016,
                                        const std::string& database = "master", int spid = 57) {
    return std::string("dbms-version ") + version.dbms_version + "\ndatabase " + database +
           "\n\nexact SELECT @@version\nresult\ncolumn '' nvarchar(300)\nrow " +
           FixtureValue(std::string(version.banner) +
                        "\n\tDeveloper Edition (64-bit) on Windows Server 2016 Standard 10.0 <X64>") +
           "\n\nexact SELECT @@spid\nresult\ncolumn '' smallint\nrow " + std::to_string(spid) +
           "\n\nexact SELECT db_name ()\nresult\ncolumn '' nvarchar(128)\nrow " + FixtureValue(database) +
           "\n\nexact SET ROWCOUNT 0\n\n";
}

class KFakeServerOdbc {
public:
    // Registers `drivers` (typically the fake under kFakeSqlServerDriverName)
    // and points the fixture and log variables into the private folder. The
    // fixture starts empty: every statement is then refused, naming it.
    explicit KFakeServerOdbc(const std::vector<SOdbcDriverEntry>& drivers) : m_files("tw_fake_server_") {
        m_files.Folder().Put("odbcinst.ini", OdbcInstText(drivers));
        m_files.Folder().Put("fixture.txt", "");
        m_files.Folder().Put("calls.log", "");
        m_environment.Set("TW_FAKE_SERVER_FIXTURE", FixturePath());
        m_environment.Set("TW_FAKE_ODBC_LOG", LogPath());
    }
    // The fake alone, under the SQL Server type's driver name.
    explicit KFakeServerOdbc(const std::string& fake_driver_file)
        : KFakeServerOdbc(std::vector<SOdbcDriverEntry>{{kFakeSqlServerDriverName, fake_driver_file}}) {
    }

    void WriteFixture(const std::string& text) const {
        m_files.Folder().Put("fixture.txt", text);
    }
    std::string FixturePath() const {
        return m_files.Folder().Native("fixture.txt");
    }
    std::string LogPath() const {
        return m_files.Folder().Native("calls.log");
    }
    // The log's lines that begin with `prefix` ("exec ", "connect "), whole.
    std::vector<std::string> LogLines(const std::string& prefix = "") const {
        std::vector<std::string> lines;
        const std::string text = ReadBytes(LogPath());
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(start, end - start);
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(std::move(line));
            }
            start = end + 1;
        }
        return lines;
    }
    void ClearLog() const {
        m_files.Folder().Put("calls.log", "");
    }
    // The private folder, for further files of the test.
    const STempFolder& Folder() const {
        return m_files.Folder();
    }

private:
    KPrivateOdbcFiles m_files;
    SScopedEnvironment m_environment;
};
