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
